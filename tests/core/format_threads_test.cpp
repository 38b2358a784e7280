// Formatting on several threads at once gives what one thread gives: numeral tables and
// locales are per-call state, never switched process-wide.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/bignum.h"
#include "core/datetime.h"
#include "core/encodings.h"
#include "core/format.h"
#include "core/numerals.h"
#include "core/strings.h"
#include "platform/locale.h"

using namespace marvane;
using vexil::platform::LocaleInfo;

TEST(FormatThreads, EightThreadsMatchOneThread) {
    SetLocaleSettings(LocaleInfo::Create("zh_CN"));
    auto de = LocaleInfo::Create("de_DE");
    auto en = LocaleInfo::Create("en_US");

    std::vector<std::function<std::u16string()>> jobs;
    const double values[] = {0, 1, -12.5, 1234.56, 100.05, 12, 110, 1994, 0.006, -3, 1e9 + 7};
    const char16_t* numberFormats[] = {
        u"#,##0.00",          u"0.00;(0.00);0", u"e0.00", u"!hz", u"$$",
        u"$$$#,##0.00",       u"$$0.00",        u"!rm",   u"!c",  u"{1=男,12=女}",
        u"rgb(255,0,0)-0.0%", u"$#,##0.00 "};
    for (const char16_t* f : numberFormats)
        for (double v : values) {
            jobs.push_back([f, v] { return FormatNumberText(v, f); });  // process-wide locale
            jobs.push_back([f, v, de] {
                NumericFormat nf;
                nf.SetFormat(f);
                return std::u16string(nf.Format(v, *de));
            });
        }
    for (const char16_t* f : {u"yyyy-MM-dd HH:mm:ss", u"d-mmm-yy", u"dddd, MMMM d, yyyy tt", u"%g"})
        for (int day : {1, 15, 28}) {
            CmvDateTime dt;
            dt.SetDateTime(2024, day % 12 + 1, day, day % 24, 30, 15);
            jobs.push_back([f, dt] { return FormatDateTimeText(dt, f); });
            jobs.push_back([f, dt, en] { return FormatDateTimeText(dt, f, *en); });
        }
    for (const char16_t* t : {u"March 5, 2024", u"2024年十二月5日", u"10:20", u"25/12/2024"})
        jobs.push_back([t, en] {
            return IntToString(static_cast<int>(ParseDateTimeText(t, *en) % 1000000007));
        });
    jobs.push_back([] {
        CmvBigNum n;
        n.SetText("2");
        CmvBigNum three;
        three.SetText("3");
        n.Divide(three);
        return n.Format(u"$$0.0000");
    });
    jobs.push_back([] { return NumberToBigHZText(1234.5, 2); });

    std::vector<std::u16string> expected;
    for (auto& job : jobs) expected.push_back(job());
    // A few anchors that show the jobs do real work.
    EXPECT_EQ(Utf16ToUtf8(FormatNumberText(12, u"!hz")), "十二");
    EXPECT_EQ(Utf16ToUtf8(FormatNumberText(1234.56, u"$#,##0.00 ")), "￥ 1,234.56 ");

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t k = 0; k < jobs.size(); ++k) {
                    size_t i = (k + static_cast<size_t>(t) * 37) % jobs.size();
                    if (jobs[i]() != expected[i]) ++mismatches;
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    SetLocaleSettings(nullptr);
}

// Each thread keeps its own view of the process locale: a change made on another thread shows
// in the next read, and the locale a thread read stays whole until that thread reads again.
TEST(FormatThreads, LocaleChangesReachThreadsThatReadBefore) {
    SetLocaleSettings(LocaleInfo::Create("en_US"));  // freed by the change below but for a holder
    std::atomic<int> step{0};
    std::u16string before, kept, after;
    std::thread reader([&] {
        const LocaleInfo& first = CurrentLocaleSettings();
        before = first.decimalSeparator();
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
        kept = first.decimalSeparator();  // the locale object replaced meanwhile
        after = CurrentLocaleSettings().decimalSeparator() + CurrentLocaleSettings().groupSeparator();
    });
    while (step.load() != 1) std::this_thread::yield();
    SetLocaleSettings(LocaleInfo::Create("de_DE"));
    step = 2;
    reader.join();
    EXPECT_EQ(Utf16ToUtf8(before), ".");
    EXPECT_EQ(Utf16ToUtf8(kept), ".");
    EXPECT_EQ(Utf16ToUtf8(after), ",.");
    EXPECT_EQ(Utf16ToUtf8(FormatNumberText(-1234.5, u"#,##0.00")), "-1.234,50");
    SetLocaleSettings(nullptr);
    EXPECT_EQ(Utf16ToUtf8(CurrentLocaleSettings().decimalSeparator()), ".");
}
