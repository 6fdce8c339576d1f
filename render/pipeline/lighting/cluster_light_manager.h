// The clustered light manager of a frame context: assigns the view's point
// and spot lights to a grid of view-space clusters so that lit shaders loop
// over the few lights of a fragment's cluster.
//
// On the logic thread the frame context hands it the lights the light grid
// collected and the camera's projection values (ClearLights, SetLights,
// SetFrame, Publish). On the render thread Prepare uploads one 80-byte record
// per light into the light buffer ("GlobalLightsInfo"), the 88-byte cluster
// parameter block ("ClusterInfo"), and fills the light index list
// ("LightIndexForCluster") with the light-culling compute pass, or on the
// CPU where compute is off. Uploads and culling run only when something
// changed. GPU resources are held only while clustered lighting is on.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"
#include "render/math/math.h"

namespace vitrel {

class Camera;
class LightObj;
class PipelineContext;
class RenderParameter;
class RenderSystem;
class StorageBuffer;

// Cluster grid and list sizes.
inline constexpr int32_t kClusterColumns = 100;
inline constexpr int32_t kClusterRows = 100;
inline constexpr int32_t kClusterSlices = 1;
inline constexpr int32_t kClusterMaxSlices = 9;  // ten depth boundaries
inline constexpr int32_t kClusterLightsPerCluster = 20;
inline constexpr int32_t kClusterCount = 10000;
// Entry of the index list after a cluster's last light (and of unused ones).
inline constexpr int32_t kClusterNoLight = -1;

// Element sizes of the three data blocks.
inline constexpr uint32_t kClusterLightStride = 80;
inline constexpr uint32_t kClusterParameterSize = 88;
inline constexpr uint32_t kClusterIndexSize = 4;
// Floats of one CPU cluster record: column, row, slice, six planes.
inline constexpr int32_t kClusterRecordFloats = 27;

// The light buffer shrinks only when it holds more than this many lights,
// has been at least a third too large (capacity x ratio > needed) and has
// stayed so for more than the delay.
inline constexpr int32_t kClusterShrinkFloor = 20;
inline constexpr float kClusterOversizeRatio = 0.666f;
inline constexpr int64_t kClusterShrinkDelayMs = 5;
inline constexpr int64_t kClusterNotOversize = -1;

// Change thresholds of the frame record.
inline constexpr float kClusterProjectionEpsilon = 0.001f;
inline constexpr float kClusterOffsetEpsilon = 1e-8f;
inline constexpr double kClusterOriginEpsilon = 1e-8;

// Byte offsets of the cluster parameter block.
inline constexpr uint32_t kClusterParamGrid = 0;         // 3 x i32
inline constexpr uint32_t kClusterParamSlices = 12;      // 10 x f32
inline constexpr uint32_t kClusterParamMaxLights = 52;   // i32
inline constexpr uint32_t kClusterParamLightCount = 56;  // i32
inline constexpr uint32_t kClusterParamTanHalfFov = 60;  // f32, then x aspect
inline constexpr uint32_t kClusterParamNearFar = 68;     // 2 x f32
inline constexpr uint32_t kClusterParamCentre = 80;      // 2 x f32

// Camera values of one frame, logic -> render.
struct ClusterFrameRecord {
  float fov = 0.0f;  // vertical, radians
  float aspect = 0.0f;
  float near_distance = 0.0f;
  float far_distance = 0.0f;
  float offset[2] = {0.0f, 0.0f};  // projection-centre offsets
  double origin[3] = {0.0, 0.0, 0.0};
  Matrix4x4f view = Matrix4x4f::Identity();
  uint8_t changed = 0;
  uint8_t enabled = 0;
};

// CPU copy of a GPU buffer: `capacity` elements of a fixed size in a block
// of (capacity x size rounded down to 16) + 16 bytes, zero-filled.
class ClusterBufferData {
 public:
  explicit ClusterBufferData(uint32_t element_size) : element_size_(element_size) {}

  // Count 0, capacity n, a fresh block (the previous one is freed).
  void Init(int32_t n);

  int32_t count = 0;
  int32_t Capacity() const { return capacity_; }
  int32_t AllocatedBytes() const { return allocated_; }
  uint32_t UsedBytes() const { return static_cast<uint32_t>(capacity_) * element_size_; }
  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }

 private:
  uint32_t element_size_;
  int32_t capacity_ = 0;
  int32_t allocated_ = 0;
  std::unique_ptr<uint8_t[]> data_;
};

class ClusterLightManager {
 public:
  ClusterLightManager();
  ~ClusterLightManager();
  ClusterLightManager(const ClusterLightManager&) = delete;
  ClusterLightManager& operator=(const ClusterLightManager&) = delete;

  // --- logic thread ---
  void ClearLights();
  // Appends the eligible lights (visible point and spot lights in state 0)
  // to the write-side list; the light buffer holds exactly these, so the
  // compute and the CPU culls agree.
  void SetLights(const std::vector<SmartPtr<LightObj>>& lights);
  // The frame's camera (null: projection values 0), whether the lights
  // changed and whether clustered lighting is on.
  void SetFrameFromCamera(const Camera* camera, bool changed, bool enabled);
  void Publish();

  // --- render thread ---
  void Prepare(RenderParameter* parameter);
  bool CheckEnable(RenderParameter* parameter);

  // 1: cull with the compute pass, 0: on the CPU.
  void SetComputeCulling(bool on) { compute_culling_ = on ? 1 : 0; }
  bool IsComputeCulling() const { return compute_culling_ != 0; }
  // Wall clock (milliseconds) of the shrink delay; null: the system clock.
  void SetClock(int64_t (*clock_ms)()) { clock_ms_ = clock_ms; }

  // Render-thread state, for the light passes and tests.
  StorageBuffer* GetLightBuffer() const { return light_buffer_.Get(); }
  StorageBuffer* GetIndexBuffer() const { return index_buffer_.Get(); }
  StorageBuffer* GetParameterBuffer() const { return parameter_buffer_.Get(); }
  const ClusterBufferData* GetLightData() const { return light_data_.get(); }
  const ClusterBufferData* GetIndexData() const { return index_data_.get(); }
  const ClusterBufferData* GetParameterData() const { return parameter_data_.get(); }
  const std::vector<float>& GetClusterPlanes() const { return planes_; }
  const float* GetDepthSlices() const { return slices_; }
  int32_t GetLightCount() const { return light_count_; }
  int64_t GetOversizeSince() const { return oversize_since_; }
  bool IsEnabled() const { return enabled_ != 0; }
  int32_t GetLightsPerCluster() const { return lights_per_cluster_; }
  int32_t GetClusterCount() const { return cluster_count_; }
  // The render-side light list (the lights of the light buffer, in order).
  const std::vector<SmartPtr<LightObj>>& GetRenderLights() { return lights_.Render(); }

  // The steps of Prepare (exposed for tests and the benchmark).
  int32_t ResizeLightBuffer();
  void UploadLights(RenderSystem* rs);
  void ComputeDepthSlices();
  void UploadClusterParameters(RenderSystem* rs);
  // False when nothing was dispatched (no render system, buffers or pass).
  bool DispatchCulling(RenderSystem* rs);
  void BuildClusterPlanes();
  void CullOnCpu(RenderSystem* rs);

 private:
  void ReleaseResources();
  int64_t Now() const;

  uint8_t enabled_ = 0;
  FrameBuffers<std::vector<SmartPtr<LightObj>>> lights_;
  std::unique_ptr<ClusterBufferData> light_data_;
  SmartPtr<StorageBuffer> light_buffer_;
  int32_t light_count_ = 0;
  FrameBuffers<ClusterFrameRecord> frames_;
  SmartPtr<StorageBuffer> index_buffer_;
  std::unique_ptr<ClusterBufferData> index_data_;
  SmartPtr<StorageBuffer> parameter_buffer_;
  std::unique_ptr<ClusterBufferData> parameter_data_;
  std::vector<float> planes_;
  int32_t clusters_x_ = kClusterColumns;
  int32_t clusters_y_ = kClusterRows;
  int32_t slices_z_ = kClusterSlices;
  int32_t lights_per_cluster_ = kClusterLightsPerCluster;
  int32_t cluster_count_ = kClusterCount;
  uint8_t compute_culling_ = 1;
  float slices_[kClusterMaxSlices + 1] = {};
  ClusterFrameRecord last_;
  int64_t oversize_since_ = kClusterNotOversize;
  int64_t (*clock_ms_)() = nullptr;
};

}  // namespace vitrel
