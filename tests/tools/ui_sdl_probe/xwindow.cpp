// The probe's plain X11 parts (alone in their file: the X11 headers' macros): a window of another
// program for the keyboard to move to, a window manager's polite close and the keys the X server
// holds down.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace probe {

// Maps a plain window, says its id and keeps it until standard input ends.
int RunOtherWindow() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "FAIL: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 900, 40, 200, 120, 0,
                                   BlackPixel(d, screen), WhitePixel(d, screen));
    XStoreName(d, w, "Other program");
    XSelectInput(d, w, ExposureMask | StructureNotifyMask);
    XMapWindow(d, w);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    std::printf("XWINDOW %lu\n", static_cast<unsigned long>(w));
    std::fflush(stdout);
    char buffer[64];
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(0, buffer, sizeof buffer) <= 0) break;
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return 0;
}

// Sends WM_DELETE_WINDOW to a window, as a window manager's close button does.
int SendDeleteWindow(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const int ok = XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return ok ? 0 : 1;
}

// Prints the key codes the X server holds down ("HELD" and the codes, none when all are up).
int PrintHeldKeys() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    char keys[32] = {};
    XQueryKeymap(d, keys);
    std::printf("HELD");
    for (int code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8))) std::printf(" %d", code);
    std::printf("\n");
    XCloseDisplay(d);
    return 0;
}

}  // namespace probe
