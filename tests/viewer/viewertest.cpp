/*
 * Gives the viewer tests a report and a display without a window. GridTemplate and RowsXml write
 * template and data as text, MakeReport loads both, and a ViewerDisplay takes over the report and
 * runs a display box on it. Start has to succeed before Root or Grid is used, since both
 * dereference the box's root. Paint copies the drawn surface into a pixel array, which Pixel and
 * CountColour then read.
 */
#include "viewer/viewertest.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumtables.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "render/graphics/cairographics.h"
#include "support/referencepage.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/dispreport.h"

namespace viewertest {

using namespace vexil;

// The work sits in the initialiser of a static local, so it runs once per process however many
// benches and reports call this.
void StartViewerEngine() {
    static const bool ready = [] {
        vxtest::EnsureDrawingEnvironment();
        InitEnumTables();
        InitEngineTables();
        InitPageEngine();
        InitMetafilePlayback();
        InstallExportEntryPoints();
        return true;
    }();
    (void)ready;
}

// Gives each field a column, a title cell and a content cell of the same name. The JSON is joined
// as plain text without escaping, so field names must not hold quotes or backslashes.
std::string GridTemplate(const GridSpec& spec) {
    std::string fields, columns, titles, cells;
    for (size_t i = 0; i < spec.fields.size(); ++i) {
        const std::string& f = spec.fields[i];
        const std::string sep = i ? "," : "";
        fields += sep + "{\"Name\":\"" + f + "\"}";
        columns += sep + "{\"Name\":\"" + f + "\",\"Width\":" + std::to_string(spec.width) + "}";
        titles += sep + "{\"GroupTitle\":false,\"Column\":\"" + f + "\",\"Text\":\"" + f + "\"}";
        cells += sep + "{\"Column\":\"" + f + "\",\"DataField\":\"" + f + "\"}";
    }
    // Cells given by the test replace the whole generated list; they are not added to it.
    if (!spec.titleCellsJson.empty()) titles = spec.titleCellsJson;
    if (!spec.contentCellsJson.empty()) cells = spec.contentCellsJson;
    std::string t = "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":9},";
    // Extra keys come without a trailing comma, which is added here. The same holds for gridKeys.
    if (!spec.extraKeys.empty()) t += spec.extraKeys + ",";
    t += "\"DetailGrid\":{";
    if (!spec.gridKeys.empty()) t += spec.gridKeys + ",";
    t += "\"Recordset\":{\"Field\":[" + fields + "]},\"Column\":[" + columns +
         "],\"ColumnTitle\":{\"Height\":" + std::to_string(spec.titleHeight) +
         ",\"ColumnTitleCell\":[" + titles + "]},\"ColumnContent\":{\"Height\":" +
         std::to_string(spec.rowHeight) + (spec.contentKeys.empty() ? "" : "," + spec.contentKeys) +
         ",\"ColumnContentCell\":[" + cells + "]}";
    if (!spec.groupsJson.empty()) t += ",\"Group\":" + spec.groupsJson;
    t += "}}";
    return t;
}

// Pairs value i with field i. A row shorter than the field list leaves out its last fields, and
// surplus values are ignored. Values are copied as they are, so the caller escapes markup
// characters.
std::string RowsXml(const std::vector<std::string>& fields,
                    const std::vector<std::vector<std::string>>& rows) {
    std::string x = "<xml>";
    for (const auto& row : rows) {
        x += "<row>";
        for (size_t i = 0; i < fields.size() && i < row.size(); ++i)
            x += "<" + fields[i] + ">" + row[i] + "</" + fields[i] + ">";
        x += "</row>";
    }
    return x + "</xml>";
}

// A failed load is reported through EXPECT_TRUE and does not stop the function, so the caller
// always gets a report object back. With empty data only the template is loaded.
std::unique_ptr<CVXReport> MakeReport(const std::string& templateJson, const std::string& xmlData) {
    StartViewerEngine();
    auto report = std::make_unique<CVXReport>();
    const std::u16string text = marvane::Utf8ToUtf16(templateJson);
    EXPECT_TRUE(report->LoadFromStr(text.c_str())) << templateJson;
    if (!xmlData.empty()) {
        const std::u16string data = marvane::Utf8ToUtf16(xmlData);
        EXPECT_TRUE(report->LoadDataFromXML(data.c_str()));
    }
    return report;
}

ViewerDisplay::ViewerDisplay(std::unique_ptr<CVXReport> r, int w, int h)
    : report(std::move(r)), width(w), height(h) {
    box.SetHost(&host);
    box.SetReport(report.get());
    // The box measures in 1/256 pixel, while width and height stay in pixels for the paint
    // surface.
    box.SetRect(RECT{0, 0, w * 256, h * 256});
}

// A destructor's body runs before the members are destroyed, so the box is reset while the report
// and the host still exist.
ViewerDisplay::~ViewerDisplay() {
    box.Reset(false);
}

// The result tells whether the box has built its root object, which is why tests assert it before
// going on.
bool ViewerDisplay::Start() {
    box.Start(false);
    return box.GetRoot() != nullptr;
}

CDispReport& ViewerDisplay::Root() const {
    return *box.GetRoot();
}

// Needs a template with a detail grid as well as a successful Start.
CDispDetailGrid& ViewerDisplay::Grid() const {
    return *box.GetRoot()->GetGrid();
}

void ViewerDisplay::Paint() {
    // A new surface for each paint, so nothing from an earlier frame shows through.
    surface_ = std::make_unique<CvxCairoImageGraphics>(marvane::GetDefaultFontCache(), width, height);
    box.Draw(*surface_);
    // Drawing has to be flushed before the surface's memory is read.
    surface_->FlushSurface();
    int w = 0, h = 0;
    pixels_ = vxtest::ReadPixels(surface_->surface(), w, h);
}

uint32_t ViewerDisplay::Pixel(int x, int y) const {
    // A point outside the picture, or any point before the first Paint, gives 0xFFFFFFFF. No real
    // pixel can return that, as the result below has only 24 bits.
    if (x < 0 || y < 0 || x >= width || y >= height || pixels_.empty()) return 0xFFFFFFFF;
    const uint32_t rgb = pixels_[static_cast<size_t>(y) * width + x];
    // Swaps the lowest and the third byte and keeps the middle one: 0x112233 becomes 0x332211.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// x2 and y2 are not included, so the area from 0,0 to 10,10 covers 100 pixels.
int ViewerDisplay::CountColour(int x1, int y1, int x2, int y2, uint32_t colour) const {
    int n = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (Pixel(x, y) == colour) ++n;
    return n;
}

void ViewerDisplay::WritePng(const std::string& path) {
    // Paints only if nothing has been painted yet. Otherwise the last frame is written, so call
    // Paint again after a change.
    if (!surface_) Paint();
    cairo_surface_write_to_png(surface_->surface(), path.c_str());
}

std::string OutputPath(const std::string& name) {
    return std::string(VX_BUILD_DIR) + "/tests/" + name;
}

}  // namespace viewertest
