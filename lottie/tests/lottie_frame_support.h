// Drawing Lottie documents on a headless context for the frame tests: one
// context and render system per test program, a document loaded into a
// player, one frame recorded and drawn into a cleared framebuffer, and the
// pixels read back top row first.
#pragma once

#include <GLES2/gl2.h>
#include <cjson/cJSON.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "gtest/gtest.h"
#include "lottie/lottie_animation_impl.h"
#include "lottie/lottie_render_param.h"
#include "render/gles/gles_render_system.h"

namespace orvo {
namespace lottie {

inline constexpr int kFrameTestSize = 256;

inline std::string LottieTestFile(const std::string& name) {
  std::ifstream in(std::string(LOTTIE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct FrameContext {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  bool opened = false;

  bool Open(int esMajor, vitrel::RenderSystemVersion level) {
    devkit::HeadlessEglOptions options;
    options.width = kFrameTestSize;
    options.height = kFrameTestSize;
    if (!egl.Init(options) || egl.es_major_version() != esMajor) return false;
    rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(level));
    opened = rs->Initialize(nullptr, 0);
    if (opened) {
      vitrel::Viewport viewport;
      viewport.width = kFrameTestSize;
      viewport.height = kFrameTestSize;
      rs->SetViewport(viewport);
    }
    return opened;
  }
  void Close() {
    if (rs != nullptr) rs->Destroy();
    rs.Reset();
  }

  LottieRenderParam Params() const {
    LottieRenderParam params;
    params.renderSystem = rs.Get();
    params.viewportWidth = static_cast<float>(kFrameTestSize);
    params.viewportHeight = static_cast<float>(kFrameTestSize);
    params.wideIndexes = rs->GetVersion() >= vitrel::kRenderSystemGLES3;
    return params;
  }

  void Clear() {
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }

  // Pixels of the framebuffer, top row first.
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> bottomUp = egl.ReadPixels();
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(kFrameTestSize) * 4;
    for (int y = 0; y < kFrameTestSize && !bottomUp.empty(); ++y) {
      std::copy(bottomUp.begin() + static_cast<long>(y * row), bottomUp.begin() + static_cast<long>((y + 1) * row),
                out.begin() + static_cast<long>((kFrameTestSize - 1 - y) * row));
    }
    return out;
  }
};

// A player over a document's text.
inline std::unique_ptr<LottieAnimationImpl> LoadPlayer(const std::string& text) {
  cJSON* document = cJSON_Parse(text.c_str());
  auto player = std::make_unique<LottieAnimationImpl>();
  player->setClock([] { return int64_t{1000}; });
  const bool loaded = document != nullptr && player->loadComposition(document);
  cJSON_Delete(document);
  if (!loaded) {
    player.reset();
  } else {
    player->getState().repeatCount = kLottieRepeatForever;
  }
  return player;
}

// The placement that fits the composition into the framebuffer.
inline LottieState FitPlacement(const LottieAnimationImpl& player) {
  LottieState placement;
  const float side = static_cast<float>(std::max(player.getWidth(), player.getHeight()));
  placement.scale = side > 0.0f ? static_cast<float>(kFrameTestSize) / side : 1.0f;
  return placement;
}

// Records `frame` and draws it over a cleared framebuffer.
inline void DrawFrame(FrameContext* context, LottieAnimationImpl* player, int32_t frame) {
  LottieRenderParam params = context->Params();
  const int32_t start = player->getStartFrame(), end = player->getEndFrame();
  const float progress = end > start ? static_cast<float>(frame - start) / static_cast<float>(end - start) : 0.0f;
  player->update(&params, 1000, progress);
  context->Clear();
  player->draw(&params, FitPlacement(*player));
  glFinish();
}

// The pixel at (x, y) from the top.
inline std::vector<int> PixelAt(const std::vector<uint8_t>& rgba, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kFrameTestSize + static_cast<size_t>(x)) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// Draws both fixture documents at frames 0, 15, 30 and 59 on `context` and
// holds each frame to its reference (at most 1 % of pixels off by more than
// 8); a diff image "<document>_<frame><suffix>_diff.png" on failure.
inline void ExpectFixtureFramesMatchTheirReferences(FrameContext* context, const std::string& diffSuffix) {
  for (const char* document : {"shapes", "fixture"}) {
    std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(LottieTestFile(std::string(document) + ".json"));
    ASSERT_NE(player, nullptr) << document;
    for (int32_t frame : {0, 15, 30, 59}) {
      DrawFrame(context, player.get(), frame);
      const std::vector<uint8_t> rgba = context->Pixels();
      const std::string name = std::string(document) + "_" + std::to_string(frame);
      bool matches = false;
      const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
          rgba, kFrameTestSize, kFrameTestSize, std::string(LOTTIE_TEST_DATA_DIR) + "/frames/" + name + ".png", 8, 0.01,
          ::testing::TempDir() + name + diffSuffix + "_diff.png", &matches);
      EXPECT_TRUE(matches) << name << ": " << result.differing << " of " << result.total << " pixels differ; diff "
                           << result.diff_path;
    }
  }
}

}  // namespace lottie
}  // namespace orvo
