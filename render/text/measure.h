// Text measuring helpers of the scripting and report code: sizes of texts laid out with a font
// and a text format, in 1/256 pixel (pixels x 256 + 0.5, truncated). A width of 0 or less lays
// out without wrapping. The line height of a font is its face height x size / units per em x
// 1.168. The sizes of texts are remembered per thread (render/text/measurecache.h).
//
// Failure rules: shaping failures pass through as CmvException; a null font throws
// CmvException. Broken format values measure 0.
#pragma once

#include <cstdint>

namespace marvane {
class CmvFont;
}

namespace vexil {

class CVXTextFormat;
class TextBlockLayout;

struct TextSize256 {
    int32_t width = 0;
    int32_t height = 0;
};

// Pixels to 1/256 pixel: trunc(v x 256 + 0.5), clamped to the 32-bit range; NaN gives 0.
int32_t PixelsTo256(double pixels);

int CalcFitTextLength(const char16_t* text, int length, int32_t width, int32_t height,
                      marvane::CmvFont* font, const CVXTextFormat* format);
// Width of the text (or of one code point) and the font's line height.
TextSize256 MeasureSingleLineText(const char16_t* text, int length, marvane::CmvFont* font);
TextSize256 MeasureSingleLineText(uint32_t codePoint, marvane::CmvFont* font);
TextSize256 MeasureTextBlockFix(TextBlockLayout& layout, int32_t width);
TextSize256 MeasureTextExtent(const char16_t* text, int length, marvane::CmvFont* font,
                              const CVXTextFormat* format);
TextSize256 MeasureTextWithWrap(const char16_t* text, int length, int32_t width,
                                marvane::CmvFont* font, bool wordWrap);
TextSize256 MeasureWrappedTextExtent(const char16_t* text, int length, int32_t width,
                                     marvane::CmvFont* font, const CVXTextFormat* format);

// Installs these helpers as the font object's measuring interface.
void InstallFontMeasuring();

}  // namespace vexil
