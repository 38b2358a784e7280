#include "core/memory.h"

#include <cstdlib>
#include <new>


namespace marvane {

void* MallocOrThrow(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* ReallocOrThrow(void* p, size_t n) {
    void* q = p ? std::realloc(p, n ? n : 1) : std::malloc(n ? n : 1);
    if (!q) throw std::bad_alloc();
    return q;
}

CmvMemory::CmvMemory(int32_t n) {
    buffer = MallocOrThrow(n > 0 ? static_cast<size_t>(n) : 0);
    size = n > 0 ? n : 0;
}

CmvMemory::~CmvMemory() { std::free(buffer); }

void CmvMemory::SetSize(int32_t n) {
    if (n <= 0) {
        Free();
        return;
    }
    buffer = ReallocOrThrow(buffer, static_cast<size_t>(n));
    size = n;
}

void CmvMemory::Free() {
    std::free(buffer);
    buffer = nullptr;
    size = 0;
}

void CmvMemory::Attach(void* block, int32_t n) {
    if (block == buffer) {
        size = n;
        return;
    }
    std::free(buffer);
    buffer = block;
    size = block ? n : 0;
}

void* CmvMemory::Detach(int32_t* outSize) {
    void* p = buffer;
    if (outSize) *outSize = size;
    buffer = nullptr;
    size = 0;
    return p;
}

}  // namespace marvane
