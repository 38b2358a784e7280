/*
 * Builds a report template with one barcode page per case, and checks the rendered pages.
 * BarcodePageCases turns a table of symbols into cases that carry both the drawing options and the
 * output expected from each reader. BarcodePagesTemplate writes the cases as JSON sections,
 * followed by a grid page and a digits page. CheckBarcodePage takes a case with the image of its
 * page and runs the readers that have an expectation, or measures bar edges for the types
 * IsUnreadBarcodeType names. The caller must pair cases and pages by order.
 */
#include "support/barcodecases.h"

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "render/barcode/barcode.h"
#include "support/barcode_png.h"

namespace vxtest {

namespace {

// Keyed by BarcodePageCase::type; the numbers jump from 28 to 50. BarcodePagesTemplate looks names
// up with at(), which throws std::out_of_range for an unlisted number, so a new type needs its
// entry here before a case can use it.
const std::map<int, const char*> kTypeNames = {
    {1, "Code25_Interleaved"},
    {2, "Code25_Industrial"},
    {3, "Code25_Matrix"},
    {4, "Code39"},
    {5, "Code39Extended"},
    {6, "Code128A"},
    {7, "Code128B"},
    {8, "Code128C"},
    {9, "Code93"},
    {10, "Code93Extended"},
    {11, "CodeMSI"},
    {12, "CodePostNet"},
    {13, "CodeCodabar"},
    {14, "CodeEAN8"},
    {15, "CodeEAN13"},
    {16, "CodeUPC_A"},
    {17, "CodeUPC_E0"},
    {18, "CodeUPC_E1"},
    {19, "CodeUPC_Supp2"},
    {20, "CodeUPC_Supp5"},
    {21, "CodeEAN128A"},
    {22, "CodeEAN128B"},
    {23, "CodeEAN128C"},
    {24, "Code128Auto"},
    {25, "CodeEAN128Auto"},
    {26, "ITF-14"},
    {27, "Pharmacode1T"},
    {28, "Pharmacode2T"},
    {50, "PDF417"},
    {51, "QRCode"},
    {52, "DataMatrix"},
    {53, "GS1DataMatrix"},
    {54, "GS1QRCode"},
};

// Indexed by BarcodePageCase::direction; the empty entry at 0 makes 1 to 4 line up, so 3 gives
// TopToBottom. The lookup is not bounds-checked, so a case must keep its direction within the
// array.
const char* const kDirectionNames[] = {"", "LeftToRight", "RightToLeft", "TopToBottom",
                                       "BottomToTop"};

// Quotes a string for the template. Bytes from 0x20 up, UTF-8 sequences included, pass through
// unchanged apart from the quote and the backslash. The loop variable must be unsigned: as a
// negative char, a UTF-8 byte would pass the test for control characters.
std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Six significant digits without trailing zeros, which also hides binary rounding noise: the
// section height 5 - 2 * 0.5 - 0.05 is written as 3.95. The decimal separator follows the C
// locale, and JSON needs a point.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The PNG's pixels as grey levels, rows top-down; empty when it cannot be read.
std::vector<uint8_t> ReadGreyPng(const std::string& path, int& width, int& height) {
    png_image image{};
    // libpng's simplified API checks the version, so it must be set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it. Grey output takes one byte per pixel, so CheckBarEdges
    // can index by y * w + x.
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

// Bar and space edges of a symbol no reader reads: along the code, a column is dark when any
// pixel of the box across the code is; its runs from the first bar to the last must match the
// pattern's elements at the module width.
std::string CheckBarEdges(const BarcodePageCase& c, const std::string& png, int dpi) {
    int w = 0, h = 0;
    const std::vector<uint8_t> grey = ReadGreyPng(png, w, h);
    if (grey.empty()) return "the page image cannot be read";
    const double pxPerCm = dpi / 2.54;
    // The band of rows inside the barcode box, drawn in by 2 pixels at each end to stay clear of
    // its rim. At 300 dpi the box runs from 0.7 to 4.3 cm, which gives rows 84 up to but not
    // including 505.
    const int top = static_cast<int>((kBarcodeMarginCm + kBarcodeBoxTopCm) * pxPerCm) + 2;
    const int bottom =
        static_cast<int>((kBarcodeMarginCm + kBarcodeBoxTopCm + kBarcodeBoxHeightCm) * pxPerCm) - 2;
    // Collapsing the rows into one line of columns lets a bar that covers only part of the height
    // count like a full one.
    std::vector<bool> dark(static_cast<size_t>(w), false);
    for (int y = std::max(0, top); y < std::min(h, bottom); ++y)
        for (int x = 0; x < w; ++x)
            if (grey[static_cast<size_t>(y) * w + x] < 128) dark[static_cast<size_t>(x)] = true;
    std::vector<int> edges;  // columns where dark and light change, from the first bar
    // An edge is the first column of the new colour. Light margins on both sides make the first
    // edge the start of the first bar and the last edge the end of the last bar.
    for (int x = 1; x < w; ++x)
        if (dark[x] != dark[x - 1]) edges.push_back(x);
    if (edges.size() < 2) return "no bars found";

    // The expected widths come from encoding the same text again, so this judges how a pattern is
    // drawn, not whether it encodes the text correctly.
    vexil::Cvx1DBarcodeCore core(c.type, c.checkSum);
    core.SetData(c.text);
    int cols = 0, rows = 0;
    const std::string pattern = core.Encode(cols, rows);
    const double ratio = c.type == 3 ? 2.25 : 2.0;
    const double factors[4] = {1, ratio, 1.5 * ratio, 2 * ratio};
    // The module width in 1/256 of a pixel at 96 dpi, rounded: 0.0254 cm is 0.96 pixel, or 245.76
    // units, which becomes 246.
    const int32_t module = static_cast<int32_t>(96 / 2.54 * kUnreadModuleCm * 256 + 0.5);
    std::vector<double> expected;  // element boundaries in units, where the colour changes
    double at = 0;
    int previous = -1;
    bool started = false;
    for (char ch : pattern) {
        // One hexadecimal digit per element: the low two bits choose the width factor, and a value
        // of 4 or more is a bar. So 5 is a bar of width r and 0 is a space of one module.
        const int v = ch <= '9' ? ch - '0' : ch - 'A' + 10;
        const int bar = (v >> 2) != 0;
        // Leading spaces cannot be seen, so position 0 is the start of the first bar, matching
        // edges[0].
        if (!started && !bar) continue;
        // Neighbouring elements of one colour merge into one run, so a boundary is recorded only
        // where the colour changes.
        if (bar != previous) expected.push_back(at);
        started = true;
        previous = bar;
        // Each element is rounded to whole units before it is added: at ratio 2.25 a wide element
        // is 246 * 2.25 = 553.5, taken as 554.
        at += std::floor(module * factors[v & 3] + 0.5);
    }
    // The end of the last element. For a bar followed by a space, both one module wide, the list
    // is now 0, 246, 492, and the loop below cuts it to 0, 246.
    expected.push_back(at);
    while (previous == 0 && expected.size() > 1) {
        // A trailing space does not show.
        expected.pop_back();
        // Ends the loop after one removal, since merged spaces leave only one boundary to drop.
        previous = 1;
    }
    if (edges.size() != expected.size())
        return "found " + std::to_string(edges.size()) + " edges, the pattern has " +
               std::to_string(expected.size());
    std::string failures;
    for (size_t i = 0; i < edges.size(); ++i) {
        // Positions are relative to the first edge found, so a shift of the whole symbol is not
        // reported. Units become image pixels: 246 units at 300 dpi are 246 / 256 * 300 / 96,
        // about 3 pixels.
        const double want = edges[0] + expected[i] / 256.0 * dpi / 96.0;
        if (std::fabs(edges[i] - want) > 1.5)
            failures += "edge " + std::to_string(i) + " at " + std::to_string(edges[i]) +
                        ", expected " + std::to_string(want) + "; ";
    }
    return failures;
}

}  // namespace

// Decides three things together: one case without caption in BarcodePageCases, a fixed module
// width in the template, and the edge check in CheckBarcodePage. These types have no reader
// expectations in the table, so one taken off this list without adding some would pass unchecked.
bool IsUnreadBarcodeType(int type) {
    switch (type) {
        case 2:
        case 3:
        case 11:
        case 12:
        case 19:
        case 20:
        case 27:
        case 28:
            return true;
        default:
            return false;
    }
}

std::vector<BarcodePageCase> BarcodePageCases() {
    // Fourteen digits, the last one the check digit: the weighted sum of the first 13 is 47, and 3
    // brings it to 50.
    const std::string gtin = "09501101530003";
    // The separator expected after a variable-length field when another follows, as between
    // (10)ABC and (21)X. It is kept apart from the text because a hexadecimal escape would swallow
    // the digits of a following "21X".
    const std::string gs = "\x1D";
    // type, text, check sum, zbar, ZXing format, ZXing bytes, dmtxread
    struct Symbol {
        int type;
        std::string text;
        bool checkSum;
        std::string zbar, format, bytes, dmtx;
    };
    // The expectations are what each reader reports, which can differ from the text: check digits
    // are added (1234567 reads as 12345670), ITF-14 gains a leading zero, and Code 39 Extended
    // reads as its character pairs, a+B% as +A/KB/E.
    const std::vector<Symbol> symbols = {
        {1, "12345678", false, "I2/5:12345678", "ITF", "12345678", ""},
        {2, "1234", false, "", "", "", ""},
        {3, "1234", false, "", "", "", ""},
        {4, "CODE-39", false, "CODE-39:CODE-39", "Code39", "CODE-39", ""},
        {5, "a+B%", false, "CODE-39:+A/KB/E", "Code39", "+A/KB/E", ""},
        {6, "HELLO 12", false, "CODE-128:HELLO 12", "Code128", "HELLO 12", ""},
        {7, "Mixed Case 42", false, "CODE-128:Mixed Case 42", "Code128", "Mixed Case 42", ""},
        {8, "123456", false, "CODE-128:123456", "Code128", "123456", ""},
        {9, "CODE 93", false, "CODE-93:CODE 93", "Code93", "CODE 93", ""},
        {10, "a+B%", false, "CODE-93:a+B%", "Code93", "a+B%", ""},
        {11, "1234", false, "", "", "", ""},
        {12, "12345", false, "", "", "", ""},
        {13, "12345", false, "Codabar:A12345B", "Codabar", "12345", ""},
        {14, "1234567", true, "EAN-8:12345670", "EAN-8", "12345670", ""},
        {15, "590123412345", true, "EAN-13:5901234123457", "EAN-13", "5901234123457", ""},
        {16, "03600029145", true, "UPC-A:036000291452", "UPC-A", "036000291452", ""},
        {17, "654321", true, "UPC-E:06543217", "UPC-E", "06543217", ""},
        {18, "425261", true, "", "UPC-E", "14252611", ""},
        {19, "12", false, "", "", "", ""},
        {20, "52495", false, "", "", "", ""},
        {21, "(01)" + gtin + "(10)ABC", false, "CODE-128:01" + gtin + "10ABC", "Code128",
         "01" + gtin + "10ABC", ""},
        {22, "(01)" + gtin + "(10)abc", false, "CODE-128:01" + gtin + "10abc", "Code128",
         "01" + gtin + "10abc", ""},
        {23, "(01)" + gtin, false, "CODE-128:01" + gtin, "Code128", "01" + gtin, ""},
        {24, "AB1234CD", false, "CODE-128:AB1234CD", "Code128", "AB1234CD", ""},
        {25, "(01)" + gtin + "(10)ABC(21)X", false, "CODE-128:01" + gtin + "10ABC" + gs + "21X",
         "Code128", "01" + gtin + "10ABC" + gs + "21X", ""},
        {26, "1234567890123", false, "I2/5:01234567890123", "ITF", "01234567890123", ""},
        {27, "1234", false, "", "", "", ""},
        {28, "1234", false, "", "", "", ""},
        {50, "PDF417 Vexil 2024", false, "", "PDF417", "PDF417 Vexil 2024", ""},
        {51, "Hello QR 123", false, "QR-Code:Hello QR 123", "QRCode", "Hello QR 123", ""},
        {52, "Hello DM 123", false, "", "DataMatrix", "Hello DM 123", "Hello DM 123"},
        {53, "(01)" + gtin + "(10)ABC", false, "", "DataMatrix", "01" + gtin + "10ABC", ""},
        {54, "(01)" + gtin + "(10)ABC", false, "QR-Code:01" + gtin + "10ABC", "QRCode",
         "01" + gtin + "10ABC", ""},
    };
    std::vector<BarcodePageCase> cases;
    auto add = [&](const Symbol& s, bool caption, int direction) {
        BarcodePageCase c;
        c.type = s.type;
        c.text = s.text;
        c.caption = caption;
        c.direction = direction;
        c.checkSum = s.checkSum;
        c.zbar = s.zbar;
        c.zxingFormat = s.format;
        c.zxingBytes = s.bytes;
        c.dmtx = s.dmtx;
        cases.push_back(c);
    };
    // The order here fixes the page order: captioned before uncaptioned for each symbol, and the
    // other directions after the whole table.
    for (const Symbol& s : symbols) {
        if (IsUnreadBarcodeType(s.type)) {
            add(s, false, 1);
            continue;
        }
        add(s, true, 1);
        add(s, false, 1);
    }
    // Some in every other direction, with their captions.
    for (const Symbol& s : symbols)
        if (s.type == 4 || s.type == 15 || s.type == 24 || s.type == 50 || s.type == 51 ||
            s.type == 52)
            for (int direction : {2, 3, 4}) add(s, true, direction);
    return cases;
}

std::string BarcodePagesTemplate(const std::vector<BarcodePageCase>& cases) {
    std::string sections;
    // Slightly less than the 4 cm between the margins, so that a section fits its page while two
    // cannot share one. The barcode box ends at 3.8 cm, inside the 3.95 cm.
    const double sectionHeight = kBarcodePageHeightCm - 2 * kBarcodeMarginCm - 0.05;
    for (size_t i = 0; i < cases.size(); ++i) {
        const BarcodePageCase& c = cases[i];
        const bool unread = IsUnreadBarcodeType(c.type);
        std::string barcode =
            "{\"Type\":\"Barcode\",\"Name\":\"B" + std::to_string(i + 1) +
            "\",\"Left\":0,\"Top\":" + Num(kBarcodeBoxTopCm) +
            ",\"Width\":" + Num(kBarcodeBoxWidthCm) + ",\"Height\":" + Num(kBarcodeBoxHeightCm) +
            ",\"BarcodeType\":\"" + kTypeNames.at(c.type) + "\",\"Direction\":\"" +
            kDirectionNames[c.direction] + "\",\"CaptionPosition\":\"" +
            (c.caption ? "Below" : "None") + "\",\"CheckSum\":" + (c.checkSum ? "true" : "false") +
            ",\"Text\":" + JsonText(c.text);
        // CheckBarEdges computes its positions from this module width, so the two must use the
        // same constant.
        if (unread) barcode += ",\"BarWidth\":" + Num(kUnreadModuleCm) + ",\"Alignment\":\"Near\"";
        barcode += "}";
        sections += std::string(i ? "," : "") + "{\"Height\":" + Num(sectionHeight) +
                    ",\"Control\":[" + barcode + "]}";
    }
    // The grid page: numbers one per cell, and EAN-13 digits under their bars.
    sections += std::string(cases.empty() ? "" : ",") + "{\"Height\":" + Num(sectionHeight) +
                ",\"Control\":[{\"Type\":\"CharGridBox\",\"Name\":\"GridNumbers\",\"Left\":" +
                Num(kGridLeftCm) + ",\"Top\":" + Num(kGridTopCm) +
                ",\"Width\":" + Num(kGridCells * kGridCellCm) +
                ",\"Height\":" + Num(kGridHeightCm) +
                ",\"GridCount\":" + std::to_string(kGridCells) +
                ",\"GridWidth\":" + Num(kGridCellCm) + ",\"Text\":\"" + kGridText +
                "\"},{\"Type\":\"Barcode\",\"Name\":\"Digits\",\"Left\":" + Num(kEanLeftCm) +
                ",\"Top\":" + Num(kEanTopCm) + ",\"Width\":" + Num(kEanWidthCm) +
                ",\"Height\":" + Num(kEanHeightCm) +
                ",\"BarcodeType\":\"CodeEAN13\",\"CaptionPosition\":\"Below\","
                "\"Alignment\":\"Near\",\"BarWidth\":" +
                Num(kEanModuleCm) + ",\"Text\":\"" + kEanDigits + "\"}]}";
    // The digits page: UPC-A and EAN-8 digits under their bars.
    auto digits = [](const char* name, const char* type, const char* text, double top) {
        // Name, type and text go in unescaped, so they must be free of quotes and backslashes.
        return "{\"Type\":\"Barcode\",\"Name\":\"" + std::string(name) +
               "\",\"Left\":" + Num(kEanLeftCm) + ",\"Top\":" + Num(top) +
               ",\"Width\":" + Num(kEanWidthCm) + ",\"Height\":" + Num(kDigitsHeightCm) +
               ",\"BarcodeType\":\"" + type +
               "\",\"CaptionPosition\":\"Below\",\"CheckSum\":true,\"Alignment\":\"Near\","
               "\"BarWidth\":" +
               Num(kEanModuleCm) + ",\"Text\":\"" + text + "\"}";
    };
    // The leading comma is unconditional because the grid page always comes before this one. The
    // UPC-A ends at 1.8 cm, above the EAN-8 that starts at 2.1 cm.
    sections += ",{\"Height\":" + Num(sectionHeight) + ",\"Control\":[" +
                digits("UpcDigits", "CodeUPC_A", kUpcText, kUpcTopCm) + "," +
                digits("Ean8Digits", "CodeEAN8", kEan8Text, kEan8TopCm) + "]}";
    return "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":9},"
           "\"Printer\":{\"Size\":256,\"Width\":" +
           Num(kBarcodePageWidthCm) + ",\"Height\":" + Num(kBarcodePageHeightCm) +
           ",\"LeftMargin\":" + Num(kBarcodeMarginCm) +
           ",\"RightMargin\":" + Num(kBarcodeMarginCm) + ",\"TopMargin\":" + Num(kBarcodeMarginCm) +
           ",\"BottomMargin\":" + Num(kBarcodeMarginCm) + "},\"ReportHeader\":[" + sections + "]}";
}

std::string CheckBarcodePage(const BarcodePageCase& c, const std::string& png, int dpi) {
    // Taken before any reader is considered, so expectations set on such a case would be ignored.
    if (IsUnreadBarcodeType(c.type)) return CheckBarEdges(c, png, dpi);
    std::string failures;
    if (!c.zbar.empty()) {
        std::string out;
        const int status = ReadWithZbar(png, out);
        // zbarimg ends each symbol with a newline, so an exact match also rules out a second
        // symbol on the page. A reader that could not be started has status -1 and counts as a
        // failure, not as a skip.
        if (status != 0 || out != c.zbar + "\n")
            failures += "zbarimg (" + std::to_string(status) + ") read '" + out + "'; ";
    }
    if (!c.zxingFormat.empty()) {
        const ZXingResult r = ReadWithZXing(png, c.zxingFormat);
        if (r.status != 0 || r.format != c.zxingFormat || r.bytes != c.zxingBytes)
            failures += "ZXingReader (" + std::to_string(r.status) + ") read " + r.format + " '" +
                        r.bytes + "'; ";
    }
    if (!c.dmtx.empty()) {
        std::string out;
        // With -N1 dmtxread stops after the first symbol; its output is compared without a
        // newline.
        const int status = RunProgram({"dmtxread", "-N1", png}, out);
        if (status != 0 || out != c.dmtx)
            failures += "dmtxread (" + std::to_string(status) + ") read '" + out + "'; ";
    }
    return failures;
}

}  // namespace vxtest
