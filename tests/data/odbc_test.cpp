// Database data sources on real databases through unixODBC: a SQLite file and a PostgreSQL
// server started by the tests. Values of every type into recordsets, the report's first row,
// bound and placed parameters, refused values, masked credentials, the field list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/log.h"
#include "data/datatest.h"
#include "data/dbtest.h"
#include "engine/data/datasource.h"
#include "engine/data/odbc.h"
#include "engine/data/textdata.h"
#include "engine/model/values/enums.h"

namespace {

using datatest::U8;

// Length expected of the fixture's long text, in characters, and of its long binary value, in
// bytes. The SQL that the tests pass in bigText and bigBytes spells these sizes out itself (524288
// pairs of 'ab' are 1048576 characters), so both places have to change together.
constexpr int64_t kMB = 1048576;

// One database: its connection and the dialect of the fixture table.
struct Database {
    std::string name;
    std::string connection;
    // SQL fragments that Fill pastes in as they stand: two column types, then two expressions the
    // database evaluates itself. The megabyte values are thus built on the database's side and no
    // huge literal travels in the INSERT.
    std::string uuidType, binaryType, bigText, bigBytes;
    bool uuidAsGuid;  // the driver reports the uuid column as a GUID
};

// Runs the same checks against different databases. A test supplies a connection and the bits of
// SQL that differ by dialect; CheckDatabase and CheckRowArrays create the tables, pull them
// through a data source and compare the result with values worked out here.
class OdbcTest : public datatest::DataTest {
protected:
    // The base class is set up first, then the message templates are registered under their
    // numbers. Checks such as the one for 没有定义数据库连接串 look for pieces of these texts in what was
    // shown, so a change of wording here has to be followed there.
    void SetUp() override {
        DataTest::SetUp();
        marvane::SetLangText(26501, u"未能用指定的连接串 '%s' 连接到数据源，连接串中的用户名与密码已隐藏。");
        marvane::SetLangText(26533, u"未能用指定的查询 SQL 语句 '%s' 打开数据。 ");
        marvane::SetLangText(26535, u"没有定义参数‘%s’，打开查询SQL失败。");
        marvane::SetLangText(26061, u"没有定义数据库连接串或查询 SQL 语句。");
    }

    // The fixture table t of the database, four rows.
    static std::string Fill(const Database& db) {
        // Returns what Exec returns, where an empty string means success. Row 1 has a value of
        // every type, row 2 an empty name and otherwise NULLs. Rows 3 and 4 share the amount 30,
        // so that a sort by amount needs the name to decide their order.
        return dbtest::Exec(
            db.connection,
            "CREATE TABLE t(id INTEGER, name VARCHAR(100), amount DECIMAL(10,2), u " +
                db.uuidType + ", d DATE, tm TIME, ts TIMESTAMP, big TEXT, bin " + db.binaryType +
                ", cn VARCHAR(20));\n"
                "INSERT INTO t VALUES(1, 'O''Brien', 12.5, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', "
                "'2024-05-06', '13:45:30', '2024-05-06 07:08:09', " +
                db.bigText + ", " + db.bigBytes +
                ", '张三');\n"
                "INSERT INTO t VALUES(2, '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\n"
                "INSERT INTO t VALUES(3, 'Bob', 30, NULL, NULL, NULL, NULL, NULL, NULL, 'b');\n"
                "INSERT INTO t VALUES(4, 'Ann', 30, NULL, NULL, NULL, NULL, NULL, NULL, 'a')");
    }

    // Has a field for each column of t, plus Expn01 for a column that comes without a name. A
    // query may fill just some of the fields: the SELECT of all columns leaves Expn01 alone, while
    // the unnamed column test fills Expn01 and name.
    std::unique_ptr<vexil::CVXRecordset> TypedRecordset() {
        auto rs = MakeRecordset({{u"id", vexil::kFieldInteger},
                                 {u"name", vexil::kFieldString},
                                 {u"amount", vexil::kFieldFloat},
                                 {u"u", vexil::kFieldString},
                                 {u"d", vexil::kFieldDateTime},
                                 {u"tm", vexil::kFieldDateTime},
                                 {u"ts", vexil::kFieldDateTime},
                                 {u"big", vexil::kFieldString},
                                 {u"bin", vexil::kFieldBinary},
                                 {u"cn", vexil::kFieldString},
                                 {u"Expn01", vexil::kFieldInteger}});
        rs->OpenStore(false);
        return rs;
    }

    bool Pull(vexil::CVXRecordset& rs, const std::string& connection, const char16_t* query) {
        // Kept in a member so that the pointer handed to the data source outlives this call; the
        // next Pull replaces the text.
        connection16 = marvane::Utf8ToUtf16(connection);
        auto source = vexil::CreateDataSource(&rs, false, connection16.c_str(), query);
        // A missing source counts as a failed pull, so callers see one false for both cases. An
        // exception from Fetch is not caught here, which the data limit test relies on.
        return source && source->Fetch();
    }

    // Runs every check of the types, the report target and the parameters on one database.
    void CheckDatabase(const Database& db);
    // Reads 2,500 rows of numbers, booleans and timestamps (several fetches of many rows) and
    // short texts that may be longer than their column's declared size. `epochTime` turns the
    // seconds since 1970 in `i` into a timestamp in the database's dialect.
    void CheckRowArrays(const std::string& connection, const std::string& epochTime,
                        const std::vector<std::string>& texts);

    std::u16string connection16;
};

void OdbcTest::CheckDatabase(const Database& db) {
    // Both databases fail on the same source lines, so the trace adds the database's name to each
    // message.
    SCOPED_TRACE(db.name);
    // An ASSERT in a helper returns from the helper alone. A failed fill ends these checks, but
    // the test that called CheckDatabase goes on with its next statement.
    ASSERT_EQ(Fill(db), "");

    // Every type into a recordset.
    auto rs = TypedRecordset();
    ASSERT_TRUE(Pull(*rs, db.connection, u"SELECT * FROM t ORDER BY id"));
    ASSERT_EQ(rs->GetRecordCount(), 4);
    rs->First();
    // Looks the field up in rs at the time of the call, so after Next the same expressions read
    // the following record.
    auto field = [&](const char16_t* name) { return rs->FieldByName(name); };
    EXPECT_EQ(field(u"id")->GetAsInteger(), 1);
    EXPECT_EQ(U8(field(u"name")->GetAsString()), "O'Brien");
    EXPECT_DOUBLE_EQ(field(u"amount")->GetAsFloat(), 12.5);
    // A column the driver reports as a GUID arrives in braces and upper case; one reported as text
    // keeps the spelling it was inserted with.
    EXPECT_EQ(U8(field(u"u")->GetAsString()),
              db.uuidAsGuid ? "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}"
                            : "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11");
    EXPECT_EQ(field(u"d")->GetAsDateTime(), marvane::ValueFromFields(2024, 5, 6, 0, 0, 0));
    EXPECT_EQ(field(u"tm")->GetAsDateTime(), marvane::ValueFromFields(1899, 12, 30, 13, 45, 30))
        << "a time of day keeps its time on day 0";
    EXPECT_EQ(field(u"ts")->GetAsDateTime(), marvane::ValueFromFields(2024, 5, 6, 7, 8, 9));
    const std::u16string big = field(u"big")->GetAsString();
    EXPECT_EQ(static_cast<int64_t>(big.size()), kMB) << "a long text arrives whole";
    // Finds any character other than a and b, such as a stray terminator or a broken character
    // where two pieces of the long value were joined. The length check alone would not notice one.
    EXPECT_EQ(big.find_first_not_of(u"ab"), std::u16string::npos);
    EXPECT_EQ(field(u"bin")->GetDataSize(), kMB) << "a long binary value arrives whole";
    EXPECT_EQ(U8(field(u"cn")->GetAsString()), "张三");
    rs->Next();
    // This name was inserted as '' and not as NULL, unlike the columns checked next, so the null
    // here comes from the way the value is stored in the recordset.
    EXPECT_TRUE(field(u"name")->IsNull()) << "an empty text is null";
    for (const char16_t* name : {u"amount", u"u", u"d", u"tm", u"ts", u"big", u"bin", u"cn"})
        EXPECT_TRUE(field(name)->IsNull()) << U8(name);
    rs->Close(true);

    // The report takes the first row only; columns without a parameter are ignored.
    report.AddParameter(u"name", vexil::vxptString);
    report.AddParameter(u"amount", vexil::vxptFloat);
    report.AddParameter(u"ts", vexil::vxptDateTime);
    const std::u16string conn = marvane::Utf8ToUtf16(db.connection);
    // With true as second argument the target is the report instead of a recordset. The column cn
    // has no parameter of its name and must not make the fetch fail.
    auto main = vexil::CreateDataSource(&report, true, conn.c_str(),
                                        u"SELECT name, amount, ts, cn FROM t ORDER BY id");
    ASSERT_TRUE(main->Fetch());
    EXPECT_EQ(U8(report.FindParameterByName(u"name")->GetAsString()), "O'Brien");
    EXPECT_DOUBLE_EQ(report.FindParameterByName(u"amount")->GetAsFloat(), 12.5);

    // Parameters: ':' binds, '::' places numbers and names, quoted texts bind one text.
    report.AddParameter(u"p", vexil::vxptString)->SetAsString(u"O'Brien");
    report.AddParameter(u"part", vexil::vxptString)->SetAsString(u"Bri");
    report.AddParameter(u"col", vexil::vxptString)->SetAsString(u"amount DESC, name");
    report.AddParameter(u"n", vexil::vxptInteger)->SetAsInteger(2);
    report.AddParameter(u"evil", vexil::vxptString)->SetAsString(u"1; DROP TABLE t");
    // In the third case the NULL amount of row 2 is filtered out, leaving 12.5, 30 and 30.
    // Descending order puts rows 3 and 4 in front, the name sorts Ann (4) before Bob (3), and the
    // limit of 2 cuts off row 1: "4,3".
    const struct {
        const char16_t* query;
        const char* ids;  // the rows read, in order; null: refused
    } cases[] = {
        {u"SELECT id FROM t WHERE name = :p", "1"},
        {u"SELECT id FROM t WHERE name LIKE '%::part%'", "1"},
        {u"SELECT id FROM t WHERE amount IS NOT NULL ORDER BY ::col LIMIT ::n", "4,3"},
        {u"SELECT id FROM t ORDER BY ::evil", nullptr},
    };
    for (const auto& c : cases) {
        auto ids = MakeRecordset({{u"id", vexil::kFieldInteger}});
        ids->OpenStore(false);
        // Without this a message left from an earlier case could satisfy the check for 'evil'.
        recording.ui.shown.clear();
        // The same pointer gives the expected outcome: a list of ids means the pull succeeds, null
        // means it must return false.
        EXPECT_EQ(Pull(*ids, db.connection, c.query), c.ids != nullptr) << U8(c.query);
        if (c.ids)
            EXPECT_EQ(U8(datatest::Column(*ids, u"id")), c.ids) << U8(c.query);
        else
            EXPECT_TRUE(Shown(u"'evil'")) << "the refusal names the parameter";
        ids->Close(true);
    }
    // Asks the database directly, past the data source. Had the DROP in the evil parameter been
    // executed, this query would no longer return the fixture's four rows.
    EXPECT_EQ(dbtest::Scalar(db.connection, "SELECT COUNT(*) FROM t"), "4") << "t is intact";

    // The field list of a query.
    std::vector<std::pair<int32_t, std::u16string>> listed;
    // The lambda captures nothing and reaches the list through the context pointer. The cast is
    // unchecked, so the calls below must pass the address of listed and of nothing else.
    const auto collect = [](void* context, int32_t type, const std::u16string& name) {
        static_cast<decltype(listed)*>(context)->push_back({type, name});
    };
    vexil::VXRealizedQuery q;
    // The query is filled in by hand, since it has no parameters to resolve; the statement and the
    // text for display are therefore the same.
    q.text = q.displayText = u"SELECT id, name, d, bin FROM t";
    ASSERT_TRUE(vexil::EnumQueryFieldsOleDb(collect, &listed, conn.c_str(), q, false));
    const decltype(listed) expected = {{vexil::kFieldInteger, u"id"},
                                       {vexil::kFieldString, u"name"},
                                       {vexil::kFieldDateTime, u"d"},
                                       {vexil::kFieldBinary, u"bin"}};
    EXPECT_EQ(listed, expected);
    q.text = q.displayText = u"SELECT nothing FROM nowhere";
    recording.ui.shown.clear();
    // Asked with true as last argument, the failure must also be shown, and the message has to
    // contain the name of the missing table.
    EXPECT_FALSE(vexil::EnumQueryFieldsOleDb(collect, &listed, conn.c_str(), q, true));
    EXPECT_TRUE(Shown(u"nowhere"));
}

void OdbcTest::CheckRowArrays(const std::string& connection, const std::string& epochTime,
                              const std::vector<std::string>& texts) {
    // Used for the recursion's end, the expected record count and the loop below, so it can be
    // changed in this one place.
    constexpr int kRows = 2500;
    // The database generates the rows itself. Row 7 gets a null x and a true ok, row 8 gets x = 4
    // and a false ok. Halves are exact in binary floating point, which lets the loop below compare
    // x with == and no tolerance.
    ASSERT_EQ(dbtest::Exec(connection,
                           "CREATE TABLE n(id INTEGER, x DOUBLE PRECISION, ok BOOLEAN, ts TIMESTAMP);\n"
                           "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                               std::to_string(kRows) +
                               ") INSERT INTO n SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE i * 0.5 "
                               "END, i % 2 = 1, " +
                               epochTime + " FROM s"),
              "");
    auto rs = MakeRecordset({{u"id", vexil::kFieldInteger},
                             {u"x", vexil::kFieldFloat},
                             {u"ok", vexil::kFieldBoolean},
                             {u"ts", vexil::kFieldDateTime}});
    rs->OpenStore(false);
    ASSERT_TRUE(Pull(*rs, connection, u"SELECT id, x, ok, ts FROM n ORDER BY id"));
    ASSERT_EQ(rs->GetRecordCount(), kRows);
    // Date values count in seconds here, so a Unix time can be added to the value of 1970-01-01.
    // Row 1 is expected at epoch + 1700000060.
    const int64_t epoch = marvane::ValueFromFields(1970, 1, 1, 0, 0, 0);
    int wrong = 0;
    rs->First();
    // Next runs in step with i, which works because the query sorts by id and the ids run from 1
    // without gaps.
    for (int i = 1; i <= kRows; ++i, rs->Next()) {
        const bool rowOk =
            rs->FieldByName(u"id")->GetAsInteger() == i &&
            (i % 7 == 0 ? rs->FieldByName(u"x")->IsNull()
                        : rs->FieldByName(u"x")->GetAsFloat() == i * 0.5) &&
            rs->FieldByName(u"ok")->GetAsBoolean() == (i % 2 == 1) &&
            rs->FieldByName(u"ts")->GetAsDateTime() == epoch + 1700000000 + i * 60;
        // Counts each differing row but describes the first three, so a fault that touches all
        // 2500 rows gives three messages and the total below instead of a flood.
        if (!rowOk && ++wrong <= 3) ADD_FAILURE() << "row " << i << " differs";
    }
    EXPECT_EQ(wrong, 0);
    rs->Close(true);

    // Texts against a VARCHAR(3) column: four-byte characters fill its room exactly; a longer
    // text (where the database keeps one) arrives whole.
    ASSERT_EQ(dbtest::Exec(connection, "CREATE TABLE c(id INTEGER, a VARCHAR(3))"), "");
    // The index becomes the id, and the query sorts by it, so the column comes back in the order
    // of texts. The texts are pasted between single quotes and therefore must not contain one.
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(dbtest::Exec(connection, "INSERT INTO c VALUES(" + std::to_string(i) + ", '" +
                                               texts[i] + "')"),
                  "");
    auto cut = MakeRecordset({{u"a", vexil::kFieldString}});
    cut->OpenStore(false);
    ASSERT_TRUE(Pull(*cut, connection, u"SELECT a FROM c ORDER BY id"));
    std::string expected;
    // Builds the comma-separated form that Column returns. The comma depends on expected being
    // non-empty, so the first text of a list must not be empty.
    for (const std::string& t : texts) expected += (expected.empty() ? "" : ",") + t;
    EXPECT_EQ(U8(datatest::Column(*cut, u"a")), expected);
    cut->Close(true);
}

// SQLite does not enforce the length in VARCHAR(3), so the list includes a text far beyond it. The
// first text is three characters but 12 bytes in UTF-8 and 6 units in UTF-16, so a buffer sized
// for three of either would cut it.
TEST_F(OdbcTest, SQLiteRowArrays) {
    dbtest::SqliteFile file;
    CheckRowArrays(file.connection(), "datetime(1700000000 + i * 60, 'unixepoch')",
                   {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "abc",
                    "a text far longer than three", "\xE5\xBC\xA0\xE4\xB8\x89"});
}

TEST_F(OdbcTest, PostgreSQLRowArrays) {
    VX_REQUIRE_POSTGRES(server);
    const std::string conn = server->connection();
    // The server's database may still hold tables of these names, and then CREATE TABLE would
    // fail; a new SQLite file needs no such step.
    dbtest::Exec(conn, "DROP TABLE IF EXISTS n; DROP TABLE IF EXISTS c");
    // to_timestamp yields a time with a zone. AT TIME ZONE 'UTC' turns it into a plain timestamp
    // in UTC, so the expected values do not depend on the session's time zone. The overlong text
    // of the SQLite list is absent, because PostgreSQL rejects it for VARCHAR(3).
    CheckRowArrays(conn, "to_timestamp(1700000000 + i * 60) AT TIME ZONE 'UTC'",
                   {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "abc",
                    "\xE5\xBC\xA0\xE4\xB8\x89"});
}

TEST_F(OdbcTest, SQLiteTypesParametersAndFields) {
    dbtest::SqliteFile file;
    // The hex form of 524288 zero bytes is 1048576 zeros; replacing each '00' with 'ab' keeps that
    // length and gives the long text. The final false says that the uuid column arrives as text.
    CheckDatabase({"SQLite", file.connection(), "UUID", "BLOB",
                   "replace(hex(zeroblob(524288)), '00', 'ab')", "zeroblob(1048576)", false});

    // A column without a name is "Expn" and its number.
    auto rs = TypedRecordset();
    // Reads the table that CheckDatabase left in the same file. The empty alias leaves column 1
    // without a name, hence Expn01. The test for an empty list keeps back() from being called on
    // no messages when the failure text is built.
    EXPECT_TRUE(Pull(*rs, file.connection(), u"SELECT 40 + 2 AS \"\", name FROM t WHERE id = 1"))
        << (recording.ui.shown.empty() ? "" : U8(recording.ui.shown.back().text));
    EXPECT_EQ(U8(datatest::Column(*rs, u"Expn01")), "42");
    rs->Close(true);

    // An unsigned 32-bit value above 2^31 - 1 keeps its value and sign.
    ASSERT_EQ(dbtest::Exec(file.connection(), "CREATE TABLE big(n INTEGER UNSIGNED);\n"
                                              "INSERT INTO big VALUES(3000000000)"),
              "");
    auto numbers = MakeRecordset({{u"n", vexil::kFieldFloat}});
    numbers->OpenStore(false);
    ASSERT_TRUE(Pull(*numbers, file.connection(), u"SELECT n FROM big"));
    numbers->First();
    // Squeezed into a signed 32-bit integer, 3000000000 would turn into -1294967296. A double
    // holds it exactly.
    EXPECT_DOUBLE_EQ(numbers->FieldByName(u"n")->GetAsFloat(), 3000000000.0);
    numbers->Close(true);
}

TEST_F(OdbcTest, PostgreSQLTypesParametersAndFields) {
    VX_REQUIRE_POSTGRES(server);
    const std::string conn = server->connection();
    dbtest::Exec(conn, "DROP TABLE IF EXISTS t");
    // Two hex digits make one byte, so 1048576 repeats of '01' decode to 1048576 bytes. The final
    // true expects the uuid in its GUID spelling.
    CheckDatabase({"PostgreSQL", conn, "UUID", "BYTEA", "repeat('ab', 524288)",
                   "decode(repeat('01', 1048576), 'hex')", true});

    // A query is one statement: a batch (which the server would run whole) is refused before
    // it reaches the server.
    auto rs = TypedRecordset();
    recording.ui.shown.clear();
    // The writing statement comes first on purpose: had the batch reached the server, cn of row 1
    // would read 'changed' in the direct query below.
    EXPECT_FALSE(Pull(*rs, conn,
                      u"UPDATE t SET cn = 'changed' WHERE id = 1; SELECT id, cn FROM t WHERE id = 1"));
    EXPECT_TRUE(Shown(u"more than one statement"));
    EXPECT_EQ(rs->GetRecordCount(), 0);
    EXPECT_EQ(dbtest::Scalar(conn, "SELECT cn FROM t WHERE id = 1"), "张三");
    rs->Close(true);

    // DECIMAL values of more than 127 characters are read whole (the first 127 of 150 nines
    // are 1e127, not 1e150), one a fetch and many a fetch alike.
    auto wide = MakeRecordset({{u"big", vexil::kFieldFloat}, {u"small", vexil::kFieldFloat}});
    // The first query returns one row and the second three, to go through both ways of fetching.
    // The small value has 140 zeros after the point and then 25, which is -2.5e-141.
    for (const char16_t* query :
         {u"SELECT CAST(repeat('9', 150) AS NUMERIC) AS big, "
          u"CAST('-0.' || repeat('0', 140) || '25' AS NUMERIC) AS small",
          u"SELECT CAST(repeat('9', 150) AS NUMERIC) AS big, "
          u"CAST('-0.' || repeat('0', 140) || '25' AS NUMERIC) AS small "
          u"FROM generate_series(1, 3)"}) {
        wide->OpenStore(false);
        ASSERT_TRUE(Pull(*wide, conn, query)) << U8(query);
        // With no records the loop below would check nothing and still pass.
        ASSERT_GE(wide->GetRecordCount(), 1) << U8(query);
        for (wide->First(); !wide->Eof(); wide->Next()) {
            // Dividing by the expected size makes the tolerance relative. Compared directly, 1e-9
            // would be far too strict for 1e150 and would accept zero for -2.5e-141.
            EXPECT_NEAR(wide->FieldByName(u"big")->GetAsFloat() / 1e150, 1, 1e-9) << U8(query);
            EXPECT_NEAR(wide->FieldByName(u"small")->GetAsFloat() / -2.5e-141, 1, 1e-9)
                << U8(query);
        }
        wide->Close(true);
    }
}

TEST_F(OdbcTest, WrongPasswordIsMaskedInMessagesAndTheLog) {
    VX_REQUIRE_POSTGRES(server);
    testutil::TempFolder logs;
    // The settings file has to be in place before the log writer is pointed at this folder.
    logs.Write("vxdesk.ini", "LogPath=" + logs.path() + "\nWriteLog=T\n");
    marvane::LogWriter& log = marvane::GetLogWriter();
    // The writer is shared with other code, so its current log is finished before the folder
    // changes. The same two steps after reading lead it away from the temporary folder again.
    log.Finish();
    log.SetModuleFolder(logs.path16());

    const std::string wrong = "Wr0ng\xE5\xAF\x86\xE7\xA0\x81";  // "Wr0ng密码"
    const std::u16string conn = marvane::Utf8ToUtf16(server->connection(wrong));
    auto rs = MakeRecordset({{u"id", vexil::kFieldInteger}});
    rs->OpenStore(false);
    // Shown by the recording UI, then through the headless one into the log.
    for (bool headless : {false, true}) {
        // With no UI set, the failure goes to the log instead of the recording. The recording UI
        // is put back in the same pass; the check in between is an EXPECT, which does not leave
        // the loop early.
        if (headless) marvane::SetEngineUI(nullptr);
        auto source = vexil::CreateDataSource(rs.get(), false, conn.c_str(), u"SELECT 1 AS id");
        EXPECT_FALSE(source->Fetch());
        if (headless) marvane::SetEngineUI(&recording.ui);
    }
    // Lines still held by the writer would be missing from the file, and the checks that the
    // password is absent would then prove nothing.
    log.Flush();
    // Joins both places where the log may lie, so the checks hold for either.
    const std::string written = logs.Read("log/vxdesk.log") + logs.Read("vxdesk.log");
    log.Finish();
    log.SetModuleFolder(u"");

    ASSERT_FALSE(recording.ui.shown.empty());
    const std::u16string& shown = recording.ui.shown.front().text;
    EXPECT_NE(shown.find(u"PWD=******"), std::u16string::npos) << U8(shown);
    EXPECT_NE(shown.find(u"UID=******"), std::u16string::npos) << U8(shown);
    EXPECT_NE(shown.find(u"password authentication failed"), std::u16string::npos)
        << "the driver's diagnostics follow: " << U8(shown);
    for (const auto& s : recording.ui.shown) EXPECT_EQ(U8(s.text).find(wrong), std::string::npos);
    EXPECT_NE(written.find("password authentication failed"), std::string::npos)
        << "the log holds the failure";
    EXPECT_EQ(written.find(wrong), std::string::npos);
    // Searches for the ASCII part alone too, which would still match if the Chinese characters had
    // been cut off or written in another encoding.
    EXPECT_EQ(written.find("Wr0ng"), std::string::npos);
    rs->Close(true);
}

// Connection strings are parsed item by item, so no form of value slips past the mask.
TEST(OdbcConnectionText, CredentialsAreMaskedByItem) {
    // Keys match without regard to case or surrounding blanks. In {a}}b;c} the doubled brace
    // stands for one and the semicolon belongs to the value, so Port=5 is the next item. In the
    // last case the open brace draws the rest, PWD included, into the DSN value, so that value is
    // masked as a whole.
    const struct {
        const char16_t* text;
        const char16_t* masked;
    } cases[] = {
        {u"DRIVER=SQLite3;Database=/tmp/a.db", u"DRIVER=SQLite3;Database=/tmp/a.db"},
        {u"UID=张三;PWD=密码1", u"UID=******;PWD=******"},
        {u"DSN=x;PWD={a}}b;c};Port=5", u"DSN=x;PWD=******;Port=5"},
        {u"DSN=x;Password=last", u"DSN=x;Password=******"},
        {u"DSN=x; user id = bob ;Pwd={open", u"DSN=x; user id = ******;Pwd=******"},
        {u"DSN={a;PWD=x", u"DSN=******"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(vexil::MaskCredentials(c.text)), U8(c.masked)) << U8(c.text);

    std::vector<vexil::VXConnectionItem> items;
    // Parsed values come without their outer braces and with }} reduced to a single brace.
    ASSERT_TRUE(vexil::ParseConnectionItems(u"Driver={PostgreSQL Unicode};PWD={a}}b;c}", items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(U8(items[0].value), "PostgreSQL Unicode");
    EXPECT_EQ(U8(items[1].value), "a}b;c");
    EXPECT_EQ(U8(vexil::OdbcConnectionText(u"oledb;DSN=x")), "DSN=x");
}

TEST(OdbcConnectionText, FieldTypesOfColumnTypes) {
    // Nine digits without decimals reach 999999999 and fit a 32-bit integer; ten digits may not,
    // so they become a float, as does anything with decimals. A type with no matching field, such
    // as an interval, gives 0.
    const struct {
        int32_t sqlType;
        int64_t precision;
        int32_t scale;
        int32_t field;
    } cases[] = {
        {SQL_INTEGER, 10, 0, vexil::kFieldInteger},  {SQL_BIGINT, 19, 0, vexil::kFieldFloat},
        {SQL_DECIMAL, 9, 0, vexil::kFieldInteger},   {SQL_DECIMAL, 10, 0, vexil::kFieldFloat},
        {SQL_NUMERIC, 9, 2, vexil::kFieldFloat},     {SQL_BIT, 1, 0, vexil::kFieldBoolean},
        {SQL_TYPE_TIME, 8, 0, vexil::kFieldDateTime}, {SQL_GUID, 36, 0, vexil::kFieldString},
        {SQL_WLONGVARCHAR, 0, 0, vexil::kFieldString}, {SQL_LONGVARBINARY, 0, 0, vexil::kFieldBinary},
        {SQL_INTERVAL_DAY, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vexil::FieldTypeOfSqlType(c.sqlType, c.precision, c.scale), c.field)
            << c.sqlType << " " << c.precision << "," << c.scale;
}

TEST_F(OdbcTest, ConnectionAndQueryChecks) {
    EXPECT_TRUE(vexil::CheckConnectionAndQuery(u"DSN=x", u"SELECT 1"));
    EXPECT_FALSE(vexil::CheckConnectionAndQuery(u"DSN=x", u""));
    EXPECT_FALSE(vexil::CheckConnectionAndQuery(nullptr, u"SELECT 1"));
    EXPECT_TRUE(Shown(u"没有定义数据库连接串"));
    EXPECT_FALSE(vexil::PromptOleDbConnectionString().has_value());

    dbtest::SqliteFile file;
    const std::u16string conn = marvane::Utf8ToUtf16(file.connection());
    EXPECT_FALSE(vexil::ReadOleDbProviderTypes(conn.c_str())) << "SQLite writes dates in quotes";
    recording.ui.shown.clear();
    EXPECT_FALSE(vexil::ReadOleDbProviderTypes(u"DRIVER=NoSuchDriver;PWD=hidden"));
    // An ASSERT, because the next line indexes the first message.
    ASSERT_EQ(recording.ui.shown.size(), 1u) << "one connection failure";
    EXPECT_EQ(recording.ui.shown[0].text.find(u"hidden"), std::u16string::npos);
}

TEST_F(OdbcTest, LongValuesOverTheDataLimitFailNamingTheColumn) {
    dbtest::SqliteFile file;
    // 40000 zero bytes make 80000 hex digits, and replacing '00' with 'xy' keeps that length. This
    // is below the limit of 100000 as a count of characters, but takes 160000 bytes in UTF-16.
    ASSERT_EQ(dbtest::Exec(file.connection(),
                           "CREATE TABLE b(id INTEGER, payload TEXT);\n"
                           "INSERT INTO b VALUES(1, replace(hex(zeroblob(40000)), '00', 'xy'))"),
              "");
    // The limit applies beyond this test, so the old value is saved and put back after the catch.
    const int64_t before = vexil::GetMaxDataFileSize();
    vexil::SetMaxDataFileSize(100000);
    auto rs = MakeRecordset({{u"id", vexil::kFieldInteger}, {u"payload", vexil::kFieldString}});
    rs->OpenStore(false);
    try {
        Pull(*rs, file.connection(), u"SELECT id, payload FROM b");
        // Exceeding the limit must throw; a Pull that merely returns false ends up here as well.
        // ADD_FAILURE does not return, so the limit is still restored.
        ADD_FAILURE() << "the pull did not fail";
    } catch (const marvane::CvxException& e) {
        EXPECT_NE(std::string(e.what()).find("payload"), std::string::npos) << e.what();
    }
    vexil::SetMaxDataFileSize(before);
    // The id is read ahead of the payload, so the record had been begun when the failure came.
    EXPECT_EQ(rs->GetRecordCount(), 0) << "no half record is left";
    rs->Close(true);
}

}  // namespace
