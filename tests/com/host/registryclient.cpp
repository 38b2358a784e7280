// A client that finds the report class through the settings store only: "present" makes a
// report by its ProgID (the library loaded from the path its registration names) and asks it
// for its interface; "absent" expects the ProgID and the class unknown. Exit status 0 when all
// held, 1 with what failed.
#include <cstdio>
#include <cstring>

#include "com/client/client.h"
#include "vexil/vxdesktop.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what, HRESULT hr) {
    if (!ok) {
        std::fprintf(stderr, "registryclient: %s (0x%08X)\n", what, static_cast<unsigned>(hr));
        ++g_failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    CLSID clsid{};
    const HRESULT found = VXCLSIDFromProgID(u"vxdesk.VXReport", &clsid);
    IDispatch* report = nullptr;
    if (std::strcmp(argv[1], "present") == 0) {
        Check(found == S_OK && clsid == CLSID_VXReport, "the ProgID names the report class", found);
        HRESULT hr = VXCoCreateInstance(clsid, nullptr, 1, IID_IDispatch,
                                        reinterpret_cast<void**>(&report));
        Check(hr == S_OK && report, "VXCoCreateInstance makes a report", hr);
        if (report) {
            IUnknown* typed = nullptr;
            hr = report->QueryInterface(IID_IVXReport, reinterpret_cast<void**>(&typed));
            Check(hr == S_OK && typed, "the report answers IVXReport", hr);
            if (typed) typed->Release();
            report->Release();
        }
    } else {
        Check(found == CO_E_CLASSSTRING, "the ProgID is unknown", found);
        const HRESULT hr = VXCoCreateInstance(CLSID_VXReport, nullptr, 1, IID_IDispatch,
                                              reinterpret_cast<void**>(&report));
        Check(hr == REGDB_E_CLASSNOTREG && !report, "the class is not registered", hr);
    }
    return g_failures ? 1 : 0;
}
