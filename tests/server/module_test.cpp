// The module start-up as a program sees it: each case runs the probe program in a fresh process,
// from a folder of its own that holds copies of the library and the probe and the case's lang/
// folder and configuration file, and reads what the probe printed and what the log holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/encodings.h"
#include "core/tempfolder.h"

namespace {

const std::string kBuildFolder = std::string(VX_BUILD_DIR) + "/tests/";

class ModuleFolder {
public:
    // With `scriptModule`, the module that scripts need goes beside the library.
    explicit ModuleFolder(bool scriptModule = false) {
        // The library under its soname, the name the probe loads.
        std::filesystem::copy_file(kBuildFolder + "libvxsrvlib.so",
                                   dir.path() + "libvxsrvlib.so.7");
        std::filesystem::copy_file(kBuildFolder + "server_probe", dir.path() + "server_probe");
        if (scriptModule)
            std::filesystem::copy_file(kBuildFolder + "libvxjsc.so", dir.path() + "libvxjsc.so");
    }
    // Runs the probe with the commands; stdout and stderr.
    std::string Run(const std::string& commands, int* status = nullptr) const {
        return testutil::RunCommand("cd '" + dir.path() + "' && " + environment +
                                        "./server_probe " + commands +
                                        " 2>&1",
                                    status);
    }
    // The log's records as (type, data) pairs; empty when there is no log.
    std::vector<std::pair<std::u16string, std::u16string>> LogRecords() const {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        if (!dir.Exists("log/vxsrv.log")) return out;
        marvane::CmvArrayJson json;
        json.Parse(marvane::Utf8ToUtf16(dir.Read("log/vxsrv.log")));
        for (const auto& item : json.array().items()) {
            const marvane::CmvJsonObjectNode* o = item->AsObject();
            if (o) out.emplace_back(o->GetText(u"type"), o->GetText(u"data"));
        }
        return out;
    }
    int CountRecords(const std::u16string& data) const {
        int n = 0;
        for (const auto& r : LogRecords()) n += r.second == data;
        return n;
    }
    // The data of the records that say a library could not be loaded.
    std::vector<std::string> LoadFailures() const {
        std::vector<std::string> out;
        for (const auto& r : LogRecords()) {
            std::string data = marvane::Utf16ToUtf8(r.second);
            if (data.find("could not be loaded") != std::string::npos) out.push_back(std::move(data));
        }
        return out;
    }
    testutil::TempFolder dir;
    std::string environment;  // "NAME=value " settings the probe runs with
};

const std::string kChinese = "29080=chs start:\n29081=chs end\n29064=是\n29073=否\n";
const std::string kEnglish = "29080=en start:\n29081=en end\n29064=Yes\n29073=No\n";

TEST(ServerModule, NoLanguageFileFailsUntilOneIsPutInPlace) {
    ModuleFolder m;
    m.dir.Write("spare/vx7srvchs.lang", kChinese);
    int status = -1;
    std::string out = m.Run("create initialized copy spare/vx7srvchs.lang vx7srvchs.lang create",
                            &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "Vexil initialization failed, Failed to initialize lang resource.\n"
              "create:null\n"
              "initialized:1\n"
              "copy:ok\n"
              "create:ok\n");
    // The failed attempt never opened the log; the second one did.
    auto records = m.LogRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].second.rfind(u"chs start:", 0), 0u);
}

TEST(ServerModule, LanguageChoice) {
    struct Case {
        const char* chsPath;  // where the chs file is (null: none)
        const char* enPath;
        const char16_t* start;  // the start record's text comes from the chosen language
        const char* reason;
    };
    const Case kCases[] = {
        {"lang/vx7srvchs.lang", "vx7srven.lang", u"chs start:", "chs first, in lang/"},
        {"vx7srvchs.lang", nullptr, u"chs start:", "beside the library"},
        {nullptr, "vx7srven.lang", u"en start:", "en when chs is missing"},
        {nullptr, "lang/vx7srven.lang", u"en start:", "en in lang/"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reason);
        ModuleFolder m;
        if (c.chsPath) m.dir.Write(c.chsPath, kChinese);
        if (c.enPath) m.dir.Write(c.enPath, kEnglish);
        EXPECT_EQ(m.Run("create"), "create:ok\n");
        auto records = m.LogRecords();
        // The first record is the start record: the start text, then the version.
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records[0].second.rfind(std::u16string(c.start) + u"ProdcutVersion:7.0.0.0 ", 0),
                  0u)
            << marvane::Utf16ToUtf8(records[0].second);
        // A missing chs file was reported before the log was open: not in the log.
        for (const auto& r : records)
            EXPECT_EQ(r.second.find(u"LoadLangData"), std::u16string::npos);
        // The end record closes the log when the process ends.
        EXPECT_EQ(records.back().second.rfind(c.start[0] == u'c' ? u"chs end" : u"en end", 0), 0u);
    }
}

TEST(ServerModule, ConfigurationFileFailureIsLoggedOnceAndDoesNotStopTheStart) {
    const char* kBroken[] = {"{\"PDF\": {\"DefaultFontEmbedding\": false", "[1, 2]", "not json"};
    for (const char* text : kBroken) {
        SCOPED_TRACE(text);
        ModuleFolder m;
        m.dir.Write("lang/vx7srvchs.lang", kChinese);
        m.dir.Write("vxsvr-config.json", text);
        EXPECT_EQ(m.Run("create create"), "create:ok\ncreate:ok\n");
        EXPECT_EQ(m.CountRecords(u"Load vxsvr-config.json failed for exception."), 1);
    }
    ModuleFolder good;  // a valid file writes nothing
    good.dir.Write("lang/vx7srvchs.lang", kChinese);
    good.dir.Write("vxsvr-config.json", "{\"PDF\": {\"DefaultFontEmbedding\": \"0\"}}");
    EXPECT_EQ(good.Run("create"), "create:ok\n");
    EXPECT_EQ(good.CountRecords(u"Load vxsvr-config.json failed for exception."), 0);
}

// Failures of the engine become exception records of the log, with the task's context text in
// the language's failure text; the shipped language file gives the words.
TEST(ServerModule, FailuresGoToTheLog) {
    ModuleFolder m;
    std::filesystem::create_directories(m.dir.path() + "lang");
    std::filesystem::copy_file(std::string(VX_SOURCE_DIR) + "/lang/vx7srvchs.lang",
                               m.dir.path() + "lang/vx7srvchs.lang");
    EXPECT_EQ(m.Run("create graph '[1]'"), "create:ok\ngraph:\n");
    int found = 0;
    for (const auto& r : m.LogRecords())
        found += r.second.rfind(u"执行‘Utility::GenerateBarcodeGraph’发生异常", 0) == 0;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(m.LogRecords().front().second.rfind(u"报表服务器已经启动。ProdcutVersion:", 0), 0u);
}

// The report's Language switches the texts of its failures: the same failed export (its folder
// cannot be made: a plain file has the name) is logged in the shipped Chinese words by default
// and in the shipped English ones after Language = 0x409. With English, no record after the
// start record (written before the report was made) holds a Chinese character, in its type or
// its text; the export's step record is in the report's language too.
TEST(ServerModule, LanguageSwitchesTheWordsOfFailures) {
    auto hasCjk = [](const std::u16string& text) {
        for (char16_t ch : text)
            if ((ch >= 0x3000 && ch <= 0x9FFF) || ch >= 0xFF00) return true;
        return false;
    };
    struct Case {
        const char* language;
        bool english;
    };
    for (const Case& c : {Case{"0", false}, Case{"1033", true}}) {
        SCOPED_TRACE(c.language);
        ModuleFolder m;
        std::filesystem::create_directories(m.dir.path() + "lang");
        for (const char* name : {"vx7srvchs.lang", "vx7srven.lang"})
            std::filesystem::copy_file(std::string(VX_SOURCE_DIR) + "/lang/" + name,
                                       m.dir.path() + "lang/" + name);
        m.dir.Write("blocker", "a file, not a folder");
        EXPECT_EQ(m.Run(std::string("export-to ") + c.language), "export-to:0\n");
        std::vector<std::u16string> failures;
        for (const auto& r : m.LogRecords())
            if (r.second.find(u"blocker/out.pdf") != std::u16string::npos)
                failures.push_back(r.second);
        ASSERT_FALSE(failures.empty()) << "the failed export was not logged";
        for (const auto& f : failures) EXPECT_EQ(hasCjk(f), !c.english) << marvane::Utf16ToUtf8(f);
        const auto records = m.LogRecords();
        int steps = 0;
        for (const auto& r : records)
            steps += r.second.rfind(c.english ? u"Export task 'PDF' " : u"导出任务 'PDF' ", 0) == 0;
        EXPECT_EQ(steps, 1) << "the export's step record";
        if (!c.english) continue;
        for (size_t i = 1; i < records.size(); ++i) {
            EXPECT_FALSE(hasCjk(records[i].first)) << marvane::Utf16ToUtf8(records[i].first);
            EXPECT_FALSE(hasCjk(records[i].second)) << marvane::Utf16ToUtf8(records[i].second);
        }
    }
}

// Without a print server each printing member fails on its own, in the log under its own
// context, and the report stays usable; a loop job cannot go on without being started.
TEST(ServerModule, PrintingWithoutAPrinterFailsMemberByMember) {
    ModuleFolder m;
    std::filesystem::create_directories(m.dir.path() + "lang");
    std::filesystem::copy_file(std::string(VX_SOURCE_DIR) + "/lang/vx7srvchs.lang",
                               m.dir.path() + "lang/vx7srvchs.lang");
    EXPECT_EQ(m.Run("print create"), "print:0\ncreate:ok\n");
    std::vector<std::string> records;
    for (const auto& r : m.LogRecords()) records.push_back(marvane::Utf16ToUtf8(r.second));
    auto count = [&](const std::string& part) {
        int n = 0;
        for (const auto& r : records) n += r.find(part) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("Report::LoopPrint"), 1);
    EXPECT_EQ(count("Report::EndLoopPrint"), 1);
    EXPECT_EQ(count("BeginLoopPrint starts"), 2);
    // Print, PrintEx and BeginLoopPrint find no printer: each says so once, in the log's words.
    EXPECT_EQ(count("打印机"), 3) << ::testing::PrintToString(records);
}

// Credentials given to a report never reach the log, also when what holds them fails.
TEST(ServerModule, SecretsStayOutOfTheLog) {
    ModuleFolder m;
    m.dir.Write("lang/vx7srvchs.lang", kChinese);
    EXPECT_EQ(m.Run("secrets"), "secrets:0\n");
    const std::string log = m.dir.Read("log/vxsrv.log");
    EXPECT_NE(log.find("127.0.0.1"), std::string::npos) << log;  // the failure was logged
    EXPECT_EQ(log.find("Hunter2Secret"), std::string::npos) << log;
}

TEST(ServerModuleThreads, ManyThreadsCreatingFirstStartTheModuleOnce) {
    ModuleFolder m;
    m.dir.Write("lang/vx7srvchs.lang", kChinese);
    EXPECT_EQ(m.Run("threads 24"), "threads:24\n");
    int starts = 0;
    for (const auto& r : m.LogRecords()) starts += r.second.rfind(u"chs start:", 0) == 0;
    EXPECT_EQ(starts, 1);
}

// The libraries that only some reports need are opened on first use, each by the first call that
// needs it: a report without scripts, web addresses, printing, pictures, encryption, workbooks,
// databases, two-dimensional barcodes, sorted texts or a locale of its own exports with none of
// them mapped.
const std::string kFixtures = std::string(VX_FIXTURES_DIR) + "/server/";
const std::string kScriptedExport =
    "export '" + kFixtures + "scripted.json' '" + kFixtures + "scripted.xml' s.pdf";
// A folder with the shipped language file.
void ShipLanguage(const ModuleFolder& m) {
    std::filesystem::create_directories(m.dir.path() + "lang");
    std::filesystem::copy_file(std::string(VX_SOURCE_DIR) + "/lang/vx7srvchs.lang",
                               m.dir.path() + "lang/vx7srvchs.lang");
}
const std::string kWorkbookExport = "export '" + std::string(VX_SOURCE_DIR) + "/samples/orders.vxf' '" +
                                    std::string(VX_SOURCE_DIR) + "/samples/orders.xml' p.xlsx";
// A report with a TIFF picture (its template is written by PictureTemplate).
const std::string kPictureExport =
    "export picture.json '" + kFixtures + "scripted.xml' t.pdf";
void PictureTemplate(const ModuleFolder& m) {
    m.dir.Write("picture.json", R"({"Version":"7.0.0.0","PageHeader":{"Height":2,"Control":[
        {"Type":"PictureBox","Name":"Red","Width":2,"Height":2,"ImageFile":")" +
                                    kFixtures + R"(red.tif"}]}})");
}
const std::string kPlainExport = "export '" + std::string(VX_SOURCE_DIR) + "/samples/orders.vxf' '" +
                                 std::string(VX_SOURCE_DIR) + "/samples/orders.xml' p.pdf";
// The same report as PNG images, one a page: drawn with cairo.
const std::string kImageExport = "export '" + std::string(VX_SOURCE_DIR) + "/samples/orders.vxf' '" +
                                 std::string(VX_SOURCE_DIR) + "/samples/orders.xml' i.png";
// A report with a QR Code and a Data Matrix symbol, one with a JPEG and a GIF picture, and one
// whose detail grid reads a SQLite database through the driver manager and the SQLite driver
// (written by OccasionalTemplates).
const std::string kBarcodeExport = "export barcodes.json '" + kFixtures + "scripted.xml' b.pdf";
const std::string kCodecExport = "export codecs.json '" + kFixtures + "scripted.xml' c.pdf";
const std::string kDatabaseExport = "export database.json - d.pdf";
// Texts sorted by the collation, and an amount whose separators are the locale's (written by
// SortedTemplate).
const std::string kSortedExport = "export sorted.json sorted.xml o.pdf";
void SortedTemplate(const ModuleFolder& m) {
    m.dir.Write("sorted.json", R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
        "DetailGrid":{"Recordset":{"SortFields":"Item","Field":[{"Name":"Item"},
          {"Name":"Amount","Type":"Float","Format":"#,##0.00"}]},
        "Column":[{"Name":"Item","Width":4},{"Name":"Amount","Width":4}],
        "ColumnContent":{"Height":0.6,"ColumnContentCell":[{"Column":"Item","DataField":"Item"},
          {"Column":"Amount","DataField":"Amount"}]}}})");
    m.dir.Write("sorted.xml",
                "<xml>\n<row><Item>Zebra</Item><Amount>1234.5</Amount></row>\n"
                "<row><Item>apple</Item><Amount>2</Amount></row>\n"
                "<row><Item>\xC3\x84rger</Item><Amount>3</Amount></row>\n</xml>\n");
}
// The page's words, one blank between each two.
std::string PageText(const ModuleFolder& m, const std::string& pdf) {
    std::istringstream text(testutil::RunCommand("pdftotext '" + m.dir.path() + pdf + "' -"));
    std::string words, word;
    while (text >> word) words += (words.empty() ? "" : " ") + word;
    return words;
}
// A text in a font with CFF outlines, whose program HarfBuzz's subsetter makes.
const std::string kCffExport = "export cff.json - f.pdf";
void CffTemplate(const ModuleFolder& m) {
    m.dir.Write("cff.json", R"({"Version":"7.0.0.0","ReportHeader":[{"Height":2,"Control":[
        {"Type":"StaticBox","Name":"T","Width":10,"Height":1.5,
         "Font":{"Name":"Inconsolata","Point":12},"Text":"Subset 42"}]}]})");
}
void OccasionalTemplates(const ModuleFolder& m) {
    m.dir.Write("barcodes.json", R"({"Version":"7.0.0.0","ReportHeader":[{"Height":4,"Control":[
        {"Type":"Barcode","Name":"Qr","Width":3,"Height":3,"BarcodeType":"QRCode",
         "CaptionPosition":"None","Text":"Hello QR 123"},
        {"Type":"Barcode","Name":"Dm","Left":4.5,"Width":3,"Height":3,"BarcodeType":"DataMatrix",
         "CaptionPosition":"None","Text":"Hello DM 123"}]}]})");
    m.dir.Write("codecs.json", R"({"Version":"7.0.0.0","PageHeader":{"Height":2,"Control":[
        {"Type":"PictureBox","Name":"Green","Width":2,"Height":2,"ImageFile":")" +
                                   kFixtures + R"(green.jpg"},
        {"Type":"PictureBox","Name":"Blue","Left":3,"Width":2,"Height":2,"ImageFile":")" +
                                   kFixtures + R"(blue.gif"}]}})");
    m.dir.Write("database.json",
                R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},)"
                R"("DetailGrid":{"Recordset":{"ConnectionString":"DRIVER=SQLite3;Database=)" +
                    m.dir.path() +
                    R"(fruit.db","QuerySQL":"SELECT name FROM fruit ORDER BY name",)"
                    R"("Field":[{"Name":"name"}]},"Column":[{"Name":"Name","Width":4}],)"
                    R"("ColumnContent":{"ColumnContentCell":[{"Column":"Name","DataField":"name"}]}}})");
    CffTemplate(m);
    int status = -1;
    testutil::RunCommand("sqlite3 '" + m.dir.path() +
                             "fruit.db' \"CREATE TABLE fruit(name VARCHAR(20)); INSERT INTO fruit "
                             "VALUES('quince'), ('damson');\"",
                         &status);
    ASSERT_EQ(status, 0);
}

TEST(ServerModule, LibrariesOfOccasionalFeaturesAreLoadedOnFirstUse) {
    struct Case {
        std::string commands;
        std::string tail;  // how the probe's output ends
        std::string environment = "LC_ALL=C.UTF-8 ";
    };
    const Case kCases[] = {
        // A PDF is written without cairo (nor the X11 libraries it brings).
        {"mapped create " + kPlainExport + " mapped", "create:ok\nexport:1\nmapped:\n"},
        {kImageExport + " mapped", "export:1\nmapped:cairo,x11\n"},
        // JavaScriptCore links libicui18n itself.
        {kScriptedExport + " mapped", "export:1\nmapped:javascriptcore,icui18n\n"},
        // A picture in a PDF is keyed by its SHA-256 digest; libtiff brings libjpeg for its JPEG
        // codec.
        {kPictureExport + " mapped", "export:1\nmapped:tiff,crypto,jpeg\n"},
        // The sheet's page set-up asks the printer system for the paper; libxlsxwriter needs
        // libcrypto.
        {kWorkbookExport + " mapped", "export:1\nmapped:cups,crypto,xlsxwriter\n"},
        // Nothing listens on the discard port: the load fails after libcurl has been opened.
        // (libcurl brings libcrypto for its TLS.)
        {"url http://127.0.0.1:9/data.xml mapped", "url:0\nmapped:curl,crypto\n"},
        {"print mapped", "print:0\nmapped:cups\n"},
        {kBarcodeExport + " mapped", "export:1\nmapped:dmtx,qrcodegen\n"},
        {kCodecExport + " mapped", "export:1\nmapped:crypto,jpeg,gif\n"},
        {kDatabaseExport + " mapped", "export:1\nmapped:odbc,ltdl\n"},
        {kCffExport + " mapped", "export:1\nmapped:hbsubset\n"},
        // The collation orders the texts also in the C locale; a locale other than C's reads its
        // settings from ICU's data (which needs no locale of the C library).
        {kSortedExport + " mapped", "export:1\nmapped:icui18n\n"},
        {"mapped create mapped", "mapped:\ncreate:ok\nmapped:icui18n\n", "LC_ALL=de_DE.UTF-8 "},
        {kSortedExport + " mapped", "export:1\nmapped:icui18n\n", "LC_ALL=de_DE.UTF-8 "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.commands);
        ModuleFolder m(true);
        ShipLanguage(m);
        PictureTemplate(m);
        OccasionalTemplates(m);
        SortedTemplate(m);
        m.environment = c.environment;
        const std::string out = m.Run(c.commands);
        EXPECT_TRUE(out.starts_with("mapped:\n") || !c.commands.starts_with("mapped")) << out;
        ASSERT_TRUE(out.ends_with(c.tail)) << out;
        if (c.commands == kWorkbookExport + " mapped") {
            // A zip package whose sheet holds the sample's first customer.
            const std::string sheet = testutil::RunCommand(
                "unzip -p '" + m.dir.path() + "p.xlsx' xl/sharedStrings.xml xl/worksheets/sheet1.xml");
            EXPECT_NE(sheet.find("Acme Tools"), std::string::npos) << sheet;
        }
        if (c.commands == kImageExport + " mapped") {
            // Both pages, as PNG images of a page each.
            const std::string kinds = testutil::RunCommand(
                "cd '" + m.dir.path() + "' && file -b i.png i_1.png && ls i*.png");
            EXPECT_EQ(kinds,
                      "PNG image data, 794 x 1123, 8-bit/color RGB, non-interlaced\n"
                      "PNG image data, 794 x 1123, 8-bit/color RGB, non-interlaced\n"
                      "i.png\ni_1.png\n")
                << kinds;
        }
        if (c.commands == kCffExport + " mapped") {
            // The text's font is embedded as a CFF program of the glyphs it shows.
            const std::string fonts = testutil::RunCommand("pdffonts '" + m.dir.path() + "f.pdf'");
            EXPECT_NE(fonts.find("Inconsolata"), std::string::npos) << fonts;
            EXPECT_NE(fonts.find("CID Type 0C"), std::string::npos) << fonts;
            EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;
            const std::string text = testutil::RunCommand("pdftotext '" + m.dir.path() + "f.pdf' -");
            EXPECT_NE(text.find("Subset 42"), std::string::npos) << text;
        }
        if (c.commands == kPictureExport + " mapped") {
            // The TIFF picture was read: the page holds it, 4 by 4 pixels.
            const std::string list = testutil::RunCommand("pdfimages -list '" + m.dir.path() + "t.pdf'");
            EXPECT_NE(list.find("     4     4  rgb"), std::string::npos) << list;
        }
        if (c.commands == kScriptedExport + " mapped") {
            const std::string text = testutil::RunCommand("pdftotext '" + m.dir.path() + "s.pdf' -");
            EXPECT_NE(text.find("Scripted 42"), std::string::npos) << text;
        }
        if (c.commands == kBarcodeExport + " mapped") {
            // Both symbols read back from the page as drawn.
            const std::string page = m.dir.path() + "b";
            testutil::RunCommand("pdftoppm -r 150 -png -singlefile '" + page + ".pdf' '" + page + "'");
            EXPECT_EQ(testutil::RunCommand("zbarimg -q '" + page + ".png' 2>/dev/null"),
                      "QR-Code:Hello QR 123\n");
            EXPECT_EQ(testutil::RunCommand("dmtxread -N1 '" + page + ".png' 2>/dev/null"),
                      "Hello DM 123");
        }
        if (c.commands == kCodecExport + " mapped") {
            // Both pictures were read: the page holds them, 6 by 6 and 5 by 5 pixels.
            const std::string list = testutil::RunCommand("pdfimages -list '" + m.dir.path() + "c.pdf'");
            EXPECT_NE(list.find("     6     6  rgb"), std::string::npos) << list;
            EXPECT_NE(list.find("     5     5  rgb"), std::string::npos) << list;
        }
        if (c.commands == kSortedExport + " mapped") {
            const bool german = c.environment.find("de_DE") != std::string::npos;
            EXPECT_EQ(PageText(m, "o.pdf"), german ? "apple 2,00 Ärger 3,00 Zebra 1.234,50"
                                                   : "apple 2.00 Ärger 3.00 Zebra 1,234.50");
        }
        if (c.commands == kDatabaseExport + " mapped") {
            const std::string text = testutil::RunCommand("pdftotext '" + m.dir.path() + "d.pdf' -");
            const size_t damson = text.find("damson"), quince = text.find("quince");
            EXPECT_NE(quince, std::string::npos) << text;
            EXPECT_LT(damson, quince) << text;
        }
    }
}

// Without the script module a scripted report says once that it cannot run scripts, with the
// module's path and the loader's reason, and exports as if it had none; other reports export.
TEST(ServerModule, WithoutTheScriptModuleScriptsFailOnceAndReportsStillExport) {
    ModuleFolder m;
    ShipLanguage(m);
    EXPECT_EQ(m.Run(kScriptedExport + " " + kScriptedExport + " " + kPlainExport + " mapped"),
              "export:1\nexport:1\nexport:1\nmapped:\n");
    const std::string text = testutil::RunCommand("pdftotext '" + m.dir.path() + "s.pdf' -");
    EXPECT_NE(text.find("Not scripted"), std::string::npos) << text;
    EXPECT_TRUE(m.dir.Exists("p.pdf"));
    const std::vector<std::string> said = m.LoadFailures();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("The script module (JavaScriptCore) could not be loaded (" +
                                    m.dir.path() + "libvxjsc.so): "))
        << said[0];
    EXPECT_NE(said[0].find("No such file"), std::string::npos) << said[0];
}

// Without HarfBuzz's subsetter (a file the loader cannot read stands in for it) the failure is
// said once, naming the library and the reason; a CFF font's text is written in another font and
// the other reports export.
TEST(ServerModule, WithoutTheSubsetterCffTextFallsBackAndTheFailureIsSaidOnce) {
    ModuleFolder m;
    ShipLanguage(m);
    CffTemplate(m);
    m.dir.Write("stand-in/libharfbuzz-subset.so.0", "");
    m.environment = "LD_LIBRARY_PATH='" + m.dir.path() + "stand-in' ";
    EXPECT_EQ(m.Run(kCffExport + " " + kCffExport + " " + kPlainExport),
              "export:1\nexport:1\nexport:1\n");
    const std::string text = testutil::RunCommand("pdftotext '" + m.dir.path() + "f.pdf' -");
    EXPECT_NE(text.find("Subset 42"), std::string::npos) << text;
    const std::string fonts = testutil::RunCommand("pdffonts '" + m.dir.path() + "f.pdf'");
    EXPECT_EQ(fonts.find("Type 0C"), std::string::npos) << fonts;
    EXPECT_TRUE(m.dir.Exists("p.pdf"));
    const std::vector<std::string> said = m.LoadFailures();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with(
        "libharfbuzz-subset could not be loaded (libharfbuzz-subset.so.0): " + m.dir.path() +
        "stand-in/libharfbuzz-subset.so.0: "))
        << said[0];
}

// Without libicui18n (a file the loader cannot read stands in for it) the failure is said once,
// naming the library and the reason; texts sort by their units without regard to case, a locale
// other than C's has the C locale's settings, and the reports export. In the C locale the first
// sort meets the failure and the log has it; another locale meets it while the module starts,
// before the log is ready, and standard error has it.
TEST(ServerModule, WithoutIcuI18nLocalesAreClassicAndTextsSortByUnits) {
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        ModuleFolder m;
        ShipLanguage(m);
        SortedTemplate(m);
        m.dir.Write("stand-in/libicui18n.so.72", "");
        m.environment =
            "LC_ALL=" + std::string(locale) + " LD_LIBRARY_PATH='" + m.dir.path() + "stand-in' ";
        const std::string said = "ICU's libicui18n could not be loaded (libicui18n.so.72): " +
                                 m.dir.path() + "stand-in/libicui18n.so.72: file too short";
        const bool atStart = std::string(locale) != "C.UTF-8";
        EXPECT_EQ(m.Run(kSortedExport + " " + kPlainExport + " " + kSortedExport),
                  (atStart ? said + "\n" : "") + "export:1\nexport:1\nexport:1\n");
        EXPECT_EQ(PageText(m, "o.pdf"), "apple 2.00 Zebra 1,234.50 Ärger 3.00");
        EXPECT_TRUE(m.dir.Exists("p.pdf"));
        const std::vector<std::string> logged = m.LoadFailures();
        EXPECT_EQ(logged, atStart ? std::vector<std::string>{} : std::vector<std::string>{said});
    }
}

const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kSerifExport =
    "export '" + kFixtures + "serif.json' '" + kFixtures + "scripted.xml' ";

// The probe reads a font configuration of the folder's own, which names one folder, "fonts/",
// holding copies of `files`.
void OwnFonts(ModuleFolder& m, const std::vector<std::string>& files) {
    const std::string dir = m.dir.path();
    std::filesystem::create_directories(dir + "fonts");
    for (const std::string& file : files)
        std::filesystem::copy_file(file,
                                   dir + "fonts/" + std::filesystem::path(file).filename().string());
    m.dir.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + dir +
                                  "fonts</dir>\n<cachedir>" + dir + "fontcache</cachedir>\n</fontconfig>\n");
    m.environment = "FONTCONFIG_FILE='" + dir + "fonts.conf' ";
}

// What pdffonts says of a file of the folder.
std::string FontsOf(const ModuleFolder& m, const std::string& pdf) {
    return testutil::RunCommand("pdffonts '" + m.dir.path() + pdf + "'");
}

// A report sees the fonts installed when it is made: the process reads the fonts again when a
// folder of its font configuration changed. The configuration names one folder, which holds
// only Liberation Sans at first: the serif template falls back to it; after DejaVu Serif was
// copied into the folder, the next report of the same process sets its text in DejaVu Serif.
TEST(ServerModule, FontsAddedBetweenTwoReportsAreUsedByTheSecond) {
    ModuleFolder m;
    ShipLanguage(m);
    const std::string dir = m.dir.path();
    OwnFonts(m, {kLiberationSans});
    const std::string serif = kSerifExport;
    EXPECT_EQ(m.Run(serif + "before.pdf copy /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf "
                            "fonts/DejaVuSerif.ttf " + serif + "after.pdf " + serif + "again.pdf"),
              "export:1\ncopy:ok\nexport:1\nexport:1\n");
    struct Case {
        const char* pdf;
        const char* font;  // the face the text is set in
    };
    for (const Case& c : {Case{"before.pdf", "LiberationSans"}, Case{"after.pdf", "DejaVuSerif"},
                          Case{"again.pdf", "DejaVuSerif"}}) {
        SCOPED_TRACE(c.pdf);
        const std::string fonts = testutil::RunCommand("pdffonts '" + dir + c.pdf + "'");
        EXPECT_NE(fonts.find(c.font), std::string::npos) << fonts;
        EXPECT_EQ(fonts.find(c.font[0] == 'L' ? "DejaVu" : "Liberation"), std::string::npos)
            << fonts;
        EXPECT_NE(testutil::RunCommand("pdftotext '" + dir + c.pdf + "' -").find("Set in a serif face"),
                  std::string::npos);
    }
}

// The system's fonts are read when a report first needs one, not when the module starts: a
// report's font read right after it was made is the default font of the configuration, and a
// template's DejaVu Sans, missing here, falls back to the configuration's only face.
TEST(ServerModule, TheFirstFontQuestionFindsTheSystemFonts) {
    ModuleFolder m;
    ShipLanguage(m);
    OwnFonts(m, {kLiberationSans});
    EXPECT_EQ(m.Run("font " + kPlainExport), "font:Liberation Sans\nexport:1\n");
    const std::string fonts = FontsOf(m, "p.pdf");
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
}

// Reports that export right after their template and data loads, on several threads at once,
// all wait for the one reading of the system's fonts that the first load started, and find the
// template's serif face in it.
TEST(ServerModuleThreads, ReportsExportedRightAfterLoadingFindTheirFonts) {
    ModuleFolder m;
    ShipLanguage(m);
    OwnFonts(m, {kLiberationSans, kDejaVuSerif});
    EXPECT_EQ(m.Run("exports 4 '" + kFixtures + "serif.json' '" + kFixtures + "scripted.xml' t"),
              "exports:4\n");
    for (int t = 0; t < 4; ++t) {
        const std::string pdf = "t" + std::to_string(t) + ".pdf";
        SCOPED_TRACE(pdf);
        const std::string fonts = FontsOf(m, pdf);
        EXPECT_NE(fonts.find("DejaVuSerif"), std::string::npos) << fonts;
        EXPECT_EQ(fonts.find("Liberation"), std::string::npos) << fonts;
        EXPECT_NE(testutil::RunCommand("pdftotext '" + m.dir.path() + pdf + "' -")
                      .find("Set in a serif face"),
                  std::string::npos);
    }
}

// Without a usable font the module starts, and the first report that needs a font says so in
// the log, once, however many fonts it asks for; its export fails. A font put in place
// afterwards is found by the next report of the same process.
TEST(ServerModule, NoUsableFontIsReportedOnceAndTheNextReportTriesAgain) {
    ModuleFolder m;
    ShipLanguage(m);
    OwnFonts(m, {});
    EXPECT_EQ(m.Run(kSerifExport + "none.pdf copy " + kLiberationSans +
                    " fonts/LiberationSans.ttf " + kSerifExport + "after.pdf"),
              "export:0\ncopy:ok\nexport:1\n");
    EXPECT_EQ(m.CountRecords(marvane::Utf8ToUtf16("The default font file path '" + m.dir.path() +
                                                  "fonts/' was not found.")),
              1);
    const std::string fonts = FontsOf(m, "after.pdf");
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
}

}  // namespace
