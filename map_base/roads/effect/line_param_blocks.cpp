#include "map_base/roads/effect/line_param_blocks.h"

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace maco {

namespace {

vitrel::Camera* LineBlockCamera(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  vitrel::RenderView* view = framework->GetRenderView();
  return view != nullptr ? view->GetCamera() : framework->GetCamera();
}

}  // namespace

LineParamBlock::LineParamBlock() = default;

LineParamBlock::~LineParamBlock() = default;

float LineParamBlock::HeightScale(const EffectUpdaterParam* param) const {
  (void)param;
  return 1.0f;
}

void LineParamBlock::Update(const EffectUpdaterParam* param) {
  if (param == nullptr) return;
  vitrel::Framework* framework = param->framework;
  opacity = param->opacity;
  progress = FrameworkFloatState(framework, kFloatParamLineStyleProgress);
  second_scale = FrameworkFloatState(framework, kFloatParamLineSecondScale);
  vitrel::Camera* camera = LineBlockCamera(framework);
  if (camera == nullptr) return;
  auto* core = dynamic_cast<MapCoreCamera*>(camera);
  // The camera's view is relative to its local origin (the map-core
  // camera's target): the tile is placed relative to it.
  const vitrel::Vector3d local = camera->GetOrigin();
  model = vitrel::Matrix4x4f::Translation(param->origin_x - local.x, param->origin_y - local.y, -local.z);
  const float height = HeightScale(param);
  if (height != 1.0f) {
    vitrel::Matrix4x4f scale = vitrel::Matrix4x4f::Identity();
    scale.m[10] = height;
    vitrel::Matrix4x4f::Multiply(model, scale, model);
  }
  camera->UpdateMatrices();
  vitrel::Matrix4x4f::Multiply(mvp, model, camera->GetViewProjMatrix());
  if (core != nullptr) {
    // The line widths are given in pixels: the block scales them by the
    // camera's world units per pixel, so that a line keeps its width on
    // screen at every zoom.
    width_scale = core->GetPixelUnit();
    state_number = static_cast<uint8_t>(static_cast<int32_t>(core->GetZoomLevel()));
  }
}

LineParamBlockB::LineParamBlockB() = default;

LineParamBlockB::~LineParamBlockB() = default;

float LineParamBlockB::HeightScale(const EffectUpdaterParam* param) const {
  return FrameworkFloatState(param->framework, kFloatParamLineHeightScale);
}

}  // namespace maco
