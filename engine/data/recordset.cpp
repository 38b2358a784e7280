/*
 * Manages the records of one recordset: holds on its store, appending and editing, cursor moves,
 * filters, sorting, and its template properties. The fields double as the buffer of the current
 * record: the store loads a record into them, and a post writes them back. The flags appending_,
 * editing_ and parked_ tell what that buffer holds and so which calls are accepted. Append, Post
 * and Cancel check the state and then call the unchecked BeginAppendRecord, DoPost and
 * CancelRecord. OpenStore has to come before any work on records, and a hold taken there is given
 * back with Close.
 */
#include "engine/data/recordset.h"

#include <algorithm>
#include <cmath>

#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/valuetexts.h"

namespace vexil {

namespace {
const char* const kCursorTask = "Recordset Cursor Moveto";
const char* const kCursorHint = "Not opened, or in editing.";
}  // namespace

CVXRecordset::CVXRecordset(CVXObject* owner, int32_t ownerKind)
    : CVXObject(owner, kObjectRecordset), ownerKind_(ownerKind), fields_(this) {}

CVXRecordset::~CVXRecordset() {
    // The store and the split state refer to the fields; they go first.
    rowSplit_.reset();
    // Members are destroyed in reverse order of declaration, and store_ is declared before
    // fields_. Without this reset the fields would go first and leave the store referring to
    // deleted objects.
    store_.reset();
}

// `other` must be a CVXRecordset, since the cast is unchecked. The owner kind, the records and the
// remembered date literal answer are not copied.
void CVXRecordset::Assign(const CVXObject& other) {
    CVXObject::Assign(other);
    const auto& o = static_cast<const CVXRecordset&>(other);
    ConnectionString = o.ConnectionString;
    QuerySQL = o.QuerySQL;
    XmlTableName = o.XmlTableName;
    SkipQuery = o.SkipQuery;
    SortFields = o.SortFields;
    SortAsc = o.SortAsc;
    SortCaseSensitive = o.SortCaseSensitive;
    FetchRecordScript = o.FetchRecordScript;
    BeforePostRecordScript = o.BeforePostRecordScript;
    ProcessRecordScript = o.ProcessRecordScript;
    PageProcessRecordScript = o.PageProcessRecordScript;
    // The record layout depends on fields and Editable: the records of this recordset go.
    Close(true);
    // Close returns at once when no hold is taken, so the split state is dropped here too, before
    // the fields it refers to are removed.
    rowSplit_.reset();
    Editable = o.Editable;
    fields_.RemoveAll();
    for (int32_t i = 0; i < o.fields_.Count(); ++i) fields_.NewField()->Assign(*o.fields_.GetAt(i));
}

// An owner named "A" gives "A::Recordset"; without an owner the name is just "::Recordset". The
// test against `this` prevents endless recursion should the object be its own parent.
std::u16string CVXRecordset::GetName() const {
    CVXObject* owner = GetParent();
    std::u16string name = owner && owner != this ? owner->GetName() : std::u16string();
    return name + u"::Recordset";
}

// ---- Store holds ------------------------------------------------------------------------------

void CVXRecordset::OpenStore(bool prepare) {
    // Only the first hold creates a store. Later calls share it and ignore `prepare`, so the split
    // state depends on what the first caller asked for.
    if (holdCount_ == 0) {
        store_.reset();
        appending_ = editing_ = parked_ = false;
        store_ = std::make_unique<CvxRecordStore>(this);
        if (prepare && ownerKind_ == kOwnerDetailGrid) PrepareRowSplit();
    }
    // The count rises only after the store and the split state are built. If either throws, it
    // stays 0 and the next call starts again with a new store.
    ++holdCount_;
}

// After two OpenStore calls the first plain Close leaves the store open and the second deletes it;
// a forced one deletes it at once. A Close without a hold does nothing.
void CVXRecordset::Close(bool force) {
    if (holdCount_ == 0) return;
    rowSplit_.reset();
    if (store_ && store_->IsIteratingSelection()) {
        // The hold is not dropped on this path. The caller has to end the iteration with
        // FilterReset and call Close again, or the store stays open.
        if (!force) return;
        // A forced close also ends the iteration: no stale selection survives the store.
        store_->IterateAll();
        // The order matters: the store has to leave the selection before the list is emptied, as
        // in FilterReset.
        selection_.clear();
    }
    if (force)
        holdCount_ = 0;
    else
        --holdCount_;
    if (holdCount_ == 0) {
        store_.reset();
        selection_.clear();
        appending_ = editing_ = parked_ = false;
    }
}

// Holds and the append or edit state are left as they are.
void CVXRecordset::Empty() {
    if (store_) store_->Clear();
}

// ---- Record operations ------------------------------------------------------------------------

void CVXRecordset::BeginAppendRecord() {
    // An append inside an append parks the outer record in the fields' own saved values. There is
    // one such place per field, so a second nesting would overwrite the parked record; Append
    // refuses it, this method does not.
    if (appending_) {
        for (int32_t i = 0; i < fields_.Count(); ++i) {
            CVXField* f = fields_.GetAt(i);
            f->SaveNullState();
            f->GetHelper()->SaveValue();
        }
        parked_ = true;
    }
    for (int32_t i = 0; i < fields_.Count(); ++i) fields_.GetAt(i)->Clear();
    appending_ = true;
}

void CVXRecordset::RestoreSavedValues() {
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        CVXField* f = fields_.GetAt(i);
        // The null state is restored after the value, so it is right whatever setting the value
        // did to it.
        f->GetHelper()->RestoreSavedValue();
        f->RestoreNullState();
    }
}

void CVXRecordset::DoPost() {
    // With a split state an appended record goes to PostSplitRecords, which then has the whole
    // post in hand. A posted edit still takes the plain path below.
    if (rowSplit_ && appending_) {
        PostSplitRecords();
        return;
    }
    // The event is not fired for a nested record. A BeforePostRecord handler may therefore append
    // and post extra records of its own without being called again for each of them.
    if (!parked_) {
        if (CVXReport* report = GetOwnerReport()) report->FireBeforePostRecord(this);
    }
    PostAppendedRecord();
}

// Say record A is being appended and B is appended inside it. Posting B writes B, puts A's values
// back into the fields and sets appending_ again, so A still needs its own post.
void CVXRecordset::PostAppendedRecord() {
    // The write comes before the flags change: if it throws, the record is still pending and can
    // be posted again or cancelled.
    store_->WriteCurrentRecord();
    appending_ = editing_ = false;
    if (parked_) {
        RestoreSavedValues();
        parked_ = false;
        appending_ = true;
    }
}

// These tests mirror DoPost. Anything new that DoPost does besides writing the record needs a test
// here, or loads that write into the store themselves will skip it.
bool CVXRecordset::PostsPlainly() const {
    if (!store_ || appending_ || editing_ || parked_ || rowSplit_) return false;
    const CVXReport* report = GetOwnerReport();
    return !report || (BeforePostRecordScript.empty() &&
                       !report->EventSinkHears(IvxReportHost::kHearsBeforePostRecord));
}

void CVXRecordset::CancelRecord() {
    // A cancelled edit or append shows the current record again: the store moves only when the
    // position changes, so fields left cleared by an append would read as the current record.
    if (store_ && (editing_ || (appending_ && !parked_))) store_->LoadCurrent();
    appending_ = editing_ = false;
    // Cancelling a nested append returns to the outer record, which is still being appended; a
    // second cancel drops that one too. Its values come from the saved state, not from the store,
    // which does not hold it yet.
    if (parked_) {
        RestoreSavedValues();
        parked_ = false;
        appending_ = true;
    }
}

// This and the next three moves need an open store and do not look at the append or edit state;
// First, Next, Prior and MoveTo are the checked forms.
void CVXRecordset::MoveFirst() {
    store_->First();
}
void CVXRecordset::MoveToRecord(int32_t index) {
    store_->MoveTo(index);
}
void CVXRecordset::MoveNext() {
    store_->Next();
}
void CVXRecordset::MovePrior() {
    store_->Prior();
}

// The count follows the iteration: while a selection is iterated, it is the number of selected
// records.
int32_t CVXRecordset::GetRecordCount() const {
    return store_ ? store_->GetCount() : 0;
}

// ---- Object model -----------------------------------------------------------------------------

CVXField* CVXRecordset::AddField(const char16_t* name, int32_t type) {
    return marvane::RunGuarded("Recordset::AddField", static_cast<CVXField*>(nullptr),
                               [&]() -> CVXField* {
        // The record layout depends on the fields, so none can be added once a store exists.
        if (store_) {
            marvane::ShowTaskPreconditionError("IVXRecordset::AddField",
                                               "The recordset holds records.");
            return nullptr;
        }
        CVXField* field = fields_.NewField();
        if (type != kFieldString) {
            field->FieldType = type;
            field->ApplyFieldType();
        }
        field->Name = name ? name : u"";
        return field;
    });
}

bool CVXRecordset::Append() {
    if (!store_ || parked_) {
        marvane::ShowTaskPreconditionError("IVXRecordset::Append",
                                           "Not opened, or not at appending status.");
        return false;
    }
    return marvane::RunGuarded("Recordset::Append", false, [&] {
        BeginAppendRecord();
        return true;
    });
}

bool CVXRecordset::Bof() const {
    // Without a store or without records both Bof and Eof hold, so a loop that runs until Eof ends
    // at once. With 3 records, positions 0 to 2 have a record, -1 is Bof and 3 is Eof.
    return !store_ || store_->GetCount() == 0 || store_->GetPosition() < 0;
}

bool CVXRecordset::Eof() const {
    return !store_ || store_->GetCount() == 0 || store_->GetPosition() >= store_->GetCount();
}

void CVXRecordset::Cancel() {
    if (!store_) return;
    marvane::RunGuardedVoid("Recordset::Cancel", [&] { CancelRecord(); });
}

// Append parks the current record and clears the fields, and the saved values are then put into
// the new one. parked_ stays set, so posting the copy brings the first record back for its own
// post. Inside a nested append the call fails, because Append refuses.
bool CVXRecordset::Duplicate() {
    if (!store_ || !appending_) return false;
    bool ok = Append();
    if (ok) RestoreSavedValues();
    return ok;
}

bool CVXRecordset::Edit() {
    // Edits are refused where no record is current (before the first, after the last).
    if (!store_ || appending_ || !Editable || Bof() || Eof()) {
        marvane::ShowTaskPreconditionError("IVXRecordset::Edit",
                                           "Not opened, or at appending or disable edit.");
        return false;
    }
    // Only the state changes here. New field values reach the store with Post, and Cancel loads
    // the stored ones again.
    editing_ = true;
    return true;
}

CVXField* CVXRecordset::FieldByName(const char16_t* name) const {
    return fields_.FindField(name);
}

// Compares the fields' data names without regard to case; with duplicates the first field in list
// order is found.
CVXField* CVXRecordset::FieldByDBName(const char16_t* name) const {
    if (!name) return nullptr;
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        CVXField* f = fields_.GetAt(i);
        if (marvane::StrEqualNoCase(f->GetDataName().c_str(), name)) return f;
    }
    return nullptr;
}

// The order of calls is FilterBegin, then FilterSelect at each wanted record, then FilterEnd.
// FilterReset returns to all records and should come before a new choice among them.
void CVXRecordset::FilterBegin() {
    selection_.clear();
}

void CVXRecordset::FilterSelect() {
    if (!store_ || appending_) return;
    const int32_t pos = store_->GetPosition();
    // The position counts within the current iteration, so it is translated through the iteration
    // list before it is kept. Nothing checks for duplicates: a record selected twice is listed
    // twice.
    if (pos >= 0 && pos < store_->GetCount()) selection_.push_back(store_->GetIterationList()[pos]);
}

void CVXRecordset::FilterEnd() {
    // If nothing was selected, the iteration is empty and the recordset shows no records.
    if (store_) store_->IterateSelection();
}

void CVXRecordset::FilterReset() {
    if (store_) store_->IterateAll();
    selection_.clear();
}

void CVXRecordset::FilterByCount(int32_t maxCount) {
    if (!store_ || appending_ || editing_ || maxCount <= 0) return;
    if (maxCount >= GetRecordCount()) return;
    const double count = GetRecordCount();
    selection_.clear();
    // Emptying the selection while it is iterated leaves nothing to choose from.
    const int32_t available = GetRecordCount();
    // Spreads the choice evenly from the first record to the last. With 10 records and maxCount 4
    // the step is 9 / 3 = 3, giving 0, 3, 6 and 9; with 11 it is 3.33, rounded to 0, 3, 7 and 10.
    // For maxCount 1 the infinite step ends the loop after record 0.
    const double step = maxCount == 1 ? INFINITY : (count - 1) / (maxCount - 1);
    for (double s = 0; s < available; s += step) {
        store_->MoveTo(static_cast<int32_t>(std::round(s)));
        FilterSelect();
    }
    store_->IterateSelection();
}

void CVXRecordset::FilterByStep(int32_t step, bool alwaysLast) {
    if (!store_ || step <= 0 || appending_ || editing_) return;
    selection_.clear();
    const int32_t count = GetRecordCount();
    int32_t last = -1;
    // With 10 records and step 4 this selects 0, 4 and 8, and `alwaysLast` adds 9. The 64-bit
    // counter keeps a very large step from overflowing.
    for (int64_t i = 0; i < count; i += step) {
        store_->MoveTo(static_cast<int32_t>(i));
        FilterSelect();
        last = static_cast<int32_t>(i);
    }
    if (alwaysLast && count > 0 && last != count - 1) {
        store_->MoveTo(count - 1);
        FilterSelect();
    }
    store_->IterateSelection();
}

// A move would load another record over the values not yet posted, so it is refused until Post or
// Cancel.
bool CVXRecordset::CheckCursorMove(const char* method) {
    if (!store_ || appending_ || editing_) {
        marvane::ShowTaskPreconditionError(kCursorTask, kCursorHint);
        return false;
    }
    return true;
}

void CVXRecordset::First() {
    if (CheckCursorMove("First"))
        marvane::RunGuardedVoid("Recordset::First", [&] { store_->First(); });
}
void CVXRecordset::Last() {
    if (CheckCursorMove("Last")) marvane::RunGuardedVoid("Recordset::Last", [&] { store_->Last(); });
}
void CVXRecordset::Next() {
    if (CheckCursorMove("Next")) marvane::RunGuardedVoid("Recordset::Next", [&] { store_->Next(); });
}
void CVXRecordset::Prior() {
    if (CheckCursorMove("Prior"))
        marvane::RunGuardedVoid("Recordset::Prior", [&] { store_->Prior(); });
}
void CVXRecordset::MoveBy(int32_t delta) {
    if (CheckCursorMove("MoveBy"))
        marvane::RunGuardedVoid("Recordset::MoveBy", [&] { store_->MoveBy(delta); });
}
void CVXRecordset::MoveTo(int32_t recordNo) {
    if (CheckCursorMove("MoveTo"))
        marvane::RunGuardedVoid("Recordset::MoveTo", [&] { store_->MoveTo(recordNo); });
}

bool CVXRecordset::Free(ObjectDeletionHook beforeDelete) {
    CVXReport* report = GetOwnerReport();
    if (ownerKind_ != kOwnerCreated || !report || !report->GetCreatedObjects().Contains(this)) {
        marvane::ShowTaskPreconditionError(
            "Recordset::Free", "Only a recordset made by the utility object can be freed.");
        return false;
    }
    // The hook and the report's notification need a living object, so both come before Remove,
    // which deletes it. No member may be used after that.
    if (beforeDelete) beforeDelete(*this);
    report->NotifyObjectDestroyed(this);
    return report->GetCreatedObjects().Remove(this);
}

bool CVXRecordset::Post() {
    if (!store_ || !(appending_ || editing_)) {
        marvane::ShowTaskPreconditionError("IVXRecordset::Post",
                                           "Not opened, or not at appending or editing  status.");
        return false;
    }
    return marvane::RunGuarded("Recordset::Post", false, [&] {
        DoPost();
        return true;
    });
}

int32_t CVXRecordset::RecordNo() {
    if (!store_) {
        marvane::ShowTaskPreconditionError("IVXRecordset::RecordNo", "Not opened.");
        return -1;
    }
    return marvane::RunGuarded("Recordset::RecordNo", -1, [&] { return store_->GetRecordNo(); });
}

bool CVXRecordset::RemoveAllFields(ObjectDeletionHook beforeDelete) {
    if (store_) {
        marvane::ShowTaskPreconditionError("IVXRecordset::RemoveAllFields",
                                           "The recordset holds records.");
        return false;
    }
    if (RefuseTreeDeletion(this, "Recordset::RemoveAllFields")) return false;
    // Item counts from 1, unlike GetAt, which counts from 0.
    if (beforeDelete)
        for (int32_t i = 1; i <= fields_.Count(); ++i) beforeDelete(*fields_.Item(i));
    fields_.RemoveAll();
    return true;
}

bool CVXRecordset::SetEditable(bool editable) {
    // Setting the value already in force succeeds even while a store is open.
    if (editable == Editable) return true;
    if (store_) {
        marvane::ShowTaskPreconditionError("IVXRecordset::Editable",
                                           "The recordset holds records.");
        return false;
    }
    Editable = editable;
    return true;
}

// Sorts at once by the given list; neither SortFields nor the BeforeSort event takes part.
bool CVXRecordset::Resort(const char16_t* fields, bool ascending, bool caseSensitive) {
    return marvane::RunGuarded("Recordset::Resort", false,
                               [&] { return SortByFieldList(fields, ascending, caseSensitive); });
}

std::u16string CVXRecordset::SaveDataToJSON() {
    return marvane::RunGuarded("Recordset::SaveDataToJSON", std::u16string(),
                               [&] { return BuildJsonText(); });
}

std::u16string CVXRecordset::SaveDataToXML() {
    return marvane::RunGuarded("Recordset::SaveDataToXML", std::u16string(),
                               [&] { return BuildXmlText(); });
}

// ---- Field lists and sorting ------------------------------------------------------------------

void CVXRecordset::ResolveFieldList(const char16_t* text, std::vector<CVXField*>& out) const {
    std::vector<std::u16string> names;
    marvane::SplitText(text ? text : u"", u';', names);
    for (const std::u16string& name : names)
        if (CVXField* f = fields_.FindField(name.c_str())) out.push_back(f);
}

// The entries point to the fields themselves, so they are valid only as long as the field list is
// unchanged.
void CVXRecordset::ResolveSortEntries(const char16_t* text, bool ascending, bool caseSensitive,
                                      std::vector<VXSortEntry>& out) const {
    std::vector<VXSortItem> items;
    ParseSortFields(text, ascending, caseSensitive, items);
    for (const VXSortItem& item : items)
        if (CVXField* f = fields_.FindField(item.fieldName.c_str()))
            out.push_back({f, item.ascending, item.caseSensitive});
}

bool CVXRecordset::SortByFieldList(const char16_t* text, bool ascending, bool caseSensitive) {
    if (!store_) return false;
    std::vector<VXSortEntry> entries;
    ResolveSortEntries(text, ascending, caseSensitive, entries);
    // Tested before the group keys are added: a list with only unknown names gives false and
    // leaves the order alone, rather than sorting by the group keys.
    if (entries.empty()) return false;
    // The detail grid's records stay in group order: the group keys sort first.
    if (ownerKind_ == kOwnerDetailGrid)
        if (CVXReport* report = GetOwnerReport())
            if (CVXDetailGrid* grid = report->GetDetailGridInEffect())
                grid->ApplyGroupSortKeys(*this, ascending, caseSensitive, entries);
    store_->SortRecords(entries);
    return true;
}

void CVXRecordset::ApplySortFields() {
    // Without sort fields the BeforeSort event is not fired either.
    if (SortFields.empty()) return;
    if (rowSplit_) {
        // Split records must stay beside the record they came from.
        marvane::ShowErrorMessageBox(
            u"内容行如果设置了“伸展到下行”，则记录集上的“排序字段”设置无效！");
        return;
    }
    // The report's BeforeSortScript runs for every recordset; its receiver hears only of the
    // detail grid's.
    if (CVXReport* report = GetOwnerReport()) {
        // The event gets a copy because its handler may change SortFields, which would invalidate
        // a pointer into the member's own text.
        const std::u16string given = SortFields;
        report->FireBeforeSort(this, given.c_str());
    }
    // The member is read again after the event, so a sort order set by the handler takes effect.
    SortByFieldList(SortFields.c_str(), SortAsc, SortCaseSensitive);
}

// ---- Template ---------------------------------------------------------------------------------

bool CVXRecordset::DecodeProperties() {
    // Plain properties go through the property table; the "Field" array is read here, each item by
    // a new field that decodes itself. Fields are added to those already present, and a failure
    // leaves the ones read so far in the list.
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        if (decoder.IsArrayProp() && decoder.GetName() == u"Field") {
            for (;;) {
                if (!decoder.Next()) return false;
                if (decoder.IsEnd()) break;
                if (!decoder.IsItemBegin() || !fields_.NewField()->DecodeProperties()) return false;
            }
            continue;
        }
        // Anything else has to be the end of the object; an unknown array or child object makes
        // the decoding fail.
        return decoder.IsEnd();
    }
    return false;
}

// Only values that differ from the defaults are written, so a missing property means the member's
// initial value. If a default in the class changes, the matching condition here has to change with
// it.
void CVXRecordset::EncodeBody() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXObject::EncodeProperties();
    e.EncodeStringIfNotEmpty(u"ConnectionString", ConnectionString);
    e.EncodeStringIfNotEmpty(u"QuerySQL", QuerySQL);
    e.EncodeStringIfNotEmpty(u"XmlTableName", XmlTableName);
    if (SkipQuery) e.EncodeBool(u"SkipQuery", true);
    e.EncodeStringIfNotEmpty(u"SortFields", SortFields);
    if (!SortAsc) e.EncodeBool(u"SortAsc", false);
    if (SortCaseSensitive) e.EncodeBool(u"SortCaseSensitive", true);
    if (!Editable) e.EncodeBool(u"Editable", false);
    e.EncodeStringIfNotEmpty(u"FetchRecordScript", FetchRecordScript);
    e.EncodeStringIfNotEmpty(u"BeforePostRecordScript", BeforePostRecordScript);
    e.EncodeStringIfNotEmpty(u"ProcessRecordScript", ProcessRecordScript);
    e.EncodeStringIfNotEmpty(u"PageProcessRecordScript", PageProcessRecordScript);
    if (fields_.Count() > 0) {
        e.BeginArrayProp(u"Field");
        // Each field writes itself as an unnamed item, the form DecodeProperties expects inside
        // the array.
        for (int32_t i = 0; i < fields_.Count(); ++i) fields_.GetAt(i)->EncodeProperties();
        e.EndArray();
    }
}

void CVXRecordset::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.BeginObject();
    EncodeBody();
    e.EndObject();
}

void CVXRecordset::EncodeNamed(const char16_t* name) {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.BeginObjectProp(name);
    EncodeBody();
    e.EndObject();
}

// Only returns the table. InitPropertyTable has to have filled it before the first decoding.
const VXPropertyTable& CVXRecordset::GetPropertyTable() {
    return PropertyTableOf<CVXRecordset>();
}

// The names have to match those written by EncodeBody, or saved settings will not be read back.
// "Field" is absent because DecodeProperties reads that array itself.
void CVXRecordset::InitPropertyTable() {
    VXPropertyTableBuilder<CVXRecordset> b(PropertyTableOf<CVXRecordset>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Script<&CVXRecordset::ConnectionString>(u"ConnectionString")
        .Script<&CVXRecordset::QuerySQL>(u"QuerySQL")
        .Text<&CVXRecordset::XmlTableName>(u"XmlTableName")
        .Boolean<&CVXRecordset::SkipQuery>(u"SkipQuery")
        .Text<&CVXRecordset::SortFields>(u"SortFields")
        .Boolean<&CVXRecordset::SortAsc>(u"SortAsc")
        .Boolean<&CVXRecordset::SortCaseSensitive>(u"SortCaseSensitive")
        .Boolean<&CVXRecordset::Editable>(u"Editable")
        .Script<&CVXRecordset::FetchRecordScript>(u"FetchRecordScript")
        .Script<&CVXRecordset::BeforePostRecordScript>(u"BeforePostRecordScript")
        .Script<&CVXRecordset::ProcessRecordScript>(u"ProcessRecordScript")
        .Script<&CVXRecordset::PageProcessRecordScript>(u"PageProcessRecordScript");
}

}  // namespace vexil
