// Road arrows drawn on a headless Mesa context: two road lines of two
// styles (colour rows 0 and 1) under a map-core camera straight above them,
// one world unit per screen pixel. The manager places the arrows every 320
// pixels along each line, the arrow layout node builds their quads over the
// camera's view and queues one arrow renderer, which draws them with the
// arrow technique over grey road bands. The image is compared with a
// checked-in reference (channel tolerance 8, at most 0.5% of the pixels may
// differ); on a mismatch a diff image is written to the build tree. The
// arrows of a road tile's one-way and two-way roads are drawn the same way
// and read back.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/bmd_encoder.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/effect/map_core_images.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/tile_frame.h"
#include "map_base/roads/arrows/road_arrow_layout.h"
#include "map_base/roads/arrows/road_arrow_manager.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/road/road_parser.h"
#include "map_base/roads/road/road_scene.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/road/tests/one_line_style.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/material_param.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kArrowImageSize = 256;
constexpr int kArrowChannelTolerance = 8;
constexpr double kArrowMaxDifferingShare = 0.005;
constexpr int32_t kArrowTextureSize = 16;
// The road class of the test tile's roads (its class byte).
constexpr uint8_t kArrowTestRoadClass = 3;
constexpr float kArrowRoadHalfWidth = 9.0f;
constexpr int32_t kArrowRenderTraceId = 100305;
// The camera's target (the lines' tile origin) in world units.
constexpr double kArrowOriginX = 5000.0;
constexpr double kArrowOriginY = 7000.0;
constexpr float kArrowFieldOfView = 3.14159265f / 2.0f;

// Two lines in tile units around the origin: a zig-zag of 820 pixels
// (arrows at 320 and 640) and a bend of 460 pixels (an arrow at 320).
const std::vector<float> kArrowZigZag = {-110, -80, 110, -80, 110, 0, -110, 0, -110, 80, 110, 80};
const std::vector<float> kArrowBend = {-120, 112, 120, 112, 120, -110};
const uint32_t kArrowFirstColors[2] = {0xFFF0C020u, 0xFF40A0F0u};
const uint32_t kArrowSecondColors[2] = {0xFF302000u, 0xFF001040u};

// An arrow head pointing along v: alpha inside the triangle, red (the first
// colour) inside its inner part, 0 (the second colour) at its rim.
std::vector<uint8_t> ArrowTexels() {
  std::vector<uint8_t> texels(kArrowTextureSize * kArrowTextureSize * 4, 0);
  for (int32_t y = 0; y < kArrowTextureSize; ++y) {
    for (int32_t x = 0; x < kArrowTextureSize; ++x) {
      const float u = (x + 0.5f) / kArrowTextureSize - 0.5f;
      const float v = (y + 0.5f) / kArrowTextureSize;
      const float half = 0.5f * (1.0f - v);
      uint8_t* t = &texels[(y * kArrowTextureSize + x) * 4];
      if (fabsf(u) < half) {
        t[0] = fabsf(u) < half - 0.15f && v < 0.8f ? 255 : 0;
        t[3] = 255;
      }
    }
  }
  return texels;
}

class RoadArrowRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kArrowImageSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    camera_ = vitrel::MakeSmart<maco::MapCoreCamera>();
    camera_->SetTargetPoint(vitrel::Vector3d(kArrowOriginX, kArrowOriginY, 0.0));
    // Half the view (128 pixels) spans 128 units at this distance.
    const float distance = kArrowImageSize / 2 / tanf(kArrowFieldOfView / 2);
    camera_->SetOrbit(0.0f, 0.0f, 0.0f, distance);
    camera_->ApplyPoseToView();
    camera_->SetPerspective(kArrowFieldOfView, 1.0f, 1.0f, distance * 4);
    camera_->SetViewport(vitrel::CameraViewport{0, 0, kArrowImageSize, kArrowImageSize, 0.0f, 1.0f});
    camera_->SetZoomLevel(17.3f);
    camera_->SetPixelUnit(1.0f);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
  }
  void TearDown() override {
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    framework_.SetRenderSystem(nullptr);
    if (rs_) rs_->Destroy();
    rs_.Reset();
    framework_.Uninit();
  }

  // Grey bands of the lines' segments (x, y pairs around the camera's
  // origin, `half_width` to either side) in one colour renderer over the
  // camera's view-projection.
  SmartPtr<vitrel::MaterialRenderer> Roads(const float* view_projection,
                                           const std::vector<const std::vector<float>*>& lines,
                                           float half_width = kArrowRoadHalfWidth) {
    std::vector<float> xyz;
    std::vector<uint16_t> indexes;
    for (const std::vector<float>* line : lines) {
      for (size_t i = 2; i + 1 < line->size(); i += 2) {
        const float ax = (*line)[i - 2], ay = (*line)[i - 1], bx = (*line)[i], by = (*line)[i + 1];
        const float length = hypotf(bx - ax, by - ay);
        // Each band runs a half width past both ends, so joins are closed.
        const float ux = (bx - ax) / length, uy = (by - ay) / length;
        const float sx = -uy * half_width, sy = ux * half_width;
        const float ex = ux * half_width, ey = uy * half_width;
        const float corners[4][2] = {{ax - ex + sx, ay - ey + sy},
                                     {ax - ex - sx, ay - ey - sy},
                                     {bx + ex + sx, by + ey + sy},
                                     {bx + ex - sx, by + ey - sy}};
        const auto base = static_cast<uint16_t>(xyz.size() / 3);
        for (const auto& c : corners) xyz.insert(xyz.end(), {c[0], c[1], 0.0f});
        indexes.insert(indexes.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                       static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                       static_cast<uint16_t>(base + 3)});
      }
    }
    auto road = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
    EXPECT_TRUE(road->Initialize(rs_.Get()));
    maco::ColorMaterialParam* state = road->GetColorParam();
    memcpy(state->mvp_matrix, view_projection, sizeof state->mvp_matrix);
    const float grey[4] = {0.45f, 0.45f, 0.48f, 1.0f};
    memcpy(state->color, grey, sizeof grey);
    vitrel::RenderGeometry* g = road->GetRenderCommand()->GetOrCreateRenderGeometry();
    SmartPtr<vitrel::VertexBuffer> vb = SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs_.Get(), xyz.data(), static_cast<uint32_t>(xyz.size() * sizeof(float)),
                                           vitrel::kBufferUsageGpuStatic, kArrowRenderTraceId));
    SmartPtr<vitrel::IndexBuffer> ib = SmartPtr<vitrel::IndexBuffer>::Adopt(
        vitrel::CreateIndexBufferResource(rs_.Get(), indexes.data(), static_cast<uint32_t>(indexes.size() * 2),
                                          vitrel::kBufferUsageGpuStatic, 2, kArrowRenderTraceId));
    vitrel::VertexBuffer* buffers[1] = {vb.Get()};
    const uint32_t strides[1] = {3 * sizeof(float)};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    g->Indices().SetIndexBuffer(ib.Get());
    g->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(indexes.size() / 3), 0);
    return road;
  }

  SmartPtr<vitrel::Texture> ArrowTexture() {
    const std::vector<uint8_t> texels = ArrowTexels();
    SmartPtr<vitrel::Texture> texture = SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(
        rs_.Get(), texels.data(), vitrel::TextureDesc(kArrowTextureSize, kArrowTextureSize, vitrel::kFormatCodeRGBA8)));
    if (texture) {
      vitrel::SamplerDesc nearest;
      nearest.filter = 8;
      nearest.wrap_s = nearest.wrap_t = 3;
      texture->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(nearest));
    }
    return texture;
  }

  // Clears to black, draws the renderers in order, reads the image back
  // top row first.
  std::vector<uint8_t> Draw(const std::vector<vitrel::Renderer*>& renderers) {
    std::vector<uint8_t> rgba;
    SmartPtr<vitrel::RenderTarget> target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kArrowImageSize);
    EXPECT_TRUE(target);
    if (!target || !rs_->PushRenderTarget(target.Get())) return rgba;
    vitrel::Viewport vp;
    vp.width = kArrowImageSize;
    vp.height = kArrowImageSize;
    rs_->SetViewport(vp);
    rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs_.Get();
    for (vitrel::Renderer* r : renderers) r->Render(&draw);
    rs_->PopRenderTarget(target.Get());
    vitrel::ReadPixelResult pixels;
    EXPECT_TRUE(target->ReadPixels(pixels, 0, 0, kArrowImageSize, kArrowImageSize, 0, vitrel::kPixelFormatRGBA8));
    if (!pixels.ok) return rgba;
    rgba.resize(static_cast<size_t>(kArrowImageSize) * kArrowImageSize * 4);
    for (int32_t row = 0; row < kArrowImageSize; ++row) {
      memcpy(&rgba[static_cast<size_t>(row) * kArrowImageSize * 4],
             &pixels.pixels[static_cast<size_t>(kArrowImageSize - 1 - row) * pixels.stride], kArrowImageSize * 4);
    }
    return rgba;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<maco::MapCoreCamera> camera_;
};

TEST_F(RoadArrowRenderTest, ArrowsOnTwoRoadsMatchTheReferenceImage) {
  auto manager = vitrel::MakeSmart<maco::RoadArrowManager>(&framework_);
  manager->SetPreparedZoom(17.0f);
  const int32_t rows[2] = {manager->RowFor(11, kArrowFirstColors[0], kArrowSecondColors[0]),
                           manager->RowFor(12, kArrowFirstColors[1], kArrowSecondColors[1])};
  ASSERT_EQ(0, rows[0]);
  ASSERT_EQ(1, rows[1]);
  EXPECT_EQ(2u, manager->PlaceLineArrows(rows[0], kArrowZigZag.data(), 6, 2, 1.0f, 3, kArrowOriginX, kArrowOriginY));
  EXPECT_EQ(1u, manager->PlaceLineArrows(rows[1], kArrowBend.data(), 3, 2, 1.0f, 3, kArrowOriginX, kArrowOriginY));
  // The zig-zag's arrows: 20 px into its third segment and 40 px into its
  // fifth.
  EXPECT_FLOAT_EQ(90.0f, manager->Row(0)[0].points[1][0]);
  EXPECT_FLOAT_EQ(0.0f, manager->Row(0)[0].points[1][1]);
  EXPECT_FLOAT_EQ(-70.0f, manager->Row(0)[1].points[1][0]);

  SmartPtr<vitrel::Texture> texture = ArrowTexture();
  ASSERT_TRUE(texture);
  auto node = vitrel::MakeSmart<maco::RoadArrowLayoutNode>();
  node->SetManager(manager.Get());
  node->SetTextureSource([&texture] { return texture.Get(); });
  node->SetFrameValues(0x123456, 3, 1);
  vitrel::LayoutParameter lp(&framework_);
  vitrel::RendererQueue plain;
  vitrel::RendererQueue blended;
  lp.SetQueues(&plain, &blended);
  ASSERT_TRUE(node->Layout(&lp));
  ASSERT_EQ(1u, plain.Size() + blended.Size());
  SmartPtr<vitrel::Renderer> arrows(plain.Size() > 0 ? plain.GetAt(0) : blended.GetAt(0));
  plain.Clear();
  blended.Clear();
  // Three arrows, six vertices each, all colour indexes their rows'.
  EXPECT_EQ(18, manager->VertexCount());
  EXPECT_EQ(maco::RoadArrowSortKey(0x123456, 3, 1), arrows->GetCommandToken().order);
  EXPECT_EQ(0x123000 | (3 << 5) | 8 | (1 << 1), maco::RoadArrowSortKey(0x123456, 3, 1));

  camera_->UpdateMatrices();
  SmartPtr<vitrel::MaterialRenderer> roads = Roads(camera_->GetViewProjMatrix().m, {&kArrowZigZag, &kArrowBend});
  const std::vector<uint8_t> image = Draw({roads.Get(), arrows.Get()});
  ASSERT_EQ(static_cast<size_t>(kArrowImageSize) * kArrowImageSize * 4, image.size());

  // Both rows' first colours show, each near its arrows' tips.
  auto count_near = [&image](uint32_t argb) {
    uint64_t n = 0;
    for (size_t at = 0; at < image.size(); at += 4) {
      bool same = true;
      for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>((argb >> (16 - 8 * c)) & 0xFF);
        same = same && abs(static_cast<int>(image[at + c]) - want) <= 3;
      }
      n += same ? 1 : 0;
    }
    return n;
  };
  EXPECT_GT(count_near(kArrowFirstColors[0]), 20u) << "row 0";
  EXPECT_GT(count_near(kArrowFirstColors[1]), 10u) << "row 1";

  // At zoom 16.9 the node lays nothing out (the arrows were prepared for 17).
  camera_->SetZoomLevel(16.9f);
  EXPECT_FALSE(node->Layout(&lp));
  EXPECT_EQ(0u, plain.Size() + blended.Size());

  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kArrowImageSize, kArrowImageSize, std::string(ARROW_TEST_DATA_DIR) + "/road_arrows.png",
      kArrowChannelTolerance, kArrowMaxDifferingShare, std::string(ARROW_TEST_OUTPUT_DIR) + "/road_arrows_diff.png",
      &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

// Without a texture source of its own the arrow node draws with image 20
// of the view's map-core image component: the engine's default arrow
// image, decoded and made through the framework's resource queue. A view
// whose image source has no image 20 draws no arrows.
TEST_F(RoadArrowRenderTest, TheNodeDrawsWithImageTwentyOfTheViewsImageComponent) {
  auto manager = vitrel::MakeSmart<maco::RoadArrowManager>(&framework_);
  manager->SetPreparedZoom(17.0f);
  const int32_t row = manager->RowFor(11, kArrowFirstColors[0], kArrowSecondColors[0]);
  ASSERT_EQ(2u, manager->PlaceLineArrows(row, kArrowZigZag.data(), 6, 2, 1.0f, 3, kArrowOriginX, kArrowOriginY));
  auto node = vitrel::MakeSmart<maco::RoadArrowLayoutNode>();
  node->SetManager(manager.Get());
  node->SetFrameValues(0x123456, 3, 1);
  vitrel::LayoutParameter lp(&framework_);
  vitrel::RendererQueue plain;
  vitrel::RendererQueue blended;
  lp.SetQueues(&plain, &blended);
  // The image is decoded, uploaded and given its sampler over a few frames
  // (logic frame, then the render thread's turn).
  bool laid_out = false;
  for (int32_t frame = 0; frame < 8 && !laid_out; ++frame) {
    laid_out = node->Layout(&lp);
    framework_.GetResourceQueue()->Flush();
    vitrel::queue_test::DrainResourceQueue(framework_.GetResourceQueue());
  }
  ASSERT_TRUE(laid_out);
  ASSERT_EQ(1u, plain.Size() + blended.Size());
  SmartPtr<vitrel::Renderer> arrows(plain.Size() > 0 ? plain.GetAt(0) : blended.GetAt(0));
  plain.Clear();
  blended.Clear();
  camera_->UpdateMatrices();
  SmartPtr<vitrel::MaterialRenderer> roads = Roads(camera_->GetViewProjMatrix().m, {&kArrowZigZag});
  const std::vector<uint8_t> image = Draw({roads.Get(), arrows.Get()});
  ASSERT_EQ(static_cast<size_t>(kArrowImageSize) * kArrowImageSize * 4, image.size());
  // The arrows' inside shows the row's first colour (image 20's red texels).
  uint64_t first = 0;
  for (size_t at = 0; at < image.size(); at += 4) {
    bool same = true;
    for (int c = 0; c < 3; ++c) {
      const int want = static_cast<int>((kArrowFirstColors[0] >> (16 - 8 * c)) & 0xFF);
      same = same && abs(static_cast<int>(image[at + c]) - want) <= 3;
    }
    first += same ? 1 : 0;
  }
  EXPECT_GT(first, 20u);

  // A view whose images lack number 20: none, and no arrows.
  vitrel::Framework other;
  ASSERT_TRUE(other.Init());
  other.SetRenderSystem(rs_.Get());
  vitrel::SmartPtr<maco::MapCoreImageComponent> images = maco::GetMapCoreImages(&other);
  ASSERT_TRUE(images);
  images->SetSource([](int32_t, int32_t, std::vector<uint8_t>*) { return false; });
  vitrel::SmartPtr<vitrel::RenderTexture> texture;
  EXPECT_EQ(maco::MapCoreImageState::kNone, images->Get(&other, maco::kRoadArrowImageId, &texture));
  EXPECT_FALSE(texture);
  auto bare = vitrel::MakeSmart<maco::RoadArrowLayoutNode>();
  bare->SetManager(manager.Get());
  other.GetRenderView()->SetCamera(camera_.Get(), nullptr);
  vitrel::LayoutParameter other_lp(&other);
  other_lp.SetQueues(&plain, &blended);
  EXPECT_FALSE(bare->Layout(&other_lp));
  EXPECT_EQ(0u, plain.Size() + blended.Size());
  other.GetRenderView()->SetCamera(nullptr, nullptr);
  other.Uninit();
}

// Road arrows from a road tile, drawn: a small road tile of three straight
// roads of one style across the view, one open both ways, one one way along
// its points and one one way against them, goes through the road parser
// into a road grid's resource (expanded at zoom 17); the manager prepares
// the tile's arrows and the arrow node draws them over grey bands of the
// roads, one tile-local unit to a screen pixel. In the read-back image the
// two-way road has no arrow pixel, and each one-way road has its arrow 320
// pixels from where its traffic starts, pointing the way it flows: the
// arrow image's wide end is its back, so the arrow's pixels lie mostly
// behind its middle.
TEST_F(RoadArrowRenderTest, ArrowsFromARoadTileShowOnlyOnOneWayRoadsPointingTheirWay) {
  constexpr int32_t kTileCentre = bmd::kTileExtent / 2;
  constexpr int32_t kRoadGap = 60;
  constexpr int kHalfBand = 10;
  constexpr int kColourTolerance = 12;
  constexpr float kPlaceTolerance = 3.0f;
  // Where on the road an arrow's middle sits, in pixels from the tile's
  // centre: 320 pixels from the road's start in the way of its traffic.
  struct RoadCase {
    const char* name;
    int32_t from;
    int32_t to;
    uint8_t direction;
    float arrow_at;
  } roads[] = {
      {"both ways", -300, 300, bmd::kRoadBothWays, 0},
      {"forward", -300, 100, bmd::kRoadForward, -300 + maco::kArrowSpacingPixels},
      {"backward", -100, 300, bmd::kRoadBackward, 300 - maco::kArrowSpacingPixels},
  };
  vitrel::StateMachine* states = framework_.GetStateMachine();
  states->SetupEntries();
  ASSERT_TRUE(states->SetFloat(maco::kFloatStateArrowZoom, 17.0f));

  // One strip line style whose light colours are row 0's.
  maco::LayoutStyleRecord record;
  record.line_kinds[0] = 2;
  record.style_kind = 4;
  record.width = 6.0f;
  record.light_colors[0] = kArrowFirstColors[0];
  record.light_colors[1] = kArrowSecondColors[0];
  auto styles = vitrel::MakeSmart<maco::testing_support::OneLineStyle>(record);
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kRoadLineStyleLookupService, styles.Get()));
  auto scene = vitrel::MakeSmart<maco::RoadScene>();
  auto source = vitrel::MakeSmart<maco::RoadSource>();
  scene->SetSource(source.Get());
  ASSERT_TRUE(scene->Initialize(&framework_));
  ASSERT_TRUE(source->Initialize(scene.Get()));
  // The class the tile's roads carry is drawn.
  source->SetRoadClass(kArrowTestRoadClass);

  // The road tile of the arrows' data level at zoom 17.
  bmd::TileData tile;
  bmd::StyleGroup<bmd::LineData> group;
  group.style.word0 = 0x20200000;
  group.style.level = 12;
  group.style.min_level = 10.0f;
  group.style.max_level = 20.0f;
  for (size_t i = 0; i < 3; ++i) {
    bmd::LineData line;
    line.f.id = static_cast<uint32_t>(i + 1);
    line.f.road_class = kArrowTestRoadClass;
    line.f.direction = roads[i].direction;
    bmd::Coord a;
    a.x = kTileCentre + roads[i].from;
    a.y = kTileCentre + (static_cast<int32_t>(i) - 1) * kRoadGap;
    bmd::Coord b = a;
    b.x = kTileCentre + roads[i].to;
    line.points = {a, b};
    group.features.push_back(line);
  }
  tile.lines.push_back(group);
  std::string bytes;
  ASSERT_TRUE(bmd::EncodeTile(tile, &bytes));
  const int32_t level = maco::GetDataLevel(maco::kArrowRoadDataType, 17);
  auto grid = vitrel::MakeSmart<RoadGrid>(source.Get());
  grid->SetGuid(maco::MakeGridKeyEx(level, 3000, 1500, maco::kArrowRoadDataType, 0));
  grid->Touch();
  auto* resource = dynamic_cast<RoadGridResource*>(grid->GetCurrentResource());
  ASSERT_NE(resource, nullptr);
  resource->SetEmpty(false);
  auto data = CZvCommonGridData::Create(static_cast<int32_t>(maco::kArrowRoadDataType));
  data->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  auto parser = vitrel::MakeSmart<maco::CZvRoadParser>();
  vitrel::ParserParameter parameter;
  parameter.framework = &framework_;
  parameter.resource = resource;
  parameter.data = data.Get();
  ASSERT_EQ(parser->DoParse(&parameter), resource);
  resource->SetState(vitrel::kTileComplete);

  // One tile-local unit to a pixel; the camera over the tile's centre.
  const maco::TileFrame frame = maco::TileFrameOf(grid->GetGuid());
  const double unit_x = frame.span_x / bmd::kTileExtent;
  const double unit_y = frame.span_y / bmd::kTileExtent;
  const auto pixel_unit = static_cast<float>(unit_x);
  camera_->SetTargetPoint(
      vitrel::Vector3d(frame.origin_x + kTileCentre * unit_x, frame.origin_y + kTileCentre * unit_y, 0.0));
  const float distance = kArrowImageSize / 2 * pixel_unit / tanf(kArrowFieldOfView / 2);
  camera_->SetOrbit(0.0f, 0.0f, 0.0f, distance);
  camera_->ApplyPoseToView();
  camera_->SetPerspective(kArrowFieldOfView, 1.0f, 1.0f, distance * 4);
  camera_->SetPixelUnit(pixel_unit);

  auto tiles = vitrel::MakeSmart<maco::TileGroup>();
  tiles->Append(grid.Get());
  auto manager = vitrel::MakeSmart<maco::RoadArrowManager>(&framework_);
  manager->SetPreparedZoom(17.0f);
  EXPECT_EQ(2u, manager->PrepareLineArrows(tiles.Get(), 17, pixel_unit)) << "one arrow on each one-way road";

  SmartPtr<vitrel::Texture> texture = ArrowTexture();
  ASSERT_TRUE(texture);
  auto node = vitrel::MakeSmart<maco::RoadArrowLayoutNode>();
  node->SetManager(manager.Get());
  node->SetTextureSource([&texture] { return texture.Get(); });
  vitrel::LayoutParameter lp(&framework_);
  vitrel::RendererQueue plain;
  vitrel::RendererQueue blended;
  lp.SetQueues(&plain, &blended);
  ASSERT_TRUE(node->Layout(&lp));
  ASSERT_EQ(1u, plain.Size() + blended.Size());
  SmartPtr<vitrel::Renderer> arrows(plain.Size() > 0 ? plain.GetAt(0) : blended.GetAt(0));
  plain.Clear();
  blended.Clear();

  // The roads' bands around the camera's origin.
  std::vector<std::vector<float>> bands;
  for (size_t i = 0; i < 3; ++i) {
    const auto y = static_cast<float>((static_cast<int32_t>(i) - 1) * kRoadGap * unit_y);
    bands.push_back({static_cast<float>(roads[i].from * unit_x), y, static_cast<float>(roads[i].to * unit_x), y});
  }
  camera_->UpdateMatrices();
  SmartPtr<vitrel::MaterialRenderer> grey =
      Roads(camera_->GetViewProjMatrix().m, {&bands[0], &bands[1], &bands[2]}, kArrowRoadHalfWidth * pixel_unit);
  const std::vector<uint8_t> image = Draw({grey.Get(), arrows.Get()});
  ASSERT_EQ(static_cast<size_t>(kArrowImageSize) * kArrowImageSize * 4, image.size());
  vitrel::ServiceTable(&framework_).Remove(maco::kRoadLineStyleLookupService);

  auto near = [&image](size_t at, uint32_t argb) {
    for (int c = 0; c < 3; ++c) {
      const int want = static_cast<int>((argb >> (16 - 8 * c)) & 0xFF);
      if (abs(static_cast<int>(image[at + c]) - want) > kColourTolerance) return false;
    }
    return true;
  };
  for (size_t i = 0; i < 3; ++i) {
    const RoadCase& road = roads[i];
    SCOPED_TRACE(road.name);
    // The arrow's pixels (inside or rim) in a band around the road's row.
    const int row =
        kArrowImageSize / 2 + static_cast<int>(lround((static_cast<int32_t>(i) - 1) * kRoadGap * unit_y / unit_x));
    size_t count = 0;
    double sum_x = 0.0;
    int first = kArrowImageSize;
    int last = -1;
    for (int y = row - kHalfBand; y <= row + kHalfBand; ++y) {
      for (int x = 0; x < kArrowImageSize; ++x) {
        const size_t at = (static_cast<size_t>(y) * kArrowImageSize + static_cast<size_t>(x)) * 4;
        if (!near(at, kArrowFirstColors[0]) && !near(at, kArrowSecondColors[0])) continue;
        ++count;
        sum_x += x;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    if (road.direction == bmd::kRoadBothWays) {
      EXPECT_EQ(0u, count) << "no arrow on a two-way road";
      continue;
    }
    ASSERT_GT(count, 30u) << "the one-way road's arrow";
    const float middle = 0.5f * static_cast<float>(first + last);
    EXPECT_NEAR(kArrowImageSize / 2 + road.arrow_at, middle, kPlaceTolerance);
    const double centroid = sum_x / static_cast<double>(count);
    if (road.direction == bmd::kRoadForward) {
      EXPECT_LT(centroid, middle - 1.0) << "pointing along the road's points";
    } else {
      EXPECT_GT(centroid, middle + 1.0) << "pointing against the road's points";
    }
  }
}

// The arrow layer: configured, it hands its manager to its arrow node; its
// step prepares nothing while arrows are not allowed and resets a prepared
// view when they stop being allowed.
TEST_F(RoadArrowRenderTest, ArrowLayerHandsItsManagerOnAndFollowsTheRuntimeState) {
  framework_.GetStateMachine()->SetupEntries();
  auto layer = vitrel::MakeSmart<maco::RoadArrowLayer>(&framework_);
  auto node = vitrel::MakeSmart<maco::RoadArrowLayoutNode>();
  layer->SetLayoutNode(node.Get());
  EXPECT_TRUE(layer->OnConfigured(nullptr));
  EXPECT_EQ(layer->GetManager(), node->GetManager());
  EXPECT_FALSE(layer->ArrowsAllowed());

  ASSERT_TRUE(framework_.GetStateMachine()->SetBool(maco::kBoolStateArrowsAllowed, true));
  ASSERT_TRUE(framework_.GetStateMachine()->SetFloat(maco::kFloatStateArrowZoom, 17.5f));
  EXPECT_TRUE(layer->ArrowsAllowed());
  layer->UpdateArrows();
  EXPECT_FLOAT_EQ(17.5f, layer->GetManager()->GetPreparedZoom());
  const float line[] = {0, 0, 1000, 0};
  layer->GetManager()->PlaceLineArrows(layer->GetManager()->RowFor(1, 0, 0), line, 2, 2, 1.0f, 3, 0, 0);
  layer->UpdateArrows();
  EXPECT_EQ(3u, layer->GetManager()->RecordCount()) << "same zoom: kept";

  ASSERT_TRUE(framework_.GetStateMachine()->SetBool(maco::kBoolStateArrowsAllowed, false));
  layer->UpdateArrows();
  EXPECT_EQ(0u, layer->GetManager()->RecordCount());
  EXPECT_FLOAT_EQ(0.0f, layer->GetManager()->GetPreparedZoom());
}

}  // namespace
