#include "model/uv_animation.h"

#include <math.h>

#include <algorithm>

#include "model/model_log.h"
#include "render/base/log.h"

namespace renderer {

namespace {

#define UV_LOG(...) MD_LOGI(kUvLogModule, kUvLogTag, __VA_ARGS__)

bool ValidChannel(int32_t channel) { return channel >= 0 && channel < kUvChannelCount; }

// The segment weight: 0 for a zero-length (or not finite) segment, else
// clamped to [0, 1].
float SegmentWeight(float t, float from, float to) {
  const float length = to - from;
  if (!(length > 0.0f)) return 0.0f;
  const float u = (t - from) / length;
  if (!(u > 0.0f)) return 0.0f;
  return u > 1.0f ? 1.0f : u;
}

}  // namespace

// --- mappings ------------------------------------------------------------------------------

void UvMappingHandle::AddUvMappingInfo(const UvMappingInfo& info) {
  if (!ValidChannel(info.m_uvChannel)) return;
  UV_LOG(
      "AddUvMappingInfo m_meshName:%s, m_uvChannel:%i, m_type:%i, m_directionU:(%f,%f,%f), m_directionV:(%f, %f, "
      "%f)",
      info.m_meshName.c_str(), info.m_uvChannel, info.m_type, info.m_directionU[0], info.m_directionU[1],
      info.m_directionU[2], info.m_directionV[0], info.m_directionV[1], info.m_directionV[2]);
  mappings_.push_back(info);
}

void UvMappingHandle::GetMeshUvMapping(const std::string& mesh, UvMappingState* state) const {
  if (state == nullptr) return;
  *state = UvMappingState();
  for (const UvMappingInfo& info : mappings_) {
    const int32_t c = info.m_uvChannel;
    if (info.m_meshName != mesh || !ValidChannel(c) || state->set[c] != 0) continue;
    state->type[c] = info.m_type;
    for (int i = 0; i < 3; ++i) {
      state->direction_u[c][i] = info.m_directionU[i];
      state->direction_v[c][i] = info.m_directionV[i];
    }
    state->set[c] = 1;
  }
}

// --- animations ----------------------------------------------------------------------------

void UvAnimationHandle::AddUvAnimation(const UvAnimation& animation, int32_t version) {
  UV_LOG("AddUvAnimation m_animationName:%s, m_animationSeparates size:%zu", animation.m_animationName.c_str(),
         animation.m_animationSeparates.size());
  UvAnimation kept;
  kept.m_animationName = animation.m_animationName;
  for (const UvAnimationSeparate& separate : animation.m_animationSeparates) {
    UV_LOG(
        "UvAnimationSeparate m_meshName:%s, m_uvChannel:%i, m_delayTime:%f, m_speed:%f, m_playTimes:%i, "
        "m_keyFrames size:%zu",
        separate.m_meshName.c_str(), separate.m_uvChannel, separate.m_delayTime, separate.m_speed, separate.m_playTimes,
        separate.m_keyFrames.size());
    if (ValidChannel(separate.m_uvChannel)) kept.m_animationSeparates.push_back(separate);
  }
  if (version < kUvNamedAnimationVersion) {
    continuous_.push_back(std::move(kept));
  } else {
    named_.emplace(kept.m_animationName, std::move(kept));
  }
}

void UvAnimationHandle::Reset() {
  continuous_.clear();
  named_.clear();
}

void UvAnimationHandle::ClearStates() {
  named_states_.clear();
  continuous_states_.clear();
}

std::vector<std::string> UvAnimationHandle::NamedAnimationNames() const {
  std::vector<std::string> names;
  names.reserve(named_.size());
  for (const auto& entry : named_) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

float UvAnimationHandle::Duration(const std::string& name) const {
  auto found = named_.find(name);
  if (found == named_.end()) return 0.0f;
  float duration = 0.0f;
  for (const UvAnimationSeparate& separate : found->second.m_animationSeparates) {
    if (separate.m_keyFrames.size() < kUvMinKeyFrames) continue;
    duration = std::max(duration, separate.m_keyFrames.back().time);
  }
  return duration;
}

void UvAnimationHandle::EvaluateSeparate(const UvAnimationSeparate& separate, float time, UvTransformState* state) {
  const int32_t c = separate.m_uvChannel;
  if (state == nullptr || !ValidChannel(c) || state->set[c] != 0) return;
  float t = time - separate.m_delayTime;
  // Not started (a time that is no number never starts).
  if (!(t >= 0.0f)) return;
  const std::vector<UvKeyFrame>& frames = separate.m_keyFrames;
  if (frames.size() < kUvMinKeyFrames) return;
  t *= separate.m_speed;
  if (!isfinite(t)) return;
  const float last = frames.back().time;
  if (separate.m_playTimes >= 0 && t > last * static_cast<float>(separate.m_playTimes)) return;  // finished
  // The play length is never 0: fmodf by 0 is no number.
  const float length = std::max(last, kUvMinPlayTime);
  t = fmodf(t, length);
  t = std::max(t, kUvMinPlayTime);
  t = std::min(t, length - kUvMinPlayTime);
  // The first key frame after the first at or after t ends the segment;
  // key frames out of order that leave none use the last segment.
  size_t next = frames.size() - 1;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].time >= t) {
      next = i;
      break;
    }
  }
  const UvKeyFrame& from = frames[next - 1];
  const UvKeyFrame& to = frames[next];
  const float u = SegmentWeight(t, from.time, to.time);
  for (int k = 0; k < 2; ++k) {
    state->offset[c][k] = from.offset[k] * (1.0f - u) + to.offset[k] * u;
    state->scale[c][k] = from.scale[k] * (1.0f - u) + to.scale[k] * u;
  }
  state->set[c] = 1;
}

void UvAnimationHandle::EvaluateUvAnimation(const UvAnimation& animation, float time,
                                            std::unordered_map<std::string, UvTransformState>* states) {
  if (states == nullptr) return;
  for (const UvAnimationSeparate& separate : animation.m_animationSeparates) {
    UvTransformState state;
    EvaluateSeparate(separate, time, &state);
    (*states)[separate.m_meshName] = state;
  }
}

void UvAnimationHandle::UpdateNamed(const std::string& name, float time) {
  auto found = named_.find(name);
  if (found != named_.end()) EvaluateUvAnimation(found->second, time, &named_states_);
}

void UvAnimationHandle::UpdateContinuous(float time) {
  for (const UvAnimation& animation : continuous_) EvaluateUvAnimation(animation, time, &continuous_states_);
}

bool UvAnimationHandle::GetMeshUvState(const std::string& mesh, UvTransformState* state) const {
  if (state == nullptr) return false;
  *state = UvTransformState();
  bool held = false;
  auto continuous = continuous_states_.find(mesh);
  if (continuous != continuous_states_.end()) {
    *state = continuous->second;
    held = true;
  }
  auto named = named_states_.find(mesh);
  if (named != named_states_.end()) {
    *state = named->second;
    held = true;
  }
  return held;
}

// --- resource ------------------------------------------------------------------------------

UvEntityResource::UvEntityResource() { UV_LOG("UvEntityResource Create"); }

UvEntityResource::~UvEntityResource() { UV_LOG("UvEntityResource Destroy"); }

void UvEntityResource::ResetUvData() {
  mapping_.Reset();
  animation_.Reset();
}

void UvEntityResource::SetConfig(const UvConfig& config) {
  ResetUvData();
  for (const UvMappingInfo& info : config.mappings) mapping_.AddUvMappingInfo(info);
  for (const UvAnimation& animation : config.animations) animation_.AddUvAnimation(animation, config.version);
}

#undef UV_LOG

}  // namespace renderer
