/*
 * Keeps loaders in a slot vector that only grows, with a map from key to slot index. Register and
 * Unregister change the table under the mutex; Update and DoShut read the slot count under it,
 * then fetch one slot at a time through SlotObject and call the loader unlocked. Since no slot is
 * erased, indices stay valid and emptied slots are skipped.
 */
#include "render/framework/frame_task_runner.h"

#include <utility>

#include "render/framework/scenes/loader.h"

namespace zrc {

FrameTaskRunner::FrameTaskRunner() { SetId(1); }

FrameTaskRunner::~FrameTaskRunner() = default;

int32_t FrameTaskRunner::Register(int32_t key, vitrel::Loader* object) {
  if (object == nullptr) return kFrameTaskRefused;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_keys.find(key);
  if (it == m_keys.end()) {
    const int32_t index = static_cast<int32_t>(m_slots.size());
    m_slots.emplace_back(object);
    m_keys.emplace(key, index);
    return index;
  }
  // Keys 7 and 9 get slots 0 and 1; after Unregister(7), Register(7) answers 0 again.
  vitrel::SmartPtr<vitrel::Loader>& slot = m_slots[static_cast<size_t>(it->second)];
  if (slot) return kFrameTaskRefused;
  slot = object;
  return it->second;
}

bool FrameTaskRunner::Unregister(int32_t key) {
  // Released after the lock is dropped: a loader's destructor may come back.
  vitrel::SmartPtr<vitrel::Loader> gone;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_keys.find(key);
  if (it == m_keys.end()) return false;
  gone = std::move(m_slots[static_cast<size_t>(it->second)]);
  return true;
}

vitrel::SmartPtr<vitrel::Loader> FrameTaskRunner::SlotObject(size_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return index < m_slots.size() ? m_slots[index] : vitrel::SmartPtr<vitrel::Loader>();
}

int32_t FrameTaskRunner::Update(int32_t value) {
  (void)value;
  // A snapshot: a loader registered under a new key during this pass lies beyond the count and
  // first runs in the next Update.
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    count = m_slots.size();
  }
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<vitrel::Loader> object = SlotObject(i);
    if (!object) continue;
    vitrel::LoadParameter parameter;
    object->LoadRequests(&parameter);
  }
  return 0;
}

bool FrameTaskRunner::DoShut() {
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    count = m_slots.size();
  }
  for (size_t i = 0; i < count; ++i) {
    if (vitrel::SmartPtr<vitrel::Loader> object = SlotObject(i)) object->ReleaseProviders();
  }
  std::vector<vitrel::SmartPtr<vitrel::Loader>> gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The vector keeps its size and m_keys its entries, so old keys keep their indices after
    // shutdown.
    for (auto& slot : m_slots) gone.push_back(std::move(slot));
  }
  return true;
}

size_t FrameTaskRunner::GetRegisteredCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t count = 0;
  for (const auto& slot : m_slots) count += slot ? 1 : 0;
  return count;
}

}  // namespace zrc
