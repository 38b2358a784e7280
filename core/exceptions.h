// The exception family of the engine and the process-wide hooks through which core code logs,
// shows messages and asks for the UI language.
#pragma once

#include <exception>
#include <string>

namespace marvane {

// Error codes of CmvException.
enum CmvErrorCode : int {
    kErrNone = 0,
    kErrCustom = 1,    // the message is already the user text
    kErrMessage = 2,   // message only
    kErrArgument = 3,  // function argument invalid
    kErrFunction = 4,  // function failed
    kErrNoFileName = 5,
    kErrOpenRead = 6,
    kErrRead = 7,
    kErrOpenWrite = 8,
    kErrWrite = 9,
    kErrFileMemory = 10,
    kErrJson = 11,
    kErrXml = 12,
    kErrPdf = 13,
};

class CmvException : public std::exception {
public:
    CmvException() = default;
    explicit CmvException(const char* ansiText);  // code 2, text in the legacy code page
    explicit CmvException(const char16_t* text);  // code 2
    explicit CmvException(const std::u16string& text) : code_(kErrMessage), message_(text) {}
    explicit CmvException(int code) : code_(code) {}
    CmvException(int code, const char* asciiText);
    CmvException(int code, const char16_t* text);
    CmvException(int code, std::u16string text) : code_(code), message_(std::move(text)) {}
    CmvException(const CmvException&) = default;
    CmvException& operator=(const CmvException&) = default;
    ~CmvException() override;

    // "Occured <code text>[, hint text:\n<message in UTF-8>]". Owned by the exception.
    const char* what() const noexcept override;

    int code() const { return code_; }
    const std::u16string& message() const { return message_; }

protected:
    int code_ = kErrNone;
    std::u16string message_;

private:
    mutable std::string what_;
};

// The product's exception: code 1 and a complete user message.
class CvxException : public CmvException {
public:
    explicit CvxException(const char* asciiText);
    explicit CvxException(const char16_t* text);
    explicit CvxException(const std::u16string& text) : CmvException(kErrCustom, text) {}
    explicit CvxException(const std::exception& caught);
    // The language text of `textId`.
    explicit CvxException(int textId);
    // The language text of `textId` formatted with `arg` (cut to `maxLength` characters).
    CvxException(int textId, const char16_t* arg, int maxLength);
    // An empty message with the given error code.
    static CvxException WithCode(int code);
};

// Thrown by the PDF writer: code 13, message "0X%.4x, %d" of the two numbers.
class CpdfException : public CmvException {
public:
    CpdfException(int pdfError, int detail);
    int pdfError() const { return pdfError_; }
    int detail() const { return detail_; }

private:
    int pdfError_;
    int detail_;
};

// The user message of a caught exception, in the UI language.
std::u16string BuildExceptionMessage(const std::exception& e);
// As BuildExceptionMessage; null gives the message of an unknown exception.
std::u16string BuildExceptionMessageOrDefault(const std::exception* e);

// Throws CvxException of language text 26513 with the function name.
[[noreturn]] void ThrowFunctionFailed(const char* functionName);

// Process-wide hooks. Set once at start-up (InitTextEngine), read without a lock afterwards.
using MessageHook = void (*)(const std::u16string& text, int boxType);
using LogHook = void (*)(const std::u16string& text, bool isException);
using LanguageIdHook = int (*)();

// Stores the three hooks; a null message or log hook is replaced by one that prints to stdout.
void SetCoreHooks(MessageHook message, LogHook log, LanguageIdHook languageId);

int GetCurrentLanguageId();
void WriteCoreLog(const std::u16string& text, bool isException);
void ShowCoreMessage(const std::u16string& text, int boxType);

}  // namespace marvane
