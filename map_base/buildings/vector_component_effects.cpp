/*
 * Turns one batch of building geometry into a configured renderer and hands it to the committer.
 * LayoutFields finds the batch, acquires the effect's placeholder texture and calls the member's
 * LayoutMember, which describes its choices in a VectorPlan. LayoutVectorBatch then carries out
 * that plan in a fixed order: streams, draw part, textures, ranges, render states, parameter
 * values, flags, command token and commit. A new renderer is made for each batch laid out, so the
 * placeholder is what an effect keeps between layouts. At draw time the focus and window wall
 * renderers pass the values stored by the layout to their shaders.
 */
#include "map_base/buildings/vector_component_effects.h"

#include <string.h>

#include <algorithm>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/buildings/building_render_effects.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

constexpr char kVectorTagData[] = "vectorData";
constexpr char kVectorTagBuilding[] = "building";
constexpr uint32_t kVectorLogInfo = 8;
constexpr int32_t kVectorPlaceholderTexture = 0;
constexpr uint8_t kVectorFocusStreams = 5;
// These two are the stage arguments of the setters in FocusRendererBase::BindMaterial. Slot
// numbers start again at 0 in each block.
constexpr uint32_t kFocusVertexBlock = 0;
constexpr uint32_t kFocusPixelBlock = 1;
// Fed to the texture coordinate and tangent inputs in the standard layout, which binds no buffer
// for them. The tangent is a unit vector along x, not zero.
constexpr float kVectorNoTexcoord[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kVectorNoTangent[4] = {1.0f, 0.0f, 0.0f, 0.0f};

// How a member lays its batch out.
enum class VectorRenderer { kBatch, kLitBatch, kByUnlitFlag, kFocusHighlight, kFocusLight, kWindowWall };
// Each layout numbers the geometry's inputs in its own way: the normal is input 1 in the standard
// and focus layouts but input 3 for walls. The layout chosen therefore has to suit the technique
// of the renderer in the same plan.
enum class VectorStreams { kStandard, kFocus, kWall };
enum class VectorTextures { kPlaceholder, kFocus, kWindow };
// kMaterialWithTransform and kMaterial fill the model matrix alike. The first also stores the tile
// transform as the MVP matrix, while the second ignores the transform.
enum class VectorModel { kHeightScale, kHeightScaleOrTransform, kMaterialWithTransform, kMaterial, kIdentity };

// The differences between members, kept as data so that one procedure can serve them all. The
// defaults describe the plain member, and the others set what differs, so a new field needs a
// default that leaves the existing members as they are.
struct VectorPlan {
  const char* log_tag = nullptr;  // null: no log line
  VectorRenderer renderer = VectorRenderer::kBatch;
  VectorStreams streams = VectorStreams::kStandard;
  VectorTextures textures = VectorTextures::kPlaceholder;
  // Takes effect when the renderer is a BatchRangeCarrier. The plain and light members leave this
  // and `draw_part` both on; the other plans turn one of them off.
  bool ranges = true;     // the batch renderer's range list (P)
  bool draw_part = true;  // draw part 0 from the first range (R)
  VectorModel model = VectorModel::kHeightScale;
  bool style_bloom = false;
  bool focus_values = false;
  bool window_colors = false;
  bool emissive = false;
  bool far_fade = false;
  bool see_through = false;
  // Has to stay below 1 << 24, because VectorCommandToken puts a byte of the sort key in the bits
  // above.
  int32_t order = kVectorOrderPlain;
};

// The stream record of `code`: a missing code is entered with index 0; an
// index past the batch's records gives none.
const RenderBatchStream* VectorStream(VectorComponentBatch* batch, uint32_t code) {
  // emplace leaves an existing entry alone and otherwise inserts 0, so this lookup can write to
  // the batch. With {normal: 1} in the map, asking for the normal gives record 1, and asking for
  // an absent colour index gives record 0 and leaves that entry in the map.
  const uint32_t index = batch->attributes.emplace(code, 0).first->second;
  if (!batch->batch || index >= batch->batch->streams.size()) return nullptr;
  return &batch->batch->streams[index];
}

// Offsets come from the record and the stride from the caller. A null record still binds the
// buffer, at offset 0, and an input number past the geometry's count is ignored.
void BindStream(vitrel::RenderGeometry* geometry, vitrel::VertexBuffer* vertices, const RenderBatchStream* record,
                uint32_t stride, uint8_t stream) {
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  geometry->Streams().SetStream(vertices, stride, record != nullptr ? record->offset : 0, stream);
}

void BindConstant(vitrel::RenderGeometry* geometry, const float value[4], uint8_t stream) {
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  // The float bits are copied, not converted: 1.0f has to arrive as 0x3F800000, where a cast to an
  // integer would give 1.
  uint32_t words[4];
  memcpy(words, value, sizeof words);
  geometry->Streams().ClearStream(words, stream);
}

void VectorCopyColor(const RgbaColor& color, float out[4]) {
  out[0] = color.r;
  out[1] = color.g;
  out[2] = color.b;
  out[3] = color.a;
}

// The model matrix of the renderer's state (its height-scale matrix, or the
// window wall's matrix), or null.
float* ModelMatrixOf(MaterialParam* state) {
  // A null state fails every cast, so it comes out as null and the callers need no check of their
  // own.
  if (auto* ranged = dynamic_cast<RangedBatchRendererState*>(state)) return ranged->height_scale_matrix;
  if (auto* lit = dynamic_cast<LitBatchRendererState*>(state)) return lit->height_scale_matrix;
  if (auto* wall = dynamic_cast<WindowWallRendererState*>(state)) return wall->matrix;
  return nullptr;
}

// Triangles of the batch's four index regions, in 32-bit arithmetic as
// the regions are given, negative sizes counting as none.
int64_t RegionTriangles(const int32_t sizes[kVectorIndexRegions]) {
  // Held in 64 bits because the first two regions are added before the division, and two sizes
  // near the 32-bit limit would overflow an int32_t.
  int64_t s[kVectorIndexRegions];
  for (int32_t i = 0; i < kVectorIndexRegions; ++i) s[i] = std::max<int32_t>(sizes[i], 0);
  // The first two regions are joined before dividing, so their leftover bytes can combine. With 12
  // bytes per triangle, sizes 18 and 6 give 24 / 12 = 2, where separate divisions would give 1 +
  // 0. The other two are rounded down singly: sizes 120, 60, 25 and 12 give 15 + 2 + 1 = 18.
  return (s[0] + s[1]) / kVectorTriangleBytes + s[2] / kVectorTriangleBytes + s[3] / kVectorTriangleBytes;
}

// Returns a new renderer that is not yet initialised. A value outside the enum gives null, which
// LayoutVectorBatch treats as nothing to draw.
vitrel::SmartPtr<EffectRenderer> MakeVectorRenderer(VectorRenderer kind, const VectorComponentMaterial& material) {
  switch (kind) {
    case VectorRenderer::kBatch:
      return vitrel::MakeSmart<BatchRenderer>();
    case VectorRenderer::kLitBatch:
      return vitrel::MakeSmart<LitBatchRenderer>();
    case VectorRenderer::kByUnlitFlag:
      // The unlit flag is consulted for this kind alone; kLitBatch gives a lit renderer whatever
      // the material says.
      if (material.unlit != 0) return vitrel::MakeSmart<BatchRenderer>();
      return vitrel::MakeSmart<LitBatchRenderer>();
    case VectorRenderer::kFocusHighlight:
      return vitrel::MakeSmart<FocusHighlightRenderer>();
    case VectorRenderer::kFocusLight:
      return vitrel::MakeSmart<FocusLightRenderer>();
    case VectorRenderer::kWindowWall:
      return vitrel::MakeSmart<VectorWindowWallRenderer>();
  }
  return nullptr;
}

// Null when the renderer keeps no range lists; the caller then leaves the ranges out.
BatchRangeCarrier* RangesOf(EffectRenderer* renderer) { return dynamic_cast<BatchRangeCarrier*>(renderer); }

// The vertex streams of the plan's layout on the geometry's inputs.
void BindVectorStreams(vitrel::RenderGeometry* geometry, vitrel::VertexBuffer* vertices, VectorComponentBatch* batch,
                       VectorStreams streams) {
  switch (streams) {
    case VectorStreams::kStandard:
      // The strides are those the technique reads, not those in the records. A batch whose
      // position record had another stride would still be read with kVectorStridePosition.
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrPosition), kVectorStridePosition, 0);
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrNormal), kVectorStrideNormal, 1);
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrColorIndex), kVectorStrideColorIndex, 2);
      // Inputs 3 and 4 exist in the geometry but have no buffer in this layout, so each gets one
      // constant value for the whole draw.
      BindConstant(geometry, kVectorNoTexcoord, 3);
      BindConstant(geometry, kVectorNoTangent, 4);
      break;
    case VectorStreams::kFocus: {
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrPosition), kVectorStridePosition, 0);
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrColorIndex), kVectorStrideColorIndex, 2);
      // The packed stride replaces the normal record's own, for example 8 in place of 12. Each
      // call names its input, so binding input 2 before input 1 makes no difference.
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrNormal), kVectorStridePackedNormal, 1);
      const RenderBatchStream* texcoord = VectorStream(batch, kVectorAttrTexcoord);
      // Unlike the first three inputs, texture coordinate and tangent keep the stride of their
      // record. A missing record gives stride 0 and offset 0.
      BindStream(geometry, vertices, texcoord, texcoord != nullptr ? texcoord->stride : 0, 3);
      const RenderBatchStream* tangent = VectorStream(batch, kVectorAttrTangent);
      BindStream(geometry, vertices, tangent, tangent != nullptr ? tangent->stride : 0, 4);
      break;
    }
    case VectorStreams::kWall:
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrPosition), kVectorStridePosition, 0);
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrTexcoord), kVectorStrideTexcoord, 1);
      // The wall reads a tangent with its own fixed stride, while the focus layout follows the
      // record, which may be wider.
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrTangent), kVectorStrideTangent, 2);
      BindStream(geometry, vertices, VectorStream(batch, kVectorAttrNormal), kVectorStridePackedNormal, 3);
      break;
  }
}

// The textures of the plan: the placeholder three times, the focus style's
// colour and normal textures, or the window style's three.
void BindVectorTextures(EffectRenderer* renderer, VectorTextures kind, const VectorComponentFocusRenderStyle* focus,
                        const VectorComponentWindowRenderStyle* window, vitrel::RefCounted* placeholder) {
  vitrel::RefCounted* bound[3] = {placeholder, placeholder, placeholder};
  uint32_t texture_count = 3;
  // `focus` is used without a null check: LayoutVectorBatch has already returned if the style is
  // not a focus style or lacks one of these two textures.
  if (kind == VectorTextures::kFocus) {
    bound[0] = focus->color_texture.Get();
    bound[1] = focus->normal_texture.Get();
    texture_count = 2;
  } else if (kind == VectorTextures::kWindow) {
    // The placeholder is not used for walls. An absent window texture stays null, and for the
    // third one SetWindowWallValues tells the shader through the vector parameter.
    for (int32_t i = 0; i < 3; ++i) bound[i] = window != nullptr ? window->window_textures[i].Get() : nullptr;
  }
  vitrel::Texture* textures[3];
  // Entries past `texture_count` are never filled, so the same count has to go to SetTextures; for
  // the focus plan that leaves the third entry out.
  for (uint32_t i = 0; i < texture_count; ++i) textures[i] = AreaTextureOf(bound[i]);
  renderer->SetTextures(textures, texture_count);
}

// The model matrix of the plan's kind (and the transform as the MVP matrix
// where the plan takes it).
void SetVectorModelMatrix(MaterialParam* state, const VectorPlan& plan, const VectorComponentRenderStyleBase* style,
                          const VectorComponentMaterial& material, const EffectLayoutFields* fields) {
  if (float* model = ModelMatrixOf(state)) {
    // Starting from the identity lets the cases below change just what they need, and gives
    // kIdentity, or a material without a matrix, a usable result.
    SetIdentityMatrix(model);
    const float height_scale = style != nullptr ? style->GetHeightScale() : 1.0f;
    switch (plan.model) {
      case VectorModel::kHeightScale:
        // Entry 10 scales z, so a height scale of 0.5 halves the building's height and leaves its
        // ground plan alone.
        model[10] = height_scale;
        break;
      case VectorModel::kHeightScaleOrTransform:
        if (fields->transform != nullptr) {
          // The transform replaces the whole matrix and the height scale is not multiplied in:
          // with a scale of 0.5 and a transform entry of 2, entry 10 becomes 2, not 1.
          memcpy(model, fields->transform, 16 * sizeof(float));
        } else {
          model[10] = height_scale;
        }
        break;
      case VectorModel::kMaterialWithTransform:
      case VectorModel::kMaterial:
        if (material.has_model_matrix) memcpy(model, material.model_matrix, 16 * sizeof(float));
        break;
      case VectorModel::kIdentity:
        break;
    }
  }
  // Kept outside the model matrix block because it concerns another field of the state. For the
  // focus renderers this value stands until Refresh writes the product with the view's matrix over
  // it.
  if (state != nullptr && plan.model == VectorModel::kMaterialWithTransform && fields->transform != nullptr) {
    memcpy(state->mvp_matrix, fields->transform, sizeof state->mvp_matrix);
  }
}

// The opacity and the sub-key colours (with their bloom colours; a window
// colour refills entries 0 to 3 where the plan says so).
void SetVectorColors(MaterialParam* state, const VectorPlan& plan, const VectorComponentRenderStyleBase* style,
                     const VectorComponentMaterial& material) {
  // The alpha and the colour tables belong to batch states; a state of another type passes through
  // unchanged.
  if (auto* batch_state = dynamic_cast<BatchRendererState*>(state)) {
    batch_state->alpha_ratio = material.opacity;
    RgbaColor colors[kSubKeyColorCount];
    for (int32_t i = 0; i < kSubKeyColorCount; ++i) {
      // Every entry is written, with a default colour when there is no style, so nothing in the
      // tables depends on what the new state contained.
      colors[i] = style != nullptr ? style->GetSubKeyColors()[i] : RgbaColor();
      VectorCopyColor(colors[i], batch_state->sub_key_colors[i]);
      // Members that do not ask for the style's bloom still write the entries, with the default
      // colour.
      const RgbaColor bloom = plan.style_bloom && style != nullptr ? style->GetSubKeyBloomColors()[i] : RgbaColor();
      VectorCopyColor(bloom, batch_state->sub_key_bloom_colors[i]);
    }
    // A window colour refills entries 0 to 3 (taken over for this item;
    // the shared style itself is not rewritten by the layout).
    if (plan.window_colors && material.has_window_color) {
      // Has to come after the loop, which would otherwise overwrite these entries with the style's
      // colours. The bloom colours keep their style values.
      for (int32_t i = 0; i < 4; ++i) VectorCopyColor(material.window_color, batch_state->sub_key_colors[i]);
    }
  }
}

// The focus style's stripe and gradient values.
void SetFocusValues(MaterialParam* state, const VectorComponentFocusRenderStyle* focus) {
  if (auto* focus_state = dynamic_cast<FocusRendererState*>(state)) {
    focus_state->stripe_index = static_cast<float>(focus->stripe_index);
    // The style's height is in metres and the shader value in world units, so 2 becomes about
    // 13.4.
    focus_state->stripe_height = focus->stripe_height * kVectorWorldUnitsPerMetre;
    VectorCopyColor(focus->top_color, focus_state->top_color);
    VectorCopyColor(focus->bottom_color, focus_state->bottom_color);
    // With the switch at 0 the stripe colour and both ratios keep the values the state was created
    // with. The index, the height and the two gradient colours above are set either way.
    if (focus->stripe_switch != 0) {
      // The stripe colour goes in with alpha 0.
      RgbaColor stripe = focus->stripe_color;
      stripe.a = 0.0f;
      VectorCopyColor(stripe, focus_state->stripe_color);
      focus_state->stripe_ratio = focus->stripe_ratio;
      focus_state->bottom_ratio = focus->bottom_ratio;
    }
  }
}

// The window wall renderer's vector parameter, colour and emission.
void SetWindowWallValues(VectorWindowWallRenderer* wall, const VectorComponentWindowRenderStyle* window) {
  // The third texture is optional. Its presence is passed on as 1 or 0 in the last entry of the
  // vector parameter.
  const bool color_texture = window != nullptr && window->window_textures[2];
  wall->vec_param[0] = kWindowVecParamX;
  wall->vec_param[1] = window != nullptr ? window->window_scale : 0.0f;
  wall->vec_param[2] = kWindowVecParamZ;
  wall->vec_param[3] = color_texture ? 1.0f : 0.0f;
  // Without a window style the renderer's colour stays as constructed, while the scale above
  // becomes 0.
  if (window != nullptr) VectorCopyColor(window->window_color, wall->color);
  wall->emission = kWindowEmission;
}

// The renderer's flag word: the emissive bit from the batch, the
// see-through bits cleared for faint materials while see-through is on.
void SetVectorFlags(EffectRenderer* renderer, MaterialParam* state, const VectorPlan& plan,
                    const VectorComponentBatch* batch, const VectorComponentMaterial& material,
                    const EffectLayoutFields* fields) {
  // Starts from the word the renderer already has, which includes whatever applying the style put
  // there, so this has to run after ApplyLightStyle.
  uint32_t flags = renderer->GetFlagWord();
  if (plan.emissive) {
    // The bit is cleared as well as set, so the batch decides it even when the style's flags
    // contain the bit.
    flags = batch->emissive != 0 ? (flags | kVectorFlagEmissive) : (flags & ~kVectorFlagEmissive);
    if (auto* batch_state = dynamic_cast<BatchRendererState*>(state)) {
      // The same choice as a number for the shader parameters, for states that have one.
      batch_state->emissive_switch = batch->emissive != 0 ? 1.0f : 0.0f;
    }
  }
  // The comparison is strict: a material exactly at the limit keeps its bits.
  if (plan.see_through && FrameworkBoolState(fields->framework, kVectorBoolSeeThrough) &&
      material.opacity < kVectorSeeThroughOpacity) {
    flags &= ~kVectorFlagsSeeThrough;
  }
  renderer->SetFlagWord(flags);
}

// The command token: the style's sort key, the plan's order with the key's
// lowest byte on top.
vitrel::CommandToken VectorCommandToken(const VectorComponentRenderStyleBase* style, const VectorPlan& plan) {
  const uint64_t sort_key = style != nullptr ? style->GetSortKey() : 0;
  const uint32_t sort_a = static_cast<uint32_t>(sort_key);
  const uint32_t sort_b = static_cast<uint32_t>(sort_key >> 32);
  vitrel::CommandToken token;
  token.key = static_cast<int64_t>(sort_key);
  const uint32_t order = static_cast<uint32_t>(plan.order) | (sort_a & 0xFFu) << 24;
  // Put together in unsigned 64-bit arithmetic, so a high word with its top bit set is not shifted
  // as a signed value.
  token.order = static_cast<int64_t>(static_cast<uint64_t>(sort_b) << 32 | order);
  token.flags = 0;
  return token;
}

// The per-batch procedure every member follows, with the member's plan.
// `renderer` is made by the caller (null: nothing is laid out).
void LayoutVectorBatch(RenderEffectBase* effect, vitrel::RefCounted* placeholder, EffectLayoutFields* fields,
                       VectorComponentBatch* batch, const VectorPlan& plan, vitrel::SmartPtr<EffectRenderer> renderer) {
  // Logged before the checks, so a batch that is then skipped still leaves a line.
  if (plan.log_tag != nullptr) {
    AreaEffectLog(kVectorLogInfo, plan.log_tag, __func__, __LINE__, "[this=%p]vector_model render LayoutBatch %p",
                  static_cast<void*>(effect), static_cast<void*>(batch));
  }
  if (batch == nullptr || !batch->material || !renderer) return;
  // The first draw range is the whole batch; without one nothing can be
  // drawn.
  if (!batch->batch || batch->batch->ranges.empty()) return;
  TileBatchRecord* record = fields->record;
  // A style of an unrelated type counts as no style: the cast gives null, and the steps below fall
  // back to their own defaults.
  const auto* style =
      record != nullptr ? dynamic_cast<const VectorComponentRenderStyleBase*>(record->render_style) : nullptr;
  // Both casts accept a null style and give null again. At least one is null for an ordinary
  // style, which is why later uses test them or depend on the plan.
  const auto* focus = dynamic_cast<const VectorComponentFocusRenderStyle*>(style);
  const auto* window = dynamic_cast<const VectorComponentWindowRenderStyle*>(style);
  const VectorComponentMaterial& material = *batch->material;
  // Checked before the renderer is initialised, so a focus batch without its textures costs no
  // setup and commits nothing.
  if (plan.textures == VectorTextures::kFocus &&
      (focus == nullptr || !focus->color_texture || !focus->normal_texture)) {
    return;
  }

  // Comes before the render command is asked for, because the geometry and its vertex inputs are
  // taken from that command next.
  renderer->Initialize(fields->render_system);
  vitrel::RenderGeometry* geometry =
      renderer->GetRenderCommand() != nullptr ? renderer->GetRenderCommand()->GetOrCreateRenderGeometry() : nullptr;
  // Vertex and index buffers both come from this set, which the batches share; the record offsets
  // and the range's first index locate the batch inside them. Without a set both buffers are null.
  RenderBatchSet* set = record != nullptr ? record->buffer_set : nullptr;
  vitrel::VertexBuffer* vertices = set != nullptr ? set->GetVertexBuffer() : nullptr;
  BindVectorStreams(geometry, vertices, batch, plan.streams);

  // Draw part 0 first: setting the part count resets the part, textures
  // included, so the textures are bound after it.
  const DrawRange& whole = batch->batch->ranges[0];
  if (plan.draw_part && geometry != nullptr) {
    const uint32_t per_primitive = whole.primitive == vitrel::kPrimitiveLines ? 2 : 3;
    geometry->SetPartCount(1);
    // The range counts indexes and the part counts primitives, so 90 indexes of triangles become
    // 30.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, whole.first, whole.count / per_primitive, 0);
  }

  BindVectorTextures(renderer.Get(), plan.textures, focus, window, placeholder);

  if (plan.ranges) {
    if (BatchRangeCarrier* carrier = RangesOf(renderer.Get())) {
      // Range counts are index counts: three per triangle.
      DrawRange range = whole;
      // Sizes of 120, 60, 25 and 12 bytes give 18 triangles and so 54 indexes, even if the batch's
      // own range says 90.
      const int64_t indexes = RegionTriangles(batch->index_sizes) * 3;
      range.count = static_cast<uint32_t>(std::min<int64_t>(indexes, UINT32_MAX));
      // Replaces any lists the carrier had with one list holding one range.
      carrier->RangeLists().assign(1, std::vector<DrawRange>(1, range));
    }
  }

  // Holds pointers into the batch's material, which are used straight away in the call below. The
  // returned bits are added to the renderer's existing override flags, so earlier ones survive.
  RenderStateOverrides overrides;
  overrides.blend = &material.blend;
  overrides.depth_stencil = &material.depth_stencil;
  renderer->SetOverrideFlags(renderer->GetOverrideFlags() |
                             ApplyRenderStateOverrides(&renderer->GetStateDescr(), overrides));
  if (geometry != nullptr) geometry->Indices().SetIndexBuffer(set != nullptr ? set->GetIndexBuffer() : nullptr);
  renderer->SetBoundingBox(vitrel::AABBox3d(vitrel::Vector3d(batch->box[0], batch->box[1], batch->box[2]),
                                            vitrel::Vector3d(batch->box[3], batch->box[4], batch->box[5])));

  // Parameter values.
  MaterialParam* state = renderer->GetOrCreateRenderState();
  SetVectorModelMatrix(state, plan, style, material, fields);
  SetVectorColors(state, plan, style, material);
  if (plan.focus_values && focus != nullptr) SetFocusValues(state, focus);
  // The wall's vector parameter, colour and emission are members of the renderer itself, so they
  // are set on it and not through the state.
  if (auto* wall = dynamic_cast<VectorWindowWallRenderer*>(renderer.Get())) SetWindowWallValues(wall, window);

  renderer->SetParamBuffer(fields->param_buffer);
  // The style goes first because SetVectorFlags edits the flag word it finds. In the other order,
  // the style's flags could bring back see-through bits that had just been cleared.
  effect->ApplyLightStyle(renderer.Get(), style);
  SetVectorFlags(renderer.Get(), state, plan, batch, material, fields);

  // -1 stands for no far-fade set and is written even when the plan does not ask for a lookup.
  int32_t far_fade_set = -1;
  if (plan.far_fade && record != nullptr && record->content_type_flag != 0) {
    auto* user = dynamic_cast<CoreUserParameter*>(GetCullServices(fields->framework));
    // The content type is resolved in two steps through the view's tables; with 4 leading to 40
    // and 40 to 7, the set is 7.
    if (user != nullptr) far_fade_set = user->GetViewTables().LookupTwoStep(record->content_type);
  }
  renderer->SetFarFadeSetId(far_fade_set);

  renderer->SetCommandToken(VectorCommandToken(style, plan));
  // Without a committer the finished renderer goes nowhere and is released with its last
  // reference.
  if (fields->committer != nullptr) {
    fields->committer->Commit(renderer.Get());
    if (fields->param_buffer != nullptr) fields->committer->AddUpdate(fields->param_buffer);
  }
}

// LayoutVectorBatch with a new renderer of the plan's kind (none for a
// batch without a material).
void LayoutPlannedBatch(RenderEffectBase* effect, vitrel::RefCounted* placeholder, EffectLayoutFields* fields,
                        VectorComponentBatch* batch, const VectorPlan& plan) {
  vitrel::SmartPtr<EffectRenderer> renderer;
  // The material is tested here because choosing the renderer may read its unlit flag. The null
  // renderer is still passed on, so the log line is written before the batch is skipped.
  if (batch != nullptr && batch->material) renderer = MakeVectorRenderer(plan.renderer, *batch->material);
  LayoutVectorBatch(effect, placeholder, fields, batch, plan, renderer);
}

// An item of another type counts as no batch, just like an absent item.
VectorComponentBatch* BatchOf(EffectLayoutFields* fields) {
  return fields != nullptr ? dynamic_cast<VectorComponentBatch*>(fields->current_item) : nullptr;
}

}  // namespace

// --- records ---------------------------------------------------------------------------------

VectorComponentMaterial::VectorComponentMaterial() = default;
VectorComponentMaterial::~VectorComponentMaterial() = default;
VectorComponentBatch::VectorComponentBatch() = default;
VectorComponentBatch::~VectorComponentBatch() = default;

// --- focus renderers --------------------------------------------------------------------------

FocusRendererState::FocusRendererState() = default;
FocusRendererState::~FocusRendererState() = default;

namespace {
// The focus members bind their own values (FocusRendererBase::BindMaterial).
constexpr MaterialRow kFocusHighlightRow = {
    EffectKind(&vitrel::renderer_tech::TECH_BUILD_WALL_TEXTURE_FOCUS, kVectorFocusStreams, true), {}};
// Differs from the highlight row in its technique alone; both use the same five inputs and the
// same parameter slots.
constexpr MaterialRow kFocusLightRow = {
    EffectKind(&vitrel::renderer_tech::TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS, kVectorFocusStreams, true), {}};
}  // namespace

FocusRendererBase::FocusRendererBase(const MaterialRow& row) : StateRenderer(row, nullptr) {}
FocusRendererBase::~FocusRendererBase() = default;

// Combines the model matrix from the layout with the view's matrices. The model matrix stays
// untouched in its own field, so repeated calls start from the same value and do not accumulate.
// The state has to exist already, since it is not checked for null.
bool FocusRendererBase::Refresh(const veld::RenderEffectParamBlock& block) {
  FocusRendererState* state = GetFocusState();
  vitrel::Matrix4x4f model;
  memcpy(model.m, state->height_scale_matrix, sizeof model.m);
  vitrel::Matrix4x4f out;
  vitrel::Matrix4x4f::Multiply(out, model, block.model);
  memcpy(state->world_matrix, out.m, sizeof state->world_matrix);
  // The view's MVP is combined with the model matrix alone, so the tile transform that the layout
  // put in `mvp_matrix` is overwritten here, not multiplied in.
  vitrel::Matrix4x4f::Multiply(out, model, block.mvp);
  memcpy(state->mvp_matrix, out.m, sizeof state->mvp_matrix);
  return true;
}

// Binds by slot number, so the numbers have to match the order of the constants in the focus
// shaders. The cast is unchecked: `param` has to be a FocusRendererState. Both focus techniques
// share this binding.
void FocusRendererBase::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<FocusRendererState*>(param);
  vitrel::MaterialSetArray(pass, kFocusVertexBlock, 0, state->sub_key_colors, sizeof state->sub_key_colors);
  vitrel::MaterialSetArray(pass, kFocusVertexBlock, 1, state->sub_key_bloom_colors, sizeof state->sub_key_bloom_colors);
  vitrel::MaterialSetFloat(pass, kFocusVertexBlock, 2, &state->wall_tex_height);
  // The pixel block's numbering begins at 0 again, separately from the three vertex slots above.
  vitrel::MaterialSetFloat(pass, kFocusPixelBlock, 0, &state->alpha_ratio);
  vitrel::MaterialSetFloat(pass, kFocusPixelBlock, 1, &state->stripe_index);
  vitrel::MaterialSetFloat(pass, kFocusPixelBlock, 2, &state->stripe_height);
  vitrel::MaterialSetFloat(pass, kFocusPixelBlock, 3, &state->stripe_ratio);
  vitrel::MaterialSetVector(pass, kFocusPixelBlock, 4, state->top_color);
  vitrel::MaterialSetVector(pass, kFocusPixelBlock, 5, state->bottom_color);
  vitrel::MaterialSetVector(pass, kFocusPixelBlock, 6, state->stripe_color);
  vitrel::MaterialSetFloat(pass, kFocusPixelBlock, 7, &state->bottom_ratio);
}

FocusHighlightRenderer::FocusHighlightRenderer() : FocusRendererBase(kFocusHighlightRow) {}
FocusHighlightRenderer::~FocusHighlightRenderer() = default;

FocusLightRenderer::FocusLightRenderer() : FocusRendererBase(kFocusLightRow) {}
FocusLightRenderer::~FocusLightRenderer() = default;

VectorWindowWallRenderer::VectorWindowWallRenderer() = default;
VectorWindowWallRenderer::~VectorWindowWallRenderer() = default;

void VectorWindowWallRenderer::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  // The base binding runs first, so a member that both were to set would end up with the value
  // given here.
  WindowWallRenderer::BindMaterial(pass, param);
  if (pass == nullptr) return;
  // Both stages are searched, since a member may be declared in either one or in both. A stage
  // without a parameter table is passed over.
  for (uint32_t stage = 0; stage < 2; ++stage) {
    vitrel::ShaderParameter* table = pass->GetStageParameter(stage);
    if (table == nullptr) continue;
    // Looked up by name, so the position may differ between stages; a negative result means that
    // this stage does not have the member.
    const int32_t vec = table->FindMember("m_u_vecParam");
    if (vec >= 0) vitrel::MaterialSetVector(pass, stage, static_cast<uint32_t>(vec), vec_param);
    const int32_t col = table->FindMember("m_u_color");
    if (col >= 0) vitrel::MaterialSetVector(pass, stage, static_cast<uint32_t>(col), color);
    // The spelling is part of the lookup: the name has to match the shader's member letter for
    // letter, or the emission is silently left unset.
    const int32_t em = table->FindMember("m_u_emissionIntersity");
    if (em >= 0) vitrel::MaterialSetFloat(pass, stage, static_cast<uint32_t>(em), &emission);
  }
}

// --- effects ----------------------------------------------------------------------------------

VectorComponentEffectBase::VectorComponentEffectBase() = default;
VectorComponentEffectBase::~VectorComponentEffectBase() { placeholder_.Reset(); }

// Fetches the fields from the framework's parameter and passes them on; a null result is handled
// by LayoutFields.
void VectorComponentEffectBase::Layout(vitrel::LayoutParameter* parameter) {
  LayoutFields(GetEffectLayoutFields(parameter));
}

void VectorComponentEffectBase::LayoutFields(EffectLayoutFields* fields) {
  if (fields == nullptr) return;
  VectorComponentBatch* batch = BatchOf(fields);
  // A member that needs its batch first returns before a placeholder is acquired. Any other member
  // acquires one and goes on with a null batch, so LayoutMember has to accept null.
  if (NeedsBatchFirst() && batch == nullptr) return;
  AcquirePlaceholderTexture(*fields);
  LayoutMember(fields, batch);
}

void VectorComponentEffectBase::AcquirePlaceholderTexture(const EffectLayoutFields& fields) {
  // The result is held in `placeholder_`, which is passed in again on later layouts, so one effect
  // uses the same texture throughout. If the view supplies none, a texture is made with the render
  // system.
  EffectAcquirePlaceholder(fields.framework, fields.render_system, kVectorPlaceholderTexture, &placeholder_);
}

VectorComponentRenderEffect::VectorComponentRenderEffect() = default;
VectorComponentRenderEffect::~VectorComponentRenderEffect() = default;

// The tile transform plays no part here: the default model kind takes the style's height scale
// even when the fields carry a transform.
void VectorComponentRenderEffect::LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  VectorPlan plan;
  plan.log_tag = kVectorTagData;
  plan.far_fade = true;
  plan.order = kVectorOrderPlain;
  LayoutPlannedBatch(this, placeholder_.Get(), fields, batch, plan);
}

VectorComponentFocusHLRenderEffect::VectorComponentFocusHLRenderEffect() = default;
VectorComponentFocusHLRenderEffect::~VectorComponentFocusHLRenderEffect() = default;

void VectorComponentFocusHLRenderEffect::LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  LayoutFocus(fields, batch, false);
}

// Shared by the highlight and light members, which differ in renderer and order. The model kind is
// the same for every mesh: the material's matrix as model and the tile transform as MVP.
void VectorComponentFocusHLRenderEffect::LayoutFocus(EffectLayoutFields* fields, VectorComponentBatch* batch,
                                                     bool lit) {
  VectorPlan plan;
  plan.log_tag = kVectorTagData;
  plan.order = lit ? kVectorOrderFocusLight : kVectorOrderFocusHighlight;
  plan.model = VectorModel::kMaterialWithTransform;
  // Only a textured mesh gets a focus renderer with its stripes and textures. Other kinds use the
  // ordinary batch renderers, yet keep the focus order. A null batch also goes to the second
  // branch and is dropped later.
  if (batch != nullptr && batch->mesh_kind == kVectorMeshTextured) {
    plan.renderer = lit ? VectorRenderer::kFocusLight : VectorRenderer::kFocusHighlight;
    plan.streams = VectorStreams::kFocus;
    plan.textures = VectorTextures::kFocus;
    // A textured focus mesh is drawn through draw part 0, so it needs no range list; the plain
    // mesh below is the reverse case.
    plan.ranges = false;
    plan.focus_values = true;
  } else {
    plan.renderer = lit ? VectorRenderer::kLitBatch : VectorRenderer::kBatch;
    plan.draw_part = false;
  }
  LayoutPlannedBatch(this, placeholder_.Get(), fields, batch, plan);
}

VectorComponentFocusLightRenderEffect::VectorComponentFocusLightRenderEffect() = default;
VectorComponentFocusLightRenderEffect::~VectorComponentFocusLightRenderEffect() = default;

void VectorComponentFocusLightRenderEffect::LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  LayoutFocus(fields, batch, true);
}

VectorComponentLightRenderEffect::VectorComponentLightRenderEffect() = default;
VectorComponentLightRenderEffect::~VectorComponentLightRenderEffect() = default;

void VectorComponentLightRenderEffect::LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  VectorPlan plan;
  plan.log_tag = kVectorTagBuilding;
  // An unlit material switches this member to the unlit batch renderer, but the order stays that
  // of the light member.
  plan.renderer = VectorRenderer::kByUnlitFlag;
  plan.model = VectorModel::kHeightScaleOrTransform;
  plan.style_bloom = true;
  plan.emissive = true;
  plan.far_fade = true;
  plan.order = kVectorOrderLight;
  LayoutPlannedBatch(this, placeholder_.Get(), fields, batch, plan);
}

VectorComponentWindowLightRenderEffect::VectorComponentWindowLightRenderEffect() = default;
VectorComponentWindowLightRenderEffect::~VectorComponentWindowLightRenderEffect() = default;

void VectorComponentWindowLightRenderEffect::LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  // Tests for "not plain", so every other mesh kind becomes a wall. The multi-colour member tests
  // for "textured" instead, and the two therefore part ways on any further kind.
  if (batch != nullptr && batch->mesh_kind != kVectorMeshPlain) {
    LayoutWallBatch(fields, batch);
  } else {
    LayoutBatchInner(fields, batch);
  }
}

void VectorComponentWindowLightRenderEffect::LayoutBatchInner(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  VectorPlan plan;
  plan.log_tag = kVectorTagBuilding;
  plan.renderer = VectorRenderer::kByUnlitFlag;
  plan.draw_part = false;
  plan.model = VectorModel::kHeightScaleOrTransform;
  plan.style_bloom = true;
  // Lets a material with its own window colour override the first four colours of the style, for
  // this item alone.
  plan.window_colors = true;
  plan.emissive = true;
  plan.order = kVectorOrderWindow;
  LayoutPlannedBatch(this, placeholder_.Get(), fields, batch, plan);
}

void VectorComponentWindowLightRenderEffect::LayoutWallBatch(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  VectorPlan plan;
  plan.log_tag = kVectorTagBuilding;
  plan.renderer = VectorRenderer::kWindowWall;
  plan.streams = VectorStreams::kWall;
  plan.textures = VectorTextures::kWindow;
  plan.ranges = false;
  // Neither the height scale nor the tile transform enters the wall's model matrix, which stays
  // the identity.
  plan.model = VectorModel::kIdentity;
  plan.emissive = true;
  plan.order = kVectorOrderWindowWall;
  LayoutPlannedBatch(this, placeholder_.Get(), fields, batch, plan);
}

VectorComponentMultiColorLightRenderEffect::VectorComponentMultiColorLightRenderEffect() = default;
VectorComponentMultiColorLightRenderEffect::~VectorComponentMultiColorLightRenderEffect() = default;

void VectorComponentMultiColorLightRenderEffect::LayoutMember(EffectLayoutFields* fields, VectorComponentBatch* batch) {
  // Textured meshes go to the wall path, which draws nothing; any other kind, or a null batch,
  // goes to the inner path.
  if (batch != nullptr && batch->mesh_kind == kVectorMeshTextured) {
    LayoutWallBatch(fields, batch);
  } else {
    LayoutBatchInner(fields, batch);
  }
}

vitrel::SmartPtr<EffectRenderer> VectorComponentMultiColorLightRenderEffect::CreateInnerRenderer() {
  // Lit whatever the material says: its unlit flag is not consulted for this member.
  return vitrel::MakeSmart<LitBatchRenderer>();
}

// The null result is what keeps a wall from being drawn.
vitrel::SmartPtr<EffectRenderer> VectorComponentMultiColorLightRenderEffect::CreateWallRenderer() { return nullptr; }

void VectorComponentMultiColorLightRenderEffect::BindInner(EffectLayoutFields* fields, VectorComponentBatch* batch,
                                                           EffectRenderer* renderer) {
  VectorPlan plan;
  // Recorded for completeness of the plan: LayoutVectorBatch does not read this field and uses the
  // renderer passed in.
  plan.renderer = VectorRenderer::kLitBatch;
  plan.draw_part = false;
  // Takes the material's matrix or, without one, the identity; a tile transform in the fields has
  // no effect.
  plan.model = VectorModel::kMaterial;
  plan.style_bloom = true;
  plan.emissive = true;
  plan.see_through = true;
  plan.order = kVectorOrderMultiColor;
  // The new smart pointer shares the renderer with the caller, which still holds its own
  // reference. The plan has no log tag, so this path writes no log line.
  LayoutVectorBatch(this, placeholder_.Get(), fields, batch, plan, vitrel::SmartPtr<EffectRenderer>(renderer));
}

void VectorComponentMultiColorLightRenderEffect::LayoutBatchInner(EffectLayoutFields* fields,
                                                                  VectorComponentBatch* batch) {
  // Checked before a renderer is made, so a batch without a material does not create one just to
  // drop it.
  if (batch == nullptr || !batch->material) return;
  vitrel::SmartPtr<EffectRenderer> renderer = CreateInnerRenderer();
  if (renderer) BindInner(fields, batch, renderer.Get());
}

void VectorComponentMultiColorLightRenderEffect::LayoutWallBatch(EffectLayoutFields* fields,
                                                                 VectorComponentBatch* batch) {
  (void)fields;
  (void)batch;
  // No wall renderer: multi-colour walls are not drawn.
  vitrel::SmartPtr<EffectRenderer> renderer = CreateWallRenderer();
  (void)renderer;
}

// --- creators ---------------------------------------------------------------------------------

RenderEffectBase* CreateVectorComponentEffect(int32_t subtype) {
  // The focus subtype is the one singled out here. Window and multi-colour subtypes have no unlit
  // form and get the plain member, for example subtype 302.
  if (subtype == kVectorComponentFocusSubtype) return new VectorComponentFocusHLRenderEffect();
  return new VectorComponentRenderEffect();
}

// Returns a new effect that the caller has to take ownership of. An unknown subtype gives the
// general light member, never null.
RenderEffectBase* CreateVectorComponentLightEffect(int32_t subtype) {
  switch (subtype) {
    case kVectorComponentFocusSubtype:
      return new VectorComponentFocusLightRenderEffect();
    case kVectorComponentWindowSubtype:
      return new VectorComponentWindowLightRenderEffect();
    case kVectorComponentMultiColorSubtype:
      return new VectorComponentMultiColorLightRenderEffect();
    default:
      return new VectorComponentLightRenderEffect();
  }
}

}  // namespace maco
