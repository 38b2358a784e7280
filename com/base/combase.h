// What the automation layer shares below its objects: the module's lock count, texts as BSTRs,
// the calling thread's error information, GUID texts and the conversions of VARIANTs.
//
// Failure rules: nothing here throws. A BSTR that cannot be allocated is null (the caller
// answers E_OUTOFMEMORY); SetComError always returns the code it was given, also when no error
// information could be made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexil/vxcom.h"

namespace vexil::com {

// ---- The module lock: every live object of the library and every server lock of a client
// holds one count; DllCanUnloadNow answers S_OK at zero.
void LockModule() noexcept;
void UnlockModule() noexcept;
long ModuleLockCount() noexcept;

// ---- Texts
// A new BSTR of the text (an empty text gives an empty BSTR, never null); null when it cannot
// be allocated.
BSTR NewBstr(std::u16string_view text) noexcept;
// A BSTR's text; a null BSTR is the empty text.
inline std::u16string_view BstrView(const OLECHAR* bstr) noexcept {
    if (!bstr) return {};
    return std::u16string_view(bstr, SysStringLen(const_cast<BSTR>(bstr)));
}
// A UTF-8 text as UTF-16 (the messages of this layer).
std::u16string Widen(std::string_view text);

// ---- Error information of the calling thread
// Replaces the thread's error information with one of `iid`, `source` and `description`, and
// returns `hr`.
HRESULT SetComError(HRESULT hr, REFIID iid, std::string_view source,
                    std::u16string_view description) noexcept;
HRESULT SetComError(HRESULT hr, REFIID iid, std::string_view source,
                    std::string_view description) noexcept;
// The thread's error information as texts, taken from it (false when there is none).
bool TakeComError(std::u16string& source, std::u16string& description) noexcept;
// Frees the error information objects still alive (the library is unloaded).
void FreeErrorInfoObjects() noexcept;

// ---- GUIDs
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", either letter case; false for anything else.
bool ParseGuid(std::u16string_view text, GUID& guid) noexcept;
std::u16string GuidText(const GUID& guid);
// The same 38 characters into `out` (no NUL).
void GuidChars(const GUID& guid, char16_t* out) noexcept;

// ---- VARIANTs
// What a VT_BYREF value points to, or the value itself (no copy).
const VARIANT& Dereferenced(const VARIANT& v, VARIANT& scratch) noexcept;
// The conversions of VariantChangeType into plain values; each answers S_OK,
// DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW or E_OUTOFMEMORY.
HRESULT VariantToInt32(const VARIANT& v, int32_t& out) noexcept;
HRESULT VariantToDouble(const VARIANT& v, double& out) noexcept;
HRESULT VariantToBool(const VARIANT& v, bool& out) noexcept;
HRESULT VariantToInt64(const VARIANT& v, int64_t& out) noexcept;
HRESULT VariantToText(const VARIANT& v, std::u16string& out) noexcept;
// The locale-neutral texts of numbers and dates (VariantChangeType to VT_BSTR).
std::u16string NumberText(double value);
std::u16string DateText(double oleDate);
// A locale-neutral date text as an OLE date (false when it is none).
bool ParseDateText(std::u16string_view text, double& oleDate) noexcept;

}  // namespace vexil::com
