// The registration of the common controls' classes and what they share.
#include "ui/controls/commoncontrols.h"

#include "ui/controls/commonimpl.h"
#include "ui/controls/controlimpl.h"
#include "ui/core/queue.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace controls {
// Each common control file's class.
bool RegisterToolbarClass();
bool RegisterTreeViewClass();
bool RegisterRebarClass();

int32_t TextWidth(HWnd control, HFont font, std::u16string_view text) {
    // A missing DC or a failed measurement gives 0 as well.
    if (text.empty()) return 0;
    int32_t w = 0;
    if (HDc hdc = GetDC(control)) {
        SelectObject(hdc, ControlFont(font));
        Size s;
        if (GetTextExtentPoint32(hdc, text, &s)) w = s.cx;
        ReleaseDC(control, hdc);
    }
    return w;
}

bool IsPassedToOwner(uint32_t message) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORLISTBOX:
            return true;
        default:
            return false;
    }
}

LResult SendNotify(HWnd to, NmHdr* hdr) {
    if (!to || !IsWindow(to)) return 0;
    // SendMessage returns only after the receiver has answered, so hdr may live on the caller's
    // stack. For notifications where true refuses, the 0 returned for no window counts as consent.
    return SendMessage(to, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LParam>(hdr));
}

}  // namespace controls

bool RegisterCommonControlClasses() {
    // The lambda runs on the first call alone and its result is kept: after a failure, later calls
    // return false without another try.
    static const bool registered = [] {
        bool ok = controls::RegisterToolbarClass();
        // The call stands left of && so that it runs even when an earlier class failed.
        ok = controls::RegisterTreeViewClass() && ok;
        ok = controls::RegisterRebarClass() && ok;
        return ok;
    }();
    return registered;
}

}  // namespace vexil::ui
