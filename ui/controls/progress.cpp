// The progress bar ("msctls_progress32"): a sunken box filled from the left (from the bottom
// with PBS_VERTICAL's bit 0x04) in the highlight colour, or the colour PBM_SETBARCOLOR gave, as
// far as the position goes in its range (0 to 100 at first).
#include "ui/controls/controlimpl.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"

namespace vexil::ui::controls {

namespace {

constexpr uint32_t kVertical = 0x04;

// SetRange and SetPos are the only writers of min_, max_ and pos_, and together they keep min_ <=
// pos_ <= max_, which Paint relies on so that the filled part never leaves the box.
class ProgressState final : public ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        switch (message) {
            case WM_ERASEBKGND:
                // Nothing is erased here because Paint covers the whole client area itself;
                // erasing first would only add flicker.
                return 1;
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect&) { Paint(hwnd, hdc); });
                return 0;
            case PBM_SETRANGE:
                return SetRange(hwnd, static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam))),
                                static_cast<int32_t>(HiWord(static_cast<uintptr_t>(lParam))));
            case PBM_SETRANGE32:
                return SetRange(hwnd, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
            case PBM_GETRANGE: {
                // The pointer is optional: with a null lParam the caller still gets one end as the
                // result, the minimum for a nonzero wParam, else the maximum.
                if (auto* out = reinterpret_cast<int32_t*>(lParam)) {
                    out[0] = min_;
                    out[1] = max_;
                }
                return wParam ? min_ : max_;
            }
            case PBM_SETPOS:
                return SetPos(hwnd, static_cast<int32_t>(wParam));
            case PBM_DELTAPOS:
                return SetPos(hwnd, pos_ + static_cast<int32_t>(wParam));
            case PBM_SETSTEP: {
                const int32_t old = step_;
                // The step is stored unchecked, so it may be negative; PBM_STEPIT then wraps at
                // the lower end.
                step_ = static_cast<int32_t>(wParam);
                return old;
            }
            case PBM_STEPIT: {
                // Stepping past the end starts again at the beginning.
                int32_t next = pos_ + step_;
                // The overshoot carries over: in 0 to 100, position 95 with step 10 gives 105 and
                // lands on 5. Reaching 100 exactly does not wrap, so the full bar is shown before
                // the next step.
                if (next > max_) next = min_ + (next - max_);
                // The mirror case for a negative step: position 5 with step -10 gives -5 and lands
                // on 95.
                if (next < min_) next = max_ - (min_ - next);
                // SetPos clamps what a step larger than the range leaves outside it after
                // wrapping.
                return SetPos(hwnd, next);
            }
            case PBM_GETPOS:
                return pos_;
            case PBM_SETBARCOLOR:
            case PBM_SETBKCOLOR: {
                uint32_t& colour = message == PBM_SETBARCOLOR ? bar_ : back_;
                const uint32_t old = colour;
                // Storing CLR_DEFAULT brings back the system colour, as Paint tests for that
                // value.
                colour = static_cast<uint32_t>(lParam);
                InvalidateRect(hwnd, nullptr, false);
                return old;
            }
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    // Returns the previous range, min in the low word and max in the high word.
    LResult SetRange(HWnd hwnd, int32_t min, int32_t max) {
        const LResult old = MakeLParam(min_, max_);
        min_ = min;
        // An inverted range collapses to the single value min, since std::clamp below needs its
        // low bound not above its high one.
        max_ = std::max(min, max);
        pos_ = std::clamp(pos_, min_, max_);
        InvalidateRect(hwnd, nullptr, false);
        return old;
    }
    LResult SetPos(HWnd hwnd, int32_t pos) {
        const int32_t old = pos_;
        pos_ = std::clamp(pos, min_, max_);
        // An unchanged position, such as one clamped at the end again, costs no repaint.
        if (pos_ != old) InvalidateRect(hwnd, nullptr, false);
        return old;
    }

    void Paint(HWnd hwnd, HDc hdc) {
        Rect r;
        GetClientRect(hwnd, &r);
        const HBrush back = back_ == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE)
                                                 : CreateSolidBrush(back_);
        // BF_ADJUST shrinks r to the inside of the edge, so both fills below leave the border
        // intact.
        DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        FillRect(hdc, r, back);
        // 64 bits hold the width of any 32-bit range and the products below. An empty range gives
        // span 0 and skips the division.
        const int64_t span = static_cast<int64_t>(max_) - min_;
        if (span > 0 && pos_ > min_) {
            const bool vertical =
                (static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE)) & kVertical) != 0;
            const int64_t done = static_cast<int64_t>(pos_) - min_;
            Rect fill = r;
            // The division truncates: at position 25 of 0 to 100, an inner width of 200 fills 50
            // pixels from the left, or an inner height of 200 fills 50 up from the bottom.
            if (vertical)
                fill.top = r.bottom - static_cast<int32_t>(r.Height() * done / span);
            else
                fill.right = r.left + static_cast<int32_t>(r.Width() * done / span);
            const HBrush bar = bar_ == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT)
                                                   : CreateSolidBrush(bar_);
            FillRect(hdc, fill, bar);
            if (bar_ != CLR_DEFAULT) DeleteObject(bar);
        }
        // Only brushes created here are deleted; the system colour brushes are shared and must
        // stay.
        if (back_ != CLR_DEFAULT) DeleteObject(back);
    }

    int32_t min_ = 0, max_ = 100, pos_ = 0, step_ = 10;
    uint32_t bar_ = CLR_DEFAULT, back_ = CLR_DEFAULT;
};

}  // namespace

bool RegisterProgressClass() {
    return RegisterControlClass(PROGRESS_CLASS, Procedure{&ControlProc<ProgressState>, nullptr}, 0);
}

}  // namespace vexil::ui::controls
