// Message boxes, failure reports, the failure convention and the removal of secrets.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/recordingui.h"
#include "core/report.h"
#include "core/tempfolder.h"

using namespace marvane;

namespace {

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The product's own texts, from the shipped language file.
        InitLanguageTexts(LanguageFlavour::Server);
    }
    void TearDown() override {
        SetExceptionMessagesDisabled(false);
        SetNetworkFailureMessagesDisabled(false);
        SetNormalMessagesDisabled(false);
        ReleaseLangTexts();
        SetMissingLangTextPolicy(MissingLangTextPolicy::Throw);
    }
    testutil::ScopedRecordingUI ui_;
    std::vector<testutil::RecordingEngineUI::Shown>& shown() { return ui_.ui.shown; }
};

TEST_F(ReportTest, TaskExceptionTexts) {
    ShowTaskException(CmvException(kErrWrite, u"out.pdf"), "Report::AddParameter");
    ShowTaskException(CvxException(u"自定义信息"), "Report::ColumnByName");
    ShowTaskException(std::runtime_error("bad thing"), "Report::FloatControls Read");
    ShowUnknownTaskException("Report::Language Write");
    ShowTaskPreconditionError("DetailGrid::StartNewGroup", nullptr);
    ShowTaskPreconditionError("Report::Print", "no printer");
    ASSERT_EQ(shown().size(), 6u);
    const char16_t* kExpected[] = {
        u"执行‘Report::AddParameter’发生异常，任务已经中止。异常信息：向文件 'out.pdf' "
        u"写入数据失败，任务已经中止。",
        u"执行‘Report::ColumnByName’发生异常，任务已经中止。异常信息：自定义信息",
        u"执行‘Report::FloatControls Read’发生异常，任务已经中止。异常信息：发生标准C++异常，"
        u"异常信息：bad thing",
        u"执行‘Report::Language Write’发生未知的异常，任务已经中止。",
        u"不满足‘DetailGrid::StartNewGroup’执行的前提条件，任务已经中止。提示信息： ",
        u"不满足‘Report::Print’执行的前提条件，任务已经中止。提示信息： no printer",
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(shown()[i].text, kExpected[i]) << i;
        EXPECT_EQ(shown()[i].type, kMbIconError);
    }
}

TEST_F(ReportTest, SwitchesSilenceTheirClass) {
    SetExceptionMessagesDisabled(true);
    ShowTaskException(CmvException(kErrWrite, u"x"), "A::B");
    ShowUnknownTaskExceptionW(u"A::C");
    EXPECT_EQ(ShowTaskPreconditionError("A::D", "h"), 0);
    EXPECT_EQ(ShowErrorMessageBox(u"error"), 0);
    EXPECT_EQ(ShowLangErrorMessageBox(26510), 0);
    EXPECT_EQ(ShowMessageBoxIfAllowed(u"still shown", kMbIconInformation), kIdOk);
    EXPECT_EQ(shown().size(), 1u);
    SetExceptionMessagesDisabled(false);

    SetNormalMessagesDisabled(true);
    EXPECT_EQ(ShowMessageBoxIfAllowed(u"info", kMbIconInformation), 0);
    EXPECT_EQ(ShowLangMessageBoxIfAllowed(29024, kMbIconInformation), 0);
    EXPECT_EQ(ShowAsciiMessageBoxIfAllowed("info", kMbIconWarning), 0);
    EXPECT_EQ(ShowMessageBox(u"always", kMbIconWarning), kIdOk);  // not silenced by any switch
    EXPECT_EQ(shown().size(), 2u);
    SetNormalMessagesDisabled(false);

    SetNetworkFailureMessagesDisabled(true);  // file failures are silenced too
    ShowTemplateLoadError(u"/tmp/a.vxf", true, nullptr);
    ShowDataLoadError(u"http://host/data", false, nullptr);
    ShowDataFetchError(u"http://host/data", nullptr, u"x", 1);
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_TRUE(ui_.ui.failures.empty());
}

TEST_F(ReportTest, FileAndUrlFailures) {
    CmvException open(kErrOpenRead, u"/data/t.vxf");
    ShowTemplateLoadError(u"/data/t.vxf", true, &open);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text,
              u"从文件 '/data/t.vxf' 读入报表模板失败，错误提示：打开文件 '/data/t.vxf' "
              u"失败，检查文件名及文件路径是否正确。");

    ShowTemplateSaveError(u"https://u:pw@host/save?token=1", false, nullptr);
    ShowDataLoadError(u"http://host/d.json", false, nullptr);
    ASSERT_EQ(ui_.ui.failures.size(), 2u);
    EXPECT_EQ(ui_.ui.failures[0].textId, 26544);
    EXPECT_EQ(ui_.ui.failures[0].url, u"https://host/save?***");
    EXPECT_EQ(ui_.ui.failures[1].textId, 26529);
}

TEST_F(ReportTest, DataFetchErrorShowsAtMostAThousandUnits) {
    struct Case {
        size_t length;
        size_t shownUnits;
        bool ellipsis;
    };
    const Case kCases[] = {
        {1500, 1000, true}, {1000, 1000, true}, {999, 999, false}, {0, 0, false}};
    for (const Case& c : kCases) {
        shown().clear();
        std::u16string data(c.length, u'd');
        ShowDataFetchError(u"http://h/x", nullptr, data.c_str(), data.size());
        ASSERT_EQ(shown().size(), 1u);
        const std::u16string& text = shown()[0].text;
        std::u16string head = u"数据如下：\r\n";
        size_t at = text.find(head);
        ASSERT_NE(at, std::u16string::npos);
        std::u16string tail = text.substr(at + head.size());
        EXPECT_EQ(tail, std::u16string(c.shownUnits, u'd') + (c.ellipsis ? u"\n..." : u""))
            << c.length;
    }
}

TEST_F(ReportTest, HeadlessQuestionsGetTheirDefaultAnswers) {
    // The headless engine UI writes messages to the process log; switch that log off here.
    testutil::TempFolder dir;
    dir.Write("vxdesk.ini", "WriteLog=F\n");
    GetLogWriter().Finish();
    GetLogWriter().SetModuleFolder(dir.path16());
    SetEngineUI(nullptr);
    CvxHeadlessEngineUI& headless = GetHeadlessEngineUI();
    EXPECT_EQ(AskLangYesNo(26547), kIdNo);
    EXPECT_EQ(AskOkCancel(u"continue?"), kIdCancel);
    EXPECT_EQ(AskLangYesNoCancel(26044), kIdCancel);
    EXPECT_EQ(ShowMessageBox(u"note", kMbIconInformation), kIdOk);
    EXPECT_EQ(ShowMessageBox(u"which?", kMbYesNo | kMbIconQuestion), kIdNo);
    headless.SetDefaultAnswers(kIdOk, kIdYes, kIdNo);
    EXPECT_EQ(AskYesNo(u"sure?"), kIdYes);
    EXPECT_EQ(AskLangOkCancel(26547), kIdOk);
    EXPECT_EQ(AskLangYesNoCancel(26044), kIdNo);
    headless.SetDefaultAnswers(kIdCancel, kIdNo, kIdCancel);
    EXPECT_FALSE(headless.ShowPrintDialog(nullptr));
    EXPECT_FALSE(headless.ShowPageSetupDialog(nullptr));
    EXPECT_FALSE(headless.ShowExportOptionDialog(nullptr));
    SetEngineUI(&ui_.ui);
    EXPECT_FALSE(GetLogWriter().IsLoggingOn());
    GetLogWriter().Finish();
    GetLogWriter().SetModuleFolder(u"");
}

TEST_F(ReportTest, FailureConventionReturnsTheNeutralValue) {
    int r = RunGuarded("Report::AddParameter", -1,
                       []() -> int { throw CmvException(kErrWrite, u"out.pdf"); });
    EXPECT_EQ(r, -1);
    std::u16string s = RunGuarded("Report::Title Read", std::u16string(), []() -> std::u16string {
        throw 42;  // not a standard exception
    });
    EXPECT_EQ(s, u"");
    EXPECT_EQ(RunGuarded("Report::Count Read", 0, [] { return 7; }), 7);
    EXPECT_FALSE(RunGuardedVoid("Report::Clear", [] { throw std::bad_alloc(); }));
    EXPECT_TRUE(RunGuardedVoid("Report::Clear", [] {}));
    ASSERT_EQ(shown().size(), 3u);
    EXPECT_NE(shown()[0].text.find(u"Report::AddParameter"), std::u16string::npos);
    EXPECT_EQ(shown()[1].text, u"执行‘Report::Title Read’发生未知的异常，任务已经中止。");

    SetExceptionMessagesDisabled(true);
    EXPECT_EQ(RunGuarded("A::B", 5, []() -> int { throw std::runtime_error("x"); }), 5);
    EXPECT_EQ(shown().size(), 3u);
}

TEST_F(ReportTest, ReportsSurviveAMissingLanguageText) {
    ReleaseLangTexts();  // no texts at all, and missing ids throw
    ShowTaskException(CmvException(kErrWrite, u"out.pdf"), "Report::Save");
    ShowUnknownTaskException("Report::Load");
    ShowLangErrorFormatted(26540, u"/a.vxf", u"broken", nullptr);
    EXPECT_EQ(AskLangYesNo(26547), kIdYes);
    ASSERT_EQ(shown().size(), 4u);
    EXPECT_NE(shown()[0].text.find(u"Report::Save"), std::u16string::npos);
    EXPECT_NE(shown()[1].text.find(u"Report::Load"), std::u16string::npos);
    EXPECT_EQ(shown()[2].text, u"/a.vxf: broken");
}

TEST(RedactSecrets, UrlsAndConnectionTexts) {
    struct Case {
        const char16_t* text;
        const char16_t* redacted;
    };
    const Case kCases[] = {
        {u"http://user:pw@host/a?token=1", u"http://host/a?***"},
        {u"打开 'https://bob:s3cr@t@example.com:8080/r.vxf?key=abc#frag' 失败",
         u"打开 'https://example.com:8080/r.vxf?***' 失败"},
        {u"ftp://anon@files.example/x", u"ftp://files.example/x"},
        {u"http://host/page#access_token=xyz", u"http://host/page#***"},
        {u"http://host/path", u"http://host/path"},
        {u"see http://a/?q=1 and http://b/?r=2", u"see http://a/?*** and http://b/?***"},
        {u"Provider=SQLOLEDB;Data Source=db;UID=sa;PWD=secret;",
         u"Provider=SQLOLEDB;Data Source=db;UID=***;PWD=***;"},
        {u"Driver={SQL Server};Uid=me;Pwd={a;b};Database=x",
         u"Driver={SQL Server};Uid=***;Pwd=***;Database=x"},
        {u"User ID=scott; Password = tiger", u"User ID=***; Password = ***"},
        {u"连接串 'DSN=x;PASSWORD=p w' 连接失败", u"连接串 'DSN=x;PASSWORD=***' 连接失败"},
        {u"Jet OLEDB:Database Password=abc;Mode=1", u"Jet OLEDB:Database Password=***;Mode=1"},
        {u"PWD=;UID=x", u"PWD=;UID=***"},
        {u"users=5 superuser=7 uidx=3", u"users=5 superuser=7 uidx=3"},
        {u"no secrets here", u"no secrets here"},
        {u"://nothing", u"://nothing"},
    };
    for (const Case& c : kCases) {
        std::u16string once = RedactSecrets(c.text);
        EXPECT_EQ(once, c.redacted) << testing::PrintToString(std::u16string(c.text));
        EXPECT_EQ(RedactSecrets(once), once);  // applying it again changes nothing
    }
}

TEST_F(ReportTest, FailureReportsCarryNoSecrets) {
    ShowTaskException(CvxException(u"connecting 'Server=db;UID=sa;PWD=topsecret' failed"),
                      "Recordset::Open");
    ShowErrorMessageBox(u"fetch http://admin:hunter2@host/data?apikey=K failed");
    ASSERT_EQ(shown().size(), 2u);
    for (const auto& s : shown()) {
        EXPECT_EQ(s.text.find(u"topsecret"), std::u16string::npos);
        EXPECT_EQ(s.text.find(u"hunter2"), std::u16string::npos);
        EXPECT_EQ(s.text.find(u"apikey"), std::u16string::npos);
    }
}

}  // namespace
