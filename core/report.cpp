/*
 * Turns texts and caught exceptions into message boxes, questions and failure reports that the
 * engine UI shows. The task and data failure reports first check a process-wide switch, then build
 * their text from a language text, with a plain English sentence when that throws. Error texts go
 * through ShowError, which removes secrets before Show hands them over. RedactSecrets works in two
 * passes on a copy, URLs first and credential items second. ReportCaught is the way in from a
 * catch-all handler and rethrows the current exception to learn its type.
 */
#include "core/report.h"

#include <atomic>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/strings.h"

namespace marvane {
namespace {

// Atomic so that one thread can flip a switch while another one reports; the three switches do not
// depend on each other.
std::atomic<bool> g_exceptionMsgDisabled{false};
std::atomic<bool> g_networkMsgDisabled{false};
std::atomic<bool> g_normalMsgDisabled{false};

constexpr size_t kFetchDataShown = 1000;

// The language text of `id`, or `fallback` when the language cannot give it.
std::u16string LangTextOr(int id, const char* fallback) {
    try {
        // An exception from the lookup or from widening the fallback ends in an empty text, so
        // callers need no handler of their own.
        return GetLangTextOr(id, AsciiToUtf16(fallback));
    } catch (...) {
        return std::u16string();
    }
}

// The user message of an exception; never throws.
std::u16string MessageOf(const std::exception* e) {
    // Three attempts, each in its own try block: the full message builder, then what() read as
    // UTF-8, then a fixed text. A failure in one only leads to the next.
    try {
        return BuildExceptionMessageOrDefault(e);
    } catch (...) {
    }
    try {
        // A null exception skips this step and ends at the fixed text.
        if (e) return Utf8ToUtf16(e->what());
    } catch (...) {
    }
    return u"unknown error";
}

std::u16string Widen(const char* text) {
    return text ? AsciiToUtf16(text) : std::u16string();
}

// Hands a text to the engine UI; a failing engine UI must not turn a report into a crash.
int Show(const std::u16string& text, int type) {
    try {
        return GetEngineUI().ShowMessage(text, type, nullptr);
    } catch (...) {
        return 0;
    }
}

// Redaction builds a new string and can throw, so it needs this try block besides the one inside
// Show.
int ShowError(const std::u16string& text) {
    try {
        return Show(RedactSecrets(text), kMbIconError);
    } catch (...) {
        return 0;
    }
}

// ---- Secrets ----

bool IsAsciiAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSchemeChar(char16_t c) {
    return IsAsciiAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Units that end a URL or a credential value inside a message: white space, controls, quotes
// and the CJK punctuation that messages put around them.
bool EndsToken(char16_t c) {
    return c <= u' ' || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'`' ||
           c == u'\u2018' || c == u'\u2019' || c == u'\u201C' || c == u'\u201D' ||
           (c >= u'\u3000' && c <= u'\u303F') || (c >= u'\uFF00' && c <= u'\uFF0F') ||
           (c >= u'\uFF1A' && c <= u'\uFF20');
}

void RedactUrls(std::u16string& text) {
    size_t pos = 0;
    while ((pos = text.find(u"://", pos)) != std::u16string::npos) {
        size_t schemeStart = pos;
        while (schemeStart > 0 && IsSchemeChar(text[schemeStart - 1])) --schemeStart;
        while (schemeStart < pos && !IsAsciiAlpha(text[schemeStart])) ++schemeStart;
        size_t authority = pos + 3;
        if (schemeStart == pos) {  // no scheme: not a URL
            pos = authority;
            continue;
        }
        // The authority runs to the first "/", "?" or "#"; user information ends at its last "@".
        size_t end = authority;
        size_t at = std::u16string::npos;
        while (end < text.size() && !EndsToken(text[end]) && text[end] != u'/' &&
               text[end] != u'?' && text[end] != u'#') {
            // Overwritten at each "@", so the last one counts and "a@b:c@host" is reduced to
            // "host".
            if (text[end] == u'@') at = end;
            ++end;
        }
        if (at != std::u16string::npos) {
            text.erase(authority, at + 1 - authority);
            // The end was measured before the erase and has to move back by the number of units
            // removed.
            end -= at + 1 - authority;
        }
        // Path, then query and fragment.
        while (end < text.size() && !EndsToken(text[end]) && text[end] != u'?' && text[end] != u'#')
            ++end;
        if (end < text.size() && (text[end] == u'?' || text[end] == u'#')) {
            size_t tail = end + 1;
            while (tail < text.size() && !EndsToken(text[tail])) ++tail;
            // An empty tail stays empty. A tail that is already "***" is replaced by the same
            // text, so a second run changes nothing.
            if (tail > end + 1) {
                text.replace(end + 1, tail - end - 1, u"***");
                // One unit for the "?" or "#" and three for the stars.
                tail = end + 4;
            }
            end = tail;
        }
        // The end is at least three units past the "://" just handled, so the search moves forward
        // on every round.
        pos = end;
    }
}

// Credential items of connection texts, compared without case.
constexpr const char16_t* kSecretKeys[] = {u"password",  u"passwd",   u"pwd", u"user id", u"userid",
                                           u"user name", u"username", u"uid", u"user"};

// A credential value ends at the next item, line or quote, or at the CJK text of the message
// around it; blanks inside it are kept.
bool EndsValue(char16_t c) {
    // Blanks must be ruled out first, since EndsToken counts them as an end.
    if (c == u' ' || c == u'\t') return false;
    return c == u';' || c == u'&' || EndsToken(c) || c >= u'\u2E80';
}

// Folds only the text, so the keys must be written in lower case. A text that ends before the key
// does is no match.
bool MatchesNoCase(const std::u16string& text, size_t at, const char16_t* key) {
    for (size_t i = 0; key[i]; ++i) {
        if (at + i >= text.size()) return false;
        char16_t c = text[at + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != key[i]) return false;
    }
    return true;
}

// Looks for a key, optional blanks, "=", optional blanks and a value, and replaces only the value:
// "Server=a;PWD=x y ;DB=b" becomes "Server=a;PWD=*** ;DB=b".
void RedactCredentials(std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A key starts the text or follows a separator of a connection text.
        if (i > 0) {
            char16_t p = text[i - 1];
            if (IsAsciiAlpha(p) || (p >= u'0' && p <= u'9') || p == u'_') continue;
        }
        for (const char16_t* key : kSecretKeys) {
            if (!MatchesNoCase(text, i, key)) continue;
            size_t j = i + std::char_traits<char16_t>::length(key);
            while (j < text.size() && (text[j] == u' ' || text[j] == u'\t')) ++j;
            // The "=" test makes the order of the keys irrelevant: in "user id=x" the key "user"
            // matches, but an "i" follows the blank and the search goes on.
            if (j >= text.size() || text[j] != u'=') continue;
            ++j;
            while (j < text.size() && (text[j] == u' ' || text[j] == u'\t')) ++j;
            size_t valueEnd = j;
            if (j < text.size() && text[j] == u'{') {  // {value with ; inside}
                valueEnd = text.find(u'}', j);
                // The closing brace belongs to the value. Without one, the rest of the text is
                // taken as the value.
                valueEnd = valueEnd == std::u16string::npos ? text.size() : valueEnd + 1;
            } else {
                while (valueEnd < text.size() && !EndsValue(text[valueEnd])) ++valueEnd;
                // Blanks before the end belong to the text around the value.
                while (valueEnd > j && (text[valueEnd - 1] == u' ' || text[valueEnd - 1] == u'\t'))
                    --valueEnd;
            }
            if (valueEnd > j) {
                text.replace(j, valueEnd - j, u"***");
                valueEnd = j + 3;
            }
            i = valueEnd - 1;  // the loop steps past the value
            break;
        }
    }
}

// A file failure becomes a formatted error box, a URL failure goes to the network failure dialog.
// The fallback text serves the URL branch alone, when that dialog throws.
void ShowFileOrUrlError(int fileTextId, int urlTextId, const char* fileFallback,
                        const std::u16string& pathOrUrl, bool isFile, const std::exception* e) {
    if (g_networkMsgDisabled.load()) return;
    std::u16string error = MessageOf(e);
    if (isFile) {
        ShowLangErrorFormatted(fileTextId, pathOrUrl, error, nullptr);
        return;
    }
    try {
        // This call bypasses ShowError, so both texts are redacted here.
        GetEngineUI().ShowNetworkFailure(urlTextId, RedactSecrets(pathOrUrl), RedactSecrets(error),
                                         nullptr);
    } catch (...) {
        ShowError(AsciiToUtf16(fileFallback) + pathOrUrl + u": " + error);
    }
}

}  // namespace

void SetExceptionMessagesDisabled(bool disabled) {
    g_exceptionMsgDisabled.store(disabled);
}
bool AreExceptionMessagesDisabled() {
    return g_exceptionMsgDisabled.load();
}
void SetNetworkFailureMessagesDisabled(bool disabled) {
    g_networkMsgDisabled.store(disabled);
}
bool AreNetworkFailureMessagesDisabled() {
    return g_networkMsgDisabled.load();
}
void SetNormalMessagesDisabled(bool disabled) {
    g_normalMsgDisabled.store(disabled);
}
bool AreNormalMessagesDisabled() {
    return g_normalMsgDisabled.load();
}

int ShowMessageBox(const std::u16string& text, int type) {
    return Show(text, type);
}

int ShowLangMessageBox(int textId, int type) {
    return Show(LangTextOr(textId, "(missing language text)"), type);
}

int ShowMessageBoxIfAllowed(const std::u16string& text, int type) {
    return g_normalMsgDisabled.load() ? 0 : Show(text, type);
}

int ShowLangMessageBoxIfAllowed(int textId, int type) {
    // The switch is tested before the language lookup, which is skipped when messages are
    // silenced.
    return g_normalMsgDisabled.load() ? 0 : ShowLangMessageBox(textId, type);
}

int ShowAsciiMessageBoxIfAllowed(const char* text, int type) {
    return g_normalMsgDisabled.load() ? 0 : Show(Widen(text), type);
}

int ShowErrorMessageBox(const std::u16string& text) {
    // Error boxes obey the exception switch, not the one for normal messages.
    return g_exceptionMsgDisabled.load() ? 0 : ShowError(text);
}

int ShowLangErrorMessageBox(int textId) {
    return g_exceptionMsgDisabled.load() ? 0
                                         : ShowError(LangTextOr(textId, "(missing language text)"));
}

// A null third text counts as empty. When the lookup or the formatting throws, "a", "b" and "c"
// become "a: b" with "c" on the next line.
std::u16string FormatLangTextOrJoin(int textId, const std::u16string& text1,
                                    const std::u16string& text2, const char16_t* text3) {
    std::u16string third = text3 ? text3 : u"";
    try {
        return StringFormat(GetLangText(textId), text1, text2, third);
    } catch (...) {
    }
    std::u16string text = text1 + u": " + text2;
    if (!third.empty()) text += u"\n" + third;
    return text;
}

void ShowLangErrorFormatted(int textId, const std::u16string& text1, const std::u16string& text2,
                            const char16_t* text3) {
    // No switch is tested here; ShowFileOrUrlError and ShowDataFetchError test theirs before they
    // call.
    ShowError(FormatLangTextOrJoin(textId, text1, text2, text3));
}

namespace {
// The member pointer selects the question, and `failed` is the answer when the UI throws. Callers
// pass cancel or no, so a question that could not be shown never counts as consent.
int Ask(int textId, const char* fallback, int (IvxEngineUI::*ask)(const std::u16string&, UiOwner),
        UiOwner owner, int failed) {
    try {
        return (GetEngineUI().*ask)(LangTextOr(textId, fallback), owner);
    } catch (...) {
        return failed;
    }
}
}  // namespace

int AskOkCancel(const std::u16string& text, UiOwner owner) {
    try {
        return GetEngineUI().AskOkCancel(text, owner);
    } catch (...) {
        return kIdCancel;
    }
}

int AskLangOkCancel(int textId, UiOwner owner) {
    return Ask(textId, "(missing language text)", &IvxEngineUI::AskOkCancel, owner, kIdCancel);
}

int AskYesNo(const std::u16string& text, UiOwner owner) {
    try {
        return GetEngineUI().AskYesNo(text, owner);
    } catch (...) {
        return kIdNo;
    }
}

int AskLangYesNo(int textId, UiOwner owner) {
    return Ask(textId, "(missing language text)", &IvxEngineUI::AskYesNo, owner, kIdNo);
}

int AskLangYesNoCancel(int textId, UiOwner owner) {
    // With three buttons, a failure counts as cancel and not as no.
    return Ask(textId, "(missing language text)", &IvxEngineUI::AskYesNoCancel, owner, kIdCancel);
}

void ShowTaskException(const std::exception& e, const char* taskName) {
    if (g_exceptionMsgDisabled.load()) return;
    std::u16string task = Widen(taskName);
    std::u16string message = MessageOf(&e);
    std::u16string text;
    try {
        // The lookup and the formatting share one try block, so a failure of either gives the
        // sentence below.
        text = StringFormat(GetLangText(26525), task, message);
    } catch (...) {
        text = u"Task '" + task + u"' failed: " + message;
    }
    ShowError(text);
}

void ShowUnknownTaskExceptionW(const std::u16string& taskName) {
    if (g_exceptionMsgDisabled.load()) return;
    std::u16string text;
    try {
        text = StringFormat(GetLangText(26552), taskName);
    } catch (...) {
        text = u"Task '" + taskName + u"' failed with an unknown exception.";
    }
    ShowError(text);
}

void ShowUnknownTaskException(const char* taskName) {
    // The wide variant tests the switch, so this one only widens the name.
    ShowUnknownTaskExceptionW(Widen(taskName));
}

int ShowTaskPreconditionError(const char* taskName, const char* hint) {
    if (g_exceptionMsgDisabled.load()) return 0;
    std::u16string task = Widen(taskName);
    std::u16string hintText = Widen(hint);
    std::u16string text;
    try {
        text = StringFormat(GetLangText(26532), task, hintText);
    } catch (...) {
        text = u"Task '" + task + u"' cannot run: " + hintText;
    }
    ShowError(text);
    // The result is 0 on both paths, silenced or shown.
    return 0;
}

void ShowDataFetchError(const std::u16string& url, const std::exception* e, const char16_t* data,
                        size_t length) {
    if (g_networkMsgDisabled.load()) return;
    std::u16string error = MessageOf(e);
    std::u16string shown;
    if (data) {
        // The data is cut before the message is built. With exactly 1,000 units all of them are
        // shown and the dots still follow.
        shown.assign(data, length < kFetchDataShown ? length : kFetchDataShown);
        if (length >= kFetchDataShown) shown += u"\n...";
    }
    // The data travels on as a NUL-terminated text, so a NUL inside it ends what is shown.
    ShowLangErrorFormatted(26526, url, error, shown.c_str());
}

void ShowDataLoadError(const std::u16string& pathOrUrl, bool isFile, const std::exception* e) {
    ShowFileOrUrlError(26528, 26529, "Loading report data failed: ", pathOrUrl, isFile, e);
}

void ShowTemplateLoadError(const std::u16string& pathOrUrl, bool isFile, const std::exception* e) {
    ShowFileOrUrlError(26540, 26541, "Loading the report template failed: ", pathOrUrl, isFile, e);
}

void ShowTemplateSaveError(const std::u16string& pathOrUrl, bool isFile, const std::exception* e) {
    ShowFileOrUrlError(26543, 26544, "Saving the report template failed: ", pathOrUrl, isFile, e);
}

std::u16string RedactSecrets(std::u16string_view text) {
    std::u16string out(text);
    // URLs go first: a "?pwd=x" in a query is already "?***" when the credential pass runs.
    RedactUrls(out);
    RedactCredentials(out);
    return out;
}

namespace report_detail {
void ReportCaught(const char* taskName) noexcept {
    try {
        // Rethrows the exception being handled so that the handlers below can tell its type. With
        // no exception in flight this would end the process.
        throw;
    } catch (const std::exception& e) {
        // Building the report can itself throw, and an exception leaving a noexcept function ends
        // the process, so it is dropped here.
        try {
            ShowTaskException(e, taskName);
        } catch (...) {
        }
    } catch (...) {
        try {
            ShowUnknownTaskException(taskName);
        } catch (...) {
        }
    }
}
}  // namespace report_detail

}  // namespace marvane
