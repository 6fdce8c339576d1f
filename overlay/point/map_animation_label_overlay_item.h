// The animated label item (item type 0x8000000): a composite that draws
// nothing of its own but coordinates a Lottie item (its animation) and a
// deep-info item (its label), so that the label's focus follows the item's
// focus together with named segments of the animation: gaining focus can
// play an entry segment, then focus the label and play a further segment;
// losing focus unfocuses the label and plays an exit segment. The item
// tells the view's business-data facet when its animation is shown (a POI
// filter record, type 11) and hidden again (type 12), once each.
//
// Threads: the state-changing operations take the item's lock (when it was
// created thread-safe); layout, recalculation and the animation's events
// run on the logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_types.h"

namespace veld {

class CMapBusinessDataOperatorImpl;
class MapDeepInfoOverlayItem;
class MapLottieOverlayItem;

// Segment states: the entry numbers of the segment table.
inline constexpr int8_t kAnimationLabelStateNone = 0;
inline constexpr int32_t kAnimationLabelSegmentCount = 9;  // entries 0 to 8; 1 to 8 are used
inline constexpr int32_t kAnimationLabelTransitionGain = 3;
inline constexpr int32_t kAnimationLabelTransitionLose = 1;
// Business-data types of the shown and hidden records.
inline constexpr int32_t kAnimationLabelShownEvent = 11;
inline constexpr int32_t kAnimationLabelHiddenEvent = 12;
// The 32-bit query's answer while the animation shows.
inline constexpr int32_t kAnimationLabelShowingValue = 30;
// The resource state of a ready animation.
inline constexpr int32_t kAnimationLabelResourceReady = 2;
// The constant fields of the shown record.
inline constexpr int32_t kAnimationLabelRecordPoiType = -1;
inline constexpr int32_t kAnimationLabelRecordAnchor = 3;
inline constexpr size_t kAnimationLabelIdChars = 19;
// A removed item whose exit animation never ends goes after this long.
inline constexpr int64_t kAnimationLabelExitTimeoutMs = 5000;

// One segment entry: the animation's segment name, the follow-up state and
// a flag.
struct AnimationLabelSegment {
  std::string name;
  int32_t followUp = 0;
  bool flag = false;
};

struct AnimationLabelSegments {
  AnimationLabelSegment entries[kAnimationLabelSegmentCount];
  std::map<int32_t, int32_t> followUps;  // entry -> follow-up, built by commit

  void clear();
  // Rebuilds `followUps` from the entries 1 to 8 with a follow-up.
  void commit();
  // 0 when none was committed.
  int32_t followUpOf(int32_t entry) const;
};

class MapAnimationLabelOverlayItem : public MapBaseOverlayItem, private OverlayItemListener {
 public:
  MapAnimationLabelOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapAnimationLabelOverlayItem() override;

  // --- replaced operations of the base item
  void Layout(vitrel::LayoutParameter* layout) override;
  void setFocus(bool focus) override;
  bool recalculate(IMapView* view, bool force) override;
  void setClickable(bool clickable) override;
  // The animation item's position, then the label item's (written last).
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const override;
  // 30 while the animation shows, else the base value.
  int32_t getCustomInt() const override;
  // Passed on to both sub-items.
  void setOwner(MapBaseOverlay* owner) override;
  // The animation's click test, failing that the label's: each only while
  // that sub-item is in its display range, item-visible and clickable.
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;
  // The base answer when true, else the label's while it is item-visible
  // and clickable.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;

  // --- the item's own operations
  // Sends the hidden record if due and switches the label's card off.
  void hideAll();
  // A Lottie item becomes the animation, a deep-info item the label; the
  // sub-item gets this item's owner and this item as its listener.
  void setSubItem(const MapOverlayItemWrap& item);
  // The animation is released only when it finished playing, is hidden,
  // or `requireWait` is false; the label always. True when released or
  // for a null handle.
  bool releaseSubItem(const MapOverlayItemWrap& item, bool requireWait = true);
  MapOverlayItemWrap getAnimationItem() const;
  MapOverlayItemWrap getLabelItem() const;
  void setSendEvents(bool on);
  // Forwards to the label item's own switch.
  void setLabelSwitch(bool on);
  void resetSegments();
  // Entry `index` (1 to 8); ignored without a table or for other indexes.
  void setSegment(int32_t index, const std::string& name, int32_t followUp);
  void setSegment1(const std::string& n, int32_t f) { setSegment(1, n, f); }
  void setSegment2(const std::string& n, int32_t f) { setSegment(2, n, f); }
  void setSegment3(const std::string& n, int32_t f) { setSegment(3, n, f); }
  void setSegment4(const std::string& n, int32_t f) { setSegment(4, n, f); }
  void setSegment5(const std::string& n, int32_t f) { setSegment(5, n, f); }
  void setSegment6(const std::string& n, int32_t f) { setSegment(6, n, f); }
  void setSegment7(const std::string& n, int32_t f) { setSegment(7, n, f); }
  void setSegment8(const std::string& n, int32_t f) { setSegment(8, n, f); }
  void commitSegments();
  // False without an animation or while hidden; false when the animation
  // draws custom (getCustomFlag), is visible and has an empty screen bound.
  bool isScreenBoundValid() const;
  // The last step of the overlay's layout: Layout without the label.
  void finalLayout(vitrel::LayoutParameter* layout);
  // The label's further card passes (1 to count - 1 are drawn by the
  // overlay); 0 without a label.
  int32_t getLabelPassCount() const;

  // --- observation
  int8_t getState() const;
  int8_t getCurrentFocus() const;
  bool isShownEventSent() const;
  // Every state applied, in order (for tests and diagnostics).
  const std::vector<int8_t>& getAppliedStates() const { return m_applied; }
  // The number of finished segments the animation reported.
  int32_t getFinishedSegments() const;

 private:
  void notify(MapOverlayItemProxy* item, const OverlayItemListenerData* data, int32_t code, void* argument) override;
  MapLottieOverlayItem* animation() const;
  MapDeepInfoOverlayItem* label() const;
  void applyState(int32_t state);
  void transition(int32_t type);
  void sendShownIfDue();
  void sendHiddenIfDue();
  void updateClickability();
  CMapBusinessDataOperatorImpl* businessFacet();
  void layoutSteps(vitrel::LayoutParameter* layout, bool withLabel);

  MapOverlayItemWrap m_animationItem;
  MapOverlayItemWrap m_labelItem;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> m_businessFacet;
  std::unique_ptr<AnimationLabelSegments> m_segments;
  std::map<int8_t, int32_t> m_pendingStates;
  int8_t m_previousFocus = -1;
  int8_t m_currentFocus = -1;
  int8_t m_state = kAnimationLabelStateNone;
  bool m_shownEventSent = false;
  bool m_sendEvents = true;
  bool m_ready = false;
  int32_t m_finishedSegments = 0;
  std::vector<int8_t> m_applied;
};

class MapAnimationLabelOverlayItemProxy : public MapOverlayItemProxyOf<MapAnimationLabelOverlayItem> {
 public:
  MapAnimationLabelOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}
  void hideAll() { impl()->hideAll(); }
  void setSubItem(const MapOverlayItemWrap& item) { impl()->setSubItem(item); }
  // The proxy always waits for a running animation.
  bool releaseSubItem(const MapOverlayItemWrap& item) { return impl()->releaseSubItem(item, true); }
  MapOverlayItemWrap getAnimationItem() const { return impl()->getAnimationItem(); }
  MapOverlayItemWrap getLabelItem() const { return impl()->getLabelItem(); }
  void setSendEvents(bool on) { impl()->setSendEvents(on); }
  void setLabelSwitch(bool on) { impl()->setLabelSwitch(on); }
  void resetSegments() { impl()->resetSegments(); }
  void setSegment(int32_t index, const std::string& name, int32_t followUp) {
    impl()->setSegment(index, name, followUp);
  }
  void commitSegments() { impl()->commitSegments(); }
};

}  // namespace veld
