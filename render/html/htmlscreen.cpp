// The bounds of an HTML text, checked before anything parses it (ScreenHtmlText).
//
// The text is read as an HTML parser's tokenizer reads it (tag names up to a blank, "/" or ">",
// attributes with their quoting rules, comments that end where the parser ends them, the raw
// text of script, style and the like), and its elements are nested as the parser's tree builder
// nests them, closely enough that the depth counted is never below the depth the parser builds:
// an element is closed only where the parser closes it for certain (its end tag in scope, the
// implied ends of p, li, dd, dt, table parts and options); formatting elements that the parser
// may open again count until their end tag. The value of every colspan and rowspan is read as
// the layout reads it (character references decoded, a sign and blanks allowed) and written back
// clamped to 1 .. the span bound, so that no other reading of it remains; the cells of the
// text's tables (each cell's column span times its row span) are counted against a budget.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/encodings.h"
#include "render/html/htmlinternal.h"
#include "render/html/htmllayout.h"

namespace vexil {

namespace {

bool IsTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualsNoCase(const std::string& text, size_t at, const char* word) {
    for (size_t k = 0; word[k]; ++k)
        if (at + k >= text.size() || Lower(text[at + k]) != word[k]) return false;
    return true;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool IsVoid(const std::string& name) {
    return OneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame",
                        "hr", "image", "img", "input", "keygen", "link", "meta", "param",
                        "source", "track", "wbr"});
}

bool IsFormatting(const std::string& name) {
    return OneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                        "strike", "strong", "tt", "u"});
}

bool IsHeading(const std::string& name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// The parser's "special" elements: an end tag of another element does not close past them.
bool IsSpecial(const std::string& name) {
    return IsHeading(name) ||
           OneOf(name, {"address", "applet", "area", "article", "aside", "base", "basefont",
                        "bgsound", "blockquote", "body", "br", "button", "caption", "center",
                        "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt", "embed",
                        "fieldset", "figcaption", "figure", "footer", "form", "frame",
                        "frameset", "head", "header", "hgroup", "hr", "html", "iframe", "img",
                        "input", "keygen", "li", "link", "listing", "main", "marquee", "menu",
                        "meta", "nav", "noembed", "noframes", "noscript", "object", "ol", "p",
                        "param", "plaintext", "pre", "script", "search", "section", "select",
                        "source", "style", "summary", "table", "tbody", "td", "template",
                        "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr",
                        "xmp"});
}

// Start tags that close an open p first.
bool ClosesParagraph(const std::string& name) {
    return IsHeading(name) ||
           OneOf(name, {"address", "article", "aside", "blockquote", "center", "details",
                        "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure",
                        "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p", "search",
                        "section", "summary", "ul", "pre", "listing", "form", "li", "dd", "dt",
                        "plaintext", "hr", "xmp"});
}

// Elements whose content is text up to their end tag.
bool HoldsRawText(const std::string& name) {
    return OneOf(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea",
                        "title"});
}

// Elements that end the scope of formatting elements (a marker in their list).
bool IsMarkerElement(const std::string& name) {
    return OneOf(name, {"applet", "caption", "marquee", "object", "td", "template", "th"});
}

enum class Scope { kDefault, kButton, kListItem, kTable };

bool EndsScope(const std::string& name, bool foreign, Scope scope) {
    if (foreign) return true;  // counted conservatively: nothing closes across foreign content
    if (scope == Scope::kTable) return OneOf(name, {"html", "table", "template"});
    if (OneOf(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object",
                     "template"}))
        return true;
    if (scope == Scope::kButton) return name == "button";
    if (scope == Scope::kListItem) return name == "ol" || name == "ul";
    return false;
}

// An attribute value with its character references decoded as far as a number can be read from
// it: numeric references and the named ones that give a sign or a blank; anything else that is
// not plain ASCII reads as a letter (which ends a number).
std::string DecodeForNumber(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size();) {
        if (v[i] != '&') {
            out += static_cast<unsigned char>(v[i]) < 0x80 ? v[i] : 'x';
            ++i;
            continue;
        }
        if (i + 1 < v.size() && v[i + 1] == '#') {
            size_t j = i + 2;
            const bool hex = j < v.size() && (v[j] == 'x' || v[j] == 'X');
            if (hex) ++j;
            uint32_t cp = 0;
            const size_t digitsAt = j;
            while (j < v.size()) {
                const char c = v[j];
                const int d = c >= '0' && c <= '9'                 ? c - '0'
                              : hex && c >= 'a' && c <= 'f'        ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F'        ? c - 'A' + 10
                                                                    : -1;
                if (d < 0) break;
                cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + static_cast<uint32_t>(d), 0x110000);
                ++j;
            }
            if (j > digitsAt) {
                if (j < v.size() && v[j] == ';') ++j;
                out += cp < 0x80 && cp > 0 ? static_cast<char>(cp) : 'x';
                i = j;
                continue;
            }
        }
        bool named = false;
        for (const auto& [name, c] : {std::pair<const char*, char>{"&plus;", '+'},
                                      {"&Tab;", '\t'},
                                      {"&NewLine;", '\n'}}) {
            if (v.compare(i, std::char_traits<char>::length(name), name) == 0) {
                out += c;
                i += std::char_traits<char>::length(name);
                named = true;
                break;
            }
        }
        if (!named) {
            out += '&';
            ++i;
        }
    }
    return out;
}

// A span value as the layout reads it (blanks, a sign, digits), within 1 .. `most`.
long SpanValue(const std::string& raw, long most) {
    const std::string v = DecodeForNumber(raw);
    size_t p = 0;
    while (p < v.size() && (IsTagSpace(v[p]) || v[p] == '\v')) ++p;
    bool negative = false;
    if (p < v.size() && (v[p] == '+' || v[p] == '-')) negative = v[p++] == '-';
    long value = 0;
    bool digits = false;
    while (p < v.size() && v[p] >= '0' && v[p] <= '9') {
        value = std::min(value * 10 + (v[p] - '0'), most + 1);
        digits = true;
        ++p;
    }
    if (!digits || negative || value < 1) return 1;
    return std::min(value, most);
}

// An unquoted "url(...)" in a style value at v[at]: written to `out` with its address in the
// quote `q`, because the style parser cuts declarations at every ";" outside quotes (as in
// "url(data:image/png;base64,...)"). Answers where the copy ended, or `at` when nothing fits.
size_t QuoteStyleUrl(const std::string& v, size_t at, char q, std::string& out) {
    if (!EqualsNoCase(v, at, "url(")) return at;
    size_t start = at + 4;
    while (start < v.size() && (v[start] == ' ' || v[start] == '\t')) ++start;
    if (start >= v.size() || v[start] == '"' || v[start] == '\'') return at;
    const size_t close = v.find(')', start);
    if (close == std::string::npos) return at;
    size_t end = close;
    while (end > start && (v[end - 1] == ' ' || v[end - 1] == '\t')) --end;
    const std::string address = v.substr(start, end - start);
    if (address.empty() || address.find_first_of("\"'>") != std::string::npos) return at;
    out.append(v, at, 4);
    out += q;
    out += address;
    out += q;
    out += ')';
    return close + 1;
}

std::string QuoteStyleUrls(const std::string& value, char outer) {
    const char inner = outer == '"' ? '\'' : '"';
    std::string out;
    for (size_t p = 0; p < value.size();) {
        if (value[p] == 'u' || value[p] == 'U') {
            const size_t quoted = QuoteStyleUrl(value, p, inner, out);
            if (quoted > p) {
                p = quoted;
                continue;
            }
        }
        out += value[p++];
    }
    return out;
}

std::u16string Number16(long long n) {
    return marvane::Utf8ToUtf16(std::to_string(n));
}

// The tree of open elements as the parser builds it, counted.
class OpenElements {
public:
    explicit OpenElements(const VXHtmlBounds& bounds) : bounds_(bounds) {}

    bool Foreign() const { return !stack_.empty() && stack_.back().foreign; }

    // The cause when a bound is passed, else empty.
    std::u16string Start(const std::string& name, bool selfClosing, long colspan, long rowspan,
                         bool spanned) {
        if (++elements_ > bounds_.maxElements)
            return u"the text has more than " + Number16(bounds_.maxElements) + u" elements";
        if (spanned || name == "td" || name == "th") {
            cells_ += static_cast<int64_t>(colspan) * rowspan;
            if (cells_ > bounds_.maxTableCells)
                return u"the tables of the text have more than " + Number16(bounds_.maxTableCells) +
                       u" cells (columns times rows a cell spans)";
        }
        if (Foreign()) {
            if (!selfClosing) Push(name, true);
            return Check();
        }
        if (ClosesParagraph(name)) CloseInScope("p", Scope::kButton);
        if (name == "li") CloseItem({"li"});
        if (name == "dd" || name == "dt") CloseItem({"dd", "dt"});
        if (IsHeading(name) && !stack_.empty() && IsHeading(stack_.back().name)) Pop();
        if (name == "td" || name == "th") CloseInTable({"td", "th"});
        if (name == "tr") CloseInTable({"tr"});
        if (name == "tbody" || name == "thead" || name == "tfoot")
            CloseInTable({"tbody", "thead", "tfoot"});
        if (name == "option" || name == "optgroup") {
            if (!stack_.empty() && stack_.back().name == "option") Pop();
            if (name == "optgroup" && !stack_.empty() && stack_.back().name == "optgroup") Pop();
        }
        if (IsVoid(name) || name == "html" || name == "head" || name == "body") return {};
        Push(name, name == "svg" || name == "math");
        if (name == "svg" || name == "math") {
            if (selfClosing) Pop();
            return Check();
        }
        if (name == "table" && ++tables_ > bounds_.maxTableNesting)
            return u"the text has more than " + Number16(bounds_.maxTableNesting) +
                   u" nested tables";
        if (IsFormatting(name)) {
            stack_.back().entry = static_cast<int>(entries_.size());
            entries_.push_back({name, true});
        } else if (IsMarkerElement(name)) {
            entries_.push_back({std::string(), false});  // a marker
        }
        return Check();
    }

    void End(const std::string& name) {
        if (IsFormatting(name)) DropEntry(name);
        if (Foreign()) {
            CloseAny(name);
            return;
        }
        if (name == "p") {
            CloseInScope("p", Scope::kButton);
        } else if (name == "li") {
            CloseInScope("li", Scope::kListItem);
        } else if (IsHeading(name)) {
            for (size_t k = stack_.size(); k-- > 0;) {
                if (IsHeading(stack_[k].name)) {
                    PopTo(k);
                    break;
                }
                if (EndsScope(stack_[k].name, stack_[k].foreign, Scope::kDefault)) break;
            }
        } else if (name == "body" || name == "html") {
            // The parser keeps both open.
        } else if (OneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "table", "caption",
                                "colgroup"})) {
            CloseInScope(name, Scope::kTable);
        } else if (IsSpecial(name)) {
            CloseInScope(name, Scope::kDefault);
        } else {
            CloseAny(name);
        }
    }

private:
    struct Open {
        std::string name;
        bool foreign = false;
        int entry = -1;  // a formatting element's entry
    };
    struct Entry {
        std::string name;  // empty: a marker
        bool onStack = false;
    };

    std::u16string Check() const {
        if (static_cast<int>(stack_.size()) + offStack_ > bounds_.maxDepth)
            return u"the text has more than " + Number16(bounds_.maxDepth) + u" nested elements";
        return {};
    }

    void Push(const std::string& name, bool foreign) {
        stack_.push_back({name, foreign || Foreign(), -1});
    }

    void Pop() {
        const Open top = stack_.back();
        stack_.pop_back();
        if (top.name == "table" && tables_ > 0) --tables_;
        // A formatting element closed by another's end may be opened again by the parser.
        if (top.entry >= 0 && top.entry < static_cast<int>(entries_.size()) &&
            entries_[top.entry].onStack) {
            entries_[top.entry].onStack = false;
            ++offStack_;
        }
        if (!top.foreign && IsMarkerElement(top.name)) ClearToMarker();
    }

    void PopTo(size_t k) {
        while (stack_.size() > k) Pop();
    }

    void ClearToMarker() {
        while (!entries_.empty()) {
            const Entry e = entries_.back();
            entries_.pop_back();
            if (e.name.empty()) break;
            if (!e.onStack) --offStack_;
        }
    }

    void DropEntry(const std::string& name) {
        for (size_t k = entries_.size(); k-- > 0;) {
            if (entries_[k].name.empty()) return;  // a marker
            if (entries_[k].name != name) continue;
            if (!entries_[k].onStack) --offStack_;
            // The element on the stack no longer refers to a live entry.
            for (Open& o : stack_)
                if (o.entry == static_cast<int>(k)) o.entry = -1;
            entries_[k].name = "\x01";  // dropped: matches no name, is no marker
            entries_[k].onStack = true;
            return;
        }
    }

    void CloseInScope(const std::string& name, Scope scope) {
        for (size_t k = stack_.size(); k-- > 0;) {
            if (stack_[k].name == name && !stack_[k].foreign) {
                PopTo(k);
                return;
            }
            if (EndsScope(stack_[k].name, stack_[k].foreign, scope)) return;
        }
    }

    void CloseItem(std::initializer_list<const char*> names) {
        for (size_t k = stack_.size(); k-- > 0;) {
            const Open& o = stack_[k];
            if (o.foreign) return;
            for (const char* n : names)
                if (o.name == n) {
                    PopTo(k);
                    return;
                }
            if (IsSpecial(o.name) && !OneOf(o.name, {"address", "div", "p"})) return;
        }
    }

    void CloseInTable(std::initializer_list<const char*> names) {
        for (size_t k = stack_.size(); k-- > 0;) {
            const Open& o = stack_[k];
            if (o.foreign || OneOf(o.name, {"html", "table", "template"})) return;
            for (const char* n : names)
                if (o.name == n) {
                    PopTo(k);
                    return;
                }
        }
    }

    // Any other end tag: closes its element unless a special element is open above it.
    void CloseAny(const std::string& name) {
        for (size_t k = stack_.size(); k-- > 0;) {
            if (stack_[k].name == name) {
                PopTo(k);
                return;
            }
            if (!stack_[k].foreign && IsSpecial(stack_[k].name)) return;
        }
    }

    const VXHtmlBounds& bounds_;
    std::vector<Open> stack_;
    std::vector<Entry> entries_;
    int offStack_ = 0;  // formatting entries the parser may open again
    int elements_ = 0;
    int tables_ = 0;
    int64_t cells_ = 0;
};

// The bounds are set rarely (configuration) and read for every HTML text on any thread: each
// thread keeps a copy with the generation it was taken at, and reads the shared bounds under the
// lock only when the generation has moved, so that texts laid out on several threads at once
// share no written cache line.
std::mutex g_boundsLock;
VXHtmlBounds g_bounds;
std::atomic<uint64_t> g_boundsGeneration{1};

}  // namespace

namespace html {

bool LeavesCssCommentOpen(std::string_view css) {
    for (size_t at = css.find("/*"); at != std::string_view::npos; at = css.find("/*", at)) {
        const size_t end = css.find("*/", at + 2);
        if (end == std::string_view::npos) return true;
        at = end + 2;
    }
    return false;
}

void ReplaceNulBytes(std::string& text) {
    size_t at = text.find('\0');
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + 16);
    size_t from = 0;
    for (; at != std::string::npos; at = text.find('\0', from)) {
        out.append(text, from, at - from);
        out += "\xEF\xBF\xBD";
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
}

}  // namespace html

void SetHtmlBounds(const VXHtmlBounds& bounds) {
    std::lock_guard<std::mutex> lock(g_boundsLock);
    g_bounds = bounds;
    g_boundsGeneration.fetch_add(1, std::memory_order_release);
}

VXHtmlBounds GetHtmlBounds() {
    thread_local uint64_t seen = 0;
    thread_local VXHtmlBounds copy;
    if (g_boundsGeneration.load(std::memory_order_acquire) != seen) {
        std::lock_guard<std::mutex> lock(g_boundsLock);
        copy = g_bounds;
        seen = g_boundsGeneration.load(std::memory_order_relaxed);
    }
    return copy;
}

std::u16string ScreenHtmlText(std::string& text, const VXHtmlBounds& bounds) {
    if (text.size() > bounds.maxBytes)
        return u"the text is larger than " + Number16(static_cast<long long>(bounds.maxBytes)) +
               u" bytes";
    html::ReplaceNulBytes(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    OpenElements open(bounds);
    const size_t n = text.size();
    size_t i = 0;
    auto copyTo = [&](size_t end) {
        out.append(text, i, end - i);
        i = end;
    };
    while (i < n) {
        if (text[i] != '<') {
            const size_t lt = text.find('<', i);
            copyTo(lt == std::string::npos ? n : lt);
            continue;
        }
        const char next = i + 1 < n ? text[i + 1] : '\0';
        if (next == '!') {
            size_t end;
            if (text.compare(i, 4, "<!--") == 0) {
                // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" ends the comment.
                const size_t body = i + 4;
                if (body < n && text[body] == '>') {
                    end = body + 1;
                } else if (text.compare(body, 2, "->") == 0) {
                    end = body + 2;
                } else {
                    const size_t a = text.find("-->", body);
                    const size_t b = text.find("--!>", body);
                    end = std::min(a == std::string::npos ? n : a + 3,
                                   b == std::string::npos ? n : b + 4);
                }
            } else {
                const size_t gt = text.find('>', i + 2);
                end = gt == std::string::npos ? n : gt + 1;
            }
            copyTo(end);
            continue;
        }
        const bool closing = next == '/';
        const size_t nameAt = i + (closing ? 2 : 1);
        if (next == '?' || (closing && !(nameAt < n && IsAsciiLetter(text[nameAt])))) {
            // A bogus comment to the next ">" ("</>" is dropped the same way).
            const size_t gt = text.find('>', i + 1);
            copyTo(gt == std::string::npos ? n : gt + 1);
            continue;
        }
        if (!closing && !IsAsciiLetter(next)) {
            copyTo(i + 1);  // a "<" that starts no tag is text
            continue;
        }
        // The tag name runs to a blank, "/" or ">".
        size_t p = nameAt;
        std::string name;
        while (p < n && !IsTagSpace(text[p]) && text[p] != '/' && text[p] != '>')
            name += Lower(text[p++]);
        copyTo(p);
        // Attributes, copied as they are but for span values and the addresses of styles.
        bool selfClosing = false, ended = false, spanned = false;
        bool colspanSeen = false, rowspanSeen = false;  // the parser keeps the first of each
        long colspan = 1, rowspan = 1;
        while (p < n) {
            const char c = text[p];
            if (IsTagSpace(c) || c == '/') {
                selfClosing = c == '/' && p + 1 < n && text[p + 1] == '>';
                ++p;
                continue;
            }
            if (c == '>') {
                ++p;
                ended = true;
                break;
            }
            selfClosing = false;
            const size_t attrAt = p++;
            while (p < n && !IsTagSpace(text[p]) && text[p] != '/' && text[p] != '>' &&
                   text[p] != '=')
                ++p;
            std::string attr;
            for (size_t k = attrAt; k < p; ++k) attr += Lower(text[k]);
            size_t q = p;
            while (q < n && IsTagSpace(text[q])) ++q;
            if (q >= n || text[q] != '=') continue;
            ++q;
            while (q < n && IsTagSpace(text[q])) ++q;
            char quote = 0;
            size_t valueAt = q, valueEnd = q, after = q;
            if (q < n && (text[q] == '"' || text[q] == '\'')) {
                quote = text[q];
                valueAt = q + 1;
                const size_t close = text.find(quote, valueAt);
                valueEnd = close == std::string::npos ? n : close;
                after = close == std::string::npos ? n : close + 1;
            } else {
                while (valueEnd < n && !IsTagSpace(text[valueEnd]) && text[valueEnd] != '>')
                    ++valueEnd;
                after = valueEnd;
            }
            const std::string value = text.substr(valueAt, valueEnd - valueAt);
            const bool span = !closing && (attr == "colspan" || attr == "rowspan");
            if (span) {
                // Written back as the one number the layout will read.
                out.append(text, i, q - i);
                const long v = SpanValue(value, bounds.maxSpan);
                out += '"' + std::to_string(v) + '"';
                bool& seen = attr == "colspan" ? colspanSeen : rowspanSeen;
                if (!seen) (attr == "colspan" ? colspan : rowspan) = v;
                seen = true;
                spanned = true;
            } else if (!closing && attr == "style" && quote) {
                out.append(text, i, valueAt - i);
                out += QuoteStyleUrls(value, quote);
                out.append(text, valueEnd, after - valueEnd);
            } else {
                out.append(text, i, after - i);
            }
            i = after;
            p = after;
        }
        copyTo(p);
        if (!ended) break;  // a tag cut off by the end of the text is dropped
        if (closing) {
            open.End(name);
            continue;
        }
        const bool foreign = open.Foreign();
        const std::u16string cause = open.Start(name, selfClosing, colspan, rowspan, spanned);
        if (!cause.empty()) return cause;
        if (foreign) continue;
        if (name == "plaintext") {
            copyTo(n);
            break;
        }
        if (HoldsRawText(name)) {
            // Text up to the element's own end tag.
            size_t end = i;
            while ((end = text.find("</", end)) != std::string::npos) {
                const size_t after = end + 2 + name.size();
                if (EqualsNoCase(text, end + 2, name.c_str()) &&
                    (after >= n || IsTagSpace(text[after]) || text[after] == '/' ||
                     text[after] == '>'))
                    break;
                end += 2;
            }
            const size_t contentAt = i;
            copyTo(end == std::string::npos ? n : end);
            if (name == "style" &&
                html::LeavesCssCommentOpen(std::string_view(text).substr(contentAt, i - contentAt)))
                out += "*/";
        }
    }
    text.swap(out);
    return {};
}

}  // namespace vexil
