// Barcode reports for end-to-end tests: every symbology with and without caption, some in every
// direction, one barcode per page of a small template, what the independent readers must find
// on each page, and a page of character grids. The batch tests export the template with
// vxbatchrun and rasterise the PDF; the page tests play its pages onto images.
#pragma once

#include <string>
#include <vector>

namespace vxtest {

struct BarcodePageCase {
    int type = 0;
    std::string text;  // UTF-8, as the template holds it
    bool caption = false;
    int direction = 1;
    bool checkSum = false;
    // "TYPE:data" zbarimg prints (one symbol); empty: not asked.
    std::string zbar;
    // ZXingReader's format and the bytes it finds; empty format: not asked.
    std::string zxingFormat;
    std::string zxingBytes;
    // What dmtxread prints; empty: not asked.
    std::string dmtx;
};

// Pages of 9 x 5 cm, margins 0.5 cm; each barcode box 8 x 3.6 cm at (0, 0.2) cm of its page's
// content.
inline constexpr double kBarcodePageWidthCm = 9, kBarcodePageHeightCm = 5, kBarcodeMarginCm = 0.5;
inline constexpr double kBarcodeBoxTopCm = 0.2, kBarcodeBoxWidthCm = 8, kBarcodeBoxHeightCm = 3.6;
// The module width of the types no reader reads (0.01 inch: 3 pixels at 300 dpi).
inline constexpr double kUnreadModuleCm = 0.0254;

// The cases: one page each, in order.
std::vector<BarcodePageCase> BarcodePageCases();
// Whether no reader reads the type; its page is drawn with kUnreadModuleCm modules, near
// alignment and no caption.
bool IsUnreadBarcodeType(int type);

// The page after the barcodes: a character grid "GridNumbers" of kGridCells cells of
// kGridCellCm, right-aligned in its box, with the text kGridText, and an EAN-13 "Digits" with
// caption below, near aligned with kEanModuleCm modules, at the given positions (cm in the
// page's content).
inline constexpr int kGridCells = 8;
inline constexpr double kGridCellCm = 0.8, kGridLeftCm = 0.5, kGridTopCm = 0.2, kGridHeightCm = 1.2;
inline constexpr const char* kGridText = "12345678";
inline constexpr double kEanLeftCm = 0.5, kEanTopCm = 1.8, kEanWidthCm = 7.5, kEanHeightCm = 2;
inline constexpr double kEanModuleCm = 0.05;
inline constexpr const char* kEanDigits = "5901234123457";

// The last page: a UPC-A of kUpcText at kUpcTopCm and an EAN-8 of kEan8Text at kEan8TopCm, both
// with their check digit added and their digits below, near aligned with kEanModuleCm modules,
// kEanLeftCm from the left, kDigitsHeightCm high.
inline constexpr const char* kUpcText = "03600029145";  // shown as 036000291452
inline constexpr const char* kEan8Text = "1234567";     // shown as 12345670
inline constexpr double kUpcTopCm = 0.2, kEan8TopCm = 2.1, kDigitsHeightCm = 1.6;

// The template (JSON text) of the cases' pages followed by the grid page and the digits page.
std::string BarcodePagesTemplate(const std::vector<BarcodePageCase>& cases);

// Checks one rendered page (PNG at `dpi`) of a case with the readers; the failures found, empty
// when every reader asked found what it should.
std::string CheckBarcodePage(const BarcodePageCase& c, const std::string& png, int dpi);

}  // namespace vxtest
