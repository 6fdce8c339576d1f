// The card markers of MapPointOverlayItem (PointItemCardMarkers): the
// normal and focus lists, their card context and box listener, and the
// frame pass's placement, read off the item that holds them; the class is
// declared below the item, its body built on it.
#include <math.h>

#include <atomic>
#include <optional>

#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/item/point_item_card_markers.h"

namespace veld {

namespace {

// Keeps a point item's card markers in two lists, picks one by the item's focus, and creates
// markers through a settable factory. getOrCreateCardMarker is the common way to a marker: the
// setters and queries by index pass through it under the item's lock, so asking about the next
// free index creates that marker. layoutCurrent is the frame side: it takes no item lock here,
// places and draws the markers of the current list and reports a changed box size to the listener.
// hitTest searches that same list for taps.
constexpr double kCardScaleEps = 1e-8;

// Null until SetPointCardMarkerFactory is called, and until then getOrCreateCardMarker can return
// existing markers but make none. It is atomic because one thread may set it while another creates
// a marker.
std::atomic<PointCardMarkerFactory> g_cardMarkerFactory{nullptr};

}  // namespace

void SetPointCardMarkerFactory(PointCardMarkerFactory factory) { g_cardMarkerFactory.store(factory); }
PointCardMarkerFactory GetPointCardMarkerFactory() { return g_cardMarkerFactory.load(); }

// The lock lives in a local and is held to the end of the enclosing scope. Methods here hold it
// while calling getOrCreateCardMarker, which takes it again, so nesting on one thread has to work.
#define CARD_MARKERS_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define CARD_MARKERS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

PointItemCardMarkers::PointItemCardMarkers(MapPointOverlayItem& item) : m_item(item) {}

// Returns a reference into the item, not a copy. Creating a marker may grow the vector, so no
// element reference may be kept across getOrCreateCardMarker.
std::vector<PointCardMarkerWrap>& PointItemCardMarkers::current() { return m_item.isFocus() ? m_focus : m_normal; }
const std::vector<PointCardMarkerWrap>& PointItemCardMarkers::current() const {
  return m_item.isFocus() ? m_focus : m_normal;
}

size_t PointItemCardMarkers::getCardMarkerCount(int32_t state) const {
  // Counting changes nothing, so the read lock is enough. The queries by index take the full lock
  // because they may append a marker.
  CARD_MARKERS_LOCKED_READ();
  return list(state).size();
}

// With two markers in the list, index 0 or 1 returns the existing one, 2 creates the third, and 3
// or a negative index returns an empty wrap. Callers have to test the result before using it.
PointCardMarkerWrap PointItemCardMarkers::getOrCreateCardMarker(int32_t state, int32_t index) {
  CARD_MARKERS_LOCKED();
  std::vector<PointCardMarkerWrap>& markers = list(state);
  if (index < 0) return PointCardMarkerWrap();
  const size_t at = static_cast<size_t>(index);
  MapBaseOverlay* owner = m_item.getOwnerUnlocked();
  if (at < markers.size()) {
    const PointCardMarkerWrap& m = markers[at];
    // A marker made while the item had no owner catches up here, on its first lookup after the
    // item got one.
    if (m && !m->hasOwner() && owner != nullptr) m->setOwner(owner);
    return m;
  }
  // Only the next index creates a marker: a gap would leave markers that
  // no index names.
  if (at != markers.size()) return PointCardMarkerWrap();
  PointCardMarkerFactory factory = GetPointCardMarkerFactory();
  if (factory == nullptr) return PointCardMarkerWrap();
  PointCardMarkerWrap marker = factory(m_item.getItemCode(), m_item.isThreadSafe());
  if (!marker) return marker;
  // The marker is set up fully before it joins the list. It takes the context stored by an earlier
  // setCardMarkerContext, and its publishing stays off until layoutCurrent sets the switch from
  // the placement.
  marker->setOwner(owner);
  marker->setPublishEnabled(false);
  marker->setCardContextSource(m_context);
  markers.push_back(marker);
  return marker;
}

void PointItemCardMarkers::setCardMarkerInfo(const CardMarkerInfo& info, float density, int32_t state) {
  CARD_MARKERS_LOCKED();
  if (PointCardMarkerWrap m = getOrCreateCardMarker(state, 0)) m->setCardMarkerInfo(info, density);
  // Forgetting the last reported box makes the next rendered box count as a change, so the
  // listener hears about the new content even if its size equals the old one.
  m_box = PointCardMarkerBox();
}

void PointItemCardMarkers::setCardMarkerInfoList(const std::vector<const CardMarkerInfo*>& infos, float density,
                                                 int32_t state, bool deferred) {
  {
    CARD_MARKERS_LOCKED();
    for (size_t i = 0; i < infos.size(); ++i) {
      // The marker is fetched before the null test so that a null entry leaves no gap. On an empty
      // list, {A, null, B} makes markers 0, 1 and 2 and fills 0 and 2. Markers past the end of
      // infos stay as they are.
      PointCardMarkerWrap m = getOrCreateCardMarker(state, static_cast<int32_t>(i));
      if (!m || infos[i] == nullptr) continue;
      if (deferred) {
        m->setCardMarkerInfoDeferred(*infos[i], density);
      } else {
        m->setCardMarkerInfo(*infos[i], density);
      }
    }
    m_box = PointCardMarkerBox();
  }
  // Called after the inner block has released the lock taken there. The false keeps the sub-state
  // override of the markers untouched.
  m_item.setNeedUpdate(true, false);
}

PointCardMarkerBox PointItemCardMarkers::getCardMarkerBox(int32_t state) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, 0);
  return m ? m->getScreenBox() : PointCardMarkerBox();
}

bool PointItemCardMarkers::getCardMarkerBoxAt(int32_t index, int32_t state, PointCardMarkerBox& out) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  if (!m) return false;
  out = m->getScreenBox();
  return true;
}

// Touches existing markers and creates none. A marker made later does not take this state over, as
// getOrCreateCardMarker hands on just the owner, the publish switch and the context.
void PointItemCardMarkers::setCardMarkersEnabled(bool enabled, int32_t state) {
  CARD_MARKERS_LOCKED();
  for (const PointCardMarkerWrap& m : list(state)) {
    if (m) m->setEnabled(enabled);
  }
}

bool PointItemCardMarkers::setCardMarkerEnabled(int32_t index, int32_t state, bool enabled) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  if (!m) return false;
  m->setEnabled(enabled);
  return true;
}

bool PointItemCardMarkers::isCardMarkerEnabled(int32_t index, int32_t state) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  return m && m->isEnabled();
}

void PointItemCardMarkers::setCardMarkerContext(void* context) {
  CARD_MARKERS_LOCKED();
  // Stored as well as handed out, so that markers created later get the same context as those
  // there now.
  m_context = context;
  forEachMarker([context](IPointCardMarker* m) { m->setCardContextSource(context); });
}

void PointItemCardMarkers::setCardMarkerListener(PointCardMarkerListener* listener) {
  CARD_MARKERS_LOCKED();
  // Null turns the reports off. layoutCurrent then leaves the rendered marks uncleared, so a
  // listener set later can still hear of a card rendered before.
  m_listener = listener;
}

bool PointItemCardMarkers::setCardMarkerVisible(int32_t index, int32_t state, bool visible, bool updateCard) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  if (!m) return false;
  m->setVisible(visible, updateCard);
  return true;
}

bool PointItemCardMarkers::isCardMarkerShown(int32_t index, int32_t state) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  return m && m->hasCardContent() && m->isVisible();
}

bool PointItemCardMarkers::hasCardMarkerContent(int32_t index, int32_t state) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  return m && m->hasCardContent();
}

bool PointItemCardMarkers::getCardMarkerLayoutVariants(int32_t index, int32_t state,
                                                       std::map<int32_t, std::string>& out) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  return m && m->getLayoutVariants(out);
}

bool PointItemCardMarkers::getCardMarkerLayoutInfo(int32_t index, int32_t state, int32_t& anchorCode,
                                                   CardLayoutOffset& offset) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  return m && m->getCardLayoutInfo(anchorCode, offset);
}

bool PointItemCardMarkers::switchCardMarkerLayoutVariant(int32_t index, int32_t state, const std::string& params,
                                                         int32_t anchorCode, const CardLayoutOffset& offset,
                                                         bool deferred) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  return m && m->switchLayoutVariant(params, anchorCode, offset, deferred);
}

bool PointItemCardMarkers::setCardMarkerSubStateOverride(int32_t index, int32_t state, bool on) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  if (!m) return false;
  m->setSubStateOverride(on);
  return true;
}

bool PointItemCardMarkers::getCardMarkerSubStateOverride(int32_t index, int32_t state) {
  CARD_MARKERS_LOCKED();
  PointCardMarkerWrap m = getOrCreateCardMarker(state, index);
  return m && m->getSubStateOverride();
}

void PointItemCardMarkers::clearCardMarkerVariants() {
  CARD_MARKERS_LOCKED();
  for (const PointCardMarkerWrap& m : current()) {
    if (m) m->clearVariantApplied();
  }
}

void PointItemCardMarkers::layoutCurrent(vitrel::LayoutParameter* layout, void* extra,
                                         const PointCardMarkerPlacement& placement) {
  std::vector<PointCardMarkerWrap>& markers = current();
  // A factor of -1 means that the marker keeps its own scale, which is what LayoutPoint passes.
  // With factor 0.5, a marker of scale 1.2 is laid out at 0.6.
  const bool scaled = fabs(placement.factor - -1.0) > kCardScaleEps;
  MapBaseOverlay* owner = m_item.getOwnerUnlocked();
  for (size_t i = 0; i < markers.size(); ++i) {
    IPointCardMarker* m = markers[i].Get();
    if (m == nullptr) continue;
    if (!m->hasOwner() && owner != nullptr) m->setOwner(owner);
    PointCardMarkerBox box;
    bool rendered = false;
    {
      // A thread-safe card locks its owner's mutex on each call: its step
      // holds it once for all of them (the listener is told outside).
      std::optional<MapBaseOverlayItem::OwnerLockScope> locked;
      if (owner != nullptr && m_item.isThreadSafe()) locked.emplace(owner);
      float saved = 1.0f;
      if (scaled) {
        saved = m->getScale();
        m->setAutoScale(false);
        m->setScale(saved * placement.factor);
      }
      m->setPosition(placement.world, placement.positionType);
      if (placement.offsetType == kOverlayCoordScreen) m->setPositionRaw(placement.point);
      m->setPublishEnabled(placement.publish);
      m->setEntryValue(placement.alpha);
      m->setRotationAngle(placement.rotateAngle);
      m->setRenderOption(placement.hideAboveHorizon);
      m->layout(layout, extra);
      if (scaled) {
        // The saved scale goes back after the layout, otherwise the factor would pile up: at 0.5 a
        // scale of 1.0 would be 0.5 in one frame and 0.25 in the next.
        m->setScale(saved);
        m->setAutoScale(true);
      }
      rendered = m_listener != nullptr && m->isRendered();
      if (rendered) {
        box = m->getScreenBox();
        m->clearRendered();
      }
    }
    // Size alone counts, so a card that just moves reports nothing. m_box is shared by all markers
    // of the item and holds the size reported last, whichever marker it came from.
    if (rendered && (box.width != m_box.width || box.height != m_box.height)) {
      m_box = box;
      m_listener->onCardMarkerBoxChanged(m_item.getGuid(), static_cast<int32_t>(i), m_item.isFocus(), box);
    }
  }
}

// The first enabled marker in list order that accepts the point wins. Its index becomes resultB of
// hitTestDefault, and -1 means none.
int32_t PointItemCardMarkers::hitTest(double x, double y) const {
  const std::vector<PointCardMarkerWrap>& markers = current();
  for (size_t i = 0; i < markers.size(); ++i) {
    if (markers[i] && markers[i]->isEnabled() && markers[i]->hitTestWithClickInfo(x, y)) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace veld
