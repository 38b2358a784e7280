// The .xlsx saver of the spreadsheet export, on libxlsxwriter.
//
// libxlsxwriter writes to a file only: the workbook goes to a private temporary file in the
// export temporary folder (mode 0700, also its folder for its own temporary files), is read
// back into the package and removed. The worksheets of a workbook without pictures are written
// in constant-memory mode; every cell is handed over in row order either way. Merged ranges are
// registered before the cells (a merge with no text and no format writes no cell) and their
// cells are written like any other.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/package.h"
#include "engine/model/report/reportexport.h"
#include "export/xlsbook.h"
#include "export/xlsx/xlsxwritersoname.h"
#include "platform/ondemand.h"

namespace vexil {

namespace {

// libxlsxwriter (with minizip and libcrypto) is opened when the first workbook is saved. Its
// entry points are pointers named as its functions, found here before its own declarations.
#define VX_XLSXWRITER_ENTRIES(X)                                                                \
    X(format_set_align) X(format_set_bg_color) X(format_set_bold) X(format_set_bottom)         \
    X(format_set_bottom_color) X(format_set_font_charset) X(format_set_left)                   \
    X(format_set_left_color) X(format_set_right) X(format_set_right_color) X(format_set_top)   \
    X(format_set_top_color)                                                                    \
    X(format_set_font_color) X(format_set_font_name) X(format_set_font_size)                   \
    X(format_set_font_strikeout) X(format_set_italic) X(format_set_num_format)                 \
    X(format_set_pattern) X(format_set_text_wrap) X(format_set_underline) X(lxw_strerror)      \
    X(lxw_workbook_free) X(workbook_add_format) X(workbook_add_worksheet) X(workbook_close)    \
    X(workbook_new_opt) X(worksheet_insert_image_buffer_opt) X(worksheet_merge_range)         \
    X(worksheet_set_column_pixels) X(worksheet_set_default_row) X(worksheet_set_h_pagebreaks) \
    X(worksheet_set_landscape) X(worksheet_set_margins) X(worksheet_set_paper)                \
    X(worksheet_set_portrait) X(worksheet_set_row) X(worksheet_write_blank)                   \
    X(worksheet_write_number) X(worksheet_write_string)
VX_XLSXWRITER_ENTRIES(VX_DECLARE_LIBRARY_ENTRY)
const platform::LibraryEntry kXlsxWriterEntries[] = {VX_XLSXWRITER_ENTRIES(VX_LIBRARY_ENTRY)};
#undef VX_XLSXWRITER_ENTRIES

// Opens libxlsxwriter on the first call; throws with the reason when it cannot.
void RequireXlsxWriter() {
    // Never destroyed: a workbook may still be saved while the process exits.
    static auto* library = new platform::OnDemandLibrary(VEXIL_XLSXWRITER_LIBRARY, "libxlsxwriter",
                                                         kXlsxWriterEntries,
                                                         std::size(kXlsxWriterEntries));
    if (!library->Load())
        throw marvane::CvxException(marvane::Utf8ToUtf16(library->Failure()) + u".");
}

namespace xlsxsaver_detail {

// UTF-8 of a text; a surrogate without its partner becomes U+FFFD.
std::string Utf8Of(std::u16string_view text) {
    auto lone = [&](size_t i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF)
            return !(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
        return c >= 0xDC00 && c <= 0xDFFF && !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
    };
    bool clean = true;
    for (size_t i = 0; i < text.size() && clean; ++i) clean = !lone(i);
    if (clean) return marvane::Utf16ToUtf8(text.data(), text.size());
    std::u16string mended(text);
    for (size_t i = 0; i < text.size(); ++i)
        if (lone(i)) mended[i] = u'\xFFFD';
    return marvane::Utf16ToUtf8(mended.data(), mended.size());
}

// The pixel resolution a JPEG (JFIF density) or PNG (pHYs) states; 96 when none.
void PictureDpi(const std::vector<uint8_t>& b, double& x, double& y) {
    x = y = 96;
    auto be16 = [&](size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; };
    auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    if (b.size() > 18 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xE0 &&
        std::memcmp(&b[6], "JFIF", 4) == 0) {
        const int unit = b[13];
        const double dx = be16(14), dy = be16(16);
        if (dx > 0 && dy > 0 && (unit == 1 || unit == 2)) {
            x = unit == 1 ? dx : dx * 2.54;
            y = unit == 1 ? dy : dy * 2.54;
        }
        return;
    }
    if (b.size() > 33 && b[0] == 0x89 && b[1] == 'P') {
        for (size_t at = 8; at + 12 <= b.size();) {
            const uint32_t length = be32(at);
            if (std::memcmp(&b[at + 4], "IDAT", 4) == 0 || length > b.size()) break;
            if (std::memcmp(&b[at + 4], "pHYs", 4) == 0 && length >= 9 && at + 17 <= b.size()) {
                if (b[at + 16] == 1 && be32(at + 8) > 0 && be32(at + 12) > 0) {
                    x = be32(at + 8) * 0.0254;
                    y = be32(at + 12) * 0.0254;
                }
                break;
            }
            at += 12 + size_t(length);
        }
    }
}

uint8_t AlignH(int32_t code) {
    switch (code) {
        case 1: return LXW_ALIGN_LEFT;
        case 2: return LXW_ALIGN_CENTER;
        case 3: return LXW_ALIGN_RIGHT;
        case 5: return LXW_ALIGN_JUSTIFY;
        default: return LXW_ALIGN_NONE;
    }
}

uint8_t AlignV(int32_t code) {
    switch (code) {
        case 0: return LXW_ALIGN_VERTICAL_TOP;
        case 1: return LXW_ALIGN_VERTICAL_CENTER;
        default: return LXW_ALIGN_VERTICAL_BOTTOM;
    }
}

// libxlsxwriter takes 0 for "no colour": black has a code of its own.
lxw_color_t LxwColor(const CvxXlsBook& book, int32_t code) {
    const uint32_t rgb = book.RgbOfColor(code);
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb;
}

double Points(int32_t units) { return double(units) / 256 * 70 / 96; }

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR) throw marvane::CvxException(lxw_strerror(error));
}

// The temporary file, removed on every path.
struct TempFile {
    std::string path;
    ~TempFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// The workbook, closed (and freed) on every path.
struct Workbook {
    lxw_workbook* book = nullptr;
    ~Workbook() {
        if (book) lxw_workbook_free(book);
    }
};

}  // namespace xlsxsaver_detail
}  // namespace

using namespace xlsxsaver_detail;

void SaveXlsxWorkbook(CvxXlsBook& book, marvane::CmvBinDataPackage& out) {
    RequireXlsxWriter();
    const std::string folder = marvane::Utf16ToUtf8(GetExportTempFolder());
    TempFile temp;
    {
        std::string pattern = folder + "vxbook-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw marvane::CvxException(u"The workbook's temporary file cannot be made in " +
                                        marvane::Utf8ToUtf16(folder));
        ::close(fd);
        temp.path = pattern;
    }
    std::string tmpdir = folder;
    lxw_workbook_options options{};
    // libxlsxwriter anchors a sheet's pictures when the workbook closes, by the heights of the
    // rows they cover; in constant-memory mode it has let go of the rows by then and takes the
    // default height for each, which stretches a picture over the rows below. A workbook with
    // pictures keeps its rows until it closes.
    const bool pictures = std::any_of(book.sheets().begin(), book.sheets().end(),
                                      [](const auto& sheet) { return !sheet->pictures.empty(); });
    options.constant_memory = pictures ? LXW_FALSE : LXW_TRUE;
    options.tmpdir = tmpdir.data();
    Workbook wb;
    wb.book = workbook_new_opt(temp.path.c_str(), &options);
    if (!wb.book) throw marvane::CvxException("Use libxlsxwriter to create excel book failed!");

    // Fonts and number formats are parts of each cell format.
    std::vector<std::string> numFormats;
    for (const std::u16string& code : book.numFormats()) numFormats.push_back(Utf8Of(code));
    std::vector<lxw_format*> formats;
    formats.reserve(book.formats().size());
    for (const CvxXlsFormatKey& key : book.formats()) {
        lxw_format* f = workbook_add_format(wb.book);
        if (!f) throw marvane::CvxException("Add excel format failed.");
        if (key.alignH) format_set_align(f, AlignH(key.alignH));
        format_set_align(f, AlignV(key.alignV));
        const struct {
            int32_t style, color;
            void (*setStyle)(lxw_format*, uint8_t);
            void (*setColor)(lxw_format*, lxw_color_t);
        } sides[] = {{key.leftStyle, key.leftColor, format_set_left, format_set_left_color},
                     {key.rightStyle, key.rightColor, format_set_right, format_set_right_color},
                     {key.topStyle, key.topColor, format_set_top, format_set_top_color},
                     {key.bottomStyle, key.bottomColor, format_set_bottom,
                      format_set_bottom_color}};
        for (const auto& side : sides) {
            if (!side.style) continue;
            side.setStyle(f, uint8_t(side.style));
            if (side.color != kXlsAutoBorder && side.color != 0)
                side.setColor(f, LxwColor(book, side.color));
        }
        if (key.fillPattern == 1 && key.patternForeground != kXlsNoColor) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, LxwColor(book, key.patternForeground));
        }
        if (key.font >= 0) {
            const CvxXlsFontEntry& font = book.fonts()[size_t(key.font)];
            format_set_font_name(f, Utf8Of(font.font.faceName).c_str());
            format_set_font_size(f, std::trunc(font.font.size) > 0 ? std::trunc(font.font.size) : 1);
            if (font.font.bold) format_set_bold(f);
            if (font.font.italic) format_set_italic(f);
            if (font.font.strikeout) format_set_font_strikeout(f);
            if (font.font.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
            if (font.font.charset) format_set_font_charset(f, uint8_t(font.font.charset));
            if (font.color != kXlsBlack) format_set_font_color(f, LxwColor(book, font.color));
        }
        if (key.numFormat >= 0) format_set_num_format(f, numFormats[size_t(key.numFormat)].c_str());
        if (key.wrap) format_set_text_wrap(f);
        formats.push_back(f);
    }
    auto formatOf = [&](int32_t index) { return index >= 0 ? formats[size_t(index)] : nullptr; };

    std::string text;
    for (const auto& sheetPtr : book.sheets()) {
        CvxXlsSheet& sheet = *sheetPtr;
        lxw_worksheet* ws = workbook_add_worksheet(wb.book, Utf8Of(sheet.name).c_str());
        if (!ws)
            throw marvane::CvxException(u"The workbook refuses the sheet name \"" + sheet.name +
                                        u"\".");
        sheet.SortCellsByRow();
        worksheet_set_default_row(ws, Points(sheet.defaultRowHeight), LXW_FALSE);
        // Recorded heights, the first of a row counting.
        std::vector<CvxXlsSheet::RowHeight> heights;
        for (const auto& h : sheet.rowHeights)
            if (std::none_of(heights.begin(), heights.end(),
                             [&](const auto& k) { return k.row == h.row; }))
                heights.push_back(h);
        std::sort(heights.begin(), heights.end(),
                  [](const auto& a, const auto& b) { return a.row < b.row; });
        worksheet_set_margins(ws, sheet.leftMargin, sheet.rightMargin, sheet.topMargin,
                              sheet.bottomMargin);
        // The paper field takes codes up to 255; a user size prints on the printer's default.
        worksheet_set_paper(ws, sheet.paper >= 0 && sheet.paper <= 255 ? uint8_t(sheet.paper) : 0);
        if (sheet.portrait)
            worksheet_set_portrait(ws);
        else
            worksheet_set_landscape(ws);
        std::vector<lxw_row_t> breaks;
        for (int32_t b : sheet.pageBreaks)
            if (b > 0 && breaks.size() < 1023) breaks.push_back(lxw_row_t(b));
        if (!breaks.empty()) {
            breaks.push_back(0);
            Check(worksheet_set_h_pagebreaks(ws, breaks.data()));
        }
        for (size_t c = 0; c < sheet.columnWidths.size(); ++c)
            Check(worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c),
                                              uint32_t(std::max(0, sheet.columnWidths[c]) / 256),
                                              nullptr));
        for (const CvxXlsMerge& m : sheet.merges)
            if (m.firstRow != m.lastRow || m.firstColumn != m.lastColumn)
                Check(worksheet_merge_range(ws, lxw_row_t(m.firstRow), lxw_col_t(m.firstColumn),
                                            lxw_row_t(m.lastRow), lxw_col_t(m.lastColumn),
                                            nullptr, nullptr));
        // Pictures, their sizes from the heights of the rows they cover.
        for (const CvxXlsSheetPicture& p : sheet.pictures) {
            const CvxXlsPicture& picture = book.pictures()[size_t(p.picture)];
            lxw_image_options io{};
            io.object_position = LXW_OBJECT_MOVE_AND_SIZE;
            io.x_offset = p.leftInset;
            io.y_offset = p.topInset;
            io.x_scale = io.y_scale = 1;
            io.description = const_cast<char*>("");
            if (!picture.naturalSize && picture.width > 0 && picture.height > 0) {
                double w = 0, h = 0;
                for (int32_t c = p.firstColumn; c < p.columnEnd; ++c)
                    if (size_t(c) < sheet.columnWidths.size()) w += sheet.columnWidths[size_t(c)] / 256;
                // Whole pixels of each row, as the library counts them when it anchors the
                // picture: its bottom then falls on the edge of its last row.
                for (int32_t r = p.firstRow; r < p.rowEnd; ++r)
                    h += std::floor(Points(sheet.GetRowHeight(r)) * 4 / 3);
                w -= p.leftInset + p.rightInset;
                h -= p.topInset + p.bottomInset;
                double dpiX = 96, dpiY = 96;
                PictureDpi(picture.bytes, dpiX, dpiY);
                if (w > 0 && h > 0) {
                    io.x_scale = w / (picture.width * 96 / dpiX);
                    io.y_scale = h / (picture.height * 96 / dpiY);
                }
            }
            Check(worksheet_insert_image_buffer_opt(ws, lxw_row_t(p.firstRow),
                                                    lxw_col_t(p.firstColumn),
                                                    picture.bytes.data(), picture.bytes.size(),
                                                    &io));
        }
        size_t nextHeight = 0;
        auto heightsUpTo = [&](int32_t row) {
            for (; nextHeight < heights.size() && heights[nextHeight].row <= row; ++nextHeight)
                Check(worksheet_set_row(ws, lxw_row_t(heights[nextHeight].row),
                                        Points(heights[nextHeight].height), nullptr));
        };
        for (const CvxXlsCell& cell : sheet.cells) {
            heightsUpTo(cell.row);
            const auto row = lxw_row_t(cell.row);
            const auto column = lxw_col_t(cell.column);
            lxw_format* f = formatOf(cell.format);
            switch (cell.kind) {
                case CvxXlsCell::kNumber:
                    Check(worksheet_write_number(ws, row, column, cell.number, f));
                    break;
                case CvxXlsCell::kText:
                    text = Utf8Of(book.Text(cell));
                    Check(worksheet_write_string(ws, row, column, text.c_str(), f));
                    break;
                default:
                    if (f) Check(worksheet_write_blank(ws, row, column, f));
                    break;
            }
        }
        heightsUpTo(INT32_MAX);
    }
    lxw_error closed;
    {
        // libxlsxwriter writes the document's creation date through gmtime(), whose result
        // lives in one buffer of the process: two workbooks closing at once would race on it.
        static std::mutex closing;
        std::lock_guard<std::mutex> guard(closing);
        closed = workbook_close(wb.book);
    }
    wb.book = nullptr;  // closing frees the workbook
    Check(closed);

    // The file into the package.
    const int fd = ::open(temp.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw marvane::CvxException("The saved workbook cannot be read back.");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > INT32_MAX) {
        ::close(fd);
        throw marvane::CvxException("The saved workbook cannot be read back.");
    }
    const auto size = size_t(st.st_size);
    void* block = std::malloc(size);
    if (!block) {
        ::close(fd);
        throw std::bad_alloc();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(block) + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (done != size) {
        std::free(block);
        throw marvane::CvxException("The saved workbook cannot be read back.");
    }
    out.Attach(block, int32_t(size));
}

}  // namespace vexil
