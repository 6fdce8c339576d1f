// The subway layers: four layer types that the subway plugin makes from
// their type names. Each decides every frame whether it is enabled and,
// once attached, tells the subway source which geometry its tiles build and
// its layout node how to draw. The station-area layer also moves its layout
// node in the draw order when the map mode, the map time or the camera tilt
// change.
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/subway/subway_constants.h"

namespace vitrel {
class Framework;
}

namespace maco {

class MapCoreScene;
class SubwaySource;

// The base of the subway layers.
class SubwayLayerBase : public MapCoreLayer {
 public:
  SubwayLayerBase(vitrel::Framework* framework, int32_t code);
  ~SubwayLayerBase() override;

  // The layer code of the type (29 to 32).
  int32_t GetCode() const { return code_; }
  // The layer's own enabled flag.
  bool IsFlagEnabled() const { return vitrel::SceneNode::IsEnabled(); }

 protected:
  SubwaySource* Source() const;
  bool EngineBool(int32_t id) const;
  int32_t EngineInt(int32_t id) const;

 private:
  int32_t code_;
};

// "stencil" (code 29): enabled with the subway runtime state; tells its
// stencil layout node the data type to stencil (38).
class SubwayStencilLayer : public SubwayLayerBase {
 public:
  explicit SubwayStencilLayer(vitrel::Framework* framework);
  bool IsEnabled() const override;
  bool OnConfigured(MapCoreScene* scene) override;
};

// "no_highlight" (code 30) and "highlight" (code 31): enabled with the
// subway runtime state; the source builds lines, the node draws in mode 1
// (plain) or 2 (highlighted).
class SubwayLineLayer : public SubwayLayerBase {
 public:
  SubwayLineLayer(vitrel::Framework* framework, bool highlight);
  bool IsEnabled() const override;
  bool OnConfigured(MapCoreScene* scene) override;
};

// "subwayPolygon" (code 32): enabled with the subway runtime state while
// engine boolean 55 is false; the source builds station areas; observes the
// map mode, the map time and engine boolean 133 and moves its node between
// the draw orders 160 and 324.
class SubwayStationAreaLayer : public SubwayLayerBase {
 public:
  explicit SubwayStationAreaLayer(vitrel::Framework* framework);
  // Removes the three observers.
  ~SubwayStationAreaLayer() override;
  bool IsEnabled() const override;
  bool OnConfigured(MapCoreScene* scene) override;

  // The draw order of the mode, time and tilt.
  static float TargetOrder(int32_t map_mode, int32_t map_time, bool tilted);
  // Applies the rule with the current values: when the target differs from
  // the node's order, the node takes it and its parent re-sorts its
  // children (forced). True when the order changed.
  bool ApplyDrawOrder(int32_t map_mode, int32_t map_time, bool tilted);

 private:
  void OnMapMode(int32_t* value);
  void OnMapTime(int32_t* value);
  void OnTilt(bool* value);
  void AddObservers();
  void RemoveObservers();

  bool observing_ = false;
};

// A new subway layer for a type name with the document's `id`; null for an
// unknown name.
SubwayLayerBase* CreateSubwayLayer(const char* type, vitrel::Framework* framework, int32_t id);

}  // namespace maco
