// Script classes of the value objects: BigNum, BinaryObject, DateTime and Border.
//
// The member lists, argument conversions and forwarders are generated into gen/values.inc by
// tools/api/genscript.py; Free is the shared FreeCreated of jsengine.h, and no member here is
// written by hand.
#include "engine/data/field.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

#include "engine/script/gen/values.inc"

}  // namespace vexil::script
