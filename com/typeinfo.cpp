// The type information: two libraries of static objects, vxdesktopLib and the part of the
// standard OLE library it refers to, whose descriptions are made on request from the dispatch
// rows of the built interfaces, their types (com/gen/typeinfo.cpp), the event interface, the
// coclasses and the engine's list of public enumerations.
//
// The types of vxdesktopLib, by index: the built interfaces (in the order of kBuiltInterfaces),
// the event interface, the coclasses, then for each public enumeration its tag enumeration and
// its alias. A dual interface is one type of the library seen two ways: its dispatch view (what
// the library and GetTypeInfo hand out) lists every member of the interface and its bases;
// GetRefTypeOfImplType(-1) leads to the view of its table of functions, which lists the
// interface's own function entries in table order, each returning an HRESULT with its result
// as a last [out, retval] parameter. A reference (HREFTYPE) is the library in bits 24 on, the
// type's index from bit 1 and the view of the table of functions in bit 0.
#include "com/typeinfo.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "com/base/combase.h"
#include "com/gen/interfaces.h"
#include "vexil/enums.h"

namespace vexil::com {

namespace {

constexpr GUID kDesktopLibId = {0x0110DA83, 0x3151, 0x48DD, {0xAA, 0x35, 0xB3, 0x38, 0x24, 0x34, 0xD9, 0xB5}};
constexpr GUID kStdOleId = {0x00020430, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kOleColorId = {0x66504301, 0xBE0F, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
// Stands for a type that has no GUID: the tag enumerations carry it in their TYPEATTR, GuidOfText
// starts from it, and GetTypeInfoOfGuid refuses to look it up.
constexpr GUID kNoGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The two library numbers are also the positions in g_libs, since TypeLibObject::Lib works by
// subtracting addresses, and they are the top byte of a reference made by Ref. The order of g_libs
// must follow them.
constexpr int kLibDesktop = 0;
constexpr int kLibStdOle = 1;
// Each start is computed from the block before it. With 10 interfaces, 2 coclasses and 3 public
// enumerations, the event interface is type 10, the coclasses are 11 and 12, the enumerations
// start at 13 and the count is 13 + 2 * 3 = 19. A new kind of type has to be fitted into this
// chain and into TypeInfoObject::What, which reads it backwards.
constexpr int kEventsIndex = kBuiltInterfaceCount;
constexpr int kFirstCoclass = kEventsIndex + 1;
constexpr int kFirstEnum = kFirstCoclass + kCoclassCount;
constexpr int kDesktopTypeCount = kFirstEnum + 2 * kPublicEnumCount;
// The standard library's types this one refers to.
constexpr int kStdUnknown = 0;
// These three values are positions in g_std, so TypeInfoObject::What can compare them with an
// index directly; kStdTypeCount must grow with them.
constexpr int kStdDispatch = 1;
constexpr int kStdColour = 2;
constexpr int kStdTypeCount = 3;
// The MEMBERID of an enumeration's constant: this bit and its position.
constexpr MEMBERID kConstantId = 0x40000000;

// The reference count of a static object: each reference a client holds is one module lock.
class StaticRefs {
public:
    // The module lock is taken before the count goes up. Relaxed order is enough, because no
    // object is freed when the count reaches zero.
    ULONG Add() {
        LockModule();
        return n_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG Drop() {
        // The remaining count is read into a local before the lock is given up: n_ lives inside
        // the library that the lock holds in place, so it must not be touched after UnlockModule.
        const uint32_t left = n_.fetch_sub(1, std::memory_order_relaxed) - 1;
        UnlockModule();
        return left;
    }

private:
    std::atomic<uint32_t> n_{0};
};

// The kind is never stored in an object; TypeInfoObject::What derives it from the object's place.
// Nearly every method switches on it, so a new kind needs a look at each of those switches,
// several of which have a default that answers "not found".
enum class Kind { Interface, Vtable, Events, Coclass, Enum, Alias, StdUnknown, StdDispatch, StdColour };

// Packs a type's place into one number. Ref(kLibDesktop, 5, true) is 5 << 1 | 1 = 11, the function
// table view of interface 5; Ref(kLibStdOle, 2) is 0x01000004, the colour alias. The index has 23
// bits before it would run into the library number.
constexpr HREFTYPE Ref(int lib, int index, bool vtable = false) {
    return (static_cast<HREFTYPE>(lib) << 24) | (static_cast<HREFTYPE>(index) << 1) | (vtable ? 1u : 0u);
}

class TypeLibObject;

// One description of a type, with no data but its reference count. Which type it describes follows
// from its address within g_desktop, g_vtables or g_std, so an object made anywhere else, or
// copied out of its array, would answer for the wrong type.
class TypeInfoObject final : public ITypeInfo {
public:
    constexpr TypeInfoObject() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override;
    HRESULT GetTypeComp(ITypeComp** ppTComp) override;
    HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
    HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
    HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
    HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
    HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
    HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
    HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                        WORD* pwOrdinal) override;
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
    HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override;
    HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) override;
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
    void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
    void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;
    void ReleaseVarDesc(VARDESC* pVarDesc) override;

private:
    // Where the object stands: its library, its index there and its view.
    int Lib() const;
    int Index() const;
    Kind What() const;
    int FuncCount() const;
    int VarCount() const;

    // The count serves as the return value of AddRef and Release. What keeps the object usable is
    // the module lock taken with each reference, not this number.
    StaticRefs refs_;
};

// One of the two libraries, told apart by its position in g_libs. It finds types through ObjectOf
// and leaves the descriptions to the type objects themselves.
class TypeLibObject final : public ITypeLib {
public:
    constexpr TypeLibObject() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetTypeInfoCount() override;
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override;
    HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) override;
    HRESULT GetTypeComp(ITypeComp** ppTComp) override;
    HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
    HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
    HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                     USHORT* pcFound) override;
    void ReleaseTLibAttr(TLIBATTR* pTLibAttr) override;

private:
    int Lib() const;

    StaticRefs refs_;
};

// The objects: the dispatch views of vxdesktopLib's types, the views of the interfaces' tables
// of functions, and the standard library's types; its two libraries.
constinit TypeInfoObject g_desktop[kDesktopTypeCount];
// Interface k has the same index here as in g_desktop, so the two views of one interface differ in
// a reference by bit 0 alone, and both report the same index to GetContainingTypeLib.
constinit TypeInfoObject g_vtables[kBuiltInterfaceCount];
constinit TypeInfoObject g_std[kStdTypeCount];
constinit TypeLibObject g_libs[2];

// The one place where a library number and an index become an object, and where the bounds are
// tested: anything out of range gives null. For the standard library the view flag is ignored, as
// its types have a single view.
TypeInfoObject* ObjectOf(int lib, int index, bool vtable) {
    if (lib == kLibStdOle) return index >= 0 && index < kStdTypeCount ? &g_std[index] : nullptr;
    if (lib != kLibDesktop || index < 0) return nullptr;
    if (vtable) return index < kBuiltInterfaceCount ? &g_vtables[index] : nullptr;
    return index < kDesktopTypeCount ? &g_desktop[index] : nullptr;
}

TypeInfoObject* ObjectOfRef(HREFTYPE ref) {
    // The reverse of Ref. 0x01000004 gives library 1, index 4 >> 1 = 2 and no table view, thus
    // g_std[2]. The reference comes from the client, so the result can be null.
    return ObjectOf(static_cast<int>(ref >> 24), static_cast<int>((ref & 0xFFFFFF) >> 1), ref & 1);
}

template <class T>
HRESULT HandOut(T* object, T** out) {
    // The caller receives its own reference and must release it. Callers name T explicitly where
    // the object's static type is the derived class, so that the pointer stored is that of the
    // interface.
    object->AddRef();
    *out = object;
    return S_OK;
}

// QueryInterface of an object that answers IUnknown and its one interface.
template <class T>
HRESULT Answer(T* object, REFIID own, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only these two interfaces are answered, so a client asking for a later extension of
    // ITypeInfo or ITypeLib gets E_NOINTERFACE and a null pointer.
    if (riid != IID_IUnknown && riid != own) return E_NOINTERFACE;
    return HandOut<T>(object, reinterpret_cast<T**>(ppv));
}

// ---- The built interfaces' rows

const VXInterfaceInfo& InterfaceAt(int k) { return *kBuiltInterfaces[k]; }

// Compares addresses, not IIDs: the argument must be the very table entry that kBuiltInterfaces
// points to. The result is also the interface's type index in vxdesktopLib; -1 means it is not
// among the built ones.
int InterfaceIndex(const VXInterfaceInfo* iface) {
    for (int k = 0; k < kBuiltInterfaceCount; ++k)
        if (kBuiltInterfaces[k] == iface) return k;
    return -1;
}

// The types of a row: its inputs, then its result.
const uint16_t* TypesOf(int k, int row) {
    const VXInterfaceInfo& iface = InterfaceAt(k);
    const uint16_t* t = kRowTypes[k];
    // The types of an interface's rows lie one after another without an index, and each row takes
    // argCount + 1 of them. If rows 0 and 1 have 2 and 0 inputs, row 2 starts at 3 + 1 = 4. A row
    // whose argCount disagrees with its types would shift every later row.
    for (int r = 0; r < row; ++r) t += iface.rows[r].argCount + 1;
    return t;
}

// The slot of the interface's first own entry: after IDispatch's and every base's.
int FirstSlot(const VXInterfaceInfo& iface) {
    // Seven is IUnknown's 3 entries and IDispatch's 4. An interface whose only base has 10 rows
    // starts at slot 17.
    int slot = 7;
    for (const VXInterfaceInfo* b = iface.base; b; b = b->base) slot += b->rowCount;
    return slot;
}

// A function of an interface view: the interface (its place) and the row.
struct FuncRef {
    // Minus one in both marks a function that was not found. FindMember's callers test for it; the
    // callers of OwnFunc and ChainFunc pass the result on to RowFuncDesc, which indexes with it.
    int iface = -1;
    int row = -1;
};

// The i-th own entry of interface k in table order.
FuncRef OwnFunc(int k, int i) {
    const VXInterfaceInfo& iface = InterfaceAt(k);
    // Rows need not be stored in table order, so the row is searched by its slot. The slots of an
    // interface's rows must therefore run without a gap or a repeat from FirstSlot on, or some
    // index below rowCount finds no row.
    const int slot = FirstSlot(iface) + i;
    for (int r = 0; r < iface.rowCount; ++r)
        if (iface.rows[r].slot == slot) return {k, r};
    return {};
}

// The i-th function of the dispatch view of interface k: the members of its root first.
FuncRef ChainFunc(int k, int i) {
    // The chain is collected from the interface up to its root and then walked back down. With a
    // root of 4 rows and a derived interface of 3, i = 5 passes the root, becomes 1 and yields the
    // derived interface's second entry. ChainCount has no limit of 16, so the two agree only for
    // chains up to that depth.
    const VXInterfaceInfo* chain[16];
    int depth = 0;
    for (const VXInterfaceInfo* b = &InterfaceAt(k); b && depth < 16; b = b->base) chain[depth++] = b;
    while (depth-- > 0) {
        if (i < chain[depth]->rowCount) return OwnFunc(InterfaceIndex(chain[depth]), i);
        i -= chain[depth]->rowCount;
    }
    return {};
}

int ChainCount(const VXInterfaceInfo& iface) {
    int n = 0;
    for (const VXInterfaceInfo* b = &iface; b; b = b->base) n += b->rowCount;
    return n;
}

// The rows of a MEMBERID in an interface view: the first that the view lists.
FuncRef FindMember(int k, bool ownOnly, MEMBERID memid) {
    // The search begins with the interface itself and moves on to its bases, so a MEMBERID used
    // again in a derived interface leads to the derived row. Rows that share a MEMBERID, as the
    // get and put of a property do, are answered by the first one stored. With ownOnly the loop
    // ends after the interface's own rows.
    for (const VXInterfaceInfo* b = &InterfaceAt(k); b; b = ownOnly ? nullptr : b->base)
        for (int r = 0; r < b->rowCount; ++r)
            if (b->rows[r].dispid == memid) return {InterfaceIndex(b), r};
    return {};
}

const VXEventInfo* FindEvent(MEMBERID memid) {
    for (int i = 0; i < kEvents.count; ++i)
        if (kEvents.events[i].dispid == memid) return &kEvents.events[i];
    return nullptr;
}

const PublicEnumInfo& EnumAt(int e) { return GetPublicEnums()[e]; }

GUID GuidOfText(const char* text) {
    // A GUID in braces has 38 characters. At most 39 are copied, so the zeroed last element always
    // ends the text for ParseGuid.
    char16_t wide[40] = {};
    for (int i = 0; i < 39 && text[i]; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    GUID g = kNoGuid;
    ParseGuid(wide, g);
    return g;
}

// ---- Descriptions

// Room for the types of a description: a VT_PTR chain needs at most two nodes beyond its own.
struct TypePool {
    // The next unused node of the block made by NewFuncDesc. Take does not check for the end; the
    // size reckoned there is what keeps it within bounds.
    TYPEDESC* next;
    TYPEDESC* Take() { return next++; }
};

void FillType(TYPEDESC& t, uint16_t code, TypePool& pool) {
    std::memset(&t, 0, sizeof t);
    // The order of the tests matters, because the last two are open-ended ranges: the single codes
    // come first, and a code from kTypeInterface on must not reach the kTypeEnum test. What is
    // left over is taken as a plain VARTYPE.
    if (code == kTypeColour) {
        t.vt = VT_USERDEFINED;
        t.hreftype = Ref(kLibStdOle, kStdColour);
    } else if (code == kTypeBytes || code == kTypeDoubleRef) {
        t.vt = VT_PTR;
        t.lptdesc = pool.Take();
        std::memset(t.lptdesc, 0, sizeof *t.lptdesc);
        t.lptdesc->vt = code == kTypeBytes ? VT_UI1 : VT_R8;
    } else if (code >= kTypeInterface) {
        // An interface is passed by pointer, so its description is VT_PTR to a node that refers to
        // the dispatch view of the interface. The code less kTypeInterface is the index in
        // kBuiltInterfaces.
        t.vt = VT_PTR;
        t.lptdesc = pool.Take();
        std::memset(t.lptdesc, 0, sizeof *t.lptdesc);
        t.lptdesc->vt = VT_USERDEFINED;
        t.lptdesc->hreftype = Ref(kLibDesktop, code - kTypeInterface);
    } else if (code >= kTypeEnum) {
        t.vt = VT_USERDEFINED;
        // Refers to the alias, not to the tag enumeration: enumeration 3 has its tag at kFirstEnum
        // + 6 and its alias at kFirstEnum + 7.
        t.hreftype = Ref(kLibDesktop, kFirstEnum + 2 * (code - kTypeEnum) + 1);
    } else {
        t.vt = code;
    }
}

// A function's description with its parameters and their types in one block.
FUNCDESC* NewFuncDesc(int params) {
    // The block holds the FUNCDESC, then the ELEMDESCs, then the TYPEDESCs, so that
    // ReleaseFuncDesc can free it with one call. Three nodes for each parameter and for the return
    // value cover the longest chain. calloc also leaves the fields that the callers do not set,
    // such as the flags, at zero.
    const size_t size = sizeof(FUNCDESC) + params * sizeof(ELEMDESC) + 3 * (params + 1) * sizeof(TYPEDESC);
    void* block = std::calloc(1, size);
    if (!block) return nullptr;
    auto* f = static_cast<FUNCDESC*>(block);
    f->lprgelemdescParam = params ? reinterpret_cast<ELEMDESC*>(f + 1) : nullptr;
    return f;
}

TypePool PoolOf(FUNCDESC* f, int params) {
    // The nodes begin right behind the parameters, so `params` must be the number NewFuncDesc was
    // called with.
    return {reinterpret_cast<TYPEDESC*>(reinterpret_cast<ELEMDESC*>(f + 1) + params)};
}

FUNCDESC* RowFuncDesc(FuncRef ref, bool vtable) {
    const VXDispRow& row = InterfaceAt(ref.iface).rows[ref.row];
    const uint16_t* types = TypesOf(ref.iface, ref.row);
    const uint16_t result = types[row.argCount];
    // In the table view a function returns an HRESULT, so a result moves into one more parameter
    // at the end. A row with 2 inputs and a result thus has 3 parameters there and 2 in the
    // dispatch view; a row without a result has 2 in both.
    const bool retval = vtable && result != kTypeNone;
    const int params = row.argCount + (retval ? 1 : 0);
    FUNCDESC* f = NewFuncDesc(params);
    if (!f) return nullptr;
    TypePool pool = PoolOf(f, params);
    f->memid = row.dispid;
    f->funckind = vtable ? FUNC_PUREVIRTUAL : FUNC_DISPATCH;
    // The row's flags are taken over as the INVOKEKIND without translation, since the DISPATCH_
    // flags have the same values. A row must therefore carry exactly one of them.
    f->invkind = static_cast<INVOKEKIND>(row.flags);
    f->callconv = CC_STDCALL;
    f->cParams = static_cast<SHORT>(params);
    // A byte offset, not a slot number: slot 12 with 8-byte pointers gives 96. The field is a
    // SHORT, which holds slots up to 4095. The dispatch view gets the offset too, because the
    // interface is dual.
    f->oVft = static_cast<SHORT>(row.slot * sizeof(void*));
    for (int i = 0; i < row.argCount; ++i) {
        FillType(f->lprgelemdescParam[i].tdesc, types[i], pool);
        f->lprgelemdescParam[i].paramdesc.wParamFlags =
            types[i] == kTypeDoubleRef ? PARAMFLAG_FIN | PARAMFLAG_FOUT : PARAMFLAG_FIN;
    }
    if (retval) {
        ELEMDESC& last = f->lprgelemdescParam[row.argCount];
        // The result's own type sits one pointer deeper here. For an interface result this takes
        // two nodes, one for the out pointer and one that FillType takes for the interface
        // pointer.
        last.tdesc.vt = VT_PTR;
        last.tdesc.lptdesc = pool.Take();
        FillType(*last.tdesc.lptdesc, result, pool);
        last.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    }
    if (vtable)
        f->elemdescFunc.tdesc.vt = VT_HRESULT;
    else if (result == kTypeNone)
        f->elemdescFunc.tdesc.vt = VT_VOID;
    else
        FillType(f->elemdescFunc.tdesc, result, pool);
    // The enumerator's entry is restricted and the kDispidObjPtr entry hidden, so that tools which
    // respect the flags do not offer them to users as ordinary members.
    if (row.dispid == DISPID_NEWENUM) f->wFuncFlags = FUNCFLAG_FRESTRICTED;
    if (row.dispid == kDispidObjPtr) f->wFuncFlags = FUNCFLAG_FHIDDEN;
    return f;
}

FUNCDESC* EventFuncDesc(const VXEventInfo& e) {
    // Events exist only as dispatch members: they return nothing, have no table offset (oVft stays
    // 0 from calloc), and all their parameters are inputs.
    FUNCDESC* f = NewFuncDesc(e.count);
    if (!f) return nullptr;
    TypePool pool = PoolOf(f, e.count);
    f->memid = e.dispid;
    f->funckind = FUNC_DISPATCH;
    f->invkind = INVOKE_FUNC;
    f->callconv = CC_STDCALL;
    f->cParams = e.count;
    for (int i = 0; i < e.count; ++i) {
        FillType(f->lprgelemdescParam[i].tdesc, e.types[i], pool);
        f->lprgelemdescParam[i].paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    f->elemdescFunc.tdesc.vt = VT_VOID;
    return f;
}

// Hands a text out through an optional pointer; false when it could not be made.
bool PutText(BSTR* out, std::u16string_view text) {
    if (!out) return true;
    *out = NewBstr(text);
    return *out != nullptr;
}

std::u16string Wide(const char* text) { return Widen(text ? text : ""); }

// The names a member's name and parameters are given by: (name, parameter names).
struct MemberNames {
    // A null name means that the member was not found. The parameters are zero-terminated texts in
    // a row, closed by an empty one; the default is the empty list.
    const char* name = nullptr;
    const char* params = "";
};

// ---- TypeInfoObject

int TypeInfoObject::Lib() const {
    // An object in neither g_std nor g_vtables counts as one of g_desktop; Index and What rest on
    // the same rule.
    if (this >= g_std && this < g_std + kStdTypeCount) return kLibStdOle;
    return kLibDesktop;
}

int TypeInfoObject::Index() const {
    if (this >= g_std && this < g_std + kStdTypeCount) return static_cast<int>(this - g_std);
    if (this >= g_vtables && this < g_vtables + kBuiltInterfaceCount)
        return static_cast<int>(this - g_vtables);
    return static_cast<int>(this - g_desktop);
}

Kind TypeInfoObject::What() const {
    const int i = Index();
    if (Lib() == kLibStdOle)
        return i == kStdUnknown ? Kind::StdUnknown : i == kStdDispatch ? Kind::StdDispatch : Kind::StdColour;
    if (this >= g_vtables && this < g_vtables + kBuiltInterfaceCount) return Kind::Vtable;
    if (i < kEventsIndex) return Kind::Interface;
    if (i == kEventsIndex) return Kind::Events;
    if (i < kFirstEnum) return Kind::Coclass;
    // The enumerations come in pairs, the tag at the even offset and the alias at the odd one.
    // Offsets 6 and 7 both belong to enumeration 3, which is why the other methods divide the
    // offset by 2.
    return (i - kFirstEnum) % 2 == 0 ? Kind::Enum : Kind::Alias;
}

int TypeInfoObject::FuncCount() const {
    switch (What()) {
        // The dispatch view counts the members of the bases as well, the table view the
        // interface's own rows alone. GetFuncDesc relies on this when it pairs the first with
        // ChainFunc and the second with OwnFunc.
        case Kind::Interface: return ChainCount(InterfaceAt(Index()));
        case Kind::Vtable: return InterfaceAt(Index()).rowCount;
        case Kind::Events: return kEvents.count;
        default: return 0;
    }
}

int TypeInfoObject::VarCount() const {
    return What() == Kind::Enum ? EnumAt((Index() - kFirstEnum) / 2).count : 0;
}

HRESULT TypeInfoObject::QueryInterface(REFIID riid, void** ppv) {
    return Answer<ITypeInfo>(this, IID_ITypeInfo, riid, ppv);
}

// The objects never go; a client's reference holds the library in place.
ULONG TypeInfoObject::AddRef() { return refs_.Add(); }
ULONG TypeInfoObject::Release() { return refs_.Drop(); }

HRESULT TypeInfoObject::GetTypeAttr(TYPEATTR** ppTypeAttr) {
    if (!ppTypeAttr) return E_POINTER;
    *ppTypeAttr = nullptr;
    // The caller owns the block and must give it back through ReleaseTypeAttr. It starts zeroed,
    // so each case below sets just the fields that matter for its kind.
    auto* a = static_cast<TYPEATTR*>(std::calloc(1, sizeof(TYPEATTR)));
    if (!a) return E_OUTOFMEMORY;
    const int i = Index();
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->cbSizeInstance = sizeof(void*);
    a->cbAlignment = sizeof(void*);
    a->cFuncs = static_cast<WORD>(FuncCount());
    a->cVars = static_cast<WORD>(VarCount());
    if (Lib() == kLibDesktop) a->wMajorVerNum = 7;
    switch (What()) {
        case Kind::Interface:
        case Kind::Vtable: {
            const VXInterfaceInfo& iface = InterfaceAt(i);
            const bool vtable = What() == Kind::Vtable;
            a->guid = *iface.iid;
            a->typekind = vtable ? TKIND_INTERFACE : TKIND_DISPATCH;
            a->cImplTypes = 1;
            // The dispatch view reports IDispatch's 7 entries, the table view the full table. An
            // interface without a base and with 12 rows has 7 + 12 = 19 entries, or 152 bytes with
            // 8-byte pointers.
            a->cbSizeVft = static_cast<WORD>((vtable ? FirstSlot(iface) + iface.rowCount : 7) * sizeof(void*));
            a->wTypeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION |
                            (vtable ? 0 : TYPEFLAG_FDISPATCHABLE);
            break;
        }
        case Kind::Events:
            a->guid = *kEvents.diid;
            a->typekind = TKIND_DISPATCH;
            a->cImplTypes = 1;
            a->cbSizeVft = 7 * sizeof(void*);
            a->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
            break;
        case Kind::Coclass: {
            const VXCoclassInfo& c = kCoclasses[i - kFirstCoclass];
            a->guid = *c.clsid;
            a->typekind = TKIND_COCLASS;
            // An implemented type more for a coclass with events; GetRefTypeOfImplType must answer
            // index 1 in exactly that case.
            a->cImplTypes = c.events ? 2 : 1;
            a->wTypeFlags = TYPEFLAG_FCANCREATE | (c.hidden ? TYPEFLAG_FHIDDEN : 0);
            break;
        }
        case Kind::Enum:
        case Kind::Alias:
            // The GUID belongs to the alias, while the tag enumeration has none. A search by GUID
            // therefore finds the alias, whose tdescAlias leads on to the tag, the type just
            // before it.
            a->guid = What() == Kind::Alias ? GuidOfText(EnumAt((i - kFirstEnum) / 2).guid) : kNoGuid;
            a->typekind = What() == Kind::Alias ? TKIND_ALIAS : TKIND_ENUM;
            a->cbSizeInstance = 4;
            a->cbAlignment = 4;
            if (What() == Kind::Alias) {
                a->tdescAlias.vt = VT_USERDEFINED;
                a->tdescAlias.hreftype = Ref(kLibDesktop, i - 1);
            }
            break;
        case Kind::StdUnknown:
        case Kind::StdDispatch:
            a->guid = What() == Kind::StdUnknown ? IID_IUnknown : IID_IDispatch;
            a->typekind = TKIND_INTERFACE;
            a->cImplTypes = What() == Kind::StdUnknown ? 0 : 1;
            a->cbSizeVft = static_cast<WORD>((What() == Kind::StdUnknown ? 3 : 7) * sizeof(void*));
            a->wTypeFlags = TYPEFLAG_FHIDDEN | TYPEFLAG_FRESTRICTED;
            break;
        case Kind::StdColour:
            a->guid = kOleColorId;
            a->typekind = TKIND_ALIAS;
            a->cbSizeInstance = 4;
            a->cbAlignment = 4;
            a->tdescAlias.vt = VT_UI4;
            break;
    }
    *ppTypeAttr = a;
    return S_OK;
}

HRESULT TypeInfoObject::GetTypeComp(ITypeComp** ppTComp) {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
}

HRESULT TypeInfoObject::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
    if (!ppFuncDesc) return E_POINTER;
    *ppFuncDesc = nullptr;
    // The comparison is unsigned, and a type without functions has a count of 0, so any index is
    // refused there before the switch is reached.
    if (index >= static_cast<UINT>(FuncCount())) return TYPE_E_ELEMENTNOTFOUND;
    const int i = static_cast<int>(index);
    FUNCDESC* f = nullptr;
    switch (What()) {
        case Kind::Interface: f = RowFuncDesc(ChainFunc(Index(), i), false); break;
        case Kind::Vtable: f = RowFuncDesc(OwnFunc(Index(), i), true); break;
        case Kind::Events: f = EventFuncDesc(kEvents.events[i]); break;
        default: return TYPE_E_ELEMENTNOTFOUND;
    }
    // The index has been checked by now, so a null here can only mean that the block could not be
    // allocated.
    if (!f) return E_OUTOFMEMORY;
    *ppFuncDesc = f;
    return S_OK;
}

HRESULT TypeInfoObject::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
    if (!ppVarDesc) return E_POINTER;
    *ppVarDesc = nullptr;
    if (index >= static_cast<UINT>(VarCount())) return TYPE_E_ELEMENTNOTFOUND;
    const PublicEnumInfo& e = EnumAt((Index() - kFirstEnum) / 2);
    // The constant's value lies in the same block behind the VARDESC, so ReleaseVarDesc needs one
    // free. Being a VT_I4, it holds nothing that VariantClear would have to release.
    void* block = std::calloc(1, sizeof(VARDESC) + sizeof(VARIANT));
    if (!block) return E_OUTOFMEMORY;
    auto* v = static_cast<VARDESC*>(block);
    // The third constant of an enumeration gets 0x40000002. GetNames and GetIDsOfNames use the
    // same scheme, so the three must change together.
    v->memid = kConstantId | static_cast<MEMBERID>(index);
    v->lpvarValue = reinterpret_cast<VARIANT*>(v + 1);
    v->lpvarValue->vt = VT_I4;
    v->lpvarValue->lVal = e.constants[index].value;
    v->elemdescVar.tdesc.vt = VT_I4;
    v->wVarFlags = VARFLAG_FREADONLY;
    v->varkind = VAR_CONST;
    *ppVarDesc = v;
    return S_OK;
}

HRESULT TypeInfoObject::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                 UINT* pcNames) {
    if (!rgBstrNames || !pcNames) return E_POINTER;
    *pcNames = 0;
    MemberNames found;
    switch (What()) {
        case Kind::Interface:
        case Kind::Vtable:
            // The table view looks among its own rows alone, matching what its GetFuncDesc lists;
            // the dispatch view goes on through the bases.
            if (FuncRef ref = FindMember(Index(), What() == Kind::Vtable, memid); ref.iface >= 0) {
                const VXDispRow& row = InterfaceAt(ref.iface).rows[ref.row];
                found = {row.name, row.params};
            }
            break;
        case Kind::Events:
            if (const VXEventInfo* e = FindEvent(memid)) found = {e->name, e->params};
            break;
        case Kind::Enum: {
            const PublicEnumInfo& e = EnumAt((Index() - kFirstEnum) / 2);
            const MEMBERID at = memid & ~kConstantId;
            // The bit must be set and the rest must be a valid position. MEMBERID_NIL (-1) has the
            // bit set too, but without it the value is still negative, so the test for at >= 0
            // turns it away.
            if ((memid & kConstantId) && at >= 0 && at < e.count) found = {e.constants[at].name, ""};
            break;
        }
        default: break;
    }
    if (!found.name) return TYPE_E_ELEMENTNOTFOUND;
    UINT n = 0;
    if (n < cMaxNames) {
        if (!(rgBstrNames[n] = NewBstr(Wide(found.name)))) return E_OUTOFMEMORY;
        ++n;
    }
    // Steps from text to text: for "index\0value\0" p stands at 0, then at 6, and stops at 12 on
    // the closing empty text. Names beyond cMaxNames are left out without an error, and *pcNames
    // tells how many were written.
    for (const char* p = found.params; *p && n < cMaxNames; p += std::strlen(p) + 1, ++n) {
        // A failure part way frees the names already made, so the caller has nothing to release;
        // *pcNames is still 0 then.
        if (!(rgBstrNames[n] = NewBstr(Wide(p)))) {
            while (n > 0) SysFreeString(rgBstrNames[--n]);
            return E_OUTOFMEMORY;
        }
    }
    *pcNames = n;
    return S_OK;
}

HRESULT TypeInfoObject::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
    if (!pRefType) return E_POINTER;
    *pRefType = 0;
    const Kind what = What();
    const int i = Index();
    // Index -1 is the way from the dispatch view of a dual interface to its table view. The table
    // views are not in the library's list, so a client reaches them through such references. The
    // event interface has no table view and refuses this index.
    if (what == Kind::Interface && index == 0xFFFFFFFFu) {
        *pRefType = Ref(kLibDesktop, i, true);
        return S_OK;
    }
    if (index == 0) {
        switch (what) {
            case Kind::Interface:
            case Kind::Events:
            case Kind::StdDispatch:
                *pRefType = Ref(kLibStdOle, what == Kind::StdDispatch ? kStdUnknown : kStdDispatch);
                return S_OK;
            case Kind::Vtable: {
                // Table views are chained to table views: the base's, or the standard IDispatch at
                // the root. Walking index 0 repeatedly thus passes every own entry once and ends
                // at IUnknown.
                const VXInterfaceInfo* base = InterfaceAt(i).base;
                *pRefType = base ? Ref(kLibDesktop, InterfaceIndex(base), true)
                                 : Ref(kLibStdOle, kStdDispatch);
                return S_OK;
            }
            case Kind::Coclass: {
                // A coclass without a built interface of its own names IUnknown as its default.
                const int iface = kCoclasses[i - kFirstCoclass].iface;
                *pRefType = iface >= 0 ? Ref(kLibDesktop, iface) : Ref(kLibStdOle, kStdUnknown);
                return S_OK;
            }
            default: break;
        }
    }
    if (what == Kind::Coclass && index == 1 && kCoclasses[i - kFirstCoclass].events) {
        *pRefType = Ref(kLibDesktop, kEventsIndex);
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoObject::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
    if (!pImplTypeFlags) return E_POINTER;
    *pImplTypeFlags = 0;
    HREFTYPE ref;
    // This call is made to check the index; the reference itself is not used. After it a coclass
    // can only have index 0, its default interface, or index 1, its default event source.
    if (HRESULT hr = GetRefTypeOfImplType(index, &ref); FAILED(hr)) return hr;
    if (What() == Kind::Coclass)
        *pImplTypeFlags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    return S_OK;
}

HRESULT TypeInfoObject::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
    if (!rgszNames || !pMemId) return E_POINTER;
    if (cNames == 0) return E_INVALIDARG;
    // The ids are preset so that a name which is not found reads MEMBERID_NIL, even when names
    // before or after it are resolved.
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = MEMBERID_NIL;
    if (!rgszNames[0]) return DISP_E_UNKNOWNNAME;
    switch (What()) {
        case Kind::Interface:
        case Kind::Vtable: return MemberIdsOfNames(InterfaceAt(Index()), rgszNames, cNames, pMemId);
        case Kind::Events:
            for (int k = 0; k < kEvents.count; ++k) {
                const VXEventInfo& e = kEvents.events[k];
                if (CompareNoCase(rgszNames[0], e.name) != 0) continue;
                pMemId[0] = e.dispid;
                HRESULT hr = S_OK;
                // The names after the first are the event's parameters, and their ids are
                // positions in its parameter list. An unknown one makes the whole call answer
                // DISP_E_UNKNOWNNAME, but the loop goes on and fills in the ones it knows.
                for (UINT i = 1; i < cNames; ++i) {
                    const int at = rgszNames[i] ? ParamIndex(e.params, rgszNames[i]) : -1;
                    if (at < 0)
                        hr = DISP_E_UNKNOWNNAME;
                    else
                        pMemId[i] = at;
                }
                return hr;
            }
            return DISP_E_UNKNOWNNAME;
        case Kind::Enum: {
            const PublicEnumInfo& e = EnumAt((Index() - kFirstEnum) / 2);
            for (int k = 0; k < e.count; ++k)
                if (CompareNoCase(rgszNames[0], e.constants[k].name) == 0) {
                    pMemId[0] = kConstantId | k;
                    // Constants have no parameters, so any further name is unknown. The constant's
                    // own id is set all the same.
                    return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
                }
            return DISP_E_UNKNOWNNAME;
        }
        default: return DISP_E_UNKNOWNNAME;
    }
}

// The type information describes members and does not call them; neither view carries out a call
// through ITypeInfo.
HRESULT TypeInfoObject::Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// The name of the type: the library's for MEMBERID_NIL (with the coclasses' descriptions), else
// the member's.
const char* TypeName(Kind what, int i, std::string& scratch) {
    switch (what) {
        case Kind::Interface:
        case Kind::Vtable: return InterfaceAt(i).name;
        case Kind::Events: return kEvents.name;
        case Kind::Coclass: return kCoclasses[i - kFirstCoclass].name;
        case Kind::Enum:
            // The tag's name is put together on request, so the returned pointer is into `scratch`
            // and holds only while the caller keeps that string unchanged. The other kinds return
            // static texts and leave it alone.
            scratch = std::string("tag") + EnumAt((i - kFirstEnum) / 2).name;
            return scratch.c_str();
        case Kind::Alias: return EnumAt((i - kFirstEnum) / 2).name;
        case Kind::StdUnknown: return "IUnknown";
        case Kind::StdDispatch: return "IDispatch";
        case Kind::StdColour: return "OLE_COLOR";
    }
    return "";
}

const char* TypeDoc(Kind what, int i) {
    return what == Kind::Coclass ? kCoclasses[i - kFirstCoclass].description : nullptr;
}

HRESULT Documentation(const char* name, const char* doc, BSTR* pBstrName, BSTR* pBstrDocString,
                      DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
    // The optional outputs are cleared first, so a type without a description answers with a null
    // text and success.
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    if (pBstrDocString) *pBstrDocString = nullptr;
    if (!PutText(pBstrName, Wide(name))) return E_OUTOFMEMORY;
    if (doc && !PutText(pBstrDocString, Wide(doc))) {
        // On failure nothing may stay with the caller, so the name already made is taken back.
        if (pBstrName) SysFreeString(*pBstrName), *pBstrName = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT TypeInfoObject::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                         DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
    if (pBstrName) *pBstrName = nullptr;
    std::string scratch;
    // MEMBERID_NIL asks for the type itself; any other id is a member, which has a name but no
    // description.
    if (memid == MEMBERID_NIL)
        return Documentation(TypeName(What(), Index(), scratch), TypeDoc(What(), Index()),
                             pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
    BSTR names[1] = {nullptr};
    UINT count = 0;
    HRESULT hr = GetNames(memid, names, 1, &count);
    if (FAILED(hr)) return hr;
    // The name is copied before its BSTR is freed, because pBstrName may be null: then the call
    // merely confirms that the member exists.
    std::u16string name(BstrView(names[0]));
    SysFreeString(names[0]);
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    if (pBstrDocString) *pBstrDocString = nullptr;
    return PutText(pBstrName, name) ? S_OK : E_OUTOFMEMORY;
}

HRESULT TypeInfoObject::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName,
                                    WORD* pwOrdinal) {
    if (pBstrDllName) *pBstrDllName = nullptr;
    if (pBstrName) *pBstrName = nullptr;
    if (pwOrdinal) *pwOrdinal = 0;
    return E_NOTIMPL;
}

HRESULT TypeInfoObject::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    // The library number is part of the reference, so one taken from a vxdesktopLib type can lead
    // to a standard type, as IDispatch and the colour do. A reference that fits no object is
    // refused.
    TypeInfoObject* target = ObjectOfRef(hRefType);
    if (!target) return TYPE_E_ELEMENTNOTFOUND;
    return HandOut<ITypeInfo>(target, ppTInfo);
}

HRESULT TypeInfoObject::AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
}

HRESULT TypeInfoObject::CreateInstance(IUnknown*, REFIID, void** ppvObj) {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOTIMPL;
}

HRESULT TypeInfoObject::GetMops(MEMBERID, BSTR* pBstrMops) {
    if (pBstrMops) *pBstrMops = nullptr;
    return E_NOTIMPL;
}

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
    if (!ppTLib) return E_POINTER;
    // Both views of an interface give the same index, and GetTypeInfo with that index leads back
    // to the dispatch view.
    if (pIndex) *pIndex = static_cast<UINT>(Index());
    return HandOut<ITypeLib>(&g_libs[Lib()], ppTLib);
}

// Each description is a single block from calloc, with its inner pointers aimed into itself, so
// one free suffices and a null is allowed. A separately allocated part added to a description
// would have to be freed here.
void TypeInfoObject::ReleaseTypeAttr(TYPEATTR* pTypeAttr) { std::free(pTypeAttr); }
void TypeInfoObject::ReleaseFuncDesc(FUNCDESC* pFuncDesc) { std::free(pFuncDesc); }
void TypeInfoObject::ReleaseVarDesc(VARDESC* pVarDesc) { std::free(pVarDesc); }

// ---- TypeLibObject

int TypeLibObject::Lib() const { return static_cast<int>(this - g_libs); }

HRESULT TypeLibObject::QueryInterface(REFIID riid, void** ppv) {
    return Answer<ITypeLib>(this, IID_ITypeLib, riid, ppv);
}

ULONG TypeLibObject::AddRef() { return refs_.Add(); }
ULONG TypeLibObject::Release() { return refs_.Drop(); }

UINT TypeLibObject::GetTypeInfoCount() {
    // The table views are not counted: a client that lists the types sees each interface once, as
    // its dispatch view.
    return Lib() == kLibDesktop ? kDesktopTypeCount : kStdTypeCount;
}

HRESULT TypeLibObject::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    // The index is within the count just checked, so ObjectOf cannot return null here.
    return HandOut<ITypeInfo>(ObjectOf(Lib(), static_cast<int>(index), false), ppTInfo);
}

HRESULT TypeLibObject::GetTypeInfoType(UINT index, TYPEKIND* pTKind) {
    if (!pTKind) return E_POINTER;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    TYPEATTR* a = nullptr;
    TypeInfoObject* t = ObjectOf(Lib(), static_cast<int>(index), false);
    // The kind is read from a full set of attributes, so that it is decided in GetTypeAttr alone.
    // The block goes back at once.
    if (HRESULT hr = t->GetTypeAttr(&a); FAILED(hr)) return hr;
    *pTKind = a->typekind;
    t->ReleaseTypeAttr(a);
    return S_OK;
}

HRESULT TypeLibObject::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) {
    if (!ppTinfo) return E_POINTER;
    *ppTinfo = nullptr;
    int found = -1;
    if (Lib() == kLibDesktop) {
        // Interfaces, the event interface, coclasses and enumerations are tried in turn, and the
        // first match wins. The enumerations' GUIDs are parsed from their texts on each call,
        // which is why they come last.
        for (int k = 0; k < kBuiltInterfaceCount && found < 0; ++k)
            if (*InterfaceAt(k).iid == guid) found = k;
        if (found < 0 && guid == *kEvents.diid) found = kEventsIndex;
        for (int c = 0; c < kCoclassCount && found < 0; ++c)
            if (*kCoclasses[c].clsid == guid) found = kFirstCoclass + c;
        for (int e = 0; e < kPublicEnumCount && found < 0; ++e)
            if (GuidOfText(EnumAt(e).guid) == guid) found = kFirstEnum + 2 * e + 1;
    } else {
        if (guid == IID_IUnknown) found = kStdUnknown;
        if (guid == IID_IDispatch) found = kStdDispatch;
        if (guid == kOleColorId) found = kStdColour;
    }
    // The second test keeps a search for kNoGuid from matching an enumeration whose text yields
    // that value.
    if (found < 0 || guid == kNoGuid) return TYPE_E_ELEMENTNOTFOUND;
    return HandOut<ITypeInfo>(ObjectOf(Lib(), found, false), ppTinfo);
}

HRESULT TypeLibObject::GetLibAttr(TLIBATTR** ppTLibAttr) {
    if (!ppTLibAttr) return E_POINTER;
    auto* a = static_cast<TLIBATTR*>(std::calloc(1, sizeof(TLIBATTR)));
    *ppTLibAttr = a;
    if (!a) return E_OUTOFMEMORY;
    a->guid = Lib() == kLibDesktop ? kDesktopLibId : kStdOleId;
    a->lcid = LOCALE_NEUTRAL;
    a->syskind = SYS_WIN64;
    a->wMajorVerNum = Lib() == kLibDesktop ? 7 : 2;
    return S_OK;
}

HRESULT TypeLibObject::GetTypeComp(ITypeComp** ppTComp) {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
}

HRESULT TypeLibObject::GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                        DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
    if (pBstrName) *pBstrName = nullptr;
    // Index -1 means the library itself. Any other index is handed to the type, asked about itself
    // with MEMBERID_NIL.
    if (index == -1)
        return Lib() == kLibDesktop
                   ? Documentation("vxdesktopLib", "Vexil7 Desktop Type Library", pBstrName,
                                   pBstrDocString, pdwHelpContext, pBstrHelpFile)
                   : Documentation("stdole", "OLE Automation", pBstrName, pBstrDocString,
                                   pdwHelpContext, pBstrHelpFile);
    if (index < 0 || static_cast<UINT>(index) >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    return ObjectOf(Lib(), index, false)->GetDocumentation(MEMBERID_NIL, pBstrName, pBstrDocString,
                                                           pdwHelpContext, pBstrHelpFile);
}

HRESULT TypeLibObject::IsName(LPOLESTR, ULONG, BOOL* pfName) {
    if (pfName) *pfName = 0;
    return E_NOTIMPL;
}

HRESULT TypeLibObject::FindName(LPOLESTR, ULONG, ITypeInfo** ppTInfo, MEMBERID*, USHORT* pcFound) {
    if (ppTInfo) *ppTInfo = nullptr;
    if (pcFound) *pcFound = 0;
    return E_NOTIMPL;
}

void TypeLibObject::ReleaseTLibAttr(TLIBATTR* pTLibAttr) { std::free(pTLibAttr); }

}  // namespace

ITypeInfo* TypeInfoOfInterface(const VXInterfaceInfo& iface) noexcept {
    // The position in kBuiltInterfaces is the type index, so g_desktop[k] is the dispatch view of
    // this interface. The caller gets one reference; an interface that is not in the list gives
    // null.
    const int k = InterfaceIndex(&iface);
    if (k < 0) return nullptr;
    g_desktop[k].AddRef();
    return &g_desktop[k];
}

ITypeInfo* ReportClassInfo() noexcept {
    // Takes the first coclass, so the report's class must stay first in kCoclasses. The caller
    // gets one reference and must release it.
    g_desktop[kFirstCoclass].AddRef();
    return &g_desktop[kFirstCoclass];
}

HRESULT WrapperGetTypeInfoCount(void*, UINT* count) noexcept {
    // Shared by the wrappers as the type part of IDispatch. The answer is 1 for every wrapper, so
    // WrapperGetTypeInfo accepts index 0 alone.
    if (!count) return E_INVALIDARG;
    *count = 1;
    return S_OK;
}

HRESULT WrapperGetTypeInfo(void* self, UINT index, LCID, void** info) noexcept {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    // `self` must be the VXWrapper pointer itself passed as void*, since the cast back adjusts
    // nothing. The language argument is ignored, as the descriptions exist in one language.
    ITypeInfo* t = TypeInfoOfInterface(*static_cast<VXWrapper*>(self)->iface);
    if (!t) return E_UNEXPECTED;
    *info = t;
    return S_OK;
}

}  // namespace vexil::com
