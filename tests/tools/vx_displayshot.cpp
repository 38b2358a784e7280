// vx-displayshot TEMPLATE DATA OUT.png [--size WxH] [--row N] [--select ROW,COLUMN]
//                [--search TEXT] [--sort TEXT] [--unfocused]
//
// Loads the template file TEMPLATE and the XML, JSON or CSV data text at DATA (a file path or web
// address), builds the display viewer's object tree for the report and writes what it draws to
// OUT.png: a view of SIZE pixels (960x640 by default), scrolled to row entry N, with the cell
// selected, the hit of a search shown and the grid sorted by a sort text. Every message of the
// engine goes to stderr. The exit status is 0 when the picture was written and no error was
// shown, 1 after a failure, 2 for wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "engine/model/report/report.h"
#include "tools/displayshot.h"
#include "tools/stderrui.h"
#include "tools/toolstart.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vx-displayshot TEMPLATE DATA OUT.png [--size WxH] [--row N] "
                 "[--select ROW,COLUMN] [--search TEXT] [--sort TEXT] [--unfocused]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    displayshot::ShotOptions options;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 16 || options.height < 16 || options.width > 16384 ||
                options.height > 16384)
                return Usage();
        } else if (a == "--row" && more) {
            options.firstRow = std::atoi(argv[++i]);
        } else if (a == "--select" && more) {
            if (std::sscanf(argv[++i], "%d,%d", &options.selectRow, &options.selectColumn) != 2)
                return Usage();
        } else if (a == "--search" && more) {
            options.search = marvane::Utf8ToUtf16(argv[++i]);
        } else if (a == "--sort" && more) {
            options.sort = marvane::Utf8ToUtf16(argv[++i]);
        } else if (a == "--unfocused") {
            options.focus = false;
        } else {
            return Usage();
        }
    }
    testtools::StderrEngineUI ui;
    int status = 1;
    bool drawing = false;
    try {
        testtools::StartToolEngine(drawing);
        marvane::SetEngineUI(&ui);
        vexil::CVXReport report;
        const std::u16string templ = marvane::Utf8ToUtf16(argv[1]);
        const std::u16string data = marvane::Utf8ToUtf16(argv[2]);
        std::string error;
        if (!report.LoadFromFile(templ.c_str()) || !report.LoadDataFromURL(data.c_str())) {
            std::fprintf(stderr, "vx-displayshot: the template or the data could not be loaded\n");
        } else if (!displayshot::WriteDisplayShot(report, options, argv[3], error)) {
            std::fprintf(stderr, "vx-displayshot: %s\n", error.c_str());
        } else if (ui.errorShown) {
            std::fprintf(stderr, "vx-displayshot: the display reported an error\n");
        } else {
            status = 0;
        }
    } catch (const std::exception& e) {
        testtools::PrintLine("error", marvane::BuildExceptionMessage(e));
        status = 1;
    }
    marvane::SetEngineUI(nullptr);
    if (drawing) vexil::ShutdownDrawingEnvironment();
    return status;
}
