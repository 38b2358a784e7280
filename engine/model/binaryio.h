// Byte blocks read from and written to a location given as a local file path or a web address.
// Every load and save of outside bytes by location (binary objects, pictures, the image list)
// goes through these two functions, which sort locations with the same ResolveFileOrUrl and web
// transport as template loading: a policy on which locations may be used goes here (and into
// the template loader's twin of these two calls).
#pragma once

#include <cstdint>

namespace marvane {
class CmvMemory;
}

namespace vexil {

// Replaces the block's contents by the bytes at the location: a local file, or a web address
// (names starting "http:", "https:" or "file:") fetched through the transport that the data
// layer installs for templates. Throws CvxException 26510 for a null or empty location, the
// core's file failures for a file that cannot be read, and the transport's failures (without a
// transport, web addresses fail). The block is empty after a failure.
void LoadBinDataFromFileOrURL(const char16_t* location, marvane::CmvMemory& out);

// Writes the bytes as the whole new contents of the file at the location (creating missing
// folders), or posts them to a web address through the same transport. Throws CvxException
// 26510 for a null or empty location, "at SaveBinDataToFile, data null." for missing bytes or a
// count of 0 or less, and the core's file failures or the transport's.
void SaveBinDataToFile(const char16_t* location, const void* bytes, int32_t count);

}  // namespace vexil
