// The card state of a POI and the card mode block of a label component.
//
// A PointStateDetail names the card a label wants: a card state 0 to 5 (-1
// for none) with a variant (1 selects the alternative card of the state),
// and an override that makes it read as state 3 (hidden) while set. Find
// maps a detail to one of the six fixed entries of a card entry table; the
// priority orders two details (a transition runs forward from the lower to
// the higher priority).
//
// The card mode block keeps the label's five details (shown, started from,
// wanted, and the pair of the last state transition) with the display
// modes: 2 initial, 1 shown, 0 hidden. Fade-in is triggered only on the
// edge into mode 1, fade-out only on the edge from 1 to 0; the display
// phase (written by the component from the running animation) suppresses
// repeated triggers.
//
// Logic thread only; the callbacks run synchronously inside the calls.
#pragma once

#include <stdint.h>

namespace veld {

struct CardEntry;
class CardEntryTable;

// Animation kinds a display-mode change triggers.
inline constexpr int32_t kCardAnimationFadeIn = 1;
inline constexpr int32_t kCardAnimationTransition = 2;
inline constexpr int32_t kCardAnimationFadeOut = 4;

// Card states with a meaning here.
inline constexpr int32_t kCardStateNone = -1;
inline constexpr int32_t kCardStateHidden = 3;
inline constexpr int32_t kCardStateSelected = 4;

// Display modes and phases.
inline constexpr int32_t kDisplayHidden = 0;
inline constexpr int32_t kDisplayShown = 1;
inline constexpr int32_t kDisplayInitial = 2;
inline constexpr int32_t kPhaseFadingIn = 1;
inline constexpr int32_t kPhaseSettled = 2;
inline constexpr int32_t kPhaseFadingOut = 4;

struct PointStateDetail {
  uint8_t focus = 0;
  uint8_t overrideHidden = 0;
  uint8_t flag = 0;
  uint8_t byte = 0;
  int8_t tag = -1;
  int32_t word = 0;
  int32_t state = 0;
  uint8_t variant = 0;

  void reset() { *this = PointStateDetail(); }
  // `state`, or 3 while the override is set (unless `raw`).
  int32_t readState(bool raw) const { return raw || overrideHidden == 0 ? state : kCardStateHidden; }
  // 3 sets the override and keeps the state; -1 also clears the override.
  void setState(int32_t s) {
    if (s == kCardStateHidden) {
      overrideHidden = 1;
      return;
    }
    state = s;
    if (s == kCardStateNone) overrideHidden = 0;
  }
  void setVariant(uint8_t v) { variant = v; }
  uint8_t getVariant() const { return variant; }
  // Same read state and variant; focus is not compared.
  bool equals(const PointStateDetail& other) const {
    return readState(false) == other.readState(false) && variant == other.variant;
  }
  bool differs(const PointStateDetail& other) const { return !equals(other); }
  bool has(int32_t s, uint8_t v) const { return state == s && variant == v; }
  int32_t priority(bool raw) const;
};

// One of the six fixed entries of `table` for the detail.
CardEntry* Find(CardEntryTable& table, const PointStateDetail& detail, bool raw);
// Fixed entry `index` (0 to 5).
CardEntry* entryAt(CardEntryTable& table, int32_t index);

// What a display-mode change asks of the label component.
class CardModeCallbacks {
 public:
  virtual ~CardModeCallbacks() = default;
  virtual void ClearCurrentAnimation() = 0;
  virtual void ClearTransition() = 0;
  virtual void TriggerAnimation(const PointStateDetail& key, int32_t kind) = 0;
  virtual void SetDirtyLevel(int32_t level) = 0;
  virtual bool WantsVariantTransition(int32_t mode, bool overrideFlag, bool focusFlag) = 0;
  virtual float HeightOf(const PointStateDetail& key) = 0;
};

struct CardModeBlock {
  PointStateDetail currentKey;
  PointStateDetail fromKey;
  PointStateDetail targetKey;
  PointStateDetail transitionFromKey;
  PointStateDetail transitionKey;
  uint8_t styleDirty = 0;
  uint8_t fadeOutSuppressed = 0;
  int32_t baseState = kCardStateNone;
  int32_t displayMode = kDisplayInitial;
  int32_t previousDisplayMode = kDisplayInitial;
  uint8_t animating = 0;
  int32_t displayPhase = kPhaseSettled;
  uint8_t locked = 0;

  CardModeBlock() { reset(); }
  void reset();
  // The five details and the two flags only.
  void resetKeys();
  // All but the fade-out-suppressed flag and the base state.
  void copyFrom(const CardModeBlock& other);
  void setBaseState(int32_t s) {
    baseState = s;
    targetKey.setState(s);
  }
  void setDisplayModeRaw(int32_t m) {
    previousDisplayMode = displayMode;
    displayMode = m;
  }
  void setAnimating(bool on) { animating = on ? 1 : 0; }
  bool setStateAndMode(int32_t s, int32_t m, CardModeCallbacks& callbacks);
  // True when the mode is not hidden or an animation runs.
  bool setDisplayMode(int32_t m, bool overrideFlag, bool focusFlag, CardModeCallbacks& callbacks);

 private:
  void applyKey(const PointStateDetail& key, CardModeCallbacks& callbacks);
  void clearFromKey() {
    fromKey.overrideHidden = 0;
    fromKey.state = kCardStateNone;
  }
};

}  // namespace veld
