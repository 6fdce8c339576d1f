// Lights of a map view: directional lights (the sun; the main one casts the
// shadows), point lights and spot lights, the two containers that hold them
// (the light list and the spatial light grid), and the shadow-map result of
// the main directional light.
//
// Each light turns its world-space description into a 76-byte view-space
// record once per frame on the logic thread (UpdateRecord) and hands it to
// the render thread through a three-slot hand-off (PublishRecord /
// AcquireRecord), so the logic thread may change a light while the render
// thread draws the previous frame. The main directional light also uploads
// its record and its shadow values as the "PipelineDirectLight" and
// "PipelineDirectLightShadow" uniform blocks.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"
#include "render/math/math.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/system/technique.h"

namespace vitrel {

class Camera;
class LightGrid;
class PipelineContext;
struct PipelineSettings;
class RenderFrameBuffer;
class RenderTexture;
class RenderTextureStorage;
class Texture;
class UniformBuffer;
struct RenderDrawParameter;

// Light kinds.
inline constexpr int32_t kLightKindNone = 0;
inline constexpr int32_t kLightDirectional = 1;
inline constexpr int32_t kLightPoint = 2;
inline constexpr int32_t kLightSpot = 3;

// Light states.
inline constexpr int32_t kLightActive = 0;
inline constexpr int32_t kLightHidden = 1;
inline constexpr int32_t kLightRemoved = 2;

// Dirty bits of a light.
inline constexpr uint32_t kLightDirtyPosition = 0x1;
inline constexpr uint32_t kLightDirtyDirection = 0x2;
inline constexpr uint32_t kLightDirtyRange = 0x4;
inline constexpr uint32_t kLightDirtyColor = 0x10;

// Depth format of the shadow atlas (16-bit depth).
inline constexpr uint32_t kLightShadowDepthFormat = 10487827;

// Edge of an empty box (+FLT_MAX as a double).
inline constexpr double kLightBoxLimit = 3.4028234663852886e38;

// The per-frame GPU record of one light (view space). Its first 64 bytes
// are the "PipelineDirectLight" block data; the whole record is one entry
// of the clustered light buffer.
struct LightRecord {
  float position[3] = {0.0f, 0.0f, 0.5f};
  float inv_range = 1.0f;
  float direction[3] = {0.0f, 0.0f, -1.0f};
  float attenuation = 1.0f;
  float color[3] = {1.0f, 1.0f, 1.0f};
  float constant = 1.0f;  // pi once updated
  float angle_attenuation = 0.0f;
  float cone_cosine = 0.0f;
  float specular = 0.5f;
  float shadow_factor = 0.0f;
  int32_t layer_mask = 0;
  int32_t kind = 0;
  int32_t state = 0;
};
static_assert(sizeof(LightRecord) == 76, "light record is 19 words");

// Size of the "PipelineDirectLight" block data (the first 16 record words).
inline constexpr uint32_t kDirectLightBlockSize = 64;
// Valid area of the shadow atlas in shadow-map coordinates (x, y of the
// lower-left corner, width, height): the whole atlas.
inline constexpr float kLightShadowValidArea[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Size of the "PipelineDirectLightShadow" block data.
inline constexpr uint32_t kDirectLightShadowBlockSize = 336;

// The "PipelineDirectLightShadow" values as the main light fills them.
struct DirectLightShadowBlock {
  float light_clamp[4] = {0, 0, 0, 0};
  float shadow_color_contact[4] = {0, 0, 0, 0};
  float shadow_split_offsets[4] = {0, 0, 0, 0};
  float directional_shadow_pixel_size[2] = {0, 0};
  float pcss_param[4] = {0, 0, 0, 0};
  int32_t pssm_count = 0;
  int32_t use_pssm_blend = 0;
  float shadow_matrix[4][16] = {};
};
static_assert(sizeof(DirectLightShadowBlock) == kDirectLightShadowBlockSize, "shadow block is 336 bytes");

// The light camera of a casting sun's farthest cascade as the cascaded
// shadow stage placed it: where its depth range starts, relative to the
// view camera's local origin, its unit direction and the length of the
// depth range; `valid` is false until a stage has placed one.
struct ShadowLightCamera {
  double origin_offset[3] = {0.0, 0.0, 0.0};
  double direction[3] = {0.0, 0.0, -1.0};
  double depth_range = 1.0;
  bool valid = false;
};

// Shadow-map result of the main directional light: the depth atlas, its
// cascades and the screen-space shadow texture. Filled by the cascaded
// shadow stage, read by the lit passes.
class ShadowData : public RefCounted {
 public:
  ShadowData();
  ~ShadowData() override;

  // Cascade i (0-3): matrix = m1 * m2 * m3 * bias * rect (products formed
  // left to right), split distance z. An index above 3 stops the process.
  void SetCascade(int32_t i, const Matrix4x4f& m1, const Matrix4x4f& m2, const Matrix4x4f& m3, const float rect[4],
                  float z);
  // Last snapped light-space centre of cascade i; above 3 stops the process.
  double* CascadeRecord(int32_t i);

  void SetDepthTexture(RenderTexture* texture);
  RenderTexture* GetDepthTexture() const { return depth_texture_.Get(); }
  void SetShadowTexture(RenderTexture* texture);
  RenderTexture* GetShadowTexture() const { return shadow_texture_.Get(); }
  void SetFrameBuffer(RenderFrameBuffer* frame_buffer);
  RenderFrameBuffer* GetFrameBuffer() const { return frame_buffer_.Get(); }
  void SetShadowColor(const float color[4]);
  const float* GetShadowColor() const { return shadow_color_; }
  // Accepts 1, 2 or 4 cascades; any other count is refused (false) and the
  // stored count stays.
  bool SetCascadeCount(int32_t count);
  int32_t GetCascadeCount() const { return cascade_count_; }
  void SetMapSize(float width, float height) {
    map_size_[0] = width;
    map_size_[1] = height;
  }
  const float* GetMapSize() const { return map_size_; }
  const float* GetSplits() const { return splits_; }
  const Matrix4x4f& GetMatrix(int32_t i) const { return matrices_[i & 3]; }

 private:
  SmartPtr<RenderTexture> depth_texture_;
  float map_size_[2] = {0.0f, 0.0f};
  int32_t cascade_count_ = 1;
  float splits_[4] = {0, 0, 0, 0};
  Matrix4x4f matrices_[4];
  double cascades_[4][3] = {};
  SmartPtr<RenderTexture> shadow_texture_;
  float shadow_color_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  SmartPtr<RenderFrameBuffer> frame_buffer_;
};

// A light. Point and spot lights are this class (kind 2 or 3); the
// directional light derives from it.
class LightObj : public RefCounted {
 public:
  // `kind`: 2 point, 3 spot (0 for the bare base).
  explicit LightObj(int32_t kind = kLightKindNone);
  ~LightObj() override;

  // Logic thread: fills the write-side record from the frame's camera (may
  // be null).
  virtual void UpdateRecord(const Camera* camera);
  // Logic thread: recomputes the box when needed and the squared distance
  // to the camera's reference point.
  virtual void UpdateBounds(const Camera* camera);
  // Logic thread: hands the write-side record to the render thread.
  virtual void PublishRecord();
  // Render thread: takes the newest published record.
  virtual void AcquireRecord(RenderDrawParameter* parameter);

  // The record update against a camera (UpdateRecord's work; null camera:
  // view transform left out, identity).
  void UpdateRecordWithCamera(const Camera* camera);

  // Setters (logic thread).
  void SetWorldPosition(double x, double y, double z);
  const double* GetWorldPosition() const { return position_; }
  void SetRange(float range);
  void SetDirection(float x, float y, float z);
  void SetColor(float r, float g, float b);
  void SetIntensity(float intensity);
  void SetAttenuation(float attenuation) { attenuation_ = attenuation; }
  void SetSpecular(float specular) { specular_ = specular; }
  void SetAngleAttenuation(float value) { angle_attenuation_ = value; }
  // Degrees.
  void SetConeAngle(float angle);

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  int32_t GetKind() const { return kind_; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  int32_t GetViewSpace() const { return view_space_; }
  void SetViewSpace(int32_t flag) { view_space_ = flag; }
  int32_t GetLayerMask() const { return layer_mask_; }
  void SetLayerMask(int32_t mask) { layer_mask_ = mask; }
  uint8_t IsVisible() const { return visible_; }
  void SetVisible(uint8_t visible) { visible_ = visible; }
  uint8_t IsEnabled() const { return enabled_; }
  void SetEnabled(uint8_t enabled) { enabled_ = enabled; }
  // Set for a light whose description is given in world coordinates.
  void SetWorldFlag(bool on) { world_flag_ = on ? 1 : 0; }
  bool GetWorldFlag() const { return world_flag_ != 0; }
  void SetShadowFactor(float factor) { shadow_factor_ = factor; }
  float GetShadowFactor() const { return shadow_factor_; }
  // The four values the map's runtime state gives the light (zoom-ranged
  // light table entries; zero until set), handed over by the context's
  // layout. They are the map's record of the light and no pass uniform:
  // the lit passes take the light's colour, direction and shadow values
  // (the shadow data's colour), none of which these values stand for.
  void SetValues(const float values[4]) {
    for (int i = 0; i < 4; ++i) values_[i] = values[i];
  }
  const float* GetValues() const { return values_; }
  uint32_t GetDirty() const { return dirty_; }
  double GetCameraDistance() const { return camera_distance_; }
  const AABBox3d& GetBounds() const { return bounds_; }
  float GetInvRange() const { return inv_range_; }
  float GetConeCosine() const { return cone_cosine_; }
  const float* GetDirection() const { return direction_; }
  const float* GetColor() const { return color_; }

  // Record slots: write side (logic thread) and render side (render thread).
  LightRecord& WriteRecord() { return records_.Write(); }
  LightRecord& RenderRecord() { return records_.Render(); }

  // Grid the light is filed in (set by a list with a grid).
  LightGrid* GetGrid() const { return grid_; }
  void SetGrid(LightGrid* grid) { grid_ = grid; }

 protected:
  int32_t id_ = -1;
  double camera_distance_ = 0.0;
  int32_t kind_;
  int32_t state_ = kLightActive;
  AABBox3d bounds_;
  uint8_t visible_ = 0;
  uint8_t enabled_ = 1;
  uint32_t dirty_ = 0;
  double position_[3] = {0.0, 0.0, 0.0};
  float direction_[3] = {0.0f, 0.0f, 1.0f};
  float color_[3] = {1.0f, 1.0f, 1.0f};
  float angle_attenuation_ = 0.0f;
  float cone_cosine_ = 0.0f;
  float specular_ = 0.5f;
  float shadow_factor_ = 0.0f;
  float inv_range_ = 1.0f;
  float attenuation_ = 1.0f;
  float intensity_ = 1.0f;
  float values_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t view_space_ = 0;
  int32_t layer_mask_ = -1;
  FrameBuffers<LightRecord> records_;
  LightGrid* grid_ = nullptr;
  uint8_t bounds_dirty_ = 1;
  uint8_t world_flag_ = 0;
};

// The directional light. The main one uploads the two directional-light
// blocks and owns the shadow data.
class DirectionalLightObj : public LightObj {
 public:
  explicit DirectionalLightObj(bool main);
  ~DirectionalLightObj() override;

  void PublishRecord() override;
  void AcquireRecord(RenderDrawParameter* parameter) override;

  // The shadow data, created on first use with an a x a depth atlas. With
  // `storage` (a frame target pool's, of that description) the atlas goes on
  // it; an atlas on other storage than asked for (the pipeline joined or
  // left a pool) is made again.
  ShadowData* GetOrCreateShadowData(int32_t size, RenderTextureStorage* storage = nullptr);
  ShadowData* GetShadowData() const { return shadow_data_.Get(); }
  void ReleaseShadowData();

  // Main light: the view-space direction and attenuation of the write-side
  // record (four floats) into `out`; false for other lights.
  bool GetMainDirection(float out[4]);

  void SetShadowColor(float r, float g, float b);
  const float* GetShadowColor() const { return shadow_color_; }
  void SetShadowType(int32_t type) { shadow_type_ = type; }
  int32_t GetShadowType() const { return shadow_type_; }
  bool IsMain() const { return main_ != 0; }

  DirectLightShadowBlock& WriteShadowBlock() { return shadow_blocks_.Write(); }
  DirectLightShadowBlock& RenderShadowBlock() { return shadow_blocks_.Render(); }
  // Render thread: the uploaded blocks (null before the first upload).
  UniformBuffer* GetDirectLightBuffer() const { return direct_block_.GetBuffer(); }
  UniformBuffer* GetShadowBuffer() const { return shadow_block_.GetBuffer(); }

 private:
  void FillShadowBlock();

  float shadow_color_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t shadow_type_ = 0;
  FrameBuffers<DirectLightShadowBlock> shadow_blocks_;
  uint8_t main_;
  SmartPtr<ShadowData> shadow_data_;
  BlockHolder direct_block_;
  BlockHolder shadow_block_;
};

// Lights in insertion order, with an optional lock and an optional grid.
class LightList {
 public:
  LightList(bool with_lock, LightGrid* grid);
  ~LightList();
  LightList(const LightList&) = delete;
  LightList& operator=(const LightList&) = delete;

  // False for null or a light whose id is already listed.
  bool Add(LightObj* light);
  // Sets the light's state to removed and drops it; false when not listed.
  bool Remove(LightObj* light);
  // A borrowed pointer to the first light with the id, or null.
  LightObj* FindById(int32_t id);
  void Clear();
  bool GetMainDirection(float out[4]);

  // Visits every light under the lock: visit(LightObj*).
  template <class Visit>
  void ForEach(Visit&& visit) {
    Lock();
    for (const SmartPtr<LightObj>& light : lights_) visit(light.Get());
    Unlock();
  }
  size_t Size();
  LightGrid* GetGrid() const { return grid_; }

 private:
  void Lock() {
    if (lock_) lock_->Lock();
  }
  void Unlock() {
    if (lock_) lock_->Unlock();
  }

  std::vector<SmartPtr<LightObj>> lights_;
  std::unique_ptr<qtk::Mutex> lock_;  // null without locking
  LightGrid* grid_;
};

// The next id for lights that map content creates (first value 1).
int32_t NextLightId();

// Spatial hash of point and spot lights by 5000-unit world cells.
class LightGrid {
 public:
  static constexpr int32_t kCellSize = 5000;

  LightGrid();
  ~LightGrid();
  LightGrid(const LightGrid&) = delete;
  LightGrid& operator=(const LightGrid&) = delete;

  static uint64_t CellKey(double x, double y);
  void Insert(uint64_t key, LightObj* light);
  void Erase(uint64_t key, LightObj* light);
  // Clears the changed flag and drops the lights of the last query.
  void ResetVisible();
  // Collects the active lights of the cells under the quad (four points,
  // x, y, z) that the frame flags of `frame_flags` admit, updating each
  // light's record with the frame's `camera` (may be null).
  void Query(const float quad[4][3], const Camera* camera, uint32_t frame_flags);

  // The lights of the last query (borrowed; valid until the next reset).
  const std::vector<SmartPtr<LightObj>>& GetCollected() const { return collected_; }
  bool IsChanged() const { return changed_ != 0; }
  const int32_t* GetRange() const { return range_; }
  // Number of lights filed under `key` (tests, diagnostics).
  size_t CountAt(uint64_t key);

 private:
  std::unordered_map<uint64_t, std::vector<SmartPtr<LightObj>>> cells_;
  qtk::Mutex lock_;
  int32_t range_[4] = {0, 0, 0, 0};
  void QueryCell(uint64_t key, const Camera* camera, uint32_t frame_flags);

  std::vector<SmartPtr<LightObj>> collected_;
  std::vector<uint64_t> keys_;
  uint8_t changed_ = 1;
};

}  // namespace vitrel
