/*
 * Turns one 3D-building batch mesh into configured renderers and commits them for drawing. Both
 * effects obtain a placeholder texture, then bracket their draws of an entry with Begin and End;
 * the lit effect makes one draw for the batch and further ones for the parts of fading buildings,
 * the unlit effect makes one. A draw checks its inputs, takes a kept or new renderer, then sets
 * streams, material, ranges, presets, state and command token before EffectCommit. The kept
 * renderers live in the entry, while KeptBatchRenderers holds just the position of the current
 * draw, so TakeFree and Keep rely on Begin. A setting that a layout does not always write must be
 * reset on reuse, or the earlier frame's value stays.
 */
#include "map_base/buildings/building_render_effects.h"

#include <math.h>
#include <string.h>

#include <type_traits>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace maco {

namespace {

constexpr char kEffectBuildingLogTag[] = "building";
constexpr uint32_t kEffectBuildingLogInfo = 8;
// Constant values of the texture-coordinate and tangent streams where the
// mesh has none.
constexpr float kEffectBuildingNoTexcoord[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kEffectBuildingNoTangent[4] = {1.0f, 0.0f, 0.0f, 0.0f};
// Streams 0 to 2 are taken by the position, normal and part streams, which both effects bind in a
// loop of their own; these two must stay clear of them.
constexpr uint8_t kEffectBuildingStreamTexcoord = 3;
constexpr uint8_t kEffectBuildingStreamTangent = 4;
// Trace id of the effect's own placeholder texture.
constexpr int32_t kEffectBuildingTextureTraceId = 10;

// The mesh's stream record of `key`, or null.
const RenderBatchStream* EffectMeshStream(const BuildingTileBatchMesh& mesh, uint32_t key) {
  // Two steps: the map gives the stream's index for the key, and the mesh gives the record at that
  // index. The pointer belongs to the mesh.
  const auto& streams = mesh.GetStreamIndexByKey();
  auto found = streams.find(key);
  return found != streams.end() ? mesh.GetVertexStream(found->second) : nullptr;
}

// Without a record the buffer is still bound, at offset 0 and with the caller's stride. A stream
// number the geometry does not have is skipped, so a geometry with fewer streams keeps those it
// has.
void EffectSetMeshStream(vitrel::RenderGeometry* geometry, vitrel::VertexBuffer* vertices,
                         const RenderBatchStream* record, uint32_t stride, uint8_t stream) {
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  geometry->Streams().SetStream(vertices, stride, record != nullptr ? record->offset : 0, stream);
}

void EffectSetConstantStream(vitrel::RenderGeometry* geometry, const float value[4], uint8_t stream) {
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  // ClearStream takes 32-bit words, so the float bits are copied unchanged instead of being
  // converted to integers: 1.0f goes in as 0x3F800000, not as 1.
  uint32_t words[4];
  memcpy(words, value, sizeof words);
  geometry->Streams().ClearStream(words, stream);
}

// Null when the renderer has no render command, so users of the result have to test it. The
// renderer itself must not be null.
vitrel::RenderGeometry* EffectGeometryOf(vitrel::Renderer* renderer) {
  return renderer->GetRenderCommand() != nullptr ? renderer->GetRenderCommand()->GetOrCreateRenderGeometry() : nullptr;
}

// Draw part 0 as the first range of the first list (the renderer picks its
// range before each draw).
void EffectSetFirstRange(vitrel::Renderer* renderer, const std::vector<std::vector<DrawRange>>& lists) {
  vitrel::RenderGeometry* geometry = EffectGeometryOf(renderer);
  if (geometry == nullptr || lists.empty() || lists[0].empty()) return;
  const DrawRange& range = lists[0][0];
  // Range counts are in vertices while the draw part wants primitives: a count of 36 gives 18
  // lines or 12 triangles. Anything but lines is counted as separate triangles, and the integer
  // division drops an incomplete last primitive.
  const uint32_t per_primitive = range.primitive == vitrel::kPrimitiveLines ? 2 : 3;
  SetSinglePartRange(geometry, range.primitive, range.first, range.count / per_primitive);
}

void EffectSetBox(vitrel::Renderer* renderer, const double box[6]) {
  renderer->SetBoundingBox(
      vitrel::AABBox3d(vitrel::Vector3d(box[0], box[1], box[2]), vitrel::Vector3d(box[3], box[4], box[5])));
}

void EffectCopyColor(const RgbaColor& color, float out[4]) {
  out[0] = color.r;
  out[1] = color.g;
  out[2] = color.b;
  out[3] = color.a;
}

void EffectHeightScaleMatrix(float height_scale, float out[16]) {
  SetIdentityMatrix(out);
  // Element 10 is the third one on the diagonal, so only z is scaled: with 0.5 a point at height
  // 30 goes to 15 while x and y stay. The index is the same for row-major and column-major
  // storage.
  out[10] = height_scale;
}

// What every building batch state takes from the fields and the style: the
// fields' transform (when given), normal intensity, opacity and height
// scale.
template <typename State>
void EffectFillBatchState(const EffectLayoutFields& fields, const BuildingRenderStyle& style, State* state) {
  // Without a transform the state keeps the matrix it has, which for a reused renderer is the
  // default one, as TakeKeptRenderer replaced the state beforehand.
  if (fields.transform != nullptr) memcpy(state->mvp_matrix, fields.transform, sizeof state->mvp_matrix);
  state->normal_intensity = style.extra_scalar;
  state->alpha_ratio = style.opacity;
  EffectHeightScaleMatrix(style.height_scale, state->height_scale_matrix);
}

// A batch renderer's lists of draw ranges, filled in place (a kept
// renderer's lists keep their storage): the hide state's ranges of `part`
// with `hide`, else the entry's own, else the mesh's style ranges.
void EffectFillRangeLists(const BuildingTileBatchMesh& mesh, const BuildingBatchEntry& entry,
                          const BuildingHideState* hide, int32_t part, std::vector<std::vector<DrawRange>>* lists) {
  // The sources exclude each other: a fading building ignores the entry's replacement ranges,
  // because it draws just its own part of the mesh.
  if (hide != nullptr) {
    mesh.GetHideStateRanges(lists, *hide, part);
  } else if (!entry.ranges.empty()) {
    *lists = entry.ranges;
  } else {
    mesh.GetStyleRanges(lists);
  }
}

void EffectCommit(const EffectLayoutFields& fields, vitrel::Renderer* renderer) {
  // Without a committer the renderer is not drawn and the light buffer gets no update either; the
  // caller's reference is then dropped at the end of its layout.
  if (fields.committer == nullptr) return;
  fields.committer->Commit(renderer);
  // The light buffer's render-thread acquire rides on the committer's
  // update list.
  if (fields.param_buffer != nullptr) fields.committer->AddUpdate(fields.param_buffer);
}

}  // namespace

void EffectAcquirePlaceholder(vitrel::Framework* framework, vitrel::RenderSystem* render_system, int32_t n,
                              vitrel::SmartPtr<vitrel::RefCounted>* placeholder) {
  // Tries the view's shared texture first and builds an own one only as a fallback. The result is
  // stored only after each step has succeeded, so a failed attempt leaves the pointer null and the
  // next layout tries again.
  if (*placeholder) return;
  TextureManagerComponent* textures = GetTextureManagerComponent(framework);
  if (textures != nullptr) *placeholder = textures->GetPlaceholderTexture(n);
  if (*placeholder) return;
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (queue == nullptr || render_system == nullptr) return;
  const vitrel::SmartPtr<vitrel::Texture> texture =
      vitrel::SmartPtr<vitrel::Texture>::Adopt(render_system->CreateTexture());
  if (!texture) return;
  uint8_t texel[4] = {0, 0, 0, 0};
  vitrel::ImageData image;
  image.width = 1;
  image.height = 1;
  image.format = vitrel::kPixelFormatRGBA8;
  if (!image.data.Attach(texel, sizeof texel)) return;
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  if (!resource->Initialize(texture.Get(), image, false, kEffectBuildingTextureTraceId)) return;
  // The texture is handed to the resource queue before the effect keeps it, so a renderer that
  // binds the placeholder finds a resource already on its way.
  queue->Commit(resource.Get(), true);
  *placeholder = resource;
}

BuildingBatchEntry::BuildingBatchEntry() = default;
BuildingBatchEntry::~BuildingBatchEntry() = default;

bool StyleNeedsBlending(const BuildingRenderStyle& style) {
  // The distance from 1 is taken as an absolute value, so values above 1 count too. With the
  // tolerance of 0.001, an opacity of 0.9995 still passes as opaque and 0.998 asks for blending.
  if (fabsf(1.0f - style.opacity) > kBuildingBlendTolerance) return true;
  for (const RgbaColor& color : style.colors) {
    if (fabsf(1.0f - color.a) > kBuildingBlendTolerance) return true;
  }
  return false;
}

// Chooses one of four set-ups: both textures, texture 0 alone, texture 1 alone, or plain. Roofs
// are plain whatever the style holds, since each textured case asks for walls. The kept renderer
// may have shown another set-up last time, so both streams and all three texture slots are written
// in every case.
void BindBuildingMaterial(const EffectLayoutFields& fields, bool walls, EffectRenderer* renderer,
                          vitrel::RefCounted* placeholder) {
  if (renderer == nullptr || fields.record == nullptr) return;
  const auto* style = dynamic_cast<const BuildingRenderStyle*>(fields.record->render_style);
  auto* entry = dynamic_cast<BuildingBatchEntry*>(fields.current_item);
  const BuildingTileBatchMesh* mesh = entry != nullptr ? entry->mesh.Get() : nullptr;
  auto* state = dynamic_cast<BatchRendererState*>(renderer->GetOrCreateRenderState());
  vitrel::RenderGeometry* geometry = EffectGeometryOf(renderer);
  vitrel::VertexBuffer* vertices =
      fields.record->buffer_set != nullptr ? fields.record->buffer_set->GetVertexBuffer() : nullptr;
  // Each slot starts with the placeholder and the cases below replace those they have a texture
  // for. The slot order differs from the style's: style texture 1 goes to slot 0, texture 2 to
  // slot 1 and texture 0 to slot 2.
  vitrel::RefCounted* bound[3] = {placeholder, placeholder, placeholder};
  bool textured_stream = false;
  bool tangent_stream = false;
  bool switches = false;
  // Kept negative by the plain case and by texture 1 alone, so that the state's own value stays;
  // that value is a new state's, because reuse replaces the batch state before the material is
  // bound.
  float normal_map = -1.0f;  // below 0: unchanged
  if (walls && style != nullptr && style->HasBothTextures()) {
    textured_stream = tangent_stream = switches = true;
    bound[0] = style->textures[1].Get();
    bound[1] = style->textures[2].Get();
    bound[2] = style->textures[0].Get();
    normal_map = 1.0f;
  } else if (walls && style != nullptr && style->HasTexture0()) {
    textured_stream = tangent_stream = switches = true;
    bound[1] = style->textures[2].Get();
    bound[2] = style->textures[0].Get();
    normal_map = 1.0f;
  } else if (walls && style != nullptr && style->HasTexture1()) {
    // Texture 1 alone uses texture coordinates but no tangents: slot 2 keeps the placeholder and
    // the tangent stream gets the constant below.
    textured_stream = switches = true;
    bound[0] = style->textures[1].Get();
    bound[1] = style->textures[2].Get();
  }
  // The mesh is null when the current item is not a building entry; the constant then stands in,
  // so the stream is not left with the buffer of an earlier draw.
  if (textured_stream && mesh != nullptr) {
    const RenderBatchStream* record = EffectMeshStream(*mesh, kBuildingKeyTexCoord);
    EffectSetMeshStream(geometry, vertices, record, record != nullptr ? record->stride : 0,
                        kEffectBuildingStreamTexcoord);
  } else {
    EffectSetConstantStream(geometry, kEffectBuildingNoTexcoord, kEffectBuildingStreamTexcoord);
  }
  if (tangent_stream && mesh != nullptr) {
    const RenderBatchStream* record = EffectMeshStream(*mesh, kBuildingKeyTangent);
    EffectSetMeshStream(geometry, vertices, record, record != nullptr ? record->stride : 0,
                        kEffectBuildingStreamTangent);
  } else {
    EffectSetConstantStream(geometry, kEffectBuildingNoTangent, kEffectBuildingStreamTangent);
  }
  vitrel::Texture* textures[3];
  for (int i = 0; i < 3; ++i) textures[i] = AreaTextureOf(bound[i]);
  renderer->SetTextures(textures, 3);
  if (state != nullptr) {
    if (normal_map >= 0.0f) state->normal_map_switch = normal_map;
    // The switches flag is set only in branches that have tested the style, so the style is not
    // null here.
    if (switches) state->wall_color_texture_switch = style->color_texture_flag != 0 ? 1.0f : 0.0f;
    state->normal_z = walls ? 0.0f : 1.0f;
  }
}

// --- kept renderers -------------------------------------------------------------------------

void KeptBatchRenderers::Begin(BuildingBatchEntry* entry, const void* owner) {
  // Rewinds to the first draw even for a null entry, so that no position is carried over from the
  // entry laid out before.
  next_ = 0;
  // The same owner keeps its renderers for reuse. Another owner drops them all, since its draws
  // may differ in number, order and renderer type.
  if (entry == nullptr || entry->kept_owner == owner) return;
  entry->kept_draws.clear();
  entry->kept_owner = owner;
}

// Needs a non-null entry and a Begin before it. The position moves on even when null is returned,
// which is how Keep knows the place: it uses next_ - 1.
EffectRenderer* KeptBatchRenderers::TakeFree(BuildingBatchEntry* entry, vitrel::RenderSystem* render_system) {
  // Grows the list one draw at a time: the first draw of a new entry finds size 0, resizes to 1,
  // uses index 0 and leaves next_ at 1. On later layouts the place is already there. Growing comes
  // before the reference is taken, because a resize can move the elements.
  if (entry->kept_draws.size() <= next_) entry->kept_draws.resize(next_ + 1);
  BuildingBatchEntry::KeptDraw& draw = entry->kept_draws[next_++];
  for (BuildingBatchEntry::KeptRenderer& kept : draw.renderers) {
    // The count shows this place's reference alone: the render side is done
    // with it (its releases come before this load), so the layout may write.
    if (!kept.renderer || kept.renderer->GetRefCount() != vitrel::kRefCountBias ||
        kept.render_system != render_system) {
      continue;
    }
    EffectRenderer* renderer = kept.renderer.Get();
    // What the layouts do not set again goes back to a new renderer's: the
    // flag word the style and the pass edit, the pipeline's lighting
    // values, the pass the pipeline left in the technique key and the
    // effect words.
    renderer->SetFlagWord(kept.flags);
    renderer->PipelineState() = vitrel::RendererPipelineState();
    if (renderer->GetStateDescr().GetTechniqueId() != kept.technique) {
      renderer->GetStateDescr().SetTechniqueId(kept.technique);
    }
    renderer->SetSecondFlags(0);
    renderer->SetOverrideFlags(0);
    renderer->SetFarFadeSetId(-1);
    return renderer;
  }
  return nullptr;
}

void KeptBatchRenderers::Keep(BuildingBatchEntry* entry, EffectRenderer* made, vitrel::RenderSystem* render_system) {
  // A position of 0 means that no TakeFree came before, so there is no draw to keep the renderer
  // for.
  if (made == nullptr || next_ == 0 || entry->kept_draws.size() < next_) return;
  BuildingBatchEntry::KeptDraw& draw = entry->kept_draws[next_ - 1];
  // The first place is the fallback when all four are filled. Overwriting it gives up only the
  // entry's reference to the old renderer, so a frame still drawing that one is not disturbed.
  BuildingBatchEntry::KeptRenderer* place = &draw.renderers[0];
  for (BuildingBatchEntry::KeptRenderer& kept : draw.renderers) {
    if (!kept.renderer) {
      place = &kept;
      break;
    }
  }
  place->renderer = made;
  // Technique and flags are noted now, while the renderer is still as it was made. Taken after the
  // layout they would hold that frame's edits, and TakeFree would restore those.
  place->technique = made->GetStateDescr().GetTechniqueId();
  place->flags = made->GetFlagWord();
  place->render_system = render_system;
}

void KeptBatchRenderers::End(BuildingBatchEntry* entry) {
  // If the last layout made 11 draws and this one 6, the last five places go. Without this,
  // renderers of buildings that have finished fading would be held as long as the entry lives.
  if (entry != nullptr && entry->kept_draws.size() > next_) entry->kept_draws.resize(next_);
}

namespace {

// The renderer of the entry's next draw: a kept one of type R set back to a
// new one's state (the batch state and the selection besides what TakeFree
// sets back), else one `make` makes, kept from now on.
template <class R, class Make>
vitrel::SmartPtr<R> TakeKeptRenderer(KeptBatchRenderers* kept, BuildingBatchEntry* entry,
                                     vitrel::RenderSystem* render_system, Make make) {
  // A place of another type (an effect of another kind at the owner's
  // address) is not laid out as this one.
  if (auto* renderer = dynamic_cast<R*>(kept->TakeFree(entry, render_system))) {
    using State = std::remove_pointer_t<decltype(renderer->GetBatchState())>;
    *renderer->GetBatchState() = State();
    // TakeFree knows only the base renderer; the batch state and this word belong to the batch
    // types, so they are reset here.
    renderer->SetSelectionWord(kBatchNewSelectionWord);
    return vitrel::SmartPtr<R>(renderer);
  }
  vitrel::SmartPtr<R> made = make();
  // The note of technique and flags has to be made before the caller lays the renderer out. If
  // nothing was made, the place stays empty and the caller gets null.
  if (made) kept->Keep(entry, made.Get(), render_system);
  return made;
}

}  // namespace

// --- light effect ---------------------------------------------------------------------------

BuildingLightRenderEffectGeneral::BuildingLightRenderEffectGeneral() = default;

BuildingLightRenderEffectGeneral::~BuildingLightRenderEffectGeneral() { placeholder_.Reset(); }

void BuildingLightRenderEffectGeneral::Layout(vitrel::LayoutParameter* parameter) {
  LayoutFields(GetEffectLayoutFields(parameter));
}

void BuildingLightRenderEffectGeneral::LayoutFields(EffectLayoutFields* fields) {
  // Reset before the null test, so a layout without fields reports 0 attempts instead of the
  // earlier count.
  attempts_ = 0;
  if (fields == nullptr) return;
  EffectAcquirePlaceholder(fields->framework, fields->render_system, kBuildingPlaceholderTexture, &placeholder_);
  auto* entry = dynamic_cast<BuildingBatchEntry*>(fields->current_item);
  kept_.Begin(entry, this);
  // The batch comes first and so takes the entry's first place whenever it is drawn; a null hide
  // state marks it, and the part number is not used then.
  LayoutBatchInner(fields, nullptr, 0);
  if (entry != nullptr && entry->mesh) {
    // The hide states may not change while the mesh is laid out; a copy of
    // the keys keeps the walk safe either way.
    models_.clear();
    // Only the keys are copied, into a member vector that keeps its storage between layouts. Each
    // state is looked up again for each part, so no reference is held across the virtual
    // LayoutBatchInner.
    for (const auto& hide : entry->mesh->GetHideStates()) models_.push_back(hide.first);
    for (uint32_t model : models_) {
      for (int32_t part = 0; part < kBuildingPartCount; ++part) {
        const auto& states = entry->mesh->GetHideStates();
        auto found = states.find(model);
        // Leaves only the loop over the parts; the remaining buildings are still laid out.
        if (found == states.end()) break;
        LayoutBatchInner(fields, &found->second, part);
      }
    }
  }
  kept_.End(entry);
}

vitrel::SmartPtr<LitBatchRenderer> BuildingLightRenderEffectGeneral::TakeBatchRenderer(
    BuildingBatchEntry* entry, vitrel::RenderSystem* render_system) {
  // The new renderer comes from the virtual CreateBatchRenderer, so one made by a derived effect
  // is kept and reused in the same way.
  return TakeKeptRenderer<LitBatchRenderer>(&kept_, entry, render_system,
                                            [this, render_system] { return CreateBatchRenderer(render_system); });
}

vitrel::SmartPtr<LitBatchRenderer> BuildingLightRenderEffectGeneral::CreateBatchRenderer(
    vitrel::RenderSystem* render_system) {
  vitrel::SmartPtr<LitBatchRenderer> renderer = vitrel::MakeSmart<LitBatchRenderer>();
  renderer->Initialize(render_system);
  return renderer;
}

void BuildingLightRenderEffectGeneral::BindMaterial(const EffectLayoutFields& fields, bool walls,
                                                    EffectRenderer* renderer) {
  BindBuildingMaterial(fields, walls, renderer, placeholder_.Get());
}

void BuildingLightRenderEffectGeneral::LayoutBatchInner(EffectLayoutFields* fields, const BuildingHideState* hide,
                                                        int32_t part) {
  // Counts calls, not draws: a call that returns early below is counted too. With two fading
  // buildings of five parts each, the count is 1 + 2 * 5 = 11.
  ++attempts_;
  auto* entry = dynamic_cast<BuildingBatchEntry*>(fields->current_item);
  BuildingTileBatchMesh* mesh = entry != nullptr ? entry->mesh.Get() : nullptr;
  TileBatchRecord* record = fields->record;
  if (mesh == nullptr || record == nullptr) return;
  if (hide != nullptr && !mesh->HasHideStatePart(*hide, part)) return;
  const bool walls = mesh->GetKind() == kBuildingMeshWalls;
  // A non-zero pass draws walls only; roof meshes take part in pass 0 alone.
  if (!walls && record->pass != 0) return;
  const auto* style = dynamic_cast<const BuildingRenderStyle*>(record->render_style);
  if (style == nullptr) return;
  float model_alpha = 1.0f;
  if (hide != nullptr) {
    const std::vector<BuildingBatchModel*>& models = mesh->GetModels();
    // The hide state names its building by index, which may lie past the mesh's model list or at
    // an empty slot; such a part is not drawn.
    if (hide->model_index >= models.size() || models[hide->model_index] == nullptr) return;
    model_alpha = models[hide->model_index]->alpha;
    if (fabsf(model_alpha) < kBuildingAlphaFloor) return;
  }
  AreaEffectLog(kEffectBuildingLogInfo, kEffectBuildingLogTag, __func__, __LINE__,
                "[this=%p]vector_model render LayoutBatch %p", static_cast<void*>(this), static_cast<void*>(mesh));

  vitrel::Framework* framework = fields->framework;
  // Taken only after all the tests above, so a skipped part uses up no place. Places therefore
  // count real draws and are not tied to a certain part, which works because the layout below
  // fills in the renderer anew.
  vitrel::SmartPtr<LitBatchRenderer> renderer = TakeBatchRenderer(entry, fields->render_system);
  if (!renderer) return;
  vitrel::RenderGeometry* geometry = EffectGeometryOf(renderer.Get());
  vitrel::VertexBuffer* vertices = record->buffer_set != nullptr ? record->buffer_set->GetVertexBuffer() : nullptr;
  // The order of the keys is the stream order, 0 to 2. Strides come from the mesh's records here,
  // while the unlit effect uses fixed ones.
  const uint32_t keys[3] = {kBuildingKeyPosition, kBuildingKeyNormal, kBuildingKeyPartStream};
  for (uint8_t stream = 0; stream < 3; ++stream) {
    const RenderBatchStream* stream_record = EffectMeshStream(*mesh, keys[stream]);
    EffectSetMeshStream(geometry, vertices, stream_record, stream_record != nullptr ? stream_record->stride : 0,
                        stream);
  }
  BindMaterial(*fields, walls, renderer.Get());

  // A reference to the renderer's own lists, so filling it is what gives the renderer its ranges;
  // a copy would have no effect on the draw.
  std::vector<std::vector<DrawRange>>& lists = renderer->RangeLists();
  EffectFillRangeLists(*mesh, *entry, hide, part, &lists);
  vitrel::RenderStateDescr& descr = renderer->GetStateDescr();
  descr.SetRasterizerPreset(kBuildingRasterizerPreset);
  const auto* scene = static_cast<const BuildingSceneState*>(record->scene_state);
  const bool detail = scene != nullptr && scene->GetDetailFlag();
  // With the detail flag the batch gets preset 7, or 6 in a non-zero pass, and a fading part gets
  // 1. Without the flag each of them gets 0.
  if (hide == nullptr && detail) {
    descr.SetDepthStencilPreset(record->pass != 0 ? kBuildingDepthDetailPass : kBuildingDepthDetail);
  } else {
    descr.SetDepthStencilPreset(detail ? 1 : 0);
  }

  const bool color_scale = FrameworkBoolState(framework, kBuildingBoolColorScale);
  const bool rgb_scale =
      FrameworkBoolState(framework, kBuildingBoolColorScaleRgb) && FrameworkBoolState(framework, kBuildingBoolLight);
  const float color_factor = FrameworkFloatState(framework, kBuildingFloatColorFactor);
  const float alpha_factor = FrameworkFloatState(framework, kBuildingFloatAlphaFactor);
  int32_t blend = kBuildingBlendOpaque;
  // A non-zero pass decides before anything else. Otherwise one reason is enough for alpha
  // blending: a fading part, the record's override, a scaled alpha below 1 or a translucent style.
  // An opaque style with colour scaling on and an alpha factor of 0.8 is thus blended.
  if (record->pass != 0) {
    blend = kBuildingBlendPass;
  } else if (hide != nullptr || record->no_blend_override != 0 || (color_scale && alpha_factor < 1.0f) ||
             StyleNeedsBlending(*style)) {
    blend = kBuildingBlendAlpha;
  }
  descr.SetBlendPreset(blend);

  vitrel::IndexBuffer* indexes = nullptr;
  // A fading part takes its indexes from the hide state's full copy and does not fall back to the
  // entry's or the tile's buffer. The batch prefers the entry's replacement to the tile's buffer.
  if (hide != nullptr) {
    indexes = hide->full_copy != nullptr ? hide->full_copy->GetIndexBuffer() : nullptr;
  } else if (entry->index_buffer) {
    indexes = entry->index_buffer.Get();
  } else if (record->buffer_set != nullptr) {
    indexes = record->buffer_set->GetIndexBuffer();
  }
  if (geometry != nullptr) geometry->Indices().SetIndexBuffer(indexes);
  // Reads the first list, so the range lists must have been filled before this.
  EffectSetFirstRange(renderer.Get(), lists);
  EffectSetBox(renderer.Get(), entry->has_bounds ? entry->bounds : mesh->GetWorldBox());

  LitBatchRendererState* state = renderer->GetBatchState();
  EffectFillBatchState(*fields, *style, state);
  // The style packs its light values in one array: 0 to 3 rim colour, 4 rim strength, 5 rim power,
  // 6 to 9 specular colour and 10 specular strength.
  memcpy(state->rim_color, style->rim_specular, 4 * sizeof(float));
  state->rim_strength = style->rim_specular[4];
  state->rim_power = style->rim_specular[5];
  memcpy(state->spec_color, style->rim_specular + 6, 4 * sizeof(float));
  state->spec_strength = style->rim_specular[10];
  // Local copies, because the scaling below must not reach the style: written back, the factors
  // would be applied again on each layout.
  RgbaColor active[kBuildingStyleColors];
  RgbaColor faded[kBuildingStyleColors];
  for (int32_t i = 0; i < kBuildingStyleColors; ++i) {
    active[i] = style->colors[i];
    faded[i] = style->fade_colors[i];
  }
  // Only the first colour is scaled. A colour factor of 0.5 turns its red from 0.8 into 0.4, but
  // only while the RGB and light parameters are on as well; alpha needs the colour-scale parameter
  // alone.
  if (color_scale) {
    if (rgb_scale) {
      active[0].r *= color_factor;
      active[0].g *= color_factor;
      active[0].b *= color_factor;
    }
    active[0].a *= alpha_factor;
    faded[0].a *= alpha_factor;
  }
  if (hide != nullptr) {
    for (int32_t i = 0; i < kBuildingStyleColors; ++i) active[i] = faded[i];
    // The building's own alpha replaces that of the first four colours, so these fade together.
    // Any further colour keeps the alpha of the fade colours.
    for (int32_t i = 0; i < 4; ++i) active[i].a = model_alpha;
  }
  for (int32_t i = 0; i < kBuildingStyleColors; ++i) {
    EffectCopyColor(active[i], state->sub_key_colors[i]);
    EffectCopyColor(style->bloom_colors[i], state->sub_key_bloom_colors[i]);
  }
  renderer->SetParamBuffer(fields->param_buffer);
  ApplyLightStyle(renderer.Get(), style);

  // Read after ApplyLightStyle, so that changes the style makes to the word are kept and the
  // clearing below has the last say.
  uint32_t flags = renderer->GetFlagWord();
  if (record->pass != 0 || style->opacity < kBuildingOpacityFloor) flags &= ~kBuildingFlagsCleared;
  if (walls && color_scale && rgb_scale) flags |= kBuildingFlagWallLight;
  renderer->SetFlagWord(flags);

  vitrel::CommandToken token;
  token.key = static_cast<int64_t>(record->grid_key);
  // The sort value has three fields: sort key B in the upper 32 bits, the low 8 bits of sort key A
  // in bits 24 to 31, and the fixed order below them. B = 2 and A = 3 give 0x203019641. The fixed
  // 104001 (0x19641) fits below bit 24, so the fields do not overlap.
  const uint32_t order =
      (static_cast<uint32_t>(style->GetSortKeyA()) & 0xFFu) << 24 | static_cast<uint32_t>(kBuildingLightOrder);
  token.order = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(style->GetSortKeyB())) << 32 | order);
  token.flags = 0;
  renderer->SetCommandToken(token);
  EffectCommit(*fields, renderer.Get());
}

// --- unlit effect ---------------------------------------------------------------------------

BuildingRenderEffectGeneral::BuildingRenderEffectGeneral() = default;

BuildingRenderEffectGeneral::~BuildingRenderEffectGeneral() { placeholder_.Reset(); }

void BuildingRenderEffectGeneral::Layout(vitrel::LayoutParameter* parameter) {
  LayoutFields(GetEffectLayoutFields(parameter));
}

void BuildingRenderEffectGeneral::LayoutFields(EffectLayoutFields* fields) {
  if (fields == nullptr) return;
  EffectAcquirePlaceholder(fields->framework, fields->render_system, kBuildingPlaceholderTexture, &placeholder_);
  // Runs before the pass kind advances, because the draw's command token is built from the current
  // value. The advance happens even when LayoutBatch returns without drawing.
  LayoutBatch(fields);
  // The pass kind of this call's fields: the building layer owns them, so
  // the area effects' bit test never sees the count.
  fields->pass_kind += 1;
}

void BuildingRenderEffectGeneral::BindMaterial(const EffectLayoutFields& fields, bool walls, EffectRenderer* renderer) {
  BindBuildingMaterial(fields, walls, renderer, placeholder_.Get());
}

// The shorter path: no fading parts, no colour scaling and no test of the record's pass, so walls
// and roofs are both drawn whenever the mesh, the record and the style are there.
void BuildingRenderEffectGeneral::LayoutBatch(EffectLayoutFields* fields) {
  auto* entry = dynamic_cast<BuildingBatchEntry*>(fields->current_item);
  BuildingTileBatchMesh* mesh = entry != nullptr ? entry->mesh.Get() : nullptr;
  TileBatchRecord* record = fields->record;
  if (mesh == nullptr || record == nullptr) return;
  const auto* style = dynamic_cast<const BuildingRenderStyle*>(record->render_style);
  if (style == nullptr) return;
  const bool walls = mesh->GetKind() == kBuildingMeshWalls;

  vitrel::RenderSystem* render_system = fields->render_system;
  kept_.Begin(entry, this);
  vitrel::SmartPtr<BatchRenderer> renderer =
      TakeKeptRenderer<BatchRenderer>(&kept_, entry, render_system, [render_system] {
        vitrel::SmartPtr<BatchRenderer> made = vitrel::MakeSmart<BatchRenderer>();
        made->Initialize(render_system);
        return made;
      });
  // The set can be closed before the renderer is filled in, since this effect makes a single draw;
  // the local pointer holds its own reference.
  kept_.End(entry);
  vitrel::RenderGeometry* geometry = EffectGeometryOf(renderer.Get());
  vitrel::VertexBuffer* vertices = record->buffer_set != nullptr ? record->buffer_set->GetVertexBuffer() : nullptr;
  const uint32_t keys[3] = {kBuildingKeyPosition, kBuildingKeyNormal, kBuildingKeyPartStream};
  const uint32_t strides[3] = {kBuildingStridePosition, kBuildingStrideNormal, kBuildingStridePart};
  for (uint8_t stream = 0; stream < 3; ++stream) {
    // Only the offset is taken from the mesh's record; the stride is fixed for each stream, so the
    // vertex data must be packed to match.
    EffectSetMeshStream(geometry, vertices, EffectMeshStream(*mesh, keys[stream]), strides[stream], stream);
  }
  BindMaterial(*fields, walls, renderer.Get());

  std::vector<std::vector<DrawRange>>& lists = renderer->RangeLists();
  EffectFillRangeLists(*mesh, *entry, nullptr, 0, &lists);
  vitrel::RenderStateDescr& descr = renderer->GetStateDescr();
  descr.SetRasterizerPreset(kBuildingRasterizerPreset);
  const auto* scene = static_cast<const BuildingSceneState*>(record->scene_state);
  // In the tilted view the walls and roofs write depth (less-or-equal,
  // write on), as the lit batch does: with the no-write preset the depth
  // buffer kept only the ground's, so an arrow, a 3D line or a marker drawn
  // after the buildings with depth testing showed through every building
  // standing in front of it.
  descr.SetDepthStencilPreset(scene != nullptr && scene->GetDetailFlag() ? kBuildingDepthDetail : 0);
  // Fewer reasons for blending than in the lit effect: only the record's override or a translucent
  // style.
  descr.SetBlendPreset(record->no_blend_override != 0 || StyleNeedsBlending(*style) ? kBuildingBlendAlpha
                                                                                    : kBuildingBlendOpaque);
  vitrel::IndexBuffer* indexes = entry->index_buffer             ? entry->index_buffer.Get()
                                 : record->buffer_set != nullptr ? record->buffer_set->GetIndexBuffer()
                                                                 : nullptr;
  if (geometry != nullptr) geometry->Indices().SetIndexBuffer(indexes);
  EffectSetFirstRange(renderer.Get(), lists);
  EffectSetBox(renderer.Get(), entry->has_bounds ? entry->bounds : mesh->GetWorldBox());

  RangedBatchRendererState* state = renderer->GetBatchState();
  EffectFillBatchState(*fields, *style, state);
  // The style's colours go in unchanged; the colour and alpha factors of the lit effect play no
  // part here.
  for (int32_t i = 0; i < kBuildingStyleColors; ++i) EffectCopyColor(style->colors[i], state->sub_key_colors[i]);
  renderer->SetParamBuffer(fields->param_buffer);
  ApplyLightStyle(renderer.Get(), style);

  const uint32_t pass = static_cast<uint32_t>(fields->pass_kind);
  vitrel::CommandToken token;
  token.key = static_cast<int64_t>(record->grid_key);
  // Built like the lit token, but with a fixed level in the upper half and the pass kind in bits
  // 24 to 31. Pass 2 gives the lower half 0x02019642. The mask wraps the pass at 256, which keeps
  // it out of the level.
  const uint32_t order = (pass & 0xFFu) << 24 | static_cast<uint32_t>(kBuildingUnlitOrder);
  token.order = static_cast<int64_t>(static_cast<uint64_t>(kBuildingUnlitLevel) << 32 | order);
  // The record's two low layout bits go to bits 4 and 5 and the pass to bits 0 to 3: layout flags
  // 1 and pass 2 give 0x1000052. The pass wraps at 16 here, earlier than in the order value.
  token.flags = kBuildingUnlitTokenFlags | static_cast<int64_t>((record->layout_flags & 0x3u) << 4) |
                static_cast<int64_t>(pass & 0xFu);
  renderer->SetCommandToken(token);
  EffectCommit(*fields, renderer.Get());
}

// --- creators -------------------------------------------------------------------------------

RenderEffectBase* CreateBuildingRenderEffect(int32_t kind) {
  // Any other kind gives null rather than a default effect, so the result has to be tested before
  // use.
  return kind == kBuildingCreationKind ? new BuildingRenderEffectGeneral() : nullptr;
}

RenderEffectBase* CreateBuildingLightRenderEffect(int32_t kind) {
  return kind == kBuildingCreationKind ? new BuildingLightRenderEffectGeneral() : nullptr;
}

}  // namespace maco
