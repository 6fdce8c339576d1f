/*
 * Holds the flags of a view's first screen: Begin opens it and sets the stage marks, callers take
 * marks while it lasts, and End closes it. CheckTimeout only raises the force-complete flag, which
 * TakeForceComplete hands out once; ending the screen is left to the caller.
 */
#include "map_modules/framework/view_framework/zv_first_screen_tracker.h"

namespace {

bool FirstScreenStageValid(int32_t stage) { return stage >= 0 && stage < kFirstScreenStageCount; }

}  // namespace

void FirstScreenTracker::Begin(int64_t nowMs) {
  // m_begun stays set after End, so a tracker has one first screen in its life.
  if (m_begun) return;
  m_begun = true;
  m_inFirstScreen = true;
  m_beginMs = nowMs;
  m_marks.set();
}

bool FirstScreenTracker::IsAwaited(int32_t scene) const {
  if (scene < 0 || scene > kFirstScreenMaxScene) return false;
  return !m_inFirstScreen || m_awaited.test(static_cast<size_t>(scene));
}

void FirstScreenTracker::SetAwaited(int32_t scene, bool awaited) {
  if (scene >= 0 && scene <= kFirstScreenMaxScene) m_awaited.set(static_cast<size_t>(scene), awaited);
}

bool FirstScreenTracker::TakeMark(int32_t stage) {
  if (!FirstScreenStageValid(stage)) return false;
  const bool set = m_marks.test(static_cast<size_t>(stage));
  m_marks.reset(static_cast<size_t>(stage));
  return set;
}

bool FirstScreenTracker::HasMark(int32_t stage) const {
  return FirstScreenStageValid(stage) && m_marks.test(static_cast<size_t>(stage));
}

void FirstScreenTracker::CheckTimeout(int64_t nowMs) {
  // Strictly more: begun at 1000, a check at 3000 does nothing and one at 3001 sets the flag.
  if (m_inFirstScreen && nowMs - m_beginMs > kFirstScreenTimeoutMs) m_forceComplete = true;
}

bool FirstScreenTracker::TakeForceComplete() {
  const bool force = m_forceComplete;
  m_forceComplete = false;
  return force;
}

void FirstScreenTracker::End() {
  m_inFirstScreen = false;
  m_marks.reset();
}

void FirstScreenTracker::StoreTileCount(size_t count) {
  // -1 means nothing stored yet; a count of 0 is stored too and blocks later ones.
  if (m_tileCount < 0) m_tileCount = static_cast<int64_t>(count);
}

void FirstScreenTracker::SetPendingEffect(bool pending, uint32_t initialFlags, bool sceneEffect) {
  m_pendingEffect = pending;
  m_initialEffectFlags = initialFlags;
  m_sceneEffect = sceneEffect;
}
