// The printer surface on a print document of the file sink: what it draws lands on the PDF page
// at the right place, each page at its own size.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/exceptions.h"
#include "core/tempfolder.h"
#include "platform/printing.h"
#include "render/graphics/printtarget.h"

namespace {

using namespace vexil;

constexpr int32_t P = 256;  // drawing coordinates per pixel of 1/96 inch

TEST(PrintTarget, PrinterSurfaceDrawsOnTheDocumentPages) {
    testutil::TempFolder folder;
    auto backend = platform::CreateFileSinkPrintBackend(folder.path16());
    platform::VXDEVMODE dm;  // A4 portrait
    auto doc = backend->OpenDocument(platform::kFileSinkPrinterName, dm);
    ASSERT_NE(doc, nullptr);
    CvxDocumentPrintTarget target(*doc);
    EXPECT_EQ(target.GetResolutionX(), 600);
    EXPECT_EQ(target.GetPhysicalWidth(), 4961);

    // Outside a page there is nothing to draw on.
    EXPECT_THROW(CvxCairoPrinterGraphics(nullptr, target), marvane::CmvException);

    ASSERT_TRUE(doc->StartDoc(u"target"));
    for (int page = 0; page < 2; ++page) {
        dm.orientation = page == 0 ? 1 : 2;
        doc->Reset(dm);
        ASSERT_TRUE(doc->StartPage());
        {
            CvxCairoPrinterGraphics g(nullptr, target);
            g.FillRect(RECT{96 * P, 96 * P, 192 * P, 192 * P}, 0);  // inch 1 to 2
        }
        ASSERT_TRUE(doc->EndPage());
    }
    ASSERT_TRUE(doc->EndDoc());

    const std::string pdf = folder.path() + "1.pdf";
    const testutil::GreyPage page = testutil::RenderPdfPageGrey(pdf, 2, 96);
    ASSERT_FALSE(page.pixels.empty());
    EXPECT_EQ(page.width, 1123);  // landscape A4 at 96 dpi
    EXPECT_EQ(page.height, 794);
    EXPECT_LT(page.At(150, 150), 64);   // inside the square
    EXPECT_GT(page.At(80, 80), 192);    // above and left of it
    EXPECT_GT(page.At(200, 200), 192);  // below and right of it
}

}  // namespace
