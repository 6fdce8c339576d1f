// The host installs the sky image source from its own thread while the
// view's logic thread asks for the sky textures: every request sees one
// whole source, and every id ends up committed once a source with images
// is in place.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/fixture_sky.h"
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"
#include "render/framework/framework.h"

namespace {

constexpr int kInstalls = 200;

TEST(MapResourceProviderMtTest, TheHostInstallsSourcesWhileTheLogicThreadLoads) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  CZvMapResourceProvider provider;
  provider.SetFramework(&framework);
  std::atomic<bool> hostDone{false};
  std::atomic<int> asked{0};

  // The host alternates between a source without images and the fixture's.
  std::thread host([&] {
    for (int n = 0; n < kInstalls; ++n) {
      if (n % 2 == 0) {
        provider.SetImageSource([&asked](const std::string&, std::vector<uint8_t>*) {
          asked.fetch_add(1, std::memory_order_relaxed);
          return false;
        });
      } else {
        std::string png;
        ASSERT_TRUE(bmd::MakeFixtureSkyPng(1201, &png));
        provider.SetImageSource([&asked, png](const std::string&, std::vector<uint8_t>* bytes) {
          asked.fetch_add(1, std::memory_order_relaxed);
          bytes->assign(png.begin(), png.end());
          return true;
        });
      }
      std::this_thread::yield();
    }
    hostDone.store(true, std::memory_order_release);
  });
  // The logic thread: a frame's requests until the host is done, then one
  // more round with the last source (the fixture's) in place.
  std::thread logic([&] {
    bool last = false;
    while (!last) {
      last = hostDone.load(std::memory_order_acquire);
      for (int32_t id : bmd::kFixtureSkyIds) provider.RequireTexture(kMapResourceKindSky, id);
    }
  });
  host.join();
  logic.join();
  for (int32_t id : bmd::kFixtureSkyIds) {
    EXPECT_EQ(CZvMapResourceProvider::EntryState::kCreating, provider.GetEntryState(kMapResourceKindSky, id)) << id;
  }
  EXPECT_GE(asked.load(), static_cast<int>(std::size(bmd::kFixtureSkyIds)));
}

}  // namespace
