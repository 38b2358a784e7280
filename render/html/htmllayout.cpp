// The HTML layout of box text: the prepared text, the document built on the master style sheet
// and the box font, layout at a width, drawing (whole or a range of lines), the line list, page
// breaks, shrink-to-fit, the bounds checked before parsing and the plain-text fallback.
#include "render/html/htmllayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/log.h"
#include "engine/model/report/htmloptions.h"
#include "engine/model/values/values.h"
#include "render/graphics/graphics.h"
#include "render/html/htmlinternal.h"
#include "render/text/layout.h"
#include "render/text/measure.h"

namespace vexil {

namespace {

// The master style sheet: what an HTML text looks like before its own styles.
const char kMasterCss[] = R"CSS(
html { display: block; position: relative }
head { display: none }
meta { display: none }
title { display: none }
link { display: none }
style { display: none }
script { display: none }
body { display:block; margin:8px }
p { display:block; margin-top:1em; margin-bottom:1em }
b, strong { display:inline; font-weight:bold }
i, em, cite { display:inline; font-style:italic }
ins, u { text-decoration:underline }
del, s, strike { text-decoration:line-through }
center { text-align:center; display:block }
a:link { text-decoration: underline; color: #00f; cursor: pointer }
h1, h2, h3, h4, h5, h6, div { display:block }
h1 { font-weight:bold; margin-top:0.67em; margin-bottom:0.67em; font-size: 2em }
h2 { font-weight:bold; margin-top:0.83em; margin-bottom:0.83em; font-size: 1.5em }
h3 { font-weight:bold; margin-top:1em; margin-bottom:1em; font-size:1.17em }
h4 { font-weight:bold; margin-top:1.33em; margin-bottom:1.33em }
h5 { font-weight:bold; margin-top:1.67em; margin-bottom:1.67em; font-size:.83em }
h6 { font-weight:bold; margin-top:2.33em; margin-bottom:2.33em; font-size:.67em }
br { display:inline-block }
br[clear="all"] { clear:both }
br[clear="left"] { clear:left }
br[clear="right"] { clear:right }
span { display:inline }
img { display: inline-block }
img[align="right"] { float: right }
img[align="left"] { float: left }
hr { display: block; margin-top: 0.5em; margin-bottom: 0.5em; margin-left: auto; margin-right: auto; border-style: inset; border-width: 1px }
table { display: table; border-collapse: separate; border-spacing: 2px; border-top-color:gray; border-left-color:gray; border-bottom-color:black; border-right-color:black; font-size: medium; font-weight: normal; font-style: normal }
tbody, tfoot, thead { display:table-row-group; vertical-align:middle }
tr { display: table-row; vertical-align: inherit; border-color: inherit }
td, th { display: table-cell; vertical-align: inherit; border-width:1px; padding:1px }
th { font-weight: bold }
table[border] { border-style:solid }
table[border|=0] { border-style:none }
table[border] td, table[border] th { border-style:solid; border-top-color:black; border-left-color:black; border-bottom-color:gray; border-right-color:gray }
table[border|=0] td, table[border|=0] th { border-style:none }
table[align=left] { float: left }
table[align=right] { float: right }
table[align=center] { margin-left: auto; margin-right: auto }
caption { display: table-caption }
td[nowrap], th[nowrap] { white-space:nowrap }
tt, code, kbd, samp { font-family: monospace }
pre, xmp, plaintext, listing { display: block; font-family: monospace; white-space: pre; margin: 1em 0 }
ul, menu, dir { display: block; list-style-type: disc; margin-top: 1em; margin-bottom: 1em; margin-left: 0; margin-right: 0; padding-left: 40px }
ol { display: block; list-style-type: decimal; margin-top: 1em; margin-bottom: 1em; margin-left: 0; margin-right: 0; padding-left: 40px }
li { display: list-item }
ul ul, ol ul { list-style-type: circle }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square }
dd { display: block; margin-left: 40px }
dl { display: block; margin-top: 1em; margin-bottom: 1em; margin-left: 0; margin-right: 0 }
dt { display: block }
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0 }
blockquote { display: block; margin-top: 1em; margin-bottom: 1em; margin-left: 40px; margin-right: 40px }
form { display: block; margin-top: 0em }
option { display: none }
input, textarea, keygen, select, button, isindex { margin: 0em; color: initial; line-height: normal; text-transform: none; text-indent: 0; text-shadow: none; display: inline-block }
input[type="hidden"] { display: none }
article, aside, footer, header, hgroup, nav, section { display: block }
sub { vertical-align: sub; font-size: smaller }
sup { vertical-align: super; font-size: smaller }
figure { display: block; margin-top: 1em; margin-bottom: 1em; margin-left: 40px; margin-right: 40px }
figcaption { display: block }
)CSS";

// The tags of a text for which the HTML parser makes no element of another name (it makes html,
// head and body for every text): a text that holds these alone is laid out on the rules of the
// master sheet whose selectors end on them (any other rule matches none of its elements), so
// that each element is matched against a few selectors, not all of them. Sorted.
constexpr const char* kPlainTags[] = {
    "a",  "b",  "big", "br", "center", "cite", "code", "del", "div", "em",  "font", "h1",
    "h2", "h3", "h4",  "h5", "h6",     "i",    "ins",  "kbd", "p",   "s",   "samp", "small",
    "span", "strike", "strong", "sub", "sup", "tt", "u"};
constexpr size_t kPlainTagCount = std::size(kPlainTags);
// TagBit gives the entry at index i bit i and keeps bits 61 to 63 for html, head and body, so a
// longer table would run into those three.
static_assert(kPlainTagCount <= 61, "three bits are the parser's own elements");
// Must cover the same bits that TagBit gives html, head and body. As these are set in every set
// PlainTagsOf builds, such a set is nonzero and 0 stays free to mean "use the whole sheet".
constexpr uint64_t kAlwaysMade = uint64_t{7} << 61;  // html, head, body

// Bit of a tag name (lower case): a plain tag's, one of the three the parser always makes, or 0.
uint64_t TagBit(std::string_view name) {
    if (name == "html") return uint64_t{1} << 61;
    if (name == "head") return uint64_t{1} << 62;
    if (name == "body") return uint64_t{1} << 63;
    const auto end = kPlainTags + kPlainTagCount;
    // The binary search needs the table in byte order; an entry out of order could be missed, and
    // its texts would then fall back to the whole sheet. "a" gives bit value 1, "b" gives 2, "big"
    // gives 4.
    const auto it = std::lower_bound(kPlainTags, end, name,
                                     [](const char* a, std::string_view b) { return a < b; });
    return it != end && name == *it ? uint64_t{1} << (it - kPlainTags) : 0;
}

// The master sheet's rules in their order, each with the bits of the tags its selectors end on
// (all bits for a selector that ends on no tag).
struct MasterRule {
    // A view into kMasterCss, which lives as long as the program, so no copy is needed.
    std::string_view text;
    uint64_t subjects = 0;
};

// Cuts the master sheet into rules on the first call. The static is initialised once even when
// several threads arrive together, and is only read afterwards, so no lock is needed.
const std::vector<MasterRule>& MasterRules() {
    static const std::vector<MasterRule> rules = [] {
        std::vector<MasterRule> out;
        const std::string_view css(kMasterCss);
        for (size_t at = 0;;) {
            // A rule runs from the end of the one before to its closing brace. This simple cut
            // relies on the master sheet having no nested braces, at-rules or comments; keep it so
            // when adding rules.
            const size_t open = css.find('{', at), close = css.find('}', at);
            if (open == std::string_view::npos || close == std::string_view::npos) break;
            MasterRule rule;
            rule.text = css.substr(at, close + 1 - at);
            std::string_view selectors = css.substr(at, open - at);
            // The bound is inclusive and a missing comma counts as one at the end, so the last
            // selector of the list is handled as well; after it, from is one past the size and the
            // loop ends.
            for (size_t from = 0; from <= selectors.size();) {
                size_t comma = selectors.find(',', from);
                if (comma == std::string_view::npos) comma = selectors.size();
                std::string_view one = selectors.substr(from, comma - from);
                // Without this the blank before the brace in "html {" would count as the last
                // separator, the subject would be empty, and the rule would go into every subset.
                while (!one.empty() && std::isspace(static_cast<unsigned char>(one.back())))
                    one.remove_suffix(1);
                // What follows the last blank is the element the selector styles: "ol ol ul" ends
                // on "ul". The newline before a rule is a separator here too, so "\nhtml" gives
                // "html".
                const size_t space = one.find_last_of(" \t\n");
                std::string_view subject = space == std::string_view::npos ? one
                                                                           : one.substr(space + 1);
                // Drops attribute, pseudo-class, class and id parts: "a:link" becomes "a" and
                // "br[clear=left]" becomes "br". If there is none of them, find_first_of gives
                // npos and the whole name stays.
                subject = subject.substr(0, subject.find_first_of("[:.#"));
                // A selector that ends on no tag may match any element; one that ends on a tag
                // outside the set matches none in a text of plain tags.
                rule.subjects |= subject.empty() || subject == "*" ? ~uint64_t{0} : TagBit(subject);
                from = comma + 1;
            }
            out.push_back(rule);
            at = close + 1;
        }
        return out;
    }();
    return rules;
}

// The tags a UTF-8 HTML text names (start and end tags alike; a name in an attribute value or a
// comment counts too, which only widens the set) with those the parser always makes; 0 when it
// names one outside the plain tags.
uint64_t PlainTagsOf(std::string_view text) {
    uint64_t tags = kAlwaysMade;
    // The search goes on right behind the last "<" and not behind the tag's end, so names inside
    // attribute values and comments are looked at too.
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        size_t start = i + 1;
        if (start < text.size() && text[start] == '/') ++start;
        size_t end = start;
        char name[16];
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) {
            // A 17th name character ends the scan, as it would not fit the buffer. No plain tag is
            // that long, so 0 (the whole sheet) is the right answer for such a text.
            if (end - start >= sizeof name) return 0;
            name[end - start] =
                static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
            ++end;
        }
        // "<!--", "< b" and "<3" hold no tag name and do not change the set.
        if (end == start || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        const uint64_t bit = TagBit(std::string_view(name, end - start));
        // One name outside the table is enough to need the whole sheet, so the rest of the text
        // need not be read.
        if (!bit) return 0;
        tags |= bit;
    }
    return tags;
}

// The caller owns the result and puts it into a unique_ptr; the local one frees the context if
// loading the sheet throws.
litehtml::context* MakeContext(const char* masterCss) {
    auto c = std::make_unique<litehtml::context>();
    c->load_master_stylesheet(masterCss);
    return c.release();
}

// The context of this thread's documents: the master style sheet, parsed on the thread's first
// document and then only read; for a text of plain tags (PlainTagsOf) the sheet of the rules
// that can match its elements, one for each set of tags met (a few dozen at most, then the whole
// sheet). Every element a sheet's selector matches keeps a shared reference to that selector, so
// one sheet for the whole process had every thread counting references on the same selectors (a
// cache line passed from core to core for each element made and freed). A document reads the
// context only while it is created; the references its elements keep hold the selectors when the
// thread ends before the document is deleted.
litehtml::context& Context(uint64_t tags) {
    // The contexts sit behind unique_ptr, so a reference handed out stays good when the vector
    // grows. The whole sheet is parsed together with the struct, even if the thread's first text
    // has plain tags only.
    struct Contexts {
        std::unique_ptr<litehtml::context> whole{MakeContext(kMasterCss)};
        std::vector<std::pair<uint64_t, std::unique_ptr<litehtml::context>>> subsets;
    };
    thread_local Contexts contexts;
    if (!tags) return *contexts.whole;
    for (auto& [key, context] : contexts.subsets)
        if (key == tags) return *context;
    constexpr size_t kMaxSubsets = 32;
    // Nothing is evicted: once 32 sets are stored, a new set gets the whole sheet, which matches
    // the same rules and merely tests more selectors.
    if (contexts.subsets.size() >= kMaxSubsets) return *contexts.whole;
    std::string css;
    // Rules are added in the order of the master sheet, because between rules of equal weight the
    // later one wins. For "<b>x</b>" this picks four: html, head, body and "b, strong".
    for (const MasterRule& rule : MasterRules())
        if (rule.subjects & tags) css.append(rule.text).push_back('\n');
    contexts.subsets.emplace_back(tags, std::unique_ptr<litehtml::context>(MakeContext(css.c_str())));
    return *contexts.subsets.back().second;
}

// The root style sheet of a text (the box font, alignment and line spacing: see Build), parsed
// once per thread for each root text met. Reports lay out many texts of a few box formats, and
// parsing the sheet for each text made and freed its selectors every time. A thread keeps the
// last kMaxRootSheets; as with the master sheet, the selectors a document's elements matched
// stay held by them when the sheet is dropped here.
litehtml::css& RootSheet(const std::string& root) {
    struct Sheet {
        std::string root;
        std::unique_ptr<litehtml::css> css;
    };
    constexpr size_t kMaxRootSheets = 16;
    thread_local std::vector<Sheet> sheets;
    thread_local size_t next = 0;  // the entry replaced when the list is full
    // Sheets are found by their full text, so a different font size, alignment or spacing gives an
    // entry of its own.
    for (Sheet& s : sheets)
        if (s.root == root) return *s.css;
    // The new sheet is parsed before the list is touched, so an exception leaves the stored
    // entries as they were.
    auto css = std::make_unique<litehtml::css>();
    css->parse_stylesheet(root.c_str(), nullptr, nullptr, nullptr);
    // litehtml applies selectors in the order they are stored, so they must be sorted by weight
    // before the sheet is used.
    css->sort_selectors();
    if (sheets.size() < kMaxRootSheets) {
        sheets.push_back(Sheet{root, std::move(css)});
        return *sheets.back().css;
    }
    // Entries are replaced in turn: the 17th root text takes the place of the first, the 18th that
    // of the second. A returned reference is therefore good only for a short time; Build uses it
    // just while it creates the document.
    Sheet& s = sheets[next];
    next = (next + 1) % kMaxRootSheets;
    s.root = root;
    s.css = std::move(css);
    return *s.css;
}

// About four million pixels (4194304), so wide that text does not wrap in practice. Layout also
// stores it in lastWidth as the mark of a layout without a given width.
constexpr int kUnboundedPixels = 1 << 22;

// The no-break space is left out on purpose: HTML does not collapse it. Code that counts shown
// characters uses IsShownBlank.
bool IsBlank16(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Only `a` is folded to lower case, so `b` must be given in lower case ASCII. The caller makes
// sure that n characters can be read from both.
bool EqualsNoCase(const char16_t* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(b[i])) return false;
    }
    return true;
}

// Tells a whole document from a fragment by the four letters before the last ">". In "</html>"
// that ">" is at index 6 and the letters at 2 to 5. What follows the last ">" does not matter, and
// a ">" at index 4 or less leaves no room for "html" with a bracket before it.
bool IsFullDocument(const std::u16string& t) {
    const size_t gt = t.rfind(u'>');
    if (gt == std::u16string::npos || gt <= 4) return false;
    return EqualsNoCase(t.data() + gt - 4, "html", 4);
}

// Turns pixels into 1/256 pixel units, rounded to nearest: 10.3 gives 2637 (2636.8 plus 0.5, cut).
// Meant for values from 0 up, since the cast cuts toward zero, and below 8388608 pixels, where the
// result leaves 32 bits.
int32_t RoundTo256(double pixels) {
    return static_cast<int32_t>(pixels * 256 + 0.5);
}

void WriteLog(const std::u16string& text) {
    marvane::GetLogWriter().WriteMessage(text);
}

}  // namespace

// ---- Text preparation ---------------------------------------------------------------------------

std::u16string PrepareHtmlText(const std::u16string& text, int blankMode, bool& blanksEncoded) {
    // Becomes true only when a space or tab is written as "&nbsp;" below. Line breaks written as
    // "<br>" do not set it, nor does the "&nbsp;" added after a final line feed.
    blanksEncoded = false;
    // Judged on the text as given, since both the automatic blank mode and the sup/sub step depend
    // on it.
    const bool full = IsFullDocument(text);
    std::u16string t = text;
    bool blankOutside = false;
    {
        // Looks for the first blank outside a tag. If there is none, the blank handling is skipped
        // and the text goes on unchanged, whatever the mode.
        bool inTag = false;
        for (char16_t c : text) {
            if (c == u'<') inTag = true;
            if (!inTag && IsBlank16(c)) {
                blankOutside = true;
                break;
            }
            if (c == u'>') inTag = false;
        }
    }
    if (blankOutside) {
        // In automatic mode a whole document gets the usual HTML collapsing, while a fragment
        // keeps its blanks and line breaks as typed.
        const int mode = blankMode == CvxHtmlOptions::kBlankCharsAuto
                             ? (full ? CvxHtmlOptions::kBlankCharsStandard
                                     : CvxHtmlOptions::kBlankCharsPlainText)
                             : blankMode;
        std::u16string out;
        out.reserve(text.size() + text.size() / 4);
        bool inTag = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'<') inTag = true;
            // Characters of a tag are copied as they are, ">" included; turning the blanks between
            // attributes into "&nbsp;" would break the tag.
            if (inTag) {
                out += c;
                if (c == u'>') inTag = false;
                continue;
            }
            if (mode == CvxHtmlOptions::kBlankCharsPlainText) {
                if (c == u' ' || c == u'\t') {
                    // One entity for each blank, because HTML would collapse a run of plain
                    // spaces: "a  b" becomes "a&nbsp;&nbsp;b". A tab counts as one space.
                    out += u"&nbsp;";
                    blanksEncoded = true;
                } else if (c == u'\n') {
                    out += u"<br>";
                } else if (c == u'\r') {
                    out += u"<br>";
                    // A carriage return with its line feed is one line break, so the line feed is
                    // stepped over; a carriage return alone also gives one.
                    if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                } else {
                    out += c;
                }
            } else {
                // Standard: a run of blanks is one space, also at the edges of tags.
                if (IsBlank16(c)) {
                    while (i + 1 < text.size() && IsBlank16(text[i + 1])) ++i;
                    // A run ends at the next "<", so in "a <b> c" the blanks on both sides of the
                    // tag remain, one each.
                    out += u' ';
                } else {
                    out += c;
                }
            }
        }
        // A "<br>" at the very end opens no line with content, so the empty last line would be
        // lost in the height. "a\n" therefore becomes "a<br>&nbsp;".
        if (mode == CvxHtmlOptions::kBlankCharsPlainText && !text.empty() && text.back() == u'\n')
            out += u"&nbsp;";
        t.swap(out);
    }
    // A whole document brings its own styling, so its sup and sub tags keep the rules of the
    // master sheet.
    if (full) return t;
    // Superscripts and subscripts of box text: half size, at the top and the text bottom.
    std::u16string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        // The length test lets EqualsNoCase read five characters. Only the bare tag matches, in
        // either case; one with attributes such as "<sup class=x>" is copied unchanged.
        if (t[i] == u'<' && i + 5 <= t.size()) {
            if (EqualsNoCase(t.data() + i, "<sup>", 5)) {
                // The values go into a style attribute because that outranks the master sheet's
                // rule for the same tag.
                out += u"<sup style=\"vertical-align:top;font-size:50%;\">";
                // Four here and one from the loop step over the five characters of the tag.
                i += 4;
                continue;
            }
            if (EqualsNoCase(t.data() + i, "<sub>", 5)) {
                out += u"<sub style=\"vertical-align:text-bottom;font-size:50%;\">";
                i += 4;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

// ---- Bounds -------------------------------------------------------------------------------------

namespace {

// Names that take no closing tag, our own "vximg" and "icon" among them. SplitHtmlText must not
// keep them as open, or they would be repeated at the start of the rest. Names are expected in
// lower case.
bool IsVoidElement(const std::string& name) {
    static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                        "input", "link", "meta", "param", "source", "track",
                                        "wbr", "vximg", "icon", "basefont", "frame", "keygen"};
    for (const char* v : kVoid)
        if (name == v) return true;
    return false;
}

// Elements an HTML parser closes when a sibling of their kind opens: they do not nest.
bool IsSelfEnding(const std::string& name) {
    static const char* const kEnding[] = {"p", "li", "dt", "dd", "tr", "td", "th", "option",
                                          "thead", "tbody", "tfoot", "colgroup", "caption"};
    for (const char* v : kEnding)
        if (name == v) return true;
    return false;
}

}  // namespace

// ---- The document ---------------------------------------------------------------------------------

struct CvxHtmlDocLayout::Impl {
    std::u16string prepared;
    bool blanksEncoded = false;
    std::unique_ptr<html::CvxHtmlContainer> container;
    litehtml::document::ptr doc;
    int lastWidth = -1;  // pixels; -1 none, kUnboundedPixels for the width the text needs
    int needed = 0;      // the width the content needs at the last layout (pixels)
    // The line list: units of lines (inline lines and table rows) in document order.
    struct Leaf {
        litehtml::element* el;
        // The order in which Collect met the leaf; it brings document order back after the units
        // were sorted by height.
        int seq;
    };
    // One line of the list, in whole document pixels. The bottom is exclusive: a piece that starts
    // at this bottom belongs to the next unit.
    struct Unit {
        int top = 0;
        int bottom = 0;
        std::vector<Leaf> leaves;
    };
    std::vector<Unit> units;
    bool unitsBuilt = false;
    // Set by DrawLines for the length of its call to Draw, which then shows rangeTop to
    // rangeBottom (document pixels) in place of the whole document.
    bool rangeMode = false;
    int rangeTop = 0;
    int rangeBottom = 0;
    std::u16string plainText;
    bool plainTextBuilt = false;

    ~Impl() {
        // The document's elements call back into the container while they go.
        doc.reset();
        container.reset();
    }

    void Collect(const litehtml::element::ptr& el, std::vector<Unit>& out, int& seq);
    void BuildUnits();
    static std::u16string LeafText(litehtml::element* el);
};

namespace {

// Skipping "head" leaves out its whole subtree. An element without a tag name is not skipped.
bool SkipsText(const litehtml::element& el) {
    const char* name = el.get_tagName();
    return name && (!std::strcmp(name, "style") || !std::strcmp(name, "script") ||
                    !std::strcmp(name, "title") || !std::strcmp(name, "head"));
}

// Every text node becomes an el_vxtext (but those of style, script and title).
void ReplaceTextNodes(const litehtml::element::ptr& el,
                      const std::shared_ptr<litehtml::document>& doc) {
    auto* tag = dynamic_cast<litehtml::html_tag*>(el.get());
    if (!tag || SkipsText(*tag)) return;
    // The child is taken by reference so that it can be exchanged in its place; the number of
    // children stays the same and the loop is not disturbed.
    for (litehtml::element::ptr& child : tag->children()) {
        // A node of blanks alone stays litehtml's own, so that its inline layout can collapse it
        // between elements.
        if (dynamic_cast<litehtml::el_text*>(child.get()) && !child->is_white_space()) {
            litehtml::tstring text;
            child->get_text(text);
            auto replaced = std::make_shared<html::el_vxtext>(
                marvane::Utf8ToUtf16(text.c_str(), text.size()), doc);
            // The parent must be known before parse_styles, since inherited CSS values come
            // through it. The call is needed here because litehtml ran its own style pass while
            // creating the document, before this node existed.
            replaced->parent(el);
            child = replaced;
            replaced->parse_styles(false);
        } else {
            ReplaceTextNodes(child, doc);
        }
    }
}

// Adds the text of a subtree to `out` in document order. It does not ask whether an element is
// visible, so text hidden by a style is included.
void AppendText(const litehtml::element::ptr& el, std::string& out) {
    if (!el || SkipsText(*el)) return;
    if (dynamic_cast<html::el_vxtext*>(el.get()) || dynamic_cast<litehtml::el_text*>(el.get())) {
        el->get_text(out);
        return;
    }
    const size_t n = el->get_children_count();
    for (size_t i = 0; i < n; ++i) AppendText(el->get_child(static_cast<int>(i)), out);
}

}  // namespace

std::u16string CvxHtmlDocLayout::Impl::LeafText(litehtml::element* el) {
    std::string utf8;
    // A line gives its own part of the text node. Any other leaf, such as a table row, gives the
    // text of everything below it.
    if (auto* line = dynamic_cast<html::el_vxline*>(el)) return line->text()->LineText(line->line());
    AppendText(el->shared_from_this(), utf8);
    return marvane::Utf8ToUtf16(utf8.c_str(), utf8.size());
}

// Walks the visible tree and makes a unit for each leaf; BuildUnits then sorts and merges them.
// Blocks and inline elements with children make no unit themselves, so their borders and
// backgrounds do not count as lines.
void CvxHtmlDocLayout::Impl::Collect(const litehtml::element::ptr& el, std::vector<Unit>& out,
                                     int& seq) {
    if (!el || !el->is_visible() || SkipsText(*el)) return;
    auto add = [&](litehtml::element* leaf, const litehtml::position& p) {
        // Pieces without height, such as the marker line of a text node, would give empty lines
        // and move the page breaks.
        if (p.height <= 0) return;
        Unit u;
        u.top = p.y;
        u.bottom = p.y + p.height;
        u.leaves.push_back({leaf, seq++});
        out.push_back(std::move(u));
    };
    // A text node counts through the lines it has placed, since it may spread over several; lines
    // that the layout skips are left out.
    if (auto* text = dynamic_cast<html::el_vxtext*>(el.get())) {
        for (const auto& line : text->lines())
            if (!line->skip()) add(line.get(), line->get_placement());
        return;
    }
    const litehtml::style_display d = el->get_display();
    if (d == litehtml::display_table_row) {
        // A table row in the block flow is one line, never split: from the top of its highest
        // cell to the bottom of its lowest, borders included.
        int top = 0, bottom = 0;
        bool any = false;
        const size_t cells = el->get_children_count();
        for (size_t i = 0; i < cells; ++i) {
            const litehtml::element::ptr cell = el->get_child(static_cast<int>(i));
            if (!cell || !cell->is_visible()) continue;
            const litehtml::position p = cell->get_placement();
            // A cell's placement is its content box, so padding and border are added back. Content
            // from 20 to 30 with a padding and border of 1 each gives 18 to 32.
            const int t = p.y - cell->padding_top() - cell->border_top();
            const int b = p.bottom() + cell->padding_bottom() + cell->border_bottom();
            top = any ? std::min(top, t) : t;
            bottom = any ? std::max(bottom, b) : b;
            any = true;
        }
        // Only the vertical extent matters to add(), so x and width stay 0. A row without visible
        // cells gives no unit.
        if (any) add(el.get(), litehtml::position(0, top, 0, bottom - top));
        // The cells' content must not be collected as well, or a page break could fall inside the
        // row.
        return;
    }
    const size_t n = el->get_children_count();
    if (n == 0 || d == litehtml::display_inline_block || el->is_replaced()) {
        if (el->skip()) return;
        litehtml::position p = el->get_placement();
        p.y -= el->margin_top() + el->padding_top() + el->border_top();
        p.height += el->padding_top() + el->padding_bottom() + el->border_top() +
                    el->border_bottom();
        add(el.get(), p);
        return;
    }
    for (size_t i = 0; i < n; ++i) Collect(el->get_child(static_cast<int>(i)), out, seq);
}

void CvxHtmlDocLayout::Impl::BuildUnits() {
    if (unitsBuilt) return;
    units.clear();
    // Set before the test below, so that a missing document is not looked at again; Layout clears
    // it when the positions change.
    unitsBuilt = true;
    if (!doc || !doc->root()) return;
    std::vector<Unit> found;
    int seq = 0;
    Collect(doc->root(), found, seq);
    // Floats and positioned elements can come later in the document than text below them. The
    // merge needs rising tops; the stable sort leaves pieces with the same top in document order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Unit& a, const Unit& b) { return a.top < b.top; });
    // Pieces that overlap vertically are one line.
    for (Unit& u : found) {
        // With sorted tops it is enough to compare with the last unit. Pieces 0 to 16 and 10 to 20
        // join to 0 to 20; one that starts at 20 only touches and opens a new line.
        if (!units.empty() && u.top < units.back().bottom) {
            Unit& last = units.back();
            last.bottom = std::max(last.bottom, u.bottom);
            last.leaves.insert(last.leaves.end(), u.leaves.begin(), u.leaves.end());
        } else {
            units.push_back(std::move(u));
        }
    }
    // A superscript may start higher than the word before it. Sorting by seq lets GetSubText read
    // the merged pieces in document order.
    for (Unit& u : units)
        std::sort(u.leaves.begin(), u.leaves.end(),
                  [](const Leaf& a, const Leaf& b) { return a.seq < b.seq; });
}

// ---- CvxHtmlDocLayout -----------------------------------------------------------------------------

CvxHtmlDocLayout::CvxHtmlDocLayout(const char16_t* text, int length, CVXTextFormat* format,
                                   marvane::CmvFont* font, CvxHtmlOptions* options)
    : source_(text && length > 0 ? std::u16string(text, static_cast<size_t>(length))
                                 : std::u16string()),
      format_(format),
      font_(font),
      options_(options) {
    // Tested before Build, which reads the font at once. A null text or a length of 0 or less is
    // not an error and gives an empty source.
    if (!font_) throw marvane::CmvException("TextBlockLayout: no font.");
    Build();
}

// Defined after Impl, since destroying impl_ needs the complete type.
CvxHtmlDocLayout::~CvxHtmlDocLayout() = default;

// Switches to the plain layout of the unprepared source, so its tags show as characters.
// Afterwards impl_ is null and plain_ is set; the public methods choose their path by that, and
// any reference to the old Impl is dead.
void CvxHtmlDocLayout::Fallback(const std::u16string& cause) {
    impl_.reset();
    WriteLog(u"HTML text laid out as plain text: " + cause + u".");
    plain_ = std::make_unique<CvxFormatTextLayout>(source_.data(),
                                                   static_cast<int>(source_.size()), format_,
                                                   font_);
    // The HTML layout owns it: the span items that borrow it never release the last count.
    plain_->AddHolder();
}

// Builds everything from source_ and the current font_, so ShrinkToFit can call it again after
// changing the font. It ends with either impl_ or plain_ set; positions come later, from Layout.
void CvxHtmlDocLayout::Build() {
    impl_.reset();
    plain_.reset();
    // Kept local until the document is complete, so a failure on the way drops it as a whole and
    // impl_ does not show a half-built state.
    auto impl = std::make_unique<Impl>();
    std::string utf8;
    try {
        const int mode = options_ ? options_->GetBlankCharsAction() : 0;
        impl->prepared = PrepareHtmlText(source_, mode, impl->blanksEncoded);
        utf8 = marvane::Utf16ToUtf8(impl->prepared);
    } catch (const std::exception&) {
        Fallback(u"the text is not valid UTF-16");
        return;
    }
    // The check reads the prepared text, entities and breaks included, because that is what the
    // parser will get.
    const std::u16string cause = ScreenHtmlText(utf8, GetHtmlBounds());
    if (!cause.empty()) {
        Fallback(cause);
        return;
    }
    try {
        impl->container = std::make_unique<html::CvxHtmlContainer>(font_, format_, options_,
                                                                   impl->blanksEncoded);
        // The root style: the box font, its style and the box's alignment and line spacing.
        const marvane::FontFace* face = font_->GetFontFace();
        std::string root = "html{font-family:\"" + marvane::Utf16ToUtf8(font_->faceName) + "\";";
        char number[64];
        std::snprintf(number, sizeof number, "font-size:%.2fpx;", font_->size);
        root += number;
        // A face that is itself bold or italic gets no such style here, or the effect would be
        // asked for twice. Without a face the style is written.
        if (font_->bold && !(face && face->isBoldStyle())) root += "font-weight: bold;";
        if (font_->italic && !(face && face->isItalicStyle())) root += "font-style: italic;";
        if (font_->underline || font_->strikeout) {
            root += "text-decoration: ";
            if (font_->underline) root += "underline ";
            if (font_->strikeout) root += "line-through ";
            root += ";";
        }
        // Bit 2 means centred and bit 4 right. The default 17 has neither, so text without a
        // format or with an angle is left aligned; its bit 16 makes Draw start at the top.
        const int align = format_ && format_->TextAngle == 0 ? format_->GetTextAlign() : 17;
        if (align & 2)
            root += "text-align: center;";
        else if (align & 4)
            root += "text-align: right;";
        // The line height is the face's own height at this size plus the extra spacing. With a
        // height of 2400 on 2048 units, size 16 and spacing 2 it is 18.75 + 2 = 20.75px. The test
        // of unitsPerEm guards the division.
        if (format_ && format_->LineSpacing > 0 && face && face->unitsPerEm() > 0) {
            std::snprintf(number, sizeof number, "line-height:%.2fpx;",
                          face->height() * font_->size / face->unitsPerEm() +
                              format_->LineSpacing);
            root += number;
        }
        // Takes away the 8px body margin of the master sheet, so that text starts at the edge of
        // the box.
        root += "} body{margin:0}";
        // The document only reads the sheet while it is created.
        litehtml::css& user = RootSheet(root);
        // The container is told that litehtml is creating, as the text nodes it makes now are
        // replaced only afterwards.
        impl->container->SetCreating(true);
        impl->doc = litehtml::document::createFromUTF8(utf8.c_str(), impl->container.get(),
                                                       &Context(PlainTagsOf(utf8)), &user);
        impl->container->SetCreating(false);
        // Done once the tree is complete and before the first render, so that the text engine lays
        // out whole nodes from the start.
        if (impl->doc && impl->doc->root()) ReplaceTextNodes(impl->doc->root(), impl->doc);
    } catch (const std::exception& e) {
        Fallback(u"the HTML text could not be laid out (" + marvane::Utf8ToUtf16(e.what()) + u")");
        return;
    }
    impl_ = std::move(impl);
}

// Lays the document out for a width in 1/256 pixel; 0 or less means the width the text needs. It
// can end in Fallback, which frees impl_, so callers must test plain_ again after it.
void CvxHtmlDocLayout::Layout(int32_t width) {
    if (!impl_ || !impl_->doc) return;
    // Part pixels are rounded up, as litehtml works in whole ones: 25700 is 100.39 pixels and is
    // laid out at 101.
    const int px = width <= 0 ? kUnboundedPixels
                              : static_cast<int>(std::ceil(std::min(width / 256.0, 1.0e7)));
    // The same width again costs nothing, so measuring and then drawing renders once. Build starts
    // with -1, which matches no width.
    if (px == impl_->lastWidth) return;
    // The units point at line items that rendering may replace, so they go first.
    impl_->unitsBuilt = false;
    impl_->units.clear();
    impl_->container->SetViewport(0, 0, px == kUnboundedPixels ? 0 : px, 1073741823.0);
    try {
        if (px == kUnboundedPixels) {
            // The width the text needs without wrapping, then the layout in that width.
            const int need = std::max(1, impl_->doc->render(kUnboundedPixels));
            impl_->needed = impl_->doc->render(need);
            impl_->needed = std::max(impl_->needed, need);
        } else {
            impl_->needed = impl_->doc->render(px);
        }
        // Stored only after rendering succeeded.
        impl_->lastWidth = px;
    } catch (const std::exception& e) {
        Fallback(u"the HTML text could not be laid out (" + marvane::Utf8ToUtf16(e.what()) + u")");
    }
}

// The pointer stays owned by this object and ends with the next Build or CutPlainFallback.
CvxFormatTextLayout* CvxHtmlDocLayout::plainLayout() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return plain_.get();
}

// Lays out only `shown` in the plain fallback. Pointers from plainLayout() before the call become
// invalid; source_ keeps the full text, and without a fallback nothing happens.
void CvxHtmlDocLayout::CutPlainFallback(const std::u16string& shown) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!plain_) return;
    plain_ = std::make_unique<CvxFormatTextLayout>(shown.data(), static_cast<int>(shown.size()),
                                                   format_, font_);
    plain_->AddHolder();
}

bool CvxHtmlDocLayout::IsPlainFallback() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return plain_ != nullptr;
}

void CvxHtmlDocLayout::MeasureForWidth(int32_t width, int32_t& outWidth, int32_t& outHeight) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Layout may itself fall back, hence the second test of plain_ below.
    if (!plain_) Layout(width);
    if (plain_) {
        plain_->MeasureForWidth(width, outWidth, outHeight);
        return;
    }
    const int h = impl_->doc ? impl_->doc->height() : 0;
    const int w = impl_->doc ? impl_->needed : 0;
    outHeight = RoundTo256(h);
    // Wrapped text in a given width answers that width, even if its lines are shorter. Otherwise
    // the width is that of the content in whole pixels: 230 gives 58880.
    outWidth = width > 0 && format_ && format_->GetWordWrap() ? width : RoundTo256(w);
}

void CvxHtmlDocLayout::LayoutAtWidth(int32_t width) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!plain_) Layout(width);
}

// Counts the lines of the last layout, so LayoutAtWidth has to come first. The plain fallback
// answers 0; its lines are reached through plainLayout().
int CvxHtmlDocLayout::GetLineCount() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_ || !impl_) return 0;
    impl_->BuildUnits();
    return static_cast<int>(impl_->units.size());
}

int32_t CvxHtmlDocLayout::GetLineTop(int line) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_ || !impl_) return 0;
    impl_->BuildUnits();
    // Parts are contiguous: a line starts where the one before ended its part.
    if (line <= 0 || impl_->units.empty()) return 0;
    if (line >= static_cast<int>(impl_->units.size()))
        return RoundTo256(impl_->doc ? impl_->doc->height() : 0);
    return RoundTo256(impl_->units[static_cast<size_t>(line)].top);
}

int32_t CvxHtmlDocLayout::GetLineBottom(int line) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_ || !impl_) return 0;
    impl_->BuildUnits();
    if (impl_->units.empty() || line < 0) return 0;
    // The last line reaches down to the document's end, so the space below it counts in the last
    // part, or further if its own content hangs lower.
    if (line >= static_cast<int>(impl_->units.size()) - 1)
        return RoundTo256(std::max(impl_->doc ? impl_->doc->height() : 0,
                                   impl_->units.back().bottom));
    return RoundTo256(impl_->units[static_cast<size_t>(line)].bottom);
}

int CvxHtmlDocLayout::FindPageBreakLine(int start, int32_t height, int32_t& used) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    used = 0;
    const int n = GetLineCount();
    if (n == 0) return 0;
    const int32_t top = GetLineTop(start);
    int i = start;
    while (i < n && GetLineBottom(i) <= top + height) ++i;
    // When lines are left over, the page counts as full, the gap at its bottom included; only the
    // last part uses just what it needs.
    used = i >= n ? GetLineBottom(n - 1) - top : height;
    return i;
}

void CvxHtmlDocLayout::Draw(CvxGraphicsBase& g, const RECT& r) {
    const int device = g.GetDeviceType();
    // A recorder takes the layout and the box in place of drawing commands. This comes before the
    // lock and before any layout work.
    if (device == kDevicePageRecorder || device == kDeviceCellRecorder) {
        if (ItlTextLayoutRecorder* recorder = g.GetTextLayoutRecorder()) {
            recorder->RecordTextLayout(r, *this);
            return;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_) {
        plain_->Draw(g, r);
        return;
    }
    // Units are 1/256 pixel, so a box less than 2 pixels wide or high draws nothing.
    if (r.right - r.left < 512 || r.bottom - r.top < 512 || !impl_ || !impl_->doc) return;
    Layout(r.right - r.left);
    if (plain_) {
        plain_->Draw(g, r);
        return;
    }
    Impl& d = *impl_;
    const int docHeight = d.doc->height();
    const int rangeTop = d.rangeMode ? d.rangeTop : 0;
    const int rangeBottom = d.rangeMode ? d.rangeBottom : docHeight;
    const int32_t h = RoundTo256(rangeBottom - rangeTop);
    double dy = 0;
    const int align = format_ && format_->TextAngle == 0 ? format_->GetTextAlign() : 17;
    // Bit 16 keeps the text at the top, bit 32 centres it, and neither moves it to the bottom. In
    // a box of 100 pixels with 40 of text, 60 are free: dy is 30 when centred and 60 at the
    // bottom. Text higher than the box starts at the top, as the free space is held at 0.
    if (!(align & 16) && h > 0) {
        const int32_t free = std::max(0, (r.bottom - r.top) - h);
        dy = (align & 32) ? (free / 2) / 256.0 : free / 256.0;
    }
    const bool clip = d.rangeMode || r.bottom - r.top < h;
    d.container->SetViewport(r.left / 256.0, r.top / 256.0 + dy, (r.right - r.left) / 256.0,
                             (r.bottom - r.top) / 256.0);
    // Taking rangeTop off puts the first line of the range at the top of the box: a range that
    // starts at 200 moves the document up by 200 pixels.
    d.container->SetOrigin(r.left / 256.0, r.top / 256.0 + dy - rangeTop);
    d.container->SetGraphics(&g);
    const VXDrawingState saved = g.state();
    if (clip) {
        RECT c = r;
        // The clip ends with the range or the box, whichever comes first, so parts of the line
        // after the range do not show.
        c.bottom = std::min(r.bottom, r.top + static_cast<int32_t>(dy * 256) + h);
        g.PushClipRect(c);
    }
    // Undoes the changes on leaving, also when drawing throws: the container must not keep a
    // surface that may be gone, and the clip pushed above has to be popped exactly once.
    struct Done {
        CvxGraphicsBase& g;
        html::CvxHtmlContainer& c;
        const VXDrawingState& saved;
        bool clip;
        ~Done() {
            c.SetGraphics(nullptr);
            if (clip) g.PopClipRect();
            g.state().textColor = saved.textColor;
            g.state().fillColor = saved.fillColor;
            g.state().font = saved.font;
            g.SetPen(saved.pen);
        }
    } done{g, *d.container, saved, clip};
    // The area is in document pixels without the origin, which the container adds when it draws;
    // litehtml can pass over elements outside it.
    litehtml::position area(0, rangeTop, std::max(1, d.lastWidth), rangeBottom - rangeTop);
    d.doc->draw(reinterpret_cast<litehtml::uint_ptr>(&g), 0, 0, &area);
}

// Draws firstLine up to but not including endLine into the box, by way of Draw in range mode.
void CvxHtmlDocLayout::DrawLines(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine) {
    const int device = g.GetDeviceType();
    if (device == kDevicePageRecorder || device == kDeviceCellRecorder) {
        if (ItlTextLayoutRecorder* recorder = g.GetTextLayoutRecorder()) {
            recorder->RecordTextLayoutLines(r, *this, firstLine, endLine);
            return;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_) {
        plain_->DrawLines(g, r, firstLine, endLine);
        return;
    }
    if (!impl_ || !impl_->doc) return;
    Layout(r.right - r.left);
    if (plain_) {
        plain_->DrawLines(g, r, firstLine, endLine);
        return;
    }
    // Line tops are whole pixels, so the division loses nothing.
    impl_->rangeTop = GetLineTop(firstLine) / 256;
    impl_->rangeBottom = endLine >= GetLineCount() ? impl_->doc->height()
                                                    : GetLineTop(endLine) / 256;
    impl_->rangeMode = true;
    // Ends range mode on every way out, or the next plain Draw would show just a part. The
    // reference to impl_ holds, because Draw finds the width already laid out and its Layout
    // returns at once.
    struct Clear {
        Impl& d;
        ~Clear() {
            d.rangeMode = false;
            d.rangeTop = d.rangeBottom = 0;
        }
    } clear{*impl_};
    if (impl_->rangeBottom <= impl_->rangeTop) return;
    Draw(g, r);
}

void CvxHtmlDocLayout::ForEachRun(RunCallback callback, void* user) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_) {
        plain_->ForEachRun(callback, user);
        return;
    }
    if (!impl_ || !impl_->doc) return;
    struct Visit {
        static void Walk(const litehtml::element::ptr& el, RunCallback cb, void* u) {
            if (!el) return;
            if (auto* t = dynamic_cast<html::el_vxtext*>(el.get())) {
                // A text node has a layout only once it was laid out, so before the first Layout
                // there may be nothing to visit. The walk does not test visibility, unlike
                // Collect.
                if (t->layout()) t->layout()->ForEachRun(cb, u);
                return;
            }
            const size_t n = el->get_children_count();
            for (size_t i = 0; i < n; ++i) Walk(el->get_child(static_cast<int>(i)), cb, u);
        }
    };
    Visit::Walk(impl_->doc->root(), callback, user);
}

std::u16string CvxHtmlDocLayout::GetText() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_) return plain_->GetText();
    if (!impl_ || !impl_->doc) return {};
    // The text does not depend on the width, so it is kept across layouts; Build makes a new Impl
    // and with it drops the stored text.
    if (!impl_->plainTextBuilt) {
        std::string utf8;
        AppendText(impl_->doc->root(), utf8);
        impl_->plainText = marvane::Utf8ToUtf16(utf8.c_str(), utf8.size());
        impl_->plainTextBuilt = true;
    }
    return impl_->plainText;
}

std::u16string CvxHtmlDocLayout::GetSubText(int firstLine, int endLine) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_) return plain_->GetSubText(firstLine, endLine);
    if (!impl_) return {};
    impl_->BuildUnits();
    std::u16string out;
    const int n = static_cast<int>(impl_->units.size());
    // The range is held within the list, with endLine exclusive. The pieces are joined without
    // separators between lines.
    for (int i = std::max(0, firstLine); i < std::min(endLine, n); ++i)
        for (const Impl::Leaf& leaf : impl_->units[static_cast<size_t>(i)].leaves)
            out += Impl::LeafText(leaf.el);
    return out;
}

bool CvxHtmlDocLayout::IsEmpty() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_) return plain_->IsEmpty();
    const std::u16string text = GetText();
    // The no-break space counts as blank, since PrepareHtmlText turns typed spaces into it; a
    // fragment of spaces alone is thus empty.
    for (char16_t c : text)
        if (!IsBlank16(c) && c != u'\u00A0') return false;
    // Pictures and icons are content too.
    if (impl_ && impl_->doc && impl_->doc->root()) {
        struct Find {
            static bool Figure(const litehtml::element::ptr& el) {
                if (!el) return false;
                if (dynamic_cast<html::el_vxfigure*>(el.get())) return true;
                const size_t n = el->get_children_count();
                for (size_t i = 0; i < n; ++i)
                    if (Figure(el->get_child(static_cast<int>(i)))) return true;
                return false;
            }
        };
        return !Find::Figure(impl_->doc->root());
    }
    return true;
}

// Looks for a font size at which the text fits the height and rebuilds the layout with it. Gives 1
// when the layout was rebuilt, 0 when the text fits already or is laid out as plain text.
int CvxHtmlDocLayout::ShrinkToFit(CVXReport*, int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (plain_) return 0;
    auto heightAt = [&](int32_t w) {
        Layout(w);
        return impl_ && impl_->doc ? RoundTo256(impl_->doc->height()) : 0;
    };
    // A fallback during this layout gives height 0, hence the test of plain_ after the call.
    if (heightAt(width) <= height || plain_) return 0;
    marvane::CmvFont* original = font_;
    marvane::FontCache* pool = original->cache();
    if (!pool) pool = marvane::GetDefaultFontCache();
    auto withSize = [&](double size) -> marvane::CmvFont* {
        marvane::CmvFontData data(*original);
        data.size = size;
        return pool->GetFont(data);
    };
    // Leaves font_ and the document at the size just tried, so the final choice has to be set and
    // built again at the end. A size that ends in the fallback counts as not fitting.
    auto tryFont = [&](double size) {
        marvane::CmvFont* f = withSize(size);
        if (!f) return false;
        font_ = f;
        Build();
        if (plain_) return false;
        return heightAt(width) <= height;
    };
    const double s = original->size;
    double chosen = 1.5;
    if (s > 2) {
        // Halves the range in steps of at least half a unit. From size 10, if sizes up to 7 fit,
        // it tries 6 (fits), 8.25, 7.125 (both too large) and 6.5625 (fits), which is chosen.
        double lo = 2, hi = s, last = 2, previous = 2;
        bool fits = false;
        do {
            previous = last;
            const double mid = (lo + hi) * 0.5;
            fits = tryFont(mid);
            last = mid;
            if (fits)
                lo = mid + 0.5;
            else
                hi = mid - 0.5;
        } while (lo < hi);
        // If the last try failed, lo - 0.5 is the largest size that did fit. If sizes up to 6 fit,
        // the tries 6, 8.25, 7.125 and 6.5625 leave lo at 6.5 and give 6. When none fitted, lo is
        // still 2 and the result is 1.5.
        chosen = fits ? last : std::min(previous, lo - 0.5);
    }
    marvane::CmvFont* f = withSize(chosen);
    font_ = f ? f : original;
    // Only builds the document; the next measuring or drawing call lays it out.
    Build();
    return 1;
}

// ---- Cutting a text for the next box ------------------------------------------------------------

namespace {

// Characters left out of the count on both sides of the cut, in the laid-out text and in the
// source, so that collapsed or encoded blanks do not shift it.
bool IsShownBlank(char16_t c) {
    return IsBlank16(c) || c == u'\u00A0' || c == u'\f';
}

// The tag name of a tag text ("<b class=x>" -> "b"), lower case.
std::u16string TagName(const std::u16string& tag) {
    // Starts behind "<" or "</". A comment or doctype stops at "!" and gives an empty name.
    size_t i = tag.size() > 1 && tag[1] == u'/' ? 2 : 1;
    std::u16string name;
    for (; i < tag.size(); ++i) {
        char16_t c = tag[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u'-'))
            break;
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        name += c;
    }
    return name;
}

// The end of the tag that starts at `i` (after its ">"), quotes respected.
size_t TagEnd(const std::u16string& t, size_t i) {
    if (t.compare(i, 4, u"<!--") == 0) {
        // A comment ends at "-->", not at the first ">", and one without an end takes the rest of
        // the text.
        const size_t e = t.find(u"-->", i + 4);
        return e == std::u16string::npos ? t.size() : e + 3;
    }
    // A ">" inside quotes belongs to the value, as in <a title="a>b">. The result lies behind the
    // start in each case, so the scan in SplitHtmlText moves on.
    char16_t quote = 0;
    for (size_t k = i + 1; k < t.size(); ++k) {
        if (quote) {
            if (t[k] == quote) quote = 0;
        } else if (t[k] == u'"' || t[k] == u'\'') {
            quote = t[k];
        } else if (t[k] == u'>') {
            return k + 1;
        }
    }
    return t.size();
}

}  // namespace

// Cuts the source after the part that fits the box. It lays the text out, counts the shown
// characters of the fitting lines and walks the source until as many have passed. `rest` gets the
// tags still open there and then the remaining text; the result is the cut's index in `text`.
size_t SplitHtmlText(const std::u16string& text, CVXTextFormat* format, marvane::CmvFont* font,
                     CvxHtmlOptions* options, int32_t width, int32_t height,
                     std::u16string& rest) {
    rest.clear();
    CvxHtmlDocLayout layout(text.data(), static_cast<int>(text.size()), format, font, options);
    if (layout.IsPlainFallback()) {
        const int n = CalcFitTextLength(text.data(), static_cast<int>(text.size()), width, height,
                                        font, format);
        // Held within the text, so that substr gets a valid start.
        const size_t cut = static_cast<size_t>(std::clamp<int>(n, 0, static_cast<int>(text.size())));
        rest = text.substr(cut);
        return cut;
    }
    layout.LayoutAtWidth(width);
    const int lines = layout.GetLineCount();
    int32_t used = 0;
    const int fit = layout.FindPageBreakLine(0, height, used);
    if (fit >= lines) return text.size();
    // The cut comes after as many shown characters as the lines that fit hold (blanks aside:
    // the document collapses them).
    size_t want = 0;
    for (char16_t c : layout.GetSubText(0, fit)) want += IsShownBlank(c) ? 0 : 1;
    // Whole tag texts, outermost first. Attributes are kept so that the rest opens with the same
    // styles.
    std::vector<std::u16string> open;
    size_t i = 0, seen = 0;
    auto closeTag = [&](const std::u16string& name) {
        // Searches from the innermost tag outward and removes that one entry; a closing tag
        // without an open partner changes nothing.
        for (size_t k = open.size(); k-- > 0;)
            if (TagName(open[k]) == name) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
    };
    auto takeTag = [&]() {
        const size_t end = TagEnd(text, i);
        const std::u16string tag = text.substr(i, end - i);
        i = end;
        if (tag.size() < 3 || tag[1] == u'!' || tag[1] == u'?') return;
        const std::u16string name = TagName(tag);
        if (name.empty()) return;
        if (tag[1] == u'/') {
            closeTag(name);
            return;
        }
        const std::string ascii = marvane::Utf16ToUtf8(name);
        if (IsVoidElement(ascii) || tag[tag.size() - 2] == u'/') return;
        if (ascii == "style" || ascii == "script" || ascii == "title") {
            // Their content is not shown: skip to the closing tag.
            const std::u16string close = u"</" + name;
            size_t k = i;
            while (k < text.size()) {
                const size_t lt = text.find(u"</", k);
                if (lt == std::u16string::npos) {
                    k = text.size();
                    break;
                }
                // Takes one character more than the name needs, so that "</styled" reads as
                // "styled" and does not end a style element.
                if (TagName(text.substr(lt, close.size() + 1)) == name) {
                    k = lt;
                    break;
                }
                k = lt + 2;
            }
            // Stops at the closing tag, which the main loop then takes. The opening tag was not
            // pushed, so there is nothing to close.
            i = k;
            return;
        }
        // A second "<p>" ends the first without a closing tag; without this, "<p>a<p>b" would open
        // two paragraphs in the rest.
        if (IsSelfEnding(ascii)) closeTag(name);
        open.push_back(tag);
    };
    while (i < text.size() && seen < want) {
        const char16_t c = text[i];
        // A "<" before a space or at the very end is shown text and is counted below.
        if (c == u'<' && i + 1 < text.size() && text[i + 1] != u' ') {
            takeTag();
            continue;
        }
        if (c == u'&') {
            const size_t semi = text.find(u';', i);
            // An entity is one shown character, or none for a no-break space. Without a semicolon
            // within 10 characters the "&" counts as itself.
            if (semi != std::u16string::npos && semi - i <= 10) {
                const std::u16string entity = text.substr(i, semi + 1 - i);
                if (entity != u"&nbsp;" && entity != u"&#160;") ++seen;
                i = semi + 1;
                continue;
            }
        }
        if (!IsShownBlank(c)) ++seen;
        ++i;
    }
    // Closing tags right after the cut end with the part that fits.
    while (true) {
        // In "<b>ab</b> cd" with two characters wanted, the scan stops at 5; taking "</b>" moves
        // the cut to 9 and leaves nothing open, so the rest is "cd" and not "<b></b> cd".
        size_t k = i;
        while (k < text.size() && IsBlank16(text[k])) ++k;
        if (k + 1 < text.size() && text[k] == u'<' && text[k + 1] == u'/') {
            i = k;
            takeTag();
        } else {
            break;
        }
    }
    // For "<b>ab cd</b>" cut after "ab", the result is 5 and the rest becomes "<b>cd</b>". The
    // blanks at the cut are dropped, so the next box does not start with them.
    for (const std::u16string& tag : open) rest += tag;
    size_t from = i;
    while (from < text.size() && IsBlank16(text[from])) ++from;
    rest += text.substr(from);
    return i;
}

// ---- Span-page items and the maker ------------------------------------------------------------------

namespace {

class CvxHtmlTextSpanPageItem : public CvxSpanPageItemBase {
public:
    using CvxSpanPageItemBase::CvxSpanPageItemBase;
    // Finds where the text breaks across pages: space[0] less space[1] is the room on the first
    // page, space[2] that on each page after it. pageEnds_ gets the end line of each part and
    // usedHeight their sum.
    void Prepare(int32_t width, const int32_t space[3]) override {
        auto* html = dynamic_cast<CvxHtmlDocLayout*>(layout_);
        if (!html) return;
        // A fallback layout has no line list here, so a plain-text item does the work and its
        // results are copied.
        if (CvxFormatTextLayout* plain = html->plainLayout()) {
            CvxFormatTextSpanPageItem part(key, plain);
            part.Prepare(width, space);
            pageEnds_ = part.pageEnds();
            usedHeight = part.usedHeight;
            return;
        }
        if (html->IsEmpty()) return;
        html->LayoutAtWidth(width);
        const int n = html->GetLineCount();
        if (n == 0) return;
        int32_t used = 0;
        // May be 0 when not even the first line fits; the text then starts on the next page.
        int end = html->FindPageBreakLine(0, space[0] - space[1], used);
        pageEnds_.push_back(end);
        usedHeight = used;
        if (key < 0) return;
        while (end < n) {
            const int next = html->FindPageBreakLine(end, space[2], used);
            // A page that takes no line would repeat forever, so this ends in an error.
            if (next <= end)
                throw marvane::CvxException(
                    "The page space is too small to output cross page text.");
            pageEnds_.push_back(next);
            usedHeight += used;
            end = next;
        }
    }
};

class HtmlLayoutMaker final : public IvxHtmlLayoutMaker {
public:
    std::unique_ptr<CvxTextLayoutBase> CreateHtmlLayout(const char16_t* text, int length,
                                                        CVXTextFormat* format,
                                                        marvane::CmvFont* font,
                                                        CvxHtmlOptions* options) override {
        return std::make_unique<CvxHtmlDocLayout>(text, length, format, font, options);
    }
    std::unique_ptr<CvxSpanPageItemBase> CreateHtmlSpanPageItem(
        int key, CvxTextLayoutBase* layout) override {
        return std::make_unique<CvxHtmlTextSpanPageItem>(key, layout);
    }
};

}  // namespace

void InstallHtmlLayoutMaker() {
    // Static, because SetHtmlLayoutMaker is given its address; calling this function again passes
    // the same object.
    static HtmlLayoutMaker maker;
    SetHtmlLayoutMaker(&maker);
}

}  // namespace vexil
