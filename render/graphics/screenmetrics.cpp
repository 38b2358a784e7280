/*
 * Keeps one process-wide set of screen metrics behind a mutex, so that a reader gets a copy of a
 * whole set and never a mix of two updates.
 */
#include "render/graphics/screenmetrics.h"

#include <mutex>

namespace vexil {

namespace {

std::mutex& MetricsMutex() {
    static std::mutex mutex;
    return mutex;
}

VXScreenMetrics& Metrics() {
    static VXScreenMetrics metrics;
    return metrics;
}

}  // namespace

void SetScreenMetrics(int dpiX, int dpiY, int desktopWidth, int logicalWidth) {
    std::lock_guard<std::mutex> lock(MetricsMutex());
    VXScreenMetrics& m = Metrics();
    m.dpiX = dpiX > 0 ? dpiX : 96;
    m.dpiY = dpiY > 0 ? dpiY : 96;
    // Both fall to 1 together, so their ratio stays 1.
    if (desktopWidth <= 0 || logicalWidth <= 0) desktopWidth = logicalWidth = 1;
    m.desktopWidth = desktopWidth;
    m.logicalWidth = logicalWidth;
}

VXScreenMetrics GetScreenMetrics() {
    std::lock_guard<std::mutex> lock(MetricsMutex());
    return Metrics();
}

}  // namespace vexil
