/*
 * Draws recorded pages onto a graphics surface and reads text back out of their records. Playback
 * walks the records in order and calls the handler a table holds for the record type, so
 * InitMetafilePlayback must run before a page is played. The handlers share one context with the
 * target, the page's resources, the layout looked up ahead and the count of open saves. State
 * records write straight into the target's drawing state, and a guard protects that state during
 * drawing calls that may change it. The text readers draw nothing: they walk the same records, add
 * up translations and resolve text references.
 */
#include "engine/pages/metaplayer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/strings.h"
#include "engine/model/controls/picture.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/textlayout.h"
#include "engine/model/values/values.h"
#include "engine/pages/metafile.h"
#include "render/barcode/barcodedraw.h"
#include "render/graphics/graphics.h"

namespace vexil {

using marvane::CvxException;

namespace {

// What the handlers of one playback share.
struct PlayContext {
    CvxGraphicsBase& target;
    PageMetafile& metafile;
    MetafileResources& resources;
    // Either the cache the caller passed to playback or, without one, the cache of the page's
    // resources.
    MetafilePictureCache& pictures;
    bool monochrome;
    // The layout of the text layout record being played (null: gone), looked up ahead.
    CvxTextLayoutBase* layout = nullptr;
    // Saves of the page's records not restored yet (a failure restores them).
    int32_t openSaves = 0;

    // Turns a recorded colour to grey for a monochrome playback. Fill, pen and text colours go
    // through here as their records are played, so the target's state already holds the grey value
    // when a shape or text uses it.
    COLORREF Colour(uint32_t c) const { return monochrome ? marvane::ColorToGray(c) : c; }
};

using Handler = void (*)(PlayContext&, const MetafileRecordView&);

// The table is indexed by record type, so its size follows the type of the translate record. A
// record type numbered above that one needs this bound raised, or PlayRecords would treat it as
// unknown.
constexpr int32_t kHandlerCount = kRecTranslate + 1;
// Entries without a handler stay null, and PlayRecords decides for them whether the type is
// skipped or fails the page.
Handler g_handlers[kHandlerCount] = {};
// Set after the table is complete. A thread that reads true with acquire order also sees every
// handler written before the release store.
std::atomic<bool> g_ready{false};
std::once_flag g_once;

// The layouts a page's texts draw, in their order. Other threads made and shaped them, so a
// page played on its own thread would wait for each one's memory in turn: the entries are
// fetched twelve texts ahead, the layouts eight ahead (which also looks each one up, once, for
// its record's handler) and what drawing them reads (as far as their preparing noted it) four
// ahead, as the texts are drawn. A broken record ends the list (the reader reports it).
class LayoutsAhead {
public:
    // Walks the record framing once before drawing starts and notes the offset and layout index of
    // the text layout records. The offset later proves that a noted entry and the record being
    // played are the same one.
    LayoutsAhead(const uint8_t* records, int32_t size,
                 const MetafileResources::KeptLayoutTable& table)
        : table_(table) {
        int32_t at = 0;
        while (size - at >= kRecordHeaderSize) {
            int32_t type, length;
            // Copied bytewise, since a record's position in the byte buffer need not suit an
            // aligned 32-bit read.
            std::memcpy(&type, records + at, 4);
            std::memcpy(&length, records + at + 4, 4);
            // Stops at a length below the header size, which could keep the walk from advancing,
            // and at a length that runs past the page's end.
            if (length < kRecordHeaderSize || length > size - at) break;
            // The layout index is the four bytes at offset 24, so a record must have at least 28
            // bytes before it is read.
            if ((type == kRecTextLayout || type == kRecTextLayoutLines) && length >= 28) {
                Text text;
                std::memcpy(&text.index, records + at + 24, 4);
                text.offset = at;
                texts_.push_back(text);
            }
            at += length;
        }
        // Fills the three stages for the first texts: entries 0 to 11, layouts 0 to 7 and drawing
        // data 0 to 3. FetchData uses the pointer that LookUp stores, so the layout loop has to
        // run before the data loop.
        for (size_t i = 0; i < kEntriesAhead && i < texts_.size(); ++i)
            table_.PrefetchEntry(texts_[i].index);
        for (size_t i = 0; i < kLayoutsAhead && i < texts_.size(); ++i) LookUp(i);
        for (size_t i = 0; i < kDataAhead && i < texts_.size(); ++i) FetchData(i);
    }
    // The layout of text record r, the next one drawn, as the table has it (null: gone): the one
    // looked up when it was fetched, or the table's own for a record the list does not hold.
    CvxTextLayoutBase* Next(const MetafileRecordView& r) {
        // Call n brings in the data of text n + 4, the layout of n + 8 and the table entry of n +
        // 12. Text 12, for example, has its entry fetched at call 0, its layout looked up at call
        // 4 and its data fetched at call 8. The position advances even when the offsets below do
        // not match.
        const size_t n = next_++;
        const size_t count = texts_.size();
        // While twelve more texts follow, this one test covers the two nearer distances too. Near
        // the end of the list each nearer distance needs its own bound.
        if (n + kEntriesAhead < count) {
            FetchData(n + kDataAhead);
            LookUp(n + kLayoutsAhead);
            table_.PrefetchEntry(texts_[n + kEntriesAhead].index);
        } else {
            if (n + kDataAhead < count) FetchData(n + kDataAhead);
            if (n + kLayoutsAhead < count) LookUp(n + kLayoutsAhead);
        }
        // An equal offset shows that the list and the reader are at the same record. Otherwise the
        // index is read from the record itself, so a list that ended early costs speed but does
        // not give a wrong layout.
        if (n < count && texts_[n].offset == r.offset) return texts_[n].layout;
        return table_.LayoutAt(r.Int(24));
    }

private:
    // The distances must keep this order, data below layouts below entries. The single bound test
    // in Next and the use of looked-up pointers in FetchData both depend on it.
    static constexpr size_t kDataAhead = 4, kLayoutsAhead = 8, kEntriesAhead = 12;
    struct Text {
        int32_t offset = 0, index = 0;
        CvxTextLayoutBase* layout = nullptr;
    };
    // A layout that is gone was looked up as null and is skipped here; the failure is raised when
    // its record is played.
    void FetchData(size_t i) const {
        if (const CvxTextLayoutBase* layout = texts_[i].layout) layout->PrefetchDrawData();
    }
    void LookUp(size_t i) {
        Text& text = texts_[i];
        text.layout = table_.LayoutAt(text.index);
        if (text.layout) MetafileResources::KeptLayoutTable::PrefetchLayout(*text.layout);
    }
    // Held by reference, so the table must outlive this object; in PlayRecords it belongs to the
    // page's resources.
    const MetafileResources::KeptLayoutTable& table_;
    std::vector<Text> texts_;
    size_t next_ = 0;
};

// Ends playback or reading with an exception that names the record's offset and type. Because it
// does not return, a caller may go on using a value after the check that led here.
[[noreturn]] void FailRecord(const MetafileRecordView& r, const char* what) {
    std::string text = kInvalidPageDataText;
    text += " Offset " + std::to_string(r.offset) + ", type " + std::to_string(r.type) + ": " +
            what + ".";
    throw CvxException(text.c_str());
}

// Drawing calls that may change the target's own drawing state (text decorations set the pen,
// picture backgrounds the fill colour) leave it as the state records set it, which is what the
// recorder counts on.
class TargetStateGuard {
public:
    // Copies the whole drawing state on entry and writes it back in the destructor, so the state
    // is also restored when the drawing call throws. Origin, clips and transforms are handled by
    // their own records.
    explicit TargetStateGuard(CvxGraphicsBase& target) : target_(target), saved_(target.state()) {}
    ~TargetStateGuard() { target_.state() = saved_; }

private:
    CvxGraphicsBase& target_;
    VXDrawingState saved_;
};

// ---- Text -------------------------------------------------------------------------------------

void PlayTextAt(PlayContext& c, const MetafileRecordView& r) {
    // The position takes bytes 8 to 15, so the text starts at 16. The rotated form has an
    // eight-byte angle in between and starts its text at 24.
    const std::u16string text = r.TextFrom(16);
    TargetStateGuard guard(c.target);
    c.target.DrawTextAt(text.data(), static_cast<int>(text.size()), r.Int(8), r.Int(12));
}

void PlayRotateText(PlayContext& c, const MetafileRecordView& r) {
    const std::u16string text = r.TextFrom(24);
    TargetStateGuard guard(c.target);
    c.target.DrawRotateText(text.data(), static_cast<int>(text.size()), r.Int(8), r.Int(12),
                            r.Double(16));
}

void PlayChar(PlayContext& c, const MetafileRecordView& r) {
    TargetStateGuard guard(c.target);
    c.target.DrawChar(r.UInt(28), r.Rect(8), r.Int(24));
}

void PlayTextInRect(PlayContext& c, const MetafileRecordView& r) {
    const std::u16string text = r.TextFrom(28);
    TargetStateGuard guard(c.target);
    c.target.DrawTextInRect(text.data(), static_cast<int>(text.size()), r.Rect(8), r.Int(24));
}

void PlayFormatText(PlayContext& c, const MetafileRecordView& r) {
    CVXTextFormat format;
    format.SetTextAlign(r.Byte(24));
    format.SetTextOrientation(r.Byte(25));
    // The flag byte holds the word wrap and ellipsis switches and also says whether the extended
    // fields are to be read.
    const uint8_t flags = r.Byte(28);
    format.SetWordWrap((flags & kFormatFlagWordWrap) != 0);
    format.SetEndEllipsis((flags & kFormatFlagEllipsis) != 0);
    // The fields from offset 32 on are read only under this flag. Without it the format keeps its
    // own initial angle, ratio, indent and spacings.
    if (flags & kFormatFlagExtended) {
        format.SetTextAngle(r.Double(32));
        const double ratio = r.Double(40);
        // A ratio outside the range above 0 up to 10 is ignored and the format's initial ratio
        // stays. A NaN fails both comparisons and is ignored as well.
        if (ratio > 0 && ratio <= 10) format.SetFontWidthRatio(ratio);
        format.SetFirstCharIndent(r.Double(48));
        format.SetCharacterSpacing(r.Double(56));
        format.SetLineSpacing(r.Double(72));
        format.SetParagraphSpacing(r.Double(80));
    }
    // The start of the text depends on the record's form, so it is computed from the record
    // instead of being a fixed offset as in the simpler text handlers.
    const std::u16string text = r.TextFrom(TextRecordHeaderSize(r.data));
    TargetStateGuard guard(c.target);
    c.target.DrawFormatText(text.data(), static_cast<int>(text.size()), r.Rect(8), format);
}

void PlayTextLayout(PlayContext& c, const MetafileRecordView& r) {
    // PlayRecords sets this pointer right before calling the handler; the handler does not look
    // the layout up itself.
    CvxTextLayoutBase* layout = c.layout;
    if (!layout) FailRecord(r, "the text layout is gone");
    TargetStateGuard guard(c.target);
    layout->Draw(c.target, r.Rect(8));
}

void PlayTextLayoutLines(PlayContext& c, const MetafileRecordView& r) {
    CvxTextLayoutBase* layout = c.layout;
    if (!layout) FailRecord(r, "the text layout is gone");
    const int32_t first = r.Int(28);
    // The record holds a first line and a count, while the layout takes an end line. The sum is
    // made in 64 bits and capped: first 2147483000 with count 1000 gives 2147484000, which is
    // passed on as 2147483647.
    const int64_t end = int64_t{first} + r.Int(32);
    TargetStateGuard guard(c.target);
    layout->DrawLines(c.target, r.Rect(8), first, static_cast<int>(std::min<int64_t>(end, INT_MAX)));
}

// ---- Barcodes, icons, pictures ----------------------------------------------------------------

void PlayBarcode(PlayContext& c, const MetafileRecordView& r) {
    CvxBarcodeBaseImpl settings;
    ReadBarcodeSettings(r.data + kBarcodeSettingsOffset, settings);
    std::u16string text = r.TextFrom(kBarcodeTextOffset);
    // The text ends at its zero unit, or at the record end when that is missing.
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    TargetStateGuard guard(c.target);
    try {
        c.target.DrawBarcode(settings, r.Rect(8), text.c_str(), r.Int(24), r.Int(28),
                             r.UInt(32), r.UInt(36), r.UInt(40));
    } catch (const CvxBarcodeTextError& e) {
        // The barcode is left out and the page goes on, as for a picture that cannot be read.
        if (c.metafile.GetAbortOnError()) throw;
        // The exchange returns the previous value, so the first failing barcode of these resources
        // writes the log entry and later ones stay quiet.
        if (!c.resources.barcodeTextLogged.exchange(true))
            marvane::WriteCoreLog(e.message(), false);
    }
}

void PlaySystemIcon(PlayContext& c, const MetafileRecordView& r) {
    TargetStateGuard guard(c.target);
    c.target.DrawSystemIcon(r.Int(24), r.Int(28), r.Int(32), r.Rect(8), r.UInt(44), r.Int(36),
                            r.Int(40), r.Int(48) != 0);
}

void PlayPicture(PlayContext& c, const MetafileRecordView& r) {
    // A missing or unreadable picture is left out and the page goes on, unless the metafile is set
    // to abort on errors.
    CvxPicture* picture = c.pictures.GetPicture(r.Int(48));
    if (!picture || !picture->IsValidImage()) {
        if (c.metafile.GetAbortOnError()) throw CvxException("DrawPicture: Invalid image data.");
        return;
    }
    TargetStateGuard guard(c.target);
    c.target.DrawPicture(picture, r.Int(24), r.Int(28), r.Rect(8), r.UInt(44), r.Int(32),
                         r.Int(36), r.Int(40));
}

// ---- Paths and shapes -------------------------------------------------------------------------

void PlayMoveTo(PlayContext& c, const MetafileRecordView& r) {
    c.target.MoveTo(r.Int(8), r.Int(12));
}
void PlayLineTo(PlayContext& c, const MetafileRecordView& r) {
    c.target.LineTo(r.Int(8), r.Int(12));
}
void PlayRectangle(PlayContext& c, const MetafileRecordView& r) {
    c.target.Rectangle(r.Rect(8));
}
void PlayRoundRect(PlayContext& c, const MetafileRecordView& r) {
    c.target.RoundRect(r.Rect(8), r.Int(24), r.Int(28));
}
void PlayEllipse(PlayContext& c, const MetafileRecordView& r) {
    c.target.Ellipse(r.Rect(8));
}
void PlayArc(PlayContext& c, const MetafileRecordView& r) {
    // The connect flag is read as a single byte here, while the ellipse arc below reads a 32-bit
    // value at the same offset.
    c.target.Arc(r.Int(8), r.Int(12), r.Int(16), r.Double(24), r.Double(32), r.Byte(40) != 0);
}
void PlayEllipseArc(PlayContext& c, const MetafileRecordView& r) {
    c.target.EllipseArc(r.Rect(8), r.Double(24), r.Double(32), r.Int(40) != 0);
}
void PlayCurveTo(PlayContext& c, const MetafileRecordView& r) {
    c.target.CurveTo(POINT{r.Int(8), r.Int(12)}, POINT{r.Int(16), r.Int(20)},
                     POINT{r.Int(24), r.Int(28)});
}
void PlayLine(PlayContext& c, const MetafileRecordView& r) {
    c.target.DrawLine(r.Int(8), r.Int(12), r.Int(16), r.Int(20));
}

// Reads the 16 bytes of a pen at the given offset: width as a double, then colour and style. Inner
// lines keep their pen at offset 24 and border sides at 32.
CVXPen PenAt(const PlayContext& c, const MetafileRecordView& r, int32_t at) {
    CVXPen pen;
    pen.Width = r.Double(at);
    pen.Color = c.Colour(r.UInt(at + 8));
    pen.Style = r.Int(at + 12);
    return pen;
}

void PlayInnerHorzLine(PlayContext& c, const MetafileRecordView& r) {
    // The line's own pen is put into the target's state for this one call. The guard takes it out
    // again, so lines that follow still draw with the pen the state records set.
    TargetStateGuard guard(c.target);
    c.target.SetPen(PenAt(c, r, 24));
    c.target.DrawInnerHorzLine(r.Int(8), r.Int(12), r.Int(16));
}
void PlayInnerVertLine(PlayContext& c, const MetafileRecordView& r) {
    TargetStateGuard guard(c.target);
    c.target.SetPen(PenAt(c, r, 24));
    c.target.DrawInnerVertLine(r.Int(8), r.Int(12), r.Int(16));
}
void PlayBorderSides(PlayContext& c, const MetafileRecordView& r) {
    // The pen goes along as an argument, so this handler does not have to set it in the target's
    // state first.
    c.target.DrawBorderSides(r.Rect(8), r.Int(24), PenAt(c, r, 32));
}
void PlayPixel(PlayContext& c, const MetafileRecordView& r) {
    c.target.DrawPixel(r.Int(8), r.Int(12), r.UInt(16));
}
void PlayGradientFill(PlayContext& c, const MetafileRecordView& r) {
    c.target.GradientFillRect(r.Rect(8), r.UInt(24), r.UInt(28), r.Int(32));
}
void PlayClosePath(PlayContext& c, const MetafileRecordView&) {
    c.target.ClosePath();
}
void PlayStrokePath(PlayContext& c, const MetafileRecordView&) {
    c.target.StrokePath();
}
void PlayFillPath(PlayContext& c, const MetafileRecordView&) {
    c.target.FillPath();
}
void PlayStrokeAndFillPath(PlayContext& c, const MetafileRecordView&) {
    c.target.StrokeAndFillPath();
}
void PlayClipPath(PlayContext& c, const MetafileRecordView&) {
    c.target.ClipPath();
}

// ---- Drawing state ----------------------------------------------------------------------------

void PlayFillColor(PlayContext& c, const MetafileRecordView& r) {
    // State handlers change a single value and run without a guard, because the value has to last
    // until another record replaces it.
    c.target.state().fillColor = c.Colour(r.UInt(8));
}
void PlayPenWidth(PlayContext& c, const MetafileRecordView& r) {
    c.target.state().pen.Width = r.Double(8);
}
void PlayPenColor(PlayContext& c, const MetafileRecordView& r) {
    c.target.state().pen.Color = c.Colour(r.UInt(8));
}
void PlayPenStyle(PlayContext& c, const MetafileRecordView& r) {
    c.target.state().pen.Style = r.Int(8);
}
void PlayFont(PlayContext& c, const MetafileRecordView& r) {
    // The record holds an index into the font table of the page's resources, not the font itself.
    c.target.state().font = c.resources.FontAt(r.Int(8));
}
void PlayTextColor(PlayContext& c, const MetafileRecordView& r) {
    c.target.state().textColor = c.Colour(r.UInt(8));
}
void PlayCharSpacing(PlayContext& c, const MetafileRecordView& r) {
    c.target.state().characterSpacing = r.Double(8);
}
void PlayTextAngle(PlayContext& c, const MetafileRecordView& r) {
    c.target.state().textAngle = r.Double(8);
}
void PlayTextWidthRatio(PlayContext& c, const MetafileRecordView& r) {
    c.target.state().textWidthRatio = r.Double(8);
}

// ---- Device state -----------------------------------------------------------------------------

void PlaySave(PlayContext& c, const MetafileRecordView&) {
    // The count goes up after the save has succeeded, so the clean-up in PlayRecords does not
    // restore a save that was never made.
    c.target.StateSave();
    ++c.openSaves;
}
void PlayRestore(PlayContext& c, const MetafileRecordView&) {
    c.target.StateRestore();
    // The count stops at 0. A restore without a matching save in this page therefore cannot hide a
    // later save from the clean-up.
    if (c.openSaves > 0) --c.openSaves;
}
void PlayClipRect(PlayContext& c, const MetafileRecordView& r) {
    c.target.PushClipRect(r.Rect(8));
}
void PlayResetClip(PlayContext& c, const MetafileRecordView&) {
    c.target.PopClipRect();
}
void PlayPopAllClips(PlayContext& c, const MetafileRecordView&) {
    c.target.PopAllClipRects();
}
void PlayRotate(PlayContext& c, const MetafileRecordView& r) {
    c.target.Rotate(r.Double(8));
}
void PlayScale(PlayContext& c, const MetafileRecordView& r) {
    c.target.Scale(r.Double(8), r.Double(16));
}
void PlayTranslate(PlayContext& c, const MetafileRecordView& r) {
    // The new origin is worked out in 64 bits and checked before the target is touched, so a
    // record that fails leaves the origin as it was. The sum starts from the target's present
    // origin, which includes what the caller moved it by.
    const POINT o = c.target.origin();
    const int64_t x = int64_t{o.x} + r.Int(8);
    const int64_t y = int64_t{o.y} + r.Int(12);
    if (x > kMaxPageCoordinate || x < -kMaxPageCoordinate || y > kMaxPageCoordinate ||
        y < -kMaxPageCoordinate)
        FailRecord(r, "the origin moves out of range");
    c.target.OffsetOrigin(r.Int(8), r.Int(12));
}

// Ties each record type to its handler. The table starts out null, so a type left out here has no
// handler and reaches the fallback in PlayRecords.
void FillHandlerTable() {
    Handler* t = g_handlers;
    t[kRecTextAt] = PlayTextAt;
    t[kRecRotateText] = PlayRotateText;
    t[kRecChar] = PlayChar;
    t[kRecTextInRect] = PlayTextInRect;
    t[kRecFormatText] = PlayFormatText;
    t[kRecTextLayout] = PlayTextLayout;
    t[kRecTextLayoutLines] = PlayTextLayoutLines;
    t[kRecBarcode] = PlayBarcode;
    t[kRecSystemIcon] = PlaySystemIcon;
    t[kRecPicture] = PlayPicture;
    t[kRecMoveTo] = PlayMoveTo;
    t[kRecLineTo] = PlayLineTo;
    t[kRecRectangle] = PlayRectangle;
    t[kRecRoundRect] = PlayRoundRect;
    t[kRecEllipse] = PlayEllipse;
    t[kRecArc] = PlayArc;
    t[kRecEllipseArc] = PlayEllipseArc;
    t[kRecCurveTo] = PlayCurveTo;
    t[kRecLine] = PlayLine;
    t[kRecInnerHorzLine] = PlayInnerHorzLine;
    t[kRecInnerVertLine] = PlayInnerVertLine;
    t[kRecBorderSides] = PlayBorderSides;
    t[kRecPixel] = PlayPixel;
    t[kRecGradientFill] = PlayGradientFill;
    t[kRecClosePath] = PlayClosePath;
    t[kRecStrokePath] = PlayStrokePath;
    t[kRecFillPath] = PlayFillPath;
    t[kRecStrokeAndFillPath] = PlayStrokeAndFillPath;
    t[kRecClipPath] = PlayClipPath;
    t[kRecFillColor] = PlayFillColor;
    t[kRecPenWidth] = PlayPenWidth;
    t[kRecPenColor] = PlayPenColor;
    t[kRecPenStyle] = PlayPenStyle;
    t[kRecFont] = PlayFont;
    t[kRecTextColor] = PlayTextColor;
    t[kRecCharSpacing] = PlayCharSpacing;
    t[kRecTextAngle] = PlayTextAngle;
    t[kRecTextWidthRatio] = PlayTextWidthRatio;
    t[kRecSave] = PlaySave;
    t[kRecRestore] = PlayRestore;
    t[kRecClipRect] = PlayClipRect;
    t[kRecResetClip] = PlayResetClip;
    t[kRecPopAllClips] = PlayPopAllClips;
    t[kRecRotate] = PlayRotate;
    t[kRecScale] = PlayScale;
    t[kRecTranslate] = PlayTranslate;
}

// Translations seen by the text readers: a record drawn after Translate (dx, dy) shows moved
// by (dx, dy).
void FollowTranslate(const MetafileRecordView& r, POINT& offset) {
    if (r.type != kRecTranslate) return;
    const int64_t x = int64_t{offset.x} + r.Int(8);
    const int64_t y = int64_t{offset.y} + r.Int(12);
    if (x > kMaxPageCoordinate || x < -kMaxPageCoordinate || y > kMaxPageCoordinate ||
        y < -kMaxPageCoordinate)
        FailRecord(r, "the origin moves out of range");
    offset = POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// Rectangles that only share an edge do not overlap: one ending at 100 and one starting at 100
// give false. A rectangle of no width lying strictly inside the other still counts.
bool Overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The left and top edges belong to the rectangle, the right and bottom edges do not, so a point on
// the border of two adjoining rectangles is found in just one.
bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// May be called repeatedly and from several threads: one call fills the table, and callers
// arriving meanwhile wait until it is done.
void InitMetafilePlayback() {
    std::call_once(g_once, [] {
        FillHandlerTable();
        g_ready.store(true, std::memory_order_release);
    });
}

bool IsMetafilePlaybackReady() {
    return g_ready.load(std::memory_order_acquire);
}

// ---- Playback ---------------------------------------------------------------------------------

void MetafilePage::PlayRecords(CvxGraphicsBase& target, bool monochrome,
                               MetafilePictureCache* pictures) const {
    // Checked before the target is touched, so a call made too early leaves the surface unchanged.
    if (!IsMetafilePlaybackReady()) throw CvxException("The metafile player is not initialised.");
    // The records carry only values that changed, so playback has to start from a fixed state and
    // not from whatever the caller left on the target.
    target.ResetDrawingState();
    owner_->SetPlaybackTarget(&target);
    PlayContext context{target, *owner_, *resources_,
                        pictures ? *pictures : resources_->pictureCache, monochrome};
    MetafileRecordReader reader(GetRecords(), GetRecordsSize(), resources_.get());
    // Walks the records on its own, apart from the reader. Both go through the same bytes in the
    // same order, which is what lets Next pair its list with the records read below.
    LayoutsAhead ahead(GetRecords(), GetRecordsSize(), resources_->layouts);
    MetafileRecordView r;
    try {
        while (reader.Next(r)) {
            // Next must be called once for each text layout record and for no other, since it
            // counts its calls to find its place in the list.
            if (r.type == kRecTextLayout || r.type == kRecTextLayoutLines)
                context.layout = ahead.Next(r);
            // The type comes from page data, so its range is checked before it is used as an
            // index.
            const Handler handler =
                r.type >= 0 && r.type < kHandlerCount ? g_handlers[r.type] : nullptr;
            if (handler)
                handler(context, r);
            else if (r.type != kRecReserved0 && r.type != kRecTextReference)
                FailRecord(r, "no such record type");
        }
    } catch (...) {
        // The surface goes on without what the page's records left saved (their transforms).
        for (; context.openSaves > 0; --context.openSaves) target.Restore();
        throw;
    }
    // Reached only when all records were played; a page that fails does not report itself as
    // played.
    target.OnPagePlayed();
}

void MetafilePage::Play(CvxGraphicsBase& target, MetafilePictureCache* pictures) const {
    // The target's drawing state is reset and left as the page's last records set it. PlayScaled
    // is the way that puts the caller's state back.
    PlayRecords(target, false, pictures);
}

void MetafilePage::PlayScaled(CvxGraphicsBase& target, const RECT& r, CvxPicture* background,
                              int rotation, bool monochrome) const {
    const MetafilePageInfo& info = GetPageInfo();
    // Both sizes are divisors of the scale below, so zero and negative values are refused before
    // anything is changed on the target.
    if (info.paperWidth <= 0 || info.paperHeight <= 0)
        throw CvxException("PlayInRect: the page width and height must be above 0.");
    // Kept as a copy because PlayRecords resets the drawing state.
    const VXDrawingState savedState = target.state();
    target.Save();
    target.Translate(r.left, r.top);
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    // The turned page fills the rectangle: the corner it turns about moves to its place first.
    double angle = 0;
    // The size of the page as it lies before turning. A quarter turn swaps the sides: in a
    // rectangle 200 wide and 300 high, the page's width is fitted to 300 and its height to 200.
    int32_t w = width, h = height;
    switch (rotation) {
        case 0: break;
        case 1:
            angle = 90;
            std::swap(w, h);
            target.Translate(0, height);
            break;
        case 2:
            angle = 180;
            target.Translate(width, height);
            break;
        // Any value other than 0, 1 and 2, negative ones included, is played as a turn by 270
        // degrees.
        default:
            angle = 270;
            std::swap(w, h);
            target.Translate(width, 0);
            break;
    }
    // The order is move, turn, scale. The corner moves above are in the rectangle's units, so they
    // would come out wrong if the scale were set first.
    if (angle != 0) target.Rotate(angle);
    target.Scale(static_cast<double>(w) / info.paperWidth,
                 static_cast<double>(h) / info.paperHeight);
    // Drawn after the scale is set, so it is placed in page coordinates, and before the records,
    // so the page's content lies on top of it.
    if (background) {
        int32_t sheets = 1;
        int32_t spacing = 0;
        // A page without a report has no page engine to ask and is treated as one undivided sheet.
        if (report_) {
            sheets = report_->GetPageEngine().GetPagesPerSheet();
            spacing = report_->GetPageEngine().GetDivideSpacing();
        }
        DrawSheetBackground(target, background, info, sheets, spacing);
    }
    try {
        PlayRecords(target, monochrome);
    } catch (...) {
        // A page that fails half-way leaves no scale of its own on the surface.
        target.Restore();
        target.state() = savedState;
        throw;
    }
    // The transform is undone first and the drawing state written last, so the caller's values
    // stand whatever the restore did to the state.
    target.Restore();
    target.state() = savedState;
}

void MetafilePage::PlayInRect(CvxGraphicsBase& target, const RECT& r, CvxPicture* background,
                              int rotation) const {
    PlayScaled(target, r, background, rotation, false);
}

void MetafilePage::PlayForPrint(CvxGraphicsBase& target, const RECT& r, bool monochrome,
                                int rotation) {
    // The background comes from the report here, where PlayInRect takes it from its caller.
    // Without a report there is none.
    CvxPicture* background = report_ ? report_->GetBackgroundImage() : nullptr;
    PlayScaled(target, r, background, rotation, monochrome);
}

// Draws the picture once for each of the stacked sheets that share the paper height. With height
// 1000, 3 sheets and spacing 20, each sheet is (1000 - 40) / 3 = 320 high, and they run from 0 to
// 320, 340 to 660 and 680 to 1000. A count below 1 is taken as 1.
void DrawSheetBackground(CvxGraphicsBase& target, CvxPicture* picture,
                         const MetafilePageInfo& info, int32_t sheets, int32_t spacing) {
    sheets = std::max(sheets, 1);
    const int64_t logical =
        sheets > 1 ? (int64_t{info.paperHeight} - int64_t{spacing} * (sheets - 1)) / sheets
                   : info.paperHeight;
    for (int32_t i = 0; i < sheets; ++i) {
        // Computed in 64 bits; a sheet whose edges do not fit into 32 bits ends the loop before
        // the casts below.
        const int64_t top = i * (logical + spacing);
        const int64_t bottom = top + logical;
        if (top > INT32_MAX || bottom > INT32_MAX || top < INT32_MIN || bottom < INT32_MIN) break;
        target.DrawPicture(picture, 1, 2,
                           RECT{0, static_cast<int32_t>(top), info.paperWidth,
                                static_cast<int32_t>(bottom)},
                           0xFFFFFF, 2, 1, 0);
    }
}

// ---- Text readers -----------------------------------------------------------------------------

bool MetafilePage::FindRecordAt(POINT point, MetafileRecordView& record, POINT& topLeft) const {
    MetafileRecordReader reader(GetRecords(), GetRecordsSize(), resources_.get());
    MetafileRecordView r;
    POINT offset{0, 0};
    while (reader.Next(r)) {
        FollowTranslate(r, offset);
        MetafileRecordView text = r;
        // A reference stands for the text of another record, so type and rectangle are taken from
        // that one.
        if (r.type == kRecTextReference) text = reader.Referenced(r);
        if (text.type != kRecChar && text.type != kRecTextInRect && text.type != kRecFormatText)
            continue;
        const RECT moved = OffsetRect(text.Rect(8), offset.x, offset.y);
        if (!Contains(moved, point)) continue;
        // The record handed back is the one on the page, which may be the reference itself.
        // GetTextRecordRectAndText resolves it again from its offset.
        record = r;
        // Includes the translations met so far, so it is the place where the text shows, not the
        // one stored in the record.
        topLeft = POINT{moved.left, moved.top};
        return true;
    }
    return false;
}

bool MetafilePage::GetTextRecordRectAndText(const MetafileRecordView& record, POINT offset,
                                            RECT& rect, std::u16string& text) const {
    // The record is found again by walking the page, so that a reference is checked as well.
    MetafileRecordReader reader(GetRecords(), GetRecordsSize(), resources_.get());
    MetafileRecordView r;
    while (reader.Next(r)) {
        // Records come in rising offset order. Passing the wanted offset without meeting it means
        // that no record starts there, and the search ends.
        if (r.offset < record.offset) continue;
        if (r.offset > record.offset) return false;
        const MetafileRecordView target = r.type == kRecTextReference ? reader.Referenced(r) : r;
        const int32_t header = TextRecordHeaderSize(target.data);
        // A header size of 0 marks a record that holds no text of its own.
        if (header == 0) return false;
        if (target.type == kRecTextAt || target.type == kRecRotateText) {
            // These records store a position but no extent, so the rectangle has no size and all
            // its edges lie at that point.
            const int32_t x = target.Int(8) + offset.x, y = target.Int(12) + offset.y;
            rect = RECT{x, y, x, y};
        } else {
            rect = OffsetRect(target.Rect(8), offset.x, offset.y);
        }
        text = target.TextFrom(header);
        return true;
    }
    return false;
}

RECT MetafilePage::CollectTextInRect(const RECT& selection, std::u16string* text) const {
    // The result starts as the selection and only grows, to take in the full rectangles of the
    // texts it touches. A selection of 0 to 100 across that meets a text from 80 to 150 becomes 0
    // to 150.
    RECT result = selection;
    if (IsRectEmpty(selection)) return result;
    MetafileRecordReader reader(GetRecords(), GetRecordsSize(), resources_.get());
    MetafileRecordView r;
    POINT offset{0, 0};
    bool first = true;
    int32_t lineTop = 0;
    while (reader.Next(r)) {
        FollowTranslate(r, offset);
        const MetafileRecordView target = r.type == kRecTextReference ? reader.Referenced(r) : r;
        RECT hit;
        std::u16string found;
        if (target.type == kRecTextLayout) {
            hit = OffsetRect(target.Rect(8), offset.x, offset.y);
            if (!Overlaps(hit, selection)) continue;
            // A null text pointer asks for the rectangle alone. A layout that is gone adds no
            // text, but its rectangle still widens the result.
            if (text)
                if (CvxTextLayoutBase* layout = resources_->LayoutAt(target.Int(24)))
                    found = layout->GetText();
            result.left = std::min(result.left, hit.left);
            result.top = std::min(result.top, hit.top);
            result.right = std::max(result.right, hit.right);
            result.bottom = std::max(result.bottom, hit.bottom);
        } else if (target.type == kRecTextAt || target.type == kRecRotateText) {
            const POINT p{target.Int(8) + offset.x, target.Int(12) + offset.y};
            // The point has to lie inside the selection, which means it can never push the right
            // or bottom edge outwards.
            if (!Contains(selection, p)) continue;
            hit = RECT{p.x, p.y, p.x, p.y};
            result.left = std::min(result.left, p.x);
            result.top = std::min(result.top, p.y);
            found = target.TextFrom(TextRecordHeaderSize(target.data));
        } else if (target.type == kRecChar || target.type == kRecTextInRect ||
                   target.type == kRecFormatText) {
            hit = OffsetRect(target.Rect(8), offset.x, offset.y);
            if (!Overlaps(hit, selection)) continue;
            result.left = std::min(result.left, hit.left);
            result.top = std::min(result.top, hit.top);
            result.right = std::max(result.right, hit.right);
            result.bottom = std::max(result.bottom, hit.bottom);
            found = target.TextFrom(TextRecordHeaderSize(target.data));
        } else {
            continue;
        }
        // Records without characters leave the line tracking alone, so they add neither a space
        // nor a line break.
        if (!text || found.empty()) continue;
        if (first) {
            first = false;
            lineTop = hit.top;
        } else if (int64_t{hit.top} - lineTop > 1536) {
            text->append(u"\r\n");
            lineTop = hit.top;
        } else {
            text->push_back(u' ');
        }
        text->append(found);
    }
    return result;
}

}  // namespace vexil
