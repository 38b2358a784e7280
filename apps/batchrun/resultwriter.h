// The result writer of the batches: writes an export result to its file (or, with writing
// switched off, only reports its size) and prints one result line.
// Failures: a file that cannot be written gives an "error occured" line and a "failed" result
// line, never an exception; Write says whether everything succeeded.
#pragma once

#include <string>

#include "textio.h"

namespace vxbatch {

class ResultWriter {
public:
    // On: results are written to their files. Changed only while no batch thread runs.
    bool writeFiles = true;
    // Not empty: the folder every output path must lie below (by its normalised text); a path
    // outside it is refused with a "failed" result line and nothing written.
    std::u16string folder;

    // `result` is null when the export failed. True when the export succeeded and its file (with
    // writing on) was written.
    bool Write(const ExportBlocks* result, const std::u16string& templatePath,
               const std::u16string& outPath, const std::string& label) const;
};

// The dots that stand for a result's size when it is not written: one for each whole 256 bytes,
// a line end after every 64th.
std::string SizeDots(size_t bytes);

}  // namespace vxbatch
