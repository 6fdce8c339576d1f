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

}  // namespace maco
