/*
 * Feeds the PDF writer names and strings full of delimiters, NULs, backslashes and unpaired
 * parentheses, then checks that external tools still read them as single tokens. One table drives
 * both sides: the builder puts each key into the info dictionary and, as a name value, into the
 * catalog, and the test looks for both in qpdf's JSON. The same checks run on a plain and on an
 * encrypted document. A second test covers names and binary blocks that are too long and must
 * raise an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdf/pdffontcache.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

// Keys and names that carry PDF delimiters, escapes, NULs, white space and bytes above 0x7E,
// and strings with unbalanced parentheses, backslashes and control bytes.
struct Hostile {
    std::string key;
    std::string value;
    const char* jsonKey;  // how qpdf reads the key back (null: not compared)
} const kHostile[] = {
    {"Hash#Key", "((( unbalanced", "/Hash#Key"},
    {"Slash/Key", ") ) closing first (", "/Slash/Key"},
    {std::string("Nul\0Key", 7), std::string("nul\0inside", 10), "/NulKey"},
    {"Space Key", "back\\slash\\", "/Space Key"},
    {"(Paren<Angle>[Bracket]{Brace}%", "\r\n\t\x01\x7F", nullptr},
    {"High\xE9\xFF", "\xFE\xFF\x00", nullptr},
    {std::string(127, '#'), "max-length name", nullptr},
    {"", "empty key", nullptr},
};

// The document belongs to holder; the returned pointer is valid only while holder keeps it.
CpdfDocument* BuildHostile(CpdfFontCache& cache, std::unique_ptr<CpdfDocument>& holder) {
    holder = std::make_unique<CpdfDocument>(&cache);
    CpdfDocument& doc = *holder;
    doc.AddPage()->content().WriteText("0 0 m 10 10 l S\n");
    for (const Hostile& h : kHostile) {
        doc.info()->AddString(h.key, h.value);
        auto name = std::make_unique<CpdfName>(h.key);
        // The entry count grows with each added name, which gives every hostile name a harmless
        // key of its own.
        doc.catalog()->Add("N" + std::to_string(doc.catalog()->entries().size()), std::move(name));
    }
    using namespace std::string_literals;
    // The s suffix keeps the text behind \0; a plain literal would end there.
    doc.SetInfoText(kPdfInfoTitle, u"Title ((( with \\ and \0 and lone \xD800 surrogate"s);
    doc.SetInfoText(kPdfInfoTrapped, u"Tr/ap#ped\0 x"s);
    CpdfOutline* item = doc.AddOutline(nullptr, u")(");
    doc.AddOutline(item, std::u16string(500, u'('));
    return &doc;
}

}  // namespace

TEST(PdfHostile, DelimitersAndNulsStayInsideTheirTokens) {
    CpdfFontCache cache;
    TempDir dir;
    for (bool encrypted : {false, true}) {
        std::unique_ptr<CpdfDocument> holder;
        CpdfDocument* doc = BuildHostile(cache, holder);
        // Has to come before Serialize, which writes the bytes that all later checks read.
        if (encrypted) doc->SetEncryption("owner", "");
        std::string pdf = Serialize(*doc);
        EXPECT_EQ(CheckLayout(pdf), "");
        std::string file = dir.Write(encrypted ? "hostile-enc.pdf" : "hostile.pdf", pdf);
        EXPECT_EQ(QpdfCheck(file), "") << (encrypted ? "encrypted" : "plain");

        // qpdf reads every key and value back as it was given (NULs cannot be part of a name).
        ToolResult json = RunTool({"qpdf", "--json", "--json-key=qpdf", file});
        ASSERT_EQ(json.status, 0) << json.output;
        EXPECT_NE(json.output.find("\"/Hash#Key\": \"u:((( unbalanced\""), std::string::npos);
        EXPECT_NE(json.output.find("\"/Slash/Key\": \"u:) ) closing first (\""), std::string::npos);
        // The NUL is dropped from the key but kept in the value, which qpdf prints as hex: 6e756c
        // is "nul", 00 the NUL, 696e73696465 "inside".
        EXPECT_NE(json.output.find("\"/NulKey\": \"b:6e756c00696e73696465\""), std::string::npos);
        EXPECT_NE(json.output.find("\"/Space Key\": \"u:back\\\\slash\\\\\""), std::string::npos);
        EXPECT_NE(json.output.find("\"/Trapped\": \"/Tr/ap#ped x\""), std::string::npos);
        for (const Hostile& h : kHostile) {
            if (!h.jsonKey) continue;
            // The leading colon matches the name as a value in the catalog, not as a key of the
            // info dictionary.
            EXPECT_NE(json.output.find(std::string(": \"") + h.jsonKey + "\""), std::string::npos)
                << "name " << h.jsonKey << " in the catalog";
        }
        ToolResult info = RunTool({"pdfinfo", file});
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(InfoField(info.output, "Pages"), "1");
    }
}

TEST(PdfHostile, OverlongNamesAndBlocksAreRefused) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    // One byte above the 127-byte key that the table above writes successfully. AddName accepts
    // it; the exception is expected from Serialize.
    doc.info()->AddName("Long", std::string(128, 'x'));
    try {
        Serialize(doc);
        FAIL() << "a 128-byte name was written";
    } catch (const CpdfException& e) {
        EXPECT_EQ(e.pdfError(), 0x1045);
    }
    std::string big(70000, 'b');
    try {
        CpdfBinary b(big.data(), big.size());
        FAIL();
    } catch (const CpdfException& e) {
        EXPECT_EQ(e.pdfError(), 0x1004);
        // The detail carries the refused size itself.
        EXPECT_EQ(e.detail(), 70000);
    }
}
