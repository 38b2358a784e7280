// What the scripts of one run may spend: a handler stopped by the time limit is reported once
// and not run again in that run, the run's scripts share a time budget, and an evaluation that
// makes the process grow past its profile's memory limit ends as a script error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "script/scripttest.h"

using namespace vexil;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

// A report whose detail grid lays out 100 records and runs a script for each.
class BudgetedRun : public ScriptTest {
protected:
    void TearDown() override {
        SetScriptTimeLimit(10);
        SetScriptRunTimeBudget(-1);
        ScriptTest::TearDown();
    }
    // Loads the template with the per-record script.
    void Load(const std::u16string& script) {
        const std::u16string text =
            u"{\"Version\":\"7.0.0.0\",\"DetailGrid\":{\"Recordset\":{\"ProcessRecordScript\":\"" +
            script +
            u"\",\"Field\":[{\"Name\":\"N\",\"Type\":\"Integer\"}]},"
            u"\"Column\":[{\"Name\":\"N\",\"Width\":2}],\"ColumnContent\":{\"Height\":0.6,"
            u"\"ColumnContentCell\":[{\"Column\":\"N\",\"DataField\":\"N\"}]}}}";
        ASSERT_TRUE(report.LoadFromStr(text.c_str()));
        Harness().Run(u"globalThis.calls = 0;");
    }
    // One run: the records loaded, their scripts run, the data released.
    void RunRecords() {
        std::u16string rows;
        for (int i = 0; i < 100; ++i)
            rows += u"<row><N>" + marvane::AsciiToUtf16(std::to_string(i).c_str()) + u"</N></row>";
        ASSERT_TRUE(report.LoadDataFromXML((u"<xml>" + rows + u"</xml>").c_str()));
        ASSERT_TRUE(report.GenerateData());
        report.DestroyData();
    }
    int Calls() { return std::stoi(Harness().Eval("globalThis.calls || 0")); }

    CVXReport report;
};

// The process's peak resident bytes since the last reset (VmHWM).
int64_t PeakResidentBytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

// Makes the peak the current resident size.
void ResetPeakResident() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "5", 1), 1);
    ::close(fd);
}

}  // namespace

TEST_F(BudgetedRun, AHandlerStoppedByTheTimeLimitIsReportedOnceAndNotRunAgain) {
    SetScriptTimeLimit(0.3);
    Load(u"globalThis.calls = (globalThis.calls || 0) + 1; while (true) {}");
    RunRecords();
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(CountShown(u"was stopped: it ran longer than the time limit of 0.3 s"), 1);
    // The next run tries it again, once.
    RunRecords();
    EXPECT_EQ(Calls(), 2);
    EXPECT_EQ(CountShown(u"was stopped"), 2);
}

TEST_F(BudgetedRun, TheScriptsOfARunShareATimeBudget) {
    SetScriptTimeLimit(2);
    SetScriptRunTimeBudget(0.5);
    // Each call stays under the time limit; together they spend the budget after a few records.
    Load(
        u"globalThis.calls = (globalThis.calls || 0) + 1;"
        u"const t = Date.now(); while (Date.now() - t < 150) {}");
    RunRecords();
    // About four calls; a busy machine may let a few more finish before the watch looks.
    const int first = Calls();
    EXPECT_GE(first, 3);
    EXPECT_LT(first, 20);
    EXPECT_EQ(CountShown(u"used up their time budget of 0.5 s"), 1);
    // Its default: three times the time limit, 0 for none.
    SetScriptRunTimeBudget(-1);
    EXPECT_DOUBLE_EQ(GetScriptRunTimeBudget(), 6);
    SetScriptRunTimeBudget(0);
    EXPECT_DOUBLE_EQ(GetScriptRunTimeBudget(), 0);
    // A run without a budget runs the script for every record.
    SetScriptTimeLimit(0.5);
    Load(u"globalThis.calls = (globalThis.calls || 0) + 1;");
    RunRecords();
    EXPECT_EQ(Calls(), 100);
}

TEST_F(ScriptTest, AnEvaluationThatGrowsTheProcessPastItsLimitIsStopped) {
    constexpr int64_t kLimit = int64_t{96} << 20;
    const int64_t untrustedBefore = GetScriptMemoryLimit(true);
    const int64_t trustedBefore = GetScriptMemoryLimit(false);
    EXPECT_EQ(untrustedBefore, int64_t{256} << 20);
    EXPECT_EQ(trustedBefore, 0);
    for (bool untrusted : {true, false}) {
        SCOPED_TRACE(untrusted ? "untrusted" : "trusted");
        SetScriptMemoryLimit(untrusted, kLimit);
        Harness h(untrusted);
        ResetPeakResident();
        const int64_t start = PeakResidentBytes();
        const std::string failure =
            h.Failure("let a = []; for (;;) a.push(new Array(1e6).fill(1));");
        const int64_t grown = PeakResidentBytes() - start;
        EXPECT_NE(failure.find("it made the process grow by more than 96 MB"), std::string::npos)
            << failure;
        // Looked at every 20 ms: what it allocates meanwhile is the margin.
        EXPECT_LT(grown, kLimit + (int64_t{160} << 20)) << grown;
        // The context goes on working.
        EXPECT_EQ(h.Eval("6 * 7"), "42");
    }
    SetScriptMemoryLimit(true, untrustedBefore);
    SetScriptMemoryLimit(false, trustedBefore);
}
