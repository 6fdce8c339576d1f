// The map view's status record: each part is filled on the thread that
// owns its sources (the logic step's camera, states and cull figures; the
// render's system and frame figures) into a local record and then copied
// into the board under its lock.
#include "map_modules/framework/view/frame/map_view_status.h"

#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/frame/map_view_diagnostics.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_viewport_state.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

MapViewStatusVector StatusVector(const vitrel::Vector3f& v) {
  MapViewStatusVector out;
  out.x = v.x;
  out.y = v.y;
  out.z = v.z;
  return out;
}

// Clamps negative counts and times to 0, since a plain cast would turn -1 into
// 18446744073709551615.
uint64_t StatusUnsigned(int64_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0u; }

// The render's part of the record.
struct StatusRenderPart {
  // These defaults are what gets published when the framework or its render system is absent, so a
  // report then shows zeros and false.
  bool rsInit = false;
  bool enterFbo = false;
  uint64_t frame = 0;
  uint64_t renderBegin = 0;
  uint64_t renderFrame = 0;
  uint64_t renderTime = 0;
  int32_t numBatch = 0;
  int32_t numPrimitive = 0;
  int32_t usedVideoMemory = 0;
  int32_t renderError = 0;
};

// Fills a record the caller has just created. A source that is missing is skipped, and its fields
// keep the record's defaults. No board lock is held here, so slow getters do not block readers.
void FillLogicPart(IMapViewOwner& view, MapViewStatusRecord* r) {
  vitrel::Framework* framework = view.GetMapEnv();
  r->fwValid = framework != nullptr && view.getFramework() != nullptr;
  r->resCreated = view.isAlive();
  if (CMapPostureImpl* posture = view.getMapPosture()) {
    const MapPostureValues& values = posture->values();
    r->zoom = posture->getZoomLevel();
    r->roll = posture->getRollAngle();
    r->yaw = values.yaw;
    r->pitch = posture->getPitchAngle();
    posture->getProjectionCenter(r->projectX, r->projectY);
    posture->getMapBound(r->boundLeft, r->boundTop, r->boundWidth, r->boundHeight, true);
    posture->getMapCenter(r->centerX, r->centerY, r->centerZ);
  }
  // The camera is reached through the framework, so a null framework also skips the camera block.
  if (vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr) {
    r->fovy = camera->GetFovy();
    r->aspect = camera->GetAspect();
    r->zn = camera->GetNear();
    r->zf = camera->GetFar();
    r->right = StatusVector(camera->GetRight());
    r->up = StatusVector(camera->GetUp());
    r->direct = StatusVector(camera->GetDirection());
  }
  if (CZvInnerMapEnv* env = view.getInnerMapEnv()) {
    const MapModeState& current = env->getCurrentModeState();
    r->mode = current.mapMode;
    r->time = current.mapTime;
    r->state = current.mapState;
  }
  if (vitrel::StateMachine* states = view.getStateMachine()) {
    r->regionShow = states->GetBool(vitrel::kBoolStateRegion);
    r->buildShow = states->GetBool(vitrel::kBoolStateBuildingModel);
    r->poiShow = states->GetBool(vitrel::kBoolStatePoi);
    r->labelShow = states->GetBool(vitrel::kBoolStatePoiLabel);
    r->roadShow = states->GetBool(vitrel::kBoolStateRoadShown);
    r->roadFadeIn = states->GetBool(vitrel::kBoolStateRoadFade);
    // A plain cast, unlike StatusUnsigned: a negative network type would wrap to a large value.
    r->network = static_cast<uint32_t>(states->GetInt(vitrel::kIntStateNetworkType));
    r->visible = states->GetBool(vitrel::kBoolStateMapRunning);
    r->stateProcessMap = states->GetBool(vitrel::kBoolStateLogicProducedFrame);
    r->resolution = states->GetFloat(kStatusFloatResolution);
    r->grade = states->GetInt(kStatusIntGrade);
    r->effect = states->GetInt(kStatusIntEffect);
  }
  // The tile layers: layout flags, versions and tile totals of the frame.
  view.parts().diagnostics.fillLayerStatus(r);
  if (framework != nullptr) {
    const vitrel::FrameRecord& frame = framework->GetFrameRecord();
    // Relaxed order is enough for a single figure, but it gives no ordering against the plain
    // fields read next to it. Those rely on this running on the logic thread.
    r->cullBegin = StatusUnsigned(frame.logic_begin_ms.load(std::memory_order_relaxed));
    r->cullFrame = StatusUnsigned(frame.logic_frame_count);
    r->cullTime = StatusUnsigned(frame.logic_duration_ms);
  }
  const MapViewportParam viewport = view.parts().viewportState.getViewport();
  r->viewport[0] = viewport.x;
  r->viewport[1] = viewport.y;
  r->viewport[2] = viewport.width;
  r->viewport[3] = viewport.height;
}

// Collects the render figures without the board's lock, into a small struct that cannot touch the
// logic fields.
void FillRenderPart(IMapViewOwner& view, bool enteredFbo, StatusRenderPart* part) {
  // Set ahead of the null check, so the flag is published even when there is no framework.
  part->enterFbo = enteredFbo;
  vitrel::Framework* framework = view.GetMapEnv();
  if (framework == nullptr) return;
  if (vitrel::RenderSystem* system = framework->GetRenderSystem()) {
    const vitrel::RenderSystemParameter& parameter = system->GetParameter();
    part->rsInit = system->IsInitialized();
    part->frame = static_cast<uint64_t>(parameter.m_frameNumber);
    part->numBatch = parameter.m_drawCount.load(std::memory_order_relaxed);
    part->numPrimitive = parameter.m_vertexCount.load(std::memory_order_relaxed);
    part->usedVideoMemory = parameter.m_usedBytes.load(std::memory_order_relaxed);
    part->renderError = system->GetLastErrorCode();
  }
  const vitrel::FrameRecord& frame = framework->GetFrameRecord();
  part->renderBegin = StatusUnsigned(frame.render_begin_ms);
  part->renderFrame = StatusUnsigned(frame.render_frame_count);
  part->renderTime = StatusUnsigned(frame.render_duration_ms);
}

}  // namespace

// Replaces the whole record with the new logic part, then puts the render's fields back. Sampling
// happens before the lock is taken, which keeps the locked section down to plain copies.
void MapViewStatusBoard::publishLogic(IMapViewOwner& view) {
  MapViewStatusRecord part;
  FillLogicPart(view, &part);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The render's fields stay as the last render published them.
  MapViewStatusRecord& r = m_record;
  // Has to be a copy taken before the assignment below: r refers to m_record, so the render's
  // values would otherwise be lost. A render field added to the record needs a line in this
  // restore list too, or each logic step would reset it.
  const MapViewStatusRecord rendered = r;
  r = part;
  r.rsInit = rendered.rsInit;
  r.enterFbo = rendered.enterFbo;
  r.frame = rendered.frame;
  r.renderBegin = rendered.renderBegin;
  r.renderFrame = rendered.renderFrame;
  r.renderTime = rendered.renderTime;
  r.numBatch = rendered.numBatch;
  r.numPrimitive = rendered.numPrimitive;
  r.usedVideoMemory = rendered.usedVideoMemory;
  r.renderError = rendered.renderError;
  // Set by the logic side alone. Render figures published earlier are kept in the record, but
  // read() returns them only after the first logic publication.
  m_published = true;
}

// Copies field by field instead of assigning a whole record, so the camera, states and cull
// figures of the last logic step survive. The field list must match the one restored in
// publishLogic.
void MapViewStatusBoard::publishRender(IMapViewOwner& view, bool enteredFbo) {
  StatusRenderPart part;
  FillRenderPart(view, enteredFbo, &part);
  std::lock_guard<std::mutex> lock(m_mutex);
  MapViewStatusRecord& r = m_record;
  r.rsInit = part.rsInit;
  r.enterFbo = part.enterFbo;
  r.frame = part.frame;
  r.renderBegin = part.renderBegin;
  r.renderFrame = part.renderFrame;
  r.renderTime = part.renderTime;
  r.numBatch = part.numBatch;
  r.numPrimitive = part.numPrimitive;
  r.usedVideoMemory = part.usedVideoMemory;
  r.renderError = part.renderError;
}

bool MapViewStatusBoard::read(MapViewStatusRecord* out) const {
  // Rejected before locking; from here on out is written only on the path that returns true.
  if (out == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Tested under the lock, because the logic thread sets the flag under the same lock together
  // with the record.
  if (!m_published) return false;
  *out = m_record;
  return true;
}

}  // namespace veld
