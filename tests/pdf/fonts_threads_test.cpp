// Several threads export documents at once with shared faces (TrueType and CFF outlines) and one
// shared font cache.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "pdf_font_util.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

// Outcome of one export. It holds plain copies, so it can be compared after the document is gone;
// an empty error means the export ran to its end.
struct ThreadResult {
    std::string pdf;
    std::vector<std::string> fontFiles;  // FontFile2 or FontFile3 data of each embedded font
    std::string error;
};

// The letter 'A' + n sets the texts of different n apart even where the word list wraps; n = 1
// gives "Ärger B é€".
std::u16string LatinText(int n) {
    static const char16_t* const kWords[] = {u"Grüße", u"Ärger", u"Œuvre", u"Ĳssel", u"Ђаво",
                                             u"Żółw",  u"Ξένος", u"Ñandú"};
    return std::u16string(kWords[n % 8]) + u" " + std::u16string(1, char16_t(u'A' + n)) + u" é€";
}

// Joins two words three places apart, wrapping at 8: n = 6 gives words 6 and 1, "文件，世界".
std::u16string HanText(int n) {
    static const char16_t* const kWords[] = {u"你好", u"世界", u"报表", u"字体",
                                             u"线程", u"测试", u"文件", u"页面"};
    return std::u16string(kWords[n % 8]) + u"，" + kWords[(n + 3) % 8];
}

ThreadResult Export(CpdfFontCache& cache, int n) {
    ThreadResult r;
    try {
        CmvFontData d;
        d.faceName = u"DejaVu Sans";
        d.size = 10 + n;
        CmvFont dejavu(d);
        d.faceName = u"WenQuanYi Zen Hei";
        CmvFont wqy(d);
        d.faceName = u"Noto Sans CJK SC";
        CmvFont noto(d);
        // Odd n asks for compressed fonts and even n does not, so both ways run side by side on
        // the same cache.
        BuiltPdf pdf = BuildTextPdf(cache, {{&dejavu, nullptr, true, false, LatinText(n)},
                                            {&wqy, nullptr, true, false, HanText(n)},
                                            {&noto, nullptr, true, false, HanText(n + 1)}},
                                    n % 2 ? kPdfCompressFonts : 0);
        r.pdf = pdf.bytes;
        for (CpdfTTFont* font : pdf.fonts) {
            const char* key = font->definition()->isCff() ? "FontFile3" : "FontFile2";
            auto* file = font->descriptor()->Get<CpdfStreamDict>(key, kPdfKindDict);
            r.fontFiles.emplace_back(reinterpret_cast<const char*>(file->data().data()),
                                     static_cast<size_t>(file->data().size()));
        }
    } catch (const std::exception& e) {
        // An exception that leaves a std::thread function ends the whole process, so the failure
        // travels back as text and is asserted on the main thread.
        r.error = e.what();
    }
    return r;
}

}  // namespace

TEST(PdfFontThreads, ParallelExportsMatchOneThread) {
    EnsureTextEngine();
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    std::vector<ThreadResult> reference;
    {
        CpdfFontCache cache;
        for (int n = 0; n < kThreads; ++n) reference.push_back(Export(cache, n));
    }
    CpdfFontCache shared;  // fresh: the first parse of each face races too
    // Sized before any thread starts: each thread appends only to its own results[n], and the
    // outer vector does not move, so no lock is needed here.
    std::vector<std::vector<ThreadResult>> results(kThreads);
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n)
        threads.emplace_back([&, n] {
            // n is captured by value because the loop goes on changing it; the rest is captured by
            // reference and has to live until the joins below.
            for (int round = 0; round < kRounds; ++round) results[n].push_back(Export(shared, n));
        });
    for (std::thread& t : threads) t.join();
    // 32 exports of the same three faces must leave three definitions, so racing first parses may
    // not add duplicates.
    EXPECT_EQ(shared.fontDefCount(), 3u);

    TempDir dir;
    for (int n = 0; n < kThreads; ++n) {
        ASSERT_EQ(reference[n].error, "");
        for (const ThreadResult& r : results[n]) {
            ASSERT_EQ(r.error, "") << n;
            ASSERT_EQ(r.fontFiles.size(), 3u);
            EXPECT_TRUE(r.fontFiles == reference[n].fontFiles) << "subsets of thread " << n;
            EXPECT_EQ(r.pdf, reference[n].pdf) << "document of thread " << n;
        }
        // Every round was compared with the reference above, so one document per thread is enough
        // for the slower external tools.
        std::string file = dir.Write("t" + std::to_string(n) + ".pdf", results[n].back().pdf);
        EXPECT_EQ(QpdfCheck(file), "") << n;
        ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", file, "-"});
        std::string latin = Utf16ToUtf8(LatinText(n)), han = Utf16ToUtf8(HanText(n));
        EXPECT_NE(text.output.find(latin), std::string::npos) << text.output;
        EXPECT_NE(text.output.find(han), std::string::npos) << text.output;
        EXPECT_NE(text.output.find(Utf16ToUtf8(HanText(n + 1))), std::string::npos) << text.output;
    }
}
