// What the clipboard tests, the clipboard fuzz target and benchmark share: an in-memory
// clipboard that several designers share, and a designer over a design report with a report
// header to paste controls into. No GoogleTest in here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "designer/model/cells.h"
#include "designer/model/clipboard.h"
#include "designer/model/controls.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designtest.h"

namespace designtest {

// Blocks by format name; `opens` false stands for a clipboard another program holds open.
class MemoryClipboard : public IDesignClipboard {
public:
    bool HasFormat(const std::string& format) override {
        return opens && blocks.count(format) > 0;
    }
    bool Read(const std::string& format, std::vector<uint8_t>& block) override {
        auto it = blocks.find(format);
        if (!opens || it == blocks.end()) return false;
        block = it->second;
        return true;
    }
    bool Write(const std::string& format, const std::vector<uint8_t>& block) override {
        if (!opens) return false;
        blocks.clear();
        blocks[format] = block;
        ++writes;
        return true;
    }
    std::map<std::string, std::vector<uint8_t>> blocks;
    bool opens = true;
    int writes = 0;
};

// One designer: its host, its design report (on A4 paper) and its copy and paste, with a report
// header of 3 cm whose cell takes controls. The host replaces the design by reading the content
// into the same design report, as a designer builds its tree from its engine report.
struct ClipDesigner {
    explicit ClipDesigner(MemoryClipboard& clipboard) : context(host, clipboard) {
        host.root = &report;
        host.options = vxdoCanDeleteObject;
        host.onReplace = [this](CVXReport& content) { report.ReloadFromEngine(content, 1); };
        SetA4Paper(report);
        header = &report.AddReportHeader();
        header->SetHeightValue(3.0);
        header->LayoutCells(true);
        cell = &header->GetTrickCell();
        host.history.Clear();
    }
    ~ClipDesigner() { host.root = nullptr; }

    // The whole report's state text.
    std::u16string Text() {
        std::u16string text;
        report.SaveStateText(text, 1);
        return text;
    }
    CDSControl& AddControl(int32_t type, const std::u16string& name, int32_t left, int32_t top,
                           int32_t width, int32_t height) {
        CDSControl& c = cell->AddControl(type, false);
        c.SetName(name);
        c.SetBounds(left, top, width, height);
        return c;
    }
    void SelectOnly(std::initializer_list<CDSObject*> objects) {
        bool add = false;
        for (CDSObject* o : objects) {
            o->Select(add);
            add = true;
        }
    }

    RecordingHost host;
    CDSReport report{&host, nullptr};
    CCopyCutPasteContext context;
    CDSReportHeader* header = nullptr;
    CDSTrickCell* cell = nullptr;
};

}  // namespace designtest
