// Hit areas and hit tests of a chart, the label and tooltip texts of series items, the legend
// texts, and the drawing entry point that hands the chart to the surface.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/format.h"
#include "core/lang.h"
#include "engine/model/chart/chartbase.h"
#include "engine/model/chart/charttext.h"
#include "engine/model/controls/graphics.h"

namespace vexil {

namespace {

// The smallest side a series area is tested with.
constexpr int32_t kMinHitSide = 4;

// Left and top belong to the rectangle, right and bottom do not, so two areas sharing an edge are
// not both hit by a point on it.
bool PtInRect(const VXRect& r, const VXPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Hit areas are kept in 1/256 of the caller's unit: a coordinate of 10.5 becomes 2688.
VXPoint ToUnits(double x, double y) {
    return VXPoint{ChartRound(x * 256), ChartRound(y * 256)};
}

// An area's rectangle widened and heightened to the smallest side (in 64 bits: the bounds of a
// saturated rectangle stay put).
VXRect MinHitRect(const CvxChartSeriesArea& area) {
    VXRect r{area.Geometry[0], area.Geometry[1], area.Geometry[2], area.Geometry[3]};
    // A narrow area grows to the right, while a flat one grows upwards and keeps its bottom. With
    // top and bottom both at 100 it is tested from 96 to 100, so an area without height can still
    // be hit.
    if (int64_t{r.right} - r.left < kMinHitSide) r.right = SaturatedLength(int64_t{r.left} + kMinHitSide);
    if (int64_t{r.bottom} - r.top < kMinHitSide) r.top = SaturatedLength(int64_t{r.bottom} - kMinHitSide);
    return r;
}

// For a slice, Geometry holds the centre in 0 and 1, the packed angles in 2 and the horizontal
// radius in 3, unlike the rectangle of other areas. The distance is tested first, then the angle,
// then the ellipse of a 3D pie.
bool HitsPieSlice(const CvxChartSeriesArea& area, const VXPoint& p, bool is3D) {
    const double dx = static_cast<double>(p.x) - area.Geometry[0];
    // The difference is reversed because y grows downwards on the surface, while the slice angles
    // run anticlockwise with y upwards.
    const double dy = static_cast<double>(area.Geometry[1]) - p.y;
    // The exact centre has no angle and so belongs to no slice.
    if (dx == 0 && dy == 0) return false;
    const double dist = std::sqrt(dx * dx + dy * dy);
    const double rx = area.Geometry[3];
    const double ry = is3D ? area.RadiusY : rx;
    // Written as a negated comparison so that a distance that is not a number also fails.
    if (!(rx >= static_cast<double>(ChartRound(dist)))) return false;
    double a;
    if (dx == 0) {
        a = dy > 0 ? 90 : 270;
    } else if (dy == 0) {
        a = dx > 0 ? 0 : 180;
    } else {
        // The arctangent only covers -90 to 90 degrees, so the quadrant is corrected: dx -1, dy 1
        // gives -45 + 180 = 135, and dx 1, dy -1 gives -45 + 360 = 315. The axes were handled
        // above, which also avoids dividing by zero.
        a = std::atan(dy / dx) * 180 / M_PI;
        if (dx < 0) a += 180;
        else if (dy < 0) a += 360;
    }
    // Unpacks what ChartPackSliceAngles stored: the start in the low 16 bits and the end in the
    // high 16, both in tenths of a degree. That is why the angle is multiplied by 10 below.
    const uint32_t angles = static_cast<uint32_t>(area.Geometry[2]);
    const double start = angles & 0xFFFF;
    const double end = angles >> 16;
    if (!(start < a * 10 && a * 10 < end)) return false;
    // The round test above used only the horizontal radius, so a flattened pie needs a second one.
    // With radii 100 and 50, a point at 45 degrees must lie within 71 across and 35 up or down.
    if (is3D) {
        const double r = a * M_PI / 180;
        if (std::fabs(static_cast<double>(ChartRound(std::cos(r) * rx))) < std::fabs(dx) ||
            std::fabs(static_cast<double>(ChartRound(std::sin(r) * ry))) < std::fabs(dy))
            return false;
    }
    return true;
}

}  // namespace

// A slice from 90 to 180 degrees is stored as 900 in the low half and 1800 in the high half. A
// full turn is 3600, well within 16 bits.
int32_t ChartPackSliceAngles(double begin, double end) {
    const uint32_t b = static_cast<uint32_t>(ChartSaturate(begin * 10)) & 0xFFFF;
    const uint32_t e = static_cast<uint32_t>(ChartSaturate(end * 10)) & 0xFFFF;
    return static_cast<int32_t>((e << 16) | b);
}

// Counts the edges crossed by a ray going right from the point, and an odd number means inside.
// The corners must follow the outline in order, in either direction.
bool ChartPtInQuad(const VXPoint (&quad)[4], const VXPoint& point) {
    // Edges p0-p3, p1-p0, p2-p1, p3-p2.
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const VXPoint& a = quad[i];
        const VXPoint& b = quad[(i + 3) % 4];
        // An edge with both ends on the same side of the point's height is not crossed. This also
        // drops level edges, so the division below never has a zero divisor.
        if ((a.y < point.y) == (b.y < point.y)) continue;
        // The products of coordinate differences can exceed 32 bits, so the crossing is worked out
        // in 64.
        const int64_t x = int64_t{a.x} + (int64_t{point.y} - a.y) * (int64_t{b.x} - a.x) /
                                             (int64_t{b.y} - a.y);
        if (point.x < x) inside = !inside;
    }
    return inside;
}

// Opens a new set that later recordings go to. Sets of several records pile up within one pass. A
// new pass, or a chart without a record number, starts afresh, so old areas cannot be hit.
void CvxChartBaseImpl::BeginHitAreas(int32_t passId, int32_t recordNo) {
    if (passId != HitPassId || recordNo == 0) HitAreaSets.clear();
    auto set = std::make_unique<CvxChartHitAreaSet>();
    set->RecordNo = recordNo;
    HitAreaSets.push_back(std::move(set));
    HitPassId = passId;
}

// The newest set is the one being filled. Null means nothing is being recorded, and the Record
// methods then drop their area silently.
CvxChartHitAreaSet* CvxChartBaseImpl::GetRecordingHitAreas() {
    if (HitPassId < 0 || HitAreaSets.empty()) return nullptr;
    return HitAreaSets.back().get();
}

void CvxChartBaseImpl::RecordSeriesArea(const CvxChartSeriesArea& area) {
    if (CvxChartHitAreaSet* set = GetRecordingHitAreas()) set->SeriesAreas.push_back(area);
}

void CvxChartBaseImpl::RecordItemArea(const CvxChartItemArea& area) {
    if (CvxChartHitAreaSet* set = GetRecordingHitAreas()) set->ItemAreas.push_back(area);
}

void CvxChartBaseImpl::HitTest(double x, double y, int32_t recordNo, int32_t& series,
                               int32_t& group) const {
    // Both outputs stay -1 when nothing is hit, when the record has no set, or when the chart type
    // has no case below.
    series = group = -1;
    const CvxChartHitAreaSet* set = nullptr;
    for (const auto& s : HitAreaSets)
        if (s->RecordNo == recordNo) {
            set = s.get();
            break;
        }
    if (!set) return;
    const VXPoint p = ToUnits(x, y);
    const int32_t type = GetChartType();
    const auto& areas = set->SeriesAreas;
    switch (type) {
    case 1: case 3: case 4: case 7: case 10: case 11: case 12: case 13:
        // Searched from the last recorded area backwards, so where areas overlap the later one
        // wins.
        for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
            const VXRect r = MinHitRect(*it);
            bool hit = PtInRect(r, p);
            // A 3D bar also shows a top and a right face, shifted right by Depth3DX and up by
            // Depth3DY. For a bar from (100, 200) to (140, 300) with depths 20 and 10, the top
            // face runs through (140, 200), (160, 190), (120, 190) and (100, 200).
            if (!hit && Is3D && (type == 1 || type == 4 || type == 10)) {
                const int32_t rdx = SaturatedLength(int64_t{r.right} + Depth3DX);
                const int32_t ldx = SaturatedLength(int64_t{r.left} + Depth3DX);
                const int32_t tdy = SaturatedLength(int64_t{r.top} - Depth3DY);
                const int32_t bdy = SaturatedLength(int64_t{r.bottom} - Depth3DY);
                const VXPoint top[4] = {{r.right, r.top}, {rdx, tdy}, {ldx, tdy}, {r.left, r.top}};
                const VXPoint side[4] = {
                    {r.right, r.top}, {rdx, tdy}, {rdx, bdy}, {r.right, r.bottom}};
                hit = ChartPtInQuad(top, p) || ChartPtInQuad(side, p);
            }
            if (hit) {
                series = it->Series;
                group = it->Group;
                return;
            }
        }
        return;
    case 2:
        for (const CvxChartSeriesArea& area : areas)
            if (HitsPieSlice(area, p, Is3D)) {
                series = area.Series;
                group = area.Group;
                return;
            }
        return;
    case 5: case 6: case 8: case 9:
        // Unlike the rectangles above, these are searched forwards, so the first recorded area
        // wins where two overlap.
        for (const CvxChartSeriesArea& area : areas)
            if (PtInRect(MinHitRect(area), p)) {
                series = area.Series;
                group = area.Group;
                return;
            }
        return;
    default:
        return;
    }
}

// Tests the item rectangles, which are kept apart from the series areas. They need no distinction
// by chart type and are not widened to a smallest side.
void CvxChartBaseImpl::HitTestItems(double x, double y, int32_t recordNo, int32_t& series,
                                    int32_t& group) const {
    series = group = -1;
    const VXPoint p = ToUnits(x, y);
    for (const auto& set : HitAreaSets) {
        if (set->RecordNo != recordNo) continue;
        for (const CvxChartItemArea& item : set->ItemAreas)
            if (PtInRect(item.Rect, p)) {
                series = item.Series;
                group = item.Group;
                return;
            }
        // Only the first set with the record number is searched, as in HitTest.
        return;
    }
}

// False for a number outside DrawSeries, for an empty entry and for an empty label text. It looks
// at LabelText only and builds nothing.
bool CvxChartBaseImpl::HasSeriesLabel(int32_t series) const {
    if (series < 0 || static_cast<size_t>(series) >= DrawSeries.size()) return false;
    const CvxChartSeriesImpl* s = DrawSeries[static_cast<size_t>(series)];
    return s && !s->LabelText.empty();
}

// Gives an empty text if the series is not in the drawing list or has no builder, so callers need
// no check beforehand.
std::u16string CvxChartBaseImpl::BuildSeriesLabelText(int32_t series, int32_t group) {
    if (series < 0 || static_cast<size_t>(series) >= DrawSeries.size()) return {};
    CvxChartSeriesImpl* s = DrawSeries[static_cast<size_t>(series)];
    if (!s || !s->LabelBuilder) return {};
    return s->LabelBuilder->BuildText(series, group);
}

std::u16string CvxChartBaseImpl::BuildSeriesTooltipText(int32_t series, int32_t group) {
    if (series < 0 || static_cast<size_t>(series) >= DrawSeries.size()) return {};
    CvxChartSeriesImpl* s = DrawSeries[static_cast<size_t>(series)];
    if (!s || !s->TooltipBuilder) return {};
    return s->TooltipBuilder->BuildText(series, group);
}

// Once the lists are empty, the label, tooltip and legend value methods return empty texts,
// because each of them looks its series up in DrawSeries.
void CvxChartBaseImpl::DropDrawingLists() {
    DrawSeries.clear();
    SeriesGroups.clear();
}

// ---- Legend texts --------------------------------------------------------------------------------

bool CvxChartBaseImpl::LegendShowsValues() const {
    const int32_t type = GetChartType();
    return LegendValueVisible && type != 5 && type != 6 && type != 8;
}

// The total, if shown, is one extra item after the last, so its index equals the count. The two
// text methods below recognise it by that.
int32_t CvxChartBaseImpl::GetLegendItemCount() const {
    const int32_t n = std::max(IsColoredByGroup() ? GroupCount : SeriesCount, 0);
    return LegendShowsTotal() ? n + 1 : n;
}

std::u16string CvxChartBaseImpl::GetLegendItemText(int32_t index) const {
    const bool byGroup = IsColoredByGroup();
    const int32_t n = byGroup ? GroupCount : SeriesCount;
    // The fallback is a text in the current language, used only when the chart has no sum label of
    // its own.
    if (index == n) return LegendSumLabel.empty() ? marvane::GetLangText(29074) : LegendSumLabel;
    return byGroup ? GetGroupLabel(index) : GetSeriesLabel(index);
}

std::u16string CvxChartBaseImpl::GetLegendItemValueText(int32_t index) {
    const bool byGroup = IsColoredByGroup();
    const int32_t n = byGroup ? GroupCount : SeriesCount;
    double value;
    int32_t formatSeries = 0;
    if (index == n) {
        value = GetGrandTotal();
    } else if (byGroup) {
        // The group index is used directly as a position in ValueMatrix, and one beyond its end
        // counts as 0.
        value = index >= 0 && static_cast<size_t>(index) < ValueMatrix.size()
                    ? ValueMatrix[static_cast<size_t>(index)]
                    : 0;
    } else {
        value = GetSeriesTotal(index);
        formatSeries = index;
    }
    // The total and the items by group use the value format of series 0, and a series item uses
    // its own. Without that series in the drawing list there is no format, so the text stays
    // empty.
    if (formatSeries < 0 || static_cast<size_t>(formatSeries) >= DrawSeries.size() ||
        !DrawSeries[static_cast<size_t>(formatSeries)])
        return {};
    return DrawSeries[static_cast<size_t>(formatSeries)]->GetValueFormat().Format(value);
}

void CvxChartBaseImpl::Draw(const VXRect& rect, IvxGraphics& graphics, marvane::CmvFont* font,
                            marvane::CmvFont* titleFont, marvane::CmvFont* valueFont) {
    graphics.DrawChart(*this, rect, font, titleFont, valueFont);
}

}  // namespace vexil
