// Bindings between design objects. In a template, a field box names its field, a control the
// detail-grid column (or grid edge) it aligns to, a text its parameter, a group or sub-report its
// fields with an option each, a cross table its columns. In the designer these references are
// live pointers: a renamed field shows its new name in every referrer, and a deleted one leaves
// its referrers unbound.
//
// Every object others bind to keeps a referrer list (CObjectAttacher) of {owner, key} entries,
// exactly while a binding or relation of that owner holds it. The owner (a design object with
// the CObjectAttachee mix-in) holds the bindings and relation lists; the key says which of them.
//
// A name that finds no target while values are copied in (the lookups, Assign and the tolerant
// forms) is kept as the binding's unresolved name and written back on copy out, so a reference
// to something absent survives a round through the designer. Deleting a target unbinds its
// referrers (the name goes with it); undoing the deletion binds them again by key.
//
// The setters fail with CvxException and the name (26561 column, 26562 parameter, 26563
// field) before they change anything; the lookups and tolerant forms never fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "designer/model/object.h"

namespace vexil {

class CObjectAttachee;
class IDSGridColumnLayout;

// Path-step kinds of the objects others bind to, as an added object announces itself.
enum : int32_t {
    kBindParameter = 2,
    kBindDetailGrid = 9,
    kBindField = 11,
    kBindColumn = 12,
};

// The referrer list of an object others bind to.
class CObjectAttacher {
public:
    struct Entry {
        CObjectAttachee* owner;
        int32_t key;
        bool operator==(const Entry&) const = default;
    };
    // One referrer as an undo step keeps it: the key and the owner's path.
    struct Record {
        int32_t key;
        ObjectPath ownerPath;
    };

    void AddAttachee(CObjectAttachee* owner, int32_t key);
    // Removes the first equal entry (nothing when there is none).
    void RemoveAttachee(CObjectAttachee* owner, int32_t key);
    bool Contains(CObjectAttachee* owner, int32_t key) const;
    // Replaces the records by one per entry.
    void GetAttacheePaths(std::vector<Record>& records) const;
    const std::vector<Entry>& Entries() const { return entries_; }
    size_t Count() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

// The binding records an undo step of a deletion keeps: the object's path (its last step's kind
// tells what kind of object it is) and its referrers.
struct BindingRecord {
    ObjectPath path;
    std::vector<CObjectAttacher::Record> referrers;
};
// Appends the record of an object with its referrer list (what CollectBindingRecords does).
void AppendBindingRecord(const CDSObject& object, const CObjectAttacher& referrers,
                         std::vector<BindingRecord>& records);
// After the objects of the records were made again: each referrer, found by its path, is told
// that an object of the record's kind was added with the saved key, and binds again when that
// binding is still unbound. Paths that find nothing are skipped.
void RestoreBindingRecords(IDSRoot& root, const std::vector<BindingRecord>& records);

// An object others bind to by name: a recordset field, a parameter, a detail-grid column.
class IBindTarget {
public:
    virtual ~IBindTarget() = default;
    virtual CDSObject& GetTargetObject() = 0;
    virtual CObjectAttacher& GetReferrers() = 0;
    const std::u16string& GetTargetName() { return GetTargetObject().GetName(); }
};

// A design object others bind to by name (a recordset field, a parameter): its referrer list,
// whose referrers are told when the object goes; the binding record of its deletion; selected by
// itself.
class CDSBindTargetObject : public CDSObject, public IBindTarget {
public:
    using CDSObject::CDSObject;
    ~CDSBindTargetObject() override;
    // The object's path with the paths of the objects bound to it.
    void CollectBindingRecords(std::vector<BindingRecord>& records) override;
    void Select(bool extend) override;
    CDSObject& GetTargetObject() override { return *this; }
    CObjectAttacher& GetReferrers() override { return referrers_; }

private:
    CObjectAttacher referrers_;
};

// A recordset, as bindings look fields up in it.
class IFieldContainer {
public:
    virtual ~IFieldContainer() = default;
    // The field of that name ignoring case; null when none.
    virtual IBindTarget* FindFieldByName(const std::u16string& name) = 0;
};

// A detail grid, as alignment bindings and column lists see it.
class IDetailGridBinding {
public:
    virtual ~IDetailGridBinding() = default;
    virtual CDSObject& GetGridObject() = 0;
    // The column of that name ignoring case; null when none.
    virtual IBindTarget* FindColumnByName(const std::u16string& name) = 0;
    // The referrers of the grid's two edges.
    virtual CObjectAttacher& GetEdgeReferrers() = 0;
    // The grid's recordset; null when it has none.
    virtual IFieldContainer* GetRecordset() = 0;
    // The columns' geometry that aligning controls to them reads; null while the grid offers
    // none (controls then keep their places).
    virtual IDSGridColumnLayout* GetColumnLayout() { return nullptr; }
};

// A binding to a field or a parameter.
struct DSTargetBinding {
    int32_t key = 0;
    IBindTarget* target = nullptr;  // null: unbound
    std::u16string unresolved;      // the name that found nothing (only while unbound)
};

// A binding to a detail-grid column or to an edge of the grid.
struct DSAlignBinding {
    enum : int32_t { kNone = 0, kGridLeft = 1, kGridRight = 2, kColumn = 3 };
    int32_t key = 0;
    int32_t target = kNone;
    IBindTarget* column = nullptr;       // for kColumn
    IDetailGridBinding* grid = nullptr;  // for kGridLeft, kGridRight and kColumn
    std::u16string unresolved;           // the name that found nothing (only while unbound)
};

// The mix-in of design objects that hold bindings. A class implements the four operations by
// applying the matching steps below to each of its bindings and relation lists.
class CObjectAttachee {
public:
    explicit CObjectAttachee(CDSObject& self) : self_(self) {}
    virtual ~CObjectAttachee() = default;
    CObjectAttachee(const CObjectAttachee&) = delete;
    CObjectAttachee& operator=(const CObjectAttachee&) = delete;

    // A bound object is going away: unbind what refers to the dying referrer list, without
    // editing any list.
    virtual void ReleaseIfAttachedTo(CObjectAttacher& dying) = 0;
    // An object of the kind was added again with the key: bind the matching, still unbound
    // binding (or list) to it.
    virtual void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) = 0;
    // Join the referrer lists of the current targets again (after copies and reloads).
    virtual void Reattach() = 0;
    // Leave every referrer list and unbind (the owner goes away).
    virtual void Detach() = 0;

    // Repaints the owner after a field binding changed: the base repaints it (Invalidate);
    // owners that keep a text layout drop it first.
    virtual void DiscardTextLayoutAndInvalidate();
    // Re-positions the owner after its alignment target changed; nothing in the base.
    virtual void ApplyColumnAlignment();

    CDSObject& GetAttacheeObject() const { return self_; }

    // ---- Field bindings ----
    // With a recordset and a non-empty name: the field of that name (ignoring case); a name not
    // found throws 26563 when `fail` is set, else the binding becomes unbound keeping the name.
    // An empty name or no recordset unbinds. A name equal to the unresolved name held changes
    // nothing. True when the binding changed.
    bool AttachField(DSTargetBinding& b, IFieldContainer* recordset, const std::u16string& name,
                     bool fail);
    bool AttachFieldChecked(DSTargetBinding& b, IFieldContainer* recordset,
                            const std::u16string& name) {
        return AttachField(b, recordset, name, true);
    }
    // AttachField on the detail grid's recordset, failing on a name not found; on a change the
    // owner is repainted (DiscardTextLayoutAndInvalidate).
    void SetDataField(DSTargetBinding& b, const std::u16string& name);
    // The same without failing; on a change the owner is repainted (Invalidate).
    void TrySetDataField(DSTargetBinding& b, const std::u16string& name);
    void DetachField(DSTargetBinding& b);
    void ReattachField(DSTargetBinding& b);
    void ReleaseIfAttachedToField(DSTargetBinding& b, CObjectAttacher& dying);
    // Copy-in: bind directly to the named field of the recordset (null: the detail grid's),
    // without list updates and without failing; a name not found is kept unresolved.
    void LookupField(DSTargetBinding& b, const std::u16string& name);
    void LookupFieldInRecordset(DSTargetBinding& b, IFieldContainer* recordset,
                                const std::u16string& name);
    // The bound field's name, else the unresolved name, else empty (what copy out writes).
    std::u16string GetFieldName(const DSTargetBinding& b) const;
    // "#" + name + "#" while bound; empty otherwise.
    std::u16string GetFieldMarkerText(const DSTargetBinding& b) const;
    // For kBindField with the binding's key while unbound: binds to the object, joins its list.
    void OnFieldAdded(DSTargetBinding& b, CDSObject& object, int32_t kind, int32_t key);

    // ---- Parameter bindings ----
    // An empty name unbinds; a name not found (ignoring case) throws 26562; on a change the
    // entry moves from the old parameter's list to the new one's. True when it changed.
    bool SetParameter(IDSRoot* root, DSTargetBinding& b, const std::u16string& name);
    // The same with the owner's root; on a change the owner is repainted.
    void SetParameterByName(DSTargetBinding& b, const std::u16string& name);
    // Copy-in: bind directly, no list update; a name not found is kept unresolved.
    void LookupParameter(IDSRoot* root, DSTargetBinding& b, const std::u16string& name);
    std::u16string GetParameterName(const DSTargetBinding& b) const { return GetFieldName(b); }
    void DetachParameter(DSTargetBinding& b) { DetachField(b); }
    void ReattachParameter(DSTargetBinding& b) { ReattachField(b); }
    void ReleaseIfAttachedToParameter(DSTargetBinding& b, CObjectAttacher& dying) {
        ReleaseIfAttachedToField(b, dying);
    }
    void OnParameterAdded(DSTargetBinding& b, CDSObject& object, int32_t kind, int32_t key);

    // ---- Alignment bindings (AlignColumn) ----
    // With a grid and a non-empty name: a column of that name (ignoring case), else language
    // text 28334 gives the left edge, 28335 the right edge, else 26561. No grid or an empty name
    // unbinds. On a change the entry moves lists, the owner re-applies its alignment and
    // kChangeObject is notified without a sender. True when it changed.
    bool SetAlignTarget(DSAlignBinding& b, IDetailGridBinding* grid, const std::u16string& name);
    // What SetAlignTarget would bind `b` to, into `next`, without changing anything: false when
    // it keeps the binding as it is (an unresolved name held already); 26561 for a name that is
    // no column of the grid and neither edge text.
    static bool ResolveAlignTarget(const DSAlignBinding& b, IDetailGridBinding* grid,
                                   const std::u16string& name, DSAlignBinding& next);
    // Copy-in: a column by name (ignoring case), else "(GridLeft)" 1 and "(GridRight)" 2 (exact);
    // no list update; another name is kept unresolved.
    void LookupAlignTarget(DSAlignBinding& b, IDetailGridBinding* grid, const std::u16string& name);
    // "(GridLeft)", "(GridRight)", the column's name, else the unresolved name, else empty.
    std::u16string GetAlignTargetName(const DSAlignBinding& b) const;
    void Reattach(DSAlignBinding& b);
    void Detach(DSAlignBinding& b);
    void ReleaseIfAttachedTo(DSAlignBinding& b, CObjectAttacher& dying);
    // kBindColumn binds to the column and its grid; kBindDetailGrid to the grid's left edge.
    void OnObjectAdded(DSAlignBinding& b, CDSObject& object, int32_t kind, int32_t key);

private:
    CDSObject& self_;
};

// Splits a text at ';' (empty parts skipped) and appends, per name, the column of the root's
// detail grid with that name (ignoring case). A name not found throws 26561, or with `tolerant`
// is skipped. The vector is emptied first.
void ParseColumnNameList(IDSRoot& root, const std::u16string& text,
                         std::vector<IBindTarget*>& columns, bool tolerant);

// What a relation list holds per related object, and what two list kinds share: the owner's
// entry kept in each related object's referrer list, and the steps of going away, copying in
// and re-creation.
struct DSRelItem {
    IBindTarget* target;  // null: unresolved
    std::u16string name;  // the unresolved name (empty while resolved)
    bool operator==(const DSRelItem&) const = default;
};
struct DSRelOptionItem {
    IBindTarget* target;  // null: unresolved
    std::u16string name;  // the unresolved name (empty while resolved)
    std::u16string option;
};

template <class ItemT>
class CRelationList {
public:
    using Item = ItemT;
    CRelationList(CObjectAttachee& owner, int32_t key) : owner_(owner), key_(key) {}
    CRelationList(const CRelationList&) = delete;
    CRelationList& operator=(const CRelationList&) = delete;

    // Removes the related object whose referrer list is `dying` (first match) with what its item
    // holds, no list touched.
    void ReleaseObject(CObjectAttacher& dying);
    void ReattachAll();
    // Leaves every related object's list and empties the list.
    void DetachAll();
    const std::vector<Item>& Items() const { return items_; }
    int32_t GetKey() const { return key_; }

protected:
    // For an object of `wanted` kind with the list's key: appends it (its other parts empty)
    // unless it lists the owner already, and joins its list.
    void AppendAdded(CDSObject& object, int32_t kind, int32_t wanted, int32_t key);
    // The items become `next`: the owner's entry leaves the old objects' lists and, with
    // `join`, enters the new ones'.
    void Replace(std::vector<Item> next, bool join);

    CObjectAttachee& owner_;
    int32_t key_;
    std::vector<Item> items_;
};

extern template class CRelationList<DSRelItem>;
extern template class CRelationList<DSRelOptionItem>;

// A list of related columns (a cross table's, a group header's), with its text form: the names
// joined by ';'.
class ObjectRelList : public CRelationList<DSRelItem> {
public:
    ObjectRelList(CObjectAttachee& owner, int32_t key) : CRelationList(owner, key) {}

    std::u16string GetText() const;
    // Resolves the text (a name not found fails with 26561 unless the list holds it unresolved
    // already, which it keeps); nothing when the result equals the list; otherwise the owner's
    // entry leaves every old column's list and joins every new one's.
    void SetText(IDSRoot& root, const std::u16string& text);
    // Copy-in: the text resolved straight into the list, unresolved names kept, no comparison and
    // no referrer-list update (ReattachAll follows).
    void Assign(IDSRoot& root, const std::u16string& text);
    // For kBindColumn with the list's key: appends the column unless it lists the owner already,
    // and joins its list.
    void OnColumnAdded(CDSObject& object, int32_t kind, int32_t key) {
        AppendAdded(object, kind, kBindColumn, key);
    }

private:
    void Resolve(IDSRoot& root, const std::u16string& text, std::vector<Item>& out,
                 bool tolerant) const;
};

// A list of related fields with an option text each (a group's or sub-report's SortFields),
// with its text form: items joined by ';', each the field name followed, when options are used
// and the option is not empty, by a blank and the option.
class ObjectRelOptionList : public CRelationList<DSRelOptionItem> {
public:
    ObjectRelOptionList(CObjectAttachee& owner, int32_t key, bool optionsUsed)
        : CRelationList(owner, key), optionsUsed_(optionsUsed) {}

    // Splits the text into names and options and looks each name up in the recordset (ignoring
    // case). A name not found throws 26563 unless `tolerant`, which keeps it unresolved with its
    // option. The items are replaced.
    void ParseText(IFieldContainer* recordset, const std::u16string& text, std::vector<Item>& out,
                   bool tolerant) const;
    std::u16string GetText() const;
    // As ObjectRelList::SetText; the options are taken over in every case, the fields and the
    // referrer lists only when the resolved fields differ.
    void SetText(IFieldContainer* recordset, const std::u16string& text);
    // Copy-in: ParseText (tolerant) straight into the list, no referrer-list update.
    void Assign(IFieldContainer* recordset, const std::u16string& text);
    // For kBindField with the list's key (with an empty option).
    void OnFieldAdded(CDSObject& object, int32_t kind, int32_t key) {
        AppendAdded(object, kind, kBindField, key);
    }

private:
    bool optionsUsed_;
};

}  // namespace vexil
