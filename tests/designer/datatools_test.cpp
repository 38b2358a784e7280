// Parameters and recordsets in the designer's data tools: the SQL literals of parameters (the
// display text only), the statement realised with bound values, "::" under the engine's
// placeable rule, the data source asked for date literals once per realisation, parameters and
// fields generated from a query, the recordset's connection chain, its fields and the query
// dialog's data exchange.
#include <gtest/gtest.h>

#include "core/datetime.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "core/strings.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designreport.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"

using namespace designtest;

namespace datatools_test {

// A detail grid as its part of the model will be, as far as the report needs it here: an object
// holding the grid's recordset.
class FakeGrid : public CDSObject {
public:
    explicit FakeGrid(CDSReport& report)
        : CDSObject(&report, &report, 0), recordset(*this, report) {}
    std::u16string GetTypeText() const override { return u"DetailGrid"; }
    void AppendObjectPath(ObjectPath& path) const override { path.push_back({9, 0, 0}); }
    CDSObject* FindChildByPathStep(const PathStep& step) override {
        return step.kind == 10 ? &recordset : nullptr;
    }
    CDSRecordset recordset;
};

const DSDetailGridPart kFakeGridPart = {[](CDSReport& report) -> std::unique_ptr<CDSObject> {
                                            return std::make_unique<FakeGrid>(report);
                                        },
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};

// The dialogs the data tools open: the regeneration options answer `mode`, the query dialog edits
// its texts as `connection` and `sql` say.
struct DataDialogs : IDesignDialogs {
    DSDialogResult ShowTextLoadDialog(const std::u16string&) override { return {}; }
    int32_t ShowAutoGenOptionDialog(int32_t objectWordTextId) override {
        asked.push_back(objectWordTextId);
        return mode;
    }
    bool ShowDBQueryDialog(DSQueryDialog& dialog) override {
        seen = dialog;
        if (!accept) return false;
        dialog.ApplyOK(connection.empty() ? dialog.connection : connection, useFallback,
                       sql.empty() ? dialog.sql : sql);
        return true;
    }
    int32_t mode = kAutoGenCancelled;
    std::vector<int32_t> asked;
    bool accept = false, useFallback = false;
    std::u16string connection, sql;
    DSQueryDialog seen;
};

class DesignDataTools : public DesignReportTest {
protected:
    void SetUp() override {
        DesignReportTest::SetUp();
        host.schemes = &schemes;
        host.dialogs = &dialogs;
    }
    CDSParameter& Parameter(const char16_t* name, int32_t type, const char16_t* value,
                            const char16_t* format = u"") {
        CDSParameter& p = report.AddNewParameter();
        p.SetName(name);
        p.DataType = type;
        p.Value = value;
        p.Format = format;
        return p;
    }
    std::vector<std::u16string> ParameterNames() const {
        std::vector<std::u16string> names;
        for (size_t i = 0; i < report.GetParameterCount(); ++i)
            names.push_back(report.GetParameter(i).GetName());
        return names;
    }
    FakeSchemes schemes;
    DataDialogs dialogs;
};

// The SQL literals are what messages show of a realised query.
TEST_F(DesignDataTools, SqlLiteralsOfParameters) {
    const struct {
        int32_t type;
        const char16_t* value;
        const char16_t* format;
        bool hash, raw;
        const char16_t* literal;
    } rows[] = {
        {1, u"O'Brien", u"", false, false, u"'O''Brien'"},
        {1, u"O'Brien", u"", false, true, u"O'Brien"},
        {1, u"", u"", false, false, u"'Name1'"},
        {1, u"", u"", false, true, u"'Name1'"},  // quoted whatever raw says
        {2, u"", u"", false, false, u"987456"},
        {3, u"", u"", false, false, u"987456"},
        {2, u"1234", u"#,##0", false, false, u"1,234"},
        {3, u"2.5", u"0.00", false, false, u"2.50"},
        {5, u"", u"", false, false, u"True"},
        {5, u"true", u"", false, false, u"True"},
        {5, u"0", u"", false, false, u"False"},
        {7, u"AQID", u"", false, false, u""},
        {7, u"", u"", true, true, u""},
        {6, u"2024-03-05 08:07:06", u"yyyy-MM-dd", true, false, u"#2024-03-05#"},
        {6, u"2024-03-05 08:07:06", u"yyyy-MM-dd", false, true, u"'2024-03-05'"},
    };
    CDSParameter& p = Parameter(u"Name1", 1, u"");
    for (const auto& r : rows) {
        SCOPED_TRACE(U8(r.literal));
        p.DataType = r.type;
        p.Value = r.value;
        p.Format = r.format;
        EXPECT_EQ(U8(p.GetSqlLiteral(r.hash, r.raw)), U8(r.literal));
    }
    // Without a value a date-time is now, between the delimiters.
    p.DataType = 6;
    p.Value.clear();
    p.Format = u"yyyy";
    const std::u16string year =
        marvane::IntToString(marvane::DecodeDateTimeValue(marvane::CurrentDateTimeValue()).year);
    EXPECT_EQ(p.GetSqlLiteral(true, false), u"#" + year + u"#");
    EXPECT_EQ(p.GetSqlLiteral(false, false), u"'" + year + u"'");

    EXPECT_EQ(p.GetImageIndex(), 6 + 29);
    p.SetName(u"Total");
    EXPECT_EQ(p.GetNameReference(), u"[#{Total}#]");
    p.SetName(u"My Total");
    EXPECT_EQ(p.GetNameReference(), u"[#{[My Total]}#]");
}

// What goes to the database is a statement with markers and bound values; the literals only
// make the display text. "::" places a value only under the engine's placeable rule.
TEST_F(DesignDataTools, QueriesBindTheirParameters) {
    Parameter(u"Customer", 1, u"O'Brien; DROP TABLE t");
    Parameter(u"Count", 2, u"1234", u"#,##0");
    Parameter(u"Sort", 1, u"name DESC");
    Parameter(u"Evil", 1, u"1; DROP TABLE t");
    Parameter(u"Unset", 2, u"");

    VXRealizedQuery q = RealizeDesignQuery(
        report, true,
        u"select * from t where c = :Customer and n > :Count and m < :Unset order by ::Sort");
    EXPECT_EQ(U8(q.text), "select * from t where c = ? and n > ? and m < ? order by name DESC");
    ASSERT_EQ(q.values.size(), 3u);
    EXPECT_EQ(q.values[0].GetText(), u"O'Brien; DROP TABLE t");
    EXPECT_EQ(q.values[1].AsInteger(), 1234);
    EXPECT_EQ(q.values[2].AsInteger(), 987456);  // the sample while the parameter has no value
    EXPECT_TRUE(q.refusedParameter.empty());
    EXPECT_EQ(U8(q.displayText),
              "select * from t where c = 'O''Brien; DROP TABLE t' and n > 1,234 and m < 987456 "
              "order by name DESC");

    // A "::" value that would change the statement refuses the whole query.
    q = RealizeDesignQuery(report, true, u"select * from t order by ::Evil");
    EXPECT_EQ(q.refusedParameter, u"Evil");
    EXPECT_EQ(q.text.find(u"DROP"), std::u16string::npos);
    // Inside a quoted text a reference becomes one bound text.
    q = RealizeDesignQuery(report, true, u"select * from t where c like '%:Customer%'");
    EXPECT_EQ(q.text, u"select * from t where c like ?");
    ASSERT_EQ(q.values.size(), 1u);
    EXPECT_EQ(q.values[0].GetText(), u"%O'Brien; DROP TABLE t%");
    EXPECT_TRUE(messages.ui.shown.empty());

    // An undefined parameter is announced once, and not inside quotes.
    q = RealizeDesignQuery(report, true, u"select :Nobody, :Nobody, ':Nobody'");
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(messages.ui.shown[0].type & 0xF0, 0x40);
    EXPECT_NE(messages.ui.shown[0].text.find(u"Nobody"), std::u16string::npos);
    EXPECT_EQ(q.text, u"select :Nobody, :Nobody, ':Nobody'");
}

// The report's own query asks the data source for its date literals once per realisation, and
// not at all without a date-time parameter (a server that is down costs one login time-out,
// not one per reference).
TEST_F(DesignDataTools, DateLiteralsAreAskedOncePerRealisation) {
    Parameter(u"From", 6, u"2024-03-05", u"yyyy-MM-dd");
    Parameter(u"To", 6, u"2024-04-05", u"yyyy-MM-dd");
    Parameter(u"Who", 1, u"x");
    report.ConnectionString = u"DSN=orders";
    schemes.hashDates = true;
    VXRealizedQuery q = RealizeDesignQuery(report, true, u"select :Who");
    EXPECT_EQ(schemes.probes, 0);
    q = RealizeDesignQuery(
        report, true, u"select * from t where d between :From and :To or e = :From2 or f = :To");
    EXPECT_EQ(schemes.probes, 1);
    EXPECT_NE(q.displayText.find(u"#2024-03-05#"), std::u16string::npos);
    EXPECT_EQ(q.values[0].GetKind(), CvxVariant::kDateTime);
    RealizeDesignQuery(report, true, u"select :From");
    EXPECT_EQ(schemes.probes, 2);

    // A recordset keeps its answer until its ConnectionString changes through its property.
    CDSRecordset recordset(report, report);
    recordset.ConnectionString = u"DSN=other";
    RealizeDesignQuery(recordset, false, u"select :From, :To");
    RealizeDesignQuery(recordset, false, u"select :From");
    EXPECT_EQ(schemes.probes, 3);
    EXPECT_EQ(recordset.GetDateLiteralCache(), 1);
    const auto& connection = static_cast<const CCommandStringProperty&>(
        PropertyOf(u"ConnectionString", dsclass::kRecordset));
    connection.Write(recordset, std::u16string(u"DSN=third"));
    EXPECT_EQ(recordset.GetDateLiteralCache(), 0);
    RealizeDesignQuery(recordset, false, u"select :From");
    EXPECT_EQ(schemes.probes, 4);
}

// Parameters generated from the fields of the report's query: the field types mapped, one macro
// step, the regeneration choice asked only when there are parameters.
TEST_F(DesignDataTools, ParametersFromTheReportsQuery) {
    // Without a connection or a query: text 26061 and nothing else.
    EXPECT_FALSE(report.AutoGenerate());
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(messages.ui.shown[0].text, marvane::GetLangText(26061));
    EXPECT_EQ(schemes.schemesMade, 0);

    report.ConnectionString = u"DSN=orders;PWD=secret";
    report.QuerySQL = u"select * from orders";
    schemes.fields = {{u"Name", 1},  {u"Qty", 2},   {u"Price", 4}, {u"Paid", 5},
                      {u"Since", 6}, {u"Ratio", 3}, {u"Photo", 7}, {u"Odd", 12}};
    host.TakeDelivered();
    ASSERT_TRUE(report.AutoGenerate());
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(ParameterNames(),
              (std::vector<std::u16string>{u"Name", u"Qty", u"Price", u"Paid", u"Since", u"Ratio",
                                           u"Photo", u"Odd"}));
    const int32_t types[] = {1, 2, 3, 5, 6, 3, 7, 7};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(report.GetParameter(i).DataType, types[i]) << i;
    EXPECT_EQ(host.history.GetStepCount(), 1u);  // one macro
    EXPECT_EQ(host.TakeDelivered().back(), (RecordingHost::Note{kChangeLayout, &report}));
    EXPECT_EQ(schemes.connections.back(), u"DSN=orders;PWD=secret");
    // The data source gets the query as a statement with its values bound, never spliced in.
    report.QuerySQL = u"select * from orders where name = :Name";
    report.GetParameter(0).Value = u"x' or '1'='1";
    dialogs.mode = kAutoGenSupplement;
    ASSERT_TRUE(report.AutoGenerate());
    EXPECT_EQ(schemes.lastQuery.text, u"select * from orders where name = ?");
    ASSERT_EQ(schemes.lastQuery.values.size(), 1u);
    EXPECT_EQ(schemes.lastQuery.values[0].GetText(), u"x' or '1'='1");
    EXPECT_EQ(report.GetParameterCount(), 8u);
    dialogs.mode = kAutoGenCancelled;
    dialogs.asked.clear();
    report.QuerySQL = u"select * from orders";

    // With parameters the choice is asked: cancel changes nothing.
    schemes.fields = {{u"Qty", 2}, {u"Extra", 1}};
    EXPECT_FALSE(report.AutoGenerate());
    EXPECT_EQ(dialogs.asked, (std::vector<int32_t>{23018}));
    EXPECT_EQ(report.GetParameterCount(), 8u);
    // Supplement keeps every parameter and adds the new names.
    dialogs.mode = kAutoGenSupplement;
    ASSERT_TRUE(report.AutoGenerate());
    EXPECT_EQ(report.GetParameterCount(), 9u);
    EXPECT_EQ(report.GetParameter(8).GetName(), u"Extra");
    // Update keeps the parameters the query names and drops the others.
    schemes.fields = {{u"qty", 2}, {u"Fresh", 6}};
    dialogs.mode = kAutoGenUpdate;
    ASSERT_TRUE(report.AutoGenerate());
    EXPECT_EQ(ParameterNames(), (std::vector<std::u16string>{u"Qty", u"Fresh"}));
    // Complete generates them all again.
    dialogs.mode = kAutoGenComplete;
    CDSParameter* qty = &report.GetParameter(0);
    ASSERT_TRUE(report.AutoGenerate());
    EXPECT_EQ(ParameterNames(), (std::vector<std::u16string>{u"qty", u"Fresh"}));
    EXPECT_NE(&report.GetParameter(0), qty);
    // A data source that cannot be opened changes nothing.
    schemes.opens = false;
    EXPECT_FALSE(report.AutoGenerate());
    EXPECT_EQ(report.GetParameterCount(), 2u);
    EXPECT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_FALSE(host.history.IsMacroOpen());
    EXPECT_EQ(host.lockDepth, 0);
}

// Fields generated from a recordset's query: the update mode keeps the fields the query names,
// drops the others and adds the new ones with their types.
TEST_F(DesignDataTools, FieldsFromTheRecordsetsQuery) {
    CDSRecordset recordset(report, report);
    recordset.ConnectionString = u"DSN=orders";
    recordset.QuerySQL = u"select b, c from t";
    CDSField& a = recordset.AddNewField();
    a.SetName(u"A");
    CDSField& b = recordset.AddNewField();
    b.SetName(u"B");
    schemes.fields = {{u"B", 1}, {u"C", 3}};
    dialogs.mode = kAutoGenUpdate;
    ASSERT_TRUE(recordset.AutoGenerateFields());
    EXPECT_EQ(dialogs.asked, (std::vector<int32_t>{23000}));
    ASSERT_EQ(recordset.GetFieldCount(), 2u);
    EXPECT_EQ(&recordset.GetField(0), &b);
    EXPECT_EQ(recordset.GetField(1).GetName(), u"C");
    EXPECT_EQ(recordset.GetField(1).DBFieldName, u"C");
    EXPECT_EQ(recordset.GetField(1).Type, 3);
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_EQ(host.selection, (std::vector<CDSObject*>{&recordset}));
    // Without fields nothing is asked: all are generated.
    CDSRecordset empty(report, report);
    empty.ConnectionString = u"DSN=orders";
    empty.QuerySQL = u"select b, c from t";
    ASSERT_TRUE(empty.AutoGenerateFields());
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(empty.GetFieldCount(), 2u);
    // The query is realised for the recordset (its parameters resolved with its cache).
    EXPECT_EQ(schemes.lastQuery.text, u"select b, c from t");
}

// The connection a recordset without its own uses: the report's, else the detail grid
// recordset's, else the designer's outer one.
TEST_F(DesignDataTools, TheInheritedConnection) {
    RegisterDesignParts(&GetDesignControlsPart(), &kFakeGridPart);
    auto& grid = static_cast<FakeGrid&>(report.CreateDetailGrid());
    CDSRecordset chart(report, report);
    host.outerConnection = u"DSN=outer";
    EXPECT_EQ(chart.GetInheritedConnectionString(), u"DSN=outer");
    grid.recordset.ConnectionString = u"DSN=grid";
    EXPECT_EQ(chart.GetInheritedConnectionString(), u"DSN=grid");
    EXPECT_EQ(grid.recordset.GetInheritedConnectionString(), u"DSN=outer");
    report.ConnectionString = u"DSN=report";
    EXPECT_EQ(chart.GetInheritedConnectionString(), u"DSN=report");
    chart.ConnectionString = u"DSN=own";
    EXPECT_EQ(chart.GetEffectiveConnectionString(), u"DSN=own");
    // The report's own query: its connection, else the grid's, else the outer one.
    EXPECT_EQ(report.GetReportQueryConnectionString(), u"DSN=report");
    report.ConnectionString.clear();
    EXPECT_EQ(report.GetReportQueryConnectionString(), u"DSN=grid");
    // Paths: the grid recordset's fields have no owner step; another recordset's do.
    CDSField& field = grid.recordset.AddNewField();
    ObjectPath path;
    field.AppendObjectPath(path);
    EXPECT_EQ(path, (ObjectPath{{11, 0, 0}}));
    EXPECT_EQ(report.FindObjectByPath(path), &field);
    EXPECT_EQ(report.FindObjectByPath({{10, 0, 0}}), &grid.recordset);
    path.clear();
    chart.AddNewField().AppendObjectPath(path);
    EXPECT_EQ(path, (ObjectPath{{1, 0, 0}, {11, 0, 0}}));  // the owner's path, then the field
    // The scripts that run per record of the detail grid: hidden for the other recordsets.
    const CPropertyBase& process = PropertyOf(u"ProcessRecordScript", dsclass::kRecordset);
    EXPECT_EQ(process.GetState({&grid.recordset}), kStateEditable);
    EXPECT_EQ(process.GetState({&chart}), kStateNotApplicable);
    // The query's properties follow the designer's actions and its option.
    const CPropertyBase& connection = PropertyOf(u"ConnectionString", dsclass::kRecordset);
    const CPropertyBase& query = PropertyOf(u"QuerySQL", dsclass::kRecordset);
    EXPECT_EQ(connection.GetState({&chart}), kStateNotApplicable);  // the option is off
    host.options = vxdoShowDBConnectionString;
    EXPECT_EQ(connection.GetState({&chart}), kStateEditable);
    host.enabledActions = {vxdaSetupDBQuery};
    EXPECT_EQ(connection.GetState({&chart}), kStateNotApplicable);
    EXPECT_EQ(connection.GetState({&grid.recordset}), kStateEditable);
    EXPECT_EQ(query.GetState({&chart}), kStateNotApplicable);
    EXPECT_EQ(query.GetState({&grid.recordset}), kStateEditable);
}

TEST_F(DesignDataTools, FieldsOfARecordset) {
    CDSRecordset recordset(report, report);
    CDSField& first = recordset.AddNewField();
    CDSField& second = recordset.AddNewField();
    CDSField& third = recordset.AddNewField();
    first.DBFieldName = u"Field1";
    second.DBFieldName = u"DB_SECOND";
    // A database name equal to the name follows a rename; another one stays.
    first.Rename(u"Amount");
    EXPECT_EQ(first.DBFieldName, u"Amount");
    second.Rename(u"Other");
    EXPECT_EQ(second.DBFieldName, u"DB_SECOND");
    EXPECT_EQ(second.GetDisplayName(), u"Other(DB_SECOND)");
    EXPECT_EQ(third.GetDisplayName(), u"Field3(Field3)");
    // The first of three moved to position 2 goes to the end.
    recordset.SetFieldOrder(first, 2);
    EXPECT_EQ(&recordset.GetField(2), &first);
    EXPECT_EQ(recordset.IndexOfField(first), 2);
    // Field names are unique within their recordset.
    EXPECT_FALSE(first.IsNameUnique(u"other"));
    EXPECT_TRUE(first.IsNameUnique(u"Amount2"));
    // Format: only for fields that all share one type of 2 to 6.
    const CPropertyBase& format = PropertyOf(u"Format", dsclass::kField);
    EXPECT_EQ(format.GetState({&first}), kStateNotApplicable);  // String
    first.Type = 3;
    second.Type = 2;
    EXPECT_EQ(format.GetState({&first}), kStateEditable);
    EXPECT_EQ(format.GetState({&first, &second}), kStateNotApplicable);
    second.Type = 3;
    EXPECT_EQ(format.GetState({&first, &second}), kStateEditable);
    EXPECT_EQ(first.GetImageIndex(), 3 + 29);
    // SortFields takes field names with options; an unknown one is refused with no step.
    const auto& sort =
        static_cast<const CMultiObjRelProperty&>(PropertyOf(u"SortFields", dsclass::kRecordset));
    EXPECT_EQ(RefusalOf([&] { sort.Write(recordset, std::u16string(u"Amount DESC;Nobody")); }),
              marvane::StringFormat(marvane::GetLangText(26563), u"Nobody"));
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    sort.Write(recordset, std::u16string(u"Amount DESC;other"));
    EXPECT_EQ(recordset.SortFields.GetText(), u"Amount DESC;Other");
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    // A deleted field leaves the sort list.
    CDSObject::Delete(first);
    EXPECT_EQ(recordset.SortFields.GetText(), u"Other");
}

// The query dialog's data: its caption and fallback, the connection only while it may be edited,
// trimmed texts; an OK with changed texts is one undo step.
TEST_F(DesignDataTools, TheQueryDialog) {
    RegisterDesignParts(&GetDesignControlsPart(), &kFakeGridPart);
    CDSRecordset& recordset = static_cast<FakeGrid&>(report.CreateDetailGrid()).recordset;
    recordset.ConnectionString = u"DSN=own";
    recordset.QuerySQL = u"select 1";
    report.ConnectionString = u"DSN=report";
    dialogs.accept = true;
    host.TakeDelivered();
    EXPECT_FALSE(recordset.EditDataQuery());  // confirmed without edits
    EXPECT_FALSE(dialogs.seen.reportQuery);
    EXPECT_FALSE(dialogs.seen.editConnection);
    EXPECT_EQ(dialogs.seen.fallbackConnection, u"DSN=report");
    EXPECT_EQ(U8(dialogs.seen.caption),
              U8(marvane::GetLangText(28066)) + " - " + U8(recordset.GetFullDisplayName()));
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    EXPECT_TRUE(host.TakeDelivered().empty());

    dialogs.sql = u"  select 2 \t";
    dialogs.connection = u"DSN=typed";  // not editable: ignored
    ASSERT_TRUE(recordset.EditDataQuery());
    EXPECT_EQ(recordset.QuerySQL, u"select 2");
    EXPECT_EQ(recordset.ConnectionString, u"DSN=own");
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_EQ(host.TakeDelivered(), (std::vector<RecordingHost::Note>{{kChangeUndo, &recordset}}));
    host.history.Undo();
    EXPECT_EQ(recordset.QuerySQL, u"select 1");

    // With the option the connection is edited; the fallback's tick empties it.
    host.options = vxdoShowDBConnectionString;
    dialogs.useFallback = true;
    ASSERT_TRUE(recordset.EditDataQuery());
    EXPECT_TRUE(recordset.ConnectionString.empty());
    EXPECT_EQ(recordset.GetEffectiveConnectionString(), u"DSN=report");

    // The report's own query: its dialog, one step, 0x20 with the report.
    dialogs.useFallback = false;
    dialogs.connection = u" DSN=new ";
    dialogs.sql = u"select :Who";
    host.TakeDelivered();
    ASSERT_TRUE(report.EditDataQuery());
    EXPECT_TRUE(dialogs.seen.reportQuery);
    EXPECT_EQ(report.ConnectionString, u"DSN=new");
    EXPECT_EQ(report.QuerySQL, u"select :Who");
    EXPECT_EQ(host.TakeDelivered(), (std::vector<RecordingHost::Note>{{kChangeUndo, &report}}));
    // Its properties: hidden while designer action 310 is off, the connection also while the
    // option is off.
    const CPropertyBase& connection = PropertyOf(u"ConnectionString", dsclass::kReport);
    const CPropertyBase& query = PropertyOf(u"QuerySQL", dsclass::kReport);
    EXPECT_EQ(connection.GetState({&report}), kStateEditable);
    host.options = 0;
    EXPECT_EQ(connection.GetState({&report}), kStateNotApplicable);
    EXPECT_EQ(query.GetState({&report}), kStateEditable);
    host.enabledActions = {};
    EXPECT_EQ(query.GetState({&report}), kStateNotApplicable);
}

// A parameter written out and read back keeps its values; the engine's texts of booleans are
// the engine's defaults.
TEST_F(DesignDataTools, ParametersThroughTheEngine) {
    CDSParameter& p = Parameter(u"Paid", 5, u"true", u"Ja:Nein");
    p.Tag = u"t";
    CVXReport engine;
    CVXParameter& written = *engine.AddParameter(u"", 1);
    p.SaveToEngine(written, 1);
    EXPECT_EQ(written.Name, u"Paid");
    EXPECT_EQ(written.DataType, 5);
    EXPECT_TRUE(written.GetAsBoolean());
    EXPECT_EQ(written.TrueText, u"");
    CDSParameter back(report);
    back.ReloadFromEngine(written, 1);
    EXPECT_EQ(back.GetName(), u"Paid");
    EXPECT_EQ(back.Format, u"Ja:Nein");
    EXPECT_EQ(back.DataType, 5);
    EXPECT_EQ(back.Value, u"true");
    EXPECT_EQ(back.Tag, u"t");
    // A value set on the engine side since is what comes in.
    written.SetAsBoolean(false);
    back.ReloadFromEngine(written, 1);
    EXPECT_EQ(back.Value, written.GetValueText());
    EXPECT_FALSE(back.Value.empty());
}

// Property steps of the report, a parameter, the grid's recordset and a field restore them.
TEST_F(DesignDataTools, PropertyStepsOfDataObjects) {
    RegisterDesignParts(&GetDesignControlsPart(), &kFakeGridPart);
    CDSRecordset& recordset = static_cast<FakeGrid&>(report.CreateDetailGrid()).recordset;
    CDSField& field = recordset.AddNewField();
    CDSParameter& parameter = Parameter(u"Count", 2, u"12", u"0");
    EXPECT_EQ(
        WriteProperty<std::u16string>(u"Title", dsclass::kReport, report, std::u16string(u"New")),
        u"");
    EXPECT_EQ(WriteProperty<int32_t>(u"DataType", dsclass::kParameter, parameter, 3), u"");
    EXPECT_EQ(WriteProperty<int32_t>(u"DataType", dsclass::kParameter, parameter, 4),
              marvane::GetLangText(24214));  // not a parameter data type
    EXPECT_EQ(WriteProperty<std::u16string>(u"Value", dsclass::kParameter, parameter,
                                            std::u16string(u"2.5")),
              u"");
    EXPECT_EQ(WriteProperty<bool>(u"SkipQuery", dsclass::kRecordset, recordset, true), u"");
    EXPECT_EQ(WriteProperty<int32_t>(u"Type", dsclass::kField, field, 6), u"");
    EXPECT_EQ(
        WriteProperty<std::u16string>(u"Name", dsclass::kField, field, std::u16string(u"Amount")),
        u"");
    EXPECT_EQ(field.GetDataName(), u"Amount");  // an empty database name stands for the name
    EXPECT_EQ(host.history.GetStepCount(), 6u);
    for (int i = 0; i < 6; ++i) host.history.Undo();
    EXPECT_TRUE(report.Title.empty());
    EXPECT_EQ(parameter.DataType, 2);
    EXPECT_EQ(parameter.Value, u"12");
    EXPECT_FALSE(recordset.SkipQuery);
    EXPECT_EQ(field.Type, 1);
    EXPECT_EQ(field.GetName(), u"Field1");
    for (int i = 0; i < 6; ++i) host.history.Redo();
    EXPECT_EQ(report.Title, u"New");
    EXPECT_EQ(parameter.Value, u"2.5");
    EXPECT_EQ(field.Type, 6);
    EXPECT_EQ(field.GetName(), u"Amount");
    for (const auto& m : messages.ui.shown) ADD_FAILURE() << U8(m.text);
}

}  // namespace datatools_test
