// The "layout_stencil" layout node: while tiles of the wanted level still
// load, a layer shows coarser tiles in their place. Every frame the node
// numbers the shown tiles' levels (1 for the coarsest), stores the number in
// each tile's grid resource and draws the tiles' footprints into the
// stencil buffer, so that the layer's effects keep tiles of different levels
// apart.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "render/base/ref_counted.h"

class CZvCommonGridResource;

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

// Class name of the node in the map-core class-name registry.
inline constexpr char kTileStencilNodeClassName[] = "layout_stencil";
// Command-token orders of the node's two renderers.
inline constexpr int32_t kStencilClearOrder = 116003;
inline constexpr int32_t kStencilMarkOrder = 116004;
// Usage value of the node's buffers (only bit 22 set).
inline constexpr uint32_t kStencilBufferUsage = 1u << 22;
// Data types whose footprints lie at z = 0.
inline constexpr int32_t kStencilFlatDataTypes[] = {8, 36};

// The layer hands the node its tile group each frame (SetLayerInput).
class TileStencilNode : public MapCoreLayoutNode {
 public:
  // One footprint vertex.
  struct Vertex {
    float x;
    float y;
    float z;
  };

  TileStencilNode();
  ~TileStencilNode() override;

  int32_t GetDataType() const { return data_type_; }
  void SetDataType(int32_t type) { data_type_ = type; }
  void SetFramework(vitrel::Framework* framework) { framework_ = framework; }

  // Numbers the shown grids' levels, stores the numbers in their grid
  // resources and queues the two stencil renderers; nothing when no shown
  // grid is coarser than the wanted level.
  void Layout(vitrel::LayoutParameter* parameter);
  void LayoutGrids(vitrel::LayoutParameter* parameter) override { Layout(parameter); }

  // The footprints of the last frame that drew (for inspection).
  const std::vector<Vertex>& GetVertices() const { return vertices_; }
  const std::vector<uint16_t>& GetIndices() const { return indices_; }

 private:
  // A shown grid of a frame with its level and its place in the group.
  struct ShownGrid {
    int32_t level;
    uint32_t order;
    GridBase* grid;
    CZvCommonGridResource* resource;
  };

  int32_t data_type_ = -1;
  vitrel::Framework* framework_ = nullptr;
  std::vector<Vertex> vertices_;
  std::vector<uint16_t> indices_;
  // The frame's shown grids (kept only for the storage between frames).
  std::vector<ShownGrid> shown_;
  // The grids held while a layout walks them (kept for the storage).
  std::vector<vitrel::SmartPtr<GridBase>> held_;
};

// Makes kTileStencilNodeClassName in the class-name registry make this
// node.
void RegisterTileStencilNodeClass();

}  // namespace maco
