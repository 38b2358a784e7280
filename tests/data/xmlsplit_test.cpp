// The layout test of an XML document read in stretches on several threads: whatever the split
// points, the tester ends as one reading leaves it (layout, tables, the kept events as replayed,
// failures), and the records a recordset loads are the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "datatest.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/data/xmldata.h"
#include "engine/model/report/report.h"

using namespace vexil;
using datatest::U8;

namespace {

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

// The replayed events as a short text, with the flags the extractors read.
struct ReplayLog : CvxXmlContentHandler {
    std::u16string log;
    void StartElement(const char16_t* b, const char16_t* e, const std::vector<XmlAttrRef>& attrs,
                      bool& stop) override {
        CvxXmlContentHandler::StartElement(b, e, attrs, stop);
        log += u" S(" + std::u16string(b, e) + u")";
    }
    void EndElement(const char16_t* b, const char16_t* e) override {
        CvxXmlContentHandler::EndElement(b, e);
        log += u" E(" + std::u16string(b, e) + u")";
    }
    void Characters(const char16_t* b, const char16_t* e) override {
        log += (InCData ? u" D(" : TextHasAmpersand ? u" A(" : u" C(") + std::u16string(b, e) + u")";
    }
};

struct Outcome {
    std::string state;  // layout, tables, events, failure
    int taken = 0;
};

// The layout test's outcome of reading `text` as `split` says.
Outcome Read(const std::u16string& text, const XmlSplitReading& split,
             std::shared_ptr<void>* threads = nullptr) {
    CvxXmlExtractorTester tester;
    Outcome out;
    try {
        out.taken = ReadXmlLayout(tester, text.data(), text.size(), split, threads);
    } catch (const marvane::CmvException& e) {
        out.state = "failure " + U8(e.message()) + "; ";
    }
    out.state += "layout " + std::to_string(tester.GetLayout()) + "; tables";
    for (const auto& [name, info] : tester.GetTables()) {
        out.state += " " + U8(name) + ":" + std::to_string(info->rowCount) + ":";
        for (const std::u16string& field : info->fieldNames) out.state += U8(field) + ",";
    }
    if (XmlRowEvents* events = tester.GetRowEvents()) {
        ReplayLog log;
        events->Replay(log);
        out.state += "; events" + U8(log.log);
    }
    return out;
}

// Rows of the kind the speed anchors read, numbered [from, to).
std::u16string Rows(int from, int to, const char* row = "Row") {
    std::string out;
    for (int i = from; i < to; ++i)
        out += std::string("<") + row + "><Name>n" + std::to_string(i) + "</Name><Qty>" +
               std::to_string(i % 7) + "</Qty><Day>2024-01-0" + std::to_string(i % 9 + 1) +
               "</Day></" + row + ">\n";
    return U16(out);
}

struct Document {
    const char* what;
    std::u16string text;
    // Whether a natural split of the document is taken whole (its rows are all alike).
    bool steady;
};

// Documents with their odd part after the head's 60 rows: a split point tried near it must
// either be taken or fall back to the caller's own reading.
std::vector<Document> Documents() {
    const std::u16string head = Rows(0, 60);
    const std::u16string tail = Rows(60, 90);
    const std::u16string open = u"<?xml version=\"1.0\"?>\n<xml>\n";
    return {
        {"rows alike", open + head + tail + u"</xml>", true},
        {"byte-order mark, DOCTYPE, comments before the root",
         u"\uFEFF<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"<Row>\">]><!-- <Row> -->\n<x>" +
             head + tail + u"</x>\n<!-- after -->",
         true},
        {"a comment holding rows",
         open + head + u"<!-- <Row><Name>no</Name></Row>\n<Row> -->\n" + tail + u"</xml>", false},
        {"a comment and a processing instruction inside rows",
         open + head + u"<Row><!-- <Row> --><Name>c</Name><?pi <Row>?></Row>\n" + tail + u"</xml>",
         false},
        {"CDATA holding a row end and start",
         open + head + u"<Row><Name><![CDATA[a</Row>\n<Row><Name>b]]></Name></Row>\n" + tail +
             u"</xml>",
         false},
        {"entities, attributes on rows and fields, text between rows",
         open + head + u"<Row id=\"1\"><Name a=\"&lt;\">x &amp; y</Name></Row>\ntext &lt;\n" +
             tail + u"</xml>",
         false},
        {"namespaced rows",
         u"<ns:r xmlns:ns=\"u\">" + Rows(0, 60, "ns:Row") + Rows(60, 90, "ns:Row") + u"</ns:r>",
         true},
        // The same table, which no even split finds.
        {"rows spelt in another case", open + head + Rows(60, 90, "ROW") + u"</xml>", false},
        {"several tables",
         open + head + Rows(60, 70, "Item") + Rows(70, 80) + Rows(80, 90, "Item") + u"</xml>",
         false},
        {"parameters after the rows",
         open + head + tail + u"<_vxparam><Title>t</Title></_vxparam></xml>", false},
        {"a row with a deeper element",
         open + head + u"<Row><Name><b>deep</b></Name></Row>\n" + tail + u"</xml>", false},
        {"a single huge row",
         open + head + u"<Row><Name>" + std::u16string(3000, u'h') + u"</Name></Row>\n" + tail +
             u"</xml>",
         false},
        {"values blank, empty, repeated, unknown, in pieces, in rows spelt in another case",
         open + head +
             u"<Row><Name>a  </Name><Name>b </Name><Qty></Qty><Zz>1</Zz><Day/></Row>\n"
             u"<Row><Name>   </Name><Qty> 12x</Qty><Day>d&amp;e<![CDATA[&f]]>g</Day></Row>\n"
             u"<ROW><name>n&#0;x</name><QTY>3</QTY><Day>&#0;</Day></ROW>\n<Row/>\n" +
             tail + u"</xml>",
         false},
        {"the root left open", open + head + tail, false},
        {"a malformed attribute late", open + head + tail + u"<Row a=>1</Row></xml>", false},
        {"an end tag cut off late", open + head + tail + u"<Row><Name>1</Name", false},
        {"attribute rows", u"<r>" + U16(std::string(200, ' ')) + u"<x a=\"1\"/><x a=\"2\"/></r>",
         false},
        {"containers of attribute rows",
         u"<r><c><x a=\"1\"/><x a=\"2\"/></c><_vxparam><p>1</p></_vxparam></r>", false},
        {"a few rows", u"<r><Row><a>1</a></Row><Row><a>2</a></Row></r>", false},
        {"an empty root", u"<r/>", false},
        {"no element", u"  ", false},
    };
}

// Where the caller pauses first: after the head's rows.
size_t HeadOf(const std::u16string& text) {
    const size_t at = text.find(u"n58<");
    return at == std::u16string::npos ? 0 : at;
}

class XmlSplit : public datatest::DataTest {};
class XmlSplitThreads : public datatest::DataTest {};

TEST_F(XmlSplitThreads, EvenStretchesReadAsOneReading) {
    for (const Document& d : Documents()) {
        SCOPED_TRACE(d.what);
        const Outcome serial = Read(d.text, XmlSplitReading{});
        // After the given head, or after as much as the reading needs.
        for (const size_t head : {HeadOf(d.text), size_t{0}}) {
            for (const int pieces : {2, 3, 4}) {
                XmlSplitReading even{head, pieces, {}};
                even.wait = true;
                const Outcome split = Read(d.text, even);
                EXPECT_EQ(split.state, serial.state) << pieces << " stretches after " << head;
                if (d.steady) {
                    EXPECT_EQ(split.taken, pieces - 1) << pieces << " stretches after " << head;
                }
            }
        }
    }
}

// Not waiting: the threads of stretches the caller claimed before they began are handed over
// and joined only when released, after the tester that read the document is gone.
TEST_F(XmlSplitThreads, ThreadsNotWaitedForEndAfterTheReading) {
    for (const Document& d : Documents()) {
        SCOPED_TRACE(d.what);
        const Outcome serial = Read(d.text, XmlSplitReading{});
        for (const int pieces : {2, 4}) {
            for (int round = 0; round < 5; ++round) {
                std::shared_ptr<void> threads;
                const Outcome split =
                    Read(d.text, XmlSplitReading{HeadOf(d.text), pieces, {}}, &threads);
                EXPECT_EQ(split.state, serial.state) << pieces << " stretches";
            }
        }
    }
}

// One or two stretches read apart from every '<' and every few units near the odd part (inside
// comments, CDATA sections, tags, texts and rows), on the caller: no thread, the same checks.
TEST_F(XmlSplit, StretchesFromAnyPlaceReadAsOneReading) {
    for (const Document& d : Documents()) {
        SCOPED_TRACE(d.what);
        const std::u16string& text = d.text;
        const Outcome serial = Read(text, XmlSplitReading{});
        const size_t head = HeadOf(text);
        int taken = 0;
        for (size_t at = head + 1; at < std::min(text.size(), head + 300); ++at) {
            if (text[at] != u'<' && at % 4 != 0) continue;
            for (const size_t second : {size_t{0}, size_t{61}}) {
                if (second && text[at] != u'<') continue;
                XmlSplitReading split{head, 2, {at}};
                split.noThreads = true;
                if (second) split.starts.push_back(at + second);
                const Outcome outcome = Read(text, split);
                ASSERT_EQ(outcome.state, serial.state) << "from " << at << " and " << second;
                taken += outcome.taken;
            }
        }
        if (d.steady) {
            EXPECT_GE(taken, 2) << "row starts are taken";
        }
        if (serial.state.find("failure") != std::string::npos) {
            EXPECT_EQ(taken, 0) << "nothing is taken past a failure";
        }
    }
}

TEST_F(XmlSplitThreads, OnlyRowStartsAreTaken) {
    const std::u16string rows = Rows(0, 60);
    const std::u16string text = u"<x>" + rows + u"<!--\n<Row>-->\n<Row><Name><![CDATA[\n<Row>]]>" +
                                u"</Name></Row>\n<Row><Name a='\n<Row>'>1</Name></Row>\n" +
                                Rows(60, 70) + u"</x>";
    const Outcome serial = Read(text, XmlSplitReading{});
    const struct {
        size_t at;
        int taken;
    } cases[] = {
        {text.find(u"<Row>-->"), 0},               // inside a comment
        {text.find(u"<Row>]]>"), 0},               // inside a CDATA section
        {text.find(u"<Row>'"), 0},                 // inside an attribute
        {text.find(u"<Name><![CDATA"), 0},         // a field, not a row
        {text.find(u"<Row><Name>n60<"), 1},        // a row start
        {text.find(u"<Row><Name>n69<"), 1},        // the last row
        {text.find(u"<Row><Name>n60<") + 1, 0},    // inside a tag
        {text.find(u"</x>"), 1},                   // the root's end: between two items too
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.at, std::u16string::npos);
        XmlSplitReading split{HeadOf(text), 2, {c.at}};
        split.wait = true;
        const Outcome outcome = Read(text, split);
        EXPECT_EQ(outcome.state, serial.state) << c.at;
        EXPECT_EQ(outcome.taken, c.taken) << c.at;
    }
}

TEST_F(XmlSplitThreads, AFailureAfterTheFirstStretchIsTheOneReadingsFailure) {
    const std::u16string head = Rows(0, 60);
    for (const std::u16string& bad :
         {std::u16string(u"<Row><Name>1</Name><Qty a=>2</Qty></Row>"), std::u16string(u"<Row><!-- "),
          std::u16string(u"<Row><Name>1</Name></Row>\n<Row><Name a=\"1>")}) {
        const std::u16string text = u"<x>\n" + head + Rows(60, 100) + bad + Rows(100, 140) + u"</x>";
        const Outcome serial = Read(text, XmlSplitReading{});
        ASSERT_NE(serial.state.find("failure"), std::string::npos) << U8(bad);
        for (const int pieces : {2, 4}) {
            XmlSplitReading even{HeadOf(text), pieces, {}};
            even.wait = true;
            EXPECT_EQ(Read(text, even).state, serial.state) << U8(bad);
        }
        // The stretch holding the failure starts right after the head; the one after it is read
        // apart and not taken.
        XmlSplitReading split{
            HeadOf(text), 2, {text.find(u"<Row><Name>n59<"), text.find(u"<Row><Name>n110<")}};
        split.wait = true;
        const Outcome outcome = Read(text, split);
        EXPECT_EQ(outcome.state, serial.state) << U8(bad);
        EXPECT_EQ(outcome.taken, 0) << U8(bad);
    }
}

// Through a recordset's own loading: the records are those of one reading.
TEST_F(XmlSplitThreads, ARecordsetLoadsTheSameRecords) {
    const std::u16string head = Rows(0, 60);
    const std::u16string texts[] = {
        u"<x>" + head + Rows(60, 400) + u"</x>",
        u"<x>" + head + u"<!-- <Row><Name>no</Name></Row> -->" + Rows(60, 200) +
            u"<Row><Name>a &amp; <![CDATA[b &amp;]]></Name></Row>" + Rows(200, 300) + u"</x>",
        u"<x>" + head + Rows(60, 200, "Item") + Rows(200, 300) + u"</x>",
        u"<x>" + head + Rows(60, 200) + u"<_vxparam><Title>t</Title></_vxparam></x>",
    };
    struct Restore {
        ~Restore() { SetXmlSplitReading(kXmlSplitMinUnits, 0); }
    } restore;
    for (const std::u16string& text : texts) {
        std::u16string columns[2];
        for (const int pieces : {1, 4}) {
            SetXmlSplitReading(pieces == 1 ? size_t{1} << 40 : 0, pieces, true);
            auto own = MakeRecordset(
                {{u"Name", kFieldString}, {u"Qty", kFieldInteger}, {u"Day", kFieldString}});
            ASSERT_TRUE(own->LoadDataFromXML(text.c_str()));
            for (const char16_t* field : {u"Name", u"Qty", u"Day"})
                columns[pieces == 4] += datatest::Column(*own, field) + u"|";
        }
        EXPECT_EQ(U8(columns[1]), U8(columns[0]));
        EXPECT_GT(columns[0].size(), 1000u);
    }
}

// The records written straight into the store by the stretches' threads are those the replay of
// every row posts: the same records byte for byte (null bits, the stored form of each type), the
// same field values after the load, the same failures, whatever the pieces, for a recordset
// loading by itself and for a report's detail grid. The second field list holds a type that the
// rows are not written for, which leaves every piece to the replay.
TEST_F(XmlSplitThreads, RowsWrittenIntoTheStoreAreThoseTheReplayPosts) {
    struct Restore {
        ~Restore() {
            SetXmlSplitReading(kXmlSplitMinUnits, 0);
            SetXmlPlainRows(true);
        }
    } restore;
    CVXRecordset* rs = grid->GetRecordset();
    const std::vector<std::pair<std::u16string, int32_t>> fieldLists[] = {
        {{u"Name", kFieldString}, {u"Qty", kFieldInteger}, {u"Day", kFieldString},
         {u"Price", kFieldFloat}, {u"Flag", kFieldBoolean}},
        {{u"Name", kFieldString}, {u"Qty", kFieldFloat}, {u"Day", kFieldDateTime}},
    };
    // What a load left, as text.
    auto load = [&](CVXRecordset& target, bool viaReport, const std::u16string& text) {
        recording.ui.shown.clear();
        bool ok = false;
        if (viaReport) {
            report.DestroyLoadTargets();
            target.Close(true);
            CvxTextDataLoadAdaptor adaptor(&report, &target);
            try {
                ok = LoadTextData(adaptor, text.data(), text.size(), kTextDataRecognise, u"d.xml");
            } catch (const marvane::CmvException& e) {
                ok = false;
                recording.ui.shown.push_back({});
                recording.ui.shown.back().text = e.message();
            }
        } else {
            target.Close(true);
            ok = target.LoadDataFromXML(text.c_str());
        }
        std::string out = ok ? "loaded;" : "not loaded;";
        for (const auto& m : recording.ui.shown) out += " shown " + U8(m.text) + ";";
        const CVXFields& fields = target.GetFields();
        auto values = [&] {
            for (int32_t i = 0; i < fields.Count(); ++i) {
                CVXField* f = fields.GetAt(i);
                out += f->IsNull() ? "<null>" : U8(f->GetAsString());
                out += "|";
            }
            out += "\n";
        };
        out += " current ";
        values();
        if (CvxRecordStore* store = target.GetStore()) {
            out += "records " + std::to_string(target.RecordCount()) + " at";
            for (const int32_t at : store->GetRecordOffsets()) out += " " + std::to_string(at);
            // Bytes (texts kept beside the block are compared by their values below).
            if (text.find(std::u16string(1000, u'h')) == std::u16string::npos &&
                text.find(std::u16string(1000, u'x')) == std::u16string::npos)
                out += " bytes " + std::string(reinterpret_cast<const char*>(store->GetData()),
                                               static_cast<size_t>(store->GetDataEnd()));
            out += "\n";
            for (target.First(); !target.Eof(); target.Next()) values();
        }
        return out;
    };
    // Long documents, whose pieces are written in parts that meet between two rows: rows of
    // fields, empty rows and rows of text only (where no part can begin), an odd row late.
    std::vector<Document> documents = Documents();
    std::u16string empties;
    for (int i = 0; i < 12000; ++i) empties += i % 2 ? u"<Row/>\n" : u"<Row>t</Row>\n";
    const std::u16string open = u"<?xml version=\"1.0\"?>\n<xml>\n";
    documents.push_back({"long", open + Rows(0, 9000) + u"</xml>", true});
    documents.push_back({"long, empty rows in the middle",
                         open + Rows(0, 3000) + empties + Rows(3000, 6000) + u"</xml>", false});
    documents.push_back({"long, an odd row late",
                         open + Rows(0, 7000) + u"<Row><Name>" + std::u16string(3000, u'x') +
                             u"</Name></Row>\n" + Rows(7000, 8000) + u"</xml>",
                         false});
    int written = 0;
    for (const auto& list : fieldLists) {
        for (const bool viaReport : {false, true}) {
            auto own = MakeRecordset({});
            CVXRecordset& target = viaReport ? *rs : *own;
            target.Close(true);
            target.RemoveAllFields();
            for (const auto& [name, type] : list) target.AddField(name.c_str(), type);
            if (CVXField* name = target.FieldByName(u"Name")) name->RTrimBlankChars = true;
            for (const Document& d : documents) {
                SCOPED_TRACE(std::string(d.what) + (viaReport ? ", the report" : ", a recordset"));
                SetXmlSplitReading(size_t{1} << 40, 1);
                SetXmlPlainRows(false);
                const std::string replayed = load(target, viaReport, d.text);
                SetXmlPlainRows(true);
                for (const int pieces : {1, 2, 4}) {
                    SetXmlSplitReading(0, pieces, true);
                    const std::string plain = load(target, viaReport, d.text);
                    EXPECT_EQ(plain, replayed) << pieces << " pieces";
                    written += plain == replayed && plain.find("records 9") != std::string::npos;
                }
            }
        }
    }
    EXPECT_GT(written, 20);
}

}  // namespace
