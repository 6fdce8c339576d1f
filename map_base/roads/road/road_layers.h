// The road layers: 25 layer types that the road plugin makes from their type
// names. Each decides every frame whether it is enabled, which tile group
// it hands its layout node, and, once attached, which road classes its
// source must build and in which mode its node draws.
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/roads/road/road_layer_ids.h"

namespace vitrel {
class Framework;
}

namespace maco {

class MapCoreScene;
class RoadLayoutNodeBase;
class RoadSceneState;

// The classes of the road layers.
enum class RoadLayerKind : int32_t {
  kStencil,
  kRoad,
  kZLevelRoad,
  kAfterLine,
  kTrafficBase,
  kTrafficClass,
  kTrafficClassZoomLimited,
  kTrafficZLevel,
  kArrow,
};

// One row of the layer-type table.
struct RoadLayerType {
  const char* name;
  int32_t code;
  RoadLayerKind kind;
  // Road classes set in the source's mask at Attach.
  uint32_t class_mask;
  // The node's mode word set at Attach (kRoadModeNone: none).
  int32_t mode_word;
  // Whether the layer starts enabled (the spr layers do not).
  bool enabled;
};

// The 25 layer types in table order; nullptr for an unknown name.
const RoadLayerType* FindRoadLayerType(const char* name);
const RoadLayerType* RoadLayerTypes(size_t* count);

// The base of the road layers.
class RoadLayerBase : public MapCoreLayer {
 public:
  RoadLayerBase(vitrel::Framework* framework, const RoadLayerType& type);
  ~RoadLayerBase() override;

  // Attach: sets the table's road classes in the source's class mask and the
  // node's mode word; true.
  bool OnConfigured(MapCoreScene* scene) override;
  // Base hand-over: with a road layout node and a non-empty tile group, the
  // node receives the group, the layer code, order word, flag bytes and scene
  // state.
  void SubmitLayout(vitrel::VisitorParameter* param) override;
  // The node forgets the previous frame's hand-over (the scene's step
  // before the layers submit).
  void DropHandOver();

  const RoadLayerType& GetType() const { return *type_; }
  // The layer code of the type (the layer's id is the document's).
  int32_t GetCode() const { return type_->code; }
  // The layer's own enabled flag (what the spr switch sets).
  bool IsFlagEnabled() const { return vitrel::SceneNode::IsEnabled(); }

 protected:
  RoadLayoutNodeBase* RoadNode() const;
  // The road scene's state of the scene the layer belongs to, or null.
  RoadSceneState* SceneState() const;
  bool EngineBool(int32_t id) const;
  float EngineFloat(int32_t id) const;
  // Hands `group` to the node with this layer's fields.
  void HandOver(TileGroup* group);

 private:
  const RoadLayerType* type_;
};

// "stencil" and "all_after": enabled while their flag and runtime "Road" are.
class RoadStencilLayer : public RoadLayerBase {
 public:
  using RoadLayerBase::RoadLayerBase;
  bool IsEnabled() const override;
};

// "normal", "spr_road", "zlevel": as the stencil layer, and only while
// traffic is not shown.
class RoadLayer : public RoadLayerBase {
 public:
  using RoadLayerBase::RoadLayerBase;
  bool IsEnabled() const override;
};

// "tmc_no", "spr_tmc_no": enabled while traffic is shown; culls the traffic
// tiles of the visible road tiles and hands its own group to its node as the
// traffic tile group.
class TrafficBaseLayer : public RoadLayerBase {
 public:
  TrafficBaseLayer(vitrel::Framework* framework, const RoadLayerType& type);
  ~TrafficBaseLayer() override;
  bool IsEnabled() const override;
  bool OnConfigured(MapCoreScene* scene) override;
  void Cull(vitrel::VisitorParameter* param) override;
  void SubmitLayout(vitrel::VisitorParameter* param) override;
  // The traffic tiles of this frame (never null after construction).
  TileGroup* GetTrafficTiles() const { return traffic_tiles_.Get(); }
  // Empties the traffic tiles (the scene's reset of visible grids).
  void ResetTrafficTiles();

 private:
  vitrel::SmartPtr<TileGroup> traffic_tiles_;
};

// The traffic class and traffic z-level layers: enabled with their reference
// layer; hand the road tiles to their node (some only at zoom 15 to 16).
class TrafficClassLayer : public RoadLayerBase {
 public:
  using RoadLayerBase::RoadLayerBase;
  bool IsEnabled() const override;
  bool OnConfigured(MapCoreScene* scene) override;
  void Cull(vitrel::VisitorParameter* param) override;
  void SubmitLayout(vitrel::VisitorParameter* param) override;
};

// A new road layer of a type name with the document's `id` (other layers
// name it in their references); null for an unknown name and for "arrow"
// (the road arrows make their own layer).
RoadLayerBase* CreateRoadLayer(const char* type, vitrel::Framework* framework, int32_t id);

}  // namespace maco
