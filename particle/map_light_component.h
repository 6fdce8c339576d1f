// The light component of a particle item: a point or spot light at a map
// position, shown within a zoom range and in 2D and 3D map modes, with its
// look in a light style record (colour, energy, radius, attenuation, cone,
// sparkling key frames).
//
// Not locked: its owner item calls it under the item lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_component.h"
#include "particle/particle_constants.h"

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
  // Hiding lets go of the component's lights.
  void SetVisible(bool visible);
  bool isVisible() const { return m_visible; }

  // Placeholder: no point or spot light is handed to the scene's lighting
  // yet; nothing is lit. `layout` counts the frames it was asked to lay out.
  void layout(vitrel::LayoutParameter* layout) override;
  int32_t getLayoutCount() const { return m_layoutCount; }
  // The owner's layout pass lays the light out.
  void update(vitrel::LayoutParameter* layout) override { this->layout(layout); }
  // The light data lives as long as the component; nothing to drop.
  void clearData() override {}

  // Null restores the wall clock (milliseconds).
  void setClock(Clock clock) { m_clock = clock; }

 private:
  LightDataPtr m_data;
  const LightStyleRecord* m_style = nullptr;
  int32_t m_state = particle::kLightStateIdle;
  int64_t m_startTimeMs = -1;
  bool m_visible = false;
  int32_t m_layoutCount = 0;
  Clock m_clock = nullptr;
};

}  // namespace veld
