// Files, paths and folders: splitting and joining paths, creating folder trees, listing the files
// of a folder, the module, application-data and font folders, whole-file reading and writing, and
// text files in the four text encodings.
//
// Paths are UTF-16. Splitting accepts both `\` and `/` as separators (paths written on Windows
// still parse) and a leading drive ("C:"). Paths handed to the operating system are UTF-8 with
// every `\` turned into `/`. Where these functions add a separator they add `/`.
//
// File failures throw CmvException with a file code (kErrNoFileName, kErrOpenRead, kErrRead,
// kErrOpenWrite, kErrWrite, kErrFileMemory) and the path as the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexil/enums.h"

namespace marvane {

class CmvMemory;

// The encodings of text files and text exports are the public tagVXTextEncodeMode values:
// vxtemAnsi (the process's legacy code page, followed by one 0 byte), vxtemUTF8 (EF BB BF, then
// UTF-8), vxtemUnicode (FF FE, then UTF-16 little-endian), vxtemUTF8Pure (UTF-8 without mark).
using vexil::tagVXTextEncodeMode;
using vexil::vxtemAnsi;
using vexil::vxtemUnicode;
using vexil::vxtemUTF8;
using vexil::vxtemUTF8Pure;
using vexil::vxtemUTF8WithHead;

// A view of a possibly null NUL-terminated text (null gives an empty view).
inline std::u16string_view PathView(const char16_t* path) {
    return path ? std::u16string_view(path) : std::u16string_view();
}

// ---- Path parts ---------------------------------------------------------------------------------

// The parts of a path, as views into it. "C:\a\b\c.txt" gives drive "C", folder "\a\b", name "c"
// and extension "txt". The drive is the text before a ":" at index 1 or 2 (with no separator
// before it); the folder runs up to the last separator (excluded); the extension follows the last
// "." of the name.
struct PathParts {
    std::u16string_view drive;
    std::u16string_view folder;
    std::u16string_view name;
    std::u16string_view extension;
};
PathParts SplitPath(std::u16string_view path);

// The drive and folder of a path without a trailing separator ("C:\a\b\c.txt" -> "C:\a\b",
// "C:\c.txt" -> "C:", "a/b/c" -> "a/b", "/c.txt" -> "/"); empty for an empty path or a bare name.
std::u16string GetPathFolder(std::u16string_view path);
// Name and, when there is one, "." and the extension.
std::u16string GetPathFileName(std::u16string_view path);
// The extension without the dot.
std::u16string GetPathExtension(std::u16string_view path);
bool HasFileExtension(std::u16string_view path);

// False for an empty path; else the folder (as GetPathFolder gives it), name and extension, and
// whether the name is a pattern (begins with "*").
bool SplitPathToFolderAndName(std::u16string_view path, std::u16string& folder,
                              std::u16string& name, std::u16string& extension, bool& isPattern);
// As SplitPathToFolderAndName with the extension joined to the name.
bool SplitPathToFolderAndFileName(std::u16string_view path, std::u16string& folder,
                                  std::u16string& fileName, bool& isPattern);

// The folder, a "/" when it does not end in a separator, and the name. An empty folder gives the
// name alone.
std::string JoinPathA(std::string_view folder, std::string_view name);
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);

// A copy without the characters " * , / : < > ? [ \ ] |.
std::u16string RemoveInvalidNameChars(std::u16string_view text);
// False for an empty path, for one holding " * , < > ? [ ] | or a NUL, and for a ":" that is not
// the only one or that follows a separator.
bool IsValidFilePath(std::u16string_view path);
// False for " * , / : ; < > ? [ \ ] |, true for every other unit.
bool IsValidFileNameChar(char16_t c);
// The UTF-8 form of a path for the operating system, with `\` turned into `/`. False for an
// empty path and for one holding a NUL (the system would see a shorter path).
bool ToOsPath(std::u16string_view path, std::string& out);
// Whether a file or folder exists at the path.
bool PathExists(std::u16string_view path);

// ---- Folders ------------------------------------------------------------------------------------

// False for an empty path; true when the path exists; else creates that one folder.
bool CreateDirectoryIfMissing(std::u16string_view path);
// Creates every missing level of the path; false at the first level that cannot be created.
bool CreateDirectoryTree(std::u16string_view path);

// Lists the files of a folder ("dir", "dir/", "dir/*", "dir/*.txt"). A last part without
// extension names a folder unless it begins with "*"; one with an extension is a pattern when it
// begins with "*", else a single file, which gives false (as does an empty path). Patterns know
// "*" and "?" and are matched with case; "*.*" matches every name. With
// `recurse`, subfolders whose names match the pattern are walked too (each folder once).
// `fullPaths` gives absolute paths, else bare names. Results are appended to `out`.
bool ListFolderFiles(std::u16string_view path, bool recurse, bool fullPaths,
                     std::vector<std::u16string>& out);
// Whether a name matches a wildcard pattern: "*" any run of units, "?" one unit, everything else
// itself (case counts); "*.*" matches every name, with a dot or without.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view name);
// The walk behind ListFolderFiles: `folder` is searched for `pattern` (empty: every entry).
// Without `followFolderLinks` a link to a folder is no folder: it is listed, not walked.
void CollectFilesRecursive(std::u16string_view folder, std::u16string_view pattern, bool recurse,
                           bool fullPaths, std::vector<std::u16string>& out,
                           bool followFolderLinks = true);

// The folder of the module (shared library or program) this code is linked into, ending in "/".
// Cached after the first success; throws CmvException "Failed to get the app module file
// location." when it cannot be found.
std::u16string GetModuleFolder();
// The full path of that module's file; empty when it cannot be found.
std::u16string GetModuleFilePath();
// The folder for shared settings, ending in "/": $XDG_CONFIG_HOME (default ~/.config), else
// $XDG_DATA_HOME (default ~/.local/share), else the module folder. Created when missing.
std::u16string GetAppDataFolder();
// The user's data folder $XDG_DATA_HOME (default ~/.local/share), ending in "/" and created when
// missing; empty when there is none.
std::u16string GetLocalAppDataFolder();
// The system fonts folder, "/usr/share/fonts/".
std::u16string GetSystemFontsFolder();
// The user's fonts folder ($XDG_DATA_HOME/fonts/, default ~/.local/share/fonts/); empty when the
// home folder is unknown.
std::u16string GetUserFontsFolder();
// "major.minor.patch.tweak" of this build; the product version is the same as the file version.
std::u16string GetModuleFileVersion(bool productVersion);
std::u16string GetComponentFileVersionText();

// ---- Whole files --------------------------------------------------------------------------------

// Replaces the block's contents by the file's bytes; the block is empty when the read fails.
// Only a regular file is read: a folder, FIFO, socket or device throws kErrOpenRead at once
// (the file is opened without blocking, so a FIFO without a writer never holds the caller).
void ReadFileToMemory(std::u16string_view path, CmvMemory& out);
// The file's length in bytes; -1 when it does not exist, cannot be opened or is not a file.
int64_t GetFileLength(std::u16string_view path);
// Writes the bytes as the whole new contents of the file, creating its folder first.
void WriteBinaryFile(std::u16string_view path, const void* data, size_t length);
// Appends the bytes to the file, creating the file and its folder when missing.
void AppendBinaryFile(std::u16string_view path, const void* data, size_t length);
// Replaces the file's contents by the bytes in one step: they are written to a new file beside
// it, which takes the file's name only once every byte is on disk, with the file's permission
// bits (a file made new is private to its owner). Readers see the old contents or the new ones;
// after a failure the file is as it was and nothing is left beside it. A link stays a link: its
// target is replaced. Throws the file error (kErrOpenWrite, kErrWrite) with the path.
void ReplaceFileContents(std::u16string_view path, const void* data, size_t length);

// A temporary file without a name (the system removes it when it is closed), made in the folder
// of a destination file (the folder is created when missing), so that output written in pieces
// lies on the destination's file system until it is joined into that file. Failures throw the
// file errors of the destination's path: kErrOpenWrite when the spool cannot be made,
// kErrWrite when writing fails.
class CmvSpoolFile {
public:
    explicit CmvSpoolFile(std::u16string_view destination);
    ~CmvSpoolFile();
    CmvSpoolFile(const CmvSpoolFile&) = delete;
    CmvSpoolFile& operator=(const CmvSpoolFile&) = delete;

    void Write(const void* data, size_t length);
    uint64_t size() const { return size_; }
    const std::u16string& destination() const { return destination_; }
    // Writes `head`, the spooled bytes and `tail` as the whole new contents of the destination;
    // when that fails the partial file is removed before the error is thrown.
    void SaveToDestination(std::string_view head, std::string_view tail);

private:
    std::u16string destination_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Reads a text file: FF FE is UTF-16LE (3), EF BB BF is UTF-8 (2), well-formed UTF-8 is 4,
// anything else the legacy code page (1). UTF-32 with its mark (FF FE 00 00, 00 00 FE FF) is
// decoded too and reported as 3. An empty file gives an empty text and encoding 0.
// Bytes that are not text in the legacy code page either throw kErrRead.
void ReadTextFile(std::u16string_view path, std::u16string& out, int* encoding = nullptr);
// Replaces the block's contents by the text in the encoding (any value other than 2, 3 and 4 is
// the legacy code page). An empty text gives an empty block. A negative length reads up to NUL.
void EncodeTextToMemory(const char16_t* text, int length, int encoding, CmvMemory& out);
// Writes the encoded text as the whole new contents of the file, creating its folder first. A
// text the legacy code page cannot hold throws kErrWrite before the file is touched.
void WriteTextFile(const char16_t* text, int length, int encoding, std::u16string_view path);

}  // namespace marvane
