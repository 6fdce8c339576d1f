/*
 * Passes style notifications to a target that can be taken away at any moment; each method takes
 * the mutex before it looks at the target.
 */
#include "labels/scene/style_listener_proxy.h"

namespace veld {

StyleListenerProxy::~StyleListenerProxy() { Detach(); }

void StyleListenerProxy::OnStaticStyleChanged(maco::StyleManager* manager) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The target runs with m_lock held. It must not call Detach or IsAttached on this proxy from
  // here, since std::mutex is not recursive and the thread would block itself.
  if (m_target != nullptr) m_target->OnStaticStyleChanged(manager);
}

void StyleListenerProxy::OnStyleStateText(const std::string* text) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_target != nullptr) m_target->OnStyleStateText(text);
}

bool StyleListenerProxy::IsStyleListenerReady() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_target != nullptr && m_target->IsStyleListenerReady();
}

void StyleListenerProxy::Detach() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_target = nullptr;
}

bool StyleListenerProxy::IsAttached() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_target != nullptr;
}

}  // namespace veld
