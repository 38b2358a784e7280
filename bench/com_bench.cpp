// The cost of one member call of the desktop component's report as a program pays it, beside the
// same getter of the server library's C API (bench_capi's plain accessors): late bound through
// IDispatch::Invoke with the DISPID looked up once, and early bound through IVXReport's table of
// functions. Goals: Invoke within twice the C call; number getters without heap allocations (the
// counter `allocations`, counted by this program's operator new, which both libraries' calls
// reach). A text comes as a new BSTR (malloc, not counted) where the C API hands out its result
// text.
#include <benchmark/benchmark.h>

#include "allocations.h"
#include "vexil/vxdesktop.h"
#include "vexil/vxsrvlib.h"

namespace {

// One report of each library, with a title.
struct Fixture {
    Fixture() {
        capi = VXReportCreate();
        VXReportSetTitle(capi, u"Quarterly statement");
        IClassFactory* factory = nullptr;
        DllGetClassObject(CLSID_VXReport, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        factory->CreateInstance(nullptr, IID_IVXReport, reinterpret_cast<void**>(&com));
        factory->Release();
        BSTR title = SysAllocString(u"Quarterly statement");
        com->put_Title(title);
        SysFreeString(title);
    }
    ~Fixture() {
        com->Release();
        VXReportRelease(capi);
    }
    DISPID Id(const char16_t* name) {
        std::u16string n(name);
        LPOLESTR names[] = {n.data()};
        DISPID id = DISPID_UNKNOWN;
        com->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }
    // A property get through Invoke, without arguments.
    void Get(DISPID id, VARIANT& result) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        com->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                    nullptr, nullptr);
    }

    VXReportHandle capi = nullptr;
    IVXReport* com = nullptr;
};

template <class F>
void Run(benchmark::State& state, F&& call) {
    RunCountingAllocations<Fixture>(state, call);
}

void BM_CapiGridColsPerUnit(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXReportGetGridColsPerUnit(f.capi)); });
}
BENCHMARK(BM_CapiGridColsPerUnit);

void BM_InvokeGridColsPerUnit(benchmark::State& state) {
    Run(state, [id = DISPID_UNKNOWN](Fixture& f) mutable {
        if (id == DISPID_UNKNOWN) id = f.Id(u"GridColsPerUnit");
        VARIANT v;
        f.Get(id, v);
        benchmark::DoNotOptimize(v.lVal);
    });
}
BENCHMARK(BM_InvokeGridColsPerUnit);

void BM_VtableGridColsPerUnit(benchmark::State& state) {
    Run(state, [](Fixture& f) {
        LONG n = 0;
        f.com->get_GridColsPerUnit(&n);
        benchmark::DoNotOptimize(n);
    });
}
BENCHMARK(BM_VtableGridColsPerUnit);

void BM_CapiPageDivideSpacing(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXReportGetPageDivideSpacing(f.capi)); });
}
BENCHMARK(BM_CapiPageDivideSpacing);

void BM_InvokePageDivideSpacing(benchmark::State& state) {
    Run(state, [id = DISPID_UNKNOWN](Fixture& f) mutable {
        if (id == DISPID_UNKNOWN) id = f.Id(u"PageDivideSpacing");
        VARIANT v;
        f.Get(id, v);
        benchmark::DoNotOptimize(v.dblVal);
    });
}
BENCHMARK(BM_InvokePageDivideSpacing);

void BM_CapiShowGrid(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXReportGetShowGrid(f.capi)); });
}
BENCHMARK(BM_CapiShowGrid);

void BM_InvokeShowGrid(benchmark::State& state) {
    Run(state, [id = DISPID_UNKNOWN](Fixture& f) mutable {
        if (id == DISPID_UNKNOWN) id = f.Id(u"ShowGrid");
        VARIANT v;
        f.Get(id, v);
        benchmark::DoNotOptimize(v.boolVal);
    });
}
BENCHMARK(BM_InvokeShowGrid);

void BM_CapiLock(benchmark::State& state) {
    Run(state, [](Fixture& f) {
        benchmark::DoNotOptimize(VXObjectGetLock(reinterpret_cast<VXObjectHandle>(f.capi)));
    });
}
BENCHMARK(BM_CapiLock);

// A member of the base interface IVXObject: its row is found one level up.
void BM_InvokeLock(benchmark::State& state) {
    Run(state, [id = DISPID_UNKNOWN](Fixture& f) mutable {
        if (id == DISPID_UNKNOWN) id = f.Id(u"Lock");
        VARIANT v;
        f.Get(id, v);
        benchmark::DoNotOptimize(v.lVal);
    });
}
BENCHMARK(BM_InvokeLock);

void BM_CapiTitle(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXReportGetTitle(f.capi)); });
}
BENCHMARK(BM_CapiTitle);

void BM_InvokeTitle(benchmark::State& state) {
    Run(state, [id = DISPID_UNKNOWN](Fixture& f) mutable {
        if (id == DISPID_UNKNOWN) id = f.Id(u"Title");
        VARIANT v;
        f.Get(id, v);
        SysFreeString(v.bstrVal);
    });
}
BENCHMARK(BM_InvokeTitle);

}  // namespace

BENCHMARK_MAIN();
