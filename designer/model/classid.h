// Design class ids and design lengths: two small value helpers without state.
//
// A class id is a chain of base-32 digits, least significant first: the lowest digit names the
// first-level class, the next one the class derived from it, and so on. Digit 0 never occurs
// inside a chain, so the id 0 stands for every design object. A property registered for a class
// applies to every class whose id is a kind of it (IsClassIdKindOf).
//
// A design length is kept twice: in 1/256 screen pixels at 100 % zoom (what the layout windows
// draw with) and in the report's unit (what the property grid shows). The design report's unit
// factors (1/256 pixels per report unit, one across and one down) keep the two in step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexil {

using DSClassId = uint32_t;

// The id of the class derived from `base` with `digit` (1..31): `digit` for base 0, else
// base + digit x 32^n with 32^n the smallest power of 32 above `base`.
DSClassId MakeClassId(uint32_t digit, DSClassId base);
// Whether `id` names `base` or a class derived from it (every id is a kind of 0).
bool IsClassIdKindOf(DSClassId id, DSClassId base);
// The same test without the equality shortcut; its answer equals IsClassIdKindOf's for every
// pair of ids.
bool IsClassIdDerivedFrom(DSClassId id, DSClassId base);
// The most derived class both ids are kinds of: the longest chain of low digits they share
// (0 when their first digits differ). What a property grid inspecting both shows.
DSClassId CommonClassId(DSClassId a, DSClassId b);

// The ids of the design classes.
namespace dsclass {
inline constexpr DSClassId kObject = 0;
inline constexpr DSClassId kCellBase = 1;
inline constexpr DSClassId kColumnContentCell = 33;
inline constexpr DSClassId kColumnTitleCell = 65;
inline constexpr DSClassId kFreeGridCell = 129;
inline constexpr DSClassId kSection = 2;
inline constexpr DSClassId kReportSection = 34;
inline constexpr DSClassId kReportHeader = 1058;
inline constexpr DSClassId kReportFooter = 2082;
inline constexpr DSClassId kColumnSection = 66;
inline constexpr DSClassId kColumnContent = 1090;
inline constexpr DSClassId kColumnTitle = 2114;
inline constexpr DSClassId kGroupSection = 98;
inline constexpr DSClassId kGroupHeader = 1122;
inline constexpr DSClassId kGroupFooter = 2146;
inline constexpr DSClassId kFreeGridRow = 130;
inline constexpr DSClassId kPageHeader = 162;
inline constexpr DSClassId kPageFooter = 194;
inline constexpr DSClassId kFloatSection = 226;
inline constexpr DSClassId kControl = 3;
inline constexpr DSClassId kTextBox = 35;
inline constexpr DSClassId kStaticBox = 1059;
inline constexpr DSClassId kSystemVarBox = 2083;
inline constexpr DSClassId kFieldBox = 3107;
inline constexpr DSClassId kSummaryBox = 4131;
inline constexpr DSClassId kMemoBox = 5155;
inline constexpr DSClassId kShapeBox = 67;
inline constexpr DSClassId kPictureBox = 99;
inline constexpr DSClassId kLine = 163;
inline constexpr DSClassId kSubReport = 195;
inline constexpr DSClassId kChart = 227;
inline constexpr DSClassId kBarcode = 259;
inline constexpr DSClassId kFreeGrid = 291;
inline constexpr DSClassId kCharGridBox = 323;
inline constexpr DSClassId kReport = 4;
inline constexpr DSClassId kTrickCell = 4;
inline constexpr DSClassId kGeneralSectionCell = 36;
inline constexpr DSClassId kFloatCell = 100;
inline constexpr DSClassId kGroupHeaderCell = 1060;
inline constexpr DSClassId kGroupFooterCell = 2084;
inline constexpr DSClassId kGroup = 5;
inline constexpr DSClassId kRecordset = 6;
inline constexpr DSClassId kField = 7;
inline constexpr DSClassId kColumn = 8;
inline constexpr DSClassId kDetailGrid = 9;
inline constexpr DSClassId kParameter = 10;
inline constexpr DSClassId kImageList = 11;
inline constexpr DSClassId kCrossTab = 12;
inline constexpr DSClassId kChartAxis = 13;
inline constexpr DSClassId kChartSeries = 14;
inline constexpr DSClassId kFreeGridColumn = 15;
}  // namespace dsclass

// One design class: its C++ name, class id, selection object type (GetObjectType), English type
// name (GetTypeName, empty for abstract classes) and the language text of its localized type
// name (GetTypeDisplayName; 0 for none).
struct DSClassInfo {
    const char* className;
    DSClassId id;
    int32_t objectType;
    const char16_t* typeName;
    int32_t typeTextId;
};

// Every design class, bases before the classes derived from them; `count` receives the number.
const DSClassInfo* GetDesignClassTable(size_t& count);
// The entry of a class by its C++ name; null when there is none.
const DSClassInfo* FindDesignClass(const char* className);

// The report's two unit factors: 1/256 screen pixels per report unit across and down.
struct DSUnitFactors {
    double horizontal = 1.0;
    double vertical = 1.0;
};
// The factors of a report unit (2 inch, anything else centimetre) at the screen's pixels per
// inch: pixels per inch x 256 for inches, pixels per inch / 2.54 x 256 for centimetres.
DSUnitFactors MakeUnitFactors(int32_t unit, double pixelsPerInchX, double pixelsPerInchY);

// A design length (see the top of the file). The setters do nothing when the value they are
// given equals the stored one, so a value read back is not recomputed after the factors changed.
struct DSLength {
    int32_t device = 0;  // 1/256 screen pixels at 100 % zoom
    double units = 0.0;  // report units

    // From 1/256 pixels: units = device / factor.
    void SetDeviceX(int32_t value, const DSUnitFactors& factors);
    void SetDeviceY(int32_t value, const DSUnitFactors& factors);
    // From report units: device = value x factor + 0.5, truncated toward zero (half up for
    // positive lengths).
    void SetUnitsX(double value, const DSUnitFactors& factors);
    void SetUnitsY(double value, const DSUnitFactors& factors);
};

}  // namespace vexil
