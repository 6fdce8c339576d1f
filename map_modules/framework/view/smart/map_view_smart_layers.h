// Where the view's dynamic scene hands its visible components each frame:
// the layout nodes of their items' layer keys. Each node found gets one
// layout object of this sink for good (re-added after the layout tree
// releases its objects at the end of a frame); the object draws the
// components attached to its node in this frame, in attach order, through
// their frame update.
//
// Threads: the logic thread (the scene's cull attaches, the layout pass
// draws, both within one logic frame and in that order).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"
#include "smartmap/scene_component_manager.h"

namespace vitrel {
class Framework;
}

namespace veld {

class MapViewSmartLayers : public smartmap::SceneLayerSink {
 public:
  // `framework` (may be null: nothing is found, nothing drawn) outlives
  // this object.
  explicit MapViewSmartLayers(vitrel::Framework* framework);
  ~MapViewSmartLayers() override;
  MapViewSmartLayers(const MapViewSmartLayers&) = delete;
  MapViewSmartLayers& operator=(const MapViewSmartLayers&) = delete;

  // smartmap::SceneLayerSink
  void beginAttach() override;
  // False when the node cannot be found or `component` is null.
  bool attachComponent(int32_t nodeId, const std::shared_ptr<MapComponent>& component) override;

  // The components attached to `nodeId` in this frame (0 for a node never
  // found).
  size_t attachedCount(int32_t nodeId) const;

  // The node of `nodeId`: a child of the label layout node, then of the map
  // layout node, then the node registered under the id; null when none.
  vitrel::LayoutNode* findNode(int32_t nodeId) const;

 private:
  class Batch;
  struct Layer {
    int32_t nodeId = -1;
    vitrel::SmartPtr<vitrel::LayoutNode> node;
    vitrel::SmartPtr<Batch> batch;
  };
  Layer* layerOf(int32_t nodeId);

  vitrel::Framework* m_framework;
  std::vector<Layer> m_layers;
};

}  // namespace veld
