// The HTML writer of the cell export.
#include "export/htmlwriter.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/fonts.h"
#include "core/memory.h"
#include "core/package.h"
#include "core/strings.h"
#include "core/version.h"
#include "engine/model/controls/cell.h"
#include "engine/model/controls/control.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/metarecord.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagetree.h"
#include "render/graphics/image.h"
#include "render/graphics/imageencode.h"

namespace vexil {

namespace {

// The font of a report object that has one (controls, grid cells, sections, grids, reports).
CVXFont* FontOf(CVXObject* object) {
    if (!object) return nullptr;
    if (auto* control = dynamic_cast<CVXControl*>(object)) return &control->Font;
    if (auto* cell = dynamic_cast<CVXCellBase*>(object)) return &cell->Font;
    if (auto* section = dynamic_cast<CVXSection*>(object)) return &section->Font;
    if (auto* grid = dynamic_cast<CVXDetailGrid*>(object)) return &grid->Font;
    if (auto* report = dynamic_cast<CVXReport*>(object)) return &report->Font;
    // No font here becomes class -1 in ClassOfObject, which sends WriteCell to the font index in
    // the cell record instead.
    return nullptr;
}

// The detail grid that owns a section of a grid (its title and content sections, its groups'
// headers and footers).
CVXDetailGrid* OwningGrid(CVXObject* object) {
    // The walk begins at the object itself, so a grid passed in is its own owner; an object
    // outside a grid gives null.
    for (CVXObject* o = object; o; o = o->GetParentObject())
        if (o->GetTypeCode() == kObjectDetailGrid) return static_cast<CVXDetailGrid*>(o);
    return nullptr;
}

bool IsGridSection(int32_t sectionType) {
    return sectionType == vxstColumnTitle || sectionType == vxstColumnContent ||
           sectionType == vxstGroupHeader || sectionType == vxstGroupFooter;
}

// "#rrggbb" of a colour 0x00BBGGRR.
std::string ColorText(uint32_t color) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "#";
    // Red sits in the lowest byte, so the shifts run 0, 8, 16 to put it first: 0x00CC8844 gives
    // 44, 88, cc and so "#4488cc".
    for (int shift : {0, 8, 16}) {
        const uint32_t part = (color >> shift) & 0xFF;
        out += kHex[part >> 4];
        out += kHex[part & 0xF];
    }
    return out;
}

// The text of a cell: its lines (split at CR, LF or CR LF) escaped and joined with <br>.
std::u16string CellText(std::u16string_view text) {
    // An empty cell still gets a non-breaking space as its content. A trailing line break is kept
    // as well: "A\r\nB\n" becomes "A<br>B<br>", the last pass of the loop adding an empty line.
    if (text.empty()) return u"&nbsp;";
    std::u16string out;
    size_t at = 0;
    while (true) {
        size_t end = text.find_first_of(u"\r\n", at);
        const std::u16string_view line =
            text.substr(at, end == text.npos ? text.npos : end - at);
        const int length = static_cast<int>(line.size());
        if (marvane::NeedsHtmlEscape(line.data(), length))
            out += marvane::EscapeHtmlText(line.data(), length);
        else
            out += line;
        if (end == text.npos) break;
        // Steps over the LF of a CR LF pair, which would otherwise count as a second line break.
        if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
        out += u"<br>";
        at = end + 1;
    }
    return out;
}

// An attribute value inside double quotes.
std::u16string AttributeText(std::u16string_view value) {
    const int length = static_cast<int>(value.size());
    return marvane::NeedsXmlEscape(value.data(), length)
               ? marvane::EscapeXmlText(value.data(), length)
               : std::u16string(value);
}

}  // namespace

// Each escape ends with a space, which CSS takes as the end of the hexadecimal digits. Without it
// a following letter could be read as another digit: a"b is written as "a\22 b", where \22b would
// name a different character. Codes below 0x10 get a single digit, so a tab becomes \9 and a
// space.
std::u16string CssString(std::u16string_view text) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"' || c == u'<' || c == u'>' || c == u'&' || c < 0x20 ||
            c == 0x7F) {
            out += u'\\';
            if (c >= 0x10) out += kHex[c >> 4];
            out += kHex[c & 0xF];
            out += u' ';
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

CvxE2HTMWriter::CvxE2HTMWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output)
    : CvxE2CellWriter(option, output, false, true, false) {}

CvxE2HTMWriter::~CvxE2HTMWriter() = default;

// Must run before pictures are registered, because inlinePictures_ decides whether PNG bytes are
// kept as they are. The prefix gets a closing slash only when it has none, "out" becoming "out/";
// an empty one stays empty, which leaves bare file names in the page.
void CvxE2HTMWriter::ApplyOptions() {
    CvxE2CellWriter::ApplyOptions();
    if (CVXE2HTMOption* html = option().GetAsE2HTMOption()) {
        picturePrefix_ = html->PicturePath;
        if (!picturePrefix_.empty() && picturePrefix_.back() != u'/' &&
            picturePrefix_.back() != u'\\')
            picturePrefix_ += u'/';
    }
    inlinePictures_ = marvane::GetComponentKind() == marvane::ComponentKind::Server;
}

// ---- Pictures

intptr_t CvxE2HTMWriter::AddPicture(std::vector<uint8_t> bytes, bool png) {
    // The hash only narrows the search; equal bytes and an equal png flag decide, so two pictures
    // with colliding hashes stay apart. The result is the index plus 1, the first picture getting
    // key 1, because 0 tells the caller that there is no picture.
    const size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto [first, last] = pictureIndex_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const Picture& known = pictures_[size_t(it->second)];
        if (known.png == png && known.bytes == bytes) return it->second + 1;
    }
    const auto index = static_cast<int32_t>(pictures_.size());
    pictures_.push_back(Picture{std::move(bytes), png});
    pictureIndex_.emplace(hash, index);
    return index + 1;
}

intptr_t CvxE2HTMWriter::RegisterImage(const CvxImage& image) {
    std::vector<uint8_t> jpeg;
    // A picture the encoder refuses is left out.
    if (!EncodeCellPicture(image, false, jpeg)) return 0;
    return AddPicture(std::move(jpeg), false);
}

intptr_t CvxE2HTMWriter::RegisterImageData(const uint8_t* bytes, int32_t length, int32_t) {
    if (!bytes || length <= 0) return 0;
    // The bytes say what they are; the kind handed over is not trusted for the media type.
    const int32_t type = DetectPictureType(bytes, size_t(length));
    // JPEG bytes are kept unchanged in both forms, but PNG only when pictures are embedded, since
    // the separate files are all named .jpg. Everything else is decoded and goes through
    // RegisterImage to become JPEG.
    if (type == kTypeJpeg || (type == kTypePng && inlinePictures_))
        return AddPicture(std::vector<uint8_t>(bytes, bytes + length), type == kTypePng);
    CvxImage image;
    if (!image.Decode(bytes, size_t(length))) return 0;
    return RegisterImage(image);
}

// ---- Fonts

int32_t CvxE2HTMWriter::ClassOf(const CellFontEntry& entry) const {
    // The list keeps duplicates, and the first equal entry wins, so equal fonts share one class.
    // For a sorted list A, A, B the classes are 1 for A and 3 for B. The search needs the list in
    // its final order, or the number would not match the style block.
    const auto it = std::find(fontList_.begin(), fontList_.end(), entry);
    return it == fontList_.end() ? 0 : static_cast<int32_t>(it - fontList_.begin()) + 1;
}

int32_t CvxE2HTMWriter::ClassOfFont(CVXFont* font) {
    marvane::CmvFont* effective = font ? font->GetEffectiveFont() : nullptr;
    return effective ? ClassOf(CellFontEntryOf(*effective)) : 0;
}

// Three kinds of result: -1 for an object without a font member, 0 for a font that is not in the
// list, and a positive class number. Results are remembered by object address, as many cells can
// come from one template object, and they hold only while the order of fontList_ stays the same.
int32_t CvxE2HTMWriter::ClassOfObject(CVXObject* object) {
    if (!object) return -1;
    const auto known = objectClasses_.find(object);
    if (known != objectClasses_.end()) return known->second;
    CVXFont* font = FontOf(object);
    const int32_t cls = font ? ClassOfFont(font) : -1;
    objectClasses_.emplace(object, cls);
    return cls;
}

// Appends without looking for duplicates or keeping order; BeginReportPart sorts afterwards, and
// ClassOf copes with repeats.
void CvxE2HTMWriter::AddFont(CVXFont* font) {
    if (marvane::CmvFont* effective = font ? font->GetEffectiveFont() : nullptr)
        fontList_.push_back(CellFontEntryOf(*effective));
}

void CvxE2HTMWriter::AddObjectFont(CVXObject* object) {
    AddFont(FontOf(object));
}

// Collects fonts ahead of the page, since the style block in the head needs the list before the
// first cell is written. The first part's report also supplies the title and the font of tables
// outside a grid; later parts only add fonts. Once the head is out, new entries go to the end
// unsorted, so the positions already used as class numbers do not move.
void CvxE2HTMWriter::BeginReportPart(CpgReport& part) {
    CVXReport& report = part.report();
    if (!report_) report_ = &report;
    AddFont(&report.Font);
    if (part.detailGrid)
        if (CVXDetailGrid* grid = report.GetDetailGridInEffect()) AddFont(&grid->Font);
    part.ForEachSection(
        [&](CpgSection& section) {
            for (int32_t i = 0; i < section.GetCellCount(); ++i) {
                CpgCellRoot* cell = section.GetCell(i);
                // A cell that stands for the section itself has no font of its own here.
                if (cell && cell->templateObject() != section.sectionTemplate())
                    AddObjectFont(cell->templateObject());
            }
        },
        GetSectionFlags(report));
    ForEachControl(part);
    // Fonts met after the style block was written get no rule; the classes written stay.
    if (!headWritten_) std::stable_sort(fontList_.begin(), fontList_.end());
}

// Only controls that show text contribute a font; the fonts of other control types would add rules
// that no text needs.
void CvxE2HTMWriter::PrepareCell(CpgControl& control) {
    switch (control.control().GetControlType()) {
        case vxctStaticBox:
        case vxctSystemVarBox:
        case vxctFieldBox:
        case vxctSummaryBox:
        case vxctMemoBox:
            AddFont(&control.control().Font);
            break;
        default:
            break;
    }
}

// ---- The page

void CvxE2HTMWriter::Put(std::u16string_view text) {
    const std::string utf8 = marvane::Utf16ToUtf8(text.data(), text.size());
    page_.Write(utf8.data(), static_cast<int32_t>(utf8.size()));
}

void CvxE2HTMWriter::AppendNumber(double value) {
    Put(marvane::DoubleToString(value, 2));
}

void CvxE2HTMWriter::BeginDocument() {
    Put("<html>\r\n<head>\r\n<title>");
    // The report's title, on one line.
    std::u16string title = report_ ? report_->Title : std::u16string();
    // Control characters, line breaks among them, become spaces before the title is escaped.
    std::replace_if(title.begin(), title.end(), [](char16_t c) { return c < 0x20; }, u' ');
    Put(AttributeText(title));
    Put("</title>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        "<style>\r\n<!--\r\n");
    // The rule number is the position plus 1, the same count ClassOf uses. A duplicate entry gets
    // a rule too, though no cell names it, because lookups stop at the first equal entry; dropping
    // it here would shift the numbers after it.
    for (size_t n = 0; n < fontList_.size(); ++n) {
        const CellFontEntry& font = fontList_[n];
        Put(marvane::StringFormat(u".vxcss%d {", static_cast<int>(n + 1)));
        Put(" font-family: ");
        Put(CssString(font.faceName));
        Put("; font-size: ");
        Put(marvane::DoubleToFixedString(font.size));
        Put("pt");
        if (font.italic) Put(";  font-style: italic");
        if (font.bold) Put(";  font-weight: bold");
        if (font.underline)
            Put("; text-decoration: underline");
        else if (font.strikeout)
            Put("; text-decoration: line-through");
        Put(" }\r\n");
    }
    // The style rules stand inside comment marks, and CssString escapes '>', so a face name cannot
    // close them early.
    Put("-->\r\n</style>\r\n</head>\r\n<body>\r\n");
    // From here on BeginReportPart no longer sorts, as that would give the classes in the style
    // block other fonts.
    headWritten_ = true;
}

bool CvxE2HTMWriter::BeginPages() {
    if (!CvxE2CellWriter::BeginPages()) return false;
    const std::vector<CExportRowInfo>& cols = columns();
    // Positions are in 1/256 of the unit the page uses: a first column at 2560 and a last at 28160
    // make a width of 100. The subtraction is done in double, so fractions survive the division.
    totalWidth_ = cols.empty() ? 0 : (double(cols.back().position) - cols.front().position) / 256;
    // Class numbers remembered earlier may predate a sort of the font list, so they are looked up
    // afresh.
    objectClasses_.clear();
    return true;
}

// Decides whether the next rows go on in the open table or need a new one. It only closes the old
// table and notes the new grid and background; RowStart opens the new one when something is
// written, so a box that writes nothing leaves no empty table.
void CvxE2HTMWriter::BeginBox() {
    CVXObject* object = currentBox().Object();
    auto* section = dynamic_cast<CVXSection*>(object);
    const bool gridSection = section && IsGridSection(section->GetSectionType());
    // The grid's sections share one table.
    if (gridSection && currentGrid_) return;
    currentGrid_ = gridSection ? OwningGrid(section) : nullptr;
    // Inside a grid the content section's colour serves the whole table, title and group rows
    // included; their cells state their own colour in CellOpening when it differs. A box that is
    // no section gets white.
    tableColor_ = currentGrid_ ? currentGrid_->ColumnContent.BackColor
                  : section    ? section->BackColor
                               : 0xFFFFFF;
    if (!tableOpen_) return;
    // A box met inside a row ends that row in the old table; the row goes on in the new one.
    if (!rowStartDue_) {
        Put("</tr>\r\n");
        rowStartDue_ = true;
    }
    Put("</table>\r\n");
    tableOpen_ = false;
}

// Opens whatever is still missing, first the table and then the row, and does nothing when both
// are open. Cell writers and EndRow call it before their own output, so they need not know whether
// they come first.
void CvxE2HTMWriter::RowStart() {
    if (!tableOpen_) {
        // Becomes the default for the table's cells: WriteCell leaves out a class equal to this
        // one.
        tableClass_ = ClassOfFont(currentGrid_ ? &currentGrid_->Font
                                  : report_    ? &report_->Font
                                               : nullptr);
        double border = 0;
        if (currentGrid_ && (currentGrid_->Border.Styles & 0xF)) border = currentGrid_->Border.Pen.Width;
        Put("<table border=");
        AppendNumber(border);
        Put(" width=\"");
        AppendNumber(totalWidth_);
        Put("\" cellspacing=\"0\"");
        if (border > 0) Put(" bordercolordark=\"#FFFFFF\"  bordercolor=\"#000000\"");
        Put(" bgcolor=");
        Put(ColorText(tableColor_));
        if (tableClass_ > 0) Put(marvane::StringFormat(u" class=\"vxcss%d\"", tableClass_));
        Put(">\r\n");
        tableOpen_ = true;
    }
    if (rowStartDue_) {
        const std::vector<CExportRowInfo>& r = rows();
        const auto row = size_t(std::max(currentRow(), 0));
        // The height is the distance to the next row's position, so rows at 0 and 5120 give 20.
        // The last entry has no successor and gets 0.
        const double height =
            row + 1 < r.size() ? (double(r[row + 1].position) - r[row].position) / 256 : 0;
        Put("<tr height=");
        AppendNumber(height);
        Put(">\r\n");
        rowStartDue_ = false;
    }
}

// The column list holds boundaries, so five entries describe four columns and the last valid end
// is 4. A cell from 1 to 3 then takes its width from entries 3 and 1 and gets colspan 2. Both ends
// are clamped into the list before they are used as indexes.
void CvxE2HTMWriter::CellOpening(int32_t c0, int32_t c1, bool textCell) {
    const std::vector<CExportRowInfo>& cols = columns();
    const int32_t last = static_cast<int32_t>(cols.size()) - 1;
    c0 = std::clamp(c0, 0, std::max(last, 0));
    c1 = std::clamp(c1, c0, std::max(last, 0));
    Put("<td ");
    // A cell across all columns needs no width of its own, as the table already states it.
    if (c0 != 0 || c1 != last) {
        Put("width=\"");
        AppendNumber((double(cols[size_t(c1)].position) - cols[size_t(c0)].position) / 256);
        Put("\"");
    }
    if (textCell) {
        const VXCELLRECORD cell = currentCell();
        // Only the low 24 bits hold the colour, so the top byte is masked off before comparing; a
        // cell in the table's colour needs no attribute.
        if ((cell.FillColor() & 0xFFFFFF) != (tableColor_ & 0xFFFFFF)) {
            Put(" bgcolor=");
            Put(ColorText(cell.FillColor()));
        }
        const uint8_t alignment = cell.Alignment();
        // Middle is what HTML uses for a table cell by default, so only top and bottom are written
        // out.
        if (!(alignment & kAlignMiddle))
            Put(alignment & kAlignTop ? " valign=\"top\"" : " valign=\"bottom\"");
    }
    if (c1 - c0 > 1) Put(marvane::StringFormat(u" colspan=\"%d\"", c1 - c0));
    if (rowAfterCell() - currentRow() > 1)
        Put(marvane::StringFormat(u" rowspan=\"%d\"", rowAfterCell() - currentRow()));
    Put(">");
}

// In a grid the gap becomes one spanning cell; elsewhere each column gets its own. A gap from
// column 2 to 5 is thus one cell with colspan 3 in a grid and three single cells outside it.
void CvxE2HTMWriter::WriteEmptyCell() {
    RowStart();
    if (currentGrid_) {
        CellOpening(currentColumn(), endColumn(), false);
        Put("&nbsp;</td>\r\n");
        return;
    }
    for (int32_t c = currentColumn(); c < endColumn(); ++c) {
        CellOpening(c, c + 1, false);
        Put("&nbsp;</td>\r\n");
    }
}

void CvxE2HTMWriter::WriteCell() {
    const VXCELLRECORD cell = currentCell();
    const int32_t type = cell.Type();
    if (type == kRecCellPicture) {
        const intptr_t key = cell.ImageRef();
        // Keys start at 1, and 0 marks a picture that was refused at registration. Such a cell
        // returns before RowStart, so it does not even open a row.
        if (key <= 0 || key > static_cast<intptr_t>(pictures_.size())) return;
        const Picture& picture = pictures_[size_t(key - 1)];
        RowStart();
        // The ends are exclusive and index the boundary lists directly, without the clamping of
        // CellOpening, so a picture cell must lie inside the grid.
        const std::vector<CExportRowInfo>& cols = columns();
        const std::vector<CExportRowInfo>& r = rows();
        const int32_t c0 = currentColumn(), c1 = endColumn();
        const int32_t r0 = currentRow(), r1 = rowAfterCell();
        Put("<td");
        if (c1 - c0 > 1) Put(marvane::StringFormat(u" colspan=\"%d\"", c1 - c0));
        if (r1 - r0 > 1) Put(marvane::StringFormat(u" rowspan=\"%d\"", r1 - r0));
        Put("><img src=\"");
        if (inlinePictures_) {
            Put(picture.png ? "data:image/png;base64," : "data:image/jpeg;base64,");
            Put(marvane::Base64Encode(picture.bytes.data(),
                                                      static_cast<int>(picture.bytes.size())));
        } else {
            // The key doubles as the file number: with prefix "out/" and key 3 the source is
            // "out/vximg3.jpg", which is the picture EndDocument appends as block 3.
            Put(AttributeText(marvane::StringFormat(u"%svximg%d.jpg", picturePrefix_,
                                                    static_cast<int>(key))));
        }
        Put("\" width=\"");
        AppendNumber((double(cols[size_t(c1)].position) - cols[size_t(c0)].position) / 256);
        Put("\" height=\"");
        AppendNumber((double(r[size_t(r1)].position) - r[size_t(r0)].position) / 256);
        Put("\"></td>\r\n");
        return;
    }
    if (type != kRecCellText && type != kRecCellNumber) return;
    RowStart();
    int32_t cls = ClassOfObject(cell.Object());
    // Only an object without a font member, or no object at all, falls back on the record's font;
    // class 0 counts as an answer and is kept.
    if (cls < 0 && cell.FontIndex() >= 0 && size_t(cell.FontIndex()) < fonts().size())
        cls = ClassOf(fonts()[size_t(cell.FontIndex())]);
    if (cls >= 0) cellClass_ = cls;  // a cell without any font keeps the previous cell's
    CellOpening(currentColumn(), endColumn(), true);
    Put("<p");
    // A class equal to the table's is left out, as is class 0, which has no rule in the style
    // block.
    if (cellClass_ > 0 && cellClass_ != tableClass_)
        Put(marvane::StringFormat(u" class=\"vxcss%d\"", cellClass_));
    const uint8_t alignment = cell.Alignment();
    // Left is the default and gets no attribute; when neither the left nor the right bit is set,
    // the text is centred.
    if (!(alignment & kAlignLeft))
        Put(alignment & kAlignRight ? " align=\"right\"" : " align=\"center\"");
    Put(">");
    // Black is the default text colour, so black text gets no font element; the top byte of the
    // value is ignored.
    const bool coloured = (cell.TextColor() & 0xFFFFFF) != 0;
    if (coloured) {
        Put("<font color=");
        Put(ColorText(cell.TextColor()));
        Put(">");
    }
    Put(CellText(cell.Text()));
    // The font element is closed (an HTML parser does not close it at the cell's end); the
    // paragraph ends with the cell.
    if (coloured) Put("</font>");
    Put("</td>\r\n");
}

// RowStart comes first so that a row in which no cell was written still gets its opening tag and
// height, and the closing tag has a partner.
void CvxE2HTMWriter::EndRow() {
    RowStart();
    Put("</tr>\r\n");
    rowStartDue_ = true;
}

void CvxE2HTMWriter::EndDocument() {
    if (tableOpen_) Put("</table>\r\n");
    tableOpen_ = false;
    Put("</body>\r\n</html>\r\n");
    // The page's bytes are the package's first block as they are (no copy).
    int32_t size = 0;
    // The page has to be attached before the pictures are appended: as block 0 it makes the
    // picture at index 0 block 1, which matches the keys used in the file names. With embedded
    // pictures the page is the only block added here.
    void* page = page_.ReleaseBuffer(size);
    output().Attach(page, size);
    if (inlinePictures_) return;
    // Block i is the picture vximg<i>.jpg.
    for (const Picture& picture : pictures_)
        output().AppendBlock(picture.bytes.data(), static_cast<int32_t>(picture.bytes.size()));
}

std::unique_ptr<CvxE2CellWriter> MakeHTMWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output) {
    return std::make_unique<CvxE2HTMWriter>(option, output);
}

}  // namespace vexil
