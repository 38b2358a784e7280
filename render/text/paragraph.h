// One paragraph of a wrapping layout: CtlParagraph splits its text into pieces of one
// bidirectional level, one script and one font, shapes each piece, keeps the advances and the
// character/glyph maps in logical order, and hands out lines for a width. A CtlLine holds its
// runs (CtlLineRun) in display order, positioned continuously from 0.
//
// ICU objects: the line-break iterator (rules of the locale "th") is made once per thread and
// reused for every paragraph of that thread; it is never shared between threads. Script runs
// come from ScriptRunIterator (Common and Inherited characters take the script around them,
// paired brackets take the script of their opening partner).
//
// Failure rules: an ICU object that cannot be made, or an ICU call that fails, throws
// CmvException with the ICU error name; shaping exceptions pass through, and a partly built
// paragraph is freed. Lengths are pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/text/glyph.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class CVXTextFormat;
class CtlLine;
class CtlParagraph;

// Whether a UTF-16 unit may hang past the end of a line: white space other than the no-break
// spaces, the controls U+0009-U+000D and U+001C-U+001F, and Cc, Cf, Zl, Zp characters.
bool IsHangingSpace(char16_t unit);

// Splits text into runs of one script. Next() gives the runs in order.
class ScriptRunIterator {
public:
    ScriptRunIterator(const char16_t* text, int length);
    // False at the end; otherwise the run [start, end) and its ICU script code.
    bool Next(int& start, int& end, int& script);

private:
    const char16_t* text_;
    int length_;
    int pos_ = 0;
};

// Font runs of a paragraph: run ends relative to the paragraph start (ascending, the last equal
// to the paragraph length) and their fonts (null where no installed face has the characters).
struct CtlFontRuns {
    std::vector<int> ends;
    std::vector<marvane::CmvFont*> fonts;
};

struct tl_range {
    int first = -1;
    int last = -1;
};

// A run of one line: glyphs in display order ending with a sentinel whose x is the run's end.
class CtlLineRun : public CtlGlyphRun {
public:
    CtlLine* line = nullptr;
    marvane::CmvFont* font = nullptr;  // null: painted with missing-character boxes
};

class CtlLine {
public:
    bool endsParagraph = false;
    int trailing = 0;  // hanging characters after the visible end that belong to the line
    CtlParagraph* paragraph = nullptr;
    // Character range in the whole text: [start, visibleEnd) drawn, then `trailing` more.
    int start = 0;
    int visibleEnd = 0;
    std::vector<std::unique_ptr<CtlLineRun>> runs;

    int End() const { return visibleEnd + trailing; }
    // Face metrics of the runs' fonts, in pixels; computed once.
    double GetMaxAscent() const;
    double GetMaxDescent() const;
    // The primary font's face height x size / units per em.
    double GetUnscaledHeight() const;
    // Unscaled height x 1.168.
    double GetLineHeight() const;
    // Sum of the runs' gap counts.
    int GetGapCount() const;

private:
    void EnsureMetrics() const;
    mutable bool metrics_ = false;
    mutable double ascent_ = 0, descent_ = 0, height_ = 0;
};

class CtlParagraph {
public:
    // `text` points at the paragraph's first unit (borrowed); `start` is its offset in the whole
    // text. level: 254 lets the first strong character choose the direction.
    CtlParagraph(const char16_t* text, int length, int start, const CtlFontRuns& fontRuns,
                 const CVXTextFormat* format, marvane::CmvFont* primary, uint8_t level);
    ~CtlParagraph();
    CtlParagraph(const CtlParagraph&) = delete;
    CtlParagraph& operator=(const CtlParagraph&) = delete;

    // Restarts and takes the first line; null when the first glyph is wider than the width.
    std::unique_ptr<CtlLine> FirstLine(double width);
    // The next line; null when the paragraph is used up.
    std::unique_ptr<CtlLine> NextLine(double width);

    int length() const { return length_; }
    int startOffset() const { return start_; }
    marvane::CmvFont* primaryFont() const { return primary_; }
    int glyphCount() const { return glyphCount_; }
    double advance(int glyph) const { return advances_[glyph]; }

private:
    struct Piece {
        marvane::CmvFont* font = nullptr;
        int script = 0;
        uint8_t level = 0;
        int start = 0, end = 0;
        int firstGlyph = 0, glyphCount = 0;
        CtlGlyphs glyphs;  // shaper output (visual order for right-to-left)
    };
    struct Bidi;

    void Itemize(const CtlFontRuns& fontRuns, uint8_t level);
    std::unique_ptr<CtlLine> BuildLine(int lineStart, int visibleEnd, int trailing);
    void AppendRun(CtlLine& line, int logicalStart, int logicalEnd, bool rtl);
    // The last line-break boundary before `pos` after `lineStart`, else `lineStart`.
    int FindBreakBefore(int lineStart, int pos);

    const char16_t* text_;
    int length_;
    int start_;
    const CVXTextFormat* format_;
    marvane::CmvFont* primary_;
    std::unique_ptr<Bidi> bidi_;  // null when the paragraph is all left to right
    int glyphCount_ = 0;
    std::vector<int> glyphToChar_;
    std::vector<tl_range> charToGlyph_;
    std::vector<double> advances_;
    std::vector<Piece> pieces_;
    uint8_t runFlags_ = 1;
    uint64_t serial_ = 0;
    int lineStart_ = -1;
    int nextStart_ = 0;
};

}  // namespace vexil
