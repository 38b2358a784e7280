// The X11 calls of the sdl2 backend. Compiled alone: the X11 headers define None, Bool, Status,
// True, False and more as macros.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "ui/backend/sdl2/sdlinternal.h"

namespace vexil::ui::sdl {

namespace {

// Puts Xlib requests behind SDL window pointers. NativeOf turns an SDL window into its display
// connection and X window id, and the window functions below do nothing or return 0 when it fails,
// as it does for a null window or a video driver other than X11. ReadX11Facts takes no SDL window
// and opens a connection of its own. Window ids go out as uint64_t with 0 for none, so callers
// need no X11 types.
bool NativeOf(SDL_Window* window, Display** display, ::Window* xwindow) {
    if (!window) return false;
    SDL_SysWMinfo info;
    // SDL reads the version in the struct before it fills the rest, so it must be set before the
    // call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return *display != nullptr && *xwindow != 0;
}

// Xlib's own handler ends the process on any error; a request that meets a window another program
// closed meanwhile (an answer to it, an event sent to it) is no reason to.
int NoteXError(Display* d, XErrorEvent* e) {
    static int told = 0;
    // The first ten errors are printed and later ones dropped, so a request that keeps failing
    // cannot flood stderr.
    if (told < 10) {
        ++told;
        char text[160] = {};
        XGetErrorText(d, e->error_code, text, sizeof text);
        std::fprintf(stderr,
                     "vexil: the X server refused a request (%s; request %d, resource 0x%lx); "
                     "going on\n",
                     text, e->request_code, static_cast<unsigned long>(e->resourceid));
    }
    return 0;
}

}  // namespace

void KeepXErrorsFromEndingTheProcess() {
    XSetErrorHandler(&NoteXError);
}

bool ReadX11Facts(X11Facts* facts) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    if (const char* text = XResourceManagerString(d)) facts->resources = text;
    // True looks the atom up without creating it; None means that no client has used the name on
    // this server yet.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    facts->windowManager = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A missing property also gives Success, with type None and count 0, so type, format and
        // count decide.
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            facts->windowManager = true;
        if (data) XFree(data);
    }
    XCloseDisplay(d);
    return true;
}

uint64_t X11WindowOf(SDL_Window* window) {
    Display* d;
    ::Window w;
    return NativeOf(window, &d, &w) ? static_cast<uint64_t>(w) : 0;
}

void SetTransientFor(SDL_Window* window, SDL_Window* owner) {
    Display* d;
    ::Window w, o = None;
    if (!NativeOf(window, &d, &w)) return;
    Display* od;
    // An owner without an X window counts as no owner, and the hint is then removed.
    if (owner && !NativeOf(owner, &od, &o)) o = None;
    if (o != None)
        XSetTransientForHint(d, w, o);
    else
        XDeleteProperty(d, w, XA_WM_TRANSIENT_FOR);
    XFlush(d);
}

// A user time of 0 asks the window manager not to focus the window when it is mapped, so set it
// before showing the window.
void SetMapsWithoutFocus(SDL_Window* window) {
    Display* d;
    ::Window w;
    if (!NativeOf(window, &d, &w)) return;
    const Atom userTime = XInternAtom(d, "_NET_WM_USER_TIME", False);
    // Xlib reads format 32 data as an array of long, even where long has 64 bits.
    const long zero = 0;
    XChangeProperty(d, w, userTime, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&zero), 1);
    XFlush(d);
}

uint64_t KeyboardWindow(SDL_Window* window) {
    Display* d;
    ::Window w;
    if (!NativeOf(window, &d, &w)) return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // PointerRoot is a focus mode and no window id, so it is reported as 0.
    return focus == PointerRoot ? 0 : static_cast<uint64_t>(focus);
}

void GiveKeyboardTo(SDL_Window* window, uint64_t xwindow) {
    Display* d;
    ::Window w;
    if (!xwindow || !NativeOf(window, &d, &w)) return;
    XSetInputFocus(d, static_cast<::Window>(xwindow), RevertToParent, CurrentTime);
    XFlush(d);
}

void SyncDisplay(SDL_Window* any) {
    Display* d;
    ::Window w;
    // Waits until the server has handled the requests sent so far; False leaves the queued events
    // in place.
    if (NativeOf(any, &d, &w)) XSync(d, False);
}

uint64_t ClipboardOwner(SDL_Window* any) {
    Display* d;
    ::Window w;
    if (!NativeOf(any, &d, &w)) return 0;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    return static_cast<uint64_t>(XGetSelectionOwner(d, clipboard));
}

}  // namespace vexil::ui::sdl
