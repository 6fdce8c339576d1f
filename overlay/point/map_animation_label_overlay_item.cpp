/*
 * Couples a Lottie animation and a deep-info label through a small state machine driven by focus.
 * A focus change either applies its states at once or, when a follow-up is committed, plays one
 * segment first and completes in notify when the animation reports its end. Separately,
 * recalculate and the layout steps watch the animation and send one shown record and one matching
 * hidden record to the business-data facet. The segment table must be created, filled and
 * committed in that order; without a table, focus is simply forwarded to both sub-items.
 */
#include "overlay/point/map_animation_label_overlay_item.h"

#include <stdio.h>
#include <string.h>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/point/map_deepinfo_overlay_item.h"

namespace veld {

namespace {

// Segment numbers double as state numbers and as indexes into `entries`. Entry 0 stays unused,
// which frees 0 to mean "no follow-up".
constexpr int32_t kFirstSegment = 1;
constexpr int32_t kLastSegment = 8;

// The label and animation states (see the transition table).
constexpr int32_t kStateLabelOff1 = 1;
constexpr int32_t kStateLabelOff2 = 2;
constexpr int32_t kStateLabelOn1 = 3;
constexpr int32_t kStateLabelOn2 = 4;
// The four play states must stay adjacent, because notify recognises them by the range from
// kStatePlayOff1 to kStatePlayOn2.
constexpr int32_t kStatePlayOff1 = 5;
constexpr int32_t kStatePlayOff2 = 6;
constexpr int32_t kStatePlayOn1 = 7;
constexpr int32_t kStatePlayOn2 = 8;

}  // namespace

void AnimationLabelSegments::clear() {
  for (AnimationLabelSegment& e : entries) e = AnimationLabelSegment();
  followUps.clear();
}

// Follow-ups take effect only here, while applyState reads segment names straight from `entries`,
// so a changed name counts from the next state applied.
void AnimationLabelSegments::commit() {
  followUps.clear();
  for (int32_t i = kFirstSegment; i <= kLastSegment; ++i) {
    if (entries[i].followUp != 0) followUps[i] = entries[i].followUp;
  }
}

int32_t AnimationLabelSegments::followUpOf(int32_t entry) const {
  auto it = followUps.find(entry);
  return it != followUps.end() ? it->second : 0;
}

MapAnimationLabelOverlayItem::MapAnimationLabelOverlayItem(int32_t itemCode, bool threadSafe)
    : MapBaseOverlayItem(itemCode, threadSafe) {
  addItemType(kMapOverlayItemTypeAnimationLabel);
}

MapAnimationLabelOverlayItem::~MapAnimationLabelOverlayItem() {
  // The sub-items must not call back into a gone item.
  if (MapLottieOverlayItem* a = animation()) {
    a->setItemListener(OverlayItemListenerParam());
  }
  if (MapDeepInfoOverlayItem* l = label()) l->setItemListener(OverlayItemListenerParam());
}

// The cast relies on setSubItem, which files a handle here only when its type has the Lottie bit.
// Takes no lock.
MapLottieOverlayItem* MapAnimationLabelOverlayItem::animation() const {
  return m_animationItem ? static_cast<MapLottieOverlayItem*>(m_animationItem->getImpl()) : nullptr;
}

MapDeepInfoOverlayItem* MapAnimationLabelOverlayItem::label() const {
  return m_labelItem ? static_cast<MapDeepInfoOverlayItem*>(m_labelItem->getImpl()) : nullptr;
}

// Looked up on first need and then kept. Without an owner or a map view the result is null and the
// next call tries again.
CMapBusinessDataOperatorImpl* MapAnimationLabelOverlayItem::businessFacet() {
  if (!m_businessFacet) {
    MapBaseOverlay* owner = getOwnerUnlocked();
    IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
    if (view != nullptr) m_businessFacet = GetMapBusinessDataOperator(view);
  }
  return m_businessFacet.Get();
}

// ---------------------------------------------------------------------------
// Sub-items

void MapAnimationLabelOverlayItem::setSubItem(const MapOverlayItemWrap& item) {
  if (!item || item->getImpl() == nullptr) return;
  MapBaseOverlayItem* sub = item->getImpl();
  const uint64_t type = sub->getItemType();
  OverlayItemListenerParam listener;
  listener.listener = this;
  ItemLock lock(this, __LINE__);
  // An item carrying both type bits becomes the animation, since this test comes first.
  if ((type & kMapOverlayItemTypeLottie) != 0) {
    m_animationItem = item;
  } else if ((type & kMapOverlayItemTypeDeepInfo) != 0) {
    m_labelItem = item;
    static_cast<MapDeepInfoOverlayItem*>(sub)->setDeepInfoFlag(true);
  } else {
    // Leaves before the owner and listener are set, so an item of another type is not touched.
    return;
  }
  sub->setOwner(getOwnerUnlocked());
  sub->setItemListener(listener);
}

bool MapAnimationLabelOverlayItem::releaseSubItem(const MapOverlayItemWrap& item, bool requireWait) {
  if (!item) return true;
  ItemLock lock(this, __LINE__);
  if (item == m_animationItem) {
    MapLottieOverlayItem* a = animation();
    // A visible animation that is still playing refuses the release; the overlay then puts the
    // item on its waiting list.
    if (requireWait && !a->isPlayFinished() && a->isItemVisible()) return false;
    // Must come before the handle is cleared: the hidden record takes its name from the
    // animation's guid.
    sendHiddenIfDue();
    a->setItemListener(OverlayItemListenerParam());
    a->setOwner(nullptr);
    m_animationItem = nullptr;
    // Makes recalculate wait for the next animation's resource and consider a shown record for it.
    m_ready = false;
    return true;
  }
  if (item == m_labelItem) {
    label()->setItemListener(OverlayItemListenerParam());
    m_labelItem = nullptr;
    return true;
  }
  return false;
}

MapOverlayItemWrap MapAnimationLabelOverlayItem::getAnimationItem() const {
  ItemLock lock(this, __LINE__);
  return m_animationItem;
}

MapOverlayItemWrap MapAnimationLabelOverlayItem::getLabelItem() const {
  ItemLock lock(this, __LINE__);
  return m_labelItem;
}

// Switching off stops new shown records only. A record already sent is still followed by its
// hidden one.
void MapAnimationLabelOverlayItem::setSendEvents(bool on) {
  ItemLock lock(this, __LINE__);
  m_sendEvents = on;
}

// Without a label this does nothing, and setSubItem turns the flag on for each new label, so call
// it after setting the label.
void MapAnimationLabelOverlayItem::setLabelSwitch(bool on) {
  ItemLock lock(this, __LINE__);
  if (MapDeepInfoOverlayItem* l = label()) l->setDeepInfoFlag(on);
}

void MapAnimationLabelOverlayItem::setOwner(MapBaseOverlay* owner) {
  MapBaseOverlayItem::setOwner(owner);
  if (MapLottieOverlayItem* a = animation()) a->setOwner(owner);
  if (MapDeepInfoOverlayItem* l = label()) l->setOwner(owner);
}

void MapAnimationLabelOverlayItem::setClickable(bool clickable) {
  MapBaseOverlayItem::setClickable(clickable);
  if (MapLottieOverlayItem* a = animation()) a->setClickable(clickable);
  if (MapDeepInfoOverlayItem* l = label()) l->setClickable(clickable);
}

// With no sub-item, `out` keeps what the caller put there.
void MapAnimationLabelOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const {
  if (MapLottieOverlayItem* a = animation()) a->getPosition(out, type, withOffset);
  if (MapDeepInfoOverlayItem* l = label()) l->getPosition(out, type, withOffset);
}

bool MapAnimationLabelOverlayItem::hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const {
  const MapBaseOverlayItem* subs[] = {animation(), label()};
  for (const MapBaseOverlayItem* sub : subs) {
    if (sub == nullptr || !sub->ZoomState().isInZoomRange() || !sub->isItemVisible() || !sub->isClickable()) continue;
    if (sub->hitTestDefault(x, y, radius, result)) return true;
  }
  return false;
}

bool MapAnimationLabelOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  if (MapBaseOverlayItem::isIntersectCircle(x, y, radius)) return true;
  MapDeepInfoOverlayItem* l = label();
  return l != nullptr && l->isItemVisible() && l->isClickable() && l->isIntersectCircle(x, y, radius);
}

int32_t MapAnimationLabelOverlayItem::getCustomInt() const {
  MapLottieOverlayItem* a = animation();
  if (a != nullptr && a->isShowing()) return kAnimationLabelShowingValue;
  return MapBaseOverlayItem::getCustomInt();
}

// ---------------------------------------------------------------------------
// Segments and states

void MapAnimationLabelOverlayItem::resetSegments() {
  ItemLock lock(this, __LINE__);
  // From here on setFocus runs the state machine instead of plain forwarding, as nothing in this
  // class drops the table again.
  if (!m_segments) m_segments = std::make_unique<AnimationLabelSegments>();
  m_segments->clear();
}

void MapAnimationLabelOverlayItem::setSegment(int32_t index, const std::string& name, int32_t followUp) {
  ItemLock lock(this, __LINE__);
  if (!m_segments || index < kFirstSegment || index > kLastSegment) return;
  m_segments->entries[index].name = name;
  m_segments->entries[index].followUp = followUp;
}

void MapAnimationLabelOverlayItem::commitSegments() {
  ItemLock lock(this, __LINE__);
  if (m_segments) m_segments->commit();
}

void MapAnimationLabelOverlayItem::applyState(int32_t state) {
  if (!m_segments) return;
  // Recorded before the switch, so a state also appears when its sub-item is missing.
  m_applied.push_back(static_cast<int8_t>(state));
  switch (state) {
    // Label states only set the label's focus. For entries 1 to 4 the segment name is never
    // played; just the follow-up matters.
    case kStateLabelOff1:
    case kStateLabelOff2:
      if (MapDeepInfoOverlayItem* l = label()) l->setFocus(false);
      return;
    case kStateLabelOn1:
    case kStateLabelOn2:
      if (MapDeepInfoOverlayItem* l = label()) l->setFocus(true);
      return;
    case kStatePlayOff1:
    case kStatePlayOff2:
    case kStatePlayOn1:
    case kStatePlayOn2: {
      MapLottieOverlayItem* a = animation();
      if (a == nullptr) return;
      const std::string& name = m_segments->entries[state].name;
      // A play state without a segment name hides the animation; the next one with a name shows it
      // again.
      if (name.empty()) {
        a->setItemVisible(false);
      } else {
        a->setItemVisible(true);
        a->useMarker(name);
      }
      a->setFocus(state == kStatePlayOn1 || state == kStatePlayOn2);
      return;
    }
    default:
      return;
  }
}

// Expects the table to exist and m_currentFocus to hold the new value already. `a` and `b` are the
// label and play states to end in, `c` and `d` the play and label states that may come before
// them.
void MapAnimationLabelOverlayItem::transition(int32_t type) {
  int32_t a = 0, b = 0, c = 0, d = 0;
  if (type == kAnimationLabelTransitionGain) {
    a = kStateLabelOn1, b = kStatePlayOn1, c = kStatePlayOff2, d = kStateLabelOff2;
  } else if (type == kAnimationLabelTransitionLose) {
    a = kStateLabelOff1, b = kStatePlayOff1, c = kStatePlayOn2, d = kStateLabelOn2;
  }
  const int32_t fa = m_segments->followUpOf(a);
  const int32_t fb = m_segments->followUpOf(b);
  // A follow-up counts only if it names `c` or `d`, and that of `a` is tried before that of `b`.
  // Say focus is gained and entry 7 has follow-up 6: m_pendingStates[6] becomes 3, state 6 plays
  // its segment and m_state is 6. When that segment ends, notify applies 3 and 7. The base item's
  // focus changes only then.
  if (fa != 0 && (fa == d || fa == c)) {
    m_pendingStates[static_cast<int8_t>(fa)] = type;
    applyState(fa);
    m_state = static_cast<int8_t>(fa);
  } else if (fb != 0 && (fb == d || fb == c)) {
    m_pendingStates[static_cast<int8_t>(fb)] = type;
    applyState(fb);
    m_state = static_cast<int8_t>(fb);
  } else {
    // With no follow-up, all four states are applied in one go. Gaining focus gives 2, 6, 3, 7 and
    // leaves m_state at 7; losing it gives 4, 8, 1, 5 and leaves 5. The base item's focus switches
    // in the middle, between the two pairs.
    applyState(d);
    m_state = static_cast<int8_t>(a);
    applyState(c);
    m_state = static_cast<int8_t>(b);
    MapBaseOverlayItem::setFocus(m_currentFocus != 0);
    applyState(a);
    m_state = static_cast<int8_t>(a);
    applyState(b);
    m_state = static_cast<int8_t>(b);
  }
}

void MapAnimationLabelOverlayItem::setFocus(bool focused) {
  const int8_t value = focused ? 1 : 0;
  {
    ItemLock lock(this, __LINE__);
    if (!m_segments) {
      if (MapDeepInfoOverlayItem* l = label()) l->setFocus(focused);
      if (MapLottieOverlayItem* a = animation()) a->setFocus(focused);
      MapBaseOverlayItem::setFocus(focused);
    } else {
      // A repeated value starts no transition; it just keeps the animation's marker and skips the
      // flag updates at the end.
      if (value == m_currentFocus) {
        if (MapLottieOverlayItem* a = animation()) a->keepMarker();
        return;
      }
      m_previousFocus = m_currentFocus;
      m_currentFocus = value;
      // The first focus value has nothing to move away from, so the final states are applied
      // directly. m_state remains 0, and notify therefore ignores the end of this segment.
      if (m_previousFocus == -1) {
        m_pendingStates.clear();
        if (focused) {
          applyState(kStateLabelOn1);
          applyState(kStatePlayOn1);
        } else {
          applyState(kStateLabelOff1);
          applyState(kStatePlayOff1);
        }
        MapBaseOverlayItem::setFocus(focused);
      } else if (m_previousFocus == 0 && focused) {
        // Drops a transition still waiting for its segment. If focus is lost while state 6 plays,
        // its pending entry goes, and the end of that segment can no longer focus the label.
        m_pendingStates.clear();
        transition(kAnimationLabelTransitionGain);
        // Withdraws the shown record on a real focus change. m_ready stays set, so recalculate
        // does not send it again for this animation.
        sendHiddenIfDue();
      } else if (m_previousFocus == 1 && !focused) {
        m_pendingStates.clear();
        transition(kAnimationLabelTransitionLose);
        sendHiddenIfDue();
      }
    }
  }
  if (MapDeepInfoOverlayItem* l = label()) l->setItemFlag(!focused);
  if (MapLottieOverlayItem* a = animation()) a->perspective().setSkyClip(!focused);
}

void MapAnimationLabelOverlayItem::notify(MapOverlayItemProxy* /*item*/, const OverlayItemListenerData* /*data*/,
                                          int32_t code, void* /*argument*/) {
  if (code != kMapOverlayItemEventLottieFinished) return;
  ItemLock lock(this, __LINE__);
  // Counted before the checks below, so the overlay's waiting list also notices finished segments
  // of items without a table.
  ++m_finishedSegments;
  if (!m_segments || m_state < kStatePlayOff1 || m_state > kStatePlayOn2) return;
  // Catches up the base focus that transition left alone when it took a follow-up.
  MapBaseOverlayItem::setFocus(m_currentFocus != 0);
  auto it = m_pendingStates.find(m_state);
  if (it == m_pendingStates.end()) return;
  if (it->second == kAnimationLabelTransitionGain) {
    applyState(kStateLabelOn1);
    applyState(kStatePlayOn1);
    // The pending entry is not erased, so m_state has to move on: pending keys are 2, 4, 6 or 8,
    // and with 7 or 5 here the next finished segment finds nothing to complete.
    m_state = kStatePlayOn1;
  } else if (it->second == kAnimationLabelTransitionLose) {
    applyState(kStateLabelOff1);
    applyState(kStatePlayOff1);
    m_state = kStatePlayOff1;
  }
}

// ---------------------------------------------------------------------------
// Events

void MapAnimationLabelOverlayItem::sendShownIfDue() {
  MapLottieOverlayItem* a = animation();
  if (!m_sendEvents || m_shownEventSent || a == nullptr || !a->isItemVisible()) return;
  CMapBusinessDataOperatorImpl* facet = businessFacet();
  if (facet == nullptr) return;
  double left = 0, top = 0, right = 0, bottom = 0;
  a->getScreenBound(left, top, right, bottom);
  // Written as a negation so that a NaN edge is rejected along with an empty bound.
  if (!(left < right && top < bottom)) return;
  PoiFilterRecord record;
  record.ratioX = 0.5f;
  record.ratioY = 0.5f;
  char id[kPoiFilterNameSize] = {};
  snprintf(id, sizeof id, "%d", a->getGuid());
  // A 32-bit guid prints in at most 11 characters, so the limit of 19 never shortens it. The name
  // has to equal the one sendHiddenIfDue builds, which ties the two records together.
  snprintf(record.name, sizeof record.name, "%.*s", static_cast<int>(kAnimationLabelIdChars), id);
  record.w = static_cast<float>(right - left);
  record.h = static_cast<float>(bottom - top);
  double minLevel = 0.0, maxLevel = 0.0;
  a->getDisplayLevel(minLevel, maxLevel);
  // The first bound takes the maximum level and the second the minimum.
  record.levelBound1 = static_cast<float>(maxLevel);
  record.levelBound2 = static_cast<float>(minLevel);
  record.group = 0;
  record.type = 0;
  record.poitype = kAnimationLabelRecordPoiType;
  record.anchor = kAnimationLabelRecordAnchor;
  a->playback().getAnchor(record.ratioX, record.ratioY);
  Coord3D<double> position;
  a->getPosition(position, kOverlayCoordLonLat, false);
  record.points[0].lon = position.x;
  record.points[0].lat = position.y;
  record.points[0].z = position.z;
  record.isrect = 1;
  facet->set(kAnimationLabelShownEvent, &record, nullptr, nullptr);
  m_shownEventSent = true;
}

// Callers may use this every frame, since the flag makes repeats do nothing. It reads the stored
// facet directly: a shown record can only have been sent after that was found.
void MapAnimationLabelOverlayItem::sendHiddenIfDue() {
  MapLottieOverlayItem* a = animation();
  if (!m_shownEventSent || a == nullptr || !m_businessFacet) return;
  MsgDataPoiFilterRemove record;
  record.name = std::to_string(a->getGuid());
  record.filterType = 0;
  m_businessFacet->set(kAnimationLabelHiddenEvent, &record, nullptr, nullptr);
  m_shownEventSent = false;
}

// ---------------------------------------------------------------------------
// Frames

void MapAnimationLabelOverlayItem::hideAll() {
  // The animation keeps its own visibility; only its record is withdrawn and the label's marker
  // disabled.
  ItemLock lock(this, __LINE__);
  sendHiddenIfDue();
  if (MapDeepInfoOverlayItem* l = label()) {
    if (MapDeepInfoMarker* marker = l->getMarker()) marker->setEnabled(false);
  }
}

bool MapAnimationLabelOverlayItem::recalculate(IMapView* /*view*/, bool /*force*/) {
  MapLottieOverlayItem* a = animation();
  if (a == nullptr || !isItemVisible()) return true;
  // Runs once per animation: until the resource is ready the answer is false, and the end-of-play
  // check below is not reached.
  if (!m_ready) {
    if (a->getResourceState() == kAnimationLabelResourceReady) {
      if (a->isItemVisible()) sendShownIfDue();
      m_ready = true;
      return true;
    }
    return false;
  }
  // A finished animation is hidden only when the stopped frame is -1; with any other value it
  // stays visible and keeps its record.
  if (a->isPlayFinished() && a->playback().getStopedFrame() == -1) {
    if (a->isItemVisible()) a->setItemVisible(false);
    sendHiddenIfDue();
    return true;
  }
  return false;
}

void MapAnimationLabelOverlayItem::updateClickability() {
  MapLottieOverlayItem* a = animation();
  if (a == nullptr || !isNeedUpdate()) return;
  // States 0, 6 and 8 leave the animation's clickability alone; the others switch it off. Nothing
  // here switches it on again.
  const bool keep = m_state == kAnimationLabelStateNone || m_state == kStatePlayOff2 || m_state == kStatePlayOn2;
  if (!keep) a->setClickable(false);
}

void MapAnimationLabelOverlayItem::layoutSteps(vitrel::LayoutParameter* layout, bool withLabel) {
  if (!isItemVisible()) {
    hideAll();
    return;
  }
  if (withLabel) {
    if (MapDeepInfoOverlayItem* l = label()) l->Layout(layout);
  }
  MapLottieOverlayItem* a = animation();
  if (a == nullptr) return;
  // Checked before updateClickability, so an animation made unclickable there loses its record on
  // the next call, which may be finalLayout in the same overlay layout.
  if (!(a->isItemVisible() && a->isClickable())) sendHiddenIfDue();
  updateClickability();
  a->Layout(layout);
}

void MapAnimationLabelOverlayItem::Layout(vitrel::LayoutParameter* layout) { layoutSteps(layout, true); }

void MapAnimationLabelOverlayItem::finalLayout(vitrel::LayoutParameter* layout) { layoutSteps(layout, false); }

int32_t MapAnimationLabelOverlayItem::getLabelPassCount() const {
  MapDeepInfoOverlayItem* l = label();
  return l != nullptr ? l->getPassCount() : 0;
}

bool MapAnimationLabelOverlayItem::isScreenBoundValid() const {
  ItemLock lock(this, __LINE__);
  MapLottieOverlayItem* a = animation();
  if (a == nullptr || !isItemVisible()) return false;
  // Only a visible animation with the custom flag has its bound measured; otherwise the answer is
  // true without looking.
  if (a->getCustomFlag() && a->isItemVisible()) {
    double left = 0, top = 0, right = 0, bottom = 0;
    a->getScreenBound(left, top, right, bottom);
    if (!(left < right && top < bottom)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Observation

int8_t MapAnimationLabelOverlayItem::getState() const {
  ItemLock lock(this, __LINE__);
  return m_state;
}

// Stays -1 until the first setFocus with a segment table, then holds 0 or 1.
int8_t MapAnimationLabelOverlayItem::getCurrentFocus() const {
  ItemLock lock(this, __LINE__);
  return m_currentFocus;
}

bool MapAnimationLabelOverlayItem::isShownEventSent() const {
  ItemLock lock(this, __LINE__);
  return m_shownEventSent;
}

// The count only grows, so a caller compares it with an earlier reading, as the overlay does for
// waiting items.
int32_t MapAnimationLabelOverlayItem::getFinishedSegments() const {
  ItemLock lock(this, __LINE__);
  return m_finishedSegments;
}

}  // namespace veld
