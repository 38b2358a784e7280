// Objects belong to the thread that made their report: other threads get RPC_E_WRONG_THREAD;
// one class factory serves every thread, each with reports of its own, exporting at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "comtest.h"

namespace threads_test {

using namespace comtest;

// Checks which thread may use a report and what threads may share. The first test makes a report
// on the test's thread and calls it from another; the other two have each worker make, use and
// release its own report, sharing only the class factory or the type information. Workers write
// into plain variables or result slots of their own, and the test's thread reads them after join,
// which is why no lock is needed.
TEST(ComThreads, AnotherThreadGetsWrongThread) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    // The collection, the connection point container and the vtable interface are all fetched
    // here, on the owning thread, because QueryInterface itself is refused elsewhere.
    IDispatch* params = GetObject(report, u"Parameters");
    ASSERT_NE(params, nullptr);
    IConnectionPointContainer* container = nullptr;
    report->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    ASSERT_NE(container, nullptr);
    IVXReport* vtable = nullptr;
    report->QueryInterface(IID_IVXReport, reinterpret_cast<void**>(&vtable));
    ASSERT_NE(vtable, nullptr);
    // All start as S_OK, so a call that was never made would fail the checks below.
    HRESULT byName = S_OK, onCollection = S_OK, query = S_OK, table = S_OK, find = S_OK;
    std::u16string text;
    std::thread other([&] {
        byName = Get(report, u"Author").hr;
        // Read on the thread that made the failing call, as COM keeps error information per
        // thread, and before the next call can replace it.
        text = TakeErrorText();
        onCollection = Get(params, u"Count").hr;
        void* p = nullptr;
        query = report->QueryInterface(IID_IDispatch, &p);
        BSTR b = nullptr;
        // Calls through the vtable and not by name, so the refusal cannot rest on Invoke alone.
        table = vtable->get_Author(&b);
        IConnectionPoint* point = nullptr;
        find = container->FindConnectionPoint(DIID__IVXReportEvents, &point);
        TakeErrorText();
    });
    other.join();
    EXPECT_EQ(byName, RPC_E_WRONG_THREAD);
    EXPECT_NE(text.find(u"another thread"), std::u16string::npos) << U8(text);
    EXPECT_EQ(onCollection, RPC_E_WRONG_THREAD);
    EXPECT_EQ(query, RPC_E_WRONG_THREAD);
    EXPECT_EQ(table, RPC_E_WRONG_THREAD);
    EXPECT_EQ(find, RPC_E_WRONG_THREAD);
    // On its own thread the report answers as before.
    EXPECT_EQ(Get(params, u"Count").hr, S_OK);
    container->Release();
    vtable->Release();
    params->Release();
    // Zero here also shows that the refused calls left no reference behind.
    EXPECT_EQ(report->Release(), 0u);
}

TEST(ComThreads, TwoThreadsExportThroughOneClassFactory) {
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    // The defaults are failing values: a worker that returns early leaves E_FAIL, and 99 can only
    // become 0 through the final Release.
    struct Result {
        HRESULT made = E_FAIL;
        long size = 0;
        bool pdf = false;
        ULONG last = 99;
    };
    Result results[2];
    std::vector<std::thread> threads;
    for (Result& r : results) {
        // r refers to an element of the fixed array, not to the loop variable, so it stays valid
        // while the thread runs and no two workers share a slot.
        threads.emplace_back([&factory, &r] {
            IDispatch* report = nullptr;
            // Created inside the worker, so the report belongs to this thread although the factory
            // came from another.
            r.made = factory->CreateInstance(nullptr, IID_IDispatch,
                                             reinterpret_cast<void**>(&report));
            if (!report) return;
            Call(report, u"LoadFromFile", {Var::Text(FixtureTemplate().c_str())});
            Call(report, u"LoadDataFromURL", {Var::Text(SampleData().c_str())});
            IDispatch* binary =
                GetObject(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetPDF)});
            if (binary) {
                Answer a = Get(binary, u"DataBuf");
                if (a.result.vt == (VT_ARRAY | VT_UI1) && a.result.parray) {
                    r.size = static_cast<long>(a.result.parray->rgsabound[0].cElements);
                    // The size test comes first, so memcmp never reads past a buffer shorter than
                    // the four-byte mark.
                    r.pdf = r.size > 4 && std::memcmp(a.result.parray->pvData, "%PDF", 4) == 0;
                }
                // Released before the report, so that the report's own Release can come down to
                // zero.
                binary->Release();
            }
            r.last = report->Release();
        });
    }
    for (auto& t : threads) t.join();
    for (const Result& r : results) {
        EXPECT_EQ(r.made, S_OK);
        EXPECT_TRUE(r.pdf);
        EXPECT_GT(r.size, 10000);
        EXPECT_EQ(r.last, 0u);
    }
    // Both workers load the same template and data, so exports that disturbed each other would be
    // likely to differ in length.
    EXPECT_EQ(results[0].size, results[1].size);
    factory->Release();
}

// The type information is one for the process: threads with reports of their own read the same
// descriptions at once, and what they held is given back to the module's count.
TEST(ComThreads, TypeInformationIsSharedByThreads) {
    // Taken before any worker starts; the last check expects the same count once every report and
    // description has been released.
    const long before = vexil::com::ModuleLockCount();
    struct Result {
        ITypeInfo* info = nullptr;  // compared, not used, after the thread's release
        int functions = 0;
        int constants = 0;
        bool ok = false;
    } results[2];
    std::vector<std::thread> threads;
    for (Result& r : results) {
        threads.emplace_back([&r] {
            IDispatch* report = NewReport();
            if (!report) return;
            ITypeInfo* t = nullptr;
            ITypeLib* lib = nullptr;
            if (report->GetTypeInfo(0, LOCALE_USER_DEFAULT, &t) == S_OK &&
                t->GetContainingTypeLib(&lib, nullptr) == S_OK) {
                r.info = t;
                r.ok = true;
                // Walks every description in the library and asks for each function and constant,
                // so both threads read the shared tables heavily at the same time.
                for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
                    ITypeInfo* each = nullptr;
                    TYPEATTR* a = nullptr;
                    // Each step runs only if the one before succeeded, so a null description is
                    // never asked for its attributes.
                    r.ok = r.ok && lib->GetTypeInfo(i, &each) == S_OK && each->GetTypeAttr(&a) == S_OK;
                    if (!r.ok) break;
                    for (UINT f = 0; f < a->cFuncs; ++f) {
                        FUNCDESC* d = nullptr;
                        r.ok = r.ok && each->GetFuncDesc(f, &d) == S_OK;
                        if (d) each->ReleaseFuncDesc(d);
                        // Counts the indexes visited, whether or not the call succeeded; r.ok is
                        // what records a failure.
                        ++r.functions;
                    }
                    for (UINT v = 0; v < a->cVars; ++v) {
                        VARDESC* d = nullptr;
                        r.ok = r.ok && each->GetVarDesc(v, &d) == S_OK;
                        if (d) each->ReleaseVarDesc(d);
                        ++r.constants;
                    }
                    each->ReleaseTypeAttr(a);
                    each->Release();
                }
            }
            if (lib) lib->Release();
            if (t) t->Release();
            report->Release();
        });
    }
    for (auto& t : threads) t.join();
    for (const Result& r : results) {
        EXPECT_TRUE(r.ok);
        EXPECT_GT(r.functions, 1000);
        EXPECT_GT(r.constants, 500);
    }
    // The same address in both threads shows one shared object; separate copies alive together
    // would have different ones.
    EXPECT_EQ(results[0].info, results[1].info);
    EXPECT_EQ(results[0].functions, results[1].functions);
    EXPECT_EQ(vexil::com::ModuleLockCount(), before);
}

}  // namespace threads_test
