// The colour dialog: template 10 of the "ui" module, always fully open. The basic and the custom
// colours are owner-drawn grids, the hue and saturation field and the luminosity bar are
// owner-drawn statics that take clicks; the six number fields follow each other (HLS on a 0-240
// scale, hue 0-239, as the fields show them).
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlgimpl.h"
#include "ui/dialogs/dialog.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"

namespace vexil::ui {

// Runs a modal colour choice and writes the result into the caller's parameters only when the user
// confirms it. The dialog object keeps the current colour twice, as RGB and as HLS. A grid click,
// a field click or a typed number changes one form and derives the other, then rewrites the number
// fields, invalidates the drawn parts and tells the hook. Drawing works from those members alone,
// so they must be up to date before a control is invalidated. Custom colours are edited in a
// private copy, which goes back on OK to the caller's array or to a process-wide set guarded by a
// mutex.
const uint32_t kBasicColors[kBasicColorCount] = {
    0x8080FF, 0x80FFFF, 0x80FF80, 0x80FF00, 0xFFFF80, 0xFF8000, 0xC080FF, 0xFF80FF,
    0x0000FF, 0x00FFFF, 0x00FF80, 0x40FF00, 0xFFFF00, 0xC08000, 0xC08080, 0xFF00FF,
    0x404080, 0x4080FF, 0x00FF00, 0x808000, 0x804000, 0xFF8080, 0x400080, 0x8000FF,
    0x000080, 0x0080FF, 0x008000, 0x408000, 0xFF0000, 0xA00000, 0x800080, 0xFF0080,
    0x000040, 0x004080, 0x004000, 0x404000, 0x800000, 0x400000, 0x400040, 0x800040,
    0x000000, 0x008080, 0x408080, 0x808080, 0x808040, 0xC0C0C0, 0x400040, 0xFFFFFF,
};

namespace colordlg {
namespace {

constexpr int32_t kTemplate = 10;
// Hue is a circle of 240 steps, so 240 would be 0 again and the largest value is 239; the other
// two scales include both ends.
constexpr int kHueMax = 239, kSatMax = 240, kLumMax = 240;
constexpr int kEdge = 2;        // the sunken edge around the drawn parts
constexpr int kArrowRoom = 9;  // the luminosity bar's arrow beside it

std::mutex& SharedLock() {
    static std::mutex lock;
    return lock;
}
// Hands out a bare pointer to the shared array, so a caller holds SharedLock() for as long as it
// reads or writes through it.
uint32_t* SharedColors() {
    static uint32_t colors[kCustomColorCount] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    return colors;
}

// ---- HLS on the fields' scale
struct Hls {
    // The order here is h, l, s, while the number fields run hue, saturation, luminosity;
    // ShowFields and FieldChanged map between the two.
    int h = 0, l = 0, s = 0;
};

// Integer arithmetic, with half the divisor added so that the divisions round to nearest. For red
// 255, green 128, blue 128 the sum of extremes is 383: l = (383 * 240 + 255) / 510 = 180, s = (127
// * 240 + 63) / 127 = 240 and h = 0.
Hls ToHls(uint32_t rgb) {
    const int r = static_cast<int>(RedOf(rgb)), g = static_cast<int>(GreenOf(rgb)),
              b = static_cast<int>(BlueOf(rgb));
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hls out;
    out.l = ((mx + mn) * kLumMax + 255) / 510;
    // Leaving here also keeps the divisions by d below from dividing by zero.
    if (mx == mn) return out;  // a grey: no hue, no saturation
    const int d = mx - mn;
    // The divisor is the largest spread possible at this lightness: the sum of the extremes in the
    // dark half, its distance from 510 in the light half. Neither can be 0 here, since the
    // extremes differ.
    out.s = (mx + mn) <= 255 ? (d * kSatMax + (mx + mn) / 2) / (mx + mn)
                             : (d * kSatMax + (510 - mx - mn) / 2) / (510 - mx - mn);
    double h;
    if (r == mx) h = static_cast<double>(g - b) / d;
    else if (g == mx) h = 2.0 + static_cast<double>(b - r) / d;
    else h = 4.0 + static_cast<double>(r - g) / d;
    h *= 40.0;  // 240 / 6
    if (h < 0) h += 240.0;
    // Rounding can reach 240, which the remainder turns back into 0: red 255, green 0, blue 1
    // gives 239.84, then 240, then 0.
    out.h = static_cast<int>(h + 0.5) % 240;
    out.s = std::min(out.s, kSatMax);
    return out;
}

// One channel's value at hue h: it climbs from m1 to m2 over 0-40, stays at m2 until 120, falls
// back by 160 and rests at m1. The hue is wrapped only once, which is enough for the offsets of 80
// that FromHls applies.
double HueToChannel(double m1, double m2, double h) {
    if (h < 0) h += 240;
    if (h >= 240) h -= 240;
    if (h < 40) return m1 + (m2 - m1) * h / 40;
    if (h < 120) return m2;
    if (h < 160) return m1 + (m2 - m1) * (160 - h) / 40;
    return m1;
}

// The inverse of ToHls up to rounding. Pure red is h 0, l 120, s 240: m2 = 1 and m1 = 0, red is
// read at hue 80 and gives 255, green at 0 and blue at -80 (wrapped to 160) both give 0.
uint32_t FromHls(int h, int l, int s) {
    const double L = l / 240.0, S = s / 240.0;
    if (s == 0) {
        const uint32_t v = static_cast<uint32_t>(L * 255 + 0.5);
        return MakeColorRef(v, v, v);
    }
    const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    const double m1 = 2 * L - m2;
    // The clamp comes before the cast because a negative double converted to an unsigned type is
    // undefined.
    auto channel = [&](double hue) { return static_cast<uint32_t>(std::clamp(HueToChannel(m1, m2, hue) * 255 + 0.5, 0.0, 255.0)); };
    return MakeColorRef(channel(h + 80), channel(h), channel(h - 80));
}

// rgb_ is the colour that is returned and hls_ the position shown in the spectrum and the bar.
// They are not always exact conversions of each other: a colour chosen by HLS keeps its own h, l
// and s, which rounding to RGB could not give back.
class ColorDialog : public commdlg::CommonDialog {
public:
    // The base is constructed before work_, so it receives only the address of an object that is
    // filled afterwards.
    explicit ColorDialog(ChooseColorParams& params)
        : CommonDialog(params.hook, (params.flags & CC_ENABLEHOOK) != 0, &work_), params_(params), work_(params) {
        // Edits go to this copy, so cancelling leaves the caller's array and the shared set as
        // they were.
        if (params.customColors) {
            std::copy(params.customColors, params.customColors + kCustomColorCount, custom_);
        } else {
            std::lock_guard lock(SharedLock());
            std::copy(SharedColors(), SharedColors() + kCustomColorCount, custom_);
        }
        // Without CC_RGBINIT the choice starts at black. SetRgb touches members only, so it can
        // run before the dialog's controls exist; Init fills them later.
        SetRgb((params.flags & CC_RGBINIT) ? params.rgb & 0xFFFFFF : 0);
    }

private:
    void Init() override {
        static const commdlg::ControlText kTexts[] = {
            {0, 39100},   {730, 39101}, {731, 39102}, {732, 39104}, {733, 39105},
            {734, 39106}, {735, 39107}, {736, 39108}, {737, 39109}, {738, 39110},
            {kColorAddCustom, 39111}, {static_cast<int32_t>(IDOK), 39000},
            {static_cast<int32_t>(IDCANCEL), 39001}};
        commdlg::ApplyTexts(dlg_, kTexts, sizeof kTexts / sizeof kTexts[0]);
        // Three digits suffice for the largest value, 255; a larger number such as 999 can still
        // be typed and is cut down in FieldChanged.
        for (int id = kColorHue; id <= kColorHue + 5; ++id) SendDlgItemMessage(dlg_, id, EM_LIMITTEXT, 3, 0);
        ShowFields(-1);
        // Without CC_RGBINIT the copied rgb is not the colour the dialog starts with, so the
        // hook's copy is set to match.
        work_.rgb = rgb_;
    }

    intptr_t Command(int32_t id, uint32_t code) override {
        switch (id) {
            case IDOK: {
                work_.rgb = rgb_;
                // A veto leaves the dialog open, and nothing has been written to the caller's
                // parameters or the shared colours yet.
                if (OkVetoed()) return 1;
                params_.rgb = rgb_;
                if (params_.customColors) {
                    std::copy(custom_, custom_ + kCustomColorCount, params_.customColors);
                } else {
                    SetSharedCustomColors(custom_);
                }
                EndDialog(dlg_, IDOK);
                return 1;
            }
            case IDCANCEL:
                EndDialog(dlg_, IDCANCEL);
                return 1;
            case kColorAddCustom:
                if (code != BN_CLICKED) return 0;
                // The colour replaces the selected cell and the selection moves on, so repeated
                // clicks fill successive cells and wrap to the first after the last.
                custom_[customSel_] = rgb_;
                customSel_ = (customSel_ + 1) % kCustomColorCount;
                Repaint(kColorCustomGrid);
                Changed(kColorCustomGrid);
                return 1;
            case kColorBasicGrid:
            case kColorCustomGrid: {
                if (code != STN_CLICKED) return 0;
                // The click notification carries no position, so the cell is found from the
                // position of the message being handled. A click outside the cells counts as
                // handled but changes nothing.
                const int cell = CellAtCursor(id);
                if (cell < 0) return 1;
                if (id == kColorBasicGrid) {
                    basicSel_ = cell;
                    SetRgb(kBasicColors[cell]);
                } else {
                    customSel_ = cell;
                    SetRgb(custom_[cell]);
                }
                // Both grids are redrawn because SetRgb looks the colour up among the basic ones,
                // so a click on a custom cell can move the mark in the basic grid too.
                Repaint(kColorBasicGrid);
                Repaint(kColorCustomGrid);
                ShowFields(-1);
                Changed(id);
                return 1;
            }
            case kColorSpectrum:
            case kColorLumBar: {
                if (code != STN_CLICKED) return 0;
                Point at = GetMessagePos();
                const HWnd h = GetDlgItem(dlg_, static_cast<uintptr_t>(id));
                ScreenToClient(h, &at);
                // Inside the sunken edge, as drawn.
                Rect r;
                GetClientRect(h, &r);
                if (id == kColorLumBar) r.right -= kArrowRoom;
                r = Rect{r.left + kEdge, r.top + kEdge, r.right - kEdge, r.bottom - kEdge};
                // The divisors are one less than the size so that the last pixel reaches the end
                // of the scale: in a field 101 pixels wide, x = 50 gives hue 50 * 239 / 100 = 119
                // and x = 100 gives 239. The minimum of 1 avoids a division by zero in a tiny
                // control.
                const int w = std::max(r.Width() - 1, 1), ht = std::max(r.Height() - 1, 1);
                const int y = std::clamp(at.y - r.top, 0, ht);
                if (id == kColorSpectrum) {
                    hls_.h = std::clamp(at.x - r.left, 0, w) * kHueMax / w;
                    hls_.s = kSatMax - y * kSatMax / ht;
                    if (hls_.l == 0 || hls_.l == kLumMax) hls_.l = kLumMax / 2;  // else nothing would show
                } else {
                    hls_.l = kLumMax - y * kLumMax / ht;
                }
                // SetRgb is not used here: it would recompute hls_ from the rounded RGB, and a
                // choice at saturation 0 would lose its hue and throw the cross to the left edge.
                rgb_ = FromHls(hls_.h, hls_.l, hls_.s);
                basicSel_ = -1;
                Repaint(kColorBasicGrid);
                ShowFields(-1);
                Changed(id);
                return 1;
            }
            default:
                if (id >= kColorHue && id <= kColorHue + 5 && code == EN_CHANGE && !updating_) {
                    FieldChanged(id);
                    return 1;
                }
                return 0;
        }
    }

    // A number typed into a field: the others follow; a number beyond the field's largest is
    // written back as the largest.
    void FieldChanged(int32_t id) {
        const std::u16string text = GetDlgItemText(dlg_, id);
        // An empty field, or one with a character that is not a digit, leaves the colour alone, so
        // a number can be deleted and typed anew.
        if (text.empty()) return;
        int value = 0;
        for (char16_t c : text) {
            if (c < u'0' || c > u'9') return;
            // The cap keeps a long run of digits from overflowing int; it lies above every field's
            // limit, so the result is still cut to the right maximum.
            value = std::min(value * 10 + (c - u'0'), 9999);
        }
        const int index = id - kColorHue;
        // Field 0 is the hue, 1 and 2 saturation and luminosity, 3 to 5 red, green and blue. A
        // typed 300 thus becomes 239, 240 or 255.
        const int max = index == 0 ? kHueMax : index < 3 ? kSatMax : 255;
        if (value > max) {
            value = max;
            // Writing the text raises EN_CHANGE again; the flag makes Command ignore it instead of
            // re-entering this method.
            updating_ = true;
            SetDlgItemText(dlg_, id, Number(value));
            // With everything selected, the next digit typed replaces the corrected number.
            SendDlgItemMessage(dlg_, id, EM_SETSEL, 0, -1);
            updating_ = false;
        }
        if (index < 3) {
            (index == 0 ? hls_.h : index == 1 ? hls_.s : hls_.l) = value;
            // The typed HLS values stay as they are and only the RGB is derived, so the two
            // neighbouring HLS fields do not drift through rounding.
            rgb_ = FromHls(hls_.h, hls_.l, hls_.s);
        } else {
            uint32_t r = RedOf(rgb_), g = GreenOf(rgb_), b = BlueOf(rgb_);
            (index == 3 ? r : index == 4 ? g : b) = static_cast<uint32_t>(value);
            rgb_ = MakeColorRef(r, g, b);
            hls_ = ToHls(rgb_);
        }
        basicSel_ = -1;
        Repaint(kColorBasicGrid);
        // The field being typed in is left out because rewriting it would disturb the typing, for
        // instance turning "007" into "7".
        ShowFields(id);
        Changed(id);
    }

    // Sets the colour from RGB, derives hls_ and marks the basic cell that holds the same value,
    // if there is one. The caller refreshes the controls.
    void SetRgb(uint32_t rgb) {
        rgb_ = rgb;
        hls_ = ToHls(rgb);
        basicSel_ = -1;
        for (int i = 0; i < kBasicColorCount; ++i)
            if (kBasicColors[i] == rgb) basicSel_ = i;
    }

    static std::u16string Number(int v) { return marvane::Utf8ToUtf16(std::to_string(v)); }

    // Writes every field but `except` (the one being typed in) and repaints the drawn parts.
    void ShowFields(int32_t except) {
        // In the order of the field ids from kColorHue on. An `except` of -1 matches none of them,
        // so all six are written.
        const int values[6] = {hls_.h, hls_.s, hls_.l, static_cast<int>(RedOf(rgb_)),
                               static_cast<int>(GreenOf(rgb_)), static_cast<int>(BlueOf(rgb_))};
        // The flag is simply cleared at the end, not restored, so this must not be called from
        // within another section that has set it.
        updating_ = true;
        for (int i = 0; i < 6; ++i)
            if (kColorHue + i != except) SetDlgItemText(dlg_, kColorHue + i, Number(values[i]));
        updating_ = false;
        Repaint(kColorSpectrum);
        Repaint(kColorLumBar);
        Repaint(kColorCurrent);
    }

    // The hook's copy is brought up to date before the notification, so a hook that reads it finds
    // the new colour.
    void Changed(int32_t control) {
        work_.rgb = rgb_;
        NotifyChanged(control);
    }

    void Repaint(int32_t id) {
        // No background erase is asked for, since DrawItem paints over the control itself.
        if (const HWnd h = GetDlgItem(dlg_, static_cast<uintptr_t>(id))) InvalidateRect(h, nullptr, false);
    }

    static int Rows(int32_t grid) { return grid == kColorBasicGrid ? 6 : 2; }

    // Drawing and click lookup share this, so a click lands on the cell that is seen. Index 10 is
    // column 2, row 1. Sizes are rounded down: a width of 165 gives cells of 20 and leaves 5
    // pixels on the right that belong to none.
    static Rect Cell(const Rect& client, int32_t grid, int index) {
        const int rows = Rows(grid);
        const int w = client.Width() / 8, h = client.Height() / rows;
        return Rect::FromSize((index % 8) * w, (index / 8) * h, w, h);
    }

    int CellAtCursor(int32_t grid) {
        const HWnd h = GetDlgItem(dlg_, static_cast<uintptr_t>(grid));
        Point at = GetMessagePos();
        ScreenToClient(h, &at);
        Rect r;
        GetClientRect(h, &r);
        const int count = Rows(grid) * 8;
        for (int i = 0; i < count; ++i)
            if (Cell(r, grid, i).Contains(at)) return i;
        return -1;
    }

    void Fill(HDc dc, const Rect& r, uint32_t colour) {
        const HBrush brush = CreateSolidBrush(colour);
        FillRect(dc, r, brush);
        DeleteObject(brush);
    }

    void DrawItem(const DrawItemStruct& item) override {
        const HDc dc = item.hdc;
        const Rect r = item.rcItem;
        switch (item.ctlId) {
            case kColorBasicGrid:
            case kColorCustomGrid: {
                const int32_t grid = static_cast<int32_t>(item.ctlId);
                FillRect(dc, r, GetSysColorBrush(COLOR_3DFACE));
                const int selected = grid == kColorBasicGrid ? basicSel_ : customSel_;
                for (int i = 0; i < Rows(grid) * 8; ++i) {
                    const Rect cell = Cell(r, grid, i);
                    // The inset of 3 leaves room for the selection frame, which is drawn 1 pixel
                    // inside the cell.
                    Rect swatch = Rect{cell.left + 3, cell.top + 3, cell.right - 3, cell.bottom - 3};
                    if (i == selected) {
                        const HBrush frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
                        FrameRect(dc, Rect{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1}, frame);
                        DeleteObject(frame);
                    }
                    DrawEdge(dc, &swatch, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
                    Fill(dc, swatch, grid == kColorBasicGrid ? kBasicColors[i] : custom_[i]);
                }
                return;
            }
            case kColorSpectrum: {
                Rect inner = r;
                // BF_ADJUST shrinks `inner` to the area within the edge, the same area that
                // Command works out with kEdge for a click.
                DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
                const int w = inner.Width(), h = inner.Height();
                if (w <= 0 || h <= 0) return;
                // Each column from its hue at full saturation down to grey: linear in each
                // channel at the middle luminosity.
                std::vector<TriVertex> v(static_cast<size_t>(w) * 2);
                std::vector<GradientRect> rects(static_cast<size_t>(w));
                for (int x = 0; x < w; ++x) {
                    const int hue = x * kHueMax / std::max(w - 1, 1);
                    // The field ignores the current luminosity and is drawn at 120, so its picture
                    // stays the same and only the cross moves. The bottom colour is the grey 128
                    // in every column.
                    const uint32_t top = FromHls(hue, kLumMax / 2, kSatMax), bottom = FromHls(hue, kLumMax / 2, 0);
                    // Gradient vertices have 16-bit channels, hence the shift: 255 becomes 0xFF00.
                    v[2 * x] = TriVertex{inner.left + x, inner.top, uint16_t(RedOf(top) << 8), uint16_t(GreenOf(top) << 8), uint16_t(BlueOf(top) << 8), 0};
                    v[2 * x + 1] = TriVertex{inner.left + x + 1, inner.bottom, uint16_t(RedOf(bottom) << 8), uint16_t(GreenOf(bottom) << 8), uint16_t(BlueOf(bottom) << 8), 0};
                    // A rectangle names its two corners by vertex index; column 3 uses vertices 6
                    // and 7.
                    rects[static_cast<size_t>(x)] = GradientRect{uint32_t(2 * x), uint32_t(2 * x + 1)};
                }
                GradientFill(dc, v.data(), static_cast<uint32_t>(v.size()), rects.data(),
                             static_cast<uint32_t>(rects.size()), GRADIENT_FILL_RECT_V);
                // The cross on the choice.
                const int cx = inner.left + hls_.h * (w - 1) / kHueMax;
                const int cy = inner.top + (kSatMax - hls_.s) * (h - 1) / kSatMax;
                // Four arms around an open centre of 5 by 5 pixels, so the chosen colour stays
                // visible; each is clipped so that it does not paint over the edge.
                for (const Rect& arm : {Rect{cx - 8, cy - 1, cx - 2, cy + 2}, Rect{cx + 3, cy - 1, cx + 9, cy + 2},
                                        Rect{cx - 1, cy - 8, cx + 2, cy - 2}, Rect{cx - 1, cy + 3, cx + 2, cy + 9}})
                    Fill(dc, arm.Intersect(inner), 0x000000);
                return;
            }
            case kColorLumBar: {
                FillRect(dc, r, GetSysColorBrush(COLOR_3DFACE));
                Rect bar{r.left, r.top, r.right - kArrowRoom, r.bottom};
                DrawEdge(dc, &bar, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
                // At a fixed hue and saturation each channel is linear in the luminosity on either
                // side of the middle, so two gradients, white to this colour and this colour to
                // black, draw the bar exactly enough.
                const uint32_t mid = FromHls(hls_.h, kLumMax / 2, hls_.s);
                const int half = bar.top + bar.Height() / 2;
                auto vertex = [](int x, int y, uint32_t c) {
                    return TriVertex{x, y, uint16_t(RedOf(c) << 8), uint16_t(GreenOf(c) << 8), uint16_t(BlueOf(c) << 8), 0};
                };
                const TriVertex v[4] = {vertex(bar.left, bar.top, 0xFFFFFF), vertex(bar.right, half, mid),
                                        vertex(bar.left, half, mid), vertex(bar.right, bar.bottom, 0x000000)};
                const GradientRect g[2] = {{0, 1}, {2, 3}};
                GradientFill(dc, v, 4, g, 2, GRADIENT_FILL_RECT_V);
                // The arrow beside the bar at the luminosity.
                const int ay = bar.top + (kLumMax - hls_.l) * std::max(bar.Height() - 1, 0) / kLumMax;
                for (int i = 0; i < 6; ++i)
                    Fill(dc, Rect{r.right - 7 + i, ay - (5 - i), r.right - 6 + i, ay + (6 - i)}, GetSysColor(COLOR_WINDOWTEXT));
                return;
            }
            case kColorCurrent: {
                Rect inner = r;
                DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
                Fill(dc, inner, rgb_);
                return;
            }
            default:
                return;
        }
    }

    // The caller's own structure, written only when OK goes through.
    ChooseColorParams& params_;
    ChooseColorParams work_;  // what the hook sees: the choice as it stands
    uint32_t rgb_ = 0;
    Hls hls_;
    uint32_t custom_[kCustomColorCount] = {};
    // The marked custom cell, which is also where the next added colour goes.
    int customSel_ = 0;
    // -1 when the current colour was not found among the basic ones.
    int basicSel_ = -1;
    // True while the dialog itself writes the number fields.
    bool updating_ = false;
};

}  // namespace
}  // namespace colordlg

void GetSharedCustomColors(uint32_t out[kCustomColorCount]) {
    using namespace colordlg;
    std::lock_guard lock(SharedLock());
    std::copy(SharedColors(), SharedColors() + kCustomColorCount, out);
}

// Takes the lock itself, and the mutex is not recursive, so it must not be called with
// SharedLock() held. The top byte of each colour is dropped.
void SetSharedCustomColors(const uint32_t colors[kCustomColorCount]) {
    using namespace colordlg;
    std::lock_guard lock(SharedLock());
    for (int i = 0; i < kCustomColorCount; ++i) SharedColors()[i] = colors[i] & 0xFFFFFF;
}

bool ChooseColor(ChooseColorParams& params) {
    using namespace colordlg;
    // The dialog object can live on the stack because DialogBoxParam returns only once the dialog
    // has ended.
    ColorDialog dialog(params);
    const intptr_t result =
        DialogBoxParam("ui", kTemplate, params.owner, DialogProcedure{&commdlg::CommonDialog::Proc, static_cast<commdlg::CommonDialog*>(&dialog)}, 0);
    // A dialog that could not be created is logged and then reported as false, just like a
    // cancelled one.
    if (result == -1)
        marvane::WriteCoreLog(u"The colour dialog could not be made: " +
                                  marvane::Utf8ToUtf16(GetLastDialogError()), false);
    return result == IDOK;
}

}  // namespace vexil::ui
