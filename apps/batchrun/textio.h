// vxbatchrun's text and file helpers: conversions between UTF-16 and the console's code set,
// console lines, text files in any of their four encodings and the writing of export results.
// Failures: the readers and writers throw std::runtime_error with the path and the reason; the
// conversions replace what the target cannot hold with '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vxbatch {

// A console or argument text of the locale to UTF-16, and back.
std::u16string FromConsole(const std::string& text);
std::string ToConsole(const std::u16string& text);
std::string ToConsole(const char16_t* text);
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
// Paths handed to the system are UTF-8.
std::filesystem::path ToPath(const std::u16string& text);

// Prints one console text with a single write, so that lines of different threads never mix.
void Print(std::string_view text);
// Where Print sends its texts; null restores the standard output. Set only while no other
// thread prints.
void SetPrintSink(std::function<void(std::string_view)> sink);

// A text file's content in UTF-16, ended by a null unit.
class FileText {
public:
    FileText();
    ~FileText();
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    const char16_t* c_str() const;
    // Reads a file in UTF-8 (with or without byte-order mark) or UTF-16 or UTF-32 with its
    // byte-order mark; throws when it cannot be read.
    void Read(const std::u16string& path);

private:
    // Decodes a UTF-8 file of `size` bytes (with or without byte-order mark) as it reads it;
    // false, with nothing kept, when it is not UTF-8 or cannot be read.
    bool ReadUtf8InBlocks(int fd, size_t size);

    struct Mapped;
    Mapped* mapped_;
    char16_t* units_ = nullptr;
    std::u16string text_;
};

// Writes the bytes, creating missing folders. The bytes go to a temporary file beside the target
// that is then renamed over it, so that a reader (or another writer of the same path) sees either
// the old file or the whole new one. Throws with the path and the reason on failure.
void WriteBinaryFile(const std::u16string& path, const unsigned char* bytes, size_t count);

// Writes a file as WriteBinaryFile does, through `write`, which is given the name of the new empty
// file to fill (the library's own file writing, which streams a large document to the file) and
// says whether it did. False, with no file left, when it did not; throws as WriteBinaryFile does.
bool WriteFileThrough(const std::u16string& path,
                      const std::function<bool(const std::u16string& name)>& write);

// The file of block `index` of an export result: the output path for the first block, then the
// path with "_" and the index before its extension (out.png, out_1.png, out_2.png; a name
// without extension gets the suffix at its end).
std::u16string BlockPath(const std::u16string& path, int32_t index);

// The bytes of an export result: one block, or several (the pages of an image export).
struct ExportBlocks {
    std::vector<std::pair<const unsigned char*, size_t>> blocks;
    size_t dataSize = 0;  // all the blocks' bytes
};

// Writes an export result: one block to the output path as given, each of several blocks to its
// own file named by BlockPath. Throws as WriteBinaryFile does.
void WriteExportFiles(const std::u16string& path, const ExportBlocks& result);

}  // namespace vxbatch
