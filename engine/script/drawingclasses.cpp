// Script classes of the drawing aids: Font, Pen, TextFormat, Picture and ImageList.
#include "engine/model/font.h"
#include "engine/model/picture.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- Font -------------------------------------------------------------------------------------

CVXFont* FontThis(MemberCall& c) {
    return c.This<CVXFont>(kClsFont);
}

const ScriptMember kFontMembers[] = {
    VX_SCRIPT_PROPERTY(
        "Bold", [](MemberCall& c) { return c.Result(FontThis(c)->GetBold()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            FontThis(c)->SetBold(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Charset", [](MemberCall& c) { return c.Result(FontThis(c)->GetCharset()); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            FontThis(c)->SetCharset(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Italic", [](MemberCall& c) { return c.Result(FontThis(c)->GetItalic()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            FontThis(c)->SetItalic(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Name", [](MemberCall& c) { return c.Result(FontThis(c)->GetName()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            FontThis(c)->SetName(v.c_str());
            return c.Undefined();
        }),
    VX_SCRIPT_GETTER("ParentFont",
                     [](MemberCall& c) { return c.Result(FontThis(c)->GetParentFont()); }),
    VX_SCRIPT_PROPERTY(
        "Point", [](MemberCall& c) { return c.Result(FontThis(c)->GetPoint()); },
        [](MemberCall& c) {
            const double v = c.Num(0);
            FontThis(c)->SetPoint(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Strikethrough", [](MemberCall& c) { return c.Result(FontThis(c)->GetStrikethrough()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            FontThis(c)->SetStrikethrough(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Underline", [](MemberCall& c) { return c.Result(FontThis(c)->GetUnderline()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            FontThis(c)->SetUnderline(v);
            return c.Undefined();
        }),
    VX_SCRIPT_METHOD("CalcTextWidth",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         return c.Result(FontThis(c)->CalcTextWidth(t));
                     }),
    VX_SCRIPT_METHOD("CalcTextHeight",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         return c.Result(FontThis(c)->CalcTextHeight(t));
                     }),
    VX_SCRIPT_METHOD("CalcTextOutLen",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         const double w = c.Num(1), h = c.Num(2);
                         const bool wrap = c.Bool(3);
                         return c.Result(int32_t{FontThis(c)->CalcTextOutLen(t, w, h, wrap)});
                     }),
    VX_SCRIPT_METHOD("CalcFormatTextWidth",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         CVXFont* self = FontThis(c);
                         auto* f = c.ObjArg<CVXTextFormat>(1, kClsTextFormat, "TextFormat");
                         return c.Result(self->CalcFormatTextWidth(t, f));
                     }),
    VX_SCRIPT_METHOD("CalcFormatTextHeight",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         const double w = c.Num(1);
                         CVXFont* self = FontThis(c);
                         auto* f = c.ObjArg<CVXTextFormat>(2, kClsTextFormat, "TextFormat");
                         return c.Result(self->CalcFormatTextHeight(t, w, f));
                     }),
    VX_SCRIPT_METHOD("CalcFormatTextOutLen",
                     [](MemberCall& c) {
                         const std::u16string t = c.Text(0);
                         const double w = c.Num(1), h = c.Num(2);
                         CVXFont* self = FontThis(c);
                         auto* f = c.ObjArg<CVXTextFormat>(3, kClsTextFormat, "TextFormat");
                         return c.Result(int32_t{self->CalcFormatTextOutLen(t, w, h, f)});
                     }),
    VX_SCRIPT_METHOD("Clone",
                     [](MemberCall& c) { return WrapValue(c.ctx, FontThis(c)->Clone(), kClsFont); }),
    VX_SCRIPT_METHOD("Free",
                     [](MemberCall& c) {
                         CVXFont* self = FontThis(c);
                         CVXReport* report = self->GetOwner();
                         // Only fonts made by Clone are freed.
                         if (report && report->GetCreatedObjects().Contains(self)) {
                             InvalidateWrappers(self);
                             self->Free();
                         }
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("ToDefault",
                     [](MemberCall& c) {
                         FontThis(c)->ToDefault();
                         return c.Undefined();
                     }),
};

// ---- Pen --------------------------------------------------------------------------------------

const ScriptMember kPenMembers[] = {
    VX_SCRIPT_FIELD(kClsPen, CVXPen, Color),
    VX_SCRIPT_FIELD(kClsPen, CVXPen, Style),
    VX_SCRIPT_FIELD(kClsPen, CVXPen, Width),
};

// ---- TextFormat -------------------------------------------------------------------------------

CVXTextFormat* TfThis(MemberCall& c) {
    return c.This<CVXTextFormat>(kClsTextFormat);
}

const ScriptMember kTextFormatMembers[] = {
    VX_SCRIPT_FIELD(kClsTextFormat, CVXTextFormat, CharacterSpacing),
    VX_SCRIPT_PROPERTY(
        "EndEllipsis", [](MemberCall& c) { return c.Result(TfThis(c)->GetEndEllipsis()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            TfThis(c)->SetEndEllipsis(v);
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsTextFormat, CVXTextFormat, FirstCharIndent),
    VX_SCRIPT_FIELD(kClsTextFormat, CVXTextFormat, FontWidthRatio),
    VX_SCRIPT_PROPERTY(
        "HtmlTags", [](MemberCall& c) { return c.Result(TfThis(c)->GetHtmlTags()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            TfThis(c)->SetHtmlTags(v);
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsTextFormat, CVXTextFormat, LineSpacing),
    VX_SCRIPT_FIELD(kClsTextFormat, CVXTextFormat, ParagraphSpacing),
    VX_SCRIPT_PROPERTY(
        "TextAlign", [](MemberCall& c) { return c.Result(TfThis(c)->GetTextAlign()); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            TfThis(c)->SetTextAlign(v);
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsTextFormat, CVXTextFormat, TextAngle),
    VX_SCRIPT_PROPERTY(
        "TextOrientation",
        [](MemberCall& c) { return c.Result(TfThis(c)->GetTextOrientation()); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            TfThis(c)->SetTextOrientation(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "WordWrap", [](MemberCall& c) { return c.Result(TfThis(c)->GetWordWrap()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            TfThis(c)->SetWordWrap(v);
            return c.Undefined();
        }),
    VX_SCRIPT_METHOD("Clone",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, TfThis(c)->Clone(), kClsTextFormat);
                     }),
    VX_SCRIPT_METHOD("Free",
                     [](MemberCall& c) {
                         CVXTextFormat* self = TfThis(c);
                         CVXReport* report = self->GetOwner();
                         if (report && report->GetCreatedObjects().Contains(self)) {
                             InvalidateWrappers(self);
                             self->Free();
                         }
                         return c.Undefined();
                     }),
};

// ---- Picture ----------------------------------------------------------------------------------

CVXPicture* PicThis(MemberCall& c) {
    return c.This<CVXPicture>(kClsPicture);
}

const ScriptMember kPictureMembers[] = {
    VX_SCRIPT_GETTER("Height", [](MemberCall& c) { return c.Result(PicThis(c)->Height()); }),
    VX_SCRIPT_GETTER("Type", [](MemberCall& c) { return c.Result(PicThis(c)->Type()); }),
    VX_SCRIPT_GETTER("Width", [](MemberCall& c) { return c.Result(PicThis(c)->Width()); }),
    VX_SCRIPT_METHOD("Free",
                     [](MemberCall& c) {
                         CVXPicture* self = PicThis(c);
                         CVXReport* report = self->GetOwner();
                         if (report && report->GetCreatedObjects().Contains(self) &&
                             self->GetUseCount() <= 0) {
                             InvalidateWrappers(self);
                             self->Free();
                         }
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("LoadFromBinary",
                     [](MemberCall& c) {
                         CVXPicture* self = PicThis(c);
                         auto* b = c.ObjArg<CVXBinaryObject>(0, kClsBinaryObject, "BinaryObject");
                         return c.Result(self->LoadFromBinary(b));
                     }),
    VX_SCRIPT_METHOD("LoadFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXPicture* self = PicThis(c);
                         if (RefuseUntrustedAccess(c, "Picture::LoadFromFile"))
                             return c.Result(false);
                         return c.Result(self->LoadFromFile(path.c_str()));
                     }),
    VX_SCRIPT_METHOD("SaveToFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXPicture* self = PicThis(c);
                         if (RefuseUntrustedAccess(c, "Picture::SaveToFile"))
                             return c.Result(false);
                         return c.Result(self->SaveToFile(path.c_str()));
                     }),
};

// ---- ImageList --------------------------------------------------------------------------------

CVXImageList* IlThis(MemberCall& c) {
    return c.This<CVXImageList>(kClsImageList);
}

const ScriptMember kImageListMembers[] = {
    VX_SCRIPT_GETTER("Count", [](MemberCall& c) { return c.Result(IlThis(c)->Count()); }),
    VX_SCRIPT_METHOD("AddFromBinary",
                     [](MemberCall& c) {
                         CVXImageList* self = IlThis(c);
                         auto* b = c.ObjArg<CVXBinaryObject>(0, kClsBinaryObject, "BinaryObject");
                         return c.Result(self->AddFromBinary(b));
                     }),
    VX_SCRIPT_METHOD("AddFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXImageList* self = IlThis(c);
                         if (RefuseUntrustedAccess(c, "ImageList::AddFromFile"))
                             return c.Result(int32_t{0});
                         return c.Result(self->AddFromFile(path.c_str()));
                     }),
    VX_SCRIPT_METHOD("Item",
                     [](MemberCall& c) {
                         const int32_t i = c.Int(0);
                         return WrapValue(c.ctx, IlThis(c)->Item(i), kClsPicture);
                     }),
    VX_SCRIPT_METHOD("Remove",
                     [](MemberCall& c) {
                         const int32_t i = c.Int(0);
                         CVXImageList* self = IlThis(c);
                         InvalidateWrappers(self->Item(i));
                         self->Remove(i);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("RemoveAll",
                     [](MemberCall& c) {
                         CVXImageList* self = IlThis(c);
                         for (int32_t i = 1; i <= self->Count(); ++i)
                             InvalidateWrappers(self->Item(i));
                         self->RemoveAll();
                         return c.Undefined();
                     }),
};

}  // namespace

ScriptMemberList DrawingClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsFont:
            return ListOf(kFontMembers);
        case kClsPen:
            return ListOf(kPenMembers);
        case kClsTextFormat:
            return ListOf(kTextFormatMembers);
        case kClsPicture:
            return ListOf(kPictureMembers);
        case kClsImageList:
            return ListOf(kImageListMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
