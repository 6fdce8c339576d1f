#include "map_base/models/model_render_effect.h"

#include <string.h>

#include <algorithm>

#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_renderers.h"
#include "map_base/models/model_style_state.h"
#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"

namespace maco {

ModelLayoutItem::ModelLayoutItem() = default;
ModelLayoutItem::~ModelLayoutItem() = default;

ModelLayoutItem* ModelLayoutItemOf(const vitrel::LayoutParameter* lp) {
  EffectLayoutFields* fields = GetEffectLayoutFields(lp);
  return fields != nullptr ? dynamic_cast<ModelLayoutItem*>(fields->current_item) : nullptr;
}

}  // namespace maco

namespace renderer {

namespace {

using maco::EffectLayoutFields;

// Element of a column-major matrix that holds the z translation.
constexpr int kModelMatrixZ = 14;
// A batch with glTF alpha mode "blend" goes to the second batch list.
constexpr int32_t kGltfAlphaModeBlend = 2;
// Renderer state word bit 0: the item is laid out by a model effect.
constexpr uint32_t kModelItemMark = 1u;
// Texture slots of a quantised item: base colour, emissive, the texture
// object's own default.
constexpr uint32_t kQuantTextureCount = 3;
// The white texture of a view without texture component: one opaque RGBA
// pixel (the image is copied when the texture is initialised).
constexpr uint16_t kWhiteTextureSize = 1;
constexpr size_t kWhitePixelBytes = 4;
constexpr uint8_t kWhiteChannel = 0xFF;
constexpr int32_t kWhiteTextureTraceId = 31;

vitrel::Texture* ModelTextureOf(vitrel::RefCounted* texture) {
  auto* resource = dynamic_cast<vitrel::TextureResource*>(texture);
  return resource != nullptr ? resource->GetTexture().Get() : nullptr;
}

vitrel::Matrix4x4f ToMatrix(const float* m) {
  vitrel::Matrix4x4f r;
  memcpy(r.m, m, sizeof r.m);
  return r;
}

// The world box of the resource's bounds under `model`, a matrix in the
// local frame of `camera` (the pipeline culls and sorts by world boxes).
vitrel::AABBox3d ModelBox(const md::GLTFResource* resource, const vitrel::Matrix4x4f& model,
                          const vitrel::Camera* camera) {
  const vitrel::Vector3d origin = camera != nullptr ? camera->GetOrigin() : vitrel::Vector3d(0.0, 0.0, 0.0);
  float lo[3];
  float hi[3];
  resource->GetBounds(lo, hi);
  vitrel::AABBox3d box;
  for (int corner = 0; corner < 8; ++corner) {
    const vitrel::Vector4f p{(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2],
                             1.0f};
    vitrel::Vector4f q;
    vitrel::Matrix4x4f::MultiplyVector4f(q, model, p);
    box.ExpandByPoint(vitrel::Vector3d(origin.x + q.x, origin.y + q.y, origin.z + q.z));
  }
  return box;
}

// Where a batch's attributes come from: the element's format, offset and
// the batch's stride; a missing element is fed a constant.
struct QuantElement {
  uint32_t format = 0;
  uint32_t offset = 0;
  bool present = false;
};
QuantElement ElementOf(const md::GLTFRenderBatch* batch, uint32_t semantic, uint32_t fallback_format) {
  QuantElement out;
  out.format = fallback_format;
  if (const md::GLTFVertexElement* e = batch->FindElement(semantic)) {
    out.format = e->format;
    out.offset = e->offset;
    out.present = true;
  }
  return out;
}

void BindBatchStream(vitrel::RenderGeometry* geometry, const md::GLTFRenderBatch* batch, const QuantElement& element,
                     uint8_t stream) {
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  geometry->Streams().SetStream(batch->vertex_buffer.Get(), batch->stride, element.offset, stream);
}

void BindConstantStream(vitrel::RenderGeometry* geometry, const float value[4], uint8_t stream) {
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  uint32_t words[4];
  memcpy(words, value, sizeof words);
  geometry->Streams().ClearStream(words, stream);
}

// The batch's whole index range as triangles, never more indexes than its
// index buffer holds.
void SetBatchRange(vitrel::RenderGeometry* geometry, const md::GLTFRenderBatch* batch) {
  if (geometry == nullptr) return;
  geometry->Indices().SetIndexBuffer(batch->index_buffer.Get());
  uint32_t indexes = batch->index_count;
  if (geometry->Indices().GetBuffer() != nullptr) indexes = std::min(indexes, geometry->Indices().GetCount());
  geometry->SetPartCount(1);
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, indexes / 3, 0);
}

vitrel::CommandToken ModelToken(int64_t order) {
  vitrel::CommandToken token;
  token.key = 0;
  token.order = order;
  token.flags = 0;
  return token;
}

}  // namespace

// --- reflection pass -------------------------------------------------------------------

ReflectionPass::ReflectionPass() { memcpy(clear_, maco::kReflectionClear, sizeof clear_); }
ReflectionPass::~ReflectionPass() = default;

void ReflectionPass::Enable(int32_t view_width, int32_t view_height) {
  enabled_ = true;
  width_ = std::max(view_width / 2, 1);
  height_ = std::max(view_height / 2, 1);
  items_.clear();
}

void ReflectionPass::Disable() {
  enabled_ = false;
  items_.clear();
}

// --- the base ------------------------------------------------------------------------

ModelRenderEffect::ModelRenderEffect() {
  memcpy(skeleton_key_, kSkeletonLayoutKey, sizeof skeleton_key_);
  memcpy(low_skeleton_key_, kLowSkeletonLayoutKey, sizeof low_skeleton_key_);
}

ModelRenderEffect::~ModelRenderEffect() = default;

void ModelRenderEffect::Layout(vitrel::LayoutParameter* parameter) {
  last_items_ = 0;
  maco::ModelLayoutItem* item = maco::ModelLayoutItemOf(parameter);
  auto* entity = item != nullptr ? dynamic_cast<GLTFEntity*>(item->entity) : nullptr;
  if (entity == nullptr) return;
  vitrel::SmartPtr<vitrel::GraphicsResource> held = entity->GetResource();
  auto* resource = dynamic_cast<md::GLTFResource*>(held.Get());
  if (resource == nullptr || resource->GetState() != maco::kModelStateReady) return;

  UpdatePickStyle(parameter);
  AcquirePlaceholderTexture(parameter);
  if (maco::ViewValueAllowsReflection(item->view_value) && NeedsReflection()) {
    if (!pass_) pass_ = vitrel::MakeSmart<ReflectionPass>();
    int32_t width = item->view_width;
    int32_t height = item->view_height;
    // Without a size from the layer: the layout camera's viewport.
    if ((width <= 0 || height <= 0) && parameter->GetCamera() != nullptr) {
      width = parameter->GetCamera()->GetViewport().width;
      height = parameter->GetCamera()->GetViewport().height;
    }
    pass_->Enable(width, height);
    LayoutReflection(parameter, entity, resource);
  } else if (pass_) {
    pass_->Disable();
  }
  if (!SceneFilter(0)) return;
  for (md::GLTFRenderBatch& batch : resource->GetBatches()) LayoutModelBatch(parameter, entity, resource, &batch);
}

bool ModelRenderEffect::SceneFilter(int32_t scene) {
  (void)scene;
  return true;
}

int32_t ModelRenderEffect::SelectMode(const md::GLTFResource* resource, const md::GLTFRenderBatch* batch,
                                      GLTFEntity* entity) {
  const bool has_skin = entity != nullptr && entity->GetSkin().HasData();
  const uint32_t joint_bytes = has_skin ? static_cast<uint32_t>(entity->GetSkin().joint_data.size()) : 0;
  return maco::SelectBatchMode(static_cast<int32_t>(resource->GetVertexSemantics()),
                               static_cast<int32_t>(batch->semantics), has_skin, joint_bytes);
}

void ModelRenderEffect::AcquirePlaceholderTexture(vitrel::LayoutParameter* parameter) {
  if (default_texture_) return;
  EffectLayoutFields* fields = maco::GetEffectLayoutFields(parameter);
  vitrel::Framework* framework =
      fields != nullptr && fields->framework != nullptr ? fields->framework : parameter->GetFramework();
  if (maco::TextureManagerComponent* textures = maco::GetTextureManagerComponent(framework)) {
    default_texture_ = textures->GetPlaceholderTexture(maco::kModelPlaceholderTexture);
  }
  if (default_texture_ || white_texture_) return;
  // A view without texture component: a white texture of the effect's own,
  // made by the render thread through the framework's resource queue.
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (queue == nullptr) return;
  vitrel::ImageData image;
  image.width = kWhiteTextureSize;
  image.height = kWhiteTextureSize;
  image.format = vitrel::kPixelFormatRGBA8;
  uint8_t pixel[kWhitePixelBytes] = {kWhiteChannel, kWhiteChannel, kWhiteChannel, kWhiteChannel};
  image.data.Attach(pixel, sizeof pixel);
  auto white = vitrel::MakeSmart<vitrel::TextureResource>(0);
  if (white->Initialize(nullptr, image, false, kWhiteTextureTraceId, vitrel::GPU_RES_TEXTURE) &&
      queue->Commit(white.Get(), false)) {
    white_texture_ = white;
  }
}

vitrel::Texture* ModelRenderEffect::FallbackTexture() const {
  if (vitrel::Texture* placeholder = ModelTextureOf(default_texture_.Get())) return placeholder;
  return ModelTextureOf(white_texture_.Get());
}

void ModelRenderEffect::LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                         md::GLTFResource* resource, md::GLTFRenderBatch* batch) {
  // Placeholder: every kind lays its batches out with the quantised
  // layouts; no PBR, skinning or toon shading of their own yet.
  maco::ModelLayoutItem* item = maco::ModelLayoutItemOf(parameter);
  const int32_t mode_value = item != nullptr ? item->mode_value : 1;
  if (batch == nullptr || !batch->visible) return;
  const QuantElement position = ElementOf(batch, maco::kModelSemanticPosition, maco::kPackedFloat3);
  if (!maco::PassesQuantFormatTest(mode_value, position.format)) return;
  const int32_t mode = SelectMode(resource, batch, entity);
  if (mode == maco::kBatchModeTextured || mode == maco::kBatchModeSkinned) {
    LayoutQuantTextured(parameter, entity, resource, batch);
  } else {
    LayoutQuantColor(parameter, entity, resource, batch);
  }
}

void ModelRenderEffect::Hook(vitrel::LayoutParameter* parameter) { (void)parameter; }

void ModelRenderEffect::LayoutReflection(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                         md::GLTFResource* resource) {
  if (!NeedsReflection()) return;
  maco::BeginReflectionState(&state_desc_);
  if (SceneFilter(0)) {
    for (md::GLTFRenderBatch& batch : resource->GetBatches()) {
      if (batch.alpha_mode == kGltfAlphaModeBlend) continue;
      state_desc_.blend.enable = 0;
      LayoutReflectionBatch(parameter, entity, resource, &batch);
    }
    for (md::GLTFRenderBatch& batch : resource->GetBatches()) {
      if (batch.alpha_mode != kGltfAlphaModeBlend) continue;
      state_desc_.blend.enable = 1;
      LayoutReflectionBatch(parameter, entity, resource, &batch);
    }
  }
  maco::EndReflectionState(&state_desc_);
}

void ModelRenderEffect::LayoutReflectionBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                              md::GLTFResource* resource, md::GLTFRenderBatch* batch) {
  ModelRenderEffect::LayoutModelBatch(parameter, entity, resource, batch);
}

void ModelRenderEffect::UpdatePickStyle(vitrel::LayoutParameter* parameter) { (void)parameter; }

void ModelRenderEffect::ApplyReflection(const float world[16], vitrel::Renderer* renderer, vitrel::Matrix4x4f* model,
                                        float* factor, float pair[2]) {
  maco::ModelStyleState* style = GetStyleState();
  const maco::LightStyle* light = style != nullptr ? style->GetLightStyle() : nullptr;
  if (renderer == nullptr || light == nullptr || factor == nullptr || pair == nullptr) return;
  maco::ReflectionValues values;
  values.factor = *factor;
  if (!maco::ComputeReflection(state_desc_, light, world, model, &values)) return;
  *factor = values.factor;
  pair[0] = values.pair[0];
  pair[1] = values.pair[1];
  maco::ApplyReflectionStates(state_desc_, renderer);
}

void ModelRenderEffect::ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter) {
  (void)renderer;
  (void)parameter;
}

bool ModelRenderEffect::NeedsReflection() {
  maco::ModelStyleState* style = GetStyleState();
  return style != nullptr && maco::StyleNeedsReflection(style->GetLightStyle());
}

void ModelRenderEffect::QueueItem(vitrel::LayoutParameter* parameter, vitrel::Renderer* renderer) {
  ++last_items_;
  if (pass_ && state_desc_.reflection_active != 0) {
    pass_->Items().emplace_back(renderer);
    return;
  }
  EffectLayoutFields* fields = maco::GetEffectLayoutFields(parameter);
  if (fields != nullptr && fields->committer != nullptr) {
    fields->committer->Commit(renderer);
    return;
  }
  parameter->AddRenderer(renderer);
}

void ModelRenderEffect::LayoutQuantTextured(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                            md::GLTFResource* resource, md::GLTFRenderBatch* batch) {
  EffectLayoutFields* fields = maco::GetEffectLayoutFields(parameter);
  vitrel::RenderSystem* rs =
      fields != nullptr && fields->render_system != nullptr ? fields->render_system : parameter->GetRenderSystem();
  const float opacity = entity->GetOpacity();
  const bool translucent = maco::IsTranslucentOpacity(opacity);
  const QuantElement position = ElementOf(batch, maco::kModelSemanticPosition, maco::kPackedFloat3);
  const QuantElement normal = ElementOf(batch, maco::kModelSemanticNormal, maco::kPackedFloat3);
  const QuantElement texcoord = ElementOf(batch, maco::kModelSemanticTexcoord, maco::kPackedFloat2);
  vitrel::VertexLayout* layout =
      maco::AcquireTexturedQuantLayout(&textured_layout_, rs, position.format, normal.format, texcoord.format);
  const vitrel::Matrix4x4f entity_matrix = entity->ModelMatrix(parameter->GetCamera());
  const std::vector<md::GLTFImage>& images = resource->GetImages();
  auto image_texture = [&images](int32_t index) -> vitrel::Texture* {
    if (index < 0 || static_cast<size_t>(index) >= images.size()) return nullptr;
    return images[static_cast<size_t>(index)].texture.Get();
  };
  vitrel::Texture* fallback = FallbackTexture();

  const int32_t passes = maco::TexturedPassCount(opacity);
  for (int32_t pass = 0; pass < passes; ++pass) {
    auto renderer = vitrel::MakeSmart<maco::ModelQuantRenderer>();
    renderer->Initialize(rs);
    maco::ModelQuantMaterial* state = renderer->GetQuantState();
    for (int i = 0; i < 4; ++i) state->color[i] = batch->base_color[i];
    if (translucent) state->color[3] *= opacity;
    vitrel::Matrix4x4f model;
    vitrel::Matrix4x4f::Multiply(model, ToMatrix(batch->world_matrix), entity_matrix);

    const bool has_emissive_color = maco::HasEmissiveColor(batch->emissive);
    const bool emissive_switch = batch->emissive_flag && (batch->emissive_texture >= 0 || has_emissive_color);
    state->use_emissive = emissive_switch ? 1.0f : 0.0f;
    if (emissive_switch && has_emissive_color) {
      state->emissive[0] = batch->emissive[0];
      state->emissive[1] = batch->emissive[1];
      state->emissive[2] = batch->emissive[2];
      state->emissive[3] = 1.0f;
    }
    memcpy(state->material_block, batch->material_block, sizeof state->material_block);
    state->material_word = 0.0f;
    // Placeholder: the view has no texture object yet; its flag counts as
    // clear and its own default texture is the placeholder texture.
    state->texture_flag = 0.0f;
    state->base_word = 1.0f;
    state->alpha_cutoff = maco::AlphaCutoffFor(batch->alpha_mode);
    renderer->SetFlagWord(renderer->GetFlagWord() | kModelItemMark);

    vitrel::Texture* base = image_texture(batch->base_color_texture);
    vitrel::Texture* emissive = image_texture(batch->emissive_texture);
    vitrel::Texture* textures[kQuantTextureCount] = {base != nullptr ? base : fallback,
                                                     emissive != nullptr ? emissive : fallback, fallback};
    ApplyModelLightStyle(renderer.Get(), parameter);

    const float* world = entity_matrix.m;
    ApplyReflection(world, renderer.Get(), &model, &state->reflection_factor, state->reflection_pair);
    memcpy(state->world_matrix, model.m, sizeof state->world_matrix);

    if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
      vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
      if (layout != nullptr) geometry->SetVertexLayout(layout);
      BindBatchStream(geometry, batch, position, maco::kQuantStreamPosition);
      if (normal.present) {
        BindBatchStream(geometry, batch, normal, maco::kQuantStreamNormal);
      } else {
        const float up[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        BindConstantStream(geometry, up, maco::kQuantStreamNormal);
      }
      maco::SetModelInstanceConstants(geometry, !texcoord.present);
      if (texcoord.present) BindBatchStream(geometry, batch, texcoord, maco::kQuantStreamTexcoord);
      SetBatchRange(geometry, batch);
    }
    // The draw part exists now: its textures.
    renderer->SetTextures(textures, kQuantTextureCount);
    renderer->SetBoundingBox(ModelBox(resource, model, parameter->GetCamera()));
    renderer->SetFlagWord(maco::QuantBatchFlags(renderer->GetFlagWord(), emissive_switch, opacity));
    renderer->SetCommandToken(ModelToken(maco::kOrderGltfQuantTextured));
    QueueItem(parameter, renderer.Get());
  }
}

void ModelRenderEffect::LayoutQuantColor(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                         md::GLTFResource* resource, md::GLTFRenderBatch* batch) {
  EffectLayoutFields* fields = maco::GetEffectLayoutFields(parameter);
  vitrel::RenderSystem* rs =
      fields != nullptr && fields->render_system != nullptr ? fields->render_system : parameter->GetRenderSystem();
  const float opacity = entity->GetOpacity();
  const QuantElement position = ElementOf(batch, maco::kModelSemanticPosition, maco::kPackedFloat3);
  const QuantElement normal = ElementOf(batch, maco::kModelSemanticNormal, maco::kPackedFloat3);
  vitrel::VertexLayout* layout = maco::AcquireColorQuantLayout(&color_layout_, rs, position.format, normal.format);
  const vitrel::Matrix4x4f entity_matrix = entity->ModelMatrix(parameter->GetCamera());
  vitrel::Texture* fallback = FallbackTexture();

  auto renderer = vitrel::MakeSmart<maco::ModelQuantRenderer>();
  renderer->Initialize(rs);
  maco::ModelQuantMaterial* state = renderer->GetQuantState();
  vitrel::Matrix4x4f model;
  vitrel::Matrix4x4f::Multiply(model, ToMatrix(batch->world_matrix), entity_matrix);
  // The batches carry no alpha override of their own.
  maco::ColorLayoutColor(batch->base_color, false, 1.0f, opacity, state->color);
  const bool emissive_switch = batch->emissive_flag && maco::HasEmissiveColor(batch->emissive);
  state->use_emissive = emissive_switch ? 1.0f : 0.0f;
  if (emissive_switch) {
    state->emissive[0] = batch->emissive[0];
    state->emissive[1] = batch->emissive[1];
    state->emissive[2] = batch->emissive[2];
    state->emissive[3] = 1.0f;
  }
  maco::SetIdentityMatrix(state->material_block);
  state->material_word = 0.0f;
  state->texture_flag = 0.0f;
  state->base_word = 1.0f;
  state->alpha_cutoff = maco::AlphaCutoffFor(batch->alpha_mode);
  renderer->SetFlagWord(renderer->GetFlagWord() | kModelItemMark);
  vitrel::Texture* textures[kQuantTextureCount] = {fallback, fallback, fallback};
  ApplyModelLightStyle(renderer.Get(), parameter);

  ApplyReflection(entity_matrix.m, renderer.Get(), &model, &state->reflection_factor, state->reflection_pair);
  memcpy(state->world_matrix, model.m, sizeof state->world_matrix);

  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
    if (layout != nullptr) geometry->SetVertexLayout(layout);
    BindBatchStream(geometry, batch, position, maco::kQuantStreamPosition);
    if (normal.present) {
      BindBatchStream(geometry, batch, normal, maco::kQuantStreamNormal);
    } else {
      const float up[4] = {0.0f, 0.0f, 1.0f, 0.0f};
      BindConstantStream(geometry, up, maco::kQuantStreamNormal);
    }
    maco::SetModelInstanceConstants(geometry, true);
    SetBatchRange(geometry, batch);
  }
  renderer->SetTextures(textures, kQuantTextureCount);
  renderer->SetBoundingBox(ModelBox(resource, model, parameter->GetCamera()));
  renderer->SetFlagWord(maco::QuantBatchFlags(renderer->GetFlagWord(), emissive_switch, opacity));
  renderer->SetCommandToken(ModelToken(maco::kOrderGltfQuantColor));
  QueueItem(parameter, renderer.Get());
}

// --- PBR and toon bases ---------------------------------------------------------------------

ModelGLTFPBRRenderEffect::ModelGLTFPBRRenderEffect() = default;
ModelGLTFPBRRenderEffect::~ModelGLTFPBRRenderEffect() = default;

ModelQuantToonRenderEffect::ModelQuantToonRenderEffect() {
  memcpy(toon_key_, kToonSkeletonLayoutKey, sizeof toon_key_);
}
ModelQuantToonRenderEffect::~ModelQuantToonRenderEffect() = default;

void ModelQuantToonRenderEffect::LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                                  md::GLTFResource* resource, md::GLTFRenderBatch* batch) {
  ModelRenderEffect::LayoutModelBatch(parameter, entity, resource, batch);
}

}  // namespace renderer
