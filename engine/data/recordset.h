// The recordset: the data table of a detail grid, a chart, a group's record ranges or a client
// (made by the utility object). It holds the field list, the data-source settings, the sort
// settings and four event scripts, and while open a record store. It implements the cursor and
// editing model of the object model: append (one record may be parked while a nested one is
// appended), edit, post, cancel, moves, filters (selections of records), re-sorting, and the
// JSON and XML dumps of its records.
//
// Failures: public methods run in the standard guard (the context names the method) and give
// their neutral value after a reported failure; a method whose state precondition does not hold
// reports language text 26532 with its hint and changes nothing. The internal record operations
// (BeginAppendRecord, DoPost ...) check nothing and throw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/field.h"
#include "engine/data/recordstore.h"
#include "engine/model/report/object.h"

namespace vexil {

class CVXRecordset : public CVXObject {
public:
    // Who owns the recordset.
    enum OwnerKind : int32_t {
        kOwnerDetailGrid = 0,
        kOwnerChart = 1,
        kOwnerGroup = 2,
        kOwnerCreated = 3,  // made by the utility object; listed in the created objects
    };

    CVXRecordset(CVXObject* owner, int32_t ownerKind);
    ~CVXRecordset() override;

    // Copies texts, flags and scripts and re-creates the fields as copies of the other's.
    void Assign(const CVXObject& other) override;
    // The owner's name, "::" and "Recordset".
    std::u16string GetName() const override;
    const char16_t* GetTypeName() const override { return u"Recordset"; }
    // Reads the recordset object whose opening the decoder has just met ("Field" array
    // included).
    bool DecodeProperties() override;
    // Writes the recordset as an unnamed object.
    void EncodeProperties() override;
    // Writes the recordset as the child object `name` ("Recordset" of grids and charts).
    void EncodeNamed(const char16_t* name);
    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t GetOwnerKind() const { return ownerKind_; }
    CVXFields& GetFields() { return fields_; }
    const CVXFields& GetFields() const { return fields_; }
    CvxRecordStore* GetStore() const { return store_.get(); }
    std::vector<int32_t>& GetSelection() { return selection_; }
    bool IsAppending() const { return appending_; }
    bool IsEditing() const { return editing_; }
    bool IsParked() const { return parked_; }

    // ---- Store holds
    // Creates a store when none is held (the old one deleted), then adds a hold.
    void OpenStore(bool prepare);
    // Drops a hold (all of them with `force`), deleting the store with the last one. While a
    // selection is iterated a plain Close keeps everything; a forced one resets the iteration.
    void Close(bool force);
    // Drops every record (the store stays open).
    void Empty();

    // ---- Record operations without state checks
    void BeginAppendRecord();
    void AppendRecord() { BeginAppendRecord(); }
    void DoPost();
    void PostAppendedRecord();
    // Whether a record appended now and posted would be written and nothing more: a store open,
    // nothing appended or edited, no records split by rows, no BeforePostRecord script or event
    // receiver to see it. A load may then write its records into the store itself.
    bool PostsPlainly() const;
    void CancelRecord();
    void SetEditState() { editing_ = true; }
    void MoveFirst();
    void MoveToRecord(int32_t index);
    void MoveNext();
    void MovePrior();
    int32_t GetRecordCount() const;
    void RestoreSavedValues();
    // Whether the database of the recordset's connection writes date literals between '#':
    // asked once per connection string when the recordset's query first runs there (false
    // before), and kept.
    bool UsesHashDateLiterals() const { return hashDateLiterals_; }
    bool KnowsHashDateLiterals(const std::u16string& connection) const {
        return hashDateProbed_ && hashDateConnection_ == connection;
    }
    void SetHashDateLiterals(const std::u16string& connection, bool hash) {
        hashDateConnection_ = connection;
        hashDateLiterals_ = hash;
        hashDateProbed_ = true;
    }

    // ---- Object model
    CVXField* AddField(const char16_t* name, int32_t type);  // guarded, "Recordset::AddField"
    bool Append();
    bool Bof() const;
    void Cancel();
    bool Duplicate();
    bool Edit();
    bool Eof() const;
    CVXField* FieldByName(const char16_t* name) const;
    CVXField* FieldByDBName(const char16_t* name) const;
    void FilterBegin();
    void FilterSelect();
    void FilterEnd();
    void FilterReset();
    void FilterByCount(int32_t maxCount);
    void FilterByStep(int32_t step, bool alwaysLast);
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int32_t delta);
    void MoveTo(int32_t recordNo);
    // Frees a recordset of owner kind 3 through the report's created-object list; false (and
    // nothing freed, reported as a precondition failure) for the others. The object is gone after
    // true; `beforeDelete` runs for it just before.
    bool Free(ObjectDeletionHook beforeDelete = nullptr);
    bool Post();
    int32_t RecordCount() const { return GetRecordCount(); }
    int32_t RecordNo();
    // Deletes all fields; refused while a store exists, and while the report runs
    // (RefuseTreeDeletion). `beforeDelete` runs for each field just before it goes.
    bool RemoveAllFields(ObjectDeletionHook beforeDelete = nullptr);
    bool Resort(const char16_t* fields, bool ascending, bool caseSensitive);
    // The records as JSON and XML text; the empty text after a reported failure.
    std::u16string SaveDataToJSON();
    std::u16string SaveDataToXML();
    std::u16string BuildJsonText();
    std::u16string BuildXmlText();
    // Editable cannot change while a store exists (the record layout depends on it).
    bool SetEditable(bool editable);
    bool GetEditable() const { return Editable; }

    // ---- Data texts
    // Loads an XML, JSON or CSV text (recognised by its content) into the fields, in a fresh
    // store; a null text gives true. False after a reported failure
    // ("Recordset::LoadDataFromXML").
    bool LoadDataFromXML(const char16_t* text);
    // CSV text without a header line: the n-th value of a line goes to the n-th field. True when
    // something was read, false for a null or empty text. A format error (26502 with line and
    // column) or any other failure removes every record and is thrown.
    bool LoadDataFromCSVText(const char16_t* text, int32_t length);

    // ---- Fetching for a report run (datafetch.cpp)
    // A connection string (the own, else the report's in effect) and QuerySQL are both given.
    bool HasQuery() const;
    // Runs the query through a data source made for this recordset (the source is deleted on
    // every path); failures of the source propagate.
    void RunQuery();
    // A chart's recordset: runs the query unless SkipQuery holds and no designer shows the
    // report.
    void OpenQueryData();
    // The detail grid's recordset at the start of a run: the FetchRecord event (the program's
    // handler first), then the query unless SkipQuery holds outside a designer; marks the
    // report's data fetched once records arrived or the query ran.
    void FetchData();

    // ---- Grow-to-next-row splitting (datafetch.cpp). While the detail grid's content row has
    // GrowToNextRow, a posted record whose shown texts take several lines in their columns is
    // stored as one record per line: the first keeps all values with the first lines, the others
    // the next lines, the copied fields (texts not shown, group keys) and nulls elsewhere.
    // Builds the split state of the detail grid's recordset (none without GrowToNextRow).
    void PrepareRowSplit();
    bool HasRowSplit() const { return rowSplit_ != nullptr; }
    // The post of an appended record while the split state exists.
    void PostSplitRecords();

    // ---- Field lists and sorting
    // The fields named in a ";"-separated text (unknown names skipped).
    void ResolveFieldList(const char16_t* text, std::vector<CVXField*>& out) const;
    void ResolveSortEntries(const char16_t* text, bool ascending, bool caseSensitive,
                            std::vector<VXSortEntry>& out) const;
    // False without a store or without a known field; else sorts and gives true.
    bool SortByFieldList(const char16_t* text, bool ascending, bool caseSensitive);
    // The report calls this when the data is ready: BeforeSort, then sorts by
    // SortFields. Refused with a message while the records are split by rows.
    void ApplySortFields();

    // ---- Template properties and settings
    std::u16string ConnectionString;
    std::u16string QuerySQL;
    std::u16string XmlTableName;
    bool SkipQuery = false;
    std::u16string SortFields;
    bool SortAsc = true;
    bool SortCaseSensitive = false;
    std::u16string FetchRecordScript;
    std::u16string BeforePostRecordScript;
    std::u16string ProcessRecordScript;
    std::u16string PageProcessRecordScript;

private:
    friend class CVXField;
    void SetEditableProp(bool editable) { Editable = editable; }
    bool CheckCursorMove(const char* method);
    void EncodeBody();
    // The values of the record being appended or edited, kept while a dump walks the records.
    struct PendingRecord;
    std::unique_ptr<PendingRecord> SavePendingRecord();
    void RestorePendingRecord(PendingRecord& pending);

    bool Editable = true;
    int32_t ownerKind_;
    int32_t holdCount_ = 0;
    bool appending_ = false;
    bool editing_ = false;
    bool parked_ = false;
    bool hashDateProbed_ = false;
    bool hashDateLiterals_ = false;
    std::u16string hashDateConnection_;
    std::unique_ptr<CvxRecordStore> store_;
    CVXFields fields_;
    std::vector<int32_t> selection_;
    struct RowSplitState;
    struct RowSplitDeleter {
        void operator()(RowSplitState* state) const;
    };
    std::unique_ptr<RowSplitState, RowSplitDeleter> rowSplit_;
};

}  // namespace vexil
