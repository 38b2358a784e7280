// The base of the component's custom-drawn windows: window messages become virtual calls with
// decoded arguments, and the key and mouse flag word every such call carries.
//
// Flag word: 1 Shift, 2 Alt, 4 Ctrl, 8 left button, 0x10 right button, 0x20 middle button,
// 0x40 double click, 0x80 left Windows key, 0x100 right Windows key. The modifier bits are the
// keys held when the message is handled (GetKeyState), not what the message carried.
#pragma once

#include <cstdint>

#include "ui/core/window.h"
#include "ui/gdi/dc.h"

namespace vexil::viewer {

inline constexpr int kFlagShift = 0x1;
inline constexpr int kFlagAlt = 0x2;
inline constexpr int kFlagCtrl = 0x4;
inline constexpr int kFlagLeftButton = 0x8;
inline constexpr int kFlagRightButton = 0x10;
inline constexpr int kFlagMiddleButton = 0x20;
inline constexpr int kFlagDoubleClick = 0x40;
inline constexpr int kFlagLeftWin = 0x80;
inline constexpr int kFlagRightWin = 0x100;

// The modifier bits (Shift, Alt, Ctrl, both Windows keys) of the keys held now.
int GetKeyModifierFlags();
// The button bits of a mouse message's MK_ word plus the modifier bits.
int GetMouseKeyFlags(uintptr_t mkFlags);
bool IsShiftKeyDown();

// What OnPaint draws with: the paint cycle's device context of the window.
struct CvxPaintContext {
    ui::HDc hdc;
    ui::HWnd hwnd;
    ui::PaintDc ps;
};

// The window class of the component's custom windows: double clicks, no background of its own
// (a window that paints nothing shows what lies beneath it), the arrow.
inline constexpr const char16_t* kWindowBaseClass = u"VxViewerWindow";

class CvxWindowBase : public ui::Window {
public:
    CvxWindowBase() = default;
    ~CvxWindowBase() override = default;

    // Creates the window of kWindowBaseClass (registered on first use) when the params name no
    // class; null when the window system refuses it.
    ui::HWnd Create(ui::CreateParams params);

    virtual void OnCreate() {}
    virtual void OnDestroy() {}
    virtual void OnSize(int /*width*/, int /*height*/) {}
    virtual void OnMouseMove(int /*flags*/, int /*x*/, int /*y*/) {}
    // The arrow unless a window shows another cursor.
    virtual void OnSetCursor(int x, int y);
    virtual void OnKeyDown(int /*flags*/, uint32_t /*vk*/) {}
    virtual void OnKeyUp(int /*flags*/, uint32_t /*vk*/) {}
    virtual void OnPaint(CvxPaintContext& /*paint*/) {}
    virtual void OnButtonDown(int /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnButtonUp(int /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnButtonDblClk(int /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnChar(uint32_t /*ch*/) {}

protected:
    ui::LResult OnMessage(const ui::MessageArgs& args, bool& handled) override;
};

}  // namespace vexil::viewer
