/*
 * Builds the PDF dictionaries of simple, embedded-subset and glyph-index fonts and turns text into
 * their codes. Drawing comes first: EncodeText writes the strings and, for the two-byte fonts,
 * records each new code point in map_ and caches the digits of low characters. At save,
 * BeforeWrite makes the descriptor, the font program of a subset, and then the descendant with its
 * ToUnicode map and widths from what was recorded. Those objects are made once, so text has to be
 * encoded before the first write. The base name is copied into several of them, so a subset tag
 * has to be set before that too.
 */
#include "export/pdf/pdffonts.h"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/strings.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencoders.h"

namespace marvane {

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(static_cast<char>(c & 0xFF));
    return out;
}

int32_t RoundHalfAway(double x) {
    // The cast truncates toward zero, so the half is added away from it: 2.5 gives 3 and -2.5
    // gives -3.
    return static_cast<int32_t>(x >= 0 ? x + 0.5 : x - 0.5);
}

// The four upper-case digits of a two-byte code in the order they are written, as one word.
uint32_t HexCodeDigits(uint32_t code) {
    // The memcpy keeps the digits in memory order whatever the machine's byte order. Code 0x01AF
    // becomes the characters 01AF, and code 0 becomes 0000, whose word is 0x30303030, so a filled
    // table slot is never zero. Bits above the low 16 are dropped.
    char digits[4];
    ByteToHexChars(static_cast<uint8_t>(code >> 8), digits);
    ByteToHexChars(static_cast<uint8_t>(code), digits + 2);
    uint32_t word;
    std::memcpy(&word, digits, 4);
    return word;
}

// Writes the text as a hexadecimal string of two-byte codes ("<" upper-case digits ">"), the
// code of each code point given by `codeOf`; notes in `supplementary` when the text has a
// character beyond the BMP. A character below N whose digits `quickHex` holds (non-zero) is
// written from there; `codeOf` may fill the table. The digits are gathered and
// written in pieces, a short text in one.
template <size_t N, typename CodeOf>
void WriteHexCodes(CpdfStream& out, const char16_t* text, size_t length, bool& supplementary,
                   const uint32_t (&quickHex)[N], CodeOf codeOf) {
    char buffer[256];
    // (256 - 2) / 4 gives 63 codes, so the fullest single piece takes 1 + 63 x 4 + 1 = 254 bytes.
    constexpr size_t kCodesPerPiece = (sizeof buffer - 2) / 4;  // with the "<" and the ">"
    char* p = buffer;
    *p++ = '<';
    size_t i = 0;
    for (;;) {
        // The characters the table holds, as many as the piece has room for.
        const size_t room = kCodesPerPiece - static_cast<size_t>(p - buffer) / 4;
        // In the first piece p - buffer is 1 + 4k, and the integer division drops the 1 for the
        // bracket, leaving the k codes used. With no room left, stop equals i, which leads to the
        // flush below.
        const size_t stop = length - i < room ? length : i + room;
        for (; i < stop; ++i) {
            const char16_t c = text[i];
            if (c >= N || quickHex[c] == 0) break;
            std::memcpy(p, &quickHex[c], 4);
            p += 4;
        }
        // Tested before the flush, since both conditions hold when the text ends exactly at the
        // piece's last place; the closing bracket still has its byte there. An empty text leaves
        // here at once and is written as <>.
        if (i == length) break;
        if (i == stop) {
            out.Write(buffer, static_cast<int32_t>(p - buffer));
            p = buffer;
            continue;
        }
        uint32_t u = 0;
        int used = IteratorUtf16ToUtf32(text + i, length - i, u);
        // A unit that does not convert still advances by one, or the loop would never end.
        if (used <= 0) used = 1;
        if (used == 2) supplementary = true;
        i += static_cast<size_t>(used);
        const uint32_t digits = HexCodeDigits(codeOf(u));
        std::memcpy(p, &digits, 4);
        p += 4;
    }
    *p++ = '>';
    out.Write(buffer, static_cast<int32_t>(p - buffer));
}

}  // namespace

bool IsBoldSimulatedFace(const FontFace* face) {
    // Bit 0 of the style index asks for bold and bit 1 for italic; simulation applies only when
    // the face itself lacks the style. A null face answers false.
    return face && (face->styleIndex() & 1) && !(face->ftFace()->style_flags & FT_STYLE_FLAG_BOLD);
}

bool IsItalicSimulatedFace(const FontFace* face) {
    return face && (face->styleIndex() & 2) &&
           !(face->ftFace()->style_flags & FT_STYLE_FLAG_ITALIC);
}

// ---------------------------------------------------------------------------------------------
// CpdfTTFont

CpdfTTFont::CpdfTTFont(int kind, CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder,
                       bool embed)
    : kind_(kind), document_(document), def_(def), encoder_(encoder), embed_(embed) {
    AddName("Type", "Font");
    if (!embed) {
        baseFont_ = Narrow(def->face()->GetPdfFontName());
        // These virtual calls run in the constructor, so they reach this class's own versions and
        // need def_ to be set already. With both styles simulated the name ends in ,Bold,Italic.
        if (IsBoldSimulated()) baseFont_ += ",Bold";
        if (IsItalicSimulated()) baseFont_ += ",Italic";
    } else {
        baseFont_ = def->baseName();
    }
}

bool CpdfTTFont::IsBoldSimulated() const {
    return IsBoldSimulatedFace(def_->face());
}

bool CpdfTTFont::IsItalicSimulated() const {
    return IsItalicSimulatedFace(def_->face());
}

void CpdfTTFont::SetSubsetTag(const char* tag) {
    // Reads exactly six characters, so the tag needs no terminator but must not be shorter. ABCDEF
    // puts ABCDEF+ before the base name.
    subsetTag_ = std::string(tag, 6) + "+";
    baseFont_ = subsetTag_ + def_->baseName();
}

int32_t CpdfTTFont::ToThousandths(double v) const {
    // With 2048 units per em, an advance of 1229 gives 600.098 and is written as 600.
    return RoundHalfAway(v * 1000.0 / def_->unitsPerEm());
}

CpdfDict* CpdfTTFont::EnsureDescriptor() {
    if (descriptor_) return descriptor_;
    auto d = std::make_unique<CpdfDict>();
    d->AddName("Type", "FontDescriptor");
    d->AddName("FontName", baseFont_);
    d->AddNumber("Ascent", ToThousandths(def_->ascender()));
    d->AddNumber("Descent", ToThousandths(def_->descender()));
    d->AddNumber("CapHeight", ToThousandths(def_->capHeight()));
    d->AddNumber("XHeight", ToThousandths(def_->xHeight()));
    if (def_->defaultAdvance() != 0)
        d->AddNumber("MissingWidth", ToThousandths(static_cast<uint16_t>(def_->defaultAdvance())));
    d->AddNumber("Flags", static_cast<int32_t>(def_->flags()));
    auto box = std::make_unique<CpdfArray>();
    for (double v : {def_->bboxXMin(), def_->bboxYMin(), def_->bboxXMax(), def_->bboxYMax()})
        box->Add(std::make_unique<CpdfNumber>(ToThousandths(v)));
    d->Add("FontBBox", std::move(box));
    d->AddNumber("ItalicAngle", 0);
    d->AddNumber("StemV", 0);
    descriptor_ = document_->xref().Register(std::move(d));
    return descriptor_;
}

// ---------------------------------------------------------------------------------------------
// CpdfBasicTTFont

CpdfBasicTTFont::CpdfBasicTTFont(CpdfDocument* document, CpdfTTFontDef* def,
                                 CpdfBasicEncoder* encoder, bool embed)
    : CpdfTTFont(kSimple, document, def, encoder, embed) {
    AddName("Subtype", def->isCff() ? "Type1" : "TrueType");
    AddNumber("FirstChar", encoder->firstCode());
    AddNumber("LastChar", encoder->lastCode());
    // Widths are kept in font units and scaled only when written. The table has 256 slots, so the
    // encoder's codes must lie within 0 to 255.
    for (int code = encoder->firstCode(); code <= encoder->lastCode(); ++code)
        widths_[code] = static_cast<uint16_t>(def->GetCharAdvance(encoder->CodeValue(code)));
}

void CpdfBasicTTFont::EncodeText(CpdfStream& out, const char16_t* text, size_t length) {
    std::string codes;
    static_cast<CpdfBasicEncoder*>(encoder_)->EncodeText(text, length, codes);
    out.WriteLiteral(reinterpret_cast<const uint8_t*>(codes.data()), codes.size());
}

void CpdfBasicTTFont::BeforeWrite(CpdfStream&, CpdfEncryptor*) {
    Set("BaseFont", std::make_unique<CpdfName>(baseFont_));
    if (!descriptor_) Set("FontDescriptor", EnsureDescriptor());
}

void CpdfBasicTTFont::BeforeClose(CpdfStream& out, CpdfEncryptor*) {
    auto* enc = static_cast<CpdfBasicEncoder*>(encoder_);
    // The widths go straight into the output as text, key included, not through a dictionary
    // entry, so this has to run while the dictionary is still open.
    out.WriteText("/Widths [\n");
    for (int code = enc->firstCode(); code <= enc->lastCode(); ++code) {
        out.WriteInt(ToThousandths(widths_[code]));
        out.WriteByte(' ');
        if ((code + 1) % 16 == 0) out.WriteByte('\n');
    }
    out.WriteText("]\n");
    enc->WriteEncoding(out);
}

// ---------------------------------------------------------------------------------------------
// CpdfCIDTTFont

CpdfCIDTTFont::CpdfCIDTTFont(CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder,
                             bool embed)
    : CpdfTTFont(kCIDKeyed, document, def, encoder, embed) {
    quickHexCodes_ = quickHex_;
    AddName("Subtype", "Type0");
}

void CpdfCIDTTFont::BeforeWrite(CpdfStream&, CpdfEncryptor*) {
    Set("BaseFont", std::make_unique<CpdfName>(baseFont_));
    if (!descendant_) {
        // The virtual call lets the subclass set Encoding and ToUnicode on this dictionary as well
        // as fill the descendant. It runs once; later writes keep the descendant and only refresh
        // BaseFont and the ToUnicode filter.
        descendant_ = CreateDescendantFont();
        auto array = std::make_unique<CpdfArray>();
        array->Add(descendant_);
        Set("DescendantFonts", std::move(array));
    }
    if (toUnicode_) toUnicode_->SetFilterFlags(fileFilter_);
}

CpdfDict* CpdfCIDTTFont::CreateDescendantFont() {
    // The cast is unchecked: a two-byte font must have been given a CMap encoder.
    auto* cmap = static_cast<CpdfCMapEncoder*>(encoder_);
    auto d = std::make_unique<CpdfDict>();
    d->AddName("Type", "Font");
    d->AddName("Subtype", def_->isCff() ? "CIDFontType0" : "CIDFontType2");
    d->AddName("BaseFont", baseFont_);
    d->Add("FontDescriptor", EnsureDescriptor());
    auto info = std::make_unique<CpdfDict>();
    info->AddString("Registry", cmap->registry());
    info->AddString("Ordering", cmap->ordering());
    info->AddNumber("Supplement", cmap->supplement());
    d->Add("CIDSystemInfo", std::move(info));
    return document_->xref().Register(std::move(d));
}

void CpdfCIDTTFont::AddDefaultWidths(CpdfDict* descendant) {
    descendant->AddNumber("DW", ToThousandths(static_cast<uint16_t>(def_->defaultAdvance())));
    auto dw2 = std::make_unique<CpdfArray>();
    dw2->Add(std::make_unique<CpdfNumber>(ToThousandths(def_->bboxYMin())));
    dw2->Add(std::make_unique<CpdfNumber>(ToThousandths(def_->bboxYMin() - def_->bboxYMax())));
    descendant->Add("DW2", std::move(dw2));
}

CpdfStreamDict* CpdfCIDTTFont::MakeToUnicode() {
    toUnicode_ = document_->xref().RegisterStream(std::make_unique<CpdfStreamDict>());
    toUnicode_->SetFilterFlags(fileFilter_);
    return toUnicode_;
}

// ---------------------------------------------------------------------------------------------
// CpdfEmbFont

CpdfEmbFont::CpdfEmbFont(CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder)
    : CpdfCIDTTFont(document, def, encoder, true), used_(def->numGlyphs(), 0) {
    used_[0] = 1;  // glyph 0 is CID 0
}

// Records the code point under a CID and returns that CID. With TrueType outlines a call takes the
// next number, so two code points with one glyph get two CIDs. At 0xFFFF the counter stays put
// instead of wrapping to 0, which is the CID of glyph 0.
uint16_t CpdfEmbFont::AddGlyph(uint32_t codePoint, uint32_t glyph, int16_t mark) {
    uint16_t cid;
    if (def_->isCff()) {
        cid = static_cast<uint16_t>(def_->CodeOfGlyph(glyph));
    } else {
        cid = nextCid_;
        if (nextCid_ < 0xFFFF) ++nextCid_;
    }
    map_[codePoint] = SubsetEntry{glyph, cid, mark};
    if (glyph < used_.size()) used_[glyph] = 1;
    return cid;
}

// Gives the parts of a composite glyph CIDs of their own, so that they enter the glyph list the
// subset is written from. Parts whose glyph is already in use are passed over, and nesting deeper
// than 16 levels is cut off.
void CpdfEmbFont::AddComponents(uint32_t glyph, int depth) {
    std::vector<uint32_t> components;
    if (depth > 16 || !def_->ReadComponents(glyph, &components)) return;
    for (uint32_t c : components) {
        if (c == 0 || c >= used_.size() || used_[c]) continue;
        used_[c] = 1;  // marked first, so a glyph that names itself ends the walk
        // A component that is itself composite brings its own components first.
        AddComponents(c, depth + 1);
        AddGlyph(nextPrivateCode_++, c, -1);
    }
}

void CpdfEmbFont::EncodeText(CpdfStream& out, const char16_t* text, size_t length) {
    WriteHexCodes(out, text, length, hasSupplementary_, quickHex_, [this](uint32_t u) -> uint32_t {
        auto it = map_.find(u);
        uint16_t cid;
        if (it != map_.end()) {
            cid = it->second.cid;
        } else {
            uint32_t g = def_->GetCharIndex(u);
            // An index beyond the face's glyph count has no used_ slot, so glyph 0 stands in.
            if (g >= used_.size()) g = 0;
            bool composite = def_->ReadComponents(g, nullptr);
            // Parts are numbered before the glyph that uses them. In a TrueType face, if the first
            // character is an accented e built from e and an accent, the parts take CIDs 1 and 2
            // and the character takes 3; a plain e met later gets its own CID 4.
            if (composite) AddComponents(g, 0);
            cid = AddGlyph(u, g, composite ? 1 : 0);
        }
        if (u < kQuickHexCodes) quickHex_[u] = HexCodeDigits(cid);
        return cid;
    });
}

std::vector<CpdfSubsetGlyph> CpdfEmbFont::BuildGlyphList() const {
    std::vector<CpdfSubsetGlyph> list;
    list.reserve(map_.size() + 1);
    // Glyph 0 goes in first, so the stable sort keeps it ahead of any other entry with CID 0, and
    // the CFF merge then drops those others.
    list.push_back(CpdfSubsetGlyph{0, 0, 0, 0});
    for (const auto& [cp, e] : map_) list.push_back(CpdfSubsetGlyph{cp, e.glyph, e.cid, e.mark});
    std::stable_sort(list.begin(), list.end(), [](const CpdfSubsetGlyph& a,
                                                  const CpdfSubsetGlyph& b) { return a.cid < b.cid; });
    // A CFF font's code points that share a glyph share its CID: the lowest code point speaks for
    // it (the map is walked in code point order, and the sort keeps that order).
    if (def_->isCff())
        list.erase(std::unique(list.begin(), list.end(),
                               [](const CpdfSubsetGlyph& a, const CpdfSubsetGlyph& b) {
                                   // If U+0020 and U+00A0 share a glyph, one entry remains and
                                   // ToUnicode maps the code back to U+0020.
                                   return a.cid == b.cid;
                               }),
                   list.end());
    return list;
}

CpdfStreamDict* CpdfEmbFont::WriteCffProgram() {
    std::vector<uint32_t> glyphs;
    glyphs.reserve(glyphList_.size());
    for (const CpdfSubsetGlyph& g : glyphList_) glyphs.push_back(g.glyph);
    // The program is built in a local stream first, so a failed subset registers no empty stream
    // in the document.
    CpdfStream program;
    try {
        def_->WriteCffSubset(program, glyphs);
    } catch (const CpdfException& e) {
        WriteCoreLog(StringFormat(u"The font '%s' cannot be subset in the PDF document '%s' "
                                  u"(error 0x%.4x): it is written without embedding",
                                  def_->face()->GetName(), document_->logName(),
                                  static_cast<int>(e.pdfError())),
                     false);
        // Null makes BeforeWrite leave FontFile3 out. Exceptions of other types are not caught
        // here and end the write.
        return nullptr;
    }
    CpdfStreamDict* stream = document_->xref().RegisterStream(std::make_unique<CpdfStreamDict>());
    stream->data().WriteBytes(program.data(), program.size());
    stream->AddName("Subtype", "CIDFontType0C");
    stream->SetFilterFlags(fileFilter_);
    document_->DeflateAhead(stream);
    return stream;
}

void CpdfEmbFont::BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) {
    // The list has to be built first: the font program, the ToUnicode map and the widths all read
    // it.
    glyphList_ = BuildGlyphList();
    if (!descriptor_ && def_->isCff()) {
        // descriptor_ is set from here on even if the program fails, so a second write does not
        // try again.
        CpdfDict* d = EnsureDescriptor();
        if (CpdfStreamDict* program = WriteCffProgram()) d->Add("FontFile3", program);
    } else if (!descriptor_) {
        CpdfDict* d = EnsureDescriptor();
        auto file = std::make_unique<CpdfStreamDict>();
        CpdfStreamDict* stream = document_->xref().RegisterStream(std::move(file));
        // The list starts with CID 0 and TrueType CIDs count up by one, so a glyph's place in it
        // is its CID, which is what the Identity CIDToGIDMap of the descendant relies on.
        length1_ = static_cast<int32_t>(def_->WriteSubset(stream->data(), glyphList_,
                                                          subsetTag_.c_str()));
        stream->AddNumber("Length1", length1_);
        stream->AddNumber("Length2", 0);
        stream->AddNumber("Length3", 0);
        stream->SetFilterFlags(fileFilter_);
        document_->DeflateAhead(stream);
        d->Add("FontFile2", stream);
    }
    // Comes last, because CreateDescendantFont uses the descriptor and glyphList_.
    CpdfCIDTTFont::BeforeWrite(out, encryptor);
}

CpdfDict* CpdfEmbFont::CreateDescendantFont() {
    CpdfDict* d = CpdfCIDTTFont::CreateDescendantFont();
    Set("Encoding", std::make_unique<CpdfName>("Identity-H"));
    CpdfStreamDict* cmap = MakeToUnicode();
    cmap->AddName("Type", "CMap");
    std::vector<CpdfToUnicodeEntry> entries;
    // The entry for glyph 0 carries no real code point, so CID 0 gets no mapping.
    for (const CpdfSubsetGlyph& g : glyphList_)
        if (g.cid != 0) entries.push_back({g.cid, g.codePoint});
    WriteToUnicodeCMap(cmap->data(), "Adobe-Identity-UCS", hasSupplementary_, "000FFFFF",
                       entries);
    document_->DeflateAhead(cmap);
    Set("ToUnicode", cmap);
    AddDefaultWidths(d);
    // W: runs of consecutive CIDs whose widths differ from glyph 0's.
    auto w = std::make_unique<CpdfArray>();
    CpdfArray* run = nullptr;
    uint32_t previous = 0;
    // A glyph left out of W is shown with DW, so skipping it relies on defaultAdvance() agreeing
    // with the advance of glyph 0.
    const int32_t defaultAdvance = def_->GetGlyphAdvance(0);
    for (const CpdfSubsetGlyph& g : glyphList_) {
        int32_t advance = def_->GetGlyphAdvance(g.glyph);
        if (advance == defaultAdvance) {
            run = nullptr;
            continue;
        }
        // With CIDs 1 to 4 measuring 500, 600, the default and 700, the array becomes 1 [500 600]
        // 4 [700]. CFF codes may have gaps, hence the test against previous.
        if (!run || g.cid != previous + 1) {
            w->Add(std::make_unique<CpdfNumber>(g.cid));
            auto a = std::make_unique<CpdfArray>();
            run = a.get();
            w->Add(std::move(a));
        }
        run->Add(std::make_unique<CpdfNumber>(ToThousandths(advance)));
        previous = g.cid;
    }
    d->Add("W", std::move(w));
    // A CFF program maps its CIDs itself.
    if (!def_->isCff()) d->AddName("CIDToGIDMap", "Identity");
    return d;
}

// ---------------------------------------------------------------------------------------------
// CpdfUnicodeFont

CpdfUnicodeFont::CpdfUnicodeFont(CpdfDocument* document, CpdfTTFontDef* def, CpdfEncoder* encoder)
    : CpdfCIDTTFont(document, def, encoder, false) {}

void CpdfUnicodeFont::EncodeText(CpdfStream& out, const char16_t* text, size_t length) {
    WriteHexCodes(out, text, length, hasSupplementary_, quickHex_, [this](uint32_t u) -> uint32_t {
        auto it = map_.find(u);
        if (it != map_.end()) return it->second;
        const uint32_t g = def_->GetCharIndex(u);
        // The glyph index itself is the code, so no numbering is needed. The map spares a second
        // look-up in the face and at save supplies the ToUnicode entries and the widths.
        map_.emplace(u, g);
        if (u < kQuickHexCodes) quickHex_[u] = HexCodeDigits(g);
        return g;
    });
}

void CpdfUnicodeFont::BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) {
    if (!descriptor_) EnsureDescriptor();
    CpdfCIDTTFont::BeforeWrite(out, encryptor);
}

CpdfDict* CpdfUnicodeFont::CreateDescendantFont() {
    CpdfDict* d = CpdfCIDTTFont::CreateDescendantFont();
    Set("Encoding", std::make_unique<CpdfName>(encoder_->name()));
    CpdfStreamDict* cmap = MakeToUnicode();
    std::vector<CpdfToUnicodeEntry> entries;
    for (const auto& [cp, g] : map_) entries.push_back({static_cast<uint16_t>(g), cp});
    WriteToUnicodeCMap(cmap->data(), def_->baseName(), hasSupplementary_, "0000FFFF", entries);
    document_->DeflateAhead(cmap);
    Set("ToUnicode", cmap);
    AddDefaultWidths(d);
    auto w = std::make_unique<CpdfArray>();
    CpdfArray* run = nullptr;
    uint32_t previous = 0;
    const int32_t defaultAdvance = def_->GetGlyphAdvance(0);
    // The walk is in code point order, so glyph indices may jump back or repeat; a glyph that does
    // not directly follow the last one written starts a new run.
    for (const auto& [cp, g] : map_) {
        int32_t advance = def_->GetGlyphAdvance(g);
        // Needs no reset of run, since previous moves only when a width is written: glyph 5, then
        // 9 with the default width, then 6 still form one run that starts at 5.
        if (advance == defaultAdvance) continue;
        if (!run || g != previous + 1) {
            w->Add(std::make_unique<CpdfNumber>(static_cast<int32_t>(g)));
            auto a = std::make_unique<CpdfArray>();
            run = a.get();
            w->Add(std::move(a));
        }
        run->Add(std::make_unique<CpdfNumber>(ToThousandths(advance)));
        previous = g;
    }
    d->Add("W", std::move(w));
    return d;
}

}  // namespace marvane
