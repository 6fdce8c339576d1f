// The line renderer drawn on OpenGL ES 3 and read back: the line image by
// dash style and width, dashes at level 20, a shown range with an erase
// colour at full and partial opacity, and taps on a line across the
// antimeridian; the colour-list renderer's runs and gradient, the engine
// renderer's calls, and the polyline overlay's choice of renderer.
#include "OrvoCommon/line/gl_line_renderer.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/line/gl_line_list_renderers.h"
#include "OrvoCommon/line/gl_tile_line_overlay.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "qtk/sanitizer_build.h"

#if defined(QTK_ADDRESS_SANITIZER)
// The runtime's hook interface (GCC installs no sanitizer headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace line_renderer_test {
namespace {

using namespace orvo_common;
using orvo_render_test::PixelAt;
using orvo_render_test::Rgba;

// World units straight onto the 8 x 8 surface, offsets -4..4 about the
// centre, y southwards (down the screen).
constexpr float kLineProjection[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr double kLineCentreX = 100000000.0;
constexpr double kLineCentreY = 90000000.0;

ImageRef MakeImage(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
  static uint64_t nextId = 71000;
  auto image = std::make_shared<SharedImage>();
  image->id = nextId++;
  image->width = width;
  image->height = height;
  image->length = width * height * 4;
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->length));
  memcpy(image->pixels.get(), texels.data(), static_cast<size_t>(image->length));
  return image;
}

constexpr uint32_t kOpaqueGreen = 0xff00ff00u;  // bytes r, g, b, a
constexpr uint32_t kOpaqueWhite = 0xffffffffu;
constexpr uint32_t kClear = 0x00000000u;

// Code-made line images: the thin solid image white, the wide one green (so
// a probe tells which was used), square dashes two rows on, two off.
class LineImages : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t id) override {
    auto found = builtIn.find(id);
    return found != builtIn.end() ? found->second : nullptr;
  }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t kind) override {
    kinds.push_back(kind);
    switch (kind) {
      case kLineImageSolidWide:
        return wide;
      case kLineImageSolidThin:
        return thin;
      case kLineImageDashSquare:
        return dashes;
      default:
        return nullptr;
    }
  }
  ImageRef wide = MakeImage(1, 1, {kOpaqueGreen});
  ImageRef thin = MakeImage(1, 1, {kOpaqueWhite});
  ImageRef dashes =
      MakeImage(2, 4, {kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kClear, kClear, kClear, kClear});
  std::vector<int32_t> kinds;
  std::map<int32_t, ImageRef> builtIn;
};

class GLLineRendererDrawTest : public ::testing::Test {
 protected:
  static orvo_owner_test::FlatView View(double x) {
    orvo_owner_test::FlatView view(x, kLineCentreY, orvo_render_test::kSurfaceSize);
    view.view = orvo_render_test::kIdentity;
    view.projection = kLineProjection;
    view.viewProjection = kLineProjection;
    return view;
  }
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    images_ = std::make_shared<LineImages>();
    style_.SetResourceProvider(images_);
    render_ = std::make_unique<GLRenderContext>();
    MakeContext(kLineCentreX);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    renderer_.ReleaseResources();
    context_.reset();
    owner_.reset();
    render_.reset();
  }
  void MakeContext(double centreX) {
    owner_ = std::make_unique<orvo_owner_test::FlatViewOwner>(View(centreX));
    context_ = std::make_unique<GLOverlayMapContext>(owner_.get(), nullptr, &style_);
    context_->SetRenderContext(render_.get());
    context_->UpdateMapState();
    renderer_.SetMapContext(context_.get());
  }
  // A horizontal line through the middle row pair, x offsets given.
  void Line(std::vector<double> offsets, double width) {
    points_.clear();
    for (double x : offsets) {
      points_.push_back(kLineCentreX + x);
      points_.push_back(kLineCentreY);
    }
    renderer_.SetPoints(points_.data(), static_cast<int32_t>(offsets.size()));
    renderer_.SetWidth(width);
  }

  std::shared_ptr<LineImages> images_;
  GLOverlayVectorStyle style_;
  std::unique_ptr<GLRenderContext> render_;
  std::unique_ptr<orvo_owner_test::FlatViewOwner> owner_;
  std::unique_ptr<GLOverlayMapContext> context_;
  std::vector<double> points_;
  GLLineRenderer renderer_;
};

bool Lit(const Rgba& p) { return p.r + p.g + p.b > 60; }

TEST(GLLineRendererTest, LevelsClampToTheSlotsALineKeeps) {
  struct Case {
    float zoom;
    int32_t level;
  };
  const Case cases[] = {{20.5f, 20}, {21.0f, 20}, {25.0f, 20}, {19.2f, 20}, {3.0f, 3}, {0.2f, 1}, {-2.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(GLLineRenderer::LevelForZoom(c.zoom), c.level) << c.zoom;
  EXPECT_EQ(GLLineRenderer::LevelForZoom(NAN), 0);
}

TEST(GLLineRendererTest, ManyStampsDrawOnlyWholeStampsInTheEnlargedView) {
  // View (100, 100) 50 x 50: enlarged by half on every side, 75..175 (x
  // shifted for the wrapped copy).
  const double view[4] = {100, 100, 50, 50};
  auto stamp = [](double x, double y) {
    std::vector<LineStampVertex> vertices(kStampVertices);
    for (int32_t v = 0; v < kStampVertices; ++v) {
      vertices[v].center[0] = x;
      vertices[v].center[1] = y;
      vertices[v].texCoord[0] = static_cast<float>(v);
    }
    return vertices;
  };
  struct Case {
    double x, y, shift;
    bool kept;
  };
  const Case cases[] = {
      {120, 120, 0, true},  {75, 175, 0, true},    {74.9, 120, 0, false},  {120, 175.1, 0, false},
      {300, 120, 0, false}, {300, 120, 200, true}, {120, 120, 200, false},
  };
  std::vector<LineStampVertex> out;
  for (const Case& c : cases) {
    const std::vector<LineStampVertex> one = stamp(c.x, c.y);
    out = {LineStampVertex{}};
    StampsInView(one.data(), kStampVertices, view, c.shift, &out);
    EXPECT_EQ(out.size(), c.kept ? static_cast<size_t>(kStampVertices) : 0u) << c.x << ", " << c.y << " " << c.shift;
  }
  // Three stamps, the middle one out of view: the other two whole, in order;
  // a partial stamp at the end is left out.
  std::vector<LineStampVertex> three = stamp(100, 100);
  for (const auto& more : {stamp(500, 100), stamp(150, 150)}) three.insert(three.end(), more.begin(), more.end());
  StampsInView(three.data(), static_cast<int32_t>(three.size()) - 1, view, 0.0, &out);
  ASSERT_EQ(out.size(), static_cast<size_t>(kStampVertices));
  StampsInView(three.data(), static_cast<int32_t>(three.size()), view, 0.0, &out);
  ASSERT_EQ(out.size(), 2u * kStampVertices);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].texCoord[0], static_cast<float>(i % kStampVertices)) << i;
  EXPECT_EQ(out.back().center[0], 150.0);
}

TEST_F(GLLineRendererDrawTest, SolidLinesTakeTheThinImageUnderEightPixels) {
  renderer_.SetColor({1, 1, 1, 1});
  Line({-4, 4}, 2.0);
  renderer_.Draw();
  EXPECT_EQ(renderer_.CurrentLevel(), 20);
  ASSERT_FALSE(images_->kinds.empty());
  EXPECT_EQ(images_->kinds.back(), kLineImageSolidThin);
  // Rows 3 and 4 are the line's, white from the thin image; rows 2 and 5 not.
  EXPECT_GT(PixelAt(4, 3).r, 200);
  EXPECT_GT(PixelAt(4, 4).r, 200);
  EXPECT_GT(PixelAt(4, 4).g, 200);
  EXPECT_FALSE(Lit(PixelAt(4, 1)));
  EXPECT_FALSE(Lit(PixelAt(4, 6)));

  // Eight pixels and wider: the wide image (green).
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  renderer_.SetWidth(10.0);
  renderer_.Draw();
  EXPECT_EQ(images_->kinds.back(), kLineImageSolidWide);
  EXPECT_GT(PixelAt(4, 1).g, 200);
  EXPECT_GT(PixelAt(4, 6).g, 200);
  EXPECT_LT(PixelAt(4, 6).r, 20);

  // Points given while reduction is off, then reduction switched on without
  // new points: the line still draws.
  for (bool reduce : {false, true}) {
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    renderer_.SetReducePoints(reduce);
    if (!reduce) Line({-4, 4}, 10.0);
    renderer_.Draw();
    EXPECT_GT(PixelAt(4, 4).g, 200) << reduce;
  }
}

// An SDK-embedded engine's owner: its world units per pixel are twice as
// many when asked at the engine's zoom as at the owner's own.
class EmbeddedEngineOwner : public orvo_owner_test::FlatViewOwner {
 public:
  using FlatViewOwner::FlatViewOwner;
  float GetEngineZoom() override { return kEngineZoom; }
  float GetGLUnitWithWin(float pixels, float zoom) override {
    return FlatViewOwner::GetGLUnitWithWin(pixels, zoom) * (zoom == kEngineZoom ? 2.0f : 1.0f);
  }
  static constexpr float kEngineZoom = 17.5f;
};

TEST_F(GLLineRendererDrawTest, LineWidthsConvertAtTheEmbeddedEnginesZoom) {
  owner_ = std::make_unique<EmbeddedEngineOwner>(View(kLineCentreX));
  context_ = std::make_unique<GLOverlayMapContext>(owner_.get(), nullptr, &style_);
  context_->SetRenderContext(render_.get());
  context_->UpdateMapState();
  renderer_.SetMapContext(context_.get());
  renderer_.SetColor({1, 1, 1, 1});
  Line({-4, 4}, 2.0);
  renderer_.Draw();
  // Two pixels are four world units at the engine's zoom: rows 2 to 5.
  for (int row : {2, 3, 4, 5}) EXPECT_GT(PixelAt(4, row).r, 200) << row;
  EXPECT_FALSE(Lit(PixelAt(4, 1)));
  EXPECT_FALSE(Lit(PixelAt(4, 6)));
  // The image still follows the width in pixels.
  EXPECT_EQ(images_->kinds.back(), kLineImageSolidThin);
}

TEST_F(GLLineRendererDrawTest, SquareDashesRepeatEveryRatioTimesTheWidthAtLevel20) {
  renderer_.SetColor({1, 1, 1, 1});
  renderer_.SetDashStyle(kLineDashSquare);
  Line({-4, 4}, 2.0);
  renderer_.Draw();
  EXPECT_EQ(images_->kinds.back(), kLineImageDashSquare);
  // The image is 2 x 4: one period is 2 x the 2-pixel width = 4 pixels,
  // half of it drawn.
  bool lit[8];
  for (int x = 0; x < 8; ++x) lit[x] = Lit(PixelAt(x, 4));
  EXPECT_EQ(lit[0], lit[1]);
  EXPECT_EQ(lit[2], lit[3]);
  EXPECT_NE(lit[0], lit[2]);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(lit[x], lit[x + 4]) << x;
}

TEST_F(GLLineRendererDrawTest, AShownRangeDrawsTheErasedPartInTheEraseColourNeverBlendedOverIt) {
  Line({-4, 0, 4}, 2.0);
  renderer_.SetColor({0, 0, 1, 1});
  EraseSettings erase;
  erase.visible = true;
  erase.color = {1, 0, 0, 1};
  renderer_.SetErase(erase);
  renderer_.SetShowRangeEnabled(true);
  renderer_.SetShowRange(1.0, 2.0);
  for (float opacity : {1.0f, 0.5f}) {
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    renderer_.SetOpacity(opacity);
    renderer_.Draw();
    const int expected = static_cast<int>(255 * opacity);
    for (int x = 0; x < 4; ++x) {
      const Rgba erased = PixelAt(x, 4);
      EXPECT_NEAR(erased.r, expected, 3) << "erased column " << x << " opacity " << opacity;
      EXPECT_LT(erased.b, 3) << "erased column " << x;
    }
    for (int x = 4; x < 8; ++x) {
      const Rgba shown = PixelAt(x, 4);
      EXPECT_NEAR(shown.b, expected, 3) << "shown column " << x << " opacity " << opacity;
      EXPECT_LT(shown.r, 3) << "shown column " << x << " opacity " << opacity;
    }
  }
  // A range that is empty shows nothing of the line colour.
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  renderer_.SetShowRange(2.0, 1.0);
  renderer_.SetOpacity(1.0f);
  renderer_.Draw();
  for (int x = 0; x < 8; ++x) EXPECT_LT(PixelAt(x, 4).b, 3) << x;
}

TEST_F(GLLineRendererDrawTest, TapsOnALineAcrossTheAntimeridianHitBothCopies) {
  // The view sits just east of x = 0, in the wrapped copy of the line.
  MakeContext(50.0);
  points_ = {kWorldWidthLevel20 - 100.0, kLineCentreY, kWorldWidthLevel20 + 100.0, kLineCentreY};
  renderer_.SetPoints(points_.data(), 2);
  renderer_.SetWidth(2.0);
  renderer_.SetCrossesAntimeridian(true);
  renderer_.Draw();
  ASSERT_FALSE(renderer_.Runs().empty());
  EXPECT_TRUE(renderer_.HitTest(50.0, kLineCentreY, 0.0));
  EXPECT_TRUE(renderer_.HitTest(kWorldWidthLevel20 + 50.0, kLineCentreY, 0.0));
  EXPECT_FALSE(renderer_.HitTest(50.0, kLineCentreY + 5.0, 0.0));
  renderer_.SetCrossesAntimeridian(false);
  EXPECT_FALSE(renderer_.HitTest(50.0, kLineCentreY, 0.0));
}

// A tap hits a line within half its width of either leg (one world unit a
// pixel here), on its bend too, and misses beyond; a line drawn fully
// transparent is not hit.
TEST_F(GLLineRendererDrawTest, TapsHitALineWithinItsWidth) {
  // West to east, then north (y grows southwards: up the screen is -y).
  points_ = {kLineCentreX - 40.0, kLineCentreY, kLineCentreX, kLineCentreY, kLineCentreX, kLineCentreY - 40.0};
  renderer_.SetPoints(points_.data(), 3);
  renderer_.SetWidth(10.0);
  renderer_.Draw();
  ASSERT_FALSE(renderer_.Runs().empty());
  const struct {
    const char* what;
    double dx, dy;  // from the bend
    bool hit;
  } taps[] = {
      {"on the first leg", -20.0, 0.0, true},
      {"just inside its southern edge", -20.0, 4.9, true},
      {"just inside its northern edge", -20.0, -4.9, true},
      {"just past its southern edge", -20.0, 5.1, false},
      {"on the second leg", 0.0, -20.0, true},
      {"just inside the second leg's eastern edge", 4.9, -20.0, true},
      {"just past the second leg's eastern edge", 5.1, -20.0, false},
      {"on the bend", 0.0, 0.0, true},
      {"inside the bend", -4.0, -4.0, true},
      {"a width beyond the first leg's end", -50.0, 0.0, false},
      {"far from both", 20.0, 20.0, false},
  };
  for (const auto& t : taps) {
    EXPECT_EQ(t.hit, renderer_.HitTest(kLineCentreX + t.dx, kLineCentreY + t.dy, 0.0)) << t.what;
  }
  renderer_.SetOpacity(0.0f);
  EXPECT_FALSE(renderer_.HitTest(kLineCentreX - 20.0, kLineCentreY, 0.0)) << "fully transparent";
}

TEST(GLLineListTest, ListEntriesFollowTheIndexListAndSkipIndexesOutsideTheLine) {
  struct Case {
    std::vector<int32_t> indexes;
    int32_t count;
    int32_t entries;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {{0, 5, 9}, 11, 3, {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2}},
      {{}, 4, 3, {0, 0, 0, 0}},
      {{3}, 4, 1, {0, 0, 0, 0}},  // [count - 1]: the first entry throughout
      {{0, 2}, 5, 1, {0, 0, 0, 0, 0}},
      // Indexes from outside the line name no run.
      {{-4, 0, 100, 2}, 4, 3, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(LineListEntries(c.indexes, c.count, c.entries), c.expected);
}

TEST_F(GLLineRendererDrawTest, AColourListColoursEachRunFromItsIndex) {
  GLMultiColorLineRenderer colors;
  colors.SetMapContext(context_.get());
  points_.clear();
  for (int i = 0; i <= 10; ++i) {
    points_.push_back(kLineCentreX - 4.0 + 0.8 * i);
    points_.push_back(kLineCentreY);
  }
  colors.SetPoints(points_.data(), 11);
  colors.SetWidth(2.0);
  colors.SetIndexList({0, 5, 9});
  colors.SetColorList({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}});
  colors.Draw();
  // Points 0-4 (x -4..0) red, 5-8 (0..3.2) green, from 9 (3.2..4) blue; the
  // change points survive the reduction of the straight line.
  for (int x = 0; x < 4; ++x) EXPECT_GT(PixelAt(x, 4).r, 200) << x;
  for (int x = 4; x < 7; ++x) EXPECT_GT(PixelAt(x, 4).g, 200) << x;
  EXPECT_GT(PixelAt(7, 4).b, 200);
  EXPECT_LT(PixelAt(7, 4).g, 20);

  // A gradient over [0, 10] blends by distance: point 5 lies halfway along
  // (10 of 20 units), point 4 a fifth of the way, though it is 4 of 10 by index.
  const double xs[] = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20};
  points_.clear();
  for (double x : xs) {
    points_.push_back(kLineCentreX + x);
    points_.push_back(kLineCentreY);
  }
  colors.SetPoints(points_.data(), 11);
  colors.SetIndexList({0, 10});
  colors.SetColorList({{0, 0, 0, 1}, {1, 1, 1, 1}});
  colors.SetGradient(true);
  colors.Draw();
  ASSERT_EQ(colors.PointColors().size(), 11u);
  EXPECT_NEAR(colors.PointColors()[5].r, 0.5f, 1e-5f);
  EXPECT_NEAR(colors.PointColors()[4].r, 0.2f, 1e-5f);
  EXPECT_NEAR(colors.PointColors()[10].r, 1.0f, 1e-5f);
  colors.ReleaseResources();
}

// An owner that records the engine's polyline overlay calls.
class RecordingEngine : public orvo_owner_test::FlatViewOwner {
 public:
  using FlatViewOwner::FlatViewOwner;
  std::string CreatePolylineOverlay() override {
    ++creates;
    return "line" + std::to_string(creates);
  }
  bool SetPolylineOverlayParams(const std::string& name, const EnginePolylineParams& params) override {
    sent.push_back({name, params});
    return true;
  }
  void RemoveNamedOverlay(uint32_t, const std::string& name) override { removed.push_back(name); }
  uint32_t GetEngineId() override { return 7; }
  std::string CreateArrowOverlay() override {
    ++arrowCreates;
    return "arrow" + std::to_string(arrowCreates);
  }
  void UpdateArrowOverlay(uint32_t, const std::string& name, const EngineArrowParams& params) override {
    arrows.push_back({name, params});
  }
  void RegisterTexture(const EngineTextureRecord& record) override {
    textures.push_back(record);
    texturePixels.emplace_back(record.pixels, record.pixels + record.byteLength);
  }
  std::vector<EngineTextureRecord> textures;
  std::vector<std::vector<uint8_t>> texturePixels;
  int arrowCreates = 0;
  std::vector<std::pair<std::string, EngineArrowParams>> arrows;

  int creates = 0;
  std::vector<std::pair<std::string, EnginePolylineParams>> sent;
  std::vector<std::string> removed;
};

TEST(GLEngineLineRendererTest, CreatesOnceSendsOnChangeAndRemovesItsOverlay) {
  RecordingEngine engine(orvo_owner_test::FlatView(0, 0, 8));
  GLOverlayMapContext context(&engine, nullptr, nullptr);
  context.UpdateMapState();
  const double xy[] = {1, 2, 3, 4, 5, 6};
  {
    GLEngineLineRenderer line;
    line.SetMapContext(&context);
    line.SetPoints(xy, 3);
    line.Draw();
    ASSERT_EQ(engine.creates, 1);
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].first, "line1");
    EXPECT_EQ(engine.sent[0].second.width, 20.0f);
    EXPECT_EQ(engine.sent[0].second.points, std::vector<double>(xy, xy + 6));
    line.Draw();  // nothing changed: nothing sent
    EXPECT_EQ(engine.sent.size(), 1u);
    line.SetWidth(20.0);  // the same width is sent again
    line.SetColor({1, 0, 0, 1});
    line.Draw();
    EXPECT_EQ(engine.sent.size(), 2u);
    EXPECT_FALSE(line.HitTest(1, 2, 0));
    line.ReleaseResources();
    EXPECT_TRUE(engine.removed.empty());  // on the render thread, after the pass
    context.GetPendingTasks()->RunAll();
    EXPECT_EQ(engine.removed, std::vector<std::string>{"line1"});
    // Drawn again after its release: a new engine overlay.
    line.Draw();
    EXPECT_EQ(engine.creates, 2);
  }
  // Destroyed while its second overlay exists: that one goes too.
  context.GetPendingTasks()->RunAll();
  EXPECT_EQ(engine.removed, (std::vector<std::string>{"line1", "line2"}));
}

TEST(GLPolylineOverlayTest, RendererFollowsListsAndEngineFlagAndLeavesNoEngineLineBehind) {
  RecordingEngine engine(orvo_owner_test::FlatView(0, 0, 8));
  GLOverlayMapContext context(&engine, nullptr, nullptr);
  context.UpdateMapState();
  GLPolylineOptions options(kTypePolyline);
  const double xy[] = {0, 0, 10, 0, 20, 0};
  options.SetPoints(xy, 3, true);
  GLPolylineOverlay line;
  line.SetOptions(&options);
  line.SetMapContext(&context);
  line.SetWidth(4.0);

  // Nothing to draw with one point or no width: the renderer stays.
  GLPolylineOptions onePoint(kTypePolyline);
  onePoint.SetPoints(xy, 1, true);
  line.SetOptions(&onePoint);
  line.SetColorList({{1, 0, 0, 1}, {0, 1, 0, 1}});
  line.Draw();
  EXPECT_EQ(line.RendererKind(), kLineRendererSingle);
  line.SetOptions(&options);

  line.Draw();
  EXPECT_EQ(line.RendererKind(), kLineRendererColorList);
  line.SetColorList({});
  line.Draw();
  EXPECT_EQ(line.RendererKind(), kLineRendererSingle);

  line.SetUseEngine(true);
  line.Draw();
  EXPECT_EQ(line.RendererKind(), kLineRendererEngine);
  EXPECT_EQ(engine.creates, 1);
  ASSERT_EQ(engine.sent.size(), 1u);
  EXPECT_EQ(engine.sent[0].second.width, 4.0f);
  // Leaving the engine kind removes the engine's line.
  line.SetUseEngine(false);
  line.Draw();
  EXPECT_EQ(line.RendererKind(), kLineRendererSingle);
  context.GetPendingTasks()->RunAll();
  EXPECT_EQ(engine.removed, std::vector<std::string>{"line1"});
  line.Release();
}

TEST_F(GLLineRendererDrawTest, ARaisedArrowLivesInTheEngineAndAFlatOneIsAnArrowCappedLine) {
  RecordingEngine engine(View(kLineCentreX));
  GLOverlayMapContext context(&engine, nullptr, &style_);
  context.SetRenderContext(render_.get());
  context.UpdateMapState();
  GLOverlayOptions options(kTypeNavigateArrow);
  const double xy[] = {kLineCentreX - 4, kLineCentreY, kLineCentreX + 1, kLineCentreY};
  options.SetPoints(xy, 2, true);
  GLNavigateArrowOverlay arrow;
  arrow.SetOptions(&options);
  arrow.SetMapContext(&context);
  arrow.Set3D(true);
  arrow.SetWidth(2.0);
  arrow.SetLineColor(1, 1, 1, 1);
  arrow.Draw();
  ASSERT_EQ(engine.arrowCreates, 1);
  ASSERT_EQ(engine.arrows.size(), 1u);
  EXPECT_EQ(engine.arrows[0].first, "arrow1");
  EXPECT_EQ(engine.arrows[0].second.width, 2.0f);
  EXPECT_EQ(engine.arrows[0].second.textureIds[2], 7);
  EXPECT_EQ(engine.arrows[0].second.points.size(), 4u);
  // Nothing changed: nothing sent again.
  arrow.Draw();
  EXPECT_EQ(engine.arrows.size(), 1u);
  arrow.SetHidden(true);
  arrow.Draw();
  ASSERT_EQ(engine.arrows.size(), 2u);
  EXPECT_FALSE(engine.arrows[1].second.visible);
  arrow.SetHidden(false);

  // Flat: the engine arrow is hidden once, then the line draws with an
  // arrow head past its last point.
  arrow.Set3D(false);
  arrow.Draw();
  ASSERT_EQ(engine.arrows.size(), 3u);
  EXPECT_FALSE(engine.arrows[2].second.visible);
  EXPECT_TRUE(engine.arrows[2].second.points.empty());
  arrow.Draw();
  EXPECT_EQ(engine.arrows.size(), 3u);
  EXPECT_EQ(arrow.FlatLine()->GetLineCap(), kLineCapArrow);
  EXPECT_GT(PixelAt(0, 4).r, 200);  // the line
  EXPECT_GT(PixelAt(2, 4).r, 200);
  EXPECT_GT(PixelAt(5, 5).r, 200);  // the head past x = 1, wider than the line
  EXPECT_LT(PixelAt(2, 5).r, 20);   // beside the line before it
  arrow.Release();
  context.GetPendingTasks()->RunAll();
  EXPECT_EQ(engine.removed, std::vector<std::string>{"arrow1"});
}

// The first raised arrow of a container hands the style's built-in images
// 5 to 7 to the engine before it creates its engine arrow; a missing image
// and one whose pixels are short of its size are left out, and a second
// arrow of the same container hands over nothing.
TEST(GLNavigateArrowTest, TheFirstRaisedArrowOfAContainerRegistersTheBuiltInArrowImages) {
  auto images = std::make_shared<LineImages>();
  images->builtIn[5] = MakeImage(2, 1, {kOpaqueGreen, kOpaqueWhite});
  ImageRef shortImage = MakeImage(1, 1, {kOpaqueWhite});
  shortImage->width = 4;
  shortImage->height = 4;
  images->builtIn[6] = shortImage;
  images->builtIn[7] = MakeImage(1, 1, {kOpaqueWhite});
  images->builtIn[8] = MakeImage(1, 1, {kOpaqueWhite});
  GLOverlayVectorStyle style;
  style.SetResourceProvider(images);
  RecordingEngine engine(orvo_owner_test::FlatView(kLineCentreX, kLineCentreY, 8));
  GLOverlayMapContext context(&engine, nullptr, &style);
  GLOverlayOptions options(kTypeNavigateArrow);
  const double xy[] = {kLineCentreX, kLineCentreY, kLineCentreX + 1, kLineCentreY};
  options.SetPoints(xy, 2, true);
  GLNavigateArrowOverlay first;
  GLNavigateArrowOverlay second;
  for (GLNavigateArrowOverlay* arrow : {&first, &second}) {
    arrow->SetOptions(&options);
    arrow->SetMapContext(&context);
    arrow->Set3D(true);
    arrow->Draw();
  }
  EXPECT_EQ(engine.arrowCreates, 2);
  ASSERT_EQ(engine.textures.size(), 2u);
  const struct {
    int32_t id, width, height;
    std::vector<uint8_t> pixels;
  } expected[] = {{5, 2, 1, {0, 0xff, 0, 0xff, 0xff, 0xff, 0xff, 0xff}}, {7, 1, 1, {0xff, 0xff, 0xff, 0xff}}};
  for (size_t i = 0; i < 2; ++i) {
    const EngineTextureRecord& record = engine.textures[i];
    EXPECT_EQ(record.id, expected[i].id);
    EXPECT_EQ((std::vector<int32_t>{record.width, record.height, record.bytesPerPixel, record.iconKind}),
              (std::vector<int32_t>{expected[i].width, expected[i].height, 4, kEngineTextureRgba}));
    EXPECT_TRUE(record.mipmaps);
    EXPECT_EQ(engine.texturePixels[i], expected[i].pixels) << record.id;
  }
  first.Release();
  second.Release();
  context.GetPendingTasks()->RunAll();
}

TEST(GLMultiLineOptionsTest, CopiedGroupsDropEmptyOnesAndBorrowedOnesStay) {
  const double a[] = {0, 0, 1, 1};
  GLMultiLineOptions options;
  EXPECT_EQ(options.TypeCode(), kTypePolyline);
  options.SetLineGroups({{a, 2}, {a, 0}, {nullptr, 3}}, true);
  ASSERT_EQ(options.GetLineGroups().size(), 1u);
  EXPECT_NE(options.GetLineGroups()[0].first, a);
  EXPECT_TRUE(options.PointsChanged());
  options.SetLineGroups({{a, 2}, {a, 0}}, false);
  ASSERT_EQ(options.GetLineGroups().size(), 2u);
  EXPECT_EQ(options.GetLineGroups()[0].first, a);
}

TEST_F(GLLineRendererDrawTest, TileLinesDrawInOneCallAndAStencilClipShowsThemOnlyOnTwos) {
  std::vector<std::vector<double>> lines;
  for (int row = 0; row < 4; ++row) {
    lines.push_back({kLineCentreX - 4, kLineCentreY - 3 + 2 * row, kLineCentreX + 4, kLineCentreY - 3 + 2 * row});
  }
  std::vector<GLLineGroup> groups;
  for (const auto& line : lines) groups.emplace_back(line.data(), 2);
  GLMultiLineOptions options;
  options.SetLineGroups(groups, true);
  GLTileLineOverlay tiles;
  tiles.SetOptions(&options);
  tiles.SetMapContext(context_.get());
  tiles.SetWidth(1.0);
  tiles.SetColor(1, 1, 1, 1);
  tiles.Draw();
  EXPECT_EQ(tiles.Renderer()->DrawCount(), 1);
  // Rows 0, 2, 4 and 6 hold the four lines (y -3, -1, 1, 3 going down).
  int lit = 0;
  for (int y = 0; y < 8; ++y) lit += PixelAt(3, y).r > 200 ? 1 : 0;
  EXPECT_EQ(lit, 4);
  EXPECT_FALSE(tiles.HitTest(kLineCentreX, kLineCentreY - 3, 0));

  // Clipped to a stencil that holds no 2: nothing shows.
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  tiles.SetStencilClip(true);
  tiles.Draw();
  EXPECT_EQ(tiles.Renderer()->DrawCount(), 1);
  for (int y = 0; y < 8; ++y) EXPECT_LT(PixelAt(3, y).r, 10) << y;
  // With 2 written over the western half, only that half shows.
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 4, 8);
  glClearStencil(2);
  glClear(GL_STENCIL_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearStencil(0);
  tiles.Draw();
  int west = 0, east = 0;
  for (int y = 0; y < 8; ++y) {
    west += PixelAt(1, y).r > 200 ? 1 : 0;
    east += PixelAt(6, y).r > 200 ? 1 : 0;
  }
  EXPECT_EQ(west, 4);
  EXPECT_EQ(east, 0);
  tiles.Release();
}

// A device that only notes what it is asked to draw (no GL work, so the
// driver's allocations stay out of what a test counts).
class RecordingDevice : public GLRenderDevice {
 public:
  explicit RecordingDevice(GLShaderManager* shaders) : GLRenderDevice(shaders) {}
  void draw(const GLDrawCommand& command) override {
    ++draws;
    vertices = command.vertexCount;
    auto view = command.uniforms.find("inViewMatrix");
    viewX = view != command.uniforms.end() ? view->second.floats()[12] : 0.0f;
  }
  int32_t draws = 0;
  int32_t vertices = 0;
  // The x translation of the draw's view matrix.
  float viewX = 0.0f;
};

class RecordingRenderContext : public GLRenderContext {
 public:
  GLRenderDevice* GetRenderDevice() const override { return device.get(); }
  std::unique_ptr<RecordingDevice> device = std::make_unique<RecordingDevice>(GetShaderManager());
};

// Heap allocations made on the counting thread while it counts.
thread_local bool tCountAllocations = false;
std::atomic<int64_t> gCountedAllocations{0};
#if defined(QTK_ADDRESS_SANITIZER)
void CountingMallocHook(const volatile void*, size_t) {
  if (tCountAllocations) gCountedAllocations.fetch_add(1, std::memory_order_relaxed);
}
void CountingFreeHook(const volatile void*) {}
bool InstallCountingHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountingMallocHook, CountingFreeHook) != 0;
  return installed;
}
#endif

// Two lines of one tile overlay: a square ring (its first point repeated
// last) and an open corner.
struct TileRingLines {
  TileRingLines() {
    for (const double* p = kRing; p < kRing + 10; p += 2) {
      ring.push_back(kLineCentreX + p[0]);
      ring.push_back(kLineCentreY + p[1]);
    }
    for (const double* p = kCorner; p < kCorner + 6; p += 2) {
      corner.push_back(kLineCentreX + p[0]);
      corner.push_back(kLineCentreY + p[1]);
    }
  }
  static constexpr double kRing[10] = {-2, -2, 2, -2, 2, 2, -2, 2, -2, -2};
  static constexpr double kCorner[6] = {-3, 3, 3, 3, 3, -3};
  std::vector<double> ring;
  std::vector<double> corner;
};

TEST_F(GLLineRendererDrawTest, TileLineRingsCloseWhereTheyMeetThemselvesOnlyWhenAsked) {
  render_ = std::make_unique<RecordingRenderContext>();
  MakeContext(kLineCentreX);
  auto* device = static_cast<RecordingRenderContext*>(render_.get())->device.get();
  const TileRingLines lines;
  // Vertices drawn for `groups`: rings closed, the whole overlay closed.
  auto drawn = [&](const std::vector<GLLineGroup>& groups, bool rings, bool closed) {
    GLMultiLineOptions options;
    options.SetLineGroups(groups, true);
    GLTileLineOverlay tiles;
    tiles.SetOptions(&options);
    tiles.SetMapContext(context_.get());
    tiles.SetWidth(1.0);
    tiles.SetColor(1, 1, 1, 1);
    tiles.SetRendererReducePoints(false);
    tiles.SetClosedRings(rings);
    tiles.SetClosed(closed);
    device->vertices = 0;
    tiles.Draw();
    tiles.Release();
    return device->vertices;
  };
  const GLLineGroup ring(lines.ring.data(), 5);
  const GLLineGroup corner(lines.corner.data(), 3);
  // The ring's four corners without its repeated point, drawn closed.
  const GLLineGroup square(lines.ring.data(), 4);
  const int32_t open = drawn({ring}, false, false);
  const int32_t closedRing = drawn({ring}, true, false);
  ASSERT_GT(open, 0);
  // Closed, the ring gets the joint at its start it lacked open, and is the
  // square drawn closed.
  EXPECT_GT(closedRing, open);
  EXPECT_EQ(closedRing, drawn({square}, false, true));
  // A line that does not come back to its start stays open.
  EXPECT_EQ(drawn({corner}, true, false), drawn({corner}, false, false));
  EXPECT_EQ(drawn({ring, corner}, true, false), closedRing + drawn({corner}, false, false));
}

TEST_F(GLLineRendererDrawTest, TileLinesAllocateNothingInSteadyFrames) {
#if !defined(QTK_ADDRESS_SANITIZER)
  GTEST_SKIP() << "allocations are counted through the address sanitizer's allocator hooks";
#else
  ASSERT_TRUE(InstallCountingHooks());
  render_ = std::make_unique<RecordingRenderContext>();
  MakeContext(kLineCentreX);
  auto* device = static_cast<RecordingRenderContext*>(render_.get())->device.get();
  const TileRingLines lines;
  struct Case {
    bool stencilClip;
    bool onGround;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    GLMultiLineOptions options;
    options.SetLineGroups({{lines.ring.data(), 5}, {lines.corner.data(), 3}}, true);
    GLTileLineOverlay tiles;
    tiles.SetOptions(&options);
    tiles.SetMapContext(context_.get());
    tiles.SetWidth(1.0);
    tiles.SetColor(1, 1, 1, 1);
    tiles.SetClosedRings(true);
    tiles.SetStencilClip(c.stencilClip);
    if (c.onGround) tiles.SetGroundHeight(10.0);
    // The first frame builds the meshes, the texture and the command.
    tiles.Draw();
    const int32_t draws = device->draws;
    constexpr int kSteadyFrames = 20;
    gCountedAllocations.store(0);
    tCountAllocations = true;
    for (int frame = 0; frame < kSteadyFrames; ++frame) tiles.Draw();
    tCountAllocations = false;
    EXPECT_EQ(device->draws - draws, kSteadyFrames) << c.stencilClip << c.onGround;
    EXPECT_EQ(gCountedAllocations.load(), 0) << "stencil " << c.stencilClip << ", on the ground " << c.onGround;
    tiles.Release();
  }
#endif
}

TEST_F(GLLineRendererDrawTest, TileLinesKeepTheirVerticesWhileTheViewMovesAndRebuildOnlyForANewSlotOrLines) {
  render_ = std::make_unique<RecordingRenderContext>();
  MakeContext(kLineCentreX);
  auto* device = static_cast<RecordingRenderContext*>(render_.get())->device.get();
  const TileRingLines lines;
  GLMultiLineOptions options;
  options.SetLineGroups({{lines.ring.data(), 5}, {lines.corner.data(), 3}}, true);
  GLTileLineOverlay tiles;
  tiles.SetOptions(&options);
  tiles.SetMapContext(context_.get());
  tiles.SetWidth(1.0);
  tiles.SetColor(1, 1, 1, 1);
  tiles.SetClosedRings(true);
  const GLTileLineRenderer* renderer = tiles.Renderer();
  struct Counts {
    int32_t meshes;
    int32_t rebases;
    int32_t vertices;
    float viewX;
  };
  auto frame = [&] {
    const int32_t draws = device->draws;
    tiles.Draw();
    EXPECT_EQ(device->draws, draws + 1);
    return Counts{renderer->MeshBuilds(), renderer->Rebases(), device->vertices, device->viewX};
  };
  auto view = [&](double centreX, float zoom) {
    orvo_owner_test::FlatView made = View(centreX);
    made.zoom = zoom;
    owner_ = std::make_unique<orvo_owner_test::FlatViewOwner>(made);
    context_ = std::make_unique<GLOverlayMapContext>(owner_.get(), nullptr, &style_);
    context_->SetRenderContext(render_.get());
    context_->UpdateMapState();
    tiles.SetMapContext(context_.get());
  };
  const Counts first = frame();
  EXPECT_EQ(first.meshes, 2);
  EXPECT_EQ(first.rebases, 1);
  ASSERT_GT(first.vertices, 0);
  // Still frames build nothing and draw the same vertices.
  for (int still = 0; still < 3; ++still) {
    const Counts again = frame();
    EXPECT_EQ(again.meshes, first.meshes);
    EXPECT_EQ(again.rebases, first.rebases);
    EXPECT_EQ(again.vertices, first.vertices);
    EXPECT_EQ(again.viewX, first.viewX);
  }
  // A pan only moves the view: the lines' origin lies a unit further west
  // of the centre.
  view(kLineCentreX + 1.0, 20.0f);
  const Counts panned = frame();
  EXPECT_EQ(panned.meshes, first.meshes);
  EXPECT_EQ(panned.rebases, first.rebases);
  EXPECT_EQ(panned.vertices, first.vertices);
  EXPECT_FLOAT_EQ(panned.viewX, first.viewX - 1.0f);
  // Another zoom slot tessellates its own lines; back at the first slot
  // its array is drawn as kept.
  view(kLineCentreX + 1.0, 15.0f);
  const Counts slot = frame();
  EXPECT_EQ(slot.meshes, first.meshes + 2);
  EXPECT_EQ(slot.rebases, first.rebases + 1);
  EXPECT_EQ(frame().meshes, slot.meshes);
  view(kLineCentreX + 1.0, 20.0f);
  const Counts back = frame();
  EXPECT_EQ(back.meshes, slot.meshes);
  EXPECT_EQ(back.rebases, slot.rebases);
  EXPECT_EQ(back.vertices, first.vertices);
  // A reduction limit below the slot and new lines rebuild it.
  tiles.SetReduceLevelLimit(12);
  const Counts limited = frame();
  EXPECT_EQ(limited.meshes, back.meshes + 2);
  options.SetLineGroups({{lines.corner.data(), 3}}, true);
  const Counts relined = frame();
  EXPECT_EQ(relined.meshes, limited.meshes + 1);
  EXPECT_LT(relined.vertices, limited.vertices);
  EXPECT_EQ(frame().meshes, relined.meshes);
  tiles.Release();
}

// Exposes the split of long quads.
class SplitProbe : public GLLineRenderer {
 public:
  LineVertexRange SplitMesh() {
    LineVertexRange range;
    range.data = Mesh()->Vertices();
    range.count = Mesh()->VertexCount();
    SplitLongSegments(&range);
    return range;
  }
};

TEST_F(GLLineRendererDrawTest, QuadsLongerThan8192PixelsAreCutAndRebasedPerPiece) {
  SplitProbe line;
  line.SetMapContext(context_.get());
  points_ = {kLineCentreX - 50000, kLineCentreY, kLineCentreX + 50000, kLineCentreY};
  line.SetPoints(points_.data(), 2);
  line.SetWidth(2.0);
  line.Draw();
  const LineVertexRange split = line.SplitMesh();
  // 100000 units over pieces of at most 8192: 13 quads.
  ASSERT_NE(split.owned, nullptr);
  ASSERT_EQ(split.count, 13 * 6);
  EXPECT_FLOAT_EQ(split.data[split.count - 1].distance, 100000.0f);
  for (int32_t i = 0; i < split.count; ++i) {
    EXPECT_GE(split.data[i].rebasedDistance, 0.0f) << i;
    EXPECT_LE(split.data[i].rebasedDistance, 2.0f + 8192.0f) << i;
  }
  // A short line is only rebased, in place.
  points_ = {kLineCentreX - 4, kLineCentreY, kLineCentreX + 4, kLineCentreY};
  line.SetPoints(points_.data(), 2);
  line.Draw();
  EXPECT_EQ(line.SplitMesh().owned, nullptr);
  line.ReleaseResources();
}

TEST(GLPolylineOverlayTest, TheRendererKindFollowsTheListsTextureAndEngineFlags) {
  struct Case {
    const char* what;
    bool colors;
    bool useTexture;
    bool texture;
    bool textures;
    bool engine;
    int32_t kind;
  };
  const Case cases[] = {
      {"plain", false, false, false, false, false, kLineRendererSingle},
      {"colour list", true, false, false, false, false, kLineRendererColorList},
      {"texture wins over colours", true, true, true, false, false, kLineRendererSingle},
      {"texture list", true, true, false, true, false, kLineRendererTextureList},
      {"texture list without use texture", false, false, false, true, false, kLineRendererSingle},
      {"engine over everything", true, true, true, true, true, kLineRendererEngine},
  };
  orvo_owner_test::FlatViewOwner owner(orvo_owner_test::FlatView(0, 0, 8));
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  const double xy[] = {0, 0, 10, 0, 20, 0};
  for (const Case& c : cases) {
    GLPolylineOptions options(kTypePolyline);
    options.SetPoints(xy, 3, true);
    GLPolylineOverlay line;
    line.SetOptions(&options);
    line.SetMapContext(&context);
    line.SetWidth(2.0);
    if (c.colors) line.SetColorList({{1, 0, 0, 1}, {0, 1, 0, 1}});
    line.SetUseTexture(c.useTexture);
    if (c.texture) line.SetTexture(MakeImage(1, 1, {kOpaqueWhite}));
    if (c.textures) line.SetTextureList({MakeImage(1, 1, {kOpaqueWhite}), MakeImage(1, 1, {kOpaqueGreen})});
    line.SetUseEngine(c.engine);
    line.Draw();
    EXPECT_EQ(line.RendererKind(), c.kind) << c.what;
  }
}

TEST_F(GLLineRendererDrawTest, EmptyTextureListsDrawNothingAndListRenderersIgnoreClosed) {
  GLTextureListLineRenderer textures;
  textures.SetMapContext(context_.get());
  Line({-4, 4}, 2.0);
  textures.SetPoints(points_.data(), 2);
  textures.SetWidth(2.0);
  textures.SetTextureList({std::make_shared<SharedImage>(), std::make_shared<SharedImage>()});
  textures.SetIndexList({1});
  textures.Draw();
  for (int x = 0; x < 8; ++x) EXPECT_LT(PixelAt(x, 4).r + PixelAt(x, 4).g, 10) << x;
  // A texture list of real images draws the line.
  textures.SetTextureList({MakeImage(1, 1, {kOpaqueGreen})});
  textures.Draw();
  EXPECT_GT(PixelAt(4, 4).g, 200);
  textures.ReleaseResources();

  // Closed does not reach the list renderers: the mesh stays open.
  GLMultiColorLineRenderer colors;
  colors.SetMapContext(context_.get());
  colors.SetPoints(points_.data(), 2);
  colors.SetWidth(2.0);
  colors.SetClosed(true);
  colors.Draw();
  ASSERT_FALSE(colors.Runs().empty());
  EXPECT_EQ(colors.Runs().size(), 1u);
  EXPECT_EQ(colors.Runs()[0].segmentCount, 1);
  colors.ReleaseResources();
}

}  // namespace
}  // namespace line_renderer_test
