// Script classes of custom drawing: Graphics (the report's drawing object), H5Context2D (its
// canvas-style context, whose members change nothing) and H5TextMetrics.
//
// The member lists, argument conversions and forwarders are generated into gen/graphics.inc by
// tools/api/genscript.py; no member is written by hand.
#include "engine/model/values/font.h"
#include "engine/model/controls/graphicsobject.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

#include "engine/script/gen/graphics.inc"

}  // namespace vexil::script
