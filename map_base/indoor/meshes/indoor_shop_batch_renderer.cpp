/*
 * Builds the renderers that draw a shop batch and appends them to the caller's list. The batch
 * function goes through the geometries of the parts first and the outlines after them, calling the
 * geometry function for each. That function binds the vertex and index buffers, sets the depth
 * state and copies the palette of one colour role into the renderer's index state. Opacity comes
 * later: Refresh writes it into that same state.
 */
#include "map_base/indoor/meshes/indoor_shop_batch_renderer.h"

#include <string.h>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/meshes/indoor_effect_constants.h"
#include "render/framework/framework.h"
#include "render/system/render_geometry.h"

namespace maco {

namespace {

// Streams of the palette renderer: position, colour slot (and a third the
// family declares, fed the slot too).
constexpr uint8_t kShopStreamPosition = 0;
constexpr uint8_t kShopStreamSlot = 1;
constexpr uint8_t kShopStreamSpare = 2;

// The palette renderer of a shop batch: the parameter block's opacity is
// the batch's alpha (the floor-switch fade), read on the render side.
class IndoorShopBatchRenderer : public IndoorIndexColorRenderer {
 public:
  explicit IndoorShopBatchRenderer(MaterialData* material) : IndoorIndexColorRenderer(material) {}
  ~IndoorShopBatchRenderer() override {}

 protected:
  // The opacity is stored before the base class refreshes, so the base already works with this
  // block's value and not the previous one.
  bool Refresh(const veld::RenderEffectParamBlock& block) override {
    GetIndexState()->alpha_ratio = block.opacity;
    return IndoorIndexColorRenderer::Refresh(block);
  }
};

}  // namespace

// Vertices and indexes may come from two geometries: the buffer, stride and slot position are
// taken from the source, the index buffer, primitive type and range from the geometry itself. Any
// failed step returns null, and the half-built renderer is released by its smart pointer.
vitrel::SmartPtr<EffectRenderer> MakeIndoorShopGeometryRenderer(vitrel::Framework* framework,
                                                                const IndoorShopGeometry& geometry,
                                                                const IndoorShopBatchMaterial& material, int32_t role,
                                                                vitrel::SmartPtr<MaterialData>* material_data,
                                                                const IndoorShopGeometry* vertex_source) {
  if (framework == nullptr || role < 0 || role >= kIndoorColorRoles) return nullptr;
  // An outline draws over its side geometry's vertices.
  const IndoorShopGeometry& source = vertex_source != nullptr ? *vertex_source : geometry;
  // The vertex checks look at the source and the index checks at the geometry, so an outline needs
  // no vertex buffer of its own.
  if (!source.vertex_buffer || !geometry.index_buffer || geometry.primitive_count == 0 ||
      source.floats_per_vertex < kIndoorBatchFloats) {
    return nullptr;
  }
  if (!AcquireMaterialData(material_data, framework, kMaterialIndoorPart, kIndoorMaterialCapacity)) return nullptr;
  auto renderer = vitrel::MakeSmart<IndoorShopBatchRenderer>(material_data->Get());
  if (!renderer->Initialize(framework->GetRenderSystem())) return nullptr;
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  vitrel::RenderGeometry* target = command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
  if (target == nullptr) return nullptr;
  const uint32_t stride = source.floats_per_vertex * static_cast<uint32_t>(sizeof(float));
  // The colour slot is the last float of a vertex. With 4 floats per vertex the stride is 16 bytes
  // and the slot starts at byte 12.
  const uint32_t slot_offset = (source.floats_per_vertex - 1) * static_cast<uint32_t>(sizeof(float));
  vitrel::VertexBuffer* vertices = source.vertex_buffer.Get();
  const uint8_t streams = target->Streams().Count();
  // Position and slot need two streams, so a geometry with fewer is refused; the third is bound
  // only where it exists.
  if (streams <= kShopStreamSlot) return nullptr;
  target->Streams().SetStream(vertices, stride, 0, kShopStreamPosition);
  target->Streams().SetStream(vertices, stride, slot_offset, kShopStreamSlot);
  if (streams > kShopStreamSpare) target->Streams().SetStream(vertices, stride, slot_offset, kShopStreamSpare);
  target->Indices().SetIndexBuffer(geometry.index_buffer.Get());
  target->SetIndexRange(geometry.lines ? vitrel::kPrimitiveLines : vitrel::kPrimitiveTriangles, 0, geometry.base_offset,
                        geometry.primitive_count, 0);

  // Shops, walls, roofs and the floor beneath them are tested and written
  // in depth: whatever order the pipeline draws them in, the nearer one
  // shows (without it the floor area covered the shops standing on it).
  renderer->GetStateDescr().SetDepthStencilPreset(kIndoorDepthPreset);
  // The flag is OR-ed in, so overrides already set on the renderer stay in force.
  renderer->SetOverrideFlags(renderer->GetOverrideFlags() | kOverrideDepthStencil);

  IndoorIndexColorMaterial* state = renderer->GetIndexState();
  for (int32_t slot = 0; slot < kIndoorShopSlots; ++slot) {
    // The size copied is that of the destination entry, so Color must point at no fewer bytes than
    // one palette entry takes.
    memcpy(state->sub_key_colors[slot], material.Color(role, slot), sizeof(state->sub_key_colors[slot]));
  }
  // Full opacity until the first Refresh replaces it with the block's value.
  state->alpha_ratio = 1.0f;
  return vitrel::SmartPtr<EffectRenderer>(renderer);
}

// A geometry that yields no renderer is skipped and the rest still go ahead, so the result can be
// smaller than the number of geometries. Entries already in the list are kept.
int32_t MakeIndoorShopBatchRenderers(vitrel::Framework* framework, const IndoorShopBatch& batch,
                                     const IndoorShopBatchMaterial& material,
                                     vitrel::SmartPtr<MaterialData>* material_data,
                                     std::vector<vitrel::SmartPtr<EffectRenderer>>* out) {
  if (framework == nullptr || out == nullptr || !batch.IsUploaded()) return 0;
  int32_t made = 0;
  auto add = [&](const IndoorShopGeometry& geometry, int32_t role, const IndoorShopGeometry* vertex_source) {
    vitrel::SmartPtr<EffectRenderer> renderer =
        MakeIndoorShopGeometryRenderer(framework, geometry, material, role, material_data, vertex_source);
    if (!renderer) return;
    out->push_back(renderer);
    ++made;
  };
  for (int32_t part = 0; part < kIndoorShopParts; ++part) {
    // The role is looked up by part index: part 1 draws with role 3, part 2 with role 1.
    for (const IndoorShopGeometry& geometry : batch.Geometries(part)) add(geometry, kIndoorShopPartRole[part], nullptr);
  }
  // Outline i belongs to side geometry i.
  const std::vector<IndoorShopGeometry>& sides = batch.Geometries(kIndoorPartSide);
  const std::vector<IndoorShopGeometry>& outlines = batch.Outlines();
  // An outline without a side geometry at the same index has no vertices to draw over and is left
  // out: 3 outlines with 2 sides give 2 outline renderers.
  for (size_t i = 0; i < outlines.size() && i < sides.size(); ++i) add(outlines[i], kIndoorShopOutlineRole, &sides[i]);
  return made;
}

}  // namespace maco
