/*
 * Keeps the navigation car, compass, arc, end line and their companions as one set of overlays on
 * a map view. The outer controller turns its setters into commands with copied arguments;
 * SubmitNaviSetChange passes them to the view's overlays facet, or runs them at once when there is
 * none, while queries go straight to the inner set. The inner set builds overlays and items from
 * two tables and finds an item again by index, slot and id. Position fixes are stored first and
 * then spread over the items by updatePass. Locked operations call one another, so the set's lock
 * must be re-entrant.
 */
#include "overlay/navi/map_navi_overlay_controller.h"

#include <math.h>

#include <algorithm>
#include <array>
#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/core/item/item_value_rules.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/navi_set_lock.h"

namespace veld {

namespace {

constexpr const char* kNaviTag = navi::kNaviControllerLogTag;

// Hands a compass label setter a copy of the caller's N distances (or none)
// to run as a set change.
template <size_t N, class Labels>
void SubmitCompassLabels(MapNaviOverlayControllerInnerImpl& set, const Labels& labels, const int32_t* distances,
                         void (NaviGuidanceMarks::*setter)(const Labels&, const int32_t*)) {
  // The command may run after the caller's array is gone, so the distances travel as a copy. The
  // copy is all zeros when the caller gave none, and the `given` flag makes the setter see null
  // then instead of N distances of 0.
  std::array<int32_t, N> copy{};
  if (distances != nullptr) std::copy(distances, distances + N, copy.begin());
  SubmitNaviSetChange(set, [target = &set, setter, labels, copy, given = distances != nullptr] {
    (target->marks().*setter)(labels, given ? copy.data() : nullptr);
  });
}

// A car layer table of at least `least` values runs as a set change on a
// copy; a shorter one (or null) goes straight to the setter, which refuses
// and logs it.
template <class T>
bool SubmitCarLayerValues(MapNaviOverlayControllerInnerImpl& set, const T* values, size_t count, size_t least,
                          bool (MapNaviOverlayControllerInnerImpl::*setter)(const T*, size_t)) {
  // A bad table is refused in the caller's own call, so the caller gets the setter's false.
  // Queued, the refusal would come too late to be returned.
  if (values == nullptr || count < least) return (set.*setter)(values, count);
  std::vector<T> copy(values, values + count);
  SubmitNaviSetChange(set,
                      [target = &set, setter, copy = std::move(copy)] { (target->*setter)(copy.data(), copy.size()); });
  // True means the table was long enough and was handed over; the setter's own result is not
  // waited for. It would pass the same null and length checks, since the copy holds `count`
  // values.
  return true;
}

// Position and car lines come with every fix: detail level, off unless the
// host asks for them.
#define NAVI_DETAIL(...) ::veld::MapLogPrint(::veld::kMapLogDetail, kNaviTag, __func__, __LINE__, __VA_ARGS__)

// One overlay of the set: its type code, priority pair, whether it gives
// its items their ids and whether its third flag is cleared. Every one is
// unclickable, with the auxiliary flag off.
struct NaviOverlayRow {
  int32_t type;
  int32_t layer;
  int32_t sub;
  // When false, the overlay gives out no ids, and the items placed in it need a fixed id in their
  // NaviItemRow.
  bool autoIds;
  bool clearThird;
};

// A row's position is its slot in m_overlays, so rows must stay in the order of the slot
// constants. All rows share one layer and are told apart by the sub priority: 0 for the stencils
// up to 5 for the user photo and the skeletal car, which share that value. The tip and V2X
// overlays have slots too but no row, because they are not made at construction.
constexpr NaviOverlayRow kNaviOverlays[kNaviOverlayCount] = {
    {1, navi::kOverlayLayer, 1, true, false},   // end line (polyline overlay)
    {0, navi::kOverlayLayer, 2, true, false},   // end point
    {3, navi::kOverlayLayer, 3, true, false},   // arc
    {0, navi::kOverlayLayer, 4, false, true},   // car layer (fixed ids)
    {0, navi::kOverlayLayer, 0, true, false},   // stencils
    {0, navi::kOverlayLayer, 5, false, true},   // user photo (fixed ids)
    {10, navi::kOverlayLayer, 5, false, true},  // skeletal car (fixed ids)
};

// Where an item of the set comes from.
enum NaviItemSource : int32_t {
  kFromNaviFactory = 0,  // a navigation item code
  kFromItemFactory = 1,  // an item type bit
  kSkeletonItem = 2,     // the skeleton car item, built directly
};

struct NaviItemRow {
  int32_t slot;
  // Chooses the factory in the constructor and, with it, how `code` is read.
  NaviItemSource source;
  // Narrowed to int32_t for the navigation factory and passed whole to the other two, whose type
  // bits may need the full 64 bits.
  uint64_t code;     // navigation code or item type bit
  int32_t priority;  // the item's factory integer (its sub-kind)
  // With a count above 1 the items take consecutive ids: id 3 and count 2 give 3 and 4. Ids are
  // told apart only inside one overlay. The marker overlay, the user photo's and the skeletal
  // car's each have an item with id 1, so a look-up needs the slot as well.
  int32_t id;        // -1: the overlay gives the id
  int32_t count;
};

// In NaviItemIndex order (the two rows of count 2 make the stencils and the
// two cars).
constexpr NaviItemRow kNaviItems[] = {
    {kNaviOverlayLine, kFromNaviFactory, kNaviItemLine, 0, -1, 1},
    {kNaviOverlayPoint3D, kFromItemFactory, kMapOverlayItemTypePoint3D, 0, -1, 1},
    {kNaviOverlayArc, kFromNaviFactory, kNaviItemArc, 0, -1, 1},
    {kNaviOverlaySecondPoint, kFromNaviFactory, kNaviItemPoint, 0, -1, 2},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 5, 5, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 2, 6, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 1, 0, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 1, 1, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 2, 2, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemExplore, 0, 7, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemShield, 0, 8, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 3, 3, 2},  // ids 3 and 4
    {kNaviOverlaySecondaryMarker, kFromNaviFactory, kNaviItemPoint, 4, 1, 1},
    {kNaviOverlaySkeleton, kSkeletonItem, kMapOverlayItemTypeSkeleton, 3, 1, 1},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 0, 9, 1},
};
// Counts rows, not items: 15 rows make 17 items because two rows have a count of 2. From the fifth
// row on, an item's index is therefore ahead of its row number; that row makes index 5, not 4.
// kItemSlot and kItemTexture are laid out by item index, so a new row or a changed count has to be
// matched in both of them and in NaviItemIndex.
constexpr size_t kNaviItemRows = sizeof(kNaviItems) / sizeof(kNaviItems[0]);

// The overlay of each item, by NaviItemIndex.
constexpr int32_t kItemSlot[NaviItemIndexCount] = {
    kNaviOverlayLine,     kNaviOverlayPoint3D, kNaviOverlayArc,    kNaviOverlaySecondPoint, kNaviOverlaySecondPoint,
    kNaviOverlayMarker,   kNaviOverlayMarker,  kNaviOverlayMarker, kNaviOverlayMarker,      kNaviOverlayMarker,
    kNaviOverlayMarker,   kNaviOverlayMarker,  kNaviOverlayMarker, kNaviOverlayMarker,      kNaviOverlaySecondaryMarker,
    kNaviOverlaySkeleton, kNaviOverlayMarker};

// The texture record of each item (-1: none through the point setter).
constexpr int32_t kItemTexture[NaviItemIndexCount] = {-1,
                                                      navi::kTextureEnd,
                                                      -1,
                                                      navi::kTextureCarStencil,
                                                      navi::kTextureCar,
                                                      navi::kTextureRecord8,
                                                      navi::kTextureRecord9,
                                                      navi::kTextureCompass,
                                                      navi::kTextureArcDir,
                                                      navi::kTextureShine,
                                                      -1,
                                                      -1,
                                                      navi::kTextureCarStencil,
                                                      navi::kTextureCar,
                                                      navi::kTextureUserPhoto,
                                                      -1,
                                                      navi::kTextureRecord10};

// Both values are narrowed to float before they are compared, so differences that a float cannot
// hold count as equal. Example: near 116 neighbouring floats lie about 0.0000076 apart, so
// 116.0000001 and 116.0000002 become the same float and compare as unchanged.
bool SameFloat(double a, double b) {
  return fabs(static_cast<double>(static_cast<float>(a)) - static_cast<double>(static_cast<float>(b))) <=
         navi::kChangeTolerance;
}

// Stops every animation of `item`'s running chain.
void StopChain(MapBaseOverlayItem* item) {
  // Walks from the item's current animation through each following one. The listener is cleared
  // after the invalidate call, so a stopped animation has no listener left to report to. Callers
  // use this before they force a new animation onto the item.
  for (OverlayAnimationWrap a = item->getAnimation(); a; a = a->getNextOverlay()) {
    a->invalidate(false);
    a->setListener(nullptr);
  }
}

}  // namespace

// Every operation holds the set's lock for its whole body.
#define NAVI_LOCKED() NAVI_SET_LOCKED(*this)

// ---------------------------------------------------------------------------
// Outer controller

MapNaviOverlayController::MapNaviOverlayController(std::shared_ptr<MapNaviOverlayControllerInnerImpl> inner)
    : m_inner(std::move(inner)) {}

MapNaviOverlayController::~MapNaviOverlayController() { m_inner.reset(); }

// Returns null for a null view and also when the inner set could not build its overlays, so a
// controller that exists has a complete set of fixed overlays. Single items may still be absent,
// which is why the operations check each item they look up.
std::unique_ptr<MapNaviOverlayController> MapNaviOverlayController::Create(IMapView* view, bool threadSafe) {
  if (view == nullptr) return nullptr;
  // The inner set has to be owned by a shared_ptr: SubmitNaviSetChange asks it for a weak pointer
  // and runs the change in place when there is none.
  auto inner = std::make_shared<MapNaviOverlayControllerInnerImpl>(view, threadSafe);
  if (!inner->ok()) return nullptr;
  return std::unique_ptr<MapNaviOverlayController>(new MapNaviOverlayController(std::move(inner)));
}

// The setters are commands (SubmitNaviSetChange); each captures its arguments by value
// and the inner set by address, which the command's run holds.
bool MapNaviOverlayController::isEndPointAwayFromCenter() { return m_inner->marks().isEndPointAwayFromCenter(); }
// The capture is a copy of the whole record set, so the caller may change or free its own
// afterwards. As with the other setters, the change may still be waiting when the call returns,
// and a getter called right after it can answer with the earlier state.
void MapNaviOverlayController::setNaviTextures(const NaviResourceInfo& info) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), info] { set->setNaviTextures(info); });
}
void MapNaviOverlayController::setCompassLabels(const NaviCompassLabels& labels,
                                                const int32_t distances[navi::kCompassLabelCount]) {
  SubmitCompassLabels<navi::kCompassLabelCount>(*m_inner, labels, distances, &NaviGuidanceMarks::setCompassLabels);
}
void MapNaviOverlayController::setCompassLabels4(const NaviCompassLabels4& labels,
                                                 const int32_t distances[navi::kCompassLabel4Count]) {
  SubmitCompassLabels<navi::kCompassLabel4Count>(*m_inner, labels, distances, &NaviGuidanceMarks::setCompassLabels4);
}
// Spreads one distance over all four labels. The local array may end with this call because
// SubmitCompassLabels copies it before queuing.
void MapNaviOverlayController::setCompassLabels4Uniform(const NaviCompassLabels4& labels, int32_t distance) {
  const int32_t distances[navi::kCompassLabel4Count] = {distance, distance, distance, distance};
  setCompassLabels4(labels, distances);
}
void MapNaviOverlayController::setEndPoint(const Coord3D<double>& p, OverlayCoordType t) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), p, t] { set->marks().setEndPoint(p, t); });
}
void MapNaviOverlayController::setEndPoint3d(const Coord3D<double>& p, OverlayCoordType t) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), p, t] { set->marks().setEndPoint3d(p, t); });
}
void MapNaviOverlayController::setEndLine(const EndLineInfo& info) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), info] { set->marks().setEndLine(info); });
}
void MapNaviOverlayController::setNaviArcInfo(const NaviArcInfo& info) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), info] { set->marks().setNaviArcInfo(info); });
}
void MapNaviOverlayController::setArcColorsAndAngles(const NaviArcOption& o) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), o] { set->marks().setArcColorsAndAngles(o); });
}
void MapNaviOverlayController::setDirIndicatorAngle(int32_t angle) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), angle] { set->marks().setDirIndicatorAngle(angle); });
}
void MapNaviOverlayController::setOcclusionCar(bool occlusion) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), occlusion] { set->setOcclusionCar(occlusion); });
}
bool MapNaviOverlayController::isOcclusionCar() const { return m_inner->isOcclusionCar(); }
void MapNaviOverlayController::setItemVisible(int32_t items, bool v) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), items, v] { set->setItemVisible(items, v); });
}
void MapNaviOverlayController::setItemRotateMode(int32_t items, int32_t m) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), items, m] { set->setItemRotateMode(items, m); });
}
void MapNaviOverlayController::setNaviOverlayTypePrority(int32_t type, int32_t priority, int32_t sub) {
  SubmitNaviSetChange(
      *m_inner, [set = m_inner.get(), type, priority, sub] { set->setNaviOverlayTypePrority(type, priority, sub); });
}
// False means a null or short table, refused at once. True means the values were handed over as a
// set change.
bool MapNaviOverlayController::setCarLayerItemsPriority(const int32_t* priorities, size_t count) {
  return SubmitCarLayerValues(*m_inner, priorities, count, navi::kCarLayerPriorityCount,
                              &MapNaviOverlayControllerInnerImpl::setCarLayerItemsPriority);
}
void MapNaviOverlayController::setItemPriority(int32_t item, int32_t p) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), item, p] { set->setItemPriority(item, p); });
}
void MapNaviOverlayController::setNaviOverlayTypeAnimation(int32_t type, const MapAnimationWrap& animation) {
  SubmitNaviSetChange(*m_inner,
                      [set = m_inner.get(), type, animation] { set->setNaviOverlayTypeAnimation(type, animation); });
}
void MapNaviOverlayController::setNaviOverlayTypeProperty(int32_t type, int64_t value) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), type, value] { set->setNaviOverlayTypeProperty(type, value); });
}
void MapNaviOverlayController::setNaviPositionInfo(const NaviPositionInfo& info, OverlayCoordType type) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), info, type] { set->setNaviPositionInfo(info, type); });
}
void MapNaviOverlayController::setNaviPositionInfo3d(const NaviPositionInfo& info, OverlayCoordType type) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), info, type] { set->setNaviPositionInfo3d(info, type); });
}
void MapNaviOverlayController::setMaxCameraDegree(float degree) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), degree] { set->setMaxCameraDegree(degree); });
}
bool MapNaviOverlayController::setCarLayerScaleFactors(const float* factors, size_t count) {
  return SubmitCarLayerValues(*m_inner, factors, count, navi::kCarLayerScaleCount,
                              &MapNaviOverlayControllerInnerImpl::setCarLayerScaleFactors);
}
// Runs directly on the inner set instead of as a command, because the caller needs the hit result
// and the filled focus list when the call returns.
bool MapNaviOverlayController::singleTap(int32_t x, int32_t y, int32_t z, std::vector<OverlayFocusInfo>& focus) {
  return m_inner->singleTap(x, y, z, focus);
}
void MapNaviOverlayController::setVisible(bool visible) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), visible] { set->setVisible(visible); });
}
bool MapNaviOverlayController::isVisible() const { return m_inner->isVisible(); }
void MapNaviOverlayController::setItemAnimation(int32_t item, const MapAnimationWrap& animation) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), item, animation] { set->setItemAnimation(item, animation); });
}
NaviItemRect MapNaviOverlayController::getItemScreenRect(int32_t index) { return m_inner->getItemScreenRect(index); }
IMapView* MapNaviOverlayController::getMapView() const { return m_inner->getMapView(); }
void MapNaviOverlayController::setVisibleCarType(int32_t type) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), type] { set->setVisibleCarType(type); });
}
int32_t MapNaviOverlayController::getVisibleCarType() const { return m_inner->getVisibleCarType(); }
void MapNaviOverlayController::setCarLogoScale(float scale) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), scale] { set->carLogo().setCarLogoScale(scale); });
}
void MapNaviOverlayController::setCarLogoScaleByItem(float scale, int32_t items) {
  SubmitNaviSetChange(*m_inner,
                      [set = m_inner.get(), scale, items] { set->carLogo().setCarLogoScaleByItem(scale, items); });
}
void MapNaviOverlayController::setCarLogoAuxParams(int32_t logoType, float pitch, float zOffset) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), logoType, pitch, zOffset] {
    set->setCarLogoAuxParams(logoType, pitch, zOffset);
  });
}
void MapNaviOverlayController::setNaviOverlaySubType(int32_t type) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), type] { set->setNaviOverlaySubType(type); });
}
void MapNaviOverlayController::setClickable(bool clickable) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), clickable] { set->setClickable(clickable); });
}
bool MapNaviOverlayController::isClickable() const { return m_inner->isClickable(); }
void MapNaviOverlayController::setExploreData(const NaviExploreRecord& record) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), record] { set->setExploreData(record); });
}
void MapNaviOverlayController::setShieldData(const NaviShieldRecord& record) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), record] { set->setShieldData(record); });
}
void MapNaviOverlayController::setCarLayerTilt(float value) {
  SubmitNaviSetChange(*m_inner, [set = m_inner.get(), value] { set->setCarLayerTilt(value); });
}
// Fades through the same path as hideCompass, with only the show flag turned. `animated` picks the
// longer or the quick duration and does not turn the animation off.
void MapNaviOverlayController::showCompass(bool animated) {
  SubmitNaviSetChange(*m_inner,
                      [set = m_inner.get(), animated] { set->showPointOverlay(true, NaviItemIndexCompass, animated); });
}
void MapNaviOverlayController::hideCompass(bool animated) {
  SubmitNaviSetChange(
      *m_inner, [set = m_inner.get(), animated] { set->showPointOverlay(false, NaviItemIndexCompass, animated); });
}
MapOverlayWrap MapNaviOverlayController::getOverlay(int32_t slot) const { return m_inner->getOverlay(slot); }
int32_t MapNaviOverlayController::getItemId(int32_t index) const { return m_inner->getItemId(index); }
int32_t MapNaviOverlayController::getItemCount() const { return m_inner->getItemCount(); }
NaviSkeletonPart& MapNaviOverlayController::skeleton() { return m_inner->skeleton(); }
// The reference leads into the inner set, so it must not be kept beyond the controller. Calls made
// through it do not pass through the command step in this class.
NaviTipsPart& MapNaviOverlayController::tips() { return m_inner->tips(); }

// ---------------------------------------------------------------------------
// Commands

bool SubmitNaviSetChange(MapNaviOverlayControllerInnerImpl& set, std::function<void()> op) {
  // The view comes from the marker overlay, so a set without that overlay has no view and no
  // facet, and the change runs in place.
  IMapView* view = set.getMapView();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet =
      view != nullptr ? GetMapOverlaysOperator(view) : vitrel::SmartPtr<CMapOverlaysOperatorImpl>();
  std::weak_ptr<MapNaviOverlayControllerInnerImpl> self = set.weak_from_this();
  // Also taken when no shared_ptr owns the set, since a queued command could not then tell whether
  // the set is still alive. False tells the caller that the change ran here instead of being
  // submitted.
  if (!facet || self.expired()) {
    op();
    return false;
  }
  return SubmitOverlaysChange(*facet, [self = std::move(self), op = std::move(op)] {
    // The operation holds the set by plain address. Locking the weak pointer keeps the set alive
    // for the whole run, and a command whose set has gone in the meantime is dropped without
    // touching it.
    if (std::shared_ptr<MapNaviOverlayControllerInnerImpl> held = self.lock()) op();
  });
}

// The asking form of SubmitNaviSetChange: it reports whether the operation really ran. False means
// that the set was gone, or that the facet did not run the change, and results the operation was
// to fill in are then not set.
bool AskNaviSetChange(MapNaviOverlayControllerInnerImpl& set, const std::function<void()>& op) {
  IMapView* view = set.getMapView();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet =
      view != nullptr ? GetMapOverlaysOperator(view) : vitrel::SmartPtr<CMapOverlaysOperatorImpl>();
  std::weak_ptr<MapNaviOverlayControllerInnerImpl> self = set.weak_from_this();
  if (!facet || self.expired()) {
    op();
    return true;
  }
  bool ran = false;
  // The lambda refers to `op`, `self` and `ran` on this stack frame, so it relies on
  // RunOverlaysChange being done with it before returning. It must not be handed to a call that
  // stores it for later.
  RunOverlaysChange(*facet, [&] {
    if (std::shared_ptr<MapNaviOverlayControllerInnerImpl> held = self.lock()) {
      op();
      ran = true;
    }
  });
  return ran;
}

// ---------------------------------------------------------------------------
// Construction

MapNaviOverlayControllerInnerImpl::MapNaviOverlayControllerInnerImpl(IMapView* view, bool threadSafe)
    : m_view(view), m_lock(threadSafe) {
  // Each index starts without an id, so an item that is never made or added stays recognisable and
  // findItem answers null for it.
  for (int32_t& id : m_itemIds) id = navi::kNoItemId;
  m_car2D.postion = Coord3D<double>{0.0, 0.0, 0.0};
  m_car3D.postion = Coord3D<double>{0.0, 0.0, 0.0};
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view);
  // Leaves m_ok false, which makes Create give up the half-built set.
  if (!facet) {
    VELD_LOGE(kNaviTag, "[this=%p]view %p has no overlays facet", static_cast<void*>(this), static_cast<void*>(view));
    return;
  }
  // The set's overlays and items are always locked.
  for (int32_t slot = 0; slot < kNaviOverlayCount; ++slot) {
    const NaviOverlayRow& row = kNaviOverlays[slot];
    MapOverlayWrap overlay = facet->createOverlay(row.type, true);
    if (!overlay) {
      VELD_LOGE(kNaviTag, "[this=%p]overlay of type %d not made", static_cast<void*>(this), row.type);
      // An overlay that cannot be made ends the construction. None has been added to the view yet,
      // because adding waits for the loop after this one.
      return;
    }
    // Must come before items are added: an overlay that still gave out ids would not keep the
    // fixed ones the table asks for.
    if (!row.autoIds) overlay->setAutoItemIds(false);
    overlay->setOverlayPriority(row.layer, row.sub);
    overlay->setClickable(false);
    overlay->setAuxFlag(false);
    if (row.clearThird) overlay->getImpl()->Attributes().setExtraFlag(false);
    m_overlays[slot] = overlay;
  }
  // Adding starts only once every overlay exists and has its priority and flags, so a failure
  // above puts nothing on the map.
  for (int32_t slot = 0; slot < kNaviOverlayCount; ++slot) facet->addOverlay(m_overlays[slot]);

  for (size_t r = 0; r < kNaviItemRows; ++r) {
    const NaviItemRow& row = kNaviItems[r];
    for (int32_t n = 0; n < row.count; ++n) {
      MapOverlayItemWrap item;
      if (row.source == kFromNaviFactory) {
        item = CreateNaviOverlayItemByType(static_cast<int32_t>(row.code), row.priority, true);
      } else if (row.source == kFromItemFactory) {
        item = facet->createOverlayItem(row.code, row.priority, true);
      } else {
        item = CreateOverlayItemByType(row.code, row.priority, true);
      }
      // Counted before the checks, so an item that fails still uses up its index. Otherwise the
      // items after it would move down by one and no longer match NaviItemIndex, kItemSlot and
      // kItemTexture.
      const int32_t index = m_itemCount++;
      if (!item) continue;
      // Overlays with fixed ids (automatic ids off) take the item with its
      // id; the others give it one when it is added.
      if (row.id >= 0) item->setGuid(row.id + n);
      // A refused item keeps kNoItemId at its index and is treated like one that was never made.
      // The id is read back after adding because overlays with automatic ids assign it then.
      if (!m_overlays[row.slot]->addItem(item)) continue;
      m_itemIds[index] = item->getGuid();
    }
  }
  applyItemSetup();
  // Comes after applyItemSetup, so the ghost flag it writes to the car-layer items is the one that
  // stands. The end point is not among them and keeps the false it was given there.
  setOcclusionCar(true);
  // Reached only when all fixed overlays exist. Missing items do not clear it.
  m_ok = true;
}

// Gives the items their starting state: how they turn, what is hidden and which are drawn as
// ghosts. Every look-up is checked, since an item may have failed in the constructor. The
// constructor calls it without taking the lock, at a time when no command can reach the set yet.
void MapNaviOverlayControllerInnerImpl::applyItemSetup() {
  if (MapPointOverlayItem* end = dynamic_cast<MapPointOverlayItem*>(baseItem(NaviItemIndexEndPoint))) {
    end->iconLayers().setGhostDraw(false);
  }
  if (MapBaseOverlayItem* arc = baseItem(NaviItemIndexArc)) arc->setItemVisible(false);
  for (int32_t index : {NaviItemIndexNetCarStencil, NaviItemIndexCarStencil}) {
    if (MapNaviPointOverlayItem* p = pointItem(index)) {
      p->setBillboardType(navi::kRotateFlat);
      p->iconLayers().setGhostDraw(true);
      // Ghost-only is set just here. setOcclusionCar later changes setGhostDraw for the stencils
      // but leaves this flag as it is.
      p->iconLayers().setGhostOnly(true);
    }
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexAuxA)) {
    p->setItemVisible(false);
    p->setAlpha(1.0);
    p->setBillboardType(navi::kRotateFlat);
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexSearchRadar)) p->setBillboardType(navi::kRotateFlat);
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexCompass)) p->setBillboardType(navi::kRotateMap);
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexDirIndicator)) {
    p->setBillboardType(navi::kRotateFlat);
    // Turns off the first of the three icon flags and leaves the other two on. A later
    // setPointVisible writes all three alike, so this mixed state lasts only until the first
    // visibility change.
    p->iconLayers().setVisible(false, true, true);
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexShine)) {
    // Alpha 0 makes the item fully transparent although its visibility flags are not touched.
    // Making it visible is therefore not enough for it to show; its alpha has to rise as well.
    p->setAlpha(0.0);
    p->setBillboardType(navi::kRotateFlat);
  }
  for (int32_t index : {NaviItemIndexExplore, NaviItemIndexShield}) {
    if (MapPointOverlayItem* p = dynamic_cast<MapPointOverlayItem*>(baseItem(index))) {
      p->setBillboardType(navi::kRotateMap);
      p->setItemVisible(false);
    }
  }
  for (int32_t index : {NaviItemIndexNetCar, NaviItemIndexCar}) {
    if (MapNaviPointOverlayItem* p = pointItem(index)) {
      p->setBillboardType(navi::kRotateFlat);
      p->iconLayers().setGhostDraw(true);
    }
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexUserPhoto)) {
    p->setBillboardType(navi::kRotateScreen);
    p->iconLayers().setGhostDraw(true);
  }
  if (MapSkeletonOverlayItem* s = skeletonItem()) {
    s->setResolveConflict(true);
    s->pose().setScaleWithMap(false);
    s->pose().setRotateWithMap(true);
    s->setIsClearZBuffer(false);
    // The skeletal car starts hidden, as in car type 0. setVisibleCarType or setItemVisible with
    // the skeleton bit brings it up.
    s->setItemVisible(false);
    vitrel::Vector4f white;
    white.x = white.y = white.z = white.w = 1.0f;
    s->setBorder(white, 0.0f);
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexAuxB)) p->setBillboardType(navi::kRotateFlat);
  for (int32_t index : {NaviItemIndexAuxA, NaviItemIndexSearchRadar, NaviItemIndexShine, NaviItemIndexCompass,
                        NaviItemIndexDirIndicator, NaviItemIndexExplore, NaviItemIndexShield, NaviItemIndexAuxB}) {
    if (MapBaseOverlayItem* item = baseItem(index)) item->setCustomFlag(false);
  }
}

MapNaviOverlayControllerInnerImpl::~MapNaviOverlayControllerInnerImpl() {
  // Uses the stored m_view instead of mainView(), so the facet is found even when construction
  // stopped before the marker overlay was in place.
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_view);
  for (MapOverlayWrap& overlay : m_overlays) {
    // Goes through every slot, including tip and V2X overlays made later, so none of them stays on
    // the view after the set. Without a facet the references are only released.
    if (overlay && facet) facet->removeOverlay(overlay);
    overlay = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Look-ups

MapOverlayWrap MapNaviOverlayControllerInnerImpl::getOverlay(int32_t slot) const {
  // Slots run up to kOverlayTypeCount, beyond the fixed overlays, and a valid slot can still be
  // empty. Callers have to handle null in both cases.
  if (slot < 0 || slot >= navi::kOverlayTypeCount) return nullptr;
  // The tip and V2X overlays come and go with the host's operations.
  NAVI_LOCKED();
  return m_overlays[slot];
}

int32_t MapNaviOverlayControllerInnerImpl::getItemId(int32_t index) const {
  // Bounded by the number of items the constructor went through. An index outside that range and
  // an item that was not added both answer kNoItemId.
  return index >= 0 && index < m_itemCount ? m_itemIds[index] : navi::kNoItemId;
}

MapOverlayItemWrap MapNaviOverlayControllerInnerImpl::findItem(int32_t index) const {
  // The index is checked before it is used in m_itemIds and kItemSlot. The slot then selects the
  // overlay and the id selects the item in it; the id alone would not do, because ids repeat
  // between overlays.
  if (index < 0 || index >= NaviItemIndexCount || m_itemIds[index] == navi::kNoItemId) return nullptr;
  const MapOverlayWrap& overlay = m_overlays[kItemSlot[index]];
  return overlay ? overlay->getItemById(m_itemIds[index]) : nullptr;
}

// Returns a plain pointer for use inside one operation. It should not be stored, since nothing in
// it keeps the item alive.
MapBaseOverlayItem* MapNaviOverlayControllerInnerImpl::baseItem(int32_t index) const {
  MapOverlayItemWrap item = findItem(index);
  // The overlay keeps the item alive while the controller holds it.
  return item ? item->getImpl() : nullptr;
}

// Null for a missing item and equally for one of another class, so callers need a single check.
// Code that also serves other point items casts baseItem to MapPointOverlayItem instead.
MapNaviPointOverlayItem* MapNaviOverlayControllerInnerImpl::pointItem(int32_t index) const {
  return dynamic_cast<MapNaviPointOverlayItem*>(baseItem(index));
}

MapSkeletonOverlayItem* MapNaviOverlayControllerInnerImpl::skeletonItem() const {
  return dynamic_cast<MapSkeletonOverlayItem*>(baseItem(NaviItemIndexSkeleton));
}

MapBaseOverlay* MapNaviOverlayControllerInnerImpl::mainOverlay() const {
  const MapOverlayWrap& overlay = m_overlays[kNaviOverlayMarker];
  return overlay ? overlay->getImpl() : nullptr;
}

// The view is asked from the marker overlay each time and not taken from m_view. The answer is
// null when that overlay is missing or has no view, and callers treat this as having nothing to
// draw on.
IMapView* MapNaviOverlayControllerInnerImpl::mainView() const {
  MapBaseOverlay* main = mainOverlay();
  return main != nullptr ? main->getMapView() : nullptr;
}

IMapView* MapNaviOverlayControllerInnerImpl::getMapView() const { return mainView(); }

// ---------------------------------------------------------------------------
// Textures

void MapNaviOverlayControllerInnerImpl::setNaviTextures(const NaviResourceInfo& info) {
  NAVI_LOCKED();
  // Leaves before the records are stored, so getNaviTextures keeps returning the previous set when
  // there is no view.
  if (mainView() == nullptr) return;
  m_resources = info;
  const NaviTextureRecord* r = info.records;
  VELD_LOGI(kNaviTag,
            "[this=%p][naviOverlay] setNaviTextures: car=%d, size:(%f,%f), carStencil=%d, size:(%f,%f), "
            "compass=%d,size:(%f,%f) , shine=%d,size:(%f,%f), end=%d,size:(%f,%f), arcdir=%d,size:(%f,%f)",
            static_cast<void*>(this), r[navi::kTextureCar].resId, r[navi::kTextureCar].width,
            r[navi::kTextureCar].height, r[navi::kTextureCarStencil].resId, r[navi::kTextureCarStencil].width,
            r[navi::kTextureCarStencil].height, r[navi::kTextureCompass].resId, r[navi::kTextureCompass].width,
            r[navi::kTextureCompass].height, r[navi::kTextureShine].resId, r[navi::kTextureShine].width,
            r[navi::kTextureShine].height, r[navi::kTextureEnd].resId, r[navi::kTextureEnd].width,
            r[navi::kTextureEnd].height, r[navi::kTextureArcDir].resId, r[navi::kTextureArcDir].width,
            r[navi::kTextureArcDir].height);
  for (int32_t index = 0; index < NaviItemIndexCount; ++index) {
    const int32_t texture = kItemTexture[index];
    // Items marked -1 are passed over: the end line, the skeletal car, the explore and shield
    // items, and the arc, which gets its textures after the loop. One record can serve several
    // items; the car record goes to both cars and the stencil record to both stencils.
    if (texture < 0) continue;
    MapPointOverlayItem* item = dynamic_cast<MapPointOverlayItem*>(baseItem(index));
    if (item == nullptr) continue;
    const NaviTextureRecord& record = r[texture];
    item->iconLayers().setIconParam(NaviTextureParam(record));
    const char* name = index == NaviItemIndexCompass     ? "compass"
                       : index == NaviItemIndexCar       ? "carLogo"
                       : index == NaviItemIndexUserPhoto ? "userPhoto"
                                                         : nullptr;
    if (name != nullptr) {
      VELD_LOGI(kNaviTag, "[this=%p]%s marker:%d scale:%f size:%fx%f", static_cast<void*>(this), name, record.resId,
                record.scale, record.width, record.height);
    }
  }
  // The arc draws its own markers, so it takes ids and sizes from the compass and direction
  // records directly. Those records therefore reach two items each, and a new compass texture
  // changes the arc as well.
  if (MapArcOverlayItem* arc = dynamic_cast<MapArcOverlayItem*>(baseItem(NaviItemIndexArc))) {
    const NaviTextureRecord& compass = r[navi::kTextureCompass];
    const NaviTextureRecord& dir = r[navi::kTextureArcDir];
    const float compassSize[2] = {compass.width, compass.height};
    const float dirSize[2] = {dir.width, dir.height};
    arc->setMarkerResId(compass.resId);
    arc->setMarkerPair(compassSize);
    arc->setPointMarkerResId(dir.resId);
    arc->setPointMarkerSize(dirSize);
  }
}

NaviResourceInfo MapNaviOverlayControllerInnerImpl::getNaviTextures() const {
  NAVI_LOCKED();
  return m_resources;
}

// ---------------------------------------------------------------------------
// Visibility and rotate modes

void MapNaviOverlayControllerInnerImpl::setPointVisible(int32_t index, bool visible) {
  if (MapPointOverlayItem* p = dynamic_cast<MapPointOverlayItem*>(baseItem(index))) {
    // Writes the three icon flags and leaves the item's own visible flag alone, unlike
    // setBaseVisible. An item hidden one way cannot be shown the other way, so each item has to
    // keep to one of the two.
    p->iconLayers().setVisible(visible, visible, visible);
  }
}

void MapNaviOverlayControllerInnerImpl::setBaseVisible(int32_t index, bool visible) {
  if (MapBaseOverlayItem* item = baseItem(index)) item->setItemVisible(visible);
}

// Sets visibility in both directions, despite its name. Only hiding has the extra step below.
void MapNaviOverlayControllerInnerImpl::hideSkeletonFrame(bool visible) {
  MapSkeletonOverlayItem* s = skeletonItem();
  if (s == nullptr) return;
  // In frame render mode a new frame is requested before the item is hidden, so the view draws
  // again without it. Showing the item makes no such request here.
  if (!visible && s->getRenderMode() == navi::kSkeletonRenderModeFrame) {
    if (IMapView* view = mainView()) view->RequireMapRender(navi::kRenderReasonSkeleton);
  }
  s->setItemVisible(visible);
}

void MapNaviOverlayControllerInnerImpl::setItemVisible(int32_t items, bool visible) {
  // `items` is a bit set, and each test stands alone, so one call can switch several items. Bits
  // without an item behind them do nothing. When both kItemCars and one of the single car bits are
  // set, the same value is written twice, which is harmless.
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setItemVisible OverLayItem = %d, visible = %d", static_cast<void*>(this), items,
            visible ? 1 : 0);
  if (items & navi::kItemCompass) setPointVisible(NaviItemIndexCompass, visible);
  if (items & navi::kItemExplore) setBaseVisible(NaviItemIndexExplore, visible);
  if (items & navi::kItemShield) setBaseVisible(NaviItemIndexShield, visible);
  if (items & navi::kItemDirIndicator) setPointVisible(NaviItemIndexDirIndicator, visible);
  if (items & navi::kItemCars) {
    setPointVisible(NaviItemIndexCar, visible);
    setPointVisible(NaviItemIndexNetCar, visible);
  }
  if (items & navi::kItemCar) setPointVisible(NaviItemIndexCar, visible);
  if (items & navi::kItemNetCar) setPointVisible(NaviItemIndexNetCar, visible);
  if (items & navi::kItemShine) setPointVisible(NaviItemIndexShine, visible);
  if (items & navi::kItemEndPoint) setBaseVisible(NaviItemIndexEndPoint, visible);
  if (items & navi::kItemEndLine) setBaseVisible(NaviItemIndexEndLine, visible);
  // The arc follows its own bit and the direction indicator's. Hiding only the indicator therefore
  // hides the arc too, while the arc's bit alone leaves the indicator as it is.
  if (items & (navi::kItemArc | navi::kItemDirIndicator)) setBaseVisible(NaviItemIndexArc, visible);
  if (items & navi::kItemUserPhoto) setPointVisible(NaviItemIndexUserPhoto, visible);
  if (items & navi::kItemSkeleton) hideSkeletonFrame(visible);
  if (items & navi::kItemAuxA) setBaseVisible(NaviItemIndexAuxA, visible);
  if (items & navi::kItemSearchRadar) setBaseVisible(NaviItemIndexSearchRadar, visible);
  if (items & navi::kItemAuxB) setBaseVisible(NaviItemIndexAuxB, visible);
  if (items & navi::kItemV2x) {
    // The V2X item belongs to the tips part and is not in the item table, so it is asked for there
    // and may not exist.
    if (MapNaviPointRadarWaveOverlayItem* v2x = m_tips.v2xItem()) v2x->setItemVisible(visible);
  }
}

void MapNaviOverlayControllerInnerImpl::setItemRotateMode(int32_t items, int32_t mode) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setItemRotateMode OverLayItem = %d, eMode = %d", static_cast<void*>(this), items, mode);
  static constexpr NaviItemOfBit kOrder[] = {
      {navi::kItemCompass, NaviItemIndexCompass},
      {navi::kItemDirIndicator, NaviItemIndexDirIndicator},
      {navi::kItemCars, NaviItemIndexCar},
      {navi::kItemCars, NaviItemIndexNetCar},
      {navi::kItemExplore, NaviItemIndexExplore},
      {navi::kItemShield, NaviItemIndexShield},
      {navi::kItemShine, NaviItemIndexShine},
      {navi::kItemEndPoint, NaviItemIndexEndPoint},
      {navi::kItemCar, NaviItemIndexCar},
      {navi::kItemNetCar, NaviItemIndexNetCar},
      {navi::kItemUserPhoto, NaviItemIndexUserPhoto},
      {navi::kItemAuxA, NaviItemIndexAuxA},
      {navi::kItemSearchRadar, NaviItemIndexSearchRadar},
      {navi::kItemAuxB, NaviItemIndexAuxB},
  };
  // kItemCars has two rows, so it turns both cars, while kItemCar and kItemNetCar reach one each.
  // The cast is to the general point class, and an item that is missing or not a point is passed
  // over.
  for (const NaviItemOfBit& b : kOrder) {
    if ((items & b.bit) == 0) continue;
    if (MapPointOverlayItem* p = dynamic_cast<MapPointOverlayItem*>(baseItem(b.index))) p->setBillboardType(mode);
  }
}

// Applies one ghost-draw setting to the car-layer points, the driver-assistance tips and AuxB. The
// end point, explore, shield and skeletal car items are left out and keep what they have.
void MapNaviOverlayControllerInnerImpl::setOcclusionCar(bool occlusion) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p][naviOverlay] bIsOcclusion: %d", static_cast<void*>(this), occlusion ? 1 : 0);
  m_occlusionCar = occlusion;
  for (int32_t index : {NaviItemIndexCompass, NaviItemIndexDirIndicator, NaviItemIndexShine, NaviItemIndexNetCarStencil,
                        NaviItemIndexCarStencil, NaviItemIndexNetCar, NaviItemIndexCar, NaviItemIndexUserPhoto,
                        NaviItemIndexAuxA, NaviItemIndexSearchRadar}) {
    if (MapNaviPointOverlayItem* p = pointItem(index)) p->iconLayers().setGhostDraw(occlusion);
  }
  for (int32_t slot = 0; slot < navi::kAdasSlotCount; ++slot) {
    // The false argument belongs to the tip look-up; slots that yield no item are skipped, so
    // switching occlusion works before any tip was shown. m_occlusionCar keeps the value for
    // isOcclusionCar.
    if (MapNaviPointOverlayItem* p = m_tips.adasItem(slot, false)) p->iconLayers().setGhostDraw(occlusion);
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexAuxB)) p->iconLayers().setGhostDraw(occlusion);
}

bool MapNaviOverlayControllerInnerImpl::isOcclusionCar() const {
  NAVI_LOCKED();
  return m_occlusionCar;
}

// ---------------------------------------------------------------------------
// Priorities

void MapNaviOverlayControllerInnerImpl::setNaviOverlayTypePrority(int32_t type, int32_t priority, int32_t subPriority) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setNaviOverlayTypePrority type = %d, prority = %d, subPrio = %d",
            static_cast<void*>(this), type, priority, subPriority);
  if (type < 0 || type >= navi::kOverlayTypeCount) return;
  // The tip overlay is made on demand, so a priority given before the first tip has an overlay to
  // be stored on. For the other types an empty slot means the call has no effect.
  if (type == kNaviOverlayAdas && !m_tips.ensureAdasOverlay()) return;
  if (m_overlays[type]) m_overlays[type]->setOverlayPriority(priority, subPriority);
}

void MapNaviOverlayControllerInnerImpl::applyItemPriority(int32_t index, int32_t priority) {
  MapBaseOverlayItem* item = baseItem(index);
  if (item == nullptr) return;
  // The priority is held in the item code. Writing it does not move the item, so the overlay has
  // to sort again or the old drawing order would stay.
  item->setItemCode(priority);
  // The overlay keeps its items ordered by priority.
  if (const MapOverlayWrap& overlay = m_overlays[kItemSlot[index]]) overlay->getImpl()->sortItems();
}

bool MapNaviOverlayControllerInnerImpl::setCarLayerItemsPriority(const int32_t* priorities, size_t count) {
  // Checked before the lock and the log line, since that line already reads priorities[0] to
  // priorities[3]. The code below goes up to priorities[10], so kCarLayerPriorityCount must never
  // be less than 11.
  if (priorities == nullptr || count < navi::kCarLayerPriorityCount) {
    VELD_LOGW(kNaviTag, "[this=%p]setCarLayerItemsPriority refused: %zu values", static_cast<void*>(this),
              priorities == nullptr ? static_cast<size_t>(0) : count);
    return false;
  }
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setCarLayerItemsPriority new priority compass=%d dir=%d shine=%d car=%d",
            static_cast<void*>(this), priorities[0], priorities[1], priorities[2], priorities[3]);
  applyItemPriority(NaviItemIndexCompass, priorities[0]);
  applyItemPriority(NaviItemIndexDirIndicator, priorities[1]);
  applyItemPriority(NaviItemIndexShine, priorities[2]);
  // One value serves both cars, which keeps them level; the end line, end point, arc and stencils
  // have no entry. The user photo and the skeletal car live in overlays of their own, so their
  // values order them only inside those and not against the marker items.
  applyItemPriority(NaviItemIndexCar, priorities[3]);
  applyItemPriority(NaviItemIndexNetCar, priorities[3]);
  applyItemPriority(NaviItemIndexUserPhoto, priorities[4]);
  applyItemPriority(NaviItemIndexSkeleton, priorities[5]);
  applyItemPriority(NaviItemIndexAuxA, priorities[6]);
  applyItemPriority(NaviItemIndexSearchRadar, priorities[7]);
  applyItemPriority(NaviItemIndexExplore, priorities[8]);
  applyItemPriority(NaviItemIndexShield, priorities[9]);
  applyItemPriority(NaviItemIndexAuxB, priorities[10]);
  return true;
}

void MapNaviOverlayControllerInnerImpl::setItemPriority(int32_t item, int32_t priority) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]eNaviOverLayItem = %d, priority = %d", static_cast<void*>(this), item, priority);
  // Compared as a whole value and not as a bit, because kItemCars stands for two items. Other
  // values go to NaviSingleItemOfBit, whose answer NaviItemIndexCount means there is no single
  // item for them and nothing changes.
  if (item == navi::kItemCars) {
    applyItemPriority(NaviItemIndexCar, priority);
    applyItemPriority(NaviItemIndexNetCar, priority);
    return;
  }
  const NaviItemIndex index = NaviSingleItemOfBit(item);
  if (index != NaviItemIndexCount) applyItemPriority(index, priority);
}

void MapNaviOverlayControllerInnerImpl::setNaviOverlayTypeProperty(int32_t type, int64_t value) {
  NAVI_LOCKED();
  if (type < 0 || type >= navi::kOverlayTypeCount || !m_overlays[type]) return;
  // The bits are kept and only the sign is lost: a value of -1 is stored as 18446744073709551615.
  m_overlays[type]->getImpl()->Attributes().setSecondaryValue(static_cast<uint64_t>(value));
}

// ---------------------------------------------------------------------------
// Animations

void MapNaviOverlayControllerInnerImpl::restartAnimation(MapBaseOverlayItem* item, const MapAnimationWrap& animation) {
  // The order matters: the running chain is stopped with its listeners cleared, and then the new
  // animation is forced in. A null item is accepted, so callers can pass a look-up result straight
  // on.
  if (item == nullptr) return;
  StopChain(item);
  // An empty wrap, or one holding something other than an OverlayAnimation, gives a null here. The
  // old chain is stopped in that case too, and the item is handed an empty animation.
  OverlayAnimationWrap next(dynamic_cast<OverlayAnimation*>(animation.animation.Get()));
  item->setAnimationForce(next);
}

void MapNaviOverlayControllerInnerImpl::setNaviOverlayTypeAnimation(int32_t type, const MapAnimationWrap& animation) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setNaviOverlayTypeAnimation AnimationType = %d, animation = %p",
            static_cast<void*>(this), type, static_cast<void*>(animation.animation.Get()));
  // Only the shine and the car have a type of their own; any other type is logged and ignored. The
  // second car is reached through setItemAnimation.
  if (type == navi::kAnimationTypeShine) {
    restartAnimation(baseItem(NaviItemIndexShine), animation);
  } else if (type == navi::kAnimationTypeCar) {
    restartAnimation(baseItem(NaviItemIndexCar), animation);
  }
}

void MapNaviOverlayControllerInnerImpl::setItemAnimation(int32_t item, const MapAnimationWrap& animation) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]eNaviOverLayItem = %d, animation = %p", static_cast<void*>(this), item,
            static_cast<void*>(animation.animation.Get()));
  MapBaseOverlayItem* target = nullptr;
  // For animations kItemCars means the first car alone, whereas setItemPriority and setItemVisible
  // apply it to both. An animation for the other car needs kItemNetCar.
  if (item == navi::kItemCars || item == navi::kItemCar) {
    target = baseItem(NaviItemIndexCar);
  } else if (item == navi::kItemNetCar) {
    target = baseItem(NaviItemIndexNetCar);
  } else if (item == navi::kItemV2x) {
    target = m_tips.v2xItem();
  } else if (const NaviItemIndex index = NaviSingleItemOfBit(item); index != NaviItemIndexCount) {
    target = baseItem(index);
  }
  // The target stays null when the item is missing or the value names no single item, and
  // restartAnimation then returns without touching anything.
  restartAnimation(target, animation);
}

void MapNaviOverlayControllerInnerImpl::showPointOverlay(bool show, int32_t index, bool animated) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]showPointOverlay: %d %d %d", static_cast<void*>(this), show ? 1 : 0, index,
            animated ? 1 : 0);
  MapPointOverlayItem* item = dynamic_cast<MapPointOverlayItem*>(baseItem(index));
  if (item == nullptr) return;
  // A show that arrives during a hide, or the reverse, must not leave the earlier animation
  // running towards its own target, so the chain is stopped first.
  StopChain(item);
  const int32_t duration = animated ? navi::kCompassAnimatedMs : navi::kCompassQuickMs;
  // The animation ends at 1 for show and 0 for hide. The same value goes into the parameter and
  // into the animation, so both have to be changed together.
  const double target = show ? 1.0 : 0.0;
  InterpolatorDesc curve;
  curve.type = navi::kCompassInterpolator;
  curve.factor = navi::kTurnFactor1;
  curve.tension = navi::kTurnFactor2;
  AnimationParam param;
  AnimationParam::Init(param, duration, curve, target);
  item->setAnimationForce(vitrel::MakeSmart<AnimationCompassMarkerZoomScale>(duration, param, 0, target));
}

// ---------------------------------------------------------------------------
// Scales, tilt, camera degree

void MapNaviOverlayControllerInnerImpl::setMaxCameraDegree(float degree) {
  // Unlike its other settings this one takes the lock too: the logic
  // thread reads the limit while it lays the items out.
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setMaxCameraDegree fDegree = %f", static_cast<void*>(this), degree);
  for (int32_t index :
       {NaviItemIndexCompass, NaviItemIndexExplore, NaviItemIndexShield, NaviItemIndexDirIndicator, NaviItemIndexCar,
        NaviItemIndexCarStencil, NaviItemIndexNetCar, NaviItemIndexNetCarStencil, NaviItemIndexUserPhoto,
        NaviItemIndexSkeleton, NaviItemIndexShine, NaviItemIndexArc, NaviItemIndexEndLine, NaviItemIndexAuxB}) {
    // Goes to the item's host values, so items of any class can take it, including the arc, the
    // end line and the skeletal car. The end point, AuxA and the search radar are not in the list
    // and keep their limits.
    if (MapBaseOverlayItem* item = baseItem(index)) item->HostValues().setCustomLimit(degree);
  }
  if (MapNaviPointRadarWaveOverlayItem* v2x = m_tips.v2xItem()) v2x->HostValues().setCustomLimit(degree);
}

bool MapNaviOverlayControllerInnerImpl::setCarLayerScaleFactors(const float* factors, size_t count) {
  // Null and short tables are refused before the lock is taken. Longer tables are accepted and
  // passed on with their full length.
  if (factors == nullptr || count < navi::kCarLayerScaleCount) {
    VELD_LOGW(kNaviTag, "[this=%p]setCarLayerScaleFactors refused: %zu values", static_cast<void*>(this),
              factors == nullptr ? static_cast<size_t>(0) : count);
    return false;
  }
  NAVI_LOCKED();
  for (int32_t index :
       {NaviItemIndexCompass, NaviItemIndexDirIndicator, NaviItemIndexCar, NaviItemIndexCarStencil, NaviItemIndexNetCar,
        NaviItemIndexNetCarStencil, NaviItemIndexUserPhoto, NaviItemIndexShine, NaviItemIndexAuxB}) {
    // The point item keeps the old entry for every value not above 0 or
    // not finite.
    if (MapNaviPointOverlayItem* p = pointItem(index)) p->setZoomScaleTable(factors, count);
  }
  return true;
}

void MapNaviOverlayControllerInnerImpl::setCarLogoAuxParams(int32_t logoType, float pitch, float zOffset) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setCarLogoAuxParams logoType = %d, pitch = %f, zOffset = %f", static_cast<void*>(this),
            logoType, pitch, zOffset);
  // Logo type 0 is logged and then ignored, so it does not clear parameters set earlier.
  if (logoType == 0) return;
  m_carLogo.setAuxParams(logoType, pitch, zOffset);
  const NaviPositionInfo car2D = m_car2D;
  const NaviPositionInfo car3D = m_car3D;
  setNaviPositionInfo(car2D, m_coordType2D);
  setNaviPositionInfo3d(car3D, m_coordType3D);
}

void MapNaviOverlayControllerInnerImpl::setCarLayerTilt(float value) {
  NAVI_LOCKED();
  for (int32_t index : {NaviItemIndexCar, NaviItemIndexNetCar, NaviItemIndexCarStencil}) {
    // updateCarOverlay writes the same custom value on these items whenever a 3D fix arrives. A
    // tilt set here therefore holds until the next 3D position and is not touched by 2D ones.
    if (MapBaseOverlayItem* item = baseItem(index)) item->HostValues().setCustomValue(value);
  }
}

void MapNaviOverlayControllerInnerImpl::setExploreData(const NaviExploreRecord& record) {
  NAVI_LOCKED();
  if (auto* explore = dynamic_cast<MapNaviExploreOverlayItem*>(baseItem(NaviItemIndexExplore))) {
    explore->setData(record);
  }
}

void MapNaviOverlayControllerInnerImpl::setShieldData(const NaviShieldRecord& record) {
  NAVI_LOCKED();
  if (auto* shield = dynamic_cast<MapNaviShieldOverlayItem*>(baseItem(NaviItemIndexShield))) shield->setData(record);
}

// ---------------------------------------------------------------------------
// Whole-controller settings

void MapNaviOverlayControllerInnerImpl::setNaviOverlaySubType(int32_t type) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setNaviOverlaySubType type = %d", static_cast<void*>(this), type);
  // The marker and skeletal car overlays take the same sub type, so both forms of the car stay
  // alike in it. The remaining overlays are not changed.
  if (m_overlays[kNaviOverlayMarker]) m_overlays[kNaviOverlayMarker]->getImpl()->Attributes().setSubType(type);
  if (m_overlays[kNaviOverlaySkeleton]) m_overlays[kNaviOverlaySkeleton]->getImpl()->Attributes().setSubType(type);
}

void MapNaviOverlayControllerInnerImpl::setVisibleCarType(int32_t type) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setVisibleCarType oldType = %d, type = %d ", static_cast<void*>(this), m_visibleCarType,
            type);
  // A repeated type returns early, so items that were shown or hidden one by one through
  // setItemVisible in the meantime are not reset by it.
  if (type == m_visibleCarType) return;
  m_visibleCarType = type;
  // Type 0 shows the cars and the user photo, type 1 the skeletal car, and type 2 hides all of
  // them. Any other number, such as 7, is stored and reported by getVisibleCarType but changes no
  // item. setItemVisible takes the set's lock again while it is held here.
  if (type == 0) {
    setItemVisible(navi::kItemCars | navi::kItemUserPhoto, true);
    setItemVisible(navi::kItemSkeleton, false);
  } else if (type == 1) {
    setItemVisible(navi::kItemSkeleton, true);
    setItemVisible(navi::kItemCars | navi::kItemUserPhoto, false);
  } else if (type == 2) {
    setItemVisible(navi::kItemCars | navi::kItemUserPhoto | navi::kItemSkeleton, false);
    setItemVisible(navi::kItemNone, true);
  }
}

int32_t MapNaviOverlayControllerInnerImpl::getVisibleCarType() const {
  NAVI_LOCKED();
  return m_visibleCarType;
}

void MapNaviOverlayControllerInnerImpl::setClickable(bool clickable) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setClickable old = %d, new = %d", static_cast<void*>(this), m_clickable ? 1 : 0,
            clickable ? 1 : 0);
  if (clickable == m_clickable) return;
  m_clickable = clickable;
  // Clicks are switched on the same two overlays that singleTap tests. The other fixed overlays
  // stay unclickable, as the constructor left them.
  if (m_overlays[kNaviOverlayMarker]) m_overlays[kNaviOverlayMarker]->setClickable(clickable);
  if (m_overlays[kNaviOverlaySkeleton]) m_overlays[kNaviOverlaySkeleton]->setClickable(clickable);
}

bool MapNaviOverlayControllerInnerImpl::isClickable() const {
  NAVI_LOCKED();
  return m_clickable;
}

bool MapNaviOverlayControllerInnerImpl::singleTap(int32_t x, int32_t y, int32_t z,
                                                  std::vector<OverlayFocusInfo>& focus) {
  NAVI_LOCKED();
  // With clicks off the tap is refused before any hit test, and the focus list is left as the
  // caller passed it.
  if (!m_clickable) return false;
  bool hit = false;
  if (m_overlays[kNaviOverlayMarker]) {
    hit = m_overlays[kNaviOverlayMarker]->getImpl()->hitTest(navi::kTapKindPoint, x, y, z, focus);
  }
  // The marker overlay goes first and the skeletal car is asked only when it reported no hit, so
  // one tap is never answered by both.
  if (!hit && m_overlays[kNaviOverlaySkeleton]) {
    hit = m_overlays[kNaviOverlaySkeleton]->getImpl()->hitTest(navi::kTapKindSkeleton, x, y, z, focus);
  }
  VELD_LOGI(kNaviTag, "[this=%p]singleTap status = %d", static_cast<void*>(this), hit ? 1 : 0);
  return hit;
}

void MapNaviOverlayControllerInnerImpl::setVisible(bool visible) {
  NAVI_LOCKED();
  VELD_LOGI(kNaviTag, "[this=%p]setVisible old=%d, new=%d", static_cast<void*>(this), m_visible ? 1 : 0,
            visible ? 1 : 0);
  if (visible == m_visible) return;
  m_visible = visible;
  // Counts on the skeletal car's slot coming after those of the other fixed overlays. An overlay
  // with a higher slot has to be handled by name, as the tip and V2X overlays are below.
  for (int32_t slot = 0; slot < kNaviOverlaySkeleton; ++slot) {
    if (m_overlays[slot]) m_overlays[slot]->setVisible(visible);
  }
  if (m_overlays[kNaviOverlaySkeleton]) {
    MapSkeletonOverlayItem* s = skeletonItem();
    // Same step as in hideSkeletonFrame: in frame render mode the view is asked for a new frame
    // before the overlay goes. The overlay is switched here and the item's own flag stays, so
    // showing the set again does not bring up a skeletal car that was hidden by itself.
    if (!visible && s != nullptr && s->getRenderMode() == navi::kSkeletonRenderModeFrame) {
      if (IMapView* view = mainView()) view->RequireMapRender(navi::kRenderReasonSkeleton);
    }
    m_overlays[kNaviOverlaySkeleton]->setVisible(visible);
  }
  if (m_overlays[kNaviOverlayAdas]) m_overlays[kNaviOverlayAdas]->setVisible(visible);
  if (m_overlays[kNaviOverlayV2x]) m_overlays[kNaviOverlayV2x]->setVisible(visible);
}

bool MapNaviOverlayControllerInnerImpl::isVisible() const {
  NAVI_LOCKED();
  return m_visible;
}

NaviItemRect MapNaviOverlayControllerInnerImpl::getItemScreenRect(int32_t index) {
  // Locked as well: the visibility it reads is the host's to change.
  NAVI_LOCKED();
  NaviItemRect rect;
  // `index` has its own numbering, different from NaviItemIndex. 0, 2 and 9 have no rectangle, 1,
  // 4, 5 and 6 name an item, and everything else, such as 3 or a negative number, falls back to
  // the car.
  int32_t item = NaviItemIndexCar;
  switch (index) {
    case 0:
    case 2:
    case 9:
      return rect;
    case 1:
      item = NaviItemIndexEndPoint;
      break;
    case 4:
      item = NaviItemIndexNetCarStencil;
      break;
    case 5:
      item = NaviItemIndexUserPhoto;
      break;
    case 6:
      item = NaviItemIndexSkeleton;
      break;
    default:
      break;
  }
  // Handled before the m_visible check, so the skeletal car's bounds are reported even while the
  // set is hidden; the other items answer with the default rectangle then.
  if (item == NaviItemIndexSkeleton) {
    MapSkeletonOverlayItem* s = skeletonItem();
    if (s == nullptr) return rect;
    float bound[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    s->getScreenBound(bound);
    // The cast drops the fraction towards zero: 10.9 becomes 10 and -0.5 becomes 0.
    rect.left = static_cast<int32_t>(bound[0]);
    rect.top = static_cast<int32_t>(bound[1]);
    rect.right = static_cast<int32_t>(bound[2]);
    rect.bottom = static_cast<int32_t>(bound[3]);
    return rect;
  }
  if (!m_visible) return rect;
  if (MapNaviPointOverlayItem* p = pointItem(item)) {
    const NaviScreenRect r = p->getScreenRect();
    rect.left = r.left;
    rect.top = r.top;
    rect.right = r.right;
    rect.bottom = r.bottom;
  }
  return rect;
}

// ---------------------------------------------------------------------------
// Positions and the update pass

void MapNaviOverlayControllerInnerImpl::positionPoint(MapPointOverlayItem* item, const NaviRenderAttr& attr) {
  // Takes the fix from m_car3D or m_car2D, so both have to be stored before a pass starts, and
  // attr.coordType has to describe the one that use3d selects. In a 3D pass an item that is not a
  // 3D point is not moved at all. Each branch writes a second position beside the main one, so the
  // two do not drift apart.
  if (attr.use3d) {
    if (MapPoint3DOverlayItem* p3 = dynamic_cast<MapPoint3DOverlayItem*>(item)) {
      p3->setPosition3D(m_car3D.postion, attr.coordType, true);
      p3->setAuxPosition3D(m_car3D.postion, attr.coordType);
    }
  } else {
    item->setPosition(m_car2D.postion, attr.coordType, true);
    item->setOriginPosition(m_car2D.postion, attr.coordType);
  }
}

void MapNaviOverlayControllerInnerImpl::rotateItem(MapBaseOverlayItem* item, double bearing, bool animate) {
  // Without animation the angle is set at once. Otherwise the turn runs from the angle the item
  // has now to the bearing, so it continues from wherever an earlier turn had got to.
  if (!animate) {
    item->setRotateAngle(bearing);
    return;
  }
  InterpolatorDesc curve;
  curve.type = navi::kTurnInterpolator;
  curve.factor = navi::kTurnFactor1;
  curve.tension = navi::kTurnFactor2;
  AnimationParam param;
  AnimationParam::Init(param, navi::kTurnDurationMs, curve, bearing);
  item->setAnimationForce(
      vitrel::MakeSmart<AnimationOverlayAttibuteChange>(param, item->getRotateAngle(), true, kAttributeChangeRoll));
}

void MapNaviOverlayControllerInnerImpl::updatePass(const NaviRenderAttr& attr) {
  // Runs with the lock already held by setNaviPositionInfo or setNaviPositionInfo3d, after they
  // stored the fix. It brings the items to the car in a fixed order: compass, AuxB, arc, shine,
  // AuxA, the cars, tips, effects and V2X.
  const NaviPositionInfo& car = attr.use3d ? m_car3D : m_car2D;
  const double bearing = car.carBearing;
  const double bearing2D = m_car2D.carBearing;
  if (navi::kUpdateMask & navi::kItemCompass) {
    if (MapNaviPointOverlayItem* compass = pointItem(NaviItemIndexCompass)) {
      positionPoint(compass, attr);
      // Only a compass that shows labels is turned with the car, and it takes the 2D bearing even
      // in a 3D pass, for its angle and for its sector alike. In other modes its angle is not
      // written here.
      if (compass->isLabelMode()) {
        compass->setRotateAngle(bearing2D);
        m_marks.showCompassSector(compass, bearing2D);
      }
    }
  }
  if (MapNaviPointOverlayItem* auxB = pointItem(NaviItemIndexAuxB)) {
    positionPoint(auxB, attr);
    rotateItem(auxB, bearing, attr.animate);
  }
  if (MapArcOverlayItem* arc = dynamic_cast<MapArcOverlayItem*>(baseItem(NaviItemIndexArc))) {
    // In the 2D branch the type is m_coordType2D and not attr.coordType, which may describe the 3D
    // fix. Position and type always have to come from the same fix, or the centre would be read in
    // the wrong units.
    if (attr.use3d && m_has3DPosition) {
      arc->setCenter(m_car3D.postion, attr.coordType);
    } else {
      arc->setCenter(m_car2D.postion, m_coordType2D);
    }
  }
  if (navi::kUpdateMask & navi::kItemShine) {
    if (MapNaviPointOverlayItem* shine = pointItem(NaviItemIndexShine)) {
      positionPoint(shine, attr);
      // Shine gets its pitch through the car logo's rule, the same one the cars use, while AuxA
      // below takes the raw pitch of the fix.
      if (attr.use3d) shine->HostValues().setCustomValue(m_carLogo.pitchRule(m_car3D.carPitch));
      shine->setRotateAngle(bearing);
    }
  }
  if (MapNaviPointOverlayItem* auxA = pointItem(NaviItemIndexAuxA)) {
    positionPoint(auxA, attr);
    if (attr.use3d) auxA->HostValues().setCustomValue(m_car3D.carPitch);
    auxA->setRotateAngle(bearing);
  }
  if (navi::kUpdateMask & navi::kItemCars) updateCarOverlay(attr);
  m_tips.placeTips(attr, bearing);
  for (int32_t index : {NaviItemIndexExplore, NaviItemIndexShield}) {
    auto* effect = dynamic_cast<MapNaviEffectOverlayItem*>(baseItem(index));
    if (effect == nullptr) continue;
    // The effects have a 3D setter of their own, so they do not go through positionPoint.
    if (attr.use3d) {
      effect->setPosition3DEffect(m_car3D.postion, attr.coordType);
    } else {
      effect->setPosition(m_car2D.postion, attr.coordType, true);
    }
  }
  m_tips.placeV2x(attr, bearing);
}

void MapNaviOverlayControllerInnerImpl::updateCarOverlay(const NaviRenderAttr& attr) {
  const NaviPositionInfo& car = attr.use3d ? m_car3D : m_car2D;
  const double bearing = car.carBearing;
  // Worked out from the 3D fix in every pass, but written to the items below only in 3D passes. In
  // 2D they keep the value they last had.
  const float pitch = m_carLogo.pitchRule(m_car3D.carPitch);
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexCar)) {
    positionPoint(p, attr);
    if (attr.use3d) {
      p->HostValues().setCustomValue(pitch);
      // In 3D the car keeps its angle.
      rotateItem(p, p->getRotateAngle(), attr.animate);
    } else {
      // In 2D the car turns to the bearing of the fix, smoothly when the fix asks for animation.
      rotateItem(p, m_car2D.carBearing, attr.animate);
    }
  } else {
    NAVI_DETAIL("[this=%p]NaviItemIndexCar NULL", static_cast<void*>(this));
  }
  struct Named {
    int32_t index;
    const char* missing;
  };
  static constexpr Named kFollowers[] = {{NaviItemIndexCarStencil, "NaviItemIndexCarStencil"},
                                         {NaviItemIndexNetCar, "NaviItemIndexNetCar"},
                                         {NaviItemIndexNetCarStencil, "NaviItemIndexNetCarStencil"}};
  // The first car's stencil, the second car and its stencil take the bearing at once, even when
  // the car itself turns with an animation. A missing one is logged and skipped, and the others
  // are still moved.
  for (const Named& n : kFollowers) {
    MapNaviPointOverlayItem* p = pointItem(n.index);
    if (p == nullptr) {
      NAVI_DETAIL("[this=%p]%s NULL", static_cast<void*>(this), n.missing);
      continue;
    }
    positionPoint(p, attr);
    if (attr.use3d) p->HostValues().setCustomValue(pitch);
    p->setRotateAngle(bearing);
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexUserPhoto)) {
    // The photo follows the car's position but its angle is never written here, so it does not
    // turn with the car.
    positionPoint(p, attr);
    if (attr.use3d) p->HostValues().setCustomValue(pitch);
  } else {
    NAVI_DETAIL("[this=%p]NaviItemIndexUserPhoto NULL", static_cast<void*>(this));
  }
  if (MapSkeletonOverlayItem* s = skeletonItem()) {
    float first = 0.0f, second = 0.0f, heading = 0.0f;
    // Read before anything is changed: `heading` is where an animated turn starts, and `second` is
    // written back as it was.
    s->pose().getRotateAngles(first, second, heading);
    if (attr.use3d) {
      const Coord3D<double> copy = m_car3D.postion;
      s->setPosition3D(copy, attr.coordType, true);
    } else {
      s->setPosition(m_car2D.postion, attr.coordType, true);
    }
    // Only for the skeletal logo type does the set aux pitch replace the first angle; otherwise
    // the angle read above is kept.
    if (m_carLogo.type() == navi::kCarLogoTypeSkeleton) first = m_carLogo.auxPitch() + navi::kSkeletonPitchBase;
    // The heading is cleared here because the animation brings it from the saved value to the
    // bearing. Without animation the call further down writes the full bearing in its place.
    s->pose().setRotateAngles(first, second, 0.0f);
    if (attr.animate) {
      InterpolatorDesc curve;
      curve.type = navi::kTurnInterpolator;
      curve.factor = navi::kTurnFactor1;
      curve.tension = navi::kTurnFactor2;
      AnimationParam param;
      AnimationParam::Init(param, navi::kTurnDurationMs, curve, bearing);
      s->setAnimationForce(
          vitrel::MakeSmart<AnimationOverlayAttibuteChange>(param, heading, true, kAttributeChangeDefault));
    } else {
      s->pose().setRotateAngles(first, second, static_cast<float>(bearing));
    }
  } else {
    NAVI_DETAIL("[this=%p]NaviItemIndexSkeleton NULL", static_cast<void*>(this));
  }
  if (MapNaviPointOverlayItem* p = pointItem(NaviItemIndexSearchRadar)) {
    positionPoint(p, attr);
    // Unlike the items above, the search radar gets its value in 2D passes as well, and it is the
    // raw pitch of the last 3D fix.
    p->HostValues().setCustomValue(m_car3D.carPitch);
  } else {
    NAVI_DETAIL("[this=%p]NaviItemIndexSearchRadar NULL", static_cast<void*>(this));
  }
}

void MapNaviOverlayControllerInnerImpl::setNaviPositionInfo(const NaviPositionInfo& info, OverlayCoordType type) {
  // Checked before the lock and before anything is stored, so a bad fix leaves positions, items
  // and the end line as they were.
  if (!IsValidItemPosition(type, info.postion.x, info.postion.y, info.postion.z)) {
    VELD_LOGW(kNaviTag, "[this=%p]err! type:%d pos:(%.6f,%.6f,%.6f)", static_cast<void*>(this), type, info.postion.x,
              info.postion.y, info.postion.z);
    // The last valid position stays: a fix outside the coordinate range
    // (or not finite) would throw every car-layer item off the map.
    return;
  }
  NAVI_LOCKED();
  // `old` refers to m_car2D itself, so the comparison has to be finished before the new fix is
  // assigned.
  const NaviPositionInfo& old = m_car2D;
  bool changed = !(SameFloat(info.postion.x, old.postion.x) && SameFloat(info.postion.y, old.postion.y) &&
                   SameFloat(info.postion.z, old.postion.z) && SameFloat(info.carPitch, old.carPitch));
  if (!changed) changed = !SameFloat(info.carBearing, old.carBearing);
  m_car2D = info;
  m_coordType2D = type;
  if (m_carLogo.type() > 0) m_car2D.postion.z += m_carLogo.zOffset();
  NAVI_DETAIL(
      "[this=%p][navioverlaycontroller]:setNaviPositionInfo lon = %f, lat = %f, z = %f, carBearing = %f, "
      "carPitch = %f",
      static_cast<void*>(this), m_car2D.postion.x, m_car2D.postion.y, m_car2D.postion.z, m_car2D.carBearing,
      m_car2D.carPitch);
  NaviRenderAttr attr;
  attr.use3d = false;
  attr.coordType = type;
  attr.animate = info.animate;
  updatePass(attr);
  // Follows the pass, when the new position is stored and the items have been moved, so the end
  // line is updated for the same fix.
  m_marks.updateEndLine(false, type);
  if (changed) {
    // A new frame is asked for only when the fix differs; the pass itself runs for every valid
    // fix.
    if (IMapView* view = mainView()) view->RequireMapRender(navi::kRenderReasonPosition);
  }
}

void MapNaviOverlayControllerInnerImpl::setNaviPositionInfo3d(const NaviPositionInfo& info, OverlayCoordType type) {
  // One near-unset coordinate is enough to treat the 3D fix as absent. It skips the range check,
  // because its numbers are not used and the 2D fix takes its place.
  const bool unset = NaviNearUnset(info.postion.x) || NaviNearUnset(info.postion.y);
  if (!unset && !IsValidItemPosition(type, info.postion.x, info.postion.y, info.postion.z)) {
    VELD_LOGW(kNaviTag, "[this=%p]err! type:%d pos:(%.6f,%.6f,%.6f)", static_cast<void*>(this), type, info.postion.x,
              info.postion.y, info.postion.z);
    return;
  }
  if (mainView() == nullptr) return;
  NAVI_LOCKED();
  m_coordType3D = type;
  m_car3D = info;
  if (unset) {
    // The 2D fix is taken over together with its coordinate type, bearing and animate flag. Its
    // height already contains the logo offset, so the offset is added only in the other branch.
    // Example: with an offset of 2 and a 2D height stored as 2, adding it again would lift the car
    // to 4.
    m_car3D = m_car2D;
    m_coordType3D = m_coordType2D;
  } else if (m_carLogo.type() > 0) {
    m_car3D.postion.z += m_carLogo.zOffset();
  }
  NAVI_DETAIL(
      "[this=%p][navioverlaycontroller]:setNaviPositionInfo3d lon = %f, lat = %f, z = %f, carBearing = %f, "
      "carPitch = %f, positionInfo.postion.lon = %f, positionInfo.postion.lat = %f",
      static_cast<void*>(this), m_car3D.postion.x, m_car3D.postion.y, m_car3D.postion.z, m_car3D.carBearing,
      m_car3D.carPitch, info.postion.x, info.postion.y);
  // Set before the pass, since the arc takes its 3D centre only when this is true. Nothing in
  // these methods clears it again.
  m_has3DPosition = true;
  NaviRenderAttr attr;
  attr.use3d = true;
  attr.coordType = unset ? m_coordType3D : type;
  // Read from m_car3D and not from `info`, so a fix that fell back to 2D also follows the animate
  // flag of the 2D fix.
  attr.animate = m_car3D.animate;
  updatePass(attr);
  m_marks.updateEndLine(true, attr.coordType);
}

// Returns a copy taken under the lock. The height includes the car logo's offset where one was
// applied, so it can differ from the height the host passed in.
NaviPositionInfo MapNaviOverlayControllerInnerImpl::getPosition2D() const {
  NAVI_LOCKED();
  return m_car2D;
}

NaviPositionInfo MapNaviOverlayControllerInnerImpl::getPosition3D() const {
  NAVI_LOCKED();
  return m_car3D;
}

// ---------------------------------------------------------------------------
// End point and end line

// ---------------------------------------------------------------------------
// Arc

// ---------------------------------------------------------------------------
// Compass labels

// ---------------------------------------------------------------------------
// Driver-assistance tips

// ---------------------------------------------------------------------------
// V2X radar wave

// ---------------------------------------------------------------------------
// Skeletal car

}  // namespace veld
