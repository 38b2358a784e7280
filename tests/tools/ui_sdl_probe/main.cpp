// ui_sdl_probe CASE [ARGS]: the sdl2 backend's test program, run by tests/ui/sdl_display_test.py
// under Xvfb. Each case builds its windows on the sdl2 backend, says what it reached on standard
// output ("NAME value ..." lines) and, at each checkpoint, waits for the test to answer a line on
// standard input (meanwhile it keeps handling its messages), so that the test can look at the
// screen, type or click in between. A failed check prints "FAIL: why" and exits 1.
//
//   ime DIR        a typing pad (a stand-in for the edit control) with the focus: a composition
//                  "ni" pushed on the backend's thread, then the committed "你"; the pad's surface
//                  is written to DIR/ime_composing.png and DIR/ime_committed.png
//   worker DIR     a frame of the main thread and one of a worker thread, which then changes
//                  colour (DIR/worker_*.png)
//   dropdown Y DIR an owned WS_POPUP | WS_BORDER list below a field of a frame at height Y (above
//                  it when it would not fit), committed by a click, then closed when the keyboard
//                  moves to another program
//   combo Y        a frame at height Y with the window system's drop-down list box (20 items,
//                  12 rows): the test opens its list with a click and chooses the third row
//   drag           a drag image carried from over one window to over another and ended: at each
//                  step "SPOT x y" names a screen point inside the image
//   clip-put       puts a text and a CF_VEXIL7 block on the desktop's clipboard and keeps them
//                  until standard input ends
//   clip-get       prints the CF_VEXIL7 block (hex, or NONE) and the text (UTF-8, CR as \r and LF
//                  as \n)
//   xwindow        a plain X11 window of another program, until standard input ends
//   delete-window ID   a window manager's close of the X11 window ID
//   held-keys      the key codes the X server holds down
//   cursor FILE    the cursor the X server shows: its ARGB words to FILE, its size and hot spot
#include <SDL.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/textengine.h"
#include "render/graphics/cairographics.h"
#include "ui/backend/desktopclipboard.h"
#include "ui/backend/sdl2/sdl2backend.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/imagelist.h"

namespace probe {
int RunOtherWindow();
int SendDeleteWindow(unsigned long window);
int PrintHeldKeys();
int WriteCursorImage(const char* file);
}  // namespace probe

namespace {

using namespace vexil::ui;

Sdl2Backend* gBackend = nullptr;

[[noreturn]] void Fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Pump() {
    Msg m;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) {
        TranslateMessage(m);
        DispatchMessage(m);
    }
}

// Handles messages until `done` holds; fails after `what` when 10 s pass first.
void PumpUntil(const std::function<bool()>& done, const std::string& what) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        Pump();
        if (std::chrono::steady_clock::now() > end) Fail("timed out waiting for " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Says the checkpoint and handles messages until the test answers a line (false: input ended).
bool Checkpoint(const std::string& name) {
    Say("CHECKPOINT " + name);
    for (;;) {
        Pump();
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            char c;
            for (;;) {
                const ssize_t n = read(0, &c, 1);
                if (n <= 0) return false;
                if (c == '\n') return true;
            }
        }
    }
}

void WriteSurface(HWnd top, const std::string& file) {
    cairo_surface_t* s = GetWindowSurface(top);
    if (!s || cairo_surface_write_to_png(s, file.c_str()) != CAIRO_STATUS_SUCCESS)
        Fail("cannot write " + file);
}

std::string RectText(const Rect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.Width()) +
           " " + std::to_string(r.Height());
}

void SetRgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

// A window painted by a function, for the probe's frames and parts.
class Painted : public Window {
public:
    std::function<void(cairo_t*, int, int)> paint;
    std::function<bool(const MessageArgs&, LResult&)> handler;

    HWnd Make(HWnd parent, const char16_t* text, uint32_t style, uint32_t exStyle, Rect r) {
        CreateParams p;
        p.text = text;
        p.style = style;
        p.exStyle = exStyle;
        p.parent = parent;
        p.Place(r);
        return Create(p);
    }

protected:
    LResult OnMessage(const MessageArgs& a, bool& handled) override {
        LResult r = 0;
        if (handler && handler(a, r)) return r;
        if (a.message == WM_PAINT && paint) {
            PaintStruct ps;
            if (cairo_t* cr = BeginPaint(a.hwnd, &ps)) {
                Rect c;
                GetClientRect(a.hwnd, &c);
                paint(cr, c.right, c.bottom);
                EndPaint(a.hwnd, &ps);
            }
            return 0;
        }
        if (a.message == WM_ERASEBKGND && paint) return 1;
        handled = false;
        return 0;
    }
};

// ---- ime: a typing pad in place of the edit control

constexpr double kPadFontSize = 22;
constexpr int kPadLeft = 8;
constexpr int kPadBaseline = 32;

class TypingPad : public Window {
public:
    std::u16string text, composition;
    std::vector<uint32_t> log;

    Rect Caret() const {
        const double x = kPadLeft + Advance(text + composition.substr(0, compositionCursor));
        return Rect::FromSize(static_cast<int32_t>(x), kPadBaseline - 22, 2, 28);
    }

protected:
    LResult OnMessage(const MessageArgs& a, bool& handled) override {
        switch (a.message) {
            case WM_SETFOCUS: {
                const Rect c = Caret();
                SetTextInputArea(a.hwnd, &c);
                return 0;
            }
            case WM_IME_STARTCOMPOSITION:
            case WM_IME_ENDCOMPOSITION:
            case WM_IME_COMPOSITION: {
                log.push_back(a.message);
                int32_t cursor = 0;
                GetComposition(&composition, &cursor);
                compositionCursor = static_cast<size_t>(cursor);
                Changed(a.hwnd);
                return 0;
            }
            case WM_CHAR:
                log.push_back(a.message);
                if (a.wParam >= 0x20) text.push_back(static_cast<char16_t>(a.wParam));
                Changed(a.hwnd);
                return 0;
            case WM_PAINT: {
                PaintStruct ps;
                if (cairo_t* cr = BeginPaint(a.hwnd, &ps)) {
                    Paint(a.hwnd, cr);
                    EndPaint(a.hwnd, &ps);
                }
                return 0;
            }
            case WM_ERASEBKGND:
                return 1;
            default:
                handled = false;
                return 0;
        }
    }

private:
    size_t compositionCursor = 0;

    static void UseFont(cairo_t* cr) {
        cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, kPadFontSize);
    }
    static double Advance(const std::u16string& s) {
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        UseFont(cr);
        cairo_text_extents_t e;
        cairo_text_extents(cr, marvane::Utf16ToUtf8(s).c_str(), &e);
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        return e.x_advance;
    }
    void Changed(HWnd hwnd) {
        InvalidateRect(hwnd, nullptr, false);
        const Rect c = Caret();
        SetTextInputArea(hwnd, &c);
    }
    void Paint(HWnd hwnd, cairo_t* cr) {
        Rect client;
        GetClientRect(hwnd, &client);
        SetRgb(cr, 0xFFFFFF);
        cairo_paint(cr);
        UseFont(cr);
        SetRgb(cr, 0x101010);
        cairo_move_to(cr, kPadLeft, kPadBaseline);
        cairo_show_text(cr, marvane::Utf16ToUtf8(text).c_str());
        if (!composition.empty()) {
            // The composition: at the caret, underlined, in another colour.
            const double x0 = kPadLeft + Advance(text);
            SetRgb(cr, 0x1A4FB0);
            cairo_move_to(cr, x0, kPadBaseline);
            cairo_show_text(cr, marvane::Utf16ToUtf8(composition).c_str());
            cairo_rectangle(cr, x0, kPadBaseline + 4, Advance(composition), 2);
            cairo_fill(cr);
        }
        const Rect c = Caret();
        SetRgb(cr, 0x000000);
        cairo_rectangle(cr, c.left, c.top, c.Width(), c.Height());
        cairo_fill(cr);
    }
};

// Pushes an event onto SDL's queue on the backend's thread.
void PushOnBackend(const SDL_Event& e) {
    gBackend->RunOnBackendThread([&e] {
        SDL_Event copy = e;
        if (SDL_PushEvent(&copy) != 1) Fail(std::string("SDL_PushEvent: ") + SDL_GetError());
    });
}

int RunIme(const std::string& dir) {
    Painted frame;
    frame.paint = [](cairo_t* cr, int, int) {
        SetRgb(cr, 0xDDE3EA);
        cairo_paint(cr);
    };
    HWnd f = frame.Make(HWnd{}, u"IME probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        Rect::FromSize(60, 60, 420, 140));
    TypingPad pad;
    CreateParams p;
    p.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    p.parent = f;
    p.Place(Rect::FromSize(10, 10, 400, 60));
    HWnd h = pad.Create(p);
    if (!f || !h) Fail("no windows");
    SetFocus(h);
    PumpUntil([&] { return gBackend->PresentCount(f) > 0 && gBackend->TextInput(nullptr); },
              "the first present and text input");

    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strcpy(e.edit.text, "ni");
    e.edit.start = 2;
    PushOnBackend(e);
    uint64_t presents = gBackend->PresentCount(f);
    PumpUntil([&] { return pad.composition == u"ni" && gBackend->PresentCount(f) > presents; },
              "the composition");
    // The input method's rectangle is the caret's, in the frame's device pixels.
    Rect caret = pad.Caret(), inputRect;
    Point o{0, 0};
    MapWindowPoints(h, f, &o, 1);
    gBackend->TextInput(&inputRect);
    const double s = gBackend->Scale();
    const Rect expected = Rect::FromSize(static_cast<int32_t>(std::lround((caret.left + o.x) * s)),
                                         static_cast<int32_t>(std::lround((caret.top + o.y) * s)),
                                         static_cast<int32_t>(std::ceil(caret.Width() * s)),
                                         static_cast<int32_t>(std::ceil(caret.Height() * s)));
    if (inputRect != expected)
        Fail("the input rectangle is " + RectText(inputRect) + ", the caret " + RectText(expected));
    Say("INPUTRECT " + RectText(inputRect));
    Say("FRAME " + std::to_string(gBackend->NativeWindow(f)));
    WriteSurface(f, dir + "/ime_composing.png");
    if (!Checkpoint("composing")) return 1;

    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "\xE4\xBD\xA0");  // 你
    presents = gBackend->PresentCount(f);
    PushOnBackend(e);
    PumpUntil(
        [&] {
            return pad.text == u"你" && pad.composition.empty() &&
                   gBackend->PresentCount(f) > presents;
        },
        "the committed text");
    const std::vector<uint32_t> order = {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
                                         WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR};
    if (pad.log != order) Fail("the messages came in another order");
    WriteSurface(f, dir + "/ime_committed.png");
    if (!Checkpoint("committed")) return 1;
    return 0;
}

// ---- worker: a window of a worker thread shows and updates

constexpr uint32_t kMainColour = 0x2F6FDB, kWorkerColour = 0x3DAA4C, kUpdatedColour = 0xD93025;

int RunWorker(const std::string& dir) {
    Painted frame;
    frame.paint = [](cairo_t* cr, int, int) {
        SetRgb(cr, kMainColour);
        cairo_paint(cr);
    };
    HWnd f = frame.Make(HWnd{}, u"Main thread", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        Rect::FromSize(40, 40, 320, 200));
    std::atomic<uint64_t> workerWindow{0};
    std::atomic<uint32_t> workerThread{0};
    std::thread worker([&] {
        std::atomic<uint32_t> colour{kWorkerColour};
        Painted w;
        w.paint = [&](cairo_t* cr, int, int) {
            SetRgb(cr, colour.load());
            cairo_paint(cr);
        };
        w.handler = [&](const MessageArgs& a, LResult&) {
            if (a.message != WM_APP) return false;
            colour = kUpdatedColour;
            InvalidateRect(a.hwnd, nullptr, false);
            return true;
        };
        HWnd h = w.Make(HWnd{}, u"Worker thread", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        Rect::FromSize(420, 40, 320, 200));
        workerThread = GetCurrentThreadId();
        workerWindow = h.value;
        MessageLoop loop;
        loop.Run();
        DestroyWindow(h);
    });
    PumpUntil([&] { return workerWindow.load() != 0; }, "the worker's window");
    const HWnd w{workerWindow.load()};
    PumpUntil([&] { return gBackend->PresentCount(f) > 0 && gBackend->PresentCount(w) > 0; },
              "both windows' first presents");
    Say("MAIN " + std::to_string(gBackend->NativeWindow(f)));
    Say("WORKER " + std::to_string(gBackend->NativeWindow(w)));
    WriteSurface(w, dir + "/worker_shown.png");
    if (!Checkpoint("shown")) return 1;
    const uint64_t presents = gBackend->PresentCount(w);
    PostMessage(w, WM_APP, 0, 0);
    PumpUntil([&] { return gBackend->PresentCount(w) > presents; }, "the worker's update");
    WriteSurface(w, dir + "/worker_updated.png");
    const bool more = Checkpoint("updated");
    PostThreadMessage(workerThread.load(), WM_QUIT, 0, 0);
    worker.join();
    return more ? 0 : 1;
}

// ---- dropdown: an owned popup list below (or above) a field

constexpr int kItems = 5;
constexpr int kItemHeight = 20;
constexpr uint32_t kListColour = 0xFFF6D5, kFieldColour = 0xFFFFFF;

HWnd OpenList(HWnd frame, HWnd field, Painted& list, std::u16string* committed) {
    Rect fr;
    GetWindowRect(field, &fr);
    const int height = kItems * kItemHeight + 2;
    Rect at = Rect::FromSize(fr.left, fr.bottom, fr.Width(), height);
    // Near the bottom of the screen it opens above the field.
    if (at.bottom > GetWorkArea().bottom)
        at = Rect::FromSize(fr.left, fr.top - height, fr.Width(), height);
    list.paint = [](cairo_t* cr, int w, int) {
        SetRgb(cr, kListColour);
        cairo_paint(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 13);
        for (int i = 0; i < kItems; ++i) {
            SetRgb(cr, 0xC8B98A);
            cairo_rectangle(cr, 0, (i + 1) * kItemHeight - 1, w, 1);
            cairo_fill(cr);
            SetRgb(cr, 0x202020);
            cairo_move_to(cr, 6, i * kItemHeight + 15);
            cairo_show_text(cr, ("Item " + std::to_string(i + 1)).c_str());
        }
    };
    list.handler = [field, committed](const MessageArgs& a, LResult&) {
        if (a.message == WM_LBUTTONDOWN) {
            const int item = YFromParam(a.lParam) / kItemHeight;
            const std::string name = "Item " + std::to_string(item + 1);
            *committed = std::u16string(name.begin(), name.end());
            SetWindowText(field, *committed);
            InvalidateRect(field, nullptr, false);
            DestroyWindow(a.hwnd);
            return true;
        }
        if (a.message == WM_KILLFOCUS) {
            DestroyWindow(a.hwnd);  // closes when the focus leaves it
            return true;
        }
        return false;
    };
    HWnd h = list.Make(frame, u"", WS_POPUP | WS_BORDER | WS_VISIBLE, 0, at);
    if (!h) Fail("no list");
    SetFocus(h);
    PumpUntil([&] { return gBackend->PresentCount(h) > 0; }, "the list's first present");
    Say("LIST " + std::to_string(gBackend->NativeWindow(h)) + " " + RectText(at));
    return h;
}

int RunDropdown(int y, const std::string& dir) {
    Painted frame, field;
    frame.paint = [](cairo_t* cr, int, int) {
        SetRgb(cr, 0xDDE3EA);
        cairo_paint(cr);
    };
    HWnd f = frame.Make(HWnd{}, u"Drop-down probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        Rect::FromSize(100, y, 360, 160));
    field.paint = [&field](cairo_t* cr, int, int) {
        SetRgb(cr, kFieldColour);
        cairo_paint(cr);
        SetRgb(cr, 0x202020);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 13);
        cairo_move_to(cr, 6, 16);
        cairo_show_text(cr, marvane::Utf16ToUtf8(GetWindowText(field.hwnd())).c_str());
    };
    HWnd fd =
        field.Make(f, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, Rect::FromSize(20, 20, 200, 24));
    PumpUntil([&] { return gBackend->PresentCount(f) > 0; }, "the frame's first present");
    Say("FRAME " + std::to_string(gBackend->NativeWindow(f)));
    if (!Checkpoint("frame")) return 1;  // the test gives the frame the keyboard

    std::u16string committed;
    Painted list;
    HWnd l = OpenList(f, fd, list, &committed);
    WriteSurface(f, dir + "/dropdown_frame.png");
    if (!Checkpoint("open")) return 1;  // the test looks and clicks an item
    PumpUntil([&] { return !IsWindow(l); }, "the click to commit");
    Say("COMMITTED " + marvane::Utf16ToUtf8(committed));
    PumpUntil([&] { return GetWindowText(fd) == committed; }, "the field's text");

    Painted again;
    HWnd l2 = OpenList(f, fd, again, &committed);
    if (!Checkpoint("reopened")) return 1;  // the test moves the keyboard to another program
    PumpUntil([&] { return !IsWindow(l2); }, "the list to close on deactivation");
    Say("CLOSED");
    Checkpoint("done");  // until the test lets go
    return 0;
}

// ---- combo: the combo box's dropped list, a popup of its own on the display

int RunCombo(int y) {
    if (!RegisterControlClasses()) Fail("no control classes");
    Painted frame;
    std::vector<uint32_t> codes;
    frame.paint = [](cairo_t* cr, int, int) {
        SetRgb(cr, 0xDDE3EA);
        cairo_paint(cr);
    };
    frame.handler = [&codes](const MessageArgs& a, LResult&) {
        if (a.message == WM_COMMAND && LoWord(a.wParam) == 1139) codes.push_back(HiWord(a.wParam));
        return false;
    };
    HWnd f = frame.Make(HWnd{}, u"Combo probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        Rect::FromSize(100, y, 360, 120));
    CreateParams p;
    p.className = WC_COMBOBOX;
    p.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
    p.Place(Rect::FromSize(20, 20, 200, 30));
    p.parent = f;
    p.id = 1139;
    const HWnd box = CreateWindowEx(p);
    if (!box) Fail("no combo box");
    for (int i = 1; i <= 20; ++i) {
        const std::u16string text = u"Item " + marvane::Utf8ToUtf16(std::to_string(i));
        SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LParam>(text.c_str()));
    }
    SetComboBoxDropDownRows(box, 12);
    PumpUntil([&] { return gBackend->PresentCount(f) > 0; }, "the frame's first present");
    Rect at;
    GetWindowRect(box, &at);
    Say("FRAME " + std::to_string(gBackend->NativeWindow(f)));
    Say("BOX " + RectText(at));
    if (!Checkpoint("frame")) return 1;  // the test clicks the box
    PumpUntil([&] { return SendMessage(box, CB_GETDROPPEDSTATE, 0, 0) != 0; }, "the click that opens the list");
    HWnd list;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWnd h, void* out) {
            if (GetClassName(h) != WC_LISTBOX || !IsWindowVisible(h)) return true;
            *static_cast<HWnd*>(out) = h;
            return false;
        },
        &list);
    if (!list) Fail("no list shown");
    PumpUntil([&] { return gBackend->PresentCount(list) > 0; }, "the list's first present");
    Rect shown;
    GetWindowRect(list, &shown);
    Say("LIST " + std::to_string(gBackend->NativeWindow(list)) + " " + RectText(shown) + " " +
        std::to_string(SendMessage(box, CB_GETITEMHEIGHT, 0, 0)));
    if (!Checkpoint("open")) return 1;  // the test looks and clicks the third row
    PumpUntil([&] { return SendMessage(box, CB_GETDROPPEDSTATE, 0, 0) == 0; }, "the click that chooses");
    std::string said = "CHOSEN " + marvane::Utf16ToUtf8(GetWindowText(box));
    for (uint32_t c : codes) said += " " + std::to_string(c);
    Say(said);
    Checkpoint("done");
    return 0;
}

// ---- drag

int RunDrag() {
    Painted from, over;
    from.paint = [](cairo_t* cr, int, int) {
        SetRgb(cr, 0xE0E0E0);
        cairo_paint(cr);
    };
    over.paint = [](cairo_t* cr, int, int) {
        SetRgb(cr, 0x1FA89A);
        cairo_paint(cr);
    };
    const HWnd a = from.Make(HWnd{}, u"Drag from", WS_POPUP | WS_VISIBLE, 0, Rect::FromSize(100, 100, 300, 200));
    const HWnd b = over.Make(HWnd{}, u"Drag over", WS_POPUP | WS_VISIBLE, 0, Rect::FromSize(500, 100, 300, 200));
    PumpUntil([&] { return gBackend->PresentCount(a) > 0 && gBackend->PresentCount(b) > 0; },
              "the windows' first presents");
    Say("WINDOWS " + std::to_string(gBackend->NativeWindow(a)) + " " + std::to_string(gBackend->NativeWindow(b)));
    // A red image of 40 x 20 (made as a PNG: a device context would load the UI fonts), held 5
    // pixels in.
    std::vector<uint8_t> png;
    cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
    cairo_t* cr = cairo_create(red);
    SetRgb(cr, 0xD93025);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png_stream(
        red,
        [](void* out, const unsigned char* data, unsigned int n) {
            static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(), data, data + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(red);
    const HImageList list = CreateImageList(40, 20, ILC_COLOR32, 1, 1);
    const HBitmap bitmap = CreateBitmapFromPng(png.data(), png.size());
    if (ImageListAdd(list, bitmap, HBitmap{}) != 0) Fail("the image list took no image");
    DeleteObject(bitmap);
    auto spot = [] {
        Rect r;
        if (!VisitDragOverlay([](void* c, cairo_surface_t*, const Rect& at, double) { *static_cast<Rect*>(c) = at; }, &r))
            return std::string("NONE");
        return std::to_string(r.left + 20) + " " + std::to_string(r.top + 10);
    };
    auto presented = [&](HWnd w, uint64_t before, const char* what) {
        PumpUntil([&] { return gBackend->PresentCount(w) > before; }, what);
    };
    if (!ImageListBeginDrag(list, 0, 5, 5)) Fail("no drag");
    uint64_t nb = gBackend->PresentCount(b);
    ImageListDragEnter(HWnd{}, 650, 200);
    presented(b, nb, "the image over the second window");
    Say("SPOT " + spot());
    if (!Checkpoint("over")) return 1;
    const uint64_t na = gBackend->PresentCount(a);
    nb = gBackend->PresentCount(b);
    ImageListDragMove(250, 200);
    presented(a, na, "the image over the first window");
    presented(b, nb, "the second window without the image");
    Say("SPOT " + spot());
    if (!Checkpoint("moved")) return 1;
    const uint64_t ends = gBackend->PresentCount(a);
    ImageListEndDrag();
    presented(a, ends, "the first window without the image");
    Say("SPOT " + spot());
    Checkpoint("ended");
    DestroyImageList(list);
    return 0;
}

// ---- clip-put, clip-get

std::vector<uint8_t> ProbeBlock() {
    // Twelve bytes of header, then bytes of every value.
    std::vector<uint8_t> b = {'V', 'X', '7', 0, 1, 0, 0, 0, 0, 1, 0, 0};
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
}

int RunClipPut() {
    DesktopClipboard* c = gBackend->Clipboard();
    std::string error;
    if (!c || !c->Publish(u"report items\r\n汉字 😀", {{u"CF_VEXIL7", ProbeBlock()}}, &error))
        Fail("publish: " + error);
    Say("PUT");
    while (Checkpoint("holding")) {
    }
    return 0;
}

int RunClipGet() {
    DesktopClipboard* c = gBackend->Clipboard();
    std::vector<uint8_t> block;
    std::string hex = "NONE";
    if (c->ReadBlock(u"CF_VEXIL7", &block)) {
        hex.clear();
        for (uint8_t b : block) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
    }
    Say("BLOCK " + hex);
    Say("EXPECTED " + std::string(block == ProbeBlock() ? "same" : "different"));
    std::u16string text;
    if (!c->ReadText(&text)) {
        Say("TEXT NONE");
        return 0;
    }
    std::string utf8 = marvane::Utf16ToUtf8(text), shown;
    for (char ch : utf8)
        shown += ch == '\r'   ? std::string("\\r")
                 : ch == '\n' ? std::string("\\n")
                              : std::string(1, ch);
    Say("TEXT " + shown);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_sdl_probe CASE [ARGS] (see the file's head)\n");
        return 2;
    }
    const std::string which = argv[1];
    if (which == "xwindow") return probe::RunOtherWindow();
    if (which == "delete-window" && argc == 3)
        return probe::SendDeleteWindow(std::strtoul(argv[2], nullptr, 0));
    if (which == "held-keys") return probe::PrintHeldKeys();
    if (which == "cursor" && argc == 3) return probe::WriteCursorImage(argv[2]);
    std::string error;
    std::unique_ptr<Sdl2Backend> backend = Sdl2Backend::Start(&error);
    if (!backend) Fail(error);
    gBackend = backend.get();
    SetBackend(std::move(backend));
    Say("SCALE " + std::to_string(gBackend->Scale()));
    int rc = 2;
    if (which == "ime" && argc == 3) rc = RunIme(argv[2]);
    if (which == "worker" && argc == 3) rc = RunWorker(argv[2]);
    if (which == "dropdown" && argc == 4) rc = RunDropdown(std::atoi(argv[2]), argv[3]);
    if (which == "combo" && argc == 3) rc = RunCombo(std::atoi(argv[2]));
    if (which == "drag") rc = RunDrag();
    if (which == "clip-put") rc = RunClipPut();
    if (which == "clip-get") rc = RunClipGet();
    if (rc == 2) std::fprintf(stderr, "ui_sdl_probe: unknown case or arguments\n");
    SetBackend(nullptr);
    // The font caches of cairo's text calls go too (the leak checker would count them), after
    // the faces of the window system's text (the controls draw theirs through the text engine).
    vexil::ReleaseSyntheticBoldFaces();
    marvane::ShutdownTextEngine();
    cairo_debug_reset_static_data();
    FcFini();
    return rc;
}
