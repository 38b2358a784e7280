/*
 * Resolves class texts to class ids and class ids to the class factory that makes reports. A
 * caller usually starts at CLSIDFromString with a GUID text or ProgID, takes the id to
 * GetClassObject, and asks the factory it gets for a report, which CreateComReportObject builds.
 * One static factory serves all threads, so its reference count is atomic.
 */
#include "com/module.h"

#include <atomic>
#include <string_view>

#include "com/base/combase.h"
#include "com/gen/interfaces.h"
#include "com/report.h"

namespace vexil::com {

namespace {

// The class factory of VXReport: one object for the life of the library, shared by every thread
// (each report it makes belongs to the thread that asked for it). Its count starts with the
// library's own reference.
class CvxReportFactory final : public IClassFactory {
public:
    constexpr CvxReportFactory() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // Never below the library's own reference.
        ULONG n = refs_.load(std::memory_order_relaxed);
        // A failed exchange reloads n, so the test against 1 is repeated on the fresh value. With
        // a count of 3 this stores 2 and returns 2; with 1 nothing is stored and 1 is returned.
        while (n > 1 && !refs_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
        }
        return n > 1 ? n - 1 : 1;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return SetComError(CLASS_E_NOAGGREGATION, IID_IClassFactory, "vxdesk.VXReport",
                               "The report cannot be aggregated.");
        return CreateComReportObject(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            LockModule();
        else if (ModuleLockCount() > 0)
            UnlockModule();
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// Initialized at compile time, so it is ready before any dynamic initializer could ask for it.
constinit CvxReportFactory g_reportFactory;

// Ignores case for A to Z alone, by adding 32 ('V', 0x56, becomes 'v', 0x76); other characters
// must match exactly.
bool ProgIdEquals(std::u16string_view a, const char* b) {
    const std::string_view bv(b);
    if (a.size() != bv.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = static_cast<unsigned char>(bv[i]);
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

HRESULT GetClassObject(const CLSID& clsid, const IID& riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Success leaves the caller one reference to release. An interface the factory refuses falls
    // through to the error below, whose text tells the two cases apart.
    if (clsid == kCLSID_VXReport && SUCCEEDED(g_reportFactory.QueryInterface(riid, ppv)))
        return S_OK;
    return SetComError(CLASS_E_CLASSNOTAVAILABLE, IID_IClassFactory, "vxdesktop",
                       clsid == kCLSID_VXReport
                           ? "The class factory of VXReport answers IClassFactory and IUnknown only."
                           : "The library has no class of this class id.");
}

}  // namespace vexil::com

using namespace vexil::com;

extern "C" HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = CLSID{};
    if (!text) return CO_E_CLASSSTRING;
    const std::u16string_view t(text);
    // A GUID text wins; the ProgIDs are compared only when the text does not parse as one.
    if (ParseGuid(t, *clsid)) return S_OK;
    for (const char* progId : kProgIds_VXReport) {
        if (ProgIdEquals(t, progId)) {
            *clsid = kCLSID_VXReport;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}
