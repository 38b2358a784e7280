// The workbook model of the spreadsheet export.
#include "export/xlsbook.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/exceptions.h"
#include "core/log.h"
#include "core/package.h"
#include "core/strings.h"

namespace vexil {

namespace {
namespace xlsbook_detail {

// The default palette of a workbook, entries 8 to 63, as 0xRRGGBB.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x840400, 0x008600, 0x000484, 0x848600, 0x840484, 0x008684, 0xC6C7C6, 0x848684,
    0x9496FF, 0x943463, 0xFFFFC6, 0xC6FFFF, 0x630463, 0xFF8684, 0x0065C6, 0xC6C7FF,
    0x000484, 0xFF04FF, 0xFFFF00, 0x00FFFF, 0x840484, 0x840400, 0x008684, 0x0004FF,
    0x00C7FF, 0xC6FFFF, 0xC6FFC6, 0xFFFF94, 0x94CFFF, 0xFF96C6, 0xC696FF, 0xFFCF94,
    0x3165FF, 0x31C7C6, 0x94C700, 0xFFC700, 0xFF9600, 0xFF6500, 0x636594, 0x949694,
    0x003463, 0x319663, 0x003400, 0x313400, 0x943400, 0x943463, 0x313494, 0x313431,
};

// Swaps the outer two bytes and keeps green, so it is its own inverse: 0x840400 gives 0x000484,
// and that gives 0x840400 again. The constructor uses it to bring the default palette into
// 0xBBGGRR order and RgbOfColor to leave that order.
uint32_t BgrOfRgb(uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// The largest result is 3 * 255 * 255 = 195075, well inside int32_t. Which end holds red does not
// matter, as long as both colours use the same order.
int32_t Distance(uint32_t a, uint32_t b) {
    const int32_t dr = int32_t(a & 0xFF) - int32_t(b & 0xFF);
    const int32_t dg = int32_t((a >> 8) & 0xFF) - int32_t((b >> 8) & 0xFF);
    const int32_t db = int32_t((a >> 16) & 0xFF) - int32_t((b >> 16) & 0xFF);
    return dr * dr + dg * dg + db * db;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The length of `text` cut to at most `limit` units without splitting a surrogate pair.
size_t CutAtCharacter(std::u16string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // Looking at the last kept unit is enough: if it is a high surrogate, its other half lies
    // beyond the cut. With a limit of 31 and a high surrogate at index 30 the result is 30. A
    // limit of 0 has no unit to look at and gives 0.
    if (limit > 0 && IsHighSurrogate(text[limit - 1])) return limit - 1;
    return limit;
}

template <class T>
void HashMix(size_t& seed, const T& value) {
    // The running seed is shifted into itself, so the order of the values counts and keys that
    // merely swap two fields usually hash apart.
    seed ^= std::hash<T>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// The hash narrows the search and FindOrAddFormat then compares whole keys, so a field left out
// here would cost speed, not correctness. What must hold is that equal keys hash equal, so nothing
// outside the compared fields may enter.
size_t HashOf(const CvxXlsFormatKey& k) {
    size_t h = 0;
    for (int32_t v : {k.rotation, k.indent, int32_t(k.hidden), int32_t(k.locked), int32_t(k.wrap),
                      int32_t(k.shrinkToFit), k.alignH, k.alignV, k.bottomColor, k.bottomStyle,
                      k.leftColor, k.leftStyle, k.rightColor, k.rightStyle, k.topColor,
                      k.topStyle, k.patternBackground, k.patternForeground, k.fillPattern,
                      k.font, k.numFormat})
        HashMix(h, v);
    return h;
}

// The colour code takes part, so one face in two colours makes two entries. SetDefaultFont
// recomputes this value from the unchanged entry 0 to find its old record, so the result must
// depend on the contents alone.
size_t HashOf(const CvxXlsFontEntry& e) {
    size_t h = std::hash<std::u16string>()(e.font.faceName);
    HashMix(h, e.font.size);
    for (int32_t v : {int32_t(e.font.charset), int32_t(e.font.bold), int32_t(e.font.italic),
                      int32_t(e.font.strikeout), int32_t(e.font.underline), e.color})
        HashMix(h, v);
    return h;
}

size_t HashOfBytes(const std::vector<uint8_t>& bytes, int32_t kind) {
    size_t h = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The same bytes under another kind are another picture to RegisterPicture, so the kind is
    // mixed in.
    HashMix(h, kind);
    return h;
}

bool IsForbiddenInSheetName(char16_t c) {
    switch (c) {
        case u':': case u'\\': case u'/': case u'?': case u'*': case u'[': case u']':
        case u'\xFF1A': case u'\xFF1F': case u'"': case u',': case u'<': case u'>': case u'|':
            return true;
        default:
            // Control characters are removed, not replaced: a tab between two words of a title
            // joins them.
            return c < 0x20;
    }
}

std::u16string LowerAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return out;
}

// Equal names ignoring case, as spreadsheet applications compare them (letters of every
// script through a simple case fold of the Latin, Greek and Cyrillic ranges).
std::u16string FoldCase(std::u16string_view text) {
    std::u16string out = LowerAscii(text);
    // The capitals of these ranges lie a fixed distance from their small letters, 32 or, for
    // U+0400 to U+040F, 80. 0xD7 is the multiplication sign and has no small form. The result
    // serves RenameDuplicateSheets as a key for comparing; the sheet keeps its own spelling.
    for (char16_t& c : out) {
        if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
            (c >= 0x410 && c <= 0x42F))
            c = char16_t(c + 32);
        else if (c >= 0x400 && c <= 0x40F)
            c = char16_t(c + 80);
    }
    return out;
}

}  // namespace xlsbook_detail
}  // namespace

using namespace xlsbook_detail;

// ---- Mappings

int32_t BorderStyleForPen(double width, int32_t penStyle) {
    // Written as a negation so that a NaN width gives no border too.
    if (!(width > 0)) return kXlsBorderNone;
    if (width <= 1) {
        if (penStyle == 1) return kXlsBorderDashed;
        if (penStyle == 2) return kXlsBorderDotted;
        return kXlsBorderThin;
    }
    if (width <= 2) {
        // From here on styles are merged: a dotted pen 1.5 wide gives medium dashed like a dashed
        // one, and above 2 the pen style no longer counts.
        if (penStyle == 1 || penStyle == 2) return kXlsBorderMediumDashed;
        if (penStyle == 3) return kXlsBorderMediumDashDot;
        if (penStyle == 4) return kXlsBorderMediumDashDotDot;
        return kXlsBorderMedium;
    }
    return kXlsBorderThick;
}

int32_t BorderInset(int32_t style) {
    switch (style) {
        case kXlsBorderNone: return 0;
        case kXlsBorderThin: case kXlsBorderDashed: case kXlsBorderDotted: return 1;
        case kXlsBorderMedium: case kXlsBorderMediumDashed: case kXlsBorderMediumDashDot:
        case kXlsBorderMediumDashDotDot: return 2;
        default: return 4;
    }
}

// The bits are tested in turn, so left wins when several are set, and right is the answer when
// none is. A code of 0x11 gives 1 here and 0, the top, in XlsAlignV.
int32_t XlsAlignH(int32_t a) {
    if (a & 0x01) return 1;
    if (a & 0x02) return 2;
    if (a & 0x80) return 5;
    return 3;
}

int32_t XlsAlignV(int32_t a) {
    if (a & 0x10) return 0;
    if (a & 0x20) return 1;
    return 2;
}

std::u16string IntegralNumberFormat(std::u16string_view code) {
    // The first pass decides whether a second code is needed. After the point a 0 means a fixed
    // decimal and ends the look, so 0.0# gives an empty result; another character marks the
    // decimals as optional; a semicolon met while still in the decimals settles the matter at
    // once.
    bool inDecimals = false, optional = false, needed = false, decided = false;
    for (char16_t c : code) {
        if (!inDecimals) {
            if (c == u'.') inDecimals = true;
        } else if (c == u'0') {
            inDecimals = optional = false;
        } else if (c == u';') {
            needed = decided = true;
            break;
        } else {
            optional = true;
        }
    }
    if (!decided) needed = optional;
    if (!needed) return {};
    std::u16string out;
    // The second pass drops the point and the # and 0 after it, but keeps other characters, such
    // as a closing bracket. A semicolon ends the dropping, or the 0 in the second half of
    // 0.#;(0.#) would be lost.
    bool dropping = false;
    for (char16_t c : code) {
        if (c == u'.') {
            dropping = true;
            continue;
        }
        if (c == u';') dropping = false;
        if (dropping && (c == u'#' || c == u'0')) continue;
        out += c;
    }
    return out;
}

std::u16string CleanSheetName(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text)
        if (!IsForbiddenInSheetName(c)) out += c;
    while (!out.empty() && out.front() == u'\'') out.erase(out.begin());
    while (!out.empty() && out.back() == u'\'') out.pop_back();
    // The cut follows the stripping, so characters that are removed anyway do not use up the 31
    // units.
    out.resize(CutAtCharacter(out, 31));
    // A cut may leave an apostrophe at the end.
    while (!out.empty() && out.back() == u'\'') out.pop_back();
    return out;
}

std::u16string SheetNameWithSuffix(std::u16string_view base, std::u16string_view suffix) {
    // The suffix (2) leaves the base 28 units. A suffix of 31 units or more leaves it none and is
    // itself not cut.
    const size_t room = suffix.size() >= 31 ? 0 : 31 - suffix.size();
    std::u16string out(base.substr(0, CutAtCharacter(base, room)));
    while (!out.empty() && out.back() == u'\'') out.pop_back();
    out += suffix;
    return out;
}

void CvxXlsFormatKey::SetFill(int32_t color) {
    patternForeground = color;
    // With "no colour" the pattern and background of an earlier fill stay as they are, which is
    // why CellFormat sets white when it has to undo a fill.
    if (color != kXlsNoColor) {
        fillPattern = 1;
        patternBackground = kXlsWhite;
    }
}

// ---- Sheets

void CvxXlsSheet::AddBlankCell(int32_t column, int32_t row, int32_t format) {
    CvxXlsCell cell;
    cell.row = row;
    cell.column = column;
    cell.format = format;
    cell.kind = CvxXlsCell::kBlank;
    cells.push_back(cell);
}

void CvxXlsSheet::AddFloatCell(int32_t column, int32_t row, int32_t format, double value) {
    CvxXlsCell cell;
    cell.row = row;
    cell.column = column;
    cell.format = format;
    cell.kind = CvxXlsCell::kNumber;
    cell.number = value;
    cells.push_back(cell);
}

void CvxXlsSheet::AddStringCell(int32_t column, int32_t row, int32_t format,
                                std::u16string_view text) {
    // The cell records this length, so it must be the length the text is really cut to.
    // StoreText's own limit is the same 32,767 units and therefore removes nothing more.
    const size_t length = CutAtCharacter(text, kXlsMaxText);
    if (length < text.size()) {
        // Noted once per process, whichever export's thread meets it first.
        static std::atomic<bool> noted{false};
        // exchange returns the previous value, so when several threads arrive together just one of
        // them sees false and writes the line.
        if (!noted.exchange(true)) {
            marvane::GetLogWriter().WriteStep(
                u"A cell text longer than 32767 characters was cut to fit a spreadsheet cell.");
        }
    }
    CvxXlsCell cell;
    cell.row = row;
    cell.column = column;
    cell.format = format;
    cell.kind = CvxXlsCell::kText;
    cell.text.offset = book_.StoreText(text.substr(0, length));
    cell.text.length = uint32_t(length);
    cells.push_back(cell);
}

void CvxXlsSheet::AddMerge(int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                           int32_t lastColumn) {
    merges.push_back(CvxXlsMerge{firstRow, lastRow, firstColumn, lastColumn});
}

int32_t CvxXlsSheet::GetRowHeight(int32_t row) const {
    // The list is not sorted by row, and SplitTallRows appends to its end, so the search is linear
    // and the earliest record wins.
    for (const RowHeight& r : rowHeights)
        if (r.row == row) return r.height;
    return defaultRowHeight;
}

int32_t CvxXlsSheet::LastRow() const {
    int32_t last = -1;
    for (const CvxXlsCell& c : cells) last = std::max(last, c.row);
    for (const CvxXlsMerge& m : merges) last = std::max(last, m.lastRow);
    // rowEnd is one past the picture, while the last rows of cells and merges are inclusive: a
    // picture over rows 4 to 6 has rowEnd 7 and counts as 6.
    for (const CvxXlsSheetPicture& p : pictures) last = std::max(last, p.rowEnd - 1);
    return last;
}

int32_t CvxXlsSheet::LastColumn() const {
    int32_t last = -1;
    for (const CvxXlsCell& c : cells) last = std::max(last, c.column);
    for (const CvxXlsMerge& m : merges) last = std::max(last, m.lastColumn);
    for (const CvxXlsSheetPicture& p : pictures) last = std::max(last, p.columnEnd - 1);
    return last;
}

void CvxXlsSheet::SplitTallRows() {
    constexpr int32_t kTallest = 128000;
    // The size is read afresh on each turn, so the parts appended below are visited as well; they
    // are within the limit and pass.
    for (size_t i = 0; i < rowHeights.size(); ++i) {
        const int32_t row = rowHeights[i].row, height = rowHeights[i].height;
        if (height <= kTallest) continue;
        // n is the number of extra rows: 128000 needs none, 300000 gives n = 2 and three rows of
        // 100000. A remainder of the division stays with the first row, so 256001 becomes 85335,
        // 85333 and 85333.
        const int32_t n = (height - 1) / kTallest;
        const int32_t part = height / (n + 1);
        rowHeights[i].height = height - n * part;
        // Everything below the row moves down by n.
        for (size_t j = 0; j < rowHeights.size(); ++j)
            if (j != i && rowHeights[j].row > row) rowHeights[j].row += n;
        for (int32_t& b : pageBreaks)
            if (b > row) b += n;
        // Cells on the row that start no merge get one over the new rows.
        std::vector<CvxXlsMerge> added;
        for (CvxXlsCell& c : cells) {
            if (c.row > row) {
                c.row += n;
            } else if (c.row == row) {
                const bool starts = std::any_of(merges.begin(), merges.end(), [&](const auto& m) {
                    return m.firstRow == row && m.firstColumn == c.column;
                });
                if (!starts) added.push_back(CvxXlsMerge{row, row, c.column, c.column});
            }
        }
        // The new merges wait in a list of their own because the loop above searches merges. They
        // are joined before the next loop, which stretches their last row from row to row + n.
        merges.insert(merges.end(), added.begin(), added.end());
        for (CvxXlsMerge& m : merges) {
            // A merge below the row moves as a whole; one that ends on the row or runs across it
            // grows by n.
            if (m.firstRow > row) m.firstRow += n;
            if (m.lastRow >= row) m.lastRow += n;
        }
        for (CvxXlsSheetPicture& p : pictures) {
            if (p.firstRow > row) p.firstRow += n;
            // rowEnd is exclusive, so a picture that ends just above the tall row has rowEnd equal
            // to row and does not grow.
            if (p.rowEnd > row) p.rowEnd += n;
        }
        for (int32_t k = 1; k <= n; ++k) rowHeights.push_back({row + k, part});
    }
}

void CvxXlsSheet::SortCellsByRow() {
    const auto byPlace = [](const CvxXlsCell& a, const CvxXlsCell& b) {
        return a.row < b.row || (a.row == b.row && a.column < b.column);
    };
    // Cells mostly come in order; the sort's buffer (as large as the cells) only when not.
    if (!std::is_sorted(cells.begin(), cells.end(), byPlace))
        std::stable_sort(cells.begin(), cells.end(), byPlace);
    // A place written twice keeps its last cell.
    size_t out = 0;
    // The list is packed in place: out cannot pass i, so no unread cell is overwritten. After the
    // sort cells of one place are neighbours, and a stable sort keeps them in the order of
    // writing.
    for (size_t i = 0; i < cells.size(); ++i) {
        if (out > 0 && cells[out - 1].row == cells[i].row &&
            cells[out - 1].column == cells[i].column)
            cells[out - 1] = cells[i];
        else
            cells[out++] = cells[i];
    }
    cells.resize(out);
}

// ---- The book

CvxXlsBook::CvxXlsBook(bool xlsx) : xlsx_(xlsx) {
    palette_.reserve(56);
    for (uint32_t rgb : kDefaultPalette) palette_.push_back(BgrOfRgb(rgb));
    // Black and white take the first two entries of the .xls palette.
    paletteUsed_ = 2;
    // Entry 0 exists from the start, so fonts()[0] can be read at once. It enters fontIndex_ when
    // SetDefaultFont runs; until then an equal font gets an entry of its own.
    fonts_.push_back(CvxXlsFontEntry{});
    fonts_[0].font.faceName = u"Arial";
    fonts_[0].font.size = 10;
}

CvxXlsBook::~CvxXlsBook() = default;

int32_t CvxXlsBook::ColorIndex(uint32_t color) {
    color &= 0xFFFFFF;
    // Answered before the form is looked at, so both forms share these codes and neither colour
    // uses up a free palette entry.
    if (color == 0) return kXlsBlack;
    if (color == 0xFFFFFF) return kXlsWhite;
    if (xlsx_) return kXlsExactColor | int32_t(color);
    const auto known = exactIndex_.find(color);
    if (known != exactIndex_.end()) return known->second;
    if (paletteUsed_ < 56) {
        // The colour replaces the default one in its slot: the first lands in palette_[2] and gets
        // index 10, and 54 such colours fit.
        const int32_t index = 8 + paletteUsed_;
        palette_[size_t(paletteUsed_++)] = color;
        exactIndex_.emplace(color, index);
        return index;
    }
    // The palette is full: the first entry close enough, else the closest.
    int32_t best = 0, bestDistance = INT32_MAX;
    for (int32_t i = 0; i < 56; ++i) {
        const int32_t d = Distance(color, palette_[size_t(i)]);
        // 48 is a difference of 4 in all three components (16 + 16 + 16). The search stops at the
        // first such entry even if a later one is closer.
        if (d <= 48) return 8 + i;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return 8 + best;
}

uint32_t CvxXlsBook::RgbOfColor(int32_t code) const {
    uint32_t bgr = 0;
    // 0x7F and 0x7FFF pass neither test, so bgr stays 0.
    if (code & kXlsExactColor)
        bgr = uint32_t(code) & 0xFFFFFF;
    else if (code >= 8 && code < 64)
        bgr = palette_[size_t(code - 8)];
    return BgrOfRgb(bgr);
}

void CvxXlsBook::SetDefaultFont(const CellFontEntry& font) {
    // The index is keyed by the contents, so the old record is looked up before they change.
    // Formats that already refer to font 0 take on the new font, since they hold its index.
    const size_t old = HashOf(fonts_[0]);
    for (auto it = fontIndex_.find(old); it != fontIndex_.end() && it->first == old; ++it)
        if (it->second == 0) {
            fontIndex_.erase(it);
            break;
        }
    fonts_[0].font = font;
    fonts_[0].color = kXlsBlack;
    fontIndex_.emplace(HashOf(fonts_[0]), 0);
}

int32_t CvxXlsBook::FindOrAddFont(const CellFontEntry& font, uint32_t color) {
    return FindOrAddFontEntry(CvxXlsFontEntry{font, ColorIndex(color)});
}

int32_t CvxXlsBook::FindOrAddFontEntry(const CvxXlsFontEntry& entry) {
    const size_t h = HashOf(entry);
    // SetDefaultFont can make entry 0 equal to a later entry, so the lowest index is taken,
    // whatever order the map yields them in.
    int32_t found = -1;
    for (auto [it, end] = fontIndex_.equal_range(h); it != end; ++it)
        if (fonts_[size_t(it->second)] == entry && (found < 0 || it->second < found))
            found = it->second;
    if (found >= 0) return found;
    fonts_.push_back(entry);
    const auto index = int32_t(fonts_.size() - 1);
    fontIndex_.emplace(h, index);
    return index;
}

int32_t CvxXlsBook::FindOrAddNumFormat(std::u16string_view code) {
    std::u16string key(code);
    const auto known = numFormatIndex_.find(key);
    if (known != numFormatIndex_.end()) return known->second;
    numFormats_.push_back(key);
    const auto index = int32_t(numFormats_.size() - 1);
    numFormatIndex_.emplace(std::move(key), index);
    return index;
}

int32_t CvxXlsBook::FindOrAddFormat(const CvxXlsFormatKey& key) {
    const size_t h = HashOf(key);
    // AddFormat may have stored equal keys; the lowest index makes the answer independent of the
    // map's order.
    int32_t found = -1;
    for (auto [it, end] = formatIndex_.equal_range(h); it != end; ++it)
        if (formats_[size_t(it->second)] == key && (found < 0 || it->second < found))
            found = it->second;
    if (found >= 0) return found;
    return AddFormat(key);
}

// The key is indexed as well, so FindOrAddFormat can share it later. Growing formats_ may move its
// keys, which ends references obtained from format().
int32_t CvxXlsBook::AddFormat(const CvxXlsFormatKey& key) {
    formats_.push_back(key);
    const auto index = int32_t(formats_.size() - 1);
    formatIndex_.emplace(HashOf(key), index);
    return index;
}

int32_t CvxXlsBook::RegisterPicture(std::vector<uint8_t> bytes, int32_t kind, bool naturalSize,
                                    int32_t width, int32_t height) {
    const size_t h = HashOfBytes(bytes, kind);
    for (auto [it, end] = pictureIndex_.equal_range(h); it != end; ++it) {
        const CvxXlsPicture& p = pictures_[size_t(it->second)];
        if (p.kind == kind && p.bytes == bytes) return it->second + 1;
    }
    pictures_.push_back(CvxXlsPicture{kind, std::move(bytes), naturalSize, width, height});
    const auto index = int32_t(pictures_.size() - 1);
    pictureIndex_.emplace(h, index);
    // Counting from 1 leaves 0 free for the writer to report a picture that was not registered.
    return index + 1;
}

// Sheets are held by pointer, so the returned reference stays good while further sheets are added;
// the writer keeps it in sheet_.
CvxXlsSheet& CvxXlsBook::AddSheet() {
    sheets_.push_back(std::make_unique<CvxXlsSheet>(*this));
    return *sheets_.back();
}

void CvxXlsBook::RenameDuplicateSheets() {
    if (sheets_.size() < 2) return;
    std::unordered_map<std::u16string, int32_t> seen;
    for (auto& sheet : sheets_) {
        // Of Data, data and Data the second becomes data(2) and the third Data(3). Given names are
        // recorded too, so a later sheet that is called Data(2) by itself becomes Data(2)(2).
        int32_t& count = seen[FoldCase(sheet->name)];
        if (++count == 1) continue;
        // The numbered name may itself be taken: count on until it is free.
        std::u16string name;
        for (int32_t n = count;; ++n) {
            name = SheetNameWithSuffix(sheet->name, u"(" + marvane::IntToString(n) + u")");
            if (!seen.count(FoldCase(name))) break;
        }
        sheet->name = name;
        seen[FoldCase(name)] = 1;
    }
}

uint32_t CvxXlsBook::StoreText(std::u16string_view text) {
    text = text.substr(0, kXlsMaxText);
    // A text that does not fit the rest of the chunk opens a new one and the rest stays unused: at
    // 262100 of 262144 units a text of 50 goes to the start of the next chunk. arenaUsed_ starts
    // at kChunk, so the first text opens a chunk as well.
    if (kChunk - arenaUsed_ < text.size()) {
        // Offsets have 32 bits; stopping at 16383 chunks of 262144 units keeps the largest one
        // from wrapping round.
        if (arena_.size() >= UINT32_MAX / kChunk)
            throw marvane::CvxException("The workbook's texts pass 8 GB, more than an export holds.");
        arena_.push_back(std::make_unique<char16_t[]>(kChunk));
        arenaUsed_ = 0;
    }
    const auto offset = uint32_t((arena_.size() - 1) * kChunk + arenaUsed_);
    std::copy(text.begin(), text.end(), arena_.back().get() + arenaUsed_);
    arenaUsed_ += uint32_t(text.size());
    return offset;
}

void CvxXlsBook::SaveToMemory(marvane::CmvBinDataPackage& out) {
    // Runs before the saver is handed the book, so that it meets distinct names.
    RenameDuplicateSheets();
    if (xlsx_)
        SaveXlsxWorkbook(*this, out);
    else
        SaveBiffWorkbook(*this, out);
}

}  // namespace vexil
