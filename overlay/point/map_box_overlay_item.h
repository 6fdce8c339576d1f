// The box item (item type bit 0x8000000000): one coloured cuboid standing on
// the map at a geographic position. Its size in metres and a geometry
// template key come from the caller, its six face colours from the box
// template that the owning 3D geometry overlay holds; three extra scale
// factors stretch it. The unit cube is shared by the overlay's boxes
// through the overlay's resource cache; the item's own Layout is not used,
// the overlay collects the boxes' triangles into one draw list.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/point/map_point_overlay.h"
#include "render/base/ref_counted.h"

namespace veld {

class DrawList;

// Floats per output vertex (x, y, z, r, g, b, a) and its stride in bytes.
inline constexpr int32_t kBoxVertexFloats = 7;
inline constexpr int32_t kBoxVertexStride = 28;
inline constexpr int32_t kBoxFaces = 6;
// The draw record kind of a box.
inline constexpr int32_t kBoxDrawKind = 1;
// World units per metre of the map placement.
inline constexpr float kBoxWorldUnitsPerMetre = 6.698324f;
// The sphere of the globe placement (metres).
inline constexpr double kBoxEarthRadius = 6378137.0;
inline constexpr double kBoxDegreesToRadians = 0.017453292519943;

// The geometry template of the boxes: six ARGB face colours.
class MapBoxGeometryTemplate : public GeometryTemplate {
 public:
  std::unique_ptr<GeometryTemplate> copy() const override { return std::make_unique<MapBoxGeometryTemplate>(*this); }
  uint32_t faces[kBoxFaces] = {0, 0, 0, 0, 0, 0};
};

// The unit cube from -0.5 to 0.5: positions, texture coordinates and the
// triangle list, face by face.
class BoxUnitMesh : public vitrel::RefCounted {
 public:
  // The six faces with `nx`, `ny`, `nz` cells along x, y and z.
  void Build(int32_t nx, int32_t ny, int32_t nz);
  bool IsBuilt() const { return !positions.empty(); }

  std::vector<float> positions;  // three per vertex
  std::vector<float> uvs;        // two per vertex
  std::vector<uint16_t> indices;
};

// The cache key of the unit cube of those subdivisions.
std::string BoxMeshKey(int32_t nx, int32_t ny, int32_t nz);

// Where a box stands: longitude, latitude (degrees) and height (metres),
// the placement (globe or map) and the camera origin the vertices are
// relative to (level-20 world units on the map, earth-centred metres on
// the globe).
struct BoxPlacement {
  double position[3] = {0.0, 0.0, 0.0};
  double origin[3] = {0.0, 0.0, 0.0};
  bool globe = false;
};

// Builds a box's coloured vertices from the shared unit cube.
class BoxGeometry {
 public:
  float size[3] = {0.0f, 0.0f, 0.0f};
  int32_t cells[3] = {1, 1, 1};
  float anchor[3] = {0.5f, 0.5f, 0.0f};
  uint32_t faces[kBoxFaces] = {0xFFFFFFFFu, 0, 0, 0, 0, 0};
  bool dirty = true;

  // Finds or makes the unit cube (in `cache` under BoxMeshKey when there is
  // one) and builds it when it is not built yet.
  void PrepareMesh(Map3DGeometryOverlay::ResourceCache* cache);
  // The box's vertices (7 floats each) standing on the anchor, coloured by
  // face, stretched by `scale` and placed by `at`: on the map the cube
  // scaled by size x world units per metre and moved to the position's
  // level-20 world point; on the globe scaled by size in metres, its axes
  // turned to the local east, north and up and moved to the position on
  // the earth's sphere. Empty without a mesh.
  const std::vector<float>& BuildVertices(const float scale[3], const BoxPlacement& at);
  const std::vector<uint16_t>& Indices() const;
  const BoxUnitMesh* Mesh() const { return mesh_.Get(); }
  // The vertices of the last build.
  const std::vector<float>& Output() const { return out_; }

 private:
  // The base vertices of one placement (built once per geometry).
  const std::vector<float>& Base(bool globe);

  vitrel::SmartPtr<BoxUnitMesh> mesh_;
  std::vector<float> base_map_;
  std::vector<float> base_globe_;
  std::vector<float> out_;
};

// What the caller sets: the sizes in metres and the template key.
struct MapBoxParam {
  int32_t unused = 0;
  float sizes[3] = {0.0f, 0.0f, 0.0f};
  int32_t templateA = -1;
  int32_t templateB = -1;
};

class MapBoxOverlayItem : public MapBaseOverlayItem {
 public:
  MapBoxOverlayItem(int32_t priority, bool lock);
  ~MapBoxOverlayItem() override;

  // Hands the pending record to the geometry when the owner is a 3D
  // geometry overlay holding a box template under the item's key; true
  // when it did.
  bool recalculate(IMapView* view, bool force) override;
  // With a list that has a camera: the box's vertices placed against the
  // list's camera (globe placement while the view's globe state is set)
  // go into the list as one mesh, with one draw record. Without: nothing.
  void collectDraw(DrawList* list) override;

  // Axis 0 all three extra scale factors, 1 x, 2 y, 3 z; others nothing.
  void setBoxScale(int32_t axis, double value);
  void setBoxParam(const MapBoxParam& param, const double position[3], int32_t coordType);

  // The geometry's vertices of the last collect (7 floats each) and the
  // position (longitude, latitude, height) they stand at.
  const std::vector<float>& getVertices() const { return m_geometry.Output(); }
  const float* getBoxPosition() const { return m_componentPosition; }
  const BoxGeometry& getGeometry() const { return m_geometry; }
  bool isPending() const;

 private:
  MapBoxParam m_param;
  double m_position[3] = {0.0, 0.0, 0.0};
  int32_t m_coordType = 0;
  bool m_pending = false;

  BoxGeometry m_geometry;
  float m_componentPosition[3] = {0.0f, 0.0f, 0.0f};
  float m_scale[3] = {1.0f, 1.0f, 1.0f};
  Map3DGeometryOverlay::ResourceCache* m_cache = nullptr;
};

}  // namespace veld
