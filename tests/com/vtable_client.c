/* A C11 client of the desktop component through the tables of functions of vexil/vxdesktop.h:
 * two threads each make a report through one class factory, load the sample and export it to a
 * PDF file of their own; the first thread connects an event sink written in C that counts the
 * events and reads the option object it is handed.
 *
 *     vtable_client TEMPLATE DATA OUT_PREFIX
 *
 * writes OUT_PREFIX0.pdf and OUT_PREFIX1.pdf; exit status 0 when both exports succeeded and the
 * counts held. Before, it reads the report's type information through the C tables: its class,
 * its event interface, its library and the first function of its table. The test around it
 * judges the files with qpdf and pdftotext. */
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "vexil/vxdesktop.h"

/* These four are set in main before the threads start and only read by them, so they need no lock. */
static IClassFactory* g_factory;
static const char* g_template;
static const char* g_data;
static const char* g_prefix;

/* A NUL-terminated ASCII text as a BSTR. */
static BSTR Text(const char* text) {
    /* Room for 1023 characters and the terminator; a longer text gives NULL. */
    OLECHAR buffer[1024];
    size_t n = strlen(text);
    if (n >= 1024) return NULL;
    /* Runs to n inclusive, so the terminating NUL that SysAllocString looks for is copied too. The
       cast keeps a byte above 127 from being sign-extended into a wrong wide character. */
    for (size_t i = 0; i <= n; ++i) buffer[i] = (unsigned char)text[i];
    return SysAllocString(buffer);
}

/* ---- The sink: an IDispatch of its own, counting what it is called with. */
typedef struct Sink {
    /* Must stay the first field: the component sees only an IDispatch pointer, and the functions
       below cast it back to Sink. */
    const IDispatchVtbl* lpVtbl;
    ULONG refs;
    int events;
    int exportBegins;
    LONG exportType;
} Sink;

/* The event interface has no table of its own beyond IDispatch, so its IID is answered with the
   same pointer. Each successful answer counts a reference, which the caller has to release. */
static HRESULT SinkQueryInterface(IDispatch* self, REFIID riid, void** ppv) {
    if (IsEqualGUID(riid, &IID_IUnknown) || IsEqualGUID(riid, &IID_IDispatch) ||
        IsEqualGUID(riid, &DIID__IVXReportEvents)) {
        *ppv = self;
        ((Sink*)self)->refs++;
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}
static ULONG SinkAddRef(IDispatch* self) { return ++((Sink*)self)->refs; }
/* Frees nothing at zero, because the sink is part of a Job that main owns. The count is kept only
   so that main can check it at the end. */
static ULONG SinkRelease(IDispatch* self) { return --((Sink*)self)->refs; }
static HRESULT SinkGetTypeInfoCount(IDispatch* self, UINT* n) {
    (void)self;
    *n = 0;
    return S_OK;
}
static HRESULT SinkGetTypeInfo(IDispatch* self, UINT i, LCID l, ITypeInfo** p) {
    (void)self;
    (void)i;
    (void)l;
    *p = NULL;
    return E_NOTIMPL;
}
static HRESULT SinkGetIDsOfNames(IDispatch* self, REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) {
    (void)self;
    (void)r;
    (void)n;
    (void)c;
    (void)l;
    (void)d;
    return E_NOTIMPL;
}
static HRESULT SinkInvoke(IDispatch* self, DISPID id, REFIID riid, LCID lcid, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    Sink* s = (Sink*)self;
    (void)riid;
    (void)lcid;
    (void)flags;
    (void)result;
    (void)excep;
    (void)argErr;
    /* Counts each call, whatever the event, before the one event of interest is picked out. */
    s->events++;
    /* The argument is checked for number, type and null before it is used, since a VARIANT's
       pdispVal has meaning only for VT_DISPATCH. */
    if (id == DISPID_IVXReportEvents_ExportBegin && params->cArgs == 1 &&
        params->rgvarg[0].vt == VT_DISPATCH && params->rgvarg[0].pdispVal) {
        IVXExportOption* option = NULL;
        IDispatch* d = params->rgvarg[0].pdispVal;
        /* QueryInterface returns a reference of its own, released below. The pointer in the
           argument belongs to the caller and is not released here. */
        if (d->lpVtbl->QueryInterface(d, &IID_IVXExportOption, (void**)&option) == S_OK) {
            VXExportType type = 0;
            option->lpVtbl->get_ExportType(option, &type);
            s->exportType = type;
            option->lpVtbl->Release(option);
        }
        /* Counted even if the option interface was refused; exportType then keeps its 0. */
        s->exportBegins++;
    }
    return S_OK;
}
/* The order is that of the C table: the three functions of IUnknown, then the four of IDispatch. */
static const IDispatchVtbl kSinkVtbl = {SinkQueryInterface, SinkAddRef,        SinkRelease,
                                        SinkGetTypeInfoCount, SinkGetTypeInfo, SinkGetIDsOfNames,
                                        SinkInvoke};

/* ---- One thread's export */
typedef struct Job {
    int index;
    int ok;
    int withSink;
    Sink sink;
} Job;

/* Runs on a thread of its own and reports only through job->ok, which main zeroed beforehand, so
   an early return counts as a failure. */
static void* Export(void* arg) {
    Job* job = (Job*)arg;
    IVXReport* report = NULL;
    if (g_factory->lpVtbl->CreateInstance(g_factory, NULL, &IID_IVXReport, (void**)&report) != S_OK)
        return NULL;
    IConnectionPoint* point = NULL;
    DWORD cookie = 0;
    if (job->withSink) {
        IConnectionPointContainer* container = NULL;
        report->lpVtbl->QueryInterface(report, &IID_IConnectionPointContainer, (void**)&container);
        if (container) {
            container->lpVtbl->FindConnectionPoint(container, &DIID__IVXReportEvents, &point);
            container->lpVtbl->Release(container);
        }
        /* The cookie identifies this connection and is needed again for Unadvise. Without a sink,
           point stays NULL and the disconnecting below is skipped too. */
        if (point) point->lpVtbl->Advise(point, (IUnknown*)&job->sink, &cookie);
    }
    VARIANT_BOOL loaded = VARIANT_FALSE, data = VARIANT_FALSE, done = VARIANT_FALSE;
    BSTR t = Text(g_template);
    BSTR d = Text(g_data);
    report->lpVtbl->LoadFromFile(report, t, &loaded);
    report->lpVtbl->LoadDataFromURL(report, d, &data);
    /* The caller keeps ownership of BSTRs passed in, so they are freed here once both calls are
       done. */
    SysFreeString(t);
    SysFreeString(d);
    char out[1024];
    /* The index keeps the threads from writing the same file: the prefix "out" gives out0.pdf and
       out1.pdf. */
    snprintf(out, sizeof out, "%s%d.pdf", g_prefix, job->index);
    BSTR path = Text(out);
    report->lpVtbl->ExportDirect(report, vxetPDF, path, VARIANT_FALSE, VARIANT_FALSE, &done);
    SysFreeString(path);
    /* Disconnects before the report is released, so that the component gives back its reference to
       the sink and the connection point no longer holds anything of the report. */
    if (point) {
        point->lpVtbl->Unadvise(point, cookie);
        point->lpVtbl->Release(point);
    }
    /* The returned count must be 0: anything else means that a reference to the report was left
       behind somewhere above. */
    ULONG last = report->lpVtbl->Release(report);
    job->ok = loaded == VARIANT_TRUE && data == VARIANT_TRUE && done == VARIANT_TRUE && last == 0;
    return NULL;
}

/* Whether the BSTR holds the ASCII text (and frees it). */
static int Is(BSTR text, const char* expected) {
    size_t n = strlen(expected);
    /* A NULL text is never equal. The lengths are compared first, so the loop cannot run past the
       end of either text. */
    int same = text && SysStringLen(text) == n;
    for (size_t i = 0; same && i < n; ++i) same = text[i] == (unsigned char)expected[i];
    SysFreeString(text);
    return same;
}

/* The report's type information through the C tables; the count of what did not hold. */
static int TypeInfoThroughC(void) {
    IVXReport* report = NULL;
    if (g_factory->lpVtbl->CreateInstance(g_factory, NULL, &IID_IVXReport, (void**)&report) != S_OK)
        return 1;
    int failures = 0;
    IProvideClassInfo2* provide = NULL;
    ITypeInfo* cls = NULL;
    ITypeInfo* events = NULL;
    ITypeInfo* info = NULL;
    ITypeInfo* table = NULL;
    ITypeLib* lib = NULL;
    TYPEATTR* attr = NULL;
    FUNCDESC* func = NULL;
    HREFTYPE ref = 0;
    BSTR name = NULL;
    /* Each step needs the result of the one before, and || stops at the first failure. The
       pointers not reached stay NULL, which the releases at the end rely on. */
    if (report->lpVtbl->QueryInterface(report, &IID_IProvideClassInfo2, (void**)&provide) != S_OK ||
        provide->lpVtbl->GetClassInfo(provide, &cls) != S_OK ||
        cls->lpVtbl->GetTypeAttr(cls, &attr) != S_OK) {
        printf("no class information\n");
        failures++;
    } else {
        if (attr->typekind != TKIND_COCLASS || !IsEqualGUID(&attr->guid, &CLSID_VXReport) ||
            attr->cImplTypes != 2)
            failures++;
        cls->lpVtbl->ReleaseTypeAttr(cls, attr);
        /* Index 1 of the class is its source interface; index 0 is the default interface. */
        if (cls->lpVtbl->GetRefTypeOfImplType(cls, 1, &ref) != S_OK ||
            cls->lpVtbl->GetRefTypeInfo(cls, ref, &events) != S_OK ||
            events->lpVtbl->GetDocumentation(events, MEMBERID_NIL, &name, NULL, NULL, NULL) != S_OK ||
            !Is(name, "_IVXReportEvents")) {
            printf("no event interface\n");
            failures++;
        }
    }
    /* Is has already freed the old text, so the stale pointer is cleared before it is used again. */
    name = NULL;
    if (report->lpVtbl->GetTypeInfo(report, 0, LOCALE_USER_DEFAULT, &info) != S_OK ||
        info->lpVtbl->GetContainingTypeLib(info, &lib, NULL) != S_OK ||
        lib->lpVtbl->GetDocumentation(lib, -1, &name, NULL, NULL, NULL) != S_OK ||
        !Is(name, "vxdesktopLib")) {
        printf("no type library\n");
        failures++;
    }
    /* Index -1 leads from the dispatch view to the table view, the one whose functions have
       offsets. */
    if (!info || info->lpVtbl->GetRefTypeOfImplType(info, (UINT)-1, &ref) != S_OK ||
        info->lpVtbl->GetRefTypeInfo(info, ref, &table) != S_OK ||
        table->lpVtbl->GetFuncDesc(table, 0, &func) != S_OK) {
        printf("no table of functions\n");
        failures++;
    } else {
        printf("IVXReport's first entry: DISPID %d at byte %d\n", (int)func->memid, (int)func->oVft);
        /* Compares the offset in the type information with the one this C compiler gives the
           member, so a table laid out differently from the header shows here. */
        if (func->memid != 1 || func->invkind != INVOKE_PROPERTYGET ||
            (size_t)func->oVft != offsetof(IVXReportVtbl, get_AbortOnError))
            failures++;
        table->lpVtbl->ReleaseFuncDesc(table, func);
    }
    if (table) table->lpVtbl->Release(table);
    if (lib) lib->lpVtbl->Release(lib);
    if (info) info->lpVtbl->Release(info);
    if (events) events->lpVtbl->Release(events);
    if (cls) cls->lpVtbl->Release(cls);
    if (provide) provide->lpVtbl->Release(provide);
    report->lpVtbl->Release(report);
    return failures;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: vtable_client TEMPLATE DATA OUT_PREFIX\n");
        return 2;
    }
    g_template = argv[1];
    g_data = argv[2];
    g_prefix = argv[3];
    /* One factory serves the type information check and both threads. */
    if (DllGetClassObject(&CLSID_VXReport, &IID_IClassFactory, (void**)&g_factory) != S_OK) {
        printf("DllGetClassObject failed\n");
        return 1;
    }
    /* Runs before the threads start and releases all it took, so it has no part in what is counted
       later. */
    int failures = TypeInfoThroughC();
    Job jobs[2];
    memset(jobs, 0, sizeof jobs);
    pthread_t threads[2];
    for (int i = 0; i < 2; ++i) {
        jobs[i].index = i;
        jobs[i].withSink = i == 0;
        jobs[i].sink.lpVtbl = &kSinkVtbl;
        /* Main's own reference. The component's come on top and must all be gone at the end, which
           is why 1 is expected below. */
        jobs[i].sink.refs = 1;
        if (pthread_create(&threads[i], NULL, Export, &jobs[i]) != 0) return 1;
    }
    /* The jobs and the sink live on this stack and are written by the threads, so both must have
       ended before the results are read or the factory is released. */
    for (int i = 0; i < 2; ++i) pthread_join(threads[i], NULL);
    g_factory->lpVtbl->Release(g_factory);
    for (int i = 0; i < 2; ++i) {
        printf("thread %d: %s\n", i, jobs[i].ok ? "exported" : "FAILED");
        failures += !jobs[i].ok;
    }
    const Sink* s = &jobs[0].sink;
    printf("sink: %d events, %d ExportBegin of type %d, %lu reference(s) left\n", s->events,
           s->exportBegins, (int)s->exportType, (unsigned long)s->refs);
    /* The number of events depends on the sample, so it has only a lower bound; the export itself
       must have begun exactly once, with the type that was asked for. */
    if (s->events < 50 || s->exportBegins != 1 || s->exportType != vxetPDF || s->refs != 1)
        ++failures;
    /* Asked last, after the factory and both reports have been released, since any living object
       would keep the library loaded. */
    if (DllCanUnloadNow() != S_OK) {
        printf("DllCanUnloadNow: objects are still alive\n");
        ++failures;
    }
    /* The count is reduced to 0 or 1, because an exit status keeps only its low 8 bits. */
    return failures == 0 ? 0 : 1;
}
