// The byte stream every part of a PDF file is written through, its token writers, the number
// formatting of content operators and the big-endian reader over font file bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memory.h"

struct libdeflate_compressor;

namespace marvane {

class CpdfEncryptor;
class CpdfObject;

// Filter flags of a stream object (which filters its data passes through when written).
enum : uint32_t {
    kPdfFilterNone = 0,
    kPdfFilterFlate = 0x400,
    kPdfFilterDct = 0x800,
    kPdfFilterCcitt = 0x1000,
};

// A growable byte stream. Writers append at the position, which stays at the end while the
// stream is being filled; the size is the byte offset of whatever is written next.
class CpdfStream : public CmvMemoryStream {
public:
    CpdfStream() = default;
    ~CpdfStream() override;

    void WriteInt(int value);
    // Content-operator form of a real: at most +-32767.99999, at most five decimals.
    void WriteReal(double value);
    // Object form of a real (dictionary and array values), as FormatObjectReal writes it.
    void WriteObjectReal(double value);
    void WriteUInt16BE(uint32_t value);
    void WriteUInt32BE(uint32_t value);
    void WriteBytes(const void* bytes, size_t count);

    // "/" then the bytes; delimiters, "#", "%" and bytes outside 0x21-0x7E become #XX.
    void WriteName(const char* bytes, size_t count);
    // "(" bytes ")"; delimiters, "%", "\" and bytes outside 0x20-0x7E become \ooo.
    void WriteLiteral(const uint8_t* bytes, size_t count);
    // Upper-case hexadecimal pairs (no angle brackets); the bytes are encrypted first when an
    // encryptor is given.
    void WriteHex(const uint8_t* bytes, size_t count, CpdfEncryptor* encryptor);
    // "[" elements separated by one space "]".
    void WriteArray(CpdfObject* const* elements, size_t count, CpdfEncryptor* encryptor);

    // Copies this stream's whole content into `output`: deflated when `filterFlags` has the
    // Flate flag, encrypted (one running cipher sequence) when an encryptor is given.
    void WriteStreamData(CpdfStream& output, uint32_t filterFlags, CpdfEncryptor* encryptor);
    void WriteDeflated(CpdfStream& output, CpdfEncryptor* encryptor);
};

// Compresses whole buffers into zlib streams (RFC 1950) at the writer's Flate level. It holds the
// compressor's working memory (about 650 KB), so a thread that compresses stream after stream
// keeps one; one thread at a time uses an object.
class CpdfDeflater : public CmvNonCopyable {
public:
    CpdfDeflater();  // std::bad_alloc without the memory
    ~CpdfDeflater();
    // Appends the zlib stream of `count` bytes to `output`.
    void Deflate(const uint8_t* bytes, size_t count, CpdfStream& output);

private:
    libdeflate_compressor* compressor_;
};

// Moves the bytes of `from` into `to` (which must be empty) without copying; `from` is left empty.
void MoveStreamBytes(CpdfStream& from, CpdfStream& to);

// Number texts written into caller buffers; `end` is one past the last usable byte. Each
// NUL-terminates its text when there is room and returns the end of the text.
//
// Real of a content operator: an integer part beyond 32767 is clamped to +-32767; rounded to five
// decimals, trailing zeros and point removed (1 -> "1", 2.123456 -> "2.12346", -0.000001 -> "-0").
// NaN is 0.
char* FormatReal(char* buffer, double value, char* end);
// `value` rounded to thousandths (halves away from zero) and written as FormatReal writes it.
// Page content operands carry at most three decimals: finer steps are invisible at any zoom a
// report is read at, and shorter numbers keep page content small.
char* FormatContentReal(char* buffer, double value, char* end);
// Real of an object value (dictionary and array entries): the exact binary value rounded to five
// decimals, an exact half to the even last digit, trailing zeros and point removed, the integer
// part in full however large, a set sign bit kept (-0.0 and -0.000001 give "-0"); NaN and the
// infinities give "0". `buffer` holds at least kObjectRealRoom bytes; no NUL is written.
constexpr size_t kObjectRealRoom = 320;
char* FormatObjectReal(char* buffer, double value);
// Decimal integer; the smallest 32-bit value is written as -2147483647.
char* FormatInt(char* buffer, int value, char* end);
// Exactly width - 1 zero-padded digits, then a NUL (the lowest digits when the number is wider);
// a negative value is taken as 2147483647.
void FormatZeroPadded(char* buffer, int value, int width);
char* AppendText(char* buffer, const char* text, char* end);
// Keeps the low byte of each UTF-16 unit up to the text's NUL or one byte before the end of
// the buffer, then NUL-terminates.
void NarrowCopy(char* buffer, size_t size, const char16_t* text);

// Byte utilities of the font file readers and writers.
inline uint16_t SwapBytes16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
inline uint32_t SwapBytes32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
size_t BoundedLength(const char* text, size_t max);
size_t BoundedLength(const char16_t* text, size_t max);
// Compares two NUL-terminated byte texts as unsigned bytes; a null text orders first.
int CompareBytes(const char* a, const char* b);
// The first occurrence of `pattern` (patternSize bytes) within `block` (blockSize bytes), or null.
const uint8_t* FindBytes(const uint8_t* block, size_t blockSize, const uint8_t* pattern,
                         size_t patternSize);

// Reads big-endian values from a font file held in memory. Owns nothing. Each read advances the
// position; a read past the end throws CmvException code 3 "CpdfFTFaceReadStream::Read" and
// leaves the position unchanged.
class CpdfFTFaceReadStream {
public:
    CpdfFTFaceReadStream() = default;
    CpdfFTFaceReadStream(const uint8_t* base, size_t size) : base_(base), size_(size) {}

    void Reset(const uint8_t* base, size_t size) {
        base_ = base;
        size_ = size;
        position = 0;
    }
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    void Read(void* buffer, size_t count);

    const uint8_t* base() const { return base_; }
    size_t size() const { return size_; }

    // Set directly to a table offset before reading.
    uint32_t position = 0;

private:
    const uint8_t* base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace marvane
