/*
 * Parses card animation texts into records and evaluates them against a clock into a frame of
 * property values. ParseCardViewAnimations looks up the names of a view's show and click lists and
 * keeps the parsed records. Each frame, an animation group passes one of its lists to a player
 * under a key; the player remembers when that key was first seen and hands the elapsed time to
 * ApplyCardAnimation. That function works out the repetition and eased progress, then writes the
 * mixed value and marks the property in the frame's mask.
 */
#include "map_modules/components/card_component/card_animation.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>

namespace veld {

namespace {

// Width of the property mask; larger indexes wrap around, so 33 shares a bit with 1.
constexpr int32_t kMaskBits = 32;
// A restriction value for every element, plain elements and sub elements.
constexpr int32_t kRestrictAll = 0;
constexpr int32_t kRestrictPlain = 1;
constexpr int32_t kRestrictSub = 2;
// The state pieces: x y z, then scale, opacity and rotation.
constexpr size_t kStatePosition = 3;
// These are word counts, not indexes: scale is the fourth word, p[3], and needs at least four
// words.
constexpr size_t kStateScale = 4;
constexpr size_t kStateOpacity = 5;
constexpr size_t kStateRotation = 6;
constexpr size_t kCurveValues = 4;
constexpr int kCurveNewtonSteps = 8;
constexpr int kCurveBisectSteps = 32;
// Used both for the error in x and for the smallest slope Newton may divide by.
constexpr float kCurveTolerance = 1e-6f;
constexpr float kColorScale = 1.0f;

// Keeps empty pieces, so a text without the separator gives one piece and "a;;b" gives three.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return pieces;
}

// Split at spaces, runs of spaces giving no empty pieces.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (std::string& piece : SplitAt(text, ' ')) {
    if (!piece.empty()) words.push_back(std::move(piece));
  }
  return words;
}

// Fewer than three words change nothing, and missing later words keep their values: "0 10 0 1.5"
// sets the offset and a scale of 1.5 but leaves alpha and intValue alone.
void ParseState(const std::string& value, CardAnimState& state) {
  const std::vector<std::string> p = Words(value);
  if (p.size() < kStatePosition) return;
  for (size_t i = 0; i < kStatePosition; ++i) state.offset[i] = atoi(p[i].c_str());
  if (p.size() >= kStateScale) state.scale = static_cast<float>(atof(p[3].c_str()));
  if (p.size() >= kStateOpacity) state.alpha = static_cast<float>(atof(p[4].c_str()));
  if (p.size() >= kStateRotation) state.intValue = atoi(p[5].c_str());
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// One axis of a cubic Bezier from 0 to 1. The start point is 0, so its term drops out; the end
// point is 1, which leaves t * t * t.
double CurveAxis(double p1, double p2, double t) {
  const double u = 1.0 - t;
  return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
}

// The derivative of CurveAxis by t, needed for the Newton steps. With p1 = 1/3 and p2 = 2/3 it is
// 1 everywhere, a straight line.
double CurveSlope(double p1, double p2, double t) {
  const double u = 1.0 - t;
  return 3.0 * u * u * p1 + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (1.0 - p2);
}

}  // namespace

// Reads "key:value" parts separated by ';', such as "duration:300;delay:50;from:0 0 0 1". Only an
// empty spec fails; unknown keys and malformed parts are skipped and leave the fields of `out` as
// they were. Keys must match exactly, since spaces around them are not removed.
bool ParseCardAnimation(const std::string& name, const std::string& spec, CardAnimation& out) {
  if (spec.empty()) return false;
  out.name = name;
  for (const std::string& part : SplitAt(spec, ';')) {
    const std::vector<std::string> kv = SplitAt(part, ':');
    // Also passes over the empty part after a trailing ';', and a part whose value contains a
    // second colon.
    if (kv.size() != 2) continue;
    const std::string& key = kv[0];
    const char* value = kv[1].c_str();
    if (key == "type") {
      out.type = atoi(value);
    } else if (key == "duration") {
      out.duration = static_cast<float>(atof(value));
    } else if (key == "delay") {
      out.delay = static_cast<float>(atof(value));
    } else if (key == "count") {
      out.count = atoi(value);
    } else if (key == "curve") {
      const std::vector<std::string> c = Words(kv[1]);
      // A curve is taken whole or not at all, so a wrong number of words cannot mix old and new
      // control values.
      if (c.size() != kCurveValues) continue;
      for (size_t i = 0; i < kCurveValues; ++i) out.curve[i] = static_cast<float>(atof(c[i].c_str()));
    } else if (key == "from") {
      ParseState(kv[1], out.from);
    } else if (key == "to") {
      ParseState(kv[1], out.to);
    }
  }
  return true;
}

void CardAnimFrame::setProperty(int32_t index) {
  // The remainder of a negative index would be negative, and shifting by it is undefined.
  if (index < 0) return;
  mask |= 1u << (index % kMaskBits);
}

bool CardAnimFrame::hasProperty(int32_t index) const {
  if (index < 0) return false;
  return (mask & (1u << (index % kMaskBits))) != 0;
}

// A restriction names the kind of element that may take the property: 1 plain elements, 2 sub
// elements, 0 both. With value 1 and a sub element, 1 != 2 holds and the property is excluded;
// without an entry nothing is.
bool CardAnimFrame::isPropertyExcluded(int32_t index, bool subElement) const {
  const auto it = restrictions.find(index);
  if (it == restrictions.end()) return false;
  if (it->second == kRestrictAll) return false;
  return it->second != (subElement ? kRestrictSub : kRestrictPlain);
}

float CardCurveValue(const float curve[4], float t) {
  // Written as a negated comparison so that NaN ends here with 0 as well.
  if (!(t > 0.0f)) return 0.0f;
  if (!(t < 1.0f)) return 1.0f;
  // Only the x controls are clamped, which keeps x monotonic for the bisection. The y controls
  // stay free, so the result may go below 0 or above 1.
  const double x1 = std::min(1.0, std::max(0.0, static_cast<double>(curve[0])));
  const double x2 = std::min(1.0, std::max(0.0, static_cast<double>(curve[2])));
  // The curve parameter whose x is t: Newton first, bisection when it
  // does not settle (x is monotonic for control x within 0..1).
  double s = t;
  bool settled = false;
  for (int i = 0; i < kCurveNewtonSteps; ++i) {
    const double err = CurveAxis(x1, x2, s) - t;
    if (fabs(err) < kCurveTolerance) {
      settled = true;
      break;
    }
    const double slope = CurveSlope(x1, x2, s);
    // Dividing by a nearly flat slope would throw s far off; bisection takes over instead.
    if (fabs(slope) < kCurveTolerance) break;
    s -= err / slope;
    // Outside 0..1 the curve is not defined for easing, so the Newton attempt is given up.
    if (s < 0.0 || s > 1.0) break;
  }
  if (!settled) {
    // Starts over from the full range and ignores the Newton value. Each step halves the interval,
    // so 32 steps narrow it to 2^-32.
    double lo = 0.0;
    double hi = 1.0;
    s = t;
    for (int i = 0; i < kCurveBisectSteps; ++i) {
      s = 0.5 * (lo + hi);
      if (CurveAxis(x1, x2, s) < t) {
        lo = s;
      } else {
        hi = s;
      }
    }
  }
  // With the parameter found from x, the y controls give the eased value.
  return static_cast<float>(CurveAxis(curve[1], curve[3], s));
}

// Delay plus all repetitions, in milliseconds: delay 100, duration 200 and count 3 give 700. A
// count below 1 plays once, and negative times count as 0.
double CardAnimationLength(const CardAnimation& animation) {
  const double count = std::max(1, animation.count);
  return std::max(0.0, static_cast<double>(animation.delay)) +
         std::max(0.0, static_cast<double>(animation.duration)) * count;
}

bool ApplyCardAnimation(const CardAnimation& animation, double elapsedMs, CardAnimFrame& frame) {
  if (animation.type < 0) return false;
  const double delay = std::max(0.0, static_cast<double>(animation.delay));
  const double duration = std::max(0.0, static_cast<double>(animation.duration));
  float t = 0.0f;
  // Repetitions run to their end: a frame strip moves on by one frame each.
  int32_t done = 0;
  // Handles the end apart from the rest, because fmod would give 0 at exactly 700 ms of the 700 ms
  // above and jump back to the start. It also keeps a zero duration out of the division: such an
  // animation steps from 0 to 1 when the delay is over.
  if (elapsedMs >= CardAnimationLength(animation) || !(duration > 0.0)) {
    t = elapsedMs >= delay ? 1.0f : 0.0f;
    done = elapsedMs >= delay ? std::max(1, animation.count) : 0;
  } else if (elapsedMs > delay) {
    // With delay 100 and duration 200, an elapsed time of 350 is 250 into the repetitions: 50 of
    // 200, so 0.25 before easing, with one repetition done. During the delay neither branch runs,
    // and t = 0 shows the `from` state.
    const double into = fmod(elapsedMs - delay, duration) / duration;
    t = CardCurveValue(animation.curve, static_cast<float>(into));
    done = static_cast<int32_t>(floor((elapsedMs - delay) / duration));
  }
  const CardAnimState& a = animation.from;
  const CardAnimState& b = animation.to;
  // Marked even during the delay and for types the switch has no case for.
  frame.setProperty(animation.type);
  switch (animation.type) {
    case kCardAnimAlpha:
      frame.opacity = Mix(a.alpha, b.alpha, t);
      break;
    case kCardAnimScale:
      frame.scale = Mix(a.scale, b.scale, t);
      break;
    case kCardAnimOffset:
      for (int i = 0; i < 3; ++i) {
        frame.translation[i] = Mix(static_cast<float>(a.offset[i]), static_cast<float>(b.offset[i]), t);
      }
      break;
    case kCardAnimInteger:
      // The cast drops the fraction: 0 to 10 at t = 0.59 gives 5.
      frame.rotation = static_cast<int32_t>(Mix(static_cast<float>(a.intValue), static_cast<float>(b.intValue), t));
      break;
    case kCardAnimColorA:
    case kCardAnimColorB: {
      float* out = animation.type == kCardAnimColorA ? frame.colorA : frame.colorB;
      for (int i = 0; i < 4; ++i) {
        out[i] = Mix(static_cast<float>(a.color[i]), static_cast<float>(b.color[i]), t) * kColorScale;
      }
      break;
    }
    case kCardAnimTranslation:
    case kCardAnimTranslationAlt:
      // Values read from `translation` go to scalePair, and depth goes to third; code reading the
      // frame must look there.
      frame.scalePair[0] = Mix(a.translation[0], b.translation[0], t);
      frame.scalePair[1] = Mix(a.translation[1], b.translation[1], t);
      frame.third = Mix(a.depth, b.depth, t);
      break;
    case kCardAnimFrameStrip:
      // The strip shows the frame of the repetitions done, moving toward the
      // next one; once all ran it rests on the last frame reached (a progress
      // of 1 counts as that frame itself).
      frame.progress = t;
      frame.frameIndex = done;
      break;
    case kCardAnimProgressScale:
      frame.scale = Mix(a.scale, b.scale, t);
      frame.progress = t;
      break;
    default:
      if (animation.type >= kCardAnimProgressFirst && animation.type <= kCardAnimProgressLast) frame.progress = t;
      break;
  }
  return true;
}

CardLabelAnimation::CardLabelAnimation(vitrel::Framework* framework)
    : CardClockSetPlayer([] {
        // The steady clock does not follow changes of the wall time, so running animations do not
        // jump. Milliseconds match the unit of delay and duration.
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
      }),
      framework_(framework) {}

bool CardClockSetPlayer::apply(const std::string& key, const std::vector<std::unique_ptr<CardAnimation>>& list,
                               CardAnimFrame& frame) {
  if (list.empty() || !clock_) return false;
  const double now = clock_();
  auto it = keys_.find(key);
  // The first call for a key starts its clock, so that call sees an elapsed time of 0; later calls
  // keep the same start.
  if (it == keys_.end()) it = keys_.emplace(key, Key{now, 0.0}).first;
  bool applied = false;
  for (const auto& animation : list) {
    if (!animation) continue;
    // Holds the longest length seen for the key, so isRunning stays true until the slowest record
    // has ended.
    it->second.length = std::max(it->second.length, CardAnimationLength(*animation));
    // The call stands left of ||, so every record is applied even after one has succeeded. Records
    // that write the same field overwrite each other in list order.
    applied = ApplyCardAnimation(*animation, now - it->second.start, frame) || applied;
  }
  return applied;
}

bool CardClockSetPlayer::isRunning() const {
  if (!clock_) return false;
  const double now = clock_();
  for (const auto& entry : keys_) {
    // Strictly less, so at the exact end the key no longer runs, matching the end test in
    // ApplyCardAnimation.
    if (now - entry.second.start < entry.second.length) return true;
  }
  return false;
}

// Gives null when the view names no animation at all. Otherwise both name lists are kept as given,
// while names without a definition or with an empty one get no record, so the record lists can be
// shorter than the name lists.
std::shared_ptr<const CardViewAnimations> ParseCardViewAnimations(
    const std::vector<std::string>& show, const std::vector<std::string>& click,
    const std::map<std::string, std::string>& definitions) {
  if (show.empty() && click.empty()) return nullptr;
  auto out = std::make_shared<CardViewAnimations>();
  out->show = show;
  out->click = click;
  const auto parse = [&definitions](const std::vector<std::string>& names,
                                    std::vector<std::unique_ptr<CardAnimation>>& records) {
    for (const std::string& name : names) {
      const auto it = definitions.find(name);
      if (it == definitions.end()) continue;
      auto record = std::make_unique<CardAnimation>();
      if (ParseCardAnimation(name, it->second, *record)) records.push_back(std::move(record));
    }
  };
  parse(show, out->showRecords);
  parse(click, out->clickRecords);
  return out;
}

// One of the two fade declarations is enough, but its value must equal the channel name exactly.
bool CardViewTakesScaleFade(const std::map<std::string, std::string>& declarations) {
  for (const char* key : {kCardFadeInKey, kCardFadeOutKey}) {
    const auto it = declarations.find(key);
    if (it != declarations.end() && it->second == kCardFadeScaleChannel) return true;
  }
  return false;
}

// Only a begin marker keeps the animations; an end marker holds null, and both evaluate methods
// then return false.
MapMarkerAnimGroup::MapMarkerAnimGroup(bool begin, std::shared_ptr<const CardViewAnimations> animations)
    : MapMarkerBase(kCardElementAnimGroup), begin_(begin), animations_(begin ? std::move(animations) : nullptr) {
  setVisible(false);
}

// Plays the show records under the plain id. Click records use a key with a suffix, so the two
// lists have separate start times in one player.
bool MapMarkerAnimGroup::evaluate(CardSetPlayer& player, CardAnimFrame& frame) const {
  if (!begin_ || !animations_ || animations_->showRecords.empty()) return false;
  return player.apply(getId(), animations_->showRecords, frame);
}

std::string CardClickKey(const std::string& element) { return element + kCardClickKeySuffix; }

// The returned reference points to the cached member and stays valid as long as this marker does.
const std::string& MapMarkerAnimGroup::clickKey() const {
  // Made once: the key is asked for every frame a tapped view draws.
  if (clickKey_.empty()) clickKey_ = CardClickKey(getId());
  return clickKey_;
}

// Returns before reaching the player when there are no click records, so no clock is started for
// the click key.
bool MapMarkerAnimGroup::evaluateClick(CardSetPlayer& player, CardAnimFrame& frame) const {
  if (!begin_ || !animations_ || animations_->clickRecords.empty()) return false;
  return player.apply(clickKey(), animations_->clickRecords, frame);
}

}  // namespace veld
