// Map-core render helpers: the blend descriptor that map-core renderers start
// from, and the quaternion of three rotation angles.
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

}  // namespace maco
