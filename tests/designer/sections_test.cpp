// The report's sections and their cells: heights and their limit, the caption bars' geometry and
// hit tests, placements in the normal and the page-design view, captions, the floating section,
// the controls a section accepts, the dots of the design grid, window mapping, repaints, ruler
// marks and painting (with the picture shots/designer/section_cells.png for a person to look
// at).
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "core/fonts.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "core/strings.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designpaint.h"
#include "designreport.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/report.h"
#include "render/graphics/cairographics.h"

using namespace designtest;

namespace sections_test {

constexpr double kCmFactor = 96 / 2.54 * 256;

int32_t Cm(double cm) {
    return static_cast<int32_t>(cm * kCmFactor + 0.5);
}

// A section window: what it was asked to repaint and where it was put.
class TestView : public IDSSectionView {
public:
    void InvalidateRect(const VXRect& rect, bool erase) override {
        invalidated.push_back({rect, erase});
    }
    void SetPlacement(const VXRect& rect, bool shown) override { placed.push_back({rect, shown}); }
    VXPoint GetOriginInPanel() const override { return origin; }

    std::vector<std::pair<VXRect, bool>> invalidated;
    std::vector<std::pair<VXRect, bool>> placed;
    VXPoint origin{10, 100};
};

class DesignSections : public DesignReportTest {
protected:
    void SetUp() override {
        DesignReportTest::SetUp();
        SetA4Paper();
    }
    std::string Text(int id) { return U8(marvane::GetLangText(id)); }
};

TEST_F(DesignSections, HeightsAndTheirLimit) {
    CDSReportHeader& header = report.AddReportHeader();
    EXPECT_DOUBLE_EQ(header.Height.units, 3.0);
    EXPECT_EQ(header.GetHeightLimit(), 2 * Cm(29.7));
    report.PageDivideCount = 2;
    EXPECT_EQ(header.GetHeightLimit(), Cm(29.7));
    const std::u16string invalid = marvane::GetLangText(24214);
    EXPECT_EQ(RefusalOf([&] { header.SetHeightValue(29.8); }), invalid);
    EXPECT_EQ(RefusalOf([&] { header.SetHeightValue(-1); }), invalid);
    EXPECT_DOUBLE_EQ(header.Height.units, 3.0);
    host.calls.clear();
    header.SetHeightValue(29.7);
    EXPECT_EQ(header.Height.device, Cm(29.7));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"update layout"}));
    // The cell follows the height.
    EXPECT_EQ(header.GetTrickCell().GetRect(), (VXRect{0, 0, Cm(16), Cm(29.7)}));

    // The Height property: read-only unless the designer lets sections be resized; a refused
    // height records nothing, an accepted one the section-height step.
    const CPropertyBase* height = nullptr;
    const CDesignPropertyList& list = GetDesignPropertyList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list.at(i).GetEnglishName() == u"Height" && list.at(i).AppliesTo(header.GetClassId()))
            height = &list.at(i);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->GetState({&header}), kStateReadOnly);
    host.options = vxdoCanResizeSection;
    EXPECT_EQ(height->GetState({&header}), kStateEditable);
    const auto& typed = static_cast<const CFloatProperty&>(*height);
    EXPECT_EQ(RefusalOf([&] { typed.Write(header, 31.0); }), invalid);
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    EXPECT_EQ(RefusalOf([&] { typed.Write(header, 2.0); }), u"");
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_DOUBLE_EQ(header.Height.units, 2.0);
    EXPECT_FALSE(height->IsDefaultValue(header));
    EXPECT_TRUE(height->IsDefaultValue(report.CreatePageHeader()));
}

// The caption bar is 18 pixels in the normal view and none in the page-design view, where the
// body shows even for a collapsed band and starts at the layout's left margin.
TEST_F(DesignSections, BandsInBothViews) {
    CDSReportHeader& header = report.AddReportHeader();
    header.SetHeightValue(2.0);
    TestView view;
    header.AttachView(&view);
    const int32_t body = static_cast<int32_t>(Cm(2.0) / 256.0 + 0.5);  // 76 pixels
    EXPECT_EQ(header.GetTitleBarHeight(), 18);
    EXPECT_EQ(header.GetBandHeight(), 18 + body);
    DSWindowPlacement placed = header.PlaceWindow(40);
    EXPECT_EQ(placed.rect, (VXRect{0, 58, static_cast<int32_t>(Cm(16) / 256.0 + 0.5), 58 + body}));
    EXPECT_TRUE(placed.shown);
    ASSERT_EQ(view.placed.size(), 1u);
    EXPECT_EQ(view.placed[0].first, placed.rect);
    EXPECT_EQ(header.GetTop(), 40);
    EXPECT_EQ(header.GetExpandBoxRect(), (VXRect{4, 43, 15, 54}));
    EXPECT_EQ(CenterExpandBoxRect({0, 0, 20, 30}), (VXRect{4, 9, 15, 20}));

    // A click on the bar selects the section; one on the expand box collapses the band.
    bool handled = false;
    EXPECT_FALSE(header.HitTestCaption(100, 200, handled));
    EXPECT_FALSE(handled);
    EXPECT_TRUE(header.HitTestCaption(100, 45, handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(host.selection, (std::vector<CDSObject*>{&header}));
    host.calls.clear();
    EXPECT_TRUE(header.HitTestCaption(8, 45, handled));
    EXPECT_FALSE(header.IsExpanded());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"update layout"}));
    EXPECT_EQ(header.GetBandHeight(), 18);
    EXPECT_FALSE(header.PlaceWindow(40).shown);

    host.viewMode = vxvmInPageDesign;
    EXPECT_EQ(header.GetTitleBarHeight(), 0);
    EXPECT_TRUE(header.IsWindowShown());
    placed = header.PlaceWindow(40);
    EXPECT_EQ(placed.rect.left, static_cast<int32_t>(Cm(2.5) / 256.0 + 0.5));
    EXPECT_EQ(placed.rect.top, 40);
    EXPECT_TRUE(placed.shown);
    EXPECT_EQ(header.GetBandHeight(), body);
    // At 150 % the body is half again as high.
    host.viewMode = vxvmInNormalDesign;
    header.SetExpanded(true);
    host.zoom = 1.5;
    EXPECT_EQ(header.GetBandHeight(), 18 + static_cast<int32_t>(Cm(2.0) / 256.0 * 1.5 + 0.5));
    header.AttachView(nullptr);
}

TEST_F(DesignSections, CaptionsAndAnswersPerClass) {
    CDSPageHeader& pageHeader = report.CreatePageHeader();
    CDSPageFooter& pageFooter = report.CreatePageFooter();
    CDSReportHeader& header = report.AddReportHeader();
    CDSReportFooter& footer = report.AddReportFooter();
    CDSFloatSection& floating = report.GetFloatSection();
    header.SetName(u"Cover");
    EXPECT_EQ(U8(pageHeader.GetCaptionText()), Text(23029));
    EXPECT_EQ(U8(pageHeader.GetDisplayName()), Text(23029));
    EXPECT_EQ(U8(header.GetCaptionText()), Text(23027) + ":Cover");
    EXPECT_EQ(U8(header.GetDisplayName()), "Cover:" + Text(23027));
    EXPECT_EQ(floating.GetDisplayName(), u"FloatSection");
    host.localized = false;
    EXPECT_EQ(header.GetCaptionText(), u"ReportHeader:Cover");
    EXPECT_EQ(floating.GetDisplayName(), u"FloatSection");

    const struct {
        CDSSingleCellSection* section;
        int32_t objectType, pathKind;
        bool subReports;
    } rows[] = {
        {&pageHeader, 2, 22, false}, {&pageFooter, 3, 23, false},  {&header, 4, 24, true},
        {&footer, 5, 25, true},      {&floating, 1005, 31, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.objectType);
        EXPECT_EQ(r.section->GetObjectType(), r.objectType);
        EXPECT_EQ(r.section->GetSectionKind(), r.pathKind);
        CDSTrickCell& cell = r.section->GetTrickCell();
        EXPECT_EQ(cell.GetControlPathKind(), r.pathKind);
        EXPECT_EQ(cell.CanAcceptControl(9), r.subReports);  // a sub-report
        EXPECT_TRUE(cell.CanAcceptControl(1));
        EXPECT_TRUE(IsClassIdKindOf(r.section->GetClassId(), dsclass::kSection));
    }
    // The cells answer for their sections.
    CDSTrickCell& cell = header.GetTrickCell();
    EXPECT_EQ(cell.GetName(), u"Cover");
    EXPECT_TRUE(cell.GetNameOrTypeName().empty());
    EXPECT_EQ(cell.GetExplorerObject(), &header);
    EXPECT_EQ(cell.GetClassId(), dsclass::kGeneralSectionCell);
    ObjectPath cellPath, sectionPath;
    cell.AppendObjectPath(cellPath);
    header.AppendObjectPath(sectionPath);
    EXPECT_EQ(cellPath, sectionPath);
    EXPECT_EQ(floating.GetTrickCell().GetClassId(), dsclass::kFloatCell);
    EXPECT_EQ(floating.GetTrickCell().GetExplorerObject(), &report.GetFloatControlsRoot());
    ObjectPath floatPath;
    floating.GetTrickCell().AppendObjectPath(floatPath);
    EXPECT_EQ(floatPath, (ObjectPath{{8, 0, 0}}));
    cell.EnableCanGrow();
    EXPECT_TRUE(header.CanGrow);
    EXPECT_EQ(cell.GetBackColor(), header.BackColor);
    // Fonts: the section's own, else the report's.
    EXPECT_EQ(cell.GetCellFont(), report.GetFont());
    marvane::CmvFontData data = *report.GetFont();
    data.size = 20;
    header.SetFont(report.MakeFont(data));
    EXPECT_EQ(cell.GetCellFont()->size, 20);
    EXPECT_EQ(cell.GetPaintFont(), nullptr);
    EXPECT_EQ(floating.GetDeleteTarget(), nullptr);
}

// The floating section covers the paper (over PageDivideCount) and shows only while the
// designer shows it; it adds nothing to the band stack.
TEST_F(DesignSections, TheFloatingSection) {
    CDSFloatSection& floating = report.GetFloatSection();
    report.PageDivideCount = 2;
    floating.LayoutCells(false);
    EXPECT_EQ(floating.GetTrickCell().GetRect(), (VXRect{0, 0, Cm(21.0), Cm(29.7) / 2}));
    EXPECT_EQ(floating.GetBandHeight(), 0);
    TestView view;
    floating.AttachView(&view);
    floating.PlaceWindow(300);
    EXPECT_TRUE(view.placed.empty());
    host.showsFloatSection = true;
    const DSWindowPlacement placed = floating.PlaceWindow(300);
    EXPECT_EQ(placed.rect, (VXRect{0, 0, static_cast<int32_t>(Cm(21.0) / 256.0 + 0.5),
                                   static_cast<int32_t>(Cm(29.7) / 2 / 256.0 + 0.5)}));
    EXPECT_EQ(view.placed.size(), 1u);
    floating.AttachView(nullptr);
    // A quarter turn lays the paper on its side.
    report.PrintRotation = 1;
    floating.LayoutCells(false);
    EXPECT_EQ(floating.GetTrickCell().GetRect(), (VXRect{0, 0, Cm(29.7), Cm(21.0) / 2}));
}

// The design-grid dots: 96 pixels per inch, a centimetre is 37.8 pixels; with 5 columns and 4
// rows per centimetre a dot column every 7.56 and a dot row every 9.45 pixels.
TEST_F(DesignSections, TheDotsOfTheDesignGrid) {
    report.GridColsPerUnit = 5;
    report.GridRowsPerUnit = 4;
    CDSReportHeader& header = report.AddReportHeader();
    CDSTrickCell& cell = header.GetTrickCell();
    cell.SetRect({0, 0, Cm(2), Cm(1)}, false);
    // 2 cm hold 9 columns inside (Cm(2) is a little less than two factors: no tenth dot on the
    // right edge).
    EXPECT_EQ(cell.GetDotColumnCount(), 9);
    EXPECT_EQ(cell.GetDotRowCount(), 4);
    EXPECT_EQ(cell.GetDotXs().front(), 8);
    EXPECT_EQ(cell.GetDotXs().back(), 68);
    EXPECT_EQ(cell.GetDotYs(), (std::vector<int32_t>{9, 19, 28, 38}));
    // At 150 % the same dots stand half again as far.
    host.zoom = 1.5;
    cell.ComputeGridDots();
    EXPECT_EQ(cell.GetDotXs().front(), 11);
    EXPECT_EQ(cell.GetDotYs().back(), 57);
    host.zoom = 1.0;

    // A cell narrower than a grid column has no dots and is not repainted; one lower than a
    // grid row keeps its columns but no rows.
    TestView view;
    header.AttachView(&view);
    cell.SetRect({0, 0, 1000, Cm(1)}, false);
    EXPECT_EQ(cell.GetDotColumnCount(), 0);
    EXPECT_TRUE(view.invalidated.size() == 1);  // ArrangeControls' repaint only
    cell.SetRect({0, 0, Cm(2), 1000}, false);
    EXPECT_EQ(cell.GetDotColumnCount(), 9);
    EXPECT_EQ(cell.GetDotRowCount(), 0);
    EXPECT_TRUE(cell.GetDotXs().empty());
    // No grid: no dots, but a repaint.
    report.ShowGrid = false;
    view.invalidated.clear();
    cell.ComputeGridDots();
    EXPECT_EQ(cell.GetDotColumnCount(), 0);
    EXPECT_EQ(view.invalidated.size(), 1u);
    header.AttachView(nullptr);
}

TEST_F(DesignSections, WindowMappingRepaintsAndRulerMarks) {
    CDSReportHeader& header = report.AddReportHeader();
    CDSTrickCell& cell = header.GetTrickCell();
    cell.SetRect({512, 256, 512 + 2560, 256 + 1280}, false);
    host.zoom = 1.5;
    EXPECT_EQ(cell.ToWindowRect({0, 0, 256, 256}), (VXRect{3, 2, 5, 3}));
    EXPECT_EQ(cell.WindowToCell({3, 3}), (VXPoint{0, 256}));

    // Without a window nothing is repainted or marked.
    host.calls.clear();
    cell.Invalidate();
    cell.MarkOnHorzRuler(20);
    EXPECT_TRUE(host.calls.empty());
    TestView view;
    header.AttachView(&view);
    cell.Invalidate();
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_EQ(view.invalidated[0], std::make_pair(VXRect{3, 2, 18, 9}, false));
    // In the page-design view the layout panel repaints the rectangle, erasing.
    host.viewMode = vxvmInPageDesign;
    cell.Invalidate();
    EXPECT_EQ(view.invalidated.size(), 1u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"panel 13,102,28,109 erase"}));
    host.calls.clear();
    cell.MarkOnHorzRuler(-1);
    EXPECT_TRUE(host.calls.empty());
    cell.MarkOnHorzRuler(20);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ruler h 13 30"}));
    host.calls.clear();
    header.MarkOnRulers({1, 2, 3, 4});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ruler h 1 3", "ruler v 2 4"}));
    // The section's own repaint: the whole window, erasing; its selection the caption bar.
    view.invalidated.clear();
    header.Invalidate();
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_TRUE(view.invalidated[0].second);
    header.AttachView(nullptr);
}

// Sections copy their values and own fonts with their engine sections; a font equal to the
// report's is no own font of the engine section.
TEST_F(DesignSections, CopyInAndOutOfASection) {
    CVXReport engine;
    CVXReportFooter& source = *engine.GetReportFooters().Add();
    source.Name = u"Totals";
    source.BookmarkText = u"Totals";
    source.BookmarkLevel = 2;
    source.FormatScript = u"x";
    source.Height = 1.25;
    source.PrintAtBottom = true;
    source.CanShrink = true;
    source.Cursor = 3;
    auto font = std::make_unique<marvane::CmvFontData>(*report.GetFont());
    font->bold = true;
    source.Font.SetPendingData(std::move(font));
    CDSReportFooter footer(report);
    footer.ReloadFromEngine(source, 1);
    EXPECT_EQ(footer.GetName(), u"Totals");
    EXPECT_EQ(footer.BookmarkLevel, 2);
    EXPECT_DOUBLE_EQ(footer.Height.units, 1.25);
    EXPECT_TRUE(footer.PrintAtBottom);
    EXPECT_TRUE(footer.CanShrink);
    ASSERT_NE(footer.GetOwnFont(), nullptr);
    EXPECT_TRUE(footer.GetOwnFont()->bold);

    CVXReport out;
    out.Font.SetPendingData(std::make_unique<marvane::CmvFontData>(*report.GetFont()));
    CVXReportFooter& written = *out.GetReportFooters().Add();
    footer.SaveToEngine(written, 1);
    EXPECT_EQ(written.Name, u"Totals");
    EXPECT_EQ(written.Cursor, 3);
    EXPECT_TRUE(written.PrintAtBottom && written.CanShrink);
    written.Font.ApplyPendingData();
    ASSERT_NE(written.Font.GetOwnFont(), nullptr);
    EXPECT_TRUE(written.Font.GetOwnFont()->bold);
    // An own font equal to the report's is not written.
    footer.SetFont(report.MakeFont(*report.GetFont()));
    CVXReportFooter& plain = *out.GetReportFooters().Add();
    footer.SaveToEngine(plain, 1);
    plain.Font.ApplyPendingData();
    EXPECT_EQ(plain.Font.GetOwnFont(), nullptr);
}

// A section property's step restores the section from its state text, for each kind of section.
TEST_F(DesignSections, PropertyStepsOfSections) {
    CDSPageHeader& pageHeader = report.CreatePageHeader();
    CDSPageFooter& pageFooter = report.CreatePageFooter();
    CDSReportHeader& header = report.AddReportHeader();
    CDSReportFooter& footer = report.AddReportFooter();
    footer.SetName(u"Totals");
    for (CDSSection* s :
         std::initializer_list<CDSSection*>{&pageHeader, &pageFooter, &header, &footer}) {
        SCOPED_TRACE(U8(s->GetTypeName()));
        s->BookmarkText = u"before";
        EXPECT_EQ(WriteProperty<int32_t>(u"BookmarkLevel", dsclass::kSection, *s, 3), u"");
        EXPECT_EQ(WriteProperty<bool>(u"Visible", dsclass::kSection, *s, false), u"");
        EXPECT_EQ(s->BookmarkLevel, 3);
        host.history.Undo();
        host.history.Undo();
        EXPECT_EQ(s->BookmarkLevel, 0);
        EXPECT_TRUE(s->Visible);
        EXPECT_EQ(s->BookmarkText, u"before");
        host.history.Redo();
        EXPECT_EQ(s->BookmarkLevel, 3);
    }
    EXPECT_EQ(WriteProperty<bool>(u"PrintAtBottom", dsclass::kReportFooter, footer, true), u"");
    EXPECT_EQ(WriteProperty<std::u16string>(u"Name", dsclass::kReportSection, footer,
                                            std::u16string(u" Sums ")),
              u"");
    EXPECT_EQ(footer.GetName(), u"Sums");
    host.history.Undo();
    host.history.Undo();
    EXPECT_EQ(footer.GetName(), u"Totals");
    EXPECT_FALSE(footer.PrintAtBottom);
    // A name in use by another section is refused.
    EXPECT_EQ(WriteProperty<std::u16string>(u"Name", dsclass::kReportSection, header,
                                            std::u16string(u"totals")),
              marvane::StringFormat(marvane::GetLangText(26560), u"totals"));
    for (const auto& m : messages.ui.shown) ADD_FAILURE() << U8(m.text);
}

// ---- Painting -----------------------------------------------------------------------------------

// Two sections with their back colours and dots at 100 % and 150 %, then the page-design view
// at 50 %: the page with the sections where the margins put them and the floating section over
// the whole page, which shows the page and the sections through it.
TEST_F(DesignSections, PaintingTheSections) {
    constexpr uint32_t kPanel = 0xC8C8C8, kPage = 0xFFFFFF;
    constexpr uint32_t kHeaderBack = 0xE0FFE0, kCoverBack = 0xC4E4FF;
    CDSPageHeader& pageHeader = report.CreatePageHeader();
    pageHeader.BackColor = kHeaderBack;
    CDSReportHeader& cover = report.AddReportHeader();
    cover.BackColor = kCoverBack;
    cover.SetHeightValue(2.0);
    report.GridRowsPerUnit = 4;
    host.gridDotColor = 0x202020;

    const int width = 1000, height = 1000;
    CvxCairoImageGraphics g(&report.GetFontPool(), width, height);
    g.FillRect({0, 0, width * 256, height * 256}, kPanel);
    struct Placed {
        CDSWinSection* section;
        DSWindowPlacement placement;
        VXPoint dot;  // the first dot, in window pixels, at the zoom of the paint
    };
    std::vector<Placed> placed;
    int32_t y = 0;
    for (double zoom : {1.0, 1.5}) {
        host.zoom = zoom;
        for (CDSWinSection* s :
             {static_cast<CDSWinSection*>(&pageHeader), static_cast<CDSWinSection*>(&cover)}) {
            s->LayoutCells(true);  // the dots at this zoom
            const DSWindowPlacement p = s->PlaceWindow(y);
            PaintAt(report, *s, g, p.rect.left, p.rect.top);
            const CDSTrickCell& cell = static_cast<CDSSingleCellSection*>(s)->GetTrickCell();
            ASSERT_FALSE(cell.GetDotXs().empty() || cell.GetDotYs().empty());
            placed.push_back({s, p, {cell.GetDotXs()[0], cell.GetDotYs()[0]}});
            y += s->GetBandHeight();
        }
        y += 10;
    }
    // Each section's back colour between the dots, the grid-dot colour on a dot.
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.placement.rect.top);
        const int32_t x0 = p.placement.rect.left, y0 = p.placement.rect.top;
        EXPECT_EQ(PixelAt(g, x0 + 2, y0 + 2), p.section->BackColor);
        EXPECT_EQ(PixelAt(g, x0 + p.dot.x, y0 + p.dot.y), 0x202020u);
        EXPECT_EQ(PixelAt(g, x0 + p.dot.x + 1, y0 + p.dot.y), p.section->BackColor);
        // The caption bar above it stays the panel's.
        EXPECT_EQ(PixelAt(g, x0 + 5, y0 - 9), kPanel);
    }

    // The page-design view at 50 %: the page, the sections on it, the floating section over all.
    host.zoom = 0.5;
    host.viewMode = vxvmInPageDesign;
    host.showsFloatSection = true;
    const int32_t pageX = 20, pageY = y;
    const int32_t pageW = static_cast<int32_t>(Cm(21) / 256.0 * 0.5 + 0.5);
    const int32_t pageH = static_cast<int32_t>(Cm(29.7) / 256.0 * 0.5 + 0.5);
    g.FillRect({pageX * 256, pageY * 256, (pageX + pageW) * 256, (pageY + pageH) * 256}, kPage);
    int32_t bandY = static_cast<int32_t>(report.GetLayoutTopMargin() / 256.0 * 0.5 + 0.5);
    std::vector<Placed> onPage;
    for (CDSWinSection* s :
         {static_cast<CDSWinSection*>(&pageHeader), static_cast<CDSWinSection*>(&cover)}) {
        s->LayoutCells(true);
        const DSWindowPlacement p = s->PlaceWindow(bandY);
        PaintAt(report, *s, g, pageX + p.rect.left, pageY + p.rect.top);
        const CDSTrickCell& cell = static_cast<CDSSingleCellSection*>(s)->GetTrickCell();
        ASSERT_FALSE(cell.GetDotXs().empty() || cell.GetDotYs().empty());
        onPage.push_back({s, p, {cell.GetDotXs()[0], cell.GetDotYs()[0]}});
        bandY += s->GetBandHeight();
    }
    CDSFloatSection& floating = report.GetFloatSection();
    floating.LayoutCells(true);
    const DSWindowPlacement f = floating.PlaceWindow(0);
    EXPECT_EQ(f.rect.Width(), pageW);
    PaintAt(report, floating, g, pageX + f.rect.left, pageY + f.rect.top);
    // The sections' colours show through the floating section, and no dot is drawn.
    for (const Placed& p : onPage) {
        const int32_t x0 = pageX + p.placement.rect.left, y0 = pageY + p.placement.rect.top;
        EXPECT_EQ(PixelAt(g, x0 + 2, y0 + 2), p.section->BackColor);
        EXPECT_EQ(PixelAt(g, x0 + p.dot.x, y0 + p.dot.y), p.section->BackColor);
    }
    EXPECT_EQ(PixelAt(g, pageX + 3, pageY + 3), kPage);  // the margin, under the floating section
    EXPECT_EQ(PixelAt(g, pageX + pageW + 3, pageY + 3), kPanel);

    EXPECT_NE(WriteShot(g, "section_cells.png"), "");
}

}  // namespace sections_test
