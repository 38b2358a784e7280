// Script and language tags of the shaper: the script table against ICU's own script codes, and
// the language row of ICU's default locale.
#include <gtest/gtest.h>

#include <hb-ot.h>
#include <hb.h>
#include <unicode/locid.h>
#include <unicode/uscript.h>

#include <cctype>
#include <string>

#include "render/text/scripttags.h"

using namespace vexil;

TEST(ScriptTags, CodesToShaperScripts) {
    struct Case {
        int code;
        hb_script_t script;
    } cases[] = {
        {17, HB_SCRIPT_HAN},   {24, HB_SCRIPT_LAO},      {41, HB_SCRIPT_YI},
        {25, HB_SCRIPT_LATIN}, {2, HB_SCRIPT_ARABIC},    {87, HB_SCRIPT_NKO},
        {99, HB_SCRIPT_VAI},   {175, HB_SCRIPT_INVALID}, {-1, HB_SCRIPT_INVALID},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptCodeToHbScript(c.code), c.script) << c.code;
}

// The table is ICU's short script name in lower case, except for the four scripts whose
// OpenType tag differs from their ISO 15924 code.
TEST(ScriptTags, TableAgreesWithIcu) {
    for (int code = 0; code < kScriptTagCount; ++code) {
        std::string icu = uscript_getShortName(static_cast<UScriptCode>(code));
        for (char& ch : icu) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string expected = icu;
        if (code == USCRIPT_LAO) expected = "lao ";
        if (code == USCRIPT_YI) expected = "yi  ";
        if (code == USCRIPT_NKO) expected = "nko ";
        if (code == USCRIPT_VAI) expected = "vai ";
        EXPECT_EQ(ScriptCodeTag(code), expected) << "code " << code << ", ICU " << icu;
    }
    EXPECT_EQ(ScriptCodeTag(kScriptTagCount), nullptr);
}

TEST(ScriptTags, LanguageRowOfTheDefaultLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    struct Case {
        const char* locale;
        const char* tag;  // null: no row
        const char* language;
    } cases[] = {
        {"en_US", "ENG", "en"},      {"zh_TW", "ZHT", "zh-hant"},
        {"zh_HK", "ZHS", "zh-hans"},  // Hong Kong maps to simplified Chinese
        {"zh", nullptr, nullptr},     // Chinese without a country matches no row
        {"nl_NL", nullptr, nullptr},  // no row for Dutch
        {"ml_IN", "MLR", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
        std::optional<int> row = LocaleLanguageTagIndex();
        if (!c.tag) {
            EXPECT_FALSE(row.has_value());
            EXPECT_EQ(LanguageTagToHbLanguage(row), nullptr);
            continue;
        }
        ASSERT_TRUE(row.has_value()) << DefaultLocaleLanguageKey();
        EXPECT_STREQ(GetLanguageTagRow(*row).otTag, c.tag);
        hb_language_t language = LanguageTagToHbLanguage(row);
        EXPECT_NE(language, nullptr);
        if (c.language) {
            EXPECT_EQ(language, hb_language_from_string(c.language, -1));
        }
    }
    // The kept shaping language: a locale without a row gives none and is asked again.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("nl_NL"), status);
    ResetShapingLanguage();
    EXPECT_EQ(GetShapingLanguage(), nullptr);
    icu::Locale::setDefault(icu::Locale("zh_TW"), status);
    EXPECT_EQ(GetShapingLanguage(), hb_language_from_string("zh-Hant", -1));
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(GetShapingLanguage(), hb_language_from_string("zh-Hant", -1));  // kept

    icu::Locale::setDefault(saved, status);
    ResetShapingLanguage();
}
