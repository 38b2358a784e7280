// The row list of a generated report, as the vx-rowlist test program prints it: a grouped
// fixture with XML and JSON twins, judged line by line and by Python's JSON reader; growing rows
// split by the real line breaking; two reports on two threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/tempfolder.h"
#include "data/datatest.h"
#include "tools/rowlist.h"

// POSIX leaves the declaration of environ to the program; RunProgram hands it to the child, which
// so inherits variables such as PATH.
extern char** environ;

namespace {

const std::string kFixtures = VX_FIXTURES_DIR "/data/";
const std::string kTool = VX_BUILD_DIR "/tests/tools/vx-rowlist";

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// one. Binary mode keeps the bytes as written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The status stays -1 when the program could not be started or was ended by a signal, which no
// exit code from 0 to 255 can be mistaken for.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs a program without a shell, its output and messages kept in files of the folder.
ToolRun RunProgram(const std::vector<std::string>& args, const testutil::TempFolder& folder) {
    ToolRun run;
    // Each run in the same folder overwrites these two files; the result holds copies of their
    // text, so an earlier ToolRun stays valid, but two runs at once need two folders.
    const std::string outPath = folder.path() + "stdout.txt";
    const std::string errPath = folder.path() + "stderr.txt";
    // The pointers lead into the strings of args, which outlive the call. The cast only suits the
    // POSIX signature, and the closing null ends the list; args needs at least the program's name.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    // A name without a slash, such as python3, is looked up in PATH, while kTool is taken as a
    // path. Failure comes back as a nonzero error number, not as -1 with errno.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid, when the child has ended and its output is complete.
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// A final line feed starts no further line: "a\nb\n" gives two entries, and an empty text gives
// none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Python's JSON reader accepts every line as one object.
void ExpectEachLineIsJson(const std::string& text, const testutil::TempFolder& folder) {
    // The text travels by file; with -c, sys.argv[1] is the first argument after the script. An
    // empty text passes, as the loop then has nothing to check.
    folder.Write("rows.jsonl", text);
    const ToolRun check = RunProgram({"python3", "-c",
                               "import json,sys\n"
                               "for line in open(sys.argv[1], encoding='utf-8'):\n"
                               "    assert isinstance(json.loads(line), dict)\n",
                               folder.path() + "rows.jsonl"},
                              folder);
    // A line that does not parse, or is no object, raises an exception: Python exits with 1 and
    // its traceback lands in check.err.
    EXPECT_EQ(check.status, 0) << check.err;
}

// The amounts add up by hand: 1.25 + 10.50 + 20.00 = 31.75 for East, 4.00 + 5.25 = 9.25 for West,
// 41.00 together. Record numbers run on across the groups, while instance counts the groups
// themselves.
const std::vector<std::string> kGroupedRows = {
    R"({"kind":"header","group":"ByRegion","instance":0,"boxes":{"RegionTitle":"Region East"}})",
    R"({"kind":"content","record":0,"cells":{"Region":"East","City":"Albany","Amount":"1.25","Note":{"Where":"Albany in East"}}})",
    R"({"kind":"content","record":1,"cells":{"Region":"East","City":"Boston","Amount":"10.50","Note":{"Where":"Boston in East"}}})",
    R"({"kind":"content","record":2,"cells":{"Region":"East","City":"New York","Amount":"20.00","Note":{"Where":"New York in East"}}})",
    R"({"kind":"footer","group":"ByRegion","instance":0,"boxes":{"RegionCount":"3","RegionSum":"31.75"}})",
    R"({"kind":"header","group":"ByRegion","instance":1,"boxes":{"RegionTitle":"Region West"}})",
    R"({"kind":"content","record":3,"cells":{"Region":"West","City":"Denver","Amount":"4.00","Note":{"Where":"Denver in West"}}})",
    R"({"kind":"content","record":4,"cells":{"Region":"West","City":"Los Angeles","Amount":"5.25","Note":{"Where":"Los Angeles in West"}}})",
    R"({"kind":"footer","group":"ByRegion","instance":1,"boxes":{"RegionCount":"2","RegionSum":"9.25"}})",
    R"({"kind":"report","boxes":{"GrandTotal":"41.00"}})",
};

class RowList : public datatest::DataTest {};
// A suite name of its own lets a test filter pick or leave out the threaded test.
class RowListThreads : public datatest::DataTest {};

TEST_F(RowList, XmlAndJsonTwinsPrintTheSameGroupedRows) {
    testutil::TempFolder folder;
    std::string first;
    for (const char* data : {"rowlist_grouped.xml", "rowlist_grouped.json"}) {
        const ToolRun run =
            RunProgram({kTool, kFixtures + "rowlist_grouped.vxf", kFixtures + data}, folder);
        ASSERT_EQ(run.status, 0) << data << "\n" << run.err;
        EXPECT_EQ(run.err, "") << data;
        // Sorted by City within the group key Region; headers show the first value, footers
        // the instance's Count and Sum, the report footer the total.
        EXPECT_EQ(Lines(run.out), kGroupedRows) << data;
        ExpectEachLineIsJson(run.out, folder);
        // The second output is compared with the first as raw text, which also shows differences
        // that Lines hides, such as a missing last line feed.
        if (first.empty())
            first = run.out;
        else
            EXPECT_EQ(run.out, first);
    }
}

TEST_F(RowList, ToolFailuresAndWrongArguments) {
    testutil::TempFolder folder;
    // Without the data argument the tool exits with 2; a data file that cannot be read gives 1, so
    // a caller can tell the two apart.
    EXPECT_EQ(RunProgram({kTool, kFixtures + "rowlist_grouped.vxf"}, folder).status, 2);
    const ToolRun missing =
        RunProgram({kTool, kFixtures + "rowlist_grouped.vxf", folder.path() + "none.xml"}, folder);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.xml"), std::string::npos) << missing.err;
    // Rows go to standard output and messages to standard error, so a failed run must leave the
    // former empty.
    EXPECT_EQ(missing.out, "");
}

TEST_F(RowList, GrowingRowsSplitByTheirLines) {
    testutil::TempFolder folder;
    std::string templ = ReadFile(kFixtures + "rowlist_grouped.vxf");
    const std::string content = "\"ColumnContent\":{";
    const size_t at = templ.find(content);
    // Stops here if the key is absent: npos plus the 17 units of content would wrap round to 16,
    // and the insertion would silently land there.
    ASSERT_NE(at, std::string::npos);
    templ.insert(at + content.size(), "\n\t\t\t\"GrowToNextRow\":true,");
    // Split records are never sorted (a message says so): the twin's sort goes.
    const std::string sort = "\"SortFields\":\"City\",";
    ASSERT_NE(templ.find(sort), std::string::npos);
    // The searched text includes its comma, so the JSON stays valid once the member is gone.
    templ.erase(templ.find(sort), sort.size());
    folder.Write("grow.vxf", templ);
    // In the raw string \n is two characters, a JSON escape; the data reader turns it into a line
    // feed, which gives City three lines.
    folder.Write("grow.json",
                 R"({"rows":[{"Region":"East","City":"Salt\nLake\nCity","Amount":2}]})");
    const ToolRun run = RunProgram({kTool, folder.path() + "grow.vxf", folder.path() + "grow.json"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // One header, three records from the single source row, one group footer and the report line
    // make six; the check also guards the indexing below.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    // The first record keeps every value with the first line; the others the next lines, the
    // group key and nulls (the Amount shows empty).
    EXPECT_NE(lines[1].find(R"("record":0,"cells":{"Region":"East","City":"Salt",)"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(R"("Amount":"2.00")"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(R"("record":1,"cells":{"Region":"East","City":"Lake",)"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[2].find(R"("Amount":"")"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(R"("record":2,"cells":{"Region":"East","City":"City")"),
              std::string::npos)
        << lines[3];
    // The footer counts the records after splitting, so one source row counts as 3.
    EXPECT_NE(lines[4].find(R"("RegionCount":"3")"), std::string::npos) << lines[4];
    ExpectEachLineIsJson(run.out, folder);
}

TEST_F(RowList, SampleRowsOfTheDesignerAreNotMadeWithoutOne) {
    // The tool runs without a designer: an empty data text gives the empty grid's lines only.
    testutil::TempFolder folder;
    folder.Write("empty.json", R"({"rows":[]})");
    const ToolRun run =
        RunProgram({kTool, kFixtures + "rowlist_grouped.vxf", folder.path() + "empty.json"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    // The total over no rows is printed as 0.00, not as an empty text.
    EXPECT_EQ(Lines(run.out).back(), R"({"kind":"report","boxes":{"GrandTotal":"0.00"}})")
        << run.out;
}

TEST_F(RowListThreads, TwoReportsOnTwoThreadsPrintWhatEachPrintsAlone) {
    // Cleared first, so that the last check sees only messages from the runs of this test.
    recording.ui.shown.clear();
    testutil::TempFolder folder;
    folder.Write("other.json",
                 R"({"rows":[{"Region":"North","City":"Oslo","Amount":7},)"
                 R"({"Region":"North","City":"Bergen","Amount":1.5},)"
                 R"({"Region":"South","City":"Rome","Amount":3}]})");
    const std::u16string templ = marvane::Utf8ToUtf16(kFixtures + "rowlist_grouped.vxf");
    const std::u16string data[2] = {marvane::Utf8ToUtf16(kFixtures + "rowlist_grouped.xml"),
                                    marvane::Utf8ToUtf16(folder.path() + "other.json")};
    std::string alone[2];
    // Calls the row list inside this process, since two runs of the tool would share no state.
    // These results, made one after the other, are the yardstick for the threaded rounds.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(rowlist::RunRowList(templ, data[i], alone[i]));
    // If both reports printed the same text, a thread that delivered the other's rows would go
    // unnoticed.
    ASSERT_NE(alone[0], alone[1]);
    // Thread timing differs from run to run; five rounds give several chances for the two reports
    // to overlap.
    for (int round = 0; round < 5; ++round) {
        std::string together[2];
        // Each thread writes only its own element of ok and together. Both are joined before the
        // results are read and before these locals go out of scope.
        bool ok[2] = {false, false};
        std::thread a([&] { ok[0] = rowlist::RunRowList(templ, data[0], together[0]); });
        std::thread b([&] { ok[1] = rowlist::RunRowList(templ, data[1], together[1]); });
        a.join();
        b.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(ok[i]);
            EXPECT_EQ(together[i], alone[i]) << "round " << round << ", report " << i;
        }
    }
    EXPECT_TRUE(recording.ui.shown.empty());
}

}  // namespace
