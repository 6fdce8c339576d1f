// The line builder of route lines that carry a status per point: a thin
// adapter around the engine's status line mesh, which strokes the line and
// writes each point's status and along-route distance into its vertices
// (40-byte vertices: position at 0, the line attribute at 12, texture
// coordinates at 24, status at 32, distance at 36; 16-bit indexes).
//
// The route items feed it through its own point operations (moveTo and
// lineTo with status and distance); the generic point operations of the
// line-builder interface feed status 0 and distance 0.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/geometry/line/status_line_mesh_builder.h"
#include "overlay/line/overlay_line_builders.h"
#include "overlay/line/route_line_constants.h"
#include "overlay/line/single_mesh_line_builder.h"

namespace veld {

class StatusLineBuilder : public SingleMeshLineBuilder<maco::StatusLineMeshBuilder> {
 public:
  StatusLineBuilder();
  ~StatusLineBuilder() override;

  void setVertexMode(int32_t mode) override;
  // Attributes kRouteStream{Position, Attributes, Texcoord, Status, Value};
  // others (and any mesh but 0) answer null and leave `bytes` unchanged.
  const uint8_t* getStream(int32_t type, int32_t& bytes, int32_t mesh = 0) const override;
  int32_t getStride() const override { return kStatusLineStride; }
  int32_t getIndexSize() const override { return kRouteIndexSize; }
  // Status 0, distance 0.
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;

  bool setGlobeMode(bool on, double originX, double originY) override {
    return SetPieceInputGlobe(mesh()->input, on, originX, originY);
  }
  // The mesh's 3D switch: true for the 3D line, false for the flat one.
  void setModeSwitch(bool mode3D);
  // The distance reaches the mesh truncated to an unsigned integer (a
  // negative or non-finite one as 0).
  void moveTo(bool first, int32_t status, float distance, double x, double y, double z);
  void lineTo(int32_t status, float distance, double x, double y, double z);
};

// The distance as the status mesh stores it: truncated towards zero, 0 for
// a negative or non-finite value, saturated at the largest uint32.
uint32_t RouteDistanceToUnsigned(float distance);

}  // namespace veld
