// The drawing environment: set up and torn down twice, the small UI font, the measuring context.
#include <gtest/gtest.h>

#include <cairo.h>

#include "core/fonts.h"
#include "core/textengine.h"
#include "render/bridge/environment.h"
#include "support/referencepage.h"

using namespace vexil;

TEST(DrawingEnvironment, StartsAndStopsTwice) {
    ShutdownDrawingEnvironment();  // whatever an earlier test set up
    EXPECT_EQ(GetSmallUiFont(), nullptr);
    EXPECT_EQ(GetMeasuringContext(), nullptr);
    for (int round = 0; round < 2; ++round) {
        InitDrawingEnvironment(nullptr);
        InitDrawingEnvironment(nullptr);  // a second call changes nothing
        ASSERT_TRUE(IsDrawingEnvironmentReady());
        ASSERT_NE(GetMeasuringContext(), nullptr);
        EXPECT_EQ(cairo_status(GetMeasuringContext()), CAIRO_STATUS_SUCCESS);
        EXPECT_NE(marvane::GetFreeTypeLibrary(), nullptr);
        marvane::CmvFont* font = GetSmallUiFont();
        ASSERT_NE(font, nullptr) << "round " << round;
        EXPECT_EQ(GetSmallUiFont(), font) << "made once";
        EXPECT_DOUBLE_EQ(font->size, 6.75);
        EXPECT_FALSE(font->bold);
        EXPECT_EQ(font->faceName, u"Arial");
        EXPECT_NE(font->GetFontFace(), nullptr);
        ShutdownDrawingEnvironment();
        EXPECT_FALSE(IsDrawingEnvironmentReady());
        EXPECT_EQ(marvane::GetFreeTypeLibrary(), nullptr);
    }
    ShutdownDrawingEnvironment();  // nothing to do
    vxtest::EnsureDrawingEnvironment();
}

TEST(DrawingEnvironment, ScreenMetricsAndCallbacks) {
    SetScreenMetrics(120, 144, 2880, 1920);
    VXScreenMetrics m = GetScreenMetrics();
    EXPECT_EQ(m.dpiX, 120);
    EXPECT_EQ(m.dpiY, 144);
    EXPECT_EQ(m.desktopWidth, 2880);
    SetScreenMetrics(96, 96, -5, 1920);  // a width that is not positive makes both 1
    m = GetScreenMetrics();
    EXPECT_EQ(m.desktopWidth, 1);
    EXPECT_EQ(m.logicalWidth, 1);
    vxtest::EnsureDrawingEnvironment();
    EXPECT_EQ(TextEngineLanguageCallback(), marvane::GetUiLangId());
    TextEngineLogCallback(u"no log: nothing happens", true);
}
