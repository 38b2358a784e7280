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

PaintFn Solid(uint32_t rgb) {
    return [rgb](cairo_t* cr, int w, int h) { Fill(cr, 0, 0, w, h, rgb); };
}

}  // namespace

HWnd BuildCorePage(void (*settle)()) {
    HWnd frame = MakeFrame(u"Core page", Rect::FromSize(40, 40, 640, 480));
    if (!frame) return HWnd{};

    // A parent that clips its paint around its children: a white cross over blue.
    HWnd clip = MakePanel(frame, u"Clipping parent", 1, Rect::FromSize(16, 16, 296, 200),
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
    MakePanel(clip, u"Child A", 11, Rect::FromSize(16, 16, 120, 80), 0, 0, Solid(kClipChildA));
    HWnd b = MakePanel(clip, u"Child B", 12, Rect::FromSize(152, 24, 120, 100), 0, 0,
                       Solid(kClipChildB));
    MakePanel(b, u"Grandchild", 121, Rect::FromSize(20, 20, 60, 40), 0, 0, Solid(kGrandChild));

    // A parent that does not: its stripes run under its child.
    HWnd open = MakePanel(frame, u"Open parent", 2, Rect::FromSize(328, 16, 296, 200), 0, 0,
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
    MakePanel(open, u"Open child", 21, Rect::FromSize(24, 24, 140, 90), 0, 0, Solid(kOpenChild));

    // Overlapping siblings that clip each other; the one made later lies on top.
    MakePanel(frame, u"Lower sibling", 3, Rect::FromSize(16, 232, 180, 120), WS_CLIPSIBLINGS, 0,
              Solid(kLowerSibling));
    MakePanel(frame, u"Upper sibling", 4, Rect::FromSize(116, 272, 180, 112), WS_CLIPSIBLINGS, 0,
              Solid(kUpperSibling));

    // A transparent window over a checkerboard.
    HWnd checker = MakePanel(frame, u"Checker", 5, Rect::FromSize(328, 232, 296, 120), 0, 0,
                             [](cairo_t* cr, int w, int h) {
                                 for (int y = 0; y < h; y += 16)
                                     for (int x = 0; x < w; x += 16)
                                         Fill(cr, x, y, 16, 16,
                                              ((x + y) / 16) % 2 ? kCheckerDark : kCheckerLight);
                             });
    MakePanel(checker, u"Transparent", 51, Rect::FromSize(40, 20, 216, 80), 0, WS_EX_TRANSPARENT,
              [](cairo_t* cr, int w, int h) {
                  SetRgb(cr, kTransparentInk);
                  cairo_set_line_width(cr, 4);
                  cairo_rectangle(cr, 2, 2, w - 4, h - 4);
                  cairo_stroke(cr);
                  cairo_arc(cr, w / 2.0, h / 2.0, 10, 0, 2 * M_PI);
                  cairo_fill(cr);
              });

    // Colour bands that scroll: band n lies at content row n x kBandHeight.
    auto offset = std::make_shared<int>(0);
    HWnd bands =
        MakePanel(frame, u"Scrolled", 6, Rect::FromSize(328, 364, 296, 100), 0, 0,
                  [offset](cairo_t* cr, int w, int h) {
                      for (int y = -(*offset % kBandHeight); y < h; y += kBandHeight)
                          Fill(cr, 0, y, w, kBandHeight, kBands[((y + *offset) / kBandHeight) % 4]);
                  });

    // A window with the sunken client edge.
    MakePanel(frame, u"Edged", 7, Rect::FromSize(16, 400, 296, 64), 0, WS_EX_CLIENTEDGE,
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
