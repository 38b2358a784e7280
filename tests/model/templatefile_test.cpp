#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modeltest.h"

extern char** environ;

namespace {

const std::string kTool = VX_BUILD_DIR "/tests/tools/vxf-roundtrip";
const std::string kFixtures = VX_FIXTURES_DIR "/model/";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = testing::TempDir() + "vxfXXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct ToolRun {
    int status = -1;
    std::string messages;  // what the tool wrote to stderr
};

// Runs vxf-roundtrip with the arguments, without a shell.
ToolRun RunRoundTrip(const std::vector<std::string>& args, const TempFolder& folder) {
    ToolRun run;
    std::string errPath = folder / "stderr.txt";
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.messages = ReadBytes(errPath);
    return run;
}

class TemplateFiles : public modeltest::ModelTest {};

}  // namespace

TEST_F(TemplateFiles, PlainTemplateSavesBackByteIdentical) {
    TempFolder tmp;
    const std::string fixture = kFixtures + "roundtrip_plain.json";
    ToolRun run = RunRoundTrip({fixture, tmp / "out.json", "2"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(ReadBytes(tmp / "out.json"), ReadBytes(fixture));

    // The scrambled form: UTF-8 mark, then "_WR7_"; read back, it gives the same template.
    run = RunRoundTrip({fixture, tmp / "out.vxf", "3"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    std::string scrambled = ReadBytes(tmp / "out.vxf");
    EXPECT_EQ(scrambled.substr(0, 8), "\xEF\xBB\xBF_WR7_");
    run = RunRoundTrip({tmp / "out.vxf", tmp / "back.json"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(ReadBytes(tmp / "back.json"), ReadBytes(fixture));
}

TEST_F(TemplateFiles, RoundTripToolFailsWithTheMessage) {
    TempFolder tmp;
    const std::string fixture = kFixtures + "roundtrip_plain.json";
    // A batch-file name is refused, whatever its letter case.
    ToolRun run = RunRoundTrip({fixture, tmp / "run.BAT"}, tmp);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("run.BAT"), std::string::npos) << run.messages;
    EXPECT_TRUE(ReadBytes(tmp / "run.BAT").empty());
    // A document that cannot be decoded.
    WriteBytes(tmp / "broken.json", "{\"Version\":\"7.0\",\"Nope\":{}}");
    run = RunRoundTrip({tmp / "broken.json", tmp / "out.json"}, tmp);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("loading failed"), std::string::npos) << run.messages;
    // A missing file, and wrong arguments.
    EXPECT_EQ(RunRoundTrip({tmp / "missing.json", tmp / "out.json"}, tmp).status, 1);
    EXPECT_EQ(RunRoundTrip({fixture}, tmp).status, 2);
}
