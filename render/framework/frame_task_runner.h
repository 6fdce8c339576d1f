// The frame task runner of a map view: framework task 1. It keeps the view's
// loaders (the map-core data loaders, the smart-map tile sources) under
// keys and calls every loader's load step once per logic frame while it is
// started; its shutdown lets every loader release its providers and drops
// them all.
//
// Each key keeps the slot index it got first: a key unregistered and
// registered again gets its old index back.
//
// Threads: Update and DoShut run on the view's logic thread; Register and
// Unregister may come from any thread. The slots are locked; a loader is
// called with a reference taken under the lock and without the lock held,
// so a loader's step may register or unregister loaders.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/tasks/framework_task.h"

namespace vitrel {
class Loader;
}  // namespace vitrel

namespace zrc {

// Answer of a refused registration.
inline constexpr int32_t kFrameTaskRefused = 2147483647;

class FrameTaskRunner : public vitrel::Task {
 public:
  // Framework task id 1.
  FrameTaskRunner();
  ~FrameTaskRunner() override;

  // Keeps `object` under `key` with a reference and answers its slot index:
  // the next index for a new key, the old one for a key whose slot is
  // empty. kFrameTaskRefused (no reference kept) for null and for a key
  // whose slot holds an object.
  int32_t Register(int32_t key, vitrel::Loader* object);
  // Releases the object of `key` and leaves its slot empty; whether the key
  // was known.
  bool Unregister(int32_t key);
  // The load step of every registered object, in slot order, each with a
  // fresh load parameter. The value is not used.
  int32_t Update(int32_t value) override;
  // Every registered object releases its providers, in slot order; then
  // every slot is released.
  bool DoShut() override;

  // Objects registered now.
  size_t GetRegisteredCount() const;

 private:
  // The object in slot `index` with a reference, or null.
  vitrel::SmartPtr<vitrel::Loader> SlotObject(size_t index) const;

  mutable std::mutex m_mutex;
  std::map<int32_t, int32_t> m_keys;
  std::vector<vitrel::SmartPtr<vitrel::Loader>> m_slots;
};

}  // namespace zrc
