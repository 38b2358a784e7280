// Message boxes and failure reports. Engine code never talks to the user directly: it builds a
// text from a language text and hands it to the engine UI (core/engineui.h), which shows it or,
// without windows, writes it to the log. Three process-wide switches silence whole classes of
// messages. Failure texts pass through RedactSecrets before they leave, and none of these
// functions ever throws: a report that cannot be built falls back to a plain text.
//
// The failure convention of public operations: the body runs inside RunGuarded, which reports a
// caught exception with ShowTaskException (anything else with ShowUnknownTaskException) under
// the task name "Class::Member" (with " Read" or " Write" for property accessors) and returns
// the neutral value.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "core/engineui.h"

namespace marvane {

// ---- Switches (all off at start; read without a lock) ----

// Silences task exceptions, precondition errors, error boxes and language load failures.
void SetExceptionMessagesDisabled(bool disabled);
bool AreExceptionMessagesDisabled();
// Silences data fetch, data load and template load or save failures (file and URL alike).
void SetNetworkFailureMessagesDisabled(bool disabled);
bool AreNetworkFailureMessagesDisabled();
// Silences the message boxes whose names end in IfAllowed.
void SetNormalMessagesDisabled(bool disabled);
bool AreNormalMessagesDisabled();

// ---- Message boxes (results are the button pressed; 0 when silenced) ----

int ShowMessageBox(const std::u16string& text, int type);
int ShowLangMessageBox(int textId, int type);
int ShowMessageBoxIfAllowed(const std::u16string& text, int type);
int ShowLangMessageBoxIfAllowed(int textId, int type);
int ShowAsciiMessageBoxIfAllowed(const char* text, int type);
int ShowErrorMessageBox(const std::u16string& text);
int ShowLangErrorMessageBox(int textId);
// Language text `textId` formatted with the three texts (the third may be null); when the
// language cannot give the text, the texts themselves: "<text1>: <text2>" and the third on a line
// of its own.
std::u16string FormatLangTextOrJoin(int textId, const std::u16string& text1,
                                    const std::u16string& text2, const char16_t* text3);
// An error box of FormatLangTextOrJoin.
void ShowLangErrorFormatted(int textId, const std::u16string& text1, const std::u16string& text2,
                            const char16_t* text3);

int AskOkCancel(const std::u16string& text, UiOwner owner = nullptr);
int AskLangOkCancel(int textId, UiOwner owner = nullptr);
int AskYesNo(const std::u16string& text, UiOwner owner = nullptr);
int AskLangYesNo(int textId, UiOwner owner = nullptr);
int AskLangYesNoCancel(int textId, UiOwner owner = nullptr);

// ---- Failure reports ----

// Language text 26525 with the task name and the exception's user message.
void ShowTaskException(const std::exception& e, const char* taskName);
// Language text 26552 with the task name.
void ShowUnknownTaskException(const char* taskName);
void ShowUnknownTaskExceptionW(const std::u16string& taskName);
// Language text 26532 with the task name and the hint (empty for null); returns 0.
int ShowTaskPreconditionError(const char* taskName, const char* hint);
// Language text 26526 with the URL, the exception's message (of an unknown exception for null)
// and the first 1,000 units of the response data, followed by "\n..." when there are 1,000 or
// more.
void ShowDataFetchError(const std::u16string& url, const std::exception* e, const char16_t* data,
                        size_t length);
// A file failure (texts 26528, 26540, 26543 with the path) or a URL failure through the network
// failure dialog (texts 26529, 26541, 26544).
void ShowDataLoadError(const std::u16string& pathOrUrl, bool isFile, const std::exception* e);
void ShowTemplateLoadError(const std::u16string& pathOrUrl, bool isFile, const std::exception* e);
void ShowTemplateSaveError(const std::u16string& pathOrUrl, bool isFile, const std::exception* e);

// The text with secrets removed: the user information ("user:password@") and the query and
// fragment of every URL ("scheme://"), and the values of credential items of connection texts
// (PWD=, PASSWORD=, UID=, USER ID= and the like, any case). Applying it twice changes nothing.
std::u16string RedactSecrets(std::u16string_view text);

// ---- The failure convention ----

namespace report_detail {
void ReportCaught(const char* taskName) noexcept;  // call inside a catch block only
}

// Runs `body` and returns its result; a failure is reported under `taskName` and gives `neutral`.
template <class R, class F>
R RunGuarded(const char* taskName, R neutral, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        report_detail::ReportCaught(taskName);
    }
    return neutral;
}

// As RunGuarded for a body without a result; true when the body completed.
template <class F>
bool RunGuardedVoid(const char* taskName, F&& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        report_detail::ReportCaught(taskName);
    }
    return false;
}

}  // namespace marvane
