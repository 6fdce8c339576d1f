// The cull services of one map view in their least form: the view's cull
// result container, the camera zoom the view's camera control hands in each
// frame, and every data type shown. Install() hangs them into the
// framework's user slot, where the cull visitors find them.
#pragma once

#include <stdint.h>

#include "map_base/cull/base_cull_visitor.h"
#include "map_base/cull/cull_result_container.h"

namespace vitrel {
class Framework;
}

namespace maco {

class ViewCullServices : public CullServices {
 public:
  explicit ViewCullServices(vitrel::Framework* framework);
  // Takes itself out of the framework when it is still installed there.
  ~ViewCullServices() override;
  ViewCullServices(const ViewCullServices&) = delete;
  ViewCullServices& operator=(const ViewCullServices&) = delete;

  // False before the framework's Init.
  bool Install();

  CullResultContainer* GetCullResults() override { return &results_; }
  // Placeholder: every data type is shown; the per-type switches of the
  // view's core user parameters are not read yet.
  bool IsDataTypeVisible(uint32_t dataType) const override;
  float GetCameraZoom() const override { return camera_zoom_; }
  void SetCameraZoom(float zoom) { camera_zoom_ = zoom; }

 private:
  vitrel::Framework* framework_;
  CullResultContainer results_;
  float camera_zoom_ = 0.0f;
};

}  // namespace maco
