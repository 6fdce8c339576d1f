/*
 * Runs the overlay side of an animation timeline: it turns step entries into animations on live
 * overlays, and pauses, cancels, shows, hides and restores what they touch. Overlays and items are
 * looked up again by guid on each call, so an entry whose target is gone yields false or does
 * nothing. Starting an entry tries a path move, an animator built here, the item's own typed
 * animation, and last the chain the item holds. Ends come back by one of two routes: through `ids`
 * for animations the item or line starts itself, or through the listener and `animators` for
 * animator objects. The caller keeps both lists.
 */
#include "map_modules/framework/view/animation/map_json_timeline_overlays.h"

#include <inttypes.h>

#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/animation/overlay_line_draw_animation.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/overlay_animation_constants.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "render/math/math.h"

namespace veld {

namespace {

constexpr const char* kTimelineOverlaysTag = "MapAnimationTimeline";

// Animation types played with an animator of the timeline's: fades and
// scales between the entry's "from" and "to" (the scale on point overlays
// only), and on twisted and winged arrows a fade in and the drawing.
constexpr int32_t kValueFade = 6;
constexpr int32_t kPointValueScale = 13;
constexpr int32_t kValueScaleType = 0;
constexpr int32_t kArrowFadeIn = 16;
constexpr int32_t kArrowDrawForward = 17;
constexpr int32_t kArrowDrawBackward = 18;
// Item types are bit flags, so one AND against this mask matches either arrow kind.
constexpr uint64_t kArrowItemTypes = kMapOverlayItemTypeTwistArrow | kMapOverlayItemTypeWingArrow;

// The item must not be empty, since it is dereferenced unchecked; startEntryAnimation makes sure
// of that before makeEntryAnimator gets here.
bool IsArrowItem(const MapOverlayItemWrap& item) { return (item->getItemType() & kArrowItemTypes) != 0; }

// Drops the fraction and turns negative values and NaN into 0: 250.9 gives 250, -5 gives 0.
int32_t Milliseconds(float value) { return value > 0 ? static_cast<int32_t>(value) : 0; }

// Asks the overlay's view for a frame.
void RequestFrame(const MapOverlayWrap& overlay) {
  IMapView* view = overlay ? overlay->getMapView() : nullptr;
  if (view != nullptr) view->RequireMapRender(kRenderReasonOverlayChanged);
}

}  // namespace

// The operator may be null: lookups test it first, so such an object answers false or empty and
// changes nothing.
MapJsonTimelineOverlays::MapJsonTimelineOverlays(vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays)
    : m_overlays(std::move(overlays)) {}

MapJsonTimelineOverlays::~MapJsonTimelineOverlays() = default;

// Writes `*type` only on success, so a caller's preset value survives a failed lookup.
bool MapJsonTimelineOverlays::overlayType(int64_t overlayGuid, int32_t* type) const {
  if (!m_overlays || type == nullptr) return false;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(overlayGuid);
  if (!overlay) return false;
  *type = overlay->getType();
  return true;
}

// The unsigned guid keeps its 32 bits in the cast to the signed id that getItemById takes, so
// 4294967295 is looked up as -1. The other item lookups cast the same way.
bool MapJsonTimelineOverlays::hasItem(int64_t overlayGuid, uint32_t itemGuid) const {
  if (!m_overlays) return false;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(overlayGuid);
  return overlay && overlay->getItemById(static_cast<int32_t>(itemGuid));
}

void MapJsonTimelineOverlays::setEntryVisible(const OverlayOptions& entry, bool visible) {
  if (!m_overlays) return;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(entry.overlayGuid);
  if (!overlay) return;
  // Showing an item shows its overlay; hiding it leaves the overlay's other
  // items alone.
  if (visible) overlay->setVisible(true);
  // The overlay has been shown by now, so an entry with an unknown item still makes its overlay
  // visible.
  const MapOverlayItemWrap item = overlay->getItemById(static_cast<int32_t>(entry.itemGuid));
  if (item) item->setItemVisible(visible);
}

// True means something was started and its end will be reported through `ids` or `animators`. The
// order of the attempts matters: a fade (type 6) with a value must get the animator built here,
// and without one it must fall through to the item's own fade in.
bool MapJsonTimelineOverlays::startEntryAnimation(const OverlayOptions& entry, int32_t sourceKind,
                                                  IAnimationListener* listener, std::vector<uint32_t>* ids,
                                                  std::vector<vitrel::SmartPtr<AnimationBase>>* animators) {
  if (ids == nullptr || animators == nullptr) return false;
  const MapOverlayItemWrap item = findItem(entry);
  if (!item) return false;
  // A path move that cannot start ends the attempt here; it does not fall back to the item's
  // chain.
  if (entry.animationType == kTimelineAnimationPathMove) return startPathMove(entry, item, sourceKind, ids);
  int32_t overlayType = 0;
  this->overlayType(entry.overlayGuid, &overlayType);
  // Value scales are refused outright on other overlays, before the item's typed animations or its
  // chain could be tried.
  if (entry.animationType == kPointValueScale && overlayType != kTimelineOverlayPoint) return false;
  // An empty animator is not a failure: it means this type is left to the item itself.
  const OverlayAnimationWrap animator = makeEntryAnimator(entry, item);
  if (animator) {
    attachAnimator(entry, item, animator, listener, animators);
    return true;
  }
  // The item's own animations by type (fade in, scale up and down) report
  // their ends by id; an item without one plays the chain it holds.
  if (item->Animations().startTypedAnimation(entry.animationType, Milliseconds(entry.duration),
                                             Milliseconds(entry.delay), sourceKind, ids)) {
    return true;
  }
  return startItemChain(entry, item, listener, animators);
}

// Plays the animations already attached to the item instead of making new ones. The listener goes
// on the head only, and the head stands for the whole chain in `animators`.
bool MapJsonTimelineOverlays::startItemChain(const OverlayOptions& entry, const MapOverlayItemWrap& item,
                                             IAnimationListener* listener,
                                             std::vector<vitrel::SmartPtr<AnimationBase>>* animators) {
  const OverlayAnimationWrap head = item->getAnimation();
  // A chain that has played out would never report an end.
  if (!head || head->isAllEnd()) return false;
  const int32_t delay = Milliseconds(entry.delay);
  for (vitrel::SmartPtr<AnimationBase> member = head; member; member = member->getNext()) {
    // The entry's delay is added to each member's own: with an entry delay of 200, members at 0
    // and 300 move to 200 and 500.
    member->setDelay(member->getDelay() + delay);
  }
  head->setListener(listener);
  animators->push_back(head);
  return true;
}

// Builds the animator without attaching it; attachAnimator does that afterwards. Returns empty
// when the type is not handled here, when a fade or scale has no value, or when an arrow type
// meets an item that is no arrow.
OverlayAnimationWrap MapJsonTimelineOverlays::makeEntryAnimator(const OverlayOptions& entry,
                                                                const MapOverlayItemWrap& item) const {
  AnimationParam param;
  const int32_t duration = Milliseconds(entry.duration);
  const InterpolatorDesc curve = AnimationFactory::Curve(kAnimationCurveLinear);
  const bool arrow = IsArrowItem(item);
  OverlayAnimationWrap animator;
  switch (entry.animationType) {
    case kValueFade:
      // Without a value the item's own fade in plays.
      if (!entry.hasValue) return animator;
      // The param carries the end value and the constructor takes the start: for a fade from 0.2
      // to 0.8, `param` holds 0.8 and 0.2 is passed beside it. The cases below split the values
      // the same way.
      AnimationParam::Init(param, duration, curve, entry.to);
      animator = vitrel::MakeSmart<AnimationOverlayAlpha>(param, entry.from);
      // The item shows the fade's start while it waits for its delay.
      item->setAlpha(entry.from);
      break;
    case kPointValueScale:
      if (!entry.hasValue) return animator;
      AnimationParam::Init(param, duration, curve, entry.to);
      animator = vitrel::MakeSmart<AnimationOverlayZoomScale>(param, kValueScaleType, entry.from);
      break;
    case kArrowFadeIn:
      if (!arrow) return animator;
      AnimationParam::Init(param, duration, curve, 1.0);
      // An arrow's fade in ignores the entry's values: it starts from the alpha the item has now
      // and ends at 1.0.
      animator = vitrel::MakeSmart<AnimationOverlayAlpha>(param, kAnimationFromCurrent);
      break;
    case kArrowDrawForward:
    case kArrowDrawBackward: {
      if (!arrow) return animator;
      // Drawing backwards runs from "to" down to "from".
      const bool forward = entry.animationType == kArrowDrawForward;
      // With from 0 and to 1, drawing forward starts at 0 and ends at 1, while drawing backward
      // starts at 1 and ends at 0.
      AnimationParam::Init(param, duration, curve, forward ? entry.to : entry.from);
      animator = vitrel::MakeSmart<AnimationArrowProgress>(param, forward ? entry.from : entry.to);
      break;
    }
    default:
      return animator;
  }
  animator->setStyle(entry.animationStyle);
  return animator;
}

// Delay and listener are set before the animator joins the item, so it is never attached without
// them.
void MapJsonTimelineOverlays::attachAnimator(const OverlayOptions& entry, const MapOverlayItemWrap& item,
                                             const OverlayAnimationWrap& animator, IAnimationListener* listener,
                                             std::vector<vitrel::SmartPtr<AnimationBase>>* animators) {
  animator->setDelay(Milliseconds(entry.delay));
  animator->setListener(listener);
  const OverlayAnimationWrap head = item->getAnimation();
  // A chain still playing is extended, not replaced, so two entries on one item, say a fade and a
  // scale, both stay attached. A missing or played-out chain gives way to the new animator.
  if (head && !head->isAllEnd()) {
    head->append(MapAnimationWrap{animator, 0});
  } else {
    item->setAnimationForce(animator);
  }
  animators->push_back(animator);
}

// Moves the item along the first line of a reference overlay, which may be a polyline, a route, or
// a group whose first sub-overlay is one of these. Any other reference returns false.
bool MapJsonTimelineOverlays::startPathMove(const OverlayOptions& entry, const MapOverlayItemWrap& item,
                                            int32_t sourceKind, std::vector<uint32_t>* ids) {
  // A reference guid of 0 means the entry names no path.
  if (entry.referenceOverlayGuid == 0) {
    VELD_LOGI(kTimelineOverlaysTag, "[this=%p]startPointItemAnimation found item guid = %d, item=%p",
              static_cast<void*>(this), static_cast<int>(entry.itemGuid), static_cast<void*>(item.Get()));
    return false;
  }
  // The item is shown before the path is resolved, so it is visible even if the move then returns
  // false.
  item->setItemVisible(true);
  // `m_overlays` needs no test here: the caller's item came from findItem, which returns empty
  // without an operator.
  MapOverlayWrap reference = m_overlays->findOverlayByGuid(entry.referenceOverlayGuid);
  if (reference && reference->getType() == kTimelineOverlayGroup) {
    auto* group = dynamic_cast<MapGroupOverlay*>(reference->getImpl());
    reference = group != nullptr ? group->getOverlayAt(0) : MapOverlayWrap();
  }
  if (!reference) return false;
  const int32_t type = reference->getType();
  if (type != kTimelineOverlayPolyline && type != kTimelineOverlayRoute) return false;
  const MapOverlayItemWrap line = reference->getItemAt(0);
  int32_t count = 0;
  const vitrel::Vector3d* linePoints = line ? line->getPoints(count) : nullptr;
  // A path needs at least one segment, so a line with a single point is turned down.
  if (linePoints == nullptr || count < 2) return false;
  std::vector<Coord3D<double>> points(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) points[i] = {linePoints[i].x, linePoints[i].y, linePoints[i].z};
  int32_t overlayType = 0;
  // The type is compared only after the lookup succeeded, so a failed one counts as not a
  // skeleton.
  const bool skeleton = this->overlayType(entry.overlayGuid, &overlayType) && overlayType == kTimelineOverlaySkeleton;
  return item->Animations().startReportedPathAnimation(points.data(), count, skeleton,
                                                       static_cast<int32_t>(entry.duration), sourceKind, ids);
}

// The overlay is shown only once the drawing has started; a start that fails leaves its visibility
// as it was.
bool MapJsonTimelineOverlays::startLineDrawing(const OverlayOptions& entry, int32_t sourceKind,
                                               std::vector<uint32_t>* ids) {
  const MapOverlayWrap line = lineOverlay(entry.overlayGuid);
  if (!line) return false;
  if (!StartReportedLineDrawing(line, Milliseconds(entry.duration), Milliseconds(entry.delay), sourceKind, ids)) {
    return false;
  }
  line->setVisible(true);
  return true;
}

// Line overlays and groups pause the drawing held by the overlay, other types the chain held by
// the entry's item. The line branch returns in every case, so the item guid plays no part there.
void MapJsonTimelineOverlays::pauseEntryAnimations(const OverlayOptions& entry, bool pause) {
  if (!m_overlays) return;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(entry.overlayGuid);
  if (!overlay) {
    VELD_LOGI(kTimelineOverlaysTag, "[this=%p]pauseAnimation not found overlay guid = %" PRId64 ", overlay=%p",
              static_cast<void*>(this), entry.overlayGuid, static_cast<void*>(nullptr));
    return;
  }
  const int32_t type = overlay->getType();
  if (type == kTimelineOverlayPolyline || type == kTimelineOverlayRoute || type == kTimelineOverlayGroup) {
    const MapOverlayWrap line = lineOverlay(entry.overlayGuid);
    auto* lines = line ? dynamic_cast<MapPolylineOverlay*>(line->getImpl()) : nullptr;
    const OverlayAnimationWrap drawing = lines != nullptr ? lines->getLineAnimation() : OverlayAnimationWrap();
    // Acting only on a change makes repeated calls harmless: a second resume neither touches the
    // animation nor asks for another frame.
    if (drawing && drawing->isPaused() != pause) {
      drawing->setPaused(pause);
      // A resumed animation goes on at the next frame.
      if (!pause) RequestFrame(line);
    }
    return;
  }
  const MapOverlayItemWrap item = overlay->getItemById(static_cast<int32_t>(entry.itemGuid));
  if (!item) {
    VELD_LOGI(kTimelineOverlaysTag, "[this=%p]pauseAnimation not found item guid = %u, item=%p",
              static_cast<void*>(this), entry.itemGuid, static_cast<void*>(nullptr));
    return;
  }
  // The whole chain pauses with its head; several entries of one item
  // reach the same chain, which pauses once.
  const OverlayAnimationWrap head = item->getAnimation();
  if (head && head->isPaused() != pause) {
    head->setPaused(pause);
    if (!pause) RequestFrame(overlay);
  }
}

// Acts on lottie and skeleton items only. The casts also skip an item whose implementation does
// not match the type passed in.
void MapJsonTimelineOverlays::resetEntryItemKind(const OverlayOptions& entry, int32_t overlayType) {
  const MapOverlayItemWrap item = findItem(entry);
  if (!item) return;
  if (overlayType == kTimelineOverlayLottie) {
    if (auto* lottie = dynamic_cast<MapLottieOverlayItem*>(item->getImpl())) {
      lottie->playback().setStopedFrame(lottie->playback().getStopedFrame());
    }
  } else if (overlayType == kTimelineOverlaySkeleton) {
    if (auto* skeleton = dynamic_cast<MapSkeletonOverlayItem*>(item->getImpl())) {
      // Puts the skeleton back to its unscaled size on all three axes.
      skeleton->pose().setScale3D(1.0, 1.0, 1.0);
    }
  }
}

void MapJsonTimelineOverlays::cancelEntryAnimations(const OverlayOptions& entry) {
  // A line drawing goes with the overlay's line animation (the line shows
  // whole again).
  const MapOverlayWrap line = lineOverlay(entry.overlayGuid);
  if (auto* lines = line ? dynamic_cast<MapPolylineOverlay*>(line->getImpl()) : nullptr) {
    // Only a line-draw animation is removed; a line animation of another kind keeps running.
    if (lines->getLineAnimation() && lines->getLineAnimation()->getKind() == kAnimationKindLineDraw) {
      lines->setLineAnimation(OverlayAnimationWrap());
    }
  }
  // The timeline removes the engine animations it started by their ids;
  // the item's animators stop, forget their listeners and leave the item.
  const MapOverlayItemWrap item = findItem(entry);
  if (!item) return;
  const OverlayAnimationWrap head = item->getAnimation();
  if (!head) return;
  // Listeners are cleared before the chain comes off, so the removal cannot report an end to the
  // timeline. Every member is visited because attachAnimator may have appended animators with
  // listeners of their own behind the head.
  for (vitrel::SmartPtr<AnimationBase> member = head; member; member = member->getNext()) member->setListener(nullptr);
  item->setAnimationForce(OverlayAnimationWrap());
}

// Returns an empty wrap when the operator, the overlay or the item is missing, so callers need a
// single test.
MapOverlayItemWrap MapJsonTimelineOverlays::findItem(const OverlayOptions& entry) const {
  if (!m_overlays) return MapOverlayItemWrap();
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(entry.overlayGuid);
  return overlay ? overlay->getItemById(static_cast<int32_t>(entry.itemGuid)) : MapOverlayItemWrap();
}

// A missing item counts as not visible.
bool MapJsonTimelineOverlays::isItemVisible(const OverlayOptions& entry) const {
  const MapOverlayItemWrap item = findItem(entry);
  return item && item->isItemVisible();
}

// Takes the snapshot that restoreItemState writes back; false, with `state` untouched, for
// anything but a point item.
bool MapJsonTimelineOverlays::itemState(const OverlayOptions& entry, TimelineItemState* state) const {
  const MapOverlayItemWrap item = findItem(entry);
  auto* point = item ? dynamic_cast<MapPointOverlayItem*>(item->getImpl()) : nullptr;
  if (point == nullptr || state == nullptr) return false;
  double x = 1.0, y = 1.0, z = 1.0;
  point->getScale(x, y, z);
  // One number stands for the scale, since items are taken to be scaled evenly: x is read here and
  // restoreItemState applies it to all three axes.
  state->scale = static_cast<float>(x);
  Coord3D<double> position;
  point->getPosition(position, kOverlayCoordWorld20, false);
  // Positions are kept in whole world units, the fraction cut off: 1234.9 is stored as 1234.
  state->position[0] = static_cast<int64_t>(position.x);
  state->position[1] = static_cast<int64_t>(position.y);
  state->position[2] = static_cast<int64_t>(position.z);
  return true;
}

// Any item found is made visible again, but scale and position go back to point items only.
void MapJsonTimelineOverlays::restoreItemState(const OverlayOptions& entry, const TimelineItemState& state) {
  const MapOverlayItemWrap item = findItem(entry);
  if (!item) return;
  item->setItemVisible(true);
  auto* point = dynamic_cast<MapPointOverlayItem*>(item->getImpl());
  if (point == nullptr) return;
  point->setScale(state.scale, state.scale, state.scale);
  Coord3D<double> position;
  position.x = static_cast<double>(state.position[0]);
  position.y = static_cast<double>(state.position[1]);
  position.z = static_cast<double>(state.position[2]);
  point->setPosition(position, kOverlayCoordWorld20, true);
}

void MapJsonTimelineOverlays::setItemScale(const OverlayOptions& entry, float scale) {
  const MapOverlayItemWrap item = findItem(entry);
  if (auto* point = item ? dynamic_cast<MapPointOverlayItem*>(item->getImpl()) : nullptr) {
    point->setScale(scale, scale, scale);
  }
}

void MapJsonTimelineOverlays::resetItemOffset(const OverlayOptions& entry) {
  const MapOverlayItemWrap item = findItem(entry);
  if (item) item->setPositionHook(Coord3D<double>(), kOverlayCoordWorld20);
}

void MapJsonTimelineOverlays::resetItemEmission(const OverlayOptions& entry) {
  const MapOverlayItemWrap item = findItem(entry);
  if (auto* particle = item ? dynamic_cast<MapParticleOverlayItem*>(item->getImpl()) : nullptr) {
    particle->restartEmission();
  }
}

// Resolves a guid to the overlay that holds the line: the overlay itself, or the first sub-overlay
// of a group. It looks one level deep, so a group inside a group gives an empty wrap, as does any
// type other than polyline or route.
MapOverlayWrap MapJsonTimelineOverlays::lineOverlay(int64_t overlayGuid) const {
  if (!m_overlays) return MapOverlayWrap();
  MapOverlayWrap overlay = m_overlays->findOverlayByGuid(overlayGuid);
  if (overlay && overlay->getType() == kTimelineOverlayGroup) {
    auto* group = dynamic_cast<MapGroupOverlay*>(overlay->getImpl());
    overlay = group != nullptr ? group->getOverlayAt(0) : MapOverlayWrap();
  }
  if (!overlay) return MapOverlayWrap();
  const int32_t type = overlay->getType();
  return type == kTimelineOverlayPolyline || type == kTimelineOverlayRoute ? overlay : MapOverlayWrap();
}

// Replaces the contents of `points` on success and leaves them alone on false. One point is enough
// here, unlike for a path move, which needs two.
bool MapJsonTimelineOverlays::firstLinePoints(int64_t overlayGuid, std::vector<TimelinePoint>* points) const {
  const MapOverlayWrap overlay = lineOverlay(overlayGuid);
  const MapOverlayItemWrap line = overlay ? overlay->getItemAt(0) : MapOverlayItemWrap();
  int32_t count = 0;
  const vitrel::Vector3d* linePoints = line ? line->getPoints(count) : nullptr;
  if (points == nullptr || linePoints == nullptr || count <= 0) return false;
  points->resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) (*points)[i] = {linePoints[i].x, linePoints[i].y, linePoints[i].z};
  return true;
}

// Visibility is set on the outer overlay, the line overlay and the line item, so that none of the
// three keeps the line hidden. An overlay that holds no line is still shown itself.
void MapJsonTimelineOverlays::showFirstLine(int64_t overlayGuid) {
  if (!m_overlays) return;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(overlayGuid);
  if (overlay) overlay->setVisible(true);
  const MapOverlayWrap line = lineOverlay(overlayGuid);
  if (!line) return;
  line->setVisible(true);
  const MapOverlayItemWrap first = line->getItemAt(0);
  if (first) first->setItemVisible(true);
}

void MapJsonTimelineOverlays::hideOverlay(int64_t overlayGuid) {
  if (!m_overlays) return;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(overlayGuid);
  if (!overlay) return;
  // A group hides its first sub-overlay, a line overlay itself.
  if (auto* group = dynamic_cast<MapGroupOverlay*>(overlay->getImpl())) {
    // The group's own flag and its other sub-overlays stay as they are; showFirstLine turns the
    // first sub-overlay on again.
    const MapOverlayWrap first = group->getOverlayAt(0);
    if (first) first->setVisible(false);
    return;
  }
  overlay->setVisible(false);
}

}  // namespace veld
