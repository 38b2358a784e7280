// The PDF417 encoder: segmentation into text, numeric and byte compaction, error correction
// level and symbol size, Reed-Solomon codewords over GF(929) and the rows of the symbol.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/strings.h"
#include "render/barcode/barcode.h"
#include "render/barcode/pdf417_patterns.h"
#include "render/barcode/symbology.h"

namespace vexil {

namespace {

constexpr int kModulus = 929;
constexpr int kMaxTextLength = 5420;
constexpr int kMaxCodewords = 928;
constexpr int kLatchText = 900;
constexpr int kLatchByte = 901;
constexpr int kLatchNumeric = 902;
constexpr int kShiftByte = 913;
constexpr int kLatchByte6 = 924;
constexpr uint32_t kStartPattern = 0x1FEA8;  // 17 modules
constexpr uint32_t kStopPattern = 0x3FA29;   // 18 modules

struct CompactionSegment {
    char kind;  // 'T' text, 'N' numeric, 'B' byte
    int start;
    int end;
    int length() const { return end - start; }
};

bool IsTextChar(unsigned char c) {
    return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r';
}

constexpr char kMixed[] = "0123456789&\r\t,:#-.$/+%*=^";
constexpr char kPunctuation[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

int IndexIn(const char* set, unsigned char c) {
    const char* p = c ? std::strchr(set, c) : nullptr;
    return p ? static_cast<int>(p - set) : -1;
}

enum SubMode { kUpper, kLower, kMixedMode, kPunct };

class Pdf417Encoder {
public:
    Pdf417Encoder(const unsigned char* text, int length) : text_(text), length_(length) {}

    // Builds the data codewords (codeword 0 reserved); false when there are too many.
    bool BuildCodewords() {
        BuildSegments();
        codewords_.assign(1, 0);
        for (size_t i = 0; i < segments_.size(); ++i) {
            const auto& s = segments_[i];
            bool ok = true;
            switch (s.kind) {
                case 'T':
                    if (i != 0) ok = Push(kLatchText);
                    if (ok) ok = TextCompaction(s.start, s.end);
                    break;
                case 'N':
                    ok = Push(kLatchNumeric) && NumericCompaction(s.start, s.end);
                    break;
                default:
                    ok = Push(s.length() % 6 == 0 ? kLatchByte6 : kLatchByte) &&
                         ByteCompaction(s.start, s.end);
                    break;
            }
            if (!ok) return false;
        }
        return true;
    }

    std::vector<int>& codewords() { return codewords_; }

private:
    bool Push(int codeword) {
        if (codewords_.size() + 1 >= 927) return false;
        codewords_.push_back(codeword);
        return true;
    }

    void SplitTextAndBytes(int from, int to) {
        int i = from;
        while (i < to) {
            const bool text = IsTextChar(text_[i]);
            int j = i + 1;
            while (j < to && IsTextChar(text_[j]) == text) ++j;
            segments_.push_back({text ? 'T' : 'B', i, j});
            i = j;
        }
    }

    bool Is(size_t k, char kind) const { return k < segments_.size() && segments_[k].kind == kind; }
    int Length(size_t k) const { return k < segments_.size() ? segments_[k].length() : 0; }

    void BuildSegments() {
        segments_.clear();
        int pos = 0;
        int i = 0;
        while (i < length_) {
            if (!marvane::IsAsciiDigit(text_[i])) {
                ++i;
                continue;
            }
            int j = i;
            while (j < length_ && marvane::IsAsciiDigit(text_[j])) ++j;
            if (j - i >= 13) {
                SplitTextAndBytes(pos, i);
                segments_.push_back({'N', i, j});
                pos = j;
            }
            i = j;
        }
        SplitTextAndBytes(pos, length_);

        auto mergeInto = [&](size_t keep, size_t drop, char kind) {
            auto& s = segments_[keep];
            s.start = std::min(s.start, segments_[drop].start);
            s.end = std::max(s.end, segments_[drop].end);
            s.kind = kind;
            segments_.erase(segments_.begin() + static_cast<long>(drop));
        };
        // One byte between two text runs long enough joins them.
        for (size_t k = 1; k + 1 < segments_.size(); ++k) {
            if (Is(k, 'B') && Length(k) == 1 && Is(k - 1, 'T') && Is(k + 1, 'T') &&
                Length(k - 1) + Length(k + 1) >= 3) {
                mergeInto(k - 1, k, 'T');
                mergeInto(k - 1, k, 'T');
                k = 0;
            }
        }
        // Long text runs absorb text neighbours and single bytes.
        for (size_t k = 0; k < segments_.size(); ++k) {
            if (!Is(k, 'T') || Length(k) < 5) continue;
            bool merged = false;
            if (k > 0 && (Is(k - 1, 'T') || (Is(k - 1, 'B') && Length(k - 1) == 1))) {
                mergeInto(k - 1, k, 'T');
                --k;
                merged = true;
            }
            if (Is(k + 1, 'T') || (Is(k + 1, 'B') && Length(k + 1) == 1)) {
                mergeInto(k, k + 1, 'T');
                merged = true;
            }
            if (merged) k = static_cast<size_t>(-1);
        }
        // Byte runs absorb byte neighbours and short text runs.
        for (size_t k = 0; k < segments_.size(); ++k) {
            if (!Is(k, 'B')) continue;
            bool merged = false;
            if (k > 0 && (Is(k - 1, 'B') || (Is(k - 1, 'T') && Length(k - 1) < 5))) {
                mergeInto(k - 1, k, 'B');
                --k;
                merged = true;
            }
            if (Is(k + 1, 'B') || (Is(k + 1, 'T') && Length(k + 1) < 5)) {
                mergeInto(k, k + 1, 'B');
                merged = true;
            }
            if (merged) k = static_cast<size_t>(-1);
        }
        if (segments_.size() == 1 && Is(0, 'T') && Length(0) >= 8) {
            bool digits = true;
            for (int i2 = segments_[0].start; i2 < segments_[0].end; ++i2)
                digits &= marvane::IsAsciiDigit(text_[i2]);
            if (digits) segments_[0].kind = 'N';
        }
    }

    bool TextCompaction(int start, int end) {
        // Sub-mode values; a byte shift takes two places: -1 and the byte.
        std::vector<int> list;
        int mode = kUpper;
        auto isUpper = [&](int k) {
            return k < end && ((text_[k] >= 'A' && text_[k] <= 'Z') || text_[k] == ' ');
        };
        auto isLower = [&](int k) {
            return k < end && ((text_[k] >= 'a' && text_[k] <= 'z') || text_[k] == ' ');
        };
        auto isMixed = [&](int k) {
            return k < end && (text_[k] == ' ' || IndexIn(kMixed, text_[k]) >= 0);
        };
        auto isPunct = [&](int k) { return k < end && IndexIn(kPunctuation, text_[k]) >= 0; };
        for (int k = start; k < end; ++k) {
            const unsigned char c = text_[k];
            const int upperValue = c == ' ' ? 26 : c - 'A';
            const int lowerValue = c == ' ' ? 26 : c - 'a';
            const int mixedValue = c == ' ' ? 26 : IndexIn(kMixed, c);
            const int punctValue = IndexIn(kPunctuation, c);
            const bool upper = isUpper(k), lower = isLower(k), mixed = isMixed(k),
                       punct = isPunct(k);
            switch (mode) {
                case kUpper:
                    if (upper) {
                        list.push_back(upperValue);
                        continue;
                    }
                    break;
                case kLower:
                    if (lower) {
                        list.push_back(lowerValue);
                        continue;
                    }
                    break;
                case kMixedMode:
                    if (mixed) {
                        list.push_back(mixedValue);
                        continue;
                    }
                    break;
                default:
                    if (punct) {
                        list.push_back(punctValue);
                        continue;
                    }
                    break;
            }
            if (!upper && !lower && !mixed && !punct) {
                if (list.size() % 2) {
                    list.push_back(29);
                    if (mode == kPunct) mode = kUpper;
                }
                list.push_back(-1);
                list.push_back(c);
                continue;
            }
            switch (mode) {
                case kUpper:
                case kLower:
                    if (mode == kUpper && lower) {
                        list.insert(list.end(), {27, lowerValue});
                        mode = kLower;
                    } else if (mode == kLower && upper) {
                        if (isUpper(k + 1)) {  // latch through mixed
                            list.insert(list.end(), {28, 28, upperValue});
                            mode = kUpper;
                        } else {
                            list.insert(list.end(), {27, upperValue});
                        }
                    } else if (mixed) {
                        list.insert(list.end(), {28, mixedValue});
                        mode = kMixedMode;
                    } else if (isPunct(k + 1)) {  // latch through mixed
                        list.insert(list.end(), {28, 25, punctValue});
                        mode = kPunct;
                    } else {
                        list.insert(list.end(), {29, punctValue});
                    }
                    break;
                case kMixedMode:
                    if (lower) {
                        list.insert(list.end(), {27, lowerValue});
                        mode = kLower;
                    } else if (upper) {
                        list.insert(list.end(), {28, upperValue});
                        mode = kUpper;
                    } else if (isPunct(k + 1)) {
                        list.insert(list.end(), {25, punctValue});
                        mode = kPunct;
                    } else {
                        list.insert(list.end(), {29, punctValue});
                    }
                    break;
                default:  // punctuation: back to upper case and take the character again
                    list.push_back(29);
                    mode = kUpper;
                    --k;
                    break;
            }
        }
        if (list.size() % 2) list.push_back(29);
        for (size_t i = 0; i < list.size(); i += 2) {
            const bool ok = list[i] < 0 ? Push(kShiftByte) && Push(list[i + 1])
                                        : Push(30 * list[i] + list[i + 1]);
            if (!ok) return false;
        }
        return true;
    }

    bool NumericCompaction(int start, int end) {
        for (int g = start; g < end; g += 44) {
            const int groupEnd = std::min(end, g + 44);
            // The digits with a leading 1, converted to base 900 by repeated division.
            std::vector<int> digits{1};
            for (int i = g; i < groupEnd; ++i) digits.push_back(text_[i] - '0');
            std::vector<int> base900;
            while (!(digits.size() == 1 && digits[0] == 0)) {
                std::vector<int> quotient;
                int remainder = 0;
                for (int d : digits) {
                    remainder = remainder * 10 + d;
                    if (!quotient.empty() || remainder / 900) quotient.push_back(remainder / 900);
                    remainder %= 900;
                }
                base900.push_back(remainder);
                if (quotient.empty()) quotient.push_back(0);
                digits.swap(quotient);
            }
            for (size_t i = base900.size(); i-- > 0;)
                if (!Push(base900[i])) return false;
        }
        return true;
    }

    bool ByteCompaction(int start, int end) {
        int i = start;
        for (; i + 6 <= end; i += 6) {
            uint64_t value = 0;
            for (int k = 0; k < 6; ++k) value = (value << 8) | text_[i + k];
            int out[5];
            for (int k = 4; k >= 0; --k) {
                out[k] = static_cast<int>(value % 900);
                value /= 900;
            }
            for (int v : out)
                if (!Push(v)) return false;
        }
        for (; i < end; ++i)
            if (!Push(text_[i])) return false;
        return true;
    }

    const unsigned char* text_;
    int length_;
    std::vector<CompactionSegment> segments_;
    std::vector<int> codewords_;
};

// The Reed-Solomon correction codewords of the data for 2^(level+1) correction codewords, in
// symbol order.
std::vector<int> CorrectionCodewords(const std::vector<int>& data, int level) {
    const int k = 2 << level;
    // Coefficients of the generator polynomial, the product of (x - 3^i) for i = 1 .. k,
    // lowest degree first; the leading 1 is left out.
    std::vector<int> g{1};
    int root = 1;
    for (int i = 1; i <= k; ++i) {
        root = root * 3 % kModulus;
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j + 1] = (next[j + 1] + g[j]) % kModulus;
            next[j] = (next[j] + kModulus - root * g[j] % kModulus) % kModulus;
        }
        g.swap(next);
    }
    std::vector<int> e(static_cast<size_t>(k), 0);
    for (int d : data) {
        const int t1 = (d + e[k - 1]) % kModulus;
        for (int j = k - 1; j >= 1; --j)
            e[j] = (e[j - 1] + kModulus - t1 * g[j] % kModulus) % kModulus;
        e[0] = (kModulus - t1 * g[0] % kModulus) % kModulus;
    }
    std::vector<int> out;
    for (int j = k - 1; j >= 0; --j) out.push_back((kModulus - e[j]) % kModulus);
    return out;
}

void PaintBits(BarcodeModuleMatrix& m, int row, int& col, uint32_t pattern, int bits) {
    for (int b = bits - 1; b >= 0; --b) m.Set(row, col++, (pattern >> b) & 1);
}

}  // namespace

std::vector<int> Pdf417DataCodewords(std::string_view text) {
    if (text.size() > static_cast<size_t>(kMaxTextLength)) return {};
    Pdf417Encoder encoder(reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
    if (!encoder.BuildCodewords()) return {};
    return encoder.codewords();
}

std::string CvxPDF417Core::Encode(int32_t& cols, int32_t& rows) {
    // The text ends at its first zero byte.
    const size_t zero = data_.find('\0');
    const size_t length = zero == std::string::npos ? data_.size() : zero;
    if (length == 0 || length > static_cast<size_t>(kMaxTextLength)) return {};

    std::vector<int> cw = Pdf417DataCodewords(std::string_view(data_).substr(0, length));
    if (cw.empty()) return {};
    const int c = static_cast<int>(cw.size());

    // Error correction level: requested, or by the amount of data; at most what fits.
    int level = errorLevel_ > 0 ? errorLevel_ : c <= 40 ? 2 : c <= 160 ? 3 : c <= 320 ? 4 : 5;
    level = std::min(level, 8);
    while (level > 0 && (2 << level) > kMaxCodewords - c) --level;
    const int needed = c + (2 << level);

    int columns = std::clamp(columns_, 1, 30);
    int symbolRows = std::clamp(rows_, 3, 90);
    auto maximalSquare = [&] {
        if (columns < 22) {
            columns = 16;
            symbolRows = 58;
        } else {
            columns = 29;
            symbolRows = 32;
        }
    };
    bool sized = false;
    if (rows_ > 0 && columns_ > 0) {
        if (symbolRows * columns > kMaxCodewords) maximalSquare();
        sized = symbolRows * columns >= needed;
    }
    if (!sized) {
        if (rows_ > 0 && columns_ <= 0) {
            columns = (needed - 1) / symbolRows + 1;
            if (columns > 30) {
                columns = 30;
                symbolRows = (needed - 1) / 30 + 1;
            }
        } else {
            if (columns_ <= 0) {
                // Columns from the proportions of the box.
                const double a = 0.5;
                const double y = std::isfinite(aspect_) && aspect_ > 0 ? std::min(aspect_, 1e6) : 0;
                const double b = 73 * a - 4;
                const double v = (std::sqrt(68 * a * needed * y + b * b) - b) / (34 * a) + 0.5;
                columns = std::clamp(static_cast<int>(std::min(v, 1000.0)), 1, 30);
            }
            symbolRows = std::max(3, (needed - 1) / columns + 1);
            if (symbolRows > 90) {
                symbolRows = 90;
                columns = (needed - 1) / 90 + 1;
            }
        }
        if (symbolRows * columns > kMaxCodewords) maximalSquare();
    }
    const int total = std::min(symbolRows * columns, kMaxCodewords);

    // The final level is the highest that the size allows.
    level = 8;
    while (level > 0 && (2 << level) > total - c) --level;
    const int dataArea = total - (2 << level);
    cw.resize(static_cast<size_t>(dataArea), kLatchText);
    cw[0] = dataArea;
    const std::vector<int> correction = CorrectionCodewords(cw, level);
    cw.insert(cw.end(), correction.begin(), correction.end());

    const int bitColumns = 17 * columns + (compact_ ? 35 : 69);
    BarcodeModuleMatrix matrix(bitColumns, symbolRows);
    for (int r = 0; r < symbolRows; ++r) {
        const int k = r % 3;
        const int base = 30 * (r / 3);
        int left, right;
        if (k == 0) {
            left = base + (symbolRows - 1) / 3;
            right = base + columns - 1;
        } else if (k == 1) {
            left = base + 3 * level + (symbolRows - 1) % 3;
            right = base + (symbolRows - 1) / 3;
        } else {
            left = base + columns - 1;
            right = base + (symbolRows - 1) % 3 + 3 * level;
        }
        auto pattern = [&](int codeword) { return 0x10000u | kPdf417Patterns[k][codeword]; };
        int col = 0;
        PaintBits(matrix, r, col, kStartPattern, 17);
        PaintBits(matrix, r, col, pattern(left), 17);
        for (int j = 0; j < columns; ++j)
            PaintBits(matrix, r, col, pattern(cw[r * columns + j]), 17);
        if (compact_) {
            matrix.Set(r, col, true);
        } else {
            PaintBits(matrix, r, col, pattern(right), 17);
            PaintBits(matrix, r, col, kStopPattern, 18);
        }
    }
    cols = bitColumns;
    rows = symbolRows;
    return matrix.ToHex();
}

}  // namespace vexil
