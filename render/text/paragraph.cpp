/*
 * Cuts one paragraph into pieces of a single font, direction and script, shapes each piece once,
 * and then breaks the result into lines of a given width. The constructor does all the shaping and
 * fills tables that map glyphs to characters and back; FirstLine and then repeated NextLine calls
 * only read them, moving nextStart_ on until null is returned. The tables run in text order, while
 * the glyphs of a right-to-left piece stay in visual order, so AppendRun has to mirror its
 * indexes. Each thread shares one line-break iterator and one set of scratch lists among its
 * paragraphs.
 */
#include "render/text/paragraph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "engine/model/values/values.h"
#include "render/text/shaper.h"

using marvane::CmvException;
using marvane::CmvFont;

namespace vexil {

namespace {

// ICU warnings do not count as failures and pass through; only real errors throw.
void CheckIcu(UErrorCode status, const char* what) {
    if (U_FAILURE(status))
        throw CmvException((std::string(what) + ": " + u_errorName(status)).c_str());
}

// The line-break iterator of this thread, with the paragraph whose text it holds.
struct ThreadBreaker {
    UBreakIterator* iterator = nullptr;
    uint64_t owner = 0;
    ~ThreadBreaker() {
        if (iterator) ubrk_close(iterator);
    }
};

std::atomic<uint64_t> paragraphSerial{0};

// Serials come from the shared counter in blocks, so that threads laying out text do not all
// write the one counter for every paragraph. Never 0.
uint64_t NextParagraphSerial() {
    // The first block is 1 to 1024 and the next thread gets 1025 to 2048. Relaxed order is enough,
    // since the numbers need only be unique. 0 stays free to mean "no serial yet" in serial_ and
    // "no text yet" in the breaker's owner.
    constexpr uint64_t kBlock = 1024;
    thread_local uint64_t next = 0;
    thread_local uint64_t end = 0;
    if (next == end) {
        next = paragraphSerial.fetch_add(kBlock, std::memory_order_relaxed) + 1;
        end = next + kBlock;
    }
    return next++;
}

bool IsCommonScript(int script) {
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
           script == USCRIPT_INVALID_CODE;
}

}  // namespace

// Whether a unit may hang past the line's edge without forcing a break. It looks at single UTF-16
// units, so the halves of a surrogate pair never count.
bool IsHangingSpace(char16_t unit) {
    // The no-break spaces must be refused first, because u_isUWhiteSpace accepts them.
    if (unit == 0x00A0 || unit == 0x2007 || unit == 0x202F) return false;
    if ((unit >= 0x09 && unit <= 0x0D) || (unit >= 0x1C && unit <= 0x1F)) return true;
    if (u_isUWhiteSpace(unit)) return true;
    // Catches what lacks the white space property, such as the zero width space U+200B, a format
    // character.
    const int8_t type = u_charType(unit);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR;
}

// ---- Script runs --------------------------------------------------------------------------

ScriptRunIterator::ScriptRunIterator(const char16_t* text, int length)
    : text_(text), length_(length) {}

// Gives the next run as [start, end) and moves past it. In "abc (где)" the first run is [0, 5) in
// Latin, with the space and the open bracket, and the second is [5, 9) in Cyrillic; its closing
// bracket finds no partner, as the bracket stack lives for one run only, and counts as common.
bool ScriptRunIterator::Next(int& start, int& end, int& script) {
    if (pos_ >= length_) return false;
    start = pos_;
    int runScript = USCRIPT_COMMON;
    // Open brackets of this run: the closing partner and the script at the opening.
    struct Open {
        UChar32 close;
        int script;
    };
    std::vector<Open> open;
    int i = pos_;
    while (i < length_) {
        const int at = i;
        UChar32 c;
        U16_NEXT(text_, i, length_, c);
        UErrorCode status = U_ZERO_ERROR;
        int sc = uscript_getScript(c, &status);
        CheckIcu(status, "uscript_getScript");
        const int pairType = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (pairType == U_BPT_OPEN) {
            open.push_back(Open{u_getBidiPairedBracket(c), runScript});
            sc = runScript;
        } else if (pairType == U_BPT_CLOSE) {
            sc = USCRIPT_COMMON;
            // Searched from the innermost bracket outwards; a match also drops unclosed brackets
            // opened inside it.
            for (size_t k = open.size(); k-- > 0;) {
                if (open[k].close == c) {
                    sc = open[k].script;
                    open.resize(k);
                    break;
                }
            }
        }
        if (IsCommonScript(sc)) continue;
        // The first real script claims the common characters before it, and the brackets opened
        // among them, so that their partners resolve to the same script.
        if (IsCommonScript(runScript)) {
            runScript = sc;
            for (Open& o : open)
                if (IsCommonScript(o.script)) o.script = sc;
            continue;
        }
        if (sc != runScript) {
            // U16_NEXT has already stepped over this code point; going back makes it the start of
            // the next run. The run is never empty, since a break needs a script set by an earlier
            // character.
            i = at;
            break;
        }
    }
    end = i;
    pos_ = i;
    script = runScript;
    return true;
}

// ---- Lines ------------------------------------------------------------------------------------

void CtlLine::EnsureMetrics() const {
    // Worked out at the first question and kept, so runs changed afterwards do not alter the
    // answers. Ascent and descent are the largest among the runs' fonts, while the height comes
    // from the primary font alone.
    if (metrics_) return;
    CmvFont* primary = paragraph ? paragraph->primaryFont() : nullptr;
    double ascent = 0, descent = 0;
    for (const auto& run : runs) {
        CmvFont* f = run->font ? run->font : primary;
        if (!f) continue;
        const FT_Face face = f->GetFontFace()->ftFace();
        // Font units to pixels: at size 12 with 2048 units per em, an ascender of 1854 gives about
        // 10.86.
        const double perEm = f->size / face->units_per_EM;
        ascent = std::max(ascent, face->ascender * perEm);
        // FreeType descenders are normally negative, below the baseline; the stored descent is
        // positive.
        descent = std::max(descent, std::abs(static_cast<double>(face->descender)) * perEm);
    }
    if (primary) {
        const marvane::FontFace* face = primary->GetFontFace();
        height_ = face->height() * primary->size / face->unitsPerEm();
    }
    ascent_ = ascent;
    descent_ = descent;
    metrics_ = true;
}

double CtlLine::GetMaxAscent() const {
    EnsureMetrics();
    return ascent_;
}
double CtlLine::GetMaxDescent() const {
    EnsureMetrics();
    return descent_;
}
double CtlLine::GetUnscaledHeight() const {
    EnsureMetrics();
    return height_;
}
double CtlLine::GetLineHeight() const {
    return marvane::LineHeightScale(GetUnscaledHeight());
}
int CtlLine::GetGapCount() const {
    int gaps = 0;
    for (const auto& run : runs) gaps += run->GetGapCount();
    return gaps;
}

// ---- Paragraph --------------------------------------------------------------------------------

struct CtlParagraph::Bidi {
    UBiDi* para = nullptr;
    // Filled again by ubidi_setLine for each line that is built.
    UBiDi* line = nullptr;
    // The paragraph's text with paragraph separators of the bidirectional algorithm (such as
    // U+001C or U+0085) made segment separators, when it holds any: ICU would start a paragraph
    // of its own there, and lines could not cross it. Empty when the text is used as it is.
    std::u16string text;
    ~Bidi() {
        // The line object refers to the paragraph object, so it is closed first.
        if (line) ubidi_close(line);
        if (para) ubidi_close(para);
    }
};

// `text` points at the paragraph's first unit and `start` is that unit's offset in the whole text.
// The text, format and primary font are kept as pointers and read again when lines are broken, so
// they must outlive the paragraph.
CtlParagraph::CtlParagraph(const char16_t* text, int length, int start,
                           const CtlFontRuns& fontRuns, const CVXTextFormat* format,
                           CmvFont* primary, uint8_t level)
    : text_(text), length_(length), start_(start), format_(format), primary_(primary) {
    const int32_t o = format ? format->GetTextOrientation() : 0;
    runFlags_ = (o == 0 || o == 22 || o == 25 || o == 58) ? 1 : 0;
    Itemize(fontRuns, level);
}

CtlParagraph::~CtlParagraph() = default;

namespace {

// The run lists one paragraph is cut by while it is itemized, kept by each thread and cleared
// for the next paragraph: a short text made six vectors and freed them again for every
// paragraph. They are read only until the pieces are listed, before anything is shaped, so one
// set per thread serves.
struct ItemizeScratch {
    std::vector<int> bidiEnds;
    std::vector<uint8_t> bidiLevels;
    std::vector<int> scriptEnds;
    std::vector<int> scripts;
    std::vector<int> fontEnds;
    std::vector<CmvFont*> fonts;
};

// Clearing keeps the vectors' room. Each call empties the lists handed out before, so a thread can
// itemize only one paragraph at a time.
ItemizeScratch& ItemizeScratchOfThread() {
    thread_local ItemizeScratch scratch;
    scratch.bidiEnds.clear();
    scratch.bidiLevels.clear();
    scratch.scriptEnds.clear();
    scratch.scripts.clear();
    scratch.fontEnds.clear();
    scratch.fonts.clear();
    return scratch;
}

}  // namespace

void CtlParagraph::Itemize(const CtlFontRuns& fontRuns, uint8_t level) {
    ItemizeScratch& scratch = ItemizeScratchOfThread();
    // Bidirectional runs; text without any right-to-left or embedding character is one
    // left-to-right run and needs no bidirectional objects.
    std::vector<int>& bidiEnds = scratch.bidiEnds;
    std::vector<uint8_t>& bidiLevels = scratch.bidiLevels;
    bool needsBidi = false;
    // Deliberately wide: CJK text and surrogates also pass, which costs the bidirectional analysis
    // but does not change what it finds.
    for (int i = 0; i < length_ && !needsBidi; ++i) needsBidi = text_[i] >= 0x0590;
    if (needsBidi) {
        bidi_ = std::make_unique<Bidi>();
        UErrorCode status = U_ZERO_ERROR;
        bidi_->para = ubidi_openSized(length_, 0, &status);
        CheckIcu(status, "ubidi_openSized");
        bidi_->line = ubidi_openSized(length_, 0, &status);
        CheckIcu(status, "ubidi_openSized");
        const char16_t* analysed = text_;
        for (int i = 0; i < length_; ++i) {
            if (u_charDirection(text_[i]) != U_BLOCK_SEPARATOR) continue;
            if (bidi_->text.empty()) bidi_->text.assign(text_, static_cast<size_t>(length_));
            // One unit replaces one unit, so positions in the copy equal positions in text_. ICU
            // keeps a pointer to the analysed text, which is why the copy lives in Bidi.
            bidi_->text[static_cast<size_t>(i)] = u'\x1F';
        }
        if (!bidi_->text.empty()) analysed = bidi_->text.c_str();
        ubidi_setPara(bidi_->para, reinterpret_cast<const UChar*>(analysed), length_, level,
                      nullptr, &status);
        CheckIcu(status, "ubidi_setPara");
        int pos = 0;
        while (pos < length_) {
            int32_t limit = 0;
            UBiDiLevel runLevel = 0;
            ubidi_getLogicalRun(bidi_->para, pos, &limit, &runLevel);
            // Guarantees progress, so the loop ends even if ICU gives no later limit.
            if (limit <= pos) limit = length_;
            bidiEnds.push_back(limit);
            bidiLevels.push_back(runLevel);
            pos = limit;
        }
    } else {
        bidiEnds.push_back(length_);
        bidiLevels.push_back(0);
    }

    std::vector<int>& scriptEnds = scratch.scriptEnds;
    std::vector<int>& scripts = scratch.scripts;
    ScriptRunIterator scriptRuns(text_, length_);
    int s0, s1, sc;
    while (scriptRuns.Next(s0, s1, sc)) {
        scriptEnds.push_back(s1);
        scripts.push_back(sc);
    }
    if (scriptEnds.empty()) {
        scriptEnds.push_back(length_);
        scripts.push_back(USCRIPT_COMMON);
    }

    std::vector<int>& fontEnds = scratch.fontEnds;
    std::vector<CmvFont*>& fonts = scratch.fonts;
    fontEnds.assign(fontRuns.ends.begin(), fontRuns.ends.end());
    fonts.assign(fontRuns.fonts.begin(), fontRuns.fonts.end());
    // Text that the caller's font runs leave uncovered at the end gets the primary font.
    if (fontEnds.empty() || fontEnds.back() != length_) {
        fontEnds.push_back(length_);
        fonts.push_back(primary_);
    }

    size_t fi = 0, bi = 0, si = 0;
    int prev = 0;
    while (prev < length_) {
        while (fi + 1 < fontEnds.size() && fontEnds[fi] <= prev) ++fi;
        while (bi + 1 < bidiEnds.size() && bidiEnds[bi] <= prev) ++bi;
        while (si + 1 < scriptEnds.size() && scriptEnds[si] <= prev) ++si;
        // A piece ends at the nearest end of the three lists: fonts ending at 5 and 12, one
        // direction to 12 and scripts ending at 8 and 12 give [0, 5), [5, 8) and [8, 12).
        const int end = std::min({fontEnds[fi], bidiEnds[bi], scriptEnds[si]});
        Piece p;
        p.font = fi < fonts.size() ? fonts[fi] : primary_;
        p.script = IsCommonScript(scripts[si]) ? -1 : scripts[si];
        p.level = bidiLevels[bi];
        p.start = prev;
        p.end = end > prev ? end : length_;
        pieces_.push_back(std::move(p));
        prev = pieces_.back().end;
    }

    for (Piece& p : pieces_) {
        p.firstGlyph = glyphCount_;
        CtlRunShaper shaper(format_, p.font ? p.font : primary_, p.script);
        const bool rtl = (p.level & 1) != 0;
        // The shaper is given the whole paragraph and the piece's range in it, not a cut-out
        // string.
        p.glyphCount = shaper.Shape(text_, p.end - p.start, p.start, length_, start_, rtl);
        p.glyphs = shaper.TakeResult();
        glyphCount_ += p.glyphCount;
    }

    glyphToChar_.assign(static_cast<size_t>(glyphCount_) + 1, 0);
    advances_.assign(static_cast<size_t>(glyphCount_), 0.0);
    for (const Piece& p : pieces_) {
        for (int k = 0; k < p.glyphCount; ++k) {
            const int at = p.firstGlyph + k;
            glyphToChar_[at] = p.glyphs[k].character - start_;
            // An advance is the distance to the next glyph, so the shaped result must hold one end
            // glyph after the counted ones.
            advances_[at] = p.glyphs[k + 1].x - p.glyphs[k].x;
        }
        // A right-to-left piece has its glyphs in visual order. Turning its part of the tables
        // round lets line breaking walk all glyphs in text order: characters 2, 1, 0 become 0, 1,
        // 2.
        if (p.level & 1) {
            std::reverse(glyphToChar_.begin() + p.firstGlyph,
                         glyphToChar_.begin() + p.firstGlyph + p.glyphCount);
            std::reverse(advances_.begin() + p.firstGlyph,
                         advances_.begin() + p.firstGlyph + p.glyphCount);
        }
    }
    // The extra entry lets NextLine look up the character after the last glyph.
    glyphToChar_[glyphCount_] = length_;

    charToGlyph_.assign(static_cast<size_t>(length_) + 1, tl_range{});
    // Walking backwards leaves the lowest glyph of each character in `first`; the forward walk
    // below leaves the highest in `last`.
    for (int g = glyphCount_; g-- > 0;) {
        const int c = glyphToChar_[g];
        if (c >= 0 && c < length_) charToGlyph_[c].first = g;
    }
    charToGlyph_[length_].first = glyphCount_;
    for (int g = 0; g < glyphCount_; ++g) {
        const int c = glyphToChar_[g];
        if (c >= 0 && c < length_) charToGlyph_[c].last = g;
    }
    charToGlyph_[length_].last = glyphCount_;
    // Characters without a glyph of their own take the range of the one before: if "ffi" is shaped
    // as the single glyph 0, all three characters map to {0, 0}.
    for (int c = 1; c <= length_; ++c) {
        if (charToGlyph_[c].first < 0) charToGlyph_[c].first = charToGlyph_[c - 1].first;
        if (charToGlyph_[c].last < 0) charToGlyph_[c].last = charToGlyph_[c - 1].last;
    }
    if (length_ > 0 && charToGlyph_[0].first < 0) charToGlyph_[0] = tl_range{0, 0};
}

// Gives the last line-break position after lineStart and before `pos`, or lineStart if there is
// none. In "one two three", from 0 with `pos` 6, the boundaries are 4, 8 and 13, and 4 is
// returned.
int CtlParagraph::FindBreakBefore(int lineStart, int pos) {
    thread_local ThreadBreaker breaker;
    if (!breaker.iterator) {
        UErrorCode status = U_ZERO_ERROR;
        breaker.iterator = ubrk_open(UBRK_LINE, "th", nullptr, 0, &status);
        if (U_FAILURE(status) || !breaker.iterator) {
            breaker.iterator = nullptr;
            throw std::bad_alloc();
        }
    }
    // Each paragraph gets its own serial on first use, so a reused address never meets the
    // cached text of an earlier paragraph.
    if (serial_ == 0) serial_ = NextParagraphSerial();
    if (breaker.owner != serial_) {
        UErrorCode status = U_ZERO_ERROR;
        // The iterator refers to text_ without copying it; the owner serial tells whose text that
        // is.
        ubrk_setText(breaker.iterator, reinterpret_cast<const UChar*>(text_), length_, &status);
        CheckIcu(status, "ubrk_setText");
        breaker.owner = serial_;
    }
    // The last boundary before `pos`, walked forward from the line start: lines are short, and
    // walking forward reuses the iterator's cache where going backward would rescan.
    int e = lineStart;
    for (int b = ubrk_following(breaker.iterator, lineStart); b != UBRK_DONE && b < pos;
         b = ubrk_next(breaker.iterator))
        e = b;
    return e;
}

std::unique_ptr<CtlLine> CtlParagraph::FirstLine(double width) {
    nextStart_ = 0;
    lineStart_ = -1;
    // Unlike NextLine, which puts at least one glyph on a line, this gives null when the first
    // glyph alone is too wide. nextStart_ is 0 by then, so NextLine can still begin the paragraph.
    if (glyphCount_ > 0 && width < advances_[0]) return nullptr;
    const double indent = format_ ? format_->FirstCharIndent : 0.0;
    // The indent is taken from the width and then added to every glyph, end glyphs included: width
    // 100 and indent 20 fill 80 pixels from x = 20. A negative indent widens the line and starts
    // it left of 0.
    std::unique_ptr<CtlLine> line = NextLine(width - indent);
    if (line && indent != 0) {
        for (auto& run : line->runs)
            for (CtlGlyph& g : run->glyphs) g.x += indent;
    }
    return line;
}

// Fills the line by advances, lets spaces hang, then goes back to a break opportunity. With "one
// two three", 10 pixels a glyph and width 75, seven glyphs fit; the space at 7 hangs, so the break
// at 8 is taken, the visible text ends at 7 with one trailing space, and the next line starts at
// "three".
std::unique_ptr<CtlLine> CtlParagraph::NextLine(double width) {
    if (nextStart_ >= length_) return nullptr;
    lineStart_ = nextStart_;
    const double spacing = format_ ? format_->CharacterSpacing : 0.0;
    const int firstGlyph = charToGlyph_[lineStart_].first;
    int g = firstGlyph;
    double sum = 0;
    // Spacing counts between glyphs but not after the last: two advances of 10 with spacing 2 need
    // a width of 22.
    while (g < glyphCount_ && sum + advances_[g] <= width) {
        sum += advances_[g] + spacing;
        ++g;
    }
    if (g == firstGlyph) ++g;  // a line holds at least one glyph
    g = std::min(g, glyphCount_);
    int j = glyphToChar_[g];
    while (j < length_ && IsHangingSpace(text_[j])) ++j;

    int visibleEnd, trailing = 0, next;
    // FindBreakBefore excludes its limit, so j + 1 lets a break exactly at j count.
    int e = j >= length_ ? length_ : FindBreakBefore(lineStart_, j + 1);
    if (e <= lineStart_) {
        // No break opportunity inside the line: break between clusters.
        int end = length_;
        // Glyphs of one cluster share a character, so the cut moves to the first glyph that
        // belongs to a later character than the line's start.
        for (int k = g; k <= glyphCount_; ++k) {
            if (glyphToChar_[k] > lineStart_) {
                end = glyphToChar_[k];
                break;
            }
        }
        visibleEnd = next = end;
    } else if (e >= length_) {
        // Spaces at the end of the paragraph stay in the visible part and are not counted as
        // trailing.
        visibleEnd = next = length_;
    } else {
        int count = 0;
        while (e - count - 1 >= 0 && IsHangingSpace(text_[e - count - 1])) ++count;
        // A line of nothing but hanging spaces keeps them as visible text, otherwise it would have
        // no runs.
        if (lineStart_ + count < e) {
            visibleEnd = e - count;
            trailing = count;
        } else {
            visibleEnd = e;
        }
        next = e;
    }
    std::unique_ptr<CtlLine> line = BuildLine(lineStart_, visibleEnd, trailing);
    // Moved on only once the line is built: if BuildLine throws, nextStart_ still points at this
    // line.
    nextStart_ = next;
    return line;
}

// Takes positions within the paragraph and stores them in the line as offsets in the whole text.
// Trailing spaces are only counted; they get no glyphs. The line keeps a bare pointer to the
// paragraph for its metrics, so the paragraph must outlive it.
std::unique_ptr<CtlLine> CtlParagraph::BuildLine(int lineStart, int visibleEnd, int trailing) {
    auto line = std::make_unique<CtlLine>();
    line->trailing = trailing;
    line->paragraph = this;
    line->endsParagraph = visibleEnd >= length_;
    line->start = start_ + lineStart;
    line->visibleEnd = start_ + visibleEnd;
    if (visibleEnd <= lineStart) return line;
    if (!bidi_) {
        AppendRun(*line, lineStart, visibleEnd, false);
        return line;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Visual order depends on where the line is cut, so the runs are worked out anew for each
    // line.
    ubidi_setLine(bidi_->para, lineStart, visibleEnd, bidi_->line, &status);
    CheckIcu(status, "ubidi_setLine");
    const int32_t n = ubidi_countRuns(bidi_->line, &status);
    CheckIcu(status, "ubidi_countRuns");
    for (int32_t i = 0; i < n; ++i) {
        int32_t ls = 0, len = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(bidi_->line, i, &ls, &len);
        // ICU gives run positions relative to the line's start.
        AppendRun(*line, lineStart + ls, lineStart + ls + len, dir == UBIDI_RTL);
    }
    return line;
}

// Appends the glyphs of characters [ls, le), one run for each piece they touch. Runs are placed
// from left to right, so a right-to-left range visits its pieces from last to first.
void CtlParagraph::AppendRun(CtlLine& line, int ls, int le, bool rtl) {
    if (le <= ls) return;
    int first = 0, last = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].start <= ls && ls < pieces_[i].end) first = static_cast<int>(i);
        if (pieces_[i].start <= le - 1 && le - 1 < pieces_[i].end) last = static_cast<int>(i);
    }
    const int step = rtl ? -1 : 1;
    const int from = rtl ? last : first;
    const int to = rtl ? first - 1 : last + 1;
    for (int pi = from; pi != to; pi += step) {
        const Piece& p = pieces_[pi];
        const int cs = std::max(ls, p.start), ce = std::min(le, p.end);
        if (ce <= cs || p.glyphCount == 0) continue;
        int lo = glyphCount_, hi = -1;
        for (int c = cs; c < ce; ++c) {
            lo = std::min(lo, charToGlyph_[c].first);
            hi = std::max(hi, charToGlyph_[c].last);
        }
        // A character without its own glyph may have borrowed one from the piece before; the range
        // is held within this piece.
        lo = std::max(lo, p.firstGlyph);
        hi = std::min(hi, p.firstGlyph + p.glyphCount - 1);
        if (hi < lo) continue;
        int a = lo - p.firstGlyph, b = hi - p.firstGlyph;
        if (p.level & 1) {
            // From text order back to the visual order of p.glyphs: in a piece of 5 glyphs, 1 to 2
            // becomes 2 to 3.
            const int ma = p.glyphCount - 1 - b, mb = p.glyphCount - 1 - a;
            a = ma;
            b = mb;
        }
        double baseX = 0, baseY = 0;
        if (!line.runs.empty()) {
            // The previous run's last glyph is its end marker, whose x is where this run begins.
            const CtlGlyph& end = line.runs.back()->glyphs.back();
            baseX = end.x;
            baseY = end.y;
        }
        auto run = std::make_unique<CtlLineRun>();
        run->line = &line;
        run->font = p.font;
        run->flags = runFlags_;
        run->glyphs.reserve(static_cast<size_t>(b - a) + 2);
        const double x0 = p.glyphs[a].x;
        // Copies one glyph past the range: its x, moved like the others, marks the right edge of
        // the run. Below it is turned into the end marker.
        for (int k = a; k <= b + 1; ++k) {
            CtlGlyph gl = p.glyphs[k];
            gl.x = gl.x - x0 + baseX;
            gl.y = gl.y + baseY;
            run->glyphs.push_back(gl);
        }
        CtlGlyph& end = run->glyphs.back();
        end.glyph = kSentinelGlyph;
        end.continuation = 0;
        // Pieces stack their y offsets only within a run; the next run starts on the line.
        end.y = baseY;
        line.runs.push_back(std::move(run));
    }
}

}  // namespace vexil
