// Counts the heap allocations of a benchmark program, so that a benchmark
// can show that its per-frame path allocates nothing: include this header
// in exactly one source of the program (it replaces the global operator new
// and delete) and read AllocationCount() around the work.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include "qtk/sanitizer_build.h"

namespace benchalloc {

inline std::atomic<uint64_t> g_allocations{0};

inline uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace benchalloc

#if defined(QTK_ADDRESS_SANITIZER) || defined(QTK_THREAD_SANITIZER)
// Under a sanitizer its runtime owns operator new and delete (and checks
// their pairing), so the allocations are counted through its allocator
// hook instead: every heap allocation of the process, malloc included.
// The runtime's hook interface (declared here: GCC installs no sanitizer
// headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace benchalloc {
namespace detail {
inline void OnAllocation(const volatile void*, size_t) { g_allocations.fetch_add(1, std::memory_order_relaxed); }
inline void OnRelease(const volatile void*) {}
inline const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease);
}  // namespace detail
}  // namespace benchalloc
#else
// The replacements pair malloc with free; GCC sees the inlined pairs of
// operator new and free in the library headers and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  benchalloc::g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
#endif
