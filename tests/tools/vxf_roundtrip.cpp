// vxf-roundtrip IN OUT [SAVEKIND]
//
// Loads the template file IN in whatever form it is (plain JSON, scrambled, packed, UTF-16,
// legacy code page, the older text form) and saves it to OUT with the save kind SAVEKIND (2 plain
// JSON, the default; 3 the scrambled form). Every message of the engine goes to stderr. The exit
// status is 0 only when the load and the save both succeeded: 1 after a failure, 2 for wrong
// arguments.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/textengine.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "tools/stderrui.h"

namespace {

using testtools::LogHook;
using testtools::MessageHook;
using testtools::PrintLine;
using testtools::StderrEngineUI;

int Run(const std::u16string& in, const std::u16string& out, int saveKind, StderrEngineUI& ui) {
    vexil::CVXReport report;
    if (!report.LoadFromFile(in.c_str()) || ui.errorShown) {
        std::fprintf(stderr, "vxf-roundtrip: loading failed\n");
        return 1;
    }
    report.SaveKind = saveKind;
    if (!report.SaveToFile(out.c_str()) || ui.errorShown) {
        std::fprintf(stderr, "vxf-roundtrip: saving failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: vxf-roundtrip IN OUT [SAVEKIND]\n");
        return 2;
    }
    int saveKind = vexil::CVXReport::kSaveKindPlainJson;
    if (argc == 4) {
        char* end = nullptr;
        long kind = std::strtol(argv[3], &end, 10);
        if (!end || *end || end == argv[3]) {
            std::fprintf(stderr, "vxf-roundtrip: SAVEKIND must be a number\n");
            return 2;
        }
        saveKind = static_cast<int>(kind);
    }

    StderrEngineUI ui;
    int status = 1;
    try {
        marvane::InitTextEngine(MessageHook, LogHook, nullptr);
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Server);
        marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);
        vexil::InitEnumTables();
        vexil::InitEngineTables();
        marvane::SetEngineUI(&ui);
        status = Run(marvane::Utf8ToUtf16(argv[1]), marvane::Utf8ToUtf16(argv[2]), saveKind, ui);
    } catch (const std::exception& e) {
        PrintLine("error", marvane::BuildExceptionMessage(e));
        status = 1;
    }
    marvane::SetEngineUI(nullptr);
    marvane::ReleaseLangTexts();
    marvane::ShutdownTextEngine();
    return status;
}
