// The configuration file: the PDF embedding default and the extra font files, read as the module
// start-up reads it (the start-up itself, with its one failure message, runs in module_test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/tempfolder.h"
#include "core/textengine.h"
#include "engine/data/http.h"
#include "engine/data/odbc.h"
#include "engine/data/textdata.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/script/scripthost.h"
#include "render/graphics/wmf.h"
#include "render/html/htmllayout.h"
#include "server/config.h"

namespace {

using vexil::GetDefaultPdfFontEmbedding;
using vexil::SetDefaultPdfFontEmbedding;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string kLiberationSerif =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const std::string kLiberationMono =
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
const std::string kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Writes the text as the configuration file of a folder of its own and reads it.
void LoadConfigText(const testutil::TempFolder& dir, const std::string& text) {
    dir.Write("vxsvr-config.json", text);
    vexil::server::LoadServerConfigFile(dir.path16() + u"vxsvr-config.json");
}

// The file name of the face registered for a name ("" when there is none).
std::string FileOf(const char16_t* name) {
    const marvane::FontEntry* e = marvane::FindFontEntry(name, 0);
    return e ? e->fileName : std::string();
}

TEST(ServerConfig, DefaultFontEmbedding) {
    struct Case {
        const char* value;  // the JSON value of "DefaultFontEmbedding"
        int expected;       // 0 off, 1 on, -1 unchanged
    };
    const Case kCases[] = {
        {"false", 0},  {"\"false\"", 0}, {"\"0\"", 0},  {"0", 0},
        {"\"FALSE\"", 1},                        // compared case-sensitively
        {"null", 1},   {"true", 1},      {"\"no\"", 1}, {"0.0", 1},  // only "false" and "0" are off
        {"{}", -1},    {"[false]", -1},  // objects and arrays are ignored
    };
    testutil::TempFolder dir;
    for (const Case& c : kCases) {
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.value) + (before ? " from on" : " from off"));
            SetDefaultPdfFontEmbedding(before);
            LoadConfigText(dir, std::string("{\"PDF\": {\"DefaultFontEmbedding\": ") + c.value +
                                    "}}");
            EXPECT_EQ(GetDefaultPdfFontEmbedding(), c.expected < 0 ? before : c.expected == 1);
        }
    }
    // Other places of the key, a missing file and a malformed file change nothing.
    const char* kUnchanged[] = {
        "{\"PDF\": false}", "{\"DefaultFontEmbedding\": false}",
        "{\"pdf\": {\"DefaultFontEmbedding\": false}}",
        "{\"PDF\": {\"DefaultFontEmbedding\": false}",  // the closing brace is missing
        "[{\"PDF\": {\"DefaultFontEmbedding\": false}}]",
    };
    for (const char* text : kUnchanged) {
        SCOPED_TRACE(text);
        SetDefaultPdfFontEmbedding(true);
        LoadConfigText(dir, text);
        EXPECT_TRUE(GetDefaultPdfFontEmbedding());
    }
    SetDefaultPdfFontEmbedding(true);
    vexil::server::LoadServerConfigFile(dir.path16() + u"missing.json");
    EXPECT_TRUE(GetDefaultPdfFontEmbedding());
}

class ServerConfigFonts : public testing::Test {
protected:
    static void SetUpTestSuite() {
        runningBefore_ = marvane::GetFreeTypeLibrary() != nullptr;
        marvane::InitTextEngine(nullptr, Log, nullptr);
    }
    // The fonts registered from the temporary folders go with the registry. A text engine that
    // an earlier test's module start left running is started again, with a fresh registry, for
    // the tests after this suite that draw text.
    static void TearDownTestSuite() {
        marvane::ShutdownTextEngine();
        if (runningBefore_) marvane::InitTextEngine(nullptr, Log, nullptr);
    }
    static inline bool runningBefore_ = false;
    static void Log(const std::u16string&, bool) {}
    void SetUp() override { marvane::SetFontFailureAction(marvane::kFontFailLog); }
    void TearDown() override { marvane::SetFontFailureAction(marvane::kFontFailLog); }
};

TEST_F(ServerConfigFonts, FilesAndFoldersAreRegistered) {
    testutil::TempFolder fonts, config;
    namespace fs = std::filesystem;
    fs::create_directories(fonts.path() + "folder/sub");
    fs::copy_file(kDejaVu, fonts.path() + "folder/DejaVu.TTF");
    fs::copy_file(kZenHei, fonts.path() + "folder/zen.ttc");
    fs::copy_file(kLiberationSerif, fonts.path() + "folder/serif.otf");  // not a registered kind
    fs::copy_file(kLiberation, fonts.path() + "folder/sub/sans.ttf");
    fs::copy_file(kLiberationMono, fonts.path() + "mono.ttf");

    // Elements that are not strings are skipped; the PDF object before the font object is
    // applied after the fonts.
    LoadConfigText(config, "{\"PDF\": {\"DefaultFontEmbedding\": \"0\"}, \"Font\": {"
                           "\"ExtFiles\": [1, {\"path\": \"x\"}, \"" + fonts.path() + "mono.ttf\"],"
                           "\"ExtPaths\": [null, \"" + fonts.path() + "folder\"]}}");
    EXPECT_FALSE(GetDefaultPdfFontEmbedding());
    SetDefaultPdfFontEmbedding(true);
    EXPECT_EQ(FileOf(u"DejaVu Sans"), "DejaVu.TTF");
    EXPECT_EQ(FileOf(u"WenQuanYi Zen Hei"), "zen.ttc");
    EXPECT_EQ(FileOf(u"Liberation Sans"), "sans.ttf");
    EXPECT_EQ(FileOf(u"Liberation Mono"), "mono.ttf");
    EXPECT_EQ(FileOf(u"Liberation Serif"), "LiberationSerif-Regular.ttf");  // the system's
}

TEST_F(ServerConfigFonts, AFailedRegistrationStopsTheRest) {
    testutil::TempFolder fonts, config;
    fonts.Write("broken.ttf", "not a font");
    std::filesystem::copy_file(kDejaVu, fonts.path() + "after.ttf");
    marvane::SetFontFailureAction(marvane::kFontFailThrow);
    SetDefaultPdfFontEmbedding(true);
    LoadConfigText(config, "{\"Font\": {\"ExtFiles\": [\"" + fonts.path() + "broken.ttf\", \"" +
                               fonts.path() + "after.ttf\"]}, \"PDF\": {\"DefaultFontEmbedding\": false}}");
    EXPECT_NE(FileOf(u"DejaVu Sans"), "after.ttf");
    EXPECT_TRUE(GetDefaultPdfFontEmbedding());
}

}  // namespace

namespace {

// The engine's process settings as keys of the file: each valid value is applied, a value that
// does not fit its key leaves the setting as it was (and the other keys still apply).
TEST(ServerConfig, ProcessSettings) {
    testutil::TempFolder dir;
    const vexil::VXHttpSettings httpBefore = vexil::GetHttpSettings();
    const double scriptBefore = vexil::GetScriptTimeLimit();
    const int64_t dataBefore = vexil::GetMaxDataFileSize();
    const vexil::VXDataLocationPolicy policyBefore = vexil::GetDataLocationPolicy();
    const vexil::VXDatabaseSettings databaseBefore = vexil::GetDatabaseSettings();
    const vexil::VXRunLimits limitsBefore = vexil::GetRunLimits();
    const vexil::VXHtmlBounds boundsBefore = vexil::GetHtmlBounds();
    const int64_t wmfBefore = vexil::GetWmfBitmapPixelBudget();
    const vexil::VXCrossTabLimits crossBefore = vexil::GetCrossTabLimits();

    LoadConfigText(dir, R"({
        "HTTP": {"ConnectTimeoutMs": 1500, "TotalTimeoutMs": "60000", "MaxBodyBytes": 0,
                 "MaxUnpackedBytes": "lots", "InternalHosts": ["intranet.example", 3, "10.0.0.5"]},
        "HTML": {"ResourceTimeBudgetSeconds": 0.5, "MaxTableCells": 2500},
        "Picture": {"MaxWmfBitmapPixels": "4000000"},
        "CrossTab": {"MaxItems": 300, "MaxGeneratedCells": -5},
        "Script": {"TimeLimitSeconds": 2.5, "AllSourcesUntrusted": true},
        "Data": {"MaxFileSize": 1048576},
        "Database": {"LoginTimeoutSeconds": 4, "QueryTimeoutSeconds": "30", "MaxRows": 5000,
                     "MaxBytes": 0},
        "DataLocation": {"Mode": "restricted", "Folders": ["/srv/pictures", 7],
                         "Hosts": ["img.example.com"], "MaxFileSize": 4096}
    })");
    const vexil::VXHttpSettings http = vexil::GetHttpSettings();
    EXPECT_EQ(http.connectTimeoutMs, 1500);
    EXPECT_EQ(http.totalTimeoutMs, 60000);                     // a string of digits counts
    EXPECT_EQ(http.maxBodyBytes, httpBefore.maxBodyBytes);     // below 1: kept
    EXPECT_EQ(http.maxUnpackedBytes, httpBefore.maxUnpackedBytes);  // not a number: kept
    EXPECT_EQ(http.internalHosts,
              (std::vector<std::u16string>{u"intranet.example", u"10.0.0.5"}));
    EXPECT_EQ(vexil::GetRunLimits().maxHtmlResourceMs, 500);
    EXPECT_EQ(vexil::GetHtmlBounds().maxTableCells, 2500);
    EXPECT_EQ(vexil::GetWmfBitmapPixelBudget(), 4000000);
    EXPECT_EQ(vexil::GetCrossTabLimits().maxItems, 300);
    EXPECT_EQ(vexil::GetCrossTabLimits().maxGeneratedCells, crossBefore.maxGeneratedCells);
    EXPECT_DOUBLE_EQ(vexil::GetScriptTimeLimit(), 2.5);
    EXPECT_TRUE(vexil::CVXReport::AreAllSourcesUntrusted());
    EXPECT_EQ(vexil::GetMaxDataFileSize(), 1048576);
    EXPECT_EQ(vexil::GetDatabaseSettings().loginTimeoutSeconds, 4);
    EXPECT_EQ(vexil::GetDatabaseSettings().queryTimeoutSeconds, 30);
    EXPECT_EQ(vexil::GetDatabaseSettings().maxRows, 5000);
    EXPECT_EQ(vexil::GetDatabaseSettings().maxBytes, databaseBefore.maxBytes);  // below 1: kept
    vexil::VXDataLocationPolicy policy = vexil::GetDataLocationPolicy();
    EXPECT_EQ(policy.mode, vexil::kDataLocationRestricted);
    EXPECT_EQ(policy.folders, std::vector<std::u16string>{u"/srv/pictures"});
    EXPECT_EQ(policy.hosts, std::vector<std::u16string>{u"img.example.com"});
    EXPECT_EQ(policy.maxFileSize, 4096);

    // Values that do not fit change nothing.
    LoadConfigText(dir, R"({"Script": {"TimeLimitSeconds": -1, "AllSourcesUntrusted": "yes"},
                           "Data": {"MaxFileSize": "1e6"}, "DataLocation": {"Mode": "closed"},
                           "Database": {"QueryTimeoutSeconds": -2}})");
    EXPECT_EQ(vexil::GetDatabaseSettings().queryTimeoutSeconds, 30);
    EXPECT_DOUBLE_EQ(vexil::GetScriptTimeLimit(), 2.5);
    EXPECT_TRUE(vexil::CVXReport::AreAllSourcesUntrusted());
    EXPECT_EQ(vexil::GetMaxDataFileSize(), 1048576);
    EXPECT_EQ(vexil::GetDataLocationPolicy().mode, vexil::kDataLocationRestricted);

    LoadConfigText(dir, R"({"Script": {"AllSourcesUntrusted": "0"}, "DataLocation": {"Mode": "off"}})");
    EXPECT_FALSE(vexil::CVXReport::AreAllSourcesUntrusted());
    EXPECT_EQ(vexil::GetDataLocationPolicy().mode, vexil::kDataLocationOff);

    vexil::SetHttpSettings(httpBefore);
    vexil::SetScriptTimeLimit(scriptBefore);
    vexil::SetMaxDataFileSize(dataBefore);
    vexil::SetDataLocationPolicy(policyBefore);
    vexil::SetDatabaseSettings(databaseBefore);
    vexil::SetRunLimits(limitsBefore);
    vexil::SetHtmlBounds(boundsBefore);
    vexil::SetWmfBitmapPixelBudget(wmfBefore);
    vexil::SetCrossTabLimits(crossBefore);
}

}  // namespace
