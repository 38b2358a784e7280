// The result writer (see resultwriter.h).
#include "resultwriter.h"

#include <exception>

#include "listreader.h"

namespace vxbatch {

std::string SizeDots(size_t bytes) {
    const size_t dots = bytes / 256;
    std::string out;
    out.reserve(dots + dots / 64);
    // Counting from 1 puts the line end after dots 64, 128 and so on: 16640 bytes give 65 dots, a
    // full row and one more. Below 256 bytes the text is empty.
    for (size_t i = 1; i <= dots; ++i) {
        out.push_back('.');
        if (i % 64 == 0) out.push_back('\n');
    }
    return out;
}

bool ResultWriter::Write(const ExportBlocks* result, const std::u16string& templatePath,
                         const std::u16string& outPath, const std::string& label) const {
    const std::string head = "Export " + label + " '" + ToConsole(templatePath) + "'";
    // With writing off `outPath` isn't used, so the folder check doesn't apply.
    if (!writeFiles) {
        if (!result) {
            Print(head + " failed.\n");
            return false;
        }
        Print(head + " SkipWriteToFile succeeded.\nData Size is " +
              std::to_string(result->dataSize) +
              " bytes, In order to avoid frequent writing to disk, the data is not written to "
              "the file.\n" +
              SizeDots(result->dataSize));
        return true;
    }
    // A null result skips both branches below and goes straight to the "failed" line.
    bool ok = result != nullptr;
    if (ok && !folder.empty() && !IsBelowFolder(folder, outPath)) {
        Print("error occured, msg:the output path is not below the output folder '" +
              ToConsole(folder) + "'\n");
        ok = false;
    } else if (result) {
        // Caught here so that a failed write becomes a false return and the caller can go on with
        // its next export.
        try {
            WriteExportFiles(outPath, *result);
        } catch (const std::exception& e) {
            Print(std::string("error occured, msg:") + e.what() + "\n");
            ok = false;
        }
    }
    Print(head + " to '" + ToConsole(outPath) + "' " + (ok ? "succeeded" : "failed") + ".\n");
    return ok;
}

}  // namespace vxbatch
