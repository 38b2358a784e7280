// The drawing environment of the process: its one-time set-up and teardown (language texts, the
// text engine with its callbacks, locale settings, the measuring context, screen metrics), the
// small UI font of rulers and designer panes, and the text-engine callbacks. The set-up installs
// the render kits into the object model and the core (picture decoder, font measuring, text
// measurer, HTML layout maker). The screen metrics are the screen surface's
// (render/graphics/screenmetrics.h, included here).
//
// Failure rules: InitDrawingEnvironment passes on the failures of the language texts and the
// text engine; a failed set-up leaves nothing half made. Set-up and teardown run under the
// caller's module lock; afterwards the values are only read (the small UI font is made once, on
// first use, from any thread, as is the measuring context).
#pragma once

#include <string>

#include "core/lang.h"
#include "render/graphics/screenmetrics.h"  // the screen metrics the host sets

typedef struct _cairo cairo_t;

namespace marvane {
class CmvFont;
class LogWriter;
}  // namespace marvane

namespace vexil {

// Sets the environment up: stores the log, takes
// the screen metrics (96 dpi, scale 1 unless the host set others), loads the language texts of
// the flavour, starts the text engine with the three callbacks, loads the locale settings of the
// UI language and installs the image kit as the picture decoder. Calling it again while set up
// does nothing.
void InitDrawingEnvironment(marvane::LogWriter* log,
                            marvane::LanguageFlavour flavour = marvane::LanguageFlavour::Server);
// Deletes the small UI font, releases the surfaces' bold faces, shuts the text engine down,
// finishes the log and releases the language texts. Nothing when not set up.
void ShutdownDrawingEnvironment();
bool IsDrawingEnvironmentReady();

// The measuring context (a cairo context on a 1 x 1 image), made on the first call (cairo is
// opened then); null when not set up or when cairo cannot be opened or the context made.
cairo_t* GetMeasuringContext();

// The small UI font: "Arial" from a LOGFONT of height -9 and weight 500 (6.75 points, not
// bold) in the process-wide font cache, made once on first use; null when not set up.
marvane::CmvFont* GetSmallUiFont();

// The text engine's callbacks.
void TextEngineLogCallback(const std::u16string& text, bool isException);
void TextEngineMessageCallback(const std::u16string& text, int type);
// The UI language id.
int TextEngineLanguageCallback();

}  // namespace vexil
