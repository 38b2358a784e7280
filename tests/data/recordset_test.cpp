/*
 * Exercises a CVXRecordset through its public calls: appending, duplicating, editing, filtering,
 * sorting, closing, and a trip through a JSON template. The fixture opens a recordset with an
 * Integer n and a String s before the test body runs, on a report whose host link counts posts and
 * collects sort lists. Results are read through the fields, which hold the current record or the
 * one being entered, and through Column, which joins a column's values with commas in iteration
 * order. Refused calls are checked by their return value and, in many cases, by the message that
 * Shown looks for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encodings.h"
#include "datatest.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"

using namespace vexil;
using datatest::AppendTexts;
using datatest::Column;

namespace {

// Counts the data events of the report.
struct RecordHost : IvxReportHost {
    int posts = 0;
    std::vector<std::u16string> sorts;
    void OnBeforePostRecord(CVXReport*, CVXRecordset*) override { ++posts; }
    // The list is copied before SortFields is replaced, so sorts keeps the text the event was
    // raised with, even if fields points into that string.
    void OnBeforeSort(CVXReport*, CVXRecordset* rs, const char16_t* fields) override {
        sorts.push_back(fields);
        rs->SortFields = u"n";  // the handler may change the sort
    }
};

class Recordsets : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        report.SetHostLink(&events);
        rs = MakeRecordset({{u"n", kFieldInteger}, {u"s", kFieldString}});
        rs->OpenStore(false);
    }
    // The link is cleared while events still exists: members of this class are destroyed before
    // those of its base.
    void TearDown() override { report.SetHostLink(nullptr); }
    // Leaves s null and numbers n from 0 on each call, so a second call repeats values. Each post
    // also raises events.posts for this recordset. A failed ASSERT leaves only Fill; the calling
    // test goes on.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(rs->Append());
            rs->FieldByName(u"n")->SetAsInteger(i);
            ASSERT_TRUE(rs->Post());
        }
    }
    RecordHost events;
    std::unique_ptr<CVXRecordset> rs;
};

TEST_F(Recordsets, NestedAppendParksTheFirstRecord) {
    CVXField* n = rs->FieldByName(u"n");
    CVXField* s = rs->FieldByName(u"s");
    ASSERT_TRUE(rs->Append());
    n->SetAsInteger(1);
    s->SetAsString(u"first");
    ASSERT_TRUE(rs->Append());
    EXPECT_TRUE(n->IsNull());
    EXPECT_FALSE(rs->Append());  // one record parks at a time
    EXPECT_TRUE(Shown(u"Not opened, or not at appending status."));
    // The refused append left the second record as it was, so it can still be filled and posted.
    n->SetAsInteger(2);
    ASSERT_TRUE(rs->Post());
    // The nested post fired no event; the first record is back and still being appended.
    EXPECT_EQ(events.posts, 0);
    EXPECT_TRUE(rs->IsAppending());
    EXPECT_EQ(n->GetAsInteger(), 1);
    EXPECT_EQ(s->GetAsString(), u"first");
    // The parked record is stored only now, after the nested one. That is why the columns read 2
    // before 1, and why this post is the one that counts.
    ASSERT_TRUE(rs->Post());
    EXPECT_EQ(events.posts, 1);
    EXPECT_FALSE(rs->IsAppending());
    EXPECT_EQ(Column(*rs, u"n"), u"2,1");
    EXPECT_EQ(Column(*rs, u"s"), u"<null>,first");
}

// Duplicate parks the record as a nested Append does, but the new record begins with its values
// instead of nulls. Only n is changed in the copy, so n ends as 2,1 while s and x hold the same
// value twice.
TEST_F(Recordsets, DuplicateStartsWithACopyOfTheRecordBeingAppended) {
    auto bin = MakeRecordset({{u"n", kFieldInteger}, {u"s", kFieldString}, {u"x", kFieldBinary}});
    bin->OpenStore(false);
    EXPECT_FALSE(bin->Duplicate());  // only while appending
    ASSERT_TRUE(bin->Append());
    bin->FieldByName(u"n")->SetAsInteger(1);
    bin->FieldByName(u"s")->SetAsString(u"abc");
    ASSERT_TRUE(bin->FieldByName(u"x")->LoadFromMemory("\x01\x02", 2));
    ASSERT_TRUE(bin->Duplicate());
    // The copy holds all three values, the bytes among them.
    EXPECT_EQ(bin->FieldByName(u"n")->GetAsInteger(), 1);
    EXPECT_EQ(bin->FieldByName(u"s")->GetAsString(), u"abc");
    EXPECT_EQ(bin->FieldByName(u"x")->GetDataSize(), 2);
    bin->FieldByName(u"n")->SetAsInteger(2);
    ASSERT_TRUE(bin->Post());
    EXPECT_EQ(bin->FieldByName(u"x")->GetAsString(), u"AQI=");  // the parked bytes are back
    ASSERT_TRUE(bin->Post());
    EXPECT_EQ(Column(*bin, u"n"), u"2,1");
    EXPECT_EQ(Column(*bin, u"s"), u"abc,abc");
    EXPECT_EQ(Column(*bin, u"x"), u"AQI=,AQI=");
}

TEST_F(Recordsets, EditPostAndCancel) {
    Fill(3);
    CVXField* n = rs->FieldByName(u"n");
    rs->MoveTo(1);
    ASSERT_TRUE(rs->Edit());
    n->SetAsInteger(10);
    rs->Next();  // refused while editing
    EXPECT_TRUE(Shown(u"Not opened, or in editing."));
    // Cancel drops the 10 and ends the edit on record 1, where the refused Next left the cursor;
    // the next Edit therefore works on the same record.
    rs->Cancel();
    EXPECT_EQ(n->GetAsInteger(), 1);  // the stored value is back
    ASSERT_TRUE(rs->Edit());
    n->SetAsInteger(11);
    ASSERT_TRUE(rs->Post());
    // Three posts from Fill and one from the edit; the cancelled edit adds none.
    EXPECT_EQ(events.posts, 4);
    EXPECT_EQ(Column(*rs, u"n"), u"0,11,2");

    // No edit where no record is current: the edit would land on a neighbour or be lost.
    const struct {
        const char* where;
        int32_t moveTo;
    } outside[] = {{"before the first", -1}, {"after the last", 99}};
    for (const auto& o : outside) {
        // Without clearing, the message of an earlier round would satisfy Shown in this one.
        recording.ui.shown.clear();
        rs->MoveTo(o.moveTo);
        EXPECT_FALSE(rs->Edit()) << o.where;
        EXPECT_TRUE(Shown(u"Not opened, or at appending or disable edit.")) << o.where;
        EXPECT_FALSE(rs->IsEditing());
    }
    // Opened, with a record made current by First and nothing being appended, so the refusal can
    // only come from the false passed for editable.
    auto fixed = MakeRecordset({{u"n", kFieldInteger}}, false);
    fixed->OpenStore(false);
    AppendTexts(*fixed, {u"1"});
    fixed->First();
    EXPECT_FALSE(fixed->Edit());
    EXPECT_FALSE(rs->Post());
    EXPECT_TRUE(Shown(u"Not opened, or not at appending or editing  status."));
}

TEST_F(Recordsets, FiltersChooseRecords) {
    Fill(10);
    // The numbers are those Fill gave the ten records. A count above 1 keeps both ends: 3 gives 0,
    // 5 and 9. Step 4 picks 0, 4 and 8, and "last" adds 9; step 3 already lands on 9, which is not
    // added twice. Step 0 leaves the records unfiltered.
    const struct {
        const char* filter;
        const char16_t* chosen;
    } cases[] = {{"count 3", u"0,5,9"},
                 {"count 1", u"0"},
                 {"count 10", u"0,1,2,3,4,5,6,7,8,9"},  // not below the count: nothing changes
                 {"step 4 last", u"0,4,8,9"},
                 {"step 3 last", u"0,3,6,9"},
                 {"step 4", u"0,4,8"},
                 {"step 0", u"0,1,2,3,4,5,6,7,8,9"}};
    for (const auto& c : cases) {
        // Each case must start from all ten records, since a filter run over the previous case's
        // selection would choose nothing.
        rs->FilterReset();
        const std::string f = c.filter;
        if (f == "count 3") rs->FilterByCount(3);
        if (f == "count 1") rs->FilterByCount(1);
        if (f == "count 10") rs->FilterByCount(10);
        if (f == "step 4 last") rs->FilterByStep(4, true);
        if (f == "step 3 last") rs->FilterByStep(3, true);
        if (f == "step 4") rs->FilterByStep(4, false);
        if (f == "step 0") rs->FilterByStep(0, true);
        EXPECT_EQ(Column(*rs, u"n"), c.chosen) << f;
    }
    // A filter over an iterated selection leaves nothing.
    rs->FilterReset();
    rs->FilterByStep(2, false);
    rs->FilterByStep(2, false);
    EXPECT_EQ(rs->RecordCount(), 0);
    rs->FilterReset();
    // A record appended while a selection is iterated belongs to the selection.
    rs->FilterByCount(2);
    // The count of 2 kept records 0 and 9; Fill starts again at 0, so the last 0 is the new
    // record.
    Fill(1);
    EXPECT_EQ(Column(*rs, u"n"), u"0,9,0");
}

TEST_F(Recordsets, HoldsAndForcedClose) {
    // SetUp took the first hold, so the store goes only with the second Close.
    rs->OpenStore(false);  // a second hold
    rs->Close(false);
    EXPECT_NE(rs->GetStore(), nullptr);
    rs->Close(false);
    EXPECT_EQ(rs->GetStore(), nullptr);
    EXPECT_EQ(rs->RecordNo(), -1);
    EXPECT_TRUE(Shown(u"Not opened."));

    rs->OpenStore(false);
    Fill(4);
    rs->FilterByStep(2, false);
    rs->Close(false);  // a plain close keeps an iterated selection and its store
    // Step 2 over four records chose 0 and 2.
    EXPECT_EQ(rs->RecordCount(), 2);
    // The forced close ends the store in one call and drops the selection, so the store opened
    // next starts with no records and no filter.
    rs->Close(true);
    EXPECT_EQ(rs->GetStore(), nullptr);
    EXPECT_TRUE(rs->GetSelection().empty());
    rs->OpenStore(false);
    Fill(1);
    EXPECT_EQ(Column(*rs, u"n"), u"0");
}

TEST_F(Recordsets, SortFieldsFireBeforeSortForTheGridsRecordset) {
    Fill(3);
    // Every s is null, so this list alone would order n as 2,1,0. The ascending result below shows
    // that the sort reads SortFields after the event, not before it.
    rs->SortFields = u"s;n DESC";
    rs->ApplySortFields();
    // The handler saw the sort list and changed it to ascending n.
    ASSERT_EQ(events.sorts, (std::vector<std::u16string>{u"s;n DESC"}));
    EXPECT_EQ(Column(*rs, u"n"), u"0,1,2");

    // With kOwnerCreated no sort event is raised, so the handler cannot replace the list and n
    // DESC stands.
    CVXRecordset created(&report, CVXRecordset::kOwnerCreated);
    created.AddField(u"n", kFieldInteger);
    created.OpenStore(false);
    AppendTexts(created, {u"1"});
    AppendTexts(created, {u"2"});
    created.SortFields = u"n DESC";
    created.ApplySortFields();
    EXPECT_EQ(events.sorts.size(), 1u);
    EXPECT_EQ(events.posts, 3);  // posts of the created recordset raise nothing either
    EXPECT_EQ(Column(created, u"n"), u"2,1");
}

// The event comes before the record is stored. Post then finds the request, shows the message,
// clears the flag and returns false; the record is not stored and stays in the appending state.
TEST_F(Recordsets, AnAbortRequestedInAnEventEndsThePost) {
    struct Aborting : IvxReportHost {
        void OnBeforePostRecord(CVXReport* r, CVXRecordset*) override { r->AbortRequested = true; }
    } host;
    report.SetHostLink(&host);
    ASSERT_TRUE(rs->Append());
    EXPECT_FALSE(rs->Post());
    EXPECT_TRUE(Shown(u"report running has aborted by call Abort method at BeforePostRecordScript."));
    EXPECT_FALSE(report.AbortRequested);
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_TRUE(rs->IsAppending());
}

// With no position after a sort, RecordNo would normally make the first record current and load it
// over the fields. While appending it must not, or the 7 would be lost; it gives 2, the index
// after the two stored records.
TEST_F(Recordsets, RecordNoWhileAppendingKeepsTheValues) {
    Fill(2);
    ASSERT_TRUE(rs->Resort(u"n", true, false));  // position none
    ASSERT_TRUE(rs->Append());
    rs->FieldByName(u"n")->SetAsInteger(7);
    EXPECT_EQ(rs->RecordNo(), 2);
    EXPECT_EQ(rs->FieldByName(u"n")->GetAsInteger(), 7);
}

TEST_F(Recordsets, CreatedRecordsetsAreFreedByTheReport) {
    auto* created = report.GetCreatedObjects().Add(
        std::make_unique<CVXRecordset>(&report, CVXRecordset::kOwnerCreated), kCreatedRecordset);
    auto* second = report.GetCreatedObjects().Add(
        std::make_unique<CVXRecordset>(&report, CVXRecordset::kOwnerCreated), kCreatedRecordset);
    created->AddField(u"a", kFieldString);
    created->OpenStore(false);
    EXPECT_FALSE(rs->Free());  // not a created recordset
    // The report's list lets go of the object here, with its store still open, so created is not
    // used again; second stays listed until FreeAll.
    EXPECT_TRUE(created->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 1u);
    EXPECT_TRUE(report.GetCreatedObjects().Contains(second));
    report.GetCreatedObjects().FreeAll();
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 0u);
}

TEST_F(Recordsets, TemplateRoundTrip) {
    CVXRecordset source(&report, CVXRecordset::kOwnerCreated);
    source.ConnectionString = u"XML";
    // The line break has to be escaped in the JSON text and come back unchanged.
    source.QuerySQL = u"select *\r\nfrom t";
    source.XmlTableName = u"row";
    source.SkipQuery = true;
    source.SortFields = u"a DESC";
    source.SortAsc = false;
    source.SortCaseSensitive = true;
    source.SetEditable(false);
    source.FetchRecordScript = u"f()";
    source.BeforePostRecordScript = u"b()";
    source.ProcessRecordScript = u"p()";
    source.PageProcessRecordScript = u"q()";
    CVXField* a = source.AddField(u"a", kFieldCurrency);
    a->Format = u"0.00";
    a->DBFieldName = u"A";
    a->GetDisplayTextScript = u"d()";
    CVXField* t = source.AddField(u"t", kFieldString);
    t->RTrimBlankChars = true;

    report.PrepareJsonEncoder();
    source.EncodeProperties();
    const std::u16string text = report.GetOwnEncoder()->GetOutput();
    // Keys in their fixed order.
    const char16_t* order[] = {u"\"ConnectionString\"", u"\"QuerySQL\"", u"\"XmlTableName\"",
                               u"\"SkipQuery\"", u"\"SortFields\"", u"\"SortAsc\"",
                               u"\"SortCaseSensitive\"", u"\"Editable\"", u"\"FetchRecordScript\"",
                               u"\"BeforePostRecordScript\"", u"\"ProcessRecordScript\"",
                               u"\"PageProcessRecordScript\"", u"\"Field\""};
    size_t at = 0;
    // The quotes are part of each search text: they keep "Field" from matching inside
    // "SortFields", and "ProcessRecordScript" inside "PageProcessRecordScript". Each key must be
    // found beyond the one before it.
    for (const char16_t* key : order) {
        const size_t found = text.find(key);
        ASSERT_NE(found, std::u16string::npos) << marvane::Utf16ToUtf8(key);
        EXPECT_GT(found, at) << marvane::Utf16ToUtf8(key);
        at = found;
    }

    CVXRecordset read(&report, CVXRecordset::kOwnerCreated);
    auto owned = std::make_unique<CvxPropertyDecoderJsonPure>();
    // The plain pointer is taken before ownership moves to the report, as owned is null
    // afterwards.
    CvxPropertyDecoderJsonPure* decoder = owned.get();
    report.SetOwnDecoder(std::move(owned));
    decoder->SetText(text.data(), text.size());
    // DecodeProperties is called with the decoder already standing on the beginning of the item.
    ASSERT_TRUE(decoder->Next() && decoder->IsItemBegin());
    ASSERT_TRUE(read.DecodeProperties()) << marvane::Utf16ToUtf8(text);
    EXPECT_EQ(read.ConnectionString, source.ConnectionString);
    EXPECT_EQ(read.QuerySQL, source.QuerySQL);
    EXPECT_EQ(read.XmlTableName, u"row");
    EXPECT_TRUE(read.SkipQuery);
    EXPECT_EQ(read.SortFields, u"a DESC");
    EXPECT_FALSE(read.SortAsc);
    EXPECT_TRUE(read.SortCaseSensitive);
    EXPECT_FALSE(read.GetEditable());
    EXPECT_EQ(read.PageProcessRecordScript, u"q()");
    ASSERT_EQ(read.GetFields().Count(), 2);
    const CVXField* ra = read.GetFields().GetAt(0);
    EXPECT_EQ(ra->Name, u"a");
    EXPECT_EQ(ra->GetFieldType(), kFieldCurrency);
    // The type helper has to follow the decoded type, not just the type value: a Currency takes 8
    // bytes.
    EXPECT_EQ(ra->GetHelper()->GetFixedWidth(), 8);
    EXPECT_EQ(ra->Format, u"0.00");
    EXPECT_EQ(ra->DBFieldName, u"A");
    EXPECT_EQ(ra->GetDisplayTextScript, u"d()");
    EXPECT_TRUE(read.GetFields().GetAt(1)->RTrimBlankChars);
    // Without a database name it was written with its name, and reads back without one.
    EXPECT_EQ(read.GetFields().GetAt(1)->DBFieldName, u"");
    // With DBFieldName empty, the data name falls back to the field's own name.
    EXPECT_EQ(read.GetFields().GetAt(1)->GetDataName(), u"t");

    CVXRecordset copy(&report, CVXRecordset::kOwnerCreated);
    copy.Assign(read);
    EXPECT_EQ(copy.GetFields().Count(), 2);
    EXPECT_EQ(copy.GetFields().GetAt(0)->GetFieldType(), kFieldCurrency);
    EXPECT_FALSE(copy.GetEditable());
    EXPECT_EQ(copy.GetName(), u"Report::Recordset");
}

}  // namespace

namespace {

// Append empties the fields, so Cancel has to load the current record back into them. The value is
// checked straight after Cancel and again after First, which finds the cursor already on record 0.
TEST_F(Recordsets, ACancelledAppendShowsTheCurrentRecordAgain) {
    AppendTexts(*rs, {nullptr, u"first"});
    AppendTexts(*rs, {nullptr, u"second"});
    rs->First();
    ASSERT_TRUE(rs->Append());
    rs->Cancel();
    EXPECT_EQ(rs->FieldByName(u"s")->GetAsString(), u"first");
    rs->First();  // the cursor did not move, and the fields hold the record again
    EXPECT_EQ(rs->FieldByName(u"s")->GetAsString(), u"first");
}

}  // namespace
