/*
 * Keeps the one text measurer shared by the engine and passes layout requests to it. A measurer
 * must be set before the first layout is asked for, and it must outlive its use, as only a plain
 * pointer is kept.
 */
#include "engine/model/graphics.h"

#include <atomic>

#include "core/exceptions.h"

namespace vexil {

namespace {
std::atomic<IvxTextMeasurer*> g_measurer{nullptr};
}  // namespace

IvxGraphics::~IvxGraphics() = default;
IvxTextMeasurer::~IvxTextMeasurer() = default;

void SetTextMeasurer(IvxTextMeasurer* measurer) {
    // Pairs with the acquire load in GetTextMeasurer, so a thread that sees the pointer also sees
    // the measurer's set-up.
    g_measurer.store(measurer, std::memory_order_release);
}

IvxTextMeasurer* GetTextMeasurer() {
    return g_measurer.load(std::memory_order_acquire);
}

std::unique_ptr<CvxTextLayoutBase> CreateFormatTextLayout(const char16_t* text, int32_t length,
                                                          const CVXTextFormat& format,
                                                          const marvane::CmvFont& font) {
    IvxTextMeasurer* measurer = GetTextMeasurer();
    if (!measurer) throw marvane::CvxException("Text measuring is not available.");
    std::unique_ptr<CvxTextLayoutBase> layout =
        measurer->CreateFormatTextLayout(text, length, format, font);
    // Callers can rely on a non-null layout.
    if (!layout) throw marvane::CvxException("Text measuring is not available.");
    return layout;
}

void DrawCharGrid(IvxGraphics&, const VXRect&, const std::u16string&, const std::u16string&,
                  const CVXPen&, const CVXPen&, CVXFont&, int32_t) {}

}  // namespace vexil
