/*
 * Turns JSON text into a tree of nodes and writes such a tree back as text, with the escaping both
 * directions need. CmvBaseJson::ParseText clears the root, lets ParseRoot of the object or array
 * document check the opening bracket, and a JsonReader then fills the nodes by recursion; after
 * the root only white space may follow. Each node is owned by the object or array it was added to
 * and points back to it as its parent. Strings lie unescaped in the tree: reading unescapes them
 * and WriteAt escapes them again, while literals pass through as text. Syntax errors throw a
 * CmvException that quotes the data at the fault, but text that does not start with the expected
 * bracket just gives null.
 */
#include "core/json.h"

#include <cmath>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/strings.h"

namespace marvane {

// ---------------------------------------------------------------------------------------------
// Free helpers

namespace {

// The escapes written with a letter: the unit and the letter after the backslash. Reading also
// knows "/" and the letters "b" and "f"; writing gives those two as \u00XX.
struct ShortEscape {
    char16_t unit, letter;
};
constexpr ShortEscape kWrittenEscapes[] = {
    {u'\t', u't'}, {u'\n', u'n'}, {u'\r', u'r'}, {u'"', u'"'}, {u'\\', u'\\'}};
constexpr ShortEscape kReadEscapes[] = {{u'\t', u't'}, {u'\n', u'n'},  {u'\r', u'r'},
                                        {u'"', u'"'},  {u'\\', u'\\'}, {u'/', u'/'},
                                        {u'\b', u'b'}, {u'\f', u'f'}};

// The unit of a read escape letter; 0 when the letter is none.
char16_t ReadEscapeUnit(char16_t letter) {
    for (const ShortEscape& e : kReadEscapes)
        if (e.letter == letter) return e.unit;
    // 0 can mean "none" because no entry of the table has the unit 0.
    return 0;
}

// The unit of the four hexadecimal digits at `p`, or -1.
int HexUnit(const char16_t* p) {
    // The caller makes sure that four units can be read. The result is at most 0xFFFF, so -1
    // cannot be mistaken for a unit: "0041" runs through 0, 0, 4 and 4 * 16 + 1 = 65, the letter
    // A.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigitValue(p[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

}  // namespace

// Copies the stretches between escaped units in one append each. `text` must not be a view of
// `out`, whose buffer may move as it grows.
void AppendJsonEscaped(std::u16string& out, std::u16string_view text) {
    size_t run = 0;  // start of the units not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Surrogates and all other units from 0x20 up are copied as they are; just control units,
        // the quote and the backslash go on to be escaped.
        if (c >= 0x20 && c != u'"' && c != u'\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        out += u'\\';
        char16_t letter = 0;
        for (const ShortEscape& e : kWrittenEscapes)
            if (e.unit == c) letter = e.letter;
        if (letter) {
            out += letter;
        } else {
            char hex[2];
            ByteToHexChars(static_cast<uint8_t>(c), hex);
            out += u"u00";
            out += static_cast<char16_t>(hex[0]);
            out += static_cast<char16_t>(hex[1]);
        }
    }
    // The stretch after the last escape, or the whole text when nothing was escaped. If the last
    // unit was escaped, `run` equals the size, for which substr gives an empty view.
    out.append(text.substr(run));
}

std::u16string EscapeJsonText(std::u16string_view text) {
    std::u16string out;
    // Enough when nothing is escaped; an escape makes the text longer and may allocate again.
    out.reserve(text.size());
    AppendJsonEscaped(out, text);
    return out;
}

std::u16string EscapeJsonText(const char16_t* text) {
    return text ? EscapeJsonText(std::u16string_view(text)) : std::u16string();
}

// Applies the same test as AppendJsonEscaped up to the terminator, so false means that escaping
// would leave the text unchanged. Null counts as having none.
bool HasJsonEscapeChars(const char16_t* text) {
    if (!text) return false;
    for (; *text; ++text)
        if (*text < 0x20 || *text == u'"' || *text == u'\\') return true;
    return false;
}

// Lenient, unlike the reader: a bad escape is dropped, not reported. JsonReader::ReadString has
// checked the escapes before it calls this, so nothing is dropped for parsed documents.
std::u16string UnescapeJsonText(const char16_t* text, size_t length) {
    std::u16string out;
    if (!text) return out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const char16_t c = text[i];
        if (c != u'\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= length) break;  // a lone backslash at the end is dropped
        const char16_t letter = text[i + 1];
        i += 2;
        if (const char16_t unit = ReadEscapeUnit(letter)) {
            out += unit;
        } else if (letter == u'u' && i + 4 <= length && HexUnit(text + i) >= 0) {
            // Each escape gives one UTF-16 unit, so a character beyond U+FFFF written as two
            // escapes comes out as its two surrogates in order.
            out += static_cast<char16_t>(HexUnit(text + i));
            i += 4;
        }  // any other pair is dropped whole
    }
    return out;
}

namespace {

// A cheap look at the outer braces alone; what stands between them is not checked, so a true
// result does not mean that the text will parse.
template <class Char>
bool LooksLikeObject(const Char* text, size_t length) {
    if (!text || length == 0) return false;
    auto ws = [](Char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t first = 0;
    while (first < length && ws(text[first])) ++first;
    size_t last = length;
    while (last > first && ws(text[last - 1])) --last;
    // For blank text `first` and `last` both end at `length`; the size test comes first so that
    // text[first] is not read past the end.
    return last - first >= 2 && text[first] == '{' && text[last - 1] == '}';
}

}  // namespace

bool LooksLikeJsonObject(const char16_t* text, size_t length) {
    return LooksLikeObject(text, length);
}

bool LooksLikeJsonObjectNarrow(const char* text, size_t length) {
    return LooksLikeObject(text, length);
}

// Null gives false, the same answer as for a text with a quote, so true also tells that there is a
// text.
bool ContainsNoDoubleQuote(const char16_t* text) {
    if (!text) return false;
    for (; *text; ++text)
        if (*text == u'"') return false;
    return true;
}

// Quotes at most 128 units from the position on. At the end of the data, or with a null position,
// the message ends after "data: ".
std::u16string BuildJsonErrorContext(const char16_t* pos, const char16_t* end,
                                     std::u16string_view message) {
    std::u16string out(message);
    out += u". \r\ndata: ";
    if (pos && end && pos < end) {
        const size_t rest = static_cast<size_t>(end - pos);
        out.append(pos, rest > 128 ? 128 : rest);
    }
    return out;
}

std::u16string FormatJsonParseError(const char16_t* pos, const char16_t* end, const char* message) {
    return BuildJsonErrorContext(pos, end, Utf8ToUtf16(message));
}

// ---------------------------------------------------------------------------------------------
// Nodes

int CmvJsonNode::Depth() const {
    // Counts the parents by walking up, so the root has depth 0 and the cost grows with the
    // nesting.
    int depth = 0;
    for (const CmvJsonNode* p = parent_; p; p = p->parent_) ++depth;
    return depth;
}

// These casts go by the type tag and give null for a node of another kind, so the result needs a
// test before use.
CmvJsonAtomNode* CmvJsonNode::AsAtom() {
    return IsAtom() ? static_cast<CmvJsonAtomNode*>(this) : nullptr;
}
CmvJsonObjectNode* CmvJsonNode::AsObject() {
    return type_ == kJsonObject ? static_cast<CmvJsonObjectNode*>(this) : nullptr;
}
CmvJsonArrayNode* CmvJsonNode::AsArray() {
    return type_ == kJsonArray ? static_cast<CmvJsonArrayNode*>(this) : nullptr;
}
const CmvJsonAtomNode* CmvJsonNode::AsAtom() const {
    return IsAtom() ? static_cast<const CmvJsonAtomNode*>(this) : nullptr;
}
const CmvJsonObjectNode* CmvJsonNode::AsObject() const {
    return type_ == kJsonObject ? static_cast<const CmvJsonObjectNode*>(this) : nullptr;
}
const CmvJsonArrayNode* CmvJsonNode::AsArray() const {
    return type_ == kJsonArray ? static_cast<const CmvJsonArrayNode*>(this) : nullptr;
}

namespace {

// The line break and `depth` indents before an item, a member or a closing bracket.
void WriteBreak(std::u16string& out, const char16_t* lineBreak, const char16_t* indent, int depth) {
    // With both strings null nothing is written here, which gives the compact form on one line.
    if (lineBreak) out += lineBreak;
    if (indent)
        for (int i = 0; i < depth; ++i) out += indent;
}

std::u16string NumberText(double value) {
    if (!std::isfinite(value)) return u"null";  // JSON has no text for these
    return AsciiToUtf16(FormatFixed(value, 6).c_str());
}

// Works on the integer itself, not through a double, so values beyond 2^53 keep all their digits.
std::u16string IntegerText(int64_t value) {
    return AsciiToUtf16(std::to_string(value).c_str());
}

}  // namespace

// Strings are escaped here, at writing. Literals go out unchecked and unquoted, so whoever sets
// one must supply valid JSON text.
void CmvJsonAtomNode::WriteAt(std::u16string& out, const char16_t*, const char16_t*, int) const {
    if (type_ == kJsonString) {
        out += u'"';
        AppendJsonEscaped(out, value_);
        out += u'"';
    } else {
        out += value_;
    }
}

// ---- Object
// --------------------------------------------------------------------------------------

CmvJsonObjectNode::~CmvJsonObjectNode() = default;

// The raw pointer is taken before the move empties `node`. It stays valid until the key is set
// again or removed, or the object is cleared or destroyed; the object keeps the ownership.
template <class T>
T* CmvJsonObjectNode::Put(const std::u16string& key, std::unique_ptr<T> node) {
    T* raw = node.get();
    members_[key] = std::move(node);  // replaces and deletes an earlier member of the key
    return raw;
}

CmvJsonObjectNode* CmvJsonObjectNode::AddObjectNode(const std::u16string& key) {
    return Put(key, std::make_unique<CmvJsonObjectNode>(this));
}

CmvJsonArrayNode* CmvJsonObjectNode::AddArrayNode(const std::u16string& key) {
    return Put(key, std::make_unique<CmvJsonArrayNode>(this));
}

CmvJsonAtomNode* CmvJsonObjectNode::AddNullNode(const std::u16string& key) {
    return Put(key, std::make_unique<CmvJsonAtomNode>(this, u"null", false));
}

CmvJsonAtomNode* CmvJsonObjectNode::SetBool(const std::u16string& key, bool value) {
    return Put(key, std::make_unique<CmvJsonAtomNode>(this, value ? u"true" : u"false", false));
}

CmvJsonAtomNode* CmvJsonObjectNode::SetNumber(const std::u16string& key, double value) {
    return Put(key, std::make_unique<CmvJsonAtomNode>(this, NumberText(value), false));
}

CmvJsonAtomNode* CmvJsonObjectNode::SetInteger(const std::u16string& key, int64_t value) {
    return Put(key, std::make_unique<CmvJsonAtomNode>(this, IntegerText(value), false));
}

CmvJsonAtomNode* CmvJsonObjectNode::SetString(const std::u16string& key, std::u16string text) {
    return Put(key, std::make_unique<CmvJsonAtomNode>(this, std::move(text), true));
}

CmvJsonAtomNode* CmvJsonObjectNode::SetLiteral(const std::u16string& key, std::u16string text) {
    return Put(key, std::make_unique<CmvJsonAtomNode>(this, std::move(text), false));
}

// The node still belongs to the object; the caller must not delete it, but may change it even
// through a const object.
CmvJsonNode* CmvJsonObjectNode::Find(const std::u16string& key) const {
    auto it = members_.find(key);
    return it == members_.end() ? nullptr : it->second.get();
}

// Null means either that the key is missing or that its member is of another kind; the two lookups
// below work the same way.
CmvJsonAtomNode* CmvJsonObjectNode::FindAtom(const std::u16string& key) const {
    CmvJsonNode* node = Find(key);
    return node ? node->AsAtom() : nullptr;
}

CmvJsonArrayNode* CmvJsonObjectNode::FindArray(const std::u16string& key) const {
    CmvJsonNode* node = Find(key);
    return node ? node->AsArray() : nullptr;
}

CmvJsonObjectNode* CmvJsonObjectNode::FindObject(const std::u16string& key) const {
    CmvJsonNode* node = Find(key);
    return node ? node->AsObject() : nullptr;
}

// Any atom gives its text, so a number comes back as its digits and a null literal as the word
// null, not as the fallback. The fallback serves missing keys, objects and arrays.
std::u16string CmvJsonObjectNode::GetText(const std::u16string& key,
                                          const std::u16string& fallback) const {
    const CmvJsonAtomNode* atom = FindAtom(key);
    return atom ? atom->value() : fallback;
}

bool CmvJsonObjectNode::Remove(const std::u16string& key) {
    return members_.erase(key) > 0;
}

void CmvJsonObjectNode::Clear() {
    members_.clear();
}

// `depth` is that of the object itself: members are indented one step more, and the closing brace
// goes back to `depth`. With a line break "\n" and an indent of two spaces, a root with one member
// gives the brace, a break, two spaces, the member, a break and the closing brace. An empty object
// still gets the break before its closing brace.
void CmvJsonObjectNode::WriteAt(std::u16string& out, const char16_t* lineBreak,
                                const char16_t* indent, int depth) const {
    out += u'{';
    bool first = true;
    for (const auto& [key, child] : members_) {
        if (!first) out += u',';
        first = false;
        WriteBreak(out, lineBreak, indent, depth + 1);
        out += u'"';
        AppendJsonEscaped(out, key);
        out += u"\":";
        child->WriteAt(out, lineBreak, indent, depth + 1);
    }
    WriteBreak(out, lineBreak, indent, depth);
    out += u'}';
}

// ---- Array
// ---------------------------------------------------------------------------------------

CmvJsonArrayNode::~CmvJsonArrayNode() = default;

// Items keep the order in which they were added. The array holds pointers to the nodes, so the
// returned pointer survives its growth, until Clear or the array's end.
template <class T>
T* CmvJsonArrayNode::Push(std::unique_ptr<T> node) {
    T* raw = node.get();
    items_.push_back(std::move(node));
    return raw;
}

CmvJsonObjectNode* CmvJsonArrayNode::AddObjectNode() {
    return Push(std::make_unique<CmvJsonObjectNode>(this));
}

CmvJsonArrayNode* CmvJsonArrayNode::AddArrayNode() {
    return Push(std::make_unique<CmvJsonArrayNode>(this));
}

CmvJsonAtomNode* CmvJsonArrayNode::AddString(std::u16string text) {
    return Push(std::make_unique<CmvJsonAtomNode>(this, std::move(text), true));
}

CmvJsonAtomNode* CmvJsonArrayNode::AddLiteral(std::u16string text) {
    return Push(std::make_unique<CmvJsonAtomNode>(this, std::move(text), false));
}

// An infinite value or NaN becomes a null item, so the positions of the items after it do not
// shift.
CmvJsonAtomNode* CmvJsonArrayNode::AddNumber(double value) {
    return AddLiteral(NumberText(value));
}

CmvJsonAtomNode* CmvJsonArrayNode::AddInteger(int64_t value) {
    return AddLiteral(IntegerText(value));
}

CmvJsonAtomNode* CmvJsonArrayNode::AddBool(bool value) {
    return AddLiteral(value ? u"true" : u"false");
}

// An index past the end gives null; a negative number converted to size_t is huge and so gives
// null too.
CmvJsonNode* CmvJsonArrayNode::Item(size_t index) const {
    return index < items_.size() ? items_[index].get() : nullptr;
}

void CmvJsonArrayNode::Clear() {
    items_.clear();
}

void CmvJsonArrayNode::WriteAt(std::u16string& out, const char16_t* lineBreak,
                               const char16_t* indent, int depth) const {
    out += u'[';
    bool first = true;
    for (const auto& item : items_) {
        if (!first) out += u',';
        first = false;
        WriteBreak(out, lineBreak, indent, depth + 1);
        item->WriteAt(out, lineBreak, indent, depth + 1);
    }
    WriteBreak(out, lineBreak, indent, depth);
    out += u']';
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

constexpr const char* kExpectQuote = "The expected '\"' char was not found";
constexpr const char* kExpectColon = "The expected ':' char was not found";
constexpr const char* kExpectBrace = "The expected '}' char was not found";
constexpr const char* kExpectBracket = "The expected ']' char was not found";
constexpr const char* kBadEscape =
    "After escape symbol '\\', it should be one of the char of JSON (\\ \" \\r \\n \\t).";
constexpr const char* kUnresolved = "There is unresolved data at the end of the data";
constexpr const char* kTooDeep = "The data nests objects and arrays more than 512 levels deep";

static_assert(kJsonMaxDepth == 512, "the nesting message names the limit");

// Reads the text before `end`; every function takes the position of the value's first unit and
// returns the position after the value.
class JsonReader {
public:
    explicit JsonReader(const char16_t* end) : end_(end) {}

    // May return `end_`, so callers test the position before they read the unit there.
    const char16_t* SkipWhiteSpace(const char16_t* p) const {
        while (p < end_ && IsWhiteSpaceChar(*p)) ++p;
        return p;
    }

    // `p` holds "{"; `depth` is the object's depth.
    const char16_t* ReadObject(const char16_t* p, CmvJsonObjectNode& node, int depth) {
        CheckDepth(p, depth);
        p = SkipWhiteSpace(p + 1);
        // The loop below demands a quoted key at once, so the empty object has to be caught here.
        if (p < end_ && *p == u'}') return p + 1;
        std::u16string key;
        while (p < end_) {
            if (*p != u'"') Fail(p, kExpectQuote);
            p = ReadString(p, key);
            p = SkipWhiteSpace(p);
            if (p >= end_ || *p != u':') Fail(p, kExpectColon);
            p = SkipWhiteSpace(p + 1);
            if (p < end_ && *p == u'[') {
                // The child joins the tree before its content is read, so a throw leaves what was
                // read so far in the document until the next parse clears it. A key that occurs
                // twice keeps its last value, as adding a member replaces the earlier one.
                p = ReadArray(p, *node.AddArrayNode(key), depth + 1);
            } else if (p < end_ && *p == u'{') {
                p = ReadObject(p, *node.AddObjectNode(key), depth + 1);
            } else {
                // The null is a placeholder, which ReadAtom overwrites with the value read.
                p = ReadAtom(p, *node.AddNullNode(key));
            }
            p = SkipWhiteSpace(p);
            // The comma may be left out between members and may stand before the closing brace:
            // {"a":1 "b":2} and {"a":1,} are both read.
            if (p < end_ && *p == u',') p = SkipWhiteSpace(p + 1);
            if (p < end_ && *p == u'}') return p + 1;
        }
        // The loop ends without a return when the text runs out inside the object; the error then
        // has no data left to quote.
        Fail(end_, kExpectBrace);
    }

    // `p` holds "["; `depth` is the array's depth.
    const char16_t* ReadArray(const char16_t* p, CmvJsonArrayNode& node, int depth) {
        CheckDepth(p, depth);
        p = SkipWhiteSpace(p + 1);
        if (p < end_ && *p == u']') return p + 1;
        while (p < end_) {
            // ReadAtom stops at this brace without moving and nothing after it would step over it,
            // so without this test the loop would add items without end.
            if (*p == u'}') Fail(p, kExpectBracket);  // it can start no item
            if (*p == u'{') {
                p = ReadObject(p, *node.AddObjectNode(), depth + 1);
            } else if (*p == u'[') {
                p = ReadArray(p, *node.AddArrayNode(), depth + 1);
            } else {
                p = ReadAtom(p, *node.AddLiteral(u"null"));
            }
            p = SkipWhiteSpace(p);
            if (p < end_ && *p == u',') p = SkipWhiteSpace(p + 1);
            if (p < end_ && *p == u']') return p + 1;
        }
        Fail(end_, kExpectBracket);
    }

private:
    [[noreturn]] void Fail(const char16_t* p, const char* message) const {
        throw CmvException(kErrJson, FormatJsonParseError(p, end_, message));
    }

    void CheckDepth(const char16_t* p, int depth) const {
        // The root has depth 0, so depth 511, the 512th level, still passes and 512 fails. The
        // limit bounds the recursion of ReadObject and ReadArray, and with it the stack that
        // nested data can take.
        if (depth >= kJsonMaxDepth) Fail(p, kTooDeep);
    }

    // A string or a literal.
    const char16_t* ReadAtom(const char16_t* p, CmvJsonAtomNode& atom) {
        std::u16string text;
        if (p < end_ && *p == u'"') {
            p = ReadString(p, text);
            atom.SetValue(std::move(text), true);
            return p;
        }
        // A literal is whatever stands before white space, a comma or a closing bracket. Its
        // spelling is not checked or converted, so a number such as 1.50 keeps its text.
        const char16_t* start = p;
        while (p < end_ && !IsWhiteSpaceChar(*p) && *p != u',' && *p != u'}' && *p != u']') ++p;
        text.assign(start, p);
        atom.SetValue(std::move(text), false);
        return p;
    }

    // `p` holds the opening quote; `out` receives the unescaped body.
    const char16_t* ReadString(const char16_t* p, std::u16string& out) {
        // Kept for the error of a string without an end, which then quotes the data from the
        // opening quote on.
        const char16_t* open = p++;
        const char16_t* body = p;
        bool escaped = false;
        while (p < end_ && *p != u'"') {
            if (*p != u'\\') {
                ++p;
                continue;
            }
            // The first pass finds the closing quote and checks the escapes. It steps over an
            // escape as a whole, so the quote in \" does not end the string.
            if (p + 1 >= end_) Fail(open, kExpectQuote);
            if (p[1] == u'u') {
                // Six units are the backslash, the u and four digits; the length is tested first
                // so that HexUnit stays inside the data.
                if (end_ - p < 6 || HexUnit(p + 2) < 0) Fail(p, kBadEscape);
                p += 6;
            } else {
                if (!ReadEscapeUnit(p[1])) Fail(p, kBadEscape);
                p += 2;
            }
            escaped = true;
        }
        if (p >= end_) Fail(open, kExpectQuote);
        // Both branches replace `out`, so the key string that ReadObject uses again keeps nothing
        // of the key before. Without escapes the body is copied directly.
        if (escaped)
            out = UnescapeJsonText(body, static_cast<size_t>(p - body));
        else
            out.assign(body, p);
        return p + 1;
    }

    // One past the last unit. The reader stops by this pointer, not by a terminator, so the text
    // may be part of a larger buffer.
    const char16_t* end_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Documents

const char16_t* CmvBaseJson::Parse(const char16_t* text, int length) {
    // A negative length means up to the terminator. Null is handled first, so that StrLength is
    // not called on it.
    if (!text) return ParseText(text, 0);
    return ParseText(text, length < 0 ? StrLength(text) : static_cast<size_t>(length));
}

const char16_t* CmvBaseJson::ParseText(const char16_t* text, size_t length) {
    // The old content goes before anything is checked, so a failed parse, or one of null or empty
    // text, does not leave the earlier document in place.
    root_->Clear();
    if (!text || length == 0) return nullptr;
    const char16_t* end = text + length;
    JsonReader reader(end);
    const char16_t* after = ParseRoot(reader.SkipWhiteSpace(text), end);
    // The text does not start with the root's bracket: reported by null, with no exception, and
    // the document stays empty.
    if (!after) return nullptr;
    const char16_t* rest = reader.SkipWhiteSpace(after);
    // White space after the root is allowed, anything else is an error: {} {} fails at the second
    // opening brace.
    if (rest != end) throw CmvException(kErrJson, FormatJsonParseError(rest, end, kUnresolved));
    return end;
}

std::u16string CmvBaseJson::ToText(const char16_t* lineBreak, const char16_t* indent) const {
    std::u16string out;
    root_->Write(out, lineBreak, indent);
    return out;
}

// Tests the bracket because ReadObject takes it for granted and skips the first unit unseen. Once
// it is there, further errors throw instead of giving null.
const char16_t* CmvObjectJson::ParseRoot(const char16_t* pos, const char16_t* end) {
    if (pos >= end || *pos != u'{') return nullptr;
    return JsonReader(end).ReadObject(pos, object_, 0);
}

const char16_t* CmvArrayJson::ParseRoot(const char16_t* pos, const char16_t* end) {
    if (pos >= end || *pos != u'[') return nullptr;
    return JsonReader(end).ReadArray(pos, array_, 0);
}

}  // namespace marvane
