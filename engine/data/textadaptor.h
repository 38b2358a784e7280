// The one interface through which the readers of data texts (XML, JSON, CSV) hand what they find
// to recordsets and reports: tables, records, field values and named values. The engine's
// adaptor, CvxTextDataLoadAdaptor, loads into one recordset (a recordset loading its own data) or
// into a whole report (its recordsets by table matching, its parameters, named controls and image
// list).
//
// Failures: the adaptor raises nothing of its own; what the operations it calls throw (a field
// that cannot take a value, a bad image-list item) goes to the reader, and from there to the text
// loading, which reports it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/memory.h"
#include "core/strings.h"
#include "engine/data/textdata.h"

namespace vexil {

class CVXField;
class CVXRecordset;
class CVXReport;
class XmlTableMap;
struct DataLoadTarget;

// Field data names (DBFieldName, else Name) to fields, ordered ignoring case. Finding a name
// remembers the answer for its exact spelling, so the names that every record of a data text
// repeats are found by one hash instead of case-blind compares down the tree; a bounded number
// of spellings is remembered (a text of ever new names cannot grow it). Each remembered spelling
// also keeps the spelling asked for right after it: records name their fields in one order, so
// the next name is nearly always found by comparing it with that one.
class FieldNameMap {
public:
    using Names = std::map<std::u16string, CVXField*, marvane::NoCaseLess>;
    static constexpr size_t kMaxSpellings = 512;

    FieldNameMap() = default;
    FieldNameMap(const FieldNameMap&) = delete;
    FieldNameMap& operator=(const FieldNameMap&) = delete;

    void clear();
    // Maps the name to the field; a name equal ignoring case to a mapped one replaces it.
    void Set(const std::u16string& name, CVXField* field);
    // The field of the name ignoring case; null when none. The name that followed the last one
    // is compared here, where the caller is compiled; anything else is looked up.
    CVXField* Find(std::u16string_view name) {
        if (last_ && last_->next && last_->nextName->size() == name.size() &&
            SameUnits(last_->nextName->data(), name.data(), name.size())) {
            last_ = last_->next;
            return last_->field;
        }
        return FindSpelling(name);
    }
    // The same without remembering anything: callable from several threads at once while the
    // map is not changed.
    CVXField* Lookup(std::u16string_view name) const {
        auto it = names_.find(std::u16string(name));
        return it != names_.end() ? it->second : nullptr;
    }
    size_t size() const { return names_.size(); }
    Names::const_iterator begin() const { return names_.begin(); }
    Names::const_iterator end() const { return names_.end(); }

private:
    struct Spelling {
        CVXField* field = nullptr;
        // The spelling asked for after this one the last time; null before that.
        const std::u16string* nextName = nullptr;
        Spelling* next = nullptr;
    };
    void Forget();
    CVXField* FindSpelling(std::u16string_view name);

    Names names_;
    std::unordered_map<std::u16string, Spelling> spellings_;  // nodes stay where they are
    Spelling* last_ = nullptr;  // the spelling found last, when remembered
};

class IvxXmlAdaptorBase : public marvane::CmvNonCopyable {
public:
    virtual ~IvxXmlAdaptorBase();
};

class IvxTextDataAdaptorBase : public IvxXmlAdaptorBase {
public:
    // A named value of the report (parameter, control, image-list item).
    virtual void SetItemValue(const std::u16string& name, const std::u16string& text) = 0;
    // A value of a single-table layout: a field when a field map is prepared, else a named
    // value.
    virtual void SetValue(const std::u16string& name, const std::u16string& text) = 0;
    // The same, free to take the text's buffer (`text` is left with unspecified contents): a
    // long value is then not copied on its way into a field.
    virtual void TakeValue(const std::u16string& name, std::u16string& text) {
        SetValue(name, text);
    }
    // TakeValue of a name given as a range of the data text: a reader need not copy the name
    // of every value it passes on.
    virtual void TakeValueNamed(std::u16string_view name, std::u16string& text) {
        TakeValue(std::u16string(name), text);
    }
    virtual void SetFieldValue(const std::u16string& name, const std::u16string& text) = 0;
    virtual void BeginRecord() = 0;
    virtual void CancelRecord() = 0;
    virtual void PostRecord() = 0;
    virtual void PrepareFieldMap() = 0;
    virtual void FieldMapPrepared() = 0;
    // The single-table layouts say how many records they are about to post (after
    // PrepareFieldMap), so that the records' store can take room for all of them at once.
    virtual void ExpectRecords(int32_t) {}
    // Values, records and posts of the table selected by SelectTable.
    virtual void SetTargetValue(const std::u16string& name, const std::u16string& text) = 0;
    // The same, free to take the text's buffer as TakeValue is.
    virtual void TakeTargetValue(const std::u16string& name, std::u16string& text) {
        SetTargetValue(name, text);
    }
    // The same with the name as a range of the data text, as TakeValueNamed.
    virtual void TakeTargetValueNamed(std::u16string_view name, std::u16string& text) {
        TakeTargetValue(std::u16string(name), text);
    }
    virtual void BeginTargetRecord() = 0;
    virtual void CancelTargetRecord() = 0;
    virtual void PostTargetRecord() = 0;
    virtual void SelectTable(const std::u16string& tableName) = 0;
    virtual void PrepareTargets() = 0;
    virtual void MatchTables(XmlTableMap& tables) = 0;
    virtual bool HasTargetRecordset() = 0;
    virtual bool AllowsTables() = 0;
    virtual void EmptyRecordset() = 0;
    virtual bool LoadCSVText(const char16_t* text, int32_t length) = 0;
    virtual void BeginProgress(int32_t textId) = 0;
    virtual void EndProgress() = 0;
    // Cancels a record left begun by a reading that failed, so that no recordset stays
    // appending; nothing when none is open.
    virtual void AbandonOpenRecord() = 0;
    // Where the rows of the selected table (`tables`), or of the single table once the field map
    // is prepared, go when loading a row does nothing but append a record to one recordset,
    // taking each value by `map` as TakeString, and post it plainly: that recordset, ready for
    // its records to be written straight into its store. Null when a row needs more.
    virtual CVXRecordset* PlainRowRecordset(bool /*tables*/, const FieldNameMap*& /*map*/) {
        return nullptr;
    }
};

class CvxTextDataLoadAdaptor : public IvxTextDataAdaptorBase {
public:
    // `report` null: the recordset loads by itself. `recordset`: the recordset itself, or the
    // report's detail grid's (null when the report has none). Both borrowed.
    CvxTextDataLoadAdaptor(CVXReport* report, CVXRecordset* recordset)
        : report_(report), recordset_(recordset) {}
    ~CvxTextDataLoadAdaptor() override;

    void SetItemValue(const std::u16string& name, const std::u16string& text) override;
    void SetValue(const std::u16string& name, const std::u16string& text) override;
    void TakeValue(const std::u16string& name, std::u16string& text) override;
    void TakeValueNamed(std::u16string_view name, std::u16string& text) override;
    void SetFieldValue(const std::u16string& name, const std::u16string& text) override;
    void BeginRecord() override;
    void CancelRecord() override;
    void PostRecord() override;
    void PrepareFieldMap() override;
    void FieldMapPrepared() override {}
    void ExpectRecords(int32_t count) override;
    void SetTargetValue(const std::u16string& name, const std::u16string& text) override;
    void TakeTargetValue(const std::u16string& name, std::u16string& text) override;
    void TakeTargetValueNamed(std::u16string_view name, std::u16string& text) override;
    void BeginTargetRecord() override;
    void CancelTargetRecord() override;
    void PostTargetRecord() override;
    void SelectTable(const std::u16string& tableName) override;
    void PrepareTargets() override;
    void MatchTables(XmlTableMap& tables) override;
    bool HasTargetRecordset() override { return recordset_ != nullptr; }
    bool AllowsTables() override;
    void EmptyRecordset() override;
    bool LoadCSVText(const char16_t* text, int32_t length) override;
    void BeginProgress(int32_t textId) override;
    void EndProgress() override;
    void AbandonOpenRecord() override;
    CVXRecordset* PlainRowRecordset(bool tables, const FieldNameMap*& map) override;

    CVXReport* GetReport() const { return report_; }
    CVXRecordset* GetRecordset() const { return recordset_; }
    DataLoadTarget* GetCurrentTarget() const { return currentTarget_; }

private:
    CVXReport* report_;
    CVXRecordset* recordset_;
    FieldNameMap fieldMap_;
    bool fieldMapPrepared_ = false;
    DataLoadTarget* currentTarget_ = nullptr;
    // The recordset whose record was begun and is not yet posted or cancelled.
    CVXRecordset* openRecord_ = nullptr;
};

}  // namespace vexil
