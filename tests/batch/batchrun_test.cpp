// vxbatchrun as a user runs it: its console lines, exit statuses and the files it writes. Each
// case runs the program in a fresh process from a folder of its own. The cases that need a real
// PDF of a report run only in builds configured with VEXIL_E2E (they need page generation and
// the PDF pass); the others run always.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/tempfolder.h"
#include "support/barcodecases.h"
#include "support/imagejudge.h"
#include "support/tocpdf.h"

#ifndef VX_E2E
#define VX_E2E 0
#endif

namespace {

const std::string kProgram = std::string(VX_BUILD_DIR) + "/tests/vxbatchrun";
const std::string kSamples = std::string(VX_SOURCE_DIR) + "/samples/";
const std::string kFixtures = std::string(VX_FIXTURES_DIR) + "/batch/";

struct Outcome {
    std::string out;
    int status = -1;
};

// Runs vxbatchrun with the arguments (already quoted for the shell) in `dir` and the locale. A
// run that hangs is stopped after five minutes (status 124).
Outcome BatchRun(const testutil::TempFolder& dir, const std::string& args,
             const std::string& env = "LC_ALL=C.UTF-8") {
    Outcome r;
    int raw = 0;
    r.out = testutil::RunCommand("cd '" + dir.path() + "' && timeout 300 env " + env + " '" +
                                     kProgram + "' " + args + " 2>&1",
                                 &raw);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char kModuleReport[] = "\nModule Architecture = 报表服务器 linux64 _LP64\nModule Version = ";
const char kCreated[] = "Report object created successfully.\n";

TEST(BatchRun, ActionsUsageTextsAndExitStatuses) {
    struct Case {
        const char* args;
        const char* first;  // what the output starts with
        int status;
    };
    const Case kCases[] = {
        {"-v", "Start outputting version information of the report server...\n", 0},
        {"-h", "usage: vxbatchrun -action setupPath outPath\n", 2},
        {"", "usage: vxbatchrun -action setupPath outPath\n", 2},
        {"-x a b", "usage: vxbatchrun -action setupPath outPath\n", 2},
        {"-gen_short a b c", "usage: vxbatchrun -gen_short setupPath dir filename type\n", 2},
        {"-gen_short '\"\"'", "usage: vxbatchrun -gen_short setupPath dir filename type\n", 2},
        {"-gen_short x '' name pdf", "usage: vxbatchrun -gen_short setupPath dir filename type\n",
         2},
        {"-gen_short x '\"\"' name pdf",
         "usage: vxbatchrun -gen_short setupPath dir filename type\n", 2},
        {"-gen_full a.vxf a.txt out.pdf",
         "usage: vxbatchrun -gen_full path_file_vxf path_file_txt path_file_out type\n", 2},
        {"-gen_full '' a.txt out.pdf pdf",
         "usage: vxbatchrun -gen_full path_file_vxf path_file_txt path_file_out type\n", 2},
        {"-m a b", "Reading the batch list 'a/Samples/Reports/program/ReportListJson.txt' failed", 1},
        {"-create a b", kCreated, 0},
    };
    testutil::TempFolder dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const Outcome r = BatchRun(dir, c.args);
        EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out;
        EXPECT_EQ(r.status, c.status);
        // The module report once, then the time span last.
        EXPECT_EQ(Count(r.out, kModuleReport), 1) << r.out;
        EXPECT_TRUE(Contains(r.out, std::string(kCreated) + "time span = ")) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
    }
    // Actions outside the single export name their folders: the setup folder's samples and the
    // output folder given, with "/" added.
    const Outcome r = BatchRun(dir, "-create /opt/vx out");
    EXPECT_TRUE(Contains(r.out, "\nReport Template File Path = /opt/vx/Samples/Reports/\n"
                                "Export FilePath = out/\n\n"))
        << r.out;
    EXPECT_FALSE(Contains(BatchRun(dir, "-v").out, "Report Template File Path"));
}

TEST(BatchRun, ExportsThatWriteNoFileExitWithOne) {
    testutil::TempFolder dir;
    dir.Write("t.vxf", "{\"Version\":\"7.0.0.0\",\"PageHeader\":{}}");
    dir.Write("broken.vxf", "{\"Version\": [");
    // Templates the reader gives up on: a syntax error, a cut file, an empty one, no JSON.
    dir.Write("commas.vxf", "{\"Version\":\"7.0.0.0\",,\"PageHeader\":{}}");
    dir.Write("cut.vxf", "{\"Version\":\"7.0.0.0\",\"PageHeader\":{\"Height\":1}");
    dir.Write("empty.vxf", "");
    dir.Write("prose.vxf", "This is no template, only a line of text.\n");
    // A template's first key must be its Version.
    dir.Write("late.vxf", "{\"Title\":\"x\",\"Version\":\"7.0.0.0\"}");
    dir.Write("bad.txt", "<xml><row><a>1</a></row>");
    struct Case {
        const char* args;
        const char* line;    // a line the output holds
        const char* reason;  // a part of the library's reason, printed on the next line
    };
    const char* kDamaged = "遇到无法解析的数据，报表模板已经被破坏";
    const Case kCases[] = {
        {"-gen_full missing.vxf d.txt out/x.pdf pdf",
         "Loading report template file 'missing.vxf' failed.\n",
         "从文件 'missing.vxf' 读入报表模板失败，错误提示：打开文件 'missing.vxf' 失败"},
        {"-gen_full broken.vxf d.txt out/x.pdf pdf",
         "Loading report template file 'broken.vxf' failed.\n", kDamaged},
        {"-gen_full commas.vxf d.txt out/x.pdf pdf",
         "Loading report template file 'commas.vxf' failed.\n", kDamaged},
        {"-gen_full cut.vxf d.txt out/x.pdf pdf",
         "Loading report template file 'cut.vxf' failed.\n", kDamaged},
        {"-gen_full empty.vxf d.txt out/x.pdf pdf",
         "Loading report template file 'empty.vxf' failed.\n", ""},
        {"-gen_full prose.vxf d.txt out/x.pdf pdf",
         "Loading report template file 'prose.vxf' failed.\n", kDamaged},
        {"-gen_full late.vxf d.txt out/x.pdf pdf",
         "Loading report template file 'late.vxf' failed.\n", kDamaged},
        {"-gen_full t.vxf bad.txt out/x.pdf pdf", "Loading report data file 'bad.txt' failed.\n",
         "解析不成功"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const Outcome r = BatchRun(dir, c.args);
        EXPECT_TRUE(Contains(r.out, std::string(c.line) + "Reason: ")) << r.out;
        EXPECT_TRUE(Contains(r.out, c.reason)) << r.out;
        EXPECT_EQ(Count(r.out, "Reason: "), 1) << r.out;
        EXPECT_FALSE(Contains(r.out, "Reason: \n")) << r.out;
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(dir.Exists("out/x.pdf"));
        EXPECT_FALSE(dir.Exists("t.xlsx"));
        EXPECT_TRUE(Contains(r.out, kCreated));  // the module report still follows
    }
}

// Without a data file the report exports without data; a data file named but missing still
// makes the exit status 1.
TEST(BatchRun, NoDataFileIsNoError) {
    testutil::TempFolder dir;
    dir.Write("t.vxf", "{\"Version\":\"7.0.0.0\",\"PageHeader\":{}}");
    struct Case {
        const char* args;
        const char* line;
        const char* file;
        int status;
    };
    const Case kCases[] = {
        {"-gen_full t.vxf none.txt out/x.xls xls", "Report: t.vxf, 无数据文件, 导出：out/x.xls\n",
         "out/x.xls", 1},
        {"-gen_full t.vxf '\"\"' out/y.xls xls", "Report: t.vxf, 无数据文件, 导出：out/y.xls\n",
         "out/y.xls", 0},
        {"-gen_short '\"\"' . t XLSX", "Report: ./t.vxf, 无数据文件, 导出：./t.xlsx\n", "t.xlsx",
         0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const Outcome r = BatchRun(dir, c.args);
        EXPECT_TRUE(Contains(r.out, c.line)) << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(dir.Exists(c.file));
    }
}

// A module that cannot start (no language files beside the library) makes no report: the
// creation test and an export both exit with 1, and the console says why.
TEST(BatchRun, AModuleThatCannotStartExitsWithOne) {
    testutil::TempFolder dir;
    const std::filesystem::path lib = std::filesystem::path(kProgram).parent_path() / "libvxsrvlib.so";
    std::filesystem::copy_file(kProgram, dir.path() + "/vxbatchrun");
    std::filesystem::copy_file(lib, dir.path() + "/libvxsrvlib.so.7");  // its soname
    ASSERT_FALSE(std::filesystem::exists(dir.path() + "/lang"));
    dir.Write("t.vxf", "{\"Version\":\"7.0.0.0\",\"PageHeader\":{}}");
    for (const char* args : {"-create a b", "-gen_full t.vxf '\"\"' x.pdf pdf"}) {
        SCOPED_TRACE(args);
        int raw = 0;
        const std::string out = testutil::RunCommand(
            "cd '" + dir.path() + "' && env LC_ALL=C.UTF-8 ./vxbatchrun " + args + " 2>&1", &raw);
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << out;
        EXPECT_TRUE(Contains(out, "Failed to initialize lang resource")) << out;
        EXPECT_TRUE(Contains(out, "Create report failed, please view log file to find reason.\n"))
            << out;
        EXPECT_FALSE(Contains(out, kCreated)) << out;
        EXPECT_FALSE(dir.Exists("x.pdf"));
    }
}

// The console uses the locale's code set: in a GB18030 locale the Chinese labels are GB18030.
TEST(BatchRun, ConsoleTextsInTheLocalesCodeSet) {
    testutil::TempFolder dir;
    int status = 0;
    testutil::RunCommand("localedef -i zh_CN -f GB18030 '" + dir.path() +
                             "zh_CN.GB18030' > /dev/null 2>&1",
                         &status);
    if (!dir.Exists("zh_CN.GB18030")) GTEST_SKIP() << "localedef cannot make zh_CN.GB18030 here";
    dir.Write("t.vxf", "{\"Version\":\"7.0.0.0\",\"PageHeader\":{}}");
    const Outcome r = BatchRun(dir, "-gen_full t.vxf none.txt x.xls xls",
                           "LOCPATH='" + dir.path() + "' LC_ALL=zh_CN.GB18030");
    // "无数据文件" and "报表服务器" in GB18030.
    EXPECT_TRUE(Contains(r.out, "Report: t.vxf, \xCE\xDE\xCA\xFD\xBE\xDD\xCE\xC4\xBC\xFE, "))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "Module Architecture = \xB1\xA8\xB1\xED\xB7\xFE\xCE\xF1\xC6\xF7"))
        << r.out;
    EXPECT_EQ(r.status, 1);
}

// ---- Cases that need a real PDF of a report

class BatchRunPdf : public testing::Test {
protected:
    void SetUp() override {
        if (!VX_E2E) GTEST_SKIP() << "needs page generation and the PDF pass (VEXIL_E2E)";
    }
    std::string Tool(const std::string& command) {
        return testutil::RunCommand("cd '" + dir.path() + "' && " + command + " 2>&1");
    }
    testutil::TempFolder dir;
};

TEST_F(BatchRunPdf, FullExportWritesACheckedPdf) {
    for (const char* env : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        SCOPED_TRACE(env);
        const Outcome r = BatchRun(dir,
                               "-gen_full '" + kSamples + "orders.vxf' '" + kSamples +
                                   "orders.xml' out/x.pdf pdf",
                               env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(Contains(r.out, "Report: " + kSamples + "orders.vxf, ")) << r.out;
        EXPECT_TRUE(Contains(r.out, "out/x.pdf\n")) << r.out;
        ASSERT_TRUE(dir.Exists("out/x.pdf"));
        int status = 0;
        testutil::RunCommand("qpdf --check '" + dir.path() + "out/x.pdf' > /dev/null 2>&1",
                             &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(Contains(Tool("pdfinfo out/x.pdf"), "595.276 x 841.89 pts (A4)"));
        const std::string fonts = Tool("pdffonts out/x.pdf");
        EXPECT_FALSE(Contains(fonts, " no  ")) << fonts;  // every font embedded
        // The Chinese text of the plain and the bold boxes comes from one fallback subset.
        size_t fallback = 0;
        for (size_t p = fonts.find("WenQuanYiZenHei"); p != std::string::npos;
             p = fonts.find("WenQuanYiZenHei", p + 1))
            ++fallback;
        EXPECT_EQ(fallback, 1u) << fonts;
        const std::string text = Tool("pdftotext -layout out/x.pdf -");
        EXPECT_TRUE(Contains(text, "SO-1001")) << text;
        EXPECT_TRUE(Contains(text, "北京星河贸易")) << text;
        EXPECT_TRUE(Contains(text, "Page 1 of ")) << text;
        std::filesystem::remove(dir.path() + "out/x.pdf");
    }
}

// A box drawn by its custom-draw script through Report.Graphics (filled ellipse, dashed path with
// a curve, clipped gradient, label, rotated and shrunk texts) that leaves a clip, a save and a
// path open: the texts are in the PDF, the shapes stand in place and the next box is whole.
TEST_F(BatchRunPdf, CustomDrawScriptDrawsThroughTheGraphicsObject) {
    const std::string fixtures = std::string(VX_FIXTURES_DIR);
    const Outcome r = BatchRun(dir, "-gen_full '" + fixtures + "/batch/customdraw.vxf' '\"\"' out.pdf pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(dir.Exists("out.pdf"));
    int status = 0;
    testutil::RunCommand("qpdf --check '" + dir.path() + "out.pdf' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string text = Tool("pdftotext out.pdf -");
    for (const char* piece : {"Script label", "Turned", "Shrunk", "Next box"})
        EXPECT_TRUE(Contains(text, piece)) << piece << "\n" << text;
    Tool("pdftoppm -r 96 -f 1 -l 1 -png out.pdf page");
    EXPECT_EQ(Tool("/usr/bin/python3 '" + fixtures + "/../server/capi_graphics_judge.py' page-1.png"),
              "ok\n");
}

// A report whose TOCReportHeader names its contents header: the contents' page comes first in
// the PDF, its lines link to the body's pages, the outline points at them too.
TEST_F(BatchRunPdf, TableOfContentsComesFirst) {
    const std::string fixtures = std::string(VX_FIXTURES_DIR) + "/export/";
    const Outcome r = BatchRun(dir, "-gen_full '" + fixtures + "toc.vxf' '" + fixtures +
                                        "toc.xml' out.pdf pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(dir.Exists("out.pdf"));
    int status = 0;
    testutil::RunCommand("qpdf --check '" + dir.path() + "out.pdf' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    tocpdf::ExpectContentsFirst(dir.path() + "out.pdf", fixtures + "pdflinks.py",
                                [](const std::vector<std::string>& argv) {
                                    std::string command;
                                    for (const std::string& a : argv) command += " '" + a + "'";
                                    return testutil::RunCommand(command + " 2>&1");
                                });
}

// The sample as an RTF document: unrtf parses it and finds the orders and the grand total.
TEST_F(BatchRunPdf, RtfExportWritesADocumentUnrtfReads) {
    const Outcome r = BatchRun(dir, "-gen_full '" + kSamples + "orders.vxf' '" + kSamples +
                                        "orders.xml' out/x.rtf rtf");
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(dir.Exists("out/x.rtf"));
    EXPECT_EQ(dir.Read("out/x.rtf").rfind("{\\rtf1\\ansi", 0), 0u);
    const std::string text = Tool("unrtf --text out/x.rtf");
    for (const char* piece : {"TITLE: Orders by customer", "SO-1001", "SO-1037", "10,726.10"})
        EXPECT_TRUE(Contains(text, piece)) << piece << "\n" << text;
}

// Data files are decoded by the program: well-formed UTF-8 (with or without its byte-order mark,
// characters of two, three and four bytes) shows as written; in a file with broken sequences
// (overlong form, encoded surrogate, stray continuation bytes) each byte the decoder skips shows
// as '?'. Files of a megabyte and more are decoded into mapped memory: the large cases pad the
// file with a comment to take that path.
TEST_F(BatchRunPdf, DataFilesShowTheirTextAndBrokenBytesAsQuestionMarks) {
    const std::string good = "Zo\xC3\xAB \xE5\x8C\x97\xE4\xBA\xAC A\xF0\x9F\x98\x80" "B";
    struct Case {
        const char* name;
        std::string bom;
        std::vector<std::pair<std::string, std::string>> customers;  // as written, as shown
        bool large = false;
    } cases[] = {
        {"well-formed", "", {{good, good}, {"Plain", "Plain"}}},
        {"well-formed with BOM", "\xEF\xBB\xBF", {{good, good}}},
        {"broken", "",
         {{"Ab\xC0\xAF" "cd", "Ab??cd"}, {"Ef\xED\xA0\x80gh", "Ef???gh"},
          {"Ij\x80kl\xBF", "Ij?kl?"}, {good, good}}},
        {"well-formed, large, with BOM", "\xEF\xBB\xBF", {{good, good}, {"Plain", "Plain"}}, true},
        {"broken, large", "", {{"Ab\xC0\xAF" "cd", "Ab??cd"}, {good, good}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rows;
        int n = 0;
        for (const auto& [raw, shown] : c.customers)
            rows += "<row><Customer>" + raw + "</Customer><OrderNo>SO-" + std::to_string(++n) +
                    "</OrderNo><Qty>1</Qty><Price>1.00</Price><Amount>1.00</Amount></row>\n";
        if (c.large) rows += "<!--" + std::string(1100000, 'x') + "-->\n";
        dir.Write("d.xml", c.bom + "<xml>\n" + rows + "</xml>\n");
        const Outcome r = BatchRun(dir, "-gen_full '" + kSamples + "orders.vxf' d.xml d.pdf pdf");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string text = Tool("pdftotext -layout d.pdf -");
        for (const auto& [raw, shown] : c.customers)
            EXPECT_TRUE(Contains(text, shown)) << shown << "\n" << text;
    }
}

TEST_F(BatchRunPdf, TypesAndWriteFailures) {
    const std::string args = "'" + kSamples + "orders.vxf' '" + kSamples + "orders.xml' ";
    // pdf-s: fonts not embedded.
    Outcome r = BatchRun(dir, "-gen_full " + args + "s.pdf pdf-s");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(Tool("pdffonts s.pdf"), " no  "));
    // An output that cannot be written: the writer's message, no file, status 1.
    dir.Write("blocker", "a file where a folder is needed");
    r = BatchRun(dir, "-gen_full " + args + "blocker/x.pdf pdf");
    EXPECT_TRUE(Contains(r.out, "error occured, msg:")) << r.out;
    EXPECT_TRUE(Contains(r.out, kCreated));
    EXPECT_EQ(r.status, 1);
    // The short form: folder + name + the type's extension.
    std::filesystem::copy_file(kSamples + "orders.vxf", dir.path() + "o.vxf");
    std::filesystem::copy_file(kSamples + "orders.xml", dir.path() + "o.txt");
    r = BatchRun(dir, "-gen_short '\"\"' . o pdf-c");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dir.Exists("o.pdf"));
}

// Reports whose scripts made a script runtime end the process cleanly, run after run: every run
// exits with 0 and writes its PDF. So do the model fixtures exported without data.
TEST_F(BatchRunPdf, ScriptedReportsEndCleanlyRunAfterRun) {
    const std::string fixtures = std::string(VX_FIXTURES_DIR) + "/";
    const std::string scripted = "-gen_full '" + fixtures + "server/scripted.json' '" + fixtures +
                                 "server/scripted.xml' s.pdf pdf";
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        const Outcome r = BatchRun(dir, scripted);
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(dir.Exists("s.pdf"));
        if (run == 0) {
            const std::string text = Tool("pdftotext -layout s.pdf -");
            EXPECT_TRUE(Contains(text, "Scripted 42")) << text;
            EXPECT_TRUE(Contains(text, "of 2")) << text;
        }
        std::filesystem::remove(dir.path() + "s.pdf");
    }
    for (const char* fixture : {"grid_roundtrip.json", "controls_roundtrip.json"}) {
        SCOPED_TRACE(fixture);
        for (int run = 0; run < 3; ++run) {
            const Outcome r =
                BatchRun(dir, "-gen_full '" + fixtures + "model/" + fixture + "' '\"\"' f.pdf pdf");
            // Both export: the status is 0 and the PDF is there, whole.
            EXPECT_TRUE(Contains(r.out, "导出：f.pdf\n")) << r.out;
            EXPECT_EQ(r.status, 0) << r.out;
            ASSERT_TRUE(dir.Exists("f.pdf")) << r.out;
            EXPECT_TRUE(Contains(Tool("qpdf --check f.pdf"), "No syntax or stream encoding errors"));
            std::filesystem::remove(dir.path() + "f.pdf");
        }
    }
}

// A template in the reader's lenient form (members apart by blanks alone, commas before closing
// brackets) loads and exports.
TEST_F(BatchRunPdf, LenientTemplateFormLoads) {
    dir.Write("lenient.vxf",
              "{\"Version\":\"7.0.0.0\" \"PageHeader\":{\"Height\":1,\"Control\":[{\"Type\":"
              "\"StaticBox\",\"Name\":\"H\",\"Width\":8,\"Height\":0.8,\"Text\":\"Lenient "
              "form\",},],},}");
    const Outcome r = BatchRun(dir, "-gen_full lenient.vxf '\"\"' l.pdf pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(Tool("pdftotext l.pdf -"), "Lenient form"));
}

// A data file given on the command line that cannot be read: the template's own data are used
// and the report is exported as ever ("无数据文件"), but the status is 1 so that a script sees it.
// With no data file given the status stays 0.
TEST_F(BatchRunPdf, AGivenDataFileThatCannotBeReadExportsButExitsWithOne) {
    std::filesystem::create_directory(dir.path() + "folder.xml");
    const struct {
        const char* data;
        int status;
    } cases[] = {{"missing.xml", 1}, {"folder.xml", 1}, {"'\"\"'", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const Outcome r =
            BatchRun(dir, "-gen_full '" + kSamples + "orders.vxf' " + c.data + " o.pdf pdf");
        EXPECT_TRUE(Contains(r.out, "orders.vxf, 无数据文件, 导出：o.pdf\n")) << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(dir.Exists("o.pdf"));
        std::filesystem::remove(dir.path() + "o.pdf");
    }
}

// A cross table exported end to end: months become columns under their titles, each region one
// row with its amounts (nothing where a month has none) and its total.
// The words of the line that starts with `first` (words: runs separated by two blanks or more).
std::vector<std::string> LineWords(const std::string& text, const std::string& first) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find(first, at)) != std::string::npos) {
        const size_t start = text.rfind('\n', at);
        const size_t lead = start == std::string::npos ? 0 : start + 1;
        if (text.find_first_not_of(' ', lead) == at) break;
        ++at;
    }
    if (at == std::string::npos) return out;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    size_t w = 0;
    while ((w = line.find_first_not_of(' ', w)) != std::string::npos) {
        const size_t e = line.find("  ", w);
        out.push_back(line.substr(w, e == std::string::npos ? std::string::npos : e - w));
        w = e;
    }
    return out;
}

TEST_F(BatchRunPdf, CrossTableExportsItsGeneratedColumns) {
    const std::string grid =
        R"("Recordset":{"Field":[{"Name":"Region"},{"Name":"Month"},)"
        R"({"Name":"Amount","Type":"Float","Format":"0.00"}]},)"
        R"("Column":[{"Name":"Region","Width":3},{"Name":"Amount","Width":2.5},)"
        R"({"Name":"Total","Width":2.5}],)"
        R"("ColumnContent":{"ColumnContentCell":[{"Column":"Region","DataField":"Region"},)"
        R"({"Column":"Amount","DataField":"Amount"},{"Column":"Total","DataField":"Amount"}]},)"
        R"("ColumnTitle":{"ColumnTitleCell":[{"GroupTitle":false,"Column":"Region","Text":"Region"},)"
        R"({"GroupTitle":false,"Column":"Amount","Text":"Month [#Month#]"},)"
        R"({"GroupTitle":false,"Column":"Total","Text":"Total"}]},)";
    const std::string crossTab = R"("CrossTab":{"HCrossFields":"Month","VCrossFields":"Region","TotalCols":1)";
    auto templateText = [&](bool totalFirst) {
        return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},)"
               R"("DetailGrid":{"IsCrossTab":true,)" +
               grid + crossTab + (totalFirst ? R"(,"HTotalAtFirst":true)" : "") + "}}}";
    };
    std::string rows;
    const char* data[][3] = {{"North", "1", "5"}, {"South", "2", "7.5"}, {"North", "2", "3"},
                             {"East", "3", "4"},  {"North", "1", "2"}};
    for (const auto& d : data)
        rows += std::string("<row><Region>") + d[0] + "</Region><Month>" + d[1] +
                "</Month><Amount>" + d[2] + "</Amount></row>\n";
    dir.Write("d.xml", "<xml>\n" + rows + "</xml>\n");
    using Words = std::vector<std::string>;
    for (const bool totalFirst : {false, true}) {
        SCOPED_TRACE(totalFirst ? "total first" : "total last");
        dir.Write("c.vxf", templateText(totalFirst));
        const Outcome r = BatchRun(dir, "-gen_full c.vxf d.xml c.pdf pdf");
        ASSERT_EQ(r.status, 0) << r.out;
        int status = 0;
        testutil::RunCommand("qpdf --check '" + dir.path() + "c.pdf' > /dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
        const std::string text = Tool("pdftotext -layout c.pdf -");
        if (!totalFirst) {
            EXPECT_EQ(LineWords(text, "Region"), (Words{"Region", "Month 1", "Month 2", "Month 3", "Total"}))
                << text;
            EXPECT_EQ(LineWords(text, "East"), (Words{"East", "4.00", "4.00"})) << text;
            EXPECT_EQ(LineWords(text, "North"), (Words{"North", "7.00", "3.00", "10.00"})) << text;
            EXPECT_EQ(LineWords(text, "South"), (Words{"South", "7.50", "7.50"})) << text;
            // A missing month leaves its column empty: East's amount stands under month 3.
            const size_t title = text.find("Month 3") - text.rfind('\n', text.find("Month 3"));
            const size_t east = text.find("4.00") - text.rfind('\n', text.find("4.00"));
            EXPECT_LT(east > title ? east - title : title - east, 4u) << text;
        } else {
            EXPECT_EQ(LineWords(text, "Region"), (Words{"Region", "Total", "Month 1", "Month 2", "Month 3"}))
                << text;
            EXPECT_EQ(LineWords(text, "North"), (Words{"North", "10.00", "7.00", "3.00"})) << text;
        }
    }
}

// A detail recordset read from a SQLite database through ODBC (no data file: a data text would
// fill the recordset in its place): ':minAmount' is bound and '::sortCol' places a column list in
// ORDER BY.
TEST_F(BatchRunPdf, DatabaseRowsInTheOrderTheParametersAsk) {
    int status = 0;
    testutil::RunCommand(
        "sqlite3 '" + dir.path() + "sales.db' \"CREATE TABLE sales(name VARCHAR(20), amount "
        "DOUBLE); INSERT INTO sales VALUES('Alpha', 5), ('Bravo', 40), ('Charlie', 25), "
        "('Delta', 40), ('Echo', 12);\"",
        &status);
    ASSERT_EQ(status, 0);
    const auto templateText = [&](const std::string& sortCol) {
        return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},)"
               R"("Parameter":[{"Name":"minAmount","DataType":"Float","Value":"12"},)"
               R"({"Name":"sortCol","Value":")" +
               sortCol +
               R"("}],"DetailGrid":{"Recordset":{"ConnectionString":"DRIVER=SQLite3;Database=)" +
               dir.path() +
               R"(sales.db","QuerySQL":"SELECT name, amount FROM sales WHERE amount >= )"
               R"(:minAmount ORDER BY ::sortCol",)"
               R"("Field":[{"Name":"name"},{"Name":"amount","Type":"Float","Format":"0.00"}]},)"
               R"("Column":[{"Name":"Name","Width":4},{"Name":"Amount","Width":3}],)"
               R"("ColumnContent":{"ColumnContentCell":[{"Column":"Name","DataField":"name"},)"
               R"({"Column":"Amount","DataField":"amount"}]}}})";
    };
    dir.Write("db.vxf", templateText("amount DESC, name"));
    const Outcome r = BatchRun(dir, "-gen_full db.vxf none.xml db.pdf pdf");
    ASSERT_TRUE(dir.Exists("db.pdf")) << r.out;
    const std::string text = Tool("pdftotext -layout db.pdf -");
    const size_t bravo = text.find("Bravo"), delta = text.find("Delta"),
                 charlie = text.find("Charlie"), echo = text.find("Echo");
    ASSERT_NE(echo, std::string::npos) << text;
    EXPECT_LT(bravo, delta) << text;
    EXPECT_LT(delta, charlie) << text;
    EXPECT_LT(charlie, echo) << text;
    EXPECT_FALSE(Contains(text, "Alpha")) << "below the minimum: " << text;
    EXPECT_TRUE(Contains(text, "40.00")) << text;

    // A sort text that is no column list refuses the query: nothing runs, the table stays.
    dir.Write("bad.vxf", templateText("1; DROP TABLE sales"));
    BatchRun(dir, "-gen_full bad.vxf none.xml bad.pdf pdf");
    EXPECT_EQ(testutil::RunCommand("sqlite3 '" + dir.path() + "sales.db' 'SELECT COUNT(*) FROM sales'"),
              "5\n");
}

TEST_F(BatchRunPdf, MonthPeriodTableWithQuarterSubtotalsAndShares) {
    // Months from the report's parameters B and E (January has no record but still makes an
    // item), a subtotal per quarter with its share of the row, the row total and its share of the
    // grand total. The quarter titles are the date field's display text, made by its
    // GetDisplayText script; the month titles format the same date.
    const std::string report =
        R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},)"
        R"("Parameter":[{"Name":"B","DataType":"DateTime","Value":"2023-11-01"},)"
        R"({"Name":"E","DataType":"DateTime","Value":"2024-02-29"}],)"
        R"("DetailGrid":{"IsCrossTab":true,)"
        R"("Recordset":{"Field":[{"Name":"Region"},{"Name":"Date","Type":"DateTime",)"
        R"("GetDisplayTextScript":"var s = Sender.AsString; Sender.DisplayText = s.substr(0, 4) + )"
        R"(' Q' + Math.floor((parseInt(s.substr(5, 2), 10) + 2) / 3);"},)"
        R"({"Name":"Amount","Type":"Float","Format":"0.00"}]},)"
        R"("Column":[{"Name":"Region","Width":2},{"Name":"Amount","Width":2},)"
        R"({"Name":"Sub","Width":2},{"Name":"Total","Width":2},{"Name":"Share","Width":2}],)"
        R"("ColumnContent":{"ColumnContentCell":[{"Column":"Region","DataField":"Region"},)"
        R"({"Column":"Amount","DataField":"Amount"},{"Column":"Sub","DataField":"Amount"},)"
        R"({"Column":"Total","DataField":"Amount"},{"Column":"Share","DataField":"Amount"}]},)"
        R"("ColumnTitle":{"ColumnTitleCell":[{"GroupTitle":false,"Column":"Region","Text":"Region"},)"
        R"({"GroupTitle":true,"Name":"Q","Text":"[#Date#]","ColumnTitleCell":[)"
        R"({"GroupTitle":false,"Column":"Amount","Text":"[#Date:yyyy-MM#]"}]},)"
        R"({"GroupTitle":true,"Name":"QS","Text":"[#Date#]","ColumnTitleCell":[)"
        R"({"GroupTitle":false,"Column":"Sub","Text":"Subtotal"}]},)"
        R"({"GroupTitle":false,"Column":"Total","Text":"Total"},)"
        R"({"GroupTitle":false,"Column":"Share","Text":"Share"}]},)"
        R"("CrossTab":{"HCrossFields":"Date","VCrossFields":"Region","HCrossPeriodType":"Month",)"
        R"("BeginDateParameter":"B","EndDateParameter":"E","SubtotalCols":1,"TotalCols":2,)"
        R"("HPercentColumns":"Sub","TotalVPercentColumns":"Share"}}})";
    dir.Write("p.vxf", report);
    dir.Write("p.xml",
              "<xml>\n"
              "<row><Region>North</Region><Date>2023-11-05</Date><Amount>10</Amount></row>\n"
              "<row><Region>North</Region><Date>2023-12-20 14:00:00</Date><Amount>30</Amount></row>\n"
              "<row><Region>North</Region><Date>2024-01-10</Date><Amount>40</Amount></row>\n"
              "<row><Region>South</Region><Date>2023-11-11</Date><Amount>5</Amount></row>\n"
              "<row><Region>South</Region><Date>2024-02-29</Date><Amount>35</Amount></row>\n"
              "<row><Region>South</Region><Date>2024-03-01</Date><Amount>99</Amount></row>\n"
              "</xml>\n");
    const Outcome r = BatchRun(dir, "-gen_full p.vxf p.xml p.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    int status = 0;
    testutil::RunCommand("qpdf --check '" + dir.path() + "p.pdf' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string text = Tool("pdftotext -layout p.pdf -");
    using Words = std::vector<std::string>;
    // One quarter title over each quarter's months and subtotal.
    EXPECT_EQ(Count(text, "2023 Q4"), 1) << text;
    EXPECT_EQ(Count(text, "2024 Q1"), 1) << text;
    EXPECT_TRUE(Contains(text, "2023-11")) << text;
    EXPECT_EQ(Count(text, "Subtotal"), 2) << text;
    EXPECT_EQ(LineWords(text, "North"),
              (Words{"North", "10.00", "30.00", "50%", "40.00", "50%", "80.00", "66.67%"}))
        << text;
    // South's March record lies after the end date.
    EXPECT_EQ(LineWords(text, "South"),
              (Words{"South", "5.00", "12.5%", "35.00", "87.5%", "40.00", "33.33%"}))
        << text;
}

TEST_F(BatchRunPdf, CalendarPrintsItsDaysInWeekdayColumns) {
    // February 2024 under its month group: Thursday the 1st to Thursday the 29th.
    const std::string report =
        R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},)"
        R"("Parameter":[{"Name":"B","DataType":"DateTime","Value":"2024-02-01"},)"
        R"({"Name":"E","DataType":"DateTime","Value":"2024-02-29"}],)"
        R"("DetailGrid":{"IsCrossTab":true,)"
        R"("Recordset":{"Field":[{"Name":"Date","Type":"DateTime"},{"Name":"Amount","Type":"Float"}]},)"
        R"("Column":[{"Name":"Day","Width":2}],)"
        R"("ColumnContent":{"ColumnContentCell":[{"Column":"Day","FreeCell":true,"Control":[)"
        R"({"Type":"MemoBox","Text":"[#Date:d#]","Width":2,"Height":0.5}]}]},)"
        R"("ColumnTitle":{"ColumnTitleCell":[{"GroupTitle":false,"Column":"Day","Text":"Day"}]},)"
        R"("Group":[{"Name":"M","GroupHeader":{"Height":0.6,"Control":[)"
        R"({"Type":"MemoBox","Text":"[#Date:yyyy-MM#]","Width":4,"Height":0.6}]},)"
        R"("GroupFooter":{"Visible":false}}],)"
        R"("CrossTab":{"HCrossPeriodType":"Calendar","BeginDateParameter":"B","EndDateParameter":"E"}}})";
    dir.Write("k.vxf", report);
    dir.Write("k.xml", "<xml>\n<row><Date>2024-02-14 14:30:00</Date><Amount>1</Amount></row>\n</xml>\n");
    const Outcome r = BatchRun(dir, "-gen_full k.vxf k.xml k.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = Tool("pdftotext -layout k.pdf -");
    using Words = std::vector<std::string>;
    EXPECT_TRUE(Contains(text, "2024-02")) << text;
    EXPECT_EQ(Count(text, "Day"), 7) << text;
    EXPECT_EQ(LineWords(text, "4"), (Words{"4", "5", "6", "7", "8", "9", "10"})) << text;
    EXPECT_EQ(LineWords(text, "25"), (Words{"25", "26", "27", "28", "29"})) << text;
    // The first row begins on Thursday: its 1 stands under the fifth column.
    const size_t one = text.find(" 1 ");
    ASSERT_NE(one, std::string::npos) << text;
    const size_t eleven = text.find("11");
    const size_t columnOfOne = one + 1 - text.rfind('\n', one);
    const size_t columnOfEleven = eleven - text.rfind('\n', eleven);
    const size_t columnOfFifteen = text.find("15") - text.rfind('\n', text.find("15"));
    EXPECT_GT(columnOfOne, columnOfEleven) << text;
    EXPECT_LE(columnOfOne, columnOfFifteen + 1) << text;
}

// Images: a file per page for PNG and JPEG (out.png, out_1.png), named as the report's own
// export names them; one file of every page for TIFF.
TEST_F(BatchRunPdf, ImageTypesWriteAFilePerPageOrOneTiff) {
    const std::string args = "'" + kSamples + "orders.vxf' '" + kSamples + "orders.xml' ";
    struct Case {
        const char* type;
        std::vector<std::string> files;  // as written
        const char* format;              // as Pillow reads each
        size_t frames;
    } cases[] = {
        {"png", {"out.png", "out_1.png"}, "PNG", 1},
        {"jpg", {"out.jpg", "out_1.jpg"}, "JPEG", 1},
        {"tif", {"out.tif"}, "TIFF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string out = std::string("img/out.") + c.type;
        const Outcome r = BatchRun(dir, "-gen_full " + args + out + " " + c.type);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(Contains(r.out, "导出：" + out + "\n")) << r.out;
        for (const std::string& file : c.files) {
            const vxtest::ImageFacts facts = vxtest::ReadImageFacts(dir.path() + "img/" + file);
            EXPECT_EQ(facts.format, c.format) << file;
            EXPECT_EQ(facts.frames.size(), c.frames) << file;
        }
        // The sample has two pages: nothing more was written.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "img"),
                                std::filesystem::directory_iterator()),
                  static_cast<std::ptrdiff_t>(c.files.size()));
        std::filesystem::remove_all(dir.path() + "img");
    }
}

// A word of `pdftotext -bbox` output, in points from the page's top-left corner.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double CentreX() const { return (xMin + xMax) / 2; }
};

// The words pdftotext finds on one page of a PDF file.
std::vector<PdfWord> PdfWords(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    const std::string out =
        testutil::RunCommand("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf + "' - 2>&1");
    std::vector<PdfWord> words;
    for (size_t at = out.find("<word "); at != std::string::npos; at = out.find("<word ", at + 1)) {
        PdfWord w;
        if (std::sscanf(out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">",
                        &w.xMin, &w.yMin, &w.xMax, &w.yMax) != 4)
            continue;
        const size_t from = out.find('>', at) + 1;
        w.text = out.substr(from, out.find("</word>", from) - from);
        words.push_back(w);
    }
    return words;
}

double CmToPoints(double cm) {
    return cm * 72 / 2.54;
}

// Every symbology, with and without caption and in every direction, one per page: exported
// through vxbatchrun, rasterised at 300 DPI and read back by zbarimg, ZXingReader and dmtxread
// (the types no reader knows by their bar edges). On the last two pages, pdftotext finds each
// character of a character grid in its cell and each EAN-13, UPC-A and EAN-8 digit under its
// bars.
TEST_F(BatchRunPdf, BarcodesReadBackFromThePdf) {
    const std::vector<vxtest::BarcodePageCase> cases = vxtest::BarcodePageCases();
    dir.Write("codes.vxf", vxtest::BarcodePagesTemplate(cases));
    const Outcome r = BatchRun(dir, "-gen_full codes.vxf '\"\"' codes.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    int status = 0;
    testutil::RunCommand("qpdf --check '" + dir.path() + "codes.pdf' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const int pages = static_cast<int>(cases.size()) + 2;
    ASSERT_EQ(testutil::PdfPageSizes(dir.path() + "codes.pdf", pages + 1).size(),
              static_cast<size_t>(pages));
    Tool("pdftoppm -r 300 -png -l " + std::to_string(cases.size()) + " codes.pdf page");
    const int digits = pages < 10 ? 1 : pages < 100 ? 2 : 3;
    for (size_t i = 0; i < cases.size(); ++i) {
        const vxtest::BarcodePageCase& c = cases[i];
        SCOPED_TRACE("page " + std::to_string(i + 1) + ": type " + std::to_string(c.type) +
                     " direction " + std::to_string(c.direction) +
                     (c.caption ? " with caption" : ""));
        char name[32];
        std::snprintf(name, sizeof name, "page-%0*zu.png", digits, i + 1);
        ASSERT_TRUE(dir.Exists(name));
        EXPECT_EQ(vxtest::CheckBarcodePage(c, dir.path() + name, 300), "");
    }

    // The grid page: each number centred in its cell, the digits of the EAN-13 caption under
    // the bars of their module positions (15 quiet modules, then the left guard's 3).
    const std::vector<PdfWord> words = PdfWords(dir.path() + "codes.pdf", pages - 1);
    std::vector<PdfWord> cells, eans;
    for (const PdfWord& w : words) {
        const double top = w.yMin - CmToPoints(vxtest::kBarcodeMarginCm);
        (top < CmToPoints(vxtest::kEanTopCm) ? cells : eans).push_back(w);
    }
    std::string gridText;
    for (const PdfWord& w : cells) gridText += w.text;
    ASSERT_EQ(gridText, vxtest::kGridText);
    for (size_t k = 0; k < cells.size(); ++k) {
        const double centre = CmToPoints(vxtest::kBarcodeMarginCm + vxtest::kGridLeftCm +
                                         (k + 0.5) * vxtest::kGridCellCm);
        EXPECT_NEAR(cells[k].CentreX(), centre, 1.0) << cells[k].text;
    }
    std::string eanText;
    for (const PdfWord& w : eans) eanText += w.text;
    ASSERT_EQ(eanText, vxtest::kEanDigits);
    ASSERT_EQ(eans.size(), 13u);  // one word per digit
    const double m = CmToPoints(vxtest::kEanModuleCm);
    const double x0 = CmToPoints(vxtest::kBarcodeMarginCm + vxtest::kEanLeftCm) + 15 * m;
    EXPECT_NEAR(eans[0].xMax, x0 - 2 * m, 1.0);  // the first digit left of the guard
    for (size_t k = 1; k < 13; ++k) {
        // Six cells of 7 modules from module 4, then six from module 50 over 41 modules.
        const double centre =
            k <= 6 ? x0 + (4 + 7 * (k - 1) + 3.5) * m : x0 + (50 + 41.0 / 6 * (k - 7 + 0.5)) * m;
        EXPECT_NEAR(eans[k].CentreX(), centre, 1.0) << k;
    }

    // The digits page. UPC-A after 12 quiet modules: the number system digit centred in the
    // quiet zone, five cells of 7 modules from module 11 and from module 51, the check digit
    // after the 95 modules of bars. EAN-8 without a quiet zone: four cells of 7 modules from
    // module 4, then four from module 36 over 27 modules.
    std::vector<PdfWord> upc, ean8;
    for (const PdfWord& w : PdfWords(dir.path() + "codes.pdf", pages)) {
        const double top = w.yMin - CmToPoints(vxtest::kBarcodeMarginCm);
        (top < CmToPoints(vxtest::kEan8TopCm) ? upc : ean8).push_back(w);
    }
    std::string upcText, ean8Text;
    for (const PdfWord& w : upc) upcText += w.text;
    for (const PdfWord& w : ean8) ean8Text += w.text;
    ASSERT_EQ(upcText, "036000291452");
    ASSERT_EQ(ean8Text, "12345670");
    ASSERT_EQ(upc.size(), 12u);
    ASSERT_EQ(ean8.size(), 8u);
    const double left = CmToPoints(vxtest::kBarcodeMarginCm + vxtest::kEanLeftCm);
    const double u0 = left + 12 * m;
    EXPECT_NEAR(upc[0].CentreX(), u0 - 6 * m, 1.0);
    for (size_t k = 1; k <= 10; ++k) {
        const double centre =
            k <= 5 ? u0 + (11 + 7 * (k - 1) + 3.5) * m : u0 + (51 + 7 * (k - 6) + 3.5) * m;
        EXPECT_NEAR(upc[k].CentreX(), centre, 1.0) << k;
    }
    EXPECT_NEAR(upc[11].xMin, u0 + 95 * m, 1.0);
    for (size_t k = 0; k < 8; ++k) {
        const double centre =
            k < 4 ? left + (4 + 7 * k + 3.5) * m : left + (36 + 27.0 / 4 * (k - 4 + 0.5)) * m;
        EXPECT_NEAR(ean8[k].CentreX(), centre, 1.0) << k;
    }
}

// A grouped report with a chart of each of the 13 types in its group footer: some read their own
// table of the data file (filtered by the group), the others copy their group's detail records.
// The PDF passes qpdf's check and the template saves back unchanged.
TEST_F(BatchRunPdf, ChartsOfEveryTypeExport) {
    const Outcome r = BatchRun(dir, "-gen_full '" + kFixtures + "charts.vxf' '" + kFixtures +
                                        "charts.xml' charts.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    int status = 0;
    testutil::RunCommand("qpdf --check '" + dir.path() + "charts.pdf' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string text = Tool("pdftotext -layout charts.pdf -");
    for (const char* word : {"Sales by region", "North", "South", "East"})
        EXPECT_TRUE(Contains(text, word)) << word << "\n" << text;
    // The charts draw their titles, category labels from the group's records and value labels,
    // as vectors: the file holds no image.
    for (const char* word : {"BarChart", "PieChart", "Bubble", "Q1", "Q3", "Jan", "Apr", "88"})
        EXPECT_TRUE(Contains(text, word)) << word << "\n" << text;
    const std::string images = Tool("pdfimages -list charts.pdf");
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
    Tool("'" + std::string(VX_BUILD_DIR) + "/tests/tools/vxf-roundtrip' '" + kFixtures +
         "charts.vxf' back.vxf 2");
    EXPECT_EQ(Tool("cmp '" + kFixtures + "charts.vxf' back.vxf && echo same"), "same\n");
}

// A chart in the group footer bound to its own XML table (pages and hits by region), filtered
// by the footer's group: each region's chart shows that region's pages and values, and no other
// region's.
TEST_F(BatchRunPdf, GroupFooterChartsShowTheirGroupsLabels) {
    const Outcome r = BatchRun(dir, "-gen_full '" + kFixtures + "groupcharts.vxf' '" + kFixtures +
                                        "groupcharts.xml' groups.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = Tool("pdftotext -layout groups.pdf -");
    // The region's part of the page: from its first detail row to the next region's.
    const auto part = [&text](const char* region, const char* next) {
        const size_t from = text.find(std::string(region) + "  ");
        const size_t to = next ? text.find(std::string(next) + "  ") : text.size();
        return from < to && to != std::string::npos ? text.substr(from, to - from) : "";
    };
    const struct {
        const char* region;
        const char* next;
        std::vector<const char*> shown;
    } regions[] = {{"North", "South", {"Home", "News", "17", "23"}},
                   {"South", "East", {"Shop", "Blog", "31", "43"}},
                   {"East", nullptr, {"Jobs", "57"}}};
    const char* pages[] = {"Home", "News", "Shop", "Blog", "Jobs"};
    for (const auto& g : regions) {
        const std::string shown = part(g.region, g.next);
        ASSERT_FALSE(shown.empty()) << g.region << "\n" << text;
        EXPECT_EQ(Count(shown, "Visits by page"), 1) << g.region;
        for (const char* word : g.shown) EXPECT_TRUE(Contains(shown, word)) << g.region << " " << word;
        for (const char* page : pages) {
            const bool own = std::find_if(g.shown.begin(), g.shown.end(), [&](const char* w) {
                                 return std::string(w) == page;
                             }) != g.shown.end();
            if (!own) {
                EXPECT_FALSE(Contains(shown, page)) << g.region << " shows " << page;
            }
        }
    }
}

// A grouped list whose field holds HTML, judged by pdftotext, pdffonts, pdfimages and the raster of
// its page (Pillow); pictures and background pictures by address fetch nothing (a listener on the
// loopback sees no connection).
// Then a long HTML text with a 60-row table continues over pages, each word and row once.
TEST_F(BatchRunPdf, HtmlFieldsExportTheirTextStylesPicturesAndTables) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string script = "/usr/bin/python3 '" + kFixtures + "html_report.py' ";
    Tool(script + "'" + dir.path() + "' " + std::to_string(ntohs(address.sin_port)));

    Outcome r = BatchRun(dir, "-gen_full h.vxf h.xml h.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    fcntl(listener, F_SETFL, O_NONBLOCK);
    const int connection = accept(listener, nullptr, nullptr);
    EXPECT_LT(connection, 0) << "the export connected to the listener";
    if (connection >= 0) close(connection);
    close(listener);
    int status = 0;
    testutil::RunCommand("qpdf --check '" + dir.path() + "h.pdf' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string text = Tool("pdftotext h.pdf -");
    size_t at = 0;
    for (const char* part : {"Bold words", "red text", "first item", "second item",
                             "中文没有空格的文字很长", "的一段话", "picture", "c11", "c22",
                             "fetched nothing", "not repeated", "along x", "no picture",
                             "by address"}) {
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << " in order\n" << text;
        if (found != std::string::npos) at = found;
    }
    EXPECT_TRUE(Contains(Tool("pdffonts h.pdf"), "DejaVuSans-Bold"));
    Tool("pdftoppm -png -r 60 -f 1 -l 1 h.pdf page");
    int red = 0, green = 0, blue = 0, magenta = 0;
    ASSERT_EQ(std::sscanf(Tool(script + "--count page-1.png").c_str(), "%d %d %d %d", &red,
                          &green, &blue, &magenta),
              4);
    EXPECT_GT(red, 10) << "the red span";
    EXPECT_GT(green, 250) << "the data: picture, 30 x 30 pixels";
    EXPECT_GT(blue, 60) << "the table's blue border";
    EXPECT_GT(magenta, 20) << "the magenta list: markers and text";
    // Background pictures at 60 dpi (a CSS pixel is 0.625 of a raster pixel): the orange 10 x 10
    // one not repeated at 30px 6px in its yellow box, the cyan 8 x 8 one repeated along x over
    // its box's width (as wide as the yellow one), the purple colour of the one that is no picture.
    int orange[4], cyan[4], yellow[4], purple = 0;
    ASSERT_EQ(std::sscanf(Tool(script + "--boxes page-1.png").c_str(),
                          "%d %d %d %d %d %d %d %d %d %d %d %d %d", &orange[0], &orange[1],
                          &orange[2], &orange[3], &cyan[0], &cyan[1], &cyan[2], &cyan[3],
                          &yellow[0], &yellow[1], &yellow[2], &yellow[3], &purple),
              13);
    ASSERT_GE(yellow[0], 0) << "the yellow background";
    EXPECT_NEAR(orange[0] - yellow[0], 19, 2);
    EXPECT_NEAR(orange[1] - yellow[1], 4, 2);
    EXPECT_NEAR(orange[2] - orange[0] + 1, 6, 1);
    EXPECT_NEAR(orange[3] - orange[1] + 1, 6, 1);
    EXPECT_NEAR(cyan[0], yellow[0], 1);
    EXPECT_NEAR(cyan[2], yellow[2], 1);
    EXPECT_NEAR(cyan[3] - cyan[1] + 1, 5, 1);
    EXPECT_GT(purple, 1000);
    // pdfimages: the orange picture once, the cyan one many times as one image object.
    std::map<std::string, std::set<std::string>> objects;
    std::map<std::string, int> uses;
    std::istringstream list(Tool("pdfimages -list h.pdf"));
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, colour, comp, bpc, enc, interp, object;
        if (fields >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc >>
                interp >> object && type == "image") {
            objects[width + "x" + height].insert(object);
            ++uses[width + "x" + height];
        }
    }
    EXPECT_EQ(uses["10x10"], 1);
    EXPECT_GE(uses["8x8"], 30);
    EXPECT_EQ(objects["8x8"].size(), 1u);

    r = BatchRun(dir, "-gen_full l.vxf l.xml l.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(Tool("pdfinfo l.pdf"), "Pages:           2"));
    const std::string longText = Tool("pdftotext l.pdf -");
    for (int i = 1; i <= 400; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "w%03d", i);
        EXPECT_EQ(Count(longText, word), 1) << word;
    }
    for (int i = 0; i < 60; ++i) {
        char row[8];
        std::snprintf(row, sizeof row, "r%02d", i);
        EXPECT_EQ(Count(longText, row), 1) << row;
    }
    EXPECT_EQ(Count(longText, "end"), 1);
}

}  // namespace

// The workbook exports of the sample: "xlsx" writes a zip package, "xls" a compound file; both
// hold every order, and the subtotals and the grand total as numbers.
TEST_F(BatchRunPdf, WorkbookExportsHoldTheRecordsAndTotalsAsNumbers) {
    const std::string args = "'" + kSamples + "orders.vxf' '" + kSamples + "orders.xml' ";
    for (const char* kind : {"xlsx", "xls"}) {
        SCOPED_TRACE(kind);
        const std::string out = std::string("out.") + kind;
        const Outcome r = BatchRun(dir, "-gen_full " + args + out + " " + kind);
        EXPECT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(dir.Exists(out));
        EXPECT_EQ(dir.Read(out).substr(0, 4),
                  std::string(kind) == "xls" ? "\xD0\xCF\x11\xE0" : "PK\x03\x04");
        EXPECT_EQ(Tool("/usr/bin/python3 '" + std::string(VX_FIXTURES_DIR) +
                       "/batch/orders_table.py' " + kind + " '" + kSamples + "orders.xml' " + out),
                  "ok\n");
    }
}

// The table-like exports of the sample: the CSV file read with the csv module holds a row per
// order with its quantity and amount and a row per subtotal and the grand total; the text file
// a line per order ending with its amount.
TEST_F(BatchRunPdf, CsvAndTextExportsHoldTheRecordsAndTotals) {
    const std::string args = "'" + kSamples + "orders.vxf' '" + kSamples + "orders.xml' ";
    for (const char* kind : {"csv", "txt"}) {
        SCOPED_TRACE(kind);
        const std::string out = std::string("out.") + kind;
        const Outcome r = BatchRun(dir, "-gen_full " + args + out + " " + kind);
        EXPECT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(dir.Exists(out));
        EXPECT_EQ(Tool("/usr/bin/python3 '" + std::string(VX_FIXTURES_DIR) +
                       "/batch/orders_table.py' " + kind + " '" + kSamples + "orders.xml' " + out),
                  "ok\n");
    }
}
