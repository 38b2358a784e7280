// Script classes of the data: Field and Recordset (the Fields collection sits with the other
// collections).
//
// Failure rules:
// - Field value setters run the field's editability check; its engine error ends the script
//   evaluation and the value stays.
// - The recordset's operations report their own failures; the member then gives false, null or
//   an empty text.
// - Recordset.Free of a free-standing recordset cuts off the script objects of the recordset, of
//   its field collection and of its fields before it is deleted; any later use is a TypeError.
//   The engine refuses to free any other recordset, and to remove fields while the recordset
//   holds records or its report runs.
// - Field.LoadFromFile is refused under the untrusted-source profile.
//
// The member lists, argument conversions and forwarders are generated into gen/data.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/values/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- Recordset --------------------------------------------------------------------------------

// The engine refuses any recordset but a free-standing one; the script objects of the recordset,
// its field collection and its fields go just before it does.
JSValueRef RecordsetFree(MemberCall& c) {
    CVXRecordset* rs = c.This<CVXRecordset>(kClsRecordset);
    rs->Free(CutOffItemHook);
    return c.Undefined();
}

JSValueRef RecordsetRemoveAllFields(MemberCall& c) {
    CVXRecordset* rs = c.This<CVXRecordset>(kClsRecordset);
    rs->RemoveAllFields(CutOffItemHook);
    return c.Undefined();
}

}  // namespace

// The fields, the field collection and the recordset itself.
void CutOffRecordset(CVXRecordset* rs) {
    if (!rs) return;
    CVXFields& fields = rs->GetFields();
    for (int32_t i = 1; i <= fields.Count(); ++i) InvalidateWrappers(fields.Item(i));
    InvalidateWrappersWithin(rs, sizeof(CVXRecordset));
}

#include "engine/script/gen/data.inc"

}  // namespace vexil::script
