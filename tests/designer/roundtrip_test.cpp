// A template copied into a design report and out again, into a fresh engine report and into the
// one it came from (as posting does), saves as the engine saves it; the engine's own plain-JSON
// encoding is the judge. State texts of parameters and recordsets are the engine objects' own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/encodings.h"
#include "core/recordingui.h"
#include "core/tempfolder.h"
#include "designer/model/controls.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designreport.h"
#include "designtest.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/template/encoder.h"

using namespace designtest;

namespace roundtrip_test {

std::string Fixture(const char* name) {
    return std::string(VX_FIXTURES_DIR) + "/" + name;
}

class DesignRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
        RegisterDesignControls();
    }
    // Loads the fixture into `report`; the engine's plain text of it.
    std::u16string Load(CVXReport& report, const char* name) {
        EXPECT_TRUE(report.LoadFromFile(marvane::Utf8ToUtf16(Fixture(name)).c_str())) << name;
        return PlainTemplateText(report);
    }
    // A design report over the engine report, copied in with children.
    std::unique_ptr<CDSReport> Design(CVXReport& engine) {
        auto design = std::make_unique<CDSReport>(&host, &engine);
        design->ReloadFromEngine(engine, 1);
        return design;
    }
    // The plain text of the design copied out into a fresh engine report.
    std::u16string Post(CDSReport& design, CVXReport& into) {
        design.SaveToEngine(into, 1);
        return PlainTemplateText(into);
    }

    RecordingHost host;
    testutil::ScopedRecordingUI messages;
};

TEST_F(DesignRoundTrip, TemplatesComeBackAsTheEngineSavesThem) {
    for (const char* name :
         {"model/report_plain.json", "model/roundtrip_plain.json", "designer/sections.json",
          "model/colours_roundtrip.json", "model/roundtrip_values.json"}) {
        SCOPED_TRACE(name);
        CVXReport original;
        const std::u16string text = Load(original, name);
        ASSERT_FALSE(text.empty());
        std::unique_ptr<CDSReport> design = Design(original);
        CVXReport fresh;
        EXPECT_EQ(U8(Post(*design, fresh)), U8(text));
        // Posted into the report it came from.
        EXPECT_EQ(U8(Post(*design, original)), U8(text));
        // A second cycle changes nothing.
        std::unique_ptr<CDSReport> again = Design(fresh);
        CVXReport second;
        EXPECT_EQ(U8(Post(*again, second)), U8(text));
    }
    EXPECT_TRUE(messages.ui.shown.empty());
}

// Replaces the first `from` after `after` in `text` by `to`; false when either is missing.
bool ReplaceAfter(std::u16string& text, const std::u16string& after, const std::u16string& from,
                  const std::u16string& to) {
    const size_t start = text.find(after);
    if (start == std::u16string::npos) return false;
    const size_t at = text.find(from, start);
    if (at == std::u16string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// The template of every control class comes back as the engine saves it, but for what the
// designer itself decides: an angled text is written top-left aligned, and a centred or docked
// control stands where its cell puts it (the title centred in the 16 cm wide header; the page
// number docked right, at the design unit nearest 13 cm). Every binding by name comes back
// (DataField "Amount", Parameter "Year", AlignColumn "ColAmount" and "ColTotal", RelationFields
// "OrderID") with the sub-report's child report, also when nothing bears the names.
TEST_F(DesignRoundTrip, EveryControlClassComesBack) {
    CVXReport original;
    const std::u16string text = Load(original, "model/controls_roundtrip.json");
    std::u16string expected = text;
    ASSERT_TRUE(ReplaceAfter(expected, u"\"Name\":\"Title\"", u"\"Left\":1.25,", u"\"Left\":4,"));
    ASSERT_TRUE(ReplaceAfter(expected, u"\"Name\":\"Title\"", u"\"TextAlign\":\"MiddleCenter\"",
                             u"\"TextAlign\":\"TopLeft\""));
    ASSERT_TRUE(
        ReplaceAfter(expected, u"\"Name\":\"PageNo\"", u"\"Left\":2,", u"\"Left\":12.9999,"));
    for (const char16_t* kept :
         {u"\"DataField\":\"Amount\"", u"\"Parameter\":\"Year\"", u"\"AlignColumn\":\"ColAmount\"",
          u"\"AlignColumnEx\":\"ColTotal\"", u"\"RelationFields\":\"OrderID\"",
          u"\"Name\":\"InnerTitle\"", u"\"FlowTo\":\"More\"", u"\"DataField\":\"Amount*2\""})
        EXPECT_NE(expected.find(kept), std::u16string::npos) << U8(kept);

    std::unique_ptr<CDSReport> design = Design(original);
    CVXReport fresh;
    EXPECT_EQ(U8(Post(*design, fresh)), U8(expected));
    EXPECT_EQ(U8(Post(*design, original)), U8(expected));
    // The second cycle is stable.
    std::unique_ptr<CDSReport> again = Design(fresh);
    CVXReport second;
    EXPECT_EQ(U8(Post(*again, second)), U8(expected));
    EXPECT_TRUE(messages.ui.shown.empty());
}

// Parts that other parts of the design model build are refused by name before anything changes:
// the engine report and the design report stay as they were.
TEST_F(DesignRoundTrip, PartsNotBuiltYetAreRefusedByName) {
    const struct {
        const char* fixture;
        const char16_t* part;
    } rows[] = {
        {"model/every_object.json", u"the detail grid"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fixture);
        CVXReport engine;
        const std::u16string before = Load(engine, r.fixture);
        CDSReport design(&host, &engine);
        design.Title = u"kept";
        const std::u16string refusal = RefusalOf([&] { design.ReloadFromEngine(engine, 1); });
        EXPECT_NE(refusal.find(r.part), std::u16string::npos) << U8(refusal);
        EXPECT_EQ(design.Title, u"kept");
        EXPECT_TRUE(design.IsBlank());
        EXPECT_EQ(U8(PlainTemplateText(engine)), U8(before));
    }
    // Charts and free grids are designed: one among other controls of a section, or floating,
    // comes back as the engine saves it, but for the one series a design chart always has (an
    // engine chart without series leaves it).
    for (const int32_t type : {vxctChart, vxctFreeGrid}) {
        for (const bool floating : {false, true}) {
            SCOPED_TRACE(std::to_string(type) + (floating ? " floating" : ""));
            CVXReport engine;
            CVXControls& list = floating ? *engine.EnsureFloatControls()
                                         : engine.GetReportHeaders().Add()->Controls;
            list.Add(vxctStaticBox)->Name = u"Before";
            list.Add(type)->Name = u"Designed";
            const std::u16string before = PlainTemplateText(engine);
            CDSReport design(&host, &engine);
            EXPECT_EQ(U8(RefusalOf([&] { design.ReloadFromEngine(engine, 1); })), "");
            CVXReport fresh;
            design.SaveToEngine(fresh, 1);
            std::string posted = U8(PlainTemplateText(fresh));
            if (type == vxctChart) {
                EXPECT_TRUE(DropDefaultChartSeries(posted)) << posted;
            }
            EXPECT_EQ(posted, U8(before));
        }
    }
}

// Runs a test program of the build with arguments (no quotes in them); its exit status, its
// standard output and error in the files given.
int RunTool(const std::string& tool, const std::string& arguments, const std::string& out,
            const std::string& err) {
    const std::string command = "'" VX_BUILD_DIR "/tests/tools/" + tool + "' " + arguments + " >'" +
                                out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// vx-designtree prints the explorer's tree with paths and names, and posts a template through a
// design report into the engine's own plain save; a part not built yet ends it with status 1 and
// the part named.
TEST_F(DesignRoundTrip, TheDesignTreeTool) {
    testutil::TempFolder folder;
    const std::string sections = Fixture("designer/sections.json");
    ASSERT_EQ(RunTool("vx-designtree", "'" + sections + "'", folder.path() + "tree.txt",
                      folder.path() + "err.txt"),
              0)
        << folder.Read("err.txt");
    const std::string tree = folder.Read("tree.txt");
    EXPECT_EQ(tree.rfind("{1,0,0}  Report  Report\n", 0), 0u) << tree;
    EXPECT_NE(tree.find("\n  {6,0,1}  Summary:ReportHeader  ReportHeader\n"), std::string::npos);
    EXPECT_NE(tree.find("\n  -  Parameters  Parameters\n    {2,0,0}  Customer  Parameter\n"),
              std::string::npos);

    for (const char* name : {"designer/sections.json", "model/report_plain.json",
                             "model/roundtrip_plain.json", "model/report_oldtext.json"}) {
        SCOPED_TRACE(name);
        const std::string in = "'" + Fixture(name) + "'";
        ASSERT_EQ(
            RunTool("vx-designtree", "--roundtrip " + in + " '" + folder.path() + "design.json'",
                    folder.path() + "out.txt", folder.path() + "err.txt"),
            0)
            << folder.Read("err.txt");
        ASSERT_EQ(RunTool("vxf-roundtrip", in + " '" + folder.path() + "engine.json' 2",
                          folder.path() + "out.txt", folder.path() + "err.txt"),
                  0);
        EXPECT_EQ(folder.Read("design.json"), folder.Read("engine.json"));
    }

    EXPECT_EQ(RunTool("vx-designtree",
                      "--roundtrip '" + Fixture("model/every_object.json") + "' '" + folder.path() +
                          "refused.json'",
                      folder.path() + "out.txt", folder.path() + "err.txt"),
              1);
    EXPECT_NE(folder.Read("err.txt").find("detail grid"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "refused.json"));
    EXPECT_EQ(RunTool("vx-designtree", "", folder.path() + "out.txt", folder.path() + "err.txt"),
              2);
}

// The engine object's own state text: a fresh plain-JSON encoder of its report writes it.
std::u16string EngineStateText(CVXReport& owner, CVXObject& object) {
    owner.PrepareEncoder(CVXReport::kSaveKindScrambled);
    owner.PrepareJsonEncoder();
    object.EncodeProperties();
    std::u16string text;
    owner.GetOwnEncoder()->GetResultText(text);
    return text;
}

TEST_F(DesignRoundTrip, StateTextsAreTheEngineObjectsOwn) {
    CVXReport values;
    Load(values, "designer/sections.json");
    std::unique_ptr<CDSReport> design = Design(values);
    CVXParameters& engine = values.GetParameters();
    ASSERT_EQ(design->GetParameterCount(), static_cast<size_t>(engine.Count()));
    for (int32_t i = 1; i <= engine.Count(); ++i) {
        SCOPED_TRACE(U8(engine.ItemAt(i)->Name));
        std::u16string state;
        design->GetParameter(static_cast<size_t>(i - 1)).SaveStateText(state);
        EXPECT_EQ(U8(state), U8(EngineStateText(values, *engine.ItemAt(i))));
    }

    // The detail grid's recordset of every object, with a sort text naming a field it lacks and
    // a database name of its own on one field.
    CVXReport every;
    Load(every, "model/every_object.json");
    CVXRecordset& rs = *every.GetDetailGrid()->GetRecordset();
    rs.SortFields = u"Amount DESC;Missing";
    rs.GetFields().Item(2)->DBFieldName = u"PRODUCT_NAME";
    CDSReport holder(&host, &every);
    CDSRecordset recordset(holder, holder);
    recordset.ReloadFromEngine(rs, 1);
    ASSERT_EQ(recordset.GetFieldCount(), 3u);
    EXPECT_EQ(recordset.GetField(0).DBFieldName, u"Customer");  // shown as the name
    EXPECT_EQ(recordset.GetField(1).DBFieldName, u"PRODUCT_NAME");
    EXPECT_EQ(recordset.SortFields.GetText(), u"Amount DESC;Missing");
    std::u16string state;
    recordset.SaveStateText(state);
    EXPECT_EQ(U8(state), U8(EngineStateText(every, rs)));
    // Written back, the empty database name is empty again.
    CVXReport out;
    CVXRecordset& written = *out.EnsureDetailGrid()->GetRecordset();
    recordset.SaveToEngine(written, 1);
    ASSERT_EQ(written.GetFields().Count(), 3);
    EXPECT_TRUE(written.GetFields().Item(1)->DBFieldName.empty());
    EXPECT_EQ(written.GetFields().Item(2)->DBFieldName, u"PRODUCT_NAME");
    EXPECT_EQ(written.SortFields, u"Amount DESC;Missing");
    for (size_t i = 0; i < recordset.GetFieldCount(); ++i) {
        SCOPED_TRACE(i);
        std::u16string fieldState;
        recordset.GetField(i).SaveStateText(fieldState);
        EXPECT_EQ(U8(fieldState),
                  U8(EngineStateText(every, *rs.GetFields().Item(static_cast<int32_t>(i) + 1))));
    }
    // A state text read back gives the same values.
    recordset.SortAsc = false;
    recordset.LoadStateText(state, 0);
    EXPECT_TRUE(recordset.SortAsc);
    EXPECT_EQ(recordset.SortFields.GetText(), u"Amount DESC;Missing");
    EXPECT_TRUE(messages.ui.shown.empty());
}

// Every template of the fixtures and the samples posted through a design tree by vx-designtree
// gives the engine's own plain save, but for the differences listed here with their reasons.
// Templates with a detail grid are refused by name while the detail grid's part is not built
// into the tool; their count is printed.
TEST_F(DesignRoundTrip, EveryTemplateThroughTheDesignTree) {
    const struct {
        const char* fixture;
        const char* reason;
        void (*mend)(std::string& engine, std::string& design);
    } differences[] = {
        {"model/chart_roundtrip.json",
         "an engine chart without series gets the one series every design chart has",
         [](std::string&, std::string& design) { DropDefaultChartSeries(design); }},
        {"model/gridchart_roundtrip.json",
         "the span of (3,2) reaching into the area of (2,4) is cut back to 2 and stored; an X-Y "
         "chart writes no group labels",
         [](std::string& engine, std::string&) {
             const size_t reaching = engine.find("\"Text\":\"Reaching\"");
             const size_t span = engine.find("\"ColSpan\":3", reaching);
             if (reaching != std::string::npos && span != std::string::npos)
                 engine.replace(span, 11, "\"ColSpan\":2");
             const size_t label = engine.find("\t\t\t\t\t\"GroupLabel\":\"g1");
             if (label != std::string::npos)
                 engine.erase(label, engine.find('\n', label) + 1 - label);
         }},
        {"model/controls_roundtrip.json",
         "a centred or docked control stands where its cell puts it, an angled text is written "
         "top-left aligned (the control classes' own round trip lists them)",
         nullptr},
    };
    testutil::TempFolder folder;
    int compared = 0, refused = 0;
    for (const std::string& root :
         {std::string(VX_FIXTURES_DIR), std::string(VX_SOURCE_DIR) + "/samples"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".json" && ext != ".vxf")) continue;
            const std::string path = entry.path().string();
            // Only templates: files the engine reads and saves.
            if (RunTool("vxf-roundtrip", "'" + path + "' '" + folder.path() + "engine.json' 2",
                        folder.path() + "out.txt", folder.path() + "err.txt") != 0)
                continue;
            SCOPED_TRACE(path);
            const int status =
                RunTool("vx-designtree", "--roundtrip '" + path + "' '" + folder.path() +
                                             "design.json'",
                        folder.path() + "out.txt", folder.path() + "err.txt");
            if (status != 0) {
                EXPECT_NE(folder.Read("err.txt").find("detail grid"), std::string::npos)
                    << folder.Read("err.txt");
                ++refused;
                continue;
            }
            ++compared;
            std::string engine = folder.Read("engine.json"), design = folder.Read("design.json");
            bool listed = false;
            for (const auto& d : differences)
                if (path.size() >= std::strlen(d.fixture) &&
                    path.compare(path.size() - std::strlen(d.fixture), std::string::npos,
                                 d.fixture) == 0) {
                    listed = true;
                    if (d.mend) {
                        d.mend(engine, design);
                        EXPECT_EQ(design, engine) << d.reason;
                    } else {
                        EXPECT_NE(design, engine) << d.reason << ": no longer differs";
                    }
                }
            if (!listed) {
                EXPECT_EQ(design, engine);
            }
        }
    }
    EXPECT_GE(compared, 10);
    std::printf("templates compared %d, refused for the detail grid %d\n", compared, refused);
}

}  // namespace roundtrip_test
