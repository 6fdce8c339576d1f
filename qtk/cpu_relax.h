// A pause inside a spin-wait loop.
#pragma once

namespace qtk {

// Tells the processor that this is a spin-wait loop (fewer pipeline flushes,
// the sibling hyper-thread gets the core).
inline void LockCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace qtk
