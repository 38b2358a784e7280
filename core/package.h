// Binary data package: one or more blocks of bytes laid end to end in one C-heap buffer, with the
// list of the blocks' lengths. Block i starts at the sum of the lengths of the blocks before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory.h"

namespace marvane {

class CmvBinDataPackage : public CmvMemory {
public:
    CmvBinDataPackage() = default;
    ~CmvBinDataPackage() override = default;

    // Copies n bytes to the end of the buffer as a new block. On failure the package keeps its
    // previous blocks.
    void AppendBlock(const void* data, int32_t n);
    // Frees the old contents and takes the C-heap buffer as one block of n bytes (also when n
    // is 0).
    void Attach(void* block, int32_t n);
    // As Attach, taking over the buffer of `memory`, which is left empty.
    void AttachMemory(CmvMemory& memory);
    // Hands the buffer to the caller (who frees it) and leaves an empty package.
    void* Detach(int32_t& size);
    // Frees the old contents, then takes the buffer with the given block lengths. When the
    // lengths do not add up to n, throws CmvException code 3 "DataBytes in
    // BinDataPackage::DirectAttach."; the package is then empty and the caller still owns the
    // buffer.
    void DirectAttach(void* block, int32_t n, const uint32_t* lengths, size_t count);
    // Frees the buffer and forgets the blocks.
    void Clear();

    int32_t GetItemCount() const { return static_cast<int32_t>(lengths_.size()); }
    // The length of block i; the caller checks 0 <= i < GetItemCount().
    uint32_t GetItemLength(int32_t i) const { return lengths_[static_cast<size_t>(i)]; }
    // The offset of block i: the sum of the lengths of blocks 0 to i - 1 (0 for i = 0); the
    // caller checks 0 <= i <= GetItemCount().
    uint32_t GetItemOffset(int32_t i) const;
    const std::vector<uint32_t>& lengths() const { return lengths_; }

    // ---- Output written straight to its file
    // A consumer that saves a single-block result as a local file may name that file before the
    // producer runs. A producer of a large single block may then write the file itself instead
    // of holding the bytes: the package stays empty and fileWritten says so. Clear forgets it.
    std::u16string targetFile;
    bool fileWritten = false;
    // Whether the package holds the result or the result is in the target file.
    bool HasResult() const { return size > 0 || fileWritten; }

private:
    std::vector<uint32_t> lengths_;
};

}  // namespace marvane
