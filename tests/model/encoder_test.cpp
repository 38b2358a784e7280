/*
 * Pins down the exact text that the JSON encoder and the report writer produce, and checks that
 * scrambled and plain templates read back to equal reports. The first tests drive an encoder by
 * hand, one call per property, and compare its whole output. The middle ones draw swaps from fixed
 * seeds, scramble a text with them and unscramble it again. The later ones set fields of a report
 * and look at its plain JSON, mostly through PlainTextOf, so a report that was loaded, changed or
 * newly made is judged by the same form. Encoder calls nest: an object or array that was begun is
 * ended before the text is taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/files.h"
#include "core/memory.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/font.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/scrambler.h"
#include "modeltest.h"

using namespace vexil;
using modeltest::ReadFixture;

namespace {

class Encoders : public modeltest::ModelTest {};

// The plain JSON text of a report (its font left out, so that the text does not depend on the
// fonts of the machine).
std::u16string PlainTextOf(CVXReport& r) {
    // This reset stays in the caller's report, while SaveKind is put back below. A test that needs
    // the report's own font has to read it before calling this.
    r.Font.ToDefault();
    int32_t kind = r.SaveKind;
    r.SaveKind = CVXReport::kSaveKindPlainJson;
    std::u16string text;
    r.WriteTemplateText(text);
    r.SaveKind = kind;
    return text;
}

// Taking the text empties the encoder, so call this once per document; a second call would not
// give the same text again.
std::u16string Take(CvxPropertyEncoderBase& e) {
    std::u16string text;
    e.GetResultText(text);
    return text;
}

}  // namespace

TEST_F(Encoders, PrettyLayout) {
    CvxPropertyEncoderJsonPure e;
    // A null name opens the root object, which has a brace but no key.
    e.BeginObjectProp(nullptr);
    e.EncodeString(u"Version", u"7.0.0.0");
    e.EncodeString(u"Title", u"t");
    e.EndObject();
    EXPECT_EQ(Take(e), u"{\n\t\"Version\":\"7.0.0.0\",\n\t\"Title\":\"t\"\n}");
    // The output was moved out: the next document starts empty.
    EXPECT_TRUE(e.GetOutput().empty());

    e.BeginObjectProp(nullptr);
    e.EncodeInteger(u"A", 1);
    e.BeginObjectProp(u"Empty");
    e.EndObject();
    e.BeginArrayProp(u"List");
    // Opens an object inside the array and writes its position as the first key, so it needs an
    // EndObject like a plain BeginObject. EncodeCellItem below does the same with a row and a
    // column.
    e.EncodeIndexItem(3);
    e.EncodeBool(u"X", true);
    e.EndObject();
    e.EncodeCellItem(2, 5);
    e.EndObject();
    // An array item has no key. Left empty, it still puts its closing brace on a line of its own,
    // as the named object "Empty" does.
    e.BeginObject();
    e.EndObject();
    e.EndArray();
    e.EndObject();
    EXPECT_EQ(Take(e),
              u"{\n"
              u"\t\"A\":1,\n"
              u"\t\"Empty\":{\n"
              u"\t},\n"
              u"\t\"List\":[\n"
              u"\t\t{\n"
              u"\t\t\t\"index\":3,\n"
              u"\t\t\t\"X\":true\n"
              u"\t\t},\n"
              u"\t\t{\n"
              u"\t\t\t\"row\":2,\n"
              u"\t\t\t\"col\":5\n"
              u"\t\t},\n"
              u"\t\t{\n"
              u"\t\t}\n"
              u"\t]\n"
              u"}");
    // Back at level zero, every Begin and item call above has met its End.
    EXPECT_EQ(e.GetLevelCount(), 0u);
}

TEST_F(Encoders, ValueTexts) {
    // The lambdas in the table capture these arrays by reference, so they must live as long as the
    // table. Three bytes fill one base64 group exactly (00 01 02 gives AAEC); a single FF leaves
    // the group short and is padded to /w==.
    const uint8_t three[] = {0, 1, 2};
    const uint8_t one[] = {0xFF};
    // Each row writes one property and gives the whole expected output; an empty text means that
    // not even the key is written. Infinity through EncodeFloat is dropped that way, while NaN
    // through WriteFloat becomes 0. In the control character row the length 3 is given because the
    // string starts with a null, which would otherwise end it. In the flag row 15 is 1+2+4+8, so
    // four names are joined by bars.
    const struct {
        const char* what;
        std::function<void(CvxPropertyEncoderBase&)> write;
        const char16_t* text;
    } cases[] = {
        {"escapes", [](auto& e) { e.EncodeString(u"k", u"a\tb\nc\rd\"e\\f \u62A5\u8868\x01"); },
         u"\"k\":\"a\\tb\\nc\\rd\\\"e\\\\f \u62A5\u8868\\u0001\""},
        {"control characters",
         [](auto& e) { e.EncodeString(u"k\x1F", std::u16string(u"\0\b\x7F", 3)); },
         u"\"k\\u001F\":\"\\u0000\\u0008\x7F\""},
        {"float not finite", [](auto& e) { e.EncodeFloat(u"k", INFINITY); }, u""},
        {"float not a number", [](auto& e) { e.WriteFloat(u"k", NAN); }, u"\"k\":0"},
        {"empty text", [](auto& e) { e.EncodeString(u"k", u""); }, u"\"k\":\"\""},
        {"empty text left out", [](auto& e) { e.EncodeStringIfNotEmpty(u"k", u""); }, u""},
        {"float rounded", [](auto& e) { e.EncodeFloat(u"k", 12.000049); }, u"\"k\":12"},
        {"float half", [](auto& e) { e.EncodeFloat(u"k", 0.5); }, u"\"k\":0.5"},
        {"float negative zero", [](auto& e) { e.EncodeFloat(u"k", -0.00001); }, u"\"k\":-0"},
        {"integer", [](auto& e) { e.EncodeInteger(u"k", -7); }, u"\"k\":-7"},
        {"boolean", [](auto& e) { e.EncodeBool(u"k", false); }, u"\"k\":false"},
        {"listed colour by name", [](auto& e) { e.EncodeColor(u"k", 0xFF); }, u"\"k\":\"Red\""},
        {"colour digits", [](auto& e) { e.EncodeColor(u"k", 0xFE); }, u"\"k\":\"000000FE\""},
        {"system colour digits", [](auto& e) { e.EncodeColor(u"k", 0x80000005); },
         u"\"k\":\"80000005\""},
        {"enumeration", [](auto& e) { e.EncodeEnum(u"k", kVXUnitNames, 2); }, u"\"k\":\"inch\""},
        {"unnamed value", [](auto& e) { e.EncodeEnum(u"k", kVXUnitNames, 9); }, u""},
        {"flag set", [](auto& e) { e.EncodeBitSet(u"k", kVXBorderStylesNames, 15); },
         u"\"k\":\"[DrawLeft|DrawTop|DrawRight|DrawBottom]\""},
        {"empty flag set", [](auto& e) { e.EncodeBitSet(u"k", kVXBorderStylesNames, 0); },
         u"\"k\":\"[]\""},
        {"binary of three bytes", [&](auto& e) { e.EncodeBinary(u"k", three, 3); },
         u"\"k\":\"AAEC\""},
        {"binary of one byte", [&](auto& e) { e.EncodeBinary(u"k", one, 1); }, u"\"k\":\"/w==\""},
    };
    for (const auto& c : cases) {
        // A new encoder for each row keeps commas and nesting of an earlier row out of the text.
        // With no object open, the property comes without a line break or tab.
        CvxPropertyEncoderJsonPure e;
        c.write(e);
        EXPECT_EQ(Take(e), c.text) << c.what;
    }
}

TEST_F(Encoders, FontSubObjectWritesWhatDiffersFromTheDefaults) {
    CvxPropertyEncoderJsonPure e;
    // Only the name is set here, so the point size, the styles and the charset keep their defaults
    // and must not show up in the text.
    VXFontRecord plain;
    plain.name = u"Arial";
    e.EncodeFontData(plain, u"Font");
    EXPECT_EQ(Take(e), u"\"Font\":{\n\t\"Name\":\"Arial\"\n}");

    VXFontRecord full = plain;
    full.point = 12;
    full.bold = full.italic = full.underline = full.strikeout = true;
    full.charset = 134;
    e.EncodeFontData(full, u"LabelFont");
    EXPECT_EQ(Take(e),
              u"\"LabelFont\":{\n\t\"Name\":\"Arial\",\n\t\"Point\":12,\n\t\"Bold\":true,\n"
              u"\t\"Italic\":true,\n\t\"Underline\":true,\n\t\"Strikethrough\":true,\n"
              u"\t\"Charset\":134\n}");
}

TEST_F(Encoders, ScrambledFormReadsBackAsThePlainForm) {
    std::u16string fixture = ReadFixture("report_plain.json");
    CVXReport r;
    ASSERT_TRUE(modeltest::LoadPlainJson(r, fixture));
    // Taken before the save kind changes, as the reference for the report read back below.
    std::u16string plain = PlainTextOf(r);

    r.SaveKind = CVXReport::kSaveKindScrambled;
    std::u16string scrambled;
    r.WriteTemplateText(scrambled);
    EXPECT_EQ(r.GetOwnEncoder()->GetEncoderKind(), CvxPropertyEncoderBase::kScrambledJson);
    ASSERT_EQ(scrambled.compare(0, 5, u"_WR7_"), 0);
    // The scrambled form is a single line, unlike the indented plain layout.
    EXPECT_EQ(scrambled.find(u'\n'), std::u16string::npos);

    CVXReport back;
    ASSERT_TRUE(
        modeltest::LoadTemplate(back, scrambled, std::make_unique<CvxPropertyDecoderJsonWR>()));
    // Both sides come from PlainTextOf, which resets the font, so this compares everything the
    // writer puts out except the font.
    EXPECT_EQ(PlainTextOf(back), plain);
    EXPECT_EQ(back.Title, r.Title);
    EXPECT_EQ(back.GlobalScript, r.GlobalScript);
}

TEST_F(Encoders, SwapPositionsStayInsideTheBody) {
    // A repetitive text packs into a body shorter than half its length.
    std::u16string plain = u"{";
    // Each round adds 6 characters, so the text has 1 + 400 * 6 + 6 = 2407 of them and its body
    // must stay below 1203. A swap position drawn from the text's length instead of the body's
    // would soon fall outside.
    for (int i = 0; i < 400; ++i) plain += u"\"\":\"\",";
    plain += u"\"\":\"\"}";
    const std::u16string bodyText = ScrambledBody(plain);
    size_t body = bodyText.size();
    ASSERT_EQ(body, ScrambledBodyLength(plain));
    ASSERT_LT(body, plain.size() / 2);
    for (uint32_t seed = 0; seed < 50; ++seed) {
        std::vector<VXScrambleSwap> swaps = DrawScrambleSwaps(plain.size(), bodyText, seed);
        ASSERT_GE(swaps.size(), 8u);
        ASSERT_LE(swaps.size(), 35u);
        for (const VXScrambleSwap& s : swaps) {
            ASSERT_LT(static_cast<size_t>(s.x), body);
            ASSERT_LT(static_cast<size_t>(s.y), body);
            // The first character stays: a "[" moved there would read as part of the swap list.
            ASSERT_GE(s.x, 1);
            ASSERT_GE(s.y, 1);
        }
        ASSERT_EQ(UnscrambleTemplateText(ScrambleTemplateText(plain, swaps), 7), plain);
    }
    // Short texts still get 8 pairs; a body of one character gets none.
    EXPECT_EQ(DrawScrambleSwaps(50, std::u16string(30, u'a'), 1).size(), 8u);
    // The only position here is 0, which has to stay in place, so there is nothing to swap.
    EXPECT_TRUE(DrawScrambleSwaps(40, u"a", 1).empty());
    EXPECT_TRUE(DrawScrambleSwaps(0, u"", 1).empty());
}

// The swaps never tear a surrogate pair apart: a character outside the basic plane (an emoji, a
// rare CJK character) stays whole, so the scrambled text can be written as UTF-8. (Swaps of
// single units split pairs at random, and a template with such characters failed to save now
// and then.) A text of such characters only keeps what the draws can find; a text with a few of
// them keeps its full list.
TEST_F(Encoders, SwapsKeepSurrogatePairsWhole) {
    std::u16string emoji = u"{\"Title\":\"";
    // Each emoji takes two UTF-16 units, so 600 of the 612 units belong to pairs and nearly every
    // position could split one.
    for (int i = 0; i < 300; ++i) emoji += u"\U0001F600";
    emoji += u"\"}";
    std::u16string mixed = u"{\"Title\":\"";
    // Every tenth round adds a rare character and the others add eight letters: 6 pairs among 432
    // letters, which leaves plenty of free positions for a full list.
    for (int i = 0; i < 60; ++i) mixed += i % 10 == 0 ? u"\U00020BB7" : u"abcdefgh";
    mixed += u"\"}";
    for (const std::u16string* plain : {&emoji, &mixed}) {
        const std::u16string body = ScrambledBody(*plain);
        for (uint32_t seed = 0; seed < 50; ++seed) {
            std::vector<VXScrambleSwap> swaps = DrawScrambleSwaps(plain->size(), body, seed);
            if (plain == &mixed) {
                ASSERT_GE(swaps.size(), 8u) << seed;
            }
            const std::u16string scrambled = ScrambleTemplateText(*plain, swaps);
            // The round trip below cannot show a split pair, because undoing the swaps would join
            // its halves again. The scrambled text itself has to be checked.
            ASSERT_EQ(marvane::FindUnpairedSurrogate(scrambled), std::u16string::npos)
                << (plain == &emoji ? "emoji" : "mixed") << ", seed " << seed;
            ASSERT_EQ(UnscrambleTemplateText(scrambled, 7), *plain);
        }
    }
    // A report whose title has them saves as a scrambled UTF-8 file every time.
    CVXReport r;
    r.Title = u"Sales \U0001F4C8 \U00020BB7\U00020BB7 " + std::u16string(200, u'x') + u"\U0001F600";
    r.SaveKind = CVXReport::kSaveKindScrambled;
    // Saving takes no seed, so the test repeats it instead of relying on a single draw.
    for (int i = 0; i < 30; ++i) {
        marvane::CmvMemory bytes;
        ASSERT_NO_THROW(r.SaveTemplateBytes(bytes)) << i;
        CVXReport back;
        ASSERT_TRUE(back.LoadTemplateBytes(bytes.data(), static_cast<size_t>(bytes.size)));
        EXPECT_EQ(back.Title, r.Title);
    }
}

TEST_F(Encoders, NewReportWritesOnlyItsVersionAndPrinterObject) {
    CVXReport r;
    EXPECT_EQ(PlainTextOf(r), u"{\n\t\"Version\":\"7.0.0.0\",\n\t\"Printer\":{\n\t}\n}");
    // The virtual encoding writes neither the version nor a name.
    r.PrepareJsonEncoder();
    r.EncodeProperties();
    std::u16string text;
    r.TakeEncodedText(text);
    EXPECT_EQ(text, u"{\n\t\"Printer\":{\n\t}\n}");
}

TEST_F(Encoders, ReportWriterLeavesOutDefaults) {
    const struct {
        const char* what;
        std::function<void(CVXReport&)> change;
        // The end of an item matters: the comma after 0 shows that the number stops there, and a
        // line break without a comma shows that the key is the last of its object. The two
        // spacings show that a difference of 0.00002 counts as a change although it prints as 0,
        // while 0.000005 does not.
        const char16_t* item;  // expected in the text; null: nothing but the new report's text
    } cases[] = {
        {"tiny spacing", [](CVXReport& r) { r.PageDivideSpacing = 0.000005; }, nullptr},
        {"small spacing", [](CVXReport& r) { r.PageDivideSpacing = 0.00002; },
         u"\"PageDivideSpacing\":0,"},
        {"lock none", [](CVXReport& r) { r.Lock = 0; }, nullptr},
        {"lock inherited", [](CVXReport& r) { r.Lock = 1; }, u"\"Lock\":\"Inherited\","},
        {"white back colour", [](CVXReport& r) { r.BackColor = 0xFFFFFF; }, nullptr},
        {"contents without header", [](CVXReport& r) { r.TOCReportHeader = u"Contents"; }, nullptr},
        {"contents with header",
         [](CVXReport& r) {
             r.TOCReportHeader = u"Contents";
             // The header's name differs from the setting in case only, and the setting is still
             // written.
             r.GetReportHeaders().Add()->Name = u"contents";
         },
         u"\"TOCReportHeader\":\"Contents\","},
        {"margin within tolerance",
         [](CVXReport& r) { r.GetPrinter().DesignLeftMargin = 2.500001; }, nullptr},
        {"margin", [](CVXReport& r) { r.GetPrinter().DesignLeftMargin = 2.6; },
         u"\t\t\"LeftMargin\":2.6\n"},
        {"paper name of a custom size",
         [](CVXReport& r) {
             r.GetPrinter().DesignPaperSize = 256;
             r.GetPrinter().DesignPaperName = u"Ledger";
         },
         u"\t\t\"Size\":256\n"},
        {"paper name of a driver paper",
         [](CVXReport& r) {
             r.GetPrinter().DesignPaperSize = 200;
             r.GetPrinter().DesignPaperName = u"Ledger";
         },
         u"\t\t\"Name\":\"Ledger\",\n\t\t\"Size\":200\n"},
        {"landscape", [](CVXReport& r) { r.GetPrinter().DesignPaperOrientation = 2; },
         u"\t\t\"Oriention\":\"Landscape\"\n"},
    };
    CVXReport fresh;
    const std::u16string freshText = PlainTextOf(fresh);
    for (const auto& c : cases) {
        CVXReport r;
        c.change(r);
        std::u16string text = PlainTextOf(r);
        if (!c.item) {
            // Comparing the whole text catches any extra key, not just the one that belongs to the
            // changed field.
            EXPECT_EQ(text, freshText) << c.what;
            continue;
        }
        EXPECT_NE(text.find(c.item), std::u16string::npos)
            << c.what << ": " << marvane::Utf16ToUtf8(text);
    }
}

TEST_F(Encoders, PlainTemplateReadsBackUnchanged) {
    std::u16string fixture = ReadFixture("report_plain.json");
    CVXReport r;
    ASSERT_TRUE(modeltest::LoadPlainJson(r, fixture));
    std::u16string first = PlainTextOf(r);
    // The retired keys are not written again; the values read are.
    EXPECT_EQ(first.find(u"PrintToStretch"), std::u16string::npos);
    EXPECT_NE(first.find(u"\t\"Tag\":\"quarterly\\tsales\",\n"), std::u16string::npos);
    // The image bytes come out as base64 inside the list; AAEC stands for the bytes 0, 1 and 2.
    EXPECT_NE(first.find(u"\t\"ImageList\":[\n\t\t{\n\t\t\t\"Image\":\"AAEC\"\n\t\t},"),
              std::u16string::npos);

    // The second round starts from the writer's own text, since the fixture holds retired keys
    // that are not written again. Loading and writing that text must change nothing.
    CVXReport back;
    ASSERT_TRUE(modeltest::LoadPlainJson(back, first));
    EXPECT_EQ(PlainTextOf(back), first);
}

TEST_F(Encoders, EmbeddedReportDropsItsEncoderAfterASave) {
    // The outer report is declared first and so destroyed last, which keeps the parent alive as
    // long as the inner report points to it.
    CVXReport outer, inner;
    inner.SetParentReport(&outer);
    inner.SaveKind = CVXReport::kSaveKindPlainJson;
    inner.Title = u"inner";
    std::u16string text;
    inner.WriteTemplateText(text);
    EXPECT_NE(text.find(u"\"Title\":\"inner\""), std::u16string::npos);
    // A report without a parent still has its encoder after WriteTemplateText, as the scrambled
    // test relies on; an embedded one must let it go, or the next step would write into the wrong
    // encoder.
    EXPECT_EQ(inner.GetOwnEncoder(), nullptr);
    // Without an encoder of its own, it writes through the enclosing report's.
    outer.PrepareJsonEncoder();
    // The outer encoder has to be prepared before this call, because the inner report has none to
    // write to.
    inner.EncodeProperties();
    EXPECT_NE(outer.GetOwnEncoder()->GetOutput().find(u"\"Title\":\"inner\""),
              std::u16string::npos);
}
