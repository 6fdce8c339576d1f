/*
 * Lays out one glTF entity per call as quantised draw items. LayoutItem checks the entity and its
 * resource, points the parameter's queues at the effect's own, runs the batch effect's layout and
 * then hands the collected items on. For each batch a textured or colour layout is chosen, a
 * renderer is taken from slots matched by order of use, and FinishQuantItem completes and queues
 * it. Reflected batches take the same path, but state_desc_ then sends their items to the
 * reflection pass. The slot cursor, reflects_, recording_ and state_desc_ carry state between
 * these steps, so their order matters.
 */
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
#include "model/gltf_entity_batches.h"
#include "model/gltf_resource.h"
#include "model/model_batch_effects.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_log.h"
#include "render/base/log.h"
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

// Null means either that the parameter carries no layout fields or that its current item is of
// another type, so callers need a single check.
ModelLayoutItem* ModelLayoutItemOf(const vitrel::LayoutParameter* lp) {
  EffectLayoutFields* fields = GetEffectLayoutFields(lp);
  return fields != nullptr ? dynamic_cast<ModelLayoutItem*>(fields->current_item) : nullptr;
}

}  // namespace maco

namespace renderer {

// Shared by the reflection pass and the map part of the effects below.
namespace {

using maco::EffectLayoutFields;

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

// A batch names its primitive by index. With three primitives, indexes 0 to 2 give a pointer and
// index 3 gives null. The pointer leads into the resource's own vector, so it holds only while the
// resource lives and that vector is unchanged.
const md::GLTFRenderBatch* PrimitiveOf(md::GLTFResource* resource, const renderer::SceneBatch& batch) {
  std::vector<md::GLTFRenderBatch>& primitives = resource->GetBatches();
  return batch.primitive < primitives.size() ? &primitives[batch.primitive] : nullptr;
}

// The batch material's texture of `slot` (a custom material's), else the
// model's own texture of the slot; null without either.
vitrel::Texture* BatchTexture(const md::GLTFRenderBatch* primitive, const renderer::SceneBatch& batch, size_t slot) {
  // Custom textures are stored by material slot but the model's own by model slot, which is why
  // the slot is translated for the second lookup only.
  if (vitrel::Texture* custom = batch.material.textures[slot].Get()) return custom;
  return primitive->textures[renderer::ModelSlotOfMaterialSlot(slot)].texture.Get();
}

// A null argument and an object that is not a texture resource both give null. The result is a raw
// pointer, so the resource has to stay referenced while the texture is in use.
vitrel::Texture* ModelTextureOf(vitrel::RefCounted* texture) {
  auto* resource = dynamic_cast<vitrel::TextureResource*>(texture);
  return resource != nullptr ? resource->GetTexture().Get() : nullptr;
}

// Copies the elements in the order they have, without transposing, so `m` must point to a whole
// 4x4 matrix.
vitrel::Matrix4x4f ToMatrix(const float* m) {
  vitrel::Matrix4x4f r;
  memcpy(r.m, m, sizeof r.m);
  return r;
}

// The world box of the resource's bounds under `model`, a matrix in the
// local frame of `camera` (the pipeline culls and sorts by world boxes).
vitrel::AABBox3d ModelBox(const md::GLTFResource* resource, const vitrel::Matrix4x4f& model,
                          const vitrel::Camera* camera) {
  // The transformed corners are relative to the camera's origin, so the origin is added back to
  // reach world coordinates. Without a camera it is zero and the box stays in the frame of
  // `model`.
  const vitrel::Vector3d origin = camera != nullptr ? camera->GetOrigin() : vitrel::Vector3d(0.0, 0.0, 0.0);
  float lo[3];
  float hi[3];
  resource->GetBounds(lo, hi);
  vitrel::AABBox3d box;
  // The bits of `corner` choose the low or high bound per axis: corner 5 (binary 101) takes high
  // x, low y and high z. All eight corners are needed, because after a rotation the extreme point
  // on an axis may come from a different corner than before.
  for (int corner = 0; corner < 8; ++corner) {
    const vitrel::Vector4f p{(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2],
                             1.0f};
    vitrel::Vector4f q;
    vitrel::Matrix4x4f::MultiplyVector4f(q, model, p);
    // The sum is formed in double precision, so small offsets in the camera's frame are not
    // rounded away beside a large origin.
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
// A missing element still gets a usable format, so a vertex layout can be built from it. `present`
// stays false, which tells the binding code to feed a constant instead of reading the batch's
// buffer.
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
  // A stream the geometry does not have is skipped without an error.
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  // The batch's start and the element's offset add up: a batch at 1200 with an element at 12 reads
  // from 1212. Each element uses the same buffer and stride, so interleaved attributes need no
  // copies.
  geometry->Streams().SetStream(batch->vertex_buffer.Get(), batch->stride, batch->vertex_offset + element.offset,
                                stream);
}

constexpr float kUpNormal[4] = {0.0f, 0.0f, 1.0f, 0.0f};

void BindConstantStream(vitrel::RenderGeometry* geometry, const float value[4], uint8_t stream) {
  if (geometry == nullptr || stream >= geometry->Streams().Count()) return;
  uint32_t words[4];
  // ClearStream takes raw 32-bit words, so the float bits are copied unchanged: 1.0f becomes
  // 0x3F800000. Converting the value to an integer would give 1 instead.
  memcpy(words, value, sizeof words);
  geometry->Streams().ClearStream(words, stream);
}

// The batch's whole index range as triangles, never more indexes than its
// index buffer holds.
void SetBatchRange(vitrel::RenderGeometry* geometry, const md::GLTFRenderBatch* batch) {
  if (geometry == nullptr) return;
  geometry->SetPartCount(1);
  if (batch->index_count == 0) {
    // A primitive without indexes draws its vertices.
    geometry->Indices().SetIndexBuffer(nullptr);
    // The range is counted in triangles and the division drops a remainder: 100 vertices give 33
    // triangles.
    geometry->SetArrayRange(vitrel::kPrimitiveTriangles, 0, batch->vertex_count / 3, 0);
    return;
  }
  // The buffer has to be set before GetCount is read, since the clamp below needs the size of this
  // batch's buffer and not that of an earlier one.
  geometry->Indices().SetIndexBuffer(batch->index_buffer.Get());
  uint32_t indexes = batch->index_count;
  const uint32_t count = geometry->Indices().GetCount();
  if (geometry->Indices().GetBuffer() != nullptr) {
    // With 300 indexes in the buffer, a first index of 240 and a batch count of 90, only 60
    // remain, which makes 20 triangles. A first index beyond the end gives 0; testing it first
    // also keeps the unsigned subtraction from wrapping round.
    indexes = batch->first_index <= count ? std::min(indexes, count - batch->first_index) : 0;
  }
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, batch->first_index, indexes / 3, 0);
}

}  // namespace

// Tokens made here differ in their order only, as key and flags are zero.
vitrel::CommandToken ModelToken(int64_t order) {
  vitrel::CommandToken token;
  token.key = 0;
  token.order = order;
  token.flags = 0;
  return token;
}

// --- reflection pass -------------------------------------------------------------------

ReflectionPass::ReflectionPass() { memcpy(clear_, maco::kReflectionClear, sizeof clear_); }
ReflectionPass::~ReflectionPass() = default;

void ReflectionPass::Enable(int32_t view_width, int32_t view_height) {
  enabled_ = true;
  // Integer halving rounds down, so 1921 becomes 960, and the lower limit of 1 keeps the target
  // from being empty for a view one pixel wide or of unknown size.
  width_ = std::max(view_width / 2, 1);
  height_ = std::max(view_height / 2, 1);
  // Each Enable starts an empty list, so items from the previous layout are not drawn again.
  items_.clear();
}

void ReflectionPass::Disable() {
  enabled_ = false;
  items_.clear();
}

}  // namespace renderer

namespace maco {

using renderer::GLTFEntity;
using renderer::SceneBatch;

// --- the map part of the effects -------------------------------------------------------

ModelBatchEffect::ModelBatchEffect() : style_(vitrel::MakeSmart<ModelStyleState>()) {}

ModelBatchEffect::~ModelBatchEffect() = default;

ModelBatchEffect* ModelBatchEffectOf(vitrel::RefCounted* effect) { return dynamic_cast<ModelBatchEffect*>(effect); }

void ModelBatchEffect::LayoutItem(vitrel::LayoutParameter* parameter) {
  // Both values are reset before the early returns below, so an item that is skipped reports zero
  // items. Restarting the cursor lets this layout meet the slots in the same order as the last
  // one.
  last_items_ = 0;
  quant_cursor_ = 0;
  ModelLayoutItem* item = parameter != nullptr ? ModelLayoutItemOf(parameter) : nullptr;
  auto* entity = item != nullptr ? dynamic_cast<GLTFEntity*>(item->entity) : nullptr;
  renderer::ModelGLTFRenderEffect* effect = GetBatchEffect();
  if (entity == nullptr || effect == nullptr) return;
  // This reference keeps the resource alive while the raw `resource` pointer is used in the rest
  // of the method.
  vitrel::SmartPtr<vitrel::GraphicsResource> held = entity->GetResource();
  auto* resource = dynamic_cast<md::GLTFResource*>(held.Get());
  if (resource == nullptr || resource->GetState() != kModelStateReady) return;

  UpdatePickStyle(parameter);
  // Has to run before the batch effect's layout, because FallbackTexture only reads what has been
  // acquired here.
  AcquirePlaceholderTexture(parameter);
  // Decided once for the whole call. RecordReflection tests the flag while effect->Layout runs,
  // and it is cleared afterwards, so a recording outside that span does nothing.
  reflects_ = ViewValueAllowsReflection(item->view_value) && NeedsReflection();
  if (reflects_) {
    if (!pass_) pass_ = vitrel::MakeSmart<renderer::ReflectionPass>();
    int32_t width = item->view_width;
    int32_t height = item->view_height;
    // Without a size from the layer: the layout camera's viewport.
    if ((width <= 0 || height <= 0) && parameter->GetCamera() != nullptr) {
      width = parameter->GetCamera()->GetViewport().width;
      height = parameter->GetCamera()->GetViewport().height;
    }
    // The batch effect's half-resolution step lays the reflection out
    // (RecordReflection) before its main pass.
    pass_->Enable(width, height);
  } else if (pass_) {
    pass_->Disable();
  }

  // The batch effect's frame into queues of the effect's own (their storage
  // kept from frame to frame); its items then go to the layout's committer,
  // else to the queues the layout had.
  vitrel::RefQueue<vitrel::Renderer>* previous[2] = {parameter->GetQueue(0), parameter->GetQueue(1)};
  vitrel::RefQueue<vitrel::Renderer>& plain = frame_queues_[0];
  vitrel::RefQueue<vitrel::Renderer>& blended = frame_queues_[1];
  plain.Clear();
  blended.Clear();
  // From here on QueueItem's AddRenderer calls fill the two local queues, which lets this method
  // see and count each item before it is handed on.
  parameter->SetQueues(&plain, &blended);
  effect->Layout(parameter, entity);
  // The former queues must be back before the loop below: without a committer it calls
  // AddRenderer, which would otherwise append to the very queues being read.
  parameter->SetQueues(previous[0], previous[1]);
  reflects_ = false;
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  vitrel::RenderObjectCommiter* committer = fields != nullptr ? fields->committer : nullptr;
  // Items of the plain queue are handed on before the blended ones, and each queue keeps its own
  // order.
  for (vitrel::RefQueue<vitrel::Renderer>* queue : {&plain, &blended}) {
    for (size_t i = 0; i < queue->Size(); ++i) {
      // Reflected items are not in these queues; RecordReflection has already added them to the
      // count. Two reflected and five queued items give 7.
      ++last_items_;
      if (committer != nullptr) {
        committer->Commit(queue->GetAt(i));
      } else {
        parameter->AddRenderer(queue->GetAt(i));
      }
    }
    // Handed on: the effect keeps no reference (its renderers are reused
    // once the frame lets them go).
    queue->Clear();
  }
}

int32_t ModelBatchEffect::SelectMode(const md::GLTFResource* resource, const md::GLTFRenderBatch* primitive,
                                     GLTFEntity* entity) {
  // A null entity counts as having no skin, and the joint data size is then passed as 0.
  const bool has_skin = entity != nullptr && entity->GetSkin().HasData();
  const uint32_t joint_bytes = has_skin ? static_cast<uint32_t>(entity->GetSkin().joint_data.size()) : 0;
  // The semantics of the whole resource and those of the single primitive are passed separately,
  // since primitives of one model can differ in their attributes.
  return SelectBatchMode(static_cast<int32_t>(resource->GetVertexSemantics()),
                         static_cast<int32_t>(primitive->semantics), has_skin, joint_bytes);
}

void ModelBatchEffect::AcquirePlaceholderTexture(vitrel::LayoutParameter* parameter) {
  // Runs on each layout but ends here once the placeholder is found. While only the white texture
  // exists, the component is asked again, so a placeholder that turns up later takes over.
  if (default_texture_) return;
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  vitrel::Framework* framework = LayoutFramework(parameter, fields);
  if (TextureManagerComponent* textures = GetTextureManagerComponent(framework)) {
    default_texture_ = textures->GetPlaceholderTexture(kModelPlaceholderTexture);
  }
  if (default_texture_ || white_texture_) return;
  // A view without texture component: a white texture of the effect's own,
  // made by the render thread through the framework's resource queue.
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  // Nothing is stored in this case, so the next layout tries again.
  if (queue == nullptr) return;
  vitrel::ImageData image;
  image.width = renderer::kWhiteTextureSize;
  image.height = renderer::kWhiteTextureSize;
  image.format = vitrel::kPixelFormatRGBA8;
  uint8_t pixel[renderer::kWhitePixelBytes] = {renderer::kWhiteChannel, renderer::kWhiteChannel,
                                               renderer::kWhiteChannel, renderer::kWhiteChannel};
  image.data.Attach(pixel, sizeof pixel);
  auto white = vitrel::MakeSmart<vitrel::TextureResource>(0);
  // The texture is kept only if it was both initialised and accepted by the queue. After a failure
  // white_texture_ stays null and the next layout makes a new attempt.
  if (white->Initialize(nullptr, image, false, renderer::kWhiteTextureTraceId, vitrel::GPU_RES_TEXTURE) &&
      queue->Commit(white.Get(), false)) {
    white_texture_ = white;
  }
}

// The placeholder wins over the white texture. The result is null when neither could be had, and
// items then carry null in the slots for which the batch has no texture.
vitrel::Texture* ModelBatchEffect::FallbackTexture() const {
  if (vitrel::Texture* placeholder = renderer::ModelTextureOf(default_texture_.Get())) return placeholder;
  return renderer::ModelTextureOf(white_texture_.Get());
}

void ModelBatchEffect::LayoutQuantBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                        md::GLTFResource* resource, const SceneBatch& batch) {
  ModelLayoutItem* item = ModelLayoutItemOf(parameter);
  // Without a layout item the mode value is taken as 1.
  const int32_t mode_value = item != nullptr ? item->mode_value : 1;
  const md::GLTFRenderBatch* primitive = renderer::PrimitiveOf(resource, batch);
  if (primitive == nullptr || !primitive->visible) return;
  // A primitive without a position element is tested as three floats: 0x200203 reads as 3
  // components, not normalised, type 2 (float) and shape 0x20 (vec3).
  const renderer::QuantElement position = renderer::ElementOf(primitive, kModelSemanticPosition, kPackedFloat3);
  if (!PassesQuantFormatTest(mode_value, position.format)) return;
  const int32_t mode = SelectMode(resource, primitive, entity);
  // Skinned batches share the textured layout; every other mode ends in the colour layout.
  if (mode == kBatchModeTextured || mode == kBatchModeSkinned) {
    LayoutQuantTextured(parameter, entity, resource, batch);
  } else {
    LayoutQuantColor(parameter, entity, resource, batch);
  }
}

void ModelBatchEffect::LayoutReflection(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                        md::GLTFResource* resource) {
  if (!NeedsReflection()) return;
  renderer::ModelGLTFRenderEffect* effect = GetBatchEffect();
  // state_desc_ stays in its reflection state until EndReflectionState. In between,
  // ApplyReflection, QueueItem and the slot keys read it, which is how the ordinary batch code
  // produces reflected items.
  BeginReflectionState(&state_desc_);
  // The first round takes the opaque batches of all groups and the second the blended ones. Doing
  // both lists group by group would queue a blended batch ahead of a later group's opaque ones.
  for (int list = 0; list < 2; ++list) {
    for (const vitrel::SmartPtr<renderer::SceneBatchInfo>& group : entity->GetSceneBatches()) {
      // Groups the batch effect refuses are left out of the reflection as well; without a batch
      // effect no group is filtered.
      if (effect != nullptr && !effect->AcceptScene(*group, *entity)) continue;
      for (const SceneBatch& batch : list == 0 ? group->opaque : group->blend) {
        state_desc_.blend.enable = list == 0 ? 0 : 1;
        LayoutReflectionBatch(parameter, entity, resource, batch);
      }
    }
  }
  EndReflectionState(&state_desc_);
}

void ModelBatchEffect::RecordReflection(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                        renderer::ModelHalfResolutionPass* pass) {
  // reflects_ is true only inside LayoutItem's run of the batch effect, after the pass has been
  // enabled with this view's size.
  if (!reflects_ || !pass_ || parameter == nullptr || entity == nullptr) return;
  vitrel::SmartPtr<vitrel::GraphicsResource> held = entity->GetResource();
  auto* resource = dynamic_cast<md::GLTFResource*>(held.Get());
  if (resource == nullptr || resource->GetState() != kModelStateReady) return;
  // The previous recording target is put back afterwards, so QueueItem does not go on writing to
  // `pass` once this method has returned.
  renderer::ModelHalfResolutionPass* outer = recording_;
  recording_ = pass;
  LayoutReflection(parameter, entity, resource);
  recording_ = outer;
  // Enable emptied the list at the start of the layout, so its size is the number of reflected
  // items recorded since then.
  last_items_ += static_cast<int32_t>(pass_->Items().size());
}

void ModelBatchEffect::PrepareReflectionTarget(renderer::ModelHalfResolutionPass* pass) {
  if (pass == nullptr) return;
  // The clear colour has alpha 0, so pixels that no reflected item touches still hold alpha 0 when
  // the target is composited with blending.
  pass->SetClearColor(kReflectionClear);
  pass->SetCompositeBlend(true);
}

void ModelBatchEffect::LayoutReflectionBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                             md::GLTFResource* resource, const SceneBatch& batch) {
  // Reflected batches go through the same visibility, format and mode checks as the main pass; the
  // difference lies in state_desc_.
  LayoutQuantBatch(parameter, entity, resource, batch);
}

void ModelBatchEffect::UpdatePickStyle(vitrel::LayoutParameter* parameter) { (void)parameter; }

void ModelBatchEffect::ApplyReflection(const float world[16], vitrel::Renderer* renderer, vitrel::Matrix4x4f* model,
                                       float* factor, float pair[2]) {
  // Without a light style the model matrix, the factor and the pair all stay as the caller set
  // them.
  const LightStyle* light = style_ ? style_->GetLightStyle() : nullptr;
  if (renderer == nullptr || light == nullptr || factor == nullptr || pair == nullptr) return;
  ReflectionValues values;
  // The current factor goes in as the starting value. If ComputeReflection returns false, neither
  // the factor nor the pair is written back and the renderer's states are left alone.
  values.factor = *factor;
  if (!ComputeReflection(state_desc_, light, world, model, &values)) return;
  *factor = values.factor;
  pair[0] = values.pair[0];
  pair[1] = values.pair[1];
  ApplyReflectionStates(state_desc_, renderer);
}

void ModelBatchEffect::ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter) {
  (void)renderer;
  (void)parameter;
}

bool ModelBatchEffect::NeedsReflection() { return style_ && StyleNeedsReflection(style_->GetLightStyle()); }

void ModelBatchEffect::QueueItem(vitrel::LayoutParameter* parameter, vitrel::Renderer* renderer) {
  // A reflected item goes to the pass's list, and to the half-resolution pass when one is
  // recording, but not to the parameter. LayoutItem's queues therefore hold main pass items only,
  // and a reflection is not drawn a second time at full size.
  if (pass_ && state_desc_.reflection_active != 0) {
    pass_->Items().emplace_back(renderer);
    if (recording_ != nullptr) recording_->Queue(renderer);
    return;
  }
  parameter->AddRenderer(renderer);
}

vitrel::SmartPtr<ModelQuantRenderer> ModelBatchEffect::AcquireQuantRenderer(GLTFEntity* entity,
                                                                            vitrel::RenderSystem* render_system,
                                                                            const QuantSlotKey& key) {
  // The n-th request of a layout gets the n-th slot, and the list grows by one when the cursor
  // reaches its end. No slot is added after this in the call, so the reference below stays valid.
  if (quant_cursor_ == quant_slots_.size()) quant_slots_.emplace_back();
  QuantSlot& slot = quant_slots_[quant_cursor_++];
  // A slot is reused only for the same kind of item. If one layout asks for keys A, B, C and the
  // next for A, C, the first slot is kept, while the second changes from B to C and drops its
  // renderers.
  if (!(slot.key == key)) {
    // The dropped renderers go back to their entity's pool.
    slot.key = key;
    for (vitrel::SmartPtr<ModelQuantRenderer>& held : slot.renderers) held = nullptr;
  }
  vitrel::SmartPtr<ModelQuantRenderer>* empty = nullptr;
  for (vitrel::SmartPtr<ModelQuantRenderer>& held : slot.renderers) {
    if (!held) {
      // Places are filled from the front and emptied together, so no renderer is held behind the
      // first empty place and the search can stop.
      empty = &held;
      break;
    }
    // Another holder means that a frame may still draw this renderer, and rewriting its material
    // or streams would change that frame.
    if (held->GetRefCount() != vitrel::kRefCountBias) continue;
    // Only the slot holds it: the frame that drew it has let it go.
    held->ResetForLayout();
    return held;
  }
  // A new generation, or (every generation still held by frames in flight)
  // one that is not kept: the entity's material effect, idle from its pool
  // or new.
  vitrel::SmartPtr<renderer::PooledModelRenderEffect> pooled =
      entity->AcquireRenderEffect(renderer::kRenderEffectMaterial);
  auto* quant = dynamic_cast<ModelQuantRenderer*>(pooled.Get());
  // Covers both an effect of another type (the cast gives null) and a renderer that cannot be
  // prepared for this render system.
  if (quant == nullptr || !quant->Prepare(render_system)) {
    // Reported once per effect, as the same refusal could otherwise fill the log on every frame.
    // The caller gets null and lays out nothing for this item.
    if (!quant_refused_) {
      MD_REPORT(kModelLogModule, kModelLogTagMaps, "[this=%p]entity %p gives no material effect",
                static_cast<void*>(this), static_cast<void*>(entity));
      quant_refused_ = true;
    }
    return nullptr;
  }
  // Takes a reference of its own, so the renderer outlives `pooled`, which ends with this method.
  vitrel::SmartPtr<ModelQuantRenderer> item(quant);
  item->ResetForLayout();
  // With every place taken, the item is returned without being kept; it then lives only as long as
  // the caller and the queues hold it.
  if (empty != nullptr) *empty = item;
  return item;
}

namespace {

// The quantised item's streams: position, normal (the up vector where the
// primitive has none) and the texture coordinate where it is given and
// present (else constant instance values stand in for it), then the range.
void BindQuantGeometry(ModelQuantRenderer* item, vitrel::VertexLayout* layout, const md::GLTFRenderBatch* primitive,
                       const renderer::QuantElement& position, const renderer::QuantElement& normal,
                       const renderer::QuantElement* texcoord) {
  vitrel::RenderCommand* command = item->GetRenderCommand();
  if (command == nullptr) return;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  // A null layout leaves the one the geometry already has.
  if (layout != nullptr) geometry->SetVertexLayout(layout);
  renderer::BindBatchStream(geometry, primitive, position, kQuantStreamPosition);
  if (normal.present) {
    renderer::BindBatchStream(geometry, primitive, normal, kQuantStreamNormal);
  } else {
    renderer::BindConstantStream(geometry, renderer::kUpNormal, kQuantStreamNormal);
  }
  // Both tests are needed: the colour layout passes no element at all, while the textured layout
  // passes one that may be missing from the primitive. Either case gets the instance constants.
  const bool textured = texcoord != nullptr && texcoord->present;
  SetModelInstanceConstants(geometry, !textured);
  if (textured) renderer::BindBatchStream(geometry, primitive, *texcoord, kQuantStreamTexcoord);
  renderer::SetBatchRange(geometry, primitive);
}

// The material values of a quantised item after its colour: the emissive
// switch (and the emissive colour with `copy_emissive`), the material
// words, the texture object's flag and the alpha cutoff.
void SetQuantMaterialValues(ModelQuantMaterial* state, bool emissive_switch, bool copy_emissive,
                            const renderer::BatchMaterial& material, float texture_flag) {
  state->use_emissive = emissive_switch ? 1.0f : 0.0f;
  // When nothing is copied, the emissive colour stays as the acquired renderer has it; the switch
  // above is set either way.
  if (copy_emissive) {
    state->emissive[0] = material.emissive[0];
    state->emissive[1] = material.emissive[1];
    state->emissive[2] = material.emissive[2];
    state->emissive[3] = 1.0f;
  }
  state->material_word = 0.0f;
  state->texture_flag = texture_flag;
  state->base_word = 1.0f;
  // The cutoff follows the batch material's alpha mode, so a custom material can change it without
  // touching the model.
  state->alpha_cutoff = AlphaCutoffFor(material.alpha_mode);
}

// What both quantised layouts read first: the batch's primitive, the
// layout's fields and render system, the entity's opacity and the
// primitive's position and normal elements. False without a primitive
// (nothing to lay out).
struct QuantInputs {
  const md::GLTFRenderBatch* primitive = nullptr;
  EffectLayoutFields* fields = nullptr;
  vitrel::RenderSystem* rs = nullptr;
  float opacity = 1.0f;
  renderer::QuantElement position;
  renderer::QuantElement normal;
};

// Only a missing primitive makes this fail. A missing position or normal is reported through its
// `present` flag, with three floats as the format.
bool ReadQuantInputs(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                     const SceneBatch& batch, QuantInputs* in) {
  in->primitive = renderer::PrimitiveOf(resource, batch);
  if (in->primitive == nullptr) return false;
  in->fields = GetEffectLayoutFields(parameter);
  in->rs = LayoutRenderSystem(parameter, in->fields);
  in->opacity = entity->GetOpacity();
  in->position = renderer::ElementOf(in->primitive, kModelSemanticPosition, kPackedFloat3);
  in->normal = renderer::ElementOf(in->primitive, kModelSemanticNormal, kPackedFloat3);
  return true;
}

}  // namespace

// Gathers what FinishQuantItem needs, so both layouts share one final step. It is built anew for
// each item and lives only as long as that item's layout.
struct ModelBatchEffect::QuantDraw {
  // The batch's model matrix is its world matrix x the entity's.
  QuantDraw(const vitrel::Matrix4x4f& entity, const md::GLTFRenderBatch* batch, md::GLTFResource* model_resource,
            vitrel::VertexLayout* vertex_layout, const renderer::QuantElement& position_element,
            const renderer::QuantElement& normal_element, float entity_opacity)
      : entity_matrix(entity),
        layout(vertex_layout),
        primitive(batch),
        resource(model_resource),
        position(position_element),
        normal(normal_element),
        opacity(entity_opacity) {
    vitrel::Matrix4x4f::Multiply(model, renderer::ToMatrix(batch->world_matrix), entity);
  }

  // Kept beside `model` because the reflection is computed from the entity's matrix, not from the
  // batch's product.
  vitrel::Matrix4x4f entity_matrix;
  // Before the reflection.
  vitrel::Matrix4x4f model;
  vitrel::VertexLayout* layout;
  const md::GLTFRenderBatch* primitive;
  md::GLTFResource* resource;
  // These are references into the caller's QuantInputs, so a draw must not outlive it.
  const renderer::QuantElement& position;
  const renderer::QuantElement& normal;
  float opacity;
  // Null for the colour layout.
  const renderer::QuantElement* texcoord = nullptr;
  bool emissive_switch = false;
};

// Expects the colour and material values to be set already. The order inside matters: the
// reflection changes the matrix first, and the world matrix and bounding box are then both taken
// from the result.
void ModelBatchEffect::FinishQuantItem(vitrel::LayoutParameter* parameter, ModelQuantRenderer* item,
                                       const QuantDraw& draw, vitrel::Texture* const* textures, int32_t order) {
  ModelQuantMaterial* state = item->GetQuantState();
  // The mark is added with OR, so bits already set survive: 0x80 becomes 0x81.
  item->SetFlagWord(item->GetFlagWord() | renderer::kModelItemMark);
  ApplyModelLightStyle(item, parameter);
  // Works on a copy, as the reflection rewrites the matrix in place and `draw` is const.
  vitrel::Matrix4x4f model = draw.model;
  ApplyReflection(draw.entity_matrix.m, item, &model, &state->reflection_factor, state->reflection_pair);
  memcpy(state->world_matrix, model.m, sizeof state->world_matrix);
  BindQuantGeometry(item, draw.layout, draw.primitive, draw.position, draw.normal, draw.texcoord);
  // The draw part exists now: its textures.
  item->SetTextures(textures, renderer::kQuantTextureCount);
  // Built from the reflected matrix, so culling and sorting see the place where the item is really
  // drawn.
  item->SetBoundingBox(renderer::ModelBox(draw.resource, model, parameter->GetCamera()));
  // Starts from the word as it is now, so the mark set above is part of the input.
  item->SetFlagWord(QuantBatchFlags(item->GetFlagWord(), draw.emissive_switch, draw.opacity));
  item->SetCommandToken(renderer::ModelToken(order));
  // Comes last: the item is handed over here, and its state, streams and token have to be complete
  // by then.
  QueueItem(parameter, item);
}

void ModelBatchEffect::LayoutQuantTextured(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                           md::GLTFResource* resource, const SceneBatch& batch) {
  QuantInputs in;
  if (!ReadQuantInputs(parameter, entity, resource, batch, &in)) return;
  const bool translucent = IsTranslucentOpacity(in.opacity);
  // Without texture coordinates the format falls back to two floats, so a layout can still be
  // made; BindQuantGeometry then feeds constants in their place.
  const renderer::QuantElement texcoord = renderer::ElementOf(in.primitive, kModelSemanticTexcoord, kPackedFloat2);
  // The layout is kept in a member and requested with the three element formats, since primitives
  // of one model may store their attributes differently.
  vitrel::VertexLayout* layout =
      AcquireTexturedQuantLayout(&textured_layout_, in.rs, in.position.format, in.normal.format, texcoord.format);
  const vitrel::Matrix4x4f entity_matrix = entity->ModelMatrix(parameter->GetCamera());
  vitrel::Texture* fallback = FallbackTexture();
  const renderer::BatchMaterial& material = batch.material;
  const float texture_flag = TextureObjectFlagOf(LayoutFramework(parameter, in.fields));

  const int32_t passes = TexturedPassCount(in.opacity);
  // Each pass needs its own renderer, because all of them are queued in the same frame; the pass
  // number in the key keeps their slots apart.
  for (int32_t pass = 0; pass < passes; ++pass) {
    QuantSlotKey key;
    key.primitive = batch.primitive;
    key.pass = pass;
    key.reflection = state_desc_.reflection_active != 0;
    vitrel::SmartPtr<ModelQuantRenderer> item = AcquireQuantRenderer(entity, in.rs, key);
    // Passes queued before a refusal stay queued.
    if (!item) return;
    ModelQuantMaterial* state = item->GetQuantState();
    for (int i = 0; i < 4; ++i) state->color[i] = material.base_color[i];
    // A part's alpha replaces the entity's opacity; the two are not combined. With a base alpha of
    // 0.8 and a part alpha of 0.5 the result is 0.4 whatever the opacity. Without a part alpha, a
    // translucent opacity of 0.25 gives 0.2.
    if (batch.has_part_alpha) {
      state->color[3] *= batch.part_alpha;
    } else if (translucent) {
      state->color[3] *= in.opacity;
    }
    QuantDraw draw(entity_matrix, in.primitive, resource, layout, in.position, in.normal, in.opacity);
    draw.texcoord = &texcoord;

    vitrel::Texture* emissive = renderer::BatchTexture(in.primitive, batch, renderer::kMaterialTextureEmissive);
    const bool has_emissive_color = HasEmissiveColor(material.emissive);
    // The primitive's flag alone is not enough: there must also be an emissive texture or an
    // emissive colour to show.
    draw.emissive_switch = in.primitive->emissive_flag && (emissive != nullptr || has_emissive_color);
    // With an emissive texture but no colour, the switch is on and the colour is not copied, so
    // the item does not receive a material colour that HasEmissiveColor rejects.
    SetQuantMaterialValues(state, draw.emissive_switch, draw.emissive_switch && has_emissive_color, material,
                           texture_flag);
    memcpy(state->material_block, in.primitive->material_block, sizeof state->material_block);

    vitrel::Texture* base = renderer::BatchTexture(in.primitive, batch, renderer::kMaterialTextureBaseColor);
    // Base colour and emissive each fall back on their own, so a batch with only one texture keeps
    // it; the third slot takes the fallback in each case.
    vitrel::Texture* textures[renderer::kQuantTextureCount] = {base != nullptr ? base : fallback,
                                                               emissive != nullptr ? emissive : fallback, fallback};
    FinishQuantItem(parameter, item.Get(), draw, textures, kOrderGltfQuantTextured);
  }
}

void ModelBatchEffect::LayoutQuantColor(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                                        md::GLTFResource* resource, const SceneBatch& batch) {
  QuantInputs in;
  if (!ReadQuantInputs(parameter, entity, resource, batch, &in)) return;
  vitrel::VertexLayout* layout = AcquireColorQuantLayout(&color_layout_, in.rs, in.position.format, in.normal.format);
  const vitrel::Matrix4x4f entity_matrix = entity->ModelMatrix(parameter->GetCamera());
  vitrel::Texture* fallback = FallbackTexture();
  const renderer::BatchMaterial& material = batch.material;

  QuantSlotKey key;
  key.primitive = batch.primitive;
  // Separates this item from a textured one of the same primitive, so a change of mode does not
  // reuse a renderer set up for the other layout.
  key.color = true;
  key.reflection = state_desc_.reflection_active != 0;
  vitrel::SmartPtr<ModelQuantRenderer> item = AcquireQuantRenderer(entity, in.rs, key);
  if (!item) return;
  ModelQuantMaterial* state = item->GetQuantState();
  QuantDraw draw(entity_matrix, in.primitive, resource, layout, in.position, in.normal, in.opacity);
  // The part alpha and the opacity are settled inside this call, which writes the finished colour
  // straight into the item's state.
  ColorLayoutColor(material.base_color, batch.has_part_alpha, batch.part_alpha, in.opacity, state->color);
  // An emissive texture does not count here, because this layout binds no texture of the batch.
  draw.emissive_switch = in.primitive->emissive_flag && HasEmissiveColor(material.emissive);
  // The same value serves as switch and as copy flag, since here the switch is on only when there
  // is an emissive colour.
  SetQuantMaterialValues(state, draw.emissive_switch, draw.emissive_switch, material,
                         TextureObjectFlagOf(LayoutFramework(parameter, in.fields)));
  // The primitive's own material block is not used in this layout; an identity matrix takes its
  // place and overwrites what a reused renderer held.
  SetIdentityMatrix(state->material_block);
  vitrel::Texture* textures[renderer::kQuantTextureCount] = {fallback, fallback, fallback};
  // `texcoord` is still null in `draw`, which makes BindQuantGeometry feed the instance constants
  // instead of a texture coordinate stream.
  FinishQuantItem(parameter, item.Get(), draw, textures, kOrderGltfQuantColor);
}

}  // namespace maco
