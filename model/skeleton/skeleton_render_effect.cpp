/*
 * Turns a ready skeleton animation into render items, one for each drawable mesh in each pass.
 * Layout checks its inputs, refreshes the instance's matrices, queues or does the depth clear, and
 * then takes either the PBR path or the plain path with its sequence of passes. Both paths walk
 * the mesh's opaque list and then its blended list, write a record of every item, and stop there
 * when queueing is off. Otherwise they take an idle item from the shared pool or make a new one,
 * fill in its values, geometry and state, and hand it to the layout parameter. The private methods
 * read the mesh, animation and render system that Layout stored, so they must run from within it.
 */
#include "model/skeleton/skeleton_render_effect.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "model/gltf_resource.h"
#include "model/model_batch_effects.h"
#include "model/model_render_effects.h"
#include "model/skeleton/skeleton_draw_source.h"
#include "model/skeleton/skeleton_log.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace Skeleton {

namespace {

// The order of the streams is shared by the offsets here and the name, semantic and format tables
// in Layout. Each offset adds the size of the attribute before it: 12 bytes of position, 12 of
// normal, 8 of texcoord and 16 of bone weights put the bone indices at 48.
constexpr uint8_t kNormalStreams = 5;
// Byte offsets of the plain vertex's attributes.
constexpr uint32_t kAttributeOffsets[kNormalStreams] = {0, 12, 24, 32, 48};
constexpr uint32_t kBlendSrcAlpha = 4;
constexpr uint32_t kBlendInvSrcAlpha = 5;
constexpr uint32_t kCullNone = 0;
// The values of the depth clear before a skeleton (only its depth is used).
const vitrel::Vector4f kClearColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr int32_t kClearStencil = 0;
constexpr float kClearDepthValue = 1.0f;

// Same scheme as the plain vertex, with a 16-byte tangent after the normal and a second texcoord:
// 12 + 12 + 16 + 8 + 8 + 16 = 72 for the bone indices. The order must match the tables in
// LayoutPbrModel.
constexpr uint8_t kPbrStreams = 7;
constexpr uint32_t kPbrAttributeOffsets[kPbrStreams] = {0, 12, 24, 40, 48, 56, 72};
constexpr uint32_t kPbrTextureCount = 9;
// Added to the skeleton draw order, so PBR items are queued at 402022 + 5 = 402027.
constexpr int64_t kPbrPassOrder = 5;
constexpr float kOverrideColorFloor = 1e-5f;
// Members of the PBR technique's stages, in declaration order.
enum PbrVertexMember : uint32_t { kPbrViewProjection, kPbrModel, kPbrNormMulti, kPbrBones };
// BindMaterial passes these values as member positions, so an entry added or moved here without
// the same change in the technique shifts every member after it.
enum PbrPixelMember : uint32_t {
  kPbrDebug,
  kPbrUnlit,
  kPbrAlphaMode,
  kPbrAlphaCutoff,
  kPbrExposure,
  kPbrUseIbl,
  kPbrMipCount,
  kPbrEnvRotation,
  kPbrHasNormalMap,
  kPbrNormalScale,
  kPbrNormalUvSet,
  kPbrEmissive,
  kPbrEmissiveUvSet,
  kPbrOcclusionUvSet,
  kPbrOcclusionStrength,
  kPbrBaseColorUvSet,
  kPbrMetallicRoughnessUvSet,
  kPbrCustomLight,
  kPbrCustomLightUvSet,
  kPbrLightsCount,
  kPbrLights,
  kPbrMetallic,
  kPbrRoughness,
  kPbrBaseColor,
  kPbrCamera
};
constexpr uint32_t kPbrVertexStage = 0;
constexpr uint32_t kPbrPixelStage = 1;

// The PBR render item: the values of one mesh bound by member position.
class SkeletonPbrRenderItem : public renderer::PooledModelRenderEffect {
 public:
  // The effect kind given here is the key under which LayoutPbr asks the pool for an idle item,
  // and its cast back to this class relies on that.
  SkeletonPbrRenderItem()
      : PooledModelRenderEffect(renderer::kRenderEffectPbr, kPbrStreams,
                                vitrel::renderer_tech::TECH_SKELETON_ANIM_PBR) {}
  // A copy and not a pointer to the layout record, because the next Layout clears the records
  // while this item may still be queued.
  SkeletonPbrValues values;

 protected:
  // Sends the values copied in by LayoutPbr to the vertex stage and then the pixel stage. Debug,
  // unlit, the custom light's UV set and the light count go out as constant zeros and do not come
  // from the values.
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    (void)param;
    if (pass == nullptr) return;
    const SkeletonPbrValues& v = values;
    const float zero = 0.0f;
    const int32_t none = 0;
    vitrel::MaterialSetMatrix4(pass, kPbrVertexStage, kPbrViewProjection, v.view_projection);
    vitrel::MaterialSetMatrix4(pass, kPbrVertexStage, kPbrModel, v.model);
    vitrel::MaterialSetFloat(pass, kPbrVertexStage, kPbrNormMulti, &zero);
    // The whole array goes out whatever the model's bone count: 33 matrices of 64 bytes, 2112
    // bytes in all. LayoutPbr has filled the unused ones with identity.
    vitrel::MaterialSetArray(pass, kPbrVertexStage, kPbrBones, v.bones, static_cast<uint32_t>(sizeof v.bones));
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrDebug, &none);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrUnlit, &none);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrAlphaMode, &v.alpha_mode);
    vitrel::MaterialSetFloat(pass, kPbrPixelStage, kPbrAlphaCutoff, &v.alpha_cutoff);
    vitrel::MaterialSetFloat(pass, kPbrPixelStage, kPbrExposure, &v.exposure);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrUseIbl, &v.use_ibl);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrMipCount, &v.mip_count);
    vitrel::MaterialSetMatrix4(pass, kPbrPixelStage, kPbrEnvRotation, v.env_rotation);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrHasNormalMap, &v.has_normal_map);
    vitrel::MaterialSetFloat(pass, kPbrPixelStage, kPbrNormalScale, &v.normal_scale);
    // The UV sets are indexed in the order of the values' array, not of the members: 0 normal, 1
    // occlusion, 2 emissive, 3 base colour, 4 metallic-roughness. That is why index 2 is sent
    // before index 1 below.
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrNormalUvSet, &v.uv_sets[0]);
    vitrel::MaterialSetVector(pass, kPbrPixelStage, kPbrEmissive, v.emissive);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrEmissiveUvSet, &v.uv_sets[2]);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrOcclusionUvSet, &v.uv_sets[1]);
    vitrel::MaterialSetFloat(pass, kPbrPixelStage, kPbrOcclusionStrength, &v.occlusion_strength);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrBaseColorUvSet, &v.uv_sets[3]);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrMetallicRoughnessUvSet, &v.uv_sets[4]);
    vitrel::MaterialSetVector(pass, kPbrPixelStage, kPbrCustomLight, v.custom_light);
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrCustomLightUvSet, &none);
    // The three light records are sent but not counted.
    vitrel::MaterialSetInt(pass, kPbrPixelStage, kPbrLightsCount, &none);
    vitrel::MaterialSetFloat(pass, kPbrPixelStage, kPbrMetallic, &v.metallic);
    vitrel::MaterialSetFloat(pass, kPbrPixelStage, kPbrRoughness, &v.roughness);
    vitrel::MaterialSetVector(pass, kPbrPixelStage, kPbrBaseColor, v.base_color);
    vitrel::MaterialSetVector(pass, kPbrPixelStage, kPbrCamera, v.camera);
  }
};

// Determinant of the upper 3x3 part, leaving out the translation in elements 12 to 14. Its sign
// tells whether the matrix mirrors: identity gives 1, a scale of (-1, 1, 1) gives -1.
float Determinant3(const vitrel::Matrix4x4f& m) {
  const float* a = m.m;
  return a[0] * (a[5] * a[10] - a[6] * a[9]) - a[4] * (a[1] * a[10] - a[2] * a[9]) + a[8] * (a[1] * a[6] - a[2] * a[5]);
}

vitrel::BlendDesc AlphaBlend(bool on) {
  vitrel::BlendDesc blend;
  if (on) {
    blend.enable = 1;
    blend.color_src = blend.alpha_src = kBlendSrcAlpha;
    blend.color_dst = blend.alpha_dst = kBlendInvSrcAlpha;
  }
  return blend;
}

}  // namespace

SkeletonRenderEffect::SkeletonRenderEffect() : pool_(vitrel::MakeSmart<renderer::RenderEffectPool>()) {}

// The body runs before the member pool_ gives up its reference, so the pool is still there to be
// detached.
SkeletonRenderEffect::~SkeletonRenderEffect() { pool_->Detach(); }

void SkeletonRenderEffect::Layout(vitrel::LayoutParameter* parameter, vitrel::RenderSystem* render_system,
                                  SkeletonDrawSource* animation) {
  // Cleared before the readiness check, so a model that cannot be drawn reports no items and no
  // clear instead of those of the previous layout.
  records_.clear();
  cleared_ = false;
  parameter_ = parameter;
  render_system_ =
      render_system != nullptr ? render_system : (parameter != nullptr ? parameter->GetRenderSystem() : nullptr);
  animation_ = animation;
  SkeletonAnimMesh* mesh = animation != nullptr ? animation->GetModelResource() : nullptr;
  // The order of the tests matters: a mesh that is not null proves that the animation is not null
  // either, so IsReady may be called on it.
  if (render_system_ == nullptr || mesh == nullptr || !animation->IsReady() || mesh->vertexBuffer() == nullptr ||
      mesh->indexBuffer() == nullptr || mesh->meshCount() == 0) {
    // Resets the log flag, so the path taken is logged once more when the model becomes drawable
    // again, and not on every frame.
    logged_ = false;
    return;
  }
  // Made on the first drawable layout and kept for later ones. If creation returns null the
  // pointer stays empty and the next layout tries again.
  if (!layout_) {
    static const char* const kNames[kNormalStreams] = {"position", "normal", "texcoord", "boneweight", "boneindex"};
    // Texcoord, bone weights and bone indices share one semantic value; the weights and indices,
    // equal in format too, differ just in name and stream.
    static const uint32_t kSemantics[kNormalStreams] = {0, 1, 3, 3, 3};
    const uint32_t formats[kNormalStreams] = {md::kGltfFormatFloat3, md::kGltfFormatFloat3, md::kGltfFormatFloat2,
                                              renderer::kFormatFloat4, renderer::kFormatFloat4};
    vitrel::VertexInputElement elements[kNormalStreams];
    for (uint8_t i = 0; i < kNormalStreams; ++i) {
      elements[i].name = kNames[i];
      elements[i].semantic = kSemantics[i];
      elements[i].format = formats[i];
      elements[i].stream = i;
      // Every attribute is a stream of its own over the same vertex buffer. Its byte offset is
      // given when the stream is set, together with the start of the mesh's vertices, so it must
      // stay 0 here.
      elements[i].offset = 0;
    }
    layout_ =
        vitrel::SmartPtr<vitrel::VertexLayout>::Adopt(render_system_->CreateVertexLayout(elements, kNormalStreams));
    if (layout_) layout_->SetName("SKELETON_ANIM_LAYOUT");
  }
  SkeletonInstanceParam& instance = animation->Instance();
  // Has to come before the painter and the PBR path copy the instance's matrices below.
  instance.updateMatrices();
  if (instance.clear_before_draw) ClearDepth();
  // The PBR path has a single pass per mesh and reads neither the instance's alpha nor its border
  // or extra-pass settings.
  if (mesh->pbr()) {
    LayoutPbrModel();
    if (!logged_) {
      SKELETON_LOGI("SkeletonRenderEffect::RenderPbr!");
      logged_ = true;
    }
    return;
  }
  SkeletonModelPainterParam painter;
  painter.combined = instance.combined;
  painter.model = instance.model;
  // The floor applies to the drawn alpha, while the transparent flag looks at the value as set: an
  // instance alpha of 0 is drawn at 0.015 and counts as transparent, and 1 stays opaque.
  painter.alpha = std::max(instance.alpha, kMinDrawAlpha);
  painter.transparent = instance.alpha < 1.0f;
  painter.kind = kPassKindColor;
  // Tested by magnitude, so a negative width draws a border too and reaches the item as a negative
  // inflation.
  const bool border = fabsf(instance.border_width) > kBorderEpsilon;
  const int32_t pass_id = render_system_->GetCurrentPassId();
  // In these two render passes the extra passes are three draws of the model at orders 0, 1 and 2.
  // The border shares order 0 with the first of them and is added ahead of it.
  if (normal_mode_ && (pass_id == vitrel::kRenderPassModelShortA || pass_id == vitrel::kRenderPassModelShortB)) {
    if (instance.extra_passes) {
      if (border) NormalPass(painter, true, 0);
      NormalPass(painter, false, 0);
      painter.second = false;
      painter.third = true;
      NormalPass(painter, false, 1);
      // Goes back to the alpha without the floor. It differs from the two passes before when the
      // instance's alpha is under 0.015: at 0 those use 0.015 and this one uses 0.
      painter.alpha = instance.alpha;
      painter.third = false;
      NormalPass(painter, false, 2);
    } else {
      if (border) NormalPass(painter, true, 1);
      NormalPass(painter, false, 2);
    }
  } else if (normal_mode_) {
    if (border) NormalPass(painter, true, 0);
    // The floor is below 1, so this is true exactly when the instance is transparent. Such a model
    // gets a pass of blend kind at order 1 ahead of its colour pass.
    if (painter.alpha < 1.0f) {
      painter.kind = kPassKindBlend;
      NormalPass(painter, false, 1);
    }
    // Set again because the transparent branch above may have left the blend kind in the painter.
    painter.kind = kPassKindColor;
    NormalPass(painter, false, 2);
    if (instance.extra_passes) {
      // With transparent off, LayoutNormal picks black at alpha 0 for passes 3 and 4. Pass 3 does
      // not blend; pass 4 does, since its kind alone turns blending on.
      painter.transparent = false;
      painter.kind = kPassKindDepth;
      NormalPass(painter, false, 3);
      painter.kind = kPassKindBlend;
      NormalPass(painter, false, 4);
      // Scales the alpha without the floor: an instance alpha of 0.8 gives 0.8 * 0.45 = 0.36 for
      // the last pass.
      painter.alpha = instance.alpha * kExtraPassAlpha;
      painter.transparent = true;
      painter.kind = kPassKindColor;
      NormalPass(painter, false, 5);
    }
  } else {
    // Outside normal mode no border is drawn, and the first pass blends even at alpha 1 because
    // transparent is forced on.
    painter.transparent = true;
    painter.kind = kPassKindColor;
    NormalPass(painter, false, 0);
    if (instance.extra_passes) {
      painter.transparent = false;
      painter.second = false;
      painter.kind = kPassKindDepth;
      NormalPass(painter, false, 1);
      // Here the last extra pass uses the fixed 0.45 and does not scale it by the instance's
      // alpha, unlike in normal mode.
      painter.alpha = kExtraPassAlpha;
      painter.transparent = true;
      painter.kind = kPassKindColor;
      NormalPass(painter, false, 2);
    }
  }
  if (!logged_) {
    SKELETON_LOGI("SkeletonRenderEffect::RenderNormal!");
    logged_ = true;
  }
}

// Sets the flag before looking at the queue setting, so a layout that just records its items still
// reports the clear. Outside normal mode the render system clears at once and no command is made.
void SkeletonRenderEffect::ClearDepth() {
  cleared_ = true;
  if (!normal_mode_) {
    render_system_->Clear(vitrel::kClearDepth, kClearColor, kClearStencil, kClearDepthValue);
    return;
  }
  if (!queue_ || parameter_ == nullptr) return;
  // The commands only carry constant values: one that the queues of earlier
  // frames let go of is queued again, so a steady view makes no new ones.
  vitrel::ClearCommand* idle = nullptr;
  for (const vitrel::SmartPtr<vitrel::ClearCommand>& clear : clears_) {
    if (clear->GetRefCount() == clear_idle_count_) {
      idle = clear.Get();
      break;
    }
  }
  if (idle == nullptr) {
    auto clear =
        vitrel::MakeSmart<vitrel::ClearCommand>(vitrel::kClearDepth, kClearColor, kClearStencil, kClearDepthValue);
    vitrel::CommandToken token;
    // 401025 is below the 402022 of the first skeleton item, which places the clear ahead of the
    // model. A reused command keeps this token.
    token.order = kSkeletonClearOrder;
    clear->SetCommandToken(token);
    // Measured while a single pointer holds the command. Handing that pointer to the list leaves
    // one holder again, so a later count equal to this one means that no queue still refers to the
    // command.
    clear_idle_count_ = clear->GetRefCount();
    idle = clear.Get();
    clears_.push_back(std::move(clear));
  }
  parameter_->AddRenderer(idle);
}

// Lays out one pass over all meshes. The draw order is refreshed from the current model and view
// matrices before the lists are read, and opaque meshes come first so that blended ones have
// something to blend with.
void SkeletonRenderEffect::NormalPass(const SkeletonModelPainterParam& painter, bool border, int32_t pass_order) {
  SkeletonAnimMesh* mesh = animation_->GetModelResource();
  MeshDrawOrderController* order = mesh->drawOrder();
  order->updateOrder(&animation_->Operator(), animation_->Instance().model, animation_->Instance().view);
  const std::vector<IndexRange>& ranges = mesh->indexRanges();
  for (const std::vector<int32_t>* list : {&order->opaqueList(), &order->blendedList()}) {
    for (int32_t m : *list) {
      // Skips mesh numbers outside the range table and meshes with fewer than three indices. The
      // division below drops an incomplete last triangle: 7 indices give 2.
      if (m < 0 || static_cast<size_t>(m) >= ranges.size() || ranges[static_cast<size_t>(m)].Count() < 3) continue;
      const IndexRange& range = ranges[static_cast<size_t>(m)];
      LayoutNormal(painter, static_cast<uint32_t>(range.first), static_cast<uint32_t>(range.Count() / 3),
                   mesh->textureOfMesh(m), border, m, pass_order);
    }
  }
}

// Records one mesh of one pass and, when queueing is on, builds its item. The record is written
// first, so it exists even if the technique or the command cannot be had and no item is queued.
void SkeletonRenderEffect::LayoutNormal(const SkeletonModelPainterParam& painter, uint32_t first_index,
                                        uint32_t triangles, vitrel::Texture* texture, bool border, int32_t mesh_index,
                                        int32_t pass_order) {
  SkeletonAnimMesh* mesh = animation_->GetModelResource();
  const SkeletonInstanceParam& instance = animation_->Instance();
  const DataSegment* segment = mesh->segmentAt(0);
  const MaterialOverride* override_entry = animation_->Overrides().Find(*segment, mesh_index);
  // An override's texture wins over the mesh's own, and the white texture steps in when neither
  // exists.
  if (override_entry != nullptr && override_entry->texture) texture = override_entry->texture.Get();
  if (texture == nullptr) texture = mesh->textureSet().white.Get();

  SkeletonLayoutRecord record;
  record.mesh = mesh_index;
  record.pass_order = pass_order;
  record.border = border;
  record.kind = painter.kind;
  record.transparent = painter.transparent;
  record.alpha = painter.alpha;
  record.first_index = first_index;
  record.triangles = triangles;
  if (border) {
    memcpy(record.color, instance.border_color, sizeof record.color);
    record.inflation = instance.border_width;
  } else {
    // In normal mode an opaque pass gets (0, 0, 0, 0), and a transparent one at alpha 0.5 gets (1,
    // 1, 1, 0.5). Outside normal mode the colour is white at the painter's alpha in both cases.
    const float rgb = painter.transparent || !normal_mode_ ? 1.0f : 0.0f;
    record.color[0] = record.color[1] = record.color[2] = rgb;
    record.color[3] = !painter.transparent && normal_mode_ ? 0.0f : painter.alpha;
  }
  records_.push_back(record);
  if (!queue_) return;

  vitrel::SmartPtr<renderer::ModelSkeletonAnimRenderEffect> effect;
  // Asking by kind is what makes the cast valid. A new item is told its pool so that it can return
  // there once the queues drop it.
  if (vitrel::SmartPtr<renderer::PooledModelRenderEffect> idle = pool_->Take(renderer::kRenderEffectAnim)) {
    effect = static_cast<renderer::ModelSkeletonAnimRenderEffect*>(idle.Get());
  } else {
    effect = vitrel::MakeSmart<renderer::ModelSkeletonAnimRenderEffect>();
    effect->SetPool(pool_.Get());
  }
  // The flags come before PrepareTechnique because outlines and normal mode use the border
  // technique. A pooled item may still carry the flags of its last use, so they are set every
  // time.
  effect->SetBorderFlags(border, normal_mode_);
  if (!effect->PrepareTechnique(render_system_)) return;
  effect->SetInflation(record.inflation);
  renderer::ModelEffectParams* params = effect->GetParams();
  memcpy(params->mvp_matrix, painter.combined.m, sizeof params->mvp_matrix);
  memcpy(params->world_matrix, painter.model.m, sizeof params->world_matrix);
  const std::vector<vitrel::Matrix4x4f>& bones = instance.play.bone_matrices;
  // Bones beyond the palette are dropped. With fewer, say 20, the entries from index 20 on become
  // identity, so a reused item keeps no matrices of the model it drew before.
  const size_t count = std::min(bones.size(), kBonePaletteSize);
  for (size_t i = 0; i < count; ++i) memcpy(params->palette[i], bones[i].m, sizeof bones[i].m);
  // The sizeof operand is not evaluated, so bones[0] is fine here even when there are no bones.
  for (size_t i = count; i < kBonePaletteSize; ++i)
    memcpy(params->palette[i], vitrel::Matrix4x4f::Identity().m, sizeof bones[0].m);
  params->palette_count = static_cast<uint32_t>(kBonePaletteSize);
  memcpy(params->base_color, record.color, 3 * sizeof(float));
  params->alpha = record.color[3];

  vitrel::RenderCommand* command = effect->GetRenderCommand();
  if (command == nullptr) return;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->Streams().Resize(kNormalStreams);
  const IndexRange& vertices = mesh->vertexRanges()[static_cast<size_t>(mesh_index)];
  // Starting the streams at the mesh's first vertex makes its indices count from that vertex. For
  // a mesh starting at vertex 100 the texcoord stream begins at 100 * kVertexBytes + 24.
  const uint32_t base = static_cast<uint32_t>(vertices.first) * static_cast<uint32_t>(kVertexBytes);
  for (uint8_t i = 0; i < kNormalStreams; ++i) {
    geometry->Streams().SetStream(mesh->vertexBuffer(), static_cast<uint32_t>(kVertexBytes),
                                  base + kAttributeOffsets[i], i);
  }
  geometry->SetPartCount(1);
  geometry->Indices().SetIndexBuffer(mesh->indexBuffer());
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, first_index, triangles, 0);
  vitrel::Texture* const textures[1] = {texture};
  geometry->SetPartTextures(textures, texture != nullptr ? 1 : 0, 0);
  vitrel::RenderStateDescr& state = effect->GetStateDescr();
  state.SetVertexLayout(layout_.Get());
  // Either condition is enough: the blend kind turns blending on even when the painter is not
  // transparent, as in the fourth extra-pass draw.
  state.SetBlendDesc(AlphaBlend(painter.transparent || painter.kind == kPassKindBlend));
  // The border shell is drawn first without writing depth, so the model
  // drawn after it covers all but its rim, whichever way its faces turn.
  vitrel::RasterizerDesc rasterizer;
  rasterizer.cull_mode = kCullNone;
  state.SetRasterizerDesc(rasterizer);
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 1;
  depth.depth_write = border ? 0 : 1;
  state.SetDepthStencilDesc(depth);
  effect->SetBlended(painter.transparent);
  vitrel::CommandToken token;
  // The pass number keeps the passes apart, for example 402024 for pass 2. Meshes of one pass
  // share a value and are told apart by the sequence in which they are added.
  token.order = kSkeletonDrawOrder + pass_order;
  effect->SetCommandToken(token);
  if (parameter_ != nullptr) parameter_->AddRenderer(effect.Get());
}

// Fills the operator's uniform block once for the whole model, then lays out each mesh from it.
// The block must be complete before the loop, since LayoutPbr reads its matrices, exposure and
// image-based lighting.
void SkeletonRenderEffect::LayoutPbrModel() {
  SkeletonAnimMesh* mesh = animation_->GetModelResource();
  const SkeletonInstanceParam& instance = animation_->Instance();
  SkeletonUniformBlock& block = animation_->Operator().uniforms();
  block.model = instance.model;
  block.view = instance.view;
  block.projection = instance.projection;
  vitrel::Matrix4x4f::Multiply(block.view_projection, instance.view, instance.projection);
  block.debug = block.unlit = 0;
  // An exponent, not a factor: LayoutPbr sends 2 to this power, so 0 gives an exposure of 1.
  block.exposure = 0.0f;
  if (!pbr_layout_) {
    static const char* const kNames[kPbrStreams] = {"a_position",   "a_normal",   "a_tangent", "a_texcoord_0",
                                                    "a_texcoord_1", "boneweight", "boneindex"};
    static const uint32_t kSemantics[kPbrStreams] = {0, 1, 2, 3, 3, 3, 3};
    const uint32_t formats[kPbrStreams] = {md::kGltfFormatFloat3,  md::kGltfFormatFloat3, renderer::kFormatFloat4,
                                           md::kGltfFormatFloat2,  md::kGltfFormatFloat2, renderer::kFormatFloat4,
                                           renderer::kFormatFloat4};
    vitrel::VertexInputElement elements[kPbrStreams];
    for (uint8_t i = 0; i < kPbrStreams; ++i) {
      elements[i].name = kNames[i];
      elements[i].semantic = kSemantics[i];
      elements[i].format = formats[i];
      elements[i].stream = i;
      elements[i].offset = 0;
    }
    pbr_layout_ =
        vitrel::SmartPtr<vitrel::VertexLayout>::Adopt(render_system_->CreateVertexLayout(elements, kPbrStreams));
    if (pbr_layout_) pbr_layout_->SetName("SKELETON_ANIM_PBR_LAYOUT");
  }
  MeshDrawOrderController* order = mesh->drawOrder();
  order->updateOrder(&animation_->Operator(), block.model, block.view);
  const std::vector<IndexRange>& ranges = mesh->indexRanges();
  for (const std::vector<int32_t>* list : {&order->opaqueList(), &order->blendedList()}) {
    for (int32_t m : *list) {
      if (m < 0 || static_cast<size_t>(m) >= ranges.size() || ranges[static_cast<size_t>(m)].Count() < 3) continue;
      const IndexRange& range = ranges[static_cast<size_t>(m)];
      LayoutPbr(static_cast<uint32_t>(range.first), static_cast<uint32_t>(range.Count() / 3), m);
    }
  }
}

// Gathers every value of one mesh into the record first, then copies them into the item, so the
// record shows what is bound.
void SkeletonRenderEffect::LayoutPbr(uint32_t first_index, uint32_t triangles, int32_t mesh_index) {
  SkeletonAnimMesh* mesh = animation_->GetModelResource();
  const SkeletonInstanceParam& instance = animation_->Instance();
  const SkeletonUniformBlock& block = animation_->Operator().uniforms();
  const DataSegment* segment = mesh->segmentAt(0);
  const DataMesh& data = segment->meshes[static_cast<size_t>(mesh_index)];
  // A mesh without a material draws with the default one (opaque, every
  // factor 1), not with values it does not have.
  static const DataImage kDefaultMaterial;
  const DataImage* found = segment->materialOf(data);
  const DataImage& material = found != nullptr ? *found : kDefaultMaterial;
  const MaterialOverride* override_entry = animation_->Overrides().Find(*segment, mesh_index);

  SkeletonLayoutRecord record;
  record.mesh = mesh_index;
  record.pass_order = static_cast<int32_t>(kPbrPassOrder);
  record.first_index = first_index;
  record.triangles = triangles;
  record.pbr = true;
  SkeletonPbrValues& v = record.pbr_values;
  memcpy(v.view_projection, block.view_projection.m, sizeof v.view_projection);
  memcpy(v.model, block.model.m, sizeof v.model);
  const std::vector<vitrel::Matrix4x4f>& bones = instance.play.bone_matrices;
  // Writes every palette entry, with identity past the last bone, because the matrix arrays of the
  // values have no default.
  for (size_t i = 0; i < kBonePaletteSize; ++i) {
    memcpy(v.bones[i], i < bones.size() ? bones[i].m : vitrel::Matrix4x4f::Identity().m, sizeof v.bones[i]);
  }
  v.alpha_mode = material.alpha_mode;
  v.alpha_cutoff = material.alpha_cutoff;
  v.normal_scale = material.normal_scale;
  v.occlusion_strength = material.occlusion_strength;
  v.emissive[0] = material.emissive.x;
  v.emissive[1] = material.emissive.y;
  v.emissive[2] = material.emissive.z;
  v.metallic = material.metallic_roughness.metallic;
  v.roughness = material.metallic_roughness.roughness;
  memcpy(v.base_color, material.metallic_roughness.base_color, sizeof v.base_color);
  if (override_entry != nullptr) {
    const float* c = override_entry->color;
    // All four components must be above the floor for the override to replace the material's
    // colour. A pure red of (1, 0, 0, 1) therefore leaves the material's colour in place; the
    // override's texture is handled separately below.
    if (c[0] > kOverrideColorFloor && c[1] > kOverrideColorFloor && c[2] > kOverrideColorFloor &&
        c[3] > kOverrideColorFloor) {
      memcpy(v.base_color, c, sizeof v.base_color);
    }
  }
  // Takes at most five flags, in the order of uv_sets. With a shorter list the rest keep UV set 0.
  for (size_t k = 0; k < 5 && k < material.texture_flags.size(); ++k) v.uv_sets[k] = material.texture_flags[k];
  v.exposure = exp2f(block.exposure);
  v.use_ibl = block.ibl.Complete() ? 1 : 0;
  v.mip_count = block.ibl.mip_count;
  memcpy(v.env_rotation, block.ibl.rotation.m, sizeof v.env_rotation);
  const MeshTextureSet& set = mesh->textureSet();
  // Without a material the index is set to the table's size, so the bounds check on the next line
  // fails and no normal map is reported.
  const size_t material_at = found != nullptr ? static_cast<size_t>(data.material) : set.has_normal_map.size();
  v.has_normal_map = material_at < set.has_normal_map.size() ? set.has_normal_map[material_at] : 0;
  const vitrel::Matrix4x4f inverse_view = vitrel::Matrix4x4f::Inverse(block.view);
  // The translation of the inverse view is the camera's position in the world: a view that shifts
  // the scene by (0, 0, -5) puts the camera at (0, 0, 5).
  v.camera[0] = inverse_view.m[12];
  v.camera[1] = inverse_view.m[13];
  v.camera[2] = inverse_view.m[14];
  v.blended = material.alpha_mode == kAlphaModeBlend;
  vitrel::Matrix4x4f placed;
  vitrel::Matrix4x4f::Multiply(placed, animation_->Operator().nodeMatrixOfMesh(mesh_index), block.model);
  // A mirroring placement turns the faces round: the other side is culled.
  v.cull = material.double_sided != 0 ? kPbrCullNone : (Determinant3(placed) > 0.0f ? kPbrCullBack : kPbrCullFront);
  records_.push_back(record);
  if (!queue_) return;

  vitrel::SmartPtr<SkeletonPbrRenderItem> item;
  if (vitrel::SmartPtr<renderer::PooledModelRenderEffect> idle = pool_->Take(renderer::kRenderEffectPbr)) {
    item = static_cast<SkeletonPbrRenderItem*>(idle.Get());
  } else {
    item = vitrel::MakeSmart<SkeletonPbrRenderItem>();
    item->SetPool(pool_.Get());
  }
  if (!item->PrepareTechnique(render_system_)) return;
  // Replaces all the values a pooled item had from its last use, before it is queued again.
  item->values = v;
  vitrel::RenderCommand* command = item->GetRenderCommand();
  if (command == nullptr) return;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->Streams().Resize(kPbrStreams);
  const IndexRange& vertices = mesh->vertexRanges()[static_cast<size_t>(mesh_index)];
  const uint32_t base = static_cast<uint32_t>(vertices.first) * static_cast<uint32_t>(kPbrVertexBytes);
  for (uint8_t i = 0; i < kPbrStreams; ++i) {
    geometry->Streams().SetStream(mesh->vertexBuffer(), static_cast<uint32_t>(kPbrVertexBytes),
                                  base + kPbrAttributeOffsets[i], i);
  }
  geometry->SetPartCount(1);
  geometry->Indices().SetIndexBuffer(mesh->indexBuffer());
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, first_index, triangles, 0);
  vitrel::Texture* white = set.white.Get();
  vitrel::Texture* cube = set.white_cube.Get();
  const MaterialTextureEntry* entry = material_at < set.entries.size() ? &set.entries[material_at] : nullptr;
  // Falls back to the white texture for a slot that the material leaves empty; a mesh without an
  // entry gets white in all of its material slots.
  auto pick = [white](const vitrel::SmartPtr<vitrel::Texture>& t) { return t ? t.Get() : white; };
  vitrel::Texture* base_color = override_entry != nullptr && override_entry->texture
                                    ? override_entry->texture.Get()
                                    : (entry != nullptr ? pick(entry->base_color) : white);
  // The position in this array is the texture slot, so the order has to stay as it is. Without
  // complete image-based lighting the first two slots get the white cube, not the flat white
  // texture, as they stand in for cube maps.
  vitrel::Texture* const textures[kPbrTextureCount] = {v.use_ibl != 0 ? block.ibl.lambertian.Get() : cube,
                                                       v.use_ibl != 0 ? block.ibl.ggx.Get() : cube,
                                                       v.use_ibl != 0 ? block.ibl.lut.Get() : white,
                                                       entry != nullptr ? pick(entry->normal) : white,
                                                       entry != nullptr ? pick(entry->emissive) : white,
                                                       entry != nullptr ? pick(entry->occlusion) : white,
                                                       base_color,
                                                       entry != nullptr ? pick(entry->metallic_roughness) : white,
                                                       white};
  geometry->SetPartTextures(textures, kPbrTextureCount, 0);
  vitrel::RenderStateDescr& state = item->GetStateDescr();
  state.SetVertexLayout(pbr_layout_.Get());
  // Blending follows the material's alpha mode alone, unlike the plain path, where the painter
  // decides.
  state.SetBlendDesc(AlphaBlend(v.blended));
  vitrel::RasterizerDesc rasterizer;
  rasterizer.cull_mode = v.cull;
  state.SetRasterizerDesc(rasterizer);
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 1;
  // Blended meshes write depth as well, so one drawn early can hide another behind it that comes
  // later; the order of the blended list matters for the picture.
  depth.depth_write = 1;
  state.SetDepthStencilDesc(depth);
  item->SetBlended(v.blended);
  vitrel::CommandToken token;
  token.order = kSkeletonDrawOrder + kPbrPassOrder;
  item->SetCommandToken(token);
  if (parameter_ != nullptr) parameter_->AddRenderer(item.Get());
}

}  // namespace Skeleton
