// Inside the sdl2 backend: the key table, the display scale, text conversion, cursor images and
// the few X11 calls SDL has no function for (sdlx11.cpp alone includes the X11 headers, whose
// macros would reach other files of a batch).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vexil::ui {
struct ImageResource;
}

namespace vexil::ui::sdl {

// The virtual key of an SDL key (0 for a key without one). Letters and digits follow the
// layout's character (SDL's key code), the other keys their place (the scan code), the keypad
// NumLock.
uint32_t VirtualKeyOf(const SDL_Keysym& key);

// The display scale: VEXIL_UI_SCALE (`scaleVariable`, from 0.5 to 4), else Xft.dpi of the X
// resource database (`resources`, the text of RESOURCE_MANAGER) / 96 in quarter steps, else 1.
// A value that does not parse is passed over with the reason in `warning`.
double ChooseScale(const char* scaleVariable, std::string_view resources, std::string* warning);

// UTF-8 from outside (SDL's text events, the desktop's clipboard) as UTF-16: a byte sequence that
// is not UTF-8 (a stray or missing continuation, an overlong form, a surrogate, past U+10FFFF)
// becomes U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);
// UTF-16 as UTF-8, an unpaired surrogate as U+FFFD.
std::string EncodeUtf8(std::u16string_view text);
// The UTF-16 units of the first `codePoints` code points of `text`.
int32_t UnitsOfCodePoints(std::u16string_view text, int32_t codePoints);

// A cursor image of a resource module (sdlcursor.cpp) as the surface SDL_CreateColorCursor takes
// (ARGB8888, colour not premultiplied), `scale` times its size (nearest pixels at whole scales,
// smoothed between them), with its hot spot scaled alike; null when the image does not decode.
SDL_Surface* CursorSurface(const ImageResource& image, double scale, int* hotX, int* hotY);

// ---- X11 (sdlx11.cpp)
// An X error (a request that met a window closed meanwhile: SDL wakes its waiting thread by an
// event sent to a window of its own over a second connection, and the window may be gone) is
// said on stderr instead of ending the process, as Xlib's own handler would.
void KeepXErrorsFromEndingTheProcess();
// Waits for the X server to have handled every request of SDL's connection (that of `any`).
void SyncDisplay(SDL_Window* any);
struct X11Facts {
    bool windowManager = false;  // a window manager runs (_NET_SUPPORTING_WM_CHECK)
    std::string resources;       // the X resource database's text (RESOURCE_MANAGER)
};
// Read over a connection of its own to the display SDL uses; false when none opens.
bool ReadX11Facts(X11Facts* facts);
// The X11 window of an SDL window (0 for none).
uint64_t X11WindowOf(SDL_Window* window);
// WM_TRANSIENT_FOR: the window manager keeps `window` above `owner` (null: none).
void SetTransientFor(SDL_Window* window, SDL_Window* owner);
// _NET_WM_USER_TIME 0: a window manager does not hand the window the keyboard when it maps.
void SetMapsWithoutFocus(SDL_Window* window);
// The X11 window that has the keyboard now (asked over the connection of `window`; 0 for none),
// and handing it to an X11 window again: without a window manager SDL gives the keyboard to every
// window it maps, a popup that must not take it included.
uint64_t KeyboardWindow(SDL_Window* window);
void GiveKeyboardTo(SDL_Window* window, uint64_t xwindow);
// The X11 window that owns the CLIPBOARD selection now, asked over the connection of `any` (an
// SDL window of this process); 0 for none or when it cannot be asked.
uint64_t ClipboardOwner(SDL_Window* any);

}  // namespace vexil::ui::sdl
