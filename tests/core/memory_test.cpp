#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/exceptions.h"
#include "core/files.h"
#include "core/memory.h"
#include "core_test_util.h"

using namespace marvane;

TEST(MemoryStream, NewStream) {
    CmvMemoryStream s;
    try {
        s.ReadByte();
        FAIL();
    } catch (const CmvException& e) {
        EXPECT_EQ(e.code(), kErrArgument);
        EXPECT_EQ(e.message(), u"CmvMemoryStream::ReadByte");
    }
    char buf[4];
    EXPECT_EQ(s.ReadSome(buf, 4), 0);
    EXPECT_TRUE(s.Seek(0, 2));
    EXPECT_EQ(s.position(), 0);
}

TEST(MemoryStream, Growth) {
    CmvMemoryStream a;
    a.WriteByte(1);
    EXPECT_EQ(a.capacity(), 10240);
    CmvMemoryStream b;
    std::string big(20000, 'x');
    b.WriteString(big);
    EXPECT_EQ(b.capacity(), 20000);
    // byte-by-byte writing doubles the room: 10,240, 20,480, 40,960, 81,920
    CmvMemoryStream c;
    for (int i = 0; i < 40961; ++i) c.WriteByte(static_cast<uint8_t>(i));
    EXPECT_EQ(c.capacity(), 81920);
    EXPECT_EQ(c.size(), 40961);
    EXPECT_EQ(c.data()[40960], static_cast<uint8_t>(40960));
    // Writing in small pieces doubles too: 4 MB in 1,000-byte pieces moves the buffer nine
    // times, not once per 10 KB (about 400 times) nor at every quarter (about 30 times).
    CmvMemoryStream d;
    const std::string piece(1000, 'y');
    int grows = 0;
    for (int i = 0; i < 4000; ++i) {
        const int32_t before = d.capacity();
        d.WriteString(piece);
        if (d.capacity() != before) ++grows;
    }
    EXPECT_EQ(d.size(), 4000000);
    EXPECT_LE(grows, 10);
    EXPECT_EQ(d.data()[3999999], 'y');
}

TEST(MemoryStream, SeekAndRead) {
    CmvMemoryStream s;
    EXPECT_TRUE(s.Seek(-5, 0));
    EXPECT_EQ(s.position(), 0);
    EXPECT_TRUE(s.Seek(100, 0));
    EXPECT_EQ(s.size(), 100);
    EXPECT_EQ(s.position(), 100);
    EXPECT_EQ(s.capacity(), 10240);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s.data()[i], 0) << "gap must read as zeros";
    EXPECT_FALSE(s.Seek(1, 3));
    EXPECT_EQ(s.position(), 100);

    CmvMemoryStream t;
    t.WriteText("abcde");
    t.Seek(2, 0);
    char buf[4];
    EXPECT_THROW(t.Read(buf, 4), CmvException);
    EXPECT_EQ(t.position(), 2);
    EXPECT_EQ(t.ReadSome(buf, 4), 3);
    EXPECT_EQ(std::memcmp(buf, "cde", 3), 0);
    t.Seek(-2, 2);
    EXPECT_EQ(t.ReadByte(), 'd');
    t.Seek(-1, 1);
    t.Read(buf, 2);
    EXPECT_EQ(std::memcmp(buf, "de", 2), 0);
}

TEST(MemoryStream, HandOver) {
    CmvMemoryStream s;
    s.Write("0123456789", 10);
    int32_t n = 0;
    void* p = s.ReleaseBuffer(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.capacity(), 0);
    std::free(p);
    EXPECT_EQ(s.ReleaseBuffer(n), nullptr);
    EXPECT_EQ(n, 0);

    CmvMemory m(4);
    s.Write("xyz", 3);
    s.DetachToMemory(m);
    EXPECT_EQ(m.size, 3);
    EXPECT_EQ(std::memcmp(m.buffer, "xyz", 3), 0);
    EXPECT_EQ(s.data(), nullptr);

    void* block = std::malloc(5);
    std::memcpy(block, "hello", 5);
    s.Attach(block, 5);
    EXPECT_EQ(s.size(), 5);
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(s.ReadByte(), 'h');
}

TEST(Memory, Block) {
    CmvMemory m;
    EXPECT_EQ(m.buffer, nullptr);
    m.SetSize(8);
    std::memcpy(m.buffer, "abcdefgh", 8);
    m.SetSize(4);
    EXPECT_EQ(std::memcmp(m.buffer, "abcd", 4), 0);
    m.SetSize(0);
    EXPECT_EQ(m.buffer, nullptr);
    EXPECT_EQ(m.size, 0);
    m.SetSize(2);
    m.SetSize(-1);
    EXPECT_EQ(m.buffer, nullptr);
}

TEST(MemoryStream, WriteFromOwnBuffer) {
    // a write that copies the stream's own bytes while it grows
    CmvMemoryStream s;
    std::string start(10240, 'a');
    start.back() = 'z';
    s.WriteString(start);
    s.Write(s.data() + 10230, 10);
    EXPECT_EQ(s.size(), 10250);
    EXPECT_EQ(s.data()[10249], 'z');
    EXPECT_EQ(s.data()[10240], 'a');
}

// Bytes filled into Room and taken by Commit end up as Write would put them: at the position,
// over bytes already there or past the end, with the stream grown when the room was short.
TEST(MemoryStream, RoomAndCommitWriteAsWriteDoes) {
    const struct {
        const char* what;
        int32_t written;  // bytes in the stream before
        int32_t at;       // its position then
        int32_t room, taken;
    } cases[] = {
        {"an empty stream", 0, 0, 328, 100},
        {"a full stream", 10240, 10240, 8, 8},
        {"room past the capacity, little taken", 10200, 10200, 328, 10},
        {"over bytes inside", 5000, 1000, 64, 64},
        {"over the last bytes and past the end", 5000, 4990, 64, 30},
        {"nothing taken", 100, 100, 16, 0},
    };
    for (const auto& c : cases) {
        CmvMemoryStream written, filled;
        for (CmvMemoryStream* s : {&written, &filled}) {
            s->WriteString(std::string(static_cast<size_t>(c.written), 'a'));
            ASSERT_TRUE(s->Seek(c.at, 0)) << c.what;
        }
        std::string bytes;
        for (int32_t i = 0; i < c.taken; ++i) bytes.push_back(static_cast<char>('0' + i % 10));
        written.WriteString(bytes);
        uint8_t* room = filled.Room(c.room);
        EXPECT_GE(filled.capacity() - filled.position(), c.room) << c.what;
        EXPECT_EQ(room, filled.data() + c.at) << c.what;
        std::memcpy(room, bytes.data(), bytes.size());
        filled.Commit(c.taken);
        EXPECT_EQ(filled.size(), written.size()) << c.what;
        EXPECT_EQ(filled.position(), written.position()) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(filled.data()), filled.size()),
                  std::string(reinterpret_cast<const char*>(written.data()), written.size()))
            << c.what;
    }
}

TEST(Memory, LoadFromFile) {
    vxtest::ScratchFolder dir;
    vxtest::WriteBytes(dir.Path("f.bin"), std::string("\x01\x00\x02", 3));

    CmvMemory m(2);
    std::memcpy(m.buffer, "ok", 2);
    const std::u16string missing = dir.Wide("missing");
    vxtest::ExpectCmvException([&] { m.LoadFromFile(missing); }, kErrOpenRead, missing);
    ASSERT_EQ(m.size, 2);  // unchanged by a failed load
    EXPECT_EQ(std::memcmp(m.buffer, "ok", 2), 0);
    m.LoadFromFile(dir.Wide("f.bin"));
    ASSERT_EQ(m.size, 3);
    EXPECT_EQ(std::memcmp(m.buffer, "\x01\x00\x02", 3), 0);

    CmvMemoryStream s;
    s.WriteText("keep");
    vxtest::ExpectCmvException([&] { s.LoadFileUtf8Path(dir.Path("missing").c_str()); },
                               kErrOpenRead, missing);
    vxtest::ExpectCmvException([&] { s.LoadFileUtf8Path(nullptr); }, kErrNoFileName, u"");
    EXPECT_EQ(s.size(), 4);
    EXPECT_EQ(s.position(), 4);
    s.LoadFileUtf8Path(dir.Path("f.bin").c_str());
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(s.capacity(), 3);
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(s.ReadByte(), 1);
}

// Appending through ReserveRoom reallocates a logarithmic number of times (an exact reservation
// at every append would reallocate and copy the whole vector each time: 100,000 times here):
// one step per element up to 16, then doubling. It always leaves room for what is asked.
TEST(Memory, ReserveRoomGrowsGeometrically) {
    std::vector<int> v;
    int reallocations = 0;
    for (int i = 0; i < 100000; ++i) {
        const size_t before = v.capacity();
        ReserveRoom(v);
        if (v.capacity() != before) ++reallocations;
        const int* data = v.data();
        v.push_back(i);
        EXPECT_EQ(v.data(), data) << "the append itself reallocated at " << i;
    }
    EXPECT_LE(reallocations, 16 + 14);
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{1000000}}) {
        ReserveRoom(v, n);
        EXPECT_GE(v.capacity() - v.size(), n) << n;
    }
}
