// The render-system holder of a device: the overlay texture cache made on
// first request with its capacity clamped, and a shutdown of a render
// system that never started.
#include "map_modules/framework/device/render_system_holder.h"

#include <gtest/gtest.h>

#include "overlay/core/render/map_overlay_texture_cache.h"

namespace veld {
namespace {

// A vendor whose back end the render engine does not make: no GL needed.
constexpr int32_t kVendorWithoutBackend = 3;

TEST(RenderSystemHolderTest, TheFirstRequestMakesTheCacheWithAClampedCapacity) {
  struct CapacityCase {
    uint32_t requested;
    uint32_t capacity;
  };
  const CapacityCase cases[] = {{0, 50}, {10, 50}, {50, 50}, {51, 51}, {499, 499}, {500, 500}, {800, 500}};
  for (const CapacityCase& c : cases) {
    RenderSystemHolder holder(kVendorWithoutBackend, 0);
    CMapOverLayTextureCache* cache = holder.getTextureCache(c.requested);
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(c.capacity, cache->getCapacity()) << c.requested;
    EXPECT_EQ(cache, holder.getTextureCache(c.requested == 800 ? 10 : 800));
    EXPECT_EQ(c.capacity, cache->getCapacity()) << "a later request changes nothing";
  }
}

TEST(RenderSystemHolderTest, ShuttingDownARenderSystemThatNeverStartedOnlyClearsTheCache) {
  RenderSystemHolder holder(kVendorWithoutBackend, 0);
  EXPECT_TRUE(holder.shutdownRenderSystem()) << "without a cache";
  CMapOverLayTextureCache* cache = holder.getTextureCache(100);
  EXPECT_FALSE(holder.initRenderSystem()) << "no back end";
  EXPECT_TRUE(holder.shutdownRenderSystem());
  EXPECT_FALSE(holder.getRenderSystem()->isInitialized());
  EXPECT_EQ(cache, holder.getTextureCache(100));
  EXPECT_EQ(0u, cache->getTextureCount());
  EXPECT_EQ(nullptr, holder.getRenderBackend());
}

}  // namespace
}  // namespace veld
