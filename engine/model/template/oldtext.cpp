/*
 * Breaks the template text into lines and presents each line as one item to the reading loops of
 * the base class. TakeLine moves cursor_ past the next line that is not blank and keeps its
 * trimmed copy in line_; Next splits that copy into name_ and value_ and sets lineKind_, which the
 * item tests check together with value_. Binary data is the exception to one line per item:
 * ReadBinary pulls further lines through TakeLine, so it has to run while its count line is
 * current, and the following Next starts behind the data block.
 */
#include "engine/model/template/oldtext.h"

#include <cstring>
#include <exception>
#include <string_view>

#include "core/encodings.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"

namespace vexil {

using marvane::CmvMemory;

namespace {

// Binary data lines: 48 bytes of hexadecimal digits, or 128 characters of Base64 text.
constexpr int64_t kHexBytesPerLine = 48;
// A multiple of four, so a full line holds whole Base64 groups: 128 characters carry 96 bytes.
constexpr int64_t kBase64CharsPerLine = 128;

inline bool IsBlankOrTab(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The result is a view into the same characters, which lets TakeLine derive lineStart_ and
// lineEnd_ from it.
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
    return text;
}

// A hexadecimal digit as the older writer read it: upper-case letters only; other characters
// give wrong values but no error.
inline unsigned HexDigitOf(char16_t c) {
    // 48 is the code of '0'. 'A' is 65, so 65 - 55 gives 10, and 'F' gives 15.
    return c <= u'9' ? static_cast<unsigned>(c - 48) : static_cast<unsigned>(c - 55);
}

}  // namespace

CvxPropertyDecoderMarvane::CvxPropertyDecoderMarvane() : CvxPropertyDecoderDocBase(kTextForm, 7) {}

// The line marks are taken from cursor_ after the base call; line_ stays empty until TakeLine
// runs.
void CvxPropertyDecoderMarvane::SetText(const char16_t* text, size_t length) {
    CvxPropertyDecoderDocBase::SetText(text, length);
    lineStart_ = lineEnd_ = cursor_;
    line_.clear();
    lineKind_ = kLineOther;
}

// One routine serves saving and restoring. The line kind has to travel with the line, or the item
// tests would judge a restored position by the kind of a line read later.
void CvxPropertyDecoderMarvane::TransferReadingState(ReadingState& state, bool save) {
    CvxPropertyDecoderDocBase::TransferReadingState(state, save);
    TransferField(lineStart_, state.markStart, save);
    TransferField(lineEnd_, state.markEnd, save);
    TransferField(line_, state.markText, save);
    TransferField(lineKind_, state.markKind, save);
}

bool CvxPropertyDecoderMarvane::TakeLine() {
    while (cursor_ && cursor_ < end_) {
        const char16_t* start = cursor_;
        const char16_t* p = start;
        while (p < end_ && *p != u'\r' && *p != u'\n') ++p;
        // A line ends at CR, LF, or CR followed by LF.
        const char16_t* next = p;
        // At the end of the text there is no break to skip, so a last line without one is still
        // delivered.
        if (next < end_) {
            bool cr = *next == u'\r';
            ++next;
            if (cr && next < end_ && *next == u'\n') ++next;
        }
        // Moved before the blank test, so that skipping a blank line still makes progress.
        cursor_ = next;
        std::u16string_view line =
            Trimmed(std::u16string_view(start, static_cast<size_t>(p - start)));
        if (line.empty()) continue;
        lineStart_ = line.data();
        lineEnd_ = line.data() + line.size();
        line_.assign(line);
        return true;
    }
    // The marks collapse to an empty range, so no part of the previous line remains current.
    line_.clear();
    lineStart_ = lineEnd_ = cursor_;
    return false;
}

// The equals sign is looked for before the space, so a line such as "Object a=b" is a name and a
// value, not a keyword.
bool CvxPropertyDecoderMarvane::Next() {
    lineKind_ = kLineOther;
    if (!TakeLine()) {
        // The end of the text: no item.
        value_.clear();
        return true;
    }
    std::u16string_view line = line_;
    // The first equals sign splits the line and later ones belong to the value: "Text = a=b" gives
    // the name "Text" and the value "a=b".
    size_t eq = line.find(u'=');
    if (eq != std::u16string_view::npos) {
        name_.assign(Trimmed(line.substr(0, eq)));
        // Outer spaces go before the quotation marks do, so spaces inside the quotes survive. A
        // lone quotation mark gives an empty value.
        std::u16string_view value = line.substr(eq + 1);
        while (!value.empty() && value.front() == u' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == u' ') value.remove_suffix(1);
        // A quoted value loses its first and last characters.
        if (!value.empty() && value.front() == u'\'')
            value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::u16string_view();
        value_.assign(value);
        lineKind_ = kLineNameValue;
        return true;
    }
    // The first space ends the keyword and the rest is the name, inner spaces included: "Object
    // Title Box" gives "Object" and "Title Box".
    size_t space = line.find(u' ');
    if (space == std::u16string_view::npos) {
        // A keyword alone; the current name stays.
        value_.assign(line);
        return true;
    }
    value_.assign(line.substr(0, space));
    name_.assign(Trimmed(line.substr(space + 1)));
    return true;
}

std::u16string CvxPropertyDecoderMarvane::GetCurrentText() const {
    return line_;
}

// The kind is tested as well as the word, because a property may hold the same text: "Name =
// Object" also leaves "Object" in value_. The three tests below follow the same rule.
bool CvxPropertyDecoderMarvane::IsObjectProp() const {
    return lineKind_ == kLineOther && value_ == u"Object";
}

bool CvxPropertyDecoderMarvane::IsArrayProp() const {
    return lineKind_ == kLineOther && value_ == u"Items";
}

bool CvxPropertyDecoderMarvane::IsItemBegin() const {
    return lineKind_ == kLineOther && value_ == u"Item";
}

bool CvxPropertyDecoderMarvane::IsEnd() const {
    return lineKind_ == kLineOther && value_ == u"End";
}

bool CvxPropertyDecoderMarvane::ReadIndexItem(int32_t& index) {
    if (lineKind_ != kLineOther || value_.size() < 5 || value_.compare(0, 5, u"Item[") != 0)
        return false;
    // Offset 5 is the first character behind "Item["; a plain "Item" is too short and was refused
    // above.
    index = marvane::StrToInt(value_.c_str() + 5);
    return true;
}

bool CvxPropertyDecoderMarvane::ReadCellItem(int32_t& row, int32_t& column) {
    if (lineKind_ != kLineOther || value_.size() < 5 || value_.compare(0, 5, u"Item[") != 0)
        return false;
    size_t comma = value_.find(u',', 5);
    // Refused before either output is written. In "Item[2,3]" the comma is at offset 6, so the row
    // is read from offset 5 and the column from offset 7.
    if (comma == std::u16string::npos) return false;
    row = marvane::StrToInt(value_.c_str() + 5);
    column = marvane::StrToInt(value_.c_str() + comma + 1);
    return true;
}

bool CvxPropertyDecoderMarvane::ValueAsBool() const {
    return value_ == u"T";
}

void CvxPropertyDecoderMarvane::ValueAsString(std::u16string& out) const {
    if (value_.empty()) return;
    if (formatVersion_ < 4) {
        out = value_;
        return;
    }
    std::u16string text;
    text.reserve(value_.size());
    for (size_t i = 0; i < value_.size(); ++i) {
        char16_t c = value_[i];
        // A backslash at the very end has no partner and is kept as it is.
        if (c != u'\\' || i + 1 >= value_.size()) {
            text.push_back(c);
            continue;
        }
        char16_t n = value_[++i];
        text.push_back(n == u'\\' ? u'\\' : n == u'r' ? u'\r' : u'\n');
    }
    out.swap(text);
}

// Exceptions, such as a failed allocation, are reported and become false, so they do not leave the
// reading loop's call.
bool CvxPropertyDecoderMarvane::ValueAsBinary(CmvMemory& out) {
    try {
        return ReadBinary(out);
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "DecoderMarvane::ValueAsBinary");
    } catch (...) {
        marvane::ShowUnknownTaskException("DecoderMarvane::ValueAsBinary");
    }
    return false;
}

bool CvxPropertyDecoderMarvane::ReadBinary(CmvMemory& out) {
    // Held in 64 bits, so that 2 * n and -n cannot overflow for an extreme 32-bit count.
    const int64_t n = marvane::StrToInt(value_.c_str());
    if (n == 0) {
        out.Free();
        return true;
    }
    // What the text still holds bounds what the data lines can hold: an announced count that
    // the rest of the text cannot carry is refused before anything is allocated.
    const int64_t left = cursor_ && end_ ? static_cast<int64_t>(end_ - cursor_) : 0;
    if (n > 0) {
        if (left < 2 * n) return false;
        CmvMemory block(static_cast<int32_t>(n));
        // Data lines may be short or run out early; the bytes they do not supply stay zero.
        std::memset(block.data(), 0, static_cast<size_t>(n));
        int64_t stored = 0;
        // Rounded up: 48 bytes take one line, 49 take two.
        const int64_t lines = (n - 1) / kHexBytesPerLine + 1;
        for (int64_t l = 0; l < lines && TakeLine(); ++l) {
            // Stops at n bytes however long the line is, which keeps the writes inside the block;
            // an odd last digit is ignored.
            for (size_t i = 0; i + 1 < line_.size() && stored < n; i += 2)
                block.data()[stored++] =
                    static_cast<uint8_t>((HexDigitOf(line_[i]) << 4) | HexDigitOf(line_[i + 1]));
        }
        // The block passes to the caller only here, so a refusal or exception while reading leaves
        // the caller's memory as it was.
        out.Attach(block.Detach(), static_cast<int32_t>(n));
        return true;
    }
    const int64_t count = -n;
    // Four characters for each started group of three bytes: 100 bytes need 136 characters, hence
    // two lines.
    const int64_t length = 4 * ((count + 2) / 3);
    if (left < length) return false;
    std::string text;
    text.reserve(static_cast<size_t>(length));
    const int64_t lines = (length - 1) / kBase64CharsPerLine + 1;
    for (int64_t l = 0; l < lines && TakeLine(); ++l)
        for (size_t i = 0; i < line_.size() && static_cast<int64_t>(text.size()) < length; ++i)
            text.push_back(static_cast<char>(line_[i]));
    return marvane::Base64Decode(text.data(), static_cast<int>(text.size()), out);
}

}  // namespace vexil
