// The weather components: ripples on water and raindrops on the screen are
// full-screen effects of the render engine that these components switch on
// and off. Each update the effect is wanted while the view's zoom lies in
// the item's zoom range and the camera's pitch in the configured range (all
// bounds inclusive); the decision and the configured values go to the
// render engine's state machine, whose post and water techniques read them.
// The last component updated in a frame decides; switching off leaves the
// float states as they were. Lightning only reports its visibility. They
// draw nothing themselves. Logic thread only.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"
#include "scene/weather/weather_config.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

inline constexpr char kWeatherLogTag[] = "weather";
// The frame-rate request key of the weather effects.
inline constexpr int32_t kWeatherRenderRequestKey = 25;
// Float states of the ripples (intensity, ratio, uvRatio, normalStrength)
// and of the raindrops (dropAmount, dropSize, foggy, offset, gray, speed).
inline constexpr int32_t kFloatStateRipplesFirst = 49;
inline constexpr int32_t kFloatStateRaindropFirst = 59;

class MapWeatherComponent : public MapComponent {
 public:
  MapWeatherComponent(int32_t kind, vitrel::SmartPtr<MapData> data);
  ~MapWeatherComponent() override;

  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Weather is never culled by the screen.
  bool isInScreen() const { return true; }
  // False switches the effect off at once; true waits for the next update.
  virtual void onVisibilityChanged(bool visible);
  virtual void doProcessVisable(bool on) = 0;

  MapData* item() const { return data_.Get(); }
  vitrel::Framework* framework() const { return framework_; }

 protected:
  // Keeps the first layout parameter's framework; whether the view's zoom
  // and pitch (from the framework's state machine) want the effect.
  bool wanted(vitrel::LayoutParameter* layout, int32_t minPitch, int32_t maxPitch);
  // Asks the view for continuous frames at `frameRate` (1 and above).
  void requestFrames(int32_t frameRate);

  vitrel::SmartPtr<MapData> data_;
  vitrel::Framework* framework_ = nullptr;
};

class MapRipplesComponent : public MapWeatherComponent {
 public:
  explicit MapRipplesComponent(vitrel::SmartPtr<RipplesData> data);
  ~MapRipplesComponent() override;
  // False, changing nothing, for empty text.
  bool setConfigWithString(const std::string& text);
  void update(vitrel::LayoutParameter* layout) override;
  void doProcessVisable(bool on) override;
  const RipplesConfig& config() const { return config_; }

 private:
  RipplesConfig config_;
};

class MapRaindropComponent : public MapWeatherComponent {
 public:
  explicit MapRaindropComponent(vitrel::SmartPtr<RaindropData> data);
  ~MapRaindropComponent() override;
  bool setConfigWithString(const std::string& text);
  void update(vitrel::LayoutParameter* layout) override;
  void doProcessVisable(bool on) override;
  const RaindropConfig& config() const { return config_; }

 private:
  RaindropConfig config_;
};

class MapLightningComponent : public MapWeatherComponent {
 public:
  explicit MapLightningComponent(vitrel::SmartPtr<LightningData> data);
  ~MapLightningComponent() override;
  void doProcessVisable(bool on) override;
};

}  // namespace veld
