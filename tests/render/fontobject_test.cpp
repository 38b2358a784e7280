// The font object of report objects: inheritance from the parent font, pending changes, faces
// that are bold by themselves, copies for callers, and which fonts Free may free.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/fonts.h"
#include "engine/model/controls/control.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/font.h"
#include "engine/model/report/report.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

class FontObject : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::EnsureDrawingEnvironment();
        report = std::make_unique<CVXReport>();
        report->Font.SetName(u"DejaVu Sans");
        report->Font.SetPoint(10.5);
        ASSERT_EQ(report->Font.GetName(), u"DejaVu Sans");
        ASSERT_FALSE(report->Font.GetParentFont());
    }

    std::unique_ptr<CVXReport> report;
};

}  // namespace

TEST_F(FontObject, ChangesEqualToTheParentKeepInheriting) {
    CVXFont child(report.get(), &report->Font);
    EXPECT_TRUE(child.GetParentFont());
    EXPECT_EQ(child.GetPoint(), 10.5);
    child.SetPoint(10.5);  // the parent's value
    EXPECT_EQ(child.GetName(), u"DejaVu Sans");
    EXPECT_TRUE(child.GetParentFont());
    EXPECT_EQ(child.GetEffectiveFont(), report->Font.GetEffectiveFont());

    child.SetPoint(14);
    child.SetItalic(true);
    EXPECT_EQ(child.GetPoint(), 14);
    EXPECT_TRUE(child.GetItalic());
    EXPECT_FALSE(child.GetParentFont());
    EXPECT_EQ(report->Font.GetPoint(), 10.5);  // the parent is untouched

    // Setting everything back to the parent's values makes it inherit again.
    child.SetPoint(10.5);
    child.SetItalic(false);
    EXPECT_TRUE(child.GetParentFont());
}

TEST_F(FontObject, PropertiesReadAndWrite) {
    CVXFont child(report.get(), &report->Font);
    child.SetName(u"Liberation Serif");
    child.SetUnderline(true);
    child.SetStrikethrough(true);
    child.SetCharset(134);
    EXPECT_EQ(child.GetName(), u"Liberation Serif");
    EXPECT_TRUE(child.GetUnderline());
    EXPECT_TRUE(child.GetStrikethrough());
    EXPECT_EQ(child.GetCharset(), 134);
    EXPECT_FALSE(child.GetBold());
    // The parent's later changes no longer reach a font with its own font.
    report->Font.SetPoint(20);
    EXPECT_EQ(child.GetPoint(), 10.5);
}

TEST_F(FontObject, ToDefaultDiscardsPendingChanges) {
    CVXFont child(report.get(), &report->Font);
    child.SetPoint(30);
    child.SetBold(true);
    child.ToDefault();
    EXPECT_TRUE(child.GetParentFont());
    EXPECT_EQ(child.GetPoint(), 10.5);
    EXPECT_FALSE(child.GetBold());
}

// A face that is bold (or italic) by itself reads so even without the flag.
TEST_F(FontObject, BoldAndItalicFacesReadAsSuch) {
    CVXFont child(report.get(), &report->Font);
    child.SetName(u"DejaVu Sans Bold");
    EXPECT_TRUE(child.GetBold());
    EXPECT_FALSE(child.GetEffectiveFont()->bold);
    child.SetName(u"DejaVu Sans Oblique");
    EXPECT_TRUE(child.GetItalic());
    EXPECT_FALSE(child.GetBold());
}

// A clone has the owner and the settings of its font as its own, and no parent: it may outlive
// the object whose font it copied.
TEST_F(FontObject, ClonesKeepOwnerAndSettingsWithoutAParent) {
    std::optional<CVXFont> inheriting(std::in_place, report.get(), &report->Font);
    CVXFont* clone = inheriting->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetOwner(), report.get());
    EXPECT_EQ(clone->GetParent(), nullptr);
    EXPECT_FALSE(clone->GetParentFont());
    EXPECT_EQ(clone->GetEffectiveFont(), report->Font.GetEffectiveFont());
    inheriting.reset();
    EXPECT_EQ(clone->GetName(), report->Font.GetName());

    CVXFont own(report.get(), &report->Font);
    own.SetPoint(16);
    CVXFont* ownClone = own.Clone();
    ASSERT_NE(ownClone, nullptr);
    EXPECT_FALSE(ownClone->GetParentFont());
    EXPECT_EQ(ownClone->GetEffectiveFont(), own.GetEffectiveFont());

    std::unique_ptr<CVXFont> resolved = own.MakeResolvedCopy();
    EXPECT_EQ(resolved->GetPoint(), 16);
    EXPECT_FALSE(resolved->Free());  // the maker owns it

    EXPECT_TRUE(clone->Free());
    EXPECT_TRUE(ownClone->Free());
    // A font without a report cannot be cloned: reported, null.
    CVXFont orphan(nullptr, nullptr);
    EXPECT_EQ(orphan.Clone(), nullptr);
}

// Free of a font that a report object owns refuses, and the font goes on working.
TEST_F(FontObject, FreeRefusesFontsOfReportObjects) {
    CVXControl* control = report->EnsureFloatControls()->Add(vxctStaticBox);
    ASSERT_NE(control, nullptr);
    control->Font.SetPoint(18);
    EXPECT_FALSE(control->Font.Free());
    EXPECT_FALSE(report->Font.Free());
    EXPECT_EQ(control->Font.GetPoint(), 18);
    EXPECT_EQ(control->Font.GetName(), u"DejaVu Sans");
    control->Font.SetBold(true);
    EXPECT_TRUE(control->Font.GetBold());
}

// An effective font once read is not kept past a change: each change of the font itself or of
// a font above it, and each one undone, shows at the next read through every level.
TEST_F(FontObject, ReadsFollowEveryChangeAlongTheParents) {
    CVXFont section(report.get(), &report->Font);
    CVXFont cell(report.get(), &section);
    CVXFont box(report.get(), &cell);
    const auto point = [&] { return box.GetEffectiveFont()->size; };
    ASSERT_EQ(point(), 10.5);
    report->Font.SetPoint(11);
    EXPECT_EQ(point(), 11);
    section.SetPoint(12);
    EXPECT_EQ(point(), 12);
    EXPECT_EQ(box.GetEffectiveFont(), section.GetEffectiveFont());
    cell.SetBold(true);
    EXPECT_TRUE(box.GetEffectiveFont()->bold);
    // Read after one setter, and after a second one while the first change is still pending.
    box.SetPoint(13);
    EXPECT_EQ(point(), 13);
    box.SetPoint(14);
    box.SetItalic(true);
    EXPECT_EQ(point(), 14);
    EXPECT_TRUE(box.GetEffectiveFont()->italic);
    box.ToDefault();
    EXPECT_EQ(point(), 12);
    EXPECT_TRUE(box.GetEffectiveFont()->bold);
    cell.Assign(report->Font);
    EXPECT_EQ(point(), 11);
    EXPECT_FALSE(box.GetEffectiveFont()->bold);
    auto data = std::make_unique<marvane::CmvFontData>(*report->Font.GetEffectiveFont());
    data->size = 15;
    cell.SetPendingData(std::move(data));
    EXPECT_EQ(point(), 15);
    cell.ToDefault();
    section.ToDefault();
    EXPECT_EQ(point(), 11);
    EXPECT_EQ(box.GetEffectiveFont(), report->Font.GetEffectiveFont());
}
