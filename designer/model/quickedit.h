// Quick editing on the design surface: an editor window opened over an object (a free-grid
// cell's text) that the user ends with commit (Enter, a click elsewhere) or without (Escape).
//
// One quick editor is current at a time: making one current deletes the one before without
// committing it, and an edited object's destructor discards its editor uncommitted
// (DiscardQuickEditorOf). The model keeps what an editor edits, the text it starts with and what
// ending it does; the editor window is the designer's (IDSQuickEditWindows, which the host
// offers; without it no editor opens).
//
// Window thread only: the current editor is the only state here and nothing locks it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/memory.h"
#include "designer/model/object.h"

namespace vexil {

class CDSWinSection;

// The multi-line edit a text quick editor shows; deleting it destroys the window.
class IDSTextEditWindow {
public:
    virtual ~IDSTextEditWindow() = default;
    // The text as the user left it, line breaks as line feeds.
    virtual std::u16string GetText() const = 0;
    // Whether the user changed the text since it was put in.
    virtual bool IsModified() const = 0;
    // The edit's own clipboard commands.
    virtual void Copy() = 0;
    virtual void Cut() = 0;
    virtual void Paste() = 0;
};

// The designer's windows for quick editors.
class IDSQuickEditWindows {
public:
    virtual ~IDSQuickEditWindows() = default;
    // A multi-line edit over a rectangle (window pixels) of the section's window, holding `text`
    // (line feeds shown as line breaks), shown and focused; null when it cannot be made.
    virtual std::unique_ptr<IDSTextEditWindow> CreateTextEdit(CDSWinSection& section,
                                                              const VXRect& windowRect,
                                                              const std::u16string& text) = 0;
    // Gives the keyboard focus back to the designer's layout window.
    virtual void FocusLayoutWindow() = 0;
};

// What every quick editor answers.
class CBaseObjectQuickEditor : public marvane::CmvNonCopyable {
public:
    virtual ~CBaseObjectQuickEditor();
    // The clipboard commands while the editor is open; nothing in the base.
    virtual void Copy() {}
    virtual void Cut() {}
    virtual void Paste() {}
    // The edit window of a text editor; null.
    virtual IDSTextEditWindow* GetEditWindow() { return nullptr; }
    // Ends the edit: with `commit` the edited value is applied; in every case the window goes.
    virtual void End(bool commit) = 0;
    // Whether the editor's window exists.
    virtual bool IsActive() const = 0;
    // Whether the editor edits the object.
    virtual bool Edits(const CDSObject& object) const = 0;
};

// The current quick editor; null when none is open.
CBaseObjectQuickEditor* GetCurrentQuickEditor();
// Makes the editor current; the one before is deleted without commit.
CBaseObjectQuickEditor& MakeCurrentQuickEditor(std::unique_ptr<CBaseObjectQuickEditor> editor);
// Ends the current editor (with commit unless told otherwise), then deletes it; nothing without
// one. What Enter, Escape and a click elsewhere do, and what the designer runs before a command
// acts on the selection.
void EndQuickEdit(bool commit = true);
// Whether a current editor has its window.
bool IsQuickEditorActive();
// Deletes the current editor, uncommitted, when it edits the object (which is going away).
void DiscardQuickEditorOf(const CDSObject& object);

// A text quick editor: an edit over the object started with the object's text; ending it with
// commit hands a modified text to the object. A double click in the edit ends it with commit
// and goes on in the object's full dialog (ContinueQuickEditInDialog).
class CTextAttacheeQuickEditor : public CBaseObjectQuickEditor {
public:
    // Opens the edit over the rectangle (window pixels) of the section's window; false when the
    // host offers no editor windows or the window cannot be made (nothing changed).
    bool Start(CDSWinSection& section, const VXRect& windowRect);
    void Copy() override;
    void Cut() override;
    void Paste() override;
    IDSTextEditWindow* GetEditWindow() override { return window_.get(); }
    // With commit and a modified edit, CommitText of the edit's text; then the window goes, the
    // object is repainted and the focus returns to the layout window.
    void End(bool commit) override;
    bool IsActive() const override { return window_ != nullptr; }
    bool Edits(const CDSObject& object) const override { return &object == &object_; }

protected:
    explicit CTextAttacheeQuickEditor(CDSObject& object) : object_(object) {}
    virtual std::u16string GetStartText() const = 0;
    virtual void CommitText(const std::u16string& text) = 0;
    virtual void RepaintObject() { object_.Invalidate(); }

    CDSObject& object_;

private:
    friend void ContinueQuickEditInDialog();
    // The object's full dialog after a double click; nothing.
    virtual void ContinueInDialog() {}

    std::unique_ptr<IDSTextEditWindow> window_;
};

// A double click in the current text editor: it ends with commit, then its object's full dialog
// opens. Nothing without a current text editor.
void ContinueQuickEditInDialog();

}  // namespace vexil
