// Glyph shaping with HarfBuzz: the run shaper that turns a range of UTF-16 text into a glyph
// array with one entry per glyph and per UTF-16 unit that does not start a cluster (CtlGlyph,
// render/text/glyph.h), one character shaped alone (CtlChar, what DrawChar draws) and one line
// of text in one font without layout (SimpleTextRun, the tick labels of rulers and scales).
//
// Units: positions and advances are pixels; they come from the shaper at 8192 units per em and
// are converted with CmvFont::ShaperUnitsToPixels (size in points x 4/3 x value / 8192). Vertical
// metrics are the face's metrics x size in points / units per em, used as pixels: face height
// h, scaled ascent A = 1.168 x (height - |descender|) x size / units per em, line height 1.168 h.
// Cross-run offsets (y) grow downwards, as the drawing surfaces' y axis does.
//
// Failure rules: a shaper buffer that cannot be made throws std::bad_alloc; a character that
// shapes to no glyph or to several throws CmvException "CtlChar"; a face whose font data cannot
// be read by the shaper throws CmvException "Failed to create the shaper font for '<name>'.";
// an unpaired surrogate of CtlChar throws the UTF-16 iterator's CmvException. Shaping takes no
// lock: each face's shaper font and the shaping language are made once, thread-safely, and
// shared read-only afterwards (a shaper font remembers the glyphs of the characters it looked
// up in atomic slots); the shaping buffer is one per thread, reused by every shaping call of
// that thread; every other object here belongs to the thread that uses it. The answers of the
// shaper for texts of up to 128 units are remembered per thread (a bounded table, see
// SetShapeMemoEnabled): a range asked again is not shaped again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/text/glyph.h"

typedef struct hb_buffer_t hb_buffer_t;
typedef struct hb_font_t hb_font_t;
typedef const struct hb_language_impl_t* hb_language_t;

namespace marvane {
class CmvFont;
class FontFace;
}  // namespace marvane

namespace vexil {

class CVXTextFormat;
class ItlGraphicsBase;

// A rectangle in pixels.
struct RectF {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// Alignment flags of CtlChar::Draw and SimpleTextRun::Draw: 0x02 centres vertically (else 0x40
// moves to the bottom), 0x20 centres horizontally (else 0x40 moves to the right).
inline constexpr int kAlignVCenter = 0x02;
inline constexpr int kAlignHCenter = 0x20;
inline constexpr int kAlignFar = 0x40;

// Whether a UTF-16 unit is a CJK ideograph: U+4E00-U+9FA5, U+9FA6-U+9FFF or U+3400-U+4DBF.
bool IsCjkIdeograph(char16_t unit);
// The UTF-16 text of one code point; throws the UTF-16 encoder's CmvException beyond U+10FFFF.
std::u16string CodePointToString(uint32_t codePoint);

// The shaper font of a face (8192 units per em, immutable), made from the face's font data on
// first use and kept with the face until the face is released. Thread-safe. Its character map
// answers are remembered per face (the same glyphs as the face's own map, found once).
hb_font_t* GetShaperFont(marvane::FontFace& face);
// Whether the face's shaper font has a glyph other than 0 for every code point of the text
// (what hb_font_get_nominal_glyph answers, asked of the remembered character map directly);
// an unpaired surrogate throws what the UTF-16 iterator throws for it. Makes the shaper font
// as GetShaperFont does.
bool ShaperFontHasGlyphs(marvane::FontFace& face, const char16_t* text, int length);

// The vertical metrics of a font: face height h and scaled ascent A (see the header comment).
struct FontVerticalMetrics {
    double height = 0;
    double ascent = 0;
};
FontVerticalMetrics GetFontVerticalMetrics(const marvane::CmvFont& font);

// Switches the calling thread's table of remembered shaper answers on (the default) or off
// (emptied; every range is shaped).
void SetShapeMemoEnabled(bool on);
// Whether the calling thread gives plain texts (printable ASCII without letters, in a font
// whose shaping leaves them as they are) their nominal glyphs without shaping them (on by
// default; the answer is the same either way).
void SetPlainShapingEnabled(bool on);
// How many ranges the calling thread has given their nominal glyphs so far.
int64_t PlainShapedRanges();

// Owns one shaper buffer.
class ShapeBuffer {
public:
    // The calling thread's buffer, made on the thread's first use and reused by every shaping
    // call of that thread (never shared between threads; shaping does not nest).
    static ShapeBuffer& ForThread();  // throws std::bad_alloc

    ShapeBuffer();  // throws std::bad_alloc
    ~ShapeBuffer();
    ShapeBuffer(const ShapeBuffer&) = delete;
    ShapeBuffer& operator=(const ShapeBuffer&) = delete;

    // Clears the buffer and adds the units as the whole item.
    void SetText(const char16_t* units, int count);
    // Left to right, beginning and end of text, clusters of monotone characters.
    void SetDefaultProperties();
    hb_buffer_t* get() const { return buffer_; }

private:
    hb_buffer_t* buffer_;
};

// Shapes ranges of text in one font and text format into glyph arrays.
class CtlRunShaper {
public:
    // `format` and `font` are borrowed. scriptCode: an ICU script code, or below 0 for none (the
    // script of each shaped range is then guessed from its characters).
    CtlRunShaper(const CVXTextFormat* format, marvane::CmvFont* font, int scriptCode);
    CtlRunShaper(const CtlRunShaper&) = delete;
    CtlRunShaper& operator=(const CtlRunShaper&) = delete;

    // Shapes the units [start, start + count) of a text of `length` units, the rest of the text
    // serving as context, and replaces the result array: one entry per glyph (in output order;
    // visual order for right-to-left ranges) and per unit that does not start a cluster, then
    // the sentinel. Character indexes are base + start + the unit's offset in the range.
    // Returns the number of entries before the sentinel.
    int Shape(const char16_t* text, int count, int start, int length, int base, bool rightToLeft);

    CtlGlyphs& result() { return result_; }
    // Moves the result array out (the shaper's array is empty afterwards).
    CtlGlyphs TakeResult() { return std::move(result_); }

private:
    const CVXTextFormat* format_;
    marvane::CmvFont* font_;
    uint32_t script_ = 0;  // hb_script_t; 0 (HB_SCRIPT_INVALID) for none
    hb_language_t language_ = nullptr;
    CtlGlyphs result_;
};

// One character shaped alone, for drawing in a box.
class CtlChar {
public:
    // Shapes the code point (one or two UTF-16 units); throws CmvException "CtlChar" unless the
    // shaper gives exactly one glyph. `font` is borrowed.
    CtlChar(uint32_t character, marvane::CmvFont* font);

    // Aligns the glyph's box in `r` by `flags` and draws the glyph with ShowGlyph. The box is
    // turned for the angles 90 and 270; the origin follows the angle (0, 90, 180, 270), any other
    // angle draws at the aligned top-left corner. The rotation itself is the text angle of the
    // drawing state, which the caller sets.
    void Draw(ItlGraphicsBase& g, const RectF& r, int flags, double angle) const;

    uint32_t character() const { return character_; }
    int32_t glyphIndex() const { return glyph_; }
    double xOffset() const { return xOffset_; }
    double yOffset() const { return yOffset_; }
    double advance() const { return advance_; }

private:
    uint32_t character_;
    marvane::CmvFont* font_;
    int32_t glyph_ = 0;
    double xOffset_ = 0;
    double yOffset_ = 0;
    double advance_ = 0;
};

// One line of text in one font, shaped left to right with a default text format.
class SimpleTextRun {
public:
    // Copies and shapes the text. `font` is borrowed.
    SimpleTextRun(std::u16string text, marvane::CmvFont* font);

    // Aligns the run in `r` by `flags`, draws it with ShowGlyphRun on the baseline and adds the
    // underline and strike-out lines of the font.
    void Draw(ItlGraphicsBase& g, const RectF& r, int flags);

    const std::u16string& text() const { return text_; }
    marvane::CmvFont* font() const { return font_; }
    const CtlGlyphRun& run() const { return run_; }
    double GetWidth() const { return run_.GetWidth(); }

private:
    std::u16string text_;
    marvane::CmvFont* font_;
    CtlGlyphRun run_;
};

// Draws a run centred both ways in a rectangle of pixels through a surface's glyph-level
// interface (the tick labels of rulers and scales).
void DrawSimpleTextRunInRect(ItlGraphicsBase& g, const RectF& r, SimpleTextRun& run);

}  // namespace vexil
