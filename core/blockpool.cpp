// The block pool (see blockpool.h).
#include "core/blockpool.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace marvane {

namespace {

constexpr size_t kBlockSizes[BlockPool::kClasses] = {32,  48,  64,  128,  192,  256,
                                                     320, 384, 448, 512,  640,  768,
                                                     896, 1024, 1280, 1536, 1792, 2048};

// The class of each size in steps of 16 bytes: kClassOfStep[(bytes + 15) / 16].
struct ClassTable {
    uint8_t of[kPoolLargestBlock / 16 + 1];
    constexpr ClassTable() : of() {
        size_t c = 0;
        for (size_t step = 0; step <= kPoolLargestBlock / 16; ++step) {
            while (kBlockSizes[c] < step * 16) ++c;
            of[step] = static_cast<uint8_t>(c);
        }
    }
};
constexpr ClassTable kClassTable;

}  // namespace

struct BlockPool::Central {
    // The head block of a batch in the pool: its list and the next batch.
    struct BatchHead {
        FreeBlock* next;
        BatchHead* nextBatch;
        uint32_t count;
    };
    static_assert(sizeof(BatchHead) <= 32, "the smallest block holds a batch head");
    struct Class {
        std::mutex mutex;
        BatchHead* batches = nullptr;  // full or partial batches handed back
        char* bump = nullptr;          // the rest of the newest slab
        char* bumpEnd = nullptr;
    };
    Class classes[kClasses];
    mutable std::mutex slabMutex;
    std::vector<void*> slabs;

    // Under the class's lock: a new slab for the class's bump region.
    void NewSlab(Class& k) {
        void* slab = ::operator new(kSlabBytes, std::align_val_t{64});
        try {
            std::lock_guard<std::mutex> lock(slabMutex);
            slabs.push_back(slab);
        } catch (...) {
            ::operator delete(slab, std::align_val_t{64});
            throw;
        }
        k.bump = static_cast<char*>(slab);
        k.bumpEnd = k.bump + kSlabBytes;
    }

    // Under the class's lock: takes a batch into `out` (empty before); false when none.
    static bool TakeBatch(Class& k, FreeList& out) {
        BatchHead* head = k.batches;
        if (!head) return false;
        k.batches = head->nextBatch;
        out.head = reinterpret_cast<FreeBlock*>(head);
        out.count = head->count;
        return true;
    }
    static void PutBatch(Class& k, FreeList& list) noexcept {
        BatchHead* head = reinterpret_cast<BatchHead*>(list.head);
        head->count = list.count;
        head->nextBatch = k.batches;
        k.batches = head;
        list = FreeList();
    }
};

size_t BlockPool::ClassOf(size_t bytes) noexcept {
    return kClassTable.of[(bytes + 15) / 16];
}

size_t BlockPool::BlockSize(size_t sizeClass) noexcept {
    return kBlockSizes[sizeClass];
}

uint32_t BlockPool::BatchOf(size_t sizeClass) noexcept {
    const size_t n = 16384 / kBlockSizes[sizeClass];
    return static_cast<uint32_t>(n < 8 ? 8 : n > 64 ? 64 : n);
}

BlockPool::BlockPool() : central_(new Central) {}

BlockPool::~BlockPool() {
    for (void* slab : central_->slabs) ::operator delete(slab, std::align_val_t{64});
    delete central_;
}

void* BlockPool::Refill(Cache& cache, size_t c) {
    FreeList& list = cache.lists_[c];
    FreeList& spare = cache.spares_[c];
    if (spare.head) {
        list = spare;
        spare = FreeList();
    } else {
        Central::Class& k = central_->classes[c];
        std::lock_guard<std::mutex> lock(k.mutex);
        if (!Central::TakeBatch(k, list)) {
            // A batch carved from the slab (the blocks are touched first here, by the thread
            // that uses them).
            const size_t size = kBlockSizes[c];
            if (static_cast<size_t>(k.bumpEnd - k.bump) < size) central_->NewSlab(k);
            const uint32_t want = BatchOf(c);
            FreeBlock* head = nullptr;
            uint32_t n = 0;
            while (n < want && static_cast<size_t>(k.bumpEnd - k.bump) >= size) {
                FreeBlock* b = reinterpret_cast<FreeBlock*>(k.bump);
                k.bump += size;
                b->next = head;
                head = b;
                ++n;
            }
            list.head = head;
            list.count = n;
        }
    }
    FreeBlock* b = list.head;
    list.head = b->next;
    --list.count;
    if (list.head) __builtin_prefetch(list.head, 1, 3);
    return b;
}

void BlockPool::Overflow(Cache& cache, size_t c) noexcept {
    FreeList& list = cache.lists_[c];
    FreeList& spare = cache.spares_[c];
    if (spare.head) {
        Central::Class& k = central_->classes[c];
        std::lock_guard<std::mutex> lock(k.mutex);
        Central::PutBatch(k, spare);
    }
    spare = list;
    list = FreeList();
}

void BlockPool::Cache::Release() noexcept {
    for (size_t c = 0; c < kClasses; ++c) {
        if (!lists_[c].head && !spares_[c].head) continue;
        Central::Class& k = pool_.central_->classes[c];
        std::lock_guard<std::mutex> lock(k.mutex);
        if (lists_[c].head) Central::PutBatch(k, lists_[c]);
        if (spares_[c].head) Central::PutBatch(k, spares_[c]);
    }
}

void* BlockPool::AllocateShared(size_t bytes) {
    Cache one(*this);
    void* block = Allocate(one, bytes);
    return block;  // the rest of the batch goes back with `one`
}

void BlockPool::FreeShared(void* block, size_t bytes) noexcept {
    const size_t c = ClassOf(bytes);
    Central::Class& k = central_->classes[c];
    FreeList single;
    single.head = static_cast<FreeBlock*>(block);
    single.head->next = nullptr;
    single.count = 1;
    std::lock_guard<std::mutex> lock(k.mutex);
    Central::PutBatch(k, single);
}

size_t BlockPool::SlabBytes() const noexcept {
    std::lock_guard<std::mutex> lock(central_->slabMutex);
    return central_->slabs.size() * kSlabBytes;
}

// ---- The process-wide pool ----------------------------------------------------------------------

namespace {

// The bytes kept ahead of an aligned block: its whole size.
constexpr size_t kAlignedHead = 64;

// Whether an aligned block of `total` bytes is one of the pool's (else of operator new).
bool PooledAligned(size_t total) {
#if defined(__SANITIZE_ADDRESS__)
    (void)total;
    return false;
#else
    return total <= kPoolLargestBlock;
#endif
}

}  // namespace

void* PoolAllocateAligned(size_t bytes) {
    if (bytes > std::numeric_limits<size_t>::max() - kAlignedHead) throw std::bad_alloc();
    const size_t total = bytes + kAlignedHead;
    // Pool blocks of 64 bytes and more are aligned to 64.
    char* block = static_cast<char*>(PooledAligned(total)
                                         ? PoolAllocate(total)
                                         : ::operator new(total, std::align_val_t{64}));
    std::memcpy(block, &total, sizeof total);
    return block + kAlignedHead;
}

void PoolFreeAligned(void* object) noexcept {
    if (!object) return;
    char* block = static_cast<char*>(object) - kAlignedHead;
    size_t total = 0;
    std::memcpy(&total, block, sizeof total);
    if (PooledAligned(total))
        PoolFree(block, total);
    else
        ::operator delete(block, std::align_val_t{64});
}

#if defined(__SANITIZE_ADDRESS__)

void* PoolAllocate(size_t bytes) {
    return ::operator new(bytes);
}

void PoolFree(void* block, size_t bytes) noexcept {
    ::operator delete(block, bytes);
}

#else

namespace {

// Never destroyed: blocks may be given back by the destructors of static objects.
BlockPool& ProcessPool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

struct CacheOwner;
// The thread's cache once made; null before and after the thread's end (then `t_cacheGone`).
thread_local BlockPool::Cache* t_cache = nullptr;
thread_local bool t_cacheGone = false;

struct CacheOwner {
    BlockPool::Cache cache{ProcessPool()};
    ~CacheOwner() {
        t_cache = nullptr;
        t_cacheGone = true;
    }
};

BlockPool::Cache* MakeThreadCache() {
    if (t_cacheGone) return nullptr;
    static thread_local CacheOwner owner;
    t_cache = &owner.cache;
    return t_cache;
}

}  // namespace

void* PoolAllocate(size_t bytes) {
    if (bytes > kPoolLargestBlock) return ::operator new(bytes);
    BlockPool::Cache* cache = t_cache;
    if (!cache && !(cache = MakeThreadCache())) return ProcessPool().AllocateShared(bytes);
    return ProcessPool().Allocate(*cache, bytes);
}

void PoolFree(void* block, size_t bytes) noexcept {
    if (!block) return;
    if (bytes > kPoolLargestBlock) {
        ::operator delete(block, bytes);
        return;
    }
    BlockPool::Cache* cache = t_cache;
    if (!cache && !(cache = t_cacheGone ? nullptr : MakeThreadCache())) {
        ProcessPool().FreeShared(block, bytes);
        return;
    }
    ProcessPool().Free(*cache, block, bytes);
}

#endif

}  // namespace marvane
