#include "engine/model/binaryio.h"

#include "core/exceptions.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"

namespace vexil {

using marvane::CvxException;

namespace {

// Language texts: no file name given; not a valid file name or web address.
constexpr int kTextNoFileName = 26510;
constexpr int kTextInvalidLocation = 26509;
// Locations are cut to this many characters in messages.
constexpr int kMaxLocationInMessage = 512;

enum class LocationKind { kLocal, kWeb };

// Sorts a location: web addresses (http, https), local paths, and anything else (other URL
// schemes such as "file:") refused with text 26509.
LocationKind ClassifyLocation(const char16_t* location) {
    if (!location || !*location) throw CvxException(kTextNoFileName);
    if (IsWebAddress(location)) return LocationKind::kWeb;
    if (marvane::StrCompareAsciiNoCaseN(location, "file:", 5) == 0)
        throw CvxException(kTextInvalidLocation, location, kMaxLocationInMessage);
    return LocationKind::kLocal;
}

[[noreturn]] void RefuseWebTransfer(const char16_t* location) {
    throw CvxException(marvane::StringFormat(
        u"Web transfers are not available in this build; '%s' cannot be used.",
        std::u16string_view(location).substr(0, kMaxLocationInMessage)));
}

}  // namespace

bool IsWebAddress(const char16_t* location) {
    return location && (marvane::StrCompareAsciiNoCaseN(location, "http:", 5) == 0 ||
                        marvane::StrCompareAsciiNoCaseN(location, "https:", 6) == 0);
}

void LoadBinDataFromFileOrURL(const char16_t* location, marvane::CmvMemory& out) {
    out.Free();
    if (ClassifyLocation(location) == LocationKind::kWeb) RefuseWebTransfer(location);
    marvane::ReadFileToMemory(location, out);
}

void SaveBinDataToFile(const char16_t* location, const void* bytes, int32_t count) {
    if (!location || !*location) throw CvxException(kTextNoFileName);
    if (!bytes || count <= 0) throw CvxException("at SaveBinDataToFile, data null.");
    if (ClassifyLocation(location) == LocationKind::kWeb) RefuseWebTransfer(location);
    marvane::WriteBinaryFile(location, bytes, static_cast<size_t>(count));
}

}  // namespace vexil
