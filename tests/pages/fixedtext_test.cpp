// What a text box that cannot grow lays out of a text far longer than it can show: the start of
// wrapped text, the start, middle and end of each line of unwrapped text, no paragraph past the
// lines the box holds; texts it could show whole are left alone.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/pages/textgen.h"

namespace {

using vexil::TextShownInFixedBox;

// A box of 100 x 20 pixels in a 12-pixel font: at most 64 + 100 / 0.6 = 231 characters a line,
// 2 + 100 / 3 = 36 lines (the longer side counts for both, whatever the text's orientation).
constexpr int32_t kBoxWidth = 100 * 256, kBoxHeight = 20 * 256;
constexpr double kFont = 12;
constexpr size_t kLine = 231, kLines = 36;

std::u16string Repeat(char16_t c, size_t n) {
    return std::u16string(n, c);
}

TEST(FixedBoxText, KeepsWhatTheBoxCanShow) {
    const std::u16string longLine = Repeat(u'a', 5000) + Repeat(u'm', 5000) + Repeat(u'z', 5000);
    struct Case {
        const char* what;
        std::u16string text;
        bool wrap;
        std::u16string shown;
    };
    const Case kCases[] = {
        {"a text the box could show is whole", Repeat(u'x', kLine * kLines), true,
         Repeat(u'x', kLine * kLines)},
        {"wrapped text keeps its start", Repeat(u'w', 100000), true, Repeat(u'w', kLine * kLines)},
        {"a line keeps its start, middle and end", longLine, false,
         Repeat(u'a', kLine) + Repeat(u'm', 2 * kLine) + Repeat(u'z', kLine)},
        {"short lines stay, lines past the box go",
         std::u16string(u"one\r\ntwo\rthree\u2028four\n") + Repeat(u'\n', 20000) + u"last", false,
         u"one\r\ntwo\rthree\u2028four\n" + Repeat(u'\n', kLines - 4)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextShownInFixedBox(c.text, kBoxWidth, kBoxHeight, kFont, 1.0, c.wrap), c.shown);
    }
    // A narrower drawing of the font shows more characters a line.
    EXPECT_EQ(TextShownInFixedBox(Repeat(u'n', 100000), kBoxWidth, kBoxHeight, kFont, 0.5, true).size(),
              (64 + 334) * kLines);
    // An empty box or font leaves the text alone.
    EXPECT_EQ(TextShownInFixedBox(Repeat(u'e', 100000), 0, 0, kFont, 1.0, true).size(), 100000u);
    EXPECT_EQ(TextShownInFixedBox(Repeat(u'e', 100000), kBoxWidth, kBoxHeight, 0, 1.0, true).size(),
              100000u);
}

// The tightest box (one unit, in the largest font) still shows 65 characters a line on 3 lines,
// so a text no longer than kTextShownWholeInAnyBox need not be handed in at all.
TEST(FixedBoxText, ShortTextsAreWholeInAnyBox) {
    const double kHugeFont = std::numeric_limits<double>::max();
    for (bool wrap : {true, false})
        EXPECT_EQ(TextShownInFixedBox(Repeat(u's', 195), 1, 1, kHugeFont, 1.0, wrap).size(), 195u);
    EXPECT_EQ(TextShownInFixedBox(Repeat(u's', 196), 1, 1, kHugeFont, 1.0, true).size(), 195u);
    EXPECT_EQ(TextShownInFixedBox(Repeat(u's', 196), 1, 1, kFont, 1e-300, true).size(), 196u);
    static_assert(vexil::kTextShownWholeInAnyBox < 195);
}

TEST(FixedBoxText, NeverCutsASurrogatePair) {
    std::u16string pairs;
    for (int i = 0; i < 50000; ++i) pairs += u"\U0001F600";
    for (bool wrap : {true, false}) {
        const std::u16string shown = TextShownInFixedBox(pairs, kBoxWidth, kBoxHeight, kFont, 1.0, wrap);
        ASSERT_LT(shown.size(), pairs.size());
        for (size_t i = 0; i < shown.size(); i += 2) {
            ASSERT_EQ(shown[i], u'\xD83D') << i;
            ASSERT_EQ(shown[i + 1], u'\xDE00') << i;
        }
        EXPECT_EQ(shown.size() % 2, 0u);
    }
}

}  // namespace
