// Fakes of the view, the overlay and a recording mediator for the tests of
// the view side's collision mediators and item proxies.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_item_proxy.h"

namespace veld {
namespace testing {

// A view whose map state, level range and camera level the test sets; it
// counts render requests (from any thread).
class FakeCollisionView : public CollisionViewHost {
 public:
  // Sets the map state alone; the other fields keep their defaults.
  MapModeState getMapModeTimeState() override {
    MapModeState s;
    s.mapState = mapState.load();
    return s;
  }
  void requireMapRender(int32_t reason) override {
    renders.fetch_add(1);
    lastReason.store(reason);
  }
  // Without a range the output is left untouched, so a caller has to heed the return value.
  bool getCollisionLevelRange(CollisionLevelRange* range) override {
    if (!hasRange) return false;
    *range = levelRange;
    return true;
  }
  float getCameraLevel() override { return cameraLevel; }
  std::unique_ptr<ViewCollisionSystemProxy> createSystemProxy() override { return nullptr; }

  // These three are atomic because render requests may come from another thread. The plain fields
  // below are not, so set them before such a thread can read them.
  std::atomic<int32_t> mapState{0};
  std::atomic<int32_t> renders{0};
  std::atomic<int32_t> lastReason{0};
  bool hasRange = false;
  CollisionLevelRange levelRange;
  float cameraLevel = 0.0f;
};

// A mediator that records what reaches it instead of posting tasks.
class RecordingMediator : public CollisionBaseMediator {
 public:
  explicit RecordingMediator(CollisionViewHost* view = nullptr) : CollisionBaseMediator(view) {}
  // Leaves here and not in a base destructor: by then the vectors below are destroyed and virtual
  // calls no longer reach these overrides.
  ~RecordingMediator() override { leaveCollisionSystem(); }

  void doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource*) override {
    processed.push_back(results);
  }
  // This and the overrides below do not forward to the base, so its own item store is not filled
  // through them; read the vectors instead.
  void addLayerDefinition(const collision::MapCollisionLayerDefinition& definition) override {
    layerDefinitions.push_back(definition);
  }
  void addCollisionItems(collision::ICollisionItemPtrVector& items) override {
    // Copies the batch, which keeps its items alive for the test, and then empties the caller's
    // vector.
    added.push_back(items);
    items.clear();
  }
  void removeCollisionItems(const collision::CollisionItemIdVector& ids) override { removed.push_back(ids); }
  void markGroupDirty(uint32_t groupId) override { dirtyGroups.push_back(groupId); }

  std::vector<ResultVector> processed;
  std::vector<collision::MapCollisionLayerDefinition> layerDefinitions;
  // One entry per call, in call order; the same holds for removed.
  std::vector<collision::ICollisionItemPtrVector> added;
  std::vector<collision::CollisionItemIdVector> removed;
  std::vector<uint32_t> dirtyGroups;
};

// One item of a fake overlay.
struct FakeOverlayItem {
  int32_t id = 0;
  bool takesPart = true;
  bool changed = false;
  bool visible = true;
  // The answer fillCollisionItem gives for this item.
  bool fills = true;
  // Candidate parts the item puts into its collision item.
  int32_t slots = 0;
};

// An overlay made of plain fields that a test edits between updates. Item methods take an index
// except those that report back, which take an id. Indexes are not checked.
class FakeOverlay : public CollisionOverlaySource {
 public:
  int32_t overlayType() const override { return type; }
  bool takesPartInCollision() const override { return takesPart; }
  void getCollisionLevel(int32_t& l, int32_t& s) const override {
    // Without a level both outputs keep what the caller put in them.
    if (hasLevel) {
      l = level;
      s = secondary;
    }
  }
  int32_t itemCount() const override { return static_cast<int32_t>(items.size()); }
  bool itemTakesPart(int32_t i) const override { return items[i].takesPart; }
  int32_t itemId(int32_t i) const override { return items[i].id; }
  bool itemChanged(int32_t i) const override { return items[i].changed; }
  bool itemVisible(int32_t i) const override { return items[i].visible; }
  bool fillCollisionItem(int32_t i, const OverlayCollisionDefinition&, collision::MapCollisionItem& item) override {
    // The list is sized even when the item then reports that it cannot fill. slots must not be
    // negative, as resize takes an unsigned size.
    collision::MapCollisionCandidateList* list = item.getCandidateList(true);
    if (list != nullptr) list->resize(items[i].slots);
    return items[i].fills;
  }
  bool applyItemVisible(int32_t id, bool visible) override {
    visibility[id] = visible;
    return true;
  }
  bool applyItemResult(int32_t id, const collision::MapCollisionResult& result) override {
    // Keeps the state alone; a later result for the same id replaces it.
    wholeResults[id] = result.state;
    return true;
  }
  // Notes the call but leaves the item's changed flag set, so a test that wants an unchanged item
  // must reset the flag itself.
  void clearItemChange(int32_t id) override { cleared.push_back(id); }

  int32_t type = 18;
  bool takesPart = true;
  bool hasLevel = false;
  int32_t level = 0;
  int32_t secondary = 0;
  std::vector<FakeOverlayItem> items;
  std::map<int32_t, bool> visibility;
  std::map<int32_t, int32_t> wholeResults;
  std::vector<int32_t> cleared;
};

// Fills in the item id but no group or layer.
inline collision::MapCollisionResult resultFor(uint64_t itemId, bool shown = true, int32_t state = 1) {
  collision::MapCollisionResult r;
  r.identity.itemId = itemId;
  r.shown = shown;
  r.state = state;
  return r;
}

}  // namespace testing
}  // namespace veld
