/*
 * Turns a light style record and position data into an engine light and computes how its sparkling
 * changes over time. A layout resolves the light factory and engine id, then either runs a full
 * layout, which checks visibility, zoom and mode, creates the light and stores its colour and
 * height, or just animates with those stored values. A dirty flag and the last whole zoom level
 * decide between the two. Both paths send their values to the engine through the same method.
 */
#include "scene/light/map_light_component.h"

#include <math.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/color.h"

namespace veld {

namespace {

constexpr float kSpanEpsilon = 1e-8f;
constexpr double kZoomEpsilon = 1e-8;
constexpr float kHeightEpsilon = 1e-5f;
constexpr int32_t kLightFrameReason = 0;
constexpr char kPointType[] = "point";
constexpr char kSpotType[] = "spot";

// A span of about zero gives a, which avoids a division by zero. Example: Lerp(2, 6, 50, 200) is 2
// + 4 * 0.25 = 3.
float Lerp(float a, float b, float t, float span) {
  if (fabsf(span) <= kSpanEpsilon) return a;
  return a + (b - a) * (t / span);
}

void Unpack(uint32_t argb, float out[3]) {
  float c[4];
  ColorARGBToVector4f(argb, c);
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
}

}  // namespace

// ---------------------------------------------------------------------------
// Sparkling

CMapLightSparklingCalc::CMapLightSparklingCalc(const SparklingConfig& config, float baseEnergy)
    : delay_(static_cast<float>(config.delayTime)),
      fadeIn_(static_cast<float>(config.fadeinTime)),
      sparkling_(static_cast<float>(config.sparklingTime)),
      fadeOut_(static_cast<float>(config.fadeoutTime)),
      frequency_(static_cast<float>(config.frequencies)),
      flags_(config.keyFrameFlags),
      baseEnergy_(baseEnergy),
      keyFrames_(config.keyFrames.size()) {
  // An attribute without its flag bit leaves its array empty, and frameAt() reads an empty array
  // as not animated. prepare() has to run after this loop because it compares the array sizes with
  // the key frame count.
  for (const SparklingKeyFrame& k : config.keyFrames) {
    if (flags_ & particle::kKeyFrameColor) {
      float rgb[3];
      Unpack(k.color, rgb);
      colors_.insert(colors_.end(), rgb, rgb + 3);
    }
    if (flags_ & particle::kKeyFrameEnergy) energies_.push_back(k.energy);
    if (flags_ & particle::kKeyFrameRadius) radiuses_.push_back(k.radius);
    if (flags_ & particle::kKeyFrameTime) times_.push_back(static_cast<float>(k.time));
  }
  prepared_ = prepare();
}

bool CMapLightSparklingCalc::prepare() {
  const void* self = this;
  if (delay_ < 0 || fadeIn_ < 0 || sparkling_ < 0 || fadeOut_ < 0 || frequency_ < 0) {
    VELD_LOGI(kLightLogTag, "[this=%p]time can mot be negative", self);
    return false;
  }
  for (float t : times_) {
    if (!(t > 0)) {
      VELD_LOGI(kLightLogTag, "[this=%p]time mast be greater than zero", self);
      return false;
    }
  }
  // Without key frames there is no cycle to run (a period of 0 would be
  // taken as a modulus).
  if (keyFrames_ == 0) {
    VELD_LOGI(kLightLogTag, "[this=%p]time or frequencie is required", self);
    return false;
  }
  // A zero frequency means each key frame brings its own time: 200, 300 and 500 give a period of
  // 1000. Otherwise the frequency is itself the length of every key frame: 250 with 4 key frames
  // also gives 1000.
  if (fabsf(frequency_) <= kSpanEpsilon) {
    if (times_.size() != keyFrames_) {
      VELD_LOGI(kLightLogTag, "[this=%p]time or frequencie is required", self);
      return false;
    }
    period_ = 0;
    for (float t : times_) period_ += t;
  } else {
    period_ = frequency_ * static_cast<float>(keyFrames_);
  }
  const struct {
    uint8_t bit;
    size_t count;
    const char* message;
  } checks[] = {
      {particle::kKeyFrameColor, colors_.size() / 3, "[this=%p]colors size is error"},
      {particle::kKeyFrameEnergy, energies_.size(), "[this=%p]energys size is error"},
      {particle::kKeyFrameRadius, radiuses_.size(), "[this=%p]radiuses size is error"},
      {particle::kKeyFrameTime, times_.size(), "[this=%p]times size is error"},
  };
  for (const auto& c : checks) {
    if ((flags_ & c.bit) && c.count != keyFrames_) {
      VELD_LOGI(kLightLogTag, c.message, self);
      return false;
    }
  }
  return period_ > 0;
}

float CMapLightSparklingCalc::duration(size_t i) const {
  return fabsf(frequency_) <= kSpanEpsilon ? times_[i] : frequency_;
}

// Walks through the phases in order, taking each phase's length off the time. The result does not
// depend on t alone: the cycle phase stores the energy it reached for the fade-out, so calls are
// expected with rising times.
SparklingFrame CMapLightSparklingCalc::frameAt(int64_t t64) {
  SparklingFrame f;
  if (!prepared_) {
    f.active = true;
    return f;
  }
  const float t = static_cast<float>(t64);
  const bool hasColor = !colors_.empty(), hasEnergy = !energies_.empty(), hasRadius = !radiuses_.empty();
  const float firstEnergy = hasEnergy ? energies_[0] : baseEnergy_;
  auto keyFrame = [&](size_t i, SparklingFrame* out) {
    if (hasColor) {
      for (int c = 0; c < 3; ++c) out->color[c] = colors_[i * 3 + c];
    }
    if (hasRadius) out->radius = radiuses_[i];
  };
  // The end of the delay still belongs to it: with a delay of 0, t = 0 gives an inactive frame and
  // t = 1 an active one.
  if (t <= delay_) return f;
  f.active = true;
  f.colorChanged = hasColor;
  f.energyChanged = hasEnergy;
  f.radiusChanged = hasRadius;
  const float afterDelay = t - delay_;
  // Colour and radius stay at key frame 0 while the energy rises. With a delay of 100, a fade-in
  // of 400 and a first energy of 2, t = 300 gives afterDelay 200 and energy 1.
  if (afterDelay <= fadeIn_) {
    keyFrame(0, &f);
    f.energy = Lerp(0.0f, firstEnergy, afterDelay, fadeIn_);
    return f;
  }
  const float s = afterDelay - fadeIn_;
  if (s <= sparkling_) {
    float position = fmodf(s, period_);
    size_t i = 0;
    // Finds the key frame that holds the position. With times 200, 300 and 500, s = 1350 leaves
    // 350 after the modulus, then 150 in key frame 1, halfway to key frame 2. The bound on i keeps
    // rounding in the subtraction from running past the last key frame.
    while (i + 1 < keyFrames_ && position > duration(i)) {
      position -= duration(i);
      ++i;
    }
    // The last key frame blends back into the first, so the cycle has no jump; a single key frame
    // blends with itself and stays constant.
    const size_t next = (i + 1) % keyFrames_;
    const float span = duration(i);
    if (hasColor) {
      for (int c = 0; c < 3; ++c) f.color[c] = Lerp(colors_[i * 3 + c], colors_[next * 3 + c], position, span);
    }
    f.energy = hasEnergy ? Lerp(energies_[i], energies_[next], position, span) : baseEnergy_;
    if (hasRadius) f.radius = Lerp(radiuses_[i], radiuses_[next], position, span);
    // Kept across calls: the fade-out starts from the energy of the last frame computed here,
    // wherever in the cycle that was.
    reached_ = f.energy;
    return f;
  }
  const float out = s - sparkling_;
  // Colour and radius hold the last key frame. With 3 reached and a fade-out of 600, out = 200
  // gives 3 - 3 * (200 / 600) = 2.
  if (out <= fadeOut_) {
    keyFrame(keyFrames_ - 1, &f);
    f.energy = Lerp(reached_, 0.0f, out, fadeOut_);
    return f;
  }
  return SparklingFrame();
}

// ---------------------------------------------------------------------------
// The component

CMapLightComponent::CMapLightComponent() : MapComponent(nullptr), m_data(std::make_shared<LightComponentData>()) {
  setKind(kComponentKindLight);
  VELD_LOGI(kLightLogTag, "[this=%p]CMapLightComponent()", static_cast<void*>(this));
}

CMapLightComponent::~CMapLightComponent() {
  destroyLight(kLightTypePoint);
  destroyLight(kLightTypeSpot);
  m_sparkling.reset();
  VELD_LOGI(kLightLogTag, "[this=%p]~CMapLightComponent()", static_cast<void*>(this));
  m_spotProxy.reset();
  m_pointProxy.reset();
  m_cache.reset();
}

void CMapLightComponent::InitStyleRecord(LightStyleRecord* record) {
  if (record != nullptr) *record = LightStyleRecord();
}

// Like the four setters below, this leaves m_dirty alone, so the new value counts from the next
// full layout.
void CMapLightComponent::setHeight(int32_t height) {
  if (m_data) m_data->height = height;
}

void CMapLightComponent::setVisibleIn3DModel(bool visible) {
  if (m_data) m_data->visibleIn3DModel = visible;
}

void CMapLightComponent::setVisibleIn2DModel(bool visible) {
  if (m_data) m_data->visibleIn2DModel = visible;
}

void CMapLightComponent::setMinZoom(int32_t zoom) {
  if (m_data) m_data->minZoom = zoom;
}

void CMapLightComponent::setMaxZoom(int32_t zoom) {
  if (m_data) m_data->maxZoom = zoom;
}

void CMapLightComponent::setPosition(double x, double y, double z, bool copy) {
  if (!m_data) return;
  if (copy) {
    m_data->position[0] = x;
    m_data->position[1] = y;
  } else {
    Pixel20ToLonLat(x, y, false, m_data->position[0], m_data->position[1]);
  }
  m_data->position[2] = z;
  // Needed because a light without sparkling is sent to the engine in a full layout alone.
  m_dirty = true;
}

int64_t CMapLightComponent::now() const { return m_clock != nullptr ? m_clock() : qtk::WallClockMillis(); }

// Setting the started state again stamps a new start time and so restarts the sparkling, unlike
// applyAnimationAttributes(), which stamps on entering the state.
void CMapLightComponent::setState(int32_t state) {
  m_state = state;
  if (state == particle::kLightStateStarted) m_startTimeMs = now();
}

// Call this before a light exists. destroyLight() picks its route by whether m_cache is set, so a
// cache set or removed in between would send the light back by a different route than it came.
void CMapLightComponent::setLightCache(std::shared_ptr<MapLightInstanceCache> cache, uint64_t uuid) {
  m_cache = std::move(cache);
  m_uuid = uuid;
}

void CMapLightComponent::SetVisible(bool visible) {
  if (visible) {
    m_visible = true;
    return;
  }
  VELD_LOGI(kLightLogTag, "[this=%p]onSceneVisibleChanged visible:%i", static_cast<void*>(this), 0);
  switchOff(kLightTypePoint);
  switchOff(kLightTypeSpot);
  m_dirty = true;
  m_visible = false;
}

void CMapLightComponent::clearData() {
  VELD_LOGI(kLightLogTag, "[this=%p]clearData", static_cast<void*>(this));
  DestroyGPUResource();
  m_state = particle::kLightStateIdle;
}

void CMapLightComponent::DestroyGPUResource() {
  destroyLight(kLightTypePoint);
  destroyLight(kLightTypeSpot);
  // Forgetting the zoom level sends the next layout down the full path, which creates the light
  // anew; animate() cannot create one.
  m_lastZoom = kLightNoZoom;
  VELD_LOGI(kLightLogTag, "[this=%p]CMapLightComponent::DestroyGPUResource()", static_cast<void*>(this));
}

void CMapLightComponent::applyAnimationAttributes() {
  AnimationAttribute* a = findAnimationAttribute(kAnimAttrKeyState);
  if (a == nullptr || a->getFlags() == 0) return;
  a->clearFlags();
  const int32_t value = a->getState();
  if (value == kLightStateCreating) return;
  if (value == particle::kLightStateStarted && m_state != particle::kLightStateStarted) m_startTimeMs = now();
  m_state = value;
}

bool CMapLightComponent::resolve(vitrel::Framework* framework) {
  if (framework == m_framework && m_factory != nullptr) return true;
  m_framework = framework;
  auto* core = dynamic_cast<CoreUserParameter*>(maco::GetCullServices(framework));
  if (core == nullptr) return false;
  m_engineId = static_cast<uint32_t>(core->GetPointLights().GetComponentTableId());
  m_factory = LightFactoryIn(core->GetPointLights().GetComponentTable());
  m_factoryRef = m_factory;
  return m_factory != nullptr;
}

void* CMapLightComponent::createLight(int32_t type) {
  void*& light = type == kLightTypePoint ? m_point : m_spot;
  if (light != nullptr || m_engineId == kInvalidLightEngineId) return light;
  const void* self = this;
  // With a cache the light belongs to the proxy; the pointer kept here is valid as long as that
  // proxy is held.
  if (m_cache) {
    if (type == kLightTypePoint) {
      m_pointProxy = m_cache->createOrGetPointLight(m_uuid, m_engineId);
      light = m_pointProxy ? m_pointProxy->light : nullptr;
    } else {
      m_spotProxy = m_cache->createOrGetSpotLight(m_uuid, m_engineId);
      light = m_spotProxy ? m_spotProxy->light : nullptr;
    }
    if (light == nullptr) {
      VELD_LOGI(kLightLogTag,
                type == kLightTypePoint ? "[this=%p]Point light get failed from cache."
                                        : "[this=%p]Spot light get failed from cache.",
                self);
    }
    return light;
  }
  if (m_factory == nullptr) {
    VELD_LOGI(kLightLogTag, "[this=%p]lightFactory is NULL", self);
    return nullptr;
  }
  light = m_factory->CreateLight(type);
  VELD_LOGI(
      kLightLogTag,
      type == kLightTypePoint ? "[this=%p]createPointLight m_pointLight:%p" : "[this=%p]createSpotLight m_spotLight:%p",
      self, light);
  return light;
}

void CMapLightComponent::destroyLight(int32_t type) {
  void*& light = type == kLightTypePoint ? m_point : m_spot;
  if (light == nullptr || m_engineId == kInvalidLightEngineId) return;
  if (m_cache) {
    // Cleared before the release, because the release may destroy the light.
    light = nullptr;
    if (type == kLightTypePoint) {
      m_cache->releasePointLight(m_uuid, &m_pointProxy);
    } else {
      m_cache->releaseSpotLight(m_uuid, &m_spotProxy);
    }
    return;
  }
  if (m_factory == nullptr) {
    VELD_LOGI(kLightLogTag, "[this=%p]lightFactory is NULL", static_cast<void*>(this));
    return;
  }
  VELD_LOGI(kLightLogTag,
            type == kLightTypePoint ? "[this=%p]destroyPointLight m_pointLight:%p"
                                    : "[this=%p]destroySpotLight m_spotLight:%p",
            static_cast<void*>(this), light);
  m_factory->ReleaseLight(type, light);
  light = nullptr;
}

void CMapLightComponent::switchOff(int32_t type) {
  void* light = type == kLightTypePoint ? m_point : m_spot;
  if (light != nullptr && m_factory != nullptr) m_factory->SwitchOff(type, light);
}

// Sends one complete set of values; m_height comes from the last full layout. Energy, radius and
// attenuation travel in first, second and third, for point and spot lights alike.
void CMapLightComponent::show(int32_t type, const float color[3], float energy, float radius) {
  void* light = type == kLightTypePoint ? m_point : m_spot;
  if (light == nullptr || m_factory == nullptr || !m_data || m_style == nullptr) return;
  maco::PointLightSettings s;
  s.x = m_data->position[0];
  s.y = m_data->position[1];
  s.height = m_height;
  s.red = color[0];
  s.green = color[1];
  s.blue = color[2];
  s.first = energy;
  s.second = radius;
  s.third = m_style->att;
  m_factory->SetLight(type, light, s);
  m_factory->Commit(type, light);
}

void CMapLightComponent::layout(vitrel::LayoutParameter* layout) {
  ++m_layoutCount;
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return;
  // Comes before the hide check because switchOff() needs the factory. The result is not tested
  // here: createLight() and the others check the factory and engine id themselves.
  resolve(framework);
  if (states->GetBool(kBoolStateHideLights)) {
    SetVisible(false);
    return;
  }
  // A pitch of exactly 0 is 2D.
  const bool is3d = states->GetFloat(vitrel::kFloatStateCameraPitch) > 0.0f;
  if (is3d != m_3d) {
    m_3d = is3d;
    m_dirty = true;
  }
  const float zoom = states->GetFloat(vitrel::kFloatStateZoom);
  // Zoom is compared by whole level: going from 15.2 to 15.9 just animates, going on to 16.0
  // redoes the light.
  if (!m_dirty && m_lastZoom != kLightNoZoom && m_lastZoom == static_cast<int32_t>(zoom)) {
    animate();
    return;
  }
  fullLayout(zoom);
}

void CMapLightComponent::animate() {
  if (!m_sparkling) return;
  if (m_state != particle::kLightStateStarted) {
    switchOff(kLightTypePoint);
    switchOff(kLightTypeSpot);
    return;
  }
  if (m_startTimeMs <= 0) m_startTimeMs = now();
  const SparklingFrame f = m_sparkling->frameAt(now() - m_startTimeMs);
  for (int32_t type : {kLightTypePoint, kLightTypeSpot}) {
    if (!f.active) {
      switchOff(type);
      continue;
    }
    // Attributes without key frames fall back to the steady look: the colour stored by
    // fullLayout() and the radius of the style.
    const float* color = f.colorChanged ? f.color : m_settings;
    const float radius = f.radiusChanged ? f.radius : (m_style != nullptr ? m_style->radius : 0.0f);
    show(type, color, f.energy, radius);
  }
  if (f.active && m_point != nullptr && m_framework != nullptr)
    CoreFrameRequests::RequireRender(m_framework, kLightFrameReason);
}

void CMapLightComponent::fullLayout(float zoom) {
  const void* self = this;
  // Recorded before the checks, so a light they turn down is not worked through again on each
  // layout of the same zoom level.
  m_dirty = false;
  m_lastZoom = static_cast<int32_t>(zoom);
  // Switched off first, so each early return below leaves the lights dark.
  switchOff(kLightTypePoint);
  switchOff(kLightTypeSpot);
  if (!m_visible) {
    VELD_LOGI(kLightLogTag, "[this=%p]m_bIsVisible is false", self);
    return;
  }
  if (!m_data) {
    VELD_LOGI(kLightLogTag, "[this=%p]lightData is null", self);
    return;
  }
  const double z = zoom;
  // Both ends belong to the range: with 10 to 17, zooms 10.0 and 17.0 pass and 17.3 does not. The
  // comparison is in double because 1e-8 is smaller than a float step near 17.
  if (z < m_data->minZoom - kZoomEpsilon || z > m_data->maxZoom + kZoomEpsilon) {
    VELD_LOGI(kLightLogTag,
              "[this=%p]fCurZoomLevel:%f, lightData->getProperty().m_nMinZoomLevel:%i, "
              "lightData->getProperty().m_nMaxZoomLevel:%i",
              self, z, m_data->minZoom, m_data->maxZoom);
    return;
  }
  if (m_3d ? !m_data->visibleIn3DModel : !m_data->visibleIn2DModel) {
    VELD_LOGI(kLightLogTag,
              m_3d ? "[this=%p]m_is3D:%i lightData->m_visibleIn3DModel:%i"
                   : "[this=%p]m_is3D:%i lightData->m_visibleIn2DModel:%i",
              self, m_3d ? 1 : 0, 0);
    return;
  }
  if (m_style == nullptr) {
    VELD_LOGI(kLightLogTag, "[this=%p]lightStyle is null", self);
    return;
  }
  // Rebuilt from the current style, while m_startTimeMs is kept: the sparkling goes on at its
  // elapsed time and does not start over.
  m_sparkling.reset();
  if (m_style->sparkling) m_sparkling = std::make_unique<CMapLightSparklingCalc>(*m_style->sparkling, m_style->energy);
  int32_t type;
  if (m_style->type == kPointType) {
    type = kLightTypePoint;
  } else if (m_style->type == kSpotType) {
    type = kLightTypeSpot;
  } else {
    return;
  }
  createLight(type);
  if (m_state == kLightStateCreating) m_state = particle::kLightStateIdle;
  if ((type == kLightTypePoint ? m_point : m_spot) == nullptr) {
    VELD_LOGI(kLightLogTag, type == kLightTypePoint ? "[this=%p]m_pointLight is null" : "[this=%p]m_spotLight is null",
              self);
    return;
  }
  // The data's height wins over the style's, and zero or negative counts as unset: data 30 with
  // style 12 gives 30, data 0 gives 12, both unset give 0.
  m_height = 0.0f;
  if (static_cast<float>(m_data->height) > kHeightEpsilon) {
    m_height = static_cast<float>(m_data->height);
    VELD_LOGI(kLightLogTag, "[this=%p]use data property height %f", self, static_cast<double>(m_height));
  } else if (m_style->height > kHeightEpsilon) {
    m_height = m_style->height;
    VELD_LOGI(kLightLogTag, "[this=%p]use style height %f", self, static_cast<double>(m_height));
  }
  VELD_LOGI(kLightLogTag,
            type == kLightTypePoint ? "[this=%p]point SetPosition(%f,%f,%f)" : "[this=%p]spot SetPosition(%f,%f,%f)",
            self, m_data->position[0], m_data->position[1], static_cast<double>(m_height));
  Unpack(m_style->color, m_settings);
  // A sparkling light stays off here; a later layout that takes the animate() path lights it.
  if (m_sparkling) {
    switchOff(type);
  } else {
    show(type, m_settings, m_style->energy, m_style->radius);
  }
  VELD_LOGI(kLightLogTag,
            "[this=%p]style->m_radius:%f,color(%f,%f,%f),style->m_energy:%f,style->m_att:%f,style->m_specular:%f", self,
            static_cast<double>(m_style->radius), static_cast<double>(m_settings[0]),
            static_cast<double>(m_settings[1]), static_cast<double>(m_settings[2]),
            static_cast<double>(m_style->energy), static_cast<double>(m_style->att),
            static_cast<double>(m_style->specular));
}

}  // namespace veld
