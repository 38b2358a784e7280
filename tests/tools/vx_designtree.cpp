// vx-designtree TEMPLATE
// vx-designtree --roundtrip IN OUT
//
// The first form loads the template, builds the designer's design report over it and prints the
// tree the report explorer shows, one object a line, indented under its parent: the object's
// path ({kind,type,position} steps from the report; "-" for the explorer's grouping nodes), its
// display name and its English type name.
//
// The second form copies IN into a design report and posts it into a cleared engine report,
// which it saves as plain JSON to OUT. A template that holds parts the design model cannot
// design yet is refused with the part named.
//
// Every message goes to stderr. The exit status is 0 after a success, 1 after a failure (the
// template did not load, the design report refused it, the output could not be written), 2 for
// wrong arguments.
#include <cstdio>
#include <map>
#include <string>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/textengine.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designtest.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumtables.h"
#include "tools/stderrui.h"

namespace {

using testtools::PrintLine;
using testtools::StderrEngineUI;
using namespace vexil;

std::string PathText(const CDSObject& object) {
    ObjectPath path;
    object.AppendObjectPath(path);
    if (path.empty()) return "-";
    std::string text;
    for (const PathStep& s : path)
        text += "{" + std::to_string(s.kind) + "," + std::to_string(s.objectType) + "," +
                std::to_string(s.position) + "}";
    return text;
}

bool Load(CVXReport& engine, const char* file, StderrEngineUI& ui) {
    if (!engine.LoadFromFile(marvane::Utf8ToUtf16(file).c_str()) || ui.errorShown) {
        std::fprintf(stderr, "vx-designtree: loading %s failed\n", file);
        return false;
    }
    return true;
}

int PrintTree(const char* file, StderrEngineUI& ui) {
    CVXReport engine;
    if (!Load(engine, file, ui)) return 1;
    designtest::RecordingHost host;
    host.localized = false;
    CDSReport design(&host, &engine);
    host.root = &design;
    design.ReloadFromEngine(engine, 1);
    design.FillExplorerTree();
    // The explorer's items, each under its parent item (the n-th entry's item is n).
    std::map<DSTreeItem, int> depth;
    for (size_t i = 0; i < host.explorer.size(); ++i) {
        const auto& [parent, object] = host.explorer[i];
        const int d = parent ? depth[parent] + 1 : 0;
        depth[reinterpret_cast<DSTreeItem>(i + 1)] = d;
        std::printf("%*s%s  %s  %s\n", 2 * d, "", PathText(*object).c_str(),
                    marvane::Utf16ToUtf8(object->GetDisplayName()).c_str(),
                    marvane::Utf16ToUtf8(object->GetTypeName()).c_str());
    }
    host.root = nullptr;
    return 0;
}

int RoundTrip(const char* in, const char* out, StderrEngineUI& ui) {
    CVXReport engine;
    if (!Load(engine, in, ui)) return 1;
    CDSReport design(nullptr, &engine);
    design.ReloadFromEngine(engine, 1);
    CVXReport posted;
    design.SaveToEngine(posted, 1);
    posted.SaveKind = CVXReport::kSaveKindPlainJson;
    if (!posted.SaveToFile(marvane::Utf8ToUtf16(out).c_str()) || ui.errorShown) {
        std::fprintf(stderr, "vx-designtree: saving %s failed\n", out);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool roundTrip = argc == 4 && std::string(argv[1]) == "--roundtrip";
    if (!roundTrip && argc != 2) {
        std::fprintf(stderr,
                     "usage: vx-designtree TEMPLATE\n       vx-designtree --roundtrip IN OUT\n");
        return 2;
    }
    StderrEngineUI ui;
    int status = 1;
    try {
        marvane::InitTextEngine(testtools::MessageHook, testtools::LogHook, nullptr);
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Server);
        marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);
        InitEnumTables();
        InitEngineTables();
        marvane::SetEngineUI(&ui);
        BuildDesignPropertyTables();
        RegisterDesignControls();
        RegisterDesignDetailGrid();
        status = roundTrip ? RoundTrip(argv[2], argv[3], ui) : PrintTree(argv[1], ui);
    } catch (const std::exception& e) {
        PrintLine("error", marvane::BuildExceptionMessage(e));
        status = 1;
    }
    FreeDesignPropertyTables();
    marvane::SetEngineUI(nullptr);
    marvane::ReleaseLangTexts();
    marvane::ShutdownTextEngine();
    return status;
}
