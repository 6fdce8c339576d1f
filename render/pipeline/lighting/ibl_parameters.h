// Image-based lighting of a view: the environment rotation, the ambient
// contribution, the mip count, nine spherical-harmonics coefficients and an
// optional set of per-channel coefficients, uploaded as the pipeline blocks
// "PipelineIBL", "PipelineSHParams" and "PipelineThreeChannelSHParams" that
// lit techniques read.
//
// Logic thread: the light-style reader uses the setters (current values
// only); the registry publishes every object through a three-slot hand-off
// once per frame. Render thread: the registry prepares (acquires and
// uploads) every object; the buffer getters are for binding. The registry's
// mutex guards its list against the two frame steps; an object that only the
// registry still holds is dropped at the next publish.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"
#include "render/math/math.h"
#include "render/pipeline/pipeline_blocks.h"

namespace vitrel {

class RenderParameter;
class Texture;
class UniformBuffer;

inline constexpr int32_t kIblShCoefficients = 9;
inline constexpr int32_t kIblShChannels = 3;

// The coefficients every object starts with (and returns to on reset).
extern const float kDefaultIblSh[kIblShCoefficients];

// The render resources an object holds for its producer (the map's render
// settings): the primary and the secondary texture pair (first and second
// texture each) and the default texture. Logic thread only; nothing of the
// pipeline reads them.
inline constexpr size_t kIblResourceSlots = 5;
inline constexpr size_t kIblSlotPrimaryFirst = 0;
inline constexpr size_t kIblSlotPrimarySecond = 1;
inline constexpr size_t kIblSlotSecondaryFirst = 2;
inline constexpr size_t kIblSlotSecondarySecond = 3;
inline constexpr size_t kIblSlotDefault = 4;

struct IblShValues {
  float ambient_contribution = 1.0f;
  int32_t mip_count = 0;
  Matrix4x4f rotation = Matrix4x4f::Identity();
  float sh[kIblShCoefficients];
  uint8_t three_channel_pending = 0;
  float three_channel[kIblShCoefficients * kIblShChannels];
  IblShValues();
};

class IblShParameters : public RefCounted {
 public:
  IblShParameters();
  ~IblShParameters() override;

  // Logic thread: the current values.
  void SetRotation(const float matrix[16]);
  void SetShCoefficients(const float values[kIblShCoefficients]);
  void ResetShCoefficients();
  void SetAmbientContribution(float value) { values_.ambient_contribution = value; }
  void SetMipCount(int32_t count) { values_.mip_count = count; }
  // A resource slot (kIblSlot*; others are ignored / answer null).
  void SetResource(size_t slot, RefCounted* resource);
  RefCounted* GetResource(size_t slot) const;
  // Marks the per-channel coefficients for upload (their producer's call).
  void SetThreeChannelCoefficients(const float values[kIblShCoefficients * kIblShChannels]);
  IblShValues& Values() { return values_; }
  const IblShValues& GetValues() const { return values_; }
  // The cube maps the lit techniques sample for this light (null: the
  // frame's default cube map). Set before the object is handed to
  // renderers; the render thread only reads them.
  void SetCubeMaps(Texture* irradiance, Texture* radiance);
  Texture* GetIrradianceCube() const { return irradiance_.Get(); }
  Texture* GetRadianceCube() const { return radiance_.Get(); }

  // The frame steps (the registry calls them).
  void Publish();
  void Prepare(RenderParameter* parameter);

  // Render thread.
  float GetAmbientContribution() { return buffers_.Render().ambient_contribution; }
  const IblShValues& GetRenderValues() { return buffers_.Render(); }
  UniformBuffer* GetIblBuffer() const { return ibl_block_.GetBuffer(); }
  UniformBuffer* GetShBuffer() const { return sh_block_.GetBuffer(); }
  UniformBuffer* GetThreeChannelShBuffer() const { return three_channel_block_.GetBuffer(); }
  const BlockHolder& IblBlock() const { return ibl_block_; }
  // A published per-channel update the render thread has not uploaded yet.
  bool IsThreeChannelPending() const { return three_channel_published_.load() != 0; }
  const BlockHolder& ShBlock() const { return sh_block_; }

 private:
  IblShValues values_;
  SmartPtr<RefCounted> resources_[kIblResourceSlots];
  SmartPtr<Texture> irradiance_;
  SmartPtr<Texture> radiance_;
  FrameBuffers<IblShValues> buffers_;
  BlockHolder ibl_block_;
  BlockHolder sh_block_;
  BlockHolder three_channel_block_;
  // Set by Publish after the hand-off of a pending per-channel update,
  // taken by the Prepare that uploads it: an update stays pending across
  // publications the render thread has not consumed.
  std::atomic<uint8_t> three_channel_published_{0};
};

class IblShRegistry {
 public:
  IblShRegistry() = default;
  IblShRegistry(const IblShRegistry&) = delete;
  IblShRegistry& operator=(const IblShRegistry&) = delete;

  // A new listed object; the caller holds the returned reference.
  SmartPtr<IblShParameters> CreateDefault();
  // Lists an object made elsewhere (once; null and listed ones are
  // ignored), which is then published and prepared with the others while
  // someone else holds it.
  void Add(IblShParameters* object);
  // Logic thread: publishes every object someone else holds; drops the rest.
  void Publish();
  // Render thread.
  void Prepare(RenderParameter* parameter);
  size_t Size();

 private:
  qtk::Mutex lock_;
  std::vector<SmartPtr<IblShParameters>> objects_;
};

}  // namespace vitrel
