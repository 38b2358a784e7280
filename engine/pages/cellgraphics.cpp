// The cell recorder and the sink it records for.
#include "engine/pages/cellgraphics.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/textlayout.h"
#include "engine/pages/cellsink.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pagemath.h"
#include "render/graphics/image.h"
#include "render/text/measure.h"

namespace vexil {

// ---- The sink -----------------------------------------------------------------------------------

CvxCellSink::~CvxCellSink() = default;

// Compares the fields from the face name down to the underline in turn, so two entries count as
// equivalent only when all seven agree.
bool CellFontEntry::operator<(const CellFontEntry& other) const {
    return std::tie(faceName, size, charset, bold, italic, strikeout, underline) <
           std::tie(other.faceName, other.size, other.charset, other.bold, other.italic,
                    other.strikeout, other.underline);
}

// Builds the key under which FindOrAddFont stores a font. Two font objects that agree in these
// fields share one table entry, whichever object the drawing state points to.
CellFontEntry CellFontEntryOf(const marvane::CmvFont& font) {
    CellFontEntry key;
    key.faceName = font.faceName;
    key.size = font.size;
    key.charset = static_cast<int16_t>(font.charset);
    // A face whose style is bold or italic makes the cell so even without the flag.
    const marvane::FontFace* face = nullptr;
    // The face can only add bold or italic, so it is looked up only while at least one of the two
    // flags is still unset. Both uses below test it for null.
    if (!font.bold || !font.italic) face = font.GetFontFace();
    key.bold = font.bold || (face && face->isBoldStyle());
    key.italic = font.italic || (face && face->isItalicStyle());
    key.strikeout = font.strikeout;
    key.underline = font.underline;
    return key;
}

// The grid-only option needs a report with a detail grid in effect. Without one it is passed over
// and the page header and footer option decides, so such a report still exports its other
// sections.
int32_t CvxCellSink::GetSectionFlags(const CVXReport& report) const {
    if (options_.onlyExportDetailGrid && report.GetDetailGridInEffect()) return kSectionDetailGrid;
    if (options_.exportPageHeaderFooter) return kSectionAll & ~kSectionFloat;
    return kSectionReportHeaders | kSectionReportFooters | kSectionDetailGrid;
}

// The result is the entry's position in the table. New entries go to the end, so indexes already
// written into cell records keep their meaning.
int32_t CvxCellSink::FindOrAddFont(const CellFontEntry& entry) {
    // An export has a handful of fonts: a look along the table is the fastest search.
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == entry) return static_cast<int32_t>(i);
    fonts_.push_back(entry);
    return static_cast<int32_t>(fonts_.size() - 1);
}

void CvxCellSink::AddSeparateSubReport(CVXReport* report) {
    // A child report generated twice (measured, then drawn) is still one part of the export.
    if (std::find(separateSubReports_.begin(), separateSubReports_.end(), report) ==
        separateSubReports_.end())
        separateSubReports_.push_back(report);
}

// The base version keeps nothing and answers 0, which AddPictureCell then stores as the image of
// the cell record.
intptr_t CvxCellSink::RegisterImage(const CvxImage&) {
    return 0;
}

intptr_t CvxCellSink::RegisterImageData(const uint8_t*, int32_t, int32_t) {
    return 0;
}

// ---- HTML to plain text -------------------------------------------------------------------------

namespace {

// Folds A to Z alone and leaves every other unit as it is. That is enough for tag names and
// hexadecimal digits, the two things compared with it.
char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Whether the tag's name (after an optional '/') is one of the names.
bool TagNameIs(std::u16string_view tag, std::initializer_list<std::u16string_view> names) {
    // Skipping the slash makes an opening and a closing tag give the same name. A caller that
    // needs the difference tests the slash itself.
    size_t i = 0;
    if (i < tag.size() && tag[i] == u'/') ++i;
    size_t end = i;
    // The name ends at the first unit that is no ASCII letter or digit, so "br/" and "br class=x"
    // both give "br", while "h1" keeps its digit.
    while (end < tag.size() &&
           ((tag[end] >= u'a' && tag[end] <= u'z') || (tag[end] >= u'A' && tag[end] <= u'Z') ||
            (tag[end] >= u'0' && tag[end] <= u'9')))
        ++end;
    const std::u16string_view name = tag.substr(i, end - i);
    for (std::u16string_view n : names) {
        if (n.size() != name.size()) continue;
        bool same = true;
        // Only the tag's side is folded to lower case, so the names passed in must already be
        // lower case.
        for (size_t k = 0; k < n.size() && same; ++k) same = LowerAscii(name[k]) == n[k];
        if (same) return true;
    }
    return false;
}

// Appends the character of the reference at `text[at]` ('&' ... ';'); the units it took, 0 when
// it is no reference this knows.
size_t AppendReference(std::u16string_view text, size_t at, std::u16string& out) {
    const size_t semi = text.find(u';', at);
    // The semicolon may stand at most 10 units after the ampersand. This leaves room for the
    // longest code points, such as "&#x10FFFF;" with a distance of 9, and keeps a plain ampersand
    // from pairing with a semicolon far along the text.
    if (semi == std::u16string_view::npos || semi - at > 10) return 0;
    const std::u16string_view name = text.substr(at + 1, semi - at - 1);
    static const struct {
        std::u16string_view name;
        char16_t c;
    } kNamed[] = {{u"amp", u'&'},  {u"lt", u'<'},    {u"gt", u'>'},
                  {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00A0'}};
    // Named references match in exact case: "&lt;" is decoded, while "&LT;" falls through to the
    // number test and gives 0.
    for (const auto& n : kNamed)
        if (name == n.name) {
            out.push_back(n.c);
            return semi - at + 1;
        }
    if (name.size() < 2 || name[0] != u'#') return 0;
    uint32_t cp = 0;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    // Decimal digits start after "#", hexadecimal ones after "#x". Both "&#65;" (6 * 10 + 5) and
    // "&#x41;" (4 * 16 + 1) give 65, the letter A. Any other unit rejects the whole reference.
    for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
        const char16_t c = name[i];
        uint32_t d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (hex && LowerAscii(c) >= u'a' && LowerAscii(c) <= u'f')
            d = LowerAscii(c) - u'a' + 10;
        else
            return 0;
        cp = cp * (hex ? 16 : 10) + d;
        // Tested after each digit, so the value stays small enough that the next multiplication by
        // 16 cannot overflow 32 bits.
        if (cp > 0x10FFFF) return 0;
    }
    // Zero and lone surrogates are no characters. "&#x;" also ends here, as it has no digits and
    // leaves the value at 0.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    // Code points above 0xFFFF need two UTF-16 units. For 0x1F600 the rest is 0xF600; its upper
    // bits give 0xD83D and its lower ten bits 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
    // Counts the ampersand and the semicolon too: "&lt;" has its semicolon at distance 3 and takes
    // 4 units.
    return semi - at + 1;
}

// The '>' that ends the tag opened at `at`, outside quoted attribute values; npos when none.
size_t TagEnd(std::u16string_view html, size_t at) {
    // Holds the mark that opened the current attribute value, or 0 outside one. Only the same mark
    // closes it, so in <a title="1 > 0"> the first '>' is passed over and the second ends the tag.
    char16_t quote = 0;
    for (size_t i = at + 1; i < html.size(); ++i) {
        const char16_t c = html[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            // Only a quote that opens an attribute value (after '=') quotes.
            size_t k = i;
            while (k > at + 1 && (html[k - 1] == u' ' || html[k - 1] == u'\t')) --k;
            // Blanks between the equals sign and the quote have been stepped over. The loop stops
            // at the unit after '<', so reading one unit back stays inside the tag.
            if (html[k - 1] == u'=') quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return std::u16string_view::npos;
}

// Where the element whose content is raw text ends: after its closing tag ("</style" ... '>',
// letters in any case), or the end of the text.
size_t RawTextEnd(std::u16string_view html, size_t from, std::u16string_view name) {
    for (size_t i = html.find(u"</", from); i != std::u16string_view::npos;
         i = html.find(u"</", i + 2)) {
        // The piece starts at the slash and reaches one unit past the name. With that extra unit
        // "</styles" reads as a longer name and does not end a "style" element.
        if (TagNameIs(html.substr(i + 1, name.size() + 2), {name})) {
            const size_t close = html.find(u'>', i);
            return close == std::u16string_view::npos ? html.size() : close + 1;
        }
    }
    return html.size();
}

}  // namespace

// Walks the text once, with i at the next unread unit. Tags and comments are stepped over,
// references are decoded by AppendReference, and the rest is copied.
std::u16string PlainTextOfHtml(std::u16string_view html) {
    std::u16string out;
    // Each tag or reference gives fewer units than it takes, so the result is never longer than
    // the input and this one reservation is enough.
    out.reserve(html.size());
    size_t i = 0;
    while (i < html.size()) {
        const char16_t c = html[i];
        if (c == u'<') {
            // Comments are recognised before tags because they may hold '>' or quotes that TagEnd
            // would misread. A comment without its end drops the rest of the text.
            if (html.substr(i, 4) == u"<!--") {
                const size_t close = html.find(u"-->", i + 4);
                i = close == std::u16string_view::npos ? html.size() : close + 3;
                continue;
            }
            const size_t close = TagEnd(html, i);
            if (close == std::u16string_view::npos) break;  // a cut-off tag ends the text
            const std::u16string_view tag = html.substr(i + 1, close - i - 1);
            const bool closing = !tag.empty() && tag[0] == u'/';
            // A "br" breaks the line in any form, a block only at its closing tag. So
            // "<p>a</p><p>b</p>" first gives a, break, b, break, and the loop at the end removes
            // the last break.
            if (TagNameIs(tag, {u"br"}) ||
                (closing && TagNameIs(tag, {u"p", u"div", u"li", u"tr", u"h1", u"h2", u"h3", u"h4",
                                            u"h5", u"h6"})))
                out.push_back(u'\n');
            i = close + 1;
            // Elements a page does not show (the head with its title and style sheets, scripts)
            // are left out with their content.
            if (!closing && !tag.empty() && tag.back() != u'/')
                for (std::u16string_view hidden : {u"head", u"title", u"style", u"script"})
                    if (TagNameIs(tag, {hidden})) {
                        // The hidden content is searched only for its own closing tag and not
                        // parsed, so a '<' inside a script does not start a tag here. A
                        // self-closed tag has no content and does not get this far.
                        i = RawTextEnd(html, i, hidden);
                        break;
                    }
            continue;
        }
        // When nothing was decoded, control falls to the plain copy below and the ampersand stays
        // in the text, as in "a & b".
        if (c == u'&') {
            if (const size_t taken = AppendReference(html, i, out)) {
                i += taken;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    // Ends of blocks at the very end add nothing.
    while (!out.empty() && out.back() == u'\n') out.pop_back();
    return out;
}

// ---- The cell recorder -------------------------------------------------------------------------

namespace {

constexpr int32_t kNarrowestTextRect = 2048;

// A quick filter on the characters, not a check of the number's form: "-1,234.5%" passes, but so
// does "-" alone, and "1 234" fails on its space. An empty text passes too, which is why
// AddTextCell tests the length first.
bool IsNumberText(const char16_t* text, int32_t units) {
    for (int32_t i = 0; i < units; ++i) {
        const char16_t c = text[i];
        if (!((c >= u'0' && c <= u'9') || c == u'%' || c == u',' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

// The rectangle cut to the clip; false when nothing is left.
bool CutToClip(RECT& r, const std::deque<RECT>& clips) {
    if (!clips.empty()) {
        const RECT& c = clips.back();
        r.left = std::max(r.left, c.left);
        r.top = std::max(r.top, c.top);
        r.right = std::min(r.right, c.right);
        r.bottom = std::min(r.bottom, c.bottom);
    }
    // Equal edges count as something left. A rectangle from 0 to 100 under a clip starting at 100
    // survives with width 0; under a clip starting at 101 it is refused. The rectangle is changed
    // even when the answer is false.
    return r.left <= r.right && r.top <= r.bottom;
}

}  // namespace

CvxMetaCellGraphics::CvxMetaCellGraphics(marvane::FontCache* fontPool, PageMetafile& metafile,
                                         CvxCellSink& writer)
    : CvxMetaPageGraphics(fontPool, metafile), writer_(writer) {}

CvxMetaCellGraphics::~CvxMetaCellGraphics() = default;

void CvxMetaCellGraphics::UpdateFont() {
    marvane::CmvFont* font = state_.font;
    // The flag is needed because lastFont_ starts as null: without it, a first call with no font
    // would return here and not tell the writer -1.
    if (fontKnown_ && font == lastFont_) return;
    if (!font) {
        writer_.SetCurrentFont(-1);
    } else {
        writer_.SetCurrentFont(writer_.FindOrAddFont(CellFontEntryOf(*font)));
    }
    lastFont_ = font;
    fontKnown_ = true;
}

bool CvxMetaCellGraphics::CellRect(RECT& out, int64_t* width) const {
    const CpgControl* control = currentPageObject_;
    if (!control) return false;
    const RECT whole = control->GetExportRect();
    // Taken before the clip cuts the rectangle, so a text that fits its control is not flagged as
    // overflowing just because part of the control is clipped away.
    if (width) *width = int64_t{whole.right} - whole.left;
    out = Moved(whole, origin_);
    return CutToClip(out, clipStack_);
}

int32_t CvxMetaCellGraphics::CellType(int32_t type) const {
    const CpgControl* control = currentPageObject_;
    return control && control->IsSoleFillControl() ? type + kRecCellFixedOffset : type;
}

// The font comes from the writer, not from the drawing state, so UpdateFont must have run before.
// Fields not set here keep their defaults until the caller fills them.
CellRecordFields CvxMetaCellGraphics::Fields(int32_t type, const RECT& r) const {
    CellRecordFields f;
    f.type = type;
    f.rect = r;
    f.object = currentPageObject_ ? &currentPageObject_->control() : nullptr;
    f.fillColor = state_.fillColor;
    f.textColor = state_.textColor;
    f.font = writer_.currentFont();
    return f;
}

void CvxMetaCellGraphics::WriteText(int32_t type, const RECT& r, const char16_t* text,
                                    int32_t units, const double* value,
                                    const int64_t* fitWidth) {
    // The current format must be set. Callers that draw with another format swap the pointer
    // around the call and put it back.
    const CVXTextFormat& format = *textFormat_;
    uint8_t flags = 0;
    if (format.GetWordWrap()) flags |= kCellFlagWordWrap;
    if (format.GetEndEllipsis()) flags |= kCellFlagEllipsis;
    // Measuring is limited to the case where the answer counts: the writer asks for it, and the
    // text is neither wrapped nor HTML, not empty and has a font. Number cells and empty cells
    // pass no fit width and so skip it.
    if (fitWidth && writer_.MeasureOverflow() && !format.GetWordWrap() && !format.GetHtmlTags() &&
        units > 0 && state_.font) {
        const int64_t width = MeasureTextExtent(text, units, state_.font, &format).width;
        if (width > *fitWidth) flags |= kCellFlagOverflow;
    }
    CellRecordFields f = Fields(type, r);
    // Any turned text gets the one turned code in place of its own alignment; otherwise the low
    // eight bits of the alignment are stored.
    f.alignment = format.TextAngle != 0 ? kCellAlignTurned
                                        : static_cast<uint8_t>(format.GetTextAlign() & 0xFF);
    f.flags = flags;
    if (value) f.value = *value;
    f.text = text;
    f.textUnits = units;
    AppendCell(f);
}

void CvxMetaCellGraphics::AddTextCell(const char16_t* text, int32_t units) {
    UpdateFont();
    RECT r;
    int64_t fitWidth = 0;
    // The font has been updated by now, so the writer's current font is right even when the clip
    // removes this cell.
    if (!CellRect(r, &fitWidth)) return;
    // A control with an empty text still gets its cell, unlike a loose text. A negative length
    // counts as empty.
    units = std::max(units, 0);
    CpgControl* control = currentPageObject_;
    if (writer_.TypedNumbers() && units > 0 && IsNumberText(text, units)) {
        if (CVXTextBox* box = control->control().AsTextBox()) {
            double number = 0;
            std::u16string format;
            int32_t kind = 0;
            box->GetValueForFormat(number, format, kind);
            // The value decides, not the look of the text: a text box holding the string "-"
            // passes IsNumberText but has none of these kinds and is recorded as text below.
            if (kind == vxftInteger || kind == vxftFloat || kind == vxftCurrency) {
                WriteText(CellType(kRecCellNumber), r, text, units, &number, nullptr);
                return;
            }
        }
    }
    WriteText(CellType(kRecCellText), r, text, units, nullptr, &fitWidth);
}

void CvxMetaCellGraphics::AddLooseText(const char16_t* text, int32_t units, const RECT& r) {
    UpdateFont();
    units = std::max(units, 0);
    // With no control there is no place to hold, so an empty text leaves no record.
    if (units == 0) return;
    // Texts no control draws (none of the page objects does) keep the place they are drawn
    // at on the page.
    const RECT at = Moved(RECT{std::min(r.left, r.right), std::min(r.top, r.bottom),
                               std::max(r.left, r.right), std::max(r.top, r.bottom)},
                          origin_);
    const int64_t fitWidth = int64_t{at.right} - at.left;
    WriteText(kRecCellText, at, text, units, nullptr, &fitWidth);
}

void CvxMetaCellGraphics::DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                                         double) {
    // The angle argument is not recorded. WriteText marks a text as turned by the angle of the
    // current text format.
    DrawTextAt(text, length, x, y);
}

void CvxMetaCellGraphics::DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y) {
    if (currentPageObject_) {
        AddTextCell(text, length);
        return;
    }
    if (length <= 0 || !state_.font) return;
    // No rectangle is given here, so one is made from the measured size of the text, with the
    // drawing point as its top left corner.
    const TextSize256 size = MeasureSingleLineText(text, length, state_.font);
    AddLooseText(text, length, RECT{x, y, x + size.width, y + size.height});
}

void CvxMetaCellGraphics::DrawTextInRect(const char16_t* text, int length, const RECT& r,
                                         int alignFlags) {
    // Widened to 64 bits so that the difference cannot overflow. A width of exactly 2048 is still
    // recorded, and a rectangle with swapped sides counts as too narrow. When a control is
    // current, this is the only use of the rectangle: the cell takes the control's own.
    if (int64_t{r.right} - r.left < kNarrowestTextRect) return;
    // The same object also serves AddEmptyCell, so settings of an earlier call must be cleared
    // first.
    plainFormat_.Reset();
    plainFormat_.SetTextAlign(alignFlags & 0xFFF);
    CVXTextFormat* saved = textFormat_;
    textFormat_ = &plainFormat_;
    try {
        if (currentPageObject_)
            AddTextCell(text, length);
        else
            AddLooseText(text, length, r);
    } catch (...) {
        // Restored on both ways out. Otherwise later texts would be recorded with the format of
        // this call.
        textFormat_ = saved;
        throw;
    }
    textFormat_ = saved;
}

void CvxMetaCellGraphics::DrawFormatText(const char16_t* text, int length, const RECT& r,
                                         const CVXTextFormat& format) {
    CVXTextFormat* saved = textFormat_;
    // The cast is only needed to store the pointer; WriteText reads the format through a const
    // reference. The pointer is put back before this method returns, so it does not outlive the
    // caller's format.
    textFormat_ = const_cast<CVXTextFormat*>(&format);
    try {
        if (format.GetHtmlTags()) {
            // A negative length would turn into a huge size in the cast, so it is raised to 0
            // first.
            const std::u16string plain = PlainTextOfHtml(
                std::u16string_view(text, static_cast<size_t>(std::max(length, 0))));
            if (currentPageObject_)
                AddTextCell(plain.data(), static_cast<int32_t>(plain.size()));
            else
                AddLooseText(plain.data(), static_cast<int32_t>(plain.size()), r);
        } else if (currentPageObject_) {
            AddTextCell(text, length);
        } else {
            AddLooseText(text, length, r);
        }
    } catch (...) {
        textFormat_ = saved;
        throw;
    }
    textFormat_ = saved;
}

void CvxMetaCellGraphics::AddLayoutText(CvxTextLayoutBase& layout, std::u16string text) {
    if (layout.IsHtml()) text = PlainTextOfHtml(text);
    CVXTextFormat* saved = textFormat_;
    // A layout without a format of its own is recorded with the format that is current.
    if (CVXTextFormat* f = layout.GetTextFormat()) textFormat_ = f;
    try {
        AddTextCell(text.data(), static_cast<int32_t>(text.size()));
    } catch (...) {
        textFormat_ = saved;
        throw;
    }
    textFormat_ = saved;
}

void CvxMetaCellGraphics::AddTextLayout(const RECT&, CvxTextLayoutBase& layout) {
    AddLayoutText(layout, layout.GetText());
}

void CvxMetaCellGraphics::AddTextLayoutLines(const RECT&, CvxTextLayoutBase& layout,
                                             int32_t firstLine, int32_t lineCount) {
    if (lineCount <= 0) return;
    const int64_t end = std::min<int64_t>(int64_t{firstLine} + lineCount, INT32_MAX);
    AddLayoutText(layout, layout.GetSubText(firstLine, static_cast<int>(end)));
}

void CvxMetaCellGraphics::AddPictureCell(const CvxImage* image) {
    // A picture that cannot be shown takes the path without bytes, so both picture methods leave
    // the same empty text cell in its place.
    if (!image || !image->IsValid() || writer_.options().onlyExportPureText) {
        AddPictureDataCell(nullptr, 0, 0);
        return;
    }
    UpdateFont();
    RECT r;
    if (!CellRect(r)) return;
    CellRecordFields f = Fields(CellType(kRecCellPicture), r);
    f.alignment = 0;
    // Registered only after the rectangle test, so a picture that is clipped away does not reach
    // the writer.
    f.image = writer_.RegisterImage(*image);
    AppendCell(f);
}

void CvxMetaCellGraphics::AddPictureDataCell(const uint8_t* bytes, int32_t length, int32_t kind) {
    UpdateFont();
    RECT r;
    if (!CellRect(r)) return;
    if (!bytes || length <= 0 || writer_.options().onlyExportPureText) {
        // An empty middle-left text cell keeps the picture's place.
        AppendCell(Fields(CellType(kRecCellText), r));
        return;
    }
    CellRecordFields f = Fields(CellType(kRecCellPicture), r);
    f.alignment = 0;
    f.image = writer_.RegisterImageData(bytes, length, kind);
    AppendCell(f);
}

void CvxMetaCellGraphics::AddEmptyCell(CpgControl& control, const RECT* r) {
    CpgControl* previous = currentPageObject_;
    CVXTextFormat* savedFormat = textFormat_;
    // The cell's type and fields are read from the current page object, so the control is made
    // current for this one record. The previous object and format come back even after an
    // exception.
    currentPageObject_ = &control;
    plainFormat_.Reset();
    textFormat_ = &plainFormat_;
    try {
        UpdateFont();
        RECT at;
        bool placed;
        if (r) {
            at = Moved(*r, origin_);
            placed = at.left <= at.right && at.top <= at.bottom && CutToClip(at, clipStack_);
        } else {
            placed = CellRect(at);
        }
        if (placed) WriteText(CellType(kRecCellText), at, u"", 0, nullptr, nullptr);
    } catch (...) {
        currentPageObject_ = previous;
        textFormat_ = savedFormat;
        throw;
    }
    currentPageObject_ = previous;
    textFormat_ = savedFormat;
}

// A box belongs to a section or grid row and not to a control, so its fields are set here and not
// through Fields, and neither the font nor the sole-fill offset is applied.
void CvxMetaCellGraphics::AddBox(CVXObject* object, const RECT& r, COLORREF fill) {
    RECT at = Moved(r, origin_);
    if (at.left > at.right || at.top > at.bottom) return;
    if (!CutToClip(at, clipStack_)) return;
    CellRecordFields f;
    f.type = kRecCellBox;
    f.rect = at;
    f.object = object;
    f.fillColor = fill;
    f.textColor = state_.textColor;
    AppendCell(f);
}

void CvxMetaCellGraphics::InsertRecordedPage(const MetafilePage& page, int32_t dx, int32_t dy) {
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), nullptr);
    MetafileRecordView r;
    // Marks the end of the records so far, so that a failure halfway can remove exactly the ones
    // copied here.
    const size_t start = pending_.size();
    try {
        while (reader.Next(r)) {
            // Only cells are recorded here; a drawing record has no place in a cell page.
            if (!IsCellRecordType(r.type)) continue;
            pending_.Append(r.data, static_cast<size_t>(r.length));
            // The four coordinates start 8 bytes into the record. The address is taken after the
            // append, which may have moved the buffer, and the shift is made in the copy, so the
            // source page can be inserted again elsewhere.
            uint8_t* moved = pending_.data() + pending_.size() - r.length + 8;
            for (int k = 0; k < 4; ++k) {
                int32_t v;
                // Copied byte by byte because a record in the byte buffer need not be aligned for
                // 32-bit access.
                std::memcpy(&v, moved + 4 * k, 4);
                // Left and right have even indexes and move by dx, top and bottom by dy: with dx
                // 256 a left edge of 1024 becomes 1280. The 64-bit sum cannot overflow before it
                // is clamped, and downwards the limit is the cell depth, not the page coordinate.
                const int64_t s = int64_t{v} + (k % 2 == 0 ? dx : dy);
                v = static_cast<int32_t>(std::clamp<int64_t>(
                    s, -kMaxPageCoordinate, k % 2 == 0 ? kMaxPageCoordinate : kMaxCellDepth));
                std::memcpy(moved + 4 * k, &v, 4);
            }
        }
    } catch (...) {
        pending_.Truncate(start);
        throw;
    }
    // Reached only when all cells were copied. A page without a report leaves the current one in
    // place.
    if (page.GetReport()) SetCurrentReport(page.GetReport());
}

}  // namespace vexil
