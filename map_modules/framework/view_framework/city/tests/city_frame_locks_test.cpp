// Locks of the lit city's steady frames: once the view is open, its tiles
// built and its calm frames drawn, 100 more frames of a still camera (the
// logic frame and the render thread's whole frame, the lighting stages on)
// on every thread of the process.
//
// Every pthread mutex and read-write lock taken is counted through this
// program's own definitions of the lock calls, which stand in front of the
// C library's for the whole process (the engine's std::mutex, its qtk
// locks, the C++ runtime's locks behind atomic shared pointers and the GL
// driver's locks alike); each lock's stack is taken as it is made. A lock
// is the engine's when the first frame of its stack outside the C and C++
// runtimes lies in this program or in a library beside it, the GL driver's
// otherwise (left out). The engine's may only come from the sites listed
// below, each a hand-over between threads that happens every frame by
// design; a failure names the other sites, the most frequent first.
//
// Only in the address sanitizer build: the thread sanitizer needs the lock
// calls itself, and without the sanitizer's symbolizer the sites cannot be
// named.
#include "qtk/sanitizer_build.h"

#if defined(QTK_ADDRESS_SANITIZER)

#include <execinfo.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "map_modules/framework/view_framework/city/tests/city_frame_stack_support.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"

// The sanitizer runtime's own definition of the call, which goes on to the
// C library's (the C library's other name for it, `__pthread_mutex_lock`,
// is the sanitizer's too, without a way on).
extern "C" int __interceptor_pthread_mutex_lock(pthread_mutex_t* mutex);

// A namespace of its own: the test program's sources are compiled together.
namespace city_frame_locks {

// Steady frames counted; locks recorded with their stacks; the sites a
// failure names; frames of a stack kept and named.
constexpr int kSteadyFrames = 100;
constexpr size_t kRecordedLocks = 200000;
constexpr size_t kNamedSites = 24;
constexpr size_t kNamedFrames = 8;
constexpr size_t kStackFrames = 20;
constexpr size_t kDriverRanges = 64;

// The code of the driver's libraries: a lock called from there is the
// driver's own, counted without its stack.
struct CodeRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};
CodeRange gDriverCode[kDriverRanges];
size_t gDriverCodeCount = 0;
std::atomic<uint64_t> gDriverLockCount{0};

using cityview::frame_stacks::IsDriverLibrary;

int NoteDriverCode(struct dl_phdr_info* info, size_t, void*) {
  if (!IsDriverLibrary(info->dlpi_name)) return 0;
  for (int i = 0; i < info->dlpi_phnum && gDriverCodeCount < kDriverRanges; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    CodeRange& range = gDriverCode[gDriverCodeCount++];
    range.begin = info->dlpi_addr + segment.p_vaddr;
    range.end = range.begin + segment.p_memsz;
  }
  return 0;
}

bool InDriverCode(const void* pc) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(pc);
  for (size_t i = 0; i < gDriverCodeCount; ++i)
    if (at >= gDriverCode[i].begin && at < gDriverCode[i].end) return true;
  return false;
}

struct RecordedLock {
  std::atomic<bool> ready{false};
  // Zero (not -1) until filed, like every field here: the table is read only
  // where `ready` is set, and an all-zero default keeps it out of the object
  // file (37 MB of initialised data otherwise).
  int thread = 0;
  int frames = 0;
  // Where the lock call returns to.
  void* caller = nullptr;
  void* trace[kStackFrames] = {};
};

std::atomic<bool> gFrameLockRecording{false};
std::atomic<uint64_t> gFrameLockCount{0};
std::atomic<int> gNextThread{0};
RecordedLock gFrameLocks[kRecordedLocks];
thread_local bool tInLockHook = false;
thread_local int tThread = -1;

void NoteFrameLock(void* caller) {
  if (!gFrameLockRecording.load(std::memory_order_relaxed) || tInLockHook) return;
  if (InDriverCode(caller)) {
    gDriverLockCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The stack walk may lock on its first use (the unwinder's loading): not
  // recorded.
  tInLockHook = true;
  const uint64_t n = gFrameLockCount.fetch_add(1, std::memory_order_relaxed);
  if (n < kRecordedLocks) {
    RecordedLock& record = gFrameLocks[n];
    if (tThread < 0) tThread = gNextThread.fetch_add(1);
    record.thread = tThread;
    record.caller = caller;
    record.frames = backtrace(record.trace, static_cast<int>(kStackFrames));
    record.ready.store(true, std::memory_order_release);
  }
  tInLockHook = false;
}

}  // namespace city_frame_locks

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  city_frame_locks::NoteFrameLock(__builtin_return_address(0));
  return __interceptor_pthread_mutex_lock(mutex);
}

namespace city_frame_locks {

// The engine's locks a steady frame may take, each named by a part of the
// text (function, file and line) of the first frames of its stack, with why
// it stays. A lock taken per item of a frame pass is never listed.
struct ExemptLock {
  const char* site;
  const char* why;
};
const ExemptLock kExemptLocks[] = {
    // The render pipeline's hand-overs between the logic and the render
    // thread: each published record, frame index and queue once a frame.
    {"render/handoff/frame_buffers.h", "a record's logic-to-render hand-over, once a frame"},
    {"RenderView::PublishFrame", "the frame's hand-over to the render thread"},
    {"RenderView::AcquireFrame", "the frame's hand-over to the render thread"},
    {"RenderParameter::", "the camera and frame blocks' hand-over"},
    {"StageRegistry::", "the stage registry's frame index hand-over"},
    {"ResourceQueue::", "resources committed on the logic side, created on the render side"},
    {"UpdateList::", "the frame update items' hand-over"},
    {"RenderPipeline::Prepare", "the pipeline's frame settings hand-over"},
    {"PipelineContext::Prepare", "the light lists' render-side walk, once a list a frame"},
    {"PipelineContext::Publish", "the light lists' publication, once a list a frame"},
    {"PipelineContext::Layout", "the light lists' frame copy, once a list a frame"},
    {"PipelineContext::QueryLightGrid", "the light grid, once a frame"},
    {"RenderPipeline::Layout", "the pipeline graph's pending passes, once a frame"},
    {"RenderPipeline::ReadFrameInputs", "the frame inputs, once a frame"},
    {"GradingTableStage::PendingCount", "grading tables posted by other threads, once a frame"},
    {"pipeline/pipeline_stage.h", "a stage's frame settings, once a stage a frame"},
    {"cluster_light_manager.cpp", "the clustered lights' hand-over, once a frame"},
    {"FogStage::Run", "the directional lights, once a frame"},
    {"CascadedShadowStage::", "the directional lights and casters, once a frame"},
    // The pipeline's renderer and scene-object lists are locked arrays; the
    // layout's nodes push each renderer.
    {"vitrel::RefQueue<", "the pipeline's locked renderer and scene-object lists"},
    // Shared with worker threads.
    {"FrameTaskRunner::Update", "tasks that worker threads finished, taken by the frame"},
    {"AsyncTaskProxyTable::updateAll", "the view's task proxies, once a frame"},
    {"TileLoader::ExpireRequests", "tile requests shared with the loader threads"},
    {"render/base/recycle_object.cpp", "object pools shared by the logic and render threads"},
    // Locked lists the scenes keep.
    {"render/base/locked_object_array", "a scene's locked layer list"},
    {"render/base/observer_list.cpp", "observer lists, once a notification"},
    {"FrameworkMutexGuard", "the framework's service table"},
    {"maco::CustomLayerBase::Cull", "the custom layers' visible lists"},
    {"maco::CustomScene::RunCollisionPass", "the custom layers' visible lists"},
    {"maco::CustomCollisionRegistrar::Sync", "the custom layers' visible lists"},
    {"maco::CustomScene::OnHousekeeping", "the custom scene's release queue"},
    {"IndoorParkingCullVisitor::", "an indoor tile group's lock"},
    {"SeniorIndoorCullVisitor::", "an indoor tile group's lock"},
    {"CZvIndoorViewLinks::Styles", "the indoor style links"},
    {"PickControler::Execute", "the pick requests that host threads post"},
    {"SceneComponentManager::Cull", "the smart map's scene components"},
    {"CZvMapResourceProvider::RequireTexture", "the view's texture table"},
    // Not the engine: the test's own loopback tile server, whose pool threads
    // wake whenever a request or a keep-alive comes in.
    {"httplib::", "the test's loopback tile server"},
};

// Frames of a site whose text names it (not counting the shared lock
// classes' own).
constexpr size_t kMatchedFrames = 4;

const ExemptLock* FindExemption(const std::vector<void*>& frames) {
  std::string text;
  size_t matched = 0;
  for (size_t f = 0; f < frames.size() && matched < kMatchedFrames; ++f) {
    char line[512];
    __sanitizer_symbolize_pc(frames[f], "%F %L", line, sizeof line);
    // The shared lock and guard classes name no site: the frames above them
    // do.
    if (strstr(line, "qtk/lock.h:") != nullptr || strstr(line, "qtk/lock.cpp:") != nullptr) continue;
    text += line;
    text += '\n';
    ++matched;
  }
  for (const ExemptLock& exempt : kExemptLocks)
    if (text.find(exempt.site) != std::string::npos) return &exempt;
  return nullptr;
}

// The engine's locks among the `count` recorded that no exemption names,
// with the sites they came from in `named`: locks of one stack are one
// site, the most frequent first, each with its count, thread and frames (a
// frame a line). The exempt ones are counted in `exempt`.
uint64_t CountEngineLocks(uint64_t count, std::string* named, uint64_t* exempt) {
  namespace stacks = cityview::frame_stacks;
  stacks::EngineModules modules;
  if (!modules.Find(reinterpret_cast<void*>(&CountEngineLocks))) return count;
  const size_t recorded = count < kRecordedLocks ? static_cast<size_t>(count) : kRecordedLocks;
  uint64_t engine = count - recorded;  // past the record: counted as the engine's
  stacks::StackSites sites;
  for (size_t i = 0; i < recorded; ++i) {
    const RecordedLock& record = gFrameLocks[i];
    if (!record.ready.load(std::memory_order_acquire)) {
      ++engine;
      continue;
    }
    const size_t frames = std::min(static_cast<size_t>(record.frames), kStackFrames);
    // The frames before the lock call's caller are the hook's own.
    size_t from = 0;
    while (from < frames && record.trace[from] != record.caller) ++from;
    if (from == frames) from = 0;
    const size_t ours = modules.FirstEngineFrame(record.trace, from, frames);
    if (ours == frames) continue;
    stacks::AddToSite(&sites,
                      std::vector<void*>(record.trace + ours, record.trace + std::min(frames, ours + kNamedFrames)), i,
                      record.thread);
  }
  std::vector<const stacks::StackSite*> order;
  for (const auto& entry : sites) {
    if (FindExemption(entry.second.frames) != nullptr) {
      *exempt += entry.second.count;
      continue;
    }
    engine += entry.second.count;
    order.push_back(&entry.second);
  }
  stacks::KeepMostFrequent(&order, kNamedSites);
  for (const stacks::StackSite* site : order) {
    *named += std::to_string(site->count) + " locks from one site (thread " + std::to_string(site->thread) + "):\n";
    stacks::NameSiteFrames(*site, named);
  }
  return engine;
}

TEST(CityFrameLocksTest, ALitCitysSteadyFramesTakeNoEngineLockButTheListedHandOvers) {
  cityview::CityView view;
  std::vector<uint8_t> image;
  cityview::lighting::OpenLitCity(view, &image);
  if (HasFatalFailure()) return;
  // The driver's libraries are all loaded once the first frames are drawn.
  dl_iterate_phdr(&NoteDriverCode, nullptr);
  ASSERT_GT(gDriverCodeCount, 0u);
  gFrameLockCount.store(0);
  gFrameLockRecording.store(true);
  for (int i = 0; i < kSteadyFrames; ++i) {
    view.Frame(false);
    view.DrawFrame();
  }
  gFrameLockRecording.store(false);
  std::string named;
  uint64_t exempt = 0;
  const uint64_t engine = CountEngineLocks(gFrameLockCount.load(), &named, &exempt);
  RecordProperty("engine_locks", static_cast<int>(engine));
  RecordProperty("exempt_locks", static_cast<int>(exempt));
  RecordProperty("driver_locks", static_cast<int>(gDriverLockCount.load()));
  EXPECT_EQ(engine, 0u) << "engine locks in " << kSteadyFrames << " steady frames that no exemption names\n" << named;
}

}  // namespace city_frame_locks

#endif  // QTK_ADDRESS_SANITIZER
