/*
 * Draws a route line from 2D or 3D points as a plain line, a line coloured per point, or a flowing
 * texture. Setters and appends store their data under the item lock, and those that change
 * geometry clear m_meshValid. recalculate then picks the mode and walks the points into a line
 * builder, and LayoutLine draws from that same builder. Build and draw share m_mode3D,
 * m_builderKind and m_buildOrigin, so these must change together with the mesh. Points have to be
 * appended before their colours, and updateRenderParams moves the flow on between builds.
 */
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/line/route_line_builders.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/route/items/route_line_renderers.h"
#include "overlay/route/items/route_point_arrays.h"
#include "qtk/clock.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {

// The lock is a local variable, so it lasts to the end of the enclosing block. updateRenderParams
// relies on this and opens an inner block to release it early.
#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
#define ITEM_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

namespace {

// Byte k of a packed colour, counted from the lowest: for 0x80FF4020, k = 1 gives 0x40 and k = 3
// gives 0x80.
uint32_t Channel(int32_t color, int32_t k) { return (static_cast<uint32_t>(color) >> (8 * k)) & 0xFFu; }

// True when the segment touches or crosses the rectangle, edges included. The two range checks
// drop segments wholly to one side; what is left still may pass a corner outside, which the corner
// test below settles. A zero-length segment gets side 0 at each corner and so meets the rectangle
// once its point has passed the range checks.
bool SegmentMeets(const PolylineWorldRegion& r, double ax, double ay, double bx, double by) {
  if (std::max(ax, bx) < r.minX || std::min(ax, bx) > r.maxX) return false;
  if (std::max(ay, by) < r.minY || std::min(ay, by) > r.maxY) return false;
  // Both ends inside, or the segment crosses the rectangle: test the
  // rectangle's corners against the segment's line.
  const double dx = bx - ax;
  const double dy = by - ay;
  const double cx[4] = {r.minX, r.maxX, r.maxX, r.minX};
  const double cy[4] = {r.minY, r.minY, r.maxY, r.maxY};
  int32_t above = 0;
  int32_t below = 0;
  for (int i = 0; i < 4; ++i) {
    // The sign tells on which side of the line the corner lies; 0 is on the line and counts for
    // both sides. For a rectangle 0..10 by 0..10 and the segment (-6,8) to (4,14), the ranges
    // overlap, but the corners give -116, -176, -76 and -16: all on one side, so there is no
    // meeting.
    const double side = dx * (cy[i] - ay) - dy * (cx[i] - ax);
    if (side >= 0) ++above;
    if (side <= 0) ++below;
  }
  return above > 0 && below > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Free functions

bool StepPolylineFlow(const PolylineFlowStyle& style, PolylineFlowState& state, int64_t nowMs) {
  // Works out the flow offset and the progress length for nowMs. A period or divisor that is not
  // usable falls back to its default, so neither division below can hit zero.
  const double elapsed = static_cast<double>(nowMs - state.flowStartMs);
  const double period = style.periodMs > 0.0f ? style.periodMs : kFlowDefaultPeriodMs;
  const double divisor = style.divisor >= 1 ? style.divisor : kFlowDefaultDivisor;
  // Once a limited number of repeats has run out, this block is passed over and flowOffset keeps
  // its last value, so the texture stands still.
  if (style.repeatCount == kFlowRepeatEndless || period * style.repeatCount > elapsed) {
    const double cycle = state.totalLength / divisor;
    // The offset runs through one cycle per period and wraps. With totalLength 300, divisor 3 and
    // period 2000 ms, a cycle is 100 long, and 2500 ms after the start the offset is 125 mod 100 =
    // 25. A clock that reads before flowStartMs counts as 0, and an empty line gives 0 because
    // fmod by 0 would yield NaN.
    state.flowOffset = cycle > 0.0 ? static_cast<float>(fmod(cycle / period * std::max(elapsed, 0.0), cycle)) : 0.0f;
  }
  // With no duration the factor stays 0, which gives progressLength 0 for a nonzero direction and
  // the full length for direction 0. With totalLength 300 and a quarter of the duration gone, the
  // two directions give 75 and 225.
  const double factor = style.progressDurationMs > 0.0f
                            ? static_cast<double>(nowMs - state.progressStartMs) / style.progressDurationMs
                            : 0.0;
  state.progressLength = static_cast<float>(style.progressDirection != 0 ? state.totalLength * factor
                                                                         : state.totalLength * (1.0 - factor));
  // The answer is the state before this step, so the step that ends the progress still returns
  // true and the caller asks for one more update.
  const bool wasAnimating = state.animating;
  state.animating = factor > 0.0 && factor < 1.0;
  return wasAnimating;
}

// Blends the colours in place where runs of equal colour meet. It lists the run starts between the
// two end indexes, then fades from the middle of one run to the middle of the next. False means
// too few colours or no change to blend; a list refused for these reasons is left as it was.
bool ApplyColorGradient(const void* self, std::vector<int32_t>& colors) {
  const int32_t n = static_cast<int32_t>(colors.size());
  if (n < 2) {
    VELD_LOGI(kColorLine3DLogTag, "[this=%p]vecColors size < 2", self);
    return false;
  }
  std::vector<int32_t> changes;
  changes.push_back(0);
  // The scan stops at n - 2 because the last index is added below in any case; adding it twice
  // would make an empty run. A colour that differs only in the last entry is therefore not a
  // change: A A B is refused as having none.
  for (int32_t i = 1; i <= n - 2; ++i) {
    if (colors[static_cast<size_t>(i)] != colors[static_cast<size_t>(i - 1)]) changes.push_back(i);
  }
  changes.push_back(n - 1);
  if (changes.size() < 3) {
    VELD_LOGI(kColorLine3DLogTag, "[this=%p]changeIndexList size < 3", self);
    return false;
  }
  for (size_t j = 1; j + 1 < changes.size(); ++j) {
    const int32_t a = changes[j - 1];
    const int32_t b = changes[j];
    const int32_t c = changes[j + 1];
    // For A A A A B B B B the changes are 0, 4 and 7, so mid1 = 2 and mid2 = 4 + 1 = 5. Entries 3
    // and 4 become one third and two thirds of the way from A to B.
    const int32_t mid1 = a + (b - a) / 2;
    const int32_t mid2 = b + (c - b) / 2;
    // The step is divided by mid2 - mid1, so the gap must be positive.
    if (mid2 <= mid1) {
      VELD_LOGI(kColorLine3DLogTag, "[this=%p]mid2 < mid1 or mid2 == mid1", self);
      return false;
    }
    float value[kColorChannels];
    float step[kColorChannels];
    for (int32_t k = 0; k < kColorChannels; ++k) {
      const float from = static_cast<float>(Channel(colors[static_cast<size_t>(mid1)], k));
      const float to = static_cast<float>(Channel(colors[static_cast<size_t>(mid2)], k));
      step[k] = (to - from) / static_cast<float>(mid2 - mid1);
      value[k] = from;
    }
    // Both midpoints keep their colour. The mid2 of one change is the mid1 of the next, so the
    // next fade starts from an unblended colour.
    for (int32_t i = mid1 + 1; i < mid2; ++i) {
      uint32_t packed = 0;
      for (int32_t k = 0; k < kColorChannels; ++k) {
        value[k] += step[k];
        // Adding the step again and again gathers rounding error, and converting a negative float
        // to unsigned is undefined, so the value is clamped first. The cast then drops the
        // fraction.
        const float v = std::min(std::max(value[k], 0.0f), kColorChannelMax);
        packed |= static_cast<uint32_t>(v) << (8 * k);
      }
      colors[static_cast<size_t>(i)] = static_cast<int32_t>(packed);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Construction

MapPolyline3DColorOverlayItem::MapPolyline3DColorOverlayItem(int32_t code, bool threadSafe)
    : MapPolylineColorOverlayItem(code, threadSafe), m_store(this) {
  addItemType(kMapOverlayItemTypePolyline3DColorAlt);
  // Progress is timed from the creation of the item. constructLineBuilder restarts the flow clock
  // but leaves this one, so a rebuild does not start the progress over.
  m_flowState.progressStartMs = nowMs();
}

MapPolyline3DColorOverlayItem::~MapPolyline3DColorOverlayItem() { destroyLineBuilder(); }

int64_t MapPolyline3DColorOverlayItem::nowMs() const {
  // Loaded once into a local, so the null check and the call see the same clock even if another
  // thread swaps it in between.
  Clock clock = m_clock.load();
  return clock != nullptr ? clock() : qtk::WallClockMillis();
}

// ---------------------------------------------------------------------------
// Points, flags and colours

void MapPolyline3DColorOverlayItem::setColors3D(const int32_t* colors, const int32_t* sideColors, int32_t count) {
  ITEM_LOCKED();
  if (colors == nullptr || count < 1) return;
  // A true answer is only logged as passing the capacity hint; the call carries on.
  if (_colors3D.assign(colors, count, m_pointStore->total3DNum()))
    VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:numPoint > _points3DTotalNum", static_cast<void*>(this));
  if (sideColors != nullptr) {
    if (_sideColors3D.assign(sideColors, count, m_pointStore->total3DNum()))
      VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:_sideColors3D numPoint > _points3DTotalNum",
                static_cast<void*>(this));
  } else if (_sideColors3D.count != _colors3D.count) {
    // Called without side colours, the old ones stay as long as there are as many as the new
    // colours. Otherwise they would no longer pair up with the points and are dropped.
    _sideColors3D.clear();
  }
}

void MapPolyline3DColorOverlayItem::setAuxiliaryFlag(bool flag) {
  ITEM_LOCKED();
  m_auxiliaryFlag = flag;
}

bool MapPolyline3DColorOverlayItem::getAuxiliaryFlag() const {
  ITEM_LOCKED_READ();
  return m_auxiliaryFlag;
}

void MapPolyline3DColorOverlayItem::setPoints3D(const Coord3D<double>* points, int32_t count, OverlayCoordType type) {
  ITEM_LOCKED();
  // An empty call leaves the stored points in place, so it cannot be used to clear the line.
  if (points == nullptr || count < 1) return;
  // The 3D points leave the item bound as it is.
  PolylineWorldRegion unused;
  m_store.setPoints3D(points, count, unused, type);
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::setTexture3D(const PolylineTexture3D& texture) {
  ITEM_LOCKED();
  m_texture3D = texture;
  // The cached line texture belongs to the old setting. The mesh has to go too, because
  // configure3DBuilder writes texture coordinates that depend on whether a 3D texture is set.
  Textures().cachedLine().Reset();
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::getTexture3D(PolylineTexture3D& texture) const {
  ITEM_LOCKED_READ();
  texture = m_texture3D;
}

void MapPolyline3DColorOverlayItem::setLinePattern3D(const PolylineLinePattern& pattern) {
  ITEM_LOCKED();
  m_linePattern3D = pattern;
  // The pattern is built into the mesh by configure3DBuilder, which uses it only when the item has
  // its own 3D texture.
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::setSidePattern3D(const float side[4]) {
  if (side == nullptr) return;
  ITEM_LOCKED();
  // Copies the size of the member, so the caller must pass as many floats as m_sidePattern3D
  // holds.
  memcpy(m_sidePattern3D, side, sizeof m_sidePattern3D);
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::addPoints(const Coord3D<double>* points, int32_t count, OverlayCoordType type) {
  ITEM_LOCKED();
  if (points == nullptr || count < 1) return;
  // Summed in 64 bits, since two int32 counts can overflow. An append that would pass the int32
  // range is dropped with the item unchanged.
  const int64_t wanted = static_cast<int64_t>(m_pointStore->count()) + count;
  if (wanted > std::numeric_limits<int32_t>::max()) return;
  const int32_t total = static_cast<int32_t>(wanted);
  const int32_t old = m_pointStore->count();
  if (!m_pointStore->array() || total > m_pointStore->capacity()) {
    if (m_pointStore->totalNum() != 0 && m_pointStore->totalNum() < total)
      VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:_points _pointsCount = %d, totalNumPoint = %d",
                static_cast<void*>(this), total, m_pointStore->totalNum());
    const int32_t capacity = route_arrays::SetCapacity(total, m_pointStore->totalNum());
    int32_t allocated = m_pointStore->array() ? m_pointStore->capacity() : 0;
    route_arrays::Regrow(m_pointStore->array(), allocated, capacity, old);
    // The point array and the skip array share one capacity, which is written back only after both
    // have been regrown. Reading it again here gives the old size for the skip array; a missing
    // skip array starts from 0.
    allocated = m_pointStore->array() ? m_pointStore->capacity() : 0;
    if (!m_pointStore->skip()) allocated = 0;
    route_arrays::Regrow(m_pointStore->skip(), allocated, capacity, old);
    m_pointStore->capacity() = capacity;
  }
  m_pointStore->count() = total;
  // old and total bound the new points: with 10 points stored and 5 appended they are 10 and 15.
  updatePointsAndItemBound(points, count, type, m_pointStore->array().get(), old, total);
  // The stored thinning distance belongs to the shorter line. The next 2D build works it out again
  // before it marks the points to skip.
  Thinning().distance() = 0;
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::addColors(const int32_t* colors, const int32_t* sideColors, int32_t count) {
  ITEM_LOCKED();
  if (colors == nullptr || count < 1) return;
  // Points must be added before their colours: 12 colours for a line of 10 points are refused
  // whole, and the mesh stays as it is. Only the size of this batch is checked here; append gets
  // the point count as well, to judge it together with the colours already stored.
  if (count > m_pointStore->count()) {
    VELD_LOGW(kColorLine3DLogTag, "[this=%p]routepoint: %d colours for %d points refused", static_cast<void*>(this),
              count, m_pointStore->count());
    return;
  }
  if (_colors.append(colors, count, m_pointStore->count(), m_pointStore->totalNum()))
    VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:_colors _pointsCount = %d, totalNumPoint = %d",
              static_cast<void*>(this), m_pointStore->count(), m_pointStore->totalNum());
  if (sideColors != nullptr && _sideColors.append(sideColors, count, m_pointStore->count(), m_pointStore->totalNum()))
    VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:_sideColors _pointsCount = %d, totalNumPoint = %d",
              static_cast<void*>(this), m_pointStore->count(), m_pointStore->totalNum());
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::addColors3D(const int32_t* colors, const int32_t* sideColors, int32_t count) {
  ITEM_LOCKED();
  if (colors == nullptr || count < 1) return;
  // Measured against the 3D points, whose count is independent of the 2D line. addPoints3D must
  // therefore come before this call.
  const int32_t points = m_store.points3DCount();
  if (count > points) {
    VELD_LOGW(kColorLine3DLogTag, "[this=%p]routepoint: %d colours for %d 3D points refused", static_cast<void*>(this),
              count, points);
    return;
  }
  if (_colors3D.append(colors, count, points, m_pointStore->total3DNum()))
    VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:_colors3D _points3DCount = %d, totalNumPoint = %d",
              static_cast<void*>(this), points, m_pointStore->total3DNum());
  if (sideColors != nullptr && _sideColors3D.append(sideColors, count, points, m_pointStore->total3DNum()))
    VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:_sideColors3D _points3DCount = %d, totalNumPoint = %d",
              static_cast<void*>(this), points, m_pointStore->total3DNum());
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::setColorList(const int32_t* colors, const int32_t* sideColors, int32_t count) {
  ITEM_LOCKED();
  if (colors == nullptr || count < 1) return;
  // The colours are kept as handed in, so that later appends can blend the whole line again. The
  // old side list goes even when no side colours come along, or it would describe an earlier line.
  m_colorList.clear();
  m_sideColorList.clear();
  m_colorList.assign(colors, colors + count);
  if (sideColors != nullptr) m_sideColorList.assign(sideColors, sideColors + count);
  if (!setGradedColorLists()) setColors(colors, sideColors, count);
}

void MapPolyline3DColorOverlayItem::appendColorList(const int32_t* colors, const int32_t* sideColors, int32_t count) {
  ITEM_LOCKED();
  if (colors == nullptr || count < 1) return;
  m_colorList.insert(m_colorList.end(), colors, colors + count);
  if (sideColors != nullptr) m_sideColorList.insert(m_sideColorList.end(), sideColors, sideColors + count);
  // With the gradient on, the whole list is blended afresh, because new entries move the middle of
  // the last run. Appending four B to A A A A B B B B moves the last index from 7 to 11 and mid2
  // from 5 to 7, so entries 3 to 6 are blended instead of 3 and 4. Without the gradient only the
  // new colours are added.
  if (!setGradedColorLists()) addColors(colors, sideColors, count);
}

bool MapPolyline3DColorOverlayItem::setGradedColorLists() {
  if (!m_colorGradient) return false;
  // Works on copies: blending the kept lists would blend colours a second time on the next append.
  std::vector<int32_t> line = m_colorList;
  std::vector<int32_t> side = m_sideColorList;
  // The result is not needed. A list too short or with a single colour stays unblended and is set
  // all the same.
  ApplyColorGradient(this, line);
  ApplyColorGradient(this, side);
  // Side colours go along only when there is one for every colour.
  setColors(line.data(), side.size() >= line.size() ? side.data() : nullptr, static_cast<int32_t>(line.size()));
  return true;
}

bool MapPolyline3DColorOverlayItem::setFlowStyle(const PolylineFlowStyle& style) {
  // Written as a negated comparison so that NaN is refused too, as period <= 0 would be false for
  // it. Infinity is caught by isfinite. A refused style leaves the current one in force.
  if (!(style.periodMs > 0.0f) || !std::isfinite(style.periodMs) || style.divisor < 1) {
    VELD_LOGW(kColorLine3DLogTag, "[this=%p]flow style refused: period %f, divisor %d", static_cast<void*>(this),
              static_cast<double>(style.periodMs), style.divisor);
    return false;
  }
  ITEM_LOCKED();
  m_flowStyle = style;
  return true;
}

PolylineFlowStyle MapPolyline3DColorOverlayItem::getFlowStyle() const {
  ITEM_LOCKED_READ();
  return m_flowStyle;
}

void MapPolyline3DColorOverlayItem::setPointFlags(const uint8_t* flags, int32_t num) {
  ITEM_LOCKED();
  MapPolylineOverlayItem::setPointFlags(flags, num);
  // addPointFlags writes up to this many flags without growing the array, so the value must not
  // exceed what the base call has allocated.
  m_flagCapacity = m_pointStore->flags() ? route_arrays::SetCapacity(num, m_pointStore->totalNum()) : 0;
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::addPointFlags(const uint8_t* flags, int32_t count) {
  ITEM_LOCKED();
  if (flags == nullptr || count < 1) return;
  const int64_t wanted = static_cast<int64_t>(m_pointStore->flagCount()) + count;
  if (wanted > std::numeric_limits<int32_t>::max()) return;
  const int32_t total = static_cast<int32_t>(wanted);
  // Without an array a leftover count means nothing: the new flags go in from index 0, and the
  // count is set from `old` below.
  const int32_t old = m_pointStore->flags() ? m_pointStore->flagCount() : 0;
  if (!m_pointStore->flags() || total > m_flagCapacity) {
    if (m_pointStore->totalNum() != 0 && m_pointStore->totalNum() < total)
      VELD_LOGI(kColorLine3DLogTag, "[this=%p]routepoint:_pointsFlag _pointsFlagCount = %d, totalNumFlag = %d",
                static_cast<void*>(this), total, m_pointStore->totalNum());
    int32_t allocated = m_pointStore->flags() ? m_flagCapacity : 0;
    route_arrays::Regrow(m_pointStore->flags(), allocated, route_arrays::SetCapacity(total, m_pointStore->totalNum()),
                         old);
    // Takes over the size after the regrow, so the next append grows the array only when its total
    // passes it.
    m_flagCapacity = allocated;
  }
  memcpy(m_pointStore->flags().get() + old, flags, static_cast<size_t>(count));
  m_pointStore->flagCount() = old + count;
  m_meshValid.store(false);
}

void MapPolyline3DColorOverlayItem::addPoints3D(const Coord3D<double>* points, int32_t count, OverlayCoordType type) {
  ITEM_LOCKED();
  if (points == nullptr || count < 1) return;
  m_store.addPoints3D(points, count, type);
  m_meshValid.store(false);
}

// ---------------------------------------------------------------------------
// Reads

std::vector<Coord3D<double>> MapPolyline3DColorOverlayItem::getPoints3D() const {
  // Gives a copy of the points as stored: those set in degrees come back in world units.
  ITEM_LOCKED_READ();
  std::vector<Coord3D<double>> out;
  const vitrel::Vector3d* p = m_store.points3D();
  if (p == nullptr) return out;
  out.reserve(static_cast<size_t>(m_store.points3DCount()));
  for (int32_t i = 0; i < m_store.points3DCount(); ++i) out.push_back({p[i].x, p[i].y, p[i].z});
  return out;
}

int32_t MapPolyline3DColorOverlayItem::getPoints3DCount() const {
  ITEM_LOCKED_READ();
  return m_store.points3DCount();
}

std::vector<int32_t> MapPolyline3DColorOverlayItem::getColors(bool threeD) const {
  ITEM_LOCKED_READ();
  const LineColorArray& a = threeD ? _colors3D : _colors;
  // A missing array has no pointer to build the vector from, so it is answered with an empty list.
  if (a.empty()) return {};
  return std::vector<int32_t>(a.values.get(), a.values.get() + a.count);
}

std::vector<int32_t> MapPolyline3DColorOverlayItem::getSideColors(bool threeD) const {
  ITEM_LOCKED_READ();
  const LineColorArray& a = threeD ? _sideColors3D : _sideColors;
  if (a.empty()) return {};
  return std::vector<int32_t>(a.values.get(), a.values.get() + a.count);
}

std::vector<int32_t> MapPolyline3DColorOverlayItem::getColorList() const {
  // These are the colours as handed in, before blending, because setGradedColorLists blends only
  // copies.
  ITEM_LOCKED_READ();
  return m_colorList;
}

PolylineFlowState MapPolyline3DColorOverlayItem::getFlowState() const {
  ITEM_LOCKED_READ();
  return m_flowState;
}

bool MapPolyline3DColorOverlayItem::isFlowMode() const {
  // 3D mode wins over flow, whatever the flow style says. No lock is taken here; recalculate,
  // LayoutLine and updateRenderParams call it while holding theirs.
  return !m_mode3D && m_flowStyle.textureId >= kFlowFirstTexture;
}

// ---------------------------------------------------------------------------
// Modes and builders

void MapPolyline3DColorOverlayItem::updateClipRect(IMapView* view, bool allow3D) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  // 3D mode needs the caller's consent and at least two 3D points, the minimum buildLine3D
  // accepts. Otherwise the item falls back to its 2D line.
  updateBuildMode(posture, allow3D && m_store.points3D() != nullptr && m_store.points3DCount() >= 2);
}

void MapPolyline3DColorOverlayItem::updateBuildMode(IMapPosture* posture, bool mode3D) {
  const float zoom = posture->getZoomLevel();
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  // Without a map bound, the mode, the region and the mesh stay as they are.
  if (!posture->getMapBound(x, y, w, h, true)) return;
  // The mesh covers m_buildRegion, so it can be reused while the visible bound lies within it.
  // With a region from 100 to 500 in x, a view at x = 200 and 250 wide ends at 450 and is inside;
  // moved to x = 300 it ends at 550 and forces a rebuild.
  const bool inside =
      x >= m_buildRegion.minX && x + w <= m_buildRegion.maxX && y >= m_buildRegion.minY && y + h <= m_buildRegion.maxY;
  if (fabsf(m_buildZoom - zoom) <= kColorLineRebuildZoomStep && mode3D == m_mode3D && inside) return;
  if (mode3D != m_mode3D) {
    // The two geometries may draw with different textures.
    Textures().cachedLine().Reset();
  }
  m_mode3D = mode3D;
  m_meshValid.store(false);
  m_buildRegion.surround(x, y, w, h);
}

bool MapPolyline3DColorOverlayItem::recalculate(IMapView* view, bool allow3D) {
  // Streaming appends and style changes from other threads wait for the
  // build.
  ITEM_LOCKED();
  // The first callback settles m_mode3D and may clear the mesh flag; the second reads the mode to
  // choose the build.
  return PolylineLineSteps::rebuildStale(
      *this, view, [&] { updateClipRect(view, allow3D); },
      [&] {
        if (m_mode3D) {
          buildLine3D(view);
          return;
        }
        // Thinning sets the skip marks that the 2D builds read, so both calls must come before
        // them. The 3D build returns earlier, as it uses no skip marks.
        Thinning().updateThinningDistance(view);
        markSkippedPoints(view);
        if (isFlowMode()) {
          buildFlowLine(view);
        } else {
          clipAndBuildLine(view, false);
        }
      });
}

void MapPolyline3DColorOverlayItem::constructLineBuilder(IMapView* view) {
  if (m_mode3D) {
    if (!_colors3D.empty()) {
      if (!m_lineBuilder) {
        m_lineBuilder = std::make_unique<ColorLineBuilder>();
        m_builderKind = kLineBuilderKindColor;
      }
      // colorBuilderOf answers null for other builder kinds, so the kind is checked before its
      // result is used.
      if (m_builderKind == kLineBuilderKindColor) {
        colorBuilderOf()->setColorGradient(m_colorGradient);
        m_colorBuilderInUse = true;
      }
    } else {
      m_colorBuilderInUse = false;
      if (!m_lineBuilder) {
        m_lineBuilder = std::make_unique<PolylineLineBuilder>(Options().values().flatLineBuilder);
        m_lineBuilder->setSplitSharpTurns(false);
        m_lineBuilder->setRoundJoins(true);
        m_builderKind = kLineBuilderKindPlain;
      }
    }
  } else if (!isFlowMode()) {
    MapPolylineColorOverlayItem::constructLineBuilder(view);
    // Records which class the base call has created, judged by m_colorBuilderInUse. The casts in
    // this class go by m_builderKind and would be wrong with a stale value.
    if (m_builderKind == kLineBuilderKindNone)
      m_builderKind = m_colorBuilderInUse ? kLineBuilderKindColor : kLineBuilderKindPlain;
  } else {
    // Each flow build starts the flow from offset 0. The length is filled in by buildFlowLine
    // after its walk.
    m_flowState.totalLength = 0.0;
    m_flowState.flowOffset = 0.0f;
    m_flowState.flowStartMs = nowMs();
    m_flowState.progressLength = 0.0f;
    // The flow pass needs the distances only the flow builder keeps.
    if (m_lineBuilder && m_builderKind != kLineBuilderKindFlow) destroyLineBuilder();
    if (!m_lineBuilder) {
      m_lineBuilder = std::make_unique<RouteLineBuilder>();
      m_builderKind = kLineBuilderKindFlow;
    }
    m_colorBuilderInUse = false;
  }
  // The pointer is used unchecked, so each branch above must leave a builder behind.
  m_lineBuilder->reset();
}

ColorLineBuilder* MapPolyline3DColorOverlayItem::colorBuilderOf() const {
  // The cast goes by m_builderKind alone. Whoever creates or replaces m_lineBuilder has to set the
  // kind with it.
  return m_builderKind == kLineBuilderKindColor ? static_cast<ColorLineBuilder*>(m_lineBuilder.get()) : nullptr;
}

void MapPolyline3DColorOverlayItem::destroyLineBuilder() {
  // The kind and the in-use flag describe this pointer and are cleared with it, so that no later
  // cast trusts them for a builder that is gone.
  m_lineBuilder.reset();
  m_builderKind = kLineBuilderKindNone;
  m_colorBuilderInUse = false;
}

void MapPolyline3DColorOverlayItem::moveTo(double x, double y, double z, bool isFirst, int32_t index) {
  if (m_builderKind == kLineBuilderKindFlow && m_lineBuilder) {
    // `index` is the point's place in the full array, not the number of the emitted vertex, so
    // skipped and clipped points do not shift the distances. An index outside them gets 0.
    const float d = index >= 0 && index < static_cast<int32_t>(m_walkDistances.size())
                        ? m_walkDistances[static_cast<size_t>(index)]
                        : 0.0f;
    static_cast<RouteLineBuilder*>(m_lineBuilder.get())->moveTo(isFirst, x, y, z, d);
    return;
  }
  ColorLineBuilder* builder = m_colorBuilderInUse ? colorBuilderOf() : nullptr;
  if (builder == nullptr) {
    MapPolylineOverlayItem::moveTo(x, y, z, isFirst, index);
    return;
  }
  // The index counts in the array of the current mode, so the colours must come from the same
  // mode; 2D and 3D points need not match in number.
  const LineColorArray& colors = m_mode3D ? _colors3D : _colors;
  const LineColorArray& sides = m_mode3D ? _sideColors3D : _sideColors;
  // x, y and z are relative to the build origin here, which keeps them small enough for float.
  builder->moveTo(isFirst, static_cast<uint32_t>(colors.at(index)), static_cast<uint32_t>(sides.at(index)),
                  static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void MapPolyline3DColorOverlayItem::lineTo(double x, double y, double z, int32_t index) {
  if (m_builderKind == kLineBuilderKindFlow && m_lineBuilder) {
    const float d = index >= 0 && index < static_cast<int32_t>(m_walkDistances.size())
                        ? m_walkDistances[static_cast<size_t>(index)]
                        : 0.0f;
    static_cast<RouteLineBuilder*>(m_lineBuilder.get())->lineTo(x, y, z, d);
    return;
  }
  ColorLineBuilder* builder = m_colorBuilderInUse ? colorBuilderOf() : nullptr;
  if (builder == nullptr) {
    MapPolylineOverlayItem::lineTo(x, y, z, index);
    return;
  }
  const LineColorArray& colors = m_mode3D ? _colors3D : _colors;
  const LineColorArray& sides = m_mode3D ? _sideColors3D : _sideColors;
  builder->lineTo(static_cast<uint32_t>(colors.at(index)), static_cast<uint32_t>(sides.at(index)),
                  static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// ---------------------------------------------------------------------------
// Builds

void MapPolyline3DColorOverlayItem::emitClipped(const vitrel::Vector3d* p, int32_t count, const uint8_t* skip,
                                                double rx, double ry, bool useZ, bool wrap) {
  // Walks the kept points and sends only the stretches that meet m_buildRegion. If of four points
  // only the segment from 1 to 2 meets it, point 0 is dropped, point 1 becomes a moveTo because
  // its next segment meets, point 2 a lineTo, and point 3 ends the strip.
  auto kept = [&](int32_t i) { return skip == nullptr || skip[i] != kPolylinePointSkipped; };
  auto xOf = [&](int32_t i) { return wrap ? WrapWorldXNear(p[i].x, rx) : p[i].x; };
  // prev is the last kept point, emitted or not; prevEmitted tells whether the builder ends at it
  // and a lineTo may follow.
  int32_t prev = -1;
  bool prevEmitted = false;
  int32_t segments = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!kept(i)) continue;
    int32_t next = i + 1;
    while (next < count && !kept(next)) ++next;
    const double x = xOf(i);
    bool meets = false;
    bool jump = false;
    if (prev >= 0) {
      const double px = xOf(prev);
      // A wrapped piece whose length differs from the real one crosses the
      // world's seam: a new strip starts here.
      jump = wrap && fabs((x - px) - (p[i].x - p[prev].x)) > kColorLineWrapJump;
      meets = !jump && SegmentMeets(m_buildRegion, px, p[prev].y, x, p[i].y);
    }
    // A point also counts when only the segment after it meets the region, as that segment needs
    // its start. If the strip is still open at such a point, it simply runs on through the segment
    // in between.
    if (!meets && next < count) meets = SegmentMeets(m_buildRegion, x, p[i].y, xOf(next), p[next].y);
    if (count == 1) meets = true;
    const double z = useZ ? p[i].z : 0.0;
    if (!meets) {
      prevEmitted = false;
    } else if (!prevEmitted || jump) {
      // The origin is subtracted in double before the builders narrow to float. Callers must store
      // the same rx and ry in m_buildOrigin, or the line is drawn shifted.
      moveTo(x - rx, p[i].y - ry, z, false, i);
      prevEmitted = true;
      segments = 0;
    } else {
      lineTo(x - rx, p[i].y - ry, z, i);
      if (++segments >= kColorLineStripMaxSegments) {
        // The strip is cut at its segment limit, and the next one starts from the same point
        // again, so no gap appears between them.
        moveTo(x - rx, p[i].y - ry, z, false, i);
        segments = 0;
      }
    }
    prev = i;
  }
}

void MapPolyline3DColorOverlayItem::configure3DBuilder(OverlayLineBuilder* builder) {
  const float units = m_worldScale;
  PolylineLineSteps::setBuilderWidths(*this, builder, m_widthScale);
  // The item's own 3D texture brings its own patterns for line and border; without it both come
  // from the shared 2D layout. The repeat length is the shared one in both cases, scaled to world
  // units.
  const bool own = m_texture3D.textureId >= 0;
  if (own) {
    builder->setTextureLayout(m_linePattern3D.values[0], m_linePattern3D.values[1], m_linePattern3D.values[2],
                              m_linePattern3D.values[3], Textures().layout().repeatLength * units);
  } else {
    builder->setTextureLayout(Textures().layout().uA, Textures().layout().vA, Textures().layout().uB,
                              Textures().layout().vB, Textures().layout().repeatLength * units);
  }
  if (Textures().borderEnabled()) {
    const float* side = own ? m_sidePattern3D : Textures().borderLayout();
    builder->setBorderTextureLayout(side[0], side[1], side[2], side[3]);
    builder->enableBorderTexture(kPolylineEndCapsOn);
  }
}

void MapPolyline3DColorOverlayItem::buildLine3D(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  const vitrel::Vector3d* points = m_store.points3D();
  const int32_t count = m_store.points3DCount();
  if (posture == nullptr || points == nullptr || count < 2 || !hasLineWidth()) return;
  OverlayLineBuilder* builder = PolylineLineSteps::startBuild(*this, view, posture);
  if (builder == nullptr) return;
  configure3DBuilder(builder);
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  if (!posture->getMapBound(x, y, w, h, true)) return;
  // x and y are handed on to the coordinate mode first; the values after this call are the origin
  // for emitting, drawing and avoidance.
  if (!PolylineApplyCoordMode(*this, view, x, y)) return;
  // No skip marks, real heights and no wrapping at the world's seam: the 3D points are taken as
  // they are.
  emitClipped(points, count, nullptr, x, y, true, false);
  builder->finish();
  // Set only after the builder has finished. LayoutLine draws nothing without the flag, so a build
  // that returned early above does not show half a line.
  m_meshValid.store(true);
  m_buildOrigin = vitrel::Vector3d{x, y, 0.0};
  Avoidance().updateAvoidanceAreas(view, points, count, x, y);
}

void MapPolyline3DColorOverlayItem::buildFlowLine(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || !m_pointStore->array() || m_pointStore->count() < 2 || !hasLineWidth()) return;
  OverlayLineBuilder* builder = PolylineLineSteps::startBuild(*this, view, posture);
  if (builder == nullptr) return;
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  if (!PolylineApplyCoordMode(*this, view, cx, cy)) return;
  const float units = m_worldScale;
  // Widths are given in screen terms and scaled by m_worldScale; fillFlowPass hands its inverse to
  // the pass.
  m_lineWidthWorld = static_cast<double>(units) * m_lineWidth;
  builder->setVertexMode(kPolylineBuilderVertexMode);
  builder->setWidth(static_cast<float>(m_lineWidthWorld));
  const PolylineLinePattern& pattern = m_flowStyle.pattern;
  builder->setTextureLayout(pattern.values[0], pattern.values[1], pattern.values[2], pattern.values[3],
                            m_flowStyle.patternWidth * units);
  m_textureLength = m_flowStyle.patternWidth;
  m_textureFlipped = pattern.values[1] > pattern.values[3];
  if (Textures().borderEnabled()) {
    builder->setBorderTextureLayout(Textures().borderLayout()[0], Textures().borderLayout()[1],
                                    Textures().borderLayout()[2], Textures().borderLayout()[3]);
    builder->enableBorderTexture(kPolylineEndCapsOn);
  }
  // The distance along the walked points (heights included) at every point.
  const uint8_t* skip = m_pointStore->skip().get();
  // Skipped points keep the distance 0, which is not read because emitClipped gets the same skip
  // marks. The array must be complete before that call, since moveTo and lineTo look the distances
  // up by index.
  m_walkDistances.assign(static_cast<size_t>(m_pointStore->count()), 0.0f);
  double total = 0.0;
  int32_t prev = -1;
  for (int32_t i = 0; i < m_pointStore->count(); ++i) {
    if (skip != nullptr && skip[i] == kPolylinePointSkipped) continue;
    if (prev >= 0) {
      const double dx = m_pointStore->array()[i].x - m_pointStore->array()[prev].x;
      const double dy = m_pointStore->array()[i].y - m_pointStore->array()[prev].y;
      const double dz = m_pointStore->array()[i].z - m_pointStore->array()[prev].z;
      // Points (0,0,0), (3,4,0) and (3,4,12) get the distances 0, 5 and 17. The stored x is used,
      // not the wrapped one, so crossing the seam adds no extra length. Parts outside the build
      // region count too, so clipping does not shift the flow. The sum stays in double to keep
      // rounding from piling up on long lines.
      total += sqrt(dx * dx + dy * dy + dz * dz);
    }
    m_walkDistances[static_cast<size_t>(i)] = static_cast<float>(total);
    prev = i;
  }
  // constructLineBuilder zeroes the length, so it can be set only after the builder has been made.
  m_flowState.totalLength = total;
  // Drawn flat and wrapped near the map centre, although the distances include the heights.
  emitClipped(m_pointStore->array().get(), m_pointStore->count(), skip, cx, cy, false, true);
  builder->finish();
  m_meshValid.store(true);
  m_buildOrigin = vitrel::Vector3d{cx, cy, 0.0};
  Avoidance().updateAvoidanceAreas(view, m_pointStore->array().get(), m_pointStore->count(), cx, cy);
}

// ---------------------------------------------------------------------------
// Passes

void MapPolyline3DColorOverlayItem::LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  ITEM_LOCKED();
  if (view == nullptr || !isItemVisible() || !m_meshValid.load()) return;
  if (m_mode3D) {
    // The colour passes read streams that only the colour builder keeps, so the choice follows the
    // builder in use rather than the presence of colours.
    if (m_colorBuilderInUse) {
      layoutColorLine3D(view, layout, second);
    } else {
      layoutLine3D(view, layout, second);
    }
  } else if (!isFlowMode()) {
    MapPolylineColorOverlayItem::LayoutLine(view, layout, second);
  } else if (!second) {
    layoutFlowLine(view, layout, false);
  }
}

void MapPolyline3DColorOverlayItem::layoutLine3D(IMapView* view, vitrel::LayoutParameter* layout, bool side) {
  const bool own = m_texture3D.textureId >= kFlowFirstTexture;
  // The two passes differ in draw order and in the `side` argument; both use stream 0, as this
  // line has no per-point colours.
  drawLinePass(view, layout, side, 0, side ? kLine3DSideOrder : kLine3DOrder,
               own ? m_texture3D.textureId : Textures().lines().lineTextureId,
               own ? m_texture3D.textureName : Textures().lines().lineTextureName);
}

void MapPolyline3DColorOverlayItem::layoutColorLine3D(IMapView* view, vitrel::LayoutParameter* layout, bool side) {
  const bool own = m_texture3D.textureId >= kFlowFirstTexture;
  // Line and side colours lie in separate streams of one mesh, so the pass picks its stream as
  // well as its order.
  drawLinePass(view, layout, side, side ? kColorStreamSide : kColorStreamLine,
               side ? kColorLine3DSideOrder : kColorLine3DOrder,
               own ? m_texture3D.textureId : Textures().lines().lineTextureId,
               own ? m_texture3D.textureName : Textures().lines().lineTextureName);
}

void MapPolyline3DColorOverlayItem::fillFlowPass(OverlayLinePass& pass) const {
  pass.origin[0] = m_buildOrigin.x;
  pass.origin[1] = m_buildOrigin.y;
  pass.origin[2] = m_buildOrigin.z;
  // Divides by m_worldScale, so callers must make sure that it is above 0, as layoutFlowLine does.
  pass.widthRatio = 1.0f / m_worldScale;
  pass.opacity = static_cast<float>(getAlpha());
  // StepPolylineFlow keeps these values current. After a rebuild the split and the offset are 0
  // until the next step.
  pass.routeValues[kRouteValueSplit] = RouteValueBits(m_flowState.progressLength);
  pass.routeValues[kRouteValueFlowOffset] = RouteValueBits(m_flowState.flowOffset);
  pass.routeValues[kRouteValueFlowState] = RouteValueBits(static_cast<float>(m_flowState.totalLength));
  pass.reserved64[0] = m_flowStyle.renderValues[0];
  pass.reserved64[1] = m_flowStyle.renderValues[1];
  pass.reserved64[2] = m_flowStyle.secondRenderByte;
  pass.reservedFloat = m_flowStyle.progressDirection != 0 ? 1.0f : 0.0f;
  pass.reservedFloat2 = static_cast<float>(m_flowStyle.divisor);
  pass.colorMode = m_flowStyle.renderFlag;
}

void MapPolyline3DColorOverlayItem::layoutFlowLine(IMapView* view, vitrel::LayoutParameter* layout, bool side) {
  // The side pass draws nothing in flow mode.
  if (side || view == nullptr || layout == nullptr || !m_meshValid.load() || m_worldScale <= 0.0f) return;
  vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
  if (!textures) return;
  vitrel::SmartPtr<IOverlayTexture> texture = textures->findTexture(m_flowStyle.textureId);
  // A texture that is not found or cannot be uploaded skips the pass for this frame; a later frame
  // tries again.
  if (!texture || !texture->uploadTexture(view)) return;
  OverlayLineBuilder* builder = m_lineBuilder.get();
  // setFlowStyle can switch to flow while the mesh still comes from another builder, which does
  // not have the streams read below.
  if (builder == nullptr || m_builderKind != kLineBuilderKindFlow) return;
  if (builder->getVertexCount() < 1 || builder->getIndexCount() < 1) return;
  vitrel::RefQueueSet* queues = LineQueues().getQueues(false);
  if (queues == nullptr) return;

  OverlayLineMesh mesh;
  // The two tables run in parallel: entry s of the mesh is filled from stream s of the builder.
  const int32_t entries[4] = {kLineMeshPositions, kLineMeshAttributes, kLineMeshTexCoords, kLineMeshRouteStream};
  const int32_t kinds[4] = {kRouteStreamPosition, kRouteStreamAttributes, kRouteStreamTexcoord, kRouteStreamValue};
  for (int32_t s = 0; s < 4; ++s) {
    int32_t bytes = 0;
    // The mesh holds pointers handed out by the builder, so the builder must not change until the
    // draw call below is done. The lock taken in LayoutLine sees to that.
    mesh.data[entries[s]] = builder->getStream(kinds[s], bytes);
    mesh.sizes[entries[s]] = bytes;
    mesh.strides[entries[s]] = builder->getStride();
    if (mesh.data[entries[s]] == nullptr) return;
  }
  int32_t indexBytes = 0;
  mesh.data[kLineMeshIndexes] = builder->getIndexes(indexBytes);
  mesh.sizes[kLineMeshIndexes] = indexBytes;
  mesh.vertexCount = builder->getVertexCount();
  mesh.indexCount = builder->getIndexCount();
  if (mesh.data[kLineMeshIndexes] == nullptr) return;

  OverlayLinePass pass;
  pass.texture = texture.Get();
  pass.premultiplied = texture->isPreMulAlpha();
  pass.renderParameters = LineQueues().getRenderParameters(false);
  fillFlowPass(pass);
  // Cleared only after the texture, builder and streams have passed their checks, so an early
  // return leaves the earlier queue contents alone.
  LineQueues().clearQueues(false);
  DrawRouteMesh(view, layout, queues, mesh, pass, TileCoordKey(kColorLineOrderGroup, 0, kFlowLineOrder),
                RouteLinePalette{});
  queues->FlushTo(layout);
}

void MapPolyline3DColorOverlayItem::updateRenderParams(IMapView* view) {
  {
    // The lock covers the step and the dirty mark and is released before the base call.
    ITEM_LOCKED();
    if (isFlowMode() && m_meshValid.load()) {
      // A true answer means the progress was running before this step, so another update is
      // requested.
      if (StepPolylineFlow(m_flowStyle, m_flowState, nowMs())) setNeedUpdate(true);
      // The flow values travel with the pass: refill it every frame.
      LineQueues().setQueuesDirty(false, true);
    }
  }
  MapPolylineOverlayItem::updateRenderParams(view);
}

// ---------------------------------------------------------------------------
// Hit tests

bool MapPolyline3DColorOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  ITEM_LOCKED_READ();
  // Tests the points the line was last built from: the 3D ones in 3D mode, otherwise the 2D line
  // of the base class.
  if (m_mode3D) return hitTestPoints(radius, m_store.points3D(), m_store.points3DCount(), x, y);
  return MapPolylineOverlayItem::isIntersectCircle(x, y, radius);
}

bool MapPolyline3DColorOverlayItem::isIntersectRect(double left, double top, double right, double bottom) const {
  ITEM_LOCKED_READ();
  // hitTestRectPoints takes both x limits before the y limits, unlike this method's own left, top,
  // right, bottom.
  if (m_mode3D) return hitTestRectPoints(left, right, top, bottom, m_store.points3D(), m_store.points3DCount());
  return MapPolylineOverlayItem::isIntersectRect(left, top, right, bottom);
}

}  // namespace veld
