#include "jni/handles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "jni/listeners.h"

namespace vexil::jni {

// The thread that uses a report: set by the first native of the report on a thread and taken
// back by the last one of that thread, which needs no lock (`depth` is the user's own).
struct RootState {
    std::atomic<uint64_t> user{0};
    int depth = 0;
};

namespace {

struct Entry {
    const void* object = nullptr;
    PartCheck check = nullptr;  // kPart; null: the part lives as long as its container
    uint64_t serial = 0;        // kTree: the engine's tracking number of the object
    uint64_t checkedAt = 0;     // kTree: the engine's deletion count when last found alive
    uint64_t scope = 0;         // kEvent: the listener call
    RootState* state = nullptr;  // a report made by ReportCreate: the thread using it
    HandleRef container;        // kPart: the object it is part of; kCreated ...: the report
    HandleRef root;             // the entry of the report made by ReportCreate it belongs to
    uint32_t generation = 1;
    ClassId cls = kClassCount;
    Life life = Life::kTree;
    bool used = false;
    bool owned = false;         // a report made by ReportCreate
};

struct AddressKey {
    const void* object;
    int family;
    bool operator==(const AddressKey& o) const { return object == o.object && family == o.family; }
};
struct AddressHash {
    size_t operator()(const AddressKey& k) const {
        return std::hash<const void*>()(k.object) * 31 + static_cast<size_t>(k.family);
    }
};

// The table, under one lock. Slot 0 is none. A freed slot's generation moves on, so that every
// key of it dies, and the slot is reused.
std::mutex g_lock;
std::vector<Entry> g_entries(1);
std::vector<uint32_t> g_freeSlots;
// Root states stay where they are (a native takes its claim back without the lock); a released
// report's state serves the next report.
std::deque<RootState> g_rootStates;
std::vector<RootState*> g_freeRootStates;
std::unordered_map<AddressKey, uint32_t, AddressHash> g_byAddress;
size_t g_used = 0;
// Entries of objects that went without a native telling (deleted by the engine) are swept out
// when the table has grown by half since the last sweep.
size_t g_sweepAt = 4096;

std::atomic<uint64_t> g_nextThread{1};
std::atomic<uint64_t> g_nextScope{1};
thread_local uint64_t t_thread = 0;

uint64_t ThreadToken() {
    if (!t_thread) t_thread = g_nextThread.fetch_add(1, std::memory_order_relaxed);
    return t_thread;
}

struct OpenScope {
    uint64_t id;
    HandleRef report;
    std::vector<uint32_t> slots;
};
thread_local std::vector<OpenScope> t_scopes;

ClassId Family(ClassId cls) {
    while (kClassBases[cls] != kClassCount) cls = kClassBases[cls];
    return cls;
}

bool IsA(ClassId cls, ClassId base) {
    for (ClassId c = cls; c != kClassCount; c = kClassBases[c])
        if (c == base) return true;
    return false;
}

jlong KeyOf(HandleRef ref) {
    return static_cast<jlong>((static_cast<uint64_t>(ref.generation) << 32) | ref.slot);
}

HandleRef RefOf(jlong key) {
    const auto k = static_cast<uint64_t>(key);
    return {static_cast<uint32_t>(k), static_cast<uint32_t>(k >> 32)};
}

Entry* At(HandleRef ref) {
    if (!ref.slot || ref.slot >= g_entries.size()) return nullptr;
    Entry& e = g_entries[ref.slot];
    return e.used && e.generation == ref.generation ? &e : nullptr;
}

HandleRef RefAt(uint32_t slot) { return {slot, g_entries[slot].generation}; }

// Whether the entry's object is alive. `ask` says whether a part may be checked by asking its
// container again (only for the objects of a report the calling thread uses).
bool Alive(HandleRef ref, bool ask, int depth = 0) {
    const Entry* e = At(ref);
    if (!e || depth > 64) return false;
    switch (e->life) {
    case Life::kTree: {
        if (e->serial == 0) return false;
        // Nothing was destroyed since the object was last found alive: it still is.
        const auto deletions = static_cast<uint64_t>(VXObjectDeletionCount());
        if (e->checkedAt == deletions + 1) return true;
        if (static_cast<uint64_t>(VXObjectSerial(const_cast<void*>(e->object))) != e->serial)
            return false;
        g_entries[ref.slot].checkedAt = deletions + 1;
        return true;
    }
    case Life::kPart: {
        if (!Alive(e->container, ask, depth + 1)) return false;
        if (!ask || !e->check) return true;
        const Entry* c = At(e->container);
        return e->check(const_cast<void*>(c->object), e->object);
    }
    case Life::kCreated:
    case Life::kExport:
    case Life::kOption:
        return Alive(e->container, ask, depth + 1);
    case Life::kEvent:
        return true;  // freed when its listener returns
    }
    return false;
}

void FreeSlot(uint32_t slot) {
    Entry& e = g_entries[slot];
    if (!e.used) return;
    if (e.state) g_freeRootStates.push_back(e.state);
    auto at = g_byAddress.find({e.object, Family(e.cls)});
    if (at != g_byAddress.end() && at->second == slot) g_byAddress.erase(at);
    const uint32_t generation = e.generation + 1;
    e = Entry{};
    e.generation = generation ? generation : 1;
    g_freeSlots.push_back(slot);
    --g_used;
}

void Sweep() {
    for (uint32_t slot = 1; slot < g_entries.size(); ++slot)
        if (g_entries[slot].used && !Alive(RefAt(slot), false)) FreeSlot(slot);
    g_sweepAt = std::max<size_t>(4096, g_used + g_used / 2);
}

// A new entry or, for an object already handed out and alive, its entry (with the more
// derived of the two classes, and with the lasting life when the one it had was an event's).
HandleRef Register(ClassId cls, const void* object, Life life, HandleRef container,
                   HandleRef root, PartCheck check, uint64_t serial, bool& made) {
    made = false;
    const AddressKey key{object, Family(cls)};
    if (auto at = g_byAddress.find(key); at != g_byAddress.end()) {
        const HandleRef old = RefAt(at->second);
        if (Alive(old, true)) {
            Entry& e = g_entries[old.slot];
            if (!IsA(e.cls, cls)) e.cls = cls;
            // A part that is the object itself (an option seen as its own kind) changes nothing.
            const bool itself = container.slot == old.slot;
            if (e.life == Life::kEvent && life != Life::kEvent && !itself) {
                e.life = life;
                e.container = container;
                e.check = check;
                e.serial = serial;
                e.scope = 0;
            }
            return old;
        }
        FreeSlot(old.slot);
    }
    if (g_used >= g_sweepAt) Sweep();
    uint32_t slot;
    if (!g_freeSlots.empty()) {
        slot = g_freeSlots.back();
        g_freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(g_entries.size());
        g_entries.emplace_back();
    }
    Entry& e = g_entries[slot];
    e.object = object;
    e.check = check;
    e.serial = serial;
    e.container = container;
    e.root = root;
    e.cls = cls;
    e.life = life;
    e.used = true;
    ++g_used;
    g_byAddress[key] = slot;
    made = true;
    return RefAt(slot);
}

// A tree object's entry; none when the engine does not track the object.
HandleRef RegisterTree(ClassId cls, const void* object, HandleRef root) {
    const auto serial = static_cast<uint64_t>(VXObjectSerial(const_cast<void*>(object)));
    if (!serial) return {};
    bool made = false;
    return Register(cls, object, Life::kTree, {}, root, nullptr, serial, made);
}

// Raises the refusal of a handle: "CLASS@KEY: WHY".
void RefuseHandle(JNIEnv* env, const char* task, ClassId cls, jlong key, const std::string& why) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s@%llx: ", kClassNames[cls],
                  static_cast<unsigned long long>(key));
    JavaThrowException(env, "JavaReportObjectNativeHandle", task, (buf + why).c_str());
}

constexpr const char* kGone =
    "no live object has this handle (freed, deleted, closed with its report, or never handed "
    "out by the binding)";
constexpr const char* kBusy = "its report is in use by a native on another thread";

}  // namespace

// ---- NativeCall

NativeCall::NativeCall(JNIEnv* env, jobject self, ClassId cls, const char* task) noexcept
    : scope_(env), env_(env), task_(task) {
    jlong key = 0;
    if (!WrapperKey(env, self, key)) return;
    const char* refused = nullptr;
    std::string other;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const HandleRef ref = RefOf(key);
        Entry* e = At(ref);
        if (!key) {
            refused = "the handle is 0 (a closed report, or an object that was never made)";
        } else if (!e) {
            refused = kGone;
        } else if (!Claim(e->root)) {
            refused = kBusy;
        } else if (!IsA(e->cls, cls)) {
            other = std::string("the handle is of a ") + kClassNames[e->cls] + ", not of a " +
                    kClassNames[cls];
        } else if (!Alive(ref, true)) {
            FreeSlot(ref.slot);
            refused = kGone;
        } else {
            self_ = const_cast<void*>(e->object);
            selfRef_ = ref;
        }
    }
    if (refused || !other.empty()) RefuseHandle(env, task, cls, key, refused ? refused : other);
}

NativeCall::~NativeCall() {
    // A report is released only while no native uses it, so its state is still its own here.
    for (int i = 0; i < claimCount_; ++i)
        if (--claims_[i]->depth == 0) claims_[i]->user.store(0, std::memory_order_release);
}

bool NativeCall::Claim(HandleRef root) {
    Entry* r = At(root);
    // No report of the program's own, or one that is gone (the object's own check refuses it).
    if (!r || !r->state) return true;
    RootState* state = r->state;
    for (int i = 0; i < claimCount_; ++i)
        if (claims_[i] == state) return true;
    if (claimCount_ == static_cast<int>(sizeof claims_ / sizeof claims_[0])) return false;
    const uint64_t me = ThreadToken();
    const uint64_t user = state->user.load(std::memory_order_acquire);
    if (user != 0 && user != me) return false;
    if (user == 0) state->user.store(me, std::memory_order_release);
    ++state->depth;
    claims_[claimCount_++] = state;
    return true;
}

bool NativeCall::Arg(jobject object, ClassId cls, bool nullable, void*& handle, bool sameReport) {
    handle = nullptr;
    if (!object) {
        if (nullable) return true;
        JavaThrowException(env_, "JavaReportObjectNativeHandle", task_,
                           "a null object is not allowed here");
        return false;
    }
    jlong key = 0;
    if (!WrapperKey(env_, object, key)) return false;
    const char* refused = nullptr;
    std::string other;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const HandleRef ref = RefOf(key);
        Entry* e = At(ref);
        if (!key || !e) {
            refused = kGone;
        } else if (!Claim(e->root)) {
            refused = kBusy;
        } else if (!IsA(e->cls, cls)) {
            other = std::string("the argument's handle is of a ") + kClassNames[e->cls] +
                    ", not of a " + kClassNames[cls];
        } else if (!Alive(ref, true)) {
            FreeSlot(ref.slot);
            refused = kGone;
        } else if (const Entry* s = At(selfRef_);
                   sameReport && (!s || s->root.slot != e->root.slot ||
                                  s->root.generation != e->root.generation)) {
            refused = "the object belongs to another report, which would free it with itself";
        } else {
            handle = const_cast<void*>(e->object);
        }
    }
    if (!refused && other.empty()) return true;
    RefuseHandle(env_, task_, cls, key, refused ? refused : other);
    return false;
}

jobject NativeCall::Tree(ClassId cls, const void* object) {
    if (!object) return nullptr;
    HandleRef ref;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const Entry* s = At(selfRef_);
        ref = RegisterTree(cls, object, s ? s->root : HandleRef{});
    }
    if (!ref) {
        JavaThrowException(env_, task_, kClassNames[cls], "the engine does not track the object");
        return nullptr;
    }
    return NewWrapper(env_, cls, KeyOf(ref));
}

jobject NativeCall::Held(ClassId cls, const void* object, Life life, PartCheck check) {
    if (!object) return nullptr;
    HandleRef ref;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (const Entry* s = At(selfRef_)) {
            bool made = false;
            ref = Register(cls, object, life, selfRef_, s->root, check, 0, made);
        }
    }
    if (!ref) return nullptr;
    return NewWrapper(env_, cls, KeyOf(ref));
}

jobject NativeCall::Created(ClassId cls, const void* object) {
    if (!object) return nullptr;
    HandleRef ref;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The owner report: the first tree object up the chain when it is a report, else that
        // object's report.
        HandleRef at = selfRef_;
        for (int depth = 0; depth < 64; ++depth) {
            const Entry* e = At(at);
            if (!e || e->life == Life::kTree) break;
            at = e->container;
        }
        HandleRef report;
        if (const Entry* t = At(at); t && t->life == Life::kTree) {
            if (IsA(t->cls, kClsReport)) {
                report = at;
            } else {
                const HandleRef root = t->root;
                const void* owner = VXObjectGetOwnerReport(
                    static_cast<VXObjectHandle>(const_cast<void*>(t->object)));
                if (owner) report = RegisterTree(kClsReport, owner, root);
            }
        }
        if (const Entry* r = At(report)) {
            bool made = false;
            ref = Register(cls, object, Life::kCreated, report, r->root, nullptr, 0, made);
        }
    }
    if (!ref) {
        JavaThrowException(env_, task_, kClassNames[cls], "the object's report is not known");
        return nullptr;
    }
    return NewWrapper(env_, cls, KeyOf(ref));
}

void NativeCall::Freed() {
    std::lock_guard<std::mutex> guard(g_lock);
    // Only what the program made is freed (the engine refuses any other object); a picture that
    // something still shows stays with it, and its wrapper goes all the same.
    if (const Entry* e = At(selfRef_); e && e->life == Life::kCreated) FreeSlot(selfRef_.slot);
}

void NativeCall::End(unsigned kinds) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t slot = 1; slot < g_entries.size(); ++slot) {
        const Entry& e = g_entries[slot];
        if (!e.used || e.container.slot != selfRef_.slot ||
            e.container.generation != selfRef_.generation)
            continue;
        if ((e.life == Life::kExport && (kinds & kEndExport)) ||
            (e.life == Life::kOption && (kinds & kEndOption)))
            FreeSlot(slot);
    }
}

// ---- Reports and listeners

void InitHandles() { VXStartObjectTracking(); }

jlong CreateOwnedReport(JNIEnv* env) {
    (void)env;
    VXReportHandle report = VXReportCreate();
    if (!report) return 0;
    HandleRef ref;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ref = RegisterTree(kClsReport, report, {});
        if (Entry* e = At(ref)) {
            try {
                if (g_freeRootStates.empty()) {
                    e->state = &g_rootStates.emplace_back();
                } else {
                    e->state = g_freeRootStates.back();
                    g_freeRootStates.pop_back();
                }
                e->owned = true;
                e->root = ref;
            } catch (...) {
                FreeSlot(ref.slot);
                ref = {};
            }
        }
    }
    if (!ref) {
        VXReportRelease(report);
        return 0;
    }
    return KeyOf(ref);
}

void ReleaseOwnedReport(JNIEnv* env, jlong key) {
    if (!key) return;
    char subject[40];
    std::snprintf(subject, sizeof subject, "Report@%llx", static_cast<unsigned long long>(key));
    const char* refused = nullptr;
    VXReportHandle report = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const HandleRef ref = RefOf(key);
        Entry* e = At(ref);
        if (!e || !e->owned) {
            refused = "not a report made by ReportCreate, or released already";
        } else if (ListenerOfReportRuns(e->object)) {
            refused = "refused inside a listener of the same report";
        } else if (e->state->user.load(std::memory_order_acquire) == ThreadToken()) {
            refused = "refused while a native of the same report runs";
        } else if (e->state->user.load(std::memory_order_acquire) != 0) {
            refused = kBusy;
        } else {
            report = static_cast<VXReportHandle>(const_cast<void*>(e->object));
            // The report's wrappers and those of all its objects die with it.
            for (uint32_t slot = 1; slot < g_entries.size(); ++slot) {
                const Entry& o = g_entries[slot];
                if (o.used && o.root.slot == ref.slot && o.root.generation == ref.generation &&
                    slot != ref.slot)
                    FreeSlot(slot);
            }
            FreeSlot(ref.slot);
        }
    }
    if (refused) {
        JavaThrowException(env, "ReportRelease", subject, refused);
        return;
    }
    VXReportRelease(report);
}

EventScope::EventScope(HandleRef report) noexcept {
    try {
        t_scopes.push_back({g_nextScope.fetch_add(1, std::memory_order_relaxed), report, {}});
    } catch (...) {
        t_scopes.push_back({0, report, {}});
    }
}

EventScope::~EventScope() {
    if (t_scopes.empty()) return;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const OpenScope& s = t_scopes.back();
        for (uint32_t slot : s.slots) {
            const Entry& e = g_entries[slot];
            if (e.used && e.life == Life::kEvent && e.scope == s.id) FreeSlot(slot);
        }
    }
    t_scopes.pop_back();
}

jobject EventObject(JNIEnv* env, ClassId cls, const void* object) {
    if (!object) return nullptr;
    HandleRef ref;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        OpenScope* s = t_scopes.empty() ? nullptr : &t_scopes.back();
        const Entry* report = s ? At(s->report) : nullptr;
        const HandleRef root = report ? report->root : HandleRef{};
        if (Family(cls) == kClsObject) {
            ref = RegisterTree(cls, object, root);
        } else if (s && s->id) {
            bool made = false;
            ref = Register(cls, object, Life::kEvent, {}, root, nullptr, 0, made);
            if (made) {
                g_entries[ref.slot].scope = s->id;
                try {
                    s->slots.push_back(ref.slot);
                } catch (...) {
                    FreeSlot(ref.slot);
                    ref = {};
                }
            }
        }
    }
    if (!ref) {
        JavaThrowException(env, "EventObject", kClassNames[cls], "the object cannot be handed out");
        return nullptr;
    }
    return NewWrapper(env, cls, KeyOf(ref));
}

bool WrapperKey(JNIEnv* env, jobject object, jlong& key) {
    key = 0;
    if (!object) return true;
    key = JavaWrapperField(env, object);
    return !env->ExceptionCheck();
}

}  // namespace vexil::jni
