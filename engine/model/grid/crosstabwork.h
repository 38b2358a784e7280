// The working state of one cross-table expansion (engine/model/crosstab*.cpp only): the resolved
// settings, the analysis of the template grid, the value items, the lists of generated fields
// and the record map that the structure phase builds and the row fill reads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model/expr/expressions.h"

namespace vexil {

class CVXBarcode;
class CVXColumn;
class CVXColumnTitleCell;
class CVXControl;
class CVXField;
class CVXRecordset;
class CVXTextBox;
class CvxRecordStore;

// Column classes of the template grid, by position; also the classes of title copies.
enum : int32_t {
    kCrossList = 0,
    kCrossData = 1,
    kCrossSubtotal = 2,
    kCrossTotal = 3,
};

// The column lists of the work state, in the order of the settings.
enum : int32_t {
    kListHPercent = 0,
    kListVPercent = 1,
    kListTotalHPercent = 2,
    kListTotalVPercent = 3,
    kListTotalExclude = 4,
};

// The flags a column gives the values it shows, in the layout of a value item.
struct CrossColumnFlags {
    int32_t totalAggregates = 0;
    int32_t subtotalAggregates = 0;
    int32_t percentFlags = 0;
    // A total column listed in TotalExcludeColumns: its values add nothing.
    bool excluded = false;
};

// Where a copied content cell goes and what its group copies need.
struct CrossCellTarget {
    const CVXColumn* templateColumn = nullptr;
    CVXColumn* generatedColumn = nullptr;
    // GroupAutoSum for a column with a suffix.
    bool groupSum = false;
    bool totals = false;
    // The column shows a horizontal share.
    bool horizontal = false;
};

// One value the items repeat: a field of the template recordset, or a barcode whose text is
// the value.
struct CrossValueItem {
    int32_t totalAggregates = 0;
    int32_t subtotalAggregates = 0;
    int32_t percentFlags = 0;
    // The first position of the item's fields in a horizontal item's block.
    int32_t slot = 0;
    double rowSum = 0;
    double grandTotal = 0;
    CVXField* field = nullptr;
    CVXBarcode* barcode = nullptr;
    std::u16string baseName;
    // A barcode's text, parsed against the template recordset.
    std::unique_ptr<CvxMemoText> barcodeText;

    bool IsNumeric() const { return (percentFlags & 0x40) != 0; }
    // A new field of the generated recordset: a copy of the source field (Float when it is
    // numeric), or a field of the default type for a barcode; named, without database name.
    CVXField* CreateGeneratedField(CVXRecordset& recordset, const std::u16string& name) const;
};

// One level of a data title's merge chain.
struct TitleMergeEntry {
    bool present = false;
    CVXColumnTitleCell* generated = nullptr;
    CVXTextBox* control = nullptr;
    std::u16string saved;
};

// The records of one horizontal item in the record order.
struct CrossItemSpan {
    int32_t firstOffset = 0;
    int32_t lastOffset = 0;
};

struct CrossTabWork {
    // Resolved settings.
    std::vector<CVXField*> hFields;
    std::vector<CVXField*> vFields;
    std::vector<CVXField*> disabledFields;
    // The five column lists: HPercentColumns, VPercentColumns, TotalHPercentColumns,
    // TotalVPercentColumns, TotalExcludeColumns.
    std::vector<const CVXColumn*> columnLists[5];

    // The template analysis: column bounds, title ranges (1-based top-level indexes, 0 for
    // none) and the subtotal depth.
    int32_t listCols = 0;
    int32_t lastData = -1;
    int32_t lastSub = -1;
    int32_t firstDataTitle = 0;
    int32_t lastDataTitle = 0;
    int32_t firstSubtotalTitle = 0;
    int32_t lastSubtotalTitle = 0;
    int32_t firstTotalTitle = 0;
    int32_t subtotalDepth = 0;
    int32_t dataLeafCount = 0;
    std::unordered_map<const CVXColumn*, int32_t> positions;
    std::unordered_map<std::u16string, const CVXColumn*> columnsByName;

    // Value items in the order found, and the width of one horizontal item's block.
    std::vector<std::unique_ptr<CrossValueItem>> valueItems;
    std::unordered_map<const CVXField*, CrossValueItem*> itemsByField;
    int32_t itemWidth = 0;

    // The horizontal items: the record order, each item's first and last record, and the
    // record map (record offset, item index) sorted by offset after the structure phase.
    std::vector<int32_t> recordOrder;
    std::vector<CrossItemSpan> itemSpans;
    std::vector<std::pair<int32_t, int32_t>> recordMap;

    // Generated fields: item blocks then the totals; the totals while the items are made; the
    // label fields per item; subtotals; the field copy pairs (template, generated).
    std::vector<CVXField*> valueFields;
    std::vector<CVXField*> totalFields;
    std::vector<CVXField*> labelFields;
    std::vector<int32_t> subtotalList;
    std::vector<CVXField*> subtotalFields;
    std::vector<std::pair<CVXField*, CVXField*>> copyPairs;
    // The generated fields by name, ASCII letters folded.
    std::unordered_map<std::u16string, CVXField*> generatedByName;

    // The merge chain of each data title (by its 1-based top-level index), level by level.
    std::map<int32_t, std::vector<TitleMergeEntry>> mergeChains;

    // A calendar: whether the generated grid's last group is the month group, and the number
    // of groups outside it.
    bool monthGroup = false;
    int32_t outerGroups = 0;

    // Per (item, value item), item-major: every value the item received over all rows.
    std::vector<double> columnTotals;
};

// The column a group control is aligned to: AlignColumn, else AlignColumnEx.
const std::u16string& AlignedName(const CVXControl& control);
// The name with ASCII letters folded to lower case.
std::u16string FoldCrossName(const std::u16string& name);
// The aggregate bits a summary function adds to a set (the sum and its own).
int32_t CrossSummaryAggregates(int32_t summaryFun);
// The number of fields of an item's row totals (0 without total aggregates) and of one of its
// subtotals, percentages included.
size_t CrossTotalWidth(const CrossValueItem& item);
size_t CrossSubtotalWidth(const CrossValueItem& item);
// Puts (record offset, value) pairs in offset order, pairs of one offset in their order.
void SortByRecordOffset(std::vector<std::pair<int32_t, int32_t>>& pairs);
// The walks over the records in a sorted order reach them at random places: each asks for the
// record this many steps ahead while it reads the current one.
inline constexpr size_t kCrossPrefetchDistance = 8;
void PrefetchCrossRecord(const CvxRecordStore& store, int32_t offset);
// Whether the record offset lies in an item-add range [begin, end) (unset: begin -1).
// The icon of the cross table's messages to the user.
inline constexpr int kInformationIcon = 64;

inline bool InCrossRange(int32_t offset, int32_t begin, int32_t end) {
    return begin >= 0 && offset >= begin && offset < end;
}

}  // namespace vexil
