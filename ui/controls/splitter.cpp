// Splitter windows: the panes' layout, the bar's dragging (full or with a ghost bar), the
// proportional resizing, the single-pane mode and the collapse button.
#include "ui/controls/splitter.h"

#include <algorithm>

#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"

namespace vexil::ui {

// Divides a window between two child panes with a movable bar, and handles the layout, painting
// and mouse work for it. Changes of place go through SetSplitterPos, which clamps the position,
// records it with its share of the current extent and lays the panes out unless told not to.
// WM_SIZE derives a new position from those records, while the mouse messages move the bar
// directly or move a ghost that EndDrag turns into a position. Until a first position is set,
// two-pane layout and painting do nothing. Hovering over the collapse button and dragging the bar
// both hold the mouse capture, so their flags must be cleared before it is released.
bool RegisterSplitterClass(const char16_t* name) {
    WindowClass existing;
    if (GetClassInfo(name, &existing)) return true;
    WindowClass cls;
    cls.name = name;
    cls.style = CS_DBLCLKS;
    cls.background = SysColorBackground(COLOR_WINDOW);
    RegisterClass(cls);
    return GetClassInfo(name, &existing);
}

HWnd SplitterWindow::Create(HWnd parent, const Rect& rect, const char16_t* className,
                            uint32_t style) {
    // The class must exist before the window is made, so a failed registration returns an empty
    // handle without trying.
    if (!RegisterSplitterClass(className)) return HWnd{};
    CreateParams p;
    p.className = className;
    p.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | style;
    p.parent = parent;
    p.Place(rect);
    return Window::Create(p);
}

int32_t SplitterWindow::Extent() const {
    Rect c;
    if (!GetClientRect(hwnd(), &c)) return 0;
    return vertical_ ? c.Width() : c.Height();
}

// With extent 200, a 4 pixel bar and a minimum of 30, the range is 30 to 166. With extent 50, hi
// is 16 and the lower bound drops to 16 as well, because std::clamp needs its low bound not above
// its high one. Too small a window therefore shortens the first pane, too.
int32_t SplitterWindow::Clamp(int32_t pos) const {
    const int32_t extent = Extent();
    const int32_t hi = std::max(0, extent - bar_ - minPane_);
    return std::clamp(pos, std::min(minPane_, hi), hi);
}

// Takes windows with any parent and moves them under the splitter, since the layout places panes
// in its client coordinates. The panes replaced here are neither hidden nor destroyed; that is
// left to the caller.
void SplitterWindow::SetPanes(HWnd first, HWnd second, bool update) {
    panes_[0] = first;
    panes_[1] = second;
    for (HWnd pane : panes_)
        if (pane && GetParent(pane) != hwnd()) SetParent(pane, hwnd());
    if (update) UpdateLayout();
}

bool SplitterWindow::SetSplitterPos(int32_t pos, bool update) {
    const int32_t extent = Extent();
    // Without a size nothing is changed, so an earlier position, proportion and extent survive.
    if (extent <= 0) return false;
    // In an extent of 400 with a 4 pixel bar this gives 198, which is stored below as proportion
    // 4950.
    if (pos < 0) pos = (extent - bar_) / 2;
    pos_ = Clamp(pos);
    // The product is taken in 64 bits because a position above 214748 times 10000 would overflow
    // 32.
    proportion_ = extent > 0 ? static_cast<int32_t>(static_cast<int64_t>(pos_) * 10000 / extent) : -1;
    extent_ = extent;
    if (update) {
        UpdateLayout();
        InvalidateRect(hwnd(), nullptr, true);
    }
    return true;
}

// Keeps both values so that WM_SIZE can apply them later if the window is still too small now.
// With extent 1000, 30 percent and maxPos 250 the bar goes to 250, not 300. Only these two places
// set placed_; a plain SetSplitterPos does not.
void SplitterWindow::SetInitialPosition(int percent, int32_t maxPos) {
    initialPercent_ = percent;
    initialMax_ = maxPos;
    const int32_t extent = Extent();
    if (!placed_ && extent > 50) {
        placed_ = true;
        SetSplitterPos(std::min(extent * percent / 100, maxPos));
    }
}

// The bar's position is left alone, so going back to SPLIT_PANE_NONE restores the former division.
// single_ must be set before UpdateLayout, which chooses its layout by it.
bool SplitterWindow::SetSinglePaneMode(int pane) {
    if (pane != SPLIT_PANE_NONE && pane != 0 && pane != 1) return false;
    single_ = pane;
    for (int i = 0; i < 2; ++i)
        if (panes_[i]) ShowWindow(panes_[i], pane == SPLIT_PANE_NONE || pane == i ? SW_SHOWNA : SW_HIDE);
    UpdateLayout();
    InvalidateRect(hwnd(), nullptr, true);
    return true;
}

// A zero mask replaces the whole style; otherwise only the masked bits change. From 0x1, style 0x4
// with mask 0x5 gives 0x4. Nothing is laid out here: the alignment bits are next read on a resize.
uint32_t SplitterWindow::SetSplitterExtendedStyle(uint32_t style, uint32_t mask) {
    const uint32_t old = exStyle_;
    exStyle_ = mask ? (exStyle_ & ~mask) | (style & mask) : style;
    return old;
}

Rect SplitterWindow::GetSplitterBarRect() const {
    Rect c;
    if (pos_ < 0 || single_ != SPLIT_PANE_NONE || !GetClientRect(hwnd(), &c)) return Rect{};
    return vertical_ ? Rect{pos_, 0, pos_ + bar_, c.bottom} : Rect{0, pos_, c.right, pos_ + bar_};
}

void SplitterWindow::SetCollapseButton(bool on, int side, int32_t length) {
    collapse_ = on;
    collapseSide_ = side;
    collapseLength_ = length > 0 ? length : 50;
    InvalidateRect(hwnd(), nullptr, false);
}

// Centred along the bar and as thick as it: on a vertical bar 300 high, a length of 50 gives 125
// to 175.
Rect SplitterWindow::GetCollapseButtonRect() const {
    const Rect bar = GetSplitterBarRect();
    if (!collapse_ || bar.IsEmpty()) return Rect{};
    if (vertical_) {
        const int32_t top = (bar.top + bar.bottom - collapseLength_) / 2;
        return Rect{bar.left, top, bar.right, top + collapseLength_};
    }
    const int32_t left = (bar.left + bar.right - collapseLength_) / 2;
    return Rect{left, bar.top, left + collapseLength_, bar.bottom};
}

void SplitterWindow::UpdateLayout() {
    Rect c;
    if (!GetClientRect(hwnd(), &c)) return;
    if (single_ != SPLIT_PANE_NONE) {
        if (HWnd p = panes_[single_]) SetWindowPos(p, HWnd{}, 0, 0, c.right, c.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // Before the first position the panes keep whatever rectangles they had.
    if (pos_ < 0) return;
    const Rect first = vertical_ ? Rect{0, 0, pos_, c.bottom} : Rect{0, 0, c.right, pos_};
    const Rect second = vertical_ ? Rect{pos_ + bar_, 0, c.right, c.bottom}
                                  : Rect{0, pos_ + bar_, c.right, c.bottom};
    const Rect rects[2] = {first, second};
    // In a window narrower than the bar the second rectangle comes out negative: extent 2 with a 4
    // pixel bar gives a width of -2, which is passed on as 0.
    for (int i = 0; i < 2; ++i)
        if (HWnd p = panes_[i])
            SetWindowPos(p, HWnd{}, rects[i].left, rects[i].top, std::max(0, rects[i].Width()),
                         std::max(0, rects[i].Height()), SWP_NOZORDER | SWP_NOACTIVATE);
}

void SplitterWindow::DrawSplitterBar(HDc hdc, const Rect& bar) {
    FillRect(hdc, bar, GetSysColorBrush(COLOR_BTNFACE));
    Rect edge = bar;
    DrawEdge(hdc, &edge, EDGE_RAISED, vertical_ ? (BF_LEFT | BF_RIGHT) : (BF_TOP | BF_BOTTOM));
}

void SplitterWindow::DrawCollapseButton(HDc hdc, const Rect& button, int state) {
    FillRect(hdc, button, GetSysColorBrush(state == 1 ? COLOR_3DLIGHT : COLOR_BTNSHADOW));
    // An arrow towards where a click moves the bar.
    const bool folded = collapseSide_ == SPLIT_PANE_RIGHT ? Extent() - pos_ - bar_ < 40 : pos_ < 40;
    // An open right pane gives true, so the arrow points right, where the pane will fold; once
    // folded it points back left. For the left pane both are reversed.
    const bool towardsEnd = (collapseSide_ == SPLIT_PANE_RIGHT) != folded;
    const int32_t cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    const HBrush mark = GetSysColorBrush(state == 2 ? COLOR_HIGHLIGHT : COLOR_BTNTEXT);
    // The null pen keeps Polygon from outlining the arrow, so only the brush colour shows.
    const HPen nullPen = HPen{{GetStockObject(NULL_PEN).value}};
    const HPen op = SelectObject(hdc, nullPen);
    const HBrush ob = SelectObject(hdc, mark);
    if (vertical_) {
        // The sign of d decides which way the tip points: at centre (10, 50), d = 2 gives (8, 46),
        // (12, 50), (8, 54), with the tip on the right.
        const int32_t d = towardsEnd ? 2 : -2;
        const Point arrow[] = {{cx - d, cy - 4}, {cx + d, cy}, {cx - d, cy + 4}};
        Polygon(hdc, arrow, 3);
    } else {
        const int32_t d = towardsEnd ? 2 : -2;
        const Point arrow[] = {{cx - 4, cy - d}, {cx, cy + d}, {cx + 4, cy - d}};
        Polygon(hdc, arrow, 3);
    }
    // The caller's brush and pen go back into the device context, which outlives this call.
    SelectObject(hdc, ob);
    SelectObject(hdc, op);
}

// Measures how much of the foldable side is open and takes less than 40 pixels as folded. With
// extent 600, a 4 pixel bar, no minimum pane size and the right pane folding, a click at 400
// remembers 400 and moves the bar to 596; the next click finds 4 open and returns to 400.
void SplitterWindow::OnCollapseButtonClick() {
    const int32_t extent = Extent();
    const int32_t open = collapseSide_ == SPLIT_PANE_RIGHT ? extent - pos_ : pos_;
    int32_t next;
    if (open >= 40) {
        remembered_ = pos_;
        next = collapseSide_ == SPLIT_PANE_RIGHT ? extent - bar_ : 0;
    } else {
        next = remembered_;
        // The remembered place is in pixels and may no longer suit the window: 400 in an extent
        // now 420 would open just 20, so two thirds, 280, is used. For the left side, the initial
        // 0 likewise leads to one third.
        if (collapseSide_ == SPLIT_PANE_RIGHT && extent - next < 40) remembered_ = next = extent * 2 / 3;
        if (collapseSide_ != SPLIT_PANE_RIGHT && next < 40) remembered_ = next = extent / 3;
    }
    SetSplitterPos(next);
}

void SplitterWindow::Paint(HDc hdc) {
    Rect c;
    GetClientRect(hwnd(), &c);
    if (single_ != SPLIT_PANE_NONE) {
        if (!panes_[single_]) FillRect(hdc, c, GetSysColorBrush(COLOR_APPWORKSPACE));
        return;
    }
    if (pos_ < 0) return;  // nothing before the first position
    const Rect bar = GetSplitterBarRect();
    DrawSplitterBar(hdc, bar);
    const Rect button = GetCollapseButtonRect();
    if (!button.IsEmpty()) DrawCollapseButton(hdc, button, pressed_ ? 2 : hot_ ? 1 : 0);
    // A pane without a window shows as a sunken well.
    const Rect rects[2] = {vertical_ ? Rect{0, 0, pos_, c.bottom} : Rect{0, 0, c.right, pos_},
                           vertical_ ? Rect{pos_ + bar_, 0, c.right, c.bottom}
                                     : Rect{0, pos_ + bar_, c.right, c.bottom}};
    for (int i = 0; i < 2; ++i)
        if (!panes_[i] && !rects[i].IsEmpty()) {
            // BF_ADJUST shrinks this copy to the inside of the edge, so the fill does not paint
            // over the edge.
            Rect r = rects[i];
            DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            FillRect(hdc, r, GetSysColorBrush(COLOR_APPWORKSPACE));
        }
}

// The ghost bar: inverted pixels over the panes too (drawn on the screen), drawn twice to take
// it away.
void SplitterWindow::DrawGhost(int32_t pos) {
    // A negative place means no ghost is shown, so callers can pass ghost_ without testing it.
    if (pos < 0) return;
    HDc dc = GetDC(HWnd{});
    if (!dc) return;
    Rect c;
    GetClientRect(hwnd(), &c);
    // The screen's device context counts from the screen origin, so the client origin has to be
    // added.
    Point o{0, 0};
    ClientToScreen(hwnd(), &o);
    if (vertical_)
        PatBlt(dc, o.x + pos, o.y, bar_, c.bottom, DSTINVERT);
    else
        PatBlt(dc, o.x, o.y + pos, c.right, bar_, DSTINVERT);
    ReleaseDC(HWnd{}, dc);
}

void SplitterWindow::EndDrag(bool apply) {
    if (!dragging_) return;
    // Cleared first because ReleaseCapture below sends WM_CAPTURECHANGED at once, which would
    // otherwise enter EndDrag again.
    dragging_ = false;
    // The ghost is taken away before the panes move; inverting again restores the pixels only
    // while what lies under them is unchanged.
    if (ghost_ >= 0) {
        DrawGhost(ghost_);
        ghost_ = -1;
    }
    // With full dragging the bar has already followed the mouse, so only a ghost drag has a
    // position to apply.
    if (apply && !fullDrag_ && pending_ >= 0) SetSplitterPos(pending_);
    pending_ = -1;
    if (GetCapture() == hwnd()) ReleaseCapture();
    const HWnd focus = focusSave_;
    focusSave_ = HWnd{};
    // Focus goes back only if the splitter still has it, so a change of focus made during the drag
    // stands.
    if (focus && IsWindow(focus) && GetFocus() == hwnd()) SetFocus(focus);
}

// Cases that return leave handled as it came; those that break reach the end, where it is set to
// false.
LResult SplitterWindow::OnMessage(const MessageArgs& args, bool& handled) {
    const HWnd h = args.hwnd;
    const bool interactive = !(exStyle_ & SPLIT_NONINTERACTIVE);
    auto point = [&] { return PointFromParam(args.lParam); };
    auto along = [&](Point p) { return vertical_ ? p.x : p.y; };
    switch (args.message) {
        case WM_CREATE:
            // This replaces a SetFullDrag made before the window was created.
            fullDrag_ = GetSystemParameter(SPI_GETDRAGFULLWINDOWS) != 0;
            break;
        case WM_COMMAND:
        case WM_NOTIFY:
            // The panes' commands and notifications are for the window the splitter lies in.
            if (const HWnd parent = GetParent(h)) return SendMessage(parent, args.message, args.wParam, args.lParam);
            return 0;
        case WM_SETTINGCHANGE:
            if (args.wParam == SPI_SETDRAGFULLWINDOWS || args.wParam == SPI_GETDRAGFULLWINDOWS ||
                args.wParam == 0)
                fullDrag_ = GetSystemParameter(SPI_GETDRAGFULLWINDOWS) != 0;
            break;
        case WM_SIZE: {
            const int32_t extent = Extent();
            if (!placed_ && initialPercent_ > 0 && extent > 50) {
                placed_ = true;
                SetSplitterPos(std::min(extent * initialPercent_ / 100, initialMax_));
            } else if (pos_ >= 0 && extent != extent_ && extent_ > 0) {
                // SPLIT_PROPORTIONAL wins if both bits are set. Proportion 4950 turns an extent of
                // 800 into 396; right-aligned, growth from 800 to 1000 adds 200 to the position.
                // With neither, the offset stays.
                int32_t next = pos_;
                if (exStyle_ & SPLIT_PROPORTIONAL)
                    next = static_cast<int32_t>(static_cast<int64_t>(proportion_) * extent / 10000);
                else if (exStyle_ & SPLIT_RIGHTALIGNED)
                    next = pos_ + (extent - extent_);
                // SetSplitterPos would derive the proportion again from whole pixels: 3333 at
                // extent 100 gives 33, stored as 3300, and at extent 1000 the bar would land on
                // 330 instead of 333.
                const int32_t keep = proportion_;
                // At extent 0 this call changes nothing, so the next real size is compared with
                // the last one that was not empty. The layout is left to the call below.
                SetSplitterPos(next, false);
                if (exStyle_ & SPLIT_PROPORTIONAL) proportion_ = keep;  // no drift from rounding
            }
            UpdateLayout();
            InvalidateRect(h, nullptr, true);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased to avoid flicker; Paint fills the bar and the
            // places of missing panes itself.
            return 1;
        case WM_PAINT: {
            PaintDc ps;
            if (HDc dc = BeginPaint(h, &ps)) {
                Paint(dc);
                EndPaint(h, &ps);
            }
            return 0;
        }
        case WM_SETCURSOR:
            // wParam is the window under the pointer, and panes pass this message up to their
            // parent, so the test for h leaves the panes' own cursors alone. The high word is zero
            // when a menu starts rather than the mouse moving.
            if (interactive && HiWord(static_cast<uintptr_t>(args.lParam)) != 0 &&
                HWnd::FromParam(args.wParam) == h) {
                Point p = GetCursorPos();
                ScreenToClient(h, &p);
                // Tested before the bar, because the button lies within it.
                if (GetCollapseButtonRect().Contains(p)) {
                    SetCursor(IDC_ARROW);
                    return 1;
                }
                if (GetSplitterBarRect().Contains(p)) {
                    SetCursor(vertical_ ? IDC_SIZEWE : IDC_SIZENS);
                    return 1;
                }
            }
            break;
        case WM_MOUSEMOVE: {
            if (!interactive) break;
            const Point p = point();
            if (collapse_ && !dragging_) {
                const bool inside = GetCollapseButtonRect().Contains(p);
                if (hot_ && !inside) {
                    // Cleared before the release, so the WM_CAPTURECHANGED it causes finds no
                    // hover left to end.
                    hot_ = pressed_ = false;
                    if (GetCapture() == h) ReleaseCapture();
                    InvalidateRect(h, nullptr, false);
                    return 0;
                }
                // A capture that another window of this thread holds is not taken away.
                if (!hot_ && inside && !GetCapture()) {
                    SetCapture(h);  // held while the pointer is over the button
                    hot_ = true;
                    InvalidateRect(h, nullptr, false);
                    return 0;
                }
                if (hot_) return 0;
            }
            if (!dragging_) return 0;
            // Subtracting grab_ keeps the same spot of the bar under the pointer: taken at 102
            // with the bar at 100, a move to 150 gives 148.
            const int32_t pos = Clamp(along(p) - grab_);
            if (fullDrag_) {
                if (pos != pos_) {
                    SetSplitterPos(pos);
                    // Paints at once, since WM_PAINT would otherwise wait behind the queued mouse
                    // moves.
                    UpdateWindow(h);
                }
            } else if (pos != ghost_) {
                DrawGhost(ghost_);
                ghost_ = pending_ = pos;
                DrawGhost(ghost_);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {  // a quick second press drags as the first did
            if (!interactive) break;
            const Point p = point();
            if (hot_) {
                pressed_ = true;
                InvalidateRect(h, nullptr, false);
                return 0;
            }
            if (!GetSplitterBarRect().Contains(p)) break;
            dragging_ = true;
            grab_ = along(p) - pos_;
            pending_ = pos_;
            SetCapture(h);
            // The keyboard for Esc while the bar moves; given back at the end.
            focusSave_ = SetFocus(h);
            if (!fullDrag_) {
                // The ghost starts on the bar itself, so the first move has a drawn ghost to take
                // away.
                ghost_ = pos_;
                DrawGhost(ghost_);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!interactive) break;
            if (hot_) {
                // A click needs both the press and the release on the button.
                const bool click = pressed_ && GetCollapseButtonRect().Contains(point());
                pressed_ = false;
                if (click) {
                    // The hover ends before the bar moves, as the button moves away with it.
                    hot_ = false;
                    if (GetCapture() == h) ReleaseCapture();
                    OnCollapseButtonClick();
                }
                InvalidateRect(h, nullptr, false);
                return 0;
            }
            EndDrag(true);
            return 0;
        }
        case WM_KEYDOWN:
            // These keys arrive here because the press on the bar took the focus.
            if (dragging_ && args.wParam == VK_ESCAPE) {
                pending_ = -1;
                EndDrag(false);
                return 0;
            }
            break;
        case WM_CAPTURECHANGED:
            if (hot_) {
                // The capture only served the hover.
                hot_ = pressed_ = false;
                InvalidateRect(h, nullptr, false);
                return 0;
            }
            // lParam names the window gaining the capture. Losing it to another one ends the drag
            // as a release would, keeping the position reached.
            if (dragging_ && HWnd::FromParam(static_cast<uintptr_t>(args.lParam)) != h) EndDrag(true);
            return 0;
        default:
            break;
    }
    handled = false;
    return 0;
}

}  // namespace vexil::ui
