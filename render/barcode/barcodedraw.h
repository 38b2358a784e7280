// Barcode drawing: one barcode of any supported type drawn into a rectangle of a graphics
// surface. The text is encoded by the barcode cores (render/barcode/barcode.h), the bars or
// modules are fitted into the rectangle and the human-readable caption is written with the
// surface's current font.
//
// Units: rectangles and the module width are 1/256 pixel (96 pixels per inch). With `BarDPI` of
// 1 or more the symbol is laid out on the device-pixel grid of that resolution, so that bars keep
// whole device pixels; on a printer surface they go to its bar painter at device resolution.
//
// Failure rules: an empty text, an empty pattern or data the symbology cannot encode draw
// nothing. A symbol that does not fit (longer than its box, a fitted module width of 0, a box
// with no length or height left after the caption) draws a message in the rectangle instead. A
// text that cannot be turned into bytes raises CvxBarcodeTextError; failures while elements are
// painted are swallowed (the printer's bar painter is still closed). The settings are read only:
// the bar ratio is clamped on a copy.
#pragma once

#include <cstdint>

#include "core/exceptions.h"
#include "render/graphics/geometry.h"

namespace vexil {

struct CvxBarcodeBaseImpl;
class CvxGraphicsBase;

// The text of a barcode could not be turned into the bytes of its code page.
class CvxBarcodeTextError : public marvane::CvxException {
public:
    explicit CvxBarcodeTextError(const std::u16string& text) : CvxException(text) {}
};

// The messages drawn in place of a symbol that does not fit.
inline constexpr const char16_t* kBarcodeTooWideText =
    u"The bar width is too large to display the bar code completely";
inline constexpr const char16_t* kBarcodeTooSmallText =
    u"The box is too small to display the bar code";

void DrawBarcode(const CvxBarcodeBaseImpl& settings, CvxGraphicsBase& surface, const RECT& r,
                 const char16_t* text, int32_t codePage, int32_t moduleWidth, COLORREF spaceColour,
                 COLORREF barColour, COLORREF skipColour);

// The bar ratio a linear type is drawn with: types 1, 2, 4, 5 and 13 between 2 and 3, type 3
// between 2.25 and 3; EAN and UPC with their add-ons (14-20), the Code 128 and Code 93 families
// (6-10, 21-25) and the Pharmacodes (27, 28) always 2, as their patterns count modules; any
// other type as given.
double ClampBarRatio(int32_t barcodeType, double ratio);

}  // namespace vexil
