// The .xls saver of the spreadsheet export: a BIFF8 workbook stream in a compound file.
//
// The Workbook stream: the globals (BOF, code page 1200, window, fonts, number formats, the
// cell formats after the 16 built-in ones, the Normal style, the palette, one BOUNDSHEET per
// sheet with its stream offset, the drawing group of the pictures, the shared strings split by
// CONTINUE records, EOF), then per sheet its substream (BOF, default row height, page breaks,
// margins, page setup, column widths, dimensions, rows, cells, the drawing of its pictures,
// window, merged ranges, EOF). Records hold at most 8,224
// bytes of data.
//
// The compound file: 512-byte sectors; the stream (padded to 4,096 bytes, so that it never
// belongs in the mini stream), one directory sector (root and "Workbook"), the FAT sectors and,
// once the FAT passes 109 sectors (workbooks over about 7 MB), DIFAT sectors.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/exceptions.h"
#include "core/package.h"
#include "export/pdf/pdfstream.h"
#include "export/xlsbook.h"

namespace vexil {

namespace {
namespace biffsaver_detail {

constexpr size_t kMaxRecordData = 8224;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr int32_t kFirstCellXf = 16;
constexpr int32_t kFirstCustomFormat = 164;

// Bytes in one C-heap buffer (the workbook's buffer becomes the package's block).
class Bytes {
public:
    Bytes() = default;
    Bytes(const Bytes& other) { raw(other.data(), other.size()); }
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { std::free(data_); }

    void u8(uint32_t v) {
        Reserve(1);
        data_[size_++] = uint8_t(v);
    }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void f64(double v) { raw(&v, 8); }
    void raw(const void* p, size_t n) {
        if (n == 0) return;
        Reserve(n);
        std::memcpy(data_ + size_, p, n);
        size_ += n;
    }
    // Appends `n` zero bytes.
    void zeros(size_t n) {
        Reserve(n);
        std::memset(data_ + size_, 0, n);
        size_ += n;
    }
    const uint8_t* data() const { return data_; }
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data_[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    // Room for `n` bytes in all, taken at once (pages never written cost no memory).
    void ReserveTotal(size_t n) {
        if (n > size_) Reserve(n - size_);
    }
    // Hands the buffer over (the caller frees it).
    void* Release() {
        void* p = data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return p;
    }

private:
    void Reserve(size_t n) {
        if (n <= capacity_ - size_) return;
        const size_t capacity = std::max(size_ + n, std::max<size_t>(256, capacity_ + capacity_ / 2));
        auto* grown = static_cast<uint8_t*>(std::realloc(data_, capacity));
        if (!grown) throw std::bad_alloc();
        data_ = grown;
        capacity_ = capacity;
    }
    uint8_t* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// Whether every unit fits in one byte (the compressed form of a BIFF8 string).
bool Compressible(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

// A surrogate without its partner (readers refuse the text) becomes U+FFFD.
char16_t UnitAt(std::u16string_view text, size_t i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF)
        return i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? c : u'\xFFFD';
    if (c >= 0xDC00 && c <= 0xDFFF)
        return i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF ? c : u'\xFFFD';
    return c;
}

// `count` units of `text` from `at` (the whole text gives the context of its surrogates).
void Chars(Bytes& b, std::u16string_view text, bool compressed, size_t at = 0,
           size_t count = std::u16string_view::npos) {
    const size_t end = count == std::u16string_view::npos ? text.size() : at + count;
    for (size_t i = at; i < end; ++i) {
        if (compressed)
            b.u8(text[i]);
        else
            b.u16(UnitAt(text, i));
    }
}

// A string with a 16-bit (XLUnicodeString) or 8-bit (ShortXLUnicodeString) count.
void String16(Bytes& b, std::u16string_view text) {
    const bool compressed = Compressible(text);
    b.u16(uint32_t(text.size()));
    b.u8(compressed ? 0 : 1);
    Chars(b, text, compressed);
}

void String8(Bytes& b, std::u16string_view text) {
    text = text.substr(0, 255);
    const bool compressed = Compressible(text);
    b.u8(uint32_t(text.size()));
    b.u8(compressed ? 0 : 1);
    Chars(b, text, compressed);
}

class Stream {
public:
    Bytes out;
    void Record(uint16_t type, const Bytes& body) { Record(type, body.data(), body.size()); }
    void Record(uint16_t type, const uint8_t* p, size_t n) {
        out.u16(type);
        out.u16(uint32_t(n));
        out.raw(p, n);
    }
};

void Bof(Stream& s, uint16_t kind) {
    Bytes b;
    b.u16(0x0600);
    b.u16(kind);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0x00000041);
    b.u32(0x00000006);
    s.Record(0x0809, b);
}

void Eof(Stream& s) { s.Record(0x000A, nullptr, 0); }

// The shared strings: SST with CONTINUE records; a string's count and flags never split, its
// characters split at a whole character with the flags byte repeated.
class SharedStrings {
public:
    // Counts a text of a cell; the first of equal texts gets the next index. The text must
    // outlive the table (the book's arena holds it).
    uint32_t Add(std::u16string_view text) {
        ++total_;
        if ((strings_.size() + 1) * 2 > slots_.size()) Grow();
        uint32_t& slot = Slot(text);
        if (slot == kEmpty) {
            slot = uint32_t(strings_.size());
            strings_.push_back(text);
        }
        return slot;
    }
    void Clear() {
        std::vector<uint32_t>().swap(slots_);
        std::vector<std::u16string_view>().swap(strings_);
    }

    void Write(Stream& s) {
        Bytes record;
        record.u32(total_);
        record.u32(uint32_t(strings_.size()));
        uint16_t type = 0x00FC;
        auto flush = [&]() {
            s.Record(type, record);
            record.clear();
            type = 0x003C;
        };
        for (const std::u16string_view text : strings_) {
            const bool compressed = Compressible(text);
            const size_t unit = compressed ? 1 : 2;
            // The header and at least one character in this record.
            if (record.size() + 3 + unit > kMaxRecordData) flush();
            record.u16(uint32_t(text.size()));
            record.u8(compressed ? 0 : 1);
            size_t at = 0;
            while (at < text.size()) {
                size_t room = (kMaxRecordData - record.size()) / unit;
                if (room == 0) {
                    flush();
                    record.u8(compressed ? 0 : 1);
                    room = (kMaxRecordData - record.size()) / unit;
                }
                const size_t n = std::min(room, text.size() - at);
                Chars(record, text, compressed, at, n);
                at += n;
            }
        }
        flush();
    }

private:
    uint32_t total_ = 0;
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    // Open addressing: the slot of a text (its index, or the empty slot it would take).
    uint32_t& Slot(std::u16string_view text) {
        const size_t mask = slots_.size() - 1;
        for (size_t at = std::hash<std::u16string_view>()(text) & mask;; at = (at + 1) & mask) {
            uint32_t& slot = slots_[at];
            if (slot == kEmpty || strings_[slot] == text) return slot;
        }
    }
    void Grow() {
        slots_.assign(std::max<size_t>(1024, slots_.size() * 2), kEmpty);
        const size_t mask = slots_.size() - 1;
        for (uint32_t i = 0; i < strings_.size(); ++i) {
            size_t at = std::hash<std::u16string_view>()(strings_[i]) & mask;
            while (slots_[at] != kEmpty) at = (at + 1) & mask;
            slots_[at] = i;
        }
    }
    std::vector<uint32_t> slots_;
    std::vector<std::u16string_view> strings_;
};

uint32_t PaletteIndex(int32_t code, uint32_t automatic) {
    if (code >= 8 && code < 64) return uint32_t(code);
    return automatic;
}

void FontRecord(Stream& s, const CvxXlsFontEntry& f) {
    Bytes b;
    b.u16(uint32_t(std::max(1.0, std::trunc(f.font.size)) * 20));
    b.u16((f.font.bold ? 0x01 : 0) | (f.font.italic ? 0x02 : 0) | (f.font.strikeout ? 0x08 : 0));
    b.u16(f.color == kXlsBlack ? 0x7FFF : PaletteIndex(f.color, 0x7FFF));
    b.u16(f.font.bold ? 700 : 400);
    b.u16(0);
    b.u8(f.font.underline ? 1 : 0);
    b.u8(0);
    b.u8(uint8_t(f.font.charset));
    b.u8(0);
    String8(b, f.font.faceName);
    s.Record(0x0031, b);
}

void XfRecord(Stream& s, const CvxXlsFormatKey* key, bool style, uint32_t fontIndex,
              uint32_t formatIndex) {
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    if (style) {
        b.u16(0xFFF5);  // locked, a style, no parent
        b.u8(0x20);     // bottom
        b.u8(0);
        b.u8(0);
        b.u8(0xF4);
        b.u32(0);
        b.u32(0);
        b.u16(0x20C0);  // automatic pattern colours
        s.Record(0x00E0, b);
        return;
    }
    const CvxXlsFormatKey k = key ? *key : CvxXlsFormatKey{};
    b.u16((k.locked ? 1 : 0) | (k.hidden ? 2 : 0));  // parent: the Normal style (0)
    const uint32_t alignH = k.alignH == 5 ? 5 : uint32_t(std::clamp(k.alignH, 0, 3));
    b.u8(alignH | (k.wrap ? 0x08 : 0) | (uint32_t(std::clamp(k.alignV, 0, 2)) << 4));
    b.u8(uint32_t(k.rotation));
    b.u8(uint32_t(k.indent & 0x0F) | (k.shrinkToFit ? 0x10 : 0));
    b.u8(0xFC);  // every attribute its own
    auto color = [](int32_t c) { return PaletteIndex(c, 64); };
    b.u32(uint32_t(k.leftStyle & 0xF) | uint32_t(k.rightStyle & 0xF) << 4 |
          uint32_t(k.topStyle & 0xF) << 8 | uint32_t(k.bottomStyle & 0xF) << 12 |
          color(k.leftColor) << 16 | color(k.rightColor) << 23);
    b.u32(color(k.topColor) | color(k.bottomColor) << 7 |
          uint32_t(k.fillPattern & 0x3F) << 26);
    const uint32_t fore = k.patternForeground == kXlsNoColor ? 64 : color(k.patternForeground);
    const uint32_t back = k.patternBackground == kXlsNoColor ? 65 : color(k.patternBackground);
    b.u16(fore | back << 7);
    s.Record(0x00E0, b);
}

uint32_t Twips(int32_t units) {
    const double points = double(units) / 256 * 70 / 96;
    return uint32_t(std::clamp(std::lround(points * 20), 1L, 8189L));
}

// ---- Pictures: drawing records (the Office drawing format's containers) with JPEG, PNG and
// WMF blips. The workbook's drawing group holds the pictures once; each sheet with pictures has a
// drawing of one group shape and one picture frame per placement, anchored to its cells.

// A drawing record header: version and instance, type, length.
void ArtHeader(Bytes& b, uint32_t version, uint32_t instance, uint32_t type, uint32_t length) {
    b.u16(version | instance << 4);
    b.u16(type);
    b.u32(length);
}

// A record body over 8,224 bytes goes on in CONTINUE records.
void LongRecord(Stream& s, uint16_t type, const Bytes& body) {
    size_t at = 0;
    do {
        const size_t n = std::min(kMaxRecordData, body.size() - at);
        s.Record(at == 0 ? type : 0x003C, body.data() + at, n);
        at += n;
    } while (at < body.size());
}

struct SheetDrawing {
    uint32_t id = 0;        // drawing id (from 1), 0 without pictures
    uint32_t firstShape = 0;  // the group shape's id; the pictures follow it
};

// The 16-byte identifier of a picture's bytes.
void PictureUid(Bytes& b, const CvxXlsPicture& p, size_t index) {
    uint64_t h1 = 1469598103934665603ULL, h2 = index + 1;
    for (uint8_t c : p.bytes) {
        h1 = (h1 ^ c) * 1099511628211ULL;
        h2 = h2 * 31 + c;
    }
    for (int i = 0; i < 8; ++i) b.u8(uint32_t(h1 >> (8 * i)));
    for (int i = 0; i < 8; ++i) b.u8(uint32_t(h2 >> (8 * i)));
}

// A picture's blip: its type (5 JPEG, 6 PNG, 3 WMF), its record's instance and type, and the
// bytes that follow the identifier in that record.
struct Blip {
    uint32_t type = 0, instance = 0, record = 0;
    Bytes head;  // the JPEG/PNG tag byte, or the metafile header
    const uint8_t* data = nullptr;
    size_t size = 0;
    marvane::CpdfStream packed;  // a metafile's zlib stream
};

int32_t S16(const uint8_t* b) { return int16_t(uint16_t(b[0] | b[1] << 8)); }

// `deflater` packs metafiles (made on first use).
void BlipOf(const CvxXlsPicture& p, std::unique_ptr<marvane::CpdfDeflater>& deflater, Blip& blip) {
    blip.data = p.bytes.data();
    blip.size = p.bytes.size();
    if (p.kind != 2) {
        const bool png = p.kind == 6;
        blip.type = png ? 6 : 5;
        blip.instance = png ? 0x6E0 : 0x46A;
        blip.record = png ? 0xF01E : 0xF01D;
        blip.head.u8(0xFF);
        return;
    }
    // A metafile blip holds the metafile without its placeable header: the header's bounding
    // box becomes the blip's bounds, its size in EMUs follows from the units per inch. Without
    // a placeable header the bounds are the picture's size in pixels (96 an inch).
    blip.type = 3;
    blip.instance = 0x216;
    blip.record = 0xF01B;
    int32_t left = 0, top = 0, right = p.width, bottom = p.height;
    double emuPerUnit = 9525;  // 914,400 EMUs an inch at 96 pixels an inch
    const uint8_t* b = p.bytes.data();
    if (blip.size >= 22 && (b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24) == 0x9AC6CDD7u) {
        left = S16(b + 6);
        top = S16(b + 8);
        right = S16(b + 10);
        bottom = S16(b + 12);
        const uint32_t inch = uint32_t(b[14] | b[15] << 8);
        emuPerUnit = 914400.0 / (inch ? inch : 1440);
        blip.data += 22;
        blip.size -= 22;
    }
    auto emus = [&](int32_t units) {
        return uint32_t(std::clamp(std::lround(std::abs(units) * emuPerUnit), 0L, 0x7FFFFFFFL));
    };
    // Readers take the metafile as a zlib stream (its header says so, and some never look).
    if (!deflater) deflater = std::make_unique<marvane::CpdfDeflater>();
    deflater->Deflate(blip.data, blip.size, blip.packed);
    blip.head.u32(uint32_t(blip.size));  // uncompressed size
    for (int32_t v : {left, top, right, bottom}) blip.head.u32(uint32_t(v));
    blip.head.u32(emus(right - left));
    blip.head.u32(emus(bottom - top));
    blip.head.u32(uint32_t(blip.packed.size()));  // saved size
    blip.head.u8(0x00);                            // deflated
    blip.head.u8(0xFE);                            // no filter
    blip.data = blip.packed.data();
    blip.size = size_t(blip.packed.size());
}

void WriteDrawingGroup(Stream& s, const CvxXlsBook& book, const std::vector<SheetDrawing>& drawings,
                       const std::vector<uint32_t>& references) {
    uint32_t shapes = 0, count = 0, maxShape = 0;
    Bytes clusters;
    for (size_t i = 0; i < drawings.size(); ++i) {
        if (!drawings[i].id) continue;
        const auto pictures = uint32_t(book.sheets()[i]->pictures.size());
        ++count;
        shapes += pictures + 1;
        maxShape = std::max(maxShape, drawings[i].firstShape + pictures + 1);
        clusters.u32(drawings[i].id);
        clusters.u32(pictures + 2);
    }
    Bytes store;
    uint32_t entries = 0;
    std::unique_ptr<marvane::CpdfDeflater> deflater;
    for (size_t i = 0; i < book.pictures().size(); ++i) {
        const CvxXlsPicture& p = book.pictures()[i];
        if (!references[i]) continue;
        ++entries;
        Blip blip;
        BlipOf(p, deflater, blip);
        const auto blipLength = uint32_t(16 + blip.head.size() + blip.size);
        // Office writes a metafile's Macintosh type as PICT.
        ArtHeader(store, 2, blip.type, 0xF007, 36 + 8 + blipLength);
        store.u8(blip.type);
        store.u8(blip.type == 3 ? 4 : blip.type);
        PictureUid(store, p, i);
        store.u16(0xFF);
        store.u32(8 + blipLength);
        store.u32(references[i]);
        store.u32(0);
        store.u32(0);  // unused, no name, two unused bytes
        ArtHeader(store, 0, blip.instance, blip.record, blipLength);
        PictureUid(store, p, i);
        store.raw(blip.head.data(), blip.head.size());
        store.raw(blip.data, blip.size);
    }
    Bytes group;
    const auto dggLength = uint32_t(16 + clusters.size());
    ArtHeader(group, 0xF, 0, 0xF000, 8 + dggLength + 8 + uint32_t(store.size()));
    ArtHeader(group, 0, 0, 0xF006, dggLength);
    group.u32(maxShape);
    group.u32(count + 1);
    group.u32(shapes);
    group.u32(count);
    group.raw(clusters.data(), clusters.size());
    ArtHeader(group, 0xF, entries, 0xF001, uint32_t(store.size()));
    group.raw(store.data(), store.size());
    LongRecord(s, 0x00EB, group);
}

// The BSE number (from 1) of each picture among those placed.
std::vector<uint32_t> BlipNumbers(const std::vector<uint32_t>& references) {
    std::vector<uint32_t> numbers(references.size(), 0);
    uint32_t n = 0;
    for (size_t i = 0; i < references.size(); ++i)
        if (references[i]) numbers[i] = ++n;
    return numbers;
}

// A column's and a row's size in pixels.
double ColumnPixels(const CvxXlsSheet& sheet, int32_t c) {
    return size_t(c) < sheet.columnWidths.size() ? std::max(1, sheet.columnWidths[size_t(c)]) / 256.0
                                                 : 64.0;
}
double RowPixels(const CvxXlsSheet& sheet, int32_t r) {
    return std::max(1.0, double(sheet.GetRowHeight(r)) / 256 * 70 / 72);
}

// The cell and the offset in it (1/1024 of the column, 1/256 of the row) `pixels` to the right
// of (below) the start of cell `first`.
void Advance(double pixels, int32_t first, bool columns, const CvxXlsSheet& sheet,
             uint32_t& cell, uint32_t& offset) {
    int32_t at = first;
    const int32_t limit = columns ? 255 : 65535;
    for (;;) {
        const double size = columns ? ColumnPixels(sheet, at) : RowPixels(sheet, at);
        if (pixels < size || at >= limit) {
            cell = uint32_t(at);
            offset = uint32_t(std::clamp(pixels / size * (columns ? 1024 : 256), 0.0,
                                         columns ? 1023.0 : 255.0));
            return;
        }
        pixels -= size;
        ++at;
    }
}

void WriteSheetDrawing(Stream& s, const CvxXlsBook& book, const CvxXlsSheet& sheet,
                       const SheetDrawing& drawing, const std::vector<uint32_t>& blips) {
    const auto count = uint32_t(sheet.pictures.size());
    // One picture frame: the shape, its picture, its anchor, its client data.
    auto frame = [&](const CvxXlsSheetPicture& p, uint32_t shape) {
        Bytes b;
        const CvxXlsPicture& picture = book.pictures()[size_t(p.picture)];
        ArtHeader(b, 0xF, 0, 0xF004, 8 + 8 + 8 + 6 + 8 + 18 + 8);
        ArtHeader(b, 2, 75, 0xF00A, 8);
        b.u32(shape);
        b.u32(0x0A00);  // has an anchor and a shape type
        ArtHeader(b, 3, 1, 0xF00B, 6);
        b.u16(0x4104);  // the picture's BSE number
        b.u32(blips[size_t(p.picture)]);
        ArtHeader(b, 0, 0, 0xF010, 18);
        uint32_t colL = 0, dxL = 0, rwT = 0, dyT = 0, colR = 0, dxR = 0, rwB = 0, dyB = 0;
        Advance(p.leftInset, p.firstColumn, true, sheet, colL, dxL);
        Advance(p.topInset, p.firstRow, false, sheet, rwT, dyT);
        double width = 0, height = 0;
        if (picture.naturalSize && picture.width > 0 && picture.height > 0) {
            width = p.leftInset + picture.width;
            height = p.topInset + picture.height;
        } else {
            for (int32_t c = p.firstColumn; c < p.columnEnd; ++c) width += ColumnPixels(sheet, c);
            for (int32_t r = p.firstRow; r < p.rowEnd; ++r) height += RowPixels(sheet, r);
            width = std::max(width - p.rightInset, double(p.leftInset) + 1);
            height = std::max(height - p.bottomInset, double(p.topInset) + 1);
        }
        Advance(width - 0.001, p.firstColumn, true, sheet, colR, dxR);
        Advance(height - 0.001, p.firstRow, false, sheet, rwB, dyB);
        b.u16(0);  // moves and sizes with its cells
        for (uint32_t v : {colL, dxL, rwT, dyT, colR, dxR, rwB, dyB}) b.u16(v);
        ArtHeader(b, 0, 0, 0xF011, 0);
        return b;
    };
    std::vector<Bytes> frames;
    size_t framesLength = 0;
    for (uint32_t i = 0; i < count; ++i) {
        frames.push_back(frame(sheet.pictures[i], drawing.firstShape + 1 + i));
        framesLength += frames.back().size();
    }
    Bytes head;
    const auto groupShape = uint32_t(8 + 8 + 16 + 8 + 8);
    const auto groupLength = uint32_t(groupShape + framesLength);
    ArtHeader(head, 0xF, 0, 0xF002, 8 + 8 + 8 + groupLength);
    ArtHeader(head, 0, drawing.id, 0xF008, 8);
    head.u32(count + 1);
    head.u32(drawing.firstShape + count);
    ArtHeader(head, 0xF, 0, 0xF003, groupLength);
    ArtHeader(head, 0xF, 0, 0xF004, 8 + 16 + 8 + 8);
    ArtHeader(head, 1, 0, 0xF009, 16);
    for (int i = 0; i < 4; ++i) head.u32(0);
    ArtHeader(head, 2, 0, 0xF00A, 8);
    head.u32(drawing.firstShape);
    head.u32(0x0005);  // the group and patriarch
    for (uint32_t i = 0; i < count; ++i) {
        Bytes record = i == 0 ? head : Bytes{};
        record.raw(frames[i].data(), frames[i].size());
        s.Record(0x00EC, record);
        Bytes obj;
        obj.u16(0x15);  // common object data: a picture
        obj.u16(0x12);
        obj.u16(8);
        obj.u16(i + 1);
        obj.u16(0x6011);
        for (int k = 0; k < 12; ++k) obj.u8(0);
        obj.u16(0x07);  // clipboard format: none
        obj.u16(2);
        obj.u16(0xFFFF);
        obj.u16(0x08);  // picture option flags
        obj.u16(2);
        obj.u16(0x0001);
        obj.u32(0);  // end
        s.Record(0x005D, obj);
    }
}

void WriteSheet(Stream& s, const CvxXlsBook& book, CvxXlsSheet& sheet,
                const SheetDrawing& drawing, const std::vector<uint32_t>& blips) {
    Bof(s, 0x0010);
    {
        Bytes b;
        b.u16(0x0001);
        b.u16(Twips(sheet.defaultRowHeight));
        s.Record(0x0225, b);
    }
    std::vector<int32_t> breaks;
    for (int32_t r : sheet.pageBreaks)
        if (r > 0 && r <= 65535 && breaks.size() < 1026) breaks.push_back(r);
    if (!breaks.empty()) {
        Bytes b;
        b.u16(uint32_t(breaks.size()));
        for (int32_t r : breaks) {
            b.u16(uint32_t(r));
            b.u16(0);
            b.u16(255);
        }
        s.Record(0x001B, b);
    }
    const double margins[4] = {sheet.leftMargin, sheet.rightMargin, sheet.topMargin,
                               sheet.bottomMargin};
    for (int i = 0; i < 4; ++i) {
        Bytes b;
        b.f64(margins[i]);
        s.Record(uint16_t(0x0026 + i), b);
    }
    {
        Bytes b;
        b.u16(sheet.paper >= 0 && sheet.paper <= 0xFFFF ? uint32_t(sheet.paper) : 0);
        b.u16(100);
        b.u16(1);
        b.u16(1);
        b.u16(1);
        b.u16(sheet.portrait ? 0x02 : 0x00);
        b.u16(600);
        b.u16(600);
        b.f64(0.5);
        b.f64(0.5);
        b.u16(1);
        s.Record(0x00A1, b);
    }
    for (size_t c = 0; c < sheet.columnWidths.size() && c < 256; ++c) {
        Bytes b;
        b.u16(uint32_t(c));
        b.u16(uint32_t(c));
        const double chars = double(sheet.columnWidths[c]) / 256 / book.maxDigitWidth;
        b.u16(uint32_t(std::clamp(std::lround(chars * 256), 0L, 65535L)));
        b.u16(15);
        b.u16(0);
        b.u16(0);
        s.Record(0x007D, b);
    }
    const int32_t lastRow = sheet.LastRow(), lastColumn = sheet.LastColumn();
    {
        Bytes b;
        b.u32(0);
        b.u32(uint32_t(lastRow + 1));
        b.u16(0);
        b.u16(uint32_t(lastColumn + 1));
        b.u16(0);
        s.Record(0x0200, b);
    }
    // Rows with a height of their own (the first recorded for a row counts).
    std::vector<CvxXlsSheet::RowHeight> heights;
    {
        std::unordered_map<int32_t, bool> seen;
        for (const auto& h : sheet.rowHeights)
            if (seen.emplace(h.row, true).second) heights.push_back(h);
        std::sort(heights.begin(), heights.end(),
                  [](const auto& a, const auto& b) { return a.row < b.row; });
    }
    for (const auto& h : heights) {
        if (h.row > 65535) continue;
        Bytes b;
        b.u16(uint32_t(h.row));
        b.u16(0);
        b.u16(uint32_t(std::max(lastColumn + 1, 1)));
        b.u16(Twips(h.height));
        b.u16(0);
        b.u16(0);
        b.u32(0x00000140);  // custom height
        s.Record(0x0208, b);
    }
    for (const CvxXlsCell& cell : sheet.cells) {
        if (cell.row > 65535 || cell.column > 255) continue;
        Bytes b;
        b.u16(uint32_t(cell.row));
        b.u16(uint32_t(cell.column));
        b.u16(uint32_t(cell.format >= 0 ? cell.format + kFirstCellXf : 15));
        switch (cell.kind) {
            case CvxXlsCell::kNumber:
                b.f64(cell.number);
                s.Record(0x0203, b);
                break;
            case CvxXlsCell::kText:
                b.u32(cell.text.offset);  // the shared string's index by now
                s.Record(0x00FD, b);
                break;
            default:
                s.Record(0x0201, b);
                break;
        }
    }
    if (drawing.id) WriteSheetDrawing(s, book, sheet, drawing, blips);
    {
        Bytes b;
        b.u16(0x06B6);
        b.u16(0);
        b.u16(0);
        b.u32(64);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        s.Record(0x023E, b);
    }
    std::vector<CvxXlsMerge> merges;
    for (const CvxXlsMerge& m : sheet.merges)
        if ((m.firstRow != m.lastRow || m.firstColumn != m.lastColumn) && m.lastRow <= 65535 &&
            m.lastColumn <= 255)
            merges.push_back(m);
    for (size_t at = 0; at < merges.size(); at += 1026) {
        const size_t n = std::min<size_t>(1026, merges.size() - at);
        Bytes b;
        b.u16(uint32_t(n));
        for (size_t i = at; i < at + n; ++i) {
            b.u16(uint32_t(merges[i].firstRow));
            b.u16(uint32_t(merges[i].lastRow));
            b.u16(uint32_t(merges[i].firstColumn));
            b.u16(uint32_t(merges[i].lastColumn));
        }
        s.Record(0x00E5, b);
    }
    Eof(s);
}

// The compound file around the stream named "Workbook", made in the stream's own buffer: its
// first sector is kept free for the header. Returns the buffer (C heap) and its size.
constexpr size_t kSector = 512;

void* CompoundFile(Bytes& file, size_t& size) {
    const size_t streamSize = std::max<size_t>(file.size() - kSector, 4096);
    const size_t dataSectors = (streamSize + kSector - 1) / kSector;
    const size_t dirSectors = 1;
    size_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        const size_t total = dataSectors + dirSectors + fatSectors + difatSectors;
        const size_t needFat = (total + 127) / 128;
        const size_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const size_t dirStart = dataSectors, fatStart = dirStart + dirSectors,
                 difatStart = fatStart + fatSectors;
    const size_t sectors = difatStart + difatSectors;
    // The stream padded to whole sectors (at least 4,096 bytes: never the mini stream's).
    file.zeros(kSector * (1 + dataSectors) - file.size());

    // Directory: root, Workbook, two empty entries.
    auto entry = [&](std::u16string_view name, uint8_t type, uint32_t child, uint32_t start,
                     uint32_t length) {
        const size_t at = file.size();
        for (char16_t c : name) file.u16(c);
        file.zeros(at + 64 - file.size());
        file.u16(name.empty() ? 0 : uint32_t(name.size() + 1) * 2);
        file.u8(type);
        file.u8(1);  // black
        file.u32(0xFFFFFFFF);
        file.u32(0xFFFFFFFF);
        file.u32(child);
        file.zeros(16 + 4 + 16);
        file.u32(start);
        file.u32(length);
        file.u32(0);
    };
    entry(u"Root Entry", 5, 1, kEndOfChain, 0);
    entry(u"Workbook", 2, 0xFFFFFFFF, 0, uint32_t(streamSize));
    entry(u"", 0, 0xFFFFFFFF, 0, 0);
    entry(u"", 0, 0xFFFFFFFF, 0, 0);
    // FAT: the stream's chain, the directory, the FAT and DIFAT sectors, free entries after.
    for (size_t i = 0; i < fatSectors * 128; ++i) {
        uint32_t v = kFreeSector;
        if (i < dataSectors)
            v = i + 1 < dataSectors ? uint32_t(i + 1) : kEndOfChain;
        else if (i == dirStart)
            v = kEndOfChain;
        else if (i >= fatStart && i < difatStart)
            v = kFatSector;
        else if (i >= difatStart && i < sectors)
            v = kDifatSector;
        file.u32(v);
    }
    // DIFAT sectors: the FAT sectors after the first 109, 127 a sector and the next's number.
    for (size_t d = 0; d < difatSectors; ++d) {
        for (size_t i = 0; i < 127; ++i) {
            const size_t f = 109 + d * 127 + i;
            file.u32(f < fatSectors ? uint32_t(fatStart + f) : kFreeSector);
        }
        file.u32(d + 1 < difatSectors ? uint32_t(difatStart + d + 1) : kEndOfChain);
    }
    // The header.
    Bytes head;
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    head.raw(signature, 8);
    head.zeros(16);
    head.u16(0x003E);
    head.u16(0x0003);
    head.u16(0xFFFE);
    head.u16(9);
    head.u16(6);
    head.zeros(6);
    head.u32(0);  // directory sectors (version 3: 0)
    head.u32(uint32_t(fatSectors));
    head.u32(uint32_t(dirStart));
    head.u32(0);
    head.u32(4096);
    head.u32(kEndOfChain);  // no mini FAT
    head.u32(0);
    head.u32(difatSectors ? uint32_t(difatStart) : kEndOfChain);
    head.u32(uint32_t(difatSectors));
    for (size_t i = 0; i < 109; ++i)
        head.u32(i < fatSectors ? uint32_t(fatStart + i) : kFreeSector);
    std::memcpy(file.data(), head.data(), head.size());
    size = file.size();
    return file.Release();
}

}  // namespace biffsaver_detail
}  // namespace

using namespace biffsaver_detail;

void SaveBiffWorkbook(CvxXlsBook& book, marvane::CmvBinDataPackage& out) {
    for (const auto& sheet : book.sheets()) sheet->SplitTallRows();
    if (book.formats().size() > 4000)
        throw marvane::CvxException(
            "Add excel format failed. An .xls workbook holds at most 4,000 cell formats.");
    Stream s;
    // The whole file in one buffer reserved at once: a buffer grown step by step would leave
    // copies of itself behind in the heap. At most 22 bytes a cell, 2 a text unit and 3 a
    // text, the pictures and what the records around them take.
    {
        size_t bound = size_t(1) << 20;
        for (const CvxXlsPicture& p : book.pictures()) bound += p.bytes.size() + 128;
        for (const auto& sheet : book.sheets()) {
            bound += 64 * 1024 + sheet->merges.size() * 8 + sheet->rowHeights.size() * 20 +
                     sheet->pictures.size() * 128;
            for (const CvxXlsCell& cell : sheet->cells)
                bound += 22 + (cell.kind == CvxXlsCell::kText ? 3 + 2 * size_t(cell.text.length) : 0);
        }
        s.out.ReserveTotal(bound + bound / 512 + bound / 64);
    }
    s.out.zeros(kSector);  // the compound file's header goes there
    Bof(s, 0x0005);
    {
        Bytes b;
        b.u16(1200);
        s.Record(0x0042, b);
    }
    {
        Bytes b;
        for (uint32_t v : {0u, 0u, 0x4000u, 0x2000u, 0x38u, 0u, 0u, 1u, 600u}) b.u16(v);
        s.Record(0x003D, b);
    }
    // Fonts: the default font four times (font 4 does not exist), then the entries after it.
    const auto& fonts = book.fonts();
    for (int i = 0; i < 4; ++i) FontRecord(s, fonts[0]);
    for (size_t i = 1; i < fonts.size(); ++i) FontRecord(s, fonts[i]);
    auto fontRecordIndex = [](int32_t entry) {
        if (entry <= 0) return 0u;
        return uint32_t(entry + 4);  // entry 1 is font 5
    };
    const auto& codes = book.numFormats();
    for (size_t i = 0; i < codes.size(); ++i) {
        Bytes b;
        b.u16(uint32_t(kFirstCustomFormat + int32_t(i)));
        String16(b, codes[i]);
        s.Record(0x041E, b);
    }
    for (int i = 0; i < 15; ++i) XfRecord(s, nullptr, true, 0, 0);
    XfRecord(s, nullptr, false, 0, 0);
    for (const CvxXlsFormatKey& key : book.formats())
        XfRecord(s, &key, false, fontRecordIndex(key.font),
                 key.numFormat >= 0 ? uint32_t(kFirstCustomFormat + key.numFormat) : 0);
    {
        Bytes b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        s.Record(0x0293, b);
    }
    {
        Bytes b;
        b.u16(56);
        for (uint32_t bgr : book.palette()) {
            b.u8(bgr & 0xFF);
            b.u8((bgr >> 8) & 0xFF);
            b.u8((bgr >> 16) & 0xFF);
            b.u8(0);
        }
        s.Record(0x0092, b);
    }
    std::vector<size_t> sheetOffsets;
    for (const auto& sheet : book.sheets()) {
        Bytes b;
        sheetOffsets.push_back(s.out.size() + 4);
        b.u32(0);
        b.u8(0);
        b.u8(0);
        String8(b, sheet->name);
        s.Record(0x0085, b);
    }
    // Pictures: each sheet with pictures a drawing; the drawing group holds those placed.
    std::vector<SheetDrawing> drawings(book.sheets().size());
    std::vector<uint32_t> references(book.pictures().size(), 0);
    uint32_t drawingId = 0;
    for (size_t i = 0; i < book.sheets().size(); ++i) {
        const CvxXlsSheet& sheet = *book.sheets()[i];
        if (sheet.pictures.empty()) continue;
        ++drawingId;
        drawings[i] = SheetDrawing{drawingId, drawingId * 1024};
        for (const CvxXlsSheetPicture& p : sheet.pictures) ++references[size_t(p.picture)];
    }
    const std::vector<uint32_t> blips = BlipNumbers(references);
    if (drawingId) WriteDrawingGroup(s, book, drawings, references);
    // The shared strings come before the sheets that use them: the texts are counted first.
    // Each text cell then keeps its string's index in place of its text, and the texts are let
    // go before the sheets are written.
    SharedStrings strings;
    for (const auto& sheet : book.sheets()) {
        sheet->SortCellsByRow();
        for (CvxXlsCell& cell : sheet->cells)
            if (cell.kind == CvxXlsCell::kText && cell.row <= 65535 && cell.column <= 255)
                cell.text.offset = strings.Add(book.Text(cell));
    }
    strings.Write(s);
    strings.Clear();
    book.ReleaseTexts();
    Eof(s);
    for (size_t i = 0; i < book.sheets().size(); ++i) {
        CvxXlsSheet& sheet = *book.sheets()[i];
        s.out.put32(sheetOffsets[i], uint32_t(s.out.size() - kSector));
        WriteSheet(s, book, sheet, drawings[i], blips);
        // The model is saved once: a written sheet's cells are let go.
        std::vector<CvxXlsCell>().swap(sheet.cells);
        if (s.out.size() > size_t(INT32_MAX) - (size_t(1) << 25))
            throw marvane::CvxException(
                "The workbook would reach 2 GB, more than an export holds.");
    }
    size_t size = 0;
    void* block = CompoundFile(s.out, size);
    if (size > size_t(INT32_MAX)) {
        std::free(block);
        throw marvane::CvxException("The workbook would reach 2 GB, more than an export holds.");
    }
    out.Attach(block, int32_t(size));
}

}  // namespace vexil
