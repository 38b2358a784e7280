// Script classes of the value objects: BigNum, BinaryObject, DateTime and Border.
#include "engine/data/field.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- BigNum -----------------------------------------------------------------------------------

CVXBigNum* BigNumThis(MemberCall& c) {
    return c.This<CVXBigNum>(kClsBigNum);
}

// Arithmetic goes to the number itself: a failure (a division by zero) is an engine exception
// that ends the script evaluation.
const ScriptMember kBigNumMembers[] = {
    VX_SCRIPT_PROPERTY(
        "AsFloat", [](MemberCall& c) { return c.Result(BigNumThis(c)->GetAsFloat()); },
        [](MemberCall& c) {
            const double v = c.Num(0);
            BigNumThis(c)->SetAsFloat(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "AsInteger", [](MemberCall& c) { return c.Result(BigNumThis(c)->GetAsInteger()); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            BigNumThis(c)->SetAsInteger(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "AsString", [](MemberCall& c) { return c.Result(BigNumThis(c)->GetAsString()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            BigNumThis(c)->SetAsString(v.c_str());
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "DDBits", [](MemberCall& c) { return c.Result(BigNumThis(c)->GetDDBits()); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            BigNumThis(c)->SetDDBitsValue(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Positive", [](MemberCall& c) { return c.Result(BigNumThis(c)->GetPositive()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            BigNumThis(c)->SetPositive(v);
            return c.Undefined();
        }),
    VX_SCRIPT_METHOD("Add",
                     [](MemberCall& c) {
                         CVXBigNum* self = BigNumThis(c);
                         self->marvane::CmvBigNum::Add(*c.ObjArg<CVXBigNum>(0, kClsBigNum, "val"));
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Subtract",
                     [](MemberCall& c) {
                         CVXBigNum* self = BigNumThis(c);
                         self->marvane::CmvBigNum::Subtract(
                             *c.ObjArg<CVXBigNum>(0, kClsBigNum, "val"));
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Multiply",
                     [](MemberCall& c) {
                         CVXBigNum* self = BigNumThis(c);
                         self->marvane::CmvBigNum::Multiply(
                             *c.ObjArg<CVXBigNum>(0, kClsBigNum, "val"));
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Divide",
                     [](MemberCall& c) {
                         CVXBigNum* self = BigNumThis(c);
                         self->marvane::CmvBigNum::Divide(
                             *c.ObjArg<CVXBigNum>(0, kClsBigNum, "val"));
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Add2",
                     [](MemberCall& c) {
                         const double v = c.Num(0);
                         BigNumThis(c)->AddDouble(v);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Subtract2",
                     [](MemberCall& c) {
                         const double v = c.Num(0);
                         BigNumThis(c)->SubtractDouble(v);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Multiply2",
                     [](MemberCall& c) {
                         const double v = c.Num(0);
                         BigNumThis(c)->MultiplyDouble(v);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Divide2",
                     [](MemberCall& c) {
                         const double v = c.Num(0);
                         BigNumThis(c)->DivideDouble(v);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Assign",
                     [](MemberCall& c) {
                         CVXBigNum* self = BigNumThis(c);
                         self->Assign(c.ObjArg<CVXBigNum>(0, kClsBigNum, "other"));
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Clone",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, BigNumThis(c)->Clone(), kClsBigNum);
                     }),
    VX_SCRIPT_METHOD("Format",
                     [](MemberCall& c) {
                         const std::u16string f = c.Text(0);
                         return c.Result(BigNumThis(c)->Format(f.c_str()));
                     }),
    VX_SCRIPT_METHOD("Free",
                     [](MemberCall& c) {
                         CVXBigNum* self = BigNumThis(c);
                         CVXReport* report = self->GetOwner();
                         // Only numbers made for scripts and clients are freed.
                         if (report && report->GetCreatedObjects().Contains(self)) {
                             InvalidateWrappers(self);
                             self->Free();
                         }
                         return c.Undefined();
                     }),
};

// ---- BinaryObject -----------------------------------------------------------------------------

CVXBinaryObject* BinThis(MemberCall& c) {
    return c.This<CVXBinaryObject>(kClsBinaryObject);
}

const ScriptMember kBinaryObjectMembers[] = {
    VX_SCRIPT_GETTER("AsBase64Text",
                     [](MemberCall& c) { return c.Result(BinThis(c)->AsBase64Text()); }),
    VX_SCRIPT_GETTER("DataSize", [](MemberCall& c) { return c.Result(BinThis(c)->DataSize()); }),
    VX_SCRIPT_GETTER("ItemCount",
                     [](MemberCall& c) { return c.Result(BinThis(c)->ItemCount()); }),
    VX_SCRIPT_METHOD("Empty",
                     [](MemberCall& c) {
                         BinThis(c)->Empty();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Free",
                     [](MemberCall& c) {
                         CVXBinaryObject* self = BinThis(c);
                         CVXReport* report = self->GetOwner();
                         if (report && report->GetCreatedObjects().Contains(self)) {
                             InvalidateWrappers(self);
                             self->Free();
                         }
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("GetItemSize",
                     [](MemberCall& c) {
                         const int32_t i = c.Int(0);
                         return c.Result(BinThis(c)->GetItemSize(i));
                     }),
    VX_SCRIPT_METHOD("LoadFromBase64Text",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         return c.Result(BinThis(c)->LoadFromBase64Text(t.c_str()));
                     }),
    VX_SCRIPT_METHOD("LoadFromField",
                     [](MemberCall& c) {
                         CVXBinaryObject* self = BinThis(c);
                         CVXField* field = c.ObjArg<CVXField>(0, kClsField, "Field");
                         VXFieldValueView view;
                         view.isNull = field->IsNull();
                         view.fieldType = field->GetFieldType();
                         view.bytes = field->GetDataBuffer();
                         view.byteCount = field->GetDataSize();
                         if (!view.isNull && view.fieldType != kFieldBinary)
                             view.text = field->GetAsString();
                         return c.Result(self->LoadFromField(view));
                     }),
    VX_SCRIPT_METHOD("LoadFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXBinaryObject* self = BinThis(c);
                         if (RefuseUntrustedAccess(c, "BinaryObject::LoadFromFile"))
                             return c.Result(false);
                         return c.Result(self->LoadFromFile(path.c_str()));
                     }),
    VX_SCRIPT_METHOD("SaveToFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXBinaryObject* self = BinThis(c);
                         if (RefuseUntrustedAccess(c, "BinaryObject::SaveToFile"))
                             return c.Result(false);
                         return c.Result(self->SaveToFile(path.c_str()));
                     }),
};

// ---- DateTime ---------------------------------------------------------------------------------

CVXDateTime* DtThis(MemberCall& c) {
    return c.This<CVXDateTime>(kClsDateTime);
}

const ScriptMember kDateTimeMembers[] = {
    VX_SCRIPT_PROPERTY(
        "AsFloat", [](MemberCall& c) { return c.Result(DtThis(c)->GetAsFloat()); },
        [](MemberCall& c) {
            const double v = c.Num(0);
            DtThis(c)->SetAsFloat(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Value", [](MemberCall& c) { return c.Result(DtThis(c)->GetValue()); },
        [](MemberCall& c) {
            const int64_t v = c.Int64(0);
            DtThis(c)->SetValue(v);
            return c.Undefined();
        }),
    VX_SCRIPT_GETTER("Year", [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetYear()}); }),
    VX_SCRIPT_GETTER("Month",
                     [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetMonth()}); }),
    VX_SCRIPT_GETTER("Day", [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetDay()}); }),
    VX_SCRIPT_GETTER("Hour", [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetHour()}); }),
    VX_SCRIPT_GETTER("Minute",
                     [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetMinute()}); }),
    VX_SCRIPT_GETTER("Second",
                     [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetSecond()}); }),
    VX_SCRIPT_GETTER("DayOfWeek",
                     [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetDayOfWeek()}); }),
    VX_SCRIPT_GETTER("DayOfYear",
                     [](MemberCall& c) { return c.Result(int32_t{DtThis(c)->GetDayOfYear()}); }),
    VX_SCRIPT_METHOD("Format",
                     [](MemberCall& c) {
                         const std::u16string f = c.Text(0);
                         return c.Result(DtThis(c)->Format(f.c_str()));
                     }),
    VX_SCRIPT_METHOD("Free",
                     [](MemberCall& c) {
                         CVXDateTime* self = DtThis(c);
                         CVXReport* report = self->GetOwner();
                         if (report && report->GetCreatedObjects().Contains(self)) {
                             InvalidateWrappers(self);
                             self->Free();
                         }
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("ValueFromDate",
                     [](MemberCall& c) {
                         const int32_t y = c.Int(0), m = c.Int(1), d = c.Int(2);
                         DtThis(c)->ValueFromDate(y, m, d);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("ValueFromDateTime",
                     [](MemberCall& c) {
                         const int32_t y = c.Int(0), mo = c.Int(1), d = c.Int(2), h = c.Int(3),
                                       mi = c.Int(4), s = c.Int(5);
                         DtThis(c)->ValueFromDateTime(y, mo, d, h, mi, s);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("ValueFromStr",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         DtThis(c)->ValueFromStr(t.c_str());
                         return c.Undefined();
                     }),
};

// ---- Border -----------------------------------------------------------------------------------

CVXBorder* BorderThis(MemberCall& c) {
    return c.This<CVXBorder>(kClsBorder);
}

// The width of one side: the outer pen where Styles draws it, the inner indent and pen where
// InnerStyles does, and on the right and bottom the shadow.
double SideWidth(const CVXBorder& b, int32_t side, bool withShadow) {
    double w = (b.Styles & side) ? b.Pen.Width : 0;
    if (b.InnerStyles & side) w += b.InnerIndent + b.InnerPen.Width;
    if (withShadow && b.Shadow) w += b.ShadowWidth;
    return w;
}

const ScriptMember kBorderMembers[] = {
    VX_SCRIPT_FIELD(kClsBorder, CVXBorder, Styles),
    VX_SCRIPT_FIELD(kClsBorder, CVXBorder, InnerStyles),
    VX_SCRIPT_FIELD(kClsBorder, CVXBorder, InnerIndent),
    VX_SCRIPT_FIELD(kClsBorder, CVXBorder, Shadow),
    VX_SCRIPT_FIELD(kClsBorder, CVXBorder, ShadowColor),
    VX_SCRIPT_FIELD(kClsBorder, CVXBorder, ShadowWidth),
    VX_SCRIPT_GETTER("Pen",
                     [](MemberCall& c) { return WrapValue(c.ctx, &BorderThis(c)->Pen, kClsPen); }),
    VX_SCRIPT_GETTER("InnerPen",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, &BorderThis(c)->InnerPen, kClsPen);
                     }),
    VX_SCRIPT_GETTER("LeftWidth",
                     [](MemberCall& c) {
                         return c.Result(SideWidth(*BorderThis(c), CVXBorder::kSideLeft, false));
                     }),
    VX_SCRIPT_GETTER("TopWidth",
                     [](MemberCall& c) {
                         return c.Result(SideWidth(*BorderThis(c), CVXBorder::kSideTop, false));
                     }),
    VX_SCRIPT_GETTER("RightWidth",
                     [](MemberCall& c) {
                         return c.Result(SideWidth(*BorderThis(c), CVXBorder::kSideRight, true));
                     }),
    VX_SCRIPT_GETTER("BottomWidth",
                     [](MemberCall& c) {
                         return c.Result(SideWidth(*BorderThis(c), CVXBorder::kSideBottom, true));
                     }),
    VX_SCRIPT_METHOD("GetStyle",
                     [](MemberCall& c) {
                         const int32_t side = c.Int(0);
                         return c.Result((BorderThis(c)->Styles & side) != 0);
                     }),
    VX_SCRIPT_METHOD("GetInnerStyle",
                     [](MemberCall& c) {
                         const int32_t side = c.Int(0);
                         return c.Result((BorderThis(c)->InnerStyles & side) != 0);
                     }),
    VX_SCRIPT_METHOD("SetStyle",
                     [](MemberCall& c) {
                         const int32_t side = c.Int(0);
                         const bool show = c.Bool(1);
                         CVXBorder* b = BorderThis(c);
                         b->Styles = show ? (b->Styles | side) : (b->Styles & ~side);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("SetInnerStyle",
                     [](MemberCall& c) {
                         const int32_t side = c.Int(0);
                         const bool show = c.Bool(1);
                         CVXBorder* b = BorderThis(c);
                         b->InnerStyles = show ? (b->InnerStyles | side) : (b->InnerStyles & ~side);
                         return c.Undefined();
                     }),
};

}  // namespace

ScriptMemberList ValueClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsBigNum:
            return ListOf(kBigNumMembers);
        case kClsBinaryObject:
            return ListOf(kBinaryObjectMembers);
        case kClsDateTime:
            return ListOf(kDateTimeMembers);
        case kClsBorder:
            return ListOf(kBorderMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
