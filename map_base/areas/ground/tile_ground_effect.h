// The tile ground (data type 600): one quad per visible tile under the map,
// drawn with a single render item per frame. The colour path paints the
// quads in the zoom colour of the user parameters (blended with the next
// level when the level-blend record asks); the textured path repeats the
// ground image that engine integer 6 names over the quads of the screen's
// key list. TileGroundRenderEffect draws unlit (effect table A),
// LitTileGroundRenderEffect lit (table B).
//
// Threads: Layout runs on the logic thread; the effect's CPU buffers and
// the kept image belong to it. The render items it queues own their GPU
// buffers.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/cull/cull_types.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/math/math.h"

namespace vitrel {
class Camera;
class LayoutParameter;
class VertexLayout;
}  // namespace vitrel

namespace maco {

class TileGroup;

// --- colour curves ----------------------------------------------------------------------

// A zoom colour pair (first = current, second = previous) evaluated at the
// style-change progress x: both unset gives transparent black; only the
// first unset gives the second's rgb with alpha second.a x (1 - x); only
// the second unset the first's rgb with alpha first.a x x; otherwise
// second + (first - second) x x per component.
void EvaluateGroundColorPair(const float first[4], const float second[4], float x, float out[4]);

// The colour tables' level index of a zoom: truncated, clamped to 3..20.
// NaN gives 3.
int32_t GroundLevelIndex(float zoom);

// --- the screen's key list --------------------------------------------------------------

// The service of the framework's service table under
// kGroundKeySourceService: the key list of the current culling that the textured
// ground covers.
class GroundKeySource : public vitrel::RegistryObject {
 public:
  ~GroundKeySource() override {}
  // The keys, or null when there are none.
  virtual const KeyGroup* GetGroundKeys() = 0;
};
inline constexpr vitrel::ServiceKey<GroundKeySource> kGroundKeySourceService{vitrel::ServiceSlot::kGroundKeySource};

// --- material kinds ---------------------------------------------------------------------

// One material-data class per ground material id; they differ from the base
// only by their class.
template <int32_t Id>
class TileGroundMaterialData : public MaterialData {
 public:
  explicit TileGroundMaterialData(uint16_t capacity) : MaterialData(capacity) { id = Id; }
  ~TileGroundMaterialData() override {}
};

// Fills `holder` (when empty) with the framework's material of id `Id`,
// made as a TileGroundMaterialData<Id> on first use; marks it in use. False
// without a framework or registry.
template <int32_t Id>
bool AcquireGroundMaterial(vitrel::SmartPtr<MaterialData>* holder, vitrel::Framework* framework, uint16_t capacity) {
  if (!*holder) {
    vitrel::SmartPtr<MaterialRegistry> registry = MaterialRegistry::Of(framework);
    if (!registry) return false;
    vitrel::SmartPtr<MaterialData> found = registry->Find(Id);
    if (!found) {
      vitrel::SmartPtr<TileGroundMaterialData<Id>> made = vitrel::MakeSmart<TileGroundMaterialData<Id>>(capacity);
      found = registry->Insert(Id, made.Get());
    }
    *holder = found;
  }
  if (!*holder) return false;
  (*holder)->in_use = 1;
  return true;
}

// A renderer of type `Renderer` over the ground material `Id`, acquired into
// `holder` as AcquireGroundMaterial does; null without the material.
template <int32_t Id, typename Renderer>
vitrel::SmartPtr<EffectRenderer> MakeGroundRenderer(vitrel::SmartPtr<MaterialData>* holder,
                                                    vitrel::Framework* framework, uint16_t capacity) {
  if (!AcquireGroundMaterial<Id>(holder, framework, capacity)) return nullptr;
  return vitrel::MakeSmart<Renderer>(holder->Get());
}

// --- effects ----------------------------------------------------------------------------

class TileGroundRenderEffect : public RenderEffectBase {
 public:
  TileGroundRenderEffect();
  // Releases the vertex layout, the buffers, both materials and the image.
  ~TileGroundRenderEffect() override;

  // Chooses the textured path when engine integer 6 names a ground image
  // the texture component has (kept across frames), else the colour path.
  void Layout(vitrel::LayoutParameter* parameter) override;

  // The box of the last quads built (min, max).
  const double* GetBox() const { return box_; }
  // The id of the kept image (0 before any) and the image.
  int32_t GetCachedTextureId() const { return cached_texture_id_; }
  vitrel::RefCounted* GetSourceImage() const { return source_image_.Get(); }
  // The CPU quads of the last build (positions x, y, z; texture
  // coordinates u, v; indexes) for inspection.
  const std::vector<float>& GetPositions() const { return positions_; }
  const std::vector<float>& GetTexcoords() const { return texcoords_; }
  const std::vector<uint16_t>& GetIndexes() const { return indexes_; }
  uint32_t GetQuadCount() const { return quad_count_; }

 protected:
  virtual void LayoutColor(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields);
  virtual void LayoutTextured(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields);
  // One quad per visible tile whose key is at the data level; prepares the
  // renderer over the new buffers. False (nothing prepared) without quads.
  virtual bool BuildTileQuads(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields,
                              EffectRenderer* renderer);
  // One textured quad per key of the screen's key list. False when there
  // are no keys, more keys than the capacity (or than 16-bit indexes
  // reach), or no usable image.
  virtual bool BuildTexturedTileQuads(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields,
                                      EffectRenderer* renderer);
  // The colour path's renderer: LowColorRenderer over material 34, for the
  // lit effect LitColorRenderer over material 35.
  vitrel::SmartPtr<EffectRenderer> CreateColorRenderer(vitrel::Framework* framework);
  // The textured path's renderer: LowTextureRenderer over material 42, for
  // the lit effect LitTextureRenderer over material 43.
  vitrel::SmartPtr<EffectRenderer> CreateTextureRenderer(vitrel::Framework* framework);
  // Lit effect only: the light-shadow style of the tile record's style.
  virtual void ApplyGroundLight(EffectRenderer* renderer, const EffectLayoutFields& fields);
  int32_t ColorOrder() const;
  int32_t TextureOrder() const;
  virtual bool IsLit() const { return false; }

  // The colour path's renderer of type `Renderer` over material `Id`,
  // whose material becomes the effect's; null without the material.
  template <int32_t Id, typename Renderer>
  vitrel::SmartPtr<EffectRenderer> MakeColorRenderer(vitrel::Framework* framework, uint16_t capacity) {
    vitrel::SmartPtr<EffectRenderer> renderer = MakeGroundRenderer<Id, Renderer>(&color_material_, framework, capacity);
    if (renderer) SetMaterial(color_material_.Get());
    return renderer;
  }

  // The colour path's material (also the base's material reference) and
  // the textured path's.
  vitrel::SmartPtr<MaterialData> color_material_;
  vitrel::SmartPtr<MaterialData> texture_material_;

 private:
  void AcquireGroundImage(vitrel::Framework* framework, int32_t id);
  // Far fade, flags, blend and token of a prepared item; commits it.
  void FinishGroundItem(vitrel::LayoutParameter* parameter, const EffectLayoutFields& fields, EffectRenderer* renderer,
                        int32_t order);
  void ResetBox();
  void MergeBox(double min_x, double min_y, double max_x, double max_y);

  vitrel::SmartPtr<vitrel::VertexLayout> vertex_layout_;
  std::vector<float> positions_;
  std::vector<float> texcoords_;
  std::vector<uint16_t> indexes_;
  uint32_t textured_capacity_ = 0;
  uint32_t quad_count_ = 0;
  int32_t cached_texture_id_ = 0;
  vitrel::SmartPtr<vitrel::RefCounted> source_image_;
  double box_[6];
};

class LitTileGroundRenderEffect : public TileGroundRenderEffect {
 public:
  LitTileGroundRenderEffect();
  ~LitTileGroundRenderEffect() override;

  // Does nothing; returns `renderer`.
  virtual EffectRenderer* LightHook(EffectRenderer* renderer, const float* material_value, float factor);

 protected:
  void ApplyGroundLight(EffectRenderer* renderer, const EffectLayoutFields& fields) override;
  bool IsLit() const override { return true; }
};

// --- parameter buffer -------------------------------------------------------------------

// The area block's values (camera-relative matrices from the tile origin,
// width scale, progress, zoom state number) with the framework's logic
// frame count as counter and the far fade from record 3.
class TileGroundParamBlock : public veld::RenderEffectParamBlock {
 public:
  TileGroundParamBlock();
  ~TileGroundParamBlock() override;
  void Update(const EffectUpdaterParam* param) override;
  // As Update; true when far-fade record 3 was found.
  bool UpdateBlock(const EffectUpdaterParam* param);
};

using TileGroundParamBuffer = EffectParamBuffer<TileGroundParamBlock>;

// Creators of data type 600 (the caller owns the reference).
RenderEffectBase* CreateTileGroundRenderEffect();
RenderEffectBase* CreateLitTileGroundRenderEffect();
EffectParamBufferBase* CreateTileGroundParamBuffer();

}  // namespace maco
