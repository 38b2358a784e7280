// Font definitions: the parsed form of one font face that PDF font dictionaries need (metrics,
// bounding box, names, style flags, licence bits) and the writer of subset font files. A face has
// TrueType outlines (glyf) or CFF outlines (an OpenType file with a "CFF " table); both answer
// the same questions. A TrueType subset is our own sfnt file with the glyphs renumbered in order
// of first use; a CFF subset is the bare CFF table HarfBuzz's subsetter makes, in which a
// CID-keyed font keeps its CIDs and a name-keyed font its glyph ids, so the codes of shown text
// are known before the subset is made (see CodeOfGlyph).
//
// Failures: every problem of the font file throws CpdfException: 0x103F (several faces but not
// a collection), 0x1040 (face index not below the collection's count), 0x105F (a file that
// cannot be parsed: bad directory, offsets or lengths outside the file, no usable cmap, unusable
// names, loca that falls or leaves glyf), 0x1060 (a required table is missing; the value is the
// tag's position in the subset tag list, -1 for another tag; a face with neither glyf nor
// "CFF " lacks glyf), 0x105F also for a CFF subset HarfBuzz cannot make. A definition is read-only once
// made: every reader keeps its own position in the font file, so threads share it freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"

namespace marvane {

class CpdfStream;
class FontFace;

class CpdfFontDef : public CmvNonCopyable {
public:
    // The kind of outlines of the face.
    enum Kind : int { kTrueType = 0, kCff = 1 };

    virtual ~CpdfFontDef();
    Kind kind() const { return kind_; }
    bool isCff() const { return kind_ == kCff; }

protected:
    Kind kind_ = kTrueType;
};

// One glyph of an embedded font's subset, in CID order. `mark`: 1 composite glyph, 0 simple
// glyph, -1 component glyph added for a composite.
struct CpdfSubsetGlyph {
    uint32_t codePoint;
    uint32_t glyph;
    uint16_t cid;
    int16_t mark;
};

class CpdfTTFontDef : public CpdfFontDef {
public:
    static constexpr int kSubsetTableCount = 13;
    // The tables of a subset file, in file order.
    static const char* const kSubsetTags[kSubsetTableCount];

    struct TableRecord {
        char tag[4];
        uint32_t checkSum;
        uint32_t offset;
        uint32_t length;
    };
    struct NameRecord {
        uint16_t platformID, encodingID, languageID, nameID, length, offset;
    };
    struct HMetric {
        uint16_t advance;
        int16_t lsb;
    };
    struct CffSubsetter;

    // Parses the face's font file (see the header comment for the failures).
    explicit CpdfTTFontDef(FontFace* face);
    ~CpdfTTFontDef() override;

    // Advance from hmtx; glyph 0's advance for an index not below numGlyphs.
    int32_t GetGlyphAdvance(uint32_t glyph) const;
    // The advance of a code point's glyph (FreeType's look-up), from hmtx.
    int32_t GetCharAdvance(uint32_t codePoint) const;
    // The same glyph's advance as FontFace::GetPdfGlyphAdvance gives it, in font units.
    int32_t GetCharAdvanceFromFace(uint32_t codePoint) const;
    uint32_t GetCharIndex(uint32_t codePoint) const;
    // The directory record of a table; 0x1060 when the file has none.
    const TableRecord& FindTable(const char* tag) const;
    // The same, or null.
    const TableRecord* LookupTable(const char* tag) const;

    // Whether the glyph is composite (its glyf entry starts with -1 contours); its component
    // glyph indexes (0 < c < numGlyphs, in record order) are appended to `components`. The walk
    // stops at the glyph's end. CFF glyphs are never composite.
    bool ReadComponents(uint32_t glyph, std::vector<uint32_t>* components) const;

    // CFF faces: the code that shows a glyph of the face in a CIDFontType0 font made from its
    // subset: the glyph's CID in a CID-keyed font (its charset maps it to the subset's glyph),
    // else the glyph id itself (the subset keeps glyph ids). 0 for a glyph outside the face.
    uint32_t CodeOfGlyph(uint32_t glyph) const;
    bool cidKeyed() const { return cidKeyed_; }
    // Writes the bare CFF table of a subset that holds the glyphs (glyph ids of the face, .notdef
    // always included) into `out`; returns its length. Throws 0x105F when HarfBuzz cannot make
    // it.
    size_t WriteCffSubset(CpdfStream& out, const std::vector<uint32_t>& glyphs) const;

    // Whether the licence bits allow embedding (none of fsType 0x0002, 0x0100, 0x0200).
    bool embeddingAllowed() const { return (fsType_ & 0x0302) == 0; }

    // Writes the subset file of the glyphs (glyphs[i].cid == i, glyph 0 first) into `out`; the
    // family and full names get the prefix `tag` (7 bytes: six letters and "+"). Returns the
    // file's length.
    size_t WriteSubset(CpdfStream& out, const std::vector<CpdfSubsetGlyph>& glyphs,
                       const char* tag) const;

    FontFace* face() const { return face_; }
    const char* baseName() const { return baseName_; }
    uint16_t unitsPerEm() const { return unitsPerEm_; }
    int16_t ascender() const { return ascender_; }
    int16_t descender() const { return descender_; }
    uint32_t flags() const { return flags_; }
    double bboxXMin() const { return bbox_[0]; }
    double bboxYMin() const { return bbox_[1]; }
    double bboxXMax() const { return bbox_[2]; }
    double bboxYMax() const { return bbox_[3]; }
    int16_t defaultAdvance() const { return defaultAdvance_; }
    int16_t xHeight() const { return xHeight_; }
    int16_t capHeight() const { return capHeight_; }
    uint16_t numGlyphs() const { return numGlyphs_; }
    uint16_t numberOfHMetrics() const { return numberOfHMetrics_; }
    uint16_t indexToLocFormat() const { return head_.indexToLocFormat; }
    uint16_t fsType() const { return fsType_; }
    uint32_t codePageRange1() const { return codePageRange_[0]; }
    uint32_t codePageRange2() const { return codePageRange_[1]; }
    const std::vector<TableRecord>& tables() const { return tables_; }
    const std::vector<uint32_t>& loca() const { return loca_; }

private:
    struct Head {
        uint8_t version[4];
        uint32_t fontRevision, checkSumAdjustment, magicNumber;
        uint16_t flags, unitsPerEm;
        uint8_t created[8], modified[8];
        int16_t xMin, yMin, xMax, yMax;
        uint16_t macStyle, lowestRecPPEM;
        int16_t fontDirectionHint, indexToLocFormat, glyphDataFormat;
    };

    void Parse();
    void ReadDirectory(uint32_t offset);
    void ReadHead();
    void ReadCmap();
    void ReadHmtx();
    void ReadLoca();
    void ReadNames();
    void ReadOS2();
    int16_t GlyphTop(uint32_t codePoint) const;
    // File position and length of a glyph's data.
    uint64_t GlyphStart(uint32_t glyph) const;
    uint64_t GlyphLength(uint32_t glyph) const;
    void ReadCff();
    // Top of a glyph's outline in font units, through FreeType (CFF faces).
    int16_t OutlineTop(uint32_t glyph) const;
    // Appends the table's bytes (at most maxLength) when the file has it.
    void AppendTable(std::string& out, const char* tag, uint32_t maxLength = UINT32_MAX) const;
    std::string BuildName(const char* tag) const;

    char baseName_[128] = {};
    uint16_t unitsPerEm_ = 1000;
    int16_t ascender_ = 0;
    int16_t descender_ = 0;
    uint32_t flags_ = 32;
    double bbox_[4] = {0, 0, 0, 0};
    int16_t italicAngle_ = 0, stemV_ = 0;
    int16_t avgWidth_ = 0, maxWidth_ = 0, leading_ = 0;
    int16_t defaultAdvance_ = 0;
    int16_t xHeight_ = 0, capHeight_ = 0;
    Head head_ = {};
    uint32_t glyfOffset_ = 0;
    uint32_t glyfLength_ = 0;
    std::vector<uint32_t> loca_;
    uint16_t numGlyphs_ = 0;
    uint16_t nameFormat_ = 0, nameCount_ = 0, nameStringOffset_ = 0;
    std::vector<NameRecord> names_;
    std::vector<HMetric> hmtx_;
    uint16_t numberOfHMetrics_ = 0;
    uint32_t sfntVersion_ = 0;
    uint16_t numTables_ = 0, searchRange_ = 0, entrySelector_ = 0, rangeShift_ = 0;
    std::vector<TableRecord> tables_;
    // The selected cmap subtable: format 4 arrays, or format 0's 256 glyph ids.
    uint16_t cmapFormat_ = 0;
    std::vector<uint16_t> cmapEndCode_, cmapStartCode_, cmapIdRangeOffset_, cmapGlyphIds_;
    std::vector<int16_t> cmapIdDelta_;
    uint16_t fsType_ = 0;
    uint8_t familyClassPanose_[12] = {};
    uint32_t codePageRange_[2] = {0, 0};
    int16_t os2XHeight_ = 0, os2CapHeight_ = 0;  // OS/2 version 2 and later
    bool cidKeyed_ = false;
    std::unique_ptr<CffSubsetter> cff_;
    FontFace* face_;
    // The font file's bytes (FreeType's own copy, or a read-only mapping of the file).
    const uint8_t* base_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;
};

}  // namespace marvane
