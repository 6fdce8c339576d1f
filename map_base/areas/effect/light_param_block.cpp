/*
 * Fills one tile's light-parameter block in stages: camera matrices, style values, then frame
 * counter and 3D switch. Only the first stage needs a camera, so without one the old matrices stay
 * while the rest still refreshes. The model matrix comes first because mvp and the model-view are
 * products of it, and the normal matrix is derived from the model-view. LightNormalMatrix falls
 * back on the block's previous normal matrix, so the block carries state from one Update to the
 * next.
 */
#include "map_base/areas/effect/light_param_block.h"

#include <math.h>
#include <string.h>

#include <utility>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace maco {

namespace {

// A render view wins even when its camera is null; the framework's own camera serves only when
// there is no view, so callers must handle null.
vitrel::Camera* LightViewCamera(vitrel::Framework* framework) {
  vitrel::RenderView* view = framework->GetRenderView();
  return view != nullptr ? view->GetCamera() : framework->GetCamera();
}

// Determinant of a 4x4 matrix by cofactor expansion along the first column
// (double precision).
double Determinant4(const vitrel::Matrix4x4f& in) {
  const float* a = in.m;
  auto det3 = [](double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1, double c2) {
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
  };
  // Column-major: element (row r, column c) is a[c * 4 + r].
  auto e = [a](int r, int c) { return static_cast<double>(a[c * 4 + r]); };
  double det = 0.0;
  for (int r = 0; r < 4; ++r) {
    int rows[3];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      // Collects the rows other than r: for r = 1 these are 0, 2 and 3, whose entries in columns 1
      // to 3 form the minor.
      if (k != r) rows[n++] = k;
    }
    const double minor = det3(e(rows[0], 1), e(rows[0], 2), e(rows[0], 3), e(rows[1], 1), e(rows[1], 2), e(rows[1], 3),
                              e(rows[2], 1), e(rows[2], 2), e(rows[2], 3));
    det += ((r % 2) == 0 ? 1.0 : -1.0) * e(r, 0) * minor;
  }
  return det;
}

void Transpose(vitrel::Matrix4x4f* m) {
  for (int r = 0; r < 4; ++r) {
    // Starting c at r + 1 swaps each off-diagonal pair once; starting at 0 would swap it back and
    // change nothing.
    for (int c = r + 1; c < 4; ++c) std::swap(m->m[c * 4 + r], m->m[r * 4 + c]);
  }
}

// translation (x, y, z) x diag(1, 1, s, 1), as Matrix4x4f::Multiply takes
// its operands (first operand first).
vitrel::Matrix4x4f ScaledTranslation(double x, double y, double z, float s) {
  vitrel::Matrix4x4f scale = vitrel::Matrix4x4f::Identity();
  scale.m[10] = s;
  vitrel::Matrix4x4f out;
  vitrel::Matrix4x4f::Multiply(out, vitrel::Matrix4x4f::Translation(x, y, z), scale);
  return out;
}

}  // namespace

bool LightNormalMatrix(const vitrel::Matrix4x4f& m, vitrel::Matrix4x4f* normal) {
  const double det = Determinant4(m);
  bool inverted = false;
  // An infinite determinant would pass the magnitude test alone, hence isfinite. The inverse goes
  // to a local first, so a failed inversion leaves the caller's matrix untouched.
  if (isfinite(det) && fabs(det) > kLightSingularDeterminant) {
    vitrel::Matrix4x4f inverse;
    if (vitrel::Matrix4x4f::Invert(inverse, m)) {
      *normal = inverse;
      inverted = true;
    }
  }
  Transpose(normal);
  return inverted;
}

LightParamBlock::LightParamBlock()
    : model_view(vitrel::Matrix4x4f::Identity()), normal_matrix(vitrel::Matrix4x4f::Identity()) {
  // The reduce arrays have no initialiser in the class; without these copies they would be
  // indeterminate until a style supplies pairs.
  memcpy(reduce_heights, kLightDefaultReduceHeights, sizeof reduce_heights);
  memcpy(reduce_scales, kLightDefaultReduceScales, sizeof reduce_scales);
}

LightParamBlock::~LightParamBlock() = default;

void LightParamBlock::Update(const EffectUpdaterParam* param) {
  if (param == nullptr || param->framework == nullptr) return;
  vitrel::Framework* framework = param->framework;
  const float z_scale = param->height_scale;

  if (vitrel::Camera* camera = LightViewCamera(framework)) {
    double eye[3] = {camera->GetEyePosition().x, camera->GetEyePosition().y, camera->GetEyePosition().z};
    // Any camera other than a MapCoreCamera keeps target equal to eye, which gives a zero camera
    // offset.
    double target[3] = {eye[0], eye[1], eye[2]};
    if (auto* core = dynamic_cast<MapCoreCamera*>(camera)) {
      const vitrel::Vector3d& world = core->GetEyeWorld();
      const vitrel::Vector3d& aim = core->GetTargetPoint();
      eye[0] = world.x;
      eye[1] = world.y;
      eye[2] = world.z;
      target[0] = aim.x;
      target[1] = aim.y;
      target[2] = aim.z;
      state_number = static_cast<uint8_t>(static_cast<int32_t>(core->GetZoomLevel()));
    }
    // Subtracts in double and narrows afterwards: 100000000.25 - 100000000 gives 0.25, while
    // floats of that size are 8 apart and would lose it.
    for (int i = 0; i < 3; ++i) camera_offset[i] = static_cast<float>(eye[i] - target[i]);

    // The camera's view is relative to its local origin (the map-core
    // camera's target): the tile is placed relative to it.
    const vitrel::Vector3d local = camera->GetOrigin();
    const double dx = param->origin_x - local.x;
    const double dy = param->origin_y - local.y;
    const double dz = -local.z;
    model = ScaledTranslation(dx, dy, dz, z_scale);
    camera->UpdateMatrices();
    vitrel::Matrix4x4f::Multiply(mvp, model, camera->GetViewProjMatrix());
    vitrel::Matrix4x4f::Multiply(model_view, model, camera->GetViewMatrix());

    vitrel::Matrix4x4f source = model_view;
    // Only the normal matrix uses the raised scale; mvp and model_view keep the real one. With a
    // rigid view the determinant's magnitude equals the z scale, so a scale of 0 becomes 0.01 and
    // passes the 1e-8 test.
    if (fabsf(z_scale) < kLightMinNormalZScale) {
      vitrel::Matrix4x4f::Multiply(source, ScaledTranslation(dx, dy, dz, kLightMinNormalZScale),
                                   camera->GetViewMatrix());
    }
    LightNormalMatrix(source, &normal_matrix);
  }

  const LightStyleValues* values = param->light_style_values;
  if (values != nullptr) {
    build_scale = values->build_scale;
    height_2d = values->height_2d;
    if (values->reduce_pairs != nullptr) {
      for (int i = 0; i < kLightReducePairs; ++i) {
        reduce_heights[i] = values->reduce_pairs[i][0];
        reduce_scales[i] = values->reduce_pairs[i][1];
      }
    }
    if (values->far_fade) {
      // A missing record gives zeros.
      FarFadeBlock fade;
      RegionFade record;
      auto* parameters = dynamic_cast<CoreUserParameter*>(GetCullServices(framework));
      if (parameters != nullptr && parameters->GetRegionFades().GetRegionFade(kLightFarFadeRecordId, &record)) {
        FillFarFadeBlock(record, &fade);
      }
      // Copied even when the cast or the look-up failed, so values of an earlier record do not
      // linger in the block.
      CopyFarFade(fade, this);
    }
  } else {
    build_scale = kLightDefaultBuildScale;
    height_2d = kLightDefault2dHeight;
  }

  counter = static_cast<uint64_t>(framework->GetFrameRecord().logic_frame_count);
  if (vitrel::StateMachine* states = framework->GetStateMachine()) {
    switch_3d = (states->GetBool(kBoolState3dForced) || states->GetBool(kBoolState3dView)) ? 1 : 0;
  }
}

EffectParamBufferBase* CreateLightParamBuffer() { return new LightParamBuffer(kParamBufferLocked); }

}  // namespace maco
