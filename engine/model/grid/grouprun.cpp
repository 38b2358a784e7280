// What a data run keeps per group instance: the group recordset with one record per instance,
// the summaries of the group's sections and the parameters they capture.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/model/expr/summaries.h"
#include "include/vexil/enums.h"

namespace vexil {

// What the run data holds is of a namespace of this file's own, not of its anonymous one: the
// run data's type is declared in groups.h.
namespace grouprun {

// A group field shown by a summary box: read at the group recordset's current record.
class GroupFieldSummaryValue : public IvxSummaryValue {
public:
    explicit GroupFieldSummaryValue(CVXField* field) : field_(field) {}
    virtual ~GroupFieldSummaryValue() = default;
    // The group field is null as long as its record holds no result, so a box can tell an absent
    // summary from a zero.
    bool IsNull() const override { return field_->IsNull(); }
    double GetValue() const override { return field_->GetAsFloat(); }
    void CheckEditable() const override { field_->CheckEditable(); }
    void SetValue(double value) override { field_->SetAsFloat(value); }
    std::u16string GetDisplayText() const override {
        return field_->IsNull() ? std::u16string() : field_->BuildDisplayText();
    }

private:
    // Not owned. It is a field that AddSummaryItem added to the group recordset, so this object is
    // usable only as long as that recordset exists.
    CVXField* field_;
};

}  // namespace grouprun

namespace {

// A missing field and a null value both read as 0, so callers cannot tell them from a real record
// number 0.
int32_t ReadInteger(const CVXField* field) {
    return field && !field->IsNull() ? field->GetAsInteger() : 0;
}

// These functions give text. AddSummaryItem uses the answer to choose a string field and EndGroup
// uses it to read resultText instead of resultValue, so both sides have to agree on the same set.
bool IsTextSummary(int32_t f) {
    return f == vxsfStrMin || f == vxsfStrMax || f == vxsfJoin || f == vxsfJoinUnique;
}

}  // namespace

// Built by PrepareRun and dropped as a whole by ReleaseRunData. The parts point at one another: a
// summary box's item leads into values, texts and arguments, and boxValues and captures lead to
// fields of the recordset, so none of them can be replaced alone.
struct VXGroupRunData {
    // The accumulator of a summary item; function -1 marks an entry that only shares another
    // group's storage so that this group's BeginGroup restarts it.
    int32_t instanceCount = 0;
    // Records accumulated so far in the open instance. It is also the index handed to the
    // accumulators, 0 for the first record.
    int32_t recordsInInstance = 0;
    // Plain (not page) groups that follow this one in the grid; stays -1 until AddNumberingFields
    // counts them.
    int32_t laterGroups = -1;
    // Those of the later plain groups whose header does not occupy a column.
    int32_t laterPlainHeaders = -1;
    CVXRecordset* mainRecordset = nullptr;
    CVXReport* report = nullptr;
    CVXField* firstRecordField = nullptr;
    CVXField* lastRecordField = nullptr;
    CVXField* firstRowField = nullptr;
    CVXField* lastRowField = nullptr;
    CVXField* firstPageField = nullptr;
    CVXField* lastPageField = nullptr;
    std::unique_ptr<CVXRecordset> recordset;
    std::vector<SummaryAccumulator> items;
    // Pairs of a group field and the parameter whose value EndGroup copies into it.
    std::vector<std::pair<CVXField*, CVXParameter*>> captures;
    // What the summary boxes' items read and where they store (stable addresses).
    std::vector<std::unique_ptr<CvxRunTimeExpression>> arguments;
    // A deque, because the descriptors keep the address of the last element and push_back on a
    // deque leaves the addresses of existing elements valid; a vector would move them when it
    // grows.
    std::deque<double> values;
    std::deque<std::u16string> texts;
    std::vector<std::unique_ptr<grouprun::GroupFieldSummaryValue>> boxValues;
    // True from BeginGroup until EndGroup has posted the record; EndGroup does nothing without it.
    bool inInstance = false;

    // The name is built from the current field count. _BgNo and _EdNo are added first, so the
    // first item field is F2, the next F3, and names stay distinct.
    CVXField* AddItemField(int32_t type) {
        std::u16string name = u"F" + marvane::AsciiToUtf16(
                                         std::to_string(recordset->GetFields().GetCount()).c_str());
        return recordset->AddField(name.c_str(), type);
    }
};

// Defined here, where the run data are complete.
CVXGroup::CVXGroup(CVXDetailGrid* grid)
    : CVXObject(grid, kObjectGroup), Header(this), Footer(this) {}
CVXGroup::~CVXGroup() = default;

// Keeps the last plain group met before this one. With groups A (plain), B (page) and this one
// third, the result is A. Null without a grid or when no plain group comes before.
CVXGroup* CVXGroup::OuterPlainGroup() const {
    CVXDetailGrid* grid = GetDetailGrid();
    if (!grid) return nullptr;
    CVXGroup* found = nullptr;
    for (int32_t i = 0; i < grid->Groups.GetCount(); ++i) {
        CVXGroup* g = grid->Groups.GetAt(i);
        if (g == this) break;
        if (!g->PageGroup) found = g;
    }
    return found;
}

// Does nothing when a recordset is already there, so repeated calls keep the fields and bindings.
// The record number fields are created before the controls are walked because every summary or
// parameter found there adds a field to the same recordset.
void CVXGroup::PrepareRun() {
    if (run_ && run_->recordset) return;
    if (!run_) run_ = std::make_unique<VXGroupRunData>();
    VXGroupRunData& r = *run_;
    r.instanceCount = 0;
    CVXDetailGrid* grid = GetDetailGrid();
    r.mainRecordset = grid ? grid->GetRecordset() : nullptr;
    r.report = GetOwnerReport();
    r.recordset = std::make_unique<CVXRecordset>(this, CVXRecordset::kOwnerGroup);
    r.firstRecordField = r.recordset->AddField(u"_BgNo", kFieldInteger);
    r.lastRecordField = r.recordset->AddField(u"_EdNo", kFieldInteger);
    // Null here also means that row or page numbering is off; BeginGroup and EndGroup test the row
    // fields before writing them.
    r.firstRowField = r.lastRowField = r.firstPageField = r.lastPageField = nullptr;
    CollectGroupItems(Header.Controls);
    CollectGroupItems(Footer.Controls);
}

// Adds the field that will hold the result per instance and the accumulator that feeds it. A
// display field decides the type and format; otherwise text functions get a string field and the
// others a float field. Null when the field could not be added, and then no accumulator is
// registered.
CVXField* CVXGroup::AddSummaryItem(const VXSummaryDescriptor& d, const std::u16string& format) {
    VXGroupRunData& r = *run_;
    CVXField* display = d.displayField;
    CVXField* f = r.AddItemField(display                     ? display->GetFieldType()
                                 : IsTextSummary(d.function) ? kFieldString
                                                             : kFieldFloat);
    if (!f) return nullptr;
    f->SetFormat(display ? display->Format : format);
    SummaryAccumulator item(d);
    item.resultField = f;
    r.items.push_back(std::move(item));
    // This total runs on across the group's own instances, so BeginGroup of this group leaves it
    // alone. The entry with function -1 put into the next outer plain group makes that group's
    // BeginGroup set the same storage to zero. It is added only if the outer group already has run
    // data, so outer groups have to be prepared before inner ones.
    if (d.function == vxsfGroupSumAcc) {
        if (CVXGroup* outer = OuterPlainGroup(); outer && outer->run_) {
            SummaryAccumulator shared(d);
            shared.function = -1;
            outer->run_->items.push_back(std::move(shared));
        }
    }
    return f;
}

// Data types 1 to 3 serve directly as field types, 5 becomes a boolean and any other value a date
// and time: type 2 gives field type 2, type 4 gives kFieldDateTime. Nothing is captured when the
// field cannot be added.
CVXField* CVXGroup::AddParameterCapture(CVXParameter* p) {
    VXGroupRunData& r = *run_;
    CVXField* f = r.AddItemField(p->DataType >= 1 && p->DataType <= 3 ? p->DataType
                                 : p->DataType == 5                   ? kFieldBoolean
                                                                      : kFieldDateTime);
    if (!f) return nullptr;
    // The captured value keeps the parameter's display format.
    f->SetFormat(p->Format);
    r.captures.emplace_back(f, p);
    return f;
}

// Each collected term comes with the place of its field pointer at the same index. Writing the new
// group field there makes the term read the group's record; a place whose field could not be added
// keeps its former pointer.
void CVXGroup::CollectMemoItems(CvxMemoText* memo) {
    if (!memo) return;
    std::vector<VXSummaryDescriptor> summaries;
    std::vector<CVXField**> valuePlaces;
    memo->CollectSummaryTerms(summaries, valuePlaces);
    for (size_t k = 0; k < summaries.size(); ++k)
        if (CVXField* f = AddSummaryItem(summaries[k], std::u16string())) *valuePlaces[k] = f;
    std::vector<CVXParameter*> parameters;
    std::vector<CVXField**> boundPlaces;
    memo->CollectParameterTerms(parameters, boundPlaces);
    for (size_t k = 0; k < parameters.size(); ++k)
        if (CVXField* f = AddParameterCapture(parameters[k])) *boundPlaces[k] = f;
}

// Called for the header's and the footer's controls, and again for the controls of each free grid
// cell, so nested grids are covered at any depth.
void CVXGroup::CollectGroupItems(CVXControls& controls) {
    VXGroupRunData& r = *run_;
    for (int32_t i = 0; i < controls.GetCount(); ++i) {
        CVXControl* control = controls.GetAt(i);
        switch (control->GetControlType()) {
            case vxctStaticBox: {
                CVXStaticBox* box = control->AsStaticBox();
                box->EnsurePrepared();
                CVXParameter* p = box->GetBoundParameter();
                // A box without a bound parameter is left as it is. With one, the box is bound to
                // the captured field and so follows the group's current record instead of the
                // parameter's latest value.
                if (!p) break;
                if (CVXField* f = AddParameterCapture(p)) box->BindCapturedField(f);
                break;
            }
            case vxctSystemVarBox:
                control->EnsurePrepared();
                break;
            case vxctSummaryBox: {
                CVXSummaryBox* box = control->AsSummaryBox();
                box->EnsurePrepared();
                // An expression is stored even for an empty DataField, but the descriptor then
                // gets null instead of its address. The unique_ptr keeps the expression in place
                // while the vector grows.
                r.arguments.push_back(
                    std::make_unique<CvxRunTimeExpression>(r.report, box->DataField));
                // The slots for the number and the text must exist before the descriptor is built,
                // since it takes the addresses of the two last elements.
                r.values.push_back(0);
                r.texts.emplace_back();
                VXSummaryDescriptor d{box->RankNo, box->SummaryFun, &r.values.back(),
                                      &r.texts.back(),
                                      box->DataField.empty() ? nullptr : r.arguments.back().get(),
                                      box->GetDisplayFieldBinding()};
                CVXField* f = AddSummaryItem(d, box->Format);
                if (!f) break;
                r.boxValues.push_back(std::make_unique<grouprun::GroupFieldSummaryValue>(f));
                box->BindSummary(r.boxValues.back().get());
                break;
            }
            case vxctMemoBox:
                CollectMemoItems(control->AsMemoBox()->GetMemoText());
                break;
            case vxctBarcode:
                CollectMemoItems(control->AsBarcode()->GetMemoText());
                break;
            case vxctCharGridBox:
                CollectMemoItems(control->AsCharGridBox()->GetMemoText());
                CollectMemoItems(control->AsCharGridBox()->GetLabelMemoText());
                break;
            // With 5 rows and 5 columns a stored cell at (6, 1) is passed over, and summaries in
            // it get no field.
            case vxctFreeGrid: {
                // Existing cells within the grid's counts, row by row.
                CVXFreeGrid* grid = control->AsFreeGrid();
                for (const auto& [position, cell] : grid->GetCells())
                    if (position.first <= grid->RowCount && position.second <= grid->ColumnCount)
                        CollectGroupItems(cell->Controls);
                break;
            }
            default:
                break;
        }
    }
}

// Has to run after PrepareRun, which creates the recordset, and before the first BeginGroup,
// because it opens the store that the records go to. In NumberingFlags bit 2 asks for row fields
// and bit 1 for page fields; 3 gives both.
void CVXGroup::AddNumberingFields() {
    // A recordset kept from an earlier layout (PrepareForDisplay) has its fields already.
    if (!run_ || !run_->recordset || run_->recordset->GetStore()) return;
    VXGroupRunData& r = *run_;
    if (NumberingFlags & 2) {
        r.firstRowField = r.recordset->AddField(u"_bvr", kFieldInteger);
        r.lastRowField = r.recordset->AddField(u"_bvr", kFieldInteger);
        r.laterGroups = 0;
        r.laterPlainHeaders = 0;
        // Counts the groups after this one. If a page group and two plain groups follow,
        // laterGroups becomes 2; if one of those two headers occupies a column, laterPlainHeaders
        // becomes 1.
        CVXDetailGrid* grid = GetDetailGrid();
        bool after = false;
        for (int32_t i = 0; grid && i < grid->Groups.GetCount(); ++i) {
            CVXGroup* g = grid->Groups.GetAt(i);
            if (g == this) {
                after = true;
                continue;
            }
            if (!after || g->PageGroup) continue;
            ++r.laterGroups;
            if (!g->Header.OccupyColumn) ++r.laterPlainHeaders;
        }
    }
    if (NumberingFlags & 1) {
        r.firstPageField = r.recordset->AddField(u"_BgPg", kFieldInteger);
        r.lastPageField = r.recordset->AddField(u"_EdPg", kFieldInteger);
    }
    // Opened last, when the field list is complete, and also when no numbering was asked for.
    r.recordset->OpenStore(false);
}

// Opens an appended record that stays current until EndGroup posts it; every field written in
// between belongs to this instance.
void CVXGroup::BeginGroup(int32_t rowEntryCount) {
    if (!run_ || !run_->recordset) return;
    VXGroupRunData& r = *run_;
    r.recordset->BeginAppendRecord();
    r.inInstance = true;
    r.firstRecordField->SetAsInteger(r.mainRecordset ? r.mainRecordset->RecordNo() : 0);
    // With 10 row entries so far and 2 later plain headers the instance's first row is 12.
    if (r.firstRowField) r.firstRowField->SetAsInteger(rowEntryCount + r.laterPlainHeaders);
    r.recordsInInstance = 0;
    // Running totals keep their value from instance to instance; all other items, including the -1
    // entries that share an inner group's total, restart at 0. The collected values and texts are
    // cleared for every item.
    for (SummaryAccumulator& item : r.items) {
        if (item.function != vxsfSumAcc && item.function != vxsfGroupSumAcc && item.resultValue)
            *item.resultValue = 0;
        item.values.clear();
        item.texts.clear();
    }
    // Fired after the reset, so whatever runs in this call already sees the new instance with zero
    // records.
    if (r.report) r.report->FireGroupBegin(this);
}

void CVXGroup::AccumulateRecord() {
    if (!run_ || !run_->recordset) return;
    VXGroupRunData& r = *run_;
    // The count is passed before it is raised: the first record of an instance is accumulated as
    // number 0.
    AccumulateSummaryItems(r.items, r.recordsInInstance, r.mainRecordset);
    ++r.recordsInInstance;
}

// Completes the open record in a fixed order: results, group end event, captured parameters, cross
// table shares, last record and row, then the post. Anything written to the group's fields has to
// come before the post.
void CVXGroup::EndGroup(int32_t rowEntryCount) {
    if (!run_ || !run_->recordset || !run_->inInstance) return;
    VXGroupRunData& r = *run_;
    FinishSummaryItems(r.items, r.recordsInInstance);
    for (SummaryAccumulator& item : r.items) {
        // A -1 entry has no field in this group; its result is written by the inner group that
        // owns the total.
        if (item.function == -1 || !item.resultField) continue;
        // No record was picked as the extreme, so the field is left unwritten rather than showing
        // a 0.
        if ((item.function == vxsfMin || item.function == vxsfMax) && item.extremeRecord < 0)
            continue;
        // The shown value comes from the record that holds the extreme, so the main recordset is
        // moved there and back. The return matters: the next items and the last record number
        // below rely on the original position.
        if (item.displayField && r.mainRecordset) {
            int32_t back = r.mainRecordset->RecordNo();
            r.mainRecordset->MoveTo(item.extremeRecord);
            item.resultField->CopyValueFrom(*item.displayField);
            r.mainRecordset->MoveTo(back);
        } else if (IsTextSummary(item.function)) {
            const std::u16string& text = item.resultText ? *item.resultText : std::u16string();
            // An empty text is handed over as null, not as an empty string.
            item.resultField->SetAsString(text.empty() ? nullptr : text.c_str());
        } else {
            item.resultField->SetAsFloat(item.resultValue ? *item.resultValue : 0);
        }
    }
    if (r.report) r.report->FireGroupEnd(this);
    // Read after FireGroupEnd, so a parameter changed during that call is stored with its new
    // value. A null parameter leaves its field unwritten.
    for (auto& [field, parameter] : r.captures) {
        if (parameter->IsNull()) continue;
        field->SetValue(parameter->GetValue());
    }
    // A cross table's generated grid: the group's shares of its totals.
    if (CVXDetailGrid* own = r.report ? r.report->GetDetailGrid() : nullptr) {
        CVXCrossTab* cross = own->GetCrossTab();
        // Applies only if this group belongs to the grid the cross table generated; the record is
        // still open then, so the shares can be written to it.
        if (cross && cross->GetGeneratedGrid() == GetDetailGrid()) cross->ComputeGroupPercents(this);
    }
    int32_t last;
    // A page group's end is derived from its start and count: start 7 with 3 records gives 9, with
    // none or one it stays 7. For a plain group the main recordset's position is taken, so the
    // caller must still be on the instance's last record.
    if (PageGroup) {
        int32_t begin = ReadInteger(r.firstRecordField);
        last = r.recordsInInstance > 1 ? begin + r.recordsInInstance - 1 : begin;
    } else {
        last = r.mainRecordset ? r.mainRecordset->RecordNo() : 0;
    }
    r.lastRecordField->SetAsInteger(last);
    // With 20 row entries and 1 later plain group the last row is 20 - 1 - 2 = 17.
    if (r.lastRowField) r.lastRowField->SetAsInteger(rowEntryCount - r.laterGroups - 2);
    r.recordset->PostAppendedRecord();
    r.inInstance = false;
    ++r.instanceCount;
}

bool CVXGroup::IsInInstance() const {
    return run_ && run_->inInstance;
}
int32_t CVXGroup::GetRecordsInInstance() const {
    return run_ ? run_->recordsInInstance : 0;
}
// Counts finished instances only; an open one is added when EndGroup posts it.
int32_t CVXGroup::GetInstanceCount() const {
    return run_ ? run_->instanceCount : 0;
}
// Null before PrepareRun and after ReleaseRunData.
CVXRecordset* CVXGroup::GetRecordset() const {
    return run_ ? run_->recordset.get() : nullptr;
}
CVXField* CVXGroup::GetFirstRowField() const {
    return run_ ? run_->firstRowField : nullptr;
}
CVXField* CVXGroup::GetLastRowField() const {
    return run_ ? run_->lastRowField : nullptr;
}
CVXField* CVXGroup::GetFirstPageField() const {
    return run_ ? run_->firstPageField : nullptr;
}
CVXField* CVXGroup::GetLastPageField() const {
    return run_ ? run_->lastPageField : nullptr;
}

// Moves the group recordset to the instance whose record range holds recordNo, stepping from the
// current instance. With ranges 0-4, 5-9 and 10-12 and the second one current, record 11 moves one
// forward, record 2 one back and record 6 not at all. Nothing happens while a record is being
// appended or when there are none.
void CVXGroup::SeekInstanceForRecord(int32_t recordNo) {
    CVXRecordset* rs = GetRecordset();
    if (!rs || rs->IsAppending() || !rs->GetStore() || rs->GetRecordCount() == 0) return;
    VXGroupRunData& r = *run_;
    int32_t begin = ReadInteger(r.firstRecordField);
    int32_t end = ReadInteger(r.lastRecordField);
    if (recordNo < begin) {
        while (!rs->Bof() && ReadInteger(r.firstRecordField) > recordNo) {
            // Stopping at the first instance keeps the recordset on a real record when recordNo
            // lies before every range; the forward loop stops at the last instance in the same
            // way.
            if (rs->RecordNo() == 0) break;
            rs->MovePrior();
        }
    } else if (recordNo > end) {
        while (ReadInteger(r.lastRecordField) < recordNo) {
            if (rs->RecordNo() >= rs->GetRecordCount() - 1) break;
            rs->MoveNext();
        }
    }
}

void CVXGroup::PositionSectionRecords(CVXGroupSection& section, int32_t instance) {
    CVXRecordset* rs = GetRecordset();
    if (!rs || !rs->GetStore()) return;
    // The group recordset has to move first: GetInstanceRecordNo reads the first record (header)
    // or last record (footer) from its current record, and the main recordset is then placed
    // there.
    rs->MoveTo(instance);
    if (run_->mainRecordset) run_->mainRecordset->MoveTo(section.GetInstanceRecordNo());
}

void CVXGroup::PositionDataForEntry(CVXGroupSection& section) {
    CVXDetailGrid* grid = GetDetailGrid();
    if (PageGroup || !grid) return;
    CvxDetailRowLayout& layout = grid->GetRowLayout();
    const int32_t current = layout.GetCurrentRowEntry();
    if (current < 0 || current >= layout.GetRowEntryCount()) return;
    const VXRowEntry& entry = layout.GetRows()[static_cast<size_t>(current)];
    // The kind is tested first, so entry.group is used as a group index only for rows that are not
    // detail rows. Rows of other groups leave both recordsets where they are.
    if (entry.kind == kRowEntryDetail || grid->Groups.GetAt(entry.group) != this) return;
    PositionSectionRecords(section, entry.number);
}

int32_t CVXGroup::GetHeaderRecordNo() const {
    return run_ && run_->recordset && run_->recordset->GetStore() ? ReadInteger(run_->firstRecordField)
                                                                   : 0;
}
int32_t CVXGroup::GetFooterRecordNo() const {
    return run_ && run_->recordset && run_->recordset->GetStore() ? ReadInteger(run_->lastRecordField)
                                                                   : 0;
}

int32_t CVXGroupHeader::GetInstanceRecordNo() const {
    return GetGroup()->GetHeaderRecordNo();
}
int32_t CVXGroupFooter::GetInstanceRecordNo() const {
    return GetGroup()->GetFooterRecordNo();
}

// Drops the records and the count but keeps fields, accumulators and bindings, so the next run can
// start without collecting the controls again.
void CVXGroup::ResetRunState() {
    if (!run_) return;
    run_->instanceCount = 0;
    if (run_->recordset && run_->recordset->GetStore()) run_->recordset->Empty();
}

void CVXGroup::ReleaseRunData() {
    if (!run_) return;
    // The boxes were given plain pointers to objects owned by the run data, so they are unbound
    // before those objects are destroyed.
    for (CVXControls* controls : {&Header.Controls, &Footer.Controls})
        for (int32_t i = 0; i < controls->GetCount(); ++i) {
            CVXControl* control = controls->GetAt(i);
            if (CVXSummaryBox* box = control->AsSummaryBox()) box->BindSummary(nullptr);
            if (CVXStaticBox* box = control->AsStaticBox()) box->BindCapturedField(nullptr);
        }
    if (run_->recordset) run_->recordset->Close(false);
    // With run_ null, the next PrepareRun builds everything anew.
    run_.reset();
}

}  // namespace vexil
