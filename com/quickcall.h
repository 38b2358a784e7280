// The calls through Invoke that go straight to a member's function: one small function per
// call signature (result type and input types), which the dispatch entries and rows of com/gen/
// point to with the place of the member's function in the table of functions; it calls that
// function and stores its result straight into the caller's VARIANT. Only the gets of numbers,
// booleans and texts of a Release build have one function each, with the member's function
// inlined. A get or method without inputs is reached by one indirect jump from the DISPID's
// entry; an entry with inputs when every argument is a VARIANT of the input's own type (a double
// as VT_R8, a long or colour as VT_I4, a boolean as VT_BOOL, a text as VT_BSTR), without
// conversion or binding table. Anything else goes Invoke's general way.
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

// The member's function at `slot` of the wrapper's table of functions, as its type `Fn` (the
// entries and rows of com/gen/ take the slot of the function they were made for, whose type the
// functions below check when the tables are made).
template <class Fn>
[[gnu::always_inline]] inline Fn SlotFunction(const VXWrapper& w, uint16_t slot) noexcept {
    Fn fn;
    std::memcpy(&fn, static_cast<const char*>(w.vtable) + slot * sizeof(Fn), sizeof fn);
    return fn;
}

// A get or method without inputs whose result is of type `Code`: one function for each result
// type, which calls the member's function from the table of functions.
template <uint8_t Code>
using VXQuickGetFn = HRESULT (*)(void*, typename VXQuickResult<Code>::T*) noexcept;
template <uint8_t Code>
HRESULT QuickGet(VXWrapper* self, uint16_t slot, VARIANT* result, EXCEPINFO* excep) noexcept {
    typename VXQuickResult<Code>::T value{};
    const HRESULT hr = SlotFunction<VXQuickGetFn<Code>>(*self, slot)(self, &value);
    if (FAILED(hr)) [[unlikely]]
        return QuickCallFailed(hr, result, excep);
    StoreResult<Code>(value, result);
    return S_OK;
}

// A get of a number, boolean or text, whose member's function `Fn` is inlined: the cheapest
// calls, where a call more shows, have one function each (`slot` is not used) in a Release
// build (QuickGetInlinedOf).
template <uint8_t Code, VXQuickGetFn<Code> Fn>
HRESULT QuickGetInlined(VXWrapper* self, uint16_t, VARIANT* result, EXCEPINFO* excep) noexcept {
    typename VXQuickResult<Code>::T value{};
    const HRESULT hr = Fn(self, &value);
    if (FAILED(hr)) [[unlikely]]
        return QuickCallFailed(hr, result, excep);
    StoreResult<Code>(value, result);
    return S_OK;
}

// A method without inputs or result.
using VXQuickRunFn = HRESULT (*)(void*) noexcept;
HRESULT QuickRun(VXWrapper* self, uint16_t slot, VARIANT* result, EXCEPINFO* excep) noexcept;

// The call through Invoke of a get or method without inputs whose function is `fn`; a compile
// error when `fn` is not of the result type's form.
template <uint8_t Code>
consteval VXQuickCall QuickGetOf(VXQuickGetFn<Code>) {
    return &QuickGet<Code>;
}
consteval VXQuickCall QuickRunOf(VXQuickRunFn) {
    return &QuickRun;
}
// The call through Invoke of a get of a number, boolean or text: with its member's function
// inlined in a Release build; in the others, which compile without inlining it, the result
// type's call, to spare them a function for each member.
template <uint8_t Code, VXQuickGetFn<Code> Fn>
consteval VXQuickCall QuickGetInlinedOf() {
#ifdef NDEBUG
    return &QuickGetInlined<Code, Fn>;
#else
    return &QuickGet<Code>;
#endif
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

// The function of an entry whose inputs are of types `Codes` and whose result is of type
// `Result` (kArgNone for none).
template <uint8_t Result, uint8_t... Codes>
struct VXGivenSignature {
    using Fn = HRESULT (*)(void*, decltype(VXGivenArg<Codes>::Take(std::declval<VARIANT>()))...,
                           typename VXQuickResult<Result>::T*) noexcept;
};
template <uint8_t... Codes>
struct VXGivenSignature<kArgNone, Codes...> {
    using Fn = HRESULT (*)(void*, decltype(VXGivenArg<Codes>::Take(std::declval<VARIANT>()))...) noexcept;
};

// Calls the function at `slot` with the arguments of `given` (Invoke's rgvarg: the last
// argument first, as many as `Codes`) when each is a VARIANT of its type's own (`taken`); else
// does nothing, and the call goes the general way, which converts them. One function for each
// signature.
template <uint8_t Result, uint8_t... Codes, size_t... I>
[[gnu::always_inline]] inline HRESULT CallGiven(VXWrapper* self, uint16_t slot,
                                                const VARIANT* given, VARIANT* result,
                                                EXCEPINFO* excep, bool& taken,
                                                std::index_sequence<I...>) noexcept {
    constexpr size_t n = sizeof...(Codes);
    taken = ((given[n - 1 - I].vt == VXGivenArg<Codes>::vt) && ...);
    if (!taken) return S_OK;
    const auto fn = SlotFunction<typename VXGivenSignature<Result, Codes...>::Fn>(*self, slot);
    HRESULT hr;
    if constexpr (Result == kArgNone) {
        hr = fn(self, VXGivenArg<Codes>::Take(given[n - 1 - I])...);
        if (FAILED(hr)) [[unlikely]]
            return QuickCallFailed(hr, result, excep);
        if (result) std::memset(result, 0, sizeof *result);
    } else {
        typename VXQuickResult<Result>::T value{};
        hr = fn(self, VXGivenArg<Codes>::Take(given[n - 1 - I])..., &value);
        if (FAILED(hr)) [[unlikely]]
            return QuickCallFailed(hr, result, excep);
        StoreResult<Result>(value, result);
    }
    return S_OK;
}
template <uint8_t Result, uint8_t... Codes>
HRESULT QuickCallGiven(VXWrapper* self, uint16_t slot, const VARIANT* given, VARIANT* result,
                       EXCEPINFO* excep, bool& taken) noexcept {
    return CallGiven<Result, Codes...>(self, slot, given, result, excep, taken,
                                       std::make_index_sequence<sizeof...(Codes)>{});
}

// The call of arguments given as their own types of an entry whose function is `fn`; a
// compile error when `fn` is not of the signature's form.
template <uint8_t Result, uint8_t... Codes>
consteval VXGivenCall GivenCallOf(typename VXGivenSignature<Result, Codes...>::Fn) {
    return &QuickCallGiven<Result, Codes...>;
}

}  // namespace vexil::com
