// The configuration file: the PDF embedding default and the extra font files, read as the module
// start-up reads it (the start-up itself, with its one failure message, runs in module_test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/tempfolder.h"
#include "core/textengine.h"
#include "engine/model/exportoption.h"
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
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, Log, nullptr); }
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }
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
