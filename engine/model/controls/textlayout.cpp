/*
 * Disposes of layouts whose last holder is gone, deleting them on the spot or passing them to the
 * reaper set for the calling thread, and answers the sizing calls through MeasureForWidth.
 */
#include "engine/model/controls/textlayout.h"

#include "engine/model/controls/graphics.h"

namespace vexil {

namespace {
thread_local IvxLayoutReaper* t_layoutReaper = nullptr;
}  // namespace

IvxLayoutReaper* SetThreadLayoutReaper(IvxLayoutReaper* reaper) {
    IvxLayoutReaper* previous = t_layoutReaper;
    t_layoutReaper = reaper;
    return previous;
}

CvxTextLayoutBase::~CvxTextLayoutBase() = default;

void CvxTextLayoutBase::Dispose() {
    CvxTextLayoutBase* self = this;
    DisposeAll(&self, 1);
}

void CvxTextLayoutBase::DisposeAll(CvxTextLayoutBase* const* layouts, size_t count) noexcept {
    // The reaper takes each run of layouts it may take in one call; the others go at once.
    IvxLayoutReaper* const reaper = t_layoutReaper;
    // Layouts from run up to i are waiting for the reaper. Without a reaper every pass deletes its
    // layout and moves run past i, so neither BuryAll call is reached with a null pointer.
    size_t run = 0;
    for (size_t i = 0; i < count; ++i) {
        if (reaper && layouts[i]->DeletableOnAnyThread()) continue;
        if (i > run) reaper->BuryAll(layouts + run, i - run);
        delete layouts[i];
        run = i + 1;
    }
    if (count > run) reaper->BuryAll(layouts + run, count - run);
}

void CvxTextLayoutBase::CalcSizeForWidth(VXSize& size, int32_t width) {
    MeasureForWidth(width, size.cx, size.cy);
}

void CvxTextLayoutBase::LayoutInRect(int32_t width, int32_t height) {
    int32_t w = 0;
    int32_t h = 0;
    MeasureForWidth(width, w, h);
}

}  // namespace vexil
