#include "designer/model/quickedit.h"

#include "core/report.h"
#include "designer/model/host.h"
#include "designer/model/sections.h"

namespace vexil {

namespace quickedit_detail {

// The one open editor of the process (the designer's window thread).
std::unique_ptr<CBaseObjectQuickEditor>& Current() {
    static std::unique_ptr<CBaseObjectQuickEditor> current;
    return current;
}

IDSQuickEditWindows* WindowsOf(const CDSObject& object) {
    IDesignerHost* host = object.GetHost();
    return host ? host->GetQuickEditWindows() : nullptr;
}

}  // namespace quickedit_detail

using namespace quickedit_detail;

CBaseObjectQuickEditor::~CBaseObjectQuickEditor() = default;

CBaseObjectQuickEditor* GetCurrentQuickEditor() { return Current().get(); }

CBaseObjectQuickEditor& MakeCurrentQuickEditor(std::unique_ptr<CBaseObjectQuickEditor> editor) {
    // The one before goes first: its window is closed before the new one is made current.
    Current().reset();
    Current() = std::move(editor);
    return *Current();
}

void EndQuickEdit(bool commit) {
    // Taken out first, so that whatever ending it runs finds no current editor.
    std::unique_ptr<CBaseObjectQuickEditor> editor = std::move(Current());
    if (editor) editor->End(commit);
}

bool IsQuickEditorActive() { return Current() && Current()->IsActive(); }

void DiscardQuickEditorOf(const CDSObject& object) {
    if (Current() && Current()->Edits(object)) Current().reset();
}

bool CTextAttacheeQuickEditor::Start(CDSWinSection& section, const VXRect& windowRect) {
    IDSQuickEditWindows* windows = WindowsOf(object_);
    if (!windows) return false;
    window_ = windows->CreateTextEdit(section, windowRect, GetStartText());
    return window_ != nullptr;
}

void CTextAttacheeQuickEditor::Copy() {
    if (window_) window_->Copy();
}
void CTextAttacheeQuickEditor::Cut() {
    if (window_) window_->Cut();
}
void CTextAttacheeQuickEditor::Paste() {
    if (window_) window_->Paste();
}

void CTextAttacheeQuickEditor::End(bool commit) {
    if (!window_) return;
    // The window goes on every path; a refused commit is reported and the editor closes.
    std::unique_ptr<IDSTextEditWindow> window = std::move(window_);
    try {
        if (commit && window->IsModified()) CommitText(window->GetText());
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "Quick edit");
    } catch (...) {
        marvane::ShowUnknownTaskException("Quick edit");
    }
    window.reset();
    RepaintObject();
    if (IDSQuickEditWindows* windows = WindowsOf(object_)) windows->FocusLayoutWindow();
}

void ContinueQuickEditInDialog() {
    auto* editor = dynamic_cast<CTextAttacheeQuickEditor*>(Current().get());
    if (!editor) return;
    std::unique_ptr<CBaseObjectQuickEditor> held = std::move(Current());
    editor->End(true);
    editor->ContinueInDialog();
}

}  // namespace vexil
