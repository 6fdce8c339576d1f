/*
 * Decides which labels may stand on the screen by testing their rectangles against those already
 * entered in uniform grids, and entering the ones that hold. A shape's collide() tests candidate
 * boxes through testRect or placementBlocked, which query the other worlds first and then the
 * shape's own; a placed shape goes into its own world's grid, where shapes tested later meet it.
 * The order of collide() calls therefore affects the outcome. A shape of higher priority can hide
 * one already entered by changing its flags, while the entry itself stays in the grid. commit()
 * turns the last result into the starting point of the next pass, so it has to run before the
 * tests of that pass.
 */
#include "collision/core/collision_shape.h"

#include <algorithm>
#include <cmath>

#include "collision/core/collision_log.h"

namespace veld {
namespace collision {

bool rectsOverlap(const CollisionRect& a, const CollisionRect& b) {
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

uint32_t overlapArea(const CollisionRect& a, const CollisionRect& b) {
  if (!rectsOverlap(a, b)) return 0;
  const float w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const float h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // The fraction is dropped, so an intersection of 0.5 x 1 pixels gives 0 although rectsOverlap is
  // true; addOverlapArea then reports no overlap.
  return static_cast<uint32_t>(w * h);
}

namespace {

// The casts round toward zero: a left edge at -0.5 becomes 0 and a right edge at 800.9 becomes
// 800, so a box may stick out by less than a pixel and still pass the bounds test.
CollisionRectI truncated(const CollisionRect& r) {
  return {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
          static_cast<int32_t>(r.bottom)};
}

bool intsOverlap(const CollisionRectI& a, const CollisionRectI& b) {
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

uint64_t cellOf(float v, double scale, uint64_t count) {
  const double f = std::floor(static_cast<double>(v) * scale);
  // Written as a negation so that NaN also lands in cell 0. Both range checks come before the
  // cast, because converting a negative or too large double to an unsigned integer is undefined.
  if (!(f > 0.0)) return 0;
  if (f >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<uint64_t>(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Grid

void CollisionGrid::reset(float width, float height) {
  m_width = width;
  m_height = height;
  // The count is rounded up and the scale then spreads the cells evenly over the side, so cells
  // are at most about kCellSize wide. A width of 250 gives 3 columns and a scale of 3 / 250 =
  // 0.012; x = 100 maps to 1.2, which is column 1, and x = 300 is clamped to column 2.
  m_columns = width > 0.0f ? static_cast<uint64_t>(std::ceil(width / kCellSize)) : 1;
  m_rows = height > 0.0f ? static_cast<uint64_t>(std::ceil(height / kCellSize)) : 1;
  m_columnScale = width > 0.0f ? static_cast<double>(m_columns) / width : 0.0;
  m_rowScale = height > 0.0f ? static_cast<double>(m_rows) / height : 0.0;
  // The cells hold indices into m_entries, and m_stamps runs parallel to it, so all three have to
  // be emptied together.
  m_cells.assign(m_columns * m_rows, {});
  m_entries.clear();
  m_stamps.clear();
}

uint64_t CollisionGrid::columnOf(float x) const { return cellOf(x, m_columnScale, m_columns); }
uint64_t CollisionGrid::rowOf(float y) const { return cellOf(y, m_rowScale, m_rows); }

// Enters the index in each cell the rectangle touches. The rectangle is copied, so moving the
// shape later does not move its entry. The shape pointer is not owned and must stay valid until
// clear() or reset(). One shape may have several entries.
void CollisionGrid::insert(CollisionShape* shape, const CollisionRect& rect) {
  const uint64_t index = m_entries.size();
  const uint64_t c1 = columnOf(rect.right), r1 = rowOf(rect.bottom);
  for (uint64_t r = rowOf(rect.top); r <= r1; ++r) {
    for (uint64_t c = columnOf(rect.left); c <= c1; ++c) m_cells[c + r * m_columns].push_back(index);
  }
  m_entries.push_back({shape, rect});
  // 0 stands for "not visited yet": query() raises m_query before comparing and skips 0 on a wrap.
  m_stamps.push_back(0);
}

bool CollisionGrid::query(const CollisionRect& rect, const Visitor& visitor) const {
  // A rectangle covering the whole grid would reach every cell, so the entries are walked directly
  // in insertion order. No rectangle test is done on this path, so the visitor has to check the
  // geometry itself.
  if (rect.left <= 0.0f && rect.top <= 0.0f && rect.right >= m_width && rect.bottom >= m_height) {
    for (const Entry& e : m_entries) {
      if (visitor(e)) return true;
    }
    return false;
  }
  // Entries seen by this query carry its stamp; a wrap starts the stamps over.
  if (++m_query == 0) {
    std::fill(m_stamps.begin(), m_stamps.end(), 0);
    m_query = 1;
  }
  const uint64_t c1 = columnOf(rect.right), r1 = rowOf(rect.bottom);
  for (uint64_t c = columnOf(rect.left); c <= c1; ++c) {
    for (uint64_t r = rowOf(rect.top); r <= r1; ++r) {
      for (uint64_t index : m_cells[c + r * m_columns]) {
        // An entry spanning several cells is listed in each of them. Without the stamp the visitor
        // would see it repeatedly, and placementBlocked would add its area to primaryAreas more
        // than once. A visitor must not start another query on the same grid, as that would change
        // m_query under this loop.
        if (m_stamps[index] == m_query) continue;
        m_stamps[index] = m_query;
        const CollisionRect& o = m_entries[index].rect;
        // Unlike rectsOverlap, this lets touching edges through; it only narrows the candidates,
        // and the visitor makes the exact decision.
        if (rect.left <= o.right && rect.top <= o.bottom && rect.right >= o.left && rect.bottom >= o.top) {
          if (visitor(m_entries[index])) return true;
        }
      }
    }
  }
  return false;
}

// Keeps the cell layout, so the grid can be filled again without a reset().
void CollisionGrid::clear() {
  m_entries.clear();
  m_stamps.clear();
  for (auto& cell : m_cells) cell.clear();
}

CollisionWorld::CollisionWorld(int32_t w, int32_t h, float extraWidth, float extraHeight, uint32_t k) : key(k) {
  resize(w, h, extraWidth, extraHeight);
}

void CollisionWorld::resize(int32_t w, int32_t h, float extraWidth, float extraHeight) {
  viewWidth = w;
  viewHeight = h;
  // The grid may be larger than the view by the extra size, while outOfBoundsOrFiltered still
  // measures against the view or the limit.
  grid.reset(static_cast<float>(w) + extraWidth, static_cast<float>(h) + extraHeight);
}

// ---------------------------------------------------------------------------
// Shape base

void CollisionShape::commit(bool) {
  // The old visibility has to be saved before it is overwritten below; hideTime depends on it too
  // and is 0 for a shape that was shown.
  wasVisible = visible;
  hideTime = visible ? 0 : collisionNowMs();
  visible = true;
  processed = false;
  state = 0;
  forced = false;
  foreignClash = false;
}

bool CollisionShape::addOverlapArea(const CollisionRect& r, const CollisionRect& entry, uint32_t& area) const {
  const uint32_t a = overlapArea(r, entry);
  // Adds to the caller's sum instead of replacing it, so that a line can total the overlap of all
  // its glyph rectangles.
  area += a;
  return a > 0;
}

// A ratio strictly between 0 and 1 is itself the limit. From 1 upwards the layer's tables decide,
// so without a table there is no area rule; the ratio of 0 set by a box commit() means that any
// overlap counts.
bool CollisionShape::usesAreaRule() const {
  if (overlapRatio > 0.0f && overlapRatio < 1.0f) return true;
  return overlapRatio >= 1.0f && layerDefinition != nullptr &&
         (!layerDefinition->ratioTable.empty() || !layerDefinition->secondTable.empty());
}

bool CollisionShape::sameFamily(const CollisionShape& c) const {
  if (itemType == 0x80 && static_cast<uint32_t>(identity.itemId) == static_cast<uint32_t>(c.identity.itemId)) {
    return true;
  }
  // -1 means no family, so two shapes without one are not treated as relatives.
  return (familyA != -1 && familyA == c.familyA) || (familyB != -1 && familyB == c.familyB);
}

bool CollisionShape::masksMeet(const CollisionShape& c) const {
  // Both masks must name the other's type; if only one side does, the two ignore each other.
  return (collisionMask & c.itemType) != 0 && (c.collisionMask & itemType) != 0;
}

bool CollisionShape::outOfBoundsOrFiltered(const CollisionRect& r, const CollisionContext& ctx) const {
  const CollisionRectI ir = truncated(r);
  if ((collisionMask & kCollisionMaskInBounds) != 0 && ctx.world != nullptr) {
    CollisionRectI bounds{0, 0, ctx.world->viewWidth, ctx.world->viewHeight};
    // A valid limit replaces the view bounds; it is not intersected with them.
    if (ctx.world->hasLimit()) bounds = ctx.world->limit;
    if (ir.left < bounds.left || ir.top < bounds.top || ir.right > bounds.right || ir.bottom > bounds.bottom) {
      return true;
    }
  }
  if ((collisionMask & kCollisionMaskViewFilter) != 0 && ctx.viewFilters != nullptr) {
    for (const CollisionRectI& f : *ctx.viewFilters) {
      if (intsOverlap(ir, f)) return true;
    }
  }
  return false;
}

// Returns true when the rectangle is refused, which includes an empty one. The query has side
// effects: it can hide shapes of lower priority and set foreignClash.
bool CollisionShape::testRect(const CollisionRect& r, const CollisionContext& ctx) {
  if (r.empty() || outOfBoundsOrFiltered(r, ctx)) return true;
  const bool areaRule = usesAreaRule();
  const uint32_t rArea = static_cast<uint32_t>((r.right - r.left) * (r.bottom - r.top));
  auto predicate = [&](const CollisionGrid::Entry& e) {
    CollisionShape* c = e.shape;
    if (c == this || !masksMeet(*c) || sameFamily(*c) || !(c->visible || c->forced)) return false;
    if (!areaRule && !forcePlace) {
      if (!c->overlaps(r, e.rect)) return false;
      // Only a strictly higher priority displaces the other shape. On a tie the one entered
      // earlier stays and this one is blocked.
      if (priority > c->priority) {
        c->visible = false;
        return false;
      }
      return true;
    }
    if (!areaRule) return false;  // forced into place: never blocked
    uint32_t a = 0;
    c->addOverlapArea(r, e.rect, a);
    // Each entry is judged alone and the areas are not summed. With a ratio of 0.25 and a 100 x 20
    // box the limit is 500 pixels: an overlap of 500 passes, 501 blocks.
    return overlapRatio * static_cast<float>(rArea) < static_cast<float>(a);
  };
  for (CollisionWorld* other : ctx.others) {
    // The own world may also be listed among the others; it is skipped here so that foreignClash
    // marks only refusals that come from another world.
    if (other != nullptr && other != ctx.world && other->grid.query(r, predicate)) {
      foreignClash = true;
      return true;
    }
  }
  return ctx.world != nullptr && ctx.world->grid.query(r, predicate);
}

bool isUntestedItemType(uint32_t t) { return t == 8 || t == 32 || t == 64 || t == 256 || t == 512 || t == 4096; }

// ---------------------------------------------------------------------------
// Box shape

void CollisionBoxShape::commit(bool resetPrimary) {
  CollisionShape::commit(resetPrimary);
  worldX = worldY = 0.0;
  overlapRatio = 0.0f;
  // Saved before alternativeUsed is cleared. alternativeAllowed and overlapRatio are reset here as
  // well, so values meant for the coming pass must be set after commit() and before collide().
  alternativeUsedBefore = alternativeUsed;
  alternativeAllowed = false;
  alternativeUsed = false;
  blockerMark = true;
  boxList.clear();
}

void CollisionBoxShape::copyState(const CollisionShape& other) {
  CollisionShape::copyState(other);
  // A source of another kind passes on only the base state.
  if (auto* box = dynamic_cast<const CollisionBoxShape*>(&other)) alternativeUsedBefore = box->alternativeUsedBefore;
}

// Like testRect, returns true when blocked, so callers read !tryAlternative() as "placed in the
// alternative box".
bool CollisionBoxShape::tryAlternative(const CollisionContext& ctx) {
  const bool free = !testRect(alternativeBox, ctx);
  alternativeUsed = visible = free;
  return !free;
}

// State 0 tries the primary box and then, if allowed, the alternative; state 2 tries only the
// alternative. Untested item types and shapes in other states are entered without a test.
bool CollisionBoxShape::collide(const CollisionContext& ctx) {
  bool blocked = false;
  if (isUntestedItemType(itemType) || (state != 0 && state != 2)) {
    blocked = false;
  } else if (state == 2) {
    blocked = tryAlternative(ctx);
  } else if (testRect(primaryBox, ctx)) {
    blocked = true;
    if (alternativeAllowed && !tryAlternative(ctx)) {
      // The state selects the box entered below, and makes a repeated collide() test the
      // alternative box directly.
      setState(2);
      blocked = false;
    }
  }
  // A shape placed in its primary box is entered with it; only one that
  // moved to its alternative box is entered with that.
  if (!blocked && ctx.world != nullptr) {
    ctx.world->grid.insert(this, (state == 2 && itemType != 16) ? alternativeBox : primaryBox);
  }
  visible = !blocked;
  return blocked;
}

// ---------------------------------------------------------------------------
// Line shape

void CollisionLineShape::resetChoices() {
  chosenPrimary = chosenSecondary = -1;
  if (preferredPrimary > static_cast<int32_t>(primaryPlacements.size())) preferredPrimary = -1;
  if (preferredSecondary > static_cast<int32_t>(secondaryPlacements.size())) preferredSecondary = -1;
  // placementBlocked writes primaryAreas[index] without a range check, so the areas must be
  // resized whenever the number of placements changes.
  primaryAreas.assign(primaryPlacements.size(), 0);
  secondaryAreas.assign(secondaryPlacements.size(), 0);
}

void CollisionLineShape::commit(bool resetPrimary) {
  CollisionBoxShape::commit(resetPrimary);
  // Last pass's choice becomes the preference before it is cleared, and searchPlacements then
  // tries it first.
  preferredPrimary = chosenPrimary;
  preferredSecondary = chosenSecondary;
  chosenPrimary = chosenSecondary = -1;
  for (auto& p : secondaryPlacements) p.usable = true;
  // A refused primary placement keeps usable == false across passes unless the caller asks for a
  // reset, so later searches skip it. Secondary placements become usable again with each commit().
  if (resetPrimary) {
    for (auto& p : primaryPlacements) p.usable = true;
  }
  std::fill(primaryAreas.begin(), primaryAreas.end(), 0);
  std::fill(secondaryAreas.begin(), secondaryAreas.end(), 0);
  allowedByType.clear();
}

void CollisionLineShape::copyState(const CollisionShape& other) {
  CollisionBoxShape::copyState(other);
  if (auto* line = dynamic_cast<const CollisionLineShape*>(&other)) {
    // The copied indices may not fit this shape's own lists; searchPlacements and forcePlaceIn
    // check the range before using them.
    preferredPrimary = line->preferredPrimary;
    preferredSecondary = line->preferredSecondary;
    preferredPlacementId = line->preferredPlacementId;
  }
}

void CollisionLineShape::forgetPlacement() {
  CollisionBoxShape::forgetPlacement();
  preferredPrimary = preferredSecondary = -1;
  preferredPlacementId = -1;
  for (auto& p : primaryPlacements) p.usable = true;
  for (auto& p : secondaryPlacements) p.usable = true;
}

// Returns null for an index without glyph rectangles; insertPlacement then enters nothing and
// placementBlocked reports the placement as free. The pointer refers into the member vector and is
// invalid once that vector is resized.
const std::vector<CollisionRect>* CollisionLineShape::glyphRects(bool primary, int32_t index) const {
  const auto& rects = primary ? primaryGlyphRects : secondaryGlyphRects;
  if (index < 0 || index >= static_cast<int32_t>(rects.size())) return nullptr;
  return &rects[index];
}

void CollisionLineShape::insertPlacement(bool primary, int32_t index, CollisionWorld& world) {
  if (const auto* rects = glyphRects(primary, index)) {
    // Each glyph becomes an entry of its own, so the gaps between glyphs stay free for other
    // shapes.
    for (const CollisionRect& g : *rects) world.grid.insert(this, g);
  }
}

// The enclosing box only finds candidates in the grid; the glyph rectangles decide whether they
// really clash. Relatives are ignored for primary placements but can block secondary ones.
bool CollisionLineShape::placementBlocked(bool primary, int32_t index, const CollisionRect& box,
                                          const CollisionContext& ctx) {
  const std::vector<CollisionRect>* rects = glyphRects(primary, index);
  if (rects == nullptr) return false;
  const bool areaRule = usesAreaRule();
  const uint32_t rArea = static_cast<uint32_t>((box.right - box.left) * (box.bottom - box.top));
  auto predicate = [&](const CollisionGrid::Entry& e) {
    CollisionShape* c = e.shape;
    if (c == this || !masksMeet(*c) || (primary && sameFamily(*c)) || !(c->visible || forced)) return false;
    bool blocks = false;
    if (!areaRule && !forcePlace) {
      const bool hit =
          std::any_of(rects->begin(), rects->end(), [&](const CollisionRect& g) { return c->overlaps(g, e.rect); });
      if (!hit) return false;
      if (priority > c->priority) {
        // With rule 0 the weaker shape is hidden entirely. Otherwise it stays visible and is only
        // told to drop its secondary choice, which does nothing for shapes that are not lines.
        if (c->collisionRule == 0) {
          c->visible = false;
        } else {
          c->dropSecondaryChoice();
        }
        return false;
      }
      blocks = true;
    } else {
      uint32_t a = 0;
      for (const CollisionRect& g : *rects) c->addOverlapArea(g, e.rect, a);
      if (a == 0) return false;
      if (!primary) {
        blocks = true;
      } else if (!areaRule) {
        // When forced without the area rule, the overlap is only summed per placement and no entry
        // blocks a primary one.
        primaryAreas[index] += a;
        return false;
      } else if (c->state == 2) {
        blocks = true;
      } else if (overlapRatio >= 1.0f) {
        const auto it = layerDefinition != nullptr ? layerDefinition->ratioTable.find(c->itemType)
                                                   : std::map<uint32_t, float>::const_iterator();
        // The limit depends on the other shape's type, and a type missing from the table blocks at
        // once. With a table value of 0.5 and a 60 x 10 box the limit is 300 pixels: 301 blocks,
        // while 300 passes and records this placement for the type. That record survives even if
        // another entry blocks the placement, and primarySearch can fall back on it.
        if (layerDefinition != nullptr &&
            (it == layerDefinition->ratioTable.end() || it->second * static_cast<float>(rArea) < a)) {
          blocks = true;
        } else {
          allowedByType[c->itemType] = index;
        }
      } else {
        blocks = overlapRatio * static_cast<float>(rArea) < static_cast<float>(a);
      }
    }
    if (blocks) {
      // The shape in the way is told whom it blocked, not the other way round.
      if (layerDefinition != nullptr && layerDefinition->collisionRule == 1) c->noteBlocked(identity);
      if (c->itemType != 2 && c->itemType != 16) forceMark = false;
    }
    return blocks;
  };
  for (CollisionWorld* other : ctx.others) {
    if (other != nullptr && other != ctx.world && other->grid.query(box, predicate)) {
      foreignClash = true;
      return true;
    }
  }
  return ctx.world != nullptr && ctx.world->grid.query(box, predicate);
}

int32_t CollisionLineShape::searchPlacements(bool primary, const CollisionContext& ctx) {
  auto& placements = primary ? primaryPlacements : secondaryPlacements;
  const auto& boxes = primary ? primaryBoxes : secondaryBoxes;
  auto& areas = primary ? primaryAreas : secondaryAreas;
  const int32_t count = static_cast<int32_t>(std::min(placements.size(), boxes.size()));
  const int32_t preferredIndex = primary ? preferredPrimary : preferredSecondary;
  const int32_t first = (preferredIndex >= 0 && preferredIndex < count) ? preferredIndex : 0;
  std::vector<int32_t> order;
  // The preferred placement goes first and the rest follow in index order: with 4 placements and a
  // preference of 2 the order is 2, 0, 1, 3.
  order.push_back(first);
  for (int32_t i = 0; i < count; ++i) {
    if (i != first) order.push_back(i);
  }
  const bool recordAreas = primary && (forcePlace || usesAreaRule());
  for (int32_t i : order) {
    // With no placements the order still holds index 0; this stops before it is used.
    if (i >= count) break;
    CollisionPlacement& p = placements[i];
    if (!p.enabled || !p.usable) continue;
    if (isUntestedItemType(itemType)) {
      if (ctx.world != nullptr) insertPlacement(primary, i, *ctx.world);
      return i;
    }
    // Marked unusable before the tests and restored only on success, so each way of being refused
    // leaves it out of later searches until it is reset.
    p.usable = false;
    const CollisionRect& box = boxes[i];
    if (box.empty() || outOfBoundsOrFiltered(box, ctx)) {
      if (recordAreas && i < static_cast<int32_t>(areas.size())) {
        // A placement refused before the overlap test counts as covered by its whole box, 600 for
        // 60 x 10, so the forced choice does not take it for a free one.
        areas[i] = static_cast<uint32_t>((box.right - box.left) * (box.bottom - box.top));
      }
      continue;
    }
    if (placementBlocked(primary, i, box, ctx)) continue;
    if (ctx.world != nullptr) insertPlacement(primary, i, *ctx.world);
    p.usable = true;
    return i;
  }
  return -1;
}

bool CollisionLineShape::secondarySearchRun(const CollisionContext& ctx) {
  // Without secondary placements there is nothing more to place: the
  // primary placement the shape holds stands.
  if (secondaryPlacements.empty() || secondaryBoxes.empty()) {
    chosenSecondary = -1;
    return false;
  }
  chosenSecondary = searchPlacements(false, ctx);
  // True means blocked: secondary placements exist but none fits.
  return chosenSecondary == -1;
}

bool CollisionLineShape::primarySearch(const CollisionContext& ctx) {
  if (primaryPlacements.empty() || primaryGlyphRects.empty()) {
    chosenPrimary = -1;
    return true;
  }
  // Holds when a search since the last commit() already took the alternative box; that box is then
  // tried again before any primary placement.
  if (alternativeAllowed && alternativeUsed && !tryAlternative(ctx)) {
    // No glyphs of placement 0 are entered here. The index only marks the line as placed, because
    // settle() hides a line whose chosenPrimary is -1.
    chosenPrimary = 0;
    setState(2);
    if (ctx.world != nullptr) ctx.world->grid.insert(this, alternativeBox);
    return false;
  }
  chosenPrimary = searchPlacements(true, ctx);
  if (chosenPrimary != -1) {
    if (layerDefinition != nullptr && layerDefinition->secondarySearch) {
      // The result is ignored, so the primary placement stands even if no secondary one fits.
      // Without this layer flag, state 1 leaves the secondary search to the next collide() call,
      // where a failure hides the line.
      secondarySearchRun(ctx);
    } else {
      setState(1);
    }
    return false;
  }
  bool blocked = true;
  if (alternativeAllowed) {
    setState(2);
    if (!tryAlternative(ctx)) {
      if (ctx.world != nullptr) ctx.world->grid.insert(this, alternativeBox);
      chosenPrimary = 0;
      return false;
    }
    setState(0);
  }
  if (forcePlace && chosenPrimary == -1 && !primaryAreas.empty()) {
    const int32_t n = static_cast<int32_t>(primaryAreas.size());
    const int32_t start = (preferredPrimary >= 0 && preferredPrimary < n) ? preferredPrimary : 0;
    int32_t best = start;
    for (int32_t k = 1; k < n; ++k) {
      // Starting at the preferred index and replacing only on a strictly smaller area keeps the
      // preference on ties: with areas 40, 10, 10 and a preference of 2, placement 2 stays.
      const int32_t i = (start + k) % n;
      if (primaryAreas[i] < primaryAreas[best]) best = i;
    }
    chosenPrimary = best;
    if (ctx.world != nullptr) insertPlacement(true, best, *ctx.world);
    setState(1);
  }
  if (usesAreaRule() && chosenPrimary == -1 && layerDefinition != nullptr) {
    // The order of the table decides: the first type for which placementBlocked recorded a
    // tolerated placement supplies the choice.
    for (const auto& entry : layerDefinition->secondTable) {
      const auto it = allowedByType.find(entry.first);
      if (it != allowedByType.end()) {
        chosenPrimary = it->second;
        if (ctx.world != nullptr) insertPlacement(true, chosenPrimary, *ctx.world);
        break;
      }
    }
  }
  if (forced && chosenPrimary == -1 && ctx.world != nullptr) {
    // Nothing was chosen, yet the glyphs of all primary placements are entered; testRect also
    // considers forced shapes that are not visible, so they can still block boxes.
    for (int32_t i = 0; i < static_cast<int32_t>(primaryGlyphRects.size()); ++i) insertPlacement(true, i, *ctx.world);
  }
  // Still true after the fallbacks above, so collide() marks the line hidden even when one of them
  // set chosenPrimary; settle() shows it again.
  return blocked;
}

bool CollisionLineShape::collide(const CollisionContext& ctx) {
  bool blocked = false;
  // State 2 matches neither branch: the line already stands in its alternative box and stays
  // visible without a new test.
  if (state == 1) {
    blocked = secondarySearchRun(ctx);
  } else if (state == 0) {
    blocked = primarySearch(ctx);
  }
  visible = !blocked;
  return blocked;
}

void CollisionLineShape::forcePlaceIn(CollisionWorld& world) {
  // A line that already has a placement is left alone, so its glyphs are not entered twice.
  // Otherwise the preferred or first placement is taken without any test.
  if (chosenPrimary != -1) return;
  const int32_t n = static_cast<int32_t>(primaryPlacements.size());
  chosenPrimary = (preferredPrimary >= 0 && preferredPrimary < n) ? preferredPrimary : 0;
  insertPlacement(true, chosenPrimary, world);
  visible = true;
}

// ---------------------------------------------------------------------------
// Polyline and box list shapes

bool CollisionPolylineShape::collide(const CollisionContext& ctx) {
  if (ctx.world != nullptr) {
    // Polylines are entered untested: they can stand in the way of others but are never refused
    // themselves.
    for (const CollisionRect& b : boxes) ctx.world->grid.insert(this, b);
  }
  visible = true;
  return false;
}

namespace {

// Liang-Barsky: does the segment cross the open rectangle?
bool segmentCrosses(float x0, float y0, float x1, float y1, const CollisionRect& r) {
  float t0 = 0.0f, t1 = 1.0f;
  const float dx = x1 - x0, dy = y1 - y0;
  // One pair per edge, in the order left, right, top, bottom. A negative p means the segment
  // enters across that edge and raises t0; a positive p means it leaves and lowers t1. From (-10,
  // 5) to (30, 5) against (0, 0, 20, 10), t0 is 10 / 40 = 0.25 and t1 is 30 / 40 = 0.75, so it
  // crosses.
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {x0 - r.left, r.right - x0, y0 - r.top, r.bottom - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0f) {
      // The segment runs parallel to this edge and lies on or outside it, so it cannot enter;
      // going on would divide by zero.
      if (q[i] <= 0.0f) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0.0f) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// The distance from a point to a segment.
float pointSegmentDistance(float px, float py, const MapCollisionPointF& a, const MapCollisionPointF& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length2 = dx * dx + dy * dy;
  // A segment of length 0 is treated as the point a. The clamp below keeps the nearest point
  // between the two ends.
  float t = length2 > 0.0f ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0f;
  t = std::max(0.0f, std::min(1.0f, t));
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The distance from a point to the rectangle (0 inside it).
float pointRectDistance(float px, float py, const CollisionRect& r) {
  // At most one side is positive on each axis for a proper rectangle. For (0, 0, 10, 10) and the
  // point (13, 14) the parts are 3 and 4, giving a distance of 5.
  const float dx = std::max({r.left - px, 0.0f, px - r.right});
  const float dy = std::max({r.top - py, 0.0f, py - r.bottom});
  return std::hypot(dx, dy);
}

// Whether the segment comes within `reach` of the rectangle: it crosses it,
// or the nearest of its ends and the rectangle's corners is that close.
bool segmentReaches(const MapCollisionPointF& a, const MapCollisionPointF& b, const CollisionRect& r, float reach) {
  if (segmentCrosses(a.x, a.y, b.x, b.y, r)) return true;
  if (reach <= 0.0f) return false;
  if (pointRectDistance(a.x, a.y, r) < reach || pointRectDistance(b.x, b.y, r) < reach) return true;
  for (const float x : {r.left, r.right}) {
    for (const float y : {r.top, r.bottom}) {
      if (pointSegmentDistance(x, y, a, b) < reach) return true;
    }
  }
  return false;
}

}  // namespace

// Ignores the entered box, which only led the query here, and tests the real segments; a diagonal
// line therefore does not block the empty corners of its box.
bool CollisionPolylineShape::overlaps(const CollisionRect& r, const CollisionRect&) const {
  // The line covers half its width to either side of its points.
  const float reach = static_cast<float>(lineWidth) / 2.0f;
  for (const std::vector<MapCollisionPointF>& points : runs) {
    for (size_t i = 1; i < points.size(); ++i) {
      const MapCollisionPointF& a = points[i - 1];
      const MapCollisionPointF& b = points[i];
      if (std::max(a.x, b.x) + reach < r.left || std::min(a.x, b.x) - reach > r.right) continue;
      if (segmentReaches(a, b, r, reach)) return true;
    }
  }
  return false;
}

bool CollisionPolylineShape::addOverlapArea(const CollisionRect& r, const CollisionRect&, uint32_t& area) const {
  bool any = false;
  for (const std::vector<MapCollisionPointF>& points : runs) {
    for (size_t i = 1; i < points.size(); ++i) {
      const MapCollisionPointF& a = points[i - 1];
      const MapCollisionPointF& b = points[i];
      const float dx = b.x - a.x, dy = b.y - a.y;
      const float len = std::sqrt(dx * dx + dy * dy);
      // Repeated points have no direction, and the normal below divides by the length.
      if (len <= 0.0f) continue;
      const float nx = -dy / len * static_cast<float>(lineWidth), ny = dx / len * static_cast<float>(lineWidth);
      if (segmentCrosses(a.x, a.y, b.x, b.y, r) || segmentCrosses(a.x + nx, a.y + ny, b.x + nx, b.y + ny, r) ||
          segmentCrosses(a.x - nx, a.y - ny, b.x - nx, b.y - ny, r)) {
        // Counts the whole segment, not just the part inside the rectangle: a width of 4 and a
        // length of 50 add 200 even if only one end reaches in.
        area += static_cast<uint32_t>(static_cast<float>(lineWidth) * len);
        any = true;
      }
    }
  }
  return any;
}

bool CollisionBoxListShape::collide(const CollisionContext& ctx) {
  if (ctx.world != nullptr) {
    // Each box is a separate entry, and the overlap test inherited from CollisionShape compares
    // others with just that entry's rectangle.
    for (const CollisionRect& b : boxes) ctx.world->grid.insert(this, b);
  }
  visible = true;
  return false;
}

}  // namespace collision
}  // namespace veld
