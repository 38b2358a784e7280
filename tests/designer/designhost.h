// A design tree hosted by the layout controller itself, for the tests of the controller and of
// the edit operations.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "designclip.h"
#include "designer/controller.h"
#include "designer/model/cells.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/undo.h"
#include "designreport.h"
#include "designview.h"

namespace designtest {

// A report on A4 with a report header of `headerCm`, hosted by the layout controller itself.
class HostedReport : public DesignPartsTest {
protected:
    void HostReport(double headerCm) {
        report = std::make_unique<CDSReport>(&c, nullptr);
        SetA4Paper(*report);
        header = &report->AddReportHeader();
        header->SetHeightValue(headerCm);
        header->LayoutCells(true);
        cell = &header->GetTrickCell();
        c.SetDesignReport(report.get());
    }
    void TearDown() override {
        c.ClearMouseState();
        report.reset();
        DesignPartsTest::TearDown();
    }
    std::string Selected() const {
        std::string out;
        for (CDSObject* o : c.GetSelectedObjects())
            out += (out.empty() ? "" : " ") + U8(o->GetName());
        return out;
    }

    MemoryClipboard clipboard;
    RecordingView view;
    RecordingEvents events;
    CLayoutController c{view, events, clipboard};
    std::unique_ptr<CDSReport> report;
    CDSReportHeader* header = nullptr;
    CDSTrickCell* cell = nullptr;
};

// The hosted report with a header of 3 cm whose cell holds two static boxes, "One" and "Two".
class HostedDesign : public HostedReport {
protected:
    void SetUp() override {
        DesignPartsTest::SetUp();
        HostReport(3.0);
        for (const char16_t* name : {u"One", u"Two"}) {
            CDSControl& box = cell->AddControl(vxctStaticBox, false);
            box.SetName(name);
            box.SetBounds(0, 0, 2000, 1000);
        }
        c.GetUndoManager().Clear();
        events.fired.clear();
        view.calls.clear();
    }
};

}  // namespace designtest
