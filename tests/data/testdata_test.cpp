// A report's test data (its template with its detail rows, saved for the developers) and the
// error reports that offer to save it: the pair reloads to the same rows, credentials stay out,
// folders that cannot be written lead to the folder dialog, and nothing is asked or written while
// the debug option is off or no person answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/lang.h"
#include "core/tempfolder.h"
#include "data/datatest.h"
#include "engine/model/chart/chart.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "engine/model/report/textoptions.h"

namespace {

using datatest::U8;

// The names are out of order, one is not ASCII, and the last row has no Amount, so a reload must
// keep order, encoding and null alike.
const char kDumpRowsXml[] =
    "<xml><row><Name>b</Name><Amount>2.5</Amount></row>"
    "<row><Name>张三</Name><Amount>7</Amount></row><row><Name>c</Name></row></xml>";

// Gives the permission bits alone, or -1 when stat fails, so a missing file never matches an
// expected mode.
int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class TestDataTest : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // The tests compare with these wordings after the report code has filled in each %s; 26552
        // with ExportToPDF, for one, begins "执行‘ExportToPDF’发生未知的异常".
        marvane::SetLangText(26552, u"执行‘%s’发生未知的异常，任务已经中止。");
        marvane::SetLangText(26547, u"是否将报表数据进行保存？");
        marvane::SetLangText(26011, u"报表模板数据无法解析。");
        marvane::SetLangText(27000, u"文本文件");
        marvane::SetLangText(26528, u"未能从 '%s' 载入报表数据，错误提示：%s");
        marvane::SetLangText(26535, u"没有定义参数‘%s’，打开查询SQL失败。");
        vexil::SetTestDumpEnabled(true);
        // The private test-data folder lies in the test's own state folder.
        const char* state = std::getenv("XDG_STATE_HOME");
        // Copied before setenv below, which may invalidate the pointer from getenv. The flag
        // beside it tells a variable that was unset from one set to an empty text.
        savedState_ = state ? state : "";
        hadState_ = state != nullptr;
        ::setenv("XDG_STATE_HOME", (files.path() + "state").c_str(), 1);
        // The recordset reads its rows from this file: with the connection string XML, QuerySQL
        // holds a file path instead of a query.
        files.Write("rows.xml", kDumpRowsXml);
        vexil::CVXRecordset* rs = grid->GetRecordset();
        rs->AddField(u"Name", vexil::kFieldString);
        rs->AddField(u"Amount", vexil::kFieldFloat);
        rs->ConnectionString = u"XML";
        rs->QuerySQL = files.path16() + u"rows.xml";
        // A planted password: the saved template is later searched for it.
        report.ConnectionString = u"DRIVER=x;UID=owner;PWD=topsecret";
    }
    void TearDown() override {
        // Some tests end with the option off, so it is switched on again here.
        vexil::SetTestDumpEnabled(true);
        if (hadState_)
            ::setenv("XDG_STATE_HOME", savedState_.c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }
    // The rows of a report's detail recordset after a run, as "name/amount;...".
    static std::string Rows(vexil::CVXReport& r) {
        // A failed run gives a text that matches no expected rows. Otherwise all names come first
        // and then all amounts, as in "b;张三;c | 2.500000;7.000000;<null>"; both are copied out
        // before DestroyData drops the rows.
        if (!r.GenerateData()) return "<no run>";
        vexil::CVXRecordset* rs = r.GetDetailGrid()->GetRecordset();
        std::string out = U8(datatest::Column(*rs, u"Name", u';')) + " | " +
                          U8(datatest::Column(*rs, u"Amount", u';'));
        r.DestroyData();
        return out;
    }

    testutil::TempFolder files;
    std::string savedState_;
    bool hadState_ = false;
};

TEST_F(TestDataTest, ThePairReloadsFromItsFolderToTheSameRows) {
    const std::string original = Rows(report);
    ASSERT_EQ(original, "b;张三;c | 2.500000;7.000000;<null>");
    // A chart-free report with a sub-report-free tree: the report's own connection goes, the
    // detail recordset reads the dumped rows.
    vexil::CVXControl* chart = report.EnsurePageHeader()->Controls.Add(vexil::vxctChart);
    ASSERT_NE(chart, nullptr);
    // In this connection string syntax braces quote a value and }} stands for one }, so the
    // semicolon inside belongs to the password. Masking must find the real closing brace, not stop
    // at the first } or semicolon.
    chart->AsChart()->GetRecordset()->ConnectionString = u"DSN=charts;PWD={a}}b;c}";
    // Rows has already destroyed its data, so the report runs again and is saved while its rows
    // are loaded.
    ASSERT_TRUE(report.GenerateData());
    ASSERT_TRUE(report.SaveTestData(files.path16() + u"dump", true));
    report.DestroyData();
    // Back at zero, which shows that saving leaves no run open behind it.
    EXPECT_EQ(report.RunCounter, 0);

    const std::string folder = files.path() + "dump";
    // Both files may be read and written by their owner alone, as they hold the report's rows and
    // template.
    EXPECT_EQ(Mode(folder + "/vexil7.txt"), 0600);
    EXPECT_EQ(Mode(folder + "/vexil7.vxf"), 0600);
    const std::string templateText = files.Read("dump/vexil7.vxf");
    // rfind with position 0 tests the beginning only: the three bytes of the mark, then the
    // opening brace.
    EXPECT_EQ(templateText.rfind("\xEF\xBB\xBF{", 0), 0u) << "plain JSON after a byte order mark";
    EXPECT_EQ(templateText.find("topsecret"), std::string::npos);
    EXPECT_EQ(templateText.find("a}}b"), std::string::npos) << "a chart's password";
    // Only the password is replaced by stars; the data source name stays readable.
    EXPECT_NE(templateText.find("DSN=charts;PWD=******"), std::string::npos);
    // The path of the original data must be gone, or the reload below could read the old file and
    // pass without the dumped rows.
    EXPECT_EQ(templateText.find("rows.xml"), std::string::npos);
    ASSERT_FALSE(recording.ui.shown.empty());
    EXPECT_EQ(U8(recording.ui.shown.back().text),
              "报表模板与数据保存至文件 " + folder + "/vexil7.vxf 与 " + folder + "/vexil7.txt");

    // A new report, so the rows can come only from the saved pair and not from anything left in
    // the first one.
    vexil::CVXReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile((files.path16() + u"dump/vexil7.vxf").c_str()));
    EXPECT_EQ(Rows(reloaded), original);
}

TEST_F(TestDataTest, WithoutADetailGridOnlyTheTemplate) {
    vexil::CVXReport plain;
    ASSERT_TRUE(plain.SaveTestData(files.path16() + u"plain", false));
    EXPECT_TRUE(files.Exists("plain/vexil7.vxf"));
    // With no detail rows to write, no data file appears, and the message names the template
    // alone.
    EXPECT_FALSE(files.Exists("plain/vexil7.txt"));
    EXPECT_EQ(U8(recording.ui.shown.back().text),
              "报表模板与数据保存至文件 " + files.path() + "plain/vexil7.vxf");
}

TEST_F(TestDataTest, UnwritableFoldersLeadToTheFolderDialog) {
    // "d:" is the private folder; a file in the way makes it unwritable.
    files.Write("state", "not a folder");
    // A plain file cannot have a folder beneath it, so creating blocked/sub fails even for a user
    // with full rights.
    files.Write("blocked", "not a folder");
    recording.ui.folderAnswer = files.path16() + u"blocked/sub";
    EXPECT_FALSE(report.QuickSaveTestData(false));
    // The dialog is recorded before the failure message, hence the fixed positions 0 and 1; the
    // size is checked before they are indexed.
    ASSERT_GE(recording.ui.shown.size(), 2u);
    EXPECT_EQ(U8(recording.ui.shown[0].text), "选择保存报表测试数据的目录");
    EXPECT_NE(U8(recording.ui.shown[1].text)
                  .find("保存测试数据到目录文件 '" + files.path() + "blocked/sub',失败"),
              std::string::npos)
        << U8(recording.ui.shown[1].text);

    // A folder that can be written: saved there.
    recording.ui.shown.clear();
    recording.ui.folderAnswer = files.path16() + u"chosen";
    EXPECT_TRUE(report.QuickSaveTestData(false));
    EXPECT_TRUE(files.Exists("chosen/vexil7.vxf"));
    EXPECT_TRUE(files.Exists("chosen/vexil7.txt"));

    // The private folder when it can be written: 0700.
    std::filesystem::remove(files.path() + "state");
    // With the blocking file removed, the private folder is created with its parents. The dialog's
    // answer still names another folder, so finding the template here shows that it was not used.
    EXPECT_TRUE(report.QuickSaveTestData(false));
    EXPECT_EQ(Mode(files.path() + "state/vexil/testdata"), 0700);
    EXPECT_TRUE(files.Exists("state/vexil/testdata/vexil7.vxf"));

    vexil::SetTestDumpEnabled(false);
    EXPECT_FALSE(report.QuickSaveTestData(false)) << "nothing while the debug option is off";
}

TEST_F(TestDataTest, ErrorReportsAskOnlyAnInteractiveUIWhileDebugging) {
    recording.ui.folderAnswer = files.path16() + u"asked";
    // The question needs both conditions: an interactive UI and the debug option. Each of the
    // other two cases lacks one of them.
    const struct {
        bool interactive;
        bool debug;
        bool asked;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        recording.ui.shown.clear();
        recording.ui.interactive = c.interactive;
        vexil::SetTestDumpEnabled(c.debug);
        // Two error reports per case: without a question they leave exactly two records, in this
        // order.
        report.ReportUnknownError(u"ExportToPDF");
        report.ReportGenerateError(26535, u"detail");
        const std::string first = U8(recording.ui.shown.at(0).text);
        EXPECT_EQ(first.rfind("执行‘ExportToPDF’发生未知的异常，任务已经中止。", 0), 0u) << first;
        if (c.asked) {
            EXPECT_EQ(recording.ui.shown[0].type, 0x24) << "a yes/no question";
            EXPECT_NE(first.find("是否将报表数据进行保存？"), std::string::npos);
            EXPECT_TRUE(files.Exists("asked/vexil7.vxf")) << "Yes saves where the dialog says";
        } else {
            ASSERT_EQ(recording.ui.shown.size(), 2u) << "one record each, nothing asked";
            // The mask compares the icon alone, whatever other bits the message type carries.
            EXPECT_EQ(recording.ui.shown[0].type & marvane::kMbIconMask, marvane::kMbIconError);
            EXPECT_EQ(first.find("是否将报表数据进行保存？"), std::string::npos);
            EXPECT_EQ(U8(recording.ui.shown[1].text).rfind("没有定义参数‘detail’", 0), 0u);
        }
        // Removed after each case, so that files saved by one cannot be taken for those of the
        // next.
        std::filesystem::remove_all(files.path() + "asked");
    }
}

TEST_F(TestDataTest, UndecodableTemplatesAreOfferedForSaving) {
    const std::string path = files.path() + "broken.txt";
    // The answer that the recorded save dialog will give; the broken template should end up there.
    recording.ui.saveAnswer = marvane::Utf8ToUtf16(path);
    recording.ui.interactive = true;
    vexil::CVXReport r;
    // The text is valid JSON but lacks a version, which is enough for the load to fail.
    EXPECT_FALSE(r.LoadFromStr(u"{\"Name\": \"no version\"}"));
    ASSERT_GE(recording.ui.shown.size(), 2u) << U8(recording.ui.shown.at(0).text);
    EXPECT_EQ(recording.ui.shown[0].type, 0x24);
    // After the question comes the save dialog, recorded with the file name it proposes.
    EXPECT_EQ(U8(recording.ui.shown[1].text), "vexil_error.txt");
    // The rejected text is saved unchanged behind a byte order mark, so it can be examined exactly
    // as it was received.
    EXPECT_EQ(files.Read("broken.txt"), "\xEF\xBB\xBF{\"Name\": \"no version\"}");

    // Without a person to answer: one error record, no file.
    std::filesystem::remove(path);
    recording.ui.interactive = false;
    recording.ui.shown.clear();
    EXPECT_FALSE(r.LoadFromStr(u"{\"Name\": \"no version\"}"));
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_EQ(recording.ui.shown[0].type & marvane::kMbIconMask, marvane::kMbIconError);
    EXPECT_FALSE(files.Exists("broken.txt"));
}

// A page engine whose generator is at work.
struct BusyPageEngine : vexil::CvxPageEngine {
    using CvxPageEngine::CvxPageEngine;
    // This answer alone makes the report count as busy; no pages need to be generated for the
    // test.
    bool HasPageGenerator() const override { return true; }
};

TEST_F(TestDataTest, RefusedWhilePagesAreGenerated) {
    marvane::SetLangText(26532, u"不满足‘%s’执行的前提条件，任务已经中止。提示信息： %s");
    vexil::SetPageEngineFactory(
        [](vexil::CVXReport* owner) -> std::unique_ptr<vexil::CvxPageEngine> {
            return std::make_unique<BusyPageEngine>(owner);
        });
    // Built while the factory is set, so it takes its busy engine on construction. The factory is
    // reset right after, which keeps reports built later from getting that engine.
    vexil::CVXReport busy;
    vexil::SetPageEngineFactory(nullptr);
    EXPECT_FALSE(busy.SaveTestData(files.path16() + u"busy", false));
    // The refusal comes before any writing: not even the target folder is created.
    EXPECT_FALSE(files.Exists("busy"));
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(U8(recording.ui.shown[0].text).find("Pages are being generated"), std::string::npos);
}

}  // namespace
