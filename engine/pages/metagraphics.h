// The recording surfaces of page generation. CvxMetaPageGraphics is the base the page recorder
// and the cell recorder share: the pending records of the page being recorded (one growing
// buffer), the page origin, the end and begin of a page, and seven operations added to the
// graphics interface. CvxMetaCanvasGraphics (device type 0) turns every drawing call into one page
// record (metarecord.h), writing the drawing state records only when a value changed since it was
// last written on the page, and holds grid lines back to the end of the page so that they are
// drawn on top.
//
// Every recorded coordinate is the caller's plus the current origin, so records hold page
// coordinates; Translate records keep their arguments.
//
// Failure rules: allocation failures end an operation by exception and the record being built is
// not appended. Inserting a page recorded over other resource tables throws CvxException. A text
// layout drawn on a recorder is held (its holder count) by the page; a layout must therefore be
// held by holder counts, never owned outright by its maker, while pages that draw it live. The
// recorder borrows its metafile, which must outlive it. One recorder serves one pass on one
// thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/pages/metarecord.h"
#include "render/graphics/boxlayout.h"
#include "render/graphics/graphics.h"

namespace vexil {

class CVXReport;
class CpgControl;
class MetafilePage;
class PageMetafile;

// The records of the page being recorded. The bytes live in a vector that is handed to the page
// as it is; the buffer keeps its own length inside it, and the vector's elements past that length
// are room already made, so that appending a record is one check and one copy (a vector's own
// insert and resize cost several times that for records of a few dozen bytes). Room is made a
// kilobyte at a time, and the vector's capacity grows as a vector's does.
class PageRecordBuffer {
public:
    size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    size_t capacity() const { return bytes_.capacity(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }
    // Appends n bytes; on a failed allocation the buffer is as it was.
    void Append(const uint8_t* bytes, size_t n) {
        if (bytes_.size() - used_ < n) MakeRoom(n);
        if (n) std::memcpy(bytes_.data() + used_, bytes, n);
        used_ += n;
    }
    // Room for n bytes at the end, counted as records; the caller writes all of them. On a
    // failed allocation the buffer is as it was.
    uint8_t* AppendRoom(size_t n) {
        if (bytes_.size() - used_ < n) MakeRoom(n);
        uint8_t* p = bytes_.data() + used_;
        used_ += n;
        return p;
    }
    // Cuts the records back to the first n bytes (n <= size()).
    void Truncate(size_t n) { used_ = n < used_ ? n : used_; }
    void clear() { used_ = 0; }
    void reserve(size_t n) { bytes_.reserve(n); }
    // Hands the records over as a vector of exactly their bytes and takes `other`'s bytes (all of
    // them records) in exchange.
    void Swap(std::vector<uint8_t>& other) noexcept {
        bytes_.resize(used_);  // a cut: it neither allocates nor throws
        bytes_.swap(other);
        used_ = bytes_.size();
    }
    // Lets `edit` append to the records as a vector of exactly their bytes.
    template <class Edit>
    void EditAsVector(Edit&& edit) {
        bytes_.resize(used_);
        try {
            edit(bytes_);
        } catch (...) {
            used_ = bytes_.size();
            throw;
        }
        used_ = bytes_.size();
    }

private:
    // Kept out of line so that the short way of Append stays small enough to inline at every
    // record.
    [[gnu::noinline]] void MakeRoom(size_t n);

    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

class CvxMetaPageGraphics : public CvxGraphicsBase, public ItlTextLayoutRecorder {
public:
    CvxMetaPageGraphics(marvane::FontCache* fontPool, PageMetafile& metafile);
    ~CvxMetaPageGraphics() override;

    // Appends one complete record (its length field must equal `length`); throws
    // CvxException for a record whose framing is broken.
    void AppendRecord(const void* record, int32_t length);
    // origin := (x, y + page offset).
    void SetOrigin(int32_t x, int32_t y);
    // origin += (dx, dy).
    void MoveOrigin(int32_t dx, int32_t dy);

    // Builds a page from the pending records (the current report, else `report`) and appends it
    // to the metafile.
    virtual void EndPage(CVXReport* report);
    // origin (0, 0); page offset = stacked part height x part index of the metafile's engine.
    virtual void BeginPage();
    // A grid line below y / right of x; nothing here.
    virtual void AddInnerHorzLine(int32_t y, int32_t x1, int32_t x2, const CVXPen& pen);
    virtual void AddInnerVertLine(int32_t x, int32_t y1, int32_t y2, const CVXPen& pen);
    virtual void InsertRecordedPage(const MetafilePage& page, int32_t dx, int32_t dy) = 0;
    virtual void AddTextLayout(const RECT& r, CvxTextLayoutBase& layout) = 0;
    virtual void AddTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout, int32_t firstLine,
                                    int32_t lineCount) = 0;

    // The text layout interface: whole layouts and line ranges [firstLine, endLine).
    ItlTextLayoutRecorder* GetTextLayoutRecorder() override { return this; }
    void RecordTextLayout(const RECT& r, CvxTextLayoutBase& layout) override;
    void RecordTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout, int firstLine,
                               int endLine) override;

    PageMetafile& metafile() const { return metafile_; }
    int32_t pageOffset() const { return pageOffset_; }
    CVXReport* currentReport() const { return currentReport_; }
    void SetCurrentReport(CVXReport* report) { currentReport_ = report; }
    // The control whose drawing is being recorded (the cell recorder reads it); the control
    // generators set it around their drawing and put the previous one back after.
    CpgControl* currentPageObject() const { return currentPageObject_; }
    void SetCurrentPageObject(CpgControl* object) { currentPageObject_ = object; }
    // Text operations without characters still produce records (the page recorder's flag).
    virtual bool keepEmptyText() const { return false; }
    // The records of the page being recorded.
    const PageRecordBuffer& pendingRecords() const { return pending_; }
    // Takes room for the page's records to grow to `bytes` in one step (a page of an endless
    // run that knows how much it will hold); only a help: without the memory nothing happens.
    void ReserveAhead(size_t bytes) noexcept;

protected:
    // Appends a finished record (inline: every drawing call ends here).
    void Append(MetafileRecordBytes record) { pending_.Append(record.data, record.size); }
    // The page being recorded takes one use of the layout (once per page); its index. Inline in
    // the recorder's own text records (defined with them); a layout the page holds no use of yet
    // goes to TakeLayoutUse.
    [[gnu::always_inline]] inline int32_t UseLayout(CvxTextLayoutBase& layout);
    int32_t TakeLayoutUse(CvxTextLayoutBase& layout);
    // The page being recorded takes the uses of another page's layouts.
    void UseLayoutsOf(const MetafilePage& page);
    void ReleasePendingLayouts();
    // Gives back the use taken last (a record that could not be appended).
    void ReleaseLastPendingLayout();

    int32_t pageOffset_ = 0;
    CVXReport* currentReport_ = nullptr;
    PageRecordBuffer pending_;
    std::vector<int32_t> pendingLayouts_;
    PageMetafile& metafile_;
    CpgControl* currentPageObject_ = nullptr;

private:
    // Whether the page being recorded holds a use of the entry: its mark on the entry says so
    // at once; only a use noted while another recorder's page had marked the entry needs a
    // search of the list.
    // (Both inline in the recorder's own use-taking calls, defined with them.)
    [[gnu::always_inline]] inline bool HoldsPendingUse(int32_t index) const;
    // Appends the use just taken (room reserved) and marks the entry when no page has.
    [[gnu::always_inline]] inline void NotePendingUse(int32_t index);
    // Takes the page's marks off the entries; the next page gets a new mark.
    void UnmarkPendingLayouts();
    uint32_t pageMark_ = 0;  // 0 until the page takes its first use
    bool unmarkedUses_ = false;
};

class CvxMetaCanvasGraphics : public CvxMetaPageGraphics {
public:
    // keepEmptyText: text operations without characters and layouts that report themselves
    // empty still produce records.
    CvxMetaCanvasGraphics(marvane::FontCache* fontPool, PageMetafile& metafile,
                          bool keepEmptyText);
    ~CvxMetaCanvasGraphics() override;

    int32_t GetDeviceType() const override { return kDevicePageRecorder; }
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const RECT& r) override;
    void RoundRect(const RECT& r, int32_t radiusX, int32_t radiusY) override;
    void Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
             bool connect) override;
    void Ellipse(const RECT& r) override;
    void EllipseArc(const RECT& r, double beginAngle, double endAngle, bool connect) override;
    void CurveTo(const POINT& control1, const POINT& control2, const POINT& end) override;
    void DrawPixel(int32_t x, int32_t y, COLORREF colour) override;
    void GradientFillRect(const RECT& r, COLORREF beginColour, COLORREF endColour,
                          int mode) override;
    void DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                        double angle) override;
    void DrawTextLayout(const RECT& r, TextBlockLayout& layout) override {}
    void DrawTextLayoutLines(const RECT& r, TextBlockLayout& layout, int firstLine,
                             int endLine) override {}
    void ClipPath() override;
    void ClosePath() override;
    void StrokePath() override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    void DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) override;
    void DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y) override;
    void DrawTextInRect(const char16_t* text, int length, const RECT& r, int alignFlags) override;
    void DrawFormatText(const char16_t* text, int length, const RECT& r,
                        const CVXTextFormat& format) override;
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void DrawBorderSides(const RECT& r, int sides, const CVXPen& pen) override;
    void DrawImage(CvxPicture& picture, const RECT& r, int transparentMode,
                   int rotateMode) override {}
    void DrawSystemIcon(int systemImage, int alignment, int sizeMode, const RECT& r,
                        COLORREF backColour, int backStyle, int transparentMode,
                        bool bold) override;
    void DrawPicture(CvxPicture* picture, int alignment, int sizeMode, const RECT& r,
                     COLORREF backColour, int backStyle, int transparentMode,
                     int rotateMode) override;
    void DrawBarcode(const CvxBarcodeBaseImpl& settings, const RECT& r, const char16_t* text,
                     int codePage, int moduleWidth, COLORREF spaceColour, COLORREF barColour,
                     COLORREF skipColour) override;
    void SetClipRect(const RECT& r) override;
    void ResetClip() override;
    void Rotate(double angle) override;
    void Scale(double sx, double sy) override;
    void Translate(int32_t dx, int32_t dy) override;
    void Save() override;
    void Restore() override;

    void EndPage(CVXReport* report) override;
    void BeginPage() override;
    void AddInnerHorzLine(int32_t y, int32_t x1, int32_t x2, const CVXPen& pen) override;
    void AddInnerVertLine(int32_t x, int32_t y1, int32_t y2, const CVXPen& pen) override;
    // Copies the page's records between a state save and restore, moved by (dx, dy) through a
    // translation (the clip records too, which the player pushes relative to the moved origin).
    void InsertRecordedPage(const MetafilePage& page, int32_t dx, int32_t dy) override;
    void AddTextLayout(const RECT& r, CvxTextLayoutBase& layout) override;
    void AddTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout, int32_t firstLine,
                            int32_t lineCount) override;
    // As the base's, which add the layout through the calls above: here straight away.
    void RecordTextLayout(const RECT& r, CvxTextLayoutBase& layout) override;
    void RecordTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout, int firstLine,
                               int endLine) override;

    bool keepEmptyText() const override { return keepEmptyText_; }
    // The horizontal grid line at this page y is left out at the end of the page (a negative
    // value counts as its absolute value); 2147483647 (none) after each page begin.
    int32_t suppressedLinePosition() const { return suppressedLine_; }
    void SetSuppressedLinePosition(int32_t y) { suppressedLine_ = y; }

private:
    // Write the records of the state values that changed since they were last written. Every
    // text and line asks, and mostly nothing changed: that answer is found inline.
    void FlushTextState() {
        const VXDrawingState& s = state_;
        if (!textKnown_ || s.font != recorded_.font || s.textColor != recorded_.textColor ||
            s.characterSpacing != recorded_.characterSpacing ||
            s.textAngle != recorded_.textAngle || s.textWidthRatio != recorded_.textWidthRatio)
            WriteTextState();
    }
    void FlushPenState() {
        const CVXPen& pen = state_.pen;
        if (!penKnown_ || pen.Width != recorded_.pen.Width || pen.Style != recorded_.pen.Style ||
            pen.Color != recorded_.pen.Color)
            WritePenState();
    }
    void FlushFillState();
    void WriteTextState();
    void WritePenState();
    void ResetRecordedState();
    void RecordText(int32_t type, const RECT* r, int32_t x, int32_t y, const char16_t* text,
                    int length, int32_t alignment, const double* angle);
    void AddInnerLine(int32_t type, int32_t at, int32_t from, int32_t to, const CVXPen& pen);
    // Record 6 (a whole layout) or 7 (`lines`: a line range).
    // Inline in each of its callers: the commonest record of a page.
    [[gnu::always_inline]] inline void RecordLayout(const RECT& r, CvxTextLayoutBase& layout,
                                                    bool lines, int32_t firstLine,
                                                    int32_t lineCount);

    // The drawing state as last written to this page, and what a state save kept of it. A group
    // not known (after an inserted page) is written in full before its next use.
    VXDrawingState recorded_;
    VXDrawingState savedRecorded_;
    bool textKnown_ = true, penKnown_ = true, fillKnown_ = true;
    bool savedTextKnown_ = true, savedPenKnown_ = true, savedFillKnown_ = true;
    std::vector<std::vector<uint8_t>> innerLines_;
    bool keepEmptyText_;
    int32_t suppressedLine_ = INT32_MAX;
};

}  // namespace vexil
