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
  if (mode == kParamBufferLockedWaiting) lock_.reset(new qtk::Mutex());
}

EffectParamBufferBase::~EffectParamBufferBase() {
  for (auto& block : blocks_) block.reset();
  lock_.reset();
}

void EffectParamBufferBase::SetBlocks(std::unique_ptr<veld::RenderEffectParamBlock> write,
                                      std::unique_ptr<veld::RenderEffectParamBlock> middle,
                                      std::unique_ptr<veld::RenderEffectParamBlock> read) {
  blocks_[write_] = std::move(write);
  blocks_[middle_.load(std::memory_order_relaxed) & kSlotMask] = std::move(middle);
  blocks_[read_] = std::move(read);
}

void EffectParamBufferBase::SwapInWrite() {
  // Release: the written block goes with the word; acquire: the reader let
  // go of the block that comes back.
  write_ = middle_.exchange(static_cast<uint8_t>(write_ | kFresh), std::memory_order_acq_rel) & kSlotMask;
}

void EffectParamBufferBase::SwapInRead() { read_ = middle_.exchange(read_, std::memory_order_acq_rel) & kSlotMask; }

void EffectParamBufferBase::Publish() {
  if (!lock_) {
    SwapInWrite();
    return;
  }
  // The waiting mode holds the writer back until the reader took the
  // previous block.
  lock_->Lock();
  while ((middle_.load(std::memory_order_acquire) & kFresh) != 0) {
    if (lock_->Wait() != 0) break;
  }
  SwapInWrite();
  lock_->Unlock();
}

void EffectParamBufferBase::Acquire() {
  // Nothing new keeps the read block, without a swap (or a lock).
  if ((middle_.load(std::memory_order_acquire) & kFresh) == 0) return;
  if (!lock_) {
    SwapInRead();
    return;
  }
  lock_->Lock();
  SwapInRead();
  lock_->Signal();
  lock_->Unlock();
}

void EffectParamBufferBase::UpdateWriteBlock(const EffectUpdaterParam* param) {
  if (blocks_[write_]) blocks_[write_]->Update(param);
}

uint16_t EffectParamBufferBase::GetState() const {
  return (middle_.load(std::memory_order_acquire) & kFresh) != 0 ? kParamBufferPublished : kParamBufferNothingNew;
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
