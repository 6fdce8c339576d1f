#include "model/skeleton/skeleton_play_list.h"

#include <math.h>

#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_log.h"

namespace Skeleton {

namespace {

constexpr float kDefaultFps = 25.0f;
constexpr float kFrameMatchTolerance = 0.001f;
constexpr float kMinTotalFrames = 0.001f;

std::atomic<int32_t> g_next_play_list_id{0};

float ProjectedTime(float t, float start) {
  const float d = t - start;
  if (d < 0.0f) {
    SKELETON_LOGI("映射时间为负值");
    return kNegativeTimeFloor;
  }
  return d;
}

// The first entry whose offset lies beyond `d`, or `n` when none.
size_t FirstOffsetBeyond(const std::vector<float>& offsets, float d) {
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (d < offsets[i]) return i;
  }
  return offsets.size();
}

const DataAnimation* AnimationNamed(const DataSegment& segment, const std::string& name) {
  for (const DataAnimation& animation : segment.animations) {
    if (animation.name == name) return &animation;
  }
  return nullptr;
}

float CurrentFps(const DataSegment& segment) {
  const DataAnimation* animation = segment.currentAnimation();
  return animation != nullptr ? animation->fps : kDefaultFps;
}

}  // namespace

int32_t NextPlayListId() { return g_next_play_list_id.fetch_add(1, std::memory_order_relaxed); }

int32_t FirstBadRepeat(const std::vector<int32_t>& repeats) {
  for (size_t i = 0; i < repeats.size(); ++i) {
    if (repeats[i] < 0 || (repeats[i] == 0 && i + 1 != repeats.size())) return static_cast<int32_t>(i);
  }
  return -1;
}

void skeletonActionData::reset() {
  actions.clear();
  repeats.clear();
  durations.clear();
  local_starts.clear();
  offsets.clear();
  total = 0.0f;
  start = 0.0f;
  loop = false;
}

bool skeletonActionData::append(int32_t action, int32_t repeat, float first_frame, float frames, float fps) {
  // A clip without length or a rate that is not positive has no duration
  // to divide by.
  if (!(frames > 0.0f) || !(fps > 0.0f)) return false;
  const float duration = frames / fps * static_cast<float>(repeat != 0 ? repeat : 1);
  float offset = 0.0f;
  for (float d : durations) offset += d;
  actions.push_back(action);
  repeats.push_back(repeat);
  durations.push_back(duration);
  local_starts.push_back(first_frame / fps);
  offsets.push_back(offset);
  return true;
}

void skeletonActionData::finish(float start_time) {
  total = 0.0f;
  for (float d : durations) total += d;
  start = start_time;
  loop = !repeats.empty() && repeats.back() == 0;
}

bool skeletonActionData::checkPlayingFinished(float t) const {
  const float d = ProjectedTime(t, start);
  return !loop && d > total;
}

int32_t skeletonActionData::getCurrentAnimGroupId(float t, bool clamp) const {
  const float d = ProjectedTime(t, start);
  const int32_t n = static_cast<int32_t>(actions.size());
  if (d > total) return loop || clamp ? n - 1 : 0;
  const size_t e = FirstOffsetBeyond(offsets, d);
  return e == offsets.size() ? n - 1 : static_cast<int32_t>(e) - 1;
}

int32_t skeletonActionData::currentAction(bool stay, float t) const {
  if (actions.empty()) return -1;
  const float d = ProjectedTime(t, start);
  if (d > total) return loop || stay ? actions.back() : actions.front();
  const size_t e = FirstOffsetBeyond(offsets, d);
  return actions[e == 0 ? 0 : e - 1];
}

float skeletonActionData::localTime(bool stay, float t) const {
  if (actions.empty()) return t;
  const float d = t - start < 0.0f ? kNegativeTimeFloor : t - start;
  const size_t n = actions.size();
  auto within = [this](size_t i, float x) {
    // One pass of the entry; a repeat count of 0 never wraps.
    if (repeats[i] == 0) return x;
    const float pass = durations[i] / static_cast<float>(repeats[i]);
    return pass > 0.0f ? fmodf(x, pass) : 0.0f;
  };
  if (d > total) {
    const size_t last = n - 1;
    if (loop) return local_starts[last] + (durations[last] > 0.0f ? fmodf(d - total, durations[last]) : 0.0f);
    if (stay) return local_starts[last] + durations[last] / static_cast<float>(repeats[last]) - kStayBeforeEnd;
    return local_starts[0];
  }
  const size_t e = FirstOffsetBeyond(offsets, d);
  const size_t index = e == offsets.size() ? n - 1 : (e == 0 ? 0 : e - 1);
  return local_starts[index] + within(index, d - offsets[index]);
}

void MultiAnimController::clear() {
  lists_.clear();
  status_.clear();
  sequences_.clear();
  changed_ = false;
  enabled_ = false;
}

const DataSegment* MultiAnimController::segment() const { return mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr; }

bool MultiAnimController::setEnableMultiAnimFlag(bool on) {
  if (on == enabled_) return false;
  if (!on) {
    enabled_ = false;
    return true;
  }
  const DataSegment* s = segment();
  if (s == nullptr) {
    SKELETON_LOGE("无有效数据");
    return false;
  }
  if (s->animations.size() > 1) {
    enabled_ = true;
    return true;
  }
  SKELETON_LOGI("动画数量不足，无法启用多动画同时播放功能");
  return false;
}

void MultiAnimController::setSequences(const std::vector<ActionClipData>& sequences) {
  const DataSegment* s = segment();
  if (s != nullptr && !s->animations.empty()) sequences_ = sequences;
}

int32_t MultiAnimController::getMultiAnimIndexbyName(const std::string& name) const {
  const DataSegment* s = segment();
  if (s == nullptr || s->animations.empty()) {
    SKELETON_LOGI("当前数据段场景无动画 ");
    return -1;
  }
  for (size_t i = 0; i < sequences_.size(); ++i) {
    if (sequences_[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

AnimationErrorState MultiAnimController::addPlayList(const std::vector<AnimPlayDesc>& entries, int32_t* id) {
  if (id != nullptr) *id = -1;
  if (entries.empty()) return kAnimationEmptyList;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int32_t repeat = entries[i].repeat;
    if (repeat < 0 || (repeat == 0 && i + 1 != entries.size())) return kAnimationBadRepeat;
    if (getMultiAnimIndexbyName(entries[i].name) < 0) return kAnimationNameNotFound;
  }
  SinglePlayListController list;
  list.entries = entries;
  list.id = NextPlayListId();
  lists_.push_back(std::move(list));
  if (id != nullptr) *id = lists_.back().id;
  changed_ = true;
  return kAnimationOk;
}

AnimationErrorState MultiAnimController::ToEntries(const std::vector<MultiActionClipDesc>& clips, bool truncate,
                                                   std::vector<AnimPlayDesc>* entries) const {
  const DataSegment* s = segment();
  entries->clear();
  for (size_t i = 0; i < clips.size(); ++i) {
    const MultiActionClipDesc& clip = clips[i];
    if (clip.repeat < 0 || (clip.repeat == 0 && i + 1 != clips.size())) return kAnimationBadRepeat;
    const DataAnimation* animation = s != nullptr ? AnimationNamed(*s, clip.animation) : nullptr;
    if (getMultiAnimIndexbyName(clip.animation) < 0 || animation == nullptr) return kAnimationNameNotFound;
    const DataActionClip* found = nullptr;
    for (const DataActionClip& c : animation->clips) {
      if (c.name == clip.clip) {
        found = &c;
        break;
      }
    }
    const float frames = truncate ? truncf(animation->frame_count) : animation->frame_count;
    // A clip of an animation without frames cannot be placed on it.
    if (found == nullptr || !(frames > 0.0f)) return kAnimationClipNotFound;
    AnimPlayDesc desc;
    desc.name = clip.animation;
    desc.repeat = clip.repeat;
    desc.end_fraction = static_cast<float>(found->end) / frames;
    desc.start_fraction = static_cast<float>(found->start) / frames;
    entries->push_back(desc);
  }
  return kAnimationOk;
}

AnimationErrorState MultiAnimController::addPlayListByClips(const std::vector<MultiActionClipDesc>& clips, bool ready,
                                                            int32_t* id) {
  if (id != nullptr) *id = -1;
  if (!ready) return kAnimationNotReady;
  if (clips.empty()) return kAnimationEmptyList;
  std::vector<AnimPlayDesc> entries;
  const AnimationErrorState state = ToEntries(clips, false, &entries);
  if (state != kAnimationOk) return state;
  return addPlayList(entries, id);
}

bool MultiAnimController::updatePlayList(const std::vector<MultiActionClipDesc>& clips, int32_t id) {
  if (clips.empty()) return false;
  std::vector<AnimPlayDesc> entries;
  if (ToEntries(clips, true, &entries) != kAnimationOk) return false;
  bool found = false;
  for (SinglePlayListController& list : lists_) {
    if (list.id != id) continue;
    list.regenerate = list.regenerate_b = true;
    list.entries = entries;
    found = true;
    break;
  }
  changed_ = true;
  return found;
}

bool MultiAnimController::removePlayList(int32_t id) {
  if (id < 0) {
    SKELETON_LOGE("欲移除的playListId错误");
    return false;
  }
  for (auto it = lists_.begin(); it != lists_.end(); ++it) {
    if (it->id == id) {
      lists_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::vector<AnimPlayDesc>> MultiAnimController::playLists() const {
  std::vector<std::vector<AnimPlayDesc>> out;
  for (const SinglePlayListController& list : lists_) out.push_back(list.entries);
  return out;
}

std::vector<std::vector<MultiActionClipDesc>> MultiAnimController::playListClips() const {
  std::vector<std::vector<MultiActionClipDesc>> out;
  const DataSegment* s = segment();
  for (const SinglePlayListController& list : lists_) {
    std::vector<MultiActionClipDesc> clips;
    for (const AnimPlayDesc& entry : list.entries) {
      MultiActionClipDesc clip;
      clip.animation = entry.name;
      clip.repeat = entry.repeat;
      const DataAnimation* animation = s != nullptr ? AnimationNamed(*s, entry.name) : nullptr;
      if (animation != nullptr) {
        const float frames = truncf(animation->frame_count);
        for (const DataActionClip& c : animation->clips) {
          if (fabsf(static_cast<float>(c.start) - entry.start_fraction * frames) <= kFrameMatchTolerance &&
              fabsf(static_cast<float>(c.end) - entry.end_fraction * frames) <= kFrameMatchTolerance) {
            clip.clip = c.name;
            break;
          }
        }
      }
      clips.push_back(clip);
    }
    out.push_back(std::move(clips));
  }
  return out;
}

void MultiAnimController::regenerate(float t) {
  for (SinglePlayListController& list : lists_) {
    if (!list.regenerate) continue;
    genLocalTimeProjTool(&list.data, list.entries, t);
    list.regenerate = false;
  }
  changed_ = false;
}

void MultiAnimController::genLocalTimeProjTool(skeletonActionData* data, const std::vector<AnimPlayDesc>& entries,
                                               float start) const {
  const DataSegment* s = segment();
  if (s == nullptr) return;
  data->reset();
  const float fps = CurrentFps(*s);
  for (const AnimPlayDesc& entry : entries) {
    const int32_t index = getMultiAnimIndexbyName(entry.name);
    if (index < 0) {
      // The sequence has left the model since the list was added: the
      // entry keeps its place and takes no time.
      data->actions.push_back(-1);
      data->repeats.push_back(entry.repeat);
      data->offsets.push_back(data->durations.empty() ? 0.0f : data->offsets.back() + data->durations.back());
      data->durations.push_back(0.0f);
      data->local_starts.push_back(0.0f);
      continue;
    }
    const ActionClipData& sequence = sequences_[static_cast<size_t>(index)];
    if (!data->append(index, entry.repeat, static_cast<float>(sequence.start),
                      static_cast<float>(sequence.end - sequence.start), fps)) {
      SKELETON_LOGE("动画帧序列信息设置错误，设置的animion帧数不能为0");
      // A torn list would be read past its shorter vectors.
      data->reset();
      return;
    }
  }
  data->finish(start);
}

int32_t MultiAnimController::getRemainingNumberOfRepeat(const SinglePlayListController& list, int32_t entry,
                                                        float t) const {
  const DataSegment* s = segment();
  if (s == nullptr || entry < 0 || static_cast<size_t>(entry) >= list.entries.size() ||
      static_cast<size_t>(entry) >= list.data.offsets.size()) {
    SKELETON_LOGE("剩余循环次数计算错误");
    return -1;
  }
  const int32_t r = list.entries[static_cast<size_t>(entry)].repeat;
  if (r == 0 || r == 1) return r;
  const float d = t - list.data.start;
  if (d < 0.0f) {
    SKELETON_LOGI("映射时间为负值");
    return r;
  }
  if (d > list.data.total) return 1;
  const int32_t index = getMultiAnimIndexbyName(list.entries[static_cast<size_t>(entry)].name);
  const float fps = CurrentFps(*s);
  if (index < 0 || !(fps > 0.0f)) return r;
  const ActionClipData& sequence = sequences_[static_cast<size_t>(index)];
  const float length = static_cast<float>(sequence.end - sequence.start) / fps;
  if (!(length > 0.0f)) return r;
  const int32_t k = static_cast<int32_t>((d - list.data.offsets[static_cast<size_t>(entry)]) / length);
  if (r >= k) return r - k + (r == k ? 1 : 0);
  SKELETON_LOGE("剩余循环次数计算错误");
  return -1;
}

float MultiAnimController::getLocalProjectTickTime(const SinglePlayListController& list, float t) const {
  const DataSegment* s = segment();
  if (s == nullptr) return 0.0f;
  const float a = list.data.localTime(true, t);
  const float f = CurrentFps(*s);
  float c = 0.0f;
  for (const AnimPlayDesc& entry : list.entries) {
    const DataAnimation* animation = AnimationNamed(*s, entry.name);
    if (animation != nullptr) c += animation->frame_count * static_cast<float>(entry.repeat >= 2 ? entry.repeat : 1);
  }
  if (fabsf(c) < kMinTotalFrames || !(f > 0.0f)) {
    SKELETON_LOGE("原始模型文件动画信息设置错误，设置的animion总帧数不能为0");
    return 0.0f;
  }
  return f * fmodf(a, c / f);
}

}  // namespace Skeleton
