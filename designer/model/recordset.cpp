/*
 * Keeps the designer's side of a recordset and its fields: copying them from and to engine
 * objects, editing the query, generating fields from it and building the property lists. A
 * recordset owns its fields in list order, while its sort list is attached to some of them, so the
 * sort list is detached before the field list is cleared and assigned after it is rebuilt. The
 * plain list operations (AppendField, SetFieldOrder, RemoveField) change the list and notify the
 * host but record no undo step; the commands, the property setters and field generation add the
 * steps around them. An empty connection string is resolved through the report, the detail grid's
 * recordset and then the host.
 */
#include "designer/model/recordset.h"

#include <algorithm>
#include <unordered_set>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/strings.h"
#include "designer/model/parameters.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace recordset_detail {

constexpr int kTextQueryDialogCaption = 28066;
// The same language text that CDSField::GetTypeDisplayName shows; field generation hands it to
// PrepareGeneration.
constexpr int kTextFieldWord = 23000;

// A name as case-insensitive comparisons see it.
std::u16string Folded(const std::u16string& name) {
    // Works on a copy, unit by unit, so two folded names can be compared or hashed as plain
    // strings.
    std::u16string folded(name);
    for (char16_t& c : folded) c = marvane::ToLowerUnit(c);
    return folded;
}

// Without the blanks, tabs and line breaks around it.
std::u16string Trimmed(const std::u16string& text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    // `e` is one past the last kept character. A text of blanks alone runs `b` up to `e`, so the
    // result is empty; " a b " gives "a b", as blanks inside stay.
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

}  // namespace recordset_detail

// ---- The query dialog's data --------------------------------------------------------------------

void DSQueryDialog::Init(CDSObject& owner, bool forReport, const std::u16string& ownConnection,
                         const std::u16string& ownSql, const std::u16string& fallback) {
    // Copies the owner's values into the dialog data, so the dialog works on copies and a
    // cancelled edit leaves the owner untouched.
    reportQuery = forReport;
    IDesignerHost* host = owner.GetHost();
    // Without a host the connection counts as not editable, and ApplyOK then leaves it as it was.
    editConnection = host && (host->GetOptions() & vxdoShowDBConnectionString) != 0;
    connection = ownConnection;
    sql = ownSql;
    fallbackConnection = fallback;
    caption = marvane::GetLangText(recordset_detail::kTextQueryDialogCaption) + u" - " +
              owner.GetFullDisplayName();
    object = &owner;
}

// Takes over the dialog's entries. An empty connection means "use the inherited one", which is how
// the fallback choice is stored; a connection text of blanks alone trims to the same thing.
void DSQueryDialog::ApplyOK(const std::u16string& connectionText, bool useFallback,
                            const std::u16string& sqlText) {
    // When the connection may not be edited, the value from Init stays, so Edit finds it equal to
    // the owner's and the hidden string survives an edit of the SQL.
    if (editConnection)
        connection = useFallback ? std::u16string() : recordset_detail::Trimmed(connectionText);
    sql = recordset_detail::Trimmed(sqlText);
}

// Runs the dialog on a copy and writes back through the two references only after a confirmed,
// real change. True means the owner was changed; no host, no dialogs, a cancel or equal values all
// give false and leave no undo step.
bool DSQueryDialog::Edit(CDSObject& owner, bool forReport, std::u16string& ownConnection,
                         std::u16string& ownSql, const std::u16string& fallback) {
    IDesignerHost* host = owner.GetHost();
    IDesignDialogs* dialogs = host ? host->GetDialogs() : nullptr;
    if (!dialogs) return false;
    DSQueryDialog dialog;
    dialog.Init(owner, forReport, ownConnection, ownSql, fallback);
    if (!dialogs->ShowDBQueryDialog(dialog)) return false;
    // An exact comparison: once ApplyOK has trimmed the SQL, a stored "SELECT 1 " comes back as
    // "SELECT 1" and counts as a change.
    if (dialog.connection == ownConnection && dialog.sql == ownSql) return false;
    // The step keeps the object's own values (not its children).
    owner.AddPropertyMemento(0, 0);
    // The memento above must come before these assignments, since it has to hold the values from
    // before the edit.
    ownConnection = dialog.connection;
    ownSql = dialog.sql;
    owner.NotifyHost(kChangeUndo, &owner);
    return true;
}

// ---- CDSRecordset -------------------------------------------------------------------------------

CDSRecordset::CDSRecordset(CDSObject& owner, CDSReport& report)
    : CDSObject(&owner, &report, 11),
      CObjectAttachee(static_cast<CDSObject&>(*this)),
      owner_(owner),
      report_(report) {}

CDSRecordset::~CDSRecordset() {
    // The sort list lets go while the fields it is attached to still exist; clearing the fields
    // first would leave it attached to destroyed objects.
    SortFields.DetachAll();
    fields_.clear();
}

std::u16string CDSRecordset::GetTypeText() const {
    return LocalizedTypeText(*this);
}

std::u16string CDSRecordset::GetTypeDisplayName() const {
    return marvane::GetLangText(23025);
}

// The recordset's own record goes in before those of its fields, which follow in list order.
void CDSRecordset::CollectBindingRecords(std::vector<BindingRecord>& records) {
    BindingRecord own;
    AppendObjectPath(own.path);
    records.push_back(std::move(own));
    for (auto& field : fields_) field->CollectBindingRecords(records);
}

// Makes nothing of its own: it hands out the recordset of the detail grid in the host's scratch
// report, also for a recordset that is not a detail grid's. CDSField::CreateEngineObject adds its
// field to the same one. Null without a host or a grid.
CVXObject* CDSRecordset::CreateEngineObject() {
    IDesignerHost* host = GetHost();
    if (!host) return nullptr;
    CVXDetailGrid* grid = host->GetScratchReport().EnsureDetailGrid();
    return grid ? grid->GetRecordset() : nullptr;
}

void CDSRecordset::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    for (auto& field : fields_) field->AddSelfToExplorerTree(parentItem);
}

void CDSRecordset::AddChildrenToInspectorList() {
    for (auto& field : fields_) field->AddSelfToInspectorList();
}

// Told by identity of the owner, not by its type. Paths, query actions and the two process scripts
// depend on the answer.
bool CDSRecordset::IsDetailGridRecordset() const {
    return report_.GetDetailGrid() == &owner_;
}

// The detail grid's recordset has the single step {10, 0, 0}, without its owner's path before it;
// another recordset's step follows the path of its owner.
void CDSRecordset::AppendObjectPath(ObjectPath& path) const {
    if (!IsDetailGridRecordset()) owner_.AppendObjectPath(path);
    path.push_back({10, 0, 0});
}

void CDSRecordset::Select(bool) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, false);
}

// Accepts the kind 11 that CDSField::AppendObjectPath writes and clamps the position instead of
// failing: with three fields, -1 gives the first and 7 the last. Null only for another kind or an
// empty list.
CDSObject* CDSRecordset::FindChildByPathStep(const PathStep& step) {
    if (step.kind != 11 || fields_.empty()) return nullptr;
    size_t at = step.position < 0 ? 0 : static_cast<size_t>(step.position);
    return fields_[std::min(at, fields_.size() - 1)].get();
}

// Pairs with AfterLoad: the sort list is detached for the time of the load and attached again at
// its end.
void CDSRecordset::BeforeLoad() {
    SortFields.DetachAll();
}

void CDSRecordset::AfterLoad() {
    SortFields.ReattachAll();
}

// Scope 1 replaces the fields as well; with another scope the recordset's own values are copied
// and the present field objects stay, so pointers to them remain valid. The engine object must be
// a CVXRecordset, as the cast is not checked.
void CDSRecordset::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    auto& rs = static_cast<CVXRecordset&>(engine);
    ConnectionString = rs.ConnectionString;
    QuerySQL = rs.QuerySQL;
    SkipQuery = rs.SkipQuery;
    XmlTableName = rs.XmlTableName;
    if (copyScope == 1) {
        // Detached before the clear, for the same reason as in the destructor.
        SortFields.DetachAll();
        fields_.clear();
        const CVXFields& engineFields = rs.GetFields();
        // The engine's collection counts from 1, so the loop includes Count(); fields_ counts from
        // 0.
        for (int32_t i = 1; i <= engineFields.Count(); ++i) {
            auto field = std::make_unique<CDSField>(*this);
            field->ReloadFromEngine(*engineFields.Item(i), copyScope);
            fields_.push_back(std::move(field));
        }
        // Nameless fields are named in a second pass, when the names of all loaded fields are
        // known. Done in the loop above, a generated name could meet the same name on a field
        // loaded later.
        for (auto& field : fields_)
            if (field->GetName().empty()) field->SetName(NewFieldName());
    }
    // Comes after the fields are rebuilt, because the text names fields of this recordset.
    SortFields.Assign(this, rs.SortFields);
    SortAsc = rs.SortAsc;
    SortCaseSensitive = rs.SortCaseSensitive;
    Editable = rs.GetEditable();
    FetchRecordScript = rs.FetchRecordScript;
    BeforePostRecordScript = rs.BeforePostRecordScript;
    ProcessRecordScript = rs.ProcessRecordScript;
    PageProcessRecordScript = rs.PageProcessRecordScript;
}

// The counterpart of CopyFromEngine; the same scope 1 decides whether the fields go along.
void CDSRecordset::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    auto& rs = static_cast<CVXRecordset&>(engine);
    rs.ConnectionString = ConnectionString;
    rs.QuerySQL = QuerySQL;
    rs.SkipQuery = SkipQuery;
    rs.XmlTableName = XmlTableName;
    // Fields go over in list order, each into an engine field newly made for it; one that NewField
    // does not give is passed over.
    if (copyScope == 1)
        for (auto& field : fields_)
            if (CVXField* ef = rs.GetFields().NewField()) field->SaveToEngine(*ef, 0);
    // The engine holds the sort fields as text, so the attached list is written out by its names
    // here.
    rs.SortFields = SortFields.GetText();
    rs.SortAsc = SortAsc;
    rs.SortCaseSensitive = SortCaseSensitive;
    rs.SetEditable(Editable);
    rs.FetchRecordScript = FetchRecordScript;
    rs.BeforePostRecordScript = BeforePostRecordScript;
    rs.ProcessRecordScript = ProcessRecordScript;
    rs.PageProcessRecordScript = PageProcessRecordScript;
}

// Passes the dying object on to the sort list, which must not stay attached to it.
void CDSRecordset::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    SortFields.ReleaseObject(dying);
}

void CDSRecordset::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    SortFields.OnFieldAdded(object, kind, key);
}

void CDSRecordset::Reattach() {
    SortFields.ReattachAll();
}

void CDSRecordset::Detach() {
    SortFields.DetachAll();
}

// Finds the first field in list order whose name matches, ignoring case; null when there is none.
IBindTarget* CDSRecordset::FindFieldByName(const std::u16string& name) {
    int32_t at = IndexOfFieldName(name);
    return at < 0 ? nullptr : fields_[static_cast<size_t>(at)].get();
}

CDSField& CDSRecordset::AddNewField() {
    return AppendField(NewFieldName());
}

// Takes the name as given: neither uniqueness nor emptiness is checked here, so callers choose a
// fitting name. The field is in the list before the host is notified, so a listener finds it
// there. The undo step is left to the caller.
CDSField& CDSRecordset::AppendField(const std::u16string& name) {
    auto field = std::make_unique<CDSField>(*this);
    field->SetName(name);
    // The reference is taken before the pointer is moved; the field itself stays where it is in
    // memory.
    CDSField& added = *field;
    fields_.push_back(std::move(field));
    NotifyHost(kChangeLayout, this);
    return added;
}

// Shows the present names to the name generator, so the result depends on the list at the moment
// of the call; a field must be named and in the list before the next name is asked for.
std::u16string CDSRecordset::NewFieldName() const {
    DSNewName name(u"Field");
    for (const auto& field : fields_) name.Consider(field->GetName());
    return name.Result();
}

// `position` is the field's index after the move. With A, B, C, moving A to 2 first leaves B, C
// and then gives B, C, A; moving C to 0 gives C, A, B. A field of another recordset or a position
// outside the list changes nothing and sends no notification.
void CDSRecordset::SetFieldOrder(CDSField& field, int32_t position) {
    const int32_t from = IndexOfField(field);
    const int32_t count = static_cast<int32_t>(fields_.size());
    if (from >= count || position < 0 || position > count - 1) return;
    // Ownership is taken out first, so the erase drops an empty pointer and the field object, with
    // references to it, survives the move.
    std::unique_ptr<CDSField> taken = std::move(fields_[static_cast<size_t>(from)]);
    fields_.erase(fields_.begin() + from);
    fields_.insert(fields_.begin() + position, std::move(taken));
    NotifyHost(kChangeLayout, this);
}

// Not found is the list's size here, while IndexOfFieldName answers -1; callers test against the
// size.
int32_t CDSRecordset::IndexOfField(const CDSField& field) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].get() == &field) return static_cast<int32_t>(i);
    return static_cast<int32_t>(fields_.size());
}

int32_t CDSRecordset::IndexOfFieldName(const std::u16string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (marvane::StringEqualNoCase(fields_[i]->GetName(), name)) return static_cast<int32_t>(i);
    return -1;
}

// The whole list counts, also the field that bears the name now: its present name, even in other
// letter case, is reported as used. CDSField::IsNameUnique passes this answer on.
bool CDSRecordset::IsFieldNameUnused(const std::u16string& name) const {
    return IndexOfFieldName(name) < 0;
}

// The callback must not add, remove or move fields, since the loop runs over the list itself.
void CDSRecordset::ForEachField(void (*function)(CDSField& field, void* userValue),
                                void* userValue) {
    for (auto& field : fields_) function(*field, userValue);
}

// Destroys the field, so `field` is a dead reference after the erase; the notification therefore
// names the recordset.
void CDSRecordset::RemoveField(CDSField& field) {
    const int32_t at = IndexOfField(field);
    if (at >= static_cast<int32_t>(fields_.size())) return;
    fields_.erase(fields_.begin() + at);
    NotifyHost(kChangeLayout, this);
}

// Empties the field list and sets four flags to the values that BuildProperties names as their
// defaults; the connection, query, table name and scripts stay. Sends no notification and records
// no step.
void CDSRecordset::ResetFields() {
    SortFields.DetachAll();
    fields_.clear();
    SkipQuery = false;
    SortAsc = true;
    SortCaseSensitive = false;
    Editable = true;
}

// The first non-empty string wins: the report's, the detail grid recordset's, then the host's
// outer one. This recordset's own string is left out on purpose, as the query dialog shows the
// result as the fallback.
std::u16string CDSRecordset::GetInheritedConnectionString() const {
    if (!report_.ConnectionString.empty()) return report_.ConnectionString;
    CDSRecordset* grid = report_.GetDetailRecordset();
    // EditDataQuery asks for the fallback even when an own string is set; without the `grid !=
    // this` test the detail grid's recordset would be offered its own string as the inherited one.
    if (grid && grid != this && !grid->ConnectionString.empty()) return grid->ConnectionString;
    IDesignerHost* host = GetHost();
    return host ? host->FindOuterConnectionString() : std::u16string();
}

std::u16string CDSRecordset::GetEffectiveConnectionString() const {
    return ConnectionString.empty() ? GetInheritedConnectionString() : ConnectionString;
}

// Probes once and keeps the answer: 0 is not yet asked, 1 is yes, 2 is no. A "no" has its own
// value so that it is not probed again at the next call.
bool CDSRecordset::UsesHashDateLiterals() {
    if (dateLiterals_ == 0)
        dateLiterals_ = ProbeHashDateLiterals(*this, GetEffectiveConnectionString()) ? 1 : 2;
    return dateLiterals_ == 1;
}

bool CDSRecordset::EditDataQuery() {
    return DSQueryDialog::Edit(*this, false, ConnectionString, QuerySQL,
                               GetInheritedConnectionString());
}

// Builds fields from the columns the query returns. Take fields with data names ID and Name and a
// query giving id and Total: update mode deletes Name, keeps ID and adds Total; complete mode
// deletes both and adds id and Total; another mode deletes nothing and adds Total.
bool CDSRecordset::AutoGenerateFields() {
    int32_t mode = kAutoGenCancelled;
    std::unique_ptr<CvxDataDriverScheme> scheme =
        PrepareGeneration(*this, false, GetEffectiveConnectionString(), QuerySQL, !fields_.empty(),
                          recordset_detail::kTextFieldWord, mode);
    // No scheme means generation does not go ahead; nothing has been changed up to this point.
    if (!scheme) return false;
    // The selection goes to the recordset before fields that might be selected are deleted.
    Select(false);
    {
        // Groups the deletions and additions, so that they are undone together; the scope closes
        // before the final notification.
        DSUndoMacroScope macro(GetUndoManager(), true);
        // Names compared ignoring case, through their folded forms.
        std::unordered_set<std::u16string> queried, present;
        for (const auto& f : scheme->fields) queried.insert(recordset_detail::Folded(f.name));
        // Collected first and deleted afterwards, because deleting takes fields out of the list
        // these loops run over. Complete mode collects from last to first.
        std::vector<CDSField*> doomed;
        if (mode == kAutoGenComplete)
            for (size_t i = fields_.size(); i > 0; --i) doomed.push_back(fields_[i - 1].get());
        else if (mode == kAutoGenUpdate)
            for (auto& f : fields_)
                if (!queried.count(recordset_detail::Folded(f->GetDataName())))
                    doomed.push_back(f.get());
        for (CDSField* f : doomed) CDSObject::Delete(*f);
        // Built from the fields that survived the deletions; after complete mode it is empty, so
        // the query's columns are added anew.
        for (auto& f : fields_) present.insert(recordset_detail::Folded(f->GetDataName()));
        for (const CvxDataDriverScheme::Field& source : scheme->fields) {
            // The insert both tests and remembers: a column already covered is skipped, and of two
            // columns ID and id in one query the first alone gets a field.
            if (!present.insert(recordset_detail::Folded(source.name)).second) continue;
            // A field of the query's name; a generated name only for a query field without one.
            CDSField& field = source.name.empty() ? AddNewField() : AppendField(source.name);
            if (!source.name.empty()) field.DBFieldName = source.name;
            // Types 1 to 7 are taken as they are; anything else, such as 0 or 9, becomes 7.
            field.Type = source.type >= 1 && source.type <= 7 ? source.type : 7;
            // Recorded after the data name and type are set, when the field is complete and in its
            // place.
            RecordStep(DSStepKind::Add, field);
        }
    }
    NotifyHost(kChangeLayout, this);
    return true;
}

// ---- CDSField -----------------------------------------------------------------------------------

CDSField::CDSField(CDSRecordset& recordset)
    : CDSBindTargetObject(&recordset, recordset.GetRoot(), 30), recordset_(recordset) {}

std::u16string CDSField::GetTypeText() const {
    return LocalizedTypeText(*this);
}

std::u16string CDSField::GetTypeDisplayName() const {
    return marvane::GetLangText(23000);
}

void CDSField::MoveToPosition(int32_t position) {
    recordset_.SetFieldOrder(*this, position);
}

// Each call adds a further engine field, with an empty name and type 1, to the scratch recordset;
// null when there is no such recordset.
CVXObject* CDSField::CreateEngineObject() {
    auto* rs = static_cast<CVXRecordset*>(recordset_.CreateEngineObject());
    return rs ? rs->AddField(u"", 1) : nullptr;
}

// The recordset's own step of kind 10 is not part of a field's path: the third field of the detail
// grid's recordset is just {11, 0, 2}, and others have the path of the recordset's owner before
// the step.
void CDSField::AppendObjectPath(ObjectPath& path) const {
    if (!recordset_.IsDetailGridRecordset()) recordset_.GetOwner().AppendObjectPath(path);
    path.push_back({11, 0, recordset_.IndexOfField(*this)});
}

// A data name equal to the name follows the rename. With both "Qty", renaming to "Amount" changes
// both; with data name "QTY_1" that one stays. The comparison is exact and must be made before the
// base class changes the name.
void CDSField::Rename(const std::u16string& newName) {
    const bool follow = DBFieldName == GetName();
    if (follow) DBFieldName = newName;
    CDSObject::Rename(newName);
    // The data name changed along with the name, which the host is told here.
    if (follow) NotifyHost(kChangeUndo, this);
}

std::u16string CDSField::GetDisplayName() const {
    return GetName() + u"(" + GetDataName() + u")";
}

std::u16string CDSField::GetFullDisplayName() const {
    return recordset_.GetFullDisplayName() + u"." + GetName();
}

bool CDSField::IsNameUnique(const std::u16string& name) const {
    return recordset_.IsFieldNameUnused(name);
}

void CDSField::OnLayoutChanged() {
    // Reports the recordset as the changed object, as its field list is what the layout shows.
    NotifyHost(kChangeLayout, &recordset_);
}

void CDSField::RemoveFromParent() {
    // The recordset owns this field and destroys it in this call, so nothing may touch the field's
    // members afterwards.
    recordset_.RemoveField(*this);
}

void CDSField::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    auto& f = static_cast<CVXField&>(engine);
    SetName(f.Name);
    // In the engine an empty data name stands for "same as the name". The designer keeps it
    // written out, and CopyToEngine turns it back: name "Qty" with an empty data name loads as
    // "Qty" and is saved as empty again.
    DBFieldName = f.DBFieldName.empty() ? f.Name : f.DBFieldName;
    Type = f.FieldType;
    Format = f.Format;
    RTrimBlankChars = f.RTrimBlankChars;
    GetDisplayTextScript = f.GetDisplayTextScript;
    if (DBFieldName.empty()) DBFieldName = GetName();
}

void CDSField::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    auto& f = static_cast<CVXField&>(engine);
    f.Name = GetName();
    // The type goes over before the format, so the format is compared with what the engine field
    // holds after ApplyFieldType. An unchanged type or format is not applied again.
    if (f.FieldType != Type) {
        f.FieldType = Type;
        f.ApplyFieldType();
    }
    if (f.Format != Format) f.SetFormat(Format);
    f.RTrimBlankChars = RTrimBlankChars;
    f.GetDisplayTextScript = GetDisplayTextScript;
    // Only an exact match is stored as empty; a data name differing in letter case is kept.
    f.DBFieldName = DBFieldName == GetName() ? std::u16string() : DBFieldName;
}

// ---- Commands of the fields collection ----------------------------------------------------------

CDSField& AddFieldWithUndo(CDSRecordset& recordset) {
    // The field must be in the list before the step is recorded, since the step refers to it at
    // its place.
    CDSField& field = recordset.AddNewField();
    RecordStep(DSStepKind::Add, field);
    return field;
}

void MoveFieldWithUndo(CDSField& field, int32_t position) {
    CDSRecordset& recordset = field.GetRecordset();
    // Read before the move, because afterwards the former index can no longer be found.
    const int32_t from = recordset.IndexOfField(field);
    // A move to the same place changes nothing and so leaves neither a step nor a notification.
    if (from == position) return;
    recordset.SetFieldOrder(field, position);
    // The step keeps the former place and finds the field at its new one.
    RecordStep(DSStepKind::Order, field, from);
}

// ---- Property lists -----------------------------------------------------------------------------

namespace recordset_detail {

// An unchecked cast: valid because the routines using it belong to the property list of
// recordsets. AsField relies on the same for fields.
CDSRecordset& AsRecordset(CDSObject& object) {
    return static_cast<CDSRecordset&>(object);
}

CDSField& AsField(CDSObject& object) {
    return static_cast<CDSField&>(object);
}

// Whether the designer lets the query of the inspected recordset be set up: action 302 for the
// detail grid's recordset, 311 for the others.
bool QueryActionEnabled(const DSObjectList& objects) {
    // The first object decides for the whole selection; an empty list, a null entry or a missing
    // host disables the action.
    if (objects.empty() || !objects.front()) return false;
    CDSRecordset& rs = AsRecordset(*objects.front());
    IDesignerHost* host = rs.GetHost();
    return host && host->IsActionEnabled(rs.IsDetailGridRecordset() ? vxdaSetupDBQuery
                                                                    : vxdaSetupRecordsetDBQuery);
}

DSDialogResult RunRecordsetQueryDialog(const CPropertyBase&, const DSObjectList& objects) {
    // The dialog stores its own changes: the grid gets no text back.
    if (!objects.empty() && objects.front()) AsRecordset(*objects.front()).EditDataQuery();
    return {};
}

void SetConnectionString(const CPropertyBase& property, CDSObject& object,
                         const std::u16string& value) {
    // The cached date literal answer was probed with the effective connection string, which begins
    // with this member, so a change has to reset it.
    ChangePropertyMember(property, object, &AsRecordset(object).ConnectionString, value, kNoCheck,
                         [](CDSObject& o) { AsRecordset(o).ResetDateLiteralCache(); });
}

void GetSortFields(CDSObject& object, std::u16string& value) {
    value = AsRecordset(object).SortFields.GetText();
}

// The state is kept before the list changes and recorded only after it took the text: a name
// that finds no field refuses (26563) and leaves no step.
void SetSortFields(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    CDSRecordset& rs = AsRecordset(object);
    const std::u16string before = rs.SortFields.GetText();
    if (value == before) return;
    CUndoManager* history = rs.GetUndoManager();
    std::unique_ptr<CObjectPropertyMemento> step;
    // Without an undo manager the list is still changed, just without a step.
    if (history)
        step =
            std::make_unique<CObjectPropertyMemento>(rs, &property, property.GetRefreshFlags(), 0);
    rs.SortFields.SetText(&rs, value);
    // Compared once more after the change: a value that differs from the old text but reads back
    // the same leaves no step.
    if (step && rs.SortFields.GetText() != before) history->AddMemento(std::move(step));
}

// Opens with the type and format of the first field; the state predicate of Format sees to it that
// the selected fields share one type.
DSDialogResult ShowFieldFormatDialog(const CPropertyBase& property, const DSObjectList& objects) {
    if (objects.empty() || !objects.front()) return {};
    CDSField& field = AsField(*objects.front());
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    return dialogs ? dialogs->ShowFormatDialog(field.Type, field.Format) : DSDialogResult{};
}

// One recordset outside the detail grid makes the property not applicable for the whole selection.
int32_t DetailGridOnly(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (!o || !AsRecordset(*o).IsDetailGridRecordset()) return kStateNotApplicable;
    return kStateEditable;
}

}  // namespace recordset_detail

void CDSRecordset::BuildProperties(DSPropertyBuilder& builder) {
    using namespace recordset_detail;
    const DSClassId id = dsclass::kRecordset;
    auto connection = builder.Make<CCommandStringProperty>(u"ConnectionString", 22066, 24123, id,
                                                           kCategoryData, kRefreshRedraw);
    connection->SetAccessors(GetMemberValue<&CDSRecordset::ConnectionString>, SetConnectionString);
    connection->SetDialog(RunRecordsetQueryDialog);
    // Two conditions must hold: the host's option to show connection strings and the enabled query
    // action. The same option decides in DSQueryDialog::Init whether the dialog may change the
    // connection.
    connection->SetStatePredicate([](const DSObjectList& objects) -> int32_t {
        IDesignerHost* host =
            objects.empty() || !objects.front() ? nullptr : objects.front()->GetHost();
        const bool shown = host && (host->GetOptions() & vxdoShowDBConnectionString) != 0;
        return shown && QueryActionEnabled(objects) ? kStateEditable : kStateNotApplicable;
    });
    builder.Add(std::move(connection));

    auto query = builder.Make<CCommandStringProperty>(u"QuerySQL", 22067, 24120, id, kCategoryData,
                                                      kRefreshRedraw);
    query->SetAccessors(GetMemberValue<&CDSRecordset::QuerySQL>,
                        SetMemberValue<&CDSRecordset::QuerySQL>);
    query->SetDialog(RunRecordsetQueryDialog);
    // Does not depend on the connection string option, so the SQL can stay editable while the
    // connection is hidden.
    query->SetStatePredicate([](const DSObjectList& objects) -> int32_t {
        return QueryActionEnabled(objects) ? kStateEditable : kStateNotApplicable;
    });
    builder.Add(std::move(query));

    AddBooleanProperty(builder, u"SkipQuery", 22068, 24004, id, kCategoryData, kRefreshRedraw,
                       GetMemberValue<&CDSRecordset::SkipQuery>,
                       SetMemberValue<&CDSRecordset::SkipQuery>,
                       IsMemberValue<&CDSRecordset::SkipQuery, false>);

    auto table = builder.Make<CStringProperty>(u"XmlTableName", 22139, 24161, id, kCategoryData,
                                               kRefreshRedraw);
    table->SetAccessors(GetMemberValue<&CDSRecordset::XmlTableName>,
                        SetMemberValue<&CDSRecordset::XmlTableName>);
    builder.Add(std::move(table));

    auto fields = builder.Make<CCollectionProperty>(u"Fields", 22011, 24108, id, kCategoryData,
                                                    kRefreshRedraw);
    CCollectionProperty::Routines routines;
    routines.list = [](CDSObject& owner, std::vector<CDSObject*>& items) {
        CDSRecordset& rs = AsRecordset(owner);
        for (size_t i = 0; i < rs.GetFieldCount(); ++i) items.push_back(&rs.GetField(i));
    };
    // Adding, removing and moving go through the commands that work with undo, not through the
    // recordset's plain list operations.
    routines.add = [](CDSObject& owner) -> CDSObject* {
        return &AddFieldWithUndo(AsRecordset(owner));
    };
    routines.remove = [](CDSObject&, CDSObject& item) { DeleteDesignObjects({&item}); };
    routines.move = [](CDSObject&, CDSObject& item, int32_t position) {
        MoveFieldWithUndo(AsField(item), position);
    };
    fields->SetRoutines(routines);
    // The collection counts as being at its default when it is empty.
    fields->SetDefaultPredicate([](CDSObject& o) { return AsRecordset(o).GetFieldCount() == 0; });
    builder.Add(std::move(fields));

    auto sort = builder.Make<CMultiObjRelProperty>(u"SortFields", 22069, 24175, id, kCategoryAction,
                                                   kRefreshRedraw);
    sort->SetAccessors(GetSortFields, SetSortFields);
    // Offers the fields of the first selected recordset, in list order.
    sort->SetCandidates([](const DSObjectList& objects, std::vector<CDSObject*>& out) {
        if (objects.empty() || !objects.front()) return;
        CDSRecordset& rs = AsRecordset(*objects.front());
        for (size_t i = 0; i < rs.GetFieldCount(); ++i) out.push_back(&rs.GetField(i));
    });
    builder.Add(std::move(sort));

    // The default named in the last argument is the value ResetFields sets, as with SkipQuery,
    // SortCaseSensitive and Editable; change both places together.
    AddBooleanProperty(builder, u"SortAsc", 22070, 24176, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSRecordset::SortAsc>,
                       SetMemberValue<&CDSRecordset::SortAsc>,
                       IsMemberValue<&CDSRecordset::SortAsc, true>);
    AddBooleanProperty(builder, u"SortCaseSensitive", 22071, 24177, id, kCategoryAction,
                       kRefreshRedraw, GetMemberValue<&CDSRecordset::SortCaseSensitive>,
                       SetMemberValue<&CDSRecordset::SortCaseSensitive>,
                       IsMemberValue<&CDSRecordset::SortCaseSensitive, false>);
    AddBooleanProperty(builder, u"Editable", 22072, 24181, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSRecordset::Editable>,
                       SetMemberValue<&CDSRecordset::Editable>,
                       IsMemberValue<&CDSRecordset::Editable, true>);

    AddScriptProperty(builder, u"FetchRecordScript", 22073, 24199, id,
                      GetMemberValue<&CDSRecordset::FetchRecordScript>,
                      SetMemberValue<&CDSRecordset::FetchRecordScript>);
    AddScriptProperty(builder, u"BeforePostRecordScript", 22074, 24200, id,
                      GetMemberValue<&CDSRecordset::BeforePostRecordScript>,
                      SetMemberValue<&CDSRecordset::BeforePostRecordScript>);
    // This script and the next apply to the detail grid's recordset alone, hence DetailGridOnly;
    // the two scripts above have no such limit.
    AddScriptProperty(builder, u"ProcessRecordScript", 22075, 24201, id,
                      GetMemberValue<&CDSRecordset::ProcessRecordScript>,
                      SetMemberValue<&CDSRecordset::ProcessRecordScript>, DetailGridOnly);
    AddScriptProperty(builder, u"PageProcessRecordScript", 22076, 24202, id,
                      GetMemberValue<&CDSRecordset::PageProcessRecordScript>,
                      SetMemberValue<&CDSRecordset::PageProcessRecordScript>, DetailGridOnly);
}

void CDSField::BuildProperties(DSPropertyBuilder& builder) {
    using namespace recordset_detail;
    const DSClassId id = dsclass::kField;
    auto name =
        builder.Make<CStringProperty>(u"Name", 22003, 24006, id, kCategoryDesign, kRefreshName);
    name->SetAccessors(GetNameValue, SetNameValue);
    // Limited to one selected field, since names are to be unique within a recordset and several
    // fields cannot take the same one.
    name->AddOptions(kOptionSingleObject);
    builder.Add(std::move(name));

    auto database = builder.Make<CStringProperty>(u"DBFieldName", 22077, 24222, id, kCategoryDesign,
                                                  kRefreshRedraw);
    database->SetAccessors(GetMemberValue<&CDSField::DBFieldName>,
                           SetMemberValue<&CDSField::DBFieldName>);
    builder.Add(std::move(database));

    AddEnumProperty(builder, u"Type", 22078, 24001, id, kCategoryAction, kRefreshNotify,
                    &kVXFieldTypeNames, GetMemberValue<&CDSField::Type>,
                    SetEnumMemberValue<&CDSField::Type, &kVXFieldTypeNames>,
                    IsMemberValue<&CDSField::Type, 1>);

    auto format = builder.Make<CCommandStringProperty>(u"Format", 22009, 24046, id, kCategoryData,
                                                       kRefreshRedraw);
    format->SetAccessors(GetMemberValue<&CDSField::Format>, SetMemberValue<&CDSField::Format>);
    format->SetDialog(ShowFieldFormatDialog);
    // A format applies to types 2 to 6, and only when the selected fields share the type: two
    // fields of type 3 are editable together, types 3 and 4 are not, nor is a single field of type
    // 1 or 7. ShowFieldFormatDialog needs this, as it passes on one type for the selection.
    format->SetStatePredicate([](const DSObjectList& objects) -> int32_t {
        if (objects.empty()) return kStateNotApplicable;
        const int32_t type = AsField(*objects.front()).Type;
        if (type < 2 || type > 6) return kStateNotApplicable;
        for (CDSObject* o : objects)
            if (AsField(*o).Type != type) return kStateNotApplicable;
        return kStateEditable;
    });
    builder.Add(std::move(format));

    AddBooleanProperty(builder, u"RTrimBlankChars", 22080, 24207, id, kCategoryAction,
                       kRefreshRedraw, GetMemberValue<&CDSField::RTrimBlankChars>,
                       SetMemberValue<&CDSField::RTrimBlankChars>,
                       IsMemberValue<&CDSField::RTrimBlankChars, false>);
    AddScriptProperty(builder, u"GetDisplayTextScript", 22081, 24203, id,
                      GetMemberValue<&CDSField::GetDisplayTextScript>,
                      SetMemberValue<&CDSField::GetDisplayTextScript>);
}

}  // namespace vexil
