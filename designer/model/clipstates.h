// The copy and paste states: one per kind of selection, each turning the selected design objects
// into engine objects of the designer's scratch report and its text, and a block's text back
// into new design objects at its paste target with the undo steps the paste needs.
//
// Copying writes into the host's scratch report (the design objects make their counterparts
// there); pasting reads a block into the context's own paste report, so that the undo steps
// recorded while the objects are inserted, which write through the scratch report, leave the
// decoded objects alone. A state reads the whole text before anything changes: a text that does
// not hold what the state pastes is refused (DecodeScratch answers false).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexil {

class CCopyCutPasteContext;
class CDSCellRoot;
class CDSFreeGridCell;
class CDSObject;
class CDSReport;
class CUndoManager;
class CVXObject;
class CVXReport;
class IDesignerHost;

class CCopyCutPasteStateBase {
public:
    explicit CCopyCutPasteStateBase(CCopyCutPasteContext& context) : context_(context) {}
    virtual ~CCopyCutPasteStateBase();

    // Change 2 with the paste target.
    virtual void AfterPaste();
    // The step a paste of this kind needs before anything changes, standing on its own in the
    // history; nothing.
    virtual void RecordUndoBeforePaste();
    // The block's state (the control types of a copy of controls); none.
    virtual std::vector<int32_t> GetStateBlob();
    // False cancels the paste (a question answered Cancel); true.
    virtual bool ConfirmPaste();
    // Whether the target takes a block of the kind; true.
    virtual bool AcceptsPaste(int32_t kind);
    // The text of the selection: its objects copied out into the host's scratch report and
    // encoded there. The scratch report is empty afterwards, also after a failure.
    virtual std::u16string EncodeSelection() = 0;
    // Reads the block's objects from the paste report's prepared decoder into engine objects of
    // that report; false, with the reason in `error`, when the text does not hold them.
    virtual bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>& state,
                               std::u16string& error) = 0;
    // New design objects from the decoded ones, at the target, each with its undo step.
    virtual void InsertPasted() = 0;
    // The design object the paste goes into; null when there is none.
    virtual CDSObject* GetPasteTarget() = 0;

    // A pasted control keeps its name when no other object of the report bears it, else it
    // takes the next name of its type; the controls in a pasted free grid's cells likewise.
    void EnsureUniqueName(CDSObject& object);
    // EnsureUniqueName on every control inside the object (a cell, a section, a grid).
    void EnsureUniqueNamesUnder(CDSObject& object);

protected:
    IDesignerHost& Host() const;
    CDSReport& Report() const;
    CVXReport& Scratch() const;
    std::vector<CDSObject*> Selection() const;
    CUndoManager& History() const;
    // Selects the object: alone unless `add`.
    static void SelectObject(CDSObject& object, bool add);
    // Records the add step of a pasted object.
    void AddStep(CDSObject& object);
    // The end of pasting a section-like object (a section, the detail grid, a group): the names
    // of the controls inside made unique, the report's sections told, the object selected (with
    // the others when `add`) and its add step recorded.
    void FinishSectionPaste(CDSObject& made, bool add);
    // The text of one object's state (its counterpart in the scratch report).
    static std::u16string StateTextOf(CDSObject& object);

    CCopyCutPasteContext& context_;
    // What DecodeScratch read, for InsertPasted (objects of the paste report).
    std::vector<CVXObject*> decoded_;
};

// The states by kind; each is built in clipstates.cpp and made by the context.
std::vector<std::unique_ptr<CCopyCutPasteStateBase>> MakeCopyPasteStates(
    CCopyCutPasteContext& context);
// The state's index among MakeCopyPasteStates' states for a selection kind; -1 for none.
int32_t CopyPasteStateIndex(int32_t kind);

// The rows and columns (1-based, inclusive) that free-grid cells span.
struct DSCellRange {
    int32_t top, left, bottom, right;
};
DSCellRange GetFreeGridCellRange(const std::vector<CDSFreeGridCell*>& cells);

// Whether the control type is one the designer makes.
bool IsDesignControlType(int32_t controlType);

}  // namespace vexil
