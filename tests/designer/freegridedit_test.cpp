// The free grid under the mouse and on the design surface: hit codes, cursors, selection by
// mouse, drops into cells, a cell's text in its quick editor and in the memo dialog, what is
// repainted when columns, rows and the grid are selected, a row's cells in the explorer, and a
// picture of a grid with a merged area, a highlighted column, the move handle and a locked row's
// mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/controldraw.h"
#include "designer/model/freegrid.h"
#include "designer/model/parameters.h"
#include "designer/model/quickedit.h"
#include "designer/model/textboxes.h"
#include "designcontrols.h"
#include "designpaint.h"

using namespace designtest;

namespace freegridedit_test {

// The designer's quick-editor windows: each edit records what it was opened with; the test
// types into it by setting its text and modified mark.
struct FakeEdit : IDSTextEditWindow {
    explicit FakeEdit(int& open) : open_(open) { ++open_; }
    ~FakeEdit() override { --open_; }
    std::u16string GetText() const override { return text; }
    bool IsModified() const override { return modified; }
    void Copy() override {}
    void Cut() override {}
    void Paste() override {}
    std::u16string text;
    bool modified = false;

private:
    int& open_;
};

struct FakeEditWindows : IDSQuickEditWindows {
    std::unique_ptr<IDSTextEditWindow> CreateTextEdit(CDSWinSection&, const VXRect& rect,
                                                      const std::u16string& text) override {
        if (refuse) return nullptr;
        auto edit = std::make_unique<FakeEdit>(open);
        edit->text = text;
        last = edit.get();
        lastRect = rect;
        return edit;
    }
    void FocusLayoutWindow() override { ++focused; }
    // The edit opened last (valid while `open` says it exists).
    FakeEdit* last = nullptr;
    VXRect lastRect{};
    int open = 0, focused = 0;
    bool refuse = false;
};

// A section window that records the rectangles it was asked to repaint.
struct RepaintLog : IDSSectionView {
    void InvalidateRect(const VXRect& rect, bool) override { rects.push_back(rect); }
    void SetPlacement(const VXRect&, bool) override {}
    VXPoint GetOriginInPanel() const override { return {0, 0}; }
    std::vector<VXRect> rects;
};

// A host whose free-grid editing state edits one grid.
class EditingHost : public RecordingHost, public IDSFreeGridEditing {
public:
    CDSFreeGrid* GetEditedFreeGrid() override { return edited; }
    IDSQuickEditWindows* GetQuickEditWindows() override { return windows; }
    // Selection batches: how deep, and how many selections came inside one.
    void BeginSelectionUpdate() override { ++batchDepth; }
    void EndSelectionUpdate() override { --batchDepth; }
    void SelectObject(CDSObject& object, bool extend) override {
        if (batchDepth > 0) ++batched;
        RecordingHost::SelectObject(object, extend);
    }
    int batchDepth = 0, batched = 0;
    CDSFreeGrid* edited = nullptr;
    IDSQuickEditWindows* windows = nullptr;
};

class DesignFreeGridEditing : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
    }
    void SetUp() override {
        RegisterDesignControls();
        host.root = &report;
        SetA4Paper(report);
        header = &report.AddReportHeader();
        header->SetHeightValue(4.0);
        header->LayoutCells(true);
        FreshGrid();
    }
    // A new 5 x 5 grid at (20, 20) pixels in place of the last one.
    void FreshGrid() {
        CDSCellRoot& cell = header->GetTrickCell();
        if (grid) cell.DeleteControl(*grid);
        grid = static_cast<CDSFreeGrid*>(&cell.AddControl(vxctFreeGrid, true));
        grid->SetBounds(Px(20), Px(20), Px(100), Px(100));
        grid->UpdateLayout();
    }
    void TearDown() override {
        host.root = nullptr;
        RegisterDesignParts(&GetDesignControlsPart(), nullptr);
    }
    static int32_t Px(int32_t pixels) { return pixels * 256; }
    // The window point of a design point (zoom 1: pixels).
    static VXPoint Win(int32_t x, int32_t y) { return {(x + 128) / 256, (y + 128) / 256}; }
    // Column c's right edge, row r's top, in design units.
    int32_t Right(int32_t c) const { return grid->GetColumnLeft(c) + grid->GetColumnWidth(c); }
    int32_t MidY(int32_t r) const { return grid->GetRowTop(r) + grid->GetRowHeight(r) / 2; }
    int32_t MidX(int32_t c) const { return grid->GetColumnLeft(c) + grid->GetColumnWidth(c) / 2; }

    EditingHost host;
    CDSReport report{&host, nullptr};
    testutil::ScopedRecordingUI messages;
    CDSReportHeader* header = nullptr;
    CDSFreeGrid* grid = nullptr;
};

std::string Name(const CDSObject* o) {
    return o ? U8(o->GetDisplayName()) : std::string("-");
}

// The hit codes at points of the grid, each case from its own set-up.
TEST_F(DesignFreeGridEditing, HitTests) {
    const struct {
        const char* what;
        void (*setup)(CDSFreeGrid& g);
        int32_t (*x)(const DesignFreeGridEditing& t);
        int32_t (*y)(const DesignFreeGridEditing& t);
        DSFreeGridHit code;
        const char* object;
    } cases[] = {
        {"2 px below row 1's top over column 3: the column strip", [](CDSFreeGrid&) {},
         [](const DesignFreeGridEditing& t) { return t.MidX(3); },
         [](const DesignFreeGridEditing& t) { return t.grid->GetRowTop(1) + 512; },
         DSFreeGridHit::ColumnStrip, "FreeGridColumn"},
        {"2 px right of column 1's left over row 3: the row strip", [](CDSFreeGrid&) {},
         [](const DesignFreeGridEditing& t) { return t.grid->GetColumnLeft(1) + 512; },
         [](const DesignFreeGridEditing& t) { return t.MidY(3); },
         DSFreeGridHit::RowStrip, "FreeGridRow"},
        {"2 px left of the border of columns 2 and 3: the border of column 2's cell",
         [](CDSFreeGrid&) {}, [](const DesignFreeGridEditing& t) { return t.Right(2) - 512; },
         [](const DesignFreeGridEditing& t) { return t.MidY(3); }, DSFreeGridHit::ColumnBorder,
         "[3,2]"},
        {"the same point inside a cell spanning columns 2 and 3: the merged cell",
         [](CDSFreeGrid& g) {
             g.CellAt(3, 2).ColSpan = 2;
             g.UpdateLayout();
         },
         [](const DesignFreeGridEditing& t) { return t.Right(2) - 512; },
         [](const DesignFreeGridEditing& t) { return t.MidY(3); }, DSFreeGridHit::Cell, "[3,2]"},
        {"column 3 at width 0: the border near column 2's right edge is column 3's",
         [](CDSFreeGrid& g) {
             g.ColumnAt(3).Width.SetDeviceX(0, g.GetReport().GetUnitFactors());
             g.UpdateLayout();
         },
         [](const DesignFreeGridEditing& t) { return t.Right(2) - 256; },
         [](const DesignFreeGridEditing& t) { return t.MidY(4); }, DSFreeGridHit::ColumnBorder,
         "[4,3]"},
        {"a layout-locked grid answers no border", [](CDSFreeGrid& g) { g.Lock = kDSLockLayout; },
         [](const DesignFreeGridEditing& t) { return t.Right(2) - 512; },
         [](const DesignFreeGridEditing& t) { return t.MidY(3); }, DSFreeGridHit::Cell, "[3,2]"},
        {"a locked grid's columns are still selected",
         [](CDSFreeGrid& g) { g.Lock = kDSLockLayout; },
         [](const DesignFreeGridEditing& t) { return t.MidX(2); },
         [](const DesignFreeGridEditing& t) { return t.grid->GetRowTop(1) + 256; },
         DSFreeGridHit::ColumnStrip, "FreeGridColumn"},
        {"4 px left of a border: the cell with a thin line",
         [](CDSFreeGrid&) {}, [](const DesignFreeGridEditing& t) { return t.Right(2) - 1024; },
         [](const DesignFreeGridEditing& t) { return t.MidY(3); }, DSFreeGridHit::Cell, "[3,2]"},
        {"... and the border with a 6 px column line",
         [](CDSFreeGrid& g) {
             g.ColLine.width = 6;
             g.UpdateLayout();
         },
         [](const DesignFreeGridEditing& t) { return t.Right(2) - 1024; },
         [](const DesignFreeGridEditing& t) { return t.MidY(3); }, DSFreeGridHit::ColumnBorder,
         "[3,2]"},
        {"2 px below the border of rows 2 and 3: the row border",
         [](CDSFreeGrid&) {}, [](const DesignFreeGridEditing& t) { return t.MidX(4); },
         [](const DesignFreeGridEditing& t) {
             return t.grid->GetRowTop(2) + t.grid->GetRowHeight(2) + 512;
         },
         DSFreeGridHit::RowBorder, "[2,4]"},
        {"outside the grid: nothing", [](CDSFreeGrid&) {},
         [](const DesignFreeGridEditing& t) { return t.grid->GetSectionRect().right + 4096; },
         [](const DesignFreeGridEditing& t) { return t.MidY(3); }, DSFreeGridHit::None, "-"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        FreshGrid();
        k.setup(*grid);
        CDSObject* object = nullptr;
        const DSFreeGridHit code = grid->HitTestPart(Win(k.x(*this), k.y(*this)), object);
        EXPECT_EQ(static_cast<int>(code), static_cast<int>(k.code));
        const std::string name =
            object ? (dynamic_cast<CDSFreeGridCell*>(object)
                          ? Name(object).substr(Name(object).find('['))
                          : U8(object->GetTypeName()))
                   : "-";
        EXPECT_EQ(name, k.object);
    }
    // The move handle only while the grid is edited.
    FreshGrid();
    const VXRect handle = grid->GetMoveHandleRect();
    CDSObject* object = nullptr;
    const VXPoint inHandle = Win(handle.left + 512, handle.top + 512);
    EXPECT_NE(grid->HitTestPart(inHandle, object), DSFreeGridHit::MoveHandle);
    host.edited = grid;
    EXPECT_EQ(grid->HitTestPart(inHandle, object), DSFreeGridHit::MoveHandle);
    EXPECT_EQ(object, grid);
    EXPECT_EQ(handle.right - handle.left, 4096);
    DSCursor cursor = DSCursor::Cross;
    EXPECT_TRUE(grid->SetMoveCursor(inHandle, cursor));
    EXPECT_EQ(cursor, DSCursor::SizeAll);
    EXPECT_TRUE(grid->SetMoveCursor(Win(MidX(3), grid->GetRowTop(1) + 256), cursor));
    EXPECT_EQ(cursor, DSCursor::SelectColumn);
    cursor = DSCursor::Cross;
    EXPECT_FALSE(grid->SetMoveCursor(Win(grid->GetSectionRect().right + 8192, MidY(1)), cursor));
    EXPECT_EQ(cursor, DSCursor::Cross);
    host.edited = nullptr;
}

// Clicks: a column strip selects the column, Shift extends from the selected column of the same
// grid to the one clicked; a control already selected stays as it is; drops fill a text cell.
TEST_F(DesignFreeGridEditing, SelectionAndDrops) {
    const auto strip = [this](int32_t c) { return Win(MidX(c), grid->GetRowTop(1) + 512); };
    grid->SelectByMouse(0, strip(1));
    ASSERT_EQ(host.selection.size(), 1u);
    EXPECT_EQ(host.selection[0], &grid->ColumnAt(1));
    grid->SelectByMouse(kKeyShift, strip(3));
    EXPECT_EQ(host.batched, 3);  // one batch of the three
    EXPECT_EQ(host.batchDepth, 0);
    ASSERT_EQ(host.selection.size(), 3u);
    for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(host.selection[c - 1], &grid->ColumnAt(c)) << c;
    // A cell, then a control inside a free cell: selected once, unchanged on the next click.
    grid->SelectByMouse(0, Win(MidX(4), MidY(4)));
    ASSERT_EQ(host.selection.size(), 1u);
    EXPECT_EQ(host.selection[0], &grid->CellAt(4, 4));
    CDSFreeGridCell& free = grid->CellAt(4, 4);
    free.SetFreeCell(true);
    CDSControl& box = free.AddControl(vxctStaticBox, true);
    box.SetBounds(0, 0, Px(10), Px(10));
    const VXPoint onBox = Win(free.GetRect().left + Px(5), free.GetRect().top + Px(5));
    grid->SelectByMouse(0, onBox);
    ASSERT_EQ(host.selection.size(), 1u);
    EXPECT_EQ(host.selection[0], &box);
    grid->SelectByMouse(kKeyCtrl, onBox);
    EXPECT_EQ(host.selection.size(), 1u);
    EXPECT_EQ(box.GetSelectionMark(), 1);

    // A parameter dropped onto a text cell becomes its text and selects it; outside refused.
    CDSParameter& p = report.AddNewParameter();
    p.SetName(u"Year");
    const VXPoint at{MidX(2), MidY(2)};
    EXPECT_TRUE(grid->DropObjectsAtPoint({&p}, at, true));
    EXPECT_EQ(grid->CellAt(2, 2).GetText(), u"");
    EXPECT_TRUE(grid->DropObjectsAtPoint({&p}, at, false));
    EXPECT_EQ(grid->CellAt(2, 2).GetText(), p.GetNameReference());
    EXPECT_EQ(host.selection.back(), &grid->CellAt(2, 2));
    EXPECT_FALSE(grid->DropObjectsAtPoint({&p}, {grid->GetSectionRect().right + Px(5), at.y},
                                          false));
}

// A cell's text in its quick editor: it opens over the cell with the cell's text; Enter commits
// a typed text as one undoable step, Escape and an untouched edit change nothing; a second
// editor discards the first one's typing; free, data-locked and vanishing cells; a double click
// goes on in the memo dialog, which the designer's option enables.
TEST_F(DesignFreeGridEditing, QuickEditorAndMemoDialog) {
    FakeEditWindows windows;
    RecordingDialogs dialogs;
    host.windows = &windows;
    host.dialogs = &dialogs;
    CDSFreeGridCell& cell = grid->CellAt(2, 2);
    cell.SetText(u"a\nb");
    ASSERT_TRUE(cell.StartQuickEdit());
    ASSERT_EQ(windows.open, 1);
    EXPECT_EQ(windows.last->text, u"a\nb");
    // Over the cell in window pixels (zoom 1, the header's window in section coordinates).
    const VXRect& r = cell.GetRect();
    const auto X = [](int32_t design) { return (design + 128) / 256; };
    EXPECT_EQ(windows.lastRect.left, X(r.left));
    EXPECT_EQ(windows.lastRect.top, X(r.top));
    EXPECT_EQ(windows.lastRect.right, X(r.right));
    EXPECT_EQ(windows.lastRect.bottom, X(r.bottom));
    EXPECT_TRUE(IsQuickEditorActive());
    ASSERT_NE(GetCurrentQuickEditor(), nullptr);
    EXPECT_TRUE(GetCurrentQuickEditor()->Edits(cell));

    // Enter: the typed text, one step, change 0x20, the window gone and the focus back.
    windows.last->text = u"Total";
    windows.last->modified = true;
    host.TakeDelivered();
    const size_t steps = host.history.GetStepCount();
    EndQuickEdit(true);
    EXPECT_EQ(cell.GetText(), u"Total");
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    const auto notes = host.TakeDelivered();
    EXPECT_NE(std::find(notes.begin(), notes.end(), RecordingHost::Note{kChangeUndo, nullptr}),
              notes.end());
    EXPECT_EQ(windows.open, 0);
    EXPECT_EQ(windows.focused, 1);
    EXPECT_EQ(GetCurrentQuickEditor(), nullptr);
    // Undo gives the former text back (the cell found again by its path).
    host.history.Undo();
    EXPECT_EQ(grid->CellAt(2, 2).GetText(), u"a\nb");
    // Columns and rows come back from their state texts as cells do.
    EXPECT_EQ(WriteProperty(u"FixedWidth", dsclass::kFreeGridColumn, grid->ColumnAt(2), true), u"");
    EXPECT_EQ(WriteProperty(u"KeepTogether", dsclass::kSection, grid->RowAt(3), false), u"");
    host.history.Undo();
    host.history.Undo();
    EXPECT_FALSE(grid->ColumnAt(2).FixedWidth);
    EXPECT_TRUE(grid->RowAt(3).KeepTogether);
    ASSERT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);

    // Escape, and Enter on an edit the user did not touch: nothing changes.
    const struct {
        bool commit, modified;
    } unchanged[] = {{false, true}, {true, false}};
    for (const auto& k : unchanged) {
        CDSFreeGridCell& c = grid->CellAt(3, 3);
        ASSERT_TRUE(c.StartQuickEdit());
        windows.last->text = u"typed";
        windows.last->modified = k.modified;
        const size_t before = host.history.GetStepCount();
        EndQuickEdit(k.commit);
        EXPECT_EQ(c.GetText(), u"") << k.commit;
        EXPECT_EQ(host.history.GetStepCount(), before);
        EXPECT_EQ(windows.open, 0);
    }

    // A second editor discards the first one's typing.
    ASSERT_TRUE(grid->CellAt(1, 1).StartQuickEdit());
    windows.last->text = u"lost";
    windows.last->modified = true;
    ASSERT_TRUE(grid->CellAt(1, 2).StartQuickEdit());
    EXPECT_EQ(windows.open, 1);
    EXPECT_EQ(grid->CellAt(1, 1).GetText(), u"");
    EXPECT_TRUE(GetCurrentQuickEditor()->Edits(grid->CellAt(1, 2)));
    // A cell that goes away takes its editor with it, uncommitted.
    windows.last->modified = true;
    grid->DeleteRow(1);
    EXPECT_EQ(GetCurrentQuickEditor(), nullptr);
    EXPECT_EQ(windows.open, 0);

    // No editor for a free cell, a data-locked cell, nor without editor windows; an editor
    // that cannot be made leaves the open one as it is.
    CDSFreeGridCell& free = grid->CellAt(4, 4);
    free.SetFreeCell(true);
    EXPECT_FALSE(free.StartQuickEdit());
    CDSFreeGridCell& locked = grid->CellAt(4, 5);
    locked.Lock = kDSLockData;
    EXPECT_FALSE(locked.StartQuickEdit());
    ASSERT_TRUE(grid->CellAt(3, 1).StartQuickEdit());
    windows.refuse = true;
    EXPECT_FALSE(grid->CellAt(3, 2).StartQuickEdit());
    EXPECT_TRUE(GetCurrentQuickEditor()->Edits(grid->CellAt(3, 1)));
    windows.refuse = false;
    EndQuickEdit(false);
    host.windows = nullptr;
    EXPECT_FALSE(grid->CellAt(3, 2).StartQuickEdit());
    host.windows = &windows;

    // The memo dialog: not while the option is off; on, it shows the cell's text and a
    // confirmed text is set with undo.
    CDSFreeGridCell& memo = grid->CellAt(2, 1);
    memo.SetText(u"old");
    EXPECT_FALSE(memo.EditTextInDialog());
    EXPECT_TRUE(dialogs.asked.empty());
    host.options = vxdoEnableQuickEdit;
    dialogs.accept = false;
    const int focusedBefore = windows.focused;
    EXPECT_TRUE(memo.EditTextInDialog());
    EXPECT_EQ(memo.GetText(), u"old");
    EXPECT_EQ(windows.focused, focusedBefore + 1);
    EXPECT_FALSE(free.EditTextInDialog());
    EXPECT_FALSE(locked.EditTextInDialog());
    // A double click in the editor: the typed text first, then the dialog on it.
    dialogs.accept = true;
    dialogs.text = u"from the dialog";
    dialogs.asked.clear();
    ASSERT_TRUE(memo.StartQuickEdit());
    windows.last->text = u"typed";
    windows.last->modified = true;
    const size_t before = host.history.GetStepCount();
    ContinueQuickEditInDialog();
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"memo:typed"}));
    EXPECT_EQ(memo.GetText(), u"from the dialog");
    EXPECT_EQ(host.history.GetStepCount(), before + 2);
    EXPECT_EQ(GetCurrentQuickEditor(), nullptr);
    EXPECT_EQ(windows.open, 0);
    host.dialogs = nullptr;
    host.windows = nullptr;
}

// Selecting a column or row repaints its band, the grid its rectangle with 16 window pixels
// around at any zoom; no window, no repaint. A row lists its uncovered cells in the explorer
// while row x columns stays within 10,000.
TEST_F(DesignFreeGridEditing, SelectionRepaintsAndExplorer) {
    RepaintLog view;
    header->AttachView(&view);
    const auto window = [this](const VXRect& section) {
        const double z = host.zoom;
        const auto w = [z](int32_t v) { return static_cast<int32_t>(v / 256.0 * z + 0.5); };
        return VXRect{w(section.left), w(section.top), w(section.right), w(section.bottom)};
    };
    const auto last = [&view] { return view.rects.empty() ? VXRect{} : view.rects.back(); };
    grid->ColumnAt(3).SetSelectionMark(1);
    EXPECT_EQ(last(), window(grid->GetColumnBand(3)));
    grid->RowAt(2).SetSelectionMark(2);
    EXPECT_EQ(last(), window(grid->GetRowBand(2)));
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        host.zoom = zoom;
        grid->SetSelectionMark(1);
        const VXRect g = window(grid->GetSectionRect());
        EXPECT_EQ(last(), (VXRect{g.left - 16, g.top - 16, g.right + 16, g.bottom + 16}));
        grid->SetSelectionMark(0);
    }
    host.zoom = 1.0;
    header->AttachView(nullptr);
    const size_t repaints = view.rects.size();
    grid->ColumnAt(3).SetSelectionMark(0);
    grid->InvalidateWithMargin();
    EXPECT_EQ(view.rects.size(), repaints);

    // The explorer: columns, then rows each with its uncovered cells under it.
    grid->CellAt(1, 2).ColSpan = 2;
    grid->UpdateLayout();
    host.explorer.clear();
    grid->AddChildrenToExplorerTree(nullptr);
    std::vector<std::string> row1;
    DSTreeItem row1Item = nullptr;
    for (size_t i = 0; i < host.explorer.size(); ++i) {
        const auto& [parent, object] = host.explorer[i];
        if (object == &grid->RowAt(1)) row1Item = reinterpret_cast<DSTreeItem>(i + 1);
        if (row1Item && parent == row1Item) row1.push_back(Name(object));
    }
    EXPECT_EQ(host.explorer.size(), 5u + 5u + 24u);
    EXPECT_EQ(row1,
              (std::vector<std::string>{Name(&grid->CellAt(1, 1)), Name(&grid->CellAt(1, 2)),
                                        Name(&grid->CellAt(1, 4)), Name(&grid->CellAt(1, 5))}));
    // 1,000 columns: row 10 lists its cells (10 x 1,000 = 10,000), row 11 none.
    grid->ColumnCount = 1000;
    grid->RowCount = 12;
    grid->UpdateLayout();
    for (const auto& [row, listed] : {std::pair{10, 1000u}, std::pair{11, 0u}}) {
        host.inspector.clear();
        grid->RowAt(row).AddChildrenToInspectorList();
        EXPECT_EQ(host.inspector.size(), listed) << row;
    }
}

// A 5 x 5 grid at 100 %: merged (1,2)..(2,3) without inner lines, column 4 highlighted, the move
// handle while edited, row 5 locked with its mark; looked at in shots/designer/freegrid.png.
TEST_F(DesignFreeGridEditing, Picture) {
    grid->SetBounds(Px(30), Px(30), Px(300), Px(120));
    for (int32_t c = 1; c <= 5; ++c) grid->ColumnAt(c).SetWidth(Px(70));
    grid->CellAt(1, 2).ColSpan = 2;
    grid->CellAt(1, 2).RowSpan = 2;
    grid->CellAt(1, 2).SetText(u"Merged");
    grid->CellAt(4, 1).SetText(u"Total");
    grid->RowAt(5).Lock = kDSLockLayout;
    grid->UpdateLayout();
    grid->ColumnAt(4).Select(false);
    host.edited = grid;
    CvxCairoImageGraphics g(&report.GetFontPool(), 420, 200);
    g.FillRect({0, 0, 420 * 256, 200 * 256}, 0xFFFFFF);
    PaintOnSurface(report, g, 0, 0, [&] { grid->DrawWithSelection(); });
    const std::string shot = WriteShot(g, "freegrid.png");
    ASSERT_NE(shot, "");
    const auto X = [](int32_t design) { return (design + 128) / 256; };
    // No line inside the merged area: the pixels along column 2's right edge in row 1 are the
    // background; the same edge in row 4 shows the column line.
    const int32_t edge = X(Right(2)) ;
    int inner = 0, outer = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        if (PixelAt(g, edge + dx, X(MidY(1))) != 0xFFFFFF) ++inner;
        if (PixelAt(g, edge + dx, X(MidY(4))) != 0xFFFFFF) ++outer;
    }
    EXPECT_EQ(inner, 0);
    EXPECT_GT(outer, 0);
    // Column 4 highlighted: white inverted by 0x202040 (blue 0x20, green 0x20, red 0x40).
    EXPECT_EQ(PixelAt(g, X(MidX(4)), X(MidY(5)) - 2), 0xDFDFBFu);
    EXPECT_EQ(PixelAt(g, X(MidX(5)), X(MidY(5)) - 2), 0xFFFFFFu);
    // The move handle: a white square framed in dark grey at the grid's top-left.
    const VXRect h = grid->GetMoveHandleRect();
    EXPECT_EQ(PixelAt(g, X(h.left), X(h.top) + 3), 0x404040u);
    // Row 5's lock mark left of the grid at the row's middle.
    const int32_t lockX = X(grid->GetPaddedRect().left - 1792 + kLockMarkWidth / 2);
    const int32_t lockY = X(MidY(5));
    bool body = false;
    for (int dy = -3; dy <= 3 && !body; ++dy)
        body = PixelAt(g, lockX, lockY + dy) == GetDesignPalette().lockBody;
    EXPECT_TRUE(body);
    host.edited = nullptr;

    // Selected and not edited: the hatched frame, seven pixels from 2 inside to 4 outside the
    // grid's left edge, black and white along it; the grey background beyond.
    grid->ColumnAt(4).SetSelectionMark(0);
    grid->SetSelectionMark(1);
    CvxCairoImageGraphics s(&report.GetFontPool(), 420, 200);
    s.FillRect({0, 0, 420 * 256, 200 * 256}, 0xC0C0C0);
    PaintOnSurface(report, s, 0, 0, [&] { grid->DrawWithSelection(); });
    ASSERT_NE(WriteShot(s, "freegrid_selected.png"), "");
    const int32_t left = X(grid->GetSectionRect().left);
    const int32_t y0 = X(MidY(2)) - 5;  // clear of the handle at the middle of the edge
    for (int32_t x = left - 4; x <= left + 2; ++x) {
        int black = 0, white = 0;
        for (int32_t y = y0; y < y0 + 10; ++y) {
            black += PixelAt(s, x, y) == 0x000000u;
            white += PixelAt(s, x, y) == 0xFFFFFFu;
        }
        EXPECT_GE(black, 4) << x - left;
        EXPECT_GE(white, 4) << x - left;
    }
    EXPECT_EQ(PixelAt(s, left - 5, y0), 0xC0C0C0u);
}

}  // namespace freegridedit_test
