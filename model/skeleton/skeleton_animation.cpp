/*
 * Drives one skeleton model from raw bytes to a laid-out frame. SetBinaryData parses into the mesh
 * and sets its state, and Render turns a parsed mesh into a created one, runs the pose step and
 * hands this object to the render effect. The transform, matrix and play-list setters write into
 * instance_, which operator_ shares after SetModelResource attaches both it and the mesh, so a
 * mesh has to be in place before data is set. Most queries are gated by IsReady and answer with an
 * empty or failing result until a parse has succeeded.
 */
#include "model/skeleton/skeleton_animation.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "model/skeleton/ske_dat_parser.h"
#include "model/skeleton/skeleton_log.h"
#include "model/skeleton/skeleton_parser.h"
#include "model/skeleton/skeleton_render_effect.h"
#include "qtk/clock.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/texture.h"

namespace Skeleton {

namespace {

// Starting value for the minimum search in GetAnimationSequences, so a start frame reported there
// is never above it.
constexpr int32_t kFirstSequenceLimit = 65535;

}  // namespace

// Looks a mesh index up in just one of the two maps, chosen by mesh_names; there is no fallback
// from one to the other. The result points into the map, so it is good only while that entry stays
// in the table. An index out of range, a mesh without a material or a name without an override
// gives null.
const MaterialOverride* MaterialOverrideTable::Find(const DataSegment& segment, int32_t mesh) const {
  if (mesh < 0 || static_cast<size_t>(mesh) >= segment.meshes.size()) return nullptr;
  const DataMesh& m = segment.meshes[static_cast<size_t>(mesh)];
  if (mesh_names) {
    auto it = by_mesh.find(m.name);
    return it == by_mesh.end() ? nullptr : &it->second;
  }
  const DataImage* material = segment.materialOf(m);
  if (material == nullptr) return nullptr;
  auto it = by_material.find(material->name);
  return it == by_material.end() ? nullptr : &it->second;
}

bool HasMeshName(const SkeletonAnimMesh* mesh, const std::string& name) {
  if (mesh == nullptr || name.empty()) return false;
  const DataSegment* segment = mesh->segmentAt(0);
  // The state must be above 5 + 1 = 6, which lets parsed (7) and created (9) through and keeps out
  // failed (0) and parsing (5).
  return segment != nullptr && mesh->GetState() > kSkeletonStateParsing + 1 && segment->findMeshByName(name) != nullptr;
}

bool HasMaterialName(const SkeletonAnimMesh* mesh, const std::string& name) {
  if (mesh == nullptr || name.empty()) return false;
  const DataSegment* segment = mesh->segmentAt(0);
  return segment != nullptr && mesh->GetState() > kSkeletonStateParsing + 1 &&
         segment->findImageByName(name) != nullptr;
}

// A non-zero mode gives the object a mesh of its own at once; with mode 0, mesh_ stays null until
// SetModelResource is called. The temporary pointer lives until that call has returned, and by
// then mesh_ refers to the mesh as well.
SkeletonAnimationImpl::SkeletonAnimationImpl(int32_t mode, MicrosClock clock) : mode_(mode), clock_(std::move(clock)) {
  if (mode_ != 0) SetModelResource(vitrel::MakeSmart<SkeletonAnimMesh>().Get());
}

SkeletonAnimationImpl::~SkeletonAnimationImpl() = default;

int64_t SkeletonAnimationImpl::Clock() const { return clock_ ? clock_() : qtk::MonotonicMicros(); }

// The subtraction is done on 64-bit integers before anything is narrowed, so a large clock reading
// costs the float no precision. A clock at 5,000,000 with a base of 3,500,000 gives 1.5 seconds.
float SkeletonAnimationImpl::Now() const {
  return static_cast<float>(static_cast<double>(Clock() - time_base_) * kMicrosToSeconds);
}

// The base is read again from the new clock, since two clocks need not share an origin and a mixed
// difference would make the time jump. The copy in the play timing has to move with it.
void SkeletonAnimationImpl::SetClock(MicrosClock clock) {
  clock_ = std::move(clock);
  time_base_ = Clock();
  instance_.play.timing.time_base = time_base_;
}

const DataSegment* SkeletonAnimationImpl::Segment() const { return mesh_ ? mesh_->segmentAt(0) : nullptr; }

// Methods here dereference Segment() without a null check once this is true, so the test for a
// non-empty segment list must stay part of it.
bool SkeletonAnimationImpl::IsReady() const {
  return mesh_ && !mesh_->scene().segments.empty() && mesh_->GetState() > kSkeletonStateParsing + 1;
}

bool SkeletonAnimationImpl::IsConvertedFromOldDat() const {
  return IsReady() && Segment()->header.root.name == kConvertedRootName;
}

void SkeletonAnimationImpl::SetBinaryData(const uint8_t* data, int32_t length) {
  if (!mesh_) return;
  mesh_->releaseGpuObjects();
  // Leaving the ready states before parsing makes IsReady false, so no query reads a scene that is
  // being replaced.
  mesh_->SetState(kSkeletonStateParsing);
  if (data == nullptr || length <= 0) return;
  vitrel::ParserParameter param;
  param.resource = mesh_.Get();
  param.bytes = data;
  param.byte_count = length;
  param.auxiliary = &operator_;
  auto parser = vitrel::MakeSmart<SkeletonParser>();
  if (parser->DoParse(&param) != nullptr) {
    mesh_->SetState(kSkeletonStateParsed);
    // Animation time restarts at zero with the new model, and clearing prepared_ makes the next
    // UpdatePose prepare the operator again for the new scene.
    time_base_ = Clock();
    instance_.play.timing.time_base = time_base_;
    prepared_ = false;
  } else {
    mesh_->SetState(kSkeletonStateFailed);
    SKELETON_LOGE("SkeletonAnimationImpl::SetBinaryData -- (SkeletonParser) error.");
  }
}

// Reset comes first because it also detaches the operator and drops the overrides and lighting
// that belonged to the previous mesh; attaching before it would be undone. The time base is taken
// last, as Reset sets it to zero.
bool SkeletonAnimationImpl::SetModelResource(SkeletonAnimMesh* mesh) {
  Reset();
  mesh_ = mesh;
  operator_.attach(&instance_, mesh_.Get());
  time_base_ = Clock();
  instance_.play.timing.time_base = time_base_;
  return true;
}

// Returns everything tied to a model to its starting value. mode_ and clock_ are kept, so the
// object can take another mesh and go on with the same clock.
void SkeletonAnimationImpl::Reset() {
  prepared_ = false;
  time_base_ = 0;
  instance_.reset();
  mesh_ = nullptr;
  operator_.reset();
  overrides_ = MaterialOverrideTable();
  ibl_setting_ = -1;
  for (auto& texture : ibl_textures_) texture = nullptr;
  const float identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  memcpy(ibl_rotation_, identity, sizeof ibl_rotation_);
}

void SkeletonAnimationImpl::SetPosition(const float p[3]) {
  memcpy(instance_.position, p, sizeof instance_.position);
  // The setters only flag the model matrix as out of date, so several changes in one frame need a
  // single rebuild.
  instance_.model_dirty = true;
}

void SkeletonAnimationImpl::SetRotation(const float degrees[3]) {
  memcpy(instance_.rotation, degrees, sizeof instance_.rotation);
  instance_.model_dirty = true;
}

void SkeletonAnimationImpl::SetScale(float scale) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // values.
  if (!(scale > 0.0f)) return;
  instance_.scale = scale;
  instance_.model_dirty = true;
}

void SkeletonAnimationImpl::SetProjectionAndView(const vitrel::Matrix4x4f& projection, const vitrel::Matrix4x4f& view) {
  instance_.projection = projection;
  instance_.view = view;
  instance_.combined_dirty = true;
}

void SkeletonAnimationImpl::SetMatrices(const vitrel::Matrix4x4f& projection, const vitrel::Matrix4x4f& view,
                                        const vitrel::Matrix4x4f& model) {
  instance_.projection = projection;
  instance_.view = view;
  instance_.model = model;
  // The caller's model matrix counts as current, so it is not to be rebuilt from position,
  // rotation and scale. A later call to SetPosition, SetRotation or SetScale raises the flag
  // again.
  instance_.model_dirty = false;
  instance_.combined_dirty = true;
}

void SkeletonAnimationImpl::SetBorder(const float color[4], float width) {
  memcpy(instance_.border_color, color, sizeof instance_.border_color);
  instance_.border_width = width;
}

vitrel::Matrix4x4f SkeletonAnimationImpl::GetRootNodeSRT() const {
  return IsReady() ? SKEDatParser::getRootNodeSRT(&mesh_->scene()) : vitrel::Matrix4x4f::Identity();
}

void SkeletonAnimationImpl::Update(vitrel::RenderSystem* render_system) {
  if (render_system != nullptr) UpdatePose();
}

void SkeletonAnimationImpl::UpdatePose() {
  if (!IsReady()) return;
  // Preparation waits for the first ready frame after a parse or a mesh change. A model with more
  // than one animation has multi-animation play switched on here.
  if (!prepared_) {
    operator_.prepare();
    instance_.play.multi->setMeshResource(mesh_.Get());
    if (Segment()->animations.size() > 1) SetEnableMultiAnimFlag(true);
    prepared_ = true;
  }
  // The time is read once, so a new play list, the regenerated multi-animation state and the pose
  // all use the same instant.
  const float t = Now();
  // A list accepted by SetActionPlayList starts here, not when it was set, so its first action
  // begins at this frame's time.
  if (instance_.play_list_pending) {
    operator_.setUpSinglePlayList(instance_.pending_play_list, t);
    instance_.play_list_pending = false;
  }
  MultiAnimController& multi = *instance_.play.multi;
  // Regeneration has to come before frameUpdate, or the pose would be worked out from the previous
  // lists.
  if (multi.enabled() && multi.changed()) multi.regenerate(t);
  if (!Segment()->meshes.empty()) operator_.frameUpdate(t);
}

void SkeletonAnimationImpl::Render(vitrel::RenderSystem* render_system, vitrel::LayoutParameter* parameter) {
  if (!mesh_) return;
  // GPU objects are created here because this is where a render system is at hand. If creation
  // fails the state stays at parsed, so the next Render tries again and nothing is drawn
  // meanwhile.
  if (mesh_->GetState() == kSkeletonStateParsed) {
    if (mesh_->CreateWith(render_system)) {
      mesh_->SetState(kSkeletonStateCreated);
    } else {
      SKELETON_LOGE("SkeletonAnimationImpl::Render -- (m_skelMesh->Create) error.");
    }
  }
  if (mesh_->GetState() != kSkeletonStateCreated) return;
  // The pose is brought up to date before Layout, which reads it through this object.
  Update(render_system);
  auto effect = vitrel::MakeSmart<SkeletonRenderEffect>();
  effect->SetNormalMode(mode_ == 0);
  effect->Layout(parameter, render_system, this);
}

bool SkeletonAnimationImpl::SetCurrentAnimation(const std::string& name) {
  return IsReady() && mesh_->segmentAt(0)->selectAnimationByName(name);
}

std::string SkeletonAnimationImpl::GetCurrentAnimationName() const {
  const DataAnimation* animation = IsReady() ? Segment()->currentAnimation() : nullptr;
  return animation != nullptr ? animation->name : std::string();
}

void SkeletonAnimationImpl::SetSequence(const std::vector<ActionClipData>& clips, const std::string& animation) {
  if (!IsReady()) return;
  DataSegment* segment = mesh_->segmentAt(0);
  // Clips are written to whichever animation is current, so the named one is selected for the
  // moment and the old index put back afterwards. With an empty name the current animation gets
  // the clips; an unknown name changes nothing.
  const int16_t previous = segment->header.current_animation;
  if (!animation.empty() && !segment->selectAnimationByName(animation)) return;
  segment->setCurrentClips(clips);
  segment->header.current_animation = previous;
}

void SkeletonAnimationImpl::GetActionList(std::vector<ActionInfo>* out) const {
  out->clear();
  std::vector<std::string> names;
  std::vector<float> durations;
  operator_.getActionList(&names, &durations);
  for (size_t i = 0; i < names.size(); ++i) out->push_back(ActionInfo{names[i], durations[i]});
}

void SkeletonAnimationImpl::GetSequence(const std::string& animation, std::vector<ActionClipData>* out) const {
  // When not ready, the caller's vector is left as it was; past this point it is cleared, so an
  // unknown name yields an empty list.
  if (!IsReady()) return;
  out->clear();
  const DataSegment* segment = Segment();
  if (segment->animations.empty()) {
    SKELETON_LOGI("当前数据段场景无动画 ");
    return;
  }
  // With a single animation the name is not compared, so any name returns its clips.
  if (segment->animations.size() == 1) {
    *out = segment->animations[0].clips;
    return;
  }
  for (const DataAnimation& a : segment->animations) {
    if (a.name == animation) {
      *out = a.clips;
      return;
    }
  }
}

float SkeletonAnimationImpl::GetAnimationFps() const {
  if (!IsReady()) return -1.0f;
  const DataAnimation* animation = Segment()->currentAnimation();
  if (animation == nullptr) {
    SKELETON_LOGI("当前数据段场景无动画 ");
    return -1.0f;
  }
  return animation->fps;
}

// The whole list is checked before anything is stored, so a rejected list leaves an earlier
// pending one in place. A repeat of 0 is accepted only for the last item: repeats of 2, 0 pass,
// while 0, 2 fails at the first item.
AnimationErrorState SkeletonAnimationImpl::SetActionPlayList(const std::vector<ActionPlayItem>& items) {
  if (!IsReady()) return kAnimationNotReady;
  if (items.empty()) return kAnimationEmptyList;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].repeat < 0 || (items[i].repeat == 0 && i + 1 != items.size())) return kAnimationBadRepeat;
    if (operator_.getActionIndexbyName(items[i].name) < 0) return kAnimationNameNotFound;
  }
  instance_.pending_play_list = items;
  instance_.play_list_pending = true;
  return kAnimationOk;
}

void SkeletonAnimationImpl::ClearActionPlayList() {
  if (!mesh_) return;
  instance_.play.action_data.reset();
  instance_.play.timing.reset();
}

std::string SkeletonAnimationImpl::GetCurrentAction() const {
  return IsReady() ? operator_.getCurrentAction(Now()) : std::string();
}

bool SkeletonAnimationImpl::PauseAction() {
  // Pausing needs a created mesh (state 9), which is stricter than IsReady: a mesh that is only
  // parsed does not qualify.
  return operator_.pause(mesh_ && mesh_->GetState() == kSkeletonStateCreated);
}

bool SkeletonAnimationImpl::ResumeAction() {
  const float now =
      static_cast<float>(static_cast<double>(Clock() - instance_.play.timing.time_base) * kMicrosToSeconds);
  return operator_.resume(mesh_ && mesh_->GetState() == kSkeletonStateCreated, now);
}

// The result tells whether the setting changed; false means it already had that value and is not
// an error.
bool SkeletonAnimationImpl::SetStayAtLastFrame(bool stay) {
  PlayTiming& timing = instance_.play.timing;
  if (timing.stay_at_last_frame == stay) return false;
  timing.stay_at_last_frame = stay;
  return true;
}

// Gives one range per animation that has clips, from the earliest clip start over the full frame
// count. Clips starting at 30 and 10 in an animation of 50 frames give 10 to 60.
std::vector<ActionClipData> SkeletonAnimationImpl::GetAnimationSequences() const {
  std::vector<ActionClipData> out;
  if (!IsReady()) return out;
  for (const DataAnimation& animation : Segment()->animations) {
    if (animation.clips.empty()) continue;
    int32_t start = kFirstSequenceLimit;
    for (const DataActionClip& clip : animation.clips) start = std::min(start, clip.start);
    out.push_back(ActionClipData{animation.name, start, start + static_cast<int32_t>(animation.frame_count)});
  }
  return out;
}

void SkeletonAnimationImpl::SetMultiAnimSequences(const std::vector<ActionClipData>& sequences) {
  instance_.play.multi->setMeshResource(mesh_.Get());
  instance_.play.multi->setSequences(sequences);
}

AnimationErrorState SkeletonAnimationImpl::AddMultiActionPlayList(const std::vector<AnimPlayDesc>& entries,
                                                                  int32_t* id) {
  return instance_.play.multi->addPlayList(entries, id);
}

AnimationErrorState SkeletonAnimationImpl::AddMultiActionPlayListByClips(const std::vector<MultiActionClipDesc>& clips,
                                                                         int32_t* id) {
  // The controller is given the mesh here too, because a list may be added before the first
  // UpdatePose has done so.
  instance_.play.multi->setMeshResource(mesh_.Get());
  return instance_.play.multi->addPlayListByClips(clips, IsReady(), id);
}

bool SkeletonAnimationImpl::UpdateMultiActionPlayList(const std::vector<MultiActionClipDesc>& clips, int32_t id) {
  return instance_.play.multi->updatePlayList(clips, id);
}

// A model converted from the old form takes its box from the segment header; others use the box
// held by the mesh. The outputs are untouched when false is returned.
bool SkeletonAnimationImpl::GetBoundingBox(float min[3], float max[3]) const {
  if (!IsReady()) return false;
  if (IsConvertedFromOldDat()) {
    const DataSegmentHeader& h = Segment()->header;
    const float lo[3] = {h.box_min.x, h.box_min.y, h.box_min.z};
    const float hi[3] = {h.box_max.x, h.box_max.y, h.box_max.z};
    memcpy(min, lo, sizeof lo);
    memcpy(max, hi, sizeof hi);
    return true;
  }
  memcpy(min, mesh_->boxMin(), 3 * sizeof(float));
  memcpy(max, mesh_->boxMax(), 3 * sizeof(float));
  return true;
}

bool SkeletonAnimationImpl::GetWorldBoundingBox(double min[3], double max[3]) {
  if (!IsReady()) return false;
  // The limits start inverted, so the first point replaces both. Results gather in locals and are
  // copied out at the end, so a failure part way leaves the caller's arrays unchanged.
  double lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  double hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  // Must run before the loop, which multiplies by instance_.model and would otherwise use a matrix
  // older than the last transform change.
  instance_.updateMatrices();
  for (size_t i = 0; i < Segment()->meshes.size(); ++i) {
    const BlendedMeshEntry* entry = mesh_->meshEntry(static_cast<int32_t>(i));
    if (entry == nullptr) return false;
    vitrel::Matrix4x4f m;
    if (!operator_.blendedBoneMatrix(entry->bone_ids, entry->weights, kBoundsWeightTolerance, &m)) return false;
    vitrel::Matrix4x4f::Multiply(m, m, instance_.model);
    for (const float* corner : {entry->box_min, entry->box_max}) {
      const float p[4] = {corner[0], corner[1], corner[2], 1.0f};
      const vitrel::Vector4f q = vitrel::Matrix4x4f::TransformVector4(p, m);
      const double v[3] = {q.x, q.y, q.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    }
  }
  memcpy(min, lo, sizeof lo);
  memcpy(max, hi, sizeof hi);
  return true;
}

int32_t SkeletonAnimationImpl::GetMeshCount() const {
  return IsReady() ? static_cast<int32_t>(Segment()->meshes.size()) : 0;
}

bool SkeletonAnimationImpl::GetSkinnedMeshBounds(float min[3], float max[3], int32_t mesh) {
  return mesh_ && IsReady() && operator_.skinnedMeshBounds(min, max, mesh);
}

bool SkeletonAnimationImpl::SetMeshMaterial(const std::string& mesh, vitrel::Texture* texture, const float color[4]) {
  if (!IsReady() || Segment()->findMeshByName(mesh) == nullptr) return false;
  // Switches Find to the mesh-name map. Overrides set by material name stay stored but are not
  // consulted until SetMaterial switches back.
  overrides_.mesh_names = true;
  MaterialOverride& entry = overrides_.by_mesh[mesh];
  entry.texture = texture;
  memcpy(entry.color, color, sizeof entry.color);
  return true;
}

bool SkeletonAnimationImpl::SetMaterial(const std::string& material, vitrel::Texture* texture, const float color[4]) {
  if (!IsReady() || Segment()->findImageByName(material) == nullptr) return false;
  overrides_.mesh_names = false;
  MaterialOverride& entry = overrides_.by_material[material];
  entry.texture = texture;
  memcpy(entry.color, color, sizeof entry.color);
  return true;
}

bool SkeletonAnimationImpl::SetIBLTextures(int32_t setting, vitrel::Texture* lambertian, vitrel::Texture* ggx,
                                           vitrel::Texture* lut, const float rotation[9]) {
  // All arguments are checked before the first write, so a refused call keeps the earlier lighting
  // whole.
  if (lambertian == nullptr || ggx == nullptr || lut == nullptr || setting < 0) return false;
  ibl_setting_ = setting;
  ibl_textures_[0] = lambertian;
  ibl_textures_[1] = ggx;
  ibl_textures_[2] = lut;
  memcpy(ibl_rotation_, rotation, sizeof ibl_rotation_);
  // The drawing's IBL set: the textures, the setting as the mip count, the
  // rotation in the upper-left of a 4 x 4.
  IBLTextureSet& ibl = operator_.uniforms().ibl;
  ibl.mip_count = setting;
  ibl.lambertian = lambertian;
  ibl.ggx = ggx;
  ibl.lut = lut;
  for (int r = 0; r < 3; ++r) {
    // Rows are 3 wide in the source and 4 wide in the target, so rotation[5] (r = 1, c = 2) lands
    // in m[6].
    for (int c = 0; c < 3; ++c) ibl.rotation.m[r * 4 + c] = rotation[r * 3 + c];
  }
  return true;
}

void SkeletonAnimationImpl::SetIBLRotation(const vitrel::Matrix4x4f& matrix) {
  // Takes the upper-left 3 x 3 of the matrix, so m[6] goes to ibl_rotation_[5] and the fourth row
  // and column are ignored.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) ibl_rotation_[r * 3 + c] = matrix.m[r * 4 + c];
  }
}

}  // namespace Skeleton
