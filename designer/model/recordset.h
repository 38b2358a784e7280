// The design recordset and its fields: where a detail grid's or a chart's data comes from
// (connection text and query, or an XML or JSON table), which typed fields it has and how it
// sorts. Fields can be generated from the data source itself (AutoGenerateFields); the query is
// edited in the database query dialog, whose model side is DSQueryDialog.
//
// SortFields holds references to the field objects (a renamed field keeps its place, a deleted
// one leaves the list); a name that finds no field while the text is copied in is kept and
// written back.
//
// Failures: the setters refuse a field type outside the table with 24214, names with 26570 and
// 26560, an unknown sort field with 26563, before anything changes. A missing connection or query
// is announced with 26061 and changes nothing; data-source failures are the scheme's to report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/bindings.h"
#include "designer/model/object.h"

namespace vexil {

class CDSField;
class CDSReport;
class DSPropertyBuilder;

// The model's side of the database query dialog: what it shows and what its OK stores.
struct DSQueryDialog {
    // Set for the report's own parameter query, clear for a recordset's.
    bool reportQuery = false;
    // The connection text may be edited (the designer option to show connection strings);
    // without it the connection's controls are disabled.
    bool editConnection = false;
    std::u16string connection;
    std::u16string sql;
    // The connection used when the own one is empty; without one, its check box is hidden.
    std::u16string fallbackConnection;
    // "设置数据源 - " and the object's full display name.
    std::u16string caption;
    CDSObject* object = nullptr;

    // The dialog's initialisation for an object's texts (a report's own query or a recordset's).
    void Init(CDSObject& owner, bool forReport, const std::u16string& ownConnection,
              const std::u16string& ownSql, const std::u16string& fallback);
    // The OK step with the edits' texts: the connection (trimmed, or empty when the fallback is
    // ticked) only while it may be edited, the SQL always (trimmed).
    void ApplyOK(const std::u16string& connectionText, bool useFallback,
                 const std::u16string& sqlText);

    // The dialog run on an object's texts: when it ends with OK and a text changed, one undo step
    // of the object's own values, both texts stored, and 0x20 notified with the object. True when
    // something changed; nothing without the host's dialog.
    static bool Edit(CDSObject& owner, bool forReport, std::u16string& ownConnection,
                     std::u16string& ownSql, const std::u16string& fallback);
};

class CDSRecordset : public CDSObject, public CObjectAttachee, public IFieldContainer {
public:
    // `owner` is the detail grid or the chart that holds the recordset.
    CDSRecordset(CDSObject& owner, CDSReport& report);
    ~CDSRecordset() override;

    // ---- CDSObject ----
    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 17; }
    std::u16string GetTypeName() const override { return u"Recordset"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kRecordset; }
    // A recordset goes only with the grid or chart that holds it.
    CDSObject* GetDeleteTarget() override { return nullptr; }
    // Its own path, then each field's with the objects bound to it.
    void CollectBindingRecords(std::vector<BindingRecord>& records) override;
    // The recordset of the scratch report's detail grid (made when missing), whoever owns this
    // one.
    CVXObject* CreateEngineObject() override;
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    // The owner's path unless the owner is the report's detail grid, then {10, 0, 0}.
    void AppendObjectPath(ObjectPath& path) const override;
    int32_t GetImageIndex() const override { return 11; }
    void Select(bool extend) override;
    // The field at the step's position, clamped to the last one; null without fields.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    // The object part, ConnectionString, QuerySQL, SkipQuery and XmlTableName; with the copy
    // scope the fields (unnamed ones named Field<n>); SortFields from its text; SortAsc,
    // SortCaseSensitive, Editable and the four scripts.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    // The same out; the engine recordset is not cleared first.
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void AfterLoad() override;
    void BeforeLoad() override;

    // ---- CObjectAttachee: the sort fields ----
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;

    // ---- IFieldContainer ----
    IBindTarget* FindFieldByName(const std::u16string& name) override;

    // ---- Fields ----
    size_t GetFieldCount() const { return fields_.size(); }
    CDSField& GetField(size_t index) const { return *fields_[index]; }
    // A new field named NewFieldName, appended; change 2 with the recordset.
    CDSField& AddNewField();
    // A new field of the name, appended; change 2 with the recordset.
    CDSField& AppendField(const std::u16string& name);
    // "Field" and one more than the largest number after "Field" (any case) among the fields.
    std::u16string NewFieldName() const;
    // Takes the field out and puts it before the 0-based position counted without it (the count:
    // the end); change 2 with the recordset.
    void SetFieldOrder(CDSField& field, int32_t position);
    // 0-based; the count when absent.
    int32_t IndexOfField(const CDSField& field) const;
    // The position of the first field of the name (ignoring case); -1 when none.
    int32_t IndexOfFieldName(const std::u16string& name) const;
    bool IsFieldNameUnused(const std::u16string& name) const;
    void ForEachField(void (*function)(CDSField& field, void* userValue), void* userValue);
    // Removes and deletes the field; change 2 with the recordset.
    void RemoveField(CDSField& field);
    // Empties SortFields, deletes every field, and SkipQuery false, SortAsc true,
    // SortCaseSensitive false, Editable true (the texts stay).
    void ResetFields();

    // ---- Data source ----
    CDSObject& GetOwner() const { return owner_; }
    // Whether the owner is the report's detail grid.
    bool IsDetailGridRecordset() const;
    // The connection used while the own one is empty: the report's, else the detail grid
    // recordset's (for any other recordset), else the designer's outer one.
    std::u16string GetInheritedConnectionString() const;
    // The own connection when not empty, else the inherited one.
    std::u16string GetEffectiveConnectionString() const;
    // Whether the data source writes date literals between '#': asked once (the answer is kept
    // until ConnectionString changes).
    bool UsesHashDateLiterals();
    int8_t GetDateLiteralCache() const { return dateLiterals_; }
    // The database query dialog on ConnectionString and QuerySQL; an OK with changed texts
    // records one undo step, stores both and notifies 0x20 with the recordset. True when
    // something changed.
    bool EditDataQuery();
    // Generates the fields from the data source (see recordset.cpp); false when nothing was
    // generated.
    bool AutoGenerateFields();

    std::u16string ConnectionString;
    std::u16string QuerySQL;
    std::u16string XmlTableName;
    bool SkipQuery = false;
    bool SortAsc = true;
    bool SortCaseSensitive = false;
    bool Editable = true;
    std::u16string FetchRecordScript;
    std::u16string BeforePostRecordScript;
    std::u16string ProcessRecordScript;
    std::u16string PageProcessRecordScript;
    ObjectRelOptionList SortFields{*this, 1, true};

    void ResetDateLiteralCache() { dateLiterals_ = 0; }

    // The recordset property list.
    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CDSObject& owner_;
    CDSReport& report_;
    int8_t dateLiterals_ = 0;  // 0 not asked, 1 '#', 2 not '#'
    std::vector<std::unique_ptr<CDSField>> fields_;
};

class CDSField : public CDSBindTargetObject {
public:
    explicit CDSField(CDSRecordset& recordset);

    // ---- CDSObject ----
    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 18; }
    std::u16string GetTypeName() const override { return u"Field"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kField; }
    void MoveToPosition(int32_t position) override;
    // A field of the recordset's engine counterpart (empty name, type 1).
    CVXObject* CreateEngineObject() override;
    int32_t GetDragKind() const override { return 1; }
    // The owner's path unless it is the report's detail grid, then {11, 0, position}.
    void AppendObjectPath(ObjectPath& path) const override;
    // A DBFieldName equal to the name follows the rename (then 0x20 with the field).
    void Rename(const std::u16string& newName) override;
    int32_t GetImageIndex() const override { return Type + 29; }
    // Name + "(" + DBFieldName (the name when it is empty) + ")".
    std::u16string GetDisplayName() const override;
    // The recordset's full display name + "." + the name.
    std::u16string GetFullDisplayName() const override;
    // No other field of the recordset bears the name (ignoring case).
    bool IsNameUnique(const std::u16string& name) const override;
    void OnLayoutChanged() override;
    void RemoveFromParent() override;
    // The object part; Name; DBFieldName (the engine's, or its Name when empty); Type; Format;
    // RTrimBlankChars; GetDisplayTextScript.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    // The same out; a DBFieldName equal to the name goes out empty.
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    // Type is 2, 3 or 4 (Integer, Float, Currency).
    bool IsNumeric() const { return Type >= 2 && Type <= 4; }
    // DBFieldName, or the name when it is empty.
    const std::u16string& GetDataName() const {
        return DBFieldName.empty() ? GetName() : DBFieldName;
    }
    CDSRecordset& GetRecordset() const { return recordset_; }

    std::u16string DBFieldName;
    std::u16string Format;
    int32_t Type = 1;  // VXFieldType
    bool RTrimBlankChars = false;
    std::u16string GetDisplayTextScript;

    // The field property list.
    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CDSRecordset& recordset_;
};

// The fields collection: the recordset's list for the collection dialog, and its add (a new
// field recorded for undo) and move (an order step, then SetFieldOrder) commands.
CDSField& AddFieldWithUndo(CDSRecordset& recordset);
void MoveFieldWithUndo(CDSField& field, int32_t position);

}  // namespace vexil
