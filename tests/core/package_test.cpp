#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/exceptions.h"
#include "core/package.h"
#include "core_test_util.h"

using namespace marvane;

namespace {
void* Block(const char* bytes, size_t n) {
    void* p = std::malloc(n ? n : 1);
    std::memcpy(p, bytes, n);
    return p;
}
}  // namespace

TEST(BinDataPackage, AppendBlocks) {
    CmvBinDataPackage pack;
    EXPECT_EQ(pack.GetItemCount(), 0);
    pack.AppendBlock("abc", 3);
    pack.AppendBlock(nullptr, 0);
    pack.AppendBlock("defgh", 5);
    ASSERT_EQ(pack.GetItemCount(), 3);
    EXPECT_EQ(pack.size, 8);
    const uint32_t offsets[] = {0, 3, 3, 8};
    const uint32_t lengths[] = {3, 0, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pack.GetItemOffset(i), offsets[i]) << i;
        EXPECT_EQ(pack.GetItemLength(i), lengths[i]) << i;
    }
    EXPECT_EQ(pack.GetItemOffset(3), offsets[3]);
    EXPECT_EQ(std::memcmp(pack.buffer, "abcdefgh", 8), 0);
    // a block copied from the package itself
    pack.AppendBlock(pack.data() + 3, 5);
    EXPECT_EQ(std::memcmp(pack.buffer, "abcdefghdefgh", 13), 0);
    vxtest::ExpectCmvException([&] { pack.AppendBlock("x", -1); }, kErrArgument,
                               u"CmvBinDataPackage::AppendBlock");
    EXPECT_EQ(pack.GetItemCount(), 4);
}

TEST(BinDataPackage, AttachAndDetach) {
    CmvBinDataPackage pack;
    pack.AppendBlock("old", 3);
    pack.Attach(nullptr, 0);  // a buffer of 0 bytes is one block of length 0
    ASSERT_EQ(pack.GetItemCount(), 1);
    EXPECT_EQ(pack.GetItemLength(0), 0u);
    EXPECT_EQ(pack.GetItemOffset(0), 0u);
    EXPECT_EQ(pack.size, 0);

    pack.Attach(Block("hello", 5), 5);
    ASSERT_EQ(pack.GetItemCount(), 1);
    EXPECT_EQ(pack.GetItemLength(0), 5u);

    int32_t n = -1;
    void* p = pack.Detach(n);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::memcmp(p, "hello", 5), 0);
    EXPECT_EQ(pack.buffer, nullptr);
    EXPECT_EQ(pack.size, 0);
    EXPECT_EQ(pack.GetItemCount(), 0);
    std::free(p);  // the caller owns the block; the package frees nothing (checked by ASan)

    CmvMemory memory(4);
    std::memcpy(memory.buffer, "wxyz", 4);
    pack.AttachMemory(memory);
    EXPECT_EQ(memory.buffer, nullptr);
    EXPECT_EQ(memory.size, 0);
    EXPECT_EQ(pack.GetItemCount(), 1);
    EXPECT_EQ(std::memcmp(pack.buffer, "wxyz", 4), 0);
}

TEST(BinDataPackage, DirectAttach) {
    CmvBinDataPackage pack;
    const uint32_t good[] = {4, 6};
    pack.DirectAttach(Block("0123456789", 10), 10, good, 2);
    ASSERT_EQ(pack.GetItemCount(), 2);
    EXPECT_EQ(pack.GetItemOffset(1), 4u);
    EXPECT_EQ(std::memcmp(pack.data() + pack.GetItemOffset(1), "456789", 6), 0);

    struct Case {
        uint32_t lengths[2];
    } bad[] = {
        {{4, 5}}, {{0xFFFFFFFFu, 11}},  // adds up to 10 only when it wraps around
    };
    for (const Case& c : bad) {
        void* block = Block("0123456789", 10);
        vxtest::ExpectCmvException([&] { pack.DirectAttach(block, 10, c.lengths, 2); },
                                   kErrArgument, u"DataBytes in BinDataPackage::DirectAttach.");
        EXPECT_EQ(pack.buffer, nullptr);  // the old contents are gone
        EXPECT_EQ(pack.GetItemCount(), 0);
        std::free(block);  // still the caller's
    }
}
