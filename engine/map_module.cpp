#include "engine/map_module.h"

#include "qtk/host_hooks.h"

namespace orvo_app {

namespace {
// The service id the context uses for the map module's notifications.
constexpr int32_t kMapModuleServiceId = 5;
}  // namespace

MapModule::MapModule() : m_alive(std::make_shared<bool>(true)) {}

MapModule::~MapModule() { *m_alive = false; }

void MapModule::installHostHooks(qtk::HostHooks* table) { qtk::HostHooks::Install(table); }

bool MapModule::start(FastMessageThread* /*thread*/, IThreadCallback* /*callback*/) { return true; }

void MapModule::setController(veld::CZvOrvoController* controller) {
  if (m_controller.exchange(controller) != controller) m_controllerChanged.store(true);
}

MapModuleHolder::MapModuleHolder() {}

MapModuleHolder::~MapModuleHolder() {}

bool MapModuleHolder::init(int32_t serviceId) {
  if (serviceId != kMapModuleServiceId) return false;
  m_initCount.fetch_add(1);
  return true;
}

bool MapModuleHolder::start(int32_t serviceId) {
  if (serviceId != kMapModuleServiceId) return false;
  m_startCount.fetch_add(1);
  return m_module.start(nullptr, nullptr);
}

void* MapModuleHolder::queryService(int32_t /*serviceId*/) { return nullptr; }

}  // namespace orvo_app
