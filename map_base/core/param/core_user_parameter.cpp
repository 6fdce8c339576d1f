/*
 * Binds the core user parameters to one framework at a time and publishes each frame's context.
 * Attaching registers the frame callbacks that drive the update list's passes; detaching undoes
 * this while the framework pointer is still set. Publishing completes the caller's context from
 * the state machine, then hands it to the cull state.
 */
#include "map_base/core/param/core_user_parameter.h"

#include <algorithm>

#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"

// Two callbacks in the framework's frame lists 1 (the frame's commit, on
// the logic thread) and 2 (the beginning of a render): the per-frame update
// list's logic pass and render pass.
class CoreUserParameter::RenderListCallbacks {
 public:
  explicit RenderListCallbacks(CoreFrameRequests* frames) : m_frames(frames) {}
  void Register(vitrel::Framework* framework) {
    framework->AddFrameListener(kRenderListFirst, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnFirst));
    framework->AddFrameListener(kRenderListSecond, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnSecond));
  }
  // Must name the same lists, object and methods as Register, since the listeners are bound to
  // this object's address.
  void Unregister(vitrel::Framework* framework) {
    framework->RemoveFrameListener(kRenderListFirst, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnFirst));
    framework->RemoveFrameListener(kRenderListSecond,
                                   vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnSecond));
  }

 private:
  void OnFirst(vitrel::Framework* framework) {
    (void)framework;
    m_frames->GetUpdateList()->LogicPass();
  }
  void OnSecond(vitrel::Framework* framework) {
    (void)framework;
    m_frames->GetUpdateList()->RenderPass();
  }

  CoreFrameRequests* m_frames;
};

// The callbacks keep the address of m_frames, which is declared before m_renderLists and so is
// built earlier and destroyed later.
CoreUserParameter::CoreUserParameter()
    : m_effects(this), m_renderLists(std::make_unique<RenderListCallbacks>(&m_frames)) {}

CoreUserParameter::CoreUserParameter(vitrel::Framework* framework) : CoreUserParameter() { AttachFramework(framework); }

CoreUserParameter::~CoreUserParameter() { DetachFramework(); }

bool CoreUserParameter::AttachFramework(vitrel::Framework* framework) {
  // Attaching the same framework again changes nothing, so the callbacks are not registered twice.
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
  // Makes a second call do nothing, as when the destructor follows an explicit detach.
  if (framework == nullptr) return;
  m_motion.DisableZoomFade(framework);
  m_renderLists->Unregister(framework);
  // Reads m_framework itself, so the pointer may be cleared only after this call.
  UninstallCullServices();
  m_effects.DetachFramework();
  m_framework = nullptr;
}

bool CoreUserParameter::ContainsView(int64_t id) const {
  return std::find(m_selectedSubwayIds.begin(), m_selectedSubwayIds.end(), id) != m_selectedSubwayIds.end();
}

void CoreUserParameter::PublishFrameContext(maco::FrameContext context) {
  // A reference into the by-value context: what is written here also travels with the context
  // below.
  maco::FrameMapState& state = context.mapState;
  // Without a state machine the caller's mode, time, zoom, density and switches stay as passed in.
  if (const vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr) {
    state.mapMode = states->GetInt(vitrel::kIntStateMapMode);
    state.mapTime = states->GetInt(vitrel::kIntStateMapTime);
    state.zoom = states->GetFloat(vitrel::kFloatStateZoom);
    state.density = states->GetFloat(vitrel::kFloatStateDensity);
    // A switch's index is its boolean state id, from 0 to kFrameSwitchCount - 1.
    for (int32_t id = 0; id < maco::kFrameSwitchCount; ++id) state.switches.Set(id, states->GetBool(id));
  }
  state.lowDeviceMode = IsLowDeviceMode();
  state.language.Set(m_texts.GetLanguage());
  // Has to come before the move, because state refers into context.
  StoreFrameMapState(state);
  m_cull.PublishFrameContext(m_framework, std::move(context));
}
