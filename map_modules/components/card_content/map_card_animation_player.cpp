/*
 * Moves card elements between two sets of values, one track of animators per element key. The
 * first apply for a key builds the track and writes the start values; later calls read each
 * animator's progress and blend the matching descriptor into the draw record. Descriptors and
 * animators are paired by position, so callers must keep the order of descriptors for a key until
 * clear drops the tracks.
 */
#include "map_modules/components/card_content/map_card_animation_player.h"

#include <math.h>

#include <algorithm>

namespace veld {
namespace {

constexpr int32_t kCardAnimMaskBits = 64;

float CardLerp(float a, float b, float p) { return a + (b - a) * p; }

}  // namespace

MapCardAnimationPlayer::MapCardAnimationPlayer(vitrel::Framework* owner, int32_t id) : m_owner(owner), m_id(id) {
  m_tracks.max_load_factor(1.0f);
}

MapCardAnimationPlayer::~MapCardAnimationPlayer() { clear(); }

void MapCardAnimationPlayer::clear() {
  m_tracks.clear();
  m_running = false;
}

void MapCardAnimationPlayer::interpolate(const CardAnimDescriptor& d, float p, float animatorReference,
                                         MapCardControl* state) {
  // The range check keeps the shift defined, since shifting a 64-bit value by 64 or more or by a
  // negative count is not.
  if (d.kind >= 0 && d.kind < kCardAnimMaskBits) state->animatedMask |= uint64_t{1} << d.kind;
  if (state->boost) {
    // The boost grows with the distance between the two reference values. A distance of 3 doubles
    // the progress, so 0.3 becomes 0.6, and the cap at 1 keeps the blend from running past the end
    // value.
    p = std::min(1.0f, (fabsf(state->referenceValue - animatorReference) / kCardAnimBoostSpan + 1.0f) * p);
  }
  const CardAnimValues& a = d.from;
  const CardAnimValues& b = d.to;
  switch (d.kind) {
    case kCardAnimAlpha:
      state->animatedAlpha = CardLerp(a.alpha, b.alpha, p);
      break;
    case kCardAnimScale:
      state->scale = CardLerp(a.scale, b.scale, p);
      break;
    case kCardAnimOffset:
      for (int i = 0; i < 3; ++i) {
        state->offset3[i] = CardLerp(static_cast<float>(a.offset[i]), static_cast<float>(b.offset[i]), p);
      }
      break;
    case kCardAnimInteger:
      // The cast cuts towards zero: halfway from 0 to 5 gives 2, and the end value appears only
      // when the blend reaches it.
      state->intValue =
          static_cast<int32_t>(CardLerp(static_cast<float>(a.intValue), static_cast<float>(b.intValue), p));
      break;
    case kCardAnimColorA:
    case kCardAnimColorB: {
      float* out = d.kind == kCardAnimColorA ? state->colorA : state->colorB;
      for (int i = 0; i < 4; ++i) out[i] = CardLerp(static_cast<float>(a.color[i]), static_cast<float>(b.color[i]), p);
      break;
    }
    case kCardAnimTranslation:
    case kCardAnimTranslationAlt:
      state->translation[0] = CardLerp(a.translation[0], b.translation[0], p);
      state->translation[1] = CardLerp(a.translation[1], b.translation[1], p);
      state->translationDepth = CardLerp(a.depth, b.depth, p);
      break;
    case kCardAnimProgressScale:
      state->progress = p;
      state->scale = CardLerp(a.scale, b.scale, p);
      break;
    default:
      if (d.kind >= kCardAnimProgressFirst && d.kind <= kCardAnimProgressLast) state->progress = p;
      break;
  }
}

bool MapCardAnimationPlayer::apply(const std::string& key, const std::vector<CardAnimDescriptor>& descriptors,
                                   MapCardControl* state, bool* finished) {
  if (m_owner == nullptr || state == nullptr) return false;
  // Cleared before the key and descriptor checks, so a refused call with an owner and a state
  // never reports an end.
  if (finished != nullptr) *finished = false;
  if (key.empty() || descriptors.empty()) return false;
  auto it = m_tracks.find(key);
  if (it != m_tracks.end()) {
    // The track keeps the length of the first call; descriptors added later have no animator and
    // are left out.
    const size_t n = std::min(descriptors.size(), it->second.size());
    for (size_t i = 0; i < n; ++i) {
      const MapCardAnimator* animator = it->second[i].get();
      if (animator == nullptr) continue;
      m_running = animator->state() != kCardAnimatorFinished;
      interpolate(descriptors[i], animator->progress(), animator->referenceValue(), state);
    }
    if (finished != nullptr) *finished = !m_running;
    return true;
  }
  std::vector<std::unique_ptr<MapCardAnimator>> track;
  for (const CardAnimDescriptor& descriptor : descriptors) {
    // A descriptor without animator keeps its slot, so that descriptor i
    // stays with animator i.
    std::unique_ptr<MapCardAnimator> animator = createAnimator(descriptor, state->referenceValue);
    // Progress 0 puts the start values into the record on the creating call, so the element does
    // not show its resting values first. The boost cannot change this, because it multiplies.
    if (animator) interpolate(descriptor, 0.0f, animator->referenceValue(), state);
    track.push_back(std::move(animator));
  }
  m_tracks.emplace(key, std::move(track));
  m_running = true;
  return true;
}

}  // namespace veld
