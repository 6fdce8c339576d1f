// Hiding, showing and fading buildings in a batch mesh on an injected
// clock, and the building-detail part filter.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/style/style_object.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"

namespace {

using batch_mesh_test::Fan;
using batch_mesh_test::IndexValues;
using batch_mesh_test::Lines;
using batch_mesh_test::MakeRecord;
using maco::BuildingTileBatchMesh;

// Checks which buildings a batch mesh draws by reading back the index buffer after each frame. The
// fixture builds a mesh from records, parses it, places it in a tile buffer set and styles it; a
// test then changes model flags, fade times, the style record or the scene's detail flag and steps
// the clock by hand. Each frame first settles the models' targets and then lets UpdateVisibility
// rewrite indexes and hide states. Buildings taken out show up as zeros in place, so the indexes
// of the others keep their positions.
class VisibilityTestStyle : public maco::StyleObject {
 public:
  maco::StyleObject* LookupSubStyle(int32_t) override { return nullptr; }
};

// Hands out the one shared record whatever is asked. A null record stands for a style that cannot
// be found.
class VisibilityTestStyles : public maco::BuildingStyleService {
 public:
  vitrel::SmartPtr<maco::StyleObject> FindRecord(int32_t, int32_t level, int32_t, int32_t* own) override {
    *own = level;
    return record;
  }
  int32_t GetValue(int32_t) override { return 0; }
  vitrel::SmartPtr<maco::StyleObject> record;
};

class BatchVisibilityTest : public ::testing::Test {
 protected:
  // param_ holds addresses of sibling members, so it is wired once here and tests change the
  // scene, states or clock through those members.
  void SetUp() override {
    states_.SetupEntries();
    param_.states = &states_;
    param_.render_system = &rs_;
    param_.scene_state = &scene_;
    param_.immediate = true;
    // Fades run between 1.0 and 0.2, a span of 0.8 over 400 ms: half way, at 200 ms, alpha is 0.6.
    param_.fade.hidden_alpha = 0.2f;
    param_.fade.fade_out_ms = 400;
    param_.fade.fade_in_ms = 400;
    param_.fade.fade_in_delay_ms = 200;
    // A new scene state has the flag off, which would take walls and trims out of the batch before
    // a test changes anything.
    scene_.SetDetailFlag(true);
  }

  // A mesh of `kind` over the records, placed in a tile buffer set and
  // styled (when `styled`).
  vitrel::SmartPtr<BuildingTileBatchMesh> Make(int32_t kind, bool styled = true) {
    // The steps build on each other: kind and part sets come before the records, parsing before
    // the memory sizes, and the sizes before the buffers that CreateGeometry fills.
    auto mesh = vitrel::MakeSmart<BuildingTileBatchMesh>();
    mesh->SetRenderBatch(vitrel::MakeSmart<maco::RenderBatch>().Get());
    mesh->SetKind(kind);
    BuildingTileBatchMesh::PartSetsOfKind(kind, &primary_, &secondary_);
    mesh->SetPartSets(&primary_, &secondary_);
    std::vector<maco::BuildingTileRecord*> group;
    for (auto& record : records_) group.push_back(record.Get());
    mesh->FillFromRecords(nullptr, group);
    EXPECT_TRUE(mesh->ParserBatch());
    // Replaces the set of an earlier Make call, so a test that builds several meshes must be done
    // with the former one by then.
    set_.reset(new maco::RenderBatchSet(&rs_, 1));
    uint32_t vertex_bytes = 0;
    uint32_t index_bytes = 0;
    mesh->AddMemoryUsage(&vertex_bytes, &index_bytes);
    EXPECT_TRUE(set_->BuildVertexBuffers({vertex_bytes, vitrel::kBufferUsageGpuStatic, 1}, true));
    // Sized to exactly the mesh's index bytes, so Gpu() returns the mesh's indexes and nothing
    // else. The 4 is the index size, which Gpu() also assumes.
    EXPECT_TRUE(set_->BuildIndexBuffers({index_bytes, vitrel::kBufferUsageGpuStatic, 4, 1}, true));
    maco::BuildingCreateParam create;
    create.buffer_set = set_.get();
    create.immediate = true;
    mesh->CreateGeometry(create);
    // Taken now, while the tile's buffer is the newest one. A later fade adds the full copy behind
    // it, and back() then means that copy.
    gpu_ = rs_.index_buffers.back();
    if (styled) {
      styles_.record = vitrel::MakeSmart<VisibilityTestStyle>();
      maco::BuildingStyleParam style;
      style.styles = &styles_;
      EXPECT_TRUE(mesh->ApplyStyle(style));
    }
    return mesh;
  }

  // Works out every target again, so flags written straight to a model count without
  // NoteModelsChanged. Targets come first because UpdateVisibility acts on them.
  void Frame(BuildingTileBatchMesh* mesh, int64_t now) {
    param_.now_ms = now;
    mesh->UpdateTargetVisibility();
    mesh->UpdateVisibility(param_);
  }

  // The layer's frame step: the targets are worked out again only after
  // an input changed.
  void StillFrame(BuildingTileBatchMesh* mesh, int64_t now) {
    param_.now_ms = now;
    mesh->RefreshTargetVisibility();
    mesh->UpdateVisibility(param_);
  }

  // Swaps the record behind the style service and applies it again. The answer of ApplyStyle is
  // not checked, since a missing record is a failed look-up.
  void Restyle(BuildingTileBatchMesh* mesh, bool styled) {
    styles_.record = styled ? vitrel::MakeSmart<VisibilityTestStyle>() : nullptr;
    maco::BuildingStyleParam style;
    style.styles = &styles_;
    mesh->ApplyStyle(style);
  }

  // Reads the tile's index buffer as it stands now. A hidden triangle reads 0, 0, 0, which has no
  // area and draws nothing. Make must have run first, as gpu_ is null until then.
  std::vector<uint32_t> Gpu() const {
    return IndexValues(gpu_->contents.data(), static_cast<uint32_t>(gpu_->contents.size()), 4);
  }

  // Two buildings of one roof each: A (vertices 0-2), B (3-5).
  void TwoRoofs() {
    records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1));
    records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 2));
  }

  std::vector<vitrel::SmartPtr<maco::BuildingTileRecord>> records_;
  maco::BuildingPartSet primary_;
  maco::BuildingPartSet secondary_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  // Declared after rs_, which it was built on, so that it is destroyed before it.
  std::unique_ptr<maco::RenderBatchSet> set_;
  batch_mesh_test::KeptIndexBuffer* gpu_ = nullptr;
  VisibilityTestStyles styles_;
  vitrel::StateMachine states_;
  maco::BuildingSceneState scene_;
  maco::BuildingVisibilityParam param_;
};

// The models keep their initial fade state here, so the change takes effect within a single frame
// and needs no separate drawing.
TEST_F(BatchVisibilityTest, HidingWithFadeStateZeroTakesTheRangesOutAtOnce) {
  TwoRoofs();
  auto mesh = Make(maco::kBuildingMeshRoofs);
  Frame(mesh.Get(), 1000);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Gpu());
  // Models follow the order of the records, so entry 0 is A and entry 1 is B.
  maco::BuildingBatchModel* a = mesh->GetModels()[0];
  a->hidden = true;
  Frame(mesh.Get(), 1016);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 3, 4, 5}), Gpu());
  EXPECT_TRUE(mesh->GetHideStates().empty()) << "no fade, no hide state";
  EXPECT_FALSE(a->visible);
  EXPECT_EQ(nullptr, mesh->GetFullCopy());
  // Shown again: back at once.
  a->hidden = false;
  Frame(mesh.Get(), 1032);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Gpu());
}

TEST_F(BatchVisibilityTest, FadingOutAndBackInFollowsTheClock) {
  TwoRoofs();
  auto mesh = Make(maco::kBuildingMeshRoofs);
  Frame(mesh.Get(), 1000);
  maco::BuildingBatchModel* a = mesh->GetModels()[0];
  a->hidden = true;
  a->fade_state = maco::kBuildingFadeStateFade;
  // The fade-out is timed from here: at 1200, 200 of 400 ms have passed and alpha is 1.0 - 0.8 *
  // 0.5 = 0.6.
  a->fade_start_ms = 1000;
  a->change_time_ms = 1000;

  struct Step {
    // The step at 5000 lies far past the end at 1400 and shows that alpha stops at the hidden
    // value and the hide state remains as long as the building is hidden.
    int64_t now;
    float alpha;
  } out[] = {{1000, 1.0f}, {1200, 0.6f}, {1400, 0.2f}, {5000, 0.2f}};
  for (const Step& s : out) {
    Frame(mesh.Get(), s.now);
    // The key 0 is A's place in GetModels(). ASSERT stops the test here because the at(0) below
    // needs the entry.
    ASSERT_EQ(1u, mesh->GetHideStates().count(0)) << s.now;
    EXPECT_FLOAT_EQ(s.alpha, a->alpha) << s.now;
    // A leaves the batch in the first frame, even while its alpha is still 1.0; otherwise it would
    // be drawn twice, once solid and once fading.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 3, 4, 5}), Gpu()) << "out of the batch at " << s.now;
  }
  // The hide state draws from the full copy, which holds every index.
  const maco::BuildingHideState& state = mesh->GetHideStates().at(0);
  ASSERT_NE(nullptr, mesh->GetFullCopy());
  EXPECT_EQ(mesh->GetFullCopy(), state.full_copy);
  EXPECT_TRUE(mesh->HasHideStatePart(state, 1));
  EXPECT_FALSE(mesh->HasHideStatePart(state, 2));
  std::vector<std::vector<maco::DrawRange>> ranges;
  mesh->GetHideStateRanges(&ranges, state, 1);
  ASSERT_EQ(1u, ranges.size());
  // Ranges count indexes, not bytes: A's roof is the first 3 of the 6.
  EXPECT_EQ(0u, ranges[0][0].first);
  EXPECT_EQ(3u, ranges[0][0].count);
  // The full copy was created after the tile's buffer, so it is now the newest. Its 24 bytes are 6
  // indexes of 4 bytes.
  batch_mesh_test::KeptIndexBuffer* full = rs_.index_buffers.back();
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), IndexValues(full->contents.data(), 24, 4));

  // Shown again at 5000: it stays out during the delay (200 ms) and the
  // fade-in (400 ms), and rejoins the batch once 5600 is behind the clock.
  a->hidden = false;
  // The fade-in starts at 5000 + 200 = 5200. At 5500, 300 of 400 ms have passed: 0.2 + 0.8 * 0.75
  // = 0.8.
  a->change_time_ms = 5000;
  struct Back {
    int64_t now;
    float alpha;
    // At 5600 alpha has reached 1.0 but the building is still out; the return needs a time
    // strictly past the end, hence the step at 5601.
    bool in_batch;
  } back[] = {{5100, 0.2f, false}, {5200, 0.2f, false}, {5500, 0.8f, false}, {5600, 1.0f, false}, {5601, 1.0f, true}};
  for (const Back& s : back) {
    Frame(mesh.Get(), s.now);
    EXPECT_EQ(s.in_batch, mesh->GetHideStates().empty()) << s.now;
    if (!s.in_batch) {
      EXPECT_FLOAT_EQ(s.alpha, a->alpha) << s.now;
    }
    EXPECT_EQ(s.in_batch ? (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}) : (std::vector<uint32_t>{0, 0, 0, 3, 4, 5}), Gpu())
        << s.now;
  }
  // The return resets alpha and both times, so nothing of this fade carries over into the next
  // one.
  EXPECT_EQ(1.0f, a->alpha);
  EXPECT_EQ(0, a->change_time_ms);
  EXPECT_EQ(0, a->fade_start_ms);
}

TEST_F(BatchVisibilityTest, ClearingHideStatesOrLeavingTheFadeStatesDropsThem) {
  TwoRoofs();
  auto mesh = Make(maco::kBuildingMeshRoofs);
  Frame(mesh.Get(), 1000);
  maco::BuildingBatchModel* a = mesh->GetModels()[0];
  maco::BuildingBatchModel* b = mesh->GetModels()[1];
  for (maco::BuildingBatchModel* m : {a, b}) {
    m->hidden = true;
    m->fade_state = maco::kBuildingFadeStateFade;
    m->fade_start_ms = 1000;
  }
  Frame(mesh.Get(), 1100);
  EXPECT_EQ(2u, mesh->GetHideStates().size());
  // A fade state outside {0, 2} drops B's hide state.
  b->fade_state = 1;
  Frame(mesh.Get(), 1200);
  EXPECT_EQ(1u, mesh->GetHideStates().size());
  EXPECT_EQ(1.0f, b->alpha);
  // b197 clears every hide state; the buildings stay out of the batch.
  states_.SetBool(maco::kBoolStateClearHideStates, true);
  Frame(mesh.Get(), 1300);
  EXPECT_TRUE(mesh->GetHideStates().empty());
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0}), Gpu());
}

// A still frame walks no building: a hidden flag written without a note is
// not seen. Each noted change, a style record that goes or comes back, and
// a fade that held a building back are followed as a full recompute
// follows them.
TEST_F(BatchVisibilityTest, AStillFrameWalksNoBuildingYetFollowsEachChangedInput) {
  TwoRoofs();
  auto mesh = Make(maco::kBuildingMeshRoofs);
  StillFrame(mesh.Get(), 1000);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Gpu());
  maco::BuildingBatchModel* a = mesh->GetModels()[0];
  maco::BuildingBatchModel* b = mesh->GetModels()[1];
  a->hidden = true;
  StillFrame(mesh.Get(), 1016);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Gpu()) << "nothing noted: the models are not walked";
  EXPECT_TRUE(a->target_visible);
  // Put back before the table runs, so that the first row starts with the flag and the target in
  // agreement.
  a->hidden = false;

  // The rows build on each other: B stays hidden from the second row on, so the style record's
  // return brings back A alone.
  struct Step {
    const char* change;
    std::function<void()> apply;
    std::vector<uint32_t> gpu;
  } steps[] = {
      {"A hidden, noted", [&] { a->hidden = true, mesh->NoteModelsChanged(); }, {0, 0, 0, 3, 4, 5}},
      {"B hidden too, noted", [&] { b->hidden = true, mesh->NoteModelsChanged(); }, {0, 0, 0, 0, 0, 0}},
      {"A shown again, noted", [&] { a->hidden = false, mesh->NoteModelsChanged(); }, {0, 1, 2, 0, 0, 0}},
      {"the style record gone", [&] { Restyle(mesh.Get(), false); }, {0, 0, 0, 0, 0, 0}},
      {"the style record back", [&] { Restyle(mesh.Get(), true); }, {0, 1, 2, 0, 0, 0}},
      {"nothing", [] {}, {0, 1, 2, 0, 0, 0}},
  };
  int64_t now = 2000;
  for (const Step& step : steps) {
    step.apply();
    StillFrame(mesh.Get(), now += 16);
    EXPECT_EQ(step.gpu, Gpu()) << step.change;
    // The same frame from a full recompute changes nothing more.
    Frame(mesh.Get(), now += 16);
    EXPECT_EQ(step.gpu, Gpu()) << step.change << ", recomputed";
  }

  // A faded out and shown again: held out of the batch while it fades in
  // (the fade holds its target back), then back in on the frame steps
  // alone.
  a->hidden = true;
  a->fade_state = maco::kBuildingFadeStateFade;
  a->fade_start_ms = a->change_time_ms = now;
  mesh->NoteModelsChanged();
  // No change is noted between these frames, so the fade runs on the clock alone. The first frame
  // already reaches the end of the 400 ms.
  for (int i = 0; i < 3; ++i) StillFrame(mesh.Get(), now += param_.fade.fade_out_ms);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0}), Gpu()) << "faded out";
  EXPECT_EQ(1u, mesh->GetHideStates().count(0));
  a->hidden = false;
  a->change_time_ms = now;
  mesh->NoteModelsChanged();
  // The last moment of the fade-in, 600 ms after the change. The loop lands on it exactly, as 600
  // is a multiple of its 100 ms step, and A must still be out then.
  const int64_t back = now + param_.fade.fade_in_delay_ms + param_.fade.fade_in_ms;
  for (int64_t t = now; t <= back; t += 100) {
    StillFrame(mesh.Get(), t);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0}), Gpu()) << "fading in at " << t;
  }
  StillFrame(mesh.Get(), back + 1);
  // The check comes after a second frame past the end, again with no note: the end of the fade
  // itself must get the target worked out again.
  StillFrame(mesh.Get(), back + 2);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 0, 0}), Gpu()) << "back in the batch";
  EXPECT_TRUE(mesh->GetHideStates().empty());
}

TEST_F(BatchVisibilityTest, AMeshWithoutStyleRecordHidesEveryBuilding) {
  TwoRoofs();
  // No ApplyStyle call is made, so the targets are false although no model has its hidden flag
  // set.
  auto mesh = Make(maco::kBuildingMeshRoofs, false);
  Frame(mesh.Get(), 1000);
  EXPECT_FALSE(mesh->GetModels()[0]->target_visible);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0}), Gpu());
}

TEST_F(BatchVisibilityTest, DetailFlagOffKeepsOnlyRoofsAndEdgeLines) {
  struct Case {
    int32_t kind;
    std::vector<batch_mesh_test::PrimitiveSpec> primitives;
    std::vector<uint32_t> with_detail;
    std::vector<uint32_t> without_detail;
  } cases[] = {
      // Roofs (1), plain walls (2), trims (3): only the roof stays.
      {maco::kBuildingMeshRoofs,
       {Fan(1, 3), Fan(2, 3), Fan(3, 3)},
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       {0, 1, 2, 0, 0, 0, 0, 0, 0}},
      // Textured walls (0) vanish entirely.
      {maco::kBuildingMeshWalls, {Fan(0, 3)}, {0, 1, 2}, {0, 0, 0}},
      // Edge lines (4) stay.
      {maco::kBuildingMeshEdges, {Lines(4, 3)}, {0, 1, 1, 2}, {0, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    // Make puts every record of the fixture into the mesh, so the last case's record must go
    // first.
    records_.clear();
    records_.push_back(MakeRecord(0, c.primitives, {}, 1));
    scene_.SetDetailFlag(true);
    auto mesh = Make(c.kind);
    Frame(mesh.Get(), 1000);
    EXPECT_EQ(c.with_detail, Gpu()) << c.kind;
    scene_.SetDetailFlag(false);
    // Counted before the flag's change reaches the mesh, so the two frames that follow may add one
    // write in total. The edge mesh counts one as well, although its indexes come out the same.
    const int writes = gpu_->writes;
    Frame(mesh.Get(), 1016);
    EXPECT_EQ(c.without_detail, Gpu()) << c.kind;
    Frame(mesh.Get(), 1032);
    EXPECT_EQ(writes + 1, gpu_->writes) << "an unchanged flag costs no rewrite";
    scene_.SetDetailFlag(true);
    Frame(mesh.Get(), 1048);
    EXPECT_EQ(c.with_detail, Gpu()) << c.kind;
  }
}

// Writing the value already held leaves the state unchanged, so a caller may set the flag each
// frame without causing rework.
TEST(BuildingSceneStateTest, ADifferentDetailFlagRaisesTheChangeFlag) {
  maco::BuildingSceneState state;
  EXPECT_FALSE(state.GetDetailFlag());
  state.SetDetailFlag(false);
  EXPECT_FALSE(state.IsDirty());
  state.SetDetailFlag(true);
  EXPECT_TRUE(state.GetDetailFlag());
  EXPECT_TRUE(state.IsDirty());
  state.ClearChangeFlags();
  EXPECT_FALSE(state.IsDirty());
}

}  // namespace
