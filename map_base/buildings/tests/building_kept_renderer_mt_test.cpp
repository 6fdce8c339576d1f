// The lit building effect keeps each draw's renderer for later layouts: a
// render thread draws a frame's renderers (reading and writing their state
// as a draw does) while the logic thread lays out the next frames, and a
// renderer is laid out again only once the render thread has let it go.
// Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_render_effects.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/system/render_geometry.h"

namespace {

using vitrel::SmartPtr;

// Frames handed from the logic thread to the render thread, at most two
// ahead (the frame hand-off of a view).
class FrameHandoff {
 public:
  void Put(std::vector<SmartPtr<vitrel::Renderer>> frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return frames_.size() < kAhead; });
    frames_.push_back(std::move(frame));
    ready_.notify_one();
  }
  // False once the logic thread is done and every frame was taken.
  bool Take(std::vector<SmartPtr<vitrel::Renderer>>* frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !frames_.empty() || done_; });
    if (frames_.empty()) return false;
    *frame = std::move(frames_.front());
    frames_.pop_front();
    room_.notify_one();
    return true;
  }
  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    ready_.notify_one();
  }

 private:
  static constexpr size_t kAhead = 2;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<SmartPtr<vitrel::Renderer>>> frames_;
  bool done_ = false;
};

class FrameCommitter : public vitrel::RenderObjectCommiter {
 public:
  FrameCommitter() : vitrel::RenderObjectCommiter(static_cast<vitrel::Framework*>(nullptr)) {}
  bool Commit(vitrel::Renderer* renderer) override {
    frame.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> frame;
};

TEST(BuildingKeptRendererMtTest, ARendererIsLaidOutAgainOnlyOnceTheRenderThreadLetItGo) {
  batch_mesh_test::KeptBufferRenderSystem rs;
  std::vector<SmartPtr<maco::BuildingTileRecord>> records = {
      batch_mesh_test::MakeRecord(0, {batch_mesh_test::Fan(0, 4)}, {}, 1.0f)};
  auto mesh = vitrel::MakeSmart<maco::BuildingTileBatchMesh>();
  mesh->SetRenderBatch(vitrel::MakeSmart<maco::RenderBatch>().Get());
  mesh->SetKind(maco::kBuildingMeshWalls);
  maco::BuildingPartSet primary;
  maco::BuildingPartSet secondary;
  maco::BuildingTileBatchMesh::PartSetsOfKind(maco::kBuildingMeshWalls, &primary, &secondary);
  mesh->SetPartSets(&primary, &secondary);
  std::vector<maco::BuildingTileRecord*> group;
  for (auto& record : records) group.push_back(record.Get());
  mesh->FillFromRecords(nullptr, group);
  ASSERT_TRUE(mesh->ParserBatch());
  maco::RenderBatchSet set(&rs, 1);
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  mesh->AddMemoryUsage(&vertex_bytes, &index_bytes);
  ASSERT_TRUE(set.BuildVertexBuffers({vertex_bytes, vitrel::kBufferUsageGpuStatic, 1}, true));
  ASSERT_TRUE(set.BuildIndexBuffers({index_bytes, vitrel::kBufferUsageGpuStatic, 4, 1}, true));
  maco::BuildingCreateParam create;
  create.buffer_set = &set;
  create.immediate = true;
  mesh->CreateGeometry(create);

  SmartPtr<maco::BuildingRenderStyle> style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  for (maco::RgbaColor& color : style->colors) color = {0.5f, 0.5f, 0.5f, 1.0f};
  maco::BuildingBatchEntry entry;
  entry.mesh = mesh;
  maco::TileBatchRecord record;
  record.render_style = style.Get();
  record.buffer_set = &set;
  FrameCommitter committer;
  maco::EffectLayoutFields fields;
  fields.render_system = &rs;
  fields.committer = &committer;
  fields.record = &record;
  fields.current_item = &entry;
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();

  FrameHandoff handoff;
  std::thread render([&handoff] {
    std::vector<SmartPtr<vitrel::Renderer>> frame;
    while (handoff.Take(&frame)) {
      for (const SmartPtr<vitrel::Renderer>& held : frame) {
        auto* renderer = static_cast<maco::LitBatchRenderer*>(held.Get());
        // What a draw reads and writes: the range, the state the light
        // block refreshes, the pass in the key, the culling.
        const maco::DrawRange* range = renderer->SelectRange(renderer->GetSelectionWord());
        maco::LitBatchRendererState* state = renderer->GetBatchState();
        state->world_matrix[12] = range != nullptr ? static_cast<float>(range->count) : -1.0f;
        state->far_fade_anchor[0] += 1.0f;
        renderer->GetStateDescr().SetTechniqueId(renderer->GetStateDescr().GetTechniqueId() | 1u);
        renderer->PipelineState().culled = 1;
      }
      frame.clear();
    }
  });
  constexpr int kFrames = 2000;
  std::vector<const vitrel::Renderer*> made;
  for (int i = 0; i < kFrames; ++i) {
    style->opacity = (i % 2) == 0 ? 1.0f : 0.5f;
    effect->LayoutFields(&fields);
    ASSERT_EQ(committer.frame.size(), 1u);
    const vitrel::Renderer* renderer = committer.frame[0].Get();
    EXPECT_FLOAT_EQ(static_cast<maco::LitBatchRenderer*>(committer.frame[0].Get())->GetBatchState()->alpha_ratio,
                    style->opacity);
    if (std::find(made.begin(), made.end(), renderer) == made.end()) made.push_back(renderer);
    handoff.Put(std::move(committer.frame));
    committer.frame.clear();
  }
  handoff.Done();
  render.join();
  // A few renderers served every frame.
  EXPECT_LE(made.size(), static_cast<size_t>(maco::BuildingBatchEntry::kKeptRenderers));
}

}  // namespace
