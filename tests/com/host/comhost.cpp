// A host of the desktop component as an outside program sees it: it includes only vexil/vxcom.h,
// opens the library with dlopen, makes a report from the class text and drives it by name
// (GetIDsOfNames, then Invoke), with an event sink of its own.
//
//     comhost LIBRARY TEMPLATE DATA OUT.pdf CAPTION AUTHOR
//
// It loads the template (a parameter "caption" in the page header) and the data, sets the
// parameter, exports to OUT.pdf with an ExportBegin handler that sets the PDF author, exports to
// a binary object, checks the reference counts and the library's unload rule, releases
// everything and closes the library. Exit status 0 when every check held; the test around it
// judges the PDF with qpdf, pdftotext and pdfinfo.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexil/vxcom.h"

namespace {

// Helpers and main both add to this through Check, and main turns it into the exit status at the
// very end, so a failed check does not stop the run.
int g_failures = 0;

// Prints a line for passes as well as failures, then lets the caller go on. Where a later step
// would dereference a missing object, main tests the pointer again and returns 1 itself.
void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++g_failures;
}

// Entry points looked up at run time, because this program does not link the library. Text, Call
// and GetObject go through them, so every pointer must be filled before the first of those helpers
// runs. Strings and variants are thus allocated and freed by the same library.
struct Library {
    VXFN_DllGetClassObject getClassObject = nullptr;
    VXFN_DllCanUnloadNow canUnloadNow = nullptr;
    VXFN_CLSIDFromString clsidFromString = nullptr;
    VXFN_SysAllocString sysAllocString = nullptr;
    VXFN_SysFreeString sysFreeString = nullptr;
    VXFN_SysStringLen sysStringLen = nullptr;
    VXFN_VariantClear variantClear = nullptr;
    VXFN_SafeArrayAccessData accessData = nullptr;
    VXFN_SafeArrayUnaccessData unaccessData = nullptr;
};
Library g_lib;

// Widens byte by byte and does not decode UTF-8: a two-byte character becomes two units. The
// unsigned cast keeps a byte such as 0xE9 at 0x00E9 where plain char is signed; without it the
// unit would be 0xFFE9.
std::u16string U16(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

// Takes an explicit length, so embedded zeros are kept. Units from 128 up become '?', so only
// ASCII text survives U16 followed by U8, and the comparison with the caption in main relies on
// that.
std::string U8(const OLECHAR* text, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
    return out;
}

// The returned variant owns a new string. Passing it to Call, directly or through Get, Put or
// Method, hands over that ownership.
VARIANT Text(const char* text) {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = g_lib.sysAllocString(U16(text).c_str());
    return v;
}
VARIANT Long(int32_t n) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}
VARIANT Double(double d) {
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}
VARIANT Bool(bool b) {
    VARIANT v{};
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// LPOLESTR is a pointer to writable text, hence the local copy and &n[0]. A failed lookup is only
// printed here; Call still invokes with the returned id, so its caller sees the failure through
// Invoke's result.
DISPID Id(IDispatch* d, const char* name) {
    std::u16string n = U16(name);
    LPOLESTR names[] = {&n[0]};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) std::printf("GetIDsOfNames(%s): 0x%08X\n", name, static_cast<unsigned>(hr));
    return id;
}

// Invokes a member by name with the arguments in their natural order (they are passed last
// first); the arguments are cleared.
HRESULT Call(IDispatch* d, const char* name, WORD flags, std::vector<VARIANT> args,
             VARIANT* result = nullptr) {
    // ExportDirect(5, path, false, false) is passed as {false, false, path, 5}. The variants are
    // copied bit for bit, so args and reversed share the same strings and objects; only reversed
    // may be cleared, or they would be freed twice.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // Automation expects the new value of a property put to be a named argument with this id, so
    // puts send one named argument and other calls none.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(),
                      (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? &put : nullptr,
                      static_cast<UINT>(reversed.size()),
                      (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? 1u : 0u};
    EXCEPINFO excep{};
    UINT argErr = 0;
    HRESULT hr = d->Invoke(Id(d, name), IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                           &excep, &argErr);
    // Runs whether or not Invoke succeeded. Clearing an object argument releases one reference, so
    // a caller that wants to keep the object must add one first.
    for (VARIANT& v : reversed) g_lib.variantClear(&v);
    if (hr == DISP_E_EXCEPTION) {
        std::string desc = excep.bstrDescription
                               ? U8(excep.bstrDescription, g_lib.sysStringLen(excep.bstrDescription))
                               : "";
        std::printf("%s: exception 0x%08X %s\n", name, static_cast<unsigned>(excep.scode),
                    desc.c_str());
        g_lib.sysFreeString(excep.bstrSource);
        g_lib.sysFreeString(excep.bstrDescription);
    }
    return hr;
}

// Sends both flags so that a member answers whether it is a property or a method, as with Item and
// its argument. The old content of result is not cleared here; callers clear a variant holding a
// string, object or array before using it again.
HRESULT Get(IDispatch* d, const char* name, VARIANT* result, std::vector<VARIANT> args = {}) {
    return Call(d, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), result);
}
HRESULT Put(IDispatch* d, const char* name, VARIANT value) {
    return Call(d, name, DISPATCH_PROPERTYPUT, {value});
}
HRESULT Method(IDispatch* d, const char* name, std::vector<VARIANT> args,
               VARIANT* result = nullptr) {
    return Call(d, name, DISPATCH_METHOD, std::move(args), result);
}

// The reference in the variant passes to the caller, who must release it. A failed call, a result
// of another type and a null object all come back as nullptr; use Get to tell them apart.
IDispatch* GetObject(IDispatch* d, const char* name, std::vector<VARIANT> args = {}) {
    VARIANT v{};
    if (FAILED(Get(d, name, &v, std::move(args))) || v.vt != VT_DISPATCH) {
        g_lib.variantClear(&v);
        return nullptr;
    }
    return v.pdispVal;
}

// The sink of the report's events: ExportBegin (DISPID 50) sets the PDF option's author,
// ExportEnd (51) is counted; the reference count is its own.
class Sink final : public IDispatch {
public:
    explicit Sink(std::string author) : author_(std::move(author)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes, because main keeps the sink on its stack. The count starts at 1 for main
    // itself and serves only to show what Advise and Unadvise do.
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Called back while ExportDirect is still running in main, so the calls made here are nested
    // inside that one. Ids other than 50 are answered with S_OK.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        if (id == 51) ++exportEnds;
        if (id != 50) return S_OK;
        // Counted before the arguments are checked, so a badly formed event shows up as a count of
        // 1 with authorSet still false.
        ++exportBegins;
        if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
        // Borrowed from the event's arguments and not released here, unlike pdf, which GetObject
        // returns with a reference of its own.
        IDispatch* option = params->rgvarg[0].pdispVal;
        IDispatch* pdf = GetObject(option, "AsE2PDFOption");
        if (!pdf) return E_FAIL;
        authorSet = SUCCEEDED(Put(pdf, "Author", Text(author_.c_str())));
        pdf->Release();
        return S_OK;
    }

    ULONG refs = 1;
    int exportBegins = 0;
    int exportEnds = 0;
    bool authorSet = false;

private:
    std::string author_;
};

// F is deduced from the Library field passed in, so the cast takes the field's own function type.
template <class F>
bool Sym(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (!out) std::printf("missing export %s\n", name);
    return out != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: comhost LIBRARY TEMPLATE DATA OUT.pdf CAPTION AUTHOR\n");
        return 2;
    }
    const char* caption = argv[5];
    // RTLD_NOW resolves the library's undefined functions at load, so a missing dependency fails
    // here and not in the middle of a check.
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("dlopen: %s\n", dlerror());
        return 1;
    }
    // The chain stops at the first missing export, so only that one is printed.
    if (!Sym(lib, "DllGetClassObject", g_lib.getClassObject) ||
        !Sym(lib, "DllCanUnloadNow", g_lib.canUnloadNow) ||
        !Sym(lib, "CLSIDFromString", g_lib.clsidFromString) ||
        !Sym(lib, "SysAllocString", g_lib.sysAllocString) ||
        !Sym(lib, "SysFreeString", g_lib.sysFreeString) ||
        !Sym(lib, "SysStringLen", g_lib.sysStringLen) ||
        !Sym(lib, "VariantClear", g_lib.variantClear) ||
        !Sym(lib, "SafeArrayAccessData", g_lib.accessData) ||
        !Sym(lib, "SafeArrayUnaccessData", g_lib.unaccessData))
        return 1;

    CLSID clsid{};
    Check(g_lib.clsidFromString(u"{5562E6A0-24DC-4F99-8675-F9B1C746C9BB}", &clsid) == S_OK,
          "the report's class from its CLSID text");
    IClassFactory* factory = nullptr;
    HRESULT hr = g_lib.getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    Check(hr == S_OK && factory, "DllGetClassObject gives the class factory");
    if (!factory) return 1;
    IDispatch* report = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&report));
    Check(hr == S_OK && report, "the factory makes a report");
    if (!report) return 1;

    VARIANT v{};
    Put(report, "ShowProgressUI", Long(1));
    Get(report, "ShowProgressUI", &v);
    Check(v.vt == VT_BOOL && v.boolVal == VARIANT_TRUE, "ShowProgressUI set to 1 reads -1");
    Put(report, "ShowProgressUI", Bool(false));
    Put(report, "Lock", Long(7));
    Get(report, "Lock", &v);
    Check(v.vt == VT_I4 && v.lVal == 7, "Lock set to 7 reads 7");

    VARIANT ok{};
    Method(report, "LoadFromFile", {Text(argv[2])}, &ok);
    Check(ok.vt == VT_BOOL && ok.boolVal == VARIANT_TRUE, "LoadFromFile");
    Method(report, "LoadDataFromURL", {Text(argv[3])}, &ok);
    Check(ok.vt == VT_BOOL && ok.boolVal == VARIANT_TRUE, "LoadDataFromURL");

    IDispatch* params = GetObject(report, "Parameters");
    Check(params != nullptr, "Parameters");
    if (!params) return 1;
    IDispatch* byName = GetObject(params, "Item", {Text("caption")});
    // Positions count from one, and a number arriving as a double is accepted as a position.
    IDispatch* byPosition = GetObject(params, "Item", {Double(1.0)});
    IDispatch* byDigit = nullptr;
    // Get is used instead of GetObject because the check needs a successful null object, which
    // GetObject could not tell from a failed call.
    Get(params, "Item", &v, {Text("1")});
    Check(v.vt == VT_DISPATCH && v.pdispVal == nullptr, "Item(\"1\") is a name lookup: null");
    g_lib.variantClear(&v);
    Check(byName && byPosition, "Item(\"caption\") and Item(1.0)");
    if (!byName || !byPosition) return 1;
    VARIANT same{};
    VARIANT arg{};
    arg.vt = VT_DISPATCH;
    arg.pdispVal = byPosition;
    // Call releases the argument when it clears it. The count goes 1, 2, then back to 1; without
    // this step byPosition would lose its only reference before it is read below.
    byPosition->AddRef();
    Method(byName, "EqualTo", {arg}, &same);
    Check(same.vt == VT_BOOL && same.boolVal == VARIANT_TRUE, "both name the same parameter");
    Put(byName, "Value", Text(caption));
    Get(byPosition, "Value", &v);
    Check(v.vt == VT_BSTR && U8(v.bstrVal, g_lib.sysStringLen(v.bstrVal)) == caption,
          "Value reads back through the other object");
    g_lib.variantClear(&v);
    (void)byDigit;

    // The sink: Advise takes one reference, Unadvise gives it back.
    IConnectionPointContainer* container = nullptr;
    report->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    Check(container != nullptr, "the report is a connection point container");
    if (!container) return 1;
    IID events{};
    Check(g_lib.clsidFromString(u"{035D4533-D469-48F4-804F-A44A6EF1B74E}", &events) == S_OK,
          "the event interface's id");
    IConnectionPoint* point = nullptr;
    container->FindConnectionPoint(events, &point);
    Check(point != nullptr, "FindConnectionPoint(_IVXReportEvents)");
    if (!point) return 1;
    Sink sink(argv[6]);
    DWORD cookie = 0;
    Check(point->Advise(&sink, &cookie) == S_OK && sink.refs == 2, "Advise holds one reference");

    VARIANT exported{};
    Method(report, "ExportDirect", {Long(5), Text(argv[4]), Bool(false), Bool(false)}, &exported);
    Check(exported.vt == VT_BOOL && exported.boolVal == VARIANT_TRUE, "ExportDirect to PDF");
    // Checked before the binary export, because the sink stays connected during that one and
    // further events would change the counts.
    Check(sink.exportBegins == 1 && sink.exportEnds == 1 && sink.authorSet,
          "ExportBegin and ExportEnd once each; the author was set");

    // The export result: its bytes are a PDF's.
    IDispatch* binary = GetObject(report, "ExportDirectToBinaryObject", {Long(5)});
    Check(binary != nullptr, "ExportDirectToBinaryObject(5)");
    if (binary) {
        Get(binary, "DataBuf", &v);
        bool pdf = false;
        if (v.vt == (VT_ARRAY | VT_UI1) && v.parray) {
            void* data = nullptr;
            g_lib.accessData(v.parray, &data);
            // The length test comes first so that memcmp cannot read past a short array.
            pdf = v.parray->rgsabound[0].cElements > 4 && std::memcmp(data, "%PDF", 4) == 0;
            g_lib.unaccessData(v.parray);
        }
        g_lib.variantClear(&v);
        Check(pdf, "its DataBuf starts with %PDF");
    }

    // Must come before main returns, since the sink lives on its stack.
    Check(point->Unadvise(cookie) == S_OK && sink.refs == 1, "Unadvise gives the reference back");
    // The client, the container and the point hold one reference each on the report, three in all.
    // Releasing the point leaves 2, the container 1, and the report's own Release below then
    // reaches 0.
    Check(point->Release() == 2 && container->Release() == 1,
          "the connection point and container count on the report");

    // A wrapper outliving its report keeps the library loaded.
    Check(byName->Release() == 0 && byPosition->Release() == 0, "each parameter object's count");
    Check(params->Release() == 0, "the parameters object's count");
    Check(report->Release() == 0, "the client's last Release of the report answers 0");
    // The factory is still held here too, but its references do not count towards the unload rule;
    // the export result is what keeps the library.
    Check(g_lib.canUnloadNow() == S_FALSE, "DllCanUnloadNow: S_FALSE while the export result lives");
    if (binary) {
        VARIANT size{};
        // Call prints the exception text here even on a good run.
        HRESULT late = Get(binary, "DataSize", &size);
        Check(late == DISP_E_EXCEPTION, "the export result after its report: an exception");
        Check(binary->Release() == 0, "the export result's count");
    }
    // The count goes from 2 to 1.
    Check(factory->Release() == 1, "the class factory keeps the library's own reference");
    Check(g_lib.canUnloadNow() == S_OK, "DllCanUnloadNow: S_OK once everything is released");
    // The pointers in g_lib are dead after this, so no helper that uses them may follow.
    Check(dlclose(lib) == 0, "dlclose");
    std::printf("%d failure(s)\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
