// The common base of every object of a report template: the two properties every object has
// (Lock and Tag), the object type code, and the links to the parent object and the owner report
// through which any object reaches the template decoder in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"

namespace vexil {

class CVXObject;
class CVXReport;
class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;
struct VXPropertyTable;

// Object type codes: the kind of an object, fixed at construction.
enum VXObjectTypeCode : uint32_t {
    kObjectReport = 1,
    kObjectDetailGrid = 2,
    kObjectColumn = 3,
    kObjectGroup = 4,
    kObjectCrossTab = 5,
    kObjectParameter = 6,
    kObjectRecordset = 7,
    kObjectField = 8,
    kObjectControlBase = 9,   // + control type 1..14 (10..23; 22 is the free grid)
    kObjectSectionBase = 30,  // + section type 1..9 (31..39)
    kObjectCellBase = 41,     // + cell kind
    kObjectColumnContentCell = 42,
    kObjectColumnTitleCell = 43,
    kObjectFreeGridCell = 45,
    kObjectChartAxis = 47,
    kObjectChartSeries = 48,
    kObjectFreeGridColumn = 49,
};

// Operations of the object model that delete what a caller may still hold call a hook of this
// kind just before each deletion (the script layer cuts its script objects off there): an object
// of the report's tree, or storage that is no such object (`size` bytes at `begin`).
using ObjectDeletionHook = void (*)(CVXObject& object);
using StorageDeletionHook = void (*)(const void* begin, size_t size);

// Lock types (values of the public lock enumeration).
enum : int32_t {
    kLockNone = 0,
    kLockInherited = 1,
};

class CVXObject : public marvane::CmvNonCopyable {
public:
    // Every object but the report: the owner report is taken from the parent.
    CVXObject(CVXObject* parent, uint32_t typeCode);
    virtual ~CVXObject();

    // Copies the settings of another object of the same kind. The base copies Tag and Lock;
    // type code, parent and owner report are never copied.
    virtual void Assign(const CVXObject& other);
    // The object's name; unnamed objects give their type word.
    virtual std::u16string GetName() const;
    // The fixed template word of the class ("Report", "FieldBox" ...).
    virtual const char16_t* GetTypeName() const = 0;
    // With the decoder positioned at this object, reads its properties and children. False
    // when the input does not fit (the caller then abandons the load).
    virtual bool DecodeProperties() = 0;
    // Writes the object through the encoder in use. The base body writes the base keys ("Lock"
    // when not 1, "Tag" when not empty); derived classes call it first.
    virtual void EncodeProperties() = 0;

    uint32_t GetTypeCode() const { return typeCode_; }
    // The object that holds this one; the report is its own parent.
    CVXObject* GetParent() const { return parent_; }
    // The object model's Parent: as GetParent, but null for a report.
    CVXObject* GetParentObject() const { return parent_ == this ? nullptr : parent_; }
    // The object model's Assign: copies `other` (nothing for itself); an object of another kind,
    // or none, is refused with a precondition report (26532) and nothing changes. So is a copy
    // into an object whose parts it replaces (a section's controls, a sub-report's report ...)
    // while the report runs (RefuseTreeDeletion).
    void AssignFrom(const CVXObject* other);
    CVXReport* GetOwnerReport() const { return ownerReport_; }

    // The decoder in use: the owner report's own, else that of the nearest parent report that
    // has one. Throws CvxException when no report of the chain has one.
    CvxPropertyDecoderDocBase* GetPropertyDecoder() const;
    // The encoder in use, found the same way.
    CvxPropertyEncoderBase* GetPropertyEncoder() const;

    // The root property table ("Lock", "Tag"); filled once by InitPropertyTable.
    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t Lock = kLockInherited;  // a lock type value
    std::u16string Tag;

protected:
    // The report's own constructor: parent and owner report are the report itself.
    explicit CVXObject(CVXReport* self);

private:
    uint32_t typeCode_;
    CVXObject* parent_;
    CVXReport* ownerReport_;
    uint64_t serial_ = 0;  // its tracking number (TrackedObjectSerial); 0 when untracked
};

// Live objects, for a binding that must check a handle before it uses one (the Java binding):
// once tracking is started (process-wide, for good), every object made from then on is known by
// its address and a serial number of its own from its construction to its destruction. An
// object whose tracking failed (no memory) counts as not alive.
void StartObjectTracking() noexcept;
// The serial number of the tracked object living at `address` (which need not point to anything
// alive); 0 when none lives there.
uint64_t TrackedObjectSerial(const void* address) noexcept;
// How many tracked objects were destroyed so far: while it stays, an object found alive is.
uint64_t TrackedObjectDeletions() noexcept;

// Whether a deletion from the report tree that holds `inTree` must be refused now: the report
// runs, and the run may hold what would be deleted. Its Initialize and ProcessBegin events (their
// scripts and the program's handlers) run before any part is in use and may delete. A recordset
// made by the utility object is no part of any tree. Reports the refusal (26532) under `task`.
bool RefuseTreeDeletion(const CVXObject* inTree, const char* task);

// Builds every process-wide table of the engine once (the template property tables among them);
// called by the module initialisation and by tests. Returns true.
bool InitEngineTables();

// The base of the model's object collections: an owner and an ordered list of owned items,
// addressed from 1 at the public interface.
class CVXObjects : public marvane::CmvNonCopyable {
public:
    explicit CVXObjects(CVXObject* owner) : owner_(owner) {}
    // Derived collections call RemoveAll in their own destructor so that their item-removal
    // hook runs.
    virtual ~CVXObjects();

    // The item's name text; null when the item has none.
    virtual const std::u16string* ItemNameOf(const CVXObject& item) const = 0;
    // Runs before an item is deleted; nothing by default.
    virtual void OnRemoveItem(CVXObject& item);
    // Runs after ChangeItemOrder moved an item; nothing by default.
    virtual void OnItemOrderChanged();

    CVXObject* GetOwner() const { return owner_; }
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    // 1-based; null for an index below 1 or above the count.
    CVXObject* ItemAt(int32_t index) const;
    // The first item whose name equals the text ignoring ASCII letter case; null for a null or
    // empty text.
    CVXObject* FindByName(const char16_t* name) const;
    // 1-based index of the item found by FindByName; -1 for a null or empty text or no match.
    int32_t IndexByName(const char16_t* name) const;
    // 1-based index of an item, 0 when it is not in the collection.
    int32_t IndexOf(const CVXObject* item) const;
    // Moves the item at a 1-based index to a 1-based position (clamped to 1..count); nothing for
    // an index out of range.
    void ChangeItemOrder(int32_t index, int32_t position);
    // Deletes the item at a 1-based index (ignored when out of range): the report and the
    // collection's removal hook are told first.
    void Remove(int32_t index);
    void RemoveAll();
    // The object model's Remove and RemoveAll: as above, refused while the owner's report runs
    // (RefuseItemRemoval); `beforeDelete` runs for each item just before it goes.
    void RemoveItem(int32_t index, ObjectDeletionHook beforeDelete = nullptr);
    void RemoveAllItems(ObjectDeletionHook beforeDelete = nullptr);

protected:
    // Whether the object model's removals must be refused now (reported under `task`): while the
    // owner's report runs (RefuseTreeDeletion); collections add their own conditions.
    virtual bool RefuseItemRemoval(const char* task) const;
    // Tells the item's report that the item is about to be deleted.
    static void NotifyDestroyed(CVXObject& item);
    CVXObject* AppendItem(std::unique_ptr<CVXObject> item);
    // Takes the item out of the list without deleting it (null when it is not there).
    std::unique_ptr<CVXObject> DetachItem(const CVXObject* item);

    std::vector<std::unique_ptr<CVXObject>> items_;

private:
    CVXObject* owner_;
};

}  // namespace vexil
