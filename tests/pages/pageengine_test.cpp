// The page engine: paper and geometry of a run, pages and sheets, bands, page numbers of
// over-wide reports, loop printing, failures and the sheet consumer. The runs use a small
// generator that places blocks of given heights, each drawn as one rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/recordingui.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pagestest.h"
#include "render/graphics/boxlayout.h"

using namespace vexil;
using pagestest::kCm;
using pagestest::Len;
using pagestest::LogTarget;
using pagestest::RectText;

namespace {

// Places its blocks one below the other, starting a page when one does not fit (64 units of
// tolerance). A block's rectangle is as wide as its tag, so the tests can tell blocks apart.
class BlockReport : public CpgReport {
public:
    struct Block {
        int32_t height;
        int32_t tag;
        bool newPageBefore = false;
    };
    BlockReport(CvxPageEngineImpl& engine, CVXReport& report, std::vector<Block> blocks)
        : CpgReport(engine, report), blocks_(std::move(blocks)) {}
    ~BlockReport() override {
        if (keep) *keep = {numbers, pageCounts, kept};
    }
    struct Seen {
        std::vector<std::pair<int32_t, int32_t>> numbers;
        std::vector<int32_t> pageCounts;
        std::vector<bool> kept;
    };
    Seen* keep = nullptr;

    int32_t parts = 1;
    // Blocks before the region every part repeats (-1: no repeat marks).
    int32_t leadBlocks = -1;
    std::function<void()> onGenerate;
    // Draws on the recorder after each band.
    std::function<void(CvxMetaPageGraphics&)> drawInBand;
    // What the output passes saw: (tag, PageNumber) per block, PageCount per block.
    std::vector<std::pair<int32_t, int32_t>> numbers;
    std::vector<int32_t> pageCounts;
    std::vector<bool> kept;

    void BuildTree() override { engine().SetPartCount(parts); }
    void Generate() override {
        if (onGenerate) onGenerate();
        CvxPageEngineImpl& e = engine();
        for (size_t i = 0; i < blocks_.size(); ++i) {
            if (leadBlocks >= 0 && static_cast<int32_t>(i) == leadBlocks) {
                // The lead pages end before the repeated region begins.
                e.FinishPage();
                e.NoteRepeatStartPage();
            }
            const Block& b = blocks_[i];
            if (!e.IsPageOpen() || b.newPageBefore || e.GetRemainingPageHeight() < b.height - 64)
                e.StartNewPage();
            e.PlaceBand(b.height, false);
            if (CvxMetaPageGraphics* g = e.GetRecorder()) {
                g->Rectangle(RECT{0, 0, b.tag * 1000 + e.GetPartIndex(), b.height});
                numbers.push_back({b.tag * 1000 + e.GetPartIndex(), e.GetPageNumber()});
                pageCounts.push_back(e.GetDisplayPageCount());
                kept.push_back(e.IsPageKeptInParts());
                if (drawInBand) drawInBand(*g);
            }
        }
        if (leadBlocks >= 0) e.NoteRepeatEndPage();
    }

private:
    std::vector<Block> blocks_;
};

struct EngineRun {
    EngineRun() {
        // Module start-up, once for the process.
        static const bool ready = [] {
            InitPageEngine();
            InitMetafilePlayback();
            return true;
        }();
        (void)ready;
        report = std::make_unique<CVXReport>();
        engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
        CVXPrinter& p = report->GetPrinter();
        p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 1;
        p.DesignLeftMargin = p.DesignRightMargin = p.DesignTopMargin = p.DesignBottomMargin = 1;
    }
    // Generates with the blocks; `setup` adjusts the generator.
    bool Generate(std::vector<BlockReport::Block> blocks,
                  std::function<void(BlockReport&)> setup = {},
                  IvxSheetConsumer* consumer = nullptr) {
        Use(std::move(blocks), std::move(setup));
        return engine->GeneratePages(3, false, false, false, consumer);
    }
    void Use(std::vector<BlockReport::Block> blocks, std::function<void(BlockReport&)> setup) {
        engine->SetGeneratorFactory([this, blocks, setup](CvxPageEngineImpl& e, CVXReport& r) {
            auto g = std::make_unique<BlockReport>(e, r, blocks);
            if (setup) setup(*g);
            g->keep = &seen;
            return g;
        });
    }
    // Tags of the rectangles of every sheet in order.
    std::vector<std::string> SheetTags() const {
        std::vector<std::string> tags;
        for (int32_t i = 0; i < engine->GetPageCount(); ++i) {
            std::string line;
            LogTarget t;
            engine->PageAt(i)->Play(t);
            for (const std::string& rect : t.Lines("Rectangle")) {
                // "Rectangle l,t,r,b": the width is the tag.
                int32_t l, tp, r, b;
                std::sscanf(rect.c_str(), "Rectangle %d,%d,%d,%d", &l, &tp, &r, &b);
                line += (line.empty() ? "" : " ") + std::to_string(r - l);
            }
            tags.push_back(line);
        }
        return tags;
    }
    BlockReport::Seen seen;
    // The rectangles of a sheet, as played.
    std::vector<std::string> Rects(int32_t sheet) const {
        LogTarget t;
        engine->PageAt(sheet)->Play(t);
        return t.Lines("Rectangle");
    }
    std::unique_ptr<CVXReport> report;
    CvxPageEngineImpl* engine = nullptr;
};

std::string RectLine(int32_t l, int32_t t, int32_t r, int32_t b) {
    return "Rectangle " + RectText(RECT{l, t, r, b});
}

TEST(PaperSetting, PaperOrientationRotationAndMargins) {
    PaperSettingInput a4;
    a4.leftMargin = 1, a4.rightMargin = 2, a4.topMargin = 3, a4.bottomMargin = 4;
    a4.designLeft = 1, a4.designRight = 2, a4.designTop = 3, a4.designBottom = 4;
    struct Case {
        const char* name;
        std::function<void(PaperSettingInput&)> change;
        int32_t width, height, left, right, top, bottom;
    } cases[] = {
        {"design A4", [](PaperSettingInput&) {}, Len(21), Len(29.7), Len(1), Len(2), Len(3),
         Len(4)},
        {"rotation 90 turns paper and margins", [](PaperSettingInput& in) { in.rotation = 1; },
         Len(29.7), Len(21), Len(3), Len(4), Len(2), Len(1)},
        {"rotation 180", [](PaperSettingInput& in) { in.rotation = 2; }, Len(21), Len(29.7),
         Len(2), Len(1), Len(4), Len(3)},
        {"rotation 270", [](PaperSettingInput& in) { in.rotation = 3; }, Len(29.7), Len(21),
         Len(4), Len(3), Len(1), Len(2)},
        {"landscape design", [](PaperSettingInput& in) { in.designOrientation = 2; }, Len(29.7),
         Len(21), Len(1), Len(2), Len(3), Len(4)},
        {"printer paper", [](PaperSettingInput& in) {
             in.printAsDesignPaper = false, in.printerWidth = 14.8, in.printerLength = 21;
         }, Len(14.8), Len(21), Len(1), Len(2), Len(3), Len(4)},
        {"printer width 0 takes the design paper", [](PaperSettingInput& in) {
             in.printAsDesignPaper = false, in.printerWidth = 0, in.printerLength = 21;
         }, Len(21), Len(29.7), Len(1), Len(2), Len(3), Len(4)},
        {"tiny printer paper takes the design paper", [](PaperSettingInput& in) {
             in.printAsDesignPaper = false, in.printerWidth = 0.01, in.printerLength = 21;
         }, Len(21), Len(29.7), Len(1), Len(2), Len(3), Len(4)},
    };
    for (const Case& c : cases) {
        PaperSettingInput in = a4;
        c.change(in);
        const MetafilePageInfo info = ComputePaperSetting(in).info;
        EXPECT_EQ(info.paperWidth, c.width) << c.name;
        EXPECT_EQ(info.paperHeight, c.height) << c.name;
        EXPECT_EQ(info.leftMargin, c.left) << c.name;
        EXPECT_EQ(info.rightMargin, c.right) << c.name;
        EXPECT_EQ(info.topMargin, c.top) << c.name;
        EXPECT_EQ(info.bottomMargin, c.bottom) << c.name;
    }
    // The width delta compares printable widths: 0 on the design paper, the lost width on a
    // narrower printer paper.
    EXPECT_EQ(ComputePaperSetting(a4).widthDelta, 0);
    PaperSettingInput narrow = a4;
    narrow.printAsDesignPaper = false, narrow.printerWidth = 14.8, narrow.printerLength = 21;
    EXPECT_EQ(ComputePaperSetting(narrow).widthDelta, Len(14.8) - Len(21));
}

TEST(PageEngine, EmptyReportHasOneEmptyPage) {
    EngineRun run;
    ASSERT_NE(run.engine, nullptr);
    ASSERT_TRUE(run.Generate({}));
    EXPECT_EQ(run.engine->GetPageCount(), 1);
    EXPECT_EQ(run.engine->GetDisplayPageCount(), 1);
    EXPECT_TRUE(run.Rects(0).empty());
    EXPECT_EQ(run.report->DisplayMode, CVXReport::kDisplayIdle);
}

TEST(PageEngine, BlocksBreakPagesWithinTheTolerance) {
    EngineRun run;
    run.report->GetPrinter().DesignPaperLength = 10;
    run.report->GetPrinter().LeftMargin = 0;
    const int32_t room = Len(10) - 2 * Len(1);
    // A block that lacks 64 units still fits; one that lacks 65 starts the next page.
    ASSERT_TRUE(run.Generate({{room - 100, 1}, {164, 2}, {1, 3}}));
    ASSERT_EQ(run.engine->GetPageCount(), 2);
    const int32_t top = Len(1);
    EXPECT_EQ(run.Rects(0), (std::vector<std::string>{
                                RectLine(0, top, 1000, top + room - 100),
                                RectLine(0, top + room - 100, 2000, top + room + 64)}));
    EXPECT_EQ(run.Rects(1), std::vector<std::string>{RectLine(0, top, 3000, top + 1)});
    ASSERT_TRUE(run.Generate({{room - 100, 1}, {165, 2}}));
    EXPECT_EQ(run.engine->GetPageCount(), 2);
}

TEST(PageEngine, DividedSheetsHoldTheirLogicalPages) {
    EngineRun run;
    run.report->PageDivideCount = 3;
    run.report->GetPrinter().LeftMargin = 0;
    // Each block fills a logical page: 4 logical pages, 2 sheets.
    ASSERT_TRUE(run.Generate({{100, 1}, {100, 2, true}, {100, 3, true}, {100, 4, true}}));
    ASSERT_EQ(run.engine->GetPageCount(), 2);
    const int32_t h = (Len(29.7) - 0) / 3;
    EXPECT_EQ(run.Rects(0), (std::vector<std::string>{
                                RectLine(0, Len(1), 1000, Len(1) + 100),
                                RectLine(0, h + Len(1), 2000, h + Len(1) + 100),
                                RectLine(0, 2 * h + Len(1), 3000, 2 * h + Len(1) + 100)}));
    EXPECT_EQ(run.Rects(1), std::vector<std::string>{RectLine(0, Len(1), 4000, Len(1) + 100)});
    EXPECT_EQ(run.engine->GetDisplayPageCount(), 4);
}

TEST(PageEngine, DivideSpacingSeparatesTheLogicalPages) {
    EngineRun run;
    run.report->PageDivideCount = 2;
    run.report->PageDivideSpacing = 1;
    run.report->GetPrinter().LeftMargin = 0;
    ASSERT_TRUE(run.Generate({{100, 1}, {100, 2, true}}));
    const int32_t h = (Len(29.7) - Len(1)) / 2;
    ASSERT_EQ(run.engine->GetPageCount(), 1);
    EXPECT_EQ(run.Rects(0)[1], RectLine(0, h + Len(1) + Len(1), 2000, h + 2 * Len(1) + 100));
}

TEST(PageEngine, ContinuePrintCutsTheLastPaperToTheContent) {
    EngineRun run;
    run.report->ContinuePrint = true;
    run.report->PageDivideCount = 3;  // one logical page per sheet all the same
    run.report->GetPrinter().DesignPaperLength = 10;
    const int32_t room = Len(10) - 2 * Len(1);
    ASSERT_TRUE(run.Generate({{room, 1}, {room, 2}, {500, 3}}));
    ASSERT_EQ(run.engine->GetPageCount(), 3);
    const MetafilePageInfo& first = run.engine->PageAt(0)->GetPageInfo();
    const MetafilePageInfo& last = run.engine->PageAt(2)->GetPageInfo();
    EXPECT_EQ(first.paperHeight, Len(10));
    EXPECT_EQ(last.paperSize, 256);
    EXPECT_EQ(last.paperHeight, Len(1) + (Len(1) + 500) + 2);
    EXPECT_NEAR(last.paperLengthInUnit, last.paperHeight / 256.0 / kCm, 1e-9);
}

TEST(PageEngine, MirrorMarginsPutTheRightMarginLeftOnEvenPages) {
    EngineRun run;
    run.report->MirrorMargins = true;
    run.report->GetPrinter().RightMargin = 3;
    ASSERT_TRUE(run.Generate({{100, 1}, {100, 2, true}}));
    ASSERT_EQ(run.engine->GetPageCount(), 2);
    EXPECT_EQ(run.Rects(0)[0], RectLine(Len(1), Len(1), Len(1) + 1000, Len(1) + 100));
    EXPECT_EQ(run.Rects(1)[0], RectLine(Len(3), Len(1), Len(3) + 2000, Len(1) + 100));
}

TEST(PageEngine, RemainingHeightBeforeTheFirstPageIsAWholePage) {
    EngineRun run;
    int32_t before = -1, printable = -2;
    ASSERT_TRUE(run.Generate({{100, 1}}, [&](BlockReport& g) {
        g.onGenerate = [&] {
            before = run.engine->GetRemainingPageHeight();
            printable = run.engine->GetPrintableHeight();
        };
    }));
    EXPECT_EQ(before, Len(29.7) - 2 * Len(1));
    EXPECT_EQ(printable, before);
}

// The room left on a page is measured from the content's bottom edge: on a sheet of one page
// and on a divided sheet, whose logical pages each have their own bottom.
TEST(PageEngine, RemainingHeightEndsAtTheContentBottomOfEachLogicalPage) {
    for (int32_t divide : {1, 2}) {
        SCOPED_TRACE(divide);
        EngineRun run;
        run.report->PageDivideCount = divide;
        run.report->GetPrinter().BottomMargin = 2.5;
        std::vector<std::pair<int32_t, int32_t>> seen;  // (remaining, content bottom - position)
        ASSERT_TRUE(run.Generate({{100, 1}, {300, 2}, {100, 3, true}, {200, 4}},
                                 [&](BlockReport& g) {
                                     g.drawInBand = [&](CvxMetaPageGraphics&) {
                                         const CvxPageEngineImpl& e = *run.engine;
                                         seen.push_back({e.GetRemainingPageHeight(),
                                                         e.GetPageContentRect().bottom -
                                                             e.GetCurrentPosition()});
                                     };
                                 }));
        ASSERT_EQ(seen.size(), 4u);
        const int32_t page = divide == 1 ? Len(29.7) : Len(29.7) / 2;
        // The first block of each page is 100 high and starts below the top margin.
        EXPECT_EQ(seen[0].first, page - Len(1) - Len(2.5) - 100);
        EXPECT_EQ(seen[2].first, seen[0].first);
        for (const auto& [remaining, edge] : seen) EXPECT_EQ(remaining, edge);
    }
}

// A generator that places one shifted band and draws past its height.
class ShiftedReport : public CpgReport {
public:
    using CpgReport::CpgReport;
    void Generate() override {
        engine().StartNewPage();
        engine().PlaceBandShifted(10000, 12000, false, 0);
        clip = engine().GetBandClip();
        if (CvxMetaPageGraphics* g = engine().GetRecorder()) g->Rectangle(RECT{0, 0, 10, 12000});
        position = engine().GetCurrentPosition();
    }
    RECT clip;
    int32_t position = 0;
};

TEST(PageEngine, PlaceBandShiftedClipsTheDrawingToTheHeight) {
    EngineRun run;
    // The generator is gone after the run: it hands what it saw over when it is deleted.
    RECT clip{};
    int32_t position = 0;
    run.engine->SetGeneratorFactory([&](CvxPageEngineImpl& e, CVXReport& r) {
        struct Keep : ShiftedReport {
            Keep(CvxPageEngineImpl& e, CVXReport& r, RECT& c, int32_t& p)
                : ShiftedReport(e, r), c_(c), p_(p) {}
            ~Keep() override { c_ = clip, p_ = position; }
            RECT& c_;
            int32_t& p_;
        };
        return std::make_unique<Keep>(e, r, clip, position);
    });
    ASSERT_TRUE(run.engine->GeneratePagesDefault(3, false));
    const int32_t width = Len(21) - 2 * Len(1);
    EXPECT_EQ(RectText(clip), RectText(RECT{0, 0, width, 10000}));
    EXPECT_EQ(position, Len(1) + 10000);
    LogTarget t;
    run.engine->PageAt(0)->Play(t);
    EXPECT_EQ(t.Lines("Clip"), std::vector<std::string>{"Clip " + RectText(RECT{Len(1), Len(1),
                                                                             Len(1) + width,
                                                                             Len(1) + 10000})});
}

TEST(PageEngine, FailingRunDiscardsThePagesAndReportsOnce) {
    EngineRun run;
    testutil::ScopedRecordingUI ui;
    ASSERT_TRUE(run.Generate({{100, 1}}));
    ASSERT_EQ(run.engine->GetPageCount(), 1);
    // An abort request is seen at the next event check and ends the run.
    EXPECT_FALSE(run.Generate({{100, 1}, {100, 2, true}},
                              [&](BlockReport& g) { g.onGenerate = [&] { run.report->Abort(); }; }));
    EXPECT_EQ(run.engine->GetPageCount(), 0);
    EXPECT_EQ(run.engine->GetPageMetafile(), nullptr);
    EXPECT_EQ(pagestest::CountPagesNotGenerated(ui.ui.shown), 1);
    EXPECT_EQ(run.report->DisplayMode, CVXReport::kDisplayIdle);
}

TEST(PageEngine, OverWidePartsKeepTheirLeadPagesOnceAndOrderAcrossThenDown) {
    // 3 parts; 2 lead pages, then 2 pages every part repeats.
    const std::vector<BlockReport::Block> blocks{
        {100, 1}, {100, 2, true}, {100, 3, true}, {100, 4, true}};
    struct Case {
        int32_t method;
        std::vector<std::string> tags;
    } cases[] = {
        {6, {"1000", "2000", "3000", "3001", "3002", "4000", "4001", "4002"}},
        {8, {"1000", "2000", "3000", "3001", "3002", "4000", "4001", "4002"}},
        {5, {"1000", "2000", "3000", "4000", "3001", "4001", "3002", "4002"}},
    };
    for (const Case& c : cases) {
        EngineRun run;
        run.report->EnsureDetailGrid()->PrintAdaptMethod = c.method;
        ASSERT_TRUE(run.Generate(blocks, [](BlockReport& g) {
            g.parts = 3;
            g.leadBlocks = 2;
        }));
        EXPECT_EQ(run.engine->GetTotalPageCount(), 8);
        EXPECT_EQ(run.SheetTags(), c.tags) << c.method;
        // PageNumber maps every kept page to its final position.
        EXPECT_EQ(run.seen.numbers.size(), 12u);
        // Page headers and footers draw only on the pages that are kept.
        ASSERT_EQ(run.seen.kept.size(), 12u);
        for (size_t i = 0; i < 12; ++i) {
            const bool isKept = std::find(c.tags.begin(), c.tags.end(),
                                          std::to_string(run.seen.numbers[i].first)) != c.tags.end();
            EXPECT_EQ(run.seen.kept[i], isKept) << run.seen.numbers[i].first;
        }
        for (const auto& [tag, number] : run.seen.numbers) {
            const auto at = std::find(c.tags.begin(), c.tags.end(), std::to_string(tag));
            if (at == c.tags.end()) continue;  // a lead page of a later part, not kept
            EXPECT_EQ(number, at - c.tags.begin() + 1) << c.method << " tag " << tag;
        }
    }
}

// Counts that do not describe whole parts (none, or 0 or fewer pages per part) leave every
// page where it was generated: numbers, kept pages, mirroring and sheet order.
TEST(PartLayout, CountsOfZeroOrLessLeavePagesInGenerationOrder) {
    // Which answers the case's counts leave in generation order: page numbers and kept pages
    // (pages per part), mirroring (c = T / P) and the sheet order (sheets per part).
    struct Case {
        const char* why;
        PartLayout layout;
        bool numbers, mirror, order;
    } cases[] = {
        {"no parts", {5, 0, 0, 1, 1, 6}, true, true, true},
        {"negative part count", {5, -2, 0, 1, 1, 6}, true, true, true},
        {"total page count 0", {0, 3, 0, 1, 1, 6}, true, true, true},
        {"negative total page count", {-4, 2, 0, 1, 1, 8}, true, true, true},
        {"pages per part 0", {4, 3, 0, 1, 1, 6}, true, false, true},
        {"negative pages per part", {2, 3, 0, 3, 1, 6}, true, true, true},
        {"negative pages per part, down then across", {2, 3, 1, 3, 1, 5}, true, true, true},
        {"pages per sheet 0", {6, 2, 0, 2, 0, 6}, false, false, true},
        {"negative pages per sheet", {6, 2, 0, 2, -3, 6}, false, false, true},
        {"less than one page per part (c = T / P = 0)", {1, 3, 0, 0, 1, 6}, true, true, true},
    };
    for (const Case& c : cases) {
        for (int32_t r = -1; r <= 7; ++r) {
            if (c.numbers) {
                EXPECT_EQ(c.layout.MapPageNumber(r), r) << c.why << " page " << r;
                EXPECT_TRUE(c.layout.IsPageKept(r)) << c.why << " page " << r;
            }
            if (c.mirror) {
                EXPECT_EQ(c.layout.IsMirroredAcross(r), r % 2 == 0) << c.why << " sheet " << r;
            }
        }
        for (int32_t count : {0, 1, 4, 6, 9}) {
            std::vector<int32_t> same(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) same[size_t(i)] = i;
            if (c.order) {
                EXPECT_EQ(c.layout.SheetOrder(count), same) << c.why << " of " << count;
            }
        }
    }
    // Whole parts are reordered: 3 parts of 4 pages, 2 of them lead pages kept in part 0 only.
    const PartLayout across{8, 3, 2, 3, 1, 6};
    EXPECT_EQ(across.SheetOrder(12), (std::vector<int32_t>{0, 1, 2, 6, 10, 3, 7, 11}));
    EXPECT_EQ(across.MapPageNumber(7), 4);
    EXPECT_FALSE(across.IsPageKept(5));
    // The counts of the pages-per-sheet cases above, with one page per sheet.
    EXPECT_EQ((PartLayout{6, 2, 0, 2, 1, 6}.SheetOrder(6)), (std::vector<int32_t>{0, 3, 1, 4, 2, 5}));
}

TEST(PageEngine, MirroredPagesOfReorderedPartsFollowTheirFinalPosition) {
    EngineRun run;
    run.report->MirrorMargins = true;
    run.report->GetPrinter().RightMargin = 3;
    run.report->EnsureDetailGrid()->PrintAdaptMethod = 6;
    ASSERT_TRUE(run.Generate({{100, 1}, {100, 2, true}, {100, 3, true}}, [](BlockReport& g) {
        g.parts = 2;
        g.leadBlocks = 0;
    }));
    ASSERT_EQ(run.engine->GetPageCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        LogTarget t;
        run.engine->PageAt(i)->Play(t);
        ASSERT_EQ(t.Lines("Rectangle").size(), 1u);
        const std::string left = std::to_string(i % 2 == 1 ? Len(3) : Len(1)) + ",";
        EXPECT_EQ(t.Lines("Rectangle")[0].rfind("Rectangle " + left, 0), 0u)
            << "sheet " << i + 1 << ": " << t.Lines("Rectangle")[0];
    }
}

TEST(PageEngine, PartsThatFitOnOnePageAreStacked) {
    EngineRun run;
    CVXPrinter& p = run.report->GetPrinter();
    p.TopMargin = p.BottomMargin = 0;
    p.DesignPaperLength = 25000 / 256.0 / kCm;
    ASSERT_EQ(Len(p.DesignPaperLength), 25000);
    run.report->EnsureDetailGrid()->PrintAdaptTryToOnePage = true;
    ASSERT_TRUE(run.Generate({{10000, 1}}, [](BlockReport& g) {
        g.parts = 2;
        g.leadBlocks = 0;
    }));
    ASSERT_EQ(run.engine->GetPageCount(), 1);
    EXPECT_EQ(run.SheetTags(), std::vector<std::string>{"1000 1001"});
    LogTarget t;
    run.engine->PageAt(0)->Play(t);
    EXPECT_EQ(t.Lines("Rectangle")[1], RectLine(Len(1), 10000, Len(1) + 1001, 20000));
    EXPECT_EQ(run.seen.pageCounts, (std::vector<int32_t>{1, 1}));
}

TEST(PageEngine, LoopPrintedRunsKeepTheirOwnPaper) {
    EngineRun run;
    run.Use({{100, 1}}, {});
    ASSERT_TRUE(run.engine->BeginLoopPrint(3));
    ASSERT_TRUE(run.engine->LoopGeneratePages());
    CVXPrinter& p = run.report->GetPrinter();
    p.DesignPaperWidth = 14.8, p.DesignPaperLength = 21;
    ASSERT_TRUE(run.engine->LoopGeneratePages());
    p.DesignPaperWidth = 21, p.DesignPaperLength = 29.7;
    ASSERT_TRUE(run.engine->LoopGeneratePages());
    ASSERT_TRUE(run.engine->EndLoopPrint());
    ASSERT_EQ(run.engine->GetPageCount(), 3);
    const int32_t heights[] = {Len(29.7), Len(21), Len(29.7)};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.engine->PageAt(i)->GetPageInfo().paperHeight, heights[i]) << i;
        // Each page plays at its own paper size.
        LogTarget t;
        run.engine->PageAt(i)->PlayInRect(t, RECT{0, 0, 1000, 1000}, nullptr, 0);
    }
    EXPECT_EQ(run.engine->GetPageMetafile()->GetPageInfoCount(), 2);
}

// A loop run that fails answers false and leaves no sheet of its own in the job; the runs
// before and after it print as they are.
TEST(PageEngine, FailedLoopRunAddsNothingToTheJob) {
    // Fails at the start of the second page of the output pass, after one sheet was recorded.
    struct FailingPageStart : IvxReportHost {
        int32_t calls = 0, failAt = 0;
        void OnPageStart(CVXReport*) override {
            if (++calls == failAt) throw std::runtime_error("page start failed");
        }
    } host;
    EngineRun run;
    testutil::ScopedRecordingUI ui;
    run.Use({{100, 1}, {100, 2, true}, {100, 3, true}}, {});
    ASSERT_TRUE(run.engine->BeginLoopPrint(3));
    ASSERT_TRUE(run.engine->LoopGeneratePages());
    run.report->SetHostLink(&host);
    host.failAt = 3 + 2;  // three pages measured, then the second output page
    EXPECT_FALSE(run.engine->LoopGeneratePages());
    run.report->SetHostLink(nullptr);
    EXPECT_EQ(host.calls, 5);
    ASSERT_TRUE(run.engine->LoopGeneratePages());
    ASSERT_TRUE(run.engine->EndLoopPrint());
    EXPECT_EQ(run.SheetTags(), (std::vector<std::string>{"1000", "2000", "3000", "1000", "2000",
                                                         "3000"}));
}

// A loop-printed run of an over-wide report reorders (or stacks) its own sheets only; the
// sheets of the runs before it stay as they are.
TEST(PageEngine, LoopPrintedOverWideRunsKeepTheEarlierSheets) {
    struct Case {
        const char* why;
        bool stacked;
        std::vector<std::string> tags;
    } cases[] = {
        {"reordered across then down", false, {"1000", "1000", "1001", "2000", "2001"}},
        {"stacked on one page", true, {"1000", "1000 1001"}},
    };
    for (const Case& c : cases) {
        EngineRun run;
        run.Use({{100, 1}}, {});
        ASSERT_TRUE(run.engine->BeginLoopPrint(3));
        ASSERT_TRUE(run.engine->LoopGeneratePages());
        run.report->EnsureDetailGrid()->PrintAdaptMethod = 6;
        run.report->GetDetailGrid()->PrintAdaptTryToOnePage = c.stacked;
        std::vector<BlockReport::Block> blocks{{100, 1}};
        if (!c.stacked) blocks.push_back({100, 2, true});
        run.Use(blocks, [](BlockReport& g) {
            g.parts = 2;
            g.leadBlocks = 0;
        });
        ASSERT_TRUE(run.engine->LoopGeneratePages()) << c.why;
        ASSERT_TRUE(run.engine->EndLoopPrint());
        EXPECT_EQ(run.SheetTags(), c.tags) << c.why;
    }
}

// Collects what a consumer is handed.
struct Collector : IvxSheetConsumer {
    void BeginSheets(int32_t total) override { totals.push_back(total); }
    void AddSheet(const MetafilePage& sheet, const MetafilePageInfo& info) override {
        sheets.emplace_back(sheet.GetRecords(), sheet.GetRecords() + sheet.GetRecordsSize());
        infos.push_back(info);
        if (engine && engine->GetRecordingMetafile())
            maxHeld = std::max(maxHeld, engine->GetRecordingMetafile()->GetPageCount());
    }
    void EndSheets(const PageMetafile& m) override { ended = m.GetPageInfoCount() > 0; }
    CvxPageEngineImpl* engine = nullptr;
    std::vector<int32_t> totals;
    std::vector<std::vector<uint8_t>> sheets;
    std::vector<MetafilePageInfo> infos;
    int32_t maxHeld = 0;
    bool ended = false;
};

TEST(PageEngine, StreamedSheetsEqualTheKeptOnes) {
    std::vector<BlockReport::Block> blocks;
    for (int32_t i = 1; i <= 9; ++i) blocks.push_back({Len(10), i});
    for (int32_t divide : {1, 2}) {
        EngineRun kept, streamed;
        kept.report->PageDivideCount = streamed.report->PageDivideCount = divide;
        ASSERT_TRUE(kept.Generate(blocks));
        Collector c;
        c.engine = streamed.engine;
        ASSERT_TRUE(streamed.Generate(blocks, {}, &c));
        ASSERT_EQ(c.sheets.size(), static_cast<size_t>(kept.engine->GetPageCount()));
        EXPECT_EQ(c.totals, std::vector<int32_t>{kept.engine->GetTotalPageCount()});
        EXPECT_TRUE(c.ended);
        // Streamed sheets are dropped once handed over: at most the one just ended is held.
        EXPECT_LE(c.maxHeld, 1);
        for (size_t i = 0; i < c.sheets.size(); ++i) {
            const MetafilePage& page = *kept.engine->PageAt(static_cast<int32_t>(i));
            EXPECT_EQ(c.sheets[i], std::vector<uint8_t>(page.GetRecords(),
                                                        page.GetRecords() + page.GetRecordsSize()));
            EXPECT_EQ(c.infos[i], page.GetPageInfo());
        }
    }
    // A run that must reorder its sheets hands them over at the end, in their final order.
    EngineRun wide;
    wide.report->EnsureDetailGrid()->PrintAdaptMethod = 6;
    Collector c;
    ASSERT_TRUE(wide.Generate({{100, 1}, {100, 2, true}}, [](BlockReport& g) {
        g.parts = 2;
        g.leadBlocks = 0;
    }, &c));
    ASSERT_EQ(c.sheets.size(), 4u);
    EXPECT_EQ(wide.engine->GetPageCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const MetafilePage& page = *wide.engine->PageAt(i);
        EXPECT_EQ(c.sheets[i], std::vector<uint8_t>(page.GetRecords(),
                                                    page.GetRecords() + page.GetRecordsSize()));
    }
}

// What a consumer throws ends the run without a report and reaches the caller of GeneratePages;
// the run's pages are gone and the engine runs again normally.
TEST(PageEngine, ConsumerFailuresPassThroughUnreported) {
    struct Failing : Collector {
        int32_t failAt = 0;  // the sheet that fails; 0 fails in EndSheets
        void AddSheet(const MetafilePage& sheet, const MetafilePageInfo& info) override {
            Collector::AddSheet(sheet, info);
            if (static_cast<int32_t>(sheets.size()) == failAt) throw std::runtime_error("sheet");
        }
        void EndSheets(const PageMetafile& m) override {
            Collector::EndSheets(m);
            if (failAt == 0) throw std::runtime_error("end");
        }
    };
    const std::vector<BlockReport::Block> blocks{{100, 1}, {100, 2, true}, {100, 3, true}};
    struct Case {
        const char* why;
        int32_t failAt;
        int32_t parts;  // 2: the sheets are handed over after the run
        const char* thrown;
    } cases[] = {
        {"second streamed sheet", 2, 1, "sheet"},
        {"end of a streamed run", 0, 1, "end"},
        {"sheet handed over after the run", 1, 2, "sheet"},
    };
    for (const Case& c : cases) {
        EngineRun run;
        testutil::ScopedRecordingUI ui;
        if (c.parts > 1) run.report->EnsureDetailGrid()->PrintAdaptMethod = 6;
        Failing consumer;
        consumer.failAt = c.failAt;
        try {
            run.Generate(blocks, [&](BlockReport& g) { g.parts = c.parts; }, &consumer);
            ADD_FAILURE() << c.why << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.thrown) << c.why;
        }
        EXPECT_TRUE(ui.ui.shown.empty()) << c.why;
        EXPECT_EQ(run.engine->GetPageMetafile(), nullptr) << c.why;
        EXPECT_EQ(run.report->DisplayMode, CVXReport::kDisplayIdle) << c.why;
        Collector again;
        EXPECT_TRUE(run.Generate(blocks, {}, &again)) << c.why;
        EXPECT_EQ(again.sheets.size(), 3u) << c.why;
    }
}

// Record bytes and page settings of every sheet of a run.
std::vector<std::vector<uint8_t>> SheetBytes(CvxPageEngineImpl& engine) {
    std::vector<std::vector<uint8_t>> out;
    for (int32_t i = 0; i < engine.GetPageCount(); ++i) {
        const MetafilePage& page = *engine.PageAt(i);
        out.emplace_back(page.GetRecords(), page.GetRecords() + page.GetRecordsSize());
        const MetafilePageInfo info = page.GetPageInfo();
        const auto* b = reinterpret_cast<const uint8_t*>(&info.paperWidth);
        out.back().insert(out.back().end(), b, b + 6 * sizeof(int32_t));
    }
    return out;
}

TEST(PageEngineThreads, ReportsGeneratedAtOnceEqualEachAlone) {
    std::vector<BlockReport::Block> a, b;
    for (int32_t i = 1; i <= 200; ++i) a.push_back({Len(1.5), i});
    for (int32_t i = 1; i <= 150; ++i) b.push_back({Len(2.5), i, i % 7 == 0});
    auto generate = [](const std::vector<BlockReport::Block>& blocks, int32_t divide) {
        EngineRun run;
        run.report->PageDivideCount = divide;
        EXPECT_TRUE(run.Generate(blocks));
        return SheetBytes(*run.engine);
    };
    const auto aloneA = generate(a, 1);
    const auto aloneB = generate(b, 2);
    std::vector<std::vector<uint8_t>> atOnceA, atOnceB;
    std::thread ta([&] { atOnceA = generate(a, 1); });
    std::thread tb([&] { atOnceB = generate(b, 2); });
    ta.join();
    tb.join();
    EXPECT_EQ(atOnceA, aloneA);
    EXPECT_EQ(atOnceB, aloneB);
    EXPECT_GT(aloneA.size(), 5u);
}

}  // namespace

// A text layout shrunk to a font of its own is recorded with that font; the recorder asks the
// layout whether its text is empty (a text starting with a bracket reads the layout for that),
// which must not wait for a lock the drawing holds.
TEST(PageEngine, ALayoutShrunkToItsOwnFontIsRecorded) {
    EngineRun run;
    CVXTextFormat format;
    format.SetWordWrap(true);
    marvane::CmvFont* font = pagestest::TestFont(u"DejaVu Sans", 10);
    ASSERT_NE(font, nullptr);
    const std::u16string text = u"[x] one two three four five six seven eight nine ten eleven";
    std::unique_ptr<CvxTextLayoutBase> made =
        CreateTextLayout(text.data(), static_cast<int>(text.size()), &format, font);
    ASSERT_NE(made->ShrinkToFit(nullptr, 60 * 256, 14 * 256), 0);
    CvxTextDrawAtomOnce atom;  // holds the layout past the run
    CvxTextLayoutBase* layout = made.release();
    atom.SetLayout(layout, 0);
    int drawn = 0;
    ASSERT_TRUE(run.Generate({{3000, 1}}, [&](BlockReport& g) {
        g.drawInBand = [&](CvxMetaPageGraphics& recorder) {
            layout->Draw(recorder, RECT{0, 0, 60 * 256, 14 * 256});
            ++drawn;
        };
    }));
    EXPECT_GT(drawn, 0);
    EXPECT_FALSE(layout->IsEmpty());
}
