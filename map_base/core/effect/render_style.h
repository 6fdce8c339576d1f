// Render styles: the small per-layer objects that hold what the render
// effects copy into render items each frame (sort key, ready state, flags,
// light style, feature class, colours, textures). Every render style of the
// map core derives from RenderStyle. A colour transition is the pair of
// colours (current and previous) that the styles keep and the effects
// evaluate at the style-change progress.
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/core/effect/feature_code.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class LightShadowStyle;
class StyleObject;
struct BuildingStyleInputs;
struct IndoorStyleInputs;
// The light-shadow style as the render effects and render styles name it.
using LightStyle = LightShadowStyle;

// Flags word of a render style without a light style.
inline constexpr uint32_t kRenderStyleDefaultFlags = 1;
// Sort-key half that means "no key"; a style has a key when both halves
// differ from it.
inline constexpr int32_t kRenderStyleNoKey = 0x7FFFFFFF;
// Subtype of the bare base.
inline constexpr int32_t kRenderStyleBaseSubtype = static_cast<int32_t>(0xEFEFEFEFu);
// Squared RGBA length at or below which a colour counts as all zero.
inline constexpr float kColorZeroEpsilon = 1e-8f;

struct RgbaColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  bool IsZero() const { return r * r + g * g + b * b + a * a <= kColorZeroEpsilon; }
  bool operator==(const RgbaColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const RgbaColor& o) const { return !(*this == o); }
};

// A packed 0xAARRGGBB colour with an intensity: each channel / 255, RGB
// times 2^intensity unless the intensity is within 1e-8 of 0.
RgbaColor ColorFromArgbWithIntensity(uint32_t argb, float intensity);

// Current and previous colour of a render style.
struct ColorTransition {
  RgbaColor current;
  RgbaColor previous;

  // previous + (current - previous) x t per channel. A side that is all
  // zero does not take part: the other side is used with its alpha times t
  // (current) or 1 - t (previous); two zero sides give zero.
  RgbaColor Evaluate(float t) const;
  // With `gradual` the current colour first becomes the previous one.
  void Set(const RgbaColor& color, bool gradual);
};

// Style record kinds the render styles read.
inline constexpr int32_t kStyleRecordKindArea = 5;
inline constexpr int32_t kStyleRecordKindVectorColors = 7;
inline constexpr int32_t kStyleRecordKindFillOnly = 8;
inline constexpr int32_t kStyleRecordKindModel = 10;
inline constexpr int32_t kStyleRecordKindMultiColor = 14;
// Colours and texture names a style record carries.
inline constexpr int32_t kStyleRecordColors = 4;
inline constexpr int32_t kStyleRecordTextures = 3;

// A packed colour with its intensity.
struct PackedColor {
  uint32_t argb = 0;
  float intensity = 0.0f;

  RgbaColor ToRgba() const { return ColorFromArgbWithIntensity(argb, intensity); }
};

// One style record as the style data answers it for a table, index and
// level, decoded into the entries render styles read.
struct RenderStyleRecord {
  int32_t kind = 0;
  PackedColor colors[kStyleRecordColors];
  std::string textures[kStyleRecordTextures];
  float ratio = 0.0f;         // stripe ratio (kind 10)
  float bottom_ratio = 0.0f;  // bottom ratio (kind 10)
  // Area entries (kind 5).
  uint8_t water = 0;
  uint8_t flag = 0;
  float alpha_scale = 1.0f;
  PackedColor far_fade_color;
  uint8_t far_fade_enable = 0;
};

// Where render styles look their records up (the style data of the view).
class RenderStyleSource {
 public:
  virtual ~RenderStyleSource() = default;
  // The table id a 64-bit sort key of `kind` resolves to, or -1.
  virtual int32_t ResolveTable(uint64_t key, int32_t kind) = 0;
  // The record of `table` at `index` for `level`; false when the table or
  // record is missing.
  virtual bool FindRecord(int32_t table, int32_t index, int32_t level, RenderStyleRecord* record) = 0;
  // The table's minimum level and mode; false for a missing table.
  virtual bool GetTableLevels(int32_t table, int32_t* min_level, int32_t* mode) = 0;
};

struct LineStyleUpdate;

// What a layer hands a style's Update. Render styles read the members their
// kind needs; the layer fills them from its style descriptor and the style
// data of its level.
struct RenderStyleUpdateContext {
  vitrel::Framework* framework = nullptr;
  RenderStyleSource* styles = nullptr;
  // The layer's style descriptor.
  int32_t sort_key_a = 0;
  int32_t sort_key_b = 0;
  int32_t table_id = -1;
  int32_t record_index = 0;
  int32_t level = 0;
  // The framework's default texture (borrowed), for styles that fall back
  // to it.
  vitrel::RefCounted* default_texture = nullptr;
  // The entry the style data holds for the layer (area styles): null when
  // the entry carries no area style.
  const RenderStyleRecord* area_entry = nullptr;
  int32_t entry_level = 0;
  std::string texture_name;
  uint8_t pattern_source = 0;
  FeatureCode feature_class;
  uint8_t gradual = 0;
  uint8_t second_gradual = 0;
  // Colour-mode logic: runs when the mode byte is set, by mode source.
  uint8_t mode_byte = 0;
  int32_t mode_source = -1;
  float opacity = 0.0f;
  // The building style's inputs (the building layer fills them).
  const BuildingStyleInputs* building = nullptr;
  // The indoor building style's inputs (the indoor layer fills them).
  const IndoorStyleInputs* indoor = nullptr;
  // The line style's inputs (line_render_style.h; the line layers fill
  // them): the sort keys, level, mode byte and source and opacity come from
  // the members above.
  const LineStyleUpdate* line = nullptr;
};

class RenderStyle : public vitrel::RefCounted {
 public:
  RenderStyle();
  ~RenderStyle() override;
  RenderStyle(const RenderStyle&) = delete;
  RenderStyle& operator=(const RenderStyle&) = delete;

  // Brings the style up to date; the base does nothing.
  virtual void Update(const RenderStyleUpdateContext& context);
  // Sets the ready flag. `transition` is for styles that fade their
  // colours out when they become ready (the area style); the base ignores
  // it.
  virtual void MarkReady(const ColorTransition* transition = nullptr);
  virtual void ClearReady();
  // With `query` true: the ready flag; with false: clears it and answers
  // false.
  virtual bool IsReady(bool query);

  bool GetReadyFlag() const { return ready_ != 0; }
  uint8_t GetPatternByte() const { return pattern_; }
  void SetPatternByte(uint8_t pattern) { pattern_ = pattern; }

  int32_t GetSortKeyA() const { return sort_key_a_; }
  int32_t GetSortKeyB() const { return sort_key_b_; }
  void SetSortKey(int32_t a, int32_t b) {
    sort_key_a_ = a;
    sort_key_b_ = b;
  }
  // The key as one 64-bit value: a (zero-extended) | b << 32.
  uint64_t GetSortKey() const;
  bool HasSortKey() const { return sort_key_a_ != kRenderStyleNoKey && sort_key_b_ != kRenderStyleNoKey; }

  float GetSecondOpacity() const { return second_opacity_; }
  void SetSecondOpacity(float opacity) { second_opacity_ = opacity; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

  const FeatureCode& GetFeatureClass() const { return feature_class_; }
  void SetFeatureClass(const FeatureCode& feature) { feature_class_ = feature; }

  // The light style (borrowed), or null.
  LightStyle* GetLightStyle() const { return light_style_; }
  // Takes a reference to `style` (null clears), releases the previous one
  // and sets the flags word to the light style's flags word, or to 1
  // without one.
  void SetLightStyle(LightStyle* style);

  int32_t GetSubtype() const { return subtype_; }
  bool IsRecordFound() const { return record_found_ != 0; }
  void SetRecordFound(bool found) { record_found_ = found ? 1 : 0; }

 protected:
  // Assigns the light style slot without touching the flags word. The slot
  // holds any style object the layer looked up; GetLightStyle answers it
  // when it is a light-shadow style.
  void AssignLightStyle(StyleObject* style);
  StyleObject* GetLightStyleObject() const { return light_object_.Get(); }

  uint8_t ready_ = 0;
  uint8_t pattern_ = 0;
  int32_t sort_key_a_ = 0;
  int32_t sort_key_b_ = 0;
  float second_opacity_ = 0.0f;
  uint32_t flags_ = kRenderStyleDefaultFlags;
  FeatureCode feature_class_;
  uint32_t word_ = 0;
  vitrel::SmartPtr<vitrel::RefCounted> first_slot_;
  vitrel::SmartPtr<StyleObject> light_object_;
  LightStyle* light_style_ = nullptr;  // light_object_ as a light-shadow style
  int32_t subtype_ = kRenderStyleBaseSubtype;
  uint8_t record_found_ = 1;
  const void* animation_link_ = nullptr;  // not owned
};

// A style's own texture wrapper over the texture of `source` (a texture
// the texture component handed out): it carries the slot's `trace_id`, the
// graph trace id `graph_id`, the source's guid (by which the component
// tells when the pixels have landed) and sampler preset `preset`, and is
// committed to `framework`'s resource queue on its second list. Null when
// the source is no texture resource, has no texture yet, or there is no
// queue.
vitrel::SmartPtr<vitrel::RefCounted> WrapStyleTexture(vitrel::Framework* framework, vitrel::RefCounted* source,
                                                      int32_t trace_id, int32_t graph_id, int32_t preset);

}  // namespace maco
