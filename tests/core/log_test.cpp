// The log writer: record layout, settings, batching, rotation and JSON validity of every file.
#include <gtest/gtest.h>

#include <thread>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/tempfolder.h"
#include "core/version.h"

using namespace marvane;

namespace {

// The text with every record time that has the form "YYYY-MM-DD hh:mm:ss" replaced by "T".
std::string MaskTimes(std::string text) {
    const std::string key = "\"time\":\"";
    const char* kForm = "dddd-dd-dd dd:dd:dd";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t start = at + key.size();
        bool matches = text.size() >= start + 19;
        for (size_t i = 0; matches && i < 19; ++i) {
            char c = text[start + i];
            matches = kForm[i] == 'd' ? (c >= '0' && c <= '9') : c == kForm[i];
        }
        if (matches) text.replace(start, 19, "T");
    }
    return text;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMissingLangTextPolicy(MissingLangTextPolicy::Throw);
        SetLangText(29075, u"运行步骤");
        SetLangText(29076, u"异常");
        SetLangText(29077, u"消息");
    }
    void TearDown() override { ReleaseLangTexts(); }

    // A writer whose module folder is the temporary folder, with the given settings file.
    void Prepare(LogWriter& w, const std::string& settings, const char* base = "vxtest") {
        if (!settings.empty()) dir.Write(std::string(base) + ".ini", settings);
        w.SetModuleFolder(dir.path16());
    }
    std::string LogPath(const char* base = "vxtest") {
        return dir.path() + "logs/" + base + ".log";
    }
    std::string LogText(const char* base = "vxtest") {
        return dir.Read(std::string("logs/") + base + ".log");
    }
    std::string Settings(const std::string& more = "") {
        return "LogPath=" + dir.path() + "logs\n" + more;
    }

    testutil::TempFolder dir;
};

TEST_F(LogTest, RecordLayout) {
    LogWriter w;
    Prepare(w, Settings());
    w.Configure(u"vxtest", 0, 0, true);
    w.WriteMessage(u"first");
    EXPECT_FALSE(dir.Exists("logs/vxtest.log"));  // a message alone stays in memory
    w.WriteStep(u"second");
    w.WriteException(u"quote \" and\nline feed");
    std::string text = LogText();
    EXPECT_EQ(MaskTimes(text),
              "[\n"
              "{\"time\":\"T\", \"type\":\"消息\", \"data\":\"first\"},\n"
              "{\"time\":\"T\", \"type\":\"运行步骤\", \"data\":\"second\"},\n"
              "{\"time\":\"T\", \"type\":\"异常\", \"data\":\"quote \\\" and\\nline feed\"}\n"
              "]\n\n");
    EXPECT_TRUE(testutil::IsJsonFile(LogPath()));

    w.WriteMessage(u"after the flush");
    w.Finish();
    std::string finished = LogText();
    ASSERT_GE(finished.size(), 4u);
    EXPECT_EQ(finished.substr(finished.size() - 4), "\n]\n\n");

    // The next record starts a new record list, which joins the array in the file.
    w.WriteException(u"again");
    w.Finish();
    EXPECT_EQ(testutil::JsonArrayLength(LogPath()), 5);
    EXPECT_EQ(w.GetLogFilePath(), dir.path16() + u"logs/vxtest.log");
}

TEST_F(LogTest, OpeningAndClosingRecords) {
    SetLangText(29080, u"报表服务器已经启动。");
    SetLangText(29081, u"报表服务器已经停止运行");
    LogWriter w;
    Prepare(w, Settings(), "vxsrv");
    w.Configure(u"vxsrv", 29080, 29081, true);
    w.Finish();
    std::string text = LogText("vxsrv");
    std::string opening = "报表服务器已经启动。" + Utf16ToUtf8(GetVersionInfoText()) + "," +
                          Utf16ToUtf8(GetBuildDateText());
    EXPECT_NE(text.find("\"type\":\"运行步骤\", \"data\":\"" + opening + "\"}"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"data\":\"报表服务器已经停止运行\"}\n]\n\n"), std::string::npos);
    EXPECT_EQ(testutil::JsonArrayLength(LogPath("vxsrv")), 2);
}

TEST_F(LogTest, Settings) {
    struct Case {
        std::string settings;
        int64_t limit;
        bool on;
    };
    const Case kCases[] = {
        {"", 5242880, true},
        {"MaxFileSize=0.5\n", 524288, true},
        {"MaxFileSize=2\nWriteLog=T\n", 2097152, true},
        {"WriteLog=t\n", 5242880, false},                          // only "T" turns logging on
        {"WriteLog=F\nWriteLog=T\n", 5242880, true},               // later lines win
        {"writelog=F\nno equals sign\nOther=1\n", 5242880, true},  // names are case-sensitive
        {"MaxFileSize=-3\n", 0, true},
    };
    for (const Case& c : kCases) {
        LogWriter w;
        Prepare(w, Settings(c.settings));
        w.Configure(u"vxtest", 0, 0, true);
        EXPECT_EQ(w.GetSizeLimit(), c.limit) << c.settings;
        EXPECT_EQ(w.IsLoggingOn(), c.on) << c.settings;
        w.Finish();
    }
    // A folder given with its separator does not get a second one.
    LogWriter w;
    Prepare(w, "LogPath=" + dir.path() + "other/\n");
    w.Configure(u"vxtest", 0, 0, true);
    EXPECT_EQ(w.GetLogFilePath(), dir.path16() + u"other/vxtest.log");
    w.Finish();
    // A relative folder lies in the module's folder.
    LogWriter relative;
    Prepare(relative, "LogPath=rel/logs\n");
    relative.Configure(u"vxtest", 0, 0, true);
    EXPECT_EQ(relative.GetLogFilePath(), dir.path16() + u"rel/logs/vxtest.log");
}

TEST_F(LogTest, RecordsBeforeConfigureCanBeDropped) {
    LogWriter w;
    Prepare(w, Settings());
    w.DropRecordsUntilConfigured(true);
    w.WriteException(u"early");
    EXPECT_FALSE(w.IsInitialized());
    w.Configure(u"vxtest", 0, 0, true);
    w.WriteException(u"late");
    w.Finish();
    std::string text = LogText();
    EXPECT_EQ(text.find("early"), std::string::npos);
    EXPECT_NE(text.find("late"), std::string::npos);
    EXPECT_FALSE(dir.Exists("log"));  // nothing went to the default vxdesk log
}

TEST_F(LogTest, LoggingOffWritesNothing) {
    LogWriter w;
    Prepare(w, Settings("WriteLog=F\n"));
    w.Configure(u"vxtest", 0, 0, true);
    w.WriteException(u"not written");
    w.Finish();
    EXPECT_FALSE(dir.Exists("logs"));  // not even the folder
}

TEST_F(LogTest, DefaultFolders) {
    LogWriter w;
    Prepare(w, "");
    w.Configure(u"vxtest", 0, 0, true);
    EXPECT_EQ(w.GetLogFilePath(), dir.path16() + u"log/vxtest.log");
    w.Finish();

    // A module folder that cannot take files: the user's state folder.
    const char* savedState = std::getenv("XDG_STATE_HOME");
    std::string saved = savedState ? savedState : "";
    setenv("XDG_STATE_HOME", (dir.path() + "state").c_str(), 1);
    LogWriter elsewhere;
    elsewhere.SetModuleFolder(u"/nonexistent-vexil-module/");
    elsewhere.WriteException(u"to the state folder");
    elsewhere.Finish();
    EXPECT_EQ(elsewhere.GetLogFilePath(), dir.path16() + u"state/vexil/log/vxdesk.log");
    EXPECT_TRUE(testutil::IsJsonFile(dir.path() + "state/vexil/log/vxdesk.log"));
    if (savedState)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

TEST_F(LogTest, OversizedFileIsMovedAsideAtTheFirstRecord) {
    dir.Write("logs/vxtest.log", "[\n" + std::string(2000, ' ') + "\n]\n\n");
    dir.Write("logs/vxtest_bak.log", "old backup");
    LogWriter w;
    Prepare(w, Settings("MaxFileSize=0.001\n"));  // 1,048 bytes
    w.Configure(u"vxtest", 0, 0, true);
    w.WriteException(u"fresh");
    EXPECT_EQ(dir.Read("logs/vxtest_bak.log").size(), 2000u + 6);  // the old backup is replaced
    EXPECT_EQ(testutil::JsonArrayLength(LogPath()), 1);
}

TEST_F(LogTest, RotationWhenABatchPassesTheLimit) {
    LogWriter w;
    Prepare(w, Settings("MaxFileSize=0.002\n"));  // 2,097 bytes
    w.Configure(u"vxtest", 0, 0, true);
    for (int i = 0; i < 40; ++i) w.WriteException(u"record number " + std::u16string(40, u'x'));
    w.Finish();
    ASSERT_TRUE(dir.Exists("logs/vxtest_bak.log"));
    EXPECT_TRUE(testutil::IsJsonFile(dir.path() + "logs/vxtest_bak.log"));
    EXPECT_LE(dir.Read("logs/vxtest_bak.log").size(), 2097u + 200u);
    if (dir.Exists("logs/vxtest.log")) {
        EXPECT_TRUE(testutil::IsJsonFile(LogPath()));
    }
}

// A flush counts the batch it writes: the file's size plus the batch's length in characters
// exactly at the limit keeps the file; one character more moves the file, batch included, aside.
TEST_F(LogTest, RotationCountsThePendingBatch) {
    const int64_t limit = 2097;  // MaxFileSize=0.002
    const struct {
        int past;  // characters of the second batch past the limit
        bool rotated;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        testutil::TempFolder folder;
        dir.Write("vxtest.ini", "LogPath=" + folder.path() + "logs\nMaxFileSize=0.002\n");
        LogWriter w;
        w.SetModuleFolder(dir.path16());
        w.Configure(u"vxtest", 0, 0, true);
        w.SetFlushThreshold(1 << 20);
        for (int i = 0; i < 10; ++i) w.WriteMessage(u"record " + std::u16string(80, u'x'));
        w.Flush();
        const std::string log = folder.path() + "logs/vxtest.log";
        const std::string bak = folder.path() + "logs/vxtest_bak.log";
        const int64_t size = static_cast<int64_t>(folder.Read("logs/vxtest.log").size());
        ASSERT_LT(size, limit);
        // One message record: {"time":"<19>", "type":"消息", "data":"<n>"} is 54 + n characters.
        const int64_t n = limit - size - 54 + c.past;
        w.WriteMessage(std::u16string(static_cast<size_t>(n), u'y'));
        w.Flush();
        EXPECT_EQ(folder.Exists("logs/vxtest_bak.log"), c.rotated) << c.past;
        EXPECT_EQ(folder.Exists("logs/vxtest.log"), !c.rotated) << c.past;
        EXPECT_EQ(testutil::JsonArrayLength(c.rotated ? bak : log), 11) << c.past;
    }
}

TEST_F(LogTest, BufferedRecordsAreWrittenPastTheThreshold) {
    LogWriter w;
    Prepare(w, Settings());
    w.SetFlushThreshold(1500);  // a record of 100 units takes 154
    w.Configure(u"vxtest", 0, 0, true);
    for (int i = 0; i < 9; ++i) w.WriteMessage(std::u16string(100, u'm'));
    EXPECT_FALSE(dir.Exists("logs/vxtest.log"));
    for (int i = 0; i < 3; ++i) w.WriteMessage(std::u16string(100, u'm'));
    EXPECT_TRUE(dir.Exists("logs/vxtest.log"));  // no exception record, no Finish
    w.Finish();
    EXPECT_EQ(testutil::JsonArrayLength(LogPath()), 12);
}

TEST_F(LogTest, ForeignFileIsKeptAsideNotExtended) {
    dir.Write("logs/vxtest.log", "[\n{\"time\":\"x\"");  // cut short
    LogWriter w;
    Prepare(w, Settings());
    w.Configure(u"vxtest", 0, 0, true);
    w.WriteException(u"new");
    EXPECT_EQ(testutil::JsonArrayLength(LogPath()), 1);
    EXPECT_EQ(dir.Read("logs/vxtest_bak.log"), "[\n{\"time\":\"x\"");
}

TEST_F(LogTest, DataIsEscapedAndFreeOfSecrets) {
    LogWriter w;
    Prepare(w, Settings());
    w.Configure(u"vxtest", 0, 0, true);
    std::u16string lone(u"lone surrogate ");
    lone += static_cast<char16_t>(0xD800);
    w.WriteMessage(lone);
    w.WriteMessage(u"tab\tcontrol\x01 backslash\\ 中文 😀");
    w.WriteMessage(u"Server=db;UID=sa;PWD=topsecret");
    w.WriteMessage(u"http://admin:hunter2@host/x?key=1");
    w.Finish();
    std::string text = LogText();
    EXPECT_TRUE(testutil::IsJsonFile(LogPath())) << text;
    EXPECT_EQ(text.find("topsecret"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("UID=***;PWD=***"), std::string::npos);
    EXPECT_NE(text.find("中文 😀"), std::string::npos);
}

// The threads race to initialise the writer with their first records.
// Threaded tests also run in the ThreadSanitizer build (their suite names end in "Threads").
using LogThreads = LogTest;

TEST_F(LogThreads, ManyThreadsWriteWholeRecords) {
    LogWriter w;
    Prepare(w, Settings(), "vxdesk");
    w.SetFlushThreshold(4096);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&w, t] {
            for (int i = 0; i < 100; ++i) {
                if (i % 25 == 0)
                    w.WriteException(u"exception " + std::u16string(1, u'a' + t));
                else
                    w.WriteMessage(u"message " + std::u16string(1, u'a' + t));
            }
        });
    }
    for (auto& t : threads) t.join();
    w.Finish();
    EXPECT_EQ(testutil::JsonArrayLength(LogPath("vxdesk")), 800);
}

TEST_F(LogTest, HeadlessEngineUIMessagesBecomeRecords) {
    LogWriter& w = GetLogWriter();
    w.Finish();
    Prepare(w, Settings(), "vxdesk");
    SetEngineUI(nullptr);
    EXPECT_EQ(GetEngineUI().ShowMessage(u"an error", kMbIconError, nullptr), kIdOk);
    EXPECT_EQ(GetEngineUI().AskYesNo(u"a question", nullptr), kIdNo);
    SetLangText(26541, u"从 '%s' 读入报表模板失败。错误提示：%s");
    GetEngineUI().ShowNetworkFailure(26541, u"http://h/t.vxf", u"timeout", nullptr);
    GetEngineUI().StartProgress(u"progress");
    GetEngineUI().StopProgress();
    w.Finish();
    std::string text = LogText("vxdesk");
    EXPECT_NE(text.find("\"type\":\"异常\", \"data\":\"an error\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"type\":\"消息\", \"data\":\"a question\""), std::string::npos);
    EXPECT_NE(
        text.find("\"type\":\"异常\", \"data\":\"从 'http://h/t.vxf' 读入报表模板失败。错误提示："
                  "timeout\""),
        std::string::npos);
    EXPECT_EQ(text.find("progress"), std::string::npos);
    EXPECT_EQ(testutil::JsonArrayLength(LogPath("vxdesk")), 3);
    w.SetModuleFolder(u"");
}

}  // namespace
