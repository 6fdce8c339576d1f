#include "map_modules/framework/view_framework/controllers/map_cache_controller.h"

MapCacheController* MapCacheController::getInstance() {
  // Made once and never destroyed: views of any thread may still notify it
  // while the process exits.
  static MapCacheController* instance = new MapCacheController();
  return instance;
}

void MapCacheController::Register(const void* /*settings*/) {
  qtk::AutoLock lock(&m_mutex);
  ++m_registers;
}

void MapCacheController::Notify(int32_t type, int32_t flag) {
  qtk::AutoLock lock(&m_mutex);
  ++m_notifies[(static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(flag)];
}

int32_t MapCacheController::GetRegisterCount() {
  qtk::AutoLock lock(&m_mutex);
  return m_registers;
}

int32_t MapCacheController::GetNotifyCount(int32_t type, int32_t flag) {
  qtk::AutoLock lock(&m_mutex);
  auto found = m_notifies.find((static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(flag));
  return found != m_notifies.end() ? found->second : 0;
}
