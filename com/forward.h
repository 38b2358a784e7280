// What the generated members (com/gen/) share: entering a call (the wrapper's thread, its engine
// object, the out pointer), handing results out (texts as new BSTRs, booleans as VARIANT_BOOL,
// objects as new wrappers of the nearest built interface) and taking arguments in (texts, dates,
// VARIANTs, collection indexes and objects, which must be wrappers of this library).
//
// Failure rules: none of these throws. Enter answers E_POINTER, RPC_E_WRONG_THREAD or
// RPC_E_DISCONNECTED with error information; a BSTR that cannot be made answers E_OUTOFMEMORY
// with the out value unchanged; an object argument that is no wrapper of this library (or of
// another interface) answers E_INVALIDARG. An engine failure inside a member is reported by Caught (as the engine
// reports its own), and the member answers S_OK with its neutral value.
#pragma once

#include <cstdint>
#include <string>

#include "com/wrapper.h"

namespace vexil {
class CVXObject;
class CVXObjects;
class CVXReport;
class CVXExportOption;
class CvxVariant;
class CVXBigNum;
class CVXBinaryObject;
class CVXDateTime;
class CVXFont;
class CVXPicture;
class CVXTextFormat;
class CVXChart;
}  // namespace vexil

namespace vexil::com {

// The failure code of a member that may not run (never S_OK), with error information.
[[gnu::cold]] HRESULT EnterFailed(void* self, const char* member, const void* out) noexcept;

// Checks that a member may run; S_OK with the engine object in `engine`. `out` is the result's
// pointer (the wrapper itself for a member without a result).
[[gnu::always_inline]] inline HRESULT Enter(void* self, const char* member, const void* out,
                                             void*& engine) noexcept {
    auto* w = static_cast<VXWrapper*>(self);
    engine = w->engine;
    if (!out || !engine || !OnOwnThread(*w)) [[unlikely]] {
        const HRESULT hr = EnterFailed(self, member, out);
        // Known to the compiler: the member returns it at once (a tail call, no saved registers).
        if (hr == S_OK) __builtin_unreachable();
        return hr;
    }
    return S_OK;
}

// Holds a reference to the report object while one of its methods runs: a handler of its
// events may release it meanwhile.
class VXKeepAlive {
public:
    explicit VXKeepAlive(void* self) noexcept : self_(self) { WrapperAddRef(self_); }
    ~VXKeepAlive() { WrapperRelease(self_); }
    VXKeepAlive(const VXKeepAlive&) = delete;
    VXKeepAlive& operator=(const VXKeepAlive&) = delete;

private:
    void* self_;
};

// ---- Results
// The calling thread's text buffer for a member that fills a text before it hands it out as a
// BSTR: taken for the call and given back after (a call made meanwhile finds none and uses a
// buffer of its own), so that such a getter allocates only its BSTR once the buffer has grown.
class VXTextScratch {
public:
    VXTextScratch() noexcept;
    ~VXTextScratch();
    VXTextScratch(const VXTextScratch&) = delete;
    VXTextScratch& operator=(const VXTextScratch&) = delete;
    std::u16string text;
};
HRESULT RetText(BSTR* out, const char16_t* text) noexcept;  // null: the empty text
HRESULT RetText(BSTR* out, const std::u16string& text) noexcept;
inline HRESULT RetBool(VARIANT_BOOL* out, bool value) noexcept {
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
// The engine's date-time count as an OLE date.
HRESULT RetDate(double* out, int64_t count) noexcept;
HRESULT RetVariant(VARIANT* out, const CvxVariant& value) noexcept;
// A new wrapper (null for no object) of a tree object through its type code's interface, of the
// report (a report object referring to it), of an export option through its export type's
// interface, of a value object or collection; each is listed with the calling wrapper's report.
HRESULT RetTree(void* self, void** out, const VXInterfaceInfo& declared, CVXObject* object) noexcept;
HRESULT RetReport(void* self, void** out, CVXReport* report) noexcept;
HRESULT RetOption(void* self, void** out, const VXInterfaceInfo& declared,
                  CVXExportOption* option) noexcept;
HRESULT RetValue(void* self, void** out, const VXInterfaceInfo& declared, void* object) noexcept;
// A new wrapper of a free-standing value object of `report` (a clone on the report's list of
// created objects): cut off by its own Free or the report's end, not with the caller's object.
HRESULT RetValueOfReport(void* self, void** out, const VXInterfaceInfo& declared, void* object,
                         CVXReport* report) noexcept;
template <class T>
HRESULT RetStandalone(void* self, void** out, const VXInterfaceInfo& declared, T* object) noexcept {
    return RetValueOfReport(self, out, declared, object, object ? object->GetOwner() : nullptr);
}

// ---- Arguments
inline const char16_t* ArgText(BSTR text) noexcept { return text ? text : u""; }
// An OLE date as the engine's date-time count.
int64_t ArgDate(double date) noexcept;
// A VARIANT as the engine's value; E_INVALIDARG (error information) for one it cannot hold.
HRESULT ArgVariant(void* self, const VARIANT& value, CvxVariant& out, const char* member) noexcept;
// A collection index: a text is looked up by name, a number taken as the 1-based position; -1
// for none (the members then find no item).
int32_t ArgIndex(const VARIANT& index, const CVXObjects& collection) noexcept;
// The engine object of an object argument (null for a null argument).
HRESULT ArgObject(void* self, void* arg, const VXInterfaceInfo& expected, const char* member,
                  void*& engine) noexcept;

// Reports the exception being handled under the task name (inside a catch block only).
void Caught(const char* task) noexcept;

// ---- Members only the automation interfaces have
// Free of a value object: a free-standing one (made by Clone or the utility object, on its
// report's list of created objects) is freed as the engine frees it; on any other, a part of a
// report object (a control's font, a border's pen, an export result), it does nothing.
void FreeValue(CVXBigNum* object);
void FreeValue(CVXBinaryObject* object);
void FreeValue(CVXDateTime* object);
void FreeValue(CVXFont* object);
void FreeValue(CVXPicture* object);
void FreeValue(CVXTextFormat* object);
// The x, y and z value of a chart's point into the caller's three variables (zeros where the
// series or position holds none); a null variable is not written.
void ChartXYZValue(CVXChart& chart, int32_t series, int32_t index, double* x, double* y,
                   double* z);

}  // namespace vexil::com
