/*
 * Stores the 3D points of a route line and, per point, either colours or a traffic status,
 * together with the palettes for the statuses. Set calls replace a whole array, while add calls
 * write the values of the newest points, so the points must be appended before their values.
 * Successful adds also mark the owner's mesh invalid. Smoothed statuses live in zoom grades: a
 * grade is added, filled from the raw statuses or from the grade before it, edited point by point
 * and marked done, after which statusAt() prefers it to the raw statuses.
 */
#include "overlay/route/items/map_polyline3d.h"

#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/route/items/route_point_arrays.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// The first format takes one pointer, the second takes three: the object, the 2D owner and the 3D
// store, in that order.
constexpr char kNoOwner[] = "[this=%p]m_polyline2D is nullptr!";
constexpr char kNoOwnerOrStore[] =
    "[this=%p]m_polyline2D or m_polyline3D is nullptr! m_polyline2D=[%p], m_polyline3D=[%p]";

// Replaces `out` by `numPoint` values under `hint` (nothing for no values).
// `message` (may be null) is logged when the hint is too small.
void SetInts(const void* self, const char* tag, RoutePointInts& out, const int32_t* values, int32_t numPoint,
             int32_t hint, const char* message) {
  // Empty input returns before anything is released, so a null or zero-length call keeps the
  // earlier values rather than clearing them.
  if (values == nullptr || numPoint < 1) return;
  if (message != nullptr && hint != 0 && hint < numPoint) VELD_LOGI(tag, message, self);
  // The old buffer is freed before the copy, so `values` must not point into `out`. With
  // `allocated` at 0 and nothing to keep, Regrow starts from an empty array.
  out.values.reset();
  out.allocated = 0;
  route_arrays::Regrow(out.values, out.allocated, route_arrays::SetCapacity(numPoint, hint), 0);
  memcpy(out.values.get(), values, sizeof(int32_t) * static_cast<size_t>(numPoint));
  out.count = numPoint;
}

// Writes the values of the last `numPoint` of `n` points. False (logged)
// when there are more values than points.
bool AddInts(const void* self, const char* tag, RoutePointInts& out, const int32_t* values, int32_t numPoint, int32_t n,
             int32_t hint, const char* message) {
  if (values == nullptr || numPoint < 1) return false;
  // More values than points would make `start` negative and put the write before the buffer.
  if (numPoint > n) {
    VELD_LOGW(tag, "[this=%p]routepoint: %d values for %d points refused", self, numPoint, n);
    return false;
  }
  // The values line up with the end of the point list: for n = 10 and numPoint = 3, start is 7 and
  // entries 7 to 9 are written. A repeated call for the same points overwrites the same entries
  // instead of appending.
  const int32_t start = n - numPoint;
  if (n > out.allocated) {
    // The message is logged with the object, n and the hint, so its format must take one pointer
    // and two integers.
    if (hint != 0 && hint < n) VELD_LOGI(tag, message, self, n, hint);
    // Entries from `start` on are about to be overwritten, so only those before it are carried
    // over, and never more than the array held. With start = 7 and 5 old entries, 5 are kept.
    route_arrays::Regrow(out.values, out.allocated, route_arrays::SetCapacity(n, hint), std::min(start, out.count));
  }
  memcpy(out.values.get() + start, values, sizeof(int32_t) * static_cast<size_t>(numPoint));
  // The count becomes that of the points, not the old count plus numPoint, which keeps values and
  // points index for index.
  out.count = n;
  return true;
}

// 0xAARRGGBB of four floats, each channel x 255 truncated.
uint32_t PackRgba(const float* rgba) {
  uint32_t c[kPaletteChannels];
  for (int32_t i = 0; i < kPaletteChannels; ++i) {
    const float v = rgba[i] * 255.0f;
    // Clamps before the cast, since converting a negative or too large float to an unsigned
    // integer is undefined. A NaN fails the first comparison and becomes 0. 0.5 gives 127.5 and so
    // 127.
    c[i] = v > 0.0f ? (v < 255.0f ? static_cast<uint32_t>(v) : 255u) : 0u;
  }
  // The input order is red, green, blue, alpha, but alpha goes to the top byte: {1, 0.5, 0, 1}
  // packs to 0xFFFF7F00.
  return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

// A null source yields a table of zeros, because make_unique clears the array. `count` is in
// colours, not floats, and must not be negative.
std::unique_ptr<float[]> CopyPalette(const float* src, int32_t count) {
  const size_t n = static_cast<size_t>(count) * kPaletteChannels;
  std::unique_ptr<float[]> out = std::make_unique<float[]>(n);
  if (src != nullptr) memcpy(out.get(), src, sizeof(float) * n);
  return out;
}

}  // namespace

// An index past the end repeats the last value, so an array shorter than the point list still
// answers for every point: index 7 of 5 entries reads entry 4. A negative index or an empty array
// gives 0, which a caller cannot tell from a stored 0.
int32_t RoutePointInts::at(int32_t index) const {
  if (!values || count <= 0 || index < 0) return 0;
  return values[static_cast<size_t>(std::min(index, count - 1))];
}

// ---------------------------------------------------------------------------
// MapPolyline3D

MapPolyline3D::MapPolyline3D(MapPolylineOverlayItem* owner) : m_polyline2D(owner) {}
MapPolyline3D::~MapPolyline3D() = default;

// Converts one point into slot `dest`, which must already be allocated. Longitude and latitude are
// projected to level 20 pixels, and the height goes through the owner's length conversion so that
// it suits the same space. World coordinates are copied unchanged. `copyOtherTypes` decides
// whether the remaining types are copied as they are or leave the slot untouched with a false
// result.
bool MapPolyline3D::writePoint(const Coord3D<double>& src, OverlayCoordType coordType, bool copyOtherTypes,
                               int32_t dest) {
  vitrel::Vector3d& out = _points3D[static_cast<size_t>(dest)];
  if (coordType == kOverlayCoordLonLat || coordType == kOverlayCoordLonLatAlt) {
    LonLatToPixel20(src.x, src.y, out.x, out.y);
    out.z = m_polyline2D->convertLength(src.z, coordType);
    return true;
  }
  if (coordType == kOverlayCoordWorld20 || copyOtherTypes) {
    out.x = src.x;
    out.y = src.y;
    out.z = src.z;
    return true;
  }
  return false;
}

void MapPolyline3D::setPoints3D(const Coord3D<double>* points, int32_t numPoint, PolylineWorldRegion& bound,
                                OverlayCoordType coordType) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kPoint3DLogTag, kNoOwner, static_cast<void*>(this));
    return;
  }
  // The hint is the total the line expects, with 0 for none. It only guides the allocation: a
  // larger numPoint is logged and still stored in full.
  const int32_t hint = m_polyline2D->Points().getPoints3DTotalNum();
  if (points == nullptr || numPoint <= 0) return;
  if (hint != 0 && hint < numPoint)
    VELD_LOGI(kPoint3DLogTag, "[this=%p]routepoint:numPoint > _points3DTotalNum", static_cast<void*>(this));
  const int32_t capacity = route_arrays::SetCapacity(numPoint, hint);
  // A fresh buffer replaces the old one, so pointers into the earlier points are invalid from here
  // on.
  _points3D = std::make_unique<vitrel::Vector3d[]>(static_cast<size_t>(capacity));
  m_allocated = capacity;
  _points3DCount = numPoint;
  // The box is gathered in 64-bit integers from the stored points, after conversion, so it is in
  // world coordinates whatever type came in. Height takes no part in it.
  int64_t minX = kPoint3DBoundStartMin, minY = kPoint3DBoundStartMin;
  int64_t maxX = kPoint3DBoundStartMax, maxY = kPoint3DBoundStartMax;
  for (int32_t i = 0; i < numPoint; ++i) {
    writePoint(points[i], coordType, true, i);
    const vitrel::Vector3d& p = _points3D[static_cast<size_t>(i)];
    // Truncated towards zero; world coordinates lie inside int32.
    const int64_t x = static_cast<int64_t>(std::max(std::min(p.x, 2147483647.0), -2147483648.0));
    // Limiting the value to the int32 range first keeps the cast defined for huge coordinates. The
    // cast drops the fraction, so -3.7 becomes -3 and not -4.
    const int64_t y = static_cast<int64_t>(std::max(std::min(p.y, 2147483647.0), -2147483648.0));
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  // `bound` is overwritten, not merged with what the caller had in it. It stays as it was if maxX
  // never left its start value.
  if (maxX != kPoint3DBoundStartMax) {
    bound.minX = static_cast<double>(minX);
    bound.maxX = static_cast<double>(maxX);
    bound.minY = static_cast<double>(minY);
    bound.maxY = static_cast<double>(maxY);
  }
}

void MapPolyline3D::addPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType coordType) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kPoint3DLogTag, kNoOwner, static_cast<void*>(this));
    return;
  }
  const int32_t hint = m_polyline2D->Points().getPoints3DTotalNum();
  if (points == nullptr || numPoint <= 0) return;
  // Summed in 64 bits, because two valid int32 counts can exceed INT32_MAX together. Such a call
  // is dropped before any state changes.
  const int64_t wanted = static_cast<int64_t>(_points3DCount) + numPoint;
  if (wanted > INT32_MAX) return;
  const int32_t old = _points3DCount;
  const int32_t total = static_cast<int32_t>(wanted);
  if (total > m_allocated) {
    if (hint != 0 && hint < total)
      VELD_LOGI(kPoint3DLogTag, "[this=%p]routepoint:_points3D _points3DCount = %d, totalNumPoint = %d",
                static_cast<void*>(this), total, hint);
    // Only the `old` points already stored need to survive the move; the slots behind them are
    // filled by the loop below.
    route_arrays::Regrow(_points3D, m_allocated, route_arrays::SetCapacity(total, hint), old);
  }
  _points3DCount = total;
  // New points go behind the existing ones: with 4 stored and 3 added, slots 4 to 6 are written.
  // Colours or statuses for them must be added after this, as they are placed by the new count.
  for (int32_t i = 0; i < numPoint; ++i) writePoint(points[i], coordType, false, old + i);
  m_polyline2D->setMeshValid(false);
}

void MapPolyline3D::setBorderTextureLayout(const float layout[4]) {
  // Copies by the size of the member, because a parameter written as layout[4] is a plain pointer.
  // The caller's array must hold that many floats.
  if (layout != nullptr) memcpy(m_borderTextureLayout, layout, sizeof(m_borderTextureLayout));
}

void MapPolyline3D::getBorderTextureLayout(float layout[4]) const {
  if (layout != nullptr) memcpy(layout, m_borderTextureLayout, sizeof(m_borderTextureLayout));
}

// ---------------------------------------------------------------------------
// MapPolylineColorProperty

MapPolylineColorProperty::MapPolylineColorProperty(MapPolylineOverlayItem* owner, MapPolyline3D* store)
    : m_polyline2D(owner), m_polyline3D(store) {}
MapPolylineColorProperty::~MapPolylineColorProperty() = default;

void MapPolylineColorProperty::setColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kColorPropertyLogTag, kNoOwner, static_cast<const void*>(this));
    return;
  }
  const int32_t hint = m_polyline2D->Points().getPointsTotalNum();
  SetInts(this, kColorPropertyLogTag, _colors, colors, numPoint, hint,
          "[this=%p][routepoint]:numPoint > _pointsTotalNum");
  // Side colours are accepted only along with main colours and share their numPoint, so both input
  // arrays must have that length. A null `sideColors` leaves the stored ones alone.
  if (colors != nullptr && sideColors != nullptr)
    SetInts(this, kColorPropertyLogTag, _sideColors, sideColors, numPoint, hint,
            "[this=%p][routepoint]:_sideColors numPoint > _pointsTotalNum");
}

void MapPolylineColorProperty::setColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kColorPropertyLogTag, kNoOwner, static_cast<const void*>(this));
    return;
  }
  const int32_t hint = m_polyline2D->Points().getPoints3DTotalNum();
  SetInts(this, kColorPropertyLogTag, _colors3D, colors, numPoint, hint,
          "[this=%p]routepoint:numPoint > _points3DTotalNum");
  if (colors != nullptr && sideColors != nullptr)
    SetInts(this, kColorPropertyLogTag, _sideColors3D, sideColors, numPoint, hint,
            "[this=%p]routepoint:_sideColors3D numPoint > _points3DTotalNum");
}

void MapPolylineColorProperty::addColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kColorPropertyLogTag, kNoOwner, static_cast<const void*>(this));
    return;
  }
  // Values are placed against the line's current 2D point count, so the points have to be appended
  // first. Otherwise the values land on older points or are refused.
  const int32_t n = m_polyline2D->Points().getPointCount();
  const int32_t hint = m_polyline2D->Points().getPointsTotalNum();
  if (AddInts(this, kColorPropertyLogTag, _colors, colors, numPoint, n, hint,
              "[this=%p]routepoint:_colors _pointsCount = %d, totalNumPoint = %d"))
    m_polyline2D->setMeshValid(false);
  // Side colours are checked and written separately, in the same slots as the main colours, since
  // both use the same n and numPoint.
  if (colors != nullptr && sideColors != nullptr &&
      AddInts(this, kColorPropertyLogTag, _sideColors, sideColors, numPoint, n, hint,
              "[this=%p]routepoint:_sideColors _pointsCount = %d, totalNumPoint = %d"))
    m_polyline2D->setMeshValid(false);
}

void MapPolylineColorProperty::addColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  if (m_polyline2D == nullptr || m_polyline3D == nullptr) {
    VELD_LOGI(kColorPropertyLogTag, kNoOwnerOrStore, static_cast<const void*>(this), static_cast<void*>(m_polyline2D),
              static_cast<void*>(m_polyline3D));
    return;
  }
  // The count comes from the 3D store and the size hint from the 2D owner, which is why both
  // pointers are needed here while setColors3D() needs only the owner.
  const int32_t n = m_polyline3D->points3DCount();
  const int32_t hint = m_polyline2D->Points().getPoints3DTotalNum();
  if (AddInts(this, kColorPropertyLogTag, _colors3D, colors, numPoint, n, hint,
              "[this=%p]routepoint:_colors3D _points3DCount = %d, totalNumPoint = %d"))
    m_polyline2D->setMeshValid(false);
  if (colors != nullptr && sideColors != nullptr &&
      AddInts(this, kColorPropertyLogTag, _sideColors3D, sideColors, numPoint, n, hint,
              "[this=%p]routepoint:_sideColors3D _points3DCount = %d, totalNumPoint = %d"))
    m_polyline2D->setMeshValid(false);
}

// Compares main colours only. A missing array or an index outside it counts as no difference, so
// callers may step past either end without a check of their own.
bool MapPolylineColorProperty::colorDiffers(int32_t i, int32_t j) const {
  if (!_colors.values || i < 0 || j < 0 || i >= _colors.count || j >= _colors.count) return false;
  return _colors.values[static_cast<size_t>(i)] != _colors.values[static_cast<size_t>(j)];
}

// ---------------------------------------------------------------------------
// MapPolylineStatusProperty

MapPolylineStatusProperty::MapPolylineStatusProperty(MapPolylineOverlayItem* owner, MapPolyline3D* store)
    : m_polyline2D(owner), m_polyline3D(store) {}

MapPolylineStatusProperty::~MapPolylineStatusProperty() {
  m_grades.clear();
  m_smoothingReady = false;
}

void MapPolylineStatusProperty::setStatus(const int32_t* status, int32_t numPoint) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kStatusPropertyLogTag, kNoOwner, static_cast<const void*>(this));
    return;
  }
  SetInts(this, kStatusPropertyLogTag, _status, status, numPoint, m_polyline2D->Points().getPointsTotalNum(),
          "[this=%p]routepoint:numPoint > _pointsTotalNum");
}

void MapPolylineStatusProperty::setStatus3D(const int32_t* status, int32_t numPoint) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kStatusPropertyLogTag, kNoOwner, static_cast<const void*>(this));
    return;
  }
  // With a null message, going over the expected 3D total is not logged; the statuses are stored
  // all the same.
  SetInts(this, kStatusPropertyLogTag, _status3D, status, numPoint, m_polyline2D->Points().getPoints3DTotalNum(),
          nullptr);
}

void MapPolylineStatusProperty::addStatus(const int32_t* status, int32_t numPoint) {
  if (m_polyline2D == nullptr) {
    VELD_LOGI(kStatusPropertyLogTag, kNoOwner, static_cast<const void*>(this));
    return;
  }
  if (AddInts(this, kStatusPropertyLogTag, _status, status, numPoint, m_polyline2D->Points().getPointCount(),
              m_polyline2D->Points().getPointsTotalNum(),
              "[this=%p]routepoint:_status _pointsCount = %d, totalNumPoint = %d"))
    m_polyline2D->setMeshValid(false);
}

void MapPolylineStatusProperty::addStatus3D(const int32_t* status, int32_t numPoint) {
  if (m_polyline2D == nullptr || m_polyline3D == nullptr) {
    VELD_LOGI(kStatusPropertyLogTag, kNoOwnerOrStore, static_cast<const void*>(this), static_cast<void*>(m_polyline2D),
              static_cast<void*>(m_polyline3D));
    return;
  }
  if (AddInts(this, kStatusPropertyLogTag, _status3D, status, numPoint, m_polyline3D->points3DCount(),
              m_polyline2D->Points().getPoints3DTotalNum(),
              "[this=%p]routepoint:_status3D _points3DCount = %d, totalNumPoint = %d"))
    m_polyline2D->setMeshValid(false);
}

// Works on the raw statuses, not on the smoothed ones of a grade. Indices outside the array count
// as equal.
bool MapPolylineStatusProperty::statusDiffers(int32_t i, int32_t j) const {
  if (!_status.values || i < 0 || j < 0 || i >= _status.count || j >= _status.count) return false;
  return _status.values[static_cast<size_t>(i)] != _status.values[static_cast<size_t>(j)];
}

// Picks the first finished grade whose zoom range holds `zoom`, and falls back to the raw statuses
// if there is none. Where ranges overlap, the grade added first wins.
int32_t MapPolylineStatusProperty::statusAt(int32_t index, float zoom) const {
  if (m_smoothingReady) {
    for (const SmoothStatusOfGrade& g : m_grades) {
      // The range includes minZoom but not maxZoom, so adjoining grades do not both match: with 10
      // to 15 and 15 to 18, zoom 14.9 uses the first and 15.0 the second. A grade not yet marked
      // done is passed over, which hides half-edited statuses.
      if (g.done != 0 && static_cast<float>(g.minZoom) <= zoom && static_cast<float>(g.maxZoom) > zoom &&
          g.status.values)
        return g.status.at(index);
    }
  }
  return _status.at(index);
}

// Each non-null table must hold `count` colours of kPaletteChannels floats. A null table is
// skipped, so single tables can be updated on their own.
void MapPolylineStatusProperty::setPalette(const float* fill, const float* side, const float* unselectedFill,
                                           const float* unselectedSide, int32_t count) {
  if (count < 0) return;
  // A new size drops all four tables and starts them at zero, so a table passed as null then reads
  // as zeros. With an unchanged size the buffers stay, and a null table keeps its earlier colours.
  if (count != m_paletteSize || !m_palette.complete()) {
    m_paletteSize = count;
    m_palette.fill = CopyPalette(nullptr, count);
    m_palette.side = CopyPalette(nullptr, count);
    m_palette.unselectedFill = CopyPalette(nullptr, count);
    m_palette.unselectedSide = CopyPalette(nullptr, count);
  }
  const size_t bytes = sizeof(float) * static_cast<size_t>(count) * kPaletteChannels;
  if (fill != nullptr) memcpy(m_palette.fill.get(), fill, bytes);
  if (side != nullptr) memcpy(m_palette.side.get(), side, bytes);
  if (unselectedFill != nullptr) memcpy(m_palette.unselectedFill.get(), unselectedFill, bytes);
  if (unselectedSide != nullptr) memcpy(m_palette.unselectedSide.get(), unselectedSide, bytes);
}

void MapPolylineStatusProperty::setThemedColor(int32_t index, const float* fill, const float* side,
                                               const float* unselectedFill, const float* unselectedSide) {
  // The index is checked against the plain palette's size, so setPalette() has to come first.
  if (index < 0 || index >= m_paletteSize) return;
  // The themed tables are made on first use as a copy of the plain ones, so entries that are never
  // themed keep their plain colours. This step also resets useThemedPalette, so that flag must be
  // set afterwards.
  if (!m_themed.complete()) resetThemedPalette();
  // The reset does nothing without a complete plain palette, hence the second test before writing.
  if (!m_themed.complete()) return;
  // Tables are flat, one colour after another: with four channels, index 2 covers floats 8 to 11.
  const size_t at = static_cast<size_t>(index) * kPaletteChannels;
  const size_t bytes = sizeof(float) * kPaletteChannels;
  if (fill != nullptr) memcpy(m_themed.fill.get() + at, fill, bytes);
  if (side != nullptr) memcpy(m_themed.side.get() + at, side, bytes);
  if (unselectedFill != nullptr) memcpy(m_themed.unselectedFill.get() + at, unselectedFill, bytes);
  if (unselectedSide != nullptr) memcpy(m_themed.unselectedSide.get() + at, unselectedSide, bytes);
}

void MapPolylineStatusProperty::resetThemedPalette() {
  // Cleared before the early return, so the plain palette is in use even when there is nothing to
  // copy.
  useThemedPalette = false;
  if (m_paletteSize == 0 || !m_palette.complete()) return;
  // These are deep copies: themed edits do not reach the plain tables.
  m_themed.fill = CopyPalette(m_palette.fill.get(), m_paletteSize);
  m_themed.side = CopyPalette(m_palette.side.get(), m_paletteSize);
  m_themed.unselectedFill = CopyPalette(m_palette.unselectedFill.get(), m_paletteSize);
  m_themed.unselectedSide = CopyPalette(m_palette.unselectedSide.get(), m_paletteSize);
}

const float* MapPolylineStatusProperty::paletteFill(bool themed) const {
  return (themed ? m_themed : m_palette).fill.get();
}
const float* MapPolylineStatusProperty::paletteSide(bool themed) const {
  return (themed ? m_themed : m_palette).side.get();
}
const float* MapPolylineStatusProperty::paletteUnselectedFill(bool themed) const {
  return (themed ? m_themed : m_palette).unselectedFill.get();
}
const float* MapPolylineStatusProperty::paletteUnselectedSide(bool themed) const {
  return (themed ? m_themed : m_palette).unselectedSide.get();
}

// Looks up the single entry at colorIndex in the table that useThemedPalette selects. A missing
// table or an index outside the palette gives 0, which is also what a fully transparent black
// entry packs to.
uint32_t MapPolylineStatusProperty::packedEntry(const float* plain, const float* themed) const {
  const float* table = useThemedPalette ? themed : plain;
  if (table == nullptr || colorIndex < 0 || colorIndex >= m_paletteSize) return 0;
  return PackRgba(table + static_cast<size_t>(colorIndex) * kPaletteChannels);
}

uint32_t MapPolylineStatusProperty::fillColor() const { return packedEntry(m_palette.fill.get(), m_themed.fill.get()); }
uint32_t MapPolylineStatusProperty::sideColor() const { return packedEntry(m_palette.side.get(), m_themed.side.get()); }
uint32_t MapPolylineStatusProperty::unselectedFillColor() const {
  return packedEntry(m_palette.unselectedFill.get(), m_themed.unselectedFill.get());
}
uint32_t MapPolylineStatusProperty::unselectedSideColor() const {
  return packedEntry(m_palette.unselectedSide.get(), m_themed.unselectedSide.get());
}

// The order of these calls matters: it sets the grade's index, the source that
// allocSmoothStatusOfGrade() copies from and the priority in statusAt().
void MapPolylineStatusProperty::addGrade(int32_t minZoom, int32_t maxZoom, int32_t threshold) {
  SmoothStatusOfGrade g;
  g.minZoom = minZoom;
  g.maxZoom = maxZoom;
  g.threshold = threshold;
  m_grades.push_back(std::move(g));
}

// Returns null for an index outside the list, and the other grade methods rely on this for their
// own range check.
SmoothStatusOfGrade* MapPolylineStatusProperty::grade(int32_t index) {
  if (index < 0 || index >= gradeCount()) return nullptr;
  return &m_grades[static_cast<size_t>(index)];
}

const SmoothStatusOfGrade* MapPolylineStatusProperty::grade(int32_t index) const {
  if (index < 0 || index >= gradeCount()) return nullptr;
  return &m_grades[static_cast<size_t>(index)];
}

int32_t MapPolylineStatusProperty::gradeThreshold(int32_t index) const {
  const SmoothStatusOfGrade* g = grade(index);
  return g ? g->threshold : kStatusNoGradeThreshold;
}

// The pointer belongs to the grade and goes stale when allocSmoothStatusOfGrade() replaces that
// grade's array.
const int32_t* MapPolylineStatusProperty::gradeStatus(int32_t index) const {
  const SmoothStatusOfGrade* g = grade(index);
  return g ? g->status.data() : nullptr;
}

const std::vector<StatusSegment>* MapPolylineStatusProperty::gradeSegments(int32_t index) const {
  const SmoothStatusOfGrade* g = grade(index);
  return g ? &g->segments : nullptr;
}

void MapPolylineStatusProperty::addStatusSegment(int32_t index, int32_t start, int32_t end, int32_t status,
                                                 double length) {
  SmoothStatusOfGrade* g = grade(index);
  if (g != nullptr) g->segments.push_back(StatusSegment{start, end, status, length});
}

// Gives the grade its own array with one status per 2D point, ready for setGradeStatusAt(). On any
// failure it returns false and leaves the grade's earlier array as it was. It does not mark the
// grade done; that takes setGradeDone().
bool MapPolylineStatusProperty::allocSmoothStatusOfGrade(int32_t index) {
  SmoothStatusOfGrade* g = grade(index);
  if (!m_smoothingReady || g == nullptr || m_polyline2D == nullptr) return false;
  const int32_t n = m_polyline2D->Points().getPointCount();
  if (n <= 0) return false;
  // Grade 0 starts from the raw statuses and each later grade from the one before, so smoothing
  // builds up and grades must be filled in ascending order. If grade 1 has no array yet, grade 2
  // fails here.
  const RoutePointInts& input = index == 0 ? _status : m_grades[static_cast<size_t>(index - 1)].status;
  if (!input.values) return false;
  RoutePointInts copy;
  route_arrays::Regrow(copy.values, copy.allocated, n, 0);
  // The input may hold fewer entries than points: the rest repeat its last.
  for (int32_t i = 0; i < n; ++i) copy.values[static_cast<size_t>(i)] = input.at(i);
  copy.count = n;
  g->status = std::move(copy);
  return true;
}

void MapPolylineStatusProperty::setGradeStatusAt(int32_t index, int32_t point, int32_t status) {
  SmoothStatusOfGrade* g = grade(index);
  // Writes only inside an array that allocSmoothStatusOfGrade() has made; other calls are ignored.
  if (g == nullptr || !g->status.values || point < 0 || point >= g->status.count) return;
  g->status.values[static_cast<size_t>(point)] = status;
}

void MapPolylineStatusProperty::setGradeDone(int32_t index, bool done) {
  SmoothStatusOfGrade* g = grade(index);
  // Set this after the last edit, because statusAt() starts using the grade from then on. Clearing
  // it sends lookups back to another matching grade or the raw statuses.
  if (g != nullptr) g->done = done ? 1 : 0;
}

}  // namespace veld
