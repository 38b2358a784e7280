// Byte blocks read from and written to a location given as a local file path or a web address.
// Every load and save of outside bytes by location (binary objects, pictures, the image list)
// goes through these two functions, which sort locations with the same ResolveFileOrUrl and web
// transport as template loading: a policy on which locations may be used goes here (and into
// the template loader's twin of these two calls).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvane {
class CmvMemory;
}

namespace vexil {

struct VXWebGuard;

// Replaces the block's contents by the bytes at the location: a local file (a "file:" URL is
// read as its local path), or an http or https address fetched through the transport that the
// data layer installs for templates. Throws CvxException 26510 for a null or empty location,
// 26509 for a "file:" URL of another host, the core's file failures for a file that cannot be
// read, and the transport's failures (without a transport, web addresses fail). The block is
// empty after a failure.
void LoadBinDataFromFileOrURL(const char16_t* location, marvane::CmvMemory& out);

// Writes the bytes as the whole new contents of the file at the location (creating missing
// folders), or posts them to a web address through the same transport. Throws CvxException
// 26510 for a null or empty location, 26509 for a "file:" URL of another host,
// "at SaveBinDataToFile, data null." for missing bytes or a
// count of 0 or less, and the core's file failures or the transport's.
void SaveBinDataToFile(const char16_t* location, const void* bytes, int32_t count);

// ---- Locations named by a template from an untrusted source ---------------------------------
//
// A template from an untrusted source names its pictures, back image and sub-report templates
// (and its data) under one rule: web addresses only. A relative location is resolved against the
// template's own web address (RFC 3986, dot segments removed, `\` read as `/`); an http or https
// address stands as it is; a local path, a "file:" URL, another scheme, or a relative location
// of a template without a web address of its own is refused.

// The http or https address for `location` named by a template at `templateLocation`; false
// (and `url` empty) when the rule refuses it.
bool ResolveUntrustedLocation(std::u16string_view location, std::u16string_view templateLocation,
                              std::u16string& url);

// ---- Locations named by report data ----------------------------------------------------------
//
// Pictures whose location comes from the report's data (a record's text field, a picture box's
// data text, LoadFromFile of a running report) are read through one check: a local path must name
// a regular file (no device, FIFO or folder) of at most the size cap; a web address must be http
// or https and is fetched through the transport with its own limits; anything else is refused.
// The host chooses how far such locations may reach.
enum VXDataLocationMode : int32_t {
    kDataLocationOpen = 0,        // any regular file, any http/https address
    kDataLocationRestricted = 1,  // files inside the listed folders, addresses of listed hosts
    kDataLocationOff = 2,         // nothing
};

struct VXDataLocationPolicy {
    int32_t mode = kDataLocationOpen;
    // Restricted: the folders whose files may be read (links and ".." are resolved before the
    // comparison) and the host names that may be fetched (ASCII letter case ignored).
    std::vector<std::u16string> folders;
    std::vector<std::u16string> hosts;
    // The largest local file read, in bytes.
    int64_t maxFileSize = 64 * 1024 * 1024;
};

// The process-wide policy (Open by default); set by the host, read under a lock.
void SetDataLocationPolicy(const VXDataLocationPolicy& policy);
VXDataLocationPolicy GetDataLocationPolicy();

// Replaces the block's contents by the bytes at a location named by report data, under the
// process policy and the guard of the report's web requests (CVXReport::FillWebGuard): a guard
// for an untrusted source (a template from a web address) applies Restricted whatever the
// process mode is (Off stays Off); under Restricted every redirect must stay with the listed
// hosts too. Throws CvxException for a null or empty location (26510), a refused location, a
// file that is not a regular file or is too large, and the file's or the transport's failures.
// The block is empty after a failure.
void LoadDataLocationBytes(const char16_t* location, marvane::CmvMemory& out,
                           const VXWebGuard& guard);

}  // namespace vexil
