// Image layers across the logic and render threads under load: the logic
// thread hands the foreground layer one replacement after another (its
// texture, coordinates and tint), records frames and publishes them, while
// the render thread draws the published frames through the map renderer on
// a GL context of its own. Every frame read back shows one whole
// replacement, and the last one once the logic thread stops.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "lottie/map_lottie_wrapper.h"
#include "lottie/render/lottie_render_holder.h"
#include "lottie/render/map_lottie_renderer.h"
#include "render/base/message_queue.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/gles_render_system.h"
#include "render/system/texture_desc.h"

namespace orvo {
namespace lottie {
namespace {

constexpr int kDrawSide = 64;
constexpr int kReplacementRounds = 300;
// Every this many draws the render thread reads the frame back.
constexpr int kReadBackEvery = 4;

const char kForegroundDocument[] = R"({"v":"5.7.0","ip":0,"op":60,"fr":30,"w":100,"h":100,)"
                                   R"("assets":[{"id":"img","p":"photo.png","u":"images/","w":100,"h":100}],)"
                                   R"("layers":[{"ind":1,"ty":2,"nm":"foreground","refId":"img","ip":0,"op":60,)"
                                   R"("ks":{"o":{"k":100}}}]})";

// The replacements in turn: the texture (0 cyan, 1 yellow), the tint and
// the colour the layer then shows.
struct Look {
  int texture;
  bool tint;
  int rgb[3];
};
const Look kLooks[] = {{0, false, {0, 255, 255}}, {1, true, {127, 127, 128}}, {1, false, {255, 255, 0}}};
// Half-transparent blue, bytes a, r, g, b from the lowest.
constexpr uint32_t kHalfBlue = 128u | 255u << 24;

bool Shows(const std::vector<int>& pixel, const int rgb[3]) {
  for (int k = 0; k < 3; ++k) {
    if (std::abs(pixel[static_cast<size_t>(k)] - rgb[k]) > 8) return false;
  }
  return std::abs(pixel[3] - 255) <= 8;
}

// One whole replacement, or nothing before the first frame came.
bool OneWholeLook(const std::vector<int>& pixel) {
  if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0) return true;
  for (const Look& look : kLooks) {
    if (Shows(pixel, look.rgb)) return true;
  }
  return false;
}

struct RenderSide {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::SmartPtr<vitrel::Texture> textures[2];

  bool Open() {
    devkit::HeadlessEglOptions options;
    options.width = kDrawSide;
    options.height = kDrawSide;
    if (!egl.Init(options)) return false;
    const vitrel::RenderSystemVersion version =
        egl.es_major_version() >= 3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
    rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(version));
    if (!rs->Initialize(nullptr, 0)) return false;
    vitrel::Viewport viewport;
    viewport.width = kDrawSide;
    viewport.height = kDrawSide;
    rs->SetViewport(viewport);
    const uint8_t colours[2][4] = {{0, 255, 255, 255}, {255, 255, 0, 255}};
    for (int t = 0; t < 2; ++t) {
      textures[t] = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
      uint8_t texels[16];
      for (int i = 0; i < 4; ++i) std::copy(colours[t], colours[t] + 4, texels + 4 * i);
      vitrel::TextureDesc desc(2, 2, vitrel::TextureDesc::kDefaultFormat);
      if (!textures[t] || textures[t]->Create(desc, texels) != vitrel::GPUOperateResult(0)) return false;
    }
    return true;
  }
  // Draws what the renderer acquires over a cleared framebuffer.
  void Draw(CMapLottieRenderer* renderer) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs.Get();
    renderer->Render(&draw);
  }
  std::vector<int> Centre() {
    glFinish();
    const std::vector<uint8_t> rgba = egl.ReadPixels();
    const size_t at = (static_cast<size_t>(kDrawSide / 2) * kDrawSide + kDrawSide / 2) * 4;
    if (rgba.size() < at + 4) return {-1, -1, -1, -1};
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  }
  void Close() {
    for (auto& texture : textures) texture.Reset();
    if (rs) rs->Destroy();
    rs.Reset();
  }
};

TEST(LottieImageLayerMtTest, ReplacementsRecordedOnTheLogicThreadDrawWholeOnTheRenderThread) {
  vitrel::Framework framework;
  vitrel::Value logic;
  logic.SetInt64(static_cast<int64_t>(vitrel::CurrentThreadId()));
  framework.GetStateMachine()->SetupValue(vitrel::kValueStateLogicThread, logic);
  vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper = zrc::CMapLottieWrapper::Create();
  wrapper->Configure(&framework, 0, 0, 0);
  ASSERT_TRUE(wrapper->player()->isThreadSafe());
  ASSERT_TRUE(wrapper->LoadFromJson(kForegroundDocument));
  wrapper->SetRepeatCount(-1);
  auto holder = vitrel::MakeSmart<LottieRenderHolder>();
  auto renderer = vitrel::SmartPtr<CMapLottieRenderer>::Adopt(new CMapLottieRenderer(wrapper));
  renderer->setRenderHolder(holder.Get());

  std::mutex mutex;
  std::condition_variable ready;
  bool opened = false, failed = false, lastDrawn = false, released = false;
  uint64_t glThread = vitrel::kNoThreadId;
  vitrel::SmartPtr<vitrel::Texture> textures[2];
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::vector<int> last;
  std::thread render([&] {
    RenderSide side;
    const bool ok = side.Open();
    {
      std::lock_guard<std::mutex> lock(mutex);
      opened = ok;
      failed = !ok;
      glThread = vitrel::CurrentThreadId();
      if (ok) {
        textures[0] = side.textures[0];
        textures[1] = side.textures[1];
      }
    }
    ready.notify_all();
    if (!ok) return;
    for (int n = 0; !stop.load(std::memory_order_acquire); ++n) {
      side.Draw(renderer.Get());
      if (n % kReadBackEvery != 0) continue;
      if (!OneWholeLook(side.Centre())) torn.fetch_add(1, std::memory_order_relaxed);
      reads.fetch_add(1, std::memory_order_relaxed);
    }
    // The last publish came before the stop.
    side.Draw(renderer.Get());
    {
      std::unique_lock<std::mutex> lock(mutex);
      last = side.Centre();
      lastDrawn = true;
      ready.notify_all();
      // The textures go back to the render system before it closes: the
      // logic side lets go of the animation first.
      ready.wait(lock, [&] { return released; });
    }
    renderer.Reset();
    side.Close();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return opened || failed; });
  }
  if (failed) {
    render.join();
    GTEST_SKIP() << "no headless GL context";
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    wrapper->SetThreadIds(vitrel::CurrentThreadId(), glThread);
  }

  LottieRenderParam params;
  int64_t frameMs = 1000;
  auto round = [&](const Look& look) {
    zrc::LottieReplaceImage image;
    image.index = 1;
    image.name = look.texture == 0 ? "cyan.png" : "yellow.png";
    image.texture = textures[look.texture];
    image.blendMode = look.tint ? kLottieTintOn : 0;
    image.color = look.tint ? kHalfBlue : 0;
    wrapper->SetReplaceImages({image});
    wrapper->Advance(&params, frameMs += 16);
    LottiePlayContext& context = holder->logicContext();
    context.GetState().scale = static_cast<float>(kDrawSide) / 100.0f;
    context.drawFrame = wrapper->GetCurrentFrame();
    holder->publish();
  };
  // Until the render thread has read some frames back, and at least the
  // rounds asked for.
  for (int i = 0; i < kReplacementRounds || reads.load(std::memory_order_relaxed) < 8; ++i) {
    round(kLooks[i % 3]);
    if (i > 100 * kReplacementRounds) break;
  }
  round(kLooks[0]);
  stop.store(true, std::memory_order_release);
  EXPECT_EQ(wrapper->player()->animation()->messageQueue().PendingCount(), 0u);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return lastDrawn; });
    EXPECT_TRUE(Shows(last, kLooks[0].rgb)) << last[0] << "," << last[1] << "," << last[2] << "," << last[3];
    textures[0].Reset();
    textures[1].Reset();
    wrapper.Reset();
    released = true;
  }
  ready.notify_all();
  render.join();
  EXPECT_EQ(torn.load(), 0) << "frames that mixed two replacements";
  EXPECT_GE(reads.load(), 8);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
