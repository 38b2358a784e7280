// The desktop services: starting programs, opening targets with the desktop's program, the
// user's autostart entry, the tray, and the single-instance hand-off reaching a window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <linux/securebits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/tempfolder.h"
#include "ui/backend/backend.h"
#include "ui/backend/headless/headless.h"
#include "ui/core/window.h"
#include "ui/core/copydata.h"
#include "ui/services/autostart.h"
#include "ui/services/desktopopen.h"
#include "ui/services/singleinstance.h"
#include "ui/services/spawn.h"
#include "ui/services/tray.h"
#include "uitest.h"

namespace ui_services_test {

using namespace vexil::ui;

// Sets an environment variable for the scope.
class ScopedEnv {
public:
    // The change holds for the whole process, and children that are started inherit it. The old
    // value is copied because setenv may invalidate the pointer getenv gave.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        // Kept apart from old_ so that a variable that was set but empty is restored as empty and
        // not removed.
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // Nested scopes on one name unwind in reverse order, each putting back what it found.
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// An environment entry is either NAME=value, which sets a variable, or a bare NAME, which removes
// it.
SpawnRequest Req(std::string program, std::vector<std::string> arguments,
                 std::vector<std::string> environment = {}, std::string workingFolder = {}) {
    SpawnRequest r;
    r.program = std::move(program);
    r.arguments = std::move(arguments);
    r.environment = std::move(environment);
    r.workingFolder = std::move(workingFolder);
    return r;
}

// Gives the child's exit code, -1 if it was not started, or -2 if it did not end within ten
// seconds. The error is passed on only when the start itself failed.
int RunToEnd(const SpawnRequest& request, std::string* error = nullptr) {
    ChildProcess child;
    std::string e;
    if (!Spawn(request, &child, e)) {
        if (error) *error = e;
        return -1;
    }
    int code = -1;
    return child.Wait(10000, code) ? code : -2;
}

TEST(UiSpawn, ArgumentsEnvironmentAndDescriptors) {
    // Arguments reach the program as given: no shell reads them.
    const std::string tricky = "a b \"c\" $HOME `id` ; rm -rf x '";
    // The "sh" after the script becomes $0, so the two copies arrive as $1 and $2. Splitting at a
    // space would raise $# above 2 and fail the test.
    EXPECT_EQ(RunToEnd(Req("/bin/sh", {"-c", "[ \"$1\" = \"$2\" ] && [ $# -eq 2 ]", "sh", tricky, tricky})), 0);
    EXPECT_EQ(RunToEnd(Req("/bin/sh", {"-c", "exit 7"})), 7);
    // The shell kills itself, so there is no exit code of its own; Wait reports 128 plus the
    // signal number, here 137.
    EXPECT_EQ(RunToEnd(Req("/bin/sh", {"-c", "kill -9 $$"})), 128 + 9);
    // Our descriptors stay ours, even one without close-on-exec.
    int pipes[2];
    // Plain pipe sets no close-on-exec flag, so an ordinary fork and exec would hand both ends to
    // the child.
    ASSERT_EQ(::pipe(pipes), 0);
    const std::string fd = std::to_string(pipes[1]);
    // The child looks for the write end's number among its own descriptors and exits with 0 only
    // if it is absent.
    EXPECT_EQ(RunToEnd(Req("/bin/sh", {"-c", "[ ! -e /proc/self/fd/" + fd + " ]"})), 0);
    ::close(pipes[0]);
    ::close(pipes[1]);
    // Standard input is /dev/null; the environment gains, replaces and loses entries.
    ScopedEnv drop("VX_SPAWN_DROPPED", "here");
    // The form ${NAME+set} tells a removed variable from an empty one, which a plain comparison
    // with "" would not. The pwd check covers the working folder given as the last argument.
    EXPECT_EQ(RunToEnd(Req("/bin/sh",
                        {"-c", "[ \"$(readlink /proc/self/fd/0)\" = /dev/null ] && [ \"$VX_A\" = 'x y' ] && "
                               "[ -z \"${VX_SPAWN_DROPPED+set}\" ] && [ \"$(pwd)\" = / ]"},
                        {"VX_A=x y", "VX_SPAWN_DROPPED"},
                        "/")),
              0);
    // A program that is not an absolute path to an executable file is not started.
    testutil::TempFolder dir;
    // Written without execute permission, so the script line in it must not be enough to get it
    // started.
    dir.Write("plain", "#!/bin/sh\n");
    struct Case {
        std::string program, workingFolder, message;
    } refused[] = {{"sh", "", "absolute"},
                   {dir.path() + "plain", "", "not an executable"},
                   {dir.path(), "", "not an executable"},
                   {"/bin/sh", "tmp", "working folder"}};
    // A result of -1 means that Spawn itself refused, and the message must name the reason. A
    // folder usually has execute bits too, yet it is refused as a program, and a relative working
    // folder is refused even with a good program.
    for (const Case& c : refused) {
        std::string error;
        const SpawnRequest r = Req(c.program, {}, {}, c.workingFolder);
        EXPECT_EQ(RunToEnd(r, &error), -1) << c.program;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(UiSpawnThreads, DetachedChildrenAreReapedWithoutASignalHandler) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 5; ++i) {
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(Spawn(Req("/bin/sh", {"-c", "exit 0"}), &child, error)) << error;
        // The pid is noted now because the ChildProcess goes away at the end of the round.
        pids.push_back(child.Pid());
        // goes to the reaper here
    }
    std::string error;
    // With a null ChildProcess nobody can wait for the child, so it has to be reaped without the
    // caller's help.
    ASSERT_TRUE(Spawn(Req("/bin/true", {}), nullptr, error)) << error;
    // Reaping happens in the background, so this polls every 10 ms for up to about ten seconds
    // instead of expecting it at once.
    for (int waited = 0; waited < 10000 && ReaperWatching() > 0; waited += 10) ::usleep(10000);
    EXPECT_EQ(ReaperWatching(), 0u);
    // Gone already, not zombies waiting for us.
    for (pid_t pid : pids) {
        errno = 0;
        // ECHILD means the child has already been collected. A zombie would give its pid here, and
        // a child still running would give 0.
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
    struct sigaction action{};
    // A null new action only reads the current one. SIG_DFL shows that no handler was installed,
    // and also that SIGCHLD is not ignored, in which case the kernel would discard ended children
    // by itself and the checks above would prove nothing.
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

// Each target goes through both ClassifyDesktopTarget and OpenOnDesktop, and the two must agree. A
// local file is judged by more than its name: the rows refuse execute permission, a script's first
// line, an ELF signature and certain suffixes in any case. A link counts as what it leads to, so
// innocent.pdf is refused because it points at run.sh. Local files are accepted only as absolute
// paths, not as file: addresses.
TEST(UiDesktopOpen, OnlyPagesFoldersAndDocumentsReachTheOpener) {
    testutil::TempFolder dir;
    const std::string d = dir.path();
    dir.Write("report.pdf", "%PDF-1.4\n");
    dir.Write("a b $(touch pwned) 'x'.xlsx", "PK");
    dir.Write("run.sh", "#!/bin/sh\n");
    // Has neither execute permission nor a suffix, so only its content can give it away.
    dir.Write("script", "#!/bin/sh\n");
    dir.Write("app.desktop", "[Desktop Entry]\n");
    dir.Write("Setup.EXE", "MZ");
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape.
    dir.Write("elf", "\x7f" "ELF\x02\x01");
    ::chmod((d + "run.sh").c_str(), 0755);
    ::symlink((d + "run.sh").c_str(), (d + "innocent.pdf").c_str());
    struct Case {
        std::string target;
        DesktopTarget kind;
    } cases[] = {
        {"http://example.com/a?b=c&d=%20", DesktopTarget::kWebPage},
        {"HTTPS://example.org", DesktopTarget::kWebPage},
        {d, DesktopTarget::kFolder},
        {d + "report.pdf", DesktopTarget::kDocument},
        {d + "a b $(touch pwned) 'x'.xlsx", DesktopTarget::kDocument},
        {"file://" + d + "report.pdf", DesktopTarget::kRefused},
        {"FILE:" + d + "report.pdf", DesktopTarget::kRefused},
        {"javascript:alert(1)", DesktopTarget::kRefused},
        {"mailto:someone@example.com", DesktopTarget::kRefused},
        {"http://", DesktopTarget::kRefused},
        {"http://example.com/\nsecond", DesktopTarget::kRefused},
        {"report.pdf", DesktopTarget::kRefused},
        {"", DesktopTarget::kRefused},
        {d + "run.sh", DesktopTarget::kRefused},
        {d + "script", DesktopTarget::kRefused},
        {d + "app.desktop", DesktopTarget::kRefused},
        {d + "Setup.EXE", DesktopTarget::kRefused},
        {d + "elf", DesktopTarget::kRefused},
        {d + "innocent.pdf", DesktopTarget::kRefused},
        {d + "missing.pdf", DesktopTarget::kRefused},
        {"/dev/null", DesktopTarget::kRefused},
        {"/" + std::string(PATH_MAX, 'a'), DesktopTarget::kRefused},
    };
    // The stub stands for xdg-open: it writes how many arguments it got and the first.
    dir.Write("stub", "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$0.out\"\n");
    ::chmod((d + "stub").c_str(), 0700);
    // Sends the opener to the stub, so no real desktop program starts during the test.
    ScopedEnv stub("VEXIL_XDG_OPEN", d + "stub");
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ClassifyDesktopTarget(c.target, error), c.kind) << c.target;
        ::unlink((d + "stub.out").c_str());
        // Passing a ChildProcess lets the test wait for the opener; the output file is read only
        // after it has ended.
        ChildProcess opener;
        const bool opened = OpenOnDesktop(c.target, error, &opener);
        EXPECT_EQ(opened, c.kind != DesktopTarget::kRefused) << c.target << ": " << error;
        if (!opened) {
            EXPECT_NE(error.find("Cannot open"), std::string::npos) << error;
            // The output of the previous row was deleted before the call, so a file here would
            // mean the opener had been started for a refused target.
            EXPECT_FALSE(dir.Exists("stub.out")) << c.target;
            continue;
        }
        int code = -1;
        ASSERT_TRUE(opener.Wait(10000, code));
        EXPECT_EQ(code, 0);
        // The leading 1 shows that the whole target came as a single argument, spaces and quotes
        // included, and the rest shows that it came unchanged.
        EXPECT_EQ(dir.Read("stub.out"), "1\n" + c.target);
    }
    EXPECT_FALSE(dir.Exists("pwned"));
    // Without its program there is a message, not a crash.
    ScopedEnv missing("VEXIL_XDG_OPEN", d + "nothing-here");
    std::string error;
    // The document itself is acceptable, so the failure comes from the opener, and the message
    // must name the program that could not be started.
    EXPECT_FALSE(OpenOnDesktop(d + "report.pdf", error));
    EXPECT_NE(error.find("nothing-here"), std::string::npos) << error;
}

TEST(UiAutostart, TheUsersEntryStartsTheProgramWithItsArguments) {
    testutil::TempFolder dir;
    const std::string d = dir.path();
    // Moves the autostart folder into the temporary one, so the user's real entries are not
    // touched.
    ScopedEnv config("XDG_CONFIG_HOME", d + "config");
    // Writes each argument followed by a line with "--", so an empty argument and one with a line
    // break can still be told apart. The space in the folder's name means the program's path needs
    // quoting in the entry as well.
    dir.Write("prog dir/record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
    ::chmod((d + "prog dir/record").c_str(), 0700);
    // Most of these carry a character that the entry format or a shell treats specially, such as
    // %, $, quotes, a backslash or a line break. All have to survive being written to the entry
    // and read back by another implementation.
    const std::vector<std::string> args{"--tray", "a b", "$HOME", "100%", "q\"uo'te", "back\\slash",
                                        "", "~x", "`id`", "two\nlines"};
    std::string error;
    EXPECT_FALSE(IsAutostartEnabled("vexil-test"));
    ASSERT_TRUE(EnableAutostart("vexil-test", {"Vexil test", d + "prog dir/record", args}, error)) << error;
    const std::string path = d + "config/autostart/vexil-test.desktop";
    EXPECT_EQ(AutostartPath("vexil-test"), path);
    EXPECT_TRUE(IsAutostartEnabled("vexil-test"));
    // GLib's desktop entry launcher reads the entry as a session would and starts the program.
    int status = -1;
    const std::string said = testutil::RunCommand("gio launch '" + path + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << said << "\n" << dir.Read("config/autostart/vexil-test.desktop");
    // The launcher may return before the program has run, so the test waits for its output. The
    // shell creates the file before the loop fills it, which is why a short pause follows once it
    // exists.
    for (int waited = 0; waited < 5000 && !dir.Exists("prog dir/args"); waited += 20) ::usleep(20000);
    ::usleep(100000);
    std::string expected;
    for (const std::string& a : args) expected += a + "\n--\n";
    EXPECT_EQ(dir.Read("prog dir/args"), expected) << dir.Read("config/autostart/vexil-test.desktop");
    if (::getuid() != 0) {  // root may write anywhere: the refusal is then not seen
        ::chmod((d + "config/autostart").c_str(), 0500);
        // The folder has lost its write permission, so enabling must report failure even though an
        // entry is already there. The permission is given back afterwards so that the entry can be
        // removed.
        EXPECT_FALSE(EnableAutostart("vexil-test", {"x", "/bin/true", {}}, error));
        ::chmod((d + "config/autostart").c_str(), 0700);
    }
    ASSERT_TRUE(DisableAutostart("vexil-test", error)) << error;
    EXPECT_FALSE(IsAutostartEnabled("vexil-test"));
    // Disabling an entry that is already gone counts as success.
    EXPECT_TRUE(DisableAutostart("vexil-test", error));
    // Names that would leave the folder, and programs by relative path, are refused.
    for (const char* name : {"../evil", "a/b", "", ".hidden"}) {
        EXPECT_FALSE(EnableAutostart(name, {"x", "/bin/true", {}}, error)) << name;
        EXPECT_NE(error.find("not a name"), std::string::npos) << error;
    }
    EXPECT_FALSE(EnableAutostart("vexil-test", {"x", "true", {}}, error));
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
    EXPECT_FALSE(dir.Exists("evil.desktop"));
}

TEST(UiTray, TheHeadlessTrayRecordsAndNoTrayAnswersFalse) {
    HeadlessBackend backend;
    HeadlessBackend* headless = &backend;
    // The free functions below work on whichever tray the bridge points to, so this connects them
    // to the local backend.
    SetTrayBridge(backend.Tray());
    TrayIcon icon{HWnd{}, 1, 0x8001, u"Vexil: 2 jobs", "tray.png"};
    EXPECT_TRUE(HasTray());
    EXPECT_TRUE(AddTrayIcon(icon));
    EXPECT_FALSE(AddTrayIcon(icon));  // once per owner and id
    icon.tip = u"Vexil: idle";
    EXPECT_TRUE(ModifyTrayIcon(icon));
    TrayIcon longTip = icon;
    // A tip of 128 characters is refused. The check of the recorded icon below shows that the
    // failed change left the earlier tip in place.
    longTip.tip = std::u16string(128, u'x');
    EXPECT_FALSE(ModifyTrayIcon(longTip));
    ASSERT_EQ(headless->Tray()->Icons().size(), 1u);
    EXPECT_EQ(headless->Tray()->Icons()[0].tip, u"Vexil: idle");
    EXPECT_EQ(headless->Tray()->Icons()[0].callbackMessage, 0x8001u);
    EXPECT_TRUE(RemoveTrayIcon(HWnd{}, 1));
    // The icon is already gone, so removing it again answers false and does not pass silently.
    EXPECT_FALSE(RemoveTrayIcon(HWnd{}, 1));
    EXPECT_TRUE(headless->Tray()->Icons().empty());
    // A display without a tray (the SDL2 backend's): adding answers false.
    SetTrayBridge(nullptr);
    EXPECT_FALSE(HasTray());
    EXPECT_FALSE(AddTrayIcon(icon));
    // Leaves the bridge on the process's own backend, if there is one, and not on the local one
    // that is about to be destroyed.
    SetTrayBridge(GetBackend() ? GetBackend()->Tray() : nullptr);
}

class UiInstanceThreads : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir((dir.path() + "run").c_str(), 0700);
        // Set before a test body runs, so that each SingleInstance made there works in this test's
        // own folder and does not meet a running program.
        runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", dir.path() + "run");
    }
    testutil::TempFolder dir;
    // Declared after the folder and so destroyed before it: the variable is restored while the
    // folder it names still exists.
    std::unique_ptr<ScopedEnv> runtime;
};

TEST_F(UiInstanceThreads, ALaterStartsArgumentsReachTheWindowThread) {
    uitest::Recorder window;
    std::vector<std::vector<std::string>> received;
    uint32_t receivedOn = 0;
    // Runs for the window's messages; false leaves a message to the usual handling. The answer 7
    // or 3 tells the sender whether the data was recognised as an argument list, and the thread id
    // records where the handler ran.
    window.handler = [&](const MessageArgs& a, LResult& result) {
        if (a.message != WM_COPYDATA) return false;
        std::vector<std::string> args;
        result = InstanceArgumentsFromCopyData(a.lParam, args) ? 7 : 3;
        received.push_back(args);
        receivedOn = GetCurrentThreadId();
        return true;
    };
    const HWnd hwnd = window.MakeTop({0, 0, 200, 100}, WS_OVERLAPPEDWINDOW);
    SingleInstance first("vxuitest");
    std::string error;
    ASSERT_EQ(first.Acquire(error), SingleInstance::Role::kFirst) << error;
    // Serving comes after Acquire has given the first role. The callback turns each argument list
    // into a WM_COPYDATA for the window, and the window's result becomes the answer to the later
    // start.
    ASSERT_TRUE(first.Serve(DeliverInstanceArgumentsTo(hwnd, 5000)));
    // Plays the later start on a second thread. Capturing locals by reference is sound because the
    // thread is joined before the lambda returns.
    auto handOver = [&](std::vector<std::string> args, int32_t& answer, bool& ok) {
        std::atomic<bool> done{false};
        std::thread later([&] {
            SingleInstance second("vxuitest");
            std::string e;
            // HandOver is tried only when Acquire answers kLater, so ok also proves that the
            // second start saw the first.
            ok = second.Acquire(e) == SingleInstance::Role::kLater &&
                 second.HandOver(args, 2000, 10000, answer, e);
            done = true;
        });
        // The window belongs to this thread, so its message can be handled only while this thread
        // services sends. Joining straight away would block it, and the handover would run into
        // its time limit.
        WaitServicingSends([&] { return done.load(); }, 20000);
        later.join();
    };
    int32_t answer = 0;
    bool ok = false;
    // The non-ASCII and empty arguments check that the encoding keeps both bytes and boundaries.
    handOver({"/usr/bin/vexil", "--x", "a b", "汉字", ""}, answer, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(answer, 7);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"/usr/bin/vexil", "--x", "a b", "汉字", ""}));
    EXPECT_EQ(receivedOn, GetCurrentThreadId());
    // Another sender's block is not taken for an argument list.
    CopyDataStruct other;
    // The bytes look like a tag, but dwData is foreign, so the block is not decoded and the
    // handler answers 3.
    other.dwData = 1;
    other.cbData = 4;
    other.lpData = "VXSI";
    EXPECT_EQ(SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LParam>(&other)), 3);
    // With the window gone the later start hears -1 rather than waiting for ever.
    DestroyWindow(hwnd);
    handOver({"x"}, answer, ok);
    // The first instance still serves without its window, so the handover itself succeeds; only
    // the answer tells that nobody handled it.
    EXPECT_TRUE(ok);
    EXPECT_EQ(answer, -1);
}

// Run as root: a process of the user nobody that can reach the socket (it keeps the right to
// pass folders) is refused by the first instance's check of its user id.
TEST_F(UiInstanceThreads, AnotherUsersProcessIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    std::atomic<int> calls{0};
    SingleInstance first("vxuitest");
    std::string error;
    ASSERT_EQ(first.Acquire(error), SingleInstance::Role::kFirst) << error;
    // The answer is the running count, so the first accepted call gives 1 and any further one
    // would be seen in the final check.
    ASSERT_TRUE(first.Serve([&](const std::vector<std::string>&) { return ++calls; }));
    const std::string message = EncodeInstanceMessage({"prog", "exit"});
    const std::string socketPath = first.SocketPath();
    // First our own user, as the check that the child's refusal is not a broken socket.
    SingleInstance later("vxuitest");
    int32_t answer = 0;
    ASSERT_TRUE(later.HandOver({"prog"}, 1000, 5000, answer, error)) << error;
    EXPECT_EQ(answer, 1);
    // The child leaves only through _exit, since a normal return would run the test framework and
    // the destructors, including the temporary folder's, a second time. Its codes are 10 for no
    // change of user, 11 for an unexpected role, 12 for no connection and 13 for a reply; 0 is the
    // expected refusal.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // With this bit set the kernel keeps the capabilities when the user id changes, so the
        // child can still pass through the 0700 folder and reach the socket.
        if (::prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0 || ::getuid() != 65534)
            ::_exit(10);
        // The place refuses a user whose folder it is not.
        SingleInstance nobody("vxuitest");
        std::string e;
        if (nobody.Acquire(e) != SingleInstance::Role::kFailed) ::_exit(11);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies the terminating zero too. The path fits because the first instance already
        // listens at it.
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(12);
        // The first instance may close the connection before the message is sent, so a failed send
        // also counts as refusal. MSG_NOSIGNAL makes that an error result instead of a SIGPIPE
        // that would kill the child.
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size()))
            ::_exit(0);
        // Closed (or reset) without an answer.
        char reply[4];
        ::_exit(::read(fd, reply, sizeof reply) <= 0 ? 0 : 13);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Still the one call from our own user: the other user's message did not reach the callback.
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace ui_services_test

namespace ui_services_program_test {

using namespace vexil::ui;

// A started vx-instance with its output read through a pipe.
struct Instance {
    ChildProcess process;
    // Stays -1 when no pipe could be made; the destructor then closes nothing.
    int out = -1;
    // Collects all output read so far. ReadUntil searches the whole of it, so text that arrived
    // during an earlier call is found without reading again.
    std::string text;
    ~Instance() {
        if (out >= 0) ::close(out);
    }
    // Reads until `part` shows (true) or the time is up.
    bool ReadUntil(const std::string& part, int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text.find(part) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            // Waiting in slices of 50 ms lets the loop look at the deadline regularly even when
            // the program is silent.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[1024];
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            // The end of the output or an error stops the wait early, and the last search then
            // decides the result.
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        return text.find(part) != std::string::npos;
    }
};

class UiInstanceProgram : public testing::Test {
protected:
    void SetUp() override { ::mkdir((dir.path() + "run").c_str(), 0700); }
    std::unique_ptr<Instance> Start(std::vector<std::string> args) {
        auto instance = std::make_unique<Instance>();
        int pipes[2];
        // Close-on-exec keeps both ends out of other children. The write end reaches the program
        // only as its output, and our copy is closed after the start, since the read end would
        // otherwise never see the end of the output.
        if (::pipe2(pipes, O_CLOEXEC) != 0) return instance;
        SpawnRequest r;
        r.program = VX_INSTANCE_PROGRAM;
        r.arguments = std::move(args);
        // Starts share a role only if they agree on the runtime folder and the name, so every
        // start of one test gets the same values.
        r.environment = {"XDG_RUNTIME_DIR=" + dir.path() + "run", "VX_INSTANCE_NAME=vxprog",
                         "VEXIL_UI_BACKEND=headless"};
        r.output = pipes[1];
        std::string error;
        EXPECT_TRUE(Spawn(r, &instance->process, error)) << error;
        ::close(pipes[1]);
        instance->out = pipes[0];
        return instance;
    }
    // Gives the exit code, or -1 if the program had to be killed after ten seconds. The second
    // Wait collects the killed process so that it does not stay behind.
    static int End(Instance& i) {
        int code = -1;
        if (!i.process.Wait(10000, code)) {
            ::kill(i.process.Pid(), SIGKILL);
            i.process.Wait(-1, code);
            return -1;
        }
        return code;
    }
    testutil::TempFolder dir;
};

TEST_F(UiInstanceProgram, ASecondStartHandsOverItsCommandLineAndEndsWithZero) {
    auto first = Start({});
    // Waiting for this line settles the roles before the second program starts.
    ASSERT_TRUE(first->ReadUntil("first\n")) << first->text;
    auto second = Start({"--x", "a", "b"});
    EXPECT_EQ(End(*second), 0);
    // The program has ended, but what it wrote stays in the pipe and can still be read.
    EXPECT_TRUE(second->ReadUntil("answered 0")) << second->text;
    // The list handed over begins with the program's own path, as a command line does.
    const std::string expected = std::string("got: [") + VX_INSTANCE_PROGRAM + "] [--x] [a] [b]\n";
    EXPECT_TRUE(first->ReadUntil(expected)) << first->text;
    auto quit = Start({"--quit"});
    // The quitting start is itself a later one: it ends with 0 after its handover, and the first
    // then ends as well.
    EXPECT_EQ(End(*quit), 0);
    EXPECT_EQ(End(*first), 0);
}

TEST_F(UiInstanceProgram, TwoStartsAtOnceGiveOneFirst) {
    for (int round = 0; round < 3; ++round) {
        auto a = Start({"one"});
        auto b = Start({"two"});
        // One serves; the other hands over and ends with 0.
        Instance* serving = nullptr;
        // Either program may win, so both outputs are read in turn for 10 ms each until one says
        // it is first.
        for (int waited = 0; waited < 10000 && !serving; waited += 20) {
            a->ReadUntil("first\n", 10);
            b->ReadUntil("first\n", 10);
            if (a->text.find("first\n") != std::string::npos) serving = a.get();
            if (b->text.find("first\n") != std::string::npos) serving = b.get();
        }
        ASSERT_TRUE(serving) << a->text << b->text;
        Instance* other = serving == a.get() ? b.get() : a.get();
        EXPECT_EQ(End(*other), 0) << other->text;
        EXPECT_EQ(other->text.find("first"), std::string::npos) << other->text;
        // The winner must have received the loser's argument: if a lost, "[one]" has to show in
        // b's output.
        EXPECT_TRUE(serving->ReadUntil(other == a.get() ? "[one]" : "[two]")) << serving->text;
        // The serving program has to end before the next round, or both new starts would find it
        // and neither would be first.
        auto quit = Start({"--quit"});
        EXPECT_EQ(End(*quit), 0);
        EXPECT_EQ(End(*serving), 0);
    }
}

}  // namespace ui_services_program_test
