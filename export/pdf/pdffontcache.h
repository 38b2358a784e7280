// The font cache shared by every PDF document of the process.
#pragma once

#include <mutex>

#include "core/memory.h"

namespace marvane {

// Holds what parsing fonts costs (font definitions by face, encoders by encoding name) for the
// life of the process, shared by all documents and threads under one recursive lock. A document
// needs one to be created; the font tables join it with font embedding.
class CpdfFontCache : public CmvNonCopyable {
public:
    CpdfFontCache() = default;

    std::recursive_mutex& lock() { return lock_; }

private:
    std::recursive_mutex lock_;
};

}  // namespace marvane
