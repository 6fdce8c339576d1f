// Whose a call recorded in the city's steady frames is, by its stack: the
// engine's when the first frame of the stack outside the C and C++ runtimes
// lies in this program or in a library beside it (the shared library of the
// module libraries the tests link), the GL driver's otherwise (a driver
// library, or generated code no module holds). The sites of the engine's
// calls are named by the address sanitizer's symbolizer, so all of it is
// there only in the address sanitizer build, as is the record of a run's
// allocations with their stacks.
#pragma once

#include "qtk/sanitizer_build.h"

#if defined(QTK_ADDRESS_SANITIZER)

#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

extern "C" void __sanitizer_symbolize_pc(void* pc, const char* fmt, char* out_buf, size_t out_buf_size);
extern "C" size_t __asan_get_alloc_stack(void* addr, void** trace, size_t size, int* thread_id);
// The runtime's hook interface (GCC installs no sanitizer headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace cityview {
namespace frame_stacks {

// The GL driver's libraries, by a part of their names.
inline bool IsDriverLibrary(const char* name) {
  static const char* const kDriverLibraries[] = {"_dri.so", "libgallium", "libLLVM", "libGL", "libEGL", "libglapi"};
  if (name == nullptr) return false;
  for (const char* library : kDriverLibraries)
    if (strstr(name, library) != nullptr) return true;
  return false;
}

// The engine's code: the program holding `function` and the libraries in
// its folder.
class EngineModules {
 public:
  // False when the program's path cannot be found.
  bool Find(const void* function) {
    Dl_info self{};
    if (dladdr(function, &self) == 0 || self.dli_fname == nullptr) return false;
    program_ = self.dli_fname;
    // The program's path as it was started (perhaps relative); the loader
    // names libraries by their full paths.
    char* const resolved = realpath(program_.c_str(), nullptr);
    if (resolved == nullptr) return false;
    const std::string program_path = resolved;
    free(resolved);
    folder_ = program_path.substr(0, program_path.rfind('/') + 1);
    return true;
  }

  // The first of `trace`'s frames from `from` on that lies in the engine's
  // code; `frames` when a driver library or generated code comes first.
  size_t FirstEngineFrame(void* const* trace, size_t from, size_t frames) {
    for (size_t f = from; f < frames; ++f) {
      const Place place = PlaceOf(trace[f]);
      if (place == Place::kEngine) return f;
      if (place == Place::kDriver) break;
    }
    return frames;
  }

 private:
  enum class Place { kEngine, kDriver, kRuntime };

  // Where the code at `pc` lies, found once an address: dladdr also looks
  // for the nearest symbol, through the whole symbol table of the test
  // library, and the same few hundred return addresses come back in every
  // frame's calls (the steady frames' tens of thousands of lock stacks took
  // a minute of the sanitized run there).
  Place PlaceOf(void* pc) {
    const auto known = places_.find(pc);
    if (known != places_.end()) return known->second;
    Place place = Place::kRuntime;
    Dl_info where{};
    if (dladdr(pc, &where) == 0 || where.dli_fname == nullptr) {
      place = Place::kDriver;  // generated code: the driver's
    } else {
      const std::string module = where.dli_fname;
      if (module == program_ ||
          (module.compare(0, folder_.size(), folder_) == 0 && module.find('/', folder_.size()) == std::string::npos)) {
        place = Place::kEngine;
      } else if (IsDriverLibrary(where.dli_fname)) {
        place = Place::kDriver;
      }
    }
    places_.emplace(pc, place);
    return place;
  }

  std::string program_;
  std::string folder_;
  std::unordered_map<const void*, Place> places_;
};

// The calls of one stack: its frames, how many, the first one's place in
// the record and its thread.
struct StackSite {
  std::vector<void*> frames;
  uint64_t count = 0;
  size_t first = 0;
  int thread = -1;
};
using StackSites = std::map<std::vector<void*>, StackSite>;

// Counts the call recorded `index`-th on `thread` with the stack `frames`.
inline void AddToSite(StackSites* sites, std::vector<void*> frames, size_t index, int thread) {
  StackSite& site = (*sites)[frames];
  if (site.count++ == 0) {
    site.frames = std::move(frames);
    site.first = index;
    site.thread = thread;
  }
}

// The most frequent of `sites` first (the first recorded first among
// equals), at most `most`.
inline void KeepMostFrequent(std::vector<const StackSite*>* order, size_t most) {
  std::sort(order->begin(), order->end(), [](const StackSite* a, const StackSite* b) {
    return a->count != b->count ? a->count > b->count : a->first < b->first;
  });
  if (order->size() > most) order->resize(most);
}

// `site`'s frames, a frame a line, after `*named`.
inline void NameSiteFrames(const StackSite& site, std::string* named) {
  for (void* pc : site.frames) {
    char line[512];
    __sanitizer_symbolize_pc(pc, "    %F %L", line, sizeof line);
    *named += line;
    *named += '\n';
  }
}

// The process's heap allocations made while recording is on, each with its
// stack as the allocator took it (frame 0 the allocator's own), read in the
// sanitizer runtime's allocator hook (every malloc and operator new of the
// process, on every thread), since the memory may belong to another
// allocation by the time the frames are over.
namespace allocations {

constexpr size_t kRecorded = 100000;
constexpr size_t kStackFrames = 16;
// The sites a failure names, and frames of a stack named (the sanitizer
// keeps no more than the test options' ten or so).
constexpr size_t kNamedSites = 32;
constexpr size_t kNamedFrames = 10;

struct Recorded {
  std::atomic<bool> ready{false};
  // Zero until filed, like every field: read only where `ready` is set, and
  // an all-zero default keeps the table out of the object file.
  int thread = 0;
  size_t frames = 0;
  void* trace[kStackFrames] = {};
};

inline std::atomic<bool> gRecording{false};
inline std::atomic<uint64_t> gCount{0};
inline Recorded gRecords[kRecorded];

inline void OnAllocation(const volatile void* p, size_t) {
  if (!gRecording.load(std::memory_order_relaxed)) return;
  const uint64_t n = gCount.fetch_add(1, std::memory_order_relaxed);
  if (n >= kRecorded) return;
  Recorded& record = gRecords[n];
  record.frames = __asan_get_alloc_stack(const_cast<void*>(p), record.trace, kStackFrames, &record.thread);
  record.ready.store(true, std::memory_order_release);
}
inline void OnRelease(const volatile void*) {}

// Installs the hook once a process; false when the runtime refuses it.
inline bool Install() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0;
  return installed;
}

// Recording from zero on, and off again.
inline void Start() {
  gCount.store(0);
  gRecording.store(true);
}
inline void Stop() { gRecording.store(false); }
inline uint64_t Count() { return gCount.load(); }

// The engine's allocations among those recorded (`self` a function of the
// program), with their sites in `named`: allocations of one stack are one
// site, the most frequent sites first, each with its count and frames (a
// frame a line). Allocations past the record, or whose hook had not
// finished, count as the engine's.
inline uint64_t CountEngine(const void* self, std::string* named) {
  const uint64_t count = Count();
  EngineModules modules;
  if (!modules.Find(self)) return count;
  const size_t recorded = count < kRecorded ? static_cast<size_t>(count) : kRecorded;
  uint64_t engine = count - recorded;
  StackSites sites;
  for (size_t i = 0; i < recorded; ++i) {
    const Recorded& record = gRecords[i];
    if (!record.ready.load(std::memory_order_acquire)) {
      ++engine;
      continue;
    }
    void* const* trace = record.trace;
    const size_t frames = record.frames < kStackFrames ? record.frames : kStackFrames;
    // Frame 0 is the allocator's own.
    if (modules.FirstEngineFrame(trace, 1, frames) == frames) continue;
    ++engine;
    AddToSite(&sites,
              std::vector<void*>(trace + (frames > 1 ? 1 : frames),
                                 trace + (frames < kNamedFrames + 1 ? frames : kNamedFrames + 1)),
              i, record.thread);
  }
  std::vector<const StackSite*> order;
  for (const auto& entry : sites) order.push_back(&entry.second);
  KeepMostFrequent(&order, kNamedSites);
  for (const StackSite* site : order) {
    *named += std::to_string(site->count) + " allocations from one site, first " + std::to_string(site->first) +
              " (thread " + std::to_string(site->thread) + "):\n";
    NameSiteFrames(*site, named);
  }
  return engine;
}

}  // namespace allocations

}  // namespace frame_stacks
}  // namespace cityview

#endif  // QTK_ADDRESS_SANITIZER
