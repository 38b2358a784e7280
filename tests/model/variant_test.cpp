/*
 * Loads CvxVariant through its setters and checks what the conversion readers return for each kind
 * of content. Where a value has no reading of the wanted kind, a neutral result comes back: 0,
 * false, an empty text, or -1 for a date. Later tests convert a value in place and check who owns
 * binary data. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/datetime.h"
#include "core/memory.h"
#include "engine/model/values/variant.h"

using vexil::CvxVariant;

namespace {

CvxVariant TextValue(const char16_t* t) {
    CvxVariant v;
    v.SetText(t);
    return v;
}

}  // namespace

TEST(Variant, EmptyValueReadsAsTheNeutralValues) {
    CvxVariant v;
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(v.AsBoolean());
    EXPECT_EQ(v.AsInteger(), 0);
    EXPECT_EQ(v.AsFloat(), 0);
    EXPECT_EQ(v.AsCurrency(), 0);
    EXPECT_EQ(v.AsDateTime(), -1);
    EXPECT_EQ(v.AsString(), u"");
}

// The whole text is compared, ignoring case, and not parsed as a number: "0" is false, yet "0.0",
// "00" and a single blank are true.
TEST(Variant, TextsReadAsBooleans) {
    const struct {
        const char16_t* text;
        bool value;
    } cases[] = {{u"TRUE", true}, {u"t", true},  {u"1", true},   {u"0.0", true},
                 {u"00", true},   {u" ", true},  {u"yes", true}, {u"False", false},
                 {u"f", false},   {u"0", false}, {u"", false},   {u"FALSE", false}};
    for (const auto& c : cases) EXPECT_EQ(TextValue(c.text).AsBoolean(), c.value);
}

// Doubles beyond the int32_t range stop at its limits, so 1e300 gives INT32_MAX, and NaN gives 0.
TEST(Variant, NumbersRoundHalfAwayFromZeroAndTextsReadTheirLeadingNumber) {
    const struct {
        double value;
        int32_t integer;
    } floats[] = {{2.5, 3},           {-2.5, -3},          {-2.7, -3}, {-2.2, -2},
                  {2.49, 2},          {1e300, INT32_MAX},  {-1e300, INT32_MIN},
                  {std::nan(""), 0}};
    for (const auto& c : floats) {
        CvxVariant v;
        v.SetFloat(c.value);
        EXPECT_EQ(v.AsInteger(), c.integer) << c.value;
    }
    CvxVariant money;
    // Currency is held in ten-thousandths: 123456 stands for 12.3456, which reads as the integer
    // 12 and prints with six decimals.
    money.SetCurrency(123456);
    EXPECT_EQ(money.AsInteger(), 12);
    EXPECT_DOUBLE_EQ(money.AsFloat(), 12.3456);
    EXPECT_EQ(money.AsString(), u"12.345600");
    // Currency rounds by magnitude too: -1.5 is -15,000, not -14,999.
    CvxVariant negative;
    negative.SetFloat(-1.5);
    EXPECT_EQ(negative.AsCurrency(), -15000);
    negative.SetText(u"1.00005");
    EXPECT_EQ(negative.AsCurrency(), 10001);
    EXPECT_TRUE(money.AsBoolean());

    // Reading a text as an integer stops at the decimal point, so 12.7 gives 12 where the same
    // float would round to 13. A leading blank is not skipped and gives 0.
    EXPECT_EQ(TextValue(u"12.7").AsInteger(), 12);
    EXPECT_EQ(TextValue(u" 5").AsInteger(), 0);
    EXPECT_DOUBLE_EQ(TextValue(u"-1.5e2x").AsFloat(), -150);
    EXPECT_EQ(TextValue(u"1.23456").AsCurrency(), 12346);

    CvxVariant f;
    f.SetFloat(12.5);
    EXPECT_EQ(f.AsString(), u"12.500000");
    CvxVariant b;
    b.SetBoolean(true);
    EXPECT_EQ(b.AsString(), u"1");
    EXPECT_EQ(b.AsCurrency(), 10000);
    EXPECT_EQ(b.AsDateTime(), -1);
}

TEST(Variant, DateTimesAndAutomationDates) {
    marvane::CmvDateTime midnight;
    midnight.SetDate(2024, 3, 5);
    CvxVariant d;
    d.SetDateTime(midnight.GetValue());
    EXPECT_EQ(d.AsString(), midnight.ToText());
    EXPECT_EQ(d.AsString().find(u':'), std::u16string::npos);
    marvane::CmvDateTime later;
    later.SetDateTime(2024, 3, 5, 8, 7, 6);
    d.SetDateTime(later.GetValue());
    EXPECT_NE(d.AsString().find(u':'), std::u16string::npos);
    EXPECT_EQ(d.AsString(), later.ToText());

    // Numbers are automation dates: day 2 is 1900-01-01.
    CvxVariant n;
    n.SetInteger(2);
    marvane::CmvDateTime day2;
    day2.SetDate(1900, 1, 1);
    EXPECT_EQ(n.AsDateTime(), day2.GetValue());
    // Date values count seconds, so the half day in 2.5 adds 43200. Read back as an integer, 2.5
    // rounds to 3.
    n.SetFloat(2.5);
    EXPECT_EQ(n.AsDateTime(), day2.GetValue() + 43200);
    d.SetDateTime(day2.GetValue() + 43200);
    EXPECT_DOUBLE_EQ(d.AsFloat(), 2.5);
    EXPECT_EQ(d.AsInteger(), 3);

    EXPECT_EQ(TextValue(u"2024-3-5").AsDateTime(), midnight.GetValue());
    EXPECT_EQ(TextValue(u"abc").AsDateTime(), -1);
}

TEST(Variant, ChangeTypeConvertsInPlaceOrEmpties) {
    CvxVariant v = TextValue(u"abc");
    v.ChangeType(CvxVariant::kDateTime);
    EXPECT_TRUE(v.IsEmpty());

    v.SetInteger(42);
    v.ChangeType(CvxVariant::kBinary);
    EXPECT_TRUE(v.IsEmpty());
    // An empty variant turned into text becomes a real empty text, so its kind is kText
    // afterwards.
    v.ChangeType(CvxVariant::kText);
    EXPECT_EQ(v.GetKind(), CvxVariant::kText);
    EXPECT_EQ(v.GetText(), u"");

    v = TextValue(u"17.5");
    v.ChangeType(CvxVariant::kFloat);
    EXPECT_EQ(v.GetKind(), CvxVariant::kFloat);
    EXPECT_EQ(v.AsFloat(), 17.5);
    // This step starts from the float 17.5 and so rounds to 18; starting from the text would cut
    // at the point.
    v.ChangeType(CvxVariant::kInteger);
    EXPECT_EQ(v.AsInteger(), 18);
    v.ChangeType(CvxVariant::kBoolean);
    EXPECT_EQ(v.GetKind(), CvxVariant::kBoolean);
    EXPECT_TRUE(v.AsBoolean());
    v.ChangeType(99);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(Variant, BinaryValuesOwnACopyAndReadAsBase64) {
    CvxVariant v;
    v.SetBinary(nullptr, 4);
    EXPECT_TRUE(v.IsEmpty());
    v.SetBinary("abc", 0);
    EXPECT_TRUE(v.IsEmpty());

    char bytes[] = "hello";
    // The source buffer changes after this call, so the comparison below passes only if the
    // variant holds its own bytes.
    v.SetBinary(bytes, 5);
    bytes[0] = 'j';
    ASSERT_NE(v.GetBinary(), nullptr);
    EXPECT_EQ(std::memcmp(v.GetBinary()->data(), "hello", 5), 0);
    EXPECT_EQ(v.AsString(), u"aGVsbG8=");

    CvxVariant copy = v;
    v.Clear();
    ASSERT_NE(copy.GetBinary(), nullptr);
    EXPECT_EQ(copy.GetBinary()->size, 5);
    copy = copy;  // self-assignment keeps the value
    EXPECT_EQ(copy.AsString(), u"aGVsbG8=");

    // Long blocks break their Base64 text after every 76 characters.
    std::string block(120, 'x');
    v.SetBinary(block.data(), static_cast<int32_t>(block.size()));
    std::u16string text = v.AsString();
    // 120 bytes make 160 Base64 characters. Breaks follow characters 76 and 152, and the first
    // break's two characters move the second to offset 154.
    EXPECT_EQ(text.size(), 160u + 4u);
    EXPECT_EQ(text.substr(76, 2), u"\r\n");
    EXPECT_EQ(text.substr(154, 2), u"\r\n");
}
