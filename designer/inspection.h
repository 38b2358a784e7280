// What the property grid inspects: the property descriptors that apply to the inspected design
// objects, in the grid's order, each as a row holding what this inspection knows of it (the
// value, its modified and uniform marks, its state, whether it is expanded, its editor's text).
// The descriptors themselves never change; everything that depends on the inspected objects is
// in the rows.
//
// A row of a number pair or a bit set has one child row per part (Left and Top of Location, one
// per bit of Anchor); a part is committed through its owner row, so that editing one half for
// several objects keeps each object's other half. A normal group (Border, Padding) has its
// member properties as child rows and no value of its own; each member is committed alone.
//
// Failures: a typed text that a property does not take, or a value a setter refuses, comes back
// as the commit's message (the property's language text naming the value); the row stays
// modified and no object is left changed (see CPropertyBase::ApplyToObjects). Runs on the
// designer's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/properties.h"

namespace vexil {

// The design class id of a class name ("TextBox", "FieldBox" ...), compared exactly; 0 for a
// name that is no design class.
DSClassId FindDesignClassId(const std::u16string& className);

// Which properties the designer hides for which classes, and which categories it shows. Kept by
// the designer for the process; the inspections read it.
class CPropertyVisibility {
public:
    // Hides (show false) or shows again every property of the list that applies to the named
    // class, for that class and every class derived from it; nothing for an unknown name.
    void ShowClassProperty(const CDesignPropertyList& list, const std::u16string& className,
                           bool show);
    // The same for the first such property whose English name is `propertyName` exactly.
    void ShowOneProperty(const CDesignPropertyList& list, const std::u16string& className,
                         const std::u16string& propertyName, bool show);
    // Whether the property at `globalIndex` is hidden for objects of the class.
    bool IsHidden(int32_t globalIndex, DSClassId objectClass) const;
    // The categories shown (DSPropertyCategory bits); all of them at first.
    int32_t GetPublishedCategories() const { return published_; }
    void SetPublishedCategories(int32_t categories) { published_ = categories; }

private:
    void SetHidden(int32_t globalIndex, DSClassId classId, bool hidden);

    std::vector<std::vector<DSClassId>> hidden_;  // per global index
    int32_t published_ = 0x7FFFFFFF;
};

// The in-place editor of a row as far as the model sees it: whether one is open, its text, and
// whether the user changed that text since it was filled.
struct DSPropertyEditor {
    bool open = false;
    bool modified = false;
    std::u16string text;
};

// One row of the inspection.
struct DSPropertyRow {
    const CPropertyBase* property = nullptr;
    int32_t globalIndex = -1;         // the descriptor's place in the list (-1 for a part row)
    int32_t part = -1;                // a part row: the part of the owner row's property
    DSPropertyRow* parent = nullptr;  // the owner (part rows) or the enclosing group (members)
    DSPropertyHold hold;
    int32_t state = kStateEditable;  // as last computed for the inspected objects
    bool expanded = false;
    DSPropertyEditor editor;
    std::vector<std::unique_ptr<DSPropertyRow>> children;

    bool IsPart() const { return part >= 0; }
    bool IsNormalGroup() const { return property->GetKind() == DSPropertyKind::NormalGroup; }
};

// What a commit did: whether values were written, or whether it was refused and with which
// message (a failure that is no exception of the product has none).
struct DSCommitResult {
    bool written = false;
    bool failed = false;
    std::u16string error;
};

class CPropertyInspection {
public:
    CPropertyInspection(const CDesignPropertyList& list, const CPropertyVisibility& visibility);
    ~CPropertyInspection();
    CPropertyInspection(const CPropertyInspection&) = delete;
    CPropertyInspection& operator=(const CPropertyInspection&) = delete;

    // Inspects the objects, the primary one first: the common class of their class ids; the
    // top-level descriptors that apply to it, in a published category and not hidden for it,
    // sorted by category and then by name ignoring case (by name alone when `alphabetical`;
    // display names when `localized`, else English names); then every row's state and value.
    void Inspect(const DSObjectList& objects, bool localized = true, bool alphabetical = false);
    // Computes every row's state again and reloads the values (after the objects changed).
    void Refresh();

    const DSObjectList& GetObjects() const { return objects_; }
    DSClassId GetCommonClass() const { return commonClass_; }
    bool IsLocalized() const { return localized_; }
    const std::vector<std::unique_ptr<DSPropertyRow>>& GetRows() const { return rows_; }
    // The row of a dotted English name path ("Location", "Location.Top", "Border.Pen.PenWidth");
    // null when there is none.
    DSPropertyRow* FindRow(const std::u16string& path) const;

    // ---- States ----
    // Computes the row's state (and its children's): a part row takes its owner's state when
    // that is not 0; otherwise the property's state for the objects (2 for a single-object
    // property unless exactly one object is inspected, else its predicate's answer).
    void UpdateVisibility(DSPropertyRow& row);
    // The row's state, or when it is 0 the first non-zero state of its owners upwards.
    static int32_t GetVisibilityState(const DSPropertyRow& row);
    // The value is known and the row applies (uniform and state other than 2).
    static bool HasShownValue(const DSPropertyRow& row);

    // ---- Values ----
    // Loads the row from the objects (nothing in state 2): a normal group loads its members; a
    // row with parts loads its value and each part row, a part being uniform when every object
    // holds the same part even where the whole values differ.
    void Load(DSPropertyRow& row);
    // The value as the grid shows it: empty when not shown; a normal group's members' texts
    // joined by ';'.
    std::u16string GetValueText(const DSPropertyRow& row) const;
    // Whether the primary object holds the row's default (a normal group: every member does).
    bool IsDefaultValue(const DSPropertyRow& row) const;

    // ---- Editing ----
    // Opens the row's editor (not for state 1 or 2 and not for a normal group): filled with the
    // value text when the value is uniform, else empty. False when no editor opens.
    bool OpenEditor(DSPropertyRow& row);
    void CloseEditor(DSPropertyRow& row);
    // The user typed `text` into the row's editor (which opens when it is not open).
    bool TypeText(DSPropertyRow& row, const std::u16string& text);
    // A value chosen in a list or a dialog: held, modified and uniform (a part row: the part).
    void ChooseValue(DSPropertyRow& row, const DSPropertyValue& value);
    // When the editor is open and modified: its text parsed into the value, which becomes
    // modified and uniform; a row with parts then shows the parts of the typed value and marks
    // all of them edited. Throws CvxException for a text the property does not take (the value
    // keeps its previous content).
    void ReadEditorIfModified(DSPropertyRow& row);
    // Commits the row (a part row: its owner row) to the inspected objects unless its state is
    // 1 or 2: the editor is read, edited parts are collected into the owner's value, and the
    // value is written to every object as one undo step; then the row is loaded again. A
    // refusal leaves the row modified and comes back as the message.
    DSCommitResult Commit(DSPropertyRow& row);
    // The double click of an enumeration or boolean row: the next item (after the last the
    // first) is chosen and committed. Nothing (not written) for other kinds.
    DSCommitResult Activate(DSPropertyRow& row);
    // Shows or hides the row's children; showing computes their states.
    void Expand(DSPropertyRow& row, bool expanded);

private:
    std::unique_ptr<DSPropertyRow> MakeRow(const CPropertyBase& property, int32_t globalIndex,
                                           DSPropertyRow* parent);
    void LoadParts(DSPropertyRow& row);
    void CollectPartChanges(DSPropertyRow& row);
    DSPropertyValue ParseRowText(const DSPropertyRow& row, const std::u16string& text) const;

    const CDesignPropertyList& list_;
    const CPropertyVisibility& visibility_;
    DSObjectList objects_;
    DSClassId commonClass_ = 0;
    bool localized_ = true;
    std::vector<std::unique_ptr<DSPropertyRow>> rows_;
};

}  // namespace vexil
