// Character grids: a row of cells laid out from the right edge of the box, one character or icon
// per cell, with an optional caption in the upper half of the box and a class line.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/fonts.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "render/graphics/graphics.h"
#include "render/text/measure.h"

namespace vexil {

namespace {

// Cells beyond this many are not laid out: a width derived from a tiny font in a wide box would
// otherwise ask for billions of them.
constexpr int64_t kMaxCells = 10000;

int64_t ToUnits(double length, int32_t unit) {
    const double perUnit = unit == 1 ? 96.0 / 2.54 : 96.0;
    const double v = length * perUnit * 256.0 + 0.5;
    if (!(v == v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

struct GridItem {
    bool icon = false;
    uint32_t codePoint = 0;  // a character
    int32_t number = 0;      // an icon
};

// The text cut into items: icon tags and characters (a surrogate pair is one character).
std::vector<GridItem> SplitItems(const std::u16string& text) {
    std::vector<GridItem> items;
    const char16_t* p = text.c_str();
    const char16_t* end = p + text.size();
    while (p < end) {
        int32_t number = 0;
        const char16_t* next = ParseIconTag(p, number);
        if (next && next > p) {
            items.push_back(GridItem{true, 0, number});
            p = next;
            continue;
        }
        uint32_t c = *p++;
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        items.push_back(GridItem{false, c, 0});
    }
    return items;
}

class FontScope {
public:
    FontScope(marvane::CmvFont*& slot) : slot_(slot), saved_(slot) {}
    ~FontScope() { slot_ = saved_; }

private:
    marvane::CmvFont*& slot_;
    marvane::CmvFont* saved_;
};

}  // namespace

void CvxGraphicsBase::DrawCharGrid(const VXCharGrid& grid, const RECT& box) {
    FontScope restore(state_.font);
    if (grid.font) state_.font = grid.font;
    marvane::CmvFont* const font = state_.font;
    if (grid.gridLine) SetPen(*grid.gridLine);

    int64_t top = box.top;
    const int64_t left = box.left, right = box.right, bottom = box.bottom;
    const bool captioned = !grid.label.empty();
    if (captioned) {
        const int32_t middle = Clamp32((int64_t{box.top} + box.bottom) / 2);
        state_.font = grid.labelFont ? grid.labelFont : font;
        DrawTextInRect(grid.label.c_str(),
                       static_cast<int>(std::min<size_t>(grid.label.size(), INT_MAX)),
                       RECT{box.left, box.top, box.right, middle}, 0x22);
        state_.font = font;
        if (grid.gridLine) {
            SetPen(*grid.gridLine);
            DrawInnerHorzLine(middle, box.left, box.right);
        }
        top = middle;
    }

    int64_t W = ToUnits(grid.gridWidth, grid.unit);
    const int64_t S = ToUnits(grid.gridSpacing, grid.unit);
    int64_t n = grid.gridCount;
    if (W == 0) {
        if (n >= 1)
            W = (right - (n - 1) * S - left) / n;
        else
            W = font ? PixelsTo256(font->GetLineHeight()) : 0;
    }
    // No cell has room (a width of 0 or less, or spacing that eats it): nothing to lay out.
    if (W <= 0 || W + S <= 0) return;
    // Below one cell the count is what fits, a last cell counting when three quarters of it fit.
    if (n < 1) n = (W / 4 - left + right + S) / (W + S);
    n = std::min(n, kMaxCells);
    auto cellRight = [&](int64_t i) { return right - i * (W + S); };

    const CVXPen* gridLine = grid.gridLine;
    if (gridLine && gridLine->Width > 0 && n >= 1) {
        SetPen(*gridLine);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t r = cellRight(i), l = r - W;
            if (S < 1) {
                // Shared borders: a line between neighbours, none where the class line stands.
                if (l - W + W / 6 < left) break;
                if (i != n - 1 && i + 1 != grid.classPos) {
                    MoveTo(Clamp32(l), Clamp32(top));
                    LineTo(Clamp32(l), Clamp32(bottom));
                }
            } else {
                if (!captioned) {
                    Rectangle(RECT{Clamp32(l), Clamp32(top), Clamp32(r), Clamp32(bottom)});
                } else {
                    // The caption's line closes the cells at the top: each cell has its left
                    // edge and its left neighbour's right edge.
                    MoveTo(Clamp32(l), Clamp32(top));
                    LineTo(Clamp32(l), Clamp32(bottom));
                    if (i != n - 1) {
                        MoveTo(Clamp32(l - S), Clamp32(top));
                        LineTo(Clamp32(l - S), Clamp32(bottom));
                    }
                }
                if (l < left) break;
            }
        }
        StrokePath();
    }

    if (S == 0 && grid.classPos > 0 && grid.classLine && grid.classLine->Width > 0) {
        SetPen(*grid.classLine);
        const int64_t x = right - int64_t{grid.classPos} * W;
        MoveTo(Clamp32(x), Clamp32(top));
        LineTo(Clamp32(x), Clamp32(bottom));
        StrokePath();
    }

    const std::vector<GridItem> items = SplitItems(grid.text);
    const size_t count = items.size();
    const size_t first = count > static_cast<size_t>(n) ? count - static_cast<size_t>(n) : 0;
    int64_t i = 0;
    for (size_t k = count; k-- > first; ++i) {
        const int64_t r = cellRight(i), l = r - W;
        if (l + W / 6 < left) break;
        RECT cell{Clamp32(l), Clamp32(top), Clamp32(r), Clamp32(bottom)};
        const GridItem& item = items[k];
        if (!item.icon) {
            DrawChar(item.codePoint, cell, 0x22);
            continue;
        }
        const int64_t h = font ? PixelsTo256(1.25 * font->GetLineHeight()) : 0;
        const int64_t narrow = (W - h) / 2;
        if (narrow > 0) {
            cell.left = Clamp32(l + narrow);
            cell.right = Clamp32(r - narrow);
        }
        if (item.number < 0) {
            DrawSystemIcon(item.number, 3, 3, cell, 0xFFFFFF, 2, 1, font && font->bold);
        } else if (item.number >= 1 && grid.images) {
            if (CVXPicture* picture = grid.images->Item(item.number))
                DrawPicture(picture, 3, 3, cell, 0xFFFFFF, 2, 1, 0);
        }
    }
}

}  // namespace vexil
