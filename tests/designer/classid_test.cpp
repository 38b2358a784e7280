// Design class ids (the class table and the digit arithmetic) and design lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/lang.h"
#include "designer/model/classid.h"
#include "designtest.h"

using namespace vexil;

TEST(DesignClassIds, MakeAndKindOfFollowTheDigitChains) {
    const struct {
        uint32_t digit;
        DSClassId base;
        DSClassId id;
    } made[] = {
        {5, 0, 5},        {8, 3, 259},   {1, 34, 1058},  // 34 needs two digits: 32^2 above it
        {2, 31, 95},      {2, 32, 2080},                 // 32 already needs two digits
        {1, 1058, 33826}, {3, 35, 3107}, {10, 3, 323},
    };
    for (const auto& m : made)
        EXPECT_EQ(MakeClassId(m.digit, m.base), m.id) << m.digit << " on " << m.base;

    const struct {
        DSClassId id, base;
        bool kind;
    } kinds[] = {
        {1059, 3, true},                            // a static box is a control
        {1059, 35, true},                           // and a text box
        {1059, 1059, true},     {1059, 67, false},  // not a shape box
        {1090, 2, true},                            // a column content band is a section
        {1090, 34, false},                          // but no report section
        {36, 4, true},  // general section cells are kinds of the report's id
        {0, 3, false},          {0, 0, true},      {3107, 0, true},
        {4294967295u, 0, true}, {129, 1, true},    {129, 33, false},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(IsClassIdKindOf(k.id, k.base), k.kind) << k.id << " of " << k.base;
        EXPECT_EQ(IsClassIdDerivedFrom(k.id, k.base), k.kind) << k.id << " from " << k.base;
    }
    // The two tests agree for every pair of ids, bases of seven digits included.
    const DSClassId ids[] = {0, 1, 3, 31, 32, 35, 1059, 1090, 33826, 1u << 30, 4294967295u};
    for (DSClassId a : ids)
        for (DSClassId b : ids) EXPECT_EQ(IsClassIdKindOf(a, b), IsClassIdDerivedFrom(a, b));
}

TEST(DesignClassIds, CommonClassIsTheLongestSharedChain) {
    EXPECT_EQ(CommonClassId(1059, 3107), 35u);  // static and field box: text boxes
    EXPECT_EQ(CommonClassId(1059, 67), 3u);     // static and shape box: controls
    EXPECT_EQ(CommonClassId(1059, 1059), 1059u);
    EXPECT_EQ(CommonClassId(1059, 4), 0u);
    EXPECT_EQ(CommonClassId(0, 35), 0u);
    EXPECT_EQ(CommonClassId(1058, 2082), 34u);  // report header and footer
}

// Every class of the table: its id is the chain of its digits, a derived class is a kind of
// its base, and its type text is the language text the designer shows.
TEST(DesignClassIds, TheClassTableHoldsEveryDesignClass) {
    designtest::InitDesignTestEnvironment();
    size_t count = 0;
    const DSClassInfo* table = GetDesignClassTable(count);
    ASSERT_EQ(count, 60u);
    const struct {
        const char* name;
        DSClassId id;
        int32_t type;
        const char16_t* typeName;
        int32_t text;
        const char16_t* chinese;
    } expected[] = {
        {"CDSColumnContentCell", MakeClassId(1, 1), 10, u"ColumnContentCell", 23009, u"内容格"},
        {"CDSFreeGridCell", MakeClassId(4, 1), 52, u"FreeGridCell", 23052, u"单元格"},
        {"CDSReportHeader", MakeClassId(1, MakeClassId(1, 2)), 4, u"ReportHeader", 23027,
         u"报表头"},
        {"CDSGroupFooter", MakeClassId(2, MakeClassId(3, 2)), 16, u"GroupFooter", 23012, u"分组尾"},
        {"CDSFreeGridRow", MakeClassId(4, 2), 51, u"FreeGridRow", 23050, u"自由表格行"},
        {"CDSFloatSection", MakeClassId(7, 2), 1005, u"FloatSection", 23038, u"浮动节"},
        {"CDSMemoBox", MakeClassId(5, MakeClassId(1, 3)), 6, u"MemoBox", 23032, u"综合文字框"},
        {"CDSCharGridBox", MakeClassId(10, 3), 6, u"CharGridBox", 23060, u"字格框"},
        {"CDSBarcode", MakeClassId(8, 3), 6, u"Barcode", 23036, u"条形码&二维码"},
        {"CDSReport", 4, 1, u"Report", 23026, u"报表主对象"},
        {"CDSGroupHeaderCell", MakeClassId(1, MakeClassId(1, 4)), -1, u"", 0, nullptr},
        {"CDSRecordset", 6, 17, u"Recordset", 23025, u"记录集"},
        {"CDSFreeGridColumn", 15, 50, u"FreeGridColumn", 23049, u"自由表格列"},
        {"CDSParameterRootNodeWrap", 0, 1001, u"Parameters", 23031, u"参数集合"},
        {"CDSFloatControlsRootNodeWrap", 0, 1004, u"FloatControls", 23039, u"浮动部件框"},
        {"CDSImageList", 11, -1, u"", 0, nullptr},
    };
    for (const auto& e : expected) {
        const DSClassInfo* c = FindDesignClass(e.name);
        ASSERT_NE(c, nullptr) << e.name;
        EXPECT_EQ(c->id, e.id) << e.name;
        EXPECT_EQ(c->objectType, e.type) << e.name;
        EXPECT_EQ(std::u16string(c->typeName), e.typeName) << e.name;
        EXPECT_EQ(c->typeTextId, e.text) << e.name;
        if (e.chinese) {
            EXPECT_EQ(marvane::GetLangText(e.text), e.chinese) << e.name;
        }
    }
    EXPECT_EQ(FindDesignClass("CDSNothing"), nullptr);
    // Each id is made of digits 1..31 and every text id has a text in both languages' files.
    for (size_t i = 0; i < count; ++i) {
        for (DSClassId id = table[i].id; id; id /= 32) {
            EXPECT_NE(id % 32, 0u) << table[i].className;
        }
        if (table[i].typeTextId) {
            EXPECT_FALSE(marvane::GetLangText(table[i].typeTextId).empty());
        }
    }
    // Derived classes are kinds of their bases.
    EXPECT_TRUE(
        IsClassIdKindOf(FindDesignClass("CDSFieldBox")->id, FindDesignClass("CDSTextBox")->id));
    EXPECT_TRUE(
        IsClassIdKindOf(FindDesignClass("CDSFloatCell")->id, FindDesignClass("CDSTrickCell")->id));
    EXPECT_FALSE(
        IsClassIdKindOf(FindDesignClass("CDSTrickCell")->id, FindDesignClass("CDSCellBase")->id));
}

TEST(DesignLengths, UnitsAndDeviceValuesAt96Dpi) {
    const DSUnitFactors cm = MakeUnitFactors(1, 96, 96);
    const DSUnitFactors inch = MakeUnitFactors(2, 96, 96);
    EXPECT_DOUBLE_EQ(inch.horizontal, 24576.0);
    EXPECT_DOUBLE_EQ(cm.vertical, 96 / 2.54 * 256);

    const struct {
        double units;
        const DSUnitFactors* factors;
        int32_t device;
    } fromUnits[] = {
        {1.0, &inch, 24576},   {2.54, &cm, 24576},      {1.0, &cm, 9676},  // 9675.59 rounds up
        {0.2, &cm, 1935},                                                  // 1935.12 rounds down
        {-0.2, &cm, -1934},                              // -1935.12 + 0.5 truncates toward zero
        {-1.0, &cm, -9675},                              // -9675.59 + 0.5 as well
        {-0.5, &inch, -12287},                           // -12288 + 0.5 truncated
        {0.0, &cm, 0},         {1e12, &cm, 2147483647},  // past the range: its end
    };
    for (const auto& f : fromUnits) {
        DSLength x, y;
        x.SetUnitsX(f.units, *f.factors);
        y.SetUnitsY(f.units, *f.factors);
        EXPECT_EQ(x.device, f.device) << f.units;
        EXPECT_EQ(y.device, f.device) << f.units;
        EXPECT_EQ(x.units, f.units);
    }

    DSLength d;
    d.SetDeviceX(24576, cm);
    EXPECT_DOUBLE_EQ(d.units, 2.54);
    d.SetDeviceY(-12288, inch);
    EXPECT_DOUBLE_EQ(d.units, -0.5);
    // A value not a number gives no device value instead of an undefined one.
    d.SetUnitsX(std::nan(""), cm);
    EXPECT_EQ(d.device, 0);
}

TEST(DesignLengths, AnUnchangedValueIsNotRecomputed) {
    const DSUnitFactors cm = MakeUnitFactors(1, 96, 96);
    const DSUnitFactors inch = MakeUnitFactors(2, 96, 96);
    DSLength l;
    l.SetUnitsX(1.0, cm);
    ASSERT_EQ(l.device, 9676);
    l.SetUnitsX(1.0, inch);  // the same units value under other factors: nothing happens
    EXPECT_EQ(l.device, 9676);
    l.SetDeviceX(9676, inch);  // the same device value: units stay
    EXPECT_EQ(l.units, 1.0);
    l.SetUnitsX(1.5, inch);
    EXPECT_EQ(l.device, 36864);
}

// A length set on the design surface (a device value) read in centimetres, set again in inches
// and back in centimetres keeps its device value exactly. (A negative one does not: the half
// added before truncating moves it toward zero.)
TEST(DesignLengths, CentimetresToInchesAndBackKeepTheDeviceValue) {
    const DSUnitFactors cm = MakeUnitFactors(1, 96, 96);
    const DSUnitFactors inch = MakeUnitFactors(2, 96, 96);
    for (int32_t device : {0, 1, 255, 256, 9675, 24576, 100000, 2000000000}) {
        DSLength inCm;
        inCm.SetDeviceX(device, cm);
        DSLength inInch;
        inInch.SetUnitsX(inCm.units / 2.54, inch);
        EXPECT_EQ(inInch.device, device) << device;
        DSLength back;
        back.SetUnitsX(inInch.units * 2.54, cm);
        EXPECT_EQ(back.device, device) << device;
    }
}
