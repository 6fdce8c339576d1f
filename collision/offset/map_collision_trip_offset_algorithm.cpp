/*
 * Places map bubbles on screen so that they keep clear of routes, filter areas, fixed points and
 * one another. One pass turns the items into candidate rectangles, sorts them and groups them by
 * bubble. A first traversal then searches an offset for the rectangles in index order, going back
 * to earlier ones when a later choice displaces them. The choices update time-stamped flicker
 * records, and a second traversal over the same rectangles prefers the placement held from those
 * records or from the last pass. Rectangles refer to each other and to their bubble by index into
 * m_rects, so that vector must keep its order once it has been grouped. The outcome is written
 * into the items and kept in m_lastResults, which steers the next pass.
 */
#include "collision/offset/map_collision_trip_offset_algorithm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "collision/core/collision_log.h"
#include "collision/core/collision_utils.h"
#include "collision/offset/trip_offset_constants.h"

namespace veld {

namespace {

using collision::MapCollisionGlyphSource;
using collision::MapCollisionIdentity;
using collision::MapCollisionItem;
using collision::MapCollisionLayerDefinition;
using collision::MapCollisionLineData;
using collision::MapCollisionPointD;

// A macro rather than a function, so that __func__ and __LINE__ name the place of the log call.
#define TRIP_LOG(...) ::veld::collision::CollisionLogPrint(8, ::veld::kTripLogTag, __func__, __LINE__, __VA_ARGS__)

// The tolerance is absolute and inclusive. It serves anchors and map coordinates alike, so two
// coordinates count as equal only when they differ by no more than kTripEpsilon.
bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= kTripEpsilon; }

bool sameAnchorClass(const float a[2], const float b[2]) {
  return collision::isSameAnchorClass(a[0], a[1], b[0], b[1]);
}

// Looks up group, then layer, then the key made of flagWord and keyWord, and gives null as soon as
// one level has no entry. The pointer leads into defs and holds only as long as that map does.
const MapCollisionLayerDefinition* findDefinition(const collision::LayerDefinitionMapMap& defs,
                                                  const MapCollisionIdentity& id) {
  auto g = defs.find(id.groupId);
  if (g == defs.end()) return nullptr;
  auto l = g->second.find(id.layerId);
  if (l == g->second.end()) return nullptr;
  auto d = l->second.find(collision::layerDefinitionKey(id.flagWord, id.keyWord));
  return d == l->second.end() ? nullptr : &d->second;
}

// The pointer form of dynamic_cast gives null for template data of another kind as well as for
// null data, so one null test at the caller covers both.
MapCollisionLineData* lineDataOf(MapCollisionItem& item) {
  return dynamic_cast<MapCollisionLineData*>(item.getTemplateData());
}

// The screen information of a rect index: the placement's own candidate box.
collision::CollisionGlyphBox* screenInfoOf(MapCollisionItem& item, int32_t rectIndex) {
  MapCollisionLineData* line = lineDataOf(item);
  // The range check matters because keepPinnedInPlace passes a rectIndex from the previous pass,
  // and the item may have fewer placements by now.
  if (line == nullptr || line->shape0 == nullptr || rectIndex < 0) return nullptr;
  auto* shape = dynamic_cast<collision::CollisionLineShape*>(line->shape0.get());
  if (shape == nullptr || static_cast<size_t>(rectIndex) >= shape->primaryPlacements.size()) return nullptr;
  // Boxes marked ownBox are passed over; the first box without the mark stands for the placement.
  // Null is returned when there is no such box.
  for (collision::CollisionGlyphBox& b : shape->primaryPlacements[static_cast<size_t>(rectIndex)].glyphBoxes) {
    if (!b.ownBox) return &b;
  }
  return nullptr;
}

// The slots are the candidates of the first primary list. The pointer leads into the item, so it
// must not outlive a change of that list.
const std::vector<collision::MapCollisionCandidate>* slotsOf(MapCollisionItem& item) {
  MapCollisionLineData* line = lineDataOf(item);
  if (line == nullptr || line->primaryList.empty()) return nullptr;
  return &line->primaryList[0].candidates;
}

// An item without point data yields a default-constructed coordinate instead of an error.
MapCollisionPointD coordinateOf(const MapCollisionItem& item) {
  const collision::MapCollisionPointData* p = item.getPointData();
  MapCollisionPointD out;
  if (p != nullptr) {
    out.x = p->worldX;
    out.y = p->worldY;
    out.z = p->worldZ;
  }
  return out;
}

// A key missing from the table gives 0. As evaluateProblems compares with a strict greater-than, a
// ratio threshold of 0 means that the slightest positive coverage is a problem.
float typeRatio(const MapCollisionLayerDefinition& def, uint32_t key) {
  auto it = def.ratioTable.find(key);
  return it == def.ratioTable.end() ? 0.0f : it->second;
}

// The leader runs from the anchor's screen point to this end: the placement offset plus the shift
// that buildProcessRect derived from the anchor side.
double leaderEndX(const OffsetProcessRect& r, int32_t dx) { return r.screen[0] + dx + r.anchorShift[0]; }
double leaderEndY(const OffsetProcessRect& r, int32_t dy) { return r.screen[1] + dy + r.anchorShift[1]; }

// Twice the signed area of the triangle a, b, c; the sign tells on which side of the line ab the
// point c lies, and 0 means on the line. For a (0,0), b (10,0) and c (0,5) the result is 50, for c
// (0,-5) it is -50.
double orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Two segments cross when the ends of each lie strictly on opposite sides of the other. Segments
// that merely touch at an end or lie on one line give a zero and do not count as crossing.
bool segmentsCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const double d1 = orient(cx, cy, dx, dy, ax, ay), d2 = orient(cx, cy, dx, dy, bx, by);
  const double d3 = orient(ax, ay, bx, by, cx, cy), d4 = orient(ax, ay, bx, by, dx, dy);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// An end strictly inside the rectangle settles the question first; this also catches a segment
// that lies wholly inside and therefore crosses no edge. Otherwise the segment is tested against
// the four edges in turn.
bool segmentMeetsRect(double x0, double y0, double x1, double y1, const TripRect& r) {
  auto inside = [&](double x, double y) { return r.left < x && x < r.right && r.top < y && y < r.bottom; };
  if (inside(x0, y0) || inside(x1, y1)) return true;
  const double xs[4] = {static_cast<double>(r.left), static_cast<double>(r.right), static_cast<double>(r.right),
                        static_cast<double>(r.left)};
  const double ys[4] = {static_cast<double>(r.top), static_cast<double>(r.top), static_cast<double>(r.bottom),
                        static_cast<double>(r.bottom)};
  for (int i = 0; i < 4; ++i) {
    // The modulo closes the outline: the last edge runs from corner 3 back to corner 0.
    const int j = (i + 1) % 4;
    if (segmentsCross(x0, y0, x1, y1, xs[i], ys[i], xs[j], ys[j])) return true;
  }
  return false;
}

bool centredX(float ax) { return std::fabs(0.5 - ax) <= kTripEpsilon; }

}  // namespace

MapCollisionTripOffsetAlgorithm::MapCollisionTripOffsetAlgorithm() {}

MapCollisionTripOffsetAlgorithm::~MapCollisionTripOffsetAlgorithm() {}

// Turns a layer definition into the switches and thresholds used in the pass. The checks come from
// bits of collisionSets, the thresholds from tables where a missing entry counts as 0.
OffsetLayerConfig MapCollisionTripOffsetAlgorithm::makeConfig(const MapCollisionLayerDefinition& def,
                                                              bool pinned) const {
  OffsetLayerConfig c;
  const uint32_t sets = def.collisionSets;
  c.checkMainRoute = (sets & kTripCheckMainRoute) != 0;
  c.checkOutOfView = (sets & kTripCheckOutOfView) != 0;
  c.checkPoints = (sets & kTripCheckPoints) != 0;
  c.checkViewFilters = (sets & kTripCheckViewFilters) != 0;
  c.mapAreasFiltersOnly = (sets & kTripCheckMapAreasFiltersOnly) != 0;
  c.checkOtherRoutes = (sets & kTripCheckOtherRoutes) != 0;
  c.checkSpecialItem = (sets & kTripCheckSpecialItem) != 0;
  // The zoom is looked up as an exact key without interpolation. A level missing from the table
  // gives a threshold of 0, so that even a small covered share of a point becomes a problem.
  auto level = def.levelFloatTable.find(m_zoom);
  c.pointThreshold = level == def.levelFloatTable.end() ? 0.0f : level->second;
  c.mainRouteThreshold = typeRatio(def, kTripItemMainRoute);
  c.specialItemThreshold = typeRatio(def, kTripItemSpecialRoute);
  c.otherRoutesThreshold = typeRatio(def, kTripItemOtherRoute);
  c.viewFilterThreshold = typeRatio(def, kTripCheckViewFilters);
  c.mapAreaThreshold = typeRatio(def, kTripItemMapAreaFilter);
  c.outOfViewThreshold = typeRatio(def, kTripCheckOutOfView);
  // A pinned item gets its own rule in place of the layer's. isBaseCaseHideItem and fixedVisible
  // read this rule when they decide whether a problem hides the bubble.
  const int32_t rule = pinned ? kTripPinnedCollisionRule : def.collisionRule;
  c.collisionRule[0] = c.collisionRule[1] = c.collisionRule[2] = rule;
  // Decides in evaluateProblems which way the offset is applied and whether the route tests run
  // there or are left to the candidate search.
  c.offsetKind = def.kind == kTripOffsetLayerKind;
  c.block = def.offsetConfig;
  return c;
}

// Fills the screen geometry of one placement from its candidate box and the slot's glyph source.
// On false, out may already be partly filled, so the callers drop it.
bool MapCollisionTripOffsetAlgorithm::buildProcessRect(int32_t rectIndex, MapCollisionItem& item,
                                                       const MapCollisionPointD& point,
                                                       const MapCollisionGlyphSource& anchor, OffsetProcessRect& out) {
  const int32_t m = item.getTemplateType();
  if (m != collision::kTemplateLine && m != collision::kTemplateLinePositions) return false;
  const collision::CollisionGlyphBox* info = screenInfoOf(item, rectIndex);
  if (info == nullptr) return false;
  out.rectIndex = rectIndex;
  out.anchor[0] = anchor.anchorX;
  out.anchor[1] = anchor.anchorY;
  // Slot rectangles keep the placement offset negated.
  out.offset[0] = -anchor.offsetX;
  out.offset[1] = -anchor.offsetY;
  out.screen[0] = info->screenX;
  out.screen[1] = info->screenY;
  out.coord[0] = point.x;
  out.coord[1] = point.y;
  out.coord[2] = point.z;
  out.anchorShift[0] = out.anchorShift[1] = 0;
  const double ax = anchor.anchorX, ay = anchor.anchorY;
  // The leader ends at the bubble's side that faces the point. With anchor (0.5, 1.0) and bottom
  // 12 the shift is (0, -12); with anchor (0.0, 0.5) and left 8 it is (8, 0). An anchor at a
  // corner or in the centre gets no shift.
  if (nearlyEqual(0.5, ax)) {
    out.anchorShift[1] = nearlyEqual(ay, 1.0) ? -anchor.bottom : nearlyEqual(ay, 0.0) ? anchor.top : 0;
  } else if (nearlyEqual(0.5, ay)) {
    out.anchorShift[0] = nearlyEqual(ax, 1.0) ? -anchor.right : nearlyEqual(ax, 0.0) ? anchor.left : 0;
  }
  // The cast cuts off fractions, so a box 0.6 wide becomes 0 and falls into the branch below.
  int32_t w = static_cast<int32_t>(info->width), h = static_cast<int32_t>(info->height);
  if (w < 1 || h < 1) {
    TRIP_LOG("layerId:%d, error:width <= 0 height <= 0, rect:{%f,%f,%d,%d,%f,%f}",
             static_cast<int32_t>(item.getIdentity().layerId), static_cast<double>(info->screenX),
             static_cast<double>(info->screenY), w, h, static_cast<double>(info->boxX),
             static_cast<double>(info->boxY));
    // A side of at least one pixel keeps the rectangle from being empty, as the coverage ratios
    // divide by its area.
    w = std::max(w, 1);
    h = std::max(h, 1);
  }
  // Right and bottom are derived from the cut-off left and top, which keeps the size exact. A
  // screenX of 100.5 with boxX -20.25 gives left 80, and a width of 40 gives right 120.
  out.rect.left = static_cast<int32_t>(info->screenX + info->boxX);
  out.rect.right = out.rect.left + w;
  out.rect.top = static_cast<int32_t>(info->screenY + info->boxY);
  out.rect.bottom = out.rect.top + h;
  // The view test is made at the unshifted place, before a search has moved the rectangle. A
  // placement that fails here takes no part in the pass.
  if (!isRectInView(out.screen[0], out.screen[1], out.rect)) {
    const MapCollisionIdentity id = item.getIdentity();
    TRIP_LOG("this:%p, not in screen:info:collisionItem:{%u,%u,%lu,%d,%u}", static_cast<void*>(this), id.groupId,
             id.layerId, static_cast<unsigned long>(id.itemId), id.keyWord, id.flagWord);
    return false;
  }
  return true;
}

// Adds the candidate rectangles of one item at one of its positions. Layers of another kind than
// the offset kind go to m_fixed, where no offset is searched; the others go to m_rects, with one
// or two entries for a slot depending on its anchor.
void MapCollisionTripOffsetAlgorithm::buildOffsetRectItem(const MapCollisionLayerDefinition& def,
                                                          MapCollisionItem& item, const MapCollisionPointD& point,
                                                          int32_t pointIndex) {
  const std::vector<collision::MapCollisionCandidate>* slots = slotsOf(item);
  if (slots == nullptr || slots->empty()) return;
  const int32_t n = static_cast<int32_t>(slots->size());
  const collision::MapCollisionTemplateData* data = item.getTemplateData();
  const MapCollisionIdentity id = item.getIdentity();
  // Placements are numbered position by position with n slots each, and the loop counts down. With
  // 4 slots and pointIndex 2 the indices run from 11 to 8. updateCollisionResult undoes this
  // numbering to find the slot again.
  int32_t rectIndex = n * (pointIndex + 1) - 1;
  for (int32_t s = n - 1; s >= 0; --s, --rectIndex) {
    const collision::MapCollisionCandidate& slot = (*slots)[static_cast<size_t>(s)];
    // Leaving through continue still steps s and rectIndex together, so a skipped slot does not
    // shift the numbers of the others.
    if (slot.glyphs.empty()) continue;
    OffsetProcessRect rect;
    rect.pointIndex = pointIndex;
    if (!buildProcessRect(rectIndex, item, point, slot.glyphs[0], rect)) continue;
    if (def.kind != kTripOffsetLayerKind) {
      FixedProcessRectItem fixed;
      fixed.itemId = id;
      fixed.rect = rect;
      fixed.config = makeConfig(def, data->pinned);
      fixed.pinned = data->pinned;
      fixed.orderKey = data->orderKey;
      fixed.groups = {static_cast<int32_t>(id.groupId)};
      fixed.layerPriority = static_cast<int32_t>(def.priority);
      m_fixed.push_back(std::move(fixed));
      continue;
    }
    OffsetProcessRectItem r;
    r.itemId = id;
    r.rect = rect;
    // The order is the number of rectangles made so far, so it tells the sequence of creation and
    // survives the later sort. The search and compareOffsetRect use it to decide which bubble or
    // rectangle gives way; pinned items share one constant instead.
    r.order = data->pinned ? kTripPinnedOrder : static_cast<int32_t>(m_rects.size());
    r.groups = {static_cast<int32_t>(id.groupId)};
    r.sortPriority = def.sortPriority != 0;
    r.pinned = data->pinned;
    const float ax = rect.anchor[0], ay = rect.anchor[1];
    // A horizontally centred anchor fixes the direction by itself: above 0.5 the bubble goes up,
    // below 0.5 down. A bubble centred on the point has no direction and is left out.
    if (centredX(ax)) {
      if (nearlyEqual(ay, 0.5)) {
        TRIP_LOG("[this=%p]unsupported direction", static_cast<void*>(this));
        continue;
      }
      r.rect.up = ay > 0.5;
      // The same item, coordinate and anchor can come up twice. The second one then only hands its
      // groups to the first, so that the bubble does not compete with its own copy.
      auto same = std::find_if(m_rects.begin(), m_rects.end(), [&](const OffsetProcessRectItem& o) {
        return o.itemId.itemId == id.itemId && nearlyEqual(o.rect.coord[0], rect.coord[0]) &&
               nearlyEqual(o.rect.coord[1], rect.coord[1]) && nearlyEqual(o.rect.coord[2], rect.coord[2]) &&
               nearlyEqual(o.rect.anchor[0], ax) && nearlyEqual(o.rect.anchor[1], ay);
      });
      if (same != m_rects.end()) {
        for (int32_t g : r.groups) {
          if (std::find(same->groups.begin(), same->groups.end(), g) == same->groups.end()) same->groups.push_back(g);
        }
        continue;
      }
      m_rects.push_back(std::move(r));
    } else {
      // A bubble beside its point can move either way, so the layer may offer both directions as
      // separate rectangles that later compete within the bubble.
      if (def.offerUp) {
        // A copy is needed because r is still changed and moved for the downward offer.
        OffsetProcessRectItem up = r;
        up.rect.up = true;
        m_rects.push_back(std::move(up));
      }
      if (def.offerDown) {
        r.rect.up = false;
        // The order is taken anew because the upward offer may just have been added. With 5
        // rectangles before, up gets order 5 and down gets order 6.
        r.order = data->pinned ? kTripPinnedOrder : static_cast<int32_t>(m_rects.size());
        m_rects.push_back(std::move(r));
      }
    }
  }
}

// Puts a pinned bubble back at its last visible placement without a search. False is returned only
// for an item without slots; collectBubbleRects then builds candidates for it as for other
// bubbles.
bool MapCollisionTripOffsetAlgorithm::keepPinnedInPlace(MapCollisionItem& item, const LastResult& last) {
  const std::vector<collision::MapCollisionCandidate>* slots = slotsOf(item);
  if (slots == nullptr) return false;
  const MapCollisionIdentity id = item.getIdentity();
  for (const collision::MapCollisionCandidate& slot : *slots) {
    if (slot.glyphs.empty()) continue;
    const MapCollisionGlyphSource& g = slot.glyphs[0];
    if (!collision::isSameAnchorClass(g.anchorX, g.anchorY, last.anchor[0], last.anchor[1])) continue;
    MapCollisionGlyphSource copy = g;
    // buildProcessRect negates the glyph offset, so the last offset goes in negated and comes out
    // as it was: 15 goes in as -15 and ends as 15 in the rectangle.
    copy.offsetX = -last.offset[0];
    copy.offsetY = -last.offset[1];
    // The position is the remembered one, not the item's present coordinate; together with
    // last.rectIndex it describes the earlier placement.
    MapCollisionPointD pos{last.position[0], last.position[1], last.position[2]};
    OffsetProcessRectItem r;
    r.itemId = id;
    r.rect.pointIndex = last.pointIndex;
    if (!buildProcessRect(last.rectIndex, item, pos, copy, r.rect)) continue;
    r.groups = {static_cast<int32_t>(id.groupId)};
    r.pinned = true;
    // From here on the bubble counts among the point rectangles: pointCoverage treats it as
    // something to avoid, and updateCollisionResult reports it as visible.
    m_pointRects[static_cast<int32_t>(id.groupId)].push_back(std::move(r));
    break;
  }
  return true;
}

// The share of the rectangle covered by point rectangles of the given groups. Overlaps are summed,
// so a spot under two points counts twice, and the sum is capped at 1. Overlaps of 1000 and 500 on
// a rectangle of 5000 give 0.3; an empty rectangle gives 0.
float MapCollisionTripOffsetAlgorithm::pointCoverage(const std::vector<int32_t>& groups, const TripRect& rect) const {
  const int64_t size = tripRectArea(rect);
  if (size <= 0) return 0.0f;
  double sum = 0.0;
  for (int32_t g : groups) {
    auto it = m_pointRects.find(g);
    if (it == m_pointRects.end()) continue;
    for (const OffsetProcessRectItem& p : it->second) {
      const TripRect back = tripMoveRect(p.rect.rect, -p.rect.offset[0], -p.rect.offset[1]);
      sum += static_cast<double>(tripOverlapArea(rect, back));
    }
  }
  return static_cast<float>(std::min(1.0, sum / static_cast<double>(size)));
}

// The result says whether a matching area overlaps the rectangle, and coverage says how much of
// it. As in pointCoverage the shares are summed and capped at 1.
bool MapCollisionTripOffsetAlgorithm::getMapAreaCoverage(bool filtersOnly, const std::vector<int32_t>& groups,
                                                         const TripRect& rect, float& coverage) {
  const int64_t size = tripRectArea(rect);
  double sum = 0.0;
  bool any = false;
  for (const MapAreaRecord& a : m_mapAreaRecords) {
    if (!tripRectsOverlap(a.rect, rect)) continue;
    // With filtersOnly the host's filter boxes count, which are the records marked empty, whatever
    // their groups. Without it an area counts when it shares a group with the bubble.
    if (filtersOnly ? !a.empty : !hasCommonGroup(a.groups, groups)) continue;
    any = true;
    if (size > 0) sum += static_cast<double>(tripOverlapArea(a.rect, rect)) / static_cast<double>(size);
  }
  coverage = static_cast<float>(std::min(1.0, sum));
  return any;
}

// Measures the rectangle at its current offset against the obstacles the layer checks, storing the
// measured share and setting a problem bit where it exceeds the threshold. Bits are only added
// here, which is why holdTime zeroes the flags of its copy first.
void MapCollisionTripOffsetAlgorithm::evaluateProblems(const std::vector<int32_t>& groups, OffsetProcessRect& r,
                                                       const OffsetLayerConfig& config) {
  // The two kinds keep their offset with opposite meaning: for an offset layer it is the shift
  // found by the search, for a fixed layer the negated slot offset, so it has to be turned back.
  const int32_t sign = config.offsetKind ? 1 : -1;
  const TripRect tested = tripMoveRect(r.rect, sign * r.offset[0], sign * r.offset[1]);
  // For offset layers the two route bits come from updateOffsetAndRouteIntersectInfo, which takes
  // them from the chosen candidate, so the route tests are not repeated here.
  if (!config.offsetKind) {
    float ratio = 0.0f;
    if (config.checkMainRoute && checkRouteIntersect(tested, ratio, true)) {
      // The ratio is stored even when it stays under the threshold and sets no bit.
      r.mainRouteRatio = ratio;
      if (ratio > config.mainRouteThreshold) r.flags |= kTripProblemMainRoute;
    }
    ratio = 0.0f;
    if (config.checkOtherRoutes && checkRouteIntersect(tested, ratio, false)) {
      r.otherRoutesRatio = ratio;
      if (ratio > config.otherRoutesThreshold) r.flags |= kTripProblemOtherRoutes;
    }
  }
  float value = 0.0f;
  if (config.checkSpecialItem && checkSpecialItemIntersect(tested, value)) {
    r.specialItemRatio = value;
    if (value > config.specialItemThreshold) r.flags |= kTripProblemSpecialItem;
  }
  value = 0.0f;
  if (config.checkOutOfView && getOutOfViewRatio(tested, value)) {
    r.outOfViewRatio = value;
    if (value > config.outOfViewThreshold) r.flags |= kTripProblemOutOfView;
  }
  value = 0.0f;
  if (config.checkViewFilters && getViewFilterCoverage(tested, value)) {
    r.viewFilterCoverage = value;
    // The pass's view offset lowers the threshold but not below 0. A threshold of 0.3 with an
    // offset of 0.1 makes coverage above 0.2 a problem.
    if (value > std::max(config.viewFilterThreshold - m_passViewOffset, 0.0f)) r.flags |= kTripProblemViewFilters;
  }
  value = 0.0f;
  // There is no switch for this test; the layer's setting only chooses which area records count.
  if (getMapAreaCoverage(config.mapAreasFiltersOnly, groups, tested, value)) {
    r.mapAreaCoverage = value;
    if (value > std::max(config.mapAreaThreshold, 0.0f)) r.flags |= kTripProblemMapAreas;
  }
  if (config.checkPoints) {
    r.pointCoverage = pointCoverage(groups, tested);
    if (r.pointCoverage > config.pointThreshold) r.flags |= kTripProblemPoints;
  }
}

// Tells whether two bubbles disturb each other at the given offsets. The body rectangles are
// tested first, then leader against leader, and finally the leader of one against the body of the
// other, both ways round.
bool MapCollisionTripOffsetAlgorithm::isBubbleIntersect(const OffsetProcessRect& a, int32_t dxA, int32_t dyA,
                                                        const OffsetProcessRect& b, int32_t dxB, int32_t dyB) const {
  const TripRect ra = tripMoveRect(a.rect, dxA, dyA), rb = tripMoveRect(b.rect, dxB, dyB);
  if (tripRectsOverlap(ra, rb)) return true;
  const double ax1 = leaderEndX(a, dxA), ay1 = leaderEndY(a, dyA);
  const double bx1 = leaderEndX(b, dxB), by1 = leaderEndY(b, dyB);
  // Leaders that start at the same point would meet there by nature, so the crossing test is left
  // out for them. The bodies and the leader-against-body tests still apply.
  const bool samePoint = nearlyEqual(a.screen[0], b.screen[0]) && nearlyEqual(a.screen[1], b.screen[1]);
  if (!samePoint && segmentsCross(a.screen[0], a.screen[1], ax1, ay1, b.screen[0], b.screen[1], bx1, by1)) {
    return true;
  }
  return segmentMeetsRect(b.screen[0], b.screen[1], bx1, by1, ra) ||
         segmentMeetsRect(a.screen[0], a.screen[1], ax1, ay1, rb);
}

// Makes the last candidate the current one, as calcCandidates keeps the preferred candidate at the
// end. It is called again when a displaced bubble drops that candidate and falls back to the one
// before.
void MapCollisionTripOffsetAlgorithm::updateOffsetAndRouteIntersectInfo(
    const std::vector<RectCalcOffsetInfo>& candidates, OffsetProcessRect& rect) {
  if (candidates.empty()) return;
  const RectCalcOffsetInfo& c = candidates.back();
  rect.offset[0] = c.dx;
  rect.offset[1] = c.dy;
  // The route bits belong to the earlier candidate and must go before the new ones are set; the
  // other problem bits are left alone.
  rect.flags &= ~(kTripProblemMainRoute | kTripProblemOtherRoutes);
  // A crossing counts as a main route problem even when the covered share is within the threshold.
  if (c.mainRatio > c.mainThreshold || c.crosses) rect.flags |= kTripProblemMainRoute;
  rect.mainRouteRatio = c.mainRatio;
  if (c.otherHit && c.otherRatio > c.otherThreshold) rect.flags |= kTripProblemOtherRoutes;
  rect.otherRoutesRatio = c.otherRatio;
}

// The table is filled by groupRectsByBubble and points into m_offsetItems, so it is valid until
// those containers are rebuilt. An index outside the table gives null.
const OffsetProcessItem* MapCollisionTripOffsetAlgorithm::bubbleOf(int32_t rectIndex) const {
  if (rectIndex < 0 || static_cast<size_t>(rectIndex) >= m_rectBubble.size()) return nullptr;
  return m_rectBubble[static_cast<size_t>(rectIndex)];
}

// Goes through the const form, so that the range check stands in one place.
OffsetProcessItem* MapCollisionTripOffsetAlgorithm::bubbleOf(int32_t rectIndex) {
  return const_cast<OffsetProcessItem*>(static_cast<const MapCollisionTripOffsetAlgorithm*>(this)->bubbleOf(rectIndex));
}

// Walks the vertical offset step by step away from the point, asks the route polygon for a
// horizontal offset at each height and collects usable candidates, with the preferred one last.
// Heights taken by another bubble are jumped over or end the search. The conflicts set remembers
// on whose placement the result depends, which restartFrom needs to find the rectangles to redo.
void MapCollisionTripOffsetAlgorithm::calcCandidates(int32_t index) {
  OffsetProcessRectItem& r = m_rects[static_cast<size_t>(index)];
  r.conflicts.clear();
  r.candidates.clear();
  if (r.excluded) return;
  ++m_stats.candidateSearches;
  const OffsetProcessItem* g = bubbleOf(index);
  if (g == nullptr) return;
  const bool centred = centredX(r.rect.anchor[0]);
  // A pass-wide override replaces the layer's setting; otherwise one of four sets is taken, by
  // centred or side anchor and by up or down.
  const DirectionConfig& dir =
      m_passDirection.overrideAll != 0
          ? m_passDirection
          : g->config.block.directions[centred ? (r.rect.up ? kOffsetCentredUp : kOffsetCentredDown)
                                               : (r.rect.up ? kOffsetSideUp : kOffsetSideDown)];
  const float s = m_scale;
  const int32_t radius = static_cast<int32_t>(s * dir.radius());
  const int32_t maxDy = static_cast<int32_t>(s * dir.maxVertical());
  const int32_t limit = static_cast<int32_t>(s * dir.verticalLimit());
  const int32_t start = static_cast<int32_t>(s * dir.initialVertical());
  // A small scale would cut the step down to 0 and the loop would stay at one height, hence the
  // minimum of 1.
  const int32_t step = std::max(1, static_cast<int32_t>(kTripSearchStep * s));
  const int32_t gap = static_cast<int32_t>(kTripJumpGap * s);
  const bool up = r.rect.up;
  // Screen y grows downward, so going up means negative offsets. A start that is not positive
  // begins at 0.
  int32_t dy = start > 0 ? (up ? -start : start) : 0;
  const int64_t area = tripRectArea(r.rect.rect);
  // An anchor beyond 0.5 lies on the bubble's right side, so the bubble stands to the left of its
  // point.
  const bool isLeft = r.rect.anchor[0] > 0.5f;

  while (std::abs(dy) < maxDy) {
    // This ends a downward search at the radius. For an upward one room becomes 0 there, which
    // stops side bubbles that need a positive minimum distance.
    if (dy >= radius) break;
    // The horizontal reach left at this height within a circle of the given radius. With radius
    // 100 and dy 60 it is the root of 160 * 40, which is 80.
    const int32_t room =
        dy <= -radius ? 0 : static_cast<int32_t>(std::sqrt(static_cast<double>(dy + radius) * (radius - dy)));
    int32_t minX = 0, maxX = 0;
    // A centred bubble keeps the range 0 to 0 and moves only vertically. A side bubble needs at
    // least its minimum distance; when the circle leaves less room than that, the search ends.
    if (!centred) {
      minX = static_cast<int32_t>(s * dir.minHorizontal());
      maxX = std::min(static_cast<int32_t>(s * dir.maxHorizontal()), room);
      if (room < minX) break;
    }
    float covered = 0.0f;
    bool crosses = false;
    const int32_t dx = m_polygon.getOffsetXTryNotIntersectWithRoute(
        r.rect.rect, dy, static_cast<int32_t>(r.rect.screen[0]), static_cast<int32_t>(r.rect.screen[1]), minX, maxX,
        isLeft, covered, crosses);
    RectCalcOffsetInfo c;
    c.dx = dx;
    c.dy = dy;
    // The covered area is turned into a share of the bubble's own area, so that it can be compared
    // with the layer's threshold; an empty rectangle gives 0 instead of a division by zero.
    c.mainRatio = covered > 0.0f && area > 0 ? covered / static_cast<float>(area) : 0.0f;
    c.crosses = crosses;
    c.mainThreshold = g->config.mainRouteThreshold;
    c.otherThreshold = g->config.otherRoutesThreshold;

    // Blockers: the chosen rectangles of other bubbles of a shared group.
    int32_t blocker = -1;
    bool allThrough = true;
    std::vector<int32_t> blockers;
    for (size_t j = 0; j < m_rects.size(); ++j) {
      const OffsetProcessItem* og = m_rectBubble[j];
      // A rectangle blocks only while its bubble has it selected; alternatives that were not
      // chosen take no space.
      if (og == nullptr || og->selected != static_cast<int32_t>(j)) continue;
      const OffsetProcessRectItem& o = m_rects[j];
      if (o.excluded || o.itemId.itemId == r.itemId.itemId) continue;
      if (!hasCommonGroup(o.groups, r.groups)) continue;
      if (!isBubbleIntersect(r.rect, dx, dy, o.rect, o.rect.offset[0], o.rect.offset[1])) continue;
      if (blocker < 0) blocker = static_cast<int32_t>(j);
      blockers.push_back(static_cast<int32_t>(j));
      // A blocker can be pushed aside when it, or something it depends on itself, has a lower
      // order than this rectangle. If that is true of all blockers, allThrough stays set.
      bool through = o.order < r.order;
      for (int32_t k : o.conflicts) {
        if (m_rects[static_cast<size_t>(k)].order < r.order) through = true;
      }
      if (!through) allThrough = false;
    }

    if (blocker < 0) {
      // Tested only for heights free of other bubbles, since a blocked height yields no candidate.
      if (g->config.checkOtherRoutes) {
        float ratio = 0.0f;
        if (checkRouteIntersect(tripMoveRect(r.rect.rect, dx, dy), ratio, false)) {
          c.otherRatio = ratio;
          c.otherHit = ratio > c.otherThreshold;
        }
      }
      // Stopping rule.
      bool stop = false;
      // The first free height is taken as it is. Later ones are measured against the last
      // candidate, by squared distance from the point and by whether they have a route problem.
      if (!r.candidates.empty()) {
        const RectCalcOffsetInfo& p = r.candidates.back();
        // The squares are formed in 64 bits, as large offsets could overflow 32.
        const int64_t dc = static_cast<int64_t>(c.dx) * c.dx + static_cast<int64_t>(c.dy) * c.dy;
        const int64_t dp = static_cast<int64_t>(p.dx) * p.dx + static_cast<int64_t>(p.dy) * p.dy;
        if (!p.bad()) {
          // The last candidate is without problems, so another one is worth adding only if it is
          // too and lies nearer. Otherwise the search is finished.
          if (c.bad() || dc >= dp) break;
        } else if (dc >= dp && c.bad() && !(c.mainRatio < p.mainRatio) && !(c.otherRatio < p.otherRatio)) {
          // Here both are bad and the new one is farther and better in neither ratio. Up to the
          // vertical limit it is just skipped, as a good height may still follow; beyond the limit
          // the search gives up.
          if (std::abs(c.dy) > limit) break;
          stop = true;  // not added, search goes on
        } else if (!c.bad()) {
          // The first good candidate makes the bad ones worthless, even as a fallback for a
          // displaced bubble. A bad one that is nearer or less covered is added behind the others
          // instead.
          r.candidates.clear();
        }
      }
      if (!stop) r.candidates.push_back(c);
      dy += up ? -step : step;
      continue;
    }

    const OffsetProcessRectItem& m = m_rects[static_cast<size_t>(blocker)];
    // If the blockers can give way, the first of them is noted along with what it depends on.
    // findOffsetItemRectPosition later looks for a rectangle to displace among these.
    if (allThrough) {
      r.conflicts.insert(blocker);
      r.conflicts.insert(m.conflicts.begin(), m.conflicts.end());
    } else {
      // At least one blocker does not give way. Of the blockers and their conflicts, the one with
      // the highest order above this rectangle's own is noted as the dependency.
      int32_t best = -1;
      auto consider = [&](int32_t k) {
        const int32_t order = m_rects[static_cast<size_t>(k)].order;
        if (order > r.order && (best < 0 || order > m_rects[static_cast<size_t>(best)].order)) best = k;
      };
      for (int32_t b : blockers) {
        consider(b);
        for (int32_t k : m_rects[static_cast<size_t>(b)].conflicts) consider(k);
      }
      if (best >= 0) r.conflicts.insert(best);
    }
    // Without the jump setting the first blocked height ends the search, and the candidates found
    // so far stand.
    if (!g->config.block.tuning.jump) break;
    // The next height puts this bubble just past the blocker with a gap. Going up, with the
    // blocker at top 200 and offset -30, own bottom 260 and gap 4, next is -94: the bottom lands
    // at 166, 4 above the blocker's shifted top of 170.
    const int32_t next = up ? m.rect.offset[1] + m.rect.rect.top - r.rect.rect.bottom - gap
                            : m.rect.offset[1] + m.rect.rect.bottom + gap - r.rect.rect.top;
    // The jump must lead farther in the search direction. A blocker met by its leader rather than
    // its body may give a height already passed, and going back there could repeat without end.
    if (up ? next < dy : next > dy) {
      dy = next;
    } else {
      break;
    }
  }
  if (!r.candidates.empty()) updateOffsetAndRouteIntersectInfo(r.candidates, r.rect);
}

// ---------------------------------------------------------------------------
// Placement

bool MapCollisionTripOffsetAlgorithm::positionMatches(const OffsetProcessItem& bubble,
                                                      const OffsetProcessRectItem& rect, const double pos[3]) const {
  // With nearestPosition the test is relative: the rectangle matches when no rectangle of the
  // bubble at another coordinate lies nearer to pos. This can hold even if none is close, for
  // instance when a line's positions have moved along.
  if (bubble.config.block.tuning.nearestPosition) {
    auto dist = [&](const OffsetProcessRectItem& r) {
      const double dx = r.rect.coord[0] - pos[0], dy = r.rect.coord[1] - pos[1], dz = r.rect.coord[2] - pos[2];
      return dx * dx + dy * dy + dz * dz;
    };
    const double own = dist(rect);
    for (int32_t k : bubble.rects) {
      const OffsetProcessRectItem& o = m_rects[static_cast<size_t>(k)];
      const bool sameCoord = nearlyEqual(o.rect.coord[0], rect.rect.coord[0]) &&
                             nearlyEqual(o.rect.coord[1], rect.rect.coord[1]) &&
                             nearlyEqual(o.rect.coord[2], rect.rect.coord[2]);
      if (!sameCoord && dist(o) < own) return false;
    }
    return true;
  }
  // Otherwise the coordinate must agree within a tolerance on each axis separately.
  return std::fabs(rect.rect.coord[0] - pos[0]) <= kTripPositionTolerance &&
         std::fabs(rect.rect.coord[1] - pos[1]) <= kTripPositionTolerance &&
         std::fabs(rect.rect.coord[2] - pos[2]) <= kTripPositionTolerance;
}

// Tells whether the rectangle stands for the placement shown last: same position, same anchor
// class and, if direction is set, the same vertical way. A last result that was not visible
// matches nothing.
bool MapCollisionTripOffsetAlgorithm::matchesLastPlacement(const OffsetProcessItem& bubble,
                                                           const OffsetProcessRectItem& rect, bool direction) const {
  const LastResult& last = bubble.last;
  if (!last.visible || !positionMatches(bubble, rect, last.position)) return false;
  if (!sameAnchorClass(rect.rect.anchor, last.anchor)) return false;
  if (direction) {
    // A last offset of 0 fits both directions; only an offset of the opposite sign rules a
    // rectangle out.
    if (rect.rect.up && last.offset[1] > 0) return false;
    if (!rect.rect.up && last.offset[1] < 0) return false;
  }
  return true;
}

// Besides anchor and position the offset must agree within a tolerance, so small changes of the
// offset do not count as a new placement. Without a visible last result nothing matches, however
// close the record is.
bool MapCollisionTripOffsetAlgorithm::matchesFlickerRecord(const OffsetProcessItem& bubble,
                                                           const OffsetProcessRectItem& rect,
                                                           const FlickerRecord& record) const {
  return bubble.last.visible && record.valid && sameAnchorClass(rect.rect.anchor, record.anchor) &&
         positionMatches(bubble, rect, record.position) &&
         std::abs(rect.rect.offset[0] - record.offset[0]) <= kTripFlickerOffsetTolerance &&
         std::abs(rect.rect.offset[1] - record.offset[1]) <= kTripFlickerOffsetTolerance;
}

// Tells whether two rectangles of a bubble differ in nothing but their offset or direction. With
// nearestPosition the anchor class decides alone; otherwise the coordinates must agree or the
// screen points lie within one pixel.
bool MapCollisionTripOffsetAlgorithm::isSamePlacement(const OffsetProcessItem& bubble, const OffsetProcessRectItem& a,
                                                      const OffsetProcessRectItem& b) const {
  if (!sameAnchorClass(a.rect.anchor, b.rect.anchor)) return false;
  if (bubble.config.block.tuning.nearestPosition) return true;
  const bool sameCoord = nearlyEqual(a.rect.coord[0], b.rect.coord[0]) &&
                         nearlyEqual(a.rect.coord[1], b.rect.coord[1]) && nearlyEqual(a.rect.coord[2], b.rect.coord[2]);
  return sameCoord || (std::fabs(a.rect.screen[0] - b.rect.screen[0]) <= 1.0 &&
                       std::fabs(a.rect.screen[1] - b.rect.screen[1]) <= 1.0);
}

// Distance from the point to the leader's end. An offset of (30, -28) with an anchor shift of (0,
// -12) gives 50.
double MapCollisionTripOffsetAlgorithm::leaderLength(const OffsetProcessRect& r) const {
  return std::hypot(static_cast<double>(r.offset[0] + r.anchorShift[0]),
                    static_cast<double>(r.offset[1] + r.anchorShift[1]));
}

// Under collision rule 0 a single problem bit is enough to rule the placement out. Under other
// rules a bubble may be placed in spite of problems, and compareOffsetRect weighs them.
bool MapCollisionTripOffsetAlgorithm::isBaseCaseHideItem(const OffsetProcessRect& rect,
                                                         const OffsetProcessItem& bubble) const {
  return bubble.config.collisionRule[0] == 0 && (rect.flags & kTripProblemAll) != 0;
}

// Undoes what depends on rectangle a after its placement has changed and returns the lowest index
// that has to be visited again, or -1 if none. An a of -1, meaning no earlier selection, changes
// nothing.
int32_t MapCollisionTripOffsetAlgorithm::restartFrom(int32_t a, bool reset) {
  if (a < 0 || static_cast<size_t>(a) >= m_rects.size()) return -1;
  int32_t smallest = -1;
  auto touch = [&](int32_t k) {
    if (smallest < 0 || k < smallest) smallest = k;
  };
  if (reset) {
    OffsetProcessRectItem& r = m_rects[static_cast<size_t>(a)];
    // What a had pushed away may come back, because the reason for removing it is gone.
    for (int32_t k : r.deleteList) {
      m_rects[static_cast<size_t>(k)].deleted = false;
      touch(k);
    }
    r.deleteList.clear();
    OffsetProcessItem* g = bubbleOf(a);
    // If a is still its bubble's selection, the bubble loses it and its other rectangles compete
    // again. Callers that have already selected a replacement do not enter here, so their losing
    // rectangles stay lost.
    if (g != nullptr && g->selected == a) {
      for (int32_t k : g->rects) {
        m_rects[static_cast<size_t>(k)].lost = false;
        touch(k);
      }
      g->selected = -1;
    }
    if (smallest >= 0) {
      // Candidates after the first revived index were found without the revived rectangles in
      // place, so they have to be searched again.
      for (size_t k = static_cast<size_t>(smallest) + 1; k < m_rects.size(); ++k) m_rects[k].calculated = false;
    }
  }
  // Later rectangles that noted a among their conflicts were placed with regard to it. They lose
  // their candidates and, if selected, their selection.
  for (size_t k = static_cast<size_t>(a) + 1; k < m_rects.size(); ++k) {
    OffsetProcessRectItem& o = m_rects[k];
    if (o.conflicts.count(a) == 0) continue;
    o.calculated = false;
    OffsetProcessItem* og = bubbleOf(static_cast<int32_t>(k));
    if (og != nullptr && og->selected == static_cast<int32_t>(k)) og->selected = -1;
    touch(static_cast<int32_t>(k));
  }
  return smallest;
}

// The traversal loops increase the index after the visit, hence s - 1: a restart at 0 sets it to
// -1. If there is nothing to redo, the index stays and the traversal goes on.
void MapCollisionTripOffsetAlgorithm::restartAt(int32_t& index, int32_t from, bool reset) {
  const int32_t s = restartFrom(from, reset);
  if (s >= 0) index = s - 1;
}

// Returns true if the current rectangle should replace the selected one of the same bubble. The
// criteria are tried in turn and the first that separates the two decides: problems, last
// placement, coverage of other routes, flicker record, nearness to the last centre, paired bubble,
// then order and leader length.
bool MapCollisionTripOffsetAlgorithm::compareOffsetRect(int32_t current, int32_t selected) {
  const OffsetProcessRectItem& L = m_rects[static_cast<size_t>(current)];
  const OffsetProcessRectItem& R = m_rects[static_cast<size_t>(selected)];
  const OffsetProcessItem* g = bubbleOf(current);
  if (g == nullptr) return false;
  // The bits are tried in the sequence of kTripProblemOrder, so one early problem outweighs
  // several later ones.
  for (int32_t bit : kTripProblemOrder) {
    const bool l = (L.rect.flags & bit) != 0, r = (R.rect.flags & bit) != 0;
    if (l && !r) return false;
    if (r && !l) return true;
  }
  // The direction is left out here, so the upward and the downward offer of one slot both count as
  // the last placement.
  const bool lastL = matchesLastPlacement(*g, L, false), lastR = matchesLastPlacement(*g, R, false);
  if (lastR && !lastL) return false;
  if (lastL && !lastR) return true;
  // If both cover another route from the same place, the one that covers less of it wins.
  if ((L.rect.flags & kTripProblemOtherRoutes) && (R.rect.flags & kTripProblemOtherRoutes) &&
      isSamePlacement(*g, L, R)) {
    return L.rect.otherRoutesRatio < R.rect.otherRoutesRatio;
  }
  const double dL = leaderLength(L.rect), dR = leaderLength(R.rect);
  // Stability is preferred only if it does not cost too long a leader: the favoured one must be
  // shorter than the other's length times kTripNearFactor.
  auto nearTo = [](double x, double y) { return x < y * kTripNearFactor; };
  auto record = m_flicker.find(g->itemId.itemId);
  if (record != m_flicker.end()) {
    const bool mL = matchesFlickerRecord(*g, L, record->second), mR = matchesFlickerRecord(*g, R, record->second);
    if (mL && !mR && nearTo(dL, dR)) return true;
    if (mR && !mL && nearTo(dR, dL)) return false;
  }
  const OffsetTuning& tuning = g->config.block.tuning;
  // Compares how far the two bubble centres would be from the centre of the last placement, again
  // under the limit on leader length.
  if (tuning.preferLast && g->last.visible) {
    auto centreDistance = [&](const OffsetProcessRectItem& x) {
      const TripRect& rr = x.rect.rect;
      const int64_t cx = static_cast<int64_t>((rr.left + rr.right) / 2.0 + x.rect.offset[0]);
      const int64_t cy = static_cast<int64_t>((rr.top + rr.bottom) / 2.0 + x.rect.offset[1]);
      // Half minus the anchor times the width leads from the anchor to the centre. With anchor 1.0
      // and width 80 the centre lies 40 to the left of it.
      const int64_t lx = static_cast<int64_t>(g->last.screen[0] + g->last.offset[0] +
                                              (0.5 - g->last.anchor[0]) * (rr.right - rr.left));
      const int64_t ly = static_cast<int64_t>(g->last.screen[1] + g->last.offset[1] +
                                              (0.5 - g->last.anchor[1]) * (rr.bottom - rr.top));
      return std::hypot(static_cast<double>(cx - lx), static_cast<double>(cy - ly));
    };
    const double cL = centreDistance(L), cR = centreDistance(R);
    if (cL != cR) {
      if (nearTo(dL, dR) && cL < cR) return true;
      if (nearTo(dR, dL) && cR < cL) return false;
    }
  }
  // Bubbles that share a pairing id try to stand on the same side of their points. The first other
  // bubble with the id decides; if it has no placement yet, the pairing has no say.
  if (tuning.pairingId >= 0) {
    for (const auto& entry : m_offsetItems) {
      const OffsetProcessItem& other = entry.second;
      if (other.itemId.itemId == g->itemId.itemId || other.config.block.tuning.pairingId != tuning.pairingId) continue;
      if (other.selected < 0) break;
      const OffsetProcessRectItem& p = m_rects[static_cast<size_t>(other.selected)];
      const bool l = sameAnchorClass(L.rect.anchor, p.rect.anchor), r = sameAnchorClass(R.rect.anchor, p.rect.anchor);
      if (l && !r) return true;
      if (r && !l) return false;
      break;
    }
  }
  // The later created rectangle may have a somewhat longer leader and still win. With a tolerance
  // of 0.2, a current one of order 7 and length 55 beats a selected one of order 3 and length 50,
  // as 55 is below 60.
  const double k = tuning.orderRatioTolerance + 1.0;
  if (R.order < L.order && dL < dR * k) return true;
  if (L.order < R.order && dR < dL * k) return false;
  if (dL < dR) return true;
  // With equal leaders the smaller vertical offset wins; if that is equal too, the selected one
  // stays, so a tie causes no restart.
  if (dL == dR) return std::abs(L.rect.offset[1]) < std::abs(R.rect.offset[1]);
  return false;
}

// One visit of a rectangle: search candidates if needed, then take the bubble's selection, lose
// against it, or, when there is no room, displace another bubble. index belongs to the traversal
// loop and is set back when earlier decisions have to be repeated.
void MapCollisionTripOffsetAlgorithm::findOffsetItemRectPosition(int32_t& index) {
  OffsetProcessRectItem& r = m_rects[static_cast<size_t>(index)];
  OffsetProcessItem* g = bubbleOf(index);
  if (g == nullptr) return;
  // Bubbles that displace each other could restart the traversal without end. The limit on visits
  // per rectangle breaks such a cycle; the rectangle then keeps the state it has.
  if (r.visits >= kTripMaxVisits) {
    const int64_t now = collision::collisionNowMs();
    if (m_lastExceedLog < 0 || now - m_lastExceedLog > kTripExceedLogIntervalMs) {
      m_lastExceedLog = now;
      TRIP_LOG("exceed max traveral times! idx:%d, size:%zu", index, m_rects.size());
    }
    TRIP_LOG("[this=%p]exceed max traveral times! idx:%d, size:%zu", static_cast<void*>(this), index, m_rects.size());
    ++m_stats.visitLimitHits;
    return;
  }
  ++r.visits;
  ++m_stats.visits;
  // The candidates are kept between visits until restartFrom clears the mark, so a repeated visit
  // does not search again for nothing.
  if (!r.calculated) {
    calcCandidates(index);
    r.calculated = true;
  }
  if (r.candidates.empty()) {
    // A rectangle without room just gives way to its siblings. Only the bubble's last rectangle,
    // with nothing selected by then, goes on to displace another bubble.
    if (!(g->rects.back() == index && g->selected < 0)) return;
    // The victim is the conflict with the lowest order below this rectangle's own, taken from the
    // conflicts of all rectangles of the bubble. If v remains index, nobody has to give way and
    // the bubble stays unplaced.
    int32_t v = index;
    for (int32_t k : g->rects) {
      for (int32_t member : m_rects[static_cast<size_t>(k)].conflicts) {
        const OffsetProcessRectItem& o = m_rects[static_cast<size_t>(member)];
        if (o.deleted || o.lost || o.excluded) continue;
        if (o.order < m_rects[static_cast<size_t>(v)].order) v = member;
      }
    }
    if (v == index) {
      TRIP_LOG("[this=%p]no position to put", static_cast<void*>(this));
      return;
    }
    // Remembered so that restartFrom can bring the victim back if this rectangle is itself given
    // up.
    r.deleteList.push_back(v);
    OffsetProcessRectItem& victim = m_rects[static_cast<size_t>(v)];
    TRIP_LOG("[this=%p]idx:%d, deleteId:%d, deleteAllowList:%zu", static_cast<void*>(this), index, v,
             victim.candidates.size());
    // A victim with more than one candidate is not removed but moved to its previous one, which
    // may leave enough room. It keeps its selection, so only the rectangles that depend on it are
    // redone.
    if (victim.candidates.size() > 1) {
      victim.candidates.pop_back();
      updateOffsetAndRouteIntersectInfo(victim.candidates, victim.rect);
      restartAt(index, v, false);
    } else {
      // Without a fallback the victim is out. The full reset also clears its bubble's selection
      // and lets the siblings compete again, so the bubble may still find another side.
      victim.deleted = true;
      restartAt(index, v, true);
    }
    return;
  }
  // After a restart the walk can meet a rectangle that is still selected; there is nothing to
  // decide again.
  if (g->selected == index) return;
  evaluateProblems(r.groups, r.rect, g->config);
  if (isBaseCaseHideItem(r.rect, *g)) {
    // Without candidates, a further visit treats the rectangle like one that found no room.
    r.candidates.clear();
    return;
  }
  // A placement without problems that continues the last one is taken at once, without comparison,
  // and ends the contest within the bubble.
  if ((r.rect.flags & kTripProblemAll) == 0 && matchesLastPlacement(*g, r, true)) {
    const int32_t previous = g->selected;
    g->selected = index;
    for (int32_t k : g->rects) {
      if (k != index) m_rects[static_cast<size_t>(k)].lost = true;
    }
    restartAt(index, previous, true);
    return;
  }
  if (g->selected < 0) {
    g->selected = index;
    return;
  }
  if (!compareOffsetRect(index, g->selected)) {
    r.lost = true;
    return;
  }
  // The new selection must be set before the restart. restartFrom would otherwise find the
  // previous rectangle still selected, clear the selection and revive the losers.
  const int32_t previous = g->selected;
  g->selected = index;
  m_rects[static_cast<size_t>(previous)].lost = true;
  restartAt(index, previous, true);
}

// First stage of the pass: rules out sides that go against the route's direction, then visits the
// rectangles in index order to find the placement each bubble would take without regard to hold
// times.
void MapCollisionTripOffsetAlgorithm::traversalOffsetPolicyForBestRect() {
  TRIP_LOG("start size:%zu, traversal============================>", m_rects.size());
  for (auto& entry : m_offsetItems) {
    OffsetProcessItem& g = entry.second;
    const OffsetTuning& t = g.config.block.tuning;
    if (!t.alwaysExclude && !t.excludeInRoute) continue;
    bool all = !g.rects.empty();
    for (int32_t k : g.rects) {
      OffsetProcessRectItem& r = m_rects[static_cast<size_t>(k)];
      const bool considered =
          t.alwaysExclude || (t.excludeInRoute && m_polygon.isPointInRoute(r.rect.screen[0], r.rect.screen[1]));
      bool against = false;
      if (considered) {
        const int32_t d = m_polygon.getRouteDirectionNear(r.rect.screen[0], r.rect.screen[1]);
        // With the route running up, bubbles to the right of their point (anchor below 0.5) are
        // ruled out, with the route running down those to the left. A route running left rules out
        // every anchor unless the layer allows it.
        against = (r.rect.anchor[0] < 0.5f && d == CollisionPolygonChecker::kUp) ||
                  (r.rect.anchor[0] > 0.5f && d == CollisionPolygonChecker::kDown) ||
                  (d == CollisionPolygonChecker::kLeft && !t.allowLeftRunningRoute);
      }
      r.excluded = against;
      if (!against) all = false;
    }
    // If this leaves a visible bubble with nothing, the rectangles that match its last placement
    // are let in again, so that it has a chance to stay where it was.
    if (all && g.last.visible) {
      for (int32_t k : g.rects) {
        OffsetProcessRectItem& r = m_rects[static_cast<size_t>(k)];
        if (matchesLastPlacement(g, r, true)) r.excluded = false;
      }
    }
  }
  // The index is signed because a visit may set it to -1 to start over. The state is read afresh
  // on each step, as a visit can change other rectangles too.
  for (int32_t i = 0; i < static_cast<int32_t>(m_rects.size()); ++i) {
    const OffsetProcessRectItem& r = m_rects[static_cast<size_t>(i)];
    if (r.deleted || r.lost || r.excluded) continue;
    findOffsetItemRectPosition(i);
  }
}

// Chooses between the layer's two hold times by comparing the recorded placement with the last
// one. holdTimeMs is returned as soon as a test finds a clear difference or a drawback of the last
// placement; longHoldTimeMs remains when none does.
int32_t MapCollisionTripOffsetAlgorithm::holdTime(const FlickerRecord& record, const OffsetProcessItem& bubble) {
  const OffsetTuning& t = bubble.config.block.tuning;
  const LastResult& last = bubble.last;
  if (!last.visible) return t.holdTimeMs;
  // Finds the bubble's rectangle of this pass that stands for a remembered placement. A result of
  // -1 means that the placement is no longer on offer.
  auto find = [&](const float anchor[2], const double pos[3]) -> int32_t {
    for (int32_t k : bubble.rects) {
      const OffsetProcessRectItem& r = m_rects[static_cast<size_t>(k)];
      if (sameAnchorClass(r.rect.anchor, anchor) && positionMatches(bubble, r, pos)) return k;
    }
    return -1;
  };
  const int32_t lastRect = find(last.anchor, last.position);
  auto evaluateAt = [&](int32_t k, const int32_t offset[2]) {
    // Works on a copy with cleared flags, so that the trial leaves the real rectangle as it is and
    // shows only the problems of this offset.
    OffsetProcessRect r = m_rects[static_cast<size_t>(k)].rect;
    r.offset[0] = offset[0];
    r.offset[1] = offset[1];
    r.flags = 0;
    evaluateProblems(m_rects[static_cast<size_t>(k)].groups, r, bubble.config);
    return r;
  };
  // The first stage found no place. If the last placement is gone or would be hidden by its
  // problems, the short time applies; if it is still acceptable, the long one.
  if (!record.valid) {
    if (lastRect < 0) return t.holdTimeMs;
    const OffsetProcessRect r = evaluateAt(lastRect, last.offset);
    return isBaseCaseHideItem(r, bubble) ? t.holdTimeMs : t.longHoldTimeMs;
  }
  const int32_t recordRect = find(record.anchor, record.position);
  if (recordRect < 0 || lastRect < 0) return t.holdTimeMs;
  if (recordRect == lastRect) {
    const double lr = std::hypot(record.offset[0], record.offset[1]), ll = std::hypot(last.offset[0], last.offset[1]);
    // The change is measured against the shorter leader: 40 against 60 is a change of one half.
    // The test for inequality keeps two zero lengths from counting as a change.
    if (lr != ll && std::fabs(lr - ll) >= kTripHoldLengthChange * std::min(lr, ll)) return t.holdTimeMs;
    // Both horizontal parts must differ from 0, as they are divisors. Centred bubbles, which move
    // only vertically, skip the angle test.
    if (record.offset[0] != 0 && last.offset[0] != 0) {
      const double ar = std::atan(static_cast<double>(record.offset[1]) / record.offset[0]);
      const double al = std::atan(static_cast<double>(last.offset[1]) / last.offset[0]);
      if (std::fabs(ar - al) * 180.0 / 3.14159265358979323846 >= kTripHoldAngleDegrees) return t.holdTimeMs;
    }
  }
  const OffsetProcessRect atRecord = evaluateAt(recordRect, record.offset);
  const OffsetProcessRect atLast = evaluateAt(lastRect, last.offset);
  const int32_t placeBits = kTripProblemPoints | kTripProblemMapAreas | kTripProblemViewFilters | kTripProblemOutOfView;
  // The masked expression leaves the problems that the last placement has and the recorded one has
  // not.
  if ((atLast.flags & placeBits & ~atRecord.flags) != 0) return t.holdTimeMs;
  // evaluateProblems leaves the routes out for offset layers, so they are measured here at both
  // placements. The short time applies when only the last one covers another route too much or
  // when, on the same rectangle, the recorded one covers less.
  if (bubble.config.checkOtherRoutes) {
    float rr = 0.0f, rl = 0.0f;
    const bool hr = checkRouteIntersect(tripMoveRect(atRecord.rect, record.offset[0], record.offset[1]), rr, false) &&
                    rr > bubble.config.otherRoutesThreshold;
    const bool hl = checkRouteIntersect(tripMoveRect(atLast.rect, last.offset[0], last.offset[1]), rl, false) &&
                    rl > bubble.config.otherRoutesThreshold;
    if (hl && !hr) return t.holdTimeMs;
    if (hl && hr && recordRect == lastRect && rr < rl) return t.holdTimeMs;
  }
  if (bubble.config.checkSpecialItem) {
    float rr = 0.0f, rl = 0.0f;
    const bool hr = checkSpecialItemIntersect(tripMoveRect(atRecord.rect, record.offset[0], record.offset[1]), rr) &&
                    rr > bubble.config.mainRouteThreshold;
    const bool hl = checkSpecialItemIntersect(tripMoveRect(atLast.rect, last.offset[0], last.offset[1]), rl) &&
                    rl > bubble.config.mainRouteThreshold;
    if (hl && !hr) return t.holdTimeMs;
  }
  if (bubble.config.checkMainRoute) {
    auto ratio = [&](const OffsetProcessRect& r, const int32_t offset[2]) {
      const TripRect moved = tripMoveRect(r.rect, offset[0], offset[1]);
      const int64_t area = tripRectArea(moved);
      return area > 0 ? m_polygon.getRouteCoveredArea(moved) / static_cast<float>(area) : 0.0f;
    };
    // The last placement lies on the main route beyond the limit while the recorded one stays
    // below it.
    if (ratio(atRecord, record.offset) < kTripHoldRouteRatio && ratio(atLast, last.offset) > kTripHoldRouteRatio) {
      return t.holdTimeMs;
    }
  }
  return t.longHoldTimeMs;
}

// Second-stage visit: tries to put the bubble at its held placement and falls back to the ordinary
// search if no rectangle of the bubble can take it. Like the first stage it may set index back.
void MapCollisionTripOffsetAlgorithm::processFlickerItem(int32_t& index, int64_t now) {
  (void)now;
  OffsetProcessRectItem& r = m_rects[static_cast<size_t>(index)];
  if (r.deleted || r.lost || r.excluded) return;
  OffsetProcessItem* g = bubbleOf(index);
  if (g == nullptr) return;
  // Set for bubbles whose held placement has already failed, or by updateFlickerRecords; they go
  // straight to the search.
  if (r.unflicker) {
    findOffsetItemRectPosition(index);
    return;
  }
  auto hold = m_hold.find(g->itemId.itemId);
  if (hold == m_hold.end()) {
    findOffsetItemRectPosition(index);
    return;
  }
  const HoldEntry& h = hold->second;
  // Lost until proven otherwise; the mark is removed below if this rectangle takes the held
  // placement.
  r.lost = true;
  // The held state is being hidden, so the rectangle is dropped without a search and the bubble
  // stays invisible for this pass.
  if (!h.visible) {
    TRIP_LOG("[this=%p]id(%d,%d), itemGuid:%lu, flicker not visible", static_cast<void*>(this),
             static_cast<int32_t>(r.itemId.groupId), static_cast<int32_t>(r.itemId.layerId),
             static_cast<unsigned long>(r.itemId.itemId));
    return;
  }
  // An offset of 0 goes with either direction.
  const bool sameSign =
      (r.rect.offset[1] >= 0 && h.rect.offset[1] >= 0) || (r.rect.offset[1] <= 0 && h.rect.offset[1] <= 0);
  const bool samePos = positionMatches(*g, r, h.rect.coord) || (std::fabs(r.rect.screen[0] - h.rect.screen[0]) <= 1.0 &&
                                                                std::fabs(r.rect.screen[1] - h.rect.screen[1]) <= 1.0);
  if (sameSign && samePos && sameAnchorClass(r.rect.anchor, h.rect.anchor)) {
    // The held offset is taken as it is, without a new search.
    r.rect.offset[0] = h.rect.offset[0];
    r.rect.offset[1] = h.rect.offset[1];
    g->selected = index;
    bool blocked = false;
    // The held place may have been taken by a bubble visited earlier, so it is tested against the
    // current selections of other bubbles that share a group.
    for (size_t j = 0; j < m_rects.size() && !blocked; ++j) {
      const OffsetProcessRectItem& o = m_rects[j];
      if (o.excluded || o.itemId.itemId == r.itemId.itemId || !hasCommonGroup(o.groups, r.groups)) continue;
      const OffsetProcessItem* og = bubbleOf(static_cast<int32_t>(j));
      if (og == nullptr || og->selected != static_cast<int32_t>(j)) continue;
      blocked =
          isBubbleIntersect(r.rect, r.rect.offset[0], r.rect.offset[1], o.rect, o.rect.offset[0], o.rect.offset[1]);
    }
    if (!blocked) {
      r.lost = false;
      for (int32_t k : g->rects) {
        if (k != index) m_rects[static_cast<size_t>(k)].lost = true;
      }
      return;
    }
    // The place is taken, so the selection made for the test is withdrawn.
    g->selected = -1;
  }
  // While siblings are still to come, one of them may match the held placement. After the last one
  // has failed, the whole bubble is released to the search.
  if (!(!g->rects.empty() && g->selected < 0 && g->rects.back() == index)) return;
  for (int32_t k : g->rects) {
    m_rects[static_cast<size_t>(k)].unflicker = true;
    m_rects[static_cast<size_t>(k)].lost = false;
  }
  // The range also covers rectangles of other bubbles that lie between the first and the last of
  // this one; they must search again, as this bubble's place is open once more.
  for (int32_t k = g->rects.front(); k <= g->rects.back(); ++k) m_rects[static_cast<size_t>(k)].calculated = false;
  g->selected = -1;
  // The loop's increment then lands on the bubble's first rectangle. The unflicker marks keep the
  // visit from coming back here.
  index = g->rects.front() - 1;
}

// A hidden rectangle is still shown if it is pinned or its layer has the pinned rule. For layer
// priority 1 the answer further depends on the rectangle chosen for the bubble.
bool MapCollisionTripOffsetAlgorithm::fixedVisible(const FixedProcessRectItem& f) const {
  if (f.hidden && !f.pinned && f.config.collisionRule[0] != kTripPinnedCollisionRule) return false;
  if (f.layerPriority == 1) {
    auto it = m_fixedItems.find(f.itemId.itemId);
    if (it == m_fixedItems.end() || it->second.rects.empty()) return true;
    const int32_t chosen = it->second.selected >= 0 ? it->second.selected : it->second.rects.front();
    const FixedProcessRectItem& c = m_fixed[static_cast<size_t>(chosen)];
    if (c.pinned || !c.hidden) return true;
    return c.config.collisionRule[0] == 0;
  }
  return true;
}

// Decides which fixed bubbles are shown; they are not moved, only hidden. Conflicts with the
// placed offset bubbles come first, so that a fixed rectangle hidden there is not selected for its
// bubble below.
void MapCollisionTripOffsetAlgorithm::processFixedBubbles() {
  for (FixedProcessRectItem& f : m_fixed) evaluateProblems(f.groups, f.rect, f.config);
  for (const auto& entry : m_offsetItems) {
    const OffsetProcessItem& g = entry.second;
    if (g.selected < 0) continue;
    const OffsetProcessRectItem& s = m_rects[static_cast<size_t>(g.selected)];
    for (FixedProcessRectItem& f : m_fixed) {
      if (!hasCommonGroup(f.groups, s.groups)) continue;
      if (f.rect.flags != 0 || (!f.hidden && tripRectsOverlap(f.rect.rect, s.rect.rect))) f.hidden = true;
    }
  }
  // Runs from the end, so a rectangle is tested against later ones that are already decided; of
  // two overlapping ones the later wins.
  for (int32_t i = static_cast<int32_t>(m_fixed.size()) - 1; i >= 0; --i) {
    FixedProcessRectItem& f = m_fixed[static_cast<size_t>(i)];
    if (f.rect.flags != 0) {
      f.hidden = true;
    } else if (!f.hidden) {
      for (size_t j = static_cast<size_t>(i) + 1; j < m_fixed.size(); ++j) {
        const FixedProcessRectItem& o = m_fixed[j];
        // Besides the same item, items whose ids agree in the low 32 bits do not hide each other:
        // 0x100000007 and 0x200000007 both end in 7.
        if (o.itemId.itemId == f.itemId.itemId || (o.itemId.itemId & 0xFFFFFFFFu) == (f.itemId.itemId & 0xFFFFFFFFu))
          continue;
        if (!hasCommonGroup(o.groups, f.groups)) continue;
        auto og = m_fixedItems.find(o.itemId.itemId);
        // Only the rectangle chosen for its bubble, and only if it will be shown, takes space from
        // others.
        if (og == m_fixedItems.end() || og->second.selected != static_cast<int32_t>(j) || !fixedVisible(o)) continue;
        if (!tripRectsOverlap(o.rect.rect, f.rect.rect)) continue;
        f.hidden = true;
        break;
      }
    }
    if (f.hidden) continue;
    auto it = m_fixedItems.find(f.itemId.itemId);
    if (it == m_fixedItems.end()) continue;
    OffsetProcessItem& g = it->second;
    const bool sameAsLast = g.last.visible && nearlyEqual(g.last.position[0], f.rect.coord[0]) &&
                            nearlyEqual(g.last.position[1], f.rect.coord[1]) &&
                            nearlyEqual(g.last.position[2], f.rect.coord[2]) &&
                            sameAnchorClass(g.last.anchor, f.rect.anchor);
    // The first one left unhidden, that is the one with the highest index, is selected. A lower
    // one replaces it only if it continues the last visible placement.
    if (g.selected < 0 || sameAsLast) g.selected = i;
  }
}

// Gathers one result for each bubble that has rectangles and one for each point rectangle, then
// writes them into the items and into the memory for the next pass. Clearing that memory is
// possible here because the bubbles hold their own copies of the last results.
void MapCollisionTripOffsetAlgorithm::updateCollisionResult(collision::ICollisionItemPtrVector& items) {
  m_lastResults.clear();
  std::vector<CollisionResult> results;
  auto add = [&](const MapCollisionIdentity& id, const OffsetProcessRect& r, bool visible) {
    CollisionResult c;
    c.itemId = id;
    c.anchor[0] = r.anchor[0];
    c.anchor[1] = r.anchor[1];
    c.offset[0] = r.offset[0];
    c.offset[1] = r.offset[1];
    std::copy(std::begin(r.coord), std::end(r.coord), std::begin(c.position));
    c.visible = visible;
    c.rectIndex = r.rectIndex;
    c.pointIndex = r.pointIndex;
    results.push_back(c);
  };
  for (const auto& entry : m_fixedItems) {
    const OffsetProcessItem& g = entry.second;
    if (g.rects.empty()) continue;
    const FixedProcessRectItem& f = m_fixed[static_cast<size_t>(g.selected >= 0 ? g.selected : g.rects.front())];
    add(f.itemId, f.rect, fixedVisible(f));
  }
  for (const auto& entry : m_offsetItems) {
    const OffsetProcessItem& g = entry.second;
    if (g.rects.empty()) continue;
    if (g.selected >= 0) {
      add(g.itemId, m_rects[static_cast<size_t>(g.selected)].rect, true);
    } else {
      // An unplaced bubble reports its first rectangle as invisible, so that the item still
      // receives an answer.
      add(g.itemId, m_rects[static_cast<size_t>(g.rects.front())].rect, false);
    }
  }
  for (const auto& entry : m_pointRects) {
    for (const OffsetProcessRectItem& p : entry.second) add(p.itemId, p.rect, true);
  }
  // Plain pointers suffice, as items keeps the objects alive during the call. Of two items with
  // one id the later is found.
  std::unordered_map<uint64_t, MapCollisionItem*> byId;
  byId.reserve(items.size());
  for (const collision::ICollisionItemPtr& item : items) {
    if (item) byId[item->getIdentity().itemId] = item.Get();
  }
  for (const CollisionResult& c : results) {
    TRIP_LOG("[this=%p]guid(%d,%d,%lu,%d,%d) anchor(%f,%f) offset(%d,%d) visible:%d, posIndex:%d",
             static_cast<void*>(this), static_cast<int32_t>(c.itemId.groupId), static_cast<int32_t>(c.itemId.layerId),
             static_cast<unsigned long>(c.itemId.itemId), c.itemId.keyWord, static_cast<int32_t>(c.itemId.flagWord),
             static_cast<double>(c.anchor[0]), static_cast<double>(c.anchor[1]), c.offset[0], c.offset[1],
             c.visible ? 1 : 0, c.rectIndex);
    auto it = byId.find(c.itemId.itemId);
    // A result whose item is not in the list is not remembered for the next pass either.
    if (it == byId.end()) continue;
    MapCollisionItem& item = *it->second;
    collision::MapCollisionTemplateData* data = item.getTemplateData();
    data->offsetResultSet = true;
    data->offsetVisible = c.visible;
    data->offsetPositionIndex = c.rectIndex;
    MapCollisionLineData* line = lineDataOf(item);
    if (line != nullptr && !line->primaryList.empty()) {
      auto& slots = line->primaryList[0].candidates;
      // Reverses the numbering of buildOffsetRectItem: rectIndex 9 at pointIndex 2 with 4 slots is
      // slot 1. The range check drops indices that do not fit the item.
      const int64_t slot = static_cast<int64_t>(c.rectIndex) - static_cast<int64_t>(c.pointIndex) * slots.size();
      if (slot >= 0 && slot < static_cast<int64_t>(slots.size()) && !slots[static_cast<size_t>(slot)].glyphs.empty()) {
        // Stored negated, as slot rectangles keep it: the overlay side
        // reads the placement offset back as its negation.
        slots[static_cast<size_t>(slot)].glyphs[0].offsetX = -c.offset[0];
        slots[static_cast<size_t>(slot)].glyphs[0].offsetY = -c.offset[1];
      }
    }
    LastResult last;
    last.rectIndex = c.rectIndex;
    last.pointIndex = c.pointIndex;
    last.anchor[0] = c.anchor[0];
    last.anchor[1] = c.anchor[1];
    last.offset[0] = c.offset[0];
    last.offset[1] = c.offset[1];
    last.visible = c.visible;
    std::copy(std::begin(c.position), std::end(c.position), std::begin(last.position));
    if (collision::CollisionGlyphBox* info = screenInfoOf(item, c.rectIndex)) {
      // The static cast relies on screenInfoOf, which returned a box only after a dynamic cast to
      // this shape type had succeeded.
      auto* shape = static_cast<collision::CollisionLineShape*>(line->shape0.get());
      shape->preferredPrimary = c.rectIndex;
      info->offsetX = static_cast<float>(c.offset[0]);
      info->offsetY = static_cast<float>(c.offset[1]);
      // Kept because the next pass compares screen points when it looks for the held placement.
      last.screen[0] = info->screenX;
      last.screen[1] = info->screenY;
    }
    m_lastResults[c.itemId.itemId] = last;
  }
}

// ---------------------------------------------------------------------------
// Pass

TripRect MapCollisionTripOffsetAlgorithm::passViewRect(const collision::MapCollisionParam& param) const {
  // The host's rectangle has priority; the viewport stands in when none is set.
  const TripRect view = getViewRect();
  if (view.isValid()) return view;
  TripRect viewport;
  viewport.left = static_cast<int32_t>(param.viewLeft);
  // viewRight and viewBottom are added to the origin, so they act as width and height: viewLeft 10
  // with viewRight 1080 ends at 1090.
  viewport.right = static_cast<int32_t>(param.viewLeft + param.viewRight);
  viewport.top = static_cast<int32_t>(param.viewTop);
  viewport.bottom = static_cast<int32_t>(param.viewTop + param.viewBottom);
  return viewport;
}

// The sequence matters. Anchors are projected before rectangles are built from screen coordinates,
// and grouping follows the collecting because it sorts m_rects and stores indices into it; nothing
// may be added or moved after that.
void MapCollisionTripOffsetAlgorithm::runPass(const collision::MapCollisionParam& param,
                                              const collision::LayerDefinitionMapMap& definitions,
                                              collision::ICollisionItemPtrVector& items) {
  beginPass(param);
  projectAnchors(param, items);
  collectBubbleRects(definitions, items);
  collectFixedPointRects(items);
  groupRectsByBubble(definitions, items);
  // The route polygon and the area records serve only to test rectangles, so the work is spared
  // when there are none.
  if (!m_rects.empty() || !m_fixed.empty()) {
    std::vector<MapCollisionPointD> left, right;
    buildRoutePolygon(left, right);
    m_polygon.resetRoutePolygon(left, right, collision::collisionNowMs());
    collectMapAreaFilterRecords();
    collectAreaItemRecords(items);
  }

  traversalOffsetPolicyForBestRect();

  // Flicker stage.
  const int64_t now = collision::collisionNowMs();
  // The records take over the first stage's selections and clear them. The reset then prepares the
  // rectangles for the second stage, and the hold entries need the updated records.
  updateFlickerRecords(now);
  resetRectStates();
  collectHoldEntries(now);
  // The index is signed and passed by reference, since a visit may set it back.
  for (int32_t i = 0; i < static_cast<int32_t>(m_rects.size()); ++i) processFlickerItem(i, 0);

  processFixedBubbles();
  updateCollisionResult(items);
}

// The pass's screen rectangle, map state and cleared containers.
void MapCollisionTripOffsetAlgorithm::beginPass(const collision::MapCollisionParam& param) {
  m_stats = TripPassStats();
  TripRect viewport;
  viewport.left = static_cast<int32_t>(param.viewLeft);
  viewport.right = static_cast<int32_t>(param.viewLeft + param.viewRight);
  viewport.top = static_cast<int32_t>(param.viewTop);
  viewport.bottom = static_cast<int32_t>(param.viewTop + param.viewBottom);
  TripRect view = getViewRect();
  // Without a host rectangle the viewport is stored as the view rectangle, so that later queries
  // in the pass find a valid one.
  if (!view.isValid()) {
    view = viewport;
    setViewRect(viewport);
  }
  // The host's rectangle is held to the viewport before the corridor bands
  // are counted: a rectangle far beyond the screen would count bands by the
  // million.
  TripRect screen;
  // The intersection of the two: a view from -500 to 5000 on a viewport from 0 to 1080 becomes 0
  // to 1080. If they do not meet, the viewport is used.
  screen.left = std::max(view.left, viewport.left);
  screen.right = std::min(view.right, viewport.right);
  screen.top = std::max(view.top, viewport.top);
  screen.bottom = std::min(view.bottom, viewport.bottom);
  if (!screen.isValid()) screen = viewport;
  m_passViewRect = screen;
  // Copied once, so that the whole pass works with the same settings.
  m_passViewOffset = getViewOffset();
  m_passDirection = getDirectionConfig();
  m_mapState = param.context;
  m_polygon.setMapState(param.context);
  m_polygon.setScreenRect(screen);
  // A pending dirty mark makes the pass forget earlier placements, and the bubbles are placed
  // without regard to where they stood.
  if (takeDirty()) {
    m_flicker.clear();
    m_lastResults.clear();
  }
  m_rects.clear();
  // Cleared together with the rectangles, because its pointers lead into the bubble map that
  // groupRectsByBubble is about to rebuild.
  m_rectBubble.clear();
  m_fixed.clear();
  m_pointRects.clear();
  m_mapAreaRecords.clear();
}

// The screen anchors of the bubbles and the fixed points (areas have none).
void MapCollisionTripOffsetAlgorithm::projectAnchors(const collision::MapCollisionParam& param,
                                                     collision::ICollisionItemPtrVector& items) {
  for (const collision::ICollisionItemPtr& itemPtr : items) {
    if (!itemPtr) continue;
    MapCollisionItem& item = *itemPtr;
    collision::MapCollisionTemplateData* data = item.getTemplateData();
    if (data == nullptr) continue;
    if (data->itemType != kTripItemBubble && data->itemType != kTripItemFixedPoint) continue;
    if (item.getTemplateType() == kTripTemplateAreas) continue;
    data->projectAnchor(param);
  }
}

// The candidate rectangles of every bubble (one set per line position, the
// last position first); a pinned bubble that keeps its place adds none.
void MapCollisionTripOffsetAlgorithm::collectBubbleRects(const collision::LayerDefinitionMapMap& definitions,
                                                         collision::ICollisionItemPtrVector& items) {
  for (const collision::ICollisionItemPtr& itemPtr : items) {
    if (!itemPtr) continue;
    MapCollisionItem& item = *itemPtr;
    const collision::MapCollisionTemplateData* data = item.getTemplateData();
    if (data == nullptr || data->itemType != kTripItemBubble || item.getTemplateType() == kTripTemplateAreas) continue;
    const MapCollisionLayerDefinition* def = findDefinition(definitions, item.getIdentity());
    // Without a definition there are neither checks nor thresholds, so the bubble takes no part.
    if (def == nullptr) continue;
    if (data->pinned && def->kind == kTripOffsetLayerKind) {
      auto last = m_lastResults.find(item.getIdentity().itemId);
      // Only a placement that was visible can be kept; otherwise a pinned bubble gets candidates
      // like the others.
      if (last != m_lastResults.end() && last->second.visible && keepPinnedInPlace(item, last->second)) continue;
    }
    const MapCollisionLineData* line = lineDataOf(item);
    if ((item.getTemplateType() & kTripTemplateLineBit) && line != nullptr && !line->positions.empty()) {
      // Going backwards gives the last position the lowest order values, which count when bubbles
      // displace each other and when rectangles are compared.
      for (int32_t i = static_cast<int32_t>(line->positions.size()) - 1; i >= 0; --i) {
        buildOffsetRectItem(*def, item, line->positions[static_cast<size_t>(i)], i);
      }
    } else {
      buildOffsetRectItem(*def, item, coordinateOf(item), 0);
    }
  }
}

// The rectangles of the points with a fixed rectangle, by group.
void MapCollisionTripOffsetAlgorithm::collectFixedPointRects(collision::ICollisionItemPtrVector& items) {
  for (const collision::ICollisionItemPtr& itemPtr : items) {
    if (!itemPtr) continue;
    MapCollisionItem& item = *itemPtr;
    const collision::MapCollisionTemplateData* data = item.getTemplateData();
    if (data == nullptr || data->itemType != kTripItemFixedPoint) continue;
    const std::vector<collision::MapCollisionCandidate>* slots = slotsOf(item);
    if (slots == nullptr || slots->empty() || (*slots)[0].glyphs.empty()) continue;
    // A copy with its offset set to 0, so that the point stands at its own place and the item's
    // slot stays unchanged.
    MapCollisionGlyphSource anchor = (*slots)[0].glyphs[0];
    anchor.offsetX = anchor.offsetY = 0;
    OffsetProcessRectItem p;
    p.itemId = item.getIdentity();
    p.groups = {static_cast<int32_t>(p.itemId.groupId)};
    if (!buildProcessRect(0, item, coordinateOf(item), anchor, p.rect)) continue;
    m_pointRects[static_cast<int32_t>(p.itemId.groupId)].push_back(std::move(p));
  }
}

// Sorts the rectangles (priority order first, then lower on screen first),
// groups them by bubble and gives every bubble its layer configuration and
// last result.
void MapCollisionTripOffsetAlgorithm::groupRectsByBubble(const collision::LayerDefinitionMapMap& definitions,
                                                         collision::ICollisionItemPtrVector& items) {
  // Rectangles with sort priority come before those without. The sort is stable, so equal ones
  // stay in the sequence of their creation, the upward offer before the downward one.
  std::stable_sort(m_rects.begin(), m_rects.end(), [](const OffsetProcessRectItem& a, const OffsetProcessRectItem& b) {
    if (a.sortPriority && b.sortPriority) return a.order > b.order;
    if (!a.sortPriority && !b.sortPriority) return a.rect.screen[1] > b.rect.screen[1];
    return a.sortPriority;
  });
  m_offsetItems.clear();
  m_fixedItems.clear();
  // Filling the lists in index order makes them ascending. The traversals rely on this when they
  // take front() and back() as a bubble's first and last visit.
  for (size_t i = 0; i < m_rects.size(); ++i)
    m_offsetItems[m_rects[i].itemId.itemId].rects.push_back(static_cast<int32_t>(i));
  for (size_t i = 0; i < m_fixed.size(); ++i)
    m_fixedItems[m_fixed[i].itemId.itemId].rects.push_back(static_cast<int32_t>(i));
  m_rectBubble.resize(m_rects.size());
  // The pointers stay valid because no bubble is added to or removed from the map for the rest of
  // the pass.
  for (size_t i = 0; i < m_rects.size(); ++i) m_rectBubble[i] = &m_offsetItems[m_rects[i].itemId.itemId];
  for (const collision::ICollisionItemPtr& itemPtr : items) {
    if (!itemPtr) continue;
    const collision::MapCollisionTemplateData* data = itemPtr->getTemplateData();
    if (data == nullptr || data->itemType != kTripItemBubble) continue;
    const MapCollisionIdentity id = itemPtr->getIdentity();
    const MapCollisionLayerDefinition* def = findDefinition(definitions, id);
    if (def == nullptr) continue;
    // An item may have entries in either map, and both get the same configuration and last result.
    for (auto* map : {&m_offsetItems, &m_fixedItems}) {
      auto it = map->find(id.itemId);
      if (it == map->end()) continue;
      OffsetProcessItem& g = it->second;
      g.itemId = id;
      g.config = makeConfig(*def, data->pinned);
      g.layerValue = static_cast<int32_t>(id.flagWord);
      auto last = m_lastResults.find(id.itemId);
      g.last = last != m_lastResults.end() ? last->second : LastResult();
    }
  }
  m_stats.rects = m_rects.size();
  m_stats.bubbles = m_offsetItems.size() + m_fixedItems.size();
}

// The screen boxes of the host's map-area filters (up to four points each),
// as empty area records.
void MapCollisionTripOffsetAlgorithm::collectMapAreaFilterRecords() {
  for (const TripMapArea& area : getMapAreaFilters()) {
    if (m_mapState == nullptr) break;
    TripRect box;
    bool first = true;
    for (size_t k = 0; k < area.points.size() && k < 4; ++k) {
      float sx = 0.0f, sy = 0.0f;
      // A corner that cannot be projected is left out, and the box spans the remaining ones.
      if (!m_mapState->lonLatToScreen(area.points[k].x, area.points[k].y, area.points[k].z, &sx, &sy)) continue;
      const int32_t x = static_cast<int32_t>(sx), y = static_cast<int32_t>(sy);
      // The first projected corner starts the box; otherwise the screen origin would be drawn into
      // it.
      if (first) {
        box.left = box.right = x;
        box.top = box.bottom = y;
        first = false;
      } else {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
    if (!first && box.isValid()) {
      MapAreaRecord record;
      record.empty = true;
      record.rect = box;
      m_mapAreaRecords.push_back(std::move(record));
    }
  }
}

// The screen areas of the area items: each pair of points is one area.
void MapCollisionTripOffsetAlgorithm::collectAreaItemRecords(collision::ICollisionItemPtrVector& items) {
  for (const collision::ICollisionItemPtr& itemPtr : items) {
    if (!itemPtr || itemPtr->getTemplateType() != kTripTemplateAreas) continue;
    const auto* areaData = dynamic_cast<const collision::MapCollisionAreaData*>(itemPtr->getTemplateData());
    if (areaData == nullptr) continue;
    // Each pair of points of the area is one screen area (x0, y0, x1, y1).
    for (size_t k = 0; k + 1 < areaData->polygon.size(); k += 2) {
      const auto& a = areaData->polygon[k];
      const auto& b = areaData->polygon[k + 1];
      MapAreaRecord record;
      record.itemId = itemPtr->getIdentity();
      record.empty = false;
      record.groups = {static_cast<int32_t>(record.itemId.groupId)};
      record.rect.left = static_cast<int32_t>(a.x);
      // The width is cut off separately from the left edge: from 10.7 to 30.2 gives left 10, width
      // 19 and right 29.
      record.rect.right = record.rect.left + static_cast<int32_t>(b.x - a.x);
      record.rect.top = static_cast<int32_t>(a.y);
      record.rect.bottom = record.rect.top + static_cast<int32_t>(b.y - a.y);
      m_mapAreaRecords.push_back(std::move(record));
    }
  }
}

// The flicker record of every bubble: a changed selection restarts its
// time; a bubble without rectangles loses its record.
void MapCollisionTripOffsetAlgorithm::updateFlickerRecords(int64_t now) {
  for (auto& entry : m_offsetItems) {
    OffsetProcessItem& g = entry.second;
    if (g.rects.empty()) {
      m_flicker.erase(entry.first);
      continue;
    }
    FlickerRecord& record = m_flicker[entry.first];
    // The bubble has a history but was not shown last time, so there is no visible place to hold
    // and its rectangles go straight to the search.
    if (record.time != 0 && !g.last.visible) {
      for (int32_t k : g.rects) m_rects[static_cast<size_t>(k)].unflicker = true;
    }
    if (g.selected >= 0) {
      const OffsetProcessRectItem& s = m_rects[static_cast<size_t>(g.selected)];
      // As long as the selection matches the record its time runs on, which lets the hold time
      // expire. A new placement, or one of a bubble that was not visible before, starts the time
      // again.
      if (!(record.valid && record.time != 0 && matchesFlickerRecord(g, s, record))) {
        record.time = now;
        record.anchor[0] = s.rect.anchor[0];
        record.anchor[1] = s.rect.anchor[1];
        record.offset[0] = s.rect.offset[0];
        record.offset[1] = s.rect.offset[1];
        std::copy(std::begin(s.rect.coord), std::end(s.rect.coord), std::begin(record.position));
        record.valid = true;
      }
    } else {
      // The time is set when the bubble loses its place or is new, and then runs on while it stays
      // without one.
      if (!(!record.valid && record.time != 0)) record.time = now;
      record.valid = false;
    }
    // The second stage decides anew and must not find the first stage's selection.
    g.selected = -1;
  }
}

// Clears what the previous placement left in the rectangles.
void MapCollisionTripOffsetAlgorithm::resetRectStates() {
  // The excluded and unflicker marks are kept, since they are to apply in the second stage too.
  // The offsets also stay, and processFlickerItem reads their sign.
  for (OffsetProcessRectItem& r : m_rects) {
    r.conflicts.clear();
    r.candidates.clear();
    r.deleteList.clear();
    r.deleted = r.lost = r.pinned = r.calculated = false;
    r.visits = 0;
  }
}

// The placements the bubbles hold this pass: the flicker record's while its
// hold time runs, else the last visible result.
void MapCollisionTripOffsetAlgorithm::collectHoldEntries(int64_t now) {
  m_hold.clear();
  for (auto& entry : m_offsetItems) {
    OffsetProcessItem& g = entry.second;
    auto rec = m_flicker.find(entry.first);
    HoldEntry h;
    if (rec != m_flicker.end() && now - rec->second.time < holdTime(rec->second, g)) {
      // A record without a placement is held as well: the entry is then invisible and keeps the
      // bubble hidden while the time runs.
      h.visible = rec->second.valid;
      h.rect.anchor[0] = rec->second.anchor[0];
      h.rect.anchor[1] = rec->second.anchor[1];
      h.rect.offset[0] = rec->second.offset[0];
      h.rect.offset[1] = rec->second.offset[1];
      std::copy(std::begin(rec->second.position), std::end(rec->second.position), std::begin(h.rect.coord));
      // The record has no screen point of its own, so the one of the last result is used.
      h.rect.screen[0] = g.last.screen[0];
      h.rect.screen[1] = g.last.screen[1];
      m_hold[entry.first] = h;
    } else if (g.last.visible && g.last.offset[0] != kTripNoOffset && g.last.offset[1] != kTripNoOffset) {
      // The record's time is over, so the last visible placement is held. A bubble that meets
      // neither condition gets no entry and is placed by the ordinary search.
      h.visible = true;
      h.rect.anchor[0] = g.last.anchor[0];
      h.rect.anchor[1] = g.last.anchor[1];
      h.rect.offset[0] = g.last.offset[0];
      h.rect.offset[1] = g.last.offset[1];
      std::copy(std::begin(g.last.position), std::end(g.last.position), std::begin(h.rect.coord));
      h.rect.screen[0] = g.last.screen[0];
      h.rect.screen[1] = g.last.screen[1];
      m_hold[entry.first] = h;
    }
  }
}

}  // namespace veld
