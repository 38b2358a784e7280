/*
 * Converts text between UTF-16 and Windows code pages through ICU converters that refuse bad input
 * instead of substituting characters. The two whole-text conversions look up the ICU name of the
 * page, open a converter for that call and write the caller's string only once the conversion has
 * succeeded. CodePageEncoder keeps one converter open instead, for a series of single characters.
 * The process-wide page number is only stored here; the conversions take their page as an argument
 * and do not consult it.
 */
#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <atomic>
#include <climits>
#include <memory>

namespace vexil::platform {
namespace {

std::atomic<int> g_legacyCodePage{936};

struct CodePageName {
    int codePage;
    const char* name;
};

// Windows code pages and the ICU converters that implement them.
constexpr CodePageName kCodePages[] = {
    {874, "windows-874-2000"}, {932, "ibm-943_P15A-2003"}, {936, "windows-936-2000"},
    {949, "windows-949-2000"}, {950, "windows-950-2000"},  {1250, "windows-1250"},
    {1251, "windows-1251"},    {1252, "windows-1252"},     {1253, "windows-1253"},
    {1254, "windows-1254"},    {1255, "windows-1255"},     {1256, "windows-1256"},
    {1257, "windows-1257"},    {1258, "windows-1258"},     {20127, "US-ASCII"},
    {20932, "EUC-JP"},         {28591, "ISO-8859-1"},      {28592, "ISO-8859-2"},
    {28595, "ISO-8859-5"},     {54936, "GB18030"},         {65001, "UTF-8"},
};

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Opens a converter that stops at the first invalid or unmappable character.
ConverterPtr OpenStrict(int codePage) {
    const char* name = CodePageConverterName(codePage);
    if (!name) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    // ICU's default callbacks put substitution characters in place of bad input; with the STOP
    // ones the conversion ends with a failure status, which the callers turn into false.
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

}  // namespace

int GetLegacyCodePage() {
    return g_legacyCodePage.load(std::memory_order_relaxed);
}

bool SetLegacyCodePage(int codePage) {
    // The converter is opened only as a test and closed again at once; a number that fails it
    // never reaches the stored value.
    if (!OpenStrict(codePage)) return false;
    g_legacyCodePage.store(codePage, std::memory_order_relaxed);
    return true;
}

const char* CodePageConverterName(int codePage) {
    for (const auto& cp : kCodePages)
        if (cp.codePage == codePage) return cp.name;
    return nullptr;
}

bool CodePageToUtf16(int codePage, std::string_view bytes, std::u16string& out) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
    ConverterPtr conv = OpenStrict(codePage);
    if (!conv) return false;
    // Checked after the converter is opened, so an unknown page is refused even for empty input.
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    // Each byte gives at most one UTF-16 unit, except UTF-8 and GB18030 four-byte forms, which
    // give two units for four bytes: the byte count is always enough.
    std::u16string result(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv.get(), result.data(), static_cast<int32_t>(result.size()),
                              bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return false;
    result.resize(static_cast<size_t>(n));
    out = std::move(result);
    return true;
}

bool Utf16ToCodePage(int codePage, std::u16string_view text, std::string& out) {
    // With a result of up to four bytes a unit, the byte count still fits in int32_t.
    if (text.size() > static_cast<size_t>(INT_MAX) / 4) return false;
    ConverterPtr conv = OpenStrict(codePage);
    if (!conv) return false;
    if (text.empty()) {
        out.clear();
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t need = ucnv_fromUChars(conv.get(), nullptr, 0, text.data(),
                                   static_cast<int32_t>(text.size()), &status);
    // The first pass has no buffer and only measures, so an overflow status is its normal outcome;
    // other failures mean bad text or no mapping.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    std::string result(static_cast<size_t>(need) + 1, '\0');
    status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv.get());
    int32_t n = ucnv_fromUChars(conv.get(), result.data(), static_cast<int32_t>(result.size()),
                                text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || n != need) return false;
    result.resize(static_cast<size_t>(n));
    out = std::move(result);
    return true;
}

// Its member's type names only what other files may see (a member of a file's own type would
// give the class a type other batches cannot name).
struct CodePageEncoder::Converter {
    std::unique_ptr<UConverter, void (*)(UConverter*)> handle{nullptr, ucnv_close};
};

CodePageEncoder::CodePageEncoder(int codePage) {
    if (ConverterPtr conv = OpenStrict(codePage)) {
        converter_ = std::make_unique<Converter>();
        converter_->handle.reset(conv.release());
    }
}

// Defined here because the unique_ptr member needs the full Converter type to delete it.
CodePageEncoder::~CodePageEncoder() = default;

bool CodePageEncoder::Append(std::u16string_view text, std::string& out) {
    if (!converter_ || text.empty() || text.size() > 2) return false;
    UConverter* conv = converter_->handle.get();
    char buffer[16];
    UErrorCode status = U_ZERO_ERROR;
    // Each character is converted from the initial state, so nothing is carried over from a call
    // that failed midway.
    ucnv_resetFromUnicode(conv);
    const int32_t n = ucnv_fromUChars(conv, buffer, static_cast<int32_t>(sizeof buffer),
                                      text.data(), static_cast<int32_t>(text.size()), &status);
    // The not-terminated warning means the output filled all 16 bytes; that is refused like a
    // failure, and so is an empty result.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return false;
    out.append(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace vexil::platform
