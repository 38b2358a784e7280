// Byte blocks read from and written to a location given as a local file path or a web address.
// Every load and save of outside bytes by location (binary objects, pictures, the image list)
// goes through these two functions, so a policy on which locations may be used belongs here
// and nowhere else.
#pragma once

#include <cstdint>

namespace marvane {
class CmvMemory;
}

namespace vexil {

// Replaces the block's contents by the bytes at the location. Throws CvxException 26510 for a
// null or empty location, 26509 for a location that is neither a local path nor an http or
// https address, and the file failures of the core for a file that cannot be read. Web
// addresses are refused with a CvxException until web transfers are available. The block is
// empty after a failure.
void LoadBinDataFromFileOrURL(const char16_t* location, marvane::CmvMemory& out);

// Writes the bytes as the whole new contents of the file at the location (creating missing
// folders). Throws CvxException 26510 for a null or empty location, "at SaveBinDataToFile, data
// null." for missing bytes or a count of 0 or less, 26509 for a location that is neither a local
// path nor an http or https address, and the core's file failures. Web addresses are refused
// like in LoadBinDataFromFileOrURL.
void SaveBinDataToFile(const char16_t* location, const void* bytes, int32_t count);

// True for a location that starts with "http:" or "https:" (ASCII letter case ignored).
bool IsWebAddress(const char16_t* location);

}  // namespace vexil
