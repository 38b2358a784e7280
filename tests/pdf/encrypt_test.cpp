/*
 * Checks the encryption of written documents at two levels: the RC4, MD5 and password-padding
 * primitives against fixed answers, and whole files against qpdf and pdfinfo. A document test sets
 * passwords or clears permissions on a CpdfDocument, serializes it, saves the bytes in a TempDir
 * and compares what the tools print with the expected permission word and rights. The library's
 * own view, such as the file identifier and the owner value, is read from encryptDict() after
 * Serialize.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/encodings.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdf/pdffontcache.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

std::string Hex(const uint8_t* p, size_t n) {
    // Two characters per byte are set aside up front, since ByteToHexChars is handed a position
    // inside the string. The digits come out in upper case, like the expected values below.
    std::string s(2 * n, '\0');
    for (size_t i = 0; i < n; ++i) ByteToHexChars(p[i], &s[2 * i]);
    return s;
}

std::string Hex(const std::string& s) {
    return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The two strings of the trailer's ID array.
std::pair<std::string, std::string> TrailerIds(const std::string& pdf) {
    // The search starts at the last trailer, so an /ID further up cannot match. Without a trailer
    // rfind gives npos, the search from there fails too, and the result is two empty strings.
    size_t p = pdf.find("/ID [<", pdf.rfind("trailer\n"));
    if (p == std::string::npos) return {};
    p += 6;
    size_t e = pdf.find('>', p);
    std::string first = pdf.substr(p, e - p);
    // The second identifier is read only when it follows as "> <". Any other spacing leaves it
    // empty, so comparing the two then fails.
    if (pdf.compare(e, 3, "> <") != 0) return {first, ""};
    size_t s = e + 3;
    return {first, pdf.substr(s, pdf.find('>', s) - s)};
}

// Also the expected output once a page's stream is decrypted and decompressed, so the final
// newline counts.
const char kContent[] = "0 0 1 rg 72 72 144 144 re f\n";

}  // namespace

TEST(PdfCrypto, KnownAnswers) {
    struct Rc4Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } rc4Cases[] = {{"Key", "Plaintext", "BBF316E8D940AF0AD3"},
                    {"Wiki", "pedia", "1021BF0420"},
                    {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"}};
    for (const Rc4Case& c : rc4Cases) {
        // RC4 is a stream cipher whose state moves on with the bytes it handles, so a new one is
        // keyed for each case.
        CpdfRc4 rc4;
        rc4.Init(reinterpret_cast<const uint8_t*>(c.key), std::strlen(c.key));
        std::string out(std::strlen(c.plain), '\0');
        rc4.Crypt(reinterpret_cast<const uint8_t*>(c.plain), reinterpret_cast<uint8_t*>(out.data()),
                  out.size());
        EXPECT_EQ(Hex(out), c.cipher) << c.key;
    }

    struct Md5Case {
        const char* text;
        const char* digest;
    } md5Cases[] = {{"", "D41D8CD98F00B204E9800998ECF8427E"},
                    {"abc", "900150983CD24FB0D6963F7D28E17F72"}};
    for (const Md5Case& c : md5Cases) {
        CpdfMd5 md5;
        md5.Update(c.text, std::strlen(c.text));
        uint8_t digest[16];
        md5.Final(digest);
        EXPECT_EQ(Hex(digest, 16), c.digest);
    }

    // A password fills a 32-byte slot: an empty one gives the whole padding, "abc" is followed by
    // the first 29 padding bytes, and 40 characters are cut to 32. The slot is reused, so bytes
    // left from an earlier call would show up in the next comparison.
    uint8_t slot[32];
    PadPassword("", slot);
    EXPECT_EQ(std::memcmp(slot, kPdfPasswordPadding, 32), 0);
    PadPassword("abc", slot);
    EXPECT_EQ(std::memcmp(slot, "abc", 3), 0);
    EXPECT_EQ(std::memcmp(slot + 3, kPdfPasswordPadding, 29), 0);
    std::string longer(40, 'L');
    PadPassword(longer, slot);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(slot), 32), std::string(32, 'L'));
}

TEST(PdfEncryption, OwnerAndUserPasswordWithPermissionsDenied) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    doc.SetCompression(15);
    for (int i = 0; i < 3; ++i) doc.AddPage()->content().WriteText(kContent);
    doc.AddOutline(nullptr, u"Bookmark")->SetDest(MakeXYZDest(doc.GetPage(1), 700));
    doc.SetInfoText(kPdfInfoTitle, u"Secret title \u4E2D");
    doc.SetInfoDate(kPdfInfoCreationDate, 2024, 5, 6, 7, 8, 9, '+', 2, 0);
    // Strings nested in an array must be encrypted like direct entries. One byte string and one
    // UTF-16 string cover both string classes.
    auto list = std::make_unique<CpdfArray>();
    list->Add(std::make_unique<CpdfString>("in an array"));
    list->Add(std::make_unique<CpdfUtf16String>(u"text too"));
    doc.info()->Add("List", std::move(list));
    doc.SetEncryption("0wner-Secret", "user");
    // With nothing denied the permission word is -4. These four rights are worth 4, 8, 16 and 32,
    // together 60, which gives the -64 expected below.
    doc.ClearPermissions(kPdfPermPrint | kPdfPermModify | kPdfPermCopy | kPdfPermAnnotate);

    std::string pdf = Serialize(doc);
    EXPECT_EQ(CheckLayout(pdf), "");
    // Nothing readable is left in the file; the trailer holds two equal 16-byte identifiers.
    EXPECT_EQ(pdf.find(Hex(std::string("\0S\0e\0c\0r\0e\0t", 12))), std::string::npos);
    EXPECT_EQ(pdf.find("in an array"), std::string::npos);
    EXPECT_EQ(pdf.find("D:2024"), std::string::npos);
    EXPECT_EQ(pdf.find("0wner-Secret"), std::string::npos);
    auto ids = TrailerIds(pdf);
    EXPECT_EQ(ids.first.size(), 32u);
    EXPECT_EQ(ids.first, ids.second);
    // Read after Serialize, because writing the document again brings another identifier, as
    // PasswordRulesAndSecrecy checks.
    EXPECT_EQ(ids.first, Hex(doc.encryptDict()->encryptor().fileId(), 16));
    EXPECT_NE(pdf.find("/Filter /Standard\n/V 1\n/R 2\n/P -64\n"), std::string::npos);

    TempDir dir;
    std::string file = dir.Write("secret.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file, "user"), "");
    EXPECT_EQ(QpdfCheck(file, "0wner-Secret"), "");
    // Neither password is empty, so opening without one must fail, and the message shows that it
    // fails for that reason and not because the file is damaged.
    ToolResult noPassword = RunTool({"qpdf", "--check", file});
    EXPECT_NE(noPassword.status, 0);
    EXPECT_NE(noPassword.output.find("invalid password"), std::string::npos) << noPassword.output;

    ToolResult info = RunTool({"pdfinfo", "-upw", "user", "-isodates", file});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(InfoField(info.output, "Pages"), "3");
    EXPECT_EQ(InfoField(info.output, "PDF version"), "1.4");
    EXPECT_EQ(InfoField(info.output, "Encrypted"),
              "yes (print:no copy:no change:no addNotes:no algorithm:RC4)");
    EXPECT_EQ(InfoField(info.output, "Title"), "Secret title \xE4\xB8\xAD");
    EXPECT_EQ(InfoField(info.output, "CreationDate"), "2024-05-06T07:08:09+02");

    ToolResult enc = RunTool({"qpdf", "--show-encryption", "--password=user", file});
    EXPECT_NE(enc.output.find("R = 2\nP = -64\nUser password = user\n"), std::string::npos)
        << enc.output;

    // The strings inside an array and the compressed content decrypt to what was written.
    ToolResult infoObject = RunTool({"qpdf", "--password=user", "--show-object=3", file});
    EXPECT_NE(
        infoObject.output.find("/List [ (in an array) <feff007400650078007400200074006f006f> ]"),
        std::string::npos)
        << infoObject.output;
    ToolResult content =
        RunTool({"qpdf", "--password=user",
                 "--show-object=" + std::to_string(doc.GetPage(0)->contents()->number()),
                 "--filtered-stream-data", file});
    EXPECT_EQ(content.output, kContent);

    // Both passwords decrypt the file into a clean, unencrypted one.
    for (const char* password : {"0wner-Secret", "user"}) {
        // The password is part of the output name, so the two rounds write separate files.
        std::string plain = dir.path() + "/plain-" + password + ".pdf";
        ToolResult dec =
            RunTool({"qpdf", "--decrypt", std::string("--password=") + password, file, plain});
        EXPECT_EQ(dec.status, 0) << dec.output;
        EXPECT_EQ(QpdfCheck(plain), "");
        ToolResult plainInfo = RunTool({"pdfinfo", plain});
        EXPECT_EQ(InfoField(plainInfo.output, "Encrypted"), "no");
        EXPECT_EQ(InfoField(plainInfo.output, "Title"), "Secret title \xE4\xB8\xAD");
        EXPECT_EQ(InfoField(plainInfo.output, "Pages"), "3");
    }
}

// A denied right subtracts its value from -4: copying and annotating are 16 and 32, so the word is
// -4 - 48 = -52. qpdf confirms the number, pdfinfo the rights it stands for.
TEST(PdfEncryption, PermissionWords) {
    CpdfFontCache cache;
    struct Case {
        int32_t denied;
        const char* p;
        const char* encrypted;
    } cases[] = {
        {0, "-4", "yes (print:yes copy:yes change:yes addNotes:yes algorithm:RC4)"},
        {kPdfPermPrint, "-8", "yes (print:no copy:yes change:yes addNotes:yes algorithm:RC4)"},
        {kPdfPermCopy | kPdfPermAnnotate, "-52",
         "yes (print:yes copy:no change:yes addNotes:no algorithm:RC4)"},
        // Bits revision 2 does not know are ignored, so they cannot corrupt the word.
        {kPdfPermModify | 0x100 | 1, "-12",
         "yes (print:yes copy:yes change:no addNotes:yes algorithm:RC4)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        CpdfDocument doc(&cache);
        doc.AddPage();
        doc.SetEncryption("owner", "");  // no user password: opens without one
        // SetEncryption comes first, so the row that denies nothing still gives an encrypted file;
        // ClearPermissions(0) alone would set up none.
        doc.ClearPermissions(c.denied);
        std::string file = dir.Write("perm.pdf", Serialize(doc));
        EXPECT_EQ(QpdfCheck(file), "") << c.p;
        ToolResult info = RunTool({"pdfinfo", file});
        EXPECT_EQ(InfoField(info.output, "Encrypted"), c.encrypted) << c.p;
        ToolResult enc = RunTool({"qpdf", "--show-encryption", file});
        EXPECT_NE(enc.output.find(std::string("P = ") + c.p + "\n"), std::string::npos)
            << enc.output;
        // The owner password unlocks the restrictions.
        ToolResult owner = RunTool({"qpdf", "--show-encryption", "--password=owner", file});
        EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos);
    }
}

// Clearing a right is enough to set up encryption, without a call of SetEncryption. The two rounds
// build the same document, yet their owner values must differ, so the owner password cannot be a
// constant.
TEST(PdfEncryption, DeniedPermissionsWithoutOwnerPasswordStayDenied) {
    CpdfFontCache cache;
    TempDir dir;
    std::string oValues[2];
    for (int round = 0; round < 2; ++round) {
        CpdfDocument doc(&cache);
        doc.AddPage();
        doc.ClearPermissions(kPdfPermPrint | kPdfPermCopy);
        ASSERT_NE(doc.encryptDict(), nullptr);
        std::string file = dir.Write("random.pdf", Serialize(doc));
        oValues[round] = Hex(doc.encryptDict()->encryptor().ownerValue(), 32);
        EXPECT_EQ(QpdfCheck(file), "");
        ToolResult info = RunTool({"pdfinfo", file});
        EXPECT_EQ(InfoField(info.output, "Encrypted"),
                  "yes (print:no copy:no change:yes addNotes:yes algorithm:RC4)");
        // Neither an empty password nor the user password unlocks the owner's rights.
        ToolResult enc = RunTool({"qpdf", "--show-encryption", "--password=", file});
        // Print is worth 4 and copy 16, so the word is -4 - 20 = -24.
        EXPECT_NE(enc.output.find("P = -24\n"), std::string::npos) << enc.output;
        EXPECT_NE(enc.output.find("Supplied password is user password"), std::string::npos)
            << enc.output;
    }
    EXPECT_NE(oValues[0], oValues[1]);

    // Nothing denied: nothing to protect, so no encryption is set up.
    CpdfDocument open(&cache);
    open.ClearPermissions(0);
    // 0x100 is among the bits that are ignored, so this call denies nothing either.
    open.ClearPermissions(0x100);
    EXPECT_EQ(open.encryptDict(), nullptr);
}

TEST(PdfEncryption, PasswordRulesAndSecrecy) {
    CpdfFontCache cache;
    // Refused passwords give the code alone: the password is in no error text.
    for (auto [owner, user] : {std::pair<const char*, const char*>{"", "hunter2-user"},
                               {"hunter2-same", "hunter2-same"}}) {
        // A user password without an owner password is refused, and so is an owner password equal
        // to the user's. A new document per case shows whether the refused call left an encryption
        // dictionary.
        CpdfDocument doc(&cache);
        try {
            doc.SetEncryption(owner, user);
            // FAIL returns from the test, so an accepted password also skips the checks that
            // follow the loop.
            FAIL() << "accepted";
        } catch (const CpdfException& e) {
            EXPECT_EQ(e.pdfError(), 0x1011);
            EXPECT_EQ(e.message(), u"0X1011, 0");
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
        }
        EXPECT_EQ(doc.encryptDict(), nullptr);  // nothing left behind
    }

    // A later call replaces the passwords; a password over 32 bytes counts by its first 32.
    CpdfDocument doc(&cache);
    doc.AddPage();
    doc.SetEncryption("first-owner", "first-user");
    std::string longUser = std::string(32, 'u') + "-ignored-tail";
    doc.SetEncryption("second-owner", longUser);
    TempDir dir;
    std::string pdf = Serialize(doc);
    // find and rfind agree only when the key occurs no more than once, so a second entry added by
    // the second SetEncryption would show here.
    EXPECT_EQ(pdf.find("/Encrypt"), pdf.rfind("/Encrypt"));  // entered in the trailer once
    std::string file = dir.Write("replaced.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file, "second-owner"), "");
    EXPECT_EQ(QpdfCheck(file, std::string(32, 'u')), "");
    EXPECT_NE(QpdfCheck(file, "first-owner"), "");
    EXPECT_NE(QpdfCheck(file, "first-user"), "");

    // Two files of the same document never share an identifier (and so a key stream).
    std::string again = Serialize(doc);
    EXPECT_NE(TrailerIds(pdf).first, TrailerIds(again).first);
}
