// The transition of a card between two node trees: the old tree (what the
// card showed) and the new one (what it shows now) are drawn together while
// their elements fade or morph. Elements that correspond across the trees
// (an image of the same source, a shape of the same size or id, a text of
// the same id) move and scale from the old place to the new; the others
// fade out and in by the default fades. Display states 3 to 7 (an item
// switch, an explicit reselection, an alternative shown, leaving and
// entering the highlight) fade only the sub elements or dim the old tree.
//
// Logic thread only (the card's).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/card_component/card_animation.h"

namespace veld {

class CardLayoutSet;
class MapMarkerBase;

// Transition times (ms) by transition type, and the time of other types.
inline constexpr float kCardTransitionTimeQuick = 165.0f;
inline constexpr float kCardTransitionTimeSlow = 500.0f;
inline constexpr float kCardTransitionTimeSlower = 650.0f;
inline constexpr float kCardTransitionTimeDefault = 330.0f;
// The transition type of display-state changes (kCardTransitionTimeDefault).
inline constexpr int32_t kCardTransitionDefaultType = 1;
// From this time on generated records run on the linear curve.
inline constexpr float kCardTransitionLinearFrom = 600.0f;
// The share of the time a default fade runs, and the delay of a fade-in.
inline constexpr float kCardFadeShare = 0.6f;
inline constexpr float kCardFadeDelayShare = 0.4f;
// The option a new animator holds.
inline constexpr int32_t kCardAnimatorDefaultOption = 255;

// Animator states beside the display-state codes 3 to 7.
inline constexpr int32_t kCardAnimStateTarget = 1;
inline constexpr int32_t kCardAnimStateNodes = 2;
inline constexpr int32_t kCardAnimStateSwitch = 3;
inline constexpr int32_t kCardAnimStateReselect = 4;
inline constexpr int32_t kCardAnimStateAlternative = 5;
inline constexpr int32_t kCardAnimStateUnhighlight = 6;
inline constexpr int32_t kCardAnimStateHighlight = 7;

// Phases: idle, drawing the old tree, drawing the new tree.
inline constexpr int32_t kCardAnimPhaseIdle = 0;
inline constexpr int32_t kCardAnimPhaseOld = 1;
inline constexpr int32_t kCardAnimPhaseNew = 2;

// Flags that suppress morphs: moves, unchanged shapes, identity matches
// (external key or image source), and defaults only; kCardAnimNoSourceMorph
// is set by buildTransition when the trees differ in length.
inline constexpr uint8_t kCardAnimNoTranslate = 1;
inline constexpr uint8_t kCardAnimNoEqualShapes = 2;
inline constexpr uint8_t kCardAnimNoIdentityMorph = 4;
inline constexpr uint8_t kCardAnimDefaultsOnly = 8;
inline constexpr uint8_t kCardAnimNoSourceMorph = 16;

// The prefix of the ids given to elements that have none.
inline constexpr char kCardGeneratedIdPrefix[] = "map_def_prefix_";
// Keys the default fades run under (all default-animated elements share
// one timing).
inline constexpr char kCardDefaultFromKey[] = "default_state_from";
inline constexpr char kCardDefaultToKey[] = "default_state_to";

// The next generated element id: process-wide, the first ends in 1.
std::string NextCardGeneratedId();

// One side of a transition: records by element id, the default list and
// the player that evaluates them.
class CardAnimSet {
 public:
  explicit CardAnimSet(std::unique_ptr<CardSetPlayer> player) : player_(std::move(player)) {}
  void add(const std::string& id, std::unique_ptr<CardAnimation> record);
  void addDefault(std::unique_ptr<CardAnimation> record) { defaults_.push_back(std::move(record)); }
  void clear();
  const std::vector<std::unique_ptr<CardAnimation>>* find(const std::string& id) const;
  const std::vector<std::unique_ptr<CardAnimation>>& defaults() const { return defaults_; }
  CardSetPlayer* player() const { return player_.get(); }

 private:
  std::unique_ptr<CardSetPlayer> player_;
  std::unordered_map<std::string, std::vector<std::unique_ptr<CardAnimation>>> records_;
  std::vector<std::unique_ptr<CardAnimation>> defaults_;
};

class CardStateAnimator {
 public:
  explicit CardStateAnimator(int32_t state);
  ~CardStateAnimator();
  CardStateAnimator(const CardStateAnimator&) = delete;
  CardStateAnimator& operator=(const CardStateAnimator&) = delete;

  // The option byte, the order and full-length flags and the time of the
  // transition type; all three of forced, order and full-length set the
  // forced hide (kept once set).
  void setTransition(uint8_t option, bool forced, bool order, bool fullLength, int32_t type);
  void setNoTranslate() { flags_ |= kCardAnimNoTranslate; }
  void setNoEqualShapes() { flags_ |= kCardAnimNoEqualShapes; }
  void setNoIdentityMorph() { flags_ |= kCardAnimNoIdentityMorph; }
  void setDefaultsOnly() { flags_ |= kCardAnimDefaultsOnly; }
  uint8_t flags() const { return flags_; }
  // The values of the object a state-1 transition animates.
  void setTarget(bool hasTarget, int32_t valueA, int32_t valueB);
  void setOldTree(std::unique_ptr<MapMarkerBase> tree);
  // The old tree; made (an empty root) when asked to and missing.
  MapMarkerBase* oldTree(bool create);
  // Empties the old tree when there is one.
  void clearOldTree();
  // Makes both sides with their players when neither exists.
  void createSets(const CardSetPlayerFactory& factory);
  // The old tree has children and both sides exist.
  bool isActive() const;
  // Either side's player still runs.
  bool isRunning() const;
  void setState(int32_t state) { state_ = state; }
  int32_t state() const { return state_; }
  void setPhase(int32_t phase) { phase_ = phase; }
  int32_t phase() const { return phase_; }
  void setOffset(const float offset[3]);
  const float* offset() const { return offset_; }
  void setRebuild(bool on) { rebuild_ = on; }
  bool rebuild() const { return rebuild_; }
  void setDimOpacity(float opacity) { dimOpacity_ = opacity; }
  float transitionTime() const { return transitionTime_; }
  bool orderFlag() const { return order_; }
  bool fullLength() const { return fullLength_; }
  bool forcedHide() const { return forcedHide_; }
  uint8_t option() const { return optionByte_; }
  void setOption(int32_t option) { option_ = option; }
  int32_t targetValue(int index) const { return index == 0 ? targetA_ : targetB_; }
  const std::set<std::string>& duplicateSources() const { return duplicateSources_; }
  CardAnimSet* fromSet() const { return from_.get(); }
  CardAnimSet* toSet() const { return to_.get(); }

  // Builds both sides between the old tree and `newRoot` (createSets ran):
  // default fades, generated ids for elements without one, and by state
  // the sub-element fades, the highlight dims or the element matching.
  void buildTransition(MapMarkerBase& newRoot, float width, float height);
  // What the element `id` takes while drawn in the current phase: true
  // with `frame` filled (or `skip` set: the element is not drawn); false
  // when it is drawn without animation.
  bool resolveState(const std::string& id, CardAnimFrame& frame, bool bound, bool sub, bool& skip);

 private:
  using Elements = std::vector<MapMarkerBase*>;
  void collectElements(MapMarkerBase& root, Elements& out, std::set<std::string>& sources);
  std::unique_ptr<CardAnimation> defaultRecord() const;
  std::unique_ptr<CardAnimation> makeFade(bool fadeOut, bool delayed, float value) const;
  std::unique_ptr<CardAnimation> makeOpacity(bool delayed, float a, float b) const;
  std::unique_ptr<CardAnimation> makeTranslate(bool reverse, float dx, float dy) const;
  std::unique_ptr<CardAnimation> makeScale(bool reverse, bool kind, float sx, float sy) const;
  void stateFades(const Elements& oldElements, const Elements& newElements);
  void matchElements(const Elements& oldElements, const Elements& newElements);
  bool matchPair(MapMarkerBase& o, MapMarkerBase& n);
  bool correspond(MapMarkerBase& o, MapMarkerBase& n, bool& bySource, bool& unchangedShape) const;

  int32_t state_ = kCardAnimStateTarget;
  int32_t phase_ = kCardAnimPhaseIdle;
  std::unique_ptr<MapMarkerBase> oldTree_;
  std::unique_ptr<CardAnimSet> from_;
  std::unique_ptr<CardAnimSet> to_;
  float transitionTime_ = kCardTransitionTimeDefault;
  bool order_ = false;
  bool fullLength_ = false;
  bool forcedHide_ = false;
  bool rebuild_ = false;
  uint8_t optionByte_ = 0;
  uint8_t flags_ = 0;
  bool hasTarget_ = false;
  int32_t targetA_ = 0;
  int32_t targetB_ = 0;
  float size_[2] = {0.0f, 0.0f};
  float offset_[3] = {0.0f, 0.0f, 0.0f};
  std::set<std::string> duplicateSources_;
  float dimOpacity_ = 1.0f;
  int32_t option_ = kCardAnimatorDefaultOption;
};

// A card's transition with the players it runs on (a steady clock unless
// given others).
class CardTransitions {
 public:
  CardTransitions();
  // Starts a transition over the current render nodes of `layouts` (they
  // become its old tree and the card builds anew): of transition `type`,
  // with the new tree drawn first (`order`) and default fades of the whole
  // time (`fullLength`). Nothing changes while one exists; without render
  // nodes the transition is dropped. True when a transition exists after.
  bool setupNodeAnimation(CardLayoutSet& layouts, int32_t type, bool order, bool fullLength);
  void drop() { animator_.reset(); }
  bool has() const { return animator_ != nullptr; }
  CardStateAnimator* animator() const { return animator_.get(); }
  // An old tree is drawn with the new one.
  bool pending() const { return animator_ && animator_->isActive(); }
  void setPlayers(CardSetPlayerFactory factory) {
    players_ = std::move(factory);
    ownPlayers_ = true;
    viewPlayer_.reset();
  }
  const CardSetPlayerFactory& players() const { return players_; }
  // Whether the card was given players of its own (else its transitions
  // play on what the layout pass hands them: the view's label animation).
  bool ownPlayers() const { return ownPlayers_; }
  // The player of the animations the card's views show with (made by the
  // player factory the first time it is asked for); null without one.
  CardSetPlayer* viewPlayer();
  // Whether the view animations need this frame drawn: while they run and
  // in the first frame after they ended. Asked once a frame.
  bool viewAnimationsNeedDraw();
  // The frame's highlight (the owner shows the card selected): on a change
  // from the last frame's a transition dims (entering) or brightens
  // (leaving) the card over its nodes built anew (`rebuildNodes`), the old
  // ones dimmed to `dimOpacity`. The first frame starts none. True when a
  // transition started.
  bool checkHighlight(CardLayoutSet& layouts, bool highlighted, float dimOpacity,
                      const std::function<void()>& rebuildNodes);

  // A tap on the view `element`: its click animations play from their
  // start (again when it was tapped before) and hold their end. False when
  // the card has no player.
  bool startClick(const std::string& element);
  bool clicked(const std::string& element) const { return !clicked_.empty() && clicked_.count(element) != 0; }

  // The owner's animation source (not owned: the owner hands null before
  // it goes); null without one.
  void setAnimationSource(CardAnimationSource* source) { source_ = source; }
  CardAnimationSource* animationSource() const { return source_; }
  // The owner's fades of a frame it shows or hides the card in: a fresh
  // main frame and, `withScale`, a fresh scale frame; with `evaluate` and
  // an animation source, the source plays its main channel into the one
  // and its scale channel into the other. Dropped after the frame's draw.
  void makeOwnerFrames(vitrel::Framework* framework, bool withScale, bool evaluate);
  void dropOwnerFrames() { ownerFrames_ = 0; }
  // The frame a node takes of them: the scale frame for a node on the
  // scale fade when there is one, else the main frame; null without them.
  CardAnimFrame* ownerFrame(bool scaleFade);

 private:
  std::unique_ptr<CardStateAnimator> animator_;
  CardSetPlayerFactory players_;
  bool ownPlayers_ = false;
  std::unique_ptr<CardSetPlayer> viewPlayer_;
  bool viewRunning_ = false;
  // 0 before the first frame, then kHighlightOn or kHighlightOff.
  int32_t highlightPhase_ = 0;
  CardAnimationSource* source_ = nullptr;
  // The views tapped, whose click animations play.
  std::set<std::string> clicked_;
  // The owner's main and scale frames, and how many exist (0, 1 or 2).
  CardAnimFrame ownerMain_;
  CardAnimFrame ownerScale_;
  int32_t ownerFrames_ = 0;
};

}  // namespace veld
