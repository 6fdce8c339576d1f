// Batch layouts: stack objects that turn the batches of one tile's render
// data into render items of one material kind. A run walks the batches in
// list order; every batch with a drawable range gets one renderer, made by
// the kind's factory, prepared with the render system, bound to the tile's
// shared vertex and index buffers, given its draw parts, its kind-specific
// values and the parameter record's render-state overrides.
//
// The material-backed factories share one MaterialData per material id and
// framework (looked up once per run, made and registered on first use).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace maco {

// Material ids and capacity of the area kinds.
inline constexpr int32_t kMaterialLowColor = 37;
inline constexpr int32_t kMaterialLitColor = 38;
inline constexpr int32_t kMaterialBlurColor = 40;
inline constexpr int32_t kMaterialLowTexture = 45;
inline constexpr int32_t kMaterialLitTexture = 46;
inline constexpr int32_t kMaterialDoubleTexture = 57;
inline constexpr int32_t kMaterialLitDoubleTexture = 58;
inline constexpr uint16_t kMaterialCapacity = 256;
inline constexpr uint16_t kMaterialCapacityLitThinLine = 128;
// Byte offset of the second vertex stream inside a two-stream vertex.
inline constexpr uint32_t kSecondStreamOffset = 12;
// Bit of a renderer's second flag word set by the unlit fade factory.
inline constexpr uint32_t kSecondFlagUnlitFade = 0x1;

// Which factory table an effect uses: A unlit, B lit.
enum class EffectTable : int32_t { kUnlit = 0, kLit = 1 };

// The values the area batch layouts read (one record per layout call).
struct AreaLayoutParams {
  EffectTable table = EffectTable::kUnlit;
  RenderStateOverrides overrides;
  // Plain and blur kinds.
  int32_t color_mode = kTransitionNone;
  float color_a[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float color_b[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float unit_factors[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float progress = 1.0f;
  float local_transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Above 0: the state number of an alpha fade from the second opacity to
  // the fill alpha.
  uint8_t pattern = 0;
  float fill_alpha = 1.0f;
  float second_opacity = 1.0f;
  float fill_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Ripple.
  uint8_t ripple = 0;
  float ripple_offset[2] = {0.0f, 0.0f};
  float ripple_values[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  vitrel::Texture* ripple_texture = nullptr;
  // Textured and fade kinds: the current style's texture and the previous
  // one; the fade factor.
  vitrel::Texture* texture = nullptr;
  vitrel::Texture* previous_texture = nullptr;
  float fade = 0.0f;
  // Replaces matrix B when not null.
  const float* transform = nullptr;
  // Blur kind: the texture a framework component supplies (first) and the
  // record's blur texture (second).
  vitrel::Texture* framework_blur_texture = nullptr;
  vitrel::Texture* blur_texture = nullptr;
  float blur[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// What one run needs besides its kind's parameters.
struct BatchLayoutInput {
  vitrel::Framework* framework = nullptr;
  RenderBatchSet* buffer_set = nullptr;
  vitrel::RenderSystem* render_system = nullptr;
  EffectRenderData* render_data = nullptr;
};

class BatchLayout {
 public:
  BatchLayout(int32_t stream_count);
  virtual ~BatchLayout();
  BatchLayout(const BatchLayout&) = delete;
  BatchLayout& operator=(const BatchLayout&) = delete;

  // Appends one prepared renderer per drawable batch to `out` (each with
  // the caller's reference). Nothing without render data.
  void Run(const BatchLayoutInput& input, const AreaLayoutParams& params,
           std::vector<vitrel::SmartPtr<EffectRenderer>>* out);

 protected:
  // A new renderer of the kind (null stops the run for that batch).
  virtual vitrel::SmartPtr<EffectRenderer> Make(const BatchLayoutInput& input, const AreaLayoutParams& params) = 0;
  // The kind's values on a prepared, bound renderer.
  virtual void SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) = 0;
  // The kind's material (kept for the run), made or found on first use.
  MaterialData* Material(vitrel::Framework* framework, int32_t id, uint16_t capacity);
  // The lit member `Lit` over the material `lit_id`, else the low member
  // `Low` over `low_id` (kMaterialCapacity each); null without it.
  template <class Lit, class Low>
  vitrel::SmartPtr<EffectRenderer> MakeLitOrLow(vitrel::Framework* framework, bool lit, int32_t lit_id,
                                                int32_t low_id) {
    MaterialData* material = Material(framework, lit ? lit_id : low_id, kMaterialCapacity);
    if (material == nullptr) return nullptr;
    if (lit) return vitrel::MakeSmart<Lit>(material);
    return vitrel::MakeSmart<Low>(material);
  }

 private:
  int32_t stream_count_;
  vitrel::SmartPtr<MaterialData> material_;
};

// Colours, with the ripple flag a direct ripple renderer.
class PlainAreaBatchLayout : public BatchLayout {
 public:
  PlainAreaBatchLayout();
  ~PlainAreaBatchLayout() override;

 protected:
  vitrel::SmartPtr<EffectRenderer> Make(const BatchLayoutInput& input, const AreaLayoutParams& params) override;
  void SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) override;
};

class TexturedAreaBatchLayout : public BatchLayout {
 public:
  TexturedAreaBatchLayout();
  ~TexturedAreaBatchLayout() override;

 protected:
  vitrel::SmartPtr<EffectRenderer> Make(const BatchLayoutInput& input, const AreaLayoutParams& params) override;
  void SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) override;
};

class FadeTexturedAreaBatchLayout : public BatchLayout {
 public:
  FadeTexturedAreaBatchLayout();
  ~FadeTexturedAreaBatchLayout() override;

 protected:
  vitrel::SmartPtr<EffectRenderer> Make(const BatchLayoutInput& input, const AreaLayoutParams& params) override;
  void SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) override;
};

// Lit table only.
class BlurAreaBatchLayout : public BatchLayout {
 public:
  BlurAreaBatchLayout();
  ~BlurAreaBatchLayout() override;

 protected:
  vitrel::SmartPtr<EffectRenderer> Make(const BatchLayoutInput& input, const AreaLayoutParams& params) override;
  void SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) override;
};

// The per-feature colour kind lays its values out in its effect; the
// layout makes the renderer and binds the geometry.
class FeatureColorBatchLayout : public BatchLayout {
 public:
  FeatureColorBatchLayout();
  ~FeatureColorBatchLayout() override;

 protected:
  vitrel::SmartPtr<EffectRenderer> Make(const BatchLayoutInput& input, const AreaLayoutParams& params) override;
  void SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) override;
};

// The post-processing every area and line item gets after its batch layout
// and the effect's own values, in order: bounding box (the render data's box
// shifted by TileBoxShift), parameter buffer, matrices A and B from the tile
// record (B replaced by the fields' transform when there is one), the
// effect's light style, flags (bit 5 when depth testing is off, bit 8
// cleared), the command token, then the commit (the committer takes its own
// reference) and the parameter buffer handed to the committer's update list
// (its render-thread acquire). Nothing for a null renderer or fields without
// a record.
struct ItemFinish {
  // The effect's base order and the render style's sort keys a and b.
  int32_t base_order = 0;
  int32_t sort_a = 0;
  int32_t sort_b = 0;
  int64_t token_flags = 0;
};
class RenderEffectBase;
void FinishRenderItem(RenderEffectBase* effect, EffectRenderer* renderer, const EffectLayoutFields& fields,
                      const EffectRenderData& data, const ItemFinish& finish);

// Renderer flag bits the post-processing maintains.
inline constexpr uint32_t kItemFlagDepthOff = 0x20;
inline constexpr uint32_t kItemFlagCleared = 0x100;

}  // namespace maco
