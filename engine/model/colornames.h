// Colour texts of templates: a colour name of the colour-name table, or hexadecimal digits of the
// 0x00BBGGRR value. The colour-name table itself belongs to the drawing layer, which registers
// its lookups here at start-up; until then only hexadecimal texts are read and written.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// Looks a colour name up (exact, case-sensitive); true with the colour when listed.
using ColorNameLookup = bool (*)(const char* name, uint32_t& colour);

// Installs the lookup of the colour-name table (once, at start-up; null removes it).
void SetColorNameLookup(ColorNameLookup lookup);

// Finds the name of a colour in the colour-name table; null when the colour has no name.
using ColorTextLookup = const char* (*)(uint32_t colour);

// Installs the reverse lookup of the colour-name table (once, at start-up; null removes it).
void SetColorTextLookup(ColorTextLookup lookup);

// The template writer's colour text: the colour's name when the table lists it, else eight
// upper-case hexadecimal digits of the 0x00BBGGRR value.
std::u16string ColorToTemplateText(uint32_t colour);

// The template reader's colour parser: the text is narrowed to single bytes; a listed name gives
// its colour; any other text is read as a hexadecimal number the way the C library's signed
// conversion reads it (leading blanks and a sign accepted, reading stops at the first other
// character, no digits give 0, values beyond the signed 32-bit range give its limit).
uint32_t ParseColorName(const char16_t* text);

}  // namespace vexil
