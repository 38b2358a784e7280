// The static control: a text (left, centred, right, simple, without wrapping, with an ellipsis),
// an icon (STM_SETICON), a filled or framed rectangle, an etched line or frame, or a part its
// owner draws. Its background and text colour come from WM_CTLCOLORSTATIC; a disabled one draws
// its text grey. With SS_NOTIFY a click gives STN_CLICKED and a double click STN_DBLCLK. A static
// made a link (MakeLink) opens its target through the link opener.
#include <atomic>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/imagelist.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui::controls {

namespace {

// The private message of MakeLink: lParam the target (const std::u16string_view*).
constexpr uint32_t kSetLink = 0x017E;

// Null until SetLinkOpener stores a function. Open reads it at the moment of the click, so a
// change also holds for links made before.
std::atomic<LinkOpener> gLinkOpener{nullptr};

// What one static keeps between messages. A link is the same state with link_ set: Handle then
// answers mouse, keyboard and focus in a switch of its own, and Paint takes LinkFont and the
// hot-light colour.
class StaticState final : public ControlState {
public:
    ~StaticState() override {
        if (linkFont_) DeleteObject(linkFont_);
    }

    // Asks the handler shared by the controls first, then the link's switch if link_ is set, then
    // the plain one. What breaks out of the link's switch, such as a double click or an unused
    // key, still goes through the plain switch.
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        // The underlined copy was made from the old font. It has to go before HandleCommonMessage,
        // which may finish this message; LinkFont makes a new one at the next paint.
        if (message == WM_SETFONT && linkFont_) {
            DeleteObject(linkFont_);
            linkFont_ = HFont{};
        }
        LResult common = 0;
        if (HandleCommonMessage(hwnd, message, wParam, lParam, &font_, &common)) return common;
        const uint32_t style = static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
        if (link_) {
            switch (message) {
                case WM_NCHITTEST:
                    return HTCLIENT;
                case WM_SETCURSOR:
                    SetCursor(IDC_HAND);
                    return 1;
                case WM_LBUTTONDOWN:
                    SetFocus(hwnd);
                    // With the capture the release arrives here even when the mouse has left the
                    // link, so a press can be given up by dragging away. As this case returns, a
                    // link sends no STN_CLICKED.
                    SetCapture(hwnd);
                    pressed_ = true;
                    return 0;
                case WM_LBUTTONUP:
                    // Opens on release, and only after a press that began here. On a link 80 wide,
                    // letting go at x = 90 opens nothing.
                    if (pressed_) {
                        pressed_ = false;
                        ReleaseCapture();
                        Rect client;
                        GetClientRect(hwnd, &client);
                        if (client.Contains(PointFromParam(lParam))) Open();
                    }
                    return 0;
                case WM_CAPTURECHANGED:
                    // If something else takes the capture, the press is over and a release that
                    // follows opens nothing.
                    pressed_ = false;
                    return 0;
                case WM_KEYDOWN:
                    if (wParam == VK_SPACE || wParam == VK_RETURN) {
                        Open();
                        return 0;
                    }
                    break;
                case WM_SETFOCUS:
                case WM_KILLFOCUS:
                    focused_ = message == WM_SETFOCUS;
                    InvalidateRect(hwnd, nullptr, false);
                    return 0;
                case WM_GETDLGCODE:
                    return DLGC_WANTCHARS;
                default:
                    break;
            }
        }
        switch (message) {
            // The target is copied, so the view has to last only for the call; a second message
            // replaces the target. A null lParam changes nothing and returns 0, which MakeLink
            // reports as false.
            case kSetLink: {
                const auto* target = reinterpret_cast<const std::u16string_view*>(lParam);
                if (!target) return 0;
                link_ = true;
                target_.assign(*target);
                SetWindowLong(hwnd, GWL_STYLE, static_cast<intptr_t>(style | SS_NOTIFY | WS_TABSTOP));
                InvalidateRect(hwnd, nullptr, true);
                return 1;
            }
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect&) { Paint(hwnd, hdc, style); });
                return 0;
            case WM_NCHITTEST:
                // Without SS_NOTIFY the mouse goes through to what lies beneath.
                if (!(style & SS_NOTIFY)) return HTTRANSPARENT;
                break;
            case WM_LBUTTONDOWN:
                if (style & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
                return 0;
            case WM_LBUTTONDBLCLK:
                if (style & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
                return 0;
            // Hands back the icon it replaces, 0 if there was none. The destructor deletes only
            // linkFont_, so destroying icons is left to the caller.
            case STM_SETICON: {
                const HIcon old = icon_;
                icon_ = HIcon{static_cast<uint64_t>(wParam)};
                InvalidateRect(hwnd, nullptr, true);
                return static_cast<LResult>(old.value);
            }
            case STM_GETICON:
                return static_cast<LResult>(icon_.value);
            case WM_GETDLGCODE:
                return DLGC_STATIC;
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    void Paint(HWnd hwnd, HDc hdc, uint32_t style) {
        Rect client;
        GetClientRect(hwnd, &client);
        // The type is one number in the low bits, not a set of flags, so it is compared as a
        // whole. Shapes and owner drawing return from this switch and so skip WM_CTLCOLORSTATIC.
        const uint32_t type = style & SS_TYPEMASK;
        switch (type) {
            case SS_BLACKRECT:
            case SS_GRAYRECT:
            case SS_WHITERECT:
                // The three types are consecutive, black first, so the difference is FrameBrush's
                // index: SS_GRAYRECT gives 1, the shadow colour. The frames below count the same
                // way.
                FillRect(hdc, client, FrameBrush(type - SS_BLACKRECT));
                return;
            case SS_BLACKFRAME:
            case SS_GRAYFRAME:
            case SS_WHITEFRAME:
                FrameRect(hdc, client, FrameBrush(type - SS_BLACKFRAME));
                return;
            case SS_ETCHEDHORZ: {
                Rect r{client.left, client.top, client.right, client.top + 2};
                DrawEdge(hdc, &r, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
                return;
            }
            case SS_ETCHEDVERT: {
                Rect r{client.left, client.top, client.left + 2, client.bottom};
                DrawEdge(hdc, &r, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
                return;
            }
            case SS_ETCHEDFRAME: {
                Rect r = client;
                DrawEdge(hdc, &r, EDGE_ETCHED, BF_RECT);
                return;
            }
            case SS_OWNERDRAW:
                SendDrawItem(hwnd, ODT_STATIC, 0, IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED, hdc,
                             client);
                return;
            default:
                break;
        }
        // Comes before the text is set up, since the link and grey colours further down must
        // override the text colour given here.
        const HBrush brush = ControlColours(hwnd, hdc, WM_CTLCOLORSTATIC, COLOR_WINDOWTEXT,
                                            COLOR_BTNFACE);
        FillRect(hdc, client, brush);
        if (style & SS_SUNKEN) {
            Rect r = client;
            // BF_ADJUST shrinks r to the inside of the border; taking it over as client keeps the
            // icon or text off the border.
            DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            client = r;
        }
        if (type == SS_ICON) {
            Size size;
            if (icon_ && GetIconSize(icon_, &size)) {
                int32_t x = client.left, y = client.top;
                if (style & SS_CENTERIMAGE) {
                    // A 32-pixel icon in 60 pixels starts 14 in. For a larger icon the offset
                    // turns negative and it overhangs both sides: 20 pixels give -6.
                    x += (client.Width() - size.cx) / 2;
                    y += (client.Height() - size.cy) / 2;
                }
                DrawIcon(hdc, x, y, icon_);
            }
            return;
        }
        const std::u16string text = ControlText(hwnd);
        if (text.empty()) return;
        uint32_t format = DT_NOCLIP;
        switch (type) {
            case SS_CENTER:
                format |= DT_CENTER | DT_WORDBREAK;
                break;
            case SS_RIGHT:
                format |= DT_RIGHT | DT_WORDBREAK;
                break;
            case SS_SIMPLE:
            case SS_LEFTNOWORDWRAP:
                format |= DT_SINGLELINE;
                break;
            default:
                format |= DT_WORDBREAK;
                break;
        }
        format &= ~DT_NOCLIP;
        // DrawText centres vertically only with DT_SINGLELINE, so wrapping has to go. SS_CENTER
        // with SS_CENTERIMAGE ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER.
        if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        if (style & SS_ENDELLIPSIS) format = (format & ~DT_WORDBREAK) | DT_END_ELLIPSIS;
        const HFont old = SelectObject(hdc, link_ ? LinkFont() : ControlFont(font_));
        SetBkMode(hdc, TRANSPARENT);
        if (link_) SetTextColor(hdc, GetSysColor(COLOR_HOTLIGHT));
        // Set after the link colour, so that a disabled link is grey as well.
        if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        if (link_ && focused_) {
            Rect need = client;
            // DT_CALCRECT draws nothing and sets need to the extent of the text. The cut with
            // client keeps the focus rectangle inside when the text is larger.
            DrawText(hdc, text, &need, format | DT_CALCRECT);
            DrawFocusRect(hdc, need.Intersect(client));
        }
        DrawText(hdc, text, &client, format);
        // The DC must let go of linkFont_, which WM_SETFONT or the destructor deletes later.
        SelectObject(hdc, old);
    }

    // The control's font underlined.
    HFont LinkFont() {
        // Made at the first paint of a link and kept. If GetObject or CreateFontIndirect fails,
        // the plain font serves and the next paint tries again.
        if (!linkFont_) {
            marvane::LOGFONTW lf;
            if (GetObject(ControlFont(font_), &lf)) {
                lf.lfUnderline = 1;
                linkFont_ = CreateFontIndirect(lf);
            }
        }
        return linkFont_ ? linkFont_ : ControlFont(font_);
    }

    void Open() const {
        // Loaded once, so that the pointer tested is the one called even if SetLinkOpener stores
        // null in between.
        if (LinkOpener opener = gLinkOpener.load()) {
            opener(target_);
            return;
        }
        marvane::WriteCoreLog(u"Opening the link \"" + target_ + u"\" is not available", false);
    }

    static HBrush FrameBrush(uint32_t which) {
        // Black, grey and white rectangles and frames in the window frame, shadow and window
        // colours.
        const int colours[] = {COLOR_WINDOWFRAME, COLOR_BTNSHADOW, COLOR_WINDOW};
        // There is no range check: which must be 0 to 2, as the differences in Paint are.
        return GetSysColorBrush(colours[which]);
    }

    HFont font_;
    HIcon icon_;
    HFont linkFont_;
    std::u16string target_;
    bool link_ = false;
    bool pressed_ = false;
    bool focused_ = false;
};

}  // namespace

bool RegisterStaticClass() {
    return RegisterControlClass(WC_STATIC, Procedure{&ControlProc<StaticState>, nullptr}, 0);
}

}  // namespace vexil::ui::controls

namespace vexil::ui {

void SetLinkOpener(LinkOpener opener) {
    controls::gLinkOpener.store(opener);
}

bool MakeLink(HWnd staticControl, std::u16string_view target) {
    // Goes by the type of the state, since a control of another class could give the number of
    // kSetLink a meaning of its own and misread lParam.
    if (!dynamic_cast<controls::StaticState*>(controls::FindState(staticControl))) return false;
    // SendMessage returns after the message is handled, so the address of the parameter stays
    // good; a posted message would find it gone.
    return SendMessage(staticControl, controls::kSetLink, 0, reinterpret_cast<LParam>(&target)) != 0;
}

}  // namespace vexil::ui
