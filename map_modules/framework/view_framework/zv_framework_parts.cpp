/*
 * Holds process-wide engine properties and the small parts a framework is built from: two locked
 * id-to-pointer tables, a component that enters the service table when constructed, and a holder
 * of callbacks by id. The tables and the callback holder lock inside each access, and Invoke runs
 * a callback with the mutex free.
 */
#include "map_modules/framework/view_framework/zv_framework_parts.h"

#include <atomic>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace {

constexpr int32_t kPartsEnginePropertyCount = 64;
std::atomic<int32_t> g_partsEngineProperties[kPartsEnginePropertyCount];

}  // namespace

void SetEngineProperty(int32_t id, int32_t value) {
  if (id < 0 || id >= kPartsEnginePropertyCount) return;
  // The release store pairs with the acquire load in GetEngineProperty: a thread that reads the
  // new value also sees what the writer did before setting it.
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

// Null can mean a table other than 0 or 1, an unknown id or a stored null. The lock covers the
// table, not what the pointer refers to.
void* CZvInterfaceTables::Get(int32_t table, int32_t id) {
  if (table < 0 || table > 1) return nullptr;
  qtk::RWLockReadLock(&m_locks[table]);
  auto found = m_tables[table].find(id);
  void* value = found != m_tables[table].end() ? found->second : nullptr;
  qtk::RWLockUnlock(&m_locks[table]);
  return value;
}

// ---------------------------------------------------------------------------

CZvRegisteredComponent::CZvRegisteredComponent(vitrel::Framework* framework,
                                               vitrel::ServiceKey<vitrel::RegistryObject> key, const char* name)
    : m_framework(framework), m_key(key), m_name(name) {
  // The registry's reference is taken on a counted object: the creator's
  // reference exists from construction on.
  m_registered = vitrel::ServiceTable(framework).Add(key, this);
}

void CZvRegisteredComponent::ReleaseRegistration() {
  if (!m_registered) return;
  m_registered = false;
  vitrel::ServiceTable(m_framework).Remove(m_key);
  LogFrameworkPartRelease(this, m_name);
}

// ---------------------------------------------------------------------------

void CZvCardCallbackHolder::SetCallback(int32_t id, Callback callback) {
  // Declared before the lock, so destroyed after the unlock: the destructors of a replaced
  // callback's captures run with the mutex free and can call this holder. An empty callback erases
  // the entry.
  std::shared_ptr<Callback> old;
  qtk::AutoLock lock(&m_mutex);
  auto found = m_callbacks.find(id);
  if (found != m_callbacks.end()) old = std::move(found->second);
  if (callback) {
    m_callbacks[id] = std::make_shared<Callback>(std::move(callback));
  } else if (found != m_callbacks.end()) {
    m_callbacks.erase(found);
  }
}

bool CZvCardCallbackHolder::RemoveCallback(int32_t id) {
  qtk::AutoLock lock(&m_mutex);
  return m_callbacks.erase(id) != 0;
}

bool CZvCardCallbackHolder::Invoke(int32_t id, void* argument) {
  std::shared_ptr<Callback> callback;
  {
    qtk::AutoLock lock(&m_mutex);
    auto found = m_callbacks.find(id);
    if (found == m_callbacks.end()) return false;
    // The shared copy keeps the callback alive if another thread replaces or removes it during the
    // call. The call runs unlocked, so it can itself use this holder.
    callback = found->second;
  }
  (*callback)(argument);
  return true;
}

size_t CZvCardCallbackHolder::Count() {
  qtk::AutoLock lock(&m_mutex);
  return m_callbacks.size();
}

void CZvCardCallbackHolder::Clear() {
  // As in SetCallback, declared before the lock so that the callbacks are destroyed after the
  // unlock.
  std::unordered_map<int32_t, std::shared_ptr<Callback>> gone;
  qtk::AutoLock lock(&m_mutex);
  gone.swap(m_callbacks);
}
