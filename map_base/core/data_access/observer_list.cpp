#include "map_base/core/data_access/observer_list.h"

#include <algorithm>

namespace maco {

namespace {
// The busy map's maximum load factor.
constexpr float kBusyMaxLoadFactor = 1.0f;
}  // namespace

ObserverListBase::ObserverListBase() { m_busy.max_load_factor(kBusyMaxLoadFactor); }

ObserverListBase::~ObserverListBase() { Clear(); }

bool ObserverListBase::AddEntry(void* listener) {
  if (listener == nullptr) return false;
  qtk::AutoLock lock(m_mutex);
  if (IsListed(listener)) return false;
  m_listeners.push_back(listener);
  return true;
}

void ObserverListBase::RemoveEntry(void* listener) {
  if (listener == nullptr) return;
  qtk::AutoLock lock(m_mutex);
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
  // A listener removing itself does not wait: another thread inside the same
  // listener may be removing it too, and each would wait for the other. The
  // caller is still inside the listener, so nobody can free it before its
  // own call has returned; a later Remove from outside waits as usual.
  if (IsBusyHere(listener)) return;
  while (IsBusyElsewhere(listener)) m_mutex.Wait();
}

void ObserverListBase::Clear() {
  qtk::AutoLock lock(m_mutex);
  m_listeners.clear();
  // Likewise from inside a notification of this list.
  if (IsBusyHere(nullptr)) return;
  while (IsAnyBusyElsewhere()) m_mutex.Wait();
}

void ObserverListBase::NotifyEach(Call call, void* context) {
  const std::thread::id self = std::this_thread::get_id();
  std::vector<void*> snapshot;
  // A notification of this list from inside one of its listeners on the
  // same thread: the outer listener is marked busy again afterwards.
  void* outer = nullptr;
  {
    qtk::AutoLock lock(m_mutex);
    snapshot = m_listeners;
    auto found = m_busy.find(self);
    if (found != m_busy.end()) outer = found->second;
  }
  for (void* listener : snapshot) {
    bool listed = false;
    {
      qtk::AutoLock lock(m_mutex);
      LeaveBusy(self);
      listed = IsListed(listener);
      if (listed) m_busy[self] = listener;
    }
    if (listed) call(context, listener);
  }
  qtk::AutoLock lock(m_mutex);
  LeaveBusy(self);
  if (outer != nullptr) m_busy[self] = outer;
}

bool ObserverListBase::IsListed(void* listener) const {
  return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

bool ObserverListBase::IsBusyHere(void* listener) const {
  auto found = m_busy.find(std::this_thread::get_id());
  return found != m_busy.end() && (listener == nullptr || found->second == listener);
}

bool ObserverListBase::IsBusyElsewhere(void* listener) const {
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& entry : m_busy) {
    if (entry.first != self && entry.second == listener) return true;
  }
  return false;
}

bool ObserverListBase::IsAnyBusyElsewhere() const {
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& entry : m_busy) {
    if (entry.first != self) return true;
  }
  return false;
}

void ObserverListBase::LeaveBusy(std::thread::id self) {
  if (m_busy.erase(self) != 0) m_mutex.Broadcast();
}

}  // namespace maco
