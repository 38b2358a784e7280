/*
 * Turns drawing calls into a flat stream of binary records and closes each page's stream into a
 * MetafilePage. The base recorder holds the pending record buffer, the origin and the page's uses
 * of shared text layouts; the canvas recorder builds the records themselves on top of it.
 * Positions are stored already moved by the origin, while font, colour and pen records are written
 * only when the wanted value differs from what the stream last set, or when that is not known.
 * BeginPage resets this state, drawing calls append, and EndPage hands buffer and layout uses to
 * the new page and appends it to the metafile. Inner grid lines are held apart and join the stream
 * only at the end of the page.
 */
#include "engine/pages/metagraphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/controls/picture.h"
#include "engine/model/controls/textlayout.h"
#include "engine/model/values/values.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pagemath.h"

namespace vexil {

using marvane::CvxException;

// ---- Page recorder base -----------------------------------------------------------------------

CvxMetaPageGraphics::CvxMetaPageGraphics(marvane::FontCache* fontPool, PageMetafile& metafile)
    : CvxGraphicsBase(fontPool), metafile_(metafile) {}

// Uses still pending belong to a page that was never ended, so no MetafilePage will give them back
// to the resource tables.
CvxMetaPageGraphics::~CvxMetaPageGraphics() {
    ReleasePendingLayouts();
}

void CvxMetaPageGraphics::ReleasePendingLayouts() {
    // Marks are cleared first: the unmarking walks pendingLayouts_, and after the release an index
    // may no longer stand for the same layout.
    UnmarkPendingLayouts();
    for (int32_t index : pendingLayouts_) metafile_.resources().ReleaseLayout(index);
    pendingLayouts_.clear();
}

// Undoes the newest use only, for a caller whose record failed after the use was noted. It must
// run before another use is noted, because it takes whatever is at the back of the list.
void CvxMetaPageGraphics::ReleaseLastPendingLayout() {
    if (pendingLayouts_.empty()) return;
    const int32_t index = pendingLayouts_.back();
    pendingLayouts_.pop_back();
    MetafileResources& res = metafile_.resources();
    MetafileResources::KeptLayout& kept = res.layouts.at(static_cast<size_t>(index));
    // An entry may wear the mark of another recorder over the same tables; that mark is left
    // alone.
    if (pageMark_ != 0 && kept.pageMark == pageMark_) kept.pageMark = 0;
    res.ReleaseLayout(index);
}

// Ends the validity of the page's mark. It needs pendingLayouts_ still filled, so callers empty
// the list only afterwards; otherwise entries would keep a mark that no recorder owns.
void CvxMetaPageGraphics::UnmarkPendingLayouts() {
    if (pageMark_ != 0) {
        // The table's size and the page's mark are read once: the loop only writes marks.
        MetafileResources::KeptLayoutTable& kept = metafile_.resources().layouts;
        const size_t size = kept.size();
        const uint32_t mark = pageMark_;
        for (int32_t index : pendingLayouts_) {
            const auto at = static_cast<size_t>(index);
            // An index past the table has no entry to unmark, so it is skipped rather than read
            // out of bounds.
            if (at >= size) continue;
            uint32_t& entryMark = kept[at].pageMark;
            if (entryMark == mark) entryMark = 0;
        }
    }
    // With no mark held, the next noted use draws a fresh number, so a new page never matches
    // marks of the one before.
    pageMark_ = 0;
    unmarkedUses_ = false;
}

// Tells whether this page already holds a use of the layout, by the entry's mark where that is
// conclusive and by a search of the list where it is not.
inline bool CvxMetaPageGraphics::HoldsPendingUse(int32_t index) const {
    const MetafileResources::KeptLayoutTable& kept = metafile_.resources().layouts;
    if (index < 0 || static_cast<size_t>(index) >= kept.size()) return false;
    const uint32_t mark = kept[static_cast<size_t>(index)].pageMark;
    if (pageMark_ != 0 && mark == pageMark_) return true;
    // An entry without a mark is surely not held unless some use of this page went unmarked. That
    // happens when another recorder's mark was on the entry at the time: once that recorder clears
    // it, the entry reads 0 although this page still holds a use.
    if (mark == 0 && !unmarkedUses_) return false;
    // Left over are entries with a foreign mark, or unmarked ones while unmarkedUses_ is set; only
    // the list itself can answer for them.
    return std::find(pendingLayouts_.begin(), pendingLayouts_.end(), index) !=
           pendingLayouts_.end();
}

// Records a use that was already taken from the tables. Callers reserve room in the list
// beforehand, so the push cannot throw and leave a counted use that nobody releases.
inline void CvxMetaPageGraphics::NotePendingUse(int32_t index) {
    pendingLayouts_.push_back(index);
    MetafileResources& res = metafile_.resources();
    if (pageMark_ == 0) {
        // The counter lives in the shared resources, so recorders over the same tables draw
        // different marks. It is unsigned and wraps from its largest value to 0, which the next
        // line steps over.
        pageMark_ = ++res.lastPageMark;
        if (pageMark_ == 0) pageMark_ = ++res.lastPageMark;  // 0 means no mark
    }
    uint32_t& mark = res.layouts[static_cast<size_t>(index)].pageMark;
    // The first recorder to mark an entry keeps it. If mark 7 is on the entry and this page has
    // mark 8, the entry stays 7 and unmarkedUses_ sends later doubtful lookups to the list.
    if (mark == 0)
        mark = pageMark_;
    else if (mark != pageMark_)
        unmarkedUses_ = true;
}

// Accepts a finished record only if the length stored at bytes 4 to 7 equals the length passed in.
// A wrong length would make a reader that steps from record to record lose its place for the rest
// of the page.
void CvxMetaPageGraphics::AppendRecord(const void* record, int32_t length) {
    int32_t stated = 0;
    // Copied with memcpy because the record's address need not be aligned for an int32_t.
    if (record && length >= kRecordHeaderSize)
        std::memcpy(&stated, static_cast<const uint8_t*>(record) + 4, 4);
    if (!record || length < kRecordHeaderSize || stated != length)
        throw CvxException("A record to append has a broken length.");
    pending_.Append(static_cast<const uint8_t*>(record), static_cast<size_t>(length));
}

void PageRecordBuffer::MakeRoom(size_t n) {
    // Room for a dozen records or so at a time: each step clears only a little new room.
    constexpr size_t kStep = 1024;
    // The vector's size is the room and used_ marks the filled part. With used_ at 2000, a request
    // for 40 bytes resizes to 3024, and one for 5000 bytes to 7000.
    bytes_.resize(used_ + std::max(n, kStep));
}

// Sets an absolute origin, so the page's part offset has to be added here. MoveOrigin works from
// an origin that already contains it and must not add it again.
void CvxMetaPageGraphics::SetOrigin(int32_t x, int32_t y) {
    origin_ = POINT{x, y + pageOffset_};
}

void CvxMetaPageGraphics::MoveOrigin(int32_t dx, int32_t dy) {
    origin_.x += dx;
    origin_.y += dy;
}

// Computes how far down this part of a stacked page lies. With a stacked part height of 500 and
// part index 2, pageOffset_ is 1000, and a later SetOrigin(10, 20) gives the origin (10, 1020).
void CvxMetaPageGraphics::BeginPage() {
    origin_ = POINT{0, 0};
    pageOffset_ = 0;
    if (CvxPageEngine* engine = metafile_.GetPageEngine()) {
        // Multiplied in 64 bits so that a large height times the index cannot overflow before the
        // range test; a product outside int32_t leaves the offset at 0.
        const int64_t offset = int64_t{engine->GetStackedPartHeight()} * engine->GetPartIndex();
        if (engine->GetStackedPartHeight() > 0 && offset <= INT32_MAX && offset >= INT32_MIN)
            pageOffset_ = static_cast<int32_t>(offset);
    }
}

void CvxMetaPageGraphics::EndPage(CVXReport* report) {
    // A report set while recording, as InsertRecordedPage does, takes precedence over the
    // argument. The member is cleared at once so it cannot carry over to the next page.
    if (!currentReport_) currentReport_ = report;
    CVXReport* pageReport = currentReport_;
    currentReport_ = nullptr;
    // The page takes the record buffer (no copy) and a copy of the layout uses; the recorder goes
    // on in a new buffer with the room this page needed and a little more, and the list of uses
    // is emptied and keeps its capacity. When the page cannot be made it is lost and its uses are
    // released once (the pending records refer to those uses and go too).
    std::vector<int32_t> uses;
    std::vector<uint8_t> records;
    try {
        // A page of more than INT32_MAX bytes is refused here, while the buffer and the uses are
        // still held by the recorder and can be dropped together.
        if (pending_.size() > static_cast<size_t>(INT32_MAX))
            throw CvxException("The recorded page is too large.");
        uses.assign(pendingLayouts_.begin(), pendingLayouts_.end());
        // Both allocations are done inside the try, before anything changes hands. For 8000
        // recorded bytes this reserves 9000 for the next page's buffer.
        records.reserve(pending_.size() + pending_.size() / 8);
    } catch (...) {
        pending_.clear();
        ReleasePendingLayouts();
        throw;
    }
    UnmarkPendingLayouts();
    pendingLayouts_.clear();  // `uses` holds them now
    // After the swap, records holds this page's bytes and pending_ is empty with the room reserved
    // above.
    pending_.Swap(records);
    // A page that outgrew its room, or that is much smaller than the one before it, gives the
    // excess back (pages live on in a kept metafile); the one page of an endless run is read once
    // by its export and is not copied for that. The room taken is an eighth above the page before:
    // a page a little smaller than that one keeps its buffer as it is, with no copy.
    if (!metafile_.IsUnbounded() && records.capacity() - records.size() > records.size() / 4)
        records.shrink_to_fit();
    std::unique_ptr<MetafilePage> page;
    try {
        // A page whose constructor fails releases the uses it took; `uses` is then empty.
        page = std::make_unique<MetafilePage>(metafile_.GetCurrentPageInfoIndex(),
                                              std::move(records), std::move(uses), pageReport,
                                              &metafile_);
    } catch (...) {
        // The list is still filled when the allocation failed before the constructor ran, since
        // moving it as an argument only passes a reference. Those uses have no owner left but this
        // handler.
        for (int32_t index : uses) metafile_.resources().ReleaseLayout(index);
        throw;
    }
    metafile_.AppendPage(std::move(page));
}

// A hint only: it never shrinks the buffer and swallows a failed allocation, so it cannot make a
// recording fail.
void CvxMetaPageGraphics::ReserveAhead(size_t bytes) noexcept {
    try {
        if (bytes > pending_.capacity()) pending_.reserve(bytes);
    } catch (...) {
        // The records grow as they would without it.
    }
}

// The base recorder drops inner grid lines; the canvas recorder overrides both calls to collect
// them.
void CvxMetaPageGraphics::AddInnerHorzLine(int32_t, int32_t, int32_t, const CVXPen&) {}
void CvxMetaPageGraphics::AddInnerVertLine(int32_t, int32_t, int32_t, const CVXPen&) {}

void CvxMetaPageGraphics::RecordTextLayout(const RECT& r, CvxTextLayoutBase& layout) {
    AddTextLayout(r, layout);
}

void CvxMetaPageGraphics::RecordTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout,
                                                int firstLine, int endLine) {
    AddTextLayoutLines(r, layout, firstLine, std::max(endLine - firstLine, 0));
}

inline int32_t CvxMetaPageGraphics::UseLayout(CvxTextLayoutBase& layout) {
    // Most texts of a page draw a layout the page took already: its entry wears the page's
    // mark, and the answer is found here, in the caller.
    const MetafileResources& res = metafile_.resources();
    const CvxTextLayoutBase::KeptSlot& slot = layout.keptSlot();
    const int32_t index = slot.index;
    // The slot is trusted only if it was filled by these same tables, since an index from other
    // tables would name some other layout. The mark test then proves that this page holds the use,
    // so nothing has to be counted.
    if (slot.table == &res && pageMark_ != 0 && index >= 0 &&
        static_cast<size_t>(index) < res.layouts.size() &&
        res.layouts[static_cast<size_t>(index)].pageMark == pageMark_)
        return index;
    return TakeLayoutUse(layout);
}

// The slow path of UseLayout: finds or creates the layout's table entry and makes sure the page
// holds exactly one use of it, however often the layout is drawn.
int32_t CvxMetaPageGraphics::TakeLayoutUse(CvxTextLayoutBase& layout) {
    MetafileResources& res = metafile_.resources();
    const CvxTextLayoutBase::KeptSlot& slot = layout.keptSlot();
    // The tables are searched only when the layout's slot belongs to other tables; a negative
    // index from either source leads to a new entry below.
    int32_t index = slot.table == &res ? slot.index : res.FindLayout(layout);
    if (index >= 0 && HoldsPendingUse(index)) return index;
    // Room before the use is taken, so that noting it cannot fail afterwards.
    marvane::ReserveRoom(pendingLayouts_);
    // An existing entry needs one more use for this page. A new entry is noted below without
    // AddLayoutUse, because acquiring it already takes the use that the page will release.
    if (index >= 0)
        res.AddLayoutUse(index);
    else
        index = res.AcquireNewLayout(layout);
    NotePendingUse(index);
    return index;
}

// Gives the current page its own uses of the layouts an inserted page refers to, so the copied
// records stay valid even if that page is released first. Layouts this page already uses are not
// counted twice.
void CvxMetaPageGraphics::UseLayoutsOf(const MetafilePage& page) {
    MetafileResources& res = metafile_.resources();
    for (int32_t index : page.GetLayoutUses()) {
        if (HoldsPendingUse(index)) continue;
        marvane::ReserveRoom(pendingLayouts_);
        res.AddLayoutUse(index);
        NotePendingUse(index);
    }
}

// ---- Canvas recorder --------------------------------------------------------------------------

CvxMetaCanvasGraphics::CvxMetaCanvasGraphics(marvane::FontCache* fontPool, PageMetafile& metafile,
                                             bool keepEmptyText)
    : CvxMetaPageGraphics(fontPool, metafile),
      recorded_(GetDefaultDrawingState()),
      savedRecorded_(GetDefaultDrawingState()),
      keepEmptyText_(keepEmptyText) {}

CvxMetaCanvasGraphics::~CvxMetaCanvasGraphics() = default;

// Makes the recorder assume the default drawing state at the start of a page, as both the current
// and the saved state, so values equal to the defaults cost no records.
void CvxMetaCanvasGraphics::ResetRecordedState() {
    recorded_ = GetDefaultDrawingState();
    savedRecorded_ = GetDefaultDrawingState();
    textKnown_ = penKnown_ = fillKnown_ = true;
    savedTextKnown_ = savedPenKnown_ = savedFillKnown_ = true;
}

namespace {

// A record of a header and at most one value, built in place: appended as it stands, with no
// buffer of its own.
struct SmallRecord {
    // Eight bytes of header, type then length, and at most eight of value; a larger n would write
    // past the array.
    uint8_t bytes[16];
    size_t size;
    // The stored length covers the header too: 8 for an empty record, 12 for an int and 16 for a
    // double.
    SmallRecord(int32_t type, const void* value, size_t n) : size(8 + n) {
        const auto length = static_cast<int32_t>(size);
        std::memcpy(bytes, &type, 4);
        std::memcpy(bytes + 4, &length, 4);
        if (n) std::memcpy(bytes + 8, value, n);
    }
    // Hands out a pointer into this object, so the record must outlive its use. A temporary passed
    // straight to Append lives until that call is finished.
    operator MetafileRecordBytes() const { return MetafileRecordBytes(bytes, size); }
};

SmallRecord IntRecord(int32_t type, int32_t value) {
    return SmallRecord(type, &value, 4);
}

SmallRecord DoubleRecord(int32_t type, double value) {
    return SmallRecord(type, &value, 8);
}

SmallRecord EmptyRecord(int32_t type) {
    return SmallRecord(type, nullptr, 0);
}

}  // namespace

// Writes a record for each text setting that differs from recorded_, or for all of them when
// textKnown_ is false.
void CvxMetaCanvasGraphics::WriteTextState() {
    const VXDrawingState& s = state_;
    if (!textKnown_ || s.font != recorded_.font) {
        // The stream holds the font as an index into the metafile's resource tables, which is why
        // records are only meaningful together with those tables.
        Append(IntRecord(kRecFont, metafile_.resources().FontIndex(s.font)));
        // Updated after the append, here and for the other values: if appending throws, recorded_
        // does not claim a value the stream never got.
        recorded_.font = s.font;
    }
    if (!textKnown_ || s.textColor != recorded_.textColor) {
        Append(IntRecord(kRecTextColor, static_cast<int32_t>(s.textColor)));
        recorded_.textColor = s.textColor;
    }
    if (!textKnown_ || s.characterSpacing != recorded_.characterSpacing) {
        Append(DoubleRecord(kRecCharSpacing, s.characterSpacing));
        recorded_.characterSpacing = s.characterSpacing;
    }
    if (!textKnown_ || s.textAngle != recorded_.textAngle) {
        Append(DoubleRecord(kRecTextAngle, s.textAngle));
        recorded_.textAngle = s.textAngle;
    }
    if (!textKnown_ || s.textWidthRatio != recorded_.textWidthRatio) {
        Append(DoubleRecord(kRecTextWidthRatio, s.textWidthRatio));
        recorded_.textWidthRatio = s.textWidthRatio;
    }
    // Set only once all settings are written. If an earlier append throws while the state is
    // unknown, the next call writes every one of them again.
    textKnown_ = true;
}

// Width, style and colour are compared one by one, so changing only the colour of a pen costs a
// single 12-byte record.
void CvxMetaCanvasGraphics::WritePenState() {
    const CVXPen& pen = state_.pen;
    if (!penKnown_ || pen.Width != recorded_.pen.Width) {
        Append(DoubleRecord(kRecPenWidth, pen.Width));
        recorded_.pen.Width = pen.Width;
    }
    if (!penKnown_ || pen.Style != recorded_.pen.Style) {
        Append(IntRecord(kRecPenStyle, pen.Style));
        recorded_.pen.Style = pen.Style;
    }
    if (!penKnown_ || pen.Color != recorded_.pen.Color) {
        Append(IntRecord(kRecPenColor, static_cast<int32_t>(pen.Color)));
        recorded_.pen.Color = pen.Color;
    }
    penKnown_ = true;
}

// Fill colour has its own known flag, so a fill never forces pen or text records into the stream
// and a stroke never forces a fill colour.
void CvxMetaCanvasGraphics::FlushFillState() {
    if (!fillKnown_ || state_.fillColor != recorded_.fillColor) {
        Append(IntRecord(kRecFillColor, static_cast<int32_t>(state_.fillColor)));
        recorded_.fillColor = state_.fillColor;
    }
    fillKnown_ = true;
}

// ---- Paths and shapes -------------------------------------------------------------------------

void CvxMetaCanvasGraphics::MoveTo(int32_t x, int32_t y) {
    // The origin is added while recording, so a later SetOrigin or MoveOrigin does not shift
    // points already in the stream. No pen or fill is written for path points; the stroke or fill
    // that ends the path does that.
    MetafileRecordBuilder b(kRecMoveTo, 16);
    Append(b.Int(x + origin_.x).Int(y + origin_.y).Finish());
}

void CvxMetaCanvasGraphics::LineTo(int32_t x, int32_t y) {
    MetafileRecordBuilder b(kRecLineTo, 16);
    Append(b.Int(x + origin_.x).Int(y + origin_.y).Finish());
}

void CvxMetaCanvasGraphics::Rectangle(const RECT& r) {
    MetafileRecordBuilder b(kRecRectangle, 24);
    Append(b.Rect(Moved(r, origin_)).Finish());
}

void CvxMetaCanvasGraphics::RoundRect(const RECT& r, int32_t radiusX, int32_t radiusY) {
    MetafileRecordBuilder b(kRecRoundRect, 32);
    Append(b.Rect(Moved(r, origin_)).Int(radiusX).Int(radiusY).Finish());
}

void CvxMetaCanvasGraphics::Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle,
                                double endAngle, bool connect) {
    MetafileRecordBuilder b(kRecArc, 48);
    // The four zero bytes bring the doubles to offset 24, a multiple of 8, and the seven after the
    // flag fill the record up to 48 bytes.
    b.Int(cx + origin_.x).Int(cy + origin_.y).Int(radius).Zero(4);
    b.Double(beginAngle).Double(endAngle).Byte(connect ? 1 : 0).Zero(7);
    Append(b.Finish());
}

void CvxMetaCanvasGraphics::Ellipse(const RECT& r) {
    MetafileRecordBuilder b(kRecEllipse, 24);
    Append(b.Rect(Moved(r, origin_)).Finish());
}

void CvxMetaCanvasGraphics::EllipseArc(const RECT& r, double beginAngle, double endAngle,
                                       bool connect) {
    MetafileRecordBuilder b(kRecEllipseArc, 48);
    b.Rect(Moved(r, origin_)).Double(beginAngle).Double(endAngle).Int(connect ? 1 : 0).Zero(4);
    Append(b.Finish());
}

void CvxMetaCanvasGraphics::CurveTo(const POINT& c1, const POINT& c2, const POINT& end) {
    MetafileRecordBuilder b(kRecCurveTo, 32);
    b.Int(c1.x + origin_.x).Int(c1.y + origin_.y).Int(c2.x + origin_.x).Int(c2.y + origin_.y);
    b.Int(end.x + origin_.x).Int(end.y + origin_.y);
    Append(b.Finish());
}

void CvxMetaCanvasGraphics::DrawPixel(int32_t x, int32_t y, COLORREF colour) {
    MetafileRecordBuilder b(kRecPixel, 20);
    Append(b.Int(x + origin_.x).Int(y + origin_.y).UInt(colour).Finish());
}

void CvxMetaCanvasGraphics::GradientFillRect(const RECT& r, COLORREF beginColour,
                                             COLORREF endColour, int mode) {
    MetafileRecordBuilder b(kRecGradientFill, 36);
    Append(b.Rect(Moved(r, origin_)).UInt(beginColour).UInt(endColour).Int(mode).Finish());
}

void CvxMetaCanvasGraphics::ClipPath() {
    Append(EmptyRecord(kRecClipPath));
}

void CvxMetaCanvasGraphics::ClosePath() {
    Append(EmptyRecord(kRecClosePath));
}

void CvxMetaCanvasGraphics::StrokePath() {
    // The pen record must precede the stroke, because records take effect in stream order.
    FlushPenState();
    Append(EmptyRecord(kRecStrokePath));
}

void CvxMetaCanvasGraphics::FillPath() {
    FlushFillState();
    Append(EmptyRecord(kRecFillPath));
}

void CvxMetaCanvasGraphics::StrokeAndFillPath() {
    FlushFillState();
    FlushPenState();
    Append(EmptyRecord(kRecStrokeAndFillPath));
}

void CvxMetaCanvasGraphics::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FlushPenState();
    MetafileRecordBuilder b(kRecLine, 24);
    b.Int(x1 + origin_.x).Int(y1 + origin_.y).Int(x2 + origin_.x).Int(y2 + origin_.y);
    Append(b.Finish());
}

// The record carries its own pen, so no pen records are needed ahead of it. Afterwards that pen
// becomes the current one and is written to the stream where it differs from the recorded pen.
void CvxMetaCanvasGraphics::DrawBorderSides(const RECT& r, int sides, const CVXPen& pen) {
    MetafileRecordBuilder b(kRecBorderSides, 48);
    // Four bytes of padding after the sides put the pen width at offset 32.
    b.Rect(Moved(r, origin_)).Int(sides).Zero(4).Double(pen.Width).UInt(pen.Color).Int(pen.Style);
    Append(b.Finish());
    SetPen(pen);
    FlushPenState();
}

// ---- Text -------------------------------------------------------------------------------------

void CvxMetaCanvasGraphics::RecordText(int32_t type, const RECT* r, int32_t x, int32_t y,
                                       const char16_t* text, int length, int32_t alignment,
                                       const double* angle) {
    // A null text or a negative length counts as empty. Unless empty texts are kept, nothing is
    // recorded then, not even pending text settings.
    if (length < 0 || !text) length = 0;
    if (length == 0 && !keepEmptyText_) return;
    // Keeps the size computed below within int32_t: at the limit of 1073741791 units, 32 + 2 *
    // length is 2147483614.
    if (length > (INT32_MAX - 64) / 2) throw CvxException("The text to record is too long.");
    FlushTextState();
    MetafileRecordBuilder b(type, 32 + 2 * length);
    // Texts placed by a point store 8 bytes of position and texts placed by a rectangle 16; the
    // record type tells a reader which layout follows.
    if (r)
        b.Rect(Moved(*r, origin_));
    else
        b.Int(x + origin_.x).Int(y + origin_.y);
    if (angle) b.Double(*angle);
    if (type == kRecTextInRect) b.Int(alignment);
    Append(b.Text(text, length).Finish());
}

void CvxMetaCanvasGraphics::DrawRotateText(const char16_t* text, int length, int32_t x,
                                           int32_t y, double angle) {
    RecordText(kRecRotateText, nullptr, x, y, text, length, 0, &angle);
}

void CvxMetaCanvasGraphics::DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y) {
    RecordText(kRecTextAt, nullptr, x, y, text, length, 0, nullptr);
}

void CvxMetaCanvasGraphics::DrawTextInRect(const char16_t* text, int length, const RECT& r,
                                           int alignFlags) {
    RecordText(kRecTextInRect, &r, 0, 0, text, length, alignFlags, nullptr);
}

// Stores the code point and its UTF-16 form together. U+0041 gives one unit, while U+1F600 gives
// the pair D83D DE00 and n is 2.
void CvxMetaCanvasGraphics::DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) {
    char16_t units[2];
    const int n = marvane::IteratorUtf32ToUtf16(codePoint, units);
    if (n < 1 || n > 2 || codePoint > 0x10FFFF)
        throw CvxException("The character to draw is not a Unicode code point.");
    FlushTextState();
    MetafileRecordBuilder b(kRecChar, 36);
    b.Rect(Moved(r, origin_)).Int(alignFlags).UInt(codePoint).Text(units, n);
    Append(b.Finish());
}

void CvxMetaCanvasGraphics::DrawFormatText(const char16_t* text, int length, const RECT& r,
                                           const CVXTextFormat& format) {
    if (length < 0 || !text) length = 0;
    if (length == 0 && !keepEmptyText_) return;
    if (length > (INT32_MAX - 96) / 2) throw CvxException("The text to record is too long.");
    // The extra block of doubles is written only if some setting differs from its plain value,
    // which is 1.0 for the width ratio and 0 for the others. The flag byte tells a reader whether
    // the block is there.
    const bool extended = format.TextAngle != 0 || format.FontWidthRatio != 1.0 ||
                          format.FirstCharIndent != 0 || format.CharacterSpacing != 0 ||
                          format.LineSpacing != 0 || format.ParagraphSpacing != 0;
    uint8_t flags = 0;
    if (format.GetWordWrap()) flags |= kFormatFlagWordWrap;
    if (format.GetEndEllipsis()) flags |= kFormatFlagEllipsis;
    if (extended) flags |= kFormatFlagExtended;
    const uint8_t alignment =
        format.TextAngle != 0 ? 17 : static_cast<uint8_t>(format.AlignmentWord & 0xFFFu);
    FlushTextState();
    MetafileRecordBuilder b(kRecFormatText, kFormatTextExtended + 2 * length);
    b.Rect(Moved(r, origin_)).Byte(alignment);
    b.Byte(static_cast<uint8_t>(format.GetTextOrientation())).Zero(2).Byte(flags).Zero(3);
    if (extended) {
        // The order of these seven doubles is part of the record format. The fifth is a constant 0
        // that keeps line and paragraph spacing at their places.
        b.Double(format.TextAngle).Double(format.FontWidthRatio).Double(format.FirstCharIndent);
        b.Double(format.CharacterSpacing).Double(0).Double(format.LineSpacing);
        b.Double(format.ParagraphSpacing);
    }
    Append(b.Text(text, length).Finish());
}

inline void CvxMetaCanvasGraphics::RecordLayout(const RECT& r, CvxTextLayoutBase& layout,
                                                bool lines, int32_t firstLine, int32_t lineCount) {
    // Written before the rollback point is taken: recorded_ already counts these records as
    // present, so they must stay in the stream even if the layout record fails.
    FlushTextState();
    const size_t mark = pending_.size();
    // Compared on failure to see whether UseLayout took a new use. If the page already held the
    // layout, earlier records still need that use and it must not be released.
    const size_t uses = pendingLayouts_.size();
    const int32_t index = UseLayout(layout);
    try {
        // The record's fields in place (a text's record is the commonest of a page): type,
        // length, the moved rectangle, the layout index, and the lines' range.
        const RECT moved = Moved(r, origin_);
        const int32_t fields[9] = {lines ? kRecTextLayoutLines : kRecTextLayout,
                                   lines ? 36 : 28,
                                   moved.left,
                                   moved.top,
                                   moved.right,
                                   moved.bottom,
                                   index,
                                   std::max(firstLine, 0),
                                   std::max(lineCount, 0)};
        // The plain record is the first seven ints, 28 bytes; the variant with lines adds the
        // first line and the count for 36. One array serves both, with the length field matching
        // the bytes copied.
        if (lines)
            std::memcpy(pending_.AppendRoom(36), fields, 36);
        else
            std::memcpy(pending_.AppendRoom(28), fields, 28);
    } catch (...) {
        // Removes a partly appended record before its layout use is released, so no record is left
        // pointing at a layout the page does not hold.
        pending_.Truncate(mark);
        if (pendingLayouts_.size() > uses) ReleaseLastPendingLayout();
        throw;
    }
}

void CvxMetaCanvasGraphics::AddTextLayout(const RECT& r, CvxTextLayoutBase& layout) {
    // Only whole layouts are skipped when empty; a range of lines is recorded even if its count is
    // 0.
    if (!keepEmptyText_ && layout.IsEmpty()) return;
    RecordLayout(r, layout, false, 0, 0);
}

void CvxMetaCanvasGraphics::AddTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout,
                                               int32_t firstLine, int32_t lineCount) {
    RecordLayout(r, layout, true, firstLine, lineCount);
}

void CvxMetaCanvasGraphics::RecordTextLayout(const RECT& r, CvxTextLayoutBase& layout) {
    // The qualified name fixes the call to this class's version instead of going through virtual
    // dispatch.
    CvxMetaCanvasGraphics::AddTextLayout(r, layout);
}

void CvxMetaCanvasGraphics::RecordTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout,
                                                  int firstLine, int endLine) {
    RecordLayout(r, layout, true, firstLine, std::max(endLine - firstLine, 0));
}

// ---- Pictures, icons, barcodes ----------------------------------------------------------------

void CvxMetaCanvasGraphics::DrawSystemIcon(int systemImage, int alignment, int sizeMode,
                                           const RECT& r, COLORREF backColour, int backStyle,
                                           int transparentMode, bool bold) {
    MetafileRecordBuilder b(kRecSystemIcon, 52);
    b.Rect(Moved(r, origin_)).Int(systemImage).Int(alignment).Int(sizeMode).Int(backStyle);
    b.Int(transparentMode).UInt(backColour).Int(bold ? 1 : 0);
    Append(b.Finish());
}

void CvxMetaCanvasGraphics::DrawPicture(CvxPicture* picture, int alignment, int sizeMode,
                                        const RECT& r, COLORREF backColour, int backStyle,
                                        int transparentMode, int rotateMode) {
    if (!picture) {
        // Without a picture only the background remains to be drawn, and only if the back style is
        // 1 and the colour is not white.
        if (backStyle == 1 && backColour != 0xFFFFFF) FillRect(r, backColour);
        return;
    }
    // The picture goes into the metafile and the record holds just its index. A negative index
    // means there is nothing to refer to, so no record is written.
    const int32_t index = metafile_.AddPicture(*picture);
    if (index < 0) return;
    MetafileRecordBuilder b(kRecPicture, 52);
    b.Rect(Moved(r, origin_)).Int(alignment).Int(sizeMode).Int(backStyle).Int(transparentMode);
    b.Int(rotateMode).UInt(backColour).Int(index);
    Append(b.Finish());
}

void CvxMetaCanvasGraphics::DrawBarcode(const CvxBarcodeBaseImpl& settings, const RECT& r,
                                        const char16_t* text, int codePage, int moduleWidth,
                                        COLORREF spaceColour, COLORREF barColour,
                                        COLORREF skipColour) {
    int32_t length = 0;
    if (text)
        while (text[length] && length < (INT32_MAX - 256) / 2) ++length;
    FlushTextState();
    uint8_t block[kBarcodeSettingsSize];
    // The settings are stored by value as a fixed-size block, so the record does not depend on the
    // barcode object after this call.
    WriteBarcodeSettings(settings, block);
    MetafileRecordBuilder b(kRecBarcode, 138 + 2 * length);
    b.Rect(Moved(r, origin_)).Int(codePage).Int(moduleWidth).UInt(spaceColour).UInt(barColour);
    b.UInt(skipColour).Zero(4).Raw(block, kBarcodeSettingsSize).Text(text, length);
    const char16_t zero = 0;
    // One zero unit is appended after the text, so that it ends with a terminator inside the
    // record.
    Append(b.Text(&zero, 1).Finish());
}

// ---- Clip and transforms ----------------------------------------------------------------------

void CvxMetaCanvasGraphics::SetClipRect(const RECT& r) {
    MetafileRecordBuilder b(kRecClipRect, 24);
    Append(b.Rect(Moved(r, origin_)).Finish());
}

void CvxMetaCanvasGraphics::ResetClip() {
    Append(EmptyRecord(kRecResetClip));
}

void CvxMetaCanvasGraphics::Rotate(double angle) {
    Append(DoubleRecord(kRecRotate, angle));
}

void CvxMetaCanvasGraphics::Scale(double sx, double sy) {
    // Dropped only when both factors are 0; a single zero factor is still recorded.
    if (sx == 0 && sy == 0) return;
    MetafileRecordBuilder b(kRecScale, 24);
    Append(b.Double(sx).Double(sy).Finish());
}

void CvxMetaCanvasGraphics::Translate(int32_t dx, int32_t dy) {
    // The distances are relative, so the origin is not added to them, unlike the points and
    // rectangles of other records.
    if (dx == 0 && dy == 0) return;
    MetafileRecordBuilder b(kRecTranslate, 16);
    Append(b.Int(dx).Int(dy).Finish());
}

// There is one saved copy and no stack: a second Save replaces what the first one kept, and every
// Restore returns to the latest Save.
void CvxMetaCanvasGraphics::Save() {
    Append(EmptyRecord(kRecSave));
    savedRecorded_ = recorded_;
    savedTextKnown_ = textKnown_;
    savedPenKnown_ = penKnown_;
    savedFillKnown_ = fillKnown_;
}

void CvxMetaCanvasGraphics::Restore() {
    Append(EmptyRecord(kRecRestore));
    // The player puts the state of the save back: so does the record of what it holds.
    recorded_ = savedRecorded_;
    textKnown_ = savedTextKnown_;
    penKnown_ = savedPenKnown_;
    fillKnown_ = savedFillKnown_;
}

// ---- Pages and grid lines ---------------------------------------------------------------------

void CvxMetaCanvasGraphics::BeginPage() {
    CvxMetaPageGraphics::BeginPage();
    ResetRecordedState();
    // INT32_MAX stands for no suppressed line.
    suppressedLine_ = INT32_MAX;
}

void CvxMetaCanvasGraphics::EndPage(CVXReport* report) {
    // Inner lines are appended after everything else on the page, so they come last in the stream.
    // This has to happen before the base class takes the buffer.
    if (!innerLines_.empty()) {
        const int32_t suppressed =
            suppressedLine_ == INT32_MIN ? INT32_MAX : std::abs(suppressedLine_);
        // Counts the suppressed lines as well, so the reservation is an upper bound that spares
        // repeated growth in the loop.
        size_t size = pending_.size();
        for (const auto& line : innerLines_) size += line.size();
        pending_.reserve(size);
        for (const auto& line : innerLines_) {
            int32_t type, y;
            std::memcpy(&type, line.data(), 4);
            // The first field after the 8-byte header is the line's position, already moved by the
            // origin, so suppressedLine_ is compared in page coordinates. Values of 500 and -500
            // both drop the horizontal lines at y 500; vertical lines are kept.
            std::memcpy(&y, line.data() + 8, 4);
            if (type == kRecInnerHorzLine && y == suppressed) continue;
            Append(line);
        }
        innerLines_.clear();
    }
    // Must be last: the base class moves the buffer into the page, and anything appended
    // afterwards would land on the next one.
    CvxMetaPageGraphics::EndPage(report);
}

// Builds the finished record now, with the pen of this moment, and keeps an owned copy until
// EndPage. Later changes of pen or origin therefore do not affect it.
void CvxMetaCanvasGraphics::AddInnerLine(int32_t type, int32_t at, int32_t from, int32_t to,
                                         const CVXPen& pen) {
    MetafileRecordBuilder b(type, 40);
    b.Int(at).Int(from).Int(to).Zero(4).Double(pen.Width).UInt(pen.Color).Int(pen.Style);
    innerLines_.push_back(b.Finish().ToVector());
}

void CvxMetaCanvasGraphics::AddInnerHorzLine(int32_t y, int32_t x1, int32_t x2,
                                             const CVXPen& pen) {
    // The negated comparison also rejects a width that is not a number. Lines of no length or with
    // reversed ends are dropped.
    if (!(pen.Width > 0) || GetDeviceType() != kDevicePageRecorder || !(x1 < x2)) return;
    if (!clipStack_.empty()) {
        // The clip is in page coordinates and the line in local ones, so the clip is moved back by
        // the origin. With origin x 100 and a clip from 150 to 400, the local clip is 50 to 300; a
        // line from 0 to 500 is cut to that and recorded as 150 to 400.
        const RECT c = OffsetRect(clipStack_.back(), -origin_.x, -origin_.y);
        if (y < c.top || y >= c.bottom || x2 < c.left || x1 >= c.right) return;
        x1 = std::clamp(x1, c.left, c.right);
        x2 = std::clamp(x2, c.left, c.right);
    }
    AddInnerLine(kRecInnerHorzLine, y + origin_.y, x1 + origin_.x, x2 + origin_.x, pen);
}

void CvxMetaCanvasGraphics::AddInnerVertLine(int32_t x, int32_t y1, int32_t y2,
                                             const CVXPen& pen) {
    // Differs from the horizontal case in accepting y1 equal to y2.
    if (!(pen.Width > 0) || GetDeviceType() != kDevicePageRecorder || !(y1 <= y2)) return;
    if (!clipStack_.empty()) {
        const RECT c = OffsetRect(clipStack_.back(), -origin_.x, -origin_.y);
        if (x < c.left || x >= c.right || y2 < c.top || y1 >= c.bottom) return;
        y1 = std::clamp(y1, c.top, c.bottom);
        y2 = std::clamp(y2, c.top, c.bottom);
    }
    AddInnerLine(kRecInnerVertLine, x + origin_.x, y1 + origin_.y, y2 + origin_.y, pen);
}

// Copies another page's records into the current one byte for byte. Their font, picture and layout
// indices are not translated, which is why both must share the same resource tables.
void CvxMetaCanvasGraphics::InsertRecordedPage(const MetafilePage& page, int32_t dx, int32_t dy) {
    if (page.GetResources() != metafile_.GetResources())
        throw CvxException("A page recorded over other resource tables cannot be inserted.");
    // The inserted records start from the default drawing state, as they were recorded.
    state_ = GetDefaultDrawingState();
    // The three flushes bring the stream itself to the default state. Records of the inserted page
    // leave out values equal to the defaults, so without this they would be drawn with whatever
    // was set before.
    FlushTextState();
    FlushFillState();
    FlushPenState();
    StateSave();
    OffsetOrigin(dx, dy);
    // The uses are taken before the bytes are copied, so a failure in between leaves spare uses,
    // which are released with the page, and not records without a use.
    UseLayoutsOf(page);
    const uint8_t* records = page.GetRecords();
    pending_.Append(records, page.GetRecordsSize());
    // The report of the inserted page becomes that of the page being recorded, and EndPage prefers
    // it to its own argument.
    if (page.GetReport()) currentReport_ = page.GetReport();
    // The shift is undone before the restore, so the origin is back where it was and later drawing
    // is not displaced.
    OffsetOrigin(-dx, -dy);
    StateRestore();
    // The inserted records changed the player's state (and its saved copy) in ways not followed
    // here: every state value is written again before its next use.
    textKnown_ = penKnown_ = fillKnown_ = false;
    // The saved flags are cleared too, or a Restore without a new Save would bring back a state
    // the recorder wrongly believes it knows.
    savedTextKnown_ = savedPenKnown_ = savedFillKnown_ = false;
}

}  // namespace vexil
