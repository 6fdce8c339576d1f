/*
 * Animates the change from a card's old node tree to its new one. CardTransitions moves the
 * current layout root into a CardStateAnimator as the old tree; once the new nodes exist,
 * buildTransition flattens both trees and either fades elements by state or pairs them for moves
 * and scales. The records go into two sets keyed by element id, one played for the old tree and
 * one for the new, each with a default fade. While drawing, resolveState picks the record for a
 * node from the current phase. Click, view and owner animations run beside this through a player
 * and frames of their own.
 */
#include "map_modules/components/card_component/card_state_animator.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include "map_modules/components/card_component/card_layout_set.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_shape_marker.h"

namespace veld {

namespace {

// Transition types with their own time.
constexpr int32_t kTransitionQuick = 0;
constexpr int32_t kTransitionSlow = 2;
constexpr int32_t kTransitionSlower = 3;
// Node kinds walked into when elements are collected.
constexpr int32_t kGroupKind = 1;
// The eased curve of short transitions and the linear one of long ones.
constexpr float kEasedCurve[4] = {0.33f, 0.0f, 0.67f, 1.0f};
constexpr float kLinearCurve[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kMatchTolerance = 1e-8f;
// Images of different sources but one id correspond when their relative
// positions differ by at most this much.
constexpr float kRelativePositionSlack = 0.1f;
// An id-matched shape whose size changed by less than this share of the
// new size (and of equal colour) counts as unchanged.
constexpr float kUnchangedShapeShare = 0.2f;
// Scale ratios outside this open range are not morphed.
constexpr float kScaleRatioLow = 0.9f;
// Both ends are excluded.
constexpr float kScaleRatioHigh = 1.1f;

// Shared by every animator in the process, so generated ids do not collide between cards.
std::atomic<uint64_t> g_generatedIds{0};

bool IsContainer(const MapMarkerBase& node) {
  const int32_t t = node.getType();
  return t == kCardElementContainer || t == kGroupKind || t == kCardElementClipGroup;
}

// Empty ids match nothing, so two unnamed nodes are not taken for the same element.
bool SameIds(const MapMarkerBase& o, const MapMarkerBase& n) { return !n.getId().empty() && n.getId() == o.getId(); }

bool Near(float a, float b) { return fabsf(a - b) <= kMatchTolerance; }

// The casts are unchecked: call this only for two shape nodes, as correspond() does.
bool SameColors(const MapMarkerBase& o, const MapMarkerBase& n) {
  const float* a = static_cast<const MapShapeMarker&>(o).colorA();
  const float* b = static_cast<const MapShapeMarker&>(n).colorA();
  for (int i = 0; i < 4; ++i) {
    if (!Near(a[i], b[i])) return false;
  }
  return true;
}

// 95 over 100 gives 0.95, while 50 over 100 lies outside the range and gives 1, which means no
// scaling. A divisor near zero or NaN gives 1 too.
float Ratio(float over, float under) {
  if (!(fabsf(under) > kMatchTolerance)) return 1.0f;
  const float r = over / under;
  return r > kScaleRatioLow && r < kScaleRatioHigh ? r : 1.0f;
}

float SmallerMagnitude(float a, float b) { return fabsf(a) <= fabsf(b) ? a : b; }

}  // namespace

std::string NextCardGeneratedId() {
  // Relaxed order is enough because only the uniqueness of the number matters. fetch_add returns
  // the value before the addition, so the first id ends in 1.
  const uint64_t n = g_generatedIds.fetch_add(1, std::memory_order_relaxed) + 1;
  return std::string(kCardGeneratedIdPrefix) + std::to_string(n);
}

void CardAnimSet::add(const std::string& id, std::unique_ptr<CardAnimation> record) {
  // One id can hold several records, such as a move and a scale of the same element.
  records_[id].push_back(std::move(record));
}

void CardAnimSet::clear() {
  // The player is reset before the records it was applied to are destroyed.
  if (player_) player_->reset();
  records_.clear();
  defaults_.clear();
}

const std::vector<std::unique_ptr<CardAnimation>>* CardAnimSet::find(const std::string& id) const {
  const auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

CardStateAnimator::CardStateAnimator(int32_t state) : state_(state) {}

CardStateAnimator::~CardStateAnimator() = default;

void CardStateAnimator::setTransition(uint8_t option, bool forced, bool order, bool fullLength, int32_t type) {
  optionByte_ = option;
  order_ = order;
  fullLength_ = fullLength;
  // The mark is only set here: a later call with other arguments does not take it back.
  if (forced && order && fullLength) forcedHide_ = true;
  switch (type) {
    case kTransitionQuick:
      transitionTime_ = kCardTransitionTimeQuick;
      break;
    case kTransitionSlow:
      transitionTime_ = kCardTransitionTimeSlow;
      break;
    case kTransitionSlower:
      transitionTime_ = kCardTransitionTimeSlower;
      break;
    default:
      transitionTime_ = kCardTransitionTimeDefault;
      break;
  }
}

void CardStateAnimator::setTarget(bool hasTarget, int32_t valueA, int32_t valueB) {
  hasTarget_ = hasTarget;
  targetA_ = hasTarget ? valueA : 0;
  targetB_ = hasTarget ? valueB : 0;
}

void CardStateAnimator::setOldTree(std::unique_ptr<MapMarkerBase> tree) { oldTree_ = std::move(tree); }

void CardStateAnimator::clearOldTree() {
  // An empty node takes the tree's place, so oldTree() still returns a node while isActive() turns
  // false. An animator that had no tree stays without one.
  if (oldTree_) oldTree_ = std::make_unique<MapMarkerBase>();
}

MapMarkerBase* CardStateAnimator::oldTree(bool create) {
  if (!oldTree_ && create) oldTree_ = std::make_unique<MapMarkerBase>();
  return oldTree_.get();
}

// Makes both sets or neither: existing sets are kept, and when one player cannot be made nothing
// is stored. buildTransition gives no records without them, so this has to come first.
void CardStateAnimator::createSets(const CardSetPlayerFactory& factory) {
  if (from_ || to_ || !factory) return;
  std::unique_ptr<CardSetPlayer> a = factory();
  std::unique_ptr<CardSetPlayer> b = factory();
  if (!a || !b) return;
  from_ = std::make_unique<CardAnimSet>(std::move(a));
  to_ = std::make_unique<CardAnimSet>(std::move(b));
}

bool CardStateAnimator::isActive() const { return oldTree_ && !oldTree_->children().empty() && from_ && to_; }

bool CardStateAnimator::isRunning() const {
  return (from_ && from_->player()->isRunning()) || (to_ && to_->player()->isRunning());
}

void CardStateAnimator::setOffset(const float offset[3]) {
  for (int i = 0; i < 3; ++i) offset_[i] = offset[i];
}

std::unique_ptr<CardAnimation> CardStateAnimator::defaultRecord() const {
  auto record = std::make_unique<CardAnimation>();
  // The curve depends on the transition time, so setTransition must run before records are made.
  const float* curve = transitionTime_ < kCardTransitionLinearFrom ? kEasedCurve : kLinearCurve;
  std::copy(curve, curve + 4, record->curve);
  return record;
}

// The value is the visible end of the fade: out runs from value to 0, in from 0 to value.
std::unique_ptr<CardAnimation> CardStateAnimator::makeFade(bool fadeOut, bool delayed, float value) const {
  auto r = defaultRecord();
  r->type = kCardAnimAlpha;
  r->from.alpha = fadeOut ? value : 0.0f;
  r->to.alpha = fadeOut ? 0.0f : value;
  r->duration = kCardFadeShare * transitionTime_;
  if (delayed) r->delay = kCardFadeDelayShare * transitionTime_;
  return r;
}

// Unlike makeFade, both ends are free, which suits a change between full and dimmed opacity.
std::unique_ptr<CardAnimation> CardStateAnimator::makeOpacity(bool delayed, float a, float b) const {
  auto r = defaultRecord();
  r->type = kCardAnimAlpha;
  r->from.alpha = a;
  r->to.alpha = b;
  r->duration = kCardFadeShare * transitionTime_;
  if (delayed) r->delay = kCardFadeDelayShare * transitionTime_;
  return r;
}

// dx and dy are old position minus new. Old x = 50 and new x = 20 give 30: a new element starts 30
// to the right and moves home, while in reverse the old element ends at -30, where the new one
// sits. The cast drops fractions, so a move of 0.6 becomes 0.
std::unique_ptr<CardAnimation> CardStateAnimator::makeTranslate(bool reverse, float dx, float dy) const {
  auto r = defaultRecord();
  r->type = kCardAnimOffset;
  r->duration = transitionTime_;
  const int32_t x = static_cast<int32_t>(dx);
  const int32_t y = static_cast<int32_t>(dy);
  if (reverse) {
    r->to.offset[0] = -x;
    r->to.offset[1] = -y;
  } else {
    r->from.offset[0] = x;
    r->from.offset[1] = y;
  }
  return r;
}

std::unique_ptr<CardAnimation> CardStateAnimator::makeScale(bool reverse, bool kind, float sx, float sy) const {
  auto r = defaultRecord();
  r->type = kind ? kCardAnimTranslationAlt : kCardAnimTranslation;
  r->duration = transitionTime_;
  // The scale factors are carried in the translation fields, with 1 as the resting value. Reverse
  // scales away from rest, otherwise the element scales back to it.
  CardAnimState& scaled = reverse ? r->to : r->from;
  CardAnimState& plain = reverse ? r->from : r->to;
  scaled.translation[0] = sx;
  scaled.translation[1] = sy;
  plain.translation[0] = 1.0f;
  plain.translation[1] = 1.0f;
  return r;
}

void CardStateAnimator::collectElements(MapMarkerBase& root, Elements& out, std::set<std::string>& sources) {
  const auto visit = [&](MapMarkerBase& node) {
    out.push_back(&node);
    if (node.getType() != kCardElementImage || !duplicateSources_.empty()) return;
    if (!sources.insert(node.getImageSource()).second) duplicateSources_.insert(node.getImageSource());
  };
  struct Walk {
    static void Children(MapMarkerBase& node, const std::function<void(MapMarkerBase&)>& f) {
      for (const auto& child : node.children()) {
        if (IsContainer(*child)) {
          Children(*child, f);
        } else {
          f(*child);
        }
      }
    }
  };
  // Containers are walked through but not listed, so the list holds only nodes that draw something
  // themselves or are leaves to the matcher. The root is added last, and only when it is no
  // container.
  Walk::Children(root, visit);
  if (!IsContainer(root)) visit(root);
}

void CardStateAnimator::buildTransition(MapMarkerBase& newRoot, float width, float height) {
  // The state of an earlier transition is dropped even when there are no sets to fill, so a
  // rebuild does not play old records.
  phase_ = kCardAnimPhaseIdle;
  if (from_) from_->clear();
  if (to_) to_->clear();
  size_[0] = width;
  size_[1] = height;
  duplicateSources_.clear();
  if (!from_ || !to_) return;
  auto fadeOut = defaultRecord();
  fadeOut->type = kCardAnimAlpha;
  fadeOut->from.alpha = 1.0f;
  fadeOut->to.alpha = 0.0f;
  // With full length both default fades span the whole transition and overlap; otherwise each
  // takes a share of it and the new tree starts after a delay.
  fadeOut->duration = fullLength_ ? transitionTime_ : kCardFadeShare * transitionTime_;
  from_->addDefault(std::move(fadeOut));
  auto fadeIn = defaultRecord();
  fadeIn->type = kCardAnimAlpha;
  fadeIn->from.alpha = 0.0f;
  fadeIn->to.alpha = 1.0f;
  fadeIn->duration = fullLength_ ? transitionTime_ : kCardFadeShare * transitionTime_;
  fadeIn->delay = fullLength_ ? 0.0f : kCardFadeDelayShare * transitionTime_;
  to_->addDefault(std::move(fadeIn));
  // Stops before the elements are touched, so ids and marks on the nodes stay as they are.
  if ((flags_ & kCardAnimDefaultsOnly) != 0) return;

  Elements a;
  Elements b;
  {
    // Each tree has its own set, so a source used once in the old tree and once in the new is no
    // duplicate; that is the very case matching by source relies on.
    std::set<std::string> sources;
    if (oldTree_) collectElements(*oldTree_, a, sources);
  }
  {
    std::set<std::string> sources;
    collectElements(newRoot, b, sources);
  }
  for (Elements* list : {&a, &b}) {
    for (MapMarkerBase* e : *list) {
      // Records are filed by id, so unnamed elements would otherwise share one entry. Each
      // generated id is new and therefore cannot pair an old element with a new one.
      if (e->getId().empty()) e->setId(NextCardGeneratedId());
    }
  }
  // This range test, like those in resolveState, relies on the numeric order of the state
  // constants.
  if (state_ >= kCardAnimStateSwitch && state_ <= kCardAnimStateHighlight) {
    stateFades(a, b);
  } else {
    matchElements(a, b);
  }
}

// Records go mostly on the old tree, which stays on screen for these states; only a switch gives
// the new tree records of its own.
void CardStateAnimator::stateFades(const Elements& oldElements, const Elements& newElements) {
  for (MapMarkerBase* e : oldElements) {
    const bool sub = e->isSubElement();
    std::unique_ptr<CardAnimation> record;
    switch (state_) {
      case kCardAnimStateSwitch:
      case kCardAnimStateAlternative:
        if (sub) record = makeFade(true, false, 1.0f);
        break;
      case kCardAnimStateReselect:
        if (sub) record = makeFade(false, false, 1.0f);
        break;
      case kCardAnimStateUnhighlight:
        // Sub-elements fade in from nothing, while the others rise from the dimmed opacity set by
        // setDimOpacity. Highlighting runs both the other way.
        record = sub ? makeFade(false, false, 1.0f) : makeOpacity(false, dimOpacity_, 1.0f);
        break;
      case kCardAnimStateHighlight:
        record = sub ? makeFade(true, false, 1.0f) : makeOpacity(false, 1.0f, dimOpacity_);
        break;
      default:
        break;
    }
    if (!record) continue;
    from_->add(e->getId(), std::move(record));
    // Without this mark resolveState would ignore the record and use the default fade.
    e->setBound(true);
  }
  if (state_ != kCardAnimStateSwitch) return;
  for (MapMarkerBase* e : newElements) {
    if (e->isSubElement()) {
      to_->add(e->getId(), makeFade(false, false, 1.0f));
    } else {
      e->setAnimationOwned(true);
    }
  }
}

void CardStateAnimator::matchElements(const Elements& oldElements, const Elements& newElements) {
  if ((state_ == kCardAnimStateNodes && oldElements.size() != newElements.size()) || fullLength_) {
    // The flag stays on for later builds with this animator, as nothing here clears it.
    flags_ |= kCardAnimNoSourceMorph;
  }
  for (MapMarkerBase* o : oldElements) {
    bool matched = false;
    for (MapMarkerBase* n : newElements) {
      matched = matchPair(*o, *n);
      // The first match ends the search, so the order of the new tree decides between several
      // candidates. With full length every new element is tried.
      if (matched && !fullLength_) break;
      if (!matched && fullLength_ && !order_ && n->isBackgroundImage()) n->setAnimationOwned(true);
    }
    if (!matched && fullLength_ && order_ && o->isBackgroundImage()) o->setAnimationOwned(true);
  }
}

// The caller must pass both flags as false, because several branches leave them unwritten.
bool CardStateAnimator::correspond(MapMarkerBase& o, MapMarkerBase& n, bool& bySource, bool& unchangedShape) const {
  switch (o.getType()) {
    case kCardElementPlaceholder:
      bySource = SameIds(o, n);
      return bySource;
    case kCardElementImage: {
      const std::string& source = n.getImageSource();
      if (!source.empty() && source == o.getImageSource()) {
        // A source that occurs more than once does not identify an image, so the ids have to agree
        // as well.
        if (duplicateSources_.count(source) != 0 && o.getId() != n.getId()) return false;
        bySource = true;
        return true;
      }
      if (SameIds(o, n)) {
        if (fullLength_) return true;
        const bool sized = fabsf(o.getWidth()) > kMatchTolerance && fabsf(n.getWidth()) > kMatchTolerance &&
                           fabsf(o.getHeight()) > kMatchTolerance && fabsf(n.getHeight()) > kMatchTolerance;
        // Positions are compared as shares of the element's own size: x = 20 at width 100 and x =
        // 44 at width 200 give 0.2 and 0.22 and correspond, while x = 80 at width 200 gives 0.4
        // and does not. The size test before it keeps zero out of the divisions.
        if (sized && fabsf(o.getX() / o.getWidth() - n.getX() / n.getWidth()) <= kRelativePositionSlack &&
            fabsf(o.getY() / o.getHeight() - n.getY() / n.getHeight()) <= kRelativePositionSlack) {
          return true;
        }
        return false;
      }
      return fullLength_ && !o.isSubElement() && !n.isSubElement();
    }
    case kCardElementShape: {
      // Equal size is enough here, even when the ids or colours differ.
      if (Near(o.getWidth(), n.getWidth()) && Near(o.getHeight(), n.getHeight()) && !n.getId().empty()) {
        unchangedShape = true;
        return true;
      }
      if (!SameIds(o, n)) return false;
      // Going from width 100 to 120 differs by 20, below 0.2 * 120 = 24, and counts as unchanged;
      // going to 130 differs by 30, above 26, and does not.
      unchangedShape = fabsf(o.getWidth() - n.getWidth()) < kUnchangedShapeShare * fabsf(n.getWidth()) &&
                       fabsf(o.getHeight() - n.getHeight()) < kUnchangedShapeShare * fabsf(n.getHeight()) &&
                       SameColors(o, n);
      return true;
    }
    case kCardElementText:
      return state_ == kCardAnimStateNodes && SameIds(o, n);
    default:
      return false;
  }
}

// Returns true only when a record was made. A pair that corresponds but is ruled out by a flag, or
// has nothing to animate, returns false.
bool CardStateAnimator::matchPair(MapMarkerBase& o, MapMarkerBase& n) {
  if (o.getType() == kCardElementContainer || n.getType() == kCardElementContainer) return false;
  if (o.getType() == kCardElementLine) {
    // Lines are not paired; they are marked before the types are even compared.
    o.setAnimationOwned(true);
    return false;
  }
  if (o.getType() != n.getType()) return false;
  bool bySource = false;
  bool unchangedShape = false;
  if (!correspond(o, n, bySource, unchangedShape)) {
    if (o.getType() == kCardElementImage && SameIds(o, n) && o.isBackgroundImage() && n.isBackgroundImage()) {
      o.setAnimationOwned(true);
      n.setAnimationOwned(true);
    }
    return false;
  }
  // Both dimensions must differ: a change in width alone is not scaled.
  const bool sized = !Near(o.getWidth(), n.getWidth()) && !Near(o.getHeight(), n.getHeight());
  const float wr = sized ? Ratio(o.getWidth(), n.getWidth()) : 1.0f;
  const float hr = sized ? Ratio(o.getHeight(), n.getHeight()) : 1.0f;
  // The new position is multiplied by the scale ratio first: old x = 50 and width 95 against new x
  // = 20 and width 100 give 50 - 20 * 0.95 = 31, provided the height changed too.
  float dx = o.getX() - n.getX() * wr;
  float dy = o.getY() - n.getY() * hr;
  if (state_ == kCardAnimStateNodes) {
    // The far edge is tried as well and the shorter move wins. An element going from x = 50, width
    // 100 to x = 20, width 130 keeps its right edge at 150, so it does not slide.
    dx = SmallerMagnitude(dx, (o.getX() + o.getWidth()) - (n.getX() + n.getWidth()));
    dy = SmallerMagnitude(dy, (o.getY() + o.getHeight()) - (n.getY() + n.getHeight()));
  }
  const bool moved = fabsf(dx) > kMatchTolerance || fabsf(dy) > kMatchTolerance;
  // These refusals come before the first record is added, so a refused pair leaves nothing half
  // registered.
  if (moved && (flags_ & kCardAnimNoTranslate) != 0) return false;
  if (unchangedShape && (flags_ & kCardAnimNoEqualShapes) != 0) return false;
  if (bySource && (flags_ & kCardAnimNoIdentityMorph) != 0) return false;
  const bool holdsImage = o.getType() == kCardElementImage && (o.isTextureReady() || n.isTextureReady());
  // A texture that is ready on either side lifts the ban on morphing by source.
  if (bySource && o.getType() == kCardElementImage && (flags_ & kCardAnimNoSourceMorph) != 0 && !holdsImage) {
    return false;
  }
  // With order_ the old element moves towards the new one and is filed under its own id in from_;
  // otherwise the new element starts from the old one's place, filed in to_.
  CardAnimSet& side = order_ ? *from_ : *to_;
  const std::string& id = order_ ? o.getId() : n.getId();
  bool recorded = false;
  if (moved) {
    side.add(id, makeTranslate(order_, dx, dy));
    recorded = true;
  }
  if (sized) {
    // The ratio is taken relative to the element that is animated: 95 to 100 gives 100 / 95, about
    // 1.053, for the old one and 0.95 for the new. A ratio out of range comes back as 1, so the
    // record scales nothing but still counts as a match.
    const float sx = order_ ? Ratio(n.getWidth(), o.getWidth()) : Ratio(o.getWidth(), n.getWidth());
    const float sy = order_ ? Ratio(n.getHeight(), o.getHeight()) : Ratio(o.getHeight(), n.getHeight());
    side.add(id, makeScale(order_, state_ == kCardAnimStateNodes && holdsImage, sx, sy));
    recorded = true;
  }
  if (!recorded) return false;
  if (order_) {
    // Only the old element needs the bound mark, since resolveState looks up new elements by id
    // without asking for it.
    o.setBound(true);
    n.setAnimationOwned(true);
  } else {
    o.setAnimationOwned(true);
  }
  return true;
}

// Returns true when the node's state is settled, either by a filled frame or by skip. False means
// that no animation applies to the node.
bool CardStateAnimator::resolveState(const std::string& id, CardAnimFrame& frame, bool bound, bool sub, bool& skip) {
  if (sub && forcedHide_) {
    skip = true;
    return true;
  }
  // The new tree stays hidden while the old one reselects, shows its
  // alternative or changes its highlight.
  if (phase_ == kCardAnimPhaseNew && state_ >= kCardAnimStateReselect && state_ <= kCardAnimStateHighlight) {
    skip = true;
    return true;
  }
  // In these states only sub-elements are animated, so the others must leave before the default
  // fade could reach them.
  if (!sub && state_ >= kCardAnimStateSwitch && state_ <= kCardAnimStateAlternative) return false;
  if (!from_ || !to_) return false;
  const bool defaultsOnly = (flags_ & kCardAnimDefaultsOnly) != 0;
  if (phase_ == kCardAnimPhaseOld) {
    if (!defaultsOnly && bound) {
      const auto* list = from_->find(id);
      // When the player does not apply the element's own records, control goes on to the default
      // fade of the tree.
      if (list != nullptr && from_->player()->apply(id, *list, frame)) return true;
    }
    static const std::string kFromKey(kCardDefaultFromKey);
    return from_->player()->apply(kFromKey, from_->defaults(), frame);
  }
  if (phase_ == kCardAnimPhaseNew) {
    if (!defaultsOnly) {
      const auto* list = to_->find(id);
      if (list != nullptr && to_->player()->apply(id, *list, frame)) return true;
    }
    static const std::string kToKey(kCardDefaultToKey);
    return to_->player()->apply(kToKey, to_->defaults(), frame);
  }
  return false;
}

CardSetPlayer* CardTransitions::viewPlayer() {
  // Created on first use; the result stays null without a factory or when the factory gives none.
  if (!viewPlayer_ && players_) viewPlayer_ = players_();
  return viewPlayer_.get();
}

bool CardTransitions::viewAnimationsNeedDraw() {
  const bool running = viewPlayer_ && viewPlayer_->isRunning();
  // One more draw is asked for after the last running frame, so that the final state reaches the
  // screen. Each call stores what it saw, so a second call in the same frame would use up that
  // extra draw.
  const bool ended = viewRunning_ && !running;
  viewRunning_ = running;
  return running || ended;
}

void CardTransitions::makeOwnerFrames(vitrel::Framework* framework, bool withScale, bool evaluate) {
  static const std::vector<std::string> kNoList;
  ownerMain_ = CardAnimFrame();
  ownerScale_ = CardAnimFrame();
  // The count is set even when nothing is evaluated, and ownerFrame then returns a freshly reset
  // frame, not null.
  ownerFrames_ = withScale ? 2 : 1;
  if (!evaluate || source_ == nullptr) return;
  source_->evaluate(framework, std::string(), kNoList, kNoList, ownerMain_);
  if (withScale) source_->evaluate(framework, kCardFadeScaleChannel, kNoList, kNoList, ownerScale_);
}

bool CardTransitions::startClick(const std::string& element) {
  CardSetPlayer* player = viewPlayer();
  // Without a player the element is not remembered as clicked either.
  if (player == nullptr) return false;
  clicked_.insert(element);
  player->restart(CardClickKey(element));
  return true;
}

CardAnimFrame* CardTransitions::ownerFrame(bool scaleFade) {
  if (ownerFrames_ == 0) return nullptr;
  // A scale request falls back to the main frame when no scale frame was made.
  return scaleFade && ownerFrames_ > 1 ? &ownerScale_ : &ownerMain_;
}

CardTransitions::CardTransitions()
    : players_([] {
        // A steady clock in milliseconds, so a change of the system time cannot make animations
        // jump.
        return std::make_unique<CardClockSetPlayer>([] {
          return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        });
      }) {}

bool CardTransitions::checkHighlight(CardLayoutSet& layouts, bool highlighted, float dimOpacity,
                                     const std::function<void()>& rebuildNodes) {
  constexpr int32_t kHighlightOn = 1;
  constexpr int32_t kHighlightOff = 2;
  const int32_t phase = highlighted ? kHighlightOn : kHighlightOff;
  const int32_t previous = highlightPhase_;
  // Stored before the tests: the first call only records the phase, and a change that meets a
  // running animator is not taken up again by later calls with the same value.
  highlightPhase_ = phase;
  if (previous == 0 || previous == phase) return false;
  if (animator_ || !setupNodeAnimation(layouts, kCardTransitionDefaultType, false, false)) return false;
  // setupNodeAnimation creates the animator in the nodes state, so the highlight state is set
  // after it, and before the nodes are rebuilt.
  animator_->setState(highlighted ? kCardAnimStateHighlight : kCardAnimStateUnhighlight);
  animator_->setDimOpacity(dimOpacity);
  if (rebuildNodes) rebuildNodes();
  return true;
}

bool CardTransitions::setupNodeAnimation(CardLayoutSet& layouts, int32_t type, bool order, bool fullLength) {
  if (layouts.root().children().empty()) {
    animator_.reset();
    return false;
  }
  // An existing animator is kept as it is, and the type, order and length passed now are ignored.
  if (animator_) return true;
  animator_ = std::make_unique<CardStateAnimator>(kCardAnimStateNodes);
  animator_->setTransition(0, false, order, fullLength, type);
  // The layouts give up their root here, so the caller has to build new nodes afterwards. The two
  // record sets are not created here; isActive() stays false until createSets succeeds.
  animator_->setOldTree(layouts.releaseRoot());
  animator_->setRebuild(true);
  return true;
}

}  // namespace veld
