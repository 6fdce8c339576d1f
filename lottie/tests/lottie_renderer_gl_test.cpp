// The map renderer and the render context of Lottie animations on a
// headless ES 3 context: binding to a render system once per animation
// (the technique library under one id), the renderer drawing the frame the
// owner published and nothing for frame -1, and the draw objects' matte and
// merged-path passes read back.
#include <gtest/gtest.h>

#include "lottie/layers/lottie_layers.h"
#include "lottie/render/map_lottie_renderer.h"
#include "lottie/tests/lottie_frame_support.h"
#include "lottie/tests/lottie_layer_support.h"
#include "render/framework/framework.h"

namespace orvo {
namespace lottie {
namespace {

class LottieRendererGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new FrameContext();
    s_context->Open(3, vitrel::kRenderSystemGLES3);
  }
  static void TearDownTestSuite() {
    s_context->Close();
    delete s_context;
    s_context = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_context->opened); }
  static FrameContext* s_context;
};

FrameContext* LottieRendererGlTest::s_context = nullptr;

// Opaque pixels of the framebuffer.
int Painted(const std::vector<uint8_t>& rgba) {
  int n = 0;
  for (size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] > 0 ? 1 : 0;
  return n;
}

TEST_F(LottieRendererGlTest, TwoAnimationsOnOneRenderSystemRegisterOnceAndBothDraw) {
  LottieLogCapture log;
  std::unique_ptr<LottieAnimationImpl> first = LoadPlayer(LottieTestFile("shapes.json"));
  std::unique_ptr<LottieAnimationImpl> second = LoadPlayer(LottieTestFile("shapes.json"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  DrawFrame(s_context, first.get(), 10);
  const int firstPainted = Painted(s_context->Pixels());
  DrawFrame(s_context, second.get(), 10);
  const int secondPainted = Painted(s_context->Pixels());
  EXPECT_EQ(log.count("AddRenderEffectCreator Guid:"), 2);
  EXPECT_EQ(log.count("Sucess"), 1);
  EXPECT_EQ(log.count("Failure"), 1);
  EXPECT_GT(firstPainted, 1000);
  EXPECT_EQ(secondPainted, firstPainted);
  // Bound once: a later draw registers nothing.
  DrawFrame(s_context, first.get(), 11);
  EXPECT_EQ(log.count("AddRenderEffectCreator Guid:"), 2);
}

TEST_F(LottieRendererGlTest, TheRendererDrawsThePublishedFrameAndNothingForFrameMinusOne) {
  vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper = zrc::CMapLottieWrapper::Create();
  ASSERT_TRUE(wrapper->LoadFromJson(LottieTestFile("shapes.json")));
  vitrel::Framework framework;
  wrapper->Configure(&framework, 0, 0, -1);
  LottieImpl* player = wrapper->player();
  // The owner's update records frame 20.
  LottieState state = player->getLottieState();
  state.repeatCount = kLottieRepeatForever;
  player->setLottieState(state);
  LottieRenderParam update;
  player->updateFrame(&update, 0, 20.0f / 59.0f);
  auto holder = vitrel::MakeSmart<LottieRenderHolder>();
  auto renderer = vitrel::SmartPtr<CMapLottieRenderer>::Adopt(new CMapLottieRenderer(wrapper));
  renderer->setRenderHolder(holder.Get());
  vitrel::RenderDrawParameter draw;
  draw.render_system = s_context->rs.Get();

  // Nothing published yet: the render side's frame is -1.
  s_context->Clear();
  renderer->Render(&draw);
  EXPECT_EQ(renderer->drawFrame(), -1);
  EXPECT_EQ(Painted(s_context->Pixels()), 0);

  LottiePlayContext& logic = holder->logicContext();
  logic.drawFrame = 20;
  logic.GetState().scale = 1.28f;
  holder->publish();
  s_context->Clear();
  renderer->Render(&draw);
  EXPECT_EQ(renderer->drawFrame(), 20);
  EXPECT_GT(Painted(s_context->Pixels()), 1000);
  // The player's draw frame is given back after the draw.
  EXPECT_EQ(player->getCurrentFrame(), 20);

  logic.drawFrame = -1;
  holder->publish();
  s_context->Clear();
  renderer->Render(&draw);
  EXPECT_EQ(renderer->drawFrame(), -1);
  EXPECT_EQ(Painted(s_context->Pixels()), 0);
}

// One red 40 x 40 square at (20, 20) with a 20 x 20 hole of the opposite
// direction, as a merged draw object; drawn in `mode`.
struct HoleSquare {
  vitrel::CanvasPath outerPath, innerPath;
  vitrel::SmartPtr<RenderObj> outer, inner;

  explicit HoleSquare(LottieRenderParam& params) {
    outer = vitrel::MakeSmart<RenderObj>(&outerPath);
    inner = vitrel::MakeSmart<RenderObj>(&innerPath);
    const float o[4][2] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
    const float i[4][2] = {{30, 30}, {30, 50}, {50, 50}, {50, 30}};
    for (auto* pair : {&o, &i}) {
      RenderObj* obj = pair == &o ? outer.Get() : inner.Get();
      obj->resetPath();
      obj->moveTo((*pair)[0][0], (*pair)[0][1]);
      for (int k = 1; k < 4; ++k) obj->lineTo((*pair)[k][0], (*pair)[k][1]);
      obj->closePath();
    }
    DrawStyle style;
    style.color = Color{255, 255, 0, 0};
    outer->prepare(params, style);
    inner->prepare(params, style);
    outer->addMergedPath(inner);
  }
};

TEST_F(LottieRendererGlTest, MergedPathsFillByTheNonZeroRuleAndLeaveTheStencilClear) {
  LottieTextureManager textures;
  textures.setRenderSystem(s_context->rs.Get());
  LottieRenderParam params = s_context->Params();
  params.textureManager = &textures;
  HoleSquare square(params);
  s_context->Clear();
  square.outer->draw(params, Matrix(), kLayerDrawNormal, 1.0f);
  glFinish();
  EXPECT_EQ(square.outer->lastCommandCount(), 3) << "stencil, merged stencil, cover";
  const std::vector<uint8_t> rgba = s_context->Pixels();
  EXPECT_EQ(PixelAt(rgba, 24, 24), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(rgba, 40, 40)[3], 0) << "the hole";
  EXPECT_EQ(PixelAt(rgba, 100, 100)[3], 0) << "outside";
  GLubyte stencil = 0xFF;
  glReadPixels(24, kFrameTestSize - 25, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  if (glGetError() == GL_NO_ERROR) {
    EXPECT_EQ(stencil, 0);
  }
  textures.clear();
}

TEST_F(LottieRendererGlTest, AMatteSourceShapesWhatTheMaskedDrawShows) {
  // The matte: the left half of the square; the masked draw: a blue full
  // square inside (mode 3) and outside (mode 4) the matte.
  LottieTextureManager textures;
  textures.setRenderSystem(s_context->rs.Get());
  LottieRenderParam params = s_context->Params();
  params.textureManager = &textures;
  struct Case {
    int32_t mode;
    int leftAlpha;
    int rightAlpha;
  };
  for (const Case& c : {Case{kLayerDrawInsideMatte, 255, 0}, Case{kLayerDrawOutsideMatte, 0, 255}}) {
    vitrel::CanvasPath mattePath, bluePath;
    auto matte = vitrel::MakeSmart<RenderObj>(&mattePath);
    auto blue = vitrel::MakeSmart<RenderObj>(&bluePath);
    const float m[4][2] = {{0, 0}, {50, 0}, {50, 100}, {0, 100}};
    const float b[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (auto* pair : {&m, &b}) {
      RenderObj* obj = pair == &m ? matte.Get() : blue.Get();
      obj->moveTo((*pair)[0][0], (*pair)[0][1]);
      for (int k = 1; k < 4; ++k) obj->lineTo((*pair)[k][0], (*pair)[k][1]);
      obj->closePath();
    }
    DrawStyle style;
    style.color = Color{255, 0, 0, 255};
    matte->prepare(params, style);
    blue->prepare(params, style);
    s_context->Clear();
    matte->draw(params, Matrix(), kLayerDrawMatteSource, 1.0f);
    blue->draw(params, Matrix(), c.mode, 1.0f);
    glFinish();
    const std::vector<uint8_t> rgba = s_context->Pixels();
    EXPECT_EQ(PixelAt(rgba, 25, 50)[3], c.leftAlpha) << "mode " << c.mode;
    EXPECT_EQ(PixelAt(rgba, 75, 50)[3], c.rightAlpha) << "mode " << c.mode;
    EXPECT_EQ(PixelAt(rgba, 75, 50)[2], c.rightAlpha) << "the matte source writes no colour";
  }
  textures.clear();
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
