// The module start-up in this process: it sets up the drawing environment (measuring surface,
// picture decoder), the export entry points and the PDF font cache, and a reset takes them down
// again so that the next start-up makes them anew; it installs the web transport of templates
// and byte blocks.
#include <gtest/gtest.h>

#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/templatefile.h"
#include "engine/model/report/reportexport.h"
#include "export/pdf/pdffontcache.h"
#include "render/bridge/environment.h"
#include "server/module.h"

TEST(ServerStartup, InstallsTheDrawingEnvironmentExportAndThePdfFontCacheAndResetsThem) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(vexil::server::InitServerModule());
        EXPECT_TRUE(vexil::IsDrawingEnvironmentReady());
        EXPECT_NE(vexil::GetMeasuringContext(), nullptr);
        EXPECT_NE(vexil::GetPictureDecoder(), nullptr);
        EXPECT_NE(marvane::GetPdfFontCache(), nullptr);
        EXPECT_NE(vexil::GetExportService(), nullptr);
        vexil::server::ResetServerModule();
        EXPECT_FALSE(vexil::IsDrawingEnvironmentReady());
        EXPECT_EQ(marvane::GetPdfFontCache(), nullptr);
    }
}

TEST(ServerStartup, InstallsTheWebTransport) {
    ASSERT_TRUE(vexil::server::InitServerModule());
    // Through libcurl, which refuses every scheme but http and https; without the transport the
    // answer would be "Web addresses are not available.".
    marvane::CmvMemory bytes;
    std::string what;
    try {
        vexil::FetchTemplateUrl(u"ftp://127.0.0.1/x", bytes);
    } catch (const marvane::CmvException& e) {
        what = marvane::Utf16ToUtf8(e.message());
    }
    EXPECT_NE(what.find("nsupported protocol"), std::string::npos) << what;
}
