#include "map_base/core/param/core_user_parameter.h"

#include <algorithm>

#include "render/base/observer_list.h"
#include "render/framework/framework.h"

// Two callbacks in the framework's frame lists 1 and 2.
// Placeholder: the callbacks do nothing yet; what the view does in those
// lists comes with the render-list users.
class CoreUserParameter::RenderListCallbacks {
 public:
  void Register(vitrel::Framework* framework) {
    framework->AddFrameListener(kRenderListFirst, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnFirst));
    framework->AddFrameListener(kRenderListSecond, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnSecond));
  }
  void Unregister(vitrel::Framework* framework) {
    framework->RemoveFrameListener(kRenderListFirst, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnFirst));
    framework->RemoveFrameListener(kRenderListSecond,
                                   vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnSecond));
  }

 private:
  void OnFirst(vitrel::Framework* framework) { (void)framework; }
  void OnSecond(vitrel::Framework* framework) { (void)framework; }
};

CoreUserParameter::CoreUserParameter() : m_effects(this), m_renderLists(std::make_unique<RenderListCallbacks>()) {}

CoreUserParameter::CoreUserParameter(vitrel::Framework* framework) : CoreUserParameter() { AttachFramework(framework); }

CoreUserParameter::~CoreUserParameter() { DetachFramework(); }

bool CoreUserParameter::AttachFramework(vitrel::Framework* framework) {
  if (framework == nullptr || framework == m_framework) return false;
  DetachFramework();
  m_framework = framework;
  m_cull.AttachFramework(framework);
  m_renderLists->Register(framework);
  m_effects.AttachFramework(framework);
  return true;
}

void CoreUserParameter::DetachFramework() {
  vitrel::Framework* framework = m_framework;
  if (framework == nullptr) return;
  m_motion.DisableZoomFade(framework);
  m_renderLists->Unregister(framework);
  UninstallCullServices();
  m_effects.DetachFramework();
  m_framework = nullptr;
}

bool CoreUserParameter::ContainsView(int64_t id) const {
  return std::find(m_selectedSubwayIds.begin(), m_selectedSubwayIds.end(), id) != m_selectedSubwayIds.end();
}
