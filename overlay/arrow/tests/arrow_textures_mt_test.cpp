// Arrow textures requested from several threads at once: every request of
// one key ends with the one texture the environment's map-core component
// kept, whoever created first, while other keys are read and written.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/arrow/arrow_textures.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "platform/tests/wait_until.h"
#include "render/system/texture.h"

namespace veld {
namespace {

using RaceTexture = gpu_test::NullGpuTexture;

// The component is shared by all the threads and outlives every round, so each round has to empty
// its three keys to bring the race about again.
TEST(ArrowTexturesMtTest, RacingCreatorsOfOneKeyEndWithOneTexture) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  auto component = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
  const uint64_t keys[3] = {ArrowTextureKey(kArrowSurfaceTextureName), ArrowTextureKey(kArrowWallTextureName),
                            ArrowTextureKey(kArrowShadowTextureName)};
  for (int round = 0; round < kRounds; ++round) {
    for (uint64_t key : keys) component->removeTexture(key);
    std::atomic<int> ready{0};
    // Each thread writes only to its own inner vector, so no lock is needed; the main thread reads
    // them after the joins.
    std::vector<std::vector<vitrel::Texture*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        // Holds each thread until all six have started, so that their first lookups overlap.
        engine_test::WaitUntil([&] { return ready.load() >= kThreads; });
        for (uint64_t key : keys) {
          if (component->findTexture(key)) {
            kept[t].push_back(component->findTexture(key).Get());
            continue;
          }
          vitrel::SmartPtr<vitrel::Texture> mine = vitrel::MakeSmart<RaceTexture>();
          // The returned texture is kept rather than mine, because a thread that loses the race
          // must end with the one already stored. Either branch pushes one entry per key, which
          // keeps kept[t][k] in step with keys[k].
          kept[t].push_back(component->addTexture(key, mine.Get()).Get());
        }
      });
    }
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < 3; ++k) {
      vitrel::Texture* winner = component->findTexture(keys[k]).Get();
      ASSERT_NE(winner, nullptr);
      for (int t = 0; t < kThreads; ++t) ASSERT_EQ(kept[t][k], winner) << "round " << round << " key " << k;
    }
  }
}

}  // namespace
}  // namespace veld
