// The run state of a report: system variables, abort requests, forced page breaks, progress,
// the page breaks around the report, the printable paper size and the change of the report unit.
#include <cmath>

#include "core/datetime.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {

// Language text: the title of a report without one.
constexpr int kTextDefaultTitle = 29023;

bool BreaksBefore(int32_t newPage) {
    return newPage == vxnpsBefore || newPage == vxnpsBeforeAfter;
}
bool BreaksAfter(int32_t newPage) {
    return newPage == vxnpsAfter || newPage == vxnpsBeforeAfter;
}

// The number of groups of a grid (0 without a grid).
int32_t GroupCountOf(const CVXDetailGrid* grid) {
    return grid ? grid->Groups.GetCount() : 0;
}

// A missing field and a null value both read as 0, so callers cannot tell them from a stored 0.
int32_t IntegerOrZero(const CVXField* field) {
    return field && !field->IsNull() ? field->GetAsInteger() : 0;
}

// Shown content rows before the entry (0 for a negative index or one the list does not hold).
int32_t ShownRowsBefore(const CvxDetailRowStatusList& list, int32_t index) {
    return index >= 0 && index < list.GetCount() ? list.GetShownDetailRowsBefore(index) : 0;
}

// Shown content rows up to and including the entry (asking whether it shows may evaluate it).
int32_t ShownRowsThrough(CvxDetailRowStatusList& list, int32_t index) {
    if (index < 0) return 0;
    // An index past the end counts as the last entry, so a range that reaches beyond the list
    // still gives a total.
    if (index >= list.GetCount()) index = list.GetCount() - 1;
    IvxRowEntrySource* source = list.GetSource();
    const bool content = source && source->GetRowEntryKind(index) == kRowEntryDetail;
    // The entry itself adds 1 only when it is a content row that shows. With two shown content
    // rows before it, a shown content row gives 3, and a group header or a hidden row gives 2.
    return list.GetShownDetailRowsBefore(index) + (content && list.IsRowVisible(index) ? 1 : 0);
}

}  // namespace

// ---- System variables -------------------------------------------------------------------------

double CVXReport::GetSystemVarValue(int32_t systemVar, int32_t groupIndex) {
    // While a running grid exists it answers in place of the report's own grid, so the numbers
    // follow the rows being run.
    CVXDetailGrid* grid = runningGrid_ ? runningGrid_.get() : detailGrid_.get();
    CvxPageEngine& engine = *pageEngine_;
    switch (systemVar) {
        case vxsvCurrentDateTime:
            return marvane::DateTimeValueToOleDate(marvane::CurrentDateTimeValue());
        case vxsvPageCount:
            // Leaves a mark on the report that a page total was asked for. The group page
            // variables below set it too, even when their group does not exist.
            PageCountUsed = true;
            return engine.GetDisplayPageCount();
        case vxsvPageNumber:
            return engine.GetDisplayPageNumber();
        case vxsvRecordNo:
            // The running record number counts from 0, the variable from 1.
            return GetRunningRecordNo() + 1.0;
        case vxsvRecordCount:
            return grid ? grid->GetRecordset()->GetRecordCount() : 0;
        case vxsvRowNo: {
            if (!grid) return 0;
            CvxDetailRowStatusList& list = *GetCurrentRowStatusList();
            // The list must be brought up to date before its rows are counted. The count is of
            // shown rows before the current one, so the first shown row gives 0 + 1.
            grid->EnsureDetailRowStatus(list);
            return ShownRowsBefore(list, grid->GetCurrentRowEntry()) + 1.0;
        }
        case vxsvGroupNo:
        case vxsvGroupCount:
            return GroupNumber(grid ? grid->Groups.Item(groupIndex) : nullptr,
                               systemVar == vxsvGroupCount);
        case vxsvGroupRowNo:
        case vxsvGroupRowCount: {
            CVXGroup* group = grid ? grid->Groups.Item(groupIndex) : nullptr;
            if (!group) return 0;
            return GroupRowNumber(*grid, *group, systemVar == vxsvGroupRowCount);
        }
        case vxsvGroupPageNo:
        case vxsvGroupPageCount: {
            PageCountUsed = true;
            CVXGroup* group = grid ? grid->Groups.Item(groupIndex) : nullptr;
            return group ? GroupPageNumber(*group, systemVar == vxsvGroupPageCount) : 0;
        }
        case vxsvBookmarkNo:
            return engine.GetBookmarkNo(groupIndex);
        case vxsvBookmarkPageNo:
            return engine.GetBookmarkPageNo(groupIndex);
        case vxsvTOCPageCount:
            return engine.GetTOCPageCount();
        case vxsvTOCPageNo:
            return engine.GetTOCPageNo();
        default:
            return 0;
    }
}

// Rewrites codes that carry the group in the code itself into a general code plus a group index
// counted from 1. For example, 6 becomes vxsvGroupRowNo of group 2, and 15 becomes
// vxsvGroupPageCount of group 3. Other codes pass through with both arguments untouched, so the
// caller must set groupIndex beforehand.
bool CVXReport::NormalizeSystemVar(int32_t& systemVar, int32_t& groupIndex) {
    switch (systemVar) {
        case 5:
        case 6:
        case 7:
            groupIndex = systemVar - 4;
            systemVar = vxsvGroupRowNo;
            return true;
        case 9:
            if (!detailGrid_) return false;
            // The number of groups doubles as the index of the last group: with three groups, code
            // 9 asks for the number of group 3.
            groupIndex = GroupCountOf(detailGrid_.get());
            systemVar = vxsvGroupNo;
            return true;
        case 10:
        case 11:
        case 12:
            groupIndex = systemVar - 9;
            systemVar = vxsvGroupPageNo;
            return true;
        case 13:
        case 14:
        case 15:
            groupIndex = systemVar - 12;
            systemVar = vxsvGroupPageCount;
            return true;
        case 16:
        case 17:
        case 18:
            groupIndex = systemVar - 15;
            systemVar = vxsvGroupNo;
            return true;
        default:
            return true;
    }
}

// Takes a code without a group index. Codes that need no rewriting go on with group index 0.
double CVXReport::SystemVarValue(int32_t systemVar) {
    int32_t groupIndex = 0;
    if (!NormalizeSystemVar(systemVar, groupIndex)) {
        // Code 9 without a detail grid: the group number of no group.
        systemVar = vxsvGroupNo;
        groupIndex = 0;
    }
    return SystemVarValue2(systemVar, groupIndex);
}

// Evaluates under the guard, with 0.0 as the value handed to it for a failure.
double CVXReport::SystemVarValue2(int32_t systemVar, int32_t groupIndex) {
    return marvane::RunGuarded("Report::SystemVarValue2", 0.0,
                               [&] { return GetSystemVarValue(systemVar, groupIndex); });
}

// Tells the grid which numbers are in use, without computing any. Without a grid in effect there
// is nothing to note.
void CVXReport::NoteSystemVarUse(int32_t systemVar, int32_t groupIndex) {
    CVXDetailGrid* grid = GetDetailGridInEffect();
    if (!grid) return;
    switch (systemVar) {
        case vxsvRowNo:
            grid->NoteRowNumbersUsed();
            break;
        case vxsvGroupRowNo:
        case vxsvGroupRowCount:
            grid->NoteGroupRowNumbersUsed(groupIndex);
            // Group row numbers are worked out from the row status list, so they need the plain
            // row numbers as well.
            grid->NoteRowNumbersUsed();
            break;
        case vxsvGroupPageNo:
        case vxsvGroupPageCount:
            grid->NoteGroupPageNumbersUsed(groupIndex);
            break;
        default:
            break;
    }
}

// A list set in rowStatusList_ takes precedence over the grid's own. The result is null when there
// is neither, and the caller does not own it.
CvxDetailRowStatusList* CVXReport::GetCurrentRowStatusList() {
    if (rowStatusList_) return rowStatusList_;
    CVXDetailGrid* grid = GetDetailGridInEffect();
    return grid ? &grid->GetRowStatusList() : nullptr;
}

// Gives the number of the group instance that holds the running record, or the number of instances
// when `count` is set. Outside the layout pass, asking for the number moves the group's recordset
// to that instance and leaves it there.
double CVXReport::GroupNumber(CVXGroup* group, bool count) {
    // Without the group GroupNo is 1 and GroupCount 0 (the numbering counts from 1).
    double value = 0;
    CVXRecordset* instances = group ? group->GetRecordset() : nullptr;
    if (instances && instances->GetStore()) {
        if (count || instances->IsAppending()) {
            // During the layout pass the instance being built is the next one.
            value = group->GetInstanceCount();
        } else if (instances->GetRecordCount() > 0) {
            // A store without a current record is put on the first one before the search starts.
            if (instances->GetStore()->GetRecordNo() < 0) instances->MoveToRecord(0);
            group->SeekInstanceForRecord(GetRunningRecordNo());
            // Store records count from 0, so the third instance reads 2 here and the return below
            // makes it 3.
            value = instances->GetStore()->GetRecordNo();
        }
    }
    return count ? value : value + 1;
}

// Gives the current row's position inside its group instance, or the instance's row total when
// `count` is set. It counts shown rows if the group has a first-row field and the status list has
// entries, and records otherwise. The result is 0 while instances are still being appended, since
// their ends are not settled yet.
double CVXReport::GroupRowNumber(CVXDetailGrid& grid, CVXGroup& group, bool count) {
    CVXRecordset* instances = group.GetRecordset();
    if (!instances || !instances->GetStore() || instances->IsAppending() ||
        instances->GetRecordCount() == 0)
        return 0;
    CvxDetailRowStatusList& list = *GetCurrentRowStatusList();
    grid.EnsureDetailRowStatus(list);
    if (instances->GetStore()->GetRecordNo() < 0) instances->MoveToRecord(0);
    // The first and last row fields and the header and footer records are read below for the
    // instance this selects, so the search must come first.
    group.SeekInstanceForRecord(GetRunningRecordNo());
    const int32_t current = grid.GetCurrentRowEntry();
    if (group.GetFirstRowField() && list.GetCount() > 0) {
        // Rows as the status list counts them: shown content rows through a row.
        const int32_t first = IntegerOrZero(group.GetFirstRowField());
        const int32_t last = IntegerOrZero(group.GetLastRowField());
        if (first < 0 || first >= list.GetCount()) return 0;
        // Asking whether a row shows may evaluate it, which moves the grid's current entry and
        // its record while a row is being laid out: both are put back.
        CvxRowPositionKeeper keep(grid.GetRowLayout());
        // For a content row, `start` is the number of the first row that can show, whether or not
        // the first entry does. With 4 shown rows before the instance, a visible first row gives 5
        // + 0 and a hidden one 4 + 1, both 5.
        const int32_t start = ShownRowsThrough(list, first) + (list.IsRowVisible(first) ? 0 : 1);
        const int32_t row = count ? last : current;
        // With `start` 5 and 7 shown rows through the current one, the row is number 7 - 5 + 1 =
        // 3.
        return ShownRowsThrough(list, row) - start + 1.0;
    }
    // In records: the current row's record against the instance's first and last record.
    const int32_t begin = group.GetHeaderRecordNo();
    // Both ends belong to the instance: records 10 to 14 give 14 - 10 + 1 = 5.
    if (count) return group.GetFooterRecordNo() - begin + 1.0;
    CvxDetailRowLayout& layout = grid.GetRowLayout();
    // Without a current row the first layout entry is used.
    const int32_t index = current < 0 ? 0 : current;
    if (index >= layout.GetRowEntryCount()) return 0;
    const VXRowEntry& entry = layout.GetRows()[static_cast<size_t>(index)];
    // Only a detail entry has a record of its own here. A group header stands at the first record
    // and so gives 1; any other kind stands at the last record and gives the same number as the
    // count.
    const int32_t record = entry.kind == kRowEntryDetail        ? entry.number
                           : entry.kind == kRowEntryGroupHeader ? begin
                                                                : group.GetFooterRecordNo();
    return record - begin + 1.0;
}

// Finds the group instance that covers the current page by walking the instance records, then
// numbers the page within it. The result is 0 without page fields, without instances, or while
// instances are being appended.
double CVXReport::GroupPageNumber(CVXGroup& group, bool count) {
    CVXRecordset* instances = group.GetRecordset();
    CVXField* firstPage = group.GetFirstPageField();
    CVXField* lastPage = group.GetLastPageField();
    if (!instances || !firstPage || !lastPage || !instances->GetStore() ||
        instances->IsAppending() || instances->GetRecordCount() == 0)
        return 0;
    CvxRecordStore& store = *instances->GetStore();
    // The walk moves the shared instance recordset, so its position is remembered here and put
    // back before returning.
    const int32_t kept = store.GetRecordNo();
    const int32_t p = pageEngine_->GetPageNumber();
    const int32_t n = instances->GetRecordCount();
    int32_t k = kept < 0 ? 0 : kept;
    // The page fields are read from the current record, so the recordset must stand on a valid one
    // before the first comparison.
    instances->MoveToRecord(k);
    // One direction, chosen once, and never past either end: a page between two instances
    // stops the walk at the first instance on the far side.
    if (IntegerOrZero(firstPage) > p) {
        while (k > 0 && IntegerOrZero(firstPage) > p) instances->MoveToRecord(--k);
    } else if (IntegerOrZero(lastPage) < p) {
        while (k < n - 1 && IntegerOrZero(lastPage) < p) instances->MoveToRecord(++k);
    }
    // Both values must be taken before the position is restored, as the fields would then read
    // another instance.
    const int32_t f = IntegerOrZero(firstPage);
    const int32_t l = IntegerOrZero(lastPage);
    // If there was no current record at the start, the recordset stays on the instance the walk
    // reached.
    if (kept >= 0) instances->MoveToRecord(kept);
    // For an instance on pages 3 to 6, the count is 6 - 3 + 1 = 4, and page 5 is number 5 - 3 + 1
    // = 3.
    return count ? l - f + 1.0 : p - f + 1.0;
}

std::u16string CVXReport::GetBookmarkText(int32_t index) {
    return pageEngine_->GetBookmarkText(index);
}

int32_t CVXReport::GetRunningRecordNo() {
    return GetDetailRecordNo();
}

// Rows count from 1 here and from 0 in the grid. A row below 1 is ignored without an error.
void CVXReport::MoveToDetailRow(int32_t row) {
    CVXDetailGrid* grid = GetDetailGridInEffect();
    if (row < 1 || !grid) return;
    grid->MoveToRow(row - 1);
}

// ---- Page generation --------------------------------------------------------------------------

bool CVXReport::GetFirstPass() {
    return !pageEngine_->IsFinalPass();
}

// The height left on the page in the report's unit, or 0 when no pages are being generated.
double CVXReport::GetPageBlankHeight() {
    const CvxPageEngine& engine = *pageEngine_;
    if (!engine.HasPageGenerator()) return 0;
    // Before the generator is under way there is no remaining height to read, so a fixed height is
    // given instead.
    if (engine.IsGeneratorStarting() || engine.GetSecondCounter() <= 0)
        return 600 / PixelsPerUnitY;
    return engine.GetRemainingPageHeight() / 256.0 / PixelsPerUnitY;
}

void CVXReport::GetPageOffset(int32_t& x, int32_t& y) {
    x = pageEngine_->GetPageOffsetX();
    y = pageEngine_->GetPageOffsetY();
}

void CVXReport::ForceNewPage() {
    marvane::RunGuardedVoid("Report::ForceNewPage", [&] {
        // In any other display mode the request is dropped silently.
        if (DisplayMode == kDisplayPrint) pageEngine_->ForceNewPage();
    });
}

// ---- Abort and progress -----------------------------------------------------------------------

void CVXReport::Abort() {
    // The flag is set before the statement is cancelled, so code that regains control from the
    // cancelled statement already finds the request.
    AbortRequested.store(true);
    std::lock_guard<std::mutex> guard(statementCancelLock_);
    // Called with the lock held, so SetStatementCancel cannot swap the callback or its context
    // until the call returns. The callback must therefore not call SetStatementCancel or Abort
    // itself, as the mutex is not recursive.
    if (statementCancel_) statementCancel_(statementCancelContext_);
}

// Function and context change together under the lock, so Abort never pairs one with the other's
// predecessor. A null function removes the callback.
void CVXReport::SetStatementCancel(void (*cancel)(void*), void* context) {
    std::lock_guard<std::mutex> guard(statementCancelLock_);
    statementCancel_ = cancel;
    statementCancelContext_ = context;
}

void CVXReport::ConsumeAbortRequest(const char16_t* eventName) {
    // Exchange, so that a request is consumed once even when it arrives while checking.
    if (!AbortRequested.exchange(false)) return;
    throw marvane::CvxException(u"report running has aborted by call Abort method at " +
                                std::u16string(eventName ? eventName : u"") + u".");
}

// ShowProgressUI is tested again in EndProgressUI, so it must keep its value between the two calls
// for start and stop to pair up.
void CVXReport::BeginProgressUI(int32_t textId) {
    if (ShowProgressUI) marvane::GetEngineUI().StartProgress(marvane::GetLangText(textId));
}

void CVXReport::EndProgressUI() {
    if (ShowProgressUI) marvane::GetEngineUI().StopProgress();
}

// ---- Report shape -----------------------------------------------------------------------------

bool CVXReport::StartsWithNewPage() const {
    // The first part that exists decides alone, in the order header, grid, footer. A header
    // without a break before it gives false even if the grid asks for one.
    if (const CVXReportHeader* header = reportHeaders_.GetAt(0)) return BreaksBefore(header->NewPage);
    if (detailGrid_) return BreaksBefore(detailGrid_->NewPage);
    if (const CVXReportFooter* footer = reportFooters_.GetAt(0)) return BreaksBefore(footer->NewPage);
    return false;
}

bool CVXReport::EndsWithNewPage() const {
    // The same rule from the other end: footer, then grid, then header.
    if (const CVXReportFooter* footer = reportFooters_.GetAt(0)) return BreaksAfter(footer->NewPage);
    if (detailGrid_) return BreaksAfter(detailGrid_->NewPage);
    if (const CVXReportHeader* header = reportHeaders_.GetAt(0)) return BreaksAfter(header->NewPage);
    return false;
}

void CVXReport::GetPaperSizeInUnit(double& width, double& height) {
    // The printer keeps its lengths in its margin unit.
    double paperWidth = printer_.GetPaperWidth();
    double paperLength = printer_.GetPaperLength();
    // The swap comes before the margins are taken off, so that the left and right margins reduce
    // the width as the page is turned.
    if (printer_.GetPaperOrientation() == 2) std::swap(paperWidth, paperLength);
    const int32_t from = printer_.GetMarginUnit();
    // Margins are subtracted while all lengths share the printer's unit; only the result is
    // converted. A width of 21 with margins of 2 and 3 leaves 16 to convert.
    width = ConvertLengthUnit(paperWidth - printer_.LeftMargin - printer_.RightMargin, from, Unit);
    height =
        ConvertLengthUnit(paperLength - printer_.TopMargin - printer_.BottomMargin, from, Unit);
}

std::u16string CVXReport::GetTitleOrDefault() const {
    return Title.empty() ? marvane::GetLangText(kTextDefaultTitle) : Title;
}

// ---- Unit -------------------------------------------------------------------------------------

void CVXReport::SetUnit(int32_t previousUnit) {
    auto known = [](int32_t unit) { return unit == vxmuCm || unit == vxmuInch; };
    // Checked before any length changes, so a unit that is not known leaves none half converted.
    if (!known(previousUnit) || !known(Unit))
        throw marvane::CvxException(u"The report unit must be 1 (centimetre) or 2 (inch).");
    // Refreshed even when the unit stays the same; the conversions below are skipped in that case.
    UpdatePixelsPerUnit();
    if (previousUnit == Unit) return;
    printer_.ChangeUnit(previousUnit, Unit);
    if (detailGrid_) detailGrid_->ConvertUnit(previousUnit, Unit);
    // Accepts null, because a report may lack a page header or footer. The section's height and
    // its controls are scaled together: going from inch to centimetre, a height of 2 becomes 5.08.
    auto convertSection = [&](CVXNormalSection* section) {
        if (!section) return;
        section->Height = ConvertLengthUnit(section->Height, previousUnit, Unit);
        section->Controls.ConvertUnit(previousUnit, Unit);
    };
    for (int32_t i = 0; i < reportHeaders_.GetCount(); ++i) convertSection(reportHeaders_.GetAt(i));
    for (int32_t i = 0; i < reportFooters_.GetCount(); ++i) convertSection(reportFooters_.GetAt(i));
    convertSection(pageHeader_.get());
    convertSection(pageFooter_.get());
    // The floating controls are lengths of the report like any other.
    if (floatControls_) floatControls_->ConvertUnit(previousUnit, Unit);
}

bool CVXReport::ChangeUnit(int32_t unit) {
    return marvane::RunGuardedVoid("Report::Unit Write", [&] {
        // Tested before the assignment, so a refused value leaves Unit as it was.
        if (unit != vxmuCm && unit != vxmuInch)
            throw marvane::CvxException(u"The report unit must be 1 (centimetre) or 2 (inch).");
        // SetUnit needs the old unit, which the next line overwrites.
        const int32_t previous = Unit;
        Unit = unit;
        SetUnit(previous);
    });
}

}  // namespace vexil
