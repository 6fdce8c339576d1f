// Support of the point label tests and benchmarks: a camera whose screen
// pixels are world units.
#pragma once

#include "render/math/camera.h"

namespace point_label_test {

// A camera that shows world x, y as screen pixels at depth 0.5.
class FlatCamera : public vitrel::Camera {
 public:
  vitrel::Vector3f WorldToLocal(double x, double y, double z) const override {
    return vitrel::Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  bool LocalToScreen(vitrel::Vector3f& out, const vitrel::Vector3f& local, bool) override {
    out = vitrel::Vector3f(local.x, local.y, 0.5f);
    return true;
  }
};

}  // namespace point_label_test
