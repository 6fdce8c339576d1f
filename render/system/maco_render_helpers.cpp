/*
 * Sets the starting blend state and turns Euler angles into a quaternion and a quaternion into a
 * matrix.
 */
#include "render/system/maco_render_helpers.h"

namespace maco {

RenderStateDesc::RenderStateDesc() {
  write_red = write_green = write_blue = write_alpha = 1;
  enable = 0;
  color_op = alpha_op = 0;
  color_src = alpha_src = 1;
  color_dst = alpha_dst = 0;
}

vitrel::Quaterniond QuaternionFromEuler(double angle_x, double angle_y, double angle_z) {
  return vitrel::Quaterniond::FromEuler(angle_x, angle_y, angle_z);
}

// The identity supplies the last row and column, so only the nine rotation elements are written.
// Sums are formed in double and narrowed once on storing. For a half turn about Z (z 1, the rest
// 0), m[0] and m[5] become -1 and m[10] stays 1.
vitrel::Matrix4x4f QuaternionToMatrix(const vitrel::Quaterniond& q) {
  vitrel::Matrix4x4f rotation = vitrel::Matrix4x4f::Identity();
  const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  rotation.m[0] = static_cast<float>(1 - 2 * (yy + zz));
  rotation.m[1] = static_cast<float>(2 * (xy + wz));
  rotation.m[2] = static_cast<float>(2 * (xz - wy));
  rotation.m[4] = static_cast<float>(2 * (xy - wz));
  rotation.m[5] = static_cast<float>(1 - 2 * (xx + zz));
  rotation.m[6] = static_cast<float>(2 * (yz + wx));
  rotation.m[8] = static_cast<float>(2 * (xz + wy));
  rotation.m[9] = static_cast<float>(2 * (yz - wx));
  rotation.m[10] = static_cast<float>(1 - 2 * (xx + yy));
  return rotation;
}

}  // namespace maco
