// Columns generated from the fields of the detail grid's recordset.
#include <algorithm>

#include "core/encodings.h"
#include "core/report.h"
#include "core/strings.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/host.h"
#include "designer/model/parameters.h"
#include "designer/model/recordset.h"
#include "designer/model/textboxes.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace autocolumns_detail {

constexpr int32_t kTextNoFields = 26015;
constexpr int32_t kTextColumnWord = 23008;
constexpr int kMessageInformation = 64;

// The content cell holds exactly one field box bound to a field of that name (case ignored).
bool Matches(CDSColumn& column, const std::u16string& field) {
    CDSColumnContentCell* cell = column.GetContentCell();
    if (!cell || cell->GetControlCount() != 1) return false;
    CDSControl& control = cell->GetControl(0);
    return control.GetControlType() == vxctFieldBox &&
           marvane::StringCompareNoCase(control.GetAttachedFieldName(), field) == 0;
}

// Whether a title cell of the band other than the column's own bears the name (case ignored).
bool NameTaken(const CDSDetailGrid& grid, const CDSColumn& column, const std::u16string& name) {
    const CDSColumnTitle& band = grid.GetTitleBand();
    for (int32_t i = 0; i < band.GetCellCount(); ++i) {
        CDSCellRoot* cell = band.GetCell(i);
        if (cell == column.GetTitleCell()) continue;
        if (marvane::StringCompareNoCase(cell->GetName(), name) == 0) return true;
    }
    return false;
}

// The field name when no other column or title group cell bears it, else the name followed by
// the smallest number from 2 on that is free.
std::u16string FreeColumnName(const CDSDetailGrid& grid, const CDSColumn& column,
                              const std::u16string& field) {
    if (!NameTaken(grid, column, field)) return field;
    for (int32_t n = 2;; ++n) {
        std::u16string name = field + marvane::Utf8ToUtf16(std::to_string(n));
        if (!NameTaken(grid, column, name)) return name;
    }
}

}  // namespace autocolumns_detail

using namespace autocolumns_detail;

bool CDSDetailGrid::AutoGenerateColumns() {
    CDSRecordset& recordset = GetDesignRecordset();
    if (recordset.GetFieldCount() == 0) {
        marvane::ShowLangMessageBox(kTextNoFields, kMessageInformation);
        return false;
    }
    int32_t mode = kAutoGenComplete;
    if (!columns_.empty()) {
        IDesignerHost* host = GetHost();
        IDesignDialogs* dialogs = host ? host->GetDialogs() : nullptr;
        mode = dialogs ? dialogs->ShowAutoGenOptionDialog(kTextColumnWord) : kAutoGenCancelled;
        if (mode < kAutoGenUpdate || mode > kAutoGenSupplement) return false;
    }
    Select(false);
    if (mode == kAutoGenComplete) {
        while (!columns_.empty()) DeleteColumn(*columns_.front(), false);
        while (title_->GetCellCount() > 0)
            DeleteTitleGroupCell(*static_cast<CDSColumnTitleCell*>(title_->GetCell(0)), false);
    }
    // The fields' columns with the names they take, in field order.
    std::vector<std::pair<CDSColumn*, std::u16string>> matched;
    for (size_t f = 0; f < recordset.GetFieldCount(); ++f) {
        CDSField& field = recordset.GetField(f);
        const std::u16string& name = field.GetName();
        CDSColumn* column = nullptr;
        for (auto& c : columns_)
            if (Matches(*c, name)) {
                column = c.get();
                break;
            }
        if (!column) {
            column = &InsertColumn(false);
            CDSColumnContentCell& cell = *column->GetContentCell();
            if (cell.GetControlCount() > 0) cell.GetControl(0).SetDataField(name);
            if (field.IsNumeric() && !cell.FreeCell)
                if (CDSTextBox* box = cell.GetContentBox(); box && box->GetShownTextAlign() != 36) {
                    box->SetTextAlign(vxtaMiddleRight);
                    box->DiscardTextLayoutAndInvalidate();
                }
            column->GetTitleCell()->SetTitleText(name);
        }
        matched.emplace_back(column, name);
    }
    if (mode == kAutoGenUpdate) {
        std::vector<CDSColumn*> doomed;
        for (auto& c : columns_)
            if (std::none_of(matched.begin(), matched.end(),
                             [&](const auto& m) { return m.first == c.get(); }))
                doomed.push_back(c.get());
        for (CDSColumn* column : doomed) DeleteColumn(*column, false);
    }
    // Named once the columns that go are gone, each name free among the others.
    for (auto& [column, name] : matched)
        if (column->GetName() != name) column->SetName(FreeColumnName(*this, *column, name));
    UpdateColumnLayout();
    NotifyHost(kChangeLayout, &columnsNode_);
    NotifyHost(kChangeLayout, title_.get());
    NotifyHost(kChangeLayout, content_.get());
    return true;
}

}  // namespace vexil
