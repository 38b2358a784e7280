/*
 * Implements class id arithmetic, the class table lookups and the two-way length conversion
 * declared in the header. MakeClassId and IsClassIdDerivedFrom both rest on DigitScale: one puts a
 * new digit at the place value above the base's own digits, the other cuts an id down to those
 * digits and compares. The length setters store the side they are given and derive the other from
 * a factor made by MakeUnitFactors. The class table is constant, so no function here changes
 * shared state.
 */
#include "designer/model/classid.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vexil {

namespace classid_detail {

// The smallest power of 32 (at least 32) above `base`, as a 64-bit number: a base with seven
// digits needs 32^7, which does not fit in 32 bits.
uint64_t DigitScale(DSClassId base) {
    uint64_t c = 32;
    while (c <= base) c *= 32;
    return c;
}

// A length in report units as 1/256 pixels: value x factor + 0.5, truncated toward zero; out of
// the int32 range it stops at the range's end, and a value that is no number gives 0.
int32_t UnitsToDevice(double value, double factor) {
    double d = value * factor + 0.5;
    // NaN fails both range checks below and would reach the cast, which is undefined for it.
    if (std::isnan(d)) return 0;
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined behaviour.
    if (d >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (d <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// An id is not a unique key here: CDSReport and CDSTrickCell both have 4, and several section
// classes share 2. Each id has to agree with its constant in dsclass, as nothing in this code ties
// the two together.
constexpr DSClassInfo kClasses[] = {
    {"CDSObject", 0, -1, u"", 0},
    {"CDSCellRoot", 0, -1, u"", 0},
    {"CDSCellBase", 1, -1, u"", 0},
    {"CDSColumnContentCell", 33, 10, u"ColumnContentCell", 23009},
    {"CDSColumnTitleCell", 65, 11, u"ColumnTitleCell", 23010},
    {"CDSFreeGridCell", 129, 52, u"FreeGridCell", 23052},
    {"CDSSection", 2, -1, u"", 0},
    {"CDSWinSection", 2, -1, u"", 0},
    {"CDSSingleCellSection", 2, -1, u"", 0},
    {"CDSMultiCellSection", 2, -1, u"", 0},
    {"CDSGeneralSection", 2, -1, u"", 0},
    {"CDSReportSection", 34, -1, u"", 0},
    {"CDSReportHeader", 1058, 4, u"ReportHeader", 23027},
    {"CDSReportFooter", 2082, 5, u"ReportFooter", 23028},
    {"CDSColumnSection", 66, -1, u"", 0},
    {"CDSColumnContent", 1090, 12, u"ColumnContent", 23014},
    {"CDSColumnTitle", 2114, 13, u"ColumnTitle", 23015},
    {"CDSGroupSection", 98, -1, u"", 0},
    {"CDSGroupHeader", 1122, 15, u"GroupHeader", 23011},
    {"CDSGroupFooter", 2146, 16, u"GroupFooter", 23012},
    {"CDSFreeGridRow", 130, 51, u"FreeGridRow", 23050},
    {"CDSPageHeader", 162, 2, u"PageHeader", 23029},
    {"CDSPageFooter", 194, 3, u"PageFooter", 23030},
    {"CDSFloatSection", 226, 1005, u"FloatSection", 23038},
    {"CDSControl", 3, 6, u"", 0},
    {"CDSTextBox", 35, 6, u"", 0},
    {"CDSStaticBox", 1059, 6, u"StaticBox", 23001},
    {"CDSSystemVarBox", 2083, 6, u"SystemVarBox", 23002},
    {"CDSFieldBox", 3107, 6, u"FieldBox", 23003},
    {"CDSSummaryBox", 4131, 6, u"SummaryBox", 23004},
    {"CDSMemoBox", 5155, 6, u"MemoBox", 23032},
    {"CDSShapeBox", 67, 6, u"ShapeBox", 23005},
    {"CDSPictureBox", 99, 6, u"PictureBox", 23040},
    {"CDSLine", 163, 6, u"Line", 23033},
    {"CDSSubReport", 195, 6, u"SubReport", 23034},
    {"CDSChart", 227, 6, u"Chart", 23035},
    {"CDSBarcode", 259, 6, u"Barcode", 23036},
    {"CDSFreeGrid", 291, 6, u"FreeGrid", 23051},
    {"CDSCharGridBox", 323, 6, u"CharGridBox", 23060},
    {"CDSReport", 4, 1, u"Report", 23026},
    {"CDSTrickCell", 4, -1, u"", 0},
    {"CDSGeneralSectionCell", 36, -1, u"", 0},
    {"CDSFloatCell", 100, -1, u"", 0},
    {"CDSGroupHeaderCell", 1060, -1, u"", 0},
    {"CDSGroupFooterCell", 2084, -1, u"", 0},
    {"CDSGroup", 5, 14, u"Group", 23013},
    {"CDSRecordset", 6, 17, u"Recordset", 23025},
    {"CDSField", 7, 18, u"Field", 23000},
    {"CDSColumn", 8, 9, u"Column", 23008},
    {"CDSDetailGrid", 9, 8, u"DetailGrid", 23007},
    {"CDSParameter", 10, 19, u"Parameter", 23018},
    {"CDSImageList", 11, -1, u"", 0},
    {"CDSCrossTab", 12, 20, u"CrossTab", 23037},
    {"CDSChartAxis", 13, 30, u"ChartAxis", 23044},
    {"CDSChartSeries", 14, 31, u"ChartSeries", 23045},
    {"CDSFreeGridColumn", 15, 50, u"FreeGridColumn", 23049},
    {"CDSParameterRootNodeWrap", 0, 1001, u"Parameters", 23031},
    {"CDSColumnRootNodeWrap", 0, 1002, u"Columns", 23016},
    {"CDSGroupRootNodeWrap", 0, 1003, u"Groups", 23017},
    {"CDSFloatControlsRootNodeWrap", 0, 1004, u"FloatControls", 23039},
};

}  // namespace classid_detail

DSClassId MakeClassId(uint32_t digit, DSClassId base) {
    // DigitScale(0) is 32, so without this case a first-level digit would land in the second
    // place.
    if (base == 0) return digit;
    // Digit 1 under base 34 gives 34 + 1 x 1024 = 1058, the id of CDSReportHeader.
    return static_cast<DSClassId>(base + digit * classid_detail::DigitScale(base));
}

bool IsClassIdDerivedFrom(DSClassId id, DSClassId base) {
    // The remainder keeps just as many low digits as the base has: 1058 % 1024 = 34, so 1058
    // derives from 34, while 1090 % 1024 = 66 does not match. Base 0 needs its own test, since id
    // % 32 is nonzero for a valid chain.
    return base == 0 || id % classid_detail::DigitScale(base) == base;
}

bool IsClassIdKindOf(DSClassId id, DSClassId base) {
    return id == base || IsClassIdDerivedFrom(id, base);
}

DSClassId CommonClassId(DSClassId a, DSClassId b) {
    DSClassId common = 0;
    uint64_t scale = 1;
    // For 1090 and 2114 the digits 2 and 2 match, adding 2 and 64, then 1 and 2 differ, which
    // leaves 66. The zero tests end the loop for equal ids, whose exhausted digits would otherwise
    // match forever.
    while (a != 0 && b != 0 && a % 32 == b % 32) {
        common += static_cast<DSClassId>((a % 32) * scale);
        scale *= 32;
        a /= 32;
        b /= 32;
    }
    return common;
}

const DSClassInfo* GetDesignClassTable(size_t& count) {
    // Counted from the array itself, so an added row needs no change here.
    count = sizeof(classid_detail::kClasses) / sizeof(classid_detail::kClasses[0]);
    return classid_detail::kClasses;
}

const DSClassInfo* FindDesignClass(const char* className) {
    if (!className) return nullptr;
    // Linear, case-sensitive search; the returned pointer refers to the static table and must not
    // be freed.
    for (const DSClassInfo& c : classid_detail::kClasses)
        if (std::strcmp(c.className, className) == 0) return &c;
    return nullptr;
}

DSUnitFactors MakeUnitFactors(int32_t unit, double pixelsPerInchX, double pixelsPerInchY) {
    if (unit == 2) return {pixelsPerInchX * 256, pixelsPerInchY * 256};
    // At 96 pixels per inch a centimetre is about 9675.59 device units, an inch 24576.
    return {pixelsPerInchX / 2.54 * 256, pixelsPerInchY / 2.54 * 256};
}

void DSLength::SetDeviceX(int32_t value, const DSUnitFactors& factors) {
    // Keeps the exact unit value when the device value comes back unchanged: at 9675.59 per unit,
    // 0.1 is stored as 968, and dividing that back would give about 0.100046.
    if (value == device) return;
    device = value;
    // The factor is the divisor, so it must not be zero.
    units = value / factors.horizontal;
}

void DSLength::SetDeviceY(int32_t value, const DSUnitFactors& factors) {
    if (value == device) return;
    device = value;
    units = value / factors.vertical;
}

void DSLength::SetUnitsX(double value, const DSUnitFactors& factors) {
    // NaN never equals itself, so it passes this test each time and is stored with a device value
    // of 0.
    if (value == units) return;
    units = value;
    device = classid_detail::UnitsToDevice(value, factors.horizontal);
}

void DSLength::SetUnitsY(double value, const DSUnitFactors& factors) {
    if (value == units) return;
    units = value;
    device = classid_detail::UnitsToDevice(value, factors.vertical);
}

}  // namespace vexil
