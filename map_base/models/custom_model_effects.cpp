/*
 * Turns a ready custom model into renderers and queues them for one layout pass, either with a
 * light style or plain. Each effect's Layout finds the entity and its model, fills transform_ and
 * origin_, works out where each object's vertex block starts, and then hands the objects to
 * private methods that build and queue the renderers. Those methods read transform_ and origin_,
 * so placement has to come first. The light effect queues one renderer per drawn untextured group
 * and one per object for its textured groups, while the plain effect queues one per object.
 * Objects and groups whose ranges do not fit the model's buffers are skipped and counted in
 * refused_, which restarts with each layout.
 */
#include "map_base/models/custom_model_effects.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/mesh/color_argb.h"
#include "map_base/models/custom_model_groups.h"
#include "map_base/models/custom_model_resource.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_render_effect.h"
#include "map_base/models/model_renderers.h"
#include "map_base/models/model_style_state.h"
#include "map_base/models/mqo_model_resource.h"
#include "model/gltf_entity_batches.h"
#include "model/model_data.h"
#include "model/model_log.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_geometry.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

// Positions, normals and texture coordinates are bound as separate streams, so each stride is the
// size of one element (three or two floats) and not of a whole vertex.
constexpr uint32_t kCustomPositionStride = 12;
constexpr uint32_t kCustomNormalStride = 12;
constexpr uint32_t kCustomTexcoordStride = 8;
// Position plus normal: 12 + 12 bytes.
constexpr uint32_t kCustomPlainVertexBytes = 24;
// Position, normal and texture coordinate: 12 + 12 + 8 bytes. A model has either this size or the
// plain one for all its objects, and only this one allows textured drawing.
constexpr uint32_t kCustomTexturedVertexBytes = 32;
constexpr uint32_t kCustomItemMark = 1u;
// Slot 0 takes the group's texture, slot 1 its night ambient texture and slot 2 the style's
// texture. The placeholder fills slots 0 and 1 where a group has nothing for them.
constexpr uint32_t kLightTextureCount = 3;
constexpr uint8_t kCustomNormalStream = 6;
constexpr uint8_t kCustomTexcoordStream = 1;

// A null argument gives null, because dynamic_cast passes null through, so callers hand over unset
// smart pointers without a check of their own.
vitrel::Texture* CustomTextureOf(vitrel::RefCounted* texture) {
  auto* resource = dynamic_cast<vitrel::TextureResource*>(texture);
  return resource != nullptr ? resource->GetTexture().Get() : nullptr;
}

void ResetBox(double box[6]) {
  // An empty box is inside out, with the minimum at +kModelBoxEmpty and the maximum at the
  // negative. The first point widened in then sets both ends: for x = 5, min and max each become
  // 5.
  for (int i = 0; i < 3; ++i) {
    box[i] = kModelBoxEmpty;
    box[i + 3] = -kModelBoxEmpty;
  }
}

vitrel::AABBox3d BoxOf(const double box[6]) {
  return vitrel::AABBox3d(vitrel::Vector3d(box[0], box[1], box[2]), vitrel::Vector3d(box[3], box[4], box[5]));
}

// The object's box moved into the world by `transform`, widened into `box`.
void WidenByObject(double box[6], const md::GModelObject& object, const float transform[16], const double origin[3]) {
  vitrel::Matrix4x4f m;
  memcpy(m.m, transform, sizeof m.m);
  // The three bits of `corner` choose min or max for x, y and z, so 0 to 7 visits all corners.
  // Corner 5 (binary 101) is max x, min y, max z. All eight are needed because a rotation can make
  // a different corner the outermost one on each axis.
  for (int corner = 0; corner < 8; ++corner) {
    const vitrel::Vector4f p{(corner & 1) ? object.max[0] : object.min[0], (corner & 2) ? object.max[1] : object.min[1],
                             (corner & 4) ? object.max[2] : object.min[2], 1.0f};
    vitrel::Vector4f q;
    vitrel::Matrix4x4f::MultiplyVector4f(q, m, p);
    // `transform` is relative to the camera's origin, so the origin is added back in double
    // precision to get world coordinates.
    const double xyz[3] = {origin[0] + q.x, origin[1] + q.y, origin[2] + q.z};
    for (int a = 0; a < 3; ++a) {
      box[a] = std::min(box[a], xyz[a]);
      box[a + 3] = std::max(box[a + 3], xyz[a]);
    }
  }
}

void CustomQueue(vitrel::LayoutParameter* parameter, EffectLayoutFields* fields, vitrel::Renderer* renderer) {
  // A committer in the layout fields takes precedence. The renderer goes to exactly one of the two
  // places, so it is not queued twice.
  if (fields != nullptr && fields->committer != nullptr) {
    fields->committer->Commit(renderer);
    return;
  }
  parameter->AddRenderer(renderer);
}

// The ready GPU texture of `id`, or null.
vitrel::Texture* ReadyTexture(CZvMqoModelResource* model, uint32_t id) {
  // An id that is known but whose texture is not there yet also ends in null, through the empty
  // pointer in the entry. Callers therefore treat "no texture", "unknown id" and "not ready"
  // alike.
  if (id == kNoGroupTexture) return nullptr;
  auto found = model->Textures().find(id);
  if (found == model->Textures().end()) return nullptr;
  return found->second.texture.Get();
}

// The entity and its ready custom model resource for a layout, or false.
struct CustomLayoutTarget {
  CustomModelEntity* entity = nullptr;
  // Holds a reference to the resource while the layout works with the raw `model` pointer obtained
  // from it, so the target must stay in scope until the last object is laid out.
  vitrel::SmartPtr<vitrel::GraphicsResource> resource;
  CZvMqoModelResource* model = nullptr;
  ModelLayoutItem* item = nullptr;
};
bool FindCustomTarget(vitrel::LayoutParameter* parameter, CustomLayoutTarget* out) {
  out->item = ModelLayoutItemOf(parameter);
  // dynamic_cast turns away layout items whose entity is of another type, and a null entity ends
  // up in the same early return.
  out->entity = out->item != nullptr ? dynamic_cast<CustomModelEntity*>(out->item->entity) : nullptr;
  if (out->entity == nullptr) return false;
  out->resource = out->entity->GetResource();
  auto* custom = dynamic_cast<CustomModelResource*>(out->resource.Get());
  // The state is tested before EnsureModelResource is called, so a resource that is not ready
  // leaves `model` null and the layout queues nothing.
  if (custom == nullptr || custom->GetState() != kModelStateReady) return false;
  out->model = custom->EnsureModelResource();
  // Nothing to draw from before the GPU buffers exist.
  return out->model != nullptr && out->model->GetVertexBuffer() != nullptr && out->model->GetIndexBuffer() != nullptr;
}

// The target's world matrix into `transform`, which the layout's fields
// (returned) then point at; `origin` as CustomModelWorldMatrix sets it.
EffectLayoutFields* PlaceCustomTarget(vitrel::LayoutParameter* parameter, const CustomLayoutTarget& target,
                                      float* transform, double* origin) {
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  CustomModelWorldMatrix(target.entity, target.item->model_scale, parameter->GetCamera(), transform, origin);
  // Only the address is stored, so the matrix must outlive this call. Both effects pass their
  // transform_ member and not a local array for that reason.
  if (fields != nullptr) fields->transform = transform;
  return fields;
}

// The group's triangles, or false (counted and logged) when they do not
// lie inside the index data.
bool CustomGroupRange(CZvMqoModelResource* model, const md::GModelGroup& group, GroupTriangles* out, int32_t* refused) {
  const int32_t index_bytes = model->VertexDesc().index_size;
  // The signs are checked before the casts, since an offset of -1 would otherwise turn into
  // 4294967295 and reach GroupTriangleRange as a huge positive number.
  if (group.index_offset >= 0 && group.index_count >= 0 && index_bytes >= 0 &&
      GroupTriangleRange(static_cast<uint32_t>(group.index_offset), static_cast<uint32_t>(group.index_count),
                         static_cast<uint32_t>(index_bytes), out)) {
    return true;
  }
  // The caller's counter goes up by one per refused group, and the caller then goes on with its
  // remaining groups.
  ++*refused;
  MD_LOGI(kModelLogModule, kModelLogTagCustom,
          "[this=%p]custom model group range refused: offset=%d count=%d index bytes=%d", static_cast<void*>(model),
          group.index_offset, group.index_count, index_bytes);
  return false;
}

void SetTriangles(vitrel::RenderGeometry* geometry, const GroupTriangles& range, uint16_t part) {
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, range.first_index, range.triangles, part);
}

// The flag of the layout's record, 0 without one.
uint8_t RecordFlagOf(const EffectLayoutFields* fields) {
  return fields != nullptr && fields->record != nullptr ? fields->record->flag : 0;
}

// The states of a plain custom object: opaque unless the map blends.
void SetPlainObjectStates(vitrel::RenderStateDescr& descr, vitrel::Framework* framework) {
  // When the map's blend mode is not 0, the blend part of the description is left as the renderer
  // set it up.
  if (FrameworkIntState(framework, kIntStateBlendMode) == 0) descr.SetBlendPreset(kBlendPresetOpaque);
  descr.SetRasterizerPreset(kCustomRasterizerPreset);
  descr.SetDepthStencilPreset(kCustomModelDepthPreset);
}

// The object's model matrix as its world, and under the camera's view and
// projection (where the layout has a camera) as its mvp.
void SetObjectMatrices(vitrel::LayoutParameter* parameter, const float transform[16], ColorMaterialParam* state) {
  vitrel::Matrix4x4f model_matrix;
  memcpy(model_matrix.m, transform, sizeof model_matrix.m);
  // Without a camera the mvp stays equal to the model matrix.
  vitrel::Matrix4x4f mvp = model_matrix;
  if (vitrel::Camera* camera = parameter->GetCamera()) {
    // The camera's matrices are brought up to date before the view-projection matrix is read, so
    // the mvp does not use values from before a camera change.
    camera->UpdateMatrices();
    vitrel::Matrix4x4f::Multiply(mvp, model_matrix, camera->GetViewProjMatrix());
  }
  memcpy(state->mvp_matrix, mvp.m, sizeof state->mvp_matrix);
  memcpy(state->world_matrix, transform, sizeof state->world_matrix);
}

// The colour words: the colour's red, green and blue at `opacity`.
void SetObjectColor(ColorMaterialParam* state, const float color[4], float opacity) {
  state->color[0] = color[0];
  state->color[1] = color[1];
  state->color[2] = color[2];
  // The colour's own alpha is dropped. A colour of (1, 0, 0, 0.5) at opacity 1 is stored as (1, 0,
  // 0, 1).
  state->color[3] = opacity;
}

}  // namespace

vitrel::SmartPtr<RenderEffectBase> CreateCustomModelRenderEffect(int32_t kind) {
  if (kind == kCustomModelLightEffectKind) return vitrel::MakeSmart<ModelLightRenderEffect>();
  if (kind == kCustomModelPlainEffectKind) return vitrel::MakeSmart<CustomModelRenderEffect>();
  return nullptr;
}

// Works in two passes: the first sums the vertices to derive the bytes per vertex, the second lays
// the blocks end to end. With objects of 4 and 6 vertices and 320 bytes of data, 320 / 10 gives 32
// bytes per vertex and offsets 0 and 128. On failure `offsets` is empty and `bytes_per_vertex` is
// not written.
bool CustomObjectVertexOffsets(CZvMqoModelResource* model, std::vector<uint32_t>* offsets, uint32_t* bytes_per_vertex) {
  offsets->clear();
  if (model == nullptr) return false;
  uint64_t vertices = 0;
  for (const auto& entry : model->Objects()) {
    // One negative count refuses the whole model. The casts of vertex_count to uint32_t in both
    // effects rely on this check having passed.
    if (entry.second.vertex_count < 0) return false;
    vertices += static_cast<uint64_t>(entry.second.vertex_count);
  }
  const int32_t size = model->VertexDesc().vertex_size;
  // Also keeps the division below from dividing by zero when the model has no objects or only
  // empty ones.
  if (vertices == 0 || size <= 0) return false;
  const uint64_t per_vertex = static_cast<uint64_t>(size) / vertices;
  // The division rounds down, so a few spare bytes at the end are tolerated: 98 bytes for 4
  // vertices still give 24. A result other than 24 or 32 means the data does not have the expected
  // layout.
  if ((per_vertex != kCustomPlainVertexBytes && per_vertex != kCustomTexturedVertexBytes) ||
      per_vertex * vertices > static_cast<uint64_t>(size)) {
    return false;
  }
  uint64_t at = 0;
  for (const auto& entry : model->Objects()) {
    // The cast loses nothing, because the offsets stay within vertex_size, which is a positive
    // 32-bit signed number. An object without vertices shares its offset with the next one, which
    // keeps one entry per object.
    offsets->push_back(static_cast<uint32_t>(at));
    at += per_vertex * static_cast<uint64_t>(entry.second.vertex_count);
  }
  *bytes_per_vertex = static_cast<uint32_t>(per_vertex);
  return true;
}

void CustomModelWorldMatrix(CustomModelEntity* entity, float model_scale, const vitrel::Camera* camera, float out[16],
                            double origin[3]) {
  // Identity is the result when there is no entity or no transform controller. `origin` is still
  // filled in that case, so callers can use both outputs without a status.
  SetIdentityMatrix(out);
  const vitrel::Vector3d at = camera != nullptr ? camera->GetOrigin() : vitrel::Vector3d(0.0, 0.0, 0.0);
  origin[0] = at.x;
  origin[1] = at.y;
  origin[2] = at.z;
  renderer::TransformController* transform = entity != nullptr ? entity->GetTransform() : nullptr;
  if (transform == nullptr) return;
  const double scale = entity->GetScaleMode() == 1 ? model_scale : entity->GetScale();
  // The matrix stays in double precision until the camera's origin has been taken off. A float
  // near 13,000,000 has steps of 1, so a translation of 13,000,000.4 would lose its fraction,
  // while with an origin of 13,000,000 the remaining 0.4 keeps it.
  double world[16];
  transform->GetWorldMatrix(scale, world);
  // The render matrices are single precision: the translation is taken
  // relative to the camera's origin.
  for (int i = 0; i < 3; ++i) world[12 + i] -= origin[i];
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(world[i]);
}

// --- the light effect -----------------------------------------------------------------------

ModelLightRenderEffect::ModelLightRenderEffect() {
  // box_ and transform_ have no initialisers in the class, so they get defined values here, before
  // the first layout.
  ResetBox(box_);
  SetIdentityMatrix(transform_);
}

ModelLightRenderEffect::~ModelLightRenderEffect() = default;

void ModelLightRenderEffect::Layout(vitrel::LayoutParameter* parameter) {
  // Reset ahead of the early returns, so a layout that finds no target reports 0 and not the count
  // of the previous one.
  refused_ = 0;
  CustomLayoutTarget target;
  if (!FindCustomTarget(parameter, &target)) return;
  EffectLayoutFields* fields = PlaceCustomTarget(parameter, target, transform_, origin_);
  CZvMqoModelResource* model = target.model;
  // The estate decides the split into textured and untextured groups.
  target.entity->UpdateEstate(parameter);
  MD_LOGI(kModelLogModule, kModelLogTagCustom, "[this=%p]CZv3dobjModelResource m_vecObjects size: %zu",
          static_cast<void*>(this), model->Objects().size());
  // Fetched once and then kept by the effect. If there is no texture manager yet, the next layout
  // tries again.
  if (!placeholder_) {
    if (TextureManagerComponent* textures = GetTextureManagerComponent(LayoutFramework(parameter, fields))) {
      placeholder_ = textures->GetPlaceholderTexture(kModelPlaceholderTexture);
    }
  }
  std::vector<uint32_t> offsets;
  uint32_t per_vertex = 0;
  if (!CustomObjectVertexOffsets(model, &offsets, &per_vertex)) {
    ++refused_;
    return;
  }
  ModelStyleState* style = target.entity->GetStyleState();
  const bool night = style != nullptr && style->night != 0;
  size_t index = 0;
  for (const auto& entry : model->Objects()) {
    const md::GModelObject& object = entry.second;
    // Objects() is walked in the same order as in CustomObjectVertexOffsets. The index moves on
    // before an object can be skipped, since otherwise every later object would read its
    // neighbour's vertices.
    const uint32_t offset = offsets[index++];
    // The last argument says whether the object's range has to hold texture coordinates too. An
    // object that fails is left out alone, because the offsets of the others were worked out
    // beforehand.
    if (!ObjectVertexRangeFits(offset, static_cast<uint32_t>(object.vertex_count),
                               static_cast<uint32_t>(model->VertexDesc().vertex_size),
                               per_vertex == kCustomTexturedVertexBytes)) {
      ++refused_;
      continue;
    }
    std::vector<const md::GModelGroup*> untextured;
    std::vector<const md::GModelGroup*> textured;
    for (const md::GModelGroup& group : object.groups) {
      const uint32_t id = GroupTextureId(group.flags, group.day_value, group.night_value, night);
      // Data of 24 bytes per vertex has no texture coordinates, so its groups count as untextured
      // even if their texture is ready. A group whose texture is still missing is also drawn by
      // colour and can move to the textured list in a later layout.
      const bool ready = per_vertex == kCustomTexturedVertexBytes && ReadyTexture(model, id) != nullptr;
      (ready ? textured : untextured).push_back(&group);
    }
    // Untextured groups differ in colour, which belongs to the renderer's state, so each gets its
    // own renderer. Textured groups differ only in their textures and triangles, which are set per
    // part, so they share one.
    for (const md::GModelGroup* group : untextured)
      LayoutGroup(parameter, target.entity, model, object, offset, *group);
    if (!textured.empty()) LayoutTexturedGroups(parameter, target.entity, model, object, offset, textured);
  }
}

void ModelLightRenderEffect::LayoutGroup(vitrel::LayoutParameter* parameter, CustomModelEntity* entity,
                                         CZvMqoModelResource* model, const md::GModelObject& object,
                                         uint32_t vertex_offset, const md::GModelGroup& group) {
  entity->UpdateEstate(parameter);
  ModelStyleState* style = entity->GetStyleState();
  const bool night = style != nullptr && style->night != 0;
  const bool override_on = style != nullptr && style->color_override != 0;
  // Both checks come before a renderer is created, so a rejected group queues nothing. A group
  // that is merely not drawn in the current look is not counted as refused.
  if (!LightGroupIsDrawn(group.flags, night, override_on)) return;
  GroupTriangles range;
  if (!CustomGroupRange(model, group, &range, &refused_)) return;

  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  vitrel::Framework* framework = LayoutFramework(parameter, fields);
  auto renderer = vitrel::MakeSmart<CustomModelLightRenderer>();
  renderer->Initialize(LayoutRenderSystem(parameter, fields));
  const uint32_t vertices = static_cast<uint32_t>(object.vertex_count);
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
    geometry->SetPartCount(1);
    // The stream starts at the object's own block, so the normals' offset below depends on the
    // object's vertex count as well as on the block's start.
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomPositionStride, vertex_offset, 0);
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomNormalStride,
                                  static_cast<uint32_t>(ObjectNormalOffset(vertex_offset, vertices)),
                                  kCustomNormalStream);
    SetModelInstanceConstants(geometry, true);
    geometry->Indices().SetIndexBuffer(model->GetIndexBuffer());
    SetTriangles(geometry, range, 0);
  }
  // The mark is set before `flags` is read further down. Set after that read, it would be lost
  // when `flags` is written back.
  renderer->SetFlagWord(renderer->GetFlagWord() | kCustomItemMark);
  WidenByObject(box_, object, transform_, origin_);
  renderer->SetBoundingBox(BoxOf(box_));

  ModelQuantMaterial* state = renderer->GetQuantState();
  memcpy(state->world_matrix, transform_, sizeof state->world_matrix);
  const float no_style[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  LightGroupColor(group.flags, group.day_value, group.night_value, night, style != nullptr ? style->color : no_style,
                  state->color);
  if (style != nullptr) memcpy(state->emissive, style->emissive, sizeof state->emissive);
  // Glow needs both the style's check and an emissive colour other than zero. The flag is cleared
  // explicitly otherwise.
  const bool glow = style != nullptr && style->glow_check != 0 && ColorDiffersFromZero(style->emissive);
  uint32_t flags = renderer->GetFlagWord();
  flags = glow ? (flags | kModelFlagGlow) : (flags & ~kModelFlagGlow);
  const float opacity = entity->GetOpacity();
  // A model material on the entity gives the group its colour and alpha.
  float alpha = opacity;
  if (const auto* material = dynamic_cast<const renderer::ModelMaterial*>(entity->GetMaterial())) {
    memcpy(state->color, material->color, sizeof state->color);
    // The material's alpha replaces the entity's opacity in the colour but not in the translucency
    // test, which gets both. With opacity 0.5 and a material alpha of 1, the colour's alpha is 1
    // and the pair tested is (0.5, 1).
    alpha = material->color[3];
  }
  // Written after the group colour and the material copy, both of which work on the same array.
  state->color[3] = alpha;
  state->base_word = 1.0f;

  const bool translucent = IsTranslucentPair(opacity, alpha);
  vitrel::RenderStateDescr& descr = renderer->GetStateDescr();
  descr.SetRasterizerPreset(kCustomRasterizerPreset);
  descr.SetDepthStencilPreset(kLightModelDepthPreset);
  descr.SetBlendPreset(LightBlendPreset(translucent));
  // Written back before ApplyLightStyle gets the renderer, and read afresh for LightGroupFlags
  // afterwards. Writing the local copy any later would undo flags changed in between.
  renderer->SetFlagWord(flags);
  ApplyLightStyle(renderer.Get(), style);

  vitrel::Texture* placeholder = CustomTextureOf(placeholder_.Get());
  vitrel::Texture* style_texture = style != nullptr ? CustomTextureOf(style->texture.Get()) : nullptr;
  vitrel::Texture* textures[kLightTextureCount] = {placeholder, placeholder, style_texture};
  renderer->SetTextures(textures, kLightTextureCount);

  const uint8_t record_flag = RecordFlagOf(fields);
  renderer->SetFlagWord(LightGroupFlags(renderer->GetFlagWord(), record_flag,
                                        FrameworkBoolState(framework, kBoolStateModelBit16), translucent));
  renderer->SetCommandToken(renderer::ModelToken(kOrderLightModelGroup));
  CustomQueue(parameter, fields, renderer.Get());
}

// Builds one renderer for all of an object's textured groups, with one part per group. `groups`
// must not be empty and points into the model's own group lists, so it is valid only while the
// model is unchanged.
void ModelLightRenderEffect::LayoutTexturedGroups(vitrel::LayoutParameter* parameter, CustomModelEntity* entity,
                                                  CZvMqoModelResource* model, const md::GModelObject& object,
                                                  uint32_t vertex_offset,
                                                  const std::vector<const md::GModelGroup*>& groups) {
  entity->UpdateEstate(parameter);
  ModelStyleState* style = entity->GetStyleState();
  const bool night = style != nullptr && style->night != 0;
  const float opacity = entity->GetOpacity();
  const float second = entity->GetParamRecord()->second_opacity;
  const bool translucent = IsTranslucentPair(second, opacity);

  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  vitrel::Framework* framework = LayoutFramework(parameter, fields);
  auto renderer = vitrel::MakeSmart<CustomModelLightRenderer>();
  renderer->Initialize(LayoutRenderSystem(parameter, fields));
  const uint32_t vertices = static_cast<uint32_t>(object.vertex_count);
  vitrel::RenderGeometry* geometry = nullptr;
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    geometry = command->GetOrCreateRenderGeometry();
    // The count is capped before the cast, because 70,000 groups would otherwise wrap to 4,464
    // parts. The loop below stops at the same limit, so no part index goes past the count.
    geometry->SetPartCount(static_cast<uint16_t>(std::min<size_t>(groups.size(), UINT16_MAX)));
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomPositionStride, vertex_offset, 0);
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomNormalStride,
                                  static_cast<uint32_t>(ObjectNormalOffset(vertex_offset, vertices)),
                                  kCustomNormalStream);
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomTexcoordStride,
                                  static_cast<uint32_t>(ObjectTexcoordOffset(vertex_offset, vertices)),
                                  kCustomTexcoordStream);
    SetModelInstanceConstants(geometry, false);
    geometry->Indices().SetIndexBuffer(model->GetIndexBuffer());
  }
  renderer->SetFlagWord(renderer->GetFlagWord() | kCustomItemMark);
  double world_box[6];
  ResetBox(world_box);
  // World coordinates are the layout's own here: no camera origin is taken
  // off.
  if (entity->GetBoundingBox(world_box, world_box + 3, true)) renderer->SetBoundingBox(BoxOf(world_box));

  vitrel::RenderStateDescr& descr = renderer->GetStateDescr();
  descr.SetRasterizerPreset(kCustomTexturedRasterizerPreset);
  descr.SetDepthStencilPreset(kLightModelDepthPreset);
  descr.SetBlendPreset(LightBlendPreset(translucent));

  ModelQuantMaterial* state = renderer->GetQuantState();
  // A translucent item takes the lower of the two opacities, so 0.8 and 0.5 give 0.5. Otherwise
  // the alpha is exactly 1, whatever the inputs were.
  const float alpha = translucent ? std::min(opacity, second) : 1.0f;
  state->color[0] = state->color[1] = state->color[2] = 1.0f;
  state->color[3] = alpha;
  memcpy(state->world_matrix, transform_, sizeof state->world_matrix);
  state->style_texture = style != nullptr && style->texture ? 1.0f : 0.0f;
  state->texture_flag = TextureObjectFlagOf(framework);
  state->base_word = 1.0f;

  vitrel::Texture* placeholder = CustomTextureOf(placeholder_.Get());
  vitrel::Texture* style_texture = style != nullptr ? CustomTextureOf(style->texture.Get()) : nullptr;
  bool second_used = false;
  // Without a render command `geometry` is null and no part is filled. The part index is the
  // group's place in the list, so a skipped group leaves its part without triangles and does not
  // shift the others.
  for (size_t i = 0; i < groups.size() && geometry != nullptr && i < UINT16_MAX; ++i) {
    const md::GModelGroup& group = *groups[i];
    GroupTriangles range;
    if (!CustomGroupRange(model, group, &range, &refused_)) continue;
    vitrel::Texture* first =
        ReadyTexture(model, GroupTextureId(group.flags, group.day_value, group.night_value, night));
    if (first == nullptr) continue;
    // The second texture is looked up at night only. By day, or when it is not ready, the
    // placeholder takes its slot.
    vitrel::Texture* second_texture = night ? ReadyTexture(model, group.night_ambient) : nullptr;
    if (second_texture != nullptr) second_used = true;
    vitrel::Texture* textures[kLightTextureCount] = {first, second_texture != nullptr ? second_texture : placeholder,
                                                     style_texture};
    geometry->SetPartTextures(textures, kLightTextureCount, static_cast<uint16_t>(i));
    SetTriangles(geometry, range, static_cast<uint16_t>(i));
  }
  // Decided after the loop, because it depends on whether at least one part really got a night
  // ambient texture. The result holds for the whole renderer, including parts that have the
  // placeholder in that slot.
  const bool emissive = style != nullptr && style->glow_check != 0 && second_used;
  state->use_emissive = emissive ? 1.0f : 0.0f;
  uint32_t flags = renderer->GetFlagWord();
  renderer->SetFlagWord(emissive ? (flags | kModelFlagGlow) : (flags & ~kModelFlagGlow));
  ApplyLightStyle(renderer.Get(), style);
  const uint8_t record_flag = RecordFlagOf(fields);
  renderer->SetFlagWord(LightTexturedFlags(renderer->GetFlagWord(), record_flag,
                                           FrameworkBoolState(framework, kBoolStateModelBit16), translucent, alpha,
                                           FrameworkBoolState(framework, kBoolStateModelClearBelowHalf)));
  renderer->SetCommandToken(renderer::ModelToken(kOrderLightModelTextured));
  CustomQueue(parameter, fields, renderer.Get());
}

// --- the plain effect ------------------------------------------------------------------------

CustomModelRenderEffect::CustomModelRenderEffect() {
  ResetBox(box_);
  SetIdentityMatrix(transform_);
}

CustomModelRenderEffect::~CustomModelRenderEffect() = default;

void CustomModelRenderEffect::WidenBox(const md::GModelObject& object) {
  WidenByObject(box_, object, transform_, origin_);
}

void CustomModelRenderEffect::Layout(vitrel::LayoutParameter* parameter) {
  refused_ = 0;
  CustomLayoutTarget target;
  if (!FindCustomTarget(parameter, &target)) return;
  // Has to run before the objects are laid out: WidenBox reads transform_ and origin_, and
  // SetObjectMatrices is given transform_.
  PlaceCustomTarget(parameter, target, transform_, origin_);
  CZvMqoModelResource* model = target.model;
  std::vector<uint32_t> offsets;
  uint32_t per_vertex = 0;
  if (!CustomObjectVertexOffsets(model, &offsets, &per_vertex)) {
    ++refused_;
    return;
  }
  const float opacity = target.entity->GetOpacity();
  size_t index = 0;
  for (const auto& entry : model->Objects()) {
    const md::GModelObject& object = entry.second;
    const uint32_t offset = offsets[index++];
    // The code below takes the first and last group, which an empty list does not have. The skip
    // comes after the index has moved on, so the offsets still match their objects.
    if (object.groups.empty()) continue;
    const bool textured_data = per_vertex == kCustomTexturedVertexBytes;
    if (!ObjectVertexRangeFits(offset, static_cast<uint32_t>(object.vertex_count),
                               static_cast<uint32_t>(model->VertexDesc().vertex_size), textured_data)) {
      ++refused_;
      continue;
    }
    // The first group decides for the whole object.
    const md::GModelGroup& first = object.groups.front();
    // Only the day value is looked at, since the plain effect has no night look. The choice is
    // made anew in each layout, so an object switches to the textured path once its first group's
    // texture is ready.
    if (textured_data && ReadyTexture(model, first.day_value) != nullptr) {
      LayoutTextured(parameter, model, object, offset, per_vertex, opacity);
    } else {
      LayoutUntextured(parameter, model, object, offset, opacity);
    }
  }
}

void CustomModelRenderEffect::LayoutUntextured(vitrel::LayoutParameter* parameter, CZvMqoModelResource* model,
                                               const md::GModelObject& object, uint32_t vertex_offset, float opacity) {
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  vitrel::Framework* framework = LayoutFramework(parameter, fields);
  auto renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
  renderer->Initialize(LayoutRenderSystem(parameter, fields));
  // Capped at 65,535 so that the cast cannot wrap. It also lets the 16-bit loop counter below
  // reach its end.
  const uint16_t parts = static_cast<uint16_t>(std::min<size_t>(object.groups.size(), UINT16_MAX));
  vitrel::RenderGeometry* geometry = nullptr;
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    geometry = command->GetOrCreateRenderGeometry();
    geometry->SetPartCount(parts);
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomPositionStride, vertex_offset, 0);
    geometry->Indices().SetIndexBuffer(model->GetIndexBuffer());
  }
  WidenBox(object);
  // Follows WidenBox, so the box handed over already includes this object.
  renderer->SetBoundingBox(BoxOf(box_));
  SetPlainObjectStates(renderer->GetStateDescr(), framework);

  ColorMaterialParam* state = renderer->GetColorParam();
  SetObjectMatrices(parameter, transform_, state);
  // The parameter words (1, 0, 0, opacity): the item's colour is the first
  // group's colour word at the object's opacity; the hdr exponent is 1.
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // day_value is a colour word only for groups of the colour kind. For other kinds the item stays
  // white, so the value is not misread as a colour.
  if (GroupDayKind(object.groups.front().flags) == kGroupKindColor) {
    veld::ColorARGBToFloat4(object.groups.front().day_value, color);
  }
  SetObjectColor(state, color, opacity);
  state->hdr_exponent = 1.0f;
  for (uint16_t i = 0; i < parts && geometry != nullptr; ++i) {
    GroupTriangles range;
    // A refused group leaves its part without triangles, and the parts after it keep their
    // numbers.
    if (!CustomGroupRange(model, object.groups[i], &range, &refused_)) continue;
    SetTriangles(geometry, range, i);
  }
  const uint8_t record_flag = RecordFlagOf(fields);
  renderer->SetFlagWord(
      PlainCustomFlags(renderer->GetFlagWord(), record_flag, FrameworkBoolState(framework, kBoolStateModelBit16)));
  renderer->SetCommandToken(renderer::ModelToken(kOrderCustomModelColor));
  CustomQueue(parameter, fields, renderer.Get());
}

void CustomModelRenderEffect::LayoutTextured(vitrel::LayoutParameter* parameter, CZvMqoModelResource* model,
                                             const md::GModelObject& object, uint32_t vertex_offset,
                                             uint32_t bytes_per_vertex, float opacity) {
  (void)bytes_per_vertex;
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  vitrel::Framework* framework = LayoutFramework(parameter, fields);
  auto renderer = vitrel::MakeSmart<CustomModelTexturedRenderer>();
  renderer->Initialize(LayoutRenderSystem(parameter, fields));
  const uint16_t parts = static_cast<uint16_t>(std::min<size_t>(object.groups.size(), UINT16_MAX));
  const uint32_t vertices = static_cast<uint32_t>(object.vertex_count);
  vitrel::RenderGeometry* geometry = nullptr;
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    geometry = command->GetOrCreateRenderGeometry();
    geometry->SetPartCount(parts);
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomPositionStride, vertex_offset, 0);
    // Stream 1 is the same slot as kCustomTexcoordStream in the light effect. Normals are not
    // bound, though the data has them and the texture coordinate offset is worked out from the
    // object's vertex count.
    geometry->Streams().SetStream(model->GetVertexBuffer(), kCustomTexcoordStride,
                                  static_cast<uint32_t>(ObjectTexcoordOffset(vertex_offset, vertices)), 1);
    geometry->Indices().SetIndexBuffer(model->GetIndexBuffer());
  }
  WidenBox(object);
  renderer->SetBoundingBox(BoxOf(box_));
  SetPlainObjectStates(renderer->GetStateDescr(), framework);

  ColorMaterialParam* state = renderer->GetColorState();
  SetObjectMatrices(parameter, transform_, state);

  // Textures are chosen per part, unlike the colour, which is set once for the whole item after
  // the loop.
  for (uint16_t i = 0; i < parts && geometry != nullptr; ++i) {
    const md::GModelGroup& group = object.groups[i];
    GroupTriangles range;
    if (!CustomGroupRange(model, group, &range, &refused_)) continue;
    // A part whose day texture is not ready still gets its triangles, but no texture is set for it
    // here.
    if (vitrel::Texture* texture = ReadyTexture(model, group.day_value)) {
      vitrel::Texture* one[1] = {texture};
      geometry->SetPartTextures(one, 1, i);
    }
    SetTriangles(geometry, range, i);
  }
  // One set of colour words: white when the last group has a ready day
  // texture, else that group's colour.
  const md::GModelGroup& last = object.groups.back();
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (ReadyTexture(model, last.day_value) == nullptr) veld::ColorARGBToFloat4(last.day_value, color);
  SetObjectColor(state, color, opacity);
  // The layout's parameter buffer is passed on when there are layout fields, and null otherwise.
  renderer->SetParamBuffer(fields != nullptr ? fields->param_buffer : nullptr);
  const uint8_t record_flag = RecordFlagOf(fields);
  // The flag word is read back from the renderer, so flags it already carries go into the
  // calculation instead of being replaced.
  renderer->SetFlagWord(
      PlainCustomFlags(renderer->GetFlagWord(), record_flag, FrameworkBoolState(framework, kBoolStateModelBit16)));
  renderer->SetCommandToken(renderer::ModelToken(kOrderCustomModelTextured));
  CustomQueue(parameter, fields, renderer.Get());
}

}  // namespace maco
