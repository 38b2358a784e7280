// vxbatchrun's text and file helpers (see textio.h).
#include "textio.h"

#include <langinfo.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vxbatch {

namespace {

std::string Convert(const char* to, const char* from, const char* bytes, size_t count) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes);
    size_t left = count;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &in, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An input unit that the target cannot take (or a broken sequence): skip it.
            size_t unit = std::string_view(from).rfind("16") != std::string_view::npos ? 2 : 1;
            if (left < unit) break;
            in += unit;
            left -= unit;
            out.push_back('?');
        }
    }
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return out;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) straight into
// UTF-16 at `out`, which has room for `count` units (at most one unit a byte); the units written,
// or kNotUtf8 at the first sequence that is not, which the caller then hands to iconv.
constexpr size_t kNotUtf8 = SIZE_MAX;
size_t DecodeUtf8(const char* bytes, size_t count, char16_t* out) {
    char16_t* o = out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + count;
    while (p < end) {
        // Runs of ASCII (the markup of a data file) go sixteen bytes at a time where the
        // machine widens sixteen at once, else eight.
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(bytes16) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes16, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes16, zero));
            o += 16;
            p += 16;
        }
#endif
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080u) break;
            for (int i = 0; i < 8; ++i) o[i] = p[i];
            o += 8;
            p += 8;
        }
        if (p == end) break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *o++ = lead;
            ++p;
            continue;
        }
        int trail;
        char32_t cp;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            cp = lead & 0x07;
        } else {
            return kNotUtf8;
        }
        if (end - p <= trail) return kNotUtf8;
        for (int i = 1; i <= trail; ++i) {
            if ((p[i] & 0xC0) != 0x80) return kNotUtf8;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((trail == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (trail == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return kNotUtf8;
        p += trail + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
    return static_cast<size_t>(o - out);
}

// The length of the longest prefix of `count` bytes that does not end inside a UTF-8 sequence
// (a sequence cut at the end of a block waits for the next block).
size_t WholeUtf8Prefix(const char* bytes, size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t back = 1; back <= 4 && back <= count; ++back) {
        const unsigned char c = p[count - back];
        if ((c & 0xC0) == 0x80) continue;
        const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return length > back ? count - back : count;
    }
    return count;  // not UTF-8 there: the decoder says so
}

// Converts straight into the UTF-16 text, whose storage grows by half when iconv runs out of
// room (a data file of tens of megabytes is converted once, without an intermediate copy).
// Well-formed UTF-8 takes the direct decoder, which gives the same text many times faster.
std::u16string ToUtf16(const char* bytes, size_t count, const char* from) {
    if (std::string_view(from) == "UTF-8") {
        std::u16string direct(count, u'\0');
        const size_t units = DecodeUtf8(bytes, count, direct.data());
        if (units != kNotUtf8) {
            direct.resize(units);
            return direct;
        }
    }
    const char* to = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // One unit per input byte holds any UTF-8 or single-byte text; others grow as they need.
    std::u16string out(count + 8, u'\0');
    size_t used = 0;
    char* in = const_cast<char*>(bytes);
    size_t left = count;
    const std::string_view source(from);
    const size_t unit = source.rfind("32") != std::string_view::npos   ? 4
                        : source.rfind("16") != std::string_view::npos ? 2
                                                                       : 1;
    for (bool flushing = false;;) {
        if (out.size() - used < 8) out.resize(out.size() + out.size() / 2 + 8);
        char* dst = reinterpret_cast<char*>(out.data() + used);
        size_t room = (out.size() - used) * sizeof(char16_t);
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &room)
                                  : iconv(cd, &in, &left, &dst, &room);
        used = static_cast<size_t>(reinterpret_cast<char16_t*>(dst) - out.data());
        if (r == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() + out.size() / 2 + 8);
            continue;
        }
        if (flushing) break;
        if (r == static_cast<size_t>(-1)) {
            // An input unit that the target cannot take (or a broken sequence): skip it.
            if (left < unit) {
                flushing = true;
                continue;
            }
            in += unit;
            left -= unit;
            out[used++] = u'?';
            continue;
        }
        if (left == 0) flushing = true;
    }
    iconv_close(cd);
    out.resize(used);
    return out;
}

std::u16string ToUtf16(const std::string& bytes, const char* from) {
    return ToUtf16(bytes.data(), bytes.size(), from);
}

std::string FromUtf16(const std::u16string& text, const char* to) {
    std::string raw;
    raw.reserve(text.size() * 2);
    for (char16_t c : text) {
        raw.push_back(static_cast<char>(c & 0xFF));
        raw.push_back(static_cast<char>(c >> 8));
    }
    return Convert(to, "UTF-16LE", raw.data(), raw.size());
}

const char* ConsoleCodeSet() {
    static const std::string codeset = nl_langinfo(CODESET);
    return codeset.c_str();
}

// Memory for a large file or buffer, given back at the end: a file or fresh memory mapped (the
// pages made when mapped, MAP_POPULATE: a data file of tens of megabytes and its decoded text
// would otherwise take one page fault for every 4 KB), or a block of the heap.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes() { Reset(); }
    void Reset() {
        if (base_ && heap_)
            ::operator delete(base_, std::align_val_t{4096});
        else if (base_)
            munmap(base_, size_);
        base_ = nullptr;
        size_ = 0;
        heap_ = false;
    }
    // A block of the heap, its pages made as they are first written (see PageMaker); false when
    // there is none. Once given back, the allocator hands its pages, already made, to what is
    // allocated next (the export's records and pages), where mapped memory would be unmapped, at
    // the cost of a flush of every processor's address cache, and its pages made again.
    bool HeapMemory(size_t size) {
        base_ = ::operator new(size, std::align_val_t{4096}, std::nothrow);
        if (!base_) return false;
        size_ = size;
        heap_ = true;
        return true;
    }
    // The file's bytes (read only); false when it cannot be mapped.
    bool MapFile(int fd, size_t size) {
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) return false;
        base_ = p;
        size_ = size;
        return true;
    }
    // Zeroed writable memory; false when there is none. Without `populate` the pages are made
    // as they are first written (see PageMaker).
    bool MapMemory(size_t size, bool populate = true) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
        if (p == MAP_FAILED) return false;
        base_ = p;
        size_ = size;
        return true;
    }
    void* data() const { return base_; }

private:
    void* base_ = nullptr;
    size_t size_ = 0;
    bool heap_ = false;
};

constexpr size_t kMapAtLeast = 1 << 20;

// Makes the pages of fresh memory on helper threads, front to back, while this thread fills it:
// making a page (a fault, or the kernel's populate) costs more than decoding its text, so the
// 40 MB of text of a 20 MB file would take this thread longer to fault in than to write. A page
// the writer reaches first it makes itself, as without helpers; a kernel without
// MADV_POPULATE_WRITE, or no thread to be had, leaves every page to the writer.
class PageMaker {
public:
    PageMaker(void* base, size_t size) : base_(static_cast<char*>(base)), size_(size) {
        const size_t chunks = (size + kChunk - 1) / kChunk;
        const unsigned helpers = std::thread::hardware_concurrency() >= 4 ? 2 : 1;
        try {
            for (unsigned i = 0; i < helpers && chunks > 1; ++i)
                threads_.emplace_back([this, chunks] { Run(chunks); });
        } catch (const std::system_error&) {
        }
    }
    PageMaker(const PageMaker&) = delete;
    PageMaker& operator=(const PageMaker&) = delete;
    ~PageMaker() {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& t : threads_) t.join();
    }
    // The writer has reached `offset`: chunks behind it are not worth making any more.
    void Reached(size_t offset) {
        const size_t chunk = offset / kChunk + 1;
        size_t next = next_.load(std::memory_order_relaxed);
        while (next < chunk && !next_.compare_exchange_weak(next, chunk, std::memory_order_relaxed)) {
        }
    }

private:
    static constexpr size_t kChunk = size_t{1} << 20;
    void Run(size_t chunks) {
#if defined(MADV_POPULATE_WRITE)
        while (!stop_.load(std::memory_order_relaxed)) {
            const size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= chunks) return;
            const size_t length = std::min(kChunk, size_ - i * kChunk);
            if (madvise(base_ + i * kChunk, length, MADV_POPULATE_WRITE) != 0) return;
        }
#else
        (void)chunks;
#endif
    }
    char* const base_;
    const size_t size_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Makes a new file for writing at `name`, whose last six characters are replaced by ones that
// give a name no file has yet; -1 with errno on failure. O_EXCL: nothing planted at a name is
// followed. Made with mode 0666 like any new file, so that it gets the usual permissions (the
// process's mode mask, or the folder's default access list, applies).
int CreateNewFile(std::string& name) {
    static constexpr char kUnits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> made{0};
    const size_t at = name.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
            bits = static_cast<uint64_t>(
                       std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(getpid()) << 40);
        bits += made.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < 6; ++i, bits /= 62) name[at + i] = kUnits[bits % 62];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::mutex g_printLock;
std::function<void(std::string_view)> g_printSink;

}  // namespace

std::u16string FromConsole(const std::string& text) {
    return ToUtf16(text, ConsoleCodeSet());
}
std::string ToConsole(const std::u16string& text) {
    return FromUtf16(text, ConsoleCodeSet());
}
std::string ToConsole(const char16_t* text) {
    return ToConsole(std::u16string(text ? text : u""));
}
std::string ToUtf8(const std::u16string& text) {
    return FromUtf16(text, "UTF-8");
}
std::u16string FromUtf8(const std::string& text) {
    return ToUtf16(text, "UTF-8");
}
std::filesystem::path ToPath(const std::u16string& text) {
    return std::filesystem::path(ToUtf8(text));
}

void SetPrintSink(std::function<void(std::string_view)> sink) {
    g_printSink = std::move(sink);
}

void Print(std::string_view text) {
    std::lock_guard<std::mutex> lock(g_printLock);
    if (g_printSink) {
        g_printSink(text);
        return;
    }
    // One write for the whole text (repeated only for what a full pipe did not take).
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere to print to
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

struct FileText::Mapped : MappedBytes {};

FileText::FileText() : mapped_(new Mapped) {}
FileText::~FileText() {
    delete mapped_;
}
const char16_t* FileText::c_str() const {
    return mapped_->data() ? units_ : text_.c_str();
}

bool FileText::ReadUtf8InBlocks(int fd, size_t size) {
    constexpr size_t kBlock = size_t{1} << 16;
    if (!mapped_->HeapMemory((size + 1) * sizeof(char16_t))) return false;
    auto* const units = static_cast<char16_t*>(mapped_->data());
    std::optional<PageMaker> pages(std::in_place, units, (size + 1) * sizeof(char16_t));
    std::vector<char> buffer(kBlock + 4);
    size_t written = 0;
    size_t carried = 0;  // the start of a sequence cut at the end of the last block
    size_t total = 0;
    for (bool first = true;; first = false) {
        const ssize_t n = total < size ? ::read(fd, buffer.data() + carried,
                                                std::min(kBlock, size - total))
                                       : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        total += static_cast<size_t>(n);
        const bool atEnd = n == 0;
        const char* bytes = buffer.data();
        size_t count = carried + static_cast<size_t>(n);
        if (first) {
            // Texts with a UTF-16 or UTF-32 mark are read whole and converted.
            if (count >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                               (bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
                               (count >= 4 && std::memcmp(bytes, "\0\0\xFE\xFF", 4) == 0)))
                break;
            if (count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
                bytes += 3;
                count -= 3;
            }
        }
        const size_t whole = atEnd ? count : WholeUtf8Prefix(bytes, count);
        const size_t decoded = DecodeUtf8(bytes, whole, units + written);
        if (decoded == kNotUtf8) break;
        written += decoded;
        pages->Reached(written * sizeof(char16_t));
        carried = count - whole;
        std::memmove(buffer.data(), bytes + whole, carried);
        if (atEnd) {
            units[written] = u'\0';
            units_ = units;
            return true;
        }
    }
    pages.reset();  // no helper may touch the memory once it is unmapped
    mapped_->Reset();
    return false;
}

void FileText::Read(const std::u16string& path) {
    const std::string name = ToUtf8(path);
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open '" + name + "'");
    struct stat st {};
    const bool sized = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    // A large UTF-8 file is decoded as it is read, a block at a time: its bytes are never held
    // whole beside its text. Anything else (another encoding, bytes that are not UTF-8) is read
    // again from the start below.
    if (sized && static_cast<size_t>(st.st_size) >= kMapAtLeast &&
        ReadUtf8InBlocks(fd, static_cast<size_t>(st.st_size))) {
        close(fd);
        return;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        throw std::runtime_error("cannot read '" + name + "'");
    }
    MappedBytes file;
    std::string read;
    const char* bytes = nullptr;
    size_t count = 0;
    if (sized && file.MapFile(fd, static_cast<size_t>(st.st_size))) {
        bytes = static_cast<const char*>(file.data());
        count = static_cast<size_t>(st.st_size);
    } else {
        // Not a file with a length (a pipe), or one that cannot be mapped: read to its end.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                close(fd);
                throw std::runtime_error("cannot read '" + name + "'");
            }
            read.append(buffer, static_cast<size_t>(n));
        }
        bytes = read.data();
        count = read.size();
    }
    close(fd);
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    if (count >= 4 && std::memcmp(bytes, "\xFF\xFE\0\0", 4) == 0) {
        text_ = ToUtf16(bytes + 4, count - 4, "UTF-32LE");
        return;
    }
    if (count >= 4 && std::memcmp(bytes, "\0\0\xFE\xFF", 4) == 0) {
        text_ = ToUtf16(bytes + 4, count - 4, "UTF-32BE");
        return;
    }
    if (count >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        text_ = ToUtf16(bytes + 2, count - 2, "UTF-16LE");
        return;
    }
    if (count >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        text_ = ToUtf16(bytes + 2, count - 2, "UTF-16BE");
        return;
    }
    const size_t bom = count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    bytes += bom;
    count -= bom;
    // Well-formed UTF-8 from a pipe is decoded into mapped memory; anything else goes through
    // iconv.
    if (!sized && count >= kMapAtLeast && mapped_->MapMemory((count + 1) * sizeof(char16_t))) {
        units_ = static_cast<char16_t*>(mapped_->data());
        const size_t units = DecodeUtf8(bytes, count, units_);
        if (units != kNotUtf8) {
            units_[units] = u'\0';
            return;
        }
        mapped_->Reset();
    }
    text_ = ToUtf16(bytes, count, "UTF-8");
}

namespace {

// Closes the last hold of a replaced file on a thread of its own: freeing the blocks of a large
// file takes a millisecond and more where the file system discards them as it frees them. The
// thread is not waited for: a process that ends first has the descriptor closed by the system,
// which frees the blocks then; either way nothing but the descriptor is left to it.
void LetGoOfReplacedFile(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

}  // namespace

namespace {

// Makes a new file beside `path` (missing folders made), lets `fill` write it (the descriptor and
// the file's name; false when it failed, having said why) and renames it over `path`, so that a
// reader (or another writer of the same path) sees either the old file or the whole new one. A
// failed fill leaves no new file. Throws with the path and the reason when a file step fails.
bool ReplaceFile(const std::u16string& path,
                 const std::function<int(int fd, const std::string& name)>& fill) {
    const std::filesystem::path target = ToPath(path);
    auto fail = [&](int error) {
        throw std::runtime_error("cannot write file '" + target.string() +
                                 "': " + std::generic_category().message(error));
    };
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::string temporary =
        (target.has_parent_path() ? target.parent_path().string() + "/" : std::string()) + "." +
        target.filename().string() + ".XXXXXX";
    const int fd = CreateNewFile(temporary);
    if (fd < 0) fail(ec ? ec.value() : errno);
    // fill: 0 done, -1 failed (said why), else an errno.
    int error = 0;
    int filled = -1;
    try {
        filled = fill(fd, temporary);
    } catch (...) {
        close(fd);
        unlink(temporary.c_str());
        throw;
    }
    if (filled > 0) error = filled;
    if (close(fd) != 0 && !error) error = errno;
    if (filled < 0 && !error) {
        unlink(temporary.c_str());
        return false;
    }
    // A file being replaced is held (without opening it for reading: a pipe or a device at the
    // name is not touched) while the new one is renamed over it: the rename then only takes its
    // name, and its blocks are freed when the hold is let go, off the caller's way.
    const int replaced =
        error ? -1 : ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (!error && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    LetGoOfReplacedFile(replaced);
    if (error) {
        unlink(temporary.c_str());
        fail(error);
    }
    return true;
}

}  // namespace

void WriteBinaryFile(const std::u16string& path, const unsigned char* bytes, size_t count) {
    ReplaceFile(path, [&](int fd, const std::string&) {
        for (size_t done = 0; done < count;) {
            const ssize_t n = ::write(fd, bytes + done, count - done);
            if (n < 0) {
                if (errno != EINTR) return errno;
            } else {
                done += static_cast<size_t>(n);
            }
        }
        return 0;
    });
}

bool WriteFileThrough(const std::u16string& path,
                      const std::function<bool(const std::u16string& name)>& write) {
    return ReplaceFile(path, [&](int, const std::string& name) {
        return write(FromUtf8(name)) ? 0 : -1;
    });
}

std::u16string BlockPath(const std::u16string& path, int32_t index) {
    if (index == 0) return path;
    const size_t dot = path.rfind(u'.');
    const size_t separator = path.find_last_of(u"/\\");
    const size_t split =
        dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator)
            ? dot
            : path.size();
    const std::string number = "_" + std::to_string(index);
    return path.substr(0, split) + std::u16string(number.begin(), number.end()) +
           path.substr(split);
}

void WriteExportFiles(const std::u16string& path, const ExportBlocks& result) {
    if (result.blocks.size() <= 1) {
        const auto& block = result.blocks.empty() ? std::pair<const unsigned char*, size_t>()
                                                  : result.blocks.front();
        WriteBinaryFile(path, block.first, block.second);
        return;
    }
    for (size_t i = 0; i < result.blocks.size(); ++i)
        WriteBinaryFile(BlockPath(path, static_cast<int32_t>(i)), result.blocks[i].first,
                        result.blocks[i].second);
}

}  // namespace vxbatch
