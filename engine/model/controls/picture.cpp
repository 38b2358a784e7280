/*
 * Holds pictures as raw encoded bytes and turns them into an image on first need, through one
 * decode function installed for the whole process. The loaders copy or adopt bytes and drop the
 * old image; size, type and validity queries trigger the decode. The create functions make
 * pictures that belong to a report, and these end up with the caller, in the report's list of
 * created objects, or in an image list with 1-based indexes. A picture still in use when its
 * holder lets go of it can move to the report's list instead of being destroyed.
 */
#include "engine/model/controls/picture.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/report/modeltexts.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/values.h"

namespace vexil {

using marvane::CmvMemory;
using marvane::CvxException;
using marvane::RunGuarded;

namespace {

// Release on store pairs with acquire on load, so a thread that sees the pointer also sees
// whatever the installing thread wrote before it.
std::atomic<VXPictureDecodeFunction> g_decoder{nullptr};

// Runs `make` guarded under `context` when `reportFailures`, else lets failures through.
template <class F>
std::unique_ptr<CVXPicture> MakePicture(const char* context, bool reportFailures, F&& make) {
    // Unguarded, a failure reaches the caller's own guard and is reported there under the caller's
    // context.
    if (!reportFailures) return make();
    return RunGuarded(context, std::unique_ptr<CVXPicture>(), make);
}

}  // namespace

// ---- The picture seam -------------------------------------------------------------------------

CvxDecodedImage::~CvxDecodedImage() = default;

void SetPictureDecoder(VXPictureDecodeFunction decoder) {
    g_decoder.store(decoder, std::memory_order_release);
}

VXPictureDecodeFunction GetPictureDecoder() {
    return g_decoder.load(std::memory_order_acquire);
}

CvxPicture::~CvxPicture() = default;

// False means nothing was released, so EnsureDecoded makes no second attempt.
bool CvxPicture::ClearOwnerCaches() {
    return false;
}

// Decodes at most once per set of bytes: a failed result stays until the bytes change or FreeImage
// clears decodeTried_. Without that flag every size or validity query on a broken picture would
// decode again.
void CvxPicture::EnsureDecoded() {
    if (image_ || decodeTried_ || bytes_.size <= 0) return;
    // Read once into a local, so the pointer tested is the pointer called even if another thread
    // installs a decoder meanwhile.
    VXPictureDecodeFunction decode = GetPictureDecoder();
    if (!decode) return;  // tried again once a decoder is installed
    decodeTried_ = true;
    auto attempt = [&] {
        try {
            image_ = decode(bytes_.data(), bytes_.size);
        } catch (...) {
            image_.reset();  // bytes that cannot be decoded are no valid image
        }
    };
    attempt();
    // A failure may come from memory held by other decoded images, so their release earns one more
    // try. An image object that reports itself invalid counts as a failure too.
    if ((!image_ || !image_->IsValid()) && ClearOwnerCaches()) attempt();
}

void CvxPicture::LoadFromMemory(const void* bytes, int32_t count) {
    if (!bytes || count <= 0) {
        Clear();
        return;
    }
    // Copy before letting go of the old bytes: they may be the source.
    CmvMemory copy(count);
    std::memcpy(copy.data(), bytes, static_cast<size_t>(count));
    AdoptBytes(copy);
}

// Takes the buffer out of `block` without copying, so the caller must not count on its contents
// afterwards. The image and the flag are reset because they describe the previous bytes.
void CvxPicture::AdoptBytes(CmvMemory& block) {
    int32_t n = 0;
    void* taken = block.Detach(&n);
    bytes_.Attach(taken, n);
    image_.reset();
    decodeTried_ = false;
}

void CvxPicture::Clear() {
    bytes_.Free();
    image_.reset();
    decodeTried_ = false;
}

bool CvxPicture::IsValidImage() {
    EnsureDecoded();
    return image_ && image_->IsValid();
}

// The picture keeps ownership. The result can be non-null yet invalid, so callers that need a
// usable image check IsValidImage first.
CvxDecodedImage* CvxPicture::GetImage() {
    EnsureDecoded();
    return image_.get();
}

// Keeps the bytes, unlike Clear, so the next query simply decodes again.
void CvxPicture::FreeImage() {
    image_.reset();
    decodeTried_ = false;
}

VXPictureSize CvxPicture::GetImageSize() {
    if (!IsValidImage()) return {};
    return {image_->GetWidth(), image_->GetHeight()};
}

int32_t CvxPicture::GetImageType() {
    return IsValidImage() ? image_->GetImageType() : 0;
}

// Reads an icon number and returns where parsing stopped, or null when the opening tag or a
// following digit or minus is absent. "<icon>12</icon>" gives 12 and a pointer just past the
// closing tag. A non-null result alone does not prove a number: "<icon>12x" returns the position
// of "x" with `number` still 0.
const char16_t* ParseIconTag(const char16_t* text, int32_t& number) {
    number = 0;
    if (!text) return nullptr;
    // Matches "<" name ">" style pieces letter by letter; the name in any ASCII case.
    auto nameAt = [](const char16_t* s) {
        static constexpr char16_t kName[] = u"icon";
        for (int i = 0; i < 4; ++i) {
            char16_t c = s[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != kName[i]) return false;  // a terminating 0 never matches
        }
        return true;
    };
    // The tests run left to right: text[5] is read after four matching letters have shown that the
    // string reaches that far.
    if (text[0] != u'<' || !nameAt(text + 1) || text[5] != u'>') return nullptr;
    const char16_t* p = text + 6;
    const char16_t* q = p;
    const bool negative = *q == u'-';
    if (negative) ++q;
    if (!negative && !(*q >= u'0' && *q <= u'9')) return nullptr;
    int64_t value = 0;
    // Capping at each digit keeps the product far inside 64 bits, and the negated cap still fits
    // in 32 bits. 99999999999 becomes 2147483647.
    for (; *q >= u'0' && *q <= u'9'; ++q)
        value = std::min<int64_t>(value * 10 + (*q - u'0'), INT32_MAX);
    if (q[0] != u'<') return q;
    if (q[1] != u'/' || !nameAt(q + 2)) return q[1] ? q + 2 : q + 1;  // never past the end
    if (q[6] != u'>') return q + 6;
    number = static_cast<int32_t>(negative ? -value : value);
    return q + 7;
}

// ---- The report's picture ---------------------------------------------------------------------

CVXPicture::~CVXPicture() = default;

// Frees the decoded images of the other pictures in the report's path cache; their bytes stay, so
// they can decode again later. This picture is skipped because it is in the middle of decoding:
// FreeImage would clear its decodeTried_ and a failing decode would then repeat on every query.
bool CVXPicture::ClearOwnerCaches() {
    if (!owner_) return false;
    auto& cache = owner_->GetPicturePathCache();
    for (auto& [path, picture] : cache)
        if (picture && picture.get() != this) picture->FreeImage();
    return !cache.empty();
}

// A null or empty binary returns false and leaves the current picture untouched.
bool CVXPicture::LoadFromBinary(const CVXBinaryObject* binary) {
    return RunGuarded("Picture::LoadFromBinary", false, [&] {
        if (!binary || binary->DataSize() <= 0) return false;
        LoadFromMemory(binary->DataBuf(), binary->DataSize());
        return true;
    });
}

bool CVXPicture::LoadFromFile(const char16_t* location) {
    return RunGuarded("Picture::LoadFromFile", false, [&] {
        // Cleared before loading, so a failed load leaves the picture empty rather than showing
        // the old one.
        Clear();
        if (!location) throw CvxException(kTextNoFileName);
        CmvMemory bytes;
        LoadBinDataFromFileOrURL(location, bytes);
        AdoptBytes(bytes);
        return true;
    });
}

bool CVXPicture::SaveToFile(const char16_t* location) const {
    return RunGuarded("Picture::SaveToFile", false, [&] {
        if (!HasBytes()) return false;
        SaveBinDataToFile(location, GetBytes(), GetByteCount());
        return true;
    });
}

// Refuses while the picture is in use or has no report. The report's list owns what was added to
// it, so after true the caller must treat this object as gone.
bool CVXPicture::Free() {
    if (!owner_ || useCount_ > 0) return false;
    return owner_->GetCreatedObjects().Remove(this);
}

std::unique_ptr<CVXPicture> CreatePictureFromFile(CVXReport* report, const char16_t* location,
                                                  bool reportFailures) {
    return MakePicture("Picture::CreateFromFile", reportFailures,
                       [&]() -> std::unique_ptr<CVXPicture> {
                           // A null location quietly yields no picture, while an empty one is a
                           // failure.
                           if (!location) return nullptr;
                           if (!*location) throw CvxException(kTextNoFileName);
                           CmvMemory bytes;
                           LoadBinDataFromFileOrURL(location, bytes);
                           auto picture = std::make_unique<CVXPicture>(report);
                           picture->AdoptBytes(bytes);
                           return picture;
                       });
}

std::unique_ptr<CVXPicture> CreatePictureFromTemplateLocation(CVXReport* report,
                                                              const char16_t* location,
                                                              bool reportFailures) {
    return MakePicture("Picture::CreateFromFile", reportFailures,
                       [&]() -> std::unique_ptr<CVXPicture> {
                           if (!location || !report) return nullptr;
                           if (!*location) throw CvxException(kTextNoFileName);
                           CmvMemory bytes;
                           // The report resolves the name, which is why a null report yields no
                           // picture here.
                           report->LoadTemplateNamedBytes(location, bytes);
                           auto picture = std::make_unique<CVXPicture>(report);
                           picture->AdoptBytes(bytes);
                           return picture;
                       });
}

std::unique_ptr<CVXPicture> CreatePictureFromMemory(CVXReport* report, const void* bytes,
                                                    int32_t count, bool reportFailures) {
    return MakePicture("Picture::CreateFromMemory", reportFailures,
                       [&]() -> std::unique_ptr<CVXPicture> {
                           if (!bytes || count <= 0) return nullptr;
                           auto picture = std::make_unique<CVXPicture>(report);
                           picture->LoadFromMemory(bytes, count);
                           return picture;
                       });
}

std::unique_ptr<CVXPicture> CreatePictureFromObject(CVXReport* report, const CmvMemory* block,
                                                    bool reportFailures) {
    return MakePicture("Picture::CreateFromObject", reportFailures,
                       [&]() -> std::unique_ptr<CVXPicture> {
                           // An empty block, unlike a null one, still yields a picture, one
                           // without bytes.
                           if (!block) return nullptr;
                           auto picture = std::make_unique<CVXPicture>(report);
                           picture->LoadFromMemory(block->data(), block->size);
                           return picture;
                       });
}

// The report's list owns the new picture; the caller gets a borrowed pointer, or null after a
// failure.
CVXPicture* CreateListedPicture(CVXReport* report) {
    return RunGuarded("Picture::Create", static_cast<CVXPicture*>(nullptr), [&] {
        if (!report) throw CvxException("The picture has no report.");
        return report->GetCreatedObjects().Add(std::make_unique<CVXPicture>(report),
                                               kCreatedPicture);
    });
}

// Returns true when the picture is destroyed, false when it lives on in the report's list because
// it is still in use. Either way the caller has given up ownership.
bool DisposeOwnedPicture(std::unique_ptr<CVXPicture> picture) {
    if (!picture) return true;
    CVXReport* report = picture->GetOwner();
    if (picture->GetUseCount() <= 0 || !report || !report->KeepsCreatedObjects()) {
        // Must come before the return, while the picture still exists; the parameter destroys it
        // as the call ends.
        if (report) report->NotifyStorageDestroyed(picture.get(), sizeof(CVXPicture));
        return true;
    }
    report->GetCreatedObjects().AddLeftOver(std::move(picture), kCreatedPicture);
    return false;
}

// ---- Image list -------------------------------------------------------------------------------

CVXPicture* CVXImageList::Item(int32_t index) const {
    return index >= 1 && index <= Count() ? pictures_[static_cast<size_t>(index - 1)].get()
                                          : nullptr;
}

// Dropping null keeps the list free of empty slots, which Assign and EncodeProperties rely on when
// they dereference each entry.
void CVXImageList::Append(std::unique_ptr<CVXPicture> picture) {
    if (picture) pictures_.push_back(std::move(picture));
}

int32_t CVXImageList::AddFromFile(const char16_t* location) {
    return RunGuarded("ImageList::AddFromFile", 0, [&] {
        // Passing false lets a failure reach this method's guard, so it is reported once, under
        // the list's context.
        auto picture = CreatePictureFromFile(owner_, location, false);
        if (!picture) return 0;
        pictures_.push_back(std::move(picture));
        // The new count is also the 1-based index of the picture just added; 0 means nothing was
        // added.
        return Count();
    });
}

int32_t CVXImageList::AddFromMemory(const void* bytes, int32_t count) {
    return RunGuarded("ImageList::AddFromMemory", 0, [&] {
        auto picture = CreatePictureFromMemory(owner_, bytes, count, false);
        if (!picture) return 0;
        pictures_.push_back(std::move(picture));
        return Count();
    });
}

int32_t CVXImageList::AddFromBinary(const CVXBinaryObject* binary) {
    if (!binary) return 0;
    return AddFromMemory(binary->DataBuf(), binary->DataSize());
}

void CVXImageList::Remove(int32_t index) {
    if (index < 1 || index > Count()) return;
    // Moving out leaves a null slot, which the erase below removes; later pictures move down by
    // one index.
    DisposeOwnedPicture(std::move(pictures_[index - 1]));
    pictures_.erase(pictures_.begin() + (index - 1));
}

void CVXImageList::RemoveAll() {
    for (auto& picture : pictures_) DisposeOwnedPicture(std::move(picture));
    pictures_.clear();
}

// Adds copies behind the pictures already here. Sources without bytes are skipped, so indexes can
// differ: of three pictures with an empty second, the third arrives as the second copy.
void CVXImageList::Assign(const CVXImageList& other) {
    if (&other == this) return;
    for (const auto& p : other.pictures_)
        if (p->HasBytes())
            Append(CreatePictureFromMemory(owner_, p->GetBytes(), p->GetByteCount(), true));
}

void CVXImageList::EncodeProperties() const {
    CvxPropertyEncoderBase& encoder = *owner_->GetPropertyEncoder();
    for (const auto& p : pictures_) {
        // The object is written even for a picture without bytes, so there is one object per
        // picture, in index order.
        encoder.BeginObject();
        if (p->HasBytes()) encoder.EncodeBinary(u"Image", p->GetBytes(), p->GetByteCount());
        encoder.EndObject();
    }
}

// While the push is in scope this list receives the decoded properties, and each image arrives
// through SetImageProp.
bool CVXImageList::DecodeProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return DecodeAtomItemsToEnd(decoder);
}

// Appends instead of replacing, so repeated "Image" values build up the list in the order read.
// The bytes are taken out of the decoder's block.
void CVXImageList::SetImageProp(CmvMemory& bytes) {
    auto picture = std::make_unique<CVXPicture>(owner_);
    picture->AdoptBytes(bytes);
    pictures_.push_back(std::move(picture));
}

const VXPropertyTable& CVXImageList::GetPropertyTable() {
    return PropertyTableOf<CVXImageList>();
}

void CVXImageList::InitPropertyTable() {
    VXPropertyTableBuilder<CVXImageList> b(PropertyTableOf<CVXImageList>());
    // The name must match the one EncodeProperties writes, or saved images would not reach the
    // setter.
    b.BinarySetter<&CVXImageList::SetImageProp>(u"Image");
}

}  // namespace vexil
