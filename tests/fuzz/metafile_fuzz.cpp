// Feeds arbitrary bytes to the metafile player and the text readers as one recorded page, over
// resource tables that hold a few pictures (one valid, one broken), fonts and text layouts. The
// page is played as it is, scaled and turned into a rectangle, and printed in grey onto a small
// cairo image, then searched for text. Bad bytes must give CvxException ("Play page metadata
// encountered invalid data." and the like): never a crash, a read outside the page or undefined
// behaviour.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/textengine.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "render/graphics/boxlayout.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"
#include "render/text/measure.h"

using namespace vexil;

namespace {

// The PNG bytes of a small red image.
std::vector<uint8_t> SmallPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            auto* v = static_cast<std::vector<uint8_t>*>(closure);
            v->insert(v->end(), bytes, bytes + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

struct Tables {
    PageMetafile top{nullptr, nullptr, false, false};
    CVXTextFormat format;
    std::vector<CvxTextLayoutBase*> layouts;

    Tables() {
        // The parts of the drawing environment that playback needs (the language texts, which
        // the fuzzer's folder does not hold, are left out).
        marvane::InitTextEngine(nullptr, [](const std::u16string&, bool) {}, nullptr);
        InstallPictureDecoder();
        InstallFontMeasuring();
        InstallTextMeasurer();
        InitMetafilePlayback();
        MetafileResources& res = top.resources();
        const std::vector<uint8_t> png = SmallPng();
        res.AddPictureBytes(png.data(), static_cast<int32_t>(png.size()));
        const uint8_t broken[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
        res.AddPictureBytes(broken, sizeof broken);
        for (const char16_t* face : {u"DejaVu Sans", u"WenQuanYi Zen Hei"}) {
            marvane::CmvFontData data;
            data.faceName = face;
            data.size = 9;
            res.FontIndex(marvane::GetDefaultFontCache()->GetFont(data));
        }
        format.SetWordWrap(true);
        for (const char16_t* text : {u"Layout one\nline two", u"其他 text"}) {
            std::unique_ptr<CvxTextLayoutBase> layout = CreateTextLayout(
                text, static_cast<int>(std::char_traits<char16_t>::length(text)), &format,
                res.FontAt(0));
            res.AcquireLayout(*layout);  // the tables hold it from here on
            layouts.push_back(layout.release());
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tables* tables = new Tables();  // lives to the end of the process
    if (size > (1u << 20)) return 0;
    const bool abortOnError = size > 0 && (data[0] & 1);
    PageMetafile m(&tables->top, nullptr, abortOnError, false);
    m.PageInfoAt(0).paperWidth = 64 * 256;
    m.PageInfoAt(0).paperHeight = 48 * 256;
    m.AppendPage(std::make_unique<MetafilePage>(0, std::vector<uint8_t>(data, data + size),
                                                std::vector<int32_t>{}, nullptr, &m));
    MetafilePage& page = *m.PageAt(0);
    for (int pass = 0; pass < 3; ++pass) {
        try {
            CvxCairoImageGraphics target(nullptr, 32, 24);
            if (pass == 0)
                page.Play(target);
            else if (pass == 1)
                page.PlayInRect(target, RECT{0, 0, 32 * 256, 24 * 256}, nullptr,
                                size > 1 ? data[1] & 3 : 0);
            else
                page.PlayForPrint(target, RECT{0, 0, 32 * 256, 24 * 256}, true, 0);
        } catch (const marvane::CmvException&) {
        }
    }
    try {
        MetafileRecordView record;
        POINT topLeft;
        if (page.FindRecordAt(POINT{100, 100}, record, topLeft)) {
            RECT r;
            std::u16string text;
            page.GetTextRecordRectAndText(record, topLeft, r, text);
        }
        std::u16string text;
        page.CollectTextInRect(RECT{-100000, -100000, 100000, 100000}, &text);
    } catch (const marvane::CmvException&) {
    }
    return 0;
}
