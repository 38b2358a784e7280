// The program's heap in 2 MB pages where the kernel gives them on request.
//
// An export grows its heap by tens of megabytes (the data text, the record store, recorded and
// played pages, the PDF being written), and each 4 KB page of that growth is one page fault when
// first touched. tcmalloc takes its memory from the system in pieces of 1 MB and more; the
// allocator below asks for those in whole 2 MB units on 2 MB bounds and advises the kernel that
// the range may be backed by large pages (madvise MADV_HUGEPAGE), so one fault makes 2 MB. Where
// the kernel does not do large pages (or the advice fails) the memory is simply used in small
// pages; smaller asks go unchanged to tcmalloc's own system allocator, which also serves any ask
// this one cannot.
#include "heappages.h"

#if defined(VEXIL_HEAP_LARGE_PAGES)

#include <gperftools/malloc_extension.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace vxbatch {
namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

class LargePageSysAllocator final : public SysAllocator {
public:
    explicit LargePageSysAllocator(SysAllocator* next) : next_(next) {}

    void* Alloc(std::size_t size, std::size_t* actual, std::size_t alignment) override {
        if (size < kLargePage / 2 || size > SIZE_MAX - kLargePage)
            return next_->Alloc(size, actual, alignment);
        const std::size_t whole = (size + kLargePage - 1) & ~(kLargePage - 1);
        std::size_t got = 0;
        void* memory = next_->Alloc(whole, &got, std::max(alignment, kLargePage));
        if (!memory) return next_->Alloc(size, actual, alignment);
        ::madvise(memory, got, MADV_HUGEPAGE);
        if (actual) *actual = got;
        return memory;
    }

private:
    SysAllocator* next_;
};

}  // namespace

void UseLargeHeapPages() {
    MallocExtension* extension = MallocExtension::instance();
    SysAllocator* current = extension ? extension->GetSystemAllocator() : nullptr;
    if (!current) return;
    // Never destroyed: tcmalloc may grow the heap until the very end of the process, after the
    // destructors of static objects have run.
    alignas(LargePageSysAllocator) static unsigned char storage[sizeof(LargePageSysAllocator)];
    extension->SetSystemAllocator(new (storage) LargePageSysAllocator(current));
}

}  // namespace vxbatch

#else

namespace vxbatch {
void UseLargeHeapPages() {}
}  // namespace vxbatch

#endif
