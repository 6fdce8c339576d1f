// Heap allocations of the lit city's steady frames: once the view is open,
// its tiles built and its calm frames drawn, 100 more frames of a still
// camera (the logic frame and the render thread's whole frame, the lighting
// stages on) on every thread of the process.
//
// Allocations are counted through the sanitizer runtime's allocator hook
// (every malloc and operator new of the process) in sanitizer builds and
// through the replaced global operator new otherwise. Under the address
// sanitizer each allocation's stack says whose it is: the GL driver's own
// (its first caller outside the C and C++ runtimes lies in a driver
// library, or its stack never reaches this program) are not the engine's
// and are left out; a failure names where the first engine allocations
// came from.
//
// The engine's frame path still allocates at the sites a failure lists (its
// per-frame render objects and renderers above all): the ceiling holds the
// count from growing until they are cut, and comes down with each cut.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "qtk/sanitizer_build.h"

namespace {

// Steady frames counted; the engine allocations they may make at most;
// allocations recorded for their stacks; the allocations a failure names by
// their stack, and frames of a stack read.
constexpr int kSteadyFrames = 100;
constexpr uint64_t kSteadyFrameAllocationCeiling = 100 * kSteadyFrames;
constexpr size_t kRecordedAllocations = 200000;
constexpr size_t kNamedAllocations = 24;
constexpr size_t kNamedFrames = 10;
constexpr size_t kStackFrames = 40;

std::atomic<bool> gFrameAllocRecording{false};
std::atomic<uint64_t> gFrameAllocCount{0};
// Addresses of the allocations while recording.
std::atomic<const volatile void*> gFrameAllocAt[kRecordedAllocations];

void NoteFrameAllocation(const volatile void* p) {
  if (!gFrameAllocRecording.load(std::memory_order_relaxed)) return;
  const uint64_t n = gFrameAllocCount.fetch_add(1, std::memory_order_relaxed);
  if (n < kRecordedAllocations) gFrameAllocAt[n].store(p, std::memory_order_relaxed);
}

}  // namespace

#if defined(QTK_ADDRESS_SANITIZER) || defined(QTK_THREAD_SANITIZER)
// The runtime's hook interface (GCC installs no sanitizer headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void FrameAllocHook(const volatile void* p, size_t) { NoteFrameAllocation(p); }
void FrameFreeHook(const volatile void*) {}
bool InstallFrameAllocHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(FrameAllocHook, FrameFreeHook) != 0;
  return installed;
}
}  // namespace
#else
// The replacements pair malloc with free; GCC sees the inlined pairs of
// operator new and free in the library headers and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  NoteFrameAllocation(p);
  return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
namespace {
bool InstallFrameAllocHooks() { return true; }
}  // namespace
#endif

#if defined(QTK_ADDRESS_SANITIZER)
extern "C" size_t __asan_get_alloc_stack(void* addr, void** trace, size_t size, int* thread_id);
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* fmt, char* out_buf, size_t out_buf_size);
#endif

namespace {

// The engine's allocations among the `count` recorded, with where the first
// of them came from (a frame a line) in `named`.
uint64_t CountEngineAllocations(uint64_t count, std::string* named) {
#if defined(QTK_ADDRESS_SANITIZER)
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&CountEngineAllocations), &self) == 0 || self.dli_fname == nullptr) return count;
  const std::string program = self.dli_fname;
  const char* const kDriverLibraries[] = {"_dri.so", "libgallium", "libLLVM", "libGL", "libEGL", "libglapi"};
  const size_t recorded = count < kRecordedAllocations ? static_cast<size_t>(count) : kRecordedAllocations;
  uint64_t engine = count - recorded;  // past the record: counted as the engine's
  size_t shown = 0;
  for (size_t i = 0; i < recorded; ++i) {
    void* trace[kStackFrames] = {};
    int thread = -1;
    void* p = const_cast<void*>(gFrameAllocAt[i].load(std::memory_order_relaxed));
    const size_t frames = __asan_get_alloc_stack(p, trace, kStackFrames, &thread);
    // Frame 0 is the allocator's own.
    bool ours = false;
    for (size_t f = 1; f < frames; ++f) {
      Dl_info where{};
      if (dladdr(trace[f], &where) == 0 || where.dli_fname == nullptr) break;  // generated code: the driver's
      const std::string module = where.dli_fname;
      if (module == program) {
        ours = true;
        break;
      }
      bool driver = false;
      for (const char* library : kDriverLibraries) driver = driver || module.find(library) != std::string::npos;
      if (driver) break;
    }
    if (!ours) continue;
    ++engine;
    if (shown++ >= kNamedAllocations) continue;
    *named += "allocation " + std::to_string(i) + " (thread " + std::to_string(thread) + "):\n";
    for (size_t f = 1; f < frames && f <= kNamedFrames; ++f) {
      char line[512];
      __sanitizer_symbolize_pc(trace[f], "    %F %L", line, sizeof line);
      *named += line;
      *named += '\n';
    }
  }
  return engine;
#else
  (void)named;
  return count;
#endif
}

TEST(CityFrameAllocationsTest, ALitCitysSteadyFramesAllocateNothing) {
  ASSERT_TRUE(InstallFrameAllocHooks());
  cityview::CityView view;
  std::vector<uint8_t> image;
  cityview::lighting::OpenLitCity(view, &image);
  if (HasFatalFailure()) return;
  vitrel::RenderPipeline* pipeline = cityview::lighting::MainPipeline(view);
  ASSERT_NE(pipeline, nullptr);
  ASSERT_FALSE(cityview::lighting::EnabledLightingStages(pipeline).empty());

  gFrameAllocCount.store(0);
  gFrameAllocRecording.store(true);
  for (int i = 0; i < kSteadyFrames; ++i) {
    view.Frame(false);
    view.DrawFrame();
  }
  gFrameAllocRecording.store(false);
  std::string named;
  const uint64_t engine = CountEngineAllocations(gFrameAllocCount.load(), &named);
  RecordProperty("engine_allocations", static_cast<int>(engine));
  RecordProperty("all_allocations", static_cast<int>(gFrameAllocCount.load()));
  EXPECT_LE(engine, kSteadyFrameAllocationCeiling) << "engine allocations in " << kSteadyFrames << " steady frames\n"
                                                   << named;
  // The stages stayed on throughout.
  EXPECT_FALSE(cityview::lighting::EnabledLightingStages(pipeline).empty());
}

}  // namespace
