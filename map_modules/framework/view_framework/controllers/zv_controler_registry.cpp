/*
 * Holds controllers by id under one mutex and tracks whether the map core has been started. An
 * entry stays until Clear, which the destructor also calls; MapCoreControler has to pass Init
 * before Start can succeed.
 */
#include "map_modules/framework/view_framework/controllers/zv_controler_registry.h"

#include <utility>

#include "render/framework/framework.h"

bool CZvControlerRegistry::Register(int32_t id, vitrel::RefCounted* controler) {
  if (controler == nullptr) return false;
  qtk::AutoLock lock(&m_mutex);
  if (m_controlers.count(id) != 0) return false;
  m_controlers[id] = vitrel::SmartPtr<vitrel::RefCounted>(controler);
  return true;
}

vitrel::RefCounted* CZvControlerRegistry::Find(int32_t id) {
  qtk::AutoLock lock(&m_mutex);
  auto found = m_controlers.find(id);
  return found != m_controlers.end() ? found->second.Get() : nullptr;
}

size_t CZvControlerRegistry::Count() {
  qtk::AutoLock lock(&m_mutex);
  return m_controlers.size();
}

void CZvControlerRegistry::Clear() {
  // Released outside the lock: a controller's destructor may look here.
  std::map<int32_t, vitrel::SmartPtr<vitrel::RefCounted>> controlers;
  {
    qtk::AutoLock lock(&m_mutex);
    // The member map is empty from here on, so a destructor that calls Find gets null; the
    // references drop when the local map goes.
    controlers.swap(m_controlers);
  }
}

namespace maco {

bool MapCoreControler::Init(vitrel::Framework* framework) {
  if (framework == nullptr || m_framework != nullptr) return false;
  m_framework = framework;
  return true;
}

bool MapCoreControler::Start() {
  // After Stop this can succeed again, provided the framework is running.
  if (m_framework == nullptr || IsStarted() || m_framework->GetLifeState() != vitrel::kFrameworkRunning) return false;
  m_started.store(true, std::memory_order_release);
  return true;
}

}  // namespace maco
