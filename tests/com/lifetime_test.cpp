// The library's lifetime rules: reference counts, DllCanUnloadNow while objects or server locks
// live, and the module's start, which a failure undoes so that the next call tries again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "com/base/combase.h"
#include "comtest.h"
#include "core/lang.h"
#include "desktop/module.h"

namespace lifetime_test {

using namespace comtest;

TEST(ComLifetime, CountsAndTheUnloadRule) {
    ASSERT_EQ(DllCanUnloadNow(), S_OK) << "an earlier test left an object alive";
    IClassFactory* f = Factory();
    ASSERT_NE(f, nullptr);
    // The class factory is one object; a server lock keeps the library.
    IClassFactory* again = Factory();
    EXPECT_EQ(f, again);
    again->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    f->LockServer(1);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    f->LockServer(0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IDispatch* report = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&report)), S_OK);
    EXPECT_EQ(report->AddRef(), 2u);
    EXPECT_EQ(report->Release(), 1u);
    IDispatch* params = GetObject(report, u"Parameters");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->AddRef(), 2u);
    EXPECT_EQ(params->Release(), 1u);
    // A wrapper that outlives its report keeps the library loaded, and answers nothing more.
    EXPECT_EQ(report->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(Get(params, u"Count").scode, RPC_E_DISCONNECTED);
    EXPECT_EQ(params->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    f->Release();
}

TEST(ComLifetime, AFailedStartIsReportedAndTriedAgain) {
    ASSERT_EQ(DllCanUnloadNow(), S_OK) << "an earlier test left an object alive";
    vexil::desktop::ResetDesktopModule();
    const std::filesystem::path empty =
        std::filesystem::path(VX_BUILD_DIR) / "tests" / "com_no_language";
    std::filesystem::create_directories(empty);
    marvane::SetLanguageFolder(U16(empty.string()));
    void* f = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_VXReport, IID_IClassFactory, &f), E_FAIL);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(TakeErrorText(), u"Vexil initialization failed, Failed to initialize lang resource.");
    EXPECT_FALSE(vexil::desktop::IsDesktopModuleStarted());
    marvane::SetLanguageFolder(u"");
    ASSERT_EQ(DllGetClassObject(CLSID_VXReport, IID_IClassFactory, &f), S_OK);
    EXPECT_TRUE(vexil::desktop::IsDesktopModuleStarted());
    static_cast<IClassFactory*>(f)->Release();
    // The restarted engine makes and runs reports.
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    LoadFixture(report);
    EXPECT_EQ(report->Release(), 0u);
}

}  // namespace lifetime_test
