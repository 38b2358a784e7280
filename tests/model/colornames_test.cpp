#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/encodings.h"
#include "core/strings.h"
#include "engine/model/values/colornames.h"
#include "engine/model/controls/control.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

std::string U8OrNull(const char16_t* text) {
    return text ? marvane::Utf16ToUtf8(text, marvane::StrLength(text)) : "(null)";
}

class ColorNames : public modeltest::ModelTest {};

}  // namespace

TEST_F(ColorNames, TableInItsOrderWithItsValues) {
    const std::vector<std::pair<uint32_t, std::u16string>> expected = {
        {0x000000, u"Black"},  {0x000080, u"Maroon"},  {0x008000, u"Green"}, {0x008080, u"Olive"},
        {0x800000, u"Navy"},   {0x800080, u"Purple"},  {0x808000, u"Teal"},  {0xA0A0A0, u"Gray"},
        {0xC0C0C0, u"Silver"}, {0x0000FF, u"Red"},     {0x00FF00, u"Lime"},  {0x00FFFF, u"Yellow"},
        {0xFF0000, u"Blue"},   {0xFF00FF, u"Fuchsia"}, {0xFFFF00, u"Aqua"},  {0xC1C1C1, u"LtGray"},
        {0x808080, u"DkGray"}, {0xFFFFFF, u"White"},
    };
    std::vector<std::pair<uint32_t, std::u16string>> listed;
    EnumColorNames(&listed, [](void* context, uint32_t colour, const std::u16string& name) {
        static_cast<std::vector<std::pair<uint32_t, std::u16string>>*>(context)->emplace_back(
            colour, name);
    });
    EXPECT_EQ(listed, expected);
    EnumColorNames(nullptr, nullptr);  // no callback: nothing to call
}

TEST_F(ColorNames, TextsOfColours) {
    const struct {
        uint32_t colour;
        const char16_t* name;       // GetColorName
        const char16_t* template_;  // ColorToTemplateText
        const char16_t* display;    // ColorToDisplayText
    } cases[] = {
        {0xC0C0C0, u"Silver", u"Silver", u"Silver"},
        {0x808080, u"DkGray", u"DkGray", u"DkGray"},  // not "Gray", which is 0xA0A0A0
        {0xA0A0A0, u"Gray", u"Gray", u"Gray"},
        {0xC1C1C1, u"LtGray", u"LtGray", u"LtGray"},
        {0x000000, u"Black", u"Black", u"Black"},
        {0x123456, nullptr, u"00123456", u"RGB(086,052,018)"},
        {0x0A0B0C, nullptr, u"000A0B0C", u"RGB(012,011,010)"},
        {0xC0C0C1, nullptr, u"00C0C0C1", u"RGB(193,192,192)"},
        // a system colour: all eight digits; the display text shows its low three bytes
        {0x80000005, nullptr, u"80000005", u"RGB(005,000,000)"},
        {0x01C0C0C0, nullptr, u"01C0C0C0", u"RGB(192,192,192)"},  // a high byte: no name
        {0xFFFFFFFF, nullptr, u"FFFFFFFF", u"RGB(255,255,255)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        const char16_t* name = GetColorName(c.colour);
        if (c.name)
            EXPECT_EQ(U8OrNull(name), U8OrNull(c.name));
        else
            EXPECT_EQ(name, nullptr) << U8OrNull(name);
        EXPECT_EQ(ColorToTemplateText(c.colour), c.template_);
        EXPECT_EQ(ColorToDisplayText(c.colour), c.display);
    }
    std::u16string rgb = u"left over";
    FormatRgbText(0xC0C0C0, rgb);  // always the numbers, even for a named colour
    EXPECT_EQ(rgb, u"RGB(192,192,192)");
    EXPECT_EQ(ColorToGdiColor(0x80000005), 5u);
    EXPECT_EQ(ColorToGdiColor(0x12345678), 0x345678u);
}

TEST_F(ColorNames, TemplateColourReader) {
    const struct {
        const char16_t* text;
        uint32_t colour;
    } cases[] = {
        {u"Silver", 0xC0C0C0},
        {u"LtGray", 0xC1C1C1},
        {u"Blue", 0xFF0000},         // a name first: not the hexadecimal B
        {u"silver", 0},              // names are case-sensitive, and "s" is no hexadecimal digit
        {u"BLUE", 0xB},              // not a name: read as hexadecimal up to "L"
        {u"Silver ", 0},             // a name with a blank after it is no name
        {u"Sil\u0176er", 0xC0C0C0},  // narrowed to the low byte of each unit first
        {u"FF", 0x0000FF},
        {u"000000FF", 0x0000FF},
        {u" 0x00FF00", 0x00FF00},
        {u"0x", 0},
        {u"12zz", 0x12},
        {u"80000005", 0x80000005},  // a system colour keeps its high bit
        {u"FFFFFFFF", 0xFFFFFFFF},
        {u"123456789", 0xFFFFFFFF},  // beyond 32 bits: the largest value
        {u"-1", 0xFFFFFFFF},
        {u"+10", 0x10},
        {u"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseColorName(c.text), c.colour) << U8OrNull(c.text);
}

TEST_F(ColorNames, EveryWrittenTextReadsBack) {
    std::vector<uint32_t> values;
    for (const auto& e : kVXColorNames) values.push_back(e.value);
    for (uint32_t v : {0x123456u, 0x000001u, 0xC0C0C1u, 0x80000005u, 0x80000018u, 0x7FFFFFFFu,
                       0xFFFFFFFFu, 0x01000000u})
        values.push_back(v);
    for (uint32_t v : values) {
        EXPECT_EQ(ParseColorName(ColorToTemplateText(v).c_str()), v) << std::hex << v;
        EXPECT_EQ(ParseColorDisplayText(ColorToDisplayText(v).c_str()), v & 0xFFFFFF)
            << std::hex << v;
    }
}

TEST_F(ColorNames, PropertyGridColourReader) {
    const struct {
        const char16_t* text;
        uint32_t colour;
    } cases[] = {
        {u"rgb(1,2,3)", 0x030201},
        {u"RGB(010,020,030)", 0x1E140A},
        {u"RGB(10,20)", 0},            // two fields
        {u"RGB(1,2)", 0},              // shorter than 10 characters
        {u"RGB(,1,,2,3)", 0x030201},   // empty fields skipped
        {u"RGB(1,2,3,4)", 0},          // four fields
        {u"RGB(256,-1,3)", 0x03FF00},  // each component modulo 256
        {u"RGB(1, 2, 3)", 0x000001},   // a field with a leading blank reads as 0
        {u"RGB(1x,2y,3z)", 0x030201},  // digits up to the first other character
        {u"RGB 1,2,3)", 0},
        {u"RGB(1,2,3 ", 0},
        {u"silver", 0xC0C0C0},
        {u"DKGRAY", 0x808080},
        {u"Gray", 0xA0A0A0},
        {u"00C0C0C0", 0},
        {u"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColorDisplayText(c.text), c.colour) << U8OrNull(c.text);
}

TEST_F(ColorNames, LookupByNarrowName) {
    uint32_t colour = 7;
    EXPECT_TRUE(LookupColorName("Teal", colour));
    EXPECT_EQ(colour, 0x808000u);
    colour = 7;
    for (const char* missing : {"teal", "Teal ", "", "Tea"}) {
        EXPECT_FALSE(LookupColorName(missing, colour)) << missing;
        EXPECT_EQ(colour, 7u);
    }
    EXPECT_FALSE(LookupColorName(nullptr, colour));
    // Another table: the first entry with the name wins.
    const ColorNameEntry own[] = {{0x010203, u"Mine"}, {0x040506, u"Mine"}};
    EXPECT_TRUE(LookupColorName("Mine", colour, ColorNameTable{own, 2}));
    EXPECT_EQ(colour, 0x010203u);
    EXPECT_FALSE(LookupColorName("Teal", colour, ColorNameTable{own, 2}));
}

TEST_F(ColorNames, SystemColoursByIndex) {
    const struct {
        int index;
        uint32_t colour;
    } cases[] = {
        {0, 0xC8C8C8},  {5, 0xFFFFFF},  {8, 0x000000},  {13, 0xFF9933},
        {15, 0xF0F0F0}, {17, 0x6D6D6D}, {24, 0xE1FFFF}, {26, 0xCC6600},
        {30, 0xF0F0F0}, {25, 0},        {31, 0},        {-1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetSystemColor(c.index), c.colour) << c.index;
}

// A template whose report, sections, text boxes, borders, pens, shapes and barcodes name their
// colours saves back byte-identical, plainly and through the scrambled form; a pen whose only
// setting is its colour is kept, and system colours keep their high bit.
TEST_F(ColorNames, NamedColoursRoundTripThroughTemplateFiles) {
    const std::string fixture = VX_FIXTURES_DIR "/model/colours_roundtrip.json";
    modeltest::ExpectSavedBackByteIdentical(fixture);

    // The values behind the names.
    CVXReport r;
    std::string bytes = modeltest::ReadBytes(fixture);
    ASSERT_TRUE(r.LoadTemplateBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(r.BackColor, 0xC1C1C1u);
    EXPECT_EQ(r.GetPageHeader()->BackColor, 0xC0C0C0u);
    CVXControl* title = r.ControlByName(u"Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->BackColor, 0x00FFFFu);
    EXPECT_EQ(title->ForeColor, 0xFF0000u);
    EXPECT_EQ(title->Border.ShadowColor, 0xA0A0A0u);
    EXPECT_EQ(title->Border.Pen.Color, 0x000080u);
    EXPECT_EQ(title->Border.InnerPen.Color, 0xFFFF00u);
    CVXControl* plain = r.ControlByName(u"Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->BackColor, 0x123456u);
    EXPECT_EQ(plain->ForeColor, 0x80000008u);
    EXPECT_EQ(r.GetReportFooters().GetAt(0)->BackColor, 0x80000005u);
}
