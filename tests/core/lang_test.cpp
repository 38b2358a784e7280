// Language texts: the language file syntax, the choice of language, loading and switching.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/langtexts.h"
#include "core/numerals.h"
#include "core/recordingui.h"
#include "core/report.h"
#include "core/strings.h"
#include "core/tempfolder.h"
#include "platform/codepage.h"

using namespace marvane;

namespace {

// Every test leaves the language module as the other suites expect it: no texts, exceptions for
// missing ids, the module's own folder.
class LanguageTest : public ::testing::Test {
protected:
    int codePage_ = vexil::platform::GetLegacyCodePage();
    void TearDown() override {
        ReleaseLangTexts();
        SetMissingLangTextPolicy(MissingLangTextPolicy::Throw);
        SetLanguageFolder(u"");
        SetChineseNumeralStyle(false);
        SetDefaultBooleanTexts(u"是", u"否");
        vexil::platform::SetLegacyCodePage(codePage_);
        SetUserLocaleLangIdOverride(0);
    }
};

TEST(LanguageFile, Syntax) {
    struct Case {
        const char16_t* file;
        bool ok;
        int id;
        const char16_t* text;  // the text of `id` after a successful read
    };
    const Case kCases[] = {
        {u"26525=执行‘%s’发生异常\\n异常信息：%s", true, 26525, u"执行‘%s’发生异常\n异常信息：%s"},
        {u"100=a\\nb", true, 100, u"a\nb"},
        {u"100=a\\rb", true, 100, u"a\rb"},
        {u"100=a\\qb", true, 100, u"a\\qb"},    // other backslashes stay with their character
        {u"100=a\\\\nb", true, 100, u"a\\nb"},  // an escaped backslash before n
        {u"100=end\\", true, 100, u"end\\"},
        {u"5=x\n5=y", true, 5, u"y"},  // a later line wins
        {u"  7 =  spaced text  ", true, 7, u"spaced text"},
        {u"-3=minus", true, -3, u"minus"},
        {u"name=no digits", true, 0, u"no digits"},
        {u"12abc=digits first", true, 12, u"digits first"},
        {u"1=a\r\n2=b\r\n", true, 2, u"b"},  // a final line end adds no line
        {u"1=a\r2=b", true, 2, u"b"},          // a carriage return alone ends a line too
        {u"1=a=b", true, 1, u"a=b"},
        {u"1=", true, 1, u""},
        {u"", true, 0, nullptr},
        {u"1=a\n\n2=b", false, 0, nullptr},  // an empty line between entries
        {u"1=a\r\n\r\n", false, 0, nullptr},
        {u"1=a\nbroken line\n2=b", false, 0, nullptr},
    };
    for (const Case& c : kCases) {
        std::map<int, std::u16string> texts;
        std::u16string error;
        bool ok = ParseLangFileText(c.file, texts, error);
        ASSERT_EQ(ok, c.ok) << testing::PrintToString(std::u16string(c.file));
        if (ok && c.text) {
            EXPECT_EQ(texts[c.id], c.text);
            EXPECT_TRUE(error.empty());
        }
    }
    std::map<int, std::u16string> texts;
    std::u16string error;
    EXPECT_FALSE(ParseLangFileText(u"1=a\nbroken line\n2=b", texts, error));
    EXPECT_EQ(error, u"LoadLangData SplitNameValueText failed: broken line");
    EXPECT_FALSE(ParseLangFileText(u"1=a\n\n2=b", texts, error));
    EXPECT_EQ(error, u"LoadLangData SplitNameValueText failed: ");
}

// The table rewrites the file's text in place into its texts: ids out of order, repeated ids,
// escapes that shorten a text and a NUL that ends the file early must all read as the lines say.
TEST(LanguageFile, TableReadsTheLinesInPlace) {
    using namespace std::string_literals;
    struct Case {
        std::u16string file;
        const char16_t* texts;  // "id:text" of every id in ascending order, "|" between
    };
    const Case kCases[] = {
        {u"9=nine\\n\n3=three\r\n5=five\n3=again"s, u"3:again|5:five|9:nine\n"},
        {u"2=b\n1=a\n2=c\n1=d\n2=e"s, u"1:d|2:e"},
        {u"1=a\\\\b\\n\n2=\\x"s, u"1:a\\b\n|2:\\x"},
        {u"1=a\0\n2=b"s, u"1:a"},     // the text ends at its first NUL, inside a line too
        {u"1=a\r\0\n2=b"s, u"1:a"},  // or right after a line end
        {u"\0" u"1=a"s, u""},
    };
    for (const Case& c : kCases) {
        LangTextTable table;
        std::u16string error;
        ASSERT_TRUE(table.Parse(c.file, error)) << testing::PrintToString(c.file);
        std::u16string seen;
        table.ForEach([&](int id, std::u16string_view text) {
            if (!seen.empty()) seen += u"|";
            seen += Utf8ToUtf16(std::to_string(id)) + u":" + std::u16string(text);
        });
        EXPECT_EQ(seen, c.texts) << testing::PrintToString(c.file);
    }
    // Texts put in later: a shorter one in place, a longer one after the rest, a new id in order.
    LangTextTable table;
    std::u16string error;
    ASSERT_TRUE(table.Parse(u"1=one\n3=three\n5=five", error));
    table.Set(3, u"3");
    table.Set(1, u"a longer first text");
    table.Set(4, u"four");
    table.Set(0, u"");
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.Find(3), std::optional<std::u16string_view>(u"3"));
    EXPECT_EQ(table.Find(1), std::optional<std::u16string_view>(u"a longer first text"));
    EXPECT_EQ(table.Find(4), std::optional<std::u16string_view>(u"four"));
    EXPECT_EQ(table.Find(5), std::optional<std::u16string_view>(u"five"));
    EXPECT_EQ(table.Find(0), std::optional<std::u16string_view>(u""));
    EXPECT_FALSE(table.Find(2));
    // A broken line keeps the lines before it.
    EXPECT_FALSE(table.Parse(u"2=b\n1=a\nbroken\n3=c", error));
    EXPECT_EQ(error, u"LoadLangData SplitNameValueText failed: broken");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.Find(1), std::optional<std::u16string_view>(u"a"));
    EXPECT_FALSE(table.Find(3));
}

TEST(LanguageChoice, Table) {
    struct Case {
        uint16_t langId;
        const char* code;
    };
    const Case kCases[] = {
        {0x804, "chs"}, {0x404, "cht"}, {0xC04, "cht"}, {0x1004, "cht"}, {0x1404, "cht"},
        {0x409, "en"},  {0x809, "en"},  {0x816, "ptg"}, {0x416, "ptg"},  {0x813, "en"},
        {0x413, "en"},  {0x411, "jpn"}, {0x412, "kor"}, {0x419, "rus"},  {0xC07, "deu"},
        {0x40C, "fra"}, {0x810, "ita"}, {0xC0A, "esp"}, {0, "en"},       {0xFFFF, "en"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(ChooseLanguageEntry(c.langId).code, c.code) << std::hex << c.langId;

    const LangEntry* table = GetLanguageTable();
    int count = 0;
    while (table[count].langId) ++count;
    EXPECT_EQ(count, 11);
    EXPECT_STREQ(table[0].code, "en");
    EXPECT_EQ(table[1].codePage, 936);
    EXPECT_EQ(table[11].code, nullptr);
}

TEST(LanguageChoice, LocaleNames) {
    struct Case {
        const char* name;
        uint16_t langId;
    };
    const Case kCases[] = {
        {"zh_CN.UTF-8", 0x804}, {"zh_TW", 0x404},
        {"zh_HK.Big5", 0xC04},  {"zh_SG", 0x1004},
        {"zh", 0x804},          {"pt_BR", 0x416},
        {"pt_PT@euro", 0x816},  {"de_AT.UTF-8", 0xC07},
        {"de_DE", 0x407},       {"C", 0x409},
        {"POSIX", 0x409},       {"C.UTF-8", 0x409},
        {"en-GB", 0x809},       {"ja_JP.eucJP", 0x411},
        {"nl_BE", 0x813},       {"", 0},
        {"xx_YY", 0},           {"ZH_cn", 0x804},
    };
    for (const Case& c : kCases) EXPECT_EQ(LangIdFromLocaleName(c.name), c.langId) << c.name;
}

TEST(LanguageChoice, UserLocaleFromEnvironment) {
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } saved[] = {{"LC_ALL", "", false}, {"LC_MESSAGES", "", false}, {"LANG", "", false}};
    for (auto& s : saved) {
        const char* v = std::getenv(s.name);
        s.set = v != nullptr;
        if (v) s.value = v;
    }
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(GetUserLocaleLangId(), 0x411);
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_EQ(GetUserLocaleLangId(), 0x404);
    SetUserLocaleLangIdOverride(0x816);  // the configuration wins
    EXPECT_EQ(GetUserLocaleLangId(), 0x816);
    SetUserLocaleLangIdOverride(0);
    setenv("LC_ALL", "eo_XX", 1);  // a language without an id: English
    EXPECT_EQ(GetUserLocaleLangId(), 0x409);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    EXPECT_EQ(GetUserLocaleLangId(), 0x409);
    for (auto& s : saved) {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

TEST_F(LanguageTest, ServerStartsInSimplifiedChineseFromTheLangFolder) {
    testutil::TempFolder dir;
    dir.Write("lang/vx7srvchs.lang",
              "\xEF\xBB\xBF"
              "29064=对\n29073=错\n26525=执行\\n出错\n");
    dir.Write("vx7srven.lang", "29064=Yes\n");
    SetLanguageFolder(dir.path16());
    SetChineseNumeralStyle(true);
    InitLanguageTexts(LanguageFlavour::Server);
    EXPECT_EQ(GetUiLangId(), 0x804);
    EXPECT_TRUE(IsSimpleChineseLanguage());
    EXPECT_EQ(GetLangText(26525), u"执行\n出错");
    EXPECT_EQ(GetDefaultTrueText(), u"对");  // the boolean words follow the language
    EXPECT_EQ(GetDefaultFalseText(), u"错");
    EXPECT_TRUE(IsTraditionalNumeralStyle());  // the server's first language leaves the numerals
    try {
        GetLangText(12345);
        FAIL() << "a missing id must throw in the server";
    } catch (const CvxException& e) {
        EXPECT_EQ(e.message(), u"ID=12345 language text can't be found.");
    }
}

TEST_F(LanguageTest, ServerFallsBackToEnglishAndReportsTheMissingFile) {
    testutil::TempFolder dir;
    dir.Write("vx7srven.lang", "29064=Yes\n");
    SetLanguageFolder(dir.path16());
    testutil::ScopedRecordingUI ui;
    InitLanguageTexts(LanguageFlavour::Server);
    EXPECT_EQ(GetUiLangId(), 0x409);
    EXPECT_EQ(GetLangText(29064), u"Yes");
    ASSERT_EQ(ui.ui.shown.size(), 1u);
    EXPECT_EQ(ui.ui.shown[0].type, kMbIconError);
    EXPECT_EQ(ui.ui.shown[0].text, u"LoadLangData failed, error:\nchs LoadLangData failed: " +
                                       dir.path16() + u"vx7srvchs.lang file was not found.");
}

// The library looks for its language files in lang/ beside it, in vexil/lang/ beside it (where
// an installed library keeps them, in its library folder) and beside it, in that order.
TEST_F(LanguageTest, ServerFindsTheInstalledLanguageFolder) {
    testutil::TempFolder dir;
    dir.Write("vexil/lang/vx7srvchs.lang", "29064=installed\n");
    dir.Write("vx7srvchs.lang", "29064=beside\n");
    SetLanguageFolder(dir.path16());
    InitLanguageTexts(LanguageFlavour::Server);
    EXPECT_EQ(GetLangText(29064), u"installed");
    dir.Write("lang/vx7srvchs.lang", "29064=lang folder\n");
    InitLanguageTexts(LanguageFlavour::Server);
    EXPECT_EQ(GetLangText(29064), u"lang folder");
}

// The shipped English file translates every text of the Chinese one: the same ids, the same
// placeholders in the same order, the same line breaks, and no text left in Chinese.
TEST(LanguageFile, ShippedLanguagesHoldTheSameTextsAndPlaceholders) {
    auto load = [](const char* name) {
        std::u16string text;
        ReadTextFile(Utf8ToUtf16(std::string(VX_SOURCE_DIR) + "/lang/" + name), text);
        std::map<int, std::u16string> texts;
        std::u16string error;
        EXPECT_TRUE(ParseLangFileText(text, texts, error)) << name << ": " << Utf16ToUtf8(error);
        return texts;
    };
    // The placeholders and control characters of a text, in order.
    auto shape = [](const std::u16string& t) {
        std::u16string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == u'%' && i + 1 < t.size() && (t[i + 1] == u's' || t[i + 1] == u'd'))
                out += t.substr(i++, 2);
            else if (t[i] == u'\n' || t[i] == u'\r')
                out += t[i];
            else if (t[i] == u'&' && i + 1 < t.size() && t[i + 1] == u'&')
                out += t.substr(i++, 2);
        }
        return out;
    };
    const auto chs = load("vx7srvchs.lang");
    const auto en = load("vx7srven.lang");
    ASSERT_GT(chs.size(), 1000u);
    for (const auto& [id, text] : chs) {
        SCOPED_TRACE(id);
        auto it = en.find(id);
        ASSERT_NE(it, en.end()) << "no English text";
        EXPECT_EQ(shape(it->second), shape(text)) << Utf16ToUtf8(it->second);
        EXPECT_EQ(it->second.empty(), text.empty());
        for (char16_t ch : it->second)
            ASSERT_FALSE((ch >= 0x3000 && ch <= 0x9FFF) || ch >= 0xFF00)
                << "left in Chinese: " << Utf16ToUtf8(it->second);
    }
    for (const auto& entry : en) EXPECT_TRUE(chs.count(entry.first)) << entry.first << " only in English";
}

TEST_F(LanguageTest, NoLanguageAtAllFailsInitialisation) {
    testutil::TempFolder dir;
    SetLanguageFolder(dir.path16());
    testutil::ScopedRecordingUI ui;
    try {
        InitLanguageTexts(LanguageFlavour::Server);
        FAIL();
    } catch (const CvxException& e) {
        EXPECT_EQ(e.message(), u"Failed to initialize lang resource.");
    }
    EXPECT_EQ(GetUiLangId(), 0);
    EXPECT_EQ(ui.ui.shown.size(), 1u);  // both failures in one report
}

TEST_F(LanguageTest, MalformedFileFailsAsAWholeAndKeepsThePreviousTexts) {
    testutil::TempFolder dir;
    dir.Write("lang/vx7srvchs.lang", "1=一\n");
    dir.Write("lang/vx7srvjpn.lang", "1=ichi\n\n2=ni\n");
    SetLanguageFolder(dir.path16());
    testutil::ScopedRecordingUI ui;
    InitLanguageTexts(LanguageFlavour::Server);
    bool changed = true;
    EXPECT_FALSE(SetUiLanguage(0x411, &changed));  // jpn is malformed and there is no "en"
    EXPECT_FALSE(changed);
    EXPECT_EQ(GetUiLangId(), 0x804);
    EXPECT_EQ(GetLangText(1), u"一");
    ASSERT_FALSE(ui.ui.shown.empty());
    EXPECT_EQ(ui.ui.shown[0].text.rfind(u"LoadLangData from " + dir.path16() +
                                            u"lang/vx7srvjpn.lang failed, error:\n"
                                            u"LoadLangData SplitNameValueText failed: ",
                                        0),
              0u);
}

TEST_F(LanguageTest, DesktopFollowsTheUserLocale) {
    testutil::TempFolder dir;
    for (const char* code : {"en", "chs", "cht", "ptg"})
        dir.Write(std::string("lang/vx7srv") + code + ".lang", std::string("1=") + code + "\n");
    SetLanguageFolder(dir.path16());
    struct Case {
        uint16_t locale;
        uint16_t uiLangId;
        const char16_t* text;
    };
    const Case kCases[] = {{0x0C04, 0x404, u"cht"},
                           {0x0816, 0x816, u"ptg"},
                           {0x0813, 0x409, u"en"},
                           {0x0804, 0x804, u"chs"}};
    for (const Case& c : kCases) {
        SetUserLocaleLangIdOverride(c.locale);
        SetChineseNumeralStyle(c.uiLangId != 0x404);
        InitLanguageTexts(LanguageFlavour::Desktop);
        EXPECT_EQ(GetUiLangId(), c.uiLangId);
        EXPECT_EQ(GetRequestedLangId(), c.locale);
        EXPECT_EQ(GetLangText(1), c.text);
        EXPECT_EQ(IsTraditionalNumeralStyle(), c.uiLangId == 0x404);  // the numerals follow
    }
    EXPECT_EQ(GetLangText(999), u"");  // the desktop gives an empty text for a missing id
    EXPECT_EQ(GetMissingLangTextPolicy(), MissingLangTextPolicy::EmptyText);
}

TEST_F(LanguageTest, SwitchingLanguages) {
    testutil::TempFolder dir;
    dir.Write("lang/vx7srvchs.lang", "1=chs\n");
    dir.Write("lang/vx7srven.lang", "1=en\n");
    dir.Write("lang/vx7srvcht.lang", "1=cht\n");
    SetLanguageFolder(dir.path16());
    testutil::ScopedRecordingUI ui;
    InitLanguageTexts(LanguageFlavour::Server);
    dir.Write("lang/vx7srvchs.lang", "1=changed on disk\n");

    bool changed = true;
    EXPECT_TRUE(SetUiLanguage(0x804, &changed));  // the current language: nothing loads
    EXPECT_FALSE(changed);
    EXPECT_EQ(GetLangText(1), u"chs");  // not read again

    EXPECT_TRUE(SetUiLanguage(0x0C04, &changed));  // Hong Kong: the last entry of primary 4
    EXPECT_TRUE(changed);
    EXPECT_EQ(GetUiLangId(), 0x404);
    EXPECT_EQ(GetLangText(1), u"cht");

    EXPECT_TRUE(SetUiLanguage(0x419, &changed));  // no rus file: English instead
    EXPECT_TRUE(changed);
    EXPECT_EQ(GetUiLangId(), 0x409);
    EXPECT_EQ(GetLangText(1), u"en");
    EXPECT_EQ(ui.ui.shown.size(), 1u);

    SetExceptionMessagesDisabled(true);            // a silenced failure is not shown
    EXPECT_FALSE(SetUiLanguage(0x411, &changed));  // current is "en": no second try
    SetExceptionMessagesDisabled(false);
    EXPECT_EQ(ui.ui.shown.size(), 1u);
    EXPECT_EQ(GetLangText(1), u"en");
}

TEST_F(LanguageTest, ShippedChineseFileLoadsFromTheModuleFolder) {
    InitLanguageTexts(LanguageFlavour::Server);
    EXPECT_EQ(GetUiLangId(), 0x804);
    EXPECT_EQ(GetLangText(26525), u"执行‘%s’发生异常，任务已经中止。异常信息：%s");
    EXPECT_EQ(
        GetLangText(26526),
        u"来自 '%s' 的报表文本数据解析不成功，数据不符合约定格式。错误提示：%s\n数据如下：\r\n%s");
    EXPECT_EQ(GetLangText(29024), u"消息");
    EXPECT_EQ(GetLangText(29075), u"运行步骤");
    EXPECT_EQ(GetLangText(21000), u"厘米");
}

// A language switch on one thread while others read: every text read is one language's whole
// text, never a reference into texts that were replaced meanwhile.
// Threaded tests also run in the ThreadSanitizer build (their suite names end in "Threads").
using LangThreads = LanguageTest;

TEST_F(LangThreads, TextsStayValidWhileAnotherThreadSwitches) {
    testutil::TempFolder dir;
    std::string chs, en;
    for (int i = 0; i < 200; ++i) {
        chs += std::to_string(i) + "=中文文本" + std::to_string(i) + "\n";
        en += std::to_string(i) + "=english text " + std::to_string(i) + "\n";
    }
    dir.Write("lang/vx7srvchs.lang", chs);
    dir.Write("lang/vx7srven.lang", en);
    SetLanguageFolder(dir.path16());
    InitLanguageTexts(LanguageFlavour::Server);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            int i = 0;
            while (!stop.load()) {
                std::u16string text = GetLangText(i % 200);
                std::u16string n = StringFormat(u"%d", i % 200);
                if (text != u"中文文本" + n && text != u"english text " + n) ++bad;
                ++i;
            }
        });
    }
    for (int k = 0; k < 40; ++k) SetUiLanguage(k % 2 ? 0x804 : 0x409);
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
