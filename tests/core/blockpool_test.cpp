#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/blockpool.h"

using namespace marvane;

namespace {

bool Aligned(const void* p, size_t alignment) {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

}  // namespace

TEST(BlockPool, ClassesFitEverySizeAndAlignBlocks) {
    for (size_t bytes = 0; bytes <= kPoolLargestBlock; ++bytes) {
        const size_t c = BlockPool::ClassOf(bytes);
        ASSERT_LT(c, BlockPool::kClasses) << bytes;
        const size_t size = BlockPool::BlockSize(c);
        EXPECT_GE(size, bytes) << bytes;
        // The smallest class that holds the size.
        if (c > 0) {
            EXPECT_LT(BlockPool::BlockSize(c - 1), std::max<size_t>(bytes, 1)) << bytes;
        }
        // Blocks of 64 bytes and more are carved at multiples of 64 from 64-aligned slabs.
        EXPECT_EQ(size % (size >= 64 ? 64 : 16), 0u) << bytes;
    }
    BlockPool pool;
    BlockPool::Cache cache(pool);
    for (size_t bytes : {1, 24, 40, 64, 100, 200, 700, 2048}) {
        void* p = pool.Allocate(cache, bytes);
        EXPECT_TRUE(Aligned(p, bytes >= 64 ? 64 : 16)) << bytes;
        std::memset(p, 0xAB, bytes);
        pool.Free(cache, p, bytes);
    }
}

TEST(BlockPool, FreedBlocksAreReusedWithoutNewSlabs) {
    BlockPool pool;
    BlockPool::Cache cache(pool);
    // More than a cache keeps, so that batches go to the pool and come back.
    const size_t n = 5000;
    std::vector<void*> blocks;
    for (size_t i = 0; i < n; ++i) blocks.push_back(pool.Allocate(cache, 200));
    const std::set<void*> first(blocks.begin(), blocks.end());
    EXPECT_EQ(first.size(), n);  // no block handed out twice
    const size_t slabs = pool.SlabBytes();
    EXPECT_GE(slabs, n * 256);
    for (void* p : blocks) pool.Free(cache, p, 200);
    blocks.clear();
    for (size_t i = 0; i < n; ++i) blocks.push_back(pool.Allocate(cache, 256));
    EXPECT_EQ(pool.SlabBytes(), slabs);
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()), first);
    // Given back through another cache and without one, taken again through a third.
    {
        BlockPool::Cache other(pool);
        for (size_t i = 0; i < n / 2; ++i) pool.Free(other, blocks[i], 256);
    }
    for (size_t i = n / 2; i < n; ++i) pool.FreeShared(blocks[i], 256);
    BlockPool::Cache third(pool);
    std::set<void*> again;
    for (size_t i = 0; i < n; ++i) again.insert(pool.Allocate(third, 256));
    EXPECT_EQ(again, first);
    EXPECT_EQ(pool.SlabBytes(), slabs);
    for (void* p : again) pool.Free(third, p, 256);
}

// Blocks made on some threads and freed on others, as layouts are: none is handed out twice
// while it lives (each holds its maker's mark until it is freed), and the slabs stay within
// what the blocks alive at once need.
TEST(BlockPoolThreads, BlocksFreedOnOtherThreadsComeBack) {
    BlockPool pool;
    constexpr int kMakers = 3, kRounds = 400, kPerRound = 64;
    constexpr size_t kBytes = 448;
    std::vector<std::atomic<uint64_t*>> handoff(kMakers * kPerRound);
    for (auto& h : handoff) h.store(nullptr);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int m = 0; m < kMakers; ++m) {
        threads.emplace_back([&, m] {
            BlockPool::Cache cache(pool);
            for (int r = 0; r < kRounds; ++r) {
                for (int i = 0; i < kPerRound; ++i) {
                    std::atomic<uint64_t*>& slot = handoff[m * kPerRound + i];
                    while (slot.load(std::memory_order_acquire)) std::this_thread::yield();
                    auto* b = static_cast<uint64_t*>(pool.Allocate(cache, kBytes));
                    const uint64_t mark = (uint64_t(m) << 32) | uint64_t(r);
                    for (size_t w = 0; w < kBytes / 8; ++w) b[w] = mark;
                    slot.store(b, std::memory_order_release);
                }
            }
        });
    }
    // The freeing thread checks each block's marks before it gives it back.
    threads.emplace_back([&] {
        BlockPool::Cache cache(pool);
        int freed = 0;
        while (freed < kMakers * kRounds * kPerRound) {
            for (auto& slot : handoff) {
                uint64_t* b = slot.load(std::memory_order_acquire);
                if (!b) continue;
                for (size_t w = 1; w < kBytes / 8; ++w)
                    if (b[w] != b[0]) ++bad;
                slot.store(nullptr, std::memory_order_release);
                pool.Free(cache, b, kBytes);
                ++freed;
            }
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Live at once: a slot each, plus what the caches hold (34 MB made in all).
    EXPECT_LE(pool.SlabBytes(), 16 * BlockPool::kSlabBytes);
}

TEST(BlockPool, ProcessPoolServesContainersAndClasses) {
    struct alignas(64) Pooled : PoolAllocated {
        char bytes[100];
    };
    std::vector<Pooled*> objects;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(new Pooled);
        EXPECT_TRUE(Aligned(objects.back(), 64));
    }
    for (Pooled* p : objects) delete p;
    // A constructor that throws gives the block back (the leak check of the sanitizer build
    // sees one that does not), over-aligned or not.
    struct alignas(64) ThrowingAligned : PoolAllocated {
        ThrowingAligned() { throw std::runtime_error("made"); }
        char bytes[100];
    };
    struct Throwing : PoolAllocated {
        Throwing() { throw std::runtime_error("made"); }
        char bytes[100];
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(new ThrowingAligned, std::runtime_error);
        EXPECT_THROW(new Throwing, std::runtime_error);
    }
    std::vector<int, PoolAllocator<int>> numbers;
    for (int i = 0; i < 10000; ++i) numbers.push_back(i);  // past the largest block too
    EXPECT_EQ(numbers[9999], 9999);
    std::vector<int, PoolAllocator<int>> moved = std::move(numbers);
    EXPECT_EQ(moved.size(), 10000u);
}
