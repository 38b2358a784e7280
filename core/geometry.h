// Plane geometry shared by the drawing code of the engine and of the window system.
#pragma once

#include <algorithm>

namespace marvane {

// The part of the segment from (x1, y1) to (x2, y2) that lies inside the box from (left, top) to
// (right, bottom), edges included (Liang and Barsky): its ends are at the parameters t0 <= t1
// along the segment (0 and 1 when all of it is inside). False when none of it is inside.
inline bool CutSegmentToBox(double x1, double y1, double x2, double y2, double left, double top,
                            double right, double bottom, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace marvane
