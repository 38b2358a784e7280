// The gdi page: what a device context draws, one panel for each kind of drawing:
//   - pens: the cosmetic styles, geometric widths with flat, square and round ends, a mitre-joined
//     zigzag;
//   - XOR drawing over a gradient and text: a 4-pixel NOT-XOR line, 1-pixel red marks, an outline,
//     a focus rectangle, an inverted strip and a PATINVERT band, each drawn once; beside them the
//     same drawn twice, which leaves nothing;
//   - edges (raised, sunken, etched, bump, inner and outer lines alone);
//   - frame controls: push buttons, check boxes and radio buttons, combo-box and scroll arrows,
//     caption buttons, normal, pushed, checked and inactive;
//   - gradients left to right and top to bottom;
//   - icons of an image list normal, selected and disabled, and the 32-pixel icons;
//   - a transparent blit of a bitmap with a key colour over a gradient, and the bitmap disabled;
//   - report drawing through screen graphics over the panel's device context;
//   - DrawText in each UI face, Latin and Chinese, with a mnemonic, wrapped and aligned text.
#include <functional>
#include <string>

#include "core/fonts.h"
#include "render/graphics/cairographics.h"
#include "tools/ui_demo/pages.h"
#include "ui/core/metrics.h"
#include "ui/core/window.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/imagelist.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/screengraphics.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"

namespace vexil::uidemo {

namespace {

using namespace ui;
using namespace gdipage;

using DcPaint = std::function<void(HDc dc, const Rect& client)>;

// The stock font belongs to the system: callers select it freely and must not count it among the
// objects they delete.
HFont GuiFont() {
    return HFont{GetStockObject(DEFAULT_GUI_FONT)};
}

// Makes a new font on each call. The caller owns it and deletes it, after selecting another font
// into the device context it was used in.
HFont FontOf(const char16_t* face, double points, bool bold) {
    marvane::LOGFONTW lf;
    MakeLogFont(face, points, bold, &lf);
    return CreateFontIndirect(lf);
}

// A panel with a title whose content a device context draws below the title.
PaintFn Panel(const char16_t* title, DcPaint paint) {
    // The closure copies the title pointer, not its characters, so a title must outlive its panel;
    // the string literals passed here do. Each painting makes its own device context over the
    // cairo context and deletes it at the end, so nothing a painter leaves selected or set reaches
    // the next painting.
    return [title, paint](cairo_t* cr, int w, int h) {
        HDc dc = CreateDcForCairo(cr);
        if (!dc) return;
        const Rect client{0, 0, w, h};
        FillRect(dc, client, SysColorBrushValue(COLOR_WINDOW));
        FrameRect(dc, client, SysColorBrushValue(COLOR_BTNSHADOW));
        HFont bold = FontOf(u"MS Shell Dlg", 8, true);
        SelectObject(dc, bold);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        Rect t{6, 3, w - 6, kTitleHeight};
        DrawText(dc, title, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // The GUI font replaces the bold one before that is deleted, since a font must not be
        // deleted while it is selected. It is also the font that each painter starts with.
        SelectObject(dc, GuiFont());
        DeleteObject(bold);
        // From here on, 0,0 is the first pixel below the title. The title has to be drawn before
        // this, and the height handed to the painter shrinks by the same amount, so a painter
        // needs to know nothing of the title.
        SetViewportOrgEx(dc, 0, kTitleHeight, nullptr);
        paint(dc, Rect{0, 0, w, h - kTitleHeight});
        DeleteDC(dc);
    };
}

// Leaves the background mode transparent and the text colour at COLOR_WINDOWTEXT, whatever they
// were before. A painter that wants other settings has to set them again after a label.
void Label(HDc dc, int32_t x, int32_t y, const char16_t* text) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    TextOut(dc, x, y, text);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
}

// Fills r by giving GradientFill two opposite corners, each with its colour; the mode alone
// decides whether the colour changes across or down.
void Gradient(HDc dc, const Rect& r, ColorRef from, ColorRef to, bool vertical) {
    // Vertex colours have 16 bits a channel with the 8-bit value in the high byte: 90 becomes
    // 23040 and 255 becomes 65280, which still fits.
    auto channel = [](uint32_t v) { return static_cast<uint16_t>(v << 8); };
    const TriVertex v[2] = {
        {r.left, r.top, channel(RedOf(from)), channel(GreenOf(from)), channel(BlueOf(from)), 0},
        {r.right, r.bottom, channel(RedOf(to)), channel(GreenOf(to)), channel(BlueOf(to)), 0}};
    // The two numbers are indices into v: the upper left corner and the lower right one.
    const GradientRect g{0, 1};
    GradientFill(dc, v, 2, &g, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

// The six cosmetic pens are rows 14 pixels apart on the left, the three wide ones stand to their
// right, and the zigzag runs below the rows.
void DrawPens(HDc dc, const Rect&) {
    const uint32_t styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_ALTERNATE};
    const char16_t* names[] = {u"solid",    u"dash",         u"dot",
                               u"dash dot", u"dash dot dot", u"alternate"};
    for (int i = 0; i < 6; ++i) {
        HPen pen = CreatePen(styles[i], 1, 0);
        HPen old = SelectObject(dc, pen);
        MoveToEx(dc, 8, 8 + i * 14, nullptr);
        LineTo(dc, 98, 8 + i * 14);
        // The old pen goes back first, because a pen must not be deleted while the device context
        // still holds it. The other painters follow the same order with their pens, brushes and
        // fonts.
        SelectObject(dc, old);
        DeleteObject(pen);
        Label(dc, 104, 1 + i * 14, names[i]);
    }
    const uint32_t caps[] = {PS_ENDCAP_FLAT, PS_ENDCAP_SQUARE, PS_ENDCAP_ROUND};
    for (int i = 0; i < 3; ++i) {
        // The widths are 2, 4 and 6 pixels, at y 10, 32 and 54. All three lines have the same end
        // points, so the difference in their ends can be compared.
        HPen pen = ExtCreatePen(PS_GEOMETRIC | caps[i] | PS_JOIN_MITER, 2 + 2 * i,
                                LogBrush{BS_SOLID, MakeColorRef(30, 90, 200)});
        HPen old = SelectObject(dc, pen);
        MoveToEx(dc, 180, 10 + i * 22, nullptr);
        LineTo(dc, 230, 10 + i * 22);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    HPen zig = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 5,
                            LogBrush{BS_SOLID, MakeColorRef(200, 60, 40)});
    HPen old = SelectObject(dc, zig);
    // The points go up and down in turn, which gives four sharp corners for the mitre join to show
    // on.
    const Point points[6] = {{12, 104}, {42, 90}, {72, 112}, {102, 88}, {132, 110}, {162, 92}};
    Polyline(dc, points, 6);
    SelectObject(dc, old);
    DeleteObject(zig);
    Label(dc, 176, 96, u"mitre joins");
}

// The XOR drawings of the page, each to be drawn once (and, in the right half, twice).
void XorDrawings(HDc dc, int32_t x) {
    // Both pens are made at the first call and kept for the life of the process, so they are not
    // deleted below. The band's brush is made on each call and is.
    static const HPen geometric4 =
        ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, LogBrush{BS_SOLID, 0});
    static const HPen red1 = CreatePen(PS_SOLID, 1, MakeColorRef(255, 0, 0));
    HPen old = SelectObject(dc, geometric4);
    HBrush oldBrush = SelectObject(dc, HBrush{GetStockObject(NULL_BRUSH)});
    // This mode writes NOT (screen XOR pen). The black pen therefore inverts what lies below it,
    // and the red one keeps the red channel and inverts green and blue, so it looks red on white.
    // The same drawing repeated gives the old pixels back.
    SetROP2(dc, R2_NOTXORPEN);
    MoveToEx(dc, x + kXorLineX, 4, nullptr);
    LineTo(dc, x + kXorLineX, 110);
    SelectObject(dc, red1);
    for (int i = 0; i < 4; ++i) {
        MoveToEx(dc, x + 40 + i * 12, 6, nullptr);
        LineTo(dc, x + 40 + i * 12, 18);
    }
    // With the null brush selected above, only the outline is drawn, and the gradient and text
    // inside it stay.
    Rectangle(dc, x + 36, 28, x + 100, 70);
    // The mode counts for pen drawing only up to here. The calls that follow bring their own
    // inverting operation, PatBlt as its last argument.
    SetROP2(dc, R2_COPYPEN);
    DrawFocusRect(dc, Rect{x + 44, 36, x + 92, 62});
    InvertRect(dc, Rect{x + 4, 80, x + 110, 84});
    HBrush band = CreateSolidBrush(MakeColorRef(90, 160, 250));
    SelectObject(dc, band);
    // PATINVERT XORs the brush into the pixels: white under (90, 160, 250) becomes (165, 95, 5),
    // and a second pass makes it white again.
    PatBlt(dc, x + 60, 90, 40, 18, PATINVERT);
    // Takes the band's brush out of the device context so that it can be deleted, and hands the
    // context back without the static pens.
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(band);
}

// The gradient and the text must come first, as the XOR drawings work on the pixels they find.
// Each painting lays this ground afresh, so the count of passes starts again from nothing. The
// right half gets two passes, and any trace left there means that an operation did not undo
// itself.
void DrawXor(HDc dc, const Rect& r) {
    Gradient(dc, r, MakeColorRef(255, 214, 120), MakeColorRef(140, 200, 255), false);
    SetBkMode(dc, TRANSPARENT);
    Rect text{4, 20, r.right - 4, r.bottom};
    DrawText(dc, u"XOR over text 异或 and a gradient: drawn once on the left, twice on the right",
             &text, DT_WORDBREAK);
    XorDrawings(dc, 0);
    XorDrawings(dc, kXorTwiceX);
    XorDrawings(dc, kXorTwiceX);
}

void DrawEdges(HDc dc, const Rect&) {
    struct Edge {
        uint32_t edge;
        uint32_t flags;
        const char16_t* name;
    };
    // The first four edges combine an outer and an inner line. The last two use one line alone,
    // and the very last one only along the top.
    const Edge edges[] = {
        {EDGE_RAISED, BF_RECT, u"raised"},           {EDGE_SUNKEN, BF_RECT, u"sunken"},
        {EDGE_ETCHED, BF_RECT, u"etched"},           {EDGE_BUMP, BF_RECT, u"bump"},
        {BDR_RAISEDINNER, BF_RECT, u"raised inner"}, {BDR_SUNKENOUTER, BF_TOP, u"outer, top"},
    };
    for (int i = 0; i < 6; ++i) {
        // Three samples to a row: number 4 lies in column 1 of row 1, at x 88 and y 62.
        const int32_t x = 8 + (i % 3) * 80, y = 6 + (i / 3) * 56;
        Rect r = Rect::FromSize(x, y, 64, 32);
        FillRect(dc, r, SysColorBrushValue(COLOR_BTNFACE));
        DrawEdge(dc, &r, edges[i].edge, edges[i].flags);
        Label(dc, x, y + 34, edges[i].name);
    }
}

// Draws from a table: a new control needs only a new line in it. An empty name means no label,
// which lets a run of neighbours, such as the four arrows, share the label of the last one.
void DrawFrames(HDc dc, const Rect&) {
    struct Control {
        Rect r;
        uint32_t kind;
        uint32_t state;
        const char16_t* name;
    };
    const Control controls[] = {
        {Rect::FromSize(8, 6, 60, 22), DFC_BUTTON, DFCS_BUTTONPUSH, u"push"},
        {Rect::FromSize(76, 6, 60, 22), DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED, u"pushed"},
        {Rect::FromSize(144, 6, 60, 22), DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_FLAT, u"flat"},
        {Rect::FromSize(8, 46, 13, 13), DFC_BUTTON, DFCS_BUTTONCHECK, u"check"},
        {Rect::FromSize(76, 46, 13, 13), DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED, u"checked"},
        {Rect::FromSize(144, 46, 13, 13), DFC_BUTTON,
         DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE, u"inactive"},
        {Rect::FromSize(212, 46, 13, 13), DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED, u"radio"},
        {Rect::FromSize(8, 80, 17, 20), DFC_SCROLL, DFCS_SCROLLCOMBOBOX, u"combo"},
        {Rect::FromSize(76, 80, 17, 20), DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_PUSHED, u"pushed"},
        {Rect::FromSize(144, 80, 17, 20), DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE,
         u"inactive"},
        {Rect::FromSize(212, 80, 17, 17), DFC_SCROLL, DFCS_SCROLLUP, u""},
        {Rect::FromSize(231, 80, 17, 17), DFC_SCROLL, DFCS_SCROLLLEFT, u""},
        {Rect::FromSize(250, 80, 17, 17), DFC_SCROLL, DFCS_SCROLLRIGHT, u""},
        {Rect::FromSize(269, 80, 17, 17), DFC_SCROLL, DFCS_SCROLLDOWN, u"arrows"},
        {Rect::FromSize(232, 6, 18, 16), DFC_CAPTION, DFCS_CAPTIONMIN, u""},
        {Rect::FromSize(252, 6, 18, 16), DFC_CAPTION, DFCS_CAPTIONMAX, u""},
        {Rect::FromSize(272, 6, 18, 16), DFC_CAPTION, DFCS_CAPTIONRESTORE, u""},
        {Rect::FromSize(292, 6, 18, 16), DFC_CAPTION, DFCS_CAPTIONCLOSE, u"caption"},
        {Rect::FromSize(340, 80, 16, 16), DFC_SCROLL, DFCS_SCROLLSIZEGRIP, u"grip"},
    };
    for (const Control& c : controls) {
        DrawFrameControl(dc, c.r, c.kind, c.state);
        // DFCS_BUTTONPUSH is a bit of its own, which check boxes and radio buttons lack. Push
        // buttons carry a caption inside instead of their name from the table.
        if (c.kind == DFC_BUTTON && (c.state & DFCS_BUTTONPUSH)) {
            Rect t = c.r;
            // The caption of a pushed button moves with its face, one pixel right and down.
            if (c.state & DFCS_PUSHED) t = t.Offset(1, 1);
            SetBkMode(dc, TRANSPARENT);
            DrawText(dc, u"&OK", -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        } else if (c.name[0]) {
            // A label stands 4 pixels right of its control: the first check box ends at x 21, so
            // its text begins at 25. The caption buttons have theirs below the row: the last one
            // ends at x 310, which gives x 214 and y 24.
            Label(dc, c.r.right + 4 - (c.kind == DFC_CAPTION ? 100 : 0),
                  c.r.top + (c.kind == DFC_CAPTION ? 18 : 0), c.name);
        }
    }
    DrawStateText(dc, u"&Disabled text", 280, 46, DST_PREFIXTEXT | DSS_DISABLED);
}

void DrawGradients(HDc dc, const Rect& r) {
    Gradient(dc, Rect{8, 6, r.right - 8, 46}, MakeColorRef(255, 255, 255),
             MakeColorRef(40, 90, 180), false);
    Gradient(dc, Rect{8, 54, r.right - 8, 110}, MakeColorRef(250, 240, 200),
             MakeColorRef(200, 60, 40), true);
}

void DrawIcons(HDc dc, const Rect&) {
    // The list is filled at the first painting and kept for the life of the process, so later
    // paintings do not load these icons again. An icon's index is its place among the ids: 32512
    // is image 0 and 32516 is image 4.
    static const HImageList list = [] {
        HImageList l = CreateImageList(16, 16, ILC_COLOR32 | ILC_MASK, 5, 1);
        for (int32_t id : {32512, 32513, 32514, 32515, 32516}) {
            HIcon icon = LoadIconResource("ui", id, true);
            ImageListAddIcon(l, icon);
            DestroyIcon(icon);
        }
        return l;
    }();
    const char16_t* rows[3] = {u"normal", u"selected", u"disabled"};
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 5; ++i) {
            const int32_t x = 8 + i * 22, y = 6 + row * 22;
            // The disabled look has a function of its own, while normal and selected differ only
            // by a flag.
            if (row == 2)
                ImageListDrawDisabled(list, i, dc, x, y);
            else
                ImageListDraw(list, i, dc, x, y, row == 1 ? ILD_SELECTED : ILD_TRANSPARENT);
        }
        Label(dc, 122, 8 + row * 22, rows[row]);
    }
    // The large icons do not go through the list: each is loaded, drawn and destroyed at every
    // painting. The step of 38 leaves 6 pixels between icons 32 pixels wide.
    for (int i = 0; i < 5; ++i) {
        HIcon icon = LoadIconResource("ui", 32512 + i);
        DrawIcon(dc, 8 + i * 38, 74, icon);
        DestroyIcon(icon);
    }
}

// A bitmap of shapes and text on magenta, the key colour of the transparent blit.
HBitmap KeyedBitmap(HDc like) {
    HDc mem = CreateCompatibleDC(like);
    // Made to match the given device context and not mem: a new memory context holds a monochrome
    // bitmap, and one made to match that would have no colours.
    HBitmap bitmap = CreateCompatibleBitmap(like, 64, 48);
    HBitmap old = SelectObject(mem, bitmap);
    HBrush key = CreateSolidBrush(kKeyColour);
    // The whole bitmap takes the key colour first; what the shapes leave uncovered is what the
    // transparent blit skips.
    FillRect(mem, Rect{0, 0, 64, 48}, key);
    HBrush green = CreateSolidBrush(MakeColorRef(40, 160, 80));
    SelectObject(mem, green);
    SelectObject(mem, HPen{GetStockObject(BLACK_PEN)});
    Ellipse(mem, 4, 4, 44, 44);
    // The label on white of its own: its smoothed edges are not the key colour's.
    FillRect(mem, Rect{28, 30, 62, 45}, HBrush{GetStockObject(WHITE_BRUSH)});
    SelectObject(mem, GuiFont());
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, 0);
    TextOut(mem, 32, 31, u"Key");
    // Puts a stock brush in place of the green one so that it can be deleted. The pen and the font
    // are stock objects too and may stay selected.
    SelectObject(mem, HBrush{GetStockObject(WHITE_BRUSH)});
    // The bitmap has to leave this device context before it is returned: the caller selects it
    // into another one, and it can be in only one at a time. The caller also has to delete it.
    SelectObject(mem, old);
    DeleteObject(key);
    DeleteObject(green);
    DeleteDC(mem);
    return bitmap;
}

// Only the left half has a gradient, which shows through where the key colour is skipped. On the
// right the plain copy shows the key colour itself.
void DrawBlit(HDc dc, const Rect& r) {
    Gradient(dc, Rect{0, 0, r.right / 2, r.bottom}, MakeColorRef(255, 120, 120),
             MakeColorRef(120, 120, 255), true);
    HBitmap bitmap = KeyedBitmap(dc);
    HDc mem = CreateCompatibleDC(dc);
    HBitmap old = SelectObject(mem, bitmap);
    TransparentBlt(dc, 20, 12, 64, 48, mem, 0, 0, 64, 48, kKeyColour);
    Label(dc, 20, 64, u"TransparentBlt");
    BitBlt(dc, r.right / 2 + 10, 12, 64, 48, mem, 0, 0, SRCCOPY);
    // Frees the bitmap from mem before it is handed on for the disabled drawing, which needs it
    // selected nowhere else.
    SelectObject(mem, old);
    DeleteDC(mem);
    DrawStateBitmap(dc, HBrush{}, bitmap, r.right / 2 + 84, 12, DST_BITMAP | DSS_DISABLED);
    Label(dc, r.right / 2 + 10, 64, u"as it is, and disabled");
    DeleteObject(bitmap);
}

void DrawReport(HDc dc, const Rect& r) {
    std::unique_ptr<CvxCairoScreenGraphics> g = CreateScreenGraphics(dc);
    if (!g) return;
    // Pixels times P give the units of this surface: a margin of 12 pixels is 3072.
    constexpr int32_t P = 256;
    // A little report band through the report engine's drawing surface (1/256 pixel).
    g->GradientFillRect(RECT{8 * P, 6 * P, (r.right - 8) * P, 30 * P}, 0xF0E0D0, 0xC08040, 2);
    g->FillRect(RECT{8 * P, 34 * P, (r.right - 8) * P, 90 * P}, 0xFAFAFA);
    CVXPen pen;
    pen.Width = 1;
    pen.Color = 0x404040;
    g->DrawBorderSides(RECT{8 * P, 34 * P, (r.right - 8) * P, 90 * P}, 15, pen);
    marvane::CmvFontData data;
    data.faceName = ResolveUiFaceName(u"Arial");
    data.size = 10;
    // The font and the text colour are state of the graphics object and hold for the title and all
    // the rows, so they are set before the first text.
    g->state().font = GetUiFontCache()->GetFont(data);
    g->state().textColor = 0x202020;
    const std::u16string title = u"Screen graphics over a device context: 报表 report drawing";
    g->DrawTextInRect(title.data(), static_cast<int>(title.size()),
                      RECT{12 * P, 6 * P, (r.right - 12) * P, 30 * P}, 0x21);
    for (int i = 0; i < 3; ++i) {
        // The digits and the letter advance with i: the first row reads Row 1, Product A, 420.00
        // and the third Row 3, Product C, 620.00.
        const std::u16string row =
            u"Row " + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u"   Product " +
            std::u16string(1, static_cast<char16_t>(u'A' + i)) + u"   销售额 " +
            std::u16string(1, static_cast<char16_t>(u'4' + i)) + u"20.00";
        // Each row is 16 pixels high from y 38 on. The third one ends at 86, inside the border
        // that ends at 90.
        g->DrawTextInRect(row.data(), static_cast<int>(row.size()),
                          RECT{14 * P, (38 + i * 16) * P, (r.right - 14) * P, (54 + i * 16) * P},
                          0x21);
    }
    // Comes after the last drawing call, while the panel's device context is still alive.
    g->FlushSurface();
}

// The left column shows one line for each entry of kFaceLines, and the right one, from kFacesSplit
// on, shows the alignments in the GUI font.
void DrawFaces(HDc dc, const Rect& r) {
    int32_t y = 4;
    for (const FaceLine& f : kFaceLines) {
        HFont font = FontOf(f.face, f.points, false);
        HFont old = SelectObject(dc, font);
        TextMetric tm;
        // Measures the font that is selected, so it must follow SelectObject. The height sets both
        // the line's rectangle and the step to the next line.
        GetTextMetrics(dc, &tm);
        Rect line{8, y, kFacesSplit - 8, y + tm.height};
        std::u16string text(f.label);
        text += kFaceLatin;
        text += kFaceChinese;
        // A line too long for the left column ends in an ellipsis and does not run into the right
        // one.
        DrawText(dc, text, &line, DT_SINGLELINE | DT_END_ELLIPSIS);
        SelectObject(dc, old);
        DeleteObject(font);
        // The step follows each face's own height: after a font 13 pixels high at y 4, the next
        // line starts at 20.
        y += tm.height + 3;
    }
    // Wrapped and aligned text in the default GUI font.
    SelectObject(dc, GuiFont());
    Rect wrap{kFacesSplit, 4, r.right - 8, 70};
    DrawText(dc,
             u"Wrapped text breaks between words and between 中文字符之间也可以换行 when the line "
             u"is full.",
             -1, &wrap, DT_WORDBREAK);
    Rect right{kFacesSplit, 72, r.right - 8, 90};
    DrawText(dc, u"Right aligned 右对齐", -1, &right, DT_SINGLELINE | DT_RIGHT);
    Rect centre{kFacesSplit, 92, r.right - 8, 110};
    // Without DT_NOPREFIX a single & would underline the next letter, so each && here shows as one
    // &.
    DrawText(dc, u"Centred, &&, no && prefix", -1, &centre, DT_SINGLELINE | DT_CENTER);
    // Opaque mode fills the ground behind the letters with the background colour. These settings
    // are not put back, so this text stays the last one; the device context is deleted right
    // after.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    Rect opaque{kFacesSplit, 112, r.right - 8, 130};
    DrawText(dc, u"Opaque background 选中", -1, &opaque, DT_SINGLELINE);
}

}  // namespace

// Returns an empty handle, without calling settle, when the frame cannot be made. The painters are
// attached while the frame is still hidden, and settle is called once, after it is shown.
HWnd BuildGdiPage(void (*settle)()) {
    HWnd frame = MakeFrame(u"GDI page", Rect::FromSize(40, 40, kFrameWidth, kFrameHeight));
    if (!frame) return HWnd{};
    MakePanel(frame, u"Pens", 1, kPens, 0, 0, Panel(u"Pens", &DrawPens));
    MakePanel(frame, u"XOR", 2, kXor, 0, 0, Panel(u"XOR lines", &DrawXor));
    MakePanel(frame, u"Edges", 3, kEdges, 0, 0, Panel(u"Edges", &DrawEdges));
    MakePanel(frame, u"Frame controls", 4, kFrames, 0, 0, Panel(u"Frame controls", &DrawFrames));
    MakePanel(frame, u"Gradients", 5, kGradients, 0, 0, Panel(u"Gradients", &DrawGradients));
    MakePanel(frame, u"Icons", 6, kIcons, 0, 0, Panel(u"Icons", &DrawIcons));
    MakePanel(frame, u"Transparent blit", 7, kBlit, 0, 0, Panel(u"Transparent blit", &DrawBlit));
    MakePanel(frame, u"Report drawing", 8, kReport, 0, 0, Panel(u"Report drawing", &DrawReport));
    MakePanel(frame, u"UI faces", 9, kFaces, 0, 0, Panel(u"Text in the UI faces", &DrawFaces));
    ShowWindow(frame, SW_SHOW);
    settle();
    return frame;
}

}  // namespace vexil::uidemo
