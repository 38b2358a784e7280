// The readers of data texts on their own: the XML reader's events and node tree, the kind
// recognition, and the CSV reader of a recordset.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "datatest.h"
#include "engine/data/textdata.h"
#include "engine/data/xmlreader.h"

using namespace vexil;
using datatest::Column;
using datatest::U8;

namespace {

// Writes every event as a short text: S(name)[attributes] C(text) D(cdata text) E(name).
struct EventLog : CvxXmlContentHandler {
    std::u16string log;
    int stopAt = 0;  // stop in the n-th StartElement (0: never)
    int starts = 0;
    void StartElement(const char16_t* b, const char16_t* e, const std::vector<XmlAttrRef>& attrs,
                      bool& stop) override {
        CvxXmlContentHandler::StartElement(b, e, attrs, stop);
        log += u" S(" + std::u16string(b, e) + u")";
        if (!attrs.empty()) {
            log += u"[";
            for (size_t i = 0; i < attrs.size(); ++i) {
                if (i) log += u",";
                log += std::u16string(attrs[i].name, attrs[i].nameLength) + u"=" +
                       std::u16string(attrs[i].value, attrs[i].valueLength);
            }
            log += u"]";
        }
        if (++starts == stopAt) stop = true;
    }
    void EndElement(const char16_t* b, const char16_t* e) override {
        CvxXmlContentHandler::EndElement(b, e);
        log += u" E(" + std::u16string(b, e) + u")";
    }
    void Characters(const char16_t* b, const char16_t* e) override {
        log += (InCData ? u" D(" : u" C(") + std::u16string(b, e) + u")";
    }
};

std::u16string Events(const std::u16string& text, int stopAt = 0) {
    EventLog log;
    log.stopAt = stopAt;
    CvxXmlParser(&log).Parse(text.data(), text.size());
    return log.log.empty() ? log.log : log.log.substr(1);
}

// The message of the 26502 failure of reading `text` with `read`, or "no failure".
template <class F>
std::string ReadFailure(F&& read) {
    try {
        read();
    } catch (const marvane::CmvException& e) {
        return U8(e.message());
    }
    return "no failure";
}

class TextReaders : public datatest::DataTest {};

TEST_F(TextReaders, XmlEventsTable) {
    const struct {
        const char16_t* text;
        const char16_t* events;
        const char* why;
    } cases[] = {
        {u"<a/>", u"S(a) E(a)", "empty root"},
        {u"<a />", u"S(a) E(a)", "empty root with a blank before '/'"},
        {u"<a>  t x  </a>", u"S(a) C(t x  ) E(a)", "leading blanks dropped, trailing kept"},
        {u"<a><![CDATA[<b>&amp;</b>]]></a>", u"S(a) D(<b>&amp;</b>) E(a)", "CDATA unchanged"},
        {u"<a x=\"1\" y=\"&amp;\"/>", u"S(a)[x=1,y=&amp;] E(a)", "empty element, two attributes"},
        {u"<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<!--c--> <a><!-- c --><b>1</b></a>",
         u"S(a) S(b) C(1) E(b) E(a)", "declaration and comments skipped"},
        {u"<a>1</b>", u"S(a) C(1) E(b)", "end tag names are not compared"},
        {u"<a>x</a> trailing <junk", u"S(a) C(x) E(a)", "anything after the root is ignored"},
        {u"just text", u"", "no element"},
        // Forms the reader takes plainly rather than misreading them.
        {u"<a><b>1</b>tail</a>", u"S(a) S(b) C(1) E(b) C(tail) E(a)", "text after a child"},
        {u"<a><b/><!-- x --></a>", u"S(a) S(b) E(b) E(a)", "comment before the end tag"},
        {u"<a x='1' y = \"2\"/>", u"S(a)[x=1,y=2] E(a)", "single quotes, blanks around '='"},
        {u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\"> <!-- ] > -->]><r>&x;</r>",
         u"S(r) C(&x;) E(r)", "internal subset skipped whole, entity left as written"},
        {u"\uFEFF<a/>", u"S(a) E(a)", "byte-order mark"},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(Events(c.text)), U8(c.events)) << c.why;
}

// Names and texts of every length up to a few words of the reader's scanning, with units below
// and above '>' and a CJK unit, in every form of tag: the events name exactly what was written.
// Every cut of a document fails (but the empty one), reading only the units it is given: each is
// an exact heap copy, where reading one unit more shows.
TEST_F(TextReaders, XmlNamesAndTextsOfEveryLength) {
    const std::u16string nameUnits = u"r1-.\u4E2D_Zq9:";
    const std::u16string textUnits = u"a >=/\u4E2D?;b\t";
    for (size_t n = 1; n <= nameUnits.size(); ++n)
        for (size_t t = 0; t <= textUnits.size(); ++t) {
            const std::u16string name = nameUnits.substr(0, n);
            const std::u16string text = textUnits.substr(0, t);
            const std::u16string chars = t ? u" C(" + text + u")" : u"";
            const struct {
                std::u16string document;
                std::u16string events;
            } forms[] = {
                {u"<" + name + u">" + text + u"</" + name + u">",
                 u"S(" + name + u")" + chars + u" E(" + name + u")"},
                {u"<" + name + u"/>", u"S(" + name + u") E(" + name + u")"},
                {u"<" + name + u" x='" + text + u"'/>",
                 u"S(" + name + u")[x=" + text + u"] E(" + name + u")"},
                {u"<" + name + u">" + text + u"</" + name + u" >",
                 u"S(" + name + u")" + chars + u" E(" + name + u" )"},
                {u"<" + name + u">" + text + u"</" + name + u"Z>",
                 u"S(" + name + u")" + chars + u" E(" + name + u"Z)"},
            };
            for (const auto& f : forms) {
                EXPECT_EQ(U8(Events(f.document)), U8(f.events)) << U8(f.document);
                for (size_t cut = 1; cut < f.document.size(); ++cut) {
                    std::unique_ptr<char16_t[]> exact(new char16_t[cut]);
                    std::copy_n(f.document.begin(), cut, exact.get());
                    EventLog log;
                    const std::string failure =
                        ReadFailure([&] { CvxXmlParser(&log).Parse(exact.get(), cut); });
                    EXPECT_NE(failure, "no failure") << U8(f.document) << " cut at " << cut;
                }
            }
        }
}

TEST_F(TextReaders, XmlStopEndsTheReadingAtOnce) {
    const std::u16string text = u"<a><b>1</b><c/></a>";
    EventLog log;
    log.stopAt = 1;
    EXPECT_EQ(CvxXmlParser(&log).Parse(text.data(), text.size()), text.data() + text.size());
    EXPECT_EQ(U8(log.log), " S(a)");
    EXPECT_EQ(U8(Events(u"<a><b/><c/></a>", 2)), "S(a) S(b) E(b)");  // empty element ends
}

TEST_F(TextReaders, XmlFailuresNameLineAndColumn) {
    std::u16string deep;
    for (int i = 0; i < 300; ++i) deep += u"<e>";
    std::u16string justDeepEnough;
    for (int i = 0; i < kXmlMaxDepth; ++i) justDeepEnough += u"<e>";
    justDeepEnough += u"x";
    for (int i = 0; i < kXmlMaxDepth; ++i) justDeepEnough += u"</e>";
    const struct {
        std::u16string text;
        const char* where;  // null: reads without failure
    } cases[] = {
        {u"<a x=\"1\"", "(line 1, column 1)"},                 // cut inside a start tag
        {u"<r>\n  <a>abc", "(line 2, column 9)"},              // cut inside a text run
        {u"<r>\r\n<row>\r\n <a>1</a>\r\n</row", "(line 4, column 1)"},  // cut in an end tag
        {u"<a / >", "(line 1, column 4)"},                     // '/' not followed by '>'
        {u"<a x></a>", "(line 1, column 5)"},                  // attribute without '='
        {u"<!-- open", "(line 1, column 1)"},
        {u"<a><![CDATA[x</a>", "(line 1, column 4)"},
        {u"<!DOCTYPE r [ <!ENTITY", "(line 1, column 1)"},
        {deep, "(line 1, column 769)"},  // the 257th element
        {justDeepEnough, nullptr},
    };
    for (const auto& c : cases) {
        const std::string failure = ReadFailure([&] { Events(c.text); });
        if (!c.where) {
            EXPECT_EQ(failure, "no failure");
            continue;
        }
        EXPECT_EQ(failure, "数据格式不符合要求 " + std::string(c.where)) << U8(c.text);
    }
}

TEST_F(TextReaders, XmlTreeDecodesTextButNotCData) {
    const std::u16string text =
        u"<r a=\"1\"><b>x &amp; &#x41;&#66;</b><c><![CDATA[&amp;]]></c>lead<d>t</d></r>";
    CvxXml xml;
    CvxXmlParser(&xml).Parse(text.data(), text.size());
    XmlNode* root = xml.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(U8(root->name), "r");
    ASSERT_EQ(root->attributes.size(), 1u);
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(U8(root->children[0]->text), "x & AB");
    EXPECT_EQ(U8(root->children[1]->text), "&amp;");
    // Text before a child is taken by the first element that ends after it.
    EXPECT_EQ(U8(root->children[2]->text), "leadt");

    const std::u16string unknown = u"<r>&secret;</r>";
    CvxXml other;
    try {
        CvxXmlParser(&other).Parse(unknown.data(), unknown.size());
        FAIL() << "an unknown entity must fail";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(e.code(), marvane::kErrXml);
    }
}

TEST_F(TextReaders, RecognitionTable) {
    std::u16string longRun = u"<a>" + std::u16string(200, u'x') + u"</a>";
    const struct {
        std::u16string text;
        int32_t kind;  // -1: fails with 26502
        const char* why;
    } cases[] = {
        {u"<r><a>1</a></r>  \r\n \r\n", kTextDataXml, "trailing blanks and line breaks"},
        {u"<r/>", kTextDataXml, "empty element at the end"},
        {longRun, kTextDataXml, "a long text run before the final end tag"},
        {u"\uFEFF <r/>", kTextDataXml, "byte-order mark counts as white space"},
        {u"<b>", kTextDataCsv, "no end tag near the end"},
        {u" {} ", kTextDataJson, "empty object"},
        {u"{ \"a\" : 1 }", kTextDataJson, "member"},
        {u"{\"a\\\"b\":1}", kTextDataJson, "escaped quote in the first name"},
        {u"\uFEFF{\"a\":1}", kTextDataJson, "byte-order mark before JSON"},
        {u"{\"a\" 1}", kTextDataCsv, "no colon"},
        {u"a,b\r\nc,d", kTextDataCsv, "plain CSV"},
        {u"a,\u4e2d\r\n", kTextDataCsv, "characters from 128 up"},
        {u"a\tb,c", -1, "tab"},
        {u"<b>\x01", -1, "control character in a text that is not XML"},
    };
    for (const auto& c : cases) {
        int32_t kind = -1;
        try {
            kind = RecogniseTextData(c.text.data(), c.text.size());
        } catch (const marvane::CvxException& e) {
            EXPECT_NE(e.message().find(u"(line 1, column"), std::u16string::npos) << c.why;
        }
        EXPECT_EQ(kind, c.kind) << c.why;
    }
}

// The length of a text handed in as a C string, at every alignment of its start and with units
// whose word-wise test could be mistaken for a NUL (0x0001 after 0x0000 lanes, 0x8000 and up).
TEST(TextData, LengthOfACStringAtEveryAlignment) {
    const std::u16string units = u"a\u0001\u8000\uFFFF\u0100b\u7FFF\u0001\u0001c";
    std::vector<char16_t> buffer(64, u'x');
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 0; length <= units.size() + 30; ++length) {
            std::fill(buffer.begin(), buffer.end(), u'x');
            for (size_t i = 0; i < length; ++i) buffer[start + i] = units[i % units.size()];
            buffer[start + length] = 0;
            buffer[start + length + 1] = 0;
            EXPECT_EQ(DataTextLength(buffer.data() + start), length) << start << " " << length;
        }
    }
    // A long text, and one whose NUL ends its allocation.
    const std::u16string longText(100001, u'\u8001');
    EXPECT_EQ(DataTextLength(longText.c_str()), longText.size());
    auto exact = std::make_unique<char16_t[]>(7);
    std::fill(exact.get(), exact.get() + 6, u'z');
    exact[6] = 0;
    EXPECT_EQ(DataTextLength(exact.get()), 6u);
}

// Unit ranges of every length up to a few words compare equal, and unequal with any one unit
// changed (at a word's edge, in the overlapping last word, in the high byte of a unit).
TEST(TextData, SameUnitsAtEveryLengthAndPlace) {
    const std::u16string units = u"abcdefghijklm\u4E2D";
    for (size_t n = 0; n <= units.size(); ++n) {
        const std::u16string a = units.substr(0, n);
        EXPECT_TRUE(SameUnits(a.data(), units.data(), n)) << n;
        for (size_t at = 0; at < n; ++at)
            for (const char16_t change : {char16_t{1}, char16_t{0x100}}) {
                std::u16string b = a;
                b[at] = static_cast<char16_t>(b[at] ^ change);
                EXPECT_FALSE(SameUnits(a.data(), b.data(), n)) << n << " " << at;
            }
    }
}

class CsvReader : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        rs = MakeRecordset({{u"a", kFieldString}, {u"b", kFieldString}, {u"c", kFieldString}});
        rs->OpenStore(true);
    }
    // The records as "a|b|c;..." with "-" for null.
    std::u16string Records() {
        std::u16string out;
        rs->First();
        for (bool first = true; !rs->Eof(); rs->Next(), first = false) {
            if (!first) out += u";";
            for (int i = 0; i < 3; ++i) {
                CVXField* f = rs->GetFields().GetAt(i);
                if (i) out += u"|";
                out += f->IsNull() ? u"-" : f->GetAsString();
            }
        }
        return out;
    }
    std::unique_ptr<CVXRecordset> rs;
};

TEST_F(CsvReader, CasesTable) {
    const struct {
        const char16_t* text;
        const char16_t* records;  // null: fails
        const char* where;        // line and column of the failure
    } cases[] = {
        {u"1,abc", u"1|abc|-", nullptr},
        {u"1,abc\r\n", u"1|abc|-", nullptr},  // the final line end starts no record
        {u"1,abc\n2,x\n", u"1|abc|-;2|x|-", nullptr},
        {u"1,,3", u"1|-|3", nullptr},
        {u"1,2,3,4", u"1|2|3", nullptr},
        {u"\"a\"\"b\",x", u"a\"b|x|-", nullptr},
        {u"\"a\",\"b\"", u"a|b|-", nullptr},
        {u"\"a,b\",\"\"\r\n", u"a,b|-|-", nullptr},
        {u"\"a,b\",\"\"", nullptr, "(line 1, column 9)"},  // an empty last value is not counted
        {u"5,\r\n", u"5|-|-", nullptr},
        {u"1,2\r\n\r\n3,4", u"1|2|-;-|-|-;3|4|-", nullptr},  // an empty line inside: all null
        {u"1,2\r\n,", u"1|2|-;-|-|-", nullptr},
        {u"a\"b,c", u"a\"b|c|-", nullptr},  // a quote inside an unquoted value
        {u"1", nullptr, "(line 1, column 2)"},
        {u"1\r\n2,3", nullptr, "(line 1, column 2)"},
        {u"5,", nullptr, "(line 1, column 3)"},
        {u"\"a\"x,1", nullptr, "(line 1, column 4)"},
        {u"1,2\r\n\"x\"y", nullptr, "(line 2, column 4)"},
        {u"a\tb,c", nullptr, "(line 1, column 2)"},
        {u"\"a\rb\",c", nullptr, "(line 1, column 3)"},
        {u"\"abc,d", nullptr, "(line 1, column 1)"},
    };
    for (const auto& c : cases) {
        rs->Empty();
        datatest::AppendTexts(*rs, {u"old", nullptr, nullptr});
        std::string failure = "no failure";
        try {
            rs->LoadDataFromCSVText(c.text, static_cast<int32_t>(std::u16string_view(c.text).size()));
        } catch (const marvane::CvxException& e) {
            failure = U8(e.message());
        }
        if (c.records) {
            EXPECT_EQ(failure, "no failure") << U8(c.text);
            EXPECT_EQ(U8(Records()), "old|-|-;" + U8(c.records)) << U8(c.text);
        } else {
            EXPECT_EQ(failure, "数据格式不符合要求 " + std::string(c.where)) << U8(c.text);
            EXPECT_EQ(rs->GetRecordCount(), 0) << "a failed text leaves no record";
            EXPECT_FALSE(rs->IsAppending());
        }
    }
    EXPECT_FALSE(rs->LoadDataFromCSVText(u"", 0));
}

}  // namespace
