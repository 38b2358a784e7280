// The format edits of the designer over a design tree hosted by the layout controller: control
// type changes (memo texts built from the old boxes, order, selection, one undo step), text
// alignment and its halves, memo orientation, back colours by kind, snapping and sizing to the
// design grid, and the value changes of single objects.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "designer/controller.h"
#include "designer/editops.h"
#include "designer/model/cellbase.h"
#include "designer/model/detailgrid.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/parameters.h"
#include "designer/model/recordset.h"
#include "designer/model/sections.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "designhost.h"
#include "engine/model/controls/picture.h"

using namespace designtest;

namespace editformat_test {

std::string RectOf(const CDSControl& control) {
    const VXRect r = control.GetRect();
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The hosted design with its two boxes named One and Two and its header Header, and a detail
// grid over a recordset with a number field "Amount" and a text field "Name", with one column.
class FormatEdits : public HostedDesign {
protected:
    void SetUp() override {
        HostedDesign::SetUp();
        header->SetName(u"Header");
        one = &cell->GetControl(0);
        two = &cell->GetControl(1);
        grid = static_cast<CDSDetailGrid*>(&report->CreateDetailGrid());
        CDSRecordset& records = grid->GetDesignRecordset();
        records.AppendField(u"Amount").Type = vxftFloat;
        records.AppendField(u"Name").Type = vxftString;
        column = &grid->InsertColumn(true);
        c.GetUndoManager().Clear();
        events.fired.clear();
    }
    CDSControl& Add(int32_t type, const char16_t* name) {
        CDSControl& control = cell->AddControl(type, false);
        control.SetName(name);
        control.SetBounds(0, 0, 2000, 1000);
        return control;
    }
    void SelectAll(const std::vector<CDSObject*>& objects) {
        for (size_t i = 0; i < objects.size(); ++i) objects[i]->Select(i > 0);
    }
    std::u16string State() {
        std::u16string text;
        report->SaveStateText(text, 1);
        return text;
    }
    std::string Names() const {
        std::string out;
        for (size_t i = 0; i < cell->GetControlCount(); ++i)
            out += (i ? " " : "") + U8(cell->GetControl(i).GetName());
        return out;
    }
    size_t Steps() { return c.GetUndoManager().GetStepCount(); }

    CDSControl* one = nullptr;
    CDSControl* two = nullptr;
    CDSDetailGrid* grid = nullptr;
    CDSColumn* column = nullptr;
};

TEST_F(FormatEdits, TypeChangeIntoMemoBoxesShowsWhatTheOldBoxesShowed) {
    report->AddNewParameter().SetName(u"Year");
    auto& text = static_cast<CDSStaticBox&>(*one);
    text.SetText(u"Hello");
    auto& param = static_cast<CDSStaticBox&>(*two);
    param.SetText(u"ignored");
    param.SetParameterName(u"Year");
    auto& field = static_cast<CDSFieldBox&>(Add(vxctFieldBox, u"Fld"));
    field.SetDataField(u"Amount");
    auto& sum = static_cast<CDSSummaryBox&>(Add(vxctSummaryBox, u"Total"));
    ASSERT_EQ(WriteProperty(u"DataField", dsclass::kSummaryBox, sum, std::u16string(u"Amount")),
              u"");
    sum.SummaryFun = 1;  // sum
    auto& page = static_cast<CDSSystemVarBox&>(Add(vxctSystemVarBox, u"Page"));
    page.SystemVar = 3;  // page number
    CDSControl& memo = Add(vxctMemoBox, u"Memo");
    // Places and values the new boxes keep.
    field.SetBounds(3000, 500, 4000, 700);
    field.ForeColor = 0x123456;
    const std::string fieldRect = RectOf(field);
    const std::string order = Names();
    ASSERT_EQ(order, "One Two Fld Total Page Memo");

    // Selected in another order than the cell's: the memo box already is one.
    SelectAll({&sum, &memo, one, &page, two, &field});
    c.GetUndoManager().Clear();
    const std::u16string before = State();
    events.fired.clear();
    EXPECT_TRUE(c.ChangeSelectedControlType(vxctMemoBox));

    EXPECT_EQ(Names(), order);  // names and places kept
    struct Expected {
        const char* name;
        const char16_t* text;
    };
    const Expected texts[] = {
        {"One", u"Hello"},
        {"Two", u"[#{Year}#]"},
        {"Fld", u"[#Amount#]"},
        {"Total", u"[#Sum(Amount)#]"},
        {"Page", u"[#SystemVar(PageNumber)#]"},
    };
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i].name);
        auto* box = dynamic_cast<CDSMemoBox*>(&cell->GetControl(i));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(U8(box->Text), U8(texts[i].text));
    }
    EXPECT_EQ(&cell->GetControl(5), &memo);  // the memo box stayed the same object
    auto& newField = cell->GetControl(2);
    EXPECT_EQ(RectOf(newField), fieldRect);
    EXPECT_EQ(newField.ForeColor, 0x123456u);
    // The new boxes selected in the selection's order; the untouched memo box is not.
    EXPECT_EQ(Selected(), "Total One Page Two Fld");
    EXPECT_EQ(c.GetSelection().GetObjectType(), 6);
    // One step and one DataChange; undo gives the old controls exactly, redo the new ones.
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(events.Count("DataChange"), 1);
    const std::u16string after = State();
    c.DoAction(101);
    EXPECT_EQ(U8(State()), U8(before));
    EXPECT_EQ(cell->GetControl(1).GetControlType(), vxctStaticBox);
    EXPECT_NE(static_cast<CDSStaticBox&>(cell->GetControl(1)).Parameter.target, nullptr);
    c.DoAction(102);
    EXPECT_EQ(U8(State()), U8(after));
}

TEST_F(FormatEdits, TypeChangeRefusals) {
    one->Select(false);
    // The type it has already: nothing recorded.
    EXPECT_FALSE(c.ChangeSelectedControlType(vxctStaticBox));
    EXPECT_EQ(Steps(), 0u);
    // OnlyLayout, or a selection of another kind: nothing.
    c.Settings().onlyLayout = true;
    EXPECT_FALSE(c.ChangeSelectedControlType(vxctMemoBox));
    c.Settings().onlyLayout = false;
    header->Select(false);
    EXPECT_FALSE(c.ChangeSelectedControlType(vxctMemoBox));
    EXPECT_EQ(cell->GetControl(0).GetControlType(), vxctStaticBox);
    // A type no control has: reported, the controls and the history as they were.
    one->Select(false);
    const std::u16string before = State();
    testutil::ScopedRecordingUI messages;
    EXPECT_FALSE(c.ChangeSelectedControlType(6));
    EXPECT_EQ(U8(State()), U8(before));
    EXPECT_EQ(Steps(), 0u);
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_NE(messages.ui.shown[0].text.find(u"ChangeControlType"), std::u16string::npos);
    // Another type than memo: the common values carried, no text made up.
    one->SetBounds(100, 200, 3000, 900);
    one->Select(false);
    EXPECT_TRUE(c.ChangeSelectedControlType(vxctFieldBox));
    auto* field = dynamic_cast<CDSFieldBox*>(&cell->GetControl(0));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(U8(field->GetName()), "One");
    EXPECT_EQ(RectOf(*field), "100,200,3100,1100");
    EXPECT_EQ(field->DataField.target, nullptr);
}

TEST_F(FormatEdits, TextAlignmentWholeAndByHalves) {
    auto& a = static_cast<CDSTextBox&>(*one);
    auto& b = static_cast<CDSTextBox&>(*two);
    struct Case {
        int32_t action;
        int32_t a, b;  // from 33 (middle left) and 68 (bottom right)
    };
    const Case cases[] = {
        {604, 17, 17}, {608, 34, 34}, {612, 68, 68},    // whole alignments
        {621, 33, 65}, {623, 36, 68}, {624, 160, 192},  // horizontal halves keep the vertical
        {625, 17, 20}, {627, 65, 68},                   // vertical halves keep the horizontal
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        a.SetTextAlign(33);
        b.SetTextAlign(68);
        c.GetUndoManager().Clear();
        SelectAll({one, two});
        ASSERT_TRUE(c.IsActionEnabled(k.action));
        c.DoAction(k.action);
        EXPECT_EQ(a.TextFormat.GetTextAlign(), k.a);
        EXPECT_EQ(b.TextFormat.GetTextAlign(), k.b);
        EXPECT_EQ(c.GetObjectTextAlign(), k.a);
        // One step for the objects that changed; undo gives both back.
        EXPECT_EQ(Steps(), k.a == 33 && k.b == 68 ? 0u : 1u);
        c.DoAction(101);
        EXPECT_EQ(a.TextFormat.GetTextAlign(), 33);
        EXPECT_EQ(b.TextFormat.GetTextAlign(), 68);
    }
    // An angled text shows top left whatever its bits say.
    a.TextFormat.SetTextAngle(90);
    a.Select(false);
    EXPECT_EQ(c.GetObjectTextAlign(), 17);
    a.TextFormat.SetTextAngle(0);
    // Not for a selection with a box that shows no text, nor a section; locked against all.
    CDSControl& shape = Add(vxctShapeBox, u"Shape");
    SelectAll({one, &shape});
    EXPECT_FALSE(c.IsActionEnabled(604));
    EXPECT_EQ(c.GetObjectTextAlign(), -1);
    header->Select(false);
    EXPECT_FALSE(c.IsActionEnabled(621));
    one->Select(false);
    one->Lock = kDSLockAll;
    EXPECT_FALSE(c.IsActionEnabled(604));
    one->Lock = kDSLockInherited;
    // A column content cell through its box; a free cell takes none.
    CDSColumnContentCell& content = *column->GetContentCell();
    content.Select(false);
    ASSERT_TRUE(c.IsActionEnabled(606));
    c.DoAction(606);
    ASSERT_NE(content.GetContentBox(), nullptr);
    EXPECT_EQ(content.GetContentBox()->TextFormat.GetTextAlign(), 20);
    content.SetFreeCell(true);
    EXPECT_FALSE(c.IsActionEnabled(606));
}

TEST_F(FormatEdits, OrientationOnlyForMemoBoxes) {
    auto& m1 = static_cast<CDSMemoBox&>(Add(vxctMemoBox, u"M1"));
    auto& m2 = static_cast<CDSMemoBox&>(Add(vxctMemoBox, u"M2"));
    m1.SetTextAlign(36);
    SelectAll({&m1, &m2});
    EXPECT_EQ(c.GetObjectTextOrientation(), 0);
    const int32_t values[] = {0, 5, 22, 9, 25, 58, 38, 54};
    for (int32_t code = 613; code <= 620; ++code) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(c.IsActionEnabled(code));
        c.DoAction(code);
        EXPECT_EQ(m1.TextFormat.GetTextOrientation(), values[code - 613]);
        EXPECT_EQ(m2.TextFormat.GetTextOrientation(), values[code - 613]);
        EXPECT_EQ(c.GetObjectTextOrientation(), values[code - 613]);
        EXPECT_EQ(m1.TextFormat.GetTextAlign(), 36);  // the alignment bits stay
    }
    // 613 (0) first changed nothing; the seven others one step each.
    EXPECT_EQ(Steps(), 7u);
    c.DoAction(101);
    EXPECT_EQ(m1.TextFormat.GetTextOrientation(), 38);
    // A static box among them: off.
    SelectAll({&m1, one});
    EXPECT_FALSE(c.IsActionEnabled(614));
    EXPECT_EQ(c.GetObjectTextOrientation(), -1);
}

TEST_F(FormatEdits, BackColourByKind) {
    CDSColumnContentCell& content = *column->GetContentCell();
    struct Case {
        CDSObject* object;
        uint32_t* member;
    };
    const Case cases[] = {
        {report.get(), &report->BackColor},
        {header, &header->BackColor},
        {one, &one->BackColor},
        {grid, &grid->BackColor},
        {&content, &content.BackColor},
        {&grid->GetContentBand(), &grid->GetContentBand().BackColor},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object->GetObjectType());
        k.object->Select(false);
        c.GetUndoManager().Clear();
        const uint32_t old = *k.member;
        c.SetObjectBackColor(0x00FF00);
        EXPECT_EQ(*k.member, 0x00FF00u);
        EXPECT_EQ(Steps(), 1u);
        c.SetObjectBackColor(0x00FF00);  // the same colour: no further step
        EXPECT_EQ(Steps(), 1u);
        c.DoAction(101);
        EXPECT_EQ(*k.member, old);
    }
    // A band's cells of its colour follow it, and come back with it.
    CDSColumnContent& band = grid->GetContentBand();
    ASSERT_EQ(content.BackColor, band.BackColor);
    const uint32_t bandColor = band.BackColor;
    band.Select(false);
    c.GetUndoManager().Clear();
    c.SetObjectBackColor(0xAA0000);
    EXPECT_EQ(content.BackColor, 0xAA0000u);
    EXPECT_EQ(Steps(), 1u);
    c.DoAction(101);
    EXPECT_EQ(band.BackColor, bandColor);
    EXPECT_EQ(content.BackColor, bandColor);
    // Two controls in one step.
    SelectAll({one, two});
    c.GetUndoManager().Clear();
    c.SetObjectBackColor(0x0000FF);
    EXPECT_EQ(one->BackColor, 0x0000FFu);
    EXPECT_EQ(two->BackColor, 0x0000FFu);
    EXPECT_EQ(Steps(), 1u);
    // A column has no colour of its own.
    column->Select(false);
    c.GetUndoManager().Clear();
    c.SetObjectBackColor(0x0000FF);
    EXPECT_EQ(Steps(), 0u);
    // The fore colour of a content cell is its box's.
    content.Select(false);
    c.SetObjectForeColor(0x0000AA);
    EXPECT_EQ(content.GetContentBox()->ForeColor, 0x0000AAu);
}

TEST_F(FormatEdits, SnapAndSizeToTheGrid) {
    const int32_t stepX = report->GridLineStepX(), stepY = report->GridLineStepY();
    ASSERT_GT(stepX, 10);
    ASSERT_GT(stepY, 10);
    const int32_t x = stepX + stepX / 3, y = 2 * stepY + 1, w = 3 * stepX + stepX / 4;
    const int32_t h = stepY - 2;
    for (int32_t code : {507, 511}) {
        SCOPED_TRACE(code);
        one->SetBounds(x, y, w, h);
        two->SetBounds(2 * stepX, stepY, stepX, stepY);  // on the grid already
        c.GetUndoManager().Clear();
        SelectAll({one, two});
        ASSERT_TRUE(c.IsActionEnabled(code));
        const std::u16string before = State();
        c.DoAction(code);
        const VXRect r = one->GetRect();
        EXPECT_EQ(r.left, report->SnapX(x));
        EXPECT_EQ(r.top, report->SnapY(y));
        if (code == 507) {
            EXPECT_EQ(r.right - r.left, w);  // the size stays
            EXPECT_EQ(r.bottom - r.top, h);
        } else {
            EXPECT_EQ(r.right, report->SnapX(x + w));
            EXPECT_EQ(r.bottom - r.top, stepY);  // snapped to nothing: one step high
        }
        EXPECT_EQ(RectOf(*two), std::to_string(2 * stepX) + "," + std::to_string(stepY) + "," +
                                    std::to_string(3 * stepX) + "," + std::to_string(2 * stepY));
        EXPECT_EQ(Steps(), 1u);
        c.DoAction(101);
        EXPECT_EQ(U8(State()), U8(before));
    }
    // Everything on the grid: no step; a layout-locked control stays.
    SelectAll({two});
    c.GetUndoManager().Clear();
    c.DoAction(511);
    EXPECT_EQ(Steps(), 0u);
    one->SetBounds(x, y, w, h);
    one->Lock = kDSLockLayout;
    SelectAll({one, two});
    c.DoAction(507);
    EXPECT_EQ(one->GetRect().left, x);
    // A control alone in its cell: off.
    CDSReportHeader& lone = report->AddReportHeader();
    lone.LayoutCells(true);
    lone.GetTrickCell().AddControl(vxctStaticBox, false).Select(false);
    EXPECT_FALSE(c.IsActionEnabled(507));
    EXPECT_FALSE(c.IsActionEnabled(511));
}

TEST_F(FormatEdits, ValueChangesOfOneObject) {
    // A content cell bound to a field: number fields middle right, others middle left, the
    // name found ignoring case; an unknown name changes nothing.
    CDSColumnContentCell& content = *column->GetContentCell();
    CDSTextBox* box = content.GetContentBox();
    ASSERT_NE(box, nullptr);
    SetDataFieldWithUndo(content, u"amount");
    EXPECT_EQ(U8(box->GetAttachedFieldName()), "Amount");
    EXPECT_EQ(box->TextFormat.GetTextAlign(), 36);
    SetDataFieldWithUndo(content, u"Name");
    EXPECT_EQ(U8(box->GetAttachedFieldName()), "Name");
    EXPECT_EQ(box->TextFormat.GetTextAlign(), 33);
    EXPECT_EQ(Steps(), 2u);
    SetDataFieldWithUndo(content, u"Missing");
    EXPECT_EQ(U8(box->GetAttachedFieldName()), "Name");
    EXPECT_EQ(Steps(), 2u);
    c.DoAction(101);
    EXPECT_EQ(U8(content.GetContentBox()->GetAttachedFieldName()), "Amount");

    // A field box: an unknown field is refused before a step is recorded.
    auto& field = static_cast<CDSFieldBox&>(Add(vxctFieldBox, u"Fld"));
    c.GetUndoManager().Clear();
    EXPECT_FALSE(RefusalOf([&] { SetDataFieldWithUndo(field, u"Missing"); }).empty());
    EXPECT_EQ(Steps(), 0u);
    SetDataFieldWithUndo(field, u"Amount");
    EXPECT_EQ(U8(field.GetAttachedFieldName()), "Amount");
    EXPECT_EQ(Steps(), 1u);

    // A memo box's text; the same text records nothing.
    auto& memo = static_cast<CDSMemoBox&>(Add(vxctMemoBox, u"Memo"));
    c.GetUndoManager().Clear();
    SetTextWithUndo(memo, u"[#Amount#] each");
    SetTextWithUndo(memo, u"[#Amount#] each");
    EXPECT_EQ(Steps(), 1u);
    c.DoAction(101);
    EXPECT_EQ(U8(memo.Text), "Memo");  // a new memo box shows its name

    // A picture box's own picture, kept by its step: undo takes it away, redo gives it back.
    auto& pictureBox = static_cast<CDSPictureBox&>(Add(vxctPictureBox, u"Pic"));
    std::ifstream png(std::string(VX_FIXTURES_DIR) + "/render/reference_page.png",
                      std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(png), {}};
    ASSERT_FALSE(bytes.empty());
    CvxPicture picture;
    picture.LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    c.GetUndoManager().Clear();
    SetPictureWithUndo(pictureBox, &picture);
    ASSERT_NE(pictureBox.GetPicture(), nullptr);
    EXPECT_EQ(pictureBox.GetPicture()->GetByteCount(), picture.GetByteCount());
    c.DoAction(101);
    EXPECT_EQ(
        static_cast<CDSPictureBox&>(cell->GetControl(cell->GetControlCount() - 1)).GetPicture(),
        nullptr);
    c.DoAction(102);
    EXPECT_NE(
        static_cast<CDSPictureBox&>(cell->GetControl(cell->GetControlCount() - 1)).GetPicture(),
        nullptr);

    // A title cell's text, through its box; the step holds the cell with the box.
    CDSColumnTitleCell& title = *column->GetTitleCell();
    const std::u16string titleText = title.GetTitleText();
    c.GetUndoManager().Clear();
    SetTextWithUndo(title, u"Qty");
    EXPECT_EQ(U8(title.GetTitleText()), "Qty");
    c.DoAction(101);
    EXPECT_EQ(U8(column->GetTitleCell()->GetTitleText()), U8(titleText));

    // A column width beyond the usable width is cut to it, a negative one becomes 0; a
    // layout-locked column keeps its width.
    const int32_t usable = grid->GetUsablePageWidth();
    ASSERT_GT(usable, 0);
    column->SetWidthWithUndo(usable + 5000);
    EXPECT_EQ(column->Width.device, usable);
    column->SetWidthWithUndo(-100);
    EXPECT_EQ(column->Width.device, 0);
    column->SetWidthWithUndo(3000);
    column->Lock = kDSLockLayout;
    column->SetWidthWithUndo(4000);
    EXPECT_EQ(column->Width.device, 3000);

    // A section's height: nothing while layout-locked.
    const int32_t height = header->Height.device;
    header->Lock = kDSLockLayout;
    SetSectionHeightWithUndo(*header, height + 2560);
    EXPECT_EQ(header->Height.device, height);
    header->Lock = kDSLockInherited;
    c.GetUndoManager().Clear();
    SetSectionHeightWithUndo(*header, height + 2560);
    EXPECT_EQ(header->Height.device, height + 2560);
    c.DoAction(101);
    EXPECT_EQ(header->Height.device, height);

    // The font face of the selection in one step.
    SelectAll({one, two});
    c.GetUndoManager().Clear();
    c.SetObjectFontName(u"DejaVu Serif");
    EXPECT_EQ(U8(one->GetFont()->faceName), "DejaVu Serif");
    EXPECT_EQ(U8(two->GetFont()->faceName), "DejaVu Serif");
    EXPECT_EQ(Steps(), 1u);
}

}  // namespace editformat_test
