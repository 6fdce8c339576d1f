// The glyph placement of a road name: one world offset and one glyph record
// per character, one glyph per box when the boxes' spacing on the tilted
// screen matches the glyph size, re-spread along the route when it does
// not; international names by their glyph advances in both directions.
#include <math.h>

#include <algorithm>

#include "glyph/engine/glyph_records.h"
#include "glyph/label_base/label_log.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"
#include "labels/route/route_name_log.h"

namespace veld {

namespace {

// Re-spreading gives up after this many widening steps.
constexpr int32_t kRespreadMaxSteps = 64;

double ScreenDistance(const float a[3], const float b[3]) {
  const double dx = static_cast<double>(b[0]) - a[0];
  const double dy = static_cast<double>(b[1]) - a[1];
  const double dz = static_cast<double>(b[2]) - a[2];
  return sqrt(dx * dx + dy * dy + dz * dz);
}

// The subtraction is done in double and just the difference is narrowed: a float holds every whole
// number only up to 16777216, and an int32 world coordinate can be far larger.
vitrel::Vector3f OffsetFrom(const vitrel::Vector3d& p, const int32_t reference[3]) {
  return vitrel::Vector3f(static_cast<float>(p.x - reference[0]), static_cast<float>(p.y - reference[1]),
                          static_cast<float>(p.z - reference[2]));
}

// The world offsets only: the label's glyph offsets are its glyphs' cells
// along and across the line (pixels), which the layout check computes and
// the glyph boxes read.
void SetForwardOffset(NaviLineLabelItem* item, int32_t j, const vitrel::Vector3f& offset) {
  const size_t k = static_cast<size_t>(j);
  if (k < item->Glyphs().currentSet.worldOffsets.size()) item->Glyphs().currentSet.worldOffsets[k] = offset;
}

void SetReversedOffset(NaviLineLabelItem* item, int32_t j, const vitrel::Vector3f& offset) {
  const size_t k = static_cast<size_t>(j);
  if (k < item->Glyphs().currentSet.worldOffsetsReversed.size())
    item->Glyphs().currentSet.worldOffsetsReversed[k] = offset;
}

// The item's glyph arrays for g glyphs; true when they are there.
bool EnsureGlyphArrays(NaviLineLabelItem* item, int32_t g) {
  if (item->Glyphs().Allocated() && item->Glyphs().Count() == g) return true;
  return item->AllocateGlyphArrays(g);
}

}  // namespace

void NaviRouteNameGroup::SetUpGlyph(NaviLineLabelItem* item, int32_t j, bool withTextScale) {
  const size_t k = static_cast<size_t>(j);
  if (k >= item->Glyphs().glyphRecords.size()) return;
  veld::LineGlyphRecord& record = item->Glyphs().glyphRecords[k];
  record.fontSize = item->GetFontSize();
  record.styleFontSize = item->GetFontSize();
  record.fillColor = item->Style().fillColor;
  record.borderColor = item->Style().borderColor;
  record.borderWidth = item->Style().borderWidth;
  record.fontWeight = item->GetLabelText()->fontClass;
  if (withTextScale) record.textScale = view_.textScale;
  record.perGlyphMetrics = item->Options().perGlyphMetrics;
  NaviRouteNameItem* road = item->GetRoad();
  LabelClusters* clusters = road != nullptr ? road->name->GetClusters() : nullptr;
  if (clusters != nullptr) record.character = clusters->Cluster(k);
}

// The common last step of the placements, run once the glyph offsets are written. Each call
// appends another reference to shown, so a second call for the same item would list it twice.
bool NaviRouteNameGroup::FinishPlacement(NaviLineLabelItem* item) {
  item->SetFontSize(static_cast<uint8_t>(std::min(std::max(fontSize, 0.0f), 255.0f)));
  item->TakeCollisionBoxes();
  shown.push_back(NaviLineLabelItemRef(item));
  item->SetLayoutState(1);
  return true;
}

// Gives glyph j the box showFrom + j that the position search chose, so the search has to come
// first. The spacing check decides between these boxes and ReCalLabelItem.
bool NaviRouteNameGroup::CalLabelItem(NaviLineLabelItem* item) {
  NaviRouteNameItem* road = item->GetRoad();
  if (road == nullptr || road->showFrom < 0) return false;
  const int32_t g = road->GlyphCount();
  const int32_t boxes = static_cast<int32_t>(road->rectList.size());
  // The name's boxes must all be there.
  if (g < 1 || road->showFrom + static_cast<int64_t>(g) > boxes) return false;
  // The origin and the glyph offsets have to use the same reference. SetOrigin takes x and y only,
  // while the offsets also carry z relative to reference[2].
  item->SetOrigin(road->reference[0], road->reference[1]);
  ROUTE_LOGI("[this=%p]%s, 确定位置 %d", static_cast<void*>(this), LogName(*road).c_str(), road->showFrom);
  const double b = item->Style().borderWidth;
  const double p = item->GetLabelText()->percentage;
  // One glyph cell plus the g - 1 gaps, so that dividing by g gives the room per glyph. With
  // border 1, size 16 and four glyphs 20 pixels apart the sum is 18 + 60 = 78 and the mean 19.5.
  double sum = 2.0 * b + fontSize;
  for (int32_t j = 1; j < g; ++j) {
    sum += ScreenDistance(road->rectList[static_cast<size_t>(road->showFrom + j - 1)]->screen,
                          road->rectList[static_cast<size_t>(road->showFrom + j)]->screen);
  }
  const double mean = sum / g;
  const double e = (2.0 * b + fontSize) * p / veld::kRouteNamePercent;
  // Written as a negated range test so that a NaN mean also goes to the re-spread.
  if (!(mean >= veld::kRouteSpacingLow * e && mean <= veld::kRouteSpacingHigh * e)) {
    ROUTE_LOGI("[this=%p]%s, 倾斜后字太大或太小 %d, %f, %f", static_cast<void*>(this), LogName(*road).c_str(),
               road->showFrom, mean, e);
    return ReCalLabelItem(item, static_cast<float>(e));
  }
  if (!EnsureGlyphArrays(item, g)) return false;
  for (int32_t j = 0; j < g; ++j) {
    const NameRect& box = *road->rectList[static_cast<size_t>(road->showFrom + j)];
    SetForwardOffset(item, j, OffsetFrom(vitrel::Vector3d(box.world[0], box.world[1], box.world[2]), road->reference));
    SetUpGlyph(item, j, true);
  }
  return FinishPlacement(item);
}

// Centres the name on the run of boxes and widens its span until the projected ends are far enough
// apart for the expected spacing, then spreads the glyphs evenly over the span. It reads the road
// without a null check, which CalLabelItem has done.
bool NaviRouteNameGroup::ReCalLabelItem(NaviLineLabelItem* item, float expected) {
  NaviRouteNameItem* road = item->GetRoad();
  const int32_t g = road->GlyphCount();
  const int32_t boxes = static_cast<int32_t>(road->rectList.size());
  if (g < 1 || road->runStart < 0 || road->runEnd < road->runStart || road->runEnd >= boxes) return false;
  ROUTE_LOGI("[this=%p]%s, 重新确定位置 %d, %d, %d", static_cast<void*>(this), LogName(*road).c_str(), road->showFrom,
             road->runStart, road->runEnd);
  const double lo = road->rectList[static_cast<size_t>(road->runStart)]->distance;
  const double hi = road->rectList[static_cast<size_t>(road->runEnd)]->distance;
  const double mid = (lo + hi) / 2.0;
  // With a run from 100 to 200 and a name length of 60 the span starts as 120 to 180.
  double from = mid - road->nameLength / 2.0;
  double to = mid + road->nameLength / 2.0;
  // Measured from the first glyph's centre to the last one's: five glyphs at 20 pixels need 80, a
  // single glyph needs 0.
  const double target = (g - 1) * static_cast<double>(expected);
  bool place = false;
  double diff = 0.0;
  double worldLength = 0.0;
  double screenLength = 0.0;
  for (int32_t step = 0; step < kRespreadMaxSteps && !place; ++step) {
    if (from < lo || to > hi) {
      place = true;
      break;
    }
    const vitrel::Vector3d p1 = GetPointAtDistance(from);
    const vitrel::Vector3d p2 = GetPointAtDistance(to);
    float s1[3];
    float s2[3];
    ProjectPoint(p1, s1);
    ProjectPoint(p2, s2);
    screenLength = ScreenDistance(s1, s2);
    diff = target - screenLength;
    // The loop only widens: a span already longer on screen than the target has a negative diff
    // and is taken as it is.
    if (diff < veld::kRouteRespreadDone) {
      place = true;
      break;
    }
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double dz = p2.z - p1.z;
    worldLength = sqrt(dx * dx + dy * dy + dz * dz);
    if (from > lo && screenLength > 0.0) {
      // Turns the missing pixels into world length at the span's present scale, half for each end.
      // With a world length of 60, 60 pixels on screen and a diff of 20, each end moves by 10.
      // Tilt and curves make this an estimate, so the next step projects again.
      const double delta = worldLength * diff / screenLength / 2.0;
      from -= delta;
      to += delta;
      // The span is symmetric about the run's middle, so both ends leave the run together.
      // Clamping to exactly lo and hi makes the next step skip the widening and judge the whole
      // run.
      if (from < lo) {
        from = lo;
        to = hi;
      }
      continue;
    }
    // The span covers the run: compressed when the shortfall is small and
    // no box can follow, else the name fails.
    const bool compress = target > 0.0 && diff / target <= veld::kRouteRespreadMaxShort &&
                          (road->searchState == veld::kRouteSearchNoBackward || road->runEnd < boxes - 1);
    if (compress) {
      ROUTE_LOGI("[this=%p]%s, 字变小变挤 %d, %d, %d, %f, %f, %f, %d", static_cast<void*>(this), LogName(*road).c_str(),
                 road->showFrom, road->runStart, road->runEnd, diff, road->nameLength - worldLength, screenLength,
                 road->searchState);
      place = true;
      break;
    }
    break;
  }
  if (!place) {
    ROUTE_LOGI("[this=%p]%s, 重新确定位置失败 %d, %d, %d, %f, %f, %f", static_cast<void*>(this), LogName(*road).c_str(),
               road->showFrom, road->runStart, road->runEnd, diff, road->nameLength - worldLength, screenLength);
    // Without a showFrom the expansions may run again, and keep takes LookForNameRect past its
    // early return, so that the run can grow while the forward search is still open.
    road->showFrom = veld::kRouteNoShowFrom;
    road->keep = true;
    return false;
  }
  if (!EnsureGlyphArrays(item, g)) return false;
  // The first and last glyph stand on the span's ends; a span of 80 with five glyphs gives steps
  // of 20. A single glyph would divide by zero, so it gets 0 and stands at from.
  const double stepLength = g > 1 ? (to - from) / (g - 1) : 0.0;
  for (int32_t j = 0; j < g; ++j) {
    SetForwardOffset(item, j, OffsetFrom(GetPointAtDistance(from + j * stepLength), road->reference));
    SetUpGlyph(item, j, true);
  }
  return FinishPlacement(item);
}

// Uses box showFrom as a starting point only and walks on by glyph advances, so the boxes after it
// need not exist.
bool NaviRouteNameGroup::CalLabelItemI18n(NaviLineLabelItem* item) {
  NaviRouteNameItem* road = item->GetRoad();
  if (road == nullptr || road->showFrom < 0) return false;
  const int32_t g = road->GlyphCount();
  if (g < 1 || road->showFrom >= static_cast<int32_t>(road->rectList.size())) return false;
  item->SetOrigin(road->reference[0], road->reference[1]);
  ROUTE_LOGI("[this=%p]%s, 确定位置 %d", static_cast<void*>(this), LogName(*road).c_str(), road->showFrom);
  if (!EnsureGlyphArrays(item, g)) return false;
  LabelClusters* clusters = road->name->GetClusters();
  const double measuring = clusters != nullptr ? static_cast<double>(clusters->GetFontSize()) : 0.0;
  if (!(measuring > 0.0)) return false;
  std::vector<double> advances(static_cast<size_t>(g), 0.0);
  for (int32_t j = 0; j < g; ++j) {
    glyph::GlyphMetrics metrics;
    if (clusters->MeasureAt(static_cast<size_t>(j), &metrics)) advances[static_cast<size_t>(j)] = metrics.ad;
  }
  const double s = fontSize / measuring;
  // Neighbouring glyphs stand half of both their advances apart at the
  // label's size, as the glyphs of a road name on the map do: the halo
  // around each glyph overlaps its neighbour's and adds no room.
  const double w = lastResolution;
  const double base = road->rectList[static_cast<size_t>(road->showFrom)]->distance;
  float t = 0.0f;
  for (int32_t j = 0; j < g; ++j) {
    const double a = advances[static_cast<size_t>(j)];
    if (static_cast<size_t>(j) < item->Glyphs().glyphAdvances.size()) {
      item->Glyphs().glyphAdvances[static_cast<size_t>(j)] =
          static_cast<uint8_t>(std::min(std::max(a * s, 0.0), 255.0));
    }
    // The first glyph's centre is half its advance from the base box. Advances 10, 20 and 30 with
    // w and s at 1 give centres at 5, 20 and 45.
    const double c = j == 0 ? a / 2.0 : (a + advances[static_cast<size_t>(j - 1)]) / 2.0;
    t += static_cast<float>(w * c * s);
    SetForwardOffset(item, j, OffsetFrom(GetPointAtDistance(base + t), road->reference));
    SetUpGlyph(item, j, false);
  }
  // The reversed pass starts at the same base but lays the last glyph first, so entry j holds
  // glyph g - 1 - j. The same advances give 15, 40 and 55.
  t = 0.0f;
  for (int32_t j = 0; j < g; ++j) {
    const int32_t q = g - 1 - j;
    const double c = j == 0 ? advances[static_cast<size_t>(g - 1)] / 2.0
                            : (advances[static_cast<size_t>(q)] + advances[static_cast<size_t>(q + 1)]) / 2.0;
    t += static_cast<float>(w * c * s);
    SetReversedOffset(item, j, OffsetFrom(GetPointAtDistance(base + t), road->reference));
  }
  return FinishPlacement(item);
}

}  // namespace veld
