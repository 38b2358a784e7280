// The batches of vxbatchrun: the batch list reader and the result writer on their own, then the
// program over a Samples tree made in a temporary folder, its output judged by independent tools
// (qpdf, pdftotext, Pillow, openpyxl, xlrd, Python's csv, xmllint, unrtf).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batchsamples.h"
#include "core/tempfolder.h"
#include "listreader.h"
#include "resultwriter.h"
#include "textio.h"

namespace {

using batchtest::BatchOutcome;
using batchtest::Holds;
using batchtest::Occurrences;

class BatchSamples : public batchtest::BatchSamples {};

// ---- The batch list reader

TEST(BatchList, GroupsItemsAndWhatIsSkipped) {
    std::vector<std::string> notes;
    const vxbatch::BatchList list = vxbatch::ParseBatchList(
        uR"([{"Items":[{"Name":"a","Data":"Orders"},{"Name":"b"}]},
             {"Dir":"sub\\x","Items":[{"Name":12,"Data":{"x":1}}, 7, {"Name":"c"}]},
             {"Dir":"y","Items":{"Name":"d"}},
             "not a group",
             {"Dir":["z"],"Items":[]}])",
        notes);
    ASSERT_EQ(list.groups.size(), 3u);
    EXPECT_EQ(list.groups[0].dir, u"");
    ASSERT_EQ(list.groups[0].items.size(), 2u);
    EXPECT_EQ(list.groups[0].items[0].name, u"a");
    EXPECT_EQ(list.groups[0].items[0].data, u"Orders");
    EXPECT_EQ(list.groups[0].items[1].data, u"");
    // Backslashes become slashes; a literal counts as its text, an object or array as missing.
    EXPECT_EQ(list.groups[1].dir, u"sub/x");
    ASSERT_EQ(list.groups[1].items.size(), 2u);
    EXPECT_EQ(list.groups[1].items[0].name, u"12");
    EXPECT_EQ(list.groups[1].items[0].data, u"");
    EXPECT_EQ(list.groups[1].items[1].name, u"c");
    EXPECT_EQ(list.groups[2].dir, u"");
    EXPECT_EQ(vxbatch::GroupFolder(u"T/", list.groups[0]), u"T/");
    EXPECT_EQ(vxbatch::GroupFolder(u"T/", list.groups[1]), u"T/sub/x/");
    // One line for each thing skipped, naming its place.
    const std::vector<std::string> expected = {
        "Batch list: item 2 of group 2 is not an object, skipped.\n",
        "Batch list: \"Items\" of group 3 is not an array, skipped.\n",
        "Batch list: group 4 is not an object, skipped.\n"};
    EXPECT_EQ(notes, expected);

    struct Bad {
        const char16_t* text;
        const char* reason;
    };
    for (const Bad& bad : {Bad{u"{\"Items\":[]}", "not a JSON array"},
                           Bad{u"[{\"Items\":[}]", "not valid JSON"}, Bad{u"", "not valid JSON"}}) {
        try {
            vxbatch::ParseBatchList(bad.text, notes);
            ADD_FAILURE() << "accepted: " << bad.reason;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(Holds(e.what(), bad.reason)) << e.what();
        }
    }
}

// Names and folders that would leave the template folder (or, as output names, the output
// folder) are refused with a note; names below it, and dots inside a name, are not.
TEST(BatchList, NamesAndFoldersOutsideTheirFolderAreSkipped) {
    std::vector<std::string> notes;
    const vxbatch::BatchList list = vxbatch::ParseBatchList(
        uR"([{"Dir":"../up","Items":[{"Name":"a"}]},
             {"Dir":"/abs","Items":[{"Name":"a"}]},
             {"Dir":"ok\\..\\..","Items":[{"Name":"a"}]},
             {"Dir":"ok","Items":[{"Name":"../../escape"},{"Name":"/tmp/abs"},
                                  {"Name":"sub\\..\\..\\x"},{"Name":"C:\\win"},
                                  {"Name":"a","Data":"/../../x"},{"Name":"in/sub"},
                                  {"Name":"..dots..","Data":"v1..2"}]}])",
        notes);
    ASSERT_EQ(list.groups.size(), 1u);
    EXPECT_EQ(list.groups[0].dir, u"ok");
    ASSERT_EQ(list.groups[0].items.size(), 2u);
    EXPECT_EQ(list.groups[0].items[0].name, u"in/sub");
    EXPECT_EQ(list.groups[0].items[1].name, u"..dots..");
    const std::vector<std::string> expected = {
        "Batch list: the folder '../up' of group 1 is not below the template folder, skipped.\n",
        "Batch list: the folder '/abs' of group 2 is not below the template folder, skipped.\n",
        "Batch list: the folder 'ok/../..' of group 3 is not below the template folder, "
        "skipped.\n",
        "Batch list: item 1 of group 4 names '../../escape', which is not below its folder, "
        "skipped.\n",
        "Batch list: item 2 of group 4 names '/tmp/abs', which is not below its folder, "
        "skipped.\n",
        "Batch list: item 3 of group 4 names 'sub\\..\\..\\x', which is not below its folder, "
        "skipped.\n",
        "Batch list: item 4 of group 4 names 'C:\\win', which is not below its folder, "
        "skipped.\n",
        "Batch list: item 5 of group 4 names '/../../x', which is not below its folder, "
        "skipped.\n"};
    EXPECT_EQ(notes, expected);

    struct Case {
        const char16_t* folder;
        const char16_t* path;
        bool below;
    };
    for (const Case& c : {Case{u"/o/auto/", u"/o/auto/pdf/r.pdf", true},
                          Case{u"/o/auto/", u"/o/auto/pdf/../../x.pdf", false},
                          Case{u"/o/auto/", u"/o/auto/./pdf//r.pdf", true},
                          Case{u"/o/auto/", u"/o/autox/r.pdf", false},
                          Case{u"/o/auto/", u"/o/auto/", false},
                          Case{u"out/auto/", u"out/auto/pdf/r.pdf", true},
                          Case{u"out/auto/", u"out/auto/../../../r.pdf", false},
                          Case{u"../o/", u"../o/r.pdf", false}})
        EXPECT_EQ(vxbatch::IsBelowFolder(c.folder, c.path), c.below)
            << vxbatch::ToUtf8(c.path);
}

TEST(BatchList, ReadsUtf16FilesAndNamesAMissingOne) {
    testutil::TempFolder dir;
    // UTF-16LE with its byte-order mark, a name outside ASCII.
    const std::u16string text = u"[{\"Items\":[{\"Name\":\"报表\"}]}]";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    dir.Write("list.txt", bytes);
    std::vector<std::string> notes;
    const vxbatch::BatchList list = vxbatch::ReadBatchList(dir.path16() + u"list.txt", notes);
    ASSERT_EQ(list.groups.size(), 1u);
    ASSERT_EQ(list.groups[0].items.size(), 1u);
    EXPECT_EQ(list.groups[0].items[0].name, u"报表");
    EXPECT_THROW(vxbatch::ReadBatchList(dir.path16() + u"none.txt", notes), std::runtime_error);
}

// Large data files in every encoding the program reads come out as the same UTF-16 text. The
// UTF-8 ones are decoded block by block as they are read: characters of two, three and four bytes
// run across the blocks' edges. A file with a broken sequence (near its end, in its middle, near
// its start) shows each byte of that sequence as '?'.
TEST(FileText, LargeFilesInEveryEncodingGiveTheSameText) {
    testutil::TempFolder dir;
    const std::string unit8 = "a\xE5\x8C\x97\xF0\x9F\x98\x80\xC3\xA9";  // a 北 😀 é
    const std::u16string unit16 = u"a\u5317\U0001F600\u00E9";
    std::string utf8;
    std::u16string text;
    while (utf8.size() < (size_t{3} << 20)) {
        utf8 += unit8;
        text += unit16;
    }
    auto utf16 = [&](bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t c : text) {
            const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return bytes;
    };
    // The 😀 of the unit at `at` (0..1) of the way through with its last byte broken: its four
    // bytes show as '?'.
    auto broken = [&](double at) {
        const size_t unit = static_cast<size_t>(at * static_cast<double>(utf8.size() / 10 - 1));
        std::string bytes = utf8;
        bytes[unit * 10 + 7] = '\xFF';
        return std::pair{bytes, text.substr(0, unit * 5 + 2) + u"????" + text.substr(unit * 5 + 4)};
    };
    const std::u16string cutText = text + u"??";
    const struct {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"utf-8", utf8, text},
        {"utf-8 with mark", "\xEF\xBB\xBF" + utf8, text},
        {"utf-8 ending in a cut character", utf8 + "\xE5\x8C", cutText},
        {"utf-16le", utf16(true), text},
        {"utf-16be", utf16(false), text},
        {"broken utf-8 at the end", broken(1).first, broken(1).second},
        {"broken utf-8 in the middle", broken(0.5).first, broken(0.5).second},
        {"broken utf-8 near the start", broken(0.001).first, broken(0.001).second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("d.xml", c.bytes);
        vxbatch::FileText file;
        file.Read(dir.path16() + u"d.xml");
        const std::u16string read(file.c_str());
        ASSERT_EQ(read.size(), c.expected.size());
        EXPECT_TRUE(read == c.expected);
    }
}

// ---- The result writer

// Collects what the writer prints while it lives.
class PrintCapture {
public:
    PrintCapture() {
        vxbatch::SetPrintSink([this](std::string_view text) { text_ += text; });
    }
    ~PrintCapture() { vxbatch::SetPrintSink(nullptr); }
    std::string Take() { return std::exchange(text_, std::string()); }

private:
    std::string text_;
};

TEST(BatchResultWriter, SizeDotsAndResultLines) {
    testutil::TempFolder dir;
    PrintCapture printed;
    vxbatch::ResultWriter writer;
    const std::vector<unsigned char> bytes(70000, 'x');
    vxbatch::ExportBlocks result;
    result.blocks.emplace_back(bytes.data(), bytes.size());
    result.dataSize = bytes.size();
    const std::u16string out = dir.path16() + u"pdf/r.pdf";

    // Writing off: the size as dots, 273 of them, four full lines and 17 without a line end.
    writer.writeFiles = false;
    EXPECT_TRUE(writer.Write(&result, u"t.vxf", out, "PDF"));
    const std::string dots = std::string(64, '.') + "\n";
    EXPECT_EQ(printed.Take(),
              "Export PDF 't.vxf' SkipWriteToFile succeeded.\n"
              "Data Size is 70000 bytes, In order to avoid frequent writing to disk, the data is "
              "not written to the file.\n" +
                  dots + dots + dots + dots + std::string(17, '.'));
    EXPECT_FALSE(dir.Exists("pdf"));
    for (size_t size : {size_t{0}, size_t{255}}) {
        result.dataSize = size;
        EXPECT_TRUE(writer.Write(&result, u"t.vxf", out, "PDF"));
        const std::string text = printed.Take();
        EXPECT_EQ(text.substr(text.size() - 10), "the file.\n") << size;
    }
    EXPECT_EQ(vxbatch::SizeDots(256 * 64), dots);
    EXPECT_FALSE(writer.Write(nullptr, u"t.vxf", out, "PDF"));
    EXPECT_EQ(printed.Take(), "Export PDF 't.vxf' failed.\n");

    // Writing on: the file and its line; a failed export writes nothing.
    writer.writeFiles = true;
    result.dataSize = bytes.size();
    EXPECT_TRUE(writer.Write(&result, u"t.vxf", out, "PDF"));
    EXPECT_EQ(printed.Take(), "Export PDF 't.vxf' to '" + dir.path() + "pdf/r.pdf' succeeded.\n");
    EXPECT_EQ(dir.Read("pdf/r.pdf"), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(writer.Write(nullptr, u"t.vxf", dir.path16() + u"pdf/none.pdf", "PDF"));
    EXPECT_EQ(printed.Take(), "Export PDF 't.vxf' to '" + dir.path() + "pdf/none.pdf' failed.\n");
    EXPECT_FALSE(dir.Exists("pdf/none.pdf"));
    // Only the file itself is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "pdf"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(BatchResultWriter, PagesToNumberedFilesAndWriteFailures) {
    testutil::TempFolder dir;
    PrintCapture printed;
    vxbatch::ResultWriter writer;
    const std::string pages[] = {"page one", "page two", "page three"};
    vxbatch::ExportBlocks result;
    for (const std::string& page : pages) {
        result.blocks.emplace_back(reinterpret_cast<const unsigned char*>(page.data()),
                                   page.size());
        result.dataSize += page.size();
    }
    EXPECT_TRUE(writer.Write(&result, u"t.vxf", dir.path16() + u"img/r.png", ".png"));
    EXPECT_EQ(dir.Read("img/r.png"), "page one");
    EXPECT_EQ(dir.Read("img/r_1.png"), "page two");
    EXPECT_EQ(dir.Read("img/r_2.png"), "page three");
    printed.Take();

    // A folder that cannot be made: the writer's message, then the result line with "failed".
    dir.Write("blocker", "a file where a folder is needed");
    EXPECT_FALSE(writer.Write(&result, u"t.vxf", dir.path16() + u"blocker/r.png", ".png"));
    const std::string text = printed.Take();
    EXPECT_EQ(
        text.rfind("error occured, msg:cannot write file '" + dir.path() + "blocker/r.png'", 0), 0u)
        << text;
    EXPECT_TRUE(Holds(text, "Export .png 't.vxf' to '" + dir.path() + "blocker/r.png' failed.\n"))
        << text;

    // An output path that leaves the writer's folder writes nothing.
    writer.folder = dir.path16() + u"img/";
    EXPECT_FALSE(writer.Write(&result, u"t.vxf", dir.path16() + u"img/../out.png", ".png"));
    EXPECT_EQ(printed.Take(), "error occured, msg:the output path is not below the output folder '" +
                                  dir.path() + "img/'\nExport .png 't.vxf' to '" + dir.path() +
                                  "img/../out.png' failed.\n");
    EXPECT_FALSE(dir.Exists("out.png"));
    EXPECT_TRUE(writer.Write(&result, u"t.vxf", dir.path16() + u"img/sub/r.png", ".png"));
}

// Writing over what is at the output's name: a file (whose other name keeps the old bytes), a
// link (replaced, its target untouched) and a pipe (replaced without being opened, which would
// wait for a writer) all end as the new file with the usual permissions and nothing else left in
// the folder; a folder at the name fails with the reason and stays.
TEST(BatchResultWriter, ReplacesWhatIsAtTheNameOnlyByTheWholeNewFile) {
    testutil::TempFolder dir;
    const std::string bytes(300000, 'n');
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    dir.Write("keep/old", "old bytes");
    std::filesystem::create_directories(dir.path() + "out");
    ASSERT_EQ(::link((dir.path() + "keep/old").c_str(), (dir.path() + "out/file").c_str()), 0);
    ASSERT_EQ(::symlink((dir.path() + "keep/old").c_str(), (dir.path() + "out/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir.path() + "out/pipe").c_str(), 0600), 0);
    for (const char* name : {"file", "link", "pipe", "new"}) {
        SCOPED_TRACE(name);
        vxbatch::WriteBinaryFile(dir.path16() + u"out/" + vxbatch::FromConsole(name), data,
                                 bytes.size());
        const std::filesystem::path path = dir.path() + "out/" + name;
        EXPECT_EQ(std::filesystem::symlink_status(path).type(),
                  std::filesystem::file_type::regular);
        EXPECT_EQ(dir.Read(std::string("out/") + name), bytes);
    }
    EXPECT_EQ(dir.Read("keep/old"), "old bytes");
    // The usual permissions: what the process's mode mask leaves of 0666.
    const mode_t mask = ::umask(027);
    vxbatch::WriteBinaryFile(dir.path16() + u"out/masked", data, bytes.size());
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "out/masked").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "out"),
                            std::filesystem::directory_iterator()),
              5);
    std::filesystem::create_directories(dir.path() + "out/folder/inside");
    try {
        vxbatch::WriteBinaryFile(dir.path16() + u"out/folder", data, bytes.size());
        ADD_FAILURE() << "a folder at the name was replaced";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot write file '" + dir.path() + "out/folder': ",
                                              0),
                  0u)
            << e.what();
    }
    EXPECT_TRUE(dir.Exists("out/folder/inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "out"),
                            std::filesystem::directory_iterator()),
              6);
}

TEST_F(BatchSamples, SingleThreadedBatchRunsEveryVariantOverTheList) {
    // The sub-reports' own sources are real: an export of the nested template without the batch
    // shows both.
    const std::string nested = Templates() + "sub/x/nested.vxf";
    ASSERT_EQ(Run("-gen_full '" + nested + "' '' direct.pdf pdf").status, 0);
    const std::string direct = PdfText(dir.path() + "direct.pdf");
    ASSERT_TRUE(Holds(direct, "SUBSOURCE1") && Holds(direct, "SUBSOURCE2")) << direct;

    const std::string out = dir.path() + "out/";
    const BatchOutcome r = Run("-a '" + dir.path() + "' '" + out + "'");
    // The missing template fails its load in every pass: status 1.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.rfind("Start single threaded batch generation of reports...\n\n", 0), 0u);
    EXPECT_EQ(Occurrences(r.out, "Batch Export finished, ReportCount=6.\n"), 21) << r.out;
    EXPECT_EQ(Occurrences(
                  r.out, "Loading report template file '" + Templates() + "missing.vxf' failed.\n"),
              21);

    // The grouped list's line of each pass, in the passes' order.
    const std::string t = Templates() + "grouped.vxf";
    const std::string a = out + "auto/";
    struct Pass {
        const char* label;
        const char* file;
    };
    const Pass kPasses[] = {
        {"PDF", "pdf/grouped.pdf"},
        {"PDF(Embedding Font)", "pdf_EmbeddingFont/grouped.pdf"},
        {"Discard to PDF", "pdf_adapt/groupedDiscard.pdf"},
        {" .xls", "xls/grouped.xls"},
        {" .xlsx", "xlsx/grouped.xlsx"},
        {"AsEntireTable ", "xls-one-table/grouped.xls"},
        {"OnlyDetail  .xls", "xls-only-detail/grouped.xls"},
        {" .htm", "htm/grouped.htm"},
        {"AsEntireTable ", "htm-one-table/grouped.htm"},
        {"OnlyDetail  .htm", "htm-only-detail/grouped.htm"},
        {" .txt", "txt/grouped.txt"},
        {"AsEntireTable ", "txt-one-table/grouped.txt"},
        {"OnlyDetail  .txt", "txt-only-detail/grouped.txt"},
        {" .csv", "csv/grouped.csv"},
        {"AsEntireTable ", "csv-one-table/grouped.csv"},
        {"OnlyDetail  .csv", "csv-only-detail/grouped.csv"},
        {".tif image", "img-tif/grouped.tif"},
        {".png", "img-png/grouped.png"},
        {" .rtf", "rtf/grouped.rtf"},
        {"AsEntireTable ", "rtf-one-table/grouped.rtf"},
        {"OnlyDetail  .rtf", "rtf-only-detail/grouped.rtf"},
    };
    size_t at = 0;
    for (const Pass& pass : kPasses) {
        const std::string line = std::string("Export ") + pass.label + " '" + t + "' to '" + a +
                                 pass.file + "' succeeded.\n";
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << r.out;
        at = found + line.size();
    }
    // Print adapt: nine files, name and method; the template without grid is skipped.
    for (const char* method : {"Discard", "Wrap", "ResizeToFit", "ShrinkToFit", "ToNewPage",
                               "ToNewPageEx", "ToNewPageRFC", "ToNewPageRFCEx", "WrapExcludeGroup"})
        EXPECT_TRUE(Holds(r.out, std::string("Export ") + method + " to PDF '" + t + "' to '" + a +
                                     "pdf_adapt/grouped" + method + ".pdf' succeeded.\n"))
            << method;
    EXPECT_EQ(Occurrences(r.out, "Export '" + Templates() +
                                     "nogrid.vxf' to PDF for Print Adapt skpped because of none "
                                     "detail grid.\n"),
              1);
    EXPECT_FALSE(std::filesystem::exists(a + "pdf_adapt/nogridDiscard.pdf"));
    JudgeGroupedFiles(out, true, false);

    // Redirection: 24 characters name a file in the group folder, 25 give Name + ".txt"; a
    // report without query text still exports; both sub-report levels lose their sources.
    EXPECT_TRUE(Holds(PdfText(a + "pdf/short24.pdf"), "SHORT24ROW"));
    const std::string long25 = PdfText(a + "pdf/long25.pdf");
    EXPECT_TRUE(Holds(long25, "LONG25ROW")) << long25;
    EXPECT_FALSE(Holds(long25, "WRONG25"));
    EXPECT_TRUE(Holds(PdfText(a + "pdf/nogrid.pdf"), "NOGRID"));
    const std::string redirected = PdfText(a + "pdf/nested.pdf");
    EXPECT_TRUE(Holds(redirected, "SUBONE") && Holds(redirected, "SUBTWO")) << redirected;
    EXPECT_FALSE(Holds(redirected, "SUBSOURCE1") || Holds(redirected, "SUBSOURCE2")) << redirected;
}

TEST_F(BatchSamples, EmptyAndBrokenListsAndTypeNames) {
    // An empty list: every pass counts 0, status 0.
    dir.Write("Samples/Reports/program/ReportListJson.txt", "[]");
    BatchOutcome r = Run("-a '" + dir.path() + "' out");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Occurrences(r.out, "Batch Export finished, ReportCount=0.\n"), 21);
    // A list that is no array: one line, no pass, status 1.
    dir.Write("Samples/Reports/program/ReportListJson.txt", "{\"Items\":[]}");
    r = Run("-a '" + dir.path() + "' out");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Holds(r.out, "Reading the batch list '" + Templates() +
                                 "program/ReportListJson.txt' failed: it is not a JSON array.\n"))
        << r.out;
    EXPECT_FALSE(Holds(r.out, "Batch Export"));
    // Names that would leave the template or the output folder: a note each, nothing written
    // outside the output folder, the other items exported.
    dir.Write("Samples/Reports/program/ReportListJson.txt",
              R"([{"Items":[{"Name":"../../escaped"},{"Name":"nogrid"}]},
                  {"Dir":"../..","Items":[{"Name":"nogrid"}]}])");
    dir.Write("escaped.vxf", batchtest::BatchTemplate("ESCAPED", "", "", false));
    r = Run("-a '" + dir.path() + "' out");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Holds(r.out, "Batch list: item 1 of group 1 names '../../escaped', which is "
                             "not below its folder, skipped.\n"))
        << r.out;
    EXPECT_TRUE(Holds(r.out, "Batch list: the folder '../..' of group 2 is not below the template "
                             "folder, skipped.\n"))
        << r.out;
    EXPECT_EQ(Occurrences(r.out, "Batch Export finished, ReportCount=1.\n"), 21) << r.out;
    EXPECT_FALSE(Holds(r.out, "escaped.vxf'"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("escaped", 0) == 0) {
            EXPECT_EQ(entry.path().string(), dir.path() + "escaped.vxf");
        }
    }
    EXPECT_EQ(ToolStatus("qpdf --check out/auto/pdf/nogrid.pdf"), 0);

    // The default output folder is in the working folder.
    r = Run("-create '" + dir.path() + "' '\"\"'");
    EXPECT_TRUE(Holds(r.out, "\nExport FilePath = vxbatchrun-out/\n")) << r.out;

    // Single exports refuse a type name they do not know: usage with the names, status 2, no
    // file; "pdf" in any letter case is PDF.
    const std::string grouped = "'" + Templates() + "grouped.vxf' '' ";
    r = Run("-gen_full " + grouped + "out.htm htm");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out.rfind("Unknown export type 'htm'.\nusage: vxbatchrun -gen_full ", 0), 0u)
        << r.out;
    EXPECT_TRUE(Holds(r.out, "type: one of xls xlsx txt csv tif jpg rtf png pdf pdf-s pdf-c pdf-sc"));
    EXPECT_FALSE(dir.Exists("out.htm"));
    r = Run("-gen_short '\"\"' '" + Templates() + "' grouped xml");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_FALSE(std::filesystem::exists(Templates() + "grouped.xml"));
    EXPECT_FALSE(std::filesystem::exists(Templates() + "grouped.pdf"));
    r = Run("-gen_full " + grouped + "upper.pdf PdF");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ToolStatus("qpdf --check upper.pdf"), 0);
}

}  // namespace
