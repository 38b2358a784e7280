#include <gtest/gtest.h>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "render/barcode/barcode.h"

using namespace vexil;

TEST(Gs1ElementString, Table) {
    const std::string gtin = "09501101530003";
    struct Case {
        std::string text;
        uint8_t lead, separator;
        std::string expected;
    } cases[] = {
        // A predefined-length AI (01) needs no separator; (10) is variable and gets one.
        {"(01)123(10)X", 0, 29,
         "01123"
         "10X"},
        {"(01)" + gtin + "(10)ABC(21)X", 0, ' ', "01" + gtin + "10ABC 21X"},
        // A four-digit AI always gets the separator after its value.
        {"(3103)123456(10)X", 0, ' ', "3103123456 10X"},
        {"(01)" + gtin + "(10)ABC", 232, 29,
         "\xE8"
         "01" +
             gtin + "10ABC"},
        {"(10)ABC(21)X", 0, '%', "10ABC%21X"},
        // '(' inside a value starts an AI only with two to four digits and ')'.
        {"(10)A(B)C(1)D(21)X", 0, ' ', "10A(B)C(1)D 21X"},
        {"(10)(21)X", 0, ' ', "10 21X"},
        {"(00)123456789012345675(10)", 0, ' ',
         "00123456789012345675"
         "10"},
        // Not bracketed: nothing.
        {"0112345", 0, ' ', ""},
        {"(12345)6", 0, ' ', ""},
        {"(AB)6", 0, ' ', ""},
        {"", 0, ' ', ""},
        {"(10", 0, ' ', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildGs1ElementString(c.text, c.lead, c.separator), c.expected) << c.text;
}

TEST(BarcodeCore, TextToDataByCodePage) {
    Cvx1DBarcodeCore core(vxbtCode128, false);
    const std::u16string text = u"A\u00E9\u4E2D";

    core.SetText(text, 0);  // low bytes only
    EXPECT_EQ(core.data(), std::string("A\xE9\x2D"));
    EXPECT_EQ(core.codePage(), 0);

    core.SetText(text, kBarcodeCodePageUtf8);
    EXPECT_EQ(core.data(), marvane::Utf16ToUtf8(text));
    EXPECT_EQ(core.GetDataAsText(), text);

    // Bytes the legacy code page cannot decode show one character each.
    core.SetText(u"\u00E9", 0);
    EXPECT_EQ(core.data(), "\xE9");
    EXPECT_NO_THROW(core.GetDataAsText());
    EXPECT_FALSE(core.GetDataAsText().empty());

    // A text that does not convert raises the core library's exception.
    EXPECT_THROW(core.SetText(u"A\xD800", kBarcodeCodePageUtf8), marvane::CmvException);

    core.SetText(u"", kBarcodeCodePageUtf8);
    EXPECT_TRUE(core.data().empty());
    EXPECT_TRUE(core.GetDataAsText().empty());
}

TEST(BarcodeCore, DataAsTextAfterEncoderBytes) {
    // GS1 Data Matrix puts the FNC1 byte 232 in front of the data, which is no UTF-8: the
    // caption text must still come out instead of a conversion failure.
    CvxDmtxCore core(true, 2, 2, 0);
    core.SetText(u"(01)09501101530003", kBarcodeCodePageUtf8);
    int cols = 0, rows = 0;
    ASSERT_FALSE(core.Encode(cols, rows).empty());
    EXPECT_EQ(core.GetDataAsText(), std::u16string(u"\u00E8"
                                                   u"0109501101530003"));
}

TEST(BarcodeCore, FactoryChoosesCoreByType) {
    BarcodeSymbolSettings s;
    for (int type : std::initializer_list<int>{vxbtPDF417, vxbtQRCode, vxbtGS1QRCode,
                                               vxbtDataMatrix, vxbtGS1DataMatrix, vxbtCode39,
                                               vxbtPharmacode_2T, 0, 29, 49, 55, -1}) {
        s.barcodeType = type;
        auto core = CreateBarcodeCore(s);
        ASSERT_TRUE(core);
        const bool pdf = dynamic_cast<CvxPDF417Core*>(core.get()) != nullptr;
        const bool qr = dynamic_cast<CvxQRCodeCore*>(core.get()) != nullptr;
        const bool dm = dynamic_cast<CvxDmtxCore*>(core.get()) != nullptr;
        const bool linear = dynamic_cast<Cvx1DBarcodeCore*>(core.get()) != nullptr;
        EXPECT_EQ(pdf, type == vxbtPDF417) << type;
        EXPECT_EQ(qr, type == vxbtQRCode || type == vxbtGS1QRCode) << type;
        EXPECT_EQ(dm, type == vxbtDataMatrix || type == vxbtGS1DataMatrix) << type;
        EXPECT_EQ(linear, type < 50 || type > 54) << type;
        // Linear types outside 1-28 encode nothing.
        if (linear && (type < 1 || type > 28)) {
            core->SetData("123456");
            int cols = 0, rows = 0;
            EXPECT_TRUE(core->Encode(cols, rows).empty()) << type;
        }
    }
}

TEST(BarcodeCore, CheckDigitHelpers) {
    EXPECT_EQ(AppendMod10CheckDigit("590123412345"), "5901234123457");
    EXPECT_EQ(AppendMod10CheckDigit("1234567"), "12345670");
    EXPECT_EQ(AppendMod10CheckDigit("03600029145"), "036000291452");
    // Add-on digits weigh 3, 9, 3 ... from the rightmost.
    EXPECT_EQ(AppendAddOnCheckDigit("12"), "125");        // 9*1 + 3*2 = 15
    EXPECT_EQ(AppendAddOnCheckDigit("52495"), "524951");  // 15+18+12+81+15 = 141
}

TEST(BarcodeCore, ModuleMatrixText) {
    // Ten columns take two bytes a row; bits beyond the last column stay 0.
    BarcodeModuleMatrix m(10, 2);
    m.Set(0, 0, true);
    m.Set(0, 9, true);
    m.Set(1, 8, true);
    m.Set(1, 10, true);  // outside: ignored
    m.Set(5, 0, true);   // outside: ignored
    const std::string hex = m.ToHex();
    EXPECT_EQ(hex, "80400080");
    EXPECT_TRUE(BarcodeMatrixModule(hex, 10, 2, 0, 0));
    EXPECT_TRUE(BarcodeMatrixModule(hex, 10, 2, 0, 9));
    EXPECT_FALSE(BarcodeMatrixModule(hex, 10, 2, 0, 8));
    EXPECT_TRUE(BarcodeMatrixModule(hex, 10, 2, 1, 8));
    EXPECT_FALSE(BarcodeMatrixModule(hex, 10, 2, 2, 0));
    EXPECT_FALSE(BarcodeMatrixModule("80", 10, 2, 1, 8));  // text too short: light
}
