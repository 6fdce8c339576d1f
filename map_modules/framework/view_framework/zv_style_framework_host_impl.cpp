/*
 * Gives the style framework access to one view, mostly by forwarding calls through the framework
 * pointer passed in at construction. Bool and int engine parameters go through the States helper
 * to the render framework's state machine, while mode state, label refresh and zoom colours are
 * reached through the user parameters. The theme id and the proxy for style data come from the
 * host settings. Calls that need the render framework, the proxy or the view test for it first,
 * because each can be absent.
 */
#include "map_modules/framework/view_framework/zv_style_framework_host_impl.h"

#include <utility>

#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "style/framework/style_framework_constants.h"

namespace {

// Render request reason of a style change.
constexpr int32_t kStyleRenderReason = 0;

// Yields null when the framework or its render framework is missing, so the parameter accessors
// need one test: reads then give false or 0 and writes are dropped.
vitrel::StateMachine* States(CZvOrvoFramework* framework) {
  vitrel::Framework* render = framework != nullptr ? framework->GetRenderFramework() : nullptr;
  return render != nullptr ? render->GetStateMachine() : nullptr;
}

}  // namespace

veld::MapModeState CZvStyleFrameworkHost::GetModeState() const {
  return m_framework->GetUserParameter()->getMapModeState();
}

std::string CZvStyleFrameworkHost::GetRuntimeThemeId() const {
  std::string themeId = m_framework->GetHostSettings()->GetRuntimeThemeId();
  return themeId.empty() ? std::string(style_framework::kDefaultThemeId) : themeId;
}

CZvStyleFrameworkHost::CZvStyleFrameworkHost(CZvOrvoFramework* framework)
    : m_framework(framework),
      m_laneStyle(framework, lane::kLaneSceneIdMain),
      m_lowLevelLaneStyle(framework, lane::kLaneSceneIdLowLevel) {}

// The result points at a member of this host, so the caller must neither delete it nor keep it
// past the host's life.
IStyleConsumer* CZvStyleFrameworkHost::GetStyleConsumer(int32_t sceneId) {
  if (sceneId == m_laneStyle.GetSceneId()) return &m_laneStyle;
  if (sceneId == m_lowLevelLaneStyle.GetSceneId()) return &m_lowLevelLaneStyle;
  return nullptr;
}

void CZvStyleFrameworkHost::NotifyScene(int32_t target, int32_t op, void* argument) {
  if (vitrel::Framework* render = m_framework->GetRenderFramework()) render->NotifyChange(target, op, argument);
}

bool CZvStyleFrameworkHost::GetBoolParam(int32_t id) const {
  vitrel::StateMachine* states = States(m_framework);
  // The order of the tests matters: the id is checked against the bool table before the read, so
  // an unknown id gives false and never reaches GetBool.
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

void CZvStyleFrameworkHost::SetBoolParam(int32_t id, bool value) {
  if (vitrel::StateMachine* states = States(m_framework)) states->SetBool(id, value);
}

int32_t CZvStyleFrameworkHost::GetIntParam(int32_t id) const {
  vitrel::StateMachine* states = States(m_framework);
  return states != nullptr && states->IsValidId(vitrel::kStateTableInt, id) ? states->GetInt(id) : 0;
}

void CZvStyleFrameworkHost::SetIntParam(int32_t id, int32_t value) {
  if (vitrel::StateMachine* states = States(m_framework)) states->SetInt(id, value);
}

void CZvStyleFrameworkHost::RequireStyleData(const maco::RequireStyleParam& param) {
  if (veld::IMapCoreProxySink* proxy = m_framework->GetHostSettings()->GetProxySink()) proxy->requireStyleData(param);
}

void CZvStyleFrameworkHost::RefreshLabelImmediately(int32_t source) {
  m_framework->GetUserParameter()->GetLabelState().GetRefreshController()->refreshLabelImmediately(source);
}

void CZvStyleFrameworkHost::RequestRender() {
  if (veld::IMapView* view = m_framework->GetView()) view->RequireMapRender(kStyleRenderReason);
}

void CZvStyleFrameworkHost::RunStyleChangeHook() { m_framework->GetUserParameter()->RefreshZoomColors(); }

void CZvStyleFrameworkHost::PublishStyleControllers(CMapStyleControlerImpl* style,
                                                    maco::LightStyleControler* /*light*/) {
  m_framework->GetUserParameter()->GetServiceLinks().SetStyleController(style);
}

bool CZvStyleFrameworkHost::IsLogicThread() const {
  veld::IMapView* view = m_framework->GetView();
  // Without a view there is no other thread to post to.
  return view == nullptr || view->isOnLogicThread();
}

bool CZvStyleFrameworkHost::PostToLogicThread(std::function<void()> work) {
  veld::IMapView* view = m_framework->GetView();
  // Without a view the work is dropped unrun and false tells the caller so. IsLogicThread answers
  // true in that same state, so a caller that asks it first can run the work in place.
  if (view == nullptr) return false;
  view->postTask(veld::kExecutorLogical, std::move(work), 0, nullptr);
  return true;
}

void CZvStyleFrameworkHost::ApplySmartMapStyleRule(uint64_t managerId, int32_t key, bool enable) {
  // Calling an empty std::function throws std::bad_function_call, so a switch is skipped while no
  // sink is set.
  if (m_styleRuleSink) m_styleRuleSink(managerId, key, enable);
}
