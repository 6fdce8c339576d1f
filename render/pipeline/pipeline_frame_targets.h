// The render targets of a pipeline frame and the links between stages.
//
// Each frame, after the pipeline has decided which stages run, the frame
// targets size and create the textures and frame buffers of the frame
// (depth-normal, occlusion, fog, scene colour and the post chain's
// ping-pong colours) and fill the frame slots that the stages read. Stages
// keep the addresses of the slots, so a value stored later is seen by all
// of them. On frames whose enabling changed, Link decides which slot each
// stage reads and which it writes, so that the post-effect stages form one
// chain ending in the bound target.
//
// Everything here runs on the logic thread; the textures and frame buffers
// create their GPU objects on the render thread when they are first bound.
#pragma once

#include <stdint.h>

#include <optional>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/pipeline/frame_target_pool.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_system.h"

namespace vitrel {

class MemoryTable;

// What a stage binds as its render target. Every member is the address of a
// frame slot (null where the stage has none), so the description always
// names the current textures.
struct PassTargetDesc {
  static constexpr int32_t kColorCount = 10;

  const FrameBufferSlot* frame_buffer = nullptr;
  const TextureSlot* colors[kColorCount] = {};
  const ClearColorSlot* clear_colors[kColorCount] = {};
  const Viewport* viewport = nullptr;
  // The frame's pass record (scene and late-pass targets only).
  SmartPtr<PassRecord> pass_record;

  // The values behind the slots (null, or opaque black for a clear colour).
  RenderFrameBuffer* GetFrameBuffer() const { return frame_buffer != nullptr ? frame_buffer->Get() : nullptr; }
  RenderTexture* GetColor(int32_t i) const {
    return i >= 0 && i < kColorCount && colors[i] != nullptr ? colors[i]->Get() : nullptr;
  }
  Vector4f GetClearColor(int32_t i) const;
  Viewport GetViewport() const { return viewport != nullptr ? *viewport : Viewport(); }
};

// Stage ids of the pipeline graph.
enum PipelineStageId : int32_t {
  kStageDepthNormal = 1003,
  kStageOcclusion = 1004,
  kStageOcclusionBlur = 1005,
  kStageShadow = 1006,
  kStageScreenShadow = 1007,
  kStageReflection = 1008,
  kStageFog = 1009,
  kStageMainScene = 3001,
  kStageColorGrading = 3002,
  kStageDepthOfField = 3003,
  kStageBloom = 3004,
  kStageComposite = 3005,
  kStageRaindrop = 3006,
  kStageFxaa = 3007,
  kStageUpscale = 3008,
  kStageSharpen = 3009,
  kStageLateScene = 3010,
  kStageFinalCopy = 3011,
};

// Frame flag bits read here.
inline constexpr uint32_t kFrameFlagDepthNormal = 0x10;
inline constexpr uint32_t kFrameFlagDepthNormal2 = 0x8000;

// What the frame targets read of the frame: the camera, the settings and
// which stages are enabled.
struct FrameTargetInputs {
  // Camera.
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 1;
  int16_t height = 1;
  float min_depth = 0.0f;
  float max_depth = 1.0f;
  int16_t surface_height = 1;
  // Settings.
  Vector4f clear_color{0.95f, 0.95f, 0.95f, 1.0f};
  uint32_t frame_flags = 0xFFFFFFFFu;
  float render_scale = 1.0f;
  uint32_t top_left_origin = 0;
  uint8_t depth_format = 0;
  uint8_t multisample = 0;
  uint8_t quad_clear = 0;
  uint8_t overlay_clear = 0;
  uint8_t overlay_offscreen = 0;
  uint8_t renderer_feature_switch = 1;
  uint8_t post_effects_possible = 0;
  bool hdr = false;
  bool custom_bloom = false;
  float occlusion_scale = 1.0f;  // the occlusion settings' resolution scale
  int32_t occlusion_algorithm = 0;
  float reflection_scale = 1.0f;
  // Enabling.
  bool post_stage = false;
  bool depth_normal = false;    // 1003
  bool occlusion = false;       // 1004
  bool occlusion_blur = false;  // 1005
  bool reflection = false;      // 1008
  bool fog = false;             // 1009
  bool bloom = false;
  bool composite = false;
  bool depth_of_field = false;
  bool raindrop = false;
  float raindrop_p2 = 0.0f;
  bool fxaa = false;
  bool upscale = false;  // FSR1 upscaling
  bool sharpen = false;  // FSR1 sharpening
  float upscale_render_scale = 1.0f;
  int32_t target_pass_count = 0;
  int32_t final_stage = 0;  // the final stage found by enabling
  bool late_list_nonempty = false;
  // Something drawn in the scene or after it samples the depth-normal
  // texture (a renderer of the scene or late lists asking for the pre-pass
  // inputs, or a target pass, which may read the pre-pass output).
  bool depth_normal_read_in_scene = false;
  // The frame context's white texture and the reflection record's texture
  // (may be null).
  Texture* white_texture = nullptr;
  RenderTexture* reflection_texture = nullptr;
  // The frame's pass record (may be null).
  PassRecord* pass_record = nullptr;
};

// A kind-2 custom pass as linking sees it.
struct CustomPassLinkInput {
  int32_t stage_id = 0;
  bool wants_target = false;
};

// The links of one stage: what it reads and where it writes (null output:
// the currently bound target).
struct StageLink {
  int32_t stage_id = 0;
  const TextureSlot* input = nullptr;
  const TextureSlot* output = nullptr;
  // Stage-specific extra inputs (custom bloom source, bloom skip byte,
  // depth texture...).
  const void* extra[3] = {nullptr, nullptr, nullptr};
};

class PipelineFrameTargets {
 public:
  PipelineFrameTargets();
  ~PipelineFrameTargets();
  PipelineFrameTargets(const PipelineFrameTargets&) = delete;
  PipelineFrameTargets& operator=(const PipelineFrameTargets&) = delete;

  // Sizes and creates the frame's targets and fills the slots. `rebuild` is
  // the settings' rebuild flag: read, and cleared when it was used.
  void Update(const FrameTargetInputs& in, uint8_t* rebuild);

  // Uses the target pool of the render system the pipeline draws through
  // (null: none), leaving the one it used. While another pipeline uses the
  // pool too, or always on the pool of a share group, the per-frame targets
  // (pre-pass colours, occlusion, fog, the shared depth and stencil, the
  // post chain's second colour without mip levels) are made on its
  // storages, each pipeline keeping texture objects of its own; alone on a
  // render system's own pool, a pipeline keeps storage of its own. Called
  // where the pipeline's render system is set.
  void UsePoolOf(RenderSystem* render_system);
  FrameTargetPool* GetPool() const { return pool_.Get(); }

  // The storage a stage's own per-frame target goes on this frame: the
  // pool's storage of `role` for a single-level `w` x `h` texture while the
  // frame's targets are on the pool (taken again only when the description
  // changes), else null (the stage keeps a texture of its own). For the
  // shadow atlas and the screen-space shadow, which their stages draw anew
  // each frame before the scene pass reads them. A size of 0 lets go of the
  // role's storage (a stage that draws nothing). Logic thread, after Update.
  RenderTextureStorage* StageStorage(FrameTargetRole role, uint32_t format, int32_t w, int32_t h, uint32_t usage);

  // Links the enabled stages (frames whose enabling changed). Results in
  // GetLinks / FindLink and in the late-pass and final-copy fields.
  void Link(const FrameTargetInputs& in, const CustomPassLinkInput* passes, size_t pass_count);
  const std::vector<StageLink>& GetLinks() const { return links_; }
  const StageLink* FindLink(int32_t stage_id) const;

  // Slots.
  const ClearColorSlot* ClearColor() const { return &clear_color_; }
  const Viewport* ScreenViewport() const { return &screen_viewport_; }
  const Viewport* FullViewport() const { return &full_viewport_; }
  const GpuTextureSlot* WhiteTexture() const { return &white_texture_; }
  const FrameBufferSlot* DepthNormalFrameBuffer() const { return &depth_normal_fb_; }
  const FrameBufferSlot* PostFrameBuffer() const { return &post_fb_; }
  const std::optional<float>* UpscaleFactor() const { return &upscale_factor_; }
  const Viewport* InternalViewportAtOrigin() const { return &internal_viewport_origin_; }
  const Viewport* InternalViewport() const { return &internal_viewport_; }
  const uint8_t* QuadClear() const { return &quad_clear_; }
  const TextureSlot* DepthNormalTexture() const { return &depth_normal_; }
  const TextureSlot* DepthNormalTexture2() const { return &depth_normal2_; }
  const TextureSlot* OcclusionTexture() const { return &occlusion_; }
  const FrameBufferSlot* OcclusionFrameBuffer() const { return &occlusion_fb_; }
  const FrameBufferSlot* OcclusionBlurFrameBuffer() const { return &occlusion_blur_fb_; }
  const Viewport* OcclusionViewport() const { return &occlusion_viewport_; }
  const Viewport* ReflectionViewport() const { return &reflection_viewport_; }
  const TextureSlot* FogTexture() const { return &fog_; }
  const FrameBufferSlot* FogFrameBuffer() const { return &fog_fb_; }
  const TextureSlot* SceneColor() const { return &scene_color_; }
  const TextureSlot* CustomBloomSource() const { return &custom_bloom_; }
  const FrameBufferSlot* SceneFrameBuffer() const { return &scene_fb_; }
  const Viewport* SceneViewportAtOrigin() const { return &scene_viewport_origin_; }
  const Viewport* SceneViewport() const { return &scene_viewport_; }
  const TextureSlot* SecondColor() const { return &second_color_; }
  // The depth and stencil storage the pre-pass and the scene pass share
  // (empty when each frame buffer keeps its own).
  const TextureSlot* SharedDepthStencil() const { return &shared_depth_stencil_; }
  const uint8_t* BloomSkip() const { return &bloom_skip_; }
  const uint8_t* PostEffectsPossible() const { return &post_possible_; }

  const PassTargetDesc& DepthNormalTargets() const { return depth_normal_targets_; }
  const PassTargetDesc& OcclusionTargets() const { return occlusion_targets_; }
  const PassTargetDesc& OcclusionBlurTargets() const { return occlusion_blur_targets_; }
  const PassTargetDesc& FogTargets() const { return fog_targets_; }
  const PassTargetDesc& SceneTargets() const { return scene_targets_; }
  const PassTargetDesc& LatePassTargets() const { return late_targets_; }

  // Logic thread: one row per texture the frame's slots hold ("pipeline
  // scene colour", "pipeline fog", ...), of its width x height x bytes per
  // pixel of its format (x 4/3 with mip levels): the storage its first bind
  // creates. These are detail rows: the render system's "gpu textures" row
  // counts the same bytes. Empty slots add no row, and of textures taking
  // turns on one storage only the first. Then an entries row
  // "pipeline frame buffers" of the frame
  // buffers held (their own depth and stencil storage is made at their
  // first bind and counted by the render system).
  void AddRows(MemoryTable* table) const;

  // Late scene pass and final copy links of the last Link.
  const TextureSlot* LateInput() const { return late_input_; }
  const TextureSlot* LateTarget() const { return late_target_; }
  const TextureSlot* CopySource() const { return copy_source_; }
  bool IsPairUsed() const { return pair_used_; }

 private:
  // The next ping-pong entry for `stage_id`, or null when it is the final
  // stage.
  const TextureSlot* Next(int32_t stage_id);
  void EnsureSecondColor();
  // The steps of Update, in its order.
  void UpdateDepthNormalTargets(const FrameTargetInputs& in, int32_t internal_w, int32_t internal_h,
                                RenderTextureStorage* pooled);
  void UpdateOcclusionTargets(const FrameTargetInputs& in);
  void UpdateFogTargets(const FrameTargetInputs& in, int32_t internal_w, int32_t internal_h);
  void UpdateSceneTargets(const FrameTargetInputs& in, int32_t flipped_y, int32_t depth_mode, uint8_t* rebuild,
                          RenderTextureStorage* pooled);
  void UpdateLateTargets(const FrameTargetInputs& in);
  void UpdateSceneColors(const FrameTargetInputs& in, RenderTextureStorage* pooled);
  // The pre-pass and the scene pass draw one after the other and each clears
  // its depth and stencil first, so where both frame buffers are
  // single-sampled and of one size they take turns on one depth-stencil
  // texture instead of a renderbuffer each.
  void UpdateSharedDepthStencil(const FrameTargetInputs& in);
  // The storage of the pooled pair, (re)made for a `w` x `h` RGBA8 texture
  // when `pool`, else dropped; null when not pooling.
  RenderTextureStorage* UpdatePooledColor(bool pool, int32_t w, int32_t h);

  void AddLink(int32_t stage_id, const TextureSlot* input, const TextureSlot* output, const void* e0 = nullptr,
               const void* e1 = nullptr, const void* e2 = nullptr);

  // Frame slots.
  ClearColorSlot clear_color_;
  Viewport screen_viewport_;
  Viewport full_viewport_;
  GpuTextureSlot white_texture_;
  FrameBufferSlot depth_normal_fb_;
  FrameBufferSlot post_fb_;
  std::optional<float> upscale_factor_;
  Viewport internal_viewport_origin_;
  Viewport internal_viewport_;
  ClearColorSlot opaque_black_;
  uint8_t quad_clear_ = 0;
  TextureSlot depth_normal_;
  TextureSlot depth_normal2_;
  TextureSlot occlusion_;
  FrameBufferSlot occlusion_fb_;
  FrameBufferSlot occlusion_blur_fb_;
  Viewport occlusion_viewport_;
  Viewport reflection_viewport_;
  TextureSlot fog_;
  FrameBufferSlot fog_fb_;
  TextureSlot scene_color_;
  TextureSlot custom_bloom_;
  FrameBufferSlot scene_fb_;
  ClearColorSlot opaque_black2_;
  Viewport scene_viewport_origin_;
  Viewport scene_viewport_;
  TextureSlot second_color_;
  TextureSlot shared_depth_stencil_;
  // The storage the depth-normal texture and the scene colour take turns on
  // (null when each has its own).
  SmartPtr<RenderTextureStorage> pooled_color_;
  // The render system's pool, and whether this frame's targets are on it;
  // the pool's storages of the targets besides the pair.
  SmartPtr<FrameTargetPool> pool_;
  bool pool_active_ = false;
  // The pool changed since the last Update: the storages held of the old
  // one are let go there.
  bool pool_changed_ = false;
  SmartPtr<RenderTextureStorage> pool_pre_pass_;
  SmartPtr<RenderTextureStorage> pool_second_;
  SmartPtr<RenderTextureStorage> pool_occlusion_;
  SmartPtr<RenderTextureStorage> pool_fog_;
  SmartPtr<RenderTextureStorage> pool_depth_stencil_;
  SmartPtr<RenderTextureStorage> pool_second_color_;
  SmartPtr<RenderTextureStorage> pool_shadow_atlas_;
  SmartPtr<RenderTextureStorage> pool_screen_shadow_;
  uint8_t bloom_skip_ = 0;
  uint8_t post_possible_ = 0;

  PassTargetDesc depth_normal_targets_;
  PassTargetDesc occlusion_targets_;
  PassTargetDesc occlusion_blur_targets_;
  PassTargetDesc fog_targets_;
  PassTargetDesc scene_targets_;
  PassTargetDesc late_targets_;

  // Remembered scene colour state.
  bool last_hdr_ = false;
  bool last_mip_ = false;
  int32_t last_width_ = -1;
  int32_t last_height_ = -1;
  SamplerDesc scene_sampler_;
  int16_t camera_width_ = 0;
  int16_t camera_height_ = 0;

  // Linking.
  std::vector<StageLink> links_;
  int32_t pair_count_ = 0;
  bool pair_used_ = false;
  int32_t final_stage_ = 0;
  const TextureSlot* late_input_ = nullptr;
  const TextureSlot* late_target_ = nullptr;
  const TextureSlot* copy_source_ = nullptr;
};

}  // namespace vitrel
