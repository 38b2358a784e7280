// The grid layout of dialog templates.
#include "ui/dialogs/layout.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "core/encodings.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/windowimpl.h"

namespace vexil::ui {

namespace {

// The largest width or height of a dialog. LayOutDialog compares its 64-bit totals with this
// before it narrows them to 32 bits.
constexpr int32_t kMaxUnits = 32767;
constexpr int32_t kCellCount = 64;  // rows and columns each

bool Is(const DialogControl& c, const char16_t* cls) {
    return impl::SameNameIgnoringCase(c.className, cls);
}

// The width of a text in dialog units: 4 an average character, 8 a wide (CJK) one.
int32_t TextUnits(const std::u16string& text) {
    // For example, "&Save" has four counted letters and gives 16 units, and two CJK characters
    // give 16 as well.
    int32_t w = 0;
    for (char16_t ch : text) {
        if (ch == u'&') continue;  // a mnemonic's mark
        w += ch >= 0x2E80 ? 8 : 4;
    }
    return w;
}

bool DropDown(const DialogControl& c) {
    return Is(c, u"COMBOBOX") && (c.style & CBS_TYPEMASK) != CBS_SIMPLE;
}

// The size a control needs in its row: its class's, or its "min" when larger.
Size LeastSize(const DialogControl& c) {
    // The class gives the first guess and the control's "min" can only raise it. A push button
    // reading "Cancel" needs 6 * 4 + 10 = 34 units and so gets the floor of 50; one with twelve
    // letters gets 58.
    Size s{40, 30};  // a control of a class id
    const uint32_t type = c.style & BS_TYPEMASK;
    if (Is(c, u"STATIC")) {
        s = {std::max(8, TextUnits(c.text)), 8};
    } else if (Is(c, u"BUTTON")) {
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW)
            s = {std::max(50, TextUnits(c.text) + 10), 14};
        else if (type == BS_GROUPBOX)
            s = {TextUnits(c.text) + 16, 20};
        else
            s = {TextUnits(c.text) + 14, 10};
    } else if (Is(c, u"EDIT")) {
        s = (c.style & ES_MULTILINE) ? Size{80, 40} : Size{40, 14};
    } else if (Is(c, u"COMBOBOX")) {
        s = {60, (c.style & CBS_TYPEMASK) == CBS_SIMPLE ? 54 : 14};
    } else if (Is(c, u"LISTBOX")) {
        s = {60, 40};
    } else if (Is(c, u"SCROLLBAR")) {
        s = (c.style & SBS_VERT) ? Size{10, 40} : Size{40, 10};
    } else if (Is(c, u"msctls_progress32")) {
        s = {80, 10};
    }
    // A drop-down's "min" height is that of its field and list together: its row takes the
    // field's.
    if (DropDown(c)) return Size{std::max(s.cx, c.grid.min.cx), s.cy};
    return Size{std::max(s.cx, c.grid.min.cx), std::max(s.cy, c.grid.min.cy)};
}

// Whether the control fills its cell's width.
bool Fills(const DialogControl& c) {
    // Check boxes, radio buttons and group boxes are of the class BUTTON too, but they fill their
    // cells; only the push button types keep their own width.
    if (!Is(c, u"BUTTON")) return true;
    const uint32_t type = c.style & BS_TYPEMASK;
    return type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW;
}

// Controls without an id share -1, so errors name them by their position in the template, counted
// from 1.
std::string Name(const DialogControl& c, size_t index) {
    return "control " + (c.id == -1 ? "#" + std::to_string(index + 1) : std::to_string(c.id));
}

// Sizes of a line of cells (columns or rows) from the items that lie in them: single ones
// first, then what a span needs beyond its cells goes to its last one.
std::vector<int32_t> Lines(int32_t count, int32_t gap,
                           const std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>>& items) {
    // Each item is a first line, a number of lines and the size needed. With a gap of 4 and lines
    // of 40 and 30, a span over both that needs 90 has 4 + 40 + 30 = 74, so the last line grows by
    // 16 to 46. Spans are taken in order and a later one sees what earlier ones added. Indexes are
    // not checked here: the spans must lie within count.
    std::vector<int32_t> size(static_cast<size_t>(count), 0);
    for (const auto& [span, need] : items)
        if (span.second == 1) size[static_cast<size_t>(span.first)] = std::max(size[static_cast<size_t>(span.first)], need);
    for (const auto& [span, need] : items) {
        if (span.second == 1) continue;
        int32_t have = gap * (span.second - 1);
        for (int32_t i = span.first; i < span.first + span.second; ++i) have += size[static_cast<size_t>(i)];
        if (need > have) size[static_cast<size_t>(span.first + span.second - 1)] += need - have;
    }
    return size;
}

}  // namespace

// Works on copies in four passes: split off the labels, claim the cells and collect the needs,
// size the lines and the dialog, then compute the rectangles. The template is written only at the
// end, which is what leaves it unchanged on every failure.
bool LayOutDialog(DialogTemplate& dialog, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The controls in their final order: a label goes just before its field.
    struct Item {
        DialogControl control;
        size_t source;  // the template's index, for errors
    };
    std::vector<Item> items;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        DialogControl c = dialog.controls[i];
        // A label on a placed control or on one of the button row makes no static, since neither
        // has a cell beside it.
        if (!c.placed && !c.grid.button && !c.grid.label.empty()) {
            DialogControl label;
            label.id = -1;
            label.className = u"STATIC";
            label.text = c.grid.label;
            label.style = WS_VISIBLE | SS_LEFT;
            label.placed = false;
            label.grid.row = c.grid.row;
            label.grid.column = c.grid.column;
            // The label spans the same rows as its field, so it is centred against the field's
            // whole height. A field given column 0 leaves that to its label and moves to column 1.
            label.grid.rows = c.grid.rows;
            items.push_back(Item{label, i});
            c.grid.column += 1;
            c.grid.label.clear();
        }
        items.push_back(Item{std::move(c), i});
    }
    // The cells taken, and the extent of the grid.
    std::map<std::pair<int32_t, int32_t>, size_t> taken;
    int32_t rows = 0, columns = 0;
    std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> widths, heights;
    for (const Item& it : items) {
        const DialogControl& c = it.control;
        if (c.placed || c.grid.button) continue;
        const DialogControl::GridPlace& g = c.grid;
        // Checked before the cells are walked, so the map holds at most 64 x 64 entries and the
        // indexes into the line sizes stay valid.
        if (g.row < 0 || g.column < 0 || g.row + g.rows > kCellCount || g.column + g.columns > kCellCount)
            return fail(Name(dialog.controls[it.source], it.source) + ": the cell lies outside the 64 x 64 grid");
        for (int32_t r = g.row; r < g.row + g.rows; ++r)
            for (int32_t k = g.column; k < g.column + g.columns; ++k) {
                // emplace keeps the first owner of a cell, so on a clash the iterator leads to
                // that owner and the error can name both controls. A label carries its field's
                // index and is reported under the field's name.
                auto [at, added] = taken.emplace(std::make_pair(r, k), it.source);
                if (!added)
                    return fail(Name(dialog.controls[at->second], at->second) + " and " +
                                Name(dialog.controls[it.source], it.source) + " share the cell " +
                                std::to_string(r) + ", " + std::to_string(k));
            }
        rows = std::max(rows, g.row + g.rows);
        columns = std::max(columns, g.column + g.columns);
        const Size least = LeastSize(c);
        widths.push_back({{g.column, g.columns}, least.cx});
        heights.push_back({{g.row, g.rows}, least.cy});
    }
    const int32_t margin = dialog.layout.margin;
    const Size gap = dialog.layout.gap;
    std::vector<int32_t> colWidth = Lines(columns, gap.cx, widths);
    const std::vector<int32_t> rowHeight = Lines(rows, gap.cy, heights);
    // Gaps lie only between lines: three columns of 40 with a gap of 4 give 120 + 8 = 128. An
    // empty grid gives 0.
    auto extent = [](const std::vector<int32_t>& sizes, int32_t between) {
        int64_t total = 0;
        for (int32_t s : sizes) total += s;
        if (!sizes.empty()) total += static_cast<int64_t>(between) * static_cast<int64_t>(sizes.size() - 1);
        return total;
    };
    // The button row.
    int64_t buttonsWidth = 0;
    int32_t buttonHeight = 0, buttonCount = 0;
    for (const Item& it : items) {
        if (it.control.placed || !it.control.grid.button) continue;
        const Size least = LeastSize(it.control);
        // Each button but the first brings a gap with it: two of 50 units with a gap of 4 take
        // 104.
        buttonsWidth += least.cx + (buttonCount++ ? gap.cx : 0);
        buttonHeight = std::max(buttonHeight, least.cy);
    }
    const int64_t gridWidth = extent(colWidth, gap.cx), gridHeight = extent(rowHeight, gap.cy);
    // The widest demand wins. With a margin of 7, a grid of 128 and buttons of 104, the dialog
    // needs max(142, 118) = 142 units unless its own size is larger.
    const int64_t width = std::max<int64_t>({dialog.size.cx, 2 * margin + gridWidth, 2 * margin + buttonsWidth});
    // The extra margin separates the grid from the button row, so it is added only when both
    // exist.
    const int64_t height = std::max<int64_t>(
        dialog.size.cy, 2 * margin + gridHeight + (buttonCount ? (rows ? margin : 0) + buttonHeight : 0));
    if (width > kMaxUnits || height > kMaxUnits)
        return fail("the laid-out dialog is larger than " + std::to_string(kMaxUnits) + " units");
    // What the dialog's size gives beyond the grid goes to the last column.
    if (!colWidth.empty()) colWidth.back() += static_cast<int32_t>(width - 2 * margin - gridWidth);

    // Gives the position where a line starts, and also accepts the index one past the last line.
    // With a margin of 7, widths 40 and 30 and a gap of 4, the starts are 7, 51 and 85; column 1
    // is then 85 - 4 - 51 = 30 wide, as computed for cellWidth below.
    auto start = [&](const std::vector<int32_t>& sizes, int32_t index, int32_t between) {
        int32_t at = margin;
        for (int32_t i = 0; i < index; ++i) at += sizes[static_cast<size_t>(i)] + between;
        return at;
    };
    // The row ends at the right margin: a width of 142 with buttons of 104 starts it at 31.
    // Buttons then go left to right in template order, which is also their tab order.
    int32_t buttonX = static_cast<int32_t>(width - margin - buttonsWidth);
    const int32_t buttonY = static_cast<int32_t>(height - margin - buttonHeight);
    std::vector<DialogControl> laid;
    laid.reserve(items.size());
    for (Item& it : items) {
        DialogControl& c = it.control;
        if (!c.placed) {
            const Size least = LeastSize(c);
            if (c.grid.button) {
                c.rect = Rect::FromSize(buttonX, buttonY + (buttonHeight - least.cy) / 2, least.cx, least.cy);
                buttonX += least.cx + gap.cx;
            } else {
                const DialogControl::GridPlace& g = c.grid;
                const int32_t x = start(colWidth, g.column, gap.cx), y = start(rowHeight, g.row, gap.cy);
                const int32_t cellWidth = start(colWidth, g.column + g.columns, gap.cx) - gap.cx - x;
                const int32_t cellHeight = start(rowHeight, g.row + g.rows, gap.cy) - gap.cy - y;
                const int32_t w = Fills(c) ? cellWidth : std::min(cellWidth, least.cx);
                if (DropDown(c)) {
                    // The field centred in the row, the list's room below it.
                    const int32_t total = c.grid.min.cy > least.cy ? c.grid.min.cy : 100;
                    c.rect = Rect::FromSize(x, y + (cellHeight - least.cy) / 2, w, total);
                } else {
                    // Tall controls (lists, multi-line edits, group boxes) fill their
                    // cells' height.
                    const int32_t h = least.cy > 14 ? cellHeight : std::min(cellHeight, least.cy);
                    c.rect = Rect::FromSize(x, y + (cellHeight - h) / 2, w, h);
                }
            }
            // From here on the control counts as placed, so a second layout of the same template
            // keeps its rectangle.
            c.placed = true;
        }
        laid.push_back(std::move(c));
    }
    // Nothing below can fail, so the controls and the size change together. The labels made above
    // are now ordinary controls of the template.
    dialog.controls = std::move(laid);
    dialog.size = Size{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return true;
}

// Prints the rectangles as they stand, so the positions of grid controls are meaningful only after
// LayOutDialog has run.
std::string DumpDialogTemplate(const DialogTemplate& dialog) {
    auto utf8 = [](const std::u16string& s) { return marvane::Utf16ToUtf8(s.data(), s.size()); };
    std::string out = "dialog " + std::to_string(dialog.id) + " \"" + utf8(dialog.caption) + "\" " +
                      std::to_string(dialog.size.cx) + " x " + std::to_string(dialog.size.cy) + "\n";
    for (const DialogControl& c : dialog.controls) {
        out += "  " + utf8(c.className) + " #" + std::to_string(c.id) + " \"" + utf8(c.text) + "\" ";
        out += std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + " " +
               std::to_string(c.rect.Width()) + "x" + std::to_string(c.rect.Height()) + "\n";
    }
    return out;
}

}  // namespace vexil::ui
