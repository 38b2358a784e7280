// Load targets of data texts: the places a table of an XML or JSON data text can go (the report
// itself with its parameters and named controls, the detail grid's recordset, the recordsets of
// sub-reports), the matching that binds each table to the target whose names fit it best, and the
// routing of a table's records and values to its target. Also the loading of a data text from a
// file or web address into a report.
//
// Failures: a value a field cannot take throws from the field (the reader's handler reports it);
// unmatched tables and unknown names are not errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/textadaptor.h"

namespace vexil {

class CVXRecordset;
class CVXReport;
class XmlTableMap;
struct XmlTableInfo;

struct DataLoadTarget {
    enum Kind : int32_t { kReport = 0, kRecordset = 1 };
    int32_t kind = kReport;
    // The table name it is bound to; starts as the XmlTableName of the report or recordset.
    std::u16string name;
    CVXReport* report = nullptr;        // kind 0 (borrowed)
    CVXRecordset* recordset = nullptr;  // kind 1 (borrowed)
    XmlTableInfo* boundTable = nullptr;
    bool recordsExpected = false;  // the store was told how many records the table has
    // Recordset targets: field data names to fields, ignoring case (a later field with the same
    // data name replaces an earlier one).
    FieldNameMap fieldMap;

    // Opens the recordset's store for appending, empties it and builds the field map.
    void Prepare();
    // The report target: a named value of the report; a recordset target: the field of that data
    // name (null or empty text makes it null), unknown names ignored.
    void SetFieldValue(const std::u16string& name, const std::u16string& text);
    // The same, a field free to take the text's buffer (`text` left with unspecified contents).
    void TakeFieldValue(std::u16string_view name, std::u16string& text);
    // Opens the recordset's store first when it was closed since Prepare.
    void AppendRecord();
    void CancelRecord();
    void PostRecord();
};

// The report's list of load targets (owned by the report, released by DestroyLoadTargets).
struct DataLoadTargetList {
    std::vector<std::unique_ptr<DataLoadTarget>> targets;
};

// Opens the recordset's store (OpenStore with preparation), empties it when asked and maps every
// field's data name (DBFieldName, else Name) to the field.
void BuildFieldNameMap(CVXRecordset* recordset, FieldNameMap& map, bool empty);

// Appends the targets of a report: the report, its detail grid's recordset, then walking its
// controls in order, the recordset of each chart that has fields and the targets of each
// sub-report's report.
void CollectLoadTargets(CVXReport* report, std::vector<std::unique_ptr<DataLoadTarget>>& list);

// The names a report target offers for matching: parameters, then the names of static boxes,
// picture boxes, memo boxes and barcodes, then the data names of free-grid cells (non-empty
// only).
void CollectValueNames(CVXReport* report, std::vector<std::u16string>& names);

// The score of a table for sorted `names` (0 when nothing matches): matched names x 1000 /
// (table column count + 4 x name count), then +5 or -5 by the row count (a recordset wants
// several rows, the report exactly one).
int32_t ScoreFieldNameMatch(const std::vector<std::u16string>& names, const XmlTableInfo& table,
                            bool recordsetTarget);

// Binds a table to a target at a score when it beats both the table's and the target's present
// bindings; false when it does not.
bool BindTableToTarget(CVXReport* report, const std::u16string& tableName, int32_t score,
                       DataLoadTarget* target, XmlTableInfo* table);

// Loads the data text at a file path or web address into the report (into `recordset`, or the
// detail grid's recordset when null), then prepares the report, and with
// `prepareReportTargets` the report of every report target, for loaded data. `kind` is a text
// kind of textdata.h.
bool LoadTextDataFromLocation(CVXReport* report, CVXRecordset* recordset, int32_t loaderFlag,
                              const char16_t* location, int32_t loaderOption, int32_t kind,
                              bool prepareReportTargets);

}  // namespace vexil
