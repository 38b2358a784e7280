/*
 * Builds the engine's exceptions from a code and a UTF-16 message, turns them into text, and
 * passes log and message output to replaceable hooks. One table serves both kinds of text: what()
 * takes the fixed English wording for a code, while BuildExceptionMessage takes the language text
 * id for the user. The hooks are process-wide atomics that start with printing to stdout and are
 * exchanged through SetCoreHooks.
 */
#include "core/exceptions.h"

#include <atomic>
#include <cstdio>
#include <typeinfo>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/strings.h"

namespace marvane {

namespace {

struct CodeInfo {
    int code;
    const char* text;  // what() code text
    int langId;        // user message text; 0: none (empty result)
};

// The first entry doubles as the fallback of InfoOf, so it must stay a general one. Order does not
// matter for the others.
constexpr CodeInfo kCodes[] = {
    {kErrNone, "Unknown exception", 26552},
    {kErrCustom, "", 0},
    {kErrMessage, "Unknown exception", 26552},
    {kErrArgument, "function argument invalid", 26512},
    {kErrFunction, "function failed", 26513},
    {kErrNoFileName, "file name null", 26510},
    {kErrOpenRead, "open file failed for read", 26527},
    {kErrRead, "read file failed", 26539},
    {kErrOpenWrite, "open file failed for write", 26554},
    {kErrWrite, "write file failed", 26555},
    {kErrFileMemory, "memory leak on file read or write", 26511},
    {kErrJson, "phase json failed", 26524},
    {kErrXml, "phase xml failed", 26557},
    {kErrPdf, "Unknown exception", 26537},
};

// The result refers to the static table and stays valid for the life of the process.
const CodeInfo& InfoOf(int code) {
    for (const auto& c : kCodes)
        if (c.code == code) return c;
    return kCodes[0];
}

void DefaultMessageHook(const std::u16string& text, int) {
    std::string s = Utf16ToUtf8(text);
    std::fprintf(stdout, "%s\n", s.c_str());
    // Flushed at once, so the line appears even when stdout is buffered into a file or pipe.
    std::fflush(stdout);
}

void DefaultLogHook(const std::u16string& text, bool isException) {
    std::string s = Utf16ToUtf8(text);
    std::fprintf(stdout, "log %s: %s\n", isException ? "exception" : "message", s.c_str());
    std::fflush(stdout);
}

std::atomic<MessageHook> g_messageHook{DefaultMessageHook};
std::atomic<LogHook> g_logHook{DefaultLogHook};
std::atomic<LanguageIdHook> g_languageIdHook{nullptr};

}  // namespace

CmvException::CmvException(const char* ansiText)
    : code_(kErrMessage), message_(MbsToUtf16(ansiText, -1)) {}

CmvException::CmvException(const char16_t* text)
    : code_(kErrMessage), message_(text ? text : u"") {}

// With a code given, narrow text goes through AsciiToUtf16; the constructor without a code reads
// it in the legacy code page instead.
CmvException::CmvException(int code, const char* asciiText)
    : code_(code), message_(AsciiToUtf16(asciiText)) {}

CmvException::CmvException(int code, const char16_t* text)
    : code_(code), message_(text ? text : u"") {}

CmvException::~CmvException() = default;

// The returned pointer lasts until the next what() call on this object or its destruction, since
// the text lives in what_. For kErrRead with the message "a.txt" the result is "Occured read file
// failed, hint text:", a line break and "a.txt".
const char* CmvException::what() const noexcept {
    try {
        std::string s = "Occured ";
        s += InfoOf(code_).text;
        if (!message_.empty()) {
            s += ", hint text:\n";
            s += Utf16ToUtf8(message_);
        }
        // Swapped in only when complete, so a failed conversion leaves no half-built text in
        // what_.
        what_.swap(s);
    } catch (...) {
        // an unpaired surrogate in the message: keep the code text only
        what_ = std::string("Occured ") + InfoOf(code_).text;
    }
    return what_.c_str();
}

CvxException::CvxException(const char* asciiText) : CmvException(kErrCustom, asciiText) {}

CvxException::CvxException(const char16_t* text) : CmvException(kErrCustom, text) {}

CvxException::CvxException(const std::exception& caught)
    : CmvException(kErrCustom, BuildExceptionMessage(caught)) {}

// The number is a language text id, not an error code; code() gives kErrCustom. WithCode sets
// another code.
CvxException::CvxException(int textId) : CmvException(kErrCustom, GetLangText(textId)) {}

CvxException::CvxException(int textId, const char16_t* arg, int maxLength)
    : CmvException(kErrCustom, std::u16string()) {
    // The limit counts UTF-16 units of the argument, not of the finished message; a negative limit
    // keeps it whole.
    std::u16string a = arg ? arg : u"";
    if (maxLength >= 0 && a.size() > static_cast<size_t>(maxLength))
        a.resize(static_cast<size_t>(maxLength));
    message_ = StringFormat(GetLangText(textId), a);
}

CvxException CvxException::WithCode(int code) {
    CvxException e(u"");
    e.code_ = code;
    return e;
}

// Both numbers also become the message, the first as at least four hexadecimal digits: 10 and 3
// give "0X000a, 3".
CpdfException::CpdfException(int pdfError, int detail)
    : CmvException(kErrPdf, StringFormat("0X%.4x, %d", pdfError, detail)),
      pdfError_(pdfError),
      detail_(detail) {}

std::u16string BuildExceptionMessage(const std::exception& e) {
    // Compares the exact dynamic type, so another class derived from CmvException would take the
    // last branch and show its what() text.
    const std::type_info& t = typeid(e);
    if (t == typeid(CvxException)) return static_cast<const CvxException&>(e).message();
    if (t == typeid(CmvException) || t == typeid(CpdfException)) {
        const auto& m = static_cast<const CmvException&>(e);
        const CodeInfo& info = InfoOf(m.code());
        // A plain CmvException with kErrCustom yields an empty text even if it has a message; a
        // CvxException returns its message.
        if (info.langId == 0) return std::u16string();
        // A report's message: without its language text the exception's own text shows.
        std::u16string text = GetLangTextOr(info.langId, u"%s");
        // Getting "%s" back means the language text was not found; with no message to put in, the
        // placeholder must not reach the user.
        if (m.message().empty()) return text == u"%s" ? std::u16string() : text;
        return StringFormat(text, m.message());
    }
    return StringFormat(GetLangTextOr(26550, u"A standard C++ exception occurred: %s"),
                        AsciiToUtf16(e.what()));
}

std::u16string BuildExceptionMessageOrDefault(const std::exception* e) {
    if (e) return BuildExceptionMessage(*e);
    return BuildExceptionMessage(CmvException());
}

void ThrowFunctionFailed(const char* functionName) {
    std::u16string name = AsciiToUtf16(functionName);
    // Uses the language text of kErrFunction, but the code stays kErrCustom. The name is cut to
    // 512 units.
    throw CvxException(26513, name.c_str(), 512);
}

// Replaces all three hooks on each call. Null restores the default for message and log, so those
// pointers are never null and are called without a test; a null language hook is kept and makes
// GetCurrentLanguageId return 0.
void SetCoreHooks(MessageHook message, LogHook log, LanguageIdHook languageId) {
    g_messageHook.store(message ? message : DefaultMessageHook);
    g_logHook.store(log ? log : DefaultLogHook);
    g_languageIdHook.store(languageId);
}

int GetCurrentLanguageId() {
    LanguageIdHook hook = g_languageIdHook.load();
    return hook ? hook() : 0;
}

void WriteCoreLog(const std::u16string& text, bool isException) {
    g_logHook.load()(text, isException);
}

void ShowCoreMessage(const std::u16string& text, int boxType) {
    g_messageHook.load()(text, boxType);
}

}  // namespace marvane
