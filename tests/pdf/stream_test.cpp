#include <gtest/gtest.h>
#include <zlib.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/exceptions.h"
#include "core/strings.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdf/pdfstream.h"
#include "pdf_font_util.h"
#include "pdf_test_util.h"

using namespace marvane;
using pdftest::StreamText;

namespace {

std::string Real(double v) {
    char buf[16];
    FormatReal(buf, v, buf + sizeof buf);
    return buf;
}

// The bytes of one zlib stream that must take all of `z` (bytes left after its end fail).
std::string Inflate(const std::string& z) {
    std::string out(1 << 20, '\0');
    uLongf n = out.size();
    uLong taken = z.size();
    int rc = uncompress2(reinterpret_cast<Bytef*>(out.data()), &n,
                         reinterpret_cast<const Bytef*>(z.data()), &taken);
    EXPECT_EQ(rc, Z_OK);
    EXPECT_EQ(taken, z.size()) << "bytes after the end of the zlib stream";
    out.resize(rc == Z_OK ? n : 0);
    return out;
}

}  // namespace

TEST(PdfNumbers, FormatReal) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1, "1"},
        {0.5, "0.5"},
        {2.123456, "2.12346"},
        {100, "100"},
        {40000, "32767"},
        {-40000, "-32767"},
        {32767.4, "32767.4"},
        {32768, "32767"},
        {0.000004, "0"},
        {1.999996, "2"},
        {-0.000001, "-0"},
        {0, "0"},
        {-12.25, "-12.25"},
        {2.999995, "3"},
        {0.1, "0.1"},
        {-32767.12345, "-32767.12345"},
        {std::nan(""), "0"},
        {HUGE_VAL, "32767"},  // never "inf"
        {-HUGE_VAL, "-32767"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.value), c.text) << c.value;
        // A roomy buffer takes the digits in place: the same text and end.
        char roomy[64];
        std::memset(roomy, 'x', sizeof roomy);
        char* e = FormatReal(roomy, c.value, roomy + sizeof roomy);
        EXPECT_STREQ(roomy, c.text) << c.value;
        EXPECT_EQ(e, roomy + std::strlen(c.text));
    }

    // The end of the buffer bounds the text and it stays NUL-terminated.
    char small[4];
    char* e = FormatReal(small, 123.456, small + sizeof small);
    EXPECT_STREQ(small, "123");
    EXPECT_EQ(e, small + 3);
}

// Content numbers: rounded to thousandths, halves away from zero, then written as FormatReal
// writes them; the direct path (counts of thousandths) agrees with FormatReal across the range.
TEST(PdfNumbers, FormatContentReal) {
    auto content = [](double v) {
        char buf[64];
        FormatContentReal(buf, v, buf + sizeof buf);
        return std::string(buf);
    };
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0005, "0.001"},      {-0.0005, "-0.001"},   {0.00049, "0"},  {-0.00049, "0"},
        {-0.0, "0"},            {12.3456, "12.346"},   {-12.3454, "-12.345"},
        {2.5, "2.5"},           {841.89, "841.89"},    {32767.9994, "32767.999"},
        {32767.9995, "32767"},  {-40000, "-32767"},    {1e300, "32767"},
        {std::nan(""), "0"},    {HUGE_VAL, "32767"},   {-HUGE_VAL, "-32767"},
        // zeros inside and between the groups of three digits
        {1000.05, "1000.05"},   {20000.5, "20000.5"},  {10203.004, "10203.004"},
        {999.9995, "1000"},     {-1234.5678, "-1234.568"}, {7.0, "7"},
    };
    for (const Case& c : cases) EXPECT_EQ(content(c.value), c.text) << c.value;
    for (int64_t t = -32800000; t <= 32800000; t += 997) {
        const double v = static_cast<double>(t) / 1000;
        EXPECT_EQ(content(v), Real(v)) << t;
    }
    // A short buffer bounds the text as FormatReal's does.
    char small[4];
    FormatContentReal(small, 123.4567, small + sizeof small);
    EXPECT_STREQ(small, "123");
}

// Object reals keep the text of the general fixed formatter (five decimals, trailing zeros
// removed) for every finite value; the direct path must not move a single digit.
TEST(PdfNumbers, FormatObjectReal) {
    auto object = [](double v) {
        char buf[kObjectRealRoom];
        return std::string(buf, FormatObjectReal(buf, v));
    };
    auto reference = [](double v) { return std::isfinite(v) ? DoubleToNarrowString(v, 5) : "0"; };
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {-0.000001, "-0"},
        {0.000004, "0"},
        {0.0000051, "0.00001"},
        {-12.25, "-12.25"},
        {595.28, "595.28"},
        {841.89, "841.89"},
        {2.123456, "2.12346"},
        {1.999996, "2"},
        {0.015625, "0.01562"},  // 1/64: an exact half, to the even digit
        {0.046875, "0.04688"},  // 3/64
        {-1.015625, "-1.01562"},
        {612, "612"},
        {-7, "-7"},
        {4294967296.0, "4294967296"},
        {9007199254740993.0, "9007199254740992"},
        {1e20, "100000000000000000000"},
        {4.9e-324, "0"},
        {-4.9e-324, "-0"},
        {std::nan(""), "0"},
        {HUGE_VAL, "0"},
        {-HUGE_VAL, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(object(c.value), c.text) << c.value;
        EXPECT_EQ(object(c.value), reference(c.value)) << c.value;
    }
    // Values on both sides of the direct path's limits (2^64 whole, 2^47 and up with fractions).
    const double limits[] = {DBL_MAX,
                             -DBL_MAX,
                             1e300,
                             18446744073709551616.0,
                             18446744073709549568.0,
                             140737488355328.5,
                             140737488355327.75,
                             70368744177663.96875,
                             -281474976710655.5,
                             DBL_MIN,
                             1e-5,
                             5e-6};
    for (double v : limits) EXPECT_EQ(object(v), reference(v)) << v;

    std::mt19937_64 rng(20261219);
    int mismatches = 0;
    auto check = [&](double v) {
        if (object(v) != reference(v) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": " << object(v) << " vs " << reference(v);
    };
    for (int i = 0; i < 40000; ++i) {
        // any bit pattern, so every exponent and the subnormals
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        check(v);
        // page and text geometry
        check(std::uniform_real_distribution<double>(-20000, 20000)(rng));
        // the doubles nearest the halves of the last kept digit, and multiples of small powers
        // of two (exact halves among them)
        const double count =
            static_cast<double>(static_cast<int64_t>(rng() % 2000000000) - 1000000000);
        check((count + 0.5) / 100000);
        check(std::nextafter((count + 0.5) / 100000, 0.0));
        check(count / static_cast<double>(uint64_t{1} << (rng() % 20)));
        check(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)));
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(PdfNumbers, FormatIntAndZeroPadded) {
    char buf[12];
    struct IntCase {
        int value;
        const char* text;
    } ints[] = {
        {0, "0"}, {7, "7"}, {-15, "-15"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483647"}};
    for (const IntCase& c : ints) {
        char* e = FormatInt(buf, c.value, buf + sizeof buf);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(e, buf + std::strlen(c.text));
    }

    struct PadCase {
        int value;
        int width;
        const char* text;
    } pads[] = {{2024, 5, "2024"}, {7, 3, "07"}, {123, 3, "23"}, {-1, 5, "3647"}, {0, 3, "00"}};
    for (const PadCase& c : pads) {
        FormatZeroPadded(buf, c.value, c.width);
        EXPECT_STREQ(buf, c.text) << c.value << " width " << c.width;
    }

    char narrow[4];
    NarrowCopy(narrow, sizeof narrow, u"A\u00E9\u4E2DZZ");
    EXPECT_EQ(std::string(narrow), std::string("A\xE9\x2D"));
}

TEST(PdfStream, NameAndLiteralEscapes) {
    struct Case {
        std::string bytes;
        const char* name;
        const char* literal;
    } cases[] = {
        {"Type", "/Type", "(Type)"},
        {"a#b", "/a#23b", "(a\\043b)"},
        {"a/b", "/a#2Fb", "(a\\057b)"},
        {"a b", "/a#20b", "(a b)"},
        {"(x)", "/#28x#29", "(\\050x\\051)"},
        {"<[{%}]>\\", "/#3C#5B#7B#25#7D#5D#3E#5C", "(\\074\\133\\173\\045\\175\\135\\076\\134)"},
        {"\xE9\xFF\x7F", "/#E9#FF#7F", "(\\351\\377\\177)"},
        {std::string("a\0b\n", 4), "/ab#0A", "(a\\000b\\012)"},
        {"", "/", "()"},
    };
    for (const Case& c : cases) {
        CpdfStream name, literal;
        name.WriteName(c.bytes.data(), c.bytes.size());
        literal.WriteLiteral(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(StreamText(name), c.name);
        EXPECT_EQ(StreamText(literal), c.literal);
    }
}

TEST(PdfStream, TokenWriters) {
    CpdfStream s;
    s.WriteInt(-42);
    s.WriteByte(' ');
    s.WriteReal(595.2760009765625);
    s.WriteUInt16BE(0x1234);
    s.WriteUInt32BE(0xA1B2C3D4);
    EXPECT_EQ(StreamText(s), "-42 595.276\x12\x34\xA1\xB2\xC3\xD4");

    std::string bytes(200, '\0');
    for (int i = 0; i < 200; ++i) bytes[i] = static_cast<char>(i);
    CpdfStream hex;
    hex.WriteHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
    std::string h = StreamText(hex);
    ASSERT_EQ(h.size(), 400u);
    EXPECT_EQ(h.substr(0, 8), "00010203");
    EXPECT_EQ(h.substr(392), "C4C5C6C7");
}

TEST(PdfStream, StreamDataPlainAndDeflated) {
    for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(4097), size_t(100000)}) {
        CpdfStream src;
        std::string content;
        for (size_t i = 0; i < size; ++i) content.push_back(static_cast<char>((i * 7919) >> 3));
        src.WriteBytes(content.data(), content.size());

        CpdfStream plain;
        src.WriteStreamData(plain, kPdfFilterNone, nullptr);
        EXPECT_EQ(StreamText(plain), content) << size;

        // Even an empty stream gives a complete zlib stream (header and checksum).
        CpdfStream deflated;
        src.WriteStreamData(deflated, kPdfFilterFlate, nullptr);
        EXPECT_GE(deflated.size(), 8);
        EXPECT_EQ(Inflate(StreamText(deflated)), content) << size;
    }
}

// Whole-buffer compression gives zlib streams that zlib itself unpacks: incompressible random
// bytes (the output bound), and real page content with its text and path operators. One deflater
// compresses them all, one after the other, as a compression thread does: each stream is the
// same as a fresh deflater's.
TEST(PdfStream, DeflaterRoundTripsThroughZlib) {
    std::mt19937 random(20261217);
    const std::string page = pdftest::ReadFileBytes(VX_FIXTURES_DIR "/pdf/orders-page1.content");
    ASSERT_GT(page.size(), 10000u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {{"empty", ""}, {"page", page}};
    for (size_t size : {size_t(1), size_t(4097), size_t(300000)}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        cases.push_back({"random", bytes});
    }
    CpdfDeflater kept;
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        // Appended after what the output holds already.
        CpdfStream out;
        out.WriteText("stream\r\n");
        kept.Deflate(bytes, c.bytes.size(), out);
        const std::string all = StreamText(out);
        ASSERT_EQ(all.substr(0, 8), "stream\r\n") << c.name;
        const std::string packed = all.substr(8);
        EXPECT_EQ(Inflate(packed), c.bytes) << c.name << " " << c.bytes.size();
        CpdfStream fresh;
        CpdfDeflater().Deflate(bytes, c.bytes.size(), fresh);
        EXPECT_EQ(StreamText(fresh), packed) << c.name << " " << c.bytes.size();
        if (c.bytes == page) {
            EXPECT_LT(packed.size(), page.size() / 4);
        }
    }
}

TEST(PdfStream, EncryptedStreamDataDecryptsToZlibData) {
    std::string content(9000, 'q');
    CpdfStream src;
    src.WriteBytes(content.data(), content.size());
    CpdfStream reference;
    src.WriteStreamData(reference, kPdfFilterFlate, nullptr);

    CpdfEncryptor enc;
    uint8_t id[16] = {1, 2, 3};
    enc.ComputeKeys(id);
    enc.SetObjectKey(7, 0);
    // Only the stream's own bytes are encrypted, not what the output held before.
    CpdfStream crypted;
    crypted.WriteText("stream\r\n");
    src.WriteStreamData(crypted, kPdfFilterFlate, &enc);
    ASSERT_EQ(crypted.size(), reference.size() + 8);
    ASSERT_EQ(StreamText(crypted).substr(0, 8), "stream\r\n");
    std::string back = StreamText(crypted).substr(8);
    EXPECT_NE(back, StreamText(reference));

    enc.SetObjectKey(7, 0);
    enc.Crypt(reinterpret_cast<uint8_t*>(back.data()), reinterpret_cast<uint8_t*>(back.data()),
              back.size());
    EXPECT_EQ(back, StreamText(reference));
}

TEST(PdfStream, FontFaceReader) {
    const uint8_t data[] = {0x00, 0x01, 0x00, 0x00, 0xAB, 0xCD, 0x7F};
    CpdfFTFaceReadStream r(data, sizeof data);
    EXPECT_EQ(r.ReadUInt32(), 0x00010000u);
    EXPECT_EQ(r.ReadUInt16(), 0xABCDu);
    try {
        r.ReadUInt16();  // one byte left
        FAIL() << "read past the end";
    } catch (const CmvException& e) {
        EXPECT_EQ(e.code(), kErrArgument);
        EXPECT_EQ(e.message(), u"CpdfFTFaceReadStream::Read");
    }
    EXPECT_EQ(r.position, 6u);
    uint8_t last;
    r.Read(&last, 1);
    EXPECT_EQ(last, 0x7F);
}

TEST(PdfStream, ByteUtilities) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(BoundedLength("abcdef", 4), 4u);
    EXPECT_EQ(BoundedLength(u"ab", 4), 2u);
    EXPECT_LT(CompareBytes(nullptr, "a"), 0);
    EXPECT_GT(CompareBytes("\xE9", "a"), 0);
    EXPECT_EQ(CompareBytes("glyf", "glyf"), 0);
    const uint8_t block[] = "xxhmtxloca";
    EXPECT_EQ(FindBytes(block, 10, reinterpret_cast<const uint8_t*>("loca"), 4), block + 6);
    EXPECT_EQ(FindBytes(block, 9, reinterpret_cast<const uint8_t*>("loca"), 4), nullptr);
}
