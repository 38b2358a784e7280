// Allocation functions that fail on demand, for tests of what an operation leaves behind when
// memory runs out part-way. They replace the program's global operator new and delete, so this
// header is included by exactly one source file of a test program. Each thread has its own
// budget: `vxtest::allocationsLeft` allocations succeed, the next throws std::bad_alloc; a
// negative budget (the default) never fails.
#pragma once

#include <cstdlib>
#include <new>

namespace vxtest {
inline thread_local long allocationsLeft = -1;
}  // namespace vxtest

// The replacements below allocate with malloc, so free is the matching release; the compiler
// cannot tell when it sees a delete expression inlined beside them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    if (vxtest::allocationsLeft >= 0 && vxtest::allocationsLeft-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return operator new(n, std::nothrow);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
