// The indoor area effects: one plain area item per drawable batch, the
// unlit and lit orders, the fill colour at the style-change progress with
// the tile's alpha scale, the token flags and readiness.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "map_base/areas/effect/area_render_style.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/indoor/meshes/indoor_effect_constants.h"
#include "map_base/indoor/meshes/indoor_line_area_effects.h"
#include "map_base/indoor/tests/indoor_effect_test_support.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/system/render_geometry.h"

namespace {

using vitrel::SmartPtr;

// Render data whose readiness the test sets.
class AreaTestRenderData : public maco::EffectRenderData {
 public:
  // Replaces the real readiness test, so a test can switch the data between ready and not ready
  // without building any layout.
  bool IsLayoutReady() const override { return ready; }
  bool ready = true;
};

// Sets up two drawable batches, one empty batch, a style and a tile record, and links them through
// raw pointers in the record and the layout fields. The fixture members own what those pointers
// refer to, so they stay valid for the whole test.
class IndoorAreaEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    // A progress of 0.5 puts the fill colour midway between the previous and the current one, so a
    // result that ignored either colour would show.
    framework_.GetStateMachine()->SetupFloat(maco::kIndoorFloatParamProgress, 0.5f);
    committer_ = std::make_unique<indoor_effect_test::KeepingCommitter>(&framework_);
    set_ = std::make_unique<maco::RenderBatchSet>(&rs_, 1);
    ASSERT_TRUE(set_->BuildVertexBuffers({1024, vitrel::kBufferUsageGpuStatic, 1}, true));
    ASSERT_TRUE(set_->BuildIndexBuffers({1024, vitrel::kBufferUsageGpuStatic, 2, 1}, true));
    style_ = vitrel::MakeSmart<maco::AreaRenderStyle>();
    // The 5 is expected in the token order from bit 24 up, and the 60 in the upper 32 bits with
    // 100000 added.
    style_->SetSortKey(5, 60);
    style_->MutableFillColor().previous = {0.0f, 0.0f, 1.0f, 1.0f};
    style_->MutableFillColor().current = {1.0f, 0.0f, 0.0f, 0.6f};
    // Two batches of six elements, starting at 0 and at 6, give two items to expect.
    for (uint32_t first : {0u, 6u}) {
      auto batch = vitrel::MakeSmart<maco::RenderBatch>();
      batch->vertex_stride = 12;
      batch->ranges = {{vitrel::kPrimitiveTriangles, first, 6}};
      data_.batches.push_back(batch);
    }
    // A batch with nothing to draw gets no item.
    auto empty = vitrel::MakeSmart<maco::RenderBatch>();
    empty->ranges = {{vitrel::kPrimitiveTriangles, 0, 0}};
    data_.batches.push_back(empty);
    data_.box[3] = data_.box[4] = 10.0;
    record_.render_style = style_.Get();
    record_.buffer_set = set_.get();
    record_.grid_key = (6ull << 58) | 1;
    record_.indoor.alpha_scale = 0.5f;
    record_.indoor.floor_code = 0x1D;
    record_.indoor.area_code = 0x42;
    record_.layout_flags = 6;
    fields_.framework = &framework_;
    fields_.render_system = &rs_;
    fields_.committer = committer_.get();
    fields_.record = &record_;
  }
  void TearDown() override {
    // The committer was given the framework's address, so it goes before the framework is shut
    // down.
    committer_.reset();
    framework_.Uninit();
  }

  // Members are destroyed in reverse order, so the framework and the render system outlive the
  // batch set that was built on the render system.
  vitrel::Framework framework_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  std::unique_ptr<indoor_effect_test::KeepingCommitter> committer_;
  std::unique_ptr<maco::RenderBatchSet> set_;
  SmartPtr<maco::AreaRenderStyle> style_;
  AreaTestRenderData data_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
};

TEST_F(IndoorAreaEffectTest, UnlitAndLitClassesDrawThePlainLayoutWithTheirOrders) {
  struct AreaCase {
    bool lit;
    int32_t order;
    const std::type_info* renderer;
  };
  // The lit class differs in its renderer type and in an order one higher; the remaining
  // expectations are the same for both.
  const AreaCase cases[] = {{false, 107001, &typeid(maco::LowColorRenderer)},
                            {true, 107002, &typeid(maco::LitColorRenderer)}};
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "lit " << c.lit);
    // The committer keeps items across cases, so without this the second case would count four.
    committer_->items.clear();
    SmartPtr<maco::IndoorAreaRenderEffectGeneral> effect =
        c.lit ? SmartPtr<maco::IndoorAreaRenderEffectGeneral>(
                    vitrel::MakeSmart<maco::IndoorAreaLightRenderEffectGeneral>())
              : vitrel::MakeSmart<maco::IndoorAreaRenderEffectGeneral>();
    effect->SetRenderData(&data_);
    effect->IndoorLayoutFields(&fields_);
    ASSERT_EQ(committer_->items.size(), 2u);
    for (const auto& item : committer_->items) {
      const auto& renderer = *item;
      // Compares the dynamic type exactly, so a renderer derived from the expected class would
      // fail too.
      EXPECT_EQ(typeid(renderer), *c.renderer);
      const vitrel::CommandToken& token = item->GetCommandToken();
      // For the unlit case the low word is 5 x 16777216 + 107001 = 83993081.
      EXPECT_EQ(token.order & 0xFFFFFFFF, (5u << 24) + static_cast<uint32_t>(c.order));
      EXPECT_EQ(token.order >> 32, 60 + 100000);
      // ((floor code << 2) & 0x3f) | layout flags & 3 | area code << 16.
      EXPECT_EQ(token.flags, ((0x1D << 2) & 0x3F) | 2 | (0x42 << 16));
      auto* state = dynamic_cast<maco::AreaColorMaterial*>(
          static_cast<maco::EffectRenderer*>(item.Get())->GetOrCreateRenderState());
      // A state of another material type makes the cast null, and the test stops here before
      // reading its colour.
      ASSERT_NE(state, nullptr);
      // Halfway from blue to red; alpha 0.8 x the tile's 0.5.
      EXPECT_NEAR(state->color[0], 0.5f, 1e-6);
      EXPECT_NEAR(state->color[2], 0.5f, 1e-6);
      // The style's alpha runs from 1.0 to 0.6, so halfway is 0.8 before the tile's scale.
      EXPECT_NEAR(state->color[3], 0.4f, 1e-6);
      // Depth test and write on, less-or-equal.
      const vitrel::DepthStencilDesc& depth = item->GetStateDescr().GetDepthStencilDesc();
      EXPECT_EQ(depth.depth_test, 1u);
      EXPECT_EQ(depth.depth_write, 1u);
      EXPECT_EQ(depth.depth_compare, 2u);
    }
  }
}

TEST_F(IndoorAreaEffectTest, NothingWhenTheRenderDataIsNotReadyOrTheStyleIsNoAreaStyle) {
  auto effect = vitrel::MakeSmart<maco::IndoorAreaRenderEffectGeneral>();
  effect->SetRenderData(&data_);
  // Three causes are tried in turn: data not ready, a style of another type, and no render data.
  // The previous cause is undone before the next check, so an empty result can be put down to one
  // cause alone.
  data_.ready = false;
  effect->IndoorLayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
  data_.ready = true;
  auto other = vitrel::MakeSmart<maco::IndoorBuildingRenderStyle>();
  record_.render_style = other.Get();
  effect->IndoorLayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
  effect->SetRenderData(nullptr);
  record_.render_style = style_.Get();
  effect->IndoorLayoutFields(&fields_);
  EXPECT_TRUE(committer_->items.empty());
}

}  // namespace
