// The row layout pass of a detail grid.
#include "engine/model/grid/rowlayout.h"

#include <algorithm>
#include <map>

#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/expr/summaries.h"
#include "include/vexil/enums.h"

namespace vexil {

// Working state of one group for a single pass, built by Prepare. states_ holds these in group
// order, outermost first, without page groups, so an index into states_ is not an index into the
// grid's Groups; groupIndex links the two.
struct CvxDetailRowLayout::GroupState {
    // Set when the group's instance has to end before the current record; RestartFrom clears it
    // once the new instance has begun.
    bool broken = false;
    CVXGroup* group = nullptr;
    // This and includeFooter are copies taken in Prepare, so the pass keeps to one setting even if
    // a script changes the header meanwhile.
    bool occupyColumn = false;
    bool includeFooter = false;
    // Empty when the group has no ByFields: it then breaks only with an outer group or through
    // StartNewGroup.
    std::vector<CVXField*> breakFields;
    // Position in spans_ of the span opened last for this group; -1 before the first one.
    int32_t spanIndex = -1;
    int32_t groupIndex = 0;
    // Null when the group is not sorted or no summary box of that name was found.
    CVXSummaryBox* sortBox = nullptr;
    // Renumbering: a counter and the group records in their new order.
    int32_t counter = 0;
    // Filled by Renumber with store offsets, not with instance numbers.
    std::vector<int32_t> order;
    // Occupied-column instances: old number -> number after renumbering.
    std::map<int32_t, int32_t> newNumber;
};

// A summary box of a report section: its own accumulation storage, copied into the box at the
// end of the pass.
struct CvxDetailRowLayout::ReportBoxItem {
    CVXSummaryBox* box = nullptr;
    // Null when the box has no DataField.
    std::unique_ptr<CvxRunTimeExpression> argument;
    double value = 0;
    std::u16string text;
};

CvxDetailRowLayout::CvxDetailRowLayout(CVXDetailGrid* grid) : grid_(grid) {}
CvxDetailRowLayout::~CvxDetailRowLayout() = default;

CVXRecordset* CvxDetailRowLayout::GetRowRecordset() {
    return grid_ ? grid_->GetRecordset() : nullptr;
}

int32_t CvxDetailRowLayout::GetRowEntryKind(int32_t index) {
    // An index out of range gives 0, which callers can tell from a row only by its not being an
    // entry kind.
    return index >= 0 && index < GetRowEntryCount() ? rows_[static_cast<size_t>(index)].kind : 0;
}

void CvxDetailRowLayout::CollectMemoItems(CvxMemoText* memo) {
    if (!memo) return;
    std::vector<VXSummaryDescriptor> summaries;
    std::vector<CVXField**> places;
    memo->CollectSummaryTerms(summaries, places);
    for (const auto& d : summaries) reportItems_.emplace_back(d);
}

// With reportItems set, the controls belong to a report section and their summaries are
// accumulated over all records of the pass. Without it they stand in free cells of the grid and
// are only prepared. The controls of group sections do not come through here; PrepareRun of their
// group collects those.
void CvxDetailRowLayout::PrepareControls(CVXControls& controls, bool reportItems) {
    CVXReport* report = grid_->GetOwnerReport();
    for (int32_t i = 0; i < controls.GetCount(); ++i) {
        CVXControl* control = controls.GetAt(i);
        switch (control->GetControlType()) {
            case vxctSummaryBox: {
                CVXSummaryBox* box = control->AsSummaryBox();
                box->EnsurePrepared();
                if (!reportItems) break;
                // Allocated on its own because the descriptor below keeps the addresses of value
                // and text. Stored directly in the vector, the item would move when the vector
                // grows, and the accumulation would write to the old place.
                auto item = std::make_unique<ReportBoxItem>();
                item->box = box;
                if (!box->DataField.empty())
                    item->argument = std::make_unique<CvxRunTimeExpression>(report, box->DataField);
                reportItems_.emplace_back(
                    VXSummaryDescriptor{box->RankNo, box->SummaryFun, &item->value, &item->text,
                                        item->argument.get(), box->GetDisplayFieldBinding()});
                reportBoxes_.push_back(std::move(item));
                break;
            }
            case vxctMemoBox: {
                CvxMemoText* memo = control->AsMemoBox()->GetMemoText();
                if (reportItems) CollectMemoItems(memo);
                break;
            }
            case vxctBarcode: {
                CvxMemoText* memo = control->AsBarcode()->GetMemoText();
                if (reportItems) CollectMemoItems(memo);
                break;
            }
            case vxctCharGridBox: {
                CvxMemoText* memo = control->AsCharGridBox()->GetMemoText();
                CvxMemoText* label = control->AsCharGridBox()->GetLabelMemoText();
                if (reportItems) {
                    CollectMemoItems(memo);
                    CollectMemoItems(label);
                }
                break;
            }
            case vxctFreeGrid: {
                // Existing cells within the grid's counts, row by row.
                CVXFreeGrid* free = control->AsFreeGrid();
                // Cells beyond the present row or column count can still be in the map; they are
                // passed over. The call recurses, so a free grid inside a cell is handled as well.
                for (const auto& [position, cell] : free->GetCells())
                    if (position.first <= free->RowCount && position.second <= free->ColumnCount)
                        PrepareControls(cell->Controls, reportItems);
                break;
            }
            case vxctSystemVarBox:
                control->EnsurePrepared();
                break;
            default:
                // Report sections prepare only the kinds above; free cells prepare every control.
                if (!reportItems) control->EnsurePrepared();
                break;
        }
    }
}

void CvxDetailRowLayout::CollectReportItems() {
    // The accumulators point into the box items, so they are dropped before the items they refer
    // to.
    reportItems_.clear();
    reportBoxes_.clear();
    CVXReport* report = grid_->GetOwnerReport();
    if (!report) return;
    for (int32_t i = 0; i < report->GetReportHeaders().GetCount(); ++i)
        PrepareControls(report->GetReportHeaders().GetAt(i)->Controls, true);
    for (int32_t i = 0; i < report->GetReportFooters().GetCount(); ++i)
        PrepareControls(report->GetReportFooters().GetAt(i)->Controls, true);
    if (report->GetPageHeader()) PrepareControls(report->GetPageHeader()->Controls, true);
    if (report->GetPageFooter()) PrepareControls(report->GetPageFooter()->Controls, true);
}

void CvxDetailRowLayout::PrepareTitleCells(CVXColumnTitleCells& level) {
    for (int32_t i = 0; i < level.GetCount(); ++i) {
        CVXColumnTitleCell* cell = level.GetAt(i);
        if (cell->GetFreeCell()) PrepareControls(cell->Controls, false);
        // Subtitles are visited whether or not the cell above them is a free cell.
        if (cell->GetSubTitles()) PrepareTitleCells(*cell->GetSubTitles());
    }
}

// Builds the state of a pass. The order matters: the numbering flags are cleared first, preparing
// the controls may set them again, and the numbering fields are added last from the result.
void CvxDetailRowLayout::Prepare() {
    states_.clear();
    for (int32_t i = 0; i < grid_->Groups.GetCount(); ++i) grid_->Groups.GetAt(i)->NumberingFlags = 0;
    CollectReportItems();
    CVXRecordset* rs = grid_->GetRecordset();
    for (int32_t i = 0; i < grid_->Groups.GetCount(); ++i) {
        CVXGroup* g = grid_->Groups.GetAt(i);
        // A page group gets no state and so neither rows nor breaks in this pass; its PrepareRun
        // below is still called.
        if (g->PageGroup) continue;
        auto state = std::make_unique<GroupState>();
        state->group = g;
        state->groupIndex = i;
        state->occupyColumn = g->Header.OccupyColumn;
        state->includeFooter = g->Header.IncludeFooter;
        if (rs && !g->ByFields.empty()) rs->ResolveFieldList(g->ByFields.c_str(), state->breakFields);
        if (!g->SortSummaryBox.empty()) {
            // The header is searched before the footer. A control of that name that is not a
            // summary box does not end the search, so the footer still gets its turn.
            for (CVXControls* controls : {&g->Header.Controls, &g->Footer.Controls}) {
                CVXControl* c = static_cast<CVXControl*>(controls->FindByName(g->SortSummaryBox.c_str()));
                if (c && c->GetControlType() == vxctSummaryBox) {
                    state->sortBox = c->AsSummaryBox();
                    break;
                }
            }
        }
        states_.push_back(std::move(state));
    }
    CVXColumnContentCells& cells = grid_->ColumnContent.ContentCells;
    for (int32_t i = 0; i < cells.GetCount(); ++i)
        if (cells.GetAt(i)->GetFreeCell()) PrepareControls(cells.GetAt(i)->Controls, false);
    PrepareTitleCells(grid_->ColumnTitle.TitleCells);
    for (int32_t i = 0; i < grid_->Groups.GetCount(); ++i) grid_->Groups.GetAt(i)->PrepareRun();
    // A loop of its own: a control may ask for the numbers of any group by index, so the flags are
    // final only when every group has been prepared.
    for (int32_t i = 0; i < grid_->Groups.GetCount(); ++i) grid_->Groups.GetAt(i)->AddNumberingFields();
}

void CvxDetailRowLayout::BeginGroupRow(GroupState& s) {
    // The number of instances so far is the 0-based number of the one about to begin.
    int32_t instance = s.group->GetInstanceCount();
    if (s.occupyColumn) {
        s.spanIndex = static_cast<int32_t>(spans_.size());
        // An occupied-column group has no header row. Its span begins at the row added next, and
        // lastRow stays 0 until EndGroupRow fills it in.
        spans_.push_back({s.groupIndex, instance, GetRowEntryCount(), 0});
    } else {
        rows_.push_back({kRowEntryGroupHeader, s.groupIndex, instance});
    }
    // Called after the header row is added, so the count passed on includes it.
    s.group->BeginGroup(GetRowEntryCount());
}

void CvxDetailRowLayout::EndGroupRow(GroupState& s) {
    // Every group gets a footer row, an occupied-column group too. The number is taken before
    // EndGroup, so it is that of the instance being closed.
    rows_.push_back({kRowEntryGroupFooter, s.groupIndex, s.group->GetInstanceCount()});
    if (s.occupyColumn && !spans_.empty() && s.spanIndex >= 0 &&
        s.spanIndex < static_cast<int32_t>(spans_.size())) {
        // The footer just added is the last row. With five rows it has index 4: the span ends at 4
        // when it includes the footer, otherwise at 3.
        int32_t last = GetRowEntryCount() - (s.includeFooter ? 1 : 2);
        // The instance has no row to span, as with an inner group over no records. The whole list
        // is emptied then, not only this entry, and Renumber has to cope with a group that has
        // instances but no spans.
        if (last < spans_[static_cast<size_t>(s.spanIndex)].firstRow)
            spans_.clear();
        else
            spans_[static_cast<size_t>(s.spanIndex)].lastRow = last;
    }
    s.group->EndGroup(GetRowEntryCount());
}

void CvxDetailRowLayout::SaveFieldValues() {
    // Only the fields that break groups are compared with their saved values: a copy of every
    // other value (a huge text among them) would be made for nothing.
    for (const auto& s : states_)
        for (CVXField* f : s->breakFields) {
            // Being null is saved separately from the value, so a field without a helper still has
            // its null state to compare.
            f->SaveNullState();
            if (f->GetHelper()) f->GetHelper()->SaveValue();
        }
}

// Ends the instances of the group at `first` and of all groups inside it, then begins new ones at
// the current record. Needs a record before the current one. For a break of the outer of two
// groups at record 5, the recordset goes to 4 for the inner and then the outer footer, and to 5
// for the outer and then the inner header.
void CvxDetailRowLayout::RestartFrom(size_t first) {
    CVXRecordset* rs = grid_->GetRecordset();
    // EndGroup takes the main recordset's current record as the instance's last, so the recordset
    // steps back before the footers.
    rs->MoveTo(recordIndex_ - 1);
    for (size_t k = states_.size(); k-- > first;) EndGroupRow(*states_[k]);
    rs->MoveTo(recordIndex_);
    for (size_t k = first; k < states_.size(); ++k) {
        BeginGroupRow(*states_[k]);
        states_[k]->broken = false;
    }
}

void CvxDetailRowLayout::PrepareRowLayout() {
    // Without a recordset the rows of an earlier pass stay as they are.
    if (!grid_ || !grid_->GetRecordset()) return;
    // Resets the flag on every way out, an exception included. StartNewGroup and
    // EnsureDetailRowStatus rely on it to know that a pass is under way.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(running_);
    // Cleared before Prepare, since the controls prepared there may ask for row numbers and set it
    // again.
    rowNumbersNeeded_ = false;
    Prepare();
    CVXReport* report = grid_->GetOwnerReport();
    CVXRecordset* rs = grid_->GetRecordset();
    rows_.clear();
    spans_.clear();
    currentRow_ = -1;
    if (rs->GetStore()) rs->MoveFirst();
    for (SummaryAccumulator& item : reportItems_) item.Restart();
    recordIndex_ = 0;
    int32_t count = rs->GetStore() ? rs->GetRecordCount() : 0;
    bool firstOccupies = !states_.empty() && states_[0]->occupyColumn;
    // With no records and a first group that occupies a column, no rows are made at all. With any
    // other first group each group still gets its instance, so one plain group over no records
    // gives a header row and a footer row.
    if (!(count == 0 && firstOccupies)) {
        for (auto& s : states_) BeginGroupRow(*s);
        // The first record is compared with itself in the loop below and therefore breaks no
        // group.
        if (count > 0) SaveFieldValues();
        while (recordIndex_ < count) {
            bool anyBroken = false;
            size_t first = states_.size();
            for (size_t k = 0; k < states_.size(); ++k) {
                GroupState& s = *states_[k];
                // Inner groups break with the outer one even if their own fields are unchanged, so
                // that no instance reaches across the end of an outer instance.
                if (anyBroken) {
                    s.broken = true;
                    continue;
                }
                for (size_t f = s.breakFields.size(); f-- > 0;) {
                    if (s.breakFields[f]->IsChangedFromSaved()) {
                        s.broken = true;
                        break;
                    }
                }
                if (s.broken) {
                    anyBroken = true;
                    first = k;
                }
            }
            if (anyBroken) RestartFrom(first);
            // StartNewGroup acts only while this is set. The script runs after the breaks found in
            // the fields, but before the record is counted or gets its row.
            inScript_ = true;
            if (report) {
                // Clears the flag even if the script throws; otherwise later calls would seem to
                // come from a script.
                struct Clear {
                    bool& flag;
                    ~Clear() { flag = false; }
                } clear{inScript_};
                report->FireProcessRecord(rs);
            }
            inScript_ = false;
            // Follows the script, so that a record at which the script started a new group counts
            // for the new instance and not for the one just ended.
            for (auto& s : states_) s->group->AccumulateRecord();
            AccumulateSummaryItems(reportItems_, recordIndex_, rs);
            // A detail row belongs to no group; its number is the record's position in the grid's
            // recordset.
            rows_.push_back({kRowEntryDetail, -1, recordIndex_});
            // Saved while the recordset still stands on this record: the next round compares the
            // next record with these values.
            SaveFieldValues();
            ++recordIndex_;
            if (recordIndex_ < count) rs->MoveTo(recordIndex_);
        }
    }
    // Nothing was begun in this case, so there is nothing to end either.
    if (recordIndex_ == 0 && firstOccupies) {
        spans_.clear();
    } else {
        // A script may have moved the recordset, and the closing footers need the last record as
        // the current one.
        if (count > 0) rs->MoveTo(recordIndex_ - 1);
        for (size_t k = states_.size(); k-- > 0;) EndGroupRow(*states_[k]);
    }
    inScript_ = true;
    if (report) {
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{inScript_};
        report->FireProcessEnd();
    }
    inScript_ = false;
    // The totals must be finished before the loop below copies them from the items into the boxes.
    FinishSummaryItems(reportItems_, recordIndex_);
    for (auto& item : reportBoxes_) {
        item->box->SetValue(item->value);
        item->box->SetStoredText(item->text);
    }
    // Groups are sorted from the outermost inwards. Renumber waits for all of them, because each
    // sort still looks up its summary values by the instance numbers given during the pass.
    bool anyRun = false;
    for (auto& state : states_)
        if (state->sortBox && SortBySummary(*state)) anyRun = true;
    if (anyRun) Renumber();
}

// Cuts the rows into items, one per instance of the group, and gathers neighbouring items into a
// run until the enclosing outer instance ends. Each run is sorted by the box's value, so instances
// never leave their outer instance. Returns whether any run was completed, even one with a single
// item that needed no moving.
bool CvxDetailRowLayout::SortBySummary(GroupState& state) {
    const int32_t g = state.groupIndex;
    const size_t n = rows_.size();
    struct Item {
        // The rows from start up to, but not including, end.
        size_t start, end;
        int32_t instance;
        double value;
    };
    auto isHeader = [&](size_t i) { return rows_[i].kind == kRowEntryGroupHeader; };
    auto isFooter = [&](size_t i) { return rows_[i].kind == kRowEntryGroupFooter; };
    // The latest span of group g (own) and of an outer group that began at or before `start`.
    auto latestSpan = [&](size_t start, bool own) -> const VXColumnSpan* {
        // A later match replaces an earlier one. As the spans stand in the order of their first
        // rows, the last match is the nearest.
        const VXColumnSpan* found = nullptr;
        for (const VXColumnSpan& span : spans_) {
            if (span.firstRow > static_cast<int32_t>(start)) continue;
            if (own ? span.group == g : span.group < g) found = &span;
        }
        return found;
    };
    std::vector<Item> run;
    bool completed = false;
    CVXRecordset* grs = state.group->GetRecordset();
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        // Passes over outer headers and leftover footers to the first row that can open an item.
        // Detail rows count too, since an occupied-column group has no header row to start from.
        while (start < n && !(rows_[start].kind == kRowEntryDetail ||
                              (isHeader(start) && rows_[start].group >= g)))
            ++start;
        if (start >= n) break;
        // An own header names the instance at once; otherwise it is learnt from the span or from
        // the footer, and -1 means unknown so far.
        int32_t instance = isHeader(start) && rows_[start].group == g ? rows_[start].number : -1;
        // Where an occupied-column span around the start ends.
        const VXColumnSpan* own = latestSpan(start, true);
        const VXColumnSpan* outer = latestSpan(start, false);
        int64_t spanEnd = -1;
        const VXColumnSpan* endingSpan = nullptr;
        for (const VXColumnSpan* span : {own, outer}) {
            // Spans that end before the start do not bound this item. Of those that do reach it,
            // the one that ends first decides.
            if (!span || span->lastRow < static_cast<int32_t>(start)) continue;
            if (spanEnd < 0 || span->lastRow < spanEnd) {
                spanEnd = span->lastRow;
                endingSpan = span;
            }
        }
        bool atSpanEnd = false;
        size_t end = start;
        while (true) {
            if (end >= n) break;
            // The item ends with a span. Take details in rows 0 and 1, the own footer in row 2 and
            // a span over 0 to 1: at row 1 the detail is taken, then the footer after it, and the
            // item covers rows 0 up to 3.
            if (static_cast<int64_t>(end) == spanEnd) {
                atSpanEnd = true;
                if (endingSpan == own) instance = own->instance;
                if (rows_[end].kind == kRowEntryDetail) ++end;
                if (end < n && isFooter(end) && rows_[end].group > g) {
                    ++end;
                    if (end < n && isFooter(end) && rows_[end].group == g)
                        instance = rows_[end++].number;
                } else if (end < n && isFooter(end) && rows_[end].group == g) {
                    instance = rows_[end++].number;
                }
                break;
            }
            // Not tested on the first row, as the item's own header would otherwise end it before
            // it began.
            if (end > start) {
                if (isHeader(end) && rows_[end].group <= g) break;
                if (isFooter(end) && rows_[end].group < g) break;
                // The own footer still belongs to the item, so it moves along with its instance.
                if (isFooter(end) && rows_[end].group == g) {
                    instance = rows_[end].number;
                    ++end;
                    break;
                }
            }
            ++end;
        }
        // Every item takes at least one row, so the outer loop moves forward in any case.
        if (end <= start) end = start + 1;
        double value = 0;
        // The box reads its value from the group recordset's current instance. An item without a
        // known instance sorts as 0.
        if (grs && grs->GetStore() && instance >= 0) {
            grs->MoveTo(instance);
            value = state.sortBox->GetCurrentSummaryValue();
        }
        run.push_back({start, end, instance, value});
        i = end;
        // A row of an outer group closes the run, as does the end of the rows.
        bool runEnds = end >= n || ((isHeader(end) || isFooter(end)) && rows_[end].group < g);
        // An outer group that occupies a column writes no header row, so the last row of its span
        // has to close the run as well.
        if (!runEnds && atSpanEnd && outer && outer->lastRow >= 1 &&
            static_cast<int64_t>(end) >= outer->lastRow)
            runEnds = true;
        if (!runEnds) continue;
        completed = true;
        if (run.size() >= 2) {
            std::vector<Item> sorted = run;
            std::sort(sorted.begin(), sorted.end(),
                      [](const Item& a, const Item& b) { return a.value > b.value; });
            // The sort puts the largest first: 5, 9, 7 becomes 9, 7, 5, and with SortAsc the
            // reversal gives 5, 7, 9.
            if (state.group->SortAsc) std::reverse(sorted.begin(), sorted.end());
            std::vector<std::pair<size_t, size_t>> order;
            for (const Item& item : sorted) order.emplace_back(item.start, item.end);
            MoveRun(run.front().start, g, order);
        }
        run.clear();
    }
    return completed;
}

// Rewrites the rows of one run in the given order of items and shifts the spans along. The items
// must lie side by side from runStart on; with a gap between them, the copy back would lose some
// rows and leave others twice.
void CvxDetailRowLayout::MoveRun(size_t runStart, int32_t g,
                                 const std::vector<std::pair<size_t, size_t>>& order) {
    size_t runEnd = runStart;
    for (const auto& [start, end] : order) runEnd = std::max(runEnd, end);
    std::vector<VXRowEntry> rewritten;
    rewritten.reserve(runEnd - runStart);
    // Spans of g and inner groups inside the run move with the item holding their first row.
    size_t firstMoved = spans_.size(), lastMoved = 0;
    std::vector<int32_t> shift(spans_.size(), 0);
    std::vector<bool> moves(spans_.size(), false);
    for (const auto& [start, end] : order) {
        const auto newStart = static_cast<int64_t>(runStart + rewritten.size());
        for (size_t k = 0; k < spans_.size(); ++k) {
            const VXColumnSpan& span = spans_[k];
            if (span.group < g || span.firstRow < static_cast<int32_t>(start) ||
                span.firstRow >= static_cast<int32_t>(end) ||
                span.lastRow >= static_cast<int32_t>(runEnd))
                continue;
            moves[k] = true;
            // Only noted here and applied after the loop; a span shifted at once could land in the
            // range of a later item and move twice. For a run from row 0 in the order 3 to 5, then
            // 0 to 3, the first item's spans shift by -3 and the second's by 2.
            shift[k] = static_cast<int32_t>(newStart - static_cast<int64_t>(start));
            firstMoved = std::min(firstMoved, k);
            lastMoved = std::max(lastMoved, k);
        }
        rewritten.insert(rewritten.end(), rows_.begin() + static_cast<std::ptrdiff_t>(start),
                         rows_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // Written back only now, because the loop above reads the items from their old places in
    // rows_.
    std::copy(rewritten.begin(), rewritten.end(),
              rows_.begin() + static_cast<std::ptrdiff_t>(runStart));
    if (firstMoved > lastMoved) return;
    for (size_t k = 0; k < spans_.size(); ++k) {
        if (!moves[k]) continue;
        spans_[k].firstRow += shift[k];
        spans_[k].lastRow += shift[k];
    }
    std::sort(spans_.begin() + static_cast<std::ptrdiff_t>(firstMoved),
              spans_.begin() + static_cast<std::ptrdiff_t>(lastMoved) + 1,
              [](const VXColumnSpan& a, const VXColumnSpan& b) {
                  return a.firstRow != b.firstRow ? a.firstRow < b.firstRow : a.group < b.group;
              });
}

// After sorting, rows still carry the record and instance numbers of the pass. This reorders the
// grid's and the groups' recordsets to follow the rows and numbers everything afresh, so that a
// row's number again finds its data.
void CvxDetailRowLayout::Renumber() {
    CVXRecordset* rs = grid_->GetRecordset();
    if (!rs->GetStore()) return;
    // Rows and spans name a group by its index in the grid. The places of page groups stay null,
    // as they have no state.
    std::vector<GroupState*> byGroup(static_cast<size_t>(grid_->Groups.GetCount()), nullptr);
    for (auto& s : states_) {
        s->counter = 0;
        s->order.clear();
        s->newNumber.clear();
        byGroup[static_cast<size_t>(s->groupIndex)] = s.get();
    }
    // Occupied-column instances are numbered in span order; their footers follow the spans.
    for (VXColumnSpan& span : spans_) {
        GroupState* s = byGroup[static_cast<size_t>(span.group)];
        CVXRecordset* grs = s ? s->group->GetRecordset() : nullptr;
        if (!grs || !grs->GetStore()) continue;
        // The old instance number picks the record's store offset, so it has to be read before the
        // span gets its new number.
        s->order.push_back(grs->GetStore()->GetIterationList()[static_cast<size_t>(span.instance)]);
        s->newNumber[span.instance] = s->counter;
        span.instance = s->counter++;
    }
    for (auto& s : states_) s->counter = 0;
    std::vector<int32_t> gridOrder;
    // Taken before the new selection is set, so the old numbers in the rows are looked up in the
    // old order.
    const std::vector<int32_t> gridOffsets = rs->GetStore()->GetIterationList();
    int32_t content = 0;
    for (VXRowEntry& e : rows_) {
        if (e.kind == kRowEntryDetail) {
            gridOrder.push_back(gridOffsets[static_cast<size_t>(e.number)]);
            // If the rows now show the old records 2, 0 and 1, their offsets are collected in that
            // order and the rows are numbered 0, 1 and 2.
            e.number = content++;
            continue;
        }
        GroupState* s = byGroup[static_cast<size_t>(e.group)];
        if (!s) continue;
        if (s->occupyColumn) {
            // The spans have already numbered these instances. A number without a span is kept as
            // it is.
            auto found = s->newNumber.find(e.number);
            if (found != s->newNumber.end()) e.number = found->second;
            continue;
        }
        if (e.kind == kRowEntryGroupHeader) {
            // Header and footer of an instance get the same number: the counter moves on only at
            // the footer, which every instance has.
            e.number = s->counter;
        } else {
            CVXRecordset* grs = s->group->GetRecordset();
            s->order.push_back(grs->GetStore()->GetIterationList()[static_cast<size_t>(e.number)]);
            e.number = s->counter++;
        }
    }
    // From here on the recordset runs through its records in the order of the rows, matching the
    // numbers just given.
    rs->GetSelection() = gridOrder;
    rs->GetStore()->IterateSelection();
    for (auto& s : states_) {
        CVXRecordset* grs = s->group->GetRecordset();
        if (!grs || !grs->GetStore()) continue;
        // Spans emptied by an instance without rows leave an occupied-column group in its order.
        if (s->order.size() == static_cast<size_t>(grs->GetRecordCount())) {
            grs->GetSelection() = s->order;
            grs->GetStore()->IterateSelection();
        }
        CVXField* begin = grs->FieldByName(u"_BgNo");
        CVXField* end = grs->FieldByName(u"_EdNo");
        int32_t w = 0;
        // Sorting changes where an instance lies, not how many records it has, so the ranges are
        // laid out again one after the other. If the instance with records 5 to 6 now comes before
        // the one with 0 to 4, they become 0 to 1 and 2 to 6.
        for (int32_t k = 0; k < grs->GetRecordCount(); ++k) {
            grs->MoveTo(k);
            int32_t b = begin->IsNull() ? 0 : begin->GetAsInteger();
            int32_t e = end->IsNull() ? 0 : end->GetAsInteger();
            grs->SetEditState();
            begin->SetAsInteger(w);
            end->SetAsInteger(w + e - b);
            grs->Post();
            w += e - b + 1;
        }
    }
}

// Ends the current instance of the group and of those inside it ahead of the record a script is
// handling. The index counts from 1. An unknown group, a page group or a call outside a layout
// pass is reported as an error.
bool CvxDetailRowLayout::StartNewGroup(int32_t groupIndex) {
    CVXGroup* g = grid_ ? grid_->Groups.Item(groupIndex) : nullptr;
    size_t stateIndex = states_.size();
    for (size_t k = 0; g && k < states_.size(); ++k)
        if (states_[k]->group == g) stateIndex = k;
    if (!g || g->PageGroup || !running_ || stateIndex == states_.size()) {
        marvane::ShowTaskPreconditionError("IVXDetailGrid::StartNewGroup", nullptr);
        return false;
    }
    // Within a pass but not from a script event: refused without a report.
    if (!inScript_) return false;
    // At the first record of an instance nothing has been added yet: nothing to end.
    if (g->GetRecordsInInstance() == 0) return true;
    // Off while the rows are written, so that a call arriving from inside the restart is refused;
    // set again after it because the script is still running.
    inScript_ = false;
    for (size_t k = stateIndex; k < states_.size(); ++k) states_[k]->broken = true;
    RestartFrom(stateIndex);
    inScript_ = true;
    return true;
}

bool CvxDetailRowLayout::StartNewGroupByName(const std::u16string& name) {
    // A name that is not found gives an index outside the collection, and StartNewGroup reports it
    // like any other unknown group.
    int32_t index = grid_ ? grid_->Groups.IndexByName(name.c_str()) : -1;
    return StartNewGroup(index);
}

// Puts the data on the record a row stands for: the record itself for a detail, the section's
// record of the instance for a header or footer. An index out of range moves nothing.
void CvxDetailRowLayout::MoveToRow(int32_t index) {
    if (index < 0 || index >= GetRowEntryCount()) return;
    const VXRowEntry& e = rows_[static_cast<size_t>(index)];
    CVXRecordset* rs = grid_->GetRecordset();
    if (!rs->GetStore()) return;
    if (e.kind == kRowEntryDetail) {
        rs->MoveTo(e.number);
        return;
    }
    // The group index in a row counts from 0, unlike the index a script passes to StartNewGroup.
    CVXGroup* g = grid_->Groups.GetAt(e.group);
    if (!g) return;
    if (e.kind == kRowEntryGroupHeader)
        g->PositionSectionRecords(g->Header, e.number);
    else
        g->PositionSectionRecords(g->Footer, e.number);
}

bool CvxDetailRowLayout::IsRowEntryVisible(int32_t index) {
    // Noted before the range check, so an index out of range becomes the current row as well.
    currentRow_ = index;
    if (index < 0 || index >= GetRowEntryCount()) return false;
    // The data have to stand on the row before the format script below runs, as the script may
    // read them.
    MoveToRow(index);
    const VXRowEntry& e = rows_[static_cast<size_t>(index)];
    CVXSection* section = &grid_->ColumnContent;
    if (e.kind != kRowEntryDetail) {
        CVXGroup* g = grid_->Groups.GetAt(e.group);
        if (!g) return false;
        section = e.kind == kRowEntryGroupHeader ? static_cast<CVXSection*>(&g->Header)
                                                 : static_cast<CVXSection*>(&g->Footer);
    }
    if (CVXReport* report = grid_->GetOwnerReport()) report->FireSectionFormat(section);
    // Read after the script, which may hide the section or change its height for this one row.
    return section->Visible && section->Height > 0;
}

}  // namespace vexil

namespace vexil {

// Drops the finished layout only; the group states and the report's summary items stay until the
// next pass prepares them anew.
void CvxDetailRowLayout::Clear() {
    rows_.clear();
    spans_.clear();
    currentRow_ = -1;
}

// ---- The grid's layout operations ------------------------------------------------------------

void CVXDetailGrid::PrepareRowLayout() {
    // The rows are about to change, so the row status list has to be built again on its next use.
    rowStatusBuilt_ = false;
    // An expanded cross table takes the place of the row pass; layout_ is not run for it.
    if (isCrossTab_ && crossTab_) {
        crossTab_->Expand();
        return;
    }
    layout_->PrepareRowLayout();
}

void CVXDetailGrid::PrepareForDisplay() {
    if (!isCrossTab_)
        for (int32_t i = 0; i < Groups.GetCount(); ++i) Groups.GetAt(i)->ResetRunState();
    PrepareRowLayout();
}

bool CVXDetailGrid::StartNewGroup(int32_t groupIndex) {
    return layout_->StartNewGroup(groupIndex);
}

bool CVXDetailGrid::StartNewGroup(const CvxVariant& group) {
    if (group.GetKind() == CvxVariant::kText) return layout_->StartNewGroupByName(group.AsString());
    // An empty variant becomes 0, which is below the first group and is therefore reported as
    // unknown.
    return layout_->StartNewGroup(group.IsEmpty() ? 0 : group.AsInteger());
}

void CVXDetailGrid::MoveToRow(int32_t index) {
    layout_->MoveToRow(index);
}

bool CVXDetailGrid::IsRowEntryVisible(int32_t index) {
    return layout_->IsRowEntryVisible(index);
}

void CVXDetailGrid::NoteRowNumbersUsed() {
    layout_->NoteRowNumbersUsed();
}

void CVXDetailGrid::NoteGroupPageNumbersUsed(int32_t groupIndex) {
    // Page groups are accepted here, unlike for row numbers below: they have pages but no rows in
    // the layout. An unknown index is ignored.
    if (CVXGroup* g = Groups.Item(groupIndex)) g->NumberingFlags |= 1;
}

void CVXDetailGrid::NoteGroupRowNumbersUsed(int32_t groupIndex) {
    CVXGroup* g = Groups.Item(groupIndex);
    if (g && !g->PageGroup) g->NumberingFlags |= 2;
}

bool CVXDetailGrid::GetRowNumbersNeeded() const {
    return layout_->GetRowNumbersNeeded();
}

int32_t CVXDetailGrid::GetCurrentRowEntry() const {
    return layout_->GetCurrentRowEntry();
}

void CVXDetailGrid::EnsureDetailRowStatus(CvxDetailRowStatusList& list) {
    // Boxes prepared during the layout may have set the row-number flag without anyone having
    // built the list yet: the built flag, not the row-number flag, says whether it is done.
    // Within the layout pass the rows are not all there yet, and evaluating them would move
    // group recordsets that are being appended to: the list waits for the finished layout.
    if (rowStatusBuilt_ || layout_->IsRunning()) return;
    // Set before the rebuild, so that a call coming back here while the list is being built
    // returns at once.
    rowStatusBuilt_ = true;
    layout_->NoteRowNumbersUsed();
    list.Reset();
    list.Rebuild();
}

}  // namespace vexil
