// Language texts by number. Every text shown to a user is looked up by its numeric id in the
// texts of the current UI language. The texts of a language come from the language file
// "vx7srv" + code + ".lang" in the "lang/" folder beside the module (or beside the module
// itself): lines of id=text, where "\n", "\r" and "\\" in a text stand for a line feed, a
// carriage return and a backslash.
//
// The module's initialisation chooses the flavour at run time: the desktop component starts in
// the language of the user's locale and gives an empty text for an id the language lacks; the
// server library starts in Simplified Chinese and throws "ID=%d language text can't be found.".
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace marvane {

// One supported UI language.
struct LangEntry {
    uint16_t langId;      // LANGID: primary language in the low 10 bits, sublanguage above
    const char* code;     // "en", "chs", ... (the language file's name part)
    int32_t codePage;     // the language's legacy code page
    const char* charset;  // its charset name
};

// The 11 languages in their fixed order ("en" first, "chs" second, ...), then an end entry with
// LANGID 0 and null texts.
const LangEntry* GetLanguageTable();
// The entry for `langId`: the first with that LANGID, else the last with the same primary
// language (LANGID & 0x3FF), else the first entry ("en").
const LangEntry& ChooseLanguageEntry(uint16_t langId);

// The LANGID of a POSIX locale name ("zh_CN.UTF-8", "pt_BR", "de", "C"): 0 when the name is
// empty or its language is unknown; "C" and "POSIX" are US English.
uint16_t LangIdFromLocaleName(std::string_view name);
// The LANGID of the user's locale: the override when one is set, else the first non-empty of
// LC_ALL, LC_MESSAGES and LANG; US English (0x409) when none gives a language.
uint16_t GetUserLocaleLangId();
// Overrides the user's locale (configuration); 0 removes the override.
void SetUserLocaleLangIdOverride(uint16_t langId);

// What GetLangText does for an id that has no text.
enum class MissingLangTextPolicy { EmptyText, Throw };
void SetMissingLangTextPolicy(MissingLangTextPolicy policy);
MissingLangTextPolicy GetMissingLangTextPolicy();

enum class LanguageFlavour {
    Desktop,  // starts in the user's language; a missing id gives an empty text
    Server,   // starts in "chs"; a missing id throws; the language's code page becomes the
              // process's legacy code page
};

// Chooses the flavour, empties the texts and loads the first language (falling back to "en").
// Throws CvxException "Failed to initialize lang resource." when no language can be loaded.
void InitLanguageTexts(LanguageFlavour flavour);
// Empties the texts; no language is current afterwards.
void ReleaseLangTexts();

// After a language was loaded, its texts 29064 and 29073 become the default boolean words; after
// the UI language changed, the Chinese numerals follow it (traditional exactly for 0x404).

// Switches the UI language (0: the user's locale). True when the language is current already or
// was loaded; `changed` (optional) tells whether another language was loaded. A language that
// fails to load is reported (ShowErrorMessageBox) and the previous language stays with its texts;
// "en" is tried instead unless the chosen or the current language is "en".
bool SetUiLanguage(uint16_t langId, bool* changed = nullptr);
// Loads the texts of one language and makes it current. False when its file is missing or
// malformed; the failure is reported and the previous texts stay.
bool LoadLanguage(const LangEntry& entry);

// The text of `id` in the current UI language, copied under the language lock. An id without a
// text gives an empty text or throws CvxException "ID=%d language text can't be found.",
// depending on the missing-text policy.
std::u16string GetLangText(int id);
// As GetLangText, into the caller's string.
void LoadLangText(int id, std::u16string& out);
// The text of `id`, or `fallback` when the current language gives none or an empty one,
// whatever the missing-text policy: the texts of failure reports, which never throw.
std::u16string GetLangTextOr(int id, std::u16string_view fallback);
// Puts a text into the texts of the current language (tests and modules use it).
void SetLangText(int id, const std::u16string& text);

// The current language's LANGID (0 before a language is loaded).
uint16_t GetUiLangId();
// The LANGID asked for last (0xFFFF before any), the user's locale's when 0 was asked for.
uint16_t GetRequestedLangId();
// True when the current language's code page is 936.
bool IsSimpleChineseLanguage();

// The folder that stands for the module's folder when language files are looked for (its "lang/"
// sub-folder first, then "vexil/lang/", where an installed library keeps them in its library
// folder, then the folder itself); empty (the default) means the module's own folder.
void SetLanguageFolder(const std::u16string& folder);

// Reads the lines of a language file into `texts` (later lines win). False with `error` set to
// "LoadLangData SplitNameValueText failed: <line>" at the first line without "=".
bool ParseLangFileText(const std::u16string& text, std::map<int, std::u16string>& texts,
                       std::u16string& error);

// The lock that guards the texts and the current language.
std::recursive_mutex& LanguageTextLock();

}  // namespace marvane
