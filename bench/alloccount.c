/* A heap allocation counter for the benchmarks, preloaded into a program:
 *   cc -std=gnu11 -O2 -shared -fPIC bench/alloccount.c -o alloccount.so
 *   LD_PRELOAD=./alloccount.so embed_w1 ...
 * Every malloc, calloc, realloc and aligned allocation of every thread (C++'s operator new goes
 * through malloc) counts one and is served by glibc's own functions; frees are not counted. The
 * program reads the count through vxbench_heap_allocations(), found with dlsym. */
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* memory, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);

static atomic_ullong gAllocations;

static inline void Count(void) {
    atomic_fetch_add_explicit(&gAllocations, 1, memory_order_relaxed);
}

unsigned long long vxbench_heap_allocations(void) {
    return atomic_load_explicit(&gAllocations, memory_order_relaxed);
}

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* memory, size_t size) {
    Count();
    return __libc_realloc(memory, size);
}

void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    Count();
    void* memory = __libc_memalign(alignment, size);
    if (!memory) return ENOMEM;
    *out = memory;
    return 0;
}

void* valloc(size_t size) {
    Count();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) {
    Count();
    return __libc_pvalloc(size);
}
