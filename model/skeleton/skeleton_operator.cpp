/*
 * Poses a skeletal model: turns a play time into a frame, samples the animation keys, and writes
 * node world matrices and the bone palette. Attach an instance and a mesh first; frameUpdate then
 * picks single or multi-list playback, and both end in evaluate. Node matrices belong to the
 * operator, while the palette, play timing and action queue live in the instance's play state, so
 * pausing, playback and bounds queries act on the same data. Bounds queries pose the model at rest
 * once per attach, then measure against whatever the palette holds.
 */
#include "model/skeleton/skeleton_operator.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_log.h"
#include "render/system/maco_render_helpers.h"

namespace Skeleton {

namespace {

constexpr double kEulerDegreesToRadians = 0.017453292519943;
// Above this cosine the two rotations are so close that sin(theta) nears zero, so SampleQuat
// blends linearly instead of dividing by it.
constexpr float kSlerpLinearThreshold = 0.9995f;
// Float offsets within one interleaved vertex, used by skinnedMeshBounds. They must match the
// layout of the mesh's vertex buffer, with the Pbr set for meshes whose pbr() is true.
constexpr size_t kWeightsAt = 8;
constexpr size_t kSlotsAt = 12;
constexpr size_t kPbrWeightsAt = 14;
constexpr size_t kPbrSlotsAt = 18;
constexpr size_t kPbrNormalAt = 3;

// The position of a key list's segment that holds `frame`, and the blend
// factor within it; false when a single key (or a frame outside the keys)
// decides alone, `*i` then naming that key.
template <typename Key>
bool Bracket(const std::vector<Key>& keys, float frame, size_t* i, size_t* j, float* f) {
  const size_t n = keys.size();
  // The list must not be empty, since keys[0] is read here. On a false return j and f stay as the
  // caller set them.
  if (n == 1 || frame <= keys[0].time) {
    *i = 0;
    return false;
  }
  if (frame >= keys[n - 1].time) {
    *i = n - 1;
    return false;
  }
  size_t at = 0;
  // Half-open intervals make the later key win at equal times: with keys at 0, 10, 10 and 20,
  // frame 10 lands on the third key. The scan expects ascending times; if no interval matches,
  // segment 0 is used.
  for (size_t k = 0; k + 1 < n; ++k) {
    if (keys[k].time <= frame && frame < keys[k + 1].time) {
      at = k;
      break;
    }
  }
  *i = at;
  *j = std::min(at + 1, n - 1);
  // With keys at 0, 10 and 20, frame 15 gives i = 1, j = 2 and a factor of (15 - 10) / 10 = 0.5.
  // The span test keeps a zero or negative span from being divided by.
  const float span = keys[*j].time - keys[at].time;
  *f = span > 0.0f ? (frame - keys[at].time) / span : 0.0f;
  return true;
}

// Expects a unit quaternion, since nothing here divides by its length. Elements are stored so that
// translation would sit in m[12] to m[14], matching evaluate.
vitrel::Matrix4x4f QuatMatrix(const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[0] = 1.0f - 2.0f * (y * y + z * z);
  m.m[1] = 2.0f * (x * y + z * w);
  m.m[2] = 2.0f * (x * z - y * w);
  m.m[4] = 2.0f * (x * y - z * w);
  m.m[5] = 1.0f - 2.0f * (x * x + z * z);
  m.m[6] = 2.0f * (y * z + x * w);
  m.m[8] = 2.0f * (x * z + y * w);
  m.m[9] = 2.0f * (y * z - x * w);
  m.m[10] = 1.0f - 2.0f * (x * x + y * y);
  return m;
}

// Adds to what is already in out, so a blend has to start from a zero matrix, not from identity.
void AddScaled(vitrel::Matrix4x4f* out, const vitrel::Matrix4x4f& m, float w) {
  for (int k = 0; k < 16; ++k) out->m[k] += m.m[k] * w;
}

// The first animation of that name wins. The pointer refers into the segment's list and lasts only
// as long as that list is unchanged.
const DataAnimation* Named(const DataSegment& segment, const std::string& name) {
  for (const DataAnimation& animation : segment.animations) {
    if (animation.name == name) return &animation;
  }
  return nullptr;
}

}  // namespace

// An empty list gives zero, which as a scale would collapse the node; evaluate therefore tests for
// empty scale keys before calling.
Vec3 SampleVec3(const std::vector<DataKeyVec3>& keys, float frame) {
  if (keys.empty()) return Vec3();
  size_t i = 0, j = 0;
  float f = 0.0f;
  if (!Bracket(keys, frame, &i, &j, &f)) return keys[i].value;
  const Vec3& a = keys[i].value;
  const Vec3& b = keys[j].value;
  return Vec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Spherical interpolation along the shorter arc, with a normalised result. An empty list gives the
// identity rotation, so callers need no test of their own.
void SampleQuat(const std::vector<DataKeyQuat>& keys, float frame, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  if (keys.empty()) return;
  size_t i = 0, j = 0;
  float f = 0.0f;
  float q[4];
  if (!Bracket(keys, frame, &i, &j, &f)) {
    memcpy(q, keys[i].value, sizeof q);
  } else {
    const float* a = keys[i].value;
    float b[4] = {keys[j].value[0], keys[j].value[1], keys[j].value[2], keys[j].value[3]};
    float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation; negating b when the dot product is negative avoids turning
    // the long way round. b is a copy, so the stored key keeps its sign.
    if (dot < 0.0f) {
      for (float& v : b) v = -v;
      dot = -dot;
    }
    float wa = 1.0f - f;
    float wb = f;
    if (dot < kSlerpLinearThreshold) {
      const float theta = acosf(dot);
      const float s = sinf(theta);
      wa = sinf((1.0f - f) * theta) / s;
      wb = sinf(f * theta) / s;
    }
    for (int k = 0; k < 4; ++k) q[k] = wa * a[k] + wb * b[k];
  }
  const float length = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Written as a negated comparison so that NaN is caught as well as zero; out then keeps the
  // identity set at the top.
  if (!(length > 0.0f)) return;
  for (int k = 0; k < 4; ++k) out[k] = q[k] / length;
}

void PlayTiming::reset() {
  time_base = 0;
  finished = false;
  playing = true;
  resumed = false;
  stay_at_last_frame = true;
  // Negative times mean "not set": pause, for one, refuses while last_mapped is below zero.
  paused_at = paused_local = resumed_at = last_mapped = last_local_frame = -1.0f;
}

// Restores every default but keeps the same multi-animation controller object, emptied, so
// pointers to it stay valid. play.multi must not be null. It is moved out first because the
// assignment below replaces the whole play state.
void SkeletonInstanceParam::reset() {
  MultiAnimController* multi = play.multi.get();
  multi->clear();
  std::unique_ptr<MultiAnimController> keep = std::move(play.multi);
  *this = SkeletonInstanceParam();
  play.multi = std::move(keep);
}

// Recomputes only what is marked dirty. Code that changes position, rotation or scale must set
// model_dirty, and code that changes view or projection must set combined_dirty, or the old
// matrices stay in use.
void SkeletonInstanceParam::updateMatrices() {
  if (model_dirty) {
    const vitrel::Quaterniond q =
        maco::QuaternionFromEuler(rotation[0] * kEulerDegreesToRadians, rotation[1] * kEulerDegreesToRadians,
                                  rotation[2] * kEulerDegreesToRadians);
    vitrel::Matrix4x4f s = vitrel::Matrix4x4f::Identity();
    s.m[0] = s.m[5] = s.m[10] = scale;
    vitrel::Matrix4x4f::Multiply(model, s, maco::QuaternionToMatrix(q));
    // Multiply applies its first operand first, so the model matrix scales, then rotates, then
    // translates. The output is also an input here, which Multiply has to allow.
    vitrel::Matrix4x4f::Multiply(model, model, vitrel::Matrix4x4f::Translation(position[0], position[1], position[2]));
    model_dirty = false;
    combined_dirty = true;
  }
  if (combined_dirty) {
    // The same operand order yields projection x view x model for column vectors.
    vitrel::Matrix4x4f::Multiply(combined, model, view);
    vitrel::Matrix4x4f::Multiply(combined, combined, projection);
    combined_dirty = false;
  }
}

void SkeletonOperator::reset() {
  instance_ = nullptr;
  mesh_ = nullptr;
  node_matrices_.clear();
  uniforms_ = SkeletonUniformBlock();
  rest_pending_ = true;
}

// Keeps plain pointers, so both objects must outlive their use here. Nothing is sized yet; prepare
// does that before a pose is written, and the next bounds query sets the rest pose again.
void SkeletonOperator::attach(SkeletonInstanceParam* instance, SkeletonAnimMesh* mesh) {
  instance_ = instance;
  mesh_ = mesh;
  rest_pending_ = true;
}

// Resizes only on a changed count, so a finished pose survives repeated calls. The palette has a
// fixed size, whatever the number of bones in use, and unused entries stay identity.
void SkeletonOperator::prepare() {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  const size_t nodes = segment != nullptr ? segment->nodes.size() : 0;
  if (node_matrices_.size() != nodes) node_matrices_.assign(nodes, vitrel::Matrix4x4f::Identity());
  if (instance_ != nullptr && instance_->play.bone_matrices.size() != kBonePaletteSize) {
    instance_->play.bone_matrices.assign(kBonePaletteSize, vitrel::Matrix4x4f::Identity());
  }
}

// Walks the nodes, building local, then world, then palette matrices. With use_rest the keys are
// ignored in favour of each node's stored local matrix; with only_animated, nodes without a
// channel keep the matrices of an earlier call, which lets one animation be laid over another.
void SkeletonOperator::evaluate(const DataAnimation* animation, float frame, bool use_rest, bool only_animated) {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  if (segment == nullptr || instance_ == nullptr) return;
  // A palette beyond the shader's bones has nothing to draw: no pose.
  if (mesh_->palette().size() > kBonePaletteSize) return;
  prepare();
  std::vector<vitrel::Matrix4x4f>& bones = instance_->play.bone_matrices;
  const std::vector<int32_t>& slots = mesh_->nodeBoneSlots();
  // Parents must come before their children in this order, because a child reads its parent's
  // world matrix from node_matrices_ as written earlier in the walk.
  for (const NodeVisit& visit : mesh_->nodeOrder()) {
    const size_t n = static_cast<size_t>(visit.node);
    if (n >= segment->nodes.size() || n >= node_matrices_.size()) continue;
    const DataNode& node = segment->nodes[n];
    int32_t channel = -1;
    if (animation != nullptr) {
      // Relies on the per-animation channel map having been filled beforehand; an animation absent
      // from it counts as having no channel.
      auto it = node.channel_per_animation.find(animation->name);
      if (it != node.channel_per_animation.end()) channel = it->second;
    }
    const bool keyed = channel >= 0 && static_cast<size_t>(channel) < animation->channels.size() &&
                       animation->channels[static_cast<size_t>(channel)].HasKeys();
    if (only_animated && channel < 0) continue;
    vitrel::Matrix4x4f local = node.local;
    // Keys replace the stored local matrix as a whole: a channel with only translation keys gets
    // scale 1 and no rotation, not the node's own values.
    if (!use_rest && keyed) {
      const DataAnimationChannel& c = animation->channels[static_cast<size_t>(channel)];
      vitrel::Matrix4x4f s = vitrel::Matrix4x4f::Identity();
      if (!c.scale_keys.empty()) {
        const Vec3 v = SampleVec3(c.scale_keys, frame);
        s.m[0] = v.x;
        s.m[5] = v.y;
        s.m[10] = v.z;
      }
      float q[4];
      SampleQuat(c.rotation_keys, frame, q);
      vitrel::Matrix4x4f t = vitrel::Matrix4x4f::Identity();
      if (!c.translation_keys.empty()) {
        const Vec3 v = SampleVec3(c.translation_keys, frame);
        t.m[12] = v.x;
        t.m[13] = v.y;
        t.m[14] = v.z;
      }
      vitrel::Matrix4x4f::Multiply(local, s, QuatMatrix(q));  // R x S
      vitrel::Matrix4x4f::Multiply(local, local, t);          // T x R x S
    }
    vitrel::Matrix4x4f world;
    const vitrel::Matrix4x4f& parent = visit.parent >= 0 && static_cast<size_t>(visit.parent) < node_matrices_.size()
                                           ? node_matrices_[static_cast<size_t>(visit.parent)]
                                           : vitrel::Matrix4x4f::Identity();
    vitrel::Matrix4x4f::Multiply(world, local, parent);  // parent x local
    node_matrices_[n] = world;
    // A slot of -1 marks a node that drives no palette bone; its world matrix still matters to its
    // children.
    const int32_t slot = n < slots.size() ? slots[n] : -1;
    if (slot >= 0 && static_cast<size_t>(slot) < bones.size()) {
      // The offset matrix acts on the vertex first, then the node's world matrix.
      vitrel::Matrix4x4f::Multiply(bones[static_cast<size_t>(slot)], node.offset_matrix, world);
    }
  }
}

// Maps the caller's time to a frame and poses the model only if that frame differs from the last
// one posed.
void SkeletonOperator::frameUpdate(float t) {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  if (segment == nullptr || instance_ == nullptr) return;
  AnimationPlayState& play = instance_->play;
  if (play.multi->enabled() && !play.multi->lists().empty()) {
    multiFrameUpdate(t);
    return;
  }
  const DataAnimation* animation = segment->animations.empty() ? nullptr : segment->currentAnimation();
  const float fps = animation != nullptr ? animation->fps : kDefaultAnimationFps;
  const float frames = animation != nullptr ? animation->frame_count : kDefaultFrameCount;
  PlayTiming& timing = play.timing;
  if (timing.playing) {
    // Removes the time spent paused: paused at 3, resumed at 10, a call at 12 maps to 3 + (12 -
    // 10) = 5. last_mapped holds the mapped time, so a second pause continues from 5 and pauses
    // add up correctly.
    if (timing.resumed) t = timing.paused_at + (t - timing.resumed_at);
    timing.last_mapped = t;
  }
  timing.finished = play.action_data.checkPlayingFinished(t);
  const float period = fps > 0.0f ? frames / fps : 0.0f;
  // Wraps into one run of the animation: 50 frames at 25 fps last 2 seconds, so a local time of
  // 2.4 becomes 0.4, frame 10. A zero rate or length gives frame 0 rather than a division by zero.
  const float local = period > 0.0f ? fmodf(play.action_data.localTime(timing.stay_at_last_frame, t), period) : 0.0f;
  const float frame = fps > 0.0f ? fps * local : 0.0f;
  // A negative last_frame means no frame has been posed yet, so the first call always gets past
  // this test.
  if (play.last_frame >= 0.0f && fabsf(frame - play.last_frame) <= kFrameEpsilon) return;
  if (!timing.playing) return;
  evaluate(animation, frame, play.use_rest_pose, false);
  play.last_frame = frame;
  timing.last_local_frame = frame;
}

// Plays several lists at once, in order: the first poses the whole skeleton, later ones overwrite
// only nodes their animation has a channel for. Mesh, segment and instance must exist, which
// frameUpdate checks before calling.
void SkeletonOperator::multiFrameUpdate(float t) {
  const DataSegment* segment = mesh_->segmentAt(0);
  MultiAnimController& multi = *instance_->play.multi;
  const std::vector<SinglePlayListController>& lists = multi.lists();
  std::vector<AnimPlayDesc>& status = multi.status();
  status.resize(lists.size());
  for (size_t j = 0; j < lists.size(); ++j) {
    const SinglePlayListController& list = lists[j];
    if (list.entries.empty()) continue;
    int32_t k = list.data.empty() ? 0 : list.data.getCurrentAnimGroupId(t, true);
    // The group id is clamped to the entries, so an id outside the list selects the first or last
    // one.
    k = std::max(0, std::min(k, static_cast<int32_t>(list.entries.size()) - 1));
    const AnimPlayDesc& desc = list.entries[static_cast<size_t>(k)];
    // Copied before the animation lookup, so the status names the current entry even when no
    // animation of that name exists.
    status[j] = desc;
    const DataAnimation* animation = Named(*segment, desc.name);
    if (animation == nullptr || list.data.empty()) continue;
    const float tick = multi.getLocalProjectTickTime(list, t);
    const float frames = truncf(animation->frame_count);
    const int32_t sequence = multi.getMultiAnimIndexbyName(desc.name);
    const float s = sequence >= 0 ? static_cast<float>(multi.sequences()[static_cast<size_t>(sequence)].start) : 0.0f;
    const float end = desc.end_fraction * frames + s;
    // With 100 frames, a sequence start of 200 and fractions 0.25 to 0.75, a tick of 230 gives
    // min(230 + 25, 275) = 255. The status then reads 0.25 + (255 - 225) / 100 = 0.55.
    const float at = std::min(tick + desc.start_fraction * frames, end);
    if (frames > 0.0f) {
      status[j].start_fraction =
          std::min(1.0f, desc.start_fraction + (at - (desc.start_fraction * frames + s)) / frames);
    }
    status[j].repeat = multi.getRemainingNumberOfRepeat(list, k, t);
    evaluate(animation, at, false, j > 0);
  }
}

// Queues clips of the current animation by name, all or none: one unknown name or refused clip
// empties the queue. Any pause is forgotten first, so playback starts running.
void SkeletonOperator::setUpSinglePlayList(const std::vector<ActionPlayItem>& items, float t) {
  if (instance_ == nullptr) return;
  AnimationPlayState& play = instance_->play;
  PlayTiming& timing = play.timing;
  timing.finished = false;
  timing.playing = true;
  timing.resumed = false;
  timing.paused_at = timing.resumed_at = -1.0f;
  play.action_data.reset();
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  const DataAnimation* animation = segment != nullptr ? segment->currentAnimation() : nullptr;
  if (animation == nullptr) return;
  for (const ActionPlayItem& item : items) {
    const int32_t index = getActionIndexbyName(item.name);
    if (index < 0) {
      play.action_data.reset();
      return;
    }
    const DataActionClip& clip = animation->clips[static_cast<size_t>(index)];
    if (!play.action_data.append(index, item.repeat, static_cast<float>(clip.start),
                                 static_cast<float>(clip.end) - static_cast<float>(clip.start), animation->fps)) {
      SKELETON_LOGE("动画帧序列信息设置错误，设置的animion帧数不能为0");
      play.action_data.reset();
      return;
    }
  }
  play.action_data.finish(t);
}

// Fills two parallel lists, one entry per clip of the current animation; the returned string is
// empty in every case.
std::string SkeletonOperator::getActionList(std::vector<std::string>* names, std::vector<float>* durations) const {
  names->clear();
  durations->clear();
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  const DataAnimation* animation = segment != nullptr ? segment->currentAnimation() : nullptr;
  if (animation == nullptr) {
    SKELETON_LOGI("当前数据段场景无动画 ");
    return std::string();
  }
  for (const DataActionClip& clip : animation->clips) {
    names->push_back(clip.name);
    // Both end frames count: a clip from 10 to 30 at 25 fps lasts 21 / 25 = 0.84 seconds.
    durations->push_back(animation->fps > 0.0f ? static_cast<float>(clip.end - clip.start + 1) / animation->fps : 0.0f);
  }
  return std::string();
}

// The result indexes the current animation's clips and is meaningful only while that animation
// stays current. Of clips with equal names the first is found.
int32_t SkeletonOperator::getActionIndexbyName(const std::string& name) const {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  const DataAnimation* animation = segment != nullptr ? segment->currentAnimation() : nullptr;
  if (animation == nullptr) {
    SKELETON_LOGI("当前数据段场景无动画 ");
    return -1;
  }
  for (size_t i = 0; i < animation->clips.size(); ++i) {
    if (animation->clips[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string SkeletonOperator::getCurrentAction(float t) const {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  const DataAnimation* animation = segment != nullptr ? segment->currentAnimation() : nullptr;
  if (animation == nullptr) {
    SKELETON_LOGI("当前数据段场景无动画 ");
    return std::string();
  }
  if (instance_ == nullptr || instance_->play.action_data.empty()) return std::string();
  const int32_t index = instance_->play.action_data.currentAction(instance_->play.timing.stay_at_last_frame, t);
  // The queue stores indexes taken when it was set up, so they are checked against the clips of
  // the animation that is current now.
  if (index < 0 || static_cast<size_t>(index) >= animation->clips.size()) return std::string();
  return animation->clips[static_cast<size_t>(index)].name;
}

bool SkeletonOperator::pause(bool created) {
  if (instance_ == nullptr || !created) return false;
  PlayTiming& timing = instance_->play.timing;
  // Refuses when already paused, or when frameUpdate has not yet mapped a time to stop at.
  if (!timing.playing || timing.last_mapped < 0.0f) return false;
  timing.playing = false;
  timing.resumed = true;
  timing.paused_at = timing.last_mapped;
  timing.paused_local = timing.last_local_frame;
  return true;
}

bool SkeletonOperator::resume(bool created, float now) {
  if (instance_ == nullptr || !created) return false;
  PlayTiming& timing = instance_->play.timing;
  if (timing.playing) return false;
  timing.playing = true;
  timing.resumed = true;
  // frameUpdate measures from this moment, so now must be on the same clock as the times passed
  // there.
  timing.resumed_at = now;
  return true;
}

const vitrel::Matrix4x4f& SkeletonOperator::nodeMatrix(size_t node) const {
  // A static matrix, so that a reference can be returned for a node out of range as well.
  // References to real nodes last until node_matrices_ is resized or cleared.
  static const vitrel::Matrix4x4f kIdentity = vitrel::Matrix4x4f::Identity();
  return node < node_matrices_.size() ? node_matrices_[node] : kIdentity;
}

// If several nodes list the mesh, the first in node order decides; a mesh no node lists gets
// identity.
vitrel::Matrix4x4f SkeletonOperator::nodeMatrixOfMesh(int32_t mesh) const {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  if (segment == nullptr) return vitrel::Matrix4x4f::Identity();
  for (size_t n = 0; n < segment->nodes.size(); ++n) {
    for (int32_t m : segment->nodes[n].meshes) {
      if (m == mesh) return nodeMatrix(n);
    }
  }
  return vitrel::Matrix4x4f::Identity();
}

bool SkeletonOperator::blendedBoneMatrix(const std::vector<int32_t>& ids, const std::vector<float>& weights,
                                         float tolerance, vitrel::Matrix4x4f* out) const {
  *out = vitrel::Matrix4x4f::Zero();
  if (instance_ == nullptr) return false;
  const std::vector<vitrel::Matrix4x4f>& bones = instance_->play.bone_matrices;
  float sum = 0.0f;
  for (size_t i = 0; i < ids.size() && i < weights.size(); ++i) {
    // On failure out may already hold part of the sum, so callers should use it only after true.
    if (ids[i] < 0 || static_cast<size_t>(ids[i]) >= bones.size()) return false;
    AddScaled(out, bones[static_cast<size_t>(ids[i])], weights[i]);
    sum += weights[i];
    // Stops once the weights reach 1 within the tolerance: for 0.6, 0.4, 0.0 the third id is
    // neither read nor checked. Weights that never reach 1 are not rescaled.
    if (fabsf(1.0f - sum) <= tolerance) break;
  }
  return true;
}

// Runs once per attach or reset and writes into the same palette that playback uses.
void SkeletonOperator::restPoseOnce() {
  if (!rest_pending_ || instance_ == nullptr) return;
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  const DataAnimation* animation =
      segment != nullptr && !segment->animations.empty() ? segment->currentAnimation() : nullptr;
  prepare();
  evaluate(animation, 0.0f, true, false);
  rest_pending_ = false;
}

// Widens min and max rather than setting them, so the caller must fill them with starting values.
// Each failing check comes before the first widening, so a false return leaves both untouched.
bool SkeletonOperator::skinnedMeshBounds(float min[3], float max[3], int32_t mesh) {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  if (segment == nullptr || instance_ == nullptr || mesh < 0 || static_cast<size_t>(mesh) >= segment->meshes.size())
    return false;
  restPoseOnce();
  const std::vector<vitrel::Matrix4x4f>& bones = instance_->play.bone_matrices;
  const std::vector<IndexRange>& ranges = mesh_->vertexRanges();
  if (bones.empty() || static_cast<size_t>(mesh) >= ranges.size()) return false;
  const DataMesh& data = segment->meshes[static_cast<size_t>(mesh)];
  const IndexRange& range = ranges[static_cast<size_t>(mesh)];
  const bool pbr = mesh_->pbr();
  const size_t floats = pbr ? kPbrVertexFloats : kVertexFloats;
  const size_t normal_at = pbr ? kPbrNormalAt : 3;
  const size_t weights_at = pbr ? kPbrWeightsAt : kWeightsAt;
  const size_t slots_at = pbr ? kPbrSlotsAt : kSlotsAt;
  const std::vector<float>& vertices = mesh_->vertices();
  const std::vector<Vec3>& positions = mesh_->positions();
  // Meshes with fewer than two listed bones are skinned by vertex weights over their whole buffer
  // range; the others use their own vertex count, which must fit in that range.
  const size_t count = data.bone_list.size() < 2 ? static_cast<size_t>(range.Count()) : data.vertices.size();
  const size_t first = static_cast<size_t>(range.first);
  if (count > static_cast<size_t>(range.Count()) || (first + count) * floats > vertices.size() ||
      first + count > positions.size()) {
    return false;
  }
  const size_t palette = std::min(mesh_->palette().size(), bones.size());
  // Every slot the mesh names must be a bone of the palette.
  for (size_t v = 0; v < count; ++v) {
    const float* vertex = vertices.data() + (first + v) * floats;
    for (size_t k = 0; k < kBonesPerVertex; ++k) {
      // Slots with zero weight may hold anything, since the blend below skips them too.
      if (vertex[weights_at + k] != 0.0f && static_cast<size_t>(vertex[slots_at + k]) >= palette) return false;
    }
  }
  for (uint16_t bone : data.bone_list) {
    if (bone >= palette) return false;
  }
  const float border = instance_->border_width;
  auto widen = [min, max](const vitrel::Matrix4x4f& m, const float p[4]) {
    vitrel::Vector4f q;
    const vitrel::Vector4f in{p[0], p[1], p[2], p[3]};
    vitrel::Matrix4x4f::MultiplyVector4f(q, m, in);
    // Dividing by w evens out weights that do not sum to 1: with bones whose w row is 0, 0, 0, 1,
    // a sum of 0.8 gives w = 0.8. A vertex without weights gives w = 0 and is left out.
    if (q.w == 0.0f) return;
    const float xyz[3] = {q.x / q.w, q.y / q.w, q.z / q.w};
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], xyz[k]);
      max[k] = std::max(max[k], xyz[k]);
    }
  };
  for (size_t v = 0; v < count; ++v) {
    const float* vertex = vertices.data() + (first + v) * floats;
    const Vec3& base = positions[first + v];
    // Pushes the vertex out along its normal by the border width, so the box also covers the
    // border.
    const float p[4] = {base.x + vertex[normal_at] * border, base.y + vertex[normal_at + 1] * border,
                        base.z + vertex[normal_at + 2] * border, 1.0f};
    if (data.bone_list.size() < 2) {
      vitrel::Matrix4x4f skin = vitrel::Matrix4x4f::Zero();
      for (size_t k = 0; k < kBonesPerVertex; ++k) {
        if (vertex[weights_at + k] == 0.0f) continue;
        AddScaled(&skin, bones[static_cast<size_t>(vertex[slots_at + k])], vertex[weights_at + k]);
      }
      widen(skin, p);
    } else {
      // Takes the vertex under every listed bone instead of blending. If two bones put it at x = 1
      // and x = 3, the box spans 1 to 3 and holds any blend with non-negative weights summing to
      // 1, though it may be larger than the posed mesh.
      for (uint16_t bone : data.bone_list) widen(bones[bone], p);
    }
  }
  return true;
}

}  // namespace Skeleton
