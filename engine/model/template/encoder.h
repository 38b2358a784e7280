// Template encoders: each class of the report tree writes its own keys, in its own order, through
// the item operations of CvxPropertyEncoderBase; as a rule only values that differ from their
// defaults are written. Two encoders exist: the plain one writes indented JSON text, the
// scrambled one writes compact JSON, codes the keys and scrambles the whole text into the form
// that starts "_WR7_".
// Classes: CvxPropCoderBase -> CvxPropertyEncoderBase -> CvxPropertyEncoderJsonBase ->
// CvxPropertyEncoderJsonPure (plain JSON) and CvxPropertyEncoderJsonWR (the scrambled form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/template/decoder.h"
#include "engine/model/template/scrambler.h"

namespace vexil {

// Numbers closer than this to their default are not written.
inline constexpr double kEncodeTolerance = 1e-5;

struct EnumTable;
struct VXFontRecord;
class CVXFont;

class CvxPropertyEncoderBase : public CvxPropCoderBase {
public:
    // Encoder kinds (the report's save kinds).
    enum : int32_t { kPlainJson = 2, kScrambledJson = 3 };

    ~CvxPropertyEncoderBase() override;

    // Moves the written text into `out` and leaves the output empty, so the next document
    // starts from an empty text. The scrambled encoder gives the scrambled form.
    virtual void GetResultText(std::u16string& out);

    // ---- Writers (the item operations below call them)
    // A quoted name and ":" (only when `name` is not null), "{", a new line, a new level.
    virtual void WriteObjectPropBegin(const char16_t* name) = 0;
    // The quoted name, ":", "[", a new line, a new level.
    virtual void WriteArrayPropBegin(std::u16string_view name) = 0;
    // "{", a new line, a new level.
    virtual void WriteObjectBegin() = 0;
    // "}" / "]" and the level is closed.
    virtual void WriteObjectEnd() = 0;
    virtual void WriteArrayEnd() = 0;
    // An array element addressed by an index ("index") or a cell ("row", "col").
    virtual void WriteIndexItem(int32_t index) = 0;
    virtual void WriteCellItem(int32_t row, int32_t column) = 0;
    // The name, then the text quoted; tab, line feed, carriage return, quotation mark and
    // backslash are escaped, the other control characters (below U+0020) are written as \u
    // escapes, every other character is written unchanged.
    virtual void WriteString(std::u16string_view name, std::u16string_view text) = 0;
    virtual void WriteText(std::u16string_view name, std::u16string_view text) = 0;
    // Bare true or false.
    virtual void WriteBool(std::u16string_view name, bool value) = 0;
    // At most 4 decimals, trailing zeros and a trailing point removed; 0 for a number that is
    // not finite.
    virtual void WriteFloat(std::u16string_view name, double value) = 0;
    virtual void WriteInteger(std::u16string_view name, int32_t value) = 0;
    // Quoted: the colour's name from the colour-name table, else eight upper-case hexadecimal
    // digits of the 0x00BBGGRR value.
    virtual void WriteColor(std::u16string_view name, uint32_t colour) = 0;
    // Quoted Base64 text of the bytes.
    virtual void WriteBinary(std::u16string_view name, const void* bytes, int32_t length) = 0;
    // Quoted without escaping (enumeration names).
    virtual void WriteRawString(std::u16string_view name, std::u16string_view text) = 0;
    // Quoted and in square brackets (flag sets).
    virtual void WriteBracketed(std::u16string_view name, std::u16string_view text) = 0;
    // Between items of a level: "," and a new line once the level holds an item; marks the
    // level as holding one otherwise. Nothing when no level is open.
    virtual void WriteSeparator() = 0;
    // A new line when the innermost level holds an item.
    virtual void WriteLineEndIfNeeded() = 0;

    // ---- Item operations: the separator and, in pretty mode, the indentation, then the writer.
    void EncodeBool(std::u16string_view name, bool value);
    void EncodeInteger(std::u16string_view name, int32_t value);
    // A number that is not finite writes nothing at all.
    void EncodeFloat(std::u16string_view name, double value);
    void EncodeColor(std::u16string_view name, uint32_t colour);
    // Also an empty text (two quotation marks).
    void EncodeString(std::u16string_view name, std::u16string_view text);
    // An empty text writes nothing at all (no separator).
    void EncodeStringIfNotEmpty(std::u16string_view name, std::u16string_view text);
    // The value's name in the table; a value without a name writes nothing at all.
    void EncodeEnum(std::u16string_view name, const EnumTable& table, int32_t value);
    // "[" names joined by "|" "]"; an empty set gives two brackets.
    void EncodeBitSet(std::u16string_view name, const EnumTable& table, int32_t bits);
    void EncodeBinary(std::u16string_view name, const void* bytes, int32_t length);
    // An unnamed object (array element or the document's root).
    void BeginObject();
    // A named object; a null name gives an unnamed one.
    void BeginObjectProp(const char16_t* name);
    void BeginArrayProp(std::u16string_view name);
    void EncodeIndexItem(int32_t index);
    void EncodeCellItem(int32_t row, int32_t column);
    void EndObject();
    void EndArray();
    // The font sub-object of a font object: its pending data applied and its font resolved
    // first; written from the resolved font.
    void EncodeFont(CVXFont& font, std::u16string_view name);
    // The font sub-object of a record; only the values that differ from the defaults.
    void EncodeFontData(const VXFontRecord& record, std::u16string_view name);

    int32_t GetEncoderKind() const { return kind_; }
    bool IsPretty() const { return pretty_; }
    // The text written so far.
    const std::u16string& GetOutput() const { return out_; }
    // The indentation, in tabs. A sub-report writes its embedded report from the left margin
    // and then restores the indentation.
    size_t GetIndentLevel() const { return indent_.size(); }
    void SetIndentLevel(size_t tabs) { indent_.assign(tabs, u'\t'); }

protected:
    explicit CvxPropertyEncoderBase(int32_t kind);

    // The indentation, in pretty mode only.
    void WriteIndent();
    void AddTab();
    void RemoveTab();

    int32_t kind_;
    bool pretty_;
    std::u16string out_;
    std::u16string indent_;
};

class CvxPropertyEncoderJsonBase : public CvxPropertyEncoderBase {
public:
    void WriteObjectPropBegin(const char16_t* name) override;
    void WriteArrayPropBegin(std::u16string_view name) override;
    void WriteObjectBegin() override;
    void WriteObjectEnd() override;
    void WriteArrayEnd() override;
    void WriteIndexItem(int32_t index) override;
    void WriteCellItem(int32_t row, int32_t column) override;
    void WriteString(std::u16string_view name, std::u16string_view text) override;
    void WriteText(std::u16string_view name, std::u16string_view text) override;
    void WriteBool(std::u16string_view name, bool value) override;
    void WriteFloat(std::u16string_view name, double value) override;
    void WriteInteger(std::u16string_view name, int32_t value) override;
    void WriteColor(std::u16string_view name, uint32_t colour) override;
    void WriteBinary(std::u16string_view name, const void* bytes, int32_t length) override;
    void WriteRawString(std::u16string_view name, std::u16string_view text) override;
    void WriteBracketed(std::u16string_view name, std::u16string_view text) override;
    void WriteSeparator() override;
    void WriteLineEndIfNeeded() override;

    // A line feed; the scrambled encoder writes nothing.
    virtual void WriteNewLine();
    // The quoted name (escaped as texts are) and ":" (no space); the scrambled encoder codes the
    // name.
    virtual void WritePropName(std::u16string_view name);

    // The number of open levels.
    size_t GetLevelCount() const { return levels_.size(); }

protected:
    using CvxPropertyEncoderBase::CvxPropertyEncoderBase;

    void OpenLevel() { levels_.push_back(0); }
    void CloseLevel() {
        if (!levels_.empty()) levels_.pop_back();
    }
    void WriteQuoted(std::u16string_view text);
    void WriteEscaped(std::u16string_view text);

    // One entry per open object or array: set once the level holds an item.
    std::vector<uint8_t> levels_;
};

class CvxPropertyEncoderJsonPure : public CvxPropertyEncoderJsonBase {
public:
    CvxPropertyEncoderJsonPure();
};

// Compact JSON with coded keys, scrambled by GetResultText.
class CvxPropertyEncoderJsonWR : public CvxPropertyEncoderJsonBase {
public:
    CvxPropertyEncoderJsonWR();

    void GetResultText(std::u16string& out) override;
    void WriteNewLine() override;
    void WritePropName(std::u16string_view name) override;
};

// The swap list of a scrambled text: a pair count below plainLength / 100, limited to 8..35,
// and positions from 1 to below the smaller of plainLength / 2 and the scrambled body's length,
// so every position lies inside the body and the body keeps its first character (no pair at all
// for a body shorter than two characters). No position holds half of a surrogate pair: a pair
// torn apart could not be written as UTF-8 (a position drawn on one is drawn again, and a pair
// that finds no other unit after a few draws is left out). The same seed gives the same list.
std::vector<VXScrambleSwap> DrawScrambleSwaps(size_t plainLength, std::u16string_view body,
                                              uint32_t seed);

// Writes a font sub-object when the font has one of its own.
void EncodeOwnFont(CvxPropertyEncoderBase& e, CVXFont& font, const char16_t* name);

}  // namespace vexil
