// What the display tree needs of the window that shows it: the viewer's settings, the host
// window (invalidation, cursor, system colours and metrics, focus, the viewer's events and
// status, the next batch of records, the search) and one scroll bar per grid direction. The
// viewer control and its view window implement them on the window system; the windowless
// versions here keep the state they are given, for tests and for drawing a display into a
// picture without windows.
//
// Coordinates handed to the host are window pixels; the display tree itself works in display
// units of 1/256 pixel. Colours are 0x00BBGGRR. Nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/graphics/geometry.h"

namespace vexil {

class CDispDetailGrid;

// The viewer properties the display tree reads (the defaults of a new viewer).
struct VXDisplaySettings {
    int32_t BorderStyle = 1;  // 1 fixed 3D, 2 fixed single, 3 none
    int32_t LeftGap = 0;
    int32_t RightGap = 0;
    int32_t TopGap = 0;
    int32_t BottomGap = 0;
    // 0 no paging, negative automatic pages, positive that many row entries per page.
    int32_t RowsPerPage = 0;
    bool ShowHeader = true;
    bool ShowFooter = true;
    bool Resortable = false;
    bool ResortCaseSensitive = false;
    bool ResortDefaultAsc = true;
    bool GridTitle3D = false;
    bool Searchable = true;
    bool GridCenterView = true;
    bool GridCanShrink = true;
    bool ResizeToFit = false;
    bool ShowPreviewLine = false;
    bool AlwaysShowSelection = true;
    bool ToPostColumnLayout = false;
    bool AlwaysShowHScrollBar = false;
    bool AlwaysShowVScrollBar = false;
    bool ColumnMove = true;
    bool ColumnResize = true;
    bool RowSelection = true;
    bool SelectionFollowScroll = false;
    // The system colours COLOR_WINDOW, COLOR_HIGHLIGHT and COLOR_HIGHLIGHTTEXT at construction
    // (the windowless host's defaults).
    uint32_t BackgroundColor = 0xFFFFFF;
    uint32_t SelectionBackColor = 0xD77800;
    uint32_t SelectionForeColor = 0xFFFFFF;
    // Batches of records: no further batch will be asked for; the total the host expects (-1
    // unknown).
    bool BatchFinished = true;
    int32_t TotalRecord = -1;
};

// System colour indexes (the platform's COLOR_ numbers).
enum VXDispSysColor : int32_t {
    kDispColorWindow = 5,
    kDispColorHighlight = 13,
    kDispColorHighlightText = 14,
    kDispColorBtnFace = 15,
    kDispColor3DLight = 22,
};

// System metric indexes (the platform's SM_ numbers), in pixels.
enum VXDispSysMetric : int32_t {
    kDispCxVScroll = 2,
    kDispCyHScroll = 3,
    kDispCxDrag = 68,
    kDispCyDrag = 69,
};

// The cursors the display tree asks for. 1-5 are the display cursor values of templates (arrow,
// magnify, finger, affirm, negative); the two others are the column sizing and dragging cursors.
enum VXDispCursorKind : int32_t {
    kDispCursorNone = 0,
    kDispCursorArrow = 1,
    kDispCursorMagnify = 2,
    kDispCursorFinger = 3,
    kDispCursorAffirm = 4,
    kDispCursorNegative = 5,
    kDispCursorSizeWE = 6,
    kDispCursorDragColumn = 7,
};

// A line drawn straight onto the window outside painting with an inverting pen, so that drawing
// it twice restores the window (the drag marker and the resize line of columns). Pixels.
struct VXFeedbackLine {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    int32_t penWidth = 1;  // pixels
    uint32_t penColor = 0;
    bool operator==(const VXFeedbackLine&) const = default;
};

// One scroll bar window of a grid. Positions, ranges and pages are in the grid's scroll units
// (columns or row entries); placement in window pixels.
class IvxDispScrollBar {
public:
    virtual ~IvxDispScrollBar();
    virtual void Show(bool shown) = 0;
    virtual bool IsShown() const = 0;
    virtual void Place(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetRange(int32_t minimum, int32_t maximum, int32_t page) = 0;
    virtual int32_t GetMinimum() const = 0;
    virtual int32_t GetMaximum() const = 0;
    virtual int32_t GetPage() const = 0;
    virtual int32_t GetPos() const = 0;
    virtual void SetPos(int32_t pos) = 0;
    // The thumb's position while it is dragged.
    virtual int32_t GetTrackPos() const = 0;
};

// The viewer control and its view window, as the display tree sees them.
class IvxDisplayHost {
public:
    virtual ~IvxDisplayHost();
    virtual VXDisplaySettings& GetSettings() = 0;
    // Repaint a rectangle of the window (pixels).
    virtual void Invalidate(const RECT& pixels, bool erase) = 0;
    virtual void SetCursor(int32_t kind) = 0;
    virtual uint32_t GetSysColor(int32_t index) = 0;
    virtual int32_t GetSystemMetric(int32_t index) = 0;
    // The system's wheel setting: lines per notch, -1 a screen at a time.
    virtual int32_t GetWheelScrollLines() = 0;
    // The viewer's window has the keyboard focus.
    virtual bool HasFocus() = 0;
    // The view window's grids: a grid registers itself when it is built, and the one that took
    // the last mouse press has the keyboard.
    virtual void RegisterGrid(CDispDetailGrid* grid) = 0;
    virtual void UnregisterGrid(CDispDetailGrid* grid) = 0;
    virtual bool IsKeyboardGrid(const CDispDetailGrid* grid) = 0;
    // A scroll bar window of the view window, hidden until it is shown.
    virtual std::unique_ptr<IvxDispScrollBar> CreateScrollBar(bool vertical) = 0;
    // A line drawn with the inverting pen (drawn again it is erased).
    virtual void DrawFeedbackLine(const VXFeedbackLine& line) = 0;
    // Waits before the next step of a column scrolled while a column is dragged.
    virtual void Pause(int32_t milliseconds) = 0;

    // The viewer's events and requests.
    virtual void FireColumnLayoutChange() = 0;
    virtual void FireSelectionCellChange(int32_t oldRow, int32_t oldColumn) = 0;
    // StatusChange is fired and the toolbar brought up to date.
    virtual void NotifyStatusChange() = 0;
    virtual void UpdateToolbarState() = 0;
    // The host appends the next batch of records (BatchFetchRecord) and the viewer refreshes the
    // grid's rows.
    virtual void FetchNextBatch() = 0;
    // Ctrl+F: the search dialog with the text; F3: the search again.
    virtual void OpenSearch(const std::u16string& text) = 0;
    virtual void SearchAgain(bool showMessages) = 0;
};

class CvxWindowlessDisplayHost;

class CvxWindowlessScrollBar : public IvxDispScrollBar {
public:
    // `owner` (may be null) lists the bar until the bar is destroyed.
    CvxWindowlessScrollBar(CvxWindowlessDisplayHost* owner, bool vertical);
    ~CvxWindowlessScrollBar() override;
    CvxWindowlessScrollBar(const CvxWindowlessScrollBar&) = delete;
    CvxWindowlessScrollBar& operator=(const CvxWindowlessScrollBar&) = delete;

    void Show(bool shown) override { shown_ = shown; }
    bool IsShown() const override { return shown_; }
    void Place(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetRange(int32_t minimum, int32_t maximum, int32_t page) override;
    int32_t GetMinimum() const override { return minimum_; }
    int32_t GetMaximum() const override { return maximum_; }
    int32_t GetPage() const override { return page_; }
    int32_t GetPos() const override { return pos_; }
    // Clamped into the range as the platform's bar clamps it (minimum .. maximum - page + 1).
    void SetPos(int32_t pos) override;
    int32_t GetTrackPos() const override { return track_ < 0 ? pos_ : track_; }
    void SetTrackPos(int32_t pos) { track_ = pos; }

    RECT placement;  // x, y, x + width, y + height
    bool IsVertical() const { return vertical_; }

private:
    CvxWindowlessDisplayHost* owner_;
    bool vertical_;
    bool shown_ = false;
    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    int32_t page_ = 0;
    int32_t pos_ = 0;
    int32_t track_ = -1;
};

// A host without windows: it keeps what it is told (invalidated rectangles, the cursor, the
// feedback lines, the events) for tests and the shot tool. Colours and metrics are the
// platform's defaults; focus is off until set.
class CvxWindowlessDisplayHost : public IvxDisplayHost {
public:
    VXDisplaySettings& GetSettings() override { return settings; }
    void Invalidate(const RECT& pixels, bool erase) override;
    void SetCursor(int32_t kind) override { cursor = kind; }
    uint32_t GetSysColor(int32_t index) override;
    int32_t GetSystemMetric(int32_t index) override;
    int32_t GetWheelScrollLines() override { return wheelScrollLines; }
    bool HasFocus() override { return focus; }
    void RegisterGrid(CDispDetailGrid* grid) override;
    void UnregisterGrid(CDispDetailGrid* grid) override;
    bool IsKeyboardGrid(const CDispDetailGrid* grid) override;
    std::unique_ptr<IvxDispScrollBar> CreateScrollBar(bool vertical) override;
    void DrawFeedbackLine(const VXFeedbackLine& line) override { feedbackLines.push_back(line); }
    void Pause(int32_t milliseconds) override { pausedMilliseconds += milliseconds; }
    void FireColumnLayoutChange() override { ++columnLayoutChanges; }
    void FireSelectionCellChange(int32_t oldRow, int32_t oldColumn) override;
    void NotifyStatusChange() override { ++statusChanges; }
    void UpdateToolbarState() override { ++toolbarUpdates; }
    void FetchNextBatch() override;
    void OpenSearch(const std::u16string& text) override;
    void SearchAgain(bool showMessages) override { ++searchesAgain; }

    // The bar of that direction made last and not yet destroyed; null when none.
    CvxWindowlessScrollBar* LastScrollBar(bool vertical) const;
    // A bar tells the host it is made or destroyed.
    void NoteScrollBar(CvxWindowlessScrollBar* bar, bool alive);
    // The invalidated rectangles since the last call, joined into one list.
    std::vector<RECT> TakeInvalidated();

    VXDisplaySettings settings;
    int32_t cursor = 0;
    bool focus = false;
    int32_t wheelScrollLines = 3;
    std::vector<RECT> invalidated;
    std::vector<VXFeedbackLine> feedbackLines;
    std::vector<CDispDetailGrid*> grids;
    CDispDetailGrid* keyboardGrid = nullptr;
    int32_t pausedMilliseconds = 0;
    int32_t columnLayoutChanges = 0;
    std::vector<std::pair<int32_t, int32_t>> selectionChanges;
    int32_t statusChanges = 0;
    int32_t toolbarUpdates = 0;
    int32_t fetches = 0;
    std::vector<std::u16string> searchesOpened;
    int32_t searchesAgain = 0;
    // Called by FetchNextBatch (a test appends records there); may be null.
    void (*onFetch)(void* user) = nullptr;
    void* onFetchUser = nullptr;

private:
    std::vector<CvxWindowlessScrollBar*> bars_;
};

}  // namespace vexil
