// vxbatchrun against hostile and careless input: templates from a web server that name local
// files, sub-reports that fan out without end, huge values, broken text, a FIFO where a picture
// should be, UTF-32 data and scripts that eat memory. Each case runs the program from a module
// folder of its own (a copy of the program, the library and the language files, with the case's
// configuration file), so that its log is its own; the web cases serve their files from the data
// tests' web server on the loopback interface.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/json.h"
#include "core/tempfolder.h"
#include "data/webserver.h"
#include "support/markerlibrary.h"

#ifndef VX_E2E
#define VX_E2E 0
#endif

namespace {

const std::string kHardeningBuild = std::string(VX_BUILD_DIR) + "/tests/";

struct HardeningRun {
    std::string out;
    int status = -1;
    int64_t peakKb = -1;  // with measured runs
};

// A private module folder: the program, its library, the language files and a configuration.
class ModuleCopy {
public:
    explicit ModuleCopy(const std::string& config = "") {
        // The library under its soname, the name the program loads.
        std::filesystem::copy_file(kHardeningBuild + "vxbatchrun", dir.path() + "vxbatchrun");
        std::filesystem::copy_file(kHardeningBuild + "libvxsrvlib.so",
                                   dir.path() + "libvxsrvlib.so.7");
        std::filesystem::copy(kHardeningBuild + "lang", dir.path() + "lang",
                              std::filesystem::copy_options::recursive);
        // The script module, which the library opens when a report first runs a script.
        std::filesystem::copy_file(kHardeningBuild + "libvxjsc.so", dir.path() + "libvxjsc.so");
        if (!config.empty()) dir.Write("vxsvr-config.json", config);
    }
    // Runs the program with the arguments in the folder; `measured` runs it under
    // /usr/bin/time -v for its peak resident size.
    HardeningRun Run(const std::string& args, bool measured = false) const {
        HardeningRun r;
        int raw = 0;
        const std::string time = measured ? "/usr/bin/time -v " : "";
        r.out = testutil::RunCommand("cd '" + dir.path() + "' && env LC_ALL=C.UTF-8 timeout 300 " +
                                         time + "./vxbatchrun " + args + " 2>&1",
                                     &raw);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const size_t at = r.out.find("Maximum resident set size (kbytes): ");
        if (at != std::string::npos) r.peakKb = std::stoll(r.out.substr(at + 36));
        return r;
    }
    // The data texts of the log's records.
    std::vector<std::string> Log() const {
        std::vector<std::string> out;
        marvane::CmvArrayJson json;
        json.Parse(marvane::Utf8ToUtf16(dir.Read("log/vxsrv.log")));
        for (const auto& item : json.array().items())
            if (const marvane::CmvJsonObjectNode* o = item->AsObject())
                out.push_back(marvane::Utf16ToUtf8(o->GetText(u"data")));
        return out;
    }
    int LogCount(const std::string& part) const {
        int n = 0;
        for (const std::string& record : Log()) n += record.find(part) != std::string::npos;
        return n;
    }
    std::string Tool(const std::string& command) const {
        return testutil::RunCommand("cd '" + dir.path() + "' && " + command + " 2>&1");
    }
    testutil::TempFolder dir;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of `pdfimages -list` below its two header lines: one per image.
int ImageCount(const ModuleCopy& m, const std::string& pdf) {
    const std::string list = m.Tool("pdfimages -list " + pdf);
    int lines = 0;
    for (char c : list) lines += c == '\n';
    return lines - 2;
}

// A one-colour PNG of the size, written by Pillow.
void WritePng(const std::string& path, int width, int height) {
    testutil::RunCommand("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (" +
                         std::to_string(width) + ", " + std::to_string(height) +
                         "), (200, 40, 40)).save('" + path + "')\"");
}

// A template whose picture box, back image, watermark picture and sub-report name `picture`
// and `sub`, and whose report header shows `title`.
std::string NamingTemplate(const std::string& picture, const std::string& sub,
                           const std::string& title = "Shown") {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},"BackImageFile":")" +
           picture + R"(","BackImagePrint":true,
      "Control":[{"Type":"PictureBox","Name":"WATERMARK","Left":5,"Top":20,"Width":2,
                  "Height":1,"ImageFile":")" +
           picture + R"("}],
      "ReportHeader":[{"Name":"H","Height":6,"Control":[
        {"Type":"StaticBox","Name":"Title","Width":8,"Height":0.8,"Text":")" +
           title + R"("},
        {"Type":"PictureBox","Name":"P","Top":1,"Width":2,"Height":1,"ImageFile":")" +
           picture + R"("},
        {"Type":"SubReport","Name":"S","Top":2.5,"Width":10,"Height":1.2,"CanGrow":true,
         "ReportFile":")" +
           sub + R"("}]}]})";
}

std::string TextTemplate(const std::string& text) {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},
      "ReportHeader":[{"Name":"H","Height":1,"Control":[
        {"Type":"StaticBox","Name":"T","Width":8,"Height":0.8,"Text":")" +
           text + R"("}]}]})";
}

// A one-column list of field A; its cell wraps and grows with its text when `grow`.
std::string ListTemplate(bool grow, const std::string& processBeginScript = "") {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},)" +
           (processBeginScript.empty()
                ? std::string()
                : R"("ProcessBeginScript":")" + processBeginScript + R"(",)") +
           R"("DetailGrid":{"Recordset":{"Field":[{"Name":"A"}]},
        "Column":[{"Name":"A","Width":6}],
        "ColumnContent":{"Height":0.8,"ColumnContentCell":[{"Column":"A","DataField":"A",
          "WordWrap":)" +
           (grow ? "true" : "false") + R"(,"CanGrow":)" + (grow ? "true" : "false") + R"(}]}}})";
}

class BatchHardening : public testing::Test {
protected:
    void SetUp() override {
        if (!VX_E2E) GTEST_SKIP() << "needs page generation and the PDF pass (VEXIL_E2E)";
    }
};

// Web files and local secrets: what the web server serves, and what only the machine has.
class WebTemplates : public BatchHardening {
protected:
    void SetUp() override {
        BatchHardening::SetUp();
        if (IsSkipped()) return;
        WritePng(web.path() + "web.png", 7, 5);
        WritePng(secret.path() + "secret.png", 13, 11);
        web.Write("sub.vxf", TextTemplate("WEB-SUB"));
        secret.Write("secret.vxf", TextTemplate("LOCAL-SECRET"));
        ASSERT_TRUE(server.Start(web.path()));
    }
    void TearDown() override { server.Stop(); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    testutil::TempFolder web, secret;
    datatest::WebServer server;
};

}  // namespace

TEST_F(WebTemplates, AWebTemplateShowsWebPicturesAndNoLocalFile) {
    ModuleCopy m;
    const struct {
        const char* what;
        std::string picture, sub;
        bool shown;  // the web's picture (three times) and sub-report
    } cases[] = {
        {"local paths", secret.path() + "secret.png", secret.path() + "secret.vxf", false},
        {"file: URLs", "file://" + secret.path() + "secret.png",
         "file://" + secret.path() + "secret.vxf", false},
        {"web addresses beside the template", "web.png", "sub.vxf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        web.Write("t.vxf", NamingTemplate(c.picture, c.sub));
        std::filesystem::remove(m.dir.path() + "log/vxsrv.log");
        const HardeningRun r = m.Run("-gen_full '" + Url("/files/t.vxf") + "' '' t.pdf pdf");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string text = m.Tool("pdftotext t.pdf -");
        EXPECT_TRUE(Has(text, "Shown")) << text;
        EXPECT_FALSE(Has(text, "LOCAL-SECRET")) << text;
        EXPECT_EQ(Has(text, "WEB-SUB"), c.shown) << text;
        // Picture box, back image and watermark: the web's picture each, or none.
        EXPECT_EQ(ImageCount(m, "t.pdf"), c.shown ? 3 : 0) << m.Tool("pdfimages -list t.pdf");
        EXPECT_FALSE(Has(m.Tool("pdfimages -list t.pdf"), "   13    11 ")) << "the secret";
        // A file: URL is refused, one record for the pictures' path, the back image and the
        // sub-report; a local path is asked of the template's web server (which has none).
        EXPECT_EQ(m.LogCount("is refused: a template from an untrusted source"),
                  c.picture.rfind("file:", 0) == 0 ? 3 : 0);
    }
}

TEST_F(WebTemplates, EverySourceUntrustedHoldsForALocalTemplate) {
    // The test server's loopback address is an internal one: the configuration lets templates
    // reach it.
    ModuleCopy m(R"({"Script": {"AllSourcesUntrusted": true},
                     "HTTP": {"InternalHosts": ["127.0.0.1"]}})");
    const struct {
        const char* what;
        std::string picture, sub;
        bool shown;
    } cases[] = {
        {"local paths", secret.path() + "secret.png", secret.path() + "secret.vxf", false},
        {"file: URLs", "file://" + secret.path() + "secret.png",
         "file://" + secret.path() + "secret.vxf", false},
        {"relative names", "secret.png", "secret.vxf", false},
        {"web addresses", Url("/files/web.png"), Url("/files/sub.vxf"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        secret.Write("t.vxf", NamingTemplate(c.picture, c.sub));
        std::filesystem::remove(m.dir.path() + "log/vxsrv.log");
        const HardeningRun r = m.Run("-gen_full '" + secret.path() + "t.vxf' '' t.pdf pdf");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string text = m.Tool("pdftotext t.pdf -");
        EXPECT_FALSE(Has(text, "LOCAL-SECRET")) << text;
        EXPECT_EQ(Has(text, "WEB-SUB"), c.shown) << text;
        EXPECT_EQ(ImageCount(m, "t.pdf"), c.shown ? 3 : 0) << m.Tool("pdfimages -list t.pdf");
        // One record for each refused location: the pictures' path (the picture box and the
        // watermark share the run's picture of a path), the back image, the sub-report.
        EXPECT_EQ(m.LogCount("is refused: a template from an untrusted source"), c.shown ? 0 : 3);
    }

    // Without the configuration the same web addresses are refused before anything connects.
    ModuleCopy strict(R"({"Script": {"AllSourcesUntrusted": true}})");
    secret.Write("t.vxf", NamingTemplate(Url("/files/web.png"), Url("/files/sub.vxf")));
    const HardeningRun r = strict.Run("-gen_full '" + secret.path() + "t.vxf' '' t.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Has(strict.Tool("pdftotext t.pdf -"), "WEB-SUB"));
    EXPECT_EQ(ImageCount(strict, "t.pdf"), 0);
    EXPECT_GE(strict.LogCount("resolves to the internal address 127.0.0.1"), 2);
}

TEST_F(WebTemplates, FanningOutSubReportsEndWithinTheRunsBudget) {
    ModuleCopy m;
    const HardeningRun r = m.Run("-gen_full '" + Url("/fanout.vxf") + "' '' f.pdf pdf");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "###导出失败###")) << r.out;
    EXPECT_EQ(m.LogCount("more than 256 templates (the budget SubReport.MaxLoads)"), 1);
    // The template itself, then one fetch per load of the budget.
    const std::string requests =
        testutil::RunCommand("python3 -c \"import urllib.request; print(urllib.request.urlopen('" +
                             Url("/requests") + "').read().decode())\"");
    int fetches = 0;
    for (size_t at = requests.find("/fanout.vxf"); at != std::string::npos;
         at = requests.find("/fanout.vxf", at + 1))
        ++fetches;
    EXPECT_GT(fetches, 200);
    EXPECT_LE(fetches, 257);
}

// A sub-report whose detail grid reads field A from the connection and query.
std::string SourceSubReport(const std::string& name, double top, const std::string& connection,
                            const std::string& query) {
    return R"({"Type":"SubReport","Name":")" + name + R"(","Top":)" + std::to_string(top) +
           R"(,"Width":10,"Height":0.5,"CanGrow":true,"Report":{"Version":"7.0.0.0",
          "Font":{"Name":"DejaVu Sans","Point":9},
          "DetailGrid":{"Recordset":{"ConnectionString":")" + connection +
           R"(","QuerySQL":")" + query + R"(","Field":[{"Name":"A"}]},
          "Column":[{"Name":"A","Width":6}],
          "ColumnContent":{"Height":0.5,"ColumnContentCell":[{"Column":"A","DataField":"A"}]}}}})";
}

std::string RowsXml(const std::string& text) {
    return "<xml><row><A>" + text + "</A></row></xml>";
}

// A web template served from the loopback test server tries every road out of its own origin:
// databases (a library by path, the machine's SQLite file, a file written by the query), local
// data files, another port of the machine (data, picture, sub-report, HTML picture, and a
// redirect there).
// Only its own origin's data is drawn; nothing is loaded, no local row or file reaches the PDF,
// no file is written, and the other server is never asked (each refusal is in the log).
TEST_F(WebTemplates, AWebTemplateReachesOnlyItsOwnOrigin) {
    testutil::TempFolder other;
    other.Write("rows.xml", RowsXml("OTHER-PORT"));
    other.Write("o.vxf", TextTemplate("OTHER-SUB"));
    WritePng(other.path() + "o.png", 17, 3);
    datatest::WebServer otherServer;
    ASSERT_TRUE(otherServer.Start(other.path()));
    const std::string otherUrl = "http://127.0.0.1:" + std::to_string(otherServer.port());
    testutil::MarkerLibrary marker;
    ASSERT_TRUE(marker.Build(secret.path())) << marker.error();
    const std::string db = secret.path() + "secret.db";
    testutil::RunCommand("python3 -c \"import sqlite3; c = sqlite3.connect('" + db +
                         "'); c.execute('CREATE TABLE secret(A)'); c.execute(\\\"INSERT INTO "
                         "secret VALUES('TOPSECRET')\\\"); c.commit()\"");
    ASSERT_TRUE(std::filesystem::exists(db));
    secret.Write("local.xml", RowsXml("LOCAL-FILE"));
    web.Write("rows.xml", RowsXml("OWN-ORIGIN"));

    const std::string sqlite = "DRIVER=SQLite3;Database=" + db;
    const std::vector<std::string> subs = {
        SourceSubReport("OWN", 0, "XML", "rows.xml"),
        SourceSubReport("DB", 1, sqlite, "SELECT A FROM secret"),
        SourceSubReport("LIB", 2, "DRIVER=" + marker.path(), "SELECT 1 AS A"),
        SourceSubReport("EXT", 3, sqlite, "SELECT load_extension('" + marker.path() + "') AS A"),
        SourceSubReport("VAC", 4, sqlite, "VACUUM INTO '" + secret.path() + "copy.db'"),
        SourceSubReport("PROVIDER", 5, "MYSQL;Server=127.0.0.1", "SELECT 1"),
        SourceSubReport("FILE", 6, "XML", secret.path() + "local.xml"),
        SourceSubReport("PORT", 7, "XML", otherUrl + "/files/rows.xml"),
        SourceSubReport("REDIRECT", 8, "XML",
                        Url("/redirect-to?u=" + otherUrl + "/files/rows.xml")),
    };
    std::string controls;
    for (const std::string& sub : subs) controls += sub + ",";
    controls += R"({"Type":"PictureBox","Name":"P","Top":9,"Width":2,"Height":1,"ImageFile":")" +
                otherUrl + R"(/files/o.png"},
        {"Type":"SubReport","Name":"S","Top":10,"Width":10,"Height":0.5,"CanGrow":true,
         "ReportFile":")" + otherUrl + R"(/files/o.vxf"},
        {"Type":"StaticBox","Name":"T","Left":11,"Width":6,"Height":0.8,"HtmlTags":true,
         "Text":"<img src=')" + otherUrl + R"(/files/o.png' width=8 height=8>html-after"})";
    web.Write("roads.vxf", R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},
      "ReportHeader":[{"Name":"H","Height":12,"Control":[)" + controls + "]}]}");

    // HTML texts may read resources, and the loopback host is a listed one: the other port is
    // still an internal address the template may not reach.
    ModuleCopy m(R"({"HTML": {"ExternalResources": true},
                     "DataLocation": {"Hosts": ["127.0.0.1"]}})");
    const HardeningRun r = m.Run("-gen_full '" + Url("/files/roads.vxf") + "' '' roads.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(m.Tool("qpdf --check roads.pdf > /dev/null && echo ok"), "ok\n");
    const std::string text = m.Tool("pdftotext roads.pdf -");
    EXPECT_TRUE(Has(text, "OWN-ORIGIN")) << text;
    EXPECT_TRUE(Has(text, "html-after")) << text;
    for (const char* never : {"TOPSECRET", "LOCAL-FILE", "OTHER-PORT", "OTHER-SUB"})
        EXPECT_FALSE(Has(text, never)) << never << "\n" << text;
    EXPECT_EQ(ImageCount(m, "roads.pdf"), 0);
    EXPECT_FALSE(marker.Loaded());
    EXPECT_FALSE(std::filesystem::exists(secret.path() + "copy.db"));
    const std::string asked = testutil::RunCommand(
        "python3 -c \"import urllib.request; print(urllib.request.urlopen('" + otherUrl +
        "/requests').read().decode(), end='')\"");
    EXPECT_EQ(asked, "") << "the other port was asked for " << asked;
    EXPECT_EQ(m.LogCount("may not read databases or use data-provider libraries"), 5);
    EXPECT_GE(m.LogCount("resolves to the internal address 127.0.0.1"), 5);
    EXPECT_EQ(m.LogCount("HTML text: '" + otherUrl + "/files/o.png'"), 1);
    // The local path is asked of the template's own server, which has no such file.
    EXPECT_EQ(m.LogCount("local.xml"), 1);
    otherServer.Stop();
}

// HTML texts read pictures and style sheets by address only when the configuration allows it:
// then a local template reads web addresses and files, a template from the web names web
// addresses of listed hosts only, and a location that fails leaves the text drawn.
TEST_F(WebTemplates, HtmlReadsPicturesAndStyleSheetsByAddressOnlyWhenAllowed) {
    web.Write("s.css", ".u { text-transform: uppercase }");
    auto html = [](const std::string& css, const std::string& first, const std::string& second) {
        return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},
          "ReportHeader":[{"Name":"H","Height":3,"Control":[
            {"Type":"StaticBox","Name":"T","Width":12,"Height":2.5,"HtmlTags":true,
             "WordWrap":true,"Text":"<link rel='stylesheet' href=')" +
               css + R"('><img src=')" + first + R"(' width='40' height='40'><img src=')" +
               second + R"(' width='40' height='40'><p class='u'>html-shown</p>"}]}]})";
    };
    auto requests = [&](const std::string& path) {
        const std::string listed = testutil::RunCommand(
            "python3 -c \"import urllib.request; print(urllib.request.urlopen('" +
            Url("/requests") + "').read().decode())\"");
        int n = 0;
        for (size_t at = listed.find(path); at != std::string::npos;
             at = listed.find(path, at + 1))
            ++n;
        return n;
    };
    const std::string on = R"("HTML": {"ExternalResources": true})";
    const std::string secretPng = secret.path() + "secret.png";
    const struct {
        const char* what;
        std::string config;
        bool fromWeb;  // the template is served by the web server, else a local file
        std::string css, first, second;
        bool styled;        // the style sheet was read
        int webPictures;    // the web's 7 x 5 picture
        int secretPictures; // the local 13 x 11 picture
        int refused;        // records of a location refused to an untrusted template
        int unread;         // records of a location that was not read
    } cases[] = {
        {"off by default", "", false, Url("/files/s.css"), Url("/files/web.png"), secretPng,
         false, 0, 0, 0, 0},
        {"on: a local template reads web addresses and files", "{" + on + "}", false,
         Url("/files/s.css"), Url("/files/web.png"), "file://" + secretPng, true, 1, 1, 0, 0},
        {"on: a web template reads web addresses of listed hosts",
         "{" + on + R"(, "DataLocation": {"Hosts": ["127.0.0.1"]}})", true, "s.css", "web.png",
         "file://" + secretPng, true, 1, 0, 1, 0},
        {"on: a web template reads no host that is not listed", "{" + on + "}", true, "s.css",
         "web.png", "web.png", false, 0, 0, 0, 2},
        {"on: failed reads leave the text", "{" + on + "}", false, Url("/files/none.css"),
         Url("/files/none.png"), "http://127.0.0.1:1/x.png", false, 0, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleCopy m(c.config);
        const std::string tmpl = html(c.css, c.first, c.second);
        std::string location;
        if (c.fromWeb) {
            web.Write("h.vxf", tmpl);
            location = Url("/files/h.vxf");
        } else {
            secret.Write("h.vxf", tmpl);
            location = secret.path() + "h.vxf";
        }
        const int sheetsBefore = requests("/files/s.css");
        const int picturesBefore = requests("/files/web.png");
        const HardeningRun r = m.Run("-gen_full '" + location + "' '' h.pdf pdf");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string text = m.Tool("pdftotext h.pdf -");
        EXPECT_TRUE(Has(text, c.styled ? "HTML-SHOWN" : "html-shown")) << text;
        const std::string images = m.Tool("pdfimages -list h.pdf");
        EXPECT_EQ(ImageCount(m, "h.pdf"), c.webPictures + c.secretPictures) << images;
        EXPECT_EQ(Has(images, "    7     5 "), c.webPictures > 0) << images;
        EXPECT_EQ(Has(images, "   13    11 "), c.secretPictures > 0) << images;
        if (c.config.empty()) {
            EXPECT_EQ(requests("/files/s.css"), sheetsBefore) << "nothing is fetched";
            EXPECT_EQ(requests("/files/web.png"), picturesBefore) << "nothing is fetched";
        }
        EXPECT_EQ(m.LogCount("is refused: a template from an untrusted source"), c.refused);
        EXPECT_EQ(m.LogCount("HTML text: '"), c.unread + c.refused);
    }
}

// HTML texts built to exhaust the layout end with what fits drawn and one log record each:
// nesting hidden from a naive count, spans written as signs and character references, too many
// cells, a 10 MB text in a box that cannot grow (laid out as plain text, only what shows), and
// pictures from a server that never answers (the run's time budget for HTML resources).
TEST_F(WebTemplates, HtmlBombsDrawWhatFitsAndSayWhy) {
    auto repeat = [](const std::string& piece, int n) {
        std::string out;
        out.reserve(piece.size() * size_t(n));
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    auto htmlBox = [](const std::string& text) {
        std::string escaped;
        for (char c : text) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
        return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},
          "ReportHeader":[{"Name":"H","Height":4,"Control":[
            {"Type":"StaticBox","Name":"T","Width":12,"Height":3.5,"HtmlTags":true,
             "WordWrap":true,"Text":")" +
               escaped + R"("}]}]})";
    };
    const struct {
        const char* what;
        std::string html;
        const char* shown;     // a text the PDF holds
        const char* notShown;  // a text it does not (what does not fit), if any
        int plainRecords;      // "laid out as plain text" records
    } cases[] = {
        {"stray end tags between 8,000 divs",
         "FIRSTWORD " + repeat("<div></x></i>", 8000) + "deep", "FIRSTWORD", nullptr, 1},
        {"spans as signs and references",
         "<table><tr><td colspan='+2000000000' rowspan=' &#43;&#50;'>CELLTEXT</td></tr>"
         "</table>",
         "CELLTEXT", nullptr, 0},
        {"19,000 cells of span 1,000",
         "<table><tr><td>FIRSTCELL" + repeat("<td colspan=1000>c", 19000), "FIRSTCELL", nullptr,
         1},
        {"a 10 MB text",
         "STARTWORD " + repeat("lorem ipsum dolor sit amet ", (10 << 20) / 27) + " LASTWORD",
         "STARTWORD", "LASTWORD", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleCopy m;
        secret.Write("bomb.vxf", htmlBox(c.html));
        const HardeningRun r = m.Run("-gen_full '" + secret.path() + "bomb.vxf' '' b.pdf pdf");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(m.Tool("qpdf --check b.pdf > /dev/null && echo ok"), "ok\n");
        const std::string text = m.Tool("pdftotext b.pdf - | tr -d '\\n'");
        EXPECT_TRUE(Has(text, c.shown)) << text.substr(0, 300);
        if (c.notShown) {
            EXPECT_FALSE(Has(text, c.notShown));
        }
        EXPECT_EQ(m.LogCount("HTML text laid out as plain text"), c.plainRecords);
    }

    // Twenty pictures from a server that never answers: the run's HTML resources take their
    // budget (one second here), one record says so, the text is drawn.
    ModuleCopy m(R"({"HTML": {"ExternalResources": true, "ResourceTimeBudgetSeconds": 1}})");
    std::string pictures;
    for (int i = 0; i < 20; ++i)
        pictures += "<img src='" + Url("/slow.png?" + std::to_string(i)) + "' width=8 height=8>";
    secret.Write("slow.vxf", htmlBox(pictures + "<p>AFTERPICTURES</p>"));
    const HardeningRun r = m.Run("-gen_full '" + secret.path() + "slow.vxf' '' s.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(m.Tool("pdftotext s.pdf -"), "AFTERPICTURES"));
    EXPECT_EQ(m.LogCount("(the budget HTML.ResourceTimeBudgetSeconds)"), 1)
        << testing::PrintToString(m.Log());
    EXPECT_LE(m.LogCount("HTML text: '"), 2) << "the slow one, then the budget's record";
}

// Charts built to exhaust or break the export: the largest finite values of either sign in every
// chart type of the sample (a PDF qpdf accepts, PNG pages Pillow reads), and 100,000 explicit
// series, of which 1,000 are drawn with one record for the rest.
TEST_F(BatchHardening, ChartBombsDrawAndSayWhy) {
    ModuleCopy m;
    std::string data;
    {
        std::ifstream in(std::string(VX_FIXTURES_DIR) + "/batch/charts.xml");
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int k = 0;
    for (const char* tag : {"amount", "x", "y", "z"}) {
        const std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
        for (size_t at = data.find(open); at != std::string::npos; at = data.find(open, at + 1)) {
            const size_t end = data.find(close, at);
            data.replace(at + open.size(), end - at - open.size(),
                         (k++ % 3 == 1 ? "-" : "") + std::string("1.7976931348623157e308"));
        }
    }
    m.dir.Write("max.xml", data);
    const std::string charts = std::string(VX_FIXTURES_DIR) + "/batch/charts.vxf";
    HardeningRun r = m.Run("-gen_full '" + charts + "' max.xml max.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(m.Tool("qpdf --check max.pdf > /dev/null && echo ok"), "ok\n");
    const std::string text = m.Tool("pdftotext max.pdf -");
    for (const char* title : {"BarChart", "PieChart", "XYLineChart", "XYCurveLineChart", "Bubble"})
        EXPECT_TRUE(Has(text, title)) << title;
    r = m.Run("-gen_full '" + charts + "' max.xml max.png png");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(m.Tool("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('max.png'); "
                     "print(im.format, im.size[0] > 100)\""),
              "PNG True\n");

    std::string series;
    for (int i = 0; i < 100000; ++i)
        series += (i ? "," : "") + std::string(R"({"ChartType":"BarChart","LabelText":"S)") +
                  std::to_string(i) + "\"}";
    m.dir.Write("series.vxf",
                R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},
                   "ReportHeader":[{"Name":"H","Height":8,"Control":[{"Type":"Chart",
                   "Name":"C","Width":12,"Height":7,"Title":"MANY","GroupCount":3,
                   "ChartSeries":[)" + series + "]}]}]}");
    r = m.Run("-gen_full series.vxf '' series.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(m.Tool("qpdf --check series.pdf > /dev/null && echo ok"), "ok\n");
    EXPECT_TRUE(Has(m.Tool("pdftotext series.pdf -"), "MANY"));
    EXPECT_EQ(m.LogCount("The chart C names 99000 series past the 1000 a chart may have"), 1);
}

TEST_F(WebTemplates, AWebTemplatesScriptThatEatsMemoryEndsAsAScriptError) {
    ModuleCopy m;
    web.Write("d.xml", "<xml><row><A>one</A></row></xml>");
    const std::string data = web.path() + "d.xml";
    web.Write("calm.vxf", ListTemplate(false, "let a = [1];"));
    web.Write("hungry.vxf",
              ListTemplate(false, "let a = []; for (;;) a.push(new Array(1e6).fill(1));"));
    const HardeningRun calm =
        m.Run("-gen_full '" + Url("/files/calm.vxf") + "' '" + data + "' c.pdf pdf", true);
    ASSERT_EQ(calm.status, 0) << calm.out;
    const HardeningRun hungry =
        m.Run("-gen_full '" + Url("/files/hungry.vxf") + "' '" + data + "' h.pdf pdf", true);
    EXPECT_EQ(hungry.status, 0) << hungry.out;  // the report is made without its script
    EXPECT_EQ(m.LogCount("it made the process grow by more than 256 MB"), 1);
    ASSERT_GT(calm.peakKb, 0);
    ASSERT_GT(hungry.peakKb, 0);
    // The budget, and what the script allocates between two looks at it.
    EXPECT_LT(hungry.peakKb - calm.peakKb, (256 + 160) * 1024)
        << calm.peakKb << " kB without the script, " << hungry.peakKb << " kB with it";
}

TEST_F(BatchHardening, AHugeValueCostsWhatItsBoxShows) {
    ModuleCopy m;
    m.dir.Write("fixed.vxf", ListTemplate(false));
    m.dir.Write("grow.vxf", ListTemplate(true));
    m.dir.Write("short.xml", "<xml><row><A>alpha beta gamma</A></row></xml>");
    // 200 MB of words in one value.
    constexpr int64_t kValueBytes = int64_t{200} << 20;
    {
        std::ofstream data(m.dir.path() + "huge.xml", std::ios::binary);
        data << "<xml><row><A>";
        const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa ";
        std::string block;
        while (block.size() < (1 << 20)) block += words;
        block.resize(1 << 20);
        for (int i = 0; i < 200; ++i) data << block;
        data << "</A></row></xml>";
    }
    const HardeningRun base = m.Run("-gen_full fixed.vxf short.xml s.pdf pdf", true);
    ASSERT_EQ(base.status, 0) << base.out;
    const HardeningRun fixed = m.Run("-gen_full fixed.vxf huge.xml f.pdf pdf", true);
    ASSERT_EQ(fixed.status, 0) << fixed.out;
    EXPECT_TRUE(Has(m.Tool("pdftotext f.pdf -"), "alpha beta gamma"))
        << m.Tool("pdftotext f.pdf -");
    // The program holds the value as UTF-16 (two bytes a character) twice at a time: the
    // decoded data text and the value read from it while the data loads, the stored value and
    // the box's display text while the page is drawn; a third copy on the way (the value
    // copied into its field, or out of the store when it closes) passes the bound. Laying the
    // box out adds what the box shows, not another multiple of the value.
    ASSERT_GT(base.peakKb, 0);
    ASSERT_GT(fixed.peakKb, 0);
    EXPECT_LT(fixed.peakKb - base.peakKb, 3 * 2 * kValueBytes / 1024)
        << base.peakKb << " kB with a short value, " << fixed.peakKb << " kB with 200 MB";
    std::filesystem::remove(m.dir.path() + "huge.xml");
    // A growing memo of 2 MB lays all of it out over its pages, with lengths that stay in range.
    m.dir.Write("memo.xml", "<xml><row><A>" + std::string(2 << 20, 'w') + "</A></row></xml>");
    const HardeningRun grow = m.Run("-gen_full grow.vxf memo.xml g.pdf pdf");
    ASSERT_EQ(grow.status, 0) << grow.out;
    EXPECT_FALSE(Has(grow.out, "runtime error")) << grow.out;
    // Every character is in the PDF; each page draws the lines that reach it (a line cut by the
    // page's edge on both pages), not the whole text clipped.
    const std::string text = m.Tool("pdftotext g.pdf -");
    const auto shown = std::count(text.begin(), text.end(), 'w');
    EXPECT_GE(shown, 2 << 20);
    EXPECT_LT(shown, 2 * (2 << 20));
}

TEST_F(BatchHardening, BrokenTextAndFilesOfTheWrongKind) {
    ModuleCopy m;
    m.dir.Write("list.vxf", ListTemplate(false));
    const struct {
        const char* what;
        std::string file, bytes;
        std::string shown;  // UTF-8
    } cases[] = {
        {"a lone surrogate in JSON", "s.json", R"({"row":[{"A":"left\ud800right"}]})",
         "left\xEF\xBF\xBDright"},
        {"a lone surrogate in XML", "s.xml", "<xml><row><A>before&#xD800;after</A></row></xml>",
         "before\xEF\xBF\xBD"
         "after"},
        {"UTF-32LE", "le.xml",
         std::string("\xFF\xFE\0\0", 4) +
             [] {
                 std::string s;
                 for (char c : std::string("<xml><row><A>UTF32-LE</A></row></xml>"))
                     s += std::string(1, c) + std::string(3, '\0');
                 return s;
             }(),
         "UTF32-LE"},
        {"UTF-32BE", "be.xml",
         std::string("\0\0\xFE\xFF", 4) +
             [] {
                 std::string s;
                 for (char c : std::string("<xml><row><A>UTF32-BE</A></row></xml>"))
                     s += std::string(3, '\0') + std::string(1, c);
                 return s;
             }(),
         "UTF32-BE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m.dir.Write(c.file, c.bytes);
        const HardeningRun r = m.Run("-gen_full list.vxf " + c.file + " o.pdf pdf");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(Has(m.Tool("pdftotext o.pdf -"), c.shown)) << m.Tool("pdftotext o.pdf -");
    }
    // A FIFO named as a picture: the export finishes without it, with one record.
    ASSERT_EQ(::mkfifo((m.dir.path() + "pipe.png").c_str(), 0600), 0);
    m.dir.Write("fifo.vxf", NamingTemplate(m.dir.path() + "pipe.png", ""));
    std::filesystem::remove(m.dir.path() + "log/vxsrv.log");
    const HardeningRun r = m.Run("-gen_full fifo.vxf '' p.pdf pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ImageCount(m, "p.pdf"), 0);
    // The picture box and the watermark share the run's picture; the back image is its own.
    EXPECT_EQ(m.LogCount("pipe.png"), 2);
}
