// The clipboard service: one opener at a time across threads, EmptyClipboard by another owner,
// formats by name, the sequence number, blocks that could not be allocated, text round trips,
// and the bridge to the desktop (a recording stand-in for the display's clipboard).
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "ui/backend/desktopclipboard.h"
#include "ui/services/clipboard.h"

namespace ui_clipboard_test {

using namespace vexil::ui;

bool Put(uint32_t format, const std::vector<uint8_t>& bytes) {
    ClipboardMemory m = ClipboardMemory::Allocate(bytes.size());
    if (!m) return false;
    if (!bytes.empty()) std::memcpy(m.data(), bytes.data(), bytes.size());
    return SetClipboardData(format, std::move(m));
}

TEST(ClipboardThreads, OfTwoThreadsOpeningAtOnceOneFails) {
    constexpr int kRounds = 200;
    std::barrier both(2);
    std::atomic<int> opened[kRounds] = {};
    auto run = [&] {
        for (int i = 0; i < kRounds; ++i) {
            both.arrive_and_wait();
            const bool mine = OpenClipboard(HWnd{});
            if (mine) opened[i].fetch_add(1);
            both.arrive_and_wait();  // both have tried before the holder lets go
            if (mine) {
                EXPECT_TRUE(CloseClipboard());
            }
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    for (int i = 0; i < kRounds; ++i) ASSERT_EQ(opened[i].load(), 1) << "round " << i;
}

TEST(ClipboardThreads, EmptyingByAnotherOwnerDropsTheBlockAndTextCrossesThreads) {
    const uint32_t vexil7 = RegisterClipboardFormat(u"CF_VEXIL7");
    ASSERT_GE(vexil7, kFirstClipboardFormat);
    EXPECT_EQ(RegisterClipboardFormat(u"cf_Vexil7"), vexil7);
    std::vector<uint8_t> block = {1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9, 9, 'x', 0};
    std::thread([&] {
        ASSERT_TRUE(OpenClipboard(HWnd{42}));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(Put(vexil7, block));
        ASSERT_TRUE(SetClipboardText(u"汉字 😀"));
        ASSERT_TRUE(CloseClipboard());
    }).join();
    EXPECT_EQ(GetClipboardOwner(), HWnd{42});
    EXPECT_TRUE(IsClipboardFormatAvailable(vexil7));
    std::thread([&] {
        ASSERT_TRUE(OpenClipboard(HWnd{}));
        ClipboardMemory got;
        ASSERT_TRUE(GetClipboardData(vexil7, &got));
        EXPECT_EQ(std::vector<uint8_t>(got.data(), got.data() + got.size()), block);
        std::u16string text;
        ASSERT_TRUE(GetClipboardText(&text));
        EXPECT_EQ(text, u"汉字 😀");
        // Only the opener may read; the others fail until it closes.
        std::thread([] {
            std::u16string t;
            EXPECT_FALSE(GetClipboardText(&t));
            EXPECT_FALSE(EmptyClipboard());
        }).join();
        ASSERT_TRUE(CloseClipboard());
    }).join();
    std::thread([&] {
        ASSERT_TRUE(OpenClipboard(HWnd{77}));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(CloseClipboard());
    }).join();
    EXPECT_FALSE(IsClipboardFormatAvailable(vexil7));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardOwner(), HWnd{77});
}

TEST(Clipboard, FormatsSequenceAndFailedAllocations) {
    const uint32_t a = RegisterClipboardFormat(u"Vexil Test Format");
    EXPECT_EQ(RegisterClipboardFormat(u"VEXIL TEST FORMAT"), a);
    EXPECT_NE(RegisterClipboardFormat(u"Vexil Test Format 2"), a);
    EXPECT_EQ(RegisterClipboardFormat(u""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(std::u16string(256, u'x')), 0u);
    std::u16string name;
    ASSERT_TRUE(GetClipboardFormatName(a, &name));
    EXPECT_EQ(name, u"Vexil Test Format");  // as first registered
    EXPECT_FALSE(GetClipboardFormatName(CF_UNICODETEXT, &name));

    EXPECT_FALSE(SetClipboardText(u"closed"));  // not open
    ASSERT_TRUE(OpenClipboard(HWnd{}));
    EXPECT_TRUE(OpenClipboard(HWnd{}));  // again on the same thread
    const uint32_t s0 = GetClipboardSequenceNumber();
    ASSERT_TRUE(EmptyClipboard());
    const uint32_t s1 = GetClipboardSequenceNumber();
    EXPECT_GT(s1, s0);
    // A block that could not be allocated puts nothing and changes nothing.
    ClipboardMemory huge = ClipboardMemory::Allocate(kMaxClipboardBytes + 1);
    EXPECT_FALSE(huge);
    EXPECT_FALSE(SetClipboardData(a, std::move(huge)));
    EXPECT_FALSE(SetClipboardData(a, ClipboardMemory()));
    EXPECT_FALSE(IsClipboardFormatAvailable(a));
    EXPECT_EQ(GetClipboardSequenceNumber(), s1);
    EXPECT_FALSE(Put(0xFEED, {1}));  // a registered id nobody registered
    ASSERT_TRUE(Put(a, {1, 2, 3}));
    EXPECT_GT(GetClipboardSequenceNumber(), s1);
    // Text ends at its terminator.
    ASSERT_TRUE(Put(CF_UNICODETEXT, {'h', 0, 'i', 0, 0, 0, 'x', 0}));
    std::u16string text;
    ASSERT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, u"hi");
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(a));
}

// The display's clipboard as the service sees it: what was published, and what another
// program "copied" (a moved change count with its text).
class FakeDesktop : public DesktopClipboard {
public:
    std::u16string publishedText, desktopText;
    std::vector<ClipboardBlock> publishedBlocks;
    int publishes = 0;
    uint64_t count = 10;

    bool Publish(std::u16string_view text, const std::vector<ClipboardBlock>& blocks,
                 std::string*) override {
        publishedText = text;
        publishedBlocks = blocks;
        desktopText = text;
        ++publishes;
        ++count;
        return true;
    }
    bool ReadText(std::u16string* text) override {
        *text = desktopText;
        return true;
    }
    bool ReadBlock(std::u16string_view, std::vector<uint8_t>*) override { return false; }
    uint64_t ChangeCount() override { return count; }
};

TEST(Clipboard, TheBridgeCarriesCopiesOutAndOtherProgramsCopiesIn) {
    FakeDesktop desktop;
    desktop.desktopText = u"held before";
    const uint32_t vexil7 = RegisterClipboardFormat(u"CF_VEXIL7");
    // A process that holds nothing reads what the desktop holds.
    ASSERT_TRUE(OpenClipboard(HWnd{}));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    SetClipboardBridge(&desktop);
    std::u16string text;
    ASSERT_TRUE(OpenClipboard(HWnd{}));
    EXPECT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, u"held before");
    // A copy is published when the clipboard closes, text and registered blocks together.
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardText(u"mine\r\n汉字"));
    ASSERT_TRUE(Put(vexil7, {7, 7}));
    EXPECT_EQ(desktop.publishes, 0);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(desktop.publishes, 1);
    EXPECT_EQ(desktop.publishedText, u"mine\r\n汉字");
    ASSERT_EQ(desktop.publishedBlocks.size(), 1u);
    EXPECT_EQ(desktop.publishedBlocks[0].format, u"CF_VEXIL7");
    EXPECT_EQ(desktop.publishedBlocks[0].data, (std::vector<uint8_t>{7, 7}));
    // Opening and closing without a change publishes nothing.
    ASSERT_TRUE(OpenClipboard(HWnd{}));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(desktop.publishes, 1);
    // Another program copies: our block is gone, the text is the desktop's.
    const uint32_t before = GetClipboardSequenceNumber();
    desktop.desktopText = u"theirs";
    ++desktop.count;
    EXPECT_GT(GetClipboardSequenceNumber(), before);
    EXPECT_FALSE(IsClipboardFormatAvailable(vexil7));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(HWnd{}));
    ASSERT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, u"theirs");
    ASSERT_TRUE(CloseClipboard());
    SetClipboardBridge(nullptr);
}

}  // namespace ui_clipboard_test
