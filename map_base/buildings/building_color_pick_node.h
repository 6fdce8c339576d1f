// "BuildingColorPickLayoutNode": a child of the colour-pick node that draws
// every building of its layer's ready tiles into the open pick pass in the
// building's pick colour, so that the pass reads back which building lies
// under each request point. Each building registers a pick item (kind
// building, its id as guid and entity, its tile's key) with the view's pick
// controller and draws the index ranges of its parts from the tile's vertex
// buffers; meshes of kind 2 (edge lines) and whatever no request ray
// crosses are left out, and so are buildings that gave way (hidden).
//
// Threads: the layout thread of the colour-pick node.
#pragma once

#include <stdint.h>

#include "map_base/buildings/building_layer.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

class PickControler;

// Mesh kind without pick geometry (edge lines).
inline constexpr int32_t kBuildingPickSkippedMeshKind = 2;
inline constexpr int32_t kBuildingPickIndexTraceId = 100403;

class BuildingColorPickLayoutNode : public vitrel::LayoutNode, public BuildingLayerLink {
 public:
  // `layer` is borrowed: the layer cuts the link when it goes
  // (DetachLayer).
  BuildingColorPickLayoutNode(vitrel::Framework* framework, BuildingLayer* layer);
  ~BuildingColorPickLayoutNode() override;

  // The controller to register with (null: the view's, found on first
  // use).
  void SetPickControler(PickControler* controler);
  void DetachLayer() override { layer_ = nullptr; }
  BuildingLayer* GetLayer() const { return layer_; }

  void DoLayout(vitrel::LayoutParameter* lp) override;

  // Pick renderers queued by the last layout.
  size_t GetLastRendererCount() const { return last_count_; }

 private:
  vitrel::Framework* framework_;
  BuildingLayer* layer_;
  vitrel::SmartPtr<PickControler> controler_;
  size_t last_count_ = 0;
};

}  // namespace maco
