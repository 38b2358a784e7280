// The plain-text writers of the cell export: text (export kind 2) and CSV (kind 6). Both take
// the export cell grid (cellwriter.h) row by row, collect their output as UTF-16 text and encode
// it once at the end, in the option's TextEncode (1 the legacy code page, 2 UTF-8 with
// byte-order mark, 3 UTF-16LE with byte-order mark, 4 UTF-8 without mark), as the only block of
// the output package. An export without any text writes the encoding of two carriage returns.
//
// Text: the cells are laid out in fixed-width character columns that follow their positions on
// the page: one character per 2048 grid units, plus one for each fixed column boundary. A text
// counts one column per UTF-16 unit, two for units of 128 and above (CJK characters fill two
// columns). Left-aligned texts start at their span, right-aligned ones end one column before its
// end, centred ones start one column left of the exact centre; the blanks owed before a text are
// written only when a text follows (no blanks at line ends), with UsingTabChar as tabs to the
// tab stops (every 8 columns) where whole tabs fit. A text wider than its span pushes what
// follows to the right. Rows end with CR LF; with ExportPageBreak a page break is an empty line.
//
// CSV: one line per grid row, one field per written cell; an empty span adds a separator only
// where it ends on a fixed column boundary. Each field is the QuoteText, the text, the
// QuoteText; QuoteText inside the text is doubled, so a reader splitting at the separator
// outside quotes gets the text back. Without a QuoteText, a text that holds the separator, a
// double quote or a line break is put in double quotes (inner ones doubled); others stay bare.
//
// A number that is not finite (NaN, an infinity), which the number pictures write as
// marvane::kNumberNotFiniteText, is written as an empty text; half of a surrogate pair is
// written as U+FFFD.
//
// Failure rules: a text the legacy code page cannot hold fails the export by exception (the
// cell pass reports it and leaves nothing). A writer serves one export on one thread.
#pragma once

#include <memory>
#include <string>

#include "export/cellwriter.h"

namespace vexil {

// What the text and CSV writers share: the text they collect, its encoding, page breaks written
// as row ends, and the encoded text as the output.
class CvxE2PlainTextWriter : public CvxE2CellWriter {
public:
    void PageBreak() override;
    void EndDocument() override;

protected:
    CvxE2PlainTextWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output);
    // The current cell's text to write: empty for a number that is not finite.
    std::u16string_view CellText() const;

    std::u16string text_;
    int32_t textEncode_ = 2;
};

class CvxE2TXTWriter : public CvxE2PlainTextWriter {
public:
    CvxE2TXTWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output);

    void ApplyOptions() override;
    void WriteEmptyCell() override;
    void WriteCell() override;
    void EndRow() override;

    // Columns a text takes: one per UTF-16 unit, two for units of 128 and above.
    static int32_t DisplayWidth(std::u16string_view text);

private:
    // Characters of the current span.
    int32_t SpanWidth() const;

    bool usingTabChar_ = true;
    int32_t column_ = 0;
    // Blanks owed before the next text; negative after a text wider than its span.
    int32_t pending_ = 0;
};

class CvxE2CSVWriter : public CvxE2PlainTextWriter {
public:
    CvxE2CSVWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output);

    void ApplyOptions() override;
    void WriteEmptyCell() override;
    void WriteCell() override;
    void EndRow() override;

private:
    void AppendField(std::u16string_view text);

    std::u16string separator_ = u",";
    std::u16string quote_ = u"\"";
    bool separatorDue_ = false;
};

// The writer makers of the cell pass's factory (cellexport.h).
std::unique_ptr<CvxE2CellWriter> MakeTXTWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output);
std::unique_ptr<CvxE2CellWriter> MakeCSVWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output);

}  // namespace vexil
