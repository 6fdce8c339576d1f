// The display state of a map card: the state transition (running, refused
// by the card's template, its flags), the last display state update (two
// values), the content transition, the display, card and option states, the
// redraw mark, and whether the last layout showed the card (alpha, done).
//
// Threads: the logic thread (as the card).
#pragma once

#include <stdint.h>

namespace veld {

inline constexpr int32_t kCardDisplayShown = 2;
inline constexpr int32_t kCardDisplayHidden = 3;

class CardDisplayState {
 public:
  // A card whose template refuses transitions starts none.
  void beginTransition() {
    if (noTransition_) return;
    transition_ = true;
    transitionFlags_ = 0;
  }
  void endTransition() {
    transition_ = false;
    transitionFlags_ = 0;
  }
  bool hasTransition() const { return transition_; }
  void addTransitionFlags(uint32_t flags) { transitionFlags_ |= flags; }
  uint32_t transitionFlags() const { return transitionFlags_; }
  bool noTransitionFlag() const { return noTransition_; }
  void setNoTransitionFlag(bool on) { noTransition_ = on; }

  // True when (a, b) differ from the last update's values.
  bool updateDisplay(int32_t a, int32_t b) {
    const bool changed = a != displayA_ || b != displayB_;
    displayA_ = a;
    displayB_ = b;
    return changed;
  }
  int32_t displayStateView() const { return displayA_; }
  int32_t displayStateValue() const { return displayB_; }

  void startContentTransition() { contentTransition_ = true; }
  void clearContentTransition() { contentTransition_ = false; }
  bool hasContentTransition() const { return contentTransition_; }
  int32_t getDisplayState() const { return displayState_; }
  void setDisplayState(int32_t state) { displayState_ = state; }
  int32_t getCardState() const { return cardState_; }
  void setCardState(int32_t state) { cardState_ = state; }
  void setCardOption(int32_t option) { cardOption_ = option; }
  int32_t getCardOption() const { return cardOption_; }
  void markDirty() { redraw_ = true; }
  bool isDirty() const { return redraw_; }
  void clearDirty() { redraw_ = false; }

  // After a layout: shown (alpha 1) or hidden (alpha 0), done either way.
  void setShownAfterLayout(bool shown) {
    shown_ = shown;
    alpha_ = shown ? 1.0f : 0.0f;
    displayDone_ = true;
  }
  bool isShown() const { return shown_; }
  bool isDisplayDone() const { return displayDone_; }
  float getAlpha() const { return alpha_; }

 private:
  bool transition_ = false;
  bool noTransition_ = false;
  uint32_t transitionFlags_ = 0;
  int32_t displayA_ = 0;
  int32_t displayB_ = 0;
  bool shown_ = false;
  bool displayDone_ = true;
  float alpha_ = 1.0f;
  bool redraw_ = false;
  bool contentTransition_ = false;
  int32_t displayState_ = kCardDisplayShown;
  int32_t cardState_ = 0;
  int32_t cardOption_ = 0;
};

}  // namespace veld
