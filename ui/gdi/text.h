// Text on a device context in its selected font and text colour, laid out by the text engine of
// render/ (shaping, line breaking, and fallback faces for characters the font lacks: Chinese in
// a Latin UI font draws with the installed CJK face). Lines are the font's cell height
// (ascent + descent) apart, glyphs sit on the font's ascent below the line's top. In OPAQUE
// background mode each line's box is filled with the background colour first.
//
// Failure rules: a stale device context, a null text with a length or a negative length other
// than -1 draws nothing and answers 0 / false; text the engine cannot lay out draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/gdi/dc.h"

namespace vexil::ui {

// ---- DrawText flags
constexpr uint32_t DT_TOP = 0x00000000;
constexpr uint32_t DT_LEFT = 0x00000000;
constexpr uint32_t DT_CENTER = 0x00000001;
constexpr uint32_t DT_RIGHT = 0x00000002;
constexpr uint32_t DT_VCENTER = 0x00000004;  // single line only
constexpr uint32_t DT_BOTTOM = 0x00000008;   // single line only
constexpr uint32_t DT_WORDBREAK = 0x00000010;
constexpr uint32_t DT_SINGLELINE = 0x00000020;
constexpr uint32_t DT_EXPANDTABS = 0x00000040;
constexpr uint32_t DT_NOCLIP = 0x00000100;
constexpr uint32_t DT_EXTERNALLEADING = 0x00000200;
constexpr uint32_t DT_CALCRECT = 0x00000400;
constexpr uint32_t DT_NOPREFIX = 0x00000800;
constexpr uint32_t DT_EDITCONTROL = 0x00002000;
constexpr uint32_t DT_END_ELLIPSIS = 0x00008000;
constexpr uint32_t DT_HIDEPREFIX = 0x00100000;
constexpr uint32_t DT_PREFIXONLY = 0x00200000;

// Draws the text (length -1: up to its NUL) in the rectangle and returns the height it takes
// (0 on failure). "&x" underlines x and "&&" draws one "&", unless DT_NOPREFIX (DT_HIDEPREFIX
// hides the underline, DT_PREFIXONLY draws only it). Without DT_SINGLELINE the text breaks at
// line ends (CR, LF, CR LF) and, with DT_WORDBREAK, where the rectangle's width ends (between
// words, between CJK characters, and inside a word that alone is too wide). DT_CALCRECT draws
// nothing and sets the rectangle's right and bottom to what the text needs (its width, or the
// given width when wrapping, and lines x line height). DT_END_ELLIPSIS shortens a line that does
// not fit with "...". Tabs stand 8 average character widths apart with DT_EXPANDTABS. The text
// is clipped to the rectangle unless DT_NOCLIP.
int DrawText(HDc hdc, const char16_t* text, int length, Rect* rect, uint32_t format);
inline int DrawText(HDc hdc, std::u16string_view text, Rect* rect, uint32_t format) {
    return DrawText(hdc, text.data(), static_cast<int>(text.size()), rect, format);
}

// The character after the '&' of a text ("&&" is a plain '&'), upper-cased; 0 for none: the key
// of a dialog item's or a menu item's mnemonic.
char16_t MnemonicOf(std::u16string_view text);

// ---- Text at a point
constexpr uint32_t TA_NOUPDATECP = 0;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;
// Returns the previous alignment; CLR_INVALID-like 0xFFFFFFFF on failure (GDI_ERROR).
uint32_t SetTextAlign(HDc hdc, uint32_t align);
uint32_t GetTextAlign(HDc hdc);
// One line at (x, y) placed by the text alignment (TA_UPDATECP: at the current position, which
// moves past the text); not clipped to anything but the device context's clip.
bool TextOut(HDc hdc, int32_t x, int32_t y, const char16_t* text, int length);
inline bool TextOut(HDc hdc, int32_t x, int32_t y, std::u16string_view text) {
    return TextOut(hdc, x, y, text.data(), static_cast<int>(text.size()));
}
constexpr uint32_t ETO_OPAQUE = 0x0002;
constexpr uint32_t ETO_CLIPPED = 0x0004;
// TextOut with the rectangle filled with the background colour first (ETO_OPAQUE, whatever the
// background mode) and the text clipped to it (ETO_CLIPPED).
bool ExtTextOut(HDc hdc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                const char16_t* text, int length);

// ---- Measuring
// Width (rounded up to whole pixels) and cell height of one line of text in the selected font;
// an empty text is 0 wide.
bool GetTextExtentPoint32(HDc hdc, const char16_t* text, int length, Size* out);
inline bool GetTextExtentPoint32(HDc hdc, std::u16string_view text, Size* out) {
    return GetTextExtentPoint32(hdc, text.data(), static_cast<int>(text.size()), out);
}

struct TextMetric {
    int32_t height = 0;  // ascent + descent
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;  // height - em size
    int32_t externalLeading = 0;
    int32_t aveCharWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underlined = 0;
    uint8_t struckOut = 0;
    // The font's charset: a font asked for with DEFAULT_CHARSET (1) has the charset of the UI
    // language's code page (ANSI_CHARSET 0 for 1252, GB2312_CHARSET 134 for 936, ...).
    uint8_t charSet = 0;
    // TMPF_ bits in the low nibble, the FF_ family in the high one.
    uint8_t pitchAndFamily = 0;
};
// TextMetric::pitchAndFamily. TMPF_FIXED_PITCH set means a variable-pitch font (the old name
// says the opposite of what it means).
constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t TMPF_VECTOR = 0x02;
constexpr uint8_t TMPF_TRUETYPE = 0x04;
constexpr uint8_t FF_DONTCARE = 0x00;
constexpr uint8_t FF_ROMAN = 0x10;
constexpr uint8_t FF_SWISS = 0x20;
constexpr uint8_t FF_MODERN = 0x30;
constexpr uint8_t FF_SCRIPT = 0x40;
constexpr uint8_t FF_DECORATIVE = 0x50;
bool GetTextMetrics(HDc hdc, TextMetric* out);
// The name of the face the selected font draws with: the family's name in the UI language when
// the face has one, else its family name ("MS Shell Dlg" gives "Liberation Sans"; "宋体" under a
// Chinese UI the installed CJK face's Chinese name). Empty for a stale device context.
std::u16string GetTextFace(HDc hdc);

}  // namespace vexil::ui
