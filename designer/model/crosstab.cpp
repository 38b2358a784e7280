// The design cross table: values, relations, copying to and from the engine cross table.
#include "designer/model/crosstab.h"

#include <type_traits>

#include "core/lang.h"
#include "designer/model/detailgrid.h"
#include "designer/model/host.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace crosstab_detail {

constexpr int32_t kImageCrossTab = 16;
constexpr int kTextCrossTab = 23037;

// The three field lists, then the five column lists.
template <class F>
void ForEachList(CDSCrossTab& c, F f) {
    // The first three lists are ObjectRelOptionList and the other five ObjectRelList, so the
    // callback must be generic and compile for both. Release, re-adding, reattaching and detaching
    // all go through here: a list left out would take part in none of them.
    f(c.HCrossFields);
    f(c.VCrossFields);
    f(c.DisabledSumFields);
    f(c.HPercentColumns);
    f(c.VPercentColumns);
    f(c.TotalHPercentColumns);
    f(c.TotalVPercentColumns);
    f(c.TotalExcludeColumns);
}

}  // namespace crosstab_detail

using namespace crosstab_detail;

CDSCrossTab::CDSCrossTab(CDSDetailGrid& grid)
    : CDSObject(&grid, &grid.GetReport(), kImageCrossTab),
      CObjectAttachee(static_cast<CDSObject&>(*this)),
      grid_(grid) {}

CDSCrossTab::~CDSCrossTab() {
    // Runs while the relation members still exist. Without it the related fields, columns and
    // parameters would keep a destroyed cross table among their referrers.
    Detach();
}

std::u16string CDSCrossTab::GetTypeText() const {
    return LocalizedTypeText(*this);
}

std::u16string CDSCrossTab::GetTypeDisplayName() const {
    return marvane::GetLangText(kTextCrossTab);
}

CVXObject* CDSCrossTab::CreateEngineObject() {
    IDesignerHost* host = GetHost();
    if (!host) return nullptr;
    CVXReport& scratch = host->GetScratchReport();
    CVXDetailGrid* grid =
        scratch.GetDetailGrid() ? scratch.GetDetailGrid() : scratch.InsertDetailGrid();
    if (!grid) return nullptr;
    // The switch comes before GetCrossTab, so that the object returned belongs to a grid already
    // in cross table mode. An existing detail grid of the scratch report is reused, with its mode
    // left on.
    if (!grid->GetIsCrossTab()) grid->SetIsCrossTab(true);
    return grid->GetCrossTab();
}

CDSObject* CDSCrossTab::GetParentObject() const {
    return &grid_;
}

void CDSCrossTab::Select(bool) {
    SelectAlone(*this);
}

void CDSCrossTab::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    auto& c = EngineObjectAs<CVXCrossTab>(engine, u"cross table");
    CDSObject::CopyFromEngine(engine, copyScope);
    // CopyToEngine mirrors these assignments one for one. A value added to only one of the two
    // would be lost on the way in or out.
    PercentFormat = c.PercentFormat;
    HTotalAtFirst = c.HTotalAtFirst;
    HResort = c.HResort;
    HSortAsc = c.HSortAsc;
    VResort = c.VResort;
    VSortAsc = c.VSortAsc;
    GroupAutoSum = c.GroupAutoSum;
    ListCols = c.ListCols;
    TotalCols = c.TotalCols;
    SubtotalCols = c.SubtotalCols;
    HCrossPeriodType = c.HCrossPeriodType;
    // Field names are resolved against the recordset the grid has at this moment, so the grid
    // needs its recordset first; names not found stay as text.
    IFieldContainer* recordset = grid_.GetRecordset();
    HCrossFields.Assign(recordset, c.HCrossFields);
    VCrossFields.Assign(recordset, c.VCrossFields);
    DisabledSumFields.Assign(recordset, c.DisabledSumFields);
    // Columns and parameters are looked up from the root, so the cross table must already hang in
    // a report tree here.
    IDSRoot& root = *GetRoot();
    HPercentColumns.Assign(root, c.HPercentColumns);
    VPercentColumns.Assign(root, c.VPercentColumns);
    TotalHPercentColumns.Assign(root, c.TotalHPercentColumns);
    TotalVPercentColumns.Assign(root, c.TotalVPercentColumns);
    TotalExcludeColumns.Assign(root, c.TotalExcludeColumns);
    LookupParameter(&root, BeginDateParameter, c.BeginDateParameter);
    LookupParameter(&root, EndDateParameter, c.EndDateParameter);
}

void CDSCrossTab::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    auto& c = EngineObjectAs<CVXCrossTab>(engine, u"cross table");
    CDSObject::CopyToEngine(engine, copyScope);
    c.PercentFormat = PercentFormat;
    c.HTotalAtFirst = HTotalAtFirst;
    c.HResort = HResort;
    c.HSortAsc = HSortAsc;
    c.VResort = VResort;
    c.VSortAsc = VSortAsc;
    c.GroupAutoSum = GroupAutoSum;
    c.ListCols = ListCols;
    c.TotalCols = TotalCols;
    c.SubtotalCols = SubtotalCols;
    c.HCrossPeriodType = HCrossPeriodType;
    // GetText also returns names that found no object, so copying in and out again does not drop
    // them.
    c.HCrossFields = HCrossFields.GetText();
    c.VCrossFields = VCrossFields.GetText();
    c.DisabledSumFields = DisabledSumFields.GetText();
    c.HPercentColumns = HPercentColumns.GetText();
    c.VPercentColumns = VPercentColumns.GetText();
    c.TotalHPercentColumns = TotalHPercentColumns.GetText();
    c.TotalVPercentColumns = TotalVPercentColumns.GetText();
    c.TotalExcludeColumns = TotalExcludeColumns.GetText();
    c.BeginDateParameter = GetParameterName(BeginDateParameter);
    c.EndDateParameter = GetParameterName(EndDateParameter);
}

void CDSCrossTab::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    ReleaseIfAttachedToParameter(BeginDateParameter, dying);
    ReleaseIfAttachedToParameter(EndDateParameter, dying);
    // No early exit after a hit: one column may stand in several lists, say HPercentColumns and
    // TotalExcludeColumns, and has to leave each.
    ForEachList(*this, [&](auto& list) { list.ReleaseObject(dying); });
}

void CDSCrossTab::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    // Every relation gets the call and decides for itself. The number alone names no relation: 1
    // belongs to BeginDateParameter, HCrossFields and HPercentColumns alike.
    OnParameterAdded(BeginDateParameter, object, kind, key);
    OnParameterAdded(EndDateParameter, object, kind, key);
    ForEachList(*this, [&](auto& list) {
        // decltype(list) is a reference type, so without decay the comparison would be false for
        // every list. The branch not taken is discarded, so neither list class needs the other's
        // method.
        if constexpr (std::is_same_v<std::decay_t<decltype(list)>, ObjectRelList>)
            list.OnColumnAdded(object, kind, key);
        else
            list.OnFieldAdded(object, kind, key);
    });
}

void CDSCrossTab::Reattach() {
    ReattachParameter(BeginDateParameter);
    ReattachParameter(EndDateParameter);
    ForEachList(*this, [](auto& list) { list.ReattachAll(); });
}

void CDSCrossTab::Detach() {
    // Covers the same ten relations as Reattach. BeforeLoad calls it and AfterLoad calls Reattach,
    // so the bindings change while no referrer list names the cross table.
    DetachParameter(BeginDateParameter);
    DetachParameter(EndDateParameter);
    ForEachList(*this, [](auto& list) { list.DetachAll(); });
}

}  // namespace vexil
