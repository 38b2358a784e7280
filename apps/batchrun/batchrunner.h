// The batch actions of vxbatchrun: every template of the batch list through the export variants,
// in one thread or many, once or looped until ESC (or the end of the input).
// Failures: a template that does not load, an export that fails or a file that cannot be written
// gives its line and counts as failed; the batch goes on with the next item.
#pragma once

#include <string>

#include "listreader.h"
#include "textio.h"
#include "vexil/vxsrvlib.h"

namespace vxbatch {

struct BatchSetup {
    std::u16string templateFolder;  // samples folder + "Reports/"
    std::u16string dataFolder;      // samples folder + "Data/"
    std::u16string autoFolder;      // output folder + "auto/"
    BatchList list;
};

// The blocks of an export result as the library holds them (valid until the report's next
// export).
ExportBlocks ResultBlocks(VXBinaryObjectHandle result);

// After a failed load: prints "Reason: " and the library's reason, the last message record of
// the calling thread, so that the user need not open the log (nothing when there is none).
void PrintLibraryReason();

// True for the actions RunBatchAction runs.
bool IsBatchAction(const std::string& action);

// Runs the batch action ("-a", "-b", "-m", "-ma", "-loop", "-loop2"); true when every load,
// export and write succeeded.
bool RunBatchAction(const std::string& action, const BatchSetup& setup);

}  // namespace vxbatch
