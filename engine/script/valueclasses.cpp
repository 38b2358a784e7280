// Script classes of the value objects: BigNum, BinaryObject, DateTime and Border.
//
// The member lists, argument conversions and forwarders are generated into gen/values.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "engine/data/field.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- BinaryObject -----------------------------------------------------------------------------

// ---- Border -----------------------------------------------------------------------------------

// The width of one side: the outer pen where Styles draws it, the inner indent and pen where
// InnerStyles does, and on the right and bottom the shadow.
template <int32_t Side, bool WithShadow>
JSValueRef SideWidth(MemberCall& c) {
    const CVXBorder& b = *c.This<CVXBorder>(kClsBorder);
    double w = (b.Styles & Side) ? b.Pen.Width : 0;
    if (b.InnerStyles & Side) w += b.InnerIndent + b.InnerPen.Width;
    if (WithShadow && b.Shadow) w += b.ShadowWidth;
    return c.Result(w);
}
constexpr MemberBody BorderGetLeftWidth = SideWidth<CVXBorder::kSideLeft, false>;
constexpr MemberBody BorderGetTopWidth = SideWidth<CVXBorder::kSideTop, false>;
constexpr MemberBody BorderGetRightWidth = SideWidth<CVXBorder::kSideRight, true>;
constexpr MemberBody BorderGetBottomWidth = SideWidth<CVXBorder::kSideBottom, true>;

// Shows or hides the sides given by the bits of the first argument.
template <int32_t CVXBorder::*Bits>
JSValueRef SetSides(MemberCall& c) {
    const int32_t side = c.Int(0);
    const bool show = c.Bool(1);
    CVXBorder* b = c.This<CVXBorder>(kClsBorder);
    b->*Bits = show ? (b->*Bits | side) : (b->*Bits & ~side);
    return c.Undefined();
}
constexpr MemberBody BorderSetStyle = SetSides<&CVXBorder::Styles>;
constexpr MemberBody BorderSetInnerStyle = SetSides<&CVXBorder::InnerStyles>;

}  // namespace

#include "engine/script/gen/values.inc"

}  // namespace vexil::script
