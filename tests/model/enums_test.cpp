// Public enumerations and the enumeration name tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "core/exceptions.h"
#include "core/lang.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"

namespace vexil {
namespace {

// A few constants checked at compile time: the header is what callers compile against.
static_assert(vxctStaticBox == 1 && vxetPDF == 5 && vxmuCm == 1);
// Two names share the value 2, so going from the value back to a name can't tell them apart;
// separate the two and code that uses either name stops agreeing.
static_assert(vxtemUTF8 == vxtemUTF8WithHead && vxtemUTF8 == 2);
static_assert(vxpmsNone == -1 && vxsiChecked == -1 && vxsiStar10 == -33);
// They have to be two types: were one an alias of the other, a marker style could be passed where
// a system image is wanted and still compile.
static_assert(!std::is_same_v<VXPointMarkerStyle, VXSystemImage>);
// The value 256 doesn't fit into one byte: stored in an unsigned 8-bit field, it would become 0.
// The default, 255, just fits.
static_assert(vxpkDefault == 255 && vxpkCustom == 256 && vxpskCustom == 256);
static_assert(vxdoShowDBConnectionString == 134217728 && vxrsOnGroupHeaderPage == 10);
// The lookups hand values over as int32_t, so an enumeration of another size couldn't share its
// bytes with them.
static_assert(sizeof(VXBarcodeType) == 4);

// The fixture lists every constant of every enumeration as "Enum.constant=value", in order.
TEST(PublicEnums, EveryEnumerationAndValueMatchesTheReferenceList) {
    std::ifstream in(VX_FIXTURES_DIR "/model/public_enums.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::vector<std::string> enumOrder;
    std::map<std::string, std::vector<std::pair<std::string, int>>> expected;
    std::string line;
    while (std::getline(in, line)) {
        size_t dot = line.find('.'), eq = line.find('=');
        ASSERT_NE(dot, std::string::npos);
        ASSERT_NE(eq, std::string::npos);
        std::string name = line.substr(0, dot);
        // Only the last name is compared, so the constants of one enumeration must stand together
        // in the fixture. A name that comes back after another one is pushed a second time, and
        // the count of 75 below fails.
        if (enumOrder.empty() || enumOrder.back() != name) enumOrder.push_back(name);
        // For a line "A.b=5" dot is 1 and eq is 3, so substr(2, 1) gives "b" and stoi reads 5. A
        // minus sign is read too; a value without digits makes stoi throw, which fails the test.
        expected[name].emplace_back(line.substr(dot + 1, eq - dot - 1),
                                    std::stoi(line.substr(eq + 1)));
    }
    // Both counts are asserted before the loop, because the loop indexes enumOrder by
    // kPublicEnumCount and would run past its end if the fixture held fewer enumerations.
    ASSERT_EQ(enumOrder.size(), 75u);
    ASSERT_EQ(kPublicEnumCount, 75);

    const PublicEnumInfo* list = GetPublicEnums();
    size_t constants = 0;
    for (int i = 0; i < kPublicEnumCount; ++i) {
        const PublicEnumInfo& e = list[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.name, enumOrder[static_cast<size_t>(i)]);
        // For a name the fixture lacks, operator[] inserts an empty list. The size check after it
        // then stops the test, before want[k] is read out of range.
        const auto& want = expected[e.name];
        ASSERT_EQ(static_cast<size_t>(e.count), want.size());
        for (int k = 0; k < e.count; ++k) {
            EXPECT_EQ(e.constants[k].name, want[static_cast<size_t>(k)].first);
            EXPECT_EQ(e.constants[k].value, want[static_cast<size_t>(k)].second)
                << e.constants[k].name;
        }
        // A GUID in braces has 32 hexadecimal digits, 4 hyphens and 2 braces, 38 characters in
        // all. Only the length is checked here, not the digits.
        EXPECT_EQ(std::string(e.guid).size(), 38u);
        constants += static_cast<size_t>(e.count);
    }
    // A fixed total catches the case where the fixture and the header lose the same constant and
    // so still agree with each other.
    EXPECT_EQ(constants, 740u);
}

TEST(PublicEnums, GeneratedFilesAreUpToDateWithTheirTables) {
    // The command needs python3 on the search path. Its absence also gives a result other than 0,
    // so a failure here doesn't by itself mean that a generated file is stale.
    std::string cmd = "python3 " VX_SOURCE_DIR "/tools/enums/genenums.py --check";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(EnumTables, FortySixTablesWithTheirEntryCounts) {
    // Rows are compared with the tables by position, so a new table needs its row at the same
    // place as in GetAllEnumTables, and the two totals below change with it.
    const std::pair<const char*, int> kCounts[] = {
        {"VXUnit", 2},
        {"VXPaperOrientation", 2},
        {"VXDrawRotation", 4},
        {"VXLockType", 7},
        {"VXPropertyCategory", 7},
        {"VXControlType", 13},
        {"VXBackStyle", 2},
        {"VXAnchorStyles", 4},
        {"VXAlignColumnStyle", 3},
        {"VXCenterStyle", 4},
        {"VXDockStyle", 6},
        {"VXShiftMode", 3},
        {"VXDisplayCursor", 6},
        {"VXPrintType", 2},
        {"VXBorderStyles", 4},
        {"VXPenStyle", 5},
        {"VXTextAlign", 12},
        {"VXTextOrientation", 8},
        {"VXTextSpanpageOptimize", 3},
        {"VXSummaryFun", 30},
        {"VXSystemVarType", 17},
        {"VXShapeType", 7},
        {"VXPictureAlignment", 5},
        {"VXPictureSizeMode", 5},
        {"VXPictureTransparentMode", 3},
        {"VXPictureRotateMode", 5},
        {"VXBarcodeType", 33},
        {"VXBarcodeCaptionPosition", 3},
        {"VXBarcodeDirection", 4},
        {"VXStringAlignment", 3},
        {"VXDtmxEncoding", 7},
        {"VXDtmxMatrixSize", 31},
        {"VXChartType", 13},
        {"VXPointMarkerStyle", 15},
        {"ChartVar", 9},
        {"VXSectionType", 4},
        {"VXNewPageStyle", 4},
        {"VXNewPageColumnStyle", 4},
        {"VXGrpKpTogetherStyle", 3},
        {"VXRepeatStyle", 5},
        {"VXOCGroupHeaderVAlign", 3},
        {"VXPageColumnDirection", 3},
        {"VXColumnPrintAdaptMethod", 9},
        {"VXPeriodType", 10},
        {"VXFieldType", 7},
        {"VXParameterDataType", 6},
    };
    // This must stop the test when it fails: the loop reads kCounts[i] up to kEnumTableCount, and
    // the list has 46 rows.
    ASSERT_EQ(kEnumTableCount, 46);
    const EnumTable* const* all = GetAllEnumTables();
    int total = 0;
    for (int i = 0; i < kEnumTableCount; ++i) {
        EXPECT_STREQ(all[i]->enumName, kCounts[i].first);
        EXPECT_EQ(all[i]->count, kCounts[i].second) << kCounts[i].first;
        total += all[i]->count;
    }
    EXPECT_EQ(total, 345);
    // Every value of a table of a public enumeration is one of its constants.
    std::map<std::string, const PublicEnumInfo*> byName;
    // The map keeps pointers into the list instead of copies, so the lookup below reads the
    // constants from the list itself.
    for (int i = 0; i < kPublicEnumCount; ++i)
        byName[GetPublicEnums()[i].name] = &GetPublicEnums()[i];
    for (int i = 0; i < kEnumTableCount; ++i) {
        auto it = byName.find(all[i]->enumName);
        // A table without a public enumeration is accepted under one name only. A misspelt table
        // name therefore shows up here instead of being skipped silently.
        if (it == byName.end()) {
            EXPECT_STREQ(all[i]->enumName, "ChartVar");
            continue;
        }
        // The check runs one way: each table value must be a constant, but a constant may lack a
        // table entry. VXPaperOrientation, for one, has no name for 0.
        for (const EnumItem& item : *all[i]) {
            bool found = false;
            for (int k = 0; k < it->second->count; ++k)
                found = found || it->second->constants[k].value == item.value;
            EXPECT_TRUE(found) << all[i]->enumName << " " << item.value;
        }
    }
    // The call is made twice, and after the tables have been read, since it must be repeatable
    // without an error.
    EXPECT_NO_THROW(InitEnumTables());
    EXPECT_NO_THROW(InitEnumTables());
}

TEST(EnumTables, NameLookupIgnoresOnlyAsciiCase) {
    // The value counts only when found is true; for a miss the loop expects the preset number
    // instead.
    struct Case {
        const EnumTable* table;
        const char16_t* name;
        bool found;
        int32_t value;
    };
    // The same word stands for different values by table: "None" is -1 for marker styles, 0 for
    // lock types and 1 for caption positions, so a lookup must stay within the table it is given.
    // Names count exactly as the table spells them, apart from ASCII case.
    const Case kCases[] = {
        {&kVXUnitNames, u"cm", true, 1},
        {&kVXUnitNames, u"CM", true, 1},
        {&kVXUnitNames, u"Cm", true, 1},
        {&kVXUnitNames, u"INCH", true, 2},
        {&kVXUnitNames, u"cm ", false, 0},        // a trailing blank is part of the name
        {&kVXUnitNames, u"c", false, 0},          // a prefix is not the name
        {&kVXUnitNames, u"\u0131nch", false, 0},  // dotless i is no ASCII letter
        {&kVXUnitNames, u"\u0130NCH", false, 0},  // nor is the dotted capital I
        {&kVXUnitNames, u"", false, 0},
        {&kVXPaperOrientationNames, u"Portriat", true, 1},
        {&kVXPaperOrientationNames, u"PORTRIAT", true, 1},
        {&kVXPaperOrientationNames, u"Portrait", false, 0},
        {&kVXPaperOrientationNames, u"Default", false, 0},
        {&kVXChartTypeNames, u"StepBarChart", true, 4},
        {&kVXChartTypeNames, u"StackedBarChart", false, 0},
        {&kVXBarcodeTypeNames, u"CodeEAN128Auto", true, 25},
        {&kVXBarcodeTypeNames, u"Code128Auto", true, 24},
        {&kVXBarcodeTypeNames, u"GS1Code128", false, 0},
        {&kVXBarcodeTypeNames, u"Code128", false, 0},
        {&kVXBarcodeTypeNames, u"itf-14", true, 26},
        {&kVXPointMarkerStyleNames, u"None", true, -1},
        {&kVXPointMarkerStyleNames, u"Square", true, 0},
        {&kVXLockTypeNames, u"none", true, 0},
        {&kVXBarcodeCaptionPositionNames, u"none", true, 1},
        {&kChartVarNames, u"yval100bygroup", true, 4},
    };
    for (const Case& c : kCases) {
        // The preset 12345 is no expected value of any case, so it shows that a failed lookup
        // leaves the caller's variable untouched.
        int32_t value = 12345;
        bool found = LookupEnumValue(c.name, value, *c.table);
        EXPECT_EQ(found, c.found) << c.table->enumName;
        EXPECT_EQ(value, c.found ? c.value : 12345) << c.table->enumName;
    }
}

TEST(EnumTables, ValueLookupGivesTheTemplateName) {
    EXPECT_EQ(std::u16string(LookupEnumName(1, kVXUnitNames)), u"cm");
    // A value without a name gives nullptr, not an empty text. Compare the pointer first; building
    // a std::u16string from nullptr is undefined.
    EXPECT_EQ(LookupEnumName(0, kVXPaperOrientationNames), nullptr);  // the default has no name
    EXPECT_EQ(std::u16string(LookupEnumName(4, kVXChartTypeNames)), u"StepBarChart");
    EXPECT_EQ(std::u16string(LookupEnumName(29, kVXSummaryFunNames)), u"Join");
    EXPECT_EQ(std::u16string(LookupEnumName(-1, kVXPointMarkerStyleNames)), u"None");
    EXPECT_EQ(LookupEnumName(5, kVXSectionTypeNames), nullptr);
    // Table order is kept: the summary functions list 29 and 30 before 20.
    EXPECT_EQ(kVXSummaryFunNames.items[19].value, 29);
    // With 29 at position 19 and 20 at position 21, an entry's position doesn't follow from its
    // value. Code must search the table rather than index it by value.
    EXPECT_EQ(kVXSummaryFunNames.items[21].value, 20);
}

TEST(EnumTables, SetTexts) {
    // All four sides together are 15. The built text has no brackets, while ParseBitSetText drops
    // one character at each end, so a built text must be wrapped before it is parsed again.
    EXPECT_EQ(BuildBitSetText(kVXBorderStylesNames, 15), u"DrawLeft|DrawTop|DrawRight|DrawBottom");
    EXPECT_EQ(BuildBitSetText(kVXBorderStylesNames, 0), u"");
    EXPECT_EQ(BuildBitSetText(kVXAnchorStylesNames, 8 | 1), u"Left|Bottom");

    struct Case {
        const char16_t* text;
        bool ok;
        int32_t value;
    };
    // "DrawLeft" loses its ends and becomes "rawLef", which is no name. "[]" has both ends and
    // nothing between them, hence the valid value 0, whereas "[" and "" are too short to have two
    // ends. In "[DrawLeft|]" the empty name after the bar counts as unlisted.
    const Case kCases[] = {
        {u"[drawtop|DRAWLEFT]", true, 3},
        {u"[DrawLeft|DrawTop|DrawRight|DrawBottom]", true, 15},
        {u"[]", true, 0},
        {u"(DrawRight)", true, 4},          // the outer characters are dropped whatever they are
        {u"[DrawLeft|Nowhere]", false, 0},  // one unlisted name spoils the whole text
        {u"[DrawLeft|]", false, 0},
        {u"DrawLeft", false, 0},  // without brackets the name loses its ends
        {u"[DrawLeft ]", false, 0},
        {u"[", false, 0},
        {u"", false, 0},
    };
    for (const Case& c : kCases) {
        // 99 is no expected result, so a text that fails halfway, such as "[DrawLeft|Nowhere]", is
        // seen to leave no partial value behind.
        int32_t value = 99;
        EXPECT_EQ(ParseBitSetText(kVXBorderStylesNames, c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 99);
    }
    int32_t value = 0;
    ASSERT_TRUE(ParseBitSetText(kVXBorderStylesNames, u"[drawtop|DRAWLEFT]", value));
    // Parsing and building again brings the names into the table's spelling and order, whatever
    // the input had.
    EXPECT_EQ(BuildBitSetText(kVXBorderStylesNames, value), u"DrawLeft|DrawTop");
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

// Display texts come from the language texts: the shipped Chinese file holds every one.
class EnumDisplayTexts : public ::testing::Test {
protected:
    // Entries carry only the id of their display text, so the language texts must be loaded before
    // any GetDisplayText call.
    void SetUp() override { marvane::InitLanguageTexts(marvane::LanguageFlavour::Server); }
    // Texts and policy outlive a single test. Without putting the policy back to Throw, the
    // empty-text setting of the last test would let later tests miss an absent text.
    void TearDown() override {
        marvane::ReleaseLangTexts();
        marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::Throw);
    }
};

TEST_F(EnumDisplayTexts, EveryEntryHasItsText) {
    const EnumTable* const* all = GetAllEnumTables();
    for (int i = 0; i < kEnumTableCount; ++i) {
        for (const EnumItem& item : *all[i]) {
            std::u16string text;
            // The assignment sits inside the macro so that an exception is reported with its text
            // id and the loop goes on to the next entry.
            EXPECT_NO_THROW(text = item.GetDisplayText()) << item.displayTextId;
            EXPECT_FALSE(text.empty()) << item.displayTextId;
        }
    }
    EXPECT_EQ(kVXBarcodeTypeNames.items[8].GetDisplayText(), u"Code128(Auto)");
}

TEST_F(EnumDisplayTexts, LookupsByDisplayText) {
    EXPECT_EQ(FindEnumDisplayText(1, kVXPaperOrientationNames), u"纵向");
    // The result is optional, so a value that isn't in the table differs from an entry whose text
    // is empty.
    EXPECT_EQ(FindEnumDisplayText(0, kVXPaperOrientationNames), std::nullopt);
    int32_t value = 0;
    EXPECT_TRUE(FindEnumValueByDisplayText(u"纵向", value, kVXPaperOrientationNames));
    EXPECT_EQ(value, 1);
    value = 77;
    // A trailing blank is part of the text here too, and the miss leaves the preset 77 in place.
    EXPECT_FALSE(FindEnumValueByDisplayText(u"纵向 ", value, kVXPaperOrientationNames));
    EXPECT_EQ(value, 77);
    // "居中" is the display text of several tables; each lookup stays in its own table.
    EXPECT_TRUE(FindEnumValueByDisplayText(u"居中", value, kVXOCGroupHeaderVAlignNames));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(FindEnumValueByDisplayText(u"居中", value, kVXPictureAlignmentNames));
    EXPECT_EQ(value, 3);
}

TEST_F(EnumDisplayTexts, MissingTextFollowsThePolicy) {
    // SetUp has loaded the texts, so they are released first to make the id missing. The throw
    // then relies on the policy still being Throw, which TearDown restores after each test. The
    // second call uses the same entry and shows that the policy is consulted anew at each call.
    marvane::ReleaseLangTexts();
    EXPECT_THROW(kVXUnitNames.items[0].GetDisplayText(), marvane::CvxException);
    marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);
    EXPECT_EQ(kVXUnitNames.items[0].GetDisplayText(), u"");
}

}  // namespace
}  // namespace vexil
