// The undo history of a designer and its steps.
//
// Every editing operation records, before it changes the design tree, one step (a memento) that
// can revert the change and later re-apply it. Steps hold no pointers to design objects: they
// keep an object path and find the object again each time they run, and steps that restore more
// than a value keep the object's state as plain-JSON template text (CDSObject::SaveStateText).
// Operations that change several objects group their steps into one macro step.
//
// The history holds at most 100 steps; while the bytes its steps weigh are more than 2 MiB, at
// most 5. A step that fails while it is undone or redone is reported under "Undo" or "Redo"
// (language text 26525) and the history stays where it was. Runs on the designer's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/memory.h"
#include "designer/model/object.h"

namespace vexil {

class CUndoManager;

// The abstract step.
class CMemento : public marvane::CmvNonCopyable {
public:
    CMemento() = default;
    virtual ~CMemento();
    // The step's weight for the history's memory rule: twice the characters of a state text
    // held, 4 for a single value, the sum of the steps of a macro.
    virtual int64_t GetSize() const = 0;
    // Reverts the change, keeping inside the step what it replaced.
    virtual void UndoChange(IDesignerHost& host) = 0;
    // Re-applies the change; most steps swap a stored value with the current one, so by default
    // this is UndoChange.
    virtual void RedoChange(IDesignerHost& host) { UndoChange(host); }

    // UndoChange / RedoChange, then the history's add-to-selection flag is set.
    void Undo(IDesignerHost& host);
    void Redo(IDesignerHost& host);

    // The parent object of the step's object, for steps that keep one (not owned); null.
    CDSObject* parent = nullptr;
    ObjectPath path;
};

// Several steps undone and redone as one.
class CMacroMemento : public CMemento {
public:
    int64_t GetSize() const override;
    // With notifications suspended: the steps' UndoChange from the last to the first, the
    // add-to-selection flag set after each, then RunAfterChange. A step that fails makes the
    // steps already reverted re-apply themselves before the failure goes on: the macro is then
    // as it was, and the notifications are resumed on every path.
    void UndoChange(IDesignerHost& host) override;
    // The same forward with RedoChange.
    void RedoChange(IDesignerHost& host) override;
    // Notifies kChangeLayout once for each distinct parent of the steps, last step first.
    void RunAfterChange(IDesignerHost& host);
    void AddStep(std::unique_ptr<CMemento> step) { steps_.push_back(std::move(step)); }
    // Takes the only step out (null when the macro does not hold exactly one).
    std::unique_ptr<CMemento> TakeStep();
    size_t StepCount() const { return steps_.size(); }
    // Undoes the steps from `first` on, the last first, and drops them; a step that fails is
    // reported under "Undo" and the others still run.
    void UndoAndDropFrom(size_t first, IDesignerHost& host);
    CMemento& StepAt(size_t index) const { return *steps_[index]; }

private:
    std::vector<std::unique_ptr<CMemento>> steps_;
};

// A step that keeps a state text.
class CObjectMemento : public CMemento {
public:
    int64_t GetSize() const override { return 2 * static_cast<int64_t>(stateText.size()); }
    std::u16string stateText;
};

// The step of a property change: the object's whole state before the change.
class CObjectPropertyMemento : public CObjectMemento {
public:
    // Records the object's path and its state text (copy scope `partCode`).
    CObjectPropertyMemento(CDSObject& object, const CPropertyBase* property, int32_t refreshFlags,
                           int32_t partCode);
    // Swaps the stored state with the object's present one: the object, found by its path,
    // saves its state, loads the stored one (a failed load is reported under "Undo" and the
    // step goes on), is selected when it is not, and runs the refresh flags
    // (CDSObject::ApplyPropertyRefresh); a property with option bit 2 then relays the object
    // out. Throws CvxException when the path finds no object (the step stays as it was).
    void UndoChange(IDesignerHost& host) override;

    const CPropertyBase* GetProperty() const { return property_; }
    int32_t GetRefreshFlags() const { return refreshFlags_; }
    int32_t GetPartCode() const { return partCode_; }

private:
    int32_t partCode_;
    int32_t refreshFlags_;
    const CPropertyBase* property_;
};

// The kinds of steps the editing operations record through RecordStep; their classes are in
// mementos.h.
enum class DSStepKind : int32_t {
    Delete,
    Add,
    DetailGrid,
    FreeGrid,
    FreeCell,
    Report,
    Order,
    TextAlign,
    Font,
    SectionHeight,
    FreeGridRowHeight,
    ColumnWidth,
    FreeGridColumnWidth,
};

// The step of that kind for the object (`argument`: a former position, an alignment or a font
// part, where the kind takes one).
std::unique_ptr<CMemento> CreateStepMemento(DSStepKind kind, CDSObject& object,
                                            int32_t argument = 0);
// Creates the step and hands it to the object's undo history (nothing outside a designer).
void RecordStep(DSStepKind kind, CDSObject& object, int32_t argument = 0);

// Runs `body`; a failure is reported under the task name (language text 26525, or 26552 for one
// that is not an exception) and gives false.
bool RunReportedTask(const char* task, void (*body)(void* context), void* context);
template <class F>
bool RunReportedTask(const char* task, F&& body) {
    using Body = std::remove_reference_t<F>;
    return RunReportedTask(
        task, [](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

// Whether the object's designer has its title cells' states leave out nested title cells (false
// outside a designer).
bool OmitsNestedTitleCells(const CDSObject& object);

// One macro step for the life of the scope: opened (with notifications suspended when `notify`)
// when the scope is made, closed when it ends, also by an exception. Nothing without a history.
class DSUndoMacroScope : public marvane::CmvNonCopyable {
public:
    DSUndoMacroScope(CUndoManager* history, bool notify);
    ~DSUndoMacroScope();

private:
    CUndoManager* history_;
};

// Gives an object a new font as an undoable step: records the font step, SetFont, Invalidate,
// then kChangeUndo without a sender.
void ApplyObjectFontWithUndo(CDSObject& object, std::unique_ptr<marvane::CmvFont> font);
// The same for another font of the object (`fontPart` 1: a character grid's label font), given
// by its setter.
using DSFontSetter = void (*)(CDSObject& object, std::unique_ptr<marvane::CmvFont> font);
void ApplyObjectFontWithUndo(CDSObject& object, std::unique_ptr<marvane::CmvFont> font,
                             int32_t fontPart, DSFontSetter setFont);

// The history.
class CUndoManager : public marvane::CmvNonCopyable {
public:
    static constexpr size_t kMaxSteps = 100;
    static constexpr size_t kMaxStepsOverBudget = 5;
    static constexpr int64_t kByteBudget = 0x200000;

    explicit CUndoManager(IDesignerHost& host);
    ~CUndoManager();

    // Deletes every step (an open macro stays): index -1, no bytes.
    void Clear();
    // Takes a finished step: into the open macro when there is one, else PushStep.
    void AddMemento(std::unique_ptr<CMemento> step);
    // Cuts the undone steps, appends the step, trims to the limits, marks the designer modified
    // and its preview stale, raises DataChange and refreshes the toolbar.
    void PushStep(std::unique_ptr<CMemento> step);
    // Opens a macro step; `notify` suspends the host's notifications until the macro closes.
    // Macros nest by count: an inner pair only adds its steps to the outer macro.
    void BeginMacro(bool notify);
    // Closes the outermost macro: two or more steps are pushed as the macro, one alone, none
    // leaves no trace; when a level of it suspended notifications, kChangeUndo is notified (it
    // is queued) and the suspension ends, delivering the queue. Nothing without an open macro.
    void EndMacro();
    // Closes the innermost open macro level without keeping what it recorded: the steps added
    // since that level opened are undone, the last first, and dropped. Closing the outermost
    // level this way pushes nothing (no step, no DataChange) and resumes the notifications it
    // suspended as EndMacro does. Nothing without an open macro.
    void CancelMacro();
    bool IsMacroOpen() const { return macroDepth_ > 0; }
    // Undo and redo of the step at (after) the current index; nothing while a macro is open.
    void Undo();
    void Redo();
    bool CanUndo() const { return index_ >= 0; }
    bool CanRedo() const { return index_ + 1 < static_cast<int64_t>(steps_.size()); }

    // The add-to-selection flag the steps read when they select their object: clear, the
    // object becomes the only selected one; set, it joins the selection.
    bool AddsToSelection() const { return addToSelection_; }
    void SetAddToSelection(bool value) { addToSelection_ = value; }

    // While set, a title cell's state leaves out (and reads no) nested title cells: the state a
    // cell's own step keeps.
    bool OmitsNestedTitleCells() const { return omitNestedTitleCells_; }
    void SetOmitNestedTitleCells(bool value) { omitNestedTitleCells_ = value; }

    // A section's colour before its BackColor setter stored a new one, for the cells that
    // followed it to follow the new one.
    uint32_t GetPreviousBackColor() const { return previousBackColor_; }
    void SetPreviousBackColor(uint32_t color) { previousBackColor_ = color; }

    int64_t GetByteTotal() const { return byteTotal_; }
    int64_t GetCurrentIndex() const { return index_; }
    size_t GetStepCount() const { return steps_.size(); }
    CMemento& GetStep(size_t index) const { return *steps_[index].step; }
    // The open macro (null when none).
    CMacroMemento* GetOpenMacro() const { return macro_.get(); }

private:
    struct Held {
        std::unique_ptr<CMemento> step;
        int64_t size;  // the weight counted when the step came in
    };
    void DropBack(size_t keep);

    int64_t byteTotal_ = 0;
    int64_t index_ = -1;
    int32_t macroDepth_ = 0;
    int32_t macroLocks_ = 0;           // notification suspensions the open macro took
    std::vector<size_t> macroStarts_;  // the open macro's step count when each level opened
    std::unique_ptr<CMacroMemento> macro_;
    IDesignerHost& host_;
    std::vector<Held> steps_;
    bool addToSelection_ = false;
    bool omitNestedTitleCells_ = false;
    uint32_t previousBackColor_ = 0xFFFFFF;
};

}  // namespace vexil
