// Traffic colours over the fixture city's main roads: the city's traffic
// tile goes through the road source's traffic grid and parser, its traffic
// lines are meshed, staged and uploaded with their band texture, and every
// line lays its mesh out through the traffic renderer; a render pipeline
// frame draws the items under Mesa and the image is compared with a
// reference.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "gtest/gtest.h"
#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/road/tests/one_line_style.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "map_base/roads/road/tests/square_road_key.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_tile_parser.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "techniques/renderer_technique_library.h"

namespace maco {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr uint64_t kRenderCitySeed = 1;
constexpr int32_t kRenderImageSize = 128;
constexpr int kRenderChannelTolerance = 8;
constexpr double kRenderMaxDifferingShare = 0.005;
// The style width of a traffic line (world units) and the line scale that
// makes it about this many pixels wide.
constexpr float kRenderStyleWidth = 2.0f;
constexpr float kRenderLinePixels = 4.0f;
// A traffic key's tile is taken as square when its sides differ by less
// than this share.
constexpr double kRenderSquareTolerance = 0.001;
constexpr double kRenderShapeTolerance = 0.01;

LayoutStyleRecord TrafficRenderRecord() {
  LayoutStyleRecord record;
  record.style_kind = kStyleKindLine;
  record.width = kRenderStyleWidth;
  record.second_width = kRenderStyleWidth;
  return record;
}

class TrafficItemCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit TrafficItemCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    if (renderer == nullptr) return false;
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

class TrafficTileRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kRenderImageSize, &rs_)); }
  void TearDown() override {
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
};

TEST_F(TrafficTileRenderTest, FixtureCityTrafficOnTheMainRoads) {
  constexpr float kFieldOfView = 3.14159265f / 4.0f;
  constexpr float kNearPlane = 1.0f;
  constexpr float kViewMargin = 1.1f;

  // The data path: the city's level-14 traffic tile with its road tile.
  roadtest::RoadView view;
  InstallTrafficTiles();
  auto styles = MakeSmart<testing_support::OneLineStyle>(TrafficRenderRecord());
  ASSERT_TRUE(vitrel::ServiceTable(view.Framework()).Add(kRoadLineStyleLookupService, styles.Get()));
  const bmd::FixtureCity city(kRenderCitySeed);
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  vitrel::SmartPtr<GridBase> grid = view.source->CreateGrid(static_cast<uint32_t>(kRoadTrafficDataType));
  ASSERT_NE(grid, nullptr);
  // A traffic key whose tile is square in world units, as the fixture's
  // world-grid tile is.
  const uint64_t key =
      roadtest::SquareRoadKey(id.level, static_cast<int32_t>(id.column), static_cast<uint32_t>(kRoadTrafficDataType));
  ASSERT_NEAR(roadtest::TileAspect(key), 1.0, kRenderSquareTolerance);
  grid->SetGuid(key);
  grid->Touch();
  auto* resource = dynamic_cast<TMCGridResource*>(dynamic_cast<TMCGrid*>(grid.Get())->GetCurrentResource());
  ASSERT_NE(resource, nullptr);
  std::string message;
  ASSERT_TRUE(city.MakeTrafficTile(id, &message));
  bmd::TileBlob road;
  ASSERT_TRUE(city.MakeRoadBlob(id, &road));
  auto record = MakeSmart<TMCGridData>(kRoadTrafficDataType);
  record->SetData(reinterpret_cast<const uint8_t*>(message.data()), static_cast<int32_t>(message.size()));
  ASSERT_TRUE(record->OnDataSet());
  record->SetExtraData(reinterpret_cast<const uint8_t*>(road.main.data()), static_cast<int32_t>(road.main.size()));
  vitrel::SmartPtr<vitrel::Parser> parser = view.source->CreateParser(static_cast<uint32_t>(kRoadTrafficDataType));
  ASSERT_NE(parser, nullptr);
  vitrel::ParserParameter param;
  param.framework = view.Framework();
  param.resource = resource;
  param.data = record.Get();
  parser->Parse(&param);
  ASSERT_FALSE(resource->IsEmpty());
  // Expansion: the buffers staged; render thread: uploaded with the band
  // texture.
  ExpansionParameter expansion;
  expansion.render_system = rs_.Get();
  ASSERT_EQ(resource->FinishExpansion(&expansion), 1);
  // The bounds of the staged centre points (tile-relative world units).
  float lo[2] = {1e30f, 1e30f};
  float hi[2] = {-1e30f, -1e30f};
  const std::vector<uint8_t>& staged = resource->GetStagingVertices();
  uint32_t staged_vertices = 0;
  resource->CountVertices(&staged_vertices, nullptr);
  for (uint32_t i = 0; i < staged_vertices; ++i) {
    float p[2];
    memcpy(p, &staged[static_cast<size_t>(i) * kTrafficVertexBytes], sizeof p);
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  // The city's main roads cross the whole tile both ways: the staged lines
  // span as far down as across.
  ASSERT_GT(hi[0], lo[0]);
  EXPECT_NEAR((hi[1] - lo[1]) / (hi[0] - lo[0]), 1.0, kRenderShapeTolerance) << "height over width of the main roads";
  ASSERT_TRUE(resource->Create(nullptr));
  ASSERT_NE(resource->GetBandTexture(), nullptr);
  vitrel::ServiceTable(view.Framework()).Remove(kRoadLineStyleLookupService);

  const float span = std::max(std::max(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
  const float units_per_pixel = kViewMargin * span / kRenderImageSize;
  const float line_scale = kRenderLinePixels * units_per_pixel / kRenderStyleWidth;

  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupFloat(kFloatParamLineScale, line_scale);
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
  framework.SetRenderSystem(rs_.Get());
  {
    const float distance = kViewMargin * span / 2 / tanf(kFieldOfView / 2);
    const float cx = (lo[0] + hi[0]) / 2;
    const float cy = (lo[1] + hi[1]) / 2;
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(kRenderImageSize);
    camera->SetPerspective(kFieldOfView, 1.0f, kNearPlane, distance * 2 + kNearPlane);
    camera->LookAt(vitrel::Vector3f{cx, cy, -distance}, vitrel::Vector3f{cx, cy, 0}, vitrel::Vector3f{0, 1, 0});

    // The traffic parameter block of the frame: the camera's projection,
    // bands as wide as their road.
    SmartPtr<EffectParamBufferBase> buffer = SmartPtr<EffectParamBufferBase>::Adopt(CreateTrafficParamBuffer());
    ASSERT_NE(buffer, nullptr);
    veld::RenderEffectParamBlock* block = buffer->WriteBlock();
    camera->UpdateMatrices();
    block->mvp = camera->GetViewProjMatrix();
    block->width_scale = 1.0f;
    block->second_scale = 0.0f;
    buffer->Publish();
    buffer->Acquire();

    TrafficItemCommitter committer(&framework);
    EffectLayoutFields fields;
    fields.committer = &committer;
    fields.framework = &framework;
    fields.render_system = rs_.Get();
    fields.param_buffer = buffer.Get();
    size_t queued = 0;
    for (int32_t category : kTrafficBuildOrder) {
      for (const auto& line : *resource->GetCategoryList(category)) queued += line->LayoutFields(fields, resource);
    }
    ASSERT_GT(queued, 0u);
    ASSERT_EQ(committer.items.size(), queued);

    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework, rs_.Get());
    const std::vector<uint8_t> pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &committer.items);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kRenderImageSize) * kRenderImageSize * 4);

    // The bands of the fixture's states show in their colours.
    uint64_t coloured[kTrafficBandCount] = {0, 0, 0, 0, 0, 0};
    for (size_t at = 0; at < pixels.size(); at += 4) {
      for (int32_t band = 0; band < kTrafficBandCount; ++band) {
        const uint32_t argb = kTrafficBandColors[band];
        const int rgb[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                            static_cast<int>(argb & 0xFF)};
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && abs(static_cast<int>(pixels[at + c]) - rgb[c]) <= 2;
        coloured[band] += same ? 1 : 0;
      }
    }
    uint64_t drawn = 0;
    for (int32_t band = 1; band <= 4; ++band) drawn += coloured[band];
    EXPECT_GT(drawn, 200u);
    // Free, slow and congested stretches all occur on the city's roads.
    EXPECT_GT(coloured[1], 10u) << "free";
    EXPECT_GT(coloured[2], 10u) << "slow";
    EXPECT_GT(coloured[3], 10u) << "congested";

    const std::vector<uint8_t> image = gl_image_test::TopRowFirst(pixels, kRenderImageSize);
    gl_image_test::ExpectMatchesReference(image, kRenderImageSize,
                                          std::string(TRAFFIC_TEST_DATA_DIR) + "/traffic_tile_main_roads.png",
                                          kRenderChannelTolerance, kRenderMaxDifferingShare,
                                          std::string(TRAFFIC_TEST_OUTPUT_DIR) + "/traffic_tile_main_roads_diff.png");
  }
  framework.SetRenderSystem(nullptr);
  framework.Uninit();
}

}  // namespace
}  // namespace maco
