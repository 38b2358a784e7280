/*
 * Draws a report into a cairo image surface through a report box attached to a windowless host.
 * The host's settings are filled before the box gets the host, the report and its rectangle; the
 * root and its grid are asked for only after Start. Sort, scroll, selection and search act on the
 * grid before the single Draw, so the picture can show them. Reset runs whether or not a picture
 * was made.
 */
#include "tools/displayshot.h"

#include <cairo.h>

#include "core/fontfiles.h"
#include "engine/model/report/report.h"
#include "render/graphics/cairographics.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/reportbox.h"

namespace displayshot {

using namespace vexil;

bool WriteDisplayShot(CVXReport& report, const ShotOptions& o, const std::string& path,
                      std::string& error) {
    CvxWindowlessDisplayHost host;
    host.focus = o.focus;
    host.settings.Resortable = o.resortable;
    host.settings.RowSelection = o.rowSelection;
    CGDReportBox box;
    box.SetHost(&host);
    box.SetReport(&report);
    // The box counts 256 units to a surface pixel: a width of 960 becomes 245760.
    box.SetRect(RECT{0, 0, o.width * 256, o.height * 256});
    box.Start(false);
    bool ok = false;
    if (!box.GetRoot()) {
        error = "the report shows nothing";
    } else {
        if (CDispDetailGrid* grid = box.GetRoot()->GetGrid()) {
            if (!o.sort.empty()) grid->SetSortColumnsText(o.sort);
            // VScrollRows takes a distance: from first row 3 to row 10 it is 7.
            if (o.firstRow >= 0) grid->VScrollRows(o.firstRow - grid->FirstVisibleRow());
            if (o.selectRow >= 0) grid->SelectCell(o.selectRow, o.selectColumn, false);
            if (!o.search.empty()) grid->Search(o.search, false, false, false, true, true);
        }
        CvxCairoImageGraphics surface(marvane::GetDefaultFontCache(), o.width, o.height);
        box.Draw(surface);
        surface.FlushSurface();
        ok = cairo_surface_write_to_png(surface.surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
        if (!ok) error = "the picture could not be written to " + path;
    }
    box.Reset(false);
    return ok;
}

}  // namespace displayshot
