/*
 * Decides which part of a report, sub-reports included, receives each incoming table, and passes
 * the records on to it. A walk over the report collects the targets: each report for its named
 * values, and the recordsets of detail grids and charts. MatchLoadTargets scores tables against
 * targets and binds them by writing the table's name into the target, which is how FindLoadTarget
 * finds it while loading. Both sides carry the binding, the target by its name and table pointer
 * and the table by its score, so BindTableToTarget has to keep them in step.
 */
#include "engine/data/loadtargets.h"

#include <algorithm>
#include <climits>
#include <set>

#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/data/textdata.h"
#include "engine/data/xmldata.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "engine/model/report/templatefile.h"

namespace vexil {

namespace {

// With distinct names a field match reaches at most 1000n / (n + 4n) = 200, before 5 is added or
// taken off for the row count. A full match can therefore weigh as much as an explicit table name.
constexpr int32_t kExplicitNameScore = 200;
constexpr int32_t kFallbackScore = 50;
constexpr int32_t kWeakScore = 40;

// A table offered to a target, kept until the offers of a step are made in order.
struct Candidate {
    int32_t score;
    const std::u16string* tableName;
    DataLoadTarget* target;
    XmlTableInfo* table;
};

// All candidates of one table together (in the tables' order), the higher score first.
void OfferCandidates(CVXReport* report, std::vector<Candidate>& candidates, int32_t belowScore) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         const int c = marvane::StringCompareNoCase(*a.tableName, *b.tableName);
                         if (c != 0) return c < 0;
                         // The stable sort keeps equal scores in the order of the targets, and as
                         // a bind needs a strictly higher score, the earlier target wins.
                         return a.score > b.score;
                     });
    for (const Candidate& c : candidates)
        if (c.table->score < belowScore)
            BindTableToTarget(report, *c.tableName, c.score, c.target, c.table);
}

// Scores the names against every table below 200: 200 or more binds at once and ends the
// search, a score above 0 becomes a candidate.
void ScoreTarget(CVXReport* report, DataLoadTarget* target, const std::vector<std::u16string>& names,
                 XmlTableMap& tables, bool recordsetTarget, std::vector<Candidate>& candidates) {
    for (auto& [tableName, table] : tables) {
        if (table->score >= kExplicitNameScore) continue;
        const int32_t score = ScoreFieldNameMatch(names, *table, recordsetTarget);
        if (score >= kExplicitNameScore) {
            // Candidates already noted for this target from earlier tables stay in the list. Once
            // this bind has taken hold they are refused, as they score below 200.
            BindTableToTarget(report, tableName, score, target, table.get());
            return;
        }
        if (score > 0) candidates.push_back(Candidate{score, &tableName, target, table.get()});
    }
}

void CollectTargetsOnce(CVXReport* report, std::vector<std::unique_ptr<DataLoadTarget>>& list,
                        std::set<const CVXReport*>& seen) {
    // A report shared by two sub-reports (or reaching back to a parent) is listed once.
    if (!report || !seen.insert(report).second) return;
    auto self = std::make_unique<DataLoadTarget>();
    self->kind = DataLoadTarget::kReport;
    self->name = report->XmlTableName;
    self->report = report;
    list.push_back(std::move(self));
    if (CVXDetailGrid* grid = report->GetDetailGrid()) {
        auto target = std::make_unique<DataLoadTarget>();
        target->kind = DataLoadTarget::kRecordset;
        target->recordset = grid->GetRecordset();
        target->name = target->recordset->XmlTableName;
        // Collecting is more than listing: Prepare also opens the recordset's store and calls
        // Empty on it.
        target->Prepare();
        list.push_back(std::move(target));
    }
    // The controls in order: a chart's recordset with fields, a sub-report's targets. The walk
    // is taken first, as a child's walk may not disturb this report's.
    std::vector<CVXControl*> controls;
    for (CVXControl* c = report->EnumFirstControl(); c; c = report->FindNextControl())
        controls.push_back(c);
    for (CVXControl* c : controls) {
        if (CVXChart* chart = c->AsChart()) {
            CVXRecordset* recordset = chart->GetRecordset();
            if (recordset->GetFields().Count() == 0) continue;
            auto target = std::make_unique<DataLoadTarget>();
            target->kind = DataLoadTarget::kRecordset;
            target->recordset = recordset;
            target->name = recordset->XmlTableName;
            target->Prepare();
            list.push_back(std::move(target));
        } else if (auto* sub = dynamic_cast<CVXSubReport*>(c)) {
            CollectTargetsOnce(sub->GetChildReport(), list, seen);
        }
    }
}

}  // namespace

void DataLoadTargetListDeleter::operator()(DataLoadTargetList* list) const {
    delete list;
}

// ---- Targets ----------------------------------------------------------------------------------

void BuildFieldNameMap(CVXRecordset* recordset, FieldNameMap& map, bool empty) {
    // The map holds plain pointers to the recordset's fields, so it is good only while those
    // fields exist. Indexes run from 0.
    recordset->OpenStore(true);
    if (empty) recordset->Empty();
    map.clear();
    const CVXFields& fields = recordset->GetFields();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        CVXField* field = fields.GetAt(i);
        map.Set(field->GetDataName(), field);  // a later field of the same name replaces
    }
}

void DataLoadTarget::Prepare() {
    if (recordset) BuildFieldNameMap(recordset, fieldMap, true);
}

void DataLoadTarget::SetFieldValue(const std::u16string& fieldName, const std::u16string& text) {
    if (kind == kReport) {
        report->SetNamedValueText(fieldName.c_str(), text.c_str());
        return;
    }
    // A name without a field in the recordset is passed over silently.
    if (CVXField* field = fieldMap.Find(fieldName)) field->SetAsString(text);
}

void DataLoadTarget::TakeFieldValue(std::u16string_view fieldName, std::u16string& text) {
    if (kind != kReport) {
        if (CVXField* field = fieldMap.Find(fieldName)) field->TakeString(text);
        return;
    }
    // SetFieldValue takes a string object and needs its terminated text, which a view does not
    // promise, hence the copy of the name.
    SetFieldValue(std::u16string(fieldName), text);
}

void DataLoadTarget::AppendRecord() {
    if (kind != kRecordset) return;
    // A chart closes the records it did not have preloaded once drawn: its next load opens a
    // fresh store.
    if (!recordset->GetStore()) Prepare();
    recordset->AppendRecord();
}

void DataLoadTarget::CancelRecord() {
    if (kind == kRecordset) recordset->CancelRecord();
}

void DataLoadTarget::PostRecord() {
    if (kind != kRecordset) return;
    // The first post tells the store how many rows the bound table has. The flag is set before the
    // store is looked up, so this is tried only once even when there is no store.
    if (!recordsExpected && boundTable) {
        recordsExpected = true;
        if (CvxRecordStore* store = recordset->GetStore())
            store->ExpectRecords(boundTable->rowCount);
    }
    recordset->DoPost();
}

void CollectLoadTargets(CVXReport* report, std::vector<std::unique_ptr<DataLoadTarget>>& list) {
    std::set<const CVXReport*> seen;
    CollectTargetsOnce(report, list, seen);
}

void CollectValueNames(CVXReport* report, std::vector<std::u16string>& names) {
    CVXParameters& parameters = report->GetParameters();
    // Parameters count from 1, unlike fields. A name may be listed twice, say from a parameter and
    // a box, and then counts twice in the score.
    for (int32_t i = 1; i <= parameters.Count(); ++i)
        if (!parameters.Item(i)->Name.empty()) names.push_back(parameters.Item(i)->Name);
    for (CVXControl* c = report->EnumFirstControl(); c; c = report->FindNextControl()) {
        if (dynamic_cast<CVXStaticBox*>(c) || dynamic_cast<CVXPictureBox*>(c) ||
            dynamic_cast<CVXMemoBox*>(c) || dynamic_cast<CVXBarcode*>(c)) {
            if (!c->Name.empty()) names.push_back(c->Name);
        } else if (auto* grid = dynamic_cast<CVXFreeGrid*>(c)) {
            for (const auto& [position, cell] : grid->GetCells())
                if (!cell->DataName.empty()) names.push_back(cell->DataName);
        }
    }
}

int32_t ScoreFieldNameMatch(const std::vector<std::u16string>& names, const XmlTableInfo& table,
                            bool recordsetTarget) {
    const auto& columns = table.fieldNames;
    if (names.empty() || columns.empty()) return 0;
    int64_t matched = 0;
    for (const std::u16string& name : names)
        if (columns.count(name) != 0) ++matched;
    if (matched == 0) return 0;
    // Target names weigh four times as much as table columns, so a name left without data costs
    // more than a surplus column. With 3 names all found among 4 columns the score is 3000 / (4 +
    // 12) = 187; with 3 of 4 names found among 3 columns it is 3000 / (3 + 16) = 157.
    int32_t score = static_cast<int32_t>(
        matched * 1000 /
        (static_cast<int64_t>(columns.size()) + 4 * static_cast<int64_t>(names.size())));
    // The row count only tips close cases: recordsets favour two or more rows, reports exactly
    // one. A table without any matching name has already returned 0, so rows alone never make a
    // candidate.
    if (recordsetTarget)
        score += table.rowCount >= 2 ? 5 : -5;
    else
        score += table.rowCount == 1 ? 5 : -5;
    return score;
}

bool BindTableToTarget(CVXReport* report, const std::u16string& tableName, int32_t score,
                       DataLoadTarget* target, XmlTableInfo* table) {
    // A bind must beat both the table's present score and that of the table the target holds; a
    // tie changes nothing.
    if (table->score >= score || (target->boundTable && target->boundTable->score >= score))
        return false;
    if (table->score > 0) {
        if (DataLoadTarget* present = report->FindLoadTarget(tableName)) {
            // A recordset keeps its table against the report unless the report is clearly
            // better.
            const int32_t margin = table->rowCount <= 1 ? 10 : 50;
            // For a table held by a recordset at 63, a report needs at least 73 when the table has
            // at most one row, and 113 when it has more. The refusal comes before anything is
            // changed.
            if (present->kind == DataLoadTarget::kRecordset &&
                target->kind == DataLoadTarget::kReport && score < table->score + margin)
                return false;
            // The name must go as well, or FindLoadTarget could still return the old holder for
            // this table.
            present->name.clear();
            present->boundTable = nullptr;
        }
    }
    // The table this target gives up drops to 0, so that a later offer can bind it again.
    if (target->boundTable) target->boundTable->score = 0;
    target->name = tableName;
    target->boundTable = table;
    table->score = score;
    return true;
}

// ---- The report's targets ---------------------------------------------------------------------

void CVXReport::BuildLoadTargets() {
    // The list is built once and reused until DestroyLoadTargets, so the recordsets are not
    // emptied again by a second call.
    if (loadTargets_ && !loadTargets_->targets.empty()) return;
    if (!loadTargets_) loadTargets_.reset(new DataLoadTargetList);
    CollectLoadTargets(this, loadTargets_->targets);
}

void CVXReport::DestroyLoadTargets() {
    loadTargets_.reset();
    imageListLoading_ = false;
}

DataLoadTarget* CVXReport::FindLoadTarget(const std::u16string& tableName) {
    if (loadTargets_) {
        for (const auto& target : loadTargets_->targets) {
            if (marvane::StringEqualNoCase(target->name, tableName)) {
                imageListLoading_ = false;
                return target.get();
            }
        }
    }
    // A null result can still have an effect: the name "~imagelist~", compared exactly, clears the
    // image list and marks it as loading. Finding a target, or any other name, resets that mark.
    imageListLoading_ = tableName == u"~imagelist~";
    if (imageListLoading_) imageList_.RemoveAll();
    return nullptr;
}

void CVXReport::MatchLoadTargets(XmlTableMap& tables) {
    BuildLoadTargets();
    std::vector<std::unique_ptr<DataLoadTarget>>& targets = loadTargets_->targets;
    // Tables of an earlier load are gone with its table map: bindings start afresh.
    for (const auto& target : targets) target->boundTable = nullptr;
    // 1. Explicit table names, and the recordsets by their field names.
    std::vector<Candidate> recordsetCandidates;
    for (const auto& owned : targets) {
        DataLoadTarget* target = owned.get();
        // A target with a name is matched by that name alone and is not scored by its fields.
        if (!target->name.empty()) {
            auto it = tables.find(target->name);
            if (it != tables.end())
                BindTableToTarget(this, it->first, kExplicitNameScore, target, it->second.get());
        } else if (target->kind == DataLoadTarget::kRecordset) {
            std::vector<std::u16string> names;
            names.reserve(target->fieldMap.size());
            for (const auto& entry : target->fieldMap) names.push_back(entry.first);  // sorted
            ScoreTarget(this, target, names, tables, true, recordsetCandidates);
        }
    }
    // 2. The candidates, table by table, the best first.
    OfferCandidates(this, recordsetCandidates, INT32_MAX);
    // 3. While a table is still weakly bound: the report targets by their value names, then
    // the recordset candidates once more, and without any candidate the tables in turn.
    const bool weak = std::any_of(tables.begin(), tables.end(),
                                  [](const auto& t) { return t.second->score < kWeakScore; });
    // When every table has reached 40, the reports' value names are not consulted at all.
    if (!weak) return;
    std::vector<Candidate> reportCandidates;
    for (const auto& owned : targets) {
        DataLoadTarget* target = owned.get();
        if (target->kind != DataLoadTarget::kReport || !target->name.empty()) continue;
        std::vector<std::u16string> names;
        CollectValueNames(target->report, names);
        std::sort(names.begin(), names.end(), marvane::NoCaseLess());
        ScoreTarget(this, target, names, tables, false, reportCandidates);
    }
    OfferCandidates(this, reportCandidates, INT32_MAX);
    // A recordset that lost its table to a report gets another chance here, but only at tables
    // still below 40.
    OfferCandidates(this, recordsetCandidates, kWeakScore);
    if (!recordsetCandidates.empty() || !reportCandidates.empty()) return;
    // Without any candidate, the recordsets take the tables in map order: the first recordset the
    // first table, the second the next. The table advances even when a bind is refused, for
    // instance because an explicit name already holds it at 200.
    auto table = tables.begin();
    for (const auto& owned : targets) {
        if (table == tables.end()) break;
        if (owned->kind != DataLoadTarget::kRecordset) continue;
        BindTableToTarget(this, table->first, kFallbackScore, owned.get(), table->second.get());
        ++table;
    }
}

// ---- Preparing the report ---------------------------------------------------------------------

void CVXReport::PrepareForLoad() {
    // Initializing is set while the run initialises (its Initialize event may load data).
    if (RunCounter >= 1 && !Initializing) return;
    ++PreparationNumber;
    if (!DataFetched) {
        // Set before the event fires, so that a handler which loads data and comes back here does
        // not fire it again.
        DataFetched = true;
        if (!Initializing) FireInitialize();
    }
    if (CVXDetailGrid* grid = GetDetailGrid()) grid->GetRecordset()->OpenStore(true);
}

// ---- Loading from a location ------------------------------------------------------------------

bool LoadTextDataFromLocation(CVXReport* report, CVXRecordset* recordset, int32_t /*loaderFlag*/,
                              const char16_t* location, int32_t loaderOption, int32_t kind,
                              bool prepareReportTargets) {
    if (!location || !*location) return false;
    if (!recordset && report->GetDetailGrid()) recordset = report->GetDetailGrid()->GetRecordset();
    bool result;
    {
        CvxTextDataLoadAdaptor adaptor(report, recordset);
        // The web requests a template's data needs follow the rules of its source.
        VXWebGuard guard;
        // The guard must be filled before the request, which receives a pointer to it.
        report->FillWebGuard(guard);
        result = LoadTextDataFromUrl(adaptor, loaderOption, location, kind, &guard);
    }
    // Runs after the adaptor is destroyed at the end of the block above, and also when the load
    // returned false, but not when it threw.
    report->PrepareForLoad();
    if (prepareReportTargets) {
        if (DataLoadTargetList* list = report->GetLoadTargets()) {
            for (const auto& target : list->targets)
                if (target->kind == DataLoadTarget::kReport && target->report != report)
                    target->report->PrepareForLoad();
        }
    }
    return result;
}

}  // namespace vexil
