// The engine UI: the one process-wide object through which the engine reaches the user. Failure
// reports, questions, the network failure dialog, the page setup, printer and print dialogs, the
// print preview, the about box and the progress window all go through it. A module installs its
// implementation at start-up; until then (and in the server library, which has no windows) the
// headless implementation answers: messages become log records, questions get their configured
// default answer, dialogs come back cancelled and progress does nothing.
#pragma once

#include <atomic>
#include <string>

namespace vexil {
class CVXExportOption;
class CVXPrinter;
class CVXReport;
}  // namespace vexil

namespace marvane {

// Message-box types: one button set plus one icon.
enum MessageBoxType : int {
    kMbOk = 0x00,
    kMbOkCancel = 0x01,
    kMbAbortRetryIgnore = 0x02,
    kMbYesNoCancel = 0x03,
    kMbYesNo = 0x04,
    kMbRetryCancel = 0x05,
    kMbButtonMask = 0x0F,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbIconMask = 0xF0,
};

// The button a message box returns.
enum MessageBoxResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
};

// A window that owns a message box or dialog; null means the active window.
using UiOwner = void*;

class IvxEngineUI {
public:
    virtual ~IvxEngineUI() = default;

    // A message box with the caption of language text 29024; returns the button pressed.
    virtual int ShowMessage(const std::u16string& text, int type, UiOwner owner) = 0;
    // Questions with the question icon and the buttons OK/Cancel, Yes/No or Yes/No/Cancel.
    virtual int AskOkCancel(const std::u16string& text, UiOwner owner) = 0;
    virtual int AskYesNo(const std::u16string& text, UiOwner owner) = 0;
    virtual int AskYesNoCancel(const std::u16string& text, UiOwner owner) = 0;
    // The data failure dialog: language text `textId` formatted with the URL, the error text and
    // the extra text (empty for null).
    virtual void ShowNetworkFailure(int textId, const std::u16string& url,
                                    const std::u16string& error, const char16_t* extra) = 0;

    // Dialogs; each returns true when the user confirmed. The export option dialog edits the
    // option object of one export (the dialog of its export type).
    virtual bool ShowExportOptionDialog(vexil::CVXExportOption* option) = 0;
    virtual bool ShowPageSetupDialog(vexil::CVXPrinter* printer) = 0;
    virtual bool ShowPrinterSetupDialog(vexil::CVXPrinter* printer) = 0;
    virtual bool ShowPrintDialog(vexil::CVXPrinter* printer) = 0;
    virtual void ShowPrintPreview(vexil::CVXReport* report, int generateStyle, bool modal,
                                  bool maximize) = 0;
    virtual void ShowAboutBox(vexil::CVXReport* report) = 0;
    // The open and save file dialogs for files of one type (its description and its extension
    // without the dot), proposing `defaultFile`: the chosen path, or the empty text when the user
    // cancels. Without an implementation of its own a UI cancels.
    virtual std::u16string ShowOpenFileDialog(const std::u16string& fileType,
                                              const std::u16string& extension,
                                              const std::u16string& defaultFile);
    virtual std::u16string ShowSaveFileDialog(const std::u16string& fileType,
                                              const std::u16string& extension,
                                              const std::u16string& defaultFile);

    // The folder dialog (file-system folders only) with its title: the chosen folder, or the
    // empty text when the user cancels. Without an implementation of its own a UI cancels.
    virtual std::u16string ShowFolderDialog(const std::u16string& title, UiOwner owner);
    // A written export file opened with the desktop's default application for its type, and a
    // new mail to `to` with the subject, the text and the file attached, handed to the desktop's
    // mail program; each true when it was handed on. The texts are data, never part of a
    // command. Without an implementation of its own a UI does neither.
    virtual bool OpenDocument(const std::u16string& path);
    virtual bool MailDocument(const std::u16string& to, const std::u16string& subject,
                              const std::u16string& text, const std::u16string& attachment);
    // Whether a person answers this UI's questions. The error reports that offer to save a
    // report's test data ask only through an interactive UI.
    virtual bool IsInteractive() const { return false; }

    // The progress window.
    virtual void StartProgress(const std::u16string& text) = 0;
    virtual void StopProgress() = 0;
};

// The engine UI for processes without windows.
class CvxHeadlessEngineUI : public IvxEngineUI {
public:
    // ShowMessage writes an exception record for the error icon and a message record otherwise;
    // a box with only OK returns kIdOk, one with a choice returns the default answer of its
    // buttons. Questions are written as message records and get their default answer.
    int ShowMessage(const std::u16string& text, int type, UiOwner owner) override;
    int AskOkCancel(const std::u16string& text, UiOwner owner) override;
    int AskYesNo(const std::u16string& text, UiOwner owner) override;
    int AskYesNoCancel(const std::u16string& text, UiOwner owner) override;
    // Writes the formatted failure text as an exception record.
    void ShowNetworkFailure(int textId, const std::u16string& url, const std::u16string& error,
                            const char16_t* extra) override;

    bool ShowExportOptionDialog(vexil::CVXExportOption*) override { return false; }
    bool ShowPageSetupDialog(vexil::CVXPrinter*) override { return false; }
    bool ShowPrinterSetupDialog(vexil::CVXPrinter*) override { return false; }
    bool ShowPrintDialog(vexil::CVXPrinter*) override { return false; }
    void ShowPrintPreview(vexil::CVXReport*, int, bool, bool) override {}
    void ShowAboutBox(vexil::CVXReport*) override {}
    // Both file dialogs write a message record naming the dialog and come back cancelled.
    std::u16string ShowOpenFileDialog(const std::u16string& fileType,
                                      const std::u16string& extension,
                                      const std::u16string& defaultFile) override;
    std::u16string ShowSaveFileDialog(const std::u16string& fileType,
                                      const std::u16string& extension,
                                      const std::u16string& defaultFile) override;
    // Both write a message record naming the file and do nothing else.
    bool OpenDocument(const std::u16string& path) override;
    bool MailDocument(const std::u16string& to, const std::u16string& subject,
                      const std::u16string& text, const std::u16string& attachment) override;
    void StartProgress(const std::u16string&) override {}
    void StopProgress() override {}

    // The answers questions get: kIdCancel for OK/Cancel, kIdNo for Yes/No and kIdCancel for
    // Yes/No/Cancel unless set otherwise.
    void SetDefaultAnswers(int okCancel, int yesNo, int yesNoCancel);

private:
    int AnswerFor(int buttons) const;

    std::atomic<int> okCancelAnswer_{kIdCancel};
    std::atomic<int> yesNoAnswer_{kIdNo};
    std::atomic<int> yesNoCancelAnswer_{kIdCancel};
};

// The process-wide engine UI; the headless one until a module installs another.
IvxEngineUI& GetEngineUI();
// Installs `ui` (owned by the caller, alive until replaced); null restores the headless one.
void SetEngineUI(IvxEngineUI* ui);
// The process-wide headless engine UI.
CvxHeadlessEngineUI& GetHeadlessEngineUI();

}  // namespace marvane
