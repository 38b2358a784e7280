/*
 * Builds a template document as JSON text in out_. Callers use the Encode, Begin and End methods
 * of the base class, which fix the sequence of separator, indent and item, while the virtual Write
 * methods of the JSON classes supply the characters. Two pieces of state run alongside the text:
 * levels_ tells whether the innermost open object or array already holds an item, and indent_
 * holds the current tabs. Every Begin therefore needs its matching End before GetResultText takes
 * the text. The scrambled form writes short key codes without line breaks and scrambles the whole
 * text at that last step.
 */
#include "engine/model/template/encoder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/json.h"
#include "core/strings.h"
#include "engine/model/values/colornames.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/values/font.h"

namespace vexil {

namespace {

// Defaults of the font sub-object.
constexpr double kDefaultFontPoint = 9.75;

// Pair counts of the swap list.
constexpr size_t kMinSwapPairs = 8;
constexpr size_t kMaxSwapPairs = 35;

// The step through unsigned char keeps a char of 0x80 or above from being sign-extended into
// 0xFFxx where char is signed.
void AppendAscii(std::u16string& out, const std::string& text) {
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

}  // namespace

// ---- CvxPropertyEncoderBase -------------------------------------------------------------------

CvxPropertyEncoderBase::CvxPropertyEncoderBase(int32_t kind)
    : kind_(kind), pretty_(kind != kScrambledJson) {}

CvxPropertyEncoderBase::~CvxPropertyEncoderBase() = default;

// Hands the text over and empties out_, since a moved-from string has no specified content. The
// levels and the indent are not reset here, so another document can follow only once all objects
// and arrays are closed.
void CvxPropertyEncoderBase::GetResultText(std::u16string& out) {
    out = std::move(out_);
    out_.clear();
}

void CvxPropertyEncoderBase::WriteIndent() {
    if (pretty_) out_ += indent_;
}

void CvxPropertyEncoderBase::AddTab() {
    if (pretty_) indent_.push_back(u'\t');
}

void CvxPropertyEncoderBase::RemoveTab() {
    if (pretty_ && !indent_.empty()) indent_.pop_back();
}

// The order matters in all these methods: the separator ends the previous item's line, the indent
// starts the new one, and then the item is written.
void CvxPropertyEncoderBase::EncodeBool(std::u16string_view name, bool value) {
    WriteSeparator();
    WriteIndent();
    WriteBool(name, value);
}

void CvxPropertyEncoderBase::EncodeInteger(std::u16string_view name, int32_t value) {
    WriteSeparator();
    WriteIndent();
    WriteInteger(name, value);
}

void CvxPropertyEncoderBase::EncodeFloat(std::u16string_view name, double value) {
    // JSON has no text for infinity or NaN, and the reader refuses such a value: the key is left
    // out, so the property reads back as its default.
    if (!std::isfinite(value)) return;
    // The separator comes after the test above because it writes a comma or marks the level as
    // filled; a value dropped later would leave a stray comma.
    WriteSeparator();
    WriteIndent();
    WriteFloat(name, value);
}

void CvxPropertyEncoderBase::EncodeColor(std::u16string_view name, uint32_t colour) {
    WriteSeparator();
    WriteIndent();
    WriteColor(name, colour);
}

void CvxPropertyEncoderBase::EncodeString(std::u16string_view name, std::u16string_view text) {
    WriteSeparator();
    WriteIndent();
    WriteText(name, text);
}

void CvxPropertyEncoderBase::EncodeStringIfNotEmpty(std::u16string_view name,
                                                    std::u16string_view text) {
    // Returns before the separator, so an empty text leaves no trace in the output.
    if (text.empty()) return;
    WriteSeparator();
    WriteIndent();
    WriteString(name, text);
}

void CvxPropertyEncoderBase::EncodeEnum(std::u16string_view name, const EnumTable& table,
                                        int32_t value) {
    const char16_t* valueName = LookupEnumName(value, table);
    // A value without a name in the table is left out, again before any separator is written.
    if (!valueName) return;
    WriteSeparator();
    WriteIndent();
    WriteRawString(name, valueName);
}

// The item is written even when no bit is set, unlike an enumeration value without a name.
void CvxPropertyEncoderBase::EncodeBitSet(std::u16string_view name, const EnumTable& table,
                                          int32_t bits) {
    WriteSeparator();
    WriteIndent();
    WriteBracketed(name, BuildBitSetText(table, bits));
}

void CvxPropertyEncoderBase::EncodeBinary(std::u16string_view name, const void* bytes,
                                          int32_t length) {
    WriteSeparator();
    WriteIndent();
    WriteBinary(name, bytes, length);
}

void CvxPropertyEncoderBase::BeginObject() {
    WriteSeparator();
    WriteIndent();
    WriteObjectBegin();
    // The tab is added after the opening brace, so the brace keeps the outer indent and the
    // members stand one deeper.
    AddTab();
}

void CvxPropertyEncoderBase::BeginObjectProp(const char16_t* name) {
    WriteSeparator();
    WriteIndent();
    WriteObjectPropBegin(name);
    AddTab();
}

void CvxPropertyEncoderBase::BeginArrayProp(std::u16string_view name) {
    WriteSeparator();
    WriteIndent();
    WriteArrayPropBegin(name);
    AddTab();
}

// Opens an array element and leaves it open: the element's other items follow, and the caller
// finishes with EndObject, which takes back the tab added here.
void CvxPropertyEncoderBase::EncodeIndexItem(int32_t index) {
    WriteSeparator();
    WriteIndent();
    WriteIndexItem(index);
    AddTab();
}

void CvxPropertyEncoderBase::EncodeCellItem(int32_t row, int32_t column) {
    WriteSeparator();
    WriteIndent();
    WriteCellItem(row, column);
    AddTab();
}

// The tab goes first, so that the brace lines up with the line that opened the object. The line
// end must be decided before WriteObjectEnd closes the level, because it depends on that level's
// flag.
void CvxPropertyEncoderBase::EndObject() {
    RemoveTab();
    WriteLineEndIfNeeded();
    WriteIndent();
    WriteObjectEnd();
}

void CvxPropertyEncoderBase::EndArray() {
    RemoveTab();
    WriteLineEndIfNeeded();
    WriteIndent();
    WriteArrayEnd();
}

void CvxPropertyEncoderBase::EncodeFont(CVXFont& font, std::u16string_view name) {
    const marvane::CmvFont* resolved = font.GetEffectiveFont();
    VXFontRecord record;
    // Without an effective font the record keeps its initial values, and the sub-object is still
    // written.
    if (resolved) {
        record.name = resolved->faceName;
        record.point = resolved->size;
        record.bold = resolved->bold;
        record.italic = resolved->italic;
        record.underline = resolved->underline;
        record.strikeout = resolved->strikeout;
        record.charset = resolved->charset;
        // A face that is bold or italic by itself ("Arial Black", an italic-only family) makes
        // the font bold or italic.
        if (const marvane::FontFace* face = resolved->GetFontFace()) {
            if (FT_Face ft = face->ftFace()) {
                if (ft->style_flags & FT_STYLE_FLAG_BOLD) record.bold = true;
                if (ft->style_flags & FT_STYLE_FLAG_ITALIC) record.italic = true;
            }
        }
    }
    EncodeFontData(record, name);
}

void CvxPropertyEncoderBase::EncodeFontData(const VXFontRecord& record, std::u16string_view name) {
    WriteSeparator();
    WriteIndent();
    // The view need not end in a null character, but WriteObjectPropBegin takes a null-terminated
    // name, hence the copy.
    std::u16string objectName(name);
    WriteObjectPropBegin(objectName.c_str());
    AddTab();
    EncodeStringIfNotEmpty(u"Name", record.name);
    // Values equal to the defaults are left out. The exact comparison works because 9.75 has an
    // exact binary form; a size of 9.7 would be written.
    if (record.point != kDefaultFontPoint) EncodeFloat(u"Point", record.point);
    if (record.bold) EncodeBool(u"Bold", true);
    if (record.italic) EncodeBool(u"Italic", true);
    if (record.underline) EncodeBool(u"Underline", true);
    if (record.strikeout) EncodeBool(u"Strikethrough", true);
    if (record.charset != 0) EncodeInteger(u"Charset", record.charset);
    RemoveTab();
    WriteLineEndIfNeeded();
    WriteIndent();
    WriteObjectEnd();
}

// ---- CvxPropertyEncoderJsonBase ---------------------------------------------------------------

void CvxPropertyEncoderJsonBase::WriteNewLine() {
    out_.push_back(u'\n');
}

void CvxPropertyEncoderJsonBase::WritePropName(std::u16string_view name) {
    WriteEscaped(name);
    out_.push_back(u':');
}

// Adds quotes without escaping, so the text must hold no quote, backslash or control character. It
// serves colour texts and enumeration names; free text goes through WriteEscaped.
void CvxPropertyEncoderJsonBase::WriteQuoted(std::u16string_view text) {
    out_.push_back(u'"');
    out_ += text;
    out_.push_back(u'"');
}

void CvxPropertyEncoderJsonBase::WriteEscaped(std::u16string_view text) {
    // Other control characters go as \u escapes: JSON allows none of them bare.
    out_.push_back(u'"');
    marvane::AppendJsonEscaped(out_, text);
    out_.push_back(u'"');
}

// A null name gives an unnamed object. The name goes through WriteEscaped and not WritePropName,
// so the scrambled form keeps object names in full and shortens only those of name-value items;
// array names are treated likewise.
void CvxPropertyEncoderJsonBase::WriteObjectPropBegin(const char16_t* name) {
    if (name) {
        WriteEscaped(name);
        out_.push_back(u':');
    }
    out_.push_back(u'{');
    WriteNewLine();
    OpenLevel();
}

void CvxPropertyEncoderJsonBase::WriteArrayPropBegin(std::u16string_view name) {
    WriteEscaped(name);
    out_ += u":[";
    WriteNewLine();
    OpenLevel();
}

void CvxPropertyEncoderJsonBase::WriteObjectBegin() {
    out_.push_back(u'{');
    WriteNewLine();
    OpenLevel();
}

void CvxPropertyEncoderJsonBase::WriteObjectEnd() {
    out_.push_back(u'}');
    CloseLevel();
}

void CvxPropertyEncoderJsonBase::WriteArrayEnd() {
    out_.push_back(u']');
    CloseLevel();
}

// The inner AddTab and RemoveTab cancel out and only indent the "index" line; the lasting tab is
// added by EncodeIndexItem. The separator writes no comma here but marks the new level as filled,
// so the next item gets one.
void CvxPropertyEncoderJsonBase::WriteIndexItem(int32_t index) {
    WriteObjectBegin();
    AddTab();
    WriteSeparator();
    WriteIndent();
    out_ += u"\"index\":";
    out_ += marvane::IntToString(index);
    RemoveTab();
}

// For row 2 and column 3 the scrambled form gives {"row":2,"col":3 with the brace still open. The
// first separator only marks the level, the second writes the comma.
void CvxPropertyEncoderJsonBase::WriteCellItem(int32_t row, int32_t column) {
    WriteObjectBegin();
    AddTab();
    WriteSeparator();
    WriteIndent();
    out_ += u"\"row\":";
    out_ += marvane::IntToString(row);
    WriteSeparator();
    WriteIndent();
    out_ += u"\"col\":";
    out_ += marvane::IntToString(column);
    RemoveTab();
}

void CvxPropertyEncoderJsonBase::WriteString(std::u16string_view name, std::u16string_view text) {
    WritePropName(name);
    WriteEscaped(text);
}

void CvxPropertyEncoderJsonBase::WriteText(std::u16string_view name, std::u16string_view text) {
    WriteString(name, text);
}

void CvxPropertyEncoderJsonBase::WriteBool(std::u16string_view name, bool value) {
    WritePropName(name);
    out_ += value ? u"true" : u"false";
}

void CvxPropertyEncoderJsonBase::WriteFloat(std::u16string_view name, double value) {
    WritePropName(name);
    // EncodeFloat drops infinity and NaN beforehand; for a direct call the 0 keeps the JSON valid.
    out_ += std::isfinite(value) ? marvane::DoubleToString(value, 4) : std::u16string(u"0");
}

void CvxPropertyEncoderJsonBase::WriteInteger(std::u16string_view name, int32_t value) {
    WritePropName(name);
    out_ += marvane::IntToString(value);
}

void CvxPropertyEncoderJsonBase::WriteColor(std::u16string_view name, uint32_t colour) {
    WritePropName(name);
    WriteQuoted(ColorToTemplateText(colour));
}

void CvxPropertyEncoderJsonBase::WriteBinary(std::u16string_view name, const void* bytes,
                                             int32_t length) {
    WritePropName(name);
    out_.push_back(u'"');
    AppendAscii(out_, marvane::Base64Encode(bytes, length));
    out_.push_back(u'"');
}

void CvxPropertyEncoderJsonBase::WriteRawString(std::u16string_view name,
                                                std::u16string_view text) {
    WritePropName(name);
    WriteQuoted(text);
}

void CvxPropertyEncoderJsonBase::WriteBracketed(std::u16string_view name,
                                                std::u16string_view text) {
    WritePropName(name);
    out_ += u"\"[";
    out_ += text;
    out_ += u"]\"";
}

// The first item of a level only sets its flag, and later ones write a comma first, so no comma
// ever follows the last item. Outside any level, as at the document root, nothing is written.
void CvxPropertyEncoderJsonBase::WriteSeparator() {
    if (levels_.empty()) return;
    if (levels_.back()) {
        out_.push_back(u',');
        WriteNewLine();
    } else {
        levels_.back() = 1;
    }
}

// An empty object or array needs no line end here, since its opening has already written one.
void CvxPropertyEncoderJsonBase::WriteLineEndIfNeeded() {
    if (!levels_.empty() && levels_.back()) WriteNewLine();
}

CvxPropertyEncoderJsonPure::CvxPropertyEncoderJsonPure() : CvxPropertyEncoderJsonBase(kPlainJson) {}

// ---- The scrambled form ----------------------------------------------------------------------

CvxPropertyEncoderJsonWR::CvxPropertyEncoderJsonWR() : CvxPropertyEncoderJsonBase(kScrambledJson) {}

// Being empty, this override also strips the line breaks from separators and openings, which all
// go through it.
void CvxPropertyEncoderJsonWR::WriteNewLine() {}

void CvxPropertyEncoderJsonWR::WritePropName(std::u16string_view name) {
    const char16_t* code = FindTemplateKeyCode(name);
    // A name without a code is written in full.
    CvxPropertyEncoderJsonBase::WritePropName(code ? std::u16string_view(code) : name);
}

void CvxPropertyEncoderJsonWR::GetResultText(std::u16string& out) {
    std::u16string plain = std::move(out_);
    out_.clear();
    std::random_device device;
    // A fresh seed for each call means that the same document usually gives a different scrambled
    // text each time.
    std::vector<VXScrambleSwap> swaps =
        DrawScrambleSwaps(plain.size(), ScrambledBody(plain), device());
    out = ScrambleTemplateText(plain, swaps);
}

std::vector<VXScrambleSwap> DrawScrambleSwaps(size_t plainLength, std::u16string_view body,
                                              uint32_t seed) {
    std::vector<VXScrambleSwap> swaps;
    // Positions are drawn below half the plain text's length, and never past the body (which a
    // very repetitive text packs below that). The body's first character stays in place: a "["
    // moved there would be read as one more pair of the swap list.
    size_t bound = std::min({plainLength / 2, body.size(), static_cast<size_t>(INT32_MAX)});
    // With a bound below 2 only position 0 would remain, and the draw below would take a remainder
    // by zero.
    if (bound < 2) return swaps;
    std::mt19937 random(seed);
    size_t countBound = plainLength / 100;
    // A text of 5000 characters gives a bound of 50, so a draw from 0 to 49 that is then clamped
    // to 8 to 35. Below 1000 characters the draw is at most 8, so the count is 8; below 100 the
    // test avoids a remainder by zero.
    size_t count = countBound ? random() % countBound : 0;
    count = std::clamp(count, kMinSwapPairs, kMaxSwapPairs);
    // Surrogates keep their places (the swaps exchange only other units, so the places of the
    // surrogates are those of the unswapped body): each stays beside its other half.
    auto draw = [&](int32_t& position) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            // Gives 1 to bound - 1: a plain text of 300 with a body of 400 has the bound 150 and
            // positions 1 to 149. The INT32_MAX limit in the bound makes the cast below lossless.
            const size_t at = 1 + random() % (bound - 1);
            if (body[at] < 0xD800 || body[at] > 0xDFFF) {
                position = static_cast<int32_t>(at);
                return true;
            }
        }
        return false;
    };
    swaps.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        VXScrambleSwap s;
        // A pair is dropped when either position meets surrogates in all 16 attempts, so the list
        // can be shorter than count, even empty. The two positions may coincide, and a position
        // may recur in later pairs.
        if (draw(s.x) && draw(s.y)) swaps.push_back(s);
    }
    return swaps;
}

}  // namespace vexil
