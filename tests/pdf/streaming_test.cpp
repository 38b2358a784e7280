#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdfpage.h"
#include "pdf_font_util.h"
#include "pdf_test_util.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

using namespace marvane;
using namespace pdftest;

namespace {

// Bytes the heap holds now (the sanitizer's count when it runs, else glibc's).
size_t HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void DrawPage(CpdfPage* page, int index, int rectangles = 30) {
    for (int i = 0; i < rectangles; ++i) {
        page->SetFillColor((i % 7) / 7.0, (index % 5) / 5.0, 0.5);
        page->Rectangle(10 + i * 3.25, 20 + (index % 50) * 7.5, 100.125, 12.5);
        page->Fill();
    }
}

}  // namespace

TEST(PdfStreaming, StreamedPagesMakeTheSameValidFile) {
    CpdfFontCache cache;
    TempDir dir;
    CpdfDocument doc(&cache);
    doc.SetCompression(15);
    for (int i = 0; i < 3; ++i) {
        CpdfPage* page = doc.AddPage();
        DrawPage(page, i);
        page->GSave();  // left open: closed before it is written
        doc.FinishPage(page);
        EXPECT_EQ(page->content().size(), 0);  // the content is in the file, not in memory
    }
    EXPECT_GT(doc.writtenBytes(), 0);
    // Links may still be added to streamed pages: their dictionaries are written at the end.
    doc.GetPage(0)->AddLink(10, 800, 100, 780, doc.GetPage(2), 700);
    // Encryption cannot start once objects are in the file in clear.
    try {
        doc.SetEncryption("owner", "");
        ADD_FAILURE() << "encryption accepted after streaming";
    } catch (const CpdfException& e) {
        EXPECT_EQ(e.pdfError(), kPdfErrArgument);
    }
    std::string pdf = Serialize(doc);
    EXPECT_EQ(CheckLayout(pdf), "");
    std::string file = dir.Write("streamed.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult info = RunTool({"pdfinfo", file});
    EXPECT_EQ(InfoField(info.output, "Pages"), "3");
    // Written once: a second write is refused rather than producing a broken file.
    CpdfStream again;
    EXPECT_THROW(doc.WriteTo(again), CpdfException);

    // An encrypted document keeps its pages until the end and is still complete.
    CpdfDocument locked(&cache);
    locked.SetEncryption("owner", "user");
    CpdfPage* page = locked.AddPage();
    DrawPage(page, 0);
    locked.FinishPage(page);
    EXPECT_EQ(locked.writtenBytes(), 0);
    std::string lockedFile = dir.Write("locked.pdf", Serialize(locked));
    EXPECT_EQ(QpdfCheck(lockedFile, "user"), "");
}

// Heap held beyond the file written so far, after 200 and after 2,000 pages: with streamed pages
// it grows only by the small page dictionaries; with pages kept it grows by every page's content.
TEST(PdfStreaming, HeapStaysFlatInThePageCount) {
    CpdfFontCache cache;
    auto retainedGrowth = [&](bool stream) {
        CpdfDocument doc(&cache);
        doc.SetCompression(15);
        size_t base = HeapInUse();
        size_t at200 = 0, at2000 = 0;
        for (int i = 1; i <= 2000; ++i) {
            CpdfPage* page = doc.AddPage();
            DrawPage(page, i);
            if (stream) doc.FinishPage(page);
            size_t retained = HeapInUse() - base - static_cast<size_t>(doc.writtenBytes());
            if (i == 200) at200 = retained;
            if (i == 2000) at2000 = retained;
        }
        return static_cast<double>(at2000 - at200) / 1800;  // bytes per page
    };
    double streamed = retainedGrowth(true);
    double kept = retainedGrowth(false);
    // A kept page holds its content (with the stream's growth reserve); what a streamed page leaves
    // behind is its dictionary, resources and the shells of its stream objects.
    EXPECT_LT(streamed, 2500) << "bytes per streamed page";
    EXPECT_GT(kept, 4000) << "bytes per kept page (the measure must see content)";
    std::printf("bytes retained per page: streamed %.0f, kept %.0f\n", streamed, kept);
}

// Streamed pages are compressed beside the caller, on one or several threads, and written some
// calls later: the file must hold every page's own content in page order, exactly what the same
// pages kept to the end give. qpdf rewrites both files into its canonical uncompressed form,
// which must be equal byte for byte; the raw files of one and of three threads are equal too.
// Small pages wait for a few more before a thread is woken for them; large ones (over 100 KB of
// content, every third page here) wake threads as they come.
TEST(PdfStreaming, StreamedContentEqualsKeptContent) {
    CpdfFontCache cache;
    TempDir dir;
    std::string raw[2];
    auto write = [&](bool stream, int pages, int threads, bool large = false) {
        CpdfDocument doc(&cache);
        doc.SetCompression(15);
        doc.SetDeflateThreads(threads);
        for (int i = 0; i < pages; ++i) {
            CpdfPage* page = doc.AddPage();
            DrawPage(page, i, large && i % 3 == 0 ? 3000 : 30);
            if (stream) doc.FinishPage(page);
        }
        const std::string name = (stream ? "streamed" : "kept") + std::to_string(pages) + "t" +
                                 std::to_string(threads) + (large ? "L" : "");
        const std::string pdf = Serialize(doc);
        if (stream && pages == 37) raw[threads == 1 ? 0 : 1] = pdf;
        const std::string file = dir.Write(name + ".pdf", pdf);
        const std::string canonical = dir.path() + "/" + name + ".qdf";
        ToolResult r = RunTool({"qpdf", "--qdf", "--static-id", "--object-streams=disable", file,
                                canonical});
        EXPECT_EQ(r.status, 0) << r.output;
        return ReadFileBytes(canonical);
    };
    for (int threads : {1, 3}) {
        for (int pages : {1, 2, 37}) {
            const std::string streamed = write(true, pages, threads);
            EXPECT_FALSE(streamed.empty());
            EXPECT_EQ(streamed, write(false, pages, threads)) << pages << " pages";
        }
        const std::string streamed = write(true, 14, threads, true);
        EXPECT_FALSE(streamed.empty());
        EXPECT_EQ(streamed, write(false, 14, threads, true)) << "large pages, " << threads;
    }
    EXPECT_FALSE(raw[0].empty());
    EXPECT_EQ(raw[0], raw[1]) << "the thread count changes no byte";
}

// Font programs and ToUnicode maps are complete only when the file is written; with streamed
// pages the page threads compress them while the rest of the file is written. Each of them must
// hold, in its own place, the very bytes of the same document written with its pages kept (where
// every stream is compressed as it is written), and the file must pass qpdf.
TEST(PdfStreaming, FontStreamsCompressedAheadEqualThoseCompressedInPlace) {
    EnsureTextEngine();
    auto sans = TestFace::FromFile(kDejaVuSans);
    auto mono = TestFace::FromFile(kDejaVuMono);
    auto wqy = TestFace::FromFile(kWenQuanYi);
    // An OpenType face with CFF outlines: its program is a CFF subset.
    auto cff = TestFace::FromFile("/usr/share/fonts/truetype/inconsolata/Inconsolata.otf");
    ASSERT_TRUE(sans->face() && mono->face() && wqy->face() && cff->face());
    CpdfFontCache cache;
    struct Use {
        FontFace* face;
        bool embed;
        std::u16string text;
    };
    const Use uses[] = {{sans->face(), true, u"Grüße é€Жǻ"},
                        {wqy->face(), true, u"中文报表 42"},
                        {cff->face(), true, u"Mono 0Oo1lI"},
                        {mono->face(), false, u"Zeile ÄÖÜ"}};
    auto write = [&](bool stream) {
        CpdfDocument doc(&cache);
        doc.SetCompression(15);
        doc.SetDeflateThreads(3);
        std::vector<CpdfTTFont*> fonts;
        for (const Use& u : uses)
            fonts.push_back(doc.CreateFont(u.face, 0, u.embed,
                                           cache.GetEncoder(u.face, u.embed, !u.embed, 0)));
        for (int i = 0; i < 5; ++i) {
            CpdfPage* page = doc.AddPage();
            DrawPage(page, i);
            page->BeginText();
            page->MoveTextPos(40, 700);
            for (size_t f = 0; f < fonts.size(); ++f) {
                page->SetFontAndSize(fonts[f], 12);
                // Each page shows a character of its own, so the subsets grow page by page.
                const std::u16string text = uses[f].text + static_cast<char16_t>(u'a' + i);
                page->ShowText(text.data(), text.size());
                page->MoveTextPos(0, -20);
            }
            page->EndText();
            if (stream) doc.FinishPage(page);
        }
        return Serialize(doc);
    };
    const std::string streamed = write(true);
    const std::string kept = write(false);
    // The streams the font dictionaries name.
    std::vector<int> numbers;
    for (const char* key : {"/FontFile2 ", "/FontFile3 ", "/ToUnicode "})
        for (size_t at = streamed.find(key); at != std::string::npos;
             at = streamed.find(key, at + 1))
            numbers.push_back(std::stoi(streamed.substr(at + std::strlen(key), 12)));
    EXPECT_EQ(numbers.size(), 7u) << "three font programs, four ToUnicode maps";
    for (int n : numbers) {
        const std::string data = StreamData(streamed, n);
        EXPECT_GT(data.size(), 16u) << n;
        EXPECT_EQ(data, StreamData(kept, n)) << "stream " << n;
    }
    TempDir dir;
    EXPECT_EQ(QpdfCheck(dir.Write("fonts.pdf", streamed)), "");
}

// Documents streamed on several threads at once, each with its own compression threads, come out
// byte for byte as the same documents streamed one after another, and pass qpdf.
TEST(PdfStreamingThreads, DocumentsStreamedAtOnceEqualOneByOne) {
    CpdfFontCache cache;
    constexpr int kThreads = 4;
    auto produce = [&](int t) {
        CpdfDocument doc(&cache);
        doc.SetCompression(15);
        for (int i = 0; i < 40; ++i) {
            CpdfPage* page = doc.AddPage();
            DrawPage(page, t * 7 + i);
            doc.FinishPage(page);
        }
        return Serialize(doc);
    };
    std::vector<std::string> files(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { files[t] = produce(t); });
    for (std::thread& th : threads) th.join();
    TempDir dir;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(files[t], produce(t)) << t;
        EXPECT_EQ(QpdfCheck(dir.Write("t" + std::to_string(t) + ".pdf", files[t])), "") << t;
    }
}
