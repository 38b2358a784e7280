// The data objects and the collections through the C functions, as a program calls them: the
// rules every collection follows (positions from 1, names with ASCII case folding, clamped
// reordering), field values and their null state, the database field name, writes outside the
// append and edit states, parameters, and the recordset's own refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/lang.h"
#include "server/capitest.h"
#include "vexil/vxsrvlib.h"

namespace {

using capitest::CountShown;
using capitest::Str;

// Fixture that works down from a report to its detail grid, the grid's recordset and the
// recordset's fields. Each handle is obtained from the one before, so the order in SetUp matters,
// and the first null stops the test before anything uses it.
class DataApi : public testing::Test {
protected:
    void SetUp() override {
        report_ = VXReportCreate();
        ASSERT_NE(report_, nullptr);
        grid_ = VXReportInsertDetailGrid(report_);
        ASSERT_NE(grid_, nullptr);
        rs_ = VXDetailGridGetRecordset(grid_);
        ASSERT_NE(rs_, nullptr);
        fields_ = VXRecordsetGetFields(rs_);
        ASSERT_NE(fields_, nullptr);
    }
    // Only the report is released. The grid, recordset and fields were reached through it and get
    // no release of their own here.
    void TearDown() override { VXReportRelease(report_); }

    // As a fixture member this exists before SetUp runs and until after TearDown, so messages from
    // creating and releasing the report are covered too. Its list keeps growing during a test;
    // tests that count messages clear it first.
    testutil::ScopedRecordingUI recording_;
    VXReportHandle report_ = nullptr;
    VXDetailGridHandle grid_ = nullptr;
    VXRecordsetHandle rs_ = nullptr;
    VXFieldsHandle fields_ = nullptr;
};

// One collection of the C API seen through its functions; items are plain handles.
struct Collection {
    // Goes into the trace of the shared test, so a failure tells which collection broke the rule.
    const char* kind;
    std::function<void*()> add;  // a new item at the end
    // The item passed here and to name must come from the same Collection: the void* is cast back
    // to that collection's own handle type without a check.
    std::function<void(void*, const VXChar*)> setName;
    std::function<std::u16string(void*)> name;
    std::function<int32_t()> count;
    std::function<void*(int32_t)> itemAt;
    // Gives a position from 1, or -1 when no item matches.
    std::function<int32_t(const VXChar*)> indexByName;
    // Takes the item's present position first, then the position it should move to.
    std::function<void(int32_t, int32_t)> changeOrder;
    std::function<void(int32_t)> remove;
    std::function<void()> removeAll;
};

// Wraps each C collection in the same set of functions so that one test body can run on them all.
// The collection handles are fetched once and captured by value, so the functions outlive this
// call but work only while the report does. Headers and footers have different collection
// functions but share the section type for their items.
std::vector<Collection> Collections(VXReportHandle report, VXFieldsHandle fields) {
    VXParametersHandle params = VXReportGetParameters(report);
    VXReportHeadersHandle headers = VXReportGetReportHeaders(report);
    VXReportFootersHandle footers = VXReportGetReportFooters(report);
    VXControlsHandle controls = VXReportGetFloatControls(report);
    return {
        {"Fields", [=] { return static_cast<void*>(VXFieldsAdd(fields)); },
         [](void* i, const VXChar* n) { VXFieldSetName(static_cast<VXFieldHandle>(i), n); },
         [](void* i) { return Str(VXFieldGetName(static_cast<VXFieldHandle>(i))); },
         [=] { return VXFieldsGetCount(fields); },
         [=](int32_t i) { return static_cast<void*>(VXFieldsItemAt(fields, i)); },
         [=](const VXChar* n) { return VXFieldsIndexByName(fields, n); },
         [=](int32_t i, int32_t p) { VXFieldsChangeItemOrder(fields, i, p); },
         [=](int32_t i) { VXFieldsRemove(fields, i); }, [=] { VXFieldsRemoveAll(fields); }},
        {"Parameters", [=] { return static_cast<void*>(VXParametersAdd(params)); },
         [](void* i, const VXChar* n) {
             VXParameterSetName(static_cast<VXParameterHandle>(i), n);
         },
         [](void* i) { return Str(VXParameterGetName(static_cast<VXParameterHandle>(i))); },
         [=] { return VXParametersGetCount(params); },
         [=](int32_t i) { return static_cast<void*>(VXParametersItemAt(params, i)); },
         [=](const VXChar* n) { return VXParametersIndexByName(params, n); },
         [=](int32_t i, int32_t p) { VXParametersChangeItemOrder(params, i, p); },
         [=](int32_t i) { VXParametersRemove(params, i); },
         [=] { VXParametersRemoveAll(params); }},
        {"ReportHeaders", [=] { return static_cast<void*>(VXReportHeadersAdd(headers)); },
         [](void* i, const VXChar* n) {
             VXReportSectionSetName(static_cast<VXReportSectionHandle>(i), n);
         },
         [](void* i) { return Str(VXReportSectionGetName(static_cast<VXReportSectionHandle>(i))); },
         [=] { return VXReportHeadersGetCount(headers); },
         [=](int32_t i) { return static_cast<void*>(VXReportHeadersItemAt(headers, i)); },
         [=](const VXChar* n) { return VXReportHeadersIndexByName(headers, n); },
         [=](int32_t i, int32_t p) { VXReportHeadersChangeItemOrder(headers, i, p); },
         [=](int32_t i) { VXReportHeadersRemove(headers, i); },
         [=] { VXReportHeadersRemoveAll(headers); }},
        {"ReportFooters", [=] { return static_cast<void*>(VXReportFootersAdd(footers)); },
         [](void* i, const VXChar* n) {
             VXReportSectionSetName(static_cast<VXReportSectionHandle>(i), n);
         },
         [](void* i) { return Str(VXReportSectionGetName(static_cast<VXReportSectionHandle>(i))); },
         [=] { return VXReportFootersGetCount(footers); },
         [=](int32_t i) { return static_cast<void*>(VXReportFootersItemAt(footers, i)); },
         [=](const VXChar* n) { return VXReportFootersIndexByName(footers, n); },
         [=](int32_t i, int32_t p) { VXReportFootersChangeItemOrder(footers, i, p); },
         [=](int32_t i) { VXReportFootersRemove(footers, i); },
         [=] { VXReportFootersRemoveAll(footers); }},
        {"Controls", [=] { return static_cast<void*>(VXControlsAdd(controls, 1)); },
         [](void* i, const VXChar* n) { VXControlSetName(static_cast<VXControlHandle>(i), n); },
         [](void* i) { return Str(VXControlGetName(static_cast<VXControlHandle>(i))); },
         [=] { return VXControlsGetCount(controls); },
         [=](int32_t i) { return static_cast<void*>(VXControlsItemAt(controls, i)); },
         [=](const VXChar* n) { return VXControlsIndexByName(controls, n); },
         [=](int32_t i, int32_t p) { VXControlsChangeItemOrder(controls, i, p); },
         [=](int32_t i) { VXControlsRemove(controls, i); },
         [=] { VXControlsRemoveAll(controls); }},
    };
}

// The names in collection order, joined by ",".
std::u16string Names(const Collection& c) {
    std::u16string out;
    // The parentheses are needed because ?: binds more loosely than +. The separator goes before
    // every item but the first: items A and B give "A,B", and an empty collection gives an empty
    // text because the loop never runs.
    for (int32_t i = 1; i <= c.count(); ++i) out += (i > 1 ? u"," : u"") + c.name(c.itemAt(i));
    return out;
}

// Runs one sequence of calls on every collection in turn. Each has to start empty, since the
// counts and positions expected below are those of the five items added here.
TEST_F(DataApi, EveryCollectionCountsFromOneFoldsAsciiCaseAndClampsOrders) {
    for (const Collection& c : Collections(report_, fields_)) {
        SCOPED_TRACE(c.kind);
        // Add puts each new item at the end, so the names take positions 1 to 5 in this order. The
        // one that begins with a letter outside ASCII is there for the folding checks.
        for (const char16_t* n : {u"Amount", u"B", u"C", u"Äpfel", u"E"}) c.setName(c.add(), n);
        ASSERT_EQ(c.count(), 5);
        EXPECT_EQ(Names(c), u"Amount,B,C,Äpfel,E");
        // Positions outside 1..Count give null, and removing there changes nothing.
        EXPECT_EQ(c.itemAt(0), nullptr);
        // With five items, 6 is the first position past the end; 5 is still valid because
        // positions start at 1.
        EXPECT_EQ(c.itemAt(6), nullptr);
        EXPECT_NE(c.itemAt(5), nullptr);
        c.remove(0);
        c.remove(6);
        c.remove(-1);
        EXPECT_EQ(c.count(), 5);
        // ASCII letters fold; other letters compare exactly.
        const struct {
            const char16_t* name;
            // The expected position, or -1 for no match, which is also the answer for an empty or
            // null name. "ÄPFEL" finds item 4 because Ä matches exactly and the rest folds;
            // "äpfel" does not, since ä and Ä are different letters here.
            int32_t index;
        } lookups[] = {{u"AMOUNT", 1}, {u"amount", 1}, {u"e", 5}, {u"Äpfel", 4},
                       {u"äpfel", -1}, {u"ÄPFEL", 4},
                       {u"äPFEL", -1}, {u"", -1}, {nullptr, -1}, {u"F", -1}};
        // The null entry must be kept away from Str, hence the test in the failure message, which
        // gives the length of the name looked up.
        for (const auto& l : lookups)
            EXPECT_EQ(c.indexByName(l.name), l.index) << (l.name ? Str(l.name).size() : 0);
        // Reordering: a position below 1 counts as 1, above Count as Count; an index out of range
        // changes nothing.
        c.changeOrder(3, 0);
        EXPECT_EQ(Names(c), u"C,Amount,B,Äpfel,E");
        // C now stands at position 1, and 99 is cut to 5, so it goes last and the other four move
        // up by one.
        c.changeOrder(1, 99);
        EXPECT_EQ(Names(c), u"Amount,B,Äpfel,E,C");
        // Here it is the first argument that lies outside 1..5. The call is ignored even though
        // the target positions 1 and 2 would be valid.
        c.changeOrder(6, 1);
        c.changeOrder(0, 2);
        EXPECT_EQ(Names(c), u"Amount,B,Äpfel,E,C");
        // Removes B; the items behind it close the gap, so Äpfel moves from position 3 to 2.
        c.remove(2);
        EXPECT_EQ(Names(c), u"Amount,Äpfel,E,C");
        c.removeAll();
        EXPECT_EQ(c.count(), 0);
        EXPECT_EQ(c.itemAt(1), nullptr);
    }
    // Bad positions, failed lookups and ignored moves are all silent: none of them shows a
    // message.
    EXPECT_TRUE(recording_.ui.shown.empty());
}

// Follows one record through its states: null fields before any data, writing between Append and
// Post, refused writes after Post, and clearing. The same field handles serve throughout, so each
// part relies on the values the part before it left.
TEST_F(DataApi, FieldValuesTheirNullStateAndWritesOutsideAppend) {
    VXFieldHandle n = VXRecordsetAddField(rs_, u"N", 2);
    VXFieldHandle text = VXRecordsetAddField(rs_, u"Text", 1);
    VXFieldHandle amount = VXRecordsetAddField(rs_, u"Amount", 3);
    VXFieldHandle price = VXRecordsetAddField(rs_, u"Price", 4);
    VXFieldHandle flag = VXRecordsetAddField(rs_, u"Flag", 5);
    VXFieldHandle when = VXRecordsetAddField(rs_, u"When", 6);
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(VXFieldsGetCount(fields_), 6);
    // Fields added through the recordset land in its field collection in the order they were
    // added, so Amount is at position 3.
    EXPECT_EQ(VXFieldsItemAt(fields_, 3), amount);
    EXPECT_EQ(VXRecordsetFieldByName(rs_, u"AMOUNT"), amount);
    EXPECT_EQ(VXFieldGetFieldType(price), 4);

    // A null field reads as the neutral values.
    EXPECT_EQ(VXFieldGetIsNull(amount), 1);
    EXPECT_EQ(Str(VXFieldGetAsString(amount)), u"");
    EXPECT_EQ(VXFieldGetAsFloat(amount), 0.0);
    EXPECT_EQ(VXFieldGetAsInteger(n), 0);
    EXPECT_EQ(VXFieldGetAsBoolean(flag), 0);
    EXPECT_EQ(VXFieldGetAsCurrency(price), 0);
    EXPECT_EQ(VXFieldGetAsDateTime(when), 0);

    // Records go into the store the report opens for data loaded by a program.
    ASSERT_EQ(VXReportPrepareLoadData(report_), 1);
    // Append opens the new record for writing and Post closes it. The setters have to stand
    // between the two; after Post they are refused, as shown further down.
    ASSERT_EQ(VXRecordsetAppend(rs_), 1);
    VXFieldSetAsInteger(n, 7);
    VXFieldSetAsString(text, u"多行\ttext");
    VXFieldSetAsFloat(amount, 12.5);
    VXFieldSetAsCurrency(price, 123456);  // 12.3456
    // Written as 2 on purpose: it reads back as 1 below, so the getter gives a plain truth value
    // and not the number written.
    VXFieldSetAsBoolean(flag, 2);
    // The count is 739251 days of 86400 seconds, so it falls exactly on midnight. It does not fit
    // in 32 bits.
    const int64_t kDay = 63871286400;  // a date-time count (seconds from 0000-01-01)
    VXFieldSetAsDateTime(when, kDay);
    ASSERT_EQ(VXRecordsetPost(rs_), 1);
    EXPECT_EQ(VXRecordsetGetRecordCount(rs_), 1);
    // Goes to the one posted record before the values are read back.
    VXRecordsetFirst(rs_);
    EXPECT_EQ(VXFieldGetAsInteger(n), 7);
    EXPECT_EQ(Str(VXFieldGetAsString(text)), u"多行\ttext");
    EXPECT_EQ(Str(VXFieldGetValue(text)), u"多行\ttext");
    EXPECT_EQ(VXFieldGetAsFloat(amount), 12.5);
    EXPECT_EQ(VXFieldGetAsCurrency(price), 123456);
    // Currency is an integer count of ten-thousandths, so 123456 / 10000 reads as 12.3456. The
    // comparison allows for rounding in the division, which the exact 12.5 above does not need.
    EXPECT_DOUBLE_EQ(VXFieldGetAsFloat(price), 12.3456);
    EXPECT_EQ(VXFieldGetAsBoolean(flag), 1);
    EXPECT_EQ(VXFieldGetAsDateTime(when), kDay);
    EXPECT_EQ(VXFieldGetIsNull(amount), 0);

    // Outside append and edit a write changes nothing and is reported (26506).
    const std::u16string notEditing = marvane::GetLangText(26506);
    ASSERT_FALSE(notEditing.empty());
    // Cleared so that the counts below cover just the four writes that follow.
    recording_.ui.shown.clear();
    VXFieldSetAsInteger(n, 99);
    VXFieldSetAsString(text, u"changed");
    VXFieldSetValue(text, u"changed");
    VXFieldSetAsFloat(amount, 1.0);
    EXPECT_EQ(VXFieldGetAsInteger(n), 7);
    EXPECT_EQ(Str(VXFieldGetAsString(text)), u"多行\ttext");
    EXPECT_EQ(VXFieldGetAsFloat(amount), 12.5);
    // One message for each of the four refused writes, so none fails silently and none is reported
    // twice.
    EXPECT_EQ(CountShown(recording_.ui, notEditing), 4);
    // The message also names the refused operation. Just one of the four writes went through
    // AsInteger, hence 1.
    EXPECT_EQ(CountShown(recording_.ui, u"Field::AsInteger Write"), 1);

    // An empty text makes the field null; Clear needs no edit state.
    ASSERT_EQ(VXRecordsetEdit(rs_), 1);
    VXFieldSetAsString(text, u"");
    EXPECT_EQ(VXFieldGetIsNull(text), 1);
    // A null pointer has the same effect as the empty text above, here through the other setter
    // and on a field that is not a text.
    VXFieldSetValue(n, nullptr);
    EXPECT_EQ(VXFieldGetIsNull(n), 1);
    ASSERT_EQ(VXRecordsetPost(rs_), 1);
    // Called after Post on purpose, when a setter would be refused.
    VXFieldClear(amount);
    EXPECT_EQ(VXFieldGetIsNull(amount), 1);
    EXPECT_EQ(VXFieldGetAsFloat(amount), 0.0);
}

// Runs all cases on one field, so each row starts from the state the row before left and their
// order must be kept. The fifth row, for example, gets "Third" because the fourth had made the
// database name follow the name again.
TEST_F(DataApi, DatabaseFieldNameFollowsTheNameUnlessSetApart) {
    VXFieldHandle f = VXRecordsetAddField(rs_, u"Name", 1);
    const struct {
        const char16_t* set;     // DBFieldName written (null: not written)
        const char16_t* rename;  // Name written afterwards (null: not written)
        // The database name after both writes of the row.
        const char16_t* expected;
    } cases[] = {
        {nullptr, nullptr, u"Name"},
        {u"name_col", nullptr, u"name_col"},
        {u"name_col", u"Other", u"name_col"},  // a name of its own stays
        {u"Other", nullptr, u"Other"},         // the field's own name: follows again
        {nullptr, u"Third", u"Third"},
        {u"", u"Fourth", u"Fourth"},
        {u"third", nullptr, u"third"},  // compared exactly: a name of its own
    };
    for (const auto& c : cases) {
        // The database name is written before the rename, so a row shows whether that write
        // stopped the database name from following the field's name.
        if (c.set) VXFieldSetDBFieldName(f, c.set);
        if (c.rename) VXFieldSetName(f, c.rename);
        EXPECT_EQ(Str(VXFieldGetDBFieldName(f)), c.expected);
    }
    // Null drops the separate name, as the empty text did in the sixth row. The field is still
    // called "Fourth" from that row, so that is what shows.
    VXFieldSetDBFieldName(f, nullptr);
    EXPECT_EQ(Str(VXFieldGetDBFieldName(f)), u"Fourth");
    // The lookup by database name also finds a field whose database name merely follows its name.
    EXPECT_EQ(VXRecordsetFieldByDBName(rs_, u"Fourth"), f);
}

TEST_F(DataApi, BinaryFieldsGiveTheirBytes) {
    VXFieldHandle bytes = VXRecordsetAddField(rs_, u"Bytes", 7);
    VXFieldHandle text = VXRecordsetAddField(rs_, u"Text", 1);
    ASSERT_EQ(VXReportPrepareLoadData(report_), 1);
    ASSERT_EQ(VXRecordsetAppend(rs_), 1);
    // A newly appended record has no bytes yet: a null buffer together with size 0.
    EXPECT_EQ(VXFieldGetDataBuffer(bytes), nullptr);
    EXPECT_EQ(VXFieldGetDataSize(bytes), 0);
    // The zeros at both ends and 0xFF would be lost or changed if the bytes were handled as text
    // ending at a zero.
    const unsigned char kBytes[] = {0, 1, 2, 0xFF, 0};
    VXFieldLoadFromMemory(bytes, kBytes, sizeof kBytes);
    VXFieldSetAsString(text, u"not binary");
    // Must hold before the next check, which reads five bytes from the buffer.
    ASSERT_EQ(VXFieldGetDataSize(bytes), 5);
    // The length is given to both strings; without it each would end at the first zero byte, here
    // at once, and the comparison would prove nothing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(VXFieldGetDataBuffer(bytes)), 5),
              std::string(reinterpret_cast<const char*>(kBytes), 5));
    // The text field does hold a value, but the buffer functions answer for it as if it were
    // empty.
    EXPECT_EQ(VXFieldGetDataBuffer(text), nullptr);
    EXPECT_EQ(VXFieldGetDataSize(text), 0);
}

// Uses one parameter first as a float and then as a string. It is cleared before its type changes,
// so no number is carried into the string part.
TEST_F(DataApi, ParametersConvertTheirTextsByDataType) {
    VXParameterHandle p = VXReportAddParameter(report_, u"Rate", 3);  // float
    ASSERT_NE(p, nullptr);
    VXParametersHandle params = VXReportGetParameters(report_);
    // A parameter added through the report appears in the report's parameter collection, here as
    // its first item.
    EXPECT_EQ(VXParametersItemAt(params, 1), p);
    EXPECT_EQ(VXParameterGetIsNull(p), 1);
    EXPECT_EQ(Str(VXParameterGetAsString(p)), u"");
    VXParameterSetAsString(p, u"2.5");
    EXPECT_EQ(VXParameterGetAsFloat(p), 2.5);
    EXPECT_EQ(VXParameterGetIsNull(p), 0);
    // Value is AsString under another name, both ways.
    VXParameterSetValue(p, u"4.25");
    EXPECT_EQ(VXParameterGetAsFloat(p), 4.25);
    EXPECT_EQ(Str(VXParameterGetValue(p)), Str(VXParameterGetAsString(p)));
    VXParameterSetAsInteger(p, 3);
    EXPECT_EQ(VXParameterGetAsInteger(p), 3);
    VXParameterClear(p);
    EXPECT_EQ(VXParameterGetIsNull(p), 1);
    // A string parameter keeps the text; null is the empty text.
    VXParameterSetDataType(p, 1);
    // The leading zeros show that the text is not turned into a number and back, which would give
    // "12".
    VXParameterSetAsString(p, u"0012");
    EXPECT_EQ(Str(VXParameterGetAsString(p)), u"0012");
    VXParameterSetAsString(p, nullptr);
    EXPECT_EQ(Str(VXParameterGetAsString(p)), u"");
    EXPECT_EQ(VXReportParameterByName(report_, u"RATE"), p);
}

// Posts one record first, because the refusals below depend on the recordset holding data.
TEST_F(DataApi, RecordsetsRefuseWhatWouldLoseTheirRecordsOrTheirOwner) {
    VXFieldHandle n = VXRecordsetAddField(rs_, u"N", 2);
    ASSERT_EQ(VXReportPrepareLoadData(report_), 1);
    ASSERT_EQ(VXRecordsetAppend(rs_), 1);
    VXFieldSetAsInteger(n, 1);
    ASSERT_EQ(VXRecordsetPost(rs_), 1);
    // The records' layout follows the fields: no field comes or goes while there are records.
    VXRecordsetRemoveAllFields(rs_);
    // The removing functions return nothing, so their refusal is seen in the unchanged count
    // further down; the two adding functions show theirs by returning null.
    VXFieldsRemove(fields_, 1);
    VXFieldsRemoveAll(fields_);
    EXPECT_EQ(VXFieldsAdd(fields_), nullptr);
    EXPECT_EQ(VXRecordsetAddField(rs_, u"M", 2), nullptr);
    EXPECT_EQ(VXFieldsGetCount(fields_), 1);
    EXPECT_EQ(VXFieldsItemAt(fields_, 1), n);
    // Only a recordset the utility object made can be freed: the grid's stays.
    recording_.ui.shown.clear();
    VXRecordsetFree(rs_);
    EXPECT_EQ(CountShown(recording_.ui, u"Recordset::Free"), 1);
    // After the refused Free the grid still gives the same handle and the record is still there,
    // so rs_ can go on being used.
    EXPECT_EQ(VXDetailGridGetRecordset(grid_), rs_);
    EXPECT_EQ(VXRecordsetGetRecordCount(rs_), 1);
    VXRecordsetEmpty(rs_);
    EXPECT_EQ(VXRecordsetGetRecordCount(rs_), 0);
}

}  // namespace
