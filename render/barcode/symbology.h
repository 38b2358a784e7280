// Lower-level entry points of the encoders: the values and codewords they write before their
// symbols are painted, and the QR Code encoder of GS1 QR Code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vexil {

// Code 128 with automatic set B and set C runs: the start value (with FNC1 after it in GS1
// mode, where a space stands for FNC1) and the data values, without the check value.
std::vector<int> Code128AutoValues(std::string_view data, bool gs1);

// The PDF417 data codewords of a text (codeword 0, the length descriptor, is left 0): mode
// latches and the text, numeric and byte compactions. Empty when the text needs more than 926.
std::vector<int> Pdf417DataCodewords(std::string_view text);

// The QR Code encoder of GS1 QR Code: it can put the FNC1-in-first-position mode indicator in
// front of the data and chooses numeric, alphanumeric, byte and kanji segments itself.
class QrSymbolEncoder {
public:
    enum Mode : int8_t { kNumeric = 0, kAlphanumeric = 1, kByte = 2, kKanji = 3 };
    struct Segment {
        Mode mode;
        int length;         // bytes
        bool holdsPercent;  // stays alphanumeric: a '%' there is FNC1 or an escaped '%'
    };

    // With the GS1 flag the bit stream starts with the FNC1-in-first-position indicator, and
    // '%' characters are kept out of byte segments (in alphanumeric segments "%" is read as
    // FNC1 and "%%" as a '%').
    explicit QrSymbolEncoder(bool gs1) : gs1_(gs1) {}

    // level 0-3 (L, M, Q, H); version 1-40, or 0 for the smallest that fits; mask 0-7, or -1
    // for the one with the lowest penalty. False when the data does not fit (or the version
    // asked for is too small); the symbol is then empty.
    bool QrEncodeData(int level, int version, int mask, std::string_view bytes);

    int version() const { return version_; }
    int mask() const { return mask_; }
    int size() const { return size_; }
    bool Module(int row, int col) const;
    // The segments the data was written in.
    const std::vector<Segment>& segments() const { return segments_; }

    // Data codewords of a version (1-40) at a level (0-3).
    static int DataCodewords(int version, int level);

private:
    bool gs1_;
    int level_ = 0;
    int version_ = 0;
    int mask_ = -1;
    int size_ = 0;
    std::vector<Segment> segments_;
    std::vector<uint8_t> modules_;  // per module: 1 dark, 2 function pattern
};

}  // namespace vexil
