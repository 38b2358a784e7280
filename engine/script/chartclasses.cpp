// Script classes of charts: Chart (a control), ChartAxis, ChartSeries and the series collection
// ChartSeriess.
//
// The member lists, argument conversions and forwarders are generated into gen/charts.inc by
// tools/api/genscript.py. Removing a series is the engine's removal, which the C API binds as
// well; the script side only cuts the removed series' script objects off.
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/report/report.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

#include "engine/script/gen/charts.inc"

}  // namespace vexil::script
