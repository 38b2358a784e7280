// Text data loading: the door through which XML, JSON and CSV data texts enter recordsets and
// reports. A text (or the file or web address it is fetched from) is recognised by its content,
// read by the matching reader and handed to a text data adaptor, which decides where records and
// named values go.
//
// Failures never leave these functions as exceptions: a data text that cannot be read is shown
// with language text 26526 (the source, the error with its line and column, the start of the
// data), a location that cannot be read with 26528 (file) or 26529 (web address), and the result
// is false. Records posted and values set before a failure stay.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vexil {

class IvxTextDataAdaptorBase;
struct VXWebGuard;

// Kinds of data text a caller asks for.
enum : int32_t {
    kTextDataRecognise = 0,
    kTextDataXml = 1,
    kTextDataCsv = 2,
    kTextDataJson = 3,  // any other value reads JSON too
};

// The largest data file read from a local path, in bytes (process-wide, default 256 MiB). A
// larger file is refused unread.
void SetMaxDataFileSize(int64_t bytes);
int64_t GetMaxDataFileSize();

// Loads a text of `length` units through the adaptor. `sourceName` (a path or web address, or
// null) is used only in failure messages. True when the text was read (also when it held nothing
// to load); false after a reported failure.
bool LoadTextData(IvxTextDataAdaptorBase& adaptor, const char16_t* text, size_t length,
                  int32_t kind, const char16_t* sourceName);

// Scanning four units at a time: a 64-bit word holds four UTF-16 units ("lanes"). The lane
// tests below mark the lanes that match in each lane's top bit; a borrow can falsely mark lanes
// after the first match, never before it, so the first marked lane is always a true match.
inline constexpr uint64_t kLaneOnes = 0x0001000100010001u;
inline constexpr uint64_t kLaneTops = 0x8000800080008000u;

inline uint64_t LoadLanes(const char16_t* pos) {
    uint64_t lanes;
    std::memcpy(&lanes, pos, sizeof lanes);
    return lanes;
}

// Lanes holding `c`.
inline uint64_t LanesEqual(uint64_t lanes, char16_t c) {
    const uint64_t x = lanes ^ (kLaneOnes * c);
    return (x - kLaneOnes) & ~x & kLaneTops;
}

// Lanes below `limit` (at most 0x8000).
inline uint64_t LanesBelow(uint64_t lanes, char16_t limit) {
    return (lanes - kLaneOnes * limit) & ~lanes & kLaneTops;
}

// The index of the first marked lane of a non-zero mark.
inline int FirstLane(uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(marks) / 16;
    else
        return std::countl_zero(marks) / 16;
}

// The position of the first `c` at or after `pos`; `end` when there is none.
inline const char16_t* FindUnit(const char16_t* pos, const char16_t* end, char16_t c) {
    for (; end - pos >= 4; pos += 4)
        if (const uint64_t marks = LanesEqual(LoadLanes(pos), c)) return pos + FirstLane(marks);
    while (pos < end && *pos != c) ++pos;
    return pos;
}

// Whether the `n` units at `a` and at `b` are the same, compared four at a time: the names of a
// data text's elements and fields are short, and a library call would cost more than comparing.
// Always in line: the loaders compare a name for every value and the XML reader one for every end
// tag, and with that many callers GCC would otherwise make it a call in some of them.
[[gnu::always_inline]] inline bool SameUnits(const char16_t* a, const char16_t* b, size_t n) {
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    uint64_t x;
    uint64_t y;
    for (size_t i = 0; i + 4 < n; i += 4) {
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) return false;
    }
    // The last four units, overlapping the words compared before.
    std::memcpy(&x, a + n - 4, sizeof x);
    std::memcpy(&y, b + n - 4, sizeof y);
    return x == y;
}

// The units of a NUL-terminated data text before its NUL (what std::char_traits gives), found
// many units at a time: a data text handed in as a C string can be megabytes long.
size_t DataTextLength(const char16_t* text);

// Fetches the text at a file path or web address and loads it; false for a missing location or
// after a reported failure. A web address is fetched under the guard's rules (none without one).
bool LoadTextDataFromUrl(IvxTextDataAdaptorBase& adaptor, int32_t namePrefixMode,
                         const char16_t* location, int32_t kind, VXWebGuard* guard = nullptr);

// Reads a text file or downloads a web address as text into `out`, the resolved location into
// `path`. False for a location that does not resolve (no message) and after a reported failure.
bool FetchTextFromFileOrUrl(int32_t namePrefixMode, const char16_t* location, std::u16string& out,
                            std::u16string& path, VXWebGuard* guard = nullptr);

// The text at a web address, downloaded and decoded by the data layer's HTTP transfer (its
// time-outs and size limits apply; the decoded text is held to the data-file size too). Throws
// CvxException on failure.
void FetchDataTextFromUrl(const std::u16string& url, std::u16string& out,
                          VXWebGuard* guard = nullptr);

// The kind of a text by its content: XML, JSON or CSV. Throws CvxException 26502 (with line and
// column) for a text that is none of XML and JSON and holds a control character.
int32_t RecogniseTextData(const char16_t* text, size_t length);

// Throws CvxException of language text 26502 followed by " (line L, column C)" for the position
// `at` of the text that starts at `begin` (lines and columns from 1; CR, LF and CR LF end lines).
[[noreturn]] void ThrowDataFormatError(const char16_t* begin, const char16_t* at);

}  // namespace vexil
