// The linear symbologies: each routine writes its elements in a source alphabet of one
// character per element ('0'-'3' spaces, '5'-'8' bars, 'A'-'D' short bars, 'E'-'H' guard bars,
// each with width index 0-3), which Encode turns into the pattern alphabet at the end.
#include <cstring>

#include "core/strings.h"
#include "render/barcode/barcode.h"
#include "render/barcode/symbology.h"

namespace vexil {

namespace {

// Does no range check: a character other than '0'-'9' would give an index outside the digit
// tables, so the callers pass strings already reduced to digits.
int DigitAt(const std::string& s, size_t i) {
    return s[i] - '0';
}

// Element i (from 0) of a table of module widths 1-4: bars at even positions, spaces at odd.
void AppendWidths(std::string& out, const char* widths) {
    for (size_t i = 0; widths[i]; ++i) {
        const int w = widths[i] - '0';
        // Bars start from '4' and spaces from '0' less 1, since width 1 has index 0 ('5' or '0').
        // "212222" becomes "606161".
        out.push_back(static_cast<char>(i % 2 == 0 ? '4' + w : '0' + w - 1));
    }
}

// Elements given as narrow (0) and wide (1), bars at even positions.
void AppendNarrowWide(std::string& out, const char* elements) {
    for (size_t i = 0; elements[i]; ++i) {
        const bool wide = elements[i] == '1';
        // The tables used here have 5, 7 or 9 elements, so each character begins and ends with a
        // bar. The caller has to push a '0' between two characters, or their bars would merge.
        if (i % 2 == 0)
            out.push_back(wide ? '6' : '5');
        else
            out.push_back(wide ? '1' : '0');
    }
}

// ---- 2 of 5 ---------------------------------------------------------------------------------

// Five elements per digit, 1 = wide.
constexpr const char* k2of5[10] = {"00110", "10001", "01001", "11000", "00101",
                                   "10100", "01100", "00011", "10010", "01010"};

// The first digit of a pair sets the five bars and the second the five spaces between them. For
// "12", 10001 and 01001 interleave to "6051505061". Digits are taken in pairs, so the last digit
// of data of odd length gets no elements; ITF-14 comes here padded to 14 digits.
std::string EncodeInterleaved2of5(const std::string& data) {
    std::string out = "5050";
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char* a = k2of5[DigitAt(data, i)];
        const char* b = k2of5[DigitAt(data, i + 1)];
        for (int j = 0; j < 5; ++j) {
            out.push_back(a[j] == '1' ? '6' : '5');
            out.push_back(b[j] == '1' ? '1' : '0');
        }
    }
    // Each pair ends with a space, so the stop pattern can begin with its wide bar directly.
    out += "605";
    return out;
}

// Only the bars carry data here: each of the five elements is a wide or narrow bar followed by a
// fixed narrow space. Digit 1 (10001) gives "6050505060".
std::string EncodeIndustrial2of5(const std::string& data) {
    std::string out = "606050";
    for (char c : data)
        for (int j = 0; j < 5; ++j) out += k2of5[c - '0'][j] == '1' ? "60" : "50";
    out += "605060";
    return out;
}

// Unlike the industrial form, the spaces carry data too: the five elements alternate bar, space,
// bar, space, bar. Digit 0 (00110) gives "50615", and the '0' pushed after it separates it from
// the next digit.
std::string EncodeMatrix2of5(const std::string& data) {
    std::string out = "705050";
    for (char c : data) {
        AppendNarrowWide(out, k2of5[c - '0']);
        out.push_back('0');
    }
    out += "70505";
    return out;
}

// ---- Code 39 --------------------------------------------------------------------------------

struct Code39Entry {
    char ch;
    const char* elements;  // nine elements, 1 = wide
    int value;             // -1 for the start/stop character
};

// The values 0-42 each occur once, so a remainder of 43 always finds its entry. '*' has -1 to keep
// it out of the sum and out of the data.
constexpr Code39Entry kCode39[] = {
    {'0', "000110100", 0},  {'1', "100100001", 1},  {'2', "001100001", 2},  {'3', "101100000", 3},
    {'4', "000110001", 4},  {'5', "100110000", 5},  {'6', "001110000", 6},  {'7', "000100101", 7},
    {'8', "100100100", 8},  {'9', "001100100", 9},  {'A', "100001001", 10}, {'B', "001001001", 11},
    {'C', "101001000", 12}, {'D', "000011001", 13}, {'E', "100011000", 14}, {'F', "001011000", 15},
    {'G', "000001101", 16}, {'H', "100001100", 17}, {'I', "001001100", 18}, {'J', "000011100", 19},
    {'K', "100000011", 20}, {'L', "001000011", 21}, {'M', "101000010", 22}, {'N', "000010011", 23},
    {'O', "100010010", 24}, {'P', "001010010", 25}, {'Q', "000000111", 26}, {'R', "100000110", 27},
    {'S', "001000110", 28}, {'T', "000010110", 29}, {'U', "110000001", 30}, {'V', "011000001", 31},
    {'W', "111000000", 32}, {'X', "010010001", 33}, {'Y', "110010000", 34}, {'Z', "011010000", 35},
    {'-', "010000101", 36}, {'.', "110000100", 37}, {' ', "011000100", 38}, {'*', "010010100", -1},
    {'$', "010101000", 39}, {'/', "010100010", 40}, {'+', "010001010", 41}, {'%', "000101010", 42},
};

const Code39Entry* FindCode39(char c) {
    for (const auto& e : kCode39)
        if (e.ch == c) return &e;
    return nullptr;
}

// Returns null for a value outside 0-42, except -1, which finds '*'. The one caller passes a sum
// modulo 43 and uses the result without a test.
const Code39Entry* Code39ByValue(int value) {
    for (const auto& e : kCode39)
        if (e.value == value) return &e;
    return nullptr;
}

// Code 39 characters for each code 0-127.
constexpr const char* kCode39FullAscii[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "/M", "/N", "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T",
};

// Writes start character, data, optional check character and stop character, with a narrow space
// between neighbours. The check character is the sum of the values modulo 43: "A1" gives 10 + 1 =
// 11, which is 'B'.
std::string EncodeCode39(const std::string& data, bool checkSum) {
    const Code39Entry* star = FindCode39('*');
    std::string out;
    AppendNarrowWide(out, star->elements);
    out.push_back('0');
    int sum = 0;
    for (char c : data) {
        const Code39Entry* e = FindCode39(c);
        // A '*' in the data is dropped as well, because it would read as the stop character in the
        // middle of the symbol.
        if (!e || e->value < 0) continue;  // characters outside the table are skipped
        AppendNarrowWide(out, e->elements);
        out.push_back('0');
        sum += e->value;
    }
    if (checkSum) {
        AppendNarrowWide(out, Code39ByValue(sum % 43)->elements);
        out.push_back('0');
    }
    AppendNarrowWide(out, star->elements);
    return out;
}

// Full ASCII: each byte becomes its Code 39 pair; false for bytes above 127. With the Code 93
// shift characters, the prefixes $ % / + become [ ] { }.
bool ExpandFullAscii(const std::string& data, bool code93, std::string& out) {
    out.clear();
    for (char ch : data) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // A byte above 127 has no table entry. The caller then gives up the whole symbol, so what
        // `out` holds at that point is not used.
        if (c > 127) return false;
        const char* pair = kCode39FullAscii[c];
        // Only two-character entries have a prefix to replace; digits, capitals and the space
        // stand for themselves. 'a' is "+A" in Code 39 and "}A" here. A '$' in the data is "/D",
        // so it becomes "{D" and cannot be mistaken for a shift.
        if (code93 && pair[1]) {
            switch (pair[0]) {
                case '$':
                    out.push_back('[');
                    break;
                case '%':
                    out.push_back(']');
                    break;
                case '/':
                    out.push_back('{');
                    break;
                case '+':
                    out.push_back('}');
                    break;
                default:
                    out.push_back(pair[0]);
                    break;
            }
            out.push_back(pair[1]);
        } else {
            out += pair;
        }
    }
    return true;
}

// ---- Code 93 --------------------------------------------------------------------------------

// Characters of values 0-46 ('[', ']', '{', '}' are the shift characters ($), (%), (/), (+)).
constexpr char kCode93Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%[]{}";
// Indexed by the position of the character in kCode93Chars, so both tables must keep the same
// order. Each entry has six widths and therefore ends with a space, which is why no gap is added
// between characters.
constexpr const char* kCode93Widths[47] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114",
    "131211", "141111", "211113", "211212", "211311", "221112", "221211", "231111",
    "112113", "112212", "112311", "122112", "132111", "111123", "111222", "111321",
    "121122", "131121", "212112", "212211", "211122", "211221", "221121", "222111",
    "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211",
};

// The weighted sum check of Code 93: weights 1 .. maxWeight, cycling, from the rightmost value.
int Code93Check(const std::vector<int>& values, int maxWeight) {
    // For the values 10, 1 ("A1") the sum is 1*1 + 10*2 = 21. Calling again with 21 appended gives
    // 21*1 + 1*2 + 10*3 = 53, and 53 modulo 47 is 6.
    int sum = 0;
    int weight = 1;
    for (size_t i = values.size(); i-- > 0;) {
        sum += values[i] * weight;
        weight = weight == maxWeight ? 1 : weight + 1;
    }
    return sum % 47;
}

std::string EncodeCode93(const std::string& data) {
    std::vector<int> values;
    for (char c : data) {
        // strchr also finds the terminating zero, which would give the value 47 for a zero byte,
        // one past the end of the width table. Hence the test of `c` first.
        const char* p = c ? std::strchr(kCode93Chars, c) : nullptr;
        if (!p) return {};  // no element sequence for this character
        values.push_back(static_cast<int>(p - kCode93Chars));
    }
    // The order matters: the second check is computed over the data and the first check together,
    // with its own weight limit of 15.
    values.push_back(Code93Check(values, 20));
    values.push_back(Code93Check(values, 15));
    std::string out;
    AppendWidths(out, "111141");
    for (int v : values) AppendWidths(out, kCode93Widths[v]);
    // The start pattern with one more narrow bar, which closes the last space of the symbol.
    AppendWidths(out, "1111411");
    return out;
}

// ---- Code 128 -------------------------------------------------------------------------------

constexpr const char* kCode128Widths[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232",
};
// Seven widths instead of six, so that the symbol ends with a bar.
constexpr const char* kCode128Stop = "2331112";

// These values index kCode128Widths like data values do, so start codes, set changes and FNC1 go
// through the same loop and count in the check sum.
constexpr int kCode128CodeC = 99;
constexpr int kCode128CodeB = 100;
constexpr int kCode128Fnc1 = 102;
constexpr int kCode128StartA = 103;
constexpr int kCode128StartB = 104;
constexpr int kCode128StartC = 105;

int Code128SetBValue(unsigned char c) {
    // A character outside set B is encoded as value 0, the space, so the symbol is still drawn and
    // keeps its length.
    return c >= 32 && c <= 127 ? c - 32 : 0;
}

// The check value, then the widths of every value and the stop pattern.
std::string Code128Pattern(std::vector<int>& values) {
    // The start code and the first value after it both have weight 1. "A" in set B is 104, 33: 104
    // + 1*33 = 137, and 137 modulo 103 is 34. `values` must not be empty, and the check value is
    // left appended to the caller's vector.
    int sum = values[0];
    for (size_t i = 1; i < values.size(); ++i) sum += static_cast<int>(i) * values[i];
    values.push_back(sum % 103);
    std::string out;
    for (int v : values) AppendWidths(out, kCode128Widths[v]);
    AppendWidths(out, kCode128Stop);
    return out;
}

// Stays in the set of the start code for the whole text, with one exception: an odd last digit in
// set C. An empty result means that the text cannot be encoded.
std::string EncodeCode128Fixed(const std::string& data, int start) {
    std::vector<int> values{start};
    if (start == kCode128StartC) {
        size_t i = 0;
        for (; i + 1 < data.size(); i += 2)
            values.push_back(DigitAt(data, i) * 10 + DigitAt(data, i + 1));
        if (i < data.size()) {
            // Set C can only write pairs, so the last digit changes to set B. "123" becomes 105,
            // 12, 100, 19.
            values.push_back(kCode128CodeB);
            values.push_back(Code128SetBValue(static_cast<unsigned char>(data[i])));
        }
    } else {
        for (char ch : data) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (start == kCode128StartB) {
                values.push_back(Code128SetBValue(c));
            } else {
                // Bytes above 127 refuse the whole symbol in set A, whereas set B turns them into
                // spaces.
                if (c > 127) return {};  // set A has no such character
                // Set A puts the control characters after the 64 printable ones: a tab (9) has
                // value 73 and 'A' (65) has 33. Codes 96-127 are not in the set and become the
                // space.
                values.push_back(c < 32 ? c + 64 : c <= 95 ? c - 32 : 0);
            }
        }
    }
    return Code128Pattern(values);
}

struct Code128Run {
    bool digits;  // a set C run of digit pairs
    std::string text;
};

// Splits the data into set C runs of digit pairs and set B runs.
std::vector<Code128Run> SplitCode128Runs(const std::string& data) {
    // Neighbouring runs differ in kind, and set C runs have even length. Code128AutoValues relies
    // on the second, as it reads these runs two digits at a time.
    std::vector<Code128Run> runs;
    std::string pending;  // the set B run being collected
    auto closePending = [&] {
        if (!pending.empty()) runs.push_back({false, std::move(pending)});
        // A moved-from string has unspecified contents, so it is cleared before it collects the
        // next run.
        pending.clear();
    };
    size_t i = 0;
    const size_t n = data.size();
    while (i < n) {
        if (!marvane::IsAsciiDigit(data[i])) {
            pending.push_back(data[i++]);
            continue;
        }
        size_t j = i;
        while (j < n && marvane::IsAsciiDigit(data[j])) ++j;
        const size_t count = j - i;
        if (count <= 3) {
            // Up to three digits would gain little or nothing from set C, because changing to it
            // costs a symbol character of its own.
            pending.append(data, i, count);  // short digit runs stay in set B
        } else if (j < n) {
            closePending();
            const size_t even = count - count % 2;
            runs.push_back({true, data.substr(i, even)});
            // "12345A" becomes "1234" in set C and "5A" in set B; the change to set B is needed
            // for the 'A' anyway.
            pending.append(data, i + even, count - even);  // an odd digit joins the next run
        } else {
            closePending();
            if (count % 2 == 0) {
                runs.push_back({true, data.substr(i, count)});
            } else if (!runs.empty()) {
                // Here the run before is a set B run: a set C run that is not at the end is
                // followed by a non-digit, which closePending has just stored. "AB12345" becomes
                // "AB1" in set B and "2345" in set C.
                runs.back().text.push_back(data[i]);  // the first digit joins the run before
                runs.push_back({true, data.substr(i + 1, count - 1)});
            } else {
                // The whole text is one odd run of digits, so starting in set C and leaving the
                // single digit for the end is cheapest to begin with: "12345" becomes "1234" and
                // "5".
                runs.push_back({true, data.substr(i, count - 1)});
                runs.push_back({false, data.substr(j - 1, 1)});
            }
        }
        i = j;
    }
    closePending();
    return runs;
}

}  // namespace

// Returns the start code, the data values and the set changes, but neither check value nor stop
// pattern; Code128Pattern adds those. "AB12345" gives 104, 33, 34, 17, 99, 23, 45. Empty data
// gives an empty vector.
std::vector<int> Code128AutoValues(std::string_view data, bool gs1) {
    const std::vector<Code128Run> runs = SplitCode128Runs(std::string(data));
    std::vector<int> values;
    for (size_t r = 0; r < runs.size(); ++r) {
        const Code128Run& run = runs[r];
        if (r == 0) {
            values.push_back(run.digits ? kCode128StartC : kCode128StartB);
            // FNC1 directly after the start code is what marks a Code 128 symbol as GS1 data.
            if (gs1) values.push_back(kCode128Fnc1);
        } else if (run.digits != runs[r - 1].digits) {
            values.push_back(run.digits ? kCode128CodeC : kCode128CodeB);
        }
        if (run.digits) {
            for (size_t i = 0; i + 1 < run.text.size(); i += 2)
                values.push_back(DigitAt(run.text, i) * 10 + DigitAt(run.text, i + 1));
        } else {
            for (char c : run.text)
                values.push_back(gs1 && c == ' ' ? kCode128Fnc1
                                                 : Code128SetBValue(static_cast<unsigned char>(c)));
        }
    }
    return values;
}

namespace {

std::string EncodeCode128Auto(const std::string& data, bool gs1) {
    std::vector<int> values = Code128AutoValues(data, gs1);
    return Code128Pattern(values);
}

// ---- MSI, POSTNET, Codabar ------------------------------------------------------------------

// The MSI modulo 10 check digit: the digits at odd positions counted from the rightmost (which
// is one of them) form a number N, the others are summed up to S; the check digit makes the
// digit sum of 2N plus S a multiple of ten.
int MsiCheckDigit(const std::string& digits) {
    int sum = 0;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        const int d = DigitAt(digits, i);
        // Counting from the right makes the result independent of leading zeros. For "1234" the 4
        // and the 2 are doubled: 8 + 3 + 4 + 1 = 16, so the check digit is 4.
        if ((n - 1 - i) % 2 == 0) {
            // Doubling N digit by digit: the digit sum of 2N is the sum of the digit sums of
            // the doubled digits, as a carry only arises where a doubled digit has two digits.
            sum += (2 * d) / 10 + (2 * d) % 10;
        } else {
            sum += d;
        }
    }
    // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10;
}

void AppendMsiDigit(std::string& out, int digit) {
    // The four bits of the digit, highest first: a 1 is a wide bar with a narrow space, a 0 a
    // narrow bar with a wide space. 5 (0101) gives "51605160".
    for (int bit = 3; bit >= 0; --bit) out += (digit >> bit) & 1 ? "60" : "51";
}

std::string EncodeMsi(const std::string& data) {
    std::string out = "60";
    for (char c : data) AppendMsiDigit(out, c - '0');
    // The check digit is part of the bars whatever the check sum setting is, and it is not added
    // to the stored data.
    AppendMsiDigit(out, MsiCheckDigit(data));
    out += "515";
    return out;
}

// Five bars per digit, 1 = full bar.
constexpr const char* kPostnet[10] = {"11000", "00011", "00101", "00110", "01001",
                                      "01010", "01100", "10001", "10010", "10100"};

// Height carries the data, so the spaces are the same throughout. A full bar frames the digits at
// each end; digit 1 (00011) gives "A1A1A15151". The digits are encoded as given, without a check
// digit being computed.
std::string EncodePostnet(const std::string& data) {
    std::string out = "51";
    for (char c : data)
        for (int j = 0; j < 5; ++j) out += kPostnet[c - '0'][j] == '1' ? "51" : "A1";
    out += "5";
    return out;
}

// Seven elements per character, 1 = wide.
struct CodabarEntry {
    char ch;
    const char* elements;
};
constexpr CodabarEntry kCodabar[20] = {
    {'1', "0000110"}, {'2', "0001001"}, {'3', "1100000"}, {'4', "0010010"}, {'5', "1000010"},
    {'6', "0100001"}, {'7', "0100100"}, {'8', "0110000"}, {'9', "1001000"}, {'0', "0000011"},
    {'-', "0001100"}, {'$', "0011000"}, {':', "1000101"}, {'/', "1010001"}, {'.', "1010100"},
    {'+', "0010101"}, {'A', "0011010"}, {'B', "0101001"}, {'C', "0001011"}, {'D', "0001110"},
};

const char* FindCodabar(char c) {
    for (const auto& e : kCodabar)
        if (e.ch == c) return e.elements;
    return nullptr;
}

bool IsCodabarStartStop(char c) {
    return c >= 'A' && c <= 'D';
}

// Needs at least one character, as it looks at the first and the last. Start and stop characters
// in the data are kept and missing ones are supplied, so "123" is drawn as A123B.
std::string EncodeCodabar(const std::string& data) {
    std::string out;
    if (!IsCodabarStartStop(data.front())) {
        AppendNarrowWide(out, FindCodabar('A'));
        out.push_back('0');
    }
    for (char c : data) {
        const char* e = FindCodabar(c);
        // Unlike Code 39, a character outside the table refuses the whole symbol. Lower-case a-d
        // are outside it.
        if (!e) return {};  // no element sequence for this character
        AppendNarrowWide(out, e);
        out.push_back('0');
    }
    if (!IsCodabarStartStop(data.back())) AppendNarrowWide(out, FindCodabar('B'));
    return out;
}

// ---- EAN and UPC ----------------------------------------------------------------------------

// Module widths of the digits in character set A (space, bar, space, bar); set C has the same
// widths starting with a bar, set B is set C read backwards.
constexpr const char* kEanWidths[10] = {"3211", "2221", "2122", "1411", "1132",
                                        "1231", "1114", "1312", "1213", "3112"};
// Sets of digits 2-7 of EAN-13 by the first digit.
constexpr const char* kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                          "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Even (E) and odd (O) positions of UPC-E with number system 0, by the check digit.
constexpr const char* kUpcEParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                         "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};
// Sets of the five-digit add-on by its check digit.
constexpr const char* kSupp5Parity[10] = {"BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA",
                                          "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};

void AppendEanDigit(std::string& out, int digit, char set) {
    const char* w = kEanWidths[digit];
    std::string e;
    for (int i = 0; i < 4; ++i) {
        // Set A begins with a space, sets B and C with a bar. Digit 1 (2221) gives "1615" in set A
        // and "6160" in set C.
        const bool bar = (i % 2 == 0) == (set != 'A');
        e.push_back(static_cast<char>((bar ? '5' : '0') + w[i] - '1'));
    }
    // Reversing the finished elements swaps both the widths and the starting colour: digit 1
    // becomes "0616" in set B, which begins with a space like set A and so can follow the same
    // guard.
    if (set == 'B') e.assign(e.rbegin(), e.rend());
    out += e;
}

// Raises the bars of the last `count` elements to guard bars.
void RaiseToGuards(std::string& out, size_t count) {
    // Adding 16 maps '5'-'8' to 'E'-'H' with the width index unchanged; spaces are left alone.
    // `count` must not exceed the length of `out`.
    for (size_t i = out.size() - count; i < out.size(); ++i)
        if (out[i] >= '5' && out[i] <= '8') out[i] = static_cast<char>(out[i] + 16);
}

std::string EncodeEan13(const std::string& d) {
    // The first digit has no bars of its own. It is carried by the choice of sets A and B for the
    // next six digits. `d` must hold 13 digits.
    const char* parity = kEan13Parity[DigitAt(d, 0)];
    std::string out = "E0E";
    for (int i = 1; i <= 6; ++i) AppendEanDigit(out, DigitAt(d, i), parity[i - 1]);
    out += "0E0E0";
    for (int i = 7; i <= 12; ++i) AppendEanDigit(out, DigitAt(d, i), 'C');
    out += "E0E";
    return out;
}

std::string EncodeEan8(const std::string& d) {
    std::string out = "E0E";
    for (int i = 0; i < 4; ++i) AppendEanDigit(out, DigitAt(d, i), 'A');
    out += "0E0E0";
    for (int i = 4; i < 8; ++i) AppendEanDigit(out, DigitAt(d, i), 'C');
    out += "E0E";
    return out;
}

std::string EncodeUpcA(const std::string& d) {
    std::string out = "E0E";
    for (int i = 0; i < 6; ++i) {
        AppendEanDigit(out, DigitAt(d, i), 'A');
        // The first and last digits of UPC-A have bars as long as the guards. Each digit is four
        // elements, so this has to run right after the digit is appended.
        if (i == 0) RaiseToGuards(out, 4);
    }
    out += "0E0E0";
    for (int i = 6; i < 12; ++i) AppendEanDigit(out, DigitAt(d, i), 'C');
    RaiseToGuards(out, 4);
    out += "E0E";
    return out;
}

// The UPC-A number (without check digit) that six UPC-E digits stand for.
std::string ExpandUpcE(const std::string& d, char numberSystem) {
    std::string a(1, numberSystem);
    // The last digit tells where the zeros were left out. "425261" with number system 0 ends in 1,
    // so it becomes 0, 42, 1, 0000, 526: "04210000526". Each case yields 11 digits.
    switch (d[5]) {
        case '0':
        case '1':
        case '2':
            a += d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3);
            break;
        case '3':
            a += d.substr(0, 3) + "00000" + d.substr(3, 2);
            break;
        case '4':
            a += d.substr(0, 4) + "00000" + d[4];
            break;
        default:
            a += d.substr(0, 5) + "0000" + d[5];
            break;
    }
    return a;
}

std::string EncodeUpcE(const std::string& d, bool numberSystem1) {
    // The seventh digit, the check digit, has no bars of its own; it only selects the sets of the
    // six others.
    const char* parity = kUpcEParity[DigitAt(d, 6)];
    std::string out = "E0E";
    for (int i = 0; i < 6; ++i) {
        const bool even = parity[i] == 'E';
        // Even positions use set B. Number system 1 has the same table with the sets exchanged:
        // check digit 4 (EOEEOO) gives BABBAA for system 0 and ABAABB for system 1.
        AppendEanDigit(out, DigitAt(d, i), even != numberSystem1 ? 'B' : 'A');
    }
    out += "0E0E0E";
    return out;
}

// `sets` needs one letter per digit. The digits use sets A and B, which begin with a space and end
// with a bar, so "05" can stand between them and no closing guard is needed.
std::string EncodeSupplement(const std::string& d, const char* sets) {
    std::string out = "506";
    for (size_t i = 0; i < d.size(); ++i) {
        if (i > 0) out += "05";
        AppendEanDigit(out, DigitAt(d, i), sets[i]);
    }
    return out;
}

// ---- Pharmacode -----------------------------------------------------------------------------

bool ParseInt64(const std::string& digits, int64_t& value) {
    value = 0;
    for (char c : digits) {
        // Tested before multiplying, so that value * 10 + 9 cannot overflow. The largest number
        // accepted is 9223372036854775799.
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::string EncodePharmacode(const std::string& data, bool twoTrack) {
    int64_t n = 0;
    // Zero has no bars in this code, so it is refused along with numbers that are too large.
    if (!ParseInt64(data, n) || n <= 0) return {};
    std::string bars;  // generated from the last bar to the first
    while (n > 0) {
        if (twoTrack) {
            // The digits run from 1 to 3 instead of 0 to 2, so a remainder of 0 counts as 3. With
            // 7, the remainder 1 gives 'K' and leaves 2, which gives 'G' and leaves 0; read
            // backwards that is "G0K".
            switch (n % 3) {
                case 0:
                    bars.push_back('4');
                    n = (n - 3) / 3;
                    break;
                case 2:
                    bars.push_back('G');
                    n = (n - 2) / 3;
                    break;
                default:
                    bars.push_back('K');
                    n = (n - 1) / 3;
                    break;
            }
        } else if (n % 2 == 0) {
            // The same scheme in base 2 with the digits 1 (narrow) and 2 (wide). 10 gives wide,
            // leaves 4, gives wide, leaves 1, gives narrow: "40606" after reversal. These
            // characters are already in the pattern alphabet.
            bars.push_back('6');
            n = (n - 2) / 2;
        } else {
            bars.push_back('4');
            n = (n - 1) / 2;
        }
    }
    std::string out;
    for (size_t i = bars.size(); i-- > 0;) {
        out.push_back(bars[i]);
        if (i > 0) out.push_back('0');
    }
    return out;
}

// Source alphabet to pattern alphabet.
void ConvertSourceAlphabet(std::string& p) {
    // Closes the gaps in the source alphabet: bars become '4'-'7', short bars '8', '9', 'A', 'B'
    // and guard bars 'C'-'F'; spaces stay. The ranges overlap ('C' becomes 'A'), so this must be
    // applied exactly once.
    for (char& c : p) {
        if (c >= '5' && c <= '8')
            c = static_cast<char>(c - 1);
        else if (c == 'A' || c == 'B')
            c = static_cast<char>(c - 9);
        else if (c >= 'C' && c <= 'H')
            c = static_cast<char>(c - 2);
    }
}

}  // namespace

// Gives the data exactly `n` characters, as the fixed-length routines index them without a test.
// Short data gets zeros in front ("12" to 5 gives "00012"); longer data loses its end.
void Cvx1DBarcodeCore::ZeroPadData(size_t n) {
    if (data_.size() < n)
        data_.insert(0, n - data_.size(), '0');
    else
        data_.resize(n);
}

// Brings data_ into the form the symbology needs, lets its routine write the elements and converts
// them. data_ keeps the changes (filtering, padding, check digits). An empty result means nothing
// can be drawn, and then `cols` and `rows` are not set.
std::string Cvx1DBarcodeCore::Encode(int32_t& cols, int32_t& rows) {
    const int32_t type = barcodeType_;
    if (type < vxbtCode25Intlv || type > vxbtPharmacode_2T) return {};
    switch (type) {
        case vxbtCode39:
        case vxbtCode39X:
        case vxbtCode128A:
        case vxbtCode128B:
        case vxbtCode93:
        case vxbtCode93X:
        case vxbtCodeCodabar:
        case vxbtCodeEAN128A:
        case vxbtCodeEAN128B:
        case vxbtCode128:
        case vxbtGS1Code128:
            break;
        // The remaining types are numeric, so hyphens, spaces and letters are dropped rather than
        // refused; "12-34" is encoded as "1234".
        default: {
            std::string digits;
            for (char c : data_)
                if (marvane::IsAsciiDigit(c)) digits.push_back(c);
            data_ = std::move(digits);
        }
    }
    // Tested after the filter, since a text without digits ends up empty for a numeric type. The
    // Codabar routine reads the first character without checking for itself.
    if (data_.empty()) return {};

    std::string p;
    switch (type) {
        case vxbtCode25Intlv:
            p = EncodeInterleaved2of5(data_);
            break;
        case vxbtCode25Ind:
            p = EncodeIndustrial2of5(data_);
            break;
        case vxbtCode25Matrix:
            p = EncodeMatrix2of5(data_);
            break;
        case vxbtCode39:
            p = EncodeCode39(data_, checkSum_);
            break;
        case vxbtCode39X:
        case vxbtCode93X: {
            std::string expanded;
            if (!ExpandFullAscii(data_, type == vxbtCode93X, expanded)) return {};
            p = type == vxbtCode39X ? EncodeCode39(expanded, checkSum_) : EncodeCode93(expanded);
            break;
        }
        case vxbtCode128A:
            p = EncodeCode128Fixed(data_, kCode128StartA);
            break;
        case vxbtCode128B:
            p = EncodeCode128Fixed(data_, kCode128StartB);
            break;
        case vxbtCode128C:
            p = EncodeCode128Fixed(data_, kCode128StartC);
            break;
        case vxbtCode93:
            p = EncodeCode93(data_);
            break;
        case vxbtCodeMSI:
            p = EncodeMsi(data_);
            break;
        case vxbtCodePostNet:
            p = EncodePostnet(data_);
            break;
        case vxbtCodeCodabar:
            p = EncodeCodabar(data_);
            break;
        case vxbtCodeEAN8:
            // With the check sum on, the text is taken as the seven digits before the check digit;
            // otherwise its eighth digit is used as given, even if it does not match.
            if (checkSum_) {
                ZeroPadData(7);
                data_ = AppendMod10CheckDigit(data_);
            } else {
                ZeroPadData(8);
            }
            p = EncodeEan8(data_);
            break;
        case vxbtCodeEAN13:
            // A text of 13 digits is taken as complete and its last digit is not recomputed.
            if (data_.size() != 13) {
                ZeroPadData(13);
                // The padding put a zero in front of a 12-digit text and substr(1) takes it off
                // again: "400638133393" becomes "4006381333931". Without the check sum that zero
                // stays and the text's own last digit serves as the check digit.
                if (checkSum_) data_ = AppendMod10CheckDigit(std::string_view(data_).substr(1));
            }
            p = EncodeEan13(data_);
            break;
        case vxbtCodeUPC_A:
            if (checkSum_) {
                ZeroPadData(11);
                data_ = AppendMod10CheckDigit(data_);
            } else {
                ZeroPadData(12);
            }
            p = EncodeUpcA(data_);
            break;
        case vxbtCodeUPC_E0:
        case vxbtCodeUPC_E1: {
            const bool system1 = type == vxbtCodeUPC_E1;
            if (checkSum_) {
                // The check digit is the one of the UPC-A number the six digits stand for.
                ZeroPadData(6);
                const std::string upcA =
                    AppendMod10CheckDigit(ExpandUpcE(data_, system1 ? '1' : '0'));
                // Only the check digit is taken from the expanded number; the bars are made from
                // the six short digits.
                data_.push_back(upcA.back());
            } else {
                ZeroPadData(7);
            }
            p = EncodeUpcE(data_, system1);
            break;
        }
        case vxbtCodeUPC_Supp2: {
            ZeroPadData(2);
            static constexpr const char* kSets[4] = {"AA", "AB", "BA", "BB"};
            // The number modulo 4 selects the sets: "53" gives 53 % 4 = 1, so 5 is in set A and 3
            // in set B.
            p = EncodeSupplement(data_, kSets[(DigitAt(data_, 0) * 10 + DigitAt(data_, 1)) % 4]);
            // Appended after encoding, because the symbol has bars for two digits only; the check
            // digit is just added to the stored data.
            if (checkSum_) data_ = AppendAddOnCheckDigit(data_);
            break;
        }
        case vxbtCodeUPC_Supp5: {
            ZeroPadData(5);
            // Needed even with the check sum off, as the check digit selects the sets of the five
            // digits. It gets no bars itself and enters data_ only when the check sum is on.
            const std::string withCheck = AppendAddOnCheckDigit(data_);
            p = EncodeSupplement(data_, kSupp5Parity[withCheck.back() - '0']);
            if (checkSum_) data_ = withCheck;
            break;
        }
        case vxbtCodeEAN128A:
        case vxbtCodeEAN128B:
        case vxbtCodeEAN128C: {
            std::string gs1 = BuildGs1ElementString(data_, 0, ' ');
            // An empty element string leaves the text as it is, to be encoded as plain Code 128.
            if (!gs1.empty()) data_ = std::move(gs1);
            p = EncodeCode128Fixed(data_, type == vxbtCodeEAN128A   ? kCode128StartA
                                          : type == vxbtCodeEAN128B ? kCode128StartB
                                                                    : kCode128StartC);
            break;
        }
        case vxbtCode128:
            p = EncodeCode128Auto(data_, false);
            break;
        case vxbtGS1Code128: {
            std::string gs1 = BuildGs1ElementString(data_, 0, ' ');
            // Remembered before the string is moved from, and passed on so that FNC1 is written
            // only for real GS1 data. In other text a space stays a space.
            const bool isGs1 = !gs1.empty();
            if (isGs1) data_ = std::move(gs1);
            p = EncodeCode128Auto(data_, isGs1);
            break;
        }
        case vxbtITF_14:
            ZeroPadData(14);
            p = EncodeInterleaved2of5(data_);
            break;
        case vxbtPharmacode_1T:
            p = EncodePharmacode(data_, false);
            break;
        case vxbtPharmacode_2T:
            p = EncodePharmacode(data_, true);
            break;
    }
    if (p.empty()) return {};
    // The Pharmacode routine writes the pattern alphabet itself; converting it again would turn
    // its '6' into '5' and its 'G' into 'E'.
    if (type != vxbtPharmacode_1T && type != vxbtPharmacode_2T) ConvertSourceAlphabet(p);
    cols = static_cast<int32_t>(p.size());
    rows = 1;
    return p;
}

}  // namespace vexil
