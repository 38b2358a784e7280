// Script classes of the drawing aids: Font, Pen, TextFormat, Picture and ImageList.
//
// The member lists, argument conversions and forwarders are generated into gen/drawing.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "engine/model/font.h"
#include "engine/model/picture.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- Picture ----------------------------------------------------------------------------------

// Only a picture the report made for scripts and clients, and that nothing uses, is freed.
JSValueRef PictureFree(MemberCall& c) {
    CVXPicture* self = c.This<CVXPicture>(kClsPicture);
    CVXReport* report = self->GetOwner();
    if (report && report->GetCreatedObjects().Contains(self) && self->GetUseCount() <= 0) {
        InvalidateWrappers(self);
        self->Free();
    }
    return c.Undefined();
}

// ---- ImageList --------------------------------------------------------------------------------

// A removed picture that a report part still shows lives on (on the created-object list), and so
// do its script objects; any other is freed with them.
void CutOffUnlessShown(CVXPicture* picture) {
    if (picture && picture->GetUseCount() <= 0) InvalidateWrappers(picture);
}

JSValueRef ImageListRemove(MemberCall& c) {
    const int32_t i = c.Int(0);
    CVXImageList* self = c.This<CVXImageList>(kClsImageList);
    CutOffUnlessShown(self->Item(i));
    self->Remove(i);
    return c.Undefined();
}

JSValueRef ImageListRemoveAll(MemberCall& c) {
    CVXImageList* self = c.This<CVXImageList>(kClsImageList);
    for (int32_t i = 1; i <= self->Count(); ++i) CutOffUnlessShown(self->Item(i));
    self->RemoveAll();
    return c.Undefined();
}

}  // namespace

#include "engine/script/gen/drawing.inc"

}  // namespace vexil::script
