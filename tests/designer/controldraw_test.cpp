// What a person sees of the design controls: every control type painted in a report header at
// 100 and 200 per cent with primary and secondary selections, a lock mark and the outline of a
// borderless box (shots/designer/controls_design.png), and cells with dashed column lines, a
// custom border with its shadow and the selection overlay (shots/designer/cells_design.png).
// zbarimg reads the QR code as a reader of the printed page would.
#include <gtest/gtest.h>

#include <cstdio>

#include "designer/model/barcode.h"
#include "designer/model/cellbase.h"
#include "designer/model/controldraw.h"
#include "designer/model/graphicboxes.h"
#include "designcontrols.h"
#include "designpaint.h"
#include "engine/model/controls/cell.h"
#include "engine/model/controls/controltypes.h"

using namespace designtest;

namespace controldraw_test {

std::string Text(const VXRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The text zbarimg reads from the image; empty when it reads none.
std::string ReadCodes(const std::string& png) {
    std::string out;
    if (FILE* p = popen(("zbarimg -q --raw '" + png + "' 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The design outline's green, shaded or not; a dark grey or black.
bool Greenish(uint32_t c) {
    return (c >> 8 & 0xFF) > 0x90 && (c & 0xFF) < 0x80 && (c >> 16 & 0xFF) < 0x80;
}
bool Dark(uint32_t c) {
    return (c & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c >> 16 & 0xFF) < 0x60;
}

class DesignControlDrawing : public DesignControlTest {
protected:
    template <class T = CDSControl>
    T& At(int32_t type, double left, double top, double width, double height) {
        T& c = Add<T>(type);
        c.SetBounds(Cm(left), Cm(top), Cm(width), Cm(height));
        return c;
    }
    // A window pixel of the section painted at (x0, y0) with the zoom: a design point.
    static int Px(int32_t origin, int32_t design, double zoom) {
        return origin + static_cast<int>(design * zoom / 256.0 + 0.5);
    }
};

TEST_F(DesignControlDrawing, EveryControlType) {
    const DSDesignPalette& palette = GetDesignPalette();
    host.edgeColor = 0x00A000;  // the outline of borderless boxes, easy to tell
    // The report's font, as a report read from the engine has it.
    CVXReport engine;
    std::unique_ptr<marvane::CmvFont> font;
    ASSERT_TRUE(report.CopyFontFromEngine(engine.Font, font) || font);
    report.SetFont(std::move(font));
    header->SetHeightValue(6.0);
    header->BackColor = 0xFFFFFF;
    FakeGrid& grid = Grid();
    grid.AddField(u"Amount", 3);
    auto& title = At<CDSStaticBox>(vxctStaticBox, 0.5, 0.4, 4, 0.8);
    title.SetText(u"Sales 2024");
    title.Border.styles = 15;
    title.Border.pen.width = 1;
    auto& amount = At<CDSFieldBox>(vxctFieldBox, 5, 0.4, 3, 0.8);
    amount.SetDataField(u"Amount");
    auto& memo = At<CDSMemoBox>(vxctMemoBox, 8.5, 0.4, 4, 0.8);
    memo.SetText(u"Total: [#Amount#]");
    auto& sum = At<CDSSummaryBox>(vxctSummaryBox, 13, 0.4, 2.6, 0.8);
    sum.DataField.unresolved = u"Amount";
    At(vxctSystemVarBox, 0.5, 1.5, 3, 0.8);
    auto& line = At<CDSLine>(vxctLine, 4, 1.5, 3, 1.2);
    line.Pen.width = 2;
    line.Pen.color = 0x0000FF;
    auto& shape = At<CDSShapeBox>(vxctShapeBox, 7.5, 1.5, 2.5, 1.2);
    shape.ShapeType = 2;  // an ellipse
    shape.FillColor = 0xFFE0C0;
    shape.FillStyle = 1;
    auto& picture = At<CDSPictureBox>(vxctPictureBox, 10.5, 1.5, 1.2, 1.2);
    picture.ImageIndex = -1;  // a system image
    CDSControl& sub = At(vxctSubReport, 12.2, 1.5, 3.4, 1.2);
    auto& money = At<CDSCharGridBox>(vxctCharGridBox, 0.5, 3.2, 6, 1);
    money.Text = u"12345";
    money.GridCount = 8;
    money.LabelText = u"万千百十元角分";
    auto& code = At<CDSBarcode>(vxctBarcode, 7.5, 3, 2.8, 2.8);
    code.BarcodeType = vxbtQRCode;
    code.Text = u"VEXIL-107";
    // The selections: the title primary, the field box secondary, the picture box locked.
    title.SetSelectionMark(1);
    amount.SetSelectionMark(2);
    picture.Lock = vxltLayout;
    picture.SetSelectionMark(1);

    CvxCairoImageGraphics g(&report.GetFontPool(), 1260, 740);
    g.FillRect({0, 0, 1260 * 256, 740 * 256}, 0xC8C8C8);
    struct Painted {
        double zoom;
        int32_t x, y;
    };
    const Painted painted[] = {{2.0, 10, 260}, {1.0, 10, 10}};
    for (const Painted& p : painted) {
        SCOPED_TRACE(p.zoom);
        host.zoom = p.zoom;
        header->LayoutCells(true);
        PaintAt(report, *header, g, p.x, p.y);
        // The cell's back colour, also when the surface was painted before.
        EXPECT_EQ(PixelAt(g, p.x + 3, p.y + 3), 0xFFFFFFu);
        const VXRect cellRect = cell->GetRect();
        const auto X = [&](int32_t design) { return Px(p.x, cellRect.left + design, p.zoom); };
        const auto Y = [&](int32_t design) { return Px(p.y, cellRect.top + design, p.zoom); };
        // Primary handles: white inside a highlight frame, at the corners and edge middles.
        for (int h : {0, 2, 5, 7, 1, 6}) {
            const VXRect s = title.GetHandleRect(h);
            const int cx = X((s.left + s.right) / 2), cy = Y((s.top + s.bottom) / 2);
            EXPECT_EQ(PixelAt(g, cx, cy), palette.highlightText) << h;
            // The frame on the handle's left edge: one pen wide, two pixels at 200 per cent.
            bool framed = false;
            for (int dx = 0; dx <= 2; ++dx)
                framed = framed || PixelAt(g, X(s.left) + dx, cy) == palette.highlight;
            EXPECT_TRUE(framed) << h;
        }
        // Secondary handles the other way round.
        const VXRect s = amount.GetHandleRect(7);
        EXPECT_EQ(PixelAt(g, X((s.left + s.right) / 2), Y((s.top + s.bottom) / 2)),
                  palette.highlight);
        // The borderless field box shows its outline between its handles; the bordered title
        // its border.
        // (A one-pixel line between pixel rows shades two rows.)
        const VXRect a = amount.GetRect();
        EXPECT_TRUE(Greenish(PixelAt(g, X(a.left + (a.right - a.left) / 4), Y(a.top))));
        EXPECT_TRUE(Greenish(PixelAt(g, X(a.left), Y(a.top + (a.bottom - a.top) / 4))));
        EXPECT_FALSE(Greenish(PixelAt(g, X(a.left + (a.right - a.left) / 4), Y(a.top) + 3)));
        const VXRect t = title.GetRect();
        EXPECT_TRUE(Dark(PixelAt(g, X(t.left + (t.right - t.left) / 4), Y(t.top))));
        // The texts as printed: dark pixels inside each text box.
        for (CDSControl* box : std::initializer_list<CDSControl*>{&title, &amount, &memo, &sum, &sub}) {
            const VXRect b = box->GetRect();
            int dark = 0;
            for (int y = Y(b.top) + 3; y < Y(b.bottom) - 3; ++y)
                for (int x = X(b.left) + 3; x < X(b.right) - 3; ++x)
                    if (Dark(PixelAt(g, x, y))) ++dark;
            EXPECT_GT(dark, 20) << U8(box->GetName());
        }
        // The locked picture box: the padlock's body where its handles would be, no handle.
        const VXRect pr = picture.GetRect();
        EXPECT_EQ(PixelAt(g, X(pr.left - 1792 + 256), Y(pr.top - 1792 + 1280)),
                  palette.lockBody);
        EXPECT_NE(PixelAt(g, X(pr.right), Y(pr.bottom)), palette.highlightText);
    }
    const std::string shot = WriteShot(g, "controls_design.png");
    ASSERT_NE(shot, "");
    EXPECT_EQ(ReadCodes(shot), "VEXIL-107\nVEXIL-107");
}

// A column cell of a test grid: column and row lines of its own pens.
class FakeCell : public CDSCellBase {
public:
    explicit FakeCell(CDSSection& section) : CDSCellBase(section, kColumnTitleCell, 0) {}
    std::u16string GetTypeText() const override { return u"TitleCell"; }
    void AppendObjectPath(ObjectPath& path) const override { path.push_back({30, 0, 0}); }
    int32_t GetControlPathKind() const override { return 31; }
    bool CanAcceptControl(int32_t) const override { return true; }
    const marvane::CmvFont* GetPaintFont() const override { return nullptr; }
    void ApplyDataNode(CDSObject& node) override {
        EnsureContentBox();
        if (auto* memo = dynamic_cast<CDSMemoBox*>(GetContentBox()))
            memo->SetText(node.GetNameReference());
    }
    bool CanTakeDataNode(int32_t kind) const override { return kind == 1 || kind == 2; }
    int32_t GetCellPosition() const override { return 0; }
    void SelectNextCell() override {}
    void SelectPreviousCell() override {}
    void ResetCellValues() override { BackColor = 0xFFFFFF; }
    bool IsAtRightEdge() const override { return rightEdge; }
    bool IsAtBottomEdge() const override { return false; }
    bool HasColumnLine() const override { return true; }
    bool HasRowLine() const override { return true; }
    DSPen GetColumnLinePen() const override { return columnPen; }
    DSPen GetRowLinePen() const override { return rowPen; }

    bool rightEdge = false;
    DSPen columnPen{2.0, 0xFF0000, 1};  // dashed
    DSPen rowPen{1.0, 0x000000, 0};
};

TEST_F(DesignControlDrawing, Cells) {
    header->SetHeightValue(3.0);
    header->LayoutCells(true);
    host.zoom = 1.0;
    FakeCell plain(*header), bordered(*header), selected(*header);
    plain.SetCellRect(Cm(0.5), Cm(0.5), Cm(4), Cm(1.5), false);
    bordered.SetCellRect(Cm(5.5), Cm(0.5), Cm(4), Cm(1.5), false);
    selected.SetCellRect(Cm(10.5), Cm(0.5), Cm(4), Cm(1.5), false);
    plain.BackColor = 0xF0FFFF;
    bordered.BorderCustom = true;
    bordered.Border.styles = 15;
    bordered.Border.pen = {2.0, 0x800000, 0};
    bordered.Border.shadow = true;
    bordered.Border.shadowWidth = 4;
    bordered.Border.shadowColor = 0x808080;
    bordered.SetCellRect(Cm(5.5), Cm(0.5), Cm(4), Cm(1.5), false);
    selected.SetSelectionMark(1);
    for (FakeCell* c : {&plain, &bordered, &selected}) c->SetFreeCell(false);

    CvxCairoImageGraphics g(&report.GetFontPool(), 620, 110);
    g.FillRect({0, 0, 620 * 256, 110 * 256}, 0xC8C8C8);
    PaintOnSurface(report, g, 0, 0, [&] {
        for (FakeCell* c : {&plain, &bordered, &selected}) c->Paint();
    });
    const auto X = [](int32_t design) { return static_cast<int>(design / 256.0 + 0.5); };
    // The dashed column line right of the plain cell: red dashes with the cell's colour
    // between them.
    const VXRect p = plain.GetRect();
    const int lineX = X(p.right) + 1;
    int red = 0, back = 0;
    for (int y = X(p.top); y < X(p.bottom); ++y) {
        const uint32_t c = PixelAt(g, lineX, y);
        if (c == 0xFF0000) ++red;
        if (c == plain.BackColor) ++back;
    }
    EXPECT_GT(red, 5);
    EXPECT_GT(back, 5);
    // The custom border outside the content, its shadow below right.
    const VXRect o = bordered.GetOuterRect();
    const uint32_t navy = PixelAt(g, X(o.left) + 1, X((o.top + o.bottom) / 2));
    EXPECT_TRUE((navy & 0xFFFF) < 0x4040 && (navy >> 16) > 0x70) << std::hex << navy;
    EXPECT_EQ(PixelAt(g, X(o.right) - 2, X((o.top + o.bottom) / 2)), 0x808080u);
    // The selected cell's frame: dotted focus colour and white, seven pixels inward.
    const VXRect s = selected.GetRect();
    int focus = 0, white = 0;
    for (int i = 0; i < 7; ++i) {
        const uint32_t c = PixelAt(g, X(s.left) + i, X((s.top + s.bottom) / 2));
        if (Dark(c)) ++focus;
        if ((c & 0xFF) > 0xD0 && (c >> 8 & 0xFF) > 0xD0 && (c >> 16) > 0xD0) ++white;
    }
    EXPECT_GT(focus, 0);
    EXPECT_GT(white, 0);
    EXPECT_NE(WriteShot(g, "cells_design.png"), "");
}

// An engine cell of a column title's kind: a plain cell with its memo box.
class EngineTitleCell : public CVXCellBase {
public:
    EngineTitleCell() : CVXCellBase(nullptr, nullptr, 2, vxctMemoBox) {}
    const char16_t* GetTypeName() const override { return u"ColumnTitleCell"; }
};

// A cell with values of its own: read from a new engine title cell it has one memo box; FreeCell
// switches between any number of controls and that one content box; a font equal to the
// section's is not written to the engine cell, another is.
TEST_F(DesignControlDrawing, CellsOfTheirOwn) {
    CVXReport engineReport;
    std::unique_ptr<marvane::CmvFont> font;
    report.CopyFontFromEngine(engineReport.Font, font);
    ASSERT_TRUE(font);
    const marvane::CmvFontData sectionFont = *font;
    report.SetFont(std::move(font));
    header->LayoutCells(true);

    EngineTitleCell engine;
    ASSERT_FALSE(engine.GetFreeCell());
    FakeCell cell(*header);
    cell.SetCellRect(0, 0, Cm(3), Cm(1), false);
    cell.ReloadFromEngine(engine, 1);
    ASSERT_EQ(cell.GetControlCount(), 1u);
    CDSTextBox* box = cell.GetContentBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetControlType(), vxctMemoBox);
    EXPECT_EQ(box->Dock, vxdsFill);
    // It fills the cell (inside the room of the grid lines) at once.
    const VXRect inner = cell.GetRect();
    EXPECT_EQ(Text(box->GetRect()), Text({0, 0, inner.right - inner.left, inner.bottom - inner.top}));
    EXPECT_EQ(inner.right - inner.left, Cm(3) - 512);

    // A free cell: the content box goes, controls come and stay.
    cell.SetFreeCell(true);
    EXPECT_EQ(cell.GetContentBox(), nullptr);
    EXPECT_EQ(cell.GetControlCount(), 0u);
    cell.AddControl(vxctShapeBox, true);
    cell.AddControl(vxctStaticBox, true);
    EXPECT_EQ(cell.GetControlCount(), 2u);
    // A text cell again: one memo box.
    cell.SetFreeCell(false);
    ASSERT_EQ(cell.GetControlCount(), 1u);
    ASSERT_NE(cell.GetContentBox(), nullptr);
    EXPECT_EQ(cell.GetContentBox()->GetControlType(), vxctMemoBox);

    // Fonts: the section's is not written; a bold one is.
    cell.SetFont(std::make_unique<marvane::CmvFont>(&report.GetFontPool(), sectionFont));
    EngineTitleCell same;
    cell.SaveToEngine(same, 1);
    EXPECT_EQ(same.Font.GetPendingData(), nullptr);
    EXPECT_EQ(same.Font.GetOwnFont(), nullptr);
    marvane::CmvFontData bold = sectionFont;
    bold.bold = true;
    cell.SetFont(std::make_unique<marvane::CmvFont>(&report.GetFontPool(), bold));
    EngineTitleCell other;
    cell.SaveToEngine(other, 1);
    const marvane::CmvFontData* written = other.Font.GetPendingData();
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->bold);
}

}  // namespace controldraw_test
