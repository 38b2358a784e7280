// The test desktop: the window system on the headless backend with a virtual clock, driven by a
// test (or by `ui_demo --shot`) on one thread. Input is injected as a user would make it, time
// passes only when the test advances it, and what the windows show is read back as pixels, PNG
// screenshots and a text dump of the window tree.
//
// One test desktop exists at a time. It starts from the desktop's defaults (one 1920 x 1080
// monitor with a work area of 1920 x 1040, the cursor at 0,0, no key down, the virtual clock at
// 1,000,000 ms) and, when it ends, destroys the windows its thread still has, puts the defaults
// back and switches the real clock on again.
//
// Failure rules: the checks answer false (or -1) with nothing changed; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/core/input.h"
#include "ui/core/messages.h"

namespace vexil::ui {

class HeadlessBackend;

class TestDesktop {
public:
    TestDesktop();
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    HeadlessBackend& backend() { return *backend_; }

    // ---- Input (each followed by PumpUntilIdle)
    void MoveMouse(Point screen);
    // To a client point of a window.
    void MoveMouse(HWnd hwnd, Point client);
    void Press(MouseButton button = MouseButton::Left);
    void Release(MouseButton button = MouseButton::Left);
    // Move, press and release.
    void Click(HWnd hwnd, Point client, MouseButton button = MouseButton::Left);
    // Two clicks 50 ms apart at the same point.
    void DoubleClick(HWnd hwnd, Point client);
    void Wheel(int32_t notches);
    void KeyDown(uint32_t vk);
    void KeyUp(uint32_t vk);
    // Down and up.
    void Key(uint32_t vk);
    // Types the text: ASCII through the keys (with Shift where needed), anything else as an
    // input method's characters.
    void Type(std::u16string_view text);

    // ---- Time and the queue
    // Handles every message of the thread, then the idle callbacks, until nothing is left.
    void PumpUntilIdle();
    // Moves the clock on by `ms`, stopping at each timer (or hover) due on the way to let it
    // fire, and pumps.
    void Advance(uint32_t ms);
    // Runs `callback` when the thread's queue is next idle inside a loop that waits (a modal
    // loop), or in PumpUntilIdle; callbacks run in order, one per idle moment. A waiting
    // GetMessage whose callback left nothing to retrieve returns WM_NULL (no window), so that
    // its loop looks at its own state before the next callback.
    void WhenIdle(std::function<void()> callback);
    // Whether WM_QUIT waits in the queue (PumpUntilIdle leaves it there), and its code.
    bool QuitPosted(int* exitCode = nullptr);

    // ---- What the windows show
    // The colour 0xRRGGBB of a client pixel; -1 outside.
    int64_t Pixel(HWnd hwnd, Point client);
    // How many pixels of a client rectangle differ from the colour (-1: nothing to read).
    int64_t PixelsNotOfColour(HWnd hwnd, const Rect& client, uint32_t rgb);
    // Writes the top-level window's surface as a PNG file; false (with the reason) on failure.
    bool Screenshot(HWnd topLevel, const std::string& path, std::string* error = nullptr);
    // Writes a screen rectangle as the user sees it: the visible top-level windows of the
    // thread, bottom up, over the desktop's colour (popups and menus with the windows beneath).
    bool ScreenshotArea(const Rect& screen, const std::string& path, std::string* error = nullptr);
    // One line per window: class, "text", #id, position and size, flags; children indented
    // under their parent, top of the z-order first. A null root dumps every top-level window.
    std::string DumpTree(HWnd root = HWnd{});
    HCursor Cursor();

private:
    HeadlessBackend* backend_;
};

}  // namespace vexil::ui
