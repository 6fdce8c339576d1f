/*
 * Keeps the overlays of one view: an array in ascending priority, which taps search and the scene
 * reads, and a store that also holds overlays not yet added or not yet purged. Adds, removes and
 * sorts go through the command queue, or run at once for a caller that already holds the facet
 * mutex. The queue's lock comes before that mutex, so no change may be submitted while a FacetLock
 * is open. Taps walk the array from the top down, fire event rules after the mutex is released and
 * end as a MapClickInfo.
 */
#include "overlay/navi/facet/map_overlays_operator_impl.h"

#include <algorithm>

#include "map_base/core/util/duration_monitor.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/messages/map_view_message_queue.h"
#include "overlay/core/i_map_overlay_scene_interface.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/overlay_tap_focus.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"

namespace veld {

namespace {

constexpr const char* kFacetTag = "RouteLine";
// Only a starting capacity: a 17th overlay makes the vector grow. The scene and the focus overlay
// are given pointers to the vectors themselves, not to their elements, so growth does not
// invalidate what they hold.
constexpr size_t kReservedOverlays = 16;

// The -1 for a missing view shows up as 4294967295 in the log lines that print the id with %u.
int32_t EngineIdOf(IMapView* view) { return view ? view->getEngineId() : -1; }

// Whether `group` (a group overlay) holds `target`, directly or in a
// nested group.
bool GroupHolds(const MapOverlayWrap& group, const MapOverlayProxy* target) {
  // This test also ends the recursion, since a member that is no group holds nothing. The walk
  // relies on groups not containing themselves, and on a non-null `target`, because a null one
  // would equal an empty member.
  if (!group || group->getType() != kMapOverlayTypeGroup) return false;
  auto* impl = static_cast<MapGroupOverlay*>(group->getImpl());
  for (int32_t i = 0, n = impl->getOverlayCount(); i < n; ++i) {
    MapOverlayWrap member = impl->getOverlayAt(i);
    if (member.Get() == target || GroupHolds(member, target)) return true;
  }
  return false;
}

// Whether the calling thread holds the facet's mutex, through lockOverlays
// (`heldBy`) or an overlay's lock scope (the overlays share the mutex).
bool CallerHoldsFacetMutex(const std::atomic<std::thread::id>& heldBy, const qtk::Mutex* facetMutex) {
  // Relaxed order is enough: the only question is whether the stored id is this thread's own, and
  // a thread sees its own writes in order. A FacetLock does not set this id, so a method that
  // opened one is not recognised here.
  if (heldBy.load(std::memory_order_relaxed) == std::this_thread::get_id()) return true;
  const MapBaseOverlay* owner = MapBaseOverlayItem::OwnerLockScope::Innermost();
  return owner != nullptr && owner->getLock() == facetMutex;
}

// Posts a change of the facet's overlay array (a command), or applies it at
// once: the queue's apply lock comes before the facet mutex, so for a caller
// holding that mutex, unless another thread drives the frames (a post then
// only queues, with no lock), the change applies here, under the mutex the
// caller holds.
void SubmitArrayChange(OverlayCommandQueue& queue, bool callerHoldsMutex, OverlayCommandQueue::Command change) {
  // The change runs on this thread before the function returns. A change that opens a FacetLock
  // then locks the mutex a second time, which works because the mutex is recursive.
  if (callerHoldsMutex && !queue.isDrivenElsewhere()) {
    change();
    return;
  }
  queue.post(std::move(change));
}

}  // namespace

// The lock switch is read once, here. The destructor goes by the stored pointer, so an unlock
// always matches its lock even if the switch changes in between.
CMapOverlaysOperatorImpl::FacetLock::FacetLock(const CMapOverlaysOperatorImpl* facet, int32_t line, bool monitored)
    : m_mutex(facet->m_lockEnabled ? &facet->m_mutex : nullptr) {
  // Started before the mutex is requested, so the monitored span includes the wait for the lock
  // and not only the time it is held.
  if (monitored) m_monitor.emplace(__FILE__, line, nullptr);
  if (m_mutex) m_mutex->Lock();
}

CMapOverlaysOperatorImpl::FacetLock::~FacetLock() {
  if (m_mutex) m_mutex->Unlock();
}

// Both macros declare a variable of one fixed name, so a scope can open only one of them; the
// methods below use inner blocks where they lock twice or must let go early. The FRAME form leaves
// out the monitor for paths that run every frame.
#define FACET_LOCKED() FacetLock facetLock_(this, __LINE__)
#define FACET_LOCKED_FRAME() FacetLock facetLock_(this, __LINE__, false)

// Without a view the facet still keeps overlays, but it has no message queue for remove rules and
// no exposure tracker; the destructor therefore tests the tracker before using it.
CMapOverlaysOperatorImpl::CMapOverlaysOperatorImpl(IMapView* view) : m_view(view), m_eventProcessor(this) {
  if (view != nullptr) {
    VELD_LOGI(kFacetTag, "[this=%p]%p, %d", static_cast<void*>(this), static_cast<void*>(view), EngineIdOf(view));
    m_eventProcessor.bindMessageQueue(view->getViewMessageQueue());
    m_exposureTracker = std::make_unique<OverlayExposureTracker>();
    // The registry gets a bare pointer while the facet owns the tracker, which is why the
    // destructor has to take the channel out again.
    BehaviourTracker::RegisterOverlayChannel(view, m_exposureTracker.get());
  }
  m_animationFactory = std::make_unique<AnimationFactory>();
  m_overlayArray.reserve(kReservedOverlays);
  m_storeOverlay.reserve(kReservedOverlays);
}

CMapOverlaysOperatorImpl::~CMapOverlaysOperatorImpl() {
  VELD_LOGI(kFacetTag, "[this=%p] %p", static_cast<void*>(this), static_cast<void*>(m_view));
  // Only our own channel leaves the registry.
  if (m_exposureTracker && BehaviourTracker::FindOverlayChannel(m_view) == m_exposureTracker.get())
    BehaviourTracker::RegisterOverlayChannel(m_view, nullptr);
  releaseOverlays();
  // The focus overlay comes from createOverlay and so normally sits in the store as well;
  // releaseOverlays has detached it by now, and this drops the facet's own handle.
  m_focusOverlay = nullptr;
}

IMapOverlaySceneInterface* CMapOverlaysOperatorImpl::scene() const {
  return m_view ? m_view->getOverlayScene() : nullptr;
}

// ---------------------------------------------------------------------------
// Creation, add and remove

MapOverlayWrap CMapOverlaysOperatorImpl::createOverlay(int32_t type, bool threadSafe) {
  {
    // Held for the shutdown test only. The overlay is built and attached without the facet mutex,
    // which is taken again just to store the result.
    FACET_LOCKED();
    if (m_shutDown) return nullptr;
  }
  MapOverlayWrap overlay = CreateOverlayByType(type, threadSafe);
  if (overlay) {
    overlay->setMapView(m_view);
    // A view that is still building its facets cannot give this facet
    // back; the overlay takes the mutex from here in any case.
    overlay->getImpl()->adoptMutex(m_mutexHolder);
    FACET_LOCKED();
    // The store's handle keeps the overlay alive even if the caller drops its own. The overlay is
    // not in the array yet, so taps and queries do not find it before addOverlay.
    m_storeOverlay.push_back(overlay);
  }
  VELD_LOGI(kFacetTag, "[this=%p]overlay = %p, engid = %u", static_cast<void*>(this), static_cast<void*>(overlay.Get()),
            static_cast<unsigned>(EngineIdOf(m_view)));
  return overlay;
}

MapOverlayItemWrap CMapOverlaysOperatorImpl::createOverlayItem(uint64_t itemType, int32_t code, bool threadSafe) {
  // `code` becomes the item's initial priority. The item is neither attached nor stored here, so
  // the returned handle is all that keeps it.
  if (isShutDown()) return nullptr;
  return CreateOverlayItemByType(itemType, code, threadSafe);
}

void CMapOverlaysOperatorImpl::postOverlayChanged(const MapOverlayWrap& overlay) {
  int32_t layer = 0, sub = 0;
  overlay->getOverlayPriority(layer, sub);
  // Only overlays at or below the low layer limit are reported to the business data; a change in a
  // higher layer ends here without notice. `overlay` must not be empty.
  if (layer <= kOverlayLowLayerLimit && m_view != nullptr) {
    if (auto business = GetMapBusinessDataOperator(m_view)) business->setBusinessData(kBusinessOverlayChanged, nullptr);
  }
}

void CMapOverlaysOperatorImpl::addOverlay(const MapOverlayWrap& overlay) {
  VELD_LOGI(kFacetTag, "[this=%p]THIS: %p, (%p), engid = %u", static_cast<void*>(this),
            static_cast<void*>(overlay.Get()), static_cast<void*>(OverlayImpl(overlay)),
            static_cast<unsigned>(EngineIdOf(m_view)));
  if (!overlay) return;
  // The command dies with the facet (its queue is a member) unrun.
  SubmitArrayChange(m_hostCommands, CallerHoldsFacetMutex(m_heldBy, &m_mutex), [this, overlay] {
    // Written under the lock for the readers on other threads; the logic
    // thread, the array's one writer, reads it without.
    FACET_LOCKED();
    // The command may have been waiting in the queue when the facet was shut down, so the flag is
    // tested when it runs and not when it is posted.
    if (m_shutDown) return;
    // Adding an overlay twice keeps its first position and sends no second notice.
    if (std::find(m_overlayArray.begin(), m_overlayArray.end(), overlay) == m_overlayArray.end()) {
      // Stops before the first overlay of strictly higher priority, so equals stay in the order
      // they were added. With (1,0), (2,0), (2,5) in the array, a new (2,0) passes the first two
      // and lands at index 2.
      auto at = m_overlayArray.begin();
      while (at != m_overlayArray.end() && !compareOverlayPriority(overlay, *at)) ++at;
      m_overlayArray.insert(at, overlay);
      overlay->setMapView(m_view);
      overlay->getImpl()->adoptMutex(m_mutexHolder);
      // A hide group can already name this guid when the overlay arrives, so the hiding is applied
      // at this point. The lookup needs the facet mutex, which is held here.
      if (m_hideGroups.isOverlayHiddenLocked(static_cast<uint64_t>(overlay->getOverlayGuid())))
        overlay->setHiddenItemGroup(OverlayItemIdSet(), kOverlayAddedHiddenKey, true);
      postOverlayChanged(overlay);
      if (m_view) m_view->RequireMapRender(kRenderReasonOverlayChanged);
    }
    // Outside the test for duplicates: adding a widget overlay that is already in the array equips
    // it again.
    if (overlay->getType() == kMapOverlayTypeWidget) {
      m_widgetHosting.equip(*static_cast<MapWidgetOverlay*>(overlay->getImpl()));
    }
  });
}

void CMapOverlaysOperatorImpl::removeOverlay(const MapOverlayWrap& overlay) {
  VELD_LOGI(kFacetTag, "[this=%p]overlay.routeoverlay:removeOverlay: %p, engid = %d", static_cast<void*>(this),
            static_cast<void*>(overlay.Get()), EngineIdOf(m_view));
  if (!overlay) return;
  SubmitArrayChange(m_hostCommands, CallerHoldsFacetMutex(m_heldBy, &m_mutex), [this, overlay] {
    // Done before the facet mutex is taken, just as rules are fired outside it; the event
    // processor guards its rules with locks of its own.
    m_eventProcessor.removeEventRules(static_cast<uint64_t>(overlay->getOverlayGuid()));
    {
      FACET_LOCKED();
      auto it = std::find(m_overlayArray.begin(), m_overlayArray.end(), overlay);
      // An overlay that is not in the array is not counted as removed, but the purge request, the
      // notice and the render request below still follow.
      if (it != m_overlayArray.end()) {
        m_overlayArray.erase(it);
        overlay->getImpl()->Attributes().countViewRemoval();
      }
      // The last focus overlay is a strong handle. It is cleared as well when it sits inside a
      // removed group, at any depth, or it would keep a removed overlay alive and in focus.
      if (m_lastFocusOverlay && (m_lastFocusOverlay == overlay || GroupHolds(overlay, m_lastFocusOverlay.Get())))
        m_lastFocusOverlay = nullptr;
    }
    // The store keeps the overlay until nothing else holds it; the scene's
    // next purge drops it then.
    if (IMapOverlaySceneInterface* s = scene()) s->requestStorePurge();
    postOverlayChanged(overlay);
    if (m_view) m_view->RequireMapRender(kRenderReasonOverlayChanged);
    VELD_LOGI(kFacetTag, "[this=%p]END", static_cast<void*>(this));
  });
}

// ---------------------------------------------------------------------------
// Queries

bool CMapOverlaysOperatorImpl::hasOverlayOfType(int32_t type) const {
  // Works on a copy, so getType runs outside the facet mutex. Only the array's own entries are
  // compared; members of groups are not searched.
  for (const auto& overlay : copyOverlays())
    if (overlay->getType() == type) return true;
  return false;
}

bool CMapOverlaysOperatorImpl::getSceneInfo() const {
  IMapOverlaySceneInterface* s = scene();
  return s != nullptr && s->needsContinuousRender();
}

// Raises `rate` to the highest frame rate asked for by a Lottie overlay, looking into nested
// groups, and sets `reason` along with it. The values passed in are the starting point: with 30 so
// far, an overlay asking for 24 changes nothing and one asking for 60 makes it 60.
void RaiseOverlayFpsRequest(const MapOverlayWrap& overlay, int32_t& rate, int32_t& reason) {
  if (!overlay) return;
  if (overlay->getType() == kMapOverlayTypeGroup) {
    auto* group = static_cast<MapGroupOverlay*>(overlay->getImpl());
    for (int32_t i = 0, n = group->getOverlayCount(); i < n; ++i)
      RaiseOverlayFpsRequest(group->getOverlayAt(i), rate, reason);
    return;
  }
  if (overlay->getType() != kMapOverlayTypeLottie) return;
  const int32_t asked = static_cast<const MapLottieOverlay*>(overlay->getImpl())->getFrameRate();
  // A rate of 0 or below counts as no request.
  if (asked >= 1 && asked > rate) {
    rate = asked;
    reason = kMapOverlayTypeLottie;
  }
}

bool CMapOverlaysOperatorImpl::getFpsRequest(int32_t* rate, int32_t* reason) const {
  int32_t bestRate = kOverlayNoFpsRequest;
  int32_t bestReason = 0;
  // Asked by the frame rate controller every frame: the view's overlay
  // scene answers with what its last culling pass published, taking no
  // lock. Before that pass (and without a scene) the array is walked.
  IMapOverlaySceneInterface* s = scene();
  if (s == nullptr || !s->getFpsRequest(bestRate, bestReason)) {
    // Reset because the scene had both variables by reference and may have written to them before
    // answering false.
    bestRate = kOverlayNoFpsRequest;
    bestReason = 0;
    FACET_LOCKED_FRAME();
    for (const MapOverlayWrap& overlay : m_overlayArray) RaiseOverlayFpsRequest(overlay, bestRate, bestReason);
  }
  // Either pointer may be null. Without a request the caller gets false, and kOverlayNoFpsRequest
  // as the rate.
  if (rate != nullptr) *rate = bestRate;
  if (reason != nullptr) *reason = bestReason;
  return bestRate != kOverlayNoFpsRequest;
}

int32_t CMapOverlaysOperatorImpl::getOverlayCount() const {
  FACET_LOCKED();
  return static_cast<int32_t>(m_overlayArray.size());
}

MapOverlayWrap CMapOverlaysOperatorImpl::getOverlayAt(int32_t index) const {
  FACET_LOCKED();
  // An index past either end gives an empty handle. Callers may count first and fetch later, and
  // the array can shrink between the two calls.
  if (index < 0 || static_cast<size_t>(index) >= m_overlayArray.size()) return nullptr;
  return m_overlayArray[static_cast<size_t>(index)];
}

// Searches the array and the direct members of its groups, not groups nested deeper and not the
// store. A group's members are compared before the group itself.
MapOverlayWrap CMapOverlaysOperatorImpl::findOverlayByGuid(int64_t guid) const {
  FACET_LOCKED();
  for (const auto& overlay : m_overlayArray) {
    if (overlay->getType() == kMapOverlayTypeGroup) {
      auto* group = static_cast<MapGroupOverlay*>(overlay->getImpl());
      for (int32_t i = 0, n = group->getOverlayCount(); i < n; ++i) {
        MapOverlayWrap member = group->getOverlayAt(i);
        if (member && member->getOverlayGuid() == guid) return member;
      }
    }
    if (overlay->getOverlayGuid() == guid) return overlay;
  }
  return nullptr;
}

std::vector<MapOverlayWrap> CMapOverlaysOperatorImpl::copyOverlays() const {
  // Taken by the collision pass every frame, on the thread that drives the
  // host's commands: the array's one writer reads it without the lock.
  if (m_hostCommands.isDriven() && !m_hostCommands.isDrivenElsewhere()) return m_overlayArray;
  FACET_LOCKED_FRAME();
  return m_overlayArray;
}

size_t CMapOverlaysOperatorImpl::getStoredOverlayCount() const {
  FACET_LOCKED();
  // Can exceed getOverlayCount, because overlays never added and overlays removed but not yet
  // purged are counted too.
  return m_storeOverlay.size();
}

bool CMapOverlaysOperatorImpl::hitTestOverlays(int32_t type, int32_t x, int32_t y, int32_t sub,
                                               std::vector<OverlayFocusInfo>& hits, bool raiseRules) {
  // `hits` may already hold records of earlier calls, as when isClickedPointOverlay asks type
  // after type. With 3 records present and 2 new ones, only indexes 3 and 4 go to the event rules,
  // so the older hits do not fire again.
  const size_t first = hits.size();
  {
    FACET_LOCKED();
    // The array is in ascending priority: the highest is asked first. The
    // overlays take the same (recursive) mutex in their own hit tests.
    for (size_t i = m_overlayArray.size(); i-- > 0;) {
      const MapOverlayWrap& overlay = m_overlayArray[i];
      const int32_t overlayType = overlay->getType();
      // Groups are asked whatever the wanted type is, and are handed that type so that they can
      // test their members.
      if (overlayType != type && overlayType != kMapOverlayTypeGroup) continue;
      overlay->hitTest(type, x, y, sub, hits);
    }
  }
  // The rules fire outside the facet lock.
  if (raiseRules) m_eventProcessor.raiseOverlayEvents(hits, first, kEventTriggerClick);
  // Tells whether the list holds anything, records from earlier calls included, not whether this
  // call added one.
  return !hits.empty();
}

// ---------------------------------------------------------------------------
// Taps

namespace {

constexpr const char* kTapTag = "gesture";

// The click info of a hit record, with the fields every tap result shares.
std::unique_ptr<MapClickInfo> NewClickInfo(const OverlayFocusInfo& hit) {
  // Needs a hit with both overlay and item; the callers test that first. The guids and the display
  // text are left to them, because the two tap paths fill these differently.
  auto info = std::make_unique<MapClickInfo>();
  info->resultB = hit.resultB;
  info->overlayType = hit.overlay->getType();
  info->overlayCode = hit.overlay->getSubType();
  hit.overlay->getOverlayPriority(info->layer, info->sub);
  info->itemType = hit.item->getItemType();
  info->textA = hit.textA;
  info->trackCode = hit.overlay->getTrackingString();
  info->events = hit.events;
  return info;
}

// Lends a tap the facet's kept hit records (or, while another tap has
// them, records of its own) and gives them back cleared.
class TapCandidatesLease {
 public:
  TapCandidatesLease(OverlayFocusCandidates& kept, std::atomic<bool>& taken)
      : m_kept(kept), m_taken(taken), m_borrowed(!taken.exchange(true, std::memory_order_acquire)) {
    // The swap takes over the kept buffers, so a tap can reuse memory from the one before.
    if (m_borrowed) m_candidates.swap(m_kept);
  }
  ~TapCandidatesLease() {
    if (!m_borrowed) return;
    // Cleared first, so that the kept records do not hold overlays and items alive until the next
    // tap. The flag is released last: once it is false another tap may swap the same records, and
    // the release order lets that tap see them already returned.
    m_candidates.clear();
    m_candidates.swap(m_kept);
    m_taken.store(false, std::memory_order_release);
  }
  TapCandidatesLease(const TapCandidatesLease&) = delete;
  TapCandidatesLease& operator=(const TapCandidatesLease&) = delete;
  OverlayFocusCandidates& get() { return m_candidates; }

 private:
  OverlayFocusCandidates& m_kept;
  std::atomic<bool>& m_taken;
  const bool m_borrowed;
  OverlayFocusCandidates m_candidates;
};

bool HigherPriority(const MapClickInfo& a, const MapClickInfo& b) {
  return a.layer > b.layer || (a.layer == b.layer && a.sub > b.sub);
}

}  // namespace

// The first match wins, in a fixed order: generic overlays, then the better of a point and a
// location hit, then the fallback types one by one.
std::unique_ptr<MapClickInfo> CMapOverlaysOperatorImpl::isClicked(float x, float y) {
  if (std::unique_ptr<MapClickInfo> generic = hitTestOverlayType(kMapOverlayTypeBase, kTapRadius, x, y)) return generic;
  std::unique_ptr<MapClickInfo> point = isClickedPointOverlay(x, y);
  std::unique_ptr<MapClickInfo> location = hitTestOverlayType(kMapOverlayTypeGPS, kTapRadius, x, y);
  // Equal priorities go to the location: with both at (3,1), HigherPriority is false.
  if (point && location) return HigherPriority(*point, *location) ? std::move(point) : std::move(location);
  if (point) return point;
  if (location) return location;
  for (int32_t type : kTapFallbackOverlayTypes) {
    if (std::unique_ptr<MapClickInfo> info = hitTestOverlayType(type, kTapRadius, x, y)) return info;
  }
  return nullptr;
}

std::unique_ptr<MapClickInfo> CMapOverlaysOperatorImpl::hitTestOverlayType(int32_t type, int32_t radius, float x,
                                                                           float y) {
  int32_t px = 0, py = 0;
  if (!TapPixel(x, px) || !TapPixel(y, py)) return nullptr;
  std::vector<OverlayFocusInfo> hits;
  // Only location overlays get the radius; the others are tested with 0.
  const int32_t sub = type == kMapOverlayTypeGPS ? radius : 0;
  if (!hitTestOverlays(type, px, py, sub, hits)) return nullptr;
  // The overlays were asked from the highest priority down, so the first complete record is the
  // topmost usable hit.
  auto hit = std::find_if(hits.begin(), hits.end(), [](const OverlayFocusInfo& h) { return h.overlay && h.item; });
  if (hit == hits.end()) return nullptr;
  std::unique_ptr<MapClickInfo> info = NewClickInfo(*hit);
  info->overlayGuid = hit->overlayGuid;
  info->itemGuid = hit->itemGuid;
  // A member of a group reports the group, and itself as the item.
  MapOverlayWrap group = findOverlayByGuid(static_cast<int32_t>(hit->userData & 0xFFFFFFFF));
  // The low 32 bits of userData are looked up as a guid: 0x0000000500000007 gives 7. The type test
  // is needed because that guid may belong to an overlay that is no group. If group 7 holds the
  // hit overlay 12, the result names overlay 7 and item 12.
  if (group && group->getType() == kMapOverlayTypeGroup) {
    info->overlayGuid = group->getOverlayGuid();
    info->itemGuid = static_cast<int32_t>(hit->overlayGuid);
  }
  info->areaId = 0;
  info->displayText = info->trackCode;
  return info;
}

std::unique_ptr<MapClickInfo> CMapOverlaysOperatorImpl::isClickedPointOverlay(float x, float y) {
  int32_t px = 0, py = 0;
  if (!TapPixel(x, px) || !TapPixel(y, py)) return nullptr;
  TapCandidatesLease lease(m_tapCandidates, m_tapCandidatesTaken);
  OverlayFocusCandidates& candidates = lease.get();
  bool anyHit = false;
  // The hit test stands left of the || on purpose: the other way round, the first hit would
  // short-circuit the tests of the remaining types.
  for (int32_t type : kTapPointOverlayTypes)
    anyHit = hitTestOverlays(type, px, py, 0, candidates.candidates()) || anyHit;
  if (!anyHit || candidates.candidates().empty()) return nullptr;
  // The hits were gathered type by type, so they are in priority order only within one type until
  // this sort.
  candidates.sortByOverlayPriority();
  const bool autoFocus = isAutoFocusEnabled();
  const bool focusLoop = isFocusLoopEnabled();
  const OverlayFocusInfo focus = setFocusForLoop(*this, candidates, x, y, autoFocus, focusLoop);
  // The hits alone do not decide the tap: when setFocusForLoop picks no complete overlay and item,
  // the tap counts as a miss.
  if (!focus.overlay || !focus.item) {
    VELD_LOGI(kTapTag, "[this=%p]focusOverlay = %p, focusOverlayItem = %p, focusHits size = %lu",
              static_cast<void*>(this), static_cast<void*>(focus.overlay.Get()), static_cast<void*>(focus.item.Get()),
              static_cast<unsigned long>(candidates.candidates().size()));
    return nullptr;
  }
  std::unique_ptr<MapClickInfo> info = NewClickInfo(focus);
  info->overlayGuid = focus.overlay->getOverlayGuid();
  info->itemGuid = focus.item->getGuid();
  info->resultA = focus.resultA;
  info->areaId = getClickedAreaID(focus.overlay, focus.item, x, y);
  info->customFlag = focus.item->getCustomFlag();
  // The hit's own text is preferred, and the overlay's tracking string fills in when it is empty.
  info->displayText = focus.textB.empty() ? info->trackCode : focus.textB;
  if ((info->itemType & kMapOverlayItemTypePointStyle) != 0) {
    if (auto* style = dynamic_cast<MapPointStyleOverlayItem*>(focus.item->getImpl())) {
      style->setTextContent(info->styleTextA);
      info->styleTextB = style->getTrackCode();
    }
  }
  return info;
}

void CMapOverlaysOperatorImpl::clearFocusOfOverlays() {
  FACET_LOCKED();
  // With auto focus off nothing is cleared. The record of the last focus overlay is not touched in
  // either case.
  if (!m_autoFocusEnabled) return;
  for (const auto& overlay : m_overlayArray)
    if (overlay->hasFocus()) overlay->clearFocus();
}

void CMapOverlaysOperatorImpl::updateFocusOverlayPriority() {
  // Tested before ensureOwnOverlay, so that a facet without auto focus never creates a focus
  // overlay from here.
  if (!isAutoFocusEnabled()) return;
  ensureOwnOverlay();
  {
    FACET_LOCKED();
    // Tested again because the mutex was free while the overlay was created, and the switch or the
    // array may have changed.
    if (!m_autoFocusEnabled || m_overlayArray.empty() || !m_focusOverlay) return;
    int32_t oldLayer = 0, oldSub = 0;
    m_focusOverlay->getOverlayPriority(oldLayer, oldSub);
    // The search starts from the floor, so only overlays strictly above it can be found.
    int32_t bestLayer = kFocusOverlayFloorLayer, bestSub = kFocusOverlayFloorSub, bestType = -1;
    bool found = false;
    for (const auto& overlay : m_overlayArray) {
      if (!overlay->isAutoFocus() || !overlay->isVisible() || overlay->getItemCount() < 1) continue;
      const int32_t type = overlay->getType();
      if (IsFocusOverlayIgnoredType(type)) continue;
      int32_t layer = 0, sub = 0;
      overlay->getOverlayPriority(layer, sub);
      if (layer > bestLayer || (layer == bestLayer && sub > bestSub)) {
        bestLayer = layer;
        bestSub = sub;
        bestType = type;
        found = true;
      }
    }
    const bool belowFloor =
        oldLayer < kFocusOverlayFloorLayer || (oldLayer == kFocusOverlayFloorLayer && oldSub < kFocusOverlayFloorSub);
    // With a candidate, the focus overlay takes exactly its priority, upwards or downwards: if the
    // best is (5,2), above the floor, both (4,9) and (6,0) become (5,2). Without one it is lifted
    // to the floor when below it and otherwise stays where it is.
    const bool move = found ? (oldLayer != bestLayer || oldSub != bestSub) : belowFloor;
    if (!move) return;
    insertOwnOverlaySorted(bestLayer, bestSub);
    VELD_LOGI(kTapTag,
              "[this=%p]FocusOverlay[%d, %d] setOverlayPriority[%d, %d] according to overlay of GeometryType[%d] ",
              static_cast<void*>(this), oldLayer, oldSub, bestLayer, bestSub, bestType);
  }
  // Reached only after a move, and with the mutex released before the business data and the view
  // are called.
  if (m_view == nullptr) return;
  if (auto business = GetMapBusinessDataOperator(m_view)) business->setBusinessData(kBusinessOverlayChanged, nullptr);
  m_view->RequireMapRender(kRenderReasonOverlayFocus);
}

MapOverlayWrap CMapOverlaysOperatorImpl::getLastFocusOverlay() const {
  FACET_LOCKED();
  return m_lastFocusOverlay;
}

void CMapOverlaysOperatorImpl::setLastFocusOverlay(const MapOverlayWrap& overlay) {
  FACET_LOCKED();
  m_lastFocusOverlay = overlay;
}

// ---------------------------------------------------------------------------
// Priorities and focus overlay

bool CMapOverlaysOperatorImpl::compareOverlayPriority(const MapOverlayWrap& a, const MapOverlayWrap& b) {
  // An empty handle is neither lower nor higher than anything. Otherwise the layer decides and
  // `sub` breaks ties: (2,5) is below (2,7), and two equal overlays give false both ways.
  if (!a || !b) return false;
  int32_t layerA = 0, subA = 0, layerB = 0, subB = 0;
  a->getOverlayPriority(layerA, subA);
  b->getOverlayPriority(layerB, subB);
  return layerA < layerB || (layerA == layerB && subA < subB);
}

void CMapOverlaysOperatorImpl::setOwnOverlayPriority(int32_t layer, int32_t sub) {
  FACET_LOCKED();
  // Changes the value only; the overlay keeps its place in the array. insertOwnOverlaySorted does
  // both.
  if (m_focusOverlay) m_focusOverlay->setOverlayPriority(layer, sub);
}

void CMapOverlaysOperatorImpl::getOwnOverlayPriority(int32_t& layer, int32_t& sub) const {
  FACET_LOCKED();
  // Without a focus overlay the caller's two values stay as they were.
  if (m_focusOverlay) m_focusOverlay->getOverlayPriority(layer, sub);
}

void CMapOverlaysOperatorImpl::sortOverlays() {
  SubmitArrayChange(m_hostCommands, CallerHoldsFacetMutex(m_heldBy, &m_mutex), [this] {
    FACET_LOCKED();
    if (m_overlayArray.empty()) return;
    // Each overlay's priority is read once, before the sort: host threads may
    // change a priority while the list is sorted, and a comparison whose
    // answer changes midway breaks the sort's ordering contract (the
    // insertion steps then run past the list's start). An empty entry sorts
    // last.
    struct Keyed {
      bool present = false;
      int32_t layer = 0;
      int32_t sub = 0;
      MapOverlayWrap overlay;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_overlayArray.size());
    for (const MapOverlayWrap& overlay : m_overlayArray) {
      Keyed entry;
      entry.present = static_cast<bool>(overlay);
      if (entry.present) overlay->getOverlayPriority(entry.layer, entry.sub);
      entry.overlay = overlay;
      keyed.push_back(std::move(entry));
    }
    // Stable, so overlays of equal priority keep their order: A(2,0), B(1,0), C(2,0) becomes B, A,
    // C.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.present != b.present) return a.present;
      return a.layer < b.layer || (a.layer == b.layer && a.sub < b.sub);
    });
    for (size_t i = 0; i < keyed.size(); ++i) m_overlayArray[i] = std::move(keyed[i].overlay);
  });
}

void CMapOverlaysOperatorImpl::insertOwnOverlaySorted(int32_t layer, int32_t sub) {
  FACET_LOCKED();
  if (!m_focusOverlay) return;
  m_focusOverlay->setOverlayPriority(layer, sub);
  auto it = std::find(m_overlayArray.begin(), m_overlayArray.end(), m_focusOverlay);
  // The focus overlay's add command may still be waiting in the queue. That command then finds the
  // overlay in the array and does not insert it a second time.
  if (it == m_overlayArray.end()) {
    m_overlayArray.push_back(m_focusOverlay);
    return;
  }
  // Taken out first, so that the overlay is not compared with itself. The erase invalidates the
  // iterators, hence the fresh begin() below.
  m_overlayArray.erase(it);
  auto at = m_overlayArray.begin();
  for (; at != m_overlayArray.end(); ++at) {
    int32_t l = 0, s = 0;
    (*at)->getOverlayPriority(l, s);
    // Stopping at the first strictly higher entry puts the overlay behind its equals, so hit
    // tests, which run from the end, reach it before them.
    if (layer < l || (layer == l && sub < s)) break;
  }
  m_overlayArray.insert(at, m_focusOverlay);
}

void CMapOverlaysOperatorImpl::ensureOwnOverlay() {
  {
    FACET_LOCKED();
    if (m_focusOverlay) return;
  }
  MapOverlayWrap overlay = createOverlay(kMapOverlayTypeStore, true);
  // Empty once the facet has been shut down.
  if (!overlay) return;
  {
    FACET_LOCKED();
    m_focusOverlay = overlay;
    // The focus overlay gets a pointer to the live array, not a copy, so it sees later changes;
    // the pointer is good only as long as the facet lives.
    static_cast<MapStoreOverlay*>(overlay->getImpl())->setOverlayArray(&m_overlayArray);
  }
  // Called after the lock's block has ended. SubmitArrayChange does not notice a FacetLock and
  // could post with the facet mutex held, against the lock order.
  addOverlay(overlay);
}

MapOverlayWrap CMapOverlaysOperatorImpl::getOwnOverlay() const {
  FACET_LOCKED();
  return m_focusOverlay;
}

void CMapOverlaysOperatorImpl::setAutoFocusEnabled(bool enabled) {
  FACET_LOCKED();
  m_autoFocusEnabled = enabled;
}
bool CMapOverlaysOperatorImpl::isAutoFocusEnabled() const {
  FACET_LOCKED();
  return m_autoFocusEnabled;
}
void CMapOverlaysOperatorImpl::setFocusLoopEnabled(bool enabled) {
  FACET_LOCKED();
  m_focusLoopEnabled = enabled;
}
bool CMapOverlaysOperatorImpl::isFocusLoopEnabled() const {
  FACET_LOCKED();
  return m_focusLoopEnabled;
}

// ---------------------------------------------------------------------------
// Themes, listeners, scene, lifecycle

void CMapOverlaysOperatorImpl::updateOverlaysTheme(const std::string& theme, int32_t mode) {
  if (m_view != nullptr) {
    std::string currentTheme;
    int32_t currentMode = 0;
    m_view->getCurrentTheme(&currentTheme, &currentMode);
    // The same theme and mode again costs no pass over the items. A facet without a view has
    // nothing to compare with and applies the theme on every call.
    if (currentTheme == theme && currentMode == mode) return;
    m_view->setCurrentTheme(theme, mode);
  }
  FACET_LOCKED();
  for (const auto& overlay : m_overlayArray) overlay->applyToItems(theme, mode);
}

void CMapOverlaysOperatorImpl::removeItemListener(OverlayItemListener* listener) {
  for (const auto& overlay : copyOverlays()) {
    for (int32_t i = 0, n = overlay->getItemCount(); i < n; ++i) {
      MapOverlayItemWrap item = overlay->getItem(i);
      // The item may have gone since the count was read, because the walk runs on a copy of the
      // array without the facet mutex.
      if (!item || item->Listeners().getItemListener() != listener) continue;
      OverlayItemListenerParam empty;
      item->setItemListener(empty);
    }
  }
}

void CMapOverlaysOperatorImpl::initOverlayScene() {
  IMapOverlaySceneInterface* s = scene();
  if (s == nullptr) return;
  // The scene gets pointers to the facet's own mutex and vectors, which are valid only while the
  // facet lives; unbindOverlayScene replaces them with nulls.
  s->initOverlayScene(&m_mutex, &m_overlayArray, &m_storeOverlay);
  VELD_LOGI(kFacetTag, "[this=%p]overlayInterFace = %p, overlayArray = %p, storeOverlay = %p, engid = %u",
            static_cast<void*>(this), static_cast<void*>(s), static_cast<void*>(&m_overlayArray),
            static_cast<void*>(&m_storeOverlay), static_cast<unsigned>(EngineIdOf(m_view)));
}

void CMapOverlaysOperatorImpl::unbindOverlayScene() {
  if (IMapOverlaySceneInterface* s = scene()) s->initOverlayScene(nullptr, nullptr, nullptr);
}

// The two results are the priority and the type of the scene's top overlay. On false they are left
// unchanged.
bool CMapOverlaysOperatorImpl::getSceneRect(int32_t& first, int32_t& second) const {
  IMapOverlaySceneInterface* s = scene();
  const OverlayTopPriority* top = s != nullptr ? s->getTopPriorityOverlay() : nullptr;
  if (top == nullptr) return false;
  first = top->priority;
  second = top->type;
  return true;
}

void CMapOverlaysOperatorImpl::shutdownOverlays() {
  // Before the facet mutex: the queue's lock comes first.
  m_hostCommands.stop();
  FACET_LOCKED();
  // From here on createOverlay and createOverlayItem give empty handles. The overlays themselves
  // stay until releaseOverlays.
  m_shutDown = true;
}

bool CMapOverlaysOperatorImpl::isShutDown() const {
  FACET_LOCKED();
  return m_shutDown;
}

void CMapOverlaysOperatorImpl::releaseOverlays() {
  // Declared outside the locked block, so the store's handles are dropped, and overlays nobody
  // else holds are destroyed, after the facet mutex is released.
  std::vector<MapOverlayWrap> stored;
  {
    FACET_LOCKED();
    m_overlayArray.clear();
    m_lastFocusOverlay = nullptr;
    stored.swap(m_storeOverlay);
    for (auto& overlay : stored) {
      overlay->clearAll();
      // Callers may still hold handles to these overlays, so they are emptied and cut off from the
      // view and not merely dropped.
      overlay->setMapView(nullptr);
    }
  }
}

vitrel::SmartPtr<CMapOverlaysOperatorImpl> GetMapOverlaysOperator(IMapView* view) {
  return GetTypedMapFacet<CMapOverlaysOperatorImpl>(view, kFacetOverlays);
}

// ---------------------------------------------------------------------------
// Changes of engine parts

bool CMapOverlaysOperatorImpl::callerHoldsOverlaysLock() const { return CallerHoldsFacetMutex(m_heldBy, &m_mutex); }

// False does not mean that the change was lost: it is also the answer for one that has already run
// here. Only a posted change can give true.
bool SubmitOverlaysChange(CMapOverlaysOperatorImpl& facet, OverlayCommandQueue::Command change) {
  if (!change) return false;
  if (CallerHoldsFacetMutex(facet.m_heldBy, &facet.m_mutex) && !facet.m_hostCommands.isDrivenElsewhere()) {
    change();
    return false;
  }
  return facet.m_hostCommands.post(std::move(change));
}

bool RunOverlaysChange(CMapOverlaysOperatorImpl& facet, const OverlayCommandQueue::Command& change) {
  if (!change) return false;
  // Unlike SubmitOverlaysChange, this does not ask who drives the frames: a caller holding the
  // mutex gets the change run on its own thread before the return, and true for it.
  if (CallerHoldsFacetMutex(facet.m_heldBy, &facet.m_mutex)) {
    change();
    return true;
  }
  return facet.m_hostCommands.ask(change);
}

}  // namespace veld
