// The record format of recorded pages: record types, the framing of a record ({int32 type;
// int32 length including the 8-byte header; payload}), the record builder the recorders write
// with, and the one validating record reader that the player, the text readers, the tests and
// the fuzz target read with. Coordinates are int32 in 1/256 pixel, colours 0x00BBGGRR, angles and
// ratios doubles, texts UTF-16 units; all little-endian, records back to back.
//
// Drawing records hold no addresses: the layout slot of records 6 and 7, the font slot of record
// 64 and the picture slot of record 12 are indexes into the page's resource tables; a type-8
// record holds the byte offset of an earlier text record of its page. The cell records of the cell
// recorder (below) are never played: they hold the address of the report object behind the cell
// and an image reference of the export's writer, read only by the export cell grid of the same
// export while the report lives.
//
// Failure rules: the reader checks every record before it hands it out (a header inside the
// page, a length of at least 8 that covers the type's payload, an even text, table indexes in
// range, type-8 offsets that start an earlier text record, coordinates within
// +-kMaxPageCoordinate (a cell record's top and bottom down to kMaxCellDepth), finite doubles and pen widths within +-1,000,000 pixels; cell records at
// an even offset with an even length and a rectangle that is not inverted) and throws
// CvxException "Play page metadata encountered invalid data." followed by the offset, the type
// and what is wrong. It never reads outside the page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/graphics/geometry.h"

namespace vexil {

struct MetafileResources;
struct CvxBarcodeBaseImpl;

// Record types.
enum MetafileRecordType : int32_t {
    kRecReserved0 = 0,
    kRecTextAt = 1,
    kRecRotateText = 2,
    kRecChar = 3,
    kRecTextInRect = 4,
    kRecFormatText = 5,
    kRecTextLayout = 6,
    kRecTextLayoutLines = 7,
    kRecTextReference = 8,
    kRecBarcode = 10,
    kRecSystemIcon = 11,
    kRecPicture = 12,
    kRecMoveTo = 20,
    kRecLineTo = 21,
    kRecRectangle = 22,
    kRecRoundRect = 25,
    kRecEllipse = 27,
    kRecArc = 30,
    kRecEllipseArc = 31,
    kRecCurveTo = 32,
    kRecLine = 41,
    kRecInnerHorzLine = 42,
    kRecInnerVertLine = 43,
    kRecBorderSides = 44,
    kRecPixel = 46,
    kRecGradientFill = 47,
    kRecClosePath = 50,
    kRecStrokePath = 51,
    kRecFillPath = 52,
    kRecStrokeAndFillPath = 53,
    kRecClipPath = 54,
    kRecFillColor = 60,
    kRecPenWidth = 61,
    kRecPenColor = 62,
    kRecPenStyle = 63,
    kRecFont = 64,
    kRecTextColor = 65,
    kRecCharSpacing = 66,
    kRecTextAngle = 67,
    kRecTextWidthRatio = 68,
    kRecSave = 70,
    kRecRestore = 71,
    kRecClipRect = 72,
    kRecResetClip = 73,
    kRecPopAllClips = 74,
    kRecRotate = 90,
    kRecScale = 91,
    kRecTranslate = 92,
    // Cell records of the cell recorder (never played); 1000 is added for a sole fill control.
    kRecCellBox = 210,
    kRecCellText = 213,
    kRecCellNumber = 214,
    kRecCellPicture = 215,
    kRecCellFixedOffset = 1000,
};

inline constexpr int32_t kRecordHeaderSize = 8;

// The cell records (types 210 to 215), with P the width of a pointer:
//   0 type; 4 length; 8 the cell rectangle (left, top, right, bottom; page coordinates, never
//   inverted); 24 the report object behind the cell (pointer; the control or grid cell whose
//   text or picture it is, for a box the section template; may be null); 24+P fill colour;
//   28+P text colour. A box (210) ends there. Text, number and picture cells go on:
//   32+P the index of the cell's font in the writer's font table (-1: none); 36+P the alignment
//   (a text alignment value, 17 for a turned text); 37+P the flags (kCellFlag*); 38+P two zero
//   bytes; then 213: the text (UTF-16 to the end); 214: the value (double) and the control's
//   display text (UTF-16 to the end); 215: the image reference its writer handed out (pointer
//   sized; 0 for none).
// Lengths: 210 is 32+P, 213 is 40+P+2n, 214 is 48+P+2n, 215 is 40+2P. A cell's span in the
// grid is kept by the grid, not in the record: recorded pages never change.
inline constexpr int32_t kCellPointerSize = static_cast<int32_t>(sizeof(void*));
inline constexpr int32_t kCellObjectOffset = 24;
inline constexpr int32_t kCellFillColorOffset = 24 + kCellPointerSize;
inline constexpr int32_t kCellTextColorOffset = 28 + kCellPointerSize;
inline constexpr int32_t kCellBoxLength = 32 + kCellPointerSize;
inline constexpr int32_t kCellFontOffset = 32 + kCellPointerSize;
inline constexpr int32_t kCellAlignOffset = 36 + kCellPointerSize;
inline constexpr int32_t kCellFlagsOffset = 37 + kCellPointerSize;
inline constexpr int32_t kCellPayloadOffset = 40 + kCellPointerSize;
inline constexpr int32_t kCellTextHeader = kCellPayloadOffset;
inline constexpr int32_t kCellNumberHeader = kCellPayloadOffset + 8;
inline constexpr int32_t kCellPictureLength = kCellPayloadOffset + kCellPointerSize;
// Cell flags: word wrap, end ellipsis, the text is wider than the cell.
inline constexpr uint8_t kCellFlagWordWrap = 1;
inline constexpr uint8_t kCellFlagEllipsis = 2;
inline constexpr uint8_t kCellFlagOverflow = 4;
// The alignment byte of a turned text.
inline constexpr uint8_t kCellAlignTurned = 17;

// The fields of one cell record; AppendCellRecord writes it (the layout above) at the end of
// `out`. `type` may carry the sole-fill offset; `value` is written for 214, `image` for 215,
// `text` for 213 and 214; a box (210) ends after the colours.
struct CellRecordFields {
    int32_t type = 213;
    RECT rect;
    const void* object = nullptr;
    uint32_t fillColor = 0xFFFFFF;
    uint32_t textColor = 0;
    int32_t font = -1;
    uint8_t alignment = 33;
    uint8_t flags = 0;
    double value = 0;
    const char16_t* text = nullptr;
    int32_t textUnits = 0;
    intptr_t image = 0;
};
void AppendCellRecord(std::vector<uint8_t>& out, const CellRecordFields& f);

// Whether a record type is a cell type (with or without the sole-fill offset).
inline bool IsCellRecordType(int32_t type) {
    const int32_t t = type > kRecCellFixedOffset ? type - kRecCellFixedOffset : type;
    return t == kRecCellBox || t == kRecCellText || t == kRecCellNumber || t == kRecCellPicture;
}
// Record 5: flag bits and the start of the extended block.
inline constexpr uint8_t kFormatFlagWordWrap = 1;
inline constexpr uint8_t kFormatFlagEllipsis = 2;
inline constexpr uint8_t kFormatFlagExtended = 8;
inline constexpr int32_t kFormatTextShort = 32;
inline constexpr int32_t kFormatTextExtended = 88;
// Record 10: the fixed barcode settings block and where the text starts.
inline constexpr int32_t kBarcodeSettingsOffset = 48;
inline constexpr int32_t kBarcodeSettingsSize = 88;
inline constexpr int32_t kBarcodeTextOffset = 136;

// The fixed 88-byte form of barcode settings in record 10: doubles BarWidth (0) and BarRatio
// (8); int32 BarDPI, Alignment, BarcodeType, CaptionPosition, CaptionAlignment, Direction,
// PDF417Rows, PDF417Columns, PDF417ErrorLevel, QRCodeVersion, QRCodeErrorLevel, QRCodeMask,
// DtmxEncoding, DtmxMatrixSize, DtmxModuleSize (16 to 75); bytes CheckSum (76) and PDF417Simple
// (77); zero to the end.
void WriteBarcodeSettings(const CvxBarcodeBaseImpl& settings, uint8_t out[kBarcodeSettingsSize]);
void ReadBarcodeSettings(const uint8_t in[kBarcodeSettingsSize], CvxBarcodeBaseImpl& settings);

// Coordinates of a record and the player's accumulated origin stay within +-this value, so
// that the sums and differences the surfaces form never leave int32.
inline constexpr int32_t kMaxPageCoordinate = 0x3FFFFFFF;
// The lowest a cell record's top or bottom may lie. Cell records are never played: the cell grid
// works out their rows in 64 bits, so the one endless page of a cell export may reach as far down
// as the page engine's positions go (short of the saturated int32 maximum, which marks a run
// whose positions ran out).
inline constexpr int32_t kMaxCellDepth = 0x7FFFFFFE;

// The message every invalid record starts with.
inline constexpr char kInvalidPageDataText[] = "Play page metadata encountered invalid data.";

// Where the text of a text record starts (type 1 16, 2 24, 3 32, 4 28, 5 32 or 88 with the
// extended block); 0 for any other type. `record` points at a checked record.
int32_t TextRecordHeaderSize(const uint8_t* record);

// One checked record of a page: where it starts, its type and length, and typed reads of its
// fields (offsets count from the record start and lie inside it).
struct MetafileRecordView {
    const uint8_t* data = nullptr;  // the record start
    int32_t offset = 0;             // within the page
    int32_t type = 0;
    int32_t length = 0;

    int32_t Int(int32_t at) const {
        int32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    uint32_t UInt(int32_t at) const { return static_cast<uint32_t>(Int(at)); }
    double Double(int32_t at) const {
        double v;
        std::memcpy(&v, data + at, 8);
        return v;
    }
    uint8_t Byte(int32_t at) const { return data[at]; }
    RECT Rect(int32_t at) const { return RECT{Int(at), Int(at + 4), Int(at + 8), Int(at + 12)}; }
    const void* Pointer(int32_t at) const {
        const void* v;
        std::memcpy(&v, data + at, sizeof v);
        return v;
    }
    intptr_t PointerSizedInt(int32_t at) const {
        intptr_t v;
        std::memcpy(&v, data + at, sizeof v);
        return v;
    }
    // The units from `at` to the record end.
    std::u16string TextFrom(int32_t at) const;
};

// Reads the records of one page in order, checking each (see the header).
class MetafileRecordReader {
public:
    // `resources` gives the table sizes the indexes are checked against; null skips those
    // checks (the caller then must not use the indexes).
    MetafileRecordReader(const uint8_t* bytes, int32_t size, const MetafileResources* resources);

    // The next record; false after the last. Throws on invalid bytes.
    bool Next(MetafileRecordView& out);
    // The text record a type-8 record refers to (already checked by Next).
    MetafileRecordView Referenced(const MetafileRecordView& reference) const;

private:
    [[noreturn]] void Fail(int32_t offset, int32_t type, const char* what) const;
    void Check(const MetafileRecordView& r);
    // Next for every record but a text layout that passes its checks.
    bool NextChecked(MetafileRecordView& out);
    // Why a text layout record of at least 28 bytes fails Check (its coordinates, then with
    // resources its layout index), or null when it passes.
    const char* TextLayoutFault(const uint8_t* record) const;
    void CheckCell(const MetafileRecordView& r);

    const uint8_t* bytes_;
    int32_t size_;
    int32_t position_ = 0;
    const MetafileResources* resources_;
    std::vector<int32_t> textStarts_;  // offsets of the text records read so far, ascending
};

// The bytes of one built record, borrowed from the builder (valid while it is unchanged) or a
// vector.
struct MetafileRecordBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    MetafileRecordBytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    MetafileRecordBytes(const std::vector<uint8_t>& v) : data(v.data()), size(v.size()) {}
    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(data, data + size); }
};

// Builds one record: the header first, then the fields in order. Records of up to kInline bytes
// (nearly all of them) are built in place without an allocation; longer ones move to the heap.
class MetafileRecordBuilder {
public:
    static constexpr size_t kInline = 64;

    // `reserve`: the expected size, reserved when the record outgrows the inline bytes.
    explicit MetafileRecordBuilder(int32_t type, int32_t reserve = 64)
        : reserve_(reserve > 0 ? static_cast<size_t>(reserve) : 0) {
        Int(type);
        Int(0);
    }
    MetafileRecordBuilder& Int(int32_t v) { return Raw(&v, 4); }
    MetafileRecordBuilder& UInt(uint32_t v) { return Raw(&v, 4); }
    MetafileRecordBuilder& Double(double v) { return Raw(&v, 8); }
    MetafileRecordBuilder& Byte(uint8_t v) { return Raw(&v, 1); }
    MetafileRecordBuilder& Pointer(const void* v) { return Raw(&v, sizeof v); }
    MetafileRecordBuilder& PointerSizedInt(intptr_t v) { return Raw(&v, sizeof v); }
    MetafileRecordBuilder& Zero(int32_t n) {
        if (n > 0) std::memset(Grow(static_cast<size_t>(n)), 0, static_cast<size_t>(n));
        return *this;
    }
    MetafileRecordBuilder& Rect(const RECT& r) {
        return Int(r.left).Int(r.top).Int(r.right).Int(r.bottom);
    }
    MetafileRecordBuilder& Text(const char16_t* text, int32_t units) {
        if (units > 0) Raw(text, units * 2);
        return *this;
    }
    MetafileRecordBuilder& Raw(const void* p, int32_t n) {
        if (n > 0) std::memcpy(Grow(static_cast<size_t>(n)), p, static_cast<size_t>(n));
        return *this;
    }
    // The finished record with its length field set.
    MetafileRecordBytes Finish() {
        uint8_t* bytes = heap_.empty() ? inline_ : heap_.data();
        const auto length = static_cast<int32_t>(size_);
        std::memcpy(bytes + 4, &length, 4);
        return MetafileRecordBytes(bytes, size_);
    }

private:
    // Room for n more bytes at the end; the address of the first. Records that fit the inline
    // bytes (nearly all) take the short way, which the compiler inlines.
    uint8_t* Grow(size_t n) {
        if (heap_.empty() && size_ + n <= kInline) {
            uint8_t* p = inline_ + size_;
            size_ += n;
            return p;
        }
        return GrowOnHeap(n);
    }
    uint8_t* GrowOnHeap(size_t n);

    uint8_t inline_[kInline];
    size_t size_ = 0;
    size_t reserve_;
    std::vector<uint8_t> heap_;  // the bytes once they outgrow inline_
};

}  // namespace vexil
