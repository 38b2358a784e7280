/*
 * Turns the pixel sizes a text layout gives as doubles into whole 1/256 pixel numbers for the
 * callers. The extent, wrapped and single-line calls go through the calling thread's table of
 * remembered sizes, while fitting, line wrapping and MeasureTextBlockFix run a layout each time.
 * Widths and heights that come in as 1/256 pixel are divided by 256 before they reach the layout.
 * InstallFontMeasuring hands the same functions to the font object as function pointers, through
 * thin adapters where the signatures differ.
 */
#include "render/text/measure.h"

#include <cmath>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "engine/model/values/font.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/values/values.h"
#include "render/text/layout.h"
#include "render/text/measurecache.h"

namespace vexil {

namespace {

// A private copy of the caller's format (the layout may change its width ratio), or the
// default format.
struct FormatCopy {
    explicit FormatCopy(const CVXTextFormat* format) {
        if (format) value.Assign(*format);
    }
    CVXTextFormat value;
};

TextSize256 SizeOf(const TextExtent& e) {
    return TextSize256{PixelsTo256(e.width), PixelsTo256(e.height)};
}

}  // namespace

// For example, 10.3 pixels become 2636.8, then 2637.3 with the half added, and 2637 is returned.
int32_t PixelsTo256(double pixels) {
    const double v = pixels * 256 + 0.5;
    // NaN fails both comparisons below and would reach the cast, which is undefined for it and for
    // values out of range.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

int CalcFitTextLength(const char16_t* text, int length, int32_t width, int32_t height,
                      marvane::CmvFont* font, const CVXTextFormat* format) {
    FormatCopy f(format);
    TextBlockLayout layout(text, length, &f.value, font);
    return layout.FitLength(width / 256.0, height / 256.0);
}

// The height comes from the font, not from the measured text, so an empty text still has the
// height of a line.
TextSize256 MeasureSingleLineText(const char16_t* text, int length, marvane::CmvFont* font) {
    const TextExtent e = MeasureTextRemembered(text, length, nullptr, font, 0);
    return TextSize256{PixelsTo256(e.width), PixelsTo256(font->GetLineHeight())};
}

TextSize256 MeasureSingleLineText(uint32_t codePoint, marvane::CmvFont* font) {
    // A code point above U+FFFF takes two units: U+1F600 becomes D83D DE00.
    char16_t units[2];
    const int n = marvane::IteratorUtf32ToUtf16(codePoint, units);
    return MeasureSingleLineText(units, n, font);
}

TextSize256 MeasureTextBlockFix(TextBlockLayout& layout, int32_t width) {
    return SizeOf(layout.Measure(width > 0 ? width / 256.0 : 0));
}

TextSize256 MeasureTextExtent(const char16_t* text, int length, marvane::CmvFont* font,
                              const CVXTextFormat* format) {
    return SizeOf(MeasureTextRemembered(text, length, format, font, 0));
}

TextSize256 MeasureTextWithWrap(const char16_t* text, int length, int32_t width,
                                marvane::CmvFont* font, bool wordWrap) {
    CVXTextFormat format;
    format.SetWordWrap(wordWrap);
    return MeasureWrappedTextExtent(text, length, width, font, &format);
}

TextSize256 MeasureWrappedTextExtent(const char16_t* text, int length, int32_t width,
                                     marvane::CmvFont* font, const CVXTextFormat* format) {
    // Negative widths become 0 because the table remembers only widths of 0 or more.
    return SizeOf(MeasureTextRemembered(text, length, format, font, width > 0 ? width / 256.0 : 0));
}

namespace {

void ExtentForFont(const char16_t* text, int length, marvane::CmvFont* font,
                   const CVXTextFormat* format, int32_t& width, int32_t& height) {
    const TextSize256 s = MeasureTextExtent(text, length, font, format);
    width = s.width;
    height = s.height;
}

void WrappedForFont(const char16_t* text, int length, int32_t wrapWidth, marvane::CmvFont* font,
                    const CVXTextFormat* format, int32_t& width, int32_t& height) {
    const TextSize256 s = MeasureWrappedTextExtent(text, length, wrapWidth, font, format);
    width = s.width;
    height = s.height;
}

// The engine is given this table's address, so it must have static lifetime.
const VXFontMeasuring kFontMeasuring = {ExtentForFont, WrappedForFont, CalcFitTextLength};

void WrapLines(const char16_t* text, int32_t length, marvane::CmvFont* font,
               const CVXTextFormat* format, int32_t width, int32_t height,
               std::vector<VXTextLine>& out) {
    // Without a font nothing can be wrapped: the text is one line, and an empty text adds none.
    if (!font) {
        if (length > 0) out.push_back(VXTextLine{0, length});
        return;
    }
    // The layout works on a private copy of the format, as every measuring call here does.
    FormatCopy f(format);
    std::vector<TextBlockLayout::LinePiece> pieces;
    TextBlockLayout::WrapTextIntoLines(text, length, &f.value, font, width / 256.0,
                                       height / 256.0, pieces);
    // Pieces point into the caller's text, so the difference is an offset: a piece at text + 6
    // with 5 units becomes {6, 5}. Lines are appended; what `out` already holds stays.
    for (const TextBlockLayout::LinePiece& piece : pieces)
        out.push_back(VXTextLine{static_cast<int32_t>(piece.text - text), piece.length});
}

}  // namespace

void InstallFontMeasuring() {
    SetFontMeasuring(&kFontMeasuring);
    SetWrapTextIntoLines(WrapLines);
}

}  // namespace vexil
