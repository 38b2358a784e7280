// What a template's database source may reach. A template from an untrusted source gets no
// database and no data-provider library (nothing loaded, nothing connected, one message); every
// template names its ODBC driver by its registered name only, cannot make a driver read, write or
// load files by connection-string items, runs one statement per query with SQLite's extension
// loading off, and reads at most the rows and bytes of the fetch budget. A library built here
// writes a marker file when anything loads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/tempfolder.h"
#include "data/datatest.h"
#include "data/dbtest.h"
#include "data/webserver.h"
#include "engine/data/datasource.h"
#include "engine/data/odbc.h"
#include "engine/model/report/report.h"
#include "support/markerlibrary.h"

namespace dbsecurity_test {

using datatest::U8;

int g_providerConnects = 0;

class DbSecurity : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        marvane::SetLangText(26501, u"未能用指定的连接串 '%s' 连接到数据源，连接串中的用户名与密码已隐藏。");
        marvane::SetLangText(26533, u"未能用指定的查询 SQL 语句 '%s' 打开数据。 ");
        ASSERT_TRUE(marker.Build(dir.path())) << marker.error();
        ASSERT_EQ(dbtest::Exec(secret.connection(),
                               "CREATE TABLE secret(s VARCHAR(20));\n"
                               "INSERT INTO secret VALUES('TOPSECRET')"),
                  "");
        saved = vexil::GetDatabaseSettings();
    }
    void TearDown() override { vexil::SetDatabaseSettings(saved); }

    // Fetches the query into a new recordset of one text field `s`; the rows read.
    int Fetch(const std::string& connection, const std::string& query, bool* fetched = nullptr) {
        const std::u16string c = marvane::Utf8ToUtf16(connection);
        const std::u16string q = marvane::Utf8ToUtf16(query);
        auto rs = MakeRecordset({{u"s", vexil::kFieldString}});
        rs->OpenStore(false);
        auto source = vexil::CreateDataSource(rs.get(), false, c.c_str(), q.c_str());
        const bool ok = source && source->Fetch();
        if (fetched) *fetched = ok;
        const int rows = rs->GetRecordCount();
        rs->Close(true);
        return rows;
    }

    testutil::TempFolder dir;
    testutil::MarkerLibrary marker;
    dbtest::SqliteFile secret;
    vexil::VXDatabaseSettings saved;
};

// Every template: a driver by path or by a name the driver manager does not know, and the items
// that make the driver manager or the SQLite driver read, write or load files, are refused before
// anything is loaded; SQLite's extension loading stays off; one statement per query.
TEST_F(DbSecurity, ConnectionStringsReachNoLibraryAndNoFile) {
    const std::string db = ";Database=" + secret.file();
    const std::string lib = marker.path();
    dir.Write("evil.dsn", "[ODBC]\nDRIVER=" + lib + "\n");
    const struct {
        std::string connection;
        std::string query;
        const char16_t* said;  // part of the message
    } cases[] = {
        {"DRIVER=" + lib + db, "SELECT s FROM secret", u"not a driver registered"},
        {"DRIVER={" + lib + "}" + db, "SELECT s FROM secret", u"not a driver registered"},
        {" Driver = ./marker.so" + db, "SELECT s FROM secret", u"not a driver registered"},
        {"DRIVER=marker.so" + db, "SELECT s FROM secret", u"not a driver registered"},
        {"DSN=none;DRIVER=" + lib, "SELECT s FROM secret", u"not a driver registered"},
        {"FILEDSN=" + dir.path() + "evil.dsn", "SELECT s FROM secret", u"'FILEDSN'"},
        {"DRIVER=SQLite3" + db + ";SAVEFILE=" + dir.path() + "saved.dsn", "SELECT s FROM secret",
         u"'SAVEFILE'"},
        {"DRIVER=SQLite3" + db + ";LoadExt=" + lib, "SELECT s FROM secret", u"'LoadExt'"},
        {"DRIVER=SQLite3" + db + ";TraceFile=" + dir.path() + "trace.txt", "SELECT s FROM secret",
         u"'TraceFile'"},
        {"DRIVER=SQLite3" + db + ";DMConnAttr={[1000]=\\0}", "SELECT s FROM secret",
         u"'DMConnAttr'"},
        {"DRIVER=SQLite3" + db + ";PWD={x;DRIVER=" + lib, "SELECT s FROM secret",
         u"opening brace"},
        {"DRIVER=SQLite3" + db, "SELECT load_extension('" + lib + "')", u"not authorized"},
        {"DRIVER=SQLite3" + db, "SELECT s FROM secret; ATTACH '" + dir.path() + "a.db' AS a",
         u"more than one statement"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection + " / " + c.query);
        recording.ui.shown.clear();
        bool fetched = true;
        EXPECT_EQ(Fetch(c.connection, c.query, &fetched), 0);
        EXPECT_FALSE(fetched);
        EXPECT_TRUE(Shown(c.said)) << (recording.ui.shown.empty()
                                           ? std::string("nothing shown")
                                           : U8(recording.ui.shown.back().text));
        EXPECT_FALSE(marker.Loaded()) << "the marker library was loaded";
    }
    for (const char* file : {"saved.dsn", "trace.txt", "a.db"}) EXPECT_FALSE(dir.Exists(file));

    // The same database named well: its rows, in any letter case of the driver's name.
    EXPECT_EQ(Fetch("DRIVER=SQLite3" + db, "SELECT s FROM secret"), 1);
    EXPECT_EQ(Fetch("driver={sqlite3}" + db, "SELECT s FROM secret;"), 1);
}

// A template from an untrusted source gets no database and no data-provider library: refused
// with one message before a library is loaded or a server connected, whatever the string names.
TEST_F(DbSecurity, UntrustedTemplatesGetNoDatabaseSource) {
    std::string pgReason;
    dbtest::PostgresServer* pg = dbtest::PostgresServer::Get(pgReason);
    vexil::VXDataPluginLibrary provider{};
    provider.Connect = [](const char16_t*) -> intptr_t {
        ++g_providerConnects;
        return 1;
    };
    vexil::SetDataPluginLibrary(vexil::kDataSourceMySql, &provider);
    vexil::SetDataPluginLibrary(vexil::kDataSourceOracle, &provider);
    report.SetUntrustedSource(true);
    std::vector<std::string> connections = {
        "DRIVER=SQLite3;Database=" + secret.file(),
        "DRIVER=" + marker.path(),
        "DSN=SQLite3",
        "MYSQL;Server=10.0.0.1",
        "ORACLE;Server=127.0.0.1",
    };
    if (pg) connections.push_back(pg->connection());
    for (const std::string& connection : connections) {
        SCOPED_TRACE(connection);
        recording.ui.shown.clear();
        bool fetched = true;
        EXPECT_EQ(Fetch(connection, "SELECT s FROM secret", &fetched), 0);
        EXPECT_FALSE(fetched);
        ASSERT_EQ(recording.ui.shown.size(), 1u) << "one message";
        EXPECT_TRUE(Shown(u"may not read databases")) << U8(recording.ui.shown[0].text);
        EXPECT_FALSE(Shown(u"s3cr")) << "the message masks the password";
    }
    EXPECT_EQ(g_providerConnects, 0);
    EXPECT_FALSE(marker.Loaded());
    vexil::SetDataPluginLibrary(vexil::kDataSourceMySql, nullptr);
    vexil::SetDataPluginLibrary(vexil::kDataSourceOracle, nullptr);
}

// A query that would give rows without end stops at the budget with the rows read kept and one
// message naming the setting; so does one whose values pass the byte budget.
TEST_F(DbSecurity, FetchesStopAtTheirBudget) {
    const std::string endless =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
        "SELECT 'row ' || i AS s FROM n";
    vexil::VXDatabaseSettings settings = saved;
    settings.maxRows = 2500;
    vexil::SetDatabaseSettings(settings);
    recording.ui.shown.clear();
    bool fetched = false;
    EXPECT_EQ(Fetch(secret.connection(), endless, &fetched), 2500);
    EXPECT_TRUE(fetched) << "the rows that fit are the data";
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_TRUE(Shown(u"Database.MaxRows"));

    settings.maxRows = 20'000;
    settings.maxBytes = 100'000;  // rows of "row N": 14 to 22 bytes each
    vexil::SetDatabaseSettings(settings);
    recording.ui.shown.clear();
    const int rows = Fetch(secret.connection(), endless, &fetched);
    EXPECT_TRUE(fetched);
    EXPECT_GT(rows, 4000);
    EXPECT_LT(rows, 7200);
    EXPECT_TRUE(Shown(u"Database.MaxBytes"));

    // PostgreSQL: the driver reads a whole result when it runs (unless the connection string
    // asks it for a cursor, UseDeclareFetch=1), the fetch keeps what the budget takes.
    VX_REQUIRE_POSTGRES(pg);
    settings.maxRows = 2500;
    settings.maxBytes = saved.maxBytes;
    vexil::SetDatabaseSettings(settings);
    recording.ui.shown.clear();
    EXPECT_EQ(Fetch(pg->connection(), "SELECT 'row ' || i AS s FROM generate_series(1, 100000) i",
                    &fetched),
              2500);
    EXPECT_TRUE(Shown(u"Database.MaxRows"));
}

// The whole road of a web template: served from the test server, loaded by its address, its data
// run refuses the database its detail grid names.
TEST_F(DbSecurity, WebTemplateRunsWithoutItsDatabase) {
    ::setenv("NO_PROXY", "*", 1);
    datatest::WebServer server;
    ASSERT_TRUE(server.Start(dir.path()));
    dir.Write("web.vxf",
              R"({"Version":"7.0.0.0","DetailGrid":{"Recordset":{"ConnectionString":"DRIVER=SQLite3;Database=)" +
                  secret.file() +
                  R"(","QuerySQL":"SELECT s FROM secret","Field":[{"Name":"s"}]},
                  "Column":[{"Name":"s","Width":4}]}})");
    vexil::CVXReport web;
    ASSERT_TRUE(web.LoadFromFile(server.Url("/files/web.vxf").c_str()));
    ASSERT_TRUE(web.IsUntrustedSource());
    recording.ui.shown.clear();
    web.GenerateData();
    vexil::CVXRecordset* rs = web.GetDetailGrid()->GetRecordset();
    EXPECT_EQ(rs->GetStore() ? rs->GetRecordCount() : 0, 0);
    EXPECT_TRUE(Shown(u"may not read databases"));
    web.DestroyData();
    server.Stop();
}

}  // namespace dbsecurity_test
