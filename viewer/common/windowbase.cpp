/*
 * Turns window messages into virtual calls with decoded arguments and builds the flag word that
 * key and mouse calls carry. For most messages OnMessage runs the default handling first, then the
 * matching virtual, and returns the default's result; painting and the cursor skip the default.
 * Button messages pass two switches: the first names the button, the second tells down, up and
 * double click apart. A message with no case is reported as not handled. Create makes sure the
 * shared window class exists before it creates a window of it.
 */
#include "viewer/common/windowbase.h"

#include "ui/core/input.h"
#include "ui/core/messages.h"

namespace vexil::viewer {

namespace {
namespace windowbase {

// GetKeyState sets the high bit of its result for a key that is down, so a held key reads as
// negative.
bool Held(uint32_t vk) {
    return ui::GetKeyState(vk) < 0;
}

bool RegisterWindowBaseClass() {
    ui::WindowClass cls;
    ui::WindowClass existing;
    // Every Create without a class name comes through here, so a class that is already there
    // counts as success.
    if (ui::GetClassInfo(kWindowBaseClass, &existing)) return true;
    cls.name = kWindowBaseClass;
    cls.style = ui::CS_DBLCLKS;
    cls.cursor = ui::IDC_ARROW;
    cls.background = ui::kNoBackground;
    return ui::RegisterClass(cls) != 0 || ui::GetClassInfo(kWindowBaseClass, &existing);
}

}  // namespace windowbase
}  // namespace

int GetKeyModifierFlags() {
    using windowbase::Held;
    int flags = 0;
    if (Held(ui::VK_SHIFT)) flags |= kFlagShift;
    if (Held(ui::VK_MENU)) flags |= kFlagAlt;
    if (Held(ui::VK_CONTROL)) flags |= kFlagCtrl;
    if (Held(ui::VK_LWIN)) flags |= kFlagLeftWin;
    if (Held(ui::VK_RWIN)) flags |= kFlagRightWin;
    return flags;
}

// The modifiers come from the key state, not from mkFlags. Left and right button with Ctrl held
// give 0x8 | 0x10 | 0x4 = 0x1C.
int GetMouseKeyFlags(uintptr_t mkFlags) {
    int flags = GetKeyModifierFlags();
    if (mkFlags & ui::MK_LBUTTON) flags |= kFlagLeftButton;
    if (mkFlags & ui::MK_RBUTTON) flags |= kFlagRightButton;
    if (mkFlags & ui::MK_MBUTTON) flags |= kFlagMiddleButton;
    return flags;
}

bool IsShiftKeyDown() {
    return windowbase::Held(ui::VK_SHIFT);
}

ui::HWnd CvxWindowBase::Create(ui::CreateParams params) {
    if (params.className.empty()) {
        if (!windowbase::RegisterWindowBaseClass()) return ui::HWnd{};
        params.className = kWindowBaseClass;
    }
    return ui::Window::Create(params);
}

void CvxWindowBase::OnSetCursor(int /*x*/, int /*y*/) {
    ui::SetCursor(ui::IDC_ARROW);
}

ui::LResult CvxWindowBase::OnMessage(const ui::MessageArgs& args, bool& handled) {
    using namespace ui;
    // Only the mouse cases use x and y; in other messages lParam holds something else.
    const int x = XFromParam(args.lParam);
    const int y = YFromParam(args.lParam);
    int button = 0;
    switch (args.message) {
        case WM_CREATE: {
            const LResult r = args.Default();
            OnCreate();
            return r;
        }
        case WM_DESTROY: {
            const LResult r = args.Default();
            OnDestroy();
            return r;
        }
        case WM_SIZE: {
            const LResult r = args.Default();
            OnSize(static_cast<int>(LoWord(static_cast<uintptr_t>(args.lParam))),
                   static_cast<int>(HiWord(static_cast<uintptr_t>(args.lParam))));
            return r;
        }
        case WM_PAINT: {
            CvxPaintContext paint;
            paint.hwnd = args.hwnd;
            // Without a device context both OnPaint and EndPaint are skipped, since EndPaint must
            // pair with a BeginPaint that worked.
            paint.hdc = BeginPaint(args.hwnd, &paint.ps);
            if (paint.hdc) {
                OnPaint(paint);
                EndPaint(args.hwnd, &paint.ps);
            }
            return 0;
        }
        case WM_SETCURSOR: {
            // This message carries no position, so the pointer's present place is read and turned
            // from screen into client coordinates.
            Point p = GetCursorPos();
            ScreenToClient(args.hwnd, &p);
            OnSetCursor(p.x, p.y);
            return 1;
        }
        case WM_KEYDOWN:
        case WM_KEYUP: {
            const LResult r = args.Default();
            const int flags = GetKeyModifierFlags();
            const auto vk = static_cast<uint32_t>(args.wParam);
            if (args.message == WM_KEYDOWN) {
                OnKeyDown(flags, vk);
            } else {
                OnKeyUp(flags, vk);
            }
            return r;
        }
        case WM_CHAR: {
            const LResult r = args.Default();
            OnChar(static_cast<uint32_t>(args.wParam));
            return r;
        }
        case WM_MOUSEMOVE: {
            const LResult r = args.Default();
            OnMouseMove(GetKeyModifierFlags(), x, y);
            return r;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            button = kFlagLeftButton;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            button = kFlagRightButton;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            button = kFlagMiddleButton;
            break;
        default:
            handled = false;
            return 0;
    }
    // Only button messages get this far; the other cases have returned.
    const LResult r = args.Default();
    // The button is added by hand because GetKeyModifierFlags reports keys only. A left double
    // click with Ctrl held ends as 0x4 | 0x8 | 0x40 = 0x4C.
    const int flags = GetKeyModifierFlags() | button;
    switch (args.message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            OnButtonDown(flags, x, y);
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            OnButtonUp(flags, x, y);
            break;
        default:
            OnButtonDblClk(flags | kFlagDoubleClick, x, y);
            break;
    }
    return r;
}

}  // namespace vexil::viewer
