// The style listener a scene registers with its view's style framework in
// place of its own: it forwards every notification to the scene's listener
// under a mutex, and the scene detaches it before it goes, so that the
// framework's list (which keeps a shared reference to the proxy) never
// reaches a destroyed scene.
//
// Threads: any; the mutex serialises the forwarded calls with Detach, so a
// notification either completes before the detach or finds no target.
#pragma once

#include <mutex>
#include <string>

#include "style/framework/zv_style_framework.h"

namespace veld {

class StyleListenerProxy : public IStyleListener {
 public:
  // `target` is not owned; null makes an inert proxy.
  explicit StyleListenerProxy(IStyleListener* target) : m_target(target) {}
  ~StyleListenerProxy() override;
  StyleListenerProxy(const StyleListenerProxy&) = delete;
  StyleListenerProxy& operator=(const StyleListenerProxy&) = delete;

  void OnStaticStyleChanged(maco::StyleManager* manager) override;
  void OnStyleStateText(const std::string* text) override;
  // The target's answer; false once detached.
  bool IsStyleListenerReady() override;

  // From now on the proxy forwards nothing.
  void Detach();
  bool IsAttached();

 private:
  std::mutex m_lock;
  IStyleListener* m_target;
};

}  // namespace veld
