// The probe's plain X11 parts (alone in their file: the X11 headers' macros): a window of another
// program for the keyboard to move to, a window manager's polite close, the keys the X server
// holds down and the cursor it shows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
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

// Writes the cursor the X server shows to `file` (its pixels as 32-bit ARGB words, little-endian,
// row by row) and prints "CURSOR width height hot-x hot-y".
int WriteCursorImage(const char* file) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    int event = 0, error = 0;
    XFixesCursorImage* image =
        XFixesQueryExtension(d, &event, &error) ? XFixesGetCursorImage(d) : nullptr;
    if (!image) {
        std::fprintf(stderr, "FAIL: the X server tells no cursor image\n");
        XCloseDisplay(d);
        return 1;
    }
    FILE* out = std::fopen(file, "wb");
    const size_t count = static_cast<size_t>(image->width) * image->height;
    bool ok = out != nullptr;
    for (size_t i = 0; ok && i < count; ++i) {
        const unsigned long p = image->pixels[i];  // one ARGB word in each long
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
            static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
        ok = std::fwrite(bytes, 1, 4, out) == 4;
    }
    if (out) ok = std::fclose(out) == 0 && ok;
    if (ok)
        std::printf("CURSOR %d %d %d %d\n", image->width, image->height, image->xhot, image->yhot);
    XFree(image);
    XCloseDisplay(d);
    return ok ? 0 : 1;
}

}  // namespace probe
