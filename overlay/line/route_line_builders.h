// The two line builders of route lines without per-point statuses:
//
// - RouteLineBuilder: a textured line whose 36-byte vertices carry the
//   along-route distance of their point (as a float at 32); its mesh is
//   RouteLineMesh.
// - ColorRouteLineBuilder: 68-byte vertices with a fill colour, a side
//   colour and the distance (ColorRangeLineMesh), with the distance ranges
//   that confine the line texture.
//
// Both are thin adapters: stroking is the engine line mesh builder's; they
// pass the item's settings on, feed points with their attributes through
// their own point operations and expose the vertex and index arrays. The
// generic point operations of the line-builder interface feed distance 0
// (and colour 0 for the coloured builder).
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "map_base/geometry/line/point_line_mesh_builder.h"
#include "overlay/line/color_line_mesh.h"
#include "overlay/line/overlay_line_builders.h"
#include "overlay/line/route_line_constants.h"
#include "overlay/line/single_mesh_line_builder.h"

namespace veld {

// The line mesh of the plain route builder: one value (the distance,
// truncated) per point, written into its vertices as a float.
class RouteLineMesh : public maco::PointLineMeshBuilder {
 public:
  RouteLineMesh();
  ~RouteLineMesh() override;

  void Reset() override;
  void MoveTo(bool first, float x, float y, float z, int32_t value);
  // The base's AddPoint; a new run repeats the corner with its old value.
  int32_t LineTo(float x, float y, float z, int32_t value);
  bool Build();
  bool TooLarge() const { return too_large_; }
  int32_t ValueOf(int32_t index) const;

  std::vector<int32_t> values;

 protected:
  void EmitPointVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                       const vitrel::Vector2f& texcoord, int32_t point, bool segment_end) override;

 private:
  bool too_large_ = false;
  // A run was begun and not refused: a move-to with a point that is not
  // finite starts none, and the line-to calls up to the next move-to are
  // rejected rather than joined to the previous run.
  bool run_open_ = false;
};

// The distance as the route meshes keep it: truncated to int32 (0 for a
// value that is not finite, saturated at the int32 limits).
int32_t RouteDistanceToInt(float distance);

class RouteLineBuilder : public SingleMeshLineBuilder<RouteLineMesh> {
 public:
  RouteLineBuilder();
  ~RouteLineBuilder() override;

  void setVertexMode(int32_t mode) override;
  // Attributes 1, 2, 3 and 6 (kRouteStream*); 4: null and 0 bytes; others:
  // null, bytes unchanged.
  const uint8_t* getStream(int32_t type, int32_t& bytes, int32_t mesh = 0) const override;
  int32_t getStride() const override { return kRouteLineStride; }
  int32_t getIndexSize() const override { return kRouteIndexSize; }
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;

  void moveTo(bool first, double x, double y, double z, float distance);
  // The mesh's line-to result (kAddPoint*).
  int32_t lineTo(double x, double y, double z, float distance);
};

class ColorRouteLineBuilder : public SingleMeshLineBuilder<ColorRangeLineMesh> {
 public:
  ColorRouteLineBuilder();
  ~ColorRouteLineBuilder() override;

  void setVertexMode(int32_t mode) override;
  // The line texture's range, also kept as the mesh's texture rectangle.
  void setTextureLayout(float uA, float vA, float uB, float vB, float length) override;
  // Attributes 1 to 6 (kRouteStream*); others: null, bytes unchanged.
  const uint8_t* getStream(int32_t type, int32_t& bytes, int32_t mesh = 0) const override;
  int32_t getStride() const override { return kColorRouteLineStride; }
  int32_t getIndexSize() const override { return kRouteIndexSize; }
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;

  // The mesh's end option (the base's always-cap-start flag).
  void setEndOption(bool on);
  // The mesh's blend switch.
  void setModeSwitch(bool blend);
  void moveTo(bool first, uint32_t colorA, uint32_t colorB, double x, double y, double z, float distance);
  int32_t lineTo(uint32_t colorA, uint32_t colorB, double x, double y, double z, float distance);
  bool setGlobeMode(bool on, double originX, double originY) override {
    return SetPieceInputGlobe(mesh()->input, on, originX, originY);
  }
  void setRangeHandlingOn();
  // (start, end) distance pairs, ascending.
  void setRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges);
};

}  // namespace veld
