// VXGenerateBarcodeGraph: which keys the result has for each kind of symbol, failures, and the
// result text that belongs to the calling thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/encodings.h"
#include "vexil/vxsrvlib.h"

namespace {

std::string Graph(const char16_t* request) {
    const VXChar* r = VXGenerateBarcodeGraph(request);
    return r ? marvane::Utf16ToUtf8(r) : "(null)";
}

TEST(ServerBarcodeGraph, ResultKeys) {
    struct Case {
        const char16_t* request;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    };
    const Case kCases[] = {
        {u"{}", {"\"cols\":", "\"graph\":"}, {"\"rows\"", "\"text\""}},  // empty Code 39
        {u"{\"type\":51,\"text\":\"vexil\"}", {"\"cols\":21", "\"rows\":21"}, {"\"text\""}},
        {u"{\"type\":51,\"text\":\"vexil\",\"Version\":3}", {"\"cols\":29", "\"rows\":29"}, {}},
        {u"{\"type\":52,\"text\":\"vexil\"}", {"\"rows\":", "\"graph\":\""}, {}},
        {u"{\"type\":50,\"text\":\"vexil\"}", {"\"rows\":", "\"cols\":"}, {}},
        // The encoder completes a short EAN-13 text: "text" tells what the symbol shows.
        {u"{\"type\":15,\"text\":\"590123412345\",\"requireShowText\":true}",
         {"\"text\":\""}, {"\"rows\"", "\"text\":\"590123412345\""}},
        {u"{\"type\":15,\"text\":\"590123412345\"}", {"\"graph\":"}, {"\"text\""}},
        // Shown as given: no "text".
        {u"{\"text\":\"ABC\",\"requireShowText\":true}", {"\"graph\":"}, {"\"text\""}},
    };
    for (const Case& c : kCases) {
        std::string r = Graph(c.request);
        SCOPED_TRACE(r);
        ASSERT_EQ(r.front(), '{');
        for (const auto& s : c.has) EXPECT_NE(r.find(s), std::string::npos) << s;
        for (const auto& s : c.hasNot) EXPECT_EQ(r.find(s), std::string::npos) << s;
    }
}

TEST(ServerBarcodeGraph, FailuresGiveTheEmptyText) {
    const char16_t* kBad[] = {
        u"", u"{", u"[]", u"\"text\"",
        u"{\"type\":8,\"text\":\"letters\"}",  // Code 128 C takes digits only
        nullptr,
    };
    for (const char16_t* request : kBad) {
        EXPECT_EQ(Graph(u"{}").front(), '{');  // a result first: the failure must not keep it
        EXPECT_EQ(Graph(request), "") << (request ? marvane::Utf16ToUtf8(request) : "null");
    }
}

TEST(ServerBarcodeGraphThreads, EachThreadKeepsItsOwnResult) {
    const VXChar* mine = VXGenerateBarcodeGraph(u"{\"type\":51,\"text\":\"mine\"}");
    const std::string before = marvane::Utf16ToUtf8(mine);
    std::thread other([] {
        for (int i = 0; i < 50; ++i) {
            VXGenerateBarcodeGraph(u"{\"type\":52,\"text\":\"other thread\"}");
            VXGenerateBarcodeGraph(u"not json");
        }
    });
    other.join();
    EXPECT_EQ(marvane::Utf16ToUtf8(mine), before);
}

}  // namespace
