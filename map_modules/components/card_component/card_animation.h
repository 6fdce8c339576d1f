// Card animations: the record a view's animation specification parses to
// (type, timing, curve and both end states), the values one element takes
// from its animations in a frame, and a player that evaluates lists of
// records on a clock it is given.
//
// A specification is a text of "key:value" parts separated by ";": "type",
// "duration" and "delay" (milliseconds), "count", "curve" (four numbers)
// and "from" / "to" (x y z [scale [opacity [rotation]]]).
//
// Logic thread only (the card's).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/card_content/map_card_animation_player.h"
#include "map_modules/components/card_content/map_marker_base.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// One end of an animation: opacity, scale, x y z, rotation (degrees),
// colour offset, scale pair and the third value.
using CardAnimState = CardAnimValues;

// Types above this set their mask bit and change no value.
inline constexpr int32_t kCardAnimTypeLast = kCardAnimTranslationAlt;
// The type of a record that names none.
inline constexpr int32_t kCardAnimTypeNone = -1;

// Properties of a frame beyond the player's own, each taking the frame's
// progress: a text's scroll, the frame strip of a view's images, the size
// factor of images and shapes, a text's factor, an image's factor.
inline constexpr int32_t kCardAnimTextScroll = kCardAnimProgressFirst;
inline constexpr int32_t kCardAnimFrameStrip = kCardAnimProgressFirst + 1;
inline constexpr int32_t kCardAnimSizeFactor = kCardAnimProgressFirst + 2;
inline constexpr int32_t kCardAnimTextFactor = kCardAnimProgressFirst + 3;
inline constexpr int32_t kCardAnimImageFactor = kCardAnimProgressLast;
// The zoom toward the screen centre (its scale and progress).
inline constexpr int32_t kCardAnimScreenZoom = kCardAnimProgressScale;

struct CardAnimation {
  std::string name;
  int32_t type = kCardAnimTypeNone;
  float duration = 0.0f;
  float delay = 0.0f;
  int32_t count = 1;
  // Timing curve x1, y1, x2, y2 (a cubic from (0, 0) to (1, 1)).
  float curve[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  CardAnimState from;
  CardAnimState to;
  std::string text;
};

// Parses `spec` into `out` (named `name`); parts that are not exactly one
// "key:value" are skipped, unknown keys ignored. False for an empty text.
bool ParseCardAnimation(const std::string& name, const std::string& spec, CardAnimation& out);

// What one element's animations give it in a frame.
struct CardAnimFrame {
  uint32_t mask = 0;
  float scale = 0.0f;
  float scalePair[2] = {0.0f, 0.0f};
  float third = 0.0f;
  float opacity = 1.0f;
  int32_t rotation = 0;
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float colorA[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float colorB[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float progress = 0.0f;
  // The frame a view's frame strip shows (with the progress toward the
  // next one).
  int32_t frameIndex = 0;
  bool timeScaling = false;
  float referenceTime = 0.0f;
  std::map<int32_t, int32_t> restrictions;

  // Mask bits are the index modulo 32; negative indexes set nothing.
  void setProperty(int32_t index);
  bool hasProperty(int32_t index) const;
  void setRestriction(int32_t index, int32_t value) { restrictions[index] = value; }
  // A restricted property applies only to the elements its value names
  // (1 plain elements, 2 sub elements, 0 every element).
  bool isPropertyExcluded(int32_t index, bool subElement) const;
};

// The eased progress of the cubic timing curve at t (clamped to 0..1).
float CardCurveValue(const float curve[4], float t);

// Writes the value of `animation` at `elapsedMs` after its start into
// `frame`: its from state before the delay, its to state once all its
// repetitions ran. A frame strip's record (kCardAnimFrameStrip) gives the
// progress within its repetition and, as the frame index, the repetitions
// done (all of them once it ended): the strip moves one frame each. False
// for a record of no type.
bool ApplyCardAnimation(const CardAnimation& animation, double elapsedMs, CardAnimFrame& frame);
// The time the record runs, its delay and repetitions included.
double CardAnimationLength(const CardAnimation& animation);

// Plays lists of records: each key starts its clock the first time it is
// applied; all lists of one key share that start.
class CardSetPlayer {
 public:
  virtual ~CardSetPlayer() = default;
  // Applies `list` under `key` to `frame`; false when nothing applied.
  virtual bool apply(const std::string& key, const std::vector<std::unique_ptr<CardAnimation>>& list,
                     CardAnimFrame& frame) = 0;
  // True while a key applied has time left.
  virtual bool isRunning() const = 0;
  virtual void reset() = 0;
  // Forgets `key`: its lists start again the next time they are applied.
  virtual void restart(const std::string& key) = 0;
};

// Milliseconds of a clock.
using CardAnimClock = std::function<double()>;
// Makes the player of one side of a transition.
using CardSetPlayerFactory = std::function<std::unique_ptr<CardSetPlayer>()>;

// The player on a clock: a key's time counts from its first apply.
class CardClockSetPlayer : public CardSetPlayer {
 public:
  explicit CardClockSetPlayer(CardAnimClock clock) : clock_(std::move(clock)) {}
  bool apply(const std::string& key, const std::vector<std::unique_ptr<CardAnimation>>& list,
             CardAnimFrame& frame) override;
  bool isRunning() const override;
  void reset() override { keys_.clear(); }
  void restart(const std::string& key) override { keys_.erase(key); }

 private:
  struct Key {
    double start = 0.0;
    double length = 0.0;
  };
  CardAnimClock clock_;
  std::unordered_map<std::string, Key> keys_;
};

// The kind of a label card's transition player.
inline constexpr int32_t kCardLabelAnimationKind = 7;

// The player of a label card's display transitions (what the card helper's
// createLabelAnimation makes): a player on the steady clock, of kind 7,
// for the view of its framework, with the factor 1.
class CardLabelAnimation : public CardClockSetPlayer {
 public:
  explicit CardLabelAnimation(vitrel::Framework* framework);
  int32_t kind() const { return kCardLabelAnimationKind; }
  vitrel::Framework* framework() const { return framework_; }
  float factor() const { return factor_; }

 private:
  vitrel::Framework* framework_;
  float factor_ = 1.0f;
};

// The animations a view shows with and plays when tapped: its show and
// click lists and the records of each (each name its view defines, in list
// order; names without a definition play nothing).
struct CardViewAnimations {
  std::vector<std::string> show;
  std::vector<std::string> click;
  std::vector<std::unique_ptr<CardAnimation>> showRecords;
  std::vector<std::unique_ptr<CardAnimation>> clickRecords;
};

// The view's animations parsed from its lists and definitions; null
// without a show or a click list.
std::shared_ptr<const CardViewAnimations> ParseCardViewAnimations(
    const std::vector<std::string>& show, const std::vector<std::string>& click,
    const std::map<std::string, std::string>& definitions);

// The owner's fade channel of a card's scale fade; a view whose animation
// declarations give it as their "fadein" or "fadeout" shows and hides with
// it ("fadein:fadeScale").
inline constexpr char kCardFadeScaleChannel[] = "fadeScale";
inline constexpr char kCardFadeInKey[] = "fadein";
inline constexpr char kCardFadeOutKey[] = "fadeout";

// Whether a view's animation declarations take it onto the scale fade.
bool CardViewTakesScaleFade(const std::map<std::string, std::string>& declarations);

// The owner's side of a card's animations: it evaluates the animation of
// a name (the main fade channel is the empty name, the scale channel
// kCardFadeScaleChannel) with the show and click lists given into a frame.
// False when it has nothing to play.
class CardAnimationSource {
 public:
  virtual ~CardAnimationSource() = default;
  virtual bool evaluate(vitrel::Framework* framework, const std::string& name, const std::vector<std::string>& show,
                        const std::vector<std::string>& click, CardAnimFrame& out) = 0;
};

// The node kind that opens and closes the animations of a view's nodes:
// the opening node (before the view's nodes) carries the view's
// animations, the closing one (after them) none. Neither draws.
inline constexpr int32_t kCardElementAnimGroup = kCardElementClipGroup;

class MapMarkerAnimGroup : public MapMarkerBase {
 public:
  MapMarkerAnimGroup(bool begin, std::shared_ptr<const CardViewAnimations> animations);
  bool isGroupBegin() const { return begin_; }
  const CardViewAnimations* animations() const { return animations_.get(); }
  // Plays the show records on `player` under the node's element name (its
  // clock starts the first time) into `frame`; false when none applied.
  bool evaluate(CardSetPlayer& player, CardAnimFrame& frame) const;
  // Plays the click records on `player` under the node's click key (after
  // the show records, over them) into `frame`; false when none applied.
  bool evaluateClick(CardSetPlayer& player, CardAnimFrame& frame) const;
  // The player key of the view's click animations: its element name with
  // kCardClickKeySuffix.
  const std::string& clickKey() const;

 private:
  bool begin_;
  std::shared_ptr<const CardViewAnimations> animations_;
  mutable std::string clickKey_;
};

// What a view's click key adds to its element name.
inline constexpr char kCardClickKeySuffix[] = "#click";
std::string CardClickKey(const std::string& element);

}  // namespace veld
