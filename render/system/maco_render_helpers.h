// Map-core render helpers: the blend descriptor that map-core renderers start
// from, the quaternion of three rotation angles and its rotation matrix.
#pragma once

#include "render/math/math.h"
#include "render/system/render_states.h"

namespace maco {

// Blend descriptor with every channel written, blending off, both operations
// add, both source factors one and both destination factors zero.
struct RenderStateDesc : vitrel::BlendDesc {
  RenderStateDesc();
};

// Quaternion of the rotation by the angles (radians) about X, Y and Z, built
// from products of the half-angle sines and cosines.
vitrel::Quaterniond QuaternionFromEuler(double angle_x, double angle_y, double angle_z);

// The 4x4 rotation matrix of the unit quaternion `q` (column-major, for
// column vectors; the engine's row-vector products read it transposed).
vitrel::Matrix4x4f QuaternionToMatrix(const vitrel::Quaterniond& q);

}  // namespace maco
