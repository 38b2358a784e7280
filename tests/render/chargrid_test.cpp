// Character grids on a recording surface: cells from the right edge, lines, the class line, the
// caption and where each character or icon goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "support/recordinggraphics.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

// Logs pictures and system icons as one line each instead of their drawing.
class GridSurface : public vxtest::RecordingGraphics {
public:
    // The four mode values are written as single digits with no separator, in the order alignment,
    // size mode, back style, transparent mode, so a check can match them as one group such as
    // 3321. The colour and the last flag are not logged.
    void DrawSystemIcon(int image, int alignment, int sizeMode, const RECT& r, COLORREF,
                        int backStyle, int transparentMode, bool) override {
        log.push_back("Icon " + std::to_string(image) + " " + vxtest::RectText(r) + " " +
                      std::to_string(alignment) + std::to_string(sizeMode) +
                      std::to_string(backStyle) + std::to_string(transparentMode));
    }
    // A picture is identified in the log only by its byte count, so tests that must tell pictures
    // apart have to load them with different lengths.
    void DrawPicture(CvxPicture* picture, int, int, const RECT& r, COLORREF, int, int,
                     int) override {
        log.push_back("Picture " + std::to_string(picture->GetByteCount()) + " " +
                      vxtest::RectText(r));
    }
};

// The drawing environment is set up before the font cache is asked for a font. The pointer comes
// from the cache and the tests never release it.
marvane::CmvFont* GridFont() {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 9;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

// 2.54 cm at 96 pixels per inch and 256 units a pixel.
constexpr int32_t kInch = 96 * 256;

// Keeps only the entries that start with the prefix, in drawing order. The checks rely on that
// order: front() is what was drawn first, back() what was drawn last.
std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// Formats through the same RectText as the surface, so expected strings and logged ones agree
// character for character.
std::string Cell(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return vxtest::RectText(RECT{left, top, right, bottom});
}

}  // namespace

// Table-driven: each case adjusts a prepared grid, draws it into its own box and checks the
// resulting log. Cells are counted from the right edge, so the expected positions are written as
// offsets from 30000.
TEST(CharGrid, CellsLinesAndCharacters) {
    const CVXPen gridPen{};  // 1 pixel, black, solid
    CVXPen classPen;
    // Width and colour both differ from the grid pen, so the class line's stroke is recognisable
    // in the log as w=2 c=FF.
    classPen.Width = 2;
    classPen.Color = 0xFF;
    // A box of 10 cells of 10 pixels (2560 units) with the right edge at 30000.
    const RECT box{30000 - 10 * 2560, 1000, 30000, 5000};
    // The box belongs to the case because its width decides how many cells fit when no count is
    // given.
    struct Case {
        const char* what;
        std::function<void(VXCharGrid&)> set;
        RECT box;
        std::function<void(const std::vector<std::string>&)> check;
    };
    // Some lambdas capture box and classPen by reference, which holds because the cases are run
    // inside this same function.
    const std::vector<Case> cases = {
        {"10 cells, no spacing, 12 characters: the last 10 fill the cells from the right",
         [](VXCharGrid& g) {
             g.gridCount = 10;
             g.text = u"ABCDEFGHIJKL";
         },
         box,
         [&](const std::vector<std::string>& log) {
             // Cells are drawn from right to left, so the first Text entry is the rightmost cell.
             // The units value matches the length of the drawn text: 1 for a cell, 6 for the
             // caption Amount further down.
             const auto texts = Lines(log, "Text");
             ASSERT_EQ(texts.size(), 10u);
             // The last character in the rightmost cell, the third one in the leftmost.
             EXPECT_EQ(texts.front(),
                       "Text " + Cell(30000 - 2560, 1000, 30000, 5000) + " align=22 units=1");
             EXPECT_EQ(texts.back(),
                       "Text " + Cell(box.left, 1000, box.left + 2560, 5000) + " align=22 units=1");
             // Nine lines between the cells, one path stroked in the grid pen.
             EXPECT_EQ(Lines(log, "MoveTo").size(), 9u);
             EXPECT_EQ(Lines(log, "Stroke"), (std::vector<std::string>{"Stroke w=1 c=0 s=0"}));
         }},
        // 0.1 inch cells (2458 units) 0.01 inch apart (246 units): each cell and gap takes
        // 2704 units. Three and a bit fit; the fourth counts when 3/4 of its width (1844 units)
        // lies inside, and its frame is then drawn whole; a character needs 5/6 of the cell.
        {"a given width and no count: the cells that fit, a last one counting when 3/4 fit",
         [](VXCharGrid& g) {
             g.gridWidth = 0.1;
             g.gridSpacing = 0.01;
             g.unit = 2;  // inch
             g.text = u"123456789";
         },
         RECT{30000 - 3 * 2704 - 1844, 1000, 30000, 5000},
         [&](const std::vector<std::string>& log) {
             // The fourth cell has 1844 units inside the box, enough for its frame (3/4 of 2458 is
             // 1843.5) but short of the 5/6, about 2048, that a character needs. Hence four
             // rectangles but three texts.
             EXPECT_EQ(Lines(log, "Text").size(), 3u);
             const auto rects = Lines(log, "Rectangle");
             ASSERT_EQ(rects.size(), 4u);
             // The last frame starts at 30000 - 8112 - 2458 = 19430, left of the box edge at
             // 20044, because a counted cell keeps its full width.
             EXPECT_EQ(rects[3],
                       "Rectangle " + Cell(30000 - 3 * 2704 - 2458, 1000, 30000 - 3 * 2704, 5000));
         }},
        // Centimetres are centimetres: 0.5 cm cells are 0.5 / 2.54 x 96 x 256 = 4838 units
        // wide (0.05 cm gaps 484), not a tenth of that.
        {"lengths in centimetres",
         [](VXCharGrid& g) {
             g.gridWidth = 0.5;
             g.gridSpacing = 0.05;
             g.unit = 1;  // cm
             // The box is exactly two cells and one gap wide, 2 x 4838 + 484 = 10160 units, so the
             // second cell must end flush with the left edge.
             g.gridCount = 2;
             g.text = u"AB";
         },
         RECT{30000 - 2 * 4838 - 484, 1000, 30000, 5000},
         [&](const std::vector<std::string>& log) {
             const auto texts = Lines(log, "Text");
             ASSERT_EQ(texts.size(), 2u);
             EXPECT_EQ(texts.front(),
                       "Text " + Cell(30000 - 4838, 1000, 30000, 5000) + " align=22 units=1");
             EXPECT_EQ(texts.back(), "Text " + Cell(30000 - 2 * 4838 - 484, 1000,
                                                    30000 - 4838 - 484, 5000) +
                                         " align=22 units=1");
         }},
        {"... and not when less than 3/4 fit",
         [](VXCharGrid& g) {
             g.gridWidth = 0.1;
             g.gridSpacing = 0.01;
             g.unit = 2;
             g.text = u"123456789";
         },
         RECT{30000 - 3 * 2704 - 1843, 1000, 30000, 5000},
         [&](const std::vector<std::string>& log) {
             // The box is one unit narrower than in the 3/4 case above: 1843 is just below 1843.5,
             // so the fourth cell gets no frame either.
             EXPECT_EQ(Lines(log, "Text").size(), 3u);
             EXPECT_EQ(Lines(log, "Rectangle").size(), 3u);
         }},
        {"class position 2: the line before the third cell from the right is the class line",
         [&](VXCharGrid& g) {
             g.gridCount = 10;
             g.classPos = 2;
             g.classLine = &classPen;
         },
         box,
         [&](const std::vector<std::string>& log) {
             const auto moves = Lines(log, "MoveTo");
             ASSERT_EQ(moves.size(), 9u);  // eight grid lines and the class line
             // The loop stops before the last entry, which is the class line. No grid line may
             // start at 30000 - 5120 = 24880: the class line replaces it instead of being drawn
             // over it.
             for (size_t i = 0; i + 1 < moves.size(); ++i)
                 EXPECT_NE(moves[i], "MoveTo " + std::to_string(30000 - 2 * 2560) + " 1000");
             EXPECT_EQ(moves.back(), "MoveTo " + std::to_string(30000 - 2 * 2560) + " 1000");
             // The class line is a path of its own, stroked after the grid lines.
             EXPECT_EQ(Lines(log, "Stroke").back(), "Stroke w=2 c=FF s=0");
         }},
        {"a caption takes the upper half with a line under it; the cells move below",
         [](VXCharGrid& g) {
             g.gridCount = 10;
             g.label = u"Amount";
             g.text = u"7";
         },
         box,
         [&](const std::vector<std::string>& log) {
             const auto texts = Lines(log, "Text");
             ASSERT_EQ(texts.size(), 2u);
             // The box is 4000 units high, so the caption ends at 1000 + 2000 = 3000 and spans the
             // full width, whatever the cell count.
             EXPECT_EQ(texts[0], "Text " + Cell(box.left, 1000, 30000, 3000) + " align=22 units=6");
             EXPECT_EQ(texts[1],
                       "Text " + Cell(30000 - 2560, 3000, 30000, 5000) + " align=22 units=1");
             // The caption's line, half a pen width below the middle.
             EXPECT_NE(
                 std::find(log.begin(), log.end(), "MoveTo " + std::to_string(box.left) + " 3128"),
                 log.end());
         }},
        {"spacing without a caption: each cell is a rectangle",
         [](VXCharGrid& g) {
             // Three cells and two gaps need 3 x 2458 + 2 x 1229 = 9832 of the 25600 units, so
             // here the count limits the cells, not the box.
             g.gridCount = 3;
             g.gridWidth = 0.1;
             g.gridSpacing = 0.05;
             g.unit = 2;
         },
         box,
         [&](const std::vector<std::string>& log) {
             // 0.1 inch cells (2458 units), 0.05 inch apart (1229 units).
             const auto rects = Lines(log, "Rectangle");
             ASSERT_EQ(rects.size(), 3u);
             EXPECT_EQ(rects[1], "Rectangle " + Cell(30000 - 2458 - 1229 - 2458, 1000,
                                                     30000 - 2458 - 1229, 5000));
         }},
        {"spacing with a caption: each cell's left edge and its left neighbour's right edge",
         [](VXCharGrid& g) {
             g.gridCount = 3;
             g.gridWidth = 0.1;
             g.gridSpacing = 0.05;
             g.unit = 2;
             g.label = u"X";
         },
         box,
         [&](const std::vector<std::string>& log) {
             const auto moves = Lines(log, "MoveTo");
             std::vector<std::string> expected;
             // i counts cells from the right. For i = 0 the left edge is 27542 and the neighbour's
             // right edge 26313; the leftmost cell has no neighbour, which gives five lines in
             // total.
             for (int i = 0; i < 3; ++i) {
                 const int32_t left = 30000 - i * (2458 + 1229) - 2458;
                 expected.push_back("MoveTo " + std::to_string(left) + " 3000");
                 if (i < 2) expected.push_back("MoveTo " + std::to_string(left - 1229) + " 3000");
             }
             // Also guards begin() + 1 below, which would be invalid on an empty vector.
             ASSERT_FALSE(moves.empty());  // the caption's line first
             EXPECT_EQ(std::vector<std::string>(moves.begin() + 1, moves.end()), expected);
         }},
        {"an icon tag of -3 and the character 5: the icon in the second cell from the right",
         [](VXCharGrid& g) {
             g.gridCount = 4;
             // The whole tag takes one cell, just like a character, so this text fills two of the
             // four cells.
             g.text = u"<icon>-3</icon>5";
         },
         box,
         [&](const std::vector<std::string>& log) {
             const int32_t W = (box.right - box.left) / 4;
             ASSERT_EQ(Lines(log, "Icon").size(), 1u);
             const std::string icon = Lines(log, "Icon")[0];
             EXPECT_EQ(icon.substr(0, 8), "Icon -3 ");
             EXPECT_NE(icon.find(" 3321"), std::string::npos);  // centred, zoomed, transparent
             int l = 0, t = 0, r = 0, b = 0;
             // Reads the rectangle back out of the log line, since only its centre and width are
             // checked, not its exact edges.
             std::sscanf(icon.c_str(), "Icon -3 %d %d %d %d", &l, &t, &r, &b);
             // W is 6400, so the second cell runs from 17200 to 23600 and the icon must be centred
             // on 20400. The cell is only 4000 high, which is why the icon ends up narrower than
             // it.
             EXPECT_EQ((l + r) / 2, 30000 - W - W / 2);
             EXPECT_LT(r - l, W);  // narrowed to the icon's height
             EXPECT_EQ(Lines(log, "Text"),
                       (std::vector<std::string>{"Text " + Cell(30000 - W, 1000, 30000, 5000) +
                                                 " align=22 units=1"}));
         }},
        {"a width of 0 or less, or spacing that eats the width: no cells, no lines",
         [](VXCharGrid& g) {
             g.gridWidth = 0.1;
             // The negative spacing makes the step from cell to cell 0.1 - 0.2 = -0.1 inch, so no
             // cell can be placed.
             g.gridSpacing = -0.2;
             g.unit = 2;
             g.text = u"12";
         },
         box, [&](const std::vector<std::string>& log) { EXPECT_TRUE(log.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new surface and grid for each case keep log entries and settings from carrying over.
        // Pen and font are set before the case's own changes, so a case may override them.
        GridSurface g;
        VXCharGrid grid;
        grid.gridLine = &gridPen;
        grid.font = GridFont();
        c.set(grid);
        g.DrawCharGrid(grid, c.box);
        // A failed ASSERT inside a check leaves only that lambda, so the remaining cases still
        // run.
        c.check(g.log);
    }
}

TEST(CharGrid, IconNumbersNameImageListItems) {
    // 1-based items of the image list; 0 and numbers beyond the list draw nothing.
    CVXImageList list(nullptr);
    // The byte counts 3 and 5 become the pictures' identities in the log: item 1 has 3 bytes, item
    // 2 has 5.
    for (int n : {3, 5}) {
        auto picture = std::make_unique<CVXPicture>(nullptr);
        const std::string bytes(static_cast<size_t>(n), 'x');
        picture->LoadFromMemory(bytes.data(), n);
        // The list takes over the picture; the grid below only gets a plain pointer to the list,
        // which therefore has to outlive the drawing.
        list.Append(std::move(picture));
    }
    const CVXPen pen{};
    VXCharGrid grid;
    grid.gridLine = &pen;
    grid.font = GridFont();
    grid.gridCount = 4;
    grid.images = &list;
    grid.text = u"<icon>2</icon><icon>0</icon><icon>1</icon><icon>3</icon>";
    GridSurface g;
    g.DrawCharGrid(grid, RECT{0, 0, 4 * kInch, kInch});
    const auto pictures = Lines(g.log, "Picture");
    // Four tags fill four cells, but only the two that name existing items reach DrawPicture.
    ASSERT_EQ(pictures.size(), 2u);
    // From the right: icon 3 (none), icon 1 (3 bytes), icon 0 (none), icon 2 (5 bytes).
    EXPECT_EQ(pictures[0].substr(0, 10), "Picture 3 ");
    // The ten characters compared include the space after the number, so a longer count starting
    // with the same digit would not match.
    EXPECT_EQ(pictures[1].substr(0, 10), "Picture 5 ");
}
