// The status bar: parts with sunken borders, texts aligned by tabs ("left\tcentre\tright"), the
// size grip and the simple mode.
#include "ui/controls/statusbar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/window.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace {

// The hit code of a window's bottom-right sizing corner. WM_NCHITTEST gives it for the grip and
// WM_SETCURSOR recognises it again.
constexpr int32_t HTBOTTOMRIGHT = 17;
constexpr size_t kMaxParts = 256;

struct Part {
    // The right edge in client pixels; a negative value means up to the end of the bar.
    int32_t right = -1;
    std::u16string text;
    uint32_t flags = 0;
};

// Keeps the parts and the simple text side by side; simple_ just chooses which of them Paint
// shows, so switching the mode loses neither.
class StatusBarState final : public controls::ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        LResult common;
        // These two are kept from the common handler because the bar has more to do: the text also
        // belongs to part 0, and a new font can change the height.
        if (message != WM_SETTEXT && message != WM_SETFONT &&
            controls::HandleCommonMessage(hwnd, message, wParam, lParam, &font_, &common))
            return common;
        switch (message) {
            case WM_CREATE:
                // Starts with one part that reaches to the end. As SB_SETPARTS refuses a count of
                // 0, there is a part 0 from here on.
                parts_.assign(1, Part{});
                if (const auto* cs = reinterpret_cast<const CreateStruct*>(lParam))
                    parts_[0].text = std::u16string(cs->text);
                Place(hwnd);
                return 0;
            case WM_SIZE:
                // The parent's size: the bar keeps to its bottom edge, as wide as it is.
                if (!placing_) Place(hwnd);
                return 0;
            case WM_SETFONT:
                font_ = HFont{{static_cast<uint64_t>(wParam)}};
                Place(hwnd);
                if (lParam) InvalidateRect(hwnd, nullptr, false);
                return 0;
            case WM_SETTEXT:
                // Part 0 takes the text, and DefWindowProc gets the message too. The 0 passed for
                // the part also clears its SBT_ flags.
                SetText(hwnd, 0, reinterpret_cast<const char16_t*>(lParam));
                return DefWindowProc(hwnd, message, wParam, lParam);
            case WM_PAINT:
                controls::PaintControl(hwnd, [&](HDc hdc, const Rect&) { Paint(hwnd, hdc); });
                return 0;
            case WM_NCHITTEST: {
                // The default answer comes first, so the grip counts only where the point is in
                // the client area. lParam holds screen coordinates, Grip client ones, hence the
                // conversion.
                const LResult hit = DefWindowProc(hwnd, message, wParam, lParam);
                Point p = PointFromParam(lParam);
                ScreenToClient(hwnd, &p);
                if (hit == HTCLIENT && Grip(hwnd).Contains(p)) return HTBOTTOMRIGHT;
                return hit;
            }
            case WM_SETCURSOR:
                if (static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam))) == HTBOTTOMRIGHT) {
                    SetCursor(IDC_SIZENWSE);
                    return 1;
                }
                break;
            case SB_SETPARTS: {
                const auto* edges = reinterpret_cast<const int32_t*>(lParam);
                if (wParam == 0 || wParam > kMaxParts || !edges) return 0;
                // Parts that keep their index keep text and flags. Going from 2 parts to 3 leaves
                // the first two texts and adds an empty one; going back to 2 drops the third text
                // for good.
                std::vector<Part> parts(wParam);
                for (size_t i = 0; i < parts.size(); ++i) {
                    parts[i].right = edges[i];
                    if (i < parts_.size()) {
                        parts[i].text = parts_[i].text;
                        parts[i].flags = parts_[i].flags;
                    }
                }
                parts_ = std::move(parts);
                InvalidateRect(hwnd, nullptr, false);
                return 1;
            }
            case SB_GETPARTS: {
                // Writes no more edges than the caller has room for but returns the full count, so
                // a first call with no array tells how much room is needed.
                if (auto* out = reinterpret_cast<int32_t*>(lParam))
                    for (size_t i = 0; i < std::min<size_t>(wParam, parts_.size()); ++i)
                        out[i] = parts_[i].right;
                return static_cast<LResult>(parts_.size());
            }
            case SB_SETMINHEIGHT:
                // A lower bound only: Height takes the largest of this, the font's need and 22, so
                // a small value has no effect.
                minHeight_ = static_cast<int32_t>(wParam);
                Place(hwnd);
                return 0;
            case SB_SIMPLE:
                if (simple_ != (wParam != 0)) {
                    simple_ = wParam != 0;
                    InvalidateRect(hwnd, nullptr, false);
                }
                return 0;
            case SB_ISSIMPLE:
                return simple_ ? 1 : 0;
            case SB_GETRECT: {
                auto* out = reinterpret_cast<Rect*>(lParam);
                if (!out || wParam >= parts_.size()) return 0;
                *out = PartRect(hwnd, wParam);
                return 1;
            }
            case SB_SETTEXTW:
                return SetText(hwnd, static_cast<uint32_t>(wParam),
                               reinterpret_cast<const char16_t*>(lParam)) ? 1 : 0;
            case SB_GETTEXTLENGTHW:
            case SB_GETTEXTW: {
                // The low word picks the part, or the simple text if it is SB_SIMPLEID. A text of
                // 5 characters with SBT_NOBORDERS returns 0x01000005; the length reported stops at
                // 0xFFFF.
                const size_t i = LoWord(wParam);
                const Part* p = i == SB_SIMPLEID ? &simpleText_ : i < parts_.size() ? &parts_[i] : nullptr;
                if (!p) return 0;
                if (message == SB_GETTEXTW)
                    if (auto* out = reinterpret_cast<char16_t*>(lParam)) {
                        std::copy(p->text.begin(), p->text.end(), out);
                        out[p->text.size()] = 0;
                    }
                return MakeLParam(static_cast<int32_t>(std::min<size_t>(p->text.size(), 0xFFFF)),
                                  static_cast<int32_t>(p->flags));
            }
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    // The low byte of wParam is the part, the bits above it the flags: 0x0201 is part 1 with
    // SBT_POPOUT. The flags are replaced along with the text, so a call without them brings the
    // sunken border back. A null text empties the part, an unknown part returns false.
    bool SetText(HWnd hwnd, uint32_t wParam, const char16_t* text) {
        const uint32_t part = wParam & 0xFF;
        Part* p = part == SB_SIMPLEID ? &simpleText_ : part < parts_.size() ? &parts_[part] : nullptr;
        if (!p) return false;
        p->text = text ? std::u16string(text) : std::u16string();
        p->flags = wParam & (SBT_NOBORDERS | SBT_POPOUT);
        // Repaints only when the changed text is on show: the simple one in simple mode, a part's
        // otherwise.
        if (part == SB_SIMPLEID ? simple_ : !simple_) InvalidateRect(hwnd, nullptr, false);
        return true;
    }

    // Measures the font in a memory DC, so it needs no window DC. The old font goes back in before
    // the DC is deleted.
    int32_t Height() const {
        HDc dc = CreateCompatibleDC(HDc{});
        const HFont old = SelectObject(dc, controls::ControlFont(font_));
        TextMetric tm{};
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
        // A font 16 high gives 24; one 13 high would give 21 and is raised to 22.
        return std::max({22, tm.height + 8, minHeight_});
    }

    void Place(HWnd hwnd) {
        const HWnd parent = GetParent(hwnd);
        Rect pc;
        // Without a parent there is no edge to keep to, and the bar stays where it is.
        if (!parent || !GetClientRect(parent, &pc)) return;
        const int32_t h = Height();
        placing_ = true;
        // In a parent of 640 by 480 a bar 24 high goes to y = 456, 640 wide. SWP_NOZORDER makes
        // the empty window handle be ignored.
        SetWindowPos(hwnd, HWnd{}, 0, pc.bottom - h, pc.Width(), h, SWP_NOZORDER | SWP_NOACTIVATE);
        placing_ = false;
    }

    bool HasGrip(HWnd hwnd) const {
        // Worked out anew at each call, because the root window can be maximised at any time; the
        // grip is then gone, and its width goes to the parts.
        if (!(static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE)) & SBARS_SIZEGRIP)) return false;
        const HWnd top = GetAncestor(hwnd, GA_ROOT);
        return !(top && IsZoomed(top));
    }

    Rect Grip(HWnd hwnd) const {
        Rect c;
        GetClientRect(hwnd, &c);
        if (!HasGrip(hwnd)) return Rect{};
        return Rect{c.right - kStatusGripSize, c.bottom - kStatusGripSize, c.right, c.bottom};
    }

    // Gives the place of part i, which must exist. A part starts 2 pixels after the edge of the
    // one before, and nothing goes past end, where the grip begins. A bar 300 wide with a grip and
    // edges 100, 200, -1 gives 0 to 100, 102 to 200 and 202 to 284.
    Rect PartRect(HWnd hwnd, size_t i) const {
        Rect c;
        GetClientRect(hwnd, &c);
        const int32_t end = c.right - (HasGrip(hwnd) ? kStatusGripSize : 0);
        const int32_t left = i == 0 ? 0 : std::min(end, parts_[i - 1].right < 0 ? end : parts_[i - 1].right + 2);
        int32_t right = parts_[i].right < 0 ? end : std::min(end, parts_[i].right);
        // Edges may come out of order or follow a -1; such a part gets width 0, never a negative
        // one, and Paint skips it.
        right = std::max(left, right);
        return Rect{left, c.top + 2, right, c.bottom};
    }

    static void DrawTabbedText(HDc hdc, const std::u16string& text, Rect r) {
        // "left\tcentre\tright"
        std::u16string parts[3];
        size_t k = 0;
        for (char16_t ch : text) {
            // Only the first two tabs divide; a third stays in the right-hand text.
            if (ch == u'\t' && k < 2) {
                ++k;
                continue;
            }
            parts[k] += ch;
        }
        // The three texts share the whole rectangle and differ only in alignment, so long ones can
        // run into each other.
        const uint32_t align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
        for (size_t i = 0; i < 3; ++i)
            if (!parts[i].empty())
                DrawText(hdc, parts[i], &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align[i]);
    }

    void Paint(HWnd hwnd, HDc hdc) {
        Rect c;
        GetClientRect(hwnd, &c);
        // Fills the whole area first, since the repaints asked for in this class do not erase.
        FillRect(hdc, c, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        const HFont old = SelectObject(hdc, controls::ControlFont(font_));
        if (simple_) {
            Rect r{c.left + 4, c.top + 2, c.right - (HasGrip(hwnd) ? kStatusGripSize : 0), c.bottom};
            DrawTabbedText(hdc, simpleText_.text, r);
        } else {
            for (size_t i = 0; i < parts_.size(); ++i) {
                Rect r = PartRect(hwnd, i);
                if (r.IsEmpty()) continue;
                const uint32_t flags = parts_[i].flags;
                if (!(flags & SBT_NOBORDERS))
                    DrawEdge(hdc, &r, (flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER,
                             BF_RECT | BF_ADJUST);
                // The edge has already moved r inside the border through BF_ADJUST; these 3 pixels
                // are the margin between border and text.
                r.left += 3;
                r.right -= 3;
                DrawTabbedText(hdc, parts_[i].text, r);
            }
        }
        SelectObject(hdc, old);
        if (HasGrip(hwnd)) {
            // Three pairs of diagonal lines in the bottom-right corner.
            const HPen shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            const HPen light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
            for (int k = 0; k < 3; ++k) {
                // d is 4, 8 and 12. For d = 4 the light line runs from 5 pixels left of the right
                // edge to 6 above the bottom edge, the shadow line one pixel nearer the corner.
                // The longest pair still fits in kStatusGripSize.
                const int32_t d = 4 + 4 * k;
                for (int j = 0; j < 2; ++j) {
                    const HPen op = SelectObject(hdc, j == 0 ? light : shadow);
                    MoveToEx(hdc, c.right - d - 1 + j, c.bottom - 1, nullptr);
                    LineTo(hdc, c.right - 1, c.bottom - d - 2 + j);
                    SelectObject(hdc, op);
                }
            }
            // Both pens were taken out of the DC after each line, so nothing holds them when they
            // are deleted.
            DeleteObject(shadow);
            DeleteObject(light);
        }
    }

    std::vector<Part> parts_;
    Part simpleText_;
    bool simple_ = false;
    // True only during the SetWindowPos call in Place.
    bool placing_ = false;
    int32_t minHeight_ = 0;
    HFont font_;
};

}  // namespace

bool RegisterStatusBarClass() {
    return controls::RegisterControlClass(
        STATUSCLASSNAME, Procedure{&controls::ControlProc<StatusBarState>, nullptr}, 0);
}

}  // namespace vexil::ui
