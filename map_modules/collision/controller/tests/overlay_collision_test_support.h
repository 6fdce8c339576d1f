// Fakes of the overlay side for the overlay mediator, point layer and line
// obstacle tests: point items with scripted markers, point and lane
// overlays, the view's overlay facet, a grid source, a lane guide provider,
// and mediators that record their collision-system calls instead of posting
// them.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "collision/mediator/collision_line_sources.h"
#include "collision/mediator/collision_overlay_facet.h"
#include "collision/mediator/map_point_overlay_item_interface.h"
#include "map_modules/collision/controller/lane_collision_mediators.h"
#include "map_modules/collision/controller/overlay_collision_mediator.h"

namespace veld {
namespace overlaytest {

using collision::MapCollisionPointD;

// What a mediator asked of the collision system.
struct SystemCalls {
  // Each entry is one addCollisionItems call, so added.size() counts calls and addedItemCount()
  // counts items.
  std::vector<collision::ICollisionItemPtrVector> added;
  std::vector<collision::CollisionItemIdVector> removed;
  std::vector<collision::MapCollisionLayerDefinition> layerDefinitions;
  std::vector<std::pair<uint32_t, uint32_t>> removedDefinitions;
  std::vector<std::pair<uint32_t, uint32_t>> removedLayers;
  // Counts calls, not items: one batch of three items adds 1. Zero means none of the five recorded
  // kinds of call was made; group definitions are not among them.
  size_t total() const {
    return added.size() + removed.size() + layerDefinitions.size() + removedDefinitions.size() + removedLayers.size();
  }
  // Batches of 2 and 3 items give 5 here, while added.size() is 2.
  size_t addedItemCount() const {
    size_t n = 0;
    for (const auto& batch : added) n += batch.size();
    return n;
  }
  // Ids are not made unique, so an id removed in two calls counts twice.
  size_t removedItemCount() const {
    size_t n = 0;
    for (const auto& batch : removed) n += batch.size();
    return n;
  }
};

// Records instead of posting to a collision system.
template <class Base>
class Recording : public Base {
 public:
  using Base::Base;
  // Like the other overrides here, this does not call Base, so whatever Base would do with the
  // request does not happen in a test.
  void addLayerDefinition(const collision::MapCollisionLayerDefinition& d) override {
    calls.layerDefinitions.push_back(d);
  }
  void removeLayerDefinition(uint32_t groupId, uint32_t layerId) override {
    calls.removedDefinitions.emplace_back(groupId, layerId);
  }
  void removeLayer(uint32_t groupId, uint32_t layerId) override { calls.removedLayers.emplace_back(groupId, layerId); }
  // Takes the batch and leaves the caller's vector empty. A mediator that goes on filling the same
  // vector therefore does not send the earlier items again.
  void addCollisionItems(collision::ICollisionItemPtrVector& items) override {
    // The vector is copied first, so the clear below leaves the recorded batch whole.
    calls.added.push_back(items);
    items.clear();
  }
  // The ids are copied and the caller's list stays as it is, unlike the vector given to
  // addCollisionItems.
  void removeCollisionItems(const collision::CollisionItemIdVector& ids) override { calls.removed.push_back(ids); }
  // Group definitions are dropped without a record, so they show neither in calls nor in total().
  void addGroupDefinition(const collision::MapCollisionGroupDefinition&) override {}
  void removeGroupDefinition(uint32_t) override {}

  // Grows over the whole test. Assign a fresh SystemCalls between steps to see just what the next
  // step asks for.
  SystemCalls calls;
};

using RecordingOverlayMediator = Recording<OverlayCollisionMediator>;
using RecordingGridMediator = Recording<GridLineCollisionMediator>;
using RecordingLaneMediator = Recording<LaneCollisionMediator>;

// One marker of a fake point item.
struct FakeMarker {
  // Off until addMarker sets it. It gates hasMarker, the anchor info and the directions; the
  // visible, dirty and placement calls work on the marker without looking at it.
  bool exists = false;
  bool visible = true;
  bool dirty = false;
  bool collisionVisible = false;
  // False makes an existing marker refuse its anchor info while it still hands out its directions.
  bool hasInfo = true;
  MapMarkerAnchorInfo info;
  MapMarkerDirectionMap directions;
  // The scripted current placement, read by getMarkerPlacement. setMarkerPlacement does not write
  // it back, so a test that wants a new placement to be seen must set direction and offset itself.
  int32_t direction = 0;
  int32_t offset[2] = {0, 0};
  // The answer of setMarkerPlacement. The call is recorded in placements whether this is true or
  // false.
  bool takesPlacement = true;
  // Every placement given: (direction, offset x, offset y, params).
  struct Placement {
    int32_t direction;
    int32_t x;
    int32_t y;
    MapPlacementAnimationParams params;
  };
  // In call order, with repeated equal placements kept, so a test can also check how often a
  // marker was placed.
  std::vector<Placement> placements;
};

// A point item whose answers come from public fields that a test sets directly. Calls that take an
// index and a focus flag find their marker through marker(), and those that find none fail or do
// nothing.
class FakePointItem : public IMapPointOverlayItem {
 public:
  explicit FakePointItem(int32_t id = 1) : guid(id) {}

  bool isFocus() const override { return focus; }
  int32_t getGuid() const override { return guid; }
  int32_t getItemCategory() const override { return category; }
  int32_t getOrderValue() const override { return order; }
  uint64_t getItemType() const override { return type; }
  bool isItemVisible() const override { return visible; }
  bool isDirty() const override { return dirty; }
  void getLevelRange(double& lo, double& hi) const override {
    lo = minLevel;
    hi = maxLevel;
  }
  bool hasMarker(int32_t index, bool f) const override {
    const FakeMarker* m = marker(index, f);
    return m != nullptr && m->exists;
  }
  // On false, out keeps what the caller had in it.
  bool getMarkerAnchorInfo(int32_t index, bool f, MapMarkerAnchorInfo& out) override {
    FakeMarker* m = marker(index, f);
    if (m == nullptr || !m->exists || !m->hasInfo) return false;
    out = m->info;
    return true;
  }
  // An existing marker with an empty directions map still returns true, so the caller has to cope
  // with an empty map.
  bool getMarkerDirections(int32_t index, bool f, MapMarkerDirectionMap& out) override {
    FakeMarker* m = marker(index, f);
    if (m == nullptr || !m->exists) return false;
    out = m->directions;
    return true;
  }
  // Reads the visible flag alone. As that starts out true, a marker that does not exist yet also
  // reports true; hasMarker is the test for existence.
  bool isMarkerVisible(int32_t index, bool f) const override {
    const FakeMarker* m = marker(index, f);
    return m != nullptr && m->visible;
  }
  void setMarkerDirty(int32_t index, bool f, bool d) override {
    if (FakeMarker* m = marker(index, f)) m->dirty = d;
  }
  bool isMarkerDirty(int32_t index, bool f) const override {
    const FakeMarker* m = marker(index, f);
    return m != nullptr && m->dirty;
  }
  // Fails only for an index outside 0 to 2, and then leaves direction and offset unwritten.
  bool getMarkerPlacement(int32_t index, bool f, int32_t& direction, int32_t offset[2]) const override {
    const FakeMarker* m = marker(index, f);
    if (m == nullptr) return false;
    direction = m->direction;
    offset[0] = m->offset[0];
    offset[1] = m->offset[1];
    return true;
  }
  bool setMarkerPlacement(int32_t index, bool f, const MapPlacementAnimationParams& params, int32_t direction,
                          const int32_t offset[2], bool) override {
    FakeMarker* m = marker(index, f);
    if (m == nullptr) return false;
    // The two offsets are copied by value, so the record does not depend on the caller's array
    // after the call.
    m->placements.push_back({direction, offset[0], offset[1], params});
    return m->takesPlacement;
  }
  // The new value comes before the focus flag here, the reverse of setMarkerDirty. Both are bool,
  // so swapped arguments would compile.
  void setMarkerCollisionVisible(int32_t index, bool v, bool f, bool) override {
    // Index 3 stands for the item as a whole. It has to be handled before the lookup, as marker(3,
    // f) is null and the call would be lost.
    if (index == 3) {
      (f ? wholeFocus : wholeNormal) = v;
      return;
    }
    if (FakeMarker* m = marker(index, f)) m->collisionVisible = v;
  }
  // Covers markers 0 to 2; for index 3 it returns false, so read wholeNormal and wholeFocus for
  // the item as a whole.
  bool isMarkerCollisionVisible(int32_t index, bool f) const override {
    const FakeMarker* m = marker(index, f);
    return m != nullptr && m->collisionVisible;
  }
  void setCollisionVisible(bool v) override {
    collisionVisible = v;
    // Counts repeated calls with the same value too, which lets a test notice needless updates.
    ++collisionVisibleCalls;
  }
  void getLinePoints(std::vector<double>& out, bool, bool) const override { out = linePoints; }
  // The position and the draw position are the same field, and the flags make no difference.
  void getPosition(MapCollisionPointD& out, bool, bool) const override { out = position; }
  void getDrawPosition(MapCollisionPointD& out, bool) const override { out = position; }
  void setPosition(const MapCollisionPointD& p, bool, bool) override {
    position = p;
    // Only setPosition is counted; set3DPosition changes position3D without a trace here.
    ++positionSets;
  }
  bool get3DPosition(MapCollisionPointD& out, bool) const override {
    out = position3D;
    return true;
  }
  void set3DPosition(const MapCollisionPointD& p, bool, bool) override { position3D = p; }
  // Writes iconId and leaves the other fields of info as the caller set them.
  void getIconInfo(MapPointIconInfo& info) const override { info.iconId = iconId; }
  void getFocusIconInfo(MapPointIconInfo& info) const override { info.iconId = focusIconId; }

  // The lookup shared by the marker calls. Valid indexes are 0 to 2 and others give null. The
  // pointer leads into the item's own arrays, so it must not outlive the item.
  FakeMarker* marker(int32_t index, bool f) {
    if (index < 0 || index > 2) return nullptr;
    return f ? &focusMarkers[index] : &normalMarkers[index];
  }
  const FakeMarker* marker(int32_t index, bool f) const {
    if (index < 0 || index > 2) return nullptr;
    return f ? &focusMarkers[index] : &normalMarkers[index];
  }
  // Marker `index` of both sets exists with anchor info and directions.
  FakeMarker& addMarker(int32_t index) {
    // Both sets are filled, so a later change of focus still finds the marker. Directions are not
    // touched and stay empty until the test adds some.
    for (bool f : {false, true}) {
      FakeMarker* m = marker(index, f);
      m->exists = true;
      m->info.width = 40;
      m->info.height = 20;
    }
    // The reference is to the set of the current focus. Changes made through it do not reach the
    // marker of the other set.
    return *marker(index, focus);
  }

  int32_t guid;
  bool focus = false;
  int32_t category = 0;
  int32_t order = 0;
  uint64_t type = 1;
  bool visible = true;
  bool dirty = false;
  double minLevel = 3.0;
  double maxLevel = 20.0;
  std::vector<double> linePoints;
  MapCollisionPointD position{116.4, 39.9, 0.0};
  MapCollisionPointD position3D{0.0, 0.0, 0.0};
  // The two icon ids differ, so a test can tell which of the icon calls was used.
  int32_t iconId = 7;
  int32_t focusIconId = 8;
  FakeMarker normalMarkers[3];
  FakeMarker focusMarkers[3];
  bool wholeNormal = false;
  bool wholeFocus = false;
  bool collisionVisible = false;
  int collisionVisibleCalls = 0;
  int positionSets = 0;
};

// A point overlay over a list of fake items. Some calls take a position in items and others a
// guid, so the two must not be mixed up.
class FakePointOverlay : public CollisionPointOverlaySource {
 public:
  int32_t overlayType() const override { return type; }
  bool takesPartInCollision() const override { return takesPart; }
  // Leaves both arguments as they were, so the caller's initial values stand.
  void getCollisionLevel(int32_t&, int32_t&) const override {}
  int32_t itemCount() const override { return static_cast<int32_t>(items.size()); }
  bool itemTakesPart(int32_t) const override { return true; }
  // The index must be below itemCount(). The by-position calls here do not check it, except
  // pointItemAt, which returns null.
  int32_t itemId(int32_t i) const override { return items[static_cast<size_t>(i)]->guid; }
  bool itemChanged(int32_t i) const override { return items[static_cast<size_t>(i)]->dirty; }
  bool itemVisible(int32_t i) const override { return items[static_cast<size_t>(i)]->visible; }
  bool fillCollisionItem(int32_t, const OverlayCollisionDefinition&, collision::MapCollisionItem&) override {
    return false;
  }
  // Records the last value given for an id, known or not, and does not change the visible flag of
  // the item itself.
  bool applyItemVisible(int32_t id, bool v) override {
    visibility[id] = v;
    return true;
  }
  bool applyItemResult(int32_t, const collision::MapCollisionResult&) override { return false; }
  void clearItemChange(int32_t id) override { cleared.push_back(id); }
  IMapPointOverlayItem* pointItemAt(int32_t index) override {
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
    return items[static_cast<size_t>(index)].get();
  }
  // With two items of one guid the first added wins.
  IMapPointOverlayItem* getItemByGuid(int32_t guid) override {
    for (auto& item : items) {
      if (item->guid == guid) return item.get();
    }
    return nullptr;
  }
  // The item lives on the heap behind a shared pointer, so the reference stays good when items
  // grows with later calls.
  FakePointItem& add(int32_t guid) {
    items.push_back(std::make_shared<FakePointItem>(guid));
    return *items.back();
  }

  int32_t type = 0;
  bool takesPart = true;
  std::vector<std::shared_ptr<FakePointItem>> items;
  std::map<int32_t, bool> visibility;
  std::vector<int32_t> cleared;
};

struct FakeLaneItem {
  int32_t id = 0;
  // Bit 44 alone is set, so a type code cut to 32 bits would read as 0.
  uint64_t type = 0x100000000000ULL;
  std::vector<MapCollisionPointD> points;
};

class FakeLaneOverlay : public CollisionLaneOverlaySource {
 public:
  int32_t overlayType() const override { return 27; }
  bool takesPartInCollision() const override { return true; }
  void getCollisionLevel(int32_t&, int32_t&) const override {}
  int32_t itemCount() const override { return static_cast<int32_t>(items.size()); }
  bool itemTakesPart(int32_t) const override { return true; }
  int32_t itemId(int32_t i) const override { return items[static_cast<size_t>(i)].id; }
  // Lane items report no change of their own, and clearItemChange accordingly does nothing.
  bool itemChanged(int32_t) const override { return false; }
  bool itemVisible(int32_t) const override { return true; }
  bool fillCollisionItem(int32_t, const OverlayCollisionDefinition&, collision::MapCollisionItem&) override {
    return false;
  }
  bool applyItemVisible(int32_t id, bool v) override {
    visibility[id] = v;
    return true;
  }
  bool applyItemResult(int32_t, const collision::MapCollisionResult&) override { return false; }
  void clearItemChange(int32_t) override {}
  uint64_t itemTypeCode(int32_t i) const override { return items[static_cast<size_t>(i)].type; }
  // An item without points returns false, but out has been overwritten with an empty list by then.
  bool itemLinePoints(int32_t i, std::vector<MapCollisionPointD>& out) const override {
    out = items[static_cast<size_t>(i)].points;
    return !out.empty();
  }
  // One range for every lane item. The view's default camera level of 12 lies inside it.
  void itemLevelRange(int32_t, double& lo, double& hi) const override {
    lo = 10.0;
    hi = 18.0;
  }

  std::vector<FakeLaneItem> items;
  std::map<int32_t, bool> visibility;
};

// The mutex guards overlays and nothing else. A test that edits overlays while another thread uses
// the facet must hold it; the other records have no lock and should be read once that thread is
// done.
class FakeOverlayFacet : public CollisionOverlayFacet {
 public:
  void gatherCollisionOverlays(CollisionOverlaySourceMap& out) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Merges into out: entries under other ids remain, and those with the same id are replaced.
    for (const auto& entry : overlays) out[entry.first] = entry.second;
  }
  CollisionOverlaySourcePtr findCollisionOverlay(int32_t id) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = overlays.find(id);
    return it != overlays.end() ? it->second : nullptr;
  }
  std::shared_ptr<CollisionItemProxy> createCollisionProxy(int32_t overlayType, CollisionBaseMediator*) override {
    // The request is noted although no proxy is made, so the caller always gets null here.
    proxyRequests.push_back(overlayType);
    return nullptr;
  }
  void setGroupLayers(int32_t groupId, const std::vector<int32_t>& layers) override { groupLayers[groupId] = layers; }
  // Just a log. The list stored by setGroupLayers keeps the layer.
  void removeGroupLayer(int32_t groupId, uint32_t layerId) override { removedLayers.emplace_back(groupId, layerId); }
  void setGroupActive(int32_t groupId, bool active) override { activeGroups[groupId] = active; }
  bool findIconTexture(int32_t iconId, CollisionIconTexture& out) override {
    auto it = textures.find(iconId);
    if (it == textures.end()) return false;
    out = it->second;
    return true;
  }
  float postureScale() override { return scale; }
  bool notifyAnchorDirection(int32_t layerId, int32_t guid, int32_t direction, int32_t iconId) override {
    // Without observers the call fails and leaves no notification behind.
    if (!hasObservers) return false;
    notifications.push_back({layerId, guid, direction, iconId});
    return true;
  }

  std::mutex mutex;
  std::map<int32_t, CollisionOverlaySourcePtr> overlays;
  std::vector<int32_t> proxyRequests;
  std::map<int32_t, std::vector<int32_t>> groupLayers;
  std::vector<std::pair<int32_t, uint32_t>> removedLayers;
  std::map<int32_t, bool> activeGroups;
  std::map<int32_t, CollisionIconTexture> textures;
  float scale = 1.0f;
  bool hasObservers = true;
  struct Notification {
    int32_t layerId, guid, direction, iconId;
  };
  std::vector<Notification> notifications;
};

class FakeGridSource : public CollisionGridSource {
 public:
  // Key 55 is the one key that can be true, and only while alternative is set.
  bool viewBoolState(int32_t key) override { return key == 55 && alternative; }
  bool sceneGrids(int32_t sceneType, std::vector<CollisionGridView>& out) override {
    // Logged before the scene check, so a refused request still shows in askedScenes.
    askedScenes.push_back(sceneType);
    if (!hasScene) return false;
    out = grids;
    return true;
  }
  bool alternative = false;
  bool hasScene = true;
  std::vector<CollisionGridView> grids;
  std::vector<int32_t> askedScenes;
};

class FakeLaneGuide : public LaneGuideProvider {
 public:
  // All three outputs are written even when there are no points and the result is false.
  bool getGuideLine(std::vector<MapCollisionPointD>& out, float& w, std::vector<int32_t>& ids) override {
    out = points;
    w = width;
    ids = groups;
    return !points.empty();
  }
  std::vector<MapCollisionPointD> points;
  float width = 0.0f;
  std::vector<int32_t> groups;
};

// A view with an overlay facet, a grid source and a lane guide provider.
class FakeOverlayView : public CollisionViewHost {
 public:
  MapModeState getMapModeTimeState() override {
    MapModeState s;
    // Only mapState is filled in. It is atomic, so a test can change it while another thread asks
    // for the state.
    s.mapState = mapState.load();
    return s;
  }
  void requireMapRender(int32_t) override { renders.fetch_add(1); }
  bool getCollisionLevelRange(CollisionLevelRange*) override { return false; }
  float getCameraLevel() override { return cameraLevel; }
  // The view offers no collision system. The Recording mediators don't need one, as they keep
  // their calls to themselves.
  std::unique_ptr<ViewCollisionSystemProxy> createSystemProxy() override { return nullptr; }
  // Clearing withFacet makes the view look as if it had no facet, while the facet keeps its
  // contents for when the flag is set again. withGrids and withGuide work the same way.
  CollisionOverlayFacet* collisionOverlayFacet() override { return withFacet ? &facet : nullptr; }
  CollisionGridSource* collisionGridSource() override { return withGrids ? &grids : nullptr; }
  LaneGuideProvider* laneGuideProvider() override { return withGuide ? &guide : nullptr; }

  FakeOverlayFacet facet;
  FakeGridSource grids;
  FakeLaneGuide guide;
  bool withFacet = true;
  bool withGrids = true;
  bool withGuide = true;
  std::atomic<int32_t> mapState{0};
  std::atomic<int32_t> renders{0};
  // A plain float, unlike the atomics above, so set it while no other thread is using the view.
  float cameraLevel = 12.0f;
};

// A definition of a layer key with the collision sets that make it active.
inline OverlayCollisionDefinition makeDefinition(int32_t layerId, uint32_t itemCategory = 0, int32_t markerIndex = -1,
                                                 float priority = 0.0f) {
  OverlayCollisionDefinition d;
  d.layer.layerId = static_cast<uint32_t>(layerId);
  // The item category travels in flagWord and the marker index in keyWord. The default index of -1
  // matches no marker of FakePointItem.
  d.layer.flagWord = itemCategory;
  d.layer.keyWord = markerIndex;
  d.layer.collisionSets = 0x2;
  d.layer.priority = priority;
  return d;
}

// Groups made here differ only in their id. The other values are distinct from one another, so a
// test that compares them notices two fields exchanged on the way.
inline MapOverlayCollisionGroupDef makeGroup(int32_t groupId) {
  MapOverlayCollisionGroupDef g;
  g.groupId = groupId;
  g.value = 3;
  g.flag = 1;
  g.pair[0] = 11;
  g.pair[1] = 40;
  g.interval = 0.5f;
  return g;
}

}  // namespace overlaytest
}  // namespace veld
