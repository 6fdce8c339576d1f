/*
 * Passes what the render device asks of a map view on to the parts of that view that do the work.
 * Surface set-up, target binding, rendering and blending go to the frame step; messages, the
 * context scale, the pause flag and the first frame flag go to the device hooks. The readiness
 * checks first look at whether the view sits in a base view. A change of the pause flag is logged,
 * and a resume then asks the view for a frame.
 */
#include "map_modules/framework/view/frame/map_view_device_stages.h"

#include <stdio.h>

#include <string>

#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_view_device_hooks.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "qtk/dyobj.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace veld {

namespace {

constexpr char kDeviceLinkTagMaps[] = "maps";
constexpr char kDeviceLinkTagRender[] = "render";
constexpr size_t kResumeTextBytes = 256;

// The pause record as the view's diagnostics read it (only the keyed
// fields; the histories stay in the device).
std::string PauseInfoJson(const RenderPauseDebugInfo& info) {
  qtk::dyobj::Dyobj object(new qtk::dyobj::details::DyobjAllocator());
  object.SetMember("deviceId", static_cast<int64_t>(info.deviceId));
  object.SetMember("isPause", info.isPause);
  object.SetMember("pauseTraceId", info.pauseTraceId);
  object.SetMember("pauseTime", info.pauseTime);
  object.SetMember("resumeFaildTraceId", info.resumeFailedTraceId);
  object.SetMember("resumeFaildTime", info.resumeFailedTime);
  object.SetMember("resumeFaildAppState", info.resumeFailedAppState);
  object.SetMember("resumeFaildViewState", info.resumeFailedViewState);
  object.SetMember("resumeSuccessTraceId", info.resumeSuccessTraceId);
  object.SetMember("resumeSuccessTime", info.resumeSuccessTime);
  object.SetMember("resumeSuccessViewState", info.resumeSuccessViewState);
  object.SetMember("currentTime", info.currentTime);
  object.SetMember("currentViewState", info.currentViewState);
  std::string text;
  // A failed conversion gives an empty string rather than partial text, so the caller still logs
  // its line, only without the record.
  if (!object.ToJson(text, false)) text.clear();
  return text;
}

}  // namespace

// Only stores the view and calls nothing on it, so the view may build this part before its other
// parts are ready.
MapViewDeviceStages::MapViewDeviceStages(IMapViewOwner& view, vitrel::BaseView* baseView)
    : MapViewDeviceSide(baseView), m_view(view) {}

MapViewDeviceStages::~MapViewDeviceStages() {}

bool MapViewDeviceStages::CanRender() {
  vitrel::BaseView* baseView = getBaseView();
  if (baseView == nullptr) return true;
  // The cast asks whether the base view also implements the logic step. If it does, its answer
  // decides alone and the frame step is not called from here; any other base view falls through to
  // the view's own frame step.
  if (IMapViewLogicStep* container = dynamic_cast<IMapViewLogicStep*>(baseView)) return container->logicStep();
  return m_view.parts().frameStep.CanRender(true);
}

// A bare view counts as ready without asking about resources; inside a base view they must be
// ready first.
bool MapViewDeviceStages::isReadyToDraw() { return getBaseView() == nullptr || m_view.isResourcesReady(); }

void MapViewDeviceStages::setSurfaceBuffers(int32_t depthBits, int32_t stencilBits, int32_t samples,
                                            bool aloneOnSurface) {
  m_view.parts().frameStep.setSurfaceBuffers(depthBits, stencilBits, samples, aloneOnSurface);
}

void MapViewDeviceStages::bindRenderTarget() { m_view.parts().frameStep.bindRenderTarget(); }

void MapViewDeviceStages::unbindRenderTarget() { m_view.parts().frameStep.unbindRenderTarget(); }

bool MapViewDeviceStages::Render(int32_t frameArg) { return m_view.parts().frameStep.Render(frameArg); }

int32_t MapViewDeviceStages::Blend() { return m_view.parts().frameStep.Blend(); }

void MapViewDeviceStages::onPausedFrame(int32_t /*arg*/) { m_view.parts().frameStep.applyHostCommands(); }

bool MapViewDeviceStages::onDeviceMessage(const std::shared_ptr<MapViewMessage>& message) {
  return m_view.parts().deviceHooks.onDeviceMessage(message);
}

void MapViewDeviceStages::changeContextScale(float scale) { m_view.parts().deviceHooks.changeContextScale(scale); }

void MapViewDeviceStages::setRenderResumeFlg(bool flag, const RenderPauseDebugInfo& info) {
  // A repeated pause or resume changes nothing and reports nothing.
  if (!m_view.parts().deviceHooks.setRenderResumed(flag)) return;
  // Ample for the fixed words and three integers: a resume on device 2, engine 5 gives
  // "RenderResume:1,deviceId:2,engineId:5".
  char text[kResumeTextBytes];
  snprintf(text, sizeof text, "RenderResume:%i,deviceId:%i,engineId:%i", flag ? 1 : 0, m_view.getDeviceId(),
           m_view.getEngineId());
  VELD_LOGI(kDeviceLinkTagMaps, "[this=%p][engineid=%d]%s", static_cast<void*>(&m_view), m_view.getEngineId(), text);
  const std::string json = PauseInfoJson(info);
  VELD_LOGI(kDeviceLinkTagRender, "Uploaded render debug info: %s", json.c_str());
  if (flag) {
    // The next logic frame sees that rendering came back.
    if (vitrel::StateMachine* states = m_view.getStateMachine()) states->SetBool(kViewBoolStateRenderResumed, true);
    // Asked for after the state is set, so that the requested frame can find it; the request goes
    // out even when the view has no state machine.
    m_view.RequireMapRender(kViewRenderReasonResume);
  }
}

// The hooks get the type and engine id; the value is dropped here.
void MapViewDeviceStages::onMessage(int32_t type, int32_t engineId, int32_t /*value*/) {
  m_view.parts().deviceHooks.onMessage(type, engineId);
}

bool MapViewDeviceStages::getFirstFrameFlag() { return m_view.parts().deviceHooks.getFirstFrameFlag(); }

}  // namespace veld
