// QR Code: plain QR Code through qrcodegen, GS1 QR Code through our own encoder.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "render/barcode/barcode.h"
#include "render/barcode/barcodelibraries.h"
#include "render/barcode/symbology.h"
#include "render/qrcodegensoname.h"

namespace vexil {

namespace {

// Error correction codewords per block and number of blocks, by level (L, M, Q, H) and
// version (index 0 unused).
constexpr int8_t kEccPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr int8_t kBlocks[4][41] = {
    {-1, 1, 1, 1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7, 8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Character count indicator lengths by mode and version group (1-9, 10-26, 27-40).
constexpr int kCountBits[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
constexpr int kGroupFirst[3] = {1, 10, 27};
constexpr int kGroupLast[3] = {9, 26, 40};
constexpr int kMaxBits = 23648;

constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

int Group(int version) {
    return version <= 9 ? 0 : version <= 26 ? 1 : 2;
}

// Modules of a version that hold data and correction bits.
int RawDataModules(int version) {
    int result = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int align = version / 7 + 2;
        result -= (25 * align - 10) * align - 55;
        if (version >= 7) result -= 36;
    }
    return result;
}

int AlignmentPositions(int version, int out[7]) {
    if (version == 1) return 0;
    const int count = version / 7 + 2;
    const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
    for (int i = count - 1, pos = version * 4 + 10; i >= 1; --i, pos -= step) out[i] = pos;
    out[0] = 6;
    return count;
}

int AlphanumericValue(unsigned char c) {
    const char* p = c ? std::strchr(kAlphanumeric, c) : nullptr;
    return p ? static_cast<int>(p - kAlphanumeric) : -1;
}

bool IsKanjiAt(std::string_view d, size_t i) {
    if (i + 1 >= d.size()) return false;
    const unsigned char a = static_cast<unsigned char>(d[i]);
    const unsigned char b = static_cast<unsigned char>(d[i + 1]);
    if (!((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xEB))) return false;
    if (b < 0x40 || b > 0xFC) return false;
    return a != 0xEB || b <= 0xBF;
}

class BitBuffer {
public:
    void Append(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
    }
    size_t size() const { return bits_.size(); }
    std::vector<uint8_t> ToBytes() const {
        std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> bits_;
};

using Segment = QrSymbolEncoder::Segment;
using Mode = QrSymbolEncoder::Mode;

int SegmentBits(Mode mode, int length, int group) {
    int data = 0;
    switch (mode) {
        case QrSymbolEncoder::kNumeric:
            data = 10 * (length / 3) + (length % 3 == 2 ? 7 : length % 3 == 1 ? 4 : 0);
            break;
        case QrSymbolEncoder::kAlphanumeric:
            data = 11 * (length / 2) + 6 * (length % 2);
            break;
        case QrSymbolEncoder::kByte:
            data = 8 * length;
            break;
        case QrSymbolEncoder::kKanji:
            data = 13 * (length / 2);
            break;
    }
    return 4 + kCountBits[mode][group] + data;
}

// Splits the data into runs of one mode and merges them where fewer bits result.
std::vector<Segment> MakeSegments(std::string_view d, int group, bool keepPercent) {
    std::vector<Segment> segs;
    for (size_t i = 0; i < d.size();) {
        Mode mode;
        int length = 1;
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (IsKanjiAt(d, i)) {
            mode = QrSymbolEncoder::kKanji;
            length = 2;
        } else if (c >= '0' && c <= '9') {
            mode = QrSymbolEncoder::kNumeric;
        } else if (AlphanumericValue(c) >= 0) {
            mode = QrSymbolEncoder::kAlphanumeric;
        } else {
            mode = QrSymbolEncoder::kByte;
        }
        const bool percent = keepPercent && c == '%';
        if (!segs.empty() && segs.back().mode == mode) {
            segs.back().length += length;
            segs.back().holdsPercent |= percent;
        } else {
            segs.push_back({mode, length, percent});
        }
        i += static_cast<size_t>(length);
    }

    auto bits = [group](Mode m, int len) { return SegmentBits(m, len, group); };
    auto cost = [&](const Segment& s) { return bits(s.mode, s.length); };
    auto isByte = [&](size_t k) {
        return k < segs.size() && segs[k].mode == QrSymbolEncoder::kByte;
    };
    auto isAlnum = [&](size_t k) {
        return k < segs.size() && segs[k].mode == QrSymbolEncoder::kAlphanumeric;
    };
    auto erase = [&](size_t k) { segs.erase(segs.begin() + static_cast<long>(k)); };

    // Numeric and alphanumeric neighbours.
    for (size_t i = 0; i + 1 < segs.size();) {
        Segment& a = segs[i];
        Segment& b = segs[i + 1];
        const bool pair =
            (a.mode == QrSymbolEncoder::kNumeric && b.mode == QrSymbolEncoder::kAlphanumeric) ||
            (a.mode == QrSymbolEncoder::kAlphanumeric && b.mode == QrSymbolEncoder::kNumeric);
        const int both = bits(QrSymbolEncoder::kAlphanumeric, a.length + b.length);
        if (!pair || both >= cost(a) + cost(b)) {
            ++i;
            continue;
        }
        int before = 0, after = 0;
        bool useBefore = false, useAfter = false;
        if (i > 0 && isByte(i - 1) && !a.holdsPercent) {
            const int prev = segs[i - 1].length;
            before = bits(QrSymbolEncoder::kByte, prev + a.length) + cost(b);
            useBefore = before <= both + bits(QrSymbolEncoder::kByte, prev);
        }
        if (isByte(i + 2) && !b.holdsPercent) {
            const int next = segs[i + 2].length;
            after = cost(a) + bits(QrSymbolEncoder::kByte, b.length + next);
            useAfter = after <= both + bits(QrSymbolEncoder::kByte, next);
        }
        if (useBefore && useAfter) {
            if (before < after)
                useAfter = false;
            else
                useBefore = false;
        }
        if (useBefore) {
            segs[i - 1].length += a.length;
            erase(i);
        } else if (useAfter) {
            segs[i + 2].length += b.length;
            erase(i + 1);
        } else {
            a = {QrSymbolEncoder::kAlphanumeric, a.length + b.length,
                 a.holdsPercent || b.holdsPercent};
            erase(i + 1);
            if (isAlnum(i + 1)) {
                segs[i].length += segs[i + 1].length;
                segs[i].holdsPercent |= segs[i + 1].holdsPercent;
                erase(i + 1);
            }
            if (i > 0 && isAlnum(i - 1)) {
                segs[i - 1].length += segs[i].length;
                segs[i - 1].holdsPercent |= segs[i].holdsPercent;
                erase(i);
                --i;
            }
        }
    }

    // Neighbours that take fewer bits as one byte segment.
    const int byteHeader = 4 + kCountBits[QrSymbolEncoder::kByte][group];
    for (size_t i = 0; i + 1 < segs.size();) {
        const Segment& a = segs[i];
        const Segment& b = segs[i + 1];
        if (a.holdsPercent || b.holdsPercent) {
            ++i;
            continue;
        }
        const int neighbours = (i > 0 && isByte(i - 1) ? 1 : 0) + (isByte(i + 2) ? 1 : 0);
        const int merged =
            bits(QrSymbolEncoder::kByte, a.length + b.length) - byteHeader * neighbours;
        if (merged >= cost(a) + cost(b)) {
            ++i;
            continue;
        }
        segs[i] = {QrSymbolEncoder::kByte, a.length + b.length, false};
        erase(i + 1);
        if (isByte(i + 1)) {
            segs[i].length += segs[i + 1].length;
            erase(i + 1);
        }
        if (i > 0 && isByte(i - 1)) {
            segs[i - 1].length += segs[i].length;
            erase(i);
            --i;
        }
        if (i > 0) --i;
    }
    return segs;
}

// Writes the mode indicators, counts and data of the segments; false when a count does not
// fit its indicator.
bool WriteSegments(std::string_view d, const std::vector<Segment>& segs, int group, bool gs1,
                   BitBuffer& bb) {
    if (gs1) bb.Append(0x5, 4);
    static constexpr uint32_t kModeBits[4] = {0x1, 0x2, 0x4, 0x8};
    size_t pos = 0;
    for (const Segment& s : segs) {
        const int countBits = kCountBits[s.mode][group];
        const int count = s.mode == QrSymbolEncoder::kKanji ? s.length / 2 : s.length;
        if (count >= (1 << countBits)) return false;
        bb.Append(kModeBits[s.mode], 4);
        bb.Append(static_cast<uint32_t>(count), countBits);
        const auto byteAt = [&](size_t k) { return static_cast<unsigned char>(d[pos + k]); };
        const size_t n = static_cast<size_t>(s.length);
        switch (s.mode) {
            case QrSymbolEncoder::kNumeric:
                for (size_t k = 0; k < n; k += 3) {
                    const size_t take = std::min<size_t>(3, n - k);
                    uint32_t v = 0;
                    for (size_t j = 0; j < take; ++j) v = v * 10 + (byteAt(k + j) - '0');
                    bb.Append(v, take == 3 ? 10 : take == 2 ? 7 : 4);
                }
                break;
            case QrSymbolEncoder::kAlphanumeric:
                for (size_t k = 0; k < n; k += 2) {
                    if (k + 1 < n)
                        bb.Append(static_cast<uint32_t>(AlphanumericValue(byteAt(k)) * 45 +
                                                        AlphanumericValue(byteAt(k + 1))),
                                  11);
                    else
                        bb.Append(static_cast<uint32_t>(AlphanumericValue(byteAt(k))), 6);
                }
                break;
            case QrSymbolEncoder::kByte:
                for (size_t k = 0; k < n; ++k) bb.Append(byteAt(k), 8);
                break;
            case QrSymbolEncoder::kKanji:
                for (size_t k = 0; k + 1 < n; k += 2) {
                    uint32_t w = (static_cast<uint32_t>(byteAt(k)) << 8) | byteAt(k + 1);
                    w -= w <= 0x9FFC ? 0x8140 : 0xC140;
                    bb.Append((w >> 8) * 0xC0 + (w & 0xFF), 13);
                }
                break;
        }
        pos += n;
    }
    return true;
}

// ---- Reed-Solomon over GF(256) ------------------------------------------------------------

uint8_t GfMultiply(uint8_t x, uint8_t y) {
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<uint8_t>(z);
}

std::vector<uint8_t> RsDivisor(int degree) {
    std::vector<uint8_t> result(static_cast<size_t>(degree), 0);
    result[static_cast<size_t>(degree) - 1] = 1;
    uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        for (int j = 0; j < degree; ++j) {
            result[j] = GfMultiply(result[j], root);
            if (j + 1 < degree) result[j] ^= result[j + 1];
        }
        root = GfMultiply(root, 0x02);
    }
    return result;
}

std::vector<uint8_t> RsRemainder(const uint8_t* data, int length,
                                 const std::vector<uint8_t>& divisor) {
    std::vector<uint8_t> result(divisor.size(), 0);
    for (int i = 0; i < length; ++i) {
        const uint8_t factor = data[i] ^ result[0];
        result.erase(result.begin());
        result.push_back(0);
        for (size_t j = 0; j < result.size(); ++j) result[j] ^= GfMultiply(divisor[j], factor);
    }
    return result;
}

constexpr bool MaskBit(int mask, int row, int col) {
    const int i = row, j = col;
    switch (mask) {
        case 0:
            return (i + j) % 2 == 0;
        case 1:
            return i % 2 == 0;
        case 2:
            return j % 3 == 0;
        case 3:
            return (i + j) % 3 == 0;
        case 4:
            return (i / 2 + j / 3) % 2 == 0;
        case 5:
            return (i * j) % 2 + (i * j) % 3 == 0;
        case 6:
            return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default:
            return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

class QrMatrix {
public:
    explicit QrMatrix(int size) : size_(size), m_(static_cast<size_t>(size) * size, 0) {}
    int size() const { return size_; }
    bool Dark(int x, int y) const { return m_[Index(x, y)] & 1; }
    bool IsFunction(int x, int y) const { return m_[Index(x, y)] & 2; }
    void SetFunction(int x, int y, bool dark) {
        m_[Index(x, y)] = static_cast<uint8_t>(2 | (dark ? 1 : 0));
    }
    void SetData(int x, int y, bool dark) { m_[Index(x, y)] = dark ? 1 : 0; }
    void Flip(int x, int y) { m_[Index(x, y)] ^= 1; }
    std::vector<uint8_t>& raw() { return m_; }
    const std::vector<uint8_t>& raw() const { return m_; }

private:
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * size_ + x; }
    int size_;
    std::vector<uint8_t> m_;
};

void DrawFinder(QrMatrix& m, int x, int y) {
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= m.size() || yy >= m.size()) continue;
            const int dist = std::max(std::abs(dx), std::abs(dy));
            m.SetFunction(xx, yy, dist != 2 && dist != 4);
        }
}

// The 15 format bits of a level (0-3: L, M, Q, H) and a mask, handed with their two places each
// (and the dark module) to set(x, y, dark).
template <class Set>
void ForEachFormatModule(int size, int level, int mask, Set set) {
    static constexpr int kLevelBits[4] = {1, 0, 3, 2};
    const int data = kLevelBits[level] << 3 | mask;
    int rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    const int bits = (data << 10 | rem) ^ 0x5412;
    auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    for (int i = 0; i <= 5; ++i) set(8, i, bit(i));
    set(8, 7, bit(6));
    set(8, 8, bit(7));
    set(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) set(14 - i, 8, bit(i));
    for (int i = 0; i < 8; ++i) set(size - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) set(8, size - 15 + i, bit(i));
    set(8, size - 8, true);  // the dark module
}

void DrawFormatBits(QrMatrix& m, int level, int mask) {
    ForEachFormatModule(m.size(), level, mask,
                        [&m](int x, int y, bool dark) { m.SetFunction(x, y, dark); });
}

void DrawFunctionPatterns(QrMatrix& m, int version, int level) {
    const int size = m.size();
    for (int i = 0; i < size; ++i) {
        m.SetFunction(6, i, i % 2 == 0);
        m.SetFunction(i, 6, i % 2 == 0);
    }
    DrawFinder(m, 3, 3);
    DrawFinder(m, size - 4, 3);
    DrawFinder(m, 3, size - 4);
    int pos[7];
    const int count = AlignmentPositions(version, pos);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            if ((i == 0 && j == 0) || (i == 0 && j == count - 1) || (i == count - 1 && j == 0))
                continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    m.SetFunction(pos[i] + dx, pos[j] + dy,
                                  std::max(std::abs(dx), std::abs(dy)) != 1);
        }
    DrawFormatBits(m, level, 0);  // reserves the format areas
    if (version >= 7) {
        int rem = version;
        for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
        const long bits = static_cast<long>(version) << 12 | rem;
        for (int i = 0; i < 18; ++i) {
            const bool dark = ((bits >> i) & 1) != 0;
            const int a = size - 11 + i % 3, b = i / 3;
            m.SetFunction(a, b, dark);
            m.SetFunction(b, a, dark);
        }
    }
}

void DrawCodewords(QrMatrix& m, const std::vector<uint8_t>& data) {
    const int size = m.size();
    size_t i = 0;
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        for (int vert = 0; vert < size; ++vert)
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                const bool upward = ((right + 1) & 2) == 0;
                const int y = upward ? size - 1 - vert : vert;
                if (m.IsFunction(x, y)) continue;
                bool dark = false;
                if (i < data.size() * 8) dark = ((data[i >> 3] >> (7 - (i & 7))) & 1) != 0;
                m.SetData(x, y, dark);
                ++i;
            }
    }
}

void ApplyMask(QrMatrix& m, int mask) {
    for (int y = 0; y < m.size(); ++y)
        for (int x = 0; x < m.size(); ++x)
            if (!m.IsFunction(x, y) && MaskBit(mask, y, x)) m.Flip(x, y);
}

// The penalty of a masked symbol: long runs, 2 x 2 blocks, finder-like sequences and the
// balance of dark and light modules.
long Penalty(const QrMatrix& m) {
    const int size = m.size();
    long penalty = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int line = 0; line < size; ++line) {
            auto at = [&](int k) { return pass == 0 ? m.Dark(k, line) : m.Dark(line, k); };
            auto lightOrOutside = [&](int k) { return k < 0 || k >= size || !at(k); };
            int run = 0;
            for (int k = 0; k <= size; ++k) {
                if (k < size && k > 0 && at(k) == at(k - 1)) {
                    ++run;
                    continue;
                }
                if (run >= 5) penalty += run - 2;
                run = 1;
            }
            for (int p = 0; p + 7 <= size; ++p) {
                if (!(at(p) && !at(p + 1) && at(p + 2) && at(p + 3) && at(p + 4) && !at(p + 5) &&
                      at(p + 6)))
                    continue;
                if (!lightOrOutside(p - 1) || !lightOrOutside(p + 7)) continue;
                bool before = true, after = true;
                for (int k = 1; k <= 4; ++k) {
                    before &= lightOrOutside(p - k);
                    after &= lightOrOutside(p + 6 + k);
                }
                if (before || after) penalty += 40;
            }
        }
    }
    long dark = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            dark += m.Dark(x, y);
            if (x + 1 < size && y + 1 < size) {
                const bool c = m.Dark(x, y);
                if (c == m.Dark(x + 1, y) && c == m.Dark(x, y + 1) && c == m.Dark(x + 1, y + 1))
                    penalty += 3;
            }
        }
    const long total = static_cast<long>(size) * size;
    penalty += 10 * (std::labs(50 - dark * 100 / total) / 5);
    return penalty;
}

// qrcodegen's automatic mask choice, done outside the library on bit rows: the library judges
// each of the eight candidates module by module; here a row or column is a few 64-bit words, so
// runs, 2 x 2 blocks and the balance are counted with word operations and the finder-like
// sequences are looked for run by run. The symbol is made with mask 0, its data modules freed of
// that mask and each mask judged by the library's penalty, the first of the lowest winning.

constexpr int kLineWords = 3;  // 177 modules, the largest symbol

// A row or column of modules: bit k of the line (word k / 64) for module k.
template <int W>
struct ModuleLine {
    uint64_t w[W] = {};

    ModuleLine operator&(const ModuleLine& o) const {
        ModuleLine r;
        for (int i = 0; i < W; ++i) r.w[i] = w[i] & o.w[i];
        return r;
    }
    ModuleLine operator^(const ModuleLine& o) const {
        ModuleLine r;
        for (int i = 0; i < W; ++i) r.w[i] = w[i] ^ o.w[i];
        return r;
    }
    ModuleLine operator~() const {
        ModuleLine r;
        for (int i = 0; i < W; ++i) r.w[i] = ~w[i];
        return r;
    }
    // Bit k holds module k + 1.
    ModuleLine Next() const {
        ModuleLine r;
        for (int i = 0; i < W; ++i) r.w[i] = w[i] >> 1 | (i + 1 < W ? w[i + 1] << 63 : 0);
        return r;
    }
    // Bit k holds module k - 1 (bit 0 clear).
    ModuleLine Previous() const {
        ModuleLine r;
        for (int i = 0; i < W; ++i) r.w[i] = w[i] << 1 | (i > 0 ? w[i - 1] >> 63 : 0);
        return r;
    }
    // Counted in registers: without a population-count instruction in the target's baseline,
    // std::popcount is a library call per word.
    int Count() const {
        int n = 0;
        for (int i = 0; i < W; ++i) {
            uint64_t x = w[i] - (w[i] >> 1 & 0x5555555555555555u);
            x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
            x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
            n += static_cast<int>(x * 0x0101010101010101u >> 56);
        }
        return n;
    }
    void Set(int k, bool on) {
        const uint64_t bit = uint64_t{1} << (k & 63);
        w[k >> 6] = on ? w[k >> 6] | bit : w[k >> 6] & ~bit;
    }
    bool Get(int k) const { return (w[k >> 6] >> (k & 63)) & 1; }
};

// The mask patterns as bits, for lines of up to kLineWords words. Each mask repeats every 12
// rows and every 6 columns.
struct MaskPatterns {
    uint64_t rows[8][12][kLineWords] = {};  // row y % 12: bit x where the mask turns (y, x)
    uint64_t cols[8][6][kLineWords] = {};   // column x % 6: bit y where the mask turns (y, x)
};

constexpr MaskPatterns MakeMaskPatterns() {
    MaskPatterns p;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 64 * kLineWords; ++j) {
            for (int y = 0; y < 12; ++y)
                if (MaskBit(k, y, j)) p.rows[k][y][j / 64] |= uint64_t{1} << (j % 64);
            for (int x = 0; x < 6; ++x)
                if (MaskBit(k, j, x)) p.cols[k][x][j / 64] |= uint64_t{1} << (j % 64);
        }
    return p;
}

constexpr MaskPatterns kMaskPatterns = MakeMaskPatterns();

// The run and finder-like penalties of one row or column as qrcodegen counts them; `inside` holds
// bits 0 to size - 2.
template <int W>
long LinePenalty(const ModuleLine<W>& line, const ModuleLine<W>& inside, int size) {
    const ModuleLine<W> change = (line ^ line.Next()) & inside;  // module k + 1 differs from k
    const ModuleLine<W> same = ~change & inside;
    // Five equal modules from k: a run of n >= 5 holds n - 4 of them and costs n - 2.
    const ModuleLine<W> five = same & same.Next() & same.Next().Next() & same.Next().Next().Next();
    long result = five.Count() + 2 * (five & ~same.Previous()).Count();

    // The run lengths in the order qrcodegen's run history takes them, after six empty runs: a
    // light run before the line (the border, or empty before a dark first module), the runs,
    // and a light run after it; the light border is added to the first and the last light run.
    // Light runs then have even indexes.
    int history[6 + 64 * W + 2];
    std::fill_n(history, 6, 0);
    int* runs = history + 6;
    int count = 0;
    const bool darkFirst = line.Get(0);
    if (darkFirst) runs[count++] = 0;
    int start = 0;
    for (int i = 0; i < W; ++i)
        for (uint64_t bits = change.w[i]; bits != 0; bits &= bits - 1) {
            const int end = 64 * i + std::countr_zero(bits) + 1;
            runs[count++] = end - start;
            start = end;
        }
    runs[count++] = size - start;
    if (count % 2 == 0) runs[count++] = 0;  // the last run is dark
    runs[0] += size;
    runs[count - 1] += size;
    // At the end of each light run: dark n, light n, dark 3n, light n, dark n before it, with
    // light 4n on one side and n on the other.
    // Written without branches: whether a pattern ends at a run is as good as random, and
    // mispredicted jumps cost more than the few comparisons each run makes.
    int patterns = 0;
    for (int p = 2; p < count; p += 2) {
        const int n = runs[p - 1];
        const int core = (runs[p - 2] == n) & (runs[p - 4] == n) & (runs[p - 5] == n) &
                         (runs[p - 3] == 3 * n);
        patterns += core * (((runs[p] >= 4 * n) & (runs[p - 6] >= n)) +
                            ((runs[p - 6] >= 4 * n) & (runs[p] >= n)));
    }
    return result + 40 * patterns;
}

// The symbol's rows and columns with one mask applied and its format bits set.
template <int W>
struct MaskedSymbol {
    std::vector<ModuleLine<W>> rows, cols;
};

template <int W>
long LibraryPenalty(const MaskedSymbol<W>& s, int size) {
    ModuleLine<W> inside;
    for (int k = 0; k + 1 < size; ++k) inside.Set(k, true);
    long result = 0, blocks = 0, dark = 0;
    for (int i = 0; i < size; ++i) {
        result += LinePenalty(s.rows[i], inside, size) + LinePenalty(s.cols[i], inside, size);
        dark += s.rows[i].Count();
    }
    for (int y = 0; y + 1 < size; ++y) {
        const ModuleLine<W>& a = s.rows[y];
        const ModuleLine<W>& b = s.rows[y + 1];
        blocks += (~(a ^ a.Next()) & ~(b ^ b.Next()) & ~(a ^ b) & inside).Count();
    }
    result += 3 * blocks;
    const long total = static_cast<long>(size) * size;
    result += ((std::labs(dark * 20 - total * 10) + total - 1) / total - 1) * 10;
    return result;
}

// The level (0-3: L, M, Q, H) a qrcodegen symbol's format bits name.
int FormatLevel(const uint8_t* qr) {
    int bits = 0;
    for (int i = 0; i <= 5; ++i) bits |= qrcodegen_getModule(qr, 8, i) << i;
    bits |= qrcodegen_getModule(qr, 8, 7) << 6;
    bits |= qrcodegen_getModule(qr, 8, 8) << 7;
    bits |= qrcodegen_getModule(qr, 7, 8) << 8;
    for (int i = 9; i < 15; ++i) bits |= qrcodegen_getModule(qr, 14 - i, 8) << i;
    static constexpr int kLevelOfBits[4] = {1, 0, 3, 2};
    return kLevelOfBits[((bits ^ 0x5412) >> 13) & 3];
}

// The symbol of a qrcodegen encoding made with mask 0, masked as qrcodegen's own automatic
// choice masks it, into `out`.
template <int W>
void RemaskLikeLibrary(const uint8_t* qr, int size, BarcodeModuleMatrix& out) {
    const int version = (size - 17) / 4;
    const int level = FormatLevel(qr);
    QrMatrix base(size);
    DrawFunctionPatterns(base, version, level);
    // The unmasked symbol and where data modules are, by rows and by columns.
    MaskedSymbol<W> plain{std::vector<ModuleLine<W>>(static_cast<size_t>(size)),
                          std::vector<ModuleLine<W>>(static_cast<size_t>(size))};
    MaskedSymbol<W> data = plain;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool function = base.IsFunction(x, y);
            const uint64_t dark =
                function ? base.Dark(x, y) : qrcodegen_getModule(qr, x, y) != MaskBit(0, y, x);
            plain.rows[y].w[x >> 6] |= dark << (x & 63);
            plain.cols[x].w[y >> 6] |= dark << (y & 63);
            data.rows[y].w[x >> 6] |= uint64_t{!function} << (x & 63);
            data.cols[x].w[y >> 6] |= uint64_t{!function} << (y & 63);
        }
    MaskedSymbol<W> masked = plain, chosen;
    long lowest = 0;
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < size; ++i) {
            ModuleLine<W> row, col;
            for (int j = 0; j < W; ++j) {
                row.w[j] = kMaskPatterns.rows[k][i % 12][j];
                col.w[j] = kMaskPatterns.cols[k][i % 6][j];
            }
            masked.rows[i] = plain.rows[i] ^ (row & data.rows[i]);
            masked.cols[i] = plain.cols[i] ^ (col & data.cols[i]);
        }
        ForEachFormatModule(size, level, k, [&masked](int x, int y, bool dark) {
            masked.rows[y].Set(x, dark);
            masked.cols[x].Set(y, dark);
        });
        const long p = LibraryPenalty(masked, size);
        if (k == 0 || p < lowest) {
            lowest = p;
            std::swap(chosen, masked);
            if (masked.rows.empty()) masked = plain;
        }
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) out.Set(y, x, chosen.rows[y].Get(x));
}

void RemaskLikeLibrary(const uint8_t* qr, BarcodeModuleMatrix& out) {
    const int size = qrcodegen_getSize(qr);
    if (size <= 64)
        RemaskLikeLibrary<1>(qr, size, out);
    else if (size <= 128)
        RemaskLikeLibrary<2>(qr, size, out);
    else
        RemaskLikeLibrary<kLineWords>(qr, size, out);
}

}  // namespace

int QrSymbolEncoder::DataCodewords(int version, int level) {
    return RawDataModules(version) / 8 - kEccPerBlock[level][version] * kBlocks[level][version];
}

bool QrSymbolEncoder::Module(int row, int col) const {
    if (row < 0 || col < 0 || row >= size_ || col >= size_) return false;
    return modules_[static_cast<size_t>(row) * size_ + col] & 1;
}

bool QrSymbolEncoder::QrEncodeData(int level, int version, int mask, std::string_view bytes) {
    size_ = 0;
    modules_.clear();
    segments_.clear();
    if (level < 0 || level > 3 || version < 0 || version > 40 || mask < -1 || mask > 7)
        return false;
    level_ = level;

    // Version: the first of a group (starting with the group of the version asked for) whose
    // capacity holds the data written with that group's count lengths.
    int found = 0;
    BitBuffer bb;
    for (int group = version ? Group(version) : 0; group < 3 && !found; ++group) {
        std::vector<Segment> segs = MakeSegments(bytes, group, gs1_);
        BitBuffer candidate;
        if (!WriteSegments(bytes, segs, group, gs1_, candidate)) continue;
        if (candidate.size() > static_cast<size_t>(kMaxBits)) return false;
        const int needed = static_cast<int>((candidate.size() + 7) / 8);
        for (int v = kGroupFirst[group]; v <= kGroupLast[group]; ++v)
            if (DataCodewords(v, level) >= needed) {
                found = v;
                segments_ = std::move(segs);
                bb = std::move(candidate);
                break;
            }
    }
    if (!found || (version && version < found)) {
        segments_.clear();
        return false;
    }
    version_ = version ? version : found;

    // Terminator, bit padding and pad bytes up to the capacity.
    const size_t capacity = static_cast<size_t>(DataCodewords(version_, level)) * 8;
    bb.Append(0, static_cast<int>(std::min<size_t>(4, capacity - bb.size())));
    bb.Append(0, static_cast<int>((8 - bb.size() % 8) % 8));
    std::vector<uint8_t> data = bb.ToBytes();
    for (uint8_t pad = 0xEC; data.size() * 8 < capacity; pad ^= 0xEC ^ 0x11) data.push_back(pad);

    // Blocks, their correction codewords, interleaved.
    const int blocks = kBlocks[level][version_];
    const int eccLength = kEccPerBlock[level][version_];
    const int raw = RawDataModules(version_) / 8;
    const int shortBlocks = blocks - raw % blocks;
    const int shortData = raw / blocks - eccLength;
    const std::vector<uint8_t> divisor = RsDivisor(eccLength);
    std::vector<uint8_t> all(static_cast<size_t>(raw), 0);
    for (int i = 0, j = 0; i < blocks; ++i) {
        const int length = shortData + (i < shortBlocks ? 0 : 1);
        const uint8_t* block = &data[static_cast<size_t>(j)];
        const std::vector<uint8_t> ecc = RsRemainder(block, length, divisor);
        for (int k = 0, l = i; k < length; ++k, l += blocks) {
            if (k == shortData) l -= shortBlocks;
            all[static_cast<size_t>(l)] = block[k];
        }
        for (int k = 0, l = static_cast<int>(data.size()) + i; k < eccLength; ++k, l += blocks)
            all[static_cast<size_t>(l)] = ecc[static_cast<size_t>(k)];
        j += length;
    }

    QrMatrix m(4 * version_ + 17);
    DrawFunctionPatterns(m, version_, level);
    DrawCodewords(m, all);
    if (mask < 0) {
        long best = 0;
        for (int k = 0; k < 8; ++k) {
            ApplyMask(m, k);
            DrawFormatBits(m, level, k);
            const long p = Penalty(m);
            if (mask < 0 || p < best) {
                mask = k;
                best = p;
            }
            ApplyMask(m, k);  // undo
        }
    }
    ApplyMask(m, mask);
    DrawFormatBits(m, level, mask);
    mask_ = mask;
    size_ = m.size();
    modules_ = std::move(m.raw());
    return true;
}

bool LoadQrcodegenLibrary() {
    static const platform::LibraryEntry kEntries[] = {VX_QRCODEGEN_ENTRIES(VX_LIBRARY_ENTRY)};
    // Never destroyed: a symbol may still be encoded while the process exits.
    static auto* library = new platform::OnDemandLibrary(VEXIL_QRCODEGEN_LIBRARY, "libqrcodegen",
                                                         kEntries, std::size(kEntries));
    return library->Load();
}

std::string CvxQRCodeCore::Encode(int32_t& cols, int32_t& rows) {
    // The text ends at its first zero byte.
    const std::string text(data_.c_str());
    if (text.empty()) return {};

    if (gs1_) {
        std::string escaped;
        for (char c : text) {
            escaped.push_back(c);
            if (c == '%') escaped.push_back('%');
        }
        const std::string element = BuildGs1ElementString(escaped, 0, '%');
        if (element.empty()) return {};
        QrSymbolEncoder encoder(true);
        const int level = std::clamp(errorLevel_ - 1, 0, 3);
        const int mask = mask_ >= 1 && mask_ <= 8 ? mask_ - 1 : -1;
        if (version_ > 40) return {};
        if (!encoder.QrEncodeData(level, std::max(version_, 0), mask, element)) return {};
        const int size = encoder.size();
        BarcodeModuleMatrix matrix(size, size);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) matrix.Set(r, c, encoder.Module(r, c));
        cols = rows = size;
        return matrix.ToHex();
    }

    const qrcodegen_Ecc ecl = errorLevel_ <= 1   ? qrcodegen_Ecc_LOW
                              : errorLevel_ == 2 ? qrcodegen_Ecc_MEDIUM
                              : errorLevel_ == 3 ? qrcodegen_Ecc_QUARTILE
                                                 : qrcodegen_Ecc_HIGH;
    if (version_ > qrcodegen_VERSION_MAX) return {};
    if (!LoadQrcodegenLibrary()) return {};
    const int minVersion = version_ >= 1 ? version_ : qrcodegen_VERSION_MIN;
    const int maxVersion = version_ >= 1 ? version_ : qrcodegen_VERSION_MAX;
    // qrcodegen's automatic mask costs it eight full evaluations of its penalty: the symbol is
    // made with mask 0 and masked here the way the library would have masked it.
    const bool automatic = !(mask_ >= 1 && mask_ <= 8);
    const qrcodegen_Mask mask =
        automatic ? qrcodegen_Mask_0 : static_cast<qrcodegen_Mask>(mask_ - 1);
    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), qr(qrcodegen_BUFFER_LEN_MAX);
    if (!qrcodegen_encodeText(text.c_str(), temp.data(), qr.data(), ecl, minVersion, maxVersion,
                              mask, true))
        return {};
    const int size = qrcodegen_getSize(qr.data());
    BarcodeModuleMatrix matrix(size, size);
    if (automatic) {
        RemaskLikeLibrary(qr.data(), matrix);
    } else {
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) matrix.Set(r, c, qrcodegen_getModule(qr.data(), c, r));
    }
    cols = rows = size;
    return matrix.ToHex();
}

}  // namespace vexil
