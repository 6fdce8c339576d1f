// Screen-space placement: the uniform grid of a layer runtime's collision
// world, the shapes that item templates own, and the loop that places the
// items of one runtime. Coordinates are screen pixels, y downwards;
// rectangles are (left, top, right, bottom).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "collision/core/collision_records.h"

namespace veld {
namespace collision {

class CollisionShape;
class MapCollisionItem;
class MapCollisionTemplateData;

struct CollisionRect {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  bool empty() const { return !(left < right && top < bottom); }
};

struct CollisionRectI {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Open bounds: rectangles that share an edge do not overlap.
bool rectsOverlap(const CollisionRect& a, const CollisionRect& b);
// Width x height of the intersection, 0 when they do not overlap.
uint32_t overlapArea(const CollisionRect& a, const CollisionRect& b);

using CollisionViewFilters = std::vector<CollisionRectI>;

class CollisionGrid {
 public:
  static constexpr float kCellSize = 100.0f;
  struct Entry {
    CollisionShape* shape;
    CollisionRect rect;
  };
  // Return true to stop the query.
  using Visitor = std::function<bool(const Entry&)>;

  // A side of 0 or less (or not a number) gives one cell with scale 0, so
  // every point falls into it.
  void reset(float width, float height);
  void insert(CollisionShape* shape, const CollisionRect& rect);
  // True when the visitor stopped the query.
  bool query(const CollisionRect& rect, const Visitor& visitor) const;
  void clear();

  uint64_t columnOf(float x) const;
  uint64_t rowOf(float y) const;
  uint64_t columns() const { return m_columns; }
  uint64_t rows() const { return m_rows; }
  size_t entryCount() const { return m_entries.size(); }
  const std::vector<uint64_t>& cell(uint64_t column, uint64_t row) const { return m_cells[column + row * m_columns]; }

 private:
  float m_width = 0.0f, m_height = 0.0f;
  uint64_t m_columns = 1, m_rows = 1;
  double m_columnScale = 0.0, m_rowScale = 0.0;
  std::vector<std::vector<uint64_t>> m_cells = std::vector<std::vector<uint64_t>>(1);
  std::vector<Entry> m_entries;
  // Per entry, the last query that visited it (a world is queried by one
  // thread, its collision thread).
  mutable std::vector<uint32_t> m_stamps;
  mutable uint32_t m_query = 0;
};

class CollisionWorld {
 public:
  CollisionWorld() = default;
  CollisionWorld(int32_t viewWidth, int32_t viewHeight, float extraWidth, float extraHeight, uint32_t key);
  void resize(int32_t viewWidth, int32_t viewHeight, float extraWidth, float extraHeight);

  int32_t viewWidth = 0, viewHeight = 0;
  CollisionGrid grid;
  uint32_t key = 0;
  CollisionRectI limit;
  float scale = 1.0f;

  bool hasLimit() const { return limit.left < limit.right && limit.top < limit.bottom; }
};

// What other runtimes' worlds and the view filters a shape is tested against.
struct CollisionContext {
  std::vector<CollisionWorld*> others;
  CollisionWorld* world = nullptr;
  const CollisionViewFilters* viewFilters = nullptr;
};

struct CollisionGlyphBox {
  float offsetX = 0.0f, offsetY = 0.0f;
  float screenX = 0.0f, screenY = 0.0f;
  float boxX = 0.0f, boxY = 0.0f;
  float width = 0.0f, height = 0.0f;
  int32_t partIndex = -1;
  int32_t slot = 0;
  int32_t familyA = -1, familyB = -1;
  bool flag = true;
  bool included = true;
  bool ownBox = false;
  CollisionRect rect() const {
    const float l = offsetX + screenX + boxX, t = offsetY + screenY + boxY;
    return {l, t, l + width, t + height};
  }
};

struct CollisionPlacement {
  std::vector<CollisionGlyphBox> glyphBoxes;
  int32_t id = 0;
  uint32_t slotMask = 0;
  bool enabled = true;
  bool usable = true;
};

class CollisionShape {
 public:
  CollisionShape() = default;
  virtual ~CollisionShape() {}
  CollisionShape(const CollisionShape&) = delete;
  CollisionShape& operator=(const CollisionShape&) = delete;

  virtual void commit(bool resetPrimary);
  virtual void copyState(const CollisionShape& other) { wasVisible = other.wasVisible; }
  // Drops what earlier passes left for the next one (shown before, hide
  // time, kept placements), so that the next pass places the shape as if
  // it were new.
  virtual void forgetPlacement() {
    wasVisible = false;
    hideTime = 0;
  }
  virtual bool collide(const CollisionContext&) { return false; }
  virtual bool tryAlternative(const CollisionContext&) { return false; }
  // The candidate's geometry against R; `entry` is the rectangle this shape
  // was entered with.
  virtual bool overlaps(const CollisionRect& r, const CollisionRect& entry) const { return rectsOverlap(r, entry); }
  virtual bool addOverlapArea(const CollisionRect& r, const CollisionRect& entry, uint32_t& area) const;
  virtual void setState(int32_t value) { state = value; }
  virtual void settle() {}
  virtual void forcePlaceIn(CollisionWorld&) {}
  virtual void resetForRerun() {
    processed = false;
    state = 0;
    visible = levelVisible;
  }
  virtual void dropSecondaryChoice() {}
  virtual void noteBlocked(const MapCollisionIdentity&) {}
  virtual bool usesAreaRule() const;

  CollisionRect anchorRect() const {
    const float l = offsetX + screenX + boxX, t = offsetY + screenY + boxY;
    return {l, t, l + width, t + height};
  }
  void setIdentity(const MapCollisionIdentity& id) { identity = id; }

  // Placement anchor.
  float offsetX = 0.0f, offsetY = 0.0f, screenX = 0.0f, screenY = 0.0f, boxX = 0.0f, boxY = 0.0f;
  float width = 0.0f, height = 0.0f;
  bool visible = true;
  bool wasVisible = false;
  int64_t hideTime = 0;
  bool processed = false;
  uint32_t collisionMask = kCollisionMaskNone;
  int32_t collisionRule = 0;
  int32_t familyA = -1, familyB = -1;
  int32_t state = 0;
  bool forcePlace = false;
  MapCollisionIdentity identity;
  uint32_t itemType = 0;
  const MapCollisionLayerDefinition* layerDefinition = nullptr;
  int32_t priority = 0, subPriority = -1;
  uint64_t orderKey = 0;
  bool forced = false;
  bool forceMark = false;
  bool levelVisible = true;
  bool foreignClash = false;
  double worldX = 0.0, worldY = 0.0;
  float overlapRatio = 0.0f;

 protected:
  // Out of bounds, view filter, then the other worlds and the own world with
  // the box rules.
  bool testRect(const CollisionRect& r, const CollisionContext& ctx);
  bool outOfBoundsOrFiltered(const CollisionRect& r, const CollisionContext& ctx) const;
  bool sameFamily(const CollisionShape& c) const;
  bool masksMeet(const CollisionShape& c) const;
};

// Item types placed without any test.
bool isUntestedItemType(uint32_t itemType);

class CollisionBoxShape : public CollisionShape {
 public:
  void commit(bool resetPrimary) override;
  void copyState(const CollisionShape& other) override;
  void forgetPlacement() override {
    CollisionShape::forgetPlacement();
    alternativeUsedBefore = false;
  }
  bool collide(const CollisionContext& ctx) override;
  bool tryAlternative(const CollisionContext& ctx) override;
  void forcePlaceIn(CollisionWorld& world) override { world.grid.insert(this, primaryBox); }

  std::vector<MapCollisionIdentity> boxList;
  CollisionRect primaryBox;
  CollisionRect alternativeBox;
  bool alternativeAllowed = false;
  bool alternativeUsed = false;
  bool alternativeUsedBefore = false;
  bool blockerMark = true;
  std::vector<MapCollisionIdentity> blockingHistory;
};

class CollisionLineShape : public CollisionBoxShape {
 public:
  void commit(bool resetPrimary) override;
  void copyState(const CollisionShape& other) override;
  void forgetPlacement() override;
  bool collide(const CollisionContext& ctx) override;
  void settle() override { visible = chosenPrimary != -1; }
  void forcePlaceIn(CollisionWorld& world) override;
  void dropSecondaryChoice() override { chosenSecondary = -1; }
  void noteBlocked(const MapCollisionIdentity& id) override { blockingHistory.push_back(id); }

  // Resizes the overlap areas and clears the choices after a new layout.
  void resetChoices();
  const std::vector<CollisionRect>* glyphRects(bool primary, int32_t index) const;

  std::vector<CollisionPlacement> primaryPlacements, secondaryPlacements;
  std::vector<CollisionRect> primaryBoxes, secondaryBoxes;
  std::vector<std::vector<CollisionRect>> primaryGlyphRects, secondaryGlyphRects;
  int32_t chosenPrimary = -1, chosenSecondary = -1;
  int32_t preferredPrimary = -1, preferredSecondary = -1;
  // Placement id kept from the last pass (road names).
  int32_t preferredPlacementId = -1;
  std::vector<uint32_t> primaryAreas, secondaryAreas;
  // Placement index each item type allowed (area rule).
  std::map<uint32_t, int32_t> allowedByType;
  uint64_t lineKey = 0xFFFFFFFFu;

 private:
  bool primarySearch(const CollisionContext& ctx);
  bool secondarySearchRun(const CollisionContext& ctx);
  // Index of the first free placement, or -1.
  int32_t searchPlacements(bool primary, const CollisionContext& ctx);
  bool placementBlocked(bool primary, int32_t index, const CollisionRect& box, const CollisionContext& ctx);
  void insertPlacement(bool primary, int32_t index, CollisionWorld& world);
};

class CollisionPolylineShape : public CollisionShape {
 public:
  bool collide(const CollisionContext& ctx) override;
  bool overlaps(const CollisionRect& r, const CollisionRect& entry) const override;
  bool addOverlapArea(const CollisionRect& r, const CollisionRect& entry, uint32_t& area) const override;

  // The line's parts on the screen: each a run of joined points (the line
  // may leave the view and come back).
  std::vector<std::vector<MapCollisionPointF>> runs;
  uint32_t lineWidth = 0;
  // One box per run.
  std::vector<CollisionRect> boxes;
};

class CollisionBoxListShape : public CollisionShape {
 public:
  bool collide(const CollisionContext& ctx) override;
  std::vector<CollisionRect> boxes;
};

}  // namespace collision
}  // namespace veld
