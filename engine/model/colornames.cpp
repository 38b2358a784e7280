/*
 * Converts colours to and from template text through two process-wide lookup pointers, with
 * hexadecimal digits as the fallback. The pointers are atomic, so one thread may install a lookup
 * while another reads it.
 */
#include "engine/model/colornames.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/strings.h"

namespace vexil {

namespace {
std::atomic<ColorNameLookup> g_lookup{nullptr};
std::atomic<ColorTextLookup> g_textLookup{nullptr};
}  // namespace

void SetColorTextLookup(ColorTextLookup lookup) {
    g_textLookup.store(lookup);
}

std::u16string ColorToTemplateText(uint32_t colour) {
    // Loaded once into a local, so the pointer tested is the one called.
    if (ColorTextLookup lookup = g_textLookup.load())
        if (const char* name = lookup(colour)) return marvane::AsciiToUtf16(name);
    return marvane::IntToHexString(colour, 8);
}

void SetColorNameLookup(ColorNameLookup lookup) {
    g_lookup.store(lookup);
}

uint32_t ParseColorName(const char16_t* text) {
    std::string narrow = marvane::Utf16ToAscii(text);
    uint32_t colour = 0;
    if (ColorNameLookup lookup = g_lookup.load(); lookup && lookup(narrow.c_str(), colour))
        return colour;
    long value = std::strtol(narrow.c_str(), nullptr, 16);
    // Matters where long has 64 bits: "80000000" is cut to 0x7FFFFFFF.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

}  // namespace vexil
