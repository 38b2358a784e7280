// Owned byte buffers on the C heap. Buffers move between these classes (and out to C API
// callers) by hand-over, so they are always malloc/realloc/free blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace marvane {

class CmvNonCopyable {
protected:
    CmvNonCopyable() = default;
    ~CmvNonCopyable() = default;

public:
    CmvNonCopyable(const CmvNonCopyable&) = delete;
    CmvNonCopyable& operator=(const CmvNonCopyable&) = delete;
};

// Makes room for `n` more elements of a vector, so that appending them cannot fail: the exact
// size while the vector is small (many small ones then take no more than they hold), growing
// the capacity geometrically from 16 elements on. Growing a vector this way copies each element
// O(1) times on average, where reserving the exact size at every append copies them all each
// time.
template <class Vector>
void ReserveRoom(Vector& v, size_t n = 1) {
    if (v.capacity() - v.size() >= n) return;
    const size_t grown = v.capacity() < 16 ? 0 : v.capacity() * 2;
    v.reserve(v.size() + n > grown ? v.size() + n : grown);
}

// malloc / realloc that throw std::bad_alloc instead of returning null.
void* MallocOrThrow(size_t n);
void* ReallocOrThrow(void* p, size_t n);

// The largest block a CmvMemory can hold.
inline constexpr int64_t kMaxMemoryBlock = INT32_MAX;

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
    // Replaces the contents by the bytes of the file; unchanged when the file cannot be read
    // (the file failure is thrown).
    void LoadFromFile(std::u16string_view path);

    uint8_t* data() { return static_cast<uint8_t*>(buffer); }
    const uint8_t* data() const { return static_cast<const uint8_t*>(buffer); }

    // Callers read and take over these two fields directly (taking over sets them to null/0).
    int32_t size = 0;
    void* buffer = nullptr;
};

// A growable byte stream with a read/write position. Grows by at least 10,240 bytes at a time.
class CmvMemoryStream : public CmvNonCopyable {
public:
    CmvMemoryStream() = default;
    virtual ~CmvMemoryStream();

    // Adds max(n, 10240) bytes to the capacity.
    void Grow(int32_t n);
    void Write(const void* data, int32_t n) {
        if (n > 0 && n <= capacity_ - position_) {
            std::memmove(buffer_ + position_, data, static_cast<size_t>(n));
            position_ += n;
            if (position_ > size_) size_ = position_;
            return;
        }
        WriteGrowing(data, n);
    }
    // Room for n bytes (n above 0) at the position, the capacity grown as Write grows it: the
    // caller fills in its bytes there and Commit takes them, which writes them without a copy.
    uint8_t* Room(int32_t n) {
        if (n > capacity_ - position_) GrowForWrite(n);
        return buffer_ + position_;
    }
    // Takes the first n bytes of the last Room (n at most its size) as Write would.
    void Commit(int32_t n) {
        position_ += n;
        if (position_ > size_) size_ = position_;
    }
    void WriteByte(uint8_t byte);
    void WriteString(const std::string& s) { Write(s.data(), static_cast<int32_t>(s.size())); }
    void WriteText(const char* text);
    // Throws CmvException code 3 "CmvMemoryStream::Read" when fewer than n bytes are left.
    void Read(void* dest, int32_t n);
    uint8_t ReadByte();
    // Copies what is available (at most n bytes); returns the count.
    int32_t ReadSome(void* dest, int32_t n);
    // origin 0 start, 1 current, 2 end; other origins return false. A seek past the end makes
    // the gap part of the stream, filled with zero bytes.
    bool Seek(int32_t offset, int origin);
    void Attach(void* block, int32_t n);
    void Detach();
    void Free();
    // Hands the buffer (shrunk to the size) to the caller and leaves the stream empty.
    void* ReleaseBuffer(int32_t& size);
    // Exchanges the contents, room and positions of the two streams.
    void Swap(CmvMemoryStream& other) noexcept {
        std::swap(buffer_, other.buffer_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(position_, other.position_);
    }
    void DetachToMemory(CmvMemory& memory);
    // Replaces the contents by the bytes of the file (a UTF-8 path): capacity and size are the
    // file's length, position 0. Unchanged when the file cannot be read.
    void LoadFileUtf8Path(const char* path);

    uint8_t* data() { return buffer_; }
    const uint8_t* data() const { return buffer_; }
    int32_t capacity() const { return capacity_; }
    int32_t size() const { return size_; }
    int32_t position() const { return position_; }

private:
    // Write when the bytes do not fit the capacity (or n is 0 or less).
    void WriteGrowing(const void* data, int32_t n);
    // Room's growth: as WriteGrowing grows for n bytes.
    void GrowForWrite(int32_t n);

    uint8_t* buffer_ = nullptr;
    int32_t capacity_ = 0;
    int32_t size_ = 0;
    int32_t position_ = 0;
};

}  // namespace marvane
