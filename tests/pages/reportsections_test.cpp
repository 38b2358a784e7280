// Report sections and control generators over small templates: page header and footer in the
// margins, report headers and footers (repeated, pushed to the bottom), the float section and
// the watermark layer, control placement, and text and memo boxes (span pages, FlowTo).
// Page counts and text positions are read back from the recorded pages.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/strings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/metarecord.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/gridgeometry.h"
#include "engine/pages/gridgen.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/reportsections.h"
#include "engine/pages/textgen.h"
#include "render/graphics/cairographics.h"
#include "render/text/layout.h"
#include "core/recordingui.h"
#include "pagestest.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

constexpr double kUnitsPerCm = 96.0 / 2.54 * 256;  // length units per centimetre

int32_t Cm(double cm) {
    return ToLengthUnits(cm, 96.0 / 2.54);
}

struct PageText {
    std::string text;
    RECT rect;
    uint32_t color = 0;     // the text colour it is drawn with
    double widthRatio = 1;  // the font width ratio of the surface
    double point = 0;       // the size of the font it is drawn in
};

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s.c_str());
}

// Every text record of a page with its rectangle on the page.
std::vector<PageText> TextsOf(const MetafilePage& page) {
    std::vector<PageText> out;
    const MetafileResources* resources = page.GetResources().get();
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), resources);
    MetafileRecordView r;
    POINT offset{0, 0};
    uint32_t color = 0;
    double ratio = 1, point = 0;
    while (reader.Next(r)) {
        if (r.type == kRecTranslate) {
            offset.x += r.Int(8);
            offset.y += r.Int(12);
            continue;
        }
        if (r.type == kRecTextColor) color = r.UInt(8);
        if (r.type == kRecTextWidthRatio) ratio = r.Double(8);
        if (r.type == kRecFont)
            if (marvane::CmvFont* f = resources->FontAt(r.Int(8))) point = f->size;
        if (r.type == kRecTextLayout || r.type == kRecTextLayoutLines) {
            CvxTextLayoutBase* layout = resources->LayoutAt(r.Int(24));
            if (!layout) continue;
            std::u16string t = r.type == kRecTextLayout
                                   ? layout->GetText()
                                   : layout->GetSubText(r.Int(28), r.Int(28) + r.Int(32));
            RECT rc = r.Rect(8);
            rc.left += offset.x;
            rc.right += offset.x;
            rc.top += offset.y;
            rc.bottom += offset.y;
            out.push_back({marvane::Utf16ToUtf8(t), rc, color, ratio, point});
            continue;
        }
        RECT rc;
        std::u16string t;
        if (page.GetTextRecordRectAndText(r, offset, rc, t))
            out.push_back({marvane::Utf16ToUtf8(t), rc, color, ratio, point});
    }
    return out;
}

struct JsonRun {
    explicit JsonRun(const std::string& json) {
        pagestest::StartPageEngine();
        report = std::make_unique<CVXReport>();
        testutil::ScopedRecordingUI ui;
        report->LoadFromStr(U16(json).c_str());
        for (const auto& shown : ui.ui.shown) loadMessages += pagestest::Narrow(shown.text) + "\n";
        engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
    }
    bool Generate(int32_t style = 3) { return engine->GeneratePagesDefault(style, false); }
    int32_t Pages() const { return engine->GetPageCount(); }
    std::vector<PageText> Texts(int32_t page) const { return TextsOf(*engine->PageAt(page)); }
    // The first text record on the page holding `text`.
    std::optional<PageText> Find(int32_t page, const std::string& text) const {
        for (const PageText& t : Texts(page))
            if (t.text.find(text) != std::string::npos) return t;
        return std::nullopt;
    }
    std::unique_ptr<CVXReport> report;
    CvxPageEngineImpl* engine = nullptr;
    std::string loadMessages;
};

// A 10 x 10 cm page with 1 cm margins (8 x 8 cm printable) and the given sections.
std::string Template(const std::string& sections) {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
      "Printer":{"Size":256,"Width":10,"Height":10,"LeftMargin":1,"RightMargin":1,
                 "TopMargin":1,"BottomMargin":1},)" +
           sections + "}";
}

std::string Box(const std::string& text, double left, double top, double width, double height,
                const std::string& extra = "") {
    return R"({"Type":"StaticBox","Text":")" + text + R"(","Left":)" + std::to_string(left) +
           R"(,"Top":)" + std::to_string(top) + R"(,"Width":)" + std::to_string(width) +
           R"(,"Height":)" + std::to_string(height) + extra + "}";
}

std::string Memo(const std::string& name, const std::string& text, double left, double top,
                 double width, double height, const std::string& extra = "") {
    return R"({"Type":"MemoBox","Name":")" + name + R"(","Text":")" + text + R"(","Left":)" +
           std::to_string(left) + R"(,"Top":)" + std::to_string(top) + R"(,"Width":)" +
           std::to_string(width) + R"(,"Height":)" + std::to_string(height) + extra + "}";
}

std::string Words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " w" : "w") + std::to_string(i);
    return s;
}

// ---- Sections -----------------------------------------------------------------------------------

TEST(ReportSections, PageBandsInTheMarginsAndPageNumbersInAFooterMemo) {
    JsonRun run(Template(R"(
      "PageHeader":{"Height":0.8,"Control":[)" + Box("Head", 0, 0, 4, 0.8) + R"(]},
      "PageFooter":{"Height":0.8,"Control":[)" +
                         Memo("No", "Page [#SystemVar(PageNumber)#] of [#SystemVar(PageCount)#]",
                              0, 0, 6, 0.8) + R"(]},
      "ReportHeader":[{"Height":3,"NewPage":"After","Control":[)" + Box("One", 0, 0, 4, 1) + R"(]},
                      {"Height":3,"NewPage":"After","Control":[)" + Box("Two", 0, 0, 4, 1) + R"(]},
                      {"Height":3,"Control":[)" + Box("Three", 0, 0, 4, 1) + R"(]}])"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    ASSERT_EQ(run.Pages(), 3);
    const char* bodies[] = {"One", "Two", "Three"};
    for (int32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const std::optional<PageText> head = run.Find(p, "Head");
        ASSERT_TRUE(head);
        EXPECT_GE(head->rect.top, Cm(0.2) - 1);  // the 0.8 cm band ends on the top margin line
        EXPECT_LE(head->rect.bottom, Cm(1));
        const std::optional<PageText> body = run.Find(p, bodies[p]);
        ASSERT_TRUE(body);
        EXPECT_GE(body->rect.top, Cm(1));
        const std::optional<PageText> foot = run.Find(p, "Page ");
        ASSERT_TRUE(foot);
        EXPECT_EQ(foot->text, "Page " + std::to_string(p + 1) + " of 3");
        EXPECT_GE(foot->rect.top, Cm(9));
        EXPECT_LE(foot->rect.bottom, Cm(9.8) + 1);
    }
}

TEST(ReportSections, RepeatedReportHeaderOnEveryPage) {
    JsonRun run(Template(R"(
      "ReportHeader":[{"Height":1,"RepeatOnPage":true,"Control":[)" + Box("Again", 0, 0, 4, 1) +
                         R"(]},
                      {"Height":5,"Control":[)" + Box("Body0", 0, 0, 4, 1) + R"(]},
                      {"Height":5,"Control":[)" + Box("Body1", 0, 0, 4, 1) + R"(]},
                      {"Height":5,"Control":[)" + Box("Body2", 0, 0, 4, 1) + R"(]}])"));
    ASSERT_TRUE(run.Generate());
    // 1 + 5 on each page (8 cm printable): A, B and C each on a page of their own.
    ASSERT_EQ(run.Pages(), 3);
    for (int32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const std::optional<PageText> again = run.Find(p, "Again");
        ASSERT_TRUE(again);
        const std::optional<PageText> body = run.Find(p, "Body" + std::to_string(p));
        ASSERT_TRUE(body);
        EXPECT_LT(again->rect.top, Cm(1.2));  // at the top of the printable area
        EXPECT_GE(body->rect.top, Cm(2));     // below it
    }
}

// A repeated report footer closes every page, and the report headers leave room for it.
TEST(ReportSections, RepeatedReportFooterOnEveryPage) {
    JsonRun run(Template(R"(
      "ReportHeader":[{"Height":3,"Control":[)" + Box("Body0", 0, 0, 4, 1) + R"(]},
                      {"Height":3,"Control":[)" + Box("Body1", 0, 0, 4, 1) + R"(]},
                      {"Height":3,"Control":[)" + Box("Body2", 0, 0, 4, 1) + R"(]}],
      "ReportFooter":[{"Height":2.5,"RepeatOnPage":true,"Control":[)" +
                         Box("Closing", 0, 0, 4, 1) + "]}]"));
    ASSERT_TRUE(run.Generate());
    // Two bodies and the footer need 8.5 cm of the 8: one body per page with its footer.
    ASSERT_EQ(run.Pages(), 3);
    for (int32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const std::optional<PageText> body = run.Find(p, "Body" + std::to_string(p));
        const std::optional<PageText> closing = run.Find(p, "Closing");
        ASSERT_TRUE(body && closing);
        EXPECT_NEAR(closing->rect.top, Cm(4) + 256, 2);  // right after the 3 cm body
    }
}

TEST(ReportSections, WatermarkLayerIsDrawnBeforeThePageHeader) {
    const std::string floats = R"("Control":[)" + Box("Mark", 1, 5, 3, 1, R"(,"Name":"WATERMARK")") +
                               "," + Box("Lower", 1, 7, 3, 1, R"(,"Name":"watermark")") + "]";
    JsonRun run(Template(R"("PageHeader":{"Height":0.8,"Control":[)" + Box("Head", 0, 0, 4, 0.8) +
                         R"(]},)" + floats));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    ASSERT_EQ(run.Pages(), 1);
    std::vector<std::string> order;
    for (const PageText& t : run.Texts(0)) order.push_back(t.text);
    // The watermark layer first, then the page header, the float section at the page end.
    EXPECT_EQ(order, (std::vector<std::string>{"Mark", "Head", "Lower"}));
    // Float controls sit in paper coordinates.
    EXPECT_GE(run.Find(0, "Mark")->rect.top, Cm(5));
    EXPECT_LT(run.Find(0, "Mark")->rect.top, Cm(5.2));

    // Only watermarks: no float section of its own.
    JsonRun only(Template(R"("Control":[)" + Box("Mark", 1, 5, 3, 1, R"(,"Name":"WATERMARK")") +
                          "]"));
    ASSERT_TRUE(only.Generate());
    CpgReport tree(*only.engine, *only.report);
    tree.BuildTree();
    EXPECT_EQ(tree.floatSection, nullptr);
    ASSERT_NE(tree.watermarkSection, nullptr);
    EXPECT_EQ(only.Texts(0).size(), 1u);
}

// Page header and footer controls named exactly "__TOC__" belong to the table of contents: the
// report's pages leave them out when the report names its TOC header, and show them otherwise;
// the table of contents' page (the first) shows only them.
TEST(ReportSections, TableOfContentsControlsStayOffTheReportPages) {
    const std::string bands =
        R"("PageHeader":{"Height":0.8,"Control":[)" + Box("Head", 0, 0, 3, 0.8) + "," +
        Box("TocHead", 4, 0, 3, 0.8, R"(,"Name":"__TOC__")") + "," +
        Box("LowerToc", 4, 0, 3, 0.8, R"(,"Name":"__toc__")") +
        R"(]},"PageFooter":{"Height":0.8,"Control":[)" +
        Box("TocFoot", 0, 0, 3, 0.8, R"(,"Name":"__TOC__")") +
        R"(]},"ReportHeader":[{"Name":"Contents","Height":1}])";
    struct Case {
        const char* tocHeader;
        std::vector<std::string> shown;     // on the report's page
        std::vector<std::string> tocShown;  // on the table of contents' page, when there is one
    };
    const Case cases[] = {
        {"", {"Head", "TocHead", "LowerToc", "TocFoot"}, {}},
        {"Missing", {"Head", "TocHead", "LowerToc", "TocFoot"}, {}},
        {"Contents", {"Head", "LowerToc"}, {"TocHead", "TocFoot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tocHeader);
        JsonRun run(Template(std::string(R"("TOCReportHeader":")") + c.tocHeader + "\"," + bands));
        ASSERT_EQ(run.loadMessages, "");
        ASSERT_TRUE(run.Generate());
        ASSERT_EQ(run.Pages(), c.tocShown.empty() ? 1 : 2);
        auto shownOn = [&](int32_t page) {
            std::vector<std::string> shown;
            for (const PageText& t : run.Texts(page)) shown.push_back(t.text);
            std::sort(shown.begin(), shown.end());
            return shown;
        };
        std::vector<std::string> want = c.shown;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shownOn(run.Pages() - 1), want);
        if (!c.tocShown.empty()) {
            want = c.tocShown;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(shownOn(0), want);
        }
    }
}

// The report's watermark picture is drawn over the page's content area before the page header.
TEST(ReportSections, WatermarkPictureBeforeThePageHeader) {
    JsonRun run(Template(R"("PageHeader":{"Height":0.8,"Control":[)" + Box("Head", 0, 0, 4, 0.8) +
                         "]}"));
    const std::vector<uint8_t> png = pagestest::SolidPng(4, 4, 0x00FF00);
    run.report->LoadWatermarkFromMemory(png.data(), static_cast<int32_t>(png.size()));
    ASSERT_TRUE(run.Generate());
    pagestest::LogTarget log;
    run.engine->PageAt(0)->Play(log);
    std::vector<std::string> order;
    for (const std::string& line : log.log)
        if (line.rfind("Picture", 0) == 0 || line.rfind("Layout", 0) == 0) order.push_back(line);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].rfind("Picture", 0), 0u) << order[0];
    // The content area: 1 cm margins on a 10 cm page.
    EXPECT_NE(order[0].find(pagestest::RectText(RECT{Cm(1), Cm(1), Cm(9), Cm(9)})),
              std::string::npos)
        << order[0];
}

// On an endless page (the recording marked unbounded before the tree is built) report headers
// and footers ask for no page break and no footer is pushed to a page bottom.
TEST(ReportSections, EndlessPageHasNoBreaks) {
    class EndlessReport : public CpgReport {
    public:
        using CpgReport::CpgReport;
        void BuildTree() override {
            engine().GetRecordingMetafile()->SetUnbounded(true);
            CpgReport::BuildTree();
        }
    };
    JsonRun run(Template(R"(
      "ReportHeader":[{"Height":1,"NewPage":"After","Control":[)" + Box("One", 0, 0, 4, 1) + R"(]},
                      {"Height":1,"NewPage":"Before","Control":[)" + Box("Two", 0, 0, 4, 1) + R"(]}],
      "ReportFooter":[{"Height":1,"NewPage":"Before","PrintAtBottom":true,"Control":[)" +
                         Box("Foot", 0, 0, 4, 1) + "]}]"));
    run.engine->SetGeneratorFactory([](CvxPageEngineImpl& e, CVXReport& r) {
        return std::make_unique<EndlessReport>(e, r);
    });
    ASSERT_TRUE(run.Generate());
    run.engine->SetGeneratorFactory(nullptr);
    ASSERT_EQ(run.Pages(), 1);
    EXPECT_NEAR(run.Find(0, "Two")->rect.top, Cm(2) + 256, 2);
    EXPECT_NEAR(run.Find(0, "Foot")->rect.top, Cm(3) + 256, 2);
}

// A report footer at the bottom of the last page; on a new page when it does not fit; at the end
// of the content under ContinuePrint.
TEST(ReportSections, PrintAtBottomFooter) {
    struct Case {
        const char* why;
        double body;
        bool continuePrint;
        int32_t pages;
        double footerTop;  // cm from the top of the last page (1 cm margin)
    };
    const Case cases[] = {
        {"fits: pushed to the bottom", 3, false, 1, 7},
        {"does not fit: a new page, at its bottom", 6.5, false, 2, 7},
        {"ContinuePrint: right after the content", 3, true, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JsonRun run(std::string(R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},)") +
                    (c.continuePrint ? R"("ContinuePrint":true,)" : "") +
                    R"("Printer":{"Size":256,"Width":10,"Height":10,"LeftMargin":1,"RightMargin":1,
                      "TopMargin":1,"BottomMargin":1},
                     "ReportHeader":[{"Height":)" + std::to_string(c.body) + R"(,"Control":[)" +
                    Box("Body", 0, 0, 4, 1) + R"(]}],
                     "ReportFooter":[{"Height":2,"PrintAtBottom":true,"Control":[)" +
                    Box("Foot", 0, 0, 4, 1, R"(,"PaddingTop":0)") + R"(]}]})");
        ASSERT_EQ(run.loadMessages, "");
        ASSERT_TRUE(run.Generate());
        ASSERT_EQ(run.Pages(), c.pages);
        const std::optional<PageText> foot = run.Find(c.pages - 1, "Foot");
        ASSERT_TRUE(foot);
        EXPECT_NEAR(foot->rect.top, Cm(c.footerTop), 2);
    }
}

TEST(ReportSections, RepeatedFooterTallerThanThePageStopsTheRunOnce) {
    JsonRun run(Template(R"(
      "ReportHeader":[{"Height":5,"Control":[)" + Box("Body", 0, 0, 4, 1) + R"(]},
                      {"Height":5,"Control":[)" + Box("More", 0, 0, 4, 1) + R"(]}],
      "ReportFooter":[{"Height":9,"RepeatOnPage":true,"Control":[)" + Box("Foot", 0, 0, 4, 1) +
                         R"(]}])"));
    testutil::ScopedRecordingUI ui;
    EXPECT_FALSE(run.Generate());
    EXPECT_EQ(run.Pages(), 0);
    const std::u16string tooSmall = marvane::GetLangText(26534);
    int reports = 0;
    for (const auto& shown : ui.ui.shown)
        if (shown.text.find(tooSmall) != std::u16string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}

// A repeated footer's format event makes it 4 cm tall: the room a report header sees is what
// that footer leaves, already in the measuring pass, so the second header moves to page 2 and
// the third to page 3 in both passes. A growing footer is measured before it is counted.
struct FooterHeightHost : IvxReportHost {
    CVXSection* footer = nullptr;
    double height = 0;
    void OnSectionFormat(CVXReport*, CVXSection* s) override {
        if (s == footer) s->Height = height;
    }
};

TEST(ReportSections, RepeatedFootersAreFormattedAndMeasuredBeforeTheRoomIsGiven) {
    struct Case {
        const char* why;
        double formatHeight;  // 0: the format event leaves it
        int words;            // text of the footer's growing box
    };
    const Case cases[] = {{"format event sets 4 cm", 4, 1}, {"text grows it to 4 cm", 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JsonRun run(Template(R"(
          "ReportHeader":[{"Height":1,"Control":[)" + Box("First", 0, 0, 4, 1) + R"(]},
                          {"Height":3.5,"Control":[)" + Box("Second", 0, 0, 4, 1) + R"(]},
                          {"Height":1,"Control":[)" + Box("Third", 0, 0, 4, 1) + R"(]}],
          "ReportFooter":[{"Height":1,"RepeatOnPage":true,"CanGrow":true,"Control":[)" +
                             Box("Foot " + Words(c.words), 0, 0, 8, 1,
                                 R"(,"CanGrow":true,"WordWrap":true,"SpanpageOptimize":"Disable")") +
                             R"(]}])"));
        ASSERT_EQ(run.loadMessages, "");
        FooterHeightHost host;
        if (c.formatHeight > 0) {
            host.footer = run.report->GetReportFooters().GetAt(0);
            host.height = c.formatHeight;
            run.report->SetHostLink(&host);
        }
        testutil::ScopedRecordingUI ui;
        const bool generated = run.Generate();
        run.report->SetHostLink(nullptr);
        ASSERT_TRUE(generated);
        EXPECT_TRUE(ui.ui.shown.empty());
        // The measuring pass breaks where the output pass does.
        EXPECT_EQ(run.engine->GetTotalPageCount(), run.Pages());
        ASSERT_EQ(run.Pages(), 3);
        EXPECT_TRUE(run.Find(0, "First"));
        EXPECT_FALSE(run.Find(0, "Second"));
        EXPECT_TRUE(run.Find(1, "Second"));
        EXPECT_TRUE(run.Find(2, "Third"));
        // The footer follows each page's content.
        const double contentEnd[] = {2, 4.5, 2};
        for (int32_t p = 0; p < 3; ++p) {
            const std::optional<PageText> foot = run.Find(p, "Foot");
            ASSERT_TRUE(foot) << p;
            EXPECT_GE(foot->rect.top, Cm(contentEnd[p])) << p;
            EXPECT_LE(foot->rect.bottom, Cm(9)) << p;
        }
    }
}

// ---- Controls -----------------------------------------------------------------------------------

// The fills and text colours of one band: a transparent control shows the section's colour, an
// opaque one fills its inner rectangle; ForeColor 0 keeps the current text colour.
TEST(ControlGenerators, BackStyleAndForeColor) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":3,"BackColor":"00CCFFEE","Control":[)" +
                         Box("Clear", 0, 0, 3, 1) + "," +
                         Box("Solid", 0, 1.5, 3, 1,
                             R"(,"BackStyle":"Normal","BackColor":"00112233","ForeColor":"000000FF")") +
                         "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    pagestest::LogTarget log;
    run.engine->PageAt(0)->Play(log);
    const std::vector<std::string> fills = log.Lines("Fill");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_NE(fills[0].find("CCFFEE"), std::string::npos) << fills[0];
    EXPECT_NE(fills[1].find("112233"), std::string::npos) << fills[1];
    EXPECT_EQ(run.Find(0, "Clear")->color, 0u);
    EXPECT_EQ(run.Find(0, "Solid")->color, 0x0000FFu);
}

// The cell's back colour is a background: content only (style 2) leaves it out, every other
// style fills it; an opaque control's own fill is content and stays.
TEST(ControlGenerators, ContentOnlyDrawsNoCellBackgrounds) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":3,"BackColor":"00CCFFEE","Control":[)" +
                         Box("Solid", 0, 1.5, 3, 1, R"(,"BackStyle":"Normal","BackColor":"00112233")") +
                         "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    for (int32_t style : {2, 3, 4}) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(run.Generate(style));
        pagestest::LogTarget log;
        run.engine->PageAt(0)->Play(log);
        int cell = 0, control = 0;
        for (const std::string& fill : log.Lines("Fill")) {
            cell += fill.find("CCFFEE") != std::string::npos;
            control += fill.find("112233") != std::string::npos;
        }
        EXPECT_EQ(cell, style == 2 ? 0 : 1);
        EXPECT_EQ(control, 1);
    }
}

// CustomDraw: the template's custom draw event draws in place of the control.
TEST(ControlGenerators, CustomDrawReplacesTheContent) {
    struct CountingHost : IvxReportHost {
        int calls = 0;
        void OnControlCustomDraw(CVXReport*, CVXControl*, CVXGraphics*) override { ++calls; }
    } host;
    JsonRun run(Template(R"("ReportHeader":[{"Height":3,"Control":[)" +
                         Box("Custom", 0, 0, 3, 1, R"(,"CustomDraw":true)") + "," +
                         Box("Plain", 0, 1.5, 3, 1) + "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    run.report->SetHostLink(&host);
    ASSERT_TRUE(run.Generate());
    run.report->SetHostLink(nullptr);
    EXPECT_EQ(host.calls, 1);
    EXPECT_FALSE(run.Find(0, "Custom"));
    EXPECT_TRUE(run.Find(0, "Plain"));
}

// A box whose display text an update left pending when its layout was made draws the text read
// again, not that of the layout (the event asks for the update at its first reading only).
TEST(ControlGenerators, PendingDisplayTextIsReadAgainWhenDrawn) {
    struct UpdatingHost : IvxReportHost {
        int reads = 0;
        void OnTextBoxGetDisplayText(CVXReport*, CVXTextBox* box) override {
            box->SetDisplayText((u"read " + marvane::Utf8ToUtf16(std::to_string(++reads))).c_str());
            if (reads == 1) box->UpdateDisplayText();
        }
    } host;
    JsonRun run(Template(R"("ReportHeader":[{"Height":3,"Control":[)" + Box("Plain", 0, 0, 3, 1) +
                         "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    run.report->SetHostLink(&host);
    ASSERT_TRUE(run.Generate());
    run.report->SetHostLink(nullptr);
    const std::vector<PageText> texts = run.Texts(0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(host.reads, 2);
    EXPECT_EQ(texts[0].text, "read 2");
}

// The custom draw event may ask for the control's default drawing (a text box's text, a shape's
// outline); it is there for the control being drawn only, and only while it is drawn.
TEST(ControlGenerators, CustomDrawCanAskForTheDefaultDrawing) {
    struct DefaultHost : IvxReportHost {
        std::vector<bool> drawn;
        CVXControl* other = nullptr;
        void OnControlCustomDraw(CVXReport*, CVXControl* control, CVXGraphics* graphics) override {
            drawn.push_back(graphics->DrawDefault(other));
            drawn.push_back(graphics->DrawDefault(control));
        }
    } host;
    JsonRun run(Template(R"("ReportHeader":[{"Height":3,"Control":[)" +
                         Box("Custom", 0, 0, 3, 1, R"(,"CustomDraw":true,"Name":"C")") + "," +
                         Box("Plain", 0, 1.5, 3, 1, R"(,"Name":"P")") + "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    host.other = run.report->ControlByName(u"P");
    ASSERT_NE(host.other, nullptr);
    run.report->SetHostLink(&host);
    ASSERT_TRUE(run.Generate());
    run.report->SetHostLink(nullptr);
    EXPECT_EQ(host.drawn, (std::vector<bool>{false, true}));
    EXPECT_TRUE(run.Find(0, "Custom"));
    EXPECT_TRUE(run.Find(0, "Plain"));
    // After the drawing nothing is drawn on request.
    EXPECT_FALSE(run.report->GetGraphicsObject()->DrawDefault(run.report->ControlByName(u"C")));
}

TEST(ControlGenerators, OnlyFormOutputsFormControls) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":3,"Control":[)" +
                         Box("Form", 0, 0, 3, 1, R"(,"PrintType":"Form","Visible":false)") + "," +
                         Box("Content", 0, 1.5, 3, 1) + "]}]"));
    const struct {
        int32_t style;
        bool form, content;
    } cases[] = {{1, true, false}, {2, false, true}, {3, false, true}, {4, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        ASSERT_TRUE(run.Generate(c.style));
        EXPECT_EQ(run.Find(0, "Form").has_value(), c.form);
        EXPECT_EQ(run.Find(0, "Content").has_value(), c.content);
    }
}

// A growing text box at the top moves the boxes below it by their ShiftMode, and grows the
// section: the next section starts lower.
TEST(ControlGenerators, ShiftModeAndGrowingSection) {
    const std::string grow =
        R"(,"CanGrow":true,"WordWrap":true,"SpanpageOptimize":"Disable","TextAlign":"TopLeft")";
    struct Case {
        const char* mode;
        double left;   // of the box below the growing one
        bool moves;
    };
    const Case cases[] = {
        {"Never", 0, false},
        {"Always", 0, true},
        {"Always", 4, true},  // beside the growing box: moved all the same
        {"WhenOverLapped", 0, true},
        {"WhenOverLapped", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " at " + std::to_string(c.left));
        JsonRun run(Template(R"("ReportHeader":[{"Height":2,"CanGrow":true,"Control":[)" +
                             Box(Words(40), 0, 0, 3, 0.5, grow) + "," +
                             Box("Below", c.left, 1, 3, 0.5,
                                 R"(,"ShiftMode":")" + std::string(c.mode) + "\"") +
                             R"(]},{"Height":1,"Control":[)" + Box("Next", 0, 0, 3, 0.5) + "]}]"));
        ASSERT_EQ(run.loadMessages, "");
        ASSERT_TRUE(run.Generate());
        const std::optional<PageText> grown = run.Find(0, "w0 w1");
        const std::optional<PageText> below = run.Find(0, "Below");
        const std::optional<PageText> next = run.Find(0, "Next");
        ASSERT_TRUE(grown && below && next);
        const int32_t growth = grown->rect.bottom - grown->rect.top - Cm(0.5) + 2 * 256;
        ASSERT_GT(growth, Cm(1));
        EXPECT_NEAR(below->rect.top, Cm(2) + 256 + (c.moves ? growth : 0), 2);
        // The section grew by what the text needs beyond its design height.
        EXPECT_NEAR(next->rect.top, Cm(1) + Cm(2) + growth + 256, 3);
    }
}

// The placement of controls in a band: dock, anchor (with the band's growth G), centre.
TEST(ControlGenerators, PlacementInTheBand) {
    struct Case {
        const char* why;
        std::string extra;
        double left, top, right, bottom;  // cm, page coordinates before the growth
        double topByG, bottomByG;         // how much of G the top and bottom move
    };
    // The band: 8 cm wide from 1 cm, 2 cm high from 1 cm, grown by G by a growing box.
    const Case cases[] = {
        {"plain", "", 2, 1.5, 4, 2, 0, 0},
        {"dock right", R"(,"Dock":"Right")", 7, 1, 9, 3, 0, 1},
        {"dock bottom", R"(,"Dock":"Bottom")", 1, 2.5, 9, 3, 1, 1},
        {"centre horizontally", R"(,"Center":"Horizontal")", 4, 1.5, 6, 2, 0, 0},
        {"centre both", R"(,"Center":"Both")", 4, 1.75, 6, 2.25, 0.5, 0.5},
        {"anchored bottom follows the growth", R"(,"Anchor":"[Left|Bottom]")", 2, 1.5, 4, 2, 1, 1},
        {"anchored top and bottom stretches", R"(,"Anchor":"[Left|Top|Bottom]")", 2, 1.5, 4, 2, 0, 1},
    };
    const std::string noPadding =
        R"(,"PaddingLeft":0,"PaddingTop":0,"PaddingRight":0,"PaddingBottom":0)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JsonRun run(Template(
            R"("ReportHeader":[{"Height":2,"CanGrow":true,"Control":[)" +
            Box("Probe", 1, 0.5, 2, 0.5, c.extra + noPadding) + "," +
            Box(Words(6), 4, 1, 1, 1,
                R"(,"CanGrow":true,"WordWrap":true,"SpanpageOptimize":"Disable","TextAlign":"TopLeft")" +
                    noPadding) +
            "]}]"));
        ASSERT_EQ(run.loadMessages, "");
        ASSERT_TRUE(run.Generate());
        const std::optional<PageText> probe = run.Find(0, "Probe");
        const std::optional<PageText> grow = run.Find(0, "w0 ");
        ASSERT_TRUE(probe && grow);
        const int32_t g = grow->rect.bottom - grow->rect.top - Cm(1);
        ASSERT_GT(g, Cm(1));
        EXPECT_NEAR(probe->rect.left, Cm(c.left), 2);
        EXPECT_NEAR(probe->rect.right, Cm(c.right), 2);
        EXPECT_NEAR(probe->rect.top, Cm(c.top) + c.topByG * g, 3);
        EXPECT_NEAR(probe->rect.bottom, Cm(c.bottom) + c.bottomByG * g, 3);
    }
}

// A line along one axis has a flat rectangle: it is drawn (and exported) with the pen's width.
TEST(ControlGenerators, DegenerateLineGrowsByThePenWidth) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":2,"Control":[
        {"Type":"Line","Left":1,"Top":1,"Width":3,"Height":0,"Pen":{"Width":2}},
        {"Type":"ShapeBox","Left":1,"Top":1,"Width":0,"Height":0}]}])"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    CpgReport tree(*run.engine, *run.report);
    tree.BuildTree();
    CpgCellRoot* cell = tree.reportHeaders.at(0)->GetCell(0);
    ASSERT_EQ(cell->controls.size(), 2u);
    auto* line = dynamic_cast<CpgLine*>(cell->controls[0].get());
    auto* shape = dynamic_cast<CpgShapeBox*>(cell->controls[1].get());
    ASSERT_TRUE(line && shape);
    line->rect = RECT{100, 200, 5000, 200};
    EXPECT_EQ(line->GetDrawRect(), (RECT{100, 200, 5000, 712}));
    line->rect = RECT{100, 200, 100, 900};
    EXPECT_EQ(line->GetDrawRect(), (RECT{100, 200, 612, 900}));
    shape->rect = RECT{100, 200, 100, 200};
    EXPECT_EQ(shape->GetDrawRect(), (RECT{100, 200, 108, 208}));
}

// A barcode draws in its own font (its readable text); the text after it keeps the band's.
TEST(ControlGenerators, BarcodeDrawsInItsOwnFont) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":3,"Control":[
        {"Type":"Barcode","Left":0,"Top":0,"Width":5,"Height":2,"Text":"12345",
         "Font":{"Name":"DejaVu Sans","Point":20}},
        {"Type":"StaticBox","Left":0,"Top":2,"Width":5,"Height":1,"Text":"Below"}]}])"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    const MetafilePage& page = *run.engine->PageAt(0);
    const MetafileResources* resources = page.GetResources().get();
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), resources);
    MetafileRecordView r;
    double point = 0, barcodePoint = 0;
    while (reader.Next(r)) {
        if (r.type == kRecFont)
            if (marvane::CmvFont* f = resources->FontAt(r.Int(8))) point = f->size;
        if (r.type == kRecBarcode) barcodePoint = point;
    }
    EXPECT_EQ(barcodePoint, 20);
    const std::optional<PageText> below = run.Find(0, "Below");
    ASSERT_TRUE(below);
    EXPECT_EQ(below->point, 10);
}

// ---- Text and memo boxes ----------------------------------------------------------------------------

TEST(TextGeneration, SpanFlag) {
    struct Case {
        const char* why;
        std::string box;
        bool sectionGrows;
        bool spans;
    };
    const Case cases[] = {
        {"OnTop, top aligned, growing", R"("CanGrow":true,"TextAlign":"TopLeft")", true, true},
        {"OnTop, middle aligned", R"("CanGrow":true,"TextAlign":"MiddleLeft")", true, false},
        {"OnTop, the section cannot grow", R"("CanGrow":true,"TextAlign":"TopLeft")", false, false},
        {"OnTop with ShrinkFontToFit", R"("CanGrow":true,"TextAlign":"TopLeft","ShrinkFontToFit":true)", true, false},
        {"Always, middle aligned, fixed", R"("SpanpageOptimize":"Always")", false, true},
        {"Disable", R"("CanGrow":true,"TextAlign":"TopLeft","SpanpageOptimize":"Disable")", true, false},
        {"Always without word wrap", R"("SpanpageOptimize":"Always","WordWrap":false)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JsonRun run(Template(std::string(R"("ReportHeader":[{"Height":2,"CanGrow":)") +
                             (c.sectionGrows ? "true" : "false") +
                             R"(,"Control":[{"Type":"StaticBox","Text":"t","Width":3,"Height":1,"WordWrap":true,)" +
                             c.box + "}]}]"));
        ASSERT_EQ(run.loadMessages, "");
        ASSERT_TRUE(run.Generate());
        CpgReport tree(*run.engine, *run.report);
        tree.BuildTree();
        CpgCellRoot* cell = tree.reportHeaders.at(0)->GetCell(0);
        auto* box = dynamic_cast<CpgTextBox*>(cell->controls.at(0).get());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->spanFlag, c.spans);
        if (c.spans) {
            // The box and its cell grow with the text.
            EXPECT_TRUE(box->canGrow);
            EXPECT_TRUE(cell->canGrow);
            EXPECT_TRUE(tree.reportHeaders[0]->measuredHeight);
        }
    }
}

// A text whose top lies two pages down in a tall band skips the pages before it.
TEST(TextGeneration, TextBelowTheRoomStartsOnALaterPage) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":20,"Control":[)" +
                         Box("Late", 0, 17, 4, 1, R"(,"WordWrap":true,"SpanpageOptimize":"Always")") +
                         "]}]"));
    ASSERT_TRUE(run.Generate());
    ASSERT_EQ(run.Pages(), 3);  // 8 cm of band per page
    EXPECT_FALSE(run.Find(0, "Late"));
    EXPECT_FALSE(run.Find(1, "Late"));
    const std::optional<PageText> late = run.Find(2, "Late");
    ASSERT_TRUE(late);
    // 17 cm into the band, 16 cm of which the first two pages took.
    EXPECT_NEAR(late->rect.top, Cm(1) + Cm(1) + 256, 300);
}

// A long memo grows its band over several pages and continues piece by piece, each piece at the
// top of its page after the first.
TEST(TextGeneration, LongMemoContinuesPieceByPiece) {
    const std::string text = Words(400);
    JsonRun run(Template(R"("ReportHeader":[{"Height":2,"Control":[)" +
                         Memo("Long", text, 0, 1, 8, 1,
                              R"(,"WordWrap":true,"SpanpageOptimize":"Always")") +
                         "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    ASSERT_GE(run.Pages(), 2);
    std::string joined;
    for (int32_t p = 0; p < run.Pages(); ++p) {
        SCOPED_TRACE(p);
        const std::vector<PageText> texts = run.Texts(p);
        ASSERT_EQ(texts.size(), 1u);
        if (p == 0)
            EXPECT_NEAR(texts[0].rect.top, Cm(2) + 256, 2);
        else
            EXPECT_NEAR(texts[0].rect.top, Cm(1) + 256, 2);
        EXPECT_LE(texts[0].rect.bottom, Cm(9) + 2);
        joined += texts[0].text;
    }
    auto squeeze = [](std::string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char ch) { return ch == ' ' || ch == '\n' || ch == '\r'; }), s.end());
        return s;
    };
    EXPECT_EQ(squeeze(joined), squeeze(text));
}

// FlowTo: what the source cannot hold goes to the target, bound by name ignoring case, only to
// a memo box; a fitting text leaves the target empty, and the target never shows on its own.
TEST(TextGeneration, FlowToHandsTheRestToTheTarget) {
    struct Case {
        const char* why;
        std::string text;
        std::string target;  // the second control
        bool flows;
    };
    const std::string longText = Words(60);
    const Case cases[] = {
        {"long text, name in another case", longText, Memo("next_BOX", "own", 0, 3, 4, 2), true},
        {"fitting text", "short", Memo("next_BOX", "own", 0, 3, 4, 2), false},
        {"the name is a static box", longText, Box("own", 0, 3, 4, 2, R"(,"Name":"Next_Box")"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JsonRun run(Template(R"("ReportHeader":[{"Height":6,"Control":[)" +
                             Memo("Source", c.text, 0, 0, 4, 1.5,
                                  R"(,"WordWrap":true,"FlowTo":"Next_Box")") +
                             "," + c.target + "]}]"));
        ASSERT_EQ(run.loadMessages, "");
        ASSERT_TRUE(run.Generate());
        const std::vector<PageText> texts = run.Texts(0);
        std::string source, target;
        for (const PageText& t : texts) {
            if (t.rect.top < Cm(3)) source += t.text;
            else target += t.text;
        }
        if (c.flows) {
            EXPECT_NE(source, c.text);
            EXPECT_FALSE(target.empty());
            EXPECT_EQ(source + target, c.text);
        } else {
            EXPECT_EQ(source, c.text);
            // A memo target draws nothing; a static box shows its own text.
            EXPECT_EQ(target, c.target.find("MemoBox") != std::string::npos ? "" : "own");
        }
    }
}

// FlowTo of HTML text: the source keeps its whole lines, the target continues with the rest in
// the styles open at the cut (here italic), and no markup shows as text.
TEST(TextGeneration, HtmlFlowToCutsAfterWholeLinesAndKeepsOpenStyles) {
    const std::string html = "<i>" + Words(30) + " <b>" + Words(30) + "</b></i>";
    JsonRun run(Template(R"("ReportHeader":[{"Height":6,"Control":[)" +
                         Memo("Source", html, 0, 0, 4, 1.5,
                              R"(,"WordWrap":true,"HtmlTags":true,"FlowTo":"Next")") +
                         "," + Memo("Next", "", 0, 3, 4, 2.5, R"(,"WordWrap":true,"HtmlTags":true)") +
                         "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    std::string source, target;
    for (const PageText& t : run.Texts(0)) (t.rect.top < Cm(3) ? source : target) += t.text + " ";
    EXPECT_FALSE(target.empty());
    EXPECT_EQ(source.find('<'), std::string::npos) << source;
    EXPECT_EQ(target.find('<'), std::string::npos) << target;
    auto squeeze = [](std::string s) {
        std::string out;
        for (char c : s)
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    };
    EXPECT_EQ(squeeze(source + target), squeeze(Words(30) + " " + Words(30)));
    // Every run of the target is italic: the rest reopens the tags open at the cut.
    const MetafilePage& page = *run.engine->PageAt(0);
    const MetafileResources* resources = page.GetResources().get();
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), resources);
    MetafileRecordView r;
    int targetRuns = 0, italicRuns = 0;
    int32_t offsetY = 0;
    while (reader.Next(r)) {
        if (r.type == kRecTranslate) offsetY += r.Int(12);
        if (r.type != kRecTextLayout) continue;
        CvxTextLayoutBase* layout = resources->LayoutAt(r.Int(24));
        if (!layout || r.Rect(8).top + offsetY < Cm(3)) continue;
        ASSERT_TRUE(layout->IsHtml());
        struct Counts {
            int runs = 0, italic = 0;
        } counts;
        layout->ForEachRun(
            [](void* user, TextBlockLayout& block, const CtlLineRun*) {
                auto* c = static_cast<Counts*>(user);
                ++c->runs;
                c->italic += block.font()->italic ? 1 : 0;
            },
            &counts);
        targetRuns += counts.runs;
        italicRuns += counts.italic;
    }
    EXPECT_GT(targetRuns, 0);
    EXPECT_EQ(italicRuns, targetRuns);
}

// With ShrinkFontToFit on the source, a text that fits both boxes at width ratio 0.5 keeps its
// point size and gets a width ratio between 0.5 and 1.
TEST(TextGeneration, FlowShrinkKeepsTheSizeAtAFittingWidthRatio) {
    const std::string text = Words(40);
    JsonRun run(Template(R"("ReportHeader":[{"Height":6,"Control":[)" +
                         Memo("Source", text, 0, 0, 4, 1.2,
                              R"(,"WordWrap":true,"FlowTo":"Next","ShrinkFontToFit":true)") +
                         "," + Memo("Next", "", 0, 3, 4, 1.2, R"(,"WordWrap":true)") + "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    pagestest::LogTarget log;
    run.engine->PageAt(0)->Play(log);
    const std::vector<std::string> lines = log.Lines("FormatText");
    ASSERT_EQ(lines.size(), 2u);
    // The target is drawn while the source draws, before the source's own part.
    std::string joined;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string& line = *it;
        SCOPED_TRACE(line);
        // "... [angle ratio indent spacing line paragraph] 'text'"
        const size_t open = line.find('[');
        std::istringstream numbers(line.substr(open + 1));
        double angle = 0, ratio = 0;
        numbers >> angle >> ratio;
        EXPECT_GE(ratio, 0.5);
        EXPECT_LT(ratio, 1.0);
        joined += line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1);
    }
    EXPECT_EQ(joined, text);
    for (const PageText& t : run.Texts(0)) EXPECT_DOUBLE_EQ(t.point, 10);
}

// A FlowTo that names the box itself or closes a cycle ends: every text still shows.
TEST(TextGeneration, FlowCyclesEnd) {
    const std::string text = Words(60);
    JsonRun run(Template(R"("ReportHeader":[{"Height":8,"Control":[)" +
                         Memo("A", text, 0, 0, 4, 1.5, R"(,"WordWrap":true,"FlowTo":"B")") + "," +
                         Memo("B", "bee", 0, 2, 4, 1.5, R"(,"WordWrap":true,"FlowTo":"a")") + "," +
                         Memo("C", "self", 0, 4, 4, 1.5, R"(,"WordWrap":true,"FlowTo":"C")") +
                         "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    std::string a, b, c;
    for (const PageText& t : run.Texts(0)) {
        if (t.rect.top < Cm(3)) a += t.text;
        else if (t.rect.top < Cm(5)) b += t.text;
        else c += t.text;
    }
    EXPECT_EQ(a + b, text);  // A flows into B; B does not flow back
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(c, "self");
}

// A span text on a page whose body the repeated headers fill: language text 26534, not a hang.
TEST(TextGeneration, SpanTextWithoutPageBodyStopsTheRun) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":8,"RepeatOnPage":true,"Control":[)" +
                         Box("Top", 0, 0, 4, 1) + R"(]},
                      {"Height":2,"Control":[)" +
                         Memo("Long", Words(50), 0, 0, 8, 1,
                              R"(,"WordWrap":true,"SpanpageOptimize":"Always")") +
                         "]}]"));
    testutil::ScopedRecordingUI ui;
    EXPECT_FALSE(run.Generate());
    const std::u16string tooSmall = marvane::GetLangText(26534);
    int reports = 0;
    for (const auto& shown : ui.ui.shown)
        if (shown.text.find(tooSmall) != std::u16string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}

// ---- Column anchors against a small fake of the grid geometry -----------------------------------

class FakeGrid : public IpgGridGeometry {
public:
    struct Column {
        std::u16string name;
        int32_t left, right;
    };
    std::vector<Column> columns{{u"Name", 0, 3000}, {u"Amount", 3000, 5000}, {u"Total", 5000, 8000}};
    int32_t adapt = 1;
    bool segments = false;
    std::vector<int32_t> inSegment;
    int32_t partOffset = 0;

    int32_t GetGridLeft() const override { return 1000; }
    int32_t GetLeftBorderWidth() const override { return 256; }
    int32_t GetRightBorderWidth() const override { return 512; }
    int32_t GetColumnLineWidth() const override { return 128; }
    int32_t GetRowLineWidth() const override { return 128; }
    int32_t GetAdaptMode() const override { return adapt; }
    bool FindAlignColumn(std::u16string_view name, CpgGridColumnView& view) const override {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == name) return GetColumnView(static_cast<int32_t>(i), view);
        return false;
    }
    bool GetColumnView(int32_t index, CpgGridColumnView& view) const override {
        if (index < 0 || index >= static_cast<int32_t>(columns.size())) return false;
        view = {columns[index].left, columns[index].right, index == 0,
                index + 1 == static_cast<int32_t>(columns.size()), index};
        return true;
    }
    int32_t GetFixCols() const override { return 1; }
    bool HasSegments() const override { return segments; }
    bool IsColumnInCurrentSegment(int32_t index) const override {
        return std::find(inSegment.begin(), inSegment.end(), index) != inSegment.end();
    }
    int32_t GetPartOffset() const override { return partOffset; }
    bool SectionPrintsGridBorder(const CpgSection*) const override { return false; }
    int32_t GetPageColumnCount() const override { return 1; }
    int32_t GetWidthOnPage() const override { return 8000; }
    int32_t GetFullWidth() const override { return 8768; }
    bool GetAdaptRepeat() const override { return true; }
};

class GridReport : public CpgReport {
public:
    GridReport(CvxPageEngineImpl& e, CVXReport& r, FakeGrid& grid) : CpgReport(e, r), grid_(grid) {}
    IpgGridGeometry* GetGridGeometry() const override { return &grid_; }

private:
    FakeGrid& grid_;
};

TEST(ControlGenerators, ColumnAnchors) {
    struct Case {
        const char* why;
        std::string box;  // keys of a 1 000-unit wide static box
        int32_t adapt;
        std::vector<int32_t> inSegment;
        RECT expected;  // left and right of the text (top and bottom not checked)
    };
    const Case cases[] = {
        {"left side: the column's left plus the grid offset",
         R"("AlignColumn":"Amount","AlignColumnSide":"Left")", 1, {}, {4000, 0, 5000, 0}},
        {"right side: a column line short of the next column",
         R"("AlignColumn":"Amount","AlignColumnSide":"Right")", 1, {}, {4872, 0, 5872, 0}},
        {"both over two columns, the last without right border",
         R"("AlignColumn":"Total","AlignColumnEx":"Amount","AlignColumnSide":"Both")", 1, {},
         {4000, 0, 9000, 0}},
        {"a left border on the first column falls on the grid's border",
         R"("AlignColumn":"Name","AlignColumnSide":"Left","Border":{"Styles":"[DrawLeft]"})", 1, {},
         {744 + 256, 0, 1744, 0}},  // the text lies inside the 1-pixel border
        {"a right border on the last column reaches over the grid's border",
         R"("AlignColumn":"Total","AlignColumnSide":"Both","Border":{"Styles":"[DrawRight]"})", 1, {},
         {6000, 0, 9384 - 256, 0}},
        {"a column the grid does not have: off every page",
         R"("AlignColumn":"Nope","AlignColumnSide":"Left")", 1, {}, {CpgControl::kOffPageLeft, 0,
                                                                   CpgControl::kOffPageLeft + 1000, 0}},
        {"to new page: a column of the current part counts from the part's start",
         R"("AlignColumn":"Total","AlignColumnSide":"Both")", 5, {2}, {6000 - 2500, 0, 9000 - 2500, 0}},
        {"to new page: a column of another part gets an empty rectangle",
         R"("AlignColumn":"Total","AlignColumnSide":"Both")", 5, {0, 1}, {0, 0, 0, 0}},
        {"repeated fixed columns keep a fixed column's place",
         R"("AlignColumn":"Name","AlignColumnSide":"Both")", 7, {2}, {1000, 0, 3872, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JsonRun run(Template(R"("ReportHeader":[{"Height":2,"Control":[{"Type":"StaticBox",
            "Text":"x","Left":0,"Top":0,"Width":)" +
                             std::to_string(1000 / kUnitsPerCm) + R"(,"Height":0.5,
            "PaddingLeft":0,"PaddingRight":0,)" +
                             c.box + "}]}]"));
        ASSERT_EQ(run.loadMessages, "");
        ASSERT_TRUE(run.Generate());
        FakeGrid grid;
        grid.adapt = c.adapt;
        grid.segments = c.adapt >= 5;
        grid.inSegment = c.inSegment;
        grid.partOffset = 2500;
        run.engine->SetGeneratorFactory([&grid](CvxPageEngineImpl& e, CVXReport& r) {
            return std::make_unique<GridReport>(e, r, grid);
        });
        ASSERT_TRUE(run.Generate());
        run.engine->SetGeneratorFactory(nullptr);
        const std::optional<PageText> x = run.Find(0, "x");
        if (c.expected.left == c.expected.right || c.expected.left < 0) {
            EXPECT_FALSE(x);  // not on the page
            continue;
        }
        ASSERT_TRUE(x);
        EXPECT_NEAR(x->rect.left, Cm(1) + c.expected.left, 1);
        EXPECT_NEAR(x->rect.right, Cm(1) + c.expected.right, 1);
    }
}

// Looks at the tree when the run ends (the generator is deleted with the run).
class InspectReport : public CpgReport {
public:
    using Probe = std::function<void(CpgReport&)>;
    InspectReport(CvxPageEngineImpl& e, CVXReport& r, Probe probe)
        : CpgReport(e, r), probe_(std::move(probe)) {}
    ~InspectReport() override { probe_(*this); }

private:
    Probe probe_;
};

CpgTextBox* TextBoxAt(CpgReport& tree, size_t header, size_t control) {
    return dynamic_cast<CpgTextBox*>(
        tree.reportHeaders.at(header)->GetCell(0)->controls.at(control).get());
}

// Memory stays bounded: a box whose height cannot change builds no layout while measuring, and
// a box repeated on every page keeps the layout of the current page only.
TEST(TextGeneration, LayoutsAreMadeWhenNeededAndKeptForThePageOnly) {
    JsonRun run(Template(R"("ReportHeader":[{"Height":1,"RepeatOnPage":true,"Control":[)" +
                         Box("Fixed", 0, 0, 3, 0.5) + "," +
                         Box(Words(8), 4, 0, 2, 0.5,
                             R"(,"CanGrow":true,"WordWrap":true,"SpanpageOptimize":"Disable")") +
                         R"(]},
          {"Height":5},{"Height":5},{"Height":5},{"Height":5}])"));
    ASSERT_EQ(run.loadMessages, "");
    bool fixedHasAtom = true, growingHasAtom = false;
    size_t kept = 99;
    run.engine->SetGeneratorFactory([&](CvxPageEngineImpl& e, CVXReport& r) {
        return std::make_unique<InspectReport>(e, r, [&](CpgReport& tree) {
            fixedHasAtom = TextBoxAt(tree, 0, 0)->HasDrawAtom();
            growingHasAtom = TextBoxAt(tree, 0, 1)->HasDrawAtom();
            kept = TextBoxAt(tree, 0, 0)->KeptLayoutCount();
        });
    });
    EXPECT_EQ(run.engine->CountPages(false), 4);
    EXPECT_FALSE(fixedHasAtom);
    EXPECT_TRUE(growingHasAtom);
    ASSERT_TRUE(run.Generate());
    EXPECT_EQ(run.Pages(), 4);
    EXPECT_EQ(kept, 1u);
    for (int32_t p = 0; p < 4; ++p) EXPECT_TRUE(run.Find(p, "Fixed")) << p;
    run.engine->SetGeneratorFactory(nullptr);
}

// The layouts the page's text layout records draw whose text begins with `prefix`.
std::vector<const CvxTextLayoutBase*> LayoutsOf(const MetafilePage& page,
                                                const std::string& prefix) {
    std::vector<const CvxTextLayoutBase*> out;
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(),
                                page.GetResources().get());
    MetafileRecordView r;
    while (reader.Next(r))
        if (r.type == kRecTextLayout)
            if (CvxTextLayoutBase* layout = page.GetResources()->LayoutAt(r.Int(24)))
                if (marvane::Utf16ToUtf8(layout->GetText()).rfind(prefix, 0) == 0)
                    out.push_back(layout);
    return out;
}

// A grid of one column (6 cm) showing the field "a" of the rows, and the data of rows whose "a"
// holds `texts`.
constexpr const char* kOneColumnGrid = R"("DetailGrid":{"ShowRowLine":false,"ShowColLine":false,
        "Border":{"Styles":"[]"},"Recordset":{"Field":[{"Name":"a"}]},
        "Column":[{"Name":"A","Width":6}],
        "ColumnContent":{"Height":0.5,"ColumnContentCell":[{"Column":"A","DataField":"a"}]}})";
std::string RowsOfA(const std::vector<std::string>& texts) {
    std::string xml = "<xml>";
    for (const std::string& t : texts) xml += "<Row><a>" + t + "</a></Row>";
    return xml + "</xml>";
}

// A fixed box shows an equal text on every page through one layout; a text that differs per
// page (the page number) gets a layout of its own on each page and shows its own text.
TEST(TextGeneration, EqualTextsOfAFixedBoxShareOneLayout) {
    JsonRun run(Template(R"("PageFooter":{"Height":0.8,"Control":[)" +
                         Memo("No", "Page [#SystemVar(PageNumber)#]", 0, 0, 4, 0.8) + R"(]},
          "ReportHeader":[{"Height":1,"RepeatOnPage":true,"Control":[)" +
                         Box("Fixed", 0, 0, 3, 0.5) + R"(]},
          {"Height":5},{"Height":5},{"Height":5}])"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    ASSERT_EQ(run.Pages(), 3);
    std::set<const CvxTextLayoutBase*> fixed, numbers;
    for (int32_t p = 0; p < 3; ++p) {
        for (const CvxTextLayoutBase* l : LayoutsOf(*run.engine->PageAt(p), "Fixed"))
            fixed.insert(l);
        for (const CvxTextLayoutBase* l : LayoutsOf(*run.engine->PageAt(p), "Page "))
            numbers.insert(l);
        EXPECT_TRUE(run.Find(p, "Page " + std::to_string(p + 1))) << p;
    }
    EXPECT_EQ(fixed.size(), 1u);
    EXPECT_EQ(numbers.size(), 3u);
}

// A fixed cell shares one layout among the rows that show an equal text, on every page, and
// gives each other text its own: texts of 1 to 17 units (shorter and longer than a word of the
// table's hash, ending inside a word or on its end) met twice each, alone and with their first
// or last unit changed.
TEST(TextGeneration, EqualTextsOfAFixedCellShareOneLayoutWhateverTheirLength) {
    std::vector<std::string> texts;
    for (size_t n = 1; n <= 17; ++n) {
        const std::string base(n, 'x');
        texts.push_back(base);
        texts.push_back(base.substr(0, n - 1) + "y");
        if (n > 1) texts.push_back("y" + base.substr(1));
    }
    std::vector<std::string> twice = texts;
    twice.insert(twice.end(), texts.begin(), texts.end());
    const std::string xml = RowsOfA(twice);
    JsonRun run(Template(kOneColumnGrid));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.report->LoadDataFromXML(U16(xml).c_str()));
    ASSERT_TRUE(run.Generate());
    ASSERT_GT(run.Pages(), 2);
    std::map<std::string, std::set<const CvxTextLayoutBase*>> layoutsOf;
    size_t rows = 0;
    for (int32_t p = 0; p < run.Pages(); ++p) {
        for (const CvxTextLayoutBase* l : LayoutsOf(*run.engine->PageAt(p), "")) {
            // GetText is not const; the layout is only read.
            const std::u16string text = const_cast<CvxTextLayoutBase*>(l)->GetText();
            layoutsOf[marvane::Utf16ToUtf8(text)].insert(l);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 2 * texts.size());
    EXPECT_EQ(layoutsOf.size(), texts.size());
    for (const std::string& t : texts) {
        ASSERT_EQ(layoutsOf.count(t), 1u) << t;
        EXPECT_EQ(layoutsOf[t].size(), 1u) << t;
    }
}

// A cell's layout of a row is found again while the row's page is made: asked again for the
// last row, the cell makes none (the rows come in key order, and a key met before is looked for).
TEST(TextGeneration, ACellFindsTheLayoutOfARowItAlreadyLaidOut) {
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back(Words(3 + i));
    const std::string xml = RowsOfA(texts);
    JsonRun run(Template(kOneColumnGrid));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.report->LoadDataFromXML(U16(xml).c_str()));
    size_t kept = 99, keptAfter = 99;
    const CvxTextLayoutBase* again = nullptr;
    run.engine->SetGeneratorFactory([&](CvxPageEngineImpl& e, CVXReport& r) {
        return std::make_unique<InspectReport>(e, r, [&](CpgReport& tree) {
            auto* box = dynamic_cast<CpgTextBox*>(
                tree.detailGrid->columns.at(0)->cell->controls.at(0).get());
            if (!box) return;
            // The grid's entry of the last row (its key is the entry's number from 1).
            tree.detailGrid->currentEntry = 4;
            kept = box->KeptLayoutCount();
            again = box->GetTextLayout();
            keptAfter = box->KeptLayoutCount();
        });
    });
    ASSERT_TRUE(run.Generate());
    run.engine->SetGeneratorFactory(nullptr);
    ASSERT_EQ(run.Pages(), 1);
    EXPECT_EQ(kept, 5u);
    EXPECT_TRUE(again);
    EXPECT_EQ(keptAfter, kept);
}

// A field box of a report header shows the first record, one of a report footer the last, on a
// second run too.
TEST(ReportSections, ReportHeadersShowTheFirstRecordAndFootersTheLast) {
    const std::string field = R"({"Type":"FieldBox","DataField":"a","Left":0,"Top":0,"Width":6,"Height":0.5})";
    JsonRun run(Template(R"("ReportHeader":[{"Height":0.6,"Control":[)" + field + R"(]}],
                            "ReportFooter":[{"Height":0.6,"Control":[)" + field + "]}]," +
                         kOneColumnGrid));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.report->LoadDataFromXML(U16(RowsOfA({"first", "middle", "last"})).c_str()));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(run.Generate());
        ASSERT_EQ(run.Pages(), 1);
        const std::vector<PageText> texts = run.Texts(0);
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts.front().text, "first");
        EXPECT_EQ(texts.back().text, "last");
        EXPECT_LT(texts.front().rect.top, texts[1].rect.top);  // the header above the rows
    }
}

// ---- The look of a page ----------------------------------------------------------------------------

// A page header and footer, an opaque box with a border, a growing text that pushes a box below
// it, and a memo flowing into a second one, played onto an image and compared with the reviewed
// picture (VX_UPDATE_REFERENCES=1 writes it anew).
TEST(ReportSections, PagePictureMatchesTheReference) {
    JsonRun run(Template(R"(
      "PageHeader":{"Height":0.8,"BackColor":"00EEDDCC","Control":[)" + Box("Page header", 0, 0.1, 5, 0.6) + R"(]},
      "PageFooter":{"Height":0.8,"Control":[)" +
                         Memo("No", "Page [#SystemVar(PageNumber)#] of [#SystemVar(PageCount)#]",
                              0, 0.1, 4, 0.6) + R"(]},
      "ReportHeader":[{"Height":2,"CanGrow":true,"Control":[)" +
                         Box(Words(12), 0, 0, 3, 0.6,
                             R"(,"CanGrow":true,"WordWrap":true,"SpanpageOptimize":"Disable","TextAlign":"TopLeft")") +
                         "," +
                         Box("Solid", 4, 0, 3, 1,
                             R"(,"BackStyle":"Normal","BackColor":"00CCFFFF","ForeColor":"000000C0","Border":{"Styles":"[DrawLeft|DrawTop|DrawRight|DrawBottom]","Pen":{"Width":2}})") +
                         "," + Box("Below", 0, 1.2, 3, 0.6) + R"(]},
                      {"Height":4,"Control":[)" +
                         Memo("A", Words(30), 0, 0, 3.5, 1.6, R"(,"WordWrap":true,"FlowTo":"B")") +
                         "," + Memo("B", "", 4, 0, 3.5, 1.6, R"(,"WordWrap":true)") + "]}]"));
    ASSERT_EQ(run.loadMessages, "");
    ASSERT_TRUE(run.Generate());
    ASSERT_EQ(run.Pages(), 1);
    const MetafilePage& page = *run.engine->PageAt(0);
    const int w = page.GetPageInfo().paperWidth / 256, h = page.GetPageInfo().paperHeight / 256;
    CvxCairoImageGraphics out(nullptr, w, h);
    out.FillRect(RECT{0, 0, w * 256, h * 256}, 0xFFFFFF);
    const_cast<MetafilePage&>(page).Play(out);
    out.FlushSurface();
    const vxtest::ReferenceComparison c = vxtest::CompareWithReferencePng(
        out.surface(), std::string(VX_FIXTURES_DIR) + "/pages/report_sections.png", 24,
        std::string(VX_BUILD_DIR) + "/report_sections_actual.png");
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.different, 0) << "largest channel difference " << c.largest;
}

// ---- Threads -----------------------------------------------------------------------------------

std::vector<std::vector<uint8_t>> PageBytes(const JsonRun& run) {
    std::vector<std::vector<uint8_t>> out;
    for (int32_t i = 0; i < run.Pages(); ++i) {
        const MetafilePage& page = *run.engine->PageAt(i);
        out.emplace_back(page.GetRecords(), page.GetRecords() + page.GetRecordsSize());
    }
    return out;
}

// Two reports with a page header, texts in two fonts, a memo chain and a long continued memo,
// generated on two threads at once, record the same pages as each alone.
// A free grid of two 4 cm columns and `rows` rows of 1 cm with a repeated title row, a
// row-spanning cell and grid lines.
std::string FreeGrid(int rows) {
    std::string rowItems, cells = R"({"row":1,"col":1,"ColSpan":2,"Text":"Title"},)"
                                  R"({"row":3,"col":2,"RowSpan":3,"Text":"Span"})";
    for (int r = 1; r <= rows; ++r) {
        rowItems += std::string(r > 1 ? "," : "") + R"({"index":)" + std::to_string(r) +
                    R"(,"Height":1})";
        if (r > 1) cells += R"(,{"row":)" + std::to_string(r) + R"(,"col":1,"Text":"G)" +
                            std::to_string(r) + "\"}";
    }
    return R"({"Type":"FreeGrid","Width":8,"Height":2,"ColumnCount":2,"RowCount":)" +
           std::to_string(rows) +
           R"(,"TitleRows":1,"TitleRepeat":true,"ColLine":{"Width":1},"RowLine":{"Width":1},)"
           R"("FreeGridColumn":[{"index":1,"Width":4},{"index":2,"Width":4}],"FreeGridRow":[)" +
           rowItems + R"(],"FreeGridCell":[)" + cells + "]}";
}

TEST(ReportSectionsThreads, TwoReportsAtOnceEqualEachAlone) {
    auto templ = [](int n, const char* font) {
        return Template(std::string(R"("PageHeader":{"Height":0.8,"Control":[)") +
                        Box("Head", 0, 0, 4, 0.8) + R"(]},
          "ReportHeader":[{"Height":4,"Font":{"Name":")" + font + R"(","Point":12},"Control":[)" +
                        Memo("A", Words(n), 0, 0, 4, 1.5, R"(,"WordWrap":true,"FlowTo":"B")") +
                        "," + Memo("B", "", 0, 2, 4, 1.5, R"(,"WordWrap":true)") + R"(]},
                          {"Height":2,"Control":[)" +
                        Memo("Long", Words(n * 4), 0, 0, 8, 1,
                             R"(,"WordWrap":true,"SpanpageOptimize":"Always")") +
                        R"(]},{"Height":2,"CanGrow":true,"Control":[)" + FreeGrid(n / 4) + "]}]");
    };
    const std::string first = templ(80, "DejaVu Serif"), second = templ(120, "Liberation Sans");
    auto generate = [](const std::string& json) {
        JsonRun run(json);
        EXPECT_TRUE(run.Generate());
        bool grid = false;
        for (int32_t p = 0; p < run.Pages(); ++p) grid = grid || run.Find(p, "Span");
        EXPECT_TRUE(grid);
        return PageBytes(run);
    };
    const auto aloneA = generate(first);
    const auto aloneB = generate(second);
    std::vector<std::vector<uint8_t>> atOnceA, atOnceB;
    std::thread ta([&] { atOnceA = generate(first); });
    std::thread tb([&] { atOnceB = generate(second); });
    ta.join();
    tb.join();
    EXPECT_GT(aloneA.size(), 1u);
    EXPECT_EQ(atOnceA, aloneA);
    EXPECT_EQ(atOnceB, aloneB);
}

}  // namespace
