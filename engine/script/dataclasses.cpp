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
// - Field.LoadFromFile is refused under the untrusted-source profile.
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- Field ------------------------------------------------------------------------------------

CVXField* FldThis(MemberCall& c) {
    return c.This<CVXField>(kClsField);
}

// A typed value property: the getter reads, the setter writes through the checked setter.
template <class V, auto Get, auto Set>
JSValueRef GetTyped(MemberCall& c) {
    return c.Result((FldThis(c)->*Get)());
}
template <class V, auto Get, auto Set>
JSValueRef SetTyped(MemberCall& c) {
    const V v = c.ArgAs<V>(0);
    (FldThis(c)->*Set)(v);
    return c.Undefined();
}
#define VX_FIELD_TYPED(NAME, V)                                                             \
    VX_SCRIPT_PROPERTY(#NAME, (GetTyped<V, &CVXField::Get##NAME, &CVXField::Set##NAME>),    \
                       (SetTyped<V, &CVXField::Get##NAME, &CVXField::Set##NAME>))

JSValueRef GetFieldText(MemberCall& c) {
    return c.Result(FldThis(c)->GetAsString());
}
JSValueRef SetFieldText(MemberCall& c) {
    const std::u16string v = c.Text(0);
    FldThis(c)->SetAsString(v.c_str());
    return c.Undefined();
}

const ScriptMember kFieldMembers[] = {
    VX_FIELD_TYPED(AsBoolean, bool),
    VX_FIELD_TYPED(AsCurrency, int64_t),
    VX_FIELD_TYPED(AsDateTime, int64_t),
    VX_FIELD_TYPED(AsFloat, double),
    VX_FIELD_TYPED(AsInteger, int32_t),
    VX_SCRIPT_PROPERTY("AsString", GetFieldText, SetFieldText),
    VX_SCRIPT_GETTER("DataSize", [](MemberCall& c) { return c.Result(FldThis(c)->GetDataSize()); }),
    VX_SCRIPT_PROPERTY(
        "DBFieldName", [](MemberCall& c) { return c.Result(FldThis(c)->GetDataName()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CVXField* f = FldThis(c);
            // The name itself makes the database name follow Name again.
            if (v == f->Name && !f->DBFieldName.empty())
                f->DBFieldName.clear();
            else
                f->DBFieldName = v;
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "DisplayText", [](MemberCall& c) { return c.Result(FldThis(c)->GetDisplayText()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            FldThis(c)->SetDisplayText(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "FieldType", [](MemberCall& c) { return c.Result(FldThis(c)->FieldType); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            CVXField* f = FldThis(c);
            // The same type keeps the helper and the current value.
            if (v != f->FieldType) f->SetFieldType(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "Format", [](MemberCall& c) { return c.Result(FldThis(c)->Format); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CVXField* f = FldThis(c);
            if (v != f->Format) f->SetFormat(v);
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsField, CVXField, GetDisplayTextScript),
    VX_SCRIPT_GETTER("IsNull", [](MemberCall& c) { return c.Result(FldThis(c)->IsNull()); }),
    VX_SCRIPT_FIELD(kClsField, CVXField, Name),
    VX_SCRIPT_FIELD(kClsField, CVXField, RTrimBlankChars),
    VX_SCRIPT_PROPERTY("Value", GetFieldText, SetFieldText),
    VX_SCRIPT_METHOD("Clear",
                     [](MemberCall& c) {
                         // No editability check: a script may always make a field null.
                         FldThis(c)->Clear();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("LoadFromBinary",
                     [](MemberCall& c) {
                         CVXField* f = FldThis(c);
                         auto* b = c.ObjArg<CVXBinaryObject>(0, kClsBinaryObject, "BinaryObject");
                         f->LoadFromBinary(b);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("LoadFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXField* f = FldThis(c);
                         if (!RefuseUntrustedAccess(c, "Field::LoadFromFile"))
                             f->LoadFromFile(path.c_str());
                         return c.Undefined();
                     }),
};

// ---- Recordset --------------------------------------------------------------------------------

CVXRecordset* RsThis(MemberCall& c) {
    return c.This<CVXRecordset>(kClsRecordset);
}

#define VX_RS_FIELD(NAME) VX_SCRIPT_FIELD(kClsRecordset, CVXRecordset, NAME)
#define VX_RS_VOID(NAME)                          \
    VX_SCRIPT_METHOD(#NAME, [](MemberCall& c) {   \
        RsThis(c)->NAME();                        \
        return c.Undefined();                     \
    })
#define VX_RS_BOOL(NAME) \
    VX_SCRIPT_METHOD(#NAME, [](MemberCall& c) { return c.Result(RsThis(c)->NAME()); })

const ScriptMember kRecordsetMembers[] = {
    VX_RS_FIELD(BeforePostRecordScript),
    VX_RS_FIELD(ConnectionString),
    VX_SCRIPT_PROPERTY(
        "Editable", [](MemberCall& c) { return c.Result(RsThis(c)->GetEditable()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            RsThis(c)->SetEditable(v);
            return c.Undefined();
        }),
    VX_RS_FIELD(FetchRecordScript),
    VX_SCRIPT_GETTER("Fields",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, &RsThis(c)->GetFields(), kClsFields);
                     }),
    VX_RS_FIELD(PageProcessRecordScript),
    VX_RS_FIELD(ProcessRecordScript),
    VX_RS_FIELD(QuerySQL),
    VX_SCRIPT_GETTER("RecordCount",
                     [](MemberCall& c) { return c.Result(RsThis(c)->RecordCount()); }),
    VX_SCRIPT_GETTER("RecordNo", [](MemberCall& c) { return c.Result(RsThis(c)->RecordNo()); }),
    VX_RS_FIELD(SkipQuery),
    VX_RS_FIELD(SortAsc),
    VX_RS_FIELD(SortCaseSensitive),
    VX_RS_FIELD(SortFields),
    VX_RS_FIELD(XmlTableName),
    VX_SCRIPT_METHOD("AddField",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         const int32_t type = c.Int(1);
                         return WrapEngineObject(c.ctx, RsThis(c)->AddField(name.c_str(), type),
                                                 kClsField);
                     }),
    VX_RS_BOOL(Append),
    VX_RS_BOOL(Bof),
    VX_RS_VOID(Cancel),
    VX_RS_BOOL(Duplicate),
    VX_RS_BOOL(Edit),
    VX_RS_VOID(Empty),
    VX_RS_BOOL(Eof),
    VX_SCRIPT_METHOD("FieldByDBName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, RsThis(c)->FieldByDBName(name.c_str()),
                                                 kClsField);
                     }),
    VX_SCRIPT_METHOD("FieldByName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, RsThis(c)->FieldByName(name.c_str()),
                                                 kClsField);
                     }),
    VX_RS_VOID(FilterBegin),
    VX_SCRIPT_METHOD("FilterByCount",
                     [](MemberCall& c) {
                         const int32_t count = c.Int(0);
                         RsThis(c)->FilterByCount(count);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("FilterByStep",
                     [](MemberCall& c) {
                         const int32_t step = c.Int(0);
                         const bool alwaysLast = c.Bool(1);
                         RsThis(c)->FilterByStep(step, alwaysLast);
                         return c.Undefined();
                     }),
    VX_RS_VOID(FilterEnd),
    VX_RS_VOID(FilterReset),
    VX_RS_VOID(FilterSelect),
    VX_RS_VOID(First),
    VX_SCRIPT_METHOD("Free",
                     [](MemberCall& c) {
                         CVXRecordset* rs = RsThis(c);
                         if (rs->GetOwnerKind() != CVXRecordset::kOwnerCreated)
                             return c.Undefined();
                         // The created-object list deletes it.
                         CutOffRecordset(rs);
                         rs->Free();
                         return c.Undefined();
                     }),
    VX_RS_VOID(Last),
    VX_SCRIPT_METHOD("LoadDataFromXML",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         return c.Result(RsThis(c)->LoadDataFromXML(text.c_str()));
                     }),
    VX_SCRIPT_METHOD("MoveBy",
                     [](MemberCall& c) {
                         const int32_t delta = c.Int(0);
                         RsThis(c)->MoveBy(delta);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("MoveTo",
                     [](MemberCall& c) {
                         const int32_t no = c.Int(0);
                         RsThis(c)->MoveTo(no);
                         return c.Undefined();
                     }),
    VX_RS_VOID(Next),
    VX_RS_BOOL(Post),
    VX_RS_VOID(Prior),
    VX_SCRIPT_METHOD("RemoveAllFields",
                     [](MemberCall& c) {
                         CVXRecordset* rs = RsThis(c);
                         // Only a recordset without records lets its fields go.
                         if (!rs->GetStore()) {
                             CVXFields& fields = rs->GetFields();
                             for (int32_t i = 1; i <= fields.Count(); ++i)
                                 InvalidateWrappers(fields.Item(i));
                         }
                         rs->RemoveAllFields();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("Resort",
                     [](MemberCall& c) {
                         const std::u16string fields = c.Text(0);
                         const bool asc = c.Bool(1);
                         const bool caseSensitive = c.Bool(2);
                         RsThis(c)->Resort(fields.c_str(), asc, caseSensitive);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("SaveDataToJSON",
                     [](MemberCall& c) { return c.Result(RsThis(c)->SaveDataToJSON()); }),
    VX_SCRIPT_METHOD("SaveDataToXML",
                     [](MemberCall& c) { return c.Result(RsThis(c)->SaveDataToXML()); }),
};

}  // namespace

// The fields, the field collection and the recordset itself.
void CutOffRecordset(CVXRecordset* rs) {
    if (!rs) return;
    CVXFields& fields = rs->GetFields();
    for (int32_t i = 1; i <= fields.Count(); ++i) InvalidateWrappers(fields.Item(i));
    InvalidateWrappersWithin(rs, sizeof(CVXRecordset));
}

ScriptMemberList DataClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsField:
            return ListOf(kFieldMembers);
        case kClsRecordset:
            return ListOf(kRecordsetMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
