// Pipeline uniform blocks: the scene-wide blocks ("PipelineVPMatrix",
// "PipelineViewport", ...) that techniques read, their process-wide ids,
// the member layouts the pipeline fills, the block holder that uploads one
// block, and the double-sided parameter objects through which logic-thread
// code sets block values that the render thread uploads.
//
// Member offsets are positions in the pipeline's own, tightly packed data
// block; the render system places each member where the shader's std140
// layout (registered by the technique libraries under the same id) wants it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"
#include "render/system/technique.h"

namespace vitrel {

class RenderSystem;
class UniformBuffer;
struct RenderDrawParameter;

// Description of a pipeline block: id, data size, members.
using ParameterBlockDesc = UniformBlockDesc;

// The pipeline blocks with ids of their own, in the order their ids are
// allocated at start-up.
enum PipelineBlock : int32_t {
  kPipelineBlockVPMatrix = 0,
  kPipelineBlockViewport = 1,
  kPipelineBlockDepthMapParam = 2,
  kPipelineBlockEnvParam = 3,
  kPipelineBlockDirectLight = 4,
  kPipelineBlockIBL = 5,
  kPipelineBlockSHParams = 6,
  kPipelineBlockThreeChannelSHParams = 7,
  kPipelineBlockColorAdjustment = 8,
  kPipelineBlockCount = 9,
};

// The 64-bit id of a block (allocated once, in the order above, by this
// module's static initialiser or the first call, whichever comes first);
// ParameterBlockDesc::kInvalidId for a value out of range.
uint64_t GetPipelineBlockId(PipelineBlock block);
// The block's name as the shaders declare it ("PipelineVPMatrix", ...); null
// out of range.
const char* GetPipelineBlockName(PipelineBlock block);

// Usage value the pipeline creates its block buffers with.
inline constexpr int32_t kPipelineBlockUsage = 10;

// --- data blocks (tightly packed, as the descriptions below) -----------------

struct VPMatrixBlockData {  // "PipelineVPMatrix", 256 bytes
  float projection_matrix[16];
  float inv_projection_matrix[16];
  float camera_inverse_matrix[16];  // the view matrix
  float camera_matrix[16];          // camera to world
};
static_assert(sizeof(VPMatrixBlockData) == 256, "VP block layout");

struct ViewportBlockData {  // "PipelineViewport", 24 bytes
  float viewport_size[2];
  float screen_pixel_size[2];
  float time;
  float opaque_prepass_threshold;
};
static_assert(sizeof(ViewportBlockData) == 24, "viewport block layout");

struct DepthMapBlockData {  // "PipelineDepthMapParam", 16 bytes
  float z_offset;
  float z_slope_scale;
  float shadow_dual_paraboloid_render_zfar;
  float shadow_dual_paraboloid_render_side;
};
static_assert(sizeof(DepthMapBlockData) == 16, "depth map block layout");

struct EnvParamBlockData {  // "PipelineEnvParam", 72 bytes
  float ambient_light_color[4];
  float bg_color[4];
  float ambient_energy[4];
  float bg_energy[4];
  float reflection_multiplier;
  float use_radiance_map;
};
static_assert(sizeof(EnvParamBlockData) == 72, "env block layout");

struct ColorAdjustmentBlockData {  // "PipelineColorAdjustment", 12 bytes
  float tone_mapping_exposure;
  float tone_mapping_white;
  int32_t tone_mapping_mode;
};
static_assert(sizeof(ColorAdjustmentBlockData) == 12, "colour adjustment block layout");

// --- descriptions -------------------------------------------------------------

ParameterBlockDesc MakeVPMatrixBlockDesc();
ParameterBlockDesc MakeViewportBlockDesc();
ParameterBlockDesc MakeDepthMapBlockDesc();
ParameterBlockDesc MakeEnvParamBlockDesc();
ParameterBlockDesc MakeColorAdjustmentBlockDesc();
ParameterBlockDesc MakeDirectLightBlockDesc();
ParameterBlockDesc MakeIBLBlockDesc();
ParameterBlockDesc MakeSHParamsBlockDesc();
ParameterBlockDesc MakeThreeChannelSHParamsBlockDesc();
// Blocks whose ids their owners hold.
ParameterBlockDesc MakeDirectLightShadowBlockDesc(uint64_t id);
ParameterBlockDesc MakeFogParamBlockDesc(uint64_t id);

// --- block holder -----------------------------------------------------------------

// One pipeline block: its description, its data and a lazily created uniform
// buffer. Render thread only after construction.
class BlockHolder {
 public:
  // `size` bytes of zeroed data (at least desc.size).
  explicit BlockHolder(const ParameterBlockDesc& desc, int32_t usage = kPipelineBlockUsage);
  ~BlockHolder();
  BlockHolder(const BlockHolder&) = delete;
  BlockHolder& operator=(const BlockHolder&) = delete;

  // Creates the buffer on first use (creation failure leaves it absent and
  // is retried next time), else updates it with the data.
  void Update(RenderSystem* render_system);
  // Releases the buffer.
  void Reset();

  const ParameterBlockDesc& GetDesc() const { return desc_; }
  uint8_t* GetData() { return data_.data(); }
  const uint8_t* GetData() const { return data_.data(); }
  size_t GetDataSize() const { return data_.size(); }
  UniformBuffer* GetBuffer() const { return buffer_.Get(); }

 private:
  ParameterBlockDesc desc_;
  std::vector<uint8_t> data_;
  SmartPtr<UniformBuffer> buffer_;
  int32_t usage_;
};

// --- double-sided parameter objects ---------------------------------------------

// Tone mapping values of a colour adjustment. Logic thread: setters and
// Commit; render thread: Upload and the buffer getters. Two buffers: the
// block as set and the same block with the exposure replaced by 1.0.
class ColorAdjustmentParam : public RefCounted {
 public:
  ColorAdjustmentParam();
  ~ColorAdjustmentParam() override;

  void SetExposure(float value);
  void SetWhite(float value);
  void SetMode(int32_t mode);
  const ColorAdjustmentBlockData& GetValues() const { return values_; }

  void Commit();
  void Upload(RenderDrawParameter* parameter);
  UniformBuffer* GetBuffer() const { return buffers_[0].Get(); }
  UniformBuffer* GetUnitExposureBuffer() const { return buffers_[1].Get(); }

 private:
  struct Record {
    ColorAdjustmentBlockData data{1.0f, 1.0f, 0};
    bool dirty = false;
  };
  ColorAdjustmentBlockData values_{1.0f, 1.0f, 0};
  bool dirty_ = true;
  FrameBuffers<Record> records_;
  ParameterBlockDesc desc_;
  SmartPtr<UniformBuffer> buffers_[2];
};

// The "PipelineEnvParam" values. Same threading as ColorAdjustmentParam; one
// buffer.
class EnvironmentParam : public RefCounted {
 public:
  EnvironmentParam();
  ~EnvironmentParam() override;

  void SetValues(const EnvParamBlockData& values);
  const EnvParamBlockData& GetValues() const { return values_; }

  void Commit();
  void Upload(RenderDrawParameter* parameter);
  UniformBuffer* GetBuffer() const { return buffer_.Get(); }

  static EnvParamBlockData DefaultValues();

 private:
  struct Record {
    EnvParamBlockData data = DefaultValues();
    bool dirty = false;
  };
  EnvParamBlockData values_;
  bool dirty_ = true;
  FrameBuffers<Record> records_;
  ParameterBlockDesc desc_;
  SmartPtr<UniformBuffer> buffer_;
};

// Registry of one kind of parameter object (one per kind in each pipeline
// frame context). CommitAll drops the objects nobody else holds any more.
template <class T>
class ParamRegistry {
 public:
  ParamRegistry() = default;
  ~ParamRegistry() = default;
  ParamRegistry(const ParamRegistry&) = delete;
  ParamRegistry& operator=(const ParamRegistry&) = delete;

  // A new object, listed; the caller holds it with the returned pointer.
  SmartPtr<T> Create() {
    SmartPtr<T> object = MakeSmart<T>();
    qtk::AutoLock lock(lock_);
    objects_.push_back(object);
    return object;
  }
  // Logic thread: commits every object held by someone else; releases and
  // removes the others.
  void CommitAll() {
    qtk::AutoLock lock(lock_);
    size_t kept = 0;
    for (SmartPtr<T>& object : objects_) {
      if (object->GetRefCount() == kRefCountBias) {
        object.Reset();  // only the registry held it
        continue;
      }
      object->Commit();
      objects_[kept++] = std::move(object);
    }
    objects_.resize(kept);
  }
  // Render thread.
  void UploadAll(RenderDrawParameter* parameter) {
    qtk::AutoLock lock(lock_);
    for (const SmartPtr<T>& object : objects_) object->Upload(parameter);
  }
  size_t Size() {
    qtk::AutoLock lock(lock_);
    return objects_.size();
  }

 private:
  qtk::Mutex lock_;
  std::vector<SmartPtr<T>> objects_;
};

// The environment registry keeps one object of its own; its buffer is that
// object's.
class EnvironmentParamRegistry : public ParamRegistry<EnvironmentParam> {
 public:
  EnvironmentParamRegistry();
  EnvironmentParam* GetOwn() const { return own_.Get(); }
  UniformBuffer* GetBuffer() const { return own_->GetBuffer(); }

 private:
  const SmartPtr<EnvironmentParam> own_;
};

using ColorAdjustmentParamRegistry = ParamRegistry<ColorAdjustmentParam>;

// --- distance fade ------------------------------------------------------------------

struct DistanceFadeRecord {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float first_switch = 0.0f;
  float direction[3] = {1.0f, 0.0f, 0.0f};
  float second_switch = 0.0f;
  float first_distances[4] = {300.0f, 600.0f, 1.0f, 0.1f};
  float second_distances[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t value = 0;
};

// Per-frame fade records: the logic thread adds and commits, the render
// thread acquires and reads by index.
class DistanceFadeList {
 public:
  DistanceFadeList();
  DistanceFadeList(const DistanceFadeList&) = delete;
  DistanceFadeList& operator=(const DistanceFadeList&) = delete;

  // Logic thread. `direction` is normalised (a zero direction stays zero).
  void Add(bool first_switch, bool second_switch, const float position[3], const float direction[3],
           const float first_distances[4], const float second_distances[4], int32_t value);
  // Publishes the written records and empties the new write vector.
  void Commit();
  // Render thread.
  void Acquire();
  // The record at `index` of the acquired vector, else the default record.
  const DistanceFadeRecord& Get(int32_t index);
  size_t GetCount();

 private:
  FrameBuffers<std::vector<DistanceFadeRecord>> records_;
  DistanceFadeRecord default_record_;
};

}  // namespace vitrel
