// The desktop component's engine UI: the one object through which the engine shows its message
// boxes, questions and dialogs when it runs inside a program with windows. The desktop module
// installs it at its start (SetEngineUI) in place of the headless one.
//
// Message boxes go to the window system's boxes (IvxMessageBoxes) with the caption of language
// text 29024 and the owner given (null: the active window). Where nobody can answer a box (no
// window system installed, or a desktop nobody drives), a box is a log record and gets its
// default answer at once, as the headless engine UI gives it: nothing ever blocks, and
// IsInteractive is false then.
//
// The dialogs (file, folder, export option, page setup, printer setup, print, print preview,
// about, progress and the network failure dialog) are slots that the module fills at its start
// with the dialogs the window system has. An empty slot answers cancelled (false, an empty path,
// nothing shown) and writes a message record naming the dialog.
//
// Threads: the operations run on the calling thread (a box or dialog is modal there); installing
// boxes and slots and calling through them may happen on any thread.
#pragma once

#include <functional>
#include <string>

#include "core/engineui.h"

namespace vexil::engineui {

// The language text of the message boxes' caption.
inline constexpr int kMessageCaptionTextId = 29024;
// The caption of the box that tells of a failed module start (no language texts exist then).
inline constexpr const char16_t* kStartFailureCaption = u"Vexil7";

// The message boxes of a window system.
class IvxMessageBoxes {
public:
    virtual ~IvxMessageBoxes() = default;
    // Whether somebody answers a box now: a person at a display, or a test that drives the
    // desktop. False makes every box a log record with its default answer.
    virtual bool CanAnswer() const = 0;
    // A modal box with the caption, the text and the buttons and icon of `type` (MessageBoxType
    // values), owned by `owner` (null: the calling thread's active window): the button pressed
    // (MessageBoxResult), or 0 when no box could be shown.
    virtual int Show(const std::u16string& caption, const std::u16string& text, int type,
                     marvane::UiOwner owner) = 0;
};

// Installs the window system's boxes (owned by the caller, alive until replaced); null: none.
void SetMessageBoxes(IvxMessageBoxes* boxes);
IvxMessageBoxes* GetMessageBoxes();

// The dialogs the engine UI calls, one slot each.
struct EngineDialogSlots {
    // File type text, extension without the dot, proposed file: the chosen path, or empty.
    std::function<std::u16string(const std::u16string& fileType, const std::u16string& extension,
                                 const std::u16string& defaultFile)>
        openFile;
    std::function<std::u16string(const std::u16string& fileType, const std::u16string& extension,
                                 const std::u16string& defaultFile)>
        saveFile;
    // Title, owner: the chosen folder, or empty.
    std::function<std::u16string(const std::u16string& title, marvane::UiOwner owner)> folder;
    // The export option dialog of the object's export type: true when confirmed (the dialog
    // writes the object only then).
    std::function<bool(CVXExportOption* option)> exportOptions;
    std::function<bool(CVXPrinter* printer)> pageSetup;
    std::function<bool(CVXPrinter* printer)> printerSetup;
    std::function<bool(CVXPrinter* printer)> print;
    std::function<void(CVXReport* report, int generateStyle, bool modal, bool maximize)> preview;
    std::function<void(CVXReport* report)> about;
    // The progress window with its text (retitled when shown already); its close.
    std::function<void(const std::u16string& text)> startProgress;
    std::function<void()> stopProgress;
    // The network failure dialog: the URL and the message made of language text `textId` with
    // the URL, the error text and the extra text.
    std::function<void(const std::u16string& url, const std::u16string& message)> networkFailure;
};

class CvxEngineUI final : public marvane::IvxEngineUI {
public:
    // The one object (static storage, never deleted).
    static CvxEngineUI& Get();

    int ShowMessage(const std::u16string& text, int type, marvane::UiOwner owner) override;
    int AskOkCancel(const std::u16string& text, marvane::UiOwner owner) override;
    int AskYesNo(const std::u16string& text, marvane::UiOwner owner) override;
    int AskYesNoCancel(const std::u16string& text, marvane::UiOwner owner) override;
    // The network failure slot; while it is empty the failure is shown as an error box.
    void ShowNetworkFailure(int textId, const std::u16string& url, const std::u16string& error,
                            const char16_t* extra) override;

    bool ShowExportOptionDialog(CVXExportOption* option) override;
    bool ShowPageSetupDialog(CVXPrinter* printer) override;
    bool ShowPrinterSetupDialog(CVXPrinter* printer) override;
    bool ShowPrintDialog(CVXPrinter* printer) override;
    void ShowPrintPreview(CVXReport* report, int generateStyle, bool modal, bool maximize) override;
    void ShowAboutBox(CVXReport* report) override;
    std::u16string ShowOpenFileDialog(const std::u16string& fileType,
                                      const std::u16string& extension,
                                      const std::u16string& defaultFile) override;
    std::u16string ShowSaveFileDialog(const std::u16string& fileType,
                                      const std::u16string& extension,
                                      const std::u16string& defaultFile) override;
    std::u16string ShowFolderDialog(const std::u16string& title, marvane::UiOwner owner) override;
    // True while boxes are installed and somebody answers them.
    bool IsInteractive() const override;
    void StartProgress(const std::u16string& text) override;
    void StopProgress() override;

    // Replaces every slot (the module does at its start; tests fill single slots).
    void SetDialogs(EngineDialogSlots dialogs);
    EngineDialogSlots GetDialogs() const;

private:
    CvxEngineUI() = default;
};

// The failure of the module start: `text` ("Vexil initialization failed, <reason>", UTF-8) is
// written to the standard output with a line break and shown in a box (caption "Vexil7", the
// error icon, no owner) when somebody answers boxes.
void ReportStartFailure(const std::string& text);

}  // namespace vexil::engineui
