/*
 * Builds small PDF documents through CpdfDocument, serializes them and checks the result from two
 * sides: the written bytes through the test helpers, and the file as qpdf and pdfinfo read it. A
 * test usually fills the document first, takes its bytes with Serialize, then writes them into a
 * TempDir, because the tools need a real file. Object numbers taken from the live outline items
 * serve to find the same objects in the written text. The font cache is declared before the
 * documents that are given its address, so it outlives them. The tests that run the tools depend
 * on qpdf and pdfinfo being installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffontcache.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

// The outline tree of qpdf's JSON as text: "[" and "]" around kids, each item as its target
// page ("p2") and its quoted title.
std::string OutlineShape(const std::string& json) {
    // The order matters where two marks match at the same place: the empty kids list stands before
    // the opening one, and the search below keeps the first on a tie. An empty list is thus
    // consumed whole, and its closing bracket does not reach the shape.
    static const char* const kMarks[] = {
        "\"destpageposfrom1\": ", "\"kids\": []", "\"kids\": [", "]",
        "\"title\": \"",          "\"dest\": ["};
    std::string shape;
    size_t p = json.find("\"outlines\"");
    while (p != std::string::npos && p < json.size()) {
        size_t best = std::string::npos;
        int which = -1;
        // Looks for the mark nearest to p. A mark that is not found gives npos, which is never
        // below best, so which stays -1 when no mark is left and the loop ends.
        for (int k = 0; k < 6; ++k) {
            size_t q = json.find(kMarks[k], p);
            if (q < best) best = q, which = k;
        }
        if (which < 0) break;
        p = best + std::strlen(kMarks[which]);
        if (which == 0) {
            // Takes the run of digits after the key, so a value of 2 adds p2 to the shape.
            shape += "p" + json.substr(p, json.find_first_not_of("0123456789", p) - p);
        } else if (which == 2) {
            shape += "[";
        } else if (which == 3) {
            shape += "]";
        } else if (which == 4) {
            size_t e = json.find('"', p);
            shape += "'" + json.substr(p, e - p) + "'";
            p = e + 1;
        } else if (which == 5) {
            // Steps over the bracket that closes the destination; otherwise it would be read as
            // mark 3 and show up as the end of a kids list.
            p = json.find(']', p) + 1;  // the destination array is not part of the shape
        }
    }
    return shape;
}

// Runs f and turns a thrown CpdfException into its error code, so that one comparison covers both
// outcomes. -1 means that f returned normally; exceptions of other types pass through to gtest.
int PdfError(const std::function<void()>& f) {
    try {
        f();
    } catch (const CpdfException& e) {
        return e.pdfError();
    }
    return -1;
}

}  // namespace

TEST(PdfDocument, EmptyDocumentPassesTheTools) {
    CpdfFontCache cache;
    TempDir dir;
    // No page at all: a valid file with an empty page tree. (pdfinfo refuses files without
    // pages, so the page count is asked of qpdf.)
    {
        CpdfDocument doc(&cache);
        std::string pdf = Serialize(doc);
        std::string file = dir.Write("empty.pdf", pdf);
        EXPECT_EQ(CheckLayout(pdf), "");
        EXPECT_EQ(QpdfCheck(file), "");
        ToolResult pages = RunTool({"qpdf", "--show-npages", file});
        EXPECT_EQ(pages.status, 0) << pages.output;
        EXPECT_EQ(pages.output, "0\n");
    }
    // One blank page.
    {
        CpdfDocument doc(&cache);
        // A page added without a size comes out as A4, and a document without a SetVersion call is
        // written as 1.4, as the pdfinfo fields below require.
        doc.AddPage();
        std::string pdf = Serialize(doc);
        std::string file = dir.Write("blank.pdf", pdf);
        EXPECT_EQ(CheckLayout(pdf), "");
        EXPECT_EQ(QpdfCheck(file), "");
        ToolResult info = RunTool({"pdfinfo", file});
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(InfoField(info.output, "Pages"), "1");
        EXPECT_EQ(InfoField(info.output, "PDF version"), "1.4");
        EXPECT_EQ(InfoField(info.output, "Encrypted"), "no");
        EXPECT_EQ(InfoField(info.output, "Page size"), "595.276 x 841.89 pts (A4)");
    }
}

TEST(PdfDocument, ThreePagesWithNestedOutline) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    // Bit 0 of the flags covers content streams, as VersionsCompressionAndMemory shows; 15 sets
    // the next three bits as well.
    doc.SetCompression(15);
    doc.SetVersion(u"1.7");
    for (int i = 0; i < 3; ++i) {
        CpdfPage* page = doc.AddPage();
        page->content().WriteText("0 0 1 rg 72 72 144 144 re f\n");
    }
    // GetPage counts from 0, so this resizes the last page, which pdfinfo reports as page 3
    // further down. The other two keep the default size.
    doc.GetPage(2)->SetWidth(300);
    doc.GetPage(2)->SetHeight(400);
    // Chapter 1 (page 1) > [Section 1.1 (page 2), Section 1.2 (page 2) > [Detail (page 3)]];
    // Chapter 2 (page 3).
    CpdfOutline* ch1 = doc.AddOutline(nullptr, u"Chapter 1");
    ch1->SetDest(MakeXYZDest(doc.GetPage(0), 800));
    CpdfOutline* s11 = doc.AddOutline(ch1, u"Section 1.1");
    s11->SetDest(MakeXYZDest(doc.GetPage(1), 500));
    CpdfOutline* s12 = doc.AddOutline(ch1, u"Section 1.2");
    s12->SetDest(MakeXYZDest(doc.GetPage(1), 300));
    // The title mixes an accented Latin letter with a Chinese character, so no single-byte
    // encoding could carry it. qpdf reports it as UTF-8, which is why the expected shape holds the
    // bytes C3 A9 and E4 B8 AD.
    CpdfOutline* detail = doc.AddOutline(s12, u"Detail \u00E9\u4E2D");
    detail->SetDest(MakeXYZDest(doc.GetPage(2), 100));
    CpdfOutline* ch2 = doc.AddOutline(nullptr, u"Chapter 2");
    ch2->SetDest(MakeXYZDest(doc.GetPage(2), 400));
    doc.SetPageMode(1);
    doc.SetInfoText(kPdfInfoTitle, u"Three pages");

    std::string pdf = Serialize(doc);
    EXPECT_EQ(CheckLayout(pdf), "");
    // Counts: the root sees all five items, Chapter 1 its three descendants, Section 1.2 one;
    // leaves have none. Siblings are linked both ways.
    EXPECT_NE(ObjectText(pdf, doc.outlineRoot()->number()).find("/Count 5\n"), std::string::npos);
    std::string c1 = ObjectText(pdf, ch1->number());
    // The line break after the number is part of the pattern: without it, a count of 30 would
    // match as well.
    EXPECT_NE(c1.find("/Count 3\n"), std::string::npos);
    EXPECT_NE(c1.find("/Next " + std::to_string(ch2->number()) + " 0 R"), std::string::npos);
    EXPECT_NE(ObjectText(pdf, s12->number()).find("/Count 1\n"), std::string::npos);
    std::string leaf = ObjectText(pdf, s11->number());
    EXPECT_EQ(leaf.find("/Count"), std::string::npos);
    // _OPENED is the key that holds an item's open state in memory, as
    // ClosedOutlineItemCountsNegative sets it. It must not reach the file.
    EXPECT_EQ(leaf.find("_OPENED"), std::string::npos);
    EXPECT_NE(ObjectText(pdf, ch2->number()).find("/Prev " + std::to_string(ch1->number())),
              std::string::npos);

    TempDir dir;
    std::string file = dir.Write("three.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    // -f and -l restrict the page details to page 3, and with them pdfinfo prints the size under
    // the numbered field name used below.
    ToolResult info = RunTool({"pdfinfo", "-f", "3", "-l", "3", file});
    EXPECT_EQ(InfoField(info.output, "Pages"), "3");
    EXPECT_EQ(InfoField(info.output, "PDF version"), "1.7");
    EXPECT_EQ(InfoField(info.output, "Title"), "Three pages");
    EXPECT_EQ(InfoField(info.output, "Page    3 size"), "300 x 400 pts") << info.output;

    // qpdf reads the outline tree back: titles, nesting and the target page of each item.
    ToolResult json = RunTool({"qpdf", "--json", "--json-key=outlines", file});
    ASSERT_EQ(json.status, 0) << json.output;
    std::string compact = OutlineShape(json.output);
    // qpdf gives an item's page first, then its kids, then its title, so a title follows the
    // brackets that hold its children: p1[...]'Chapter 1'. Leaves have empty kids lists and show
    // no brackets. The last ] has no partner because it closes the outlines array itself, whose
    // opening bracket is not one of the marks.
    EXPECT_EQ(compact,
              "p1[p2'Section 1.1'p2[p3'Detail \xC3\xA9\xE4\xB8\xAD']'Section 1.2']'Chapter 1'p3"
              "'Chapter 2']")
        << json.output;
}

// A closed item writes its visible descendants as a negative /Count, and its own children stay
// out of its ancestors' counts; qpdf reads the item as closed.
TEST(PdfDocument, ClosedOutlineItemCountsNegative) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    doc.AddPage();
    // Chapter (closed) > [Section 1 > [Detail], Section 2]
    CpdfOutline* chapter = doc.AddOutline(nullptr, u"Chapter");
    CpdfOutline* s1 = doc.AddOutline(chapter, u"Section 1");
    doc.AddOutline(s1, u"Detail");
    doc.AddOutline(chapter, u"Section 2");
    // The value 0 under _OPENED marks the item as closed. The assertion below makes sure that
    // IsOpen reads it that way before anything is written.
    auto closed = std::make_unique<CpdfNumber>(0);
    closed->SetHidden(true);
    chapter->Set("_OPENED", std::move(closed));
    ASSERT_FALSE(chapter->IsOpen());

    std::string pdf = Serialize(doc);
    // Section 1, Detail and Section 2 make three, written as -3 because the chapter is closed.
    // Section 1 itself stays open and counts Detail as 1. The root counts the chapter alone, since
    // the three items under it are out of view.
    EXPECT_NE(ObjectText(pdf, chapter->number()).find("/Count -3\n"), std::string::npos);
    EXPECT_NE(ObjectText(pdf, s1->number()).find("/Count 1\n"), std::string::npos);
    EXPECT_NE(ObjectText(pdf, doc.outlineRoot()->number()).find("/Count 1\n"), std::string::npos);

    TempDir dir;
    std::string file = dir.Write("closed.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult json = RunTool({"qpdf", "--json", "--json-key=outlines", file});
    ASSERT_EQ(json.status, 0) << json.output;
    // qpdf writes an item's kids before its own "open": Detail, Section 1, Section 2, then
    // Chapter, the only closed one.
    std::vector<std::string> open;
    // The pattern is 8 characters long, so p + 8 is the first letter of the value: t means true
    // and takes 4 characters, anything else is taken as false with 5. Searching on from p + 1
    // moves past the current match.
    for (size_t p = json.output.find("\"open\": "); p != std::string::npos;
         p = json.output.find("\"open\": ", p + 1))
        open.push_back(json.output.substr(p + 8, json.output[p + 8] == 't' ? 4 : 5));
    EXPECT_EQ(open, (std::vector<std::string>{"true", "true", "true", "false"})) << json.output;
}

TEST(PdfDocument, PageTreeCountsNestedNodes) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    doc.AddPage();
    // The unique_ptr goes to the cross-reference table, and the plain pointer that comes back is
    // linked into the tree. One page from AddPage and two below the node give 3, so CountPages has
    // to descend into nodes instead of counting kids.
    CpdfPages* node = doc.xref().Register(std::make_unique<CpdfPages>());
    doc.rootPages()->AddKid(node);
    node->AddKid(CpdfPage::Create(doc.xref()));
    node->AddKid(CpdfPage::Create(doc.xref()));
    EXPECT_EQ(doc.rootPages()->CountPages(), 3);

    TempDir dir;
    std::string file = dir.Write("tree.pdf", Serialize(doc));
    EXPECT_EQ(QpdfCheck(file), "");
    EXPECT_EQ(InfoField(RunTool({"pdfinfo", file}).output, "Pages"), "3");
}

TEST(PdfDocument, InformationDates) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    // A sign of + or - writes the offset, Z writes Z00'00' and a space leaves the zone out. Each
    // rejected row breaks a single limit, such as month 13, hour 24, second -1 or zone minute 60;
    // the year 10000 would need a fifth digit. February 29 exercises the leap year rule: 2000 is
    // divisible by 400 and passes, while 1900 is divisible by 100 but not by 400 and fails.
    struct Case {
        int y, mo, d, h, mi, s;
        char sign;
        int zh, zm;
        const char* text;  // null: rejected with 0x1022
    } cases[] = {
        {2024, 3, 5, 7, 8, 9, '+', 8, 0, "D:20240305070809+08'00'"},
        {2024, 12, 31, 23, 59, 59, '-', 5, 30, "D:20241231235959-05'30'"},
        {2024, 1, 1, 0, 0, 0, 'Z', 0, 0, "D:20240101000000Z00'00'"},
        {2024, 1, 1, 0, 0, 0, ' ', 0, 0, "D:20240101000000"},
        {2000, 2, 29, 0, 0, 0, ' ', 0, 0, "D:20000229000000"},
        {2024, 2, 29, 0, 0, 0, ' ', 0, 0, "D:20240229000000"},
        {1900, 2, 29, 0, 0, 0, ' ', 0, 0, nullptr},
        {2023, 2, 29, 0, 0, 0, ' ', 0, 0, nullptr},
        {2024, 4, 31, 0, 0, 0, ' ', 0, 0, nullptr},
        {2024, 13, 1, 0, 0, 0, ' ', 0, 0, nullptr},
        {2024, 1, 0, 0, 0, 0, ' ', 0, 0, nullptr},
        {2024, 1, 1, 24, 0, 0, ' ', 0, 0, nullptr},
        {2024, 1, 1, 0, 60, 0, ' ', 0, 0, nullptr},
        {2024, 1, 1, 0, 0, -1, ' ', 0, 0, nullptr},
        {2024, 1, 1, 0, 0, 0, '*', 0, 0, nullptr},
        {2024, 1, 1, 0, 0, 0, '+', 24, 0, nullptr},
        {2024, 1, 1, 0, 0, 0, '+', 1, 60, nullptr},
        {10000, 1, 1, 0, 0, 0, ' ', 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        int err = PdfError([&] {
            doc.SetInfoDate(kPdfInfoModDate, c.y, c.mo, c.d, c.h, c.mi, c.s, c.sign, c.zh, c.zm);
        });
        if (!c.text) {
            EXPECT_EQ(err, 0x1022) << c.y << "-" << c.mo << "-" << c.d;
            // Nothing is checked in ModDate after a rejected call: the rows share one document,
            // which may still hold a date from an earlier row.
            continue;
        }
        EXPECT_EQ(err, -1) << c.text;
        auto* date = doc.info()->Get<CpdfString>("ModDate", kPdfKindString);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->bytes(), c.text);
    }
    // The title is not a date field, so the call fails with a code of its own although the date is
    // valid.
    EXPECT_EQ(PdfError([&] { doc.SetInfoDate(kPdfInfoTitle, 2024, 1, 1, 0, 0, 0, ' ', 0, 0); }),
              0x1039);

    // The current time is written with its offset from UTC, and readers understand it.
    doc.SetInfoDateNow(kPdfInfoCreationDate);
    doc.SetInfoDate(kPdfInfoModDate, 2024, 3, 5, 7, 8, 9, '-', 5, 30);
    auto* created = doc.info()->Get<CpdfString>("CreationDate", kPdfKindString);
    ASSERT_NE(created, nullptr);
    const std::string& stamp = created->bytes();
    // Only the shape can be compared, since the clock and the time zone of the machine vary. The
    // offset is either Z with zeros or a signed hour and minute.
    EXPECT_TRUE(MatchesShape(stamp, "D:99999999999999Z00'00'") ||
                MatchesShape(stamp, "D:99999999999999+99'99'") ||
                MatchesShape(stamp, "D:99999999999999-99'99'"))
        << stamp;
    doc.AddPage();
    TempDir dir;
    std::string file = dir.Write("dates.pdf", Serialize(doc));
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult info = RunTool({"pdfinfo", "-isodates", file});
    // The apostrophes of the PDF form turn into ISO notation: -05'30' in the file is printed as
    // -05:30.
    EXPECT_EQ(InfoField(info.output, "ModDate"), "2024-03-05T07:08:09-05:30");
    std::string iso = InfoField(info.output, "CreationDate");
    // pdfinfo leaves out zero zone minutes.
    EXPECT_TRUE(MatchesShape(iso, "9999-99-99T99:99:99Z") ||
                MatchesShape(iso, "9999-99-99T99:99:99+99") ||
                MatchesShape(iso, "9999-99-99T99:99:99-99") ||
                MatchesShape(iso, "9999-99-99T99:99:99+99:99") ||
                MatchesShape(iso, "9999-99-99T99:99:99-99:99"))
        << info.output;
}

TEST(PdfDocument, InformationTexts) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    doc.SetInfoText(kPdfInfoAuthor, u"First");
    doc.SetInfoText(kPdfInfoAuthor, u"\u5F20\u4E09");  // set again: replaced, not doubled
    doc.SetInfoText(kPdfInfoTrapped, u"False");
    doc.SetInfoText(kPdfInfoKeywords, u"");
    ASSERT_NE(doc.info()->GetText(kPdfInfoAuthor), nullptr);
    EXPECT_EQ(*doc.info()->GetText(kPdfInfoAuthor), u"\u5F20\u4E09");
    EXPECT_EQ(doc.info()->GetText(kPdfInfoTitle), nullptr);
    EXPECT_EQ(doc.info()->GetText(kPdfInfoTrapped), nullptr);  // a name, not a text
    std::string pdf = Serialize(doc);
    // Object 3 is the information dictionary here, and its entries appear in the order in which
    // they were first set. Texts are written in hex as UTF-16BE after the mark FEFF, so the
    // author's two characters become 5F20 and 4E09, while Trapped is written as a name with a
    // slash.
    EXPECT_EQ(ObjectText(pdf, 3),
              "<<\n/Author <FEFF5F204E09>\n/Trapped /False\n/Keywords <FEFF>\n>>");
}

TEST(PdfDocument, VersionsCompressionAndMemory) {
    CpdfFontCache cache;
    struct Case {
        const char16_t* text;
        const char* header;
    } versions[] = {{u"1.2", "%PDF-1.2\n"}, {u"1.5", "%PDF-1.5\n"}, {u"1.7", "%PDF-1.7\n"},
                    {u"1.8", "%PDF-1.4\n"}, {u"2.0", "%PDF-1.4\n"}, {u"", "%PDF-1.4\n"}};
    for (const Case& c : versions) {
        CpdfDocument doc(&cache);
        doc.SetVersion(c.text);
        // The header line is 9 characters long with its line break. Versions such as 1.8 and 2.0
        // raise no error, but the header stays at 1.4.
        EXPECT_EQ(Serialize(doc).substr(0, 9), c.header);
    }

    // Content streams are compressed only with the content flag. The content repeats itself so
    // that it surely shrinks: a compressor may keep a tiny stream as it is (a stored block).
    for (int flags : {0, 1}) {
        CpdfDocument doc(&cache);
        doc.SetCompression(flags);
        CpdfStream& content = doc.AddPage()->content();
        for (int i = 0; i < 10; ++i) content.WriteText("1 0 0 RG 0 0 m 100 100 l S\n");
        std::string pdf = Serialize(doc);
        // Both sides are truth values, so one line demands the filter with flag 1 and its absence
        // with flag 0. The next line asks the opposite of the readable operators.
        EXPECT_EQ(pdf.find("/FlateDecode") != std::string::npos, flags == 1);
        EXPECT_EQ(pdf.find("0 0 m 100 100 l S") != std::string::npos, flags == 0);
        EXPECT_EQ(CheckLayout(pdf), "");

        CmvMemory memory;
        doc.SaveToMemory(memory);
        // A second write gives the same file: nothing is added twice.
        EXPECT_EQ(std::string(static_cast<const char*>(memory.buffer), memory.size), pdf);
    }
}

TEST(PdfDocument, SubsetTags) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    EXPECT_STREQ(doc.NextSubsetTag(), "MVPDFA");
    EXPECT_STREQ(doc.NextSubsetTag(), "MVPDFB");
    EXPECT_STREQ(doc.NextSubsetTag(), "MVPDFC");
    // Three tags are used up above and 23 more here, which takes the last letter from D to Z. The
    // 27th call then has to turn FZ into GA.
    for (int i = 0; i < 23; ++i) doc.NextSubsetTag();
    EXPECT_STREQ(doc.NextSubsetTag(), "MVPDGA");  // Z carries into the letter before
}
