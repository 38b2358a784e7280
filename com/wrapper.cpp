// The wrappers' IUnknown and ISupportErrorInfo, their lists and the set of live wrappers.
// IDispatch is in dispatch.cpp.
#include "com/wrapper.h"

#include <cstddef>
#include <new>
#include <unordered_set>
#include <utility>

#include "com/base/combase.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"

namespace vexil::com {

std::atomic<int> g_sinkCallsInFlight{0};

namespace {
// Whether an event whose sinks this thread is calling has not passed the thread's event barrier
// yet.
thread_local bool t_barrierOwed = false;
}  // namespace

VXSinkCalls::VXSinkCalls() noexcept : outerOwes_(std::exchange(t_barrierOwed, true)) {
    g_sinkCallsInFlight.fetch_add(1, std::memory_order_relaxed);
}

VXSinkCalls::~VXSinkCalls() {
    g_sinkCallsInFlight.fetch_sub(1, std::memory_order_relaxed);
    // Once passed, the barrier holds for the outer event too: no page is handed over to be
    // played while this thread is inside an event.
    t_barrierOwed = outerOwes_ && t_barrierOwed;
}

void PassOwedEventBarrier() noexcept {
    if (!t_barrierOwed) return;
    t_barrierOwed = false;
    try {
        PassThreadEventBarrier();
    } catch (...) {
        // Waiting could not be arranged (no thread resources): the next call tries again.
        t_barrierOwed = true;
    }
}

namespace {

// Every live wrapper, so that an argument can be told for one of ours before it is read.
struct LiveSet {
    std::mutex lock;
    std::unordered_set<const void*> wrappers;
};
std::atomic<uint64_t> g_made{0};

// Made on first use and kept while any wrapper may still be released (FreeWrapperRegistry).
LiveSet* g_live = nullptr;
std::once_flag g_liveOnce;
LiveSet& LiveWrappers() {
    std::call_once(g_liveOnce, [] { g_live = new LiveSet(); });
    return *g_live;
}

bool Derives(const VXInterfaceInfo* iface, const VXInterfaceInfo* expected) {
    for (; iface; iface = iface->base)
        if (iface == expected) return true;
    return false;
}

bool AnswersIid(const VXInterfaceInfo* iface, const IID& riid) {
    for (; iface; iface = iface->base)
        if (*iface->iid == riid) return true;
    return false;
}

VXWrapper* FromErrorSupport(void* self) {
    return reinterpret_cast<VXWrapper*>(static_cast<char*>(self) -
                                        offsetof(VXWrapper, errorSupport));
}

HRESULT ErrQueryInterface(void* self, const IID& riid, void** ppv) noexcept {
    return WrapperQueryInterface(FromErrorSupport(self), riid, ppv);
}
ULONG ErrAddRef(void* self) noexcept { return WrapperAddRef(FromErrorSupport(self)); }
ULONG ErrRelease(void* self) noexcept { return WrapperRelease(FromErrorSupport(self)); }
HRESULT ErrSupports(void* self, const IID& riid) noexcept {
    return AnswersIid(FromErrorSupport(self)->iface, riid) ? S_OK : S_FALSE;
}

struct ErrorSupportVtbl {
    VX_VTABLE_PREFIX
    HRESULT (*QueryInterface)(void*, const IID&, void**) noexcept;
    ULONG (*AddRef)(void*) noexcept;
    ULONG (*Release)(void*) noexcept;
    HRESULT (*InterfaceSupportsErrorInfo)(void*, const IID&) noexcept;
};
constexpr ErrorSupportVtbl kErrorSupportVtbl = {0, &typeid(ISupportErrorInfo), &ErrQueryInterface,
                                                &ErrAddRef, &ErrRelease, &ErrSupports};

void Link(VXWrapperList* list, VXWrapper& w) noexcept {
    w.list = list;
    w.prev = nullptr;
    w.next = nullptr;
    if (!list) return;
    std::lock_guard<std::mutex> guard(list->lock);
    w.next = list->head;
    if (w.next) w.next->prev = &w;
    list->head = &w;
}

// Takes the wrapper off its list; the list's lock is held.
void UnlinkLocked(VXWrapperList& list, VXWrapper& w) noexcept {
    if (w.prev)
        w.prev->next = w.next;
    else
        list.head = w.next;
    if (w.next) w.next->prev = w.prev;
    w.prev = w.next = nullptr;
    w.list = nullptr;
}

void Disconnect(VXWrapperList& list, VXWrapper& w) noexcept {
    w.engine = nullptr;
    w.anchor = nullptr;
    UnlinkLocked(list, w);
}

// Whether `object` is `within` or lies below it: up the parents, and from a sub-report's
// report to the box that holds it.
bool IsWithin(const CVXObject* object, const CVXObject* within) {
    for (int depth = 0; object && depth < 256; ++depth) {
        if (object == within) return true;
        const CVXObject* parent = object->GetParent();
        if (parent == object) {
            const auto* report = static_cast<const CVXReport*>(object);
            parent = report->GetHoldingBox();
        }
        object = parent;
    }
    return false;
}

}  // namespace

void InitWrapper(VXWrapper& w, const VXInterfaceInfo& iface, void* engine, CVXObject* anchor,
                 VXWrapperList* list, void (*destroy)(VXWrapper*) noexcept) noexcept {
    w.vtable = iface.vtable;
    w.errorSupport = &kErrorSupportVtbl.QueryInterface;
    w.iface = &iface;
    w.engine = engine;
    w.anchor = anchor;
    w.thread = CurrentThread();
    w.refs.store(1, std::memory_order_relaxed);
    w.destroy = destroy;
    w.queryMore = nullptr;
    g_made.fetch_add(1, std::memory_order_relaxed);
    Link(list, w);
    try {
        std::lock_guard<std::mutex> guard(LiveWrappers().lock);
        LiveWrappers().wrappers.insert(&w);
    } catch (...) {
        // Without its entry the wrapper is refused as an argument; it works otherwise.
    }
    LockModule();
}

VXWrapper* NewWrapper(const VXInterfaceInfo& iface, void* engine, CVXObject* anchor,
                      VXWrapperList* list) noexcept {
    auto* w = new (std::nothrow) VXWrapper();
    if (!w) return nullptr;
    InitWrapper(*w, iface, engine, anchor, list, nullptr);
    return w;
}

void UnlistWrapper(VXWrapper& w) noexcept {
    // The list may be cut off from another thread meanwhile: take its lock, then look again.
    for (;;) {
        VXWrapperList* list = w.list;
        if (!list) break;
        std::lock_guard<std::mutex> guard(list->lock);
        if (w.list == list) {
            UnlinkLocked(*list, w);
            break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(LiveWrappers().lock);
        LiveWrappers().wrappers.erase(&w);
    }
    UnlockModule();
}

bool IsWrapperOf(const void* p, const VXInterfaceInfo* expected) noexcept {
    const VXInterfaceInfo* iface = nullptr;
    {
        std::lock_guard<std::mutex> guard(LiveWrappers().lock);
        if (!LiveWrappers().wrappers.count(p)) return false;
        iface = static_cast<const VXWrapper*>(p)->iface;
    }
    return !expected || Derives(iface, expected);
}

void FreeWrapperRegistry() noexcept {
    if (!g_live) return;
    {
        std::lock_guard<std::mutex> guard(g_live->lock);
        if (!g_live->wrappers.empty()) return;
    }
    delete g_live;
    g_live = nullptr;
}

uint64_t WrappersMade() noexcept { return g_made.load(std::memory_order_relaxed); }

long LiveWrapperCount() noexcept {
    std::lock_guard<std::mutex> guard(LiveWrappers().lock);
    return static_cast<long>(LiveWrappers().wrappers.size());
}

void DisconnectWithin(VXWrapperList& list, const CVXObject& object) noexcept {
    std::lock_guard<std::mutex> guard(list.lock);
    for (VXWrapper* w = list.head; w;) {
        VXWrapper* next = w->next;
        if (w->anchor && IsWithin(w->anchor, &object)) Disconnect(list, *w);
        w = next;
    }
}

void DisconnectStorage(VXWrapperList& list, const void* begin, size_t size) noexcept {
    const auto first = reinterpret_cast<uintptr_t>(begin);
    std::lock_guard<std::mutex> guard(list.lock);
    for (VXWrapper* w = list.head; w;) {
        VXWrapper* next = w->next;
        const auto at = reinterpret_cast<uintptr_t>(w->engine);
        if (w->engine && at >= first && at - first < size) Disconnect(list, *w);
        w = next;
    }
}

void DisconnectAll(VXWrapperList& list) noexcept {
    std::lock_guard<std::mutex> guard(list.lock);
    while (list.head) Disconnect(list, *list.head);
}

HRESULT WrapperQueryInterface(void* self, const IID& riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* w = static_cast<VXWrapper*>(self);
    if (!OnOwnThread(*w))
        return SetComError(RPC_E_WRONG_THREAD, riid, w->iface->name,
                           "The object belongs to another thread: call it on the thread that made "
                           "its report.");
    if (riid == IID_IUnknown || riid == IID_IDispatch || AnswersIid(w->iface, riid)) {
        *ppv = w;
    } else if (riid == IID_ISupportErrorInfo) {
        *ppv = &w->errorSupport;
    } else if (w->queryMore) {
        return w->queryMore(w, riid, ppv);
    } else {
        return E_NOINTERFACE;
    }
    w->refs.fetch_add(1, std::memory_order_relaxed);
    return S_OK;
}

ULONG WrapperAddRef(void* self) noexcept {
    auto* w = static_cast<VXWrapper*>(self);
    return w->refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG WrapperRelease(void* self) noexcept {
    auto* w = static_cast<VXWrapper*>(self);
    const uint32_t left = w->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        if (w->destroy) {
            w->destroy(w);
        } else {
            UnlistWrapper(*w);
            delete w;
        }
    }
    return left;
}

}  // namespace vexil::com
