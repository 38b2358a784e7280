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

std::u16string AsWritten(std::u16string_view q, size_t at, const Reference& ref) {
    return std::u16string(q.substr(at, ref.nameEnd - at));
}

// One answer of the resolver per name and kind of reference.
struct Lookup {
    bool found = false;
    VXQueryParameterValue value;
};

class Realizer {
public:
    Realizer(std::u16string_view q, ResolveQueryParameter resolver, void* context)
        : q_(q), resolver_(resolver), context_(context) {}

    void Bind(VXRealizedQuery& out);
    void Display(std::u16string& out);

private:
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

    void EmitMarkers(const Lookup& lookup, bool doubleColon, VXRealizedQuery& out);
    // A quoted text from `at` (its opening quote): appended to the statement as it stands, or as
    // one marker when it holds a defined reference. Returns the position after it; npos when it
    // does not end.
    size_t QuotedText(size_t at, VXRealizedQuery& out);

    std::u16string_view q_;
    ResolveQueryParameter resolver_;
    void* context_;
    std::map<std::pair<std::u16string, bool>, Lookup> answers_;
    std::map<std::u16string, bool> announced_;
};

// The items of a list of numbers ("3, 5.5, -8"); false when the text is anything else.
bool NumberList(const std::u16string& text, std::vector<CvxVariant>& items) {
    items.clear();
    size_t pos = 0;
    while (true) {
        size_t end = text.find(u',', pos);
        if (end == std::u16string::npos) end = text.size();
        size_t a = pos, b = end;
        while (a < b && (text[a] == u' ' || text[a] == u'\t')) ++a;
        while (b > a && (text[b - 1] == u' ' || text[b - 1] == u'\t')) --b;
        if (a == b) return false;
        std::string item;
        bool integral = true, digits = false;
        for (size_t i = a; i < b; ++i) {
            const char16_t c = text[i];
            if (marvane::IsAsciiDigit(c)) {
                digits = true;
            } else if ((c == u'+' || c == u'-') &&
                       (i == a || text[i - 1] == u'e' || text[i - 1] == u'E')) {
            } else if (c == u'.' || c == u'e' || c == u'E') {
                integral = false;
            } else {
                return false;
            }
            item.push_back(static_cast<char>(c));
        }
        if (!digits) return false;
        char* stop = nullptr;
        errno = 0;
        CvxVariant v;
        if (integral) {
            const long long n = std::strtoll(item.c_str(), &stop, 10);
            if (*stop) return false;
            if (errno == 0 && n >= INT32_MIN && n <= INT32_MAX)
                v.SetInteger(static_cast<int32_t>(n));
            else
                v.SetFloat(std::strtod(item.c_str(), nullptr));
        } else {
            const double d = std::strtod(item.c_str(), &stop);
            if (*stop) return false;
            v.SetFloat(d);
        }
        items.push_back(std::move(v));
        if (end == text.size()) return true;
        pos = end + 1;
    }
}

void Realizer::EmitMarkers(const Lookup& lookup, bool doubleColon, VXRealizedQuery& out) {
    std::vector<CvxVariant> items;
    if (doubleColon && lookup.value.value.GetKind() == CvxVariant::kText &&
        NumberList(lookup.value.value.GetText(), items)) {
        for (size_t i = 0; i < items.size(); ++i) {
            out.text += i ? u", ?" : u"?";
            out.values.push_back(std::move(items[i]));
        }
        return;
    }
    out.text += u'?';
    out.values.push_back(lookup.value.value);
}

size_t Realizer::QuotedText(size_t at, VXRealizedQuery& out) {
    const char16_t quote = q_[at];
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
    return std::u16string_view::npos;
}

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
                EmitMarkers(lookup, ref.doubleColon, out);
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
    const size_t nul = out.find(u'\0');
    if (nul != std::u16string::npos) out.resize(nul);
}

}  // namespace

VXRealizedQuery OLEDB_RealizeQuerySQL(const char16_t* query, ResolveQueryParameter resolver,
                                      void* context, bool reportFailures) {
    const std::u16string_view q = query ? std::u16string_view(query) : std::u16string_view();
    VXRealizedQuery result;
    result.text = q;
    result.displayText = q;
    if (!resolver || !context || q.find(u':') == std::u16string_view::npos) return result;
    try {
        Realizer realizer(q, resolver, context);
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

}  // namespace vexil
