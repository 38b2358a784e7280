// Length units of a report (values of the public unit enumeration: 1 centimetre, 2 inch).
#pragma once

namespace vexil {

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
