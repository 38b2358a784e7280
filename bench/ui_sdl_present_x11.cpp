// The benchmark's X11 side (alone in its file: the X11 headers' macros): the keyboard given to a
// window and key presses made by the X server itself (XTest), as a person's typing reaches it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sdlbench {

namespace {
Display* gDisplay = nullptr;
}

bool OpenX() {
    gDisplay = XOpenDisplay(nullptr);
    int event, error, major, minor;
    return gDisplay && XTestQueryExtension(gDisplay, &event, &error, &major, &minor);
}

void FocusWindow(unsigned long window) {
    XSetInputFocus(gDisplay, window, RevertToParent, CurrentTime);
    XSync(gDisplay, False);
}

// Presses and releases the key of 'a'..'z' (the index), flushed to the server at once.
void PressLetter(int index) {
    const KeyCode code = XKeysymToKeycode(gDisplay, XK_a + index % 26);
    XTestFakeKeyEvent(gDisplay, code, True, 0);
    XTestFakeKeyEvent(gDisplay, code, False, 0);
    XFlush(gDisplay);
}

void CloseX() {
    if (gDisplay) XCloseDisplay(gDisplay);
    gDisplay = nullptr;
}

}  // namespace sdlbench
