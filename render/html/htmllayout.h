// HTML text of text boxes: a box whose text format has HtmlTags is laid out as an HTML document
// (litehtml, with our own text elements, fonts, drawing and line list) by a CvxHtmlDocLayout.
// The layout follows the box layout contract of render/graphics/boxlayout.h: every member takes
// the layout's lock, a page may draw it on a playing thread while the generating thread measures
// it, and it may be deleted on any thread.
//
// HTML comes from templates and data, so it is outside input. By default nothing is fetched
// (links, style sheet imports and images by address do nothing; only "data:" images and the
// report's image list through "vximg" are drawn). When the host allows external resources,
// "img" sources and linked or imported style sheets are read through the report
// (CvxHtmlOptions::LoadHtmlResource), which applies the location rules of its source; a
// location that fails leaves its picture empty and the text drawn. A text that passes the
// bounds of ScreenHtmlText, or whose layout fails, is laid out as plain text with one log
// message naming the cause.
//
// Lines: the document's lines are the lines of its inline text and, in the block flow, each row
// of a table (kept whole), each in document order. Parts of a text spanning pages are contiguous:
// each part starts where the previous one ended, the first at the top of the document and the
// last runs to its bottom.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "render/graphics/boxlayout.h"

namespace vexil {

// Registers the HTML layout maker of boxlayout.h (drawing environment start-up). Each thread
// parses the master style sheet on its first HTML text.
void InstallHtmlLayoutMaker();

// The bounds of an HTML text laid out as a document.
struct VXHtmlBounds {
    size_t maxBytes = 1u << 20;  // UTF-8 bytes
    int maxElements = 20000;
    int maxDepth = 128;          // nested elements, as the parser nests them
    int maxTableNesting = 8;
    long maxSpan = 1000;         // colspan and rowspan
    int64_t maxTableCells = 100000;  // over all tables: each cell's column span x row span
};
// The bounds every HTML text is held to (process-wide; HTML.MaxTableCells sets the cells).
void SetHtmlBounds(const VXHtmlBounds& bounds);
VXHtmlBounds GetHtmlBounds();

// Checks `text` (UTF-8) against the bounds in one pass before anything parses it (see
// htmlscreen.cpp for how the text is read) and writes every colspan and rowspan value back as
// the number the layout will read, within 1 .. the span bound; a NUL byte becomes U+FFFD (the
// layout would stop reading at it). Returns an empty text when the
// text may be laid out as a document, else the cause ("the text has more than 128 nested
// elements").
std::u16string ScreenHtmlText(std::string& text, const VXHtmlBounds& bounds = VXHtmlBounds());

// The box text as the document reads it: blank characters treated by `blankMode` (0 auto, 1
// standard, 2 plain text) and opening sup and sub tags given their box style (not in a full
// document). `blanksEncoded` tells whether spaces were written as non-breaking spaces.
std::u16string PrepareHtmlText(const std::u16string& text, int blankMode, bool& blanksEncoded);

class CvxHtmlOptions;

// Cuts an HTML box text after the last whole line that fits `width` x `height` (1/256 pixel):
// returns the length of the part that fits (the whole length when all fits) and gives in `rest`
// the rest of the text, opened by the tags still open at the cut, so that it keeps its styles.
size_t SplitHtmlText(const std::u16string& text, CVXTextFormat* format, marvane::CmvFont* font,
                     CvxHtmlOptions* options, int32_t width, int32_t height,
                     std::u16string& rest);

class CvxHtmlDocLayout : public CvxTextLayoutBase {
public:
    // `format` and `font` are borrowed (font non-null); `options` may be null.
    CvxHtmlDocLayout(const char16_t* text, int length, CVXTextFormat* format,
                     marvane::CmvFont* font, CvxHtmlOptions* options);
    ~CvxHtmlDocLayout() override;

    void Draw(CvxGraphicsBase& g, const RECT& r) override;
    void DrawLines(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine) override;
    void ForEachRun(RunCallback callback, void* user) override;
    int ShrinkToFit(CVXReport* report, int32_t width, int32_t height) override;
    void MeasureForWidth(int32_t width, int32_t& outWidth, int32_t& outHeight) override;
    std::u16string GetText() override;
    std::u16string GetSubText(int firstLine, int endLine) override;
    bool IsEmpty() override;
    bool IsHtml() override { return true; }
    void ResetText(const char16_t*, int) override {}
    CVXTextFormat* GetTextFormat() override { return format_; }
    bool DeletableOnAnyThread() const override { return true; }

    // Sizes in 1/256 pixel.
    void LayoutAtWidth(int32_t width);
    int GetLineCount();
    // Line tops and bottoms in document coordinates (1/256 pixel).
    int32_t GetLineTop(int line);
    int32_t GetLineBottom(int line);
    // The first line from `start` that does not fit `height` below the top of `start` (the line
    // count when all fit); `used` is the height the part takes.
    int FindPageBreakLine(int start, int32_t height, int32_t& used);
    // Whether the text was laid out as plain text (a bound passed or the layout failed).
    bool IsPlainFallback() override;
    void CutPlainFallback(const std::u16string& shown) override;
    // The plain-text layout then (null otherwise); the HTML layout keeps it.
    CvxFormatTextLayout* plainLayout();
    marvane::CmvFont* font() const { return font_; }

    struct Impl;

private:
    void Build();
    void Fallback(const std::u16string& cause);
    void Layout(int32_t width);

    std::recursive_mutex mutex_;
    std::u16string source_;
    CVXTextFormat* format_;
    marvane::CmvFont* font_;
    CvxHtmlOptions* options_;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<CvxFormatTextLayout> plain_;
};

}  // namespace vexil
