// The screen metrics of the process: what the screen surface scales its drawing by. The host may
// set them before or after the drawing environment's set-up (render/bridge/environment.h);
// widths of 0 or less make both 1. The screen surface draws at dpiX / 96. Set and read from any
// thread.
#pragma once

namespace vexil {

struct VXScreenMetrics {
    int dpiX = 96;
    int dpiY = 96;
    int desktopWidth = 1;
    int logicalWidth = 1;
};
void SetScreenMetrics(int dpiX, int dpiY, int desktopWidth, int logicalWidth);
VXScreenMetrics GetScreenMetrics();

}  // namespace vexil
