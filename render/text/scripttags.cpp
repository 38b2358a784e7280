/*
 * Translates ICU's script codes and default locale into the script and language values HarfBuzz
 * takes, using two constant tables. A script code indexes its table directly and the tag found
 * becomes a HarfBuzz script. The language takes a longer path: the locale gives a key, the key a
 * row, and the row's OpenType tag a language. CtlRunShaper asks for both when it is constructed.
 * The only state that changes is the kept language, an atomic pointer that is filled under a
 * mutex.
 */
#include "render/text/scripttags.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <hb-ot.h>
#include <unicode/locid.h>

namespace vexil {
namespace {

// By ICU script code. The ISO 15924 code of the script, lower case, except where OpenType has
// its own tag (Lao, Yi, N'Ko, Vai).
// clang-format off
constexpr const char* kScriptTags[kScriptTagCount] = {
    // 0-24
    "zyyy", "zinh", "arab", "armn", "beng", "bopo", "cher", "copt", "cyrl", "dsrt", "deva",
    "ethi", "geor", "goth", "grek", "gujr", "guru", "hani", "hang", "hebr", "hira", "knda",
    "kana", "khmr", "lao ",
    // 25-49
    "latn", "mlym", "mong", "mymr", "ogam", "ital", "orya", "runr", "sinh", "syrc", "taml",
    "telu", "thaa", "thai", "tibt", "cans", "yi  ", "tglg", "hano", "buhd", "tagb", "brai",
    "cprt", "limb", "linb",
    // 50-74
    "osma", "shaw", "tale", "ugar", "hrkt", "bugi", "glag", "khar", "sylo", "talu", "tfng",
    "xpeo", "bali", "batk", "blis", "brah", "cham", "cirt", "cyrs", "egyd", "egyh", "egyp",
    "geok", "hans", "hant",
    // 75-99
    "hmng", "hung", "inds", "java", "kali", "latf", "latg", "lepc", "lina", "mand", "maya",
    "mero", "nko ", "orkh", "perm", "phag", "phnx", "plrd", "roro", "sara", "syre", "syrj",
    "syrn", "teng", "vai ",
    // 100-124
    "visp", "xsux", "zxxx", "zzzz", "cari", "jpan", "lana", "lyci", "lydi", "olck", "rjng",
    "saur", "sgnw", "sund", "moon", "mtei", "armi", "avst", "cakm", "kore", "kthi", "mani",
    "phli", "phlp", "phlv",
    // 125-149
    "prti", "samr", "tavt", "zmth", "zsym", "bamu", "lisu", "nkgb", "sarb", "bass", "dupl",
    "elba", "gran", "kpel", "loma", "mend", "merc", "narb", "nbat", "palm", "sind", "wara",
    "afak", "jurc", "mroo",
    // 150-174
    "nshu", "shrd", "sora", "takr", "tang", "wole", "hluw", "khoj", "tirh", "aghb", "mahj",
    "ahom", "hatr", "modi", "mult", "pauc", "sidd", "adlm", "bhks", "marc", "newa", "osge",
    "hanb", "jamo", "zsye",
};
// clang-format on

// clang-format off
constexpr LanguageTagRow kLanguageTags[kLanguageTagCount] = {
    {"afr", "AFK"},     {"ara", "ARA"},     {"asm", "ASM"},     {"bel", "BEL"},
    {"ben", "BEN"},     {"bod", "TIB"},     {"bul", "BGR"},     {"cat", "CAT"},
    {"ces", "CSY"},     {"che", "CHE"},     {"cop", "COP"},     {"cym", "WEL"},
    {"dan", "DAN"},     {"deu", "DEU"},     {"dzo", "DZN"},     {"ell", "ELL"},
    {"eng", "ENG"},     {"est", "ETI"},     {"eus", "EUQ"},     {"fas", "FAR"},
    {"fin", "FIN"},     {"fra", "FRA"},     {"gle", "GAE"},     {"guj", "GUJ"},
    {"hau", "HAU"},     {"heb", "IWR"},     {"hin", "HIN"},     {"hrv", "HRV"},
    {"hun", "HUN"},     {"hye", "HYE"},     {"ind", "IND"},     {"ita", "ITA"},
    {"jpn", "JAN"},     {"kan", "KAN"},     {"kas", "KSH"},     {"khm", "KHM"},
    {"kok", "KOK"},     {"kor", "KOR"},     {"mal", "MLR"},     {"mar", "MAR"},
    {"mlt", "MTS"},     {"mni", "MNI"},     {"mon", "MNG"},     {"nep", "NEP"},
    {"ori", "ORI"},     {"pol", "PLK"},     {"por", "PTG"},     {"pus", "PAS"},
    {"ron", "ROM"},     {"rus", "RUS"},     {"san", "SAN"},     {"sin", "SNH"},
    {"slk", "SKY"},     {"snd", "SND"},     {"slv", "SLV"},     {"spa", "ESP"},
    {"sqi", "SQI"},     {"srp", "SRB"},     {"swe", "SVE"},     {"syr", "SYR"},
    {"tam", "TAM"},     {"tel", "TEL"},     {"tha", "THA"},     {"tur", "TRK"},
    {"urd", "URD"},     {"yid", "JII"},     {"zho", "ZHS"},     {"zho_CHN", "ZHS"},
    {"zho_HKG", "ZHS"}, {"zho_MAC", "ZHT"}, {"zho_SGP", "ZHS"}, {"zho_TWN", "ZHT"},
};
// clang-format on

// A four-letter tag from up to four characters, padded with spaces.
hb_tag_t TagOf(const char* text) {
    // Starting from spaces supplies the padding: "ENG" becomes 'E', 'N', 'G', ' '. The array has
    // no terminator, so it is not a C string.
    char t[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i]; ++i) t[i] = text[i];
    return HB_TAG(t[0], t[1], t[2], t[3]);
}

// Null means "not known yet", which is also how a locale without a language looks.
std::atomic<hb_language_t> g_shapingLanguage{nullptr};

// The function-local static is built on first use, so the lock is ready even for a caller that
// runs during static initialisation.
std::mutex& ShapingLanguageLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

const char* ScriptCodeTag(int scriptCode) {
    if (scriptCode < 0 || scriptCode >= kScriptTagCount) return nullptr;
    return kScriptTags[scriptCode];
}

hb_script_t ScriptCodeToHbScript(int scriptCode) {
    const char* tag = ScriptCodeTag(scriptCode);
    // HarfBuzz maps the OpenType form back to its own script value: code 25 gives "latn" and then
    // HB_SCRIPT_LATIN. HB_SCRIPT_INVALID is 0, which ShapeRange takes as the request to guess the
    // script from the text.
    return tag ? hb_ot_tag_to_script(TagOf(tag)) : HB_SCRIPT_INVALID;
}

const LanguageTagRow& GetLanguageTagRow(int row) {
    // There is no range check here: the row must be 0 to kLanguageTagCount - 1. The reference
    // stays valid, as the table is constant.
    return kLanguageTags[row];
}

std::string DefaultLocaleLanguageKey() {
    const icu::Locale& locale = icu::Locale::getDefault();
    std::string key = locale.getISO3Language();
    // Chinese needs the country because its rows differ in tag: zh_TW gives "zho_TWN" and so
    // "ZHT", while zh_CN gives "zho_CHN" and "ZHS".
    if (key == "zho") {
        key += '_';
        key += locale.getISO3Country();
    }
    return key;
}

std::optional<int> LocaleLanguageTagIndex() {
    const std::string key = DefaultLocaleLanguageKey();
    for (int i = 0; i < kLanguageTagCount; ++i)
        if (key == kLanguageTags[i].localeKey) return i;
    return std::nullopt;
}

hb_language_t LanguageTagToHbLanguage(std::optional<int> row) {
    // The test asks whether a row is present, not whether it is nonzero, so row 0 ("afr") counts
    // as found.
    return hb_ot_tag_to_language(row ? TagOf(kLanguageTags[*row].otTag)
                                     : HB_OT_TAG_DEFAULT_LANGUAGE);
}

hb_language_t GetShapingLanguage() {
    // Fast path without the lock; the acquire pairs with the release store below.
    hb_language_t language = g_shapingLanguage.load(std::memory_order_acquire);
    if (language) return language;
    std::lock_guard<std::mutex> guard(ShapingLanguageLock());
    // Another thread may have stored the language while this one waited for the lock. Relaxed
    // order is enough, since the mutex already orders the two.
    language = g_shapingLanguage.load(std::memory_order_relaxed);
    if (!language) {
        language = LanguageTagToHbLanguage(LocaleLanguageTagIndex());
        if (language) g_shapingLanguage.store(language, std::memory_order_release);
    }
    return language;
}

void ResetShapingLanguage() {
    // The lock is not taken, so a GetShapingLanguage call in progress could store the old language
    // again afterwards. A CtlRunShaper that already exists keeps the language it read in its
    // constructor.
    g_shapingLanguage.store(nullptr, std::memory_order_release);
}

}  // namespace vexil
