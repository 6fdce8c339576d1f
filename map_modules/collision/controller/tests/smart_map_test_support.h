// Fakes of the smart-map mediator's tests: placemark components that
// record their fills and results, card label items that record results, a
// smart-map component source and a view that offers it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/smartmap/placemark_group_component.h"
#include "collision/smartmap/standard_card_collision_fill.h"
#include "glyph/label_base/base_label_item.h"
#include "map_modules/collision/controller/smart_map_collision_mediator.h"
#include "map_modules/collision/controller/tests/overlay_collision_test_support.h"
#include "map_modules/components/map_standard_card_component.h"

namespace veld {
namespace smarttest {

using overlaytest::Recording;
using RecordingSmartMediator = Recording<SmartMapCollisionMediator>;

inline std::shared_ptr<ComponentResourceHolder> holder(const std::string& key) {
  return std::make_shared<ComponentResourceHolder>(std::make_shared<PlacemarkData>(key, ""));
}

// A placemark that fills its item (or refuses), may report a change, and
// records the results it is given.
class FakePlacemark : public MapComponent {
 public:
  FakePlacemark(const std::string& key, int32_t type = 0) : MapComponent(type, holder(key)) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool fillCollisionItems(collision::MapCollisionItem* item, vitrel::Framework*, bool inLevelRange) override {
    ++fills;
    fillLevelRange = inLevelRange;
    item->setWorldPosition(1.0, 2.0, 0.0);
    return fillSucceeds;
  }
  void onCollisionResult(const collision::MapCollisionResult& result, int32_t placementId) override {
    results.push_back(result.identity.itemId);
    placements.push_back(placementId);
  }
  bool isContentReady() const override { return changed; }

  bool fillSucceeds = true;
  bool changed = false;
  bool fillLevelRange = true;
  int32_t fills = 0;
  std::vector<uint64_t> results;
  std::vector<int32_t> placements;
};

class RecordingLabel : public BaseLabelItem {
 public:
  bool ApplyCollisionResult(bool visible, int32_t kind, bool inLevelRange, int64_t value) override {
    calls.push_back({visible, kind, inLevelRange, value});
    return true;
  }
  // The card boxes the label lists for its card's collision item.
  bool GetCollisionShapes(vitrel::Framework*, std::vector<LabelCollisionShape>* out) override {
    *out = shapes;
    return !shapes.empty();
  }
  std::vector<LabelCollisionShape> shapes;
  struct Call {
    bool visible;
    int32_t kind;
    bool inLevelRange;
    int64_t value;
  };
  std::vector<Call> calls;
};

class FakeSource : public SmartMapComponentSource {
 public:
  void prepareComponents() override { ++prepares; }
  void fillComponents(const std::string& groupKey, MapComponentGroups& out) override {
    askedKeys.push_back(groupKey);
    out = groups;
  }
  MapComponentGroups groups;
  int32_t prepares = 0;
  std::vector<std::string> askedKeys;
};

class SmartView : public overlaytest::FakeOverlayView {
 public:
  SmartMapComponentSource* smartMapComponentSource() override { return withSource ? &source : nullptr; }
  FakeSource source;
  bool withSource = true;
};

}  // namespace smarttest
}  // namespace veld
