/*
 * Computes the shader parameters of area tiles and traffic from the camera, the engine's float
 * states and the far-fade record. Both Update methods start with the shared matrix step, which
 * also hands back the camera it used. The area block then takes scale and zoom from that camera
 * and copies in the far fade, while the traffic block takes them from float states and leaves the
 * far fade alone.
 */
#include "map_base/areas/effect/area_param_blocks.h"

#include <string.h>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace maco {

namespace {

float Flag(uint8_t flag) { return flag != 0 ? 1.0f : 0.0f; }

// The render view's camera wins; the framework's own is used only when there is no view. A view
// without a camera therefore gives null, with no fallback.
vitrel::Camera* ViewCamera(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  vitrel::RenderView* view = framework->GetRenderView();
  return view != nullptr ? view->GetCamera() : framework->GetCamera();
}

// M = translation (origin - camera origin), P = M x view-projection; false
// without a camera. The camera's view matrix is relative to its local origin
// (the map-core camera's target), so the tile is placed relative to that
// origin too.
bool CameraMatrices(const EffectUpdaterParam* param, vitrel::Camera** camera_out, veld::RenderEffectParamBlock* block,
                    float height) {
  vitrel::Camera* camera = ViewCamera(param->framework);
  if (camera == nullptr) return false;
  const vitrel::Vector3d local = camera->GetOrigin();
  // With a tile origin x of 1000 and a camera origin x of 990, the tile is placed at x = 10.
  block->model = vitrel::Matrix4x4f::Translation(param->origin_x - local.x, param->origin_y - local.y, -local.z);
  // The scale is the left factor, so it stretches the tile's own heights before the translation,
  // and -local.z stays unscaled.
  if (height != 1.0f) {
    vitrel::Matrix4x4f scale = vitrel::Matrix4x4f::Identity();
    scale.m[10] = height;
    vitrel::Matrix4x4f::Multiply(block->model, scale, block->model);
  }
  // Must run before the view-projection matrix is read, so that the product uses the camera's
  // current state.
  camera->UpdateMatrices();
  vitrel::Matrix4x4f::Multiply(block->mvp, block->model, camera->GetViewProjMatrix());
  *camera_out = camera;
  return true;
}

}  // namespace

void FillFarFadeBlock(const RegionFade& record, FarFadeBlock* block) {
  block->anchor[0] = record.alternativeCentre[0];
  block->anchor[1] = record.alternativeCentre[1];
  // Despite its name, reserved1 is in use: it switches the colour fade, and any nonzero value
  // becomes 1.0.
  block->anchor[2] = Flag(record.reserved1);
  block->anchor[3] = Flag(record.enabled);
  block->vec[0] = record.direction[0];
  block->vec[1] = record.direction[1];
  block->vec[2] = 0.0f;
  block->vec[3] = Flag(record.projected);
  const RegionFade::Range* ranges[2] = {&record.first, &record.second};
  float* outs[2] = {block->param, block->color_param};
  // The first range goes to param and the second to color_param. A range from distance 100 to 500
  // with values 1 to 0 is stored as {100, 500, 1, 0}.
  for (int i = 0; i < 2; ++i) {
    outs[i][0] = ranges[i]->startDistance;
    outs[i][1] = ranges[i]->endDistance;
    outs[i][2] = ranges[i]->startValue;
    outs[i][3] = ranges[i]->endValue;
  }
}

bool ReadFarFadeBlock(vitrel::Framework* framework, FarFadeBlock* block) {
  *block = FarFadeBlock();
  // The cast gives null both for absent services and for services of another type, so the two
  // cases end in the same false return.
  auto* parameters = dynamic_cast<CoreUserParameter*>(GetCullServices(framework));
  RegionFade record;
  if (parameters == nullptr || !parameters->GetRegionFades().GetRegionFade(kFarFadeRecordId, &record)) return false;
  FillFarFadeBlock(record, block);
  return true;
}

// The sizes come from the source arrays, so each destination field must hold at least four floats.
void CopyFarFade(const FarFadeBlock& block, veld::RenderEffectParamBlock* out) {
  memcpy(out->far_fade_anchor, block.anchor, sizeof block.anchor);
  memcpy(out->far_fade_vec, block.vec, sizeof block.vec);
  memcpy(out->far_fade_param, block.param, sizeof block.param);
  memcpy(out->far_fade_color_param, block.color_param, sizeof block.color_param);
}

AreaParamBlock::AreaParamBlock() = default;

AreaParamBlock::~AreaParamBlock() = default;

void AreaParamBlock::Update(const EffectUpdaterParam* param) { UpdateBlock(param); }

// False means a null `param` or no far-fade record; in the second case the matrices and progress
// may still have been updated.
bool AreaParamBlock::UpdateBlock(const EffectUpdaterParam* param) {
  if (param == nullptr) return false;
  vitrel::Camera* camera = nullptr;
  // Without a camera the matrices, width_scale and state_number keep their earlier values; a
  // camera of another type updates just the matrices.
  if (CameraMatrices(param, &camera, this, 1.0f)) {
    if (auto* core = dynamic_cast<MapCoreCamera*>(camera)) {
      width_scale = core->GetLogicalZoomScale();
      // Zoom 15.8 gives 15. Going through int32_t first makes the narrowing to 8 bits well
      // defined, with 256 wrapping to 0.
      state_number = static_cast<uint8_t>(static_cast<int32_t>(core->GetZoomLevel()));
    }
  }
  progress = FrameworkFloatState(param->framework, kFloatParamProgress);
  // Without the record the block keeps its far-fade defaults: zero ramps
  // would clamp every alpha to 0 in the shaders.
  FarFadeBlock fade;
  const bool found = ReadFarFadeBlock(param->framework, &fade);
  if (found) CopyFarFade(fade, this);
  return found;
}

TMCDynamicEffect::TMCDynamicEffect() = default;

TMCDynamicEffect::~TMCDynamicEffect() = default;

void TMCDynamicEffect::Update(const EffectUpdaterParam* param) {
  if (param == nullptr) return;
  vitrel::Framework* framework = param->framework;
  vitrel::Camera* camera = nullptr;
  // The result is ignored on purpose of order: without a camera the matrices stay as they were,
  // yet the float states below are still read.
  CameraMatrices(param, &camera, this, FrameworkFloatState(framework, kFloatParamHeightScale));
  width_scale = FrameworkFloatState(framework, kFloatParamTrafficWidthScale);
  progress = FrameworkFloatState(framework, kFloatParamProgress);
  state_number = static_cast<uint8_t>(static_cast<int32_t>(FrameworkFloatState(framework, kFloatParamZoom)));
  second_scale = FrameworkFloatState(framework, kFloatParamRoadNarrowScale);
  // A narrow factor of 0.25 gives 0.75, and a factor of 0 gives 1.
  last = 1.0f - FrameworkFloatState(framework, kFloatParamRoadNarrowFactor);
  int32_t zoom = 0;
  // This zoom is only logged; state_number comes from the float state. A null camera fails the
  // cast and logs 0.
  if (auto* core = dynamic_cast<MapCoreCamera*>(camera)) zoom = static_cast<int32_t>(core->GetZoomLevel());
  AreaEffectLog(kAreaLogLevelDebug, kAreaLogTagTmc, __func__, __LINE__,
                "[this=%p]tmc scale zoomer %d scale %f roadNarrowScale %f", static_cast<void*>(this), zoom,
                static_cast<double>(second_scale), static_cast<double>(last));
}

EffectParamBufferBase* CreateAreaParamBuffer() { return new AreaParamBuffer(kParamBufferLocked); }

EffectParamBufferBase* CreateTrafficParamBuffer() { return new TrafficParamBuffer(kParamBufferLocked); }

}  // namespace maco
