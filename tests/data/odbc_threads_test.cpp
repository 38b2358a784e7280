// Database fetches of several reports on several threads: a statement that waits in the database
// holds no lock of the engine's, and a report's Abort cancels the statement it is waiting for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/encodings.h"
#include "core/lang.h"
#include "data/datatest.h"
#include "data/dbtest.h"
#include "engine/data/datasource.h"
#include "engine/model/report/report.h"

namespace {

class OdbcThreads : public datatest::DataTest {
protected:
    // A detail recordset of the report with one integer field "id", open.
    static std::unique_ptr<vexil::CVXRecordset> IdRecordset(vexil::CVXReport& r) {
        auto rs = std::make_unique<vexil::CVXRecordset>(r.EnsureDetailGrid(),
                                                        vexil::CVXRecordset::kOwnerDetailGrid);
        rs->AddField(u"id", vexil::kFieldInteger);
        rs->OpenStore(false);
        return rs;
    }
    static bool Fetch(vexil::CVXRecordset& rs, const std::u16string& connection,
                      const char16_t* query) {
        auto source = vexil::CreateDataSource(&rs, false, connection.c_str(), query);
        return source && source->Fetch();
    }
};

TEST_F(OdbcThreads, AWaitingStatementDoesNotHoldUpAnotherReport) {
    VX_REQUIRE_POSTGRES(server);
    const std::u16string conn = marvane::Utf8ToUtf16(server->connection());
    auto holder = std::make_unique<dbtest::HeldConnection>(server->connection());
    ASSERT_TRUE(holder->Run("SELECT pg_advisory_lock(4242)"));

    vexil::CVXReport waiting;
    auto blocked = IdRecordset(waiting);
    std::atomic<bool> done{false};
    bool blockedFetched = false;
    std::thread worker([&] {
        blockedFetched = Fetch(*blocked, conn, u"SELECT 7 AS id FROM pg_advisory_lock(4242)");
        done = true;
    });
    // Wait until the worker's statement waits for the lock in the database.
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = dbtest::Scalar(server->connection(),
                              "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                              "NOT granted") == "1";
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(seen) << "the worker's statement waits for the lock";

    vexil::CVXReport other;
    auto free = IdRecordset(other);
    EXPECT_TRUE(Fetch(*free, conn, u"SELECT 1 AS id"));
    EXPECT_EQ(free->GetRecordCount(), 1);
    EXPECT_FALSE(done.load()) << "the other report's fetch finished while the first waited";

    holder.reset();  // the lock goes with the connection
    worker.join();
    EXPECT_TRUE(blockedFetched);
    EXPECT_EQ(blocked->GetRecordCount(), 1);
    blocked->Close(true);
    free->Close(true);
}

TEST_F(OdbcThreads, AbortCancelsTheRunningStatement) {
    VX_REQUIRE_POSTGRES(server);
    const std::u16string conn = marvane::Utf8ToUtf16(server->connection());
    vexil::CVXReport sleeping;
    auto rs = IdRecordset(sleeping);
    std::atomic<bool> done{false};
    bool fetched = true;
    std::thread worker([&] {
        fetched = Fetch(*rs, conn, u"SELECT 1 AS id FROM pg_sleep(120)");
        done = true;
    });
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = dbtest::Scalar(server->connection(),
                              "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE "
                              "'%pg_sleep(120)%' AND state = 'active' AND pid <> "
                              "pg_backend_pid()") == "1";
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(seen) << "the statement runs";
    sleeping.Abort();
    worker.join();  // a statement that was not cancelled would hold this for two minutes
    EXPECT_FALSE(fetched);
    EXPECT_EQ(rs->GetRecordCount(), 0);
    EXPECT_EQ(dbtest::Scalar(server->connection(),
                             "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE "
                             "'%pg_sleep(120)%' AND state = 'active' AND pid <> pg_backend_pid()"),
              "0");
    rs->Close(true);
}

}  // namespace
