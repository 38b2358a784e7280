// The rows of a cross table's generated grid: one generated record per combination of the
// vertical cross fields, holding every horizontal item's values and the row totals. The template
// records are walked once in their (vertically sorted) order; each record finds its item by
// bisection in the record map, and the column totals live in one array.
#include <algorithm>

#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/crosstabwork.h"
#include "engine/model/grid/detailgrid.h"
#include "include/vexil/enums.h"

namespace vexil {

namespace {

// The aggregate bits after the sum, in the order of their fields.
constexpr int32_t kAggregateOrder[] = {kCrossAggAverage, kCrossAggAverageNonEmpty, kCrossAggCount,
                                       kCrossAggCountNonEmpty, kCrossAggMinimum, kCrossAggMaximum};

// The bounds the smallest and largest item values start from.
constexpr double kNoMinimum = 9e30;
// WriteAggregates takes a bound that is still at its start to mean that no item had a value: it
// writes the minimum only when it fell below 9e30 and the maximum only when it rose above -9e30.
// The comparisons are strict, so both tests must use the same constants as the starts.
constexpr double kNoMaximum = -9e30;

// Lets sums and shares read an item without values as 0, while the field itself stays null for the
// non-empty counts and averages.
double ValueOrZero(const CVXField& field) {
    return field.IsNull() ? 0 : field.GetAsFloat();
}

// A share of a whole: null when the whole is 0.
void SetShare(CVXField& field, double part, double whole) {
    if (whole == 0)
        field.Clear();
    else
        field.SetAsFloat(part / whole);
}

// Counts the bits of the mask that get a field of their own after the sum. Bits outside
// kAggregateOrder are ignored, so the result agrees with the number of fields WriteAggregates
// writes after the sum.
int32_t AggregateCount(int32_t aggregates) {
    int32_t n = 0;
    for (int32_t bit : kAggregateOrder) n += (aggregates & bit) ? 1 : 0;
    return n;
}

}  // namespace

// Fields one value item takes in the row totals: the sum, its aggregates, then the horizontal and
// the vertical share. Average and count with both shares make 1 + 2 + 1 + 1 = 5. FinishRow lays
// the fields out in this order and ComputeVerticalPercents finds them again by this width, so the
// two and this sum must change together.
size_t CrossTotalWidth(const CrossValueItem& item) {
    if (item.totalAggregates == 0) return 0;
    return 1 + static_cast<size_t>(AggregateCount(item.totalAggregates)) +
           ((item.percentFlags & kCrossPctTotalHorizontal) ? 1 : 0) +
           ((item.percentFlags & kCrossPctTotalVertical) ? 1 : 0);
}

// Unlike the totals, there is no zero case: FinishRow writes a subtotal sum for every value item,
// so even an item with no subtotal aggregates and no shares takes one field in each subtotal
// block.
size_t CrossSubtotalWidth(const CrossValueItem& item) {
    return 1 + static_cast<size_t>(AggregateCount(item.subtotalAggregates)) +
           ((item.percentFlags & kCrossPctSubtotalHorizontal) ? 1 : 0) +
           ((item.percentFlags & kCrossPctSubtotalVertical) ? 1 : 0);
}

// Offsets are not negative: a radix sort of 11-bit digits orders them in three passes over the
// pairs, where a comparison sort of hundreds of thousands of records takes about twenty.
void SortByRecordOffset(std::vector<std::pair<int32_t, int32_t>>& pairs) {
    if (pairs.size() < 2) return;
    constexpr int kDigitBits = 11;
    constexpr uint32_t kDigitMask = (1u << kDigitBits) - 1;
    std::vector<std::pair<int32_t, int32_t>> moved(pairs.size());
    // Each pass places the pairs by one digit, from the lowest up, at shifts 0, 11 and 22. Every
    // pass is stable, so pairs equal in the present digit keep the order the lower digits gave
    // them, and pairs with the same offset keep their original order.
    for (int shift = 0; shift < 32; shift += kDigitBits) {
        auto digit = [shift](const std::pair<int32_t, int32_t>& e) {
            return (static_cast<uint32_t>(e.first) >> shift) & kDigitMask;
        };
        std::vector<size_t> start(size_t{1} << kDigitBits, 0);
        for (const auto& e : pairs) ++start[digit(e)];
        // When the first pair's digit counts for all the pairs, the pass would move nothing. Small
        // offsets therefore skip the high digits: below 2048 only the lowest pass does any work.
        if (start[digit(pairs.front())] == pairs.size()) continue;  // one digit throughout
        size_t sum = 0;
        // Turns the counts into the first target position of each digit: counts 2, 0, 3 become 0,
        // 2, 2 with a sum of 5. The next loop then advances each position as it places a pair.
        for (size_t& s : start) sum += std::exchange(s, sum);
        for (const auto& e : pairs) moved[start[digit(e)]++] = e;
        pairs.swap(moved);
    }
}

void PrefetchCrossRecord(const CvxRecordStore& store, int32_t offset) {
    // The caller passes offsets from further down the iteration list, so the bounds are tested
    // here before an address is formed from one.
    if (offset < 0 || offset >= store.GetDataEnd()) return;
    const uint8_t* record = store.GetData() + offset;
    __builtin_prefetch(record);
    __builtin_prefetch(record + 32);  // a record that crosses into the next cache line
}

namespace {

// The item of each record of the fill order (-1 for none): the records in offset order walked
// beside the record map, which is in offset order too. A bisection of the map for each record
// would wander over all of it and miss the caches on large tables.
std::vector<int32_t> ItemsInFillOrder(const std::vector<int32_t>& order,
                                      const std::vector<std::pair<int32_t, int32_t>>& map) {
    std::vector<std::pair<int32_t, int32_t>> byOffset(order.size());
    for (size_t k = 0; k < order.size(); ++k) byOffset[k] = {order[k], static_cast<int32_t>(k)};
    SortByRecordOffset(byOffset);
    std::vector<int32_t> items(order.size(), -1);
    size_t m = 0;
    for (const auto& [offset, k] : byOffset) {
        // The map position only moves forward, which is what needs both sides in ascending offset
        // order. It stays on a match, so a repeated offset in the fill order would find the same
        // item again.
        while (m < map.size() && static_cast<uint32_t>(map[m].first) < static_cast<uint32_t>(offset))
            ++m;
        if (m < map.size() && map[m].first == offset) items[static_cast<size_t>(k)] = map[m].second;
    }
    return items;
}

}  // namespace

// A row stays in append state while its records are accumulated and is finished when the next row
// starts or the walk ends. Sums by row, by column and over the whole table grow during the walk;
// the vertical shares need the complete ones, so they come last.
void CVXCrossTab::FillRows() {
    CrossTabWork& w = *work_;
    CVXRecordset& source = *grid_->GetRecordset();
    CvxRecordStore* store = source.GetStore();
    if (!store) return;
    // Rows are told apart by comparing each record with the one that started the row, so records
    // of one combination must be neighbours; a combination that returns later in the order would
    // start a second row.
    if (VResort) {
        std::vector<VXSortEntry> entries;
        for (CVXField* f : w.vFields) entries.push_back({f, VSortAsc, true});
        for (CVXField* f : w.hFields) entries.push_back({f, VSortAsc, true});
        if (!entries.empty()) store->SortRecords(entries);
    }
    const size_t valueCount = w.valueItems.size();
    // One sum for each item and value item, at item * valueCount + value; AccumulateRecord adds to
    // it and ComputeVerticalPercents divides by it.
    w.columnTotals.assign(static_cast<size_t>(itemCounter_) * valueCount, 0.0);
    for (auto& item : w.valueItems) item->grandTotal = 0;
    // Taken after the sort, which may change the order. itemAt is indexed by position in this same
    // list, so the two must come from one state of the store.
    const std::vector<int32_t>& order = store->GetIterationList();
    const std::vector<int32_t> itemAt = ItemsInFillOrder(order, w.recordMap);
    // The budget of generated cells: the rows past it are not made.
    const int64_t rowCells = std::max<int64_t>(generatedRecordset_->GetFields().Count(), 1);
    // With a budget of 1000 cells and 40 fields a row, 25 rows are allowed. The lower bound of 1
    // keeps a first row even when a single row is wider than the budget.
    const int64_t mostRows = std::max<int64_t>(GetCrossTabLimits().maxGeneratedCells / rowCells, 1);
    int64_t rows = 0;
    bool first = true;
    for (size_t r = 0; r < order.size(); ++r) {
        const int32_t offset = order[r];
        if (r + kCrossPrefetchDistance < order.size())
            PrefetchCrossRecord(*store, order[r + kCrossPrefetchDistance]);
        // Tested before the record is loaded: a record in this range neither starts a row nor adds
        // to one.
        if (InCrossRange(offset, hBegin_, hEnd_)) continue;
        store->LoadRecordAt(offset);
        // The first record used starts a row whatever values the fields had saved before. The
        // comparison then runs from the last vertical field back, since in sorted order the
        // innermost field tends to change first. Without vertical fields nothing ever changes and
        // the whole table is one row.
        bool newRow = first;
        for (size_t k = w.vFields.size(); !newRow && k-- > 0;)
            newRow = w.vFields[k]->IsChangedFromSaved();
        if (newRow) {
            // Checked before the new row touches anything, so leaving the loop here keeps the last
            // allowed row in append state with its sums intact, and the FinishRow after the loop
            // completes it.
            if (rows == mostRows) {
                marvane::ShowMessageBoxIfAllowed(
                    marvane::StringFormat(u"The cross table's rows of %d values each would pass "
                                          u"the %d generated cells allowed (the budget "
                                          u"CrossTab.MaxGeneratedCells); it shows its first %d "
                                          u"rows.",
                                          static_cast<int>(std::min<int64_t>(rowCells, INT32_MAX)),
                                          static_cast<int>(std::min<int64_t>(
                                              GetCrossTabLimits().maxGeneratedCells, INT32_MAX)),
                                          static_cast<int>(mostRows)),
                    kInformationIcon);
                break;
            }
            ++rows;
            first = false;
            for (CVXField* f : w.vFields) {
                f->SaveNullState();
                f->GetHelper()->SaveValue();
            }
            // The row before must be finished here: FinishRow reads each item's rowSum, which is
            // reset below, and posts the record before a new one is appended. On the first row
            // there is nothing to finish and the call returns at once.
            FinishRow();
            generatedRecordset_->BeginAppendRecord();
            for (const auto& [from, to] : w.copyPairs) to->CopyValueFrom(*from);
            for (auto& item : w.valueItems) item->rowSum = 0;
        }
        // A record without an item may still have started a row; it just adds no values to it.
        if (itemAt[r] >= 0) AccumulateRecord(itemAt[r]);
    }
    FinishRow();
    ComputeVerticalPercents();
}

// Adds the loaded source record to one item's block in the row being appended. The caller must
// have loaded the record and begun the row, as the values are read through the source fields.
void CVXCrossTab::AccumulateRecord(int32_t item) {
    CrossTabWork& w = *work_;
    const size_t i = static_cast<size_t>(item);
    const size_t labels = w.hFields.size();
    for (size_t k = 0; k < labels; ++k) {
        CVXField* label = w.labelFields[i * labels + k];
        // The first record of an item sets its labels and later ones leave them. FillCalendarRows
        // relies on this: it writes the labels from the day beforehand, and the records keep them.
        if (label->IsNull()) label->CopyValueFrom(*w.hFields[k]);
    }
    const size_t valueCount = w.valueItems.size();
    const size_t block = i * static_cast<size_t>(w.itemWidth);
    for (size_t v = 0; v < valueCount; ++v) {
        CrossValueItem& value = *w.valueItems[v];
        // Blocks lie one after another, itemWidth fields each, with the value at its slot: for
        // item 2, width 3 and slot 1 the index is 2 * 3 + 1 = 7.
        CVXField* target = w.valueFields[block + static_cast<size_t>(value.slot)];
        if (value.IsNumeric()) {
            // A null value adds nothing and leaves an item without values null.
            if (value.field->IsNull()) continue;
            const double x = value.field->GetAsFloat();
            target->SetAsFloat((target->IsNull() ? 0 : target->GetAsFloat()) + x);
            value.rowSum += x;
            w.columnTotals[i * valueCount + v] += x;
        } else if (target->IsNull()) {
            // A text keeps the first non-empty text of the item in the row.
            if (value.field) {
                target->CopyValueFrom(*value.field);
            } else if (value.barcodeText) {
                const std::u16string text = value.barcodeText->BuildText();
                // An empty text leaves the field null, so a later record of the same item in this
                // row can still supply one.
                if (!text.empty()) target->SetAsString(text);
            }
        }
    }
}

// Writes what depends on the complete row, then posts it: row totals, horizontal shares and
// subtotals. The vertical shares get their place skipped here and are filled by
// ComputeVerticalPercents.
void CVXCrossTab::FinishRow() {
    if (!generatedRecordset_->IsAppending()) return;
    CrossTabWork& w = *work_;
    const size_t width = static_cast<size_t>(w.itemWidth);
    // The row totals follow the item blocks.
    size_t cursor = static_cast<size_t>(itemCounter_) * width;
    // A calendar has no totals.
    const bool totals = HCrossPeriodType != vxptCalendar;
    for (auto& item : w.valueItems) {
        if (!totals || item->totalAggregates == 0) continue;
        WriteAggregates(0, itemCounter_ - 1, *item, item->totalAggregates, item->rowSum,
                        w.valueFields, cursor);
        if (item->percentFlags & kCrossPctTotalHorizontal) w.valueFields[cursor++]->SetAsFloat(1);
        // The vertical share of the total is known once every row is made.
        if (item->percentFlags & kCrossPctTotalVertical) ++cursor;
        // Grows once for each finished row and is the whole that the vertical shares of the row
        // totals are divided by.
        item->grandTotal += item->rowSum;
    }
    // Each item's share of the row sum; its field follows the value's own.
    for (int32_t i = 0; i < itemCounter_; ++i) {
        for (auto& item : w.valueItems) {
            if (!(item->percentFlags & kCrossPctHorizontal)) continue;
            const size_t at = static_cast<size_t>(i) * width + static_cast<size_t>(item->slot);
            SetShare(*w.valueFields[at + 1], ValueOrZero(*w.valueFields[at]), item->rowSum);
        }
    }
    // Subtotals over their runs of items, each with its aggregates and its share of the row.
    size_t subCursor = 0;
    int32_t first = 0;
    // The list holds the last item of each run: {2, 5} gives subtotals over items 0 to 2 and 3 to
    // 5. Each run starts right after the one before it.
    for (int32_t last : w.subtotalList) {
        for (auto& item : w.valueItems) {
            double sum = 0;
            for (int32_t i = first; i <= last; ++i)
                sum += ValueOrZero(*w.valueFields[static_cast<size_t>(i) * width +
                                                  static_cast<size_t>(item->slot)]);
            WriteAggregates(first, last, *item, item->subtotalAggregates, sum, w.subtotalFields,
                            subCursor);
            if (item->percentFlags & kCrossPctSubtotalHorizontal)
                SetShare(*w.subtotalFields[subCursor++], sum, item->rowSum);
            // The field is skipped but still counted, because the next value item's block must
            // start where CrossSubtotalWidth puts it.
            if (item->percentFlags & kCrossPctSubtotalVertical) ++subCursor;
        }
        first = last + 1;
    }
    generatedRecordset_->DoPost();
}

// Goes over the posted rows again to write each value's share of its column. It must run after the
// last FinishRow, when columnTotals and grandTotal are complete.
void CVXCrossTab::ComputeVerticalPercents() {
    CrossTabWork& w = *work_;
    int32_t flags = 0;
    for (const auto& item : w.valueItems) flags |= item->percentFlags;
    if (!(flags & (kCrossPctVertical | kCrossPctTotalVertical | kCrossPctSubtotalVertical))) return;
    const size_t width = static_cast<size_t>(w.itemWidth);
    const size_t valueCount = w.valueItems.size();
    // Where each value item's row-total sum and subtotal sum fields lie.
    std::vector<size_t> totalAt(valueCount, SIZE_MAX);
    // Rebuilds the layout FinishRow wrote with its cursors. With 4 items of width 3 the totals
    // begin at field 12; if the first value's total is 2 wide, the second's sum lies at 14.
    // SIZE_MAX marks a value item without totals.
    std::vector<size_t> subtotalAt(valueCount);
    size_t cursor = static_cast<size_t>(itemCounter_) * width;
    size_t subtotalWidth = 0;
    for (size_t v = 0; v < valueCount; ++v) {
        const CrossValueItem& item = *w.valueItems[v];
        if (item.totalAggregates != 0) {
            totalAt[v] = cursor;
            cursor += CrossTotalWidth(item);
        }
        subtotalAt[v] = subtotalWidth;
        subtotalWidth += CrossSubtotalWidth(item);
    }
    const size_t subtotals = w.subtotalList.size();
    const int32_t rows = generatedRecordset_->GetRecordCount();
    // The fill keeps no column sums for subtotals, so they take a pass of their own: each must
    // cover all rows before the first share can be divided by it.
    std::vector<double> subtotalColumns(subtotals * valueCount, 0.0);
    if (flags & kCrossPctSubtotalVertical) {
        for (int32_t r = 0; r < rows; ++r) {
            generatedRecordset_->MoveToRecord(r);
            for (size_t k = 0; k < subtotals; ++k)
                for (size_t v = 0; v < valueCount; ++v)
                    subtotalColumns[k * valueCount + v] +=
                        ValueOrZero(*w.subtotalFields[k * subtotalWidth + subtotalAt[v]]);
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        generatedRecordset_->MoveToRecord(r);
        generatedRecordset_->SetEditState();
        for (int32_t i = 0; i < itemCounter_; ++i) {
            for (size_t v = 0; v < valueCount; ++v) {
                const CrossValueItem& item = *w.valueItems[v];
                if (!(item.percentFlags & kCrossPctVertical)) continue;
                const size_t at = static_cast<size_t>(i) * width + static_cast<size_t>(item.slot);
                // The shares follow the value, the horizontal one first: the vertical share is the
                // second field after the value if both exist, otherwise the first.
                const size_t share = at + ((item.percentFlags & kCrossPctHorizontal) ? 2 : 1);
                SetShare(*w.valueFields[share], ValueOrZero(*w.valueFields[at]),
                         w.columnTotals[static_cast<size_t>(i) * valueCount + v]);
            }
        }
        for (size_t k = 0; k < subtotals; ++k) {
            for (size_t v = 0; v < valueCount; ++v) {
                const CrossValueItem& item = *w.valueItems[v];
                if (!(item.percentFlags & kCrossPctSubtotalVertical)) continue;
                const size_t at = k * subtotalWidth + subtotalAt[v];
                // The vertical share closes its block. With sum, average and both shares the block
                // is 4 wide, and the share lies 3 after the sum.
                const size_t share = at + CrossSubtotalWidth(item) - 1;
                SetShare(*w.subtotalFields[share], ValueOrZero(*w.subtotalFields[at]),
                         subtotalColumns[k * valueCount + v]);
            }
        }
        for (size_t v = 0; v < valueCount; ++v) {
            const CrossValueItem& item = *w.valueItems[v];
            if (!(item.percentFlags & kCrossPctTotalVertical) || totalAt[v] == SIZE_MAX) continue;
            const size_t share = totalAt[v] + CrossTotalWidth(item) - 1;
            SetShare(*w.valueFields[share], ValueOrZero(*w.valueFields[totalAt[v]]), item.grandTotal);
        }
        generatedRecordset_->DoPost();
    }
}

// Writes the sum and the chosen aggregates of items first to last in the current row, moving the
// caller's cursor past them. For value 12 over 5, null, 7, null: the average is 12 / 4 = 3, the
// non-empty average 12 / 2 = 6, the counts 4 and 2, the minimum 5 and the maximum 7.
void CVXCrossTab::WriteAggregates(int32_t first, int32_t last, const CrossValueItem& item,
                                  int32_t aggregates, double value,
                                  const std::vector<CVXField*>& out, size_t& cursor) {
    CrossTabWork& w = *work_;
    out[cursor++]->SetAsFloat(value);
    if (aggregates == 0) return;
    // A table without items passes last = -1, which gives n = 0 here and keeps the average from
    // dividing by it.
    const int32_t n = std::max(0, last - first + 1);
    int32_t nonEmpty = 0;
    double minimum = kNoMinimum;
    double maximum = kNoMaximum;
    const size_t width = static_cast<size_t>(w.itemWidth);
    for (int32_t i = first; i <= last; ++i) {
        const CVXField* f = w.valueFields[static_cast<size_t>(i) * width + static_cast<size_t>(item.slot)];
        if (f->IsNull()) continue;
        ++nonEmpty;
        const double x = f->GetAsFloat();
        minimum = std::min(minimum, x);
        maximum = std::max(maximum, x);
    }
    for (int32_t bit : kAggregateOrder) {
        if (!(aggregates & bit)) continue;
        // The cursor moves for each chosen aggregate even if nothing is written to its field
        // below, so a run without values does not shift the fields after it.
        CVXField* f = out[cursor++];
        switch (bit) {
            case kCrossAggAverage:
                if (n > 0) f->SetAsFloat(value / n);
                break;
            case kCrossAggAverageNonEmpty:
                if (nonEmpty > 0) f->SetAsFloat(value / nonEmpty);
                break;
            case kCrossAggCount:
                f->SetAsFloat(n);
                break;
            case kCrossAggCountNonEmpty:
                f->SetAsFloat(nonEmpty);
                break;
            case kCrossAggMinimum:
                if (minimum < kNoMinimum) f->SetAsFloat(minimum);
                break;
            case kCrossAggMaximum:
                if (maximum > kNoMaximum) f->SetAsFloat(maximum);
                break;
            default:
                break;
        }
    }
}

}  // namespace vexil
