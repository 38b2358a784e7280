/*
 * Gives the report model's objects their base: a type code, a parent link and the owning report,
 * which a new object takes from its parent. Property access goes through that report: the decoder
 * and encoder lookups climb the chain of reports, and EncodeProperties writes through the encoder
 * found. GetPropertyTable and InitPropertyTable share one static table, so InitPropertyTable has
 * to run before the table is of use.
 */
#include "engine/model/object.h"

#include "core/exceptions.h"
#include "engine/model/enumnames.h"
#include "engine/model/enumtables.h"
#include "engine/model/report.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

CVXObject::CVXObject(CVXObject* parent, uint32_t typeCode)
    : typeCode_(typeCode),
      parent_(parent),
      ownerReport_(parent ? parent->GetOwnerReport() : nullptr) {}

CVXObject::CVXObject(CVXReport* self)
    : typeCode_(kObjectReport), parent_(self), ownerReport_(self) {}

CVXObject::~CVXObject() = default;

// Type code, parent and owning report stay as they are, so the target keeps its place in its own
// report.
void CVXObject::Assign(const CVXObject& other) {
    if (&other == this) return;
    Tag = other.Tag;
    Lock = other.Lock;
}

std::u16string CVXObject::GetName() const {
    return GetTypeName();
}

CvxPropertyDecoderDocBase* CVXObject::GetPropertyDecoder() const {
    // The nearest report with a decoder of its own wins; an object without an owning report goes
    // straight to the throw.
    for (const CVXReport* r = ownerReport_; r; r = r->GetParentReport())
        if (CvxPropertyDecoderDocBase* d = r->GetOwnDecoder()) return d;
    throw marvane::CvxException("No template decoder is in use.");
}

CvxPropertyEncoderBase* CVXObject::GetPropertyEncoder() const {
    for (const CVXReport* r = ownerReport_; r; r = r->GetParentReport())
        if (CvxPropertyEncoderBase* e = r->GetOwnEncoder()) return e;
    throw marvane::CvxException("No template encoder is in use.");
}

void CVXObject::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = GetPropertyEncoder();
    if (Lock != kLockInherited) encoder->EncodeEnum(u"Lock", kVXLockTypeNames, Lock);
    encoder->EncodeStringIfNotEmpty(u"Tag", Tag);
}

const VXPropertyTable& CVXObject::GetPropertyTable() {
    return PropertyTableOf<CVXObject>();
}

void CVXObject::InitPropertyTable() {
    VXPropertyTableBuilder<CVXObject> b(PropertyTableOf<CVXObject>());
    b.Enum<&CVXObject::Lock>(u"Lock", kVXLockTypeNames).Script<&CVXObject::Tag>(u"Tag");
}

bool InitEngineTables() {
    InitTemplatePropertyTables();
    return true;
}

}  // namespace vexil
