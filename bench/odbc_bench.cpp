// Database rows into a recordset through ODBC: 100,000 rows of seven columns (Integer, two
// texts, Integer, Float, DateTime, Boolean), and of the five without the texts, from a SQLite file made for the run, and from a
// PostgreSQL database when VEXIL_BENCH_PG holds its connection string (the table "bench_rows" is
// made there). Beside the time: "pyodbc_seconds" and "pyodbc_cpu_seconds", the wall and CPU
// time python3-pyodbc's fetchall takes for the same query on the same driver (run alongside, its
// own process), "pyodbc_peak_rss_mb" that process's peak resident size, and "peak_rss_mb", the
// peak resident size of this process during the fetch (reset before each run where allowed).
// The CPU times are the ones to compare on a busy machine.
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
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"

namespace {

constexpr int kRows = 100000;
const char kQuery[] = "SELECT id, name, city, qty, price, made, ok FROM bench_rows";
// Without the text columns every value has a fixed size and the rows come many a fetch.
const char kNumbersQuery[] = "SELECT id, qty, price, made, ok FROM bench_rows";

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
        // The statement goes through the environment: it holds quotes of its own.
        setenv("VXBENCH_SQL", sql.c_str(), 1);
        Run("/usr/bin/python3 -c \"import os, pyodbc, sys; c = pyodbc.connect(sys.argv[1], "
            "autocommit=True); c.cursor().execute(os.environ['VXBENCH_SQL'])\" '" +
            std::string(text) + "'");
    }
    return text;
}

// What pyodbc's fetchall of the query costs: wall seconds, CPU seconds, peak RSS in MB.
struct PyodbcCost {
    double seconds = 0, cpuSeconds = 0, peakMb = 0;
};
PyodbcCost Pyodbc(const std::string& connection, const char* query) {
    const std::string out = Run(
        "/usr/bin/python3 -c \"import pyodbc, resource, sys, time; "
        "c = pyodbc.connect(sys.argv[1]); t = time.perf_counter(); p = time.process_time(); "
        "cur = c.cursor(); cur.execute(sys.argv[2]); rows = cur.fetchall(); "
        "print(time.perf_counter() - t, time.process_time() - p, "
        "resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, len(rows))\" '" +
        connection + "' '" + query + "'");
    PyodbcCost cost;
    std::sscanf(out.c_str(), "%lf %lf %lf", &cost.seconds, &cost.cpuSeconds, &cost.peakMb);
    return cost;
}

void FetchRows(benchmark::State& state, const std::string& connection, const char* queryText) {
    if (connection.empty()) {
        state.SkipWithError("no connection string (VEXIL_BENCH_PG for PostgreSQL)");
        return;
    }
    const std::u16string conn = marvane::Utf8ToUtf16(connection);
    const std::u16string query = marvane::Utf8ToUtf16(queryText);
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
    const PyodbcCost py = Pyodbc(connection, queryText);
    state.counters["pyodbc_seconds"] = py.seconds;
    state.counters["pyodbc_cpu_seconds"] = py.cpuSeconds;
    state.counters["pyodbc_peak_rss_mb"] = py.peakMb;
}

void BM_SqliteIntoRecordset(benchmark::State& state) {
    FetchRows(state, SqliteConnection(), kQuery);
}
void BM_SqliteNumbersIntoRecordset(benchmark::State& state) {
    FetchRows(state, SqliteConnection(), kNumbersQuery);
}
void BM_PostgresIntoRecordset(benchmark::State& state) {
    FetchRows(state, PostgresConnection(), kQuery);
}
void BM_PostgresNumbersIntoRecordset(benchmark::State& state) {
    FetchRows(state, PostgresConnection(), kNumbersQuery);
}

BENCHMARK(BM_SqliteIntoRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteNumbersIntoRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgresIntoRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgresNumbersIntoRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
