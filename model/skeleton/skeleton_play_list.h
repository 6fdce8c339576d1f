// Play lists of a skeleton model: which actions (clips of an animation) play
// in which order and how often, and the time projection that turns elapsed
// animation time into the entry playing now and the moment of the
// animation's timeline it shows. One single play list per animation object
// and, with multi-animation on, any number of further lists that run at
// once (MultiAnimController).
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "model/skeleton/skeleton_data.h"

namespace Skeleton {

class SkeletonAnimMesh;

// Results of the play-list operations.
enum AnimationErrorState : int32_t {
  kAnimationOk = 0,
  kAnimationNotReady = 2,
  kAnimationNameNotFound = 3,
  kAnimationClipNotFound = 4,
  kAnimationEmptyList = 5,
  kAnimationBadRepeat = 6,
};

// A negative projected time counts as this many seconds.
inline constexpr float kNegativeTimeFloor = 1e-4f;
// How far before its end the last clip holds when it stays.
inline constexpr float kStayBeforeEnd = 1e-4f;

struct ActionPlayItem {
  std::string name;
  int32_t repeat = 1;  // 0: for ever (last item only)
};

struct ActionInfo {
  std::string name;
  float duration = 0.0f;
};

struct AnimPlayDesc {
  std::string name;
  int32_t repeat = 1;
  int32_t extra = -1;
  float end_fraction = 1.0f;
  float start_fraction = 0.0f;
};

struct MultiActionClipDesc {
  std::string animation;
  std::string clip;
  int32_t repeat = 1;
};

// The time projection of one play list.
class skeletonActionData {
 public:
  std::vector<int32_t> actions;
  std::vector<int32_t> repeats;
  std::vector<float> durations;
  std::vector<float> local_starts;
  std::vector<float> offsets;
  float total = 0.0f;
  float start = 0.0f;
  bool loop = false;

  void reset();
  bool empty() const { return actions.empty(); }
  // Appends an entry of `frames` (end - start) at `first_frame`; false
  // (nothing appended) for a clip without length or a rate that is not
  // positive.
  bool append(int32_t action, int32_t repeat, float first_frame, float frames, float fps);
  // Sets total, start and loop after the last append.
  void finish(float start_time);
  bool checkPlayingFinished(float t) const;
  int32_t getCurrentAnimGroupId(float t, bool clamp) const;
  int32_t currentAction(bool stay, float t) const;
  float localTime(bool stay, float t) const;
};

// The repeat rule of every list: no negative count, 0 only last. Returns
// the index of the first item that breaks it, or -1.
int32_t FirstBadRepeat(const std::vector<int32_t>& repeats);

struct SinglePlayListController {
  bool regenerate = true;
  bool regenerate_b = true;
  int32_t id = -1;
  std::vector<AnimPlayDesc> entries;
  skeletonActionData data;
};

class MultiAnimController {
 public:
  MultiAnimController() = default;

  void clear();
  void setMeshResource(const SkeletonAnimMesh* mesh) { mesh_ = mesh; }
  bool setEnableMultiAnimFlag(bool on);
  bool enabled() const { return enabled_; }
  bool changed() const { return changed_; }
  void setSequences(const std::vector<ActionClipData>& sequences);
  const std::vector<ActionClipData>& sequences() const { return sequences_; }
  int32_t getMultiAnimIndexbyName(const std::string& name) const;

  AnimationErrorState addPlayList(const std::vector<AnimPlayDesc>& entries, int32_t* id);
  AnimationErrorState addPlayListByClips(const std::vector<MultiActionClipDesc>& clips, bool ready, int32_t* id);
  bool updatePlayList(const std::vector<MultiActionClipDesc>& clips, int32_t id);
  bool removePlayList(int32_t id);
  std::vector<std::vector<AnimPlayDesc>> playLists() const;
  std::vector<std::vector<MultiActionClipDesc>> playListClips() const;
  const std::vector<SinglePlayListController>& lists() const { return lists_; }
  const std::vector<AnimPlayDesc>& status() const { return status_; }
  std::vector<AnimPlayDesc>& status() { return status_; }

  // Rebuilds the projection of every list flagged for it from `t`.
  void regenerate(float t);
  void genLocalTimeProjTool(skeletonActionData* data, const std::vector<AnimPlayDesc>& entries, float start) const;
  int32_t getRemainingNumberOfRepeat(const SinglePlayListController& list, int32_t entry, float t) const;
  float getLocalProjectTickTime(const SinglePlayListController& list, float t) const;

 private:
  const DataSegment* segment() const;
  // The clips converted into entries; an error state on a bad clip.
  AnimationErrorState ToEntries(const std::vector<MultiActionClipDesc>& clips, bool truncate,
                                std::vector<AnimPlayDesc>* entries) const;

  std::vector<SinglePlayListController> lists_;
  std::vector<AnimPlayDesc> status_;
  bool changed_ = false;
  bool enabled_ = false;
  std::vector<ActionClipData> sequences_;
  const SkeletonAnimMesh* mesh_ = nullptr;
};

// The next play-list id (process-wide, never reused).
int32_t NextPlayListId();

}  // namespace Skeleton
