// Splitter windows: two panes (child windows) beside each other with a bar between them that the
// user drags. A vertical splitter has a vertical bar (panes left and right), a horizontal one a
// horizontal bar (panes top and bottom). The position is the bar's offset from the left (top)
// edge in pixels; -1 until it is first set.
//
// Dragging follows the system's full-window-drag setting (SPI_GETDRAGFULLWINDOWS, read when the
// window is made and when the setting changes): on, the panes follow the mouse; off, a ghost bar
// is drawn inverted (XOR) where the bar would go and the panes move once on release (Esc puts the
// bar back). When the splitter is resized the bar keeps its relative place (SPLIT_PROPORTIONAL),
// its distance from the right or bottom (SPLIT_RIGHTALIGNED), or from the left. A single-pane
// mode shows one pane over the whole window. A collapse button on the bar (SetCollapseButton)
// folds one pane away and brings it back; it holds the mouse capture while the pointer is over it.
//
// What the panes send their parent (WM_COMMAND, WM_NOTIFY) goes on to the splitter's parent.
//
// Subclasses paint the bar themselves (DrawSplitterBar) and the collapse button
// (DrawCollapseButton).
#pragma once

#include <cstdint>

#include "ui/core/window.h"
#include "ui/gdi/dc.h"

namespace vexil::ui {

constexpr uint32_t SPLIT_PROPORTIONAL = 0x0001;
constexpr uint32_t SPLIT_NONINTERACTIVE = 0x0002;
constexpr uint32_t SPLIT_RIGHTALIGNED = 0x0004;
constexpr uint32_t SPLIT_BOTTOMALIGNED = SPLIT_RIGHTALIGNED;
constexpr int SPLIT_PANE_LEFT = 0;
constexpr int SPLIT_PANE_TOP = 0;
constexpr int SPLIT_PANE_RIGHT = 1;
constexpr int SPLIT_PANE_BOTTOM = 1;
constexpr int SPLIT_PANE_NONE = -1;

// Registers a splitter class (double clicks, the window colour, the arrow cursor) once; the
// viewer's "VX_SplitterWindow" and the designer's "VXDesSplitter" are two such names.
bool RegisterSplitterClass(const char16_t* name);

class SplitterWindow : public Window {
public:
    explicit SplitterWindow(bool vertical) : vertical_(vertical) {}

    // A visible child of `parent` of the class `className` (registered here when it is not).
    HWnd Create(HWnd parent, const Rect& rect, const char16_t* className, uint32_t style = 0);

    bool vertical() const { return vertical_; }
    void SetPanes(HWnd first, HWnd second, bool update = true);
    HWnd GetPane(int pane) const { return pane == 0 ? panes_[0] : panes_[1]; }
    // Clamps the position between the minimum pane sizes; -1 puts the bar in the middle. False
    // before the window has a size.
    bool SetSplitterPos(int32_t pos = -1, bool update = true);
    int32_t GetSplitterPos() const { return pos_; }
    // The first time the window is wider (higher) than 50 pixels, the bar goes to `percent` of
    // it, at most `maxPos`; never again after that.
    void SetInitialPosition(int percent, int32_t maxPos);
    bool placed() const { return placed_; }
    bool SetSinglePaneMode(int pane = SPLIT_PANE_NONE);
    int GetSinglePaneMode() const { return single_; }
    uint32_t SetSplitterExtendedStyle(uint32_t style, uint32_t mask = 0);
    uint32_t GetSplitterExtendedStyle() const { return exStyle_; }
    void SetBarWidth(int32_t width) { bar_ = width > 0 ? width : 1; }
    int32_t barWidth() const { return bar_; }
    void SetMinPaneSize(int32_t size) { minPane_ = size > 0 ? size : 0; }
    void SetFullDrag(bool on) { fullDrag_ = on; }
    bool fullDrag() const { return fullDrag_; }
    // The bar in client coordinates (empty without a position or in single-pane mode).
    Rect GetSplitterBarRect() const;
    // A button of `length` pixels in the middle of the bar; a click folds the pane `side` away
    // (the bar goes to that edge) and the next brings it back to where it was.
    void SetCollapseButton(bool on, int side = SPLIT_PANE_RIGHT, int32_t length = 50);
    Rect GetCollapseButtonRect() const;
    bool collapseHot() const { return hot_; }
    bool dragging() const { return dragging_; }

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override;
    // The bar's painting: the button face with a raised edge on each long side.
    virtual void DrawSplitterBar(HDc hdc, const Rect& bar);
    // state 0 normal, 1 hot, 2 pressed.
    virtual void DrawCollapseButton(HDc hdc, const Rect& button, int state);
    // The collapse button released on it: folds or unfolds.
    virtual void OnCollapseButtonClick();
    void UpdateLayout();

private:
    int32_t Extent() const;  // the client width (height for a horizontal splitter)
    int32_t Clamp(int32_t pos) const;
    void Paint(HDc hdc);
    void DrawGhost(int32_t pos);
    void EndDrag(bool apply);

    bool vertical_;
    HWnd panes_[2];
    int32_t pos_ = -1;
    int32_t bar_ = 4;
    int32_t minPane_ = 0;
    uint32_t exStyle_ = SPLIT_PROPORTIONAL;
    int single_ = SPLIT_PANE_NONE;
    bool fullDrag_ = true;
    // The proportional place, in 1/10000 of the extent, and the extent it was taken at.
    int32_t proportion_ = -1;
    int32_t extent_ = 0;
    int initialPercent_ = 0;
    int32_t initialMax_ = 0;
    bool placed_ = false;
    // Dragging.
    bool dragging_ = false;
    int32_t grab_ = 0;     // where on the bar it was taken
    int32_t pending_ = -1;  // the ghost's place
    int32_t ghost_ = -1;    // where the ghost is drawn now
    HWnd focusSave_;
    // The collapse button.
    bool collapse_ = false;
    int collapseSide_ = SPLIT_PANE_RIGHT;
    int32_t collapseLength_ = 50;
    bool hot_ = false;
    bool pressed_ = false;
    int32_t remembered_ = 0;
};

}  // namespace vexil::ui
