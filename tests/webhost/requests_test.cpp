// The web print client's requests on test doubles: start commands and the URL payload's
// decoding, function calls and replies, the executor with its address rules and export names,
// template packages and report sets, option keys, report events and event scripts.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/webhost/exportfiles.h"
#include "apps/webhost/requesttext.h"
#include "apps/webhost/webhost.h"
#include "core/encodings.h"
#include "core/tempfolder.h"
#include "webhost/webhost_doubles.h"

namespace requests_test {

using namespace vexil::webhost;
using namespace webhost_doubles;
using marvane::Utf16ToUtf8;
using marvane::Utf8ToUtf16;

// Sends page messages to a WebHost whose report, viewer, frame and peer are doubles, and judges
// the calls they recorded, the values they were given and the replies. All tests but the first use
// the fixture: Send empties the peer, runs one message and returns what came back. The other
// doubles keep their records from message to message, so a test clears calls, urls or values
// itself where an earlier message would spoil a check. Exports write real files into a temporary
// folder, which lets the tests check names, collisions and file modes on disk.
constexpr char kTemplate[] = "{\"Version\":\"7.0.0.0\"}";

class WebRequests : public testing::Test {
protected:
    void SetUp() override { Make(true); }
    // Builds the host anew from the present settings. A test that changes settings calls this
    // afterwards, as the address rules do with templateHosts; false gives a host without a viewer.
    // What the doubles have recorded stays.
    void Make(bool withViewer) {
        // The old host is destroyed before its successor is made, so two hosts never work on the
        // same doubles at once.
        host.reset();
        settings.port = 0;
        settings.exportFolder = folder.path16() + u"exports";
        host = std::make_unique<WebHost>(settings, report, withViewer ? &viewer : nullptr, frame,
                                         nullptr);
    }
    // Runs one message from the page; the replies it got.
    std::vector<std::string> Send(const std::string& utf8) {
        // Emptied first, so the list returned holds the replies to this message alone. Nothing
        // waits here: a reply has to be there when RunPeerMessage returns.
        peer->sent.clear();
        host->RunPeerMessage(peer, Utf8ToUtf16(utf8));
        return peer->sent;
    }
    // For messages that must get exactly one reply. With none it returns an empty text, so the
    // caller's comparison fails rather than reading from an empty list.
    std::string OnlyReply(const std::string& utf8) {
        const std::vector<std::string> replies = Send(utf8);
        EXPECT_EQ(replies.size(), 1u) << utf8;
        return replies.empty() ? std::string() : replies.front();
    }
    // The report double keeps the whole path of the last export; this is its last part, and tests
    // that care about the folder compare that separately.
    std::string ExportedName() const {
        return std::filesystem::path(Utf16ToUtf8(report.exportedName)).filename().string();
    }

    testutil::TempFolder folder;
    WebHostSettings settings;
    FakeReport report;
    FakeViewer viewer;
    FakeFrame frame;
    std::shared_ptr<RecordingPeer> peer = std::make_shared<RecordingPeer>();
    // Declared last so that it is destroyed first, while the report, viewer and frame it was given
    // still exist.
    std::unique_ptr<WebHost> host;
};

TEST(WebStartText, PercentDecodingAndArguments) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // Escapes stand for bytes, and the bytes together are read as UTF-8: %E6%B1%89 is three bytes
    // but one character. An escape that is cut off or has no hex digits stays as written, so %41%4
    // gives A%4.
    const Case cases[] = {
        {u"abc", u"abc"},
        {u"%41%42c", u"ABc"},
        {u"汉字", u"汉字"},                      // no escape: unchanged
        {u"%7B%22a%22:%22汉字%22%7D", u"{\"a\":\"汉字\"}"},  // escapes beside CJK: UTF-8
        {u"%E6%B1%89", u"汉"},
        {u"x%4", u"x%4"},                        // an escape cut by the end stays
        {u"%41%4", u"A%4"},
        {u"%zz%41", u"%zzA"},
        {u"%FF%41", u"\uFFFDA"},                 // not UTF-8
        {u"%41%00%42", u"A"},                    // a decoded zero ends the text
        {u"%F0%9F%98%80é", u"😀é"},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << Utf16ToUtf8(c.in);

    std::u16string encoded;
    ASSERT_TRUE(PercentEncodeComponent(u"select * from t where a='汉' (1)!", encoded));
    // Blank, = and the CJK character are escaped, while * ' ( ) and ! stay: the same marks that
    // JavaScript's encodeURIComponent leaves alone.
    EXPECT_EQ(encoded, u"select%20*%20from%20t%20where%20a%3D'%E6%B1%89'%20(1)!");
    // 0xD800 is a high surrogate without its partner. It has no UTF-8 form, so the call fails
    // instead of encoding a substitute.
    EXPECT_FALSE(PercentEncodeComponent(std::u16string(1, char16_t(0xD800)), encoded));

    // Valid UTF-8 of a WebSocket message, on its fast road: ASCII runs, CJK, a pair.
    for (const char* utf8 : {"", "plain ascii text of some length", "汉字 and ascii 12345678", "😀x€",
                             "éééééééééé"})
        EXPECT_EQ(ValidUtf8ToUtf16(utf8), Utf8ToUtf16(utf8)) << utf8;

    // The first word is the program and is dropped. Quotes hold a path with a blank together, and
    // blanks before and behind the word are skipped.
    EXPECT_EQ(StartCommandArguments(u"  \"/opt/vx host/vxwebhost\"  exit"), u"exit");
    EXPECT_EQ(StartCommandArguments(u"/usr/bin/vxwebhost vxwebhost://x"), u"vxwebhost://x");
    // Upper and lower case are alike and one pair of quotes around the word is allowed, but it
    // must be the whole argument: a second word or a quote without its partner makes it something
    // else.
    for (const char16_t* exit : {u"exit", u"EXIT", u"\"exit\"", u"Exit"}) EXPECT_TRUE(IsExitCommand(exit));
    for (const char16_t* other : {u"exit now", u"exi", u"\"exit", u""}) EXPECT_FALSE(IsExitCommand(other));
}

TEST_F(WebRequests, StartCommandsOnlyStartTheServiceOrExit) {
    struct Case {
        const char16_t* line;
        bool ok;
        const char16_t* error;  // part of the error text
        bool exits;
    };
    // The scheme is compared without regard to case, and an empty payload is fine. "exit now" is
    // not the exit word, so it is judged as a URL and fails for its scheme; a payload must be
    // readable JSON even though it is not run.
    const Case cases[] = {
        {u"vxwebhost", true, u"", false},
        {u"vxwebhost vxwebhost://", true, u"", false},
        {u"vxwebhost VXWEBHOST:///", true, u"", false},
        {u"vxwebhost \"vxwebhost://\"", true, u"", false},
        {u"vxwebhost vxwebhost://%7B%22type%22%3A%22print%22%2C%22report%22%3A%22http%3A%2F%2F127.0.0.1%2Ft%22%7D",
         true, u"", false},
        {u"vxwebhost vxwebhost://{\"type\":\"fun\",\"fun\":\"Printers\"}", true, u"", false},
        {u"vxwebhost vxwebhost://{bad", false, u"解析JSON参数包失败，原因：", false},
        {u"vxwebhost http://vxwebhost/", false, u"参数中的URL协议名称不对。", false},
        {u"vxwebhost exit now", false, u"参数中的URL协议名称不对。", false},
        {u"\"/opt/v x/vxwebhost\" \"EXIT\"", true, u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.line));
        std::u16string error;
        frame.calls.clear();
        EXPECT_EQ(host->ParseStartCommand(c.line, error), c.ok);
        // An empty text is found in any string, so the rows that succeed set no condition on the
        // error here.
        EXPECT_NE(error.find(c.error), std::u16string::npos) << Utf16ToUtf8(error);
        // All rows share one host, so the row that asks for the exit stands last; the rows before
        // it need the flag still false.
        EXPECT_EQ(host->ExitRequested(), c.exits);
        if (c.ok && !c.exits) {
            EXPECT_TRUE(host->IsSocketServiceRunning());
        }
    }
    // No request of a URL ran: the page sends it over the WebSocket.
    EXPECT_TRUE(report.calls.empty());
    EXPECT_TRUE(report.urls.empty());
    EXPECT_TRUE(peer->sent.empty());
    // A failed start command reaches the frame's failure display.
    host->RunStartCommand(u"http://x", false);
    EXPECT_NE(frame.failure.find(u"启动程序的参数不正确，请联系软件开发者！\r\n参数中的URL协议名称不对。"),
              std::u16string::npos);
}

TEST_F(WebRequests, FunctionCalls) {
    // Replies are compared as whole texts. Their keys come in byte order, capitals before small
    // letters, whatever the order in the request.
    EXPECT_EQ(OnlyReply("{\"type\":\"fun\",\"fun\":\"Printers\",\"reportid\":\"7\"}"),
              "{\"count\":2,\"fun\":\"Printers\",\"printers\":[{\"name\":\"PDF File\"},{\"name\":"
              "\"Laser\"}],\"reportid\":\"7\",\"type\":\"fun\"}");
    // reportid comes back only when the request had one; this request has none, and neither has
    // the reply.
    EXPECT_EQ(OnlyReply("{\"type\":\"fun\",\"fun\":\"PrinterPapers\",\"printer\":\"Laser\"}"),
              "{\"count\":2,\"fun\":\"PrinterPapers\",\"papers\":[{\"name\":\"A4\"},{\"name\":"
              "\"Letter\"}],\"type\":\"fun\"}");
    EXPECT_EQ(OnlyReply("{\"type\":\"fun\",\"fun\":\"PrinterPapers\",\"printer\":\"Nope\"}"),
              "{\"error\":\"指定的打印机没有获取到纸张信息，可能是打印机(printer)参数错误!\","
              "\"fun\":\"PrinterPapers\",\"type\":\"fun\"}");
    // Function names are compared with case, so "printers" is unknown; the reply repeats the name
    // as the page sent it.
    EXPECT_EQ(OnlyReply("{\"type\":\"fun\",\"fun\":\"printers\"}"),
              "{\"error\":\"没有指定函数fun)，或函数名称错误!\",\"fun\":\"printers\",\"type\":"
              "\"fun\"}");
    OnlyReply("{\"type\":\"fun\",\"fun\":\"StopPreview\"}");
    // Stopping a preview touches all three doubles: the viewer stops, the report is cleared and
    // the window is hidden.
    EXPECT_EQ(viewer.calls.back(), "Stop");
    EXPECT_TRUE(report.Called("Clear"));
    EXPECT_EQ(frame.calls.back(), "HideProgram");
    // A reply goes to the session of the request; one that has gone gets nothing.
    peer->gone = true;
    EXPECT_TRUE(Send("{\"type\":\"fun\",\"fun\":\"Printers\"}").empty());
    peer->gone = false;
    host->ForgetPeer(peer.get());
}

TEST_F(WebRequests, FailuresAnswerThePage) {
    struct Case {
        const char* message;
        const char* reply;
    };
    // Three stages fail in turn. Without an options object there is no reportid to send back;
    // options alone lack a template; and type is compared with case, so PDF is not pdf.
    const Case cases[] = {
        {"no options", "{\"error\":\"报表数据包格式错误，查找选项参数失败。\",\"type\":\"error\"}"},
        {"{\"type\":\"print\",\"reportid\":\"r1\"}",
         "{\"error\":\"参数中没有指定报表模板(report)。\",\"reportid\":\"r1\",\"type\":\"error\"}"},
        {"{\"type\":\"PDF\",\"reportid\":\"r2\"}{\"Version\":\"7\"}",
         "{\"error\":\"参数 'type' 不正确，不能为：PDF\",\"reportid\":\"r2\",\"type\":\"error\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(OnlyReply(c.message), c.reply) << c.message;
    // A preview without the print viewer says so.
    Make(false);
    // A request without "type" is a preview, the one kind here that needs the viewer.
    const std::string reply = OnlyReply(std::string("{\"reportid\":\"p\"}") + kTemplate);
    EXPECT_NE(reply.find("The preview is not available"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"reportid\":\"p\""), std::string::npos);
}

TEST_F(WebRequests, ExecutorRunsPreviewPrintAndUpdate) {
    // {"type":"update"} changes only the subscription.
    EXPECT_TRUE(Send("{\"type\":\"update\",\"responseEvents\":\"PrintEnd\",\"message\":false}").empty());
    EXPECT_TRUE(report.calls.empty());
    // PrintEnd alone gives this mask, and "message":false turns off the message that a print or
    // export otherwise sends at its end.
    EXPECT_EQ(host->EventMask(), 0x40000u);
    EXPECT_FALSE(host->EndMessageFlag());
    // The fixture never starts the socket service; running a message has done so.
    EXPECT_TRUE(host->IsSocketServiceRunning());
    // A preview by URL: the text behind the options is the data.
    EXPECT_TRUE(Send("{\"report\":\"http://127.0.0.1:8080/t.vxf\"}<rows/>").empty());
    // With an address in "report" everything behind the options is data. Without one the template
    // has to come first and the data behind it, as in the last request of this test.
    EXPECT_EQ(report.urls, std::vector<std::u16string>{u"http://127.0.0.1:8080/t.vxf"});
    EXPECT_EQ(report.dataText, u"<rows/>");
    // The viewer is stopped before each start, even though no preview was running yet.
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{"Stop", "Start"}));
    EXPECT_EQ(frame.calls.back(), "ShowProgram");
    EXPECT_FALSE(report.Called("Clear"));  // a preview keeps the report
    // showOptionDlg: "no" is true, 0 and "0" are false; a print clears the report.
    struct Case {
        const char* value;
        const char* call;
    };
    for (const Case& c : {Case{"\"no\"", "Print dialog"}, Case{"0", "Print direct"},
                          Case{"\"0\"", "Print direct"}, Case{"false", "Print direct"}}) {
        // Emptied in every round, so a print recorded for the previous value cannot satisfy this
        // one's check.
        report.calls.clear();
        Send(std::string("{\"type\":\"print\",\"showOptionDlg\":") + c.value + "}" + kTemplate);
        EXPECT_TRUE(report.Called(c.call)) << c.value;
        EXPECT_EQ(report.calls.back(), "Clear");
    }
    // "report" given as an object counts as absent: the message must carry the template.
    report.calls.clear();
    Send(std::string("{\"type\":\"print\",\"report\":{\"x\":1}}") + kTemplate + "<d/>");
    EXPECT_EQ(report.templateText, Utf8ToUtf16(kTemplate));
    EXPECT_EQ(report.dataText, u"<d/>");
}

TEST_F(WebRequests, AddressRulesForTemplatesAndData) {
    struct Case {
        const char* request;
        bool loaded;
    };
    // Turned down are local files, given as URL or path, a host that is not listed, a foreign base
    // address in front of a relative name, and user info in the URL. The loopback address passes
    // without being named in the test, templates.example only because templateHosts lists it.
    const Case cases[] = {
        {"{\"type\":\"print\",\"report\":\"file:///etc/passwd\"}", false},
        {"{\"type\":\"print\",\"report\":\"/etc/passwd\"}", false},
        {"{\"type\":\"print\",\"report\":\"http://evil.example/t.vxf\"}", false},
        {"{\"type\":\"print\",\"baseurl\":\"http://evil.example/\",\"report\":\"t.vxf\"}", false},
        {"{\"type\":\"print\",\"report\":\"http://user:pw@127.0.0.1:8080/t.vxf\"}", false},
        {"{\"type\":\"print\",\"baseurl\":\"http://127.0.0.1:8080/r/\",\"report\":\"t.vxf\"}", true},
        {"{\"type\":\"print\",\"report\":\"http://templates.example/t.vxf\"}", true},
    };
    settings.templateHosts = {"templates.example"};
    Make(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        report.urls.clear();
        // A refusal must give exactly one reply, so it goes through OnlyReply; a request that
        // loads goes through Send, whose replies are not judged here.
        const std::string reply = c.loaded ? std::string() : OnlyReply(c.request);
        if (c.loaded) Send(c.request);
        // The refusal has to come before the report is asked to load, so not even the attempt may
        // show in urls.
        EXPECT_EQ(report.urls.empty(), !c.loaded);
        if (!c.loaded) {
            EXPECT_NE(reply.find("is refused"), std::string::npos) << reply;
            EXPECT_EQ(reply.find("pw"), std::string::npos);  // no user info in the text
        }
    }
    // Data by URL is loaded now, with the report's queries and the further parameters.
    report.urls.clear();
    report.query = u"select * from t";
    report.detailQuery = u"x='汉'";
    Send("{\"type\":\"print\",\"data\":\"http://127.0.0.1:8080/d?k=1\",\"selfsql\":true,"
         "\"dataUrlParams\":\"&a=1\"}" + std::string(kTemplate));
    ASSERT_EQ(report.urls.size(), 1u);
    // Joined in a fixed order: the data address, then both queries, then dataUrlParams as it
    // stands. The address has a ? already, so the queries follow with &. In x='汉' the = becomes
    // %3D and the quotes stay.
    EXPECT_EQ(report.urls[0],
              u"http://127.0.0.1:8080/d?k=1&QuerySQL=select%20*%20from%20t&QuerySQL2=x%3D'%E6%B1%89'&a=1");
    // Data obeys address rules as well: a foreign address is refused even though the template
    // itself came with the message.
    const std::string refused =
        OnlyReply("{\"type\":\"print\",\"data\":\"http://10.0.0.1/d.xml\"}" + std::string(kTemplate));
    EXPECT_NE(refused.find("The data location"), std::string::npos);
}

TEST_F(WebRequests, ExportNamesStayInTheExportFolder) {
    struct Case {
        const char* keys;
        int type;  // the export type of the request's word
        const char* name;
    };
    // Only the part behind the last slash or backslash counts, without a query, leading dots or
    // control characters, and the format's ending is added unless it is there in any case. So
    // ../../x.sh becomes x.sh and then x.sh.pdf, while Out.PDF stays. From ".." nothing is left,
    // so the default name vexil is used.
    const Case cases[] = {
        {"\"type\":\"xls\",\"filename\":\"out\",\"ToXlsxFormat\":true", 1, "out.xlsx"},
        {"\"type\":\"xls\",\"filename\":\"out\"", 1, "out.xls"},
        {"\"type\":\"pdf\",\"filename\":\"out.txt\"", 5, "out.txt.pdf"},
        {"\"type\":\"pdf\",\"filename\":\"Out.PDF\"", 5, "Out.PDF"},
        {"\"type\":\"pdf\",\"filename\":\"../../x.sh\"", 5, "x.sh.pdf"},
        {"\"type\":\"pdf\",\"filename\":\"/etc/cron.d/job\"", 5, "job.pdf"},
        {"\"type\":\"pdf\",\"filename\":\"http://evil.example/a/b.pdf?x=1\"", 5, "b.pdf"},
        {"\"type\":\"pdf\",\"filename\":\"..\\\\.bashrc\"", 5, "bashrc.pdf"},
        {"\"type\":\"pdf\",\"filename\":\"a\\u0001b\\nc\"", 5, "abc.pdf"},
        {"\"type\":\"pdf\"", 5, "vexil.pdf"},
        {"\"type\":\"pdf\"", 5, "vexil (2).pdf"},
        {"\"type\":\"img\",\"ImageType\":\"jpg\"", 7, "vexil.jpg"},
        {"\"type\":\"csv\",\"filename\":\"..\"", 6, "vexil.csv"},
    };
    // The order of the rows matters: pdf without a name comes twice, and the second export finds
    // vexil.pdf on disk and takes vexil (2).pdf.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        report.exportedName.clear();
        Send(std::string("{") + c.keys + ",\"showOptionDlg\":false,\"open\":false}" + kTemplate);
        EXPECT_TRUE(report.Called("ExportDirect " + std::to_string(c.type) + " direct"));
        EXPECT_EQ(ExportedName(), c.name);
        // The folder is compared as well, since the right name in another place would pass the
        // check above.
        EXPECT_EQ(std::filesystem::path(Utf16ToUtf8(report.exportedName)).parent_path(),
                  std::filesystem::path(Utf16ToUtf8(settings.exportFolder)));
        EXPECT_EQ(report.calls.back(), "Clear");
    }
    // An export that writes nothing is an error for the page, and leaves no empty file.
    report.writeExport = false;
    const std::string failed =
        OnlyReply(std::string("{\"type\":\"pdf\",\"filename\":\"lost\"}") + kTemplate);
    EXPECT_NE(failed.find("The export did not write a file."), std::string::npos) << failed;
    // exportedName still holds the path the host had chosen, although the double wrote nothing
    // there.
    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(report.exportedName)));
    // Put back, because the opening and file mode checks below need real files.
    report.writeExport = true;
    report.title = u"月报/2024";
    Send(std::string("{\"type\":\"rtf\",\"open\":false}") + kTemplate);
    // With no filename the report's title gives the name, and its slash cuts like a folder: only
    // 2024 is left of 月报/2024.
    EXPECT_EQ(ExportedName(), "2024.rtf");
    // The exports before this line either said "open":false or failed; the failed one did not say
    // it and still opened nothing.
    EXPECT_TRUE(frame.opened.empty());
    // Opened only when asked, and only the file the export wrote.
    Send(std::string("{\"type\":\"txt\",\"filename\":\"list\"}") + kTemplate);
    ASSERT_EQ(frame.opened.size(), 1u);
    EXPECT_EQ(frame.opened[0], report.exportedName);
    EXPECT_TRUE(IsPlainFileInFolder(report.exportedName, settings.exportFolder));
    // A single execute bit is enough for IsPlainFileInFolder to turn down the very file it has
    // just accepted.
    std::filesystem::permissions(Utf16ToUtf8(report.exportedName),
                                 std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    EXPECT_FALSE(IsPlainFileInFolder(report.exportedName, settings.exportFolder));
}

TEST_F(WebRequests, TemplatePackages) {
    struct Case {
        const char* why;
        std::string rest;    // the message behind {"type":"print"}
        const char* error;   // part of the error reply, or empty
        std::string loaded;  // the template text handed over
        std::string data;
    };
    const std::string wr = "_WR" + std::string(9, 'q');  // 12 characters
    // A template is either a JSON object, whose end is found without counting brackets inside
    // texts, or a length in digits and a text that starts with _WR. Behind 12 come 12 characters
    // of template, and "rows" is left as data. 99 reaches past the end of the message.
    const Case cases[] = {
        {"JSON after blanks", "  \r\n{\"Version\":\"7\",\"s\":\"}\"}<d/>", "",
         "{\"Version\":\"7\",\"s\":\"}\"}", "<d/>"},
        {"scrambled, 12 characters", "12" + wr + "rows", "", wr, "rows"},
        {"digits and no prefix", "12XWR" + std::string(9, 'q'), "前缀标志失败", "", ""},
        {"prefix and no digits", wr, "解析报表模板数据失败", "", ""},
        {"longer than the message", "99" + wr, "完整性有误", "", ""},
        {"an object that does not end", "{\"Version\":\"7\"", "查找报表模板JSON数据失败", "", ""},
        {"no data", std::string(kTemplate), "", kTemplate, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        report.calls.clear();
        report.templateText.clear();
        report.dataText.clear();
        // With "message":false a good print sends nothing, so an empty list means success and a
        // single reply is the error.
        const std::vector<std::string> replies =
            Send("{\"type\":\"print\",\"showOptionDlg\":false,\"message\":false}" + c.rest);
        if (*c.error) {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_NE(replies[0].find(c.error), std::string::npos) << replies[0];
            // A broken package has to fail while it is taken apart, before any text is handed to
            // the report.
            EXPECT_FALSE(report.Called("LoadFromStr"));
        } else {
            EXPECT_TRUE(replies.empty());
            EXPECT_EQ(Utf16ToUtf8(report.templateText), c.loaded);
            EXPECT_EQ(Utf16ToUtf8(report.dataText), c.data);
            // An empty data text loads nothing and cancels nothing before the print.
            EXPECT_EQ(report.Called("LoadDataFromXML"), !c.data.empty());
        }
    }
    // A template that does not load is named by its length, not its text.
    report.loadOk = false;
    // The package is well formed and 29 characters long; it fails only because the double was told
    // to refuse loading.
    const std::string failed = OnlyReply("{\"type\":\"print\"}{\"Version\":\"7\",\"secret\":\"s3\"}");
    EXPECT_NE(failed.find("载入报表模板失败，报表模板长度：29"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("s3"), std::string::npos);
    report.loadOk = true;
}

TEST_F(WebRequests, ReportSets) {
    const std::string a = std::string(kTemplate) + "<a/>", b = std::string(kTemplate) + "<b/>";
    // The numbers in brackets are the lengths of the slices behind them, in order. Here they are
    // [25,25]: 21 characters of template and 4 of data for each report.
    EXPECT_EQ(Send("{\"type\":\"print\",\"message\":false} [" + std::to_string(a.size()) + "," +
                   std::to_string(b.size()) + "]" + a + b),
              std::vector<std::string>{});
    ASSERT_FALSE(report.calls.empty());
    // A set is built on an empty report, so clearing comes first and one sub-report header per
    // slice follows.
    EXPECT_EQ(report.calls.front(), "Clear");
    ASSERT_EQ(report.headers.size(), 2u);
    EXPECT_TRUE(report.Called("AddSubReportHeader 1"));
    EXPECT_TRUE(report.Called("AddSubReportHeader 2"));
    EXPECT_EQ(report.headers[0]->dataText, u"<a/>");
    EXPECT_EQ(report.headers[1]->dataText, u"<b/>");
    EXPECT_EQ(report.headers[1]->templateText, Utf8ToUtf16(kTemplate));
    struct Case {
        std::string set;
        const char* error;
    };
    // A list that is cut off or holds something other than numbers gives the error about lengths;
    // "5" in quotes is no number. A number that does not fit the message, -5 or 999 against 25
    // characters, gives the error about the package. 0 passes both checks and fails later for want
    // of a template.
    const Case cases[] = {
        {"[0]", "解析报表模板数据失败"},       // an empty slice holds no template
        {"[-5]" + a, "报表集中生成数据包格式错误。"},  // a negative length
        {"[\"5\"]" + a, "报表集中生成长度信息错误。"},
        {"[{}]" + a, "报表集中生成长度信息错误。"},
        {"[999]" + a, "报表集中生成数据包格式错误。"},
        {"[1,", "报表集中生成长度信息错误。"},
    };
    for (const Case& c : cases) {
        const std::string reply = OnlyReply("{\"type\":\"print\"}" + c.set);
        EXPECT_NE(reply.find(c.error), std::string::npos) << c.set << " -> " << reply;
    }
}

TEST_F(WebRequests, ExportOptionKeys) {
    Send(std::string("{\"type\":\"xls\",\"open\":false}") + kTemplate);
    ASSERT_TRUE(report.lastOption);
    // Refers to the option object of this export, so it is read before the next Send, which may
    // replace that object.
    const FakeExportOption& xls = *report.lastOption;
    struct Value {
        const char16_t* name;
        const char* value;
    };
    // The letter before a recorded value shows its kind: i a whole number, b a yes or no, n a
    // decimal, t a text. The request named no option, so these values apply without any key.
    for (const Value& v : {Value{u"MinColumnWidth", "i:2"}, Value{u"MinRowHeight", "i:1"},
                           Value{u"ExportPageBreak", "b:1"}, Value{u"SameAsPrint", "b:1"},
                           Value{u"ToXlsxFormat", "b:0"}, Value{u"SupressEmptyLines", "b:0"},
                           Value{u"PageLeftMargin", "n:0"}})
        EXPECT_EQ(xls.Get(v.name), v.value) << Utf16ToUtf8(v.name);
    Send(std::string("{\"type\":\"txt\",\"open\":false,\"TextEncode\":\"UTF8WithHead\","
                     "\"UsingTabChar\":0}") + kTemplate);
    EXPECT_EQ(report.lastOption->Get(u"TextEncode"), "i:2");
    EXPECT_EQ(report.lastOption->Get(u"UsingTabChar"), "b:0");
    Send(std::string("{\"type\":\"txt\",\"open\":false,\"TextEncode\":\"3\"}") + kTemplate);
    EXPECT_EQ(report.lastOption->Get(u"TextEncode"), "i:1");  // digits are no word here
    Send(std::string("{\"type\":\"pdf\",\"open\":false,\"UserPassword\":\"pw\",\"Compressed\":\"no\"}") +
         kTemplate);
    EXPECT_EQ(report.lastOption->Get(u"UserPassword"), "t:pw");
    // A text such as "no" counts as true, just as for showOptionDlg, so this key does not switch
    // compression off.
    EXPECT_EQ(report.lastOption->Get(u"Compressed"), "b:1");
    EXPECT_EQ(report.lastOption->Get(u"FontEmbedding"), "b:0");
    Send(std::string("{\"type\":\"img\",\"open\":false,\"ImageType\":\"\"}") + kTemplate);
    // An empty ImageType counts as not given and leads to a png file. An unknown word such as gif
    // is an error instead, so a typing mistake does not silently give another format.
    EXPECT_EQ(report.lastOption->Get(u"ImageType"), "i:2");
    EXPECT_EQ(ExportedName(), "vexil.png");
    const std::string gif = OnlyReply(std::string("{\"type\":\"img\",\"ImageType\":\"gif\"}") + kTemplate);
    EXPECT_NE(gif.find("参数 'ImageType' 不正确，不能为：gif"), std::string::npos) << gif;
    const std::string pictures =
        OnlyReply(std::string("{\"type\":\"htm\",\"PicturePath\":\"../../home\"}") + kTemplate);
    // A path that climbs out with .. is refused, and the error names the key; a plain folder name
    // is handed on unchanged.
    EXPECT_NE(pictures.find("PicturePath"), std::string::npos) << pictures;
    Send(std::string("{\"type\":\"htm\",\"open\":false,\"PicturePath\":\"pics\"}") + kTemplate);
    EXPECT_EQ(report.lastOption->Get(u"PicturePath"), "t:pics");
}

TEST_F(WebRequests, PrinterAndWindowKeys) {
    struct Case {
        const char* keys;
        const char16_t* name;
        const char* value;
    };
    // Words are compared with case: "Landscape" gives 0, "landscape" is unknown and gives 2.
    // Numbers a key does not know do not fail either: 45 becomes 0 and 3 sheet pages become 1.
    // Copies takes the digits at the start, so 3x is 3.
    const Case cases[] = {
        {"\"Collate\":0", u"Collate", "b:0"},
        {"\"Collate\":\"false\"", u"Collate", "b:0"},
        {"\"Collate\":\"no\"", u"Collate", "b:1"},
        {"\"PaperOrientation\":\"Landscape\"", u"PaperOrientation", "i:0"},
        {"\"PaperOrientation\":\"2\"", u"PaperOrientation", "i:2"},
        {"\"PaperOrientation\":\"landscape\"", u"PaperOrientation", "i:2"},
        {"\"PrintRotation\":45", u"PrintRotation", "i:0"},
        {"\"PrintRotation\":\"270\"", u"PrintRotation", "i:3"},
        {"\"SheetPages\":3", u"SheetPages", "i:1"},
        {"\"SheetPages\":16", u"SheetPages", "i:6"},
        {"\"Copies\":\"3x\"", u"Copies", "i:3"},
        {"\"Duplex\":\"Vertical\"", u"Duplex", "i:2"},
        {"\"PaperWidth\":\"21.5\"", u"PaperWidth", "n:21.5"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, because the check on size demands that a request sets only the key
        // it carries.
        report.printer.values.clear();
        Send(std::string("{\"type\":\"print\",") + c.keys + "}" + kTemplate);
        EXPECT_EQ(report.printer.Get(c.name), c.value) << c.keys;
        EXPECT_EQ(report.printer.values.size(), 1u) << c.keys;  // only keys that are present
    }
    // Window options: lang, buttons with menu greying, the tray icon kept while serving.
    viewer.calls.clear();
    // The names in "buttons" are parted by |. A plain name takes a button away, a + in front adds
    // one, and an unknown name such as nothing leaves no trace in the viewer's calls.
    Send("{\"type\":\"ui\",\"lang\":0,\"buttons\":\"Export|+ExportPDFBtn|nothing\","
         "\"showTrayicon\":false,\"ZoomPercent\":150,\"ViewMode\":\"MultiPage\"}");
    // A lang of 0 leaves the language alone; the 2 in the request below is passed on.
    EXPECT_FALSE(report.Called("SetLanguage 0"));
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{"ResetToolbar", "Remove 5", "Add 61",
                                                      "UpdateToolbar"}));
    // The same request greys menu commands in the frame too, seven of them, in this order.
    EXPECT_EQ(frame.greyed, (std::vector<int32_t>{32998, 32999, 33000, 33001, 33002, 33003, 33004}));
    EXPECT_FALSE(std::count(frame.calls.begin(), frame.calls.end(), "RemoveTrayIcon"));
    EXPECT_EQ(viewer.Get(u"ZoomPercent"), "i:150");
    EXPECT_EQ(viewer.Get(u"ViewMode"), "i:3");
    // Without a "title" key the window gets a default title containing this text; a given title
    // replaces it whole, as below.
    EXPECT_NE(frame.title.find(u"(V"), std::u16string::npos);
    Send("{\"type\":\"ui\",\"lang\":2,\"title\":\"Shop\",\"menu\":false}");
    EXPECT_TRUE(report.Called("SetLanguage 2"));
    EXPECT_EQ(frame.title, u"Shop");
    EXPECT_EQ(frame.calls.back(), "Menu off");
}

TEST_F(WebRequests, EventMessages) {
    // Without "message" and "responseEvents": one message per print and per export.
    std::vector<std::string> sent = Send(std::string("{\"type\":\"print\",\"reportid\":\"9\"}") + kTemplate);
    ASSERT_EQ(sent.size(), 1u);
    report.printer.SetText(u"PrinterName", u"PDF File");
    report.printer.SetText(u"PaperName", u"A4");
    report.printer.SetInt(u"Copies", 2);
    report.printer.SetBool(u"Collate", true);
    // The members of this object, total and who, are merged into the next end message beside the
    // printer's values. They are then used up, so the export that follows must not carry them.
    report.response = u"{\"total\":5,\"who\":\"me\"}";
    sent = Send(std::string("{\"type\":\"print\",\"reportid\":\"9\"}") + kTemplate);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              "{\"Collate\":true,\"Copies\":2,\"PaperName\":\"A4\",\"PrinterName\":\"PDF File\","
              "\"event\":\"PrintEnd\",\"reportid\":\"9\",\"total\":5,\"type\":\"print\","
              "\"who\":\"me\"}");
    sent = Send(std::string("{\"type\":\"pdf\",\"open\":false}") + kTemplate);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("\"event\":\"ExportEnd\""), std::string::npos);
    EXPECT_NE(sent[0].find("\"type\":\"pdf\""), std::string::npos);
    EXPECT_EQ(sent[0].find("total"), std::string::npos);  // the response was taken
    struct Case {
        const char* keys;
        size_t messages;
    };
    // Names are parted by ; and compared whole and with case, so printEnd and a name with a blank
    // in front are unknown, while empty parts are skipped. "message" as "0" is false, but "no" is
    // true, so the last row still gets its end message.
    const Case cases[] = {
        {"\"message\":false,\"responseEvents\":\"PrintBegin;PrintEnd\"", 2},
        {"\"message\":false,\"responseEvents\":\"PrintBegin;printEnd\"", 1},
        {"\"message\":false,\"responseEvents\":\"printend\"", 0},
        {"\"message\":\"0\",\"responseEvents\":\"FetchRecord;PageStart\"", 0},
        {"\"message\":false,\"responseEvents\":\"PrintEnd; PrintBegin\"", 1},
        {"\"message\":false,\"responseEvents\":\";;PrintBegin;;\"", 1},
        {"\"message\":\"no\"", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Send(std::string("{\"type\":\"print\",") + c.keys + "}" + kTemplate).size(),
                  c.messages)
            << c.keys;
}

TEST_F(WebRequests, EventScripts) {
    // A whole report double of its own, so a script meant for the sub-report shows up in its
    // records and not in those of the main report.
    report.subReports[u"sub1"] = std::make_unique<FakeReport>();
    struct Case {
        const char* element;
        const char* error;   // part of the error, or empty
        const char* script;  // "target|name|property" set, or empty
    };
    // The event decides what kind of object is looked up and which property is set; sender names
    // the object. Initialize has no sender, so the name between the bars stays empty. For
    // SectionFormat the sender can be a section's own name, as footerA is, or GroupHeader, which
    // needs a group as well.
    const Case cases[] = {
        {"{\"event\":\"Initialize\",\"code\":\"\"}", "", "0||InitializeScript"},
        {"{\"event\":\"initialize\"}", "event参数值 'initialize' 不是有效的", ""},
        {"{\"event\":\"\"}", "没有定义 'event' 参数", ""},
        {"\"just text\"", "注入脚本定义不正确，JSON文本为'\\\"just text\\\"'。", ""},
        {"{\"event\":\"FieldGetDisplayText\",\"sender\":\"amount\"}", "", "2|amount|GetDisplayTextScript"},
        {"{\"event\":\"FieldGetDisplayText\",\"sender\":\"nope\"}", "不存在名为'nope'的字段", ""},
        {"{\"event\":\"SectionFormat\",\"sender\":\"GroupHeader\",\"group\":\"gx\"}",
         "不存在名为'gx'的分组", ""},
        {"{\"event\":\"SectionFormat\",\"sender\":\"footerA\"}", "", "12|footerA|FormatScript"},
        {"{\"event\":\"SectionFormat\",\"sender\":\"nothing\"}", "不存在 'nothing' 对应的报表节", ""},
        {"{\"event\":\"TextBoxGetDisplayText\",\"sender\":\"pic\"}", "不存在名为'pic'的部件框", ""},
        {"{\"event\":\"ControlCustomDraw\",\"sender\":\"text1\"}", "", "4|text1|CustomDrawScript"},
        {"{\"event\":\"Initialize\",\"subreport\":\"nosub\"}", "不存在名为 'nosub' 的子报表", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        report.scripts.clear();
        const std::vector<std::string> replies = Send(
            std::string("{\"type\":\"print\",\"scripts\":[") + c.element + "]}" + kTemplate);
        if (*c.error) {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_NE(replies[0].find("解析注入脚本代码不成功，错误信息："), std::string::npos);
            // The reply is searched as raw JSON text, which is why the quotes around "just text"
            // are expected with a backslash in front.
            EXPECT_NE(replies[0].find(c.error), std::string::npos) << replies[0];
        } else {
            // An empty or missing "code" still makes an entry, so the key is checked here and not
            // its text.
            EXPECT_EQ(report.scripts.count(c.script), 1u);
        }
    }
    // A text box that is not one; a report without a detail grid.
    report.controls.push_back(u"pic");
    EXPECT_NE(OnlyReply(std::string("{\"type\":\"print\",\"scripts\":[{\"event\":"
                                    "\"TextBoxGetDisplayText\",\"sender\":\"pic\"}]}") + kTemplate)
                  .find("部件框 'pic' 不是文本框类型"),
              std::string::npos);
    report.detailGrid = false;
    EXPECT_NE(OnlyReply(std::string("{\"type\":\"print\",\"scripts\":[{\"event\":"
                                    "\"BeforePostRecord\"}]}") + kTemplate)
                  .find("报表中不存在明细网格，不能注入'BeforePostRecord'事件脚本"),
              std::string::npos);
    // The sub-report's own report gets the script; the main report's stays.
    report.scripts.clear();
    Send(std::string("{\"type\":\"print\",\"scripts\":[{\"event\":\"Initialize\",\"subreport\":"
                     "\"sub1\",\"code\":\"x=1\"}]}") + kTemplate);
    EXPECT_TRUE(report.scripts.empty());
    EXPECT_EQ(report.subReports[u"sub1"]->scripts["0||InitializeScript"], u"x=1");
}

}  // namespace requests_test
