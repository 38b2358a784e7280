// Pictures: image bytes in any format the image decoder reads, decoded on demand, and the
// report's numbered image list.
//
// The decoding itself belongs to the drawing layer, which installs a decoder function at module
// start (SetPictureDecoder). Until one is installed no picture decodes: Width, Height and the
// image type read 0, as for bytes that are not a valid image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory.h"

namespace vexil {

class CVXReport;
class CVXBinaryObject;
class CvxPropertyDecoderDocBase;
struct VXPropertyTable;

// ---- The picture seam -------------------------------------------------------------------------

// A decoded image as the drawing layer holds it.
class CvxDecodedImage {
public:
    virtual ~CvxDecodedImage();
    virtual bool IsValid() const = 0;
    // Pixels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // An image type value: 0 unknown, 1 BMP, 2 GIF, 3 JPEG, 4 PNG, 5 icon, 6 TIFF, 10 WMF.
    virtual int32_t GetImageType() const = 0;
};

// Decodes image bytes; null (or an invalid image) for bytes it cannot read. Must not throw
// for bad bytes.
using VXPictureDecodeFunction = std::unique_ptr<CvxDecodedImage> (*)(const uint8_t* bytes,
                                                                     int32_t count);
// Installs the process-wide decoder (null removes it). Pictures decoded before keep their image.
void SetPictureDecoder(VXPictureDecodeFunction decoder);
VXPictureDecodeFunction GetPictureDecoder();

// A size in pixels.
struct VXPictureSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Image bytes plus the image decoded from them on first use. States: empty (no bytes), loaded
// (bytes, no image), decoded (a valid image), undecodable (bytes that gave no valid image; they
// are not decoded again until the image is freed or other bytes are loaded).
class CvxPicture {
public:
    CvxPicture() = default;
    CvxPicture(const CvxPicture&) = delete;
    CvxPicture& operator=(const CvxPicture&) = delete;
    virtual ~CvxPicture();

    // The memory-release hook: called when decoding fails, to free memory held elsewhere; when
    // it returns true the bytes are decoded once more. The base frees nothing (false).
    virtual bool ClearOwnerCaches();

    // Fill a new (empty) picture: a copy of the block's bytes, or of `length` bytes (none for a
    // length of 0 or less).
    void ConstructFromMemory(const marvane::CmvMemory& other) {
        LoadFromMemory(other.data(), other.size);
    }
    void ConstructFromBytes(const void* bytes, int32_t length) { LoadFromMemory(bytes, length); }

    // Decodes the bytes on first use (nothing without bytes or without a decoder).
    void EnsureDecoded();
    // Decodes on demand; whether the picture holds a valid image.
    bool IsValidImage();
    // The decoded image, decoding on demand; null without one. It may be invalid.
    CvxDecodedImage* GetImage();
    // The image object as it stands, without decoding.
    const CvxDecodedImage* PeekImage() const { return image_.get(); }
    // Drops the decoded image; the bytes stay and the next use decodes them again.
    void FreeImage();
    // Replaces the bytes by a copy and drops the decoded image; null bytes or a count of 0 or
    // less leave the picture without bytes. The bytes may be the picture's own.
    void LoadFromMemory(const void* bytes, int32_t count);
    void LoadFromMemoryBlock(const marvane::CmvMemory& other) {
        LoadFromMemory(other.data(), other.size);
    }
    // A copy of the other picture's bytes; its decoded image is not copied.
    void CopyFrom(const CvxPicture& other) {
        LoadFromMemory(other.GetBytes(), other.GetByteCount());
    }
    // Takes over the block's bytes (the block is left empty) and drops the decoded image.
    void AdoptBytes(marvane::CmvMemory& block);
    // Frees the bytes and the decoded image.
    void Clear();

    const uint8_t* GetBytes() const { return bytes_.data(); }
    const uint8_t* GetBytes(int32_t& size) const {
        size = bytes_.size;
        return bytes_.data();
    }
    int32_t GetByteCount() const { return bytes_.size; }
    bool HasBytes() const { return bytes_.size > 0; }

    // The decoded image's size in pixels and type; 0 without a valid image. Decodes on demand.
    VXPictureSize GetImageSize();
    int32_t GetWidth() { return GetImageSize().cx; }
    int32_t GetHeight() { return GetImageSize().cy; }
    int32_t GetImageType();

private:
    marvane::CmvMemory bytes_;
    std::unique_ptr<CvxDecodedImage> image_;
    bool decodeTried_ = false;
};

// Recognises an icon tag of a character-grid text at the start of `text`: "<icon>", an optional
// "-" and decimal digits, "</icon>" (tag names in any case of ASCII letters). For a whole tag,
// `number` is its value and the result points just after the closing tag; for a broken closing
// tag `number` is 0 and the result is where matching stopped; null when no "<icon>" followed by
// a minus sign or digit opens the text (or it is null).
const char16_t* ParseIconTag(const char16_t* text, int32_t& number);

// ---- The report's picture ---------------------------------------------------------------------

class CVXPicture : public CvxPicture {
public:
    explicit CVXPicture(CVXReport* owner) : owner_(owner) {}
    ~CVXPicture() override;

    // Frees the decoded images of the pictures the owner report caches for picture boxes; true
    // when that cache held pictures.
    bool ClearOwnerCaches() override;

    // A report object that shows a picture it does not own holds a use while it shows it.
    void AddUse() { ++useCount_; }
    void RemoveUse() {
        if (useCount_ > 0) --useCount_;
    }
    int32_t GetUseCount() const { return useCount_; }
    CVXReport* GetOwner() const { return owner_; }

    // Public interface: the decoded size and type (0 without a valid image).
    int32_t Width() { return GetWidth(); }
    int32_t Height() { return GetHeight(); }
    int32_t Type() { return GetImageType(); }
    // The bytes become a copy of all the binary object's bytes; false (picture unchanged) for a
    // missing or empty binary object. Reported under "Picture::LoadFromBinary".
    bool LoadFromBinary(const CVXBinaryObject* binary);
    // The picture is emptied, then filled from the file or web address; false after a reported
    // failure ("Picture::LoadFromFile"), which leaves the picture empty.
    bool LoadFromFile(const char16_t* location);
    // Writes the bytes to the file or web address; false without bytes or after a reported
    // failure ("Picture::SaveToFile").
    bool SaveToFile(const char16_t* location) const;
    // Takes a picture made for a script or client off the report's created-object list and
    // deletes it. False (nothing happens) for a picture owned elsewhere (a picture box, the
    // report, the image list) and for a picture still in use.
    bool Free();

private:
    CVXReport* owner_;
    int32_t useCount_ = 0;
};

// Picture makers. Each returns a new picture of the report that the caller owns. With
// `reportFailures` a failure is reported under the maker's context text and gives null;
// otherwise it is thrown.
//
// Null for a null location; an empty location is a failure (26510). The bytes of the file or
// web address ("Picture::CreateFromFile").
std::unique_ptr<CVXPicture> CreatePictureFromFile(CVXReport* report, const char16_t* location,
                                                  bool reportFailures);
// Null for a null location; the bytes at a location the report's template names, read under
// the template's source rule (CVXReport::LoadTemplateNamedBytes) ("Picture::CreateFromFile").
std::unique_ptr<CVXPicture> CreatePictureFromTemplateLocation(CVXReport* report,
                                                              const char16_t* location,
                                                              bool reportFailures);
// Null for missing bytes or a count of 0 or less; a copy of the bytes
// ("Picture::CreateFromMemory").
std::unique_ptr<CVXPicture> CreatePictureFromMemory(CVXReport* report, const void* bytes,
                                                    int32_t count, bool reportFailures);
// Null for a missing block; a copy of the block's bytes (another picture's or a binary
// object's) ("Picture::CreateFromObject").
std::unique_ptr<CVXPicture> CreatePictureFromObject(CVXReport* report,
                                                    const marvane::CmvMemory* block,
                                                    bool reportFailures);
// A new picture without bytes on the report's created-object list (the utility object's
// maker); null after a reported failure ("Picture::Create").
CVXPicture* CreateListedPicture(CVXReport* report);
// Lets go of a picture a report part owned (a picture box, the report's back image or
// watermark, the image list, the pictures of a run). A picture another part still shows (a use,
// given by a script or a client) moves to its report's created-object list, which frees it once
// no part shows it; any other picture is freed (its report is told, as of a freed value object).
// True when the picture was freed.
bool DisposeOwnedPicture(std::unique_ptr<CVXPicture> picture);

// ---- Image list -------------------------------------------------------------------------------

class CVXImageList {
public:
    explicit CVXImageList(CVXReport* owner) : owner_(owner) {}
    CVXImageList(const CVXImageList&) = delete;
    CVXImageList& operator=(const CVXImageList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(pictures_.size()); }
    int32_t GetCount() const { return Count(); }
    // 1-based; null outside 1..Count.
    CVXPicture* Item(int32_t index) const;
    // Each appends a new picture and returns the new Count; 0 when no picture was made (a failure
    // is reported under "ImageList::AddFromFile", "ImageList::AddFromMemory").
    int32_t AddFromFile(const char16_t* location);
    int32_t AddFromMemory(const void* bytes, int32_t count);
    int32_t AddFromBinary(const CVXBinaryObject* binary);
    // Deletes the picture at the 1-based index; the later ones move down. Other indexes are
    // ignored.
    void Remove(int32_t index);
    void RemoveAll();
    // Appends a picture made elsewhere (null is ignored).
    void Append(std::unique_ptr<CVXPicture> picture);
    // Appends a copy of every picture of the other list that holds bytes.
    void Assign(const CVXImageList& other);

    // Writes one unnamed object per picture through the report's encoder, holding "Image" with
    // its bytes when it has any. The report opens and closes the "ImageList" array (and writes
    // none for an empty list).
    void EncodeProperties() const;
    // Reads the object form "ImageList" whose opening the decoder has just met: name-value items
    // through the image-list table up to the end of the object.
    bool DecodeProperties(CvxPropertyDecoderDocBase& decoder);
    // "Image": a new picture of the list's report with a copy of the bytes is appended.
    void SetImageProp(marvane::CmvMemory& bytes);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
    std::vector<std::unique_ptr<CVXPicture>> pictures_;
};

}  // namespace vexil
