// Display texts, preparation and values of the text-box family: how each box builds the text
// it shows, lets the report's display-text event replace it, and gives its value to layouts
// and exports.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/format.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"

namespace vexil {

// ---- CVXTextBox -------------------------------------------------------------------------------

std::u16string CVXTextBox::GetDisplayText() {
    return marvane::RunGuarded("TextBox::DisplayText Read", std::u16string(),
                               [this] { return CalcDisplayText(); });
}

// Builds the same text as GetDisplayText but into the caller's string, so a loop over many rows
// can reuse one buffer.
void CVXTextBox::GetDisplayTextInto(std::u16string& out) {
    // A run that fails may have left a partly built text in `out`; it is emptied so that the
    // caller never shows a fragment.
    if (!marvane::RunGuardedVoid("TextBox::DisplayText Read", [&] { CalcDisplayTextInto(out); }))
        out.clear();
}

void CVXTextBox::SetDisplayText(const char16_t* text) {
    // Null is taken as an empty text. The separate flag records that a text was given, so an empty
    // replacement still hides the built text.
    displayText_ = text ? text : u"";
    displayTextSet_ = true;
}

// Unlike GetDisplayText this adds no guard of its own. The measuring, drawing and number methods
// of the box use it, so they also see a text replaced by the event.
std::u16string CVXTextBox::CalcDisplayText() {
    std::u16string text;
    CalcDisplayTextInto(text);
    return text;
}

// Both flags are cleared first: the text is being given now, so no update is pending, and a
// replacement left from an earlier call must not be mistaken for one from this event. The event
// then runs, and its replacement wins over the text the box builds.
void CVXTextBox::CalcDisplayTextInto(std::u16string& out) {
    updatePending_ = false;
    displayTextSet_ = false;
    if (!inEvent_) {
        CVXReport* report = GetOwnerReport();
        if (report) {
            // While the event runs, a read of this box's text builds it instead of recursing.
            inEvent_ = true;
            // The destructor clears the flag even when the event handler throws. Otherwise each
            // later read would be taken for a nested one and the event would no longer fire for
            // this box.
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{inEvent_};
            report->FireTextBoxGetDisplayText(this);
        }
        if (displayTextSet_) {
            out = displayText_;
            return;
        }
    }
    // Reached when no replacement was given, when the box has no report, and for a nested read
    // made while the event runs.
    BuildDisplayTextInto(out);
}

std::u16string CVXTextBox::BuildDisplayText() {
    return {};
}

// By default the number is read back from the shown text, so it follows a replacement given by the
// event. Boxes with a value of their own override this.
double CVXTextBox::GetNumericValue() {
    return DisplayTextNumber();
}

void CVXTextBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    number = 0;
    format.clear();
    dataType = vxftString;
}

std::u16string CVXTextBox::GetValueText() {
    return {};
}

// Keeps digits, points and minus signs and converts what is left: "$1,234.50" becomes "1234.50"
// and gives 1234.5. A comma is dropped, so the point is the decimal sign here whatever the text's
// own format is.
double CVXTextBox::DisplayTextNumber() {
    const std::u16string text = CalcDisplayText();
    std::u16string kept;
    for (char16_t c : text)
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-') kept.push_back(c);
    // A text without one of the kept characters, such as "n/a", counts as 0 and is not passed to
    // the conversion.
    return kept.empty() ? 0 : marvane::StrToDouble(kept.c_str());
}

// True only while every setting tested here has its default and the box has no text of its own. A
// new property that changes how a box looks or is measured needs a test here too, or boxes using
// it would still count as plain. The left padding has its own default, apart from the other three
// sides.
bool CVXTextBox::IsPlainText() const {
    const CVXTextFormat& f = TextFormat;
    return !HasOwnText() && !f.GetWordWrap() && !f.GetEndEllipsis() && !f.GetHtmlTags() &&
           f.GetTextAlign() == CVXTextFormat::kDefaultTextAlign && f.GetTextOrientation() == 0 &&
           f.TextAngle == 0 && f.CharacterSpacing == 0 && f.LineSpacing == 0 &&
           f.FirstCharIndent == 0 && f.ParagraphSpacing == 0 && f.FontWidthRatio == 1 &&
           PaddingLeft == GetDefaultPaddingLeft() && PaddingRight == GetDefaultPadding() &&
           PaddingTop == GetDefaultPadding() && PaddingBottom == GetDefaultPadding() &&
           PrintType == vxptContent && !CanGrow && !CanShrink && !ShrinkFontToFit &&
           ForeColor == 0 && Cursor == 0 && GetDisplayTextScript.empty();
}

VXSize CVXTextBox::CalcSizeForWidth(CvxTextLayoutBase& layout, int32_t outerWidth) {
    // A text far taller than a page measures near the largest length: the frame is added
    // without going past it.
    VXSize size;
    // The layout knows only the content, so the frame comes off the width before and goes back on
    // after. With an outer width of 1000 and a frame of 40, the text is laid out in 960; a text
    // 700 wide then reports 740. The sums are made in 64 bits so that they cannot overflow before
    // they are limited.
    layout.CalcSizeForWidth(size, SaturatedLength(int64_t{outerWidth} - GetFrameWidth()));
    size.cx = SaturatedLength(int64_t{size.cx} + GetFrameWidth());
    size.cy = SaturatedLength(int64_t{size.cy} + GetFrameHeight());
    return size;
}

// The outer width the box needs to show its whole text, or 0 when it wraps or has no font. The
// text is calculated before the format and font are read, so the event runs even for a wrapping
// box, and changes its handler makes to them count in the measurement.
int32_t CVXTextBox::CalcFullViewWidth() {
    const std::u16string text = CalcDisplayText();
    if (TextFormat.GetWordWrap()) return 0;
    marvane::CmvFont* font = Font.GetEffectiveFont();
    if (!font) return 0;
    std::unique_ptr<CvxTextLayoutBase> layout =
        CreateFormatTextLayout(text.c_str(), static_cast<int32_t>(text.size()), TextFormat, *font);
    VXSize size;
    // The same content width that CalcSizeForWidth would pass on for an outer width of 0.
    layout->CalcSizeForWidth(size, -GetFrameWidth());
    return SaturatedLength(int64_t{size.cx} + GetFrameWidth());
}

// Finds the width each column needs to show its boxes in full. It first collects the boxes that
// stand for a column, from content cells and from group sections, then walks the grid's rows and
// measures each box on the rows it belongs to. `widths` runs parallel to `columns`; a column
// without such a box keeps 0.
void CVXTextBox::CalcContentCellControlFullViewWidth(CVXDetailGrid& grid,
                                                     const std::vector<CVXColumn*>& columns,
                                                     std::vector<int32_t>& widths) {
    constexpr int32_t kDockFill = 5, kAlignBothSides = 3;
    widths.assign(columns.size(), 0);
    // (row key, box) per column: 0 for the detail rows, g for the header rows of group g
    // (1-based), -g for its footer rows.
    std::vector<std::vector<std::pair<int32_t, CVXTextBox*>>> boxes(columns.size());
    bool any = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        CVXColumnContentCell* cell = columns[i] ? columns[i]->GetContentCell() : nullptr;
        // Only a cell whose single control is a text box filling it is measured. With several
        // controls, the width of one box would not tell the width of the cell.
        if (!cell || cell->Controls.GetCount() != 1) continue;
        CVXControl* c = cell->Controls.GetAt(0);
        if (CVXTextBox* box = c ? c->AsTextBox() : nullptr; box && c->Dock == kDockFill) {
            boxes[i].emplace_back(0, box);
            any = true;
        }
    }
    // Null columns are skipped but keep their place, so the result indexes `columns`, `boxes` and
    // `widths` alike. The first of several equal names wins; -1 means no such column.
    const auto columnNamed = [&columns](const std::u16string& name) -> int32_t {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] && columns[i]->Name == name) return static_cast<int32_t>(i);
        return -1;
    };
    for (int32_t g = 0; g < grid.Groups.GetCount(); ++g) {
        CVXGroup* group = grid.Groups.GetAt(g);
        if (!group) continue;
        for (CVXGroupSection* section :
             {static_cast<CVXGroupSection*>(&group->Header), static_cast<CVXGroupSection*>(&group->Footer)}) {
            // Sections that take no room on the page must not widen a column.
            if (!section->Visible || !(section->Height > 0)) continue;
            // The third group (g = 2) gets key 3 for its header and -3 for its footer. Adding 1
            // keeps the first group apart from key 0, which means the detail rows.
            const int32_t key = section == &group->Header ? g + 1 : -(g + 1);
            for (int32_t k = 0; k < section->Controls.GetCount(); ++k) {
                CVXControl* c = section->Controls.GetAt(k);
                CVXTextBox* box = c ? c->AsTextBox() : nullptr;
                if (!box || !c->Visible || c->AlignColumnSide != kAlignBothSides) continue;
                // Exactly one column named.
                const std::u16string& a = c->AlignColumn;
                const std::u16string& b = c->AlignColumnEx;
                if (a.empty() && b.empty()) continue;
                if (!a.empty() && !b.empty() && a != b) continue;
                // Either side may carry the name: "Qty" with an empty partner, or "Qty" on both
                // sides, finds column Qty, while "Qty" with "Price" spans columns and was skipped
                // above.
                const int32_t column = columnNamed(a.empty() ? b : a);
                if (column < 0) continue;
                boxes[static_cast<size_t>(column)].emplace_back(key, box);
                any = true;
            }
        }
    }
    // With nothing to measure, the zeros stand and the row layout is not asked for.
    if (!any) return;
    CvxDetailRowLayout& layout = grid.GetRowLayout();
    const std::vector<VXRowEntry>& rows = layout.GetRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const VXRowEntry& e = rows[r];
        // Must match the keys given to the boxes above. An entry that is neither a detail row nor
        // a group header is treated as a footer row of its group.
        const int32_t key = e.kind == kRowEntryDetail        ? 0
                            : e.kind == kRowEntryGroupHeader ? e.group + 1
                                                             : -(e.group + 1);
        // The move is made at most once per row, and only when a box is found for it, so rows
        // without measured boxes cost no repositioning.
        bool positioned = false;
        for (size_t i = 0; i < columns.size(); ++i)
            for (const auto& [k, box] : boxes[i]) {
                if (k != key) continue;
                if (!positioned) {
                    // Has to come before the measurement, because the box builds its text from the
                    // data of the current row.
                    layout.MoveToRow(static_cast<int32_t>(r));
                    positioned = true;
                }
                // The widest row decides: rows needing 120, 300 and 180 leave the column at 300.
                widths[i] = std::max(widths[i], box->CalcFullViewWidth());
            }
    }
}

void CVXTextBox::LayoutTextInRect(CvxTextLayoutBase& layout, const VXRect& rect) {
    layout.LayoutInRect(rect.Width() - GetFrameWidth(), rect.Height() - GetFrameHeight());
}

namespace {

void DrawLayout(IvxGraphics& graphics, CvxTextLayoutBase& layout, const VXRect& content,
                int32_t firstLine, int32_t lineCount) {
    // A line count of 0 or less stands for the whole text; `firstLine` is then ignored.
    if (lineCount <= 0)
        graphics.DrawTextLayout(layout, content);
    else
        graphics.DrawTextLayoutLines(layout, content, firstLine, lineCount);
}

// Out of the drawing's line, so that the drawing itself is one check and a jump.
[[gnu::noinline]] void DrawWithTextGivenAgain(CVXTextBox& box, IvxGraphics& graphics,
                                              CvxTextLayoutBase& layout, const VXRect& content,
                                              int32_t firstLine, int32_t lineCount) {
    {
        // CalcDisplayText also clears the pending flag, so the next drawing uses the layout as it
        // is unless another update is asked for.
        const std::u16string text = box.CalcDisplayText();
        layout.SetText(text.c_str(), static_cast<int32_t>(text.size()));
    }
    DrawLayout(graphics, layout, content, firstLine, lineCount);
}

}  // namespace

// A layout may hold a text made before an update was requested. In that case the text is
// calculated again, event included, and handed to the layout before it is drawn.
void CVXTextBox::DrawWithDisplayText(IvxGraphics& graphics, CvxTextLayoutBase& layout,
                                     const VXRect& content, int32_t firstLine, int32_t lineCount) {
    if (updatePending_) {
        DrawWithTextGivenAgain(*this, graphics, layout, content, firstLine, lineCount);
        return;
    }
    DrawLayout(graphics, layout, content, firstLine, lineCount);
}

// ---- Static box -------------------------------------------------------------------------------

void CVXStaticBox::Prepare() {
    // Looks the parameter up once, so that building the text needs no search by name. A name that
    // is not found leaves null, and the box then falls back to its own Text.
    CVXReport* report = GetOwnerReport();
    parameter_ =
        report && !Parameter.empty() ? report->FindParameterByName(Parameter.c_str()) : nullptr;
}

// The sources rank in a fixed order: the captured field, then the parameter, then the static Text.
// A null captured field shows as empty and does not fall through to the next source.
std::u16string CVXStaticBox::BuildDisplayText() {
    EnsurePrepared();
    if (captured_) {
        // The group data is positioned before the field is tested for null or read, since both
        // answers depend on the current record.
        PositionGroupData();
        return captured_->IsNull() ? std::u16string() : captured_->BuildDisplayText();
    }
    if (parameter_) return parameter_->BuildDisplayText();
    return Text;
}

// Follows the ranking of BuildDisplayText. A captured field or a parameter gives its value
// directly, untouched by formatting or by a text from the event; only plain Text is parsed, so
// "Total: 42" gives 42.
double CVXStaticBox::GetNumericValue() {
    EnsurePrepared();
    if (captured_) {
        PositionGroupData();
        return captured_->IsNull() ? 0 : captured_->GetAsFloat();
    }
    if (parameter_) return parameter_->GetAsFloat();
    return DisplayTextNumber();
}

// A static box is passed on as text even when a field or parameter feeds it, so the number stays
// 0.
void CVXStaticBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    number = 0;
    format.clear();
    dataType = vxftString;
}

// ---- Memo box ---------------------------------------------------------------------------------

CVXMemoBox::CVXMemoBox(CVXControls* container) : CVXTextBox(container, vxctMemoBox) {}
// Defined here because destroying the owned memo text needs its complete type.
CVXMemoBox::~CVXMemoBox() = default;

// The memo text object is made once and parsed again at each preparation, so a changed Text takes
// effect only after the box is prepared anew.
void CVXMemoBox::Prepare() {
    if (!memo_) memo_ = std::make_unique<CvxMemoText>();
    memo_->Parse(Text, GetOwnerReport());
}

CvxMemoText* CVXMemoBox::GetMemoText() {
    EnsurePrepared();
    return memo_.get();
}

// Does not prepare the box: without a parsed memo text the answer is false. Callers that need a
// sure answer must have the box prepared first.
bool CVXMemoBox::IsSingleExpression() const {
    return memo_ && memo_->IsSingleExpression();
}

namespace {
// Marks a memo box as being built for the time of one evaluation.
struct BuildingMark {
    // Not made for nesting, since the inner mark would clear the flag too early. Each user
    // therefore tests `building_` before creating one. The destructor also clears the flag when an
    // evaluation throws.
    explicit BuildingMark(bool& flag) : flag_(flag) { flag_ = true; }
    ~BuildingMark() { flag_ = false; }
    bool& flag_;
};
}  // namespace

std::u16string CVXMemoBox::BuildDisplayText() {
    EnsurePrepared();
    if (!memo_) return Text;
    // An expression can lead back to this same box. The inner read gets an empty text, which ends
    // the recursion.
    if (building_) return {};
    BuildingMark mark(building_);
    return memo_->BuildText();
}

// A single expression is calculated directly, so the result keeps the digits its format hides: a
// value of 1234.567 shown as 1,234.57 still gives 1234.567. A mix of text and expressions is read
// back from the shown text.
double CVXMemoBox::GetNumericValue() {
    EnsurePrepared();
    if (building_) return 0;
    if (memo_ && memo_->IsSingleExpression()) {
        BuildingMark mark(building_);
        return memo_->GetParts()[0]->Calculate();
    }
    // No mark is held here: BuildDisplayText sets its own, and an outer one would make it return
    // an empty text and so the number 0.
    return DisplayTextNumber();
}

double CVXMemoBox::AsFloat() {
    return GetNumericValue();
}

// Gives a number only for a single expression made of one numeric term whose result is not text.
// Each other case leaves early with the string type and number 0 set at the top.
void CVXMemoBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    EnsurePrepared();
    number = 0;
    format.clear();
    dataType = vxftString;
    if (!memo_ || !memo_->IsSingleExpression() || building_) return;
    CvxMemoBoxExpression* part = memo_->GetParts()[0].get();
    CvxExpressionField* term = part->GetSingleTerm();
    if (!term || !term->IsNumeric() || term->IsTextResult()) return;
    BuildingMark mark(building_);
    // A null term is reported with data type 0 and no format, without being calculated. The mark
    // is already set because asking for null may evaluate the term.
    if (term->IsNull()) {
        dataType = 0;
        return;
    }
    number = part->Calculate();
    format = part->GetExcelFormatText();
    dataType = vxftFloat;
}

// ---- Summary box ------------------------------------------------------------------------------

CVXSummaryBox::CVXSummaryBox(CVXControls* container) : CVXTextBox(container, vxctSummaryBox) {}
CVXSummaryBox::~CVXSummaryBox() = default;

// The results of these functions are texts, so the box shows them as they come and applies no
// number or date format.
bool CVXSummaryBox::IsTextFunction(int32_t summaryFun) {
    return summaryFun == vxsfStrMin || summaryFun == vxsfStrMax || summaryFun == vxsfJoin ||
           summaryFun == vxsfJoinUnique;
}

// Drops the link to the summary. Until one is attached again, the box works from its stored value
// or stored text.
void CVXSummaryBox::Prepare() {
    summary_ = nullptr;
    displayField_ = nullptr;
    CVXReport* report = GetOwnerReport();
    if (!DisplayField.empty() && report)
        displayField_ = report->FindDetailField(DisplayField.c_str());
    // Over a single field, a function that keeps the type of its values takes the field's
    // format when it has none; a date-time field formats dates.
    if (!DataField.empty() && !IsTypeChangingFunction(SummaryFun) && TakeFieldFormat()) return;
    // The date format has to go, because BuildDisplayText prefers it over the number format: one
    // left from an earlier preparation would turn a plain number into a date.
    dateFormat_.reset();
    if (!numberFormat_) numberFormat_ = std::make_unique<marvane::NumericFormat>();
    numberFormat_->SetFormat(Format.c_str());
}

// The result of these functions is not of the field's type, so the field's format must not be
// taken over. A count of 12 over a date field would otherwise show as 11 January 1900, the date
// with the OLE value 12.
bool CVXSummaryBox::IsTypeChangingFunction(int32_t summaryFun) {
    return summaryFun == vxsfCount || summaryFun == vxsfCountBlank || summaryFun == vxsfCountA ||
           summaryFun == vxsfDistinct || IsTextFunction(summaryFun);
}

std::u16string CVXSummaryBox::BuildDisplayText() {
    EnsurePrepared();
    if (IsTextFunction(SummaryFun)) {
        // Joined texts arrive with their separators from the summary itself.
        return summary_ ? summary_->GetDisplayText() : storedText_;
    }
    // With a display field, the summary supplies the finished text and the formats below are not
    // used.
    if (summary_ && displayField_) return summary_->GetDisplayText();
    double value = storedValue_;
    if (summary_) {
        // A null summary shows as empty, not as 0; the stored value serves only a box without a
        // summary.
        if (summary_->IsNull()) return {};
        value = summary_->GetValue();
    }
    if (dateFormat_) {
        marvane::CmvDateTime date;
        // Summaries carry dates as OLE dates, in days from 30 December 1899: 1.5 is noon on the
        // 31st.
        date.SetValue(marvane::OleDateToDateTimeValue(value));
        return dateFormat_->Format(date);
    }
    if (!numberFormat_) numberFormat_ = std::make_unique<marvane::NumericFormat>();
    return numberFormat_->Format(value);
}

double CVXSummaryBox::GetValue() {
    if (!summary_) return storedValue_;
    // In a group section the data must stand on the right group before the summary is tested or
    // read.
    if (GetContainerKind() == kContainerGroupSection) PositionGroupData();
    return summary_->IsNull() ? 0 : summary_->GetValue();
}

// With a summary attached, the value goes there and the stored one stays as it was. The editable
// check comes before the change.
void CVXSummaryBox::SetValue(double value) {
    if (summary_) {
        summary_->CheckEditable();
        summary_->SetValue(value);
    } else {
        storedValue_ = value;
    }
}

// Reads the summary where it stands, without positioning group data. It ignores the stored value,
// so a box without a summary gives 0.
double CVXSummaryBox::GetCurrentSummaryValue() const {
    if (!summary_ || summary_->IsNull()) return 0;
    return summary_->GetValue();
}

double CVXSummaryBox::GetNumericValue() {
    EnsurePrepared();
    return GetValue();
}

void CVXSummaryBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    EnsurePrepared();
    number = 0;
    format = Format;
    if (IsTextFunction(SummaryFun)) {
        dataType = vxftString;
        return;
    }
    // A null summary is passed on as 0 here, although the shown text is empty.
    number = summary_ ? (summary_->IsNull() ? 0 : summary_->GetValue()) : storedValue_;
    // Only a picture format, or no formatter at all, lets the value go out as a number. A date
    // format or another kind of number format makes it a text.
    const bool textFormat =
        dateFormat_ || (numberFormat_ && numberFormat_->kind() != marvane::NumericFormat::kPicture);
    dataType = textFormat ? vxftString : vxftFloat;
}

std::u16string CVXSummaryBox::GetValueText() {
    EnsurePrepared();
    if (IsTextFunction(SummaryFun) || dateFormat_ || !numberFormat_) return {};
    return numberFormat_->GetExcelFormatText();
}

// ---- System variable box ----------------------------------------------------------------------

CVXSystemVarBox::CVXSystemVarBox(CVXControls* container)
    : CVXTextBox(container, vxctSystemVarBox) {}
CVXSystemVarBox::~CVXSystemVarBox() = default;

// Tells which variables have a value only once pages exist. BuildDisplayText leaves these empty on
// screen, so a new page-related variable must be added here.
bool CVXSystemVarBox::IsPageDependent(int32_t systemVar) {
    switch (systemVar) {
        case vxsvPageCount:
        case vxsvPageNumber:
        case vxsvGroupPageNo:
        case vxsvGroupPageCount:
        case vxsvBookmarkNo:
        case vxsvBookmarkPageNo:
        case vxsvBookmarkText:
        case vxsvTOCPageCount:
        case vxsvTOCPageNo:
            return true;
        default:
            return false;
    }
}

// Sets up the one formatter the variable needs; the bookmark text is shown as it is and gets none.
// The report is told of the use in each case, the bookmark text included.
void CVXSystemVarBox::Prepare() {
    if (SystemVar == vxsvCurrentDateTime) {
        if (!dateFormat_) dateFormat_ = std::make_unique<marvane::DateTimeFormat>();
        dateFormat_->SetFormat(Format.c_str());
    } else if (SystemVar != vxsvBookmarkText) {
        if (!numberFormat_) numberFormat_ = std::make_unique<marvane::NumericFormat>();
        numberFormat_->SetFormat(Format.c_str());
    }
    if (CVXReport* report = GetOwnerReport()) report->NoteSystemVarUse(SystemVar, GroupIndex);
}

std::u16string CVXSystemVarBox::BuildDisplayText() {
    EnsurePrepared();
    CVXReport* report = GetOwnerReport();
    if (!report) return {};
    if (report->DisplayMode == CVXReport::kDisplayScreen && IsPageDependent(SystemVar)) return {};
    if (SystemVar == vxsvCurrentDateTime) {
        marvane::CmvDateTime now;
        // The clock is read at each build, so two reads of the same box can show different times.
        now.SetValue(marvane::CurrentDateTimeValue());
        if (!dateFormat_) return now.GetDefaultText();
        return dateFormat_->Format(now);
    }
    if (SystemVar == vxsvBookmarkText) return report->GetBookmarkText(GroupIndex);
    if (!numberFormat_) numberFormat_ = std::make_unique<marvane::NumericFormat>();
    return numberFormat_->Format(report->GetSystemVarValue(SystemVar, GroupIndex));
}

// Has no test for the display mode: on screen, a page variable still gives the report's number
// here while its text is empty.
double CVXSystemVarBox::GetNumericValue() {
    EnsurePrepared();
    CVXReport* report = GetOwnerReport();
    return report ? report->GetSystemVarValue(SystemVar, GroupIndex) : 0;
}

void CVXSystemVarBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    EnsurePrepared();
    format = Format;
    number = 0;
    if (SystemVar == vxsvCurrentDateTime) {
        // Needs no report, so it comes before the report is fetched. The time is given as an OLE
        // date, whose fraction is the time of day: .75 is 18:00.
        number = marvane::DateTimeValueToOleDate(marvane::CurrentDateTimeValue());
        dataType = vxftDateTime;
        return;
    }
    if (SystemVar == vxsvBookmarkText) {
        dataType = vxftString;
        return;
    }
    CVXReport* report = GetOwnerReport();
    number = report ? report->GetSystemVarValue(SystemVar, GroupIndex) : 0;
    const bool textFormat =
        numberFormat_ && numberFormat_->kind() != marvane::NumericFormat::kPicture;
    dataType = textFormat ? vxftString : vxftFloat;
}

// Empty for the current date and time, and when no number formatter was made, as for a box
// prepared for the bookmark text.
std::u16string CVXSystemVarBox::GetValueText() {
    EnsurePrepared();
    if (SystemVar == vxsvCurrentDateTime || !numberFormat_) return {};
    return numberFormat_->GetExcelFormatText();
}

}  // namespace vexil
