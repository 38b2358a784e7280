// The design object base: every node of the designer's tree (report, sections, cells, controls,
// grid parts, chart parts, recordsets, fields, parameters, the image list and the explorer's
// grouping nodes) derives from CDSObject.
//
// A design object holds its own copy of its values; it writes them to an engine counterpart on
// demand (CopyToEngine) and reads them back (CopyFromEngine). The same pair serves posting the
// design, the clipboard and undo: an undo step keeps an object's state as plain-JSON template
// text written and read through the host's scratch engine report.
//
// The object reaches everything designer-wide through its design root (IDSRoot): the host (its
// notifications, selection, repaints, undo history and scratch report) and the unit factors. A
// root without a host (a tree built outside a designer) records no undo step and notifies
// nobody. Failures are CvxException; the base throws none of its own except where a service
// says so. Everything runs on the designer's window thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "designer/model/classid.h"
#include "designer/model/host.h"

namespace marvane {
class CmvFont;
}  // namespace marvane

namespace vexil {

class CDSObject;
class CObjectPropertyMemento;
class CPropertyBase;
class CVXBorder;
class CVXObject;
class CVXPen;
class IBindTarget;
class IDetailGridBinding;
struct BindingRecord;

// Lock types (VXLockType).
enum DSLockType : int32_t {
    kDSLockNone = 0,
    kDSLockInherited = 1,
    kDSLockLayout = 2,
    kDSLockObject = 3,
    kDSLockData = 4,
    kDSLockDataAction = 5,
    kDSLockAll = 10,
};

// One step of an object path: {container kind, object (control) type, position}.
struct PathStep {
    int32_t kind = 0;
    int32_t objectType = 0;
    int32_t position = 0;
    bool operator==(const PathStep&) const = default;
};
// The steps from the report down to an object; the report's path is empty.
using ObjectPath = std::vector<PathStep>;

// A pen record: width (default 1.0), colour 0x00BBGGRR (default 0), VXPenStyle (default 0).
struct DSPen {
    double width = 1.0;
    uint32_t color = 0;
    int32_t style = 0;
};

// A border record, laid out as the engine's border: owner kind, the side masks (1 left, 2 top,
// 4 right, 8 bottom), the shadow, the inner indent and the two pens.
struct DSBorder {
    int32_t ownerKind = 0;
    int32_t styles = 0;
    int32_t innerStyles = 0;
    bool shadow = false;
    uint32_t shadowColor = 0;
    int32_t shadowWidth = 4;
    int32_t innerIndent = 2;
    DSPen pen;
    DSPen innerPen;
};

// The root of a design tree (the design report), as the objects of the tree see it.
class IDSRoot {
public:
    virtual ~IDSRoot() = default;
    // The root as a design object (the report itself).
    virtual CDSObject& GetRootObject() = 0;
    // The designer that hosts the tree; null outside a designer.
    virtual IDesignerHost* GetHost() const = 0;
    virtual const DSUnitFactors& GetUnitFactors() const = 0;
    // Whether an object of the tree bears `name` (compared ignoring case).
    virtual bool IsNameInUse(const std::u16string& name) const = 0;
    // The object a path addresses, or null.
    virtual CDSObject* FindObjectByPath(const ObjectPath& path) = 0;
    // A new empty object of the last step's kind at the recorded position under the object the
    // rest of the path addresses; null for kinds that cannot be re-created.
    virtual CDSObject* RecreateObjectAtPath(const ObjectPath& path) = 0;
    // The detail grid that fields, columns and grid edges are bound through; null without one.
    virtual IDetailGridBinding* GetDetailGridBinding() = 0;
    // The parameter of that name (ignoring case); null when none.
    virtual IBindTarget* FindParameter(const std::u16string& name) = 0;
};

// Resolves a path step by step through FindChildByPathStep from `root`; null when a step finds
// nothing. What a root's FindObjectByPath does unless it knows better.
CDSObject* FindObjectByPathSteps(CDSObject& root, const ObjectPath& path);

class CDSObject : public marvane::CmvNonCopyable {
public:
    // `parent` is null for the root, which passes itself as `root`. `imageIndex` is the icon of
    // the object's explorer item.
    CDSObject(CDSObject* parent, IDSRoot* root, int32_t imageIndex);

    // ---- Virtual operations (this order is the order of the virtual table) ----

    // Takes the object out of the designer's selection (a root does that in its own destructor).
    virtual ~CDSObject();
    // The type name the designer shows: GetTypeDisplayName when it shows localized names, else
    // GetTypeName.
    virtual std::u16string GetTypeText() const = 0;
    // The VXSelectionObjectType code; -1.
    virtual int32_t GetObjectType() const;
    // The English type name ("Report", "StaticBox"); empty.
    virtual std::u16string GetTypeName() const;
    // The localized type name (a language text); empty.
    virtual std::u16string GetTypeDisplayName() const;
    virtual DSClassId GetClassId() const;
    // Recomputes the object's layout after its content changed; nothing.
    virtual void Relayout();
    // Repaints the object's area; nothing.
    virtual void Invalidate();
    // Re-positions the controls aligned to detail-grid columns (also run on a parent after one of
    // its children was removed); nothing.
    virtual void RealignControls();
    // Objects others bind to append their own path with the paths of their referrers.
    virtual void CollectBindingRecords(std::vector<BindingRecord>& records);
    // Moves the object to a 0-based position among its siblings; nothing.
    virtual void MoveToPosition(int32_t position);
    // A fresh engine counterpart in the host's scratch report, which owns it; null.
    virtual CVXObject* CreateEngineObject();
    // 0: not dragged from the explorer (fields 1, parameters 2).
    virtual int32_t GetDragKind() const;
    virtual void AddChildrenToExplorerTree(DSTreeItem parentItem);
    virtual void AddChildrenToInspectorList();
    // Appends the parent's steps, then the object's own; the base appends nothing.
    virtual void AppendObjectPath(ObjectPath& path) const;
    virtual const std::u16string& GetName() const;
    // Stores the name when it differs (exactly), then notifies kChangeName, also when unchanged.
    virtual void Rename(const std::u16string& newName);
    virtual int32_t GetImageIndex() const;
    // The name bracketed unless it is a plain name, between "[#" and "#]".
    virtual std::u16string GetNameReference() const;
    // The name; the type text when the name is empty.
    virtual std::u16string GetDisplayName() const;
    // The name; the English type name when the name is empty.
    virtual std::u16string GetNameOrTypeName() const;
    // The parent's display name and '.' unless the parent is the root, then the display name.
    virtual std::u16string GetFullDisplayName() const;
    // What deleting the object removes; null when it cannot be deleted directly.
    virtual CDSObject* GetDeleteTarget();
    // The object the explorer shows for this one.
    virtual CDSObject* GetExplorerObject();
    virtual CDSObject* GetParentObject() const;
    // True when no object of the tree (this one included) bears the name, ignoring case.
    virtual bool IsNameUnique(const std::u16string& name) const;
    // Lock questions (see Lock below).
    virtual bool IsUnlocked() const;
    virtual bool IsObjectLocked() const;
    virtual bool IsDataLocked() const;
    virtual bool IsDataActionLocked() const;
    virtual bool IsLayoutLocked() const;
    virtual bool IsAllLocked() const;
    // Hands the object to the designer's selection; nothing in the base.
    virtual void Select(bool extend);
    // The child a path step addresses; null.
    virtual CDSObject* FindChildByPathStep(const PathStep& step);
    // Re-positions or repaints the object after its bounds or content changed; nothing.
    virtual void OnLayoutChanged();
    // Whether the font commands apply; false.
    virtual bool HasFont() const;
    // The own font, else the inherited one; null.
    virtual const marvane::CmvFont* GetFont() const;
    // Takes over a new own font (null: inherit); nothing in the base.
    virtual void SetFont(std::unique_ptr<marvane::CmvFont> font);
    // Hands the own font over and clears it; null.
    virtual std::unique_ptr<marvane::CmvFont> DetachFont();
    virtual DSBorder* GetBorder();
    // Runs after a border value changed; nothing.
    virtual void OnBorderChanged();
    virtual DSPen* GetPen();
    virtual DSPen* GetSecondPen();
    // Copy from and to the engine counterpart; the base copies Lock and Tag. The copy scope is
    // passed through unchanged (1: with children; a property step's part code).
    virtual void CopyFromEngine(CVXObject& engine, int32_t copyScope);
    virtual void CopyToEngine(CVXObject& engine, int32_t copyScope);
    // Notifies kChangeObject with the object as sender.
    virtual void NotifyChanged();
    // Records the undo step of deleting the object.
    virtual void RecordDeleteUndo();
    // Runs after SetName stored a name; nothing.
    virtual void OnRenamed();
    virtual void AfterLoad();
    virtual void BeforeLoad();
    // Removes the object from its parent's list, which deletes it; nothing in the base.
    virtual void RemoveFromParent();
    // Repaints the object's content; nothing.
    virtual void Redraw();
    // Runs after an undo or redo restored a property with refresh flag 2; nothing.
    virtual void OnPropertyRestored(const CPropertyBase* property);
    // Rename with the current name.
    virtual void RefreshName();
    // Repaints the whole layout window.
    virtual void RepaintDesigner();
    // Runs after the selection mark changed; nothing.
    virtual void RepaintSelection();

    // ---- Values ----

    // Lock (VXLockType; 1 Inherited at first) and Tag, the properties every object has.
    int32_t Lock = kDSLockInherited;
    std::u16string Tag;

    int32_t GetSelectionMark() const { return selectionMark_; }
    IDSRoot* GetRoot() const { return root_; }
    // The root's host; null outside a designer.
    IDesignerHost* GetHost() const;
    // The undo history of the host; null outside a designer.
    CUndoManager* GetUndoManager() const;

    // ---- Services ----

    // Stores the name and runs OnRenamed; no notification, no undo step (building, loading).
    void SetName(const std::u16string& name);
    // Stores the mark (0 not selected, 1 the only or primary, 2 one of several) and, when it
    // changed, runs RepaintSelection.
    void SetSelectionMark(int32_t mark);
    // Delivers a notification through the host (nothing without one).
    void NotifyHost(uint32_t change, CDSObject* sender) const;
    void SaveToEngine(CVXObject& engine, int32_t copyScope) { CopyToEngine(engine, copyScope); }
    // BeforeLoad, CopyFromEngine, AfterLoad.
    void ReloadFromEngine(CVXObject& engine, int32_t copyScope);
    // The object's state as plain-JSON template text: its counterpart in the scratch report
    // (CreateEngineObject), CopyToEngine with the scope, encoded; the scratch report is empty
    // again afterwards. Throws CvxException without a host or a counterpart.
    void SaveStateText(std::u16string& out, int32_t copyScope = 1);
    // Restores the object from such a text: a fresh counterpart decodes it, ReloadFromEngine
    // with the scope; the scratch report is empty again afterwards (also after a failure).
    // Throws CvxException for a text the counterpart cannot read (the object is then unchanged
    // unless the copy-in itself failed part way).
    void LoadStateText(const std::u16string& text, int32_t copyScope = 1);
    // Records a property undo step of the object without a property object.
    void AddPropertyMemento(int32_t refreshFlags, int32_t copyScope);
    // Records a property undo step for the property with its refresh flags, copy scope 0.
    void RecordPropertyUndo(const CPropertyBase& property);
    // After an undo or redo of a property step: for each refresh flag of the step, 1 Redraw,
    // 2 OnPropertyRestored, 4 NotifyChanged, 8 RefreshName, 0x10 the host rebuilds the tree;
    // then kChangeUndo without a sender. True when the tree was rebuilt (this object is then
    // gone: the caller must not touch it again).
    bool ApplyPropertyRefresh(const CObjectPropertyMemento& step);
    // The delete command on the object the user chose: its delete target records its undo
    // step, leaves the selection and is removed from its parent; without a target the
    // information message 26053 is shown and nothing changes.
    static void Delete(CDSObject& object);
    // Leaves the selection and is removed from its parent, without an undo step.
    void DeselectAndDelete();
    // Has the designer add an explorer item for the object, then its children under it.
    DSTreeItem AddToExplorerTree(DSTreeItem parentItem);
    DSTreeItem AddSelfToExplorerTree(DSTreeItem parentItem);
    void AddToInspectorList();
    void AddSelfToInspectorList();
    // The path used in script texts and dialogs: the parent's dotted name, '.', and
    // GetNameOrTypeName; objects without name and type name add nothing.
    std::u16string GetDottedName() const;
    // The rulers mark a rectangle of the layout panel (panel pixels): the horizontal one its
    // left and right, the vertical one its top and bottom. Nothing outside a designer.
    void MarkOnRulers(const VXRect& panelRect) const;
    // Copy every value of a border record between an engine border and GetBorder.
    void CopyBorderFromEngine(const CVXBorder& engine);
    void CopyBorderToEngine(CVXBorder& engine);

protected:
    std::u16string name_;

private:
    // The lock rule for one question: `own` applied to Lock; for Inherited under a parent, the
    // parent's answer to `question` when true. A root (no parent) treats 1 as it treats 0.
    bool AskLock(bool (CDSObject::*question)() const, bool (*own)(int32_t)) const;

    int32_t imageIndex_;
    int32_t selectionMark_ = 0;
    CDSObject* parent_;
    IDSRoot* root_;
};

// The name of a new object: the prefix and one more than the largest number that follows the
// prefix (ASCII letter case ignored) in a name considered, digits only and at least one; a number
// beyond the 32-bit range is skipped (one more would not fit). The prefix and 1 without one.
class DSNewName {
public:
    explicit DSNewName(std::u16string prefix) : prefix_(std::move(prefix)) {}
    void Consider(const std::u16string& name);
    std::u16string Result() const;

private:
    std::u16string prefix_;
    int32_t largest_ = 0;
};

// A pen record from and to an engine pen.
void CopyPenFromEngine(const CVXPen& from, DSPen& to);
void CopyPenToEngine(const DSPen& from, CVXPen& to);
// Every value of a border record from and to an engine border (its kind stays).
void CopyBorderRecordFromEngine(const CVXBorder& engine, DSBorder& border);
void CopyBorderRecordToEngine(const DSBorder& border, CVXBorder& engine);

// Makes the object the only selected one, whatever a caller's extend flag says (the objects that
// are never selected with others: the cross table, the detail grid's bands and group sections);
// nothing outside a designer.
void SelectAlone(CDSObject& object);

// The engine object as the class a copy expects; another kind is refused with a CvxException
// naming the design object's kind (`what`: "section", "detail grid object").
[[noreturn]] void RefuseEngineObjectKind(const char16_t* what);
template <class T>
T& EngineObjectAs(CVXObject& engine, const char16_t* what) {
    if (auto* typed = dynamic_cast<T*>(&engine)) return *typed;
    RefuseEngineObjectKind(what);
}

// Reads the next object of the scratch report's prepared plain-JSON decoder into the engine
// object; false when the text holds no such object there (or no decoder is prepared).
bool DecodeNextEngineObject(CVXReport& scratch, CVXObject& engine);

// The type text of most classes: GetTypeDisplayName while the host shows localized names, else
// GetTypeName (the English name also outside a designer).
std::u16string LocalizedTypeText(const CDSObject& object);

// Deletes several objects as one undo step: one macro with notifications suspended; each object
// deleted as by CDSObject::Delete (an object without a target shows 26053, the others still go);
// after the macro closed, kChangeLayout once for each distinct parent, in the order met. An empty
// list does nothing.
void DeleteDesignObjects(const std::vector<CDSObject*>& objects);

}  // namespace vexil
