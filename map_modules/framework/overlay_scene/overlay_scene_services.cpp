#include "map_modules/framework/overlay_scene/overlay_scene_services.h"

namespace veld {

void LabelAnimationService::add(const LabelAnimationDescription& description) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_added.push_back(description);
}

void LabelAnimationService::stop(int32_t itemId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stopped.push_back(itemId);
}

void LabelAnimationService::resume(int32_t itemId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_resumed.push_back(itemId);
}

std::vector<int32_t> LabelAnimationService::resumed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_resumed;
}

void LabelAnimationService::release(int32_t itemId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_released.push_back(itemId);
}

std::vector<LabelAnimationDescription> LabelAnimationService::added() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_added;
}

std::vector<int32_t> LabelAnimationService::stopped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stopped;
}

std::vector<int32_t> LabelAnimationService::released() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_released;
}

vitrel::SmartPtr<LabelAnimationService> FindLabelAnimationService(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kLabelAnimationService);
}

void MainMapHookService::beginBatch() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_batches;
}

void MainMapHookService::add(const MainMapHookRecord& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back(record);
}

int32_t MainMapHookService::batchCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_batches;
}

std::vector<MainMapHookRecord> MainMapHookService::records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

vitrel::SmartPtr<MainMapHookService> CreateMainMapHookService(vitrel::CreatorRegistry* registry) {
  if (registry == nullptr) return nullptr;
  vitrel::RefCounted* made = registry->Create(kMainMapHookServiceKey, 0);
  auto* service = dynamic_cast<MainMapHookService*>(made);
  if (service == nullptr) {
    // Something else under the key: its creator's reference goes.
    if (made != nullptr) made->Release();
    return nullptr;
  }
  return vitrel::SmartPtr<MainMapHookService>::Adopt(service);
}

}  // namespace veld
