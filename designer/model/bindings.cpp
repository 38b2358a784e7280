/*
 * Keeps both sides of a designer object's bindings in step: the binding holds a target pointer or,
 * while nothing is found, the unresolved name, and the target's referrer list holds an owner and
 * key entry pointing back. The strict setters resolve the name first and then move the entry from
 * the old target to the new one, so a name that fails to resolve changes nothing. The lookup
 * methods set the pointer without adding the entry, and the reattach methods must follow to add
 * it. A dying target walks its list so that its owners drop their pointers. Binding records store
 * the same links as object paths, and restoring them runs through OnObjectAdded.
 */
#include "designer/model/bindings.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/strings.h"

namespace vexil {

namespace bindings_detail {

constexpr int kTextNoColumn = 26561;
constexpr int kTextNoParameter = 26562;
constexpr int kTextNoField = 26563;
constexpr int kTextGridLeft = 28334;
constexpr int kTextGridRight = 28335;
constexpr int kQuotedNameLength = 256;
// GetAlignTargetName returns these fixed names and LookupAlignTarget matches them, so a written
// name reads back whatever the language; ResolveAlignTarget compares with the language texts 28334
// and 28335 instead.
constexpr const char16_t* kGridLeftName = u"(GridLeft)";
constexpr const char16_t* kGridRightName = u"(GridRight)";

[[noreturn]] void ThrowNotFound(int textId, const std::u16string& name) {
    throw marvane::CvxException(textId, name.c_str(), kQuotedNameLength);
}

// Whether an unbound binding already holds `name` as its unresolved name (a strict setter then
// keeps it as it is).
bool HoldsUnresolved(IBindTarget* target, const std::u16string& unresolved,
                     const std::u16string& name) {
    // The comparison ignores case, and an empty unresolved name matches nothing, so a binding that
    // was never set does not count as holding one.
    return !target && !unresolved.empty() && marvane::StringEqualNoCase(unresolved, name);
}

// The Contains check keeps one entry per owner and key. RemoveAttachee takes out a single entry,
// so a doubled one would outlive the binding and leave a pointer to an owner that no longer refers
// here.
void Join(IBindTarget* target, CObjectAttachee* owner, int32_t key) {
    if (target && !target->GetReferrers().Contains(owner, key))
        target->GetReferrers().AddAttachee(owner, key);
}

void Leave(IBindTarget* target, CObjectAttachee* owner, int32_t key) {
    if (target) target->GetReferrers().RemoveAttachee(owner, key);
}

// The referrer list an alignment binding's target keeps: the grid's edges or the column's.
CObjectAttacher* AlignList(const DSAlignBinding& b) {
    // Both grid edges share one list, so a binding that goes from the left edge to the right stays
    // in the same list.
    if ((b.target == DSAlignBinding::kGridLeft || b.target == DSAlignBinding::kGridRight) && b.grid)
        return &b.grid->GetEdgeReferrers();
    if (b.target == DSAlignBinding::kColumn && b.column) return &b.column->GetReferrers();
    // An unbound binding has no list; the callers test for null before they add or remove an
    // entry.
    return nullptr;
}

void JoinList(CObjectAttacher* list, CObjectAttachee* owner, int32_t key) {
    if (list && !list->Contains(owner, key)) list->AddAttachee(owner, key);
}

// The names of a ';'-separated list, blanks around each taken off, empty ones skipped.
std::vector<std::u16string> SplitNames(const std::u16string& text) {
    std::vector<std::u16string> parts;
    marvane::SplitText(text.c_str(), u';', parts);
    std::vector<std::u16string> names;
    for (std::u16string& part : parts) {
        marvane::TrimSpaces(part);
        if (!part.empty()) names.push_back(std::move(part));
    }
    return names;
}

// How a list resolves a name that finds nothing.
enum class Unresolved { Fail, Keep, KeepIfHeld };

template <class Item>
bool HeldUnresolved(const std::vector<Item>& held, const std::u16string& name) {
    for (const Item& item : held)
        if (!item.target && marvane::StringEqualNoCase(item.name, name)) return true;
    return false;
}

// A bound item asks its target for the name each time, so a renamed target shows its new name; the
// stored name counts only while there is no target.
std::u16string ItemName(IBindTarget* target, const std::u16string& name) {
    return target ? target->GetTargetName() : name;
}

}  // namespace bindings_detail

// ---- Referrer lists ---------------------------------------------------------------------------

void CObjectAttacher::AddAttachee(CObjectAttachee* owner, int32_t key) {
    // Nothing is checked for duplicates here; the callers ask Contains first.
    entries_.push_back({owner, key});
}

void CObjectAttacher::RemoveAttachee(CObjectAttachee* owner, int32_t key) {
    // An entry matches on owner and key together, so one owner can be listed several times under
    // different keys and lose just the one binding. An entry that is not there is no error.
    auto it = std::find(entries_.begin(), entries_.end(), Entry{owner, key});
    if (it != entries_.end()) entries_.erase(it);
}

bool CObjectAttacher::Contains(CObjectAttachee* owner, int32_t key) const {
    return std::find(entries_.begin(), entries_.end(), Entry{owner, key}) != entries_.end();
}

// The owners are written as object paths, not pointers, so that RestoreBindingRecords can look
// them up again in the tree.
void CObjectAttacher::GetAttacheePaths(std::vector<Record>& records) const {
    records.clear();
    for (const Entry& e : entries_) {
        Record r{e.key, {}};
        e.owner->GetAttacheeObject().AppendObjectPath(r.ownerPath);
        records.push_back(std::move(r));
    }
}

void AppendBindingRecord(const CDSObject& object, const CObjectAttacher& referrers,
                         std::vector<BindingRecord>& records) {
    // A record is appended even when nothing refers to the object; its referrer list is then
    // empty.
    BindingRecord record;
    object.AppendObjectPath(record.path);
    referrers.GetAttacheePaths(record.referrers);
    records.push_back(std::move(record));
}

void RestoreBindingRecords(IDSRoot& root, const std::vector<BindingRecord>& records) {
    for (const BindingRecord& record : records) {
        CDSObject* target = root.FindObjectByPath(record.path);
        // The empty path must be ruled out before back() is called on it below.
        if (!target || record.path.empty()) continue;
        // The kind of the last path step is the kind of the target itself; the owner's bindings
        // use it to tell a field from a parameter, a column or a grid.
        int32_t kind = record.path.back().kind;
        for (const CObjectAttacher::Record& r : record.referrers) {
            // The cast gives null both for an owner path that finds nothing and for an object that
            // cannot hold bindings, and such a referrer is skipped.
            auto* owner = dynamic_cast<CObjectAttachee*>(root.FindObjectByPath(r.ownerPath));
            if (owner) owner->OnObjectAdded(*target, kind, r.key);
        }
    }
}

// ---- Objects others bind to ------------------------------------------------------------------

CDSBindTargetObject::~CDSBindTargetObject() {
    // Works on a copy, so an owner that changes the list while releasing cannot upset the loop. It
    // has to happen here, while referrers_ still exists, because the owners recognise their target
    // by the address of this list.
    std::vector<CObjectAttacher::Entry> entries = referrers_.Entries();
    for (const auto& e : entries) e.owner->ReleaseIfAttachedTo(referrers_);
}

void CDSBindTargetObject::CollectBindingRecords(std::vector<BindingRecord>& records) {
    AppendBindingRecord(*this, referrers_, records);
}

void CDSBindTargetObject::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

// ---- The mix-in -------------------------------------------------------------------------------

void CObjectAttachee::DiscardTextLayoutAndInvalidate() {
    self_.Invalidate();
}

// Does nothing by itself; SetAlignTarget calls it once the binding and the referrer lists are
// already changed.
void CObjectAttachee::ApplyColumnAlignment() {}

namespace bindings_detail {

// Moves a field or parameter binding to the target (or to none, keeping `unresolved`), with its
// list entries. True when something changed.
bool Rebind(CObjectAttachee* owner, DSTargetBinding& b, IBindTarget* target,
            std::u16string unresolved) {
    // A binding has a target or an unresolved name, not both. Clearing the name first also lets
    // the comparison below see an unchanged target as no change.
    if (target) unresolved.clear();
    // False tells the setter that there is nothing to redraw.
    if (target == b.target && unresolved == b.unresolved) return false;
    if (target != b.target) {
        // The old target must be left while b.target still points to it; after the assignment
        // below its list could no longer be reached.
        Leave(b.target, owner, b.key);
        Join(target, owner, b.key);
    }
    b.target = target;
    b.unresolved = std::move(unresolved);
    return true;
}

// A copy-in binding: the target, or the name kept; an old target's entry goes (so a reload of a
// bound object leaves no stale entry behind); the new target is joined by the reattach step.
void LookUp(CObjectAttachee* owner, DSTargetBinding& b, IBindTarget* target,
            const std::u16string& name) {
    // When the same target is found again its entry stays, and the Contains check in Join stops
    // the later reattach from adding a second one.
    if (b.target && b.target != target) Leave(b.target, owner, b.key);
    b.target = target;
    b.unresolved = target ? std::u16string() : name;
}

}  // namespace bindings_detail

// Returns whether the binding changed. An empty name unbinds. Without a recordset nothing can be
// searched, so a name is kept as unresolved even when `fail` is set.
bool CObjectAttachee::AttachField(DSTargetBinding& b, IFieldContainer* recordset,
                                  const std::u16string& name, bool fail) {
    IBindTarget* target = nullptr;
    if (recordset && !name.empty()) {
        target = recordset->FindFieldByName(name);
        if (!target) {
            // A name already held as unresolved is accepted again without an error, so setting a
            // property back to its own value does not throw.
            if (bindings_detail::HoldsUnresolved(b.target, b.unresolved, name)) return false;
            if (fail) bindings_detail::ThrowNotFound(bindings_detail::kTextNoField, name);
        }
    }
    // With `fail` off, a name that was not found arrives here with a null target: the old target
    // is left and the name is kept as unresolved.
    return bindings_detail::Rebind(this, b, target, name);
}

void CObjectAttachee::SetDataField(DSTargetBinding& b, const std::u16string& name) {
    IDetailGridBinding* grid = self_.GetRoot() ? self_.GetRoot()->GetDetailGridBinding() : nullptr;
    if (AttachField(b, grid ? grid->GetRecordset() : nullptr, name, true))
        DiscardTextLayoutAndInvalidate();
}

// Unlike SetDataField, an unknown name does not throw; it replaces the old binding as the
// unresolved name.
void CObjectAttachee::TrySetDataField(DSTargetBinding& b, const std::u16string& name) {
    IDetailGridBinding* grid = self_.GetRoot() ? self_.GetRoot()->GetDetailGridBinding() : nullptr;
    if (AttachField(b, grid ? grid->GetRecordset() : nullptr, name, false)) self_.Invalidate();
}

// Drops the unresolved name as well as the target, but keeps the key, which later calls need to
// match this binding.
void CObjectAttachee::DetachField(DSTargetBinding& b) {
    bindings_detail::Leave(b.target, this, b.key);
    b.target = nullptr;
    b.unresolved.clear();
}

void CObjectAttachee::ReattachField(DSTargetBinding& b) {
    bindings_detail::Join(b.target, this, b.key);
}

void CObjectAttachee::ReleaseIfAttachedToField(DSTargetBinding& b, CObjectAttacher& dying) {
    // The dying target is told apart by the address of its referrer list. No entry is removed,
    // because the list goes away with its target.
    if (b.target && &b.target->GetReferrers() == &dying) {
        b.target = nullptr;
        b.unresolved.clear();
    }
}

void CObjectAttachee::LookupField(DSTargetBinding& b, const std::u16string& name) {
    LookupFieldInRecordset(b, nullptr, name);
}

void CObjectAttachee::LookupFieldInRecordset(DSTargetBinding& b, IFieldContainer* recordset,
                                             const std::u16string& name) {
    // A null recordset stands for the one of the root's detail grid; if there is none either, the
    // name is kept as unresolved.
    if (!recordset) {
        IDetailGridBinding* grid =
            self_.GetRoot() ? self_.GetRoot()->GetDetailGridBinding() : nullptr;
        recordset = grid ? grid->GetRecordset() : nullptr;
    }
    IBindTarget* target = recordset && !name.empty() ? recordset->FindFieldByName(name) : nullptr;
    // Sets the pointer only; ReattachField has to follow so that the target knows of this owner.
    bindings_detail::LookUp(this, b, target, name);
}

std::u16string CObjectAttachee::GetFieldName(const DSTargetBinding& b) const {
    return bindings_detail::ItemName(b.target, b.unresolved);
}

std::u16string CObjectAttachee::GetFieldMarkerText(const DSTargetBinding& b) const {
    // A field named Qty gives "#Qty#". An unresolved name gives an empty text, unlike
    // GetFieldName, which returns it.
    return b.target ? u"#" + b.target->GetTargetName() + u"#" : std::u16string();
}

void CObjectAttachee::OnFieldAdded(DSTargetBinding& b, CDSObject& object, int32_t kind,
                                   int32_t key) {
    // An owner may hold several bindings, so the call is ignored unless kind and key fit this one.
    // A binding that already has a target keeps it.
    if (kind != kBindField || key != b.key || b.target) return;
    if (auto* target = dynamic_cast<IBindTarget*>(&object))
        bindings_detail::Rebind(this, b, target, {});
}

bool CObjectAttachee::SetParameter(IDSRoot* root, DSTargetBinding& b, const std::u16string& name) {
    IBindTarget* target = nullptr;
    if (!name.empty()) {
        // A missing root counts as a parameter not found, so a name then throws unless it is
        // already held; AttachField keeps the name when it has no recordset.
        target = root ? root->FindParameter(name) : nullptr;
        if (!target) {
            if (bindings_detail::HoldsUnresolved(b.target, b.unresolved, name)) return false;
            bindings_detail::ThrowNotFound(bindings_detail::kTextNoParameter, name);
        }
    }
    // A null target can only mean an empty name here, so passing no unresolved name clears the
    // binding.
    return bindings_detail::Rebind(this, b, target, {});
}

void CObjectAttachee::SetParameterByName(DSTargetBinding& b, const std::u16string& name) {
    if (SetParameter(self_.GetRoot(), b, name)) self_.Invalidate();
}

void CObjectAttachee::LookupParameter(IDSRoot* root, DSTargetBinding& b,
                                      const std::u16string& name) {
    // Does not throw: a name that finds nothing is kept, and a parameter that is found still has
    // to be joined by a reattach step.
    IBindTarget* target = root && !name.empty() ? root->FindParameter(name) : nullptr;
    bindings_detail::LookUp(this, b, target, name);
}

void CObjectAttachee::OnParameterAdded(DSTargetBinding& b, CDSObject& object, int32_t kind,
                                       int32_t key) {
    if (kind != kBindParameter || key != b.key || b.target) return;
    if (auto* target = dynamic_cast<IBindTarget*>(&object))
        bindings_detail::Rebind(this, b, target, {});
}

bool CObjectAttachee::ResolveAlignTarget(const DSAlignBinding& b, IDetailGridBinding* grid,
                                         const std::u16string& name, DSAlignBinding& next) {
    // The result is built in `next` and `b` is only read, so a throw leaves the binding as it was.
    // False means that the name is already held as unresolved and `next` is not to be used.
    next = DSAlignBinding();
    next.key = b.key;
    if (!name.empty() && !grid) {
        next.unresolved = name;  // nothing to align to: the name is kept for the template
    } else if (!name.empty()) {
        next.grid = grid;
        // Columns are searched before the edge texts, so a column that bears the same name as an
        // edge text wins.
        if (IBindTarget* column = grid->FindColumnByName(name)) {
            next.target = DSAlignBinding::kColumn;
            next.column = column;
        } else if (name == marvane::GetLangText(bindings_detail::kTextGridLeft)) {
            next.target = DSAlignBinding::kGridLeft;
        } else if (name == marvane::GetLangText(bindings_detail::kTextGridRight)) {
            next.target = DSAlignBinding::kGridRight;
        } else {
            // Only an unbound binding may keep its unknown name; a bound one that is given an
            // unknown name throws.
            if (b.target == DSAlignBinding::kNone && !b.unresolved.empty() &&
                marvane::StringEqualNoCase(b.unresolved, name))
                return false;
            bindings_detail::ThrowNotFound(bindings_detail::kTextNoColumn, name);
        }
    }
    if (next.target == DSAlignBinding::kNone) next.grid = nullptr;
    return true;
}

bool CObjectAttachee::SetAlignTarget(DSAlignBinding& b, IDetailGridBinding* grid,
                                     const std::u16string& name) {
    DSAlignBinding next;
    if (!ResolveAlignTarget(b, grid, name, next)) return false;
    // Assigning the same target again stops here, without realigning or notifying the host.
    if (next.target == b.target && next.column == b.column && next.grid == b.grid &&
        next.unresolved == b.unresolved)
        return false;
    // AlignList reads the binding to find the list, so the old entry must go before `b` is
    // overwritten and the new one be added after. From left to right edge the entry is taken out
    // of the shared list and put back.
    if (CObjectAttacher* old = bindings_detail::AlignList(b)) old->RemoveAttachee(this, b.key);
    b = next;
    bindings_detail::JoinList(bindings_detail::AlignList(b), this, b.key);
    // Runs after the assignment, so an override finds the new target in the binding.
    ApplyColumnAlignment();
    self_.NotifyHost(kChangeObject, nullptr);
    return true;
}

void CObjectAttachee::LookupAlignTarget(DSAlignBinding& b, IDetailGridBinding* grid,
                                        const std::u16string& name) {
    // Collects the result apart from `b`, because the old binding is still needed to find the list
    // to leave.
    DSAlignBinding next;
    next.key = b.key;
    if (grid && !name.empty()) {
        if (IBindTarget* column = grid->FindColumnByName(name)) {
            next.target = DSAlignBinding::kColumn;
            next.column = column;
        } else if (name == bindings_detail::kGridLeftName) {
            next.target = DSAlignBinding::kGridLeft;
        } else if (name == bindings_detail::kGridRightName) {
            next.target = DSAlignBinding::kGridRight;
        }
    }
    // The grid is stored only with a real target; otherwise the name is kept, also when there is
    // no grid, and an empty name leaves the binding empty.
    if (next.target != DSAlignBinding::kNone)
        next.grid = grid;
    else
        next.unresolved = name;
    CObjectAttacher* old = bindings_detail::AlignList(b);
    // If old and new target share a list the entry stays, as when a binding moves from one grid
    // edge to the other. A new list is not joined here but in Reattach.
    if (old && old != bindings_detail::AlignList(next)) old->RemoveAttachee(this, b.key);
    b = next;
}

std::u16string CObjectAttachee::GetAlignTargetName(const DSAlignBinding& b) const {
    switch (b.target) {
        case DSAlignBinding::kGridLeft:
            return bindings_detail::kGridLeftName;
        case DSAlignBinding::kGridRight:
            return bindings_detail::kGridRightName;
        case DSAlignBinding::kColumn:
            return b.column ? b.column->GetTargetName() : std::u16string();
        default:
            return b.unresolved;
    }
}

void CObjectAttachee::Reattach(DSAlignBinding& b) {
    // An unbound binding has no list and is passed over, and one that is already listed is not
    // added twice.
    bindings_detail::JoinList(bindings_detail::AlignList(b), this, b.key);
}

void CObjectAttachee::Detach(DSAlignBinding& b) {
    if (CObjectAttacher* list = bindings_detail::AlignList(b)) list->RemoveAttachee(this, b.key);
    // The key is saved over the reset because it identifies the binding in the referrer lists and
    // in OnObjectAdded; the entry above had to be removed while `b` still named its list.
    int32_t key = b.key;
    b = DSAlignBinding();
    b.key = key;
}

void CObjectAttachee::ReleaseIfAttachedTo(DSAlignBinding& b, CObjectAttacher& dying) {
    // An unbound binding gives null here, which differs from the address of any list, so its
    // unresolved name survives.
    if (bindings_detail::AlignList(b) != &dying) return;
    int32_t key = b.key;
    b = DSAlignBinding();
    b.key = key;
}

void CObjectAttachee::OnObjectAdded(DSAlignBinding& b, CDSObject& object, int32_t kind,
                                    int32_t key) {
    // Only an unbound binding takes the object; one that has a target since then is left alone.
    if (key != b.key || b.target != DSAlignBinding::kNone) return;
    IDSRoot* root = self_.GetRoot();
    if (kind == kBindColumn) {
        auto* column = dynamic_cast<IBindTarget*>(&object);
        IDetailGridBinding* grid = root ? root->GetDetailGridBinding() : nullptr;
        // A column binding also stores its grid, so without the root's detail grid it stays
        // unbound.
        if (!column || !grid) return;
        b.target = DSAlignBinding::kColumn;
        b.column = column;
        b.grid = grid;
    } else if (kind == kBindDetailGrid) {
        auto* grid = dynamic_cast<IDetailGridBinding*>(&object);
        if (!grid) return;
        b.target = DSAlignBinding::kGridLeft;
        b.column = nullptr;
        b.grid = grid;
    } else {
        return;
    }
    b.unresolved.clear();
    // Joins at once, unlike the lookup path, so no reattach is needed after a restore.
    bindings_detail::JoinList(bindings_detail::AlignList(b), this, b.key);
}

// ---- Relation lists ---------------------------------------------------------------------------

template <class ItemT>
void CRelationList<ItemT>::ReleaseObject(CObjectAttacher& dying) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
        return item.target && &item.target->GetReferrers() == &dying;
    });
    if (it != items_.end()) items_.erase(it);
}

template <class ItemT>
void CRelationList<ItemT>::ReattachAll() {
    // Unresolved items have no target and are skipped by Join, as are targets that already list
    // this owner and key.
    for (const Item& item : items_) bindings_detail::Join(item.target, &owner_, key_);
}

template <class ItemT>
void CRelationList<ItemT>::DetachAll() {
    for (const Item& item : items_) bindings_detail::Leave(item.target, &owner_, key_);
    // The unresolved names go too; the list is empty afterwards, so ReattachAll cannot bring
    // anything back.
    items_.clear();
}

template <class ItemT>
void CRelationList<ItemT>::AppendAdded(CDSObject& object, int32_t kind, int32_t wanted,
                                       int32_t key) {
    if (kind != wanted || key != key_) return;
    auto* target = dynamic_cast<IBindTarget*>(&object);
    // A target that already lists this owner and key is not added twice. A new item goes to the
    // end, whatever place it had before.
    if (!target || target->GetReferrers().Contains(&owner_, key_)) return;
    Item item{};
    item.target = target;
    items_.push_back(std::move(item));
    target->GetReferrers().AddAttachee(&owner_, key_);
}

template <class ItemT>
void CRelationList<ItemT>::Replace(std::vector<Item> next, bool join) {
    // All old entries are removed before the items are overwritten, since the items are the way to
    // their targets. Targets that stay in the new list are joined again by ReattachAll, or by the
    // caller's later reattach when `join` is false.
    for (const Item& item : items_) bindings_detail::Leave(item.target, &owner_, key_);
    items_ = std::move(next);
    if (join) ReattachAll();
}

// The member templates are defined in this source file, so these two lines provide their code to
// other files; a further item type needs a line of its own.
template class CRelationList<DSRelItem>;
template class CRelationList<DSRelOptionItem>;

void ParseColumnNameList(IDSRoot& root, const std::u16string& text,
                         std::vector<IBindTarget*>& columns, bool tolerant) {
    // The list is filled name by name, so after a throw it holds the columns found before the bad
    // name. When tolerant, "Qty;X;Price" without a column X gives two columns and X is dropped,
    // not kept as a name.
    columns.clear();
    IDetailGridBinding* grid = root.GetDetailGridBinding();
    for (const std::u16string& name : bindings_detail::SplitNames(text)) {
        IBindTarget* column = grid ? grid->FindColumnByName(name) : nullptr;
        if (column)
            columns.push_back(column);
        else if (!tolerant)
            bindings_detail::ThrowNotFound(bindings_detail::kTextNoColumn, name);
    }
}

void ObjectRelList::Resolve(IDSRoot& root, const std::u16string& text, std::vector<Item>& out,
                            bool tolerant) const {
    out.clear();
    IDetailGridBinding* grid = root.GetDetailGridBinding();
    for (const std::u16string& name : bindings_detail::SplitNames(text)) {
        // Without a grid no column is found, so names are then kept or refused by the rule below.
        // If the list holds Old as unresolved, "Qty;Old" is accepted again, while a new unknown
        // name throws unless `tolerant` is set.
        if (IBindTarget* column = grid ? grid->FindColumnByName(name) : nullptr)
            out.push_back({column, {}});
        else if (tolerant || bindings_detail::HeldUnresolved(items_, name))
            out.push_back({nullptr, name});
        else
            bindings_detail::ThrowNotFound(bindings_detail::kTextNoColumn, name);
    }
}

std::u16string ObjectRelList::GetText() const {
    std::u16string text;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) text += u';';
        // Unresolved names are written in their place, so the text of a bound Qty and a missing
        // Old is "Qty;Old" and can be set again as it is.
        text += bindings_detail::ItemName(items_[i].target, items_[i].name);
    }
    return text;
}

void ObjectRelList::SetText(IDSRoot& root, const std::u16string& text) {
    std::vector<Item> next;
    // Resolving into `next` comes first: if a name throws, the items and the referrer entries are
    // still the old ones.
    Resolve(root, text, next, false);
    if (next == items_) return;
    Replace(std::move(next), true);
}

void ObjectRelList::Assign(IDSRoot& root, const std::u16string& text) {
    std::vector<Item> next;
    Resolve(root, text, next, true);
    // Keeps unknown names instead of throwing and leaves the old targets, but does not join the
    // new ones; ReattachAll has to follow.
    Replace(std::move(next), false);
}

namespace bindings_detail {

// The items of an option list's text; a name that finds nothing fails, or is kept (always, or
// only when `held` holds it unresolved).
void ParseOptionItems(IFieldContainer* recordset, const std::u16string& text, bool optionsUsed,
                      Unresolved mode, const std::vector<ObjectRelOptionList::Item>& held,
                      std::vector<ObjectRelOptionList::Item>& out) {
    out.clear();
    for (const std::u16string& entry : SplitNames(text)) {
        std::u16string name = entry;
        std::u16string option;
        if (optionsUsed) {
            std::vector<std::u16string> parts;
            // "Price desc" gives the name Price and the option desc, and any part after the second
            // is ignored. When options are not used the whole entry is the name, inner blanks
            // included.
            marvane::SplitText(entry.c_str(), u' ', parts);
            name = parts.empty() ? std::u16string() : parts[0];
            if (parts.size() >= 2) option = parts[1];
        }
        IBindTarget* field = recordset ? recordset->FindFieldByName(name) : nullptr;
        if (field) {
            out.push_back({field, {}, std::move(option)});
        } else if (mode == Unresolved::Keep ||
                   (mode == Unresolved::KeepIfHeld && HeldUnresolved(held, name))) {
            out.push_back({nullptr, std::move(name), std::move(option)});
        } else {
            ThrowNotFound(kTextNoField, name);
        }
    }
}

}  // namespace bindings_detail

void ObjectRelOptionList::ParseText(IFieldContainer* recordset, const std::u16string& text,
                                    std::vector<Item>& out, bool tolerant) const {
    // `held` is read only in the KeepIfHeld mode, so items_ has no effect in the two modes chosen
    // here.
    bindings_detail::ParseOptionItems(
        recordset, text, optionsUsed_,
        tolerant ? bindings_detail::Unresolved::Keep : bindings_detail::Unresolved::Fail, items_,
        out);
}

std::u16string ObjectRelOptionList::GetText() const {
    std::u16string text;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) text += u';';
        text += bindings_detail::ItemName(items_[i].target, items_[i].name);
        // An option is written after one blank, the separator ParseOptionItems splits at: Price
        // with desc and Qty without an option give "Price desc;Qty".
        if (optionsUsed_ && !items_[i].option.empty()) text += u' ' + items_[i].option;
    }
    return text;
}

void ObjectRelOptionList::SetText(IFieldContainer* recordset, const std::u16string& text) {
    std::vector<Item> next;
    // Parses into `next` before anything changes, so an unknown name that the list does not
    // already hold throws with the old items intact.
    bindings_detail::ParseOptionItems(recordset, text, optionsUsed_,
                                      bindings_detail::Unresolved::KeepIfHeld, items_, next);
    // The order counts as well: "A;B" against "B;A" is a change. Unresolved names are compared
    // exactly here, so one that differs only in case passes the parser but leads to Replace.
    bool sameFields =
        next.size() == items_.size() &&
        std::equal(next.begin(), next.end(), items_.begin(), [](const Item& a, const Item& b) {
            return a.target == b.target && a.name == b.name;
        });
    if (sameFields) {
        // Referrer entries do not depend on options, so with the same fields only the options are
        // taken over and no target is left or joined. An option missing from the new text is
        // cleared this way.
        for (size_t i = 0; i < next.size(); ++i) items_[i].option = std::move(next[i].option);
        return;
    }
    Replace(std::move(next), true);
}

void ObjectRelOptionList::Assign(IFieldContainer* recordset, const std::u16string& text) {
    std::vector<Item> next;
    ParseText(recordset, text, next, true);
    // As in ObjectRelList::Assign, the new fields are not joined until ReattachAll runs.
    Replace(std::move(next), false);
}

}  // namespace vexil
