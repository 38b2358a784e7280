// Feeds arbitrary text to the HTML box layout: the first byte picks the blank mode and the
// width, the rest is the text (UTF-8). The layout is measured, its lines and page breaks are
// found and it is drawn whole and by parts onto a small cairo image. Bad text must be laid out
// (or laid out as plain text): never a crash, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/textengine.h"
#include "engine/model/report/htmloptions.h"
#include "engine/model/values/values.h"
#include "render/graphics/boxlayout.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"
#include "render/html/htmllayout.h"
#include "render/text/measure.h"

using namespace vexil;

namespace {

class FuzzOptions : public CvxHtmlOptions {
public:
    int32_t GetBlankCharsAction() override { return mode; }
    CVXPicture* GetImage(int32_t) override { return nullptr; }
    int32_t mode = 0;
};

}  // namespace

volatile int g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        marvane::InitTextEngine(
            nullptr, [](const std::u16string&, bool) {}, nullptr);
        InstallPictureDecoder();
        InstallFontMeasuring();
        InstallTextMeasurer();
        InstallHtmlLayoutMaker();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (64u << 10)) return 0;
    FuzzOptions options;
    options.mode = data[0] % 3;
    const int32_t width = (data[0] >> 2) * 8 * 256;  // 0 (unbounded) to 504 pixels
    std::u16string text;
    try {
        text = marvane::Utf8ToUtf16(reinterpret_cast<const char*>(data + 1), size - 1);
    } catch (const marvane::CmvException&) {
        return 0;
    }
    marvane::CmvFontData fontData;
    fontData.faceName = u"DejaVu Sans";
    fontData.size = 10;
    marvane::CmvFont* font = marvane::GetDefaultFontCache()->GetFont(fontData);
    CVXTextFormat format;
    format.SetWordWrap(true);
    format.SetHtmlTags(true);
    try {
        CvxHtmlDocLayout layout(text.data(), static_cast<int>(text.size()), &format, font,
                                &options);
        int32_t w = 0, h = 0;
        layout.MeasureForWidth(width, w, h);
        const int lines = layout.GetLineCount();
        int32_t used = 0;
        int end = 0;
        for (int start = 0; start < lines && end < lines; start = end) {
            end = layout.FindPageBreakLine(start, 40 * 256, used);
            if (end <= start) end = start + 1;
        }
        CvxCairoImageGraphics target(marvane::GetDefaultFontCache(), 64, 48);
        layout.Draw(target, RECT{0, 0, 64 * 256, 48 * 256});
        if (lines > 1) layout.DrawLines(target, RECT{0, 0, 64 * 256, 48 * 256}, 1, lines);
        if (!target.clipStack().empty()) __builtin_trap();  // clips are taken back
        std::u16string rest;
        SplitHtmlText(text, &format, font, &options, 64 * 256, 24 * 256, rest);
        g_sink = lines + static_cast<int>(layout.GetSubText(0, lines).size() + rest.size());
    } catch (const marvane::CmvException&) {
        // A text the text engine cannot lay out fails the way plain text does.
    }
    return 0;
}
