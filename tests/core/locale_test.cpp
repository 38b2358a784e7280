// Locale data read from ICU: separators, currency, names, layouts and collation.
#include <gtest/gtest.h>

#include "core/encodings.h"
#include "core_test_util.h"
#include "platform/locale.h"

using vexil::platform::LocaleInfo;
using vxtest::U8;

TEST(LocaleInfo, SettingsOfKnownLocales) {
    struct Case {
        const char* id;
        const char* decimal;
        const char* group;
        const char* currency;
        const char* dateSeparator;
        const char* march;
    } cases[] = {
        {"C", ".", ",", "", "-", "March"},      {"POSIX", ".", ",", "", "-", "March"},
        {"zh_CN", ".", ",", "￥", "/", "三月"},  // U+00A5 from the locale becomes U+FFE5
        {"ja_JP", ".", ",", "￥", "/", "3月"},  {"en_US", ".", ",", "$", "/", "March"},
        {"de_DE", ",", ".", "€", ".", "März"},
    };
    for (const auto& c : cases) {
        auto loc = LocaleInfo::Create(c.id);
        EXPECT_EQ(U8(loc->decimalSeparator()), c.decimal) << c.id;
        EXPECT_EQ(U8(loc->groupSeparator()), c.group) << c.id;
        EXPECT_EQ(U8(loc->currencySymbol()), c.currency) << c.id;
        EXPECT_EQ(U8(loc->dateSeparator()), c.dateSeparator) << c.id;
        EXPECT_EQ(U8(loc->timeSeparator()), ":") << c.id;
        EXPECT_EQ(U8(loc->monthName(2)), c.march) << c.id;
    }
    EXPECT_TRUE(LocaleInfo::Create("C")->isClassic());
    EXPECT_EQ(U8(LocaleInfo::Create("en_US")->longDatePattern()), "%A, %B %#d, %Y");
    EXPECT_EQ(U8(LocaleInfo::Create("zh_CN")->shortDatePattern()), "%Y/%#m/%#d");
    // An unknown locale id falls back to root data and stays usable.
    auto odd = LocaleInfo::Create("xx_YY@bogus=1");
    EXPECT_FALSE(odd->decimalSeparator().empty());
    EXPECT_FALSE(odd->monthName(11).empty());
}

TEST(LocaleInfo, Collation) {
    auto zh = LocaleInfo::Create("zh_CN");
    // Pinyin order (bei before shang), not code-point order (U+5317 after U+4E0A).
    EXPECT_LT(zh->Compare(u"北京", u"上海", false), 0);
    auto en = LocaleInfo::Create("en_US");
    EXPECT_EQ(en->Compare(u"abc", u"ABC", true), 0);
    EXPECT_NE(en->Compare(u"abc", u"ABC", false), 0);
    EXPECT_LT(en->Compare(u"apple", u"Banana", false), 0);
    EXPECT_GT(en->Compare(u"b", u"a", false), 0);
}
