// What the window system's tests share: a window object that records the messages it gets and
// answers through a handler the test gives it, and the classes it is made of.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/messages.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"

namespace vexil::ui {
const ResourceFiles& UiTestResources();
}

namespace uitest {

using namespace vexil::ui;

struct Logged {
    HWnd hwnd;
    uint32_t message;
    WParam wParam;
    LParam lParam;
};

// "VxTestPlain" (no class style) and "VxTestDbl" (CS_DBLCLKS), both with a white background.
inline void RegisterTestClasses() {
    WindowClass plain;
    plain.name = u"VxTestPlain";
    plain.background = 0xFFFFFF;
    RegisterClass(plain);
    WindowClass dbl = plain;
    dbl.name = u"VxTestDbl";
    dbl.style = CS_DBLCLKS;
    RegisterClass(dbl);
}

class Recorder : public Window {
public:
    // Answers a message itself when it returns true (with `result` set).
    std::function<bool(const MessageArgs& args, LResult& result)> handler;
    std::vector<Logged> log;

    HWnd MakeTop(Rect r, uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 const char16_t* cls = u"VxTestPlain", uint32_t exStyle = 0, HWnd owner = HWnd{}) {
        RegisterTestClasses();
        CreateParams p;
        p.className = cls;
        p.text = u"top";
        p.style = style;
        p.exStyle = exStyle;
        p.Place(r);
        p.parent = owner;
        return Create(p);
    }
    HWnd MakeChild(HWnd parent, Rect r, uint32_t style = WS_VISIBLE, uintptr_t id = 0,
                   const char16_t* cls = u"VxTestPlain", uint32_t exStyle = 0) {
        RegisterTestClasses();
        CreateParams p;
        p.className = cls;
        p.text = u"child";
        p.style = WS_CHILD | style;
        p.exStyle = exStyle;
        p.Place(r);
        p.parent = parent;
        p.id = id;
        return Create(p);
    }
    // The logged messages that are among `which`, in order.
    std::vector<Logged> Only(std::initializer_list<uint32_t> which) const {
        std::vector<Logged> out;
        for (const Logged& l : log)
            for (uint32_t m : which)
                if (l.message == m) out.push_back(l);
        return out;
    }
    int Count(uint32_t message) const {
        int n = 0;
        for (const Logged& l : log) n += l.message == message;
        return n;
    }

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        log.push_back(Logged{args.hwnd, args.message, args.wParam, args.lParam});
        LResult r = 0;
        if (handler && handler(args, r)) return r;
        handled = false;
        return 0;
    }
};

// Classes live as long as the process: a test that registers one takes a name of its own each
// time it runs.
inline std::u16string UniqueClassName(const char* prefix) {
    static int serial = 0;
    std::string s = std::string(prefix) + std::to_string(++serial);
    return std::u16string(s.begin(), s.end());
}

// The tests' resource module "uitest" (tests/ui/resources/uitest.json), registered once.
inline bool RegisterUiTestModule(std::string* error) {
    static std::string failure;
    static const bool ok = FindResourceModule("uitest") ||
                           RegisterResourceModule(UiTestResources(), &failure);
    if (!ok && error) *error = failure;
    return ok;
}

// A system colour as the test desktop's pixels read (0xRRGGBB).
inline uint32_t SysRgb(int index) {
    const uint32_t c = GetSysColor(index);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Pumps the calling thread's queue until nothing is left (without a test desktop).
inline void Drain() {
    Msg m;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) {
        TranslateMessage(m);
        DispatchMessage(m);
    }
}

}  // namespace uitest
