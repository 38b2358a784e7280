#include "core/package.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "core/exceptions.h"

namespace marvane {

void CmvBinDataPackage::AppendBlock(const void* data, int32_t n) {
    if (n < 0 || (n > 0 && !data))
        throw CmvException(kErrArgument, u"CmvBinDataPackage::AppendBlock");
    if (static_cast<int64_t>(size) + n > INT32_MAX) throw std::bad_alloc();
    // Room for the new length first, so that nothing can fail after the buffer has grown.
    ReserveRoom(lengths_);
    if (n > 0) {
        // a block copied from this package's own buffer moves with it
        const uint8_t* src = static_cast<const uint8_t*>(data);
        const std::less<const uint8_t*> before;
        const bool own = buffer && !before(src, this->data()) && before(src, this->data() + size);
        const ptrdiff_t offset = own ? src - this->data() : 0;
        const int32_t old = size;
        SetSize(old + n);
        std::memcpy(this->data() + old, own ? this->data() + offset : src, static_cast<size_t>(n));
    }
    lengths_.push_back(static_cast<uint32_t>(n));
}

void CmvBinDataPackage::Attach(void* block, int32_t n) {
    if (n < 0 || (n > 0 && !block)) throw CmvException(kErrArgument, u"CmvBinDataPackage::Attach");
    lengths_.reserve(1);
    if (block && block == buffer)
        CmvMemory::Detach(nullptr);  // our own buffer, kept as one block
    else
        Free();
    lengths_.clear();
    CmvMemory::Attach(block, n);
    lengths_.push_back(static_cast<uint32_t>(n));
}

void CmvBinDataPackage::AttachMemory(CmvMemory& memory) {
    if (&memory == this) return;
    int32_t n = 0;
    void* block = memory.CmvMemory::Detach(&n);
    try {
        Attach(block, n);
    } catch (...) {
        memory.CmvMemory::Attach(block, n);  // nothing was taken over
        throw;
    }
}

void* CmvBinDataPackage::Detach(int32_t& outSize) {
    lengths_.clear();
    return CmvMemory::Detach(&outSize);
}

void CmvBinDataPackage::DirectAttach(void* block, int32_t n, const uint32_t* lengths,
                                     size_t count) {
    if (block && block == buffer) CmvMemory::Detach(nullptr);  // not freed: the caller passes it
    Clear();
    // Summed wide, so that lengths cannot wrap around to the buffer size.
    uint64_t total = 0;
    for (size_t i = 0; lengths && i < count; ++i) total += lengths[i];
    if (n < 0 || (n > 0 && !block) || (count > 0 && !lengths) || total != static_cast<uint64_t>(n))
        throw CmvException(kErrArgument, u"DataBytes in BinDataPackage::DirectAttach.");
    lengths_.assign(lengths, lengths + count);
    CmvMemory::Attach(block, n);
}

void CmvBinDataPackage::Clear() {
    lengths_.clear();
    fileWritten = false;
    Free();
}

uint32_t CmvBinDataPackage::GetItemOffset(int32_t i) const {
    uint32_t offset = 0;
    for (int32_t k = 0; k < i && static_cast<size_t>(k) < lengths_.size(); ++k)
        offset += lengths_[static_cast<size_t>(k)];
    return offset;
}

}  // namespace marvane
