// Data texts loaded into a report: the XML layouts and JSON forms, table matching of load
// targets, named values of parameters and controls, the image list, failures with their line and
// column, and locations (files, web addresses, the data-location policy).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/tempfolder.h"
#include "datatest.h"
#include "engine/data/loadtargets.h"
#include "engine/data/namedvalues.h"
#include "engine/data/recordstore.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/data/xmldata.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/templatefile.h"
#include "model/modelpng.h"
#include "vexil/enums.h"

using namespace vexil;
using datatest::Column;
using datatest::U8;

namespace {

// Builds a small report per test, feeds it data texts, and compares the resulting columns,
// parameter texts, controls and shown messages with expected strings. ReportLoad drives the path
// from text to records through Load, where the format is recognised, tables are matched to targets
// and values reach fields or names. Matching skips the text and hands MatchLoadTargets hand-built
// tables, so scores can be checked alone. Tables of cases reuse one report, so Reset has to run
// between loads whose results must not mix. The HTTP transport, location policy and file size
// limit are process settings that TearDown puts back.
std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

// Counts the calls of FakeGet. SetUp sets it to zero and the policy test does so again before each
// case, so there it reads as requests per case.
int g_fetches = 0;
std::string g_body;
// Answers any address with g_body and counts the call, so a test can tell a request made from one
// refused beforehand.
void FakeGet(const std::u16string&, marvane::CmvMemory& out, VXWebGuard*) {
    ++g_fetches;
    // The size has to be set first: the copy writes straight into the buffer behind data() and
    // does not make room itself.
    out.SetSize(static_cast<int32_t>(g_body.size()));
    std::copy(g_body.begin(), g_body.end(), out.data());
}
void FakePost(const std::u16string&, const void*, size_t) {}
// SetTemplateUrlTransport is given the address of this object. Its static lifetime keeps that
// pointer good until TearDown replaces it with null.
const VXTemplateUrlTransport kFakeTransport{&FakeGet, &FakePost};

// Counts OnInitialize, to show that several preparations over the same loaded data raise it once.
struct InitCounter : IvxReportHost {
    int initializes = 0;
    void OnInitialize(CVXReport*) override { ++initializes; }
};

// Fixture with a detail grid of four fields, four parameters and three named controls. The scores
// quoted in later tests depend on these counts, so adding a name here changes which target a table
// gets.
class ReportLoad : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // The failure tests search the shown messages for pieces of these texts, so they are set
        // here. In this one the three places take the name of the source, the reason with its line
        // and column, and the data itself.
        marvane::SetLangText(26526, u"来自 '%s' 的报表文本数据解析不成功，数据不符合约定格式。错误提示：%s\n数据如下：\r\n%s");
        marvane::SetLangText(26528, u"未能从 '%s' 载入报表数据，错误提示：%s");
        marvane::SetLangText(26529, u"未能从 '%s' 载入报表数据，检查此URL及响应数据，错误提示：%s");
        rs = grid->GetRecordset();
        rs->AddField(u"Name", kFieldString);
        rs->AddField(u"Amount", kFieldFloat);
        rs->AddField(u"Day", kFieldDateTime);
        // This field has a data name of its own: the texts say QTYCOUNT in some spelling, while
        // the tests read the column back as Qty.
        rs->AddField(u"Qty", kFieldInteger)->DBFieldName = u"QtyCount";
        AddParameter(u"Title", vxptString)->SetAsString(u"t0");
        rate = AddParameter(u"Rate", vxptFloat);
        // The format matters for display only: a loaded 0.125 stays 0.125 as a number and shows as
        // 12.50%.
        rate->Format = u"0.00%";
        rate->SetAsFloat(0.5);
        since = AddParameter(u"Since", vxptDateTime);
        AddParameter(u"Count", vxptInteger)->SetAsInteger(7);
        caption = Add(vxctStaticBox)->AsStaticBox();
        caption->Name = u"Caption";
        Add(vxctStaticBox)->Name = u"Title";  // named like a parameter
        logo = Add(vxctPictureBox)->AsPictureBox();
        logo->Name = u"Logo";
        g_fetches = 0;
    }
    // The hosts given to SetHostLink are locals of the test bodies and are gone by now, while the
    // report still lives, so the link is cleared. The other three lines undo process settings that
    // would otherwise reach the next test.
    void TearDown() override {
        SetDataLocationPolicy(VXDataLocationPolicy{});
        SetTemplateUrlTransport(nullptr);
        SetMaxDataFileSize(int64_t{256} * 1024 * 1024);
        report.SetHostLink(nullptr);
    }
    CVXParameter* AddParameter(const char16_t* name, int32_t type) {
        return report.AddParameter(name, type);
    }
    CVXControl* Add(int32_t type) { return report.EnsureFloatControls()->Add(type); }
    // The name must be that of an existing parameter; the result of the search is used without a
    // check.
    std::string Param(const char16_t* name) {
        return U8(report.FindParameterByName(name)->GetAsString());
    }
    // The format is recognised from the text, so JSON and CSV come through here as well. The name
    // data.xml opens no file; it is the source name that failure messages quote.
    bool Load(const std::u16string& text) {
        CvxTextDataLoadAdaptor adaptor(&report, rs);
        return LoadTextData(adaptor, text.data(), text.size(), kTextDataRecognise, u"data.xml");
    }
    // Back to the state before any load: no records, no targets, the default title.
    void Reset() {
        // Dropping the targets makes the next load match its tables anew, rather than start from
        // the bindings of the case before.
        report.DestroyLoadTargets();
        rs->Close(true);
        // Title is the one value restored. Rate, Since, Count and the controls keep what an
        // earlier load gave them, so a test looping over cases should not expect their defaults.
        report.FindParameterByName(u"Title")->SetAsString(u"t0");
    }
    // Joins the messages recorded since the last clear, one to a line. Tests search the result and
    // also stream it out when an assertion fails.
    std::string ShownTexts() const {
        std::string all;
        for (const auto& s : recording.ui.shown) all += U8(s.text) + "\n";
        return all;
    }

    // These pointers own nothing: they point at objects of the report, and SetUp fills them again
    // for each test.
    CVXRecordset* rs = nullptr;
    CVXParameter* rate = nullptr;
    CVXParameter* since = nullptr;
    CVXStaticBox* caption = nullptr;
    CVXPictureBox* logo = nullptr;
};

// ---- XML layouts ------------------------------------------------------------------------------

TEST_F(ReportLoad, XmlLayoutTwinsGiveTheSameRecords) {
    // The texts describe the same two records, a with 1 and b with 2, and differ in layout. Title
    // becomes T just where a _vxparam block is present. In the last text the table B has no column
    // that fits, and the second run of a still adds to the first.
    const struct {
        const char16_t* text;
        const char* title;
        const char* why;
    } cases[] = {
        {u"<r><row><name>a</name><QTYCOUNT>1</QTYCOUNT></row>"
         u"<row><name>b</name><QTYCOUNT>2</QTYCOUNT></row></r>",
         "t0", "element rows, names ignoring case, DBFieldName"},
        {u"<r><row><name>a</name><QTYCOUNT>1</QTYCOUNT></row>"
         u"<row><name>b</name><QTYCOUNT>2</QTYCOUNT></row><_vxparam><Title>T</Title></_vxparam></r>",
         "T", "rows, then parameters (two tables)"},
        {u"<r><rows><row><name>a</name><QTYCOUNT>1</QTYCOUNT></row>"
         u"<row><name>b</name><QTYCOUNT>2</QTYCOUNT></row></rows>"
         u"<_vxparam><Title>T</Title></_vxparam></r>",
         "T", "containers of element rows with parameters"},
        {u"<r><row name=\"a\" QTYCOUNT=\"1\"/><row name=\"b\" QTYCOUNT=\"2\"/>"
         u"<_vxparam><Title>T</Title></_vxparam></r>",
         "T", "attribute rows, parameters after them"},
        {u"<r><rows><row name=\"a\" QTYCOUNT=\"1\"/><row name=\"b\" QTYCOUNT=\"2\"></row></rows>"
         u"<_vxparam><Title>T</Title></_vxparam></r>",
         "T", "containers of attribute rows with parameters"},
        {u"<r><a><name>a</name><QTYCOUNT>1</QTYCOUNT></a><B><x>0</x></B>"
         u"<a><name>b</name><QTYCOUNT>2</QTYCOUNT></a></r>",
         "t0", "several tables: a, b and a again"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_TRUE(Load(c.text)) << c.why << "\n" << ShownTexts();
        EXPECT_EQ(U8(Column(*rs, u"Name")), "a,b") << c.why;
        EXPECT_EQ(U8(Column(*rs, u"Qty")), "1,2") << c.why;
        EXPECT_EQ(Param(u"Title"), c.title) << c.why;
        // An appended record must have been posted or cancelled by the time the load returns.
        EXPECT_FALSE(rs->IsAppending()) << c.why;
    }
}

// Element rows are read once: the layout test keeps what the extraction needs. Documents where
// that could go wrong load the same records as two readings did: a second table met late, rows
// turning into containers late, attributes beside elements, texts in pieces, empty elements, a
// byte-order mark, and broken XML (nothing loaded, the reader's line and column).
TEST_F(ReportLoad, ElementRowsReadOnceLoadTheSameRecords) {
    std::u16string rows;
    std::string rowNames;
    std::string containerNames;
    for (int i = 1; i <= 60; ++i) {
        rows += u"<row><name>n" + U16(std::to_string(i)) + u"</name><QTYCOUNT>" +
                U16(std::to_string(i)) + u"</QTYCOUNT></row>\n";
        rowNames += (i > 1 ? ",n" : "n") + std::to_string(i);
        // Once a nested row turns up, name and QTYCOUNT count as the rows of their container and
        // have no fields to give. That makes 60 * 2 = 120 null names before the z. The trailing
        // comma is wanted, since the expected string is completed with "z".
        containerNames += "<null>,<null>,";  // each row a container of two empty records
    }
    // In the case of texts in pieces, the letter a, the decoded ampersand and the literal &lt; of
    // the CDATA section join to a&&lt; and the line break after them is dropped. The three empty
    // forms after it still give a record each, with a null name.
    const struct {
        std::u16string text;
        bool loaded;
        std::string names;
        const char* title;
        const char* why;
    } cases[] = {
        {u"<r>" + rows + u"<Other><Title>T</Title></Other></r>", true, rowNames, "T",
         "a one-record table after the rows goes to the report"},
        {u"<r>" + rows + u"<rows><row><name>z</name></row></rows></r>", true,
         containerNames + "z", "t0", "a nested row late makes every row a container"},
        {u"<r><row><name a=\"x\">a</name><QTYCOUNT b=\"1\">1</QTYCOUNT></row>"
         u"<row id=\"7\"><name>b</name></row></r>",
         true, "a,b", "t0", "attributes of rows and fields are not values"},
        {u"<r><row><name>a<!-- c -->&amp;<![CDATA[&lt;]]>\n</name></row>"
         u"<row><name><![CDATA[]]></name></row><row/><row><name/></row></r>",
         true, "a&&lt;,<null>,<null>,<null>", "t0", "texts in pieces, empty elements"},
        {u"\uFEFF<?xml version=\"1.0\"?><!-- x --><r><row><name>a</name></row></r>", true, "a",
         "t0", "byte-order mark, declaration and comment before the root"},
        {u"<r>" + rows + u"<row><name a=1>x</name></row></r>", false, "", "t0",
         "broken after many rows: nothing is loaded"},
    };
    for (const auto& c : cases) {
        Reset();
        // Clearing per case leaves the messages of the last case for the check after the loop, so
        // the broken text has to stay last in the table.
        recording.ui.shown.clear();
        EXPECT_EQ(Load(c.text), c.loaded) << c.why << "\n" << ShownTexts();
        EXPECT_EQ(U8(Column(*rs, u"Name")), c.names) << c.why;
        EXPECT_EQ(Param(u"Title"), c.title) << c.why;
        EXPECT_FALSE(rs->IsAppending()) << c.why;
    }
    EXPECT_NE(ShownTexts().find("(line 61, column 14)"), std::string::npos) << ShownTexts();
}

// An entity at every place of a text (against the reader's steps of several units) is decoded,
// whether the rows go through the kept reading or the parameters are read straight from the
// text; a '&' in the next text or in a CDATA section is not taken for one of the text before.
TEST_F(ReportLoad, EntitiesAtEveryPlaceOfATextAreDecoded) {
    // The value has 20 letters around one entity, and the loop moves the entity from the front to
    // the back. With at = 3 it is xxx&lt; and 17 times y, and must read as xxx, a less-than sign
    // and the 17 letters.
    for (size_t at = 0; at <= 20; ++at) {
        const std::u16string head(at, u'x');
        const std::u16string tail(20 - at, u'y');
        const std::u16string value = head + u"&lt;" + tail;
        const std::string decoded = U8(head) + "<" + U8(tail);
        Reset();
        // The second row has its entity in another field, where &#55; is the digit 7. The third
        // has &amp; inside CDATA, which must stay as written. Their leading letters move along
        // with the loop as well.
        ASSERT_TRUE(Load(u"<r><row><name>" + value + u"</name></row><row><name>n" + head +
                         u"</name><QTYCOUNT>&#55;</QTYCOUNT></row><row><name>c" + head +
                         u"<![CDATA[&amp;]]></name></row></r>"))
            << ShownTexts();
        EXPECT_EQ(U8(Column(*rs, u"Name")),
                  decoded + ",n" + U8(head) + ",c" + U8(head) + "&amp;")
            << at;
        EXPECT_EQ(U8(Column(*rs, u"Qty")), "<null>,7,<null>") << at;
        // The same value again as a parameter, which takes the other reading path.
        Reset();
        ASSERT_TRUE(Load(u"<r><_vxparam><Title>" + value + u"</Title></_vxparam></r>"))
            << ShownTexts();
        EXPECT_EQ(Param(u"Title"), decoded) << at;
    }
}

// Long documents keep many blocks of events, long values and long gaps between them take
// several bytes each: every record still gets its own values.
TEST_F(ReportLoad, ElementRowsReadOnceKeepLongValuesAndGaps) {
    std::u16string text = u"<r>";
    const std::u16string longName(20000, u'w');
    // The gap is a comment, which adds distance between two events without adding any value to the
    // record.
    const std::u16string longGap = u"<!--" + std::u16string(300, u'-') + u" -->";
    // Long names fall on records 500, 1500 and so on up to 4500, long gaps on 999 up to 4999. They
    // never meet in one record, so each is tried among short neighbours.
    for (int i = 0; i < 5000; ++i) {
        text += u"<row>" + (i % 1000 == 999 ? longGap : u"") + u"<name>" +
                (i % 1000 == 500 ? longName : U16(std::to_string(i))) +
                u"</name><QTYCOUNT>" + U16(std::to_string(i)) + u"</QTYCOUNT></row>";
    }
    text += u"</r>";
    ASSERT_TRUE(Load(text)) << ShownTexts();
    ASSERT_EQ(rs->GetRecordCount(), 5000);
    std::string expectedNames;
    std::string expectedQty;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        expectedNames += (i ? "," : "") + (i % 1000 == 500 ? std::string(20000, 'w') : n);
        expectedQty += (i ? "," : "") + n;
    }
    // Compared inside EXPECT_TRUE because the five long names alone make 100000 characters, and a
    // failing EXPECT_EQ would print both strings in full.
    EXPECT_TRUE(U8(Column(*rs, u"Name")) == expectedNames);
    EXPECT_EQ(U8(Column(*rs, u"Qty")), expectedQty);
}

// The field map remembers the answers for the spellings it was asked for: every spelling still
// finds its field ignoring case, a replaced name answers with the new field, spellings beyond the
// remembered number are still found, and a data text changing the case of its names from record
// to record fills the same fields.
TEST_F(ReportLoad, FieldNamesFoundIgnoringCaseInEverySpelling) {
    CVXField* name = rs->FieldByName(u"Name");
    CVXField* amount = rs->FieldByName(u"Amount");
    ASSERT_TRUE(name && amount);
    // Used directly here, apart from any load, so that hits, misses and replacements can be
    // checked one by one.
    FieldNameMap map;
    map.Set(u"Name", name);
    map.Set(u"Amount", amount);
    EXPECT_EQ(map.Find(u"name"), name);
    EXPECT_EQ(map.Find(u"NAME"), name);
    EXPECT_EQ(map.Find(u"name"), name);  // remembered
    EXPECT_EQ(map.Find(u"Nam"), nullptr);
    EXPECT_EQ(map.Find(u"Nam"), nullptr);  // a remembered miss
    map.Set(u"NAME", amount);              // replaces "Name" ignoring case
    EXPECT_EQ(map.Find(u"name"), amount);
    // Still two entries: NAME took the place of Name and was not added beside it.
    EXPECT_EQ(map.size(), 2u);
    // Nam was asked for above and remembered as unknown. Adding it has to discard that answer, or
    // the next search would still give null.
    map.Set(u"Nam", name);
    EXPECT_EQ(map.Find(u"Nam"), name);
    // Asks for ten spellings more than the map remembers. At this point Name and Amount both lead
    // to amount and Nam leads to name, which is what the two searches after the loop expect.
    for (size_t i = 0; i < FieldNameMap::kMaxSpellings + 10; ++i)
        map.Find(u"unknown" + U16(std::to_string(i)));
    EXPECT_EQ(map.Find(u"aMOUNT"), amount);  // past the remembered spellings
    EXPECT_EQ(map.Find(u"nAm"), name);
    // Names asked for in a repeated order, in a changed order and after a replacement: the
    // spelling that followed last time is only a guess.
    map.clear();
    map.Set(u"Name", name);
    map.Set(u"Amount", amount);
    // The list contains a strict alternation, the same name twice running and an unknown name
    // between known ones, so a guess from the previous round is right at some steps and wrong at
    // others.
    const struct {
        const char16_t* asked;
        CVXField* field;
    } order[] = {{u"Name", name},     {u"Amount", amount}, {u"Name", name},
                 {u"Amount", amount}, {u"Amount", amount}, {u"Name", name},
                 {u"x", nullptr},     {u"Name", name},     {u"x", nullptr}};
    for (const auto& o : order) EXPECT_EQ(map.Find(o.asked), o.field) << U8(o.asked);
    // Makes Name the latest search, so the one after the replacement starts from a spelling with
    // remembered followers.
    map.Find(u"Name");
    // A replacement must also reach answers remembered under the old spelling: Amount, searched
    // next, has to give name and not the earlier field.
    map.Set(u"AMOUNT", name);  // "Name" was last followed by "x", before that by "Amount"
    EXPECT_EQ(map.Find(u"Name"), name);
    EXPECT_EQ(map.Find(u"Amount"), name);
    map.clear();
    // Clearing drops the remembered spellings along with the entries; a leftover answer would show
    // here as a field that is no longer in the map.
    EXPECT_EQ(map.Find(u"Amount"), nullptr);

    Reset();
    // The three records spell the same two fields in three ways, and Zz names no field and is
    // passed over.
    ASSERT_TRUE(Load(u"<r><row><Name>a</Name><QtyCount>1</QtyCount><Zz>9</Zz></row>"
                     u"<row><NAME>b</NAME><qtycount>2</qtycount></row>"
                     u"<row><name>c</name><QTYCOUNT>3</QTYCOUNT><Amount>1.5</Amount></row></r>"))
        << ShownTexts();
    EXPECT_EQ(U8(Column(*rs, u"Name")), "a,b,c");
    EXPECT_EQ(U8(Column(*rs, u"Qty")), "1,2,3");
    // The map of a later load is built anew: a renamed field answers to its new name only.
    rs->FieldByName(u"Qty")->DBFieldName = u"Pieces";
    Reset();
    // The first record carries both the old and the new data name. Qty becomes 5, since QtyCount
    // no longer names a field and its 4 is dropped.
    ASSERT_TRUE(Load(u"<r><row><name>d</name><QtyCount>4</QtyCount><PIECES>5</PIECES></row>"
                     u"<row><name>e</name><pieces>6</pieces></row></r>"))
        << ShownTexts();
    EXPECT_EQ(U8(Column(*rs, u"Name")), "d,e");
    EXPECT_EQ(U8(Column(*rs, u"Qty")), "5,6");
}

// Follows values that go out by name: first from a text, then through SetNamedValue and the two
// setter classes that take typed values.
TEST_F(ReportLoad, ParametersOnlyAndNamedValues) {
    modeltest::ScopedPngDecoder decoder;
    const std::string png = modeltest::MakePng(2, 2, 9);
    const std::u16string b64 = U16(marvane::Base64Encode(png.data(), static_cast<int>(png.size())));
    ASSERT_TRUE(Load(u"<r><_vxparam><Title>T &amp; U</Title><Caption>Hello</Caption>"
                     u"<Logo>3</Logo><Rate>0.125</Rate><Since>2024-05-01 08:30:00</Since>"
                     u"<Count>42</Count></_vxparam><row><Name>x</Name></row></r>"));
    EXPECT_EQ(rs->GetRecordCount(), 0);  // parameters only, even with rows after them
    EXPECT_EQ(Param(u"Title"), "T & U");
    EXPECT_EQ(U8(static_cast<CVXStaticBox*>(report.FindControlByName(u"Title"))->Text), "")
        << "the parameter of the name takes the value, not the control";
    EXPECT_EQ(U8(caption->Text), "Hello");
    // The digits in the text of a picture box are taken as an index into the image list.
    EXPECT_EQ(logo->ImageIndex, 3);
    EXPECT_DOUBLE_EQ(rate->GetAsFloat(), 0.125);
    rate->ApplyFormat();
    EXPECT_EQ(U8(rate->BuildDisplayText()), "12.50%");
    EXPECT_EQ(since->GetAsDateTime(), marvane::ValueFromFields(2024, 5, 1, 8, 30, 0));
    EXPECT_EQ(report.FindParameterByName(u"Count")->GetAsInteger(), 42);

    // The typed form: numbers become text in text boxes; a picture box takes an index, bytes,
    // and an empty value that clears both.
    CvxVariant number;
    number.SetFloat(2.5);
    report.SetNamedValue(u"Caption", number);
    // Compared with the variant's own text, so the test holds whatever form AsString gives the
    // number.
    EXPECT_EQ(caption->Text, number.AsString());
    report.SetNamedValue(u"Caption", CvxVariant());
    EXPECT_EQ(U8(caption->Text), "");
    // The control is named Logo; the setter finds it by a name differing in case.
    CvxOledbColumnValueSetterForMain toLogo(u"logo", &report);
    toLogo.SetBinary(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int32_t>(png.size()));
    ASSERT_NE(logo->GetOwnPicture(), nullptr);
    toLogo.SetInteger(5);
    EXPECT_EQ(logo->ImageIndex, 5);
    EXPECT_NE(logo->GetOwnPicture(), nullptr) << "an index leaves the picture alone";
    toLogo.SetVariant(nullptr);
    EXPECT_EQ(logo->ImageIndex, 0);
    EXPECT_EQ(logo->GetOwnPicture(), nullptr);
    CvxOledbColumnValueSetterForMain toCount(u"Count", &report);
    // Text given to an integer parameter is converted on the way in.
    toCount.SetString(u"11");
    EXPECT_EQ(report.FindParameterByName(u"Count")->GetAsInteger(), 11);

    // The recordset setter writes the field of an appended record.
    ASSERT_TRUE(rs->GetStore() || (rs->OpenStore(true), true));
    // The load above took parameters only, so the recordset may have no store yet; the condition
    // before this opens one if needed and is true either way. The setters below write into the
    // record appended here.
    rs->AppendRecord();
    CvxOledbColumnValueSetterForRecordset toAmount(rs->FieldByName(u"Amount"));
    // Currency arrives as an integer counting ten-thousandths, so 12345 is 1.2345.
    toAmount.SetCurrency(12345);
    EXPECT_DOUBLE_EQ(rs->FieldByName(u"Amount")->GetAsFloat(), 1.2345);
    CvxOledbColumnValueSetterForRecordset toName(rs->FieldByName(u"Name"));
    // An empty string leaves the field null instead of storing an empty text.
    toName.SetString(u"");
    EXPECT_TRUE(rs->FieldByName(u"Name")->IsNull());
    // The record served the setters alone and is dropped without being posted.
    rs->CancelRecord();
}

// The expected scores fit matches * 1000 / (columns + 4 * names) + 5, where the report has seven
// value names: four parameters and three controls, Title counting twice. That gives 2000 / (2 +
// 28) + 5 = 71 for p1 and 1000 / (1 + 28) + 5 = 39 for p2.
TEST_F(ReportLoad, ATableWithoutTargetGivesNamedValues) {
    // p1 takes the report target (71); p2 (39) cannot, so its values go out by name.
    ASSERT_TRUE(Load(u"<r><row><name>a</name></row><row><name>b</name></row>"
                     u"<p1><Title>T</Title><Caption>C</Caption></p1><p2><Count>9</Count></p2></r>"));
    // No target is bound to p2, yet its Count still arrives below. A missing binding therefore
    // does not mean that the values of the table are lost.
    EXPECT_EQ(report.FindLoadTarget(u"p2"), nullptr);
    EXPECT_EQ(report.FindLoadTarget(u"p1")->kind, DataLoadTarget::kReport);
    EXPECT_EQ(Param(u"Title"), "T");
    EXPECT_EQ(U8(caption->Text), "C");
    EXPECT_EQ(report.FindParameterByName(u"Count")->GetAsInteger(), 9);
    EXPECT_EQ(U8(Column(*rs, u"Name")), "a,b");
}

TEST_F(ReportLoad, LayoutTestTables) {
    // The tables string lists name, row count and fields, with a blank after each table. In the
    // third text a joins A, giving two rows and the fields x and z. An empty <rows/> adds nothing
    // to the count, and the layouts of plain attribute rows and of parameters list no tables.
    const struct {
        const char16_t* text;
        int32_t layout;
        const char* tables;  // name:rows:fields ...
    } cases[] = {
        {u"<r>only text</r>", kXmlLayoutNone, ""},
        {u"<r><ItemDetail><a>1</a></ItemDetail><ItemDetail><a>2</a></ItemDetail>"
         u"<Item><b>3</b></Item></r>",
         kXmlLayoutTables, "Item:1:b ItemDetail:2:a "},
        {u"<r><A><x>1</x></A><B><y>2</y></B><a><z>3</z></a></r>", kXmlLayoutTables,
         "A:2:x,z B:1:y "},
        {u"<r><row><f a=\"1\">text</f></row></r>", kXmlLayoutElementRows, "row:1:f "},
        {u"<r><rows><row a=\"1\"/><other a=\"1\"/></rows></r>", kXmlLayoutElementRows,
         "rows:1:other,row "},
        {u"<r><rows><row a=\"1\"/><row b=\"1\"/></rows><rows/></r>",
         kXmlLayoutAttributeRowsWithParameters, "rows:1:row "},
        {u"<r><row a=\"1\"/></r>", kXmlLayoutAttributeRows, ""},
        {u"<r><_VXPARAMS><a>1</a></_VXPARAMS></r>", kXmlLayoutParameters, ""},
        {u"<r><c><row><f>1</f></row></c></r>", kXmlLayoutElementRowsWithParameters, "c:1:row "},
    };
    for (const auto& c : cases) {
        // A new tester for each text, since it gathers tables while the parser runs.
        CvxXmlExtractorTester tester;
        const std::u16string text = c.text;
        CvxXmlParser(&tester).Parse(text.data(), text.size());
        EXPECT_EQ(tester.GetLayout(), c.layout) << U8(text);
        std::string tables;
        // The order is that of the map and not of the text: Item comes before ItemDetail although
        // it was met later. The field names come out sorted too, as in other,row.
        for (const auto& [name, info] : tester.GetTables()) {
            tables += U8(name) + ":" + std::to_string(info->rowCount) + ":";
            bool first = true;
            for (const std::u16string& field : info->fieldNames) {
                tables += (first ? "" : ",") + U8(field);
                first = false;
            }
            tables += " ";
        }
        EXPECT_EQ(tables, c.tables) << U8(text);
    }
}

// Without a report to share with, one recordset takes the rows of differently named tables: x and
// y of the first text give one record each.
TEST_F(ReportLoad, ARecordsetLoadingByItselfFillsItsFields) {
    auto own = MakeRecordset({{u"a", kFieldString}, {u"b", kFieldInteger}});
    const struct {
        const char16_t* text;
        const char* column;
    } cases[] = {
        {u"<r><x><a>1</a></x><y><a>2</a><B>5</B></y></r>", "1,2"},  // several tables: rows
        {u"<r><x a=\"1\"/><x a=\"2\"/></r>", "1,2"},
        {u"{\"t\":[{\"A\":\"1\"}]}", "1"},  // one record through the table choice
        {u"{\"t\":[{\"a\":\"1\"},{\"a\":2}]}", "1,2"},
        {u"1,2\r\n2,3\r\n", "1,2"},
    };
    // Nothing is closed between the cases, so the expected columns also show that a load replaces
    // the earlier records and does not add to them.
    for (const auto& c : cases) {
        ASSERT_TRUE(own->LoadDataFromXML(c.text)) << U8(c.text) << ShownTexts();
        EXPECT_EQ(U8(Column(*own, u"a")), c.column) << U8(c.text);
    }
    // Checks the second column of the last case, the CSV text, whose fields go by position. That
    // case therefore has to stay last.
    EXPECT_EQ(U8(Column(*own, u"b")), "2,3");
    EXPECT_TRUE(own->LoadDataFromXML(nullptr));
    EXPECT_EQ(own->GetRecordCount(), 0) << "a null text leaves a fresh, empty store";
    EXPECT_EQ(Param(u"Title"), "t0");
}

// The layout test counts the rows before they are read: the store takes room for all of them
// once a few are written, instead of growing (and copying everything) step by step.
TEST_F(ReportLoad, AStoreTakesRoomForTheRowsCountedAhead) {
    // Looks at the store just before each post and counts how often its capacity differs from the
    // time before. It starts from 0, so the first look already counts as one change.
    struct Watcher : IvxReportHost {
        CVXRecordset* rs = nullptr;
        int32_t capacity = 0;
        int changes = 0;
        int posts = 0;
        void OnBeforePostRecord(CVXReport*, CVXRecordset* r) override {
            // The host hears of the posts of any recordset in the report; those of others would
            // spoil the counts.
            if (r != rs) return;
            ++posts;
            const int32_t now = rs->GetStore()->GetCapacity();
            if (now != capacity) ++changes;
            capacity = now;
        }
    } watcher;
    report.SetHostLink(&watcher);
    const int rows = 6000;
    std::u16string xml = u"<r>";
    std::u16string json = u"{\"t\":[";
    for (int i = 0; i < rows; ++i) {
        const std::u16string name = u"customer " + U16(std::to_string(i));
        const std::u16string qty = U16(std::to_string(i % 97));
        xml += u"<row><name>" + name + u"</name><QTYCOUNT>" + qty + u"</QTYCOUNT></row>";
        json += (i ? u",{\"name\":\"" : u"{\"name\":\"") + name + u"\",\"QTYCOUNT\":" + qty + u"}";
    }
    xml += u"</r>";
    json += u"]}";
    // Has the data names as its field names, since it is filled by itself and has no DBFieldName
    // set.
    auto own = MakeRecordset({{u"name", kFieldString}, {u"QTYCOUNT", kFieldInteger}});
    const struct {
        CVXRecordset* target;
        const std::u16string& text;
        const char* why;
    } cases[] = {
        {rs, xml, "the report's detail grid, XML"},
        {own.get(), xml, "a recordset loading by itself, XML"},
        {own.get(), json, "a recordset loading by itself, JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Resets the counters by assignment, in the same object, so the link given to the report
        // stays valid.
        watcher = Watcher{};
        watcher.rs = c.target;
        if (c.target == rs)
            ASSERT_TRUE(Load(c.text)) << ShownTexts();
        else
            ASSERT_TRUE(c.target->LoadDataFromXML(c.text.c_str())) << ShownTexts();
        // Taken after the load, so it is the store that now holds the records.
        CvxRecordStore& store = *c.target->GetStore();
        EXPECT_EQ(c.target->GetRecordCount(), rows);
        EXPECT_EQ(watcher.posts, rows);
        // The first block, then the room for all (growing step by step took four more).
        EXPECT_LE(watcher.changes, 2);
        EXPECT_GE(store.GetCapacity(), store.GetDataEnd());
        // At most a quarter may be left over. For a data end of 400000 the limit is 100000 * 5 =
        // 500000.
        EXPECT_LE(store.GetCapacity(), store.GetDataEnd() / 4 * 5);
        const std::string names = U8(Column(*c.target, u"Name"));
        // The first 20 characters are customer 0, a comma and the start of the next name; the last
        // 14 are a comma and customer 5999. Changing the number of rows to another count of digits
        // changes the 14.
        EXPECT_EQ(names.substr(0, 20), "customer 0,customer ");
        EXPECT_EQ(names.substr(names.size() - 14), ",customer " + std::to_string(rows - 1));
    }
}

// ---- JSON -------------------------------------------------------------------------------------

TEST_F(ReportLoad, JsonTable) {
    const struct {
        const char16_t* text;
        const char* names;  // the Name column
        const char* title;
        const char* why;
    } cases[] = {
        {u"{\"rows\":[{\"name\":\"a\",\"QtyCount\":1,\"Amount\":\"2.5\"},{\"name\":\"b\"}],"
         u" \"Title\":\"T\", \"g\":{\"Rate\":0.125, \"Count\":3}}",
         "a,b", "T", "many rows, scalar and object parameters"},
        {u"{\"rows\":[{\"Name\":\"a\",\"QtyCount\":\"1\"}],\"Title\":\"T\"}", "a", "T", "one row"},
        {u"{\"rows\":[{\"Name\":null,\"Amount\":\"\"},{\"Name\":\"\",\"Amount\":null}]}",
         "<null>,<null>", "t0", "null and empty leave fields null"},
        {u"{\"rows\":[{\"Name\":{\"y\":[1, 2], \"x\":\"a\\\"\"}},{\"Name\":[ true ]}]}",
         "{\"x\":\"a\\\"\",\"y\":[1,2]},[true]", "t0", "nested values as compact JSON"},
        {u"{\"Title\":\"X\",\"g\":{\"Count\":1}}", "", "t0", "no array loads nothing"},
        {u"{}", "", "t0", "empty object"},
        {u"{\"rows\":[{\"N\\u0061me\":\"a\\\"b\\\\c\\u00e9\\b\\f\\/\"},{\"Name\":\"\\u00zz\\u0000\"}]}",
         "a\"b\\c\u00e9\b\f/,\\u00zz\\u0000", "t0", "escapes in names and values"},
        {u"{\"rows\":[{\"Name\":\"a\",}{\"Name\":\"b\"},],\"Title\":null,}", "a,b", "",
         "trailing commas; records without commas; null parameter"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_TRUE(Load(c.text)) << c.why << "\n" << ShownTexts();
        EXPECT_EQ(U8(Column(*rs, u"Name")), c.names) << c.why;
        EXPECT_EQ(Param(u"Title"), c.title) << c.why;
    }
    // The first case's other values.
    Reset();
    // Loads the first case by its index, so the checks below depend on that text staying at the
    // front.
    ASSERT_TRUE(Load(cases[0].text));
    EXPECT_EQ(U8(Column(*rs, u"Qty")), "1,<null>");
    // The quoted 2.5 is converted like a number, and a record that does not name the field leaves
    // it null.
    EXPECT_EQ(U8(Column(*rs, u"Amount")), "2.500000,<null>");
    EXPECT_DOUBLE_EQ(rate->GetAsFloat(), 0.125);
    EXPECT_EQ(report.FindParameterByName(u"Count")->GetAsInteger(), 3);
}

// The values of an XML table are handed to the fields to take (the field keeps the reader's
// buffer), those of JSON are copied: both give the same records for rows naming their fields in
// changing orders, leaving some out, adding unknown ones, repeating one, with empty values and
// texts for every type, in a plain and an editable recordset, with a second table beside.
TEST_F(ReportLoad, XmlTakenValuesAndJsonCopiedValuesGiveTheSameRecords) {
    using Row = std::vector<std::pair<std::u16string, std::u16string>>;
    const Row a = {{u"Name", u"a"}, {u"Amount", u"1.25"}, {u"Day", u"2024-01-17"},
                   {u"QtyCount", u"3"}, {u"Ok", u"true"}};
    const Row b = {{u"QtyCount", u"4"}, {u"name", u"bb"}, {u"OK", u"0"}, {u"Day", u"x"},
                   {u"AMOUNT", u"-2"}};  // another order and spelling, a date that is none
    const Row c = {{u"Name", u"c"}, {u"Zz", u"9"}, {u"Amount", u""}};  // missing, unknown, empty
    const Row d = {{u"Name", u"d1"}, {u"Qty", u"7"}, {u"Name", u"d2"}, {u"QtyCount", u"8"},
                   {u"QtyCount", u"9x"}};  // repeated; Qty is not the data name
    const Row e = {{u"Ok", u"F"}, {u"Name", u"a long name of a customer, with words"},
                   {u"Day", u"2024-02-29 13:45:00"}, {u"Amount", u"1e3"}};
    const struct {
        std::vector<Row> rows;
        const char* names;
        const char* why;
    } cases[] = {
        {{a, a, a}, "a,a,a", "one order throughout"},
        {{a, b, c, d, e, a, b}, "a,bb,c,d2,a long name of a customer, with words,a,bb",
         "orders, gaps and repeats"},
        {{c, c}, "c,c", "unknown and empty values only"},
    };
    // Values go into the markup unescaped, so the rows above must not contain characters special
    // to XML; the same holds for quotes and backslashes in the JSON twin. With other set, a
    // one-record table follows whose Title goes to the report.
    auto xml = [](const std::vector<Row>& rows, bool other) {
        std::u16string text = u"<r>";
        for (const Row& row : rows) {
            text += u"<row>";
            for (const auto& [name, value] : row)
                text += u"<" + name + u">" + value + u"</" + name + u">";
            text += u"</row>";
        }
        if (other) text += u"<Other><Title>T</Title><Zz>1</Zz></Other>";
        return text + u"</r>";
    };
    auto json = [](const std::vector<Row>& rows, bool other) {
        std::u16string text = u"{\"row\":[";
        for (size_t i = 0; i < rows.size(); ++i) {
            text += i ? u",{" : u"{";
            for (size_t j = 0; j < rows[i].size(); ++j)
                text += (j ? u",\"" : u"\"") + rows[i][j].first + u"\":\"" + rows[i][j].second +
                        u"\"";
            text += u"}";
        }
        text += u"]";
        if (other) text += u",\"Other\":[{\"Title\":\"T\",\"Zz\":\"1\"}]";
        return text + u"}";
    };
    // One string of the record count, five columns and the Title, so two loads can be compared at
    // once and a difference prints readably.
    auto records = [&] {
        std::string all = std::to_string(rs->GetRecordCount());
        for (const char16_t* f : {u"Name", u"Amount", u"Day", u"Qty", u"Ok"})
            all += "\n" + U8(Column(*rs, f));
        return all + "\n" + Param(u"Title");
    };
    Reset();
    // Added for this test alone; together with the fixture's fields it gives text, float, date,
    // integer and boolean values to convert.
    rs->AddField(u"Ok", kFieldBoolean);
    for (const bool editable : {false, true}) {
        for (const bool other : {false, true}) {
            for (const auto& c : cases) {
                const std::string why = std::string(c.why) + (editable ? ", editable" : "") +
                                        (other ? ", with a second table" : "");
                Reset();
                // Set after Reset, while the recordset is closed, and before the records are
                // loaded.
                ASSERT_TRUE(rs->SetEditable(editable));
                ASSERT_TRUE(Load(xml(c.rows, other))) << why << "\n" << ShownTexts();
                // Kept before Reset empties the recordset; it is what the JSON load has to
                // reproduce.
                const std::string taken = records();
                EXPECT_EQ(U8(Column(*rs, u"Name")), c.names) << why;
                EXPECT_EQ(Param(u"Title"), other ? "T" : "t0") << why;
                EXPECT_FALSE(rs->IsAppending()) << why;
                Reset();
                ASSERT_TRUE(rs->SetEditable(editable));
                ASSERT_TRUE(Load(json(c.rows, other))) << why << "\n" << ShownTexts();
                EXPECT_EQ(records(), taken) << why;
            }
        }
    }
    // The values of the second case, as the fields read them.
    Reset();
    ASSERT_TRUE(rs->SetEditable(false));
    ASSERT_TRUE(Load(xml(cases[1].rows, false)));
    // Both the empty text in the third record and the missing name in the fourth give null, and
    // 1e3 is read as 1000.
    EXPECT_EQ(U8(Column(*rs, u"Amount")),
              "1.250000,-2.000000,<null>,<null>,1000.000000,1.250000,-2.000000");
    // The fourth record names QtyCount twice. The last one counts, and 9x is read up to the x,
    // giving 9.
    EXPECT_EQ(U8(Column(*rs, u"Qty")), "3,4,<null>,9,<null>,3,4");
    // The word true gives 1, while 0 and F give 0.
    EXPECT_EQ(U8(Column(*rs, u"Ok")), "1,0,<null>,<null>,0,1,0");
    // The text x is no date and leaves null. Dates print without leading zeros, and the time
    // appears just where there is one.
    EXPECT_EQ(U8(Column(*rs, u"Day")),
              "2024-1-17,<null>,<null>,<null>,2024-2-29 13:45:0,2024-1-17,<null>");
}

// ---- Table matching ---------------------------------------------------------------------------

class Matching : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        for (const char16_t* name : {u"a", u"b", u"c"}) grid->GetRecordset()->AddField(name, kFieldString);
    }
    // Makes the entry that a layout test of a text would have left. The map owns it; the returned
    // pointer is for reading the score afterwards and stays good as long as the entry is not
    // replaced.
    XmlTableInfo* Table(const char16_t* name, int rows, std::initializer_list<const char16_t*> columns) {
        auto info = std::make_unique<XmlTableInfo>();
        info->rowCount = rows;
        for (const char16_t* column : columns) info->AddFieldName(column);
        XmlTableInfo* raw = info.get();
        tables[name] = std::move(info);
        return raw;
    }
    // Null when no target has taken the table.
    CVXRecordset* BoundTo(const char16_t* table) {
        DataLoadTarget* t = report.FindLoadTarget(table);
        return t ? t->recordset : nullptr;
    }
    XmlTableMap tables;
};

TEST_F(Matching, ScoresAndBindings) {
    // Same names, 10 rows: 205 at once.
    XmlTableInfo* t = Table(u"T", 10, {u"A", u"b", u"c"});
    report.MatchLoadTargets(tables);
    EXPECT_EQ(t->score, 205);
    EXPECT_EQ(BoundTo(u"t"), grid->GetRecordset());
}

TEST_F(Matching, OneRowScores195AndTheRecordsetKeepsIt) {
    // Parameters with the same three names make the report as good a fit as the grid, so the row
    // count is what separates the two.
    for (const char16_t* name : {u"a", u"b", u"c"}) report.AddParameter(name, vxptString);
    XmlTableInfo* t = Table(u"T", 1, {u"a", u"b", u"c"});
    report.MatchLoadTargets(tables);
    // The same 200 as for many rows, less 5 because a single row speaks against a recordset. Asked
    // with false as the last argument, the row count adds 5 instead.
    EXPECT_EQ(t->score, 195);
    EXPECT_EQ(BoundTo(u"T"), grid->GetRecordset());
    EXPECT_EQ(ScoreFieldNameMatch({u"a", u"b", u"c"}, *t, false), 205)
        << "the report would have scored higher, but is asked only for weak tables";
}

TEST_F(Matching, AnExplicitTableNameWins) {
    grid->GetRecordset()->XmlTableName = u"Orders";
    // Its one column matches no field, so the 200 comes from the name alone and beats the full
    // match of T.
    XmlTableInfo* orders = Table(u"orders", 1, {u"x"});
    XmlTableInfo* t = Table(u"T", 10, {u"a", u"b", u"c"});
    report.MatchLoadTargets(tables);
    EXPECT_EQ(orders->score, 200);
    EXPECT_EQ(BoundTo(u"ORDERS"), grid->GetRecordset());
    EXPECT_EQ(t->score, 0) << "no other target can take the named recordset";
    EXPECT_EQ(BoundTo(u"T"), nullptr);
}

TEST_F(Matching, WithoutAnyMatchTablesGoToRecordsetsInMapOrder) {
    auto* sub = static_cast<CVXSubReport*>(report.EnsureFloatControls()->Add(vxctSubReport));
    CVXReport* child = sub->GetReport();
    CVXRecordset* childRs = child->EnsureDetailGrid()->GetRecordset();
    childRs->AddField(u"q", kFieldString);
    // Neither column fits anywhere, so both tables get the fallback score of 50. B is put in
    // first, yet a is served first because the map orders names ignoring case.
    XmlTableInfo* b = Table(u"B", 3, {u"y"});
    XmlTableInfo* a = Table(u"a", 3, {u"x"});
    report.MatchLoadTargets(tables);
    EXPECT_EQ(a->score, 50);
    EXPECT_EQ(b->score, 50);
    EXPECT_EQ(BoundTo(u"a"), grid->GetRecordset());
    EXPECT_EQ(BoundTo(u"b"), childRs);
    ASSERT_EQ(report.GetLoadTargets()->targets.size(), 4u);  // report, grid, child, child grid
}

TEST_F(Matching, ChartRecordsetsWithFieldsAreTargetsInControlOrder) {
    CVXControls* floating = report.EnsureFloatControls();
    CVXChart* empty = floating->Add(vxctChart)->AsChart();  // no fields: no target
    auto* sub = static_cast<CVXSubReport*>(floating->Add(vxctSubReport));
    sub->GetReport()->EnsureDetailGrid()->GetRecordset()->AddField(u"q", kFieldString);
    CVXChart* chart = floating->Add(vxctChart)->AsChart();
    for (const char16_t* name : {u"label", u"value"})
        chart->GetRecordset()->AddField(name, kFieldString);
    // Two of two columns match the chart's two fields: 2000 / (2 + 8) + 5 = 205.
    XmlTableInfo* points = Table(u"Points", 4, {u"label", u"value"});
    report.MatchLoadTargets(tables);
    EXPECT_EQ(BoundTo(u"Points"), chart->GetRecordset());
    EXPECT_EQ(points->score, 205);
    const auto& targets = report.GetLoadTargets()->targets;
    // Report, grid, the sub-report's report and grid, then the chart (in control order).
    ASSERT_EQ(targets.size(), 5u);
    EXPECT_EQ(targets[4]->recordset, chart->GetRecordset());
    (void)empty;
    // A chart that goes takes its target along: the next match builds the list anew.
    floating->RemoveControl(chart);
    // The list is dropped as a whole and not shortened, since a kept target would point to a
    // recordset that is gone.
    EXPECT_EQ(report.GetLoadTargets(), nullptr);
    report.MatchLoadTargets(tables);
    EXPECT_EQ(report.GetLoadTargets()->targets.size(), 4u);
    // So does a sub-report box with its report.
    floating->RemoveControl(sub);
    EXPECT_EQ(report.GetLoadTargets(), nullptr);
    report.MatchLoadTargets(tables);
    // The sub-report had given two targets, its own report and its grid, which leaves 4 - 2 = 2.
    EXPECT_EQ(report.GetLoadTargets()->targets.size(), 2u);
}

TEST_F(ReportLoad, AChartThatClosedItsRecordsetTakesTheNextLoad) {
    CVXChart* chart = Add(vxctChart)->AsChart();
    for (const char16_t* name : {u"label", u"value"})
        chart->GetRecordset()->AddField(name, kFieldString);
    // Two tables of two records each: row fits the grid by name, and point fits the chart with
    // both its columns.
    const std::u16string data =
        u"<r><row><name>a</name></row><row><name>b</name></row>"
        u"<point><label>x</label><value>1</value></point>"
        u"<point><label>y</label><value>2</value></point></r>";
    ASSERT_TRUE(Load(data)) << ShownTexts();
    EXPECT_EQ(chart->GetRecordset()->GetRecordCount(), 2);
    // Drawing closes a chart's records that were not preloaded; the targets stay.
    chart->GetRecordset()->Close(true);
    // There is no Reset before this, so the targets of the first load are still there and the
    // closed recordset has to be opened again.
    ASSERT_TRUE(Load(data)) << ShownTexts();
    EXPECT_EQ(chart->GetRecordset()->GetRecordCount(), 2);
}

TEST_F(Matching, AOneRowTableOfValueNamesGoesToTheReport) {
    report.AddParameter(u"Title", vxptString);
    auto* box = report.EnsureFloatControls()->Add(vxctStaticBox);
    box->Name = u"Caption";
    XmlTableInfo* values = Table(u"head", 1, {u"title", u"caption", u"other"});
    // A second table with several rows, so that the grid has one to take beside the report's.
    XmlTableInfo* rows = Table(u"rows", 4, {u"a", u"b"});
    report.MatchLoadTargets(tables);
    // 2 of 3 columns against 2 value names: 2000 / (3 + 8) + 5.
    EXPECT_EQ(values->score, 186);
    DataLoadTarget* head = report.FindLoadTarget(u"head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->kind, DataLoadTarget::kReport);
    // Two matches of two columns against three fields: 2000 / 14 is 142 in whole numbers, and 5
    // more make 147.
    EXPECT_EQ(rows->score, 2000 / (2 + 12) + 5);
}

// ---- The image list ---------------------------------------------------------------------------

TEST_F(ReportLoad, ImageListTableFillsTheImageList) {
    modeltest::ScopedPngDecoder decoder;
    const std::string png = modeltest::MakePng(2, 2, 9);
    const std::u16string b64 = U16(marvane::Base64Encode(png.data(), static_cast<int>(png.size())));
    // A picture from before the load: if the list were not emptied, the count below would be 3.
    report.GetImageList().AddFromMemory(png.data(), static_cast<int32_t>(png.size()));
    // The second picture has a line break before its base64 text, which must not disturb the
    // decoding, and the column named other is passed over.
    ASSERT_TRUE(Load(u"<r><row><name>a</name></row><row><name>b</name></row>"
                     u"<~imagelist~><image>" + b64 + u"</image><other>x</other></~imagelist~>"
                     u"<~imagelist~><image>\r\n" + b64 + u"</image></~imagelist~>"
                     u"<extra><Title>T</Title></extra></r>"))
        << ShownTexts();
    EXPECT_EQ(report.GetImageList().Count(), 2) << "emptied first, then two pictures";
    EXPECT_EQ(Param(u"Title"), "T") << "the next table leaves image-list loading";
    EXPECT_FALSE(report.IsLoadingImageList());
    EXPECT_EQ(U8(Column(*rs, u"Name")), "a,b");

    // Reset does not touch the image list, which still holds the two pictures. The count of 1
    // below thus shows that it is emptied again before the first picture goes in.
    Reset();
    EXPECT_FALSE(Load(u"{\"rows\":[{\"name\":\"a\"},{\"name\":\"b\"}],"
                      u"\"~imagelist~\":[{\"image\":\"" + b64 + u"\"},{\"image\":\"!!not base64\"}]}"));
    EXPECT_NE(ShownTexts().find("Failed to load ImageList item"), std::string::npos) << ShownTexts();
    EXPECT_EQ(report.GetImageList().Count(), 1);
    EXPECT_EQ(U8(Column(*rs, u"Name")), "a,b") << "records loaded before the failure stay";
}

// ---- Failures ---------------------------------------------------------------------------------

TEST_F(ReportLoad, FormatErrorsNameLineAndColumn) {
    std::u16string deep = u"<r>";
    for (int i = 0; i < 300; ++i) deep += u"\n<e>";
    deep += u"x</e>";  // an end tag near the end makes it XML
    // The places mark where reading had to stop. In the first text the 19 characters of the third
    // line are used up with the row still open, so the error stands at column 20. In the JSON text
    // column 14 is the quote of "c" where a comma or brace is due, and in the CSV text column 4 is
    // the x after the closing quote.
    const struct {
        std::u16string text;
        const char* where;
    } cases[] = {
        {u"<r>\n<row><name>a</name></row>\n<row><name>b</name>", "(line 3, column 20)"},
        {u"{\"rows\":[{\"Name\":\"a\"},\n {\"Name\":\"b\" \"c\"}]}", "(line 2, column 14)"},
        {u"a,1\r\n\"b\"x,2", "(line 2, column 4)"},
        {deep, "(line 257, column 1)"},
    };
    for (const auto& c : cases) {
        recording.ui.shown.clear();
        Reset();
        EXPECT_FALSE(Load(c.text));
        // One failure shows one message, not one for each layer it passes through.
        ASSERT_EQ(recording.ui.shown.size(), 1u) << ShownTexts();
        const std::string shown = ShownTexts();
        EXPECT_NE(shown.find("来自 'data.xml' 的报表文本数据解析不成功"), std::string::npos) << shown;
        EXPECT_NE(shown.find("数据格式不符合要求 " + std::string(c.where)), std::string::npos) << shown;
        EXPECT_NE(shown.find(U8(c.text.substr(0, 10))), std::string::npos) << "the data is shown";
    }
}

// Tried with attribute rows and with element rows, which are read in different ways. The load
// returns false, but the records posted before the error are kept.
TEST_F(ReportLoad, RecordsBeforeAFailureStayAndNoneIsLeftHalfDone) {
    EXPECT_FALSE(Load(u"<r><row name=\"a\"/><row name=\"b\"/><row name=\"c></r>"));
    EXPECT_EQ(U8(Column(*rs, u"Name")), "a,b");
    EXPECT_FALSE(rs->IsAppending());
    Reset();
    // The entity is unknown, so the second record is given up although its name had begun, and the
    // third is not reached.
    EXPECT_FALSE(Load(u"<r><row><name>a</name></row><row><name>b &bad;</name></row>"
                      u"<row><name>c</name></row></r>"));
    EXPECT_EQ(U8(Column(*rs, u"Name")), "a");
    EXPECT_FALSE(rs->IsAppending());
}

TEST_F(ReportLoad, CsvGoesToTheDetailGridByPosition) {
    InitCounter host;
    report.SetHostLink(&host);
    // Positions follow the order of the fields Name, Amount, Day, Qty. In the second line the
    // empty third value leaves Day null, 7 goes to Qty, and the fifth value has no field and is
    // dropped.
    ASSERT_TRUE(Load(u"a,1.5\r\nb,2,,7,extra\r\n"));
    EXPECT_EQ(U8(Column(*rs, u"Name")), "a,b");
    EXPECT_EQ(U8(Column(*rs, u"Amount")), "1.500000,2.000000");
    EXPECT_EQ(U8(Column(*rs, u"Qty")), "<null>,7");
    EXPECT_TRUE(report.DataFetched);
    EXPECT_EQ(report.PreparationNumber, 1);
    EXPECT_EQ(host.initializes, 1);
    // A run in progress is not prepared again.
    report.RunCounter = 1;
    report.PrepareForLoad();
    EXPECT_EQ(report.PreparationNumber, 1);
    report.RunCounter = 0;
    // With the run counter back at 0 the report is prepared once more, so the number goes from 1
    // to 2.
    report.PrepareForLoad();
    EXPECT_EQ(report.PreparationNumber, 2);
    EXPECT_EQ(host.initializes, 1) << "Initialize fires once while the data stays loaded";
}

// ---- Locations --------------------------------------------------------------------------------

TEST_F(ReportLoad, FilesAndWebAddresses) {
    testutil::TempFolder tmp;
    InitCounter host;
    report.SetHostLink(&host);
    // The file starts with a UTF-8 byte-order mark, which must not end up in the data. The three
    // bytes in the first name are one character, U+4E2D.
    tmp.Write("data.xml", "\xEF\xBB\xBF<r><row><Name>\xE4\xB8\xAD</Name></row><row><Name>b</Name></row></r>");
    const std::u16string file = tmp.path16() + u"data.xml";
    EXPECT_TRUE(LoadTextDataFromLocation(&report, nullptr, 0, file.c_str(), 0, 0, true));
    EXPECT_EQ(Column(*rs, u"Name"), u"\u4e2d,b");
    EXPECT_EQ(host.initializes, 1);
    EXPECT_TRUE(report.DataFetched);

    const std::u16string missing = tmp.path16() + u"none.xml";
    EXPECT_FALSE(LoadTextDataFromLocation(&report, nullptr, 0, missing.c_str(), 0, 0, true));
    EXPECT_NE(ShownTexts().find("未能从 '" + U8(missing) + "' 载入报表数据"), std::string::npos)
        << ShownTexts();
    // An empty location is a failure as well, not a load of nothing.
    EXPECT_FALSE(LoadTextDataFromLocation(&report, nullptr, 0, u"", 0, 0, true));

    // Web addresses load through the HTTP transfer: tested against the loopback server.
}

TEST_F(ReportLoad, LargeFilesAndPipesAreRefusedUnread) {
    testutil::TempFolder tmp;
    const std::string big = tmp.path() + "big.xml";
    {
        tmp.Write("big.xml", "");
        // One megabyte above the limit of 256 that TearDown sets. Resizing gives the file its
        // length without writing the content, so the test stays quick.
        std::filesystem::resize_file(big, std::uintmax_t{257} * 1024 * 1024);  // sparse
    }
    const std::string fifo = tmp.path() + "pipe.xml";
    // A pipe has no length to compare with the limit, and opening it to read would normally wait
    // for a writer, which never comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : {big, fifo}) {
        recording.ui.shown.clear();
        EXPECT_FALSE(LoadTextDataFromLocation(&report, nullptr, 0, U16(path).c_str(), 0, 0, true));
        EXPECT_NE(ShownTexts().find("未能从 '" + path + "' 载入报表数据"), std::string::npos)
            << ShownTexts();
    }
    // The bound covers both paths together and would be missed if the large file were read slowly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The limit is a process setting.
    tmp.Write("small.xml", "<r><row><Name>a</Name></row></r>");
    // The small file has 32 bytes: too many for a limit of 10, well within 1000.
    SetMaxDataFileSize(10);
    EXPECT_FALSE(LoadTextDataFromLocation(&report, nullptr, 0, (tmp.path16() + u"small.xml").c_str(),
                                          0, 0, true));
    SetMaxDataFileSize(1000);
    EXPECT_TRUE(LoadTextDataFromLocation(&report, nullptr, 0, (tmp.path16() + u"small.xml").c_str(),
                                         0, 0, true));
}

// The value of a picture box may be a location. This checks which locations are read under two
// policies, both by the picture that arrives and by the requests made.
TEST_F(ReportLoad, PictureBoxValuesObeyTheDataLocationPolicy) {
    testutil::TempFolder tmp;
    SetTemplateUrlTransport(&kFakeTransport);
    // Neither this nor the files below hold a real picture. The box keeps the bytes it was given,
    // and that is enough to tell that the location was read.
    g_body = "picture bytes";
    tmp.Write("allowed/in.png", "inside");
    tmp.Write("out.png", "outside");
    VXDataLocationPolicy off;
    off.mode = kDataLocationOff;
    VXDataLocationPolicy restricted;
    restricted.mode = kDataLocationRestricted;
    // Restricted mode reads from the listed folders and hosts; out.png lies beside the allowed
    // folder and not in it.
    restricted.folders = {tmp.path16() + u"allowed"};
    restricted.hosts = {u"good.example"};
    const struct {
        const VXDataLocationPolicy* policy;
        std::u16string location;
        bool read;
        int fetches;
    } cases[] = {
        {&off, tmp.path16() + u"allowed/in.png", false, 0},
        {&off, u"http://good.example/a.png", false, 0},
        {&restricted, tmp.path16() + u"allowed/in.png", true, 0},
        {&restricted, tmp.path16() + u"out.png", false, 0},
        {&restricted, u"http://good.example/a.png", true, 1},
        {&restricted, u"http://evil.example/a.png", false, 0},
    };
    for (const auto& c : cases) {
        SetDataLocationPolicy(*c.policy);
        // Takes away the picture of the case before, which would otherwise pass for one read now.
        logo->SetSharedPicture(nullptr);
        g_fetches = 0;
        // The load succeeds in the refused cases too: a location that is not read leaves the box
        // without a picture and does not fail the text.
        ASSERT_TRUE(Load(u"<r><_vxparam><Logo>" + c.location + u"</Logo></_vxparam></r>"));
        EXPECT_EQ(logo->GetOwnPicture() != nullptr, c.read) << U8(c.location);
        EXPECT_EQ(g_fetches, c.fetches) << U8(c.location);
    }
}

TEST_F(ReportLoad, ADoctypeNamingAFileReadsNothing) {
    testutil::TempFolder tmp;
    tmp.Write("secret.txt", "TOPSECRET");
    // With the fake transport in place, a request for the second entity would show in g_fetches.
    SetTemplateUrlTransport(&kFakeTransport);
    const std::u16string text = u"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                                tmp.path16() + u"secret.txt\"><!ENTITY y SYSTEM \"http://e.example/\">]>"
                                u"<r><_vxparam><Title>&x;&y;</Title><Caption>&x;</Caption></_vxparam></r>";
    EXPECT_FALSE(Load(text));
    // The text fails at the entity, so neither the parameter nor the control receives anything,
    // not even the part read so far.
    EXPECT_EQ(Param(u"Title"), "t0");
    EXPECT_EQ(U8(caption->Text), "");
    EXPECT_EQ(ShownTexts().find("TOPSECRET"), std::string::npos);
    EXPECT_NE(ShownTexts().find("&x;"), std::string::npos) << "the core's entity error is shown";
    EXPECT_EQ(g_fetches, 0);
}

}  // namespace
