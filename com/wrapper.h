// The wrapper framework: what every automation object of the object model is made of. A
// wrapper is a small object whose first word points to its interface's table of functions and
// which points to one engine object without owning it; it is reference counted, belongs to the
// thread that made it, and answers QueryInterface for its interface, each base of it, IDispatch,
// IUnknown and ISupportErrorInfo. IDispatch is served from the interface's dispatch rows, which
// tools/api/gencom.py generates from the member table together with the tables of functions;
// its GetTypeInfo describes the interface from the same rows (com/typeinfo.h).
//
// Failure rules: nothing here throws. A wrapper used on another thread answers
// RPC_E_WRONG_THREAD; one whose engine object was deleted (the report tells its receiver, which
// disconnects the wrappers it made) answers RPC_E_DISCONNECTED; both set error information.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <typeinfo>

#include "vexil/vxcom.h"

namespace vexil {
class CVXObject;
}

namespace vexil::com {

// A function of a table of functions, as the dispatch rows and the call adapters see it.
using VXSlot = void (*)();

// The automation types of arguments and results.
enum VXArgType : uint8_t {
    kArgNone,
    kArgText,      // BSTR
    kArgBool,      // VARIANT_BOOL
    kArgInt,       // LONG and the enumerations
    kArgColour,    // OLE_COLOR
    kArgDouble,
    kArgDate,      // DATE
    kArgCurrency,  // CY
    kArgInt64,
    kArgObjPtr,    // the engine object's address
    kArgVariant,   // VARIANT
    kArgIndex,     // VARIANT: a collection's position or an item's name
    kArgObject,    // an interface pointer (IDispatch)
    kArgUnknown,   // an IUnknown result
    kArgBytes,     // a byte block: an address in, a copy out through Invoke
    kArgDoubleRef, // a double of the caller's, written (VT_BYREF | VT_R8 only)
};

struct VXInterfaceInfo;
struct VXWrapper;

// The calls through Invoke that go straight to a member's function (com/quickcall.h), one for
// each call signature, given the place of the member's function in the wrapper's table of
// functions (`slot`), its result stored into the caller's VARIANT (which may be null): of a
// get or method without inputs; and of an entry with inputs, when each argument in Invoke's
// order (`given`, the last first) is a VARIANT of its own type (`taken`; else nothing is done).
using VXQuickCall = HRESULT (*)(VXWrapper* self, uint16_t slot, VARIANT* result,
                                EXCEPINFO* excep) noexcept;
using VXGivenCall = HRESULT (*)(VXWrapper* self, uint16_t slot, const VARIANT* given,
                                VARIANT* result, EXCEPINFO* excep, bool& taken) noexcept;

// One function entry of an interface as IDispatch reaches it.
struct VXDispRow {
    int32_t dispid;
    uint8_t flags;     // DISPATCH_PROPERTYGET, _PROPERTYPUT, _PROPERTYPUTREF or DISPATCH_METHOD
    uint8_t argCount;  // inputs (a put's new value included)
    uint8_t result;    // VXArgType of the result, kArgNone for none
    uint8_t call;      // the call adapter (kCallAdapters)
    const uint8_t* args;                     // VXArgType per input
    const VXInterfaceInfo* const* objects;   // per input, the interface an object must have
    uint16_t slot;     // the entry's place in the table of functions
    const char* name;
    const char* params;  // the parameter names, each ended by '\0'
    uint16_t sizeSlot;   // a byte block's size member (same arguments), 0 for none
    uint8_t sizeCall;
    // The call of arguments given as their own types, of the function at `slot` (null: the
    // entry has no inputs, or one that is always converted).
    VXGivenCall given;
};

struct VXDispName {
    const char* name;
    int32_t dispid;
};

// The rows of one DISPID of an interface: its get, its put or putref and its method, each an
// index into the interface's rows (kNoRow: none); and for a get or method without inputs (the
// method where both exist), its call through Invoke and the place of its function in the table
// of functions (null and 0 where it takes inputs or its result needs more than its value).
constexpr uint16_t kNoRow = 0xFFFF;
struct VXDispEntry {
    uint16_t get;
    uint16_t put;
    uint16_t call;
    uint16_t quickSlot;
    VXQuickCall quick;
};
constexpr VXDispEntry kNoEntry = {kNoRow, kNoRow, kNoRow, 0, nullptr};
constexpr int32_t kDispidObjPtr = 2100;

// What an interface's engine object is (which root class its pointer is stored as).
enum VXInterfaceKind : uint8_t {
    kKindObject,      // a tree object, stored as CVXObject*
    kKindReport,      // the report (a CVXObject too)
    kKindOption,      // an export option, stored as CVXExportOption*
    kKindValue,       // a value object, stored as its own class
    kKindCollection,  // a collection of the tree, stored as its own class
};

struct VXInterfaceInfo {
    const char* name;  // "IVXReport"
    const IID* iid;
    const VXInterfaceInfo* base;  // null when derived from IDispatch
    const void* vtable;
    const VXDispRow* rows;  // sorted by DISPID, then flags
    uint16_t rowCount;
    const VXDispName* names;  // sorted by lower-case name
    uint16_t nameCount;
    uint8_t kind;
    // The rows of each DISPID from firstDispid on, _ObjPtr's (2100) apart: a DISPID's rows are
    // found by an index, without a search.
    const VXDispEntry* entries;
    int32_t firstDispid;
    uint16_t entryCount;
    VXDispEntry objPtr;
};

// The values of a call through Invoke: converted inputs and the output.
union VXValue {
    BSTR text;
    VARIANT_BOOL b;
    int32_t i;
    uint32_t u;
    double d;
    CY cy;
    int64_t i64;
    uint64_t u64;
    VARIANT v;
    unsigned char* bytes;
    void* p;
    double* dref;
};
constexpr int kMaxCallArgs = 16;
struct VXCallFrame {
    VXValue a[kMaxCallArgs];
    VXValue out;
};

struct VXWrapperList;

// The part every wrapper starts with.
struct VXWrapper {
    const void* vtable;            // the interface's table of functions (offset 0)
    const void* errorSupport;      // ISupportErrorInfo's table
    const VXInterfaceInfo* iface;
    void* engine;                  // null once the engine object was deleted
    CVXObject* anchor;             // the tree object whose deletion deletes the engine object
    const void* thread;            // the thread pointer of the thread that made it
    std::atomic<uint32_t> refs;
    // The list of the report that the wrapper's deletion notices come to (null: none).
    VXWrapperList* list;
    VXWrapper* prev;
    VXWrapper* next;
    // Frees the wrapper when its last reference goes (null: a plain wrapper).
    void (*destroy)(VXWrapper* self) noexcept;
    // Answers the interfaces a bigger object adds (null: none).
    HRESULT (*queryMore)(VXWrapper* self, const IID& riid, void** ppv) noexcept;
};

// The wrappers made for the objects of one report (its sub-reports' included), which its
// deletion notices cut off.
struct VXWrapperList {
    std::mutex lock;
    VXWrapper* head = nullptr;
};

// The IUnknown and IDispatch functions every table of functions starts with.
HRESULT WrapperQueryInterface(void* self, const IID& riid, void** ppv) noexcept;
ULONG WrapperAddRef(void* self) noexcept;
ULONG WrapperRelease(void* self) noexcept;
HRESULT WrapperGetTypeInfoCount(void* self, UINT* count) noexcept;
HRESULT WrapperGetTypeInfo(void* self, UINT index, LCID lcid, void** info) noexcept;
HRESULT WrapperGetIDsOfNames(void* self, const IID& riid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) noexcept;
HRESULT WrapperInvoke(void* self, DISPID id, const IID& riid, LCID lcid, WORD flags,
                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                      UINT* argErr) noexcept;

// The DISPIDs of a member's name (ids[0]) and of its parameters' names (ids[1] on) in the
// interface or its bases, case-insensitively; DISPID_UNKNOWN for each not found, and then
// DISP_E_UNKNOWNNAME (no error information).
HRESULT MemberIdsOfNames(const VXInterfaceInfo& iface, LPOLESTR* names, UINT count,
                         DISPID* ids) noexcept;
// Compares a name with an ASCII text, the letter case of ASCII letters ignored (<0, 0, >0).
int CompareNoCase(const OLECHAR* a, const char* b) noexcept;
// The name's position in parameter names each ended by '\0' (ended by an empty one); -1 if none.
int ParamIndex(const char* params, const OLECHAR* name) noexcept;

// A table of functions starts as a C++ compiler lays one out (offset to the top, type
// information), so that C++ clients whose calls check the type of the object find it: the type
// is the interface's class of vexil/vxdesktop.h. The object points to the first function.
#define VX_VTABLE_PREFIX     \
    intptr_t offsetToTop;    \
    const std::type_info* typeInfo;
#define VX_DISPATCH_FIELDS                                                                      \
    HRESULT (*QueryInterface)(void*, const IID&, void**) noexcept;                              \
    ULONG (*AddRef)(void*) noexcept;                                                            \
    ULONG (*Release)(void*) noexcept;                                                           \
    HRESULT (*GetTypeInfoCount)(void*, UINT*) noexcept;                                         \
    HRESULT (*GetTypeInfo)(void*, UINT, LCID, void**) noexcept;                                 \
    HRESULT (*GetIDsOfNames)(void*, const IID&, LPOLESTR*, UINT, LCID, DISPID*) noexcept;       \
    HRESULT (*Invoke)(void*, DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, \
                      UINT*) noexcept;
#define VX_DISPATCH_SLOTS                                                             \
    &WrapperQueryInterface, &WrapperAddRef, &WrapperRelease, &WrapperGetTypeInfoCount, \
        &WrapperGetTypeInfo, &WrapperGetIDsOfNames, &WrapperInvoke

// Makes a wrapper of `iface` for `engine` (stored as the interface's root class), anchored at
// `anchor` and cut off through `list`; one reference, the calling thread's. Null when no
// memory is left.
VXWrapper* NewWrapper(const VXInterfaceInfo& iface, void* engine, CVXObject* anchor,
                      VXWrapperList* list) noexcept;
// Sets up a wrapper that is part of a bigger object (the report object): one reference, the
// calling thread's, in `list` when given.
void InitWrapper(VXWrapper& w, const VXInterfaceInfo& iface, void* engine, CVXObject* anchor,
                 VXWrapperList* list, void (*destroy)(VXWrapper*) noexcept) noexcept;
// Takes a wrapper off its list (before it is freed).
void UnlistWrapper(VXWrapper& w) noexcept;

// Whether `p` is a live wrapper of this library whose interface is `expected` or derives from
// it (any of them for null).
bool IsWrapperOf(const void* p, const VXInterfaceInfo* expected) noexcept;
// The number of live wrappers, and of the wrappers made so far (tests).
long LiveWrapperCount() noexcept;
uint64_t WrappersMade() noexcept;
// Frees the set of live wrappers when none is left (the library is unloaded).
void FreeWrapperRegistry() noexcept;

// Deletion notices: the engine object of each wrapper of the list anchored at `object` or at
// anything below it, and of each whose engine object lies in the `size` bytes at `begin`, is
// gone: the wrapper answers RPC_E_DISCONNECTED from now on.
void DisconnectWithin(VXWrapperList& list, const CVXObject& object) noexcept;
void DisconnectStorage(VXWrapperList& list, const void* begin, size_t size) noexcept;
// Every wrapper of the list (the report goes).
void DisconnectAll(VXWrapperList& list) noexcept;

// Calls made from the sinks of a report's events. While pages are played on other threads, a
// page in flight may still read what a sink changes (a text box's format, say); so the first
// call a sink makes into any wrapper of its thread lets that playback finish first (the
// thread's event barrier, see engine/model/report/report.h). A sink that never calls back, one
// that counts the events say, never stops the page-playing threads. VXSinkCalls marks the
// calling of one event's sinks; nested events (a sink's call that raises another) owe the
// barrier again only when it was not passed meanwhile.
class VXSinkCalls {
public:
    VXSinkCalls() noexcept;
    ~VXSinkCalls();
    VXSinkCalls(const VXSinkCalls&) = delete;
    VXSinkCalls& operator=(const VXSinkCalls&) = delete;

private:
    bool outerOwes_;
};
// Events of any thread whose sinks are being called: a wrapper call looks further only then.
extern std::atomic<int> g_sinkCallsInFlight;
// Passes the calling thread's event barrier if one of its sinks' events still owes it.
[[gnu::cold]] void PassOwedEventBarrier() noexcept;

// The calling thread's thread pointer: one for each live thread, read in one instruction.
inline const void* CurrentThread() noexcept { return __builtin_thread_pointer(); }
// Whether a call may run on this wrapper: every member and interface call asks this first, so a
// call made from an event's sink passes the barrier that event owes.
inline bool OnOwnThread(const VXWrapper& w) noexcept {
    if (w.thread != CurrentThread()) return false;
    if (g_sinkCallsInFlight.load(std::memory_order_relaxed) != 0) [[unlikely]]
        PassOwedEventBarrier();
    return true;
}

}  // namespace vexil::com
