#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/scrambler.h"
#include "modeltest.h"

using namespace vexil;

namespace {

// The frozen test vector of the scrambled form. kPlain is the document, kCoded the same with its
// keys replaced by their short codes, kScrambled the scrambled text written with kSwaps. A change
// of any scrambler constant breaks this test; such a change makes every scrambled template
// written before it unreadable.
const char16_t kPlain[] =
    u"{\"Version\":\"7.0.0.0\",\"Title\":\"Sales ~ \u62A5\u8868 !^$\",\"Unit\":\"inch\","
    u"\"ShowGrid\":false,\"AlignToGrid\":true,\"PageDivideCount\":2,\"Font\":{\"Name\":"
    u"\"\u5B8B\u4F53\",\"Point\":12,\"Bold\":true},\"Tag\":\"a\\\"b\\\\c\\n\U0001F600\"}";
const char16_t kCoded[] =
    u"{\"5d\":\"7.0.0.0\",\"5E\":\"Sales ~ \u62A5\u8868 !^$\",\"5T\":\"inch\",\"4e\":false,"
    u"\"05\":true,\"3P\":2,\"Font\":{\"0\":\"\u5B8B\u4F53\",\"3f\":12,\"0Z\":true},\"58\":"
    u"\"a\\\"b\\\\c\\n\U0001F600\"}";
const char16_t kScrambled[] =
    u"_WR7_Kg<QR}K.S<@}KR<yy}B@b^S:R=R=Rf@$X1U=0M7Bn7\u6102\u8BCF7BXBnBff@DXp!~XfQ0_FPR@_YPga_"
    u"yPzC!`_nRX\u582C\u4CF4fg6_.yPRV_Y;P@ZXUA+]AA~A!\U000F69A7j";
const std::vector<VXScrambleSwap> kSwaps = {{3, 40}, {17, 5}, {0, 22}};

constexpr int kTextBadDataFormat = 26502;

class Scrambler : public ::testing::Test {
protected:
    void SetUp() override { marvane::SetLangText(kTextBadDataFormat, u"数据格式不符合要求"); }
};

// The items a decoder reads from a whole document, one line per item: kind, name, value.
std::vector<std::u16string> ReadItems(CvxPropertyDecoderDocBase& d) {
    std::vector<std::u16string> items;
    while (d.Next()) {
        auto& json = static_cast<CvxPropertyDecoderJsonBase&>(d);
        items.push_back(std::u16string(1, static_cast<char16_t>(u'0' + json.GetItemKind())) + u"|" +
                        d.GetName() + u"|" + d.GetValue());
    }
    return items;
}

int FailureTextOf(const std::u16string& scrambled) {
    try {
        UnscrambleTemplateText(scrambled, 7);
    } catch (const marvane::CmvException& e) {
        return e.message() == u"数据格式不符合要求" ? kTextBadDataFormat : -1;
    }
    return 0;
}

}  // namespace

TEST_F(Scrambler, FrozenVector) {
    EXPECT_EQ(UnscrambleTemplateText(kScrambled, 7), kCoded);
    EXPECT_EQ(ScrambleTemplateText(kCoded, kSwaps), kScrambled);
}

TEST_F(Scrambler, ScrambledDecoderReadsWhatThePlainDecoderReads) {
    CvxPropertyDecoderJsonPure plain;
    std::u16string plainText(kPlain);
    plain.SetText(plainText.data(), plainText.size());
    CvxPropertyDecoderJsonWR scrambled;
    std::u16string scrambledText(kScrambled);
    scrambled.SetText(scrambledText.data(), scrambledText.size());

    std::vector<std::u16string> expected = ReadItems(plain);
    ASSERT_EQ(expected.size(), 14u);
    EXPECT_EQ(expected[1], u"4|Version|7.0.0.0");
    EXPECT_EQ(expected[13], u"3||");
    EXPECT_EQ(ReadItems(scrambled), expected);
    EXPECT_TRUE(scrambled.IsAtTextEnd());
}

TEST_F(Scrambler, RoundTripsAnyText) {
    std::u16string allAscii;
    for (char16_t c = 0; c < 128; ++c) allAscii.push_back(c);
    const std::u16string texts[] = {
        u"",
        u"{}",
        // Every code character and the escape mark, alone and next to fragments.
        u"!$*?@^`&~ ~~ \":\"!\",\"$ true false truefalse \"} ,\" {\"",
        allAscii,
        // Units around the exclusive-or mask, surrogates (paired and lone), the top of the range.
        std::u16string{0x80, 0x3A7, 0x3A7 ^ 0x7F, 0x300, 0x37F, 0xD83D, 0xDE00, 0xDBFF, 0xDC00,
                       0xFFFE, 0xFFFF},
        u"{\"Title\":\"报表 \u0001\\n\",\"Tag\":\"[1,2]\"}",
    };
    std::mt19937 random(7);
    for (const std::u16string& plain : texts) {
        std::vector<VXScrambleSwap> swaps;
        size_t bodyLength = ScrambledBodyLength(plain);
        for (int i = 0; bodyLength > 0 && i < 12; ++i)
            swaps.push_back({static_cast<int32_t>(random() % bodyLength),
                             static_cast<int32_t>(random() % bodyLength)});
        std::u16string scrambled = ScrambleTemplateText(plain, swaps);
        EXPECT_EQ(scrambled.rfind(u"_WR7_", 0), 0u);
        // The scrambled text holds no control character (NUL, line breaks) that the plain text
        // did not hold.
        auto controls = [](const std::u16string& t) {
            return std::count_if(t.begin(), t.end(), [](char16_t c) { return c < 32; });
        };
        EXPECT_EQ(controls(scrambled), controls(plain));
        EXPECT_EQ(UnscrambleTemplateText(scrambled, 7), plain);
    }
}

TEST_F(Scrambler, MalformedTextsFailWithTheDataFormatText) {
    std::u16string shortText = ScrambleTemplateText(u"{\"a\":1}", {});
    // A swap list of zero pairs is valid.
    EXPECT_EQ(FailureTextOf(shortText), 0);
    // The pair [21,2] is valid inside a long body; its scrambled form is the 6 units after the
    // marker.
    std::u16string plain = u"{\"Title\":\"a long enough title\"}";
    std::u16string longText = ScrambleTemplateText(plain, {{21, 2}});
    EXPECT_EQ(UnscrambleTemplateText(longText, 7), plain);
    std::u16string pair = longText.substr(5, 6);
    const struct {
        const char* what;
        std::u16string text;
    } cases[] = {
        {"no marker", u"{\"a\":1}"},
        {"swap position beyond the body", u"_WR7_" + pair + shortText.substr(5)},
        {"unterminated pair", u"_WR7_" + pair.substr(0, 3)},
        {"pair without digits", u"_WR7_" + pair.substr(0, 1) + pair.substr(3, 1) + pair.substr(5)},
        {"escape mark at the end", ScrambleTemplateText(u"~", {}).substr(0, 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureTextOf(c.text), kTextBadDataFormat) << c.what;
}

TEST_F(Scrambler, OlderFormHasNoExclusiveOr) {
    std::u16string v7 = ScrambleTemplateText(u"{\"Title\":\"ab\"}", {{1, 2}});
    std::u16string v6 = u"_WR_" + v7.substr(5);
    EXPECT_EQ(UnscrambleTemplateText(v6, 6), u"{\"Title\":\"ab\"}");
    // Units outside ASCII are taken as they stand in the older form.
    std::u16string withCjk = v6 + u"\u4E2D";
    EXPECT_EQ(UnscrambleTemplateText(withCjk, 6), u"{\"Title\":\"ab\"}\u4E2D");
    EXPECT_NE(UnscrambleTemplateText(u"_WR7_" + withCjk.substr(4), 7).back(), u'\u4E2D');
}

TEST_F(Scrambler, KeyDictionary) {
    std::set<std::u16string_view> names;
    for (size_t i = 0; i < TemplateKeyDictionarySize(); ++i) {
        const VXTemplateKeyCode& e = TemplateKeyDictionaryEntry(i);
        ASSERT_TRUE(e.code.size() == 1 || e.code.size() == 2) << i;
        // Codes start with a digit, so no property name reads as a code.
        EXPECT_TRUE(e.code[0] >= u'0' && e.code[0] <= u'9') << i;
        if (i > 0) {
            EXPECT_LT(TemplateKeyDictionaryEntry(i - 1).code, e.code);
        }
        EXPECT_TRUE(names.insert(e.name).second) << "duplicate name at " << i;
        EXPECT_EQ(std::u16string_view(ExpandTemplateKeyCode(e.code)), e.name);
        EXPECT_EQ(std::u16string_view(FindTemplateKeyCode(e.name)), e.code);
    }
    EXPECT_EQ(ExpandTemplateKeyCode(u"Title"), nullptr);
    EXPECT_EQ(ExpandTemplateKeyCode(u"zz"), nullptr);
    EXPECT_EQ(FindTemplateKeyCode(u"index"), nullptr);
    EXPECT_EQ(FindTemplateKeyCode(u"NoSuchKey"), nullptr);
}

TEST_F(Scrambler, FrozenVectorReadsIntoAReport) {
    modeltest::InitTables();
    CVXReport r;
    std::u16string text(kScrambled);
    ASSERT_TRUE(modeltest::LoadTemplate(r, text, std::make_unique<CvxPropertyDecoderJsonWR>(7)));
    EXPECT_EQ(r.ReportVersion, u"7.0.0.0");
    EXPECT_EQ(r.Title, u"Sales ~ \u62A5\u8868 !^$");
    EXPECT_EQ(r.Unit, 2);
    EXPECT_FALSE(r.ShowGrid);
    EXPECT_TRUE(r.AlignToGrid);
    EXPECT_EQ(r.PageDivideCount, 2);
    EXPECT_EQ(r.Tag, u"a\"b\\c\n\U0001F600");
    const marvane::CmvFontData* font = r.Font.GetPendingData();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->faceName, u"\u5B8B\u4F53");
    EXPECT_EQ(font->size, 12);
    EXPECT_TRUE(font->bold);
}
