// Render styles of the vector components of a tile (3D vector models with
// focus, window-light and multi-colour looks). One creator makes the four
// subtypes; a style fills itself from the style record of its sort key or,
// without a key, from the animation attribute the scene hands it.
#pragma once

#include <stdint.h>

#include "map_base/areas/effect/light_param_block.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "render/base/ref_counted.h"

namespace maco {

// Kind code of the vector components in the creator tables.
inline constexpr int32_t kVectorComponentKind = 1100;
// Subtypes.
inline constexpr int32_t kVectorComponentSubtype = 300;
inline constexpr int32_t kVectorComponentFocusSubtype = 301;
inline constexpr int32_t kVectorComponentWindowSubtype = 302;
inline constexpr int32_t kVectorComponentMultiColorSubtype = 303;
// Colours per colour set.
inline constexpr int32_t kSubKeyColorCount = 5;
// Animation attribute ids.
inline constexpr int32_t kWindowScaleAttribute = 10;
// Flag bit of the window-scale attribute that carries a value (second flag
// byte).
inline constexpr uint32_t kWindowScaleValueFlag = 0x20;
// Integer state that selects the animation attribute's data set.
inline constexpr int32_t kIntStateMapMode = 23;
// Texture loads of the vector components.
inline constexpr int32_t kVectorTextureLoadCode = 68;
// Trace ids of the style's texture wrappers: the window textures 1 to 3,
// then the focus normal and colour textures.
inline constexpr int32_t kVectorWindowTextureTraceId = 1110;
inline constexpr int32_t kVectorFocusNormalTraceId = 1113;
inline constexpr int32_t kVectorFocusColorTraceId = 1114;
// Sampler preset and graph trace id of the wrappers.
inline constexpr int32_t kVectorTextureSamplerPreset = 8;
inline constexpr int32_t kStyleTextureGraphId = 23;

// The data of an animation attribute of a vector component (one set per
// map mode). Attribute ids 301, 302 and 303 match the subtypes.
struct VectorAnimationData {
  PackedColor colors[kStyleRecordColors];
  std::string textures[kStyleRecordTextures];
  uint8_t stripe_switch = 0;
  float stripe_ratio = 0.0f;
  float bottom_ratio = 0.0f;
};

struct VectorAnimationAttribute {
  int32_t id = 0;
  uint64_t sort_key = 0;
  float stripe_height = 0.0f;
  int32_t stripe_index = 0;
  VectorAnimationData sets[2];
};

// The window-scale attribute (id 10).
struct WindowScaleAttribute {
  uint8_t flags[2] = {0, 0};
  float value = 0.0f;
};

// The attributes an animation hands the styles; null members are absent.
struct VectorAnimationAttributeSet {
  const VectorAnimationAttribute* component = nullptr;
  WindowScaleAttribute* window_scale = nullptr;
};

class VectorComponentRenderStyleBase : public RenderStyle {
 public:
  explicit VectorComponentRenderStyleBase(int32_t subtype);
  ~VectorComponentRenderStyleBase() override;

  void Update(const RenderStyleUpdateContext& context) override;
  // 300 and 301: visible (height scale > 0) and ready; 302 and 303: ready.
  bool IsReady(bool query) override;
  virtual void ApplyAnimation(const VectorAnimationAttributeSet& attributes);
  virtual void ApplyAnimationScale(const VectorAnimationAttributeSet& attributes);

  float GetHeightScale() const { return height_scale_; }
  void SetHeightScale(float scale) { height_scale_ = scale; }
  const RgbaColor* GetSubKeyColors() const { return colors_a_; }
  const RgbaColor* GetSecondColors() const { return colors_b_; }
  const RgbaColor* GetSubKeyBloomColors() const { return colors_c_; }
  // Entries 0 to 3 of sets A and B.
  void SetAllColors(const RgbaColor& color);

 protected:
  // Reads a record of the expected kind; false for another kind.
  virtual bool ReadRecord(const RenderStyleRecord& record, const RenderStyleUpdateContext& context) = 0;
  // Reads the kept animation attribute's data set.
  virtual void ReadAnimation(const VectorAnimationData& data, const RenderStyleUpdateContext& context) = 0;
  // Loads a texture by name for `slot`; a missing name or image keeps the
  // slot.
  // A texture named by a style record into `slot` as the style's own
  // wrapper (trace id `trace_id`); a missing name or image leaves the slot.
  void LoadTexture(vitrel::Framework* framework, const std::string& name, int32_t trace_id,
                   vitrel::SmartPtr<vitrel::RefCounted>* slot);
  bool IsVisibleAndReady(bool query);
  // Keeps the component attribute of the style's own subtype (others are
  // passed over): its sort key, else the attribute as the animation link.
  void KeepOwnAnimation(const VectorAnimationAttributeSet& attributes);

  float height_scale_ = 1.0f;
  RgbaColor colors_a_[kSubKeyColorCount];
  RgbaColor colors_b_[kSubKeyColorCount];
  RgbaColor colors_c_[kSubKeyColorCount];
  const VectorAnimationAttribute* animation_ = nullptr;  // not owned
};

class VectorComponentRenderStyle : public VectorComponentRenderStyleBase {
 public:
  VectorComponentRenderStyle();
  bool IsReady(bool query) override { return IsVisibleAndReady(query); }

 protected:
  bool ReadRecord(const RenderStyleRecord& record, const RenderStyleUpdateContext& context) override;
  void ReadAnimation(const VectorAnimationData& data, const RenderStyleUpdateContext& context) override;
};

class VectorComponentFocusRenderStyle : public VectorComponentRenderStyleBase {
 public:
  VectorComponentFocusRenderStyle();
  bool IsReady(bool query) override { return IsVisibleAndReady(query); }
  void ApplyAnimation(const VectorAnimationAttributeSet& attributes) override;

  float stripe_height = 0.0f;
  int32_t stripe_index = 0;
  RgbaColor top_color;
  RgbaColor bottom_color;
  vitrel::SmartPtr<vitrel::RefCounted> normal_texture;
  vitrel::SmartPtr<vitrel::RefCounted> color_texture;
  uint8_t stripe_switch = 0;
  float stripe_ratio = 0.0f;
  float bottom_ratio = 0.0f;
  RgbaColor stripe_color;

 protected:
  bool ReadRecord(const RenderStyleRecord& record, const RenderStyleUpdateContext& context) override;
  void ReadAnimation(const VectorAnimationData& data, const RenderStyleUpdateContext& context) override;
  void ReadColors(const PackedColor* colors, const std::string* textures, vitrel::Framework* framework);
};

class VectorComponentWindowRenderStyle : public VectorComponentRenderStyleBase {
 public:
  VectorComponentWindowRenderStyle();
  void ApplyAnimation(const VectorAnimationAttributeSet& attributes) override;
  void ApplyAnimationScale(const VectorAnimationAttributeSet& attributes) override;

  float window_scale = 0.0f;
  RgbaColor window_color;
  vitrel::SmartPtr<vitrel::RefCounted> window_textures[3];

 protected:
  bool ReadRecord(const RenderStyleRecord& record, const RenderStyleUpdateContext& context) override;
  void ReadAnimation(const VectorAnimationData& data, const RenderStyleUpdateContext& context) override;
  void ReadColors(const PackedColor* colors, const std::string* textures, const RenderStyleUpdateContext& context);
};

class VectorComponentMultiColorRenderStyle : public VectorComponentRenderStyleBase {
 public:
  VectorComponentMultiColorRenderStyle();
  void ApplyAnimation(const VectorAnimationAttributeSet& attributes) override;
  void ApplyAnimationScale(const VectorAnimationAttributeSet& attributes) override;

  float window_scale = 0.0f;

 protected:
  bool ReadRecord(const RenderStyleRecord& record, const RenderStyleUpdateContext& context) override;
  void ReadAnimation(const VectorAnimationData& data, const RenderStyleUpdateContext& context) override;
};

// 301, 302 and 303 make the subtype of the same number; any other value
// subtype 300. The caller owns the reference.
RenderStyle* CreateVectorComponentRenderStyle(int32_t subtype);

}  // namespace maco
