// The lane layout node ("lane_layout"): each frame it lays out the lane
// grids its lane layer handed over. For every grid whose resource has its
// GPU objects (state 9) it draws the draw groups of the resource's mesh
// batches that belong to its pass (layer 55: the first pass, layer 56: the
// second), each in the fill colour the scene's style painter gives the
// group's style key at the camera's level, placed at the tile's origin
// relative to the camera. The renderers of a batch are made once and kept
// with the batch (its item cache); a frame only sets their matrix and
// colour.
//
// Threads: the layout pass of the view (one call at a time per node).
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_layer.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class Texture;
}  // namespace vitrel

namespace lane {

class CZvLaneRenderScene;
class CZvLRBaseResource;

inline constexpr char kLaneLayoutNodeName[] = "lane_layout";
// The lane layers that draw: the first and the second pass of the batches.
inline constexpr int32_t kLaneLayerFirstPass = 55;
inline constexpr int32_t kLaneLayerSecondPass = 56;

// A lane layer: a map-core layer of a lane scene that knows its scene.
class CZvLaneLayer : public maco::MapCoreLayer {
 public:
  CZvLaneLayer(vitrel::Framework* framework, CZvLaneRenderScene* scene) : MapCoreLayer(framework), m_scene(scene) {}
  // The scene owns its layers, so it outlives them.
  CZvLaneRenderScene* GetLaneScene() const { return m_scene; }

 private:
  CZvLaneRenderScene* m_scene;
};

class CZvLaneLayoutNode : public maco::MapCoreLayoutNode {
 public:
  CZvLaneLayoutNode(vitrel::Framework* framework, CZvLaneRenderScene* scene, int32_t layerId);
  ~CZvLaneLayoutNode() override;

  void LayoutGrids(vitrel::LayoutParameter* lp) override;

  bool DrawsSecondPass() const { return m_layerId == kLaneLayerSecondPass; }
  // Renderers handed to the layout parameter by the last layout.
  uint32_t GetLastDrawCount() const { return m_lastDrawCount; }

 private:
  // The renderers of `resource`'s batches for this node's pass, made when
  // missing; false when the resource has nothing to draw yet.
  bool EnsureRenderers(vitrel::RenderSystem* renderSystem, CZvLRBaseResource* resource);
  // The white texel and the lane line texture, made once; false when
  // either cannot be made.
  bool EnsureTextures(vitrel::RenderSystem* renderSystem);

  vitrel::Framework* m_framework;
  // The scene's painter is read for colours; the scene outlives its layers.
  CZvLaneRenderScene* m_scene;
  int32_t m_layerId;
  vitrel::SmartPtr<vitrel::Texture> m_white;
  vitrel::SmartPtr<vitrel::Texture> m_lineTexture;
  uint32_t m_lastDrawCount = 0;
};

}  // namespace lane
