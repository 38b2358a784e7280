// Design controls and their engine controls: the values each class writes and reads with their
// exceptions, the bindings that come back by name, the picture box's snapshot marker; the
// property hooks (defaults, states, lists); drops of fields and parameters and the design texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/encodings.h"
#include "core/lang.h"
#include "designer/model/barcode.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/parameters.h"
#include "designcontrols.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/parameter.h"
#include "vexil/enums.h"

using namespace designtest;

namespace controlsync_test {

class DesignControlSync : public DesignControlTest {
protected:
    // The control written into a fresh engine control of its type.
    CVXControl& Out(CDSControl& c) {
        CVXControl* e = out.GetReportHeaders().Add()->Controls.Add(c.GetControlType());
        c.SaveToEngine(*e, 1);
        return *e;
    }
    // A new design control of the engine control's type read from it.
    template <class T = CDSControl>
    T& In(CVXControl& e) {
        auto& c = static_cast<T&>(cell->AddControl(e.GetControlType(), false));
        c.ReloadFromEngine(e, 1);
        return c;
    }
    CVXReport out;
};

// The exceptions of the copies, by class.
TEST_F(DesignControlSync, WhatTheCopiesWriteAndRead) {
    FakeGrid& grid = Grid();
    grid.AddColumn(u"ColA", 0, 10000);
    grid.AddColumn(u"ColB", 10000, 8000);
    grid.AddField(u"Amount", vxftFloat);

    // A text angled at 30 degrees is written, and read back, top-left aligned.
    auto& angled = Add<CDSStaticBox>(vxctStaticBox);
    angled.TextFormat.SetTextAngle(30);
    angled.SetTextAlign(vxtaMiddleCenter);
    CVXControl& angledOut = Out(angled);
    EXPECT_EQ(angledOut.AsStaticBox()->TextFormat.GetTextAlign(), 17);
    EXPECT_EQ(In<CDSStaticBox>(angledOut).TextFormat.GetTextAlign(), 17);

    // FontWidthRatio outside (0, 10] is not taken.
    for (double ratio : {0.0, -1.0, 12.0, 10.0, 0.5}) {
        CVXControl* e = out.GetReportHeaders().Add()->Controls.Add(vxctStaticBox);
        e->AsStaticBox()->TextFormat.SetFontWidthRatio(ratio);
        const double expected = ratio > 0 && ratio <= 10 ? ratio : 1.0;
        EXPECT_EQ(static_cast<double>(In<CDSStaticBox>(*e).TextFormat.FontWidthRatio), expected) << ratio;
    }

    // AlignColumnEx equal to AlignColumn is not written, and follows AlignColumn when read.
    auto& aligned = Add(vxctFieldBox);
    aligned.SetAlignColumnName(u"ColB");
    aligned.SetAlignColumnExName(u"ColB");
    CVXControl& alignedOut = Out(aligned);
    EXPECT_EQ(alignedOut.AlignColumn, u"ColB");
    EXPECT_EQ(alignedOut.AlignColumnEx, u"");
    CDSControl& alignedIn = In(alignedOut);
    EXPECT_EQ(alignedIn.AlignColumnEx.target, DSAlignBinding::kNone);
    EXPECT_EQ(alignedIn.Width.device, 8000);
    // The grid's right end is written by its name.
    aligned.SetAlignColumnExName(marvane::GetLangText(28335));
    EXPECT_EQ(Out(aligned).AlignColumnEx, u"(GridRight)");

    // A summary over no field keeps its expression.
    auto& sum = Add<CDSSummaryBox>(vxctSummaryBox);
    CVXControl* sumEngine = out.GetReportHeaders().Add()->Controls.Add(vxctSummaryBox);
    static_cast<CVXSummaryBox*>(sumEngine)->DataField = u"Amount*2";
    sum.ReloadFromEngine(*sumEngine, 1);
    EXPECT_EQ(sum.DataField.target, nullptr);
    EXPECT_EQ(static_cast<CVXSummaryBox&>(Out(sum)).DataField, u"Amount*2");
    // One over a field binds it and writes its name.
    static_cast<CVXSummaryBox*>(sumEngine)->DataField = u"amount";
    sum.ReloadFromEngine(*sumEngine, 1);
    EXPECT_NE(sum.DataField.target, nullptr);
    EXPECT_EQ(static_cast<CVXSummaryBox&>(Out(sum)).DataField, u"Amount");

    // A line from bottom-right to top-left.
    auto& line = Add<CDSLine>(vxctLine);
    const DSUnitFactors& f = report.GetUnitFactors();
    line.SetEndPoint(0, 5, 2);
    line.SetEndPoint(1, 1, 0.5);
    (void)f;
    auto& lineOut = static_cast<CVXLine&>(Out(line));
    EXPECT_GT(lineOut.GetX1(), lineOut.GetX2());
    EXPECT_GT(lineOut.GetY1(), lineOut.GetY2());
    auto& lineIn = In<CDSLine>(lineOut);
    EXPECT_FALSE(lineIn.StartAtLeft);
    EXPECT_FALSE(lineIn.StartAtTop);
    EXPECT_NEAR(lineIn.Left.units, 1, 1e-3);

    // The sub-report: a blank child report is not written, one with a parameter is; CanGrow
    // and SpanToNewPage, which have no property, travel both ways.
    auto& sub = Add<CDSSubReport>(vxctSubReport);
    sub.EnsureChildReport();
    sub.CanGrow = false;
    sub.SpanToNewPage = true;
    auto& blank = static_cast<CVXSubReport&>(Out(sub));
    EXPECT_EQ(blank.GetChildReport(), nullptr);
    EXPECT_FALSE(blank.CanGrow);
    EXPECT_TRUE(blank.SpanToNewPage);
    sub.GetChildReport()->AddParameter(u"Year", 2);
    auto& filled = static_cast<CVXSubReport&>(Out(sub));
    ASSERT_NE(filled.GetChildReport(), nullptr);
    EXPECT_EQ(filled.GetChildReport()->GetParameters().Count(), 1);
    auto& subIn = In<CDSSubReport>(filled);
    ASSERT_NE(subIn.GetChildReport(), nullptr);
    EXPECT_EQ(subIn.GetChildReport()->GetParameters().Count(), 1);
    EXPECT_FALSE(subIn.CanGrow);
    EXPECT_TRUE(subIn.SpanToNewPage);
}

// Bindings read by name find what the report holds: a field of the detail grid's recordset, a
// parameter, the sub-report's related field.
TEST_F(DesignControlSync, BindingsByName) {
    FakeGrid& grid = Grid();
    grid.AddField(u"Amount", vxftFloat);
    grid.AddField(u"OrderID", vxftInteger);
    CDSParameter& year = report.AddNewParameter();
    year.SetName(u"Year");
    CVXControls& engine = out.GetReportHeaders().Add()->Controls;
    static_cast<CVXFieldBox*>(engine.Add(vxctFieldBox))->DataField = u"Amount";
    static_cast<CVXStaticBox*>(engine.Add(vxctStaticBox))->Parameter = u"Year";
    static_cast<CVXSubReport*>(engine.Add(vxctSubReport))->RelationFields = u"OrderID";
    auto& field = In<CDSFieldBox>(*engine.GetAt(0));
    auto& text = In<CDSStaticBox>(*engine.GetAt(1));
    auto& sub = In<CDSSubReport>(*engine.GetAt(2));
    field.Reattach();
    text.Reattach();
    sub.Reattach();
    EXPECT_EQ(field.GetAttachedFieldName(), u"Amount");
    EXPECT_EQ(field.GetDesignText(), u"#Amount#");
    ASSERT_NE(text.Parameter.target, nullptr);
    EXPECT_EQ(text.GetDesignText(), u"#Year#");
    EXPECT_EQ(sub.RelationFields.GetText(), u"OrderID");
    EXPECT_EQ(static_cast<CVXSubReport&>(Out(sub)).RelationFields, u"OrderID");
    // A renamed field is written by its new name; a removed one leaves the box unbound.
    grid.recordset.GetField(0).SetName(u"Total");
    EXPECT_EQ(static_cast<CVXFieldBox&>(Out(field)).DataField, u"Total");
    grid.recordset.RemoveField(grid.recordset.GetField(0));
    EXPECT_EQ(field.DataField.target, nullptr);
    EXPECT_EQ(field.GetAttachedFieldName(), u"");
    // A parameter that goes releases the static box bound to it.
    report.RemoveParameter(year);
    EXPECT_EQ(text.Parameter.target, nullptr);
}

// An undone move of a picture box with ImageIndex 0 leaves its picture untouched: the snapshot
// carries the marker, which never stays on the box.
TEST_F(DesignControlSync, AnUndoneMoveKeepsThePicture) {
    CVXControl* e = out.GetReportHeaders().Add()->Controls.Add(vxctPictureBox);
    auto* engine = static_cast<CVXPictureBox*>(e);
    ASSERT_TRUE(engine->LoadFromFile(
        marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR) + "/pages/grid_grouped.png").c_str()));
    auto& box = In<CDSPictureBox>(*e);
    const CvxPicture* picture = box.GetPicture();
    ASSERT_NE(picture, nullptr);
    {
        DSPictureSnapshotScope snapshot(box);
        EXPECT_EQ(box.ImageIndex, CDSPictureBox::kSnapshotIndex);
    }
    EXPECT_EQ(box.ImageIndex, 0);
    // The step of a mouse move or resize.
    box.RecordBoundsStep();
    EXPECT_EQ(box.ImageIndex, 0);
    box.SetBounds(5000, 5000, 20000, 20000);
    host.history.Undo();
    EXPECT_EQ(box.Left.device, 0);
    EXPECT_EQ(box.ImageIndex, 0);
    EXPECT_EQ(box.GetPicture(), picture);
    // The picture is written while there is no file; with a file it is not.
    EXPECT_NE(static_cast<CVXPictureBox&>(Out(box)).GetPicture(), nullptr);
    box.ImageFile = marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR) + "/pages/grid_grouped.png");
    EXPECT_EQ(static_cast<CVXPictureBox&>(Out(box)).GetPicture(), nullptr);
    host.mainReport = &out;  // the designer's engine report reads the file
    box.AfterLoad();
    EXPECT_NE(box.GetFilePicture(), nullptr);
    host.mainReport = nullptr;
}

// The property hooks: defaults by class, states over selections, the FlowTo list.
TEST_F(DesignControlSync, PropertyHooks) {
    FakeGrid& grid = Grid();
    grid.AddField(u"Name", vxftString);
    grid.AddField(u"When", vxftDateTime);
    grid.AddField(u"Since", vxftDateTime);
    grid.AddColumn(u"ColA", 0, 10000);
    auto& text = Add<CDSStaticBox>(vxctStaticBox);
    auto& shape = Add(vxctShapeBox);
    const CPropertyBase& padding = PropertyOf(u"PaddingLeft", dsclass::kControl);
    text.PaddingLeft = 2;
    shape.PaddingLeft = 2;
    EXPECT_TRUE(padding.IsDefaultValue(text));
    EXPECT_FALSE(padding.IsDefaultValue(shape));
    shape.PaddingLeft = 0;
    EXPECT_TRUE(padding.IsDefaultValue(shape));

    auto& a = Add<CDSFieldBox>(vxctFieldBox);
    auto& b = Add<CDSFieldBox>(vxctFieldBox);
    const CPropertyBase& format = PropertyOf(u"Format", dsclass::kFieldBox);
    a.SetDataField(u"Name");
    b.SetDataField(u"When");
    EXPECT_EQ(format.GetState({&a, &b}), 2);
    a.SetDataField(u"Since");
    EXPECT_EQ(format.GetState({&a, &b}), 0);

    auto& sum = Add<CDSSummaryBox>(vxctSummaryBox);
    const CPropertyBase& display = PropertyOf(u"DisplayField", dsclass::kSummaryBox);
    const CPropertyBase& rank = PropertyOf(u"RankNo", dsclass::kSummaryBox);
    EXPECT_EQ(display.GetState({&sum}), 2);
    EXPECT_EQ(rank.GetState({&sum}), 2);
    sum.SummaryFun = vxsfMaxN;
    EXPECT_EQ(rank.GetState({&sum}), 0);

    const CPropertyBase& dock = PropertyOf(u"Dock", dsclass::kControl);
    const CPropertyBase& size = PropertyOf(u"Size", dsclass::kControl);
    EXPECT_EQ(dock.GetState({&text}), 0);
    text.Lock = vxltLayout;
    EXPECT_EQ(dock.GetState({&text}), 1);
    EXPECT_EQ(size.GetState({&text}), 1);
    text.SetAlignColumnName(u"ColA");
    EXPECT_EQ(dock.GetState({&text}), 2);

    const CPropertyBase& span = PropertyOf(u"SpanpageOptimize", dsclass::kTextBox);
    EXPECT_EQ(span.GetState({&a}), 2);
    a.TextFormat.SetWordWrap(true);
    EXPECT_EQ(span.GetState({&a}), 0);

    auto& m1 = Add<CDSMemoBox>(vxctMemoBox);
    auto& m2 = Add<CDSMemoBox>(vxctMemoBox);
    auto& m3 = Add<CDSMemoBox>(vxctMemoBox);
    const auto& flow = static_cast<const CListStringProperty&>(PropertyOf(u"FlowTo", dsclass::kMemoBox));
    std::vector<std::u16string> items;
    flow.FillItems({&m2}, items);
    EXPECT_EQ(items, (std::vector<std::u16string>{m1.GetName(), m3.GetName()}));
    EXPECT_EQ(PropertyOf(u"FlowTo", dsclass::kMemoBox).GetState({&m1, &m2}), 2);
}

// The summary's DataField list starts with the expression item, which opens the expression
// builder: Cancel keeps the value, OK gives the edited expression; a field is taken as it is.
TEST_F(DesignControlSync, TheSummarysExpressionItem) {
    FakeGrid& grid = Grid();
    grid.AddField(u"Amount", vxftFloat);
    grid.AddField(u"Unit Price", vxftFloat);
    auto& sum = Add<CDSSummaryBox>(vxctSummaryBox);
    sum.DataField.unresolved = u"Amount*2";
    const auto& data =
        static_cast<const CListStringExProperty&>(PropertyOf(u"DataField", dsclass::kSummaryBox));
    std::vector<std::u16string> items;
    data.FillItems({&sum}, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], marvane::GetLangText(25206));
    EXPECT_NE(std::find(items.begin(), items.end(), u"[Unit Price]"), items.end());
    ASSERT_NE(data.GetItemChoice(), nullptr);
    std::u16string out;
    bool accepted = true;
    dialogs.accept = false;
    EXPECT_TRUE(data.GetItemChoice()({&sum}, 0, u"Amount*2", out, accepted));
    EXPECT_FALSE(accepted);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], "expression:Amount*2");
    dialogs.accept = true;
    dialogs.text = u"Amount*3";
    EXPECT_TRUE(data.GetItemChoice()({&sum}, 0, u"Amount*2", out, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(out, u"Amount*3");
    EXPECT_FALSE(data.GetItemChoice()({&sum}, 1, u"Amount*2", out, accepted));
}

// The barcode's groups are available by code type; its numbers have their ranges.
TEST_F(DesignControlSync, BarcodeGroupsAndRanges) {
    auto& pdf = Add<CDSBarcode>(vxctBarcode);
    auto& qr = Add<CDSBarcode>(vxctBarcode);
    pdf.BarcodeType = vxbtPDF417;
    qr.BarcodeType = vxbtQRCode;
    const struct {
        const char16_t* property;
        int pdfAndQr, qrOnly, gs1Matrix;
    } states[] = {
        {u"PDF417", 2, 2, 2},       {u"PDF417Columns", 2, 2, 2}, {u"QRCode", 2, 0, 2},
        {u"QRCodeVersion", 2, 0, 2}, {u"DataMatrix", 0, 0, 0},   {u"DtmxEncoding", 2, 2, 0},
    };
    auto& matrix = Add<CDSBarcode>(vxctBarcode);
    matrix.BarcodeType = vxbtGS1DataMatrix;
    for (const auto& r : states) {
        SCOPED_TRACE(U8(r.property));
        const CPropertyBase& p = PropertyOf(r.property, dsclass::kBarcode);
        EXPECT_EQ(p.GetState({&pdf, &qr}), r.pdfAndQr);
        EXPECT_EQ(p.GetState({&qr}), r.qrOnly);
        EXPECT_EQ(p.GetState({&matrix}), r.gs1Matrix);
    }
    const std::u16string invalid = marvane::GetLangText(24214);
    const struct {
        const char16_t* property;
        int32_t value;
        bool accepted;
    } ranges[] = {
        {u"PDF417Rows", 90, true},      {u"PDF417Rows", 91, false},
        {u"PDF417Columns", 30, true},   {u"PDF417Columns", 31, false},
        {u"PDF417ErrorLevel", 8, true}, {u"PDF417ErrorLevel", 9, false},
        {u"QRCodeVersion", 40, true},   {u"QRCodeVersion", 41, false},
        {u"QRCodeErrorLevel", 0, false}, {u"QRCodeErrorLevel", 4, true},
        {u"QRCodeErrorLevel", 5, false}, {u"QRCodeMask", 8, true},
        {u"QRCodeMask", 9, false},      {u"QRCodeMask", -1, false},
    };
    for (const auto& r : ranges)
        EXPECT_EQ(WriteProperty(r.property, dsclass::kBarcode, qr, r.value),
                  r.accepted ? u"" : invalid)
            << U8(r.property) << " " << r.value;
    EXPECT_EQ(qr.PDF417Columns, 30);
    EXPECT_EQ(qr.QRCodeMask, 8);
}

// Fields and parameters dropped into a section's cell; the design texts of the boxes.
TEST_F(DesignControlSync, DropsAndDesignTexts) {
    FakeGrid& grid = Grid();
    CDSField& count = grid.AddField(u"Count", vxftInteger);
    CDSParameter& name = report.AddNewParameter();
    name.SetName(u"Customer");
    name.DataType = 1;
    const VXPoint at = {cell->GetRect().left + 2560, cell->GetRect().top + 2560};
    ASSERT_TRUE(cell->DropObjectsAtPoint({&count}, at, false));
    ASSERT_EQ(cell->GetControlCount(), 1u);
    auto& dropped = static_cast<CDSTextBox&>(cell->GetControl(0));
    EXPECT_EQ(dropped.GetControlType(), vxctFieldBox);
    EXPECT_EQ(dropped.GetDesignText(), u"#Count#");
    EXPECT_EQ(dropped.GetShownTextAlign(), vxtaMiddleRight);
    const VXPoint below = {at.x, at.y + 7680};
    ASSERT_TRUE(cell->DropObjectsAtPoint({&name}, below, false));
    ASSERT_EQ(cell->GetControlCount(), 2u);
    auto& memo = static_cast<CDSMemoBox&>(cell->GetControl(1));
    EXPECT_EQ(memo.GetControlType(), vxctMemoBox);
    EXPECT_EQ(memo.Text, name.GetNameReference());
    EXPECT_NE(memo.Text.find(u"Customer"), std::u16string::npos);

    auto& var = Add<CDSSystemVarBox>(vxctSystemVarBox);
    var.SystemVar = vxsvGroupNo;
    var.GroupIndex = 2;
    const std::u16string groupText = var.GetDesignText();
    EXPECT_EQ(groupText.front(), u'#');
    EXPECT_NE(groupText.find(u"(2)#"), std::u16string::npos) << U8(groupText);
    var.SystemVar = 3;
    EXPECT_EQ(var.GetDesignText().find(u"("), std::u16string::npos);
    auto& sum = Add<CDSSummaryBox>(vxctSummaryBox);
    sum.DataField.unresolved = u"Amount";
    EXPECT_EQ(sum.GetDesignText(), u"合计(Amount)");
}

}  // namespace controlsync_test
