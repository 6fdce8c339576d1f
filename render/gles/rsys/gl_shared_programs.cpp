/*
 * Keeps one process-wide list of shared GL objects, matched by share group, thread and key. A
 * wrapper first calls Acquire; on null it links its own program and offers it with Publish, and it
 * gives back an entry it got from either with Release. Lookups and changes of a user count happen
 * under the one lock.
 */
#include "render/gles/rsys/gl_shared_programs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "qtk/lock.h"

namespace vitrel {

namespace {

qtk::Mutex& SharedProgramsLock() {
  static qtk::Mutex* lock = new qtk::Mutex();  // lives with the process
  return *lock;
}

std::vector<std::unique_ptr<OGLSharedProgram>>& SharedPrograms() {
  static auto* entries = new std::vector<std::unique_ptr<OGLSharedProgram>>();  // lives with the process
  return *entries;
}

// Under the lock: the entry of `key` in `group` on `thread`, else null.
OGLSharedProgram* FindSharedProgram(const RenderShareGroup* group, uint64_t thread, const OGLSharedProgramKey& key) {
  for (const std::unique_ptr<OGLSharedProgram>& entry : SharedPrograms()) {
    if (entry->group.Get() == group && entry->thread == thread && entry->key == key) return entry.get();
  }
  return nullptr;
}

}  // namespace

OGLSharedProgram* OGLSharedPrograms::Acquire(const RenderSystem* render_system, const OGLSharedProgramKey& key) {
  SmartPtr<RenderShareGroup> group;
  uint64_t thread = 0;
  if (!RenderShareGroup::Of(render_system, &group, &thread)) return nullptr;
  qtk::AutoLock lock(SharedProgramsLock());
  OGLSharedProgram* entry = FindSharedProgram(group.Get(), thread, key);
  // Lookup and count share one hold of the lock, so a Release cannot drop the entry in between.
  if (entry != nullptr) ++entry->users;
  return entry;
}

OGLSharedProgram* OGLSharedPrograms::Publish(const RenderSystem* render_system, const OGLSharedProgramKey& key,
                                             uint32_t name) {
  if (name == 0) return nullptr;
  SmartPtr<RenderShareGroup> group;
  uint64_t thread = 0;
  if (!RenderShareGroup::Of(render_system, &group, &thread)) return nullptr;
  qtk::AutoLock lock(SharedProgramsLock());
  // An entry listed since the caller's Acquire keeps its place; null leaves `name` unlisted and
  // with the caller.
  if (FindSharedProgram(group.Get(), thread, key) != nullptr) return nullptr;
  auto entry = std::make_unique<OGLSharedProgram>();
  entry->group = group;
  entry->thread = thread;
  entry->key = key;
  entry->name = name;
  entry->users = 1;
  SharedPrograms().push_back(std::move(entry));
  // The vector holds pointers, so this address stays valid when the vector grows or another entry
  // is erased.
  return SharedPrograms().back().get();
}

bool OGLSharedPrograms::Release(OGLSharedProgram* entry) {
  if (entry == nullptr) return false;
  // Declared before the lock because locals are destroyed in reverse order.
  std::unique_ptr<OGLSharedProgram> gone;  // its group reference goes outside the lock
  qtk::AutoLock lock(SharedProgramsLock());
  // With two users the first call leaves 1 and returns false; the second leaves 0, erases the
  // entry and returns true, after which `entry` must not be used.
  if (--entry->users > 0) return false;
  std::vector<std::unique_ptr<OGLSharedProgram>>& entries = SharedPrograms();
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [entry](const std::unique_ptr<OGLSharedProgram>& e) { return e.get() == entry; });
  if (found != entries.end()) {
    gone = std::move(*found);
    entries.erase(found);
  }
  return true;
}

size_t OGLSharedPrograms::LiveCount() {
  qtk::AutoLock lock(SharedProgramsLock());
  return SharedPrograms().size();
}

}  // namespace vitrel
