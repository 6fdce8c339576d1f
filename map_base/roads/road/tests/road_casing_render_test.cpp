// Road casing under fill on a headless Mesa context: two crossing roads of a
// ready road grid resource are laid out by the "normal" road node, whose
// passes ask each batch's layout rule for its casing (pass 2) and then its
// fill (pass 4). A test rule turns each pass into a one-colour band; the
// image must show both fills over both casings at the crossing. The reference
// image is checked in (channel tolerance 8, at most 0.2% of the pixels may
// differ); on a mismatch a diff image is written to the build tree.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "gtest/gtest.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/mesh/tests/batch_draw_support.h"
#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/tests/road_layout_test_support.h"

namespace road_test {
vitrel::SmartPtr<vitrel::GraphicsResource> MakeReadyRoadResource(
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches,
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevel_batches);
vitrel::SmartPtr<vitrel::GraphicsResource> MakeKeyedReadyRoadResource(
    uint64_t key, std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches,
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevel_batches);
}  // namespace road_test

namespace {

using maco::batch_test::BatchDrawTest;
using maco::batch_test::GeometryRenderer;
using maco::batch_test::QuadMesh;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int32_t kImageSize = 64;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.002;
constexpr int32_t kTraceId = 100301;
// Half widths of the bands in clip units: casing and fill.
constexpr float kCasingHalf = 0.30f;
constexpr float kFillHalf = 0.15f;

const vitrel::Vector4f kCasingColor{0.25f, 0.25f, 0.25f, 1.0f};
const vitrel::Vector4f kFillA{1.0f, 0.85f, 0.2f, 1.0f};
const vitrel::Vector4f kFillB{1.0f, 1.0f, 1.0f, 1.0f};

// A horizontal (or vertical) band across the view.
QuadMesh Band(float half, bool vertical) {
  QuadMesh quad = vertical ? QuadMesh{{-half, -1, 0, half, -1, 0, half, 1, 0, -half, 1, 0}, {0, 1, 2, 0, 2, 3}}
                           : QuadMesh{{-1, -half, 0, 1, -half, 0, 1, half, 0, -1, half, 0}, {0, 1, 2, 0, 2, 3}};
  return quad;
}

// The layout rule of one road's batch: pass 2 queues the casing, pass 4 the
// fill, into the draw list.
class BandRule : public maco::LayoutRule {
 public:
  BandRule(GeometryRenderer* casing, GeometryRenderer* fill, std::vector<GeometryRenderer*>* out)
      : casing_(casing), fill_(fill), out_(out) {}
  vitrel::RendererQueue* Apply(maco::MapLayoutParameter* parameter) override {
    if (parameter->pass == maco::kRoadPassCasing) out_->push_back(casing_);
    if (parameter->pass == maco::kRoadPassFill) out_->push_back(fill_);
    return nullptr;
  }
  void BuildRenderItems(maco::MapLayoutParameter*) override {}
  bool UpdateStyleData(maco::MapStyleParameter&) override { return true; }

 private:
  GeometryRenderer* casing_;
  GeometryRenderer* fill_;
  std::vector<GeometryRenderer*>* out_;
};

class FakeReadyGrid : public maco::GridBase {
 public:
  explicit FakeReadyGrid(vitrel::GraphicsResource* resource) : maco::GridBase(nullptr), resource_(resource) {}
  vitrel::GraphicsResource* GetCompleteResource() const override { return resource_.Get(); }

 private:
  SmartPtr<vitrel::GraphicsResource> resource_;
};

class RoadCasingRenderTest : public BatchDrawTest {
 protected:
  void SetUp() override {
    surface_ = kImageSize;
    ASSERT_NO_FATAL_FAILURE(OpenContext(false));
  }
};

TEST_F(RoadCasingRenderTest, CasingsOfBothRoadsLieUnderBothFills) {
  QuadMesh meshes[4] = {Band(kCasingHalf, false), Band(kFillHalf, false), Band(kCasingHalf, true),
                        Band(kFillHalf, true)};
  SmartPtr<GeometryRenderer> renderers[4] = {MakeRenderer(kCasingColor), MakeRenderer(kFillA),
                                             MakeRenderer(kCasingColor), MakeRenderer(kFillB)};
  maco::RenderBatchSet set(rs_.Get(), kTraceId);
  vitrel::VertexBufferDesc vertices;
  vertices.size = 4 * sizeof meshes[0].xyz;
  vitrel::IndexBufferDesc indexes;
  indexes.size = 4 * sizeof meshes[0].indexes;
  ASSERT_TRUE(set.BuildVertexBuffers(vertices, true));
  ASSERT_TRUE(set.BuildIndexBuffers(indexes, true));
  for (int i = 0; i < 4; ++i) {
    maco::BatchDescription mesh = maco::batch_test::Describe(meshes[i]);
    ASSERT_TRUE(maco::BatchGeometryBuilder::AddBatch(renderers[i]->Geometry(), &set, &mesh, 3, true, false));
  }

  // Two roads of classes 3 and 1; road A sorts before road B.
  std::vector<GeometryRenderer*> drawn;
  auto road = [&](int first, uint16_t sort_value) {
    auto batch = std::make_unique<maco::LineBatchLayoutNode>(0.0, 0.0);
    batch->SetSortValue(sort_value);
    SmartPtr<maco::BatchRenderState> state = MakeSmart<maco::BatchRenderState>();
    state->SetLayoutRule(MakeSmart<BandRule>(renderers[first].Get(), renderers[first + 1].Get(), &drawn).Get());
    batch->SetRenderState(state.Get());
    return batch;
  };
  std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches;
  batches.emplace_back(road(2, 20), 1);
  batches.emplace_back(road(0, 10), 3);
  SmartPtr<vitrel::GraphicsResource> resource = road_test::MakeReadyRoadResource(std::move(batches), {});
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<FakeReadyGrid>(resource.Get()).Get());

  SmartPtr<maco::RoadNormalLayoutNode> node = MakeSmart<maco::RoadNormalLayoutNode>(&framework_);
  node->Submit(group.Get(), maco::kRoadLayerNormal, 0, 0, 0, nullptr);
  vitrel::LayoutParameter lp(&framework_);
  node->DoLayout(&lp);
  ASSERT_EQ(4u, drawn.size());

  const vitrel::ReadPixelResult r = Draw(drawn);
  ASSERT_TRUE(r.ok);
  // The crossing takes the fill of the road drawn last; the casing shows
  // beside the fills, never across them.
  const uint8_t white[4] = {255, 255, 255, 255};
  const uint8_t grey[4] = {64, 64, 64, 255};
  const uint8_t black[4] = {0, 0, 0, 255};
  const uint8_t yellow[4] = {255, 217, 51, 255};
  const int32_t mid = kImageSize / 2;
  EXPECT_TRUE(PixelIs(r, mid, mid, white));
  EXPECT_TRUE(PixelIs(r, mid, mid + kImageSize / 8, white));         // fill B over casing A
  EXPECT_TRUE(PixelIs(r, mid + kImageSize / 8, mid, yellow));        // fill A over casing B
  EXPECT_TRUE(PixelIs(r, mid + kImageSize / 4 + 2, mid + 7, grey));  // casing A beside fill A
  EXPECT_TRUE(PixelIs(r, 2, 2, black));

  // Read-back rows run from the bottom; the image from the top.
  std::vector<uint8_t> image(static_cast<size_t>(kImageSize) * kImageSize * 4);
  for (int32_t y = 0; y < kImageSize; ++y) {
    memcpy(image.data() + static_cast<size_t>(kImageSize - 1 - y) * kImageSize * 4,
           r.pixels.data() + static_cast<size_t>(y) * r.stride, static_cast<size_t>(kImageSize) * 4);
  }
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kImageSize, kImageSize, std::string(ROAD_TEST_DATA_DIR) + "/road_casing_under_fill.png", kChannelTolerance,
      kMaxDifferingShare, std::string(ROAD_TEST_OUTPUT_DIR) + "/road_casing_under_fill_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

// Two tiles whose roads of one order value cross: the frame drawn with the
// tiles in one group order is byte for byte the frame drawn with them in the
// other, as when the tiles arrive in the other order in another run.
TEST_F(RoadCasingRenderTest, CrossingRoadsOfTwoTilesDrawTheSameFrameWhateverTheTileOrder) {
  QuadMesh meshes[4] = {Band(kCasingHalf, false), Band(kFillHalf, false), Band(kCasingHalf, true),
                        Band(kFillHalf, true)};
  SmartPtr<GeometryRenderer> renderers[4] = {MakeRenderer(kCasingColor), MakeRenderer(kFillA),
                                             MakeRenderer(kCasingColor), MakeRenderer(kFillB)};
  maco::RenderBatchSet set(rs_.Get(), kTraceId);
  vitrel::VertexBufferDesc vertices;
  vertices.size = 4 * sizeof meshes[0].xyz;
  vitrel::IndexBufferDesc indexes;
  indexes.size = 4 * sizeof meshes[0].indexes;
  ASSERT_TRUE(set.BuildVertexBuffers(vertices, true));
  ASSERT_TRUE(set.BuildIndexBuffers(indexes, true));
  for (int i = 0; i < 4; ++i) {
    maco::BatchDescription mesh = maco::batch_test::Describe(meshes[i]);
    ASSERT_TRUE(maco::BatchGeometryBuilder::AddBatch(renderers[i]->Geometry(), &set, &mesh, 3, true, false));
  }

  // The horizontal road lies in one tile, the vertical one in the next; both
  // roads are of one class and one order value.
  std::vector<GeometryRenderer*> drawn;
  auto tile = [&](uint64_t key, int first) {
    auto batch = std::make_unique<maco::LineBatchLayoutNode>(0.0, 0.0);
    batch->SetSortValue(10);
    SmartPtr<maco::BatchRenderState> state = MakeSmart<maco::BatchRenderState>();
    state->SetLayoutRule(MakeSmart<BandRule>(renderers[first].Get(), renderers[first + 1].Get(), &drawn).Get());
    batch->SetRenderState(state.Get());
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches;
    batches.emplace_back(std::move(batch), 1);
    return road_test::MakeKeyedReadyRoadResource(key, std::move(batches), {});
  };
  const SmartPtr<vitrel::GraphicsResource> west = tile(0x5001, 0);
  const SmartPtr<vitrel::GraphicsResource> east = tile(0x5002, 2);

  std::vector<uint8_t> frames[2];
  for (int run = 0; run < 2; ++run) {
    SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
    group->Append(MakeSmart<FakeReadyGrid>((run == 0 ? west : east).Get()).Get());
    group->Append(MakeSmart<FakeReadyGrid>((run == 0 ? east : west).Get()).Get());
    SmartPtr<maco::RoadNormalLayoutNode> node = MakeSmart<maco::RoadNormalLayoutNode>(&framework_);
    node->Submit(group.Get(), maco::kRoadLayerNormal, 0, 0, 0, nullptr);
    vitrel::LayoutParameter lp(&framework_);
    drawn.clear();
    node->DoLayout(&lp);
    ASSERT_EQ(4u, drawn.size());
    const vitrel::ReadPixelResult r = Draw(drawn);
    ASSERT_TRUE(r.ok);
    // Either fill may take the crossing; a casing never does.
    const uint8_t grey[4] = {64, 64, 64, 255};
    EXPECT_FALSE(PixelIs(r, kImageSize / 2, kImageSize / 2, grey)) << "run " << run;
    frames[run] = r.pixels;
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  size_t differing = 0;
  for (size_t i = 0; i < frames[0].size(); i += 4) {
    if (memcmp(&frames[0][i], &frames[1][i], 4) != 0) ++differing;
  }
  EXPECT_EQ(differing, 0u) << "pixels that differ between the two tile orders (no tolerance)";
}

}  // namespace
