// The pictures a person judges: the display of a grouped report (a report header with a free
// grid, a two-level title with a sort mark, grouped rows in alternating colours, a selection, a
// search hit, a sub-report placeholder) and the 100,000-row list scrolled to entry 99,000. Both
// are drawn as vx-displayshot draws them and checked by regions of their pixels.
#include <cairo.h>
#include <gtest/gtest.h>

#include "../../bench/listreport.h"
#include "core/encodings.h"
#include "engine/model/report/report.h"
#include "support/referencepage.h"
#include "tools/displayshot.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace pictures_test {

struct Picture {
    explicit Picture(const std::string& path) {
        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        pixels = vxtest::ReadPixels(s, width, height);
        cairo_surface_destroy(s);
    }
    // Pixels of a colour 0x00BBGGRR inside a rectangle.
    int Count(int x1, int y1, int x2, int y2, uint32_t bgr) const {
        const uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
        int n = 0;
        for (int y = std::max(y1, 0); y < std::min(y2, height); ++y)
            for (int x = std::max(x1, 0); x < std::min(x2, width); ++x)
                if (pixels[static_cast<size_t>(y) * width + x] == rgb) ++n;
        return n;
    }
    int Dark(int x1, int y1, int x2, int y2) const {
        int n = 0;
        for (int y = std::max(y1, 0); y < std::min(y2, height); ++y)
            for (int x = std::max(x1, 0); x < std::min(x2, width); ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200) ++n;
            }
        return n;
    }
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};

TEST(ViewerPictures, GroupedGridWithSelectionSearchAndFreeGrid) {
    viewertest::StartViewerEngine();
    CVXReport report;
    const std::string dir = std::string(VX_FIXTURES_DIR) + "/viewer/";
    ASSERT_TRUE(report.LoadFromFile(marvane::Utf8ToUtf16(dir + "display_grid.vxf").c_str()));
    ASSERT_TRUE(report.LoadDataFromURL(marvane::Utf8ToUtf16(dir + "display_grid.xml").c_str()));
    displayshot::ShotOptions o;
    o.focus = false;
    o.selectRow = 3;
    o.search = u"bolts";
    const std::string path = viewertest::OutputPath("display_grid.png");
    std::string error;
    ASSERT_TRUE(displayshot::WriteDisplayShot(report, o, path, error)) << error;
    Picture p(path);
    ASSERT_EQ(p.width, 960);
    ASSERT_EQ(p.height, 640);
    // The free grid's label cells, the title's back colour, group headers, alternating rows.
    EXPECT_GT(p.Count(0, 0, 960, 90, 0xF0E0D0), 2000);
    EXPECT_GT(p.Count(0, 80, 960, 140, 0xE8D8C8), 5000);
    EXPECT_GT(p.Count(0, 120, 960, 640, 0xD8E8F0), 5000);
    EXPECT_GT(p.Count(0, 120, 960, 640, 0xFAF0E6), 5000);
    // The search hit in the system's highlight; while a hit is shown the selection (row 3,
    // unfocused: the highlight raised by 50 a channel) is not drawn.
    EXPECT_GT(p.Count(0, 120, 960, 640, 0xD77800), 500);
    EXPECT_EQ(p.Count(0, 120, 960, 640, 0xFFAA32), 0);
    // Text in the title and in the rows.
    EXPECT_GT(p.Dark(0, 80, 960, 140), 300);
    EXPECT_GT(p.Dark(0, 140, 960, 640), 3000);
}

TEST(ViewerPictures, TheHundredThousandRowListAtEntry99000) {
    viewertest::StartViewerEngine();
    std::unique_ptr<CVXReport> report = benchlist::BuildListReport(100000);
    displayshot::ShotOptions o;
    o.width = 1280;
    o.height = 720;
    o.firstRow = 99000;
    o.selectRow = 99003;
    const std::string path = viewertest::OutputPath("display_row99000.png");
    std::string error;
    ASSERT_TRUE(displayshot::WriteDisplayShot(*report, o, path, error)) << error;
    Picture p(path);
    EXPECT_GT(p.Dark(0, 0, 1280, 720), 5000);
    EXPECT_GT(p.Count(0, 0, 1280, 720, 0xD77800), 3000);
}

}  // namespace pictures_test
