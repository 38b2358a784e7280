// The run state of a report: system variables, abort requests, forced page breaks, progress,
// the page breaks around the report, the printable paper size and the change of the report unit.
#include <cmath>

#include "core/datetime.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/detailgrid.h"
#include "engine/model/enums.h"
#include "engine/model/groups.h"
#include "engine/model/report.h"
#include "engine/model/units.h"

namespace vexil {

namespace {

// Language text: the title of a report without one.
constexpr int kTextDefaultTitle = 29023;

// The combined value counts for both sides, so it answers true here and in BreaksAfter.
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

}  // namespace

// ---- System variables -------------------------------------------------------------------------

double CVXReport::GetSystemVarValue(int32_t systemVar, int32_t groupIndex) {
    // While a running grid is set it takes the place of the report's own detail grid, so the
    // record count follows the grid being run.
    CVXDetailGrid* grid = runningGrid_ ? runningGrid_.get() : detailGrid_.get();
    CvxPageEngine& engine = *pageEngine_;
    switch (systemVar) {
        case vxsvCurrentDateTime:
            return marvane::DateTimeValueToOleDate(marvane::CurrentDateTimeValue());
        case vxsvPageCount:
            // Leaves a mark on the report that a page total was asked for; the group page
            // variables below set the same mark.
            PageCountUsed = true;
            return engine.GetDisplayPageCount();
        case vxsvPageNumber:
            return engine.GetDisplayPageNumber();
        case vxsvRecordNo:
            // Record numbers are 0-based inside and 1-based for display: the first record, 0, is
            // shown as 1.
            return GetRunningRecordNo() + 1.0;
        case vxsvRecordCount:
            return grid ? grid->GetRecordset()->GetRecordCount() : 0;
        case vxsvGroupNo:
        case vxsvGroupCount:
        case vxsvGroupRowNo:
        case vxsvGroupRowCount:
        case vxsvGroupPageNo:
        case vxsvGroupPageCount: {
            if (systemVar == vxsvGroupPageNo || systemVar == vxsvGroupPageCount)
                PageCountUsed = true;
            // Without a grid, or for an index outside its groups (GroupCountOf), every group
            // variable is 0; GroupNo counts from 1.
            return systemVar == vxsvGroupNo ? 1 : 0;
        }
        case vxsvBookmarkNo:
            // For the bookmark variables the group index argument carries the bookmark's index
            // instead.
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

// Folds the codes that name a fixed group into a general variable plus a 1-based group index, both
// changed in place. It returns false just for code 9 without a detail grid and then leaves both
// arguments as they were.
bool CVXReport::NormalizeSystemVar(int32_t& systemVar, int32_t& groupIndex) {
    switch (systemVar) {
        case 5:
        case 6:
        case 7:
            // Codes 5, 6 and 7 become the indexes 1, 2 and 3; code 6, for example, asks for the
            // row number in group 2.
            groupIndex = systemVar - 4;
            systemVar = vxsvGroupRowNo;
            return true;
        case 9:
            if (!detailGrid_) return false;
            // The number of groups serves as the index, which picks the last group: with three
            // groups it is 3, and without groups it is 0.
            groupIndex = GroupCountOf(detailGrid_.get());
            systemVar = vxsvGroupNo;
            return true;
        case 10:
        case 11:
        case 12:
            // Code 11 gives index 2; the two cases below work alike, so 14 and 17 also give index
            // 2, each with its own variable.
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
            // Any other code passes unchanged and keeps the group index the caller set.
            return true;
    }
}

// Entry for callers that have a bare code and no group index. The code is normalized first,
// because SystemVarValue2 does not do so; a code that names no group goes on with index 0.
double CVXReport::SystemVarValue(int32_t systemVar) {
    int32_t groupIndex = 0;
    if (!NormalizeSystemVar(systemVar, groupIndex)) {
        // Code 9 without a detail grid: the group number of no group.
        systemVar = vxsvGroupNo;
        groupIndex = 0;
    }
    return SystemVarValue2(systemVar, groupIndex);
}

// Takes the code as it stands, without NormalizeSystemVar. A failure inside is reported by the
// guard under this name and the answer is 0.
double CVXReport::SystemVarValue2(int32_t systemVar, int32_t groupIndex) {
    return marvane::RunGuarded("Report::SystemVarValue2", 0.0,
                               [&] { return GetSystemVarValue(systemVar, groupIndex); });
}

void CVXReport::NoteSystemVarUse(int32_t, int32_t) {
    // The grid of this build neither numbers its rows nor keeps group ranges: nothing to mark.
}

std::u16string CVXReport::GetBookmarkText(int32_t index) {
    return pageEngine_->GetBookmarkText(index);
}

int32_t CVXReport::GetRunningRecordNo() {
    return GetDetailRecordNo();
}

void CVXReport::MoveToDetailRow(int32_t row) {
    // Until the grid lays its rows out as a row list, its rows are its records; a row beyond
    // them changes nothing.
    CVXDetailGrid* grid = runningGrid_ ? runningGrid_.get() : detailGrid_.get();
    CVXRecordset* recordset = grid ? grid->GetRecordset() : nullptr;
    // Rows count from 1 and records from 0: with five records, row 3 moves to record 2, while rows
    // 0 and 6 leave the position alone. The store is tested before the record count is asked for.
    if (row < 1 || !recordset || !recordset->GetStore() || row > recordset->GetRecordCount())
        return;
    recordset->MoveToRecord(row - 1);
}

// ---- Page generation --------------------------------------------------------------------------

bool CVXReport::GetFirstPass() {
    // True for every pass before the final one, not just for the very first.
    return !pageEngine_->IsFinalPass();
}

// The free height left on the page, in report units; 0 when no page generator exists.
double CVXReport::GetPageBlankHeight() {
    const CvxPageEngine& engine = *pageEngine_;
    if (!engine.HasPageGenerator()) return 0;
    // Before the generator has got going there is no measured rest of a page, so a fixed height of
    // 600 pixels is answered, converted to the report unit.
    if (engine.IsGeneratorStarting() || engine.GetSecondCounter() <= 0)
        return 600 / PixelsPerUnitY;
    // The engine counts in 1/256 pixel: 25600 is 100 pixels, which at 50 pixels per unit makes 2
    // units.
    return engine.GetRemainingPageHeight() / 256.0 / PixelsPerUnitY;
}

void CVXReport::GetPageOffset(int32_t& x, int32_t& y) {
    x = pageEngine_->GetPageOffsetX();
    y = pageEngine_->GetPageOffsetY();
}

void CVXReport::ForceNewPage() {
    marvane::RunGuardedVoid("Report::ForceNewPage", [&] {
        // In any other display mode the call does nothing and reports no failure.
        if (DisplayMode == kDisplayPrint) pageEngine_->ForceNewPage();
    });
}

// ---- Abort and progress -----------------------------------------------------------------------

void CVXReport::Abort() {
    // Just leaves a request and returns at once. The run stops at the next CheckAbort, which the
    // event methods call after their handler.
    AbortRequested.store(true);
}

void CVXReport::CheckAbort(const char16_t* eventName) {
    // Exchange, so that a request is consumed once even when it arrives while checking.
    if (!AbortRequested.exchange(false)) return;
    // The exception unwinds the run up to the nearest guard or handler. A null event name is
    // turned into empty text, since a std::u16string must not be built from null.
    throw marvane::CvxException(u"report running has aborted by call Abort method at " +
                                std::u16string(eventName ? eventName : u"") + u".");
}

// ShowProgressUI is read again in EndProgressUI, so it must not change between the two calls, or a
// started progress display is never stopped.
void CVXReport::BeginProgressUI(int32_t textId) {
    if (ShowProgressUI) marvane::GetEngineUI().StartProgress(marvane::GetLangText(textId));
}

void CVXReport::EndProgressUI() {
    if (ShowProgressUI) marvane::GetEngineUI().StopProgress();
}

// ---- Report shape -----------------------------------------------------------------------------

bool CVXReport::StartsWithNewPage() const {
    // The first part that exists decides alone: a header without a break before it gives false
    // even if the grid behind it asks for one. The footer counts only when there is neither header
    // nor grid.
    if (const CVXReportHeader* header = reportHeaders_.GetAt(0)) return BreaksBefore(header->NewPage);
    if (detailGrid_) return BreaksBefore(detailGrid_->NewPage);
    if (const CVXReportFooter* footer = reportFooters_.GetAt(0)) return BreaksBefore(footer->NewPage);
    return false;
}

bool CVXReport::EndsWithNewPage() const {
    // Looks from the other end: footer, then grid, then header, and again the first one found
    // decides alone.
    if (const CVXReportFooter* footer = reportFooters_.GetAt(0)) return BreaksAfter(footer->NewPage);
    if (detailGrid_) return BreaksAfter(detailGrid_->NewPage);
    if (const CVXReportHeader* header = reportHeaders_.GetAt(0)) return BreaksAfter(header->NewPage);
    return false;
}

void CVXReport::GetPaperSizeInUnit(double& width, double& height) {
    // The printer keeps its lengths in its margin unit.
    double paperWidth = printer_.GetPaperWidth();
    double paperLength = printer_.GetPaperLength();
    // Orientation 2 exchanges the sides before the margins come off, so 21 by 29.7 becomes 29.7 by
    // 21. The margins keep their sides.
    if (printer_.GetPaperOrientation() == 2) std::swap(paperWidth, paperLength);
    const int32_t from = printer_.GetMarginUnit();
    // Margins are subtracted while all lengths are still in the printer's unit; only the result is
    // converted. A width of 21 cm with margins of 2.5 cm each leaves 16 cm, about 6.3 inches.
    width = ConvertLengthUnit(paperWidth - printer_.LeftMargin - printer_.RightMargin, from, Unit);
    height =
        ConvertLengthUnit(paperLength - printer_.TopMargin - printer_.BottomMargin, from, Unit);
}

std::u16string CVXReport::GetTitleOrDefault() const {
    return Title.empty() ? marvane::GetLangText(kTextDefaultTitle) : Title;
}

// ---- Unit -------------------------------------------------------------------------------------

void CVXReport::SetUnit(int32_t previousUnit) {
    // Unit must already hold the new unit, while the stored lengths are still in previousUnit.
    // Both are checked before anything is converted, so a bad unit leaves the lengths untouched.
    auto known = [](int32_t unit) { return unit == vxmuCm || unit == vxmuInch; };
    if (!known(previousUnit) || !known(Unit))
        throw marvane::CvxException(u"The report unit must be 1 (centimetre) or 2 (inch).");
    // Done even when the unit stays the same, so the pixel scale always matches Unit. The return
    // below then keeps lengths from being converted without need.
    UpdatePixelsPerUnit();
    if (previousUnit == Unit) return;
    printer_.ChangeUnit(previousUnit, Unit);
    if (detailGrid_) detailGrid_->ConvertUnit(previousUnit, Unit);
    auto convertSection = [&](CVXNormalSection* section) {
        // The page header and page footer are optional and arrive here as null when absent.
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
        // Tested before Unit is assigned, so a refused value leaves the report as it was.
        if (unit != vxmuCm && unit != vxmuInch)
            throw marvane::CvxException(u"The report unit must be 1 (centimetre) or 2 (inch).");
        const int32_t previous = Unit;
        // Assigned first because SetUnit reads its target from Unit; the old value is passed along
        // as the unit to convert from.
        Unit = unit;
        SetUnit(previous);
    });
}

}  // namespace vexil
