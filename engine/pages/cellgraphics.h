// The cell recorder: the recording surface of a cell export's run (device type 1). It keeps the
// page handling of the page recorder base (pending records, origin, the end and begin of a page)
// but records cells instead of drawing: texts become text cells (213) or, for a writer that asks
// for typed numbers, number cells (214), pictures picture cells (215), and the background of
// sections and grid rows box records (210); every other drawing is dropped. The record layout is
// in metarecord.h; the export cell grid (export/cellwriter.h) arranges the cells of each page.
//
// A text or picture cell takes the rectangle of the control being recorded (the page object the
// control generators name with SetCurrentPageObject around their drawing: its export rectangle,
// moved by the origin and cut to the clip rectangle on top of the clip stack), the report object
// behind it, the fill and text colours of the drawing state and the export's current font. A
// cell whose rectangle the clip leaves empty is not recorded. Texts are recorded as drawn: no
// text layout is made to record them. HTML texts give one text cell of their plain text (tags
// dropped, line breaks kept).
//
// Failure rules: allocation failures end the run by exception, the record being built not
// appended. One recorder serves one run on one thread; it borrows its metafile and the writer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/values/values.h"
#include "engine/pages/metagraphics.h"

namespace vexil {

class CVXObject;
class CvxCellSink;
class CvxImage;

// The plain text of an HTML text: tags dropped, <br> and the ends of paragraphs, blocks, list
// items and table rows as line breaks, character references decoded; comments and what a page
// does not show (the head, titles, style sheets, scripts) left out with their content. Text
// outside tags is kept as it is, line breaks included.
std::u16string PlainTextOfHtml(std::u16string_view html);

class CvxMetaCellGraphics : public CvxMetaPageGraphics {
public:
    CvxMetaCellGraphics(marvane::FontCache* fontPool, PageMetafile& metafile, CvxCellSink& writer);
    ~CvxMetaCellGraphics() override;

    CvxCellSink& writer() const { return writer_; }

    // ---- Cells
    // A text cell (or number cell) of the drawn text with the current text format.
    void AddTextCell(const char16_t* text, int32_t units);
    // A picture cell of a decoded picture (null: none); an empty middle-left text cell when
    // there is no picture or the export keeps to plain text.
    void AddPictureCell(const CvxImage* image);
    // A picture cell of encoded bytes of an image type; as AddPictureCell without bytes.
    void AddPictureDataCell(const uint8_t* bytes, int32_t length, int32_t kind);
    // An empty text cell that holds the place of `control`: over `r` (drawing coordinates, the
    // origin added and the clip cutting it) or, when null, over the control's export rectangle.
    void AddEmptyCell(CpgControl& control, const RECT* r);
    // A box record over `r` (drawing coordinates: the origin is added, the clip cuts it) for the
    // background of a section or grid row: `object` is the section's template, `fill` its colour.
    void AddBox(CVXObject* object, const RECT& r, COLORREF fill);
    // Keeps the writer's current font index in step with the drawing state's font.
    void UpdateFont();

    // ---- The graphics interface
    int32_t GetDeviceType() const override { return kDeviceCellRecorder; }
    void MoveTo(int32_t, int32_t) override {}
    void LineTo(int32_t, int32_t) override {}
    void Rectangle(const RECT&) override {}
    void RoundRect(const RECT&, int32_t, int32_t) override {}
    void Arc(int32_t, int32_t, int32_t, double, double, bool) override {}
    void Ellipse(const RECT&) override {}
    void EllipseArc(const RECT&, double, double, bool) override {}
    void CurveTo(const POINT&, const POINT&, const POINT&) override {}
    void DrawPixel(int32_t, int32_t, COLORREF) override {}
    void GradientFillRect(const RECT&, COLORREF, COLORREF, int) override {}
    void DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                        double angle) override;
    void DrawTextLayout(const RECT&, TextBlockLayout&) override {}
    void DrawTextLayoutLines(const RECT&, TextBlockLayout&, int, int) override {}
    void ClipPath() override {}
    void ClosePath() override {}
    void StrokePath() override {}
    void FillPath() override {}
    void StrokeAndFillPath() override {}
    void DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y) override;
    // Nothing for a rectangle narrower than 2048 units (8 pixels).
    void DrawTextInRect(const char16_t* text, int length, const RECT& r, int alignFlags) override;
    void DrawFormatText(const char16_t* text, int length, const RECT& r,
                        const CVXTextFormat& format) override;
    void DrawImage(CvxPicture&, const RECT&, int, int) override {}
    void DrawSystemIcon(int, int, int, const RECT&, COLORREF, int, int, bool) override {}
    void DrawPicture(CvxPicture*, int, int, const RECT&, COLORREF, int, int, int) override {}
    void DrawBarcode(const CvxBarcodeBaseImpl&, const RECT&, const char16_t*, int, int, COLORREF,
                     COLORREF, COLORREF) override {}
    void SetClipRect(const RECT&) override {}
    void ResetClip() override {}
    void Rotate(double) override {}
    void Scale(double, double) override {}
    void Translate(int32_t, int32_t) override {}
    void Save() override {}
    void Restore() override {}

    // ---- The recorders' own operations
    // Every cell record of the page moved by (dx, dy), copied; the page's report becomes the
    // current report.
    void InsertRecordedPage(const MetafilePage& page, int32_t dx, int32_t dy) override;
    // A text cell of the layout's whole text, or of its lines [firstLine, firstLine + count),
    // with the layout's text format.
    void AddTextLayout(const RECT& r, CvxTextLayoutBase& layout) override;
    void AddTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout, int32_t firstLine,
                            int32_t lineCount) override;

private:
    // The cell rectangle of the current page object (false: none, or cut away by the clip);
    // `width`, when given, receives the width of the object's export rectangle before the cut.
    bool CellRect(RECT& out, int64_t* width = nullptr) const;
    // The record type with the sole-fill offset of the current page object.
    int32_t CellType(int32_t type) const;
    // Writes a text or number cell over `r` with the current text format; with `fitWidth`
    // the text is measured (for writers that ask) and flagged when wider than that.
    void WriteText(int32_t type, const RECT& r, const char16_t* text, int32_t units,
                   const double* value, const int64_t* fitWidth);
    // The fields of a cell record over `r` for the current control, colours and font.
    CellRecordFields Fields(int32_t type, const RECT& r) const;
    // Appends the cell record of `f` to the page's records.
    void AppendCell(const CellRecordFields& f) {
        pending_.EditAsVector([&](std::vector<uint8_t>& bytes) { AppendCellRecord(bytes, f); });
    }
    // The text cell of a text laid out by `layout` (plain text of an HTML layout).
    void AddLayoutText(CvxTextLayoutBase& layout, std::u16string text);
    // Texts drawn with no control current: a cell over `r` moved by the origin.
    void AddLooseText(const char16_t* text, int32_t units, const RECT& r);

    CvxCellSink& writer_;
    marvane::CmvFont* lastFont_ = nullptr;
    bool fontKnown_ = false;
    // The format of a text drawn with alignment flags only.
    CVXTextFormat plainFormat_;
};

}  // namespace vexil
