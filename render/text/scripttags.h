// The script and language that the text shaper is told: OpenType script tags by ICU script
// code, and the OpenType language system tag of ICU's default locale.
//
// Failure rules: nothing here throws; an unknown script code gives no script, a locale without
// a row of the language table gives no language.
#pragma once

#include <optional>
#include <string>

#include <hb.h>

namespace vexil {

// The number of ICU script codes the tag table covers (0 .. kScriptTagCount - 1).
inline constexpr int kScriptTagCount = 175;
// The OpenType script tag of an ICU script code, lower case and padded with spaces ("latn",
// "lao "); null for a code outside the table.
const char* ScriptCodeTag(int scriptCode);
// The shaper's script for an ICU script code; HB_SCRIPT_INVALID for codes outside the table.
hb_script_t ScriptCodeToHbScript(int scriptCode);

// The number of rows of the language table.
inline constexpr int kLanguageTagCount = 72;
struct LanguageTagRow {
    const char* localeKey;  // ISO 639-2 language, or "zho_" with an ISO 3166 alpha-3 country
    const char* otTag;      // OpenType language system tag, without padding
};
const LanguageTagRow& GetLanguageTagRow(int row);
// The key of ICU's default locale: its three-letter language, for Chinese followed by "_" and
// the three-letter country.
std::string DefaultLocaleLanguageKey();
// The row whose key equals the default locale's key, or none.
std::optional<int> LocaleLanguageTagIndex();
// The shaper's language for a row's OpenType tag; for none the language of the empty tag (no
// particular language, null).
hb_language_t LanguageTagToHbLanguage(std::optional<int> row);

// The process's shaping language, from ICU's default locale on first use and kept; a null
// result (no row) is computed again on the next call. Thread-safe.
hb_language_t GetShapingLanguage();
// Forgets the kept shaping language so that the next call computes it again. Only while no
// thread shapes (tests, a changed default locale before any report runs).
void ResetShapingLanguage();

}  // namespace vexil
