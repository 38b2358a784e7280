/*
 * Turns a report's rows into lines of JSON, reading the texts from the engine's own text boxes.
 * RunRowList loads the template, then the data, generates, and passes the report to BuildRowList,
 * which moves the layout to each row entry before the helpers read any display text. The helpers
 * append to one UTF-16 string, which is converted to UTF-8 once at the end.
 */
#include "tools/rowlist.h"

#include "core/encodings.h"
#include "core/json.h"
#include "engine/data/loadtargets.h"
#include "engine/data/textdata.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"

using namespace vexil;

namespace rowlist {

namespace {

// The escaping covers the text only, so the quotes are added here; keys and values both pass
// through this.
void AppendString(std::u16string& out, const std::u16string& text) {
    out += u'"';
    marvane::AppendJsonEscaped(out, text);
    out += u'"';
}

// "NAME":"TEXT" of every text box of the controls, after a comma unless first.
void AppendBoxes(std::u16string& out, CVXControls* controls, bool& first) {
    // A missing list leaves `first` untouched, so the next list still starts without a comma.
    if (!controls) return;
    for (int32_t i = 0; i < controls->GetCount(); ++i) {
        CVXTextBox* box = controls->GetAt(i)->AsTextBox();
        // Skipped before the comma is written, so a control that is no text box between two boxes
        // leaves a single comma.
        if (!box) continue;
        if (!first) out += u',';
        first = false;
        AppendString(out, box->Name);
        out += u':';
        AppendString(out, box->GetDisplayText());
    }
}

// `first` belongs to the caller, which lets several sections fill one JSON object.
void AppendSectionBoxes(std::u16string& out, CVXSection& section, bool& first) {
    AppendBoxes(out, section.GetControls(), first);
}

void AppendContent(std::u16string& out, CVXDetailGrid& grid, int32_t record) {
    out += u"{\"kind\":\"content\",\"record\":" + marvane::Utf8ToUtf16(std::to_string(record)) +
           u",\"cells\":{";
    for (int32_t c = 0; c < grid.Columns.GetCount(); ++c) {
        CVXColumn* column = grid.Columns.GetAt(c);
        CVXColumnContentCell* cell = column->GetContentCell();
        if (c > 0) out += u',';
        AppendString(out, column->Name);
        out += u':';
        // A free cell becomes a nested object with its own `first`, such as "Total":{"Box1":"5"};
        // other cells are a single string.
        if (cell && cell->GetFreeCell()) {
            out += u'{';
            bool first = true;
            AppendBoxes(out, &cell->Controls, first);
            out += u'}';
        } else {
            // A column without a content cell or inner text box still gets its key, with "" as the
            // text.
            CVXTextBox* box = cell ? cell->GetInnerTextBox() : nullptr;
            AppendString(out, box ? box->GetDisplayText() : std::u16string());
        }
    }
    out += u"}}\n";
}

// Every entry that isn't a group header is written as a footer; the caller has already taken out
// the detail rows. An entry whose group isn't found still gives a line, with an empty name and no
// boxes.
void AppendGroupRow(std::u16string& out, CVXDetailGrid& grid, const VXRowEntry& entry) {
    CVXGroup* group = grid.Groups.GetAt(entry.group);
    const bool header = entry.kind == kRowEntryGroupHeader;
    out += header ? u"{\"kind\":\"header\",\"group\":" : u"{\"kind\":\"footer\",\"group\":";
    AppendString(out, group ? group->Name : std::u16string());
    out += u",\"instance\":" + marvane::Utf8ToUtf16(std::to_string(entry.number)) +
           u",\"boxes\":{";
    bool first = true;
    if (group) {
        if (header)
            AppendSectionBoxes(out, group->Header, first);
        else
            AppendSectionBoxes(out, group->Footer, first);
    }
    out += u"}}\n";
}

}  // namespace

std::string BuildRowList(CVXReport& report) {
    std::u16string out;
    CVXDetailGrid* grid = report.GetDetailGridInEffect();
    if (CvxDetailRowLayout* layout = report.GetRunRowLayout(); layout && grid) {
        const std::vector<VXRowEntry>& rows = layout->GetRows();
        for (size_t i = 0; i < rows.size(); ++i) {
            // Must come before the append: the display texts follow the position of the data, and
            // would otherwise belong to the entry before.
            layout->MoveToRow(static_cast<int32_t>(i));
            if (rows[i].kind == kRowEntryDetail)
                AppendContent(out, *grid, rows[i].number);
            else
                AppendGroupRow(out, *grid, rows[i]);
        }
    }
    out += u"{\"kind\":\"report\",\"boxes\":{";
    bool first = true;
    // GetAt ends the loop by returning null past the last header. Headers and footers share
    // `first`, so their boxes form one object.
    for (int32_t i = 0; CVXReportHeader* h = report.GetReportHeaders().GetAt(i); ++i)
        AppendSectionBoxes(out, *h, first);
    for (int32_t i = 0; CVXReportFooter* f = report.GetReportFooters().GetAt(i); ++i)
        AppendSectionBoxes(out, *f, first);
    out += u"}}\n";
    return marvane::Utf16ToUtf8(out);
}

// The steps run in order and the first failure returns, leaving `out` as it was. DestroyData comes
// after the list is built, because the list reads the generated data.
bool RunRowList(const std::u16string& templatePath, const std::u16string& dataLocation,
                std::string& out) {
    CVXReport report;
    if (!report.LoadFromFile(templatePath.c_str())) return false;
    if (!LoadTextDataFromLocation(&report, nullptr, 0, dataLocation.c_str(), 0,
                                  kTextDataRecognise, true))
        return false;
    if (!report.GenerateData()) return false;
    out = BuildRowList(report);
    report.DestroyData();
    return true;
}

}  // namespace rowlist
