/*
 * Hosts the state controller: it gives the controller its inputs (camera, states, frame context,
 * cloud tables, feature profiles) and carries its results out as pipeline values, change notices
 * and redraw requests. Update runs once per step and refreshes the render level and the cloud
 * tables before the controller reads them. Most answers are fetched from the framework or the user
 * parameters at the time of the call, so a missing source mostly shows as null, false or no
 * action.
 */
#include "map_modules/framework/view_framework/zv_runtime_state.h"

#include "map_base/core/keys/frame_context.h"
#include "map_base/core/state/feature_profile.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/map_cloud_runtime_tables.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/zv_dither_textures.h"
#include "map_modules/framework/view_framework/controllers/map_cache_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_controler_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_system.h"

namespace {

constexpr char kRuntimeStateLogTag[] = "maps";

}  // namespace

CZvRuntimeState::CZvRuntimeState(vitrel::Framework* framework, CZvMapUserParameter* userParam,
                                 CZvControlerRegistry* controlers, int32_t engineId)
    : m_framework(framework),
      m_userParam(userParam),
      m_controlers(controlers),
      m_engineId(engineId),
      m_pipeline(framework, userParam),
      m_dither(std::make_unique<CZvDitherTextures>(framework)) {
  // Created last, in the body, because it receives this object as its host; by then the pipeline
  // adapter and the dither textures it may ask for exist.
  m_controler = std::make_unique<maco::StateControler>(this);
}

// Destroyed by hand before the members go, so the controller still has a complete host if it calls
// back while shutting down.
CZvRuntimeState::~CZvRuntimeState() { m_controler.reset(); }

void CZvRuntimeState::Update() {
  // Level and tables come first so that the controller works with this update's values and not
  // those of the previous one.
  UpdateRenderLevel();
  UpdateCloudTables();
  m_controler->Update();
}

void CZvRuntimeState::UpdateRenderLevel() {
  const vitrel::RenderSystem* system = m_framework != nullptr ? m_framework->GetRenderSystem() : nullptr;
  if (system == nullptr) return;
  // Only an ES 2 context gets the reduced level; every other version gets the full one.
  const uint32_t level = system->GetVersion() == vitrel::kRenderSystemGLES2 ? kEs2RenderLevel : kFullRenderLevel;
  // An unchanged level ends here, so the log line below appears once per change and not on each
  // update.
  if (level == m_renderLevel) return;
  m_renderLevel = level;
  VELD_LOGI(kRuntimeStateLogTag, "[engineid=%d]render level %u (OpenGL ES %d.%d context)", m_engineId, level,
            static_cast<int32_t>(system->GetVersion()), system->GetMinorVersion());
}

void CZvRuntimeState::UpdateCloudTables() {
  const veld::CloudViewSections* sections =
      m_userParam != nullptr ? m_userParam->GetCloudRecords().GetCloudSections() : nullptr;
  if (sections == nullptr) return;
  vitrel::StateMachine* states = GetStates();
  // Filling the tables also takes the state machine, so it is done only when the revision differs
  // from the last one applied. The new revision is stored after the fill.
  if (m_cloudRevision != m_userParam->GetCloudRecords().GetCloudSectionsRevision()) {
    veld::FillCloudRuntimeTables(*sections, &m_tables, states);
    m_cloudRevision = m_userParam->GetCloudRecords().GetCloudSectionsRevision();
  }
  // Evaluated on every update, outside the revision check, because it also depends on the map mode
  // and time state, which can change while the cloud sections stay the same. Without a state
  // machine the animation is off.
  m_tables.heightAnimation =
      states != nullptr && veld::IsCloudBuildAnimationOn(*sections, states->GetInt(vitrel::kIntStateMapModeTimeState));
}

int32_t CZvRuntimeState::RequestDitherTexture(int32_t id, vitrel::RefCounted** texture) {
  return m_dither->Request(id, texture);
}

// The light camera is copied out of the pipeline's frame context, so the caller holds no pointer
// into it. When false is returned, out has not been written.
bool CZvRuntimeState::GetShadowLight(maco::ShadowLightData* out) const {
  vitrel::RenderPipeline* pipeline = m_pipeline.Pipeline();
  if (pipeline == nullptr || out == nullptr) return false;
  const vitrel::ShadowLightCamera& camera = pipeline->GetContext()->GetShadowLightCamera();
  const vitrel::ShadowLightCamera* found = camera.valid ? &camera : nullptr;
  if (found == nullptr) return false;
  for (int i = 0; i < 3; ++i) {
    out->originOffset[i] = found->origin_offset[i];
    out->direction[i] = found->direction[i];
  }
  out->depthRange = found->depth_range;
  return true;
}

// Uses the map cache controller's own test, so both agree on which map states count as navigation.
bool CZvRuntimeState::IsNaviState() const {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  return states != nullptr && MapCacheController::isNavigationState(states->GetInt(vitrel::kIntStateMapState));
}

// The adapter always exists as a member, but it is offered only while there is a real pipeline
// behind it. Null thus tells the controller that its values would go nowhere.
maco::RuntimePipeline* CZvRuntimeState::GetPipeline() {
  return m_pipeline.Pipeline() != nullptr ? &m_pipeline : nullptr;
}

vitrel::StateMachine* CZvRuntimeState::GetStates() {
  return m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
}

// Creates the record when the content type has none yet. FindFarFadeInfo only looks and answers
// null instead, so use that one for queries that must not add records.
maco::FarFadeInfo* CZvRuntimeState::GetFarFadeInfo(int32_t contentType) {
  return m_userParam != nullptr ? m_userParam->GetRegionFades().GetOrCreateRegionFade(contentType) : nullptr;
}

const maco::FarFadeInfo* CZvRuntimeState::FindFarFadeInfo(int32_t contentType) const {
  return m_userParam != nullptr ? m_userParam->GetRegionFades().FindRegionFade(contentType) : nullptr;
}

void CZvRuntimeState::ClearFarFadeInfos() {
  if (m_userParam != nullptr) m_userParam->GetRegionFades().ClearRegionFades();
}

const maco::FrameContext& CZvRuntimeState::GetFrameContext() const { return m_userParam->GetFrameContext(); }

bool CZvRuntimeState::GetCamera(maco::RuntimeCamera* out) const {
  CZvMapCameraControl* camera = m_userParam != nullptr ? m_userParam->getCameraControlSet()->mapCamera() : nullptr;
  if (camera == nullptr) return false;
  // The map camera's pitch is its tilt away from looking straight down.
  out->elevationDegrees = camera->param().pitch;
  out->pitchDegrees = camera->param().pitch;
  out->thirdAngleDegrees = camera->param().rollAngle;
  out->zoom = camera->param().zoomLevel;
  out->secondScale = camera->param().logicalZoomScale;
  out->viewportWidth = camera->param().viewport.width;
  out->viewportHeight = camera->param().viewport.height;
  const vitrel::Vector3d target = camera->getTarget();
  out->localOrigin[0] = target.x;
  out->localOrigin[1] = target.y;
  out->localOrigin[2] = target.z;
  return true;
}

bool CZvRuntimeState::ScreenToGround(float x, float y, double out[3]) const {
  CZvMapCameraControl* camera = m_userParam != nullptr ? m_userParam->getCameraControlSet()->mapCamera() : nullptr;
  vitrel::Vector3d world{0, 0, 0};
  // A screen point that the camera cannot map to the world gives false and leaves out untouched.
  if (camera == nullptr || !camera->screenToWorld(x, y, world)) return false;
  out[0] = world.x;
  out[1] = world.y;
  out[2] = world.z;
  return true;
}

uint64_t CZvRuntimeState::GetFrameClock() const {
  const int64_t now = vitrel::EngineTimeMillis();
  // A negative time becomes 0, because the cast would wrap it: -5 would turn into a number just
  // below 2 to the power of 64.
  return now > 0 ? static_cast<uint64_t>(now) : 0;
}

void CZvRuntimeState::NotifyChange(int32_t target, int32_t code, int32_t value) {
  if (m_framework == nullptr) return;
  // A content change goes out without data: its receivers either just mark
  // themselves dirty or read a 64-bit grid key from the argument, which this
  // flag is not.
  if (code == maco::kChangeCodeContent) {
    m_framework->NotifyChange(target, code, nullptr);
    return;
  }
  // The argument is the address of this call's own parameter, so it is valid only until
  // NotifyChange returns; a receiver that needs the value later has to copy it.
  m_framework->NotifyChange(target, code, &value);
}

void CZvRuntimeState::RequestRedraw(int32_t frames) {
  if (m_userParam != nullptr) m_userParam->RequireRenderFrames(frames);
}

// The zoom is ignored; only the on flag reaches the user parameters.
void CZvRuntimeState::SwitchRenderEffect(bool on, float /*zoom*/) {
  if (m_userParam != nullptr) m_userParam->SwitchRenderEffect(on, false);
}

// Looked up by registry key on each call, so it is null until the profile controller is
// registered. The map belongs to that controller and must not be used beyond its lifetime.
const maco::FeatureContainerMap* CZvRuntimeState::GetFeatureProfiles() const {
  auto* profiles =
      m_controlers != nullptr ? m_controlers->FindAs<maco::FeatureProfileControler>(kControlerFeatureProfile) : nullptr;
  return profiles != nullptr ? &profiles->GetContainers() : nullptr;
}
