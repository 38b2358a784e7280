// The demo's windows: a frame and child panels that paint themselves with a function.
#include "tools/ui_demo/pages.h"
#include "ui/core/paint.h"
#include "ui/core/window.h"

namespace vexil::uidemo {

namespace {

using namespace ui;

// A child window that paints itself with a function and goes away with its window.
class DemoPanel : public Window {
public:
    explicit DemoPanel(PaintFn paint) : paint_(std::move(paint)) {}

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        switch (args.message) {
            case WM_PAINT: {
                PaintStruct ps;
                // EndPaint is paired only with a BeginPaint that gave a context; on null, paint_
                // isn't called, yet the message still counts as handled.
                if (cairo_t* cr = BeginPaint(args.hwnd, &ps)) {
                    Rect client;
                    GetClientRect(args.hwnd, &client);
                    // The client rectangle starts at 0,0, so its right and bottom serve as the
                    // width and height.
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
    // Frees the panel with its window, so a DemoPanel must come from new, as in MakePanel, and
    // never live on the stack.
    void OnFinalMessage(HWnd) override { delete this; }

private:
    PaintFn paint_;
};

// Runs on each MakeFrame and MakePanel call, so a page needs no setup step first; repeat
// registrations are expected and their result is ignored.
void RegisterDemoClasses() {
    WindowClass frame;
    frame.name = u"VxDemoFrame";
    frame.background = 0xE8E8E8;  // the same in 0x00BBGGRR
    RegisterClass(frame);
    WindowClass panel;
    panel.name = u"VxDemoPanel";
    RegisterClass(panel);
}

}  // namespace

HWnd MakeFrame(const char16_t* text, Rect r) {
    RegisterDemoClasses();
    CreateParams fp;
    fp.className = u"VxDemoFrame";
    fp.text = text;
    // Without WS_VISIBLE the frame stays hidden while its children are added; WS_CLIPCHILDREN
    // keeps its background from being drawn over them.
    fp.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    fp.Place(r);
    return CreateWindowEx(fp);
}

CreateParams ChildParams(HWnd parent, const char16_t* cls, const char16_t* text, uintptr_t id,
                         Rect r, uint32_t style, uint32_t exStyle) {
    CreateParams p;
    p.className = cls;
    p.text = text;
    // The caller's style is only added: passing WS_BORDER gives a visible, bordered child, and
    // passing 0 still gives a visible one.
    p.style = WS_CHILD | WS_VISIBLE | style;
    p.exStyle = exStyle;
    p.Place(r);
    p.parent = parent;
    p.id = id;
    return p;
}

HWnd MakePanel(HWnd parent, const char16_t* text, uintptr_t id, Rect r, uint32_t style,
               uint32_t exStyle, PaintFn paint) {
    RegisterDemoClasses();
    auto* panel = new DemoPanel(std::move(paint));
    HWnd h = panel->Create(ChildParams(parent, u"VxDemoPanel", text, id, r, style, exStyle));
    if (!h) delete panel;
    return h;
}

}  // namespace vexil::uidemo
