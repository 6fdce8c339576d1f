/*
 * Holds one polyline's points, bound, widths, colours and texture layout, and records what has
 * gone stale when they change. New points are converted to world coordinates, widen the item bound
 * and clear the mesh flag; widths clear that flag too, while new colours only mark the line queues
 * dirty. Hit tests, rectangle tests and point matching hand the stored points to geometry helpers.
 * The point, width and colour setters hold the item lock for their whole body. The builder calls
 * moveTo and lineTo have an effect only between constructLineBuilder and destroyLineBuilder.
 */
#include "overlay/line/map_polyline_overlay_item.h"

#include <math.h>
#include <string.h>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "qtk/geo_converter.h"
#include "render/framework/render_queue.h"

namespace veld {

// The guard lives until the end of the enclosing scope, so the macro goes before the first access
// to shared state. Both macros declare the same variable name, so one scope can hold only one of
// them.
#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
#define ITEM_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

namespace {

// The capacity of the point arrays for `count` points: the hint when it
// holds them, else the count.
int32_t CapacityFor(int32_t count, int32_t hint) { return hint >= count ? hint : count; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

MapPolylineOverlayItem::MapPolylineOverlayItem(int32_t code, bool threadSafe)
    : MapBaseOverlayItem(code, threadSafe),
      m_pointStore(std::make_unique<PolylinePoints>()),
      m_options(std::make_unique<PolylineLineOptions>(*this)),
      m_lineQueues(std::make_unique<PolylineLineQueues>(*this)),
      m_avoidance(std::make_unique<PolylineAvoidance>(*this)),
      m_textures(std::make_unique<PolylineTextures>(*this)),
      m_thinning(std::make_unique<PolylineThinning>(*this)) {
  addItemType(kMapOverlayItemTypePlainPolyline);
  // Starts from the current alpha, so the remembered opacity and the item agree from the
  // beginning.
  m_opacitySeen = static_cast<float>(getAlpha());
}

// The body runs while the helper objects still exist, which lets the point arrays be freed, their
// counts zeroed and the queues released through them before the members themselves are destroyed.
MapPolylineOverlayItem::~MapPolylineOverlayItem() {
  destroyLineBuilder();
  m_pointStore->array().reset();
  m_pointStore->flags().reset();
  m_pointStore->skip().reset();
  m_pointStore->count() = 0;
  m_pointStore->flagCount() = 0;
  m_pointStore->capacity() = 0;
  m_lineQueues->release();
}

// Goes through the owner without taking the lock. The result is null without an owner, so callers
// have to check it.
IMapView* MapPolylineOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

// ---------------------------------------------------------------------------
// Operations of the item base

void MapPolylineOverlayItem::Layout(vitrel::LayoutParameter* /*layout*/) {}

bool MapPolylineOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  return hitTestPoints(radius, m_pointStore->array().get(), m_pointStore->count(), x, y);
}

// The parameters come as left, top, right, bottom but the helper wants left, right, top, bottom.
// All four are doubles, so a mix-up would still compile.
bool MapPolylineOverlayItem::isIntersectRect(double left, double top, double right, double bottom) const {
  return hitTestRectPoints(left, right, top, bottom, m_pointStore->array().get(), m_pointStore->count());
}

void MapPolylineOverlayItem::updateRenderParams(IMapView* view) { updateRenderParameters(view); }

void MapPolylineOverlayItem::setOwner(MapBaseOverlay* owner) {
  // Cleans up only on a real detach, from an owner to none; a first attach or a repeated detach
  // skips it. It has to come before the base call below, because ownerView() finds the view
  // through the owner that the base is about to replace.
  if (owner == nullptr && getOwnerUnlocked() != nullptr) {
    removeAvoidanceAreas();
    m_lineQueues->clearQueues(true);
  }
  MapBaseOverlayItem::setOwner(owner);
}

const vitrel::Vector3d* MapPolylineOverlayItem::getPoints(int32_t& count) const {
  return m_pointStore->getPointArray(count);
}

void MapPolylineOverlayItem::getWidths(int32_t& lineWidth, int32_t& borderWidth) const {
  // Both widths are read under one lock, so a caller cannot get the line width of one setWidths
  // call with the border width of another.
  ITEM_LOCKED_READ();
  lineWidth = m_lineWidth;
  borderWidth = m_borderWidth;
}

// ---------------------------------------------------------------------------
// Points

void MapPolylineOverlayItem::setMeshValid(bool valid) { m_meshValid.store(valid); }

void MapPolylineOverlayItem::setPoints(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType coordType) {
  ITEM_LOCKED();
  VELD_LOGI(kPolylineLogTag, "[this=%p]numPoint = %d coordtype = %d ", static_cast<void*>(this), numPoint,
            static_cast<int32_t>(coordType));
  // A negative count is as bad as none: the stored points stay.
  if (points == nullptr || numPoint <= 0) return;
  m_pointStore->array().reset();
  m_pointStore->skip().reset();
  m_pointStore->count() = numPoint;
  // A total smaller than the incoming count is only logged; all points are still stored, since the
  // capacity then follows the count.
  if (m_pointStore->totalNum() != 0 && m_pointStore->totalNum() < numPoint)
    VELD_LOGI(kPolylineLogTag, "[this=%p]routepoint:numPoint > _pointsTotalNum", static_cast<void*>(this));
  // With a total of 50, 10 points get 50 slots and 60 points get 60; a total of 0 gives exactly
  // the count. Code that walks the points must stop at count(), not at capacity().
  m_pointStore->capacity() = CapacityFor(numPoint, m_pointStore->totalNum());
  m_pointStore->array() = std::make_unique<vitrel::Vector3d[]>(static_cast<size_t>(m_pointStore->capacity()));
  // Runs parallel to the point array, one byte per slot at the same index, and starts zero-filled.
  // Marks made for the previous points must not carry over to the new ones.
  m_pointStore->skip() = std::make_unique<uint8_t[]>(static_cast<size_t>(m_pointStore->capacity()));
  updatePointsAndItemBound(points, numPoint, coordType, m_pointStore->array().get(), 0, numPoint);
  // The skip marks were just recreated, so the thinning distance that went with the old points is
  // reset as well.
  m_thinning->distance() = 0;
}

// Writes the converted points to destPoints[destStart, destEnd) and widens the item bound by them.
// It takes no lock itself; setPoints calls it with the lock held. The argument checks come before
// the first write, so a rejected call leaves points, bound and mesh flag as they were.
void MapPolylineOverlayItem::updatePointsAndItemBound(const Coord3D<double>* srcPoints, int32_t srcNumPoint,
                                                      OverlayCoordType coordType, vitrel::Vector3d* destPoints,
                                                      int32_t destStart, int32_t destEnd) {
  if (srcNumPoint <= 0 || srcPoints == nullptr || destPoints == nullptr) {
    VELD_LOGI(kPolylineLogTag, "[this=%p]Input param error! srcPoints[%p], destPoints[%p], srcNumPoint[%d]",
              static_cast<void*>(this), static_cast<const void*>(srcPoints), static_cast<void*>(destPoints),
              srcNumPoint);
    return;
  }
  // The range is half open: 5 source points fit [10, 15), while [10, 14) is refused.
  if (destEnd - destStart != srcNumPoint) {
    VELD_LOGI(kPolylineLogTag, "[this=%p]Input param error! srcNumPoint[%d] != destNumPoint[%d-%d=%d]",
              static_cast<void*>(this), srcNumPoint, destEnd, destStart, destEnd - destStart);
    return;
  }
  // The destination range must lie inside the point arrays when they are
  // the item's own.
  if (destStart < 0 || (destPoints == m_pointStore->array().get() && destEnd > m_pointStore->capacity())) {
    VELD_LOGI(kPolylineLogTag, "[this=%p]Input param error! destination [%d, %d) outside capacity %d",
              static_cast<void*>(this), destStart, destEnd, m_pointStore->capacity());
    return;
  }
  // Starts from the present bound, so the result is a union: x from 100 to 200 and new points from
  // 150 to 260 give 100 to 260. An empty bound is replaced by the sentinel values, so its stored
  // numbers do not take part.
  double minX = m_itemBound.minX, maxX = m_itemBound.maxX;
  double minY = m_itemBound.minY, maxY = m_itemBound.maxY;
  if (m_itemBound.isEmpty()) {
    minX = minY = kPolylineBoundEmptyMin;
    maxX = maxY = kPolylineBoundEmptyMax;
  }
  for (int32_t i = 0; i < srcNumPoint; ++i) {
    const Coord3D<double>& src = srcPoints[i];
    vitrel::Vector3d& dest = destPoints[destStart + i];
    if (coordType == kOverlayCoordLonLat || coordType == kOverlayCoordLonLatAlt) {
      LonLatToPixel20(src.x, src.y, dest.x, dest.y);
      dest.z = src.z;
    } else if (coordType == kOverlayCoordWorld20) {
      dest.x = src.x;
      dest.y = src.y;
      dest.z = src.z;
    } else {
      // For an unknown coordinate type the destination slot keeps its content and does not enter
      // the bound.
      continue;
    }
    if (dest.x < minX) minX = dest.x;
    if (dest.y < minY) minY = dest.y;
    if (dest.x > maxX) maxX = dest.x;
    if (dest.y > maxY) maxY = dest.y;
  }
  const double width = maxX - minX;
  m_itemBound.minX = minX;
  m_itemBound.maxX = minX + width;
  m_itemBound.minY = minY;
  m_itemBound.maxY = maxY;
  VELD_LOGI(kPolylineLogTag, "[this=%p]minX=%f, minY=%f, maxX=%f, maxY=%f ", static_cast<void*>(this), minX, minY, maxX,
            maxY);
  m_meshValid.store(false);
}

void MapPolylineOverlayItem::getPoints(std::vector<vitrel::Vector3d>& out) const {
  ITEM_LOCKED_READ();
  out.clear();
  if (!m_pointStore->array() || m_pointStore->count() <= 0) return;
  out.assign(m_pointStore->array().get(), m_pointStore->array().get() + m_pointStore->count());
}

// The flag count is kept apart from the point count. Unlike setPoints, null or non-positive input
// here drops the stored flags. The source must not be the stored array, which is freed before the
// copy.
void MapPolylineOverlayItem::setPointFlags(const uint8_t* flags, int32_t num) {
  ITEM_LOCKED();
  m_pointStore->flags().reset();
  // Nothing to copy from: no flags.
  if (flags == nullptr || num <= 0) {
    m_pointStore->flagCount() = 0;
    return;
  }
  m_pointStore->flagCount() = num;
  if (m_pointStore->totalNum() != 0 && m_pointStore->totalNum() < num)
    VELD_LOGI(kPolylineLogTag, "[this=%p]routepoint:_sideColors numPoint > _pointsTotalNum", static_cast<void*>(this));
  const int32_t capacity = CapacityFor(num, m_pointStore->totalNum());
  // The array is zero-filled, so 8 flags with a total of 20 leave the last 12 bytes at 0.
  m_pointStore->flags() = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
  memcpy(m_pointStore->flags().get(), flags, static_cast<size_t>(num));
}

// ---------------------------------------------------------------------------
// Widths, colours, textures and switches

void MapPolylineOverlayItem::setWidths(int32_t lineWidth, int32_t borderWidth) {
  ITEM_LOCKED();
  // The comparison has to precede the assignments below; setting equal widths keeps the mesh.
  if (lineWidth != m_lineWidth || borderWidth != m_borderWidth) m_meshValid.store(false);
  m_lineWidth = lineWidth;
  m_borderWidth = borderWidth;
}

void MapPolylineOverlayItem::setWidthScale(float scale) {
  ITEM_LOCKED();
  // A change within the epsilon is still stored, but does not invalidate the mesh.
  if (fabs(static_cast<double>(scale) - static_cast<double>(m_widthScale)) > kPolylineWidthScaleEpsilon)
    m_meshValid.store(false);
  m_widthScale = scale;
}

float MapPolylineOverlayItem::getWidthScale() const {
  ITEM_LOCKED_READ();
  return m_widthScale;
}

PolylineWorldRegion MapPolylineOverlayItem::getItemBound() const {
  ITEM_LOCKED_READ();
  return m_itemBound;
}

void MapPolylineOverlayItem::setColors(int32_t lineColor, int32_t borderColor) {
  ITEM_LOCKED();
  // Colours apply at the next draw: the queued passes are refilled.
  if (lineColor != m_lineColor || borderColor != m_borderColor) markQueuesDirty();
  m_lineColor = lineColor;
  m_borderColor = borderColor;
}

void MapPolylineOverlayItem::getColors(int32_t& lineColor, int32_t& borderColor) const {
  ITEM_LOCKED_READ();
  lineColor = m_lineColor;
  borderColor = m_borderColor;
}

void MapPolylineOverlayItem::setFlagC(bool flag) {
  ITEM_LOCKED();
  m_options->storeFlagC(flag);
}

void MapPolylineOverlayItem::setTextureLayout(const PolylineTextureLayout& layout) {
  ITEM_LOCKED();
  m_textures->layout() = layout;
}

// A non-null pointer must lead to at least four floats; null keeps the stored layout.
void MapPolylineOverlayItem::setBorderTextureLayout(const float layout[4]) {
  if (layout == nullptr) return;
  ITEM_LOCKED();
  float* border = m_textures->borderLayout();
  for (int i = 0; i < 4; ++i) border[i] = layout[i];
}

bool MapPolylineOverlayItem::intersectRect(double left, double right, double top, double bottom,
                                           std::vector<Rect<double>>* out) const {
  return intersectRectPoints(left, right, top, bottom, m_pointStore->array().get(), m_pointStore->count(), out);
}

// Skipped points are left out before the test, so their neighbours become adjacent: of points 0,
// 1, 2, 3 with 2 skipped, the helper gets 0, 1, 3. Without a skip array all points are kept.
bool MapPolylineOverlayItem::intersectRectKeptPoints(double left, double right, double top, double bottom,
                                                     std::vector<Rect<double>>* out) const {
  std::vector<vitrel::Vector3d> kept;
  if (m_pointStore->array() && m_pointStore->count() > 0) {
    kept.reserve(static_cast<size_t>(m_pointStore->count()));
    const uint8_t* skip = m_pointStore->skip().get();
    for (int32_t i = 0; i < m_pointStore->count(); ++i)
      if (skip == nullptr || skip[i] != kPolylinePointSkipped) kept.push_back(m_pointStore->array()[i]);
  }
  return intersectRectPieces(left, right, top, bottom, kept.data(), static_cast<int32_t>(kept.size()), out);
}

void MapPolylineOverlayItem::markQueuesDirty() { m_lineQueues->markQueuesDirty(); }

void MapPolylineOverlayItem::setAvoidanceZoomRange(float minZoom, float maxZoom) {
  m_avoidance->setAvoidanceZoomRange(minZoom, maxZoom);
}

void MapPolylineOverlayItem::invalidate() {
  ITEM_LOCKED();
  m_meshValid.store(false);
}

bool MapPolylineOverlayItem::matchPoint(const vitrel::Vector3d& input, vitrel::Vector3d& match) const {
  // A single point forms no segment to match against; match is left unchanged in this case.
  if (!m_pointStore->array() || m_pointStore->count() < 2) return false;
  return maco::CZvMapPointMatch::GetMapPointMatchInfo(input, m_pointStore->array().get(),
                                                      static_cast<uint32_t>(m_pointStore->count()), &match);
}

bool MapPolylineOverlayItem::isMeshValid() const { return m_meshValid.load(); }

// ---------------------------------------------------------------------------
// The line builder

void MapPolylineOverlayItem::moveTo(double x, double y, double z, bool startCap, int32_t /*pointIndex*/) {
  // Without a builder the call is silently dropped. Narrowing to float keeps about 24 significant
  // bits: 200000001 becomes 200000000, so large world coordinates lose their fine detail here.
  if (m_lineBuilder)
    m_lineBuilder->moveTo(startCap, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void MapPolylineOverlayItem::lineTo(double x, double y, double z, int32_t /*pointIndex*/) {
  if (m_lineBuilder) m_lineBuilder->lineTo(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void MapPolylineOverlayItem::constructLineBuilder(IMapView* /*view*/) {
  // An existing builder is reset and reused. The flatLineBuilder option is read only on creation,
  // so a changed value takes effect after destroyLineBuilder and a new construction.
  if (m_lineBuilder) {
    m_lineBuilder->reset();
    return;
  }
  m_lineBuilder = std::make_unique<PolylineLineBuilder>(m_options->values().flatLineBuilder);
}

void MapPolylineOverlayItem::destroyLineBuilder() { m_lineBuilder.reset(); }

// ---------------------------------------------------------------------------
// Render queues and parameters

}  // namespace veld
