// JSON: a tree of nodes (objects, arrays, atoms), a lenient reader that builds the tree from
// UTF-16 text, a writer that turns it back into text, and the escaping and sniffing helpers.
//
// The reader accepts members and items separated only by white space and a "," before a closing
// brace or bracket, and keeps literal values (numbers, true, false, null, anything unquoted) as
// raw text without checking them. Strings and keys know the escapes \" \\ \/ \b \f \n \r \t and
// \uXXXX. Read errors throw CmvException code 11 whose message ends with ". \r\ndata: " and at
// most 128 units of the text from the failing position. Nesting deeper than kJsonMaxDepth levels
// is a read error too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory.h"

namespace marvane {

enum CmvJsonNodeType : int32_t {
    kJsonString = 0,   // atom holding the unescaped text of a JSON string
    kJsonLiteral = 1,  // atom holding raw text: a number, true, false, null or anything else
    kJsonObject = 2,
    kJsonArray = 3,
};

// Objects and arrays nest at most this deep in a text the reader accepts.
constexpr int kJsonMaxDepth = 512;

class CmvJsonAtomNode;
class CmvJsonArrayNode;
class CmvJsonObjectNode;

class CmvJsonNode : public CmvNonCopyable {
public:
    virtual ~CmvJsonNode() = default;

    int32_t type() const { return type_; }
    CmvJsonNode* parent() const { return parent_; }
    bool IsAtom() const { return type_ == kJsonString || type_ == kJsonLiteral; }
    // The number of ancestors (0 for a root).
    int Depth() const;

    // Appends the node's JSON text to `out`. After "[" or "{", before each item or member and
    // before the closing "]" or "}" come `lineBreak` and `indent` repeated by depth; a null
    // lineBreak or indent writes nothing.
    void Write(std::u16string& out, const char16_t* lineBreak, const char16_t* indent) const {
        WriteAt(out, lineBreak, indent, Depth());
    }
    // Write for a node known to be at `depth`.
    virtual void WriteAt(std::u16string& out, const char16_t* lineBreak, const char16_t* indent,
                         int depth) const = 0;

    CmvJsonAtomNode* AsAtom();
    CmvJsonObjectNode* AsObject();
    CmvJsonArrayNode* AsArray();
    const CmvJsonAtomNode* AsAtom() const;
    const CmvJsonObjectNode* AsObject() const;
    const CmvJsonArrayNode* AsArray() const;

protected:
    CmvJsonNode(int32_t type, CmvJsonNode* parent) : type_(type), parent_(parent) {}
    int32_t type_;
    CmvJsonNode* parent_;
};

class CmvJsonAtomNode : public CmvJsonNode {
public:
    CmvJsonAtomNode(CmvJsonNode* parent, std::u16string text, bool isString)
        : CmvJsonNode(isString ? kJsonString : kJsonLiteral, parent), value_(std::move(text)) {}

    const std::u16string& value() const { return value_; }
    bool IsString() const { return type_ == kJsonString; }
    // Sets the text and the kind (string or literal).
    void SetValue(std::u16string text, bool isString) {
        value_ = std::move(text);
        type_ = isString ? kJsonString : kJsonLiteral;
    }
    void WriteAt(std::u16string& out, const char16_t* lineBreak, const char16_t* indent,
                 int depth) const override;

private:
    std::u16string value_;
};

class CmvJsonComplexNode : public CmvJsonNode {
public:
    // Deletes all children.
    virtual void Clear() = 0;

protected:
    using CmvJsonNode::CmvJsonNode;
};

class CmvJsonObjectNode : public CmvJsonComplexNode {
public:
    // Members in key order (plain comparison of UTF-16 units).
    using Members = std::map<std::u16string, std::unique_ptr<CmvJsonNode>>;

    explicit CmvJsonObjectNode(CmvJsonNode* parent = nullptr)
        : CmvJsonComplexNode(kJsonObject, parent) {}
    ~CmvJsonObjectNode() override;

    // Each Add/Set replaces (and deletes) a member of the same key and returns the new child.
    CmvJsonObjectNode* AddObjectNode(const std::u16string& key);
    CmvJsonArrayNode* AddArrayNode(const std::u16string& key);
    CmvJsonAtomNode* AddNullNode(const std::u16string& key);
    CmvJsonAtomNode* SetBool(const std::u16string& key, bool value);
    // "%f": six decimals (2 -> 2.000000); a value that is not finite is written as null.
    CmvJsonAtomNode* SetNumber(const std::u16string& key, double value);
    // The integer in decimal digits.
    CmvJsonAtomNode* SetInteger(const std::u16string& key, int64_t value);
    CmvJsonAtomNode* SetString(const std::u16string& key, std::u16string text);
    // A literal written as it is given (the caller makes it valid JSON).
    CmvJsonAtomNode* SetLiteral(const std::u16string& key, std::u16string text);

    // The member, or null when there is none or it is not of the asked kind.
    CmvJsonNode* Find(const std::u16string& key) const;
    CmvJsonAtomNode* FindAtom(const std::u16string& key) const;
    CmvJsonArrayNode* FindArray(const std::u16string& key) const;
    CmvJsonObjectNode* FindObject(const std::u16string& key) const;
    // The text of a member atom, or `fallback` when there is no atom of that key.
    std::u16string GetText(const std::u16string& key, const std::u16string& fallback = {}) const;

    // Deletes the member; false when there was none.
    bool Remove(const std::u16string& key);
    void Clear() override;
    size_t Count() const { return members_.size(); }
    const Members& members() const { return members_; }

    void WriteAt(std::u16string& out, const char16_t* lineBreak, const char16_t* indent,
                 int depth) const override;

private:
    template <class T>
    T* Put(const std::u16string& key, std::unique_ptr<T> node);
    Members members_;
};

class CmvJsonArrayNode : public CmvJsonComplexNode {
public:
    using Items = std::vector<std::unique_ptr<CmvJsonNode>>;

    explicit CmvJsonArrayNode(CmvJsonNode* parent = nullptr)
        : CmvJsonComplexNode(kJsonArray, parent) {}
    ~CmvJsonArrayNode() override;

    // Each Add appends a new child and returns it.
    CmvJsonObjectNode* AddObjectNode();
    CmvJsonArrayNode* AddArrayNode();
    CmvJsonAtomNode* AddString(std::u16string text);
    // A literal written as it is given ("null", "true", a number text ...).
    CmvJsonAtomNode* AddLiteral(std::u16string text);
    CmvJsonAtomNode* AddNumber(double value);
    CmvJsonAtomNode* AddInteger(int64_t value);
    CmvJsonAtomNode* AddBool(bool value);

    // The item at `index`, or null outside 0 to Count() - 1.
    CmvJsonNode* Item(size_t index) const;
    void Clear() override;
    size_t Count() const { return items_.size(); }
    const Items& items() const { return items_; }

    void WriteAt(std::u16string& out, const char16_t* lineBreak, const char16_t* indent,
                 int depth) const override;

private:
    template <class T>
    T* Push(std::unique_ptr<T> node);
    Items items_;
};

// A JSON document with a root of one kind. Not copyable; used by value.
class CmvBaseJson : public CmvNonCopyable {
public:
    // Reads `text` (`length` units; negative: up to the NUL) into the root, which is cleared
    // first. Returns the end of the text when a root value was read; null when there is no text
    // or it does not begin (after white space) with the root's opening character. Throws
    // CmvException code 11 for malformed text; the root then holds what was read before the error.
    const char16_t* Parse(const char16_t* text, int length = -1);
    bool Parse(std::u16string_view text) { return ParseText(text.data(), text.size()) != nullptr; }
    // A new text of the root (see CmvJsonNode::Write).
    std::u16string ToText(const char16_t* lineBreak = nullptr,
                          const char16_t* indent = nullptr) const;

    CmvJsonComplexNode* root() const { return root_; }

    // Reads the root value at `pos` (before `end`); returns the position after it, or null when
    // `pos` does not hold the root's opening character.
    virtual const char16_t* ParseRoot(const char16_t* pos, const char16_t* end) = 0;

protected:
    explicit CmvBaseJson(CmvJsonComplexNode* root) : root_(root) {}
    const char16_t* ParseText(const char16_t* text, size_t length);
    ~CmvBaseJson() = default;
    CmvJsonComplexNode* root_;
};

class CmvObjectJson : public CmvBaseJson {
public:
    CmvObjectJson() : CmvBaseJson(&object_) {}
    CmvJsonObjectNode& object() { return object_; }
    const CmvJsonObjectNode& object() const { return object_; }
    const char16_t* ParseRoot(const char16_t* pos, const char16_t* end) override;

private:
    CmvJsonObjectNode object_;
};

class CmvArrayJson : public CmvBaseJson {
public:
    CmvArrayJson() : CmvBaseJson(&array_) {}
    CmvJsonArrayNode& array() { return array_; }
    const CmvJsonArrayNode& array() const { return array_; }
    const char16_t* ParseRoot(const char16_t* pos, const char16_t* end) override;

private:
    CmvJsonArrayNode array_;
};

// ---- Free helpers -------------------------------------------------------------------------------

// A copy with tab, line feed, carriage return, double quote and backslash as \t \n \r \" \\ and
// every other unit below 0x20 as \u00XX (upper-case hexadecimal digits); everything else
// unchanged. Null gives an empty text.
std::u16string EscapeJsonText(const char16_t* text);
std::u16string EscapeJsonText(std::u16string_view text);
// Appends the escaped text to `out`.
void AppendJsonEscaped(std::u16string& out, std::u16string_view text);
// True when the text holds a unit that EscapeJsonText changes; false for null.
bool HasJsonEscapeChars(const char16_t* text);
// A copy with each escape replaced: \" \\ \/ \b \f \n \r \t and \uXXXX (one UTF-16 unit each, so
// surrogate pairs come out as the pair); any other backslash pair is dropped whole.
std::u16string UnescapeJsonText(const char16_t* text, size_t length);
// Tab, line feed, carriage return and blank.
inline bool IsWhiteSpaceChar(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
// The first non-white-space unit is "{" and the last one within the length is "}".
bool LooksLikeJsonObject(const char16_t* text, size_t length);
bool LooksLikeJsonObjectNarrow(const char* text, size_t length);
// True when the text holds no double quote; false for null.
bool ContainsNoDoubleQuote(const char16_t* text);
// message + ". \r\ndata: " + the text from `pos` to `end`, cut to 128 units.
std::u16string BuildJsonErrorContext(const char16_t* pos, const char16_t* end,
                                     std::u16string_view message);
// As BuildJsonErrorContext with a UTF-8 message.
std::u16string FormatJsonParseError(const char16_t* pos, const char16_t* end, const char* message);

}  // namespace marvane
