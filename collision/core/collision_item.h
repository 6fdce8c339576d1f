// Collision items: the counted handle a mediator registers for one thing on
// screen that may collide, and its template data (point, line label, line
// label with positions, polyline, road name, area) that turns the item's
// geometry into screen geometry for each pass and writes its result.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "collision/core/collision_records.h"
#include "collision/core/collision_shape.h"
#include "render/base/ref_counted.h"

namespace veld {
namespace collision {

// Types 3, 7 and 35 are all held by the line data, which itself derives from the point data; 8 and
// 64 derive straight from the template base. A cast to the point data therefore fits types 1, 3, 7
// and 35, and never 8 or 64.
enum CollisionTemplateType : int32_t {
  kTemplatePoint = 1,
  kTemplateLine = 3,
  kTemplateLinePositions = 7,
  kTemplatePolyline = 8,
  kTemplateRoadName = 35,
  kTemplateArea = 64,
};

// The owning system as the templates see it.
struct MapCollisionOwnerSystem {
  bool fullSizeGlyphBoxes = false;
};

struct MapCollisionCandidate {
  // Anchor slot along the line; slots outside 0..31 are ignored.
  int32_t slot = 0;
  // In units of the item's width and height.
  float offsetX = 0.0f, offsetY = 0.0f;
  std::vector<MapCollisionGlyphSource> glyphs;
};

struct MapCollisionCandidatePart {
  std::vector<MapCollisionCandidate> candidates;
  int32_t resultId = 0;
  int32_t word = 0;
  int32_t resultWord = 0;
  int32_t familyA = -1;
  uint8_t byte = 0;
  bool familyBSwitch = false;
  uint8_t resultByte = 0;
};
using MapCollisionCandidateList = std::vector<MapCollisionCandidatePart>;

struct MapCollisionAlternativeBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0, height = 0;
};

struct MapCollisionGlyph {
  double x = 0, y = 0, z = 0;
  int32_t width = 0, height = 0;
};
struct MapCollisionGlyphRun {
  int32_t id = 0;
  std::vector<MapCollisionGlyph> glyphs;
};

// State shared by all templates, plus the steps a pass may ask of them. Copying is deleted because
// each object owns its shapes; state moves between two objects through copyFrom instead. The item
// owns its data through a pointer to this base, which is why the destructor is virtual.
class MapCollisionTemplateData {
 public:
  explicit MapCollisionTemplateData(int32_t templateType, uint32_t itemType);
  virtual ~MapCollisionTemplateData() {}
  MapCollisionTemplateData(const MapCollisionTemplateData&) = delete;
  MapCollisionTemplateData& operator=(const MapCollisionTemplateData&) = delete;

  // The one step without a base version, so every concrete template has to define it.
  virtual void createShapes(int32_t flags) = 0;
  // The mediator calls this on the stored item's data when an item with the same ids, template
  // type and sort keys is registered again. It compares the template types first, so on that path
  // an override receives data of its own kind.
  virtual void copyFrom(const MapCollisionTemplateData& other);
  // On the update path this follows copyFrom at once, so an override sees the copied values and
  // not the earlier ones.
  virtual void onRegistered() {}
  // Does nothing here; of the templates in this header, only the line data overrides it. A scale
  // sent to a point, polyline or area item has no effect.
  virtual void setScale(float) {}
  virtual bool buildCollisionData(const MapCollisionParam& param, float extra);
  virtual void computeBoxes() {}
  virtual void fillResult(MapCollisionResult& result) const;
  virtual void projectAnchor(const MapCollisionParam&) {}
  virtual void averageRelatedPosition() {}
  virtual void averageRelatedPositionIfMany() {}

  void applyLayerDefinition(const MapCollisionLayerDefinition& definition);
  // Index 0 gives the first shape and any other value, negative ones included, gives the second;
  // there is no range check. The data keeps ownership, and the result is null while that shape has
  // not been created.
  CollisionShape* shape(int32_t index) const { return index == 0 ? shape0.get() : shape1.get(); }
  int32_t templateType() const { return m_templateType; }

  // The group, layer and item ids in here are the mediator's registry key.
  MapCollisionIdentity identity;
  uint64_t userWord = 0;
  // Not an owner, unlike the two pointers below. It starts as null, and the mediator tests it on
  // both items before it carries shape state from one to the other.
  CollisionShape* activeShape = nullptr;
  std::unique_ptr<CollisionShape> shape0, shape1;
  // Written by the mediator at the start of each registration and null when it has no system, so
  // code that reads it has to allow for null.
  const MapCollisionOwnerSystem* ownerSystem = nullptr;
  // These two, the order key and the preferred flag are the mediator's sort keys. An item
  // registered again with the same four values is updated in place; a difference in one of them,
  // say priority 5 becoming 6, makes the new item replace the old one.
  int32_t priority = 0, subPriority = -1;
  uint64_t orderKey = 0;
  float minLevel = 0.0f, maxLevel = 100.0f;
  uint32_t itemType;
  int32_t shapeIndex = 1;
  uint32_t selectMask = 0;
  uint32_t collisionMask = kCollisionMaskNone;
  int32_t word = 0;
  int32_t projectionMode = 0;
  int32_t familyA = -1, familyB = -1;
  bool geometryDirty = true;
  bool preferred = false;
  bool enabled = true;
  bool duplicate = false;
  // Far off any real screen, so data that was never projected cannot be mistaken for an item at
  // pixel 0,0.
  float screenX = -100000.0f, screenY = -100000.0f;
  bool suppressResult = false;
  // Pinned items keep their place; the route-aware offset writes its result
  // into the last three (set flag, visible flag, chosen rect index).
  bool pinned = false;
  bool offsetResultSet = false;
  bool offsetVisible = false;
  int32_t offsetPositionIndex = -1;

 protected:
  // Projects by the projection mode (0: already pixels).
  bool project(const MapCollisionParam& param, double x, double y, double z, float* sx, float* sy) const;

 private:
  // Fixed at construction and readable through templateType(); nothing can turn one template into
  // another later.
  int32_t m_templateType;
};

// Point data (type 1; also the base of the line label templates).
class MapCollisionPointData : public MapCollisionTemplateData {
 public:
  // Takes the type as an argument because the line data passes its own value (3, 7 or 35) through
  // here.
  MapCollisionPointData(int32_t templateType, uint32_t itemType) : MapCollisionTemplateData(templateType, itemType) {}
  void createShapes(int32_t flags) override;
  void copyFrom(const MapCollisionTemplateData& other) override;
  void onRegistered() override;
  bool buildCollisionData(const MapCollisionParam& param, float extra) override;
  void computeBoxes() override;
  void fillResult(MapCollisionResult& result) const override;
  void projectAnchor(const MapCollisionParam& param) override;
  void averageRelatedPosition() override;
  void averageRelatedPositionIfMany() override;

  // An unchecked cast: the caller must know that the active shape is a box shape. A null active
  // shape stays null, so the result needs a test where no shape may exist.
  CollisionBoxShape* boxShape() const { return static_cast<CollisionBoxShape*>(activeShape); }

  int32_t anchorWord = -1;
  int32_t secondWord = 0;
  float anchorX = 0.5f, anchorY = 0.5f;
  float width = 0.0f, height = 0.0f;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  int32_t familyASource = -1;
  bool familyBSwitch = false;
  bool ownBoxIncluded = false;
  uint8_t resultByte = 0;
  // Counted references: a related item stays alive while it is listed here, even after it has left
  // the mediator's registry.
  std::vector<vitrel::SmartPtr<MapCollisionItem>> relatedItems;
  double worldX = 0.0, worldY = 0.0, worldZ = 0.0;
  MapCollisionAlternativeBox alternative;
  bool hasAlternative = false;

 protected:
  bool pointBuild(const MapCollisionParam& param, float extra);
  void projectPoint(const MapCollisionParam& param);
  bool m_alternativeAllowed = false;
};

// Line label templates (types 3, 7 and 35).
class MapCollisionLineData : public MapCollisionPointData {
 public:
  MapCollisionLineData(int32_t templateType, uint32_t itemType) : MapCollisionPointData(templateType, itemType) {}
  void createShapes(int32_t flags) override;
  void copyFrom(const MapCollisionTemplateData& other) override;
  void onRegistered() override;
  void setScale(float value) override;
  bool buildCollisionData(const MapCollisionParam& param, float extra) override;
  void computeBoxes() override;
  void fillResult(MapCollisionResult& result) const override;
  void projectAnchor(const MapCollisionParam& param) override;
  // Screen points of the anchor (one per world position or screen offset).
  virtual void projectGlyphs(const MapCollisionParam& param, std::vector<MapCollisionPointF>& points);

  // Casts the same pointer as boxShape(), again without a check, so the active shape must really
  // be a line shape or null.
  CollisionLineShape* lineShape() const { return static_cast<CollisionLineShape*>(activeShape); }
  // Grows the second shape's boxes around the first shape's by the margin.
  void applySecondShapeMargin();

  MapCollisionCandidateList primaryList, secondaryList;
  int32_t slotCount = 0;
  int32_t secondShapeMargin = 0;
  float layoutScale = 1.0f;
  // Type 7.
  std::vector<MapCollisionPointD> positions;
  std::vector<std::pair<int32_t, int32_t>> screenOffsets;
  // Type 35.
  std::vector<MapCollisionGlyphRun> glyphRuns;
  bool deduplicate = false;

 private:
  void layout();
  void layoutRoadName();
  void repeatForPositions();
  struct SavedAnchor {
    float offsetX, offsetY, screenX, screenY, boxX, boxY, width, height;
  };
  // The braces set all eight floats to zero. The struct has no initializers of its own, so without
  // them a read before the first save would give indeterminate values.
  SavedAnchor m_savedAnchor{};
};

struct MapCollisionPolyline {
  std::vector<MapCollisionPointF> points;
  float lineWidth = 0.0f;
};

// Overrides shape creation and the build only. Scaling, box computation, anchor projection and
// related-position averaging stay the empty base versions, and results are filled by the base.
class MapCollisionPolylineData : public MapCollisionTemplateData {
 public:
  MapCollisionPolylineData(uint32_t itemType) : MapCollisionTemplateData(kTemplatePolyline, itemType) {}
  void createShapes(int32_t flags) override;
  bool buildCollisionData(const MapCollisionParam& param, float extra) override;
  std::vector<MapCollisionPolyline> polylines;
};

// Like the polyline data, it has no anchor or scale handling of its own and relies on the base for
// everything but shapes and the build.
class MapCollisionAreaData : public MapCollisionTemplateData {
 public:
  MapCollisionAreaData(uint32_t itemType) : MapCollisionTemplateData(kTemplateArea, itemType) {}
  void createShapes(int32_t flags) override;
  bool buildCollisionData(const MapCollisionParam& param, float extra) override;
  std::vector<MapCollisionPointF> polygon;
  int32_t familyASource = -1;
};

// The count lives inside the object, so a counted pointer can be made from a plain one, as the
// mediator does with the item it is handed. Each item has one template data object, which it owns.
class MapCollisionItem : public vitrel::RefCounted {
 public:
  MapCollisionItem(int32_t templateType, uint32_t itemType);
  MapCollisionItem(int32_t templateType, uint32_t itemType, int32_t shapeFlags);
  ~MapCollisionItem() override;

  virtual void setUserWord(uint64_t value);
  // Set this before registering. The mediator files the item under these ids and later looks it up
  // by whatever the item holds then, so ids changed while it is registered no longer lead to the
  // old entry.
  virtual void setIdentity(uint32_t groupId, uint32_t layerId, uint64_t itemId, int32_t keyWord, uint32_t flagWord);
  virtual MapCollisionIdentity getIdentity() const;
  virtual MapCollisionPointData* getPointData() const;
  virtual void setProjectionMode(int32_t mode);
  virtual void setWorldPosition(double x, double y, double z);
  virtual MapCollisionPointD getWorldPosition() const;
  virtual void setPositions(const std::vector<MapCollisionPointD>& positions);
  virtual std::vector<MapCollisionPointD> getPositions() const;
  virtual void setItemType(uint32_t itemType);
  virtual uint32_t getItemType() const;
  virtual void setPriority(int32_t priority, int32_t subPriority);
  virtual int32_t getPriority() const;
  virtual void setOrderKey(uint64_t key);
  virtual uint64_t getOrderKey() const;
  virtual void setLevelRange(float minLevel, float maxLevel);
  virtual std::pair<float, float> getLevelRange() const;
  virtual void setEnabled(bool enabled);
  virtual void setSlotCount(int32_t count);
  // Null for templates without candidate lists.
  virtual MapCollisionCandidateList* getCandidateList(bool primary);
  virtual void setRelatedItems(const std::vector<vitrel::SmartPtr<MapCollisionItem>>& items);
  virtual int32_t getTemplateType() const { return m_templateType; }
  // The item keeps ownership: the pointer is good only as long as the item lives, so hold a
  // counted reference while using it.
  virtual MapCollisionTemplateData* getTemplateData() const { return m_data.get(); }
  virtual void setPreferred(bool preferred);
  virtual bool isPreferred() const;
  virtual void setCollisionMask(uint32_t mask);
  virtual void setLinePoints(const std::vector<MapCollisionPointF>& points, int32_t value);
  virtual void setGlyphRecords(const std::vector<MapCollisionGlyphRun>& runs);
  virtual void setAlternativeBox(const MapCollisionAlternativeBox& box);
  virtual void setAlternativeEnabled(bool enabled);
  virtual void setSecondShapeMargin(int32_t pixels);
  virtual void setPreferredPlacements(int32_t shape, int32_t primary, int32_t secondary);
  virtual void setLayoutScale(float scale);
  virtual void setSelectMask(uint32_t mask);
  virtual void addScreenOffset(int32_t x, int32_t y);
  virtual void setLineKey(uint64_t key);
  void setForceMark(bool mark);

 private:
  MapCollisionLineData* lineData() const;
  std::unique_ptr<MapCollisionTemplateData> m_data;
  int32_t m_templateType;
};

using ICollisionItemPtr = vitrel::SmartPtr<MapCollisionItem>;
using ICollisionItemPtrVector = std::vector<ICollisionItemPtr>;

// Places the items of one runtime in order (a re-run follows when road-name
// de-duplication hid an item that was already placed).
void placeRuntimeItems(const std::vector<MapCollisionItem*>& items, const CollisionContext& ctx);

}  // namespace collision
}  // namespace veld
