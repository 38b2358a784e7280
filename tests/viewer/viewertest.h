// Helpers of the display viewer tests: the engine set up once, reports made from template text
// and XML data, and a display (a windowless host, a report box over the report) that builds,
// lays out and paints into a cairo image whose pixels the tests read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/display/displayhost.h"
#include "viewer/display/reportbox.h"

namespace vexil {
class CDispDetailGrid;
class CDispReport;
class CVXReport;
class CvxCairoImageGraphics;
}

namespace viewertest {

// Drawing environment, enumeration and property tables, page engine and export entry points.
void StartViewerEngine();

// A template whose detail grid shows the fields as columns (name = field = title text), each
// `width` cm wide with rows `rowHeight` cm high; `gridKeys` and `extraKeys` are JSON members
// ("Key":value, ...) added to the DetailGrid object and to the report object; `groupsJson` the
// value of the grid's "Group" array, or empty.
struct GridSpec {
    std::vector<std::string> fields;
    double width = 2.54;
    double rowHeight = 0.635;
    double titleHeight = 0.635;
    std::string gridKeys;
    std::string extraKeys;
    std::string groupsJson;
    std::string titleCellsJson;    // replaces the generated title cells
    std::string contentCellsJson;  // replaces the generated content cells
    std::string contentKeys;       // added to ColumnContent
};
std::string GridTemplate(const GridSpec& spec);
// "<xml><row><F1>..</F1>...</row>...</xml>" of the rows, one value per field.
std::string RowsXml(const std::vector<std::string>& fields,
                    const std::vector<std::vector<std::string>>& rows);

// The report of the template text with the XML data loaded; fails the test on a template or data
// that does not load.
std::unique_ptr<vexil::CVXReport> MakeReport(const std::string& templateJson,
                                             const std::string& xmlData);

class ViewerDisplay {
public:
    // The view is width x height pixels at (0, 0).
    explicit ViewerDisplay(std::unique_ptr<vexil::CVXReport> report, int width = 640,
                           int height = 480);
    ~ViewerDisplay();
    ViewerDisplay(const ViewerDisplay&) = delete;
    ViewerDisplay& operator=(const ViewerDisplay&) = delete;

    // Builds the display tree (the report's data generated); false when the box shows nothing.
    bool Start();
    vexil::CDispReport& Root() const;
    vexil::CDispDetailGrid& Grid() const;
    // Paints the whole view into a fresh image and keeps its pixels.
    void Paint();
    // The painted colour at a pixel, 0x00BBGGRR.
    uint32_t Pixel(int x, int y) const;
    // How many pixels of a rectangle have exactly the colour.
    int CountColour(int x1, int y1, int x2, int y2, uint32_t colour) const;
    void WritePng(const std::string& path);

    std::unique_ptr<vexil::CVXReport> report;
    vexil::CvxWindowlessDisplayHost host;
    vexil::CGDReportBox box;
    int width;
    int height;

private:
    std::vector<uint32_t> pixels_;
    std::unique_ptr<vexil::CvxCairoImageGraphics> surface_;
};

// Where the tests write their pictures (the build's test folder).
std::string OutputPath(const std::string& name);

}  // namespace viewertest
