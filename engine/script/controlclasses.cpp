// Script classes of controls and cells: Control (the base of every control class), CharGridBox,
// Barcode and CellBase (the base of column cells and free-grid cells). The Controls collection
// sits with the other collections.
//
// Failure rules:
// - Setters store what they are given; values outside an enumeration are kept and handled by
//   whatever reads them later.
// - The casts (`AsTextBox` ...) give null for a control of another type.
// - The text properties of a cell belong to its inner text box: on a free cell they read as
//   neutral values and writing them changes nothing (the engine's cell accessors do that).
//
// The member lists, argument conversions and forwarders are generated into gen/controls.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "engine/model/controls/cell.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/modelops.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- CellBase ---------------------------------------------------------------------------------

// The engine deletes what the switches drop (the border; the inner text box or the free
// controls); their script objects are cut off just before.
JSValueRef CellBaseSetBorderCustom(MemberCall& c) {
    const bool v = c.Bool(0);
    ChangeBorderCustom(*c.This<CVXCellBase>(kClsCellBase), v, InvalidateWrappersWithin);
    return c.Undefined();
}

JSValueRef CellBaseSetFreeCell(MemberCall& c) {
    const bool v = c.Bool(0);
    ChangeFreeCell(*c.This<CVXCellBase>(kClsCellBase), v, CutOffItemHook);
    return c.Undefined();
}

// The storage size of a control by its type code: its script objects cover its own members
// (font, border, pens, text format) wherever the control class keeps them.
size_t ControlObjectSize(const CVXControl& control) {
    static const struct {
        uint32_t typeCode;
        size_t size;
    } kSizes[] = {
        {10, sizeof(CVXStaticBox)},  {11, sizeof(CVXShapeBox)},   {12, sizeof(CVXSystemVarBox)},
        {13, sizeof(CVXFieldBox)},   {14, sizeof(CVXSummaryBox)}, {16, sizeof(CVXPictureBox)},
        {17, sizeof(CVXMemoBox)},    {18, sizeof(CVXSubReport)},  {19, sizeof(CVXLine)},
        {20, sizeof(CVXChart)},      {21, sizeof(CVXBarcode)},    {22, sizeof(CVXFreeGrid)},
        {23, sizeof(CVXCharGridBox)},
    };
    for (const auto& entry : kSizes)
        if (entry.typeCode == control.GetTypeCode()) return entry.size;
    return sizeof(CVXControl);
}

}  // namespace

void CutOffControl(CVXControl* control) {
    if (!control) return;
    if (auto* grid = dynamic_cast<CVXFreeGrid*>(control)) return CutOffFreeGrid(grid);
    if (CVXChart* chart = control->AsChart()) {
        // The parts a chart owns go with it.
        CutOffRecordset(chart->GetRecordset());
        for (CVXChartAxis* axis : {chart->GetXAxis(), chart->GetYAxis(), chart->GetY2Axis()})
            InvalidateWrappersWithin(axis, sizeof(CVXChartAxis));
        for (int32_t i = 0; i < chart->Series.GetCount(); ++i)
            InvalidateWrappersWithin(chart->Series.GetAt(i), sizeof(CVXChartSeries));
    }
    InvalidateWrappersWithin(control, ControlObjectSize(*control));
}

void CutOffControls(CVXControls& controls) {
    for (int32_t i = 1; i <= controls.GetCount(); ++i) CutOffControl(controls.Item(i));
}

#include "engine/script/gen/controls.inc"

}  // namespace vexil::script
