// The window system's fonts: the faces the desktop code names, mapped to installed families
// through our table and fontconfig, the default GUI font and the dialog base units.
//
// The table: "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "Tahoma" and "Arial" are
// Liberation Sans; "宋体", "SimSun" and "新宋体" the installed CJK face (Noto Sans CJK SC, else
// WenQuanYi Zen Hei, else Noto Serif CJK SC, else fontconfig's choice for Chinese); "Courier New"
// Liberation Mono. Every other name goes to the font registry (fontconfig's aliases and its
// table of Windows names). UI fonts fall back to the CJK face for characters they lack.
//
// The fonts are those of the text engine's font registry, which is started here when the
// drawing environment is not (without language texts). Everything here may be called from any
// thread.
#pragma once

#include <string>
#include <string_view>

#include "ui/core/messages.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"

namespace marvane {
class FontCache;
}

namespace vexil::ui {

// Starts the text engine's font registry when the host has not (the window system on its own:
// tests, ui_demo); without fonts every font question answers null or nothing.
void EnsureUiFonts();
// The installed family a face name stands for (empty when no font can be found at all).
std::u16string ResolveUiFaceName(std::u16string_view faceName);
// Whether the UI speaks Simplified Chinese (the language texts' code page is 936).
bool IsChineseUi();
// The LOGFONT of DEFAULT_GUI_FONT: "MS Shell Dlg" 8 pt, or "宋体" 9 pt under a Chinese UI
// (decided when it is first asked for).
void GetDefaultGuiLogFont(marvane::LOGFONTW* out);
// A LOGFONT of a face at a size in points at 96 dpi (height -(points x 96 / 72), rounded).
void MakeLogFont(std::u16string_view faceName, double points, bool bold, marvane::LOGFONTW* out);

// Dialog base units of a font by the Win32 rule: x = (the average width of "A".."Z" and
// "a".."z" + 1) / 2, y = the font's cell height. {0, 0} for a stale font.
Size GetDialogBaseUnits(HFont font);
// Dialog units to pixels with the base units: the left and right x base x / 4, the top and
// bottom x base y / 8, each rounded as MulDiv does.
Rect MapDialogRect(const Rect& dialogUnits, Size baseUnits);

// The font pool the UI fonts come from (its fallback list is the CJK face).
marvane::FontCache* GetUiFontCache();

// The logical font of the font selected into a device context, as its text metrics and its text
// face tell it: lfHeight the cell height (positive), the weight, italic, underline, strike-out,
// charset and pitch-and-family of GetTextMetrics, the face name of GetTextFace (its first 31
// units); width, escapement, orientation, the precisions and the quality 0. False, with `out`
// untouched, for a stale device context.
bool GetLogFontFromDC(HDc hdc, marvane::LOGFONTW* out);
// Makes the font registry take its default font from DEFAULT_GUI_FONT through GetLogFontFromDC
// (its face, weight and style flags at 10.5 points) when it makes one. The window system does
// this before it first asks the registry; a host that starts the engine before it shows a window
// (the desktop component) calls it at its start.
void UseDefaultGuiFontAsDefaultFont();

}  // namespace vexil::ui
