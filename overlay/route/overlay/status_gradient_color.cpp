/*
 * Keeps one status value per route point and blends the statuses where one route part meets the
 * next. A colour object holds a current status and reference-counted 2D and 3D lists, so a helper
 * object can write into the list a line parameter holds. The status operator fills those lists
 * from a look and passes them on to route line items. The gradient operator rebuilds a part's
 * points: it sizes the arrays, writes one or two transitions at the start, then copies the rest in
 * the part's own status. The output count in the line parameter links these steps, each continuing
 * where the last stopped.
 */
#include "overlay/route/overlay/status_gradient_color.h"

#include <math.h>

#include <algorithm>
#include <new>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/overlay/route_overlay_constants.h"

namespace veld {

// Packs the fraction into the low eight bits, the end status above it and the start status above
// that. Fraction 0.5, end 3 and start 16 give 127 | 768 | 1048576 = 1049471. The fields stay apart
// only while the fraction is within 0 to 1 and the end status within 0 to 255.
int32_t PackGradientStatus(float fraction, int32_t end, int32_t start) {
  return static_cast<int32_t>(fraction * kGradientFractionScale) | (end << kGradientEndShift) |
         (start << kGradientStartShift);
}

namespace {

// A list of `count` int32 values, null when the allocation fails.
std::shared_ptr<int32_t[]> NewList(int32_t count) {
  // The entries are left uninitialised, so whoever allocates a list has to write each entry before
  // it is read.
  return std::shared_ptr<int32_t[]>(new (std::nothrow) int32_t[static_cast<size_t>(count)]);
}

// A fresh list of `count` colours in `list` with `size` following, after
// `release` dropped the old one; false with a log line for a count of 0 or
// less or a failed allocation. `countName` and `listName` name the count
// and the list in the log lines, `mode` the line ("2D" or "3D").
template <class Release>
bool AllocColorList(const void* owner, int32_t count, const char* countName, const char* mode, const char* listName,
                    std::shared_ptr<int32_t[]>* list, int32_t* size, Release release) {
  // The count is checked before the release, so a bad count leaves the old list and its size in
  // place, while a failed allocation leaves the owner with no list and size 0.
  if (count <= 0) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Input parameter error! %s = [%d]", owner, countName, count);
    return false;
  }
  release();
  *list = NewList(count);
  if (!*list) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Alloc %s Colorlist failure! %s = [%p]", owner, mode, listName,
              static_cast<void*>(list->get()));
    return false;
  }
  *size = count;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// GradientColor

void GradientColor::take3DListAs2D(GradientColor& from) {
  // Moves the reference instead of copying entries, so any other object that shares the list now
  // sees the same storage as this object's 2D list. The source's size is zeroed with it to keep
  // pointer and size in step.
  m_2D = std::move(from.m_3D);
  m_2DSize = from.m_3DSize;
  from.m_3D.reset();
  from.m_3DSize = 0;
}

// Drops this object's reference only; the entries live on while another colour object still shares
// them.
void StatusGradientColor::detach2DColorList() {
  m_2D.reset();
  m_2DSize = 0;
}

void StatusGradientColor::detach3DColorList() {
  m_3D.reset();
  m_3DSize = 0;
}

void StatusGradientColor::copyColor(const GradientColor* other) {
  if (other != nullptr) m_currentColor = other->currentColor();
}

// After this both objects point at the same entries, and a write through one shows in the other;
// the current colours stay separate. A null source changes nothing.
void StatusGradientColor::share3DColorList(const GradientColor* other) {
  if (other == nullptr) return;
  // The cast is unchecked, so the source must really be a StatusGradientColor.
  const auto* o = static_cast<const StatusGradientColor*>(other);
  m_3D = o->m_3D;
  m_3DSize = o->m_3DSize;
}

// An index outside the list, or a missing list, is ignored without a log line.
void StatusGradientColor::set3DColor(int32_t index) {
  if (m_3D && index >= 0 && index < m_3DSize) m_3D[static_cast<size_t>(index)] = m_currentColor;
}

// Fills the half-open range from `from` up to but excluding `to`, clamped to the list: on a list
// of 5, a call with -2 and 9 writes entries 0 to 4, and a reversed range writes none.
void StatusGradientColor::fill3DColors(int32_t from, int32_t to) {
  if (!m_3D) return;
  from = std::max(from, 0);
  to = std::min(to, m_3DSize);
  for (int32_t i = from; i < to; ++i) m_3D[static_cast<size_t>(i)] = m_currentColor;
}

bool StatusGradientColor::alloc2DColorList(int32_t iPointCnt) {
  return AllocColorList(this, iPointCnt, "iPointCnt", "2D", "p2DStatusArray", &m_2D, &m_2DSize,
                        [this] { free2DColorList(); });
}

bool StatusGradientColor::alloc3DColorList(int32_t i3DPointCnt) {
  return AllocColorList(this, i3DPointCnt, "i3DPointCnt", "3D", "p3DStatusArray", &m_3D, &m_3DSize,
                        [this] { free3DColorList(); });
}

// Freeing is the same as detaching, because the last holder's reference releases the memory.
void StatusGradientColor::free2DColorList() { detach2DColorList(); }
void StatusGradientColor::free3DColorList() { detach3DColorList(); }

// Returns null when the allocation fails, since the nothrow form of new is used.
std::unique_ptr<GradientColor> CreateGradientColor() {
  return std::unique_ptr<GradientColor>(new (std::nothrow) StatusGradientColor());
}

// ---------------------------------------------------------------------------
// StatusGradientColorOperator

namespace {

bool LineParamOk(const void* self, const PolylineOverlayParamNew& lineParam, const RouteOverlayParam* inputParams) {
  if (lineParam.pGradientColor != nullptr && inputParams != nullptr) return true;
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Input parameter error! lineParam.pGradientColor = [%p], inputParams = [%p]",
            self, static_cast<void*>(lineParam.pGradientColor), static_cast<const void*>(inputParams));
  return false;
}

bool ItemParamOk(const void* self, const MapRouteOverlayItem* item, const PolylineOverlayParamNew& lineParam) {
  if (item != nullptr && lineParam.pGradientColor != nullptr) return true;
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Input parameter error! item = [%p], lineParam.pGradientColor = [%p]", self,
            static_cast<const void*>(item), static_cast<void*>(lineParam.pGradientColor));
  return false;
}

// The gradient colour an item takes from a status line; null (after the
// parameter check's log line) for a bad pair or a line of another type.
GradientColor* StatusColorsFor(const void* self, const MapRouteOverlayItem* item,
                               const PolylineOverlayParamNew& lineParam) {
  // A line that is not of the status type is skipped silently; only null arguments are logged.
  if (!ItemParamOk(self, item, lineParam) || lineParam.gradientType != kPolylineGradientStatus) return nullptr;
  return lineParam.pGradientColor;
}

// The entries of the colour lists an item takes: no more than the line's
// points.
int32_t StatusCount2D(const PolylineOverlayParamNew& lineParam, const GradientColor& c) {
  // The two counts can differ: ComputerColorArray allocates two spare entries, so a part with 11
  // output points may carry a list of 13, and the item then takes 11.
  return std::min(static_cast<int32_t>(lineParam.point2DCount), c.colorList2DSize());
}
int32_t StatusCount3D(const PolylineOverlayParamNew& lineParam, const GradientColor& c) {
  return std::min(lineParam.point3DCount, c.colorList3DSize());
}

// Hands a status line's 2D or 3D colour list to the item's colours through
// `take` (one of their set and add calls).
using StatusTake = void (GradientLineColors::*)(const int32_t* status, int32_t numPoint);
constexpr bool kStatusList2D = false;
constexpr bool kStatusList3D = true;
void TakeStatusList(const void* self, MapRouteOverlayItem* item, const PolylineOverlayParamNew& lineParam, bool three_d,
                    StatusTake take) {
  // A null result also covers a null item, so the item is dereferenced only after this check.
  const GradientColor* c = StatusColorsFor(self, item, lineParam);
  if (c == nullptr) return;
  if (three_d) {
    (item->colors().*take)(c->colorList3D(), StatusCount3D(lineParam, *c));
  } else {
    (item->colors().*take)(c->colorList2D(), StatusCount2D(lineParam, *c));
  }
}

// A status line's 2D or 3D colour list, allocated for the line's points
// and filled with the look's key (logged when it cannot be allocated).
void FillStatusList(const void* self, const PolylineOverlayParamNew& lineParam, const RouteOverlayParam* inputParams,
                    bool three_d) {
  if (!LineParamOk(self, lineParam, inputParams)) return;
  if (lineParam.gradientType != kPolylineGradientStatus) return;
  GradientColor* color = lineParam.pGradientColor;
  // The allocation replaces this colour's reference with a new list, so objects that shared the
  // old one keep their entries unchanged. A count of 0 or less fails here and leaves the old list
  // as it was.
  const bool allocated = three_d ? color->alloc3DColorList(lineParam.point3DCount)
                                 : color->alloc2DColorList(static_cast<int32_t>(lineParam.point2DCount));
  if (!allocated) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Alloc %s ColorList Failure! ", self, three_d ? "3D" : "2D");
    return;
  }
  int32_t* list = three_d ? color->colorList3D() : color->colorList2D();
  const int32_t size = three_d ? color->colorList3DSize() : color->colorList2DSize();
  // The look's status goes into the list alone; the current colour is set separately by
  // setLineParamColor.
  std::fill(list, list + size, inputParams->routeTexture);
}

}  // namespace

// Sets the single current status, leaving the per-point lists alone. ComputerColorArray uses it to
// switch a part briefly to the middle look's status.
void StatusGradientColorOperator::setLineParamColor(PolylineOverlayParamNew& lineParam,
                                                    const RouteOverlayParam* inputParams) const {
  if (!LineParamOk(this, lineParam, inputParams)) return;
  if (lineParam.gradientType == kPolylineGradientStatus)
    lineParam.pGradientColor->setCurrentColor(inputParams->routeTexture);
}

void StatusGradientColorOperator::deepCopyLineParam2DColorList(PolylineOverlayParamNew& lineParam,
                                                               const RouteOverlayParam* inputParams) const {
  FillStatusList(this, lineParam, inputParams, kStatusList2D);
}

void StatusGradientColorOperator::deepCopyLineParam3DColorList(PolylineOverlayParamNew& lineParam,
                                                               const RouteOverlayParam* inputParams) const {
  FillStatusList(this, lineParam, inputParams, kStatusList3D);
}

// Moves the 3D list of one colour into the 2D place of the other, so the source ends without a 3D
// list.
void StatusGradientColorOperator::replace2DColorListWith3D(PolylineGradientType_e type, GradientColor* pFromColor,
                                                           GradientColor* pToColor) const {
  if (pFromColor == nullptr || pToColor == nullptr) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Input parameters error! pFromColor = [%p], pToColor = [%p]",
              static_cast<const void*>(this), static_cast<void*>(pFromColor), static_cast<void*>(pToColor));
    return;
  }
  // With the same object on both sides the move would empty its own 3D list, so that case returns
  // with both lists untouched.
  if (type != kPolylineGradientStatus || pFromColor == pToColor) return;
  pToColor->free2DColorList();
  pToColor->take3DListAs2D(*pFromColor);
}

void StatusGradientColorOperator::setItemPolylineColor(MapRouteOverlayItem* item,
                                                       const PolylineOverlayParamNew& lineParam) const {
  const GradientColor* c = StatusColorsFor(this, item, lineParam);
  if (c == nullptr) return;
  const int32_t color = c->currentColor();
  item->colors().setColorIndex(color);
  // Status 0 is the one value that leaves the item off the top for avoidance.
  item->Avoidance().setAvoidanceOnTop(color != 0);
}

void StatusGradientColorOperator::setItem2DColorList(MapRouteOverlayItem* item,
                                                     const PolylineOverlayParamNew& lineParam) const {
  TakeStatusList(this, item, lineParam, kStatusList2D, &GradientLineColors::setStatus);
}

void StatusGradientColorOperator::setItem3DColorList(MapRouteOverlayItem* item,
                                                     const PolylineOverlayParamNew& lineParam) const {
  TakeStatusList(this, item, lineParam, kStatusList3D, &GradientLineColors::setStatus3D);
}

// Differs from setItem2DColorList just in the call made on the item's colours: addStatus in place
// of setStatus.
void StatusGradientColorOperator::addItem2DColorList(MapRouteOverlayItem* item,
                                                     const PolylineOverlayParamNew& lineParam) const {
  TakeStatusList(this, item, lineParam, kStatusList2D, &GradientLineColors::addStatus);
}

void StatusGradientColorOperator::addItem3DColorList(MapRouteOverlayItem* item,
                                                     const PolylineOverlayParamNew& lineParam) const {
  TakeStatusList(this, item, lineParam, kStatusList3D, &GradientLineColors::addStatus3D);
}

// Writes the blended value to `pColor` and reads the end status from `stCurParam`. The two should
// be different colour objects when called repeatedly, or the second call would pack an already
// packed value.
void StatusGradientColorOperator::calcGradientColor(GradientColor* pColor, PolylineOverlayParamNew& stCurParam,
                                                    const RouteOverlayParam* pNextParam, float fraction) const {
  if (pColor == nullptr || stCurParam.pGradientColor == nullptr || pNextParam == nullptr) {
    VELD_LOGI(kRouteOverlayLogTag,
              "[this=%p]Input parameters error! pColor = [%p], stCurParam.pGradientColor = [%p], pNextParam = [%p]",
              static_cast<const void*>(this), static_cast<void*>(pColor), static_cast<void*>(stCurParam.pGradientColor),
              static_cast<const void*>(pNextParam));
    return;
  }
  if (stCurParam.gradientType != kPolylineGradientStatus) return;
  // The line's own status is the end and the other look's the start, so a growing fraction moves
  // from the neighbour's status to the line's own.
  pColor->setCurrentColor(
      PackGradientStatus(fraction, stCurParam.pGradientColor->currentColor(), pNextParam->routeTexture));
}

void StatusGradientColorOperator::set3DColorItemWithParam(GradientColor* pColor, PolylineGradientType_e type,
                                                          uint32_t index, const RouteOverlayParam* params) const {
  if (pColor == nullptr) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Input parameters error! pColor = [%p]", static_cast<const void*>(this),
              static_cast<void*>(pColor));
    return;
  }
  if (type != kPolylineGradientStatus) return;
  // The size is compared as unsigned after the null check, so an index at or past the end is
  // dropped.
  if (pColor->colorList3D() == nullptr || index >= static_cast<uint32_t>(pColor->colorList3DSize())) return;
  // Without a look the entry falls back to the current colour.
  pColor->colorList3D()[index] = params != nullptr ? params->routeTexture : pColor->currentColor();
}

// ---------------------------------------------------------------------------
// GradientColorOperator

void GradientColorOperator::fillLineParam(PolylineOverlayParamNew& lineParam, const RouteOverlayParam* params) const {
  if (params == nullptr) return;
  lineParam.lineTextureInfo = params->lineTextureInfo;
  lineParam.lineSimple3DTextureInfo = params->lineSimple3DTextureInfo;
  lineParam.lineCapTextureInfo = params->lineCapTextureInfo;
  lineParam.lineWidth = params->lineWidth;
  lineParam.borderLineWidth = params->borderLineWidth;
  lineParam.fillMarker = params->fillMarker;
  lineParam.simple3DFillMarker = params->simple3DFillMarker;
  lineParam.borderMarker = params->borderMarker;
  lineParam.useColor = params->useColor;
  lineParam.useCap = params->useCap;
  lineParam.canBeCovered = params->canBeCovered;
  lineParam.needColorGradient = params->needColorGradient;
  lineParam.coverExtra = params->coverExtra;
  lineParam.fillTextureName = params->fillTextureName;
  lineParam.borderTextureName = params->borderTextureName;
  // Takes effect only when the line already has a colour object and the status gradient type, so
  // both must be set before the look is applied.
  m_status.setLineParamColor(lineParam, params);
}

void GradientColorOperator::resetLinePoints(PolylineOverlayParamNew& lineParam) const {
  lineParam.pointFlags.clear();
  lineParam.xs.clear();
  lineParam.ys.clear();
  lineParam.zs.clear();
  lineParam.point3DCount = 0;
  // The list is detached with the points because its entries are matched to points by index.
  if (lineParam.pGradientColor != nullptr) lineParam.pGradientColor->detach3DColorList();
}

// Measures in x and y only. Points (0,0), (30,40) and (30,140) give 50 + 100 = 150; a length of
// exactly 400 is kept, while 401 gives 300.
int32_t GradientColorOperator::TransitionLength(const RouteLineInfor& line) {
  double sum = 0.0;
  for (int32_t i = 0; i + 1 < line.count; ++i) {
    const double dx = static_cast<double>(line.xs[i + 1]) - line.xs[i];
    const double dy = static_cast<double>(line.ys[i + 1]) - line.ys[i];
    sum += sqrt(dx * dx + dy * dy);
    // Returns as soon as the limit is passed, so a long line is not summed to its end.
    if (sum > kGradientTransitionLimit) return kGradientTransitionDefault;
  }
  // A zero length would make the later ratio divide by zero, so coinciding points get the default
  // as well.
  if (sum == 0.0) return kGradientTransitionDefault;
  return static_cast<int32_t>(sum);
}

namespace {

// Copies input point `i` to output `o`.
void CopyPoint(const RouteLineInfor& line, int32_t i, RouteOverlayItemParam& param, int32_t o) {
  // There is no bounds check for x, y and distance, so callers must keep `o` below the sizes of
  // those arrays; heights and flags are optional and checked below.
  const size_t out = static_cast<size_t>(o);
  param.xs[out] = line.xs[i];
  param.ys[out] = line.ys[i];
  if (line.zs != nullptr && out < param.zs.size()) param.zs[out] = line.zs[i];
  param.distances[out] = line.distances != nullptr ? line.distances[i] : 0.0f;
  if (line.flags != nullptr && out < param.pointFlags.size()) param.pointFlags[out] = line.flags[i];
}

}  // namespace

// Writes a transition from the status of `next` to the line's current status over length `T`,
// appending at `param.point3DCount`. Returns how many input points were used, which can be fewer
// than the points written because an inserted point uses none. The caller must have sized the
// output arrays and the 3D list.
int32_t GradientColorOperator::ComputerTransitColorArray(const RouteLineInfor* line, RouteOverlayItemParam& param,
                                                         const RouteOverlayParam* next, int32_t T) const {
  if (line == nullptr || next == nullptr) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Input parameter error! pLineInfor = [%p], pNextColor = [%p]",
              static_cast<const void*>(this), static_cast<const void*>(line), static_cast<const void*>(next));
    return 0;
  }
  if (line->count <= 0 || line->xs == nullptr || line->ys == nullptr || param.pGradientColor == nullptr) return 0;
  StatusGradientColor gradient;
  // The helper shares the list but has its own current colour, so packed values can pass through
  // it while `param.pGradientColor` keeps the end status that calcGradientColor reads.
  gradient.share3DColorList(param.pGradientColor);
  gradient.copyColor(param.pGradientColor);
  const int32_t ownStatus = gradient.currentColor();
  // The smallest of the three arrays sets the limit, as each output point writes to all of them.
  const int32_t capacity = static_cast<int32_t>(std::min({param.xs.size(), param.ys.size(), param.distances.size()}));

  int32_t m = param.point3DCount;
  int32_t input = 0;
  int32_t consumed = 0;
  double prevX = 0.0;
  double prevY = 0.0;
  int32_t prevZ = 0;
  if (m < 1) {
    if (capacity < 1) return 0;
    CopyPoint(*line, 0, param, 0);
    // The first point carries the neighbour's plain status, so the part begins in the colour it
    // comes from.
    m_status.set3DColorItemWithParam(&gradient, param.gradientType, 0, next);
    m = 1;
    input = 1;
    consumed = 1;
    prevX = line->xs[0];
    prevY = line->ys[0];
    prevZ = line->zs != nullptr ? line->zs[0] : 0;
  } else {
    // A second transition measures from the last output point, which may be an inserted one that
    // is not in the input.
    const size_t last = static_cast<size_t>(std::min(m, capacity) - 1);
    prevX = param.xs[last];
    prevY = param.ys[last];
    prevZ = last < param.zs.size() ? param.zs[last] : 0;
  }

  float acc = 0.0f;
  int32_t o = m;
  for (int32_t i = input; i < line->count && o < capacity; ++i, ++o) {
    const float dx = static_cast<float>(prevX - line->xs[i]);
    const float dy = static_cast<float>(prevY - line->ys[i]);
    const float seg = sqrtf(dx * dx + dy * dy);
    const float total = acc + seg;
    // Compares whole units: a total of 300.6 with `T` 300 counts as reached, not passed, and is
    // handled by the near-end case below.
    if (static_cast<int32_t>(total) > T) {
      // The transition ends inside this segment.
      float remain = static_cast<float>(T) - acc;
      // The rest can fall just short of the minimum through truncation. With `T` 300 and 280.5
      // covered, 19.5 remain; raising it to 20 puts a point early in a long segment instead of
      // stretching the transition to its far end.
      if (seg > kGradientLongSegment && remain < static_cast<float>(kGradientMinRemain))
        remain = static_cast<float>(kGradientMinRemain);
      // Cuts the segment with a new point. With `T` 300, the last point at x 100 and the next at
      // 500, 200 remain of 400, so f is 0.5 and the new x is 300. The input point is not counted
      // as used, so it is copied later in the plain status.
      if (remain >= static_cast<float>(kGradientMinRemain)) {
        const float f = remain / seg;
        const size_t out = static_cast<size_t>(o);
        param.xs[out] = static_cast<int32_t>(prevX - static_cast<int32_t>(f * (prevX - line->xs[i])));
        param.ys[out] = static_cast<int32_t>(prevY - static_cast<int32_t>(f * (prevY - line->ys[i])));
        if (line->zs != nullptr && out < param.zs.size())
          param.zs[out] = prevZ - static_cast<int32_t>(f * static_cast<float>(prevZ - line->zs[i]));
        // The output always holds at least one point here, so reading the entry before is valid;
        // the distance is interpolated by the same fraction as the position.
        const float before = param.distances[out - 1];
        const float at = line->distances != nullptr ? line->distances[i] : before;
        param.distances[out] = before + (at - before) * f;
        // An inserted point has no input flag to carry over, so it gets none.
        if (out < param.pointFlags.size()) param.pointFlags[out] = 0;
      } else {
        CopyPoint(*line, i, param, o);
        ++consumed;
      }
      // The closing point gets the plain status, not a packed one, which ends the blend exactly
      // there.
      gradient.setCurrentColor(ownStatus);
      gradient.set3DColor(o);
      ++o;
      break;
    }
    // Ends on the input point when little is left: with `T` 300 and a total of 290 the point at
    // 290 closes the transition and no extra point is made.
    if (T - static_cast<int32_t>(total) < kGradientMinRemain) {
      CopyPoint(*line, i, param, o);
      ++consumed;
      gradient.setCurrentColor(ownStatus);
      gradient.set3DColor(o);
      ++o;
      break;
    }
    CopyPoint(*line, i, param, o);
    ++consumed;
    const float ratio = std::min(total / static_cast<float>(T), 1.0f);
    // With `T` 300 a point 150 along gets fraction 0.5. The call leaves the packed value as the
    // helper's current colour, hence the reset to the own status after it is stored.
    m_status.calcGradientColor(&gradient, param, next, ratio);
    gradient.set3DColor(o);
    gradient.setCurrentColor(ownStatus);
    prevX = line->xs[i];
    prevY = line->ys[i];
    prevZ = line->zs != nullptr ? line->zs[i] : 0;
    acc = total;
  }
  param.point3DCount = o;
  gradient.detach3DColorList();
  return consumed;
}

// Rebuilds the part's points and statuses in `param`. With `first` alone the part blends from that
// look to its own status; with `second` it passes through that look halfway. For statuses 3, 16
// and own 5 over a length of 300, the first 150 run from 3 to 16 and the next 150 from 16 to 5.
void GradientColorOperator::ComputerColorArray(const RouteLineInfor* line, RouteOverlayItemParam& param,
                                               const RouteOverlayParam* first, const RouteOverlayParam* second) const {
  if (line == nullptr || first == nullptr) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Input parameter error! pLineInfor = [%p], pNextColor = [%p]",
              static_cast<const void*>(this), static_cast<const void*>(line), static_cast<const void*>(first));
    return;
  }
  // A single point has no length to blend over, so the output is emptied instead.
  if (line->count <= 1 || line->xs == nullptr || line->ys == nullptr || param.pGradientColor == nullptr) {
    resetLinePoints(param);
    return;
  }
  const int32_t T = TransitionLength(*line);
  // Each transition inserts at most one point and there are at most two, so 10 input points need
  // room for 12.
  const size_t room = static_cast<size_t>(line->count) + kGradientExtraPoints;
  param.xs.assign(room, 0);
  param.ys.assign(room, 0);
  param.zs.assign(line->zs != nullptr ? room : 0, 0);
  param.hasZ = line->zs != nullptr;
  param.distances.assign(room, 0.0f);
  param.pointFlags.assign(line->flags != nullptr ? room : 0, 0);

  StatusGradientColor gradient;
  if (!gradient.alloc3DColorList(static_cast<int32_t>(room))) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]Gradient Color alloc3DColorList failure ! [record count : %d]",
              static_cast<const void*>(this), static_cast<int32_t>(room));
    resetLinePoints(param);
    return;
  }
  // Both objects now hold the new list, so the entries survive the helper's detach at the end.
  param.pGradientColor->share3DColorList(&gradient);
  // The zero makes the first transition start the output; the next one sees a positive count and
  // appends.
  param.point3DCount = 0;

  int32_t consumed = 0;
  if (second != nullptr) {
    // Saves the part's own status before the line briefly takes the middle look's status as the
    // end of the first blend.
    gradient.copyColor(param.pGradientColor);
    m_status.setLineParamColor(param, second);
    const int32_t c1 = ComputerTransitColorArray(line, param, first, T / 2);
    // The own status must be back before the second transition, which reads it as its end status.
    param.pGradientColor->copyColor(&gradient);
    RouteLineInfor rest;
    // Skips only the input points used so far. The count may reach 0, in which case the second
    // transition returns 0 and writes nothing.
    rest.xs = line->xs + c1;
    rest.ys = line->ys + c1;
    rest.zs = line->zs != nullptr ? line->zs + c1 : nullptr;
    rest.distances = line->distances != nullptr ? line->distances + c1 : nullptr;
    rest.flags = line->flags != nullptr ? line->flags + c1 : nullptr;
    rest.count = line->count - c1;
    const int32_t c2 = ComputerTransitColorArray(&rest, param, second, T / 2);
    consumed = c1 + c2;
  } else {
    consumed = ComputerTransitColorArray(line, param, first, T);
  }

  // Points after the transitions take the part's own status, so the helper's colour is refreshed
  // from the line.
  gradient.copyColor(param.pGradientColor);
  int32_t o = param.point3DCount;
  // Input and output indices drift apart by one for each inserted point, so both are tracked.
  for (int32_t i = consumed; i < line->count && o < static_cast<int32_t>(room); ++i, ++o) {
    CopyPoint(*line, i, param, o);
    gradient.set3DColor(o);
  }
  // The arrays keep their full room, with unused zeroed entries at the end; this count tells how
  // many are real. Ten points with one inserted fill 11 of 12.
  param.point3DCount = o;
  param.point3DCountCopy = o;
  gradient.detach3DColorList();
}

}  // namespace veld
