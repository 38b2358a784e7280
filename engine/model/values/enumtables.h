// Enumeration name tables: each enumerated property of the object model is written in a template
// by name, and each value has a display text (a language text) that the designer shows. The
// tables themselves are constant data (engine/model/values/enumnames.h); this header holds their types
// and the look-ups, which take no lock and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexil {

struct EnumItem {
    int32_t value;
    const char16_t* name;   // template name; static text, never copied or freed
    int32_t displayTextId;  // language text shown for the value

    // The language text of displayTextId in the current UI language. A text that the language
    // lacks gives what the language module's missing-text policy says (empty text or exception).
    std::u16string GetDisplayText() const;
};

struct EnumTable {
    const char* enumName;  // "VXUnit"; "ChartVar" for the chart variable names
    const EnumItem* items;
    int32_t count;

    const EnumItem* begin() const { return items; }
    const EnumItem* end() const { return items + count; }
};

// Checks every table: within a table no value, no name (ignoring ASCII case) and no display text
// id occurs twice, and names are made of ASCII letters, digits, "_" and "-". Throws
// marvane::CmvException naming the first broken table. The tables are constant, so calling this
// again gives the same result.
void InitEnumTables();

// The template name of the first entry with `value`, or null.
const char16_t* LookupEnumName(int32_t value, const EnumTable& table);

// True with the value of the first entry whose name equals `name` when only the ASCII letters
// A-Z/a-z are compared without case; false (value unchanged) otherwise.
bool LookupEnumValue(std::u16string_view name, int32_t& value, const EnumTable& table);

// The display text of the first entry with `value`; nothing when no entry has the value.
std::optional<std::u16string> FindEnumDisplayText(int32_t value, const EnumTable& table);

// True with the value of the first entry whose display text equals `text` exactly.
bool FindEnumValueByDisplayText(std::u16string_view text, int32_t& value, const EnumTable& table);

// The names of all entries, in table order, that share at least one bit with `bits`, joined by
// "|"; entries of value 0 never appear; 0 gives the empty text. No brackets.
std::u16string BuildBitSetText(const EnumTable& table, int32_t bits);

// Reads a bracketed set text "[name|name]": the first and the last character are dropped
// (whatever they are), the rest is cut at every "|" and each piece is looked up with
// LookupEnumValue; the values are OR-ed. "[]" gives 0. False (value unchanged) when a piece is not
// listed or the text is shorter than two characters.
bool ParseBitSetText(const EnumTable& table, std::u16string_view text, int32_t& value);

}  // namespace vexil
