// The cross table: its settings and template form, the driver of the expansion, the checks, the
// analysis of the template grid into value items, the horizontal items and the generated fields.
// Title, content and group cells are copied in crosstabcells.cpp, the rows filled in
// crosstabfill.cpp.
#include "engine/model/grid/crosstab.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/crosstabwork.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "include/vexil/enums.h"

namespace vexil {

namespace {

// Turns a template detail grid into a generated one whose data columns are repeated for the
// horizontal items or periods. Expand is the entry: it copies the template grid, validates the
// settings, generates fields and titles, installs the copy as the report's running grid and fills
// its rows. The steps pass their results through work_, which lives for one expansion, while
// generated_ stays until ReleaseGeneratedGrid drops it. Column positions steer the work:
// AnalyseTemplate splits them into list, data, subtotal and total classes, and titles and fields
// are copied by these ranges. When validation fails, the copy receives the template's own fields
// and records instead.
std::mutex g_crossTabLimitsLock;
// Read and written under g_crossTabLimitsLock. The getter returns a copy, so a caller keeps
// working with one consistent set of limits even if another thread sets new ones meanwhile.
VXCrossTabLimits g_crossTabLimits;

}  // namespace

void SetCrossTabLimits(const VXCrossTabLimits& limits) {
    std::lock_guard<std::mutex> lock(g_crossTabLimitsLock);
    g_crossTabLimits = limits;
}

VXCrossTabLimits GetCrossTabLimits() {
    std::lock_guard<std::mutex> lock(g_crossTabLimitsLock);
    return g_crossTabLimits;
}

namespace {

// Texts of the failed checks.
constexpr int32_t kTextNoHorizontalField = 26094;
constexpr int32_t kTextNoDataColumn = 26095;
constexpr int32_t kTextBothResortsOff = 26096;
// The icon of an information message box.

// Counts the settings hold without checks are read in this range.
constexpr VXValueRange kColumnCountRange = ClampedTo(0, kMaxTemplateIndex);

// The aggregate bits after the sum, in the order of their fields, with their name suffixes.
struct AggregateSuffix {
    int32_t bit;
    const char16_t* suffix;
};
// GenerateStructure and GenerateSubtotal walk this table to create the aggregate fields, so its
// order is their order in the recordset. The suffixes must equal those of SummarySuffix, which
// BuildGeneratedName uses to form the same names again.
constexpr AggregateSuffix kAggregateSuffixes[] = {
    {kCrossAggAverage, u"_hta"},       {kCrossAggAverageNonEmpty, u"_htaa"},
    {kCrossAggCount, u"_htc"},         {kCrossAggCountNonEmpty, u"_htca"},
    {kCrossAggMinimum, u"_htn"},       {kCrossAggMaximum, u"_htx"},
};

}  // namespace

// The sum bit is part of each result, whatever the function. For a field Amount, vxsfAvg gives sum
// and average, which lead to the total fields Amount and Amount_hta. A function without a case of
// its own asks for the sum alone.
int32_t CrossSummaryAggregates(int32_t summaryFun) {
    switch (summaryFun) {
        case vxsfAvg:
            return kCrossAggSum | kCrossAggAverage;
        case vxsfCount:
            return kCrossAggSum | kCrossAggCount;
        case vxsfMin:
            return kCrossAggSum | kCrossAggMinimum;
        case vxsfMax:
            return kCrossAggSum | kCrossAggMaximum;
        case vxsfCountA:
            return kCrossAggSum | kCrossAggCountNonEmpty;
        case vxsfAvgA:
            return kCrossAggSum | kCrossAggAverageNonEmpty;
        default:
            return kCrossAggSum;
    }
}

namespace {

// The name suffix of a summary function's total field; empty for the sum and the others.
const char16_t* SummarySuffix(int32_t summaryFun) {
    // Must agree with kAggregateSuffixes: the fields are created under the names of that table,
    // and a name built from a different suffix here would match no field.
    switch (summaryFun) {
        case vxsfAvg:
            return u"_hta";
        case vxsfCount:
            return u"_htc";
        case vxsfMin:
            return u"_htn";
        case vxsfMax:
            return u"_htx";
        case vxsfCountA:
            return u"_htca";
        case vxsfAvgA:
            return u"_htaa";
        default:
            return u"";
    }
}

bool Contains(const std::vector<CVXField*>& fields, const CVXField* field) {
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// The offset at which the next record of the recordset's store will be appended.
int32_t NextRecordOffset(CVXRecordset* recordset) {
    CvxRecordStore* store = recordset ? recordset->GetStore() : nullptr;
    // Without a recordset or store the offset is 0, so a begin and end marker taken then are equal
    // and enclose no records.
    return store ? store->GetDataEnd() : 0;
}

// Makes every control of the title tree read its text for the records of this expansion: field
// boxes bind to the template recordset, memo texts are parsed against it.
void PrepareTitleControls(CVXControls& controls, int32_t preparation) {
    for (int32_t i = 0; i < controls.GetCount(); ++i) {
        CVXControl* control = controls.GetAt(i);
        control->Prepare();
        control->PreparedNumber = preparation;
    }
}

// Descends through the subtitles because group titles hold controls of their own besides those of
// the leaves below them.
void PrepareTitleTree(CVXColumnTitleCells& level, int32_t preparation) {
    for (int32_t i = 0; i < level.GetCount(); ++i) {
        CVXColumnTitleCell* cell = level.GetAt(i);
        PrepareTitleControls(cell->Controls, preparation);
        if (CVXColumnTitleCells* subs = cell->GetSubTitles()) PrepareTitleTree(*subs, preparation);
    }
}

}  // namespace

// Returns a reference into the control, valid only as long as the control lives and its names stay
// unchanged. The result is empty when neither name is set.
const std::u16string& AlignedName(const CVXControl& control) {
    return control.AlignColumn.empty() ? control.AlignColumnEx : control.AlignColumn;
}

// Only ASCII letters are folded, so names that differ in the case of other letters stay distinct.
// Lookups in generatedByName must use the folded form, since that is how its keys are stored.
std::u16string FoldCrossName(const std::u16string& name) {
    std::u16string folded = name;
    marvane::ToLowerAscii(folded);
    return folded;
}

// Builds the name of a generated field and the name by which expressions refer to it. With base
// Amount, suffix _3 and the vertical percentage the field is Amount_3_vp; with suffix _S2 and
// vxsfCount it is Amount_S2_htc; with no suffix and vxsfCount it is Amount_htc. A null suffix and
// an empty one are treated alike.
VXGeneratedName BuildGeneratedName(int32_t summaryFun, const std::u16string* suffix,
                                   int32_t percentFlags, const std::u16string& base) {
    VXGeneratedName name;
    const std::u16string summarySuffix = SummarySuffix(summaryFun);
    if (suffix && !suffix->empty()) {
        // Item suffixes from GenerateItem are an underscore and a number, those from
        // GenerateSubtotal begin with _S, so the second character tells them apart. The summary
        // function matters to the name only for subtotals here; a plain item suffix ignores it.
        const bool subtotal = suffix->size() >= 2 && (*suffix)[0] == u'_' && (*suffix)[1] == u'S';
        name.field = base + *suffix;
        if (subtotal) name.field += summarySuffix;
        name.reference = name.field;
        const int32_t h = subtotal ? kCrossPctSubtotalHorizontal : kCrossPctHorizontal;
        const int32_t v = subtotal ? kCrossPctSubtotalVertical : kCrossPctVertical;
        // If both bits are set, the horizontal one wins. The horizontal percentage has a field
        // name with _hp but a reference without it, so the two names differ: Amount_3_hp against
        // Amount_3. For the vertical percentage both carry _vp.
        if (percentFlags & h) {
            name.field += u"_hp";
        } else if (percentFlags & v) {
            name.field += u"_vp";
            name.reference += u"_vp";
        }
    } else if (!summarySuffix.empty()) {
        name.field = name.reference = base + summarySuffix;
    } else {
        name.field = name.reference = base;
        if (percentFlags & kCrossPctHorizontal) {
            name.field += u"_htp";
        } else if (percentFlags & kCrossPctVertical) {
            name.field += u"_vtp";
            name.reference += u"_vtp";
        }
    }
    // Done last, on the finished reference, because a base or suffix can make the whole text
    // invalid as a plain name. The field name itself stays without brackets, as it is compared
    // with real field names.
    marvane::BracketIfNotName(name.reference);
    return name;
}

// The new field belongs to the recordset's field list; the returned pointer is only borrowed. A
// barcode item has no template field, so its generated field keeps the type NewField gave it.
CVXField* CrossValueItem::CreateGeneratedField(CVXRecordset& recordset,
                                               const std::u16string& name) const {
    CVXField* created = recordset.GetFields().NewField();
    if (field) {
        created->Assign(*field);
        // Integer and currency fields become float too, so sums, averages and shares of them fit
        // in one type. The type helper has to be created anew, because the one from Assign belongs
        // to the template's type.
        if (IsNumeric()) {
            created->FieldType = kFieldFloat;
            created->CreateTypeHelper(kFieldFloat);
        }
    }
    // The name is set after Assign so that the template's name cannot overwrite it. The database
    // name is cleared because the field is computed here and corresponds to no column of the data
    // source.
    created->Name = name;
    created->DBFieldName.clear();
    return created;
}

// ---- The object -------------------------------------------------------------------------------

CVXCrossTab::CVXCrossTab(CVXDetailGrid* grid) : CVXObject(grid, kObjectCrossTab), grid_(grid) {}

CVXCrossTab::~CVXCrossTab() {
    ReleaseGeneratedGrid();
}

// Copies the settings only. The generated grid, the working lists and the item-add markers belong
// to the running table and are not taken over, and neither is the grid this object is tied to.
void CVXCrossTab::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXObject::Assign(other);
    auto* o = dynamic_cast<const CVXCrossTab*>(&other);
    if (!o) return;
    PercentFormat = o->PercentFormat;
    HTotalAtFirst = o->HTotalAtFirst;
    HResort = o->HResort;
    HSortAsc = o->HSortAsc;
    VResort = o->VResort;
    VSortAsc = o->VSortAsc;
    GroupAutoSum = o->GroupAutoSum;
    HCrossFields = o->HCrossFields;
    VCrossFields = o->VCrossFields;
    DisabledSumFields = o->DisabledSumFields;
    ListCols = o->ListCols;
    TotalCols = o->TotalCols;
    SubtotalCols = o->SubtotalCols;
    HPercentColumns = o->HPercentColumns;
    VPercentColumns = o->VPercentColumns;
    TotalHPercentColumns = o->TotalHPercentColumns;
    TotalVPercentColumns = o->TotalVPercentColumns;
    TotalExcludeColumns = o->TotalExcludeColumns;
    HCrossPeriodType = o->HCrossPeriodType;
    BeginDateParameter = o->BeginDateParameter;
    EndDateParameter = o->EndDateParameter;
}

bool CVXCrossTab::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    // Moves the decoder to the next element and goes on only if it opens an item or an object
    // property. DecodeAsChild is for a decoder that already stands at that place.
    if (!decoder.Next() || !(decoder.IsItemBegin() || decoder.IsObjectProp())) return false;
    return DecodeAsChild();
}

bool CVXCrossTab::DecodeAsChild() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    // The push is undone by the destructor when the function returns, so the decoder goes back to
    // the enclosing object after the last property.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return DecodeAtomItemsToEnd(decoder);
}

// Writes only settings that differ from their defaults. Reading fills in the rest from the member
// initialisers, so the tests here must agree with those defaults, or a saved template would come
// back with other settings.
void CVXCrossTab::Encode(bool beginObject) {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    // With beginObject false the caller has already opened the object. EndObject below runs in
    // both cases, so the caller must not close it again.
    if (beginObject) e.BeginObjectProp(u"CrossTab");
    CVXObject::EncodeProperties();
    e.EncodeStringIfNotEmpty(u"PercentFormat", PercentFormat);
    if (HTotalAtFirst) e.EncodeBool(u"HTotalAtFirst", true);
    const struct {
        const char16_t* key;
        bool value;
    } flags[] = {{u"HResort", HResort},
                 {u"HSortAsc", HSortAsc},
                 {u"VResort", VResort},
                 {u"VSortAsc", VSortAsc},
                 {u"GroupAutoSum", GroupAutoSum}};
    // These flags default to true, so it is the value false that has to be written. HTotalAtFirst
    // above defaults to false and is handled the other way round.
    for (const auto& f : flags)
        if (!f.value) e.EncodeBool(f.key, false);
    e.EncodeStringIfNotEmpty(u"HCrossFields", HCrossFields);
    e.EncodeStringIfNotEmpty(u"VCrossFields", VCrossFields);
    e.EncodeStringIfNotEmpty(u"DisabledSumFields", DisabledSumFields);
    if (ListCols != 1) e.EncodeInteger(u"ListCols", ListCols);
    if (TotalCols != 0) e.EncodeInteger(u"TotalCols", TotalCols);
    if (SubtotalCols != 0) e.EncodeInteger(u"SubtotalCols", SubtotalCols);
    e.EncodeStringIfNotEmpty(u"HPercentColumns", HPercentColumns);
    e.EncodeStringIfNotEmpty(u"VPercentColumns", VPercentColumns);
    e.EncodeStringIfNotEmpty(u"TotalHPercentColumns", TotalHPercentColumns);
    e.EncodeStringIfNotEmpty(u"TotalVPercentColumns", TotalVPercentColumns);
    e.EncodeStringIfNotEmpty(u"TotalExcludeColumns", TotalExcludeColumns);
    if (HCrossPeriodType != vxptNone)
        e.EncodeEnum(u"HCrossPeriodType", kVXPeriodTypeNames, HCrossPeriodType);
    e.EncodeStringIfNotEmpty(u"BeginDateParameter", BeginDateParameter);
    e.EncodeStringIfNotEmpty(u"EndDateParameter", EndDateParameter);
    e.EndObject();
}

const VXPropertyTable& CVXCrossTab::GetPropertyTable() {
    return PropertyTableOf<CVXCrossTab>();
}

void CVXCrossTab::InitPropertyTable() {
    VXPropertyTableBuilder<CVXCrossTab> b(PropertyTableOf<CVXCrossTab>());
    // The names must match the keys written by Encode, or a saved setting would not be found again
    // on reading. A setting added to the class needs an entry here, a line in Encode and one in
    // Assign.
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Text<&CVXCrossTab::PercentFormat>(u"PercentFormat")
        .Boolean<&CVXCrossTab::HTotalAtFirst>(u"HTotalAtFirst")
        .Boolean<&CVXCrossTab::HResort>(u"HResort")
        .Boolean<&CVXCrossTab::HSortAsc>(u"HSortAsc")
        .Boolean<&CVXCrossTab::VResort>(u"VResort")
        .Boolean<&CVXCrossTab::VSortAsc>(u"VSortAsc")
        .Boolean<&CVXCrossTab::GroupAutoSum>(u"GroupAutoSum")
        .Text<&CVXCrossTab::HCrossFields>(u"HCrossFields")
        .Text<&CVXCrossTab::VCrossFields>(u"VCrossFields")
        .Text<&CVXCrossTab::DisabledSumFields>(u"DisabledSumFields")
        .Integer<&CVXCrossTab::ListCols>(u"ListCols", kColumnCountRange)
        .Integer<&CVXCrossTab::TotalCols>(u"TotalCols", kColumnCountRange)
        .Integer<&CVXCrossTab::SubtotalCols>(u"SubtotalCols", kColumnCountRange)
        .Text<&CVXCrossTab::HPercentColumns>(u"HPercentColumns")
        .Text<&CVXCrossTab::VPercentColumns>(u"VPercentColumns")
        .Text<&CVXCrossTab::TotalHPercentColumns>(u"TotalHPercentColumns")
        .Text<&CVXCrossTab::TotalVPercentColumns>(u"TotalVPercentColumns")
        .Text<&CVXCrossTab::TotalExcludeColumns>(u"TotalExcludeColumns")
        .Enum<&CVXCrossTab::HCrossPeriodType>(u"HCrossPeriodType", kVXPeriodTypeNames)
        .Text<&CVXCrossTab::BeginDateParameter>(u"BeginDateParameter")
        .Text<&CVXCrossTab::EndDateParameter>(u"EndDateParameter");
}

// Gives null until Expand has made the generated grid, and again after ReleaseGeneratedGrid.
CVXRecordset* CVXCrossTab::GetRecordset() const {
    return generated_ ? generated_->GetRecordset() : nullptr;
}

// Records are appended at the end of the store, so those added between the begin and end calls
// have offsets from hBegin_ up to hEnd_. If the store ends at 400 before and at 460 after, they
// start at 400 or later and before 460. Both calls must come before Expand, which sets the markers
// back to -1 when it ends.
void CVXCrossTab::HBeginAddItem() {
    hBegin_ = NextRecordOffset(grid_->GetRecordset());
}
void CVXCrossTab::HEndAddItem() {
    hEnd_ = NextRecordOffset(grid_->GetRecordset());
}
// Marks the vertical counterpart in the same way. ScanHorizontalItems skips the records in this
// range, so they form no horizontal item and get no entry in recordMap.
void CVXCrossTab::VBeginAddItem() {
    vBegin_ = NextRecordOffset(grid_->GetRecordset());
}
void CVXCrossTab::VEndAddItem() {
    vEnd_ = NextRecordOffset(grid_->GetRecordset());
}

int64_t CVXCrossTab::GetCurPeriodEndDate() const {
    constexpr int64_t kSecondsPerDay = 86400;
    return nextPeriodBegin_ + kSecondsPerDay;
}

// ---- Driver -----------------------------------------------------------------------------------

void CVXCrossTab::ReleaseGeneratedGrid() {
    if (!generated_) return;
    // The report's own share of the grid is dropped first. Only then can the use count below fall
    // to 1 and show that this object is the last owner.
    CVXReport* report = GetOwnerReport();
    if (report && report->GetDetailGridInEffect() == generated_.get())
        report->SetRunningDetailGrid(nullptr);
    // Scripts may hold the grid, its recordset and its fields: they are cut off first.
    if (report && generated_.use_count() == 1) report->NotifyObjectDestroyed(generated_.get());
    // Cleared while the grid still exists, ahead of the reset that may destroy it.
    // generatedRecordset_ is a plain pointer into that grid and has to be nulled together with it.
    groupPercents_.clear();
    generated_.reset();
    generatedRecordset_ = nullptr;
}

// Runs in a fixed order: release the old grid, copy the template grid, validate, build the
// structure, then install and fill. It may be called repeatedly, and each call starts with fresh
// working lists and item numbers from 1.
void CVXCrossTab::Expand() {
    // Whatever happens, the item-add markers are unset and the working lists go.
    struct EndOfExpansion {
        CVXCrossTab& t;
        ~EndOfExpansion() {
            // Done in a destructor so that it also happens when a step throws. Markers left over
            // would make the next expansion skip records by offsets of an earlier one.
            t.hBegin_ = t.hEnd_ = t.vBegin_ = t.vEnd_ = -1;
            t.work_.reset();
        }
    } end{*this};
    // The name overrides the stored period type and changes the setting itself, so from here on,
    // Encode writes the calendar type too.
    if (GetName() == u"CALENDAR") HCrossPeriodType = vxptCalendar;
    ReleaseGeneratedGrid();
    work_ = std::make_unique<CrossTabWork>();
    itemCounter_ = 0;
    generated_ = std::make_shared<CVXDetailGrid>(GetOwnerReport());
    generated_->Assign(*grid_);
    // The copy took over the cross table setting from the template. It has to be an ordinary grid,
    // since it holds the finished result and must not be expanded again.
    if (generated_->GetIsCrossTab()) generated_->SetIsCrossTab(false);
    generatedRecordset_ = generated_->GetRecordset();
    const bool calendar = HCrossPeriodType == vxptCalendar;
    const bool expanded = calendar ? ValidateCalendar() : Validate();
    if (expanded && calendar)
        BuildCalendarStructure();
    else if (expanded)
        GenerateStructure();
    InstallGrid(expanded);
    // Comes after InstallGrid, when the columns, titles and controls of the grid are final.
    generated_->PrepareRowLayout();
}

void CVXCrossTab::InstallGrid(bool expanded) {
    CVXReport* report = GetOwnerReport();
    // The report shares ownership of the grid from here on. It is installed before the rows are
    // filled and also when the checks failed, so the report has a grid to run in both cases.
    report->SetRunningDetailGrid(generated_);
    // The store is opened once the generated fields are complete, since its records are laid out
    // by the field list, and before any record is appended.
    generated_->OpenRecordStore();
    if (expanded) {
        if (HCrossPeriodType == vxptCalendar)
            FillCalendarRows();
        else
            FillRows();
        return;
    }
    // The template grid shows as an ordinary grid, with its records.
    CVXRecordset* source = grid_->GetRecordset();
    CvxRecordStore* store = source->GetStore();
    if (!store) return;
    CVXFields& from = source->GetFields();
    CVXFields& to = generatedRecordset_->GetFields();
    // Fields are paired by index. This works because on the failed path PrepareGeneratedGrid has
    // not run, so the generated recordset still has its fields in the order copied from the
    // template.
    const int32_t count = std::min(from.Count(), to.Count());
    const std::vector<int32_t> order = store->GetIterationList();
    for (int32_t offset : order) {
        // Loads the record into the source fields, from which the values are then copied one by
        // one. The source recordset is therefore left at the last record of the list.
        store->LoadRecordAt(offset);
        generatedRecordset_->BeginAppendRecord();
        for (int32_t i = 0; i < count; ++i) to.GetAt(i)->CopyValueFrom(*from.GetAt(i));
        generatedRecordset_->DoPost();
    }
}

// ---- Checks and analysis ----------------------------------------------------------------------

bool CVXCrossTab::Validate() {
    // Guards against a number outside the enumeration, which would otherwise select a period that
    // no later step handles.
    if (HCrossPeriodType < vxptNone || HCrossPeriodType > vxptCalendar) {
        marvane::ShowMessageBoxIfAllowed(
            marvane::StringFormat(u"The cross table's period type %d is none of 0 to 9; it is not "
                                  u"expanded.",
                                  static_cast<int>(HCrossPeriodType)),
            kInformationIcon);
        return false;
    }
    // Must precede AnalyseTemplate: PrepareSourceFlags asks the column lists for the percentages,
    // and AddValueItem leaves out the horizontal and disabled fields found here.
    ResolveLists();
    if (work_->hFields.empty()) {
        marvane::ShowLangMessageBoxIfAllowed(kTextNoHorizontalField, kInformationIcon);
        return false;
    }
    AnalyseTemplate();
    // The title index is 1-based, so 0 means that no top-level title reaches a data column. That
    // is also the result when AnalyseTemplate returns early because the list, subtotal and total
    // counts use up all columns.
    if (work_->firstDataTitle <= 0) {
        marvane::ShowLangMessageBoxIfAllowed(kTextNoDataColumn, kInformationIcon);
        return false;
    }
    if (!HResort && !VResort) {
        marvane::ShowLangMessageBoxIfAllowed(kTextBothResortsOff, kInformationIcon);
        return false;
    }
    // Without periods the items come from the records, so they are scanned and counted here. With
    // periods the records are only put in order, and GenerateStructure calls ScanPeriods before it
    // walks the items.
    if (HCrossPeriodType == vxptNone) return ScanHorizontalItems();
    if (!CheckPeriodParameters() || !CheckPeriodCount()) return false;
    SortRecordOrder();
    return true;
}

void CVXCrossTab::ResolveLists() {
    CrossTabWork& w = *work_;
    // The order must match the list constants passed to IsInColumnList, which are the indexes into
    // columnLists.
    const std::u16string* lists[] = {&HPercentColumns, &VPercentColumns, &TotalHPercentColumns,
                                     &TotalVPercentColumns, &TotalExcludeColumns};
    for (int32_t k = 0; k < 5; ++k) {
        std::vector<std::u16string> pieces;
        marvane::SplitText(lists[k]->c_str(), u';', pieces);
        for (const std::u16string& piece : pieces)
            if (const CVXColumn* column = grid_->Columns.ItemByName(piece.c_str()))
                w.columnLists[k].push_back(column);
    }
    const CVXRecordset* source = grid_->GetRecordset();
    source->ResolveFieldList(HCrossFields.c_str(), w.hFields);
    source->ResolveFieldList(VCrossFields.c_str(), w.vFields);
    source->ResolveFieldList(DisabledSumFields.c_str(), w.disabledFields);
}

bool CVXCrossTab::IsInColumnList(int32_t list, const CVXColumn* column) const {
    const auto& columns = work_->columnLists[list];
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// listCols is a count while lastData and lastSub are the last positions of their class, hence the
// mixed comparisons. With listCols 1, lastData 3 and lastSub 4, position 0 is a list column, 1 to
// 3 are data, 4 is a subtotal and 5 and later are totals.
int32_t CVXCrossTab::ColumnClass(int32_t position) const {
    const CrossTabWork& w = *work_;
    if (position < w.listCols) return kCrossList;
    if (position <= w.lastData) return kCrossData;
    if (position <= w.lastSub) return kCrossSubtotal;
    return kCrossTotal;
}

void CVXCrossTab::AnalyseTemplate() {
    CrossTabWork& w = *work_;
    // The counts are stores without checks: the bounds are formed in 64 bits and kept in range.
    const int64_t n = grid_->Columns.GetCount();
    auto bound = [](int64_t v) {
        // Half the range leaves room for the additions made later, such as lastData + 1, which
        // would overflow at the limit of the type.
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    const bool calendar = HCrossPeriodType == vxptCalendar;
    // A calendar's first column is its day column, every later one a total column.
    w.listCols = calendar ? 0 : bound(ListCols);
    // With 6 columns, ListCols 1, SubtotalCols 1 and TotalCols 1, lastData is 6 - 1 - 1 - 1 = 3
    // and lastSub is 6 - 1 - 1 = 4. Without subtotal columns the two are equal and no position
    // falls into the subtotal class.
    w.lastData = calendar ? 0 : bound(n - TotalCols - 1 - SubtotalCols);
    w.lastSub = calendar ? 0 : bound(n - TotalCols - 1);
    if (w.lastData < w.listCols) return;
    int32_t position = 0;
    int32_t topIndex = 0;
    ScanTitleCells(grid_->ColumnTitle.TitleCells, 0, position, topIndex);
    // A range that found no title gets a start just after the preceding range, so it is empty.
    // Left at 0, CopyTitles would raise it to 1 and copy titles from the beginning of the
    // template.
    if (w.firstSubtotalTitle == 0) w.firstSubtotalTitle = w.lastDataTitle + 1;
    if (w.firstTotalTitle == 0) w.firstTotalTitle = w.lastSubtotalTitle + 1;
    // The levels of group titles above the first subtotal column.
    if (w.lastSub > w.lastData && w.lastDataTitle >= w.firstSubtotalTitle) {
        for (const auto& [column, p] : w.positions) {
            if (p != w.lastData + 1) continue;
            for (CVXColumnTitleCell* up = column->GetTitleCell()->GetSupCell(); up;
                 up = up->GetSupCell())
                ++w.subtotalDepth;
        }
    }
    ScanGroupCells();
    int32_t slot = 0;
    // Each item takes one slot for its value and one more for each of its percentages. If the
    // first item has a horizontal percentage and the second none, their slots are 0 and 2 and
    // itemWidth is 3. GenerateItem must create the fields in this same order.
    for (auto& item : w.valueItems) {
        item->slot = slot;
        slot += 1 + ((item->percentFlags & kCrossPctHorizontal) ? 1 : 0) +
                ((item->percentFlags & kCrossPctVertical) ? 1 : 0);
    }
    w.itemWidth = slot;
}

// Walks the title tree depth first, so the leaves are numbered from left to right as the columns
// appear. position and topIndex are passed by reference to keep counting across the recursion.
void CVXCrossTab::ScanTitleCells(CVXColumnTitleCells& level, int32_t depth, int32_t& position,
                                 int32_t& topIndex) {
    CrossTabWork& w = *work_;
    for (int32_t i = 0; i < level.GetCount(); ++i) {
        CVXColumnTitleCell* cell = level.GetAt(i);
        if (cell->GetGroupTitle()) {
            if (CVXColumnTitleCells* subs = cell->GetSubTitles())
                ScanTitleCells(*subs, depth + 1, position, topIndex);
        } else if (CVXColumn* column = cell->GetColumn()) {
            // Only leaves with a column use up a position; group titles do not. If two columns
            // have the same name, emplace keeps the first one in columnsByName.
            const int32_t p = position++;
            w.positions.emplace(column, p);
            w.columnsByName.emplace(column->Name, column);
            const int32_t columnClass = ColumnClass(p);
            if (columnClass == kCrossData) ++w.dataLeafCount;
            if (CVXColumnContentCell* content = column->GetContentCell()) {
                for (int32_t k = 0; k < content->Controls.GetCount(); ++k) {
                    // The flags are built anew for each control because CollectFromControl changes
                    // them; a summary in one control would otherwise add its aggregates to the
                    // next.
                    CrossColumnFlags flags = PrepareSourceFlags(column, columnClass, column->Name);
                    CollectFromControl(content->Controls.GetAt(k), columnClass, flags, nullptr, 0,
                                       0);
                }
            }
        }
        // The ranges count whole top-level titles, so leaves below them only raise position.
        if (depth != 0) continue;
        // The title ranges, by the leaves counted after each top-level cell.
        const int32_t index = ++topIndex;
        const int32_t counted = position;
        // Takes the first title at which the running leaf count passes the bound. With 6 flat
        // titles and bounds 1, 3 and 4, the data titles are 2 to 4, the subtotal title is 5 and
        // the total title is 6. A group title spanning several classes can serve as the end of one
        // range and the start of the next.
        auto mark = [&](int32_t& title, int64_t more) {
            if (title == 0 && counted > more) title = index;
        };
        mark(w.firstDataTitle, w.listCols);
        mark(w.lastDataTitle, w.lastData);
        mark(w.firstSubtotalTitle, int64_t{w.lastData} + 1);
        mark(w.lastSubtotalTitle, w.lastSub);
        mark(w.firstTotalTitle, int64_t{w.lastSub} + 1);
    }
}

// Header and footer controls take part through the column they are aligned to. Controls aligned to
// no known column or to a list column add no value item.
void CVXCrossTab::ScanGroupCells() {
    CrossTabWork& w = *work_;
    for (int32_t g = 0; g < grid_->Groups.GetCount(); ++g) {
        CVXGroup* group = grid_->Groups.GetAt(g);
        for (CVXGroupSection* section :
             {static_cast<CVXGroupSection*>(&group->Header), static_cast<CVXGroupSection*>(&group->Footer)}) {
            for (int32_t i = 0; i < section->Controls.GetCount(); ++i) {
                CVXControl* control = section->Controls.GetAt(i);
                auto found = w.columnsByName.find(AlignedName(*control));
                if (found == w.columnsByName.end()) continue;
                const int32_t columnClass = ColumnClass(w.positions[found->second]);
                if (columnClass == kCrossList) continue;
                // The empty cell name keeps the special treatment of a column named AVG to the
                // content cells; a group control aligned to such a column asks for the sum unless
                // it holds a summary itself.
                CrossColumnFlags flags = PrepareSourceFlags(found->second, columnClass, u"");
                CollectFromControl(control, columnClass, flags, nullptr, 0, 0);
            }
        }
    }
}

CrossColumnFlags CVXCrossTab::PrepareSourceFlags(const CVXColumn* column, int32_t columnClass,
                                                 const std::u16string& cellName) const {
    CrossColumnFlags flags;
    switch (columnClass) {
        case kCrossData:
            if (IsInColumnList(kListHPercent, column)) flags.percentFlags |= kCrossPctHorizontal;
            if (IsInColumnList(kListVPercent, column)) flags.percentFlags |= kCrossPctVertical;
            // A horizontal percentage in a data column asks for the row total as well, so the sum
            // field is created even if the template has no total column for it.
            if (flags.percentFlags & kCrossPctHorizontal) flags.totalAggregates = kCrossAggSum;
            break;
        case kCrossSubtotal:
            if (IsInColumnList(kListHPercent, column))
                flags.percentFlags |= kCrossPctSubtotalHorizontal;
            if (IsInColumnList(kListVPercent, column))
                flags.percentFlags |= kCrossPctSubtotalVertical;
            flags.subtotalAggregates = kCrossAggSum;
            break;
        case kCrossTotal:
            if (IsInColumnList(kListTotalExclude, column)) {
                // CollectFromControl returns at once for an excluded column, so none of its
                // controls can add a value item or an aggregate.
                flags.excluded = true;
                break;
            }
            flags.totalAggregates =
                cellName == u"AVG" ? kCrossAggSum | kCrossAggAverage : kCrossAggSum;
            if (IsInColumnList(kListTotalHPercent, column))
                flags.percentFlags |= kCrossPctTotalHorizontal;
            if (IsInColumnList(kListTotalVPercent, column))
                flags.percentFlags |= kCrossPctTotalVertical;
            break;
        default:
            break;
    }
    return flags;
}

void CVXCrossTab::CollectFieldReferences(const std::u16string& expression,
                                         const CrossColumnFlags& flags) {
    // Only names that resolved to a recordset field count. Functions, parameters and names that
    // resolved to nothing have another kind or no term and are passed over.
    CvxRunTimeExpression parsed(GetOwnerReport(), expression);
    for (const marvane::CmvExpressionToken& token : parsed.tokens()) {
        if (token.kind != marvane::CmvExpressionToken::kName || !token.term) continue;
        auto* term = static_cast<CvxExpressionField*>(token.term);
        if (term->GetKind() == kExpTermField)
            AddValueItem(static_cast<CvxExpRecordsetField*>(term)->GetField(), nullptr, u"",
                         flags);
    }
}

// Finds the source fields and barcodes a control shows and hands them to AddValueItem with the
// flags of its column. flags is changed in place by summaries, so the caller needs a fresh copy
// per control. freeGrid, row and column serve only to name a barcode that has no name.
void CVXCrossTab::CollectFromControl(CVXControl* control, int32_t columnClass,
                                     CrossColumnFlags& flags, const CVXFreeGrid* freeGrid,
                                     int32_t row, int32_t column) {
    if (flags.excluded || !control) return;
    CVXRecordset* source = grid_->GetRecordset();
    // Plain fields in list columns are row labels and make no value items, but summaries there
    // still do.
    const bool list = columnClass == kCrossList;
    auto addSummary = [&](int32_t summaryFun) {
        if (columnClass == kCrossSubtotal)
            flags.subtotalAggregates |= CrossSummaryAggregates(summaryFun);
        else
            flags.totalAggregates |= CrossSummaryAggregates(summaryFun);
    };
    switch (control->GetControlType()) {
        case vxctFieldBox:
            if (!list)
                AddValueItem(source->FieldByName(control->AsFieldBox()->DataField.c_str()), nullptr,
                             u"", flags);
            break;
        case vxctPictureBox:
            if (!list)
                AddValueItem(source->FieldByName(control->AsPictureBox()->DataField.c_str()),
                             nullptr, u"", flags);
            break;
        case vxctSummaryBox: {
            CVXSummaryBox* box = control->AsSummaryBox();
            addSummary(box->SummaryFun);
            if (!box->DataField.empty()) {
                CollectFieldReferences(box->DataField, flags);
            } else if (!work_->valueItems.empty()) {
                // A summary box without a data field is counted for the first value item found so
                // far. If there is none yet, the box adds nothing.
                CrossValueItem& first = *work_->valueItems.front();
                first.totalAggregates |= flags.totalAggregates;
                first.subtotalAggregates |= flags.subtotalAggregates;
                first.percentFlags |= flags.percentFlags;
            }
            break;
        }
        case vxctMemoBox: {
            CvxMemoText memo;
            memo.Parse(control->AsMemoBox()->Text, GetOwnerReport());
            for (const auto& part : memo.GetParts()) {
                for (const marvane::CmvExpressionToken& token : part->tokens()) {
                    auto* term = static_cast<CvxExpressionField*>(token.term);
                    if (!term) continue;
                    if (token.kind == marvane::CmvExpressionToken::kFunction &&
                        term->GetKind() == kExpTermSummary) {
                        auto* summary = static_cast<CvxExpSummaryFunField*>(term);
                        // The aggregates stay in flags for the rest of this memo, so they also
                        // reach the fields added after this function, both its arguments and later
                        // plain names.
                        addSummary(summary->SummaryFun);
                        if (summary->Argument)
                            for (const auto& inner : summary->Argument->tokens()) {
                                auto* t = static_cast<CvxExpressionField*>(inner.term);
                                if (inner.kind == marvane::CmvExpressionToken::kName && t &&
                                    t->GetKind() == kExpTermField)
                                    AddValueItem(static_cast<CvxExpRecordsetField*>(t)->GetField(),
                                                 nullptr, u"", flags);
                            }
                    } else if (token.kind == marvane::CmvExpressionToken::kName && !list &&
                               term->GetKind() == kExpTermField) {
                        AddValueItem(static_cast<CvxExpRecordsetField*>(term)->GetField(), nullptr,
                                     u"", flags);
                    }
                }
            }
            break;
        }
        case vxctSubReport: {
            CVXReport* child = control->AsSubReport()->GetChildReport();
            if (!child) break;
            CVXParameters& parameters = child->GetParameters();
            // The child's parameters are matched by name with the source fields, and each match
            // becomes a value item. This applies to list columns too, as the class is not tested
            // here.
            for (int32_t i = 0; i < parameters.GetCount(); ++i)
                if (CVXField* field = source->FieldByName(parameters.GetAt(i)->Name.c_str()))
                    AddValueItem(field, nullptr, u"", flags);
            break;
        }
        case vxctBarcode:
            if (!list) {
                std::u16string base = control->Name;
                // The position makes the name distinct within the free grid: Grid with row 2 and
                // column 3 gives Grid2_3.
                if (base.empty() && freeGrid)
                    base = marvane::StringFormat(u"%s%d_%d", freeGrid->Name, row, column);
                AddValueItem(nullptr, control->AsBarcode(), base, flags);
            }
            break;
        case vxctFreeGrid: {
            CVXFreeGrid* grid = control->AsFreeGrid();
            for (const auto& [key, cell] : grid->GetCells())
                for (int32_t i = 0; i < cell->Controls.GetCount(); ++i) {
                    // Each control of a cell gets its own copy, so a summary in one cell does not
                    // add aggregates to the others. Nested free grids are handled by the same
                    // recursion.
                    CrossColumnFlags inner = flags;
                    CollectFromControl(cell->Controls.GetAt(i), columnClass, inner, grid, key.first,
                                       key.second);
                }
            break;
        }
        default:
            break;
    }
}

// Keeps one value item per field or barcode. A field met again, for instance in a data and in a
// total column, merges its flags into the first item, so that item collects what all columns ask
// of it. A barcode met again is ignored.
void CVXCrossTab::AddValueItem(CVXField* field, CVXBarcode* barcode, const std::u16string& baseName,
                               const CrossColumnFlags& flags) {
    CrossTabWork& w = *work_;
    if (!field && !barcode) return;
    if (field) {
        // Horizontal fields become the labels of the items and disabled fields are not to be
        // summed, so neither may become a value item. Their copies stay in the generated recordset
        // as ordinary fields.
        if (Contains(w.hFields, field) || Contains(w.disabledFields, field)) return;
        auto found = w.itemsByField.find(field);
        if (found != w.itemsByField.end()) {
            found->second->totalAggregates |= flags.totalAggregates;
            found->second->subtotalAggregates |= flags.subtotalAggregates;
            found->second->percentFlags |= flags.percentFlags;
            return;
        }
    } else {
        for (const auto& item : w.valueItems)
            if (item->barcode == barcode) return;
    }
    auto item = std::make_unique<CrossValueItem>();
    item->totalAggregates = flags.totalAggregates;
    item->subtotalAggregates = flags.subtotalAggregates;
    // The numeric bit describes the field and not the column, so it is masked out of the flags and
    // set below from the field type alone.
    item->percentFlags = flags.percentFlags & ~kCrossPctNumeric;
    item->field = field;
    item->barcode = barcode;
    if (field) {
        item->baseName = field->Name;
        const int32_t type = field->GetFieldType();
        if (type == kFieldInteger || type == kFieldFloat || type == kFieldCurrency)
            item->percentFlags |= kCrossPctNumeric;
        // The map holds a plain pointer. It stays valid when valueItems grows, because the vector
        // moves only the owning pointers and not the items.
        w.itemsByField.emplace(field, item.get());
    } else {
        item->baseName = baseName;
        item->barcodeText = std::make_unique<CvxMemoText>();
        item->barcodeText->Parse(barcode->Text, GetOwnerReport());
    }
    w.valueItems.push_back(std::move(item));
}

// ---- Horizontal items and the generated fields ------------------------------------------------

void CVXCrossTab::SortRecordOrder() {
    CrossTabWork& w = *work_;
    CvxRecordStore* store = grid_->GetRecordset()->GetStore();
    if (!store) return;
    // With HResort off the records keep the store's order, and equal values that are not adjacent
    // then form separate items. Without a store recordOrder stays empty, which GenerateStructure
    // tests before it loads a record.
    if (HResort)
        store->SortIndexesByFields(w.recordOrder, w.hFields, HSortAsc, true);
    else
        w.recordOrder = store->GetIterationList();
}

// Splits the ordered records into runs of equal horizontal values. For A, A, B at offsets 10, 40
// and 20 the spans are 10 to 40 and 20 to 20, and recordMap gets the pairs (10, 0), (40, 0) and
// (20, 1). Returns false only when the result would be too large.
bool CVXCrossTab::ScanHorizontalItems() {
    CrossTabWork& w = *work_;
    CvxRecordStore* store = grid_->GetRecordset()->GetStore();
    if (!store) return true;
    SortRecordOrder();
    const std::vector<int32_t>& order = w.recordOrder;
    for (size_t r = 0; r < order.size(); ++r) {
        const int32_t offset = order[r];
        // Prefetches a record some steps ahead, since the sorted order jumps about in the store.
        // It has no effect on the result.
        if (r + kCrossPrefetchDistance < order.size())
            PrefetchCrossRecord(*store, order[r + kCrossPrefetchDistance]);
        if (InCrossRange(offset, vBegin_, vEnd_)) continue;
        store->LoadRecordAt(offset);
        // The first record opens an item without a comparison, because no values have been saved
        // yet. The fields are compared from the last to the first, and the loop stops at the first
        // difference.
        bool changed = w.itemSpans.empty();
        for (size_t k = w.hFields.size(); !changed && k-- > 0;)
            changed = w.hFields[k]->IsChangedFromSaved();
        if (changed) {
            for (CVXField* f : w.hFields) {
                // Null state and value are saved together, as the next comparison needs both. They
                // are saved only when an item begins; within a run the values are equal anyway.
                f->SaveNullState();
                f->GetHelper()->SaveValue();
            }
            w.itemSpans.push_back({offset, offset});
        } else {
            w.itemSpans.back().lastOffset = offset;
        }
        w.recordMap.emplace_back(offset, static_cast<int32_t>(w.itemSpans.size()) - 1);
    }
    // Past the budget of items, the first ones are the table; the records of the others are
    // left out.
    const size_t most = static_cast<size_t>(std::max(GetCrossTabLimits().maxItems, 1));
    if (w.itemSpans.size() > most) {
        marvane::ShowMessageBoxIfAllowed(
            marvane::StringFormat(u"The cross table has %d horizontal items, more than the %d "
                                  u"allowed (the budget CrossTab.MaxItems); it shows the first %d.",
                                  static_cast<int>(w.itemSpans.size()), static_cast<int>(most),
                                  static_cast<int>(most)),
            kInformationIcon);
        w.itemSpans.resize(most);
        // Entries of the dropped items must go as well, or their indexes would point past the end
        // of itemSpans.
        std::erase_if(w.recordMap, [most](const std::pair<int32_t, int32_t>& entry) {
            return static_cast<size_t>(entry.second) >= most;
        });
    }
    // A field with many distinct values (an identifier by mistake) would make fields, columns
    // and titles without end.
    const int64_t perItem =
        int64_t{w.itemWidth} + static_cast<int64_t>(w.hFields.size()) + w.dataLeafCount;
    const int64_t parts = static_cast<int64_t>(w.itemSpans.size()) * perItem;
    if (parts > kMaxCrossGeneratedParts) {
        marvane::ShowMessageBoxIfAllowed(
            marvane::StringFormat(u"The cross table would generate %d fields and columns for %d "
                                  u"horizontal items, more than the %d allowed; it is not "
                                  u"expanded.",
                                  static_cast<int>(std::min<int64_t>(parts, INT32_MAX)),
                                  static_cast<int>(w.itemSpans.size()),
                                  static_cast<int>(kMaxCrossGeneratedParts)),
            kInformationIcon);
        return false;
    }
    return true;
}

void CVXCrossTab::PrepareGeneratedGrid() {
    CrossTabWork& w = *work_;
    CVXRecordset& generated = *generatedRecordset_;
    CVXRecordset& source = *grid_->GetRecordset();
    // The fields of the value items give way to the generated ones.
    std::unordered_set<std::u16string> itemNames;
    // Removing these copies frees the base names, which the row totals made by AddTotalField then
    // take. Barcode items have no template field and so nothing to remove.
    for (const auto& item : w.valueItems)
        if (item->field) itemNames.insert(FoldCrossName(item->baseName));
    CVXFields& fields = generated.GetFields();
    // Item counts from 1 and GetAt from 0. Going backwards keeps the remaining indexes valid after
    // a removal.
    for (int32_t i = fields.Count(); i >= 1; --i)
        if (itemNames.count(FoldCrossName(fields.Item(i)->Name))) fields.Remove(i);
    // Group controls aligned to data, subtotal and total columns are copied per column later.
    for (int32_t g = 0; g < generated_->Groups.GetCount(); ++g) {
        CVXGroup* group = generated_->Groups.GetAt(g);
        for (CVXGroupSection* section :
             {static_cast<CVXGroupSection*>(&group->Header), static_cast<CVXGroupSection*>(&group->Footer)}) {
            for (int32_t i = section->Controls.GetCount(); i >= 1; --i) {
                auto found = w.columnsByName.find(AlignedName(*section->Controls.Item(i)));
                if (found != w.columnsByName.end() && w.positions[found->second] >= w.listCols)
                    section->Controls.Remove(i);
            }
        }
    }
    generated_->ClearGroupTitles();
    generated_->ClearColumns();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        CVXField* field = fields.GetAt(i);
        // The names and pairs are recorded after the removals, so they hold only fields that
        // remain. KeepGenerated relies on each surviving copy having its pair, as that tells it
        // from a generated field.
        w.generatedByName.emplace(FoldCrossName(field->Name), field);
        if (CVXField* from = source.FieldByName(field->Name.c_str()))
            w.copyPairs.emplace_back(from, field);
    }
    PrepareTitleTree(grid_->ColumnTitle.TitleCells, GetOwnerReport()->PreparationNumber);
}

void CVXCrossTab::GenerateStructure() {
    CrossTabWork& w = *work_;
    CVXRecordset& source = *grid_->GetRecordset();
    CvxRecordStore* store = source.GetStore();
    CVXFields& fields = generatedRecordset_->GetFields();
    PrepareGeneratedGrid();
    // The list titles are copied with the first record loaded, since their controls can show field
    // values.
    if (store && !w.recordOrder.empty()) store->LoadRecordAt(w.recordOrder.front());
    // The list titles get a null suffix, the total titles an empty one and the item titles a
    // suffix with their number.
    CopyTitles(1, w.firstDataTitle - 1, nullptr);
    // The row totals: created now, placed after the item blocks.
    const std::u16string none;
    for (auto& item : w.valueItems) {
        // The sum takes the plain base name; the other aggregates add their suffix, as in Amount
        // and Amount_hta. An item that only data columns without a horizontal percentage use has
        // no bits here and gets no total.
        if (item->totalAggregates & kCrossAggSum) AddTotalField(*item, item->baseName, none);
        for (const AggregateSuffix& a : kAggregateSuffixes)
            if (item->totalAggregates & a.bit) AddTotalField(*item, item->baseName, a.suffix);
        for (const auto& [bit, suffix] : {std::pair{kCrossPctTotalHorizontal, u"_htp"},
                                          std::pair{kCrossPctTotalVertical, u"_vtp"}}) {
            if (!(item->percentFlags & bit)) continue;
            CVXField* f = fields.NewField();
            f->Name = item->baseName + suffix;
            f->FieldType = kFieldFloat;
            f->CreateTypeHelper(kFieldFloat);
            f->SetFormat(PercentFormat);
            w.totalFields.push_back(KeepGenerated(f));
        }
    }
    const std::u16string totals;
    const int32_t titleCount = grid_->ColumnTitle.TitleCells.GetCount();
    if (HTotalAtFirst) CopyTitles(w.firstTotalTitle, titleCount, &totals);
    // Comes before the items because IsSubtotalBoundary and the title copying work on these
    // chains.
    BuildMergeChains();
    if (HCrossPeriodType != vxptNone) ScanPeriods();
    for (size_t n = 0; n < w.itemSpans.size(); ++n) {
        // The record of the new item must be loaded before the boundary test, which compares the
        // group titles' current texts with the saved ones.
        store->LoadRecordAt(w.itemSpans[n].firstOffset);
        if (SubtotalCols > 0 && n > 0 && IsSubtotalBoundary()) {
            // The subtotal's titles show the last record of the items it covers.
            store->LoadRecordAt(w.itemSpans[n - 1].lastOffset);
            GenerateSubtotal();
            // Loads the new item's record again, because the subtotal has moved the source
            // recordset back to the previous item.
            store->LoadRecordAt(w.itemSpans[n].firstOffset);
        }
        itemCounter_ = static_cast<int32_t>(n) + 1;
        GenerateItem(itemCounter_);
    }
    if (store && !w.recordOrder.empty()) store->LoadRecordAt(w.recordOrder.back());
    // The last run of items is not followed by a change of title, so its subtotal is added here,
    // with the last record still loaded.
    if (SubtotalCols > 0 && !w.itemSpans.empty()) GenerateSubtotal();
    if (!HTotalAtFirst) CopyTitles(w.firstTotalTitle, titleCount, &totals);
    // Appending the totals only now keeps the item blocks at the front of valueFields, so their
    // positions can be computed from the item number and the slot.
    w.valueFields.insert(w.valueFields.end(), w.totalFields.begin(), w.totalFields.end());
    w.totalFields.clear();
    // The map was filled in the order of the horizontal sort; from here on it is ordered by record
    // offset, so that a record can be searched for.
    SortByRecordOffset(w.recordMap);
    AddMissingGroupTotals();
}

// Creates the fields and titles of one item, numbered from 1. For item 2 of Region and Amount
// these are the label Region_2, the value Amount_2 and, if asked for, Amount_2_hp and Amount_2_vp.
// The fields are made before the titles.
void CVXCrossTab::GenerateItem(int32_t number) {
    CrossTabWork& w = *work_;
    CVXFields& fields = generatedRecordset_->GetFields();
    const std::u16string suffix = u"_" + marvane::IntToString(number);
    auto keep = [&](CVXField* f) { return KeepGenerated(f); };
    for (CVXField* h : w.hFields) {
        CVXField* label = fields.NewField();
        label->Assign(*h);
        label->Name = h->Name + suffix;
        label->DBFieldName.clear();
        w.labelFields.push_back(keep(label));
    }
    for (const auto& item : w.valueItems) {
        const std::u16string base = item->baseName + suffix;
        // Value, horizontal and vertical percentage are pushed in the order in which
        // AnalyseTemplate counted the slots. With itemWidth 3, the value in slot 2 of the second
        // item stands at index 1 * 3 + 2 = 5.
        w.valueFields.push_back(keep(item->CreateGeneratedField(*generatedRecordset_, base)));
        for (const auto& [bit, tail] : {std::pair{kCrossPctHorizontal, u"_hp"},
                                        std::pair{kCrossPctVertical, u"_vp"}})
            if (item->percentFlags & bit) w.valueFields.push_back(NewPercentField(base + tail));
    }
    CopyTitles(w.firstDataTitle, w.lastDataTitle, &suffix);
}

// Percentages are float whatever the type of the template field, and take the table's
// PercentFormat in place of the field's own format.
CVXField* CVXCrossTab::NewPercentField(const std::u16string& name) {
    CVXField* f = generatedRecordset_->GetFields().NewField();
    f->Name = name;
    f->FieldType = kFieldFloat;
    f->CreateTypeHelper(kFieldFloat);
    f->SetFormat(PercentFormat);
    return KeepGenerated(f);
}

// Registers a generated field under its folded name and settles a clash with a copied template
// field. A template field Amount_1 has to yield to the value of item 1 of Amount, so its copy and
// its pair are removed. The given field is returned in each case, so callers can push the result
// without a test.
CVXField* CVXCrossTab::KeepGenerated(CVXField* field) {
    CrossTabWork& w = *work_;
    const auto [known, added] = w.generatedByName.try_emplace(FoldCrossName(field->Name), field);
    if (added || known->second == field) return field;
    CVXField* copied = known->second;
    const auto pairs = std::remove_if(w.copyPairs.begin(), w.copyPairs.end(),
                                      [&](const auto& pair) { return pair.second == copied; });
    // Only a copy of a template field (each has its pair) gives way; of two generated fields
    // the first keeps the name.
    if (pairs == w.copyPairs.end()) return field;
    // The pair goes before the field, so copyPairs never holds a pointer to a removed field.
    w.copyPairs.erase(pairs, w.copyPairs.end());
    known->second = field;
    CVXFields& fields = generatedRecordset_->GetFields();
    for (int32_t i = fields.Count(); i >= 1; --i)
        if (fields.Item(i) == copied) fields.Remove(i);
    return field;
}

void CVXCrossTab::GenerateSubtotal() {
    CrossTabWork& w = *work_;
    // itemCounter_ still holds the number of the last generated item, counted from 1, so this
    // stores the index of that item counted from 0. For a boundary found after three items the
    // entry is 2, the last item the subtotal covers.
    w.subtotalList.push_back(itemCounter_ - 1);
    const std::u16string suffix =
        u"_S" + marvane::IntToString(static_cast<int32_t>(w.subtotalList.size()));
    for (const auto& item : w.valueItems) {
        const std::u16string base = item->baseName + suffix;
        // The sum field is created for each value item, whether or not a subtotal column shows it;
        // the other aggregates only if their bit is set. The second subtotal of Amount with a
        // count gives Amount_S2 and Amount_S2_htc.
        CVXField* sum = KeepGenerated(item->CreateGeneratedField(*generatedRecordset_, base));
        w.subtotalFields.push_back(sum);
        for (const AggregateSuffix& a : kAggregateSuffixes) {
            if (!(item->subtotalAggregates & a.bit)) continue;
            w.subtotalFields.push_back(KeepGenerated(
                item->CreateGeneratedField(*generatedRecordset_, base + a.suffix)));
        }
        for (const auto& [bit, tail] : {std::pair{kCrossPctSubtotalHorizontal, u"_hp"},
                                        std::pair{kCrossPctSubtotalVertical, u"_vp"}})
            if (item->percentFlags & bit) w.subtotalFields.push_back(NewPercentField(base + tail));
    }
    CopyTitles(w.firstSubtotalTitle, w.lastSubtotalTitle, &suffix);
}

// Tells whether the item whose record is loaded starts a new group title, which closes the run
// before it. With years over months and the subtotal column under the year, subtotalDepth is 1, so
// a new month is no boundary but a new year is.
bool CVXCrossTab::IsSubtotalBoundary() const {
    const CrossTabWork& w = *work_;
    // The test follows a single title tree, so with several top-level data titles no inner
    // boundary is reported and only the closing subtotal is made.
    if (w.lastDataTitle > w.firstDataTitle) return false;
    CVXColumnTitleCells& titles = grid_->ColumnTitle.TitleCells;
    if (w.firstDataTitle < 1 || w.firstDataTitle > titles.GetCount()) return false;
    auto found = w.mergeChains.find(w.firstDataTitle);
    const std::vector<TitleMergeEntry>* chain = found == w.mergeChains.end() ? nullptr : &found->second;
    CVXColumnTitleCell* cell = titles.Item(w.firstDataTitle);
    // The top level is compared even when subtotalDepth is 0, which is the case when the subtotal
    // column stands outside the data title.
    for (int32_t level = 0; level == 0 || level < w.subtotalDepth; ++level) {
        CVXColumnTitleCells* subs = cell ? cell->GetSubTitles() : nullptr;
        if (!cell || !cell->GetGroupTitle() || !subs || subs->GetCount() == 0) break;
        const TitleMergeEntry* entry =
            chain && level < static_cast<int32_t>(chain->size()) ? &(*chain)[static_cast<size_t>(level)]
                                                               : nullptr;
        // A level without a usable control or without a title generated so far cannot be compared,
        // so it counts as changed.
        if (!entry || !entry->present || !entry->generated ||
            entry->control->GetDisplayText() != entry->saved)
            return true;
        cell = subs->GetAt(0);
    }
    return false;
}

void CVXCrossTab::AddTotalField(CrossValueItem& item, const std::u16string& baseName,
                                const std::u16string& suffix) {
    CVXField* f = item.CreateGeneratedField(*generatedRecordset_, baseName + suffix);
    // A total is not the value of one record, so the display script of the template field is taken
    // off it.
    f->GetDisplayTextScript.clear();
    work_->totalFields.push_back(KeepGenerated(f));
}

// Copies the top-level titles from firstTitle to lastTitle, counted from 1 and both included. A
// range whose end lies before its start copies nothing, which is how absent subtotal or total
// columns are handled.
void CVXCrossTab::CopyTitles(int32_t firstTitle, int32_t lastTitle, const std::u16string* suffix) {
    CVXColumnTitleCells& titles = grid_->ColumnTitle.TitleCells;
    const int32_t last = std::min(lastTitle, titles.GetCount());
    for (int32_t i = std::max(firstTitle, 1); i <= last; ++i)
        CopyTitleCell(titles.Item(i), nullptr, generated_->ColumnTitle.TitleCells, suffix, 0, false,
                      i);
}

void CVXCrossTab::BuildMergeChains() {
    CrossTabWork& w = *work_;
    w.mergeChains.clear();
    CVXColumnTitleCells& titles = grid_->ColumnTitle.TitleCells;
    for (int32_t i = std::max(w.firstDataTitle, 1); i <= w.lastDataTitle && i <= titles.GetCount();
         ++i) {
        std::vector<TitleMergeEntry>& chain = w.mergeChains[i];
        // Follows the first subtitle of each level down, as long as the cell is a group title with
        // exactly one control. The chain index is therefore the level, which IsSubtotalBoundary
        // uses to look entries up.
        for (CVXColumnTitleCell* cell = titles.Item(i);
             cell && cell->GetGroupTitle() && cell->Controls.GetCount() == 1;) {
            CVXTextBox* box = cell->Controls.GetAt(0)->AsTextBox();
            if (!box) break;
            TitleMergeEntry entry;
            const int32_t type = box->GetControlType();
            if (type == vxctFieldBox || type == vxctMemoBox || type == vxctStaticBox) {
                entry.present = true;
                entry.control = box;
            }
            // A text box of another type is still pushed, with present left unset, so that the
            // entries below it keep their level.
            chain.push_back(entry);
            CVXColumnTitleCells* subs = cell->GetSubTitles();
            cell = subs && subs->GetCount() > 0 ? subs->GetAt(0) : nullptr;
        }
    }
}

}  // namespace vexil
