/*
 * Lets the host create map overlays of four kinds and change them from its own threads. A facade
 * makes the wrappers; a wrapper shares a handle on one overlay, and its setters hand closures to
 * the view's overlay facet, or run them at once for an overlay in no view. Simple getters read the
 * overlay directly, while hit tests and junction data wait for their answer through AskOverlay. A
 * change sent through PostOverlayChange carries the overlay's removal count and is dropped if the
 * overlay left its view meanwhile. Junction wrappers also listen to their overlay and pass
 * read-back images to a host callback.
 */
#include "engine/overlay_facade.h"

#include <math.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/vector_overlay_constants.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/overlay/route_overlay_constants.h"
#include "overlay/route/route_data_check.h"

namespace orvo_app {

namespace {

// (layer priority, sub-priority) by row.
constexpr int32_t kOverlayPriorityLevels[kOverlayPriorityLevelCount][2] = {
    {60, 0},    {60, 10},   {60, 20},   {120, -1},  {60, 40},   {80, 0},    {80, 0},    {80, 10},
    {80, 20},   {120, 0},   {120, 10},  {120, 20},  {1000, 0},  {1000, 1},  {1000, 15}, {1000, 11},
    {1000, 20}, {1000, 21}, {1000, 30}, {1000, 40}, {1000, 50}, {1000, 60},
};

// Sub-priorities of overlays of type 0 are kept 20 above what callers see.
constexpr int32_t kOverlayDefaultTypePriorityOffset = 20;

// Read by the thread that asks for a route name's removal and again by the command that carries it
// out, hence atomic.
std::atomic<EngineViewResolver> g_overlayViewResolver{nullptr};

// Turns a world position into the lon/lat point that items take: x gets the longitude, y the
// latitude, the height is 0. WrappedPixel20ToLonLat gives the latitude first, so y is passed
// before x.
veld::Coord3D<double> OverlayWorldToItemPoint(double x, double y) {
  veld::Coord3D<double> point;
  WrappedPixel20ToLonLat(x, y, &point.y, &point.x);
  point.z = 0.0;
  return point;
}

// The line texture layout of a host region (uA, vA, uB, vB) and repeat
// length.
veld::PolylineTextureLayout LineTextureLayoutOf(const veld::OverlayRegion& region, float repeatLength) {
  veld::PolylineTextureLayout layout;
  layout.uA = region.left;
  layout.vA = region.top;
  layout.uB = region.right;
  layout.vB = region.bottom;
  layout.repeatLength = repeatLength;
  return layout;
}

// The default look of the arrow overlay's first item.
void ApplyDefaultArrowStyle(veld::MapArrow3DOverlayItem* item) {
  // A starting look only: ApplyArrow later sets points, colours, widths, style and arrow values,
  // but makes no call for the texture regions, blend factors, cap styles or animation given here.
  const float endCaps[4] = {0.12f, 0.80f, 0.88f, 1.00f};
  item->setBorderTextureLayout(endCaps);
  item->setArrowRegion({0.12f, 0.75f, 0.88f, 0.00f});
  item->setTextureLayout(LineTextureLayoutOf({0.12f, 0.77f, 0.88f, 0.77f}, 0.0f));
  item->setFillMode(1);
  item->setBlendFactors(1, 17);
  item->setCapStyles(1, 1, 1);
  veld::ArrowAnimation animation;
  animation.period = 60;
  animation.speed = 2.0f;
  item->setArrowAnimation(animation);
  item->setTextureIndex(0);
  item->setItemFlag(3, 1);
  item->setArrowAlpha(255.0);
  item->setOffset(0, 0, 0);
  item->setDepthMode(0);
  item->setArrowStyle(1);
  item->setBodyRegion({0.35f, 0.625f, 0.65f, 0.82f});
  item->setTailRegion({0.10f, 0.625f, 0.90f, 0.10f});
  item->setHeadRegion({0.35f, 0.625f, 0.65f, 0.625f}, 0.001f, 0);
}

}  // namespace

// Reads one row of the priority table. Either output may be null; an index outside the table
// answers false and leaves both outputs untouched. Index 7, for example, gives layer 80 and
// sub-priority 10.
bool GetOverlayPriorityLevel(int32_t index, int32_t* layer, int32_t* subPriority) {
  if (index < 0 || index >= kOverlayPriorityLevelCount) return false;
  if (layer) *layer = kOverlayPriorityLevels[index][0];
  if (subPriority) *subPriority = kOverlayPriorityLevels[index][1];
  return true;
}

// The table row in which a new overlay of this kind starts: (80, 10) for a polyline, (1000, 50)
// for a junction, (1000, 0) for a route. An unknown kind gives -1, which GetOverlayPriorityLevel
// refuses, so setOverlayPriorityOnly then changes nothing.
int32_t DefaultOverlayPriorityIndex(int32_t kind, int32_t mapMode) {
  switch (kind) {
    case kOverlayKindPolyline:
      return 7;
    case kOverlayKindTurnArrow:
      // In map modes 3, 6 and 12 the arrow gets row 4, (60, 40), with a layer number under the
      // polyline's 80; in other modes it gets row 9, (120, 0), with one over it.
      return (mapMode == 3 || mapMode == 6 || mapMode == 12) ? 4 : 9;
    case kOverlayKindVectorJunction:
      return 20;
    case kOverlayKindRoute:
      return 12;
    default:
      return -1;
  }
}

// Inverse spherical Web Mercator over a world 2^28 units wide, with its origin in the north-west
// corner, x growing east and y growing south. The centre, x = y = 134217728, comes out as
// longitude and latitude of about 0. Either output may be null.
void WrappedPixel20ToLonLat(double x, double y, double* latitude, double* longitude) {
  constexpr double kWorldSize = 268435456.0;  // 2^28
  constexpr double kMetresPerUnit = 0.14929106831550598;
  constexpr double kHalfCircumference = 20037508.0;
  constexpr double kEarthRadius = 6378137.0;
  constexpr double kDegreesPerRadian = 57.29577951308232;
  // Brings a position beyond the east edge back into the first world: x = 268435456 + 100 is read
  // as 100.
  const double wx = fmod(x, kWorldSize);
  const double wy = fmod(y, kWorldSize);
  const double lon = (wx * kMetresPerUnit - kHalfCircumference) / kEarthRadius * kDegreesPerRadian;
  // With m the metres north of the equator and R the radius, c is exp(2m / R), and (c - 1) / (c +
  // 1) is tanh(m / R), the sine of the latitude. At y = 0, c is about 535.5 and the latitude about
  // 85.05 degrees.
  const double c = exp(2.0 * (kHalfCircumference - wy * kMetresPerUnit) / kEarthRadius);
  const double lat = asin((c - 1.0) / (c + 1.0)) * kDegreesPerRadian;
  if (latitude) *latitude = lat;
  if (longitude) *longitude = lon;
}

// Null takes the resolver away: removeRouteName then posts nothing, and a removal already queued
// finds no resolver and does nothing.
void SetEngineViewResolver(EngineViewResolver resolver) { g_overlayViewResolver.store(resolver); }

// Runs a query on the overlay in turn with its view's changes and waits for it, so the query may
// capture the caller's locals by reference. False means that it did not run: an empty handle or
// query, or an overlay removed from its view before the query's turn. An overlay without a view or
// facet is asked at once on the calling thread.
bool AskOverlay(const veld::MapOverlayWrap& overlay, const std::function<void(veld::MapBaseOverlay*)>& query) {
  veld::MapBaseOverlay* impl = veld::OverlayImpl(overlay);
  if (impl == nullptr || !query) return false;
  veld::IMapView* view = impl->getMapView();
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> held =
      view != nullptr ? veld::GetMapOverlaysOperator(view) : vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>();
  if (!held) {
    query(impl);
    return true;
  }
  // The query runs before ask returns (or never, with the queue): the
  // references it takes stay valid while it can run. The facet is held
  // through the wait, so the queue lives until its stop runs the query.
  // A caller holding the overlays mutex runs it at once (RunOverlaysChange).
  const uint32_t removals = impl->Attributes().getViewRemovals();
  bool ran = false;
  veld::RunOverlaysChange(*held, [&] {
    // The target is taken from the handle again. A different removal count means that the overlay
    // has left the view it was asked in, even if it was added again since, so the answer stays
    // "not run".
    veld::MapBaseOverlay* target = veld::OverlayImpl(overlay);
    if (target == nullptr || target->Attributes().getViewRemovals() != removals) return;
    query(target);
    ran = true;
  });
  return ran;
}

// Hands a change to the view's queue. The result is no success flag: false also stands for a
// change that was applied at once because the overlay has no view or facet. Callers in this file
// that report success therefore ignore it.
bool PostOverlayChange(const veld::MapOverlayWrap& overlay, std::function<void(veld::MapBaseOverlay*)> change) {
  veld::MapBaseOverlay* impl = veld::OverlayImpl(overlay);
  if (impl == nullptr || !change) return false;
  veld::IMapView* view = impl->getMapView();
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> held =
      view != nullptr ? veld::GetMapOverlaysOperator(view) : vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>();
  if (!held) {
    change(impl);
    return false;
  }
  // The command keeps the overlay by its counted handle, and the facet by
  // address (its queue is part of it, so no command outlives it). A removal
  // of the overlay between the post and the command drops the change. A
  // caller holding the overlays mutex applies it at once where no other
  // thread drives the frames (SubmitOverlaysChange): the queue's lock comes
  // before that mutex.
  veld::CMapOverlaysOperatorImpl* facet = held.Get();
  const uint32_t removals = impl->Attributes().getViewRemovals();
  return veld::SubmitOverlaysChange(*facet, [overlay, removals, change = std::move(change)] {
    veld::MapBaseOverlay* target = veld::OverlayImpl(overlay);
    if (target != nullptr && target->Attributes().getViewRemovals() == removals) change(target);
  });
}

// The list moves into the command, which holds the item handles until it has run. An empty list
// posts nothing.
bool PostItemsAdd(const veld::MapOverlayWrap& overlay, std::vector<veld::MapOverlayItemWrap> items) {
  if (items.empty()) return false;
  return PostOverlayChange(overlay, [items = std::move(items)](veld::MapBaseOverlay* o) { o->addItem(items); });
}

// Only a negative index can be refused here. Changes queued earlier may alter the number of items,
// so the upper end is left to removeItemAt when the command runs.
bool PostItemRemoveAt(const veld::MapOverlayWrap& overlay, int32_t index) {
  if (index < 0) return false;
  return PostOverlayChange(overlay, [index](veld::MapBaseOverlay* o) { o->removeItemAt(index); });
}

// Names the item by its handle, so the command still means the same item when changes queued
// before it shift the indexes.
bool PostItemRemove(const veld::MapOverlayWrap& overlay, const veld::MapOverlayItemWrap& item) {
  if (!item) return false;
  return PostOverlayChange(overlay, [item](veld::MapBaseOverlay* o) { o->removeItem(item); });
}

bool PostItemChange(const veld::MapOverlayWrap& overlay, const veld::MapOverlayItemWrap& item,
                    std::function<void(veld::MapBaseOverlayItem*)> change) {
  if (!item || !change) return false;
  return PostOverlayChange(overlay, [item, change = std::move(change)](veld::MapBaseOverlay* o) {
    veld::MapBaseOverlayItem* impl = veld::ItemImpl(item);
    // The item may have been removed or given to another overlay since the post: the change
    // applies only while this overlay is its owner.
    if (impl != nullptr && impl->getOwnerUnlocked() == o) change(impl);
  });
}

// Degrees to whole thousandths of an arc second, clamped to int32. 116.5 becomes 419400000 and 180
// becomes 648000000; the clamp is reached only from about 596.5 degrees, so no real coordinate
// meets it.
int32_t RouteDegreesToInt(double degrees) {
  constexpr double kUnitsPerDegree = 3600000.0;
  const double value = degrees * kUnitsPerDegree;
  // NaN compares false with both limits below, so without this test it would reach the cast, whose
  // result is undefined for it.
  if (!(value == value)) return 0;  // NaN
  if (value >= 2147483647.0) return 2147483647;
  // Written as a difference because 2147483648 does not fit an int.
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);  // truncates toward zero
}

// ---------------------------------------------------------------------------
// OverlayHandle

OverlayHandle::OverlayHandle(veld::MapOverlayWrap overlay) : m_overlay(std::move(overlay)) {}

OverlayHandle::~OverlayHandle() {}

// The cast has no run-time check, so the type code decides. A type may join this list only if its
// class derives from MapNaviOverlay; any other type, and an empty handle, gives null.
veld::MapNaviOverlay* OverlayHandle::navi() const {
  veld::MapBaseOverlay* o = overlay();
  if (o == nullptr) return nullptr;
  switch (o->getType()) {
    case veld::kMapOverlayTypePolyline:
    case veld::kMapOverlayTypeArrow:
    case veld::kMapOverlayTypeVectorJunction:
    case veld::kMapOverlayTypeRoute:
      return static_cast<veld::MapNaviOverlay*>(o);
    default:
      return nullptr;
  }
}

namespace {

// Re-sorts the overlays of the overlay's view (nothing without a view).
void SortOverlaysOfView(veld::MapBaseOverlay* overlay) {
  veld::IMapView* view = overlay ? overlay->getMapView() : nullptr;
  if (view == nullptr) return;
  // Called from inside posted changes, so it sorts directly instead of posting another command.
  if (auto facet = veld::GetMapOverlaysOperator(view)) facet->sortOverlays();
}

}  // namespace

// 19 is the answer without an overlay; OverlayWrapper gives the same without a handle.
int32_t OverlayHandle::getType() const { return overlay() ? overlay()->getType() : 19; }

// Three cases: -1 without an overlay, 0 for a type that navi() does not take, otherwise the stored
// sub-type.
int32_t OverlayHandle::getSubType() const {
  if (!overlay()) return -1;
  veld::MapNaviOverlay* n = navi();
  return n ? n->Attributes().getSubType() : 0;
}

// Unlike PostItemRemoveAt, this passes a negative index on to removeItemAt.
void OverlayHandle::removeItem(int32_t index) {
  PostOverlayChange(m_overlay, [index](veld::MapBaseOverlay* o) { o->removeItemAt(index); });
}

void OverlayHandle::removeAll() {
  PostOverlayChange(m_overlay, [](veld::MapBaseOverlay* o) { o->clearAll(); });
}

// The count at this moment: adds and removals still in the queue are not in it. -1 tells a missing
// overlay from an empty one.
int32_t OverlayHandle::getCount() const { return overlay() ? overlay()->getItemCount() : -1; }

void OverlayHandle::setVisible(bool visible) {
  PostOverlayChange(m_overlay, [visible](veld::MapBaseOverlay* o) { o->setVisible(visible); });
}

// Read straight from the overlay, so it can still give the old value while a setVisible waits in
// the queue. A missing overlay reads as hidden.
bool OverlayHandle::isVisible() const { return overlay() && overlay()->isVisible(); }

void OverlayHandle::setClickable(bool clickable) {
  PostOverlayChange(m_overlay, [clickable](veld::MapBaseOverlay* o) { o->Attributes().setClickable(clickable); });
}

bool OverlayHandle::isClickable() const { return overlay() && overlay()->Attributes().isClickable(); }

// Only true has an effect: it moves the overlay to the kOverlayOnTopLevel row and re-sorts the
// view. False does not bring the earlier priority back; setOverlayPriorityOnly has to set it
// again.
void OverlayHandle::setOverlayOnTop(bool onTop) {
  if (!overlay() || !onTop) return;
  PostOverlayChange(m_overlay, [](veld::MapBaseOverlay* o) {
    int32_t layer = 0, sub = 0;
    GetOverlayPriorityLevel(kOverlayOnTopLevel, &layer, &sub);
    o->Attributes().setOverlayPriority(layer, sub);
    SortOverlaysOfView(o);
  });
}

// The two display limits are set by separate commands and are not compared with each other here.
void OverlayHandle::setMinDisplayLevel(double level) {
  PostOverlayChange(m_overlay, [level](veld::MapBaseOverlay* o) { o->Attributes().setMinDisplayLevel(level); });
}

void OverlayHandle::setMaxDisplayLevel(double level) {
  PostOverlayChange(m_overlay, [level](veld::MapBaseOverlay* o) { o->Attributes().setMaxDisplayLevel(level); });
}

// Sets the sub-priority without naming a layer, then re-sorts. For an overlay of the default type
// 5 is stored as 25, and getOverlayPriority takes the 20 off again; other types store the value as
// given.
void OverlayHandle::setOverlayPriority(int32_t value) {
  PostOverlayChange(m_overlay, [value](veld::MapBaseOverlay* o) {
    const int32_t sub =
        o->getType() == veld::kMapOverlayTypeDefault ? value + kOverlayDefaultTypePriorityOffset : value;
    o->Attributes().setSubPriority(sub);
    SortOverlaysOfView(o);
  });
}

// Takes a row of the priority table, not a priority value: 9 means layer 120, sub-priority 0. The
// row is looked up before posting, so a bad index posts nothing. Unlike setOverlayOnTop it asks
// for no re-sort; sortAllGLOverlay does that.
void OverlayHandle::setOverlayPriorityOnly(int32_t index) {
  int32_t layer = 0, sub = 0;
  if (!overlay() || !GetOverlayPriorityLevel(index, &layer, &sub)) return;
  PostOverlayChange(m_overlay,
                    [layer, sub](veld::MapBaseOverlay* o) { o->Attributes().setOverlayPriority(layer, sub); });
}

// Answers the sub-priority without its layer. -1 stands for a missing overlay but is also a real
// value, as in table row 3, (120, -1), so it does not prove that the overlay is missing.
int32_t OverlayHandle::getOverlayPriority() const {
  if (!overlay()) return -1;
  int32_t layer = 0, sub = 0;
  overlay()->Attributes().getOverlayPriority(layer, sub);
  if (overlay()->getType() == veld::kMapOverlayTypeDefault) sub -= kOverlayDefaultTypePriorityOffset;
  return sub;
}

// Uses the same slot in which createArrowOverlay stores the overlay's own address, so a call
// replaces that value.
void OverlayHandle::setUserValue(uint64_t value) {
  PostOverlayChange(m_overlay, [value](veld::MapBaseOverlay* o) { o->Attributes().setSecondaryValue(value); });
}

// ---------------------------------------------------------------------------
// OverlayWrapper

int32_t OverlayWrapper::getType() const { return m_handle ? m_handle->getType() : 19; }
// The wrapper calls forward to the handle and treat a missing handle as the handle treats a
// missing overlay: -1 for sub-type, count and priority, false for the flags, and setters that do
// nothing.
int32_t OverlayWrapper::getSubType() const { return m_handle ? m_handle->getSubType() : -1; }
void OverlayWrapper::removeItem(int32_t index) {
  if (m_handle) m_handle->removeItem(index);
}
void OverlayWrapper::removeAll() {
  if (m_handle) m_handle->removeAll();
}
int32_t OverlayWrapper::getCount() const { return m_handle ? m_handle->getCount() : -1; }
void OverlayWrapper::setVisible(bool visible) {
  if (m_handle) m_handle->setVisible(visible);
}
bool OverlayWrapper::isVisible() const { return m_handle && m_handle->isVisible(); }
void OverlayWrapper::setClickable(bool clickable) {
  if (m_handle) m_handle->setClickable(clickable);
}
bool OverlayWrapper::isClickable() const { return m_handle && m_handle->isClickable(); }
void OverlayWrapper::setOverlayOnTop(bool onTop) {
  if (m_handle) m_handle->setOverlayOnTop(onTop);
}
void OverlayWrapper::setMinDisplayLevel(double level) {
  if (m_handle) m_handle->setMinDisplayLevel(level);
}
void OverlayWrapper::setMaxDisplayLevel(double level) {
  if (m_handle) m_handle->setMaxDisplayLevel(level);
}
void OverlayWrapper::setOverlayPriority(int32_t value) {
  if (m_handle) m_handle->setOverlayPriority(value);
}
void OverlayWrapper::setOverlayPriorityOnly(int32_t index) {
  if (m_handle) m_handle->setOverlayPriorityOnly(index);
}
int32_t OverlayWrapper::getOverlayPriority() const { return m_handle ? m_handle->getOverlayPriority() : -1; }
void OverlayWrapper::setUserValue(uint64_t value) {
  if (m_handle) m_handle->setUserValue(value);
}

// The gate in front of the unchecked casts in the derived wrappers: null without a handle, without
// an overlay, or when the overlay is of another type.
veld::MapBaseOverlay* OverlayWrapper::overlayOfType(int32_t type) const {
  veld::MapBaseOverlay* overlay = m_handle ? m_handle->overlay() : nullptr;
  return (overlay && overlay->getType() == type) ? overlay : nullptr;
}

// ---------------------------------------------------------------------------
// Polyline

namespace {

// The first item of `overlay` when its type has `typeBit`, else null.
veld::MapBaseOverlayItem* FirstItemOfType(veld::MapBaseOverlay* overlay, uint64_t typeBit) {
  if (overlay == nullptr || overlay->getItemCount() == 0) return nullptr;
  veld::MapOverlayItemWrap first = overlay->getItemAt(0);
  if (!first || (first->getItemType() & typeBit) == 0) return nullptr;
  // The item handle ends with this function, so the pointer is good only while the overlay keeps
  // the item: use it within the same command and do not store it.
  return first->getImpl();
}

// The polyline options on the overlay's first item (the logic thread, or
// the caller's for an overlay in no view).
void ApplyPolyline(veld::MapBaseOverlay* overlay, const PolylineOptions& options) {
  auto* item =
      static_cast<veld::MapPolyline3DColorOverlayItem*>(FirstItemOfType(overlay, veld::kMapOverlayItemTypePolyline));
  // The item is looked up again here because changes queued earlier may have removed or replaced
  // the one that setPolyline saw.
  if (item == nullptr) return;
  overlay->setVisible(options.visible != 0);
  item->setColors(options.firstColor, options.secondColor);
  // The casts drop any fraction: a width of 7.9 is set as 7.
  item->setWidths(static_cast<int32_t>(options.firstWidth), static_cast<int32_t>(options.secondWidth));
  item->setTextureLayout(LineTextureLayoutOf(options.lineRegion, options.lineValue));
  const float endCaps[4] = {options.secondRegion.left, options.secondRegion.top, options.secondRegion.right,
                            options.secondRegion.bottom};
  item->setBorderTextureLayout(endCaps);

  std::vector<veld::Coord3D<double>> points;
  points.reserve(options.points.size());
  for (const auto& p : options.points) points.push_back(OverlayWorldToItemPoint(p.x, p.y));
  const int32_t pointCount = static_cast<int32_t>(points.size());
  // Points, colours and the colour flag are each set twice, for the flat line and for the 3D line.
  // A change to one call needs the same change in its twin, or the two lines differ.
  item->setPoints(points.data(), pointCount, veld::kOverlayCoordLonLat);
  item->setPoints3D(points.data(), pointCount, veld::kOverlayCoordLonLat);

  // One count serves both colour arrays, which is why setPolyline refuses fewer side colours than
  // colours.
  const int32_t colorCount = static_cast<int32_t>(options.colors.size());
  item->setColors(options.colors.data(), options.sideColors.data(), colorCount);
  item->setColors3D(options.colors.data(), options.sideColors.data(), colorCount);

  veld::OverlayItemStyle style;
  style.first = options.styleValues[0];
  style.second = options.styleValues[1];
  item->setStyle(style);
  item->setItemFlag(1, options.itemFlag1);
  // Continues after flag 1: itemFlags[0] goes to flag 2 and itemFlags[3] to flag 5.
  for (int32_t i = 0; i < 4; ++i) item->setItemFlag(i + 2, options.itemFlags[i]);
  item->setColorFlag2D(options.colorFlag);
  item->setColorFlag3D(options.colorFlag);
}

// The arrow options on the overlay's first item (as ApplyPolyline).
void ApplyArrow(veld::MapBaseOverlay* overlay, const ArrowOptions& options) {
  auto* item = static_cast<veld::MapArrow3DOverlayItem*>(FirstItemOfType(overlay, veld::kMapOverlayItemTypeArrow));
  if (item == nullptr) return;
  overlay->setVisible(options.visible != 0);
  // The values are x, y pairs and an arrow needs two points, so with fewer than 4 values the item
  // keeps its old points while the other options still apply. Six values make three points.
  if (options.points.size() > 3) {
    std::vector<veld::Coord3D<double>> points;
    points.reserve(options.points.size() / 2);
    for (size_t i = 0; i + 1 < options.points.size(); i += 2)
      points.push_back(OverlayWorldToItemPoint(options.points[i], options.points[i + 1]));
    item->setPoints(points.data(), static_cast<int32_t>(points.size()), veld::kOverlayCoordLonLat);
  }
  item->setColors(options.firstColor, options.secondColor);
  // The first width is twice the second, each cut to a whole number: a width of 10.5 gives 21 and
  // 10.
  item->setWidths(static_cast<int32_t>(2.0f * options.width), static_cast<int32_t>(options.width));
  veld::OverlayItemStyle style;
  style.first = options.styleValues[0];
  style.second = options.styleValues[1];
  item->setStyle(style);
  item->setArrowValue(options.arrowValue);
  int32_t firstColor = 0, secondColor = 0;
  // Read back from the item, so the arrow gets the colours that the item holds after setColors.
  item->getColors(firstColor, secondColor);
  item->setArrowColors(firstColor, secondColor, options.thirdArrowValue);
}

}  // namespace

// True means that the options were accepted and handed on, not that the line has changed yet. The
// command carries its own copy, so the caller may drop the options on return.
bool PolylineOverlayWrapper::setPolyline(const PolylineOptions& options) {
  veld::MapBaseOverlay* overlay = overlayOfType(veld::kMapOverlayTypePolyline);
  // A matching first item also proves that the handle and its overlay exist, so handle() can be
  // followed below without another test.
  if (FirstItemOfType(overlay, veld::kMapOverlayItemTypePolyline) == nullptr) return false;
  // Each colour needs its side colour.
  if (options.sideColors.size() < options.colors.size()) return false;
  PostOverlayChange(handle()->wrap(), [options](veld::MapBaseOverlay* o) { ApplyPolyline(o, options); });
  return true;
}

// ---------------------------------------------------------------------------
// Arrow

bool ArrowOverlayWrapper::setArrow(const ArrowOptions& options) {
  veld::MapBaseOverlay* overlay = overlayOfType(veld::kMapOverlayTypeArrow);
  if (FirstItemOfType(overlay, veld::kMapOverlayItemTypeArrow) == nullptr) return false;
  // Points come as x, y pairs.
  if (options.points.size() % 2 != 0) return false;
  // As in setPolyline the command owns a copy of the options, and ApplyArrow looks the item up
  // again when it runs.
  PostOverlayChange(handle()->wrap(), [options](veld::MapBaseOverlay* o) { ApplyArrow(o, options); });
  return true;
}

// ---------------------------------------------------------------------------
// Route

veld::MapRouteOverlay* RouteOverlayWrapper::route() const {
  // Callers here use the result only as a test; the change itself gets the overlay from the
  // command that runs it.
  return static_cast<veld::MapRouteOverlay*>(overlayOfType(veld::kMapOverlayTypeRoute));
}

namespace {

// A host change of the route overlay behind `handle` (nothing without one).
void PostRouteChange(const OverlayHandle* handle, std::function<void(veld::MapRouteOverlay*)> change) {
  // This type test serves the command too, which casts without asking again.
  veld::MapBaseOverlay* overlay = handle != nullptr ? handle->overlay() : nullptr;
  if (overlay == nullptr || overlay->getType() != veld::kMapOverlayTypeRoute) return;
  PostOverlayChange(handle->wrap(), [change = std::move(change)](veld::MapBaseOverlay* o) {
    change(static_cast<veld::MapRouteOverlay*>(o));
  });
}

// Whether a route add with `paramNum` looks may be taken; the refusal is
// logged with its reason.
bool RouteLooksTaken(const void* owner, const void* looks, int32_t paramNum) {
  veld::route_data::RouteFault fault;
  // Null looks and a count of 0 or less share one message that gives the count, so null looks with
  // a count of 5 are logged as "no looks (5 given)".
  if (looks == nullptr || paramNum <= 0) {
    fault.Set("no looks (%d given)", paramNum);
  } else if (paramNum > veld::kRouteMaxParamNum) {
    fault.Set("%d looks, at most %d", paramNum, veld::kRouteMaxParamNum);
  } else {
    return true;
  }
  veld::route_data::LogRefusal(owner, fault);
  return false;
}

}  // namespace

// `params` must hold paramNum looks and `data` size bytes. Both are copied before the call
// returns, so the caller may free them then. False leaves the route as it was.
bool RouteOverlayWrapper::addRouteItem(veld::MapRouteScene scene, const veld::RouteOverlayParam* params,
                                       int32_t paramNum, int32_t select, const uint8_t* data, uint32_t size,
                                       const uint32_t* passedColors, uint8_t bufType) {
  // What the route refuses is refused here, on the caller's thread, before
  // anything is copied: the looks, and the buffer through the parser the
  // route overlay uses (its refusal logs the reason); the route's own parse
  // on the logic thread then takes the same bytes.
  if (route() == nullptr || !RouteLooksTaken(this, params, paramNum)) return false;
  std::unique_ptr<veld::CMapRouteOverLayParser> check;
  if (!veld::createRouteParser(check, data, size, bufType, 0.0f, 0.0f)) return false;
  // The command keeps copies of what the pointers show.
  std::vector<veld::RouteOverlayParam> looks(params, params + paramNum);
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<uint32_t> passed;
  // The pointer carries no length: the caller gives kRoutePassedColorCount values, or null for
  // none. Null is kept as an empty vector and turns back into null when the command runs.
  if (passedColors != nullptr) passed.assign(passedColors, passedColors + kRoutePassedColorCount);
  PostRouteChange(handle(), [scene, looks = std::move(looks), select, bytes = std::move(bytes),
                             passed = std::move(passed), bufType](veld::MapRouteOverlay* r) {
    r->addRouteItem(scene, looks.data(), static_cast<int32_t>(looks.size()), select, bytes.data(),
                    static_cast<uint32_t>(bytes.size()), passed.empty() ? nullptr : passed.data(), bufType, nullptr);
  });
  return true;
}

// The index becomes unsigned on its way to the route, so -1 arrives as 4294967295. This and the
// other posted route setters do nothing when the wrapper holds no route overlay.
void RouteOverlayWrapper::setCar2DPosition(int32_t index, float value) {
  PostRouteChange(
      handle(), [index, value](veld::MapRouteOverlay* r) { r->setCar2DPosition(static_cast<uint32_t>(index), value); });
}
void RouteOverlayWrapper::setCar3DPosition(int32_t index, float value) {
  PostRouteChange(
      handle(), [index, value](veld::MapRouteOverlay* r) { r->setCar3DPosition(static_cast<uint32_t>(index), value); });
}
void RouteOverlayWrapper::addRouteName() {
  PostRouteChange(handle(), [](veld::MapRouteOverlay* r) { r->addRouteName(); });
}
void RouteOverlayWrapper::removeRouteName(int32_t engineId) {
  if (!route() || !g_overlayViewResolver.load()) return;
  // The view is looked up when the command runs: the engine's view entry
  // may have gone by then.
  PostRouteChange(handle(), [engineId](veld::MapRouteOverlay* r) {
    // Loaded once into a local, so the null test and the call use the same resolver even if
    // SetEngineViewResolver runs between them.
    EngineViewResolver resolver = g_overlayViewResolver.load();
    veld::CMapView* view = resolver != nullptr ? resolver(engineId) : nullptr;
    if (view) r->removeRouteName(view);
  });
}
void RouteOverlayWrapper::setLineWidthScale(float scale) {
  PostRouteChange(handle(), [scale](veld::MapRouteOverlay* r) { r->setLineWidthScale(scale); });
}
void RouteOverlayWrapper::setLine2DWidth(int32_t first, int32_t second) {
  PostRouteChange(handle(), [first, second](veld::MapRouteOverlay* r) { r->setLine2DWidth(first, second); });
}
void RouteOverlayWrapper::setShowArrow(bool show) {
  PostRouteChange(handle(), [show](veld::MapRouteOverlay* r) { r->setShowArrow(show); });
}
void RouteOverlayWrapper::setArrow3DTexture(int32_t texture) {
  PostRouteChange(handle(), [texture](veld::MapRouteOverlay* r) { r->setArrow3DTexture(texture); });
}
void RouteOverlayWrapper::setRouteItemParam(const veld::RouteOverlayParam& param) {
  PostRouteChange(handle(), [param](veld::MapRouteOverlay* r) { r->setRouteItemParam(param); });
}
void RouteOverlayWrapper::setHighlightType(int32_t type) {
  PostRouteChange(handle(), [type](veld::MapRouteOverlay* r) { r->setHighlightType(type); });
}
void RouteOverlayWrapper::setSelectStatus(bool selected) {
  PostRouteChange(handle(), [selected](veld::MapRouteOverlay* r) { r->setSelectStatus(selected); });
}
void RouteOverlayWrapper::setArrowFlow(bool flow) {
  PostRouteChange(handle(), [flow](veld::MapRouteOverlay* r) { r->setArrowFlow(flow); });
}

// Turns the host's record into the look that the route overlay takes. Some values land in fields
// with other names: the point switch in reserved0, the clickable switch in coverExtra, the line
// width type in reserved2. Keep these pairs together when either record changes.
veld::RouteOverlayParam RouteOverlayWrapper::RouteOverlayParamOf(const GLRoutePropertyRecord& property) {
  veld::RouteOverlayParam look;
  look.lineExtract = property.switches[kRouteSwitchLineExtract];
  look.useColor = property.switches[kRouteSwitchUseColor];
  look.reserved0 = property.switches[kRouteSwitchUsePoint];
  look.useCap = property.switches[kRouteSwitchUseCap];
  look.canBeCovered = property.switches[kRouteSwitchCanCovered];
  look.showArrow = property.switches[kRouteSwitchShowArrow];
  look.needColorGradient = property.switches[kRouteSwitchColorGradient];
  look.coverExtra = property.switches[kRouteSwitchClickable];
  look.lineWidth = property.lineWidth;
  look.borderLineWidth = property.borderLineWidth;
  look.fillMarker = property.fillMarker;
  look.simple3DFillMarker = property.simple3DFillMarker;
  look.borderMarker = property.borderMarker;
  // The casts keep the 32 bits of a colour: a signed -65536 becomes 0xFFFF0000.
  look.fillColor = static_cast<uint32_t>(property.fillColor);
  look.borderColor = static_cast<uint32_t>(property.borderColor);
  look.selectFillColor = static_cast<uint32_t>(property.selectFillColor);
  look.unSelectFillColor = static_cast<uint32_t>(property.unSelectFillColor);
  look.selectBorderColor = static_cast<uint32_t>(property.selectBorderColor);
  look.unSelectBorderColor = static_cast<uint32_t>(property.unSelectBorderColor);
  look.reserved1[0] = property.reserved[0];
  look.reserved1[1] = property.reserved[1];
  look.routeTexture = property.mapRouteTexture;
  look.lineTextureInfo = {property.x1, property.y1, property.x2, property.y2, property.textureLen, false};
  look.lineSimple3DTextureInfo = {property.simple3DX1, property.simple3DY1,         property.simple3DX2,
                                  property.simple3DY2, property.simple3DTextureLen, false};
  look.lineCapTextureInfo = {property.capX1, property.capY1, property.capX2, property.capY2};
  look.reserved2 = property.lineWidthType;
  look.borderTextureName = property.lineBorderQuery;
  look.fillTextureName = property.lineFillQuery;
  return look;
}

// Copies the lists in the host's order. Traffic states, road names and colour entries refer to
// points by index, so dropping or moving a point here would shift what they describe.
veld::MapRouteOverlayData RouteOverlayWrapper::RouteDataOf(const GLRouteOverlayDataRecord& data) {
  veld::MapRouteOverlayData out;
  out.checkFlag = static_cast<uint32_t>(data.checkFlag);
  out.routeType = data.routeType;
  out.updateType = 0;
  for (const GLRoutePoint2D& p : data.points2D) out.point2DVector.push_back({p.longitude, p.latitude});
  for (const GLRouteTrafficState& t : data.trafficStates)
    out.trafficStateVector.push_back({t.state, t.point2DIndex, t.point3DIndex, t.point3DCount});
  for (const GLRouteRoadName& r : data.roadNames) {
    veld::MapRouteOverlayRoadName name;
    name.name = r.name;
    name.point2DIndex = r.point2DIndex;
    name.point2DSize = r.point2DSize;
    name.point3DIndex = r.point3DIndex;
    name.point3DSize = r.point3DSize;
    name.roadLength = r.roadLength;
    name.roadClass = r.roadClass;
    out.roadNameVector.push_back(std::move(name));
  }
  out.point2DFlagVector = data.points2DFlags;
  for (const GLRoutePoint3D& p : data.points3D) out.point3DVector.push_back({p.longitude, p.latitude, p.altitude});
  out.point3DFlagVector = data.points3DFlags;
  for (const GLRouteColorIndex& c : data.colorIndexes)
    out.colorIndexVector.push_back({c.nColor, c.point2DIndex, c.point3DIndex, c.point3DCount});
  return out;
}

bool RouteOverlayWrapper::addRouteItem(int32_t sceneIndex, const GLRoutePropertyRecord* properties, int32_t count,
                                       int32_t value, const GLRouteOverlayDataRecord& data, const int32_t* buffer,
                                       int32_t bufferLength, uint8_t /*dataKind*/, uint8_t /*flag*/) {
  veld::MapRouteOverlay* overlay = route();
  // A negative count, or null properties with a count above 0, is refused before anything is kept,
  // so keptRoute goes on giving the earlier route. A count of 0 passes here and is refused further
  // down, after its copy has been kept.
  if (!overlay || count < 0 || (count > 0 && !properties)) {
    // Null looks are passed so that the call always takes the refusing branch and logs the count.
    if (overlay != nullptr) RouteLooksTaken(this, nullptr, count);
    return false;
  }
  // Filled completely before m_kept points to it and not changed afterwards, so a reader that got
  // it from keptRoute needs no lock while using it.
  auto kept = std::make_shared<KeptRoute>();
  kept->data = data;
  if (count > 0) kept->properties.assign(properties, properties + count);
  if (buffer && bufferLength > 0) kept->buffer.assign(buffer, buffer + bufferLength);
  std::vector<veld::RouteOverlayParam> looks;
  looks.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) looks.push_back(RouteOverlayParamOf(properties[i]));
  // Starts as zeros, so a short or missing buffer leaves the remaining colours 0. Unlike the byte
  // form of this call, the array is handed on in every case.
  std::array<uint32_t, kRoutePassedColorCount> passed{};
  for (int32_t i = 0; i < kRoutePassedColorCount && i < static_cast<int32_t>(kept->buffer.size()); ++i)
    passed[i] = static_cast<uint32_t>(kept->buffer[static_cast<size_t>(i)]);
  veld::MapRouteOverlayData record = RouteDataOf(data);
  // The kept copy and the command leave in one order: two host adds reach
  // the route in the order their copies were kept.
  std::lock_guard<std::mutex> adding(m_addMutex);
  {
    // This lock covers the pointer alone, so keptRoute does not have to wait for the parsing and
    // posting done under m_addMutex.
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_kept = kept;
  }
  // The looks and the record are checked on the caller's thread, the
  // record by the parser the route overlay uses (a refusal logs its
  // reason); a refused route is kept as handed over and goes no further.
  std::unique_ptr<veld::CMapRouteOverLayParser> check;
  if (!RouteLooksTaken(this, properties, count) || !veld::createRouteParser(check, record, 0.0f, 0.0f)) return false;
  PostRouteChange(handle(), [sceneIndex, looks = std::move(looks), value, record = std::move(record),
                             passed](veld::MapRouteOverlay* r) {
    r->addRouteItem(sceneIndex, looks.data(), static_cast<int32_t>(looks.size()), value, record, passed.data(),
                    nullptr);
    // Walks all items of the overlay, those of earlier adds included, and gives the ranged line
    // items display levels 3 to 20.
    for (int32_t i = 0; i < r->getItemCount(); ++i) {
      veld::MapOverlayItemWrap item = r->getItemAt(i);
      if (!item) break;
      // Only line items carry the capability words.
      const uint64_t lineBits = veld::kMapOverlayItemTypePolyline | veld::kMapOverlayItemTypeArrow;
      if ((item->getItemType() & lineBits) == 0) continue;
      // The type bits tell a line item but not whether it offers this interface, hence the checked
      // cast; an item without it is skipped.
      const auto* line = dynamic_cast<const veld::MapLineHostValues*>(item->getImpl());
      if (line == nullptr) continue;
      // Either bit is enough: bit 22 of word 0 (0x400000) or bit 10 of word 1 (0x400).
      const bool ranged = (line->getCapability(0) & (1u << 22)) != 0 || (line->getCapability(1) & (1u << 10)) != 0;
      // A non-zero answer ends the walk, and the items after this one keep their levels.
      if (ranged && item->setDisplayLevel(3, 20) != 0) break;
    }
  });
  return true;
}

void RouteOverlayWrapper::setRouteItemParam(const GLRoutePropertyRecord& property) {
  setRouteItemParam(RouteOverlayParamOf(property));
}

void RouteOverlayWrapper::setHighlightParam(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  PostRouteChange(handle(), [a, b, c, d, e](veld::MapRouteOverlay* r) {
    // The array is built inside the command, so no pointer into the caller's stack waits in the
    // queue.
    const int32_t colors[5] = {a, b, c, d, e};
    r->setHighlightParam(colors);
  });
}

void RouteOverlayWrapper::setShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& counts) {
  // The map is captured by value: what the caller changes in it later does not reach the queued
  // command.
  PostRouteChange(handle(), [counts](veld::MapRouteOverlay* r) { r->setShowNaviRouteNameCountMap(counts); });
}

// Null until a first route has been kept. The result may be a route that the checks refused. It
// stays valid after a newer add replaces m_kept, since the caller shares its ownership.
std::shared_ptr<const RouteOverlayWrapper::KeptRoute> RouteOverlayWrapper::keptRoute() const {
  std::lock_guard<std::mutex> lock(m_keptMutex);
  return m_kept;
}

// ---------------------------------------------------------------------------
// Vector junction view

// Watches the junction view: from the third change notice on, a hit of the
// kept rectangle's part 3 switches the display to mode 3.
namespace {

constexpr char kFacadeLogTag[] = "overlay.junction";

// The wrappers whose relay waits for read-backs, by relay id: a read-back
// that completes after its wrapper went finds nothing and frees its copy.
std::mutex g_relayMutex;
// The pointers are not owned. A wrapper enters itself in its constructor and leaves in its
// destructor, both under g_relayMutex, so a pointer found while that lock is held belongs to a
// live wrapper.
std::unordered_map<uint32_t, VectorOverlayWrapper*> g_relays;
uint32_t g_nextRelayId = 1;

// The id itself travels as the pointer value and is never dereferenced; OnRelayPixels casts it
// back. A late read-back thus carries a number to look up, not the address of a wrapper that may
// be gone.
void* RelayContext(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

// The read-back of the relay (render thread): RGBA bytes become 0xAARRGGBB
// pixels in a buffer of their own, handed to the wrapper.
void OnRelayPixels(uint8_t* pixels, int32_t width, int32_t height, void* context) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  // Both sides are widened before the multiplication, which in int32 would overflow for large
  // images.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Allocated with malloc because the buffer changes owner on its way and is released with free:
  // here, in deliverJunctionImage, or by the callback.
  auto* image = static_cast<uint32_t*>(malloc(count * sizeof(uint32_t)));
  if (image == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    // Four bytes per pixel: 10 20 30 FF (hex) in memory become 0xFF102030.
    const uint8_t* p = pixels + i * 4;
    image[i] =
        static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
  // Taken only after the pixels are converted, so other wrappers do not wait for the loop.
  std::lock_guard<std::mutex> lock(g_relayMutex);
  auto it = g_relays.find(id);
  if (it == g_relays.end()) {
    free(image);
    return;
  }
  // Delivered with the lock still held, which keeps the wrapper alive during the call. The host's
  // onImage therefore runs under g_relayMutex and must not create or destroy a junction wrapper,
  // as both lock it again.
  it->second->deliverJunctionImage(image, width, height);
}

}  // namespace

// Owned by its wrapper through m_listener and pointing back to it without ownership, so the
// wrapper has to take it off the overlay before it goes.
class VectorOverlayWrapper::JunctionListener : public veld::IMapOverlayListener {
 public:
  explicit JunctionListener(VectorOverlayWrapper* owner) : m_owner(owner) {}
  void onOverlayEvent(veld::MapBaseOverlay* overlay, int32_t kind) override {
    // Notices of other kinds are neither counted nor acted on.
    if (kind != 1) return;
    // Does not depend on the count below: a bound relay asks for an image from the first notice
    // on.
    if (overlay != nullptr && overlay->getType() == veld::kMapOverlayTypeVectorJunction && m_owner->textureRelayBound())
      m_owner->requestRelayImage(static_cast<veld::MapVectorOverlay*>(overlay));
    // fetch_add gives the value before the addition, so the first notice is 1. Notices 1 and 2 are
    // only counted; from 3 on each one tests again until there is a hit.
    const int32_t seen = m_count.fetch_add(1) + 1;
    if (seen < 3) return;
    if (!overlay || overlay->getType() != veld::kMapOverlayTypeVectorJunction) return;
    if (m_owner->hitTestOf(static_cast<veld::MapVectorOverlay*>(overlay)) == 3) {
      // The notice comes from the view's layout (the logic thread, under
      // the overlays' lock): the mode changes here, not through the queue,
      // whose lock is never taken under the overlays' lock.
      m_owner->setDisplayModeOf(static_cast<veld::MapVectorOverlay*>(overlay), 3);
      // After a hit the count starts anew, so two more notices pass before the next test.
      m_count.store(0);
    }
  }

 private:
  VectorOverlayWrapper* m_owner;
  std::atomic<int32_t> m_count{0};
};

VectorOverlayWrapper::VectorOverlayWrapper(std::shared_ptr<OverlayHandle> handle) : OverlayWrapper(std::move(handle)) {
  std::lock_guard<std::mutex> lock(g_relayMutex);
  m_relayId = g_nextRelayId++;
  // When the counter wraps to 0 it moves on to 1: id 0 is never given out, so a relay context is
  // never a null pointer.
  if (g_nextRelayId == 0) g_nextRelayId = 1;
  g_relays[m_relayId] = this;
}

VectorOverlayWrapper::~VectorOverlayWrapper() {
  {
    // Waits for a read-back that is handing its image over.
    std::lock_guard<std::mutex> lock(g_relayMutex);
    // The entry goes before the listener does. If a notice in progress still asks for an image,
    // its read-back finds no wrapper and frees its copy.
    g_relays.erase(m_relayId);
  }
  // A listener that other code has set since is left in place; only this wrapper's own is taken
  // off.
  veld::MapVectorOverlay* overlay = vector();
  // Waits for a notice in progress before the listener goes.
  if (overlay && m_listener && overlay->getListener() == m_listener.get()) overlay->setListener(nullptr);
}

veld::MapVectorOverlay* VectorOverlayWrapper::vector() const {
  return static_cast<veld::MapVectorOverlay*>(overlayOfType(veld::kMapOverlayTypeVectorJunction));
}

// Set directly, not through the queue. Until this is called, the overlay's notices do not reach
// the wrapper; once a listener exists, further calls do nothing.
void VectorOverlayWrapper::installListener() {
  veld::MapVectorOverlay* overlay = vector();
  if (!overlay || m_listener) return;
  m_listener = std::make_unique<JunctionListener>(this);
  overlay->setListener(m_listener.get());
}

// The type is tested here through vector(), and the command relies on that test for its cast.
void VectorOverlayWrapper::postVectorChange(std::function<void(veld::MapVectorOverlay*)> change) {
  if (vector() == nullptr) return;
  PostOverlayChange(handle()->wrap(), [change = std::move(change)](veld::MapBaseOverlay* o) {
    change(static_cast<veld::MapVectorOverlay*>(o));
  });
}

// The direct form, for code that already runs where the overlay may be changed, such as the
// listener. Host threads use setDisplayMode, which posts.
void VectorOverlayWrapper::setDisplayModeOf(veld::MapVectorOverlay* overlay, int32_t mode) {
  m_displayMode.store(mode);
  overlay->setDisplayMode(mode);
}

void VectorOverlayWrapper::setDisplayMode(int32_t mode) {
  if (!vector()) return;
  // The stored mode changes now, the overlay's own only when the command runs, so the two can
  // differ for a while. requestRelayImage asks the overlay for that reason.
  m_displayMode.store(mode);
  postVectorChange([mode](veld::MapVectorOverlay* v) { v->setDisplayMode(mode); });
}

void VectorOverlayWrapper::setBackgroundResId(int32_t id) {
  postVectorChange([id](veld::MapVectorOverlay* v) { v->setBackgroundResId(id); });
}

void VectorOverlayWrapper::setCarResId(int32_t id) {
  postVectorChange([id](veld::MapVectorOverlay* v) { v->setCarResId(id); });
}

void VectorOverlayWrapper::setArrowResId(bool flag, int32_t id) {
  postVectorChange([flag, id](veld::MapVectorOverlay* v) { v->setArrowResId(flag, id); });
}

// The host gives the second coordinate first: (39.9, 116.4, 0) becomes x = 116.4, y = 39.9, z = 0.
void VectorOverlayWrapper::addVectorCar(int32_t value, double a, double b, double c) {
  veld::Coord3D<double> position;
  position.x = b;
  position.y = a;
  position.z = c;
  postVectorChange([position, value](veld::MapVectorOverlay* v) { v->setVectorCar(position, value); });
}

// Kept in the wrapper and not posted. The next hit test reads it, from the host's call or from the
// listener on the logic thread, hence the mutex.
void VectorOverlayWrapper::setViewRect(const VectorViewRect& rect) {
  if (!vector()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rect = rect;
}

VectorViewRect VectorOverlayWrapper::getViewRect() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rect;
}

// Null turns the delivery off: deliverJunctionImage then frees the image and answers -1.
void VectorOverlayWrapper::setTextureCallback(OverlayTextureCallback* callback) {
  if (!vector()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_textureCallback = callback;
}

// Hands out a counted reference, so the callback can be run after the lock is released and stays
// alive even if setTextureCallback replaces it meanwhile.
vitrel::SmartPtr<OverlayTextureCallback> VectorOverlayWrapper::getTextureCallback() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_textureCallback;
}

namespace {

// The right or bottom edge of a left/top and a width/height, without
// overflow.
int32_t VectorEdge(int32_t start, int32_t size) {
  // Added in 64 bits, then clamped: start 2147483600 with size 100 gives 2147483647 instead of
  // wrapping to a negative edge.
  const int64_t edge = static_cast<int64_t>(start) + size;
  return edge > INT32_MAX ? INT32_MAX : (edge < INT32_MIN ? INT32_MIN : static_cast<int32_t>(edge));
}

}  // namespace

// Waits for the overlay's answer, so `attr` and `data` need no copy; `data` must stay valid until
// the return. -1 also stands for a query that never ran because the overlay left its view.
int32_t VectorOverlayWrapper::askVectorData(const VectorCrossAttr& attr, const uint8_t* data, int32_t length) {
  if (!vector()) return -1;
  int32_t answer = -1;
  AskOverlay(handle()->wrap(), [&](veld::MapBaseOverlay* o) {
    answer = static_cast<veld::MapVectorOverlay*>(o)->setVectorData(attr, data, length, nullptr);
  });
  return answer;
}

int32_t VectorOverlayWrapper::addVectorData(const VectorDataRecord& record, const uint8_t* data, int32_t length) {
  if (!vector()) return -1;
  VectorCrossAttr attr;
  attr.isDay = record.type;
  attr.reservedSizes[0] = static_cast<float>(record.values[0]);
  attr.reservedSizes[1] = static_cast<float>(record.values[1]);
  // The guide-line colour from the first ARGB colour.
  attr.guideColor[0] = static_cast<uint8_t>(record.firstColor >> 16);
  // The bytes are stored as red, green, blue, alpha: 0x80FF4020 gives FF, 40, 20, 80.
  attr.guideColor[1] = static_cast<uint8_t>(record.firstColor >> 8);
  attr.guideColor[2] = static_cast<uint8_t>(record.firstColor);
  attr.guideColor[3] = static_cast<uint8_t>(record.firstColor >> 24);
  // The record holds left, top, width and height, the attributes two corners: (10, 20, 300, 200)
  // becomes (10, 20) to (310, 220).
  attr.minX = record.rect[0];
  attr.minY = record.rect[1];
  attr.maxX = VectorEdge(record.rect[0], record.rect[2]);
  attr.maxY = VectorEdge(record.rect[1], record.rect[3]);
  return askVectorData(attr, data, length);
}

// The callback owns the pixels it receives. This default drops them; an override has to release
// them with free as well.
void OverlayTextureCallback::onImage(uint32_t* pixels, int32_t, int32_t) { free(pixels); }

int32_t VectorOverlayWrapper::addVectorData(const VectorConfigRecord& config, const uint8_t* data, int32_t length) {
  if (!vector()) return -1;
  VectorCrossAttr attr;
  attr.isDay = config.enabled;
  attr.reservedSizes[0] = config.firstSize;
  attr.reservedSizes[1] = config.secondSize;
  // The configuration already holds four separate colour bytes, so they are copied without the
  // reordering that the record form needs.
  for (int i = 0; i < 4; ++i) attr.guideColor[i] = config.firstColor[i];
  attr.minX = config.left;
  attr.minY = config.top;
  attr.maxX = VectorEdge(config.left, config.width);
  attr.maxY = VectorEdge(config.top, config.height);
  return askVectorData(attr, data, length);
}

// Only sets a flag. An image is asked for at the overlay's next notice of kind 1, which needs
// installListener, and reaches the host only while a texture callback is set.
void VectorOverlayWrapper::bindTextureRelay() {
  if (vector()) m_relayBound.store(true);
}

void VectorOverlayWrapper::requestRelayImage(veld::MapVectorOverlay* overlay) {
  if (overlay == nullptr || overlay->getDisplayMode() != veld::kVectorDisplayOffscreen1) return;
  int32_t width = 0;
  int32_t height = 0;
  overlay->getImageArea(width, height);
  // Stored even when it is empty, because deliverJunctionImage compares the image with this area;
  // a width of 0 switches that comparison off.
  m_areaWidth.store(width);
  m_areaHeight.store(height);
  if (width <= 0 || height <= 0) return;
  overlay->captureScreenshot(0, 0, width, height, OnRelayPixels, RelayContext(m_relayId));
}

// Takes over `pixels` on every path: a refused image is freed here, a delivered one belongs to the
// callback. 0 when delivered, otherwise -1.
int32_t VectorOverlayWrapper::deliverJunctionImage(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr) {
    VELD_LOGI(kFacadeLogTag, "[this=%p]junction image refused: no pixels", static_cast<void*>(this));
    return -1;
  }
  const int32_t areaWidth = m_areaWidth.load();
  const int32_t areaHeight = m_areaHeight.load();
  // Once an area is known the image has to match it exactly. An 800 x 480 read-back that arrives
  // after the area became 400 x 240 is refused, so the host gets no image of an earlier layout.
  const bool sizeOk = width >= 0 && height >= 0 && width <= kJunctionImageMaxSide && height <= kJunctionImageMaxSide &&
                      (areaWidth <= 0 || (width == areaWidth && height == areaHeight));
  vitrel::SmartPtr<OverlayTextureCallback> callback;
  if (sizeOk && m_relayBound.load()) callback = getTextureCallback();
  if (!callback) {
    // Only a bad size is logged; an unbound relay or a missing callback drops the image silently.
    if (!sizeOk) {
      VELD_LOGI(kFacadeLogTag, "[this=%p]junction image refused: %d x %d, area %d x %d", static_cast<void*>(this),
                width, height, areaWidth, areaHeight);
    }
    free(pixels);
    return -1;
  }
  callback->onImage(pixels, width, height);
  return 0;
}

// Touches the overlay directly, so it is called from the listener or from inside AskOverlay. What
// is hit goes to the callback's onTexture.
int32_t VectorOverlayWrapper::hitTestOf(veld::MapVectorOverlay* overlay) {
  const VectorViewRect rect = getViewRect();
  uint32_t values[4];
  for (int i = 0; i < 4; ++i) {
    // -3.5 becomes 0, 12.9 becomes 12 and 1e12 becomes 4294967295.
    const double v = rect.values[i];
    // Out-of-range values (negative, NaN, too large) become 0 or the limit.
    values[i] = !(v > 0.0) ? 0u : (v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v));
  }
  return overlay->hitTest(values, [this](const void* hitData, int32_t first, int32_t second) {
    vitrel::SmartPtr<OverlayTextureCallback> callback = getTextureCallback();
    if (callback) callback->onTexture(hitData, first, second);
  });
}

// Waits for the answer; 2 stands for no junction overlay and for a query that did not run. A 3
// from this call does not switch the display mode, which is the listener's part.
int32_t VectorOverlayWrapper::hitTest() {
  if (!vector()) return 2;
  int32_t answer = 2;
  AskOverlay(handle()->wrap(),
             [&](veld::MapBaseOverlay* o) { answer = hitTestOf(static_cast<veld::MapVectorOverlay*>(o)); });
  return answer;
}

// ---------------------------------------------------------------------------
// OverlayFacade

OverlayFacade::OverlayFacade(veld::CMapOverlaysOperatorImpl* facet) : m_facet(facet) {}

OverlayFacade::~OverlayFacade() {}

std::unique_ptr<OverlayFacade> OverlayFacade::ForView(veld::CMapView* view) {
  // The local handle keeps the facet alive until the facade's own member holds it. Without a facet
  // the facade is still made, but its create calls give null and its other calls do nothing.
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet = veld::GetMapOverlaysOperator(view);
  return std::unique_ptr<OverlayFacade>(new OverlayFacade(facet.Get()));
}

veld::MapOverlayWrap OverlayFacade::newOverlay(int32_t type, bool flag) {
  if (!m_facet) return nullptr;
  veld::MapOverlayWrap overlay = m_facet->createOverlay(type, flag);
  // An overlay of another type counts as a failure, because the create calls cast by the type they
  // asked for.
  if (overlay && overlay->getType() != type) return nullptr;
  return overlay;
}

namespace {

// Casts without a type test: only for overlays that newOverlay has checked and whose class derives
// from MapNaviOverlay.
veld::MapNaviOverlay* NaviOf(const veld::MapOverlayWrap& overlay) {
  return static_cast<veld::MapNaviOverlay*>(overlay->getImpl());
}

// Gives `overlay` one item of `typeBit` when it has none.
void EnsureFirstItem(veld::CMapOverlaysOperatorImpl* facet, const veld::MapOverlayWrap& overlay, uint64_t typeBit,
                     bool flag) {
  // An item that is already there stays, whatever its type, so code that casts the first item
  // tests its type again.
  if (overlay->getItemCount() != 0) return;
  veld::MapOverlayItemWrap item = facet->createOverlayItem(typeBit, 0, flag);
  // If no item could be made, the overlay stays empty, and setPolyline or setArrow later answers
  // false.
  if (item) overlay->addItem(item);
}

}  // namespace

// The create calls set their overlay up directly on the calling thread; addGLOverlay is the
// separate step that adds it to the facet.
std::unique_ptr<VectorOverlayWrapper> OverlayFacade::createVectorOverlay(bool flag) {
  veld::MapOverlayWrap overlay = newOverlay(veld::kMapOverlayTypeVectorJunction, flag);
  if (!overlay) return nullptr;
  return std::unique_ptr<VectorOverlayWrapper>(new VectorOverlayWrapper(std::make_shared<OverlayHandle>(overlay)));
}

std::unique_ptr<ArrowOverlayWrapper> OverlayFacade::createArrowOverlay(bool flag) {
  veld::MapOverlayWrap overlay = newOverlay(veld::kMapOverlayTypeArrow, flag);
  if (!overlay) return nullptr;
  // The user value starts as the overlay's own address.
  overlay->getImpl()->Attributes().setSecondaryValue(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(overlay.Get())));
  EnsureFirstItem(m_facet.Get(), overlay, veld::kMapOverlayItemTypeArrow, flag);
  veld::MapOverlayItemWrap first = overlay->getItem(0);
  // The cast below is unchecked, so the default style is applied only when the first item really
  // is an arrow.
  if (first && (first->getItemType() & veld::kMapOverlayItemTypeArrow) != 0)
    ApplyDefaultArrowStyle(static_cast<veld::MapArrow3DOverlayItem*>(first->getImpl()));
  return std::unique_ptr<ArrowOverlayWrapper>(new ArrowOverlayWrapper(std::make_shared<OverlayHandle>(overlay)));
}

std::unique_ptr<PolylineOverlayWrapper> OverlayFacade::createPolylineOverlay(bool flag) {
  veld::MapOverlayWrap overlay = newOverlay(veld::kMapOverlayTypePolyline, flag);
  if (!overlay) return nullptr;
  NaviOf(overlay)->setSecondaryFlag(false);
  EnsureFirstItem(m_facet.Get(), overlay, veld::kMapOverlayItemTypePolyline, flag);
  return std::unique_ptr<PolylineOverlayWrapper>(new PolylineOverlayWrapper(std::make_shared<OverlayHandle>(overlay)));
}

// Gets no first item here, unlike the arrow and the polyline: the items of a route come with
// addRouteItem.
std::unique_ptr<RouteOverlayWrapper> OverlayFacade::createRouteOverlay(bool flag) {
  veld::MapOverlayWrap overlay = newOverlay(veld::kMapOverlayTypeRoute, flag);
  if (!overlay) return nullptr;
  NaviOf(overlay)->setSecondaryFlag(false);
  return std::unique_ptr<RouteOverlayWrapper>(new RouteOverlayWrapper(std::make_shared<OverlayHandle>(overlay)));
}

// The facet's commands hold the facet by address: its queue is part of it,
// so no command outlives it.
void OverlayFacade::addGLOverlay(OverlayWrapper* wrapper) {
  if (!wrapper || !wrapper->handle() || !wrapper->handle()->overlay() || !m_facet) return;
  veld::CMapOverlaysOperatorImpl* facet = m_facet.Get();
  // The command holds the overlay by its handle, so the wrapper may be destroyed before it runs.
  facet->hostCommands().post([facet, overlay = wrapper->handle()->wrap()] { facet->addOverlay(overlay); });
}

// The wrapper keeps its handle on the overlay, so the same wrapper can be given to addGLOverlay
// again.
void OverlayFacade::removeGLOverlay(OverlayWrapper* wrapper) {
  if (!wrapper || !wrapper->handle() || !wrapper->handle()->overlay() || !m_facet) return;
  veld::CMapOverlaysOperatorImpl* facet = m_facet.Get();
  facet->hostCommands().post([facet, overlay = wrapper->handle()->wrap()] { facet->removeOverlay(overlay); });
}

void OverlayFacade::clearAllGLOverlay(int32_t flag) {
  if (!m_facet) return;
  veld::CMapOverlaysOperatorImpl* facet = m_facet.Get();
  facet->hostCommands().post([facet, flag] {
    // Walks a copy because removeOverlay changes the facet's list during the loop. The copy is
    // made when the command runs, so it shows the overlays present then, not those at the time of
    // the call.
    for (const veld::MapOverlayWrap& overlay : facet->copyOverlays()) {
      // The facet's own overlay is not the host's to remove and stays in the view.
      if (overlay == facet->getOwnOverlay()) continue;
      facet->removeOverlay(overlay);
      // With flag 1 the removed overlay is emptied too, which a wrapper that still holds it will
      // see. Any other value leaves its items alone.
      if (flag == 1) overlay->getImpl()->clearAll();
    }
  });
}

// Needed after setOverlayPriorityOnly, which changes a priority without sorting.
void OverlayFacade::sortAllGLOverlay() {
  if (!m_facet) return;
  veld::CMapOverlaysOperatorImpl* facet = m_facet.Get();
  facet->hostCommands().post([facet] { facet->sortOverlays(); });
}

// `lock` is handed on as the flag of the create calls. Null is the answer for an unknown kind and
// for an overlay that could not be made.
std::unique_ptr<OverlayWrapper> OverlayFacade::createOverlay(int32_t kind, int32_t mapMode, bool lock) {
  std::unique_ptr<OverlayWrapper> wrapper;
  switch (kind) {
    case kOverlayKindPolyline:
      wrapper = createPolylineOverlay(lock);
      break;
    case kOverlayKindTurnArrow:
      wrapper = createArrowOverlay(lock);
      break;
    case kOverlayKindVectorJunction:
      wrapper = createVectorOverlay(lock);
      break;
    case kOverlayKindRoute:
      wrapper = createRouteOverlay(lock);
      break;
    default:
      return nullptr;
  }
  // Gives the new overlay its starting row: a turn arrow in map mode 3 gets row 4, so layer 60 and
  // sub-priority 40. While the overlay is in no view, this applies at once on the calling thread.
  if (wrapper) wrapper->setOverlayPriorityOnly(DefaultOverlayPriorityIndex(kind, mapMode));
  return wrapper;
}

}  // namespace orvo_app
