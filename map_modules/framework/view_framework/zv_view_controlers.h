// The application-layer controllers of a per-view framework: the business
// message consumer, the database, cache, render and label controllers, the
// style framework with its host, and the view-state registry. Made in that
// order when the framework is constructed and let go in a fixed order when
// it is destroyed; each part logs its release.
//
// The style framework is released on the render thread while tasks on the
// logic thread may still apply style data: its use and its release take
// one lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "map_modules/framework/view_framework/zv_render_controler.h"

class CZvMapUserParameter;
class CZvOrvoFramework;
class CZvStyleFramework;
class CZvStyleFrameworkHost;

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvViewControlers {
 public:
  CZvViewControlers();
  ~CZvViewControlers();
  CZvViewControlers(const CZvViewControlers&) = delete;
  CZvViewControlers& operator=(const CZvViewControlers&) = delete;

  // Makes every controller for `owner`; the user parameters' zoom colours
  // read the style the style framework installs, and the view-state
  // registry becomes theirs.
  void Create(CZvOrvoFramework* owner, vitrel::Framework* framework, CZvMapUserParameter* userParam);
  // Lets every controller go (the style framework released first); the
  // style framework's host stays until this part goes.
  void Release(CZvMapUserParameter* userParam);

  // Runs `use` with the style framework under the lock its release takes,
  // and answers true; false (nothing run) once it is released.
  bool UseStyleFramework(const std::function<void(CZvStyleFramework*)>& use);
  // Destroys the style framework's content and logs its release, once; the
  // user parameters' zoom colours lose their style provider.
  void ReleaseStyleFramework(CZvMapUserParameter* userParam);

  CZvDbControler* GetDbControler() { return m_dbControler.get(); }
  CZvCacheControler* GetCacheControler() { return m_cacheControler.get(); }
  CZvLabelControler* GetLabelControler() { return m_labelControler.get(); }
  CZvRenderControler* GetRenderControler() { return m_renderControler.get(); }
  CZvStyleFramework* GetStyleFramework() { return m_styleFramework.get(); }
  CZvMessageConsumer* GetMessageConsumer() { return m_messageConsumer.get(); }
  veld::CStateMachineController* GetStateMachineController() { return m_stateMachineController.get(); }

 private:
  std::unique_ptr<CZvCacheControler> m_cacheControler;
  std::unique_ptr<CZvDbControler> m_dbControler;
  std::unique_ptr<CZvLabelControler> m_labelControler;
  std::unique_ptr<CZvRenderControler> m_renderControler;
  std::unique_ptr<CZvStyleFrameworkHost> m_styleHost;  // outlives the style framework
  std::unique_ptr<CZvStyleFramework> m_styleFramework;
  bool m_styleFrameworkReleased = false;
  std::recursive_mutex m_styleFrameworkMutex;
  std::unique_ptr<CZvMessageConsumer> m_messageConsumer;
  std::unique_ptr<veld::CStateMachineController> m_stateMachineController;
};
