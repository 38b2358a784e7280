// The scrambled template form ("_WR7_" and the older "_WR_"): the constants shared by the
// template reader and writer, the text transformations in both directions, and the dictionary of
// short key codes.
//
// A scrambled document is a compact plain JSON text that went through four changes:
//   1. every property key listed in the key dictionary is replaced by its short code;
//   2. runs of JSON punctuation and the words true/false are replaced by single code
//      characters (a literal code character or escape mark is preceded by the escape mark);
//   3. printable ASCII characters go through a substitution table, the other units through an
//      exclusive-or mask;
//   4. pairs of body characters are exchanged, the list of pairs is written in front of the body.
// The constants below are frozen: a scrambled template is only readable with the constants that
// wrote it. Never change them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// Markers of the two scrambled forms (format version 7 and 6).
inline constexpr char16_t kScrambleMarker7[] = u"_WR7_";
inline constexpr char16_t kScrambleMarker6[] = u"_WR_";

// One exchange of two body positions.
struct VXScrambleSwap {
    int32_t x = 0;
    int32_t y = 0;
};

// Restores the compact plain JSON text (keys still coded) from a scrambled text that starts with
// the marker of `formatVersion` (7: "_WR7_", 6: "_WR_"). Throws CvxException of language text
// 26502 when the text does not have the scrambled form (missing marker, a broken swap list, a
// swap position outside the body, an escape mark at the very end).
std::u16string UnscrambleTemplateText(std::u16string_view text, int formatVersion);

// The scrambled form (version 7) of a compact plain JSON text whose keys are already coded.
// Every swap position must lie inside the scrambled body (CvxException 26502 otherwise).
std::u16string ScrambleTemplateText(std::u16string_view plain,
                                    const std::vector<VXScrambleSwap>& swaps);

// The body that ScrambleTemplateText writes for `plain`, before its swaps (what the swap
// positions point into).
std::u16string ScrambledBody(std::u16string_view plain);
// Its length.
size_t ScrambledBodyLength(std::u16string_view plain);

// Key dictionary. The property name of a short code, or null when `code` is not a code.
const char16_t* ExpandTemplateKeyCode(std::u16string_view code);
// The short code of a property name, or null when the name is not listed.
const char16_t* FindTemplateKeyCode(std::u16string_view name);

// Read access to the dictionary (sorted by code) for tests and tools.
struct VXTemplateKeyCode {
    std::u16string_view code;
    std::u16string_view name;
};
size_t TemplateKeyDictionarySize();
const VXTemplateKeyCode& TemplateKeyDictionaryEntry(size_t index);

}  // namespace vexil
