/*
 * Checks how a font definition is read from a FreeType face and how a subset font file is written
 * from it. Faces come from installed fonts, a fixture or damaged copies held in memory;
 * CpdfTTFontDef reads their tables, and WriteSubset turns a list of glyphs into a new file of 13
 * tables. CheckSfnt inspects the bytes of such a file, while ttx and a fontTools script parse it
 * independently. The fixture class sets up the text engine once, before the first of its tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "core/exceptions.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfttfont.h"
#include "pdf_font_util.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

// VX_FIXTURES_DIR has to expand to a string literal, because it is joined with the literal beside
// it at compile time.
const std::string kShortLocaFixture = VX_FIXTURES_DIR "/pdf/dejavu-ab-shortloca.ttf";

// Halves round away from zero. With 2048 units per em, 1120 gives 546.875 and so 547, and -1120
// gives -547; adding 0.5 to the negative value as well would give -546.
int Thousandths(const CpdfTTFontDef& def, int32_t v) {
    double x = v * 1000.0 / def.unitsPerEm();
    return static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5);
}

// The error code of what `f` throws (0 when nothing), with its value.
int CodeOf(const std::function<void()>& f, int* value = nullptr) {
    try {
        f();
    } catch (const CpdfException& e) {
        // The caller's value changes only when a CpdfException arrives, so it has to be set
        // beforehand where success is possible. Exceptions of other types pass through to the
        // test.
        if (value) *value = e.detail();
        return e.pdfError();
    }
    return 0;
}

// A subset of the face for the code points (glyph 0 first, then one CID per code point).
std::string Subset(const CpdfTTFontDef& def, const std::u32string& text) {
    // Glyph 0 is already in the list, so its size before a push is the next CID: for "AB", A gets
    // 1 and B gets 2. Repeated characters are not merged, and the components of a composite are
    // not added.
    std::vector<CpdfSubsetGlyph> glyphs = {{0, 0, 0, 0}};
    for (char32_t c : text)
        glyphs.push_back({static_cast<uint32_t>(c), def.GetCharIndex(c),
                          static_cast<uint16_t>(glyphs.size()), 0});
    CpdfStream out;
    size_t length = def.WriteSubset(out, glyphs, "MVPDFA+");
    EXPECT_EQ(length, static_cast<size_t>(out.size()));
    return StreamText(out);
}

uint32_t FileSum(const std::string& b) {
    // Sums the bytes as big-endian 32-bit words, wrapping on overflow, with a short last word
    // filled up with zeros. The five bytes 00 00 00 01 02 give 1 + 02000000 = 02000001 in hex.
    uint32_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        uint8_t w[4] = {0, 0, 0, 0};
        std::memcpy(w, b.data() + i, std::min<size_t>(4, b.size() - i));
        sum += (uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3];
    }
    return sum;
}

// Checks the sfnt structure of a subset file: 13 tables in order, 4-byte aligned, their
// checksums and the whole-file adjustment. Returns what is wrong, or "".
std::string CheckSfnt(const std::string& f) {
    // The 12-byte header and 13 table records of 16 bytes make 220, so the reads in the loop below
    // stay inside the string.
    if (f.size() < 220) return "short file";
    if (Get16(f, 4) != 13) return "numTables " + std::to_string(Get16(f, 4));
    for (int i = 0; i < 13; ++i) {
        // A record holds the tag, then the checksum at 4, the offset at 8 and the length at 12.
        size_t rec = 12 + 16 * i;
        if (f.compare(rec, 4, CpdfTTFontDef::kSubsetTags[i]) != 0) return "tag order";
        uint32_t offset = Get32(f, rec + 8), length = Get32(f, rec + 12);
        if (offset % 4) return std::string("unaligned ") + CpdfTTFontDef::kSubsetTags[i];
        if (offset + length > f.size()) return "table past the end";
        std::string table = f.substr(offset, length);
        // The table is a copy, so clearing the field here leaves the file as it is for the sum
        // over the whole of it.
        if (i == 5) Put32(table, 8, 0);  // head sums with checkSumAdjustment 0
        if (FileSum(table) != Get32(f, rec + 4))
            return std::string("checksum of ") + CpdfTTFontDef::kSubsetTags[i];
    }
    // The adjustment in head is this constant minus the sum of the file with the field at zero, so
    // a file that includes it adds up to the constant.
    if (FileSum(f) != 0xB1B0AFBAu) return "checkSumAdjustment";
    return "";
}

// ttx dumps the whole font: empty when it succeeds without errors or warnings.
std::string TtxDump(const TempDir& dir, const std::string& name, const std::string& font) {
    std::string path = dir.Write(name, font);
    ToolResult r = RunTool({"ttx", "-q", "-o", dir.path() + "/" + name + ".ttx", path});
    // The output is searched too, because a status of 0 does not rule out reported problems.
    if (r.status != 0 || r.output.find("ERROR") != std::string::npos ||
        r.output.find("WARNING") != std::string::npos)
        return "ttx: " + r.output;
    return "";
}

class PdfFontDef : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTextEngine(); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Definitions

TEST_F(PdfFontDef, FacesOfInstalledFonts) {
    const struct {
        const char* path;
        int faceIndex;
        const char* baseName;
        // The bold italic face adds 0x40000 and 0x40 to the 32 that the other two faces have.
        uint32_t flags;
        uint16_t fsType;
        char32_t probe;
        int probeWidth;  // thousandths of an em
        // -1 leaves both heights unchecked.
        int capHeight, xHeight;  // font units (yMax of "H" and "x")
    } cases[] = {
        // the subfamily "Book" is not "Regular": it joins the name
        {kDejaVuSans, 0, "DejaVuSans,Book", 32, 0, U'H', 752, 1493, 1120},
        {kLiberationBoldItalic, 0, "LiberationSans-BoldItalic,BoldItalic", 0x40060, 0, U'A', 722,
         -1, -1},
        // editable embedding (0x0008) is no restriction
        {kWenQuanYi, 0, "WenQuanYiZenHei", 32, 8, U'你', 1000, -1, -1},
    };
    for (const auto& c : cases) {
        auto tf = TestFace::FromFile(c.path, c.faceIndex);
        ASSERT_TRUE(tf->face()) << c.path;
        CpdfTTFontDef def(tf->face());
        EXPECT_STREQ(def.baseName(), c.baseName);
        EXPECT_EQ(def.flags(), c.flags) << c.path;
        EXPECT_EQ(def.fsType(), c.fsType) << c.path;
        EXPECT_TRUE(def.embeddingAllowed());
        EXPECT_EQ(Thousandths(def, def.GetCharAdvance(c.probe)), c.probeWidth) << c.path;
        // FreeType's advance (hinted at 128 pixels per em) lands within a pixel of hmtx's
        EXPECT_NEAR(def.GetCharAdvanceFromFace(c.probe), def.GetCharAdvance(c.probe),
                    def.unitsPerEm() / 128.0 + 1)
            << c.path;
        if (c.capHeight >= 0) {
            EXPECT_EQ(def.capHeight(), c.capHeight);
            EXPECT_EQ(def.xHeight(), c.xHeight);
        }
        // a glyph index past the font takes glyph 0's advance
        EXPECT_EQ(def.GetGlyphAdvance(def.numGlyphs()), def.GetGlyphAdvance(0));
        EXPECT_EQ(def.defaultAdvance(), def.GetGlyphAdvance(0));
    }
}

TEST_F(PdfFontDef, CollectionFaceReadsItsOwnDirectory) {
    auto tf = TestFace::FromFile(kWenQuanYi, 2);
    ASSERT_TRUE(tf->face());
    CpdfTTFontDef def(tf->face());
    const std::string& b = tf->bytes();
    // A collection begins with a 12-byte header, followed by a 4-byte directory offset per face,
    // so the one of face 2 is at 12 + 8 = 20.
    uint32_t dir = Get32(b, 12 + 4 * 2);  // byte 20
    // If both faces used the same directory, reading the wrong one would go unnoticed.
    ASSERT_NE(dir, Get32(b, 12));
    ASSERT_EQ(def.tables().size(), Get16(b, dir + 4));
    // Offsets in a collection count from the start of the file and not from the face's directory,
    // so they are compared without a correction.
    for (size_t i = 0; i < def.tables().size(); ++i)
        EXPECT_EQ(def.tables()[i].offset, Get32(b, dir + 12 + 16 * i + 8));
    // The temporary faces and definitions last until the full expression ends, so the name is
    // still there for the comparison.
    EXPECT_STRNE(def.baseName(), CpdfTTFontDef(TestFace::FromFile(kWenQuanYi, 0)->face()).baseName());
}

TEST_F(PdfFontDef, MissingTables) {
    auto wqy = TestFace::FromFile(kWenQuanYi, 0);
    CpdfTTFontDef def(wqy->face());
    int value = 0;
    // The detail of the error tells which table is absent: 3 for fpgm here, 0 for OS/2 in
    // DamagedFonts, and -1 for a tag that is not among the known ones.
    EXPECT_EQ(CodeOf([&] { def.FindTable("fpgm"); }, &value), kPdfErrFontTable);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(CodeOf([&] { def.FindTable("zzzz"); }, &value), kPdfErrFontTable);
    EXPECT_EQ(value, -1);
    // FindTable throws when there is no such table, while LookupTable gives a pointer to the
    // entry.
    EXPECT_EQ(def.FindTable("glyf").length, def.LookupTable("glyf")->length);
}

// Damaged copies of DejaVu Sans: each is refused with the right code or read with its counts
// clamped; none crashes and a refused face leaves nothing in the cache.
TEST_F(PdfFontDef, DamagedFonts) {
    const std::string source = ReadFileBytes(kDejaVuSans);
    const size_t hhea = TableOffset(source, "hhea"), loca = TableOffset(source, "loca");
    const size_t maxp = TableOffset(source, "maxp");
    // loca has one entry more than there are glyphs, so the entry at index numGlyphs marks the end
    // of the last glyph. The patch for "loca leaves glyf" overwrites that one.
    const uint16_t numGlyphs = Get16(source, maxp + 4);
    const struct {
        const char* what;
        // Patches overwrite bytes in place and never change the size, so the offsets taken from
        // the source above hold for the copies too.
        std::function<void(std::string&)> patch;
        // 0 means that the face is accepted; the value below is compared only for a refused one.
        int code;
        int value;
    } cases[] = {
        {"numberOfHMetrics 0 is taken as 1", [&](std::string& b) { Put16(b, hhea + 34, 0); }, 0, 0},
        {"numberOfHMetrics above numGlyphs: clamped, then more than hmtx holds",
         [&](std::string& b) { Put16(b, hhea + 34, 0xFFFF); }, kPdfErrFontFile, 0},
        {"loca falls", [&](std::string& b) { Put32(b, loca + 4 * 40, Get32(b, loca + 4 * 39) - 2); },
         kPdfErrFontFile, 0},
        {"loca leaves glyf",
         [&](std::string& b) { Put32(b, loca + 4 * numGlyphs, 0x7FFFFFF0); }, kPdfErrFontFile, 0},
        {"hmtx length beyond the file",
         [&](std::string& b) { Put32(b, TableRecord(b, "hmtx") + 12, 0xFFFFFFF0u); },
         kPdfErrFontFile, 0},
        {"a table that is only copied lies beyond the file",
         [&](std::string& b) { Put32(b, TableRecord(b, "prep") + 8, 0xFFFFFF00u); },
         kPdfErrFontFile, 0},
        {"no OS/2", [&](std::string& b) { b[TableRecord(b, "OS/2") + 3] = '3'; }, kPdfErrFontTable, 0},
        {"no post name", [&](std::string& b) {
             // The name table has its record count at 2 and 12-byte records from 6 on, with the
             // name id 6 bytes into a record. Changing id 6, the PostScript name, to 9 removes
             // that name without moving anything.
             size_t name = TableOffset(b, "name");
             for (size_t i = 0; i < Get16(b, name + 2); ++i)
                 if (Get16(b, name + 6 + 12 * i + 6) == 6) Put16(b, name + 6 + 12 * i + 6, 9);
         }, kPdfErrFontFile, 0},
        {"name strings beyond the table",
         [&](std::string& b) { Put16(b, TableOffset(b, "name") + 4, 0xFFF0); }, kPdfErrFontFile, 0},
        {"licence forbids embedding: still a definition",
         [&](std::string& b) { Put16(b, TableOffset(b, "OS/2") + 8, 0x0002); }, 0, 0},
    };
    for (const auto& c : cases) {
        std::string bytes = source;
        c.patch(bytes);
        TestFace tf(bytes);
        // FreeType has to open the damaged copy, otherwise the case would not reach the checks of
        // the definition.
        ASSERT_TRUE(tf.face()) << c.what << ": FreeType refuses the copy";
        CpdfFontCache cache;
        int value = 0;
        // On the second attempt a refused face must throw again with the cache still empty, and an
        // accepted one must be found without a second entry.
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failure is not cached
            EXPECT_EQ(CodeOf([&] { cache.GetFontDef(tf.face()); }, &value), c.code) << c.what;
            if (c.code) {
                EXPECT_EQ(value, c.value) << c.what;
            }
            EXPECT_EQ(cache.fontDefCount(), c.code ? 0u : 1u) << c.what;
        }
        if (!c.code) {
            const CpdfTTFontDef* def = cache.GetFontDef(tf.face());
            EXPECT_GE(def->numberOfHMetrics(), 1);
            EXPECT_LE(def->numberOfHMetrics(), def->numGlyphs());
            // The expectation hangs on the word "licence" in the case's text, so rewording that
            // text changes the test.
            EXPECT_EQ(def->embeddingAllowed(), !std::strstr(c.what, "licence")) << c.what;
            // A face that forbids embedding can still write a subset, so acting on
            // embeddingAllowed is up to the caller.
            EXPECT_EQ(CheckSfnt(Subset(*def, U"Hé")), "") << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Subset files

TEST_F(PdfFontDef, ShortLocaSubsetOfThreeGlyphs) {
    // The fixture is `pyftsubset DejaVuSans.ttf --text=AB --no-hinting --layout-features=''`
    // (glyphs .notdef, A, B; short loca).
    auto tf = TestFace::FromFile(kShortLocaFixture);
    ASSERT_TRUE(tf->face());
    CpdfTTFontDef def(tf->face());
    // Format 0 stores half of each byte offset in 16 bits.
    ASSERT_EQ(def.indexToLocFormat(), 0);
    std::string f = Subset(def, U"AB");
    EXPECT_EQ(CheckSfnt(f), "");
    size_t loca = TableRecord(f, "loca");
    // Three glyphs need four offsets, the last being the end of glyph B: 4 * 2 = 8 bytes.
    ASSERT_EQ(Get32(f, loca + 12), 8u) << "four uint16 values";
    size_t at = Get32(f, loca + 8);
    const std::string& src = tf->bytes();
    size_t srcLoca = TableOffset(src, "loca");
    // The subset takes the same three glyphs in the same order as the source, so the offsets must
    // be equal.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Get16(f, at + 2 * i), Get16(src, srcLoca + 2 * i)) << i;
    EXPECT_EQ(Get16(f, TableOffset(f, "maxp") + 4), 3);
    EXPECT_EQ(Get16(f, TableOffset(f, "hhea") + 34), 3);
    TempDir dir;
    EXPECT_EQ(TtxDump(dir, "short.ttf", f), "");
}

TEST_F(PdfFontDef, SubsetWithoutHintingTablesKeepsThirteenEntries) {
    auto tf = TestFace::FromFile(kWenQuanYi, 0);
    CpdfTTFontDef def(tf->face());
    std::string f = Subset(def, U"你好，世界");
    EXPECT_EQ(CheckSfnt(f), "");
    // The source has no fpgm, as MissingTables shows, yet the subset keeps an entry of length 0
    // for it, so the directory stays at 13 records.
    EXPECT_EQ(Get32(f, TableRecord(f, "fpgm") + 12), 0u);
    EXPECT_EQ(Get32(f, TableRecord(f, "prep") + 12), 0u);
    EXPECT_NE(Get32(f, TableRecord(f, "cvt ") + 12), 0u);
    TempDir dir;
    EXPECT_EQ(TtxDump(dir, "wqy.ttf", f), "");
}

// fontTools reads the subset of an embedded font back: counts, post version, the cmap of the
// shown characters and every composite glyph drawing the same outline as in the source.
TEST_F(PdfFontDef, SubsetReadsBackWithFontTools) {
    EnsureTextEngine();
    auto tf = TestFace::FromFile(kDejaVuSans);
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 12;
    CmvFont font(data);
    // ǻ is a composite whose first component is itself composite
    CpdfEmbFont emb(&doc, cache.GetFontDef(font.GetFontFace()), cache.GetEncoder(nullptr, true, false, 0));
    emb.SetSubsetTag("MVPDFA");
    CpdfStream content;
    std::u16string text = u"Grüße é€Жǻ";
    emb.EncodeText(content, text.data(), text.size());
    // EncodeText must come first: it fills the map from which the glyph list is built.
    std::vector<CpdfSubsetGlyph> glyphs = emb.BuildGlyphList();
    CpdfStream out;
    emb.definition()->WriteSubset(out, glyphs, "MVPDFA+");
    std::string f = StreamText(out);
    EXPECT_EQ(CheckSfnt(f), "");
    TempDir dir;
    std::string path = dir.Write("sub.ttf", f);
    std::string mapping;
    // Lists the source glyph of each CID in CID order. The comma after the last one leaves an
    // empty item, which the script skips.
    for (const CpdfSubsetGlyph& g : glyphs) mapping += std::to_string(g.glyph) + ",";
    // Composites in the subset refer to renumbered components. The script therefore recomputes the
    // bounding box of each glyph from its outline in both fonts and counts those that differ;
    // glyphs without contours are passed over.
    static const char* const kScript = R"PY(
import sys
from fontTools.ttLib import TTFont
sub = TTFont(sys.argv[1]); src = TTFont(sys.argv[2])
source_ids = [int(x) for x in sys.argv[3].split(",") if x]
print("glyphs", sub["maxp"].numGlyphs, sub["hhea"].numberOfHMetrics, len(source_ids))
print("post", sub["post"].formatType)
cmap = sub["cmap"].getcmap(3, 1).cmap
print("cmap", " ".join("%04X:%d" % (k, sub.getGlyphID(v)) for k, v in sorted(cmap.items())))
print("name", sub["name"].getDebugName(4))
bad = 0
sg, og = sub["glyf"], src["glyf"]
order, src_order = sub.getGlyphOrder(), src.getGlyphOrder()
for gid, name in enumerate(order):
    a, b = sg[name], og[src_order[source_ids[gid]]]
    a.recalcBounds(sg); b.recalcBounds(og)
    if getattr(a, "numberOfContours", 0) != 0 and (a.xMin, a.yMin, a.xMax, a.yMax) != (b.xMin, b.yMin, b.xMax, b.yMax):
        bad += 1
print("bounds", bad)
)PY";
    ToolResult r = RunTool({"/usr/bin/python3", "-c", kScript, path, kDejaVuSans, mapping});
    ASSERT_EQ(r.status, 0) << r.output;
    size_t n = glyphs.size();
    // The glyph count, the number of full horizontal metrics and the length of the list sent to
    // the script must be the same.
    EXPECT_NE(r.output.find("glyphs " + std::to_string(n) + " " + std::to_string(n) + " " +
                            std::to_string(n)),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("post 3.0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("name MVPDFA+DejaVu Sans"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("bounds 0"), std::string::npos) << r.output;
    // the cmap maps every shown character to its CID
    std::string expected = "cmap";
    // Sorted by code point, like the script's output. Entries with a negative mark are components
    // under private-use codes and must not appear in the cmap.
    std::map<uint32_t, uint16_t> shown;
    for (const auto& [cp, e] : emb.subsetMap())
        if (e.mark >= 0) shown[cp] = e.cid;
    for (const auto& [cp, cid] : shown) {
        char item[24];
        std::snprintf(item, sizeof item, " %04X:%d", cp, cid);
        expected += item;
    }
    // The newline at the end makes the test fail if the cmap holds further characters after the
    // expected ones.
    EXPECT_NE(r.output.find(expected + "\n"), std::string::npos) << r.output << "\n" << expected;
    EXPECT_EQ(TtxDump(dir, "sub2.ttf", f), "");
}
