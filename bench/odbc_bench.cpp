// Database rows into a recordset through ODBC: 100,000 rows of seven columns (Integer, two
// texts, Integer, Float, DateTime, Boolean) from a SQLite file made for the run, and from a
// PostgreSQL database when VEXIL_BENCH_PG holds its connection string (the table "bench_rows" is
// made there). Beside the time: "pyodbc_seconds", the time python3-pyodbc's fetchall takes for
// the same query on the same driver (run alongside, its own process), and "peak_rss_mb", the
// peak resident size of this process during the fetch (reset before each run where allowed).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "peakmemory.h"
#include "core/encodings.h"
#include "engine/data/datasource.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/detailgrid.h"
#include "engine/model/report.h"

namespace {

constexpr int kRows = 100000;
const char kQuery[] = "SELECT id, name, city, qty, price, made, ok FROM bench_rows";

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// The SQLite file, made once.
std::string SqliteConnection() {
    static std::string connection;
    if (connection.empty()) {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("vxbench-odbc-" + std::to_string(getpid()) +
                                                        ".db"))
                .string();
        Run("sqlite3 '" + file +
            "' \"CREATE TABLE bench_rows(id INTEGER, name VARCHAR(40), city VARCHAR(40), qty "
            "INTEGER, price DOUBLE, made TIMESTAMP, ok BIT); WITH RECURSIVE n(i) AS (SELECT 1 "
            "UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) +
            ") INSERT INTO bench_rows SELECT i, 'Customer ' || i, 'City ' || (i % 97), i % 1000, "
            "i * 1.25, datetime(1700000000 + i * 60, 'unixepoch'), i % 2 FROM n;\"");
        connection = "DRIVER=SQLite3;Database=" + file;
        std::atexit([] { std::filesystem::remove(connection.substr(connection.find('=', 16) + 1)); });
    }
    return connection;
}

std::string PostgresConnection() {
    const char* text = std::getenv("VEXIL_BENCH_PG");
    if (!text || !*text) return {};
    static bool made = false;
    if (!made) {
        made = true;
        const std::string sql =
            "DROP TABLE IF EXISTS bench_rows; CREATE TABLE bench_rows(id INTEGER, name "
            "VARCHAR(40), city VARCHAR(40), qty INTEGER, price DOUBLE PRECISION, made TIMESTAMP, "
            "ok BOOLEAN); INSERT INTO bench_rows SELECT i, 'Customer ' || i, 'City ' || (i % 97), "
            "i % 1000, i * 1.25, to_timestamp(1700000000 + i * 60), i % 2 = 1 FROM "
            "generate_series(1, " +
            std::to_string(kRows) + ") i";
        Run("/usr/bin/python3 -c \"import pyodbc, sys; c = pyodbc.connect(sys.argv[1], "
            "autocommit=True); c.cursor().execute(sys.argv[2])\" '" +
            std::string(text) + "' '" + sql + "'");
    }
    return text;
}

// Seconds pyodbc's fetchall takes for the query.
double PyodbcSeconds(const std::string& connection) {
    const std::string out = Run(
        "/usr/bin/python3 -c \"import pyodbc, sys, time; c = pyodbc.connect(sys.argv[1]); "
        "t = time.perf_counter(); cur = c.cursor(); cur.execute(sys.argv[2]); "
        "rows = cur.fetchall(); print(time.perf_counter() - t, len(rows))\" '" +
        connection + "' '" + kQuery + "'");
    return std::atof(out.c_str());
}

void FetchRows(benchmark::State& state, const std::string& connection) {
    if (connection.empty()) {
        state.SkipWithError("no connection string (VEXIL_BENCH_PG for PostgreSQL)");
        return;
    }
    const std::u16string conn = marvane::Utf8ToUtf16(connection);
    const std::u16string query = marvane::Utf8ToUtf16(kQuery);
    long peakKb = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vexil::CVXReport report;
        vexil::CVXRecordset* rs = report.EnsureDetailGrid()->GetRecordset();
        rs->AddField(u"id", vexil::kFieldInteger);
        rs->AddField(u"name", vexil::kFieldString);
        rs->AddField(u"city", vexil::kFieldString);
        rs->AddField(u"qty", vexil::kFieldInteger);
        rs->AddField(u"price", vexil::kFieldFloat);
        rs->AddField(u"made", vexil::kFieldDateTime);
        rs->AddField(u"ok", vexil::kFieldBoolean);
        rs->OpenStore(false);
        benchutil::ResetPeak();
        state.ResumeTiming();
        auto source = vexil::CreateDataSource(rs, false, conn.c_str(), query.c_str());
        if (!source || !source->Fetch()) {
            state.SkipWithError("the fetch failed");
            return;
        }
        state.PauseTiming();
        peakKb = std::max(peakKb, benchutil::StatusKb("VmHWM:"));
        rows = rs->GetRecordCount();
        rs->Close(true);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_mb"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["pyodbc_seconds"] = PyodbcSeconds(connection);
}

void BM_SqliteIntoRecordset(benchmark::State& state) {
    FetchRows(state, SqliteConnection());
}
void BM_PostgresIntoRecordset(benchmark::State& state) {
    FetchRows(state, PostgresConnection());
}

BENCHMARK(BM_SqliteIntoRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgresIntoRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
