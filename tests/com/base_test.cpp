// The automation base types: the binary layout (pinned by one test vector), BSTR texts, GUID
// texts, VARIANT conversions and byte arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/base/combase.h"
#include "vexil/vxcom.h"

namespace base_test {

using vexil::com::BstrView;

// The layout a client compiled against any automation header relies on: sizes and offsets,
// the VARTYPE, HRESULT and IID values. A change here breaks every client.
TEST(ComLayout, TestVector) {
    // These numbers hold only with 8-byte pointers. In VARIANT an 8-byte head (the type and three
    // reserved words) is followed by a union as large as two pointers, 8 + 16 = 24, so every value
    // starts at offset 8.
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    // Two pointers take 16 bytes and two 4-byte counts follow, which puts cArgs at 16 and the end
    // at 24.
    EXPECT_EQ(sizeof(DISPPARAMS), 24u);
    EXPECT_EQ(offsetof(DISPPARAMS, cArgs), 16u);
    // Padding counts here: scode ends at byte 60, and the pointers' alignment rounds the size up
    // to 64.
    EXPECT_EQ(sizeof(EXCEPINFO), 64u);
    EXPECT_EQ(offsetof(EXCEPINFO, scode), 56u);
    // The 2-, 2-, 4- and 4-byte fields end at 12, so 4 bytes of padding bring pvData to 16. One
    // 8-byte bound after the pointer completes the 32.
    EXPECT_EQ(sizeof(SAFEARRAY), 32u);
    EXPECT_EQ(offsetof(SAFEARRAY, pvData), 16u);
    // LONG must stay 32 bits even where the compiler's own long has 64.
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(VARIANT_BOOL), 2u);
    const struct {
        // Widening to a signed 64-bit value also checks the sign of the codes: 0x80004001 has to
        // arrive as -2147467263. An unsigned constant would widen to 2147500033 and fail.
        long long value;
        long long expected;
        const char* name;
    } kValues[] = {
        {VT_EMPTY, 0, "VT_EMPTY"},         {VT_I4, 3, "VT_I4"},
        {VT_R8, 5, "VT_R8"},               {VT_CY, 6, "VT_CY"},
        {VT_DATE, 7, "VT_DATE"},           {VT_BSTR, 8, "VT_BSTR"},
        {VT_DISPATCH, 9, "VT_DISPATCH"},   {VT_BOOL, 11, "VT_BOOL"},
        {VT_VARIANT, 12, "VT_VARIANT"},    {VT_UNKNOWN, 13, "VT_UNKNOWN"},
        {VT_UI1, 17, "VT_UI1"},            {VT_I8, 20, "VT_I8"},
        {VT_UI8, 21, "VT_UI8"},            {VT_ARRAY, 0x2000, "VT_ARRAY"},
        {VT_BYREF, 0x4000, "VT_BYREF"},    {E_NOTIMPL, -2147467263LL, "E_NOTIMPL"},
        {E_NOINTERFACE, -2147467262LL, "E_NOINTERFACE"},
        {E_POINTER, -2147467261LL, "E_POINTER"},
        {E_FAIL, -2147467259LL, "E_FAIL"},
        {E_OUTOFMEMORY, -2147024882LL, "E_OUTOFMEMORY"},
        {E_INVALIDARG, -2147024809LL, "E_INVALIDARG"},
        {CLASS_E_NOAGGREGATION, -2147221232LL, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, -2147221231LL, "CLASS_E_CLASSNOTAVAILABLE"},
        {CONNECT_E_CANNOTCONNECT, -2147220990LL, "CONNECT_E_CANNOTCONNECT"},
        {RPC_E_DISCONNECTED, -2147417848LL, "RPC_E_DISCONNECTED"},
        {RPC_E_WRONG_THREAD, -2147417842LL, "RPC_E_WRONG_THREAD"},
        {DISP_E_MEMBERNOTFOUND, -2147352573LL, "DISP_E_MEMBERNOTFOUND"},
        {DISP_E_TYPEMISMATCH, -2147352571LL, "DISP_E_TYPEMISMATCH"},
        {DISP_E_UNKNOWNNAME, -2147352570LL, "DISP_E_UNKNOWNNAME"},
        {DISP_E_EXCEPTION, -2147352567LL, "DISP_E_EXCEPTION"},
        {DISP_E_BADPARAMCOUNT, -2147352562LL, "DISP_E_BADPARAMCOUNT"},
        {DISPID_PROPERTYPUT, -3, "DISPID_PROPERTYPUT"},
        {DISPATCH_PROPERTYPUTREF, 8, "DISPATCH_PROPERTYPUTREF"},
    };
    for (const auto& v : kValues) EXPECT_EQ(v.value, v.expected) << v.name;
    const struct {
        const IID* iid;
        const char16_t* text;
    } kIids[] = {
        {&IID_IUnknown, u"{00000000-0000-0000-C000-000000000046}"},
        {&IID_IDispatch, u"{00020400-0000-0000-C000-000000000046}"},
        {&IID_IClassFactory, u"{00000001-0000-0000-C000-000000000046}"},
        {&IID_IConnectionPointContainer, u"{B196B284-BAB4-101A-B69C-00AA00341D07}"},
        {&IID_IConnectionPoint, u"{B196B286-BAB4-101A-B69C-00AA00341D07}"},
        {&IID_IErrorInfo, u"{1CF2B120-547D-101B-8E65-08002B2BD119}"},
        {&IID_ISupportErrorInfo, u"{DF0B3D60-548F-101B-8E65-08002B2BD119}"},
    };
    for (const auto& i : kIids) {
        // 32 hex digits, 4 hyphens and 2 braces make 38 characters, and the NUL makes 39. The
        // returned count includes that NUL.
        OLECHAR text[39];
        ASSERT_EQ(StringFromGUID2(*i.iid, text, 39), 39);
        EXPECT_EQ(std::u16string(text), i.text);
    }
}

TEST(ComBstr, CountsBytesBeforeTheTextAndEndsWithNul) {
    BSTR b = SysAllocString(u"Ab\u4E2D");
    ASSERT_NE(b, nullptr);
    uint32_t bytes = 0;
    // The length sits in the four bytes just before the pointer a BSTR's holder has. Copying it
    // out avoids reading characters through an integer pointer.
    std::memcpy(&bytes, reinterpret_cast<const char*>(b) - 4, 4);
    // Three UTF-16 units of two bytes each; the terminating NUL is not counted.
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[3], 0);
    // Embedded NULs count; a reallocation may take its text from the old BSTR.
    EXPECT_TRUE(SysReAllocStringLen(&b, b + 1, 2));
    // The source was b + 1, inside the block being replaced, so the call has to copy the two units
    // before it lets the old block go. It also stores the new pointer in b, and only that one is
    // freed below.
    EXPECT_EQ(BstrView(b), u"b\u4E2D");
    SysFreeString(b);
    BSTR bytesOnly = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(bytesOnly), 3u);
    // The length in characters is the byte count halved and rounded down: 3 / 2 = 1. The odd byte
    // shows only in the byte length.
    EXPECT_EQ(SysStringLen(bytesOnly), 1u);
    SysFreeString(bytesOnly);
    // A null BSTR stands for the empty text, so both its length and its release must accept null.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(ComGuid, TextsAreReadInEitherCaseAndNothingElse) {
    IID iid{};
    EXPECT_EQ(IIDFromString(u"{53ce9124-84c8-4078-a17c-539e7d5c1708}", &iid), S_OK);
    OLECHAR text[39];
    StringFromGUID2(iid, text, 39);
    EXPECT_EQ(std::u16string(text), u"{53CE9124-84C8-4078-A17C-539E7D5C1708}");
    // Each text breaks one rule: no braces, one digit short, an X where a hyphen belongs, and a G
    // among the hex digits.
    for (const char16_t* bad : {u"53CE9124-84C8-4078-A17C-539E7D5C1708",
                                u"{53CE9124-84C8-4078-A17C-539E7D5C170}",
                                u"{53CE9124X84C8-4078-A17C-539E7D5C1708}",
                                u"{53CE9124-84C8-4078-A17C-539E7D5C17G8}"})
        EXPECT_EQ(IIDFromString(bad, &iid), E_INVALIDARG) << std::string(bad, bad + 5).size();
    // Room for 38 characters lacks the place for the NUL. The answer is 0, not a shortened text.
    EXPECT_EQ(StringFromGUID2(iid, text, 38), 0);
    CLSID clsid{};
    // CLSIDFromString also takes a class's registered name. An unknown name answers
    // CO_E_CLASSSTRING, unlike the E_INVALIDARG of a malformed IID.
    EXPECT_EQ(CLSIDFromString(u"vxdesk.VXReport.7", &clsid), S_OK);
    EXPECT_EQ(clsid.Data1, 0x5562E6A0u);
    EXPECT_EQ(CLSIDFromString(u"vxdesk.Nothing", &clsid), CO_E_CLASSSTRING);
}

// The returned VARIANT owns its BSTR, so the caller must clear it or convert it in place.
VARIANT Bstr(const char16_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

TEST(ComVariant, ChangeTypeTable) {
    struct Case {
        VARTYPE from;
        // One double carries every numeric source and is cast to the member that `from` selects.
        // For VT_CY it is the raw scaled integer, so 12345 means 1.2345.
        double number;         // for numeric sources
        const char16_t* text;  // for VT_BSTR sources
        VARTYPE to;
        HRESULT hr;
        // Read only when hr is S_OK and expectText is null.
        double expect;         // numeric result (booleans -1/0)
        const char16_t* expectText;
        const char* why;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 2147483648 is one above the
    // largest VT_I4. Dates count days from 1899-12-30, with the time as the fraction: 45351.5 is
    // noon on 2024-02-29.
    const Case kCases[] = {
        {VT_BSTR, 0, u" 12.5 ", VT_R8, S_OK, 12.5, nullptr, "spaces around a number"},
        {VT_BSTR, 0, u"abc", VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr, "no number"},
        {VT_BSTR, 0, u"1,5", VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr, "no grouping or comma"},
        {VT_BSTR, 0, u"2.5", VT_I4, S_OK, 2, nullptr, "half to even"},
        {VT_BSTR, 0, u"3.5", VT_I4, S_OK, 4, nullptr, "half to even"},
        {VT_R8, 2147483648.0, nullptr, VT_I4, DISP_E_OVERFLOW, 0, nullptr, "out of range"},
        {VT_R8, -0.5, nullptr, VT_UI1, S_OK, 0, nullptr, "-0.5 rounds to 0"},
        {VT_I4, 256, nullptr, VT_UI1, DISP_E_OVERFLOW, 0, nullptr, "a byte"},
        {VT_BSTR, 0, u"true", VT_BOOL, S_OK, -1, nullptr, "a boolean word"},
        {VT_BSTR, 0, u"0", VT_BOOL, S_OK, 0, nullptr, "a boolean number"},
        {VT_I4, 1, nullptr, VT_BOOL, S_OK, -1, nullptr, "non-zero is true"},
        {VT_BOOL, -1, nullptr, VT_BSTR, S_OK, 0, u"True", "a boolean's text"},
        {VT_R8, 0.1, nullptr, VT_BSTR, S_OK, 0, u"0.1", "the shortest text"},
        {VT_R8, 1e20, nullptr, VT_BSTR, S_OK, 0, u"1E+20", "an exponent"},
        {VT_I4, -42, nullptr, VT_BSTR, S_OK, 0, u"-42", "an integer"},
        {VT_DATE, 45351.5, nullptr, VT_BSTR, S_OK, 0, u"2024-02-29 12:00:00", "a date"},
        {VT_BSTR, 0, u"2024-02-29", VT_DATE, S_OK, 45351, nullptr, "a date text"},
        {VT_BSTR, 0, u"2023-02-29", VT_DATE, DISP_E_TYPEMISMATCH, 0, nullptr, "no such day"},
        {VT_CY, 12345, nullptr, VT_BSTR, S_OK, 0, u"1.2345", "currency scaled by 10,000"},
        {VT_EMPTY, 0, nullptr, VT_I4, S_OK, 0, nullptr, "empty is 0"},
        {VT_NULL, 0, nullptr, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr, "null is no number"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        VARIANT src;
        VariantInit(&src);
        if (c.from == VT_BSTR) {
            // The plain struct assignment hands the BSTR to src; the VARIANT it overwrites was
            // empty, so nothing is lost.
            src = Bstr(c.text);
        } else {
            src.vt = c.from;
            switch (c.from) {
                case VT_R8: src.dblVal = c.number; break;
                case VT_DATE: src.date = c.number; break;
                case VT_I4: src.lVal = static_cast<int32_t>(c.number); break;
                case VT_BOOL: src.boolVal = static_cast<VARIANT_BOOL>(c.number); break;
                case VT_CY: src.cyVal.int64 = static_cast<int64_t>(c.number); break;
                // VT_EMPTY and VT_NULL have no value beyond their type.
                default: break;
            }
        }
        VARIANT dst;
        // The conversion releases what the destination held, so dst must be a valid empty VARIANT
        // first.
        VariantInit(&dst);
        EXPECT_EQ(VariantChangeType(&dst, &src, 0, c.to), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(dst.vt, c.to);
            if (c.expectText) {
                EXPECT_EQ(BstrView(dst.bstrVal), c.expectText);
            } else if (c.to == VT_R8 || c.to == VT_DATE) {
                // date and dblVal are both doubles at the same place in the union, so one read
                // serves both types.
                EXPECT_DOUBLE_EQ(dst.dblVal, c.expect);
            } else if (c.to == VT_BOOL) {
                EXPECT_EQ(dst.boolVal, c.expect);
            } else if (c.to == VT_UI1) {
                EXPECT_EQ(dst.bVal, c.expect);
            } else {
                // VT_I4 is the only target type in the table that gets here.
                EXPECT_EQ(dst.lVal, c.expect);
            }
        }
        // Runs for failed rows too, and frees the text of a VT_BSTR result.
        VariantClear(&dst);
        VariantClear(&src);
    }
    // In place, and through a VT_BYREF value.
    VARIANT v = Bstr(u"7");
    // Source and destination are the same VARIANT, so the text must be read before it is released.
    // The integer left in v owns nothing and needs no clearing.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 7);
    double d = 2.25;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_R8;
    // The VARIANT only points at d and does not own it. VariantCopyInd follows the pointer, so the
    // copy's type has lost VT_BYREF.
    ref.pdblVal = &d;
    VARIANT copy;
    VariantInit(&copy);
    EXPECT_EQ(VariantCopyInd(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_R8);
    EXPECT_EQ(copy.dblVal, 2.25);
}

TEST(ComSafeArray, OneDimensionOfBytesOnly) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 3);
    ASSERT_NE(a, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    std::memcpy(data, "xyz", 3);
    // SafeArrayAccessData holds a lock, and a locked array refuses to be destroyed and stays
    // usable. Without the unlock that follows, the VariantClear below could not free it either.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    SafeArrayUnaccessData(a);
    LONG lo = -1, hi = -1;
    // Dimensions are numbered from 1. The upper bound is inclusive: 0 + 3 - 1 = 2.
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);
    // A VARIANT's copy is a copy of the bytes.
    VARIANT v, w;
    VariantInit(&v);
    VariantInit(&w);
    v.vt = VT_ARRAY | VT_UI1;
    // From here v owns the array, and clearing v destroys it; a separate SafeArrayDestroy would
    // free it twice.
    v.parray = a;
    ASSERT_EQ(VariantCopy(&w, &v), S_OK);
    EXPECT_NE(w.parray, a);
    EXPECT_EQ(std::memcmp(w.parray->pvData, "xyz", 3), 0);
    VariantClear(&v);
    VariantClear(&w);
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 3), nullptr);
    // Each bound gives the element count first, then the lower bound: a 2 by 2 array, refused for
    // its second dimension although its elements are bytes.
    SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, two), nullptr);
}

TEST(ComErrorInfo, TheThreadHoldsTheLastOneUntilItIsTaken) {
    vexil::com::SetComError(E_FAIL, IID_IDispatch, "IVXReport", "first");
    vexil::com::SetComError(E_FAIL, IID_IDispatch, "IVXReport", "second");
    IErrorInfo* info = nullptr;
    // Taking the object moves the slot's reference to the caller and empties the slot. That is why
    // the Release below reaches 0 and the second GetErrorInfo answers S_FALSE with null.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(BstrView(text), u"second");
    SysFreeString(text);
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_TRUE(guid == IID_IDispatch);
    EXPECT_EQ(info->Release(), 0u);
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    EXPECT_EQ(info, nullptr);
    // A client's own error information goes through the same slot.
    ICreateErrorInfo* made = nullptr;
    ASSERT_EQ(CreateErrorInfo(&made), S_OK);
    made->SetDescription(const_cast<LPOLESTR>(u"made"));
    IErrorInfo* asInfo = nullptr;
    // asInfo holds a reference of its own, which keeps the object alive once made is released.
    made->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&asInfo));
    made->Release();
    SetErrorInfo(0, asInfo);
    // The slot keeps its own reference, so the text can still be read after this release.
    asInfo->Release();
    // This also leaves the thread's slot empty for whatever test runs next.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->GetDescription(&text);
    EXPECT_EQ(BstrView(text), u"made");
    SysFreeString(text);
    info->Release();
}

}  // namespace base_test
