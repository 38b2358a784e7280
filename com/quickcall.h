// The calls through Invoke that go straight to a member's function: one small function per
// member (the dispatch entries and rows of com/gen/ point to them), which calls the member's
// function (inlined, it is in the same unit) and stores its result straight into the caller's
// VARIANT. A get or method without inputs is reached by one indirect jump from the DISPID's
// entry; an entry with inputs when every argument is a VARIANT of the input's own type (a
// double as VT_R8, a long or colour as VT_I4, a boolean as VT_BOOL, a text as VT_BSTR),
// without conversion or binding table. Anything else goes Invoke's general way.
//
// Failure rules: nothing here throws. A failing member answers DISP_E_EXCEPTION (its error
// information in the EXCEPINFO when one is given) and leaves the VARIANT empty, as Invoke's
// general road does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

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

// Stores a member's result of type `Code` into the caller's VARIANT; without a VARIANT the
// result is let go.
template <uint8_t Code>
[[gnu::always_inline]] inline void StoreResult(typename VXQuickResult<Code>::T& value,
                                               VARIANT* result) noexcept {
    using R = VXQuickResult<Code>;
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
}

// A get or method without inputs whose result is of type `Code`.
template <uint8_t Code, HRESULT (*Fn)(void*, typename VXQuickResult<Code>::T*) noexcept>
HRESULT QuickGet(VXWrapper* self, VARIANT* result, EXCEPINFO* excep) noexcept {
    typename VXQuickResult<Code>::T value{};
    const HRESULT hr = Fn(self, &value);
    if (FAILED(hr)) [[unlikely]]
        return QuickCallFailed(hr, result, excep);
    StoreResult<Code>(value, result);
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

// ---- Calls with arguments given as the member's own types

// Each argument type taken from a VARIANT of one type without conversion: that type and the
// value as the member's function takes it (a text borrowed for the call, a boolean as -1 or 0).
template <uint8_t Code>
struct VXGivenArg;
template <> struct VXGivenArg<kArgText> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR Take(const VARIANT& v) noexcept { return v.bstrVal; }
};
template <> struct VXGivenArg<kArgBool> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL Take(const VARIANT& v) noexcept {
        return v.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
    }
};
template <> struct VXGivenArg<kArgInt> {
    static constexpr VARTYPE vt = VT_I4;
    static int32_t Take(const VARIANT& v) noexcept { return v.lVal; }
};
template <> struct VXGivenArg<kArgColour> {
    static constexpr VARTYPE vt = VT_I4;
    static uint32_t Take(const VARIANT& v) noexcept { return static_cast<uint32_t>(v.lVal); }
};
template <> struct VXGivenArg<kArgDouble> {
    static constexpr VARTYPE vt = VT_R8;
    static double Take(const VARIANT& v) noexcept { return v.dblVal; }
};
template <> struct VXGivenArg<kArgDate> : VXGivenArg<kArgDouble> {};

// Calls `Fn` with the arguments of `given` (Invoke's rgvarg: the last argument first, as many
// as `Codes`) when each is a VARIANT of its type's own (`taken`); else does nothing, and the
// call goes the general way, which converts them. `Result` is the member's result type
// (kArgNone for none).
template <auto Fn, uint8_t Result, uint8_t... Codes, size_t... I>
[[gnu::always_inline]] inline HRESULT CallGiven(VXWrapper* self, const VARIANT* given,
                                                VARIANT* result, EXCEPINFO* excep, bool& taken,
                                                std::index_sequence<I...>) noexcept {
    constexpr size_t n = sizeof...(Codes);
    taken = ((given[n - 1 - I].vt == VXGivenArg<Codes>::vt) && ...);
    if (!taken) return S_OK;
    HRESULT hr;
    if constexpr (Result == kArgNone) {
        hr = Fn(self, VXGivenArg<Codes>::Take(given[n - 1 - I])...);
        if (FAILED(hr)) [[unlikely]]
            return QuickCallFailed(hr, result, excep);
        if (result) std::memset(result, 0, sizeof *result);
    } else {
        typename VXQuickResult<Result>::T value{};
        hr = Fn(self, VXGivenArg<Codes>::Take(given[n - 1 - I])..., &value);
        if (FAILED(hr)) [[unlikely]]
            return QuickCallFailed(hr, result, excep);
        StoreResult<Result>(value, result);
    }
    return S_OK;
}
template <auto Fn, uint8_t Result, uint8_t... Codes>
HRESULT QuickCallGiven(VXWrapper* self, const VARIANT* given, VARIANT* result, EXCEPINFO* excep,
                       bool& taken) noexcept {
    return CallGiven<Fn, Result, Codes...>(self, given, result, excep, taken,
                                           std::make_index_sequence<sizeof...(Codes)>{});
}

}  // namespace vexil::com
