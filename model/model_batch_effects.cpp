/*
 * Turns the batches of a loaded glTF model into queued render effects, in a default, a PBR and a
 * toon flavour. Layout walks the entity's scene groups several times: optional depth-only
 * traversals, a half-resolution step, the main traversal and an optional outline round. A batch
 * that is drawn takes an effect from the entity, has its matrices, material values and states
 * filled in, gets its streams and a cached vertex layout, and is queued. Traversals steer the
 * batch code through the shared members override_ and recording_. FillCommon leaves its textures
 * in part_textures_ for BindGeometry, so it has to run first.
 */
#include "model/model_batch_effects.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_image_based_light.h"
#include "model/model_log.h"
#include "model/model_parser.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace renderer {

namespace {

// Render-system versions of the low class.
constexpr int32_t kLowClassVersions[] = {0, 2, 7, 8};
// The white texture: one opaque white RGBA pixel.
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;
constexpr uint16_t kWhiteTextureSize = 1;
constexpr int32_t kWhiteTextureTraceId = 31;
constexpr int32_t kWhiteTextureSamplerPreset = 5;
// Flag of a renderer that brings an image-based-light object.
constexpr uint32_t kRendererFlagLightObjects = 0x1000;
// Value the half-resolution pass is created with.
constexpr int32_t kHalfResolutionPassValue = 2001;

constexpr const char* kToonLogModule = "skeleton";
constexpr const char* kToonLogTag = "skeleton tool log";

// Attribute keys of the streams (0: none).
constexpr uint32_t kPosition = md::kGltfSemanticPosition;
constexpr uint32_t kNormal = md::kGltfSemanticNormal;
constexpr uint32_t kTexcoord0 = md::kGltfSemanticTexcoord;

// Bytes per vertex of the joint and weight buffers.
constexpr uint32_t kSkinStreamStride = 16;
// Constant stream values.
constexpr float kZeroValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// Used with a zero joint index for vertices drawn without skinning: the full weight falls on joint
// 0, and FillCommon puts the identity matrix in that palette entry, so the vertex stays where the
// mesh has it.
constexpr float kUnitWeight[4] = {1.0f, 0.0f, 0.0f, 0.0f};

// Returns null when the batch's index lies past the resource's list. The layout methods stop on
// null before they reach FillCommon, which indexes the same list without a check.
const md::GLTFRenderBatch* PrimitiveOf(const md::GLTFResource& resource, const SceneBatch& batch) {
  const std::vector<md::GLTFRenderBatch>& primitives = resource.GetBatches();
  return batch.primitive < primitives.size() ? &primitives[batch.primitive] : nullptr;
}

// The texture of a batch's slot (kMaterialTexture* order): the custom
// material's, else the model's own (null without either).
vitrel::Texture* BatchTexture(const md::GLTFRenderBatch& primitive, const SceneBatch& batch, size_t slot) {
  if (vitrel::Texture* custom = batch.material.textures[slot].Get()) return custom;
  return primitive.textures[renderer::ModelSlotOfMaterialSlot(slot)].texture.Get();
}

// Byte length of the batch's skin joint list; 0 unskinned.
uint32_t JointListBytes(const md::GLTFResource& resource, const md::GLTFRenderBatch& primitive) {
  // A negative index means no skin, and an index past the list is treated alike. The 0 returned
  // keeps the variant choice from picking the skinned layout.
  if (primitive.skin < 0 || static_cast<size_t>(primitive.skin) >= resource.GetSkins().size()) return 0;
  // The result is in bytes because the limits it is compared with are byte limits of the joint
  // list, not joint counts.
  return static_cast<uint32_t>(resource.GetSkins()[static_cast<size_t>(primitive.skin)].joints.size()) *
         kJointEntryBytes;
}

// Joints come either as a list of their own or as an element of the interleaved vertex; one of the
// two is enough.
bool HasJoints(const md::GLTFRenderBatch& primitive) {
  return !primitive.joints.empty() || primitive.FindElement(kAttributeJoints) != nullptr;
}

// The index format of the batch: one unsigned 32-bit value when the model's
// indexes are 32-bit; 0 without indexes.
uint32_t IndexFormat(const md::GLTFResource& resource, const md::GLTFRenderBatch& primitive) {
  if (primitive.index_count == 0) return 0;
  // Only the 32-bit case has a value of its own. Callers compare against it to skip such batches
  // on low-class devices, so 0 covers both a 16-bit model and one drawn without indexes.
  return resource.GetIndexSize() == md::kGltfIndexSize32 ? kIndexFormatUint32 : 0;
}

// The fallback serves elements the primitive lacks. BindGeometry feeds those a constant, yet the
// vertex layout still has to name a format for them.
uint32_t FormatOf(const md::GLTFRenderBatch& primitive, uint32_t semantic, uint32_t fallback) {
  const md::GLTFVertexElement* element = primitive.FindElement(semantic);
  return element != nullptr ? element->format : fallback;
}

// The streams of a skinned primitive: position, normal, tangent, both
// texture coordinates, weights and joints.
constexpr uint32_t kSkinnedStreamCount = 7;
// The order is a contract: SkinnedFormats, the name and usage arrays of the PBR and toon layouts,
// and BindGeometry all match entries by index. Moving one entry means moving it in all of them.
const uint32_t kSkinnedStreams[kSkinnedStreamCount] = {
    kPosition, kNormal, kAttributeTangent, kTexcoord0, kAttributeTexcoord1, kAttributeWeights, kAttributeJoints};

// The formats of those streams in the primitive, each with its default
// (the second texture coordinate defaults to the first's format).
void SkinnedFormats(const md::GLTFRenderBatch& primitive, uint32_t formats[kSkinnedStreamCount]) {
  // Where the second set is missing, BindGeometry binds the first set's data to its stream, so the
  // two elements must then agree in format.
  const uint32_t texcoord = FormatOf(primitive, kTexcoord0, md::kGltfFormatFloat2);
  const uint32_t all[kSkinnedStreamCount] = {
      FormatOf(primitive, kPosition, md::kGltfFormatFloat3), FormatOf(primitive, kNormal, md::kGltfFormatFloat3),
      FormatOf(primitive, kAttributeTangent, kFormatFloat4), texcoord,
      FormatOf(primitive, kAttributeTexcoord1, texcoord),    FormatOf(primitive, kAttributeWeights, kFormatFloat4),
      FormatOf(primitive, kAttributeJoints, kFormatFloat4)};
  // Copies 7 x 4 = 28 bytes. The size comes from the local array because the array parameter is
  // really a pointer, whose sizeof would be that of an address.
  memcpy(formats, all, sizeof all);
}

// The source must hold a whole matrix, as many floats as out.m has; nothing here checks its
// length.
vitrel::Matrix4x4f FromFloats(const float* m) {
  vitrel::Matrix4x4f out;
  memcpy(out.m, m, sizeof out.m);
  return out;
}

// Feeds one value to a whole stream. ClearStream gets the floats' bit patterns rather than
// converted numbers, so 1.0f is passed as 0x3F800000.
void SetConstantStream(vitrel::RenderGeometry* geometry, const float value[4], uint8_t stream) {
  uint32_t words[4];
  memcpy(words, value, sizeof words);
  geometry->Streams().ClearStream(words, stream);
}

}  // namespace

// Without a render system the answer is false, which sends callers down the full path.
bool IsLowClassDevice(const vitrel::RenderSystem* render_system) {
  if (render_system == nullptr) return false;
  const int32_t version = static_cast<int32_t>(render_system->GetVersion());
  return std::find(std::begin(kLowClassVersions), std::end(kLowClassVersions), version) != std::end(kLowClassVersions);
}

namespace {

// The pipeline the half-resolution frames go to: the one rendering (when
// laid out from the render side), else the view's main pipeline, else its
// default one. The layout runs on the logic thread, where no pipeline is
// rendering.
vitrel::RenderPipelineBase* HalfResolutionRegistry(vitrel::Framework* framework) {
  // Null is a possible result here and further down; the caller hands it to the half-resolution
  // pass as it is.
  if (framework == nullptr) return nullptr;
  if (vitrel::RenderPipelineBase* current = framework->GetCurrentPipeline()) return current;
  vitrel::RenderView* view = framework->GetRenderView();
  if (view == nullptr) return nullptr;
  return view->GetMainPipeline() != nullptr ? view->GetMainPipeline() : view->GetRenderQueueSet();
}

}  // namespace

// --- the default effect -----------------------------------------------------------------

ModelGLTFRenderEffect::ModelGLTFRenderEffect() {
  // Seeds the cache with float formats. No layout object exists yet, so the first UpdateLayout
  // call creates one whether or not the batch's formats match these.
  const uint32_t full[] = {md::kGltfFormatFloat3, md::kGltfFormatFloat3, md::kGltfFormatFloat2,
                           md::kGltfFormatFloat2, kFormatFloat4,         kFormatFloat4};
  memcpy(full_layout_.formats, full, sizeof full);
  full_layout_.count = 6;
  // One element fewer than the full layout: the low one has no second texture coordinate.
  const uint32_t low[] = {md::kGltfFormatFloat3, md::kGltfFormatFloat3, md::kGltfFormatFloat2, kFormatFloat4,
                          kFormatFloat4};
  memcpy(low_layout_.formats, low, sizeof low);
  low_layout_.count = 5;
}

ModelGLTFRenderEffect::~ModelGLTFRenderEffect() {
  // The pass was given this object as its owner, so it is unregistered before the object goes
  // away.
  if (half_pass_) half_pass_->Unregister();
}

// Lays out one frame of the entity. The steps share override_, so their order matters: each
// depth-only run leaves its settings behind, and the colour traversals after it depend on them
// being cleared.
void ModelGLTFRenderEffect::Layout(vitrel::LayoutParameter* parameter, GLTFEntity* entity) {
  if (parameter == nullptr || entity == nullptr) return;
  // Every batch of the frame is laid out against this model.
  vitrel::SmartPtr<vitrel::GraphicsResource> held = entity->GetResource();
  // The smart pointer above keeps the resource alive for the whole call, while the traversals work
  // with this raw pointer. A resource that is not ready yet draws nothing this time.
  auto* resource = dynamic_cast<md::GLTFResource*>(held.Get());
  if (resource == nullptr || resource->GetState() != kModelResourceReady) return;
  vitrel::RenderSystem* render_system = parameter->GetRenderSystem();
  // Has to come before any traversal, since FillCommon and the PBR and toon texture lists put the
  // white texture wherever a batch has none.
  PrepareWhiteTexture(parameter);
  // Starts from defaults so that no depth, blend or alpha setting of the previous call carries
  // over.
  override_ = ModelOverrideDesc();
  const ModelRenderParam& param = entity->GetRenderParam();

  if (param.override_pass) RunOverridePass(parameter, entity, resource, vitrel::kCompareGreater);

  // Names are copied from the half-resolution step to the end of the main
  // pass.
  override_.name_copy = true;
  // An existing pass is only disabled, not destroyed, so it can be switched on again later without
  // being built anew.
  if (IsLowClassDevice(render_system) || !UsesHalfResolutionPass()) {
    if (half_pass_) half_pass_->SetEnabled(false);
  } else {
    // Built on first use. Owner and preparation are set once here, while enabling, recording and
    // compositing are repeated on each call that uses the pass.
    if (!half_pass_) {
      half_pass_ = vitrel::MakeSmart<ModelHalfResolutionPass>(kHalfResolutionPassValue,
                                                              HalfResolutionRegistry(parameter->GetFramework()));
      half_pass_->SetOwner(this);
      PrepareHalfResolutionPass(half_pass_.Get());
    }
    half_pass_->SetEnabled(true);
    half_pass_->Record(parameter, entity);
    half_pass_->Composite(parameter);
  }

  // A translucent entity gets its depth laid out before its colour draws. Full opacity skips this
  // extra traversal.
  if (entity->GetOpacity() < 1.0f) RunOverridePass(parameter, entity, resource, vitrel::kCompareLess);

  // RunOverridePass leaves both flags on. If they stayed set, the main traversal would take the
  // override's states with colour writes masked, and the depth-only offset.
  override_.active = false;
  override_.depth_only = false;
  Traverse(parameter, entity, resource, false);
  override_.name_copy = false;

  // The outline round rewrites depth in two steps. With the compare set to always, each pixel ends
  // up with the depth of the last triangle drawn there; the less-or-equal run over the same
  // geometry then brings it down to the smallest depth. The colour traversal follows, with its
  // alpha scaled.
  if (param.outline_pass) {
    RunOverridePass(parameter, entity, resource, vitrel::kCompareAlways);
    RunOverridePass(parameter, entity, resource, vitrel::kCompareLessEqual);
    override_.active = false;
    override_.depth_only = false;
    // FillCommon multiplies this into the batch's alpha: 0.8 with a factor of 0.5 gives 0.4. A
    // factor away from 1 also turns blending on.
    override_.alpha_factor = param.outline_alpha;
    Traverse(parameter, entity, resource, false);
    // Put back at once, so that batches laid out through LayoutIntoPass after this call are not
    // dimmed.
    override_.alpha_factor = 1.0f;
  }
}

// Runs an ordinary traversal with its output redirected: while recording_ is set, Queue gives the
// effects to the pass instead of the frame. The override settings are used as they stand at the
// time of the call.
void ModelGLTFRenderEffect::LayoutIntoPass(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                           ModelHalfResolutionPass* pass) {
  vitrel::SmartPtr<vitrel::GraphicsResource> held = entity != nullptr ? entity->GetResource() : nullptr;
  // A null entity leaves the pointer above empty, the cast then yields null, and the check below
  // returns before the entity is used.
  auto* resource = dynamic_cast<md::GLTFResource*>(held.Get());
  if (parameter == nullptr || resource == nullptr || resource->GetState() != kModelResourceReady) return;
  // The former target is put back afterwards rather than cleared, so a call made during another
  // recording does not end that one.
  ModelHalfResolutionPass* outer = recording_;
  recording_ = pass;
  Traverse(parameter, entity, resource, false);
  recording_ = outer;
}

// Lays out the whole model for depth alone, with the given comparison. The caller has to clear
// active and depth_only afterwards if colour draws follow.
void ModelGLTFRenderEffect::RunOverridePass(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                            md::GLTFResource* resource, uint32_t depth_compare) {
  override_.active = true;
  // Separate from active: active selects the override's states, while this flag makes FillCommon
  // apply kDepthOnlyOffset.
  override_.depth_only = true;
  override_.depth_stencil = vitrel::DepthStencilDesc();
  override_.depth_stencil.depth_test = 1;
  override_.depth_stencil.depth_write = 1;
  override_.depth_stencil.depth_compare = depth_compare;
  // Blending off; a depth-only pass writes no colour.
  override_.blend = vitrel::BlendDesc();
  override_.blend.write_red = override_.blend.write_green = override_.blend.write_blue = override_.blend.write_alpha =
      0;
  Traverse(parameter, entity, resource, true);
}

void ModelGLTFRenderEffect::Traverse(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                                     bool for_pass) {
  const std::vector<vitrel::SmartPtr<SceneBatchInfo>>& groups = entity->GetSceneBatches();
  // Two rounds over all groups, opaque lists first. With groups A and B the order is A opaque, B
  // opaque, A blend, B blend, so no blended batch is laid out ahead of an opaque one from a later
  // group.
  for (int list = 0; list < 2; ++list) {
    for (const vitrel::SmartPtr<SceneBatchInfo>& group : groups) {
      if (!AcceptScene(*group, *entity)) continue;
      for (const SceneBatch& batch : list == 0 ? group->opaque : group->blend) {
        if (for_pass) {
          LayoutModelBatchForPass(parameter, entity, resource, batch);
        } else {
          LayoutModelBatch(parameter, entity, resource, batch);
        }
      }
    }
  }
}

// An empty list of visible scenes means no filter, not that everything is hidden. Otherwise the
// group's name must match an entry exactly.
bool ModelGLTFRenderEffect::AcceptScene(const SceneBatchInfo& group, const GLTFEntity& entity) const {
  const std::vector<std::string>& visible = entity.GetVisibleScenes();
  return visible.empty() || std::find(visible.begin(), visible.end(), group.scene_name) != visible.end();
}

// Picks how BindGeometry feeds the vertex streams and whether FillCommon uploads a joint palette.
// The tests run from the strongest restriction down, and whatever fails the skinning conditions
// falls back to unskinned instead of being dropped.
int32_t ModelGLTFRenderEffect::SelectLayoutVariant(const md::GLTFResource& resource, const md::GLTFRenderBatch& batch,
                                                   const vitrel::RenderSystem* render_system) const {
  const uint32_t mask = resource.GetVertexSemantics();
  // Attribute keys double as bits of the mask. This test comes first, so a mesh without the first
  // texture coordinate set is not skinned either, even when it has joints.
  if ((mask & kTexcoord0) == 0) return kLayoutVariantUntextured;
  const uint32_t joints = JointListBytes(resource, batch);
  if (joints == 0) return kLayoutVariantUnskinned;
  const uint32_t limit = IsLowClassDevice(render_system) ? kLowClassJointListLimit : kJointListLimit;
  // A joint list over the limit is not cut short: the batch is drawn without skinning, under a
  // single identity matrix.
  if (joints <= limit && HasJoints(batch) && (mask & kNormal) != 0) return kLayoutVariantSkinned;
  return kLayoutVariantUnskinned;
}

// Creates the shared white texture once. The members are assigned only after every step has
// succeeded, so a failure leaves them empty and the next Layout tries again.
void ModelGLTFRenderEffect::PrepareWhiteTexture(vitrel::LayoutParameter* parameter) {
  if (white_texture_ || parameter == nullptr) return;
  vitrel::RenderSystem* render_system = parameter->GetRenderSystem();
  vitrel::Framework* framework = parameter->GetFramework();
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (render_system == nullptr || queue == nullptr) return;
  // The render system's empty texture makes no GPU call; the queue's render
  // thread uploads the pixel.
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(render_system->CreateTexture());
  if (!texture) return;
  vitrel::ImageData image;
  image.width = kWhiteTextureSize;
  image.height = kWhiteTextureSize;
  image.format = vitrel::kPixelFormatRGBA8;
  uint32_t pixel = kWhitePixel;
  image.data.Attach(&pixel, sizeof pixel);
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>(0);
  // The conditions run in order and stop at the first failure, so the resource is committed to the
  // queue only once it is initialized and has its sampler preset.
  if (!resource->Initialize(texture.Get(), image, false, kWhiteTextureTraceId, vitrel::GPU_RES_TEXTURE) ||
      !resource->SetSamplerPreset(kWhiteTextureSamplerPreset) || !queue->Commit(resource.Get(), true)) {
    return;
  }
  white_resource_ = resource;
  white_texture_ = texture;
}

// The hook for colour traversals; the PBR and toon effects replace it with their own layouts.
void ModelGLTFRenderEffect::LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                             md::GLTFResource* resource, const SceneBatch& batch) {
  LayoutFullOrLow(parameter, entity, resource, batch);
}

// The hook for depth-only traversals. The PBR and toon code below does not define its own, so
// those runs use the default vertex layouts there too.
void ModelGLTFRenderEffect::LayoutModelBatchForPass(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                                    md::GLTFResource* resource, const SceneBatch& batch) {
  LayoutFullOrLow(parameter, entity, resource, batch);
}

// The default layout has nothing to add and does not call this; the PBR layout calls it after the
// common values are filled.
void ModelGLTFRenderEffect::BindExtraParameters(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                                                GLTFEntity* entity) {
  (void)effect;
  (void)parameter;
  (void)entity;
}

// Lays out one batch with the default look, choosing between a reduced layout for low-class
// devices and the full one. Both branches follow the same course: formats, cached vertex layout,
// streams, then the order token and the queue.
void ModelGLTFRenderEffect::LayoutFullOrLow(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                            md::GLTFResource* resource, const SceneBatch& batch) {
  const md::GLTFRenderBatch* primitive = PrimitiveOf(*resource, batch);
  if (primitive == nullptr) return;
  vitrel::RenderSystem* render_system = parameter->GetRenderSystem();
  const bool low = IsLowClassDevice(render_system);
  // Low-class devices leave out batches with 32-bit indexes altogether. Testing before the acquire
  // keeps a skipped batch from taking an effect from the entity.
  if ((low && IndexFormat(*resource, *primitive) == kIndexFormatUint32) || !primitive->visible) return;
  BatchSetup setup;
  setup.variant = SelectLayoutVariant(*resource, *primitive, render_system);
  vitrel::SmartPtr<PooledModelRenderEffect> effect =
      entity->AcquireRenderEffect(low ? kRenderEffectAnim : kRenderEffectUnlit);
  if (!effect) return;
  effect->PrepareTechnique(render_system);
  FillCommon(effect.Get(), parameter, entity, resource, batch, setup);
  // The full layout's unlit family draws in the light pass's unlit variant,
  // which binds the camera and scene blocks its stages read.
  if (!low) effect->SetFlagWord(effect->GetFlagWord() | vitrel::kRendererLit | vitrel::kRendererUnlitPass);

  const uint32_t position = FormatOf(*primitive, kPosition, md::kGltfFormatFloat3);
  const uint32_t normal = FormatOf(*primitive, kNormal, md::kGltfFormatFloat3);
  const uint32_t texcoord = FormatOf(*primitive, kTexcoord0, md::kGltfFormatFloat2);
  // A missing second set takes the first one's format because BindGeometry binds the first one's
  // data in its place.
  const uint32_t texcoord1 = FormatOf(*primitive, kAttributeTexcoord1, texcoord);
  const uint32_t weights = FormatOf(*primitive, kAttributeWeights, kFormatFloat4);
  const uint32_t joints = FormatOf(*primitive, kAttributeJoints, kFormatFloat4);
  if (low) {
    // Names, usages, formats and streams of this branch are parallel arrays: entry i of each
    // describes stream i.
    static const char* const kNames[] = {"position", "normal", "texcoord", "boneweight", "boneindex"};
    static const int32_t kUsages[] = {0, 1, 3, 3, 3};
    const uint32_t formats[] = {md::kGltfFormatFloat3, normal, texcoord, weights, joints};
    // The last argument leaves no format out of the layout's name: the element index stays below
    // kMaxElements and so cannot equal it.
    UpdateLayout(&low_layout_, render_system, "GLTF_SKELETON_LOW_LAYOUT_QUANT", kNames, kUsages, formats, 5,
                 CachedVertexLayout::kMaxElements);
    static const uint32_t kStreams[] = {kPosition, kNormal, kTexcoord0, kAttributeWeights, kAttributeJoints};
    BindGeometry(effect.Get(), *resource, *primitive, setup.variant, kStreams, 5);
    effect->GetStateDescr().SetVertexLayout(low_layout_.layout.Get());
  } else {
    static const char* const kNames[] = {"vertex_attrib",  "m_normal",     "m_a_texcoord_0",
                                         "m_a_texcoord_1", "m_boneweight", "m_boneindex"};
    // The usage of -1 becomes 0xFFFFFFFF when UpdateLayout casts it to unsigned.
    static const int32_t kUsages[] = {-1, 1, 3, 3, 3, 3};
    const uint32_t formats[] = {position, normal, texcoord, texcoord1, weights, joints};
    // Index 3, the second texture coordinate, is left out of the layout's name, though its format
    // still takes part in the cache comparison.
    UpdateLayout(&full_layout_, render_system, "GLTF_SKELETON_LAYOUT_QUANT", kNames, kUsages, formats, 6, 3);
    static const uint32_t kStreams[] = {kPosition,           kNormal,           kTexcoord0,
                                        kAttributeTexcoord1, kAttributeWeights, kAttributeJoints};
    BindGeometry(effect.Get(), *resource, *primitive, setup.variant, kStreams, 6);
    effect->GetStateDescr().SetVertexLayout(full_layout_.layout.Get());
  }
  vitrel::CommandToken token;
  token.order = low ? kDrawOrderLowLayout : kDrawOrderFullLayout;
  effect->SetCommandToken(token);
  Queue(parameter, effect.Get());
}

// Decides the winding from two flips that cancel each other. An identity world with a right-handed
// camera gives true; a mirrored world or a left-handed camera alone gives false; both together
// give true again. A missing camera counts as right-handed.
bool FrontFacesCounterClockwise(const vitrel::Matrix4x4f& world, const vitrel::Camera* camera) {
  const float* m = world.m;
  // Determinant of the matrix's upper 3x3 part; a negative value means mirroring. Scaling x by -1
  // gives -1 x (1 x 1 - 0) = -1. A transposed matrix has the same determinant, so rows and columns
  // need not be told apart. A value of 0 counts as not mirrored.
  const float det =
      m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) + m[8] * (m[1] * m[6] - m[2] * m[5]);
  const bool left_handed = camera != nullptr && camera->GetMode() == vitrel::Camera::kModeLeftHanded;
  return (det < 0.0f) == left_handed;
}

// Fills what all looks share: matrices, palette, material values, UV values, render states and the
// first two part textures. The camera may be null, but parameter, entity and resource may not, and
// the batch's index must already have been checked.
void ModelGLTFRenderEffect::FillCommon(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                                       GLTFEntity* entity, md::GLTFResource* resource, const SceneBatch& batch,
                                       const BatchSetup& setup) {
  const md::GLTFRenderBatch& primitive = resource->GetBatches()[batch.primitive];
  ModelEffectParams* params = effect->GetParams();

  // Matrices: model x node, then the camera's view-projection.
  vitrel::Matrix4x4f world;
  vitrel::Matrix4x4f::Multiply(world, FromFloats(primitive.world_matrix), entity->ModelMatrix(parameter->GetCamera()));
  // Without a camera this stays the identity, and the combined matrix equals the world matrix.
  vitrel::Matrix4x4f view_projection = vitrel::Matrix4x4f::Identity();
  if (parameter->GetCamera() != nullptr) view_projection = parameter->GetCamera()->GetViewProjMatrix();
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, world, view_projection);
  memcpy(params->world_matrix, world.m, sizeof params->world_matrix);
  memcpy(params->mvp_matrix, mvp.m, sizeof params->mvp_matrix);
  memcpy(params->view_projection, view_projection.m, sizeof params->view_projection);

  // Joint palette.
  // The animated pose's matrices, else the rest pose's.
  const std::vector<float>& matrices =
      batch.joint_matrices.empty() ? primitive.rest_joint_matrices : batch.joint_matrices;
  // The integer division ignores an incomplete matrix at the end of the list.
  const size_t joints = matrices.size() / kMatrixFloats;
  // Matrices beyond the palette's capacity are dropped. Any other case gets one identity entry,
  // which matches the constant streams of an unskinned draw: joint 0 at full weight.
  if (setup.variant == kLayoutVariantSkinned && joints > 0) {
    const size_t count = std::min(joints, kBonePaletteMatrices);
    memcpy(params->palette, matrices.data(), count * kMatrixFloats * sizeof(float));
    params->palette_count = static_cast<uint32_t>(count);
  } else {
    maco::SetIdentityMatrix(params->palette[0]);
    params->palette_count = 1;
  }

  // Material values.
  memcpy(params->base_color, batch.material.base_color, sizeof params->base_color);
  memcpy(params->emissive, batch.material.emissive, sizeof params->emissive);
  params->alpha_mode = batch.material.alpha_mode;
  params->metallic = primitive.metallic;
  params->roughness = primitive.roughness;
  memcpy(params->texture_transform, primitive.texture_transform, sizeof params->texture_transform);
  const float entity_alpha = entity->GetOpacity();
  float alpha = batch.material.base_color[3];
  // The PBR and toon looks multiply, the default look replaces. With a base alpha of 0.8 and a
  // part alpha of 0.5, the former give 0.4 and the latter 0.5. A part alpha wins over the entity's
  // opacity in both, so the two are not combined.
  if (setup.pbr_alpha) {
    if (batch.has_part_alpha) {
      alpha *= batch.part_alpha;
    } else if (entity_alpha < 1.0f) {
      alpha *= entity_alpha;
    }
  } else if (batch.has_part_alpha) {
    alpha = batch.part_alpha;
  } else if (entity_alpha < 1.0f) {
    alpha = entity_alpha;
  }
  alpha *= override_.alpha_factor;
  params->alpha = alpha;
  params->alpha_cutoff = 0.01f;
  memset(params->zero_vector, 0, sizeof params->zero_vector);
  // Non-zero only in depth-only runs, so depth laid down there differs slightly from that of the
  // colour draws.
  params->depth_offset = override_.depth_only ? kDepthOnlyOffset : 0.0f;

  // UV values: the mesh's own for a UV-animated entity, else coordinates
  // as stored (offset 0, scale 1) and no custom light texture.
  MeshUvParams uv;
  if (!entity->HasUvAnimation() || !entity->GetMeshUvParams(parameter, primitive.mesh_name, &uv)) {
    // Goes back to defaults whatever a failed lookup may have written, before the scales are set
    // to 1.
    uv = MeshUvParams();
    uv.vectors[0][2] = uv.vectors[0][3] = 1.0f;
    uv.vectors[3][2] = uv.vectors[3][3] = 1.0f;
  }
  memcpy(params->uv_vectors, uv.vectors, sizeof params->uv_vectors);
  params->uv_texture_set = uv.texture != nullptr ? uv.texture_set : 0;
  if (uv.texture != nullptr) {
    memcpy(params->uv_transform, uv.texture_factor, sizeof params->uv_transform);
  } else {
    memset(params->uv_transform, 0, sizeof params->uv_transform);
  }

  // Render states.
  // Back faces are culled, except for a double-sided material outside the
  // override (which keeps the culling). glTF front faces wind
  // counter-clockwise in the model's right-handed frame; a left-handed
  // camera or a mirroring world matrix turns them clockwise on screen.
  vitrel::RasterizerDesc rasterizer;
  // The override test comes first, so depth-only draws cull a double-sided material like any
  // other.
  rasterizer.cull_mode = !override_.active && batch.material.double_sided ? kBatchCullNone : kBatchCullMode;
  rasterizer.front_face =
      FrontFacesCounterClockwise(world, parameter->GetCamera()) ? kBatchFrontCounterClockwise : kBatchFrontClockwise;
  vitrel::RenderStateDescr& state = effect->GetStateDescr();
  // An override replaces the entity's blend and depth states completely. Otherwise the entity's
  // states are used, and blending may be switched on for this batch.
  if (override_.active) {
    state.SetBlendDesc(override_.blend);
    state.SetDepthStencilDesc(override_.depth_stencil);
  } else {
    vitrel::BlendDesc blend = entity->GetBlendDesc();
    // Blending is only ever added here. An alpha of 0.4 enables it even when the entity has it
    // off, while an entity that has it on keeps it on for an opaque batch. A blend-mode material
    // alone does not enable it.
    if (fabsf(alpha - 1.0f) > kAlphaTolerance || fabsf(override_.alpha_factor - 1.0f) > kAlphaTolerance ||
        (batch.material.alpha_mode == md::kGltfAlphaBlend && blend.enable != 0)) {
      blend.enable = 1;
    }
    state.SetBlendDesc(blend);
    state.SetDepthStencilDesc(entity->GetDepthStencilDesc());
  }
  state.SetRasterizerDesc(rasterizer);
  // Read back from the stored state, so the flag agrees with whichever branch set it.
  effect->SetBlended(state.GetBlendDesc().enable != 0);
  if (override_.name_copy) effect->SetName(entity->GetUrl());

  // Textures of draw part 0: base colour and the UV texture.
  vitrel::Texture* base = BatchTexture(primitive, batch, kMaterialTextureBaseColor);
  const bool untextured = setup.variant == kLayoutVariantUntextured;
  // An untextured draw has constant texture coordinates, so it takes the white texture even when
  // the material brings a base colour texture.
  if (base == nullptr || untextured) base = white_texture_.Get();
  part_textures_[0] = base;
  part_textures_[1] = uv.texture != nullptr && !untextured ? uv.texture : white_texture_.Get();
  // The PBR and toon layouts rearrange this list afterwards; the count has to follow the entries,
  // since BindGeometry passes on just that many.
  part_texture_count_ = 2;
}

// Rebuilds the texture list in the order normal, emissive, occlusion, base colour,
// metallic-roughness. It must run after FillCommon, whose choice of base colour it reuses, and
// before BindGeometry.
void ModelGLTFRenderEffect::UsePbrTextures(const md::GLTFRenderBatch& primitive, const SceneBatch& batch) {
  vitrel::Texture* white = white_texture_.Get();
  auto slot = [&primitive, &batch, white](size_t which) {
    vitrel::Texture* texture = BatchTexture(primitive, batch, which);
    return texture != nullptr ? texture : white;
  };
  // Saved first because the next line overwrites entry 0. Taking it from the list, not from the
  // batch, keeps FillCommon's white fallback for untextured draws.
  vitrel::Texture* base = part_textures_[0];
  part_textures_[0] = slot(kMaterialTextureNormal);
  part_textures_[1] = slot(kMaterialTextureEmissive);
  part_textures_[2] = slot(kMaterialTextureOcclusion);
  part_textures_[3] = base;
  part_textures_[4] = slot(kMaterialTextureMetallicRoughness);
  part_texture_count_ = 5;
}

// Keeps the base colour in entry 0, replaces the UV texture in entry 1 by the normal map and adds
// the emissive map. Like the PBR list, it belongs between FillCommon and BindGeometry.
void ModelGLTFRenderEffect::UseToonTextures(const md::GLTFRenderBatch& primitive, const SceneBatch& batch) {
  vitrel::Texture* white = white_texture_.Get();
  vitrel::Texture* normal = BatchTexture(primitive, batch, kMaterialTextureNormal);
  vitrel::Texture* emissive = BatchTexture(primitive, batch, kMaterialTextureEmissive);
  part_textures_[1] = normal != nullptr ? normal : white;
  part_textures_[2] = emissive != nullptr ? emissive : white;
  part_texture_count_ = 3;
}

// Keeps one vertex layout per cache and rebuilds it when the element count or a format changes.
// Batches that alternate between two format sets therefore cause a rebuild each time. The count
// must not exceed kMaxElements, the size of the arrays here.
void ModelGLTFRenderEffect::UpdateLayout(CachedVertexLayout* cache, vitrel::RenderSystem* render_system,
                                         const char* name, const char* const* element_names, const int32_t* usages,
                                         const uint32_t* formats, size_t count, size_t skip_index) {
  // The count is compared first, so the format comparison covers entries that both sides have set.
  if (cache->count != count || memcmp(cache->formats, formats, count * sizeof(uint32_t)) != 0) {
    memcpy(cache->formats, formats, count * sizeof(uint32_t));
    cache->count = count;
    cache->layout = nullptr;
  }
  // Also the way back in after a failed creation: the formats then match, but the layout is still
  // empty, so creation is tried again.
  if (cache->layout || render_system == nullptr) return;
  vitrel::VertexInputElement elements[CachedVertexLayout::kMaxElements];
  std::string full_name = name;
  for (size_t i = 0; i < count; ++i) {
    elements[i].name = element_names[i];
    elements[i].semantic = static_cast<uint32_t>(usages[i]);
    elements[i].format = formats[i];
    // Each element reads from a stream of its own at offset 0. BindGeometry relies on this: it
    // sets stream i for element i and puts the real offsets on the stream.
    elements[i].stream = static_cast<uint32_t>(i);
    elements[i].offset = 0;
    // Formats are appended as plain decimals. If six formats were 6, 6, 4, 4, 2, 2 and the skipped
    // index 3, the name would end in 66422.
    if (i != skip_index) full_name += std::to_string(formats[i]);
  }
  cache->layout = vitrel::SmartPtr<vitrel::VertexLayout>::Adopt(
      render_system->CreateVertexLayout(elements, static_cast<uint32_t>(count)));
  if (cache->layout) cache->layout->SetName(full_name);
  // Counts attempts, including those that gave no layout.
  ++cache->builds;
}

// Connects the primitive's buffers to the effect's geometry, one stream per listed attribute. A
// stream gets vertex data or a constant, so that every element of the layout has a source. The
// list must have the same order and length as the layout given to UpdateLayout.
void ModelGLTFRenderEffect::BindGeometry(PooledModelRenderEffect* effect, const md::GLTFResource& resource,
                                         const md::GLTFRenderBatch& primitive, int32_t variant,
                                         const uint32_t* semantics, size_t stream_count) {
  vitrel::RenderCommand* command = effect->GetRenderCommand();
  if (command == nullptr) return;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->Streams().Resize(static_cast<uint8_t>(stream_count));
  for (size_t i = 0; i < stream_count; ++i) {
    const auto stream = static_cast<uint8_t>(i);
    uint32_t semantic = semantics[i];
    // The second texture set falls back to the first.
    if (semantic == kAttributeTexcoord1 && primitive.FindElement(semantic) == nullptr) semantic = kTexcoord0;
    // Worked out after the swap above, so a second texture set standing in for the first follows
    // the first one's rules. Normals are grouped with joints and weights: outside the skinned
    // variant all three are constant.
    const bool skinned_stream = semantic == kNormal || semantic == kAttributeWeights || semantic == kAttributeJoints;
    const bool texcoord_stream = semantic == kTexcoord0;
    vitrel::VertexBuffer* buffer = primitive.vertex_buffer.Get();
    // Joints and weights lie apart in the model's vertex buffer (four
    // floats a vertex), and so do the tangents.
    if (buffer != nullptr && primitive.has_skin_streams && variant == kLayoutVariantSkinned &&
        (semantic == kAttributeJoints || semantic == kAttributeWeights)) {
      const uint32_t offset = semantic == kAttributeJoints ? primitive.joint_offset : primitive.weight_offset;
      // The stride is 16 because these blocks hold four packed floats a vertex, apart from the
      // interleaved data.
      geometry->Streams().SetStream(buffer, kSkinStreamStride, offset, stream);
      continue;
    }
    if (semantic == kAttributeTangent) {
      const std::vector<md::GLTFTangents>& tangents = resource.GetTangents();
      // A negative index means the primitive has no tangents. That case, an index past the list
      // and a missing buffer all lead to a zero stream.
      if (buffer != nullptr && primitive.tangents >= 0 && static_cast<size_t>(primitive.tangents) < tangents.size()) {
        geometry->Streams().SetStream(buffer, md::kGltfTangentStride,
                                      tangents[static_cast<size_t>(primitive.tangents)].offset, stream);
      } else {
        SetConstantStream(geometry, kZeroValue, stream);
      }
      continue;
    }
    const md::GLTFVertexElement* element = primitive.FindElement(semantic);
    // The later tests force a constant even though the data exists, so the stream agrees with the
    // variant chosen for the batch.
    const bool constant = element == nullptr || buffer == nullptr ||
                          (skinned_stream && variant != kLayoutVariantSkinned) ||
                          (texcoord_stream && variant == kLayoutVariantUntextured);
    if (!constant) {
      // The element's offset is relative to one vertex. With the primitive's vertices starting at
      // byte 1200 and a normal 12 bytes into each, the stream starts at 1212.
      geometry->Streams().SetStream(buffer, primitive.stride, primitive.vertex_offset + element->offset, stream);
    } else {
      // Weights get the unit value instead of zero, because all-zero weights would cancel the
      // vertex's whole palette sum.
      SetConstantStream(geometry, semantic == kAttributeWeights ? kUnitWeight : kZeroValue, stream);
    }
  }
  geometry->SetPartCount(1);
  // Ranges are counted in triangles, so 36 indexes make 12, and leftover indexes or vertices that
  // do not fill a triangle are ignored. A primitive without an index buffer is drawn straight from
  // its vertices.
  if (primitive.index_count > 0 && primitive.index_buffer) {
    geometry->Indices().SetIndexBuffer(primitive.index_buffer.Get());
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, primitive.first_index, primitive.index_count / 3, 0);
  } else {
    geometry->SetArrayRange(vitrel::kPrimitiveTriangles, 0, primitive.vertex_count / 3, 0);
  }
  // Takes the list as it stands now, which is why the textures have to be settled before this
  // method is called.
  geometry->SetPartTextures(part_textures_, part_texture_count_, 0);
}

// The single exit of the default, PBR and toon layouts, so setting recording_ redirects them all.
void ModelGLTFRenderEffect::Queue(vitrel::LayoutParameter* parameter, PooledModelRenderEffect* effect) {
  if (recording_ != nullptr) {
    recording_->Queue(effect);
  } else {
    parameter->AddRenderer(effect);
  }
}

// --- PBR ------------------------------------------------------------------------------

ModelGLTFPbrRenderEffect::ModelGLTFPbrRenderEffect(int32_t kind) : kind_(kind) {
  const uint32_t pbr[] = {md::kGltfFormatFloat3, md::kGltfFormatFloat3, kFormatFloat4, md::kGltfFormatFloat2,
                          md::kGltfFormatFloat2, kFormatFloat4,         kFormatFloat4};
  memcpy(pbr_layout_.formats, pbr, sizeof pbr);
  pbr_layout_.count = 7;
}

ModelGLTFPbrRenderEffect::~ModelGLTFPbrRenderEffect() = default;

// Differs from the default choice in two ways: normals are not required for skinning, and the
// joint limit is the same on every device.
int32_t ModelGLTFPbrRenderEffect::SelectLayoutVariant(const md::GLTFResource& resource,
                                                      const md::GLTFRenderBatch& batch,
                                                      const vitrel::RenderSystem* render_system) const {
  (void)render_system;
  if ((resource.GetVertexSemantics() & kTexcoord0) == 0) return kLayoutVariantUntextured;
  if (!HasJoints(batch)) return kLayoutVariantUnskinned;
  const uint32_t joints = JointListBytes(resource, batch);
  return joints == 0 || joints > kJointListLimit ? kLayoutVariantUnskinned : kLayoutVariantSkinned;
}

// Lays out one batch with the PBR technique, or passes it to the default layout when the material
// or the device calls for that.
void ModelGLTFPbrRenderEffect::LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                                md::GLTFResource* resource, const SceneBatch& batch) {
  const md::GLTFRenderBatch* primitive = PrimitiveOf(*resource, batch);
  if (primitive == nullptr) return;
  vitrel::RenderSystem* render_system = parameter->GetRenderSystem();
  if ((IsLowClassDevice(render_system) && IndexFormat(*resource, *primitive) == kIndexFormatUint32) ||
      !primitive->visible) {
    return;
  }
  // An unlit material is laid out by the default layout (the SH kind keeps
  // its own). So is every batch on a low-class device: the PBR families read
  // uniform blocks, which its programs lack (a device of a version the
  // entity does not count as limited reaches this effect).
  if ((batch.material.unlit && kind_ != kPbrVariantSh) || IsLowClassDevice(render_system)) {
    // The qualified call runs the default version directly; an unqualified one would come back to
    // this method.
    ModelGLTFRenderEffect::LayoutModelBatch(parameter, entity, resource, batch);
    return;
  }
  BatchSetup setup;
  setup.variant = SelectLayoutVariant(*resource, *primitive, render_system);
  setup.pbr_alpha = true;
  vitrel::SmartPtr<PooledModelRenderEffect> effect = entity->AcquireRenderEffect(kRenderEffectPbr);
  // The cast relies on the entity returning this effect type for kRenderEffectPbr. A null result
  // stays null through it and is caught below.
  auto* pbr = static_cast<ModelSkeletonPbrRenderEffect*>(effect.Get());
  if (pbr == nullptr) return;
  pbr->SetTechniqueVariant(kind_);
  pbr->PrepareTechnique(render_system);
  FillCommon(pbr, parameter, entity, resource, batch, setup);
  // The PBR families are lit: the light pass draws them through their lit
  // variant, with the camera, scene and image-based-light blocks bound
  // (without the flag a frame submitted the family's key as it stands and
  // drew nothing).
  pbr->SetFlagWord(pbr->GetFlagWord() | vitrel::kRendererLit);
  // Replaces the two textures FillCommon chose, so it cannot be moved ahead of that call.
  UsePbrTextures(*primitive, batch);
  BindExtraParameters(pbr, parameter, entity);

  static const char* const kNames[] = {"vertex_attrib",  "m_a_normal",   "m_a_tangent", "m_a_texcoord_0",
                                       "m_a_texcoord_1", "m_boneweight", "m_boneindex"};
  static const int32_t kUsages[] = {-1, 1, 2, 3, 3, 3, 3};
  uint32_t formats[kSkinnedStreamCount];
  SkinnedFormats(*primitive, formats);
  // Index 4 is the second texture coordinate in this order, left out of the name as in the full
  // layout.
  UpdateLayout(&pbr_layout_, render_system, "GLTF_SKELETON_PBR_LAYOUT_QUANT", kNames, kUsages, formats,
               kSkinnedStreamCount, 4);
  BindGeometry(pbr, *resource, *primitive, setup.variant, kSkinnedStreams, kSkinnedStreamCount);
  pbr->GetStateDescr().SetVertexLayout(pbr_layout_.layout.Get());
  vitrel::CommandToken token;
  token.order = kDrawOrderPbrLayout;
  pbr->SetCommandToken(token);
  Queue(parameter, pbr);
}

// Carries the layout's stencil record over to the effect. There are three outcomes: no record
// leaves only zeroed values, a disabled record adds its flag bits, and an enabled one brings
// values and the stencil test.
void ModelGLTFPbrRenderEffect::BindExtraParameters(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                                                   GLTFEntity* entity) {
  (void)entity;
  ModelEffectParams* params = effect->GetParams();
  // Cleared first, so values from an earlier use of the effect cannot remain when there is no
  // enabled record.
  memset(params->stencil_values, 0, sizeof params->stencil_values);
  const vitrel::LayoutStencilRecord* record = parameter != nullptr ? parameter->GetStencilRecord() : nullptr;
  if (record == nullptr) return;
  // Strips the bits that belong to the record itself before the rest reach the effect.
  const uint32_t flag_bits = record->flags & ~vitrel::LayoutStencilRecord::kOwnFlagBits;
  if (!record->enabled) {
    effect->AddStencilFlagBits(flag_bits);
    return;
  }
  memcpy(params->stencil_values, record->values, sizeof params->stencil_values);
  effect->SetStencilTest(flag_bits, record->reference, record->mask, record->function);
}

namespace {

// The entity's image-based light on the renderer; a model light is listed
// with the view's pipeline first, which uploads its block every frame, and
// brings its environment, in which the radiance map is on (the frame's own
// environment has it off unless the map's style uses one, and the
// techniques then left the light's cube maps unsampled).
void BindImageBasedLight(PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter, GLTFEntity* entity) {
  vitrel::RefCounted* light = entity->GetCurrentSettings().image_based_light.Get();
  vitrel::EnvironmentParam* environment = nullptr;
  // No light, or a light of another type, makes the cast null. The light is then passed on as it
  // is, with no environment.
  if (auto* model_light = dynamic_cast<ModelImageBasedLight*>(light)) {
    model_light->Register(parameter != nullptr ? parameter->GetFramework() : nullptr);
    model_light->SyncEnvironment();
    environment = model_light->GetEnvironment();
  }
  effect->SetIblObject(light);
  effect->SetEnvironmentObject(environment);
  // Set whatever the light is, even when there is none.
  effect->SetFlagWord(effect->GetFlagWord() | kRendererFlagLightObjects);
}

}  // namespace

ModelGLTFPbrShRenderEffect::ModelGLTFPbrShRenderEffect() : ModelGLTFPbrRenderEffect(kPbrVariantSh) {}
ModelGLTFPbrShRenderEffect::~ModelGLTFPbrShRenderEffect() = default;

// Takes the place of the base class's stencil binding; it does not add to it.
void ModelGLTFPbrShRenderEffect::BindExtraParameters(PooledModelRenderEffect* effect,
                                                     vitrel::LayoutParameter* parameter, GLTFEntity* entity) {
  BindImageBasedLight(effect, parameter, entity);
}

ModelGLTFPbrIblRenderEffect::ModelGLTFPbrIblRenderEffect() : ModelGLTFPbrRenderEffect(kPbrVariantIbl) {}
ModelGLTFPbrIblRenderEffect::~ModelGLTFPbrIblRenderEffect() = default;

// Binds the same way as the SH kind; the two effects differ in the kind given to the constructor.
void ModelGLTFPbrIblRenderEffect::BindExtraParameters(PooledModelRenderEffect* effect,
                                                      vitrel::LayoutParameter* parameter, GLTFEntity* entity) {
  BindImageBasedLight(effect, parameter, entity);
}

// --- toon -----------------------------------------------------------------------------

namespace {

// The toon stages' camera and light: the camera's eye and view matrix
// (identity without a camera), and the entity's first light whose type value
// is kToonLightType as the light direction with w kToonLightSet (the default
// light when it has none); the light colour and the shade values keep their
// defaults.
void FillToonValues(ModelEffectParams* params, const vitrel::Camera* camera, const GLTFEntity& entity) {
  memset(params->camera_position, 0, sizeof params->camera_position);
  maco::SetIdentityMatrix(params->view_matrix);
  if (camera != nullptr) {
    const vitrel::Vector3f& eye = camera->GetEyePosition();
    params->camera_position[0] = eye.x;
    params->camera_position[1] = eye.y;
    params->camera_position[2] = eye.z;
    memcpy(params->view_matrix, camera->GetViewMatrix().m, sizeof params->view_matrix);
  }
  memcpy(params->toon_light_direction, kToonLightDirection, sizeof params->toon_light_direction);
  uint32_t count = 0;
  const UniLight* lights = entity.GetUniLights(&count);
  // Bounded by the reported count and by the fixed capacity, whichever is smaller. The first
  // matching light wins.
  for (uint32_t i = 0; i < count && i < kModelUniLightCount; ++i) {
    // The fourth component of the direction holds the light's type.
    const float type = lights[i].direction[3];
    // Rounding makes the match tolerant: 2.4 counts as 2 and 2.6 as 3. Infinities and NaN are
    // ruled out first because lroundf has no defined result for them.
    if (!std::isfinite(type) || lroundf(type) != kToonLightType) continue;
    // Copies x, y and z only. The fourth component still holds a type value in the source, so it
    // is set separately below.
    memcpy(params->toon_light_direction, lights[i].direction, 3 * sizeof(float));
    params->toon_light_direction[3] = kToonLightSet;
    break;
  }
  memcpy(params->toon_light_color, kToonLightColor, sizeof params->toon_light_color);
  memcpy(params->toon_steps, kToonSteps, sizeof params->toon_steps);
  memcpy(params->toon_base_color, kToonBaseColor, sizeof params->toon_base_color);
  memcpy(params->toon_first_shade, kToonFirstShadeColor, sizeof params->toon_first_shade);
  memcpy(params->toon_second_shade, kToonSecondShadeColor, sizeof params->toon_second_shade);
}

}  // namespace

ModelGLTFToonRenderEffect::ModelGLTFToonRenderEffect() {
  const uint32_t toon[] = {md::kGltfFormatFloat3, md::kGltfFormatFloat3, kFormatFloat4, md::kGltfFormatFloat2,
                           md::kGltfFormatFloat2, kFormatFloat4,         kFormatFloat4};
  memcpy(toon_layout_.formats, toon, sizeof toon);
  toon_layout_.count = 7;
}

ModelGLTFToonRenderEffect::~ModelGLTFToonRenderEffect() = default;

// The entity's list of visible scenes has no effect on the toon look: every group is laid out.
bool ModelGLTFToonRenderEffect::AcceptScene(const SceneBatchInfo& group, const GLTFEntity& entity) const {
  (void)group;
  (void)entity;
  return true;
}

// Never picks the untextured variant. A mesh without texture coordinates keeps its base colour
// texture and gets zero coordinates from BindGeometry.
int32_t ModelGLTFToonRenderEffect::SelectLayoutVariant(const md::GLTFResource& resource,
                                                       const md::GLTFRenderBatch& batch,
                                                       const vitrel::RenderSystem* render_system) const {
  (void)render_system;
  const uint32_t joints = JointListBytes(resource, batch);
  if (joints == 0) return kLayoutVariantUnskinned;
  return HasJoints(batch) && joints <= kJointListLimit ? kLayoutVariantSkinned : kLayoutVariantUnskinned;
}

// Lays out one batch with the toon technique. It follows the PBR course, with the camera, light
// and shade values added between the common values and the texture list.
void ModelGLTFToonRenderEffect::LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                                 md::GLTFResource* resource, const SceneBatch& batch) {
  const md::GLTFRenderBatch* primitive = PrimitiveOf(*resource, batch);
  if (primitive == nullptr) return;
  vitrel::RenderSystem* render_system = parameter->GetRenderSystem();
  // There is no fallback to the default layout here: each batch is logged and left out.
  if (IsLowClassDevice(render_system)) {
    MD_LOGI(kToonLogModule, kToonLogTag, "Custom Skeleton not support renderring!");
    return;
  }
  // Low-class devices have already returned, so the 32-bit index test of the other layouts is not
  // needed.
  if (!primitive->visible) return;
  BatchSetup setup;
  setup.variant = SelectLayoutVariant(*resource, *primitive, render_system);
  // Toon shares the multiplying alpha rule of the PBR look.
  setup.pbr_alpha = true;
  vitrel::SmartPtr<PooledModelRenderEffect> effect = entity->AcquireRenderEffect(kRenderEffectToon);
  if (!effect) return;
  effect->PrepareTechnique(render_system);
  FillCommon(effect.Get(), parameter, entity, resource, batch, setup);
  FillToonValues(effect->GetParams(), parameter->GetCamera(), *entity);
  UseToonTextures(*primitive, batch);

  static const char* const kNames[] = {"a_position",   "a_normal",   "a_tangent", "a_texcoord_0",
                                       "a_texcoord_1", "boneweight", "boneindex"};
  static const int32_t kUsages[] = {0, 1, 2, 3, 3, 3, 3};
  uint32_t formats[kSkinnedStreamCount];
  SkinnedFormats(*primitive, formats);
  UpdateLayout(&toon_layout_, render_system, "TOON_SKELETON_TOON_LAYOUT_QUANT", kNames, kUsages, formats,
               kSkinnedStreamCount, 4);
  BindGeometry(effect.Get(), *resource, *primitive, setup.variant, kSkinnedStreams, kSkinnedStreamCount);
  effect->GetStateDescr().SetVertexLayout(toon_layout_.layout.Get());
  vitrel::CommandToken token;
  token.order = kDrawOrderToonLayout;
  effect->SetCommandToken(token);
  Queue(parameter, effect.Get());
}

}  // namespace renderer
