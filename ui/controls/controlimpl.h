// What the controls share inside the window system: the per-window state objects behind their
// class procedures, their font, their notifications and colours, and the scroll bar's model
// that the scroll bar control and the windows' own bars both draw and drive.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/controls.h"
#include "ui/core/window.h"
#include "ui/gdi/dc.h"

namespace vexil::ui::controls {

// The state of one control window, made at WM_NCCREATE by its class procedure and ended once
// WM_NCDESTROY has been handled (after the outermost message of the window returns). It lives
// on the window's thread.
class ControlState {
public:
    virtual ~ControlState() = default;
    // What the class procedure does with a message (DefWindowProc for what it leaves).
    virtual LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) = 0;

    int depth = 0;
    bool finished = false;
};

// The class procedure's body: finds (or at WM_NCCREATE makes with `make`) the window's state and
// hands it the message.
LResult DispatchToState(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam,
                        ControlState* (*make)());
template <class T>
LResult ControlProc(void*, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    return DispatchToState(hwnd, message, wParam, lParam,
                           []() -> ControlState* { return new T(); });
}
// The state of a control window of this thread, or null.
ControlState* FindState(HWnd hwnd);

// Registers a control class with its procedure (a class already there counts as done).
bool RegisterControlClass(const char16_t* name, Procedure proc, uint32_t classStyle,
                          HCursor cursor = 32512);
// Each control file's class.
bool RegisterStaticClass();
bool RegisterButtonClass();
bool RegisterListBoxClass();
bool RegisterScrollBarClass();
bool RegisterProgressClass();

// The font a control draws with: the one WM_SETFONT gave, else DEFAULT_GUI_FONT.
HFont ControlFont(HFont set);
// The height of a row of text in the font (ControlFont's): its cell height and 2 pixels; 16
// when it cannot be measured.
int32_t TextRowHeight(HWnd hwnd, HFont font);
// WM_COMMAND with the control's id and `code` to its parent.
void NotifyParent(HWnd control, uint32_t code);
// Asks the parent for the control's colours (`message`: WM_CTLCOLORSTATIC, ...) after setting
// the text colour `textIndex` and the background colour `backIndex` on the device context; the
// parent's brush, else the stock brush of `backIndex`.
HBrush ControlColours(HWnd control, HDc hdc, uint32_t message, int textIndex, int backIndex);

// Paints the control: `paint(hdc, bounds)` between BeginPaint and EndPaint, `bounds` those of
// what is to be painted.
template <class F>
void PaintControl(HWnd hwnd, F&& paint) {
    PaintDc ps;
    if (HDc hdc = BeginPaint(hwnd, &ps)) {
        paint(hdc, ps.paint);
        EndPaint(hwnd, &ps);
    }
}
// WM_DRAWITEM to the control's parent: part `itemId` (ODA_DRAWENTIRE) in `rc` with `state`.
void SendDrawItem(HWnd control, uint32_t ctlType, uint32_t itemId, uint32_t state, HDc hdc,
                  const Rect& rc, uintptr_t itemData = 0);

// A control's text as its window keeps it.
std::u16string ControlText(HWnd hwnd);
// The messages every control answers alike: WM_SETFONT / WM_GETFONT on `font`, redrawing on
// WM_SETTEXT and WM_ENABLE, no background erasing. True when `message` was one of them.
bool HandleCommonMessage(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam, HFont* font,
                         LResult* result);

// ---- The scroll bar's model: range, page, position and the thumb's track, its parts' places
// in a bar rectangle, its painting, and the mouse's pressing and dragging, which send the
// requests (WM_VSCROLL / WM_HSCROLL) to `notify` with `control` as lParam.
class ScrollBarModel {
public:
    enum Part { kNone, kArrowLow, kPageLow, kThumb, kPageHigh, kArrowHigh };

    explicit ScrollBarModel(bool vertical) : vertical_(vertical) {}

    bool vertical() const { return vertical_; }
    // Applies what the mask names; returns the position.
    int32_t Set(const ScrollInfo& info);
    void Get(ScrollInfo* info) const;
    int32_t pos() const { return pos_; }
    int32_t LargestPos() const;
    // Whether there is anything to scroll (a range wider than the page).
    bool CanScroll() const;
    bool tracking() const { return pressed_ == kThumb; }

    // The parts in the bar rectangle `bar`.
    Rect PartRect(const Rect& bar, Part part) const;
    Part HitTest(const Rect& bar, Point p) const;
    // Draws the bar: arrows, track (`track` brush) and thumb; `enabled` false draws it inactive.
    void Paint(HDc hdc, const Rect& bar, HBrush track, bool enabled) const;

    // The mouse on the bar (points in the same coordinates as `bar`): a press starts the
    // request of the part under it (repeated by Repeat while it is held over it) or the thumb's
    // drag; a move drags the thumb; the release ends with SB_THUMBPOSITION (after a drag) and
    // SB_ENDSCROLL. Press and Release answer whether anything is under way.
    bool Press(const Rect& bar, Point p, HWnd notify, LParam control);
    void Move(const Rect& bar, Point p);
    void Release();
    // The held part's request again (the timer of a held arrow or page); false when the press
    // is over.
    bool Repeat();
    bool pressing() const { return pressed_ != kNone; }
    Part pressed() const { return pressed_; }
    bool overPressed() const { return over_; }

private:
    // A bar rectangle's measures along the bar: its length, its thickness, each arrow's length
    // and the track's between them.
    struct Measures {
        int32_t length, thickness, arrow, track;
    };
    Measures Measure(const Rect& bar) const;
    void Send(uint32_t request, int32_t position) const;
    // The thumb's length and offset from the track's start in a track of `track` pixels (as
    // long as the bar is thick without a page).
    void Thumb(int32_t track, int32_t thickness, int32_t* length, int32_t* offset) const;

    bool vertical_;
    int32_t min_ = 0, max_ = 0;
    uint32_t page_ = 0;
    int32_t pos_ = 0, trackPos_ = 0;
    Part pressed_ = kNone;
    bool over_ = false;
    Rect pressBar_;
    Point last_;
    int32_t grab_ = 0;  // where in the thumb it was taken
    HWnd notify_;
    LParam control_ = 0;
};

// The timer of a held scroll bar part: first after 300 ms, then every 50 ms.
constexpr uintptr_t kScrollRepeatTimer = 0x5CB0;
constexpr uint32_t kScrollFirstDelay = 300;
constexpr uint32_t kScrollRepeatDelay = 50;

// A list box's own paint and geometry helpers are its file's; the windows' own bars (SB_VERT,
// SB_HORZ) are kept by scrollbar.cpp for any window whose thread sets them.

}  // namespace vexil::ui::controls
