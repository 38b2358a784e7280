// vx-cellgrid TEMPLATE DATA [KIND]
//
// Loads the template file TEMPLATE and the XML, JSON or CSV data text at DATA (a file path or web
// address) and exports the report as a cell export of KIND (1 spreadsheet, 2 text, 3 HTML, 4 RTF,
// 6 CSV; 6 when left out) through the export entry points, with the grid-dumping writer
// (tools/cellgriddump.h) in place of the kind's writer: it prints the export's grid and the
// sweep's calls, one per line, to stdout. Every message of the engine goes to stderr. The exit
// status is 0 when the export succeeded and no error was shown, 1 after a failure, 2 for wrong
// arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "engine/data/loadtargets.h"
#include "engine/data/textdata.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/cellexport.h"
#include "export/exportservice.h"
#include "tools/cellgriddump.h"
#include "tools/stderrui.h"
#include "tools/toolstart.h"

int main(int argc, char** argv) {
    int kind = 6;
    if (argc == 4) kind = std::atoi(argv[3]);
    if ((argc != 3 && argc != 4) || kind < 1 || kind > 6 || kind == 5) {
        std::fprintf(stderr, "usage: vx-cellgrid TEMPLATE DATA [KIND: 1-4 or 6]\n");
        return 2;
    }
    testtools::StderrEngineUI ui;
    int status = 1;
    bool drawing = false;
    try {
        testtools::StartToolEngine(drawing);
        vexil::InitMetafilePlayback();
        vexil::InitPageEngine();
        vexil::InstallExportEntryPoints();
        vexil::SetCellWriterMaker(kind, &cellgrid::MakeGridDumpWriter);
        marvane::SetEngineUI(&ui);
        vexil::CVXReport report;
        const std::u16string templ = marvane::Utf8ToUtf16(argv[1]);
        const std::u16string data = marvane::Utf8ToUtf16(argv[2]);
        const vexil::CVXBinaryObject* out = nullptr;
        if (report.LoadFromFile(templ.c_str()) &&
            vexil::LoadTextDataFromLocation(&report, nullptr, 0, data.c_str(), 0,
                                            vexil::kTextDataRecognise, true))
            out = report.ExportDirectToBinaryObject(kind);
        if (!out || ui.errorShown) {
            std::fprintf(stderr, "vx-cellgrid: the report could not be exported\n");
        } else {
            std::fwrite(out->data(), 1, static_cast<size_t>(out->size), stdout);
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
