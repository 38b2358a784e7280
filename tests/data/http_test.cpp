// HTTP transfers against a small local web server (tests/data/httpserver.py on 127.0.0.1, a port
// of its own choice), the decoding of answers into text, and the sorting of locations.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/report.h"
#include "data/datatest.h"
#include "data/webserver.h"
#include "engine/data/datasource.h"
#include "engine/data/field.h"
#include "engine/data/http.h"
#include "engine/data/loadtargets.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/report/report.h"
#include "engine/model/report/templatefile.h"
#include "engine/model/values/values.h"
#include "model/modeltest.h"

// Drives the HTTP client through one fixture that starts a local server once for the whole suite
// and hands it a temporary directory. Files the tests write there come back under /files/, and a
// posted body comes back from /last-post. Most tests are tables of cases: a call runs inside
// FailureOf, which turns an exception into text, and the row's expected message or result is
// compared with that. The HTTP settings are process-wide, so the fixture saves them before each
// test and puts them back afterwards. The address and location tables at the end need no server.
extern char** environ;

namespace {

using datatest::WebServer;
using vexil::VXHttpSettings;

// Holds the decoded form that the encoded answers share, so a wrong code page or byte order shows
// up as different characters.
const std::u16string kChinese = u"报表数据，中文字符";
// SetUp registers this text under 26545, so the corrupt-data cases can compare the message without
// loading a language file.
const char16_t kUnpackFailed[] = u"解压缩报表数据不成功，请检查报表数据。";

// The message of what `f` throws; empty when it throws nothing.
template <class F>
std::u16string FailureOf(F&& f) {
    // An empty result means success to the callers, so an exception with an empty message must
    // come back as a visible placeholder. Exceptions of other types pass through and fail the
    // test.
    try {
        f();
    } catch (const marvane::CmvException& e) {
        return e.message().empty() ? u"(no message)" : e.message();
    } catch (const std::exception& e) {
        return marvane::Utf8ToUtf16(e.what());
    }
    return {};
}

// An empty `part` is found in any text, so a table row that expects a failure needs a non-empty
// message to prove anything.
bool Contains(const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
}

// The server, its start result and its directory are static because they last for the whole suite;
// only `saved_` belongs to a single test.
class HttpTest : public modeltest::ModelTest {
protected:
    // Runs once, before the suite's first test. The start result is only stored here, and SetUp
    // asserts it, so each test reports a server that did not start.
    static void SetUpTestSuite() {
        // The transfers go straight to the loopback server, whatever the machine's proxy is.
        ::setenv("NO_PROXY", "*", 1);
        ::setenv("no_proxy", "*", 1);
        // The process id keeps test runs that happen at the same time on one machine out of each
        // other's directories.
        dir_ =
            std::filesystem::temp_directory_path() / ("vx-http-test-" + std::to_string(::getpid()));
        // The directory has to exist before the server is started on it.
        std::filesystem::create_directories(dir_);
        server_ = new WebServer;
        started_ = server_->Start(dir_.string());
    }
    // The server stops before its directory is deleted, so it is not serving files while they
    // disappear.
    static void TearDownTestSuite() {
        server_->Stop();
        delete server_;
        server_ = nullptr;
        std::filesystem::remove_all(dir_);
    }
    // The base fixture is set up first. A failed assertion here makes gtest skip the test body, so
    // no test goes on to use a server that is not running.
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_TRUE(started_) << "the test web server did not start";
        // Messages are built from language texts looked up by number; registering them here gives
        // the tests known wording to compare with. The '%s' is filled with the location that was
        // refused.
        marvane::SetLangText(26545, kUnpackFailed);
        marvane::SetLangText(26509, u"'%s'不是有效的文件名称或网络URL。");
        marvane::SetLangText(26510, u"没有设定文件名，任务已经中止。");
        // Tests change a copy of these settings and install it; the untouched original is what
        // TearDown reinstalls.
        saved_ = vexil::GetHttpSettings();
    }
    void TearDown() override { vexil::SetHttpSettings(saved_); }

    static std::u16string Url(const char* path) { return server_->Url(path); }
    static std::u16string GetText(const char* path) {
        std::u16string text;
        vexil::HttpGetText(Url(path), text);
        return text;
    }

    static inline WebServer* server_ = nullptr;
    static inline bool started_ = false;
    static inline std::filesystem::path dir_;
    VXHttpSettings saved_;
};

TEST_F(HttpTest, AnswersDecodeIntoText) {
    // Row order does not matter, but the byte order marks do. UTF-32LE starts with FF FE 00 00 and
    // UTF-16LE with FF FE, so a decoder that tested the shorter mark first would read UTF-32LE as
    // UTF-16 with a zero character after every letter.
    const struct {
        const char* path;
        std::u16string text;
        const char* why;
    } cases[] = {
        {"/text/utf8", kChinese, "UTF-8 without mark"},
        {"/text/utf8bom", kChinese, "UTF-8 after its mark"},
        {"/text/gbk", kChinese, "not UTF-8: the legacy code page 936"},
        {"/text/utf16le", kChinese, "UTF-16LE after its mark"},
        {"/text/utf32le", kChinese, "UTF-32LE after its mark (which begins like UTF-16LE's)"},
        {"/text/utf32be", kChinese, "UTF-32BE after its mark"},
        {"/text/empty", u"", ""},
        {"/zip/utf8", kChinese, "zlib, utf-8"},
        {"/zip/utf16", kChinese, "zlib, utf-16; header names in any letter case"},
        {"/zip/gbk", kChinese, "zlib without a character set: the legacy code page"},
        {"/zip/base64", kChinese, "Base64 text of zlib data"},
        {"/zip/raw", kChinese, "raw deflate data without zlib header"},
        {"/zip/nochecksum", kChinese, "the checksum alone missing"},
        {"/zip/decoy", kChinese, "the header name inside another header is no header"},
        {"/encoding/gzip", kChinese, "Content-Encoding gzip"},
        {"/encoding/deflate", kChinese, "Content-Encoding deflate"},
        {"/redirect/5", u"arrived", "five redirects are followed"},
        {"/redirect-packed", kChinese, "headers of the final answer only"},
    };
    // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it.
    for (const auto& c : cases) {
        // Starting with old content shows that the call replaces the text and does not append to
        // it. For "/text/empty" it is the only proof that the output was written at all.
        std::u16string text = u"left over";
        const std::u16string failure = FailureOf([&] { vexil::HttpGetText(Url(c.path), text); });
        EXPECT_EQ(failure, u"") << c.path;
        EXPECT_EQ(text, c.text) << c.path << ": " << c.why;
    }
}

TEST_F(HttpTest, FailuresSayWhatWentWrong) {
    // The port differs from run to run, so the 404 message, which quotes the whole URL, has to be
    // put together at run time.
    const std::u16string port = marvane::Utf8ToUtf16(std::to_string(server_->port()));
    // Messages are matched as parts of the failure text. "nsupported protocol" leaves out its
    // first letter so that either letter case of the library's wording matches.
    const struct {
        std::u16string url;
        std::u16string message;
        const char* why;
    } cases[] = {
        {Url("/text/utf16be"), u"Unsupport unicode big endian", ""},
        {Url("/zip/truncated"), kUnpackFailed, "the stream ends before its last block"},
        {Url("/zip/badchecksum"), kUnpackFailed, "a checksum that is there must match"},
        {Url("/redirect/6"), u"redirect", "a sixth redirect is refused"},
        {Url("/status/404"),
         u"http response faild\uFF0Cfailed code=404, url=http://127.0.0.1:" + port + u"/status/404",
         ""},
        {u"ftp://127.0.0.1:" + port + u"/x", u"nsupported protocol", "http and https only"},
        {u"file:///etc/hostname", u"nsupported protocol", "files are never read by libcurl"},
    };
    for (const auto& c : cases) {
        std::u16string text = u"left over";
        const std::u16string failure = FailureOf([&] { vexil::HttpGetText(c.url, text); });
        EXPECT_TRUE(Contains(failure, c.message)) << marvane::Utf16ToUtf8(c.url) << ": " << c.why
                                                  << "\n got: " << marvane::Utf16ToUtf8(failure);
    }
}

TEST_F(HttpTest, ClosedPortIsRefused) {
    // A port that was just free: bound, then closed again.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialising leaves the port at 0, which asks the system to choose a free one in bind;
    // getsockname then reads back which port it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // getsockname takes the buffer size in and writes the address length out through this
    // variable.
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    // The port is stored in network byte order, so ntohs is needed before it is printed into the
    // URL.
    const std::u16string url =
        marvane::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/");
    marvane::CmvMemory bytes;
    // Nothing ever listened on the port, so the connection attempt itself fails. "onnect" matches
    // the library's wording with either a capital or a small first letter.
    EXPECT_TRUE(Contains(FailureOf([&] { vexil::HttpGetBytes(url, bytes); }), u"onnect"));
}

TEST_F(HttpTest, SilentServerTimesOut) {
    // Changing a copy of the saved settings alters only the total time and keeps every other
    // setting as it was.
    VXHttpSettings s = saved_;
    // One second keeps the test short; without a limit of its own it would wait as long as the
    // saved settings allow.
    s.totalTimeoutMs = 1000;
    vexil::SetHttpSettings(s);
    std::u16string text;
    EXPECT_TRUE(Contains(FailureOf([&] { vexil::HttpGetText(Url("/silent"), text); }), u"Timeout"));
}

TEST_F(HttpTest, SizeLimitsKeepNothing) {
    // Two limits are in play: one on the body and one on what it unpacks to. 1 << 20 is 1048576
    // bytes.
    VXHttpSettings s = saved_;
    s.maxBodyBytes = 1000;
    s.maxUnpackedBytes = 1 << 20;
    vexil::SetHttpSettings(s);
    marvane::CmvMemory bytes;
    // The number after the question mark is the body size the server sends, so 1000 sits on the
    // limit and 1001 in the table below is the first size refused.
    EXPECT_EQ(FailureOf([&] { vexil::HttpGetBytes(Url("/big?1000"), bytes); }), u"");
    EXPECT_EQ(bytes.size, 1000) << "a body of exactly the limit is kept";

    const struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"/big?1001", "a body one byte over the limit"},
        {"/encoding/bomb", "a gzip body that unpacks beyond the limit"},
    };
    for (const auto& c : cases) {
        // The buffer is given four bytes before each call, so a size of 0 afterwards proves that
        // the failed transfer emptied it.
        bytes.SetSize(4);
        EXPECT_TRUE(Contains(FailureOf([&] { vexil::HttpGetBytes(Url(c.path), bytes); }),
                             u"larger than the limit"))
            << c.why;
        EXPECT_EQ(bytes.size, 0) << c.why;
    }
    // With the body limit raised from 1000 to 1048576 bytes, the refusal below no longer hangs on
    // the small body limit used above.
    s.maxBodyBytes = 1 << 20;
    vexil::SetHttpSettings(s);
    std::u16string text = u"left over";
    EXPECT_TRUE(Contains(FailureOf([&] { vexil::HttpGetText(Url("/zip/bomb"), text); }),
                         u"larger than the limit"));
    EXPECT_EQ(text, u"");
}

// A packed answer is refused above the unpacked limit only: exactly the limit decodes, one byte
// more fails and keeps nothing.
TEST_F(HttpTest, PackedAnswerOfExactlyTheLimitDecodes) {
    // The limit counts unpacked bytes, and the rows lie on either side of it: 999 and 1000 decode,
    // 1001 does not.
    VXHttpSettings s = saved_;
    s.maxUnpackedBytes = 1000;
    vexil::SetHttpSettings(s);
    // The vx_zip_ headers make the decoder unpack the body and then read the result as UTF-8. They
    // are written as a raw header block, just as a server would send them.
    const std::string headers = "HTTP/1.1 200 OK\r\nvx_zip_type: zlib\r\nvx_zip_encode: utf-8\r\n\r\n";
    const struct {
        int size;
        bool decodes;
    } cases[] = {{999, true}, {1000, true}, {1001, false}};
    for (const auto& c : cases) {
        // Raw deflate data: one final stored block of `size` letters.
        const int n = c.size, inverted = ~c.size;
        // The first byte marks the final block and the stored type. The length follows, low byte
        // first, then its bitwise complement. For 1000 (0x03E8) that gives E8 03 17 FC. A stored
        // block holds at most 65535 bytes, so larger sizes would need several blocks.
        std::string packed = {'\x01', static_cast<char>(n & 0xFF), static_cast<char>(n >> 8),
                              static_cast<char>(inverted & 0xFF),
                              static_cast<char>((inverted >> 8) & 0xFF)};
        packed += std::string(static_cast<size_t>(n), 'a');
        // The answer is assembled by hand, so the sizes are exact and no transfer takes part.
        // `packed` and `headers` both outlive the decoding below.
        const vexil::CvxCurlHttpXMLHelper answer(reinterpret_cast<const uint8_t*>(packed.data()),
                                                 packed.size(), headers);
        std::u16string text = u"left over";
        const std::u16string failure = FailureOf([&] { vexil::DecodeHttpResponse(answer, text); });
        if (c.decodes) {
            EXPECT_EQ(failure, u"") << n;
            // Each 'a' is one UTF-8 byte and one UTF-16 unit, so the text has as many units as the
            // block has bytes.
            EXPECT_EQ(text, std::u16string(static_cast<size_t>(n), u'a')) << n;
        } else {
            EXPECT_TRUE(Contains(failure, u"larger than the limit")) << n;
            EXPECT_EQ(text, u"") << n;
        }
    }
}

TEST_F(HttpTest, PostSendsExactBytes) {
    // The length must be given, because the string holds a zero after "head" and would end there
    // otherwise. The 14 bytes are the 13 written characters plus the literal's own terminating
    // zero, so the body contains two zeros, and bytes that are not valid UTF-8 as well.
    std::string sent("head\0\x01\xff\xfe tail", 14);
    sent += "报表";
    EXPECT_EQ(
        FailureOf([&] { vexil::HttpPostBytes(Url("/post/created"), sent.data(), sent.size()); }),
        u"")
        << "201 is a success for POST";
    marvane::CmvMemory back;
    vexil::HttpGetBytes(Url("/last-post"), back);
    // Comparing with the explicit size covers the zeros and everything after them; building the
    // string from the pointer alone would stop at the first zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), back.size), sent);
    EXPECT_TRUE(Contains(FailureOf([&] { vexil::HttpPostBytes(Url("/post/fail"), "x", 1); }),
                         u"failed code=500"));
}

TEST_F(HttpTest, CredentialsAuthenticateAndStayHidden) {
    const std::string port = std::to_string(server_->port());
    // `user` is the "name:password" part that stands before the @ in the URL.
    const auto url = [&](const char* user, const char* path) {
        return marvane::Utf8ToUtf16("http://" + std::string(user) + "@127.0.0.1:" + port + path);
    };
    std::u16string text;
    vexil::HttpGetText(url("user:secret", "/auth"), text);
    EXPECT_EQ(text, u"welcome");

    // A redirect to another host gets no credentials.
    vexil::HttpGetText(url("user:secret", "/redirect-other-host"), text);
    // "none" is the answer for a request that arrived without credentials.
    EXPECT_EQ(text, u"none");

    // The wrong password "secret2" contains "secret", so the single search for "secret" below
    // would find either password.
    const std::u16string failure =
        FailureOf([&] { vexil::HttpGetText(url("user:secret2", "/auth"), text); });
    EXPECT_TRUE(Contains(failure, u"failed code=401")) << marvane::Utf16ToUtf8(failure);
    EXPECT_FALSE(Contains(failure, u"secret")) << marvane::Utf16ToUtf8(failure);

    // Nor does the data failure report show it.
    const marvane::CvxException e(failure);
    // The report is given the URL with the password still in it, so the checks below show that it
    // is removed on the way to the user interface.
    marvane::ShowDataLoadError(url("user:secret2", "/auth"), false, &e);
    // This is an ASSERT because the next lines index the first entry.
    ASSERT_EQ(recording.ui.failures.size(), 1u);
    EXPECT_FALSE(Contains(recording.ui.failures[0].url, u"secret"));
    EXPECT_FALSE(Contains(recording.ui.failures[0].error, u"secret"));
}

TEST_F(HttpTest, DataTextsAndTextDataSourcesLoadFromTheServer) {
    // The three escaped bytes are the UTF-8 form of U+4E2D, the character expected from the Name
    // column below.
    const std::string xml = "<r><row><Name>\xE4\xB8\xAD</Name><Qty>3</Qty></row>"
                            "<row><Name>b</Name><Qty>4</Qty></row></r>";
    marvane::WriteBinaryFile(marvane::Utf8ToUtf16((dir_ / "d.xml").string()), xml.data(),
                             xml.size());
    // There is no heading line: both lines are data, so the first column must come out as "x,y".
    const std::string csv = "x,1\ny,2\n";
    marvane::WriteBinaryFile(marvane::Utf8ToUtf16((dir_ / "d.csv").string()), csv.data(),
                             csv.size());
    // The 404 case at the end checks for this text number and not for the wording.
    marvane::SetLangText(26529, u"未能从 '%s' 载入报表数据，检查此URL及响应数据，错误提示：%s");

    vexil::CVXReport report;
    vexil::CVXRecordset* rs = report.EnsureDetailGrid()->GetRecordset();
    rs->AddField(u"Name", vexil::kFieldString);
    rs->AddField(u"Qty", vexil::kFieldInteger);
    // Joins one column's values over all rows with commas, so a single comparison checks both row
    // count and order.
    const auto column = [&](const char16_t* name) { return datatest::Column(*rs, name); };

    // The readers fetch web addresses through the HTTP transfer.
    ASSERT_TRUE(vexil::LoadTextDataFromLocation(&report, nullptr, 0, Url("/files/d.xml").c_str(),
                                                0, 0, false));
    EXPECT_EQ(column(u"Name"), u"\u4e2d,b");

    // A report's text data source ("XML" recognises by content, "TXT" reads CSV) loads its
    // location into the grid.
    auto xmlSource = vexil::CreateDataSource(&report, true, u"XML", Url("/files/d.xml").c_str());
    ASSERT_NE(xmlSource, nullptr);
    // The grid still holds the rows of the previous load. Emptying it makes sure that the values
    // checked next come from this fetch.
    rs->Empty();
    ASSERT_TRUE(xmlSource->Fetch());
    EXPECT_EQ(column(u"Qty"), u"3,4");
    auto csvSource = vexil::CreateDataSource(&report, true, u"TXT", Url("/files/d.csv").c_str());
    rs->Empty();
    ASSERT_TRUE(csvSource->Fetch());
    EXPECT_EQ(column(u"Name"), u"x,y");

    // A missing one is a reported failure that keeps nothing.
    auto missing = vexil::CreateDataSource(&report, true, u"XML", Url("/status/404").c_str());
    // Unlike the transfer functions, which throw, Fetch returns false and leaves the failure with
    // the user interface recorder.
    EXPECT_FALSE(missing->Fetch());
    ASSERT_FALSE(recording.ui.failures.empty());
    EXPECT_EQ(recording.ui.failures.back().textId, 26529);
    rs->Close(true);
}

TEST_F(HttpTest, TemplatesAndBinaryObjectsLoadFromTheServer) {
    vexil::CVXReport made;
    made.Title = u"来自网络的模板";
    made.SaveKind = vexil::CVXReport::kSaveKindPlainJson;
    // The file is written into the served directory, so the same template can be loaded back
    // through its /files/ address.
    ASSERT_TRUE(made.SaveToFile(marvane::Utf8ToUtf16((dir_ / "t.vxf").string()).c_str()));

    vexil::CVXReport loaded;
    ASSERT_TRUE(loaded.LoadFromFile(Url("/files/t.vxf").c_str()));
    EXPECT_EQ(loaded.Title, made.Title);

    // Saving to a web address posts the template's bytes.
    ASSERT_TRUE(loaded.SaveToFile(Url("/post/created").c_str()));
    marvane::CmvMemory posted;
    // Fetching the posted body and loading it as a template proves that what was sent is a
    // complete template, not merely that the server accepted the request.
    vexil::HttpGetBytes(Url("/last-post"), posted);
    vexil::CVXReport again;
    ASSERT_TRUE(again.LoadFromMemory(posted.data(), posted.size));
    EXPECT_EQ(again.Title, made.Title);

    // The explicit length of 10 keeps the two zeros at the end; without it the string would stop
    // after 8 bytes and a lost tail would go unnoticed.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0", 10);
    marvane::WriteBinaryFile(marvane::Utf8ToUtf16((dir_ / "b.bin").string()), bytes.data(),
                             bytes.size());
    vexil::CVXBinaryObject binary(nullptr);
    ASSERT_TRUE(binary.LoadFromFile(Url("/files/b.bin").c_str()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary.DataBuf()), binary.DataSize()),
              bytes);
}

// The addresses a template from an untrusted source may not reach, in every written form.
TEST(WebAddresses, InternalAddressesOfEveryForm) {
    const struct {
        const char* address;
        bool internal;
    } cases[] = {
        {"127.0.0.1", true},        {"127.0.0.2", true},         {"10.1.2.3", true},
        {"172.16.0.1", true},       {"172.31.255.255", true},    {"172.32.0.1", false},
        {"192.168.1.1", true},      {"169.254.169.254", true},   {"100.64.0.1", true},
        {"0.0.0.0", true},          {"224.0.0.1", true},         {"255.255.255.255", true},
        {"8.8.8.8", false},         {"93.184.216.34", false},    {"::", true},
        {"::1", true},              {"::ffff:127.0.0.1", true},  {"::ffff:8.8.8.8", false},
        {"::127.0.0.1", true},      {"64:ff9b::a9fe:a9fe", true}, {"64:ff9b::808:808", false},
        {"2002:c0a8:0101::1", true}, {"2002:0808:0808::1", false}, {"fe80::1", true},
        {"fd00::1", true},          {"fc12::1", true},           {"fec0::1", true},
        {"ff02::1", true},          {"2606:4700::1111", false},  {"2001:db8::1", false},
    };
    for (const auto& c : cases) {
        // This type is large and aligned enough for either address family, so one variable serves
        // both branches.
        sockaddr_storage storage{};
        auto* a = reinterpret_cast<sockaddr*>(&storage);
        if (std::string(c.address).find(':') == std::string::npos) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            ASSERT_EQ(::inet_pton(AF_INET, c.address, &v4->sin_addr), 1) << c.address;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            ASSERT_EQ(::inet_pton(AF_INET6, c.address, &v6->sin6_addr), 1) << c.address;
        }
        EXPECT_EQ(vexil::IsInternalAddress(a), c.internal) << c.address;
    }
}

// The rules of a guarded request: an untrusted template's request to an internal address is
// refused before it connects (the server never hears of it), at its own origin only at the
// address the template came from, after every redirect, and not for a listed internal host; a
// host list holds for every redirect; a guard's time limit ends a slow transfer.
TEST_F(HttpTest, GuardedRequestsReachOnlyWhatTheirRulesAllow) {
    const std::string port = std::to_string(server_->port());
    const std::u16string origin = marvane::Utf8ToUtf16("http://127.0.0.1:" + port);
    // Returns the server's list of requests so far. The list only grows, which lets the loop below
    // cut off the part it had already seen.
    auto requested = [&] {
        marvane::CmvMemory list;
        vexil::HttpGetBytes(Url("/requests"), list);
        return std::string(reinterpret_cast<const char*>(list.data()), size_t(list.size));
    };
    vexil::VXWebGuard untrusted;
    untrusted.untrustedSource = true;
    // Each guard starts as a copy of the one before and changes one thing. `own` may reach its
    // origin at the stated address, while `pinnedElsewhere` has the same origin with an address
    // that does not match the loopback server.
    vexil::VXWebGuard own = untrusted;
    own.origin = origin;
    own.originAddress = "127.0.0.1";
    vexil::VXWebGuard pinnedElsewhere = own;
    pinnedElsewhere.originAddress = "93.184.216.34";
    // This guard tests the host's name against a list and does not set untrustedSource, so its
    // refusals come from the list.
    vexil::VXWebGuard listed;
    listed.hostsOnly = true;
    listed.hosts = {u"127.0.0.1"};
    // `guard` is not const because the transfer writes the address it connected to into it.
    const struct {
        std::u16string url;
        vexil::VXWebGuard* guard;
        const char16_t* failure;  // null: fetched
        const char* path;         // a path the server must not have been asked for
        const char* why;
    } cases[] = {
        {Url("/text/utf8?a"), &untrusted, u"internal address 127.0.0.1", "/text/utf8", "loopback"},
        {u"http://127.0.0.2:" + marvane::Utf8ToUtf16(port) + u"/x", &untrusted,
         u"internal address 127.0.0.2", nullptr, "all of 127/8"},
        {u"http://[::1]:" + marvane::Utf8ToUtf16(port) + u"/x", &untrusted,
         u"internal address ::1", nullptr, "IPv6 loopback"},
        {u"http://169.254.169.254/latest/meta-data/", &untrusted,
         u"internal address 169.254.169.254", nullptr, "the cloud's metadata service"},
        {Url("/text/utf8"), &own, nullptr, nullptr, "its own origin"},
        {Url("/redirect/2"), &own, nullptr, nullptr, "redirects at its own origin"},
        {Url("/text/utf8"), &pinnedElsewhere, u"internal address 127.0.0.1", nullptr,
         "its origin's name resolves elsewhere now"},
        {Url("/redirect-other-host"), &own, u"is refused: its host resolves to the internal",
         "/echo-auth",
         "a redirect to another origin"},
        {Url("/redirect-other-host"), &listed, u"not one of the hosts allowed", "/echo-auth",
         "a redirect to a host not listed"},
        {Url("/redirect/1"), &listed, nullptr, nullptr, "a redirect to the listed host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Earlier rows and tests have asked for some of the same paths, so only requests added
        // after this point may count against the row.
        const std::string before = requested();
        marvane::CmvMemory bytes;
        const std::u16string failure = FailureOf([&] { vexil::HttpGetBytes(c.url, bytes, c.guard); });
        if (c.failure) {
            EXPECT_TRUE(Contains(failure, c.failure)) << marvane::Utf16ToUtf8(failure);
            EXPECT_EQ(bytes.size, 0);
        } else {
            EXPECT_EQ(failure, u"");
            EXPECT_GT(bytes.size, 0);
            EXPECT_EQ(c.guard->connectedAddress, "127.0.0.1");
        }
        if (c.path) {
            // Dropping the first before.size() characters leaves what the server logged during
            // this row, including the request for the list itself.
            const std::string after = requested().substr(before.size());
            EXPECT_EQ(after.find(c.path), std::string::npos) << after;
        }
    }

    // A host the settings list may be reached at its internal address.
    VXHttpSettings allowing = saved_;
    // The capitals differ from the URL's "localhost" on purpose: the host must match whatever its
    // letter case.
    allowing.internalHosts = {u"LOCALHOST"};
    vexil::SetHttpSettings(allowing);
    marvane::CmvMemory bytes;
    // `untrusted` has no origin, so only the settings' host list can let this request through.
    EXPECT_EQ(FailureOf([&] {
                  vexil::HttpGetBytes(marvane::Utf8ToUtf16("http://localhost:" + port + "/text/utf8"),
                                      bytes, &untrusted);
              }),
              u"");
    EXPECT_GT(bytes.size, 0);

    // The guard's time limit ends a transfer before the transfers' own time-out.
    vexil::VXWebGuard hurried = own;
    hurried.timeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Contains(FailureOf([&] { vexil::HttpGetBytes(Url("/silent"), bytes, &hurried); }),
                         u"Timeout"));
    // The bound is far above 300 ms to leave room for a slow machine. A steady clock is used so
    // that a change of the system time cannot spoil the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpTest, FileUrlsAreReadWithoutTheWebTransport) {
    // The space in the name makes the URL need %20, so the load succeeds only if the path is
    // decoded.
    const std::filesystem::path file = dir_ / "a b.bin";
    marvane::WriteBinaryFile(marvane::Utf8ToUtf16(file.string()), "local", 5);
    // The directory path begins with a slash, which makes three slashes in all and leaves the host
    // part empty, meaning the local machine.
    const std::u16string url = u"file://" + marvane::Utf8ToUtf16(dir_.string()) + u"/a%20b.bin";
    // With no transport installed, a file URL that still loads cannot have gone through it.
    vexil::SetTemplateUrlTransport(nullptr);
    marvane::CmvMemory bytes;
    const std::u16string failure =
        FailureOf([&] { vexil::LoadBinDataFromFileOrURL(url.c_str(), bytes); });
    const std::u16string otherHost = FailureOf(
        [&] { vexil::LoadBinDataFromFileOrURL(u"file://elsewhere/etc/hostname", bytes); });
    const std::u16string web =
        FailureOf([&] { vexil::LoadBinDataFromFileOrURL(Url("/text/utf8").c_str(), bytes); });
    // Runs before the first check, so that the ASSERT below cannot return from the test with the
    // layer still lacking its transport.
    vexil::InitDataLayer();
    EXPECT_EQ(failure, u"");
    EXPECT_EQ(otherHost, u"'file://elsewhere/etc/hostname'不是有效的文件名称或网络URL。");
    EXPECT_TRUE(Contains(web, u"not available")) << "without the transport web addresses fail";
    // Loads again because the two failing calls used the same buffer, so its content no longer
    // belongs to the first load.
    ASSERT_EQ(FailureOf([&] { vexil::LoadBinDataFromFileOrURL(url.c_str(), bytes); }), u"");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size), "local");
}

TEST(Locations, ResolveFileOrUrl) {
    // In name-prefix mode a name has 3 to 9 characters before "::" and the whole text at least 10:
    // "abc::x.xm" has 9 and stays whole, "abc::x.xml" has 10 and splits. The part before "::" in
    // "C:\\data\\a::b.xml" is itself 9 characters long, so only the drive path rule keeps it from
    // being taken as a name.
    const struct {
        bool namePrefix;
        const char16_t* text;
        bool ok;
        const char16_t* path;
        const char16_t* name;  // the name out, which starts as "GET"
        bool local;
        const char* why;
    } cases[] = {
        {false, u"", false, u"", u"GET", true, "empty"},
        {false, u"/tmp/data.xml", true, u"/tmp/data.xml", u"GET", true, ""},
        {false, u"HTTP://h/x.xml", true, u"HTTP://h/x.xml", u"GET", false, "letter case ignored"},
        {false, u"https://h/x", true, u"https://h/x", u"GET", false, ""},
        {false, u"file:///tmp/a%20b.xml", true, u"/tmp/a b.xml", u"GET", true,
         "a file URL is its local path, never libcurl's"},
        {false, u"FILE://localhost/tmp/x", true, u"/tmp/x", u"GET", true, ""},
        {false, u"file://server/share/x", false, u"", u"GET", true, "another host"},
        {false, u"abc::/tmp/data.xml", true, u"abc::/tmp/data.xml", u"GET", true,
         "no names without name-prefix mode"},
        {true, u"abc::/tmp/data.xml", true, u"/tmp/data.xml", u"abc", true, "3-character name"},
        {true, u"POST::https://h/p", true, u"https://h/p", u"POST", false, ""},
        {true, u"ninechars::/tmp/x.xml", true, u"/tmp/x.xml", u"ninechars", true,
         "9-character name"},
        {true, u"tenchars10::/tmp/x", true, u"tenchars10::/tmp/x", u"GET", true,
         "a 10-character name is no name"},
        {true, u"ab::/tmp/data.xml", true, u"ab::/tmp/data.xml", u"GET", true,
         "a 2-character name is no name"},
        {true, u"abc::x.xm", true, u"abc::x.xm", u"GET", true, "9 characters: no split"},
        {true, u"abc::x.xml", true, u"x.xml", u"abc", true, "10 characters: split"},
        {true, u"abc::/tmp/xy", true, u"/tmp/xy", u"abc", true, "11 characters: split"},
        {true, u"C:\\data\\a::b.xml", true, u"C:\\data\\a::b.xml", u"GET", true,
         "a drive path stands as it is"},
        {true, u"file:///tmp/x", true, u"/tmp/x", u"GET", true, ""},
    };
    for (const auto& c : cases) {
        // The name starts as "GET", so a row expecting "GET" shows that a text without a prefix
        // leaves the caller's value alone.
        std::u16string path, name = u"GET";
        bool local = true;
        EXPECT_EQ(vexil::ResolveFileOrUrl(c.namePrefix, c.text, path, name, local), c.ok)
            << marvane::Utf16ToUtf8(c.text);
        // After a refusal only the return value is checked; the other columns of such rows are not
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(path, c.path) << marvane::Utf16ToUtf8(c.text) << ": " << c.why;
        EXPECT_EQ(name, c.name) << marvane::Utf16ToUtf8(c.text) << ": " << c.why;
        EXPECT_EQ(local, c.local) << marvane::Utf16ToUtf8(c.text) << ": " << c.why;
    }
    std::u16string path;
    bool local;
    // This overload takes neither a mode nor a name, and a null text must be refused like an empty
    // one.
    EXPECT_FALSE(vexil::ResolveFileOrUrl(nullptr, path, local));
}

TEST(Locations, IsUrlText) {
    // Without extension mode only the scheme counts. With it, a text with no extension or with a
    // web page's extension is a URL. The extension ends at "?" or a space, so "a.php?x=1.2" is
    // judged by php and not by 2, and it must match as a whole, which rules out "a.htmlx". A drive
    // path is refused although "page" has no extension.
    const struct {
        bool extensionMode;
        const char16_t* text;
        bool url;
    } cases[] = {
        {false, u"http://h/a.xml", true},
        {false, u"HTTPS://h", true},
        {false, u"file:///tmp/x", true},
        {false, u"/tmp/a.xml", false},
        {false, u"", false},
        {true, u"getdata", true},
        {true, u"list.aspx?id=3", true},
        {true, u"page.HTML", true},
        {true, u"a.jsp", true},
        {true, u"a.php?x=1.2", true},
        {true, u"a.htm more", true},
        {true, u"data.xml", false},
        {true, u"a.htmlx", false},
        {true, u"C:\\web\\page", false},
        {true, u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vexil::IsUrlText(c.extensionMode, c.text), c.url)
            << marvane::Utf16ToUtf8(c.text) << " extension mode " << c.extensionMode;
}

}  // namespace
