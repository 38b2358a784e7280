// The script host's runtimes: one per thread, the table's purge and growth, script exceptions
// as engine exceptions, the helpers a script has and has not, and the time limit.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

// JavaScriptCore keeps a few allocations for the life of the process, and it scans stacks for
// its garbage collector, which the fake stacks of use-after-return detection would hide.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk\n";
}
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=0";
}

namespace {

uint64_t TokenOnNewThread() {
    uint64_t token = 0;
    std::thread t([&] { token = GetThreadScriptRuntime()->GetThreadToken(); });
    t.join();
    return token;
}

}  // namespace

TEST_F(ScriptTest, SameThreadSharesOneRuntimeAndAnotherThreadGetsItsOwn) {
    ScriptRuntimeUse a = GetThreadScriptRuntime();
    ScriptRuntimeUse b = GetThreadScriptRuntime();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->GetContext(false), b->GetContext(false));
    const uint64_t other = TokenOnNewThread();
    EXPECT_NE(other, a->GetThreadToken());
    // The untrusted-source profile has a global context of its own.
    EXPECT_NE(a->GetContext(true), a->GetContext(false));
}

TEST_F(ScriptTest, ExceptionsBecomeEngineFailures) {
    Harness h;
    // An Error: its text, a line feed and the stack.
    const std::string error = h.Failure("function inner() { throw new Error('x'); }\ninner();");
    EXPECT_EQ(error.rfind("Error: x\n", 0), 0u) << error;
    EXPECT_NE(error.find("inner@"), std::string::npos) << error;
    // A thrown plain value: its string form alone.
    EXPECT_EQ(h.Failure("throw 42;"), "42");
    EXPECT_EQ(h.Failure("throw {toString() { return 'odd'; }};"), "odd");
    EXPECT_NE(h.Failure("this is not javascript").find("SyntaxError"), std::string::npos);
    // The runtime stays usable.
    EXPECT_EQ(h.Eval("1 + 1"), "2");
}

TEST_F(ScriptTest, ScriptsHavePrintButNoModulesOrLoader) {
    Harness h;
    EXPECT_EQ(h.Eval("typeof print + ',' + typeof console.log"), "function,function");
    EXPECT_EQ(h.Eval("typeof __loadScript + ',' + typeof std + ',' + typeof os"),
              "undefined,undefined,undefined");
    testing::internal::CaptureStdout();
    h.Run(u"print('a', 1); console.log('b');");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a 1\nb\n");
    // A dynamic import is refused (settled in the microtasks after the evaluation).
    h.Run(u"globalThis.imp = 'pending'; import('./x.js').then(() => imp = 'loaded', e => imp = "
          u"'refused');");
    EXPECT_EQ(h.Eval("imp"), "refused");
    EXPECT_NE(h.Failure("import * as v from 'vexil';"), "");
    // Modern syntax runs.
    EXPECT_EQ(h.Eval("(() => { class A { #x = 1; get x() { return this.#x; } }"
                     " const {a = 2, ...rest} = {b: 3}; const m = new Map([[1, 'm']]);"
                     " return `${new A().x} ${a} ${rest.b} ${10n ** 20n} ${[1, 2].at(-1)}"
                     " ${({})?.q?.w ?? 'n'} ${m.get(1)}`; })()"),
              "1 2 3 100000000000000000000 2 n m");
}

TEST_F(ScriptTest, TimeLimitStopsEndlessLoopsAlsoInsideTry) {
    SetScriptTimeLimit(1);
    Harness h;
    for (const char* text : {"while (true) {}", "try { while (true) {} } catch (e) {} "}) {
        const auto start = std::chrono::steady_clock::now();
        const std::string failure = h.Failure(text);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(failure.find("time limit of 1 s"), std::string::npos) << failure;
        EXPECT_NE(failure.find("'test'"), std::string::npos) << failure;
        EXPECT_LT(seconds, 8.0);
    }
    // The context goes on working.
    EXPECT_EQ(h.Eval("6 * 7"), "42");
    SetScriptTimeLimit(10);
}

// A limit of 0 (or below, or not a number) means none: after a short limit was in force, a
// script that runs longer than it finishes normally.
TEST_F(ScriptTest, TimeLimitOfZeroMeansNone) {
    Harness h;
    SetScriptTimeLimit(0.1);
    EXPECT_EQ(h.Eval("6 * 7"), "42");  // the short limit is in force now
    for (double limit : {0.0, -1.0, std::nan("")}) {
        SetScriptTimeLimit(limit);
        EXPECT_EQ(GetScriptTimeLimit(), 0) << limit;
        EXPECT_EQ(h.Eval("(() => { const end = Date.now() + 300; let n = 0; "
                         "while (Date.now() < end) ++n; return n > 0; })()"),
                  "true")
            << limit;
    }
    SetScriptTimeLimit(10);
}

TEST_F(ScriptTest, AThreadsRuntimeGoesWhenTheThreadEndsOrWithItsLastUseAfterwards) {
    ShutdownScriptHost();
    ASSERT_EQ(GetScriptRuntimeCount(), 0u);
    // A thread that ran a script and ended leaves nothing behind.
    for (int i = 0; i < 3; ++i) TokenOnNewThread();
    EXPECT_EQ(GetScriptRuntimeCount(), 0u);
    // A use that outlives its thread (a report made there and released elsewhere) keeps the
    // runtime usable until it ends.
    ScriptRuntimeUse kept;
    std::thread t([&] { kept = GetThreadScriptRuntime(); });
    t.join();
    ASSERT_EQ(GetScriptRuntimeCount(), 1u);
    {
        CurrentRuntimeScope current(kept.get());
        EvalScriptText(*kept, kept->GetContext(false), u"globalThis.x = 6 * 7;", u"test");
    }
    kept = ScriptRuntimeUse();
    EXPECT_EQ(GetScriptRuntimeCount(), 0u);
}

TEST_F(ScriptTest, FullTablePurgesTheOldestUnusedRuntimeAndGrowsWhenAllAreInUse) {
    ShutdownScriptHost();
    ASSERT_EQ(GetScriptRuntimeCount(), 0u);
    constexpr size_t kLimit = 4;
    SetScriptRuntimeTableLimit(kLimit);
    // Threads that keep running after their scripts (`inUse`: with the use held) keep their
    // runtimes until they are told to end.
    std::mutex m;
    std::condition_variable cv;
    size_t holding = 0;
    bool release = false;
    std::vector<std::thread> holders;
    auto hold = [&](size_t count, bool inUse) {
        for (size_t i = 0; i < count; ++i) {
            holders.emplace_back([&, inUse] {
                ScriptRuntimeUse use = GetThreadScriptRuntime();
                if (!inUse) use = ScriptRuntimeUse();
                std::unique_lock<std::mutex> lock(m);
                ++holding;
                cv.notify_all();
                cv.wait(lock, [&] { return release; });
            });
        }
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return holding == holders.size(); });
    };
    auto endHolders = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        for (auto& t : holders) t.join();
        holders.clear();
        holding = 0;
        release = false;
    };
    hold(kLimit, false);
    EXPECT_EQ(GetScriptRuntimeCount(), kLimit);
    // The next thread frees one unused runtime before it makes its own (which goes when it ends).
    TokenOnNewThread();
    EXPECT_EQ(GetScriptRuntimeCount(), kLimit - 1);
    endHolders();
    EXPECT_EQ(GetScriptRuntimeCount(), 0u);

    // Runtimes in use are never freed: with all of them in use the table grows.
    hold(kLimit, true);
    std::thread extra([&] {
        ScriptRuntimeUse use = GetThreadScriptRuntime();
        EXPECT_EQ(GetScriptRuntimeCount(), kLimit + 1);
    });
    extra.join();
    endHolders();
    EXPECT_EQ(GetScriptRuntimeCount(), 0u);
    SetScriptRuntimeTableLimit(256);
}
