// What the automation tests share: VARIANTs that clear themselves, calls by name (GetIDsOfNames,
// then Invoke) with their answers, the calling thread's error text, a report made through the
// class factory, and a sink of the report's events that records what it is called with.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "com/base/combase.h"
#include "com/wrapper.h"
#include "vexil/vxdesktop.h"

namespace comtest {

// A VARIANT that is cleared when it goes.
struct Var : VARIANT {
    Var() { VariantInit(this); }
    Var(const Var& other) {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    Var& operator=(const Var& other) {
        if (this != &other) VariantCopy(this, &other);
        return *this;
    }
    ~Var() { VariantClear(this); }

    static Var Text(const char16_t* text) {
        Var v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
        return v;
    }
    static Var Long(int32_t n) {
        Var v;
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    }
    static Var Double(double d) {
        Var v;
        v.vt = VT_R8;
        v.dblVal = d;
        return v;
    }
    static Var Date(double oleDate) {
        Var v;
        v.vt = VT_DATE;
        v.date = oleDate;
        return v;
    }
    static Var Bool(bool b) {
        Var v;
        v.vt = VT_BOOL;
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    // The object with a reference of its own.
    static Var Object(IDispatch* d) {
        Var v;
        v.vt = VT_DISPATCH;
        v.pdispVal = d;
        if (d) d->AddRef();
        return v;
    }
    std::u16string AsText() const { return std::u16string(vexil::com::BstrView(bstrVal)); }
};

// What one Invoke answered.
struct Answer {
    HRESULT hr = S_OK;
    Var result;
    SCODE scode = 0;  // of DISP_E_EXCEPTION
    std::u16string description;
    UINT argErr = 0xFFFFFFFF;
};

// A reference of our own that goes with the scope.
struct Held {
    explicit Held(IDispatch* d = nullptr) : p(d) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p) p->Release();
    }
    IDispatch* operator->() const { return p; }
    operator IDispatch*() const { return p; }
    IDispatch* p;
};

// Success with no object.
inline bool IsNothing(const Answer& a) {
    return a.hr == S_OK && a.result.vt == VT_DISPATCH && a.result.pdispVal == nullptr;
}

inline DISPID IdOf(IDispatch* d, const char16_t* name) {
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// Invokes the member by name with the arguments in their natural order (a put's value last,
// named DISPID_PROPERTYPUT); `named` gives the parameter names of the last arguments.
inline Answer Invoke(IDispatch* d, const char16_t* name, WORD flags, std::vector<Var> args = {},
                     std::vector<const char16_t*> named = {}) {
    Answer a;
    std::vector<std::u16string> names{name};
    for (const char16_t* n : named) names.emplace_back(n);
    std::vector<LPOLESTR> pointers;
    for (auto& n : names) pointers.push_back(n.data());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    HRESULT hr = d->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                                  LOCALE_USER_DEFAULT, ids.data());
    if (FAILED(hr) && ids[0] == DISPID_UNKNOWN) {
        a.hr = hr;
        return a;
    }
    // Named arguments come first in rgvarg, in their order; positional ones after, last first.
    const size_t positional = args.size() - named.size();
    std::vector<VARIANT> rg;
    std::vector<DISPID> namedIds;
    for (size_t i = 0; i < named.size(); ++i) {
        rg.push_back(args[positional + i]);
        namedIds.push_back(ids[i + 1]);
    }
    for (size_t i = positional; i-- > 0;) rg.push_back(args[i]);
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{rg.empty() ? nullptr : rg.data(), nullptr, static_cast<UINT>(rg.size()), 0};
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    } else if (!namedIds.empty()) {
        params.rgdispidNamedArgs = namedIds.data();
        params.cNamedArgs = static_cast<UINT>(namedIds.size());
    }
    EXCEPINFO excep{};
    a.hr = d->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &a.result, &excep,
                     &a.argErr);
    if (a.hr == DISP_E_EXCEPTION) {
        a.scode = excep.scode;
        a.description = std::u16string(vexil::com::BstrView(excep.bstrDescription));
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
    }
    return a;
}

inline Answer Get(IDispatch* d, const char16_t* name, std::vector<Var> args = {}) {
    return Invoke(d, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}
inline Answer Put(IDispatch* d, const char16_t* name, Var value) {
    return Invoke(d, name, DISPATCH_PROPERTYPUT, {std::move(value)});
}
inline Answer Call(IDispatch* d, const char16_t* name, std::vector<Var> args = {}) {
    return Invoke(d, name, DISPATCH_METHOD, std::move(args));
}
// Whether both date members (the typed one and Value) read the OLE date as a VT_DATE.
inline ::testing::AssertionResult ReadsOleDate(IDispatch* d, double date) {
    for (const char16_t* member : {u"AsDateTime", u"Value"}) {
        const Answer a = Get(d, member);
        if (a.hr != S_OK || a.result.vt != VT_DATE || a.result.date != date)
            return ::testing::AssertionFailure()
                   << "hr " << std::hex << a.hr << std::dec << ", vt " << a.result.vt << ", "
                   << (a.result.vt == VT_DATE ? a.result.date : 0.0) << " instead of " << date;
    }
    return ::testing::AssertionSuccess();
}
// An object result with a reference for the caller (null when the member gave none).
inline IDispatch* GetObject(IDispatch* d, const char16_t* name, std::vector<Var> args = {}) {
    Answer a = Get(d, name, std::move(args));
    if (a.hr != S_OK || a.result.vt != VT_DISPATCH || !a.result.pdispVal) return nullptr;
    IDispatch* p = a.result.pdispVal;
    p->AddRef();
    return p;
}

// The calling thread's error description, taken from it (empty when there is none).
inline std::u16string TakeErrorText() {
    std::u16string source, description;
    vexil::com::TakeComError(source, description);
    return description;
}

inline std::string U8(const std::u16string& t) {
    std::string out;
    for (char16_t c : t) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// The class factory of VXReport (the first call starts the module).
inline IClassFactory* Factory() {
    IClassFactory* f = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_VXReport, IID_IClassFactory, reinterpret_cast<void**>(&f)),
              S_OK);
    return f;
}

// A new report's IDispatch, made through the class factory.
inline IDispatch* NewReport() {
    IClassFactory* f = Factory();
    if (!f) return nullptr;
    IDispatch* d = nullptr;
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
    f->Release();
    return d;
}

inline std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}
inline std::u16string FixtureTemplate() {
    return U16(std::string(VX_FIXTURES_DIR) + "/com/orders_caption.vxf");
}
inline std::u16string SampleData() {
    return U16(std::string(VX_SOURCE_DIR) + "/samples/orders.xml");
}

// Loads the fixture: the sample orders with a parameter "caption" shown in the page header.
inline void LoadFixture(IDispatch* report) {
    ASSERT_EQ(Call(report, u"LoadFromFile", {Var::Text(FixtureTemplate().c_str())})
                  .result.boolVal,
              VARIANT_TRUE);
    ASSERT_EQ(Call(report, u"LoadDataFromURL", {Var::Text(SampleData().c_str())}).result.boolVal,
              VARIANT_TRUE);
}

// A sink of _IVXReportEvents that records the DISPIDs it is called with, answers `answer`, and
// runs `onEvent` (if set) before it records.
class RecordingSink final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IVXReportEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        if (flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
        if (onEvent) onEvent(id, *params);
        events.push_back(id);
        return answer;
    }

    ULONG refs = 1;
    HRESULT answer = S_OK;
    std::vector<DISPID> events;
    std::function<void(DISPID, const DISPPARAMS&)> onEvent;
};

// Connects a sink to a report's events; the cookie, 0 on failure.
inline DWORD Connect(IDispatch* report, IUnknown* sink, HRESULT* hr = nullptr) {
    IConnectionPointContainer* c = nullptr;
    report->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&c));
    if (!c) return 0;
    IConnectionPoint* p = nullptr;
    c->FindConnectionPoint(DIID__IVXReportEvents, &p);
    c->Release();
    if (!p) return 0;
    DWORD cookie = 0;
    const HRESULT r = p->Advise(sink, &cookie);
    if (hr) *hr = r;
    p->Release();
    return cookie;
}

inline HRESULT Disconnect(IDispatch* report, DWORD cookie) {
    IConnectionPointContainer* c = nullptr;
    report->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&c));
    if (!c) return E_NOINTERFACE;
    IConnectionPoint* p = nullptr;
    c->FindConnectionPoint(DIID__IVXReportEvents, &p);
    c->Release();
    if (!p) return E_NOINTERFACE;
    const HRESULT hr = p->Unadvise(cookie);
    p->Release();
    return hr;
}

}  // namespace comtest
