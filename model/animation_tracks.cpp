/*
 * Plays lists of glTF animations on a shared clock and writes the sampled transforms into node
 * poses. The control calls change a track's state and elapsed time or queue it for restoring;
 * poses change in Update. Each Update with a model first applies queued restores, then resolves
 * item names if a track was added, then advances the running tracks and samples one item of each.
 * Locate finds the keys around a time, Sample blends them, and Apply routes the result to
 * translation, rotation or scale. Finished tracks are reported after all tracks have been
 * advanced.
 */
#include "model/animation_tracks.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "model/model_log.h"
#include "qtk/clock.h"
#include "render/base/log.h"

namespace renderer {

namespace {

constexpr char kTrackLogModule[] = "skeleton";
constexpr char kTrackLogTag[] = "skeleton tool log";
constexpr double kSlerpLinearBelow = 1e-8;
// Compared with the squared length, so it stands for a length of 0.0001.
constexpr float kNormalizeAbove = 1e-8f;
constexpr size_t kVec3 = 3;
constexpr size_t kQuat = 4;

// Track ids: one sequence for every glTF model.
std::atomic<int32_t> g_next_track_id{0};

#define TRACK_LOG(...) MD_LOGI(kTrackLogModule, kTrackLogTag, __VA_ARGS__)

struct KeySpan {
  size_t a = 0;
  size_t b = 0;
  float w = 0.0f;
  float span = 0.0f;  // time(b) - time(a)
};

// Finds the keys around t and the weight between them. Times must be sorted and not empty; Apply
// checks for the empty case. With times 0, 1, 3 and t = 1.5 the result is a = 1, b = 2, span = 2
// and w = 0.25. A t outside the keys clamps to the nearest end, with a == b and w = 0.
KeySpan Locate(const std::vector<float>& times, float t) {
  KeySpan k;
  const auto found = std::lower_bound(times.begin(), times.end(), t);
  if (found == times.end()) {
    k.a = k.b = times.size() - 1;
  } else if (found == times.begin()) {
    k.a = k.b = 0;
  } else {
    k.b = static_cast<size_t>(found - times.begin());
    k.a = k.b - 1;
    k.span = times[k.b] - times[k.a];
    // Two keys at the same time give a zero span; w then stays 0 instead of dividing by it.
    if (k.span > 0.0f) k.w = (t - times[k.a]) / k.span;
  }
  return k;
}

void Slerp(const float* qa, const float* qb, float w, float* out) {
  double c = 0.0;
  for (size_t i = 0; i < kQuat; ++i) c += static_cast<double>(qa[i]) * qb[i];
  // q and -q are the same rotation. Flipping the second weight when the dot product is negative
  // takes the shorter arc.
  const double sign = c < 0.0 ? -1.0 : 1.0;
  c = fabs(c);
  double sa = 1.0 - w;
  double sb = w;
  if (1.0 - c > kSlerpLinearBelow) {
    // Rounding can push the dot product of unit quaternions above 1, where acos would return NaN.
    const double theta = acos(std::min(c, 1.0));
    const double s = sin(theta);
    sa = sin((1.0 - w) * theta) / s;
    sb = sin(w * theta) / s;
  }
  sb *= sign;
  for (size_t i = 0; i < kQuat; ++i) out[i] = static_cast<float>(sa * qa[i] + sb * qb[i]);
}

void Normalize(float* q) {
  float length2 = 0.0f;
  for (size_t i = 0; i < kQuat; ++i) length2 += q[i] * q[i];
  // A quaternion this close to zero has no usable direction, so it is left unscaled.
  if (length2 <= kNormalizeAbove) return;
  const float length = sqrtf(length2);
  for (size_t i = 0; i < kQuat; ++i) q[i] /= length;
}

// The sampled value of a sampler at `t` (`n` components).
void Sample(const md::GLTFAnimationSampler& sampler, float t, size_t n, float* out) {
  KeySpan k = Locate(sampler.times, t);
  if (sampler.interpolation == md::kGltfInterpolationStep) k.w = 0.0f;
  if (sampler.interpolation == md::kGltfInterpolationCubic) {
    // in-tangent, value, out-tangent per key.
    const float* va = sampler.values.data() + (k.a * md::kGltfCubicValuesPerKey + 1) * n;
    // Outside the key range there is no segment to blend, so the key's value is taken without its
    // tangents.
    if (k.a == k.b) {
      std::copy(va, va + n, out);
    } else {
      const float* out_a = sampler.values.data() + (k.a * md::kGltfCubicValuesPerKey + 2) * n;
      const float* vb = sampler.values.data() + (k.b * md::kGltfCubicValuesPerKey + 1) * n;
      const float* in_b = sampler.values.data() + (k.b * md::kGltfCubicValuesPerKey) * n;
      const float w = k.w;
      const float w2 = w * w;
      const float w3 = w2 * w;
      const float h00 = 2 * w3 - 3 * w2 + 1;
      const float h10 = w3 - 2 * w2 + w;
      const float h01 = -2 * w3 + 3 * w2;
      const float h11 = w3 - w2;
      for (size_t i = 0; i < n; ++i) {
        // Hermite blend of two values and two tangents. The tangents are per second, so the key
        // span scales them to the segment; at w = 0 the sum is va and at w = 1 it is vb.
        out[i] = h00 * va[i] + h10 * k.span * out_a[i] + h01 * vb[i] + h11 * k.span * in_b[i];
      }
    }
    // The Hermite sum works on each component alone and does not keep unit length, which a
    // rotation needs.
    if (n == kQuat) Normalize(out);
    return;
  }
  const float* va = sampler.values.data() + k.a * n;
  const float* vb = sampler.values.data() + k.b * n;
  if (n == kQuat) {
    Slerp(va, vb, k.w, out);
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = (1.0f - k.w) * va[i] + k.w * vb[i];
}

}  // namespace

AnimationTrackSet::AnimationTrackSet(TrackClock clock) : clock_(std::move(clock)) {
  // Tests the member, since the parameter has already been moved from.
  if (!clock_) clock_ = [] { return qtk::WallClockMillis(); };
}

AnimationTrack* AnimationTrackSet::Find(int32_t id) const {
  auto found = tracks_.find(id);
  if (found == tracks_.end()) {
    TRACK_LOG("Not has this track: %d", id);
    return nullptr;
  }
  return found->second.Get();
}

// The silent lookup for queries; Find logs a missing id and serves the control calls.
const AnimationTrack* AnimationTrackSet::FindTrack(int32_t id) const {
  auto found = tracks_.find(id);
  return found == tracks_.end() ? nullptr : found->second.Get();
}

int32_t AnimationTrackSet::AddTrack(const GltfTrackInfo& info) {
  auto track = vitrel::MakeSmart<AnimationTrack>();
  for (const AnimationItemDesc& desc : info.items) {
    GLTFAnimationInfo item;
    item.name = desc.name;
    item.type = desc.type;
    item.count = desc.count;
    item.loop = desc.loop;
    track->items.push_back(item);
    TRACK_LOG("animation item: [%s, %d, %d]", desc.name.c_str(), desc.loop, desc.count);
  }
  track->id = g_next_track_id.fetch_add(1);
  track->finish_mode = info.finish_mode;
  track->play_mode = info.play_mode;
  track->loop_count = info.loop_count;
  tracks_[track->id] = track;
  // Item names are matched against the model in the next Update; until then each anim_index is -1.
  dirty_ = true;
  TRACK_LOG("Add animation track: [%d, %d, %d, %d, %d]", track->id, info.finish_mode, info.play_mode, info.loop_count,
            static_cast<int32_t>(info.items.size()));
  return track->id;
}

int32_t AnimationTrackSet::PlayTrack(int32_t id) {
  AnimationTrack* track = Find(id);
  if (track == nullptr) return kAnimationNoTrack;
  TRACK_LOG("Play animation track: [%d]", id);
  // Elapsed time is kept, so playing a paused track goes on from where it stood.
  track->state = kAnimationRunning;
  return kAnimationOk;
}

bool AnimationTrackSet::ResumeTrack(int32_t id) {
  AnimationTrack* track = Find(id);
  if (track == nullptr) return false;
  if (track->state != kAnimationPaused) {
    TRACK_LOG("animation state not AS_PAUSE: [%d]", id);
    return false;
  }
  TRACK_LOG("Resume animation track: [%d]", id);
  track->state = kAnimationRunning;
  return true;
}

bool AnimationTrackSet::ResumeAll() {
  for (auto& [id, track] : tracks_) {
    if (track->state != kAnimationPaused) continue;
    TRACK_LOG("Resume animation track: [%d]", id);
    track->state = kAnimationRunning;
  }
  // The result is true even when no track was paused.
  return true;
}

bool AnimationTrackSet::PauseTrack(int32_t id) {
  AnimationTrack* track = Find(id);
  if (track == nullptr) return false;
  if (track->state != kAnimationRunning) {
    TRACK_LOG("animation state not AS_RUNNING: [%d]", id);
    return false;
  }
  TRACK_LOG("Pause animation track: [%d]", id);
  track->state = kAnimationPaused;
  return true;
}

bool AnimationTrackSet::PauseAll() {
  for (auto& [id, track] : tracks_) {
    if (track->state != kAnimationRunning) continue;
    TRACK_LOG("Pause animation track: [%d]", id);
    track->state = kAnimationPaused;
  }
  return true;
}

bool AnimationTrackSet::RestartTrack(int32_t id) {
  AnimationTrack* track = Find(id);
  if (track == nullptr) return false;
  TRACK_LOG("ReStart animation track: [%d]", id);
  // The time base is shared by the whole set: the next Update measures from its own time, so every
  // running track gains 0 ms in that frame.
  time_base_set_ = false;
  track->elapsed_ms = 0;
  track->state = kAnimationRunning;
  return true;
}

void AnimationTrackSet::ToRestore(AnimationTrack* track) {
  // Reads the track's state, so callers must queue before they change it. A paused or stopped
  // track with another finish mode keeps the pose it last wrote. The queued pointer keeps a
  // removed track alive until Update has used its node list.
  if (track->finish_mode == kFinishRestPose || track->state == kAnimationRunning) to_restore_.emplace_back(track);
}

bool AnimationTrackSet::StopTrack(int32_t id) {
  AnimationTrack* track = Find(id);
  if (track == nullptr) return false;
  ToRestore(track);
  track->elapsed_ms = 0;
  track->state = kAnimationStopped;
  TRACK_LOG("Stop animation track: [%d]", id);
  return true;
}

bool AnimationTrackSet::StopAll() {
  for (auto& [id, track] : tracks_) {
    (void)id;
    ToRestore(track.Get());
    track->elapsed_ms = 0;
    track->state = kAnimationStopped;
  }
  TRACK_LOG("Stop all animation track!");
  return true;
}

bool AnimationTrackSet::RemoveTrack(int32_t id) {
  AnimationTrack* track = Find(id);
  if (track == nullptr) return false;
  ToRestore(track);
  tracks_.erase(id);
  TRACK_LOG("Remove animation track: [%d]", id);
  return true;
}

bool AnimationTrackSet::RemoveAll() {
  for (auto& [id, track] : tracks_) {
    (void)id;
    ToRestore(track.Get());
  }
  tracks_.clear();
  // Resets the whole pose array, including nodes that no removed track animated.
  restore_all_ = true;
  TRACK_LOG("Remove all animation track!");
  return true;
}

// Reports the item chosen by the last Update, so a track just started has no name until the next
// frame. IsPlaying reads the same index.
std::string AnimationTrackSet::GetCurrentAnimation(int32_t id) const {
  const AnimationTrack* track = FindTrack(id);
  if (track == nullptr || track->current < 0) return std::string();
  return track->items[static_cast<size_t>(track->current)].name;
}

bool AnimationTrackSet::IsPlaying() const {
  return std::any_of(tracks_.begin(), tracks_.end(), [](const auto& entry) { return entry.second->current >= 0; });
}

void AnimationTrackSet::Restore(const AnimationTrack& track, const std::vector<NodePose>& rest,
                                std::vector<NodePose>* poses) const {
  for (int32_t node : track.animated_nodes) {
    const auto n = static_cast<size_t>(node);
    // A negative node index becomes a huge size_t, so this test skips it too.
    if (n >= poses->size() || n >= rest.size()) continue;
    (*poses)[n] = rest[n];
    (*poses)[n].dirty = true;
  }
}

// Matches items to animations by exact name, the first match winning, collects the nodes they
// touch for Restore and works out each track's length.
void AnimationTrackSet::Resolve(const md::GLTFResource& model) {
  const std::vector<md::GLTFAnimation>& animations = model.GetAnimations();
  for (auto& [id, track] : tracks_) {
    (void)id;
    for (GLTFAnimationInfo& item : track->items) {
      if (item.type == kAnimationItemGltf || item.type == kAnimationItemEither) {
        item.anim_index = -1;
        for (size_t i = 0; i < animations.size(); ++i) {
          if (animations[i].name != item.name) continue;
          item.anim_index = static_cast<int32_t>(i);
          for (const md::GLTFAnimationChannel& channel : animations[i].channels) {
            track->animated_nodes.insert(channel.node);
          }
          break;
        }
        if (item.anim_index >= 0) {
          // An item that could be either kind is settled as a model animation once its name
          // matches.
          item.type = kAnimationItemGltf;
          item.duration = animations[static_cast<size_t>(item.anim_index)].duration;
          continue;
        }
      }
      MD_LOGI(kTrackLogModule, kTrackLogTag, "animation name:%s is not found", item.name.c_str());
    }
    track->duration = 0.0f;
    for (const GLTFAnimationInfo& item : track->items) {
      if (item.anim_index < 0) continue;
      if (item.loop == 0) {
        // Two plays of 1.5 s and one of 2 s add up to 5 s.
        track->duration += static_cast<float>(item.count) * item.duration;
      } else if (item.loop == 1) {
        // An endless item gives the sequence no end; -1 keeps Update from wrapping or finishing
        // the track.
        track->duration = -1.0f;
        break;
      }
    }
  }
  dirty_ = false;
}

void AnimationTrackSet::Apply(const md::GLTFAnimation& animation, float local, std::vector<NodePose>* poses) {
  for (const md::GLTFAnimationChannel& channel : animation.channels) {
    if (channel.sampler >= animation.samplers.size()) continue;
    const md::GLTFAnimationSampler& sampler = animation.samplers[channel.sampler];
    // Sample reads the last key at size() - 1, so a sampler without keys must not reach it. Morph
    // weights have no place in a NodePose.
    if (sampler.times.empty() || channel.path == md::kGltfPathWeights) continue;
    if (channel.node < 0 || static_cast<size_t>(channel.node) >= poses->size()) continue;
    NodePose& pose = (*poses)[static_cast<size_t>(channel.node)];
    if (channel.path == md::kGltfPathRotation) {
      Sample(sampler, local, kQuat, pose.rotation);
    } else {
      Sample(sampler, local, kVec3, channel.path == md::kGltfPathTranslation ? pose.translation : pose.scale);
    }
    pose.dirty = true;
  }
}

bool AnimationTrackSet::Update(const md::GLTFResource* model, const std::vector<NodePose>& rest,
                               std::vector<NodePose>* poses) {
  // Leaves queued restores and the time base as they are for the next call that has a model.
  if (model == nullptr || poses == nullptr) return false;
  if (restore_all_) {
    *poses = rest;
    for (NodePose& pose : *poses) pose.dirty = true;
    restore_all_ = false;
  }
  // Restores come before sampling, so a running track that shares a node with a stopped one has
  // the last word.
  for (const auto& track : to_restore_) Restore(*track, rest, poses);
  to_restore_.clear();
  if (dirty_) Resolve(*model);
  const std::vector<md::GLTFAnimation>& animations = model->GetAnimations();
  const int64_t now = clock_();
  if (!time_base_set_) {
    // Without a first base, the clock's entire reading would count as elapsed time.
    last_update_ms_ = now;
    time_base_set_ = true;
  }
  bool applied = false;
  std::vector<int32_t> finished;
  for (auto& [id, track] : tracks_) {
    track->current = -1;
    if (track->state != kAnimationRunning) continue;
    track->elapsed_ms += now - last_update_ms_;
    float t = static_cast<float>(static_cast<double>(track->elapsed_ms) / kAnimationMillisPerSecond);
    // A sequence of no length never wraps (fmodf by 0 is no time).
    if (track->play_mode == kPlayRepeat) {
      // With a duration of 2 s and 3 loops, 5 s wraps to 1 s. From 6 s on t stays unwrapped, runs
      // past every item and lets the track finish.
      if (track->duration > 0.0f && t < track->duration * static_cast<float>(track->loop_count)) {
        t = fmodf(t, track->duration);
      }
    } else if (track->play_mode == kPlayForever && track->duration > 0.0f) {
      t = fmodf(t, track->duration);
    }
    float acc = 0.0f;
    int32_t first = -1;
    int32_t last = -1;
    int32_t current = -1;
    // Walks the sequence to the item that covers t, with acc as that item's start. For A played
    // twice at 1 s and B once at 3 s, t = 3.5 passes A's end at 2 and picks B, 1.5 s in.
    for (size_t i = 0; i < track->items.size(); ++i) {
      const GLTFAnimationInfo& item = track->items[i];
      // Resolved against an earlier model: not valid for this one.
      if (item.anim_index < 0 || static_cast<size_t>(item.anim_index) >= animations.size()) continue;
      if (first == -1) first = static_cast<int32_t>(i);
      if (item.loop != 0) {
        current = static_cast<int32_t>(i);
        break;
      }
      const float end = acc + static_cast<float>(item.count) * item.duration;
      // Strict, so a time exactly on a boundary belongs to the next item and an item of no length
      // is passed over.
      if (end > t) {
        current = static_cast<int32_t>(i);
        break;
      }
      acc = end;
      last = static_cast<int32_t>(i);
    }
    if (current >= 0) {
      const GLTFAnimationInfo& item = track->items[static_cast<size_t>(current)];
      const float d = t - acc;
      float local = 0.0f;
      if (item.duration > 0.0f) {
        // Drops the plays already done: 1.4 s into an item of 1 s gives 0.4 s of its second play.
        local = item.loop != 0 ? fmodf(d, item.duration) : d - truncf(d / item.duration) * item.duration;
      }
      Apply(animations[static_cast<size_t>(item.anim_index)], local, poses);
      track->current = current;
      applied = true;
    } else if (track->finish_mode == kFinishRestPose) {
      Restore(*track, rest, poses);
    } else if (track->finish_mode == kFinishLastFrame && last != -1) {
      const GLTFAnimationInfo& item = track->items[static_cast<size_t>(last)];
      // Locate clamps to the last key, so a channel that ends before the animation does holds its
      // final value.
      Apply(animations[static_cast<size_t>(item.anim_index)], item.duration, poses);
    } else if (track->finish_mode == kFinishFirstFrame && first != -1) {
      const GLTFAnimationInfo& item = track->items[static_cast<size_t>(first)];
      Apply(animations[static_cast<size_t>(item.anim_index)], 0.0f, poses);
    }
    // Fires on the frame that crosses the end. For a track with an endless item the duration is -1
    // and last_time is at least 0 under a clock that does not run backwards, so it does not
    // finish.
    if (track->last_time <= track->duration && t > track->duration) {
      finished.push_back(id);
      track->state = kAnimationStopped;
    }
    track->last_time = t;
  }
  // Called outside the loop over tracks_, so a callback may add or remove tracks without breaking
  // the iteration.
  if (callback_) {
    for (int32_t id : finished) callback_(id, kAnimationTrackFinished);
  }
  // Uses the time read at the start of the frame, so time spent sampling and in callbacks counts
  // towards the next one.
  last_update_ms_ = now;
  return applied;
}

}  // namespace renderer
