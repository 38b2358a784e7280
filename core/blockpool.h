// Small blocks for the objects an export makes and drops by the hundred thousand (text layouts,
// their layout objects, glyph runs and paragraph ranges): blocks of a few size classes carved
// from 64 KB slabs and kept for reuse, so that making and dropping them costs a list push and pop
// whatever the program's allocator is, and a block freed on another thread than the one that made
// it (a layout made on a page-playing thread, deleted on a preparing one) takes no allocator lock.
//
// Each thread keeps its own free blocks of each class (a list and one spare batch); a thread
// with more than that hands a batch to the pool, one with none takes a batch from it, both under
// the class's lock, which a thread thus takes once for some dozens of blocks. Slabs are never
// given back while the process lives: the pool keeps what the most blocks live at once took.
//
// PoolAllocate/PoolFree are the process-wide pool with a cache for each thread (a thread's cache
// goes to the pool when the thread ends); in a build with AddressSanitizer they are operator new
// and delete, so that the sanitizer sees every block. BlockPool is the pool itself, with caches
// a caller holds (its test).
//
// Failures: PoolAllocate and BlockPool::Allocate throw std::bad_alloc when no slab can be had.
// Sizes above kPoolLargestBlock go to operator new and delete. Blocks of 64 bytes and more are
// aligned to 64 bytes, smaller ones to 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace marvane {

inline constexpr size_t kPoolLargestBlock = 2048;

class BlockPool {
public:
    static constexpr size_t kClasses = 18;
    static constexpr size_t kSlabBytes = size_t{64} << 10;

    struct FreeBlock {
        FreeBlock* next;
    };
    struct FreeList {
        FreeBlock* head = nullptr;
        uint32_t count = 0;
    };
    // A thread's free blocks, handed to the pool by Release (and by the destructor).
    class Cache {
    public:
        explicit Cache(BlockPool& pool) : pool_(pool) {}
        ~Cache() { Release(); }
        Cache(const Cache&) = delete;
        Cache& operator=(const Cache&) = delete;
        // Hands every free block this cache holds to the pool.
        void Release() noexcept;

    private:
        friend class BlockPool;
        BlockPool& pool_;
        FreeList lists_[kClasses];
        FreeList spares_[kClasses];
    };

    BlockPool();
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The class of a size (1..kPoolLargestBlock) and the block size of a class.
    static size_t ClassOf(size_t bytes) noexcept;
    static size_t BlockSize(size_t sizeClass) noexcept;

    // A block of `bytes` (at most kPoolLargestBlock) through `cache`; given back through any
    // cache of this pool, with the same size.
    void* Allocate(Cache& cache, size_t bytes) {
        const size_t c = ClassOf(bytes);
        FreeList& list = cache.lists_[c];
        if (FreeBlock* b = list.head) {
            list.head = b->next;
            --list.count;
            // The next block was most likely freed on another thread (a layout made here and
            // deleted after its page was played): its line is fetched for writing now, while
            // this block is used, rather than missed at the next allocation.
            if (list.head) __builtin_prefetch(list.head, 1, 3);
            return b;
        }
        return Refill(cache, c);
    }
    void Free(Cache& cache, void* block, size_t bytes) noexcept {
        const size_t c = ClassOf(bytes);
        FreeList& list = cache.lists_[c];
        FreeBlock* b = static_cast<FreeBlock*>(block);
        b->next = list.head;
        list.head = b;
        if (++list.count >= BatchOf(c)) Overflow(cache, c);
    }
    // A block and its return without a cache, under the class's lock.
    void* AllocateShared(size_t bytes);
    void FreeShared(void* block, size_t bytes) noexcept;

    // The bytes of the slabs taken so far.
    size_t SlabBytes() const noexcept;

    // Blocks moved between a cache and the pool at a time.
    static uint32_t BatchOf(size_t sizeClass) noexcept;

private:
    struct Central;
    void* Refill(Cache& cache, size_t sizeClass);
    void Overflow(Cache& cache, size_t sizeClass) noexcept;
    Central* central_;
};

// The process-wide pool (see the header comment).
void* PoolAllocate(size_t bytes);
void PoolFree(void* block, size_t bytes) noexcept;
// A block aligned to 64 bytes that keeps its size 64 bytes ahead of itself, so that it is given
// back without one: the deallocation of an over-aligned object that its constructor's exception
// calls is given no size.
void* PoolAllocateAligned(size_t bytes);
void PoolFreeAligned(void* block) noexcept;

// A standard allocator on the process-wide pool: for the containers of pooled objects.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(PoolAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { PoolFree(p, n * sizeof(T)); }
    friend bool operator==(const PoolAllocator&, const PoolAllocator&) noexcept { return true; }
    friend bool operator!=(const PoolAllocator&, const PoolAllocator&) noexcept { return false; }
};

// A UTF-16 string whose longer texts are blocks of the process-wide pool.
using PoolU16String =
    std::basic_string<char16_t, std::char_traits<char16_t>, PoolAllocator<char16_t>>;

// A base whose objects (and those of its derived classes, when its destructor is virtual) are
// blocks of the process-wide pool.
struct PoolAllocated {
    static void* operator new(size_t bytes) { return PoolAllocate(bytes); }
    static void* operator new(size_t bytes, std::align_val_t align) {
        if (static_cast<size_t>(align) > 64) throw std::bad_alloc();
        return PoolAllocateAligned(bytes);
    }
    static void operator delete(void* block, size_t bytes) noexcept { PoolFree(block, bytes); }
    // An over-aligned object's (the one form its constructor's failure calls too).
    static void operator delete(void* block, std::align_val_t) noexcept {
        PoolFreeAligned(block);
    }
};

}  // namespace marvane
