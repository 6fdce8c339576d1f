// The junction-view overlay drawn by real pipeline frames on a headless
// OpenGL ES 3 context into its offscreen target: a captured view read back
// by screenshot against a reference image, the scene drawn once per
// package while a moved car redraws only itself, the screenshot results,
// and what a captured frame queues against a normal one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/quad_mesh_builder.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "map_base/poi/point_label_services.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/tests/vector_overlay_test_support.h"
#include "qtk/geo_converter.h"
#include "render/gles/gles_functions.h"
#include "techniques/card_label_technique_library.h"

namespace veld {
namespace vector_test {
namespace {

using canvas_test::Rgb;

constexpr int32_t kSize = 128;
constexpr int32_t kAreaW = 64;
constexpr int32_t kAreaH = 48;
constexpr int32_t kBackgroundId = 41;
constexpr int32_t kCarId = 42;
constexpr int32_t kArrowId = 43;
constexpr int32_t kCarTexW = 8;
constexpr int32_t kCarTexH = 16;
constexpr double kCarLon = 116.39;
constexpr double kCarLat = 39.91;
// Where the car stands in the scene: on the guide line, a third along.
constexpr double kCarSceneX = 20.0;
constexpr double kCarSceneY = 24.0;
// The junction scene of a real package draws its roads, lanes and models
// in many parts; the counting test's scene draws this many.
constexpr int32_t kManyParts = 40;
const Rgb kBackground = {30, 60, 200};
const Rgb kCar = {240, 200, 20};
const Rgb kGuide = {0, 200, 0};
const Rgb kScene = {kRecordingSceneColor[0], kRecordingSceneColor[1], kRecordingSceneColor[2]};

// Creates real overlay textures in the view's texture map.
class GlTextureCache : public point_test::TextureMap {
 public:
  bool add(int32_t id, int32_t w, int32_t h, const Rgb& c) { return add(id, w, h, c, c); }
  // The top half of the image `top`, the bottom half `bottom` (row 0 first).
  bool add(int32_t id, int32_t w, int32_t h, const Rgb& top, const Rgb& bottom) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      const Rgb& c = i / 4 / static_cast<size_t>(w) < static_cast<size_t>(h) / 2 ? top : bottom;
      pixels[i] = static_cast<uint8_t>(c.r);
      pixels[i + 1] = static_cast<uint8_t>(c.g);
      pixels[i + 2] = static_cast<uint8_t>(c.b);
      pixels[i + 3] = 255;
    }
    OverlayTextureParam param;
    param.resID = id;
    param.iconType = kOverlayIconRGBA;
    param.dataBuffer = pixels.data();
    param.dataSize = static_cast<int32_t>(pixels.size());
    param.width = w;
    param.height = h;
    auto texture = vitrel::MakeSmart<CMapOverlayTexture>(renderSystem);
    texture->setResID(id, false);
    if (!texture->setTextureParam(param, true)) return false;
    target->textures[id] = texture;
    return true;
  }
  vitrel::RenderSystem* renderSystem = nullptr;
  point_test::TextureMap* target = nullptr;
};

// The car converts to the scene relative to an origin that puts the test's
// car position at (kCarSceneX, kCarSceneY).
class CarPlacingScene : public RecordingCrossScene {
 public:
  CarPlacingScene() : parts_(kPartCapacity) {
    parts_.setTextureProvider([this](vitrel::Framework*, const std::string&) {
      return partTexture ? partTexture() : vitrel::SmartPtr<vitrel::Texture>();
    });
  }
  // The flat quad, then texturedParts - 1 small textured quads, as the
  // parts of a real junction scene are textured meshes.
  bool LayoutCross(vitrel::LayoutParameter* layout) override {
    ++sceneDraws;
    // A junction whose roads leave the scenery bare.
    if (!drawsScene) return true;
    bool drawn = DrawQuad(layout);
    float matrix[16];
    MakeOrthoMatrix(matrix, 0.0f, kAreaW, kAreaH, 0.0f, -1.0f, 1.0f);
    for (int32_t i = 1; i < texturedParts && drawn; ++i) {
      const float x = static_cast<float>(i % 8) * 8.0f;
      const float y = static_cast<float>(i / 8) * 8.0f;
      drawn = parts_.layoutQuad(layout, layout->GetFramework(), x, y, x + 4.0f, y + 4.0f, matrix, 0xFFFFFFFFu);
    }
    return drawn;
  }
  int32_t texturedParts = 1;
  bool drawsScene = true;
  std::function<vitrel::SmartPtr<vitrel::Texture>()> partTexture;

 private:
  static constexpr size_t kPartCapacity = 64;
  QuadMeshBuilder parts_;
};

// Every call through the engine's GL table, counted.
int32_t& GlCalls() {
  static int32_t calls = 0;
  return calls;
}
template <int N, class R, class... A>
R (*g_original)
(A...) = nullptr;
template <int N, class R, class... A>
R CountedCall(A... args) {
  ++GlCalls();
  return g_original<N, R, A...>(args...);
}
template <int N, class R, class... A>
void Hook(R (*&slot)(A...)) {
  g_original<N, R, A...> = slot;
  slot = &CountedCall<N, R, A...>;
}
const vitrel::GLESFunctions& CountingGlTable() {
  static const vitrel::GLESFunctions table = [] {
    vitrel::GLESFunctions t = vitrel::DefaultGLESFunctions();
    Hook<0>(t.ActiveTexture);
    Hook<1>(t.BindBuffer);
    Hook<2>(t.BindFramebuffer);
    Hook<3>(t.BindTexture);
    Hook<4>(t.BlendEquationSeparate);
    Hook<5>(t.BlendFuncSeparate);
    Hook<6>(t.Clear);
    Hook<7>(t.ClearColor);
    Hook<8>(t.ClearDepthf);
    Hook<9>(t.ClearStencil);
    Hook<10>(t.ColorMask);
    Hook<11>(t.CullFace);
    Hook<12>(t.DepthFunc);
    Hook<13>(t.DepthMask);
    Hook<14>(t.Disable);
    Hook<15>(t.DisableVertexAttribArray);
    Hook<16>(t.DrawArrays);
    Hook<17>(t.DrawElements);
    Hook<18>(t.Enable);
    Hook<19>(t.EnableVertexAttribArray);
    Hook<20>(t.FrontFace);
    Hook<21>(t.LineWidth);
    Hook<22>(t.PixelStorei);
    Hook<23>(t.PolygonOffset);
    Hook<24>(t.ReadPixels);
    Hook<25>(t.Scissor);
    Hook<26>(t.StencilFuncSeparate);
    Hook<27>(t.StencilMaskSeparate);
    Hook<28>(t.StencilOpSeparate);
    Hook<29>(t.UseProgram);
    Hook<30>(t.VertexAttrib4f);
    Hook<31>(t.VertexAttribPointer);
    Hook<32>(t.Viewport);
    return t;
  }();
  return table;
}

struct Shot {
  int32_t calls = 0;
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
};

void KeepShot(uint8_t* pixels, int32_t width, int32_t height, void* context) {
  auto* shot = static_cast<Shot*>(context);
  ++shot->calls;
  shot->width = width;
  shot->height = height;
  if (pixels != nullptr) shot->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
}

class VectorOverlayGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Open(kSize, kSize));
    view_.framework = gl_.framework();
    view_.posture.width = view_.posture.height = kSize;
    cache_.renderSystem = gl_.renderSystem();
    cache_.target = view_.textures;
    ASSERT_TRUE(cache_.add(kBackgroundId, 4, 4, kBackground));
    ASSERT_TRUE(cache_.add(kCarId, kCarTexW, kCarTexH, kCar));
    ASSERT_TRUE(cache_.add(kArrowId, 4, 4, {255, 255, 255}));
    SetEngineBool(gl_.framework(), kEngineBoolDrawVectorCar, true);
    SetEngineBool(gl_.framework(), kEngineBoolCapturedVector, true);
    attached_ = std::make_unique<AttachedVectorOverlay>(&view_, false);
    scene_ = attached_->replaceScene(std::make_unique<CarPlacingScene>());
    double px = 0.0;
    double py = 0.0;
    LonLatToPixel(kVectorCrossDefaultZoomLevel, kCarLon, kCarLat, px, py);
    scene_->originX = px - kCarSceneX;
    scene_->originY = py - kCarSceneY;
    MapVectorOverLay* overlay = attached_->overlay;
    overlay->setBackgroundResId(kBackgroundId);
    overlay->setCarResId(kCarId);
    overlay->setArrowResId(false, kArrowId);
    overlay->setDisplayMode(kVectorDisplayOffscreen1);
  }
  void TearDown() override {
    attached_.reset();
    view_.textures->textures.clear();
    gl_.Close();
  }
  int32_t Send() {
    VectorCrossAttr attr = AreaAttr(kAreaW, kAreaH);
    attr.guideColor[0] = static_cast<uint8_t>(kGuide.r);
    attr.guideColor[1] = static_cast<uint8_t>(kGuide.g);
    attr.guideColor[2] = static_cast<uint8_t>(kGuide.b);
    attr.guideColor[3] = 255;
    const uint8_t bytes[4] = {9, 8, 7, 6};
    const int32_t result = attached_->overlay->setVectorData(attr, bytes, sizeof bytes, nullptr);
    attached_->overlay->setVectorCar({kCarLon, kCarLat, 0.0}, 90);
    return result;
  }
  std::vector<uint8_t> Frame() {
    return gl_.Frame([&](vitrel::LayoutParameter* layout) { attached_->overlay->Layout(layout); });
  }
  VectorFrameCounts Counts() const { return attached_->inner()->lastFrameCounts(); }
  static Rgb At(const Shot& shot, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * shot.width + x) * 4;
    return {shot.pixels[at], shot.pixels[at + 1], shot.pixels[at + 2]};
  }
  static bool Near(const Rgb& a, const Rgb& b) {
    return abs(a.r - b.r) <= canvas_test::kChannelTolerance && abs(a.g - b.g) <= canvas_test::kChannelTolerance &&
           abs(a.b - b.b) <= canvas_test::kChannelTolerance;
  }

  canvas_test::GlFrame gl_;
  VectorTestView view_;
  GlTextureCache cache_;
  std::unique_ptr<AttachedVectorOverlay> attached_;
  CarPlacingScene* scene_ = nullptr;  // owned by the installed host
};

TEST_F(VectorOverlayGlTest, ACapturedViewReadsBackAsTheReferenceImage) {
  ASSERT_EQ(Send(), 0);
  Frame();  // draws the scene and captures it
  EXPECT_TRUE(attached_->inner()->isCaptured());
  Frame();  // the copy with the car on top
  Shot shot;
  ASSERT_EQ(attached_->overlay->captureScreenshot(0, 0, kAreaW, kAreaH, &KeepShot, &shot), kScreenshotQueued);
  Frame();
  ASSERT_EQ(shot.calls, 1);
  ASSERT_EQ(shot.pixels.size(), static_cast<size_t>(kAreaW) * kAreaH * 4);
  // The scene, the guide line across the middle and the car on it, top row
  // first.
  EXPECT_TRUE(Near(At(shot, 50, 8), kScene)) << "scene above the line";
  EXPECT_TRUE(Near(At(shot, 50, 40), kScene)) << "scene below the line";
  EXPECT_TRUE(Near(At(shot, 45, 24), kGuide)) << "guide line";
  EXPECT_TRUE(Near(At(shot, 20, 24), kCar)) << "car";
  frame_test::ExpectReferenceMatch(shot.pixels, kAreaW, kAreaH, "vector_junction_capture");
}

TEST_F(VectorOverlayGlTest, AnOddRegionReachesTheListenerTopRowFirst) {
  ASSERT_EQ(Send(), 0);
  Frame();
  Frame();
  // Rows 21 to 27 of the area: the guide line is rows 21..26, the scene
  // colour below it: an odd height whose middle row stays in place.
  Shot shot;
  ASSERT_EQ(attached_->overlay->captureScreenshot(40, 21, 8, 7, &KeepShot, &shot), kScreenshotQueued);
  Frame();
  ASSERT_EQ(shot.calls, 1);
  ASSERT_EQ(shot.height, 7);
  EXPECT_TRUE(Near(At(shot, 2, 0), kGuide)) << "top row";
  EXPECT_TRUE(Near(At(shot, 2, 3), kGuide)) << "middle row";
  EXPECT_TRUE(Near(At(shot, 2, 6), kScene)) << "bottom row";
}

TEST_F(VectorOverlayGlTest, TheSceneIsDrawnOncePerPackageAndAMovedCarRedrawsOnlyItself) {
  ASSERT_EQ(Send(), 0);
  for (int i = 0; i < 4; ++i) {
    Frame();
    EXPECT_EQ(scene_->sceneDraws.load(), 1) << "frame " << i;
  }
  EXPECT_EQ(Counts().captureBlits, 1);
  EXPECT_EQ(Counts().carDraws, 1);
  EXPECT_EQ(Counts().guideLineDraws, 0);
  // The car moves along the line: drawn again, the scene is not.
  attached_->overlay->setVectorCar({kCarLon + 0.00002, kCarLat, 0.0}, 90);
  Frame();
  EXPECT_EQ(scene_->sceneDraws.load(), 1);
  EXPECT_EQ(Counts().carDraws, 1);
  EXPECT_EQ(Counts().sceneDraws, 0);
  // A new package is drawn and captured once more.
  ASSERT_EQ(Send(), 0);
  Frame();
  Frame();
  EXPECT_EQ(scene_->sceneDraws.load(), 2);
  EXPECT_EQ(Counts().captureCopies, 0);
  // Without captured drawing every frame draws the scene.
  SetEngineBool(gl_.framework(), kEngineBoolCapturedVector, false);
  Frame();
  Frame();
  EXPECT_EQ(scene_->sceneDraws.load(), 4);
}

TEST_F(VectorOverlayGlTest, ScreenshotResultsFollowTheModeTheRegionAndTheDrawnFrame) {
  ASSERT_EQ(Send(), 0);
  Shot shot;
  EXPECT_EQ(attached_->overlay->captureScreenshot(0, 0, 8, 8, &KeepShot, &shot), kScreenshotNothingToRead)
      << "nothing drawn yet";
  Frame();
  struct Case {
    const char* name;
    int32_t x, y, w, h;
    int32_t want;
  };
  const Case cases[] = {
      {"the whole area", 0, 0, kAreaW, kAreaH, kScreenshotQueued},
      {"one pixel too wide", 0, 0, kAreaW + 1, kAreaH, kScreenshotBadRegion},
      {"one pixel too tall", 0, 0, kAreaW, kAreaH + 1, kScreenshotBadRegion},
      {"shifted past the right edge", 1, 0, kAreaW, 8, kScreenshotBadRegion},
      {"zero width", 0, 0, 0, 8, kScreenshotBadRegion},
      {"zero height", 0, 0, 8, 0, kScreenshotBadRegion},
      {"negative x", -1, 0, 8, 8, kScreenshotBadRegion},
      {"a corner", kAreaW - 8, kAreaH - 8, 8, 8, kScreenshotQueued},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attached_->overlay->captureScreenshot(c.x, c.y, c.w, c.h, &KeepShot, &shot), c.want) << c.name;
  }
  Frame();
  EXPECT_EQ(shot.calls, 2) << "each queued request is answered once";
  attached_->overlay->setDisplayMode(kVectorDisplayNormal);
  EXPECT_EQ(attached_->overlay->captureScreenshot(0, 0, 8, 8, &KeepShot, &shot), kScreenshotNotOffscreen);
  // Mode 2 has no target until a frame is drawn in it.
  attached_->overlay->setDisplayMode(kVectorDisplayOffscreen2);
  EXPECT_EQ(attached_->overlay->captureScreenshot(0, 0, 8, 8, &KeepShot, &shot), kScreenshotNothingToRead);
  // A request whose mode is left before the next frame still ends, with
  // no pixels.
  attached_->overlay->setDisplayMode(kVectorDisplayOffscreen1);
  Frame();
  Shot left;
  ASSERT_EQ(attached_->overlay->captureScreenshot(0, 0, 8, 8, &KeepShot, &left), kScreenshotQueued);
  attached_->overlay->setDisplayMode(kVectorDisplayNormal);
  Frame();
  EXPECT_EQ(left.calls, 1);
  EXPECT_TRUE(left.pixels.empty());
}

TEST_F(VectorOverlayGlTest, ExitCardsAreMadeOncePerExitAndDroppedWithThePackage) {
  scene_->crossPictType = 1;
  scene_->exits = {{10, 10, 0}, {50, 10, 0}};
  ASSERT_EQ(Send(), 0);
  SetEngineBool(gl_.framework(), kEngineBoolCapturedVector, false);
  Frame();
  Frame();
  EXPECT_EQ(attached_->inner()->getExitCardCount(), 2);
  attached_->overlay->clearAll();
  EXPECT_EQ(attached_->inner()->getExitCardCount(), 0);
  // Only the junction views of picture type 1 have exit labels.
  scene_->crossPictType = 0;
  ASSERT_EQ(Send(), 0);
  Frame();
  EXPECT_EQ(attached_->inner()->getExitCardCount(), 0);
}

// An exit's card is drawn once into its frame buffer with the view's card
// text renderer, and its texture then stands at the exit in the scene: the
// white name over the scene around the exit, nothing of it elsewhere, and
// the view matches its reference. Later frames draw from the texture.
TEST_F(VectorOverlayGlTest, AnExitsNameStandsAtTheExitFromItsFrameBuffer) {
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(gl_.renderSystem()->GetRenderManager(),
                                              vitrel::CreateCardLabelTechniqueLibrary()));
  platform::RegisterHostFontLoader();
  glyph::GlyphEngineParam param;
  param.harfBuzz = true;
  glyph::GlyphEngine engine(param, maco::kCardTextGlyphEngine);
  std::unique_ptr<glyph::RenderRS> text =
      zrc::CreateGlyphRenderer(maco::kCardTextGlyphEngine, gl_.renderSystem(), gl_.framework()->GetResourceQueue(), 7);
  ASSERT_NE(text, nullptr);
  maco::PointLabelServices services;
  services.cardText = text.get();
  ASSERT_TRUE(maco::SetPointLabelServices(gl_.framework(), &services));
  scene_->crossPictType = 1;
  scene_->exits = {{32, 12, 0}};
  scene_->exitLabelHeight = 12.0f;
  // Across the heading: level.
  scene_->labelHeading = -90.0f;
  ASSERT_EQ(Send(), 0);
  SetEngineBool(gl_.framework(), kEngineBoolCapturedVector, false);
  // The view uploads its card glyphs once per frame, as its labels do.
  const auto frame = [&] {
    gl_.Frame([&](vitrel::LayoutParameter* layout) {
      attached_->overlay->Layout(layout);
      text->uploadTextures();
    });
  };
  int32_t drawn = 0;
  // Two draws into the frame buffer, then from the texture.
  for (int32_t n = 0; n < 4; ++n) {
    frame();
    drawn += Counts().exitLabelDraws;
  }
  EXPECT_EQ(drawn, 3) << "the texture stands from the frame its draws were done in";
  Shot shot;
  ASSERT_EQ(attached_->overlay->captureScreenshot(0, 0, kAreaW, kAreaH, &KeepShot, &shot), kScreenshotQueued);
  frame();
  ASSERT_EQ(shot.pixels.size(), static_cast<size_t>(kAreaW) * kAreaH * 4);
  int32_t nearExit = 0;
  int32_t elsewhere = 0;
  for (int32_t y = 0; y < kAreaH; ++y) {
    for (int32_t x = 0; x < kAreaW; ++x) {
      const Rgb c = At(shot, x, y);
      if (!(c.r > 200 && c.g > 200 && c.b > 200)) continue;
      if (abs(x - 32) <= 24 && abs(y - 12) <= 6) {
        ++nearExit;
      } else {
        ++elsewhere;
      }
    }
  }
  EXPECT_GT(nearExit, 10) << "the name at the exit";
  EXPECT_EQ(elsewhere, 0) << "white only at the exit";
  frame_test::ExpectReferenceMatch(shot.pixels, kAreaW, kAreaH, "vector_junction_exit_label");

  // With the junction resources' board image the name stands on its board:
  // the board's colour around the exit, nowhere else.
  constexpr int32_t kBoardId = 46;
  const Rgb board = {200, 40, 40};
  ASSERT_TRUE(cache_.add(kBoardId, 4, 4, board));
  std::vector<std::string> boards;
  scene_->resourceTextures = [&](const std::string& name) {
    boards.push_back(name);
    vitrel::SmartPtr<IOverlayTexture> texture = view_.textures->textures[kBoardId];
    return texture && texture->uploadTexture(&view_) ? texture->GetTexture() : vitrel::SmartPtr<vitrel::Texture>();
  };
  frame();
  EXPECT_EQ(Counts().exitBoardDraws, 1);
  EXPECT_EQ(boards, std::vector<std::string>{kVectorExitBoardLast}) << "the only exit is the last";
  Shot boarded;
  ASSERT_EQ(attached_->overlay->captureScreenshot(0, 0, kAreaW, kAreaH, &KeepShot, &boarded), kScreenshotQueued);
  frame();
  ASSERT_EQ(boarded.pixels.size(), static_cast<size_t>(kAreaW) * kAreaH * 4);
  int32_t boardNear = 0;
  int32_t boardElsewhere = 0;
  for (int32_t y = 0; y < kAreaH; ++y) {
    for (int32_t x = 0; x < kAreaW; ++x) {
      if (!Near(At(boarded, x, y), board)) continue;
      ++(abs(x - 32) <= 30 && abs(y - 12) <= 9 ? boardNear : boardElsewhere);
    }
  }
  EXPECT_GT(boardNear, 10) << "the board at the exit";
  EXPECT_EQ(boardElsewhere, 0);
  maco::SetPointLabelServices(gl_.framework(), nullptr);
  attached_.reset();
}

// The grass and the sky are the junction resources' named images, each in
// its band (the sky the top quarter, its first row at the top), under the
// guide line and the car; a view without them draws neither and still
// captures its frame.
TEST_F(VectorOverlayGlTest, GrassAndSkyDrawFromTheJunctionResourcesInTheirBands) {
  constexpr int32_t kGrassId = 44;
  constexpr int32_t kSkyId = 45;
  const Rgb grass = {40, 160, 40};
  const Rgb skyTop = {120, 180, 250};
  const Rgb skyLow = {230, 90, 150};
  ASSERT_TRUE(cache_.add(kGrassId, 4, 4, grass));
  ASSERT_TRUE(cache_.add(kSkyId, 4, 16, skyTop, skyLow));
  std::vector<std::string> asked;
  scene_->resourceTextures = [&](const std::string& name) {
    asked.push_back(name);
    const int32_t id = name == kVectorGrassDay ? kGrassId : name == kVectorSkyDay ? kSkyId : 0;
    vitrel::SmartPtr<IOverlayTexture> texture = id != 0 ? view_.textures->textures[id] : nullptr;
    return texture && texture->uploadTexture(&view_) ? texture->GetTexture() : vitrel::SmartPtr<vitrel::Texture>();
  };
  scene_->drawsScene = false;
  scene_->hasScenery = 1;
  ASSERT_EQ(Send(), 0);
  Frame();
  EXPECT_EQ(Counts().sceneryDraws, 2);
  EXPECT_TRUE(attached_->inner()->isCaptured());
  Frame();
  Shot shot;
  ASSERT_EQ(attached_->overlay->captureScreenshot(0, 0, kAreaW, kAreaH, &KeepShot, &shot), kScreenshotQueued);
  Frame();
  ASSERT_EQ(shot.pixels.size(), static_cast<size_t>(kAreaW) * kAreaH * 4);
  EXPECT_TRUE(Near(At(shot, 50, 1), skyTop)) << "the sky image's first row at the top";
  EXPECT_TRUE(Near(At(shot, 50, 10), skyLow)) << "its last row at the horizon";
  EXPECT_TRUE(Near(At(shot, 50, 14), grass)) << "grass below the horizon";
  EXPECT_TRUE(Near(At(shot, 50, 46), grass)) << "grass to the bottom";
  EXPECT_TRUE(Near(At(shot, 45, 24), kGuide)) << "the guide line over the grass";
  EXPECT_EQ(asked, (std::vector<std::string>{kVectorGrassDay, kVectorSkyDay}));

  // Night images the view does not hold: nothing in the bands, the frame is
  // still captured.
  VectorCrossAttr attr = AreaAttr(kAreaW, kAreaH);
  attr.isDay = 0;
  const uint8_t bytes[4] = {9, 8, 7, 6};
  ASSERT_EQ(attached_->overlay->setVectorData(attr, bytes, sizeof bytes, nullptr), 0);
  Frame();
  EXPECT_EQ(Counts().sceneryDraws, 0);
  EXPECT_TRUE(attached_->inner()->isCaptured()) << "a missing image fails no frame";
  Shot night;
  ASSERT_EQ(attached_->overlay->captureScreenshot(0, 0, kAreaW, kAreaH, &KeepShot, &night), kScreenshotQueued);
  Frame();
  ASSERT_EQ(night.pixels.size(), static_cast<size_t>(kAreaW) * kAreaH * 4);
  EXPECT_TRUE(Near(At(night, 50, 1), kBackground)) << "no sky: the background";
  EXPECT_TRUE(Near(At(night, 50, 40), kBackground)) << "no grass: the background";
}

// What a captured frame after the first costs against a normal frame of a
// scene drawn in many parts, in queued render objects and in calls through
// the engine's GL table: the benchmark figure of the junction view.
TEST_F(VectorOverlayGlTest, ACapturedFrameAfterTheFirstCostsAFractionOfANormalFrame) {
  scene_->texturedParts = kManyParts;
  scene_->partTexture = [this] {
    vitrel::SmartPtr<IOverlayTexture> texture = view_.textures->textures[kArrowId];
    return texture && texture->uploadTexture(&view_) ? texture->GetTexture() : vitrel::SmartPtr<vitrel::Texture>();
  };
  ASSERT_EQ(Send(), 0);
  auto counted = [&](size_t* queued) {
    GlCalls() = 0;
    vitrel::SetGLESFunctions(&CountingGlTable());
    Frame();
    vitrel::SetGLESFunctions(nullptr);
    *queued = gl_.queued();
    return GlCalls();
  };
  SetEngineBool(gl_.framework(), kEngineBoolCapturedVector, false);
  Frame();
  size_t normalQueued = 0;
  const int32_t normalCalls = counted(&normalQueued);
  SetEngineBool(gl_.framework(), kEngineBoolCapturedVector, true);
  ASSERT_EQ(Send(), 0);
  size_t firstQueued = 0;
  const int32_t firstCalls = counted(&firstQueued);
  size_t laterQueued = 0;
  const int32_t laterCalls = counted(&laterQueued);
  const double callRatio = static_cast<double>(laterCalls) / normalCalls;
  const double queuedRatio = static_cast<double>(laterQueued) / static_cast<double>(normalQueued);
  printf(
      "junction view, scene of %d parts: GL calls normal %d, first captured %d, later captured %d (%.3f); "
      "render objects %zu, %zu, %zu (%.3f)\n",
      kManyParts, normalCalls, firstCalls, laterCalls, callRatio, normalQueued, firstQueued, laterQueued, queuedRatio);
  ASSERT_GT(normalCalls, 0);
  EXPECT_GT(firstCalls, laterCalls);
  EXPECT_LE(callRatio, 0.3);
  EXPECT_LE(queuedRatio, 0.3);
}

}  // namespace
}  // namespace vector_test
}  // namespace veld
