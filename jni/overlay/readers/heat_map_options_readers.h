// The heat map readers (type codes 17 and 18), the heat map hand-over
// record, the "getHeatMapItem" property handler and the inverse of the
// level-20 world projection.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <vector>

#include "OrvoCommon/gl_heat_map_overlays.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/property_handler_registry.h"
#include "jni/overlay/readers/bound_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"

class GLHeatMapGridLayerOptions;
class GLHeatMapGridOverlay;

namespace orvo_jni {

struct HeatMapGridLayerOptionsBinding;

// Defaults of the heat map hand-over record.
inline constexpr double kHeatMapDefaultSize = 40.0;
inline constexpr float kHeatMapDefaultMaxZoom = 20.0f;
inline constexpr float kHeatMapDefaultMinZoom = 3.0f;
inline constexpr float kHeatMapDefaultOpacity = 1.0f;
inline constexpr float kHeatMapDefaultType = 2.0f;
// Doubles per Java heat point: latitude, longitude, intensity.
inline constexpr int32_t kHeatPointDoubles = 3;

struct HeatMapRecord {
  float zIndex = 0.0f;
  bool visible = true;
  // (latitude, longitude, intensity) triples.
  std::vector<double> points;
  // Whether `points` was taken from the Java object (its flag set and a
  // non-empty array); without it the options keep the points they have.
  bool pointsTaken = false;
  double size = kHeatMapDefaultSize;
  int32_t maxIntensity = 0;
  std::vector<HeatMapColor> colors;  // red, green, blue, alpha
  std::vector<float> startPoints;
  float gap = 0.0f;
  float maxZoom = kHeatMapDefaultMaxZoom;
  float minZoom = kHeatMapDefaultMinZoom;
  float opacity = kHeatMapDefaultOpacity;
  float type = kHeatMapDefaultType;
  double latitude = 0.0;
};

// Fills `record` from a HeatMapLayerOptions; false (record untouched) for a
// null reference or an object of another class.
bool ReadHeatMapLayerOptions(jobject options, HeatMapRecord& record);

// The geographic point of level-20 world coordinates.
LatLngValue WorldToLatLng(double x, double y);

class HeatMapLayerOptionsReader : public OptionsReader {
 public:
  HeatMapLayerOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

class HeatMapGridLayerOptionsReader
    : public BoundOptionsReader<HeatMapGridLayerOptionsBinding, GLHeatMapGridLayerOptions, GLHeatMapGridOverlay> {
 public:
  HeatMapGridLayerOptionsReader();

 protected:
  void ReadBound(HeatMapGridLayerOptionsBinding& java, GLHeatMapGridLayerOptions* options,
                 GLHeatMapGridOverlay* overlay) override;
};

// "getHeatMapItem": the heat map item at the LatLng of element 0.
class HeatMapPropertyModule : public PropertyHandlerModule {
 public:
  void RegisterHandlers(PropertyHandlerMap& map) const override;
};

}  // namespace orvo_jni
