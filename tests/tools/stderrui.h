// The engine UI of the test programs: every message and question goes to stderr, and whether an
// error was shown is remembered (the programs then exit with status 1).
#pragma once

#include <cstdio>
#include <string>

#include "core/encodings.h"
#include "core/engineui.h"

namespace testtools {

inline void PrintLine(const char* kind, const std::u16string& text) {
    std::fprintf(stderr, "%s: %s\n", kind, marvane::Utf16ToUtf8(text).c_str());
}

class StderrEngineUI : public marvane::CvxHeadlessEngineUI {
public:
    bool errorShown = false;

    int ShowMessage(const std::u16string& text, int type, marvane::UiOwner owner) override {
        bool error = (type & marvane::kMbIconMask) == marvane::kMbIconError;
        errorShown = errorShown || error;
        PrintLine(error ? "error" : "message", text);
        return CvxHeadlessEngineUI::ShowMessage(text, type, owner);
    }
    int AskOkCancel(const std::u16string& text, marvane::UiOwner owner) override {
        PrintLine("question", text);
        return CvxHeadlessEngineUI::AskOkCancel(text, owner);
    }
    int AskYesNo(const std::u16string& text, marvane::UiOwner owner) override {
        PrintLine("question", text);
        return CvxHeadlessEngineUI::AskYesNo(text, owner);
    }
    int AskYesNoCancel(const std::u16string& text, marvane::UiOwner owner) override {
        PrintLine("question", text);
        return CvxHeadlessEngineUI::AskYesNoCancel(text, owner);
    }
    void ShowNetworkFailure(int textId, const std::u16string& url, const std::u16string& error,
                            const char16_t* extra) override {
        errorShown = true;
        PrintLine("error", url + u": " + error);
    }
};

// Hooks of the text engine's messages and log records.
inline void MessageHook(const std::u16string& text, int) {
    PrintLine("message", text);
}
inline void LogHook(const std::u16string& text, bool isException) {
    PrintLine(isException ? "log error" : "log", text);
}

}  // namespace testtools
