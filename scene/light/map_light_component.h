// The light component: one engine point or spot light at a map position
// (the light of a particle item, or a light placemark), shown while the
// component is visible, the zoom lies in the light's zoom range and the
// view's mode (2D at pitch 0, else 3D) is one the light allows, with its
// look in a light style record (colour, energy, radius, attenuation, cone,
// sparkling key frames). The light comes from the light instance cache when
// the owner gives one, else from the view's light factory; a sparkling
// block fades the light in, cycles it through its key frames and fades it
// out. Each layout either redoes the light (after a change of visibility,
// style, mode or whole zoom level) or only runs the sparkling.
//
// Not locked: its owner item calls it under the item lock, on the view's
// logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_component.h"
#include "scene/light/map_light_instance_cache.h"
#include "scene/particle/particle_constants.h"

namespace maco {
class LightFactory;
}  // namespace maco

namespace veld {

struct SparklingKeyFrame {
  uint32_t color = 0;  // ARGB
  uint32_t reserved = 0;
  float energy = 0.0f;
  float radius = 0.0f;
  int32_t time = 0;
};

struct SparklingConfig {
  int32_t delayTime = 0;
  int32_t fadeinTime = 0;
  int32_t sparklingTime = particle::kSparklingForever;
  int32_t fadeoutTime = 0;
  int32_t frequencies = 0;
  uint8_t keyFrameFlags = 0;  // particle::kKeyFrame* bits
  std::vector<SparklingKeyFrame> keyFrames;
};

struct LightStyleRecord {
  std::string type;
  uint32_t color = 0;        // ARGB
  uint32_t shadowColor = 0;  // ARGB
  float energy = 0.0f;
  float radius = 0.0f;
  float att = 0.0f;
  float specular = 0.0f;
  float angle = 0.0f;
  float angleAtt = 0.0f;
  float height = 0.0f;
  bool main = false;
  std::unique_ptr<SparklingConfig> sparkling;
};

struct LightComponentData {
  int32_t height = 0;
  bool visibleIn3DModel = true;
  bool visibleIn2DModel = true;
  int32_t minZoom = particle::kLightDefaultMinZoom;
  int32_t maxZoom = particle::kLightDefaultMaxZoom;
  // Longitude and latitude in degrees, height.
  double position[3] = {0.0, 0.0, 0.0};
};
using LightDataPtr = std::shared_ptr<LightComponentData>;

// The engine state that hides every light at its next layout.
inline constexpr int32_t kBoolStateHideLights = 226;
// The state that runs the sparkling, and the state a new light leaves.
inline constexpr int32_t kLightStateCreating = 1;
// Last zoom before any full layout.
inline constexpr int32_t kLightNoZoom = 255;

// One sparkling frame.
struct SparklingFrame {
  bool active = false;
  bool colorChanged = false;
  bool energyChanged = false;
  bool radiusChanged = false;
  float color[3] = {0, 0, 0};
  float energy = 0;
  float radius = 0;
};

// The sparkling animation of a light: a delay, a fade-in to the first key
// frame, cycles through the key frames, a fade-out, then off.
class CMapLightSparklingCalc {
 public:
  CMapLightSparklingCalc(const SparklingConfig& config, float baseEnergy);
  // Whether the times and key frames fit together; an unprepared
  // animation gives active frames that change nothing.
  bool isPrepared() const { return prepared_; }
  SparklingFrame frameAt(int64_t t);

 private:
  bool prepare();
  float duration(size_t i) const;

  float delay_, fadeIn_, sparkling_, fadeOut_, frequency_;
  uint8_t flags_;
  float baseEnergy_;
  size_t keyFrames_;
  std::vector<float> colors_;  // r, g, b per key frame
  std::vector<float> energies_, radiuses_, times_;
  float period_ = 0;
  float reached_ = 0;
  bool prepared_ = false;
};

class CMapLightComponent : public MapComponent {
 public:
  using Clock = int64_t (*)();

  // With light data of the defaults.
  CMapLightComponent();
  ~CMapLightComponent() override;

  // Resets a record to the light's initial look (all zero, no sparkling).
  static void InitStyleRecord(LightStyleRecord* record);

  // Null leaves the component without light data: the setters below then
  // do nothing.
  void setLightData(const LightDataPtr& data) { m_data = data; }
  const LightDataPtr& getLightData() const { return m_data; }
  void setHeight(int32_t height);
  void setVisibleIn3DModel(bool visible);
  void setVisibleIn2DModel(bool visible);
  void setMinZoom(int32_t zoom);
  void setMaxZoom(int32_t zoom);
  // With `copy` the values are longitude, latitude and height; otherwise
  // level-20 world coordinates converted back to them.
  void setPosition(double x, double y, double z, bool copy);

  // The record stays the caller's.
  void setLightStyle(const LightStyleRecord* style) { m_style = style; }
  const LightStyleRecord* getLightStyle() const { return m_style; }

  // The started state also stamps the wall-clock start time.
  void setState(int32_t state);
  int32_t getState() const { return m_state; }
  int64_t getStartTimeMs() const { return m_startTimeMs; }
  // Showing waits for the next layout; hiding switches the lights off.
  void SetVisible(bool visible);
  bool isVisible() const { return m_visible; }
  // Lights of the same uuid share one engine light through the cache.
  void setLightCache(std::shared_ptr<MapLightInstanceCache> cache, uint64_t uuid);

  // Redoes or animates the light (see above); counts the layouts asked.
  void layout(vitrel::LayoutParameter* layout) override;
  int32_t getLayoutCount() const { return m_layoutCount; }
  // The owner's layout pass lays the light out.
  void update(vitrel::LayoutParameter* layout) override { this->layout(layout); }
  // Destroys the lights; state 0.
  void clearData() override;
  void DestroyGPUResource() override;
  // Animation attribute 1 sets the state (2 starts the sparkling).
  void applyAnimationAttributes() override;

  // Null restores the wall clock (milliseconds).
  void setClock(Clock clock) { m_clock = clock; }

  void* pointLight() const { return m_point; }
  void* spotLight() const { return m_spot; }
  bool is3D() const { return m_3d; }
  const CMapLightSparklingCalc* sparkling() const { return m_sparkling.get(); }

 private:
  int64_t now() const;
  bool resolve(vitrel::Framework* framework);
  void* createLight(int32_t type);
  void destroyLight(int32_t type);
  void switchOff(int32_t type);
  void fullLayout(float zoom);
  void animate();
  void show(int32_t type, const float color[3], float energy, float radius);

  LightDataPtr m_data;
  const LightStyleRecord* m_style = nullptr;
  int32_t m_state = particle::kLightStateIdle;
  int64_t m_startTimeMs = -1;
  bool m_visible = false;
  int32_t m_layoutCount = 0;
  Clock m_clock = nullptr;
  vitrel::Framework* m_framework = nullptr;
  vitrel::SmartPtr<vitrel::RefCounted> m_factoryRef;
  maco::LightFactory* m_factory = nullptr;
  uint32_t m_engineId = kInvalidLightEngineId;
  void* m_point = nullptr;
  void* m_spot = nullptr;
  std::shared_ptr<MapLightInstanceCache> m_cache;
  uint64_t m_uuid = 0;
  std::shared_ptr<MapPointLightInstanceProxy> m_pointProxy;
  std::shared_ptr<MapSpotLightInstanceProxy> m_spotProxy;
  std::unique_ptr<CMapLightSparklingCalc> m_sparkling;
  int32_t m_lastZoom = kLightNoZoom;
  bool m_dirty = true;
  bool m_3d = false;
  float m_settings[3] = {0, 0, 0};  // colour of the full layout
  float m_height = 0;
};

}  // namespace veld
