// The text block layout: TextBlockLayout lays out, measures, fits and draws one text with one
// font and one text format. It owns one layout object (CtlLayoutSimple for one line,
// CtlLayoutMulti for one line per paragraph, CtlLayoutComplex for wrapped text, fallback fonts
// and the L2RD2U0 orientation) and one orientation dispatcher (CtlODispatcherBase), which turns
// the layout's lines into page positions and paints them through ItlGraphicsBase. A text may
// begin with the colour markup "[_color#=rgb(R,G,B)]", which colours the whole text.
//
// Units: every length is a double in pixels; font sizes are points. Character positions are
// UTF-16 unit offsets into the text (markup removed).
//
// Failure rules: shaping and ICU failures pass to the caller as CmvException; half a surrogate
// pair in a text is laid out and drawn as U+FFFD (the layout's text holds U+FFFD in its place,
// so positions stay as they were); GetLinesText throws std::out_of_range
// for a range beyond the text. Broken format values (a width ratio of 0, negative or NaN,
// spacings that are NaN, infinite or that cancel the line height) measure 0 and draw nothing
// instead of giving broken geometry. ShrinkToFit searches on private copies of the font and
// the format: the borrowed font and format are the same after it returns or throws.
//
// Concurrency: a TextBlockLayout is used by one thread at a time; the ICU break iterators it
// uses belong to the calling thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/fonts.h"
#include "render/text/paragraph.h"

namespace marvane {
class CmvFont;
class FontCache;
class FontFace;
}

namespace vexil {

class CVXTextFormat;
class ItlGraphicsBase;
class TextBlockLayout;

struct ParaRange {
    int start = 0;
    int end = 0;
};
using ParaRanges = std::vector<ParaRange, marvane::PoolAllocator<ParaRange>>;
// A layout's text: a block of the export's pool once past the few units a string holds itself.
using CtlText = marvane::PoolU16String;

struct TextExtent {
    double width = 0;
    double height = 0;
};

// Called by ForEachRun: for the simple and multi layouts once with a null run (the callee reads
// the runs through GetLineCount and GetLineRun), for a complex layout once per run.
using CtlRunCallback = void (*)(void* user, TextBlockLayout& layout, const CtlLineRun* run);

enum CtlLayoutKind { kLayoutSimple = 0, kLayoutMulti = 1, kLayoutComplex = 2 };

// Layouts are blocks of the export's pool, as their text blocks are.
class CtlLayoutBase : public marvane::PoolAllocated {
public:
    explicit CtlLayoutBase(TextBlockLayout* owner) : owner_(owner) {}
    virtual ~CtlLayoutBase();
    CtlLayoutBase(const CtlLayoutBase&) = delete;
    CtlLayoutBase& operator=(const CtlLayoutBase&) = delete;

    virtual void Layout(double width, double firstLineOffset) = 0;
    virtual double GetHeight() = 0;
    virtual double GetWidth() = 0;
    // UTF-16 units that fit the width and height.
    virtual int FitLength(double width, double height) = 0;
    // Shrink-to-fit: size (points) and width ratio that make the text fit the box; both start
    // as the font's size and the format's ratio.
    virtual void FitToBox(double& size, double& ratio, double width, double height) = 0;
    virtual void Draw(ItlGraphicsBase& g, const double rect[4]) = 0;
    virtual void ForEachRun(CtlRunCallback callback, void* user) = 0;
    virtual void Reset() = 0;
    virtual int GetKind() const = 0;
    virtual int GetLineCount() = 0;
    virtual int GetLineCharCount(int line) = 0;
    virtual const CtlGlyphRun* GetLineRun(int line) = 0;
    virtual const char16_t* GetLineText(int line, int& length) = 0;
    virtual double GetLineWidth(int line) = 0;
    virtual double GetLineBoxWidth(int line) = 0;
    virtual double GetLineHeight(int line) = 0;
    // Shapes the text where the width it is laid out in does not change that, so that laying
    // it out in its box only breaks lines and places them.
    virtual void Prepare() { GetHeight(); }
    // The glyphs drawing reads once prepared, where they start and where they end (null: none
    // or not known): a placement reads the first and the end sentinel.
    virtual const void* DrawData() const { return nullptr; }
    virtual const void* DrawDataEnd() const { return nullptr; }

    TextBlockLayout* owner() const { return owner_; }

protected:
    TextBlockLayout* owner_;
};

// One line of text in one font.
class CtlLayoutSimple : public CtlLayoutBase {
public:
    using CtlLayoutBase::CtlLayoutBase;
    void Layout(double, double) override { EnsureShaped(); }
    double GetHeight() override;
    double GetWidth() override;
    int FitLength(double width, double height) override;
    void FitToBox(double& size, double& ratio, double width, double height) override;
    void Draw(ItlGraphicsBase& g, const double rect[4]) override;
    void ForEachRun(CtlRunCallback callback, void* user) override;
    void Reset() override;
    int GetKind() const override { return kLayoutSimple; }
    int GetLineCount() override { return 1; }
    int GetLineCharCount(int line) override;
    const CtlGlyphRun* GetLineRun(int line) override;
    const char16_t* GetLineText(int line, int& length) override;
    double GetLineWidth(int line) override;
    double GetLineBoxWidth(int) override { return GetWidth(); }
    double GetLineHeight(int) override { return GetHeight(); }
    const void* DrawData() const override { return shaped_ ? run_.glyphs.data() : nullptr; }
    const void* DrawDataEnd() const override {
        return shaped_ && !run_.glyphs.empty() ? &run_.glyphs.back() : nullptr;
    }

    const CtlGlyphRun& run() {
        EnsureShaped();
        return run_;
    }

private:
    void EnsureShaped() {
        if (!shaped_) Shape();
    }
    void Shape();
    bool shaped_ = false;
    CtlGlyphRun run_;
};

// One unwrapped line per paragraph range.
class CtlLayoutMulti : public CtlLayoutBase {
public:
    using CtlLayoutBase::CtlLayoutBase;
    void Layout(double, double) override { EnsureShaped(); }
    double GetHeight() override;
    double GetWidth() override;
    int FitLength(double width, double height) override;
    void FitToBox(double& size, double& ratio, double width, double height) override;
    void Draw(ItlGraphicsBase& g, const double rect[4]) override;
    void ForEachRun(CtlRunCallback callback, void* user) override;
    void Reset() override { rows_.reset(); }
    int GetKind() const override { return kLayoutMulti; }
    int GetLineCount() override;
    int GetLineCharCount(int line) override;
    const CtlGlyphRun* GetLineRun(int line) override;
    const char16_t* GetLineText(int line, int& length) override;
    double GetLineWidth(int line) override;
    double GetLineBoxWidth(int) override { return 0; }
    double GetLineHeight(int) override { return 0; }

private:
    void EnsureShaped();
    std::unique_ptr<CtlGlyphRun[]> rows_;
};

// Wrapped text, fallback fonts, complex scripts and the L2RD2U0 orientation.
class CtlLayoutComplex : public CtlLayoutBase {
public:
    CtlLayoutComplex(TextBlockLayout* owner, bool singleFont)
        : CtlLayoutBase(owner), singleFont_(singleFont) {}
    ~CtlLayoutComplex() override;
    void Layout(double width, double firstLineOffset) override;
    double GetHeight() override;
    double GetWidth() override;
    int FitLength(double width, double height) override;
    void FitToBox(double& size, double& ratio, double width, double height) override;
    void Draw(ItlGraphicsBase& g, const double rect[4]) override;
    void DrawLines(ItlGraphicsBase& g, const double rect[4], int firstLine, int endLine);
    void ForEachRun(CtlRunCallback callback, void* user) override;
    void Reset() override;
    int GetKind() const override { return kLayoutComplex; }
    void Prepare() override { EnsureParagraphs(); }
    int GetLineCount() override { return static_cast<int>(lines_.size()); }
    int GetLineCharCount(int line) override;
    const CtlGlyphRun* GetLineRun(int) override { return nullptr; }
    const char16_t* GetLineText(int, int& length) override {
        length = 0;
        return nullptr;
    }
    double GetLineWidth(int line) override;
    double GetLineBoxWidth(int line) override;
    double GetLineHeight(int line) override;
    // The index of the first line from `firstLine` that does not fit `limit`; `used` receives
    // the height the fitting lines take.
    int FitLines(int firstLine, double limit, double& used);

    bool singleFont() const { return singleFont_; }
    double wrapWidth() const { return width_; }
    double firstLineOffset() const { return offset_; }
    double& cachedHeight() { return cachedHeight_; }
    const std::vector<std::unique_ptr<CtlLine>>& lines() const { return lines_; }
    // Drops the lines; width and cached height become -1.
    void ClearLines();
    // Character range [start, end) of lines [firstLine, endLine).
    void GetLinesRange(int firstLine, int endLine, int& start, int& end);

private:
    void EnsureParagraphs();
    double StepAfter(const CtlLine* line) const;

    bool singleFont_;
    double width_ = -1;
    double offset_ = 0;
    double cachedHeight_ = -1;
    uint8_t level_ = 254;
    bool built_ = false;
    std::vector<std::unique_ptr<CtlParagraph>> paragraphs_;
    std::vector<std::unique_ptr<CtlLine>> lines_;
};

// The one run of a simple layout that draws as text at one point and nothing else, where the
// drawing puts it: its left baseline end (pixels), letter spacing and the clips it is drawn
// in (pushed in their order, the box before the line).
struct SingleLineText {
    const CtlGlyphRun* run = nullptr;
    double x = 0, y = 0;
    double spacing = 0;
    int clips = 0;
    double clip[2][4];  // the first `clips` are set
};

// Maps a layout's lines to the page for one text orientation and paints them.
class CtlODispatcherBase {
public:
    CtlODispatcherBase(TextBlockLayout* owner, int orientation)
        : owner_(owner), orientation_(orientation) {}
    virtual ~CtlODispatcherBase();
    CtlODispatcherBase(const CtlODispatcherBase&) = delete;
    CtlODispatcherBase& operator=(const CtlODispatcherBase&) = delete;

    virtual void DrawSimple(ItlGraphicsBase& g, const double rect[4]);
    virtual void DrawMulti(ItlGraphicsBase& g, const double rect[4]);
    virtual void DrawComplex(ItlGraphicsBase& g, const double rect[4], int firstLine,
                             int endLine);
    virtual double SimpleHeight();
    virtual double MultiHeight();
    virtual double ComplexHeight();
    virtual double SimpleWidth();
    virtual double MultiWidth();
    virtual double ComplexWidth();

    int orientation() const { return orientation_; }
    // The text angle of the orientation (degrees).
    double TextAngle() const;
    // For a simple left-to-right layout in its aligned box `r` (the owner's PlaceSingleLine has
    // tested the kind and the orientation): the place and clips DrawSimple shows its run at,
    // when it draws that run at one point and nothing else (no underline or strike-out). False
    // for everything else. `align`: the owner's EffectiveAlign().
    bool PlaceSimpleRun(const double r[4], int align, SingleLineText& out) const;

private:
    // A line's run along a line of `length`: the letter spacing, the run's extent with it and
    // the offset of its start, as PaintLine places it (`align`: the owner's EffectiveAlign()).
    struct LinePlace {
        double spacing = 0, extent = 0, offset = 0;
    };
    [[gnu::always_inline]] LinePlace PlaceLine(const CtlGlyphRun& run, double length,
                                               int align) const;
    // Paints line `line` of a simple or multi layout with its box corner at (x, y).
    void PaintLine(ItlGraphicsBase& g, double x, double y, double length, int line);
    double RunLength(const CtlGlyphRun& run) const;
    double LongestRow();
    double RowStack(double thickness) const;
    double LineStack(bool cells);
    double LongestLine();

    TextBlockLayout* owner_;
    int orientation_;
};


class TextBlockLayout : public marvane::PoolAllocated {
public:
    // Copies the text; format and font are borrowed (a null format reads as the zero format).
    TextBlockLayout(const char16_t* text, int length, CVXTextFormat* format,
                    marvane::CmvFont* font);
    // Takes the text out of `text` (left empty) instead of copying it; when the constructor
    // throws, `text` has it back.
    TextBlockLayout(CtlText& text, CVXTextFormat* format, marvane::CmvFont* font);
    ~TextBlockLayout();
    TextBlockLayout(const TextBlockLayout&) = delete;
    TextBlockLayout& operator=(const TextBlockLayout&) = delete;

    void ResetText(const char16_t* text, int length);
    // A null argument keeps the current one. When choosing the layout throws, the layout keeps
    // its font and format.
    void SetFontAndFormat(marvane::CmvFont* font, CVXTextFormat* format);
    // Takes a font and format that choose the same layout class as the current ones (a private
    // copy of them, or the originals again) without choosing anew; drops the shaped glyphs.
    void SwapInFontAndFormat(marvane::CmvFont* font, CVXTextFormat* format) noexcept;
    void SetFontSize(double points);
    void SetFontWidthRatio(double ratio);
    void Relayout(double width, double firstLineIndent);
    TextExtent Measure(double width);
    int FitLength(double width, double height);
    // Bit 0x01: the size shrank, 0x02: the width ratio shrank; 0 when the text fits.
    int ShrinkToFit(double width, double height, double& size, double& widthRatio);
    void AlignBox(double rect[4]);
    void Draw(ItlGraphicsBase& g, const double rect[4], double firstLineIndent);
    // The run Draw shows as text at one point and nothing else, and its place and clips: true
    // only for a simple left-to-right layout in one font, with no text angle and no underline
    // or strike-out, so that drawing it is writing that text there in the text colour (or the
    // markup colour) inside the clips. False for everything else, Draw's own work.
    bool PlaceSingleLine(const double rect[4], SingleLineText& out);
    std::u16string GetLinesText(int firstLine, int endLine);
    void ResetComplexLines();
    void ForEachRun(CtlRunCallback callback, void* user);

    // The markup colour at the start of `text`, see the header comment. Returns the position
    // after "]" and stores the colour; null otherwise (colour -1 when the "]" is missing).
    static const char16_t* ParseColorMarkup(const char16_t* text, int32_t& colour);
    static void SplitParagraphs(const char16_t* text, int length, ParaRanges& out);
    struct LinePiece {
        const char16_t* text;
        int length;
    };
    static void WrapTextIntoLines(const char16_t* text, int length, CVXTextFormat* format,
                                  marvane::CmvFont* font, double width, double height,
                                  std::vector<LinePiece>& out);

    std::u16string_view text() const { return text_; }
    int32_t markupColor() const { return markupColor_; }
    CVXTextFormat* format() const { return format_; }
    marvane::CmvFont* font() const { return font_; }
    CtlLayoutBase* layout() const { return layout_.get(); }
    CtlODispatcherBase* dispatcher() const { return &dispatcher_; }
    const ParaRanges& ranges() const { return ranges_; }
    int orientation() const { return dispatcher_.orientation(); }
    bool IsHorizontal() const;
    // TextAlign, or 17 (top left) when the text angle is not 0.
    int EffectiveAlign() const;
    // Whether the format's numbers can be laid out (ratio in (0, 10], finite spacings).
    bool IsUsable() const;

private:
    // The rest of construction, once the text is in place.
    void Init();
    void ChooseLayout();

    CtlText text_;
    int32_t markupColor_ = -1;
    uint32_t savedTextColor_ = 0;
    CVXTextFormat* format_;
    marvane::CmvFont* font_;
    std::unique_ptr<CtlLayoutBase> layout_;
    // For the format's orientation (set at construction, see DispatchOrientation).
    mutable CtlODispatcherBase dispatcher_;
    ParaRanges ranges_;
};

// The face of a character missing from the primary font: the first of the pool's fallback faces
// of the style that has a glyph for it, else the default font's face when that has one, else
// null (the face FontCache::FindFaceForChar gives). Takes no lock once the pool has resolved its
// fallback faces for the style.
marvane::FontFace* FindFallbackFace(marvane::FontCache& pool, uint32_t codePoint, bool bold,
                                    bool italic);

// Metrics of a font used by the layouts (pixels): h = face height x size / units per em.
// Inline, as every text placed asks for them.
inline double FaceHeight(const marvane::CmvFont& font) {
    const marvane::FontFace* face = font.GetFontFace();
    return face ? face->height() * font.size / face->unitsPerEm() : 0.0;
}
// (face height - |descender|) x size / units per em.
inline double FaceAscent0(const marvane::CmvFont& font) {
    const marvane::FontFace* face = font.GetFontFace();
    return face ? (face->height() - std::abs(face->descender())) * font.size / face->unitsPerEm()
                : 0.0;
}
// face maximum advance x size / units per em.
double FaceMaxAdvance(const marvane::CmvFont& font);

}  // namespace vexil
