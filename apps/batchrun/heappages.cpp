// The program's heap in 2 MB pages where the kernel gives them on request.
//
// An export grows its heap by tens of megabytes (the data text, the record store, recorded and
// played pages, the PDF being written), and each 4 KB page of that growth is one page fault when
// first touched. tcmalloc takes its memory from the system in pieces of 1 MB and more; the
// allocator below asks for those in whole 2 MB units on 2 MB bounds and advises the kernel that
// the range may be backed by large pages (madvise MADV_HUGEPAGE), so one fault makes 2 MB. Where
// the kernel does not do large pages (or the advice fails) the memory is simply used in small
// pages; smaller asks go unchanged to tcmalloc's own system allocator, which also serves any ask
// this one cannot. The large asks are carved, one after the other, from a single range of
// address space reserved and advised at the first of them, so that growing the heap calls the
// kernel no more (see Carve), and an export's run has that range made present a little ahead
// of the heap on a thread of its own (see WarmRoom).
//
// tcmalloc asks for its system allocator once, when it first needs memory from the system:
// in the first allocation of the process, made by a library's constructor long before main.
// Its own bookkeeping (the page map, a few megabytes that it clears at once) comes from that
// first ask, so the allocator is handed over there, through the hook tcmalloc provides for it,
// and not only when main starts.
//
// That page map lives in tcmalloc's zero-initialised data (some 1.5 MB), which it clears when it
// starts: one page fault for each 4 KB page it writes. The program makes those pages present in
// one call before any library constructor runs (an executable's pre-initialisers come first),
// which costs a fraction of the faults.
#include "heappages.h"

#if defined(VEXIL_HEAP_LARGE_PAGES)

#include <gperftools/malloc_extension.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace vxbatch {
namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// The room is made present ahead of the heap's use, on a thread of its own (WarmHeapAhead). The
// first write to fresh memory has the kernel clear a page for it (2 MB at a time in the room),
// and on a virtual machine whose free memory the host takes back, the host then makes the page
// again: a few milliseconds for each 2 MB, paid by whichever thread of the export first writes
// there (the ones that make and play the pages among them). The warming thread touches the room
// from what the heap has been handed to kWarmAhead past it. Its touch is an atomic "or" of zero
// (a write that leaves the byte as it is, whatever another thread writes there meanwhile), so
// the heap never waits for it. Memory it makes that the heap never uses stays with the process
// until it ends.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kCanWarm = true;
#else
constexpr bool kCanWarm = false;
#endif
constexpr std::size_t kWarmUnit = kLargePage;
constexpr std::size_t kWarmAhead = std::size_t(8) << 20;
std::uintptr_t gRoomEnd = 0;                // set once, before the warming thread starts
std::atomic<std::uintptr_t> gHandedOut{0};  // the end of the room handed to the heap
std::atomic<std::uint32_t> gHandOuts{0};    // counts hand-outs: the warming thread waits on it

// Under tcmalloc's lock: the room up to `end` now belongs to the heap.
void HandOut(std::uintptr_t end) {
    gHandedOut.store(end, std::memory_order_release);
    gHandOuts.fetch_add(1, std::memory_order_release);
    gHandOuts.notify_one();
}

inline void Touch(std::uintptr_t address) {
#if defined(__x86_64__)
    asm volatile("lock orb $0, %0" : "+m"(*reinterpret_cast<char*>(address)) : : "memory");
#elif defined(__aarch64__)
    __atomic_fetch_or(reinterpret_cast<char*>(address), 0, __ATOMIC_RELAXED);
#else
    (void)address;
#endif
}

void* WarmRoom(void*) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::uintptr_t next = 0;
    for (;;) {
        const std::uint32_t seen = gHandOuts.load(std::memory_order_acquire);
        const std::uintptr_t handed = gHandedOut.load(std::memory_order_acquire);
        if (next < handed) next = handed;  // the heap writes there already
        if (next + kWarmUnit > gRoomEnd) return nullptr;
        if (next >= handed + kWarmAhead) {
            gHandOuts.wait(seen, std::memory_order_acquire);
            continue;
        }
        for (std::uintptr_t p = next; p < next + kWarmUnit; p += page) Touch(p);
        next += kWarmUnit;
    }
}

class LargePageSysAllocator final : public SysAllocator {
public:
    explicit LargePageSysAllocator(SysAllocator* next) : next_(next) {}

    // Called by tcmalloc under its own lock, one ask at a time.
    void* Alloc(std::size_t size, std::size_t* actual, std::size_t alignment) override {
        if (size < kLargePage / 2 || size > SIZE_MAX - kLargePage)
            return next_->Alloc(size, actual, alignment);
        const std::size_t whole = (size + kLargePage - 1) & ~(kLargePage - 1);
        if (alignment <= kLargePage) {
            if (void* memory = Carve(whole)) {
                if (actual) *actual = whole;
                return memory;
            }
        }
        std::size_t got = 0;
        void* memory = next_->Alloc(whole, &got, std::max(alignment, kLargePage));
        if (!memory) return next_->Alloc(size, actual, alignment);
        ::madvise(memory, got, MADV_HUGEPAGE);
        if (actual) *actual = got;
        return memory;
    }

private:
    // The heap grows through one range of address space, reserved at the first large ask and
    // advised once, then handed out front to back with no call to the kernel. Growing by a map
    // and an advice each time takes the process's address-space lock for writing; that waits
    // for every page fault in progress in the heap (a 2 MB page is cleared under it), and the
    // other threads' faults and thread starts wait behind it. Past the range, or where it
    // cannot be had, each ask is mapped and advised as it comes.
    static constexpr std::size_t kRoomSize = std::size_t(1) << 30;

    void* Carve(std::size_t whole) {
        if (!roomTried_) Reserve();
        if (whole > roomEnd_ - roomNext_) return nullptr;
        void* memory = reinterpret_cast<void*>(roomNext_);
        roomNext_ += whole;
        HandOut(roomNext_);
        return memory;
    }

    void Reserve() {
        roomTried_ = true;
        // Under strict accounting (overcommit mode 2) a reservation is charged in full as if it
        // were used, and under a limit of the address space it takes room that later maps
        // (thread stacks, mapped files) may need; it is not made there.
        rlimit space{};
        if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) return;
        if (StrictOvercommit()) return;
        void* range = ::mmap(nullptr, kRoomSize + kLargePage, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) return;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(range);
        const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
        const std::uintptr_t end = begin + kRoomSize;
        if (begin > start) ::munmap(range, begin - start);
        if (start + kRoomSize + kLargePage > end)
            ::munmap(reinterpret_cast<void*>(end), start + kRoomSize + kLargePage - end);
        ::madvise(reinterpret_cast<void*>(begin), kRoomSize, MADV_HUGEPAGE);
        roomNext_ = begin;
        roomEnd_ = end;
        gRoomEnd = end;
        gHandedOut.store(begin, std::memory_order_release);
    }

    // Read without allocating: this runs inside the allocator.
    static bool StrictOvercommit() {
        const int fd = ::open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char mode = 0;
        const bool read = ::read(fd, &mode, 1) == 1;
        ::close(fd);
        return read && mode == '2';
    }

    SysAllocator* next_;
    bool roomTried_ = false;
    std::uintptr_t roomNext_ = 0;
    std::uintptr_t roomEnd_ = 0;
};

// Built in place on the first ask, before any constructor of this program has run, and never
// destroyed: tcmalloc grows the heap until the very end of the process.
alignas(LargePageSysAllocator) unsigned char gStorage[sizeof(LargePageSysAllocator)];
SysAllocator* gInstalled = nullptr;

SysAllocator* Install(SysAllocator* next) {
    if (!gInstalled && next) gInstalled = new (gStorage) LargePageSysAllocator(next);
    return gInstalled ? gInstalled : next;
}

// The zero-initialised part of tcmalloc's writable segment, made present (where the kernel knows
// the advice; elsewhere the pages fault in as before).
int PopulateAllocatorData(dl_phdr_info* info, std::size_t, void*) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libtcmalloc")) return 0;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W) ||
            segment.p_memsz <= segment.p_filesz)
            continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t begin = (start + segment.p_filesz + page - 1) & ~(page - 1);
        const std::uintptr_t end = (start + segment.p_memsz + page - 1) & ~(page - 1);
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
    return 1;
}

void PopulateAtStart(int, char**, char**) {
    ::dl_iterate_phdr(PopulateAllocatorData, nullptr);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const gPopulateAtStart)(int, char**,
                                                                            char**) =
    PopulateAtStart;

}  // namespace

void WarmHeapAhead() {
    static bool started = false;
    if (!kCanWarm || started || gHandedOut.load(std::memory_order_acquire) == 0) return;
    started = true;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, std::size_t(64) << 10);
    pthread_t thread;
    pthread_create(&thread, &attributes, WarmRoom, nullptr);
    pthread_attr_destroy(&attributes);
}

void UseLargeHeapPages() {
    // Normally the hook below has already handed the allocator over; this covers a tcmalloc that
    // never asks it.
    MallocExtension* extension = MallocExtension::instance();
    SysAllocator* current = extension ? extension->GetSystemAllocator() : nullptr;
    if (!current || gInstalled) return;
    extension->SetSystemAllocator(Install(current));
}

}  // namespace vxbatch

// tcmalloc's hook for a program's own system allocator: called once, with tcmalloc's default
// allocator, under tcmalloc's own lock. It must not allocate.
SysAllocator* tc_get_sysalloc_override(SysAllocator* def) {
    return vxbatch::Install(def);
}

#else

namespace vxbatch {
void UseLargeHeapPages() {}
void WarmHeapAhead() {}
}  // namespace vxbatch

#endif
