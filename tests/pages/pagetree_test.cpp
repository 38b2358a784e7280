// The page-object tree base: sections placed through the engine with keep-together, splitting,
// new page before and after, invisible sections, and the split decision of a cell.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/recordingui.h"
#include "engine/model/report/report.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagetree.h"
#include "pagestest.h"

using namespace vexil;
using pagestest::kCm;
using pagestest::LogTarget;
using pagestest::RectText;

namespace {

// A section of a fixed height that draws one rectangle over its whole height.
class BoxSection : public CpgSection {
public:
    BoxSection(CpgObject* parent, CvxPageEngineImpl& engine, int32_t height, int32_t* afterPlaced)
        : CpgSection(parent, nullptr, engine), afterPlaced_(afterPlaced) {
        SetDesignHeight(height);
    }
    void DrawContent() override {
        if (CvxMetaPageGraphics* g = GetRecorder()) g->Rectangle(RECT{0, 0, 100, GetHeight()});
    }
    bool BreaksAfter() override { return true; }
    void AfterPlace() override {
        if (afterPlaced_) ++*afterPlaced_;
        CpgSection::AfterPlace();
    }

private:
    int32_t* afterPlaced_;
};

struct SectionSpec {
    int32_t height;
    int32_t newPage = CpgSection::kNewPageNone;
    bool visible = true;
};

class SectionReport : public CpgReport {
public:
    SectionReport(CvxPageEngineImpl& e, CVXReport& r, std::vector<SectionSpec> specs,
                  int32_t* afterPlaced)
        : CpgReport(e, r), specs_(std::move(specs)), afterPlaced_(afterPlaced) {}
    void BuildTree() override {
        for (const SectionSpec& s : specs_) {
            auto section = std::make_unique<BoxSection>(nullptr, engine(), s.height, afterPlaced_);
            section->newPageStyle = s.newPage;
            section->visible = s.visible;
            sections_.push_back(std::move(section));
        }
    }
    void Generate() override {
        for (auto& s : sections_) s->Generate();
    }

private:
    std::vector<SectionSpec> specs_;
    int32_t* afterPlaced_;
    std::vector<std::unique_ptr<BoxSection>> sections_;
};

struct TreeRun {
    TreeRun() {
        static const bool ready = [] {
            InitPageEngine();
            InitMetafilePlayback();
            return true;
        }();
        (void)ready;
        report = std::make_unique<CVXReport>();
        engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
        CVXPrinter& p = report->GetPrinter();
        p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 0;
        p.DesignPaperLength = 100000 / 256.0 / kCm;  // 100 000 units high
    }
    bool Generate(std::vector<SectionSpec> specs) {
        engine->SetGeneratorFactory([this, specs](CvxPageEngineImpl& e, CVXReport& r) {
            return std::make_unique<SectionReport>(e, r, specs, &afterPlaced);
        });
        return engine->GeneratePagesDefault(3, false);
    }
    std::vector<std::string> Lines(int32_t page, const std::string& prefix) const {
        LogTarget t;
        engine->PageAt(page)->Play(t);
        return t.Lines(prefix);
    }
    std::unique_ptr<CVXReport> report;
    CvxPageEngineImpl* engine = nullptr;
    int32_t afterPlaced = 0;
};

std::string Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return RectText(RECT{l, t, r, b});
}

TEST(PageTree, SectionsFitWithinTheTolerance) {
    TreeRun run;
    ASSERT_EQ(ToLengthUnits(run.report->GetPrinter().DesignPaperLength, kCm), 100000);
    ASSERT_TRUE(run.Generate({{60000}, {40064}}));
    EXPECT_EQ(run.engine->GetPageCount(), 1);
    ASSERT_TRUE(run.Generate({{60000}, {40065}}));
    EXPECT_EQ(run.engine->GetPageCount(), 2);
}

TEST(PageTree, TallKeepTogetherSectionIsSplitIntoShiftedClippedSlices) {
    TreeRun run;
    // 60 000 used leaves 40 000, more than a third of a page: the 150 000 section starts here.
    ASSERT_TRUE(run.Generate({{60000}, {150000}}));
    ASSERT_EQ(run.engine->GetPageCount(), 3);
    EXPECT_EQ(run.Lines(0, "Rectangle"),
              (std::vector<std::string>{"Rectangle " + Rect(0, 0, 100, 60000),
                                        "Rectangle " + Rect(0, 60000, 100, 210000)}));
    EXPECT_EQ(run.Lines(0, "Clip").back(), "Clip " + Rect(0, 60000, ToLengthUnits(21, kCm), 100000));
    // Every slice draws the whole section, moved up by what the earlier pages took.
    EXPECT_EQ(run.Lines(1, "Rectangle"),
              std::vector<std::string>{"Rectangle " + Rect(0, -40000, 100, 110000)});
    EXPECT_EQ(run.Lines(1, "Clip"),
              std::vector<std::string>{"Clip " + Rect(0, 0, ToLengthUnits(21, kCm), 100000)});
    EXPECT_EQ(run.Lines(2, "Rectangle"),
              std::vector<std::string>{"Rectangle " + Rect(0, -140000, 100, 10000)});
    // With less than a third of a page left it starts on the next page instead.
    ASSERT_TRUE(run.Generate({{70000}, {150000}}));
    EXPECT_EQ(run.Lines(1, "Rectangle")[0], "Rectangle " + Rect(0, 0, 100, 150000));
}

TEST(PageTree, NewPageBeforeOnAFreshPageMakesNoEmptyPage) {
    TreeRun run;
    ASSERT_TRUE(run.Generate({{1000, CpgSection::kNewPageBefore}, {1000, CpgSection::kNewPageBefore}}));
    EXPECT_EQ(run.engine->GetPageCount(), 2);
    EXPECT_EQ(run.Lines(0, "Rectangle").size(), 1u);
    // New page after: the next section starts a page, the last leaves no empty page behind.
    ASSERT_TRUE(run.Generate({{1000, CpgSection::kNewPageAfter}, {1000, CpgSection::kNewPageAfter}}));
    EXPECT_EQ(run.engine->GetPageCount(), 2);
}

TEST(PageTree, InvisibleSectionTakesNoRoomButRunsAfterPlace) {
    TreeRun run;
    ASSERT_TRUE(run.Generate({{1000}, {5000, CpgSection::kNewPageNone, false}, {1000}}));
    EXPECT_EQ(run.Lines(0, "Rectangle"),
              (std::vector<std::string>{"Rectangle " + Rect(0, 0, 100, 1000),
                                        "Rectangle " + Rect(0, 1000, 100, 2000)}));
    // Three sections in each of the two passes.
    EXPECT_EQ(run.afterPlaced, 6);
}

TEST(PageTree, CheckSplitAtBand) {
    TreeRun run;
    // A band clip of {0, 1000} on a page: place one band of 1000 at a known spot.
    struct Probe : CpgReport {
        using CpgReport::CpgReport;
        void Generate() override {
            engine().StartNewPage();
            engine().PlaceBandShifted(1000, 3000, false, 1000);  // clip rows 1000..2000
            CpgCellRoot cell(nullptr, nullptr, engine());
            cell.rect = RECT{0, 0, 100, 3000};
            struct Case {
                int32_t t, b, result, shift;
            } cases[] = {
                {2500, 2600, 1, 0},   // below the clip: not on this page
                {1200, 1300, 0, 0},   // inside the visible slice
                {900, 1100, 2, 100},  // cut at the top, mostly below: moved down
                {500, 1050, 1, 0},    // cut at the top, drawn on the earlier page
                {1900, 2100, 1, 0},   // cut at the bottom, drawn on the next page
                {1850, 2050, 2, -50}, // cut at the bottom, mostly above: moved up
            };
            for (const Case& c : cases) {
                int32_t shift = -1;
                EXPECT_EQ(cell.CheckSplitAtBand(c.t, c.b, shift), c.result) << c.t << "-" << c.b;
                EXPECT_EQ(shift, c.shift) << c.t << "-" << c.b;
            }
            // A cell less than twice as tall as the rectangle draws it where it is.
            cell.rect = RECT{0, 800, 100, 1150};
            int32_t shift = -1;
            EXPECT_EQ(cell.CheckSplitAtBand(900, 1100, shift), 0);
            checked = true;
        }
        bool checked = false;
    };
    bool checked = false;
    run.engine->SetGeneratorFactory([&](CvxPageEngineImpl& e, CVXReport& r) {
        struct Keep : Probe {
            Keep(CvxPageEngineImpl& e, CVXReport& r, bool& c) : Probe(e, r), c_(c) {}
            ~Keep() override { c_ = checked; }
            bool& c_;
        };
        return std::make_unique<Keep>(e, r, checked);
    });
    ASSERT_TRUE(run.engine->GeneratePagesDefault(3, false));
    EXPECT_TRUE(checked);
}

// A section format handler that fails, as a failing format script does under AbortOnError.
struct FailingFormat : IvxReportHost {
    int32_t calls = 0;
    void OnSectionFormat(CVXReport*, CVXSection*) override {
        if (++calls == 2) throw marvane::CvxException(u"format failed");
    }
};

TEST(PageTree, FailingSectionFormatEndsTheRun) {
    TreeRun run;
    testutil::ScopedRecordingUI ui;
    ASSERT_TRUE(run.Generate({{1000}, {1000}}));
    ASSERT_NE(run.engine->GetPageMetafile(), nullptr);
    FailingFormat host;
    run.report->SetHostLink(&host);
    ui.ui.shown.clear();
    EXPECT_FALSE(run.Generate({{1000}, {1000}, {1000}}));
    run.report->SetHostLink(nullptr);
    EXPECT_EQ(host.calls, 2);  // nothing runs after the failure
    EXPECT_EQ(run.engine->GetPageMetafile(), nullptr);
    EXPECT_EQ(run.engine->GetPageCount(), 0);
    int failures = 0;
    for (const auto& shown : ui.ui.shown)
        if (shown.text.find(u"format failed") != std::u16string::npos) ++failures;
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(pagestest::CountPagesNotGenerated(ui.ui.shown), 1);
}

// A report of boxes: headers, body sections and footers, with a page header.
class BoxReport : public CpgReport {
public:
    struct Setup {
        std::vector<SectionSpec> headers, body, footers;
        bool repeatHeader = false, repeatFooter = false, footerAtBottom = false;
        int32_t pageHeader = 0;
        int32_t pageFooter = 0;
    };
    BoxReport(CvxPageEngineImpl& e, CVXReport& r, Setup setup) : CpgReport(e, r), setup_(setup) {}
    void BuildTree() override {
        auto make = [&](const SectionSpec& spec) {
            ownedSections.push_back(std::make_unique<BoxSection>(nullptr, engine(), spec.height, nullptr));
            ownedSections.back()->newPageStyle = spec.newPage;
            return ownedSections.back().get();
        };
        for (const SectionSpec& h : setup_.headers) {
            reportHeaders.push_back(make(h));
            reportHeaders.back()->repeatOnPage = setup_.repeatHeader;
        }
        for (const SectionSpec& b : setup_.body) body_.push_back(make(b));
        for (const SectionSpec& f : setup_.footers) {
            reportFooters.push_back(make(f));
            reportFooters.back()->repeatOnPage = setup_.repeatFooter;
            reportFooters.back()->printAtBottom = setup_.footerAtBottom;
        }
        if (setup_.pageHeader > 0) pageHeader = make({setup_.pageHeader});
        if (setup_.pageFooter > 0) pageFooter = make({setup_.pageFooter});
    }
    void GenerateBody() override {
        for (CpgSection* s : body_) s->Generate();
    }

private:
    Setup setup_;
    std::vector<CpgSection*> body_;
};

bool GenerateBoxes(TreeRun& run, BoxReport::Setup setup) {
    run.engine->SetGeneratorFactory([setup](CvxPageEngineImpl& e, CVXReport& r) {
        return std::make_unique<BoxReport>(e, r, setup);
    });
    return run.engine->GeneratePagesDefault(3, false);
}

TEST(ReportGenerator, FooterAtBottomSitsAtThePageBottom) {
    TreeRun run;
    BoxReport::Setup setup;
    setup.body = {{30000}};
    setup.footers = {{5000}, {5000}};
    setup.footerAtBottom = true;
    ASSERT_TRUE(GenerateBoxes(run, setup));
    ASSERT_EQ(run.engine->GetPageCount(), 1);
    EXPECT_EQ(run.Lines(0, "Rectangle"),
              (std::vector<std::string>{"Rectangle " + Rect(0, 0, 100, 30000),
                                        "Rectangle " + Rect(0, 90000, 100, 95000),
                                        "Rectangle " + Rect(0, 95000, 100, 100000)}));
    // Footers that do not fit move to a new page and sit at its bottom.
    setup.body = {{95000}};
    ASSERT_TRUE(GenerateBoxes(run, setup));
    ASSERT_EQ(run.engine->GetPageCount(), 2);
    EXPECT_EQ(run.Lines(1, "Rectangle"),
              (std::vector<std::string>{"Rectangle " + Rect(0, 90000, 100, 95000),
                                        "Rectangle " + Rect(0, 95000, 100, 100000)}));
}

TEST(ReportGenerator, RepeatedHeadersAndFootersAreOnEveryPage) {
    TreeRun run;
    BoxReport::Setup setup;
    setup.headers = {{1000}};
    setup.repeatHeader = true;
    setup.footers = {{2000}};
    setup.repeatFooter = true;
    setup.body = {{50000}, {50000}};
    ASSERT_TRUE(GenerateBoxes(run, setup));
    ASSERT_EQ(run.engine->GetPageCount(), 2);
    for (int32_t page = 0; page < 2; ++page) {
        const auto rects = run.Lines(page, "Rectangle");
        ASSERT_EQ(rects.size(), 3u) << page;
        EXPECT_EQ(rects.front(), "Rectangle " + Rect(0, 0, 100, 1000)) << page;
        EXPECT_EQ(rects.back(), "Rectangle " + Rect(0, 51000, 100, 53000)) << page;
    }
    // A repeated footer taller than the room left on a page stops the run.
    testutil::ScopedRecordingUI ui;
    setup.footers = {{60000}};
    setup.body = {{45000}, {45000}, {45000}};
    EXPECT_FALSE(GenerateBoxes(run, setup));
    EXPECT_EQ(run.engine->GetPageMetafile(), nullptr);
}

TEST(ReportGenerator, PageHeaderSitsInTheTopMargin) {
    TreeRun run;
    run.report->GetPrinter().TopMargin = 1;
    const int32_t top = ToLengthUnits(1, kCm);
    BoxReport::Setup setup;
    setup.pageHeader = 5000;
    setup.body = {{1000}};
    ASSERT_TRUE(GenerateBoxes(run, setup));
    EXPECT_EQ(run.Lines(0, "Rectangle"),
              (std::vector<std::string>{"Rectangle " + Rect(0, top - 5000, 100, top),
                                        "Rectangle " + Rect(0, top, 100, top + 1000)}));
}

TEST(ReportGenerator, ContinuePrintFooterFollowsTheLastContent) {
    for (bool continuePrint : {false, true}) {
        TreeRun run;
        run.report->ContinuePrint = continuePrint;
        run.report->GetPrinter().BottomMargin = 1;
        const int32_t bottom = 100000 - ToLengthUnits(1, kCm);
        BoxReport::Setup setup;
        setup.pageFooter = 3000;
        setup.body = {{bottom - 100}, {20000}};
        ASSERT_TRUE(GenerateBoxes(run, setup));
        ASSERT_EQ(run.engine->GetPageCount(), 2);
        // The first page's footer sits below the content area either way.
        EXPECT_EQ(run.Lines(0, "Rectangle").back(),
                  "Rectangle " + Rect(0, bottom, 100, bottom + 3000));
        const int32_t top = continuePrint ? 20000 : bottom;
        EXPECT_EQ(run.Lines(1, "Rectangle").back(), "Rectangle " + Rect(0, top, 100, top + 3000))
            << continuePrint;
    }
}

}  // namespace
