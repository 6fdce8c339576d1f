#include "map_base/core/item/effect_param_buffer.h"

#include <math.h>

#include "map_base/core/camera/map_core_camera.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace veld {

RenderEffectParamBlock::RenderEffectParamBlock()
    : model(vitrel::Matrix4x4f::Identity()), mvp(vitrel::Matrix4x4f::Identity()) {}

RenderEffectParamBlock::~RenderEffectParamBlock() {}

}  // namespace veld

namespace maco {

namespace {

// The zoom level at which the indoor geometry is raised by 0.35 units.
constexpr int kIndoorRaiseLevel = 20;
constexpr double kIndoorRaiseBase = 0.35;
// Zoom assumed for a camera that is not the map-core camera.
constexpr float kIndoorDefaultZoom = 20.0f;
// Index of the third diagonal element of a 4x4 matrix.
constexpr int kScaleZ = 10;

}  // namespace

EffectParamBufferBase::EffectParamBufferBase(uint16_t mode) : mode_(mode) {
  if (mode != kParamBufferUnlocked) lock_.reset(new qtk::Mutex());
}

EffectParamBufferBase::~EffectParamBufferBase() {
  for (auto& block : blocks_) block.reset();
  lock_.reset();
}

void EffectParamBufferBase::SetBlocks(std::unique_ptr<veld::RenderEffectParamBlock> write,
                                      std::unique_ptr<veld::RenderEffectParamBlock> middle,
                                      std::unique_ptr<veld::RenderEffectParamBlock> read) {
  blocks_[kWrite] = std::move(write);
  blocks_[kMiddle] = std::move(middle);
  blocks_[kRead] = std::move(read);
}

void EffectParamBufferBase::Publish() {
  if (lock_) lock_->Lock();
  // Only the waiting mode holds the writer back until the reader took the
  // previous block; the effects use mode 0, where the newest block wins.
  while (lock_ && mode_ == kParamBufferLockedWaiting && state_ == kParamBufferPublished) {
    if (lock_->Wait() != 0) break;
  }
  std::swap(blocks_[kWrite], blocks_[kMiddle]);
  state_ = kParamBufferPublished;
  if (lock_) lock_->Unlock();
}

void EffectParamBufferBase::Acquire() {
  if (lock_) lock_->Lock();
  if (state_ == kParamBufferPublished) {
    std::swap(blocks_[kMiddle], blocks_[kRead]);
    state_ = kParamBufferNothingNew;
    if (lock_ && mode_ == kParamBufferLockedWaiting) lock_->Signal();
  }
  if (lock_) lock_->Unlock();
}

void EffectParamBufferBase::UpdateWriteBlock(const EffectUpdaterParam* param) {
  if (blocks_[kWrite]) blocks_[kWrite]->Update(param);
}

uint16_t EffectParamBufferBase::GetState() {
  if (lock_) lock_->Lock();
  const uint16_t state = state_;
  if (lock_) lock_->Unlock();
  return state;
}

double IndoorRaiseHeight(float zoom, float factor) {
  const int level = static_cast<int>(truncf(zoom));
  return ldexp(1.0, kIndoorRaiseLevel - level) * kIndoorRaiseBase * factor;
}

IndoorParamBlock::IndoorParamBlock()
    : raised_mvp(vitrel::Matrix4x4f::Identity()),
      view(vitrel::Matrix4x4f::Identity()),
      projection(vitrel::Matrix4x4f::Identity()),
      raised_model(vitrel::Matrix4x4f::Identity()),
      height_scale(vitrel::Matrix4x4f::Identity()),
      unscaled_model(vitrel::Matrix4x4f::Identity()) {}

IndoorParamBlock::~IndoorParamBlock() {}

void IndoorParamBlock::Update(const EffectUpdaterParam* param) {
  if (param == nullptr || param->framework == nullptr) return;
  vitrel::RenderView* render_view = param->framework->GetRenderView();
  vitrel::Camera* camera = render_view != nullptr ? render_view->GetCamera() : nullptr;
  if (camera == nullptr) return;

  // The eye in world units: the map-core camera keeps it in double
  // precision; other cameras have only their float eye.
  double eye_world[3];
  float zoom = kIndoorDefaultZoom;
  if (auto* map_camera = dynamic_cast<MapCoreCamera*>(camera)) {
    const vitrel::Vector3d& e = map_camera->GetEyeWorld();
    eye_world[0] = e.x;
    eye_world[1] = e.y;
    eye_world[2] = e.z;
    zoom = map_camera->GetZoomLevel();
  } else {
    const vitrel::Vector3f& e = camera->GetEyePosition();
    eye_world[0] = e.x;
    eye_world[1] = e.y;
    eye_world[2] = e.z;
  }

  // The camera's view is relative to its local origin (the map-core
  // camera's target): the tile is placed relative to it.
  const vitrel::Vector3d local = camera->GetOrigin();
  model = vitrel::Matrix4x4f::Translation(param->origin_x - local.x, param->origin_y - local.y, -local.z);
  opacity = param->opacity;
  float factor = 1.0f;
  if (param->style_values != nullptr) {
    value1 = param->style_values[0];
    value2 = param->style_values[1];
    factor = param->style_values[2];
  }
  unscaled_model = model;
  height_scale = vitrel::Matrix4x4f::Identity();
  height_scale.m[kScaleZ] = factor * param->height_scale;
  vitrel::Matrix4x4f::Multiply(model, height_scale, model);

  camera->UpdateMatrices();
  vitrel::Matrix4x4f::Multiply(mvp, model, camera->GetViewProjMatrix());

  const double z = IndoorRaiseHeight(zoom, factor);
  vitrel::Matrix4x4f::Multiply(raised_model, model, vitrel::Matrix4x4f::Translation(0.0, 0.0, z));
  camera->UpdateMatrices();
  vitrel::Matrix4x4f::Multiply(raised_mvp, raised_model, camera->GetViewProjMatrix());

  eye[0] = eye_world[0];
  eye[1] = eye_world[1];
  eye[2] = eye_world[2];
  view = camera->GetViewMatrix();
  camera->UpdateProjection();
  projection = camera->GetProjectionMatrix();
}

}  // namespace maco
