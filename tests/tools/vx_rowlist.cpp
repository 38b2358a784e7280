// vx-rowlist TEMPLATE DATA
//
// Loads the template file TEMPLATE and the XML, JSON or CSV data text at DATA (a file path or web
// address), generates the report's data as a run does (CVXReport::GenerateData: sorting, groups,
// row layout) and prints the row list (tools/rowlist.h), one JSON object per line, to stdout.
// Every message of the engine goes to stderr. The exit status is 0 when every step succeeded
// and no error was shown, 1 after a failure, 2 for wrong arguments.
#include <cstdio>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/textengine.h"
#include "engine/data/http.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"
#include "render/bridge/environment.h"
#include "tools/rowlist.h"
#include "tools/stderrui.h"
#include "tools/toolstart.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vx-rowlist TEMPLATE DATA\n");
        return 2;
    }
    testtools::StderrEngineUI ui;
    int status = 1;
    bool drawing = false;
    try {
        testtools::StartToolEngine(drawing);
        marvane::SetEngineUI(&ui);
        std::string rows;
        if (!rowlist::RunRowList(marvane::Utf8ToUtf16(argv[1]), marvane::Utf8ToUtf16(argv[2]),
                                 rows) ||
            ui.errorShown) {
            std::fprintf(stderr, "vx-rowlist: the data could not be prepared\n");
        } else {
            std::fwrite(rows.data(), 1, rows.size(), stdout);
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
