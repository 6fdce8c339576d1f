// The light instance cache over a counting light factory: one light per
// uuid and kind, shared until its last holder lets go, the invalid engine id
// and a missing factory, and holders that outlive the cache.
#include "scene/light/map_light_instance_cache.h"

#include <gtest/gtest.h>

#include "map_base/core/param/view_services.h"

namespace veld {
namespace {

class CountingFactory : public maco::LightFactory {
 public:
  // Each light a distinct address of the factory's own storage.
  void* CreateLight(int32_t type) override {
    if (!makes || made >= sizeof storage) return nullptr;
    ++created[type];
    return &storage[made++];
  }
  void ReleaseLight(int32_t type, void* handle) override {
    ++released[type];
    last = handle;
  }
  bool makes = true;
  char storage[64] = {};
  size_t made = 0;
  int created[2] = {0, 0};
  int released[2] = {0, 0};
  void* last = nullptr;
};

class LightCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { factory_ = vitrel::MakeSmart<CountingFactory>(); }
  LightFactoryResolver Resolver() {
    CountingFactory* f = factory_.Get();
    return [f](uint32_t id) -> maco::LightFactory* { return id == 1 ? f : nullptr; };
  }
  vitrel::SmartPtr<CountingFactory> factory_;
};

TEST_F(LightCacheTest, OneLightPerUuidAndKindUntilTheLastHolderLetsGo) {
  MapLightInstanceCache cache(Resolver());
  auto a = cache.createOrGetPointLight(7, 1);
  auto b = cache.createOrGetPointLight(7, 2);  // another engine id: the same proxy
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(factory_->created[kLightTypePoint], 1);
  // The same uuid as a spot light is a light of its own.
  auto spot = cache.createOrGetSpotLight(7, 1);
  ASSERT_TRUE(spot);
  EXPECT_NE(spot->light, a->light);
  EXPECT_EQ(factory_->created[kLightTypeSpot], 1);
  void* light = a->light;
  cache.releasePointLight(7, &a);
  EXPECT_FALSE(a);
  EXPECT_EQ(factory_->released[kLightTypePoint], 0) << "b still holds it";
  cache.releasePointLight(7, &b);
  EXPECT_EQ(factory_->released[kLightTypePoint], 1);
  EXPECT_EQ(factory_->last, light);
  EXPECT_EQ(cache.pointLightCount(), 0u);
  // The next request makes a new light; a uuid without entry only resets.
  auto again = cache.createOrGetPointLight(7, 1);
  EXPECT_EQ(factory_->created[kLightTypePoint], 2);
  std::shared_ptr<MapPointLightInstanceProxy> stray = again;
  cache.releasePointLight(99, &stray);
  EXPECT_FALSE(stray);
  EXPECT_EQ(cache.pointLightCount(), 1u);
}

TEST_F(LightCacheTest, InvalidIdsMissingFactoriesAndRefusedLightsGiveNothing) {
  MapLightInstanceCache cache(Resolver());
  auto held = cache.createOrGetPointLight(5, 1);
  ASSERT_TRUE(held);
  EXPECT_FALSE(cache.createOrGetPointLight(5, kInvalidLightEngineId)) << "even with an entry for the uuid";
  EXPECT_EQ(cache.pointLightCount(), 1u);
  EXPECT_FALSE(cache.createOrGetSpotLight(6, 3)) << "no factory for engine 3";
  factory_->makes = false;
  EXPECT_FALSE(cache.createOrGetSpotLight(6, 1));
  EXPECT_EQ(cache.spotLightCount(), 0u);
  factory_->makes = true;
  EXPECT_TRUE(cache.createOrGetSpotLight(6, 1)) << "a later call tries again";
}

TEST_F(LightCacheTest, HoldersOutliveTheCache) {
  std::shared_ptr<MapPointLightInstanceProxy> held;
  {
    MapLightInstanceCache cache(Resolver());
    held = cache.createOrGetPointLight(1, 1);
    cache.createOrGetPointLight(2, 1);
    cache.createOrGetSpotLight(3, 1);
  }
  // The cache took the lights only it held; the held one lives on.
  EXPECT_EQ(factory_->released[kLightTypePoint], 1);
  EXPECT_EQ(factory_->released[kLightTypeSpot], 1);
  held.reset();
  EXPECT_EQ(factory_->released[kLightTypePoint], 2);
  // A table with its lock behaves the same.
  LightInstanceTable<MapSpotLightInstanceProxy> locked(true);
  locked.insert(4, std::make_shared<MapSpotLightInstanceProxy>());
  EXPECT_TRUE(locked.find(4));
  locked.eraseIfUnshared(4);
  EXPECT_EQ(locked.size(), 0u);
}

}  // namespace
}  // namespace veld
