/*
 * Checks the byte and text conversions of core/encodings.h: Base64, the UTF forms, legacy code
 * pages, hex digits, and XML and HTML escaping. Results that land in a CmvMemory are compared
 * through Bytes, and failing calls go through ExpectThrows, which checks both the error code and
 * the message. The tables in the tests pair an input with its expected result and run through one
 * loop each. The legacy code page is shared state: the code page test expects 936 on entry,
 * switches it several times and sets 936 again before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "platform/codepage.h"

using namespace marvane;

namespace {
// Copies by m.size and not up to a 0 byte, so embedded zeros survive and a terminator counted in
// the size would show up as a difference.
std::string Bytes(const CmvMemory& m) {
    return std::string(static_cast<const char*>(m.buffer), static_cast<size_t>(m.size));
}

// Runs `f`, expecting a CmvException with the given code and message.
template <class F>
void ExpectThrows(F f, int code, const std::u16string& message) {
    // Only CmvException is caught; another exception type leaves the helper and fails the test
    // through the framework. A mismatch is not fatal, so the caller goes on with its next check.
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const CmvException& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.message(), message) << e.what();
    }
}
}  // namespace

TEST(Base64, Encode) {
    EXPECT_EQ(Base64Encode("", 0), "");
    // Three bytes become four symbols; one byte left over needs two "=" and two bytes need one, so
    // the output length is a multiple of four.
    EXPECT_EQ(Base64Encode("f", 1), "Zg==");
    EXPECT_EQ(Base64Encode("fo", 2), "Zm8=");
    EXPECT_EQ(Base64Encode("foo", 3), "Zm9v");
    EXPECT_EQ(Base64Encode("foobar", 6), "Zm9vYmFy");
    // 300 bytes encode to 400 symbols, well past the usual 76-column line, which shows that the
    // encoder puts in no line breaks.
    std::string big(300, '\xFF');
    EXPECT_EQ(Base64Encode(big.data(), 300).find('\n'), std::string::npos);
    // The length counts started groups of three bytes: 4 bytes are two groups, so 8 symbols.
    EXPECT_EQ(Base64EncodedLength(1), 4);
    EXPECT_EQ(Base64EncodedLength(2), 4);
    EXPECT_EQ(Base64EncodedLength(3), 4);
    EXPECT_EQ(Base64EncodedLength(4), 8);
    EXPECT_EQ(Base64EncodedLength(0), 0);
}

TEST(Base64, Decode) {
    CmvMemory m;
    // A length of -1 means up to the terminating 0 byte, and the line break between the groups is
    // skipped.
    EXPECT_TRUE(Base64Decode("Zm9v\r\nYmFy", -1, m));
    EXPECT_EQ(Bytes(m), "foobar");
    EXPECT_TRUE(Base64Decode("Zm9vY", 5, m));  // a last group of one symbol adds nothing
    EXPECT_EQ(Bytes(m), "foo");
    const char withNul[] = "Zm9v\0YmFy";
    EXPECT_TRUE(Base64Decode(withNul, 9, m));  // a 0 byte at a group start ends the input
    EXPECT_EQ(Bytes(m), "foo");
    // The block still holds "foo" here, so empty input has to clear it; it counts as success,
    // while a null pointer returns false.
    EXPECT_TRUE(Base64Decode("", 0, m));
    EXPECT_EQ(m.size, 0);
    EXPECT_EQ(m.buffer, nullptr);
    EXPECT_FALSE(Base64Decode(nullptr, 4, m));
    EXPECT_TRUE(Base64DecodeText(u"Zm8=", 4, m));
    EXPECT_EQ(Bytes(m), "fo");
    EXPECT_TRUE(Base64DecodeText(u"Zm8=", 0, m));
    EXPECT_EQ(m.size, 0);
    // round trip of every byte value
    std::string all;
    // 256 bytes are 85 full groups and one byte over, so this also covers a padded end: 86 groups,
    // 344 symbols.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    std::string enc = Base64Encode(all.data(), 256);
    EXPECT_TRUE(Base64Decode(enc.c_str(), static_cast<int>(enc.size()), m));
    EXPECT_EQ(Bytes(m), all);
}

TEST(Base64, Sniffing) {
    EXPECT_FALSE(LooksLikeBase64("ab cd==", 7));
    // only the first 64 bytes and the last two are looked at
    std::string long64 = std::string(70, 'A') + "==";
    EXPECT_TRUE(LooksLikeBase64(long64.data(), static_cast<int>(long64.size())));
    EXPECT_FALSE(LooksLikeBase64("abcd==", 6));  // "=" within the first 64 bytes
    EXPECT_FALSE(LooksLikeBase64("a", 1));
    EXPECT_FALSE(LooksLikeBase64("{\"a\":1}", 7));

    // n goes in as the text length and comes out as the length of the Base64 part. The result
    // points into the caller's string, so that string must outlive it.
    std::u16string whole = u"iVBORw0KGgo=";
    int n = static_cast<int>(whole.size());
    EXPECT_EQ(FindBase64ImageData(whole.c_str(), n), whole.c_str());
    EXPECT_EQ(n, 12);

    // The prefix is matched without regard to case. Data starts after the comma at 22, and 26 - 22
    // leaves 4 characters.
    std::u16string uri = u"DATA:Image/png;base64,QUJD";  // comma at position 21
    n = static_cast<int>(uri.size());
    EXPECT_EQ(FindBase64ImageData(uri.c_str(), n), uri.c_str() + 22);
    EXPECT_EQ(n, 4);

    std::u16string far = u"data:image/x-some-long-type;b64,QUJD";  // comma at 31
    // A refused header gives null and also sets n to 0, so the 36 passed in does not stay behind
    // as a data length.
    n = static_cast<int>(far.size());
    EXPECT_EQ(FindBase64ImageData(far.c_str(), n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST(Utf, Conversions) {
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    // every code point up to U+10FFFF round-trips (CJK Extension B, plane 16)
    EXPECT_EQ(Utf8ToUtf16("\xF0\xA0\x80\x80"), (std::u16string{0xD840, 0xDC00}));
    EXPECT_EQ(Utf8ToUtf16("\xF4\x8F\xBF\xBF"), (std::u16string{0xDBFF, 0xDFFF}));
    EXPECT_EQ(Utf8ToUtf16("\xF3\xB0\x80\x80"), (std::u16string{0xDB80, 0xDC00}));
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE4\xBD\xA0"), u"aé你");
    EXPECT_EQ(Utf16ToUtf8(u"aé你"), "a\xC3\xA9\xE4\xBD\xA0");
    // The edges of the 1-, 2- and 3-byte forms, around the surrogates.
    EXPECT_EQ(Utf16ToUtf8(u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF"),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF");
    EXPECT_EQ(Utf8ToUtf16(static_cast<const char*>(nullptr)), u"");

    // These bytes decode to 0x110000, one past the last code point. The UTF-8 step accepts them
    // and the UTF-16 step refuses them, hence the function named in the message.
    ExpectThrows([] { Utf8ToUtf16("\xF4\x90\x80\x80"); }, kErrFunction, u"IteratorUtf32ToUtf16");
    // Input that ends inside a character reports kErrMessage and the outer function; a wrong byte
    // or unit reports kErrFunction and the iterator that met it. The UTF-16 cases below follow the
    // same split.
    ExpectThrows([] { Utf8ToUtf16("\xC3", 1); }, kErrMessage, u"Utf8ToUtf16");
    ExpectThrows([] { Utf8ToUtf16("\x80"); }, kErrFunction, u"IteratorUtf8ToUtf32");
    ExpectThrows([] { Utf8ToUtf16("\xC3\x41"); }, kErrFunction, u"IteratorUtf8ToUtf32");
    ExpectThrows([] { Utf16ToUtf8(std::u16string{0xDE00}); }, kErrFunction,
                 u"IteratorUtf16ToUtf32");
    ExpectThrows(
        [] {
            Utf16ToUtf8(std::u16string{0xD83D, u'a'});
        },
        kErrFunction, u"IteratorUtf16ToUtf32");
    ExpectThrows([] { Utf16ToUtf8(std::u16string{u'a', 0xD83D}); }, kErrMessage, u"Utf16ToUtf8");

    // a failed conversion leaves the caller's string unchanged
    std::u16string keep = u"keep";
    // Two good characters come before the cut-off one, so the failure happens after part of the
    // text was converted.
    EXPECT_THROW(Utf8ToUtf16("ok\xC3", 3, keep), CmvException);
    EXPECT_EQ(keep, u"keep");
}

TEST(Utf, Iterators) {
    char buf[6];
    EXPECT_EQ(IteratorUtf32ToUtf8(0x7F, buf), 1);
    EXPECT_EQ(IteratorUtf32ToUtf8(0x80, buf), 2);
    EXPECT_EQ(IteratorUtf32ToUtf8(0xFFFF, buf), 3);
    // A null destination just measures. The 5- and 6-byte forms lie beyond Unicode but are still
    // counted, up to 31 bits; 0x80000000 needs a 32nd bit and throws.
    EXPECT_EQ(IteratorUtf32ToUtf8(0x10000, nullptr), 4);
    EXPECT_EQ(IteratorUtf32ToUtf8(0x200000, nullptr), 5);
    EXPECT_EQ(IteratorUtf32ToUtf8(0x7FFFFFFF, nullptr), 6);
    EXPECT_THROW(IteratorUtf32ToUtf8(0x80000000u, nullptr), CmvException);
    char16_t u[2];
    EXPECT_EQ(IteratorUtf32ToUtf16(0x1F600, u), 2);
    EXPECT_EQ(u[0], 0xD83D);
    EXPECT_EQ(u[1], 0xDE00);
    EXPECT_THROW(IteratorUtf32ToUtf16(0x110000, u), CmvException);
    uint32_t cp = 0;
    EXPECT_EQ(IteratorUtf16ToUtf32(nullptr, cp), 0);
    // Starts at a non-zero value to prove that the call writes 0 for null input.
    int units = 7;
    EXPECT_EQ(IteratorUtf8ToUtf32(nullptr, u, units), 0);
    EXPECT_EQ(units, 0);
}

// A form cut off at the end counts as valid here, although Utf8ToUtf16 throws for one. A true
// result therefore does not promise that the same bytes convert.
TEST(Utf, Validity) {
    struct Case {
        const char* bytes;
        size_t n;
        bool valid;
    } cases[] = {
        {"\x41\xC3\xA9", 3, true},
        {"\x41\xE4", 2, true},  // cut off at the end
        {"\xF0\x9F\x98\x80", 4, true},
        {"\xF0\xA0\x80\x80", 4, true},  // 4-byte forms
        {"\xC3\x41", 2, false},
        {"\x80", 1, false},
        {"\xF5\x80\x80\x80", 4, false},
        {"\xF4\x90\x80\x80", 4, false},
        {"", 0, true},
        // past whole words of ASCII: a bad byte, a form across a word's end, a cut-off form
        {"abcdefgh\x80", 9, false},
        {"abcdefg\xC3\xA9xyz", 11, true},
        {"abcdefghijklmno\xC3\x41", 17, false},
        {"abcdefghij\xE4", 11, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes, c.n), c.valid) << c.bytes;
}

TEST(CodePages, LegacyConversions) {
    ASSERT_EQ(vexil::platform::GetLegacyCodePage(), 936);
    EXPECT_EQ(MbsToUtf16("\xC4\xE3"), u"你");
    EXPECT_EQ(Utf16ToMbs(u"你好"), "\xC4\xE3\xBA\xC3");
    struct Case {
        int cp;
        const char* bytes;
        const char16_t* text;
    } cases[] = {
        {950, "\xA7\x41", u"你"},       {932, "\x82\xA0", u"あ"},  {949, "\xB0\xA1", u"가"},
        {1251, "\xCF\xF0\xE8", u"При"}, {1252, "\x80\xE9", u"€é"}, {65001, "\xE4\xBD\xA0", u"你"},
    };
    // Every row must convert in both directions. The last row leaves 65001 in force, which the
    // check after the loop relies on: a refused page number must not change the setting.
    for (const auto& c : cases) {
        ASSERT_TRUE(vexil::platform::SetLegacyCodePage(c.cp)) << c.cp;
        EXPECT_EQ(MbsToUtf16(c.bytes), c.text) << c.cp;
        EXPECT_EQ(Utf16ToMbs(c.text), c.bytes) << c.cp;
    }
    EXPECT_FALSE(vexil::platform::SetLegacyCodePage(12345));
    EXPECT_EQ(vexil::platform::GetLegacyCodePage(), 65001);
    ASSERT_TRUE(vexil::platform::SetLegacyCodePage(1252));
    // Page 1252 has no such character, and the conversion throws instead of putting in a
    // substitute.
    ExpectThrows([] { Utf16ToMbs(u"你"); }, kErrFunction, u"Utf16ToMbs");
    ASSERT_TRUE(vexil::platform::SetLegacyCodePage(936));
    // 0x81 is the first half of a two-byte GBK character, so the text is incomplete.
    ExpectThrows([] { MbsToUtf16("\x81"); }, kErrFunction, u"MbsToUtf16");
    EXPECT_EQ(MbsToUtf16(nullptr), u"");
    CmvMemory m;
    Utf16ToMbs(u"你", -1, m);
    // The form that writes to a block counts the terminating 0 byte: two GBK bytes and one zero.
    ASSERT_EQ(m.size, 3);
    EXPECT_EQ(std::memcmp(m.buffer, "\xC4\xE3\0", 3), 0);
}

TEST(Hex, Helpers) {
    // Two characters without a terminator, high half first and in upper case.
    char h[2];
    ByteToHexChars(0xA5, h);
    EXPECT_EQ(h[0], 'A');
    EXPECT_EQ(h[1], '5');
    EXPECT_EQ(HexCharValue('F'), 15);
    EXPECT_EQ(HexCharValue('9'), 9);
    EXPECT_EQ(HexDigitValue(u'f'), 15);
    EXPECT_EQ(HexDigitValue(u'g'), -1);
    EXPECT_EQ(DecimalDigitValue(u'7'), 7);
    EXPECT_EQ(DecimalDigitValue(u'a'), -1);
}

TEST(Xml, DecodeEntities) {
    EXPECT_EQ(DecodeXmlEntities(u"a&lt;b&gt;c"), u"a<b>c");
    EXPECT_EQ(DecodeXmlEntities(u"&#65;&#x42;&amp;&apos;&quot;"), u"AB&'\"");
    // A decimal reference keeps its low 16 bits: 65537 is 0x10001 and gives 1, 100000 is 0x186A0
    // and gives 0x86A0. The hexadecimal &#x10000; in the table below is refused instead.
    EXPECT_EQ(DecodeXmlEntities(u"&#65537;"), std::u16string(1, char16_t(1)));
    EXPECT_EQ(DecodeXmlEntities(u"&#100000;"), std::u16string(1, char16_t(0x86A0)));
    EXPECT_EQ(DecodeXmlEntities(u"plain"), u"plain");
    // The message is the rest of the text from the point where decoding stopped, so some start
    // with "&" and others after it. 65536 is refused because its low 16 bits are 0, like &#0;.
    struct Bad {
        const char16_t* in;
        const char16_t* message;
    } bad[] = {
        {u"&#X42;", u"#X42;"},      {u"x&#0;y", u"&#0;y"}, {u"&#x10000;", u"#x10000;"},
        {u"&nbsp;", u"&nbsp;"},     {u"AT&T", u"&T"},      {u"&#1234567;", u"#1234567;"},
        {u"&#65536;", u"&#65536;"}, {u"&#x0;", u"#x0;"},   {u"a&", u"&"},
        {u"&#12", u"#12"},
    };
    for (const auto& b : bad) ExpectThrows([&] { DecodeXmlEntities(b.in); }, kErrXml, b.message);
}

TEST(Xml, EscapingAndNames) {
    std::u16string s = u"it's <b>";
    // The apostrophe stays as it is, although DecodeXmlEntities understands &apos;. Quotes are
    // escaped.
    EXPECT_EQ(EscapeXmlText(s.data(), static_cast<int>(s.size())), u"it's &lt;b&gt;");
    EXPECT_TRUE(NeedsXmlEscape(s.data(), static_cast<int>(s.size())));
    EXPECT_FALSE(NeedsXmlEscape(u"it's", 4));
    EXPECT_FALSE(NeedsXmlEscape(nullptr, 4));
    EXPECT_EQ(EscapeXmlText(u"\"&\"", 3), u"&quot;&amp;&quot;");
    // In HTML a plain space alone is reason to escape, since it becomes &nbsp;.
    EXPECT_EQ(EscapeHtmlText(u"a b", 3), u"a&nbsp;b");
    EXPECT_EQ(EscapeHtmlText(u"", 0), u"");
    EXPECT_TRUE(NeedsHtmlEscape(u"a b", 3));
    EXPECT_FALSE(NeedsHtmlEscape(u"ab", 2));
    EXPECT_TRUE(ContainsAmpersand(u"a&b"));
    EXPECT_FALSE(ContainsAmpersand(u"ab"));
    // Digits, "-" and the middle dot may follow but not start a name. An empty name passes while a
    // null one fails, so callers that need a name must test for emptiness themselves.
    struct Case {
        const char16_t* name;
        bool ok;
    } names[] = {{u"Name_1", true},   {u"名称", true},     {u"a-b.c", true},  {u"1a", false},
                 {u"-a", false},      {u"a b", false},     {u"a:b", false},   {u"", true},
                 {u"a\u00B7b", true}, {u"a\u00C0", false}, {u"a\u00C1", true}};
    for (const auto& c : names) EXPECT_EQ(IsXmlName(c.name), c.ok);
    EXPECT_FALSE(IsXmlName(nullptr));
}
