/*
 * Keeps one heap-allocated environment behind an atomic pointer. The set-up fills the object first
 * and publishes the pointer last, so a reader sees null or a finished environment; the teardown
 * takes the pointer out first and then undoes the set-up. The measuring context and the small font
 * are made on demand, each under its own once flag. The log callback reads the same pointer, so
 * messages that come before publication or after the teardown's exchange are dropped.
 */
#include "render/bridge/environment.h"
#include "engine/model/values/font.h"
#include "engine/model/controls/graphics.h"
#include "render/graphics/boxlayout.h"
#include "render/html/htmllayout.h"
#include "render/text/measure.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/log.h"
#include "core/numerals.h"
#include "core/report.h"
#include "core/textengine.h"
#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"

namespace vexil {

using marvane::CmvFont;
using marvane::CvxException;

namespace {

// What the set-up makes; deleted by the teardown. The measuring context and the small UI font
// are made once per set-up, on first need.
struct DrawingEnvironment {
    marvane::LogWriter* log = nullptr;
    std::once_flag measuringOnce;
    cairo_surface_t* measuringSurface = nullptr;
    cairo_t* measuringContext = nullptr;
    std::once_flag smallFontOnce;
    std::unique_ptr<CmvFont> smallFont;

    // Both pointers stay null when the measuring context was never asked for or could not be made,
    // hence the tests.
    ~DrawingEnvironment() {
        if (measuringContext) cairo_destroy(measuringContext);
        if (measuringSurface) cairo_surface_destroy(measuringSurface);
    }
};

std::atomic<DrawingEnvironment*> g_environment{nullptr};

}  // namespace

void TextEngineLogCallback(const std::u16string& text, bool isException) {
    DrawingEnvironment* env = g_environment.load();
    marvane::LogWriter* log = env ? env->log : nullptr;
    if (!log) return;
    if (isException)
        log->WriteException(text);
    else
        log->WriteMessage(text);
}

void TextEngineMessageCallback(const std::u16string& text, int type) {
    marvane::ShowMessageBox(text, type);
}

int TextEngineLanguageCallback() {
    return marvane::GetUiLangId();
}

void InitDrawingEnvironment(marvane::LogWriter* log, marvane::LanguageFlavour flavour) {
    // This test and the store at the end are not one atomic step, which is why the set-up relies
    // on the caller's lock.
    if (g_environment.load()) return;
    auto env = std::make_unique<DrawingEnvironment>();
    env->log = log;
    marvane::InitLanguageTexts(flavour);
    try {
        marvane::InitTextEngine(TextEngineMessageCallback, TextEngineLogCallback,
                                TextEngineLanguageCallback);
        marvane::LoadLocaleSettings(marvane::GetUiLangId());
        InstallPictureDecoder();
        InstallFontMeasuring();
        InstallTextMeasurer();
        InstallHtmlLayoutMaker();
    } catch (...) {
        // InitLanguageTexts stands before the try, so its own failure releases nothing here; env
        // is freed by its unique_ptr either way.
        marvane::ReleaseLangTexts();
        throw;
    }
    // Ownership passes to the global pointer here; the teardown deletes the object.
    g_environment.store(env.release());
}

void ShutdownDrawingEnvironment() {
    DrawingEnvironment* env = g_environment.exchange(nullptr);
    if (!env) return;
    SetFontMeasuring(nullptr);
    SetWrapTextIntoLines(nullptr);
    SetTextMeasurer(nullptr);
    SetHtmlLayoutMaker(nullptr);
    // The font goes while the text engine still runs, not with the delete at the end.
    env->smallFont.reset();
    ReleaseSyntheticBoldFaces();
    marvane::ShutdownTextEngine();
    if (env->log) env->log->Finish();
    marvane::ReleaseLangTexts();
    delete env;
}

bool IsDrawingEnvironmentReady() {
    return g_environment.load() != nullptr;
}

cairo_t* GetMeasuringContext() {
    DrawingEnvironment* env = g_environment.load();
    if (!env) return nullptr;
    // A plain return counts as done for call_once, so after a failed attempt later calls get null
    // until the next set-up.
    std::call_once(env->measuringOnce, [env] {
        if (!LoadCairoLibrary()) return;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return;
        }
        cairo_t* context = cairo_create(surface);
        if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(context);
            cairo_surface_destroy(surface);
            return;
        }
        env->measuringSurface = surface;
        env->measuringContext = context;
    });
    return env->measuringContext;
}

CmvFont* GetSmallUiFont() {
    DrawingEnvironment* env = g_environment.load();
    if (!env) return nullptr;
    std::call_once(env->smallFontOnce, [env] {
        marvane::LOGFONTW logFont;
        logFont.lfHeight = -9;
        logFont.lfWeight = 500;
        const char16_t face[] = u"Arial";
        // The count includes the terminator: 6 elements for the five letters of the name.
        for (size_t i = 0; i < sizeof(face) / sizeof(face[0]); ++i) logFont.lfFaceName[i] = face[i];
        marvane::CmvFontData data;
        data.SetFromLogFont(logFont);
        env->smallFont = std::make_unique<CmvFont>(nullptr, data);
    });
    return env->smallFont.get();
}

}  // namespace vexil
