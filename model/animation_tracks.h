// Animation tracks of a glTF model: a track lists named animations that play
// one after the other, each a number of times or for ever; the track set
// drives its tracks with play, pause, resume, restart, stop and remove, and
// once per frame advances every running track by the clock's time since the
// previous frame and samples the current animation's channels into the
// model's node poses. The clock is injected (milliseconds); the default is
// the wall clock.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/gltf_resource.h"
#include "render/base/ref_counted.h"

namespace renderer {

// Track states.
inline constexpr int32_t kAnimationRunning = 0;
inline constexpr int32_t kAnimationPaused = 1;
inline constexpr int32_t kAnimationStopped = 2;
// Item types: an animation of the model, a UV animation, or either (by name).
inline constexpr int32_t kAnimationItemGltf = 0;
inline constexpr int32_t kAnimationItemUv = 1;
inline constexpr int32_t kAnimationItemEither = 2;
// What a track shows after its end.
inline constexpr int32_t kFinishFirstFrame = 0;
inline constexpr int32_t kFinishLastFrame = 1;
inline constexpr int32_t kFinishRestPose = 2;
// Play modes: repeat the sequence loopCount times, for ever; others once.
inline constexpr int32_t kPlayRepeat = 0;
inline constexpr int32_t kPlayForever = 1;
// Results of PlayTrack.
inline constexpr int32_t kAnimationOk = 0;
inline constexpr int32_t kAnimationNoTrack = 4;
// Status the callback gets for a finished track.
inline constexpr int32_t kAnimationTrackFinished = 1;
// Milliseconds per second of track time.
inline constexpr double kAnimationMillisPerSecond = 1000.0;

struct AnimationItemDesc {
  std::string name;
  int32_t type = kAnimationItemGltf;
  int32_t loop = 0;  // 1: the item plays for ever
  int32_t count = 1;
};

// A track as a caller describes it. (The skeleton entity's least form
// keeps a track record of its own, renderer::AnimationTrackInfo; this is
// the glTF model's.)
struct GltfTrackInfo {
  std::vector<AnimationItemDesc> items;
  int32_t finish_mode = kFinishLastFrame;
  int32_t play_mode = kPlayRepeat;
  int32_t loop_count = 1;
};

// One item of a track, resolved against the model's animations.
struct GLTFAnimationInfo {
  std::string name;
  int32_t type = kAnimationItemGltf;
  int32_t anim_index = -1;
  int32_t count = 0;
  int32_t loop = 0;
  float duration = 0.0f;
};

// A node's local transform as the animations write it.
struct NodePose {
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  float scale[3] = {1.0f, 1.0f, 1.0f};
  bool dirty = false;
};

class AnimationTrack : public vitrel::RefCounted {
 public:
  AnimationTrack() = default;
  ~AnimationTrack() override = default;

  std::vector<GLTFAnimationInfo> items;
  int32_t current = -1;
  int64_t elapsed_ms = 0;
  int32_t state = kAnimationStopped;
  int32_t id = 0;
  int32_t finish_mode = kFinishLastFrame;
  int32_t play_mode = kPlayRepeat;
  // The sum of count x duration over the valid items; -1 when one loops.
  float duration = 0.0f;
  int32_t loop_count = 1;
  std::set<int32_t> animated_nodes;
  float last_time = 0.0f;
};

using TrackClock = std::function<int64_t()>;
using TrackCallback = std::function<void(int32_t id, int32_t status)>;

class AnimationTrackSet {
 public:
  // A null clock: the wall clock.
  explicit AnimationTrackSet(TrackClock clock = nullptr);

  // A new stopped track; its id (one process-wide sequence).
  int32_t AddTrack(const GltfTrackInfo& info);
  // kAnimationOk, or kAnimationNoTrack.
  int32_t PlayTrack(int32_t id);
  // From paused only.
  bool ResumeTrack(int32_t id);
  bool ResumeAll();
  // From running only.
  bool PauseTrack(int32_t id);
  bool PauseAll();
  // Elapsed time 0, running; the next update adds no time to any track.
  bool RestartTrack(int32_t id);
  bool StopTrack(int32_t id);
  bool StopAll();
  bool RemoveTrack(int32_t id);
  // Every pose returns to the rest pose at the next update.
  bool RemoveAll();
  // The name of the track's current item, or empty.
  std::string GetCurrentAnimation(int32_t id) const;
  bool IsPlaying() const;
  void SetCallback(TrackCallback callback) { callback_ = std::move(callback); }
  const AnimationTrack* FindTrack(int32_t id) const;

  // One frame: resolves items against `model`'s animations when tracks were
  // added, advances the running tracks and samples their current items into
  // `poses` (one per node, from `rest` when a pose returns to rest). True
  // when an item was applied. Without a model nothing advances.
  bool Update(const md::GLTFResource* model, const std::vector<NodePose>& rest, std::vector<NodePose>* poses);

  // Samples animation `animation` at `local` seconds into `poses`.
  static void Apply(const md::GLTFAnimation& animation, float local, std::vector<NodePose>* poses);

 private:
  AnimationTrack* Find(int32_t id) const;
  void Restore(const AnimationTrack& track, const std::vector<NodePose>& rest, std::vector<NodePose>* poses) const;
  void Resolve(const md::GLTFResource& model);
  void ToRestore(AnimationTrack* track);

  TrackClock clock_;
  TrackCallback callback_;
  std::map<int32_t, vitrel::SmartPtr<AnimationTrack>> tracks_;
  std::vector<vitrel::SmartPtr<AnimationTrack>> to_restore_;
  bool dirty_ = false;
  bool time_base_set_ = false;
  bool restore_all_ = false;
  int64_t last_update_ms_ = 0;
};

}  // namespace renderer
