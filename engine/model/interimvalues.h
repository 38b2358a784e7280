// Interim forms of parameters, pictures and the image list: what the report needs to own, copy,
// look up and delete them. The full classes replace them; until then parameters have no value
// and pictures are not decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "engine/model/object.h"

namespace vexil {

class CVXReport;

// A report parameter (interim: name and data type).
class CVXParameter : public CVXObject {
public:
    explicit CVXParameter(CVXReport* report);

    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    const char16_t* GetTypeName() const override { return u"Parameter"; }
    // Fails: parameter reading is not available in the interim form.
    bool DecodeProperties() override;
    // An element of the "Parameter" array: the object-base keys, "Name" and "DataType".
    void EncodeProperties() override;

    std::u16string Name;
    int32_t DataType = 1;  // a parameter data type value; 1 text
};

class CVXParameters {
public:
    explicit CVXParameters(CVXReport* report) : report_(report) {}
    CVXParameters(const CVXParameters&) = delete;
    CVXParameters& operator=(const CVXParameters&) = delete;

    // Appends a new parameter with the defaults.
    CVXParameter* Add();
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    // 0-based.
    CVXParameter* GetAt(int32_t index) const;
    void Clear() { items_.clear(); }
    // The "Parameter" array; nothing for an empty collection.
    void EncodeProperties();

private:
    CVXReport* report_;
    std::vector<std::unique_ptr<CVXParameter>> items_;
};

// A picture: image bytes with an owner report and a use count (interim: bytes only, never
// decoded).
class CVXPicture {
public:
    explicit CVXPicture(CVXReport* owner) : owner_(owner) {}
    virtual ~CVXPicture();
    CVXPicture(const CVXPicture&) = delete;
    CVXPicture& operator=(const CVXPicture&) = delete;

    // Replaces the bytes by a copy.
    void LoadFromMemory(const void* bytes, int32_t count);
    const uint8_t* GetBytes() const { return bytes_.data(); }
    int32_t GetByteCount() const { return bytes_.size; }

    void AddUse() { ++useCount_; }
    void RemoveUse() {
        if (useCount_ > 0) --useCount_;
    }
    int32_t GetUseCount() const { return useCount_; }
    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
    marvane::CmvMemory bytes_;
    int32_t useCount_ = 0;
};

// A new picture holding a copy of the bytes; null for missing bytes or a count of 0 or less.
// With `reportFailures` a failure is reported under "Picture::CreateFromMemory" and gives null;
// otherwise it is thrown.
std::unique_ptr<CVXPicture> CreatePictureFromMemory(CVXReport* report, const void* bytes,
                                                    int32_t count, bool reportFailures);
// A new picture holding the bytes of a file; null for a null path, an empty path is a failure
// (language text 26510). Addresses starting "http:" or "https:" are fetched by the data layer,
// which is not available yet: they fail. Reported under "Picture::CreateFromFile" when
// `reportFailures`, else thrown.
std::unique_ptr<CVXPicture> CreatePictureFromFile(CVXReport* report, const char16_t* path,
                                                  bool reportFailures);

// The report's numbered list of pictures (interim: the list itself).
class CVXImageList {
public:
    explicit CVXImageList(CVXReport* owner) : owner_(owner) {}
    CVXImageList(const CVXImageList&) = delete;
    CVXImageList& operator=(const CVXImageList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(pictures_.size()); }
    // 1-based; null outside 1..count.
    CVXPicture* Item(int32_t index) const;
    void Append(std::unique_ptr<CVXPicture> picture);
    void RemoveAll() { pictures_.clear(); }
    // Appends a copy of every picture of `other` that holds bytes.
    void Assign(const CVXImageList& other);
    // The elements of the "ImageList" array that the report opens and closes: one object per
    // picture holding "Image" with the picture's bytes.
    void EncodeProperties();

private:
    CVXReport* owner_;
    std::vector<std::unique_ptr<CVXPicture>> pictures_;
};

}  // namespace vexil
