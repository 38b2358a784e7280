// The core page: a 640 x 480 frame whose children show the window system's painting rules.
//   - a parent with WS_CLIPCHILDREN whose white cross stops at its children (two, one with a
//     child of its own), painted once more after the first painting: its children stay as
//     they were;
//   - a parent without it whose stripes run under its child: the child, invalidated with it,
//     paints over them;
//   - two overlapping siblings with WS_CLIPSIBLINGS, the upper one whole;
//   - a transparent window (WS_EX_TRANSPARENT) that draws only a red frame and a dot over a
//     checkerboard parent, which shows through;
//   - a window of colour bands scrolled up 30 pixels with ScrollWindowEx, the uncovered strip
//     repainted;
//   - a white window with the sunken client edge.
#include <cmath>
#include <functional>
#include <memory>

#include "platform/cairolibrary.h"
#include "tools/ui_demo/pages.h"
#include "ui/core/paint.h"
#include "ui/core/window.h"

namespace vexil::uidemo {

namespace {

using namespace ui;
using namespace corepage;

void SetRgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

void Fill(cairo_t* cr, double x, double y, double w, double h, uint32_t rgb) {
    SetRgb(cr, rgb);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

using PaintFn = std::function<void(cairo_t* cr, int width, int height)>;

// A child window that paints itself with a function and goes away with its window.
class DemoPanel : public Window {
public:
    explicit DemoPanel(PaintFn paint) : paint_(std::move(paint)) {}

    static HWnd Make(HWnd parent, const char16_t* text, uintptr_t id, Rect r, uint32_t style,
                     uint32_t exStyle, PaintFn paint) {
        auto* panel = new DemoPanel(std::move(paint));
        CreateParams p;
        p.className = u"VxDemoPanel";
        p.text = text;
        p.style = WS_CHILD | WS_VISIBLE | style;
        p.exStyle = exStyle;
        p.Place(r);
        p.parent = parent;
        p.id = id;
        HWnd h = panel->Create(p);
        if (!h) delete panel;
        return h;
    }

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        switch (args.message) {
            case WM_PAINT: {
                PaintStruct ps;
                if (cairo_t* cr = BeginPaint(args.hwnd, &ps)) {
                    Rect client;
                    GetClientRect(args.hwnd, &client);
                    paint_(cr, client.right, client.bottom);
                    EndPaint(args.hwnd, &ps);
                }
                return 0;
            }
            case WM_ERASEBKGND:
                return 1;  // the paint covers what it needs to
            default:
                handled = false;
                return 0;
        }
    }
    void OnFinalMessage(HWnd) override { delete this; }

private:
    PaintFn paint_;
};

void RegisterDemoClasses() {
    WindowClass frame;
    frame.name = u"VxDemoFrame";
    frame.background = 0xE8E8E8;  // the same in 0x00BBGGRR
    RegisterClass(frame);
    WindowClass panel;
    panel.name = u"VxDemoPanel";
    RegisterClass(panel);
}

PaintFn Solid(uint32_t rgb) {
    return [rgb](cairo_t* cr, int w, int h) { Fill(cr, 0, 0, w, h, rgb); };
}

}  // namespace

HWnd BuildCorePage(void (*settle)()) {
    RegisterDemoClasses();
    CreateParams fp;
    fp.className = u"VxDemoFrame";
    fp.text = u"Core page";
    fp.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    fp.x = 40;
    fp.y = 40;
    fp.width = 640;
    fp.height = 480;
    HWnd frame = CreateWindowEx(fp);
    if (!frame) return HWnd{};

    // A parent that clips its paint around its children: a white cross over blue.
    HWnd clip = DemoPanel::Make(frame, u"Clipping parent", 1, Rect::FromSize(16, 16, 296, 200),
                                WS_CLIPCHILDREN, 0, [](cairo_t* cr, int w, int h) {
                                    Fill(cr, 0, 0, w, h, kClipParent);
                                    SetRgb(cr, 0xFFFFFF);
                                    cairo_set_line_width(cr, 6);
                                    cairo_move_to(cr, 0, 0);
                                    cairo_line_to(cr, w, h);
                                    cairo_move_to(cr, w, 0);
                                    cairo_line_to(cr, 0, h);
                                    cairo_stroke(cr);
                                });
    DemoPanel::Make(clip, u"Child A", 11, Rect::FromSize(16, 16, 120, 80), 0, 0,
                    Solid(kClipChildA));
    HWnd b = DemoPanel::Make(clip, u"Child B", 12, Rect::FromSize(152, 24, 120, 100), 0, 0,
                             Solid(kClipChildB));
    DemoPanel::Make(b, u"Grandchild", 121, Rect::FromSize(20, 20, 60, 40), 0, 0,
                    Solid(kGrandChild));

    // A parent that does not: its stripes run under its child.
    HWnd open = DemoPanel::Make(frame, u"Open parent", 2, Rect::FromSize(328, 16, 296, 200), 0, 0,
                                [](cairo_t* cr, int w, int h) {
                                    Fill(cr, 0, 0, w, h, kOpenParent);
                                    SetRgb(cr, kOpenStripe);
                                    cairo_set_line_width(cr, 4);
                                    for (int x = -h; x < w; x += 16) {
                                        cairo_move_to(cr, x, h);
                                        cairo_line_to(cr, x + h, 0);
                                    }
                                    cairo_stroke(cr);
                                });
    DemoPanel::Make(open, u"Open child", 21, Rect::FromSize(24, 24, 140, 90), 0, 0,
                    Solid(kOpenChild));

    // Overlapping siblings that clip each other; the one made later lies on top.
    DemoPanel::Make(frame, u"Lower sibling", 3, Rect::FromSize(16, 232, 180, 120), WS_CLIPSIBLINGS,
                    0, Solid(kLowerSibling));
    DemoPanel::Make(frame, u"Upper sibling", 4, Rect::FromSize(116, 272, 180, 112), WS_CLIPSIBLINGS,
                    0, Solid(kUpperSibling));

    // A transparent window over a checkerboard.
    HWnd checker = DemoPanel::Make(
        frame, u"Checker", 5, Rect::FromSize(328, 232, 296, 120), 0, 0,
        [](cairo_t* cr, int w, int h) {
            for (int y = 0; y < h; y += 16)
                for (int x = 0; x < w; x += 16)
                    Fill(cr, x, y, 16, 16, ((x + y) / 16) % 2 ? kCheckerDark : kCheckerLight);
        });
    DemoPanel::Make(checker, u"Transparent", 51, Rect::FromSize(40, 20, 216, 80), 0,
                    WS_EX_TRANSPARENT, [](cairo_t* cr, int w, int h) {
                        SetRgb(cr, kTransparentInk);
                        cairo_set_line_width(cr, 4);
                        cairo_rectangle(cr, 2, 2, w - 4, h - 4);
                        cairo_stroke(cr);
                        cairo_arc(cr, w / 2.0, h / 2.0, 10, 0, 2 * M_PI);
                        cairo_fill(cr);
                    });

    // Colour bands that scroll: band n lies at content row n x kBandHeight.
    auto offset = std::make_shared<int>(0);
    HWnd bands = DemoPanel::Make(frame, u"Scrolled", 6, Rect::FromSize(328, 364, 296, 100), 0, 0,
                                 [offset](cairo_t* cr, int w, int h) {
                                     for (int y = -(*offset % kBandHeight); y < h; y += kBandHeight)
                                         Fill(cr, 0, y, w, kBandHeight,
                                              kBands[((y + *offset) / kBandHeight) % 4]);
                                 });

    // A window with the sunken client edge.
    DemoPanel::Make(frame, u"Edged", 7, Rect::FromSize(16, 400, 296, 64), 0, WS_EX_CLIENTEDGE,
                    Solid(kEdged));

    ShowWindow(frame, SW_SHOW);
    settle();

    // Painted once more: the clipping parent alone (its children stay), the open parent with
    // its child (which paints over the stripes again).
    InvalidateRect(clip, nullptr, true);
    InvalidateRect(open, nullptr, true);
    // The bands move up by 30 pixels: only the strip uncovered at the bottom is painted.
    *offset = kScrolled;
    ScrollWindowEx(bands, 0, -kScrolled, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    settle();
    return frame;
}

}  // namespace vexil::uidemo
