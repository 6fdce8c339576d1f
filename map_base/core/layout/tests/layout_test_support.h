// A started framework with its core user parameters, component table and
// style object registry, for the layout tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/light_style_controler.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/scene/renderer.h"

namespace layout_test {

// Builds the surroundings the layout tests share, in an order that matters: first the framework
// and its states, then the user parameters on top of it, then the component table and the light
// registry that are handed to those parameters. Tests change engine state through states().
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    states()->SetupEntries();
    // Roads show, as in a map view: the view's style checker refuses the
    // styles of hidden data types.
    states()->SetBool(maco::kBoolStateShowRoad, true);
    framework_.Start();
    params_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(params_->InstallCullServices());
    components_ = vitrel::MakeSmart<vitrel::ComponentTable>(true);
    components_->Attach(&framework_);
    params_->GetPointLights().SetComponentTable(1, components_.Get());
    lights_ = vitrel::MakeSmart<maco::LightStyleControler>();
    params_->GetRenderEffects().SetLightStyleControler(lights_.Get());
  }
  // The user parameters hold a pointer to the framework, so they are destroyed while it is still
  // running.
  void TearDown() override {
    params_.reset();
    framework_.Stop();
    framework_.Uninit();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  // Declared first and therefore destroyed last, after the members that were attached to it or
  // built on it.
  vitrel::Framework framework_;
  std::unique_ptr<CoreUserParameter> params_;
  vitrel::SmartPtr<vitrel::ComponentTable> components_;
  vitrel::SmartPtr<maco::LightStyleControler> lights_;
};

// A style table backed by maps that a test fills directly. A level without an entry gives null,
// which stands for a missing style.
class FakeTable : public maco::LayoutStyleTable {
 public:
  const maco::LayoutStyleRecord* GetRecord(int32_t level) const override {
    auto it = records.find(level);
    // The address of a map element stays valid while other levels are added, so a test may insert
    // records after a rule has kept a pointer to one.
    return it != records.end() ? &it->second : nullptr;
  }
  const maco::LayoutStyleRecord* GetModeRecord(int32_t level, int32_t mode, int32_t) const override {
    // Level and mode share one key: level 15 with mode 2 is stored under 1502. Keys stay distinct
    // as long as modes lie between 0 and 99. The third argument plays no part.
    auto it = mode_records.find(level * 100 + mode);
    return it != mode_records.end() ? &it->second : nullptr;
  }
  std::map<int32_t, maco::LayoutStyleRecord> records;
  std::map<int32_t, maco::LayoutStyleRecord> mode_records;
};

// A batch whose answers are public fields, so a test steers the rule by setting them and reads
// back what the rule asked for or prepared.
class FakeBatch : public maco::RuleBatch {
 public:
  FakeBatch() : state(vitrel::MakeSmart<maco::BatchRenderState>()), table(vitrel::MakeSmart<FakeTable>()) {}
  maco::BatchRenderState* GetRenderState() override { return state.Get(); }
  // Reading the flag does not reset it; every Apply sees a change until the test clears it.
  bool HasTileDataChanged() override { return changed; }
  float GetMinLevel() const override { return min_level; }
  float GetMaxLevel() const override { return max_level; }
  uint64_t GetStyleKey() const override { return style_key; }
  // The array parameter is really a pointer, so the caller has to provide room for three words.
  void GetAttributeWords(uint32_t out[3]) const override {
    for (int32_t i = 0; i < 3; ++i) out[i] = attributes[i];
  }
  // Hands out the same table whatever fallback is asked for, and only remembers the last request.
  vitrel::SmartPtr<maco::LayoutStyleTable> FindStyleTable(int32_t fallback) override {
    fallback_seen = fallback;
    return vitrel::SmartPtr<maco::LayoutStyleTable>(table.Get());
  }
  bool HasGeometryGroups() const override { return groups > 0; }
  size_t GetGeometryGroupCount() const override { return groups; }
  void PrepareLayout(maco::MapLayoutParameter*, maco::LayoutRenderStyle*, int32_t) override { ++prepared; }
  // Groups past the end of the list give an empty result, so a test lists only the groups it cares
  // about. GetGroupViewKey does the same with 0.
  std::vector<std::pair<int32_t, int32_t>> GetGroupLevelCounts(size_t group) const override {
    return group < level_counts.size() ? level_counts[group] : std::vector<std::pair<int32_t, int32_t>>{};
  }
  int64_t GetGroupViewKey(size_t group) const override { return group < view_keys.size() ? view_keys[group] : 0; }
  bool Is3DRoadKindBatch() const override { return road_3d; }

  vitrel::SmartPtr<maco::BatchRenderState> state;
  vitrel::SmartPtr<FakeTable> table;
  bool changed = false;
  // Together with max_level this makes 10 to 18 the accepted levels, so 9 and 19 serve as the
  // refused neighbours.
  float min_level = 10.0f;
  float max_level = 18.0f;
  // The two halves differ, 5 above and 7 below, so swapped halves would show up in the logged
  // text.
  uint64_t style_key = 0x0000000500000007ull;
  uint32_t attributes[3] = {0, 0, 0};
  size_t groups = 1;
  int32_t prepared = 0;
  int32_t fallback_seen = 0;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> level_counts;
  std::vector<int64_t> view_keys;
  bool road_3d = false;
};

// An effect that lays every group out as one renderer of the current queue
// set.
class FakeEffect : public vitrel::RefCounted, public maco::LayoutEffect {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> PrepareItemParent(vitrel::Framework*, int32_t, int32_t) override {
    return nullptr;
  }
  void LayoutGroup(maco::RuleBatch*, size_t group, maco::MapLayoutParameter* parameter) override {
    // The rule has to choose the queue set before it calls the effect. On null the assertion
    // returns at once, so the counter below includes only groups that really produced an item.
    ASSERT_NE(nullptr, parameter->current_queue_set);
    parameter->current_queue_set->Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
    ++groups_laid_out;
    groups.push_back(group);
  }
  // Counted apart from the layout, because a frame without a rebuild must still reach this call.
  void UpdateFrame(maco::RuleBatch* batch, maco::MapLayoutParameter*) override {
    ++frames_updated;
    updated_batch = batch;
  }
  int32_t groups_laid_out = 0;
  int32_t frames_updated = 0;
  maco::RuleBatch* updated_batch = nullptr;
  std::vector<size_t> groups;
};

// Fills just the fields a line style needs and leaves the rest at their defaults. The style kind
// is essential, since UpdateStyleData refuses records of another kind.
inline maco::LayoutStyleRecord LineRecord(int32_t effect_type, float width, float second_width) {
  maco::LayoutStyleRecord record;
  record.effect_type = effect_type;
  record.style_kind = maco::kStyleKindLine;
  record.width = width;
  record.second_width = second_width;
  return record;
}

}  // namespace layout_test
