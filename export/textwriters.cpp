// The text and CSV writers of the cell export.
#include "export/textwriters.h"

#include <algorithm>
#include <cstdint>

#include "core/encodings.h"
#include "core/files.h"
#include "core/format.h"
#include "core/memory.h"
#include "core/package.h"
#include "engine/model/report/exportoption.h"

namespace vexil {

namespace {

// Grid units a character of the text export takes (the page engine's cell unit).
constexpr int32_t kCharUnit = 2048;
constexpr int32_t kTabWidth = 8;

// An alignment found neither here nor in IsCentre is laid out as right-aligned by the text writer.
bool IsLeft(uint8_t alignment) {
    return alignment == 17 || alignment == 33 || alignment == 65;
}

bool IsCentre(uint8_t alignment) {
    return alignment == 18 || alignment == 34 || alignment == 66;
}

}  // namespace

CvxE2PlainTextWriter::CvxE2PlainTextWriter(CVXE2CellOption& option,
                                           marvane::CmvBinDataPackage& output)
    : CvxE2CellWriter(option, output, false, false, false) {}

// The call goes to the derived writer's EndRow, so a page break also clears that writer's row
// state, not just adds a line end.
void CvxE2PlainTextWriter::PageBreak() {
    EndRow();
}

std::u16string_view CvxE2PlainTextWriter::CellText() const {
    const std::u16string_view text = currentCell().Text();
    if (text == marvane::kNumberNotFiniteText) return {};
    return text;
}

void CvxE2PlainTextWriter::EndDocument() {
    if (text_.empty()) text_ = u"\r\r";
    // Half of a surrogate pair (a program's text) has no encoding: it is written as U+FFFD, as
    // the other exports write it, instead of failing the whole export.
    marvane::ReplaceUnpairedSurrogates(text_);
    marvane::CmvMemory bytes;
    marvane::EncodeTextToMemory(text_.data(), static_cast<int>(text_.size()), textEncode_, bytes);
    output().AttachMemory(bytes);
}

// ---- Text -------------------------------------------------------------------------------------

CvxE2TXTWriter::CvxE2TXTWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output)
    : CvxE2PlainTextWriter(option, output) {}

// With an option object of another kind the defaults stay: tabs on and TextEncode 2.
void CvxE2TXTWriter::ApplyOptions() {
    CvxE2CellWriter::ApplyOptions();
    if (CVXE2TXTOption* text = option().GetAsE2TXTOption()) {
        usingTabChar_ = text->UsingTabChar;
        textEncode_ = text->TextEncode;
    }
}

// For example, "Ab" followed by one CJK character takes 1 + 1 + 2 = 4 columns, and a surrogate
// pair takes 4.
int32_t CvxE2TXTWriter::DisplayWidth(std::u16string_view text) {
    int32_t width = 0;
    for (char16_t c : text) width += c >= 128 ? 2 : 1;
    return width;
}

int32_t CvxE2TXTWriter::SpanWidth() const {
    const std::vector<CExportRowInfo>& cols = columns();
    // The loop reads the position after each column, so the last entry can only serve as an end.
    const int32_t last = std::min(endColumn(), static_cast<int32_t>(cols.size()) - 1);
    int64_t width = 0;
    for (int32_t c = std::max(currentColumn(), 0); c < last; ++c) {
        // Each column is rounded down by itself, so a wide span equals the sum of its single
        // columns and rows with different spans stay aligned: three columns of 3000 units give 3
        // characters, not 9000 / 2048 = 4.
        width += (int64_t{cols[size_t(c) + 1].position} - cols[size_t(c)].position) / kCharUnit;
        if (cols[size_t(c)].kind == CExportRowInfo::kFixed) ++width;
    }
    return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX / 4));
}

void CvxE2TXTWriter::WriteEmptyCell() {
    pending_ += SpanWidth();
}

void CvxE2TXTWriter::WriteCell() {
    const int32_t span = SpanWidth();
    if (span <= 0) return;
    const std::u16string_view text = CellText();
    const int32_t width = DisplayWidth(text);
    const uint8_t alignment = currentCell().Alignment();
    // With span 20 and width 6, lead is 0 for left, 14 / 2 - 1 = 6 for centre and 13 for right. It
    // goes negative when the text is too wide.
    const int32_t lead = IsLeft(alignment)    ? 0
                         : IsCentre(alignment) ? (span - width) / 2 - 1
                                               : span - width - 1;
    pending_ += lead;
    if (!text.empty()) {
        if (pending_ != 0) {
            // A tab advances a full 8 columns only from a tab stop, so spaces fill up to the next
            // stop first. At column 5 with 20 blanks owed: 3 spaces, 2 tabs, 1 space, ending at
            // column 25. A negative debt goes wholly into first, which leaves tabs and rest at 0
            // and writes nothing.
            const int32_t toTab = column_ % kTabWidth == 0 ? 0 : kTabWidth - column_ % kTabWidth;
            const int32_t first = std::min(toTab, pending_);
            const int32_t tabs = usingTabChar_ ? (pending_ - first) / kTabWidth : 0;
            const int32_t rest = pending_ - kTabWidth * tabs - first;
            if (first > 0) text_.append(size_t(first), u' ');
            if (tabs > 0) text_.append(size_t(tabs), u'\t');
            if (rest > 0) text_.append(size_t(rest), u' ');
            column_ += pending_;
            pending_ = 0;
        }
        text_ += text;
        column_ += width;
    }
    // Lead, width and this remainder add up to the span, so an empty text owes exactly what an
    // empty cell would. A left-aligned text of 9 in a span of 5 leaves -4, which shortens the next
    // gap.
    pending_ += span - width - lead;
}

void CvxE2TXTWriter::EndRow() {
    text_ += u"\r\n";
    column_ = 0;
    pending_ = 0;
}

// ---- CSV --------------------------------------------------------------------------------------

CvxE2CSVWriter::CvxE2CSVWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output)
    : CvxE2PlainTextWriter(option, output) {}

// An empty QuoteText switches AppendField to quoting only where needed.
void CvxE2CSVWriter::ApplyOptions() {
    CvxE2CellWriter::ApplyOptions();
    if (CVXE2CSVOption* csv = option().GetAsE2CSVOption()) {
        separator_ = csv->DelimiterChar;
        quote_ = csv->QuoteText;
        textEncode_ = csv->TextEncode;
    }
}

// Separators are written ahead of the next field. After field A, an empty span ending on a fixed
// column and then field B give "A",,"B"; if the span ends elsewhere, they give "A","B".
void CvxE2CSVWriter::WriteEmptyCell() {
    if (separatorDue_) text_ += separator_;
    const std::vector<CExportRowInfo>& cols = columns();
    const int32_t end = endColumn();
    // A row's leading empty run is a field of its own wherever it ends, so that the row's
    // first text keeps its column.
    separatorDue_ = currentColumn() == 0 || (end >= 0 && end < static_cast<int32_t>(cols.size()) &&
                                             cols[size_t(end)].kind == CExportRowInfo::kFixed);
}

void CvxE2CSVWriter::AppendField(std::u16string_view text) {
    if (!quote_.empty()) {
        // The quote text inside the field is doubled.
        text_ += quote_;
        size_t at = 0;
        // The search resumes behind each match, so added quotes are not matched again: a"b becomes
        // "a""b".
        for (size_t hit; (hit = text.find(quote_, at)) != std::u16string_view::npos;
             at = hit + quote_.size()) {
            text_.append(text.substr(at, hit + quote_.size() - at));
            text_ += quote_;
        }
        text_.append(text.substr(at));
        text_ += quote_;
        return;
    }
    // An empty separator would be found in every text and force quotes everywhere, hence the
    // check.
    const bool needsQuotes = (!separator_.empty() && text.find(separator_) != text.npos) ||
                             text.find_first_of(u"\"\r\n") != text.npos;
    if (!needsQuotes) {
        text_.append(text);
        return;
    }
    text_ += u'"';
    for (char16_t c : text) {
        if (c == u'"') text_ += u'"';
        text_ += c;
    }
    text_ += u'"';
}

// An empty text still makes a field, written as a pair of quotes when QuoteText is set, so later
// fields keep their place.
void CvxE2CSVWriter::WriteCell() {
    if (separatorDue_) text_ += separator_;
    AppendField(CellText());
    separatorDue_ = true;
}

void CvxE2CSVWriter::EndRow() {
    text_ += u"\r\n";
    // Otherwise the next row would open with a stray separator.
    separatorDue_ = false;
}

std::unique_ptr<CvxE2CellWriter> MakeTXTWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output) {
    return std::make_unique<CvxE2TXTWriter>(option, output);
}

// The option's values take effect only in ApplyOptions; until then the writer uses a comma, double
// quotes and TextEncode 2.
std::unique_ptr<CvxE2CellWriter> MakeCSVWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output) {
    return std::make_unique<CvxE2CSVWriter>(option, output);
}

}  // namespace vexil
