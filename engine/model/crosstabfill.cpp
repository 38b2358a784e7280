// The rows of a cross table's generated grid: one generated record per combination of the
// vertical cross fields, holding every horizontal item's values and the row totals. The template
// records are walked once in their (vertically sorted) order; each record finds its item by
// bisection in the record map, and the column totals live in one array.
#include <algorithm>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/crosstab.h"
#include "engine/model/crosstabwork.h"
#include "engine/model/detailgrid.h"

namespace vexil {

namespace {

// The aggregate bits after the sum, in the order of their fields.
constexpr int32_t kAggregateOrder[] = {kCrossAggAverage, kCrossAggAverageNonEmpty, kCrossAggCount,
                                       kCrossAggCountNonEmpty, kCrossAggMinimum, kCrossAggMaximum};

// The bounds the smallest and largest item values start from.
constexpr double kNoMinimum = 9e30;
constexpr double kNoMaximum = -9e30;

}  // namespace

void CVXCrossTab::FillRows() {
    CrossTabWork& w = *work_;
    CVXRecordset& source = *grid_->GetRecordset();
    CvxRecordStore* store = source.GetStore();
    if (!store) return;
    if (VResort) {
        std::vector<VXSortEntry> entries;
        for (CVXField* f : w.vFields) entries.push_back({f, VSortAsc, true});
        for (CVXField* f : w.hFields) entries.push_back({f, VSortAsc, true});
        if (!entries.empty()) store->SortRecords(entries);
    }
    const size_t valueCount = w.valueItems.size();
    w.columnTotals.assign(static_cast<size_t>(itemCounter_) * valueCount, 0.0);
    for (auto& item : w.valueItems) item->grandTotal = 0;
    const std::vector<int32_t>& order = store->GetIterationList();
    bool first = true;
    for (size_t r = 0; r < order.size(); ++r) {
        const int32_t offset = order[r];
        if (InCrossRange(offset, hBegin_, hEnd_)) continue;
        store->LoadRecordAt(offset);
        bool newRow = first;
        for (size_t k = w.vFields.size(); !newRow && k-- > 0;)
            newRow = w.vFields[k]->IsChangedFromSaved();
        if (newRow) {
            first = false;
            for (CVXField* f : w.vFields) {
                f->SaveNullState();
                f->GetHelper()->SaveValue();
            }
            FinishRow();
            generatedRecordset_->BeginAppendRecord();
            for (const auto& [from, to] : w.copyPairs) to->CopyValueFrom(*from);
            for (auto& item : w.valueItems) item->rowSum = 0;
        }
        auto found = std::lower_bound(w.recordMap.begin(), w.recordMap.end(),
                                      std::pair<int32_t, int32_t>{offset, INT32_MIN});
        if (found != w.recordMap.end() && found->first == offset) AccumulateRecord(found->second);
    }
    FinishRow();
}

void CVXCrossTab::AccumulateRecord(int32_t item) {
    CrossTabWork& w = *work_;
    const size_t i = static_cast<size_t>(item);
    const size_t labels = w.hFields.size();
    for (size_t k = 0; k < labels; ++k) {
        CVXField* label = w.labelFields[i * labels + k];
        if (label->IsNull()) label->CopyValueFrom(*w.hFields[k]);
    }
    const size_t valueCount = w.valueItems.size();
    const size_t block = i * static_cast<size_t>(w.itemWidth);
    for (size_t v = 0; v < valueCount; ++v) {
        CrossValueItem& value = *w.valueItems[v];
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
                if (!text.empty()) target->SetAsString(text);
            }
        }
    }
}

void CVXCrossTab::FinishRow() {
    if (!generatedRecordset_->IsAppending()) return;
    CrossTabWork& w = *work_;
    // The row totals follow the item blocks.
    size_t cursor = static_cast<size_t>(itemCounter_) * static_cast<size_t>(w.itemWidth);
    for (auto& item : w.valueItems) {
        if (item->totalAggregates == 0) continue;
        WriteAggregates(0, itemCounter_ - 1, *item, item->totalAggregates, item->rowSum, cursor);
        if (item->percentFlags & kCrossPctTotalHorizontal) w.valueFields[cursor++]->SetAsFloat(1);
        // The vertical share of the total is known once every row is made.
        if (item->percentFlags & kCrossPctTotalVertical) ++cursor;
        item->grandTotal += item->rowSum;
    }
    generatedRecordset_->DoPost();
}

void CVXCrossTab::WriteAggregates(int32_t first, int32_t last, const CrossValueItem& item,
                                  int32_t aggregates, double value, size_t& cursor) {
    CrossTabWork& w = *work_;
    w.valueFields[cursor++]->SetAsFloat(value);
    if (aggregates == 0) return;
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
        CVXField* f = w.valueFields[cursor++];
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
