// IDispatch of every wrapper, from its interface's dispatch rows: names to DISPIDs, and Invoke,
// which picks the function entry by DISPID and flags, binds positional and named arguments,
// converts each as VariantChangeType does (the same in every locale), calls the entry through
// the table of functions and hands its result out as a VARIANT.
#include <cstddef>
#include <cstring>
#include <string>

#include "com/base/combase.h"
#include "com/gen/interfaces.h"
#include "com/quickcall.h"
#include "com/wrapper.h"

namespace vexil::com {

SAFEARRAY* NewByteArray(const void* bytes, ULONG count) noexcept;  // base/safearray.cpp

// Orders a UTF-16 name against a narrow one with only A to Z folded to lower case, so the result
// does not depend on the locale. The name tables must be sorted by this same order for FindName to
// work: with lower-case folding "_" (0x5F) comes before the letters (from 0x61), not after them.
int CompareNoCase(const OLECHAR* a, const char* b) noexcept {
    for (;; ++a, ++b) {
        char16_t ca = *a;
        // The cast keeps a byte of 0x80 or more from turning negative and then into a large
        // char16_t.
        char16_t cb = static_cast<unsigned char>(*b);
        if (ca >= u'A' && ca <= u'Z') ca = static_cast<char16_t>(ca + 32);
        if (cb >= u'A' && cb <= u'Z') cb = static_cast<char16_t>(cb + 32);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

// `params` holds the names one after another, each ended by a null, with an empty name as the end
// of the list. In "Left\0Top\0\0" the name "top" gives 1. The index returned is also the DISPID of
// the parameter, which InvokeRow uses to place a named argument.
int ParamIndex(const char* params, const OLECHAR* name) noexcept {
    int i = 0;
    for (const char* p = params; *p; p += std::strlen(p) + 1, ++i)
        if (CompareNoCase(name, p) == 0) return i;
    return -1;
}

namespace {

// Looks through the interface's own names first and then its bases, so a name declared in a
// derived interface hides the same name further up.
const VXDispName* FindName(const VXInterfaceInfo* iface, const OLECHAR* name) {
    for (; iface; iface = iface->base) {
        // A binary search over the half-open range from `lo` to `hi`; it ends when the range is
        // empty, which an interface without names is from the start.
        size_t lo = 0, hi = iface->nameCount;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const int c = CompareNoCase(name, iface->names[mid].name);
            if (c == 0) return &iface->names[mid];
            if (c < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
    }
    return nullptr;
}

// The rows of the DISPID in the interface that declares it (`owner`); null when none does.
[[gnu::always_inline]] inline const VXDispEntry* FindEntry(const VXInterfaceInfo* iface, DISPID id,
                                    const VXInterfaceInfo*& owner) {
    for (; iface; iface = iface->base) {
        const VXDispEntry* e;
        if (id == kDispidObjPtr) {
            e = &iface->objPtr;
        } else {
            // The unsigned subtraction lets one comparison reject both sides of the range. With a
            // first DISPID of 100 and 20 entries, 119 gives 19 and is taken, 120 gives 20 and is
            // refused, and 99 wraps round to 4294967295 and is refused as well.
            const uint32_t at = static_cast<uint32_t>(id) - static_cast<uint32_t>(iface->firstDispid);
            if (at >= iface->entryCount) continue;
            e = &iface->entries[at];
        }
        // An entry with no row at all is a gap in the numbering, and the search goes on in the
        // base. A caller that gets an entry can therefore count on at least one row.
        if ((e->get & e->put & e->call) == kNoRow) continue;  // none of them
        owner = iface;
        return e;
    }
    return nullptr;
}

// Row numbers count within the table of the interface that declares the member, so `owner` must be
// the one FindEntry set, not the wrapper's own interface.
const VXDispRow* RowAt(const VXInterfaceInfo& owner, uint16_t at) {
    return at == kNoRow ? nullptr : &owner.rows[at];
}

std::string Label(const VXWrapper& w, const VXDispRow& row) {
    return std::string(w.iface->name) + "." + row.name;
}

// Records the text as error information under the wrapper's interface, for failures of the call
// itself rather than of the member; those of the member go through ToException.
HRESULT InvokeError(HRESULT hr, const VXWrapper& w, const std::string& text) {
    return SetComError(hr, *w.iface->iid, w.iface->name, text);
}

// The words complete the sentence "argument N is not ..." in InvokeRow's report of a failed
// conversion.
const char* TypeWord(uint8_t type) {
    switch (type) {
        case kArgText: return "a text";
        case kArgBool: return "a boolean";
        case kArgInt: return "a long";
        case kArgColour: return "a colour";
        case kArgDouble: return "a double";
        case kArgDate: return "a date";
        case kArgCurrency: return "a currency amount";
        case kArgInt64: return "a 64-bit integer";
        case kArgObject: return "an object of this library";
        case kArgBytes: return "a byte array";
        case kArgDoubleRef: return "a double by reference";
        default: return "a value";
    }
}

// The converted inputs of one call and what they own.
struct Bound {
    VXCallFrame frame;
    // An argument adds at most one string here, so the array is as long as the argument list can
    // be. The strings are freed when the Bound goes out of scope, which must be after the member
    // has run and its result has been delivered.
    BSTR owned[kMaxCallArgs];
    int ownedCount = 0;
    // The element count of a byte array argument, for the count that follows it (-1: unknown).
    long long arrayCount = -1;
    ~Bound() {
        for (int i = 0; i < ownedCount; ++i) SysFreeString(owned[i]);
    }
};

// Converts one argument into slot `k` of the frame. Texts, objects, byte arrays and variants that
// already have the right type are borrowed from the caller, not copied; only a text made by
// conversion is owned by `b`. The caller must set `b.arrayCount` before each call, since it
// decides whether an integer is checked against a byte array.
HRESULT Convert(const VARIANT& given, uint8_t type, const VXInterfaceInfo* object, Bound& b,
                int k) {
    // The common cases first: a number given as the member's own type.
    if (type == kArgDouble && given.vt == VT_R8) {
        b.frame.a[k].d = given.dblVal;
        return S_OK;
    }
    // After a byte array of known length an integer has to take the slow path, where it is checked
    // against that length.
    if ((type == kArgInt || type == kArgColour) && given.vt == VT_I4 && b.arrayCount < 0) {
        b.frame.a[k].i = given.lVal;
        return S_OK;
    }
    VARIANT scratch;
    // `v` may refer to `scratch`, so both are good only inside this call. `given` stays in use
    // below where the reference itself matters.
    const VARIANT& v = Dereferenced(given, scratch);
    VXValue& a = b.frame.a[k];
    switch (type) {
        case kArgText: {
            if (v.vt == VT_BSTR) {
                a.text = v.bstrVal;
                return S_OK;
            }
            VARIANT t;
            VariantInit(&t);
            HRESULT hr = VariantChangeType(&t, &v, 0, VT_BSTR);
            if (FAILED(hr)) return hr;
            a.text = t.bstrVal;
            // The string is handed to `b` here, so `t` must not be cleared as well, or it would be
            // freed twice.
            b.owned[b.ownedCount++] = t.bstrVal;
            return S_OK;
        }
        case kArgBool: {
            bool value = false;
            HRESULT hr = VariantToBool(v, value);
            a.b = value ? VARIANT_TRUE : VARIANT_FALSE;
            return hr;
        }
        case kArgInt: {
            HRESULT hr = VariantToInt32(v, a.i);
            // The integer after a byte array is taken as its element count. With an array of 10
            // bytes, 0 to 10 pass, while 11 and -1 are refused, so the member is not told of more
            // bytes than there are.
            if (SUCCEEDED(hr) && b.arrayCount >= 0 && (a.i < 0 || a.i > b.arrayCount))
                return DISP_E_OVERFLOW;
            return hr;
        }
        case kArgColour: {
            int64_t value = 0;
            HRESULT hr = VariantToInt64(v, value);
            // A colour may come as a signed or an unsigned 32-bit number: -1 and 4294967295 both
            // pass and both end up as 0xFFFFFFFF, while 4294967296 overflows.
            if (SUCCEEDED(hr) && (value < INT32_MIN || value > UINT32_MAX)) hr = DISP_E_OVERFLOW;
            a.u = static_cast<uint32_t>(value);
            return hr;
        }
        case kArgDouble:
        case kArgDate: return VariantToDouble(v, a.d);
        case kArgInt64: return VariantToInt64(v, a.i64);
        case kArgCurrency: {
            VARIANT t;
            VariantInit(&t);
            HRESULT hr = VariantChangeType(&t, &v, 0, VT_CY);
            a.cy = t.cyVal;
            return hr;
        }
        case kArgVariant:
        // A shallow copy: strings, arrays and objects inside still belong to the caller, and
        // nothing here releases them.
        case kArgIndex: a.v = v; return S_OK;
        case kArgObject:
            // Empty and null stand for no object, which reaches the member as a null pointer.
            if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
                a.p = nullptr;
                return S_OK;
            }
            if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
            // VT_DISPATCH and VT_UNKNOWN share this pointer in the VARIANT's union. No reference
            // is added, as the caller holds its own for the length of the call.
            a.p = v.punkVal;
            // `object` is the interface the row asks for; when the row names none, the wrapper
            // check is skipped.
            if (a.p && object && !IsWrapperOf(a.p, object)) return DISP_E_TYPEMISMATCH;
            return S_OK;
        case kArgBytes:
            if (v.vt == (VT_ARRAY | VT_UI1)) {
                const SAFEARRAY* array = v.parray;
                if (!array) {
                    a.bytes = nullptr;
                    // No array means no elements, so a count argument that follows may only be 0.
                    b.arrayCount = 0;
                    return S_OK;
                }
                // The member gets a bare pointer to the data, so the array has to be one row of
                // single bytes.
                if (array->cDims != 1 || array->cbElements != 1) return DISP_E_TYPEMISMATCH;
                a.bytes = static_cast<unsigned char*>(array->pvData);
                b.arrayCount = array->rgsabound[0].cElements;
                return S_OK;
            }
            // This looks at `given`, because following the reference would leave one byte instead
            // of the address of a buffer. The length of the buffer is not known, so `arrayCount`
            // stays at -1 and a count that follows goes unchecked.
            if (given.vt == (VT_BYREF | VT_UI1)) {
                a.bytes = given.pbVal;
                return S_OK;
            }
            if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
                a.bytes = nullptr;
                b.arrayCount = 0;
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
        case kArgDoubleRef:
            // The member writes the caller's variable: nothing else can take the value.
            if (given.vt != (VT_BYREF | VT_R8) || !given.pdblVal) return DISP_E_TYPEMISMATCH;
            a.dref = given.pdblVal;
            return S_OK;
        default: return DISP_E_BADVARTYPE;
    }
}

VXSlot SlotOf(const VXWrapper& w, uint16_t index) {
    return SlotFunction<VXSlot>(w, index);
}

// Hands the call's output out as a VARIANT (or frees it when the caller wants none).
HRESULT Deliver(VXWrapper& w, const VXDispRow& row, VXCallFrame& frame, VARIANT* result) {
    VXValue& out = frame.out;
    VARIANT v;
    // Zero is VT_EMPTY, so a case that leaves `v` alone delivers an empty value.
    std::memset(&v, 0, sizeof v);
    switch (row.result) {
        case kArgNone: break;
        case kArgText: v.vt = VT_BSTR; v.bstrVal = out.text; break;
        case kArgBool: v.vt = VT_BOOL; v.boolVal = out.b; break;
        case kArgInt: v.vt = VT_I4; v.lVal = out.i; break;
        // Automation clients get colours as a signed long: 0xFF0000FF arrives as -16776961 with
        // the same bits.
        case kArgColour: v.vt = VT_I4; v.lVal = static_cast<int32_t>(out.u); break;
        case kArgDouble: v.vt = VT_R8; v.dblVal = out.d; break;
        case kArgDate: v.vt = VT_DATE; v.date = out.d; break;
        case kArgCurrency: v.vt = VT_CY; v.cyVal = out.cy; break;
        case kArgInt64: v.vt = VT_I8; v.llVal = out.i64; break;
        case kArgObjPtr: v.vt = VT_UI8; v.ullVal = out.u64; break;
        case kArgVariant: v = out.v; break;
        case kArgObject: v.vt = VT_DISPATCH; v.pdispVal = static_cast<IDispatch*>(out.p); break;
        case kArgUnknown: v.vt = VT_UNKNOWN; v.punkVal = static_cast<IUnknown*>(out.p); break;
        case kArgBytes: {
            // A copy as long as the size member says (it takes the same arguments).
            VXCallFrame sizeFrame;
            // The size call gets a frame of its own, so its output does not overwrite the byte
            // pointer in `out`. Texts in the copied inputs are still those owned by the caller's
            // Bound.
            std::memcpy(static_cast<void*>(sizeFrame.a), frame.a, sizeof sizeFrame.a);
            HRESULT hr = kCallAdapters[row.sizeCall](SlotOf(w, row.sizeSlot), &w, sizeFrame);
            if (FAILED(hr)) return hr;
            const int32_t size = sizeFrame.out.i;
            if (size < 0) break;
            // A null pointer with a size above 0 gives an empty value, while a size of 0 goes on
            // and gives an array without elements.
            if (size > 0 && !out.bytes) break;
            SAFEARRAY* array = NewByteArray(out.bytes, static_cast<ULONG>(size));
            if (!array) return E_OUTOFMEMORY;
            v.vt = VT_ARRAY | VT_UI1;
            v.parray = array;
            break;
        }
        default: break;
    }
    if (result)
        *result = v;
    else
        VariantClear(&v);
    return S_OK;
}

HRESULT OutOfMemory(const VXWrapper& w) {
    return SetComError(E_OUTOFMEMORY, *w.iface->iid, w.iface->name,
                       "No memory is left for the result.");
}

// A failure of the member itself (its error information describes it) as DISP_E_EXCEPTION.
HRESULT ToException(HRESULT hr, EXCEPINFO* excep) {
    if (excep) {
        std::memset(excep, 0, sizeof *excep);
        excep->scode = hr;
        std::u16string source, description;
        if (TakeComError(source, description)) {
            excep->bstrSource = NewBstr(source);
            excep->bstrDescription = NewBstr(description);
        }
    }
    return DISP_E_EXCEPTION;
}

// The counterpart of InvokeRow's failure path for quick calls, which do not clear the result
// beforehand.
HRESULT Failed(HRESULT hr, VARIANT* result, EXCEPINFO* excep) {
    if (result) std::memset(result, 0, sizeof *result);
    return ToException(hr, excep);
}

}  // namespace

namespace {

// Adds the error texts to MemberIdsOfNames, which does the lookup and reports by code alone.
HRESULT IdsOfNames(void* self, const IID& riid, LPOLESTR* names, UINT count, DISPID* ids) {
    auto* w = static_cast<VXWrapper*>(self);
    if (!names || !ids || count == 0) return E_INVALIDARG;
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const HRESULT hr = MemberIdsOfNames(*w->iface, names, count, ids);
    if (hr == S_OK) return hr;
    // MemberIdsOfNames sets the first id as soon as the member is known, so an unknown id here
    // means the member's name failed and any other id means a parameter's name did.
    if (ids[0] == DISPID_UNKNOWN)
        return SetComError(hr, *w->iface->iid, w->iface->name,
                           std::u16string(u"The interface has no member named ") +
                               (names[0] ? names[0] : u"(null)") + u".");
    return SetComError(hr, *w->iface->iid, w->iface->name, "A parameter name is not the member's.");
}

// The complete path of Invoke: it checks the call, picks the row, binds and converts the
// arguments, runs the member and delivers the result. The quick paths leave to it what they do not
// take, so the error reports for a malformed call are made here.
HRESULT InvokeRow(void* self, DISPID id, const IID& riid, WORD flags, DISPPARAMS* params,
                  VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    auto* w = static_cast<VXWrapper*>(self);
    // This comes before anything else touches the object, since its engine data belongs to one
    // thread.
    if (!OnOwnThread(*w))
        return InvokeError(RPC_E_WRONG_THREAD, *w,
                    "The object belongs to another thread: call it on the thread that made its "
                    "report.");
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (result) std::memset(result, 0, sizeof *result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A null `params` is treated as a call with no arguments, so the code below need not test for
    // it.
    if (!params) params = &none;
    if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs > 0 && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    const VXInterfaceInfo* owner = nullptr;
    const VXDispEntry* entry = FindEntry(w->iface, id, owner);
    if (!entry)
        return InvokeError(DISP_E_MEMBERNOTFOUND, *w,
                    "The interface has no member of DISPID " + std::to_string(id) + ".");
    const VXDispRow* get = RowAt(*owner, entry->get);
    const VXDispRow* put = RowAt(*owner, entry->put);
    const VXDispRow* method = RowAt(*owner, entry->call);
    // FindEntry returns only entries with a row, so `first` is not null and can name the member in
    // the errors below.
    const VXDispRow* first = method ? method : get ? get : put;
    const VXDispRow* row = nullptr;
    const bool putting = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put flag wins over any get or method flag given with it.
    if (putting) {
        row = put;
        if (!row)
            return InvokeError(DISP_E_MEMBERNOTFOUND, *w,
                        Label(*w, *first) + (get ? " is read-only." : " cannot be set."));
    } else if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
        // Clients often pass the method and get flags together because they cannot tell the two
        // apart. Either flag reaches either kind of row, with the method first.
        row = method ? method : get;
        if (!row)
            return InvokeError(DISP_E_MEMBERNOTFOUND, *w, Label(*w, *first) + " is write-only.");
    } else {
        return InvokeError(DISP_E_MEMBERNOTFOUND, *w, "Invoke needs DISPATCH_METHOD, _PROPERTYGET, "
                                               "_PROPERTYPUT or _PROPERTYPUTREF.");
    }

    // A call without arguments (most property gets) needs no binding.
    if (params->cArgs == 0 && row->argCount == 0) {
        VXCallFrame frame;
        HRESULT hr = kCallAdapters[row->call](SlotOf(*w, row->slot), w, frame);
        if (FAILED(hr)) return ToException(hr, excep);
        hr = Deliver(*w, *row, frame, result);
        // OutOfMemory records its error text before ToException runs, which then moves that text
        // into the exception record.
        if (FAILED(hr)) return ToException(OutOfMemory(*w), excep);
        return S_OK;
    }

    // Bind the arguments to the row's inputs: positional ones first (given last first), then
    // the named ones (a put's value is named DISPID_PROPERTYPUT).
    const UINT argc = params->cArgs;
    const UINT named = params->cNamedArgs;
    const VARIANT* bound[kMaxCallArgs];
    UINT boundAt[kMaxCallArgs];
    // This has to come before the binding: `bound` and `boundAt` have kMaxCallArgs places, and
    // only a count equal to the row's keeps `argc` within them.
    if (argc != row->argCount)
        return InvokeError(DISP_E_BADPARAMCOUNT, *w,
                    Label(*w, *row) + " takes " + std::to_string(row->argCount) +
                        (row->argCount == 1 ? " argument" : " arguments") + ", not " +
                        std::to_string(argc) + ".");
    // Only the row's inputs are used (argc equals their count here).
    for (UINT k = 0; k < argc; ++k) bound[k] = nullptr;
    for (UINT k = 0; k < argc - named; ++k) {
        // Arguments arrive in reverse with the named ones in front. For three arguments of which
        // one is named, parameter 0 is rgvarg[2], parameter 1 is rgvarg[1], and rgvarg[0] belongs
        // to the named one.
        bound[k] = &params->rgvarg[argc - 1 - k];
        boundAt[k] = argc - 1 - k;
    }
    for (UINT i = 0; i < named; ++i) {
        DISPID nid = params->rgdispidNamedArgs[i];
        // The value of a put is the row's last input; any inputs before it are the property's own
        // arguments.
        if (nid == DISPID_PROPERTYPUT && putting) nid = static_cast<DISPID>(row->argCount) - 1;
        // A parameter that is already bound, by position or by an earlier name, is refused too. As
        // the counts agree, this also means that no parameter is left over.
        if (nid < 0 || nid >= static_cast<DISPID>(row->argCount) || bound[nid]) {
            if (argErr) *argErr = i;
            return InvokeError(DISP_E_PARAMNOTFOUND, *w,
                        Label(*w, *row) + " has no such parameter (named argument " +
                            std::to_string(i) + ").");
        }
        bound[nid] = &params->rgvarg[i];
        boundAt[nid] = i;
    }
    Bound b;
    for (UINT k = 0; k < row->argCount; ++k) {
        if (!bound[k]) {
            if (argErr) *argErr = 0;
            return InvokeError(DISP_E_PARAMNOTOPTIONAL, *w,
                        Label(*w, *row) + ": argument " + std::to_string(k + 1) + " is missing.");
        }
        const uint8_t type = row->args[k];
        // A byte array's element count bounds the count argument right after it.
        if (k == 0 || row->args[k - 1] != kArgBytes) b.arrayCount = -1;
        HRESULT hr = Convert(*bound[k], type, row->objects ? row->objects[k] : nullptr, b,
                             static_cast<int>(k));
        if (FAILED(hr)) {
            // The caller expects the index in its own reversed array, not the parameter's number:
            // the first of three positional arguments is reported as 2.
            if (argErr) *argErr = boundAt[k];
            // Returned bare, because building a text would need memory as well.
            if (hr == E_OUTOFMEMORY) return hr;
            const std::string which = Label(*w, *row) + ": argument " + std::to_string(k + 1);
            if (hr == DISP_E_OVERFLOW)
                return InvokeError(hr, *w, which + " is out of range" +
                                        (type == kArgInt && k > 0 && row->args[k - 1] == kArgBytes
                                             ? " of the byte array before it."
                                             : "."));
            // Other conversion failures are all reported as a type mismatch, whatever code the
            // conversion gave.
            return InvokeError(DISP_E_TYPEMISMATCH, *w,
                        which + " is not " + TypeWord(type) + ".");
        }
    }
    HRESULT hr = kCallAdapters[row->call](SlotOf(*w, row->slot), w, b.frame);
    if (FAILED(hr)) return ToException(hr, excep);
    // `b` is still alive here, which Deliver needs when it passes the same arguments to a size
    // member.
    hr = Deliver(*w, *row, b.frame, result);
    if (FAILED(hr)) return ToException(OutOfMemory(*w), excep);
    return S_OK;
}

}  // namespace

// The texts of the error information are the only allocations that can fail on the way.
[[gnu::noinline]] static HRESULT InvokeGeneral(void* self, DISPID id, const IID& riid, WORD flags,
                                               DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                        UINT* argErr) noexcept {
    // An exception must not cross the COM boundary, and leaving a noexcept function with one would
    // end the process.
    try {
        return InvokeRow(self, id, riid, flags, params, result, excep, argErr);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MemberIdsOfNames(const VXInterfaceInfo& iface, LPOLESTR* names, UINT count,
                         DISPID* ids) noexcept {
    // All ids start as unknown, so a failure leaves no stale value and IdsOfNames can tell which
    // name was at fault.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const VXDispName* found = names[0] ? FindName(&iface, names[0]) : nullptr;
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->dispid;
    if (count == 1) return S_OK;
    const VXInterfaceInfo* owner = nullptr;
    // `entry` is used without a test: the tables must keep rows for the DISPID of each name they
    // list.
    const VXDispEntry* entry = FindEntry(&iface, found->dispid, owner);
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        int at = -1;
        // A parameter is looked for in the method's row, then the get's, then the put's, and the
        // first match stands. Thus the value of a put can be found by name even when the get has
        // no such parameter.
        for (uint16_t r : {entry->call, entry->get, entry->put})
            if (at < 0 && r != kNoRow && names[i]) at = ParamIndex(owner->rows[r].params, names[i]);
        if (at < 0)
            hr = DISP_E_UNKNOWNNAME;
        else
            ids[i] = at;
    }
    return hr;
}

// The locale argument has no name because it is not used: names compare the same in every locale.
HRESULT WrapperGetIDsOfNames(void* self, const IID& riid, LPOLESTR* names, UINT count, LCID,
                             DISPID* ids) noexcept {
    try {
        return IdsOfNames(self, riid, names, count, ids);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Lets the quick calls report a failure as InvokeRow does, with DISP_E_EXCEPTION and the exception
// record filled in.
HRESULT QuickCallFailed(HRESULT hr, VARIANT* result, EXCEPINFO* excep) noexcept {
    try {
        return Failed(hr, result, excep);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Runs a member that takes nothing but the object and returns nothing but its HRESULT. The slot
// must hold a function of exactly that signature, since the cast is not checked. On success the
// result is set to VT_EMPTY.
HRESULT QuickRun(VXWrapper* self, uint16_t slot, VARIANT* result, EXCEPINFO* excep) noexcept {
    const HRESULT hr = SlotFunction<VXQuickRunFn>(*self, slot)(self);
    if (FAILED(hr)) [[unlikely]]
        return QuickCallFailed(hr, result, excep);
    if (result) std::memset(result, 0, sizeof *result);
    return S_OK;
}

namespace {

// The call of a row whose arguments are all given by position (a put's value may be named
// DISPID_PROPERTYPUT) as the row's own types: no conversion, nothing owned, no binding table.
// False (nothing done) for anything else, which goes the general way and its error reports.
[[gnu::always_inline]] inline bool CallAsGiven(VXWrapper& w, const VXInterfaceInfo& owner,
                                               const VXDispEntry& e, WORD flags,
                                               const DISPPARAMS& params, VARIANT* result,
                                               EXCEPINFO* excep, HRESULT& hr) {
    const bool putting = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    uint16_t at;
    if (putting) {
        // The value must be the only named argument, which puts it at rgvarg[0]; any other naming
        // needs the binding table of InvokeRow.
        if (params.cNamedArgs != 1 || !params.rgdispidNamedArgs ||
            params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return false;
        at = e.put;
    } else {
        if (params.cNamedArgs != 0 || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
            return false;
        // The same preference for the method as in InvokeRow; the two must agree, or a call would
        // reach a different member depending on its argument types.
        at = e.call != kNoRow ? e.call : e.get;
    }
    if (at == kNoRow) return false;
    const VXDispRow& row = owner.rows[at];
    const UINT argc = params.cArgs;
    // The count is checked first, because the row's function gets the bare argument array without
    // its length.
    if (argc != row.argCount || !params.rgvarg) return false;
    if (!row.given) return false;
    bool taken = false;
    // `taken` tells whether the row's function accepted the argument types. Only then does `hr`
    // mean anything, which is why the caller reads it only when this returns true.
    hr = row.given(&w, row.slot, params.rgvarg, result, excep, taken);
    return taken;
}

// A call with arguments on the object's own thread: as given when it can, else the general way.
// Kept apart so that a call without arguments pays for none of its frame.
[[gnu::noinline]] HRESULT InvokeWithArguments(void* self, DISPID id, const IID& riid, WORD flags,
                                              DISPPARAMS* params, VARIANT* result,
                                              EXCEPINFO* excep, UINT* argErr) noexcept {
    // `params` is used here without a test: WrapperInvoke comes this way only when it is present
    // and holds at least one argument.
    auto* w = static_cast<VXWrapper*>(self);
    const VXInterfaceInfo* owner;
    HRESULT hr;
    if (const VXDispEntry* e = FindEntry(w->iface, id, owner))
        if (CallAsGiven(*w, *owner, *e, flags, *params, result, excep, hr)) return hr;
    // Reached when there is no entry or CallAsGiven declined. As it had done nothing by then,
    // starting over does not run the member twice.
    return InvokeGeneral(self, id, riid, flags, params, result, excep, argErr);
}

}  // namespace

HRESULT WrapperInvoke(void* self, DISPID id, const IID& riid, LCID, WORD flags,
                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                      UINT* argErr) noexcept {
    // The common calls on the object's own thread go from the DISPID's entry straight to the
    // member: a get or method without arguments by its call through Invoke, a call whose
    // arguments are given by position as the member's own types through its call adapter.
    auto* w = static_cast<VXWrapper*>(self);
    // A call from another thread or with a wrong `riid` is not refused here but falls through to
    // InvokeGeneral, which words the error.
    if (OnOwnThread(*w) && riid == IID_NULL) [[likely]] {
        const VXInterfaceInfo* owner;
        if (const VXDispEntry* e = FindEntry(w->iface, id, owner)) [[likely]] {
            if (!params || params->cArgs == 0) {
                // A put without arguments is kept out of the quick call, which would run the
                // getter instead of reporting the missing value.
                if (e->quick && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) &&
                    !(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
                    return e->quick(w, e->quickSlot, result, excep);
            } else {
                return InvokeWithArguments(self, id, riid, flags, params, result, excep, argErr);
            }
        }
    }
    return InvokeGeneral(self, id, riid, flags, params, result, excep, argErr);
}

}  // namespace vexil::com
