// Painting holds no process-wide lock: while a window's paint keeps its device context and a
// screen graphics object over it open, an export on another thread draws text into an image and
// writes it as PNG to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/memory.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/imageencode.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/screengraphics.h"
#include "ui/gdi/text.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_gdi_threads_test {

using namespace uitest;

// What an export of one page does at the drawing level: text on an image surface, then PNG.
int64_t ExportPage() {
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 12;
    marvane::CmvFont* font = marvane::GetDefaultFontCache()->GetFont(data);
    if (!font) return -1;
    vexil::CvxCairoImageGraphics page(nullptr, 300, 120);
    page.state().font = font;
    page.state().textColor = 0;
    const std::u16string text = u"Exported while a window paints 报表";
    page.DrawTextAt(text.data(), static_cast<int>(text.size()), 10 * 256, 20 * 256);
    page.FlushSurface();
    marvane::CmvMemoryStream png;
    vexil::EncodeImage(vexil::ImageFileKind::Png, page.surface(), 96, png);
    return png.size();
}

TEST(UiGdiThreads, AnExportRunsToTheEndWhileAPaintIsHeldOpen) {
    TestDesktop desktop;
    Recorder window;
    bool exported = false;
    int64_t bytes = 0;
    window.handler = [&](const MessageArgs& a, LResult& result) {
        if (a.message != WM_PAINT) return false;
        PaintDc ps;
        HDc dc = BeginPaint(a.hwnd, &ps);
        EXPECT_TRUE(dc);
        std::unique_ptr<vexil::CvxCairoScreenGraphics> g = CreateScreenGraphics(dc);
        EXPECT_TRUE(g);
        Rect r{0, 0, 200, 40};
        DrawText(dc, u"Painting", &r, DT_SINGLELINE);
        if (g) g->FillRect(vexil::RECT{0, 0, 20 * 256, 20 * 256}, 0x0000FF);
        // The paint stays open until the export on the other thread has finished.
        std::packaged_task<int64_t()> task(&ExportPage);
        std::future<int64_t> done = task.get_future();
        std::thread exporter(std::move(task));
        exported = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        exporter.join();
        bytes = done.get();
        g.reset();
        EndPaint(a.hwnd, &ps);
        result = 0;
        return true;
    };
    window.MakeTop(Rect::FromSize(0, 0, 200, 100), WS_POPUP | WS_VISIBLE);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(exported) << "the export went on beside the paint";
    EXPECT_GT(bytes, 100) << "and wrote its picture";
}

}  // namespace ui_gdi_threads_test
