// The geometry contract of an item kind: its texture and screen size, its
// position (with the host's position offset hook), its line points, its 3D
// point record and the conversion of a height of a coordinate type into
// world units. The base has no shape: sizes 0 and false, positions and
// points untouched, no points.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_types.h"
#include "render/math/math.h"

namespace veld {

class OverlayItemGeometry {
 public:
  virtual ~OverlayItemGeometry() = default;

  // The base has no texture: 0 x 0, false.
  virtual bool getTextureSize(int32_t& width, int32_t& height, int32_t textureId) const;
  virtual bool getScreenSize(float& width, float& height, int32_t textureId) const;
  // The base has no position: `out` stays as it is.
  virtual void getPosition(Coord3D<double>& /*out*/, OverlayCoordType /*type*/, bool /*withOffset*/) const {}
  virtual void setPositionHook(const Coord3D<double>& /*offset*/, OverlayCoordType /*type*/) {}
  // The item's own line points (level-20 world units) and their count;
  // null for an item without points. No lock: the logic thread.
  virtual const vitrel::Vector3d* getPoints(int32_t& /*count*/) const { return nullptr; }
  virtual void getPointRange(int32_t& /*first*/, int32_t& /*last*/) const {}
  // The 3D point record (its first field is the focus counter); none here.
  virtual int32_t* getPoint3DItem() { return nullptr; }
  // A height of `unit` in world units (0: centimetres, 4: the engine's own
  // unit); other units unchanged.
  virtual double convertLength(double value, int32_t unit) const;
};

}  // namespace veld
