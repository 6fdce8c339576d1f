/*
 * Carries the layout camera to drawing and turns it into the two data blocks the render objects
 * read. PublishCamera copies the camera into the hand-off's write slot; AcquireFrame takes the
 * newest published clone, refreshes its matrices, fills and uploads both blocks, and mirrors the
 * values into plain fields. Drawing needs an AcquireFrame that returned true, because the camera
 * field is null until then.
 */
#include "render/pipeline/render_parameter.h"

#include <string.h>

#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace vitrel {

namespace {

int64_t RenderParameterDefaultClock() { return qtk::MonotonicMillis(); }

// A new camera with the state of `camera` (count at the bias: the hand-off
// holds the creation reference).
SmartPtr<Camera> RenderParameterCloneCamera(const Camera& camera) {
  SmartPtr<Camera> clone = MakeSmart<Camera>(camera.GetMode());
  clone->CopyFrom(camera);
  return clone;
}

}  // namespace

RenderParameter::RenderParameter(Framework* framework_in, bool threaded)
    : framework(framework_in),
      viewport_block_(MakeViewportBlockDesc()),
      vp_block_(MakeVPMatrixBlockDesc()),
      clock_ms_(&RenderParameterDefaultClock),
      start_ms_(RenderParameterDefaultClock()) {
  // The view-projection data starts as four identity matrices.
  Matrix4x4f identity = Matrix4x4f::Identity();
  uint8_t* data = vp_block_.GetData();
  // Each matrix is 16 floats, 64 bytes, so the four copies land at offsets 0, 64, 128 and 192.
  for (int i = 0; i < 4; ++i) memcpy(data + i * 64, identity.m, 64);
  // Without a framework there is no hand-off: PublishCamera does nothing, and AcquireFrame returns
  // false as long as the public framework field stays null.
  if (framework_in != nullptr) {
    cameras_ = std::make_unique<FrameBuffers<CameraSlot>>(threaded ? kFrameBuffersLocked : kFrameBuffersUnlocked);
  }
}

RenderParameter::~RenderParameter() = default;

void RenderParameter::SetClock(int64_t (*clock_ms)()) {
  clock_ms_ = clock_ms != nullptr ? clock_ms : &RenderParameterDefaultClock;
  // The start is read again because two clocks may have different origins, so time restarts at 0
  // here.
  start_ms_ = clock_ms_();
}

float RenderParameter::ComputeFrameTime(int64_t now_ms) const {
  int64_t elapsed = now_ms - start_ms_;
  if (elapsed < 0) elapsed = 0;
  // The remainder is taken on integers: 1000250 ms leaves 250, which becomes 0.25 s. Values below
  // 1000000 convert to float exactly, so precision does not fade with uptime.
  return static_cast<float>(elapsed % kTimeWrapMs) * 0.001f;
}

const ViewportBlockData& RenderParameter::GetViewportData() const {
  return *reinterpret_cast<const ViewportBlockData*>(viewport_block_.GetData());
}

const VPMatrixBlockData& RenderParameter::GetVPMatrixData() const {
  return *reinterpret_cast<const VPMatrixBlockData*>(vp_block_.GetData());
}

void RenderParameter::PublishCamera(Camera* layout_camera) {
  if (!cameras_ || layout_camera == nullptr) return;
  CameraSlot& slot = cameras_->Write();
  if (slot.Get() == layout_camera) {
    slot->CopyFrom(*layout_camera);
  } else if (slot != nullptr) {
    // Reuse the slot's clone: same state as a fresh clone, no allocation.
    slot->CopyFrom(*layout_camera);
  } else {
    // A slot allocates on its first publish; later ones copy into the clone it holds.
    slot = RenderParameterCloneCamera(*layout_camera);
  }
  cameras_->Publish();
}

bool RenderParameter::AcquireFrame() {
  Camera* frame_camera = nullptr;
  if (cameras_) {
    cameras_->Acquire();
    frame_camera = cameras_->Render().Get();
  } else if (framework != nullptr) {
    frame_camera = framework->GetCamera();
  }
  // Leaving here keeps the previous frame's fields and blocks as they were.
  if (frame_camera == nullptr) return false;
  if (framework != nullptr) render_system = framework->GetRenderSystem();
  camera = frame_camera;

  frame_camera->UpdateProjection();
  frame_camera->UpdateMatrices();
  VPMatrixBlockData& vp = *reinterpret_cast<VPMatrixBlockData*>(vp_block_.GetData());
  memcpy(vp.projection_matrix, frame_camera->GetProjectionMatrix().m, 64);
  memcpy(vp.inv_projection_matrix, frame_camera->GetInvProjectionMatrix().m, 64);
  memcpy(vp.camera_inverse_matrix, frame_camera->GetViewMatrix().m, 64);
  memcpy(vp.camera_matrix, frame_camera->GetWorldMatrix().m, 64);
  vp_block_.Update(render_system);

  const CameraViewport& viewport = frame_camera->GetViewport();
  ViewportBlockData& block = *reinterpret_cast<ViewportBlockData*>(viewport_block_.GetData());
  float width = static_cast<float>(viewport.width);
  float height = static_cast<float>(viewport.height);
  block.viewport_size[0] = width;
  block.viewport_size[1] = height;
  // A zero-sized viewport gives 0 instead of infinity; a width of 1280 gives 0.00078125.
  block.screen_pixel_size[0] = width != 0.0f ? 1.0f / width : 0.0f;
  block.screen_pixel_size[1] = height != 0.0f ? 1.0f / height : 0.0f;
  block.time = ComputeFrameTime(clock_ms_());
  viewport_block_.Update(render_system);

  viewport_width = width;
  viewport_height = height;
  inv_viewport_width = block.screen_pixel_size[0];
  inv_viewport_height = block.screen_pixel_size[1];
  view_matrix = frame_camera->GetViewMatrix();
  projection_matrix = frame_camera->GetProjectionMatrix();
  view_projection_matrix = frame_camera->GetViewProjMatrix();
  inverse_view_matrix = frame_camera->GetWorldMatrix();

  // render_index, pass_kind, frame_value and draw_value are not reset here and keep their values
  // across frames.
  draw_state = 0;
  draw_words[0] = draw_words[1] = draw_words[2] = 0;
  frame_pointer = nullptr;
  frame_word = 0;
  return true;
}

}  // namespace vitrel
