// Running the vxf-roundtrip test program from the model tests: a scratch folder per test, the
// program started without a shell, its exit status and its messages.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace modeltest {

inline const std::string kRoundTripTool = VX_BUILD_DIR "/tests/tools/vxf-roundtrip";

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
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
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct ToolRun {
    int status = -1;
    std::string messages;  // what the tool wrote to stderr
};

// Runs vxf-roundtrip with the arguments, without a shell.
inline ToolRun RunRoundTrip(const std::vector<std::string>& args, const TempFolder& folder) {
    ToolRun run;
    std::string errPath = folder / "stderr.txt";
    std::vector<char*> argv{const_cast<char*>(kRoundTripTool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, kRoundTripTool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.messages = ReadBytes(errPath);
    return run;
}

// Saves the template file plainly and scrambled with vxf-roundtrip and reads the scrambled file
// back: both plain texts must equal the file byte for byte, with no messages on the way.
inline void ExpectSavedBackByteIdentical(const std::string& fixture) {
    TempFolder tmp;
    ToolRun run = RunRoundTrip({fixture, tmp / "out.json", "2"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(run.messages.empty()) << run.messages;
    EXPECT_EQ(ReadBytes(tmp / "out.json"), ReadBytes(fixture));

    run = RunRoundTrip({fixture, tmp / "out.vxf", "3"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(ReadBytes(tmp / "out.vxf").substr(0, 8), "\xEF\xBB\xBF_WR7_");
    run = RunRoundTrip({tmp / "out.vxf", tmp / "back.json"}, tmp);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(run.messages.empty()) << run.messages;
    EXPECT_EQ(ReadBytes(tmp / "back.json"), ReadBytes(fixture));
}

}  // namespace modeltest
