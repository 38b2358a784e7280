// The per-thread script runtimes: the process-wide table, the making of a thread's context group
// and global contexts with the script classes, the evaluation of texts and handlers under the
// watch (time limit, the run's time budget, memory growth), and the conversion of script
// exceptions into engine exceptions.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/strings.h"
#include "engine/script/jsengine.h"
#include "engine/script/modulename.h"
#include "engine/script/scripthost.h"

namespace vexil {
namespace script {

// ---- Wrapper records --------------------------------------------------------------------------

// The records of one runtime. Script objects may be finalized on any thread and after their
// runtime is gone, so each record shares the registry.
struct WrapRegistry {
    std::mutex lock;
    WrapRecord* head = nullptr;
};

struct WrapRecord {
    void* engine;
    const void* host;
    std::shared_ptr<WrapRegistry> registry;
    WrapRecord* prev = nullptr;
    WrapRecord* next = nullptr;
};

namespace {

void Unlink(WrapRegistry& r, WrapRecord* rec) {
    if (rec->prev)
        rec->prev->next = rec->next;
    else if (r.head == rec)
        r.head = rec->next;
    if (rec->next) rec->next->prev = rec->prev;
    rec->prev = rec->next = nullptr;
}

// Only the root classes finalize (a finalizer runs for each class of an object's chain).
void FinalizeScriptObject(JSObjectRef object) {
    auto* rec = static_cast<WrapRecord*>(JSObjectGetPrivate(object));
    if (!rec) return;
    std::shared_ptr<WrapRegistry> registry = rec->registry;
    {
        std::lock_guard<std::mutex> guard(registry->lock);
        Unlink(*registry, rec);
    }
    delete rec;
}

// ---- The script module ------------------------------------------------------------------------

// The module's own entry: a file of that name that lacks it is not the script module.
using ScriptModuleEntry = const char* (*)();
ScriptModuleEntry VXScriptModuleName = nullptr;

#define VX_JSC_LIBRARY_ENTRY(name) VX_LIBRARY_ENTRY(name)
const platform::LibraryEntry kScriptEntries[] = {
    {"VXScriptModuleName",
     [](void* a) { VXScriptModuleName = reinterpret_cast<ScriptModuleEntry>(a); }},
    VX_JSC_ENTRIES(VX_JSC_LIBRARY_ENTRY)};
#undef VX_JSC_LIBRARY_ENTRY

platform::OnDemandLibrary& ScriptModule() {
    // The module lies beside the library (or the program) this code is part of; an installed
    // library keeps it in <libdir>/vexil/, with its language files.
    static platform::OnDemandLibrary* module = [] {
        std::string path;
        try {
            const std::string folder = marvane::Utf16ToUtf8(marvane::GetModuleFolder());
            path = folder + VEXIL_SCRIPT_MODULE;
            const std::string installed = folder + "vexil/" + VEXIL_SCRIPT_MODULE;
            if (::access(path.c_str(), F_OK) != 0 && ::access(installed.c_str(), F_OK) == 0)
                path = installed;
        } catch (...) {
            // the folder is not known: the load fails saying so
        }
        return new platform::OnDemandLibrary(path, "The script module (JavaScriptCore)",
                                             kScriptEntries, std::size(kScriptEntries));
    }();
    return *module;
}

}  // namespace

bool LoadScriptEngine() {
    return ScriptModule().Load();
}

const std::string& ScriptEngineFailure() {
    return ScriptModule().Failure();
}

void* ScriptEngineHandle() {
    return ScriptModule().Handle();
}

namespace {

// ---- Process-wide state -----------------------------------------------------------------------

std::recursive_mutex& RuntimeLock() {
    static std::recursive_mutex lock;
    return lock;
}

JSClassRef g_classes[kScriptClassCount] = {};
std::atomic<uint64_t> g_nextThreadToken{1};
thread_local uint64_t t_threadToken = 0;
thread_local ScriptRuntime* t_current = nullptr;
std::atomic<double> g_timeLimit{10.0};
// Negative: three times the time limit.
std::atomic<double> g_runTimeBudget{-1.0};
std::atomic<int64_t> g_memoryLimit{0};
std::atomic<int64_t> g_untrustedMemoryLimit{int64_t{256} * 1024 * 1024};
size_t g_tableLimit = 256;
// How often the watch looks at a running evaluation, in seconds.
constexpr double kWatchInterval = 0.02;

uint64_t ThreadToken() {
    if (t_threadToken == 0) t_threadToken = g_nextThreadToken.fetch_add(1);
    return t_threadToken;
}

// The execution time limit is exported by the library without a public declaration.
using SetLimitFunction = void (*)(JSContextGroupRef, double, bool (*)(JSContextRef, void*),
                                  void*);
using ClearLimitFunction = void (*)(JSContextGroupRef);
struct LimitFunctions {
    SetLimitFunction set = nullptr;
    ClearLimitFunction clear = nullptr;
};
const LimitFunctions& GetLimitFunctions() {
    static const LimitFunctions f = [] {
        LimitFunctions l;
        if (void* module = ScriptEngineHandle()) {
            l.set = reinterpret_cast<SetLimitFunction>(
                dlsym(module, "JSContextGroupSetExecutionTimeLimit"));
            l.clear = reinterpret_cast<ClearLimitFunction>(
                dlsym(module, "JSContextGroupClearExecutionTimeLimit"));
        }
        return l;
    }();
    return f;
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's resident bytes (0 when they cannot be read).
int64_t ResidentBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[128];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    buffer[n] = '\0';
    long long size = 0, resident = 0;
    if (std::sscanf(buffer, "%lld %lld", &size, &resident) != 2) return 0;
    return static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

// The time-limit callback, every kWatchInterval: true stops the evaluation.
bool WatchEvaluation(JSContextRef, void* data) {
    ScriptRuntime& rt = *static_cast<ScriptRuntime*>(data);
    const double elapsed = SteadySeconds() - rt.watchStart;
    if (rt.watchCallLimit > 0 && elapsed >= rt.watchCallLimit)
        rt.stopped = ScriptStop::kTimeLimit;
    else if (rt.watchRunLimit > 0 && elapsed >= rt.watchRunLimit)
        rt.stopped = ScriptStop::kRunBudget;
    else if (rt.watchMemoryLimit > 0 && ResidentBytes() - rt.watchResident > rt.watchMemoryLimit)
        rt.stopped = ScriptStop::kMemory;
    if (rt.stopped != ScriptStop::kNone) return true;
    // Going on: the engine looks again only when the limit is set anew.
    GetLimitFunctions().set(rt.GroupRef(), kWatchInterval, WatchEvaluation, &rt);
    return false;
}

void EnsureClasses() {
    if (g_classes[0]) return;
    for (int32_t i = 0; i < kScriptClassCount; ++i) {
        const auto cls = static_cast<ScriptClassId>(i);
        JSClassDefinition def{};  // the library's empty definition is all zeros
        def.className = ScriptClassName(cls);
        def.attributes = kJSClassAttributeNoAutomaticPrototype;
        const ScriptClassId parent = ScriptClassParent(cls);
        if (parent != kClsNone)
            def.parentClass = g_classes[parent];
        else
            def.finalize = FinalizeScriptObject;
        g_classes[i] = JSClassCreate(&def);
        if (!g_classes[i]) throw marvane::CvxException("JavaScript: cannot create a script class.");
    }
}

// Never destroyed: the runtimes left in it when the process ends (the main thread's, those of
// threads still running) are left to the process. Tearing JavaScriptCore state down from a
// static destructor races with the engine's own process teardown and its helper threads.
std::vector<std::unique_ptr<ScriptRuntime>>& Table() {
    static auto* table = new std::vector<std::unique_ptr<ScriptRuntime>>();
    return *table;
}

// Set under the table lock once the process has begun to exit (or the library to unload): from
// then on no runtime is freed.
bool g_exiting = false;

void NoteProcessExit() {
    std::lock_guard<std::recursive_mutex> guard(RuntimeLock());
    g_exiting = true;
}

// Registered after the first context group exists, so that it runs before the script engine's
// own exit handlers.
void WatchProcessExit() {
    static bool registered = false;
    if (registered) return;
    registered = std::atexit(NoteProcessExit) == 0;
}

// Frees a runtime of the table (table lock held); none while the process exits.
void FreeRuntime(ScriptRuntime* runtime) {
    if (g_exiting) return;
    auto& table = Table();
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const auto& rt) { return rt.get() == runtime; });
    if (it == table.end()) return;
    std::unique_ptr<ScriptRuntime> gone = std::move(*it);
    table.erase(it);
}

// The main thread's thread-exit destructors run only inside exit(), after the process has begun
// to end: its runtime is left to the process.
bool IsMainThread() {
    return gettid() == getpid();
}

JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, const char* name) {
    JSStringRef s = MakeJSString(name);
    JSValueRef v = JSObjectGetProperty(ctx, object, s, nullptr);
    JSStringRelease(s);
    return v;
}

void SetProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value,
                 JSPropertyAttributes attributes) {
    JSStringRef s = MakeJSString(name);
    JSObjectSetProperty(ctx, object, s, value, attributes, nullptr);
    JSStringRelease(s);
}

// print(...) and console.log(...): the arguments' texts joined by spaces, on standard output.
JSValueRef PrintFunction(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                         const JSValueRef argv[], JSValueRef* exception) {
    try {
        std::string line;
        for (size_t i = 0; i < argc; ++i) {
            JSStringRef s = JSValueToStringCopy(ctx, argv[i], exception);
            if (!s) return JSValueMakeUndefined(ctx);
            if (i) line += ' ';
            line += marvane::Utf16ToUtf8(FromJSString(s));
            JSStringRelease(s);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    } catch (...) {
        // Out of memory: the line is dropped; nothing crosses the script engine's frames.
    }
    return JSValueMakeUndefined(ctx);
}

std::u16string LimitText(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return marvane::AsciiToUtf16(buf);
}

}  // namespace

// Releases the thread's runtime when the thread ends, on that thread. A runtime still in use
// (a report made here and handed to another thread) goes with its last use instead.
struct ThreadRuntimeOwner {
    bool made = false;
    ~ThreadRuntimeOwner() {
        if (!made || IsMainThread()) return;
        std::lock_guard<std::recursive_mutex> guard(RuntimeLock());
        for (const auto& rt : Table()) {
            if (rt->GetThreadToken() != t_threadToken) continue;
            rt->threadEnded_ = true;
            if (rt->useCount_ <= 0) FreeRuntime(rt.get());
            return;
        }
    }
};

namespace {
thread_local ThreadRuntimeOwner t_owner;
}  // namespace

// ---- Texts ------------------------------------------------------------------------------------

JSStringRef MakeJSString(std::u16string_view text) {
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()), text.size());
}

JSStringRef MakeJSString(const char* ascii) {
    return JSStringCreateWithUTF8CString(ascii);
}

std::u16string FromJSString(JSStringRef s) {
    if (!s) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(s)),
                          JSStringGetLength(s));
}

std::u16string ScriptExceptionText(JSContextRef ctx, JSValueRef exception) {
    if (!exception) return u"[exception]";
    std::u16string text;
    if (JSStringRef s = JSValueToStringCopy(ctx, exception, nullptr)) {
        text = FromJSString(s);
        JSStringRelease(s);
    } else {
        text = u"[exception]";
    }
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef errorCtor = GetProperty(ctx, global, "Error");
    if (JSValueIsObject(ctx, exception) && JSValueIsObject(ctx, errorCtor) &&
        JSValueIsInstanceOfConstructor(ctx, exception, const_cast<JSObjectRef>(errorCtor), nullptr)) {
        JSValueRef stack = GetProperty(ctx, const_cast<JSObjectRef>(exception), "stack");
        if (stack && !JSValueIsUndefined(ctx, stack)) {
            if (JSStringRef s = JSValueToStringCopy(ctx, stack, nullptr)) {
                text += u'\n';
                text += FromJSString(s);
                JSStringRelease(s);
            }
        }
    }
    return text;
}

// ---- ScriptRuntime ----------------------------------------------------------------------------

ScriptRuntime::ScriptRuntime(uint64_t threadToken)
    : threadToken_(threadToken), registry_(std::make_shared<WrapRegistry>()) {}

ScriptRuntime::~ScriptRuntime() {
    for (ContextData* d : {&untrusted_, &trusted_}) {
        if (!d->context) continue;
        for (JSObjectRef p : d->prototypes)
            if (p) JSValueUnprotect(d->context, p);
        if (d->typeError) JSValueUnprotect(d->context, d->typeError);
        JSGlobalContextRelease(d->context);
        d->context = nullptr;
    }
    if (group_) JSContextGroupRelease(group_);
    // Script objects that are still alive keep the registry; they no longer reach engines.
    std::lock_guard<std::mutex> guard(registry_->lock);
    for (WrapRecord* r = registry_->head; r; r = r->next) r->engine = nullptr;
}

void ScriptRuntime::MakeContext(ContextData& data) {
    JSGlobalContextRef ctx = JSGlobalContextCreateInGroup(group_, nullptr);
    if (!ctx) throw marvane::CvxException("JavaScript: cannot create a global context.");
    data.context = ctx;
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    // The only helpers: print and console.log.
    JSStringRef printName = MakeJSString("print");
    JSObjectRef print = JSObjectMakeFunctionWithCallback(ctx, printName, PrintFunction);
    JSStringRelease(printName);
    SetProperty(ctx, global, "print", print, kJSPropertyAttributeDontEnum);
    JSObjectRef console = JSObjectMake(ctx, nullptr, nullptr);
    JSStringRef logName = MakeJSString("log");
    SetProperty(ctx, console, "log", JSObjectMakeFunctionWithCallback(ctx, logName, PrintFunction),
                kJSPropertyAttributeNone);
    JSStringRelease(logName);
    SetProperty(ctx, global, "console", console, kJSPropertyAttributeDontEnum);

    JSValueRef typeError = GetProperty(ctx, global, "TypeError");
    if (JSValueIsObject(ctx, typeError)) {
        data.typeError = const_cast<JSObjectRef>(typeError);
        JSValueProtect(ctx, data.typeError);
    }
    JSValueRef objectCtor = GetProperty(ctx, global, "Object");
    JSValueRef defineProperty =
        JSValueIsObject(ctx, objectCtor)
            ? GetProperty(ctx, const_cast<JSObjectRef>(objectCtor), "defineProperty")
            : nullptr;
    if (!defineProperty || !JSValueIsObject(ctx, defineProperty))
        throw marvane::CvxException("JavaScript: Object.defineProperty is missing.");
    JSObjectRef define = const_cast<JSObjectRef>(defineProperty);

    // One plain prototype object per class, chained to its parent's; members are not
    // enumerable, accessors are defined as accessor properties.
    for (int32_t i = 0; i < kScriptClassCount; ++i) {
        const auto cls = static_cast<ScriptClassId>(i);
        JSObjectRef proto = JSObjectMake(ctx, nullptr, nullptr);
        JSValueProtect(ctx, proto);
        data.prototypes[i] = proto;
        const ScriptClassId parent = ScriptClassParent(cls);
        if (parent != kClsNone) JSObjectSetPrototype(ctx, proto, data.prototypes[parent]);
        for (ScriptMemberList list : {ValueClassMembers(cls), DrawingClassMembers(cls),
                                      ObjectClassMembers(cls), ReportClassMembers(cls),
                                      DataClassMembers(cls), ControlClassMembers(cls),
                                      TextClassMembers(cls), GridClassMembers(cls), ChartClassMembers(cls),
                                      UtilityClassMembers(cls), GraphicsClassMembers(cls)}) {
            for (size_t m = 0; m < list.count; ++m) {
                const ScriptMember& member = list.items[m];
                JSStringRef name = MakeJSString(member.name);
                if (member.method) {
                    JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx, name, member.method);
                    JSObjectSetProperty(ctx, proto, name, fn, kJSPropertyAttributeDontEnum,
                                        nullptr);
                } else {
                    JSObjectRef desc = JSObjectMake(ctx, nullptr, nullptr);
                    // Write-only properties have no getter: reading them gives undefined.
                    if (member.getter)
                        SetProperty(ctx, desc, "get",
                                    JSObjectMakeFunctionWithCallback(ctx, name, member.getter),
                                    kJSPropertyAttributeNone);
                    if (member.setter)
                        SetProperty(ctx, desc, "set",
                                    JSObjectMakeFunctionWithCallback(ctx, name, member.setter),
                                    kJSPropertyAttributeNone);
                    SetProperty(ctx, desc, "enumerable", JSValueMakeBoolean(ctx, false),
                                kJSPropertyAttributeNone);
                    SetProperty(ctx, desc, "configurable", JSValueMakeBoolean(ctx, true),
                                kJSPropertyAttributeNone);
                    JSValueRef args[3] = {proto, JSValueMakeString(ctx, name), desc};
                    JSValueRef exc = nullptr;
                    JSObjectCallAsFunction(ctx, define, nullptr, 3, args, &exc);
                    if (exc) {
                        JSStringRelease(name);
                        throw marvane::CvxException(ScriptExceptionText(ctx, exc));
                    }
                }
                JSStringRelease(name);
            }
        }
    }
}

JSGlobalContextRef ScriptRuntime::GetContext(bool untrusted) {
    ContextData& d = untrusted ? untrusted_ : trusted_;
    if (!d.context) {
        try {
            MakeContext(d);
        } catch (...) {
            if (d.context) {
                for (JSObjectRef& p : d.prototypes)
                    if (p) JSValueUnprotect(d.context, p), p = nullptr;
                if (d.typeError) JSValueUnprotect(d.context, d.typeError);
                d.typeError = nullptr;
                JSGlobalContextRelease(d.context);
                d.context = nullptr;
            }
            throw;
        }
    }
    return d.context;
}

bool ScriptRuntime::IsUntrustedContext(JSContextRef ctx) const {
    return untrusted_.context && JSContextGetGlobalContext(ctx) == untrusted_.context;
}

const ScriptRuntime::ContextData* ScriptRuntime::DataOf(JSContextRef ctx) const {
    JSGlobalContextRef g = JSContextGetGlobalContext(ctx);
    if (g == trusted_.context) return &trusted_;
    if (untrusted_.context && g == untrusted_.context) return &untrusted_;
    return nullptr;
}

JSObjectRef ScriptRuntime::PrototypeOf(JSContextRef ctx, ScriptClassId cls) const {
    const ContextData* d = DataOf(ctx);
    return d && cls >= 0 && cls < kScriptClassCount ? d->prototypes[cls] : nullptr;
}

JSObjectRef ScriptRuntime::TypeErrorOf(JSContextRef ctx) const {
    const ContextData* d = DataOf(ctx);
    return d ? d->typeError : nullptr;
}

WrapRecord* ScriptRuntime::AddRecord(void* engine) {
    auto* rec = new WrapRecord{engine, currentHost, registry_};
    std::lock_guard<std::mutex> guard(registry_->lock);
    rec->next = registry_->head;
    if (rec->next) rec->next->prev = rec;
    registry_->head = rec;
    return rec;
}

void ScriptRuntime::RemoveRecord(WrapRecord* record) {
    {
        std::lock_guard<std::mutex> guard(registry_->lock);
        Unlink(*registry_, record);
    }
    delete record;
}

void ScriptRuntime::InvalidateEngine(const void* engine) {
    if (!engine) return;
    std::lock_guard<std::mutex> guard(registry_->lock);
    for (WrapRecord* r = registry_->head; r; r = r->next)
        if (r->engine == engine) r->engine = nullptr;
}

void ScriptRuntime::InvalidateEngineRange(const void* begin, size_t size) {
    if (!begin || size == 0) return;
    const auto first = reinterpret_cast<uintptr_t>(begin);
    std::lock_guard<std::mutex> guard(registry_->lock);
    for (WrapRecord* r = registry_->head; r; r = r->next) {
        const auto at = reinterpret_cast<uintptr_t>(r->engine);
        if (r->engine && at >= first && at - first < size) r->engine = nullptr;
    }
}

void ScriptRuntime::InvalidateHost(const void* host) {
    if (!host) return;
    std::lock_guard<std::mutex> guard(registry_->lock);
    for (WrapRecord* r = registry_->head; r; r = r->next)
        if (r->host == host) r->engine = nullptr;
}

void* ScriptRuntime::EngineOf(JSObjectRef object) {
    auto* rec = static_cast<WrapRecord*>(JSObjectGetPrivate(object));
    if (!rec) return nullptr;
    std::lock_guard<std::mutex> guard(rec->registry->lock);
    return rec->engine;
}

JSClassRef ScriptRuntime::ClassRef(ScriptClassId cls) {
    return g_classes[cls];
}

// ---- The table --------------------------------------------------------------------------------

ScriptRuntimeUse& ScriptRuntimeUse::operator=(ScriptRuntimeUse&& other) noexcept {
    if (this != &other) {
        ScriptRuntimeUse old(std::move(*this));
        runtime_ = other.runtime_;
        other.runtime_ = nullptr;
    }
    return *this;
}

ScriptRuntimeUse::~ScriptRuntimeUse() {
    if (!runtime_) return;
    std::lock_guard<std::recursive_mutex> guard(RuntimeLock());
    // The last use of a runtime whose thread has ended frees it.
    if (--runtime_->useCount_ <= 0 && runtime_->threadEnded_) FreeRuntime(runtime_);
}

ScriptRuntimeUse GetThreadScriptRuntime() {
    if (!LoadScriptEngine()) throw marvane::CvxException(marvane::Utf8ToUtf16(ScriptEngineFailure()));
    std::lock_guard<std::recursive_mutex> guard(RuntimeLock());
    const uint64_t token = ThreadToken();
    auto& table = Table();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if ((*it)->threadToken_ == token) {
            ++(*it)->useCount_;
            return ScriptRuntimeUse(it->get());
        }
    }
    if (table.size() >= g_tableLimit) {
        // One unused runtime at most per call, the oldest first; none when all are in use.
        auto unused = std::find_if(table.begin(), table.end(),
                                   [](const auto& rt) { return rt->useCount_ <= 0; });
        if (unused != table.end()) table.erase(unused);
    }
    EnsureClasses();
    std::unique_ptr<ScriptRuntime> rt(new ScriptRuntime(token));
    rt->group_ = JSContextGroupCreate();
    if (!rt->group_) throw marvane::CvxException("JavaScript: cannot create a context group.");
    WatchProcessExit();
    rt->GetContext(false);
    table.push_back(std::move(rt));
    t_owner.made = true;
    ++table.back()->useCount_;
    return ScriptRuntimeUse(table.back().get());
}

ScriptRuntime* CurrentScriptRuntime() {
    return t_current;
}

CurrentRuntimeScope::CurrentRuntimeScope(ScriptRuntime* runtime) : saved_(t_current) {
    t_current = runtime;
}

CurrentRuntimeScope::~CurrentRuntimeScope() {
    t_current = saved_;
}

// ---- Evaluation -------------------------------------------------------------------------------

namespace {

// One evaluation: the runtime becomes current, the failure slots of an enclosing evaluation are
// put aside, the watch is installed on the group once, and an outermost evaluation starts the
// watch's clock and takes its limits.
class EvaluationScope {
public:
    EvaluationScope(ScriptRuntime& rt, JSContextRef ctx)
        : rt_(rt),
          current_(&rt),
          savedFailure_(std::move(rt.pendingFailure)),
          savedStop_(rt.stopped) {
        rt.pendingFailure = nullptr;
        rt.stopped = ScriptStop::kNone;
        InstallWatch(ctx);
        if (rt.evaluationDepth++ == 0) {
            rt.watchStart = SteadySeconds();
            rt.watchCallLimit = g_timeLimit.load();
            rt.watchRunLimit = rt.runSecondsLeft;
            rt.watchMemoryLimit =
                rt.IsUntrustedContext(ctx) ? g_untrustedMemoryLimit.load() : g_memoryLimit.load();
            rt.watchResident = rt.watchMemoryLimit > 0 ? ResidentBytes() : 0;
        }
    }
    ~EvaluationScope() {
        if (--rt_.evaluationDepth == 0)
            rt_.lastEvaluationSeconds = SteadySeconds() - rt_.watchStart;
        rt_.pendingFailure = std::move(savedFailure_);
        if (rt_.stopped == ScriptStop::kNone) rt_.stopped = savedStop_;
    }

private:
    void InstallWatch(JSContextRef ctx) {
        const LimitFunctions& f = GetLimitFunctions();
        if (!f.set || !f.clear) {
            if (rt_.IsUntrustedContext(ctx))
                throw marvane::CvxException(
                    "Scripts of a report from an untrusted source need an execution time "
                    "limit, which this JavaScript engine does not offer.");
            static std::once_flag logged;
            std::call_once(logged, [] {
                marvane::WriteCoreLog(u"JavaScript: the engine offers no execution time limit; "
                                      u"event scripts run without one.",
                                      false);
            });
            return;
        }
        if (rt_.watchInstalled) return;
        f.set(rt_.GroupRef(), kWatchInterval, WatchEvaluation, &rt_);
        rt_.watchInstalled = true;
    }

    ScriptRuntime& rt_;
    CurrentRuntimeScope current_;
    std::exception_ptr savedFailure_;
    ScriptStop savedStop_;
};

void FinishEvaluation(ScriptRuntime& rt, JSContextRef ctx, JSValueRef result, JSValueRef exc,
                      std::u16string_view label) {
    if (rt.pendingFailure) {
        std::exception_ptr failure = std::move(rt.pendingFailure);
        rt.pendingFailure = nullptr;
        std::rethrow_exception(failure);
    }
    if (result) return;
    const std::u16string stopped = u"Script '" + std::u16string(label) + u"' was stopped: ";
    switch (rt.stopped) {
        case ScriptStop::kNone:
            break;
        case ScriptStop::kTimeLimit:
            throw marvane::CvxException(stopped + u"it ran longer than the time limit of " +
                                        LimitText(rt.watchCallLimit) + u" s.");
        case ScriptStop::kRunBudget:
            throw marvane::CvxException(stopped +
                                        u"the scripts of this run used up their time budget "
                                        u"of " +
                                        LimitText(GetScriptRunTimeBudget()) + u" s.");
        case ScriptStop::kMemory:
            // What the script made is garbage now: given back before the run goes on.
            JSGarbageCollect(ctx);
            throw marvane::CvxException(stopped + u"it made the process grow by more than " +
                                        LimitText(static_cast<double>(rt.watchMemoryLimit >> 20)) +
                                        u" MB.");
    }
    throw marvane::CvxException(ScriptExceptionText(ctx, exc));
}

}  // namespace

void EvalScriptText(ScriptRuntime& runtime, JSGlobalContextRef context, std::u16string_view text,
                    std::u16string_view label) {
    EvaluationScope scope(runtime, context);
    JSStringRef source = MakeJSString(text);
    JSStringRef url = MakeJSString("vexil");
    JSValueRef exc = nullptr;
    JSValueRef result = JSEvaluateScript(context, source, nullptr, url, 1, &exc);
    JSStringRelease(source);
    JSStringRelease(url);
    FinishEvaluation(runtime, context, result, exc, label);
}

void CallScriptFunction(ScriptRuntime& runtime, JSGlobalContextRef context, JSObjectRef function,
                        JSValueRef argument, std::u16string_view label) {
    EvaluationScope scope(runtime, context);
    JSValueRef exc = nullptr;
    JSValueRef args[1] = {argument};
    JSValueRef result = JSObjectCallAsFunction(context, function, nullptr, 1, args, &exc);
    FinishEvaluation(runtime, context, result, exc, label);
}

}  // namespace script

// ---- Module functions -------------------------------------------------------------------------

void ShutdownScriptHost() {
    std::lock_guard<std::recursive_mutex> guard(script::RuntimeLock());
    if (script::g_exiting) return;
    auto& table = script::Table();
    std::erase_if(table, [](const auto& rt) { return rt->UseCount() <= 0; });
}

void SetScriptTimeLimit(double seconds) {
    script::g_timeLimit.store(std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
}

double GetScriptTimeLimit() {
    return script::g_timeLimit.load();
}

void SetScriptRunTimeBudget(double seconds) {
    script::g_runTimeBudget.store(std::isfinite(seconds) ? std::max(seconds, -1.0) : -1.0);
}

double GetScriptRunTimeBudget() {
    const double budget = script::g_runTimeBudget.load();
    return budget < 0 ? 3 * script::g_timeLimit.load() : budget;
}

void SetScriptMemoryLimit(bool untrusted, int64_t bytes) {
    (untrusted ? script::g_untrustedMemoryLimit : script::g_memoryLimit)
        .store(std::max<int64_t>(bytes, 0));
}

int64_t GetScriptMemoryLimit(bool untrusted) {
    return (untrusted ? script::g_untrustedMemoryLimit : script::g_memoryLimit).load();
}

size_t GetScriptRuntimeCount() {
    std::lock_guard<std::recursive_mutex> guard(script::RuntimeLock());
    return script::Table().size();
}

void SetScriptRuntimeTableLimit(size_t limit) {
    std::lock_guard<std::recursive_mutex> guard(script::RuntimeLock());
    script::g_tableLimit = limit > 0 ? limit : 256;
}

}  // namespace vexil
