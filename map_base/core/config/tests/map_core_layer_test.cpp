/*
 * Exercises how a layer picks its grid group at Cull and hands it on at SubmitLayout. A source
 * supplies visible grids, a copying filter records the slots it was run with, and the layer ends
 * up either sharing its input's group or owning one that the filter filled. Group identity matters
 * as much as content, so many checks compare pointers. Order matters too: a reference layer must
 * have been culled before a layer that reads its group, and Cull must precede SubmitLayout. One
 * test leaves culling aside and checks reference counts and the refusal of reference rings.
 */
#include "map_base/core/config/map_core_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"

namespace {

using maco::GridBase;
using maco::MapCoreLayer;
using maco::MapCoreLayoutNode;
using maco::TileGroup;
using maco::TileSource;
using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::SmartPtr;
using vitrel::VisitorParameter;

// Needs no scene: the tests append to its visible group by hand, so what a layer can cull is known
// exactly.
class FakeSource : public TileSource {
 public:
  bool Initialize(vitrel::Scene*) override { return true; }
};

// Filter that records what the parameter carries and copies the input
// group's grids (or a fixed grid when there is no input) into the result.
class CopyFilter : public vitrel::Visitor {
 public:
  // With the default null fallback, a run without an input group leaves the result empty.
  explicit CopyFilter(GridBase* fallback = nullptr) : fallback_(fallback) {}
  bool DoVisit(VisitorParameter* param) override {
    ++runs;
    input_seen = maco::InputGroupOf(param);
    result_seen = static_cast<TileGroup*>(param->GetSlotA());
    source_seen = param->GetSlotF();
    // Taken before anything is appended, so it shows whether the layer emptied the group ahead of
    // the run.
    result_count_at_start = result_seen != nullptr ? result_seen->Count() : 0;
    if (result_seen == nullptr) return false;
    if (input_seen != nullptr) {
      // Count() is read again on each turn, so the copy relies on the input and the result being
      // different groups.
      for (size_t i = 0; i < input_seen->Count(); ++i) result_seen->Append(input_seen->GetAt(i).Get());
    } else if (fallback_) {
      result_seen->Append(fallback_.Get());
    }
    return true;
  }

  int runs = 0;
  // These pointers hold no references. They are for comparing identity after a Cull, while the
  // test still keeps the groups alive.
  TileGroup* input_seen = nullptr;
  TileGroup* result_seen = nullptr;
  void* source_seen = nullptr;
  size_t result_count_at_start = 0;

 private:
  SmartPtr<GridBase> fallback_;
};

SmartPtr<GridBase> MakeGrid() { return MakeSmart<GridBase>(nullptr); }

class MapCoreLayerTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture, starting with three visible grids and a layer wired to nothing.
  MapCoreLayerTest() {
    source_ = MakeSmart<FakeSource>();
    layer_ = MakeSmart<MapCoreLayer>(nullptr);
    for (int i = 0; i < 3; ++i) {
      grids_.push_back(MakeGrid());
      source_->GetVisibleGrids()->Append(grids_.back().Get());
    }
  }

  SmartPtr<FakeSource> source_;
  SmartPtr<MapCoreLayer> layer_;
  // Holds its own references, so a grid outlives a Clear() of the source's group and can be
  // appended again.
  std::vector<SmartPtr<GridBase>> grids_;
  VisitorParameter param_;
};

TEST_F(MapCoreLayerTest, StartsEmptyWithNoStyle) {
  EXPECT_EQ(layer_->GetId(), -1);
  EXPECT_TRUE(layer_->IsEnabled());
  EXPECT_EQ(layer_->GetStyleId(), maco::kNoLayerStyle);
  EXPECT_EQ(layer_->GetSource(), nullptr);
  EXPECT_EQ(layer_->GetFilter(), nullptr);
  EXPECT_EQ(layer_->GetLayoutNode(), nullptr);
  EXPECT_EQ(layer_->GetReferenceLayer(), nullptr);
  EXPECT_EQ(layer_->GetGridGroup(), nullptr);
  EXPECT_FALSE(layer_->IsPreZ());
  EXPECT_FALSE(layer_->IsDepthOnly());
  EXPECT_EQ(*layer_->GetDirtyFlag(), 0);
  EXPECT_TRUE(layer_->OnConfigured(nullptr));
  EXPECT_FALSE(layer_->QueryFlag());
}

// Which group the filter reads, for each way the layer can be wired.
TEST_F(MapCoreLayerTest, FilterReadsTheReferenceLayersGroupElseTheSourcesElseWhatTheParameterHas) {
  // Stays empty on purpose: as an input that exists but holds nothing it gives 0 grids, whereas a
  // missing input makes the filter append its single fallback.
  SmartPtr<TileGroup> carried = MakeSmart<TileGroup>();
  SmartPtr<MapCoreLayer> reference = MakeSmart<MapCoreLayer>(nullptr);
  reference->SetSource(source_.Get());
  reference->Cull(&param_);  // no filter: shares the source's group
  ASSERT_EQ(reference->GetGridGroup(), source_->GetVisibleGrids());
  // Never culled, so it has no group to offer.
  SmartPtr<MapCoreLayer> empty_reference = MakeSmart<MapCoreLayer>(nullptr);

  struct Case {
    const char* name;
    MapCoreLayer* reference;
    bool with_source;
    TileGroup* expected_input;
    size_t expected_grids;
  };
  // The second row shows that a reference decides even when it has nothing: the source's 3 grids
  // are not used, the filter sees a null input and the fallback makes the count 1. In the last row
  // the carried group is the input, so the fallback is unused and the count is 0.
  const Case cases[] = {
      {"reference wins over source", reference.Get(), true, source_->GetVisibleGrids(), 3},
      {"reference without a group yet", empty_reference.Get(), true, nullptr, 1},
      {"source", nullptr, true, source_->GetVisibleGrids(), 3},
      {"neither: the parameter's group", nullptr, false, carried.Get(), 0},
  };
  for (const Case& c : cases) {
    SmartPtr<GridBase> fallback = MakeGrid();
    SmartPtr<CopyFilter> filter = MakeSmart<CopyFilter>(fallback.Get());
    SmartPtr<MapCoreLayer> layer = MakeSmart<MapCoreLayer>(nullptr);
    layer->SetFilter(filter.Get());
    layer->SetReferenceLayer(c.reference);
    if (c.with_source) layer->SetSource(source_.Get());
    maco::SetInputGroup(&param_, carried.Get());
    // The parameter's own address serves as a marker in both slots. A Cull that merely reset them
    // to null afterwards would fail the checks below.
    param_.SetSlotA(&param_);
    param_.SetSlotF(&param_);

    layer->Cull(&param_);
    EXPECT_EQ(filter->runs, 1) << c.name;
    EXPECT_EQ(filter->input_seen, c.expected_input) << c.name;
    ASSERT_NE(layer->GetGridGroup(), nullptr) << c.name;
    EXPECT_EQ(filter->result_seen, layer->GetGridGroup()) << c.name;
    // This slot carries the layer's own source even when the input came from the reference, and
    // null replaces the marker when the layer has no source.
    EXPECT_EQ(filter->source_seen, c.with_source ? static_cast<void*>(source_.Get()) : nullptr) << c.name;
    EXPECT_EQ(layer->GetGridGroup()->Count(), c.expected_grids) << c.name;
    // The layer's group is its own, never its input's.
    EXPECT_NE(layer->GetGridGroup(), source_->GetVisibleGrids()) << c.name;
    // The parameter's slots are as before.
    EXPECT_EQ(maco::InputGroupOf(&param_), carried.Get()) << c.name;
    EXPECT_EQ(param_.GetSlotA(), &param_) << c.name;
    EXPECT_EQ(param_.GetSlotF(), &param_) << c.name;
    // Depth 0 means that whatever state Cull pushed has been popped again.
    EXPECT_EQ(param_.GetStateDepth(), 0) << c.name;
  }
}

// With no input at all the group is null, not an empty group, so callers of GetGridGroup() must
// check for it.
TEST_F(MapCoreLayerTest, WithoutFilterTheLayerSharesItsInputsGroupOrHasNone) {
  layer_->Cull(&param_);
  EXPECT_EQ(layer_->GetGridGroup(), nullptr);

  layer_->SetSource(source_.Get());
  layer_->Cull(&param_);
  EXPECT_EQ(layer_->GetGridGroup(), source_->GetVisibleGrids());

  SmartPtr<MapCoreLayer> follower = MakeSmart<MapCoreLayer>(nullptr);
  follower->SetReferenceLayer(layer_.Get());
  // The follower has no source of its own. It picks up the group that layer_ got from the Cull
  // above.
  follower->Cull(&param_);
  EXPECT_EQ(follower->GetGridGroup(), source_->GetVisibleGrids());

  // Source gone: the group is let go.
  layer_->SetSource(nullptr);
  layer_->Cull(&param_);
  EXPECT_EQ(layer_->GetGridGroup(), nullptr);
}

// The risky moment is the first Cull after a filter is set, when the layer still holds the
// source's group. Clearing that one for reuse would wipe the source's grids, so the layer has to
// switch to a group of its own first.
TEST_F(MapCoreLayerTest, FilterRefillsTheLayersOwnGroupEachFrameAndNeverClearsASharedOne) {
  layer_->SetSource(source_.Get());
  layer_->Cull(&param_);  // no filter yet: shares the source's group
  ASSERT_EQ(layer_->GetGridGroup(), source_->GetVisibleGrids());

  SmartPtr<CopyFilter> filter = MakeSmart<CopyFilter>();
  layer_->SetFilter(filter.Get());
  layer_->Cull(&param_);
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 3u);  // the source's grids survived
  TileGroup* own = layer_->GetGridGroup();
  ASSERT_NE(own, source_->GetVisibleGrids());
  EXPECT_EQ(own->Count(), 3u);

  // Without the clearing, this second run would append to the 3 grids already there and give 6.
  layer_->Cull(&param_);
  EXPECT_EQ(layer_->GetGridGroup(), own);  // the same group, cleared before the filter ran
  EXPECT_EQ(filter->result_count_at_start, 0u);
  EXPECT_EQ(own->Count(), 3u);
}

TEST_F(MapCoreLayerTest, SubmitHandsANonEmptyGroupToTheLayoutNodeWhichKeepsItOtherwise) {
  SmartPtr<MapCoreLayoutNode> node = MakeSmart<MapCoreLayoutNode>();
  SmartPtr<maco::MapCoreScene> scene = MakeSmart<maco::MapCoreScene>();
  SmartPtr<vitrel::SceneSwitches> switches = MakeSmart<vitrel::SceneSwitches>();
  scene->SetSwitches(switches.Get());
  // The switches reach the node by way of the layer's scene, so the layer has to be added before
  // it submits.
  scene->AddLayer(layer_.Get());
  layer_->SetId(42);
  layer_->SetStyleId(42);
  layer_->SetLayoutNode(node.Get());
  layer_->SetSource(source_.Get());

  layer_->Cull(&param_);
  layer_->SubmitLayout(&param_);
  const maco::LayerLayoutInput& input = node->GetLayerInput();
  EXPECT_EQ(input.group.Get(), source_->GetVisibleGrids());
  EXPECT_EQ(input.style_id, 42);
  EXPECT_EQ(input.layer_id, 42);
  EXPECT_EQ(input.flag_a, 0);
  EXPECT_EQ(input.flag_b, 0);
  EXPECT_EQ(input.dirty_flag, layer_->GetDirtyFlag());
  EXPECT_EQ(input.switches, switches.Get());
  EXPECT_EQ(input.value, 0);

  // An empty group this frame: the node is not called and keeps what it had.
  layer_->SetStyleId(7);
  // Having no filter, the layer shares this group, so clearing it empties the layer's too.
  source_->GetVisibleGrids()->Clear();
  layer_->Cull(&param_);
  layer_->SubmitLayout(&param_);
  // Style 7 was set just before, so still reading 42 proves that the node was not called.
  EXPECT_EQ(node->GetLayerInput().style_id, 42);

  // A layer outside any scene hands no switches.
  SmartPtr<MapCoreLayer> lone = MakeSmart<MapCoreLayer>(nullptr);
  lone->SetSource(source_.Get());
  // The group needs a grid again, or the submit would be skipped and the node would still show the
  // switches of the earlier layer.
  source_->GetVisibleGrids()->Append(grids_[0].Get());
  lone->SetLayoutNode(node.Get());
  lone->Cull(&param_);
  lone->SubmitLayout(&param_);
  EXPECT_EQ(node->GetLayerInput().switches, nullptr);
}

// The road layers of the default document: "tmc_no" narrows the source's
// grids with its filter; the layers after it have no filter and reference
// it, so they all show the one group "tmc_no" filled.
TEST_F(MapCoreLayerTest, LayersReferencingAFilteredLayerShareItsGroup) {
  SmartPtr<maco::MapCoreScene> scene = MakeSmart<maco::MapCoreScene>();
  scene->SetSource(source_.Get());
  SmartPtr<MapCoreLayer> tmc_no = MakeSmart<MapCoreLayer>(nullptr);
  tmc_no->SetSource(source_.Get());
  SmartPtr<CopyFilter> fill = MakeSmart<CopyFilter>();
  tmc_no->SetFilter(fill.Get());
  scene->AddLayer(tmc_no.Get());
  std::vector<SmartPtr<MapCoreLayer>> followers;
  for (int i = 0; i < 4; ++i) {  // "tmc_base" .. "tmc_zlevel"
    followers.push_back(MakeSmart<MapCoreLayer>(nullptr));
    // Followers have the same source as well, so sharing the filtered group shows that the
    // reference takes precedence.
    followers.back()->SetSource(source_.Get());
    ASSERT_TRUE(followers.back()->SetReferenceLayer(tmc_no.Get()));
    scene->AddLayer(followers.back().Get());
  }
  // A follower takes the group its reference holds at that moment, so the first frame already
  // requires "tmc_no" to be culled ahead of them. The second frame checks that refilling leaves 3
  // grids, not 6.
  for (int frame = 0; frame < 2; ++frame) {
    scene->OnPrepareCulling(&param_);
    scene->OnCulling(&param_);
    TileGroup* group = tmc_no->GetGridGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group, source_->GetVisibleGrids());
    EXPECT_EQ(group->Count(), 3u);
    for (const SmartPtr<MapCoreLayer>& follower : followers) EXPECT_EQ(follower->GetGridGroup(), group);
  }
}

// Covers ownership: what the layer holds, when it lets go, and which references it refuses.
TEST_F(MapCoreLayerTest, SettersAreCountedAndAReferenceRingIsRefused) {
  SmartPtr<vitrel::Visitor> filter = MakeSmart<vitrel::Visitor>();
  SmartPtr<MapCoreLayoutNode> node = MakeSmart<MapCoreLayoutNode>();
  SmartPtr<vitrel::RefCounted> extra = MakeSmart<vitrel::RefCounted>();
  SmartPtr<vitrel::RefCounted> object = MakeSmart<vitrel::RefCounted>();
  SmartPtr<MapCoreLayer> a = MakeSmart<MapCoreLayer>(nullptr);
  SmartPtr<MapCoreLayer> b = MakeSmart<MapCoreLayer>(nullptr);
  {
    SmartPtr<MapCoreLayer> layer = MakeSmart<MapCoreLayer>(nullptr);
    // Setting the same object a second time must not add another reference.
    for (int twice = 0; twice < 2; ++twice) {
      layer->SetSource(source_.Get());
      layer->SetFilter(filter.Get());
      layer->SetLayoutNode(node.Get());
      layer->SetExtra(extra.Get());
      layer->SetNodeObject(object.Get());
      EXPECT_TRUE(layer->SetReferenceLayer(a.Get()));
    }
    for (vitrel::RefCounted* held :
         {static_cast<vitrel::RefCounted*>(source_.Get()), static_cast<vitrel::RefCounted*>(filter.Get()),
          static_cast<vitrel::RefCounted*>(node.Get()), extra.Get(), object.Get(),
          static_cast<vitrel::RefCounted*>(a.Get())}) {
      // An object with a single owner counts kRefCountBias, so the test's pointer plus the layer's
      // gives one more.
      EXPECT_EQ(held->GetRefCount(), kRefCountBias + 1);
    }
    // Replacing the source with null releases it at once, without waiting for the layer to be
    // destroyed.
    layer->SetSource(nullptr);
    EXPECT_EQ(source_->GetRefCount(), kRefCountBias);
  }
  // The layer's destruction released everything it held.
  for (vitrel::RefCounted* held :
       {static_cast<vitrel::RefCounted*>(filter.Get()), static_cast<vitrel::RefCounted*>(node.Get()), extra.Get(),
        object.Get(), static_cast<vitrel::RefCounted*>(a.Get())}) {
    EXPECT_EQ(held->GetRefCount(), kRefCountBias);
  }

  // References are counted, so layers in a ring would keep each other alive. A layer may not refer
  // to itself, and once a refers to b, the link from b back to a is refused and b's reference
  // stays null.
  EXPECT_FALSE(a->SetReferenceLayer(a.Get()));
  EXPECT_TRUE(a->SetReferenceLayer(b.Get()));
  EXPECT_FALSE(b->SetReferenceLayer(a.Get()));
  EXPECT_EQ(b->GetReferenceLayer(), nullptr);
}

}  // namespace
