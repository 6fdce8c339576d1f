// Fakes of the road tests: road and traffic tiles whose batches and traffic
// lines record every layout-rule call, grids that answer them when ready,
// and a source with separate main and traffic key groups.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_base/roads/road/road_layout_items.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace road_test {

using Record = std::vector<std::string>;

// A batch of one road class; each Apply records "p<pass>d<direction>c<class>"
// (with "/e<entry>" when the batch has more than one style entry).
class FakeBatch : public maco::RoadDrawBatch {
 public:
  // The record is borrowed and has to outlive the batch. The defaults describe a plain batch with
  // one style entry, priority 0 and a style record.
  FakeBatch(Record* record, int32_t road_class, float order, int32_t entries = 1, uint16_t priority = 0,
            bool has_style = true)
      : record_(record),
        road_class_(road_class),
        order_(order),
        entries_(entries),
        priority_(priority),
        has_style_(has_style) {}

  float GetOrderValue() const override { return order_; }
  int32_t GetStyleEntryCount() const override { return entries_; }
  maco::RoadStyleEntry GetStyleEntry(int32_t index) const override {
    maco::RoadStyleEntry entry;
    // The method is const but the entry holds a non-const pointer, hence the cast.
    entry.entry = const_cast<FakeBatch*>(this);
    entry.index = index;
    return entry;
  }
  bool HasStyleRecord() const override { return has_style_; }
  uint16_t GetPriority() const override { return priority_; }
  void Apply(maco::RoadLayoutParameter* parameter) override {
    // Pass 2, direction -1 and class 3 give "p2d-1c3". With two style entries, the second one
    // gives "p2d-1c3/e1".
    std::string text = "p" + std::to_string(parameter->GetPass()) + "d" +
                       std::to_string(parameter->GetDrawDirection()) + "c" + std::to_string(road_class_);
    if (entries_ > 1) text += "/e" + std::to_string(parameter->GetStyleEntry().index);
    // The parameter has to name this batch as the current one during Apply. A mismatch is marked
    // in the text, so a comparison with the expected record fails.
    if (parameter->GetCurrentBatch() != this) text += "!batch";
    record_->push_back(text);
  }
  int32_t GetRoadClass() const { return road_class_; }
  bool CarriesTraffic() const override { return carries_traffic_; }
  void SetCarriesTraffic(bool carries) { carries_traffic_ = carries; }

 private:
  Record* record_;
  int32_t road_class_;
  bool carries_traffic_ = false;
  float order_;
  int32_t entries_;
  uint16_t priority_;
  bool has_style_;
};

// A traffic line of one class; records "T<pass>c<class>".
class FakeTrafficLine : public maco::RoadTrafficLine {
 public:
  FakeTrafficLine(Record* record, int32_t traffic_class) : record_(record), traffic_class_(traffic_class) {}
  void Layout(maco::RoadLayoutParameter* parameter) override {
    // Pass 4 and class 2 give "T4c2".
    record_->push_back("T" + std::to_string(parameter->GetPass()) + "c" + std::to_string(traffic_class_));
  }
  int32_t GetClass() const { return traffic_class_; }

 private:
  Record* record_;
  int32_t traffic_class_;
};

// A road or traffic tile.
class FakeTile : public vitrel::GraphicsResource, public maco::RoadLayoutTile {
 public:
  // A new tile counts as ready, so a grid answers it at once. A test that needs an unready tile
  // sets another state afterwards.
  FakeTile() { SetState(vitrel::kTileComplete); }

  // The tile owns the batch. The returned pointer lets a test adjust it, for instance through
  // SetCarriesTraffic, and stays valid as more batches are added because the vector holds
  // pointers.
  FakeBatch* AddBatch(Record* record, int32_t road_class, float order, int32_t entries = 1, uint16_t priority = 0,
                      bool has_style = true) {
    batches_.push_back(std::make_unique<FakeBatch>(record, road_class, order, entries, priority, has_style));
    return batches_.back().get();
  }
  // The batch and its z level go in at the same index of two vectors, so both have to be pushed
  // together.
  void AddZLevelBatch(int32_t z, Record* record, int32_t road_class, float order) {
    zlevel_batches_.push_back(std::make_unique<FakeBatch>(record, road_class, order));
    zlevels_.push_back(z);
  }
  // The default z of -1 marks a line of the plain list; a value of 0 or more makes it a z-level
  // line.
  void AddTrafficLine(Record* record, int32_t traffic_class, int32_t z = -1) {
    lines_.push_back(std::make_unique<FakeTrafficLine>(record, traffic_class));
    line_zlevels_.push_back(z);
  }

  // Appends to out without clearing it, in the order of adding and not by order value, so sorting
  // is left to the caller. A mask with the bits of classes 1 and 3 picks both classes. Batches
  // added with a z level are not looked at.
  void CollectByClassSet(uint32_t class_mask, std::vector<maco::RoadDrawBatch*>* out) override {
    for (auto& batch : batches_) {
      if ((class_mask & maco::RoadClassBit(batch->GetRoadClass())) != 0) out->push_back(batch.get());
    }
  }
  void CollectZLevel(int32_t z, std::vector<maco::RoadDrawBatch*>* out) override {
    for (size_t i = 0; i < zlevel_batches_.size(); ++i) {
      if (zlevels_[i] == z) out->push_back(zlevel_batches_[i].get());
    }
  }
  // Returns whether this call added a line, whatever out held before.
  bool CollectTrafficLines(int32_t traffic_class, bool all, std::vector<maco::RoadTrafficLine*>* out) override {
    bool any = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      // Z-level lines are left out even when all is set. With one line at z -1 and one at z 4, all
      // gives only the first.
      if (line_zlevels_[i] >= 0) continue;
      if (all || lines_[i]->GetClass() == traffic_class) {
        out->push_back(lines_[i].get());
        any = true;
      }
    }
    return any;
  }
  // The counterpart for lines with a level: z 4 gives just the lines added with 4.
  void CollectTrafficZLevel(int32_t z, std::vector<maco::RoadTrafficLine*>* out) override {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (line_zlevels_[i] == z) out->push_back(lines_[i].get());
    }
  }
  int32_t GetStyleEntryCount() const override { return traffic_entries_; }
  // Only the index is filled in, and it is not checked against the entry count.
  maco::RoadStyleEntry GetStyleEntry(int32_t index) const override {
    maco::RoadStyleEntry entry;
    entry.index = index;
    return entry;
  }
  void SetTrafficEntries(int32_t entries) { traffic_entries_ = entries; }

 private:
  std::vector<std::unique_ptr<FakeBatch>> batches_;
  std::vector<std::unique_ptr<FakeBatch>> zlevel_batches_;
  // Entry i is the z level of zlevel_batches_[i].
  std::vector<int32_t> zlevels_;
  std::vector<std::unique_ptr<FakeTrafficLine>> lines_;
  // Entry i is the z level of lines_[i], or -1 for a plain line.
  std::vector<int32_t> line_zlevels_;
  int32_t traffic_entries_ = 1;
};

// A grid whose complete resource is its tile while the tile is ready.
class FakeGrid : public maco::GridBase {
 public:
  // A null tile is allowed and makes a grid that is never ready. Grids made without a key all get
  // 0, so tests that depend on the key order have to pass one.
  explicit FakeGrid(FakeTile* tile, uint64_t key = 0) : maco::GridBase(nullptr), tile_(tile) { SetGuid(key); }
  vitrel::GraphicsResource* GetCompleteResource() const override {
    // The state is read anew on every call, so a test can make a tile ready or unready after its
    // grid was built.
    return tile_ != nullptr && tile_->GetState() == vitrel::kTileComplete ? tile_.Get() : nullptr;
  }

 private:
  vitrel::SmartPtr<FakeTile> tile_;
};

// An initialised framework (its frame listeners are freed at Uninit) with
// the standard state entries.
inline std::unique_ptr<vitrel::Framework> MakeFramework() {
  auto framework = std::make_unique<vitrel::Framework>();
  framework->Init();
  // Fills in the state entries before the framework is handed out, so tests can set values such as
  // the current zoom right away.
  framework->GetStateMachine()->SetupEntries();
  return framework;
}

}  // namespace road_test
