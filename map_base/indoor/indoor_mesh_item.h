// The mesh items of the indoor sub-resources: the parts of one render item,
// its box and the shops it draws. The sub-resources hold them and the shop
// batch merges them.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/indoor/indoor_record_constants.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace maco {

// One part of a mesh item: (x, y, z) positions, for the top part a
// two-float attribute per vertex, triangle indexes local to the part and,
// for the side part, outline segments.
struct IndoorMeshPart {
  std::vector<float> positions;
  std::vector<float> attributes;
  std::vector<uint32_t> indices;
  std::vector<uint32_t> outline_indices;
  bool used = false;

  uint32_t VertexCount() const { return static_cast<uint32_t>(positions.size() / 3); }
  bool IsPresent() const { return used && !positions.empty() && !indices.empty(); }
};

// A shop a mesh item belongs to: its id and the second id of the data.
struct IndoorShopIds {
  uint64_t shop_id = 0;
  uint64_t second_id = 0;
};

// A render item of a sub-resource: flat, top and side parts, the box
// (world, shifted by the tile position), the height class of an extruded
// item (0 otherwise) and the shops it draws.
class IndoorMeshItem : public vitrel::RefCounted {
 public:
  IndoorMeshItem() = default;
  ~IndoorMeshItem() override;

  uint32_t VertexCount() const;
  // Whether `extra` more vertices stay within the item's room.
  bool HasRoomFor(uint32_t extra) const;
  void GrowBox(const vitrel::AABBox3d& box);

  IndoorMeshPart parts[kIndoorShopParts];
  vitrel::AABBox3d box;
  int32_t height_class = 0;
  bool has_top = false;
  int32_t tile_x = 0;
  int32_t tile_y = 0;
  // The style record's 16-bit value the item was built with.
  uint16_t style_value = 0;
  std::vector<IndoorShopIds> shops;
  // Road items: the lines of one road style and their half width (the
  // cap value), meshed by the finishing pass.
  std::vector<std::vector<vitrel::Vector3f>> lines;
  float cap_value = 0.0f;
  // Set once the finishing pass built its meshes.
  bool finished = false;
  // Set by the finishing pass when boolean engine state 98 keeps the
  // outlines' points in the item.
  bool keeps_shapes = false;
};

}  // namespace maco
