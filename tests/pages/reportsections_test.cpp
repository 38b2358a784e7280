// Report sections and control generators over small templates: page header and footer in the
// margins, report headers and footers (repeated, pushed to the bottom), the float section and
// the watermark layer, control placement, and text and memo boxes (span pages, FlowTo).
// Page counts and text positions are read back from the recorded pages.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/strings.h"
#include "engine/model/enumtables.h"
#include "engine/model/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/metarecord.h"
#include "engine/pages/pageengine.h"
#include "core/recordingui.h"
#include "pagestest.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

constexpr double kCm = 96.0 / 2.54 * 256;  // length units per centimetre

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
        static const bool ready = [] {
            InitEnumTables();
            InitEngineTables();
            vxtest::EnsureDrawingEnvironment();
            InitPageEngine();
            InitMetafilePlayback();
            return true;
        }();
        (void)ready;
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

// The texts of every page joined (layout pieces in page order).
std::string AllText(const JsonRun& run, const std::string& prefix) {
    std::string all;
    for (int32_t p = 0; p < run.Pages(); ++p)
        for (const PageText& t : run.Texts(p))
            if (t.text.rfind(prefix, 0) == 0) all += t.text;
    return all;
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

}  // namespace
