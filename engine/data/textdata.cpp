/*
 * Turns a data text, given in memory or named by a file path or web address, into calls on an
 * adaptor. A load from a location resolves and fetches the text under the size limit, then passes
 * it to the in-memory load, which strips a final NUL and a leading mark, settles the kind and runs
 * one of three readers. Failures of fetching and of reading are caught at these two stages, shown,
 * and turned into false. The size limit is shared between calls and held in an atomic, so it may
 * be changed while other threads load.
 */
#include "engine/data/textdata.h"

#include <sys/stat.h>

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exceptions.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/http.h"
#include "engine/data/jsondata.h"
#include "engine/data/textadaptor.h"
#include "engine/data/xmldata.h"
#include "engine/model/report/templatefile.h"

namespace vexil {

namespace {

// In bytes. A local file is measured as stored on disk, a downloaded text as decoded UTF-16, so
// the default of 268,435,456 allows 134,217,728 units from the web.
std::atomic<int64_t> g_maxDataFileSize{int64_t{256} * 1024 * 1024};

// How far back from the last '>' recognition looks for the mark of an end tag.
constexpr size_t kEndTagLookBack = 128;

// The byte-order mark counts as blank so that one in front of the data does not hide the first '<'
// or '{' when recognition is called without the stripping LoadTextData does.
bool IsBlankOrMark(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\uFEFF';
}

// A cheap guess, not a parse: besides the outer angle brackets it wants an end tag's or empty
// element's slash near the end. The text "<5 and >" has none and fails.
bool LooksLikeXml(const char16_t* first, const char16_t* last) {
    if (*first != u'<' || *last != u'>') return false;
    const char16_t* stop = (last - first) > static_cast<ptrdiff_t>(kEndTagLookBack)
                               ? last - kEndTagLookBack
                               : first;
    // p stays above stop, so p[-1] is never before first; last itself holds '>', not a slash, so
    // p[1] stays within the text.
    for (const char16_t* p = last; p > stop; --p) {
        if (*p != u'/') continue;
        if (p[-1] == u'<' || p[1] == u'>') return true;
    }
    return false;
}

// Only an object is recognised: empty braces, or a brace followed by a quoted name and a colon. A
// text starting with '[' goes on to the CSV check unless the caller names its kind.
bool LooksLikeJson(const char16_t* first, const char16_t* last) {
    if (*first != u'{' || *last != u'}') return false;
    const char16_t* p = first + 1;
    while (p < last && IsBlankOrMark(*p)) ++p;
    if (p == last) return true;
    if (*p != u'"') return false;
    for (++p; p < last && *p != u'"'; ++p)
        if (*p == u'\\') ++p;
    // An escape just before the closing brace can carry p one past last, hence >= and not ==.
    if (p >= last) return false;
    for (++p; p < last && IsBlankOrMark(*p); ++p) {
    }
    return p < last && *p == u':';
}

#if !defined(__SSE2__)
// A 64-bit word that may alias the units it is read from.
using AliasWord = uint64_t __attribute__((may_alias));
#endif

}  // namespace

// Whole aligned blocks are read: one never reaches into another page than the NUL's, but it may
// read the few bytes after the NUL, past the allocation's end, which AddressSanitizer would report
// as an overflow and ThreadSanitizer as a use of the freed block that lies there.
__attribute__((no_sanitize("address", "thread"))) size_t DataTextLength(const char16_t* text) {
    const char16_t* p = text;
#if defined(__SSE2__)
    // Thirty-two bytes (sixteen units) a step, compared with zero unit by unit.
    constexpr uintptr_t kStep = 32;
    // Unit by unit up to a 32-byte boundary, at most 15 steps, since the loads below need aligned
    // addresses.
    while (reinterpret_cast<uintptr_t>(p) % kStep != 0) {
        if (*p == 0) return static_cast<size_t>(p - text);
        ++p;
    }
    const __m128i zero = _mm_setzero_si128();
    for (;; p += kStep / sizeof(char16_t)) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(p) + 1);
        const __m128i zeros = _mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        // Tells only that the block holds a NUL; the last loop finds which unit it is.
        if (_mm_movemask_epi8(zeros) != 0) break;
    }
#else
    while (reinterpret_cast<uintptr_t>(p) % sizeof(uint64_t) != 0) {
        if (*p == 0) return static_cast<size_t>(p - text);
        ++p;
    }
    for (;; p += 4)
        if (LanesEqual(*reinterpret_cast<const AliasWord*>(p), 0) != 0) break;
#endif
    while (*p != 0) ++p;
    return static_cast<size_t>(p - text);
}

void SetMaxDataFileSize(int64_t bytes) {
    g_maxDataFileSize.store(bytes);
}

int64_t GetMaxDataFileSize() {
    return g_maxDataFileSize.load();
}

void ThrowDataFormatError(const char16_t* begin, const char16_t* at) {
    int64_t line = 1;
    const char16_t* lineStart = begin;
    for (const char16_t* p = begin; p < at; ++p) {
        if (*p == u'\n' || (*p == u'\r' && !(p + 1 < at && p[1] == u'\n'))) {
            ++line;
            lineStart = p + 1;
        }
    }
    // Columns count UTF-16 units, so a surrogate pair takes two.
    const int64_t column = (at - lineStart) + 1;
    std::u16string message =
        marvane::GetLangTextOr(26502, u"The data format does not meet the requirements");
    message += u" (line " + marvane::Utf8ToUtf16(std::to_string(line)) + u", column " +
               marvane::Utf8ToUtf16(std::to_string(column)) + u")";
    throw marvane::CvxException(message);
}

int32_t RecogniseTextData(const char16_t* text, size_t length) {
    const char16_t* end = text + length;
    const char16_t* first = text;
    while (first < end && IsBlankOrMark(*first)) ++first;
    const char16_t* last = end;
    while (last > first && IsBlankOrMark(last[-1])) --last;
    if (first < last) {
        --last;  // the last character that is not white space
        if (LooksLikeXml(first, last)) return kTextDataXml;
        if (LooksLikeJson(first, last)) return kTextDataJson;
    }
    for (const char16_t* p = text; p < end; ++p) {
        const char16_t c = *p;
        // Among the control characters only CR and LF pass, so a tab is refused too. A caller that
        // names the CSV kind skips this scan.
        if (c < 0x80 && (c < 0x20 || c == 0x7F) && c != u'\r' && c != u'\n')
            ThrowDataFormatError(text, p);
    }
    return kTextDataCsv;
}

// Stripping comes before recognising: a NUL left at the end would hide the closing '>' or '}' and
// then be refused as a control character. Positions in messages count from after the mark.
bool LoadTextData(IvxTextDataAdaptorBase& adaptor, const char16_t* text, size_t length,
                  int32_t kind, const char16_t* sourceName) {
    if (!text || length < 1) return true;
    // A NUL counted at the very end, and a byte-order mark at the start, are not data.
    if (text[length - 1] == 0) --length;
    if (length > 0 && text[0] == u'\uFEFF') {
        ++text;
        --length;
    }
    adaptor.BeginProgress(26058);
    const std::u16string source = sourceName ? sourceName : u"";
    try {
        if (kind == kTextDataRecognise) kind = RecogniseTextData(text, length);
        if (kind == kTextDataXml) {
            // A plain false is raised as an exception so that it is cancelled and reported like a
            // reader's own failure.
            if (!ExtractXmlData(adaptor, text, length)) throw marvane::CvxException(26502);
        } else if (kind == kTextDataCsv) {
            adaptor.LoadCSVText(text, static_cast<int32_t>(length));
        } else {
            ReadJsonData(adaptor, text, length);
        }
    } catch (const std::exception& e) {
        adaptor.AbandonOpenRecord();
        marvane::ShowDataFetchError(source, &e, text, length);
        return false;
    } catch (...) {
        adaptor.AbandonOpenRecord();
        marvane::ShowDataFetchError(source, nullptr, text, length);
        return false;
    }
    return true;
}

void FetchDataTextFromUrl(const std::u16string& url, std::u16string& out, VXWebGuard* guard) {
    HttpGetText(url, out, guard);
    // The limit is in bytes, the text in two-byte units. It is applied after the transfer, so it
    // bounds what is loaded, not what is downloaded.
    if (static_cast<int64_t>(out.size()) * 2 > GetMaxDataFileSize()) {
        out.clear();
        throw marvane::CvxException("The data is larger than the allowed size.");
    }
}

// A false return leaves out empty, whichever step failed.
bool FetchTextFromFileOrUrl(int32_t namePrefixMode, const char16_t* location,
                            std::u16string& out, std::u16string& path, VXWebGuard* guard) {
    out.clear();
    bool local = false;
    std::u16string name;
    if (!ResolveFileOrUrl(namePrefixMode != 0, location, path, name, local)) return false;
    try {
        if (local) {
            // The size is checked before anything is read: a file that is not a regular file
            // (a device or a pipe that never ends) or that is too large is refused unread.
            std::string osPath;
            struct stat st;
            // The conversion must come first, as stat needs the path it writes. stat follows
            // links, so a link to a regular file is accepted.
            if (!marvane::ToOsPath(path, osPath) || ::stat(osPath.c_str(), &st) != 0 ||
                !S_ISREG(st.st_mode))
                throw marvane::CmvException(marvane::kErrOpenRead, path);
            const int64_t size = static_cast<int64_t>(st.st_size);
            if (size > GetMaxDataFileSize())
                throw marvane::CvxException("The data file is larger than the allowed size.");
            marvane::ReadTextFile(path, out);
        } else {
            FetchDataTextFromUrl(path, out, guard);
        }
    } catch (const std::exception& e) {
        // Drops what a failed read may have left, so that part of a text is not taken for the
        // whole.
        out.clear();
        marvane::ShowDataLoadError(path, local, &e);
        return false;
    } catch (...) {
        out.clear();
        marvane::ShowDataLoadError(path, local, nullptr);
        return false;
    }
    return true;
}

bool LoadTextDataFromUrl(IvxTextDataAdaptorBase& adaptor, int32_t namePrefixMode,
                         const char16_t* location, int32_t kind, VXWebGuard* guard) {
    if (!location || !*location) return false;
    adaptor.BeginProgress(26057);
    std::u16string text;
    std::u16string path;
    bool result = false;
    // An empty file gives length 0, which LoadTextData answers with true: nothing to load is not a
    // failure.
    if (FetchTextFromFileOrUrl(namePrefixMode, location, text, path, guard))
        result = LoadTextData(adaptor, text.data(), text.size(), kind, path.c_str());
    // Reached after a reported failure too, since the fetch and the load answer those with false.
    adaptor.EndProgress();
    return result;
}

}  // namespace vexil
