// The workbook model of the spreadsheet export (export kind 1). The writer (xlswriter.h) fills
// it while the cell grid is swept; when the document ends one of two savers turns it into file
// bytes: the Office Open XML form (.xlsx, export/xlsx/ on libxlsxwriter) or the binary
// 97-2003 form (.xls, export/biff/, BIFF8 in a compound file, our own).
//
// What a cell looks like is a format key (CvxXlsFormatKey): alignment, wrap, borders with their
// colours, fill, font entry and number-format entry. Equal keys, fonts, number formats and
// pictures are stored once (found by hash), so a workbook has one format per distinct look.
// Cells are small records; their texts live in one arena of the book.
//
// Colours. Format keys and font entries hold colour codes: 8 black and 9 white in both forms;
// 0x7F is a border's automatic colour and 0x7FFF "no colour". In the .xlsx form any other
// colour keeps its exact value (kXlsExactColor | 0xBBGGRR). In the .xls form colours are
// indexes into the workbook's 56-entry palette (8..63): black and white take the first two
// entries, each further distinct colour the next free one; once all are taken a colour maps to
// the first entry at most 48 away (squared distance of the components), else the closest.
//
// Limits: an .xls sheet takes 256 columns and a text 32,767 units, an .xlsx sheet 16,384
// columns and 1,048,576 rows; the writer keeps to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/pages/cellsink.h"

namespace marvane {
class CmvBinDataPackage;
class CmvFont;
}  // namespace marvane

namespace vexil {

inline constexpr int32_t kXlsBlack = 8;
inline constexpr int32_t kXlsWhite = 9;
inline constexpr int32_t kXlsAutoBorder = 0x7F;
inline constexpr int32_t kXlsNoColor = 0x7FFF;
// An exact colour of the .xlsx form: this bit with 0xBBGGRR.
inline constexpr int32_t kXlsExactColor = 0x1000000;
// The longest text a cell holds, in UTF-16 units.
inline constexpr int32_t kXlsMaxText = 32767;
inline constexpr int32_t kXlsColumnsOfXls = 256;
inline constexpr int32_t kXlsColumnsOfXlsx = 16384;
inline constexpr int32_t kXlsRowsOfXlsx = 1048576;
// The grid rows an .xls sheet takes before the next sheet starts.
inline constexpr int32_t kXlsRowsOfXls = 60001;

// Border styles (the codes of both file forms).
enum XlsBorderStyle : int32_t {
    kXlsBorderNone = 0,
    kXlsBorderThin = 1,
    kXlsBorderMedium = 2,
    kXlsBorderDashed = 3,
    kXlsBorderDotted = 4,
    kXlsBorderThick = 5,
    kXlsBorderMediumDashed = 8,
    kXlsBorderMediumDashDot = 10,
    kXlsBorderMediumDashDotDot = 12,
};

// The border style of a pen: width in pixels, style 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot.
int32_t BorderStyleForPen(double width, int32_t penStyle);
// The pixels a border of the style takes from a picture placed inside it.
int32_t BorderInset(int32_t style);
// Horizontal and vertical alignment of a text-align code: 1 left, 2 centre, 3 right,
// 5 justify; 0 top, 1 centre, 2 bottom.
int32_t XlsAlignH(int32_t textAlign);
int32_t XlsAlignV(int32_t textAlign);
// The code that shows whole numbers of a number format whose decimals are all optional
// («#,##0.##» gives «#,##0», «0.#;(0.#)» gives «0;(0)»); empty when the code needs none.
std::u16string IntegralNumberFormat(std::u16string_view code);
// A sheet name: the characters no sheet name may hold removed (": \ / ? * [ ] fullwidth
// colon and question mark, and " , < > |), leading and trailing apostrophes stripped, cut to 31
// characters at a whole character.
std::u16string CleanSheetName(std::u16string_view text);
// `base` followed by `suffix`, the base shortened (at a whole character) so that the whole
// keeps to 31 characters.
std::u16string SheetNameWithSuffix(std::u16string_view base, std::u16string_view suffix);

struct CvxXlsFontEntry {
    CellFontEntry font;
    int32_t color = kXlsBlack;
    bool operator==(const CvxXlsFontEntry&) const = default;
};

struct CvxXlsFormatKey {
    int32_t rotation = 0;
    int32_t indent = 0;
    bool hidden = false;
    bool locked = false;
    bool wrap = false;
    bool shrinkToFit = false;
    int32_t alignH = 0;
    int32_t alignV = 0;
    int32_t bottomColor = kXlsAutoBorder;
    int32_t bottomStyle = 0;
    int32_t leftColor = kXlsAutoBorder;
    int32_t leftStyle = 0;
    int32_t rightColor = kXlsAutoBorder;
    int32_t rightStyle = 0;
    int32_t topColor = kXlsAutoBorder;
    int32_t topStyle = 0;
    int32_t patternBackground = kXlsNoColor;
    int32_t patternForeground = kXlsNoColor;
    int32_t fillPattern = 0;
    int32_t font = -1;       // font entry, -1 none
    int32_t numFormat = -1;  // number-format entry, -1 none
    bool operator==(const CvxXlsFormatKey&) const = default;

    // A fill colour: foreground c; solid with background white unless c is "no colour".
    void SetFill(int32_t color);
    bool HasBorder() const { return leftStyle || rightStyle || topStyle || bottomStyle; }
};

struct CvxXlsPicture {
    // 2 WMF, 5 JPEG, 6 PNG.
    int32_t kind = 0;
    std::vector<uint8_t> bytes;
    bool naturalSize = false;
    // The pixel size of the picture (0 when not known).
    int32_t width = 0, height = 0;
};

// A picture on a sheet: the rows and columns it covers and its insets in pixels.
struct CvxXlsSheetPicture {
    int32_t firstRow = 0, firstColumn = 0, rowEnd = 0, columnEnd = 0;
    int32_t leftInset = 0, topInset = 0, rightInset = 0, bottomInset = 0;
    int32_t picture = 0;  // index in the book's pictures
};

struct CvxXlsCell {
    enum : uint8_t { kBlank = 1, kNumber = 4, kText = 5 };
    int32_t row = 0;
    int32_t column = 0;
    int32_t format = -1;  // format key, -1 none
    uint8_t kind = kBlank;
    // kNumber: the value; kText: the text's offset and length in the book's arena.
    union {
        double number;
        struct {
            uint32_t offset;
            uint32_t length;
        } text;
    };
    CvxXlsCell() : number(0) {}
};

struct CvxXlsMerge {
    int32_t firstRow, lastRow, firstColumn, lastColumn;
};

class CvxXlsBook;

class CvxXlsSheet {
public:
    explicit CvxXlsSheet(CvxXlsBook& book) : book_(book) {}
    std::u16string name;
    int32_t defaultRowHeight = 5612;  // cell-grid units
    double leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;  // inches
    int32_t paper = 9;
    bool portrait = true;
    std::vector<int32_t> pageBreaks;    // the rows breaks come before
    std::vector<int32_t> columnWidths;  // cell-grid units, one per grid column
    std::vector<CvxXlsCell> cells;
    struct RowHeight {
        int32_t row, height;
    };
    std::vector<RowHeight> rowHeights;  // in the order recorded
    std::vector<CvxXlsMerge> merges;
    std::vector<CvxXlsSheetPicture> pictures;

    void AddBlankCell(int32_t column, int32_t row, int32_t format);
    void AddFloatCell(int32_t column, int32_t row, int32_t format, double value);
    // The text is kept in the book's arena; longer than 32,767 units it is cut at a whole
    // character (noted once in the log).
    void AddStringCell(int32_t column, int32_t row, int32_t format, std::u16string_view text);
    void AddMerge(int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn);
    void SetRowHeight(int32_t row, int32_t height) { rowHeights.push_back({row, height}); }
    // The first height recorded for the row, else the default.
    int32_t GetRowHeight(int32_t row) const;
    // The last row and column that hold a cell, merge or picture (-1 when none).
    int32_t LastRow() const;
    int32_t LastColumn() const;
    // .xls: a row over 128,000 units becomes n + 1 rows of equal parts (the row keeps the
    // rest); everything below moves down and the row's cells are merged over the new rows.
    void SplitTallRows();
    // The row of each cell, in row order (stable); cells written later at the same place win.
    void SortCellsByRow();

    CvxXlsBook& book() const { return book_; }

private:
    CvxXlsBook& book_;
};

class CvxXlsBook {
public:
    explicit CvxXlsBook(bool xlsx);
    ~CvxXlsBook();
    CvxXlsBook(const CvxXlsBook&) = delete;
    CvxXlsBook& operator=(const CvxXlsBook&) = delete;

    bool xlsx() const { return xlsx_; }
    double maxDigitWidth = 7.0;  // pixels

    // ---- Colours (see the file head)
    int32_t ColorIndex(uint32_t color);
    // The colour of a code as 0xRRGGBB (black for automatic colours).
    uint32_t RgbOfColor(int32_t code) const;
    // The palette, entries 8..63 as 0x00BBGGRR; `paletteUsed` counts the entries taken.
    const std::vector<uint32_t>& palette() const { return palette_; }
    int32_t paletteUsed() const { return paletteUsed_; }

    // ---- Fonts: entry 0 is the workbook's default font.
    const std::vector<CvxXlsFontEntry>& fonts() const { return fonts_; }
    void SetDefaultFont(const CellFontEntry& font);
    int32_t FindOrAddFont(const CellFontEntry& font, uint32_t color);
    int32_t FindOrAddFontEntry(const CvxXlsFontEntry& entry);

    // ---- Number formats
    const std::vector<std::u16string>& numFormats() const { return numFormats_; }
    int32_t FindOrAddNumFormat(std::u16string_view code);

    // ---- Format keys
    const std::vector<CvxXlsFormatKey>& formats() const { return formats_; }
    const CvxXlsFormatKey& format(int32_t index) const { return formats_[size_t(index)]; }
    // An equal key's index, or the key appended.
    int32_t FindOrAddFormat(const CvxXlsFormatKey& key);
    // The key appended without looking for an equal one.
    int32_t AddFormat(const CvxXlsFormatKey& key);

    // ---- Pictures: equal kind and bytes share one entry (the first registration's size flag).
    const std::vector<CvxXlsPicture>& pictures() const { return pictures_; }
    // Index + 1 of the picture (never 0).
    int32_t RegisterPicture(std::vector<uint8_t> bytes, int32_t kind, bool naturalSize,
                            int32_t width, int32_t height);

    // ---- Sheets
    CvxXlsSheet& AddSheet();
    const std::vector<std::unique_ptr<CvxXlsSheet>>& sheets() const { return sheets_; }
    // Sheets whose names are equal ignoring case: the second, third ... get "(2)", "(3)" ...
    void RenameDuplicateSheets();

    // ---- Texts of string cells
    std::u16string_view Text(const CvxXlsCell& cell) const {
        return std::u16string_view(
            arena_[cell.text.offset / kChunk].get() + cell.text.offset % kChunk, cell.text.length);
    }
    // Keeps a text of at most 32,767 units; the offset Text reads it at.
    uint32_t StoreText(std::u16string_view text);

    // Lets the texts go (the .xls saver, once its shared strings are written).
    void ReleaseTexts() { std::vector<std::unique_ptr<char16_t[]>>().swap(arena_); }

    // Duplicate names, then the form's saver; the bytes are attached to the package. Throws
    // CvxException when the form's library refuses something (its message). Saving uses the
    // model up (the .xls saver lets cells and texts go as it writes them): a book is saved once.
    void SaveToMemory(marvane::CmvBinDataPackage& out);

private:
    bool xlsx_;
    std::vector<uint32_t> palette_;
    int32_t paletteUsed_ = 0;
    std::unordered_map<uint32_t, int32_t> exactIndex_;
    std::vector<CvxXlsFontEntry> fonts_;
    std::vector<std::u16string> numFormats_;
    std::unordered_map<std::u16string, int32_t> numFormatIndex_;
    std::vector<CvxXlsFormatKey> formats_;
    std::unordered_multimap<size_t, int32_t> formatIndex_;
    std::unordered_multimap<size_t, int32_t> fontIndex_;
    std::vector<CvxXlsPicture> pictures_;
    std::unordered_multimap<size_t, int32_t> pictureIndex_;
    std::vector<std::unique_ptr<CvxXlsSheet>> sheets_;
    // The texts, in chunks that never move (a text never spans two).
    static constexpr uint32_t kChunk = 1u << 18;
    std::vector<std::unique_ptr<char16_t[]>> arena_;
    uint32_t arenaUsed_ = kChunk;  // in the last chunk
};

// The savers of the two forms (export/xlsx/, export/biff/).
void SaveXlsxWorkbook(CvxXlsBook& book, marvane::CmvBinDataPackage& out);
void SaveBiffWorkbook(CvxXlsBook& book, marvane::CmvBinDataPackage& out);

}  // namespace vexil
