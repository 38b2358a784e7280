// Period and calendar cross tables. A period table makes one horizontal item per date period
// (day, week, ten days, half month, month, quarter, half year, year) between two dates held in
// report parameters, whatever dates the records carry; a calendar lays the records out as month
// sheets: seven weekday items, one generated row per week. Dates are date-time values in
// seconds; periods step by calendar days and months, without time zones, and the labels never
// depend on the locale.
#include <algorithm>

#include "core/datetime.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/crosstabwork.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/values/valuetexts.h"
#include "include/vexil/enums.h"

namespace vexil {

namespace {

constexpr int64_t kDay = marvane::kSecondsPerDay;

// The first of the month `months` months after the month of (year, month).
int64_t MonthStart(int year, int month, int months) {
    return marvane::ValueFromFields(year, month + months, 1, 0, 0, 0);
}

// A date as year-month-day, the same in every locale.
std::u16string DateText(int64_t value) {
    const marvane::DateTimeFields f = marvane::DecodeDateTimeValue(value);
    // Decoded months count from 0, hence the + 1 here and wherever a decoded month meets
    // ValueFromFields, which is given months from 1.
    return marvane::StringFormat(u"%d-%.2d-%.2d", static_cast<int>(f.year), f.month + 1, f.day);
}

int64_t Midnight(int64_t value) {
    // The second modulo makes values before day zero round down as well: for -1 the remainder is
    // 86399 and the result -86400, not 0.
    return value - ((value % kDay) + kDay) % kDay;
}

// The calendar day of a value (its midnight in days).
int64_t DayOf(int64_t value) {
    // The value is a whole multiple of a day by now, so the division is exact for negative days
    // too; -1 lies in day -1.
    return Midnight(value) / kDay;
}

// The begin of the period of `kind` that holds the date, and the begin of the next one.
std::pair<int64_t, int64_t> PeriodAround(int32_t kind, int64_t date) {
    const marvane::DateTimeFields f = marvane::DecodeDateTimeValue(date);
    const int y = static_cast<int>(f.year);
    const int m = f.month + 1;
    const int d = f.day;
    const int64_t day = Midnight(date);
    switch (kind) {
        case vxptDay:
            return {day, day + kDay};
        case vxptWeek:
            return {day, day + 7 * kDay};
        case vxptThirdMonth:
            // The parts begin on the 1st, 11th and 21st; the last one runs to the next month and
            // so is 8 to 11 days long.
            if (d < 11) return {MonthStart(y, m, 0), marvane::ValueFromFields(y, m, 11, 0, 0, 0)};
            if (d < 21)
                return {marvane::ValueFromFields(y, m, 11, 0, 0, 0),
                        marvane::ValueFromFields(y, m, 21, 0, 0, 0)};
            return {marvane::ValueFromFields(y, m, 21, 0, 0, 0), MonthStart(y, m, 1)};
        case vxptHalfMonth:
            if (d < 16) return {MonthStart(y, m, 0), marvane::ValueFromFields(y, m, 16, 0, 0, 0)};
            return {marvane::ValueFromFields(y, m, 16, 0, 0, 0), MonthStart(y, m, 1)};
        case vxptMonth:
            return {MonthStart(y, m, 0), MonthStart(y, m, 1)};
        case vxptQuarter: {
            // Integer division finds the quarter's first month: for August, (8 - 1) / 3 * 3 + 1 =
            // 7, so the period runs from 1 July to 1 October.
            const int first = (m - 1) / 3 * 3 + 1;
            return {MonthStart(y, first, 0), MonthStart(y, first, 3)};
        }
        case vxptHalfYear: {
            const int first = m < 7 ? 1 : 7;
            return {MonthStart(y, first, 0), MonthStart(y, first, 6)};
        }
        default:
            // Any other kind counts as a year; month 13 stands for January of the next one.
            return {MonthStart(y, 1, 0), MonthStart(y, 13, 0)};
    }
}

}  // namespace

// ---- Checks -----------------------------------------------------------------------------------

bool CVXCrossTab::CheckPeriodParameters() {
    CVXParameters& parameters = GetOwnerReport()->GetParameters();
    CVXParameter* begin = parameters.FindByName(BeginDateParameter.c_str());
    CVXParameter* end = parameters.FindByName(EndDateParameter.c_str());
    const char16_t* failure = nullptr;
    if (!begin || !end)
        failure = u"按期间交叉报表必须定义“开始日期参数”与“结束日期参数”属性！";
    else if (begin->DataType != vxptDateTime || end->DataType != vxptDateTime)
        failure = u"按期间交叉报表对应的开始日期参数与结束日期参数必须是日期时间类型的！";
    else if (begin->IsNull() || end->IsNull())
        failure = u"按期间交叉报表的开始日期参数与结束日期参数必须要设置值！";
    if (!failure) return true;
    marvane::ShowMessageBoxIfAllowed(failure, kInformationIcon);
    return false;
}

// Walks the periods as ScanPeriods will, but only counts them, so a range that is too large is
// refused before any field or column is made. It reads itemWidth, hFields and dataLeafCount, which
// must be set by then.
bool CVXCrossTab::CheckPeriodCount() {
    const CrossTabWork& w = *work_;
    const int64_t perItem =
        int64_t{w.itemWidth} + static_cast<int64_t>(w.hFields.size()) + w.dataLeafCount;
    int64_t items = 0;
    // An item of 3 value fields, 1 label and 2 leaf columns costs 6 parts; a limit of 600 parts
    // would then allow 100 items. The walk below stops at 101, enough to know the limit is passed.
    const int64_t allowed = kMaxCrossGeneratedParts / std::max<int64_t>(perItem, 1);
    for (bool more = FirstPeriod(); more && items <= allowed; more = NextPeriod()) ++items;
    // A range cut by the item budget is only reported; the table is still built with the periods
    // counted. The end shown is a day less than rangeEnd_, which is the midnight after the last
    // day.
    if (periodsCut_) {
        marvane::ShowMessageBoxIfAllowed(
            marvane::StringFormat(u"The periods from %s to %s are more than the %d items a cross "
                                  u"table may have (the budget CrossTab.MaxItems); it shows the "
                                  u"first %d.",
                                  DateText(rangeBegin_), DateText(rangeEnd_ - kDay),
                                  static_cast<int>(GetCrossTabLimits().maxItems),
                                  static_cast<int>(items)),
            kInformationIcon);
    }
    if (items <= allowed) return true;
    marvane::ShowMessageBoxIfAllowed(
        marvane::StringFormat(u"The periods from %s to %s would generate more than %d fields and "
                              u"columns; the cross table is not expanded.",
                              DateText(rangeBegin_), DateText(rangeEnd_ - kDay),
                              static_cast<int>(kMaxCrossGeneratedParts)),
        kInformationIcon);
    return false;
}

// ---- Periods ----------------------------------------------------------------------------------

bool CVXCrossTab::FirstPeriod() {
    CVXParameters& parameters = GetOwnerReport()->GetParameters();
    CVXParameter* begin = parameters.FindByName(BeginDateParameter.c_str());
    CVXParameter* end = parameters.FindByName(EndDateParameter.c_str());
    if (!begin) begin = end;
    if (!end) end = begin;
    if (!begin) return false;
    rangeBegin_ = Midnight(begin->GetAsDateTime());
    // The end day counts in full, so the range ends at the following midnight and is compared with
    // < from here on.
    rangeEnd_ = Midnight(end->GetAsDateTime()) + kDay;
    // The first period may begin before the range: monthly periods from 15 March start with 1
    // March.
    std::tie(periodBegin_, nextPeriodBegin_) = PeriodAround(HCrossPeriodType, rangeBegin_);
    periodSteps_ = 1;
    periodsCut_ = false;
    return periodBegin_ < rangeEnd_;
}

bool CVXCrossTab::NextPeriod() {
    periodBegin_ = nextPeriodBegin_;
    // Each kind's boundaries are fixed days, so the period that starts here ends where the
    // period around this day ends (a week counts from wherever the range began).
    nextPeriodBegin_ = PeriodAround(HCrossPeriodType, periodBegin_).second;
    // Tested before the budget, so a range that ends exactly at the budget is not reported as cut:
    // with 12 items allowed, the months of one year end here and periodsCut_ stays false.
    if (periodBegin_ >= rangeEnd_) return false;
    // The budget of items ends the walk: the periods after it make no items.
    if (periodSteps_ >= GetCrossTabLimits().maxItems) {
        periodsCut_ = true;
        return false;
    }
    ++periodSteps_;
    return true;
}

// Labels the current period. The kinds with a text here must match those in HasPeriodLabels; the
// others return an empty string.
std::u16string CVXCrossTab::PeriodLabel() const {
    const marvane::DateTimeFields f = marvane::DecodeDateTimeValue(periodBegin_);
    const int y = static_cast<int>(f.year);
    const int m = f.month + 1;
    const int d = f.day;
    switch (HCrossPeriodType) {
        case vxptWeek:
            // Weeks are numbered from the start of the range, not of the year: a period that
            // begins 14 days after it gives 14 / 7 + 1 = 3.
            return marvane::StringFormat(
                u"第%d周", static_cast<int>((periodBegin_ - rangeBegin_) / kDay / 7 + 1));
        case vxptThirdMonth:
            return marvane::StringFormat(u"%d月%s旬", m, d < 11 ? u"上" : d < 21 ? u"中" : u"下");
        case vxptHalfMonth:
            return marvane::StringFormat(u"%d月%s半月", m, d < 16 ? u"上" : u"下");
        case vxptQuarter:
            // August 2024 gives year 24 and quarter (8 + 2) / 3 = 3.
            return marvane::StringFormat(u"%2d-%d季度", y % 100, (m + 2) / 3);
        case vxptHalfYear:
            return marvane::StringFormat(u"%2d%s半年", y % 100, m < 7 ? u"上" : u"下");
        default:
            return std::u16string();
    }
}

bool CVXCrossTab::HasPeriodLabels() const {
    switch (HCrossPeriodType) {
        case vxptWeek:
        case vxptThirdMonth:
        case vxptHalfMonth:
        case vxptQuarter:
        case vxptHalfYear:
            return true;
        default:
            return false;
    }
}

// Generates one item for each period, with or without records, and assigns the records to them in
// a single forward walk. That needs recordOrder to ascend by the date field: the walk stops at the
// first record of a later period and never goes back.
void CVXCrossTab::ScanPeriods() {
    CrossTabWork& w = *work_;
    CvxRecordStore* store = grid_->GetRecordset()->GetStore();
    CVXField* date = w.hFields.front();
    const std::vector<int32_t>& order = w.recordOrder;
    size_t walk = 0;
    auto load = [&](size_t at) {
        // An index past the end loads nothing and leaves the record loaded before, so titles still
        // have field values when the records run out before the periods do.
        if (store && at < order.size()) store->LoadRecordAt(order[at]);
    };
    load(0);
    bool first = true;
    for (bool more = FirstPeriod(); more; more = NextPeriod()) {
        // Title controls showing the date show the period's begin.
        date->SetAsDateTimeValue(periodBegin_);
        // A subtotal is generated before the item that opens the next run. Its titles need a
        // record and a date of the closed run, so the last record already assigned is loaded and
        // the date set one day back; both are then put back for the coming item.
        if (SubtotalCols > 0 && !first && IsSubtotalBoundary()) {
            // The subtotal's titles show the day before the period.
            load(walk > 0 ? walk - 1 : 0);
            if (walk >= order.size() && !order.empty()) load(order.size() - 1);
            date->SetAsDateTimeValue(periodBegin_ - kDay);
            GenerateSubtotal();
            load(walk);
            date->SetAsDateTimeValue(periodBegin_);
        }
        GenerateItem(itemCounter_);
        ++itemCounter_;
        first = false;
        for (; walk < order.size(); ++walk) {
            // Loading again is essential: the date field was overwritten with the period's begin
            // for the titles, and the comparison needs the record's own date. When the loop
            // breaks, the first record of a later period is left loaded, ready for the next item's
            // titles.
            load(walk);
            const int64_t at = date->IsNull() ? 0 : date->GetAsDateTime();
            if (at >= nextPeriodBegin_) break;
            w.recordMap.emplace_back(order[walk], itemCounter_ - 1);
        }
    }
    // The boundary test inside the loop only closes a run when another period follows, so the last
    // run is closed here.
    if (SubtotalCols > 0 && itemCounter_ > 0) GenerateSubtotal();
}

// ---- Calendar ---------------------------------------------------------------------------------

bool CVXCrossTab::ValidateCalendar() {
    CrossTabWork& w = *work_;
    ResolveLists();
    w.hFields.clear();
    w.vFields.clear();
    CVXRecordset* source = grid_->GetRecordset();
    CVXFields& fields = source->GetFields();
    for (int32_t i = 0; i < fields.Count() && w.hFields.empty(); ++i)
        if (fields.GetAt(i)->GetFieldType() == kFieldDateTime) w.hFields.push_back(fields.GetAt(i));
    if (w.hFields.empty()) {
        marvane::ShowMessageBoxIfAllowed(u"None data field!", kInformationIcon);
        return false;
    }
    if (!CheckPeriodParameters()) return false;
    AnalyseTemplate();
    GroupAutoSum = false;
    return CheckCalendarRows();
}

// Unlike FirstPeriod, this keeps the times of day and leaves rangeEnd_ on the last day itself, so
// callers compare by DayOf. Ends given in reverse order are swapped.
bool CVXCrossTab::CalendarRange() {
    CVXParameters& parameters = GetOwnerReport()->GetParameters();
    CVXParameter* begin = parameters.FindByName(BeginDateParameter.c_str());
    CVXParameter* end = parameters.FindByName(EndDateParameter.c_str());
    rangeBegin_ = rangeEnd_ = marvane::OleDateToDateTimeValue(0);
    if (end) rangeEnd_ = end->GetAsDateTime();
    if (begin)
        rangeBegin_ = begin->GetAsDateTime();
    else if (end)
        rangeBegin_ = rangeEnd_;
    if (rangeEnd_ < rangeBegin_) std::swap(rangeBegin_, rangeEnd_);
    return true;
}

// Splits the records into runs that each get a calendar of their own, as half-open positions in
// order, which is filled here too. Groups A A B B B give {0, 2} and {2, 5}. It reads outerGroups,
// which CheckCalendarRows must have set.
std::vector<std::pair<size_t, size_t>> CVXCrossTab::CalendarBlocks(std::vector<int32_t>& order) {
    std::vector<std::pair<size_t, size_t>> blocks;
    CvxRecordStore* store = grid_->GetRecordset()->GetStore();
    const CrossTabWork& w = *work_;
    if (!store) return blocks;
    std::vector<CVXField*> by;
    if (w.outerGroups > 0)
        grid_->GetRecordset()->ResolveFieldList(
            grid_->Groups.GetAt(w.outerGroups - 1)->ByFields.c_str(), by);
    if (w.outerGroups == 0) {
        // One block covers everything, so the store itself is sorted by date, and the list is
        // taken after that. With outer groups the existing order is used instead; it has to keep
        // each group together with its dates ascending, because FillCalendarRows only walks
        // forward.
        store->SortRecords({VXSortEntry{w.hFields.front(), true, true}});
        order = store->GetIterationList();
        if (!order.empty()) blocks.emplace_back(0, order.size());
        return blocks;
    }
    order = store->GetIterationList();
    for (size_t r = 0; r < order.size(); ++r) {
        store->LoadRecordAt(order[r]);
        // The first record opens a block whatever was saved before. From then on the saved values
        // are those of the record that opened the current block.
        bool changed = r == 0;
        for (CVXField* f : by) changed = f->IsChangedFromSaved() || changed;
        if (changed) {
            for (CVXField* f : by) {
                f->SaveNullState();
                f->GetHelper()->SaveValue();
            }
            // Each block is opened with the end of the list as its end and shortened when the next
            // one starts, so the last block needs no closing step.
            if (!blocks.empty()) blocks.back().second = r;
            blocks.emplace_back(r, order.size());
        }
    }
    return blocks;
}

// Settles monthGroup and outerGroups, which the later calendar steps read, then estimates the rows
// before any are made. The group flags must be set before CalendarBlocks is called below.
bool CVXCrossTab::CheckCalendarRows() {
    CrossTabWork& w = *work_;
    // The month group is the generated grid's last group when it groups by nothing.
    const int32_t groups = generated_->Groups.GetCount();
    w.monthGroup = groups > 0 && generated_->Groups.GetAt(groups - 1)->ByFields.empty();
    w.outerGroups = groups - (w.monthGroup ? 1 : 0);
    CalendarRange();
    std::vector<int32_t> order;
    // At least one block is counted, because a calendar without records still shows its weeks.
    const int64_t blocks = std::max<size_t>(CalendarBlocks(order).size(), 1);
    const int64_t days = DayOf(rangeEnd_) - DayOf(rangeBegin_) + 1;
    // A week row, plus one more each time a month starts inside a week.
    const int64_t perBlock = days / 7 + 2 + (w.monthGroup ? days / 28 + 1 : 0);
    if (blocks * perBlock <= kMaxCalendarRows) return true;
    marvane::ShowMessageBoxIfAllowed(
        marvane::StringFormat(u"The calendar from %s to %s over %d groups would generate more "
                              u"than %d rows; it is not expanded.",
                              DateText(rangeBegin_), DateText(rangeEnd_),
                              static_cast<int>(std::min<int64_t>(blocks, INT32_MAX)),
                              static_cast<int>(kMaxCalendarRows)),
        kInformationIcon);
    return false;
}

// Generates the weekday items and, for a month group, the two extra fields it is grouped and
// titled by. FillCalendarRows depends on both layouts.
void CVXCrossTab::BuildCalendarStructure() {
    CrossTabWork& w = *work_;
    PrepareGeneratedGrid();
    CVXField* date = w.hFields.front();
    CVXRecordset& source = *grid_->GetRecordset();
    CvxRecordStore* store = source.GetStore();
    if (store && store->GetCount() > 0) store->LoadRecordAt(store->GetIterationList().front());
    itemCounter_ = 0;
    // The items must start with Sunday, since FillCalendarRows uses the decoded weekday, 0 for
    // Sunday to 6 for Saturday, directly as the item index. The seven dates only feed the
    // generated titles.
    periodBegin_ = marvane::ValueFromFields(2009, 8, 30, 0, 0, 0);  // a Sunday
    for (int32_t day = 0; day < 7; ++day) {
        date->SetAsDateTimeValue(periodBegin_);
        GenerateItem(itemCounter_);
        ++itemCounter_;
        periodBegin_ += kDay;
    }
    if (w.monthGroup) {
        CVXGroup* month = generated_->Groups.GetAt(generated_->Groups.GetCount() - 1);
        CVXRecordset& generated = *generatedRecordset_;
        CVXField* monthField = generated.AddField(u"_Month_", kFieldInteger);
        CVXField* dateField = generated.AddField(u"_Date_", kFieldDateTime);
        dateField->SetFormat(date->Format);
        // The order matters: FillCalendarRows writes the month number to the first and the row's
        // date to the second.
        w.vFields = {monthField, dateField};
        month->ByFields = u"_Month_";
        for (CVXGroupSection* section :
             {static_cast<CVXGroupSection*>(&month->Header), static_cast<CVXGroupSection*>(&month->Footer)}) {
            for (int32_t i = 0; i < section->Controls.GetCount(); ++i) {
                CVXControl* control = section->Controls.GetAt(i);
                if (CVXFieldBox* box = control->AsFieldBox()) {
                    // The group's sections now show the generated grid's records, so a box on the
                    // source's date is pointed at the date stored with each row.
                    if (box->DataField == date->Name) box->DataField = u"_Date_";
                } else if (CVXMemoBox* memo = control->AsMemoBox()) {
                    RetargetCalendarMemo(memo, u"G");
                }
            }
        }
    }
    // Sunday and Saturday take the colour of the template's second column.
    if (grid_->Columns.GetCount() > 1 && generated_->Columns.GetCount() >= 7) {
        const uint32_t colour = grid_->Columns.GetAt(1)->GetContentCell()->BackColor;
        generated_->Columns.GetAt(0)->GetContentCell()->BackColor = colour;
        generated_->Columns.GetAt(6)->GetContentCell()->BackColor = colour;
    }
}

// Rewrites a memo that consists of a reference to the date field: two characters, the name, an
// optional colon and format, two characters. Any other text is left alone and returns false. A
// suffix starting with G selects the _Date_ field, another one is appended to the name.
bool CVXCrossTab::RetargetCalendarMemo(CVXMemoBox* memo, const std::u16string& suffix) {
    const std::u16string& text = memo->Text;
    if (text.size() < 4) return false;
    const std::u16string inner = text.substr(2, text.size() - 4);
    // Splits at the first colon only, so a format may contain colons itself: Day:HH:mm gives the
    // name Day and the format HH:mm.
    const size_t colon = inner.find(u':');
    std::u16string name = inner.substr(0, colon);
    const std::u16string format = colon == std::u16string::npos ? u"" : inner.substr(colon + 1);
    if (name != work_->hFields.front()->Name) return false;
    name = !suffix.empty() && suffix[0] == u'G' ? std::u16string(u"_Date_") : name + suffix;
    memo->Text = MakeMemoFieldText(name, format.empty() ? nullptr : format.c_str());
    memo->PreparedNumber = -1;
    return true;
}

// Walks every day of the range once for each block and makes a row for each week, or part of a
// week, whether or not it has records. A block's records are consumed alongside, so they must
// ascend by date.
void CVXCrossTab::FillCalendarRows() {
    CrossTabWork& w = *work_;
    CvxRecordStore* store = grid_->GetRecordset()->GetStore();
    CVXField* date = w.hFields.front();
    CalendarRange();
    std::vector<int32_t> order;
    const auto blocks = CalendarBlocks(order);
    // AccumulateRecord adds to this array for calendars too, so it needs its full size before the
    // first record.
    w.columnTotals.assign(static_cast<size_t>(itemCounter_) * w.valueItems.size(), 0.0);
    const int64_t lastDay = DayOf(rangeEnd_);
    // Also leaves the record loaded, which the loop over a day's records relies on:
    // AccumulateRecord reads the record that the comparison has just loaded.
    auto dayAt = [&](size_t r) {
        store->LoadRecordAt(order[r]);
        return DayOf(date->IsNull() ? 0 : date->GetAsDateTime());
    };
    const size_t labels = w.hFields.size();
    // A calendar with no records still shows its weeks.
    const std::vector<std::pair<size_t, size_t>> all =
        blocks.empty() ? std::vector<std::pair<size_t, size_t>>{{0, 0}} : blocks;
    for (const auto& [begin, end] : all) {
        size_t r = begin;
        int64_t cursor = rangeBegin_;
        while (DayOf(cursor) <= lastDay) {
            while (r < end && dayAt(r) < DayOf(cursor)) ++r;
            if (r < end) store->LoadRecordAt(order[r]);
            // The pairs copied next come from the record loaded just above, the first one not
            // before this row's first day. Once the block is used up, whichever record was loaded
            // last serves.
            generatedRecordset_->BeginAppendRecord();
            for (const auto& [from, to] : w.copyPairs) to->CopyValueFrom(*from);
            for (auto& item : w.valueItems) item->rowSum = 0;
            const int month = marvane::DecodeDateTimeValue(cursor).month;
            if (w.monthGroup) {
                w.vFields[0]->SetAsInteger(month + 1);
                w.vFields[1]->SetAsDateTime(cursor);
            }
            // Fills one row day by day until Saturday, the end of the range or, with a month
            // group, the end of the month. With 31 January 2024 on a Wednesday, that row ends
            // there and 1 February starts a new one at item 4.
            while (true) {
                const marvane::DateTimeFields f = marvane::DecodeDateTimeValue(cursor);
                const size_t item = static_cast<size_t>(f.weekday);
                // Set for each day, even one without records. Being no longer null, the labels are
                // not replaced by AccumulateRecord with a record's own date and time.
                for (size_t k = 0; k < labels; ++k) w.labelFields[item * labels + k]->SetAsDateTime(cursor);
                // Records count on their calendar day, whatever their time of day.
                while (r < end && dayAt(r) == DayOf(cursor)) {
                    AccumulateRecord(static_cast<int32_t>(item));
                    ++r;
                }
                // The step comes before the tests: f is still the day just filled, while the range
                // and month tests look at the day to come, where the next row would start.
                cursor += kDay;
                if (f.weekday == 6 || DayOf(cursor) > lastDay) break;
                if (w.monthGroup && marvane::DecodeDateTimeValue(cursor).month != month) break;
            }
            FinishRow();
        }
    }
}

}  // namespace vexil
