// An engine UI for tests: remembers what it was asked to show and answers with fixed buttons.
#pragma once

#include <string>
#include <vector>

#include "core/engineui.h"

namespace testutil {

class RecordingEngineUI : public marvane::IvxEngineUI {
public:
    struct Shown {
        std::u16string text;
        int type;
    };
    struct NetworkFailure {
        int textId;
        std::u16string url, error;
    };
    std::vector<Shown> shown;
    std::vector<NetworkFailure> failures;

    int ShowMessage(const std::u16string& text, int type, marvane::UiOwner) override {
        shown.push_back({text, type});
        return marvane::kIdOk;
    }
    int AskOkCancel(const std::u16string& text, marvane::UiOwner) override {
        shown.push_back({text, 0x21});
        return okCancelAnswer;
    }
    // The answer OK/Cancel questions get.
    int okCancelAnswer = marvane::kIdOk;
    int AskYesNo(const std::u16string& text, marvane::UiOwner) override {
        shown.push_back({text, 0x24});
        return marvane::kIdYes;
    }
    int AskYesNoCancel(const std::u16string& text, marvane::UiOwner) override {
        shown.push_back({text, 0x23});
        return marvane::kIdYes;
    }
    void ShowNetworkFailure(int textId, const std::u16string& url, const std::u16string& error,
                            const char16_t*) override {
        failures.push_back({textId, url, error});
    }
    bool ShowExportOptionDialog(vexil::CVXExportOption*) override { return true; }
    bool ShowPageSetupDialog(vexil::CVXPrinter*) override { return true; }
    bool ShowPrinterSetupDialog(vexil::CVXPrinter*) override { return true; }
    bool ShowPrintDialog(vexil::CVXPrinter*) override { return true; }
    void ShowPrintPreview(vexil::CVXReport*, int, bool, bool) override {}
    void ShowAboutBox(vexil::CVXReport*) override {}
    // The folder dialog records its title and gives `folderAnswer`.
    std::u16string ShowFolderDialog(const std::u16string& title, marvane::UiOwner) override {
        shown.push_back({title, 0});
        return folderAnswer;
    }
    bool IsInteractive() const override { return interactive; }
    // The save file dialog records its proposed file and gives `saveAnswer`.
    std::u16string ShowSaveFileDialog(const std::u16string&, const std::u16string&,
                                      const std::u16string& defaultFile) override {
        shown.push_back({defaultFile, 0});
        return saveAnswer;
    }
    // The files handed to the desktop: opened, and mailed as "to|subject|text|file".
    bool OpenDocument(const std::u16string& path) override {
        opened.push_back(path);
        return true;
    }
    bool MailDocument(const std::u16string& to, const std::u16string& subject,
                      const std::u16string& text, const std::u16string& attachment) override {
        mailed.push_back(to + u"|" + subject + u"|" + text + u"|" + attachment);
        return true;
    }
    std::vector<std::u16string> opened, mailed;
    std::u16string saveAnswer;
    std::u16string folderAnswer;
    bool interactive = false;
    void StartProgress(const std::u16string&) override {}
    void StopProgress() override {}
};

// Installs a recording engine UI for the life of the object.
class ScopedRecordingUI {
public:
    ScopedRecordingUI() { marvane::SetEngineUI(&ui); }
    ~ScopedRecordingUI() { marvane::SetEngineUI(nullptr); }
    RecordingEngineUI ui;
};

}  // namespace testutil
