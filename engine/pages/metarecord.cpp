/*
 * Turns the raw bytes of a recorded page into checked record views, and writes barcode settings
 * and cell records in the same byte layout. The reader walks forward from position_: Next passes
 * sound text layouts straight through and sends the rest to NextChecked, which tests the framing
 * and then calls Check for the fields of the type. A fault ends in Fail, which throws before
 * position_ moves. The starts of accepted text records gather in textStarts_, against which later
 * reference records are tested. Referenced relies on that test, so it may only be given a record
 * that Next has returned. Views point into the page bytes, which must outlive them.
 */
#include "engine/pages/metarecord.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/exceptions.h"
#include "engine/model/controls/picture.h"
#include "engine/model/controls/controltypes.h"
#include "engine/pages/metafile.h"

namespace vexil {

namespace {

// The smallest length of each record type (the header and every fixed payload field); 0 for a
// type the reader does not know, whose framing alone is checked.
int32_t MinimumLength(int32_t type) {
    // Each value has to reach past the last fixed field that Check reads for the type, since Check
    // reads without further length tests. The picture index, for example, is an int32 at 48, so
    // the record needs 52 bytes. A type added to Check needs its length here too.
    switch (type) {
        case kRecReserved0: return 8;
        case kRecTextAt: return 16;
        case kRecRotateText: return 24;
        // The 32 byte header plus one UTF-16 unit, so a character record cannot be empty.
        case kRecChar: return 34;
        case kRecTextInRect: return 28;
        case kRecFormatText: return kFormatTextShort;
        case kRecTextLayout: return 28;
        case kRecTextLayoutLines: return 36;
        case kRecTextReference: return 12;
        case kRecBarcode: return kBarcodeTextOffset;
        case kRecSystemIcon:
        case kRecPicture: return 52;
        case kRecMoveTo:
        case kRecLineTo: return 16;
        case kRecRectangle:
        case kRecEllipse: return 24;
        case kRecRoundRect: return 32;
        case kRecArc:
        case kRecEllipseArc: return 48;
        case kRecCurveTo: return 32;
        case kRecLine: return 24;
        case kRecInnerHorzLine:
        case kRecInnerVertLine: return 40;
        case kRecBorderSides: return 48;
        case kRecPixel: return 20;
        case kRecGradientFill: return 36;
        case kRecClosePath:
        case kRecStrokePath:
        case kRecFillPath:
        case kRecStrokeAndFillPath:
        case kRecClipPath: return 8;
        case kRecFillColor:
        case kRecPenColor:
        case kRecPenStyle:
        case kRecFont:
        case kRecTextColor: return 12;
        case kRecPenWidth:
        case kRecCharSpacing:
        case kRecTextAngle:
        case kRecTextWidthRatio: return 16;
        case kRecSave:
        case kRecRestore: return 8;
        case kRecClipRect: return 24;
        case kRecResetClip:
        case kRecPopAllClips: return 8;
        case kRecRotate: return 16;
        case kRecScale: return 24;
        case kRecTranslate: return 16;
        case kRecCellBox:
        case kRecCellBox + kRecCellFixedOffset:
            return kCellBoxLength;
        case kRecCellText:
        case kRecCellText + kRecCellFixedOffset:
            return kCellTextHeader;
        case kRecCellNumber:
        case kRecCellNumber + kRecCellFixedOffset:
            return kCellNumberHeader;
        case kRecCellPicture:
        case kRecCellPicture + kRecCellFixedOffset:
            return kCellPictureLength;
        default: return 0;
    }
}

// A range test on the numeric codes: a type whose code lies between the two ends counts as text
// that a reference record may point to.
bool IsTextType(int32_t type) {
    return type >= kRecTextAt && type <= kRecFormatText;
}

// Pen widths are pixels; beyond this the unit conversions of the surfaces leave int32.
constexpr double kMaxPenWidth = 1000000.0;

// Where the coordinates of a record lie: the first int32 and how many follow.
struct CoordinateFields {
    int32_t at = 0;
    int32_t count = 0;
};

// The fields are 4 bytes apart, so {8, 3} stands for the int32 values at 8, 12 and 16. A type that
// is neither listed nor a cell record gets a count of 0, and its coordinates go unchecked.
CoordinateFields CoordinatesOf(int32_t type) {
    switch (type) {
        case kRecTextAt:
        case kRecRotateText:
        case kRecMoveTo:
        case kRecLineTo:
        case kRecPixel:
        case kRecTranslate: return {8, 2};
        case kRecArc:
        case kRecInnerHorzLine:
        case kRecInnerVertLine: return {8, 3};
        case kRecChar:
        case kRecTextInRect:
        case kRecFormatText:
        case kRecTextLayout:
        case kRecTextLayoutLines:
        case kRecBarcode:
        case kRecSystemIcon:
        case kRecPicture:
        case kRecRectangle:
        case kRecEllipse:
        case kRecEllipseArc:
        case kRecLine:
        case kRecBorderSides:
        case kRecGradientFill:
        case kRecClipRect: return {8, 4};
        case kRecRoundRect:
        case kRecCurveTo: return {8, 6};
        default:
            return IsCellRecordType(type) ? CoordinateFields{8, 4} : CoordinateFields{};
    }
}

}  // namespace

// Gives the offset at which the text units start, or 0 for a type that is not listed. For a format
// text the answer depends on the flag byte at 28, so at least 29 bytes of the record must be
// readable.
int32_t TextRecordHeaderSize(const uint8_t* record) {
    int32_t type;
    std::memcpy(&type, record, 4);
    switch (type) {
        case kRecTextAt: return 16;
        case kRecRotateText: return 24;
        case kRecChar: return 32;
        case kRecTextInRect: return 28;
        case kRecFormatText:
            return (record[28] & kFormatFlagExtended) ? kFormatTextExtended : kFormatTextShort;
        default: return 0;
    }
}

namespace {

// The int32 fields of the barcode settings in their stored order.
int32_t CvxBarcodeBaseImpl::* const kBarcodeInts[] = {
    &CvxBarcodeBaseImpl::BarDPI,           &CvxBarcodeBaseImpl::Alignment,
    &CvxBarcodeBaseImpl::BarcodeType,      &CvxBarcodeBaseImpl::CaptionPosition,
    &CvxBarcodeBaseImpl::CaptionAlignment, &CvxBarcodeBaseImpl::Direction,
    &CvxBarcodeBaseImpl::PDF417Rows,       &CvxBarcodeBaseImpl::PDF417Columns,
    &CvxBarcodeBaseImpl::PDF417ErrorLevel, &CvxBarcodeBaseImpl::QRCodeVersion,
    &CvxBarcodeBaseImpl::QRCodeErrorLevel, &CvxBarcodeBaseImpl::QRCodeMask,
    &CvxBarcodeBaseImpl::DtmxEncoding,     &CvxBarcodeBaseImpl::DtmxMatrixSize,
    &CvxBarcodeBaseImpl::DtmxModuleSize,
};
// Two 8 byte numbers, fifteen int32 fields and two flag bytes: 16 + 60 + 2 = 78 bytes must fit in
// the block. A field added to the table moves both flags, and so changes the stored layout.
static_assert(16 + sizeof(kBarcodeInts) / sizeof(kBarcodeInts[0]) * 4 + 2 <= kBarcodeSettingsSize);

}  // namespace

// Clearing the block first gives the bytes behind the last flag a fixed value, so equal settings
// give equal bytes. The numbers are copied in the byte order of the machine.
void WriteBarcodeSettings(const CvxBarcodeBaseImpl& settings, uint8_t out[kBarcodeSettingsSize]) {
    std::memset(out, 0, kBarcodeSettingsSize);
    std::memcpy(out, &settings.BarWidth, 8);
    std::memcpy(out + 8, &settings.BarRatio, 8);
    int32_t at = 16;
    for (auto field : kBarcodeInts) {
        std::memcpy(out + at, &(settings.*field), 4);
        at += 4;
    }
    out[at] = settings.CheckSum ? 1 : 0;
    out[at + 1] = settings.PDF417Simple ? 1 : 0;
}

// Must read in exactly the order WriteBarcodeSettings writes; both walk kBarcodeInts, which keeps
// the int32 fields in step. A nonzero flag byte counts as true, and the values are taken over
// without a range check.
void ReadBarcodeSettings(const uint8_t in[kBarcodeSettingsSize], CvxBarcodeBaseImpl& settings) {
    std::memcpy(&settings.BarWidth, in, 8);
    std::memcpy(&settings.BarRatio, in + 8, 8);
    int32_t at = 16;
    for (auto field : kBarcodeInts) {
        std::memcpy(&(settings.*field), in + at, 4);
        at += 4;
    }
    settings.CheckSum = in[at] != 0;
    settings.PDF417Simple = in[at + 1] != 0;
}

// The text runs from the given offset to the record end. An offset at or past the end gives an
// empty string, and an odd last byte is dropped: length 21 from offset 16 leaves 5 bytes, hence 2
// units.
std::u16string MetafileRecordView::TextFrom(int32_t at) const {
    const int32_t units = at < length ? (length - at) / 2 : 0;
    std::u16string text(static_cast<size_t>(units), u'\0');
    if (units > 0) std::memcpy(text.data(), data + at, static_cast<size_t>(units) * 2);
    return text;
}

// Null bytes or a negative size become an empty page, so the first Next returns false. Without
// resources the index checks for layouts, pictures and fonts are left out.
MetafileRecordReader::MetafileRecordReader(const uint8_t* bytes, int32_t size,
                                           const MetafileResources* resources)
    : bytes_(bytes), size_(bytes ? std::max(size, 0) : 0), resources_(resources) {}

// Never returns, and the checks lean on that: code after a failed test would read fields that do
// not exist. INT32_MIN as type means that no type could be read, and leaves it out of the message.
void MetafileRecordReader::Fail(int32_t offset, int32_t type, const char* what) const {
    std::string text = kInvalidPageDataText;
    text += " Offset " + std::to_string(offset);
    if (type != INT32_MIN) text += ", type " + std::to_string(type);
    text += ": ";
    text += what;
    text += ".";
    throw marvane::CvxException(text.c_str());
}

inline const char* MetafileRecordReader::TextLayoutFault(const uint8_t* record) const {
    // Each coordinate in [-kMaxPageCoordinate, kMaxPageCoordinate]: shifted by the limit, in
    // [0, 2 x limit] as an unsigned number (anything outside wraps above it).
    int32_t v[4];
    std::memcpy(v, record + 8, sizeof v);
    constexpr uint32_t kShift = static_cast<uint32_t>(kMaxPageCoordinate);
    constexpr uint32_t kSpan = 2 * kShift;
    // With a limit L, -L becomes 0 and L becomes 2L, both accepted, while -L - 1 wraps to the
    // largest uint32 and is refused. The single & evaluates all four tests without branching
    // between them.
    const bool inRange = (static_cast<uint32_t>(v[0]) + kShift <= kSpan) &
                         (static_cast<uint32_t>(v[1]) + kShift <= kSpan) &
                         (static_cast<uint32_t>(v[2]) + kShift <= kSpan) &
                         (static_cast<uint32_t>(v[3]) + kShift <= kSpan);
    if (!inRange) return "a coordinate is out of range";
    if (resources_) {
        int32_t index;
        std::memcpy(&index, record + 24, 4);
        if (index < 0 || static_cast<size_t>(index) >= resources_->layouts.size())
            return "the text layout index is out of range";
    }
    return nullptr;
}

// Returns false only at the page end; a damaged record throws instead. On false the view is left
// untouched.
bool MetafileRecordReader::Next(MetafileRecordView& out) {
    if (position_ >= size_) return false;
    const int32_t left = size_ - position_;
    // 28 bytes cover the header, the rectangle at 8 to 23 and the index at 24, which is all that
    // TextLayoutFault reads.
    if (left >= 28) {
        // Most records of a page are text layouts: their checks (Check's first case) in one
        // pass here, any failure left to the full path for its message. Not a text type: no
        // start to remember.
        const uint8_t* data = bytes_ + position_;
        int32_t type, length;
        std::memcpy(&type, data, 4);
        std::memcpy(&length, data + 4, 4);
        if (type == kRecTextLayout && length >= 28 && length <= left && !TextLayoutFault(data)) {
            out.data = data;
            out.offset = position_;
            out.type = type;
            out.length = length;
            position_ += length;
            return true;
        }
    }
    return NextChecked(out);
}

// Out of line, so that Next's own path stays small.
[[gnu::noinline]] bool MetafileRecordReader::NextChecked(MetafileRecordView& out) {
    const int32_t left = size_ - position_;
    // Type and length can only be read once 8 bytes are known to remain. A tail of 1 to 7 bytes is
    // therefore a fault, not a quiet end of the page.
    if (left < kRecordHeaderSize) Fail(position_, INT32_MIN, "the record header is cut off");
    MetafileRecordView r;
    r.data = bytes_ + position_;
    r.offset = position_;
    std::memcpy(&r.type, r.data, 4);
    std::memcpy(&r.length, r.data + 4, 4);
    // A length of at least 8 also guarantees that the reader advances; a length of 0 would
    // otherwise return the same record for ever.
    if (r.length < kRecordHeaderSize) Fail(r.offset, r.type, "the length is below 8");
    // Comparing with the bytes left, instead of adding the length to the position, cannot overflow
    // for a huge stored length.
    if (r.length > left) Fail(r.offset, r.type, "the length reaches past the page end");
    Check(r);
    // Stored only after Check has passed, so a reference can never lead to an unchecked record.
    // The position only grows, which keeps the list ascending for the binary search.
    if (IsTextType(r.type)) textStarts_.push_back(r.offset);
    position_ += r.length;
    out = r;
    return true;
}

// Reads the target's header without any test, because Check has already matched the offset at 8
// against the accepted text starts. The target lies earlier on the same page.
MetafileRecordView MetafileRecordReader::Referenced(const MetafileRecordView& reference) const {
    MetafileRecordView r;
    r.offset = reference.Int(8);
    r.data = bytes_ + r.offset;
    std::memcpy(&r.type, r.data, 4);
    std::memcpy(&r.length, r.data + 4, 4);
    return r;
}

void MetafileRecordReader::Check(const MetafileRecordView& r) {
    if (r.type == kRecTextLayout) {
        // Most records of a page: the length, the rectangle, the index.
        if (r.length < 28) Fail(r.offset, r.type, "the record is shorter than its fields");
        if (const char* fault = TextLayoutFault(r.data)) Fail(r.offset, r.type, fault);
        return;
    }
    const int32_t minimum = MinimumLength(r.type);
    // Has to come before the reads below, which trust the fixed fields to be present. An unknown
    // type has minimum 0 and passes.
    if (r.length < minimum) Fail(r.offset, r.type, "the record is shorter than its fields");
    const CoordinateFields coordinates = CoordinatesOf(r.type);
    // A cell record's top and bottom (the odd ones of its rectangle) may go deeper.
    const bool cell = IsCellRecordType(r.type);
    for (int32_t i = 0; i < coordinates.count; ++i) {
        const int32_t v = r.Int(coordinates.at + 4 * i);
        // For a cell, i = 1 and i = 3 are the values at 12 and 20, top and bottom. Only their
        // upper limit differs; the lower one is the same for all coordinates.
        const int32_t most = cell && i % 2 == 1 ? kMaxCellDepth : kMaxPageCoordinate;
        if (v > most || v < -kMaxPageCoordinate)
            Fail(r.offset, r.type, "a coordinate is out of range");
    }
    auto finite = [&](int32_t at) {
        if (!std::isfinite(r.Double(at))) Fail(r.offset, r.type, "a number is not finite");
    };
    auto penWidth = [&](int32_t at) {
        const double w = r.Double(at);
        // The isfinite test is needed beside the comparison, since NaN compares false with
        // everything and would slip through. Negative widths pass within the same limit.
        if (!std::isfinite(w) || std::fabs(w) > kMaxPenWidth)
            Fail(r.offset, r.type, "the pen width is out of range");
    };
    auto evenText = [&](int32_t at) {
        if ((r.length - at) % 2 != 0) Fail(r.offset, r.type, "the text has an odd byte count");
    };
    switch (r.type) {
        case kRecTextAt:
        case kRecTextInRect: evenText(TextRecordHeaderSize(r.data)); break;
        case kRecRotateText:
            finite(16);
            evenText(24);
            break;
        case kRecChar: {
            const uint32_t cp = r.UInt(28);
            // 32 header bytes plus one unit or a surrogate pair; the minimum alone would also let
            // 35 or 40 through.
            if (r.length != 34 && r.length != 36)
                Fail(r.offset, r.type, "the character is not one or two units");
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                Fail(r.offset, r.type, "the code point is not a character");
            break;
        }
        case kRecFormatText:
            if (r.Byte(28) & kFormatFlagExtended) {
                // MinimumLength covers only the short form, so the longer header must be proved
                // before its numbers are read and before the text length is taken from it.
                if (r.length < kFormatTextExtended)
                    Fail(r.offset, r.type, "the extended block is cut off");
                for (int32_t at = 32; at < kFormatTextExtended; at += 8) finite(at);
            }
            evenText(TextRecordHeaderSize(r.data));
            break;
        case kRecTextLayout:
        case kRecTextLayoutLines: {
            // The index only: the player reads the layout once, and fails a record whose
            // layout is gone.
            if (resources_) {
                const int32_t index = r.Int(24);
                if (index < 0 || static_cast<size_t>(index) >= resources_->layouts.size())
                    Fail(r.offset, r.type, "the text layout index is out of range");
            }
            // Only the signs are tested here, not whether the lines exist in the layout.
            if (r.type == kRecTextLayoutLines && (r.Int(28) < 0 || r.Int(32) < 0))
                Fail(r.offset, r.type, "the line range is negative");
            break;
        }
        case kRecTextReference: {
            const int32_t target = r.Int(8);
            // With text records at 0 and 40, the targets 0 and 40 are accepted, while 16, a
            // negative offset or the start of a non-text record is refused.
            if (!std::binary_search(textStarts_.begin(), textStarts_.end(), target))
                Fail(r.offset, r.type, "the reference does not start an earlier text record");
            break;
        }
        case kRecBarcode:
            // The settings block begins with BarWidth and BarRatio, the two 8 byte numbers of
            // WriteBarcodeSettings.
            finite(kBarcodeSettingsOffset);
            finite(kBarcodeSettingsOffset + 8);
            evenText(kBarcodeTextOffset);
            break;
        case kRecPicture:
            if (resources_) {
                const int32_t index = r.Int(48);
                if (index < 0 || index >= resources_->PictureCount())
                    Fail(r.offset, r.type, "the picture index is out of range");
            }
            break;
        case kRecArc:
        case kRecEllipseArc:
            finite(24);
            finite(32);
            break;
        case kRecInnerHorzLine:
        case kRecInnerVertLine: penWidth(24); break;
        case kRecBorderSides: penWidth(32); break;
        case kRecPenWidth: penWidth(8); break;
        case kRecFont:
            if (resources_) {
                const int32_t index = r.Int(8);
                // Unlike the layout and picture indexes, -1 is accepted here, so whoever uses the
                // font index must handle it.
                if (index < -1 || index >= resources_->FontCount())
                    Fail(r.offset, r.type, "the font index is out of range");
            }
            break;
        case kRecCharSpacing:
        case kRecTextAngle:
        case kRecTextWidthRatio:
        case kRecRotate: finite(8); break;
        case kRecScale:
            finite(8);
            finite(16);
            break;
        default:
            if (IsCellRecordType(r.type)) CheckCell(r);
            break;
    }
}

// Runs at the end of Check, when the length and coordinate limits already hold.
void MetafileRecordReader::CheckCell(const MetafileRecordView& r) {
    // The grid reads texts in place: every cell record starts and ends on a UTF-16 unit.
    if ((r.offset % 2) != 0 || (r.length % 2) != 0)
        Fail(r.offset, r.type, "the cell record is not aligned to two bytes");
    // Equal edges are allowed, so a cell may have no width or no height.
    if (r.Int(8) > r.Int(16) || r.Int(12) > r.Int(20))
        Fail(r.offset, r.type, "the cell rectangle is inverted");
    // Cell types come in two forms, the plain code and the same code plus kRecCellFixedOffset;
    // both share one layout, so the offset is taken off before comparing.
    const int32_t type = r.type > kRecCellFixedOffset ? r.type - kRecCellFixedOffset : r.type;
    if (type == kRecCellNumber && !std::isfinite(r.Double(kCellPayloadOffset)))
        Fail(r.offset, r.type, "a number is not finite");
}

// Adds one record at the end of the buffer. The values are stored unchecked, and the reader later
// refuses an inverted rectangle, a number that is not finite or a record at an odd offset. The
// text must not lie inside the output buffer, because growing it may move the bytes before they
// are copied.
void AppendCellRecord(std::vector<uint8_t>& out, const CellRecordFields& f) {
    const int32_t type = f.type > kRecCellFixedOffset ? f.type - kRecCellFixedOffset : f.type;
    // Boxes and pictures carry no text, so a unit count given for them is ignored; a negative
    // count becomes 0.
    const int32_t units =
        type == kRecCellText || type == kRecCellNumber ? std::max(f.textUnits, 0) : 0;
    // Three text units, for example, add 6 bytes to the header of a text or number record. Any
    // type other than box, picture and number is laid out as text.
    const int32_t length = type == kRecCellBox       ? kCellBoxLength
                           : type == kRecCellPicture ? kCellPictureLength
                           : type == kRecCellNumber  ? kCellNumberHeader + 2 * units
                                                     : kCellTextHeader + 2 * units;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    uint8_t* p = out.data() + at;
    auto put = [&](int32_t offset, const void* v, size_t n) { std::memcpy(p + offset, v, n); };
    // Writes the type as given, including kRecCellFixedOffset, so the reader can tell the two
    // forms apart.
    put(0, &f.type, 4);
    put(4, &length, 4);
    put(8, &f.rect, 16);
    put(kCellObjectOffset, &f.object, sizeof f.object);
    put(kCellFillColorOffset, &f.fillColor, 4);
    put(kCellTextColorOffset, &f.textColor, 4);
    // A box record ends its fields with the colours; the offsets used below belong to the longer
    // records.
    if (type == kRecCellBox) return;
    put(kCellFontOffset, &f.font, 4);
    p[kCellAlignOffset] = f.alignment;
    p[kCellFlagsOffset] = f.flags;
    p[kCellFlagsOffset + 1] = p[kCellFlagsOffset + 2] = 0;
    if (type == kRecCellPicture) put(kCellPayloadOffset, &f.image, sizeof f.image);
    if (type == kRecCellNumber) put(kCellPayloadOffset, &f.value, 8);
    if (units > 0)
        put(type == kRecCellNumber ? kCellNumberHeader : kCellTextHeader, f.text,
            static_cast<size_t>(units) * 2);
}

// Makes room for n more bytes in heap_ and returns the start of the new part. With 60 bytes held
// and n = 16, the size becomes 76 and the result points at byte 60. The pointer holds only until
// the vector next reallocates.
uint8_t* MetafileRecordBuilder::GrowOnHeap(size_t n) {
    if (heap_.empty()) {
        // The first move to the heap carries over what inline_ holds. Reserving first, for at
        // least the old and new bytes together, lets the copy and the resize below share one
        // allocation.
        heap_.reserve(std::max(reserve_, size_ + n));
        heap_.assign(inline_, inline_ + size_);
    }
    heap_.resize(size_ + n);
    size_ += n;
    return heap_.data() + size_ - n;
}

}  // namespace vexil
