/*
 * Provides owned memory blocks and a growable byte stream, both built on malloc, realloc and free.
 * Blocks move between the two classes and their callers by Attach and Detach without copying, so
 * an attached block must come from the malloc family and a detached one must be released with
 * std::free. The stream keeps 0 <= position_ <= size_ <= capacity_: writes overwrite at the
 * position and extend the size only when they pass it. Sizes are int32_t, so sums are formed in 64
 * bits before they are compared with a limit.
 */
#include "core/memory.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"

namespace marvane {

void* MallocOrThrow(size_t n) {
    // malloc(0) may return null, so at least one byte is requested and null can only mean failure.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* ReallocOrThrow(void* p, size_t n) {
    void* q = p ? std::realloc(p, n ? n : 1) : std::malloc(n ? n : 1);
    // A failed realloc leaves the old block intact, and the caller still owns it.
    if (!q) throw std::bad_alloc();
    return q;
}

// A zero or negative size still allocates, giving a non-null buffer of size 0, whereas Free leaves
// a null one.
CmvMemory::CmvMemory(int32_t n) {
    buffer = MallocOrThrow(n > 0 ? static_cast<size_t>(n) : 0);
    size = n > 0 ? n : 0;
}

CmvMemory::~CmvMemory() {
    std::free(buffer);
}

void CmvMemory::SetSize(int32_t n) {
    if (n <= 0) {
        Free();
        return;
    }
    // If this throws, buffer and size keep their old values. Bytes added by growth are
    // uninitialised.
    buffer = ReallocOrThrow(buffer, static_cast<size_t>(n));
    size = n;
}

void CmvMemory::Free() {
    std::free(buffer);
    buffer = nullptr;
    size = 0;
}

void CmvMemory::Attach(void* block, int32_t n) {
    // Attaching the block already held only changes its size; freeing it would leave a dangling
    // pointer.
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

void CmvMemory::LoadFromFile(std::u16string_view path) {
    // Reads into a temporary, so the present content stays when reading throws.
    CmvMemory file;
    ReadFileToMemory(path, file);
    int32_t n = 0;
    void* p = file.Detach(&n);
    Attach(p, n);
}

}  // namespace marvane

namespace marvane {

CmvMemoryStream::~CmvMemoryStream() {
    std::free(buffer_);
}

void CmvMemoryStream::Grow(int32_t n) {
    // Adds at least 10240 bytes: a capacity of 0 with n = 100 becomes 10240. At the INT32_MAX cap
    // the growth can be smaller than n, so callers check the final position first.
    int64_t add = n > 10240 ? n : 10240;
    int64_t cap = static_cast<int64_t>(capacity_) + add;
    if (cap > INT32_MAX) {
        if (capacity_ == INT32_MAX) throw std::bad_alloc();
        cap = INT32_MAX;
    }
    buffer_ = static_cast<uint8_t*>(ReallocOrThrow(buffer_, static_cast<size_t>(cap)));
    capacity_ = static_cast<int32_t>(cap);
    if (size_ > capacity_) size_ = capacity_;
    if (position_ > size_) position_ = size_;
}

void CmvMemoryStream::GrowForWrite(int32_t n) {
    // Checked in 64 bits, so the int sum below cannot overflow.
    if (static_cast<int64_t>(position_) + n > INT32_MAX) throw std::bad_alloc();
    // Doubling, as WriteByte does: a document written in many small pieces then moves its
    // bytes about once in all (growing by a quarter moved them four times, each time into
    // fresh pages); the room not written yet takes no memory.
    if (position_ + n > capacity_) Grow(n > capacity_ ? n : capacity_);
}

// Accepts data that lies in the stream's own buffer: its offset is noted before growing, because
// realloc may move the block and leave the old pointer invalid.
void CmvMemoryStream::WriteGrowing(const void* data, int32_t n) {
    if (n <= 0) return;
    if (static_cast<int64_t>(position_) + n > INT32_MAX) throw std::bad_alloc();
    if (position_ + n > capacity_) {
        // bytes of this stream's own buffer move with it when it grows
        const uint8_t* src = static_cast<const uint8_t*>(data);
        const bool own = buffer_ && src >= buffer_ && src < buffer_ + capacity_;
        const ptrdiff_t offset = own ? src - buffer_ : 0;
        GrowForWrite(n);
        if (own) data = buffer_ + offset;
    }
    // memmove, because a source in the same buffer may overlap the destination.
    std::memmove(buffer_ + position_, data, static_cast<size_t>(n));
    position_ += n;
    if (position_ > size_) size_ = position_;
}

void CmvMemoryStream::WriteByte(uint8_t byte) {
    // Doubles the capacity; the 256 is raised to 10240 by Grow, so single bytes take it from 0 to
    // 10240, 20480 and 40960.
    if (position_ >= capacity_) Grow(capacity_ > 256 ? capacity_ : 256);
    buffer_[position_++] = byte;
    if (position_ > size_) size_ = position_;
}

void CmvMemoryStream::WriteText(const char* text) {
    if (text) Write(text, static_cast<int32_t>(std::strlen(text)));
}

void CmvMemoryStream::Read(void* dest, int32_t n) {
    // All or nothing: a request beyond the end throws before anything is copied or the position
    // moves. ReadSome returns what is left instead.
    if (n < 0 || static_cast<int64_t>(position_) + n > size_)
        throw CmvException(kErrArgument, u"CmvMemoryStream::Read");
    if (n) std::memcpy(dest, buffer_ + position_, static_cast<size_t>(n));
    position_ += n;
}

uint8_t CmvMemoryStream::ReadByte() {
    if (position_ >= size_) throw CmvException(kErrArgument, u"CmvMemoryStream::ReadByte");
    return buffer_[position_++];
}

int32_t CmvMemoryStream::ReadSome(void* dest, int32_t n) {
    int32_t avail = size_ - position_;
    int32_t k = n < avail ? n : avail;
    if (k <= 0) return 0;
    std::memcpy(dest, buffer_ + position_, static_cast<size_t>(k));
    position_ += k;
    return k;
}

// Origins 0, 1 and 2 count from the start, the position and the end. A target before the start
// becomes 0, and one past the end lengthens the stream: at size 10, Seek(5, 2) gives size and
// position 15.
bool CmvMemoryStream::Seek(int32_t offset, int origin) {
    int64_t target;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = static_cast<int64_t>(position_) + offset;
            break;
        case 2:
            target = static_cast<int64_t>(size_) + offset;
            break;
        default:
            return false;
    }
    if (target < 0) target = 0;
    if (target > INT32_MAX) target = INT32_MAX;
    int32_t t = static_cast<int32_t>(target);
    if (t > capacity_) Grow(t - capacity_);
    if (t > size_) {
        // never expose uninitialised bytes: the gap reads as zeros
        std::memset(buffer_ + size_, 0, static_cast<size_t>(t - size_));
        size_ = t;
    }
    position_ = t;
    return true;
}

// Takes ownership of the block, treats all n bytes as content and puts the position at the start.
void CmvMemoryStream::Attach(void* block, int32_t n) {
    if (block != buffer_) std::free(buffer_);
    buffer_ = static_cast<uint8_t*>(block);
    capacity_ = size_ = block ? n : 0;
    position_ = 0;
}

// Forgets the buffer without freeing it, so the caller must already hold the pointer.
void CmvMemoryStream::Detach() {
    buffer_ = nullptr;
    capacity_ = size_ = position_ = 0;
}

void CmvMemoryStream::Free() {
    std::free(buffer_);
    Detach();
}

void* CmvMemoryStream::ReleaseBuffer(int32_t& outSize) {
    uint8_t* p = buffer_;
    int32_t n = size_;
    int32_t cap = capacity_;
    // The stream is emptied first, so it holds no pointer to the block if the shrinking below
    // throws.
    Detach();
    outSize = 0;
    if (n == 0) {
        std::free(p);
        return nullptr;
    }
    // Cuts the spare room off: capacity 10240 with size 300 returns a 300-byte block.
    if (cap > n) {
        void* q = std::realloc(p, static_cast<size_t>(n));
        if (!q) {
            std::free(p);
            throw std::bad_alloc();
        }
        p = static_cast<uint8_t*>(q);
    }
    outSize = n;
    return p;
}

void CmvMemoryStream::DetachToMemory(CmvMemory& memory) {
    int32_t n = 0;
    void* p = ReleaseBuffer(n);
    // An empty stream leaves the memory with a null buffer and size 0.
    memory.Attach(p, n);
}

void CmvMemoryStream::LoadFileUtf8Path(const char* path) {
    // The file is read completely before Attach replaces the stream's content.
    CmvMemory file;
    ReadFileToMemory(Utf8ToUtf16(path), file);
    int32_t n = 0;
    void* p = file.Detach(&n);
    Attach(p, n);
}

}  // namespace marvane
