/*
 * Lays UI text out into lines of glyph runs, then measures them or draws them on a device context.
 * LaidText splits a string into paragraphs and holds the layouts, and its lines carry pieces that
 * point into those layouts, so it has to outlive the drawing. DrawText and TextOutImpl work out
 * where each line goes, and DrawLines paints the glyphs through cairo on each target and then adds
 * underlines and strikeouts as pixel fills. Character positions count in the drawn text, after
 * prefixes are stripped, which ties underline positions to lines and glyphs.
 */
#include "ui/gdi/text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/values/values.h"
#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "render/text/layout.h"
#include "render/text/textdraw.h"
#include "ui/gdi/gdiimpl.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/uifonts.h"

namespace vexil::ui {

namespace gdiimpl {

namespace {

// A piece of a laid-out line: a glyph run of one font, placed `x` pixels from the line's start;
// the character indexes of its glyphs plus `base` are positions in the drawn text.
struct Piece {
    double x = 0;
    // Borrowed from a layout in LaidText::layouts_, so a piece is valid only while its LaidText
    // lives.
    const CtlGlyphRun* run = nullptr;
    const CtlLineRun* lineRun = nullptr;  // a run of a wrapping layout (null-font runs box)
    marvane::CmvFont* font = nullptr;
    int base = 0;
};

// One output line. The range [start, end) lets DrawLines skip underlines that lie elsewhere and
// lets DrawText cut out the line's text for the ellipsis.
struct Line {
    std::vector<Piece> pieces;
    double width = 0;
    int start = 0;  // positions in the drawn text
    int end = 0;
};

// A text marked up as the text engine's colour markup would be taken as such: a word joiner in
// front keeps it plain text.
bool LooksLikeMarkup(std::u16string_view text) {
    // Only the start of the text counts, and 8 is the length of the literal; both must change
    // together.
    return text.size() >= 8 && text.substr(0, 8) == u"[_color#";
}

// The text formats of UI text: the default one, and the default one wrapping words. Per thread:
// a layout borrows its format.
CVXTextFormat& PlainFormat() {
    thread_local CVXTextFormat format;
    return format;
}

CVXTextFormat& WrapFormat() {
    thread_local CVXTextFormat format;
    // The flag is per thread like the format, so each thread switches word wrap on once for its
    // own object.
    thread_local bool set = false;
    if (!set) {
        format.SetWordWrap(true);
        set = true;
    }
    return format;
}

// A text laid out in lines by the text engine, each paragraph (or tab-separated segment) a
// layout of its own.
class LaidText {
public:
    // `wrap` > 0 breaks lines at that width; `tabStep` > 0 places segments after tabs at
    // multiples of it (unwrapped lines only).
    LaidText(const UiFont& font, std::u16string_view text, bool singleLine, double wrap,
             double tabStep)
        : font_(font) {
        int start = 0;
        const int n = static_cast<int>(text.size());
        // The loop runs up to i == n so that the text after the last line end is added too, even
        // when it is empty. "a\r\nb" gives paragraphs at 0 and 3, "a\n" gives "a" and an empty one
        // at 2, and an empty text gives one empty line.
        for (int i = 0; i <= n; ++i) {
            const bool end = i == n;
            const char16_t c = end ? 0 : text[static_cast<size_t>(i)];
            if (!end && (singleLine || (c != u'\r' && c != u'\n'))) continue;
            AddParagraph(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)),
                         start, wrap, tabStep);
            // A CR directly followed by LF is one line end; without this step the LF would add an
            // empty line.
            if (!end && c == u'\r' && i + 1 < n && text[static_cast<size_t>(i) + 1] == u'\n') ++i;
            start = i + 1;
        }
    }

    // The result, top to bottom. The pieces point into layouts_, so copying lines out does not
    // free them from this object.
    std::vector<Line> lines;

private:
    // A layout of one run of text without line ends.
    TextBlockLayout* Layout(std::u16string_view text, bool wrapped, int* shift) {
        CtlText owned;
        *shift = 0;
        if (LooksLikeMarkup(text)) {
            // The joiner moves every character of the text one index up, which `shift` reports to
            // the caller so that TakeLines can take it off again.
            owned = u"\u2060";
            *shift = 1;
        }
        owned.append(text);
        CVXTextFormat* format = wrapped ? &WrapFormat() : &PlainFormat();
        layouts_.push_back(std::make_unique<TextBlockLayout>(owned, format, font_.Font()));
        return layouts_.back().get();
    }

    // The lines of a layout; false when a wrapping layout could not place every character (a
    // glyph wider than the width).
    bool TakeLines(TextBlockLayout& layout, int base, int shift, double wrap, int length,
                   std::vector<Line>& out) {
        CtlLayoutBase* l = layout.layout();
        if (!l) return true;
        // Turns an index in the layout into a position in the drawn text. With a paragraph at 10
        // and a joiner in front, origin is 9 and the first real character, index 1, comes out as
        // 10.
        const int origin = base - shift;
        switch (l->GetKind()) {
            case kLayoutSimple: {
                Line line;
                const CtlGlyphRun& run = static_cast<CtlLayoutSimple*>(l)->run();
                line.pieces.push_back(Piece{0, &run, nullptr, font_.Font(), origin});
                line.width = run.GetWidth();
                line.start = base;
                line.end = base + length;
                out.push_back(std::move(line));
                return true;
            }
            case kLayoutMulti:
                // Each of these lines gets the paragraph's whole range, so a range check alone
                // does not tell which line holds a character; CharacterPlace decides that from the
                // glyphs.
                for (int i = 0; i < l->GetLineCount(); ++i) {
                    Line line;
                    if (const CtlGlyphRun* run = l->GetLineRun(i))
                        line.pieces.push_back(Piece{0, run, nullptr, font_.Font(), origin});
                    line.width = l->GetLineWidth(i);
                    line.start = base;
                    line.end = base + length;
                    out.push_back(std::move(line));
                }
                return true;
            // Any other kind is taken to be a complex layout; a new layout kind needs its own case
            // above this one.
            default: {
                auto* complex = static_cast<CtlLayoutComplex*>(l);
                // The line breaks are made here, so the lines may be read only after this call.
                // Unwrapped text passes 0.
                layout.Relayout(wrap, 0);
                int placed = 0;
                for (int i = 0; i < complex->GetLineCount(); ++i) {
                    const CtlLine* cl = complex->lines()[static_cast<size_t>(i)].get();
                    Line line;
                    // A null line keeps this empty range and no pieces, but still takes up a row.
                    line.start = line.end = base;
                    if (cl) {
                        for (const auto& run : cl->runs)
                            line.pieces.push_back(Piece{0, run.get(), run.get(),
                                                        run->font ? run->font : font_.Font(),
                                                        origin});
                        line.width = complex->GetLineWidth(i);
                        // Clamped to base because the joiner lies at base - 1 and is not part of
                        // the drawn text.
                        line.start = std::max(base, origin + cl->start);
                        line.end = std::max(line.start, origin + cl->End());
                        // Counts layout characters, a joiner included, which is why the total is
                        // compared with length + shift.
                        placed += cl->End() - cl->start;
                    }
                    out.push_back(std::move(line));
                }
                // Unwrapped text counts as placed whatever the sum; with wrapping, a shortfall
                // makes AddParagraph lay the paragraph out again on one line.
                return wrap <= 0 || placed >= length + shift;
            }
        }
    }

    void AddParagraph(std::u16string_view text, int base, double wrap, double tabStep) {
        const int length = static_cast<int>(text.size());
        // A blank paragraph still yields a line of no width, so it adds a row to the height and
        // pushes later lines down.
        if (length == 0) {
            Line line;
            line.start = line.end = base;
            lines.push_back(std::move(line));
            return;
        }
        // Tab stops apply to unwrapped text alone; when wrapping, or with no tab step, the tab
        // characters go to the layout with the rest of the text.
        if (wrap <= 0 && tabStep > 0 && text.find(u'\t') != std::u16string_view::npos) {
            AddTabbed(text, base, tabStep);
            return;
        }
        int shift = 0;
        TextBlockLayout* layout = Layout(text, wrap > 0, &shift);
        std::vector<Line> taken;
        if (!TakeLines(*layout, base, shift, wrap, length, taken)) {
            // A glyph wider than the width: the paragraph stays one line.
            taken.clear();
            // The rejected layout stays in layouts_ until this object goes, but after the clear no
            // piece points into it.
            layout = Layout(text, false, &shift);
            TakeLines(*layout, base, shift, 0, length, taken);
        }
        for (Line& l : taken) lines.push_back(std::move(l));
    }

    // Lays each segment between tabs out separately and joins the pieces into one line by shifting
    // them to the segment's x. The tabs themselves get no glyph, only the gap they leave.
    void AddTabbed(std::u16string_view text, int base, double tabStep) {
        Line line;
        line.start = base;
        line.end = base + static_cast<int>(text.size());
        double x = 0;
        size_t from = 0;
        // `from` may equal the size after a trailing tab; that last round has an empty segment but
        // sets the width to the tab stop reached.
        while (from <= text.size()) {
            // Without a further tab, find gives npos, which the minimum turns into the end of the
            // text, and the loop then stops.
            const size_t tab = std::min(text.find(u'\t', from), text.size());
            const std::u16string_view segment = text.substr(from, tab - from);
            if (!segment.empty()) {
                int shift = 0;
                TextBlockLayout* layout = Layout(segment, false, &shift);
                std::vector<Line> taken;
                TakeLines(*layout, base + static_cast<int>(from), shift, 0,
                          static_cast<int>(segment.size()), taken);
                for (Line& t : taken) {
                    for (Piece& p : t.pieces) {
                        p.x += x;
                        line.pieces.push_back(p);
                    }
                    x += t.width;
                }
            }
            line.width = x;
            if (tab >= text.size()) break;
            // Moves to the next multiple strictly beyond x, so a tab advances even from a stop.
            // With a step of 48, x = 30 goes to 48 and x = 48 goes to 96.
            x = (std::floor(x / tabStep) + 1) * tabStep;
            from = tab + 1;
        }
        lines.push_back(std::move(line));
    }

    // A reference, not a copy: the font must live as long as this object.
    const UiFont& font_;
    // Held by pointer so that the layouts stay where they are when the vector grows; earlier
    // pieces already point into them.
    std::vector<std::unique_ptr<TextBlockLayout>> layouts_;
};

// Where a character of a laid-out line lies: its x from the line's start and its width.
bool CharacterPlace(const Line& line, int index, double* x, double* width) {
    for (const Piece& p : line.pieces) {
        const CtlGlyphRun& run = *p.run;
        const int n = run.GetGlyphCount();
        for (int i = 0; i < n; ++i) {
            const CtlGlyph& g = run.glyphs[static_cast<size_t>(i)];
            // Adding base turns the glyph's index within its layout into a position in the drawn
            // text, the scale `index` is on.
            if (g.character + p.base != index || g.glyph == kPlaceholderGlyph) continue;
            *x = p.x + g.x;
            *width = run.glyphs[static_cast<size_t>(i) + 1].x - g.x;
            // The distance to the next glyph is no use when it is zero or negative, so the glyph's
            // own advance stands in.
            if (*width <= 0) *width = g.advance;
            return true;
        }
    }
    return false;
}

// The graphics a text draws through on one target of a device context.
std::unique_ptr<CvxCairoScreenGraphics> TextGraphics(const DcRecord& dc, const Target& t) {
    // Null tells DrawLines to go on to the next target; an empty clip is caught here, before a
    // cairo context is made for nothing.
    if (!t.surface || t.clip.IsEmpty()) return nullptr;
    std::unique_ptr<CvxCairoScreenGraphics> g;
    try {
        // The target's origin plus the viewport offset puts (0, 0) of the graphics at the logical
        // origin, so callers pass logical coordinates.
        g = std::make_unique<CvxCairoScreenGraphics>(
            GetUiFontCache(), t.surface, t.origin.x + dc.state.viewport.x,
            t.origin.y + dc.state.viewport.y, t.clip.native());
    } catch (...) {
        return nullptr;
    }
    // Screen text: gray antialiasing, outlines fitted lightly to the pixel rows, positions as
    // the text engine placed them.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(g->context(), options);
    // Cairo keeps its own copy of the options, so they can be released straight after being set.
    cairo_font_options_destroy(options);
    return g;
}

// Draws laid-out lines: `x` is each line's start (after alignment), lines `lineHeight` apart
// from `top`. `underlines` are drawn-text positions whose characters get a line under them.
struct LinePlacement {
    double x;
    double top;
};

// `places` runs parallel to `lines` and needs an entry for each of them. With `glyphs` false only
// the underlines and strikeouts are drawn.
void DrawLines(DcRecord& dc, const UiFont& font, const std::vector<Line>& lines,
               const std::vector<LinePlacement>& places, ColorRef colour,
               const std::vector<int>& underlines, bool glyphs) {
    for (Target& t : Targets(dc)) {
        std::unique_ptr<CvxCairoScreenGraphics> g;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (!glyphs || line.pieces.empty()) continue;
            // Made at the first line that has glyphs, so blank text neither opens a cairo context
            // nor marks a target dirty.
            if (!g) g = TextGraphics(dc, t);
            if (!g) break;
            g->SetTextColor(colour);
            const double baseline = places[i].top + font.ascent;
            for (const Piece& p : line.pieces) {
                g->SetFont(p.font);
                // A run of a wrapping layout may have no font of its own, so it goes through
                // DrawRun with the UI font as the fallback.
                if (p.lineRun)
                    DrawRun(*g, GlyphPlacement::L2R, places[i].x + p.x, baseline, *p.lineRun, 0, 0,
                            font.Font());
                else
                    g->ShowRunL2R(places[i].x + p.x, baseline, *p.run, 0);
            }
        }
        if (g) {
            // The flush must come before the rules below: they write pixels directly, and glyphs
            // still pending in cairo could otherwise land on top of them.
            g->FlushSurface();
            const Rect b = t.clip.Bounds();
            // The whole clip is marked, as the exact extent of the glyphs is not tracked here.
            t.dirty = t.dirty.Union(b);
        }
    }
    const PixelOp op{13, PixelOf(colour)};
    // Widens a rule outwards to whole pixels and keeps it at least one pixel wide. From 3.4 to 9.2
    // it covers 3 up to but not including 10, and from 10 to 10 it covers pixel 10.
    auto rule = [&](double x0, double x1, double y) {
        const int32_t l = static_cast<int32_t>(std::floor(x0));
        const int32_t r = std::max(l + 1, static_cast<int32_t>(std::ceil(x1)));
        const int32_t top = static_cast<int32_t>(std::lround(y));
        FillLogical(dc, Rect{l, top, r, top + font.lineThickness}, op);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const double baseline = places[i].top + font.ascent;
        if (font.underline && line.width > 0)
            rule(places[i].x, places[i].x + line.width, baseline + font.underlineOffset);
        if (font.strikeout && line.width > 0)
            rule(places[i].x, places[i].x + line.width, baseline - font.strikeOffset);
        for (int u : underlines) {
            // The end is exclusive, so a position on the border of two lines belongs to the later
            // one.
            if (u < line.start || u >= line.end) continue;
            double cx, cw;
            if (CharacterPlace(line, u, &cx, &cw))
                rule(places[i].x + cx, places[i].x + cx + cw, baseline + font.underlineOffset);
        }
    }
}

// The longest start of a line's text that fits `width` with "..." after it.
std::u16string WithEllipsis(const UiFont& font, std::u16string_view text, double width) {
    const std::u16string dots = u"...";
    int low = 0, high = static_cast<int>(text.size());
    while (low < high) {
        // Rounded up so that low = mid makes progress: with low 0 and high 1, rounding down would
        // give 0 again and loop for ever.
        const int mid = (low + high + 1) / 2;
        std::u16string candidate(text.substr(0, static_cast<size_t>(mid)));
        candidate += dots;
        if (MeasureText(font, candidate) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    std::u16string out(text.substr(0, static_cast<size_t>(low)));
    out += dots;
    return out;
}

// A text's view with its length: -1 up to the NUL.
bool TextView(const char16_t* text, int length, std::u16string_view* out) {
    // A null text is accepted only with length 0; null with -1 is refused because there is no NUL
    // to look for.
    if (length < -1 || (!text && length != 0)) return false;
    if (!text) {
        *out = std::u16string_view();
        return true;
    }
    *out = length == -1 ? std::u16string_view(text)
                        : std::u16string_view(text, static_cast<size_t>(length));
    return true;
}

// Runs the drawing with the clip narrowed to a logical rectangle (none: as it is).
template <class Fn>
void WithClip(HDc hdc, DcRecord& dc, const Rect* clip, Fn&& fn) {
    if (!clip) {
        fn();
        return;
    }
    // The saved state brings the old clip back after `fn`; without a rectangle no save is needed.
    const int level = SaveDC(hdc);
    IntersectClipRect(hdc, clip->left, clip->top, clip->right, clip->bottom);
    fn();
    if (level > 0) RestoreDC(hdc, level);
    (void)dc;
}

}  // namespace

// The positions pushed are those in the stripped text, as DrawLines expects. "Save && E&xit"
// becomes "Save & Exit" with 8, the x, in `underlines`. The list is appended to, not cleared.
std::u16string StripPrefixes(std::u16string_view text, std::vector<int>* underlines) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&') underlines->push_back(static_cast<int>(out.size()));
        } else if (text[i] == u'&') {
            continue;  // a lone "&" at the end shows nothing
        }
        out.push_back(text[i]);
    }
    return out;
}

// Lays the text out on one line with no tab stops, exactly as DrawTextLine does, so measured and
// drawn widths agree. Empty text, a missing font and a failed layout all measure 0.
double MeasureText(const UiFont& font, std::u16string_view text) {
    if (text.empty() || !font.Font()) return 0;
    try {
        LaidText laid(font, text, true, 0, 0);
        double w = 0;
        for (const Line& l : laid.lines) w = std::max(w, l.width);
        return w;
    } catch (...) {
        return 0;
    }
}

// `y` is the top of the line, not the baseline, and a negative `underlineAt` means no underline. A
// failure while laying out or drawing is swallowed and not reported.
void DrawTextLine(DcRecord& dc, const UiFont& font, std::u16string_view text, double x, double y,
                  ColorRef colour, const Rect* clip, int underlineAt) {
    if (!font.Font()) return;
    // WithClip saves and restores through the handle, so it is recovered from the record.
    const HDc hdc{dc.handle.load(std::memory_order_relaxed)};
    try {
        LaidText laid(font, text, true, 0, 0);
        std::vector<LinePlacement> places(laid.lines.size(), LinePlacement{x, y});
        std::vector<int> underlines;
        if (underlineAt >= 0) underlines.push_back(underlineAt);
        WithClip(hdc, dc, clip,
                 [&] { DrawLines(dc, font, laid.lines, places, colour, underlines, true); });
    } catch (...) {
    }
}

}  // namespace gdiimpl

using namespace gdiimpl;

// Returns the text's height, or 0 on failure. With DT_CALCRECT it only adjusts the rectangle and
// draws nothing.
int DrawText(HDc hdc, const char16_t* text, int length, Rect* rect, uint32_t format) {
    DcRecord* dc = LookupDc(hdc);
    std::u16string_view view;
    if (!dc || !rect || !TextView(text, length, &view)) return 0;
    const UiFont* font = CurrentFont(*dc);
    if (!font || !font->Font()) return 0;
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    // DT_SINGLELINE wins over DT_WORDBREAK.
    const bool wrap = !singleLine && (format & DT_WORDBREAK) != 0;
    std::vector<int> underlines;
    std::u16string drawn =
        (format & DT_NOPREFIX) ? std::u16string(view) : StripPrefixes(view, &underlines);
    // The "&" characters are already stripped by now; hiding drops only the lines under the
    // letters.
    if (format & DT_HIDEPREFIX) underlines.clear();
    // On one line, line ends show as nothing.
    if (singleLine)
        for (char16_t& c : drawn)
            if (c == u'\r' || c == u'\n') c = u' ';
    const int32_t lineHeight =
        font->height + ((format & DT_EXTERNALLEADING) ? font->externalLeading : 0);
    const double width = rect->Width();
    // A stop every 8 average characters, for example 48 pixels at a width of 6. The minimum of 1
    // keeps the step above 0, which LaidText reads as no tab stops.
    const double tabStep = (format & DT_EXPANDTABS) ? 8.0 * std::max(1, font->aveCharWidth) : 0;
    try {
        // LaidText takes a wrap of 0 as no wrapping, so an empty or inverted rectangle is raised
        // to a width of 1.
        auto laidOut = std::make_unique<LaidText>(*font, drawn, singleLine,
                                                  wrap ? std::max(1.0, width) : 0, tabStep);
        // Left out when measuring, so DT_CALCRECT reports the width of the full text.
        if ((format & DT_END_ELLIPSIS) && !wrap && !(format & DT_CALCRECT)) {
            // Lines that do not fit end in "..." (their underlines go with the cut text).
            bool cut = false;
            std::u16string shortened;
            for (size_t i = 0; i < laidOut->lines.size(); ++i) {
                const Line& l = laidOut->lines[i];
                std::u16string_view part(drawn.data() + l.start,
                                         static_cast<size_t>(l.end - l.start));
                if (l.width > width && !part.empty()) {
                    shortened += WithEllipsis(*font, part, width);
                    cut = true;
                } else {
                    shortened.append(part);
                }
                if (i + 1 < laidOut->lines.size()) shortened += u'\n';
            }
            if (cut) {
                // The cut text's underlines stay where its characters stayed.
                std::erase_if(underlines,
                              [&](int u) { return u >= static_cast<int>(shortened.size()); });
                drawn = std::move(shortened);
                // Laid out afresh because the old lines hold positions in the text before the cut.
                laidOut = std::make_unique<LaidText>(*font, drawn, singleLine, 0, tabStep);
            }
        }
        const LaidText& laid = *laidOut;
        double textWidth = 0;
        for (const Line& l : laid.lines) textWidth = std::max(textWidth, l.width);
        const int32_t lines = static_cast<int32_t>(laid.lines.size());
        const int32_t height = lines * lineHeight;
        if (format & DT_CALCRECT) {
            // The small subtraction keeps rounding noise from adding a pixel: 40.0000001 gives 40,
            // not 41. Wrapped text never narrows the rectangle and widens it only for a line that
            // does not fit.
            rect->right =
                rect->left +
                (wrap ? std::max<int32_t>(rect->Width(),
                                          static_cast<int32_t>(std::ceil(textWidth - 1e-6)))
                      : static_cast<int32_t>(std::ceil(textWidth - 1e-6)));
            rect->bottom = rect->top + height;
            return height;
        }
        // Vertical alignment applies to single-line text only; anything else starts at the top
        // whatever its flags.
        double top = rect->top;
        if (singleLine && (format & DT_VCENTER))
            top = rect->top + (rect->Height() - lineHeight) / 2;
        else if (singleLine && (format & DT_BOTTOM))
            top = rect->bottom - lineHeight;
        std::vector<LinePlacement> places;
        for (int32_t i = 0; i < lines; ++i) {
            const double w = laid.lines[static_cast<size_t>(i)].width;
            // Each line is aligned by its own width: 40 wide in a rectangle of 100 starts 30 in
            // when centred. A wider line gets a start left of the rectangle, and the clip cuts it.
            double x = rect->left;
            if (format & DT_CENTER)
                x = rect->left + (width - w) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - w;
            places.push_back(LinePlacement{x, top + static_cast<double>(i) * lineHeight});
        }
        const Rect clip = *rect;
        WithClip(hdc, *dc, (format & DT_NOCLIP) ? nullptr : &clip, [&] {
            // The background goes under the glyphs, so it is filled first; DT_PREFIXONLY leaves
            // out both and draws just the rules.
            if (dc->state.backgroundMode == OPAQUE && !(format & DT_PREFIXONLY)) {
                const PixelOp bk{13, PixelOf(dc->state.background)};
                for (int32_t i = 0; i < lines; ++i) {
                    const LinePlacement& p = places[static_cast<size_t>(i)];
                    const double w = laid.lines[static_cast<size_t>(i)].width;
                    const int32_t y = static_cast<int32_t>(std::lround(p.top));
                    FillLogical(*dc,
                                Rect{static_cast<int32_t>(std::floor(p.x)), y,
                                     static_cast<int32_t>(std::ceil(p.x + w)), y + lineHeight},
                                bk);
                }
            }
            DrawLines(*dc, *font, laid.lines, places, dc->state.text, underlines,
                      !(format & DT_PREFIXONLY));
        });
        return height;
    } catch (...) {
        return 0;
    }
}

// The value is stored unchecked and takes effect when TextOutImpl reads it; 0xFFFFFFFF marks a
// stale context.
uint32_t SetTextAlign(HDc hdc, uint32_t align) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return 0xFFFFFFFF;
    const uint32_t old = dc->state.textAlign;
    dc->state.textAlign = align;
    return old;
}

uint32_t GetTextAlign(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? dc->state.textAlign : 0xFFFFFFFF;
}

namespace {

// Shared body of TextOut and ExtTextOut. The order is background, glyphs, then the current
// position, and the text is always one line without prefix handling.
bool TextOutImpl(HDc hdc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                 const char16_t* text, int length) {
    DcRecord* dc = LookupDc(hdc);
    std::u16string_view view;
    if (!dc || !TextView(text, length, &view)) return false;
    const UiFont* font = CurrentFont(*dc);
    if (!font || !font->Font()) return false;
    const uint32_t align = dc->state.textAlign;
    // The current position replaces the caller's x and y, which are then ignored.
    if (align & TA_UPDATECP) {
        x = dc->state.position.x;
        y = dc->state.position.y;
    }
    const double w = MeasureText(*font, view);
    double left = x;
    // TA_CENTER contains the TA_RIGHT bit, so it has to be compared as a whole and tested first;
    // otherwise centred text would pass as right-aligned. TA_BASELINE and TA_BOTTOM below work the
    // same way.
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - w / 2;
    else if (align & TA_RIGHT)
        left = x - w;
    double top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - font->ascent;
    else if (align & TA_BOTTOM)
        top = y - font->height;
    // ETO_OPAQUE fills the whole rectangle whatever the text's width, so an empty text can serve
    // as a plain fill; the text's own background is then skipped.
    if (rect && (options & ETO_OPAQUE))
        FillLogical(*dc, *rect, PixelOp{13, PixelOf(dc->state.background)});
    else if (dc->state.backgroundMode == OPAQUE && w > 0)
        FillLogical(
            *dc,
            Rect{static_cast<int32_t>(std::floor(left)), static_cast<int32_t>(std::lround(top)),
                 static_cast<int32_t>(std::ceil(left + w)),
                 static_cast<int32_t>(std::lround(top)) + font->height},
            PixelOp{13, PixelOf(dc->state.background)});
    DrawTextLine(*dc, *font, view, left, top, dc->state.text,
                 rect && (options & ETO_CLIPPED) ? rect : nullptr, -1);
    // Moves past the text just drawn: from x = 100 with a width of 40.4, left-aligned text leaves
    // 140 and right-aligned text 60. Centred text leaves the position alone, and y does not
    // change.
    if (align & TA_UPDATECP) {
        if ((align & TA_CENTER) != TA_CENTER && !(align & TA_RIGHT))
            dc->state.position.x = x + static_cast<int32_t>(std::lround(w));
        else if ((align & TA_CENTER) != TA_CENTER)
            dc->state.position.x = x - static_cast<int32_t>(std::lround(w));
    }
    return true;
}

}  // namespace

bool TextOut(HDc hdc, int32_t x, int32_t y, const char16_t* text, int length) {
    return TextOutImpl(hdc, x, y, 0, nullptr, text, length);
}

bool ExtTextOut(HDc hdc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                const char16_t* text, int length) {
    return TextOutImpl(hdc, x, y, options, rect, text, length);
}

bool GetTextExtentPoint32(HDc hdc, const char16_t* text, int length, Size* out) {
    DcRecord* dc = LookupDc(hdc);
    std::u16string_view view;
    if (!dc || !out || !TextView(text, length, &view)) return false;
    const UiFont* font = CurrentFont(*dc);
    if (!font) return false;
    // An empty text still succeeds, with width 0 and the font's full height.
    const double w = MeasureText(*font, view);
    *out = Size{static_cast<int32_t>(std::ceil(w - 1e-6)), font->height};
    return true;
}

bool GetTextMetrics(HDc hdc, TextMetric* out) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !out) return false;
    const UiFont* font = CurrentFont(*dc);
    if (!font) return false;
    // Filled locally and copied out at the end, so a failed call leaves the caller's structure as
    // it was.
    TextMetric m;
    m.height = font->height;
    m.ascent = font->ascent;
    m.descent = font->descent;
    m.internalLeading = font->internalLeading;
    m.externalLeading = font->externalLeading;
    m.aveCharWidth = font->aveCharWidth;
    m.maxCharWidth = font->maxCharWidth;
    m.weight = font->weight;
    m.italic = font->italic;
    m.underlined = font->underline;
    m.struckOut = font->strikeout;
    m.charSet = RealizedCharSet(dc->state.font ? dc->state.font->logFont.lfCharSet : 1);
    m.pitchAndFamily = font->pitchAndFamily;
    *out = m;
    return true;
}

std::u16string GetTextFace(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return std::u16string();
    const UiFont* font = CurrentFont(*dc);
    return font ? TextFaceOf(*font) : std::u16string();
}

// Finds the character after the first single "&", skipping "&&" pairs, and returns 0 if there is
// none. "Save && E&xit" gives X. Only a to z are raised to capitals, so a caller comparing other
// letters must handle case itself.
char16_t MnemonicOf(std::u16string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        char16_t c = text[i + 1];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        return c;
    }
    return 0;
}

}  // namespace vexil::ui
