// The parts of controls and of the report that read the running data's fields: field lookups
// of the report, field boxes, the field format of summary boxes, and record pictures.
#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/format.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controltypes.h"
#include "engine/model/report.h"

namespace vexil {

namespace {

// The recordset whose fields controls read: the running detail grid's, else the own grid's.
CVXRecordset* DetailRecordset(const std::shared_ptr<CVXDetailGrid>& running,
                              CVXDetailGrid* own) {
    // A running grid wins as soon as it is set: when it has no recordset the result is null, and
    // the own grid is not tried instead.
    CVXDetailGrid* grid = running ? running.get() : own;
    return grid ? grid->GetRecordset() : nullptr;
}

// Text fields of at least this many characters may hold Base64 image data.
constexpr size_t kMinBase64ImageText = 257;
// Text fields of at most this many characters hold image numbers.
constexpr size_t kMaxNumberText = 4;

}  // namespace

// ---- Report -----------------------------------------------------------------------------------

CVXField* CVXReport::FindDetailField(const char16_t* name) {
    // Stops a null or empty name here, so a control without a DataField simply has no field.
    if (!name || !*name) return nullptr;
    CVXRecordset* recordset = DetailRecordset(runningGrid_, detailGrid_.get());
    return recordset ? recordset->FieldByName(name) : nullptr;
}

// Wraps FindDetailField with null as the fallback result; the controls below call FindDetailField
// directly.
CVXField* CVXReport::FieldByName(const char16_t* name) {
    return marvane::RunGuarded("Report::FieldByName", static_cast<CVXField*>(nullptr),
                               [&] { return FindDetailField(name); });
}

CVXField* CVXReport::FieldByDBName(const char16_t* name) {
    return marvane::RunGuarded("Report::FieldByDBName", static_cast<CVXField*>(nullptr),
                               [&]() -> CVXField* {
                                   if (!name || !*name) return nullptr;
                                   CVXRecordset* recordset =
                                       DetailRecordset(runningGrid_, detailGrid_.get());
                                   return recordset ? recordset->FieldByDBName(name) : nullptr;
                               });
}

// Gives 0 without a grid, recordset or store, and also for a negative record number, so a caller
// cannot tell these cases from record 0.
int32_t CVXReport::GetDetailRecordNo() {
    CVXRecordset* recordset = DetailRecordset(runningGrid_, detailGrid_.get());
    CvxRecordStore* store = recordset ? recordset->GetStore() : nullptr;
    if (!store) return 0;
    const int32_t recordNo = store->GetRecordNo();
    return recordNo < 0 ? 0 : recordNo;
}

// ---- Field box --------------------------------------------------------------------------------

void CVXFieldBox::Prepare() {
    // Finds the field again by name on each call. The readers below call EnsurePrepared before
    // they touch field_ and then still test it, since an unknown name leaves it null.
    CVXReport* report = GetOwnerReport();
    field_ = report ? report->FindDetailField(DataField.c_str()) : nullptr;
}

std::u16string CVXFieldBox::BuildDisplayText() {
    EnsurePrepared();
    return field_ ? field_->BuildDisplayText() : std::u16string();
}

double CVXFieldBox::GetNumericValue() {
    EnsurePrepared();
    // A null field counts as 0, just like a field that was not found.
    return field_ && !field_->IsNull() ? field_->GetAsFloat() : 0;
}

void CVXFieldBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    EnsurePrepared();
    // The outputs are reset first, so each early return below leaves a defined result.
    number = 0;
    format.clear();
    dataType = 0;
    if (!field_) return;
    // Set before the null and type tests: a text field, or a numeric field that is null, still
    // delivers its format, with number and dataType left at 0.
    format = field_->Format;
    const int32_t type = field_->GetFieldType();
    if (field_->IsNull() ||
        (type != kFieldInteger && type != kFieldFloat && type != kFieldCurrency))
        return;
    number = field_->GetAsFloat();
    dataType = field_->GetHelper()->GetDisplayDataType();
}

std::u16string CVXFieldBox::GetValueText() {
    EnsurePrepared();
    return field_ ? field_->GetHelper()->GetExcelFormatText() : std::u16string();
}

// ---- Summary box ------------------------------------------------------------------------------

bool CVXSummaryBox::TakeFieldFormat() {
    // A data expression that is one field name refers to that field.
    CVXReport* report = GetOwnerReport();
    // The whole DataField text is looked up as one name; when no field has it, the box keeps its
    // format and the result is false.
    CVXField* field = report ? report->FindDetailField(DataField.c_str()) : nullptr;
    if (!field) return false;
    // A format set on the box wins over the field's. This comes before the type test, so a numeric
    // field passes on its format too although the result is false.
    if (Format.empty()) Format = field->Format;
    if (field->GetFieldType() != kFieldDateTime) return false;
    // The formatter is made once and kept, but takes the current Format on each call.
    if (!dateFormat_) dateFormat_ = std::make_unique<marvane::DateTimeFormat>();
    dateFormat_->SetFormat(Format.c_str());
    return true;
}

// ---- Picture box ------------------------------------------------------------------------------

void CVXPictureBox::Prepare() {
    CVXReport* report = GetOwnerReport();
    field_ = report ? report->FindDetailField(DataField.c_str()) : nullptr;
}

// Needs a non-null field_. The picture comes from binary data, from text or from a number; a
// negative number is handed out through systemImage with a null result, so callers must look at
// both.
CVXPicture* CVXPictureBox::FieldPicture(int32_t& systemImage) {
    systemImage = 0;
    if (field_->IsNull()) return nullptr;
    CVXReport* report = GetOwnerReport();
    const int32_t type = field_->GetFieldType();
    if (type == kFieldBinary) {
        // recordPicture_ owns the new picture; the pointer returned lasts until a later record
        // replaces it.
        recordPicture_ = CreatePictureFromMemory(report, field_->GetDataBuffer(),
                                                 field_->GetDataSize(), false);
        return recordPicture_.get();
    }
    int32_t number = 0;
    if (type == kFieldString) {
        const std::u16string text = field_->GetAsString();
        // Length decides how text is read: "12" is image number 12, "logo.png" with 8 characters
        // goes to CachedPicture, and from 257 characters on image data is looked for first.
        if (text.size() > kMaxNumberText) {
            if (text.size() >= kMinBase64ImageText) {
                int length = static_cast<int>(text.size());
                const char16_t* data = marvane::FindBase64ImageData(text.c_str(), length);
                if (data && length > 0) {
                    marvane::CmvMemory bytes;
                    // Once image data was found, a failed decoding means no picture; only text
                    // without such data falls through to CachedPicture.
                    if (!marvane::Base64DecodeText(data, length, bytes) || bytes.size <= 0)
                        return nullptr;
                    recordPicture_ = CreatePictureFromMemory(report, bytes.data(), bytes.size,
                                                             false);
                    return recordPicture_.get();
                }
            }
            return CachedPicture(text, true);
        }
        number = marvane::StrToInt(text.c_str());
    } else {
        number = field_->GetAsInteger();
    }
    // For example "-3" sets systemImage to -3, "0" gives neither kind of picture, and "7" asks the
    // report's image list for item 7.
    if (number < 0) {
        systemImage = number;
        return nullptr;
    }
    return number > 0 ? report->GetImageList().Item(number) : nullptr;
}

}  // namespace vexil
