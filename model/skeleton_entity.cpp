/*
 * Drives one skeletal animation object for an entity whose model can be replaced while it is on
 * show. Two resource slots carry the work: the current model feeds the animation object, and a
 * pending one is parsed and moved through its states until Update finds it created and swaps it
 * in. IBL and material settings made while a model is pending are stored and replayed right after
 * the swap, so they land on the new model. Tracks are only stored descriptions; playing one turns
 * it into a play list of the animation object. The usual order is SetResource, SetData, Update,
 * then LayoutModel, which does nothing until the entity is ready.
 */
#include "model/skeleton_entity.h"

#include <math.h>

#include "model/gltf_entity_batches.h"
#include "model/skeleton/skeleton_log.h"
#include "model/skeleton/skeleton_parser.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace renderer {

namespace {

std::atomic<int32_t> g_next_skeleton_track_id{0};

// NaN and both infinities fail the test, so one bad element rejects the whole matrix.
bool Finite(const vitrel::Matrix4x4f& m) {
  for (float v : m.m) {
    if (!isfinite(v)) return false;
  }
  return true;
}

// Row by row 3x3 identity, passed along with IBL textures; a real rotation arrives separately
// through SetIBLMatrix.
constexpr float kIdentityRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// The render texture of a texture resource, or the object itself when it
// is a render texture; null otherwise.
vitrel::SmartPtr<vitrel::Texture> RenderTextureOf(vitrel::RefCounted* object) {
  if (auto* resource = dynamic_cast<vitrel::TextureResource*>(object)) return resource->GetTexture();
  return vitrel::SmartPtr<vitrel::Texture>(dynamic_cast<vitrel::Texture*>(object));
}
constexpr float kMinReportedFps = 1.0f;

}  // namespace

// Relaxed order is enough because only the uniqueness of the number matters; no other data is
// published with it. Ids are shared by all entities, so one entity's ids need not be consecutive.
int32_t NextSkeletonTrackId() { return g_next_skeleton_track_id.fetch_add(1, std::memory_order_relaxed); }

SkeletonEntity::SkeletonEntity(Skeleton::MicrosClock clock)
    : animation_(vitrel::MakeSmart<Skeleton::SkeletonAnimationImpl>(0, std::move(clock))) {}

SkeletonEntity::~SkeletonEntity() = default;

// The update flag is never cleared again, and a pending model becomes current only once created,
// so a swap does not make a ready entity unready.
bool SkeletonEntity::IsReady() const {
  return current_ && current_->GetState() == Skeleton::kSkeletonStateCreated && updated_;
}

vitrel::SmartPtr<vitrel::GraphicsResource> SkeletonEntity::CreateResource() {
  return vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>();
}

vitrel::SmartPtr<vitrel::Parser> SkeletonEntity::CreateParser() {
  return vitrel::MakeSmart<Skeleton::SkeletonParser>();
}

void SkeletonEntity::SetResource(vitrel::GraphicsResource* resource) {
  if (!current_) {
    current_ = resource;
    animation_->SetModelResource(dynamic_cast<Skeleton::SkeletonAnimMesh*>(resource));
  } else {
    // Another call before the swap replaces the model that is waiting; the current one stays on
    // show meanwhile.
    pending_ = resource;
  }
}

bool SkeletonEntity::SetData(vitrel::Framework* framework, vitrel::DataBlock* data) {
  ModelEntity::SetData(framework, data);
  // The pending model takes the data first, so a model that is already current is not parsed over
  // while a replacement waits.
  vitrel::GraphicsResource* target = pending_ ? pending_.Get() : current_.Get();
  if (target == nullptr || target->GetState() != Skeleton::kSkeletonStateParsing) return false;
  // The data holder and the target's state are left as they are here, since the parse has yet to
  // happen.
  if (IsAsyncParse()) return true;
  const vitrel::DataBlock* block = data_holder_ ? &data_holder_->Block() : nullptr;
  // Without a block the parser still runs, with a null pointer and a count of 0, and its answer
  // decides between parsed and failed.
  const int32_t length = block != nullptr ? static_cast<int32_t>(block->size()) : 0;
  vitrel::ParserParameter param;
  param.framework = framework;
  param.resource = target;
  param.bytes = length > 0 ? static_cast<const uint8_t*>(block->data()) : nullptr;
  param.byte_count = length;
  auto parser = vitrel::MakeSmart<Skeleton::SkeletonParser>();
  const bool ok = parser->DoParse(&param) != nullptr;
  // Drops the entity's hold on the data whether or not the parse worked. Neither the block nor
  // param.bytes may be read after this; the log below uses the copied length.
  data_holder_ = nullptr;
  if (ok) {
    target->SetState(Skeleton::kSkeletonStateParsed);
    return true;
  }
  target->SetState(Skeleton::kSkeletonStateFailed);
  SKELETON_LOGE("SkeletonParser::DoParse error length = %d", length);
  return false;
}

void SkeletonEntity::Update(vitrel::Framework* framework) {
  if (current_) OnResourceState(framework, current_.Get());
  if (pending_) {
    OnResourceState(framework, pending_.Get());
    // A pending model that fails never gets here, so the current model goes on being drawn.
    if (pending_->GetState() == Skeleton::kSkeletonStateCreated) {
      current_ = pending_;
      pending_ = nullptr;
      // The animation object must have the new mesh before the stored settings are applied,
      // because those were meant for that mesh.
      animation_->SetModelResource(dynamic_cast<Skeleton::SkeletonAnimMesh*>(current_.Get()));
      ApplyPending();
    }
  }
  // The pose is advanced after the swap, so a new model is already posed in the update that brings
  // it in. A null framework is passed on as a null render system.
  animation_->Update(framework != nullptr ? framework->GetRenderSystem() : nullptr);
  updated_ = true;
}

// Replays what was stored while a model was pending and clears each record, so that the next swap
// does not apply it again. Results of the calls are dropped, which is why MaterialCall checks
// names before storing.
void SkeletonEntity::ApplyPending() {
  if (pending_ibl_.set) {
    animation_->SetIBLTextures(pending_ibl_.setting, pending_ibl_.textures[0].Get(), pending_ibl_.textures[1].Get(),
                               pending_ibl_.textures[2].Get(), kIdentityRotation);
    pending_ibl_ = PendingIbl();
  }
  // The rotation follows the textures because the texture call carries an identity rotation of its
  // own; the other way round, that identity would come last.
  if (pending_ibl_matrix_set_) {
    animation_->SetIBLRotation(pending_ibl_matrix_);
    pending_ibl_matrix_set_ = false;
  }
  if (pending_material_.set) {
    // MaterialCall stores exactly one of the two names and never an empty one, so an empty mesh
    // name means a material call.
    if (!pending_material_.mesh.empty()) {
      animation_->SetMeshMaterial(pending_material_.mesh, pending_material_.texture.Get(), pending_material_.color);
    } else {
      animation_->SetMaterial(pending_material_.material, pending_material_.texture.Get(), pending_material_.color);
    }
    pending_material_ = PendingMaterial();
  }
}

bool SkeletonEntity::GetBoundingBox(double min[3], double max[3], bool world) {
  if (world) return animation_->GetWorldBoundingBox(min, max);
  float lo[3];
  float hi[3];
  // The local box comes as floats and is widened below. On failure min and max are left untouched.
  if (!animation_->GetBoundingBox(lo, hi)) return false;
  for (int i = 0; i < 3; ++i) {
    min[i] = lo[i];
    max[i] = hi[i];
  }
  return true;
}

bool SkeletonEntity::SetTransform(const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& view,
                                  const vitrel::Matrix4x4f& projection) {
  // All three matrices are checked before anything is stored, so a rejected call leaves the
  // earlier transform in force.
  if (!Finite(model) || !Finite(view) || !Finite(projection)) return false;
  // Kept without the root transform. LayoutModel multiplies the root in again from this value, so
  // storing the placed matrix would apply the root twice.
  model_matrix_ = model;
  has_transform_ = true;
  if (animation_->IsConvertedFromOldDat()) {
    animation_->SetMatrices(projection, view, model);
  } else {
    vitrel::Matrix4x4f placed;
    vitrel::Matrix4x4f::Multiply(placed, animation_->GetRootNodeSRT(), model);  // the root first
    animation_->SetMatrices(projection, view, placed);
  }
  return true;
}

Skeleton::SkeletonRenderEffect* SkeletonEntity::GetModelRenderer() {
  if (!renderer_) renderer_ = vitrel::MakeSmart<Skeleton::SkeletonRenderEffect>();
  return renderer_.Get();
}

void SkeletonEntity::LayoutModel(vitrel::LayoutParameter* parameter) {
  if (parameter == nullptr || !IsReady()) return;
  const vitrel::Camera* camera = parameter->GetCamera();
  const vitrel::Matrix4x4f view_projection =
      camera != nullptr ? camera->GetViewProjMatrix() : vitrel::Matrix4x4f::Identity();
  // Once SetTransform has succeeded its matrix is used for good; has_transform_ is never reset.
  vitrel::Matrix4x4f model = has_transform_ ? model_matrix_ : PlacedMatrix(camera);
  if (!animation_->IsConvertedFromOldDat()) vitrel::Matrix4x4f::Multiply(model, animation_->GetRootNodeSRT(), model);
  // The camera's combined matrix goes in the view slot with an identity projection, which leaves
  // the product unchanged. This replaces the view and projection given by SetTransform; only its
  // model matrix carries over.
  animation_->SetMatrices(vitrel::Matrix4x4f::Identity(), view_projection, model);
  animation_->SetAlpha(GetOpacity());
  GetModelRenderer()->Layout(parameter, parameter->GetRenderSystem(), animation_.Get());
}

bool SkeletonEntity::SetIBLTextures(vitrel::RefCounted* a, vitrel::RefCounted* b, vitrel::RefCounted* c,
                                    int32_t setting) {
  // Texture resources (their render textures), or render textures.
  const vitrel::SmartPtr<vitrel::Texture> held[3] = {RenderTextureOf(a), RenderTextureOf(b), RenderTextureOf(c)};
  // The raw pointers below are valid because held owns the textures until the call returns; the
  // pending record takes references of its own.
  vitrel::Texture* lambertian = held[0].Get();
  vitrel::Texture* ggx = held[1].Get();
  vitrel::Texture* lut = held[2].Get();
  if (lambertian == nullptr || ggx == nullptr || lut == nullptr) {
    SKELETON_LOGI("SkeletonEntity SetIBLTextrues param invalid!");
    return false;
  }
  // True here means stored, not yet applied; the animation object sees the textures at the swap.
  if (pending_) {
    pending_ibl_.set = true;
    pending_ibl_.textures[0] = lambertian;
    pending_ibl_.textures[1] = ggx;
    pending_ibl_.textures[2] = lut;
    pending_ibl_.setting = setting;
    return true;
  }
  return animation_->SetIBLTextures(setting, lambertian, ggx, lut, kIdentityRotation);
}

bool SkeletonEntity::SetIBLMatrix(const vitrel::Matrix4x4f& matrix) {
  if (pending_) {
    pending_ibl_matrix_set_ = true;
    pending_ibl_matrix_ = matrix;
  } else {
    animation_->SetIBLRotation(matrix);
  }
  return true;
}

bool SkeletonEntity::MaterialCall(const std::string& name, vitrel::RefCounted* material, bool by_mesh) {
  auto* custom = dynamic_cast<ModelMaterial*>(material);
  vitrel::Texture* texture = custom != nullptr ? custom->textures[kMaterialTextureBaseColor].Get() : nullptr;
  // A material of another type leaves the texture null, so passing this test also proves that
  // custom is not null for the colour reads below.
  if (name.empty() || texture == nullptr) {
    if (by_mesh) SKELETON_LOGI("SkeletonEntity SetMeshMaterial param invalid!");
    return false;
  }
  if (!pending_) {
    return by_mesh ? animation_->SetMeshMaterial(name, texture, custom->color)
                   : animation_->SetMaterial(name, texture, custom->color);
  }
  // Names are looked up in the pending mesh, not the current one, as that is where the setting
  // will be applied.
  auto* mesh = dynamic_cast<Skeleton::SkeletonAnimMesh*>(pending_.Get());
  if (by_mesh ? !Skeleton::HasMeshName(mesh, name) : !Skeleton::HasMaterialName(mesh, name)) {
    SKELETON_LOGI(by_mesh ? "SkeletonEntity SetMeshMaterial mesh name not exsited!"
                          : "SkeletonEntity SetMaterial material name not exsited!");
    return false;
  }
  // One record serves both kinds of call, so the last one before the swap wins. The reset also
  // clears the other name, which ApplyPending relies on to tell a mesh from a material.
  pending_material_ = PendingMaterial();
  pending_material_.set = true;
  (by_mesh ? pending_material_.mesh : pending_material_.material) = name;
  pending_material_.texture = texture;
  for (int i = 0; i < 4; ++i) pending_material_.color[i] = custom->color[i];
  return true;
}

bool SkeletonEntity::SetMeshMaterial(const char* name, vitrel::RefCounted* material) {
  return MaterialCall(name != nullptr ? std::string(name) : std::string(), material, true);
}

bool SkeletonEntity::SetMaterial(const std::string& name, vitrel::RefCounted* material) {
  return MaterialCall(name, material, false);
}

bool SkeletonEntity::SetBorder(const float color[4], float width) {
  // Not deferred: the border goes to the animation object at once, even while a model is pending.
  animation_->SetBorder(color, width);
  return true;
}

bool SkeletonEntity::SetAlpha(float alpha, bool clear_before_draw, bool extra_passes) {
  animation_->SetAlpha(alpha);
  animation_->SetClearBeforeDraw(clear_before_draw);
  animation_->SetExtraPasses(extra_passes);
  return true;
}

int32_t SkeletonEntity::AddAnimationTrack(const AnimationTrackInfo& info) {
  const int32_t id = NextSkeletonTrackId();
  tracks_[id] = info;
  return id;
}

int32_t SkeletonEntity::PlayAnimationTrack(int32_t id) {
  auto it = tracks_.find(id);
  if (it == tracks_.end()) return kAnimationUnknownTrack;
  if (it->second.items.empty()) return kAnimationEmptyTrack;
  if (animation_->GetEnableMultiAnimFlag()) {
    // A multi-animation list names each clip's animation: the model's
    // animations become the list's sequences unless some were given, and
    // an item plays from the first animation that has a clip of its name.
    const std::vector<Skeleton::ActionClipData> sequences = animation_->GetAnimationSequences();
    if (animation_->Instance().play.multi->sequences().empty()) animation_->SetMultiAnimSequences(sequences);
    std::vector<Skeleton::MultiActionClipDesc> clips;
    std::vector<Skeleton::ActionClipData> animation_clips;
    for (const AnimationItemDesc& item : it->second.items) {
      // Stays empty when no animation has the clip, and the item is still listed. With walk
      // holding a and b, and run holding b and c, item b gets walk, c gets run and z gets an empty
      // owner.
      std::string owner;
      for (const Skeleton::ActionClipData& sequence : sequences) {
        animation_->GetSequence(sequence.name, &animation_clips);
        for (const Skeleton::ActionClipData& clip : animation_clips) {
          if (clip.name == item.name) {
            owner = sequence.name;
            break;
          }
        }
        if (!owner.empty()) break;
      }
      // A loop flag of 1 overrides the item's count with 0: loop 1 with count 3 is passed as 0,
      // loop 0 with count 3 as 3. The single list below uses the same rule.
      clips.push_back(Skeleton::MultiActionClipDesc{owner, item.name, item.loop == 1 ? 0 : item.count});
    }
    int32_t list = -1;
    return animation_->AddMultiActionPlayListByClips(clips, &list);
  }
  std::vector<Skeleton::ActionPlayItem> items;
  for (const AnimationItemDesc& item : it->second.items) {
    items.push_back(Skeleton::ActionPlayItem{item.name, item.loop == 1 ? 0 : item.count});
  }
  return animation_->SetActionPlayList(items);
}

bool SkeletonEntity::RemoveAnimationTrack(int32_t id) {
  // Clears the play list whatever the id, even one that was never added.
  animation_->ClearActionPlayList();
  tracks_.erase(id);
  return true;
}

bool SkeletonEntity::RemoveAllAnimationTrack() {
  animation_->ClearActionPlayList();
  tracks_.clear();
  return true;
}

std::string SkeletonEntity::GetCurrentAnimation(int32_t id) const {
  (void)id;
  // The answer comes from the animation object and is the same for every id.
  return animation_->GetCurrentAction();
}

bool SkeletonEntity::GetAnimationInfo(std::vector<AnimationItemInfo>* out) const {
  if (out == nullptr) return false;
  float fps = animation_->GetAnimationFps();
  if (fps < kMinReportedFps) fps = kMinReportedFps;
  std::vector<Skeleton::ActionClipData> clips;
  animation_->GetSequence(std::string(), &clips);
  // Resets old contents, so id and playing hold their defaults of -1 and false in each entry.
  out->assign(clips.size(), AnimationItemInfo());
  for (size_t i = 0; i < clips.size(); ++i) {
    (*out)[i].name = clips[i].name;
    // Both end frames count: frames 0 to 29 at 30 fps give 30 / 30 = 1 second. At a rate of 0 the
    // divisor becomes 1 and the same clip reports 30 seconds.
    const float duration = static_cast<float>(clips[i].end - clips[i].start + 1) / fps;
    (*out)[i].duration = duration > 0.0f ? duration : 0.0f;
  }
  return true;
}

bool SkeletonEntity::IsPlaying() const { return animation_->IsActionPlaying(); }

}  // namespace renderer
