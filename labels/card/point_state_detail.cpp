/*
 * Ranks point states, maps a state to its card entry, and drives the card's change between shown
 * and hidden. In CardModeBlock, targetKey holds the state asked for and currentKey the one last
 * applied. setStateAndMode and setDisplayMode first update the target and the mode; applyKey then
 * compares the previous and the new display mode and starts a fade through the callbacks or just
 * takes the new key. The mode must be set before applyKey, since that comparison decides its
 * branch.
 */
#include "labels/card/point_state_detail.h"

#include "labels/card/card_entry_table.h"

namespace veld {

namespace {

constexpr int32_t kStatePriorityBase = 32767;
// Variant 1 of a state ranks above every variant 0: 32767 + 65534.
constexpr int32_t kVariantPriorityBase = 98301;
constexpr int32_t kSelectedVariantPriority = 65535;
constexpr int32_t kSelectedPriority = 1;
constexpr int32_t kHiddenPriority = 0;

}  // namespace

int32_t PointStateDetail::priority(bool raw) const {
  const int32_t e = readState(raw);
  if (e == kCardStateNone) return -1;
  if (e == kCardStateHidden) return kHiddenPriority;
  if (e == kCardStateSelected) return variant == 1 ? kSelectedVariantPriority : kSelectedPriority;
  // State 2 ranks 32767 + 2 = 32769 with variant 0 and 98301 + 2 = 98303 with variant 1. The
  // selected state, handled above, ranks 1 or 65535.
  return e + (variant == 1 ? kVariantPriorityBase : kStatePriorityBase);
}

CardEntry* Find(CardEntryTable& table, const PointStateDetail& detail, bool raw) {
  // The state is always read with false; raw matters only in the hidden case below.
  const int32_t state = detail.readState(false);
  const bool alternative = detail.variant == 1;
  int32_t index = 0;
  switch (state) {
    case kCardStateHidden:
      // An override reads as hidden; a raw look-up takes the base card.
      index = raw ? 0 : 1;
      break;
    case 0:
    case 5:
      index = alternative ? 2 : 0;
      break;
    case 2:
      index = alternative ? 2 : 3;
      break;
    case kCardStateSelected:
      index = alternative ? 4 : 5;
      break;
    default:
      index = 0;
      break;
  }
  return table.entry(index);
}

CardEntry* entryAt(CardEntryTable& table, int32_t index) { return table.entry(index); }

void CardModeBlock::resetKeys() {
  currentKey.reset();
  fromKey.reset();
  targetKey.reset();
  // Set after the reset of targetKey, so that the reset cannot overwrite it.
  targetKey.flag = 1;
  transitionFromKey.reset();
  transitionKey.reset();
  styleDirty = 0;
  fadeOutSuppressed = 0;
}

void CardModeBlock::reset() {
  resetKeys();
  baseState = kCardStateNone;
  displayMode = kDisplayInitial;
  previousDisplayMode = kDisplayInitial;
  animating = 0;
  displayPhase = kPhaseSettled;
  locked = 0;
}

void CardModeBlock::copyFrom(const CardModeBlock& other) {
  if (&other == this) return;
  // baseState and fadeOutSuppressed are not copied and keep their values here.
  currentKey = other.currentKey;
  fromKey = other.fromKey;
  targetKey = other.targetKey;
  transitionFromKey = other.transitionFromKey;
  transitionKey = other.transitionKey;
  styleDirty = other.styleDirty;
  displayMode = other.displayMode;
  previousDisplayMode = other.previousDisplayMode;
  animating = other.animating;
  displayPhase = other.displayPhase;
  locked = other.locked;
}

bool CardModeBlock::setStateAndMode(int32_t s, int32_t m, CardModeCallbacks& callbacks) {
  targetKey.setState(s);
  setDisplayModeRaw(m);
  applyKey(targetKey, callbacks);
  locked = 1;
  return true;
}

void CardModeBlock::applyKey(const PointStateDetail& key, CardModeCallbacks& callbacks) {
  const int32_t d = displayMode;
  const int32_t p = previousDisplayMode;
  if (p != kDisplayShown && d == kDisplayShown) {
    // A fade-in already running for the same key goes on; restarting it on repeated calls would
    // keep it from finishing.
    if (displayPhase == kPhaseFadingIn && currentKey.equals(key)) return;
    callbacks.ClearCurrentAnimation();
    callbacks.ClearTransition();
    clearFromKey();
    callbacks.TriggerAnimation(key, kCardAnimationFadeIn);
    animating = 1;
    currentKey = key;
    return;
  }
  if (p == kDisplayShown && d == kDisplayHidden) {
    if (displayPhase == kPhaseFadingOut) return;
    callbacks.ClearCurrentAnimation();
    callbacks.ClearTransition();
    clearFromKey();
    if (fadeOutSuppressed == 0) {
      // The card applied last fades out, so currentKey is passed instead of key and stays
      // unchanged in this branch.
      callbacks.TriggerAnimation(currentKey, kCardAnimationFadeOut);
      animating = 1;
    }
    // The suppression holds for one hide only.
    fadeOutSuppressed = 0;
    return;
  }
  if (p == kDisplayShown && d == kDisplayShown && currentKey.differs(key)) {
    callbacks.ClearCurrentAnimation();
    callbacks.ClearTransition();
    // The old key must be saved before currentKey is overwritten below.
    fromKey = currentKey;
  }
  currentKey = key;
}

bool CardModeBlock::setDisplayMode(int32_t m, bool overrideFlag, bool focusFlag, CardModeCallbacks& callbacks) {
  if (!overrideFlag && targetKey.focus != static_cast<uint8_t>(focusFlag) &&
      callbacks.WantsVariantTransition(m, overrideFlag, focusFlag)) {
    // The request ends here with only the dirty level raised; mode and keys stay as they were.
    callbacks.SetDirtyLevel(1);
    return true;
  }
  if (!focusFlag && (targetKey.state == 0 || targetKey.state == kCardStateSelected) && targetKey.variant == 1) {
    callbacks.SetDirtyLevel(1);
    return true;
  }
  if (m == kDisplayShown) targetKey.overrideHidden = overrideFlag ? 1 : 0;
  setDisplayModeRaw(m);
  // Working on a copy leaves targetKey at state 0 when the selected state is put in below.
  PointStateDetail key = targetKey;
  // The variant card of the selected state stays while state 0 is asked for.
  if (currentKey.has(kCardStateSelected, 1) && key.has(0, 1)) key.state = kCardStateSelected;
  applyKey(key, callbacks);
  // False only when hiding with no animation under way; a running fade-out still gives true.
  return m != kDisplayHidden || animating != 0;
}

}  // namespace veld
