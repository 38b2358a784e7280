// One vxwebhost per user: the single-instance place (ui/services/singleinstance.h) in process,
// and the program itself: a second start hands over and ends with 0, "exit" ends the running one,
// another user is refused, two starts at once give one server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "core/tempfolder.h"
#include "ui/services/singleinstance.h"

// Checks the single-instance place from two sides: in process, with SingleInstance objects that
// play the first and the later start, and from outside, by spawning the vxwebhost program itself.
// In process, one object serves while another hands its arguments over through a Unix socket and
// gets a number back. The program tests spawn with Start, which puts a pipe on standard output and
// error; ReadOutput waits for a text on that pipe and Wait fetches the exit code. The place lives
// under XDG_RUNTIME_DIR, so tests that take it first point that variable at a folder of their own.
extern char** environ;

namespace instance_test {

using vexil::ui::SingleInstance;

// Sets XDG_RUNTIME_DIR for the scope.
class RuntimeDir {
public:
    explicit RuntimeDir(const std::string& dir) {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        // Copied before setenv runs, because the pointer getenv returned may no longer be valid
        // once the environment changes.
        if (old) old_ = old;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~RuntimeDir() {
        if (had_)
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    // Tells a variable that was unset from one set to an empty text; old_ is empty in both cases,
    // but the destructor must unset the first and restore the second.
    bool had_ = false;
    std::string old_;
};

TEST(WebInstanceMessage, EncodingAndLimits) {
    const vexil::ui::SingleInstanceLimits limits;
    const std::vector<std::string> args{"vxwebhost://%7B%7D", "", "汉字"};
    const std::string message = vexil::ui::EncodeInstanceMessage(args);
    std::vector<std::string> out;
    // The decoder has three answers: 1 for a whole message, 0 for one that further bytes may
    // complete, and -1 for one that no further bytes can mend.
    EXPECT_EQ(vexil::ui::DecodeInstanceMessage(message, limits, out), 1);
    EXPECT_EQ(out, args);
    for (size_t cut = 0; cut < message.size(); ++cut)
        EXPECT_EQ(vexil::ui::DecodeInstanceMessage(message.substr(0, cut), limits, out), 0) << cut;
    EXPECT_EQ(vexil::ui::DecodeInstanceMessage(message + "x", limits, out), -1);
    // Four bytes that differ from a message's start are enough for a refusal, while the right
    // first four gave 0 in the loop above.
    EXPECT_EQ(vexil::ui::DecodeInstanceMessage("XXSI", limits, out), -1);
    // 257 arguments of one letter each are few bytes, so it is their count that is refused here;
    // the next check is one argument a single byte above 1 MiB.
    EXPECT_EQ(vexil::ui::DecodeInstanceMessage(
                  vexil::ui::EncodeInstanceMessage(std::vector<std::string>(257, "a")), limits, out),
              -1);
    EXPECT_EQ(vexil::ui::DecodeInstanceMessage(
                  vexil::ui::EncodeInstanceMessage({std::string(1024 * 1024 + 1, 'a')}), limits, out),
              -1);
}

TEST(WebInstanceThreads, HandOverPeerCheckAndRacingStarts) {
    testutil::TempFolder dir;
    ::mkdir((dir.path() + "run").c_str(), 0700);
    // Locals end in reverse order, so the SingleInstance objects below are destroyed while the
    // variable still points at the folder they used.
    RuntimeDir runtime(dir.path() + "run");
    vexil::ui::SingleInstanceLimits limits;
    // The silent connection further down has to be given up after this time, well within the
    // 10,000 ms allowed to the hand-over behind it.
    limits.peerTimeoutMs = 300;
    SingleInstance first("vxtest", limits);
    std::string error;
    ASSERT_EQ(first.Acquire(error), SingleInstance::Role::kFirst) << error;
    struct stat st{};
    ASSERT_EQ(::stat((dir.path() + "run/vexil").c_str(), &st), 0);
    // The mask 0777 strips the file type bits of st_mode; what remains must be exactly read, write
    // and enter for the owner, and below, read and write for the socket.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // HandOver blocks this thread until the answer comes, so the handler has to run on another
    // one; lock guards received between the two.
    std::mutex lock;
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(first.Serve([&](const std::vector<std::string>& a) {
        std::lock_guard<std::mutex> g(lock);
        received.push_back(a);
        // The answer counts the hand-overs that ran the handler: the first gives 41, the next 42.
        // A refused one that got through in between would shift the second number.
        return int32_t(received.size() + 40);
    }));

    SingleInstance later("vxtest");
    ASSERT_EQ(later.Acquire(error), SingleInstance::Role::kLater);
    int32_t answer = 0;
    ASSERT_TRUE(later.HandOver({"exit"}, 1000, 5000, answer, error)) << error;
    EXPECT_EQ(answer, 41);
    // A peer of another user id gets nothing, and a later start checks the first's id too.
    first.SetPeerUid(::getuid() + 1);
    // The place now expects a user id this process does not have, so it turns the hand-over down
    // and the handler must not see the arguments.
    EXPECT_FALSE(later.HandOver({"x"}, 1000, 2000, answer, error));
    first.SetPeerUid(::getuid());
    // The other direction: the place accepts again, but later expects it to belong to another id
    // and gives up with an error text of its own.
    later.SetPeerUid(::getuid() + 1);
    EXPECT_FALSE(later.HandOver({"x"}, 1000, 2000, answer, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    later.SetPeerUid(::getuid());
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(received, std::vector<std::vector<std::string>>{{"exit"}});
    }
    // A silent peer is dropped, and the place keeps serving.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first.SocketPath().c_str());
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The silent connection was made first, so this call gets its answer only when that peer does
    // not hold up the place.
    ASSERT_TRUE(later.HandOver({"a", "b"}, 1000, 10000, answer, error)) << error;
    EXPECT_EQ(answer, 42);
    ::close(silent);
    first.Release();

    // Starts at the same moment: exactly one takes the place.
    for (int round = 0; round < 5; ++round) {
        // The four objects end with their round, and that must free the name, since the next round
        // again expects exactly one first.
        std::vector<std::unique_ptr<SingleInstance>> starts;
        for (int i = 0; i < 4; ++i) starts.push_back(std::make_unique<SingleInstance>("race"));
        // Futures of std::async wait for their threads when destroyed; declared after starts, they
        // do so before the objects those threads use are gone.
        std::vector<std::future<SingleInstance::Role>> roles;
        for (auto& s : starts)
            roles.push_back(std::async(std::launch::async, [&s] {
                std::string e;
                return s->Acquire(e);
            }));
        int firsts = 0, laters = 0;
        for (auto& r : roles) {
            const SingleInstance::Role role = r.get();
            // Each comparison adds 1 or 0. A kFailed would count in neither sum, so 1 and 3
            // together also show that no start failed.
            firsts += role == SingleInstance::Role::kFirst;
            laters += role == SingleInstance::Role::kLater;
        }
        EXPECT_EQ(firsts, 1);
        EXPECT_EQ(laters, 3);
    }
    // A folder that others may enter is not taken.
    ::chmod((dir.path() + "run/vexil").c_str(), 0755);
    SingleInstance open("vxtest");
    EXPECT_EQ(open.Acquire(error), SingleInstance::Role::kFailed);
    EXPECT_NE(error.find("private folder"), std::string::npos) << error;
}

// ---- The program ----

struct ProgramRun {
    // Stays -1 when nothing was started; waitpid would take that value to mean any child.
    pid_t pid = -1;
    int out = -1;  // its standard output and error
};

// command[0] must be a full path, as posix_spawn does not search PATH. The caller gets the process
// id and the read end of the pipe.
ProgramRun Start(const std::vector<std::string>& command, const std::vector<std::string>& env) {
    int pipes[2];
    // Both ends close on exec, so the child keeps only the copies made as descriptors 1 and 2, and
    // a child started later does not hold this pipe open.
    if (::pipe2(pipes, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 2);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    // These hold pointers into command and envText, so envText has to be complete first: an entry
    // added later could move the texts.
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ProgramRun r;
    if (posix_spawn(&r.pid, command[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        r.pid = -1;
    // The parent's write end is closed here too; while it stayed open, ReadOutput could never see
    // the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipes[1]);
    r.out = pipes[0];
    return r;
}

// The exit code, or -1 when it did not end within the time (it is then killed).
int Wait(ProgramRun& r, int timeoutMs = 20000) {
    // Asks every 10 ms with WNOHANG instead of blocking, so a program that hangs costs timeoutMs
    // and not the whole test run.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int status = 0;
        // A death by signal gives 128 plus the signal number, as a shell reports it: SIGKILL,
        // number 9, gives 137, which cannot pass for the exit code 0.
        if (::waitpid(r.pid, &status, WNOHANG) == r.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(r.pid, SIGKILL);
    ::waitpid(r.pid, nullptr, 0);
    return -1;
}

// What the program wrote so far, reading until `part` shows or the time is up.
std::string ReadOutput(ProgramRun& r, const std::string& part, int timeoutMs = 20000) {
    // Starts empty on each call: output that an earlier call has read is not returned again, so a
    // test can only look for text still to come.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.find(part) == std::string::npos && std::chrono::steady_clock::now() < end) {
        // Waits at most 100 ms at a time, so the deadline is looked at again even when the program
        // writes nothing.
        pollfd p{r.out, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(r.out, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

class WebProgram : public testing::Test {
protected:
    void SetUp() override {
        ::chmod(dir.path().c_str(), 0755);  // another user may look for the place
        // Port 0 lets the system pick a free port, so a server already running on the machine does
        // not get in the way.
        dir.Write("settings.json", "{\"Port\":0,\"ExportFolder\":\"" + dir.path() + "exports\"}");
        env = {"XDG_RUNTIME_DIR=" + dir.path() + "run", "VEXIL_WEBHOST_SETTINGS=" + dir.path() +
               "settings.json", "XDG_STATE_HOME=" + dir.path() + "state"};
        ::mkdir((dir.path() + "run").c_str(), 0755);
    }
    ProgramRun Program(const std::vector<std::string>& args) {
        std::vector<std::string> command{VX_WEBHOST_PROGRAM};
        command.insert(command.end(), args.begin(), args.end());
        return Start(command, env);
    }
    testutil::TempFolder dir;
    std::vector<std::string> env;
};

TEST_F(WebProgram, SecondStartHandsOverAndExitEndsBoth) {
    ProgramRun first = Program({});
    ASSERT_GT(first.pid, 0);
    // Waiting for this line settles the order: without it the second start could become the first
    // one.
    const std::string started = ReadOutput(first, "serving on 127.0.0.1:");
    ASSERT_NE(started.find("serving on 127.0.0.1:"), std::string::npos) << started;
    ProgramRun second = Program({"vxwebhost://"});
    EXPECT_EQ(Wait(second), 0) << ReadOutput(second, "\n", 100);
    ProgramRun bad = Program({"http://elsewhere/"});
    EXPECT_EQ(Wait(bad), 0);  // handed over: the first reports the failure
    EXPECT_NE(ReadOutput(first, "参数中的URL协议名称不对。").find("参数中的URL协议名称不对。"),
              std::string::npos);
    ProgramRun exit = Program({"exit"});
    EXPECT_EQ(Wait(exit), 0);
    EXPECT_EQ(Wait(first), 0);
}

TEST_F(WebProgram, TwoStartsAtOnceGiveOneServer) {
    ProgramRun a = Program({}), b = Program({});
    ASSERT_GT(a.pid, 0);
    ASSERT_GT(b.pid, 0);
    // One of them hands over and ends with 0; the other serves until "exit".
    int ended = -1;
    ProgramRun* serving = nullptr;
    for (int waited = 0; waited < 20000 && !serving; waited += 10) {
        int status = 0;
        for (ProgramRun* r : {&a, &b}) {
            if (::waitpid(r->pid, &status, WNOHANG) == r->pid) {
                ended = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                serving = r == &a ? &b : &a;
                r->pid = -1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(serving);
    EXPECT_EQ(ended, 0);
    // The line may have been written long before; the pipe has kept it until this first read.
    EXPECT_NE(ReadOutput(*serving, "serving on").find("serving on"), std::string::npos);
    ProgramRun exit = Program({"exit"});
    EXPECT_EQ(Wait(exit), 0);
    EXPECT_EQ(Wait(*serving), 0);
}

TEST_F(WebProgram, AnotherUserIsRefused) {
    if (::getuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0)
        GTEST_SKIP() << "needs root and runuser to start a process of another user";
    // Checked beforehand so that the refusal below comes from the program's own check and not from
    // nobody being unable to run the file or enter the folder.
    int reachable = 0;
    testutil::RunCommand(std::string("/usr/sbin/runuser -u nobody -- test -x '") +
                             VX_WEBHOST_PROGRAM + "' && /usr/sbin/runuser -u nobody -- test -x '" +
                             dir.path() + "run'",
                         &reachable);
    if (reachable != 0) GTEST_SKIP() << "the user nobody cannot reach the program or the test folder";
    ProgramRun first = Program({});
    ASSERT_NE(ReadOutput(first, "serving on").find("serving on"), std::string::npos);
    // The fixture's variables travel as arguments of env, which sets them for the program behind
    // runuser; Start therefore gets no entries of its own.
    std::vector<std::string> command{"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/env"};
    command.insert(command.end(), env.begin(), env.end());
    command.push_back(VX_WEBHOST_PROGRAM);
    command.push_back("exit");
    ProgramRun other = Start(command, {});
    const int code = Wait(other);
    const std::string said = ReadOutput(other, "\n", 500);
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find("not a private folder of this user"), std::string::npos) << said;
    // The first one still runs: the other user's exit did not reach it.
    int status = 0;
    // With WNOHANG, 0 means that the child exists and has not ended.
    EXPECT_EQ(::waitpid(first.pid, &status, WNOHANG), 0);
    ProgramRun exit = Program({"exit"});
    EXPECT_EQ(Wait(exit), 0);
    EXPECT_EQ(Wait(first), 0);
}

}  // namespace instance_test
