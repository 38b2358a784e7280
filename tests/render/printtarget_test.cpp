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

// The grey levels of page `page` rendered at 96 dpi (pdftoppm); empty when it fails.
std::vector<uint8_t> RenderPage(const std::string& pdf, int page, int& w, int& h) {
    const std::string out = pdf + ".page";
    const std::string cmd = "pdftoppm -r 96 -gray -singlefile -f " + std::to_string(page) + " -l " +
                            std::to_string(page) + " '" + pdf + "' '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(out + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return magic == "P5" && in ? pixels : std::vector<uint8_t>();
}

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
    int w = 0, h = 0;
    std::vector<uint8_t> pixels = RenderPage(pdf, 2, w, h);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(w, 1123);  // landscape A4 at 96 dpi
    EXPECT_EQ(h, 794);
    EXPECT_LT(pixels[150 * w + 150], 64);   // inside the square
    EXPECT_GT(pixels[80 * w + 80], 192);    // above and left of it
    EXPECT_GT(pixels[200 * w + 200], 192);  // below and right of it
}

}  // namespace
