// Pie charts: the grid of pies, the flat pie with its labels in four quadrant passes, and the
// 3-D pie painted back to front.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/model/chart/chartbase.h"
#include "render/chart/chartdraw.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace {

constexpr double kPiePi = 3.141592653589793;
// Leader lines of 3-D pie labels run this far sideways (24 pixels).
constexpr int32_t kLeader3D = 6144;
// The fill of 3-D pie label boxes (pale yellow).
constexpr COLORREF kLabelBoxColour = 0xE4FFFF;

double Rad(double degrees) { return degrees * kPiePi / 180; }

// The comparisons are strict, so rectangles that merely share an edge do not overlap.
bool Overlaps(const RECT& r, const RECT& q) {
    return r.left < q.right && r.right > q.left && r.top < q.bottom && r.bottom > q.top;
}

// Moves r so that its bottom (or top) edge is at y, keeping its height.
void MoveBottomTo(RECT& r, int64_t y) {
    // The height is taken before either edge changes, and in 64 bits, since both helpers overwrite
    // the edges it comes from.
    const int64_t h = int64_t{r.bottom} - r.top;
    r.bottom = ChartClamp(y);
    r.top = ChartClamp(y - h);
}
void MoveTopTo(RECT& r, int64_t y) {
    const int64_t h = int64_t{r.bottom} - r.top;
    r.top = ChartClamp(y);
    r.bottom = ChartClamp(y + h);
}

}  // namespace

// Tries each row count r with the fewest columns that hold n pies, and takes the largest square
// side that fits as a pie's room. For n = 5 in 300 x 200, two rows need three columns, the side is
// min(100, 100) and the waste is 60000 - 5 * 10000 = 10000; one row gives side 60 and waste 42000,
// so 2 x 3 wins.
bool ChartPieGrid(int32_t n, int32_t w, int32_t h, int32_t& rows, int32_t& columns) {
    rows = columns = 0;
    if (n <= 0) return false;
    const int64_t area = int64_t{w} * h;
    // Starting at the full area rejects a side of 0: its waste equals the area and is not smaller,
    // so rows stays 0 and the result is false. The strict comparison below also keeps the earlier,
    // smaller row count on ties.
    int64_t best = area;
    for (int32_t r = 1; r <= n; ++r) {
        const int32_t c = (n - 1 + r) / r;
        const int64_t side = std::min<int64_t>(w / c, h / r);
        const int64_t waste = area - int64_t{n} * side * side;
        if (waste < best) {
            best = waste;
            rows = r;
            columns = c;
        }
    }
    return rows > 0;
}

// Does nothing unless the view is recording. Both pie styles call it while they work out their
// slices; a flat pie passes its one radius for rx and ry.
void CvxChartPainter::WritePieArea(int32_t g, int32_t series, int32_t cx, int32_t cy,
                                   double begin, double end, int32_t rx, int32_t ry) {
    CvxChartHitAreaSet* set = chart_.GetRecordingHitAreas();
    if (!set) return;
    // This must match the order in which DrawPies appends the placeholders, all series of group 0
    // first. With 3 series, group 2 and series 1 give 2 * 3 + 1 = 7 places after pieAreaBase_.
    const int64_t index = int64_t{g} * chart_.SeriesCount + series;
    const size_t at = pieAreaBase_ + static_cast<size_t>(index);
    // A negative index would wrap in the cast above, so it is tested by itself beside the upper
    // bound.
    if (index < 0 || at >= set->SeriesAreas.size()) return;
    CvxChartSeriesArea& area = set->SeriesAreas[at];
    area.Geometry[0] = cx;
    area.Geometry[1] = cy;
    // Begin and end share one geometry entry in packed form, which leaves entry 3 for the
    // horizontal radius; the vertical one has its own field.
    area.Geometry[2] = ChartPackSliceAngles(begin, end);
    area.Geometry[3] = rx;
    area.RadiusY = ry;
}

// Reserves the hit areas, measures the labels with the value font, splits the plot into a grid and
// draws one pie per group index in its cell.
void CvxChartPainter::DrawPies(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    // One placeholder per group and series is appended before anything is drawn. A pie that is
    // skipped for lack of room or a zero sum therefore still takes its places, and the index
    // arithmetic of WritePieArea holds for the pies after it.
    if (CvxChartHitAreaSet* set = c.GetRecordingHitAreas()) {
        pieAreaBase_ = set->SeriesAreas.size();
        for (int32_t g = 0; g < c.GroupCount; ++g)
            for (int32_t s = 0; s < c.SeriesCount; ++s) {
                CvxChartSeriesArea area;
                area.Series = s;
                area.Group = g;
                set->SeriesAreas.push_back(area);
            }
    }
    marvane::CmvFont* keep = g_.state().font;
    if (c.DrawValueFont) g_.state().font = c.DrawValueFont;
    // The largest label over all groups sets the margins of each pie, so pies in equal cells get
    // equal sizes whatever their own texts are. Series without a label text add nothing, and
    // without labels maxLabel stays 0 x 0.
    SIZE maxLabel{0, 0}, maxGroupLabel{0, 0};
    for (int32_t g = 0; g < c.GroupCount; ++g) {
        for (const CvxChartSeriesMember& m : group.Members) {
            if (!m.series || m.series->LabelText.empty()) continue;
            const Size s = Measure(c.BuildSeriesLabelText(m.index, g));
            maxLabel.cx = std::max(maxLabel.cx, s.w);
            maxLabel.cy = std::max(maxLabel.cy, s.h);
        }
        const Size s = Measure(c.GetGroupLabel(g));
        maxGroupLabel.cx = std::max(maxGroupLabel.cx, s.w);
        maxGroupLabel.cy = std::max(maxGroupLabel.cy, s.h);
    }
    const int32_t W = ChartClamp(int64_t{p.right} - p.left);
    const int32_t H = ChartClamp(int64_t{p.bottom} - p.top);
    int32_t rows, columns;
    if (ChartPieGrid(c.GroupCount, W, H, rows, columns)) {
        for (int32_t g = 0; g < c.GroupCount; ++g) {
            // Both edges of a cell come from the same formula, so neighbours share an edge and
            // rounding never adds up: a width of 1000 in 3 columns gives edges at 0, 333, 666 and
            // 1000. The products are 64-bit because col * W can exceed 32 bits.
            const int64_t col = g % columns, row = g / columns;
            const RECT cell{ChartClamp(p.left + col * W / columns), ChartClamp(p.top + row * H / rows),
                            ChartClamp(p.left + (col + 1) * W / columns),
                            ChartClamp(p.top + (row + 1) * H / rows)};
            if (!c.Is3D) {
                DrawPie(group, g, cell, maxLabel, maxGroupLabel);
            } else {
                // The layout keeps slices that point back to it, so a fresh one is made for each
                // pie and stays in place until that pie is finished.
                CvxPie3DLayout layout(*this);
                layout.Draw(group, g, cell, maxLabel, maxGroupLabel);
            }
        }
    }
    g_.state().font = keep;
}

void CvxChartPainter::DrawPie(CvxChartSeriesGroup& group, int32_t g, const RECT& cellIn,
                              const SIZE& maxLabel, const SIZE& maxGroupLabel) {
    CvxChartBaseImpl& c = chart_;
    const double sum = SumValues(group, g);
    // Written as a negation so that a NaN sum is turned away as well as zero and negative ones;
    // the angles below divide by it.
    if (!(sum > 0) || group.Members.empty()) return;
    bool hasLabels = false;
    for (const CvxChartSeriesMember& m : group.Members)
        if (m.series && !m.series->LabelText.empty()) hasLabels = true;
    // Room for the widest label and 1024 units is taken off on both sides, and the group label's
    // height once. A cell of 25600 x 20480 with labels of 4000 x 1000 and a group label 1000 high
    // leaves 15552 x 15432, so the radius is 7716.
    const int64_t w1 = int64_t{cellIn.right} - (2 * int64_t{maxLabel.cx} + 2048) - cellIn.left;
    const int64_t h1 = int64_t{cellIn.bottom} - (2 * int64_t{maxLabel.cy} + 2048) -
                       maxGroupLabel.cy - cellIn.top;
    if (w1 < 1 || h1 < 1) return;
    const int64_t r = std::min(w1, h1) / 2;
    int64_t l = cellIn.left, t = cellIn.top, rt = cellIn.right, b = cellIn.bottom;
    if (hasLabels) {
        l += 1024;
        t += 1024;
        rt -= 1024;
        b -= 1024;
    } else {
        // Without value labels the cell closes in on the pie, so that the group label sits right
        // below it. If w1 is 10000 and h1 is 8000, r is 4000 and ix is 1000 while iy is 0: just
        // the looser direction shrinks.
        const int64_t ix = w1 / 2 - r, iy = h1 / 2 - r;
        l += ix;
        rt -= ix;
        t += iy;
        b -= iy;
    }
    // The strip cut off here is where the group label is drawn; the pie is centred in what remains
    // above it.
    b -= maxGroupLabel.cy;
    if (rt <= l || b <= t) return;
    const RECT cell{ChartClamp(l), ChartClamp(t), ChartClamp(rt), ChartClamp(b)};
    TextInRect(c.GetGroupLabel(g),
               RECT{cell.left, cell.bottom, cell.right, ChartClamp(b + maxGroupLabel.cy)},
               kChartAlignMiddleCenter);
    const int32_t cx = ChartClamp((l + rt) / 2), cy = ChartClamp((b + t) / 2);
    // The first member's border pen outlines the whole pie; a width of 0 means fill without
    // outline.
    const CvxChartSeriesImpl* first = group.Members[0].series;
    const bool stroke = first && first->BorderPen.Width > 0;
    if (stroke) g_.SetPen(first->BorderPen);
    const int32_t radius = ChartClamp(r);
    // Indexed by series, not by position in the group; -1 marks a series that has no slice here,
    // and the label passes skip it.
    std::vector<double> mids(static_cast<size_t>(std::max(c.SeriesCount, 0)), -1);
    double a0 = 0;
    for (const CvxChartSeriesMember& m : group.Members) {
        // Each slice starts where the previous one ended, counter-clockwise from the right. Values
        // 1, 1 and 2 with a sum of 4 give 0 to 90, 90 to 180 and 180 to 360.
        const double a1 = MemberValue(m.index, g) * 360.0 / sum + a0;
        g_.state().fillColor = c.GetItemFillColor(m.index);
        g_.DrawCirclePie(cx, cy, radius, a0, a1, stroke, true);
        WritePieArea(g, m.index, cx, cy, a0, a1, radius, radius);
        if (hasLabels && m.index >= 0 && static_cast<size_t>(m.index) < mids.size())
            mids[static_cast<size_t>(m.index)] = (a0 + a1) * 0.5;
        a0 = a1;
    }
    if (!hasLabels) return;
    // The labels are placed one quadrant at a time, each pass with its own list of placed boxes,
    // so a label is tested only against those of its quadrant. The ranges are half-open: a middle
    // of exactly 90 belongs to the second pass. The huge outer limit of the last pass takes a
    // middle that rounding has put past 360.
    struct Pass {
        bool down;
        double lo, hi;
        bool startWithCellBottom;
        int kind;  // 1..4
    };
    const Pass passes[4] = {{true, -1e300, 90, false, 1},
                            {false, 90, 180, false, 2},
                            {true, 180, 270, true, 3},
                            {false, 270, 1e300, true, 4}};
    const int32_t n = c.SeriesCount;
    for (const Pass& pass : passes) {
        std::vector<RECT> placed;
        if (pass.startWithCellBottom) placed.push_back(RECT{0, cell.bottom, 0, cell.bottom});
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = pass.down ? n - 1 - k : k;
            const double mid = mids[static_cast<size_t>(i)];
            if (mid < 0 || !(mid >= pass.lo && mid < pass.hi)) continue;
            // The point on the rim at the slice's middle. The sine is subtracted because y grows
            // downwards: a middle of 90 gives a point r above the centre.
            const int64_t px = ChartSaturate(std::cos(Rad(mid)) * r + cx + 0.5);
            const int64_t py = ChartSaturate(cy - std::sin(Rad(mid)) * r + 0.5);
            const std::u16string text = c.BuildSeriesLabelText(i, g);
            const Size s = Measure(text);
            RECT R;
            switch (pass.kind) {
            // The box grows away from the pie: the corner nearest the centre lies at the rim
            // point, 2 units to the side. An upper label rises from that point and a lower one
            // hangs from it.
            case 1: R = RECT{ChartClamp(px + 2), ChartClamp(py - s.h), ChartClamp(px + s.w + 2), ChartClamp(py)}; break;
            case 2: R = RECT{ChartClamp(px - s.w - 2), ChartClamp(py - s.h), ChartClamp(px - 2), ChartClamp(py)}; break;
            case 3: R = RECT{ChartClamp(px - s.w - 2), ChartClamp(py), ChartClamp(px - 2), ChartClamp(py + s.h)}; break;
            default: R = RECT{ChartClamp(px + 2), ChartClamp(py), ChartClamp(px + s.w + 2), ChartClamp(py + s.h)}; break;
            }
            for (const RECT& q : placed) {
                if (!Overlaps(R, q)) continue;
                const RECT& last = placed.back();
                if (pass.kind == 1 || pass.kind == 4)
                    MoveBottomTo(R, int64_t{last.top} - 1);
                else
                    MoveTopTo(R, int64_t{last.bottom} + 1);
                break;
            }
            // The end point is taken after the box may have moved, so the leader follows it. It
            // meets the side facing the pie, a third of the text height from the edge nearest the
            // rim point: for a height of 30, 10 units in.
            POINT end;
            switch (pass.kind) {
            case 1: end = POINT{R.left, ChartClamp(int64_t{R.bottom} - s.h / 3)}; break;
            case 2: end = POINT{R.right, ChartClamp(int64_t{R.bottom} - s.h / 3)}; break;
            case 3: end = POINT{R.right, ChartClamp(int64_t{R.top} + s.h / 3)}; break;
            default: end = POINT{R.left, ChartClamp(int64_t{R.top} + s.h / 3)}; break;
            }
            g_.DrawLine(ChartClamp(px), ChartClamp(py), end.x, end.y);
            TextInRect(text, R, kChartAlignMiddleCenter);
            placed.push_back(R);
        }
    }
}

// ---- 3-D pies ------------------------------------------------------------------------------------

void CvxPie3DLayout::Layout(RECT r) {
    CvxChartBaseImpl& c = painter.chart();
    // k is the height of the whole pie for a width of 1: the cosine flattens the top ellipse and
    // the sine brings out the side wall. At a view angle of 60 with Pie3DHeightDepth 20, k is
    // 0.173 + 0.5 = 0.673.
    const double a = Rad(c.Chart3DViewAngle);
    const double cs = std::cos(a), sn = std::sin(a);
    const double k = sn * c.Pie3DHeightDepth / 100 + cs;
    Slices.clear();
    const int64_t W = int64_t{r.right} - r.left, H = int64_t{r.bottom} - r.top;
    // The rectangle is cut to that proportion around its middle. With k = 0.673, 10000 x 4000 is
    // too wide and narrows to about 5942; the wall then takes about 1029 of the height and the top
    // ellipse 2971, together 4000.
    if (static_cast<double>(W) * k > static_cast<double>(H)) {
        const int64_t d = (W - ChartSaturate(H / k + 0.5)) / 2;
        r.left = ChartClamp(r.left + d);
        r.right = ChartClamp(r.right - d);
    } else {
        const int64_t d = (H - ChartSaturate(W * k + 0.5)) / 2;
        r.top = ChartClamp(r.top + d);
        r.bottom = ChartClamp(r.bottom - d);
    }
    // Leaving with Slices empty, here or at a sum that is not positive, is how Draw learns that
    // there is nothing to paint.
    if (r.right <= r.left || r.bottom <= r.top) return;
    const int64_t W2 = int64_t{r.right} - r.left;
    Depth = ChartSaturate(sn * c.Pie3DHeightDepth / 100 * static_cast<double>(W2) + 0.5);
    Top = RECT{r.left, r.top, r.right, ChartClamp(r.top + int64_t{ChartSaturate(W2 * cs + 0.5)})};
    // The bottom ellipse is the top one moved down by Depth, which is why a point on the top rim
    // can be lowered by Depth to reach the bottom rim.
    Bottom = RECT{Top.left, ChartClamp(int64_t{Top.top} + Depth), Top.right,
                  ChartClamp(int64_t{Top.bottom} + Depth)};
    Rx = ChartClamp((int64_t{Top.right} - Top.left) / 2);
    Ry = ChartClamp((int64_t{Top.bottom} - Top.top) / 2);
    Cx = ChartClamp((int64_t{Top.left} + Top.right) / 2);
    Cy = ChartClamp((int64_t{Top.top} + Top.bottom) / 2);
    Bcx = ChartClamp((int64_t{Bottom.left} + Bottom.right) / 2);
    Bcy = ChartClamp((int64_t{Bottom.top} + Bottom.bottom) / 2);
    double sum = 0;
    for (int32_t i = 0; i < c.SeriesCount; ++i) sum += c.GetMatrixValue(i, GroupIndex);
    if (!(sum > 0)) return;
    double begin = 0;
    // Adds one slice per series in series order, so a slice's position is also its series index;
    // Draw relies on that when it builds the label texts.
    for (int32_t i = 0; i < c.SeriesCount; ++i) {
        CvxPie3DSlice slice;
        slice.Layout = this;
        slice.Begin = begin;
        slice.End = begin + c.GetMatrixValue(i, GroupIndex) * 360.0 / sum;
        // The rim points lie on the top ellipse; DrawCutFace derives the lower corners from them.
        slice.BeginRim = POINT{ChartSaturate(std::cos(Rad(slice.Begin)) * Rx + Cx + 0.5),
                               ChartSaturate(Cy - std::sin(Rad(slice.Begin)) * Ry + 0.5)};
        slice.EndRim = POINT{ChartSaturate(std::cos(Rad(slice.End)) * Rx + Cx + 0.5),
                             ChartSaturate(Cy - std::sin(Rad(slice.End)) * Ry + 0.5)};
        slice.Colour = c.GetItemFillColor(i);
        slice.Light = CvxChartBaseImpl::LightenColor(slice.Colour);
        slice.Dark = CvxChartBaseImpl::DarkenColor(slice.Colour);
        // The hit area covers the top ellipse, not the side wall.
        painter.WritePieArea(GroupIndex, i, Cx, Cy, slice.Begin, slice.End, Rx, Ry);
        Slices.push_back(slice);
        begin = slice.End;
    }
}

// Paints from the far side to the near side: the slice across 90 degrees first, then the slices
// down the left and right sides, last the slice across 270 degrees, which faces the viewer. Nearer
// walls and cut faces thereby cover farther ones. The labels come after all slices.
void CvxPie3DLayout::Draw(CvxChartSeriesGroup& group, int32_t g, const RECT& cellIn,
                          const SIZE& maxLabel, const SIZE& maxGroupLabel) {
    CvxChartBaseImpl& c = painter.chart();
    CvxGraphicsBase& gr = painter.graphics();
    Group = &group;
    // Must be set before Layout runs, which reads the values of this group and writes its hit
    // areas.
    GroupIndex = g;
    // The 7168 units at each side are the leader's 6144 plus a margin of 1024, next to the widest
    // label.
    const RECT cell{ChartClamp(int64_t{cellIn.left} + maxLabel.cx + 7168),
                    ChartClamp(int64_t{cellIn.top} + maxLabel.cy + 1024),
                    ChartClamp(int64_t{cellIn.right} - maxLabel.cx - 7168),
                    ChartClamp(int64_t{cellIn.bottom} - maxGroupLabel.cy - maxLabel.cy - 1024)};
    Layout(cell);
    if (Slices.empty()) return;
    // The group label starts one label height below the pie, leaving that strip to value labels
    // under the front wall.
    const int64_t labelTop = int64_t{Bottom.bottom} + maxLabel.cy;
    painter.TextInRect(c.GetGroupLabel(g),
                       RECT{cell.left, ChartClamp(labelTop), cell.right,
                            ChartClamp(labelTop + maxGroupLabel.cy)},
                       kChartAlignMiddleCenter);
    const int32_t n = static_cast<int32_t>(Slices.size());
    Front = Back = -1;
    for (int32_t i = 0; i < n; ++i) {
        const CvxPie3DSlice& s = Slices[static_cast<size_t>(i)];
        // A slice that ends exactly on the angle counts as crossing it, and one that begins there
        // does not, so a boundary at 270 or 90 picks one slice. Slices of 0 to 90, 90 to 180 and
        // 180 to 360 give Back = 0 and Front = 2.
        if ((s.Begin < 270 && s.End >= 270) || (s.Begin >= 270 && s.Begin < 630 && s.End >= 630))
            Front = i;
        if ((s.Begin < 90 && s.End >= 90) || (s.Begin >= 90 && s.Begin < 450 && s.End >= 450))
            Back = i;
    }
    if (Front < 0 || Back < 0) {
        // Negative values turn slices backwards: no painter's order; draw them in turn.
        for (CvxPie3DSlice& s : Slices) s.DrawSlice(0);
    } else {
        CvxPie3DSlice& back = Slices[static_cast<size_t>(Back)];
        LeftGoing = RightGoing = false;
        // One slice reaches from back to front, so the others all fit in the gap on one side. Only
        // its rear parts are painted now; its front wall and top face must wait until the others
        // are done. A slice from 30 to 300 leaves its gap on the right.
        if (Front == Back) {
            if (back.Begin < 90 || back.Begin > 270) {
                RightGoing = true;
                back.DrawSpanning(1);
            } else if (back.Begin > 90 && back.Begin < 270) {
                LeftGoing = true;
                back.DrawSpanning(0);
            } else {
                back.DrawSlice(1);
            }
        } else {
            LeftGoing = RightGoing = true;
            back.DrawSlice(1);
        }
        if (LeftGoing) {
            // Walks from the back to the front through increasing indexes, and the loop below
            // through decreasing ones, wrapping past the ends with the remainder. With n = 5, Back
            // = 1 and Front = 3, the left side paints 2, the right side 0 and then 4. When Front
            // equals Back, the loop takes every other slice.
            int32_t limit = Front;
            if (Back + 1 > Front) limit += n;
            for (int32_t i = Back + 1; i < limit; ++i) Slices[static_cast<size_t>(i % n)].DrawSlice(2);
        }
        if (RightGoing) {
            int32_t start = Back - 1;
            if (start < Front) start += n;
            for (int32_t j = start; j > Front; --j) Slices[static_cast<size_t>(j % n)].DrawSlice(3);
        }
        CvxPie3DSlice& front = Slices[static_cast<size_t>(Front)];
        if (Front != Back || (!LeftGoing && !RightGoing)) {
            front.DrawSlice(0);
        } else {
            // The slices painted in between have set their own pens, so this one's must be set
            // again.
            front.SetPen();
            double s = front.Begin, e = front.End;
            if (s > 360) s -= 360;
            if (e > 360) e -= 360;
            if (RightGoing) {
                // Completes what DrawSpanning(1) left out. For 30 to 300 the visible wall is 180
                // to 300; an end that has passed a full turn shows the whole front half.
                if (s <= 90 && e < 90)
                    front.DrawSideWall(180, 360);
                else if ((s > 270 && e >= 270) || (s <= 90 && e >= 270))
                    front.DrawSideWall(180, e);
            } else if (LeftGoing) {
                if (s > 180 && e >= 180) {
                    front.DrawSideWall(s, 360);
                } else if (s <= 180 && e < 180) {
                    front.DrawSideWall(180, 360);
                } else if (s >= 180 && e < 180) {
                    front.DrawCutFace(front.BeginRim.x, front.BeginRim.y);
                    front.DrawSideWall(s, 360);
                }
            }
            // The top face comes last, as it hides the rear walls and the upper edges of the cut
            // faces.
            front.DrawFace(Top, front.Begin, front.End);
        }
    }
    // Labels in pale boxes beside the pie.
    if (c.SeriesList.empty() || !c.SeriesList[0] || c.SeriesList[0]->LabelText.empty()) return;
    std::vector<RECT> placed;
    for (int32_t i = 0; i < n; ++i) {
        const CvxPie3DSlice& slice = Slices[static_cast<size_t>(i)];
        const std::u16string text = c.BuildSeriesLabelText(i, g);
        const double mid = slice.Middle();
        const int64_t px = ChartSaturate(std::cos(Rad(mid)) * Rx + Cx + 0.5);
        const int64_t py = ChartSaturate(Cy - std::sin(Rad(mid)) * Ry + 0.5);
        const CvxChartPainter::Size sz = painter.Measure(text);
        const int64_t w = int64_t{sz.w} + 4, h = int64_t{sz.h} + 2;
        // Upper labels stand above their rim point. Lower ones go down by the share of the wall
        // that shows at that angle: with a Depth of 1000, a middle of 210 gives sin 30 * 1000 =
        // 500, and one of 270 the full 1000.
        int64_t mx, my;
        if (mid < 90) {
            mx = kLeader3D;
            my = -h;
        } else if (mid < 180) {
            mx = -kLeader3D - w;
            my = -h;
        } else if (mid < 270) {
            mx = -kLeader3D - w;
            my = ChartSaturate(std::sin(Rad(mid - 180)) * Depth + 0.5);
        } else {
            mx = kLeader3D;
            my = ChartSaturate(std::sin(Rad(360 - mid)) * Depth + 0.5);
        }
        RECT R{ChartClamp(px + mx), ChartClamp(py + my), ChartClamp(px + mx + w), ChartClamp(py + my + h)};
        // Slices come in counter-clockwise order, so successive labels go down the left side and
        // up the right side; a label that hits another moves on in that direction, past the one
        // placed last.
        for (const RECT& q : placed) {
            if (!Overlaps(R, q)) continue;
            const RECT& last = placed.back();
            if (mid > 90 && mid <= 270)
                MoveTopTo(R, int64_t{last.bottom} + 1);
            else
                MoveBottomTo(R, int64_t{last.top} - 1);
            break;
        }
        // The same split as for the offsets above, so the leader ends at the side of the box that
        // faces the pie.
        const bool right = mid < 90 || mid >= 270;
        gr.DrawLine(ChartClamp(px), ChartClamp(py), right ? R.left : R.right,
                    ChartClamp((int64_t{R.bottom} + R.top) / 2));
        gr.state().fillColor = kLabelBoxColour;
        gr.Rectangle(R);
        gr.StrokeAndFillPath();
        painter.TextInRect(text, R, kChartAlignMiddleCenter);
        placed.push_back(R);
    }
}

double CvxPie3DSlice::Middle() const {
    // Only angles above 360 are reduced, so exactly 360 stays and counts as lower right. A slice
    // from 300 to 480 has its middle at 390, which becomes 30.
    double mid = (Begin + End) * 0.5;
    while (mid > 360) mid -= 360;
    return mid;
}

void CvxPie3DSlice::SetPen() {
    CVXPen pen;
    pen.Width = 1.0;
    pen.Color = Dark;
    pen.Style = 0;
    Layout->painter.graphics().SetPen(pen);
}

void CvxPie3DSlice::DrawFace(const RECT& r, double begin, double end) {
    CvxGraphicsBase& g = Layout->painter.graphics();
    g.state().fillColor = Colour;
    g.DrawEllipsePie(r, begin, end, true, true);
}

// Builds the wall between angles a and b as one closed outline: along the top rim from a to b,
// down, and back along the bottom rim from b to a. It is filled but not stroked, so no line shows
// where two pieces of one slice's wall meet.
void CvxPie3DSlice::DrawSideWall(double a, double b) {
    CvxGraphicsBase& g = Layout->painter.graphics();
    POINT pa, pb, qa, qb;
    EllipsePointAtAngle(Layout->Top, a, b, pa, pb);
    EllipsePointAtAngle(Layout->Bottom, a, b, qa, qb);
    g.state().fillColor = Dark;
    g.MoveTo(pa.x, pa.y);
    g.EllipseArc(Layout->Top, a, b, true);
    g.LineTo(qb.x, qb.y);
    g.EllipseArc(Layout->Bottom, b, a, true);
    g.LineTo(pa.x, pa.y);
    g.FillPath();
}

// Paints the inner face from the pie's axis to the rim; x and y must be a point on the top rim,
// such as BeginRim or EndRim.
void CvxPie3DSlice::DrawCutFace(int32_t x, int32_t y) {
    CvxGraphicsBase& g = Layout->painter.graphics();
    g.state().fillColor = Light;
    g.MoveTo(Layout->Cx, Layout->Cy);
    g.LineTo(x, y);
    g.LineTo(x, ChartClamp(int64_t{y} + Layout->Depth));
    g.LineTo(Layout->Bcx, Layout->Bcy);
    g.StrokeAndFillPath();
}

// Paints the bottom face, then walls and cut faces from far to near, then the top face. A wall
// that crosses 180 or 360 degrees is split there, since one part lies on the rear half and the
// other on the front half. The mode tells where the slice stands: 1 at the back, 2 on the left, 3
// on the right, 0 at the front or in no order.
void CvxPie3DSlice::DrawSlice(int mode) {
    SetPen();
    DrawFace(Layout->Bottom, Begin, End);
    const double s = Begin, e = End;
    auto cutB = [&] { DrawCutFace(BeginRim.x, BeginRim.y); };
    auto cutE = [&] { DrawCutFace(EndRim.x, EndRim.y); };
    // Crosses the right end of the pie: from 300 to 400, the rear piece 360 to 400 is painted
    // before the front piece 300 to 360.
    if (s > 180 && s < 360 && e > 360 && e - 360 < 180) {
        if (mode == 1) {
            DrawSideWall(360, e);
            cutB();
            DrawSideWall(s, 360);
            cutE();
        } else {
            cutE();
            DrawSideWall(360, e);
            cutB();
            DrawSideWall(s, 360);
        }
    } else if ((s >= 0 && s < 180 && e >= 180 && e <= 360) || (s >= 360 && s < 540 && e >= 540)) {
        // Crosses the left end, at 180 or, one turn further, at 540. From 120 to 240, the rear
        // piece is 120 to 180 and the front piece 180 to 240.
        const double k = s < 180 ? 180 : 540;
        if (mode == 1) {
            DrawSideWall(s, k);
            cutE();
            DrawSideWall(k, e);
            cutB();
        } else {
            cutB();
            DrawSideWall(s, k);
            cutE();
            DrawSideWall(k, e);
        }
    } else if (s > 180 && s < 360 && e >= 540) {
        // Covers the whole rear half with both ends in front, so the rear wall goes first.
        DrawSideWall(360, 540);
        DrawSideWall(540, e);
        DrawSideWall(s, 360);
        cutB();
        cutE();
    } else if (s < 180 && e > 360) {
        // Covers the whole front half, whose wall is painted last and hides the cut faces and rear
        // pieces.
        cutE();
        cutB();
        DrawSideWall(s, 180);
        DrawSideWall(360, e);
        DrawSideWall(180, 360);
    } else {
        // No split is needed here. At the front the wall hides the cut faces and comes last; at
        // the back it comes first. On the left the end face is the nearer one and on the right the
        // begin face, so that one is painted last.
        switch (mode) {
        case 0: cutB(); cutE(); DrawSideWall(s, e); break;
        case 1: DrawSideWall(s, e); cutB(); cutE(); break;
        case 2: cutB(); DrawSideWall(s, e); cutE(); break;
        default: cutE(); DrawSideWall(s, e); cutB(); break;
        }
    }
    DrawFace(Layout->Top, Begin, End);
}

// The first stage for a slice that is both back and front: the bottom face, the rear wall and cut
// faces. Draw adds the front wall and the top face after the neighbours. Mode 1 is for a gap on
// the right, mode 0 for one on the left.
void CvxPie3DSlice::DrawSpanning(int mode) {
    SetPen();
    DrawFace(Layout->Bottom, Begin, End);
    double s = Begin, e = End;
    // An end of exactly 360 is kept, not turned into 0, so the tests below still see it as lying
    // past 270.
    if (s > 360) s -= 360;
    if (e > 360) e -= 360;
    auto cutB = [&] { DrawCutFace(BeginRim.x, BeginRim.y); };
    auto cutE = [&] { DrawCutFace(EndRim.x, EndRim.y); };
    if (mode == 0) {
        if (s > 180 && e >= 180) {
            DrawSideWall(0, 180);
            DrawSideWall(180, e);
            cutB();
            cutE();
        } else if (s <= 180 && e < 180) {
            DrawSideWall(0, e);
            cutB();
            cutE();
        } else if (s >= 180 && e < 180) {
            DrawSideWall(0, e);
            cutE();
        }
    } else {
        if (s > 270 && e >= 270) {
            DrawSideWall(0, 180);
            DrawSideWall(s, 360);
            cutE();
            // For a slice from 30 to 300 this paints the rear wall from 30 to 180 and both cut
            // faces; the wall from 180 to 300 follows in Draw.
            cutB();
        } else if (s <= 90 && (e < 90 || e >= 270)) {
            DrawSideWall(s, 180);
            cutE();
            cutB();
        }
    }
}

}  // namespace vexil
