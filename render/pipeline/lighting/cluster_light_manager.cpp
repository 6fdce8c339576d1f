/*
 * Sorts the active point and spot lights of a view into a grid of frustum cells, so that each cell
 * has a short list of light indices. One side fills the write slots with ClearLights, SetLights
 * and SetFrameFromCamera and hands them over with Publish; Prepare takes them on the render side
 * and works out which inputs changed. It then refreshes the light records, the grid parameters and
 * the index lists in that order, since culling reads the first two. Culling is a compute pass, or
 * a CPU loop over cell planes when the pass cannot run, and both fill the same index buffer.
 */
#include "render/pipeline/lighting/cluster_light_manager.h"

#include <math.h>
#include <string.h>

#include <chrono>

#include "render/base/log.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/render_parameter.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace vitrel {
namespace {

// Storage buffers of the manager: viewable as a vertex buffer, no trace id.
StorageBufferDesc ClusterStorageDesc(uint32_t size) {
  StorageBufferDesc desc;
  desc.size = size;
  desc.view_flags = kStorageViewVertex;
  desc.trace_id = kBufferNoTraceId;
  return desc;
}

// Writes `data` into `buffer`, creating the buffer through the render system
// when there is none yet. A buffer that cannot be created stays empty (the
// next frame that needs it tries again).
void ClusterUpdateBuffer(RenderSystem* rs, SmartPtr<StorageBuffer>* buffer, const ClusterBufferData& data) {
  // The whole allocation is sent, padding included, so a buffer has to be as large as its data
  // block. ResizeLightBuffer drops the light buffer before it reallocates for that reason.
  const uint32_t size = static_cast<uint32_t>(data.AllocatedBytes());
  if (*buffer != nullptr) {
    (*buffer)->Write(0, data.Data(), size);
    return;
  }
  if (rs == nullptr) return;
  SmartPtr<StorageBuffer> created = SmartPtr<StorageBuffer>::Adopt(rs->CreateStorageBuffer());
  if (created == nullptr) return;
  uint8_t* initial = const_cast<uint8_t*>(data.Data());
  if (created->Create(ClusterStorageDesc(size), &initial) != 0) {
    VITREL_LOGW(kLogTagCore, "ClusterLightManager: storage buffer of %u bytes not created", size);
    return;
  }
  *buffer = created;
}

// Normalised (a x b); left as it is when its squared length is at most 1e-8.
void ClusterPlaneNormal(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
  const float length2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
  // Two nearly parallel edges give a cross product close to zero, and dividing by its length would
  // yield infinite or huge values.
  if (length2 > 1e-8f) {
    const float inv = 1.0f / sqrtf(length2);
    for (int i = 0; i < 3; ++i) out[i] *= inv;
  }
}

int64_t ClusterSystemClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// --- ClusterBufferData --------------------------------------------------------------------

void ClusterBufferData::Init(int32_t n) {
  if (n < 0) VITREL_FATAL(kLogTagCore, "cluster buffer of %d elements", n);
  // Rounds down to 16 bytes and adds 16, so the block is always larger than its elements: 100
  // bytes become 112, 96 also become 112, and zero elements still get 16.
  const uint64_t bytes = ((static_cast<uint64_t>(n) * element_size_) & ~uint64_t{15}) + 16;
  if (bytes > static_cast<uint64_t>(INT32_MAX)) VITREL_FATAL(kLogTagCore, "cluster buffer of %d elements", n);
  // The old block is freed and the new one starts zeroed, so its contents have to be written
  // again.
  data_.reset(new uint8_t[bytes]());
  count = 0;
  capacity_ = n;
  allocated_ = static_cast<int32_t>(bytes);
}

// --- ClusterLightManager ------------------------------------------------------------------

ClusterLightManager::ClusterLightManager() : lights_(kFrameBuffersLocked), frames_(kFrameBuffersLocked) {
  // An invertible view matrix is never all zeros, so the first camera view compared with this one
  // counts as changed.
  memset(last_.view.m, 0, sizeof last_.view.m);
}

ClusterLightManager::~ClusterLightManager() {
  for (int i = 0; i < 3; ++i) lights_.SlotAt(i).clear();
  ReleaseResources();
  planes_.clear();
}

void ClusterLightManager::ClearLights() { lights_.Write().clear(); }

// Appends to the write slot, so several calls add up until ClearLights empties it. Lights that
// cannot be culled are left out here and take up no record.
void ClusterLightManager::SetLights(const std::vector<SmartPtr<LightObj>>& lights) {
  std::vector<SmartPtr<LightObj>>& list = lights_.Write();
  for (const SmartPtr<LightObj>& light : lights) {
    if (light == nullptr || light->GetState() != kLightActive || light->IsVisible() == 0) continue;
    if (light->GetKind() != kLightPoint && light->GetKind() != kLightSpot) continue;
    list.push_back(light);
  }
}

// A disabled frame writes only the enabled byte, as CheckEnable ends Prepare before the other
// fields are read. With a null camera the slot keeps the camera values it had.
void ClusterLightManager::SetFrameFromCamera(const Camera* camera, bool changed, bool enabled) {
  ClusterFrameRecord& r = frames_.Write();
  r.enabled = enabled ? 1 : 0;
  if (!enabled) return;
  r.changed = changed ? 1 : 0;
  if (camera == nullptr) return;
  r.fov = camera->GetFovy();
  r.aspect = camera->GetAspect();
  r.near_distance = camera->GetNear();
  r.far_distance = camera->GetFar();
  const Vector2f centre = camera->GetProjectionCenter();
  r.offset[0] = centre.x;
  r.offset[1] = centre.y;
  const Vector3d origin = camera->GetOrigin();
  r.origin[0] = origin.x;
  r.origin[1] = origin.y;
  r.origin[2] = origin.z;
  r.view = camera->GetViewMatrix();
}

void ClusterLightManager::Publish() {
  frames_.Publish();
  lights_.Publish();
}

int64_t ClusterLightManager::Now() const { return clock_ms_ != nullptr ? clock_ms_() : ClusterSystemClockMs(); }

// Drops the CPU blocks as well as the GPU buffers. Prepare treats missing buffers as a first frame
// and rebuilds them, so enabling again needs no extra step.
void ClusterLightManager::ReleaseResources() {
  light_buffer_.Reset();
  index_buffer_.Reset();
  parameter_buffer_.Reset();
  light_data_.reset();
  index_data_.reset();
  parameter_data_.reset();
  oversize_since_ = kClusterNotOversize;
}

bool ClusterLightManager::CheckEnable(RenderParameter* parameter) {
  (void)parameter;
  const uint8_t e = frames_.Render().enabled;
  // Acts only on a change of state: going from 1 to 0 frees the buffers once, and going from 0 to
  // 1 just logs, since Prepare creates what is missing.
  if (enabled_ != 0 && e == 0) {
    ReleaseResources();
    VITREL_LOGI(kLogTagCore, "ClusterLightManager::CheckEnable = 0");
  } else if (enabled_ == 0 && e != 0) {
    VITREL_LOGI(kLogTagCore, "ClusterLightManager::CheckEnable = 1");
  }
  enabled_ = e;
  return e != 0;
}

void ClusterLightManager::Prepare(RenderParameter* parameter) {
  frames_.Acquire();
  lights_.Acquire();
  if (!CheckEnable(parameter)) return;
  RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  // Stays true on later frames until all three buffers exist, so a failed creation is tried again
  // even when nothing else changed.
  const bool first = light_buffer_ == nullptr || index_buffer_ == nullptr || parameter_buffer_ == nullptr;
  const ClusterFrameRecord& r = frames_.Render();
  const bool resized = ResizeLightBuffer() != 0;

  const bool projection_changed = fabsf(r.offset[0] - last_.offset[0]) > kClusterOffsetEpsilon ||
                                  fabsf(r.offset[1] - last_.offset[1]) > kClusterOffsetEpsilon ||
                                  fabsf(r.fov - last_.fov) > kClusterProjectionEpsilon ||
                                  fabsf(r.aspect - last_.aspect) > kClusterProjectionEpsilon ||
                                  fabsf(r.near_distance - last_.near_distance) > kClusterProjectionEpsilon ||
                                  fabsf(r.far_distance - last_.far_distance) > kClusterProjectionEpsilon;
  bool view_changed = memcmp(r.view.m, last_.view.m, sizeof r.view.m) != 0;
  for (int i = 0; i < 3; ++i) view_changed |= fabs(r.origin[i] - last_.origin[i]) > kClusterOriginEpsilon;
  // The reference record moves only when a threshold is crossed. Copying it every frame would let
  // a slow drift, each step below its epsilon, go unnoticed.
  if (projection_changed || view_changed) {
    const uint8_t changed = last_.changed;
    const uint8_t enabled = last_.enabled;
    last_ = r;
    last_.changed = changed;
    last_.enabled = enabled;
  }

  // With no lights the upload is skipped, except on a first frame, because the compute pass needs
  // a light buffer to bind.
  if (first || (light_count_ != 0 && (resized || view_changed || r.changed != 0))) UploadLights(rs);
  // The parameters hold the light count too, so a changed count sends them again even when the
  // projection is the same.
  if (resized || projection_changed || first) {
    ComputeDepthSlices();
    UploadClusterParameters(rs);
  }
  if (resized || projection_changed || view_changed || first || r.changed != 0) {
    // Without the compute pass (a context below OpenGL ES 3.1, or a library
    // that lacks it) the lists are built on the CPU: an index list left
    // unwritten would light every fragment with light 0.
    if (compute_culling_ == 0 || !DispatchCulling(rs)) {
      BuildClusterPlanes();
      CullOnCpu(rs);
    }
  }
}

// Fits the CPU light block to the published list and returns non-zero when the dependent buffers
// need a refresh. Going from 5 lights to 8 with capacity 5 reallocates and returns 8; dropping to
// 6 on the next frame keeps capacity 8 and returns 2. An empty list still gets one record, so
// there is a block to upload.
int32_t ClusterLightManager::ResizeLightBuffer() {
  const int32_t n = static_cast<int32_t>(lights_.Render().size());
  const int32_t old = light_count_;
  light_count_ = n;
  if (light_data_ == nullptr) light_data_ = std::make_unique<ClusterBufferData>(kClusterLightStride);
  const int32_t cap = n > 1 ? n : 1;
  bool shrink = false;
  if (cap > kClusterShrinkFloor) {
    const int64_t now = Now();
    // Shrinking waits until the block has been oversize without a break for longer than the delay,
    // so a swinging light count does not reallocate each time. One frame that fits, or a list at
    // or below the floor, restarts the wait.
    if (static_cast<float>(light_data_->Capacity()) * kClusterOversizeRatio > static_cast<float>(cap)) {
      if (oversize_since_ == kClusterNotOversize) oversize_since_ = now;
    } else {
      oversize_since_ = kClusterNotOversize;
    }
    shrink = oversize_since_ != kClusterNotOversize && now - oversize_since_ > kClusterShrinkDelayMs;
  } else {
    oversize_since_ = kClusterNotOversize;
  }
  int32_t result = old - n;
  if (shrink || light_data_->Capacity() < cap) {
    light_buffer_.Reset();
    light_data_->Init(cap);
    // A shrink can come with an unchanged count, where old - n is 0; returning the capacity makes
    // Prepare fill the new block and its buffer.
    result = cap;
  }
  light_data_->count = cap;
  return result;
}

// A light's place in the list becomes the index that the cell lists store, so this has to run
// before either way of culling whenever the list changes.
void ClusterLightManager::UploadLights(RenderSystem* rs) {
  if (light_data_ == nullptr) return;
  const std::vector<SmartPtr<LightObj>>& lights = lights_.Render();
  uint8_t* data = light_data_->Data();
  const size_t n = std::min<size_t>(lights.size(), static_cast<size_t>(light_data_->Capacity()));
  for (size_t i = 0; i < n; ++i) {
    memcpy(data + i * kClusterLightStride, &lights[i]->RenderRecord(), sizeof(LightRecord));
  }
  ClusterUpdateBuffer(rs, &light_buffer_, *light_data_);
}

// Splits the depth range into equal slices from far to near: with near 1, far 101 and four slices
// the boundaries are 101, 76, 51, 26 and 1. There is one more boundary than slices, and slice i
// lies between slices_[i] and the smaller slices_[i + 1].
void ClusterLightManager::ComputeDepthSlices() {
  const ClusterFrameRecord& r = frames_.Render();
  const float d = truncf(r.far_distance - r.near_distance);
  for (int32_t i = 0; i <= slices_z_; ++i) {
    slices_[i] = r.far_distance - d * static_cast<float>(i) / static_cast<float>(slices_z_);
  }
}

// Copies the boundaries from slices_, so ComputeDepthSlices has to run first.
void ClusterLightManager::UploadClusterParameters(RenderSystem* rs) {
  if (parameter_data_ == nullptr) {
    parameter_data_ = std::make_unique<ClusterBufferData>(kClusterParameterSize);
    parameter_data_->Init(1);
  }
  const ClusterFrameRecord& r = frames_.Render();
  uint8_t* p = parameter_data_->Data();
  const int32_t grid[3] = {clusters_x_, clusters_y_, slices_z_};
  memcpy(p + kClusterParamGrid, grid, sizeof grid);
  memcpy(p + kClusterParamSlices, slices_, static_cast<size_t>(slices_z_ + 1) * sizeof(float));
  memcpy(p + kClusterParamMaxLights, &lights_per_cluster_, sizeof(int32_t));
  memcpy(p + kClusterParamLightCount, &light_count_, sizeof(int32_t));
  const float t = tanf(r.fov * 0.5f);
  // The first two values are the half height and half width of the view at depth 1: a field of
  // view of 90 degrees with aspect 2 gives 1 and 2.
  const float frustum[4] = {t, t * r.aspect, r.near_distance, r.far_distance};
  memcpy(p + kClusterParamTanHalfFov, frustum, sizeof frustum);
  memcpy(p + kClusterParamCentre, r.offset, sizeof r.offset);
  ClusterUpdateBuffer(rs, &parameter_buffer_, *parameter_data_);
}

// Returns false for whatever keeps the pass from running, and Prepare then culls on the CPU in the
// same frame.
bool ClusterLightManager::DispatchCulling(RenderSystem* rs) {
  if (rs == nullptr) return false;
  if (index_buffer_ == nullptr) {
    const uint64_t entries = static_cast<uint64_t>(lights_per_cluster_) * static_cast<uint64_t>(cluster_count_);
    // Uses the rounding of ClusterBufferData::Init, so a buffer made here also fits the block that
    // CullOnCpu writes if a later frame falls back.
    const uint32_t size = static_cast<uint32_t>(((entries * kClusterIndexSize) & ~uint64_t{15}) + 16);
    SmartPtr<StorageBuffer> created = SmartPtr<StorageBuffer>::Adopt(rs->CreateStorageBuffer());
    if (created == nullptr || created->Create(ClusterStorageDesc(size), nullptr) != 0) {
      VITREL_LOGW(kLogTagCore, "ClusterLightManager: index buffer of %u bytes not created", size);
      return false;
    }
    index_buffer_ = created;
  }
  if (light_buffer_ == nullptr || parameter_buffer_ == nullptr) return false;
  ComputePass* pass = rs->BeginCompute(builtin::COMP_FP_CULLING_LIGHT);
  if (pass == nullptr) return false;
  ShaderParameter* table = pass->GetParameter();
  if (table == nullptr) {
    // The pass has already begun, so it has to be ended before giving up.
    rs->EndCompute();
    return false;
  }
  table->SetBoundBuffer(0, light_buffer_.Get());
  table->SetBoundBuffer(1, index_buffer_.Get());
  table->SetBoundBuffer(2, parameter_buffer_.Get());
  // Binding objects leaves the table clean; the program binds its storage
  // buffers only from a changed table.
  table->SetDirty(true);
  rs->Dispatch(static_cast<uint32_t>(clusters_x_), static_cast<uint32_t>(clusters_y_),
               static_cast<uint32_t>(slices_z_));
  // Ending the pass makes its writes visible to the lit draws that follow.
  rs->EndCompute();
  return true;
}

// Builds one record for each cell: its three grid indices, then six planes of four floats from
// index 3. Everything is in eye space, with depth growing away from the eye.
void ClusterLightManager::BuildClusterPlanes() {
  const ClusterFrameRecord& r = frames_.Render();
  const float t = tanf(r.fov * 0.5f);
  const float a = r.aspect;
  const float cx = static_cast<float>(clusters_x_);
  const float cy = static_cast<float>(clusters_y_);
  const float gx = r.offset[0];
  const float gy = r.offset[1];
  planes_.clear();
  planes_.reserve(static_cast<size_t>(slices_z_) * clusters_y_ * clusters_x_ * kClusterRecordFloats);
  for (int32_t i = 0; i < slices_z_; ++i) {
    const float e = slices_[i];
    const float e_next = slices_[i + 1];
    // View width and height at the slice's far depth. With t and a of 1, depth 10, a centre of 0.5
    // and four columns, w is 20 and the first column runs from -10 to -5. The side planes pass
    // through the eye, so these far corners fix them for the whole slice.
    const float w = 2.0f * t * a * e;
    const float h = 2.0f * t * e;
    for (int32_t j = 0; j < clusters_y_; ++j) {
      const float top = -(h / cy) * static_cast<float>(j) + h * (1.0f - gy);
      const float bottom = -(h / cy) * static_cast<float>(j + 1) + h * (1.0f - gy);
      for (int32_t k = 0; k < clusters_x_; ++k) {
        const float left = -w * gx + (w / cx) * static_cast<float>(k);
        const float right = -w * gx + (w / cx) * static_cast<float>(k + 1);
        const float tl[3] = {left, top, e};
        const float tr[3] = {right, top, e};
        const float bl[3] = {left, bottom, e};
        const float br[3] = {right, bottom, e};
        float record[kClusterRecordFloats] = {static_cast<float>(k), static_cast<float>(j), static_cast<float>(i)};
        // Planes through the eye: d = -n . eye = 0.
        ClusterPlaneNormal(bl, tl, &record[3]);
        // The order of the two corners makes each normal point out of the cell; swapping them
        // would reverse the test in CullOnCpu.
        ClusterPlaneNormal(tr, br, &record[7]);
        ClusterPlaneNormal(tl, tr, &record[11]);
        ClusterPlaneNormal(br, bl, &record[15]);
        record[6] = record[10] = record[14] = record[18] = 0.0f;
        // The far plane yields z - e and the near plane e_next - z, both positive outside the
        // slice.
        const float depth_planes[8] = {0.0f, 0.0f, 1.0f, -e, 0.0f, 0.0f, -1.0f, e_next};
        memcpy(&record[19], depth_planes, sizeof depth_planes);
        planes_.insert(planes_.end(), record, record + kClusterRecordFloats);
      }
    }
  }
}

// Needs the planes of BuildClusterPlanes and the records of UploadLights. Lights are tested in
// list order and a full cell takes no more, so later lights are the ones left out.
void ClusterLightManager::CullOnCpu(RenderSystem* rs) {
  const int32_t entries = lights_per_cluster_ * cluster_count_;
  if (index_data_ == nullptr) {
    index_data_ = std::make_unique<ClusterBufferData>(kClusterIndexSize);
    index_data_->Init(entries);
  }
  int32_t* index = reinterpret_cast<int32_t*>(index_data_->Data());
  // Cleared on each call, so that entries after a cell's last light do not keep an index from an
  // earlier frame.
  for (int32_t i = 0; i < entries; ++i) index[i] = kClusterNoLight;
  // Only the records of this frame's lights: entries past the light count
  // hold lights of earlier frames.
  const int32_t lights = light_data_ != nullptr ? std::min(light_count_, light_data_->Capacity()) : 0;
  const uint8_t* data = light_data_ != nullptr ? light_data_->Data() : nullptr;
  const size_t records = planes_.size() / kClusterRecordFloats;
  for (size_t c = 0; c < records; ++c) {
    const float* rec = &planes_[c * kClusterRecordFloats];
    // Cells are numbered along x, then y, then z: in a grid 4 wide and 3 high, column 1 of row 2
    // in slice 1 is 1 + 12 + 8 = 21.
    const int64_t cluster = static_cast<int64_t>(rec[0]) + static_cast<int64_t>(rec[2]) * clusters_x_ * clusters_y_ +
                            static_cast<int64_t>(rec[1]) * clusters_x_;
    const int64_t base = lights_per_cluster_ * cluster;
    if (cluster < 0 || cluster >= cluster_count_) continue;
    int32_t filled = 0;
    for (int32_t l = 0; l < lights && filled < lights_per_cluster_; ++l) {
      LightRecord light;
      memcpy(&light, data + static_cast<size_t>(l) * kClusterLightStride, sizeof light);
      if (light.state != kLightActive || (light.kind != kLightPoint && light.kind != kLightSpot)) continue;
      // An inverse range of 0 gives an infinite range, which no finite distance exceeds, so such a
      // light passes every plane.
      const float range = 1.0f / light.inv_range;
      bool inside = true;
      for (int p = 0; p < 6 && inside; ++p) {
        const float* plane = &rec[3 + 4 * p];
        const float distance =
            plane[0] * light.position[0] + plane[1] * light.position[1] + plane[2] * light.position[2] + plane[3];
        // A light is ruled out once its centre lies farther outside a plane than its range: with
        // range 5, distance 6 is out and 4 is in. Near cell edges a sphere can pass all six planes
        // without touching the cell, so a list may hold a light that does not reach it.
        inside = !(distance > range);
      }
      if (inside) index[base + filled++] = l;
    }
  }
  ClusterUpdateBuffer(rs, &index_buffer_, *index_data_);
}

}  // namespace vitrel
