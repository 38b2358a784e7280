// A recordset's part in a report run: fetching its records (FetchRecord event, then its own
// query through a data source) and splitting the records of a grid whose content row grows to
// the next row into one record per text line.
#include <algorithm>
#include <string>
#include <vector>

#include "core/strings.h"
#include "engine/data/datasource.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"

namespace vexil {

// ---- Fetching ---------------------------------------------------------------------------------

namespace {

// The recordset's own string wins over the report's, which may itself come from an outer report.
// The result points into the string setting that supplied it, so it holds only while that setting
// is unchanged; it is null when neither gives one.
const char16_t* ConnectionInEffect(const CVXRecordset& rs) {
    if (!rs.ConnectionString.empty()) return rs.ConnectionString.c_str();
    CVXReport* report = rs.GetOwnerReport();
    return report ? report->FindConnectionString() : nullptr;
}

}  // namespace

// Tells only that both texts are present: a connection that cannot be opened still counts as a
// query.
bool CVXRecordset::HasQuery() const {
    const char16_t* connection = ConnectionInEffect(*this);
    return connection && *connection && !QuerySQL.empty();
}

// A failed pull is silent here unless the report has AbortOnError set, in which case
// PullDataSource throws. An empty connection gives a null source, which PullDataSource also treats
// as a failure.
void CVXRecordset::RunQuery() {
    const char16_t* connection = ConnectionInEffect(*this);
    // The texts are copied: the data source borrows them while handlers may change the settings.
    const std::u16string connectionText = connection ? connection : u"";
    const std::u16string query = QuerySQL;
    // Declared after the two texts, so it is destroyed before them.
    std::unique_ptr<CvxDataSourceBase> source =
        CreateDataSource(this, false, connectionText.c_str(), query.c_str());
    PullDataSource(source.get(), GetOwnerReport());
}

// Runs the query alone: no FetchRecord event is fired and DataFetched is left as it was. SkipQuery
// is ignored while a designer hosts the report, as in FetchData.
void CVXRecordset::OpenQueryData() {
    CVXReport* report = GetOwnerReport();
    if (SkipQuery && !(report && report->FindHostingDesigner())) return;
    if (HasQuery()) RunQuery();
}

// Records come from one of three places, tried in order: those already present, the program's
// handler, the recordset's own query. The event's second argument is true on the first firing of a
// fetch that starts without data and false on the others.
void CVXRecordset::FetchData() {
    CVXReport* report = GetOwnerReport();
    if (!report) return;
    // Records present before the fetch count as fetched, so the query does not add its rows to
    // them.
    if (report->DataFetched || GetRecordCount() > 0) {
        report->DataFetched = true;
        report->FireFetchRecord(this, false);
        return;
    }
    const bool designer = report->FindHostingDesigner() != nullptr;
    if (!designer) {
        // The program's handler gets the first chance to supply the records.
        report->FireFetchRecord(this, true);
        // Records from the handler replace the query, and the event is not fired a second time.
        if (GetRecordCount() > 0) {
            report->DataFetched = true;
            return;
        }
    }
    if ((designer || !SkipQuery) && HasQuery()) {
        RunQuery();
        // Set even when the query gave no rows or failed quietly; an exception from RunQuery
        // leaves it unset.
        report->DataFetched = true;
    }
    // Under a designer this is the first firing, after the query; otherwise it is the second.
    report->FireFetchRecord(this, designer);
}

// ---- Row splitting ----------------------------------------------------------------------------

struct CVXRecordset::RowSplitState {
    // `lines` holds start and length ranges into `text`, so the two must be refreshed together.
    struct LineEntry {
        CVXField* field;
        CVXColumn* column;
        std::u16string text;
        std::vector<VXTextLine> lines;
    };
    // A field whose value is repeated on each record made from the original one.
    struct CopyEntry {
        CVXField* field;
        CvxVariant value;
    };
    std::vector<LineEntry> lines;
    std::vector<CopyEntry> copies;
};

// Defined here because RowSplitState is complete only in this file, and deleting it needs the full
// type.
void CVXRecordset::RowSplitDeleter::operator()(RowSplitState* state) const {
    delete state;
}

namespace {

// Names that match no field arrive as null and are dropped, as are repeats.
void AddUsedField(std::vector<CVXField*>& used, CVXField* field) {
    if (field && std::find(used.begin(), used.end(), field) == used.end()) used.push_back(field);
}

// The fields the content row shows: a plain cell's data field, and in a free cell the fields of
// field and picture boxes and those the memo texts of memo boxes and barcodes refer to.
void CollectContentRowFields(CVXDetailGrid& grid, CVXRecordset& rs, std::vector<CVXField*>& used) {
    CVXReport* report = rs.GetOwnerReport();
    for (int32_t i = 0; i < grid.Columns.GetCount(); ++i) {
        CVXColumnContentCell* cell = grid.Columns.GetAt(i)->GetContentCell();
        if (!cell) continue;
        if (!cell->GetFreeCell()) {
            AddUsedField(used, rs.FieldByName(cell->GetDataField().c_str()));
            continue;
        }
        for (int32_t k = 0; k < cell->Controls.GetCount(); ++k) {
            CVXControl* control = cell->Controls.GetAt(k);
            if (CVXFieldBox* box = control->AsFieldBox()) {
                AddUsedField(used, rs.FieldByName(box->DataField.c_str()));
            } else if (CVXPictureBox* picture = control->AsPictureBox()) {
                AddUsedField(used, rs.FieldByName(picture->DataField.c_str()));
            } else if (CVXMemoBox* memo = control->AsMemoBox()) {
                std::vector<CVXField*> fields;
                if (CvxMemoText* text = memo->GetMemoText()) text->CollectFieldTerms(fields);
                for (CVXField* f : fields) AddUsedField(used, f);
            } else if (CVXBarcode* barcode = control->AsBarcode()) {
                // A barcode holds its text unparsed, so it is parsed into a temporary just to find
                // its fields.
                CvxMemoText text;
                text.Parse(barcode->Text, report);
                std::vector<CVXField*> fields;
                text.CollectFieldTerms(fields);
                for (CVXField* f : fields) AddUsedField(used, f);
            }
        }
    }
}

// The parent is asked first; a recordset with another parent falls back to the report's detail
// grid, and the result may be null.
CVXDetailGrid* GridOf(const CVXRecordset& rs) {
    if (auto* grid = dynamic_cast<CVXDetailGrid*>(rs.GetParent())) return grid;
    CVXReport* report = rs.GetOwnerReport();
    return report ? report->GetDetailGrid() : nullptr;
}

}  // namespace

// Sets up what PostSplitRecords needs. The old state is dropped first, so a grid that does not
// qualify leaves rowSplit_ null and no splitting takes place from stale columns.
void CVXRecordset::PrepareRowSplit() {
    rowSplit_.reset();
    if (ownerKind_ != kOwnerDetailGrid) return;
    CVXDetailGrid* grid = GridOf(*this);
    if (!grid || !grid->ColumnContent.GrowToNextRow) return;
    std::unique_ptr<RowSplitState, RowSplitDeleter> state(new RowSplitState);

    // Each String field is split in the first column that shows it in a plain cell that neither
    // shrinks its font nor grows, when that column is visible.
    for (int32_t f = 0; f < fields_.Count(); ++f) {
        CVXField* field = fields_.GetAt(f);
        if (field->GetFieldType() != kFieldString) continue;
        for (int32_t c = 0; c < grid->Columns.GetCount(); ++c) {
            CVXColumn* column = grid->Columns.GetAt(c);
            CVXColumnContentCell* cell = column->GetContentCell();
            if (!cell || cell->GetFreeCell() || cell->GetShrinkFontToFit() || cell->GetCanGrow() ||
                cell->GetDataField() != field->Name)
                continue;
            // A hidden first match ends the search as well: a later visible column showing the
            // same field is not tried.
            if (column->Visible) state->lines.push_back({field, column, {}, {}});
            break;
        }
    }

    // Copied are the String fields that the content row does not show, and the group fields of
    // whatever type, so that the pieces of one record carry equal group values.
    std::vector<CVXField*> used;
    CollectContentRowFields(*grid, *this, used);
    // Keeps a field from being entered twice, as when it is an unshown String field and also named
    // by a group, or named by two groups.
    auto listed = [&](CVXField* field) {
        for (const auto& entry : state->copies)
            if (entry.field == field) return true;
        return false;
    };
    for (int32_t f = 0; f < fields_.Count(); ++f) {
        CVXField* field = fields_.GetAt(f);
        if (field->GetFieldType() == kFieldString &&
            std::find(used.begin(), used.end(), field) == used.end())
            state->copies.push_back({field, {}});
    }
    for (int32_t g = 0; g < grid->Groups.GetCount(); ++g) {
        std::vector<std::u16string> names;
        marvane::SplitText(grid->Groups.GetAt(g)->ByFields.c_str(), u';', names);
        for (const std::u16string& name : names) {
            CVXField* field = fields_.FindField(name.c_str());
            if (field && !listed(field)) state->copies.push_back({field, {}});
        }
    }
    rowSplit_ = std::move(state);
}

// Needs a state from PrepareRowSplit, since rowSplit_ is dereferenced unchecked. It first measures
// the texts to learn how many records are needed, then writes them one by one.
void CVXRecordset::PostSplitRecords() {
    RowSplitState& state = *rowSplit_;
    CVXReport* report = GetOwnerReport();
    CVXDetailGrid* grid = GridOf(*this);
    // Without a report the scale is 96 pixels to 2.54 units, about 37.8 pixels a unit.
    const double pixelsX = report ? report->PixelsPerUnitX : 96 / 2.54;
    const double pixelsY = report ? report->PixelsPerUnitY : 96 / 2.54;

    // Starts at one, so a record whose split fields are all empty is still written once.
    size_t rows = 1;
    for (auto& entry : state.lines) {
        // The state is reused for each record, so the previous record's ranges must go.
        entry.lines.clear();
        entry.text = entry.field->IsNull() ? std::u16string() : entry.field->GetAsString();
        if (entry.text.empty()) continue;
        CVXColumnContentCell* cell = entry.column->GetContentCell();
        marvane::CmvFont* font = cell->Font.GetEffectiveFont();
        const int32_t width = ToDrawing(pixelsX * entry.column->Width) -
                              ToDrawing(cell->GetPaddingLeft()) - ToDrawing(cell->GetPaddingRight());
        const int32_t height =
            ToDrawing(pixelsY * (grid ? grid->ColumnContent.Height : 0)) -
            (grid ? grid->GetRowLineWidth() : 0) - ToDrawing(cell->GetPaddingTop()) -
            ToDrawing(cell->GetPaddingBottom());
        WrapTextIntoLines(entry.text.data(), static_cast<int32_t>(entry.text.size()), font,
                          cell->GetTextFormat(), width, height, entry.lines);
        // The field with the most lines sets the count: fields of 3 and 1 lines give three
        // records, the second field receiving a line in the first record only.
        rows = std::max(rows, entry.lines.size());
    }

    for (size_t row = 0; row < rows; ++row) {
        if (appending_) {
            // The first pass fills the record already being appended. Its values are saved here,
            // before the loop below replaces full texts with single lines.
            for (auto& entry : state.copies) entry.value = entry.field->GetValue();
        } else {
            BeginAppendRecord();
            // Copies go in before the lines, so a field in both lists ends with its line of text.
            for (auto& entry : state.copies) entry.field->SetValue(entry.value);
        }
        for (auto& entry : state.lines) {
            if (row >= entry.lines.size() || entry.lines[row].length < 1) continue;
            const VXTextLine& line = entry.lines[row];
            std::u16string text = entry.text.substr(static_cast<size_t>(line.start),
                                                    static_cast<size_t>(line.length));
            // A line's range ends with its line break: kept, it would show as a second, empty
            // line of the record.
            while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
                text.pop_back();
            entry.field->SetAsString(text);
        }
        // A record parked under this one stays parked until the last piece is written.
        if (!parked_ && report) report->FireBeforePostRecord(this);
        store_->WriteCurrentRecord();
        // Clearing appending_ sends the next pass to the branch that begins a new record.
        appending_ = editing_ = false;
    }
    // The pieces are out, so the parked record's values come back and it is again the one being
    // appended.
    if (parked_) {
        RestoreSavedValues();
        parked_ = false;
        appending_ = true;
    }
}

}  // namespace vexil
