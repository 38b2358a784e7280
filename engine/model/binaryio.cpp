/*
 * Both functions have ResolveFileOrUrl turn the location into a name and a local flag, then branch
 * on that flag: local names go to the core's file functions, the others to the template transport.
 * A location that does not resolve throws before either is reached.
 */
#include "engine/model/binaryio.h"

#include <string>

#include "core/exceptions.h"
#include "core/files.h"
#include "core/memory.h"
#include "engine/model/templatefile.h"

namespace vexil {

using marvane::CvxException;

namespace {

// Language text: no file name given.
constexpr int kTextNoFileName = 26510;

}  // namespace

void LoadBinDataFromFileOrURL(const char16_t* location, marvane::CmvMemory& out) {
    // Freed before the location is resolved, so even a null or empty location leaves none of the
    // old bytes.
    out.Free();
    std::u16string name;
    bool local = true;
    if (!ResolveFileOrUrl(location, name, local)) throw CvxException(kTextNoFileName);
    if (local)
        marvane::ReadFileToMemory(name, out);
    else
        FetchTemplateUrl(name, out);
}

void SaveBinDataToFile(const char16_t* location, const void* bytes, int32_t count) {
    std::u16string name;
    bool local = true;
    if (!ResolveFileOrUrl(location, name, local)) throw CvxException(kTextNoFileName);
    if (!bytes || count <= 0) throw CvxException("at SaveBinDataToFile, data null.");
    if (local)
        marvane::WriteBinaryFile(name, bytes, static_cast<size_t>(count));
    else
        PostTemplateUrl(name, bytes, static_cast<size_t>(count));
}

}  // namespace vexil
