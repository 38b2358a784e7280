/*
 * Carries values between the COM wrappers and the engine. On the way in, arguments become engine
 * values, positions or engine pointers; on the way out, engine results become strings, dates,
 * VARIANTs or new wrappers. A new wrapper takes over the calling wrapper's `list` and is anchored
 * at a tree object, which ties a value to the report it came from. Failures are returned as
 * HRESULTs, many with error information that names the member, and a null engine object is handed
 * out as a null pointer with S_OK.
 */
#include "com/forward.h"

#include <cmath>
#include <string>

#include "com/base/combase.h"
#include "com/gen/interfaces.h"
#include "com/report.h"
#include "core/memory.h"
#include "core/report.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/modelops.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/values/font.h"
#include "engine/model/values/values.h"
#include "engine/model/values/variant.h"

namespace vexil::com {

SAFEARRAY* NewByteArray(const void* bytes, ULONG count) noexcept;  // base/safearray.cpp

namespace {

// Days from 0000-01-01 to 1899-12-30, the day 0 of an OLE date.
constexpr double kOleDayZero = 693958.0;

// An unchecked cast: `self` has to be a wrapper made by this library.
VXWrapper& W(void* self) { return *static_cast<VXWrapper*>(self); }

// Sets error information "MEMBER: TEXT" (the text in up to three parts) and returns `hr`.
HRESULT MemberError(void* self, HRESULT hr, const char* member, const char* text, const char* more = "",
             const char* end = "") noexcept {
    // The error text is a convenience: if there is no memory to build it, the caller still gets
    // the right code.
    try {
        return SetComError(hr, *W(self).iface->iid, W(self).iface->name,
                           std::string(member) + ": " + text + more + end);
    } catch (...) {
        return hr;
    }
}

// The tree object new value wrappers of the caller are anchored at: the caller's engine object
// when it is one, else what the caller is anchored at.
CVXObject* AnchorOf(const VXWrapper& w) {
    const uint8_t kind = w.iface->kind;
    // `engine` is an untyped pointer, and only for these two kinds does it point to a CVXObject;
    // casting it for a value wrapper would misread the object.
    if (kind == kKindObject || kind == kKindReport) return static_cast<CVXObject*>(w.engine);
    return w.anchor;
}

// A null wrapper is taken as lack of memory, and `out` then keeps the null its callers stored
// before.
HRESULT Hand(void** out, VXWrapper* made) {
    if (!made) return E_OUTOFMEMORY;
    *out = made;
    return S_OK;
}

}  // namespace

// Finds out why a member could not be entered and words the error. The wrong thread and the null
// out pointer are tested in turn, and what remains is reported as a lost engine object. A caller
// without an out parameter therefore has to pass some non-null pointer to reach the last message.
HRESULT EnterFailed(void* self, const char* member, const void* out) noexcept {
    VXWrapper& w = W(self);
    if (!OnOwnThread(w))
        return MemberError(self, RPC_E_WRONG_THREAD, member,
                    "the object belongs to another thread; call it on the thread that made its "
                    "report.");
    if (!out) return MemberError(self, E_POINTER, member, "the out pointer is null.");
    return MemberError(self, RPC_E_DISCONNECTED, member,
                "the object was deleted from its report, or its report was released.");
}

namespace {
// One buffer per thread, kept between calls so that fetching texts need not allocate each time.
thread_local std::u16string t_textScratch;
}  // namespace

// Takes the thread's buffer away for as long as the scratch lives, so a second scratch made
// meanwhile starts with its own and cannot overwrite this one. Clearing drops the old text but
// keeps the memory.
VXTextScratch::VXTextScratch() noexcept : text(std::move(t_textScratch)) { text.clear(); }

VXTextScratch::~VXTextScratch() {
    // Only the larger buffer is kept, so after nested scratches the thread does not end up with
    // the smaller one.
    if (text.capacity() > t_textScratch.capacity()) t_textScratch = std::move(text);
}

HRESULT RetText(BSTR* out, const char16_t* text) noexcept {
    // A null text is handed out as an empty string, not as an error.
    BSTR b = NewBstr(text ? std::u16string_view(text) : std::u16string_view());
    if (!b) return E_OUTOFMEMORY;
    *out = b;
    return S_OK;
}

HRESULT RetText(BSTR* out, const std::u16string& text) noexcept {
    BSTR b = NewBstr(text);
    if (!b) return E_OUTOFMEMORY;
    *out = b;
    return S_OK;
}

// `count` is in seconds, so dividing by 86400 gives days, and the time of day becomes the
// fraction: 43200 seconds are 0.5.
HRESULT RetDate(double* out, int64_t count) noexcept {
    *out = static_cast<double>(count) / 86400.0 - kOleDayZero;
    return S_OK;
}

int64_t ArgDate(double date) noexcept {
    // Infinity and NaN have no meaningful conversion to an integer, so they become 0.
    if (!std::isfinite(date)) return 0;
    // Rounded rather than cut off, because most times of day have no exact binary fraction, and a
    // value just below a whole second would otherwise lose that second.
    return std::llround((date + kOleDayZero) * 86400.0);
}

HRESULT RetVariant(VARIANT* out, const CvxVariant& value) noexcept {
    // Built in a local VARIANT, so the caller's is left untouched when memory runs out.
    VARIANT v;
    VariantInit(&v);
    switch (value.GetKind()) {
        // An empty engine value goes out as VT_NULL, not VT_EMPTY; ArgVariant takes both back as
        // empty.
        case CvxVariant::kEmpty: v.vt = VT_NULL; break;
        case CvxVariant::kText:
            v.vt = VT_BSTR;
            v.bstrVal = NewBstr(value.GetText());
            if (!v.bstrVal) return E_OUTOFMEMORY;
            break;
        case CvxVariant::kInteger: v.vt = VT_I4; v.lVal = value.AsInteger(); break;
        case CvxVariant::kFloat: v.vt = VT_R8; v.dblVal = value.AsFloat(); break;
        case CvxVariant::kCurrency: v.vt = VT_CY; v.cyVal.int64 = value.AsCurrency(); break;
        case CvxVariant::kDateTime:
            v.vt = VT_DATE;
            RetDate(&v.date, value.AsDateTime());
            break;
        case CvxVariant::kBoolean:
            v.vt = VT_BOOL;
            v.boolVal = value.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case CvxVariant::kBinary: {
            const marvane::CmvMemory* bytes = value.GetBinary();
            v.vt = VT_ARRAY | VT_UI1;
            // A binary value without data becomes an array of no elements, so the caller still
            // receives a byte array.
            v.parray = NewByteArray(bytes ? bytes->data() : nullptr,
                                    bytes ? static_cast<ULONG>(bytes->size) : 0);
            if (!v.parray) return E_OUTOFMEMORY;
            break;
        }
        default: v.vt = VT_NULL; break;
    }
    *out = v;
    return S_OK;
}

// Stores a caller's VARIANT in an engine value and sets error information when it cannot. A
// `break` out of the switch leads to the error at the end; the accepted kinds return where they
// are.
HRESULT ArgVariant(void* self, const VARIANT& given, CvxVariant& out, const char* member) noexcept {
    VARIANT scratch;
    VariantInit(&scratch);
    const VARIANT& v = Dereferenced(given, scratch);
    try {
        switch (v.vt) {
            case VT_EMPTY:
            case VT_NULL: out.Clear(); return S_OK;
            case VT_BSTR: out.SetText(std::u16string(BstrView(v.bstrVal))); return S_OK;
            case VT_BOOL: out.SetBoolean(v.boolVal != 0); return S_OK;
            case VT_R4: out.SetFloat(v.fltVal); return S_OK;
            case VT_R8: out.SetFloat(v.dblVal); return S_OK;
            case VT_CY: out.SetCurrency(v.cyVal.int64); return S_OK;
            // Goes through ArgDate, so the date is rounded to whole seconds.
            case VT_DATE: out.SetDateTime(ArgDate(v.date)); return S_OK;
            case VT_ARRAY | VT_UI1:
                if (v.parray && v.parray->cDims == 1 && v.parray->cbElements == 1) {
                    out.SetBinary(v.parray->pvData,
                                  static_cast<int32_t>(v.parray->rgsabound[0].cElements));
                    return S_OK;
                }
                break;
            default: {
                int64_t i = 0;
                if (v.vt == VT_I1 || v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_INT ||
                    v.vt == VT_I8 || v.vt == VT_UI1 || v.vt == VT_UI2 || v.vt == VT_UI4 ||
                    v.vt == VT_UINT || v.vt == VT_UI8) {
                    // The engine's integer has 32 bits. A number within that range stays an
                    // integer, and a larger one such as 3000000000 is stored as a float, which
                    // beyond 2^53 may lose its last digits.
                    if (SUCCEEDED(VariantToInt64(v, i)) && i >= INT32_MIN && i <= INT32_MAX) {
                        out.SetInteger(static_cast<int32_t>(i));
                        return S_OK;
                    }
                    double d = 0;
                    if (SUCCEEDED(VariantToDouble(v, d))) {
                        out.SetFloat(d);
                        return S_OK;
                    }
                }
                break;
            }
        }
    } catch (...) {
        return MemberError(self, E_OUTOFMEMORY, member, "no memory is left for the value.");
    }
    return MemberError(self, E_INVALIDARG, member,
                "the value is of a kind the object cannot hold (it takes empty, texts, numbers, "
                "currency, dates, booleans and byte arrays).");
}

// Returns a position from 1 to the collection's count, or -1 when the argument names nothing in
// it.
int32_t ArgIndex(const VARIANT& given, const CVXObjects& collection) noexcept {
    VARIANT scratch;
    VariantInit(&scratch);
    const VARIANT& v = Dereferenced(given, scratch);
    int32_t index = -1;
    if (v.vt == VT_BSTR) {
        // A text is always taken as a name: "2" looks for an object called 2, not for the second
        // one.
        index = collection.IndexByName(v.bstrVal);
    } else if (v.vt == VT_I4 || v.vt == VT_I2) {
        index = v.vt == VT_I4 ? v.lVal : v.iVal;
    } else if (FAILED(VariantToInt32(v, index))) {
        std::u16string text;
        // What is no number is tried once more as a name in its text form.
        index = SUCCEEDED(VariantToText(v, text)) ? collection.IndexByName(text.c_str()) : -1;
    }
    // Positions start at 1, so 0 is refused along with negative numbers and those past the end.
    if (index <= 0 || index > collection.GetCount()) return -1;
    return index;
}

HRESULT ArgObject(void* self, void* arg, const VXInterfaceInfo& expected, const char* member,
                  void*& engine) noexcept {
    engine = nullptr;
    // No object is a valid argument: the call succeeds and `engine` stays null.
    if (!arg) return S_OK;
    // The pointer comes from the caller and may belong to any COM object, so this test has to come
    // before the cast below.
    if (!IsWrapperOf(arg, &expected))
        return MemberError(self, E_INVALIDARG, member, "the argument is no ", expected.name,
                    " of this library (only objects it handed out are taken).");
    engine = static_cast<VXWrapper*>(arg)->engine;
    if (!engine)
        return MemberError(self, RPC_E_DISCONNECTED, member,
                    "the argument's object was deleted from its report, or its report was "
                    "released.");
    return S_OK;
}

HRESULT RetTree(void* self, void** out, const VXInterfaceInfo& declared,
                CVXObject* object) noexcept {
    *out = nullptr;
    if (!object) return S_OK;
    // A report gets its wrapper by another route than the other tree objects.
    if (object->GetTypeCode() == kObjectReport)
        return RetReport(self, out, static_cast<CVXReport*>(object));
    const VXInterfaceInfo* iface = &InterfaceOfTypeCode(object->GetTypeCode());
    bool derives = false;
    // Walks from the object's actual interface up its bases to see whether it extends the declared
    // one. If so, the caller gets the richer interface; if not, the declared one is used, as that
    // is what the member promises.
    for (const VXInterfaceInfo* i = iface; i; i = i->base) derives |= i == &declared;
    if (!derives) iface = &declared;
    // A tree object is its own anchor.
    return Hand(out, NewWrapper(*iface, object, object, W(self).list));
}

HRESULT RetReport(void* self, void** out, CVXReport* report) noexcept {
    *out = nullptr;
    if (!report) return S_OK;
    return Hand(out, NewAttachedReport(report, W(self).list));
}

HRESULT RetOption(void* self, void** out, const VXInterfaceInfo& declared,
                  CVXExportOption* option) noexcept {
    *out = nullptr;
    if (!option) return S_OK;
    const VXInterfaceInfo* iface = &InterfaceOfExportType(option->GetExportType());
    bool derives = false;
    for (const VXInterfaceInfo* i = iface; i; i = i->base) derives |= i == &declared;
    if (!derives) iface = &declared;
    // An export option is not a tree object itself, so it is anchored at its owner.
    return Hand(out, NewWrapper(*iface, option, option->GetOwner(), W(self).list));
}

HRESULT RetValue(void* self, void** out, const VXInterfaceInfo& declared, void* object) noexcept {
    *out = nullptr;
    if (!object) return S_OK;
    // The value has no place in the tree, so it is tied to the object the calling wrapper stands
    // for or is anchored at.
    return Hand(out, NewWrapper(declared, object, AnchorOf(W(self)), W(self).list));
}

HRESULT RetValueOfReport(void* self, void** out, const VXInterfaceInfo& declared, void* object,
                         CVXReport* report) noexcept {
    *out = nullptr;
    if (!object) return S_OK;
    // The report is preferred when there is one, which ties the value to the report as a whole
    // rather than to the object it was asked from.
    CVXObject* anchor = report ? static_cast<CVXObject*>(report) : AnchorOf(W(self));
    return Hand(out, NewWrapper(declared, object, anchor, W(self).list));
}

void Caught(const char* task) noexcept { marvane::report_detail::ReportCaught(task); }

namespace {

// Frees the object only when its report lists it among the created ones. A value that is part of
// another object is not in that list and is left to its owner; a null object or one without a
// report is left alone too.
template <class T>
void FreeIfCreated(T* object) {
    CVXReport* report = object ? object->GetOwner() : nullptr;
    if (report && report->GetCreatedObjects().Contains(object)) FreeCreated(object);
}

}  // namespace

void FreeValue(CVXBigNum* object) { FreeIfCreated(object); }
void FreeValue(CVXBinaryObject* object) { FreeIfCreated(object); }
void FreeValue(CVXDateTime* object) { FreeIfCreated(object); }
void FreeValue(CVXFont* object) { FreeIfCreated(object); }
void FreeValue(CVXPicture* object) { FreeIfCreated(object); }
void FreeValue(CVXTextFormat* object) { FreeIfCreated(object); }

void ChartXYZValue(CVXChart& chart, int32_t series, int32_t index, double* x, double* y,
                   double* z) {
    // The engine fills references, while the caller may pass null for a coordinate it does not
    // want, so the values go through locals that start at 0.
    double vx = 0, vy = 0, vz = 0;
    chart.XYZValue(series, index, vx, vy, vz);
    if (x) *x = vx;
    if (y) *y = vy;
    if (z) *z = vz;
}

}  // namespace vexil::com
