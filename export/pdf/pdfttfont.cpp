/*
 * Turns one font face into a checked in-memory definition, then answers glyph metrics from it and
 * writes subset font programs for embedding. Construction gets the font bytes, from FreeType's own
 * buffer or a read-only mapping, and decodes the tables into members; the query and writing
 * methods are const and work from those members and the same bytes, which must therefore stay in
 * place. TrueType subsets are assembled here table by table, while CFF subsets go through
 * HarfBuzz. Malformed input throws during construction, so later code can index the decoded arrays
 * using the bounds checked there.
 */
#include "export/pdf/pdfttfont.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_OUTLINE_H

#include <hb-subset.h>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "export/pdf/hbsubsetsoname.h"
#include "export/pdf/pdfobjects.h"
#include "export/pdf/pdfstream.h"
#include "platform/ondemand.h"

namespace marvane {

namespace {

// HarfBuzz's subsetter makes the font programs of CFF fonts only (TrueType subsets are written
// here): it is opened when a document first embeds such a font. Its entry points are named as
// its functions: the calls below find these first.
#define VX_HB_SUBSET_ENTRIES(X)                                                         \
    X(hb_subset_input_create_or_fail) X(hb_subset_input_destroy) X(hb_subset_input_glyph_set) \
    X(hb_subset_input_set) X(hb_subset_input_set_flags) X(hb_subset_or_fail)
// The one list is expanded twice, for the declarations and for the table given to the loader, so a
// function added to it reaches both.
VX_HB_SUBSET_ENTRIES(VX_DECLARE_LIBRARY_ENTRY)
const vexil::platform::LibraryEntry kHbSubsetEntries[] = {VX_HB_SUBSET_ENTRIES(VX_LIBRARY_ENTRY)};
#undef VX_HB_SUBSET_ENTRIES

// Opens the subsetter on the first call (a failure is said once, naming the library and why);
// true when it can be called.
bool LoadHbSubset() {
    // Never destroyed: a document may still be written while the process exits.
    static auto* library = new vexil::platform::OnDemandLibrary(
        VEXIL_HB_SUBSET_LIBRARY, "libharfbuzz-subset", kHbSubsetEntries,
        std::size(kHbSubsetEntries));
    return library->Load();
}

// Bounds the directory's table count before tables_ is sized from it; 625 itself is still
// accepted.
constexpr int kMaxTables = 625;
// Tables and glyph data are appended in pieces of at most this size; the result is the same as one
// large append.
constexpr size_t kCopyPiece = 4096;

// Never returns, so a failed check can call it as a plain statement and the code below it may rely
// on the check.
[[noreturn]] void BadFile() {
    throw CpdfException(kPdfErrFontFile, 0);
}

// Does no bounds check, unlike the stream reader: the caller must already know that both bytes lie
// inside the file.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Keeps only the low 16 bits, high byte first: 0x12345 is written as 23 45. Deltas and offsets
// rely on this cut.
void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}

// Overwrites a field in place and does nothing when its two bytes are not both inside the string,
// so a table copied shorter than expected is left as it is.
void Set16(std::string& s, size_t at, uint32_t v) {
    if (at + 2 > s.size()) return;
    s[at] = static_cast<char>((v >> 8) & 0xFF);
    s[at + 1] = static_cast<char>(v & 0xFF);
}

// The sum of big-endian 32-bit words, the last one padded with zero bytes.
uint32_t CheckSum(const uint8_t* p, size_t n) {
    // The sum wraps modulo 2^32, as sfnt checksums do. Bytes 00 01 00 00 80 give 0x00010000 +
    // 0x80000000 = 0x80010000. Because the tail counts as zero-padded, a table sums to the same
    // value before and after it is padded in the file.
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        sum += (static_cast<uint32_t>(p[i]) << 24) | (static_cast<uint32_t>(p[i + 1]) << 16) |
               (static_cast<uint32_t>(p[i + 2]) << 8) | p[i + 3];
    if (i < n) {
        uint8_t last[4] = {0, 0, 0, 0};
        std::memcpy(last, p + i, n - i);
        sum += (static_cast<uint32_t>(last[0]) << 24) | (static_cast<uint32_t>(last[1]) << 16) |
               (static_cast<uint32_t>(last[2]) << 8) | last[3];
    }
    return sum;
}

// The position is also the detail number of the missing-table exception; a tag outside the list,
// such as "CFF ", gives -1.
int TagIndex(const char* tag) {
    for (int i = 0; i < CpdfTTFontDef::kSubsetTableCount; ++i)
        if (std::memcmp(CpdfTTFontDef::kSubsetTags[i], tag, 4) == 0) return i;
    return -1;
}

// Byte length of a composite glyph's component record after flags and glyph index.
size_t ComponentTail(uint16_t flags) {
    // The two arguments take 4 bytes as words or 2 as bytes. One scale adds 2 bytes, separate x
    // and y scales 4, a full matrix 8, and at most one of these applies. Flags 0x0041 give 4 + 4 =
    // 8, so with flags and glyph index the whole record is 12 bytes.
    size_t n = (flags & 0x0001) ? 4 : 2;
    if (flags & 0x0008)
        n += 2;
    else if (flags & 0x0040)
        n += 4;
    else if (flags & 0x0080)
        n += 8;
    return n;
}

}  // namespace

// The tags stand in ascending byte order, which the table directory requires (capitals before
// small letters). WriteSubset addresses its tables by position in this list, for example 4 for
// glyf, 5 for head and 8 for loca, so a change of order must be made there too.
const char* const CpdfTTFontDef::kSubsetTags[kSubsetTableCount] = {
    "OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
    "hmtx", "loca", "maxp", "name", "post", "prep"};

CpdfFontDef::~CpdfFontDef() = default;

// HarfBuzz's view of a CFF face: a face over the definition's font bytes (never copied), made
// once and shared by every subset of the face (HarfBuzz faces are safe to read from several
// threads).
struct CpdfTTFontDef::CffSubsetter {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    CffSubsetter(const uint8_t* bytes, size_t size, unsigned index) {
        // Read-only mode makes HarfBuzz use the caller's bytes directly, with no destroy callback:
        // the bytes stay the caller's to release and must remain valid while subsets are made.
        blob = hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(size),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        // The index selects the face within a collection. The face takes its own reference to the
        // blob, so the destructor gives back both handles.
        face = hb_face_create(blob, index);
    }
    ~CffSubsetter() {
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

// Takes the bytes from FreeType's stream when it is memory-based, otherwise maps the face's file,
// then parses. A null face, or one without a FreeType face, is an argument error rather than a bad
// font file.
CpdfTTFontDef::CpdfTTFontDef(FontFace* face) : face_(face) {
    if (!face || !face->ftFace()) throw CpdfException(kPdfErrArgument, 0);
    FT_Face ft = face->ftFace();
    // A stream with a base pointer has the whole file in memory. Those bytes are borrowed and
    // mapping_ stays unset, which is how the destructor knows there is nothing to unmap.
    if (ft->stream && ft->stream->base && ft->stream->size) {
        base_ = ft->stream->base;
        size_ = ft->stream->size;
    } else if (face->entry()) {
        // FreeType reads this file through calls: map it read-only instead.
        int fd = ::open(face->entry()->FullPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) BadFile();
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
            ::close(fd);
            BadFile();
        }
        // The size is known to be positive here, since mmap refuses a zero length. The mapping
        // outlives the descriptor, which can therefore be closed before the result is tested.
        void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (m == MAP_FAILED) BadFile();
        mapping_ = m;
        base_ = static_cast<const uint8_t*>(m);
        size_ = static_cast<size_t>(st.st_size);
    } else {
        BadFile();
    }
    // The destructor does not run for an object whose constructor throws, so both handlers release
    // the mapping themselves. The CpdfException handler comes first so that its specific code
    // reaches the caller; other standard exceptions leave as the general font file error.
    try {
        Parse();
    } catch (const CpdfException&) {
        if (mapping_) ::munmap(mapping_, size_);
        throw;
    } catch (const std::exception&) {
        // A read past the end of the file.
        if (mapping_) ::munmap(mapping_, size_);
        BadFile();
    }
}

CpdfTTFontDef::~CpdfTTFontDef() {
    if (mapping_) ::munmap(mapping_, size_);
}

// The order of the steps matters. The head table gives the loca format, maxp the glyph count that
// sizes hmtx and loca, and hhea the number of full metrics. The glyph tops need loca and the glyf
// offset in place, and the CFF heights need the OS/2 values read before them.
void CpdfTTFontDef::Parse() {
    FT_Face ft = face_->ftFace();
    CpdfFTFaceReadStream in(base_, size_);
    uint32_t directory = 0;
    // A file with several faces starts with a collection header: the tag, a version, the face
    // count at byte 8, then one 32-bit directory offset per face from byte 12. A single-face file
    // has its directory at offset 0.
    if (ft->num_faces > 1) {
        uint8_t magic[4];
        in.Read(magic, 4);
        if (std::memcmp(magic, "ttcf", 4) != 0) throw CpdfException(kPdfErrCollectionHeader, 0);
        in.position = 8;
        uint32_t count = in.ReadUInt32();
        // FreeType keeps a named-instance number in the upper bits of face_index; the low 16 bits
        // are the face's place in the collection.
        uint32_t index = static_cast<uint32_t>(ft->face_index & 0xFFFF);
        if (index >= count) throw CpdfException(kPdfErrCollectionHeader2, static_cast<int>(index));
        // Face 2 has its directory offset at 12 + 4 * 2 = 20. The 64-bit sum cannot wrap before it
        // is compared with the file size.
        uint64_t at = 12 + 4ull * index;
        if (at + 4 > size_) BadFile();
        in.position = static_cast<uint32_t>(at);
        directory = in.ReadUInt32();
    }
    ReadDirectory(directory);
    // OpenType with CFF outlines: a "CFF " table and no glyf.
    if (!LookupTable("glyf") && LookupTable("CFF ")) kind_ = kCff;
    ReadHead();
    // The glyph count is the 16-bit field at byte 4 of maxp, hence the minimum length of 6 bytes.
    // A count of zero is refused because glyph 0 serves as the fallback for metrics.
    in.position = FindTable("maxp").offset + 4;
    if (FindTable("maxp").length < 6) BadFile();
    numGlyphs_ = in.ReadUInt16();
    if (numGlyphs_ == 0) BadFile();
    const TableRecord& hhea = FindTable("hhea");
    if (hhea.length < 36) BadFile();
    // Ascender and descender are the signed fields at bytes 4 and 6; the number of full metrics is
    // the last field, at byte 34 of the 36.
    in.position = hhea.offset + 4;
    ascender_ = static_cast<int16_t>(in.ReadUInt16());
    descender_ = static_cast<int16_t>(in.ReadUInt16());
    in.position = hhea.offset + 34;
    numberOfHMetrics_ = in.ReadUInt16();
    ReadCmap();
    ReadHmtx();
    if (kind_ == kTrueType) ReadLoca();
    ReadNames();
    ReadOS2();
    if (kind_ == kTrueType) {
        const TableRecord& glyf = FindTable("glyf");
        glyfOffset_ = glyf.offset;
        glyfLength_ = glyf.length;
        capHeight_ = GlyphTop(0x0048);
        xHeight_ = GlyphTop(0x0078);
    } else {
        ReadCff();
        // The heights OS/2 states, else the tops of the outlines of "H" and "x".
        capHeight_ = os2CapHeight_ > 0 ? os2CapHeight_ : OutlineTop(GetCharIndex(0x0048));
        xHeight_ = os2XHeight_ > 0 ? os2XHeight_ : OutlineTop(GetCharIndex(0x0078));
    }
    defaultAdvance_ = static_cast<int16_t>(hmtx_[0].advance);
}

// Uses a reader of its own, so the caller's position is not disturbed.
void CpdfTTFontDef::ReadDirectory(uint32_t offset) {
    CpdfFTFaceReadStream in(base_, size_);
    in.position = offset;
    sfntVersion_ = in.ReadUInt32();
    numTables_ = in.ReadUInt16();
    if (numTables_ > kMaxTables) BadFile();
    searchRange_ = in.ReadUInt16();
    entrySelector_ = in.ReadUInt16();
    rangeShift_ = in.ReadUInt16();
    tables_.resize(numTables_);
    for (TableRecord& t : tables_) {
        in.Read(t.tag, 4);
        t.checkSum = in.ReadUInt32();
        t.offset = in.ReadUInt32();
        t.length = in.ReadUInt32();
        // Offsets count from the start of the file, also in a collection. Every later direct
        // access through base_ rests on this check. The sum is taken in 64 bits: 0xFFFFFFF0 + 0x20
        // would wrap to 0x10 in 32 bits and pass.
        if (static_cast<uint64_t>(t.offset) + t.length > size_) BadFile();
    }
}

// The first record wins when a tag occurs twice. The result points into tables_, which is not
// resized after the directory has been read. Use this for optional tables, and FindTable where
// absence must throw.
const CpdfTTFontDef::TableRecord* CpdfTTFontDef::LookupTable(const char* tag) const {
    for (const TableRecord& t : tables_)
        if (std::memcmp(t.tag, tag, 4) == 0) return &t;
    return nullptr;
}

const CpdfTTFontDef::TableRecord& CpdfTTFontDef::FindTable(const char* tag) const {
    const TableRecord* t = LookupTable(tag);
    if (!t) throw CpdfException(kPdfErrFontTable, TagIndex(tag));
    return *t;
}

void CpdfTTFontDef::ReadHead() {
    const TableRecord& t = FindTable("head");
    if (t.length < 54) BadFile();
    CpdfFTFaceReadStream in(base_, size_);
    in.position = t.offset;
    // The fields are read in file order without gaps and add up to the 54 bytes checked above, so
    // the calls must keep this order. WriteSubset writes them back in the same sequence.
    in.Read(head_.version, 4);
    head_.fontRevision = in.ReadUInt32();
    head_.checkSumAdjustment = in.ReadUInt32();
    head_.magicNumber = in.ReadUInt32();
    head_.flags = in.ReadUInt16();
    head_.unitsPerEm = in.ReadUInt16();
    in.Read(head_.created, 8);
    in.Read(head_.modified, 8);
    head_.xMin = static_cast<int16_t>(in.ReadUInt16());
    head_.yMin = static_cast<int16_t>(in.ReadUInt16());
    head_.xMax = static_cast<int16_t>(in.ReadUInt16());
    head_.yMax = static_cast<int16_t>(in.ReadUInt16());
    head_.macStyle = in.ReadUInt16();
    head_.lowestRecPPEM = in.ReadUInt16();
    head_.fontDirectionHint = static_cast<int16_t>(in.ReadUInt16());
    head_.indexToLocFormat = static_cast<int16_t>(in.ReadUInt16());
    head_.glyphDataFormat = static_cast<int16_t>(in.ReadUInt16());
    // A zero unitsPerEm would divide every metric by zero.
    if (head_.unitsPerEm == 0) BadFile();
    unitsPerEm_ = head_.unitsPerEm;
    bbox_[0] = head_.xMin;
    bbox_[1] = head_.yMin;
    bbox_[2] = head_.xMax;
    bbox_[3] = head_.yMax;
}

// Chooses one subtable: the first Windows Unicode one in format 4, else the Macintosh Roman one as
// a plain 256-entry byte table. With neither usable the font is refused.
void CpdfTTFontDef::ReadCmap() {
    const TableRecord& t = FindTable("cmap");
    CpdfFTFaceReadStream in(base_, size_);
    const uint64_t end = static_cast<uint64_t>(t.offset) + t.length;
    if (t.length < 4) BadFile();
    in.position = t.offset + 2;
    uint16_t count = in.ReadUInt16();
    // Proves that all the 8-byte encoding records lie inside the table before the loop reads them.
    if (4 + 8ull * count > t.length) BadFile();
    uint64_t windows = 0, mac = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t platform = in.ReadUInt16();
        uint16_t encoding = in.ReadUInt16();
        uint32_t sub = in.ReadUInt32();
        uint64_t at = static_cast<uint64_t>(t.offset) + sub;
        // A record pointing outside the table is passed over rather than failing the font, since
        // another record may still be usable.
        if (at + 2 > end) continue;
        uint16_t format = Get16(base_ + at);
        if (!windows && platform == 3 && encoding == 1 && format == 4) windows = at;
        if (platform == 1 && encoding == 0 && (format == 0 || format == 1)) mac = at;
    }
    if (windows) {
        if (windows + 14 > end) BadFile();
        in.position = static_cast<uint32_t>(windows);
        cmapFormat_ = in.ReadUInt16();
        uint16_t length = in.ReadUInt16();
        in.ReadUInt16();  // language
        uint16_t segCountX2 = in.ReadUInt16();
        in.position += 6;  // searchRange, entrySelector, rangeShift
        // The subtable's stated length is cut to the end of the table, so the arrays below cannot
        // run into the next one.
        uint64_t subEnd = std::min<uint64_t>(windows + length, end);
        size_t segs = segCountX2 / 2;
        // The fixed part is 14 header bytes plus 2 of padding, and each segment has one 16-bit
        // entry in four arrays: 10 segments need 16 + 80 = 96 bytes. An odd doubled count is
        // malformed.
        if (segCountX2 % 2 || windows + 16 + 8ull * segs > subEnd) BadFile();
        auto readArray = [&](auto& array) {
            array.resize(segs);
            for (auto& v : array) v = static_cast<std::remove_reference_t<decltype(v)>>(in.ReadUInt16());
        };
        // The sequence is the file's layout: end codes, padding, start codes, deltas, range
        // offsets. What remains up to the subtable's end becomes the glyph id array; a single
        // leftover byte is ignored.
        readArray(cmapEndCode_);
        in.ReadUInt16();  // reservedPad
        readArray(cmapStartCode_);
        readArray(cmapIdDelta_);
        readArray(cmapIdRangeOffset_);
        while (in.position + 2ull <= subEnd) cmapGlyphIds_.push_back(in.ReadUInt16());
        return;
    }
    if (!mac) BadFile();
    in.position = static_cast<uint32_t>(mac);
    cmapFormat_ = in.ReadUInt16();
    // A format 0 subtable is 6 header bytes and one glyph byte for each of 256 codes, 262 bytes in
    // all.
    if (cmapFormat_ != 0 || mac + 6 + 256 > end) BadFile();
    in.position += 4;  // length, language
    cmapGlyphIds_.resize(256);
    for (uint16_t& g : cmapGlyphIds_) {
        uint8_t b;
        in.Read(&b, 1);
        g = b;
    }
}

void CpdfTTFontDef::ReadHmtx() {
    const TableRecord& t = FindTable("hmtx");
    // A count outside 1..numGlyphs would read past the table or leave glyph 0 without metrics.
    numberOfHMetrics_ = std::clamp<uint16_t>(numberOfHMetrics_, 1, numGlyphs_);
    // Full metrics take 4 bytes, and each glyph after them only a 2-byte side bearing. With 5
    // glyphs and 3 full metrics that is 12 + 4 = 16 bytes. The clamp above keeps the subtraction
    // from going negative.
    uint64_t need = 4ull * numberOfHMetrics_ + 2ull * (numGlyphs_ - numberOfHMetrics_);
    if (need > t.length) BadFile();
    CpdfFTFaceReadStream in(base_, size_);
    in.position = t.offset;
    hmtx_.resize(numGlyphs_);
    for (uint16_t g = 0; g < numberOfHMetrics_; ++g) {
        hmtx_[g].advance = in.ReadUInt16();
        hmtx_[g].lsb = static_cast<int16_t>(in.ReadUInt16());
    }
    // The remaining glyphs share the last stated advance, so hmtx_ ends up with a complete entry
    // for each glyph and lookups need no special case.
    for (uint32_t g = numberOfHMetrics_; g < numGlyphs_; ++g) {
        hmtx_[g].advance = hmtx_[numberOfHMetrics_ - 1].advance;
        hmtx_[g].lsb = static_cast<int16_t>(in.ReadUInt16());
    }
}

void CpdfTTFontDef::ReadLoca() {
    const TableRecord& t = FindTable("loca");
    const TableRecord& glyf = FindTable("glyf");
    bool longFormat = head_.indexToLocFormat != 0;
    // There is one entry more than there are glyphs: a glyph's length is the distance to the next
    // entry, so the last glyph needs a closing one.
    uint64_t need = (numGlyphs_ + 1ull) * (longFormat ? 4 : 2);
    if (need > t.length) BadFile();
    CpdfFTFaceReadStream in(base_, size_);
    in.position = t.offset;
    loca_.resize(numGlyphs_ + 1u);
    uint64_t previous = 0;
    for (uint32_t& v : loca_) {
        v = longFormat ? in.ReadUInt32() : in.ReadUInt16();
        // Short entries count 16-bit words, so 50 means byte 100. The stored value stays undoubled
        // and only the comparison is in bytes. Equal neighbours are allowed and mean an empty
        // glyph; a falling offset is refused, so GlyphLength cannot underflow.
        uint64_t at = longFormat ? v : 2ull * v;
        // Glyph data must rise and stay within glyf.
        if (at < previous || at > glyf.length) BadFile();
        previous = at;
    }
}

// Collects the PostScript name (id 6) and the style name (id 2) from Macintosh Roman and US
// English Windows records, and builds the PDF base name and style flags from them. A later
// matching record replaces an earlier one.
void CpdfTTFontDef::ReadNames() {
    const TableRecord& t = FindTable("name");
    const uint64_t end = static_cast<uint64_t>(t.offset) + t.length;
    CpdfFTFaceReadStream in(base_, size_);
    if (t.length < 6) BadFile();
    in.position = t.offset;
    nameFormat_ = in.ReadUInt16();
    nameCount_ = in.ReadUInt16();
    nameStringOffset_ = in.ReadUInt16();
    if (6 + 12ull * nameCount_ > t.length) BadFile();
    names_.resize(nameCount_);
    std::string macPs, macStyle, winPs, winStyle;
    bool hasMacPs = false, hasMacStyle = false, hasWinPs = false, hasWinStyle = false;
    const uint64_t storage = static_cast<uint64_t>(t.offset) + nameStringOffset_;
    for (NameRecord& r : names_) {
        r.platformID = in.ReadUInt16();
        r.encodingID = in.ReadUInt16();
        r.languageID = in.ReadUInt16();
        r.nameID = in.ReadUInt16();
        r.length = in.ReadUInt16();
        r.offset = in.ReadUInt16();
        // Applied to each record, also those not used here, because BuildName later copies all the
        // strings without checking again.
        if (storage + r.offset + r.length > end) BadFile();
        const uint8_t* s = base_ + storage + r.offset;
        if (r.platformID == 1 && r.encodingID == 0 && (r.nameID == 6 || r.nameID == 2)) {
            std::string text(reinterpret_cast<const char*>(s), r.length);
            if (r.nameID == 6) {
                macPs = text;
                hasMacPs = true;
            } else {
                macStyle = text;
                hasMacStyle = true;
            }
        } else if (r.platformID == 3 && r.encodingID == 1 && r.languageID == 0x0409 &&
                   (r.nameID == 6 || r.nameID == 2)) {
            std::string text;
            // Windows strings are big-endian 16-bit units and only the low byte is kept: 00 41
            // becomes "A". An odd last byte is dropped.
            for (uint16_t i = 0; i + 1 < r.length; i += 2) text.push_back(static_cast<char>(s[i + 1]));
            if (r.nameID == 6) {
                winPs = text;
                hasWinPs = true;
            } else {
                winStyle = text;
                hasWinStyle = true;
            }
        }
    }
    // Either platform may supply either name, but both a PostScript name and a style must be
    // found. Where both platforms have one, the Macintosh text is used.
    if ((!hasMacPs && !hasWinPs) || (!hasMacStyle && !hasWinStyle)) BadFile();
    const std::string& ps = hasMacPs ? macPs : winPs;
    const std::string& style = hasMacStyle ? macStyle : winStyle;
    // Limits each name to 119 bytes. The PostScript name must also be non-empty and free of NUL
    // bytes, since the result is kept as a NUL-terminated text.
    if (ps.size() + 8 > 127 || style.size() + 8 > 127 || ps.empty() ||
        ps.find('\0') != std::string::npos)
        BadFile();
    std::string base = ps;
    // A style that begins with "Regular" leaves the PostScript name alone; any other is added
    // after a comma without its spaces. "Sample" with style "Bold Italic" becomes
    // "Sample,BoldItalic" and sets both flags below.
    if (style.rfind("Regular", 0) != 0) {
        base.push_back(',');
        for (char c : style)
            if (c != ' ' && c != '\0') base.push_back(c);
        if (style.find("Bold") != std::string::npos) flags_ |= 0x40000;
        if (style.find("Italic") != std::string::npos) flags_ |= 0x40;
    }
    // With the subset tag ("MVPDFA+") the name must still fit a PDF name of 127 bytes.
    if (base.size() > 120) base.resize(120);
    std::memcpy(baseName_, base.data(), base.size());
    baseName_[base.size()] = '\0';
}

// Later versions of this table are longer, so each group of fields is read only when the table's
// length covers it, with a version test as well for the later groups. Fields that are absent keep
// the values they had.
void CpdfTTFontDef::ReadOS2() {
    const TableRecord& t = FindTable("OS/2");
    if (t.length < 10) BadFile();
    CpdfFTFaceReadStream in(base_, size_);
    in.position = t.offset;
    uint16_t version = in.ReadUInt16();
    in.position = t.offset + 8;
    fsType_ = in.ReadUInt16();
    // Fonts whose licence forbids embedding keep their definition: such a font is written
    // without its file (the document decides).
    if (t.length >= 42) {
        in.position = t.offset + 30;
        in.Read(familyClassPanose_, 12);
        // The first byte of the 12 is the family class and the second its subclass; the ten PANOSE
        // bytes follow. The flags are added with |= because ReadNames may already have set style
        // bits.
        int familyClass = familyClassPanose_[0];
        if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7) flags_ |= 2;
        if (familyClass == 10) flags_ |= 8;
        if (familyClass == 12) flags_ |= 4;
    }
    if (version != 0 && t.length >= 86) {
        in.position = t.offset + 78;
        codePageRange_[0] = in.ReadUInt32();
        codePageRange_[1] = in.ReadUInt32();
    }
    if (version >= 2 && t.length >= 90) {
        in.position = t.offset + 86;
        os2XHeight_ = static_cast<int16_t>(in.ReadUInt16());
        os2CapHeight_ = static_cast<int16_t>(in.ReadUInt16());
    }
}

void CpdfTTFontDef::ReadCff() {
    FT_Face ft = face_->ftFace();
    {
        // The lock covers only this FreeType call and is released before the subsetter runs. An
        // error from the call counts as not CID-keyed.
        FaceLock lock(*face_);
        FT_Bool internallyCid = 0;
        cidKeyed_ = FT_Get_CID_Is_Internally_CID_Keyed(ft, &internallyCid) == 0 && internallyCid;
    }
    cff_ = std::make_unique<CffSubsetter>(base_, size_,
                                          static_cast<unsigned>(ft->face_index & 0xFFFF));
    // A CFF table HarfBuzz cannot subset is found now, before any text is shown in the face.
    CpdfStream probe;
    // Needs cff_, numGlyphs_ and tables_ already set. Only glyph 0 is requested and the bytes are
    // thrown away: what matters is that a failure, including a subsetter library that cannot be
    // opened, throws out of the constructor.
    WriteCffSubset(probe, {0});
}

// Gives the top of a glyph in font units, or 0 for glyph 0, an index out of range or a glyph
// without an outline. Loading replaces the contents of the face's shared glyph slot, so the lock
// is held until the box has been read.
int16_t CpdfTTFontDef::OutlineTop(uint32_t glyph) const {
    if (glyph == 0 || glyph >= numGlyphs_) return 0;
    FaceLock lock(*face_);
    FT_Face ft = face_->ftFace();
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
        ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;
    FT_BBox box;
    // The control box also takes in off-curve points, so the result can lie slightly above the
    // drawn curve.
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    return static_cast<int16_t>(std::clamp<FT_Pos>(box.yMax, INT16_MIN, INT16_MAX));
}

// Gives the code that selects a glyph in text: its CID in a CID-keyed font, else the glyph id
// itself, which works because WriteCffSubset retains glyph ids for those fonts. Failures give 0.
uint32_t CpdfTTFontDef::CodeOfGlyph(uint32_t glyph) const {
    if (glyph >= numGlyphs_) return 0;
    if (!cidKeyed_) return glyph;
    FaceLock lock(*face_);
    FT_UInt cid = 0;
    if (FT_Get_CID_From_Glyph_Index(face_->ftFace(), glyph, &cid) != 0) return 0;
    return cid;
}

// Takes source glyph ids in any order. Glyph 0 is always added, ids out of range are ignored and
// duplicates merge in the set. Appends the bare CFF table, not a whole font file, and returns its
// length.
size_t CpdfTTFontDef::WriteCffSubset(CpdfStream& out, const std::vector<uint32_t>& glyphs) const {
    if (!cff_) throw CpdfException(kPdfErrArgument, 0);
    // Without the subsetter the font cannot be subset (the caller writes it without embedding).
    if (!LoadHbSubset()) throw CpdfException(kPdfErrFontFile, 0);
    // Releases the input on each way out, including the throws below.
    struct Input {
        hb_subset_input_t* p = hb_subset_input_create_or_fail();
        ~Input() { hb_subset_input_destroy(p); }
    } input;
    if (!input.p) BadFile();
    hb_set_t* keep = hb_subset_input_glyph_set(input.p);
    hb_set_add(keep, 0);
    for (uint32_t g : glyphs)
        if (g < numGlyphs_) hb_set_add(keep, g);
    // Only the CFF table is wanted: every other table is dropped, which also keeps the layout
    // tables from adding the glyphs their substitutions reach.
    hb_set_t* drop = hb_subset_input_set(input.p, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const TableRecord& t : tables_)
        if (std::memcmp(t.tag, "CFF ", 4) != 0)
            hb_set_add(drop, HB_TAG(t.tag[0], t.tag[1], t.tag[2], t.tag[3]));
    // Glyph programs without subroutines (smaller for a subset, and quicker to make); a
    // name-keyed font keeps its glyph ids, which are the codes of its text.
    unsigned flags = HB_SUBSET_FLAGS_DESUBROUTINIZE | HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
    if (!cidKeyed_) flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    hb_subset_input_set_flags(input.p, flags);
    hb_face_t* subset = hb_subset_or_fail(cff_->face, input.p);
    if (!subset) BadFile();
    hb_blob_t* table = hb_face_reference_table(subset, HB_TAG('C', 'F', 'F', ' '));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table, &length);
    // The data belongs to the blob, so it must be copied out before the blob is destroyed. The
    // test for an empty result waits until both handles are released, because BadFile throws.
    if (data && length > 0) out.WriteBytes(data, length);
    hb_blob_destroy(table);
    hb_face_destroy(subset);
    if (!data || length == 0) BadFile();
    return length;
}

// Does no range check and works only for TrueType faces, since loca_ is filled only for them.
// Callers compare the glyph with numGlyphs_ first.
uint64_t CpdfTTFontDef::GlyphStart(uint32_t glyph) const {
    uint64_t v = loca_[glyph];
    return glyfOffset_ + (head_.indexToLocFormat ? v : 2 * v);
}

// Reading entry glyph + 1 is valid because of the closing loca entry. Short entries 10 and 35 give
// 2 * 25 = 50 bytes; an empty glyph such as a space gives 0.
uint64_t CpdfTTFontDef::GlyphLength(uint32_t glyph) const {
    uint64_t a = loca_[glyph], b = loca_[glyph + 1];
    return head_.indexToLocFormat ? b - a : 2 * (b - a);
}

int16_t CpdfTTFontDef::GlyphTop(uint32_t codePoint) const {
    if (kind_ == kCff) return OutlineTop(GetCharIndex(codePoint));
    uint32_t g = GetCharIndex(codePoint);
    // A glyph with an outline starts with a 10-byte header, so anything shorter has no height to
    // read.
    if (g == 0 || g >= numGlyphs_ || GlyphLength(g) < 10) return 0;
    // yMax of the glyph header.
    return static_cast<int16_t>(Get16(base_ + GlyphStart(g) + 8));
}

// An index out of range gets the advance of glyph 0, the glyph shown for missing characters.
int32_t CpdfTTFontDef::GetGlyphAdvance(uint32_t glyph) const {
    if (glyph >= numGlyphs_) return hmtx_[0].advance;
    return hmtx_[glyph].advance;
}

uint32_t CpdfTTFontDef::GetCharIndex(uint32_t codePoint) const {
    return face_->GetCharIndex(codePoint);
}

int32_t CpdfTTFontDef::GetCharAdvance(uint32_t codePoint) const {
    return GetGlyphAdvance(GetCharIndex(codePoint));
}

int32_t CpdfTTFontDef::GetCharAdvanceFromFace(uint32_t codePoint) const {
    uint32_t g = GetCharIndex(codePoint);
    if (g >= numGlyphs_) return hmtx_[0].advance;
    // The face's advance is on a scale of 8192 x 482 / 1920 units per em (96 points at 96 dpi in
    // 26.6 units, times 482 / 1920): back to font units.
    double v = face_->GetPdfGlyphAdvance(g) * static_cast<double>(unitsPerEm_) * 1920.0 /
               (482.0 * 8192.0);
    // Rounds to the nearest unit, halves away from zero. With 1000 units per em, a face advance of
    // 1028 gives about 499.87, which becomes 500.
    return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Tells whether a glyph is composite and, when a vector is given, appends the glyphs it refers to.
// Only direct components are listed, so nested composites need a further call for each one. Glyph
// 0 and ids out of range are left out, and repeats are kept.
bool CpdfTTFontDef::ReadComponents(uint32_t glyph, std::vector<uint32_t>* components) const {
    if (kind_ == kCff || glyph >= numGlyphs_) return false;
    uint64_t length = GlyphLength(glyph);
    if (length < 10) return false;
    const uint8_t* p = base_ + GlyphStart(glyph);
    // A contour count of -1 marks a composite glyph; its component records start right after the
    // 10-byte header.
    if (static_cast<int16_t>(Get16(p)) != -1) return false;
    size_t at = 10;
    for (;;) {
        // A record cut off by the end of the glyph stops the walk, and the components found so far
        // still count.
        if (at + 4 > length) break;
        uint16_t flags = Get16(p + at);
        uint16_t c = Get16(p + at + 2);
        if (components && c > 0 && c < numGlyphs_) components->push_back(c);
        at += 4 + ComponentTail(flags);
        if (!(flags & 0x0020)) break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Subset file

void CpdfTTFontDef::AppendTable(std::string& out, const char* tag, uint32_t maxLength) const {
    // A missing table appends nothing, so optional ones such as "cvt " simply become empty entries
    // in the subset.
    const TableRecord* t = LookupTable(tag);
    if (!t) return;
    const uint32_t length = std::min(t->length, maxLength);
    for (uint32_t done = 0; done < length;) {
        size_t n = std::min<size_t>(kCopyPiece, length - done);
        out.append(reinterpret_cast<const char*>(base_ + t->offset + done), n);
        done += static_cast<uint32_t>(n);
    }
}

// Rebuilds the name table with the seven-character subset tag in front of the family name (id 1)
// and full name (id 4). Strings are laid out afresh in record order, so records that shared bytes
// in the source each get their own copy.
std::string CpdfTTFontDef::BuildName(const char* tag) const {
    const TableRecord& t = FindTable("name");
    const uint8_t* storage = base_ + t.offset + nameStringOffset_;
    std::string records, strings;
    Put16(records, nameFormat_);
    Put16(records, nameCount_);
    Put16(records, static_cast<uint32_t>(6 + 12 * names_.size()));
    for (const NameRecord& r : names_) {
        size_t offset = strings.size();
        if (r.nameID == 1 || r.nameID == 4) {
            // Platforms 0 and 3 store 16-bit units, so each tag character needs a zero high byte
            // and the tag takes 14 bytes instead of 7.
            bool wide = r.platformID == 0 || r.platformID == 3;
            for (int i = 0; i < 7; ++i) {
                if (wide) strings.push_back('\0');
                strings.push_back(tag[i]);
            }
        }
        strings.append(reinterpret_cast<const char*>(storage + r.offset), r.length);
        size_t length = strings.size() - offset;
        Put16(records, r.platformID);
        Put16(records, r.encodingID);
        Put16(records, r.languageID);
        Put16(records, r.nameID);
        Put16(records, static_cast<uint32_t>(std::min<size_t>(length, 0xFFFF)));
        Put16(records, static_cast<uint32_t>(std::min<size_t>(offset, 0xFFFF)));
    }
    return records + strings;
}

namespace {

// A cmap with a format 4 subtable (3, 1) for the code points of the plane when they fit, and a
// format 12 subtable (3, 10) when some lie beyond it or format 4 cannot hold them.
std::string BuildCmap(const std::vector<CpdfSubsetGlyph>& glyphs) {
    std::vector<std::pair<uint32_t, uint32_t>> map;  // code point -> new glyph id
    // Glyphs with a negative mark, without a code point or with new id 0 get no mapping; a lookup
    // of their code finds glyph 0.
    for (const CpdfSubsetGlyph& g : glyphs)
        if (g.mark >= 0 && g.codePoint && g.cid) map.emplace_back(g.codePoint, g.cid);
    std::sort(map.begin(), map.end());
    struct Run {
        uint32_t first, last, glyph;
    };
    std::vector<Run> runs;
    for (const auto& [cp, gid] : map) {
        // A run grows only while code point and glyph id both rise by one. 0x41, 0x42 and 0x43
        // mapped to 5, 6 and 9 give the runs 0x41-0x42 from glyph 5 and 0x43 alone at 9.
        if (!runs.empty() && runs.back().last + 1 == cp &&
            runs.back().glyph + (cp - runs.back().first) == gid)
            runs.back().last = cp;
        else
            runs.push_back({cp, cp, gid});
    }
    std::vector<Run> bmp;
    bool beyond = false;
    for (const Run& r : runs) {
        if (r.first > 0xFFFF) {
            beyond = true;
        } else if (r.last > 0xFFFF) {
            beyond = true;
            // A run crossing the end of the plane is cut for format 4 only; format 12 takes the
            // uncut runs.
            bmp.push_back({r.first, 0xFFFF, r.glyph});
        } else {
            bmp.push_back(r);
        }
    }
    // The final 0xFFFF segment.
    if (bmp.empty() || bmp.back().last != 0xFFFF) bmp.push_back({0xFFFF, 0xFFFF, 0});
    size_t segs = bmp.size();
    // The subtable length is a 16-bit field, which limits format 4 to 8189 segments.
    bool format4 = 16 + 8 * segs <= 0xFFFF;
    bool format12 = beyond || !format4;

    std::string sub4;
    if (format4) {
        uint32_t segX2 = static_cast<uint32_t>(2 * segs);
        uint32_t pow = 1, log = 0;
        // Finds the largest power of two not above the segment count for the binary search fields.
        // Five segments give pow 4 and log 2, so searchRange is 8, entrySelector 2 and rangeShift
        // 10 - 8 = 2.
        while (pow * 2 <= segs) {
            pow *= 2;
            ++log;
        }
        Put16(sub4, 4);
        Put16(sub4, static_cast<uint32_t>(16 + 8 * segs));
        Put16(sub4, 0);
        Put16(sub4, segX2);
        Put16(sub4, 2 * pow);
        Put16(sub4, log);
        Put16(sub4, segX2 - 2 * pow);
        for (const Run& r : bmp) Put16(sub4, r.last);
        Put16(sub4, 0);
        for (const Run& r : bmp) Put16(sub4, r.first);
        // The delta is added to the code modulo 65536. Code 0x41 for glyph 5 gets 5 - 0x41 =
        // 0xFFC4, and 0x41 + 0xFFC4 wraps back to 5.
        for (const Run& r : bmp)
            Put16(sub4, r.glyph ? (r.glyph - r.first) & 0xFFFF : 1);  // 0xFFFF -> glyph 0
        // Zero range offsets mean that the delta alone gives the glyph, so no glyph id array
        // follows.
        for (size_t i = 0; i < segs; ++i) Put16(sub4, 0);
    }
    std::string sub12;
    if (format12) {
        Put16(sub12, 12);
        Put16(sub12, 0);
        Put32(sub12, static_cast<uint32_t>(16 + 12 * runs.size()));
        Put32(sub12, 0);
        Put32(sub12, static_cast<uint32_t>(runs.size()));
        // Covers all the runs, including those below 0x10000, so a reader that picks this subtable
        // needs no other.
        for (const Run& r : runs) {
            Put32(sub12, r.first);
            Put32(sub12, r.last);
            Put32(sub12, r.glyph);
        }
    }
    std::string out;
    uint32_t count = (format4 ? 1 : 0) + (format12 ? 1 : 0);
    Put16(out, 0);
    Put16(out, count);
    // Offsets count from the start of the cmap table, past its 4-byte header and the 8-byte
    // records. The (3, 1) record comes before (3, 10) because records must be sorted.
    uint32_t offset = 4 + 8 * count;
    if (format4) {
        Put16(out, 3);
        Put16(out, 1);
        Put32(out, offset);
        offset += static_cast<uint32_t>(sub4.size());
    }
    if (format12) {
        Put16(out, 3);
        Put16(out, 10);
        Put32(out, offset);
    }
    return out + sub4 + sub12;
}

}  // namespace

// Writes a complete TrueType file and returns its size. The order of `glyphs` is the glyph order
// of the new font, so each cid must equal its position in the list: cmap and composites refer to
// cid, while loca and hmtx follow the position. Components of composites must be in the list as
// well.
size_t CpdfTTFontDef::WriteSubset(CpdfStream& out, const std::vector<CpdfSubsetGlyph>& glyphs,
                                  const char* tag) const {
    if (kind_ != kTrueType) throw CpdfException(kPdfErrArgument, 0);
    const bool longFormat = head_.indexToLocFormat != 0;
    const uint32_t count = static_cast<uint32_t>(glyphs.size());
    // New glyph id of each source glyph of the subset.
    std::vector<uint32_t> newId(numGlyphs_, 0);
    // When a source glyph is listed more than once, its first non-zero id is kept; glyph 0 takes
    // the last one given.
    for (const CpdfSubsetGlyph& g : glyphs)
        if (g.glyph < numGlyphs_ && (newId[g.glyph] == 0 || g.glyph == 0)) newId[g.glyph] = g.cid;

    std::string tables[kSubsetTableCount];
    // glyf and loca
    std::string& glyf = tables[4];
    std::string& loca = tables[8];
    for (const CpdfSubsetGlyph& g : glyphs) {
        uint32_t offset = static_cast<uint32_t>(glyf.size());
        if (longFormat)
            Put32(loca, offset);
        else
            Put16(loca, offset / 2);
        // The loca entry is already written, so an unknown source glyph still holds its place, as
        // an empty glyph, and later ids do not shift.
        if (g.glyph >= numGlyphs_) continue;
        uint64_t length = GlyphLength(g.glyph);
        size_t start = glyf.size();
        const uint8_t* src = base_ + GlyphStart(g.glyph);
        for (uint64_t done = 0; done < length;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, length - done));
            glyf.append(reinterpret_cast<const char*>(src + done), n);
            done += n;
        }
        if (length >= 10 && static_cast<int16_t>(Get16(src)) == -1) {
            // Point the component records at the subset's glyph ids.
            size_t at = 10;
            for (;;) {
                if (at + 4 > length) break;
                uint16_t flags = Get16(src + at);
                uint16_t c = Get16(src + at + 2);
                // Only the copy is changed; the walk itself reads flags and lengths from the
                // source. A component that is not in the subset is pointed at glyph 0.
                Set16(glyf, start + at + 2, c < numGlyphs_ ? newId[c] : 0);
                at += 4 + ComponentTail(flags);
                if (!(flags & 0x0020)) break;
            }
        }
        // Short offsets count words: keep every glyph at an even offset.
        if (!longFormat && glyf.size() % 2) glyf.push_back('\0');
    }
    // The closing entry, which gives the last glyph its length.
    if (longFormat)
        Put32(loca, static_cast<uint32_t>(glyf.size()));
    else
        Put16(loca, static_cast<uint32_t>(glyf.size() / 2));

    // OS/2, cvt, fpgm, prep: as in the source.
    AppendTable(tables[0], "OS/2");
    AppendTable(tables[2], "cvt ");
    AppendTable(tables[3], "fpgm");
    AppendTable(tables[12], "prep");
    tables[1] = BuildCmap(glyphs);
    // head with checkSumAdjustment 0 (set once the whole file is summed).
    std::string& head = tables[5];
    head.append(reinterpret_cast<const char*>(head_.version), 4);
    Put32(head, head_.fontRevision);
    Put32(head, 0);
    Put32(head, head_.magicNumber);
    Put16(head, head_.flags);
    Put16(head, head_.unitsPerEm);
    head.append(reinterpret_cast<const char*>(head_.created), 8);
    head.append(reinterpret_cast<const char*>(head_.modified), 8);
    Put16(head, static_cast<uint16_t>(head_.xMin));
    Put16(head, static_cast<uint16_t>(head_.yMin));
    Put16(head, static_cast<uint16_t>(head_.xMax));
    Put16(head, static_cast<uint16_t>(head_.yMax));
    Put16(head, head_.macStyle);
    Put16(head, head_.lowestRecPPEM);
    Put16(head, static_cast<uint16_t>(head_.fontDirectionHint));
    // The source's format is kept, and the loca entries above were written in that same width.
    Put16(head, static_cast<uint16_t>(head_.indexToLocFormat));
    Put16(head, static_cast<uint16_t>(head_.glyphDataFormat));
    // hhea and maxp with the subset's counts.
    AppendTable(tables[6], "hhea");
    // The hmtx written below has a full advance and side bearing pair for every glyph, so the
    // number of full metrics equals the glyph count.
    Set16(tables[6], 34, count);
    for (const CpdfSubsetGlyph& g : glyphs) {
        const HMetric& m = hmtx_[g.glyph < numGlyphs_ ? g.glyph : 0];
        Put16(tables[7], m.advance);
        Put16(tables[7], static_cast<uint16_t>(m.lsb));
    }
    AppendTable(tables[9], "maxp");
    Set16(tables[9], 4, count);
    tables[10] = BuildName(tag);
    // post version 3: no glyph names, the source's line and pitch values.
    std::string& post = tables[11];
    AppendTable(post, "post", 32);  // the header only: version 3 has no glyph names
    // Fills up a short or missing table. Bytes 4 to 15 keep the source's italic angle, underline
    // values and fixed-pitch field, while the memory figures from byte 16 are cleared.
    post.resize(32, '\0');
    Set16(post, 0, 3);
    Set16(post, 2, 0);
    std::fill(post.begin() + 16, post.end(), '\0');

    // Offset table and directory (13 tables: searchRange 128, entrySelector 3, rangeShift 80).
    std::string file;
    Put32(file, sfntVersion_);
    Put16(file, kSubsetTableCount);
    // These search fields belong to a count of 13 (8 * 16 = 128, 2^3 = 8) and must change with
    // kSubsetTableCount.
    Put16(file, 128);
    Put16(file, 3);
    Put16(file, kSubsetTableCount * 16 - 128);
    // The first table starts at 12 + 16 * 13 = 220, a multiple of four.
    uint32_t offset = 12 + 16 * kSubsetTableCount;
    size_t headOffset = 0;
    for (int i = 0; i < kSubsetTableCount; ++i) {
        const std::string& t = tables[i];
        file.append(kSubsetTags[i], 4);
        Put32(file, CheckSum(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
        Put32(file, offset);
        Put32(file, static_cast<uint32_t>(t.size()));
        if (i == 5) headOffset = offset;
        // The directory states the true length while the next offset is rounded up to four: a
        // 54-byte head takes 56 bytes. An empty table leaves the offset unchanged.
        offset += static_cast<uint32_t>((t.size() + 3) & ~size_t(3));
    }
    for (const std::string& t : tables) {
        file += t;
        // Padding by the file size matches the offsets computed above only because the directory
        // also ends on a multiple of four.
        file.resize((file.size() + 3) & ~size_t(3), '\0');
    }
    // Must be computed after the last padding and while the field in head is still zero. The
    // subtraction wraps, so once the adjustment is stored the whole file sums to the constant. The
    // directory keeps the head checksum taken with the zero field.
    uint32_t adjustment =
        0xB1B0AFBAu - CheckSum(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    Set16(file, headOffset + 8, adjustment >> 16);
    Set16(file, headOffset + 10, adjustment & 0xFFFF);
    out.WriteBytes(file.data(), file.size());
    return file.size();
}

}  // namespace marvane
