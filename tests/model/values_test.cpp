/*
 * Exercises the value objects of a report: borders with their pens, text formats, big numbers,
 * date-times and binary objects. Most tests build an object, change it through its setters and
 * compare the fields, texts or bytes that come out. The border tests also go through JSON: the
 * fixture's decoder is placed on a named object, the border reads itself from there, and a helper
 * writes a border back to text. Refused operations are judged by two things, the unchanged value
 * and the messages collected in recording.ui.shown. That list grows during a test, so a check that
 * must belong to one call clears it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/datetime.h"
#include "core/files.h"
#include "core/tempfolder.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/values/values.h"
#include "modeltest.h"

using namespace vexil;

namespace {

class Values : public modeltest::ModelTest {
protected:
    // Starts a plain decoder on `{ "<name>": { ... } }` and stops at the named object.
    bool OpenSubObject(const std::u16string& text) {
        // The decoder gets a pointer and a length, so the text is held in a member that outlives
        // this call and stays put while the test goes on decoding.
        text_ = text;
        decoder_.SetText(text_.data(), text_.size());
        // The first Next must land on the opening of the unnamed root, the second on its first
        // property. The chain stops at the first step that fails, so a malformed start gives false
        // instead of a decoder at an unknown place.
        return decoder_.Next() && decoder_.IsItemBegin() && decoder_.Next() &&
               decoder_.IsObjectProp();
    }
    // True when a failure report naming the context was shown.
    bool Reported(const char* context) const {
        // The context is plain ASCII and is widened because the shown messages are UTF-16. The
        // match is a substring search over the messages shown so far, so an earlier message, or a
        // longer name that contains this one, also counts.
        std::u16string name = marvane::AsciiToUtf16(context);
        for (const auto& s : recording.ui.shown)
            if (s.text.find(name) != std::u16string::npos) return true;
        return false;
    }

    CvxPropertyDecoderJsonPure decoder_;
    std::u16string text_;
};

}  // namespace

// ---- Pens and borders -------------------------------------------------------------------------

TEST_F(Values, BorderDefaultsFollowTheKind) {
    // Styles is a set of side bits: 1 left, 2 top, 4 right, 8 bottom. Kind 1 therefore starts with
    // right and bottom (4 + 8 = 12), kind 2 with the four sides (15), and kind 7 gets the same
    // sides as kind 2.
    const struct { int32_t kind, styles; } cases[] = {{0, 0}, {1, 12}, {2, 15}, {7, 15}};
    for (const auto& c : cases) {
        CVXBorder b(c.kind);
        EXPECT_EQ(b.Styles, c.styles) << c.kind;
        EXPECT_EQ(b.GetKind(), c.kind);
        EXPECT_TRUE(b.IsDefaultBorder());
        // A fresh border passes the stricter test only when its kind starts without sides, which
        // among these cases is kind 0.
        EXPECT_EQ(b.IsDefaultWithNoSides(), c.styles == 0);
        EXPECT_EQ(b.InnerIndent, 2);
        EXPECT_EQ(b.ShadowWidth, 4);
        EXPECT_EQ(b.Pen.Width, 1);
        EXPECT_EQ(b.InnerPen.Style, 0);
    }
}

// Changes one field per case on a fresh border of kind 0, so a field left out of the comparison
// shows up under its own name. The width 1.000001 shows that the comparison allows no tolerance,
// unlike the writing of a pen's width further down.
TEST_F(Values, ABorderIsDefaultOnlyWhileEveryFieldButStylesIs) {
    const struct {
        const char* what;
        void (*change)(CVXBorder&);
    } cases[] = {
        {"pen width", [](CVXBorder& b) { b.Pen.Width = 1.000001; }},
        {"pen colour", [](CVXBorder& b) { b.Pen.Color = 1; }},
        {"inner pen style", [](CVXBorder& b) { b.InnerPen.Style = 2; }},
        {"inner indent", [](CVXBorder& b) { b.InnerIndent = 3; }},
        {"inner styles", [](CVXBorder& b) { b.InnerStyles = 1; }},
        {"shadow", [](CVXBorder& b) { b.Shadow = true; }},
        {"shadow width", [](CVXBorder& b) { b.ShadowWidth = 5; }},
        {"shadow colour", [](CVXBorder& b) { b.ShadowColor = 0xFF; }},
    };
    for (const auto& c : cases) {
        CVXBorder b(0);
        c.change(b);
        EXPECT_FALSE(b.IsDefaultBorder()) << c.what;
        EXPECT_FALSE(b.IsDefaultWithNoSides()) << c.what;
    }
    // Styles is the one exception: with four sides set the border still counts as default, but no
    // longer as one without sides.
    CVXBorder sides(0);
    sides.Styles = 15;
    EXPECT_TRUE(sides.IsDefaultBorder());
    EXPECT_FALSE(sides.IsDefaultWithNoSides());
}

// The pen's width counts when Styles has the top bit 2; the indent and the inner pen's width count
// when InnerStyles has it. With both set, 1 + 2 + 1 gives 4. The sum is rounded at the end, halves
// away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
TEST_F(Values, TopWidthAddsTheDrawnTopLinesAndRoundsHalvesAway) {
    const struct {
        int32_t styles, innerStyles;
        double pen, innerPen;
        int32_t indent, expected;
    } cases[] = {
        {0, 0, 3, 3, 2, 0},    // nothing drawn on top
        {2, 0, 2.5, 1, 2, 3},  // pen only, half rounds up
        {13, 0, 5, 1, 2, 0},   // left, right, bottom: not the top
        {2, 2, 1, 1, 2, 4},    // pen + indent + inner pen
        {0, 2, 1, 0.4, 3, 3},  // inner line only: 3.4
        {2, 0, -2.5, 1, 2, -3},
    };
    for (const auto& c : cases) {
        CVXBorder b(0);
        b.Styles = c.styles;
        b.InnerStyles = c.innerStyles;
        b.Pen.Width = c.pen;
        b.InnerPen.Width = c.innerPen;
        b.InnerIndent = c.indent;
        EXPECT_EQ(b.GetTopWidth(), c.expected) << c.styles << " " << c.pen;
    }
}

TEST_F(Values, AssignKeepsTheKindAndAssignWithKindCopiesIt) {
    // The source differs from a fresh border in sides, inner sides, shadow, indent and both pens,
    // so a field missing from either copy would keep its default and fail below.
    CVXBorder source(2);
    source.Styles = 5;
    source.InnerStyles = 8;
    source.Shadow = true;
    source.ShadowColor = 0x123456;
    source.ShadowWidth = 7;
    source.InnerIndent = 9;
    source.Pen.Width = 3;
    source.Pen.Style = 4;
    source.InnerPen.Color = 0xFF;

    // The targets start with kinds 1 and 0, both unlike the source's 2, so keeping the kind and
    // copying it give different results.
    CVXBorder cell(1);
    cell.Assign(source);
    EXPECT_EQ(cell.GetKind(), 1);
    CVXBorder control(0);
    control.AssignWithKind(source);
    EXPECT_EQ(control.GetKind(), 2);
    for (const CVXBorder* b : {&cell, &control}) {
        EXPECT_EQ(b->Styles, 5);
        EXPECT_EQ(b->InnerStyles, 8);
        EXPECT_TRUE(b->Shadow);
        EXPECT_EQ(b->ShadowColor, 0x123456u);
        EXPECT_EQ(b->ShadowWidth, 7);
        EXPECT_EQ(b->InnerIndent, 9);
        EXPECT_EQ(b->Pen.Width, 3);
        EXPECT_EQ(b->Pen.Style, 4);
        EXPECT_EQ(b->InnerPen.Color, 0xFFu);
        // The pen is copied by value into the target's own object, so a later change to the
        // source's pen can't reach the copy.
        EXPECT_NE(&b->Pen, &source.Pen);
    }
}

TEST_F(Values, BorderObjectDecodesWithItsPens) {
    // Side names add up to bits, so left and bottom give 1 + 8 = 9. Colours are eight hex digits,
    // and "dashdot" shows that a style name is accepted in lower case.
    ASSERT_TRUE(
        OpenSubObject(uR"({"Border":{
        "Styles":"[DrawLeft|DrawBottom]", "InnerIndent":3, "InnerStyles":"[DrawTop]",
        "Shadow":true, "ShadowWidth":6, "ShadowColor":"00FF0000",
        "Pen":{"Width":2.5, "Color":"000000FF", "Style":"dashdot"},
        "InnerPen":{"Style":"Dot"}
    }})"));
    CVXBorder b(0);
    ASSERT_TRUE(b.DecodeProperties(decoder_));
    EXPECT_EQ(b.Styles, 9);
    EXPECT_EQ(b.InnerIndent, 3);
    EXPECT_EQ(b.InnerStyles, 2);
    EXPECT_TRUE(b.Shadow);
    EXPECT_EQ(b.ShadowWidth, 6);
    EXPECT_EQ(b.ShadowColor, 0xFF0000u);
    EXPECT_EQ(b.Pen.Width, 2.5);
    EXPECT_EQ(b.Pen.Color, 0xFFu);
    EXPECT_EQ(b.Pen.Style, 3);
    EXPECT_EQ(b.InnerPen.Style, 2);
    // The inner pen's text names no width, so the value set by the constructor stays: decoding
    // changes just what the text mentions.
    EXPECT_EQ(b.InnerPen.Width, 1);
    // The nested pen objects have been closed again, so the decoder's depth is back at 0. The
    // failing texts in the next test must end at the same depth.
    EXPECT_EQ(decoder_.GetObjectDepth(), 0u);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(Values, BorderDecodingFailsOnAForeignSubObjectOrArray) {
    // Four ways to fail: an object the border doesn't know, an object inside a pen, an array where
    // a pen object belongs, and a text that ends before the border is closed.
    const char16_t* texts[] = {
        uR"({"Border":{"Styles":"[DrawTop]","Brush":{"Color":"Red"}}})",
        uR"({"Border":{"Pen":{"Width":2,"Inner":{}}}})",
        uR"({"Border":{"Pen":[]}})",
        uR"({"Border":{"Styles":"[DrawTop]")",
    };
    for (const char16_t* text : texts) {
        ASSERT_TRUE(OpenSubObject(text)) << marvane::Utf16ToUtf8(text);
        CVXBorder b(1);
        EXPECT_FALSE(b.DecodeProperties(decoder_)) << marvane::Utf16ToUtf8(text);
        EXPECT_EQ(decoder_.GetObjectDepth(), 0u);
    }
}

TEST_F(Values, BorderAndPenTablesAreRoots) {
    // "Lock" belongs to the objects of the report tree, not to borders and pens; an unlisted
    // side name leaves the whole set unchanged.
    ASSERT_TRUE(OpenSubObject(
        uR"({"Border":{"Lock":"Layout","Styles":"[DrawTop|Middle]","Pen":{"Tag":"x"}}})"));
    // Kind 1 starts with 12. Had the known name DrawTop been applied on its own, Styles would be
    // 2, so 12 proves that the set was dropped as a whole.
    CVXBorder b(1);
    // An unknown plain item doesn't end the decoding: it is reported and skipped, and the result
    // is still true. An unknown object, as in the test above, makes it false.
    ASSERT_TRUE(b.DecodeProperties(decoder_));
    EXPECT_EQ(b.Styles, 12);
    ASSERT_EQ(recording.ui.shown.size(), 2u);
    // The report quotes the item as it stands in the text, with its quotes and the comma after it.
    EXPECT_EQ(recording.ui.shown[0].text, modeltest::UnparsableItemText(u"\"Lock\":\"Layout\","));
}

// The plain JSON text of a border written inside an unnamed root object.
std::u16string BorderText(const CVXBorder& border) {
    CvxPropertyEncoderJsonPure e;
    // A null name opens the unnamed root. The border then writes its own "Border" object inside
    // it, and EndObject closes the root before the text is taken.
    e.BeginObjectProp(nullptr);
    border.EncodeProperties(e);
    e.EndObject();
    std::u16string text;
    e.GetResultText(text);
    return text;
}

TEST_F(Values, BorderWritesOnlyWhatDiffersFromTheDefaults) {
    // A border equal to its defaults still writes its object, with nothing between the braces.
    const std::u16string emptyBorder = u"{\n\t\"Border\":{\n\t}\n}";
    // A new border of any kind writes no "Styles": the kind's default.
    for (int32_t kind : {0, 1, 2}) EXPECT_EQ(BorderText(CVXBorder(kind)), emptyBorder) << kind;

    const struct {
        const char* what;
        int32_t kind;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no wrapper type.
        void (*change)(CVXBorder&);
        const char16_t* items;  // the lines between the border's braces
    } cases[] = {
        {"pen of width 2 and style 1", 0,
         [](CVXBorder& b) {
             b.Pen.Width = 2;
             b.Pen.Style = 1;
         },
         u"\t\t\"Pen\":{\n\t\t\t\"Width\":2,\n\t\t\t\"Style\":\"Dash\"\n\t\t}\n"},
        // Not exactly 1, so the pen is written, but too close to 1 for its width.
        {"pen width near 1", 0, [](CVXBorder& b) { b.InnerPen.Width = 1.000005; },
         u"\t\t\"InnerPen\":{\n\t\t}\n"},
        {"cell border without sides", 1, [](CVXBorder& b) { b.Styles = 0; },
         u"\t\t\"Styles\":\"[]\"\n"},
        {"every field", 2,
         [](CVXBorder& b) {
             // The sets are written as names in bit order: 5 is left and right (1 + 4), and 10 is
             // top and bottom (2 + 8).
             b.Styles = 5;
             b.InnerIndent = 3;
             b.InnerStyles = 10;
             b.Shadow = true;
             b.ShadowWidth = 6;
             // This colour comes out as eight hex digits, while 0x0000FF on the pen below is
             // written by its name, "Red". The low byte of the number is thus the red part.
             b.ShadowColor = 0x00123456;
             b.Pen.Color = 0x0000FF;
             b.InnerPen.Width = 0.5;
             b.InnerPen.Style = 4;
         },
         u"\t\t\"Styles\":\"[DrawLeft|DrawRight]\",\n"
         u"\t\t\"InnerIndent\":3,\n"
         u"\t\t\"InnerStyles\":\"[DrawTop|DrawBottom]\",\n"
         u"\t\t\"Shadow\":true,\n"
         u"\t\t\"ShadowWidth\":6,\n"
         u"\t\t\"ShadowColor\":\"00123456\",\n"
         u"\t\t\"Pen\":{\n\t\t\t\"Color\":\"Red\"\n\t\t},\n"
         u"\t\t\"InnerPen\":{\n\t\t\t\"Width\":0.5,\n\t\t\t\"Style\":\"DashDotDot\"\n\t\t}\n"},
    };
    for (const auto& c : cases) {
        CVXBorder b(c.kind);
        c.change(b);
        const std::u16string text = BorderText(b);
        EXPECT_EQ(text, u"{\n\t\"Border\":{\n" + std::u16string(c.items) + u"\t}\n}") << c.what;

        // Read back, the border holds the same values (the pen near width 1 reads back as the
        // default pen, which is then not written).
        if (std::string(c.what) == "pen width near 1") continue;
        ASSERT_TRUE(OpenSubObject(text)) << c.what;
        // The border read back must have the kind of the one written. Styles is left out when it
        // equals the kind's default, so another kind would fill the gap with other sides.
        CVXBorder back(c.kind);
        ASSERT_TRUE(back.DecodeProperties(decoder_)) << c.what;
        // Writing the decoded border again and comparing the texts covers the written fields at
        // once; the two checks after it compare stored values directly.
        EXPECT_EQ(BorderText(back), text) << c.what;
        EXPECT_EQ(back.Styles, b.Styles) << c.what;
        EXPECT_EQ(back.InnerPen.Style, b.InnerPen.Style) << c.what;
    }
}

// ---- Text format ------------------------------------------------------------------------------

TEST_F(Values, TextFormatResetAndAssignLeaveTheEmbeddingControlsBits) {
    // A text format shares OptionBits and AlignmentWord with the control that embeds it. Its own
    // part is the low three option bits and the alignment and orientation below the top byte of
    // the word.
    CVXTextFormat f;
    EXPECT_EQ(f.GetTextAlign(), 33);
    EXPECT_EQ(f.GetTextOrientation(), 0);
    EXPECT_EQ(f.FontWidthRatio, 1);
    EXPECT_FALSE(f.GetWordWrap() || f.GetEndEllipsis() || f.GetHtmlTags());

    // Fills both words with foreign bits first. Reset must clear just the format's own three
    // option bits, 0xFF to 0xF8, and keep the top byte 0xAB while the alignment returns to 33 and
    // the orientation to 0.
    f.SetOptionBits(0xFF);
    f.SetAlignmentWord(0xAB000000u);
    f.SetTextAlign(-5);
    f.SetTextOrientation(2047);
    // Negative values come back with their sign, although both fields are packed into one unsigned
    // word.
    EXPECT_EQ(f.GetTextAlign(), -5);
    EXPECT_EQ(f.GetTextOrientation(), 2047);
    f.SetLineSpacing(3);
    f.Reset();
    EXPECT_EQ(f.OptionBits, 0xF8);
    EXPECT_EQ(f.AlignmentWord, 0xAB000000u | 33u);
    EXPECT_EQ(f.LineSpacing, 0);

    CVXTextFormat other;
    other.SetOptionBits(0x05);  // word wrap and HTML tags
    other.SetAlignmentWord(0x12000000u);
    other.SetTextAlign(36);
    other.SetTextOrientation(-90);
    other.SetFirstCharIndent(1.5);
    f.Assign(other);
    // The kept upper bits 0xF8 joined with the copied 0x05 give 0xFD. Likewise the top byte stays
    // 0xAB and doesn't take the other format's 0x12.
    EXPECT_EQ(f.OptionBits, 0xFD);
    EXPECT_EQ(f.AlignmentWord >> 24, 0xABu);
    EXPECT_EQ(f.GetTextAlign(), 36);
    EXPECT_EQ(f.GetTextOrientation(), -90);
    EXPECT_EQ(f.FirstCharIndent, 1.5);
}

TEST_F(Values, TextFormatCloneCopiesAndOnlyClonesCanBeFreed) {
    CVXReport report;
    CVXTextFormat embedded;
    embedded.SetTextAlign(36);
    embedded.SetWordWrap(true);
    embedded.SetTextAngle(45);
    embedded.SetFontWidthRatio(0.5);
    embedded.SetFirstCharIndent(2);
    embedded.SetCharacterSpacing(0.25);
    embedded.SetLineSpacing(3);
    embedded.SetParagraphSpacing(4);
    embedded.SetOptionBits(static_cast<uint8_t>(
        embedded.OptionBits | 0x80));  // a bit of the embedding control: not copied

    // Without a report there is nothing to make the copy for.
    EXPECT_EQ(embedded.Clone(), nullptr);
    EXPECT_TRUE(Reported("TextFormat::Clone"));

    // The embedded format has no owner, so the report is passed in. The clone is then owned by
    // that report and counted among its created objects.
    CVXTextFormat* clone = embedded.Clone(&report);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetOwner(), &report);
    EXPECT_EQ(clone->GetTextAlign(), 36);
    EXPECT_TRUE(clone->GetWordWrap());
    // Of the option bits just word wrap, bit 1, arrives; the 0x80 set above stays with the
    // embedded original.
    EXPECT_EQ(clone->OptionBits, 1);
    EXPECT_EQ(clone->TextAngle, 45);
    EXPECT_EQ(clone->FontWidthRatio, 0.5);
    EXPECT_EQ(clone->FirstCharIndent, 2);
    EXPECT_EQ(clone->CharacterSpacing, 0.25);
    EXPECT_EQ(clone->LineSpacing, 3);
    EXPECT_EQ(clone->ParagraphSpacing, 4);
    // A clone of a clone belongs to the same report.
    CVXTextFormat* second = clone->Clone();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 2u);

    // Free returns false for a format that no report created. This one lives on the stack and is
    // ended by its scope.
    EXPECT_FALSE(embedded.Free());
    EXPECT_TRUE(clone->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 1u);
    EXPECT_TRUE(report.GetCreatedObjects().Contains(second));
    // A reset keeps the caller's clone; its Free ends it.
    report.ResetToEmpty();
    EXPECT_TRUE(report.GetCreatedObjects().Contains(second));
    EXPECT_TRUE(second->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 0u);
}

// ---- Big numbers ------------------------------------------------------------------------------

TEST_F(Values, BigNumberConversionsAndArithmetic) {
    // The report is declared first because the numbers are created for it and, unless freed, stay
    // among its created objects.
    CVXReport report;
    CVXBigNum* n = CVXBigNum::Create(&report);
    ASSERT_NE(n, nullptr);
    n->SetAsInteger(0);
    EXPECT_EQ(n->GetAsString(), u"0");
    // Zero doesn't count as positive.
    EXPECT_FALSE(n->GetPositive());

    // Thirty digits before the point don't fit a 64-bit integer or a double, so exact sums and
    // products here show that the arithmetic works on decimal digits.
    n->SetAsString(u"123456789012345678901234567890.5");
    CVXBigNum* m = CVXBigNum::Create(&report);
    m->SetAsString(u"0.5");
    n->Add(m);
    EXPECT_EQ(n->GetAsString(), u"123456789012345678901234567891");
    n->Multiply(m);
    EXPECT_EQ(n->GetAsString(), u"61728394506172839450617283945.5");
    n->SetAsFloat(7);
    // Three decimals are kept in a division, so 7 / 3 gives 2.333. The later steps build on that
    // shortened value: 2.333 - 5 is -2.667.
    n->SetDDBitsValue(3);
    n->Divide2(3);
    EXPECT_EQ(n->GetAsString(), u"2.333");
    EXPECT_EQ(n->GetDDBits(), 3);
    EXPECT_EQ(n->GetAsInteger(), 2);
    n->Subtract2(5);
    EXPECT_FALSE(n->GetPositive());
    EXPECT_DOUBLE_EQ(n->GetAsFloat(), -2.667);
    // Changes the sign alone; the digits stay, so -2.667 becomes 2.667.
    n->SetPositive(true);
    EXPECT_EQ(n->GetAsString(), u"2.667");
    // A null operand leaves the value as it is and shows no message, as the check at the end of
    // the test confirms.
    n->Add(nullptr);
    n->Assign(nullptr);
    EXPECT_EQ(n->GetAsString(), u"2.667");
    // The decimal count is copied along with the value. Raising it to 5 doesn't pad the text,
    // which stays 2.667.
    n->SetDDBitsValue(5);
    m->Assign(n);
    EXPECT_EQ(m->GetAsString(), u"2.667");
    EXPECT_EQ(m->GetDDBits(), 5);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(Values, BigNumberFailuresAreReportedAndLeaveTheValue) {
    CVXReport report;
    CVXBigNum* n = CVXBigNum::Create(&report);
    CVXBigNum* zero = CVXBigNum::Create(&report);
    n->SetAsString(u"42.5");
    zero->SetAsInteger(0);

    // This check has to come before Divide2 runs, because a message naming CVXBigNum::Divide2
    // contains the shorter name too and would satisfy it.
    n->Divide(zero);
    EXPECT_TRUE(Reported("CVXBigNum::Divide"));
    n->Divide2(0);
    EXPECT_TRUE(Reported("CVXBigNum::Divide2"));
    // An exponent without digits and one that is far too large are both refused, and the value
    // from before, 42.5, survives the failed writes and divisions.
    n->SetAsString(u"1e");
    EXPECT_TRUE(Reported("CVXBigNum::AsString Write"));
    n->SetAsString(u"1e99999999999999999999");
    EXPECT_EQ(n->GetAsString(), u"42.5");
    // A missing text counts as empty: a zero.
    n->SetAsString(nullptr);
    EXPECT_EQ(n->GetAsString(), u"0");
}

TEST_F(Values, BigNumberCloneFormatAndFree) {
    CVXReport report;
    CVXBigNum* n = CVXBigNum::Create(&report);
    n->SetAsString(u"-1234.5");
    n->SetDDBitsValue(12);
    CVXBigNum* copy = n->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetAsString(), u"-1234.5");
    EXPECT_EQ(copy->GetDDBits(), 12);
    EXPECT_EQ(copy->GetOwner(), &report);
    // The format groups thousands and pads to two decimals, whatever the number's own decimal
    // count of 12.
    EXPECT_EQ(n->Format(u"#,##0.00"), u"-1,234.50");
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 2u);
    EXPECT_TRUE(copy->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 1u);

    // A big number of no report cannot be cloned.
    CVXBigNum loose(nullptr);
    EXPECT_EQ(loose.Clone(), nullptr);
    EXPECT_TRUE(Reported("CVXBigNum::Clone"));
    EXPECT_FALSE(loose.Free());
}

// ---- Date-times -------------------------------------------------------------------------------

TEST_F(Values, DateTimeValueMembersFormatAndFree) {
    CVXReport report;
    CVXDateTime* d = CVXDateTime::Create(&report);
    ASSERT_NE(d, nullptr);
    d->ValueFromDateTime(2024, 3, 5, 8, 7, 6);
    EXPECT_EQ(d->GetYear(), 2024);
    EXPECT_EQ(d->GetMonth(), 3);
    EXPECT_EQ(d->GetDay(), 5);
    EXPECT_EQ(d->GetHour(), 8);
    // Days of the week count from Sunday as 1, so Tuesday is 3. The day of the year includes the
    // leap day: 31 + 29 + 5 = 65.
    EXPECT_EQ(d->GetDayOfWeek(), 3);  // a Tuesday
    EXPECT_EQ(d->GetDayOfYear(), 65);
    EXPECT_EQ(d->Format(u"yyyy-MM-dd HH:mm:ss"), u"2024-03-05 08:07:06");

    // The whole part counts days and the fraction is the part of a day. Day 2 is 1900-01-01, so
    // day 0 is 1899-12-30, and .5 is noon.
    d->SetAsFloat(2.5);  // 1900-01-01 12:00
    EXPECT_EQ(d->Format(u"yyyy-MM-dd HH:mm"), u"1900-01-01 12:00");
    EXPECT_DOUBLE_EQ(d->GetAsFloat(), 2.5);

    d->ValueFromStr(u"2023-12-31");
    EXPECT_EQ(d->Format(u"yyyyMMdd"), u"20231231");
    // A text that is no date makes the value invalid without a message. A big number behaves
    // differently: it reports the bad text and keeps its old value.
    d->ValueFromStr(u"no date");
    EXPECT_FALSE(d->IsValid());
    EXPECT_TRUE(recording.ui.shown.empty());

    EXPECT_TRUE(d->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 0u);
}

// ---- Binary objects ---------------------------------------------------------------------------

TEST_F(Values, BinaryObjectItems) {
    CVXReport report;
    CVXBinaryObject* b = CVXBinaryObject::Create(&report);
    ASSERT_NE(b, nullptr);
    // Each successful load appends an item to one continuous buffer, so "abc" and "defgh" lie side
    // by side in 8 bytes and the second item begins at offset 3.
    ASSERT_TRUE(b->LoadFromMemory("abc", 3));
    ASSERT_TRUE(b->LoadFromMemory("defgh", 5));
    EXPECT_EQ(b->ItemCount(), 2);
    EXPECT_EQ(b->DataSize(), 8);
    EXPECT_EQ(std::memcmp(b->DataBuf(), "abcdefgh", 8), 0);
    const struct {
        int32_t index, size;
        ptrdiff_t offset;  // -1: null
    } items[] = {{0, 3, 0}, {1, 5, 3}, {2, -1, -1}, {-1, -1, -1}, {100, -1, -1}};
    // An index outside the items gives size -1 and a null buffer. An item's buffer points into
    // DataBuf itself and is not a copy.
    for (const auto& c : items) {
        EXPECT_EQ(b->GetItemSize(c.index), c.size) << c.index;
        if (c.offset < 0)
            EXPECT_EQ(b->GetItemBuf(c.index), nullptr) << c.index;
        else
            EXPECT_EQ(b->GetItemBuf(c.index), b->DataBuf() + c.offset) << c.index;
    }
    // The Base64 text covers the whole buffer, so the border between the items is lost in it.
    EXPECT_EQ(b->AsBase64Text(), u"YWJjZGVmZ2g=");

    // Refused loads add no item.
    EXPECT_FALSE(b->LoadFromMemory("x", -1));
    // Null is refused only together with a length above 0; with length 0 it is accepted below as
    // an empty item.
    EXPECT_FALSE(b->LoadFromMemory(nullptr, 4));
    EXPECT_FALSE(b->LoadFromBase64Text(u""));
    EXPECT_FALSE(b->LoadFromBase64Text(nullptr));
    EXPECT_EQ(b->ItemCount(), 2);
    // An item may be empty.
    EXPECT_TRUE(b->LoadFromMemory(nullptr, 0));
    EXPECT_EQ(b->ItemCount(), 3);
    EXPECT_EQ(b->GetItemSize(2), 0);
    EXPECT_TRUE(b->LoadFromBase64Text(u"eHl6"));
    EXPECT_EQ(b->GetItemSize(3), 3);
    EXPECT_EQ(std::memcmp(b->GetItemBuf(3), "xyz", 3), 0);

    b->Empty();
    EXPECT_EQ(b->ItemCount(), 0);
    EXPECT_EQ(b->DataSize(), 0);
    EXPECT_EQ(b->AsBase64Text(), u"");
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(Values, BinaryObjectLoadsFromFields) {
    // No owner is needed to load data, so a null report will do here.
    CVXBinaryObject b(nullptr);
    // A fresh view is null by default, so this case sets just the type; the others clear isNull
    // themselves.
    VXFieldValueView nullText;
    nullText.fieldType = 1;
    VXFieldValueView integer;
    integer.isNull = false;
    integer.fieldType = 2;
    integer.text = u"12";
    VXFieldValueView binary;
    binary.isNull = false;
    binary.fieldType = 7;
    binary.bytes = "\x01\x02";
    binary.byteCount = 2;
    VXFieldValueView text;
    text.isNull = false;
    text.fieldType = 1;
    // A text field is read as Base64: "AQID" stands for the three bytes 1, 2, 3.
    text.text = u"AQID";
    VXFieldValueView emptyText = text;
    emptyText.text.clear();

    const struct {
        const VXFieldValueView* field;
        bool result;
        // The cases share one object, so this is the running total. Null, integer and empty text
        // fields leave it as it was.
        int32_t items;
    } cases[] = {{&nullText, false, 0},
                 {&integer, false, 0},
                 {&binary, true, 1},
                 {&text, true, 2},
                 {&emptyText, false, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(b.LoadFromField(*c.field), c.result) << c.field->fieldType;
        EXPECT_EQ(b.ItemCount(), c.items);
    }
    EXPECT_EQ(b.GetItemSize(1), 3);
    EXPECT_EQ(b.GetItemBuf(1)[2], 3);
}

TEST_F(Values, BinaryObjectFiles) {
    testutil::TempFolder folder;
    CVXBinaryObject b(nullptr);
    const std::u16string path = folder.path16() + u"sub/data.bin";

    // Nothing to save: no file is written.
    EXPECT_FALSE(b.SaveToFile(path.c_str()));
    // A length of -1 means that the file doesn't exist, whereas an empty file would have length 0.
    EXPECT_EQ(marvane::GetFileLength(path), -1);

    // The data starts with a zero byte, so the lengths are passed explicitly; a string function
    // would stop at once.
    ASSERT_TRUE(b.LoadFromMemory("\0\1\2", 3));
    ASSERT_TRUE(b.LoadFromMemory("\xFF", 1));
    ASSERT_TRUE(b.SaveToFile(path.c_str()));
    EXPECT_EQ(folder.Read("sub/data.bin"), std::string("\0\1\2\xFF", 4));

    CVXBinaryObject c(nullptr);
    // The file holds the bytes without item borders, so the two saved items come back as one of 4
    // bytes. Loading twice appends a second item instead of replacing the first.
    ASSERT_TRUE(c.LoadFromFile(path.c_str()));
    ASSERT_TRUE(c.LoadFromFile(path.c_str()));
    EXPECT_EQ(c.ItemCount(), 2);
    EXPECT_EQ(c.GetItemSize(1), 4);
    EXPECT_TRUE(recording.ui.shown.empty());

    // Failures are reported and add nothing.
    const std::u16string missing = folder.path16() + u"missing.bin";
    // A "file:" URL is read as its local path; one naming another host names nothing.
    const char16_t* bad[] = {missing.c_str(), u"", nullptr, u"https://example.invalid/x.bin",
                             u"file://elsewhere/etc/hostname"};
    for (const char16_t* location : bad) {
        // Cleared for each location, so that the message found belongs to this load and not to the
        // one before.
        recording.ui.shown.clear();
        EXPECT_FALSE(c.LoadFromFile(location));
        EXPECT_TRUE(Reported("BinaryObject::LoadFromFile"));
        EXPECT_EQ(c.ItemCount(), 2);
    }
    recording.ui.shown.clear();
    // Saving to a web address is refused and reported, like loading from one.
    EXPECT_FALSE(c.SaveToFile(u"http://example.invalid/upload"));
    EXPECT_TRUE(Reported("BinaryObject::SaveToFile"));
}
