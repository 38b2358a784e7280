/*
 * Turns a query holding :name and ::name references into a statement with '?' markers and its
 * values in marker order, plus a second text with the values written in for display.
 * OLEDB_RealizeQuerySQL makes one Realizer per call and runs Bind, then Display; both share the
 * resolver's answers, so Display raises no announcements of its own. A ':' reference becomes a
 * marker, while a '::' reference goes into the statement text itself if its value is a number or
 * passes IsPlaceableQueryValue. Separately, IsSingleStatement reads a text under three sets of
 * quoting and comment rules and accepts it if none finds a token after a ';'.
 */
#include "engine/data/querytext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "core/encodings.h"
#include "core/report.h"
#include "core/strings.h"

namespace vexil {

namespace {

// Units from 0x80 to 0xFF are not name characters, so one of them ends a name; units from 0x100 up
// count as letters.
bool IsNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x100;
}

bool IsNameChar(char16_t c) {
    return IsNameStart(c) || marvane::IsAsciiDigit(c);
}

// A reference at `at` (which holds ':'): its colons and name [nameStart, nameEnd).
struct Reference {
    bool doubleColon = false;
    size_t nameStart = 0;
    size_t nameEnd = 0;
};

// `at` must lie inside q. A colon not followed by a name start is plain text, so the one in
// "12:30" gives false. In "x::int" the reference starts at the first colon, doubleColon is set and
// the name is "int".
bool ReferenceAt(std::u16string_view q, size_t at, Reference& ref) {
    if (q[at] != u':' || at + 1 >= q.size()) return false;
    size_t start = at + 1;
    ref.doubleColon = q[start] == u':';
    if (ref.doubleColon) ++start;
    if (start >= q.size() || !IsNameStart(q[start])) return false;
    size_t end = start + 1;
    while (end < q.size() && IsNameChar(q[end])) ++end;
    ref.nameStart = start;
    ref.nameEnd = end;
    return true;
}

// Starts at the first colon, so a reference the resolver does not know goes back unchanged:
// "x::int" keeps its "::int".
std::u16string AsWritten(std::u16string_view q, size_t at, const Reference& ref) {
    return std::u16string(q.substr(at, ref.nameEnd - at));
}

// One answer of the resolver per name and kind of reference.
struct Lookup {
    // `value` has a meaning only when this is true.
    bool found = false;
    VXQueryParameterValue value;
};

class Realizer {
public:
    Realizer(std::u16string_view q, ResolveQueryParameter resolver, void* context, char16_t quote)
        : q_(q), resolver_(resolver), context_(context), quote_(quote) {}

    void Bind(VXRealizedQuery& out);
    void Display(std::u16string& out);

private:
    // Asks the resolver once per name and colon form and then answers from answers_. The exception
    // is a name missed quietly inside quotes: met later outside quotes, it is asked for again with
    // insideQuotes false, so that the miss can be announced. The reference returned points into a
    // std::map, whose nodes stay put when later names are added.
    const Lookup& Resolve(const std::u16string& name, bool doubleColon, bool insideQuotes) {
        auto key = std::make_pair(name, doubleColon);
        auto it = answers_.find(key);
        if (it != answers_.end()) {
            // A name met again outside quotes after a quiet look-up is announced as usual.
            if (it->second.found || insideQuotes || announced_.count(name)) return it->second;
        }
        Lookup lookup;
        lookup.found = resolver_(context_, name, doubleColon, insideQuotes, lookup.value);
        if (!lookup.found && !insideQuotes) announced_.insert({name, true});
        return answers_[key] = std::move(lookup);
    }

    // Appends what a found reference outside quotes turns into. Each '?' added to out.text comes
    // with exactly one entry in out.values, which keeps the two in the same order.
    void EmitMarkers(const std::u16string& name, const Lookup& lookup, bool doubleColon,
                     VXRealizedQuery& out);
    // A quoted text from `at` (its opening quote): appended to the statement as it stands, or as
    // one marker when it holds a defined reference. Returns the position after it; npos when it
    // does not end.
    size_t QuotedText(size_t at, VXRealizedQuery& out);

    // A view only: the query text must outlive the Realizer.
    std::u16string_view q_;
    ResolveQueryParameter resolver_;
    void* context_;
    char16_t quote_;
    std::map<std::pair<std::u16string, bool>, Lookup> answers_;
    // Used as a set of names missed outside quotes. The colon form is not part of the key, unlike
    // in answers_.
    std::map<std::u16string, bool> announced_;
};

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// A number: sign, digits with an optional fraction, an optional exponent.
bool IsNumberText(std::u16string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    size_t digits = 0;
    while (i < t.size() && marvane::IsAsciiDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && marvane::IsAsciiDigit(t[i])) ++i, ++digits;
    }
    if (!digits) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && marvane::IsAsciiDigit(t[i])) ++i, ++exponent;
        if (!exponent) return false;
    }
    return i == t.size();
}

// A name from `i`: parts joined by '.', each plain or between identifier quotes (the quote
// doubled inside). Moves `i` past it; false when there is none.
bool ScanName(std::u16string_view t, size_t& i, char16_t quote) {
    // Each turn reads one part, and a '.' demands another, so "a." fails. With '"' as the quote,
    // dbo."Order Items" is read as two parts. Text after the last part is left for the caller to
    // judge. A `quote` of 0 allows plain parts only.
    while (true) {
        if (i < t.size() && quote && t[i] == quote) {
            size_t j = i + 1;
            bool closed = false, empty = true;
            while (j < t.size()) {
                if (t[j] == quote) {
                    if (j + 1 < t.size() && t[j + 1] == quote) {
                        j += 2;
                        empty = false;
                        continue;
                    }
                    closed = true;
                    break;
                }
                // A quoted part may hold nearly any character, but a NUL makes the whole name
                // fail.
                if (t[j] == 0) return false;
                empty = false;
                ++j;
            }
            if (!closed || empty) return false;
            i = j + 1;
        } else {
            if (i >= t.size() || !IsNameStart(t[i])) return false;
            while (i < t.size() && IsNameChar(t[i])) ++i;
        }
        if (i < t.size() && t[i] == u'.') {
            ++i;
            continue;
        }
        return true;
    }
}

bool IsSortWord(std::u16string_view w) {
    return w.size() >= 3 && w.size() <= 4 &&
           (marvane::StrCompareAsciiNoCase(std::u16string(w).c_str(), "ASC") == 0 ||
            marvane::StrCompareAsciiNoCase(std::u16string(w).c_str(), "DESC") == 0);
}

// One item of a list: a number, or a name with an optional ASC or DESC.
bool IsPlaceableItem(std::u16string_view t, char16_t quote) {
    if (IsNumberText(t)) return true;
    size_t i = 0;
    if (!ScanName(t, i, quote)) return false;
    if (i == t.size()) return true;
    // Whatever follows a name must be set off by a blank and be a sort word, so "Total DESC"
    // passes while "f(x)" stops at the bracket and "a DESC b" at the extra word.
    if (!IsSpace(t[i])) return false;
    while (i < t.size() && IsSpace(t[i])) ++i;
    return IsSortWord(t.substr(i));
}

}  // namespace

bool IsPlaceableQueryValue(std::u16string_view text, char16_t identifierQuote) {
    // Split at commas outside quoted name parts.
    size_t start = 0;
    // A doubled quote flips this twice and so leaves it as it was. With '"' as the quote, the text
    // Name, "Last, First" DESC splits only at the first comma, giving the items Name and "Last,
    // First" DESC.
    bool quoted = false;
    // Runs one step past the end so that the last item is checked without a comma after it. An
    // empty item fails, so "", "a," and "a,,b" are all turned down.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && identifierQuote && text[i] == identifierQuote) quoted = !quoted;
        if (i < text.size() && (quoted || text[i] != u',')) continue;
        size_t a = start, b = i;
        while (a < b && IsSpace(text[a])) ++a;
        while (b > a && IsSpace(text[b - 1])) --b;
        if (a == b || !IsPlaceableItem(text.substr(a, b - a), identifierQuote)) return false;
        start = i + 1;
    }
    return !quoted;
}

namespace {

void Realizer::EmitMarkers(const std::u16string& name, const Lookup& lookup, bool doubleColon,
                           VXRealizedQuery& out) {
    const CvxVariant& v = lookup.value.value;
    // Only '::' values may become part of the statement text; a ':' value takes the marker at the
    // end whatever its kind.
    if (doubleColon) {
        switch (v.GetKind()) {
            case CvxVariant::kInteger:
            case CvxVariant::kFloat:
            case CvxVariant::kCurrency:
                // The written form is tested, not just the kind: a number whose sqlText does not
                // read as a plain number, such as "1,5", is bound instead.
                if (IsNumberText(lookup.value.sqlText)) {
                    out.text += lookup.value.sqlText;
                    return;
                }
                break;
            case CvxVariant::kText: {
                std::u16string_view t = v.GetText();
                while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
                while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
                if (IsPlaceableQueryValue(t, quote_)) {
                    out.text += t;
                } else {
                    // Keeps the first refused name only. The value is still bound, so markers and
                    // values stay in step for a caller that goes on to use the result.
                    if (out.refusedParameter.empty()) out.refusedParameter = name;
                    out.text += u'?';
                    out.values.push_back(v);
                }
                return;
            }
            default:
                break;
        }
    }
    out.text += u'?';
    out.values.push_back(v);
}

size_t Realizer::QuotedText(size_t at, VXRealizedQuery& out) {
    const char16_t quote = q_[at];
    // Collects the literal's content with doubled quotes undone and references replaced by
    // plainText. For 'It''s :n' with n giving 5 it ends as It's 5, and the statement gets a single
    // '?' in place of the whole literal, quotes included.
    std::u16string pieces;
    bool bound = false;
    size_t i = at + 1;
    while (i < q_.size()) {
        const char16_t c = q_[i];
        if (c == quote) {
            if (i + 1 < q_.size() && q_[i + 1] == quote) {
                pieces.push_back(quote);
                i += 2;
                continue;
            }
            if (bound) {
                out.text += u'?';
                CvxVariant v;
                v.SetText(pieces);
                out.values.push_back(std::move(v));
            } else {
                // With no reference found, the source is copied rather than `pieces`, so doubled
                // quotes stay doubled.
                out.text.append(q_.substr(at, i + 1 - at));
            }
            return i + 1;
        }
        Reference ref;
        if (c == u':' && ReferenceAt(q_, i, ref)) {
            const std::u16string name(q_.substr(ref.nameStart, ref.nameEnd - ref.nameStart));
            const Lookup& lookup = Resolve(name, ref.doubleColon, true);
            if (lookup.found) {
                pieces += lookup.value.plainText;
                bound = true;
            } else {
                pieces += AsWritten(q_, i, ref);
            }
            i = ref.nameEnd;
            continue;
        }
        pieces.push_back(c);
        ++i;
    }
    // `out` has not been touched at this point, so Bind can copy the open literal itself without
    // repeating text.
    return std::u16string_view::npos;
}

// Walks the query once, copying comments and bracketed names whole so that a colon in them, as in
// [a:b], is not taken for a reference. Must run before Display, since its look-ups outside quotes
// are the ones that announce missing names.
void Realizer::Bind(VXRealizedQuery& out) {
    size_t i = 0;
    const size_t n = q_.size();
    while (i < n) {
        const char16_t c = q_[i];
        const char16_t next = i + 1 < n ? q_[i + 1] : 0;
        size_t end = i;
        if (c == u'-' && next == u'-') {
            end = q_.find(u'\n', i);
            end = end == std::u16string_view::npos ? n : end + 1;
        } else if (c == u'/' && next == u'*') {
            end = q_.find(u"*/", i + 2);
            end = end == std::u16string_view::npos ? n : end + 2;
        } else if (c == u'[') {
            end = q_.find(u']', i);
            end = end == std::u16string_view::npos ? n : end + 1;
        } else if (c == u'\'' || c == u'"') {
            // Either kind of quote is handled alike: a double-quoted text with a defined reference
            // becomes a bound value too.
            end = QuotedText(i, out);
            if (end != std::u16string_view::npos) {
                i = end;
                continue;
            }
            end = n;  // an open quote: the rest stays as it is
        } else if (Reference ref; c == u':' && ReferenceAt(q_, i, ref)) {
            const std::u16string name(q_.substr(ref.nameStart, ref.nameEnd - ref.nameStart));
            const Lookup& lookup = Resolve(name, ref.doubleColon, false);
            if (lookup.found)
                EmitMarkers(name, lookup, ref.doubleColon, out);
            else
                out.text += AsWritten(q_, i, ref);
            i = ref.nameEnd;
            continue;
        } else {
            end = i + 1;
        }
        out.text.append(q_.substr(i, end - i));
        i = end;
    }
}

// Works from the original query, not from Bind's output, and also replaces references in comments,
// in brackets and after an open quote, which Bind leaves alone. Values go in as sqlText, even
// inside quotes.
void Realizer::Display(std::u16string& out) {
    // Every reference is replaced, inside quotes and brackets too.
    out.clear();
    size_t segment = 0;
    for (size_t i = 0; i < q_.size(); ++i) {
        Reference ref;
        if (q_[i] != u':' || !ReferenceAt(q_, i, ref)) continue;
        out.append(q_.substr(segment, i - segment));
        const std::u16string name(q_.substr(ref.nameStart, ref.nameEnd - ref.nameStart));
        // Quiet: whatever needed announcing was announced while binding.
        const Lookup& lookup = Resolve(name, ref.doubleColon, true);
        out += lookup.found ? lookup.value.sqlText : AsWritten(q_, i, ref);
        segment = ref.nameEnd;
        i = ref.nameEnd - 1;  // the character that ended the name is plain text
    }
    out.append(q_.substr(segment));
    // The query comes from a NUL-terminated string, so a NUL here can only have come in with a
    // value; the display text is cut there.
    const size_t nul = out.find(u'\0');
    if (nul != std::u16string::npos) out.resize(nul);
}

}  // namespace

VXRealizedQuery OLEDB_RealizeQuerySQL(const char16_t* query, ResolveQueryParameter resolver,
                                      void* context, bool reportFailures,
                                      char16_t identifierQuote) {
    const std::u16string_view q = query ? std::u16string_view(query) : std::u16string_view();
    VXRealizedQuery result;
    result.text = q;
    result.displayText = q;
    // Without a colon there can be no reference, so the resolver is not called and both texts
    // equal the query.
    if (!resolver || !context || q.find(u':') == std::u16string_view::npos) return result;
    try {
        Realizer realizer(q, resolver, context, identifierQuote);
        // Filled apart from `result`, so an exception halfway leaves the caller the query as
        // written, with no values, rather than a partly realised one.
        VXRealizedQuery bound;
        realizer.Bind(bound);
        realizer.Display(bound.displayText);
        return bound;
    } catch (const std::exception& e) {
        if (reportFailures) marvane::ShowTaskException(e, "OLEDB_RealizeQuerySQL");
    } catch (...) {
        if (reportFailures) marvane::ShowUnknownTaskException("OLEDB_RealizeQuerySQL");
    }
    return result;
}

// ---- One statement per query

namespace {

enum class SqlDialect { kStandard, kBackslash, kPostgres };

bool IsSqlBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// A tag cannot start with a digit, which keeps "$1" from being read as the start of a dollar
// quote.
bool IsTagChar(char16_t c, bool first) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80 ||
           (!first && c >= u'0' && c <= u'9');
}

// The index after a quoted text that opens at `i` with `quote`; a doubled quote stands for one,
// and with `backslash` a backslash takes the next unit along. An open quote runs to the end.
size_t SkipQuoted(std::u16string_view s, size_t i, char16_t quote, bool backslash) {
    for (++i; i < s.size(); ++i) {
        if (backslash && s[i] == u'\\') {
            ++i;
        } else if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    // Also reached when a backslash is the last unit: `i` then lies past the end, so the size is
    // returned instead.
    return s.size();
}

// The length of a dollar-quote tag ("$$", "$tag$") at `i`, 0 when none starts there.
size_t DollarTag(std::u16string_view s, size_t i) {
    size_t j = i + 1;
    while (j < s.size() && IsTagChar(s[j], j == i + 1)) ++j;
    return j < s.size() && s[j] == u'$' ? j + 1 - i : 0;
}

// Whether the text, read in the dialect, has a token after a statement separator.
bool HasSecondStatement(std::u16string_view s, SqlDialect d) {
    bool separated = false;
    size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        const char16_t next = i + 1 < s.size() ? s[i + 1] : u'\0';
        if ((c == u'-' && next == u'-') || (c == u'#' && d == SqlDialect::kBackslash)) {
            while (i < s.size() && s[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            int depth = 1;
            for (i += 2; i < s.size() && depth > 0;) {
                if (d == SqlDialect::kPostgres && s[i] == u'/' && i + 1 < s.size() &&
                    s[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == u'*' && i + 1 < s.size() && s[i + 1] == u'/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (IsSqlBlank(c)) {
            ++i;
            continue;
        }
        if (c == u';') {
            separated = true;
            ++i;
            continue;
        }
        // Blanks, comments and further separators were passed over above, so "SELECT 1; -- done"
        // is still one statement. A leading ';' counts as a separator too, so ";SELECT 1" gives
        // true.
        if (separated) return true;
        if (c == u'\'' || c == u'"' || c == u'`') {
            // In kPostgres a backslash escapes only within a single-quoted text that has E or e
            // right before it; in kBackslash it does so in every quoted text.
            const bool escapeText =
                c == u'\'' && i > 0 && (s[i - 1] == u'E' || s[i - 1] == u'e');
            const bool backslash = d == SqlDialect::kBackslash ||
                                   (d == SqlDialect::kPostgres && escapeText);
            i = SkipQuoted(s, i, c, backslash);
            continue;
        }
        if (c == u'[' && d == SqlDialect::kStandard) {
            const size_t close = s.find(u']', i + 1);
            i = close == std::u16string_view::npos ? s.size() : close + 1;
            continue;
        }
        if (c == u'$' && d == SqlDialect::kPostgres) {
            if (const size_t tag = DollarTag(s, i)) {
                // The closing tag must match the opening one exactly, so $b$ inside $a$ ... $a$ is
                // content. The search starts past the opening tag, which would otherwise match
                // itself.
                const size_t close = s.find(s.substr(i, tag), i + tag);
                i = close == std::u16string_view::npos ? s.size() : close + tag;
                continue;
            }
        }
        ++i;
    }
    return false;
}

}  // namespace

bool IsSingleStatement(std::u16string_view text) {
    // The database's own rules are not known here, so one reading that finds a second statement is
    // enough to refuse. 'it\'s; x' is a single literal under kBackslash, but under kStandard the
    // literal ends at the second quote and x follows a separator, so the answer is false.
    for (SqlDialect d : {SqlDialect::kStandard, SqlDialect::kBackslash, SqlDialect::kPostgres})
        if (HasSecondStatement(text, d)) return false;
    return true;
}

}  // namespace vexil
