// Heap allocations of the lit city's steady frames: once the view is open,
// its tiles built and its calm frames drawn, 100 more frames of a still
// camera (the logic frame and the render thread's whole frame, the lighting
// stages on) on every thread of the process.
//
// Allocations are counted through the sanitizer runtime's allocator hook
// (every malloc and operator new of the process) in sanitizer builds and
// through the replaced global operator new otherwise; the test runs under
// the address sanitizer, where each allocation's stack (taken as it is
// made) says whose it is: the engine's when its first caller outside the C and C++ runtimes
// lies in this program or in a library beside it (the shared library of the
// module libraries the tests link), the GL driver's own otherwise (a driver
// library, or code no module holds) and left out; a failure names the sites
// of the engine's allocations, the most frequent first.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "map_modules/framework/view_framework/city/tests/city_frame_stack_support.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "qtk/sanitizer_build.h"

#if defined(QTK_ADDRESS_SANITIZER)
extern "C" size_t __asan_get_alloc_stack(void* addr, void** trace, size_t size, int* thread_id);
#endif

namespace {

// Steady frames counted; the engine allocations they may make (none: no
// first-use cache is left to fill once the calm frames are drawn);
// allocations recorded with their stacks; the sites a failure names, and
// frames of a stack kept (the sanitizer keeps no more than the test
// options' ten or so).
constexpr int kSteadyFrames = 100;
constexpr uint64_t kSteadyFrameAllocationCeiling = 0;
constexpr size_t kRecordedAllocations = 100000;
constexpr size_t kNamedSites = 32;
constexpr size_t kNamedFrames = 10;
constexpr size_t kStackFrames = 16;

// One recorded allocation: its stack as the allocator took it (frame 0 the
// allocator's own), read in the hook, since the memory may belong to
// another allocation by the time the frames are over.
struct RecordedAllocation {
  std::atomic<bool> ready{false};
  int thread = -1;
  size_t frames = 0;
  void* trace[kStackFrames] = {};
};

std::atomic<bool> gFrameAllocRecording{false};
std::atomic<uint64_t> gFrameAllocCount{0};
RecordedAllocation gFrameAllocs[kRecordedAllocations];

void NoteFrameAllocation(const volatile void* p) {
  if (!gFrameAllocRecording.load(std::memory_order_relaxed)) return;
  const uint64_t n = gFrameAllocCount.fetch_add(1, std::memory_order_relaxed);
  if (n >= kRecordedAllocations) return;
  RecordedAllocation& record = gFrameAllocs[n];
#if defined(QTK_ADDRESS_SANITIZER)
  record.frames = __asan_get_alloc_stack(const_cast<void*>(p), record.trace, kStackFrames, &record.thread);
#else
  (void)p;
#endif
  record.ready.store(true, std::memory_order_release);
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

namespace {

// The engine's allocations among the `count` recorded, with the sites they
// came from in `named`: allocations of one stack are one site, the most
// frequent sites first, each with its count and frames (a frame a line).
uint64_t CountEngineAllocations(uint64_t count, std::string* named) {
#if defined(QTK_ADDRESS_SANITIZER)
  namespace stacks = cityview::frame_stacks;
  stacks::EngineModules modules;
  if (!modules.Find(reinterpret_cast<void*>(&CountEngineAllocations))) return count;
  const size_t recorded = count < kRecordedAllocations ? static_cast<size_t>(count) : kRecordedAllocations;
  uint64_t engine = count - recorded;  // past the record: counted as the engine's
  stacks::StackSites sites;
  for (size_t i = 0; i < recorded; ++i) {
    const RecordedAllocation& record = gFrameAllocs[i];
    if (!record.ready.load(std::memory_order_acquire)) {  // its hook has not finished: whose is unknown
      ++engine;
      continue;
    }
    void* const* trace = record.trace;
    const size_t frames = record.frames < kStackFrames ? record.frames : kStackFrames;
    // Frame 0 is the allocator's own.
    if (modules.FirstEngineFrame(trace, 1, frames) == frames) continue;
    ++engine;
    stacks::AddToSite(&sites,
                      std::vector<void*>(trace + (frames > 1 ? 1 : frames),
                                         trace + (frames < kNamedFrames + 1 ? frames : kNamedFrames + 1)),
                      i, record.thread);
  }
  std::vector<const stacks::StackSite*> order;
  for (const auto& entry : sites) order.push_back(&entry.second);
  stacks::KeepMostFrequent(&order, kNamedSites);
  for (const stacks::StackSite* site : order) {
    *named += std::to_string(site->count) + " allocations from one site, first " + std::to_string(site->first) +
              " (thread " + std::to_string(site->thread) + "):\n";
    stacks::NameSiteFrames(*site, named);
  }
  return engine;
#else
  (void)named;
  return count;
#endif
}

TEST(CityFrameAllocationsTest, ALitCitysSteadyFramesAllocateNothing) {
#if !defined(QTK_ADDRESS_SANITIZER)
  // Without the allocation stacks the GL driver's own allocations (a few
  // hundred a frame on a software driver) cannot be told from the engine's.
  GTEST_SKIP() << "the engine's allocations are told from the driver's by the address sanitizer's stacks";
#endif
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
