// The calls through Invoke of a property get or a method without inputs: one small function per
// member (the dispatch entries of com/gen/ point to them), which calls the member's function
// (inlined, it is in the same unit) and stores its result straight into the caller's VARIANT.
// Invoke reaches it by one indirect jump from the DISPID's entry, with no call frame or result
// conversion in between.
//
// Failure rules: nothing here throws. A failing member answers DISP_E_EXCEPTION (its error
// information in the EXCEPINFO when one is given) and leaves the VARIANT empty, as Invoke's
// general road does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "com/wrapper.h"

namespace vexil::com {

// The member's failure `hr` as Invoke answers it; the VARIANT (when given) emptied.
[[gnu::cold]] HRESULT QuickCallFailed(HRESULT hr, VARIANT* result, EXCEPINFO* excep) noexcept;

// Each result type of a call without inputs: the member's out type, the VARIANT's type and the
// field type the value is stored as.
template <uint8_t Code>
struct VXQuickResult;
template <> struct VXQuickResult<kArgText> { using T = BSTR; using F = BSTR; static constexpr VARTYPE vt = VT_BSTR; };
template <> struct VXQuickResult<kArgBool> { using T = VARIANT_BOOL; using F = VARIANT_BOOL; static constexpr VARTYPE vt = VT_BOOL; };
template <> struct VXQuickResult<kArgInt> { using T = int32_t; using F = int32_t; static constexpr VARTYPE vt = VT_I4; };
template <> struct VXQuickResult<kArgColour> { using T = uint32_t; using F = int32_t; static constexpr VARTYPE vt = VT_I4; };
template <> struct VXQuickResult<kArgDouble> { using T = double; using F = double; static constexpr VARTYPE vt = VT_R8; };
template <> struct VXQuickResult<kArgDate> { using T = double; using F = double; static constexpr VARTYPE vt = VT_DATE; };
template <> struct VXQuickResult<kArgCurrency> { using T = CY; using F = CY; static constexpr VARTYPE vt = VT_CY; };
template <> struct VXQuickResult<kArgInt64> { using T = int64_t; using F = int64_t; static constexpr VARTYPE vt = VT_I8; };
template <> struct VXQuickResult<kArgObjPtr> { using T = uint64_t; using F = uint64_t; static constexpr VARTYPE vt = VT_UI8; };
template <> struct VXQuickResult<kArgVariant> { using T = VARIANT; using F = VARIANT; static constexpr VARTYPE vt = VT_VARIANT; };
template <> struct VXQuickResult<kArgObject> { using T = void*; using F = void*; static constexpr VARTYPE vt = VT_DISPATCH; };
template <> struct VXQuickResult<kArgUnknown> { using T = void*; using F = void*; static constexpr VARTYPE vt = VT_UNKNOWN; };

// A get or method without inputs whose result is of type `Code`; without a VARIANT the result
// is let go.
template <uint8_t Code, HRESULT (*Fn)(void*, typename VXQuickResult<Code>::T*) noexcept>
HRESULT QuickGet(VXWrapper* self, VARIANT* result, EXCEPINFO* excep) noexcept {
    using R = VXQuickResult<Code>;
    typename R::T value{};
    const HRESULT hr = Fn(self, &value);
    if (FAILED(hr)) [[unlikely]]
        return QuickCallFailed(hr, result, excep);
    if (result) [[likely]] {
        if constexpr (R::vt == VT_VARIANT) {
            *result = value;
        } else {
            // Three words, each stored straight: the type with the reserved words, the value,
            // nothing.
            static_assert(sizeof(typename R::F) <= 8 && offsetof(VARIANT, lVal) == 8);
            const auto typed = static_cast<typename R::F>(value);
            const uint64_t head = R::vt, zero = 0;
            char* at = reinterpret_cast<char*>(result);
            std::memcpy(at, &head, 8);
            std::memcpy(at + 8, &zero, 8);
            std::memcpy(at + 8, &typed, sizeof typed);
            std::memcpy(at + 16, &zero, 8);
        }
    } else if constexpr (R::vt == VT_BSTR) {
        SysFreeString(value);
    } else if constexpr (R::vt == VT_DISPATCH || R::vt == VT_UNKNOWN) {
        if (value) static_cast<IUnknown*>(value)->Release();
    } else if constexpr (R::vt == VT_VARIANT) {
        VariantClear(&value);
    }
    return S_OK;
}

// A method without inputs or result.
template <HRESULT (*Fn)(void*) noexcept>
HRESULT QuickRun(VXWrapper* self, VARIANT* result, EXCEPINFO* excep) noexcept {
    const HRESULT hr = Fn(self);
    if (FAILED(hr)) [[unlikely]]
        return QuickCallFailed(hr, result, excep);
    if (result) std::memset(result, 0, sizeof *result);
    return S_OK;
}

}  // namespace vexil::com
