/*
 * Turns a view's live state into plain frame records for the sky, camera and fog layouts, and
 * carries the fog layout's answer back. The frame getters fill a local record and copy it to the
 * caller at the end, so a false result leaves the caller's record as it was. Fog runs in a cycle:
 * GetSkyFogOutput lends out m_fogOutput and marks it written, then PublishSkyFog copies it to the
 * state tables and the main pipeline and clears the mark. Publishing normally happens from an
 * observer on the attached layout tree, otherwise at the next GetSkyFogOutput. Framework, camera
 * and pipeline are looked up afresh on every call.
 */
#include "map_modules/framework/view_framework/zv_sky_layout_source.h"

#include <algorithm>

#include "map_base/core/light/light_style_constants.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "map_base/sky/env_scene.h"
#include "map_base/sky/sky_fog_layout.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_camera_pitch_limits.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/render_view.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/texture.h"

namespace {

// A fog's enabled value (the fourth of its colour) above this switches it on.
constexpr float kConfiguredFogOn = 0.5f;

vitrel::PipelineContext* MainPipelineContext(vitrel::Framework* framework) {
  vitrel::RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  // The cast gives null both for a missing main pipeline and for one of another class, so callers
  // have a single case to handle.
  auto* pipeline = view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
  return pipeline != nullptr ? pipeline->GetContext() : nullptr;
}

// The result points into the pipeline's own fog block, not at a copy: PublishSkyFog changes the
// drawn fog by writing through it.
vitrel::FogBlockData* MainFogValues(vitrel::Framework* framework) {
  vitrel::PipelineContext* context = MainPipelineContext(framework);
  vitrel::FogParameters* fog = context != nullptr ? context->GetFogParameters() : nullptr;
  return fog != nullptr ? &fog->Values() : nullptr;
}

void PublishAfterLayout(void* target, void* argument) {
  (void)argument;
  // AttachLayoutPass binds `this` as the target, so the void pointer must be cast back to exactly
  // this class. The result is dropped, as a missing framework leaves nothing to do here.
  static_cast<CZvSkyLayoutSource*>(target)->PublishSkyFog();
}

// The general columns of a plane fog entry get their meaning here: paramA is the distance factor,
// paramB the opacity, kind the texture id, and the level range becomes the zoom range.
maco::SimpleFogRecord SimpleRecordOf(const PlaneFogEntry& entry) {
  maco::SimpleFogRecord record;
  record.distanceFactor = entry.paramA;
  record.opacity = entry.paramB;
  record.textureId = entry.kind;
  record.zoomStart = entry.minLevel;
  record.zoomEnd = entry.maxLevel;
  return record;
}

// Field by field copy; the colours are four floats each, and the switches are normalised to 0 or
// 1.
maco::FullFogRecord FullRecordOf(const FogParamRecord& p) {
  maco::FullFogRecord record;
  std::copy(p.fog_color, p.fog_color + 4, record.fogColor);
  std::copy(p.sun_color, p.sun_color + 4, record.sunColor);
  record.depthEnable = p.depth_enable ? 1 : 0;
  record.depthBegin = p.depth_begin;
  record.depthEnd = p.depth_end;
  record.depthDensity = p.depth_density;
  record.depthCurve = p.depth_curve;
  record.transmitEnable = p.transmit_enable ? 1 : 0;
  record.transmitCurve = p.transmit_curve;
  record.heightEnable = p.height_enable ? 1 : 0;
  record.heightMin = p.height_min;
  record.heightMax = p.height_max;
  record.heightCurve = p.height_curve;
  record.minPitch = p.minPitch;
  record.maxPitch = p.maxPitch;
  record.minLevel = p.minLevel;
  record.maxLevel = p.maxLevel;
  return record;
}

// The fog records of the sky types 1 to 6 from the view's fog settings: the
// plane fog list and the fog parameter list of key type - 1 each. Until the
// light style arrives (it always writes the plane fog lists) the view has
// the plane fog lists built into the light style parser.
void FillFogRecords(const FogSettings& settings, maco::SkyFogTable* table) {
  // Keys count from 0 while sky types count from 1, so sky type 3 finds its records under key 2.
  for (int32_t key = 0; key < maco::kFogSkyTypes; ++key) {
    std::vector<maco::SimpleFogRecord>& simple = table->simple[key];
    // The table is a member of the source and is refilled for every fog frame; without clearing,
    // the records would pile up.
    simple.clear();
    // The test is on the whole map, not on this key. Once the settings hold a plane fog list for
    // some key, a key without one ends up with no plane fog instead of the built-in rows.
    if (settings.planeFogParams.empty()) {
      for (const maco::PlaneFogRow& row : maco::kPlaneFogRows) {
        if (row.key == key) {
          simple.push_back(SimpleRecordOf(PlaneFogEntry{row.paramA, row.paramB, row.kind, row.minLevel, row.maxLevel}));
        }
      }
    } else if (auto it = settings.planeFogParams.find(key); it != settings.planeFogParams.end()) {
      for (const PlaneFogEntry& entry : it->second) simple.push_back(SimpleRecordOf(entry));
    }
    std::vector<maco::FullFogRecord>& full = table->full[key];
    full.clear();
    // Full fog has no built-in fallback: a key without a list keeps an empty one.
    if (auto it = settings.fogLists.find(key); it != settings.fogLists.end()) {
      for (const FogParamRecord& p : it->second) full.push_back(FullRecordOf(p));
    }
  }
}

void CopyVector(const vitrel::Vector3f& v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// A sky texture of the view's resource provider, by id.
class ZvSkyTexture : public maco::SkyTexture {
 public:
  ZvSkyTexture(CZvMapResourceProvider* resources, int32_t id) : m_resources(resources), m_id(id) {}
  ~ZvSkyTexture() override {}

  // Asking is enough to start the load, since this goes through the provider's RequireTexture;
  // polling it until true therefore works without another call.
  bool IsReady() const override { return GetRenderTexture() != nullptr; }
  // Width and height are 0 until the provider has the texture, so a caller that divides by them
  // has to check IsReady first.
  int32_t GetWidth() const override {
    vitrel::Texture* texture = GetRenderTexture();
    return texture != nullptr ? texture->GetDesc().width : 0;
  }
  int32_t GetHeight() const override {
    vitrel::Texture* texture = GetRenderTexture();
    return texture != nullptr ? texture->GetDesc().height : 0;
  }
  // The provider's texture; the first call starts its load.
  vitrel::Texture* GetRenderTexture() const override { return m_resources->RequireTexture(kMapResourceKindSky, m_id); }

 private:
  // Not owned and not null: GetTexture refuses before creating an object when there is no
  // provider.
  CZvMapResourceProvider* m_resources;
  int32_t m_id;
};

}  // namespace

CZvSkyTextureSource::~CZvSkyTextureSource() = default;

vitrel::SmartPtr<maco::SkyTexture> CZvSkyTextureSource::GetTexture(int32_t kind, int32_t id) {
  // Refused requests leave before the map is touched, because the lookup below would insert an
  // empty entry for the id.
  if (m_resources == nullptr || kind != kMapResourceKindSky || !CZvMapResourceProvider::Serves(kind, id)) {
    return nullptr;
  }
  // The lookup inserts a null entry for a new id, and the reference lets the next line fill it in
  // place. Later calls return the same object, which is what lets Recycle find it by pointer.
  vitrel::SmartPtr<maco::SkyTexture>& texture = m_textures[id];
  if (texture == nullptr) texture = vitrel::MakeSmart<ZvSkyTexture>(m_resources, id);
  return texture;
}

void CZvSkyTextureSource::Recycle(int32_t kind, maco::SkyTexture* texture) {
  if (m_resources == nullptr || kind != kMapResourceKindSky || texture == nullptr) return;
  // The caller hands back the object, not its id, so the id is found by comparing pointers. An
  // object that is not in the map changes nothing.
  for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
    if (it->second.Get() != texture) continue;
    // The provider is told first because the id lives in the entry that the erase destroys. The
    // erase also invalidates the iterator, hence the return straight after it.
    m_resources->Recycle(kind, it->first);
    m_textures.erase(it);
    return;
  }
}

CZvSkyLayoutSource::CZvSkyLayoutSource(CZvMapUserParameter* user, CZvMapResourceProvider* resources)
    : m_user(user), m_resources(resources), m_skyTextures(resources) {}

// The observer holds a bare pointer to this object, so it has to be gone before the object is, or
// a later layout pass would call into freed memory.
CZvSkyLayoutSource::~CZvSkyLayoutSource() { AttachLayoutPass(nullptr); }

void CZvSkyLayoutSource::AttachLayoutPass(vitrel::LayoutTree* tree) {
  // The observer is rebuilt from the same function and target for removal and for adding, so it
  // need not be stored.
  const vitrel::StateObserver observer = vitrel::StateObserver::BindFunction(&PublishAfterLayout, this);
  // Removal comes before the assignment below, which may drop the last reference to the previous
  // tree.
  if (m_layoutPass != nullptr) m_layoutPass->RemoveObserver(1, observer);
  m_layoutPass = tree;
  if (tree != nullptr) tree->AddObserver(1, observer);
}

void CZvSkyLayoutSource::SkyDepthTerms(CZvMapCameraControl* camera, double terms[3]) {
  // Defaults go in first so that every early return leaves a usable result: (1 + 0) / 1 = 1, the
  // far end of the depth range.
  terms[0] = 1.0;
  terms[1] = 0.0;
  terms[2] = 1.0;
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) return;
  vitrel::Vector3d far = camera->param().farPoint;
  // A far point above the ground is lowered to height 0 when it was derived from the eye.
  if (camera->param().farFromEye && far.z > 0.0) far.z = 0.0;
  vitrel::Vector3d forward = vitrel::Vector3d::FromFloat(render->GetDirection());
  const double length = vitrel::Vector3d::Normalize(forward);
  const double n = render->GetNear();
  const double f = render->GetFar();
  // The comparisons are written negated so that a NaN also takes the return. They keep out a
  // direction without length and a zero or negative depth range, which would be divided by below.
  if (!(length > 1e-4) || !(f - n > 0.0)) return;
  // This is the distance along the view direction, not the straight distance to the point, because
  // projected depth depends on the former alone.
  const double z = vitrel::Vector3d::Dot(far - render->GetEyeWorld(), forward);
  // A point beside or behind the eye keeps the defaults. It also guarantees that terms[2] is
  // positive, as GetSkyLayoutFrame divides by it.
  if (!(z > 0.0)) return;
  // With n = 1, f = 101 and z = 50 the terms are 51, -2.02 and 50, a depth of 0.9796. At z = 101
  // the depth is exactly 1, and beyond the far plane it exceeds 1.
  terms[0] = (f + n) / (f - n) * z;
  terms[1] = -2.0 * f * n / (f - n);
  terms[2] = z;
}

bool CZvSkyLayoutSource::GetSkyLayoutFrame(maco::SkyLayoutFrame* out) {
  if (m_user == nullptr || out == nullptr) return false;
  vitrel::Framework* framework = m_user->GetFramework();
  CZvCameraControlSet* set = m_user->getCameraControlSet();
  CZvMapCameraControl* camera = set != nullptr ? set->current() : nullptr;
  if (framework == nullptr || camera == nullptr || camera->getRenderCamera() == nullptr) return false;
  const CameraControlParam& param = camera->param();
  maco::SkyLayoutFrame frame;
  frame.sceneOptionOn = m_user->IsSceneOptionOn();
  frame.skyVisible = param.skyVisible;
  frame.viewport[0] = param.viewport.left;
  frame.viewport[1] = param.viewport.top;
  frame.viewport[2] = param.viewport.width;
  frame.viewport[3] = param.viewport.height;
  frame.skyHeight = param.computedSkyHeight;
  SkyDepthTerms(camera, frame.depthTerms);
  // Capped at 1 so that a horizon beyond the far plane is still drawn on it and not clipped away.
  frame.depth = static_cast<float>(std::min((frame.depthTerms[0] + frame.depthTerms[1]) / frame.depthTerms[2], 1.0));
  frame.skyRowAtMaxZoom = CamPitchLimits::skyRowAtMaxZoom(*camera, camera->levelTables(), &m_skyRowCamera);
  frame.hostSkyHeight = param.winSkyHeight;
  frame.mapAngleDegrees = param.rollAngle;
  const veld::MapModeState& mode = m_user->getMapModeState();
  frame.mapMode = mode.mapMode;
  frame.mapTime = mode.mapTime;
  frame.mapState = mode.mapState;
  frame.highPitch = param.highPitch;
  frame.zoom = param.zoomLevel;
  frame.pitchDegrees = param.pitch;
  // Both values are passed on: the raw override, 0 when there is none, and the type actually
  // shown, which equals the override whenever that is set.
  frame.skyOverride = SkyOverride(framework);
  frame.skyType = ShownSkyType(framework);
  // Without a state machine these switches keep the defaults of the frame record; the call still
  // succeeds.
  if (vitrel::StateMachine* states = framework->GetStateMachine()) {
    frame.projectedSky = states->GetBool(vitrel::kBoolStateProjectedSky);
    frame.animatedSky = states->GetBool(vitrel::kBoolStateAnimatedSky);
    frame.skyTextureScale = states->GetBool(vitrel::kBoolStateSkyTextureScale);
    frame.groundPlane = states->GetBool(vitrel::kBoolStateSkyGroundPlane);
    frame.scrollSkyOn = states->GetBool(vitrel::kBoolStateScrollSky);
    frame.mixAllowed = states->GetBool(vitrel::kBoolStateSkyMix);
  }
  // Without an environment scene the fade fields likewise stay at their defaults.
  if (const maco::EnvScene* scene = maco::FindEnvScene(framework)) {
    // What a sky switch fades from: the fog's records follow it.
    frame.previousSkyType = scene->GetPreviousSkyType();
    frame.mixProgress = scene->GetMixProgress();
    frame.mixStartMs = scene->GetMixStartTime();
  }
  *out = frame;
  return true;
}

bool CZvSkyLayoutSource::GetScrollSkyConfig(maco::ScrollSkyConfig* out) {
  const maco::EnvScene* scene = m_user != nullptr ? maco::FindEnvScene(m_user->GetFramework()) : nullptr;
  if (scene == nullptr || out == nullptr) return false;
  *out = scene->GetScrollSkyConfig();
  return true;
}

bool CZvSkyLayoutSource::GetTransparentSkyConfig(maco::TransparentSkyConfig* out) {
  const maco::EnvScene* scene = m_user != nullptr ? maco::FindEnvScene(m_user->GetFramework()) : nullptr;
  if (scene == nullptr || out == nullptr) return false;
  *out = scene->GetTransparentSkyConfig();
  return true;
}

maco::SkyTextureSource* CZvSkyLayoutSource::GetSkyTextureSource() {
  // Null tells the caller at once that there are no textures, where the member would answer null
  // to each request.
  return m_resources != nullptr ? &m_skyTextures : nullptr;
}

void CZvSkyLayoutSource::RequestSkyFrame(int32_t reason) {
  if (m_user == nullptr) return;
  m_user->GetFrameRequests().RequireRenderFrames(1);
  m_user->RequireRender(reason);
}

int32_t CZvSkyLayoutSource::SkyOverride(vitrel::Framework* framework) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  // The slot is an untyped pointer and the cast is unchecked, so slot 1 must hold a
  // CZvEffectSettings or nothing.
  const auto* settings = slots != nullptr ? static_cast<const CZvEffectSettings*>(slots[1]) : nullptr;
  return settings != nullptr ? settings->GetSkyOverride() : 0;
}

int32_t CZvSkyLayoutSource::ShownSkyType(vitrel::Framework* framework) {
  const int32_t skyOverride = SkyOverride(framework);
  // An override of 3 wins over a scene type of 1; with override 0 the scene's 1 is shown, and with
  // no scene either the result is kSkyNone.
  if (skyOverride != 0) return skyOverride;
  const maco::EnvScene* scene = maco::FindEnvScene(framework);
  return scene != nullptr ? scene->GetCurrentSkyType() : maco::kSkyNone;
}

vitrel::Texture* CZvSkyLayoutSource::GetDefaultSkyTexture() {
  vitrel::Framework* framework = m_user != nullptr ? m_user->GetFramework() : nullptr;
  const int32_t id = maco::SkyTextureIdForType(ShownSkyType(framework));
  // Id 0 stands for a sky type without a texture, so the provider is not asked for it.
  return id != 0 ? GetSkyTexture(id) : nullptr;
}

vitrel::Texture* CZvSkyLayoutSource::GetSkyTexture(int32_t id) {
  return m_resources != nullptr ? m_resources->RequireTexture(kMapResourceKindSky, id) : nullptr;
}

vitrel::RenderSystem* CZvSkyLayoutSource::GetRenderSystem() {
  vitrel::Framework* framework = m_user != nullptr ? m_user->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetRenderSystem() : nullptr;
}

bool CZvSkyLayoutSource::GetSkyCameraFrame(maco::SkyCameraFrame* out) {
  if (m_user == nullptr || out == nullptr) return false;
  CZvCameraControlSet* set = m_user->getCameraControlSet();
  CZvMapCameraControl* camera = set != nullptr ? set->current() : nullptr;
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  // A render camera is all this needs; unlike GetSkyLayoutFrame it does not ask for a framework.
  if (render == nullptr) return false;
  const CameraControlParam& param = camera->param();
  maco::SkyCameraFrame frame;
  const vitrel::Matrix4x4f& viewProjection = render->GetViewProjMatrix();
  std::copy(viewProjection.m, viewProjection.m + 16, frame.viewProjection);
  frame.mapCenter[0] = param.center.x;
  frame.mapCenter[1] = param.center.y;
  frame.mapCenter[2] = param.center.z;
  const vitrel::Vector3d* skyQuad = camera->viewBounds().getSkyQuad();
  const vitrel::Vector3d* ground = camera->viewBounds().getGroundQuad();
  for (int n = 0; n < 4; ++n) {
    const double sky[3] = {skyQuad[n].x, skyQuad[n].y, skyQuad[n].z};
    const double plane[3] = {ground[n].x, ground[n].y, ground[n].z};
    std::copy(sky, sky + 3, frame.skyQuad[n]);
    std::copy(plane, plane + 3, frame.ground[n]);
  }
  CopyVector(render->GetEyePosition(), frame.eye);
  // The far point is kept in double world coordinates and is moved to the camera's local space
  // before it is stored as floats.
  CopyVector(render->WorldToLocal(param.farPoint.x, param.farPoint.y, param.farPoint.z), frame.farPoint);
  CopyVector(render->GetDirection(), frame.forward);
  CopyVector(render->GetRight(), frame.right);
  vitrel::Vector3f corners[8];
  render->GetFrustumCorners(corners, render->GetNear(), render->GetFar());
  for (int n = 0; n < 8; ++n) CopyVector(corners[n], frame.frustum[n]);
  frame.fogDistanceScale = maco::FogDistanceScaleOf(param.cameraDistance);
  *out = frame;
  return true;
}

// The frame handed out holds pointers, not copies: its records belong to this object and are
// rebuilt by the next call, and its configured fog lies in the pipeline. It is meant to be used
// within the frame.
bool CZvSkyLayoutSource::GetSkyFogFrame(maco::SkyFogFrame* out) {
  vitrel::Framework* framework = m_user != nullptr ? m_user->GetFramework() : nullptr;
  if (out == nullptr || framework == nullptr) return false;
  maco::SkyFogFrame fog;
  // The fog bit of the main pipeline's frame flags switches the fog pass on.
  vitrel::PipelineContext* context = MainPipelineContext(framework);
  fog.fogOn = context != nullptr && context->GetFogParameters() != nullptr &&
              (context->Settings().frame_flags & vitrel::kPipelineFlagFog) != 0;
  vitrel::StateMachine* states = framework->GetStateMachine();
  // The id is checked before the read; when the table lacks it, the mode keeps the record's
  // default.
  if (states != nullptr && states->IsValidId(vitrel::kStateTableInt, vitrel::kIntStateFogType)) {
    fog.fogMode = states->GetInt(vitrel::kIntStateFogType);
  }
  const FogSettings& settings = m_user->GetViewTables().GetFogSettings();
  fog.defaultFogMode = settings.fogType;
  FillFogRecords(settings, &m_fogRecords);
  fog.records = &m_fogRecords;
  // The map configuration's fog, when it switched one on.
  vitrel::FogParameters* holder = context != nullptr ? context->GetFogParameters() : nullptr;
  // The fourth colour value serves as a switch here: 1.0 passes the configured fog on, while 0.5
  // itself still counts as off.
  if (holder != nullptr && holder->Configured().fog_color_enabled[3] > kConfiguredFogOn) {
    fog.configuredFog = &holder->Configured();
  }
  *out = fog;
  return true;
}

maco::SkyFogOutput* CZvSkyLayoutSource::GetSkyFogOutput() {
  // A mark still set means the last result was not handed on. It has to go out before the copy
  // below overwrites it, and that copy then starts from the values just published.
  if (m_fogWritten) PublishSkyFog();
  vitrel::Framework* framework = m_user != nullptr ? m_user->GetFramework() : nullptr;
  if (framework == nullptr) return nullptr;
  // The layout starts from the view's current fog values.
  if (const vitrel::FogBlockData* values = MainFogValues(framework)) m_fogOutput.fog = *values;
  // Marked when lent out, not when changed. A layout that writes nothing gives back the fog values
  // it received, while the plane fog fields, which are not refreshed above, still hold those of
  // the previous layout.
  m_fogWritten = true;
  return &m_fogOutput;
}

bool CZvSkyLayoutSource::PublishSkyFog() {
  vitrel::Framework* framework = m_user != nullptr ? m_user->GetFramework() : nullptr;
  // The mark stays set on this path, so the result is kept for a later call.
  if (framework == nullptr) return false;
  // Nothing to hand on when no fog layout ran since the last time.
  if (!m_fogWritten) return true;
  // Cleared before the states are set, so a call arriving in between finds nothing left to
  // publish.
  m_fogWritten = false;
  // The state tables and the pipeline's fog are served independently: if one is missing, the other
  // still gets its part and the result counts as handed on.
  if (vitrel::StateMachine* states = framework->GetStateMachine()) {
    states->SetBool(vitrel::kBoolStateFogPlane, m_fogOutput.fogPlane);
    states->SetFloat(vitrel::kFloatStateFogPlaneDistance, m_fogOutput.distanceFactor);
    states->SetFloat(vitrel::kFloatStateFogPlaneOpacity, m_fogOutput.opacity);
    states->SetInt(vitrel::kIntStateFogPlaneTexture, m_fogOutput.textureId);
  }
  if (vitrel::FogBlockData* values = MainFogValues(framework)) *values = m_fogOutput.fog;
  return true;
}
