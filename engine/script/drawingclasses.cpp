// Script classes of the drawing aids: Font, Pen, TextFormat, Picture and ImageList.
//
// The member lists, argument conversions and forwarders are generated into gen/drawing.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "engine/model/values/font.h"
#include "engine/model/report/modelops.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- ImageList --------------------------------------------------------------------------------

// The engine deletes a removed picture unless a report part still shows it (it then lives on, on
// the created-object list, and so do its script objects).
JSValueRef ImageListRemove(MemberCall& c) {
    const int32_t i = c.Int(0);
    RemoveImage(*c.This<CVXImageList>(kClsImageList), i, InvalidateWrappersWithin);
    return c.Undefined();
}

JSValueRef ImageListRemoveAll(MemberCall& c) {
    RemoveAllImages(*c.This<CVXImageList>(kClsImageList), InvalidateWrappersWithin);
    return c.Undefined();
}

}  // namespace

#include "engine/script/gen/drawing.inc"

}  // namespace vexil::script
