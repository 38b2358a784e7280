#include "export/pdf/pdfstream.h"

#include <libdeflate.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdf/pdfobjects.h"

namespace marvane {

namespace {

constexpr int kPieceSize = 4096;
// libdeflate level of every Flate stream. On list-report page content level 4 packs as tightly as
// zlib's level 5 (ratio 0.147) in about half its time; levels 1-3 are faster but 2-13% larger,
// levels 5 and 6 pack 1-2% smaller in 1.4-1.9 times the time (bench_pdfexport, BM_FlateLevel).
constexpr int kDeflateLevel = 4;

// Bytes that names and literal strings never carry as they are: the PDF delimiters, the
// comment and escape characters and everything outside printable ASCII.
bool IsSpecialByte(uint8_t b) {
    if (b < 0x20 || b > 0x7E) return true;
    switch (b) {
        case '#':
        case '%':
        case '/':
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '\\':
            return true;
        default:
            return false;
    }
}

}  // namespace

CpdfStream::~CpdfStream() = default;

void CpdfStream::WriteInt(int value) {
    char buf[12];
    char* e = FormatInt(buf, value, buf + sizeof buf);
    Write(buf, static_cast<int32_t>(e - buf));
}

void CpdfStream::WriteReal(double value) {
    // Room for the longest text ("-32767.12345") and its NUL, so no digit is ever cut.
    char buf[16];
    char* e = FormatReal(buf, value, buf + sizeof buf);
    Write(buf, static_cast<int32_t>(e - buf));
}

void CpdfStream::WriteObjectReal(double value) {
    char buf[kObjectRealRoom];
    char* e = FormatObjectReal(buf, value);
    Write(buf, static_cast<int32_t>(e - buf));
}

void CpdfStream::WriteUInt16BE(uint32_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Write(b, 2);
}

void CpdfStream::WriteUInt32BE(uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Write(b, 4);
}

void CpdfStream::WriteBytes(const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        int32_t n = count > 0x40000000 ? 0x40000000 : static_cast<int32_t>(count);
        Write(p, n);
        p += n;
        count -= static_cast<size_t>(n);
    }
}

void CpdfStream::WriteName(const char* bytes, size_t count) {
    // "#00" is not a valid escape (a name can never hold a NUL), so NUL bytes are dropped.
    char buf[3 * 128 + 1];
    size_t n = 0;
    buf[n++] = '/';
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b == 0) continue;
        if (n + 3 > sizeof buf) {
            Write(buf, static_cast<int32_t>(n));
            n = 0;
        }
        if (b == ' ' || IsSpecialByte(b)) {
            buf[n++] = '#';
            ByteToHexChars(b, buf + n);
            n += 2;
        } else {
            buf[n++] = static_cast<char>(b);
        }
    }
    Write(buf, static_cast<int32_t>(n));
}

void CpdfStream::WriteLiteral(const uint8_t* bytes, size_t count) {
    char buf[512];
    size_t n = 0;
    buf[n++] = '(';
    for (size_t i = 0; i < count; ++i) {
        if (n + 4 > sizeof buf) {
            Write(buf, static_cast<int32_t>(n));
            n = 0;
        }
        uint8_t b = bytes[i];
        if (IsSpecialByte(b)) {
            buf[n++] = '\\';
            buf[n++] = static_cast<char>('0' + (b >> 6));
            buf[n++] = static_cast<char>('0' + ((b >> 3) & 7));
            buf[n++] = static_cast<char>('0' + (b & 7));
        } else {
            buf[n++] = static_cast<char>(b);
        }
    }
    buf[n++] = ')';
    Write(buf, static_cast<int32_t>(n));
}

void CpdfStream::WriteHex(const uint8_t* bytes, size_t count, CpdfEncryptor* encryptor) {
    std::vector<uint8_t> crypted;
    if (encryptor && count > 0) {
        crypted.resize(count);
        encryptor->Crypt(bytes, crypted.data(), count);
        bytes = crypted.data();
    }
    char buf[256];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        ByteToHexChars(bytes[i], buf + n);
        n += 2;
        if (n > 254) {
            Write(buf, static_cast<int32_t>(n));
            n = 0;
        }
    }
    if (n) Write(buf, static_cast<int32_t>(n));
}

void CpdfStream::WriteArray(CpdfObject* const* elements, size_t count,
                            CpdfEncryptor* encryptor) {
    WriteByte('[');
    for (size_t i = 0; i < count; ++i) {
        if (i) WriteByte(' ');
        CpdfObject::WriteValue(*this, elements[i], encryptor);
    }
    WriteByte(']');
}

void CpdfStream::WriteStreamData(CpdfStream& output, uint32_t filterFlags,
                                 CpdfEncryptor* encryptor) {
    if (filterFlags & kPdfFilterFlate) {
        WriteDeflated(output, encryptor);
        return;
    }
    Seek(0, 0);
    uint8_t piece[kPieceSize];
    uint8_t crypted[kPieceSize];
    for (;;) {
        int32_t n = ReadSome(piece, kPieceSize);
        if (n <= 0) break;
        if (encryptor) {
            encryptor->Crypt(piece, crypted, static_cast<size_t>(n));
            output.Write(crypted, n);
        } else {
            output.Write(piece, n);
        }
    }
}

void CpdfStream::WriteDeflated(CpdfStream& output, CpdfEncryptor* encryptor) {
    const int32_t start = output.position();
    CpdfDeflater().Deflate(data(), static_cast<size_t>(size()), output);
    uint8_t* packed = output.data() + start;
    if (encryptor) encryptor->Crypt(packed, packed, static_cast<size_t>(output.position() - start));
}

CpdfDeflater::CpdfDeflater() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (!compressor_) throw std::bad_alloc();
}

CpdfDeflater::~CpdfDeflater() {
    libdeflate_free_compressor(compressor_);
}

void CpdfDeflater::Deflate(const uint8_t* bytes, size_t count, CpdfStream& output) {
    static constexpr uint8_t kNoBytes = 0;
    if (count == 0) bytes = &kNoBytes;  // never a null pointer into the library
    const size_t bound = libdeflate_zlib_compress_bound(compressor_, count);
    if (bound > static_cast<size_t>(INT32_MAX)) throw std::bad_alloc();
    // Packed straight into the output's room: no buffer of its own and no copy. The room the
    // stream did not take stays capacity of the output (a page's stream is freed once written).
    uint8_t* room = output.Room(static_cast<int32_t>(bound));
    const size_t n = libdeflate_zlib_compress(compressor_, bytes, count, room, bound);
    // The bound always holds the stream, so 0 (no room) means the library is broken.
    if (n == 0) throw CpdfException(kPdfErrDeflate, 0);
    output.Commit(static_cast<int32_t>(n));
}

void MoveStreamBytes(CpdfStream& from, CpdfStream& to) {
    uint8_t* bytes = from.data();
    const int32_t n = from.size();
    from.Detach();
    to.Attach(bytes, n);
}

// ---------------------------------------------------------------------------------------------
// Number texts

char* AppendText(char* buffer, const char* text, char* end) {
    char* p = buffer;
    if (p >= end) return p;
    while (text && *text && p + 1 < end) *p++ = *text++;
    *p = 0;
    return p;
}

char* FormatInt(char* buffer, int value, char* end) {
    char digits[12];
    int n = 0;
    bool negative = value < 0;
    uint32_t v = negative ? (value == INT32_MIN ? 2147483647u : static_cast<uint32_t>(-value))
                          : static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    char* p = buffer;
    if (p >= end) return p;
    if (negative && p + 1 < end) *p++ = '-';
    while (n > 0 && p + 1 < end) *p++ = digits[--n];
    *p = 0;
    return p;
}

namespace {

// "00" .. "99": two digits a step.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* PutDigitPair(char* p, uint32_t pair) {
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
    return p + 2;
}

// Writes "-" when negative and the whole part (0 .. 99999). Returns the end.
char* PutSignAndWhole(char* p, bool negative, uint32_t whole) {
    if (negative) *p++ = '-';
    if (whole >= 10000) {
        *p++ = static_cast<char>('0' + whole / 10000);
        p = PutDigitPair(p, whole / 100 % 100);
        return PutDigitPair(p, whole % 100);
    }
    if (whole >= 1000) {
        p = PutDigitPair(p, whole / 100);
        return PutDigitPair(p, whole % 100);
    }
    if (whole >= 100) {
        *p++ = static_cast<char>('0' + whole / 100);
        return PutDigitPair(p, whole % 100);
    }
    if (whole >= 10) return PutDigitPair(p, whole);
    *p++ = static_cast<char>('0' + whole);
    return p;
}

// PutSignAndWhole and, unless the fraction (in 1/100000) is 0, "." and its five decimals
// without the trailing zeros; NUL-terminated, at most 13 characters. Returns the end.
char* PutReal(char* p, bool negative, uint32_t whole, uint32_t fraction) {
    p = PutSignAndWhole(p, negative, whole);
    if (fraction > 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + fraction / 10000);
        p = PutDigitPair(p, fraction / 100 % 100);
        p = PutDigitPair(p, fraction % 100);
        while (p[-1] == '0') --p;  // a nonzero fraction keeps at least one decimal
    }
    *p = 0;
    return p;
}

}  // namespace

char* FormatReal(char* buffer, double value, char* end) {
    if (std::isnan(value)) value = 0;
    // Clamped by the integer part, so 32767.4 stays as it is and 32768 becomes 32767.
    if (value >= 32768) value = 32767;
    if (value <= -32768) value = -32767;
    const bool negative = value < 0;
    if (negative) value = -value;
    int integer = static_cast<int>(value + 0.000005);
    int fraction = static_cast<int>((value - integer + 0.000005) * 100000);
    if (fraction < 0) fraction = 0;
    if (fraction > 99999) {
        integer += 1;
        fraction -= 100000;
    }
    const uint32_t whole = static_cast<uint32_t>(integer), decimals = static_cast<uint32_t>(fraction);
    // Written in place when the buffer surely holds the text, else through a copy the end bounds.
    if (buffer < end && end - buffer > 16) return PutReal(buffer, negative, whole, decimals);
    char text[16];
    PutReal(text, negative, whole, decimals);
    return AppendText(buffer, text, end);
}

namespace {

// The decimal digits of `value`, no leading zeros. Returns the end.
char* PutWhole64(char* p, uint64_t value) {
    char digits[20];
    char* d = digits + sizeof digits;
    while (value >= 100) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * value, 2);
    } else {
        *--d = static_cast<char>('0' + value);
    }
    const size_t n = static_cast<size_t>(digits + sizeof digits - d);
    std::memcpy(p, d, n);
    return p + n;
}

// Any finite value the direct path does not take: the library's correctly rounded fixed form,
// its trailing zeros and point then removed.
char* PutObjectRealFixed(char* buffer, double value) {
    auto r = std::to_chars(buffer, buffer + kObjectRealRoom, value, std::chars_format::fixed, 5);
    if (r.ec != std::errc()) {
        buffer[0] = '0';
        return buffer + 1;
    }
    char* p = r.ptr;
    while (p[-1] == '0') --p;  // the five decimals are always there
    if (p[-1] == '.') --p;
    return p;
}

}  // namespace

char* FormatObjectReal(char* buffer, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    if (biased == 0x7FF) {  // NaN and the infinities
        buffer[0] = '0';
        return buffer + 1;
    }
    // value = mantissa * 2^exponent exactly.
    const uint64_t fractionBits = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t mantissa = biased ? fractionBits | uint64_t{1} << 52 : fractionBits;
    const int exponent = (biased ? biased : 1) - 1075;
    uint64_t whole, decimals;
    if (exponent >= 0) {
        if (exponent > 11) return PutObjectRealFixed(buffer, value);  // 2^64 and beyond
        whole = mantissa << exponent;
        decimals = 0;
    } else {
        // Hundred-thousandths: mantissa * 100000 / 2^shift, rounded half to even. The product
        // is below 2^70, so from a shift of 71 on the quotient is 0 and the rest below half.
        const int shift = -exponent;
        if (shift < 6) return PutObjectRealFixed(buffer, value);  // the count would pass 2^64
        uint64_t count = 0;
        if (shift <= 70) {
            const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * 100000u;
            count = static_cast<uint64_t>(product >> shift);
            const unsigned __int128 rest =
                product & ((static_cast<unsigned __int128>(1) << shift) - 1);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            if (rest > half || (rest == half && (count & 1))) ++count;
        }
        whole = count / 100000;
        decimals = count % 100000;
    }
    char* p = buffer;
    *p = '-';
    p += bits >> 63;
    p = PutWhole64(p, whole);
    if (decimals > 0) {
        const auto d = static_cast<uint32_t>(decimals);
        *p++ = '.';
        *p++ = static_cast<char>('0' + d / 10000);
        p = PutDigitPair(p, d / 100 % 100);
        p = PutDigitPair(p, d % 100);
        while (p[-1] == '0') --p;  // a nonzero fraction keeps at least one decimal
    }
    return p;
}

namespace {

// 0 .. 999 as the digits of a whole part (no leading zeros, left-aligned) and as three decimals
// (zero-padded) with the count that is left without trailing zeros. Three bytes are always
// copied and the pointer moves by the count.
struct DigitGroup {
    char whole[3];
    uint8_t wholeLength;
    char decimals[3];
    uint8_t decimalsLength;
};

constexpr std::array<DigitGroup, 1000> MakeDigitGroups() {
    std::array<DigitGroup, 1000> groups{};
    for (int n = 0; n < 1000; ++n) {
        DigitGroup& g = groups[n];
        const char d[3] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                           static_cast<char>('0' + n % 10)};
        g.wholeLength = static_cast<uint8_t>(n >= 100 ? 3 : n >= 10 ? 2 : 1);
        for (int i = 0; i < 3; ++i) {
            g.whole[i] = i < g.wholeLength ? d[3 - g.wholeLength + i] : '0';
            g.decimals[i] = d[i];
        }
        g.decimalsLength = static_cast<uint8_t>(n % 100 == 0 ? 1 : n % 10 == 0 ? 2 : 3);
    }
    return groups;
}

constexpr std::array<DigitGroup, 1000> kDigitGroups = MakeDigitGroups();

}  // namespace

char* FormatContentReal(char* buffer, double value, char* end) {
    const double scaled = value * 1000.0;
    // Inside the range FormatReal writes unclamped, the count of thousandths (rounded halves
    // away from zero) gives the digits directly: the whole part and up to three decimals without
    // their trailing zeros, which is what FormatReal writes for that count divided by 1000.
    // Below 2^25 the integer part and the rest of `scaled` are exact. The 16 bytes of room
    // hold the longest text, "-32767.999", and the group copies' overshoot.
    if (std::fabs(scaled) < 32768000.0 && end - buffer > 16) {  // false for NaN
        auto count = static_cast<int32_t>(scaled);
        const double rest = scaled - count;
        if (rest >= 0.5) ++count;
        if (rest <= -0.5) --count;
        const uint32_t magnitude = count < 0 ? 0u - static_cast<uint32_t>(count)
                                             : static_cast<uint32_t>(count);
        if (magnitude < 32768000u) {
            char* p = buffer;
            *p = '-';
            p += count < 0 ? 1 : 0;
            const uint32_t whole = magnitude / 1000, fraction = magnitude % 1000;
            if (whole >= 1000) {
                const DigitGroup& high = kDigitGroups[whole / 1000];
                std::memcpy(p, high.whole, 3);
                p += high.wholeLength;
                std::memcpy(p, kDigitGroups[whole % 1000].decimals, 3);
                p += 3;
            } else {
                const DigitGroup& w = kDigitGroups[whole];
                std::memcpy(p, w.whole, 3);
                p += w.wholeLength;
            }
            if (fraction > 0) {
                const DigitGroup& f = kDigitGroups[fraction];
                *p++ = '.';
                std::memcpy(p, f.decimals, 3);
                p += f.decimalsLength;
            }
            *p = 0;
            return p;
        }
    }
    if (!std::isfinite(value)) return FormatReal(buffer, value, end);
    return FormatReal(buffer, std::round(scaled) / 1000.0 + 0.0, end);
}

void FormatZeroPadded(char* buffer, int value, int width) {
    if (width <= 0) return;
    uint32_t v = value < 0 ? 2147483647u : static_cast<uint32_t>(value);
    int count = width - 1;
    buffer[count] = 0;
    for (int i = count - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

void NarrowCopy(char* buffer, size_t size, const char16_t* text) {
    if (size == 0) return;
    size_t i = 0;
    while (text && text[i] && i + 1 < size) {
        buffer[i] = static_cast<char>(text[i] & 0xFF);
        ++i;
    }
    buffer[i] = 0;
}

size_t BoundedLength(const char* text, size_t max) {
    size_t n = 0;
    while (text && n < max && text[n]) ++n;
    return n;
}

size_t BoundedLength(const char16_t* text, size_t max) {
    size_t n = 0;
    while (text && n < max && text[n]) ++n;
    return n;
}

int CompareBytes(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    while (*x && *x == *y) ++x, ++y;
    return static_cast<int>(*x) - static_cast<int>(*y);
}

const uint8_t* FindBytes(const uint8_t* block, size_t blockSize, const uint8_t* pattern,
                         size_t patternSize) {
    if (!block || !pattern || patternSize == 0 || patternSize > blockSize) return nullptr;
    for (size_t i = 0; i + patternSize <= blockSize; ++i) {
        if (block[i] == pattern[0] && std::memcmp(block + i, pattern, patternSize) == 0)
            return block + i;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// CpdfFTFaceReadStream

void CpdfFTFaceReadStream::Read(void* buffer, size_t count) {
    if (size_ < static_cast<size_t>(position) + count)
        throw CmvException(kErrArgument, u"CpdfFTFaceReadStream::Read");
    if (count) std::memcpy(buffer, base_ + position, count);
    position += static_cast<uint32_t>(count);
}

uint16_t CpdfFTFaceReadStream::ReadUInt16() {
    uint8_t b[2];
    Read(b, 2);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t CpdfFTFaceReadStream::ReadUInt32() {
    uint8_t b[4];
    Read(b, 4);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

}  // namespace marvane
