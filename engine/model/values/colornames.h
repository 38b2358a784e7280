// The named colour table and the colour texts of templates and property grids. Colours are
// 0x00BBGGRR values; a value with the high bit set is a system colour (0x80000000 | COLOR_* index),
// as templates made on Windows store them. The table is constant data, so every function here
// takes no lock and may run on any thread. Nothing here throws: texts that cannot be read give 0.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

struct ColorNameEntry {
    uint32_t value;
    const char16_t* name;  // static text, never copied or freed
};

struct ColorNameTable {
    const ColorNameEntry* items;
    int32_t count;

    const ColorNameEntry* begin() const { return items; }
    const ColorNameEntry* end() const { return items + count; }
};

// The 18 named colours in their fixed order ("Black", "Maroon", ... "White"). "Gray" is 0xA0A0A0
// and "DkGray" 0x808080; "LtGray" is 0xC1C1C1, one step above "Silver".
extern const ColorNameTable kVXColorNames;

// The name of the first entry with `colour`; null when the colour has no name.
const char16_t* GetColorName(uint32_t colour);

// True with the colour of the first entry whose name equals `name` exactly (case-sensitive);
// false (colour unchanged) otherwise, also for a null name.
bool LookupColorName(const char* name, uint32_t& colour,
                     const ColorNameTable& table = kVXColorNames);

// "RGB(rrr,ggg,bbb)": red, green and blue as three zero-padded decimal digits each.
void FormatRgbText(uint32_t colour, std::u16string& text);

// The property grid's colour text: the colour's name, else FormatRgbText.
std::u16string ColorToDisplayText(uint32_t colour);

// The template writer's colour text: the colour's name, else the whole 32-bit value as eight
// upper-case hexadecimal digits. ParseColorName reads every such text back to the same value.
std::u16string ColorToTemplateText(uint32_t colour);

// The template reader's colour parser. The text is narrowed to single bytes (the low byte of each
// unit); a table name (exact case) gives its colour. Any other text is read as a hexadecimal
// number: leading blanks, an optional sign and an optional "0x" are accepted, reading stops at the
// first other character, a text without digits gives 0. The digits are read as an unsigned 32-bit
// value (a minus sign negates it modulo 2^32); a number beyond 32 bits gives 0xFFFFFFFF.
uint32_t ParseColorName(const char16_t* text);

// The property grid's colour parser: null gives 0; a table name with any case of its ASCII letters
// gives its colour; otherwise the text must be at least 10 characters, "RGB(" (any case) ... ")",
// with exactly three fields between the parentheses once empty fields are skipped. Each field is
// an optional minus sign and decimal digits up to the first other character (a leading blank
// reads as 0), taken modulo 256; the result is red | green << 8 | blue << 16. Anything else is 0.
uint32_t ParseColorDisplayText(const char16_t* text);

// Calls `callback` once per table entry in table order (colour drop-down lists).
using ColorNameCallback = void (*)(void* context, uint32_t colour, const std::u16string& name);
void EnumColorNames(void* context, ColorNameCallback callback);

// The Windows default colour of a COLOR_* display element (0 COLOR_SCROLLBAR to 30 COLOR_MENUBAR);
// 0 for an index the system does not define.
uint32_t GetSystemColor(int index);

// The colour without its high byte, for solid brushes of colour swatches.
inline uint32_t ColorToGdiColor(uint32_t colour) {
    return colour & 0xFFFFFF;
}

}  // namespace vexil
