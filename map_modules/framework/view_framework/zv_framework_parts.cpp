#include "map_modules/framework/view_framework/zv_framework_parts.h"

#include <atomic>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace {

constexpr int32_t kPartsEnginePropertyCount = 64;
std::atomic<int32_t> g_partsEngineProperties[kPartsEnginePropertyCount];

// Component ids are drawn from one counter when first asked for; they stay
// clear of the small fixed ids the views use in the object registry.
std::atomic<int32_t> g_partsNextComponentId{0x4F000000};

int32_t PartsNewComponentId() { return g_partsNextComponentId.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void SetEngineProperty(int32_t id, int32_t value) {
  if (id < 0 || id >= kPartsEnginePropertyCount) return;
  g_partsEngineProperties[id].store(value, std::memory_order_release);
}

int32_t GetEngineProperty(int32_t id) {
  if (id < 0 || id >= kPartsEnginePropertyCount) return 0;
  return g_partsEngineProperties[id].load(std::memory_order_acquire);
}

void LogFrameworkPartRelease(const void* part, const char* name) {
  VELD_LOGI(kFrameworkLogTag, "[this=%p]%s release", part, name);
}

// ---------------------------------------------------------------------------

CZvInterfaceTables::CZvInterfaceTables() {
  for (auto& lock : m_locks) qtk::RWLockInit(&lock);
  for (auto& table : m_tables) table.max_load_factor(1.0f);
}

CZvInterfaceTables::~CZvInterfaceTables() {
  for (auto& lock : m_locks) qtk::RWLockDestroy(&lock);
}

void CZvInterfaceTables::Set(int32_t table, int32_t id, void* value) {
  if (table < 0 || table > 1) return;
  qtk::RWLockWriteLock(&m_locks[table]);
  m_tables[table][id] = value;
  qtk::RWLockUnlock(&m_locks[table]);
}

void* CZvInterfaceTables::Get(int32_t table, int32_t id) {
  if (table < 0 || table > 1) return nullptr;
  qtk::RWLockReadLock(&m_locks[table]);
  auto found = m_tables[table].find(id);
  void* value = found != m_tables[table].end() ? found->second : nullptr;
  qtk::RWLockUnlock(&m_locks[table]);
  return value;
}

// ---------------------------------------------------------------------------

CZvRegisteredComponent::CZvRegisteredComponent(vitrel::Framework* framework, int32_t componentId, const char* name)
    : m_framework(framework), m_componentId(componentId), m_name(name) {
  vitrel::ObjectRegistry* registry = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  // The registry's reference is taken on a counted object: the creator's
  // reference exists from construction on.
  if (registry != nullptr) m_registered = registry->Add(componentId, this);
}

void CZvRegisteredComponent::ReleaseRegistration() {
  if (!m_registered) return;
  m_registered = false;
  vitrel::ObjectRegistry* registry = m_framework != nullptr ? m_framework->GetObjectRegistry() : nullptr;
  if (registry != nullptr) registry->Remove(m_componentId);
  LogFrameworkPartRelease(this, m_name);
}

int32_t GetTextureBinderComponentId() {
  static const int32_t id = PartsNewComponentId();
  return id;
}

int32_t GetLabelsBinderComponentId() {
  static const int32_t id = PartsNewComponentId();
  return id;
}

int32_t GetObserverBinderComponentId() {
  static const int32_t id = PartsNewComponentId();
  return id;
}

int32_t GetProxyBinderComponentId() {
  static const int32_t id = PartsNewComponentId();
  return id;
}

int32_t GetCardCallbackComponentId(int32_t index) {
  static const int32_t first = [] {
    int32_t id = PartsNewComponentId();
    for (int32_t i = 1; i < kCardCallbackHolders; ++i) PartsNewComponentId();
    return id;
  }();
  if (index < 0 || index >= kCardCallbackHolders) return -1;
  return first + index;
}
