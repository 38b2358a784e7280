// Engines hosted by a composite control: a flowing child lays its content out on the sub page
// its host gives, starting at the host's start position; a free grid's engine runs no events of
// its own and leaves the report's state alone; a subreport's child continues the parent's page
// numbers unless it resets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/report/report.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pagestest.h"

using namespace vexil;
using pagestest::LogTarget;

namespace {

struct CountingHost : IvxReportHost {
    int pageStarts = 0, generateBegins = 0;
    void OnPageStart(CVXReport*) override { ++pageStarts; }
    void OnGeneratePagesBegin(CVXReport*) override { ++generateBegins; }
};

// A host that places rows of one height on the sub pages, as a free grid does.
class RowHost : public IvxEngineHost {
public:
    RowHost(CvxPageEngineImpl& parent, bool subreport) : parent_(parent), subreport_(subreport) {
        info.paperWidth = 20000;
        info.paperHeight = 10000;
        info.topMargin = 1000;
        info.bottomMargin = 1000;
    }
    CvxPageEngineImpl& GetParentEngine() const override { return parent_; }
    bool IsSubReportHost() const override { return subreport_; }
    bool ResetsPageNumber() const override { return resetPageNumber; }
    int32_t GetHostPageOffset() const override { return offset; }
    MetafilePageInfo GetHostPageInfo() const override { return info; }
    int32_t GetHostStartY() const override { return startY; }
    void PrepareHostedRun(CvxPageEngineImpl&) override { ++prepared; }
    void GenerateHostedPass(CvxPageEngineImpl& e) override {
        for (int i = 0; i < rows; ++i) {
            if (!e.IsPageOpen() || e.GetRemainingPageHeight() < rowHeight - 64) e.StartNewPage();
            e.PlaceBand(rowHeight, false);
            if (CvxMetaPageGraphics* g = e.GetRecorder())
                g->Rectangle(RECT{0, 0, 100 + i, rowHeight});
        }
    }

    MetafilePageInfo info;
    int32_t startY = 5000;
    int32_t rows = 4, rowHeight = 3000;
    int32_t offset = 0;
    bool resetPageNumber = true;
    int prepared = 0;

private:
    CvxPageEngineImpl& parent_;
    bool subreport_;
};

// The tops of the rectangles of every page.
std::vector<std::string> RowTops(const CvxPageEngineImpl& engine) {
    std::vector<std::string> pages;
    for (int32_t i = 0; i < engine.GetPageCount(); ++i) {
        LogTarget t;
        engine.PageAt(i)->Play(t);
        std::string line;
        for (const std::string& rect : t.Lines("Rectangle")) {
            int32_t l, tp, r, b;
            std::sscanf(rect.c_str(), "Rectangle %d,%d,%d,%d", &l, &tp, &r, &b);
            line += (line.empty() ? "" : " ") + std::to_string(tp);
        }
        pages.push_back(line);
    }
    return pages;
}

void StartHostedEngine() {
    static const bool ready = [] {
        InitPageEngine();
        InitMetafilePlayback();
        return true;
    }();
    (void)ready;
}

}  // namespace

TEST(HostedEngine, FreeGridEngineFlowsFromTheHostStartWithoutEventsOfItsOwn) {
    StartHostedEngine();
    CVXReport report;
    CountingHost events;
    report.SetHostLink(&events);
    auto& parent = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    CvxPageEngineImpl grid(&report);
    RowHost host(parent, false);
    grid.SetHost(&host);
    report.DisplayMode = CVXReport::kDisplayPrint;  // as inside the parent's run
    ASSERT_TRUE(grid.GeneratePages(3, false, false, false));
    // Body 1000..9000: one row below the start at 5000, two on the next page, one on the last.
    EXPECT_EQ(RowTops(grid), (std::vector<std::string>{"5000", "1000 4000", "1000"}));
    EXPECT_EQ(host.prepared, 1);
    EXPECT_EQ(events.pageStarts, 0);
    EXPECT_EQ(events.generateBegins, 0);
    EXPECT_EQ(report.DisplayMode, CVXReport::kDisplayPrint);
    // The sub pages carry no report (no page background of their own).
    EXPECT_EQ(grid.PageAt(0)->GetReport(), nullptr);
    EXPECT_EQ(grid.PageAt(0)->GetPageInfo().paperHeight, 10000);
    report.SetHostLink(nullptr);
}

TEST(HostedEngine, SubReportChildContinuesTheParentsPageNumbersUnlessItResets) {
    StartHostedEngine();
    CVXReport parentReport;
    CVXReport child;
    child.SetParentReport(&parentReport);
    auto& parent = dynamic_cast<CvxPageEngineImpl&>(parentReport.GetPageEngine());
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(child.GetPageEngine());
    RowHost host(parent, true);
    host.offset = 6;
    engine.SetHost(&host);
    std::vector<int32_t> seen;
    struct Numbers : CpgReport {
        Numbers(CvxPageEngineImpl& e, CVXReport& r, std::vector<int32_t>& seen)
            : CpgReport(e, r), seen_(seen) {}
        void Generate() override {
            for (int i = 0; i < 2; ++i) {
                engine().StartNewPage();
                if (engine().IsOutputPass()) seen_.push_back(engine().GetDisplayPageNumber());
            }
        }
        std::vector<int32_t>& seen_;
    };
    engine.SetGeneratorFactory([&](CvxPageEngineImpl& e, CVXReport& r) {
        return std::make_unique<Numbers>(e, r, seen);
    });
    host.resetPageNumber = false;
    ASSERT_TRUE(engine.GeneratePages(3, false, false, false));
    EXPECT_EQ(seen, (std::vector<int32_t>{7, 8}));
    seen.clear();
    host.resetPageNumber = true;
    ASSERT_TRUE(engine.GeneratePages(3, false, false, false));
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
}
