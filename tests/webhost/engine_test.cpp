// The web print client on the engine's own report (the server-flavoured engine): a real PDF
// export judged by qpdf and pdftotext, the printer list of the file printer, and what a page must
// not reach: local files and foreign hosts as templates or data, a template whose data is a local
// file or a database, a script that reads a file. Each refusal has a control that shows the same
// template reads the secret when it is trusted.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/webhost/enginereport.h"
#include "apps/webhost/webhost.h"
#include "core/encodings.h"
#include "core/tempfolder.h"
#include "engine/model/report/report.h"
#include "export/exportservice.h"
#include "platform/printing.h"
#include "webhost/webhost_doubles.h"

namespace engine_test {

using namespace vexil::webhost;
using namespace webhost_doubles;
using marvane::Utf16ToUtf8;
using marvane::Utf8ToUtf16;

std::string ReadSample(const char* name) {
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PdfText(const std::string& path) {
    return testutil::RunCommand("pdftotext -layout '" + path + "' - 2>&1");
}

// A one-column list template whose detail recordset reads `connection` / `query` itself, and
// whose heading a script may set.
std::string ListTemplate(const std::string& connection, const std::string& query,
                         const std::string& script = {}) {
    std::string t = R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},)";
    if (!script.empty()) t += R"("ProcessBeginScript":")" + script + R"(",)";
    t += R"("PageHeader":{"Height":1,"Control":[{"Type":"StaticBox","Name":"Heading",)"
         R"("Width":12,"Height":0.7,"Text":"List"}]},)"
         R"("DetailGrid":{"Recordset":{"ConnectionString":")" +
         connection + R"(","QuerySQL":")" + query +
         R"(","Field":[{"Name":"name"}]},"Column":[{"Name":"Name","Width":8}],)"
         R"("ColumnContent":{"ColumnContentCell":[{"Column":"Name","DataField":"name"}]}}})";
    return t;
}

class WebEngine : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartWebEngine());
        report = CreateEngineWebReport();
        ASSERT_TRUE(report);
        settings.port = 0;
        settings.exportFolder = folder.path16() + u"exports";
        host = std::make_unique<WebHost>(settings, *report, nullptr, frame, nullptr);
    }
    void TearDown() override {
        host.reset();
        report.reset();
    }
    std::vector<std::string> Send(const std::string& utf8) {
        peer->sent.clear();
        host->RunPeerMessage(peer, Utf8ToUtf16(utf8));
        return peer->sent;
    }
    // Exports the template (and data) to PDF through a request; the text of the file written,
    // or "" when there is none.
    std::string ExportText(const std::string& templateText, const std::string& data = {}) {
        const std::vector<std::string> replies =
            Send("{\"type\":\"pdf\",\"showOptionDlg\":false,\"open\":false,\"filename\":\"t\"}" +
                 templateText + data);
        if (host->LastExportPath().empty()) return std::string();
        const std::string path = Utf16ToUtf8(host->LastExportPath());
        return std::filesystem::exists(path) ? PdfText(path) : std::string();
    }
    // The same template exported by a trusted report of its own (the control).
    std::string TrustedText(const std::string& templateText) {
        vexil::CVXReport::SetAllSourcesUntrusted(false);
        vexil::CVXReport plain;
        std::string text;
        if (plain.LoadFromStr(Utf8ToUtf16(templateText).c_str())) {
            const std::string path = folder.path() + "trusted.pdf";
            if (plain.ExportDirect(5, Utf8ToUtf16(path).c_str(), false, false)) text = PdfText(path);
        }
        vexil::CVXReport::SetAllSourcesUntrusted(true);
        return text;
    }

    testutil::TempFolder folder;
    WebHostSettings settings;
    std::unique_ptr<EngineWebReport> report;
    FakeFrame frame;
    std::shared_ptr<RecordingPeer> peer = std::make_shared<RecordingPeer>();
    std::unique_ptr<WebHost> host;
};

TEST_F(WebEngine, ExportsAPdfAndListsThePrinters) {
    const std::vector<std::string> replies =
        Send("{\"type\":\"pdf\",\"filename\":\"orders\",\"showOptionDlg\":false,\"open\":false,"
             "\"reportid\":\"e1\",\"Author\":\"Web\"}" +
             ReadSample("orders.vxf") + ReadSample("orders.xml"));
    ASSERT_EQ(replies.size(), 1u);
    const std::string expected = Utf16ToUtf8(settings.exportFolder) + "/orders.pdf";
    EXPECT_NE(replies[0].find("\"FileName\":\"" + expected + "\""), std::string::npos) << replies[0];
    EXPECT_NE(replies[0].find("\"event\":\"ExportEnd\""), std::string::npos);
    EXPECT_NE(replies[0].find("\"reportid\":\"e1\""), std::string::npos);
    int status = 0;
    testutil::RunCommand("qpdf --check '" + expected + "' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string text = PdfText(expected);
    for (const char* row : {"SO-1001", "Acme Tools", "电源适配器"})
        EXPECT_NE(text.find(row), std::string::npos) << row;
    EXPECT_TRUE(report->IsBlank());  // an export leaves the report cleared

    vexil::platform::SetPrintBackend(
        vexil::platform::CreateFileSinkPrintBackend(folder.path16() + u"print"));
    const std::vector<std::string> printers =
        Send("{\"type\":\"fun\",\"fun\":\"Printers\",\"reportid\":\"7\"}");
    vexil::platform::SetPrintBackend(nullptr);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0],
              "{\"count\":1,\"fun\":\"Printers\",\"printers\":[{\"name\":\"PDF File\"}],"
              "\"reportid\":\"7\",\"type\":\"fun\"}");
}

TEST_F(WebEngine, PageNamesNoLocalFileOrForeignHost) {
    folder.Write("t.vxf", ReadSample("orders.vxf"));
    for (const std::string& location :
         {"file://" + folder.path() + "t.vxf", folder.path() + "t.vxf",
          std::string("http://evil.example/t.vxf")}) {
        SCOPED_TRACE(location);
        const std::vector<std::string> replies =
            Send("{\"type\":\"pdf\",\"report\":\"" + location + "\",\"open\":false}");
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_NE(replies[0].find("is refused"), std::string::npos) << replies[0];
        EXPECT_TRUE(report->IsBlank());
        EXPECT_TRUE(host->LastExportPath().empty());
    }
    const std::vector<std::string> data =
        Send("{\"type\":\"pdf\",\"data\":\"file:///etc/passwd\",\"open\":false}" +
             ReadSample("orders.vxf"));
    ASSERT_EQ(data.size(), 1u);
    EXPECT_NE(data[0].find("The data location"), std::string::npos) << data[0];
}

TEST_F(WebEngine, TemplatesRunAsUntrustedSources) {
    folder.Write("secret.xml", "<xml><row><name>SECRET-ROW-4711</name></row></xml>");
    folder.Write("secret.txt", "SECRET-FILE-0815");
    int status = 0;
    testutil::RunCommand("sqlite3 '" + folder.path() +
                             "secret.db' \"CREATE TABLE t(name VARCHAR(40)); INSERT INTO t "
                             "VALUES('SECRET-DB-2024');\"",
                         &status);
    ASSERT_EQ(status, 0);
    struct Case {
        const char* why;
        std::string templateText;
        const char* secret;
    };
    const Case cases[] = {
        {"data from a local file", ListTemplate("XML", folder.path() + "secret.xml"),
         "SECRET-ROW-4711"},
        {"data from a database",
         ListTemplate("DRIVER=SQLite3;Database=" + folder.path() + "secret.db",
                      "SELECT name FROM t"),
         "SECRET-DB-2024"},
        {"a script that reads a file",
         ListTemplate("XML", "", "Report.ControlByName('Heading').Text = String(Report.ExtractXMLFromURL('" +
                                     folder.path() + "secret.txt'));"),
         "SECRET-FILE-0815"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The control: trusted, the template reads its secret.
        EXPECT_NE(TrustedText(c.templateText).find(c.secret), std::string::npos);
        const std::string text = ExportText(c.templateText);
        EXPECT_EQ(text.find(c.secret), std::string::npos) << text;
    }
}

}  // namespace engine_test
