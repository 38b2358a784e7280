// Feeds arbitrary bytes as a designer clipboard block: the first byte picks what is selected in
// a small design report (the report, a section, a control, the detail grid and its parts, a
// parameter, a chart and its parts, a free grid and its cell, the cross table), the rest is the block. The block
// is pasted there, the paste undone and redone. A block may be refused or fail to paste; it must
// never crash, hang or take unbounded memory.
// Seeds (seeds/designclip): a copied block of each kind behind the byte that selects its target;
// DESIGNCLIP_WRITE_SEEDS=<folder> makes the target write them there and stop.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/report.h"
#include "designclip.h"
#include "designer/model/chart.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/parameters.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace {

// A design report holding every kind, and its objects by the selection they stand for.
struct Fixture {
    explicit Fixture(MemoryClipboard& clipboard) : d(clipboard) {
        CDSReport& r = d.report;
        box = &d.AddControl(vxctStaticBox, u"Box", 0, 0, 8000, 3000);
        chart = static_cast<CDSChart*>(&d.AddControl(vxctChart, u"Chart", 9000, 0, 20000, 8000));
        free = static_cast<CDSFreeGrid*>(&d.AddControl(vxctFreeGrid, u"Free", 0, 9000, 30000, 8000));
        free->UpdateLayout();
        r.CreatePageHeader();
        r.CreatePageFooter();
        r.AddReportFooter();
        r.AddNewParameter();
        grid = static_cast<CDSDetailGrid*>(&r.CreateDetailGrid());
        grid->InsertColumn(true);
        grid->AddGroup();
        grid->GetDesignRecordset().AddNewField();
        d.host.history.Clear();
    }
    // The objects a paste may be aimed at.
    std::vector<CDSObject*> Targets() {
        CDSReport& r = d.report;
        return {&r,
                r.GetPageHeader(),
                r.GetPageFooter(),
                d.header,
                &r.GetReportFooter(0),
                box,
                grid,
                &grid->GetColumn(0),
                grid->GetColumn(0).GetContentCell(),
                &grid->GetGroup(0),
                &grid->GetDesignRecordset(),
                &grid->GetDesignRecordset().GetField(0),
                &r.GetParameter(0),
                chart,
                &chart->GetSeries(0),
                &chart->GetAxis(0),
                &free->CellAt(1, 1),
                &free->ColumnAt(2),
                &free->RowAt(2),
                free,
                &grid->GetCrossTab()};
    }
    ClipDesigner d;
    CDSControl* box = nullptr;
    CDSChart* chart = nullptr;
    CDSFreeGrid* free = nullptr;
    CDSDetailGrid* grid = nullptr;
};

void Start() {
    InitDesignTestEnvironment();
    BuildDesignPropertyTables();
    RegisterDesignControls();
    RegisterDesignDetailGrid();
    marvane::SetNormalMessagesDisabled(true);
    marvane::SetExceptionMessagesDisabled(true);
}

// Writes a copied block of every kind, behind the byte that selects a target taking it.
void WriteSeeds(const std::string& folder) {
    MemoryClipboard clipboard;
    Fixture f(clipboard);
    const std::vector<CDSObject*> targets = f.Targets();
    for (size_t i = 0; i < targets.size(); ++i) {
        f.d.host.SelectObject(*targets[i], false);
        if (!f.d.context.CanCopy()) continue;
        clipboard.blocks.clear();
        f.d.context.Copy();
        auto it = clipboard.blocks.find(kDesignClipFormat);
        if (it == clipboard.blocks.end()) continue;
        std::ofstream out(folder + "/kind" + std::to_string(i) + ".bin", std::ios::binary);
        const char target = static_cast<char>(i);
        out.write(&target, 1);
        out.write(reinterpret_cast<const char*>(it->second.data()),
                  static_cast<std::streamsize>(it->second.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        Start();
        if (const char* folder = std::getenv("DESIGNCLIP_WRITE_SEEDS")) {
            WriteSeeds(folder);
            std::exit(0);
        }
        return true;
    }();
    (void)started;
    if (size < 1) return 0;
    MemoryClipboard clipboard;
    Fixture f(clipboard);
    const std::vector<CDSObject*> targets = f.Targets();
    f.d.host.SelectObject(*targets[data[0] % targets.size()], false);
    clipboard.blocks[kDesignClipFormat].assign(data + 1, data + size);
    f.d.context.Paste();
    f.d.host.history.Undo();
    f.d.host.history.Redo();
    return 0;
}
