// A designer view that records what the layout controller asks of the windows.
#pragma once

#include <cstdint>

#include "designer/view.h"

namespace designtest {

using namespace vexil;

class RecordingView : public IDesignerView {
public:
    void GetDragMetrics(int32_t& x, int32_t& y) const override {
        x = cx;
        y = cy;
    }
    void CaptureMouse(CDSObject& pressed) override { captured = &pressed; }
    void ReleaseMouse() override {
        captured = nullptr;
        ++releases;
    }
    void RefreshToolbarState() override { ++toolbarRefreshes; }

    int32_t cx = 4, cy = 4;
    CDSObject* captured = nullptr;
    int releases = 0;
    int toolbarRefreshes = 0;
};

}  // namespace designtest
