// The controls' shared parts: the state objects behind the class procedures, fonts,
// notifications and colours, and the registration of the classes.
#include <memory>
#include <unordered_map>

#include "ui/controls/combobox.h"
#include "ui/controls/controlimpl.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace controls {

namespace {

// The states of this thread's control windows by handle.
std::unordered_map<uint64_t, std::unique_ptr<ControlState>>& States() {
    // Being thread_local, the map finds a control only on the thread that made its state; on
    // another thread FindState returns null.
    thread_local std::unordered_map<uint64_t, std::unique_ptr<ControlState>> states;
    return states;
}

}  // namespace

ControlState* FindState(HWnd hwnd) {
    auto& states = States();
    auto it = states.find(hwnd.value);
    return it == states.end() ? nullptr : it->second.get();
}

LResult DispatchToState(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam,
                        ControlState* (*make)()) {
    ControlState* state = FindState(hwnd);
    if (!state) {
        // Only WM_NCCREATE makes a state. Messages that come before it, or after the state was
        // erased, get default handling instead of reviving one.
        if (message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
        state = make();
        States()[hwnd.value].reset(state);
    }
    // Handle can re-enter this function for the same window, so depth counts the calls in
    // progress. If a handler at depth 1 notifies a parent that destroys the control, WM_NCDESTROY
    // runs at depth 2 and sets finished, but the state stays until the outer call brings depth to
    // 0. Erasing it earlier would leave that handler running on a freed object.
    ++state->depth;
    const LResult r = state->Handle(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) state->finished = true;
    // A window refused at WM_NCCREATE gets no WM_NCDESTROY: its state goes at once.
    if (message == WM_NCCREATE && r == 0) state->finished = true;
    // Erased by key: nested calls may have added entries, and a rehash invalidates iterators,
    // though not the pointer to the state.
    if (--state->depth == 0 && state->finished) States().erase(hwnd.value);
    return r;
}

bool RegisterControlClass(const char16_t* name, Procedure proc, uint32_t classStyle,
                          HCursor cursor) {
    WindowClass cls;
    cls.name = name;
    cls.style = classStyle;
    cls.proc = proc;
    cls.cursor = cursor;
    if (RegisterClass(cls)) return true;
    // A class that is already there counts as success.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HFont ControlFont(HFont set) {
    if (GetObjectType(set) == OBJ_FONT) return set;
    return HFont{{GetStockObject(DEFAULT_GUI_FONT).value}};
}

int32_t TextRowHeight(HWnd hwnd, HFont font) {
    int32_t height = 0;
    if (HDc hdc = GetDC(hwnd)) {
        const HFont old = SelectObject(hdc, ControlFont(font));
        TextMetric tm;
        // Two units are added to the font's height: 13 gives 15. If nothing could be measured,
        // height stays 0 and the row becomes 16.
        if (GetTextMetrics(hdc, &tm)) height = tm.height + 2;
        SelectObject(hdc, old);
        ReleaseDC(hwnd, hdc);
    }
    return height > 0 ? height : 16;
}

void NotifyParent(HWnd control, uint32_t code) {
    const HWnd parent = GetParent(control);
    if (!parent) return;
    const uintptr_t id = GetDlgCtrlID(control);
    // Id 1001 with CBN_DROPDOWN (7) packs to 0x000703E9. The parent runs inside this call and may
    // destroy the control, so callers must not assume the window still exists afterwards.
    SendMessage(parent, WM_COMMAND, MakeWParam(static_cast<int32_t>(id), static_cast<int32_t>(code)),
                static_cast<LParam>(control.value));
}

HBrush ControlColours(HWnd control, HDc hdc, uint32_t message, int textIndex, int backIndex) {
    // The system colours go in before the parent is asked, so that it can replace them in hdc; its
    // colours stay even if it answers 0.
    SetTextColor(hdc, GetSysColor(textIndex));
    SetBkColor(hdc, GetSysColor(backIndex));
    if (const HWnd parent = GetParent(control)) {
        const LResult r = SendMessage(parent, message, static_cast<WParam>(hdc.value),
                                      static_cast<LParam>(control.value));
        if (r) return HBrush{{static_cast<uint64_t>(r)}};
    }
    return GetSysColorBrush(backIndex);
}

void SendDrawItem(HWnd control, uint32_t ctlType, uint32_t itemId, uint32_t state, HDc hdc,
                  const Rect& rc, uintptr_t itemData) {
    const HWnd parent = GetParent(control);
    if (!parent) return;
    DrawItemStruct dis;
    dis.ctlType = ctlType;
    dis.ctlId = static_cast<uint32_t>(GetDlgCtrlID(control));
    dis.itemId = itemId;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = control;
    dis.hdc = hdc;
    dis.rcItem = rc;
    dis.itemData = itemData;
    SendMessage(parent, WM_DRAWITEM, dis.ctlId, reinterpret_cast<LParam>(&dis));
}

std::u16string ControlText(HWnd hwnd) {
    return GetWindowText(hwnd);
}

// False means the message was not handled here and *result is untouched; the caller must go on
// with it.
bool HandleCommonMessage(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam, HFont* font,
                         LResult* result) {
    switch (message) {
        case WM_SETFONT:
            *font = HFont{{static_cast<uint64_t>(wParam)}};
            if (lParam) InvalidateRect(hwnd, nullptr, true);
            *result = 0;
            return true;
        // Answers the handle as it was set, even where ControlFont draws with the stock font in
        // its place.
        case WM_GETFONT:
            *result = static_cast<LResult>(font->value);
            return true;
        case WM_SETTEXT:
            *result = DefWindowProc(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, true);
            return true;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, true);
            *result = 0;
            return true;
        case WM_ERASEBKGND:
            *result = 1;  // the controls paint all of their client area
            return true;
        default:
            return false;
    }
}

}  // namespace controls

bool RegisterControlClasses() {
    static const bool registered = [] {
        bool ok = controls::RegisterStaticClass();
        // As each call comes before &&, one failed class does not stop the rest.
        ok = controls::RegisterButtonClass() && ok;
        ok = controls::RegisterListBoxClass() && ok;
        ok = controls::RegisterScrollBarClass() && ok;
        ok = controls::RegisterProgressClass() && ok;
        ok = RegisterEditClass() && ok;
        ok = RegisterComboBoxClass() && ok;
        return ok;
    }();
    return registered;
}

}  // namespace vexil::ui
