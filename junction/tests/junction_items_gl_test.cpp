// The junction's item renderers on one headless OpenGL ES 3 context: the
// fixture junction loaded through the scene, its items and backdrop queued by
// the service's layout, drawn and read back; buffers made once; items without
// a style entry left out; the default texture white.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "junction/cross_card_objects.h"
#include "junction/cross_item_renderers.h"
#include "junction/cross_model_techniques.h"
#include "junction/cross_render_object_kinds.h"
#include "junction/cross_render_objects.h"
#include "junction/cross_resource_files.h"
#include "junction/cross_result_codes.h"
#include "junction/cross_style_source.h"
#include "junction/tests/fake_route_mesh.h"
#include "junction/vector_cross_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/mesh/color_argb.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/queue_draw_support.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "style/service/style_resource_utils.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/materials/material_renderer.h"
#include "techniques/renderer_technique_library.h"

namespace {

constexpr int32_t kScreen = 512;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
constexpr int kBackgroundDelta = 8;
// Item colours of the test style (ARGB) and the backdrop's.
constexpr uint32_t kItemColors[] = {0xFFD04020u, 0xFF2050E0u, 0xFF30A040u};
constexpr uint32_t kBackdropColor = 0xFF404848u;
const uint8_t kClearRgb[3] = {0, 0, 0};

class JunctionItemsGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    egl_ = std::make_unique<devkit::HeadlessEgl>();
    if (!vitrel::gl_test::OpenGles3RenderSystem(egl_.get(), kScreen, &rs_)) {
      rs_.Reset();
      return;
    }
    rs_->GetRenderManager()->AddTechniqueLibrary(
        vitrel::SmartPtr<vitrel::TechniqueLibrary>::Adopt(vitrel::CreateRendererTechniqueLibrary()).Get());
  }
  static void TearDownTestSuite() {
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
    egl_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(rs_);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    scene_.Reset();
    CCustomResPathManager::Instance().Clear();
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // The fixture junction through the scene, 512 x 512. The tests of the
  // junction's items leave its card and guide board out (`cards` false):
  // they queue frame-buffer passes of their own.
  CrossRoadsMapSvc* LoadFixture(vitrel::Framework* view = nullptr, bool cards = false) {
    const std::string dir = JUNCTION_FIXTURE_DIR;
    std::ifstream file(dir + "/junction.bin", std::ios::binary);
    const std::vector<uint8_t> buffer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (buffer.empty()) return nullptr;
    CCustomResPathManager::Instance().SetCusResPath((dir + "/res").c_str(), kCrossCloudResourceKind);
    scene_ = vitrel::MakeSmart<CZvVectorCrossScene>();
    scene_->Initialize(view);
    if (reader_) scene_->SetResourceReader(reader_);
    scene_->SetClock([this] { return now_; });
    uint8_t style = 1;
    scene_->UpdateState(kCrossSceneOpStyleFlag, &style);
    overlay_.attr.maxX = kScreen;
    overlay_.attr.maxY = kScreen;
    if (scene_->SetVectorData(buffer.data(), static_cast<int32_t>(buffer.size()), &overlay_, &params_) !=
        kCrossResultOk)
      return nullptr;
    CrossRoadsMapSvc* service = scene_->GetService();
    if (service != nullptr && !cards) HideCards(service);
    return service;
  }

  // The card and guide board of the current junction stay hidden.
  static void HideCards(CrossRoadsMapSvc* service) {
    for (auto& entry : service->GetRenderSource().GetRenderObjectGroup()) {
      if (entry.second && entry.second->GetType() == kCrossRenderObjCard) entry.second->SetVisible(false);
    }
  }

  // A style entry of its own colour for every item's codes.
  static vitrel::SmartPtr<CrossStyleTable> StyleFor(CrossRoadsMapSvc* service) {
    auto styles = vitrel::MakeSmart<CrossStyleTable>();
    size_t n = 0;
    for (const auto& item : service->GetRenderItems()) {
      CrossStyleEntry entry;
      entry.argb = kItemColors[n++ % (sizeof kItemColors / sizeof kItemColors[0])];
      styles->Put(item->classCode, item->subCode, entry);
    }
    CrossStyleEntry backdrop;
    backdrop.argb = kBackdropColor;
    for (const auto& item : service->GetBackdropItems()) styles->Put(item->classCode, item->subCode, backdrop);
    return styles;
  }

  // Holds the frame to the reference image `name` (a diff image on failure).
  static void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    bool matches = false;
    const std::string reference = std::string(JUNCTION_FIXTURE_DIR) + "/../references/" + name + ".png";
    const devkit::testing::ImageComparison comparison =
        devkit::testing::CompareWithReference(image, kScreen, kScreen, reference, kChannelTolerance, kMaxDifferingShare,
                                              ::testing::TempDir() + name + "_diff.png", &matches);
    EXPECT_TRUE(matches) << name << ": " << comparison.differing << " of " << comparison.total
                         << " pixels differ; diff " << comparison.diff_path;
  }

  // One layout of the service into collected queues, drawn and read back.
  std::vector<uint8_t> DrawFrame(CrossRoadsMapSvc* service) {
    vitrel::RefQueue<vitrel::Renderer> plain, blended;
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    lp.SetQueues(&plain, &blended);
    EXPECT_TRUE(service->LayoutCross(&lp));
    auto target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kScreen);
    EXPECT_TRUE(target);
    if (!target) return {};
    queued_ = plain.Size() + blended.Size();
    lastQueued_ = blended.Size() > 0 ? blended.GetAt(blended.Size() - 1) : nullptr;
    return vitrel::gl_test::DrawQueuesTopRowFirst(rs_.Get(), target.Get(), kScreen, kScreen,
                                                  vitrel::Vector4f{0, 0, 0, 1}, {&plain, &blended});
  }

  static size_t CountDrawn(const std::vector<uint8_t>& image) {
    size_t drawn = 0;
    for (int32_t y = 0; y < kScreen; ++y) {
      for (int32_t x = 0; x < kScreen; ++x) {
        if (vitrel::gl_test::DiffersFromBackground(image, kScreen, x, y, kClearRgb, kBackgroundDelta)) ++drawn;
      }
    }
    return drawn;
  }

  static std::unique_ptr<devkit::HeadlessEgl> egl_;
  static vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<CZvVectorCrossScene> scene_;
  VectorCrossOverlayData overlay_;
  CrossViewParams params_;
  // The view's resource files the scene reads (none unless a test sets it).
  CrossResourceReader reader_;
  size_t queued_ = 0;
  // The last blended renderer of the last frame (compared by address only).
  const vitrel::Renderer* lastQueued_ = nullptr;
  int64_t now_ = 0;
};

std::unique_ptr<devkit::HeadlessEgl> JunctionItemsGlTest::egl_;
vitrel::SmartPtr<vitrel::OGLRenderSystem> JunctionItemsGlTest::rs_;

TEST_F(JunctionItemsGlTest, TheFixtureJunctionDrawsThroughTheSceneAndReusesItsBuffers) {
  CrossRoadsMapSvc* service = LoadFixture();
  ASSERT_NE(service, nullptr) << "run tools/fixture_junction junction/tests/fixture";
  // Without a style table nothing is queued.
  std::vector<uint8_t> image = DrawFrame(service);
  EXPECT_EQ(queued_, 0u);
  EXPECT_EQ(CountDrawn(image), 0u);

  service->SetStyleTable(StyleFor(service).Get());
  image = DrawFrame(service);
  const size_t items = service->GetRenderItems().size() + service->GetBackdropItems().size();
  EXPECT_EQ(queued_, items);
  EXPECT_EQ(service->GetQueuedRendererCount(), static_cast<int32_t>(items));
  EXPECT_GT(CountDrawn(image), static_cast<size_t>(kScreen * kScreen / 100)) << "the junction is on screen";
  ExpectReference(image, "junction_items");

  // Every item moved to the GPU once; the next frame binds the same buffers.
  std::vector<const vitrel::VertexBuffer*> buffers;
  for (const auto& item : service->GetRenderItems()) {
    EXPECT_TRUE(item->IsUploaded());
    EXPECT_EQ(item->cpuBytes, 0);
    buffers.push_back(item->vertexBuffer.Get());
  }
  const std::vector<uint8_t> again = DrawFrame(service);
  EXPECT_EQ(again, image);
  for (size_t i = 0; i < buffers.size(); ++i) EXPECT_EQ(service->GetRenderItems()[i]->vertexBuffer.Get(), buffers[i]);
}

TEST_F(JunctionItemsGlTest, StyleEntriesFixedColoursAndTheDefaultTexture) {
  CrossRoadsMapSvc* service = LoadFixture();
  ASSERT_NE(service, nullptr);
  CrossRoadsRenderer renderer;
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  auto styles = vitrel::MakeSmart<CrossStyleTable>();
  CrossDrawContext context;
  context.renderSystem = rs_.Get();
  context.styles = styles.Get();
  context.resources = &service->GetResources();
  vitrel::RefQueue<vitrel::Renderer> plain, blended;
  vitrel::LayoutParameter lp(&framework_);
  lp.SetQueues(&plain, &blended);
  const CrossMeshItemList& backdrop = service->GetBackdropItems();
  ASSERT_FALSE(backdrop.empty());
  // No entry: left out, except for the two fixed-colour types.
  struct Case {
    int32_t type;
    int32_t drawn;
  };
  for (const Case& c : {Case{kCrossItemsStyled, 0}, Case{kCrossItemsBlack, 1}, Case{kCrossItemsWhite, 1}}) {
    EXPECT_EQ(renderer.DrawJunctionItems(context, &lp, backdrop, false, identity.m, c.type), c.drawn) << c.type;
  }
  // No render system or no style table: nothing.
  CrossDrawContext bare = context;
  bare.renderSystem = nullptr;
  EXPECT_EQ(renderer.DrawJunctionItems(bare, &lp, backdrop, false, identity.m, kCrossItemsWhite), 0);
  bare = context;
  bare.styles = nullptr;
  EXPECT_EQ(renderer.DrawJunctionItems(bare, &lp, backdrop, false, identity.m, kCrossItemsWhite), 0);

  // A model item without a style texture takes the white default texture,
  // made once.
  CrossMeshItemList models;
  for (const auto& item : service->GetRenderItems()) {
    if (item->drawMode == kCrossDrawModeModel) models.push_back(item);
  }
  if (!models.empty()) {
    CrossStyleEntry entry;
    entry.argb = 0xFFFFFFFFu;
    entry.image = "absent.png";
    for (const auto& item : models) styles->Put(item->classCode, item->subCode, entry);
    EXPECT_EQ(renderer.DrawJunctionItems(context, &lp, models, false, identity.m, kCrossItemsStyled),
              static_cast<int32_t>(models.size()));
  }
  const size_t textures = service->GetResources().GetTextureCount();
  ASSERT_TRUE(CreateDefaultJunctionTexture(rs_.Get(), &service->GetResources()));
  EXPECT_TRUE(service->GetResources().FindTexture(CrossTextureKey(kCrossDefaultTextureName)));
  EXPECT_EQ(service->GetResources().GetTextureCount(), models.empty() ? textures + 1 : textures);

  // Night names first when asked for, the plain name otherwise.
  CrossImage one;
  one.width = one.height = 1;
  one.format = kCrossImageRgb;
  one.pixels = {10, 20, 30};
  auto day = CreateJunctionTexture(rs_.Get(), &service->GetResources(), "deck.png", one);
  auto night = CreateJunctionTexture(rs_.Get(), &service->GetResources(), "deck.png_night", one);
  ASSERT_TRUE(day && night);
  EXPECT_EQ(GetStyleTexture(&service->GetResources(), true, "deck.png").Get(), night.Get());
  EXPECT_EQ(GetStyleTexture(&service->GetResources(), false, "deck.png").Get(), day.Get());
  EXPECT_FALSE(GetStyleTexture(&service->GetResources(), false, ""));
  one.pixels.pop_back();  // shorter than its size
  EXPECT_FALSE(CreateJunctionTexture(rs_.Get(), &service->GetResources(), "short.png", one));
}

// A textured item draws all of its triangles: three side-by-side strips of
// two triangles each cover the screen left, middle and right; a draw range
// past the index block draws nothing.
TEST_F(JunctionItemsGlTest, ATexturedItemDrawsEveryTriangleOfItsRange) {
  CrossRoadsMeshBuilder builder;
  std::vector<vitrel::Vector3f> points;
  std::vector<vitrel::Vector2f> uvs;
  std::vector<uint32_t> indexes;
  for (int strip = 0; strip < 3; ++strip) {
    const float x0 = -1.0f + strip * (2.0f / 3.0f), x1 = x0 + 2.0f / 3.0f;
    const uint32_t base = static_cast<uint32_t>(points.size());
    for (const vitrel::Vector3f& p : {vitrel::Vector3f(x0, -1, 0), vitrel::Vector3f(x1, -1, 0),
                                      vitrel::Vector3f(x1, 1, 0), vitrel::Vector3f(x0, 1, 0)}) {
      points.push_back(p);
      uvs.push_back(vitrel::Vector2f{0.5f, 0.5f});
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indexes.push_back(base + k);
  }
  auto resources = vitrel::MakeSmart<CZvVectorCrossRenderResourceManager>();
  CrossImage white;
  white.width = white.height = 1;
  white.format = kCrossImageRgb;
  white.pixels = {255, 255, 255};
  ASSERT_TRUE(CreateJunctionTexture(rs_.Get(), resources.Get(), "strips.png", white));
  auto styles = vitrel::MakeSmart<CrossStyleTable>();
  CrossStyleEntry entry;
  entry.argb = 0xFF20C040u;
  entry.image = "strips.png";
  const int32_t classCode = 7, subCode = 1;
  styles->Put(classCode, subCode, entry);
  CrossDrawContext context;
  context.renderSystem = rs_.Get();
  context.styles = styles.Get();
  context.resources = resources.Get();
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  CrossRoadsRenderer renderer;
  struct Case {
    int32_t firstIndex;
    int32_t drawCount;  // 0: every triangle
    int32_t queued;
    bool strips[3];
  };
  for (const Case& c : {Case{0, 0, 1, {true, true, true}}, Case{6, 4, 1, {false, true, true}},
                        Case{0, 2, 1, {true, false, false}}, Case{6, 5, 0, {false, false, false}}}) {
    vitrel::SmartPtr<CZvVectorCrossMeshData> item = builder.CreateIndexedItem(points, uvs, indexes, classCode, subCode);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->triangleCount, 6);
    item->firstIndex = c.firstIndex;
    if (c.drawCount > 0) item->drawCount = c.drawCount;
    vitrel::RefQueue<vitrel::Renderer> plain, blended;
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    lp.SetQueues(&plain, &blended);
    EXPECT_EQ(renderer.DrawJunctionItems(context, &lp, CrossMeshItemList{item}, false, identity.m, kCrossItemsStyled),
              c.queued)
        << c.firstIndex << "+" << c.drawCount;
    auto target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kScreen);
    ASSERT_TRUE(target);
    const std::vector<uint8_t> image = vitrel::gl_test::DrawQueuesTopRowFirst(
        rs_.Get(), target.Get(), kScreen, kScreen, vitrel::Vector4f{0, 0, 0, 1}, {&plain, &blended});
    for (int strip = 0; strip < 3; ++strip) {
      const int32_t x = kScreen * (2 * strip + 1) / 6;
      EXPECT_EQ(vitrel::gl_test::DiffersFromBackground(image, kScreen, x, kScreen / 2, kClearRgb, kBackgroundDelta),
                c.strips[strip])
          << "strip " << strip << " of " << c.firstIndex << "+" << c.drawCount;
    }
  }
}

// A billboard draws its texture over its placement's corners: turned half
// round its texture is upside down and mirrored, flipped only upside down;
// its quad is made once and moved by the later draws; without a texture or
// with no opacity nothing shows.
TEST_F(JunctionItemsGlTest, ABillboardDrawsItsTextureOverItsPlacementsCorners) {
  auto resources = vitrel::MakeSmart<CZvVectorCrossRenderResourceManager>();
  // Four texels: red, blue over green, white.
  CrossImage four;
  four.width = four.height = 2;
  four.format = kCrossImageRgb;
  four.pixels = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};
  vitrel::SmartPtr<vitrel::Texture> texture = CreateJunctionTexture(rs_.Get(), resources.Get(), "four.png", four);
  ASSERT_TRUE(texture);
  auto styles = vitrel::MakeSmart<CrossStyleTable>();
  CrossDrawContext context;
  context.renderSystem = rs_.Get();
  context.styles = styles.Get();
  context.resources = resources.Get();
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();

  // A flat card half the screen wide and a quarter high, centred on (x, 0).
  auto placement = [&](float x, float heading, bool flip, float opacity) {
    veld::PointItemPlacement p;
    p.drawKind = veld::kPointPlacementKindPlane;
    p.drawPosition[0] = x;
    p.size[0] = 1.0f;
    p.size[1] = 0.5f;
    p.anchor[0] = p.anchor[1] = 0.5f;
    p.heading = heading;
    p.texture = texture;
    p.flipV = flip;
    p.opacity = opacity;
    return p;
  };
  // The colours at the card's four quarters (x, y in clip units from the
  // card's centre), or empty when nothing was queued.
  auto draw = [&](const veld::PointItemPlacement& p, CrossBillboardQuad* quad, std::vector<uint8_t>* frame) {
    vitrel::RefQueue<vitrel::Renderer> plain, blended;
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    lp.SetQueues(&plain, &blended);
    const bool queued = AddBillboardRenderer(context, &lp, p, identity.m, quad) != nullptr;
    auto target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kScreen);
    EXPECT_TRUE(target);
    if (!target) return false;
    *frame = vitrel::gl_test::DrawQueuesTopRowFirst(rs_.Get(), target.Get(), kScreen, kScreen,
                                                    vitrel::Vector4f{0, 0, 0, 1}, {&plain, &blended});
    return queued;
  };
  auto quarters = [](const std::vector<uint8_t>& frame, float cx) {
    std::vector<int> out;
    for (float y : {-0.125f, 0.125f}) {
      for (float x : {-0.25f, 0.25f}) {
        const int32_t px = static_cast<int32_t>((cx + x + 1.0f) * 0.5f * kScreen);
        const int32_t py = static_cast<int32_t>((1.0f - y) * 0.5f * kScreen);
        const uint8_t* rgb = frame.data() + (static_cast<size_t>(py) * kScreen + px) * 4;
        // Which texel: red 0, blue 1, green 2, white 3 (-1: none).
        const int r = rgb[0] > 128, g = rgb[1] > 128, b = rgb[2] > 128;
        out.push_back(r && g && b ? 3 : r ? 0 : b ? 1 : g ? 2 : -1);
      }
    }
    return out;
  };
  CrossBillboardQuad quad;
  std::vector<uint8_t> frame;
  ASSERT_TRUE(draw(placement(0.0f, 0.0f, false, 1.0f), &quad, &frame));
  const std::vector<int> upright = quarters(frame, 0.0f);
  EXPECT_EQ(std::count(upright.begin(), upright.end(), -1), 0);
  std::vector<int> sorted = upright;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3}));
  // Outside the card: the background.
  EXPECT_FALSE(vitrel::gl_test::DiffersFromBackground(frame, kScreen, kScreen * 7 / 8, kScreen / 2, kClearRgb,
                                                      kBackgroundDelta));

  struct Case {
    const char* name;
    float x;
    float heading;
    bool flip;
    int order[4];  // the upright card's quarter shown in each quarter
  };
  for (const Case& c :
       {Case{"turned", 0.0f, 180.0f, false, {3, 2, 1, 0}}, Case{"flipped", 0.0f, 0.0f, true, {2, 3, 0, 1}},
        Case{"moved", 0.5f, 0.0f, false, {0, 1, 2, 3}}}) {
    ASSERT_TRUE(draw(placement(c.x, c.heading, c.flip, 1.0f), &quad, &frame)) << c.name;
    const std::vector<int> seen = quarters(frame, c.x);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[i], upright[c.order[i]]) << c.name << " quarter " << i;
  }
  EXPECT_EQ(quad.made, 1);

  ASSERT_TRUE(draw(placement(0.0f, 0.0f, false, 0.0f), &quad, &frame));
  EXPECT_EQ(CountDrawn(frame), 0u);
  veld::PointItemPlacement bare = placement(0.0f, 0.0f, false, 1.0f);
  bare.texture.Reset();
  EXPECT_FALSE(draw(bare, &quad, &frame));
  bare = placement(0.0f, 0.0f, false, 1.0f);
  bare.size[0] = 0.0f;
  EXPECT_FALSE(draw(bare, &quad, &frame));
}

TEST_F(JunctionItemsGlTest, TheSkyBandCoversTheTopOfTheScreenDownToTheSkyLine) {
  CrossRoadsMapSvc* service = LoadFixture();
  ASSERT_NE(service, nullptr);
  // Guide line and sky, in key order, then the card and the guide board.
  const CZvVectorCrossRenderSource::Group& group = service->GetRenderSource().GetRenderObjectGroup();
  ASSERT_EQ(group.size(), 4u);
  EXPECT_EQ(group.begin()->second->GetType(), kCrossRenderObjGuideLine);
  auto* sky = static_cast<CZvVectorCrossSkyRenderObj*>(std::next(group.begin())->second.Get());
  ASSERT_EQ(sky->GetType(), kCrossRenderObjSky);

  // Without the provider's image the sky draws nothing.
  std::vector<uint8_t> image = DrawFrame(service);
  EXPECT_EQ(queued_, 0u);
  EXPECT_TRUE(sky->GetVertices().empty());

  const uint8_t skyRgb[3] = {90, 160, 230};
  service->GetResources().SetImageSource([&](uint32_t, int32_t kind, CrossImage* out) {
    if (kind != kCrossImageKindProvider) return false;
    out->width = out->height = 4;
    out->format = kCrossImageRgb;
    for (int i = 0; i < 16; ++i) out->pixels.insert(out->pixels.end(), skyRgb, skyRgb + 3);
    return true;
  });
  image = DrawFrame(service);
  EXPECT_EQ(queued_, 1u);
  ASSERT_EQ(sky->GetVertices().size(), 4u);
  EXPECT_TRUE(service->GetRenderSource().IsRenderComplete());
  // The lower edge as a screen y lies within 0.105 and 0.3465 of the height.
  const float edge = (1.0f - sky->GetVertices()[2].y) * 0.5f * kScreen;
  EXPECT_GE(edge, 0.105f * kScreen - 0.5f);
  EXPECT_LE(edge, 0.3465f * kScreen + 0.5f);
  EXPECT_FLOAT_EQ(sky->GetVertices()[0].y, 1.0f);
  const int32_t band = static_cast<int32_t>(edge);
  for (int32_t y : {0, band / 2, band - 2}) {
    EXPECT_FALSE(vitrel::gl_test::DiffersFromBackground(image, kScreen, kScreen / 2, y, skyRgb, kBackgroundDelta)) << y;
  }
  EXPECT_FALSE(
      vitrel::gl_test::DiffersFromBackground(image, kScreen, kScreen / 2, band + 3, kClearRgb, kBackgroundDelta));
  // A camera at rest queues the same band again: no new buffers.
  const vitrel::Renderer* first = lastQueued_;
  EXPECT_EQ(DrawFrame(service), image);
  EXPECT_EQ(lastQueued_, first);
}

// The scene reads its named images and the provider's images from the
// view's resource files (group 10): a named image becomes one texture,
// read once; the provider's own image draws the sky band; a file that is
// missing, damaged or of another group gives nothing.
TEST_F(JunctionItemsGlTest, NamedAndProviderImagesComeFromTheViewsResourceFiles) {
  const uint8_t skyRgb[3] = {90, 160, 230};
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {skyRgb[0], skyRgb[1], skyRgb[2], 255});
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(rgba.data(), 4, 4, 16, devkit::PngRowOrder::kTopDown, &png));
  std::map<std::string, std::string> files = {
      {"VM3DRes/cross_sky_day.png", png},
      {CrossProviderImageName(0, kCrossImageKindProvider), png},
      {"VM3DRes/damaged.png", png.substr(0, png.size() / 2)},
  };
  std::map<std::string, int32_t> reads;
  reader_ = [&](int32_t group, const std::string& name, std::vector<uint8_t>* bytes) {
    if (group != kCrossResourceGroup) return false;
    ++reads[name];
    auto it = files.find(name);
    if (it == files.end()) return false;
    bytes->assign(it->second.begin(), it->second.end());
    return true;
  };
  CrossRoadsMapSvc* service = LoadFixture(&framework_);
  ASSERT_NE(service, nullptr);
  vitrel::SmartPtr<vitrel::Texture> sky = scene_->GetResourceTexture("VM3DRes/cross_sky_day.png");
  ASSERT_TRUE(sky);
  EXPECT_EQ(scene_->GetResourceTexture("VM3DRes/cross_sky_day.png").Get(), sky.Get());
  EXPECT_EQ(reads["VM3DRes/cross_sky_day.png"], 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(scene_->GetResourceTexture("VM3DRes/cross_sky_night.png"));
    EXPECT_FALSE(scene_->GetResourceTexture("VM3DRes/damaged.png"));
  }
  EXPECT_EQ(reads["VM3DRes/cross_sky_night.png"], 1) << "a missing name is not read every frame";
  EXPECT_EQ(reads["VM3DRes/damaged.png"], 1);
  EXPECT_FALSE(service->GetResources().NoteMissingName("VM3DRes/cross_sky_night.png")) << "noted (logged) once";
  // The next junction reads it again.
  service->GetResources().ClearTextures();
  EXPECT_FALSE(scene_->GetResourceTexture("VM3DRes/cross_sky_night.png"));
  EXPECT_EQ(reads["VM3DRes/cross_sky_night.png"], 2);

  // The provider's own image is the sky band's.
  const std::vector<uint8_t> image = DrawFrame(service);
  EXPECT_EQ(queued_, 1u);
  EXPECT_FALSE(vitrel::gl_test::DiffersFromBackground(image, kScreen, kScreen / 2, 2, skyRgb, kBackgroundDelta));
  CrossImage cell;
  EXPECT_FALSE(service->GetResources().GetImage(7, 0, false, &cell)) << "no file for id 7";
  EXPECT_EQ(reads[CrossProviderImageName(7, kCrossImageKindPlain)], 1);
}

// The glide of the third junction (after the first two were passed), 300
// frames of 6 ms, captured at its start, middle and end.
TEST_F(JunctionItemsGlTest, TheGlideIsCapturedAtItsStartMiddleAndEnd) {
  CrossRoadsMapSvc* service = LoadFixture();
  ASSERT_NE(service, nullptr);
  int32_t advance = kCrossPostureEventAdvance;
  for (int passed = 0; passed < 2; ++passed) {
    scene_->LayoutCross(nullptr);
    scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
    scene_->LayoutCross(nullptr);
    scene_->LayoutCross(nullptr);
  }
  ASSERT_EQ(service->GetQueuedCount(), 0u);
  service->SetStyleTable(StyleFor(service).Get());
  scene_->LayoutCross(nullptr);
  scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
  const std::vector<uint8_t> start = DrawFrame(service);
  ExpectReference(start, "junction_glide_start");
  std::vector<uint8_t> middle;
  for (int frame = 1; frame <= 300; ++frame) {
    now_ += 6;
    if (frame == 150) {
      middle = DrawFrame(service);
      ExpectReference(middle, "junction_glide_middle");
    } else {
      scene_->LayoutCross(nullptr);
    }
  }
  const std::vector<uint8_t> end = DrawFrame(service);
  ExpectReference(end, "junction_glide_end");
  EXPECT_EQ(service->GetPosture().GetState(), kCrossStateHold);
  EXPECT_NE(start, middle);
  EXPECT_NE(middle, end);
}

TEST_F(JunctionItemsGlTest, CardTemplatesNameTheirImagesByKeyAndLoadThem) {
  CZvVectorCrossRenderResourceManager resources;
  resources.SetImageSource([](uint32_t id, int32_t kind, CrossImage* out) {
    if (kind != kCrossImageKindPlain || (id != 7 && id != 8)) return false;
    out->width = 256;  // four cells in a row
    out->height = 64;
    out->pixels.assign(256 * 64 * 4, static_cast<uint8_t>(id));
    return true;
  });
  auto styles = vitrel::MakeSmart<CrossStyleTable>();
  CrossStyleEntry seven;
  seven.value = 7;
  styles->Put(1, 2, seven);
  CrossStyleEntry absentImage;
  absentImage.value = 9;
  styles->Put(1, 3, absentImage);
  const CrossCardStyleItem bg{1, 1, 2, 0};
  struct Case {
    const char* name;
    std::string xmlTemplate;
    std::vector<CrossCardStyleItem> items;
    bool avoidOverlap;
    float ax, ay;
    bool ok;
    std::string xml;
  };
  const Case cases[] = {
      {"first occurrence only",
       "<a src=\"{bg-1}\"/><b src=\"{bg-1}\"/>",
       {bg},
       false,
       0,
       1,
       true,
       "<a src=\"458752\"/><b src=\"{bg-1}\"/>"},
      {"background follows the corner (1, 1)", "{bg-1}", {bg}, true, 1, 1, true, "524288"},
      {"background at the corner (0, 1)", "{bg-1}", {bg}, true, 0, 1, true, "458752"},
      {"icons keep their key", "{icon-1}", {bg}, true, 1, 1, true, "458752"},
      {"a cell in the low half", "{icon-1}", {CrossCardStyleItem{1, 1, 2, 3}}, false, 0, 1, true, "458755"},
      {"no style items", "<card/>", {}, false, 0, 1, true, "<card/>"},
      {"absent placeholders are skipped", "<card/>", {CrossCardStyleItem{4, 1, 2, 0}}, false, 0, 1, true, "<card/>"},
      {"no style entry stops",
       "{bg-1}{bg-2}",
       {CrossCardStyleItem{1, 5, 5, 0}, bg},
       false,
       0,
       1,
       false,
       "{bg-1}{bg-2}"},
      {"an image that cannot be loaded stops",
       "{bg-1}",
       {CrossCardStyleItem{1, 1, 3, 0}},
       false,
       0,
       1,
       false,
       "589824"},
  };
  for (const Case& c : cases) {
    std::string xml;
    EXPECT_EQ(ParseCardXmlTemplate(rs_.Get(), &resources, styles.Get(), c.xmlTemplate, c.items, c.avoidOverlap, c.ax,
                                   c.ay, false, &xml),
              c.ok)
        << c.name;
    EXPECT_EQ(xml, c.xml) << c.name;
  }
  // The card component finds the images under the hash of their key text.
  EXPECT_TRUE(resources.FindTexture(CrossTextureKey("524288")));
  EXPECT_TRUE(resources.FindTexture(CrossTextureKey("458755")));
  EXPECT_FALSE(resources.FindTexture(CrossTextureKey("589824")));
}

TEST(JunctionRenderSourceTest, LayoutAllAsksEveryObjectAndKeepsKeyOrder) {
  struct Probe : CZvVectorCrossRenderObj {
    Probe(std::vector<int>* log, int id, bool complete) : log_(log), id_(id), complete_(complete) {}
    void Layout(vitrel::LayoutParameter*) override { log_->push_back(id_); }
    bool IsRenderComplete() const override { return complete_; }
    std::vector<int>* log_;
    int id_;
    bool complete_;
  };
  std::vector<int> log;
  CZvVectorCrossRenderSource source;
  source.GetRenderObjectGroup().emplace(900.0f, vitrel::MakeSmart<Probe>(&log, 2, false));
  source.GetRenderObjectGroup().emplace(300.0f, vitrel::MakeSmart<Probe>(&log, 1, true));
  source.GetRenderObjectGroup().emplace(1000.0f, vitrel::MakeSmart<Probe>(&log, 3, true));
  source.LayoutAll(nullptr);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(source.IsRenderComplete());
  source.GetRenderObjectGroup().erase(900.0f);
  source.LayoutAll(nullptr);
  EXPECT_TRUE(source.IsRenderComplete());
  // The data list replaced, and kept when assigned to itself.
  auto data = vitrel::MakeSmart<CZvVectorCrossCardData>();
  CZvVectorCrossRenderObj object;
  object.SetData({data}, nullptr);
  object.SetData(object.GetData(), nullptr);
  ASSERT_EQ(object.GetData().size(), 1u);
  EXPECT_EQ(object.GetData()[0].Get(), data.Get());
}

TEST(JunctionLightsTest, DefaultLightSet) {
  const CrossLightSet lights = CrossRoadsRenderer().GetLights();
  EXPECT_EQ(lights.id, -1);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(lights.colors[i][0], 0.19f);
  EXPECT_FLOAT_EQ(lights.colors[3][2], 0.76f);
  EXPECT_FLOAT_EQ(lights.colors[3][3], 1.0f);
  EXPECT_FLOAT_EQ(lights.directions[2][0], -0.2588191f);
  EXPECT_FLOAT_EQ(lights.directions[1][1], 0.2241439f);
}

}  // namespace

namespace {

class FakeStyleProvider : public maco::StyleProvider {
 public:
  maco::StyleManager* GetCurrentStyle() const override { return style.Get(); }
  vitrel::SmartPtr<maco::StyleManager> style;
};

// A junction record of the map style that names a texture id.
struct ValuedRecord {
  int32_t classCode, subCode, textureId;
};

// A map style with a junction record of `argb` for each code of `table`
// (every level), and one for each of `valued`, version `version`.
vitrel::SmartPtr<maco::StyleManager> MapStyleOf(const CrossRoadsMapSvc& service, const CrossStyleTable& table,
                                                uint64_t version, uint32_t backdropArgb, bool withRoute = false,
                                                std::initializer_list<ValuedRecord> valued = {}) {
  auto style = vitrel::MakeSmart<maco::StyleManager>(1, "day", nullptr, version);
  std::vector<vitrel::SmartPtr<maco::StyleRecord>> records;
  auto add = [&records](int32_t classCode, int32_t subCode, uint32_t argb, int32_t textureId = 0) {
    auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
    record->SetId(maco::MakeStyleRecordId(classCode, subCode));
    record->SetType(kCrossStyleKind);
    auto item = vitrel::MakeSmart<maco::StyleLevelItem>();
    item->SetLevels(0, 22);
    item->fillColor = argb;
    item->textureId = textureId;
    record->MergeRecord(item.Get());
    records.push_back(record);
  };
  for (const auto& item : service.GetRenderItems()) {
    const CrossStyleEntry* entry = table.Find(item->classCode, item->subCode);
    if (entry != nullptr) add(item->classCode, item->subCode, entry->argb);
  }
  for (const auto& item : service.GetBackdropItems()) add(item->classCode, item->subCode, backdropArgb);
  if (withRoute) {
    for (int32_t group : {kCrossGroupNaviLine, kCrossGroupSegments, kCrossGroupArrows}) {
      for (const auto& item : service.GetGuideRouteItems(group)) add(item->classCode, item->subCode, 0xFFFFFFFFu);
    }
  }
  for (const ValuedRecord& r : valued) add(r.classCode, r.subCode, 0xFFFFFFFFu, r.textureId);
  style->ReplaceRecords(maco::kStyleRecordSetMain, records);
  return style;
}

}  // namespace

TEST_F(JunctionItemsGlTest, InAViewTheItemsTakeTheJunctionRecordsOfTheMapStyle) {
  framework_.Start();
  auto user = std::make_unique<::CoreUserParameter>(&framework_);
  ASSERT_TRUE(user->InstallCullServices());
  FakeStyleProvider provider;
  user->GetZoomColorStore().SetStyleProvider(&provider);
  overlay_.routeMeshFactory = junction_test::FakeRouteFactory(std::make_shared<junction_test::FakeRouteLog>());
  CrossRoadsMapSvc* service = LoadFixture(&framework_);
  ASSERT_NE(service, nullptr);

  // No map style yet: nothing is drawn.
  std::vector<uint8_t> image = DrawFrame(service);
  EXPECT_EQ(queued_, 0u);

  // The map style's records in the colours the host's table gives: the same
  // frame.
  vitrel::SmartPtr<CrossStyleTable> host = StyleFor(service);
  provider.style = MapStyleOf(*service, *host, 1, kBackdropColor);
  image = DrawFrame(service);
  EXPECT_EQ(queued_, service->GetRenderItems().size() + service->GetBackdropItems().size());
  ExpectReference(image, "junction_items");

  // A new version of the style is read again: the backdrop (the corner of
  // the screen) takes its new colour, and the guide route's records draw
  // the guide line (the route line and the first key's arrows, walls and
  // top each).
  provider.style = MapStyleOf(*service, *host, 2, 0xFF806040u, true);
  image = DrawFrame(service);
  EXPECT_EQ(queued_, service->GetRenderItems().size() + service->GetBackdropItems().size() + 4);
  const uint8_t* corner = image.data();
  EXPECT_NEAR(corner[0], 0x80, 2);
  EXPECT_NEAR(corner[1], 0x60, 2);
  EXPECT_NEAR(corner[2], 0x40, 2);

  // The host's table wins over the map style.
  service->SetStyleTable(host.Get());
  image = DrawFrame(service);
  EXPECT_NEAR(image[0], 0x40, 2);
  EXPECT_NEAR(image[1], 0x48, 2);

  service->SetStyleTable(nullptr);
  provider.style.Reset();
  image = DrawFrame(service);
  EXPECT_EQ(queued_, 0u);
  scene_.Reset();
  user->GetZoomColorStore().SetStyleProvider(nullptr);
  user.reset();
  framework_.Stop();
}

TEST_F(JunctionItemsGlTest, ModelItemsAreShadedByTheLightSet) {
  // Looking down on the model (world y turned to the screen's down, z to the
  // viewer), a face turned up and one tilted about the y axis.
  vitrel::Matrix4x4f down = vitrel::Matrix4x4f::Identity();
  down.m[5] = -1.0f;
  down.m[10] = -1.0f;
  const vitrel::Vector3f flat[4] = {{-0.9f, -0.4f, 0}, {-0.1f, -0.4f, 0}, {-0.9f, 0.4f, 0}, {-0.1f, 0.4f, 0}};
  const vitrel::Vector3f tilted[4] = {{0.1f, -0.4f, 0}, {0.9f, -0.4f, 0.9f}, {0.1f, 0.4f, 0}, {0.9f, 0.4f, 0.9f}};
  const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
  CrossRoadsMeshBuilder builder;
  auto resources = vitrel::MakeSmart<CZvVectorCrossRenderResourceManager>();
  vitrel::SmartPtr<vitrel::Texture> white = CreateDefaultJunctionTexture(rs_.Get(), resources.Get());
  ASSERT_TRUE(white);
  CrossDrawContext context;
  context.renderSystem = rs_.Get();
  context.resources = resources.Get();
  const CrossLightSet lights = DefaultCrossLights(kCrossDefaultLightIntensity);
  const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};

  vitrel::RefQueue<vitrel::Renderer> plain, blended;
  vitrel::LayoutParameter lp(&framework_);
  lp.SetQueues(&plain, &blended);
  for (const vitrel::Vector3f* corners : {flat, tilted}) {
    auto item = builder.CreateMeshItem(corners, nullptr, nullptr, 4, quad, 6, 4, 90001, 24, true, kCrossDrawModeModel);
    ASSERT_TRUE(item);
    EXPECT_TRUE(AddModelRenderer(context, &lp, item.Get(), color, down.m, white.Get(), lights));
    // No texture: nothing.
    EXPECT_FALSE(AddModelRenderer(context, &lp, item.Get(), color, down.m, nullptr, lights));
  }
  EXPECT_EQ(plain.Size(), 2u) << "model items are opaque";
  auto target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kScreen);
  ASSERT_TRUE(target);
  const std::vector<uint8_t> image = vitrel::gl_test::DrawQueuesTopRowFirst(
      rs_.Get(), target.Get(), kScreen, kScreen, vitrel::Vector4f{0, 0, 0, 1}, {&plain, &blended});
  auto at = [&image](int32_t x, int32_t y) { return image.data() + (static_cast<size_t>(y) * kScreen + x) * 4; };
  // Each face: the technique's ambient term on its normal plus the two side
  // lights (colour x the cosine towards the light), times the colour.
  auto shade = [&lights](double x, double y, double z) {
    const double l = sqrt(x * x + y * y + z * z);
    x /= l;
    y /= l;
    z /= l;
    double value = 0.282095 * -1.44119819 + 0.488603 * y * -0.45205417 + 0.488603 * z * 2.65969994 +
                   0.488603 * x * 0.30191855 + 1.092548 * x * y * 0.00658159 + 1.092548 * y * z * 0.33198596 +
                   (0.946176 * z * z - 0.315392) * -0.78831863 + 1.092548 * x * z * -0.18915172 +
                   0.546274 * (x * x - y * y) * 0.03142224;
    for (int32_t i = 0; i < kCrossLitLightCount; ++i) {
      const float* d = lights.directions[i];
      value += lights.colors[i][0] * std::max(0.0, -(x * d[0] + y * d[1] + z * d[2]));
    }
    return value;
  };
  struct Face {
    int32_t x;
    double normal[3];
  };
  const double up = shade(0, 0, 1);
  const double side = shade(-0.9, 0, 0.8);
  ASSERT_GT(fabs(up - side), 0.05) << "the faces are shaded apart";
  for (const Face& face : {Face{kScreen / 4, {0, 0, 1}}, Face{kScreen * 3 / 4, {-0.9, 0, 0.8}}}) {
    const double expected = shade(face.normal[0], face.normal[1], face.normal[2]);
    const uint8_t* p = at(face.x, kScreen / 2);
    EXPECT_NEAR(p[0], 255.0 * expected, 3.0) << face.x;
    EXPECT_NEAR(p[1], 255.0 * expected * 0.5, 3.0) << face.x;
    EXPECT_NEAR(p[2], 255.0 * expected * 0.25, 3.0) << face.x;
    EXPECT_EQ(p[3], 255) << face.x;
  }

  // The lights the technique takes: the first two side lights, towards the
  // light.
  float dirs[kCrossLitLightCount][4];
  float colors[kCrossLitLightCount][4];
  CrossLitLights(lights, dirs, colors);
  for (int32_t i = 0; i < kCrossLitLightCount; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(dirs[i][c], -lights.directions[i][c]);
    EXPECT_EQ(dirs[i][3], 0.0f);
    EXPECT_FLOAT_EQ(colors[i][0], lights.colors[i][0]);
  }
}

namespace {

constexpr uint32_t kRouteLineArgb = 0xFF20C0F0u;
constexpr uint32_t kArrowArgb = 0xFFF0E020u;

// The alphas of the queued plain renderers drawn in `argb`, in queue order.
std::vector<float> AlphasOf(const vitrel::RefQueue<vitrel::Renderer>& queue, uint32_t argb) {
  float want[4];
  veld::ColorARGBToFloat4(argb, want);
  std::vector<float> alphas;
  for (size_t i = 0; i < queue.Size(); ++i) {
    auto* renderer = dynamic_cast<vitrel::MaterialRenderer*>(queue.GetAt(i));
    if (renderer == nullptr) continue;
    const float* c = renderer->GetColorParam()->color;
    if (fabsf(c[0] - want[0]) < 1e-4f && fabsf(c[1] - want[1]) < 1e-4f && fabsf(c[2] - want[2]) < 1e-4f)
      alphas.push_back(c[3]);
  }
  return alphas;
}

}  // namespace

// The third fixture junction with a guide route: the route line and the
// key's arrows while the camera holds, cross-faded to the last key's arrows
// over the fade when the glide starts.
TEST_F(JunctionItemsGlTest, TheGuideLineCrossFadesToTheLastKeysArrows) {
  auto log = std::make_shared<junction_test::FakeRouteLog>();
  overlay_.routeMeshFactory = junction_test::FakeRouteFactory(log);
  CrossRoadsMapSvc* service = LoadFixture();
  ASSERT_NE(service, nullptr);
  int32_t advance = kCrossPostureEventAdvance;
  for (int passed = 0; passed < 2; ++passed) {
    scene_->LayoutCross(nullptr);
    scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
    scene_->LayoutCross(nullptr);
    scene_->LayoutCross(nullptr);
  }
  ASSERT_EQ(service->GetQueuedCount(), 0u);
  HideCards(service);  // the third junction's
  vitrel::SmartPtr<CrossStyleTable> styles = StyleFor(service);
  const CrossMeshItemList& line = service->GetGuideRouteItems(kCrossGroupNaviLine);
  const CrossMeshItemList& arrows = service->GetGuideRouteItems(kCrossGroupArrows);
  ASSERT_EQ(line.size(), 2u);
  ASSERT_EQ(arrows.size(), 4u) << "walls and top of two arrow ranges";
  CrossStyleEntry entry;
  entry.argb = kRouteLineArgb;
  for (const auto& item : line) styles->Put(item->classCode, item->subCode, entry);
  entry.argb = kArrowArgb;
  for (const auto& item : arrows) styles->Put(item->classCode, item->subCode, entry);
  service->SetStyleTable(styles.Get());
  const size_t items = service->GetRenderItems().size() + service->GetBackdropItems().size();

  struct Frame {
    int64_t advanceMillis;
    bool startGlide;
    size_t routeLine;
    std::vector<float> arrowAlphas;
  };
  // Hold: the first key's arrows, also on the frame that takes the event
  // (the glide starts on the next). The glide: the previous key's arrows at
  // 1 - a and the last key's at a (nothing at a = 0), then the last key's
  // alone once the fade is over.
  const Frame frames[] = {
      {0, false, 2, {1.0f, 1.0f}},
      {0, true, 2, {1.0f, 1.0f}},
      {0, false, 2, {1.0f, 1.0f}},
      {kCrossFadeMillis / 4, false, 2, {0.75f, 0.75f, 0.25f, 0.25f}},
      {kCrossFadeMillis * 3 / 4, false, 2, {1.0f, 1.0f}},
  };
  for (size_t f = 0; f < sizeof frames / sizeof frames[0]; ++f) {
    const Frame& frame = frames[f];
    now_ += frame.advanceMillis;
    if (frame.startGlide) scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
    vitrel::RefQueue<vitrel::Renderer> plain, blended;
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    lp.SetQueues(&plain, &blended);
    ASSERT_TRUE(service->LayoutCross(&lp));
    EXPECT_EQ(plain.Size() + blended.Size(), items + frame.routeLine + frame.arrowAlphas.size()) << f;
    EXPECT_EQ(AlphasOf(plain, kRouteLineArgb).size() + AlphasOf(blended, kRouteLineArgb).size(), frame.routeLine) << f;
    std::vector<float> alphas = AlphasOf(plain, kArrowArgb);
    const std::vector<float> faded = AlphasOf(blended, kArrowArgb);
    alphas.insert(alphas.end(), faded.begin(), faded.end());
    ASSERT_EQ(alphas.size(), frame.arrowAlphas.size()) << f;
    for (size_t i = 0; i < alphas.size(); ++i) EXPECT_NEAR(alphas[i], frame.arrowAlphas[i], 1e-3f) << f;
    if (f == 0) {
      // The guide line is on screen in its colour.
      auto target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kScreen);
      ASSERT_TRUE(target);
      const std::vector<uint8_t> image = vitrel::gl_test::DrawQueuesTopRowFirst(
          rs_.Get(), target.Get(), kScreen, kScreen, vitrel::Vector4f{0, 0, 0, 1}, {&plain, &blended});
      size_t lineColoured = 0;
      for (size_t p = 0; p + 3 < image.size(); p += 4) {
        if (abs(image[p] - 0x20) <= 2 && abs(image[p + 1] - 0xC0) <= 2 && abs(image[p + 2] - 0xF0) <= 2) ++lineColoured;
      }
      EXPECT_GT(lineColoured, 100u);
    }
  }
  // Without style entries for the route meshes the guide line draws nothing.
  service->SetStyleTable(StyleFor(service).Get());
  vitrel::RefQueue<vitrel::Renderer> plain, blended;
  vitrel::LayoutParameter lp(&framework_);
  lp.SetQueues(&plain, &blended);
  EXPECT_FALSE(service->LayoutGuideLine(&lp));
  EXPECT_EQ(plain.Size() + blended.Size(), 0u);
}

namespace {

// One frame of the service through the render pipeline (draw order, frame
// buffer passes) onto the context's surface, read back top row first.
std::vector<uint8_t> PipelineFrame(vitrel::Framework* framework, vitrel::RenderSystem* rs, devkit::HeadlessEgl* egl,
                                   CrossRoadsMapSvc* service) {
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter parameter(framework);
  parameter.BeginFrame();
  parameter.SetQueues(&queue, &queue);
  EXPECT_TRUE(service->LayoutCross(&parameter));
  parameter.SetQueues(nullptr, nullptr);
  framework->GetResourceQueue()->Flush();
  vitrel::queue_test::DrainResourceQueue(framework->GetResourceQueue());
  auto pipeline = vitrel::MakeSmart<vitrel::RenderPipeline>(framework, false);
  pipeline->SetRenderSystem(rs);
  for (int c = 0; c < 3; ++c) pipeline->GetSettings().clear_color[c] = 0.0f;
  pipeline->GetSettings().clear_color[3] = 1.0f;
  pipeline->Build();
  auto camera = vitrel::MakeSmart<vitrel::Camera>(0);
  vitrel::CameraViewport viewport;
  viewport.width = kScreen;
  viewport.height = kScreen;
  camera->SetViewport(viewport);
  camera->SetPerspective(0.785f, 1.0f, 1.0f, 100.0f);
  for (size_t i = 0; i < queue.Size(); ++i) pipeline->AddRenderer(queue.GetAt(i));
  pipeline->Layout(camera.Get());
  pipeline->Prepare();
  pipeline->Render();
  const std::vector<uint8_t> bottomUp = egl->ReadPixels();
  queue.Clear();
  const size_t row = static_cast<size_t>(kScreen) * 4;
  std::vector<uint8_t> image(bottomUp.size());
  if (bottomUp.size() != row * kScreen) return {};
  for (int32_t y = 0; y < kScreen; ++y)
    memcpy(image.data() + static_cast<size_t>(y) * row, bottomUp.data() + static_cast<size_t>(kScreen - 1 - y) * row,
           row);
  return image;
}

// Pixels of `rgb` (within 6 levels per channel).
size_t CountColour(const std::vector<uint8_t>& image, const uint8_t rgb[3]) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < image.size(); i += 4) {
    if (abs(image[i] - rgb[0]) <= 6 && abs(image[i + 1] - rgb[1]) <= 6 && abs(image[i + 2] - rgb[2]) <= 6) ++n;
  }
  return n;
}

}  // namespace

// The fixture's card and guide board: drawn into their frame buffers once
// their points hold still, then shown every frame from the same texture;
// the card next to its junction point, the board upright on its two base
// points.
TEST_F(JunctionItemsGlTest, TheCardAndTheGuideBoardAreShownFromTheirFrameBuffers) {
  // The view's card text renderer is asked for once a frame (none here:
  // the cards' backgrounds alone are drawn).
  int32_t asked = 0;
  overlay_.cardTextSource = [&](const vitrel::Framework* view) {
    EXPECT_EQ(view, &framework_);
    ++asked;
    return CrossCardText();
  };
  CrossRoadsMapSvc* service = LoadFixture(&framework_, true);
  ASSERT_NE(service, nullptr);
  service->SetStyleTable(StyleFor(service).Get());
  CZvVectorCrossCardRenderObj* card = nullptr;
  CZvVectorCrossGuideBoardCardRenderObj* board = nullptr;
  for (auto& entry : service->GetRenderSource().GetRenderObjectGroup()) {
    if (auto* c = dynamic_cast<CZvVectorCrossCardRenderObj*>(entry.second.Get())) card = c;
    if (auto* b = dynamic_cast<CZvVectorCrossGuideBoardCardRenderObj*>(entry.second.Get())) board = b;
  }
  ASSERT_NE(card, nullptr);
  ASSERT_NE(board, nullptr);
  // The cards' own techniques, as a view installs them.
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
  const uint8_t cardRgb[3] = {0x1E, 0x5A, 0xA0};
  const uint8_t boardRgb[3] = {0x14, 0x8C, 0x3C};
  const auto draw = [&] { return PipelineFrame(&framework_, rs_.Get(), egl_.get(), service); };
  std::vector<uint8_t> image = draw();
  // The first frame only notes the card's point.
  EXPECT_EQ(card->GetDrawCount(), 0);
  EXPECT_EQ(CountColour(image, cardRgb), 0u);
  for (int frame = 0; frame < 6 && (card->GetDrawCount() == 0 || !board->IsRenderComplete()); ++frame) image = draw();
  EXPECT_GT(card->GetDrawCount(), 0);
  EXPECT_TRUE(board->IsRenderComplete());
  EXPECT_GE(asked, 2);
  EXPECT_EQ(card->GetMarkerCount(), 1u);
  EXPECT_GT(CountColour(image, cardRgb), 500u) << "the card";
  EXPECT_GT(CountColour(image, boardRgb), 100u) << "the guide board";
  // Under the cards, the junction itself: the pipeline's scene target holds a
  // stencil cleared to 0 and a depth cleared to the far plane, and neither
  // keeps the backdrop (at the far plane) or the lit road model away.
  const uint8_t backdropRgb[3] = {(kBackdropColor >> 16) & 0xFF, (kBackdropColor >> 8) & 0xFF, kBackdropColor & 0xFF};
  EXPECT_GT(CountColour(image, backdropRgb), image.size() / 4 / 2) << "the backdrop";
  size_t blue = 0;
  for (size_t i = 0; i + 3 < image.size(); i += 4) {
    if (image[i + 2] > 120 && image[i] < 60 && image[i + 1] < 120) ++blue;
  }
  EXPECT_GT(blue, 8000u) << "the road model (lit blue) beside the card";
  // The board's green lies within the screen bounds of its four points.
  float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
  for (const vitrel::Vector3f& p : board->GetPointList()) {
    vitrel::Vector3f screen;
    ASSERT_TRUE(service->GetCamera().LocalToScreen(screen, p, true));
    box[0] = std::min(box[0], screen.x), box[1] = std::min(box[1], screen.y);
    box[2] = std::max(box[2], screen.x), box[3] = std::max(box[3], screen.y);
  }
  size_t outside = 0;
  for (int32_t y = 0; y < kScreen; ++y) {
    for (int32_t x = 0; x < kScreen; ++x) {
      const uint8_t* px = image.data() + (static_cast<size_t>(y) * kScreen + x) * 4;
      const bool green =
          abs(px[0] - boardRgb[0]) <= 6 && abs(px[1] - boardRgb[1]) <= 6 && abs(px[2] - boardRgb[2]) <= 6;
      if (green && (x < box[0] - 2 || x > box[2] + 2 || y < box[1] - 2 || y > box[3] + 2)) ++outside;
    }
  }
  EXPECT_EQ(outside, 0u) << "the board between " << box[0] << "," << box[1] << " and " << box[2] << "," << box[3];
  ExpectReference(image, "junction_cards");
  // Shown again from the same texture: the same frame.
  EXPECT_EQ(draw(), image);

  // Taps: on a pixel of the drawn board, of the drawn card, of the guide
  // line's middle (no part: the cards stand off it), and of the bare
  // backdrop.
  const auto find = [&](const uint8_t rgb[3], int32_t* fx, int32_t* fy) {
    for (int32_t y = 0; y < kScreen; ++y) {
      for (int32_t x = 0; x < kScreen; ++x) {
        if (!vitrel::gl_test::DiffersFromBackground(image, kScreen, x, y, rgb, 2)) {
          *fx = x;
          *fy = y;
          return true;
        }
      }
    }
    return false;
  };
  const auto tap = [&](int32_t x, int32_t y) {
    const int32_t rect[4] = {x, y, x, y};
    return scene_->HitTest(rect);
  };
  int32_t x = 0;
  int32_t y = 0;
  ASSERT_TRUE(find(boardRgb, &x, &y));
  EXPECT_EQ(tap(x, y), kCrossHitGuideBoard) << x << "," << y;
  ASSERT_TRUE(find(cardRgb, &x, &y));
  EXPECT_EQ(tap(x, y), kCrossHitCard) << x << "," << y;
  const std::vector<std::vector<vitrel::Vector3f>>& outlines = service->GetGuideLinePolygons();
  ASSERT_FALSE(outlines.empty());
  vitrel::Vector3f middle(0, 0, 0);
  for (const vitrel::Vector3f& p : outlines.front()) middle = middle + p * (1.0f / outlines.front().size());
  vitrel::Vector3f onScreen;
  ASSERT_TRUE(service->GetCamera().LocalToScreen(onScreen, middle, true));
  const int32_t lx = static_cast<int32_t>(onScreen.x);
  const int32_t ly = static_cast<int32_t>(onScreen.y);
  ASSERT_TRUE(lx >= 0 && lx < kScreen && ly >= 0 && ly < kScreen);
  if (vitrel::gl_test::DiffersFromBackground(image, kScreen, lx, ly, cardRgb, 2) &&
      vitrel::gl_test::DiffersFromBackground(image, kScreen, lx, ly, boardRgb, 2)) {
    EXPECT_EQ(tap(lx, ly), kCrossHitNone) << "the guide line is no part";
  }
  const int32_t whole[4] = {0, 0, kScreen, kScreen};
  EXPECT_NE(scene_->HitTest(whole), kCrossHitNone) << "the whole area touches both";
  ASSERT_TRUE(find(backdropRgb, &x, &y));
  EXPECT_EQ(tap(x, y), kCrossHitNone) << x << "," << y;
  const int32_t inverted[4] = {10, 10, 5, 5};
  EXPECT_EQ(scene_->HitTest(inverted), kCrossHitNone);
  // Hidden, the board takes no taps.
  ASSERT_TRUE(find(boardRgb, &x, &y));
  board->SetVisible(false);
  EXPECT_NE(tap(x, y), kCrossHitGuideBoard);
}

// A card whose template names an image by its style item: in a view the
// style item's record comes from the map style, the template step loads the
// image into the resource manager under its key text, and the card
// component, asking its image source by that name, draws it in the card.
TEST_F(JunctionItemsGlTest, ACardDrawsTheImageItsTemplateNames) {
  framework_.Start();
  auto user = std::make_unique<::CoreUserParameter>(&framework_);
  ASSERT_TRUE(user->InstallCullServices());
  FakeStyleProvider provider;
  user->GetZoomColorStore().SetStyleProvider(&provider);
  CrossRoadsMapSvc* service = LoadFixture(&framework_, true);
  ASSERT_NE(service, nullptr);
  constexpr int32_t kImageId = 7;
  constexpr int32_t kCodeA = 91001, kCodeB = 3;
  const uint8_t imageRgb[3] = {0xE0, 0x20, 0xC0};
  service->GetResources().SetImageSource([&](uint32_t id, int32_t kind, CrossImage* out) {
    if (id != kImageId || kind != kCrossImageKindPlain) return false;
    out->width = out->height = 64;
    out->pixels.resize(64 * 64 * 4);
    for (size_t i = 0; i < out->pixels.size(); i += 4) {
      std::copy(imageRgb, imageRgb + 3, out->pixels.begin() + static_cast<std::ptrdiff_t>(i));
      out->pixels[i + 3] = 0xFF;
    }
    return true;
  });
  provider.style =
      MapStyleOf(*service, *StyleFor(service), 1, kBackdropColor, false, {ValuedRecord{kCodeA, kCodeB, kImageId}});
  CZvVectorCrossCardRenderObj* card = nullptr;
  for (auto& entry : service->GetRenderSource().GetRenderObjectGroup()) {
    if (auto* c = dynamic_cast<CZvVectorCrossCardRenderObj*>(entry.second.Get())) card = c;
  }
  ASSERT_NE(card, nullptr);
  CZvVectorCrossCardData* data = nullptr;
  for (const auto& c : service->GetCards()) {
    if (c && c->kind == kCrossCardKindCard) data = c.Get();
  }
  ASSERT_NE(data, nullptr);
  data->xml =
      "<div style='width:96px;height:48px;background-color:#FF1E5AA0;justify-content:center;align-items:center;'>"
      "<img src='{icon-1}' style='width:32px;height:32px'/></div>";
  data->styleItems = {CrossCardStyleItem{1, kCodeA, kCodeB, 0}};
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
  const uint8_t cardRgb[3] = {0x1E, 0x5A, 0xA0};
  std::vector<uint8_t> frame;
  for (int i = 0; i < 8 && (card->GetDrawCount() == 0 || CountColour(frame, imageRgb) == 0); ++i)
    frame = PipelineFrame(&framework_, rs_.Get(), egl_.get(), service);
  EXPECT_GT(card->GetDrawCount(), 0);
  EXPECT_TRUE(service->GetResources().FindTexture(CrossTextureKey(std::to_string(kImageId << 16))));
  const size_t cardPixels = CountColour(frame, cardRgb);
  const size_t imagePixels = CountColour(frame, imageRgb);
  EXPECT_GT(cardPixels, 300u) << "the card around the image";
  // The image is a third of the card's width and two thirds of its height.
  EXPECT_GT(imagePixels, cardPixels / 6) << "the named image inside the card";
  EXPECT_LT(imagePixels, cardPixels);
  scene_.Reset();
  user->GetZoomColorStore().SetStyleProvider(nullptr);
  user.reset();
  framework_.Stop();
}

// The styled models (the guide line's meshes) are lit from above and keep
// the call's alpha: a face towards the sky takes its full colour, a wall the
// ambient share; below full alpha they blend over what is drawn, and a
// style texture tints them.
TEST_F(JunctionItemsGlTest, StyledModelsAreLitFromAboveAndKeepTheirAlpha) {
  constexpr int32_t kClass = 90010, kSub = 1;
  constexpr uint32_t kModelArgb = 0xFFC08040u;
  const vitrel::Vector3f left[4] = {{-0.9f, -0.4f, 0}, {-0.1f, -0.4f, 0}, {-0.9f, 0.4f, 0}, {-0.1f, 0.4f, 0}};
  const vitrel::Vector3f right[4] = {{0.1f, -0.4f, 0}, {0.9f, -0.4f, 0}, {0.1f, 0.4f, 0}, {0.9f, 0.4f, 0}};
  const vitrel::Vector3f up[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const vitrel::Vector3f side[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  const vitrel::Vector2f uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
  CrossRoadsMeshBuilder builder;
  CrossMeshItemList items = {
      builder.CreateMeshItem(left, uvs, up, 4, quad, 6, 4, kClass, kSub, false, kCrossDrawModePlain),
      builder.CreateMeshItem(right, uvs, side, 4, quad, 6, 4, kClass, kSub, false, kCrossDrawModePlain)};
  ASSERT_TRUE(items[0] && items[1]);
  auto resources = vitrel::MakeSmart<CZvVectorCrossRenderResourceManager>();
  CrossImage tint;
  tint.width = tint.height = 1;
  tint.pixels = {0x80, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(CreateJunctionTexture(rs_.Get(), resources.Get(), "tint.png", tint));
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  struct Case {
    const char* name;
    float alpha;
    float background;  // grey level of the clear colour
    bool textured;
  };
  const Case cases[] = {
      {"opaque over black", 1.0f, 0.0f, false},
      {"half over white", 0.5f, 1.0f, false},
      {"a quarter over black", 0.25f, 0.0f, false},
      {"textured, half over white", 0.5f, 1.0f, true},
  };
  float colour[4];
  veld::ColorARGBToFloat4(kModelArgb, colour);
  for (const Case& c : cases) {
    auto styles = vitrel::MakeSmart<CrossStyleTable>();
    CrossStyleEntry entry;
    entry.argb = kModelArgb;
    if (c.textured) entry.image = "tint.png";
    styles->Put(kClass, kSub, entry);
    CrossDrawContext context;
    context.renderSystem = rs_.Get();
    context.resources = resources.Get();
    context.styles = styles.Get();
    CrossRoadsRenderer renderer;
    vitrel::RefQueue<vitrel::Renderer> plain, blended;
    vitrel::LayoutParameter lp(&framework_);
    lp.SetQueues(&plain, &blended);
    ASSERT_EQ(renderer.DrawStyledModels(context, &lp, items, false, identity.m, 0, 0.0f, c.alpha), 2) << c.name;
    EXPECT_EQ(blended.Size(), c.alpha < 1.0f ? 2u : 0u) << c.name << ": blended below full alpha";
    auto target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kScreen);
    ASSERT_TRUE(target);
    const float g = c.background;
    const std::vector<uint8_t> image = vitrel::gl_test::DrawQueuesTopRowFirst(
        rs_.Get(), target.Get(), kScreen, kScreen, vitrel::Vector4f{g, g, g, 1}, {&plain, &blended});
    const float tex[3] = {c.textured ? 128.0f / 255.0f : 1.0f, 1.0f, 1.0f};
    for (const auto& face : {std::make_pair(kScreen / 4, 1.0f), std::make_pair(kScreen * 3 / 4, kCrossModelAmbient)}) {
      const uint8_t* p = image.data() + (static_cast<size_t>(kScreen / 2) * kScreen + face.first) * 4;
      for (int ch = 0; ch < 3; ++ch) {
        const double lit = colour[ch] * face.second * tex[ch];
        const double want = 255.0 * (lit * c.alpha + g * (1.0 - c.alpha));
        EXPECT_NEAR(p[ch], want, 3.0) << c.name << " x " << face.first << " channel " << ch;
      }
    }
  }
}
