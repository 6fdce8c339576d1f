// The batch renderers: range selection, the refresh from the light block
// and the window-wall renderer's normal matrix.
#include "map_base/buildings/batch/batch_renderers.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_base/areas/effect/light_param_block.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_system_stub.h"

namespace {

using maco::DrawRange;
using vitrel::Matrix4x4f;

constexpr int32_t kTriangles = vitrel::kPrimitiveTriangles;
constexpr int32_t kLines = vitrel::kPrimitiveLines;

// Two lists: list 0 with three ranges (first 0, 10, 20), list 1 with two
// (first 100, 110); every range holds 6 indexes.
std::vector<std::vector<DrawRange>> RangesTestLists() {
  // The first indexes all differ, so a test can tell from `first` alone which list and which range
  // were picked.
  return {{{kTriangles, 0, 6}, {kTriangles, 10, 6}, {kTriangles, 20, 6}}, {{kTriangles, 100, 6}, {kTriangles, 110, 6}}};
}

class BatchRendererTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with a render
  // system that failed to initialize.
  void SetUp() override { ASSERT_TRUE(rs_.Initialize(nullptr, 0)); }

  // IsReady writes the range it selected into draw part 0 of the render geometry; the tests read
  // it back here.
  const vitrel::DrawPart& Part0(vitrel::Renderer* renderer) {
    return renderer->GetRenderCommand()->GetOrCreateRenderGeometry()->Part(0);
  }

  vitrel::testing_support::BareRenderSystem rs_;
};

// Bits 3 and 4 pick the list and bits 6 and 7 the range, and both choices are capped at what
// exists. Word 0x88 asks for list 1 and range 2; that list has two ranges, so the last one, with
// first index 110, is taken.
TEST(BatchSelectionTest, SelectionBitsPickListAndRange) {
  struct Case {
    uint32_t word;
    size_t lists;  // 1: list 0 only
    uint32_t first;
  } cases[] = {
      {0x02, 2, 0},           // bits 2-7 clear: range 0 of list 0
      {0x04, 2, 0},           // bit 2 alone: list 0
      {0x08, 2, 100},         // bit 3: list 1
      {0x10, 2, 100},         // bit 4: list 2, capped at the last list
      {0x10, 1, 0},           // ... which with a single list is list 0
      {0x18, 2, 100},         // bit 3 before bit 4
      {0x40, 2, 10},          // bit 6: range 1
      {0x80, 2, 20},          // bit 7: range 2
      {0x80 | 0x08, 2, 110},  // bit 7 with two ranges: range 1
      {0x20, 2, 0},           // bit 5 alone: range 0
  };
  for (const Case& c : cases) {
    maco::BatchRangeCarrier carrier;
    carrier.RangeLists() = RangesTestLists();
    // Cutting the lists to one makes the same word 0x10 fall back to list 0, whose range 0 starts
    // at 0 instead of 100.
    carrier.RangeLists().resize(c.lists);
    const DrawRange* range = carrier.SelectRange(c.word);
    ASSERT_NE(nullptr, range) << std::hex << c.word;
    EXPECT_EQ(c.first, range->first) << std::hex << c.word;
  }
}

TEST(BatchSelectionTest, NoListOrAnEmptyListHasNoRange) {
  maco::BatchRangeCarrier carrier;
  EXPECT_EQ(nullptr, carrier.SelectRange(0));
  // The second list exists but is empty. Word 0 reads list 0 and finds its range, while bit 3
  // selects list 1 and must give null rather than fall back to list 0.
  carrier.RangeLists() = {{{kTriangles, 0, 3}}, {}};
  EXPECT_NE(nullptr, carrier.SelectRange(0));
  EXPECT_EQ(nullptr, carrier.SelectRange(0x08));
}

// The primitive count is the index count divided by 3 for triangles or 2 for lines, rounded down,
// and a result of zero makes the renderer not ready. Two triangle indexes give 0 primitives, nine
// give 3, and two line indexes give 1.
TEST_F(BatchRendererTest, ARangeWithoutWholePrimitivesSkipsThePass) {
  struct Case {
    int32_t primitive;
    uint32_t count;
    bool ready;
    uint32_t primitives;
  } cases[] = {
      {kTriangles, 0, false, 0}, {kTriangles, 2, false, 0}, {kTriangles, 9, true, 3},
      {kLines, 2, true, 1},      {kLines, 0, false, 0},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<maco::BatchRenderer> renderer(new maco::BatchRenderer(), vitrel::AdoptRef());
    ASSERT_TRUE(renderer->Initialize(&rs_));
    // The first index of 30 is unlike any count in the table, so a mix-up of the range's fields
    // would show in the draw part.
    renderer->RangeLists() = {{{c.primitive, 30, c.count}}};
    EXPECT_EQ(c.ready, renderer->IsReady(nullptr)) << c.primitive << " " << c.count;
    if (c.ready) {
      EXPECT_EQ(c.primitive, Part0(renderer.Get()).primitive_type);
      EXPECT_EQ(30u, Part0(renderer.Get()).first_index);
      EXPECT_EQ(c.primitives, Part0(renderer.Get()).primitive_count);
    }
  }
  vitrel::SmartPtr<maco::LitBatchRenderer> empty(new maco::LitBatchRenderer(), vitrel::AdoptRef());
  EXPECT_FALSE(empty->IsReady(nullptr)) << "no range lists";
}

TEST_F(BatchRendererTest, WithoutABufferTheRendererStillDrawsWithTheEffectsValues) {
  vitrel::SmartPtr<maco::LitBatchRenderer> renderer(new maco::LitBatchRenderer(), vitrel::AdoptRef());
  ASSERT_TRUE(renderer->Initialize(&rs_));
  EXPECT_EQ(5u, renderer->GetRenderCommand()->GetOrCreateRenderGeometry()->Streams().Count());
  renderer->RangeLists() = RangesTestLists();
  renderer->SetSelectionWord(0x40);
  // With no parameter buffer set, IsReady has nothing to refresh from. The two values written here
  // stand for what an effect sets directly, and they must still be there after the call.
  maco::LitBatchRendererState* state = renderer->GetBatchState();
  state->world_matrix[12] = 42.0f;
  state->build_scale = 0.25f;
  EXPECT_TRUE(renderer->IsReady(nullptr));
  // Word 0x40 selects range 1 of list 0: first index 10, and 6 indexes make 2 triangles.
  EXPECT_EQ(10u, Part0(renderer.Get()).first_index);
  EXPECT_EQ(2u, Part0(renderer.Get()).primitive_count);
  EXPECT_EQ(42.0f, state->world_matrix[12]);
  EXPECT_EQ(0.25f, state->build_scale);
}

TEST_F(BatchRendererTest, TheReadBlockFeedsMatricesAndLightValues) {
  vitrel::SmartPtr<maco::LightParamBuffer> buffer(new maco::LightParamBuffer(), vitrel::AdoptRef());
  // The order matters: the values go into the write block, Publish hands that block over, and
  // Acquire makes it the one the renderers read. Values written after Publish would not belong to
  // the block checked below.
  maco::LightParamBlock* block = buffer->TypedWriteBlock();
  block->model = Matrix4x4f::Translation(10.0, 20.0, 30.0);
  block->mvp = Matrix4x4f::Translation(1.0, 2.0, 3.0);
  block->model_view = Matrix4x4f::Translation(4.0, 5.0, 6.0);
  block->normal_matrix.m[1] = 0.5f;
  block->switch_3d = 0;
  block->build_scale = 0.3f;
  block->height_2d = 45.0f;
  block->reduce_heights[2] = 77.0f;
  block->reduce_scales[3] = 0.4f;
  block->far_fade_anchor[2] = 1.0f;
  buffer->Publish();
  buffer->Acquire();

  vitrel::SmartPtr<maco::LitBatchRenderer> lit(new maco::LitBatchRenderer(), vitrel::AdoptRef());
  vitrel::SmartPtr<maco::BatchRenderer> unlit(new maco::BatchRenderer(), vitrel::AdoptRef());
  // The two renderers get different height scales while sharing one light block, so the world
  // matrices checked at the end show that each used its own scale.
  lit->GetBatchState()->height_scale_matrix[10] = 2.0f;
  unlit->GetBatchState()->height_scale_matrix[10] = 0.5f;
  const std::pair<maco::EffectRenderer*, maco::BatchRendererState*> items[] = {{lit.Get(), lit->GetBatchState()},
                                                                               {unlit.Get(), unlit->GetBatchState()}};
  lit->RangeLists() = RangesTestLists();
  unlit->RangeLists() = RangesTestLists();
  for (const auto& item : items) {
    item.first->SetParamBuffer(buffer.Get());
    // The refresh happens inside IsReady, so the state is compared with the block only after this
    // call.
    EXPECT_TRUE(item.first->IsReady(nullptr));
    const maco::BatchRendererState* state = item.second;
    // A = height scale x M: the translation keeps, z is scaled.
    EXPECT_EQ(30.0f, state->world_matrix[14]);
    EXPECT_EQ(3.0f, state->mvp_matrix[14]);
    EXPECT_EQ(0.5f, state->normal_matrix[1]);
    EXPECT_EQ(0, state->switch_3d);
    EXPECT_EQ(0.3f, state->build_scale);
    EXPECT_EQ(45.0f, state->height_2d);
    EXPECT_EQ(77.0f, state->reduce_heights[2]);
    EXPECT_EQ(0.4f, state->reduce_scales[3]);
    EXPECT_EQ(1.0f, state->far_fade_anchor[2]);
  }
  // Element 10 is the z scale. The block's model matrix is a pure translation with 1 there, so the
  // product is the renderer's own height scale, 2 or 0.5.
  EXPECT_EQ(2.0f, lit->GetBatchState()->world_matrix[10]);
  EXPECT_EQ(0.5f, unlit->GetBatchState()->world_matrix[10]);
  // The scaled model-view follows the same rule: the z translation of 6 is kept and the z scale
  // becomes 1 x 0.5.
  EXPECT_EQ(6.0f, unlit->GetBatchState()->scaled_model_view[14]);
  EXPECT_EQ(0.5f, unlit->GetBatchState()->scaled_model_view[10]);
}

TEST_F(BatchRendererTest, WindowWallNormalsAndASingularModelView) {
  vitrel::SmartPtr<maco::LightParamBuffer> buffer(new maco::LightParamBuffer(), vitrel::AdoptRef());
  maco::LightParamBlock* block = buffer->TypedWriteBlock();
  block->model_view = Matrix4x4f::Identity();
  // Stretching x by 2 makes the normal matrix differ from the model-view: its x element is the
  // inverse, 1 / 2 = 0.5, while the model-view itself is passed on as 2.
  block->model_view.m[0] = 2.0f;
  buffer->Publish();
  buffer->Acquire();
  vitrel::SmartPtr<maco::WindowWallRenderer> wall(new maco::WindowWallRenderer(), vitrel::AdoptRef());
  ASSERT_TRUE(wall->Initialize(&rs_));
  EXPECT_EQ(4u, wall->GetRenderCommand()->GetOrCreateRenderGeometry()->Streams().Count());
  wall->SetParamBuffer(buffer.Get());
  EXPECT_TRUE(wall->IsReady(nullptr)) << "always ready, without ranges";
  EXPECT_FLOAT_EQ(0.5f, wall->GetWallState()->normal_matrix[0]);
  EXPECT_EQ(2.0f, wall->GetWallState()->model_view[0]);

  // A singular model-view keeps the previous normal matrix, transposed.
  maco::WindowWallRendererState* state = wall->GetWallState();
  // An off-diagonal value is planted because a transpose leaves the diagonal alone. In a 4x4
  // matrix elements 1 and 4 trade places, so the 3 must turn up at 4 and the old 0 at 1.
  state->normal_matrix[1] = 3.0f;
  block = buffer->TypedWriteBlock();
  block->model_view = Matrix4x4f::Identity();
  // A zero y scale makes the determinant zero, so this model-view has no inverse to build a normal
  // matrix from.
  block->model_view.m[5] = 0.0f;
  buffer->Publish();
  buffer->Acquire();
  EXPECT_TRUE(wall->IsReady(nullptr));
  EXPECT_EQ(3.0f, state->normal_matrix[4]);
  EXPECT_EQ(0.0f, state->normal_matrix[1]);
  // The 0.5 comes from the first refresh. An inverse of the new model-view's x scale would have
  // been 1, so this shows that the old matrix was kept.
  EXPECT_FLOAT_EQ(0.5f, state->normal_matrix[0]);
}

}  // namespace
