// Drawing a report's display (the display viewer's object tree) into a PNG picture without
// windows: the picture shows what the viewer's window would show for the options.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {
class CVXReport;
class CvxWindowlessDisplayHost;
}

namespace displayshot {

struct ShotOptions {
    int width = 960;
    int height = 640;
    // The row entry shown first (scrolled to), -1: the top.
    int32_t firstRow = -1;
    // The selected cell (-1: none).
    int32_t selectRow = -1;
    int32_t selectColumn = 0;
    // A search whose hit is shown (empty: none).
    std::u16string search;
    // A sort text for the grid (empty: the template's).
    std::u16string sort;
    bool focus = true;
    bool resortable = true;
    bool rowSelection = true;
};

// Builds the display of `report` (its data prepared), applies the options and writes the
// picture; false with `error` set when the display shows nothing or the picture cannot be
// written. The report's data run is ended before returning.
bool WriteDisplayShot(vexil::CVXReport& report, const ShotOptions& options, const std::string& path,
                      std::string& error);

}  // namespace displayshot
