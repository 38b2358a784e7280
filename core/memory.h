// Owned byte buffers on the C heap. Buffers move between these classes (and out to C API
// callers) by hand-over, so they are always malloc/realloc/free blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvane {

class CmvNonCopyable {
protected:
    CmvNonCopyable() = default;
    ~CmvNonCopyable() = default;

public:
    CmvNonCopyable(const CmvNonCopyable&) = delete;
    CmvNonCopyable& operator=(const CmvNonCopyable&) = delete;
};

// malloc / realloc that throw std::bad_alloc instead of returning null.
void* MallocOrThrow(size_t n);
void* ReallocOrThrow(void* p, size_t n);

// A plain block of bytes with its size.
class CmvMemory : public CmvNonCopyable {
public:
    CmvMemory() = default;
    explicit CmvMemory(int32_t size);
    virtual ~CmvMemory();

    // n > 0 resizes (contents kept up to the smaller size); n <= 0 frees.
    void SetSize(int32_t n);
    void Free();

    // Takes over `block` (a C-heap block of `n` bytes); the old buffer is freed.
    void Attach(void* block, int32_t n);
    // Hands the buffer to the caller: returns it and leaves this block empty.
    void* Detach(int32_t* size = nullptr);

    uint8_t* data() { return static_cast<uint8_t*>(buffer); }
    const uint8_t* data() const { return static_cast<const uint8_t*>(buffer); }

    // Callers read and take over these two fields directly (taking over sets them to null/0).
    int32_t size = 0;
    void* buffer = nullptr;
};

}  // namespace marvane
