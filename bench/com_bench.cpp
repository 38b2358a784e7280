// The cost of one member call of the desktop component's objects as a program pays it, beside
// the same getter of the server library's C API (bench_capi's plain accessors): late bound
// through IDispatch::Invoke with the DISPID looked up once, and early bound through the
// interface's table of functions; the report's getters, and bench_capi's Control.Left,
// Field.AsInteger, Field.AsString and Pen.Color on the sample report's objects, the sample
// grid's first Column.Width, and Graphics.FillRect inside a custom-draw handler (the timing loop
// runs in the handler of the box's one custom drawing), by Invoke and by the table of functions.
// BM_InvokeBareGetter is the least a get through Invoke can cost: an Invoke of this program's
// that checks what the component's does and stores a value, the bound under the component's
// own. Goals: Invoke within twice the C call; number getters without heap allocations (the
// counter `allocations`, counted by this program's operator new, which both libraries' calls
// reach). A text comes as a
// new BSTR (one malloc, not counted by operator new) where the C API hands out its result text.
//
// Then the list report of bench/batchrun_bench.py's shape (samples/orders.vxf, 10,000 rows in
// groups of 20) made, loaded and exported to a PDF binary object: through the C API, the same
// with a C function on every event that counts it, by name through IDispatch, and the same with
// a sink written here that counts every event (what the component itself spends on the events:
// their wrappers, argument copies and calls; a sink in Python, bench/com_bench.py, adds the
// interpreter's cost of each call). The pages are played on other threads meanwhile: a C API
// handler waits for the pages in flight before it runs, a sink only when it calls into the
// component's objects, which the counting one never does. Goal: the list with the counting sink
// within 3% of the C API without handlers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "allocations.h"
#include "vexil/vxdesktop.h"
#include "vexil/vxsrvlib.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string Sample(const char* file) {
    return Wide(std::string(VX_SOURCE_DIR) + "/samples/" + file);
}

// One report of each library with a title and the sample's template and data, and the objects
// of each: a static box in a new report header, its border's pen, and the sample's integer field
// Qty and text field Customer at the first record.
struct Fixture {
    Fixture() {
        capi = VXReportCreate();
        VXReportSetTitle(capi, u"Quarterly statement");
        VXReportLoadFromFile(capi, Sample("orders.vxf").c_str());
        VXReportLoadDataFromURL(capi, Sample("orders.xml").c_str());
        VXReportHeaderHandle header = VXReportHeadersAdd(VXReportGetReportHeaders(capi));
        capiControl = VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(header)), 1);
        VXSectionSetHeight(reinterpret_cast<VXSectionHandle>(header), 2.0);
        VXControlSetBounds(capiControl, 0, 0.2, 6, 1.2);
        VXControlSetLeft(capiControl, 2.5);
        capiPen = VXBorderGetPen(VXControlGetBorder(capiControl));
        VXPenSetColor(capiPen, 0x00336699);
        capiNumber = VXReportFieldByName(capi, u"Qty");
        capiText = VXReportFieldByName(capi, u"Customer");
        capiColumn = VXColumnsItemAt(VXDetailGridGetColumns(VXReportGetDetailGrid(capi)), 1);

        IClassFactory* factory = nullptr;
        DllGetClassObject(CLSID_VXReport, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        factory->CreateInstance(nullptr, IID_IVXReport, reinterpret_cast<void**>(&com));
        factory->Release();
        BSTR text = SysAllocString(u"Quarterly statement");
        com->put_Title(text);
        SysFreeString(text);
        VARIANT_BOOL ok = VARIANT_FALSE;
        text = SysAllocString(Sample("orders.vxf").c_str());
        com->LoadFromFile(text, &ok);
        SysFreeString(text);
        text = SysAllocString(Sample("orders.xml").c_str());
        com->LoadDataFromURL(text, &ok);
        SysFreeString(text);
        IVXReportHeaders* headers = nullptr;
        com->get_ReportHeaders(&headers);
        IVXReportHeader* comHeader = nullptr;
        headers->Add(&comHeader);
        IVXControls* controls = nullptr;
        comHeader->get_Controls(&controls);
        controls->Add(vexil::vxctStaticBox, &control);
        comHeader->put_Height(2.0);
        control->SetBounds(0, 0.2, 6, 1.2);
        control->put_Left(2.5);
        IVXBorder* border = nullptr;
        control->get_Border(&border);
        border->get_Pen(&pen);
        pen->put_Color(0x00336699);
        text = SysAllocString(u"Qty");
        com->FieldByName(text, &number);
        SysFreeString(text);
        text = SysAllocString(u"Customer");
        com->FieldByName(text, &field);
        SysFreeString(text);
        IVXDetailGrid* grid = nullptr;
        com->get_DetailGrid(&grid);
        IVXColumns* columns = nullptr;
        grid->get_Columns(&columns);
        columns->ItemAt(1, &column);
        columns->Release();
        grid->Release();
        border->Release();
        controls->Release();
        comHeader->Release();
        headers->Release();
    }
    ~Fixture() {
        for (IUnknown* o : {static_cast<IUnknown*>(control), static_cast<IUnknown*>(pen),
                            static_cast<IUnknown*>(number), static_cast<IUnknown*>(field),
                            static_cast<IUnknown*>(column)})
            o->Release();
        com->Release();
        VXReportRelease(capi);
    }
    static DISPID Id(IDispatch* d, const char16_t* name) {
        std::u16string n(name);
        LPOLESTR names[] = {n.data()};
        DISPID id = DISPID_UNKNOWN;
        d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }
    DISPID Id(const char16_t* name) { return Id(com, name); }
    // A property get through Invoke, without arguments.
    static void Get(IDispatch* d, DISPID id, VARIANT& result) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                  nullptr);
    }
    void Get(DISPID id, VARIANT& result) { Get(com, id, result); }

    VXReportHandle capi = nullptr;
    VXControlHandle capiControl = nullptr;
    VXPenHandle capiPen = nullptr;
    VXFieldHandle capiNumber = nullptr;
    VXFieldHandle capiText = nullptr;
    VXColumnHandle capiColumn = nullptr;
    IVXReport* com = nullptr;
    IVXControl* control = nullptr;
    IVXPen* pen = nullptr;
    IVXField* number = nullptr;
    IVXField* field = nullptr;
    IVXColumn* column = nullptr;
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

// ---- bench_capi's accessors on the objects of the report

// A getter of one object by Invoke (the DISPID looked up once) as a benchmark; `use` takes the
// result.
template <class Object, class Use>
void InvokeGetter(benchmark::State& state, Object Fixture::*object, const char16_t* name, Use use) {
    Run(state, [object, name, use, id = DISPID_UNKNOWN](Fixture& f) mutable {
        IDispatch* d = f.*object;
        if (id == DISPID_UNKNOWN) id = Fixture::Id(d, name);
        VARIANT v;
        Fixture::Get(d, id, v);
        use(v);
    });
}
void KeepDouble(VARIANT& v) { benchmark::DoNotOptimize(v.dblVal); }
void KeepLong(VARIANT& v) { benchmark::DoNotOptimize(v.lVal); }
void FreeText(VARIANT& v) { SysFreeString(v.bstrVal); }

void BM_CapiControlLeft(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXControlGetLeft(f.capiControl)); });
}
BENCHMARK(BM_CapiControlLeft);
void BM_InvokeControlLeft(benchmark::State& state) {
    InvokeGetter(state, &Fixture::control, u"Left", KeepDouble);
}
BENCHMARK(BM_InvokeControlLeft);
void BM_VtableControlLeft(benchmark::State& state) {
    Run(state, [](Fixture& f) {
        double left = 0;
        f.control->get_Left(&left);
        benchmark::DoNotOptimize(left);
    });
}
BENCHMARK(BM_VtableControlLeft);

void BM_CapiColumnWidth(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXColumnGetWidth(f.capiColumn)); });
}
BENCHMARK(BM_CapiColumnWidth);
void BM_InvokeColumnWidth(benchmark::State& state) {
    InvokeGetter(state, &Fixture::column, u"Width", KeepDouble);
}
BENCHMARK(BM_InvokeColumnWidth);

void BM_CapiFieldAsInteger(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXFieldGetAsInteger(f.capiNumber)); });
}
BENCHMARK(BM_CapiFieldAsInteger);
void BM_InvokeFieldAsInteger(benchmark::State& state) {
    InvokeGetter(state, &Fixture::number, u"AsInteger", KeepLong);
}
BENCHMARK(BM_InvokeFieldAsInteger);
void BM_VtableFieldAsInteger(benchmark::State& state) {
    Run(state, [](Fixture& f) {
        LONG n = 0;
        f.number->get_AsInteger(&n);
        benchmark::DoNotOptimize(n);
    });
}
BENCHMARK(BM_VtableFieldAsInteger);

void BM_CapiFieldAsString(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXFieldGetAsString(f.capiText)); });
}
BENCHMARK(BM_CapiFieldAsString);
void BM_InvokeFieldAsString(benchmark::State& state) {
    InvokeGetter(state, &Fixture::field, u"AsString", FreeText);
}
BENCHMARK(BM_InvokeFieldAsString);
void BM_VtableFieldAsString(benchmark::State& state) {
    Run(state, [](Fixture& f) {
        BSTR text = nullptr;
        f.field->get_AsString(&text);
        SysFreeString(text);
    });
}
BENCHMARK(BM_VtableFieldAsString);

void BM_CapiPenColor(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXPenGetColor(f.capiPen)); });
}
BENCHMARK(BM_CapiPenColor);
void BM_InvokePenColor(benchmark::State& state) {
    InvokeGetter(state, &Fixture::pen, u"Color", KeepLong);
}
BENCHMARK(BM_InvokePenColor);
void BM_VtablePenColor(benchmark::State& state) {
    Run(state, [](Fixture& f) {
        OLE_COLOR colour = 0;
        f.pen->get_Color(&colour);
        benchmark::DoNotOptimize(colour);
    });
}
BENCHMARK(BM_VtablePenColor);

// ---- The list export

std::string ListData() {
    static const std::string path = [] {
        const std::string file = "/tmp/vexil_com_bench_list.xml";
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs("<xml>\n", f);
        for (int n = 0; n < 10000; ++n) {
            const int qty = 1 + n % 40;
            std::fprintf(f,
                         "<row><Customer>Customer %05d</Customer><OrderNo>SO-%d</OrderNo>"
                         "<OrderDate>2026-%02d-%02d</OrderDate><Product>Bolts M8</Product>"
                         "<Qty>%d</Qty><Price>0.35</Price><Amount>%.2f</Amount></row>\n",
                         n / 20, n + 1, 1 + n % 12, 1 + n % 28, qty, qty * 0.35);
        }
        std::fputs("</xml>\n", f);
        std::fclose(f);
        return file;
    }();
    return path;
}

// The IDispatch part of the sinks here: a sink on the stack, offering no type information.
class SinkBase : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = (riid == IID_IUnknown || riid == IID_IDispatch) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

protected:
    ~SinkBase() = default;
};

// A sink that counts the events it is called with.
class CountingSink final : public SinkBase {
public:
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++events;
        return S_OK;
    }
    long events = 0;
};

// ---- The least a property get through Invoke can do, as a bound for the getters above: an
// IDispatch written here (called through its table, like the component's) that checks what
// the component's Invoke checks on that road (its own thread, IID_NULL, the flags, no
// arguments, the DISPID's place in a table, an object that is still there) and stores a double
// of its object into the VARIANT, without calling any function of the member.
class BareGetter final : public SinkBase {
public:
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        const auto at = static_cast<uint32_t>(id - 1);
        if (thread_ != __builtin_thread_pointer() || riid != IID_NULL ||
            !(flags & DISPATCH_PROPERTYGET) || (params && params->cArgs != 0) || at >= 8 ||
            !object_)
            return DISP_E_MEMBERNOTFOUND;
        if (result) {
            result->vt = VT_R8;
            result->wReserved1 = result->wReserved2 = result->wReserved3 = 0;
            result->dblVal = object_->values[at];
        }
        return S_OK;
    }
    struct Object {
        double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    };

private:
    const void* thread_ = __builtin_thread_pointer();
    Object storage_;
    Object* object_ = &storage_;
};

void BM_InvokeBareGetter(benchmark::State& state) {
    BareGetter bare;
    IDispatch* d = &bare;
    benchmark::DoNotOptimize(d);  // called through its table, as a client's call is
    const long before = AllocationCount();
    for (auto _ : state) {
        VARIANT v;
        Fixture::Get(d, 7, v);
        benchmark::DoNotOptimize(v.dblVal);
    }
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_InvokeBareGetter);

HRESULT CallByName(IDispatch* d, const char16_t* name, VARIANT* args, UINT count, VARIANT* out) {
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    DISPPARAMS params{args, nullptr, count, 0};
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, out, nullptr,
                     nullptr);
}

void ComExport(benchmark::State& state, bool withSink) {
    const std::u16string tmpl = Wide(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf");
    const std::u16string data = Wide(ListData());
    IClassFactory* factory = nullptr;
    DllGetClassObject(CLSID_VXReport, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    CountingSink sink;
    for (auto _ : state) {
        IDispatch* report = nullptr;
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&report));
        IConnectionPoint* point = nullptr;
        DWORD cookie = 0;
        if (withSink) {
            IConnectionPointContainer* c = nullptr;
            report->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&c));
            c->FindConnectionPoint(DIID__IVXReportEvents, &point);
            c->Release();
            point->Advise(&sink, &cookie);
        }
        VARIANT arg, out;
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(tmpl.c_str());
        CallByName(report, u"LoadFromFile", &arg, 1, &out);
        VariantClear(&arg);
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(data.c_str());
        CallByName(report, u"LoadDataFromURL", &arg, 1, &out);
        VariantClear(&arg);
        arg.vt = VT_I4;
        arg.lVal = vexil::vxetPDF;
        CallByName(report, u"ExportDirectToBinaryObject", &arg, 1, &out);
        VariantClear(&out);
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        report->Release();
    }
    factory->Release();
    if (withSink)
        state.counters["events"] =
            static_cast<double>(sink.events) / static_cast<double>(state.iterations());
}

// ---- Graphics.FillRect inside the custom drawing of the fixture's static box: the handler
// runs the benchmark's loop the first time it is called; a PDF export makes it draw.

benchmark::State* g_drawState = nullptr;
long g_drawAllocations = -1;

template <class F>
void DrawLoop(F&& fill) {
    benchmark::State* state = std::exchange(g_drawState, nullptr);
    if (!state) return;
    fill();  // once before: buffers grow here
    const long before = AllocationCount();
    for (auto _ : *state) fill();
    g_drawAllocations = AllocationCount() - before;
    state->counters["allocations"] = benchmark::Counter(
        static_cast<double>(g_drawAllocations) / static_cast<double>(state->iterations()));
}

void CapiDraw(VXReportHandle, VXControlHandle, VXGraphicsHandle graphics) {
    DrawLoop([graphics] { VXGraphicsFillRect(graphics, 0.1, 0.1, 1.0, 0.5, 0x000000FF); });
}

void BM_CapiFillRect(benchmark::State& state) {
    Fixture f;
    VXControlSetCustomDraw(f.capiControl, 1);
    VXAttachEventControlCustomDraw2(f.capi, &CapiDraw);
    g_drawState = &state;
    VXReportExportDirectToBinaryObject(f.capi, vexil::vxetPDF);
    if (g_drawState) state.SkipWithError("the box was not custom-drawn");
    g_drawState = nullptr;
}
BENCHMARK(BM_CapiFillRect);

// The sink: FillRect through Invoke by its DISPID, looked up once, with its five arguments; or
// (byTable) through the interface's table of functions.
class DrawingSink final : public SinkBase {
public:
    explicit DrawingSink(bool byTable = false) : byTable_(byTable) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        if (id != DISPID_IVXReportEvents_ControlCustomDraw || params->cArgs != 2) return S_OK;
        IDispatch* graphics = params->rgvarg[0].pdispVal;
        if (!graphics) return S_OK;
        if (byTable_) {
            IVXGraphics* g = nullptr;
            if (graphics->QueryInterface(IID_IVXGraphics, reinterpret_cast<void**>(&g)) != S_OK)
                return S_OK;
            DrawLoop([g] { g->FillRect(0.1, 0.1, 1.0, 0.5, 0x000000FF); });
            g->Release();
            return S_OK;
        }
        const DISPID fill = Fixture::Id(graphics, u"FillRect");
        VARIANT args[5];
        const double numbers[4] = {0.1, 0.1, 1.0, 0.5};
        args[0].vt = VT_I4;  // the colour, the last argument first
        args[0].lVal = 0x000000FF;
        for (int k = 0; k < 4; ++k) {
            args[4 - k].vt = VT_R8;
            args[4 - k].dblVal = numbers[k];
        }
        DISPPARAMS call{args, nullptr, 5, 0};
        DrawLoop([&] {
            graphics->Invoke(fill, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &call, nullptr,
                             nullptr, nullptr);
        });
        return S_OK;
    }

private:
    bool byTable_;
};

void SinkFillRect(benchmark::State& state, bool byTable) {
    Fixture f;
    f.control->put_CustomDraw(VARIANT_TRUE);
    DrawingSink sink(byTable);
    IConnectionPointContainer* c = nullptr;
    f.com->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&c));
    IConnectionPoint* point = nullptr;
    c->FindConnectionPoint(DIID__IVXReportEvents, &point);
    c->Release();
    DWORD cookie = 0;
    point->Advise(&sink, &cookie);
    g_drawState = &state;
    IVXBinaryObject* result = nullptr;
    f.com->ExportDirectToBinaryObject(vexil::vxetPDF, &result);
    if (result) result->Release();
    if (g_drawState) state.SkipWithError("the box was not custom-drawn");
    g_drawState = nullptr;
    point->Unadvise(cookie);
    point->Release();
}
void BM_InvokeFillRect(benchmark::State& state) { SinkFillRect(state, false); }
BENCHMARK(BM_InvokeFillRect);
void BM_VtableFillRect(benchmark::State& state) { SinkFillRect(state, true); }
BENCHMARK(BM_VtableFillRect);

void BM_CapiExportList(benchmark::State& state) {
    const std::u16string tmpl = Wide(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf");
    const std::u16string data = Wide(ListData());
    for (auto _ : state) {
        VXReportHandle r = VXReportCreate();
        VXReportLoadFromFile(r, tmpl.c_str());
        VXReportLoadDataFromURL(r, data.c_str());
        benchmark::DoNotOptimize(VXReportExportDirectToBinaryObject(r, vexil::vxetPDF));
        VXReportRelease(r);
    }
}
BENCHMARK(BM_CapiExportList)->Unit(benchmark::kMillisecond)->Iterations(5);

// The C API's counterpart of the counting sink: a C function on every event that counts it.
long g_capiEvents = 0;
void CountGeneral(VXReportHandle) { ++g_capiEvents; }
template <class... A>
void Count(VXReportHandle, A...) {
    ++g_capiEvents;
}

void AttachCounters(VXReportHandle r) {
    VXAttachEventInitialize2(r, CountGeneral);
    VXAttachEventFetchRecord2(r, CountGeneral);
    VXAttachEventBeforePostRecord2(r, CountGeneral);
    VXAttachEventBeforeSort2(r, Count<const VXChar*>);
    VXAttachEventRuntimeError2(r, Count<int32_t, const VXChar*>);
    VXAttachEventProcessBegin2(r, CountGeneral);
    VXAttachEventProcessEnd2(r, CountGeneral);
    VXAttachEventGroupBegin2(r, Count<VXGroupHandle>);
    VXAttachEventGroupEnd2(r, Count<VXGroupHandle>);
    VXAttachEventProcessRecord2(r, CountGeneral);
    VXAttachEventGeneratePagesBegin2(r, CountGeneral);
    VXAttachEventGeneratePagesEnd2(r, CountGeneral);
    VXAttachEventPageProcessRecord2(r, CountGeneral);
    VXAttachEventPageStart2(r, CountGeneral);
    VXAttachEventPageEnd2(r, CountGeneral);
    VXAttachEventSectionFormat2(r, Count<VXSectionHandle>);
    VXAttachEventFieldGetDisplayText2(r, Count<VXFieldHandle>);
    VXAttachEventTextBoxGetDisplayText2(r, Count<VXTextBoxHandle>);
    VXAttachEventControlCustomDraw2(r, Count<VXControlHandle, VXGraphicsHandle>);
    VXAttachEventChartRequestData2(r, Count<VXChartHandle>);
    VXAttachEventPrintBegin2(r, CountGeneral);
    VXAttachEventPrintEnd2(r, CountGeneral);
    VXAttachEventPrintAborted2(r, CountGeneral);
    VXAttachEventPrintPage2(r, Count<int32_t>);
    VXAttachEventExportBegin2(r, Count<VXExportOptionHandle>);
    VXAttachEventExportEnd2(r, Count<VXExportOptionHandle>);
}

void BM_CapiExportListCounting(benchmark::State& state) {
    const std::u16string tmpl = Wide(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf");
    const std::u16string data = Wide(ListData());
    g_capiEvents = 0;
    for (auto _ : state) {
        VXReportHandle r = VXReportCreate();
        AttachCounters(r);
        VXReportLoadFromFile(r, tmpl.c_str());
        VXReportLoadDataFromURL(r, data.c_str());
        benchmark::DoNotOptimize(VXReportExportDirectToBinaryObject(r, vexil::vxetPDF));
        VXReportRelease(r);
    }
    state.counters["events"] =
        static_cast<double>(g_capiEvents) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CapiExportListCounting)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ComExportList(benchmark::State& state) { ComExport(state, false); }
BENCHMARK(BM_ComExportList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ComExportListWithSink(benchmark::State& state) { ComExport(state, true); }
BENCHMARK(BM_ComExportListWithSink)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
