// PDF font dictionaries made from font faces: simple fonts with a single-byte encoding, Type0
// fonts with glyph-index codes (not embedded), and embedded subsets. A face with TrueType
// outlines gives TrueType and CIDFontType2 fonts whose subset CIDs are given in order of first
// use; a face with CFF outlines gives Type1 and CIDFontType0 fonts whose embedded subset is a
// bare CFF program (FontFile3, CIDFontType0C) shown with the codes of CpdfTTFontDef::CodeOfGlyph.
// Each writes its descriptor, widths and ToUnicode map when the document is saved, after every
// page has been drawn.
//
// Failures: text a single-byte font cannot encode throws CpdfException 0x1103. A CFF subset that
// cannot be made leaves the font without its program (one log line). A font object
// belongs to its document (its cross-reference table) and is used by one thread at a time; it
// shares its definition and encoder read-only with every other document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "export/pdf/pdfobjects.h"
#include "export/pdf/pdfttfont.h"

namespace marvane {

class CpdfBasicEncoder;
class CpdfCMapEncoder;
class CpdfDocument;
class CpdfEncoder;
class FontFace;

class CpdfFont : public CpdfDict {
public:
    CpdfFont() = default;
};

// Whether text in the face is drawn bold (italic) by the writer: the style was asked for and
// the face's FreeType style flags lack it. A drawing mode of the text, not of the font program.
bool IsBoldSimulatedFace(const FontFace* face);
bool IsItalicSimulatedFace(const FontFace* face);

class CpdfTTFont : public CpdfFont {
public:
    enum Kind : int { kSimple = 0, kCIDKeyed = 1 };

    CpdfTTFont(int kind, CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder,
               bool embed);

    virtual const char* GetBaseFontName() const { return baseFont_.c_str(); }
    // Writes the text in the font's codes as one string operand.
    virtual void EncodeText(CpdfStream& out, const char16_t* text, size_t length) = 0;
    // Bold (italic) was asked for the face and its FreeType style flags lack it.
    virtual bool IsBoldSimulated() const;
    virtual bool IsItalicSimulated() const;

    // The subset tag: six letters; BaseFont becomes tag + "+" + the definition's base name.
    void SetSubsetTag(const char* tag);
    const std::string& subsetTag() const { return subsetTag_; }
    void SetFileFilter(uint32_t flags) { fileFilter_ = flags; }
    uint32_t fileFilter() const { return fileFilter_; }

    int fontKind() const { return kind_; }
    bool embedded() const { return embed_; }
    bool hasSupplementary() const { return hasSupplementary_; }
    CpdfTTFontDef* definition() const { return def_; }
    CpdfEncoder* encoder() const { return encoder_; }
    CpdfDict* descriptor() const { return descriptor_; }

    // The four hexadecimal digits (one word, as written) of the two-byte code of each character
    // below kQuickHexCodes met so far, 0 for the others; null for a font that writes its codes
    // otherwise. EncodeText of a text whose characters all have their digits here writes "<",
    // those digits and ">", and changes nothing else.
    static constexpr uint32_t kQuickHexCodes = 256;
    const uint32_t* quickHexCodes() const { return quickHexCodes_; }

protected:
    // round(v x 1000 / unitsPerEm), half away from zero.
    int32_t ToThousandths(double v) const;
    // The descriptor, made and registered on the first call.
    CpdfDict* EnsureDescriptor();

    int kind_;
    CpdfDocument* document_;
    CpdfTTFontDef* def_;
    CpdfEncoder* encoder_;
    CpdfDict* descriptor_ = nullptr;
    const uint32_t* quickHexCodes_ = nullptr;
    uint32_t fileFilter_ = 0;
    bool embed_;
    bool hasSupplementary_ = false;
    std::string baseFont_;
    std::string subsetTag_;  // the six letters and "+"
    uint32_t nextPrivateCode_ = 0xE000;
};

// Simple TrueType font: codes 32-255 through a single-byte encoder.
class CpdfBasicTTFont : public CpdfTTFont {
public:
    CpdfBasicTTFont(CpdfDocument* document, CpdfTTFontDef* def, CpdfBasicEncoder* encoder,
                    bool embed);
    void EncodeText(CpdfStream& out, const char16_t* text, size_t length) override;
    // Width of a code in font units.
    uint16_t width(int code) const { return widths_[code & 0xFF]; }

protected:
    void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) override;
    void BeforeClose(CpdfStream& out, CpdfEncryptor* encryptor) override;

private:
    uint16_t widths_[256] = {};
};

// Type0 font with one descendant: CIDFontType2 (TrueType outlines) or CIDFontType0 (CFF).
class CpdfCIDTTFont : public CpdfTTFont {
public:
    CpdfCIDTTFont(CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder, bool embed);
    CpdfDict* descendant() const { return descendant_; }
    CpdfStreamDict* toUnicode() const { return toUnicode_; }

protected:
    void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) override;
    // The descendant's common entries; subclasses add theirs.
    virtual CpdfDict* CreateDescendantFont();
    // "DW" and "DW2" of the descendant.
    void AddDefaultWidths(CpdfDict* descendant);
    CpdfStreamDict* MakeToUnicode();

    CpdfDict* descendant_ = nullptr;
    CpdfStreamDict* toUnicode_ = nullptr;
    // quickHexCodes(): the common characters skip the lookup.
    uint32_t quickHex_[kQuickHexCodes] = {};
};

// Embedded subset (Identity-H). TrueType outlines: CIDs in order of first use from 1, CID 0 is
// glyph 0. CFF outlines: the CID of a glyph is its code (CpdfTTFontDef::CodeOfGlyph), so code
// points that share a glyph share a CID.
class CpdfEmbFont : public CpdfCIDTTFont {
public:
    struct SubsetEntry {
        uint32_t glyph;
        uint16_t cid;
        int16_t mark;  // 1 composite, 0 simple, -1 component added for a composite
    };

    CpdfEmbFont(CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder);
    void EncodeText(CpdfStream& out, const char16_t* text, size_t length) override;

    // The glyph list in CID order (glyph 0 first), as the subset file is written from it.
    std::vector<CpdfSubsetGlyph> BuildGlyphList() const;
    const std::map<uint32_t, SubsetEntry>& subsetMap() const { return map_; }
    int32_t length1() const { return length1_; }

protected:
    void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) override;
    CpdfDict* CreateDescendantFont() override;

private:
    uint16_t AddGlyph(uint32_t codePoint, uint32_t glyph, int16_t mark);
    // The CFF program of the subset into a new stream, or null (logged) when it cannot be made.
    CpdfStreamDict* WriteCffProgram();
    void AddComponents(uint32_t glyph, int depth);

    uint16_t nextCid_ = 1;
    int32_t length1_ = 0;
    std::vector<uint8_t> used_;
    std::map<uint32_t, SubsetEntry> map_;
    std::vector<CpdfSubsetGlyph> glyphList_;
};

// Not embedded, Identity-H: the code of a character is its glyph index.
class CpdfUnicodeFont : public CpdfCIDTTFont {
public:
    CpdfUnicodeFont(CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder);
    void EncodeText(CpdfStream& out, const char16_t* text, size_t length) override;
    const std::map<uint32_t, uint32_t>& glyphMap() const { return map_; }

protected:
    void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) override;
    CpdfDict* CreateDescendantFont() override;

private:
    std::map<uint32_t, uint32_t> map_;  // code point -> glyph index
};

}  // namespace marvane
