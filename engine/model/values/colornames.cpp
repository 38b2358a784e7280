/*
 * Translates between 0x00BBGGRR colour values and their texts by scanning one constant table from
 * the front. There are two text forms, each with a writer and a reader: the template form falls
 * back to hexadecimal digits, the display form to "RGB(...)". Both writers and both readers try
 * the names first, so the numeric form is reached only when no name fits. The functions share
 * nothing but constant tables and can be called in any order.
 */
#include "engine/model/values/colornames.h"

#include <string>
#include <vector>

#include "core/strings.h"

namespace vexil {

namespace {

// Red sits in the low byte, so 0x000080 is Maroon and 0x800000 is Navy. Values and names are each
// unique, which lets a name written for a colour be read back to the same colour. A new entry must
// keep that, since the look-ups stop at the first match.
constexpr ColorNameEntry kColorNames[] = {
    {0x000000, u"Black"},  {0x000080, u"Maroon"},  {0x008000, u"Green"}, {0x008080, u"Olive"},
    {0x800000, u"Navy"},   {0x800080, u"Purple"},  {0x808000, u"Teal"},  {0xA0A0A0, u"Gray"},
    {0xC0C0C0, u"Silver"}, {0x0000FF, u"Red"},     {0x00FF00, u"Lime"},  {0x00FFFF, u"Yellow"},
    {0xFF0000, u"Blue"},   {0xFF00FF, u"Fuchsia"}, {0xFFFF00, u"Aqua"},  {0xC1C1C1, u"LtGray"},
    {0x808080, u"DkGray"}, {0xFFFFFF, u"White"},
};

// Windows' default colours of the display elements, by COLOR_* index (0x00BBGGRR).
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8,  // 0 COLOR_SCROLLBAR
    0x000000,  // 1 COLOR_BACKGROUND
    0xD1B499,  // 2 COLOR_ACTIVECAPTION
    0xDBCDBF,  // 3 COLOR_INACTIVECAPTION
    0xF0F0F0,  // 4 COLOR_MENU
    0xFFFFFF,  // 5 COLOR_WINDOW
    0x646464,  // 6 COLOR_WINDOWFRAME
    0x000000,  // 7 COLOR_MENUTEXT
    0x000000,  // 8 COLOR_WINDOWTEXT
    0x000000,  // 9 COLOR_CAPTIONTEXT
    0xB4B4B4,  // 10 COLOR_ACTIVEBORDER
    0xFCF7F4,  // 11 COLOR_INACTIVEBORDER
    0xABABAB,  // 12 COLOR_APPWORKSPACE
    0xFF9933,  // 13 COLOR_HIGHLIGHT
    0xFFFFFF,  // 14 COLOR_HIGHLIGHTTEXT
    0xF0F0F0,  // 15 COLOR_BTNFACE
    0xA0A0A0,  // 16 COLOR_BTNSHADOW
    0x6D6D6D,  // 17 COLOR_GRAYTEXT
    0x000000,  // 18 COLOR_BTNTEXT
    0x000000,  // 19 COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // 20 COLOR_BTNHIGHLIGHT
    0x696969,  // 21 COLOR_3DDKSHADOW
    0xE3E3E3,  // 22 COLOR_3DLIGHT
    0x000000,  // 23 COLOR_INFOTEXT
    0xE1FFFF,  // 24 COLOR_INFOBK
    0x000000,  // 25 (no display element)
    0xCC6600,  // 26 COLOR_HOTLIGHT
    0xEAD1B9,  // 27 COLOR_GRADIENTACTIVECAPTION
    0xF2E4D7,  // 28 COLOR_GRADIENTINACTIVECAPTION
    0xFF9933,  // 29 COLOR_MENUHILIGHT
    0xF0F0F0,  // 30 COLOR_MENUBAR
};

// The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
// return, whatever the locale.
bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The result is -1 for any other character, the terminating zero included, and that is what ends
// the digit loop of ReadHexColor.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number the way the C library's unsigned conversion reads it into a 32-bit
// value: blanks, a sign, "0x" only when a digit follows, digits up to the first other character.
uint32_t ReadHexColor(const char* p) {
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The tests run left to right, so p[2] is read only once p[1] is known not to be the
    // terminator. For "0xg" the prefix is not skipped: the 0 is read as a digit and reading stops
    // at the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    uint64_t value = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        value = value * 16 + static_cast<uint64_t>(d);
        // Testing after each digit keeps the 64-bit value from wrapping, as it is at most
        // 0xFFFFFFFF before the next multiplication. "100000000" passes the limit at its ninth
        // digit.
        if (value > UINT32_MAX) {
            return UINT32_MAX;  // beyond 32 bits, whatever the sign
        }
    }
    uint32_t v = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps, so "-1" gives 0xFFFFFFFF.
    return negative ? 0u - v : v;
}

}  // namespace

const ColorNameTable kVXColorNames{kColorNames,
                                   static_cast<int32_t>(sizeof kColorNames / sizeof *kColorNames)};

const char16_t* GetColorName(uint32_t colour) {
    // All 32 bits are compared, so a system colour such as 0x80000005 finds no name.
    for (const auto& e : kVXColorNames)
        if (e.value == colour) return e.name;
    return nullptr;
}

bool LookupColorName(const char* name, uint32_t& colour, const ColorNameTable& table) {
    if (!name) return false;
    for (const auto& e : table)
        if (marvane::StrEqualAscii(e.name, name)) {
            colour = e.value;
            return true;
        }
    return false;
}

void FormatRgbText(uint32_t colour, std::u16string& text) {
    // The lowest byte comes first: 0x0080FF gives "RGB(255,128,000)". The high byte does not reach
    // the text.
    text = marvane::StringFormat("RGB(%.3d,%.3d,%.3d)", static_cast<int>(colour & 0xFF),
                                 static_cast<int>((colour >> 8) & 0xFF),
                                 static_cast<int>((colour >> 16) & 0xFF));
}

std::u16string ColorToDisplayText(uint32_t colour) {
    if (const char16_t* name = GetColorName(colour)) return name;
    std::u16string text;
    FormatRgbText(colour, text);
    return text;
}

std::u16string ColorToTemplateText(uint32_t colour) {
    if (const char16_t* name = GetColorName(colour)) return name;
    return marvane::IntToHexString(colour, 8);
}

uint32_t ParseColorName(const char16_t* text) {
    std::string narrow = marvane::Utf16ToAscii(text);
    uint32_t colour = 0;
    // Names must be tried before digits because several begin with a hexadecimal digit: "Black"
    // read as a number would stop at the l and give 0xB. This is also what "black" gives, since
    // its case does not match.
    if (LookupColorName(narrow.c_str(), colour)) return colour;
    return ReadHexColor(narrow.c_str());
}

uint32_t ParseColorDisplayText(const char16_t* text) {
    if (!text) return 0;
    for (const auto& e : kVXColorNames)
        if (marvane::StrEqualNoCase(e.name, text)) return e.value;
    std::u16string_view t(text);
    // The shortest text with three fields, "RGB(1,2,3)", has 10 characters. The check also
    // guarantees that the substr and back calls below have characters to work on.
    if (t.size() < 10) return 0;
    if (!marvane::EqualAsciiNoCase(t.substr(0, 4), u"RGB(") || t.back() != u')') return 0;
    // Four leading characters and the closing parenthesis go, five in all: "RGB(1,2,3)" leaves
    // "1,2,3".
    std::u16string inner(t.substr(4, t.size() - 5));
    std::vector<std::u16string> fields;
    marvane::SplitText(inner.c_str(), u',', fields);
    // Dropping empty fields before counting lets "RGB(1,,2,3)" pass with three fields, while
    // "RGB(1,2,,)" has two and gives 0.
    std::erase_if(fields, [](const std::u16string& f) { return f.empty(); });
    if (fields.size() != 3) return 0;
    uint32_t colour = 0;
    for (int i = 0; i < 3; ++i) {
        // The mask wraps instead of clamping: 256 becomes 0 and -1 becomes 255.
        uint32_t component = static_cast<uint32_t>(marvane::StrToInt(fields[i].c_str())) & 0xFF;
        colour |= component << (8 * i);
    }
    return colour;
}

void EnumColorNames(void* context, ColorNameCallback callback) {
    if (!callback) return;
    // The name is a temporary string that ends with the call, so a callback that keeps it must
    // copy it.
    for (const auto& e : kVXColorNames) callback(context, e.value, std::u16string(e.name));
}

uint32_t GetSystemColor(int index) {
    constexpr int count = static_cast<int>(sizeof kSystemColors / sizeof *kSystemColors);
    // The index is expected without the system-colour bit; 0x80000005 passed as an int is negative
    // and gives 0. As 0 is also the black of valid entries such as 7, the result does not tell
    // whether the index exists.
    if (index < 0 || index >= count) return 0;
    return kSystemColors[index];
}

}  // namespace vexil
