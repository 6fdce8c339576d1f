#include "render/pipeline/pipeline_frame_targets.h"

#include <algorithm>

#include "render/base/memory_table.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr int32_t kFrameTargetsOption = 10;

Viewport FrameTargetsViewport(int32_t x, int32_t y, int32_t w, int32_t h, float min_depth, float max_depth) {
  Viewport v;
  v.x = static_cast<int16_t>(x);
  v.y = static_cast<int16_t>(y);
  v.width = static_cast<int16_t>(w);
  v.height = static_cast<int16_t>(h);
  v.min_depth = min_depth;
  v.max_depth = max_depth;
  return v;
}

// Keeps `slot` holding a texture of the size, on `storage` when given (else
// on storage of its own), (re)creating it when absent, of another size or on
// other storage.
void FrameTargetsKeepTexture(TextureSlot* slot, uint32_t format, int32_t w, int32_t h, const SamplerDesc& sampler,
                             bool mip, RenderTextureStorage* storage = nullptr) {
  RenderTexture* held = slot->Get();
  if (held != nullptr && held->GetWidth() == w && held->GetHeight() == h && held->GetStorage() == storage) return;
  if (storage != nullptr) {
    *slot = MakeSmart<RenderTexture>(storage, sampler);
    return;
  }
  *slot = MakeSmart<RenderTexture>(false, format, static_cast<uint16_t>(w), static_cast<uint16_t>(h), sampler, mip,
                                   kRenderTextureUsageColor);
}

void FrameTargetsKeepFrameBuffer(FrameBufferSlot* slot, bool multisample, int32_t mode, int32_t mask) {
  if (!*slot) *slot = MakeSmart<RenderFrameBuffer>(multisample, mode, mask, kFrameTargetsOption);
}

void FrameTargetsClearDesc(PassTargetDesc* desc) {
  desc->frame_buffer = nullptr;
  for (int32_t i = 0; i < PassTargetDesc::kColorCount; ++i) {
    desc->colors[i] = nullptr;
    desc->clear_colors[i] = nullptr;
  }
  desc->viewport = nullptr;
  desc->pass_record = nullptr;
}

// Clears `desc` and gives it one frame buffer, viewport and colour slot,
// with its clear colour.
void FrameTargetsSetSingleColorDesc(PassTargetDesc* desc, const FrameBufferSlot* frame_buffer, const Viewport* viewport,
                                    const TextureSlot* color, const ClearColorSlot* clear_color) {
  FrameTargetsClearDesc(desc);
  desc->frame_buffer = frame_buffer;
  desc->viewport = viewport;
  desc->colors[0] = color;
  desc->clear_colors[0] = clear_color;
}

// The device pool's storage of `role` for a `w` x `h` texture, kept in
// `held` (taken again only when the description changes); null, and `held`
// let go, while the pipeline uses no device pool this frame (`pool` null).
RenderTextureStorage* FrameTargetsPoolStorage(FrameTargetPool* pool, SmartPtr<RenderTextureStorage>* held,
                                              FrameTargetRole role, uint32_t format, int32_t w, int32_t h,
                                              uint32_t usage) {
  if (pool == nullptr || w <= 0 || h <= 0) {
    *held = nullptr;
    return nullptr;
  }
  const RenderTextureStorage* storage = held->Get();
  if (storage == nullptr || storage->GetDesc().format != format || storage->GetDesc().width != w ||
      storage->GetDesc().height != h || storage->GetDesc().role != usage) {
    *held = pool->Take(role, format, static_cast<uint16_t>(w), static_cast<uint16_t>(h), usage);
  }
  return held->Get();
}

// A second colour of `w` x `h`: on the pool's storage (kept in `held`)
// when `pool` is given, else of its own (`held` let go). The second colour
// is written and read within the frame's post chain (or the late pass and
// the final copy), like the pre-pass targets; only one without mip levels
// goes on the pool.
SmartPtr<RenderTexture> FrameTargetsSecondColor(FrameTargetPool* pool, SmartPtr<RenderTextureStorage>* held, int32_t w,
                                                int32_t h, bool mip, const SamplerDesc& sampler) {
  RenderTextureStorage* storage = FrameTargetsPoolStorage(pool, held, kFrameTargetSecondColor, kGraphicsFormatRGBA8, w,
                                                          h, kRenderTextureUsageColor);
  if (storage != nullptr) return MakeSmart<RenderTexture>(storage, sampler);
  return SmartPtr<RenderTexture>::Adopt(new RenderTexture(false, kGraphicsFormatRGBA8, static_cast<uint16_t>(w),
                                                          static_cast<uint16_t>(h), sampler, mip,
                                                          kRenderTextureUsageColor));
}

// Whether `held` (none: yes) is where the frame wants it: on `pool_storage`
// when `pooled`, else on storage of its own.
bool FrameTargetsOnStorage(const RenderTexture* held, bool pooled, const RenderTextureStorage* pool_storage) {
  if (held == nullptr) return true;
  return pooled ? held->GetStorage() != nullptr && held->GetStorage() == pool_storage : held->GetStorage() == nullptr;
}

// Whether the scene colour takes turns with the depth-normal texture on one
// storage this frame: the pre-pass texture is read only by stages that run
// before the scene pass (occlusion, fog, screen-space shadow), the scene
// colour is first written by the scene pass and both are single-level RGBA8
// of one size.
bool FrameTargetsPoolsSceneColor(const FrameTargetInputs& in, int32_t internal_w, int32_t internal_h) {
  const bool depth_normal_on = in.depth_normal && (in.frame_flags & kFrameFlagDepthNormal) != 0;
  const bool scene_mip = in.raindrop && in.raindrop_p2 > 0.0f;
  // Depth of field and the target passes read the pre-pass texture after
  // the scene pass.
  return depth_normal_on && in.post_stage && in.target_pass_count == 0 && !in.depth_normal_read_in_scene &&
         !in.depth_of_field && !in.hdr && !scene_mip && in.width > 0 && in.height > 0 && internal_w == in.width &&
         internal_h == in.height;
}

}  // namespace

Vector4f PassTargetDesc::GetClearColor(int32_t i) const {
  if (i >= 0 && i < kColorCount && clear_colors[i] != nullptr && clear_colors[i]->has_value()) {
    return **clear_colors[i];
  }
  return Vector4f{0.0f, 0.0f, 0.0f, 1.0f};
}

PipelineFrameTargets::PipelineFrameTargets() {
  opaque_black_ = Vector4f{0.0f, 0.0f, 0.0f, 1.0f};
  opaque_black2_ = Vector4f{0.0f, 0.0f, 0.0f, 1.0f};
  links_.reserve(32);
}

PipelineFrameTargets::~PipelineFrameTargets() { UsePoolOf(nullptr); }

void PipelineFrameTargets::UsePoolOf(RenderSystem* render_system) {
  if (pool_ ? pool_->Serves(render_system) : render_system == nullptr) return;
  FrameTargetPool::Leave(pool_.Get());
  pool_ = FrameTargetPool::Join(render_system);
  // The old pool's storages are not kept: its other users may draw on
  // another thread. The next Update makes the targets on the new pool's
  // storages (or their own).
  pool_changed_ = true;
}

RenderTextureStorage* PipelineFrameTargets::StageStorage(FrameTargetRole role, uint32_t format, int32_t w, int32_t h,
                                                         uint32_t usage) {
  SmartPtr<RenderTextureStorage>* held = nullptr;
  if (role == kFrameTargetShadowAtlas) {
    held = &pool_shadow_atlas_;
  } else if (role == kFrameTargetScreenShadow) {
    held = &pool_screen_shadow_;
  } else {
    return nullptr;
  }
  return FrameTargetsPoolStorage(pool_active_ ? pool_.Get() : nullptr, held, role, format, w, h, usage);
}

void PipelineFrameTargets::Update(const FrameTargetInputs& in, uint8_t* rebuild) {
  const uint32_t flags = in.frame_flags;
  const bool target_pass = in.target_pass_count > 0;

  // Shared values.
  clear_color_ = in.clear_color;
  white_texture_ = in.white_texture;
  bloom_skip_ = in.renderer_feature_switch == 0 ? 1 : 0;
  post_possible_ = in.post_effects_possible;
  if (in.upscale) {
    upscale_factor_ = in.upscale_render_scale;
  } else {
    upscale_factor_.reset();
  }
  camera_width_ = in.width;
  camera_height_ = in.height;

  // Internal size: camera size x upscale factor, then x render scale, each
  // product truncated.
  int32_t internal_w = in.width;
  int32_t internal_h = in.height;
  if (upscale_factor_) {
    internal_w = static_cast<int32_t>(static_cast<float>(internal_w) * *upscale_factor_);
    internal_h = static_cast<int32_t>(static_cast<float>(internal_h) * *upscale_factor_);
  }
  internal_w = static_cast<int32_t>(static_cast<float>(internal_w) * in.render_scale);
  internal_h = static_cast<int32_t>(static_cast<float>(internal_h) * in.render_scale);

  // Depth-normal frame buffer.
  const bool depth_normal_on = in.depth_normal && (flags & kFrameFlagDepthNormal) != 0;
  const int32_t depth_mode = in.depth_format != 0 ? 0x204 : 0x202;
  if (in.reflection || depth_normal_on || target_pass) {
    FrameTargetsKeepFrameBuffer(&depth_normal_fb_, false, depth_mode, kKeepColor);
  } else {
    depth_normal_fb_ = nullptr;
  }

  // Viewports.
  const int32_t flipped_y = in.top_left_origin != 0 ? in.y : in.surface_height - (in.y + in.height);
  screen_viewport_ = FrameTargetsViewport(in.x, flipped_y, in.width, in.height, in.min_depth, in.max_depth);
  full_viewport_ = FrameTargetsViewport(0, 0, in.width, in.height, in.min_depth, in.max_depth);
  internal_viewport_ = FrameTargetsViewport(in.x, in.y, internal_w, internal_h, in.min_depth, in.max_depth);
  internal_viewport_origin_ = FrameTargetsViewport(0, 0, internal_w, internal_h, in.min_depth, in.max_depth);

  quad_clear_ = in.quad_clear;

  // Another pipeline drawing through the render system, or a pool of a
  // share group (whose devices come and go): the per-frame targets go on
  // the pool's storages. A pipeline alone on a share group's pool stays on
  // them, so a second map joining or a map going moves no target and makes
  // no second set while the first is still held.
  const bool active = pool_ && (pool_->Users() > 1 || pool_->GetShareGroup() != nullptr);
  if (active != pool_active_ || pool_changed_) {
    // Storages of the other kind (or pool) are not kept across the switch.
    pooled_color_ = nullptr;
    for (SmartPtr<RenderTextureStorage>* held :
         {&pool_pre_pass_, &pool_second_, &pool_occlusion_, &pool_fog_, &pool_depth_stencil_, &pool_second_color_,
          &pool_shadow_atlas_, &pool_screen_shadow_}) {
      *held = nullptr;
    }
    pool_active_ = active;
    pool_changed_ = false;
  }
  RenderTextureStorage* pooled =
      UpdatePooledColor(FrameTargetsPoolsSceneColor(in, internal_w, internal_h), in.width, in.height);
  // On the device pool the pre-pass colour is the pool's whether or not the
  // scene colour takes turns with it.
  RenderTextureStorage* pre_pass = pooled;
  if (pre_pass == nullptr && depth_normal_on) {
    pre_pass = FrameTargetsPoolStorage(pool_active_ ? pool_.Get() : nullptr, &pool_pre_pass_, kFrameTargetPrePassColor,
                                       kGraphicsFormatRGBA8, internal_w, internal_h, kRenderTextureUsageColor);
  } else {
    pool_pre_pass_ = nullptr;
  }
  UpdateDepthNormalTargets(in, internal_w, internal_h, pre_pass);
  UpdateOcclusionTargets(in);
  UpdateFogTargets(in, internal_w, internal_h);

  // Reflection viewport.
  if (in.reflection) {
    const float scale = in.reflection_scale < in.render_scale ? in.reflection_scale : in.render_scale;
    int32_t w = static_cast<int32_t>(static_cast<float>(in.width) * scale);
    int32_t h = static_cast<int32_t>(static_cast<float>(in.height) * scale);
    if (upscale_factor_) {
      w = static_cast<int32_t>(static_cast<float>(w) * *upscale_factor_);
      h = static_cast<int32_t>(static_cast<float>(h) * *upscale_factor_);
    }
    reflection_viewport_ = FrameTargetsViewport(0, 0, w, h, in.min_depth, in.max_depth);
  }

  UpdateSceneTargets(in, flipped_y, depth_mode, rebuild, pooled);
  UpdateLateTargets(in);
  UpdateSharedDepthStencil(in);
}

RenderTextureStorage* PipelineFrameTargets::UpdatePooledColor(bool pool, int32_t w, int32_t h) {
  if (!pool) {
    pooled_color_ = nullptr;
    return nullptr;
  }
  if (pool_active_) {
    return FrameTargetsPoolStorage(pool_.Get(), &pooled_color_, kFrameTargetPrePassColor, kGraphicsFormatRGBA8, w, h,
                                   kRenderTextureUsageColor);
  }
  const RenderTextureStorage* held = pooled_color_.Get();
  if (held == nullptr || held->GetDesc().width != w || held->GetDesc().height != h) {
    pooled_color_ = MakeSmart<RenderTextureStorage>(kGraphicsFormatRGBA8, static_cast<uint16_t>(w),
                                                    static_cast<uint16_t>(h), kRenderTextureUsageColor);
  }
  return pooled_color_.Get();
}

void PipelineFrameTargets::UpdateSharedDepthStencil(const FrameTargetInputs& in) {
  const RenderTexture* pre = depth_normal_.Get();
  const RenderTexture* scene = scene_color_.Get();
  const bool share = in.multisample == 0 && depth_normal_fb_ && scene_fb_ && pre != nullptr && scene != nullptr &&
                     pre->GetWidth() == scene->GetWidth() && pre->GetHeight() == scene->GetHeight();
  if (!share) {
    shared_depth_stencil_ = nullptr;
    pool_depth_stencil_ = nullptr;
  } else {
    RenderTextureStorage* storage = FrameTargetsPoolStorage(
        pool_active_ ? pool_.Get() : nullptr, &pool_depth_stencil_, kFrameTargetDepthStencil,
        kGraphicsFormatDepth24Stencil8, pre->GetWidth(), pre->GetHeight(), kRenderTextureUsageDepth);
    RenderTexture* held = shared_depth_stencil_.Get();
    const SamplerDesc& sampler = GetDefaultRenderStateDesc().sampler[5];
    if (held == nullptr || held->GetWidth() != pre->GetWidth() || held->GetHeight() != pre->GetHeight() ||
        held->GetStorage() != storage) {
      if (storage != nullptr) {
        shared_depth_stencil_ = MakeSmart<RenderTexture>(storage, sampler);
      } else {
        shared_depth_stencil_ = MakeSmart<RenderTexture>(false, kGraphicsFormatDepth24Stencil8, pre->GetWidth(),
                                                         pre->GetHeight(), sampler, false, kRenderTextureUsageDepth);
      }
    }
  }
  const TextureSlot* slot = share ? &shared_depth_stencil_ : nullptr;
  for (PassTargetDesc* desc : {&depth_normal_targets_, &scene_targets_}) {
    desc->colors[kAttachDepth] = slot;
    desc->colors[kAttachStencil] = slot;
  }
}

// Depth-normal targets.
void PipelineFrameTargets::UpdateDepthNormalTargets(const FrameTargetInputs& in, int32_t internal_w, int32_t internal_h,
                                                    RenderTextureStorage* pooled) {
  const uint32_t flags = in.frame_flags;
  const bool depth_normal_on = in.depth_normal && (flags & kFrameFlagDepthNormal) != 0;
  const RenderStateDefaults& defaults = GetDefaultRenderStateDesc();
  // The second pre-pass target is sampled by the occlusion stage and by
  // what asks for the pre-pass inputs at or after the scene pass (a target
  // pass may reach it too); without one of them the pre-pass leaves it out
  // and its second output goes nowhere.
  const bool second_read = in.occlusion || in.depth_normal_read_in_scene || in.target_pass_count > 0;
  const bool held_first = static_cast<bool>(depth_normal_);
  const bool held_second = static_cast<bool>(depth_normal2_);
  if (depth_normal_on) {
    FrameTargetsKeepTexture(&depth_normal_, kGraphicsFormatRGBA8, internal_w, internal_h, defaults.sampler[5], false,
                            pooled);
    if ((flags & kFrameFlagDepthNormal2) != 0 && second_read) {
      FrameTargetsKeepTexture(
          &depth_normal2_, kGraphicsFormatRGB8, internal_w, internal_h, defaults.sampler[7], false,
          FrameTargetsPoolStorage(pool_active_ ? pool_.Get() : nullptr, &pool_second_, kFrameTargetPrePassSecond,
                                  kGraphicsFormatRGB8, internal_w, internal_h, kRenderTextureUsageColor));
    } else {
      depth_normal2_ = nullptr;
      pool_second_ = nullptr;
    }
  } else {
    depth_normal_ = nullptr;
    depth_normal2_ = nullptr;
    pool_second_ = nullptr;
  }
  // A frame buffer that stays (the reflection draws through it too) holds
  // the textures it was last made with until it is made again: a dropped
  // target is made again without them at its next bind.
  const bool dropped = (held_first && !depth_normal_) || (held_second && !depth_normal2_);
  if (dropped && depth_normal_fb_) depth_normal_fb_->SetRebuild();
  FrameTargetsSetSingleColorDesc(&depth_normal_targets_, &depth_normal_fb_,
                                 depth_normal_ ? &internal_viewport_origin_ : &internal_viewport_, &depth_normal_,
                                 &opaque_black_);
  depth_normal_targets_.colors[1] = &depth_normal2_;
  depth_normal_targets_.clear_colors[1] = &opaque_black_;
}

// Occlusion targets (they need both depth-normal targets) and the blur
// frame buffer.
void PipelineFrameTargets::UpdateOcclusionTargets(const FrameTargetInputs& in) {
  const RenderStateDefaults& defaults = GetDefaultRenderStateDesc();
  if (in.occlusion && depth_normal_ && depth_normal2_) {
    FrameTargetsKeepFrameBuffer(&occlusion_fb_, false, kDepthStencilNone, kKeepColor);
    int32_t w = static_cast<int32_t>(static_cast<float>(in.width) * in.occlusion_scale);
    int32_t h = static_cast<int32_t>(static_cast<float>(in.height) * in.occlusion_scale);
    if (upscale_factor_) {
      w = static_cast<int32_t>(static_cast<float>(w) * *upscale_factor_);
      h = static_cast<int32_t>(static_cast<float>(h) * *upscale_factor_);
    }
    occlusion_viewport_ = FrameTargetsViewport(0, 0, w, h, in.min_depth, in.max_depth);
    const uint32_t format = in.occlusion_algorithm == 1 ? kGraphicsFormatRGBA8 : kGraphicsFormatR8;
    if (occlusion_ && occlusion_->GetFormat() != format) occlusion_ = nullptr;
    FrameTargetsKeepTexture(&occlusion_, format, w, h, defaults.sampler[7], false,
                            FrameTargetsPoolStorage(pool_active_ ? pool_.Get() : nullptr, &pool_occlusion_,
                                                    kFrameTargetOcclusion, format, w, h, kRenderTextureUsageColor));
  } else {
    occlusion_fb_ = nullptr;
    occlusion_ = nullptr;
    pool_occlusion_ = nullptr;
  }
  FrameTargetsSetSingleColorDesc(&occlusion_targets_, &occlusion_fb_, &occlusion_viewport_, &occlusion_,
                                 &opaque_black_);
  if (in.occlusion_blur) {
    FrameTargetsKeepFrameBuffer(&occlusion_blur_fb_, false, kDepthStencilNone, kKeepColor);
  } else {
    occlusion_blur_fb_ = nullptr;
  }
  FrameTargetsSetSingleColorDesc(&occlusion_blur_targets_, &occlusion_blur_fb_, &occlusion_viewport_, &occlusion_,
                                 &opaque_black_);
}

// Fog targets (they need the depth-normal target).
void PipelineFrameTargets::UpdateFogTargets(const FrameTargetInputs& in, int32_t internal_w, int32_t internal_h) {
  const RenderStateDefaults& defaults = GetDefaultRenderStateDesc();
  if (in.fog && depth_normal_) {
    FrameTargetsKeepFrameBuffer(&fog_fb_, false, kDepthStencilNone, kKeepColor);
    FrameTargetsKeepTexture(
        &fog_, kGraphicsFormatRGBA8Alt, internal_w, internal_h, defaults.sampler[7], false,
        FrameTargetsPoolStorage(pool_active_ ? pool_.Get() : nullptr, &pool_fog_, kFrameTargetFog,
                                kGraphicsFormatRGBA8Alt, internal_w, internal_h, kRenderTextureUsageColor));
  } else {
    fog_fb_ = nullptr;
    fog_ = nullptr;
    pool_fog_ = nullptr;
  }
  FrameTargetsSetSingleColorDesc(&fog_targets_, &fog_fb_, &internal_viewport_origin_, &fog_, &opaque_black_);
}

// Scene targets: offscreen (scene frame buffer, colours, bloom) while a
// post stage or a target pass runs, else the screen.
void PipelineFrameTargets::UpdateSceneTargets(const FrameTargetInputs& in, int32_t flipped_y, int32_t depth_mode,
                                              uint8_t* rebuild, RenderTextureStorage* pooled) {
  const bool target_pass = in.target_pass_count > 0;
  int32_t upscaled_w = in.width;
  int32_t upscaled_h = in.height;
  if (upscale_factor_) {
    upscaled_w = static_cast<int32_t>(static_cast<float>(upscaled_w) * *upscale_factor_);
    upscaled_h = static_cast<int32_t>(static_cast<float>(upscaled_h) * *upscale_factor_);
  }
  scene_viewport_origin_ = FrameTargetsViewport(0, 0, upscaled_w, upscaled_h, in.min_depth, in.max_depth);
  scene_viewport_ = FrameTargetsViewport(in.x, flipped_y, upscaled_w, upscaled_h, in.min_depth, in.max_depth);
  FrameTargetsClearDesc(&scene_targets_);
  if (in.post_stage || target_pass) {
    // The depth is kept for the final copy, which hands it to the view's
    // target.
    int32_t mask = kKeepColor | kKeepDepth;
    if (in.late_list_nonempty && in.overlay_offscreen != 0) mask = (in.overlay_clear != 0 ? 97 : 7) | kKeepDepth;
    const bool rebuild_now = rebuild != nullptr && *rebuild != 0;
    // The multisample value is the scene's samples a pixel (0: one); a
    // change of it makes the frame buffer again.
    if (!scene_fb_ || rebuild_now || scene_fb_->IsMultisample() != (in.multisample != 0)) {
      scene_fb_ = SmartPtr<RenderFrameBuffer>::Adopt(
          new RenderFrameBuffer(in.multisample != 0, depth_mode, mask, kFrameTargetsOption));
      if (rebuild_now) *rebuild = 0;
    } else {
      scene_fb_->SetKeepStoreMask(mask);
    }
    if (scene_fb_->GetSamples() != in.multisample) {
      scene_fb_->SetSamples(in.multisample);
      scene_fb_->SetRebuild();
    }
    FrameTargetsKeepFrameBuffer(&post_fb_, false, kDepthStencilNone, kKeepColor);
    UpdateSceneColors(in, pooled);
    scene_targets_.frame_buffer = &scene_fb_;
    scene_targets_.viewport = &scene_viewport_origin_;
    scene_targets_.colors[0] = &scene_color_;
    scene_targets_.clear_colors[0] = &clear_color_;
    if (bloom_skip_ == 0) {
      scene_targets_.colors[1] = &custom_bloom_;
      scene_targets_.clear_colors[1] = &opaque_black2_;
    }
  } else {
    second_color_ = nullptr;
    pool_second_color_ = nullptr;
    scene_color_ = nullptr;
    pair_count_ = 0;
    pair_used_ = false;
    custom_bloom_ = nullptr;
    post_fb_ = nullptr;
    scene_fb_ = nullptr;
    scene_targets_.viewport = &scene_viewport_;
    scene_targets_.clear_colors[0] = &clear_color_;
  }
  scene_targets_.pass_record = in.pass_record;
}

// Late-pass targets: the scene frame buffer while overlays draw offscreen
// after a post stage, else the screen.
void PipelineFrameTargets::UpdateLateTargets(const FrameTargetInputs& in) {
  FrameTargetsClearDesc(&late_targets_);
  if (in.post_stage && in.overlay_offscreen != 0) {
    late_targets_.frame_buffer = &scene_fb_;
    late_targets_.viewport = &full_viewport_;
    if (scene_fb_) scene_fb_->SetKeepStoreMask(kKeepColor | kKeepDepth);
  } else {
    late_targets_.viewport = &screen_viewport_;
  }
  late_targets_.clear_colors[0] = &clear_color_;
  late_targets_.pass_record = in.pass_record;
}

void PipelineFrameTargets::UpdateSceneColors(const FrameTargetInputs& in, RenderTextureStorage* pooled) {
  const int32_t w = in.width;
  const int32_t h = in.height;
  const bool mip = in.raindrop && in.raindrop_p2 > 0.0f;
  SamplerDesc sampler;
  sampler.filter = mip ? 7 : 11;
  sampler.wrap_s = 3;
  sampler.wrap_t = 3;
  sampler.wrap_r = 1;
  sampler.max_anisotropy = 1;
  sampler.compare = 7;
  scene_sampler_ = sampler;
  const bool changed = in.hdr != last_hdr_ || w != last_width_ || h != last_height_ || mip != last_mip_;
  const uint32_t format = in.hdr ? kGraphicsFormatRGBA16F : kGraphicsFormatRGBA8;
  const uint16_t uw = static_cast<uint16_t>(w);
  const uint16_t uh = static_cast<uint16_t>(h);
  if (changed || !scene_color_ || scene_color_->GetStorage() != pooled) {
    if (pooled != nullptr) {
      scene_color_ = MakeSmart<RenderTexture>(pooled, sampler);
    } else {
      scene_color_ = SmartPtr<RenderTexture>::Adopt(
          new RenderTexture(false, format, uw, uh, sampler, mip, kRenderTextureUsageColor));
    }
  }
  if (!in.custom_bloom) {
    custom_bloom_ = nullptr;
  } else if (changed || !custom_bloom_) {
    custom_bloom_ = SmartPtr<RenderTexture>::Adopt(
        new RenderTexture(false, format, uw, uh, sampler, false, kRenderTextureUsageColor));
  }
  if (second_color_) {
    RenderTexture* reflected = in.reflection_texture;
    if (reflected != nullptr && reflected->GetWidth() == uw && reflected->GetHeight() == uh &&
        reflected->GetFormat() == kGraphicsFormatRGBA8 && reflected->HasMips() == mip) {
      second_color_ = reflected;
    } else if (w != last_width_ || h != last_height_ || mip != last_mip_ ||
               !FrameTargetsOnStorage(second_color_.Get(), pool_active_ && !mip, pool_second_color_.Get())) {
      second_color_ = FrameTargetsSecondColor(pool_active_ && !mip ? pool_.Get() : nullptr, &pool_second_color_, w, h,
                                              mip, scene_sampler_);
    }
  }
  last_hdr_ = in.hdr;
  last_mip_ = mip;
  last_width_ = w;
  last_height_ = h;
}

void PipelineFrameTargets::EnsureSecondColor() {
  if (second_color_) return;
  const bool mip = scene_sampler_.filter == 7;
  second_color_ = FrameTargetsSecondColor(pool_active_ && !mip ? pool_.Get() : nullptr, &pool_second_color_,
                                          camera_width_, camera_height_, mip, scene_sampler_);
}

const TextureSlot* PipelineFrameTargets::Next(int32_t stage_id) {
  if (stage_id == final_stage_) return nullptr;
  ++pair_count_;
  pair_used_ = true;
  if (pair_count_ % 2 == 0) return &scene_color_;
  EnsureSecondColor();
  return &second_color_;
}

void PipelineFrameTargets::AddLink(int32_t stage_id, const TextureSlot* input, const TextureSlot* output,
                                   const void* e0, const void* e1, const void* e2) {
  StageLink link;
  link.stage_id = stage_id;
  link.input = input;
  link.output = output;
  link.extra[0] = e0;
  link.extra[1] = e1;
  link.extra[2] = e2;
  links_.push_back(link);
}

const StageLink* PipelineFrameTargets::FindLink(int32_t stage_id) const {
  for (const StageLink& link : links_) {
    if (link.stage_id == stage_id) return &link;
  }
  return nullptr;
}

void PipelineFrameTargets::Link(const FrameTargetInputs& in, const CustomPassLinkInput* passes, size_t pass_count) {
  links_.clear();
  if (passes == nullptr) pass_count = 0;
  // The final stage: the last target pass's when there are target passes.
  final_stage_ = in.final_stage;
  for (size_t i = 0; i < pass_count; ++i) {
    if (passes[i].wants_target) final_stage_ = passes[i].stage_id;
  }

  // Stages before the post chain read fixed slots.
  AddLink(kStageDepthNormal, nullptr, nullptr, &depth_normal_targets_);
  AddLink(kStageOcclusion, &depth_normal_, nullptr, &occlusion_targets_, &depth_normal2_);
  AddLink(kStageOcclusionBlur, nullptr, nullptr, &occlusion_blur_targets_);
  AddLink(kStageFog, &depth_normal_, nullptr, &fog_targets_);
  AddLink(kStageReflection, nullptr, nullptr, &reflection_viewport_, &depth_normal_fb_);
  AddLink(kStageScreenShadow, &depth_normal_, nullptr, &internal_viewport_origin_);
  AddLink(kStageMainScene, nullptr, nullptr, &scene_targets_);

  const bool target_pass = in.target_pass_count > 0;
  if (in.post_stage || target_pass) {
    pair_count_ = 0;
    pair_used_ = false;
  }
  const TextureSlot* current = nullptr;
  if (in.post_stage) {
    current = &scene_color_;
    // Depth of field draws before bloom and the composite (their order
    // keys): it reads the scene colour, they read its output.
    if (in.depth_of_field) {
      const TextureSlot* out = Next(kStageDepthOfField);
      AddLink(kStageDepthOfField, current, out, &depth_normal_);
      current = out;
    }
    if (in.bloom) AddLink(kStageBloom, current, nullptr, &custom_bloom_, &bloom_skip_);
    if (in.composite) {
      const TextureSlot* out = Next(kStageComposite);
      AddLink(kStageComposite, current, out);
      current = out;
    }
    if (in.raindrop) {
      const TextureSlot* out = Next(kStageRaindrop);
      AddLink(kStageRaindrop, current, out);
      current = out;
    }
    if (in.fxaa) {
      const TextureSlot* out = Next(kStageFxaa);
      AddLink(kStageFxaa, current, out);
      current = out;
    }
    if (in.upscale && in.sharpen) {
      const TextureSlot* out = Next(kStageUpscale);
      AddLink(kStageUpscale, current, out);
      current = out;
      out = Next(kStageSharpen);
      AddLink(kStageSharpen, current, out);
      current = out;
    }
  }

  // Late scene pass: into the second colour when the overlay goes
  // offscreen over a post-processed image.
  late_input_ = current;
  late_target_ = current;
  if (in.post_stage && in.overlay_offscreen != 0 && in.late_list_nonempty) {
    EnsureSecondColor();
    late_target_ = &second_color_;
    // The late pass draws into it: the pair is in use this frame.
    pair_used_ = true;
  }
  AddLink(kStageLateScene, late_input_, late_target_, &late_targets_);
  current = late_target_;
  copy_source_ = current;
  AddLink(kStageFinalCopy, current, nullptr, &screen_viewport_);

  // Without a post stage the scene drew into the scene colour for the
  // target passes: the first of them reads it.
  const TextureSlot* running = late_target_ != nullptr ? late_target_ : (target_pass ? &scene_color_ : nullptr);
  for (size_t i = 0; i < pass_count; ++i) {
    if (passes[i].wants_target) {
      const TextureSlot* out = Next(passes[i].stage_id);
      AddLink(passes[i].stage_id, running, out);
      running = out;
    } else {
      AddLink(passes[i].stage_id, running, nullptr);
    }
  }

  if (target_pass || in.post_stage) {
    if (!pair_used_) {
      second_color_ = nullptr;
      pool_second_color_ = nullptr;
    }
    pair_used_ = false;
    pair_count_ = 0;
  }
}

void PipelineFrameTargets::AddRows(MemoryTable* table) const {
  if (table == nullptr) return;
  struct Held {
    const char* name;
    const TextureSlot* slot;
  };
  const Held textures[] = {
      {"pipeline depth-normal", &depth_normal_},  {"pipeline depth-normal 2", &depth_normal2_},
      {"pipeline occlusion", &occlusion_},        {"pipeline fog", &fog_},
      {"pipeline scene colour", &scene_color_},   {"pipeline bloom source", &custom_bloom_},
      {"pipeline second colour", &second_color_}, {"pipeline depth stencil", &shared_depth_stencil_},
  };
  const RenderTextureStorage* counted[sizeof(textures) / sizeof(textures[0])] = {};
  size_t counted_count = 0;
  for (const Held& held : textures) {
    const RenderTexture* texture = held.slot->Get();
    if (texture == nullptr) continue;
    // Textures taking turns on one storage count it once.
    const RenderTextureStorage* storage = texture->GetStorage();
    if (storage != nullptr && std::find(counted, counted + counted_count, storage) != counted + counted_count) continue;
    if (storage != nullptr) counted[counted_count++] = storage;
    const int32_t bytes = RenderSystem::CalcTextureMemorySize(texture->GetDesc());
    // The render system's "gpu textures" row counts these bytes already.
    table->AddDetail(held.name, bytes > 0 ? static_cast<uint64_t>(bytes) : 0u);
  }
  const FrameBufferSlot* frame_buffers[] = {&depth_normal_fb_,   &post_fb_, &occlusion_fb_,
                                            &occlusion_blur_fb_, &fog_fb_,  &scene_fb_};
  uint64_t held_frame_buffers = 0;
  for (const FrameBufferSlot* slot : frame_buffers) held_frame_buffers += *slot ? 1u : 0u;
  table->AddEntries("pipeline frame buffers", held_frame_buffers, 0, 0);
}

}  // namespace vitrel
