// The pages of ui_demo: each window issue adds one, and each builds its windows on whatever
// display the window system runs on (the test desktop for --shot), so that the tests build the
// same page they check.
#pragma once

#include <string>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::uidemo {

struct Page {
    const char* name;
    // Builds the page's windows, shown, and returns its top-level window (null on failure).
    // `settle` lets the page's queue run empty (the test desktop's PumpUntilIdle); a page that
    // changes what it shows after its first painting (a scroll) calls it in between.
    ui::HWnd (*build)(void (*settle)());
};

// The page of that name, null for none.
const Page* FindPage(std::string_view name);
// The names of every page, comma separated, for messages.
std::string PageNames();

// ---- The core page: windows, clipping, transparency and scrolling.
ui::HWnd BuildCorePage(void (*settle)());

// Where the core page puts its parts (client coordinates of the page's frame) and the colours
// they show, for the tests that look at it.
namespace corepage {
constexpr uint32_t kFrame = 0xE8E8E8;
constexpr uint32_t kClipParent = 0x2F6FDB;
constexpr uint32_t kClipChildA = 0xF2C230;
constexpr uint32_t kClipChildB = 0x1FA89A;
constexpr uint32_t kGrandChild = 0x114D47;
constexpr uint32_t kOpenParent = 0x3DAA4C;
constexpr uint32_t kOpenStripe = 0x23662C;
constexpr uint32_t kOpenChild = 0xE86AA6;
constexpr uint32_t kLowerSibling = 0xF08A24;
constexpr uint32_t kUpperSibling = 0x7B4FC9;
constexpr uint32_t kCheckerLight = 0xD0D0D0;
constexpr uint32_t kCheckerDark = 0x9A9A9A;
constexpr uint32_t kTransparentInk = 0xD93025;
constexpr uint32_t kEdged = 0xFFFFFF;
constexpr uint32_t kBands[4] = {0xFBE3B5, 0xB5D8FB, 0xC9F2C0, 0xF4C2D7};
constexpr int kBandHeight = 10;
constexpr int kScrolled = 30;  // how far the scrolling window's content moved up
}  // namespace corepage

}  // namespace vexil::uidemo
