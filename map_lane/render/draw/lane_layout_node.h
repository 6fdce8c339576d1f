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
// The body reads the lane scene that holds it: lane_render_scene_layout_node.cpp.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>

#include "map_base/core/config/map_core_layer.h"
#include "qtk/thread/shared_snapshot.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class Texture;
class TextureResource;
}  // namespace vitrel

namespace lane {

class CZvLaneRenderScene;
class CZvLRBaseResource;
class CZvLRResourcePainter;
struct LRStyleBlock;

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

  // The style block of the painter's last rebuild, as the scene copied it
  // into the first lane layer (null before the first rebuild). A block
  // never changes once copied, so a reader on the render or layout side
  // keeps the one it took for as long as it draws with it. Neither side
  // takes a lock.
  void SetStyleBlock(std::shared_ptr<const LRStyleBlock> block) { m_styleBlock.Publish(std::move(block)); }
  std::shared_ptr<const LRStyleBlock> GetStyleBlock() const { return m_styleBlock.Load(); }

 private:
  CZvLaneRenderScene* m_scene;
  qtk::SharedSnapshot<LRStyleBlock> m_styleBlock;
};

class CZvLaneLayoutNode : public maco::MapCoreLayoutNode {
 public:
  CZvLaneLayoutNode(vitrel::Framework* framework, CZvLaneRenderScene* scene, int32_t layerId);
  ~CZvLaneLayoutNode() override;

  // Lays out the lane grids, then lets every lane overlay of the scene's
  // overlay registry draw into this layer (the layout parameter is their
  // target).
  void LayoutGrids(vitrel::LayoutParameter* lp) override;

  bool DrawsSecondPass() const { return m_layerId == kLaneLayerSecondPass; }
  // Renderers handed to the layout parameter by the last layout.
  uint32_t GetLastDrawCount() const { return m_lastDrawCount; }
  // Overlays asked to draw by the last layout.
  uint32_t GetLastOverlayCount() const { return m_lastOverlayCount; }

 private:
  // The draws of the lane grids' batches of this node's pass.
  void LayoutLaneGrids(vitrel::LayoutParameter* lp);
  // The renderers of `resource`'s batches for this node's pass, made when
  // missing; false when the resource has nothing to draw yet.
  bool EnsureRenderers(vitrel::RenderSystem* renderSystem, CZvLRBaseResource* resource);
  // The white texel and the lane line texture, made once; false when
  // either cannot be made.
  bool EnsureTextures(vitrel::RenderSystem* renderSystem);
  // The texture a group of (mainKey, subKey) samples: the style's texture
  // of the key once the view has it on the GPU (a marking atlas, a line
  // pattern), else `fallback` (the built-in lane line texture for lines,
  // the white texel for the rest).
  vitrel::Texture* GroupTexture(CZvLRResourcePainter* painter, uint32_t mainKey, uint32_t subKey,
                                vitrel::Texture* fallback);

  vitrel::Framework* m_framework;
  // The scene's painter is read for colours; the scene outlives its layers.
  CZvLaneRenderScene* m_scene;
  int32_t m_layerId;
  vitrel::SmartPtr<vitrel::Texture> m_white;
  vitrel::SmartPtr<vitrel::Texture> m_lineTexture;
  // The style textures of the drawn keys by level slot, main and sub key (null:
  // the style names none), valid for the painter's block they were found in.
  std::map<uint64_t, vitrel::SmartPtr<vitrel::TextureResource>> m_styleTextures;
  const LRStyleBlock* m_styleTexturesOf = nullptr;
  uint32_t m_lastDrawCount = 0;
  uint32_t m_lastOverlayCount = 0;
};

}  // namespace lane
