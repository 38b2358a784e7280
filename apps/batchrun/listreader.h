// The batch list of vxbatchrun: groups of templates, each group in a folder below the template
// folder, each item a template's base name with an optional JSON data file name.
// Failures: ReadBatchList throws std::runtime_error when the file cannot be read or is not a JSON
// array; a group or item of the wrong kind is skipped with one line in `notes`, and so is one
// whose folder (Dir) or names (Name, Data) would leave the folders they are read from and
// written to: an absolute path (a leading "/" or "\", a drive) or a ".." segment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxbatch {

struct BatchItem {
    std::u16string name;  // the template's base name, also the base name of the output files
    std::u16string data;  // the JSON data file's name, or empty
};

struct BatchGroup {
    std::u16string dir;  // below the template folder, with "/" separators; empty for none
    std::vector<BatchItem> items;
};

struct BatchList {
    std::vector<BatchGroup> groups;
};

// Parses the text of a batch list (a JSON array of group objects).
BatchList ParseBatchList(const std::u16string& text, std::vector<std::string>& notes);
// Reads the batch list file in any of its four text encodings and parses it.
BatchList ReadBatchList(const std::u16string& path, std::vector<std::string>& notes);

// The group's folder: the template folder with Dir and "/" when the group names one.
std::u16string GroupFolder(const std::u16string& templateFolder, const BatchGroup& group);

// Whether a relative name of the list stays below the folder it is joined to: not absolute, no
// ".." segment ("/" and "\\" both separate segments).
bool StaysBelowItsFolder(std::u16string_view name);
// The path with "." segments, empty segments and ".." (with the segment before it) taken out,
// by text alone; a path that climbs above its start keeps those "..".
std::u16string NormalisedPath(std::u16string_view path);
// Whether the normalised path lies below the normalised folder.
bool IsBelowFolder(std::u16string_view folder, std::u16string_view path);

}  // namespace vxbatch
