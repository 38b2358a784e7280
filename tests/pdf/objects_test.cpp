/*
 * Builds PDF objects in memory, serializes them to a byte stream and compares the result with the
 * exact expected text. The object-level tests register objects in a cross-reference table first,
 * because an object's number decides whether a container writes it as a reference or in place.
 * Failing calls go through a helper that turns the thrown exception into a code and detail pair,
 * so one equality check covers both. The later tests work on whole documents: the fixed numbers a
 * new document hands out, the file skeleton around them, and how a page finds attributes on its
 * parent node.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdfobjects.h"
#include "pdf_test_util.h"

using namespace marvane;

namespace {

// Serializes one object into a fresh stream and returns the bytes. The string is built from
// pointer and size, so zero bytes in the output do not cut it short.
std::string Written(CpdfObject& o, CpdfEncryptor* enc = nullptr) {
    CpdfStream s;
    o.Write(s, enc);
    return std::string(reinterpret_cast<const char*>(s.data()), static_cast<size_t>(s.size()));
}

// The PDF error code and detail `f` throws, or -1 when it throws nothing.
std::pair<int, int> Thrown(const std::function<void()>& f) {
    // Only CpdfException is caught; another exception type passes through and fails the test that
    // called this.
    try {
        f();
    } catch (const CpdfException& e) {
        return {e.pdfError(), e.detail()};
    }
    return {-1, -1};
}

}  // namespace

// Compares each object type with its exact written text, first alone and then nested in a
// dictionary.
TEST(PdfObjects, SerializedForms) {
    CpdfNumber n(-17);
    // Reals are written with up to five decimals and no trailing zeros: 841.8900146484375 rounds
    // to 841.89001, while 595.2760009765625 rounds to 595.27600 and becomes 595.276. NaN has no
    // PDF form and is written as 0.
    CpdfReal r1(1.0), r2(595.2760009765625), r3(841.8900146484375), r4(1e6 / 3), r5(std::nan(""));
    CpdfName name("Font#1");
    CpdfString str("a(b)\\");
    CpdfUtf16String utf(u"A\u4E2D");
    CpdfUtf16String empty(u"");
    // The length is passed explicitly because the first byte is zero and would end a C string.
    CpdfBinary bin("\x00\xFF\x10", 3);
    CpdfBinary none(nullptr, 0);
    EXPECT_EQ(Written(n), "-17");
    EXPECT_EQ(Written(r1), "1");
    EXPECT_EQ(Written(r2), "595.276");
    EXPECT_EQ(Written(r3), "841.89001");
    EXPECT_EQ(Written(r4), "333333.33333");  // reals as objects are not clamped
    EXPECT_EQ(Written(r5), "0");
    CpdfReal r6(-HUGE_VAL);
    EXPECT_EQ(Written(r6), "0");  // never "-inf"
    // The number sign is itself the escape character of names, so it is written as # plus its hex
    // code 23, and "#1" becomes "#231".
    EXPECT_EQ(Written(name), "/Font#231");
    // Parentheses and the backslash are written as three-digit octal escapes: 050, 051 and 134.
    EXPECT_EQ(Written(str), "(a\\050b\\051\\134)");
    // UTF-16 text is written as big-endian hex after the byte order mark FEFF, which stays even
    // when the text is empty.
    EXPECT_EQ(Written(utf), "<FEFF00414E2D>");
    EXPECT_EQ(Written(empty), "<FEFF>");
    EXPECT_EQ(Written(bin), "<00FF10>");
    EXPECT_EQ(Written(none), "<>");

    CpdfXrefTable xref;
    // Register takes ownership and returns a plain pointer. The target gets number 1, so both
    // containers below write it as "1 0 R" instead of its contents.
    CpdfDict* target = xref.Register(std::make_unique<CpdfDict>());
    CpdfDict d;
    d.AddName("Type", "Test");
    d.Add("Ref", target);
    auto arr = std::make_unique<CpdfArray>();
    arr->AddReal(0.5);
    arr->Add(target);
    arr->Add(std::make_unique<CpdfNumber>(3));
    d.Add("Arr", std::move(arr));
    // A hidden entry stays in the dictionary but is left out of the written text.
    d.AddNumber("Hidden", 1)->SetHidden(true);
    d.AddString("Key with space", "x");
    EXPECT_EQ(Written(d),
              "<<\n/Type /Test\n/Ref 1 0 R\n/Arr [0.5 1 0 R 3]\n/Key#20with#20space (x)\n>>");
}

// Checks who may hold an object. Registered objects can be shared by pointer, while an
// unregistered one belongs to a single container, and breaking either rule raises 0x1033.
TEST(PdfObjects, OwnershipRules) {
    CpdfXrefTable xref;
    CpdfDict* indirect = xref.Register(std::make_unique<CpdfDict>());
    EXPECT_EQ(indirect->number(), 1);

    // An indirect object can be referred to from many containers.
    CpdfArray a, b;
    a.Add(indirect);
    b.Add(indirect);
    EXPECT_EQ(a.GetItem(0), indirect);

    // A direct object goes into one container only, and never into itself.
    auto n = std::make_unique<CpdfNumber>(1);
    // The plain pointer stays usable after the move because the array keeps the number alive.
    CpdfNumber* raw = n.get();
    a.Add(std::move(n));
    EXPECT_EQ(Thrown([&] { b.Add(raw); }), std::make_pair(0x1033, 0));
    CpdfDict d;
    EXPECT_EQ(Thrown([&] { d.Add("N", raw); }), std::make_pair(0x1033, 0));
    auto self = std::make_unique<CpdfArray>();
    EXPECT_EQ(Thrown([&] { self->Add(self.get()); }), std::make_pair(0x1033, 0));
    auto outer = std::make_unique<CpdfArray>();
    auto inner = std::make_unique<CpdfArray>();
    CpdfArray* innerRaw = inner.get();
    outer->Add(std::move(inner));
    // Putting outer into inner would close a ring of direct objects, which could not be written as
    // nested text.
    EXPECT_EQ(Thrown([&] { innerRaw->Add(outer.get()); }), std::make_pair(0x1033, 0));

    // Registering twice, or registering what a container holds, fails.
    EXPECT_EQ(Thrown([&] { xref.Register(indirect); }), std::make_pair(0x1033, 0));
    EXPECT_EQ(Thrown([&] { xref.Register(raw); }), std::make_pair(0x1033, 0));
    // The count includes the reserved entry 0, so one registered object gives 2. The two refused
    // registrations added nothing.
    EXPECT_EQ(xref.count(), 2);
}

TEST(PdfObjects, DictionaryOperations) {
    CpdfXrefTable xref;
    CpdfDict* shared = xref.Register(std::make_unique<CpdfDict>());
    CpdfDict d;
    d.AddNumber("A", 1);
    d.Add("R", shared);
    // Add appends without looking for the key, so the dictionary now has three entries and lookups
    // return the first "A", which is 1.
    d.AddNumber("A", 2);  // a second entry of the same key
    EXPECT_EQ(d.entries().size(), 3u);
    EXPECT_EQ(d.Get<CpdfNumber>("A", kPdfKindNumber)->value(), 1);
    EXPECT_EQ(d.GetItem("R", kPdfKindDict), shared);
    EXPECT_EQ(d.GetItem("Missing", kPdfKindDict), nullptr);
    // A wrong kind throws, while a missing key just gives null, so callers can tell a malformed
    // entry from an absent one.
    EXPECT_EQ(Thrown([&] { d.GetItem("A", kPdfKindName); }), std::make_pair(0x1009, 0));
    // KeyOf searches by object identity and gives null once no entry refers to the object.
    ASSERT_NE(d.KeyOf(shared), nullptr);
    EXPECT_EQ(*d.KeyOf(shared), "R");

    // Remove takes out only the first match, which uncovers the second "A" with value 2.
    d.Remove("A");
    EXPECT_EQ(d.Get<CpdfNumber>("A", kPdfKindNumber)->value(), 2);
    d.Set("R", std::make_unique<CpdfName>("Gone"));  // the indirect object itself survives
    EXPECT_EQ(d.KeyOf(shared), nullptr);
    EXPECT_EQ(xref.object(1), shared);
    // Set on an absent key appends a new entry at the end.
    d.Set("New", std::make_unique<CpdfReal>(2.5));
    EXPECT_EQ(d.entries().back().key, "New");

    CpdfArray a;
    a.Add(std::make_unique<CpdfNumber>(5));
    // Unlike the dictionary lookup above, an array answers a wrong kind with null, the same as an
    // index past the end.
    EXPECT_EQ(a.GetItem(0, kPdfKindReal), nullptr);
    EXPECT_EQ(a.GetItem(1), nullptr);
}

TEST(PdfObjects, StreamObjectWritesFiltersAndLength) {
    CpdfXrefTable xref;
    // RegisterStream also registers the length object directly after the stream, hence numbers 1
    // and 2.
    CpdfStreamDict* s = xref.RegisterStream(std::make_unique<CpdfStreamDict>());
    EXPECT_EQ(s->number(), 1);
    EXPECT_EQ(s->lengthObject()->number(), 2);
    s->data().WriteText("0 0 10 10 re f\n");
    s->SetFilterFlags(kPdfFilterFlate | kPdfFilterDct);
    auto parms = std::make_unique<CpdfDict>();
    parms->AddNumber("Predictor", 15);
    s->SetDecodeParms(std::move(parms));
    std::string first = Written(*s);
    EXPECT_NE(first.find("/Filter [/FlateDecode /DCTDecode]\n/DecodeParms [<<\n/Predictor 15\n>>]"),
              std::string::npos);
    EXPECT_EQ(first.find("/Length 2 0 R\n"), 3u);
    // The data starts after the 8 bytes of "stream\r\n". The last "endstream" marks its end, since
    // compressed data may contain anything.
    size_t data = first.find("stream\r\n") + 8;
    // The length object gets its value while the stream is written, so it has to be read after
    // Written.
    EXPECT_EQ(s->lengthObject()->value(), static_cast<int>(first.rfind("endstream") - data));

    // Written again the filters are rebuilt, not doubled; without flags Filter goes.
    EXPECT_EQ(Written(*s), first);
    s->SetFilterFlags(kPdfFilterNone);
    s->SetDecodeParms(nullptr);
    std::string plain = Written(*s);
    // The data is 15 bytes including its own newline. No further line break is added before
    // "endstream", so Length matches exactly.
    EXPECT_EQ(plain, "<<\n/Length 2 0 R\n>>\nstream\r\n0 0 10 10 re f\nendstream");
    EXPECT_EQ(s->lengthObject()->value(), 15);

    // A stream object that was never registered as one cannot be written.
    CpdfStreamDict loose;
    EXPECT_EQ(Thrown([&] { Written(loose); }), std::make_pair(0x1039, 0));
}

// Runs a table of failing calls. Each lambda makes its own objects, so one failure leaves no state
// for the next; only the font cache is shared.
TEST(PdfObjects, ErrorCodesAndDetails) {
    CpdfFontCache cache;
    struct Case {
        const char* what;
        std::function<void()> f;
        int code;
        int detail;
    } cases[] = {
        {"65,536-byte binary",
         [] {
             std::string b(65536, 'x');
             CpdfBinary x(b.data(), b.size());
         },
         0x1004, 65536},
        {"128-byte name",
         [] {
             // Building and writing the name share one lambda, so the case holds whichever of the
             // two steps throws.
             CpdfName n(std::string(128, 'n'));
             Written(n);
         },
         0x1045, 0},
        {"128-byte key",
         [] {
             CpdfDict d;
             d.AddNumber(std::string(128, 'k'), 1);
             Written(d);
         },
         0x1045, 0},
        {"no font cache", [] { CpdfDocument d(nullptr); }, 0x1110, 0},
        {"compression 256",
         [&] {
             // For the integer setters the detail repeats the rejected value, here 256.
             CpdfDocument d(&cache);
             d.SetCompression(256);
         },
         0x1021, 256},
        {"compression -1",
         [&] {
             CpdfDocument d(&cache);
             d.SetCompression(-1);
         },
         0x1021, -1},
        {"page index = count",
         [&] {
             // Page indexes start at zero, so with one page the index 1 is the first invalid one.
             // The detail is 0, not the index.
             CpdfDocument d(&cache);
             d.AddPage();
             d.GetPage(1);
         },
         0x1067, 0},
        {"page mode 4",
         [&] {
             CpdfDocument d(&cache);
             d.SetPageMode(4);
         },
         0x1070, 4},
        {"info text at a date index",
         [&] {
             CpdfDocument d(&cache);
             d.SetInfoText(kPdfInfoModDate, u"x");
         },
         0x1039, 0},
        {"empty owner password",
         [&] {
             CpdfDocument d(&cache);
             d.SetEncryption("", "user");
         },
         0x1011, 0},
        {"equal passwords",
         [&] {
             CpdfDocument d(&cache);
             d.SetEncryption("same", "same");
         },
         0x1011, 0},
        {"child with a parent",
         [&] {
             // AddPage has already attached the page to the root node, so adding it again must
             // fail.
             CpdfDocument d(&cache);
             d.rootPages()->AddKid(d.AddPage());
         },
         0x104D, 0},
        {"node without kids",
         [&] {
             CpdfDocument d(&cache);
             d.rootPages()->Remove("Kids");
             d.AddPage();
         },
         0x1049, 0},
        {"catalog without pages",
         [&] {
             CpdfDocument d(&cache);
             d.catalog()->Remove("Pages");
             d.catalog()->GetPages();
         },
         0x104B, 0},
        {"page width 2.99",
         [&] {
             CpdfDocument d(&cache);
             d.AddPage()->SetWidth(2.99);
         },
         0x1054, 0},
        {"page height 14400.5",
         [&] {
             CpdfDocument d(&cache);
             d.AddPage()->SetHeight(14400.5);
         },
         0x1054, 0},
    };
    // The label of the row is printed on failure, since the line number is the same for the whole
    // table.
    for (const Case& c : cases) EXPECT_EQ(Thrown(c.f), std::make_pair(c.code, c.detail)) << c.what;

    // The message carries the code in hexadecimal and the detail.
    try {
        CpdfDocument d(&cache);
        d.SetCompression(300);
        FAIL();
    } catch (const CpdfException& e) {
        EXPECT_EQ(e.code(), kErrPdf);
        // The prefix is upper case too, and the detail follows in decimal.
        EXPECT_EQ(e.message(), u"0X1021, 300");
    }
    CpdfException e(0x1051, 2);
    EXPECT_EQ(e.message(), u"0X1051, 2");

    // Accepted limits.
    CpdfDocument d(&cache);
    CpdfPage* page = d.AddPage();
    page->SetWidth(14400);
    page->SetHeight(3);
    EXPECT_EQ(page->GetPageHeight(), 3);
    std::string b(65535, 'x');
    CpdfBinary ok(b.data(), b.size());
    EXPECT_EQ(ok.bytes().size(), 65535u);
}

TEST(PdfObjects, NewDocumentLayout) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    // The constructor registers catalog, page tree root and info in this order, and the trailer
    // text below relies on it.
    EXPECT_EQ(doc.catalog()->number(), 1);
    EXPECT_EQ(doc.rootPages()->number(), 2);
    EXPECT_EQ(doc.info()->number(), 3);
    std::string pdf = pdftest::Serialize(doc);
    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xB7\xBE\xAD\xAA\n");
    // Four entries: the free entry 0 and the three objects.
    EXPECT_NE(pdf.find("xref\n0 4\n0000000000 65535 f\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("trailer\n<<\n/Root 1 0 R\n/Info 3 0 R\n/Size 4\n>>\nstartxref\n"),
              std::string::npos);
    EXPECT_EQ(pdf.find("/ID"), std::string::npos);
    EXPECT_NE(pdf.find("2 0 obj\n<<\n/Type /Pages\n/Kids []\n/Count 0\n>>\nendobj\n"),
              std::string::npos);
    // An empty string means that no layout problem was found.
    EXPECT_EQ(pdftest::CheckLayout(pdf), "");
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST(PdfObjects, PageObjectNumbersAndDictionary) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    CpdfPage* page = doc.AddPage();
    // Numbers 1 to 3 are taken by the new document, so contents get 4, their length 5 and the page
    // 6.
    EXPECT_EQ(page->contents()->number(), page->number() - 2);
    EXPECT_EQ(page->contents()->lengthObject()->number(), page->number() - 1);
    EXPECT_EQ(Written(*page),
              "<<\n/Type /Page\n/MediaBox [0 0 595.276 841.89001]\n/Contents 4 0 R\n"
              "/Resources <<\n/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]\n>>\n"
              "/Parent 2 0 R\n>>");
    EXPECT_EQ(page->GetInheritable("Resources", kPdfKindDict), page->GetItem("Resources"));
    // The page does have a Type entry, but the key is not inheritable, so the lookup gives null
    // even for the page's own value.
    EXPECT_EQ(page->GetInheritable("Type", kPdfKindName), nullptr);
    doc.rootPages()->AddReal("UserUnit", 1);  // not inheritable, so not found through the page
    EXPECT_EQ(page->GetInheritable("UserUnit", kPdfKindReal), nullptr);
    // Without its own box the page must take the one of its parent, whose height is 200 - 0 = 200.
    page->Remove("MediaBox");
    doc.rootPages()->Add("MediaBox", MakeRectArray(0, 0, 100, 200));
    EXPECT_EQ(page->GetPageHeight(), 200);
}
