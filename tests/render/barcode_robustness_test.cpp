/*
 * Feeds randomly drawn settings and text through CreateBarcodeCore, SetData, SetCodePage, Encode
 * and GetDataAsText. The generator's seed is fixed, so a failing round comes up again on the next
 * run. Empty output is passed over; the rest is checked for length and characters, as packed hex
 * rows for types 50 to 54 and as a single row otherwise.
 */
#include <gtest/gtest.h>

#include <random>

#include "render/barcode/barcode.h"

using namespace vexil;

// Random data and settings for every barcode type: encoding never crashes, and what comes out
// is either empty or a well-formed pattern of its kind.
TEST(BarcodeRobustness, RandomDataAndSettings) {
    std::mt19937 rng(20240611);
    static constexpr char kPool[] =
        "0123456789ABCXYZabcxyz ()%$/+-.:*[]{}~\t\r\n\0\x01\x1D\x7F\x80\x81\x93\xE0\xE8\xEB\xFF";
    // The explicit length keeps the zero byte inside the pool and drops only the literal's
    // terminator.
    const std::string pool(kPool, sizeof kPool - 1);
    auto pick = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    int encoded = 0;
    for (int round = 0; round < 1500; ++round) {
        BarcodeSymbolSettings s;
        s.barcodeType = round % 8 == 0 ? pick(-3, 60) : pick(1, 28);
        // Rounds 1, 5, 9 and so on are never multiples of 8, so this replaces only draws from 1 to
        // 28.
        if (round % 4 == 1) s.barcodeType = pick(50, 54);
        s.checkSum = rng() % 2;
        s.pdf417Rows = pick(-2, 95);
        s.pdf417Columns = pick(-2, 35);
        s.pdf417ErrorLevel = pick(-1, 10);
        s.pdf417Simple = rng() % 2;
        s.pdf417Aspect = pick(-5, 40);
        s.qrCodeVersion = pick(-1, 42);
        s.qrCodeErrorLevel = pick(-1, 6);
        s.qrCodeMask = pick(-1, 10);
        s.dtmxEncoding = pick(0, 10);
        s.dtmxMatrixSize = pick(0, 35);
        const int length = round % 50 == 0 ? pick(0, 3000) : pick(0, 40);
        std::string data;
        if (rng() % 3 == 0) data = "(" + std::to_string(pick(0, 9999)) + ")";
        for (int i = 0; i < length; ++i) data.push_back(pool[rng() % pool.size()]);

        auto core = CreateBarcodeCore(s);
        core->SetData(data);
        core->SetCodePage(rng() % 2 ? kBarcodeCodePageUtf8 : 0);
        int cols = -1, rows = -1;
        const std::string p = core->Encode(cols, rows);
        const std::u16string caption = core->GetDataAsText();
        if (p.empty()) continue;
        ++encoded;
        const bool twoD = s.barcodeType >= 50 && s.barcodeType <= 54;
        if (twoD) {
            ASSERT_GT(cols, 0);
            ASSERT_GT(rows, 0);
            // Each row fills whole bytes of two hex digits: 21 columns take 3 bytes, so 21 rows
            // give 126 digits.
            ASSERT_EQ(p.size(), static_cast<size_t>(rows) * ((cols + 7) / 8) * 2) << s.barcodeType;
            for (char c : p) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        } else {
            ASSERT_EQ(cols, static_cast<int>(p.size()));
            ASSERT_EQ(rows, 1);
            for (char c : p)
                ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'N')) << s.barcodeType;
        }
    }
    // Keeps the test from passing on empty results alone.
    EXPECT_GT(encoded, 500);
}
