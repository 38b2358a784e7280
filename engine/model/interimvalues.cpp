/*
 * Holds parameters, raw picture bytes and the report's picture list, and writes parameters and
 * pictures to the template. Picture bytes enter through the two creation functions, from memory or
 * from a file, and both end in LoadFromMemory, which takes its own copy. The list then owns the
 * finished pictures and duplicates them by going through the memory route again.
 */
#include "engine/model/interimvalues.h"

#include <cstring>

#include "core/exceptions.h"
#include "core/files.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/enumnames.h"
#include "engine/model/report.h"
#include "engine/model/template/encoder.h"

namespace vexil {

using marvane::CvxException;

namespace {
// Language text: the file name is empty.
constexpr int kTextEmptyFileName = 26510;

// The colon is part of the match, so "HTTP:" counts but a file called "httpdata.png" does not. The
// second test is needed because "https:" differs from "http:" at the fifth character.
bool IsHttpAddress(const char16_t* path) {
    return marvane::StrCompareAsciiNoCaseN(path, "http:", 5) == 0 ||
           marvane::StrCompareAsciiNoCaseN(path, "https:", 6) == 0;
}
}  // namespace

// ---- Parameters ------------------------------------------------------------------------------

CVXParameter::CVXParameter(CVXReport* report) : CVXObject(report, kObjectParameter) {}

void CVXParameter::Assign(const CVXObject& other) {
    CVXObject::Assign(other);
    if (auto* p = dynamic_cast<const CVXParameter*>(&other)) {
        Name = p->Name;
        DataType = p->DataType;
    }
}

bool CVXParameter::DecodeProperties() {
    return false;
}

void CVXParameter::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = GetPropertyEncoder();
    encoder->BeginObject();
    CVXObject::EncodeProperties();
    encoder->EncodeStringIfNotEmpty(u"Name", Name);
    // Data type 1 is the default and is left out, so a missing "DataType" key stands for 1.
    if (DataType != 1) encoder->EncodeEnum(u"DataType", kVXParameterDataTypeNames, DataType);
    encoder->EndObject();
}

void CVXParameters::EncodeProperties() {
    if (items_.empty()) return;
    CvxPropertyEncoderBase* encoder = report_->GetPropertyEncoder();
    encoder->BeginArrayProp(u"Parameter");
    for (const auto& p : items_) p->EncodeProperties();
    encoder->EndArray();
}

CVXParameter* CVXParameters::Add() {
    items_.push_back(std::make_unique<CVXParameter>(report_));
    return items_.back().get();
}

CVXParameter* CVXParameters::GetAt(int32_t index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

// ---- Pictures --------------------------------------------------------------------------------

CVXPicture::~CVXPicture() = default;

// Null bytes or a count of 0 or less empty the picture instead of failing.
void CVXPicture::LoadFromMemory(const void* bytes, int32_t count) {
    if (!bytes || count <= 0) {
        bytes_.Free();
        return;
    }
    bytes_.SetSize(count);
    std::memcpy(bytes_.data(), bytes, static_cast<size_t>(count));
}

std::unique_ptr<CVXPicture> CreatePictureFromMemory(CVXReport* report, const void* bytes,
                                                    int32_t count, bool reportFailures) {
    auto make = [&]() -> std::unique_ptr<CVXPicture> {
        if (!bytes || count <= 0) return nullptr;
        auto picture = std::make_unique<CVXPicture>(report);
        picture->LoadFromMemory(bytes, count);
        return picture;
    };
    // Both modes run the same lambda. Here an exception reaches the caller; in the guarded call
    // below it is reported and null comes back. Missing bytes give null in either mode without
    // counting as a failure.
    if (!reportFailures) return make();
    return marvane::RunGuarded("Picture::CreateFromMemory", std::unique_ptr<CVXPicture>(), make);
}

std::unique_ptr<CVXPicture> CreatePictureFromFile(CVXReport* report, const char16_t* path,
                                                  bool reportFailures) {
    auto make = [&]() -> std::unique_ptr<CVXPicture> {
        // A null path quietly gives null, while an empty one throws. Both tests come before the
        // address check, which reads the path's characters.
        if (!path) return nullptr;
        if (!*path) throw CvxException(kTextEmptyFileName);
        if (IsHttpAddress(path))
            throw CvxException("Loading a picture from a web address is not available.");
        marvane::CmvMemory bytes;
        marvane::ReadFileToMemory(path, bytes);
        auto picture = std::make_unique<CVXPicture>(report);
        picture->LoadFromMemory(bytes.data(), bytes.size);
        return picture;
    };
    if (!reportFailures) return make();
    return marvane::RunGuarded("Picture::CreateFromFile", std::unique_ptr<CVXPicture>(), make);
}

// ---- Image list ------------------------------------------------------------------------------

CVXPicture* CVXImageList::Item(int32_t index) const {
    // Numbers start at 1 here, unlike CVXParameters::GetAt. With 3 pictures, Item(3) is slot 2,
    // while Item(0) and Item(4) give null.
    return index >= 1 && index <= GetCount() ? pictures_[static_cast<size_t>(index - 1)].get()
                                             : nullptr;
}

// Ignoring null lets Assign pass on the result of a failed copy without leaving an empty slot.
void CVXImageList::Append(std::unique_ptr<CVXPicture> picture) {
    if (picture) pictures_.push_back(std::move(picture));
}

void CVXImageList::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = owner_->GetPropertyEncoder();
    // A picture without bytes still writes an empty object, so the pictures after it keep their
    // position in the array.
    for (const auto& p : pictures_) {
        encoder->BeginObject();
        if (p->GetByteCount() > 0)
            encoder->EncodeBinary(u"Image", p->GetBytes(), p->GetByteCount());
        encoder->EndObject();
    }
}

void CVXImageList::Assign(const CVXImageList& other) {
    // Existing pictures are kept, so a self-assignment would append to the vector while looping
    // over it.
    if (&other == this) return;
    for (const auto& p : other.pictures_)
        if (p->GetByteCount() > 0)
            Append(CreatePictureFromMemory(owner_, p->GetBytes(), p->GetByteCount(), true));
}

}  // namespace vexil
