// Length units of a report (values of the public unit enumeration: 1 centimetre, 2 inch).
#pragma once

#include <cstdint>

namespace vexil {

class CVXObject;

// The default width of a grid column and height of a grid row, in centimetres.
inline constexpr double kDefaultColumnWidthCm = 3.0;
inline constexpr double kDefaultRowHeightCm = 0.58;

// The unit of the report that owns the object; centimetres for an object outside a report.
int32_t ReportUnit(const CVXObject& object);

// Converts a length between report units: unchanged when the units are equal; divided by 2.54
// from centimetres, multiplied by 2.54 otherwise.
inline double ConvertLengthUnit(double value, int fromUnit, int toUnit) {
    if (fromUnit == toUnit) return value;
    return fromUnit == 1 ? value / 2.54 : value * 2.54;
}

// A length given in centimetres, in the unit: unchanged for centimetres, divided by 2.54 for
// inches.
inline double ConvertCmToUnit(double centimetres, int unit) {
    return unit == 1 ? centimetres : centimetres / 2.54;
}

}  // namespace vexil
