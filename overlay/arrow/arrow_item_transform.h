// What the 3D arrow items share to place their meshes: the model-view-
// projection of a mesh built around an origin, and a level from a zoom or
// selection value.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace veld {

class IMapViewPosture;

// translation(origin - view centre) x the view's view-projection matrix; the
// x offset takes the shorter way across the world's seam (2^28 units).
void ArrowModelViewProjection(IMapViewPosture* posture, const vitrel::Vector3d& origin, float out[16]);

// A level as an integer: clamped into the int32 range, then truncated
// (NaN gives 0).
int32_t ArrowIntLevel(double value);

}  // namespace veld
