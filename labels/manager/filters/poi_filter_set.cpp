/*
 * Tests labels against areas placed by the host and reports which labels they hide. Records live
 * in two lists, each with a name index pointing into it; Add, Remove and Clear keep list and index
 * in step and mark the set as changed. Project then turns grouped records into camera-local quads,
 * which TestBoxAndQuads reads through an atomic count. Ordinary records are projected to the
 * screen anew in BoxTest, while GroupedQuadHits compares grouped records in world coordinates
 * without projection. The Test methods differ in which labels they admit and how they build the
 * label's box.
 */
#include "labels/manager/filters/poi_filter_set.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "glyph/label_base/base_label_item.h"
#include "glyph/text/string_hash_key.h"
#include "labels/geometry/polygon_tests.h"
#include "qtk/geo_converter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

using veld::kPoiFilterEpsilon;

bool NearZero(double v) { return fabs(v) <= kPoiFilterEpsilon; }

bool IsSpecialPointType(uint32_t type) {
  return type == veld::kPoiFilterSpecialTypeA || type == veld::kPoiFilterSpecialTypeB ||
         type == veld::kPoiFilterSpecialTypeC;
}

// Whether `record` applies to `label` by its kind mask.
bool IsEligible(const veld::PoiFilterRecord& record, const veld::BaseLabelItem& label) {
  const uint32_t type = label.label_type;
  if (label.kind == veld::kLabelKindLine || label.kind == veld::kLabelKindNaviLine) {
    // A line label needs both the road-name bit and one of the two road-name types; with another
    // type it is not eligible whatever the mask holds.
    return (type == veld::kLabelTypeRoadNameA || type == veld::kLabelTypeRoadNameB) &&
           (record.poitype & veld::kPoiFilterMaskRoadName) != 0;
  }
  // The special types answer to their own bit instead of the general point bit, so a record with
  // just the point bit leaves them alone.
  if (IsSpecialPointType(type)) return (record.poitype & veld::kPoiFilterMaskSpecialPoint) != 0;
  return (record.poitype & veld::kPoiFilterMaskPoint) != 0;
}

// A list-0 record with mask bit 8 leaves its own POI alone: an external
// business label in its alternate state or named like the record.
bool IsOwnPoi(const veld::PoiFilterRecord& record, const veld::BaseLabelItem& label) {
  if (record.type != veld::kPoiFilterListOrdinary || (record.poitype & veld::kPoiFilterMaskKeepOwnPoi) == 0) {
    return false;
  }
  if (!label.IsExternalBusinessLabel()) return false;
  if (label.alternate_state != 0) return true;
  return label.GetFeatureId() == veld::PoiFilterNameHash(record.name);
}

bool InLevelRange(const veld::PoiFilterRecord& record, float zoom) {
  // levelBound1 is the maximum zoom level, levelBound2 the minimum.
  return zoom >= record.levelBound2 && zoom <= record.levelBound1;
}

// The screen box of a box record around its projected point.
vitrel::Rectd AnchoredBox(const veld::PoiFilterRecord& record, const vitrel::Vector3f& s) {
  const double w = record.w;
  const double h = record.h;
  // The default anchor puts the point at the middle of the left edge. With w 100, h 40 and a point
  // at (200, 300) the box is (200, 280, 300, 320); right-centre moves left to 100, centre to 150,
  // and ratios 0.25 and 1 give left 175 and top 260.
  double left = s.x;
  double top = s.y - h / 2.0;
  switch (record.anchor) {
    case veld::kPoiFilterAnchorRightCentre:
      left = s.x - w;
      break;
    case veld::kPoiFilterAnchorCentre:
      left = s.x - w / 2.0;
      break;
    case veld::kPoiFilterAnchorRatio:
      left = s.x - w * record.ratioX;
      top = s.y - h * record.ratioY;
      break;
    default:
      break;
  }
  return vitrel::Rectd{left, top, left + w, top + h};
}

}  // namespace

uint64_t PoiFilterNameHash(const char* name) { return StringToHashKey(name != nullptr ? name : ""); }

PoiFilterSet::PoiFilterSet() : LabelFilter(veld::kPoiFilterSetPriority, veld::kLabelFilterTypePoiSet) {
  // Reserving spares reallocations up to this capacity; it is no limit, and Add can grow the lists
  // beyond it.
  for (List& list : m_lists) list.reserve(veld::kPoiFilterListCapacity);
}

PoiFilterSet::~PoiFilterSet() = default;

bool PoiFilterSet::Filter(veld::BaseLabelItem* label) {
  (void)label;
  // Nothing is hidden through the common filter interface: the tests of this set take a camera,
  // which this signature does not carry.
  return false;
}

PoiFilterSet::List* PoiFilterSet::ListOf(int32_t list) {
  // The list number is checked before it serves as an array index; Add, Remove and Clear take null
  // as an unknown list and return false.
  return list == veld::kPoiFilterListOrdinary || list == veld::kPoiFilterListGrouped ? &m_lists[list] : nullptr;
}

PoiFilterSet::Index* PoiFilterSet::IndexOf(int32_t list) {
  return list == veld::kPoiFilterListOrdinary || list == veld::kPoiFilterListGrouped ? &m_indexes[list] : nullptr;
}

const std::vector<std::unique_ptr<PoiFilterSet::Record>>* PoiFilterSet::ListRecords(int32_t list) const {
  return list == veld::kPoiFilterListOrdinary || list == veld::kPoiFilterListGrouped ? &m_lists[list] : nullptr;
}

const PoiFilterSet::Record* PoiFilterSet::FindRecord(const std::string& name, int32_t list) const {
  if (list != veld::kPoiFilterListOrdinary && list != veld::kPoiFilterListGrouped) return nullptr;
  auto it = m_indexes[list].find(name);
  return it != m_indexes[list].end() ? it->second : nullptr;
}

bool PoiFilterSet::Add(const Record* record) {
  if (record == nullptr) return false;
  auto copy = std::make_unique<Record>(*record);
  // The host's name may fill all 20 bytes: keep at most 19 and terminate.
  copy->name[veld::kPoiFilterNameSize - 1] = '\0';
  List* list = ListOf(copy->type);
  if (list == nullptr) return false;
  const std::string name(copy->name);
  // A record of the same name in this list is replaced, not doubled. The removal has to come
  // first: once the index points at the new copy, Remove could no longer find the old record,
  // which would stay in the list.
  Remove(name, copy->type);
  // The pointer is taken before the move below empties `copy`. The index owns nothing; the record
  // sits on the heap, so its address stays the same when the vector grows.
  m_indexes[copy->type][name] = copy.get();
  list->push_back(std::move(copy));
  SetState(veld::kPoiFilterStateChanged);
  return true;
}

bool PoiFilterSet::Remove(const std::string& name, int32_t list) {
  List* records = ListOf(list);
  if (records == nullptr) return false;
  Index& index = *IndexOf(list);
  auto found = index.find(name);
  if (found == index.end()) return false;
  for (size_t i = records->size(); i-- > 0;) {
    if ((*records)[i].get() == found->second) {
      // This destroys the record, so the index entry that still points at it has to go as well,
      // right after the loop.
      records->erase(records->begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  index.erase(found);
  SetState(veld::kPoiFilterStateChanged);
  return true;
}

bool PoiFilterSet::Clear(int32_t list, int32_t group) {
  List* records = ListOf(list);
  if (records == nullptr) return false;
  Index& index = *IndexOf(list);
  bool removed = false;
  // Groups count in the grouped list alone: the ordinary list is emptied whatever `group` says,
  // and group 0 stands for the whole list.
  if (list == veld::kPoiFilterListOrdinary || group == 0) {
    removed = !records->empty();
    records->clear();
    index.clear();
  } else {
    for (size_t i = records->size(); i-- > 0;) {
      if ((*records)[i]->group != group) continue;
      // The key is read from the record, so the index entry must go before the record is
      // destroyed.
      index.erase((*records)[i]->name);
      records->erase(records->begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  if (removed) SetState(veld::kPoiFilterStateChanged);
  return removed;
}

bool PoiFilterSet::IsShown() const {
  return m_displayFlag != 0 || (m_view != nullptr && m_view->GetBoolParam(veld::kBoolPoiFilterShown));
}

vitrel::Vector3f PoiFilterSet::ProjectToCameraLocal(const vitrel::Camera& camera, const vitrel::Vector3d& world,
                                                    bool globe) {
  if (!globe) return camera.WorldToLocal(world.x, world.y, world.z);
  double lon = 0.0;
  double lat = 0.0;
  // On the globe the flat world position becomes longitude and latitude, then a point on the
  // sphere; the camera transform comes last, as in the flat case.
  veld::Pixel20ToLonLat(world.x, world.y, false, lon, lat);
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  veld::LonLatToSphere(lon, lat, world.z, veld::kPoiFilterGlobeRadius, x, y, z);
  return camera.WorldToLocal(x, y, z);
}

bool PoiFilterSet::Project(vitrel::Camera* camera) {
  // The quads are rebuilt once per change: Add, Remove and Clear set this state and the end of
  // this method leaves it, so a repeated call returns false at once.
  if (GetState() != veld::kPoiFilterStateChanged) return false;
  // With the count at 0 first, a test that starts during the rebuild does not pick up quads of the
  // previous one.
  m_quadCount.store(0, std::memory_order_seq_cst);
  float corners[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const bool haveView = camera != nullptr && m_view != nullptr && m_view->GetLocalViewRect(corners);
  const veld::PlaneRect<float> view{corners[0], corners[1], corners[2], corners[3]};
  if (haveView) {
    const bool globe = m_view->GetBoolParam(veld::kBoolGlobeMode);
    const List& grouped = m_lists[veld::kPoiFilterListGrouped];
    // Later additions come first, so when the slots run out it is the oldest records that are left
    // out.
    for (size_t i = grouped.size(); i-- > 0;) {
      const int32_t count = m_quadCount.load(std::memory_order_seq_cst);
      if (count >= veld::kPoiFilterMaxLocalQuads) break;
      const Record* record = grouped[i].get();
      if (record == nullptr) continue;
      // A point at x or y 0 is not a point the host placed; its quad is
      // not projected (it would be drawn from whatever the slot held).
      bool converted = true;
      LocalQuad quad;
      for (int32_t p = 0; p < veld::kPoiFilterQuadPoints; ++p) {
        const veld::PoiFilterPoint& point = record->points[p];
        if (NearZero(point.lon) || NearZero(point.lat)) {
          converted = false;
          break;
        }
        const vitrel::Vector3f local =
            ProjectToCameraLocal(*camera, vitrel::Vector3d(point.lon, point.lat, 0.0), globe);
        quad.points[p] = vitrel::Vector2f{local.x, local.y};
      }
      if (!converted) continue;
      bool keep = false;
      // One corner within the tolerance of the view is enough to keep the quad. The polygon test
      // below catches the rest, for example a quad that covers the whole view with its four
      // corners outside.
      for (const vitrel::Vector2f& p : quad.points) {
        if (veld::PointInRect(view, p.x, p.y, veld::kPoiFilterCornerTolerance)) {
          keep = true;
          break;
        }
      }
      if (!keep) keep = veld::PolygonIntersectsRect(quad.points, veld::kPoiFilterQuadPoints, view);
      if (!keep) continue;
      // The slot is filled before the count goes up, so a reader that sees the new count also sees
      // the quad it covers.
      m_localQuads[count] = quad;
      m_quadCount.store(count + 1, std::memory_order_seq_cst);
    }
  }
  // Reached without a view rectangle too; the count then stays 0 until the state is set to changed
  // again.
  SetState(veld::kPoiFilterStateProjected);
  return true;
}

bool PoiFilterSet::BoxTest(vitrel::Camera* camera, veld::BaseLabelItem* label, const vitrel::Rectd& rect) const {
  const List& ordinary = m_lists[veld::kPoiFilterListOrdinary];
  if (camera == nullptr || label == nullptr || ordinary.empty() || m_view == nullptr) return false;
  // A box without width or height is hit by no record.
  if (NearZero(rect.maxX - rect.minX) || NearZero(rect.maxY - rect.minY)) return false;
  const float zoom = m_view->GetZoomLevel();
  for (size_t i = ordinary.size(); i-- > 0;) {
    const Record* record = ordinary[i].get();
    if (record == nullptr || !IsEligible(*record, *label) || !InLevelRange(*record, zoom)) continue;
    if (record->isrect != 0) {
      vitrel::Vector3f s;
      const veld::PoiFilterPoint& p = record->points[0];
      if (!camera->WorldToScreen(s, vitrel::Vector3d(p.lon, p.lat, p.z), true)) continue;
      // Overlap is tested first, so IsOwnPoi, which may hash the name, runs just for boxes that
      // touch the label. An own POI does not end the search: a later record can still hide the
      // label.
      if (veld::RectsOverlap(AnchoredBox(*record, s), rect) && !IsOwnPoi(*record, *label)) return true;
      continue;
    }
    if (IsOwnPoi(*record, *label)) continue;
    veld::PlanePoint<int32_t> screen[veld::kPoiFilterQuadPoints];
    bool projected = true;
    for (int32_t k = 0; k < veld::kPoiFilterQuadPoints; ++k) {
      vitrel::Vector3f s;
      const veld::PoiFilterPoint& p = record->points[k];
      if (!camera->WorldToScreen(s, vitrel::Vector3d(p.lon, p.lat, p.z), true)) {
        projected = false;
        break;
      }
      // The cast cuts toward zero, so 10.9 becomes 10 and -0.5 becomes 0; the polygon test then
      // works on whole pixels.
      screen[k].x = static_cast<int32_t>(s.x);
      screen[k].y = static_cast<int32_t>(s.y);
    }
    if (projected && veld::PolygonIntersectsRect(screen, veld::kPoiFilterQuadPoints, rect)) return true;
  }
  return false;
}

bool PoiFilterSet::TestPointBox(vitrel::Camera* camera, veld::BaseLabelItem* label, const vitrel::Rectd& rect) const {
  if (label == nullptr || label->label_type == veld::kPoiFilterExemptType) return false;
  return label->MatchesTypeClass(veld::kLabelTypeClassScreen) && BoxTest(camera, label, rect);
}

bool PoiFilterSet::TestBoxAndQuads(vitrel::Camera* camera, const vitrel::Vector2f* polygon, veld::BaseLabelItem* label,
                                   const vitrel::Rectd& rect) const {
  if (label == nullptr || label->label_type == veld::kPoiFilterExemptType) return false;
  if (label->MatchesTypeClass(veld::kLabelTypeClassScreen) && BoxTest(camera, label, rect)) return true;
  if (!label->MatchesTypeClass(veld::kLabelTypeClassGroup) || polygon == nullptr) return false;
  const int32_t count = std::min(GetQuadCount(), veld::kPoiFilterMaxLocalQuads);
  for (int32_t i = count; i-- > 0;) {
    // `polygon` must be in camera-local coordinates, the space in which Project stored its quads.
    if (veld::PolygonsIntersect(m_localQuads[i].points, veld::kPoiFilterQuadPoints, polygon,
                                veld::kPoiFilterQuadPoints)) {
      return true;
    }
  }
  return false;
}

bool PoiFilterSet::ScreenBoxTest(veld::BaseLabelItem* label, vitrel::Camera* camera) const {
  if (camera == nullptr) return false;
  // Scratch lists per thread (the tests may run off the logic thread),
  // kept to spare allocations.
  thread_local std::vector<veld::LabelHitRect> rects;
  rects.clear();
  // `label` is used unchecked here; the callers have already turned null away.
  label->GetHitRectangles(nullptr, &rects);
  vitrel::Rectd box;
  for (size_t i = 0; i < rects.size(); ++i) {
    const veld::LabelHitRect& r = rects[i];
    // The first rectangle starts the union without a size check; later ones need positive width
    // and height. (10, 10, 50, 20) and (40, 15, 80, 30) give (10, 10, 80, 30) before the margin is
    // added.
    if (i == 0) {
      box = vitrel::Rectd{r.left, r.top, r.right, r.bottom};
      continue;
    }
    if (!(r.right > r.left && r.bottom > r.top)) continue;
    box.minX = std::min(box.minX, static_cast<double>(r.left));
    box.minY = std::min(box.minY, static_cast<double>(r.top));
    box.maxX = std::max(box.maxX, static_cast<double>(r.right));
    box.maxY = std::max(box.maxY, static_cast<double>(r.bottom));
  }
  box.minX -= veld::kPoiFilterLabelMargin;
  box.minY -= veld::kPoiFilterLabelMargin;
  box.maxX += veld::kPoiFilterLabelMargin;
  box.maxY += veld::kPoiFilterLabelMargin;
  const vitrel::Vector2f corners[veld::kPoiFilterQuadPoints] = {
      {static_cast<float>(box.minX), static_cast<float>(box.minY)},
      {static_cast<float>(box.maxX), static_cast<float>(box.minY)},
      {static_cast<float>(box.maxX), static_cast<float>(box.maxY)},
      {static_cast<float>(box.minX), static_cast<float>(box.maxY)}};
  vitrel::Vector2f polygon[veld::kPoiFilterQuadPoints];
  // The grouped quads are kept in camera-local space, so the widened screen box is converted
  // corner by corner; the screen box itself still goes along for the ordinary records.
  for (int32_t k = 0; k < veld::kPoiFilterQuadPoints; ++k) {
    vitrel::Vector3f local;
    camera->ScreenToLocal(local, corners[k], 0.0f);
    polygon[k] = vitrel::Vector2f{local.x, local.y};
  }
  return TestBoxAndQuads(camera, polygon, label, box);
}

bool PoiFilterSet::TestLabelScreenBox(veld::BaseLabelItem* label, vitrel::Camera* camera) const {
  if (label == nullptr || !label->MatchesTypeClass(veld::kLabelTypeClassScreen)) return false;
  const uint32_t type = label->label_type;
  // These point types, and the line kinds below, are turned away here. TestLabelScreenBoxAny
  // passes them on, though TestBoxAndQuads still refuses the exempt type.
  if (type == veld::kLabelTypeExternalPoint || type == veld::kLabelTypeCompositePoint ||
      type == veld::kPoiFilterExemptType) {
    return false;
  }
  if (label->kind == veld::kLabelKindLine || label->kind == veld::kLabelKindNaviLine) return false;
  return ScreenBoxTest(label, camera);
}

bool PoiFilterSet::TestLabelScreenBoxAny(veld::BaseLabelItem* label, vitrel::Camera* camera) const {
  if (label == nullptr) return false;
  return ScreenBoxTest(label, camera);
}

bool PoiFilterSet::TestLineGlyphsScreen(vitrel::Camera* camera, veld::BaseLabelItem* label) const {
  if (label == nullptr || m_view == nullptr || !label->MatchesTypeClass(veld::kLabelTypeClassScreen) ||
      label->label_type == veld::kPoiFilterExemptType) {
    return false;
  }
  int32_t a = 0;
  int32_t b = 0;
  m_view->GetCollisionLevelValues(&a, &b);
  // Shift and mask keep half the font size within 0 to 127. With size 24 and `a` at 8, half is 12
  // and the box reaches 12 - 2 = 10 pixels to either side of the glyph's screen position.
  const int32_t half = (label->AlongLine().GetStyleFontSize() >> 1) & 0x7F;
  const double halfWidth = half - (a >> 2);
  const double halfHeight = half - (b >> 2);
  thread_local std::vector<veld::LabelFilterGlyph> glyphs;
  glyphs.clear();
  label->AlongLine().GetFilterGlyphs(&glyphs);
  for (const veld::LabelFilterGlyph& g : glyphs) {
    const vitrel::Rectd box{g.screenX - halfWidth, g.screenY - halfHeight, g.screenX + halfWidth,
                            g.screenY + halfHeight};
    // One covered glyph is enough to hide the whole label.
    if (BoxTest(camera, label, box)) return true;
  }
  return false;
}

bool PoiFilterSet::GroupedQuadHits(const vitrel::Vector2f box[4], int32_t kindMask) const {
  for (const std::unique_ptr<Record>& record : m_lists[veld::kPoiFilterListGrouped]) {
    if (record == nullptr || record->isrect != 0 || (record->poitype & kindMask) == 0) continue;
    veld::PlanePoint<double> quad[veld::kPoiFilterQuadPoints];
    for (int32_t k = 0; k < veld::kPoiFilterQuadPoints; ++k) {
      // lon and lat are used as world x and y, as in Project, so they are compared with the
      // label's world box unconverted.
      quad[k].x = record->points[k].lon;
      quad[k].y = record->points[k].lat;
    }
    if (veld::PolygonsIntersect(quad, veld::kPoiFilterQuadPoints, box, veld::kPoiFilterQuadPoints)) return true;
  }
  return false;
}

bool PoiFilterSet::TestLineGlyphsWorld(vitrel::Camera* camera, veld::BaseLabelItem* label, int32_t kindMask) const {
  if (camera == nullptr || label == nullptr || m_view == nullptr) return false;
  // A line label without a current anchor is not tested and so stays visible.
  if (label->kind == veld::kLabelKindLine && !label->AlongLine().HasCurrentAnchor()) return false;
  thread_local std::vector<veld::LabelFilterGlyph> glyphs;
  glyphs.clear();
  label->AlongLine().GetFilterGlyphs(&glyphs);
  if (glyphs.empty()) return false;
  int32_t a = 0;
  int32_t b = 0;
  m_view->GetCollisionLevelValues(&a, &b);
  const int32_t half = (label->AlongLine().GetStyleFontSize() >> 1) & 0x7F;
  const double g = m_view->GetWorldUnitsPerPixel();
  // The pixel size is scaled to world units by `g`. The level values widen the box here, while
  // TestLineGlyphsScreen subtracts them: size 24 and `a` at 8 give 14 pixels, or 28 units where a
  // pixel spans 2.
  const double halfWidth = g * (half + a / 4);
  const double halfHeight = g * (half + b / 4);
  // The glyph offsets are added to the anchor cut to whole units: 1234.7 counts as 1234.
  const double originX = static_cast<double>(static_cast<int64_t>(label->world_x));
  const double originY = static_cast<double>(static_cast<int64_t>(label->world_y));
  for (const veld::LabelFilterGlyph& glyph : glyphs) {
    const double cx = glyph.offsetX + originX;
    const double cy = glyph.offsetY + originY;
    const vitrel::Vector2f box[veld::kPoiFilterQuadPoints] = {
        {static_cast<float>(cx - halfWidth), static_cast<float>(cy - halfHeight)},
        {static_cast<float>(cx + halfWidth), static_cast<float>(cy - halfHeight)},
        {static_cast<float>(cx + halfWidth), static_cast<float>(cy + halfHeight)},
        {static_cast<float>(cx - halfWidth), static_cast<float>(cy + halfHeight)}};
    if (GroupedQuadHits(box, kindMask)) return true;
  }
  return false;
}

bool PoiFilterSet::TestWorldQuad(vitrel::Camera* camera, const vitrel::Vector2f quad[4], int32_t kindMask) const {
  // The camera must be present but takes no part in the test, which compares world coordinates on
  // both sides.
  if (camera == nullptr || quad == nullptr) return false;
  return GroupedQuadHits(quad, kindMask);
}

}  // namespace veld
