/*
 * Checks the functions that turn texts into values and build texts from values: booleans,
 * expressions with a format, sort lists, summary and system variable expressions, JSON and narrow
 * paths. Most tests walk a table of inputs and expected results. Where a function writes to an
 * output argument, the test fills it beforehand, so that a value left alone can be told from one
 * that was written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "core/strings.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/valuetexts.h"
#include "modeltest.h"

using namespace vexil;

namespace {

class ValueTexts : public modeltest::ModelTest {};

TEST_F(ValueTexts, BooleanTexts) {
    // The text has to match as a whole, without regard to letter case: "TRUE" counts, but "true "
    // with a trailing space, "01" and "yes" give false. So do empty and null.
    const struct {
        const char16_t* text;
        bool value;
    } cases[] = {{u"t", true},   {u"TRUE", true}, {u"是", true},  {u"1", true},
                 {u"yes", false}, {u"0", false},  {u"", false},   {nullptr, false},
                 {u"F", false},   {u"01", false}, {u"true ", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseBooleanText(c.text), c.value) << (c.text ? marvane::Utf16ToAscii(c.text) : "null");
}

TEST_F(ValueTexts, ExpressionAndFormatSplit) {
    // The split is at the first colon outside square brackets, so "a:b:c" gives "a" and "b:c",
    // while the colon in "[a:b]" is part of the expression.
    const struct {
        const char16_t* text;
        const char16_t* expression;
        const char16_t* format;  // "<kept>": the format output is left untouched
    } cases[] = {
        {u"Amount:0.00", u"Amount", u"0.00"},
        {u"Qty*Price:#,##0.00", u"Qty*Price", u"#,##0.00"},
        {u"[a:b]:0.00", u"[a:b]", u"0.00"},
        {u"[a:b]", u"[a:b]", u"<kept>"},
        {u"SystemVar(PageNumber)", u"SystemVar(PageNumber)", u"<kept>"},
        {u"[a:b", u"[a", u"b"},  // no closing bracket: split at the colon
        {u":x", u"", u"x"},
        {u"a:b:c", u"a", u"b:c"},
    };
    for (const auto& c : cases) {
        // The marker shows whether the format was written. Without a splitting colon it must
        // survive.
        std::u16string expression, format = u"<kept>";
        SplitExpressionFormat(c.text, expression, format);
        EXPECT_EQ(expression, c.expression) << marvane::Utf16ToAscii(c.text);
        EXPECT_EQ(format, c.format) << marvane::Utf16ToAscii(c.text);
    }
}

TEST_F(ValueTexts, SortSpecifications) {
    std::vector<VXSortItem> items;
    // Semicolons separate the fields, and the empty one between ";;" is skipped. Words after the
    // name are read in any letter case, and repeated spaces do no harm. City has no such words and
    // takes the passed defaults, ascending and not case-sensitive.
    ParseSortFields(u"Name DESC;Amount ASC CASE;;City; Qty  desc NOCASE caseIN", true, false,
                    items);
    ASSERT_EQ(items.size(), 4u);
    const struct {
        const char16_t* name;
        bool ascending, caseSensitive;
    } expected[] = {{u"Name", false, false}, {u"Amount", true, true}, {u"City", true, false},
                    {u"Qty", false, false}};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].fieldName, expected[i].name);
        EXPECT_EQ(items[i].ascending, expected[i].ascending) << i;
        EXPECT_EQ(items[i].caseSensitive, expected[i].caseSensitive) << i;
    }
    // Appends, starting from the defaults passed in.
    ParseSortFields(u"Z", false, true, items);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_FALSE(items[4].ascending);
    EXPECT_TRUE(items[4].caseSensitive);
    // A null text adds nothing and keeps the items already in the list.
    ParseSortFields(nullptr, true, true, items);
    EXPECT_EQ(items.size(), 5u);
}

TEST_F(ValueTexts, TextBuilders) {
    EXPECT_EQ(WrapAsEmbeddedExpression(u"a+b"), u"[#a+b#]");
    EXPECT_EQ(MakeMemoFieldText(u"Amount", nullptr), u"[#Amount#]");
    EXPECT_EQ(MakeMemoFieldText(u"Amount", u""), u"[#Amount#]");
    EXPECT_EQ(MakeMemoFieldText(u"Amount", u"0.00"), u"[#Amount:0.00#]");
    EXPECT_EQ(WrapInBraces(u"x"), u"{x}");
    // The number is used for MinN and the display field for Max, while Sum ignores both. An
    // unknown function such as 99 gives an empty name but still the bracketed field.
    const struct {
        int32_t fun;
        int32_t parameter;
        const char16_t* display;
        const char16_t* text;
    } summaries[] = {{vxsfMinN, 3, u"", u"MinN(Amount,3)"},
                     {vxsfMax, 0, u"Name", u"Max(Amount,Name)"},
                     {vxsfMin, 0, u"", u"Min(Amount)"},
                     {vxsfSum, 7, u"Name", u"Sum(Amount)"},
                     {vxsfJoinUnique, 0, u"", u"JoinUnique(Amount)"},
                     {99, 0, u"", u"(Amount)"}};
    for (const auto& s : summaries)
        EXPECT_EQ(BuildSummaryFunctionText(s.fun, u"Amount", s.parameter, s.display), s.text);
    // The second argument appears just for variables that use it: GroupRowNo and BookmarkText keep
    // it, RecordNo and TOCPageNo drop it.
    EXPECT_EQ(BuildSystemVarExpressionText(vxsvRecordNo, 2), u"SystemVar(RecordNo)");
    EXPECT_EQ(BuildSystemVarExpressionText(vxsvGroupRowNo, 2), u"SystemVar(GroupRowNo,2)");
    EXPECT_EQ(BuildSystemVarExpressionText(vxsvBookmarkText, 1), u"SystemVar(BookmarkText,1)");
    EXPECT_EQ(BuildSystemVarExpressionText(vxsvTOCPageNo, 1), u"SystemVar(TOCPageNo)");
    // Goes through the numbers 1 to 30, so a function put in the wrong group is noticed. The eight
    // named here are the ones that must not count as numeric.
    for (int32_t f = 1; f <= 30; ++f) {
        const bool counting = f == vxsfCount || f == vxsfCountBlank || f == vxsfCountA ||
                              f == vxsfDistinct || f == vxsfStrMin || f == vxsfStrMax ||
                              f == vxsfJoin || f == vxsfJoinUnique;
        EXPECT_EQ(IsNumericSummaryFun(f), !counting) << f;
    }
}

TEST_F(ValueTexts, JsonPathAndDataFolder) {
    marvane::CmvObjectJson document;
    // Starts with an old message because a successful parse must clear it, not merely leave it
    // alone.
    std::u16string message = u"old";
    EXPECT_TRUE(TryParseJson(document, u"{\"a\":1}", -1, message));
    EXPECT_EQ(message, u"");
    EXPECT_FALSE(TryParseJson(document, u"{\"a\" 1}", -1, message));
    EXPECT_FALSE(message.empty());
    // A length of -1 takes the text up to its terminating null, and é becomes the two UTF-8 bytes
    // C3 A9. An explicit length cuts the text: 4 leaves "/tmp".
    EXPECT_EQ(PathToNarrow(u"/tmp/é.txt", -1), "/tmp/\xC3\xA9.txt");
    EXPECT_EQ(PathToNarrow(u"/tmp/abc", 4), "/tmp");
}

}  // namespace
