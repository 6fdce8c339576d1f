// The view's texture cache and its handler used from several threads at
// once: the app's texture calls, the items' look-ups and uploads on the
// logic thread, and the frame's release of destroyed textures.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/render/map_overlay_texture_cache.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "render/framework/frame_resource_queue.h"

namespace veld {
namespace {

TEST(OverlayTextureCacheMtTest, ConcurrentCreateFindUploadDestroyAndRelease) {
  vitrel::testing_support::BareRenderSystem rs;
  // Declared before the handler because the factory below holds both by reference; locals die in
  // reverse order, so they outlive it.
  std::atomic<int32_t> made{0};
  auto handler = vitrel::MakeSmart<OverlayTextureHandler>(
      [&rs, &made](uint32_t capacity) {
        made.fetch_add(1);
        return std::unique_ptr<IMapOverLayTextureCache>(new CMapOverLayTextureCache(&rs, capacity));
      },
      5);
  const std::vector<uint8_t> image = overlaytest::MakeRgba(8, 8);
  constexpr int kRounds = 300;
  constexpr int kIds = 40;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> found{0};

  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kRounds; ++i) {
        // 7 and 40 share no factor, so 40 rounds take a writer through ids 1 to 40 once, and 120
        // rounds bring each id to all three calls below.
        const int32_t id = 1 + (i * 7 + w) % kIds;
        OverlayTextureParam param = overlaytest::RgbaParam(id, image, 8, 8);
        // Odd rounds repeat. The writers reach an id on rounds of opposite parity (id 1: round 0
        // for writer 0, round 17 for writer 1), so they disagree on its flag.
        param.isRepeat = (i & 1) != 0;
        if (i % 3 == 0) {
          handler->createTexture(id, param);
        } else if (i % 3 == 1) {
          handler->updateTexture(id, param);
        } else {
          handler->destroyTexture(id);
        }
      }
    });
  }
  std::thread reader([&] {
    vitrel::ResourceQueue queue(nullptr, true);
    while (!stop.load()) {
      for (int32_t id = 1; id <= kIds; ++id) {
        // The counted pointer keeps the texture alive through the calls below, even if a writer
        // destroys its id meanwhile.
        vitrel::SmartPtr<IOverlayTexture> texture = handler->findTexture(id);
        if (!texture) continue;
        found.fetch_add(1);
        int32_t w = 0, h = 0;
        texture->getSize(w, h);
        texture->getRect(1.0f, 2.0f, 1.0f);
        static_cast<CMapOverlayTexture*>(texture.Get())->uploadTexture(&queue);
        texture->GetTexture();
      }
    }
  });
  std::thread frames([&] {
    while (!stop.load()) handler->releasePendingTextures();
  });
  for (std::thread& t : writers) t.join();
  // Set only after the writers are joined, so both loops run until the last write; joining those
  // loops first would never return.
  stop.store(true);
  reader.join();
  frames.join();

  EXPECT_EQ(1, made.load());
  IMapOverLayTextureCache* cache = handler->getCache();
  ASSERT_NE(nullptr, cache);
  // Which ids remain depends on how the writers interleaved, so only the upper bound is certain.
  EXPECT_LE(cache->getTextureCount(), static_cast<uint32_t>(kIds));
  handler->shutdown(5);
  EXPECT_EQ(0u, cache->getTextureCount());
}

}  // namespace
}  // namespace veld
