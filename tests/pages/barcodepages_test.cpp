// Barcodes generated into pages and played back: every symbology, with and without caption and
// in every direction, one per page, recorded by the page engine and played by the metafile
// player onto a 300-DPI cairo image saved as PNG, where zbarimg, ZXingReader and dmtxread read
// the type and the data (the types no reader knows are judged by their bar edges).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/recordingui.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pages/pagestest.h"
#include "render/graphics/cairographics.h"
#include "support/barcode_png.h"
#include "support/barcodecases.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

void InitEngine() {
    static const bool ready = [] {
        InitEnumTables();
        InitEngineTables();
        vxtest::EnsureDrawingEnvironment();
        InitPageEngine();
        InitMetafilePlayback();
        return true;
    }();
    (void)ready;
}

}  // namespace

TEST(BarcodePages, EverySymbologyReadsBackFromPagesPlayedAt300Dpi) {
    InitEngine();
    const std::vector<vxtest::BarcodePageCase> cases = vxtest::BarcodePageCases();
    CVXReport report;
    {
        testutil::ScopedRecordingUI ui;
        ASSERT_TRUE(
            report.LoadFromStr(marvane::Utf8ToUtf16(vxtest::BarcodePagesTemplate(cases)).c_str()));
        ASSERT_TRUE(ui.ui.shown.empty());
    }
    auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->GeneratePagesDefault(3, false));
    ASSERT_EQ(engine->GetPageCount(), static_cast<int32_t>(cases.size()) + 2);

    constexpr int kDpi = 300;
    const int width = static_cast<int>(std::lround(vxtest::kBarcodePageWidthCm / 2.54 * kDpi));
    const int height = static_cast<int>(std::lround(vxtest::kBarcodePageHeightCm / 2.54 * kDpi));
    vxtest::TempDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        const vxtest::BarcodePageCase& c = cases[i];
        SCOPED_TRACE("page " + std::to_string(i + 1) + ": type " + std::to_string(c.type) +
                     " direction " + std::to_string(c.direction) +
                     (c.caption ? " with caption" : ""));
        CvxCairoImageGraphics g(&report.GetFontPool(), width, height);
        g.FillRect(RECT{0, 0, width * 256, height * 256}, 0xFFFFFF);
        engine->PageAt(static_cast<int32_t>(i))
            ->PlayInRect(g, RECT{0, 0, width * 256, height * 256}, nullptr, 0);
        g.FlushSurface();
        ASSERT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
        const std::string png = dir.File("page" + std::to_string(i + 1) + ".png");
        ASSERT_EQ(cairo_surface_write_to_png(g.surface(), png.c_str()), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(vxtest::CheckBarcodePage(c, png, kDpi), "");
    }
}
