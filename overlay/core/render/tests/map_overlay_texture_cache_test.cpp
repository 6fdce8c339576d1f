/*
 * Drives the texture cache on its own and then through the view handler that keys it by engine. A
 * created texture is found by its id; a replaced or destroyed one is reset and waits in a pending
 * list until that list is released, so held and pending counts are checked side by side. Calls
 * refused for a bad resID, a wrong data size or a full cache leave their reason in the param's
 * errorCode. Ids are 64 bits wide: the upper 32 bits name a group, which the handler fills with
 * its engine id.
 */
#include "overlay/core/render/map_overlay_texture_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/tests/overlay_texture_test_support.h"

namespace veld {
namespace {

using overlaytest::MakePng;
using overlaytest::MakeRgba;
using overlaytest::RgbaParam;

// The render system is a member, so it outlives the caches that the test bodies declare as locals.
// The image has 4 x 4 x 4 = 64 bytes, so a param has to declare 16 pixels to match it.
class OverlayTextureCacheTest : public ::testing::Test {
 protected:
  vitrel::testing_support::BareRenderSystem rs_;
  std::vector<uint8_t> image_ = MakeRgba(4, 4);
};

TEST_F(OverlayTextureCacheTest, CreatesFindsAndReplacesTexturesById) {
  maptest::MapLogCapture log;
  CMapOverLayTextureCache cache(&rs_, 50);
  OverlayTextureParam param = RgbaParam(12, image_, 4, 4);
  // An id below 1 stands for the resID.
  EXPECT_EQ(12, cache.createTexture(param, 0));
  // Held across the replacement below, so the old object can still be examined after the cache has
  // let it go.
  vitrel::SmartPtr<IOverlayTexture> first = cache.findTexture(12);
  ASSERT_TRUE(first);
  EXPECT_EQ(12, first->getResID());
  EXPECT_FALSE(cache.findTexture(-999));
  EXPECT_FALSE(cache.findTexture(13));

  // The same id again: the old texture is reset into the pending list.
  EXPECT_EQ(12, cache.createTexture(param, 12));
  EXPECT_TRUE(log.Contains("createTexture repeat resID = 12"));
  EXPECT_EQ(1u, cache.getTextureCount());
  EXPECT_EQ(1u, cache.getPendingCount());
  EXPECT_EQ(-1, first->getResID());
  vitrel::SmartPtr<IOverlayTexture> second = cache.findTexture(12);
  EXPECT_NE(first.Get(), second.Get());
  cache.releasePendingTextures();
  EXPECT_EQ(0u, cache.getPendingCount());
  // The caller's reference keeps the released texture alive.
  EXPECT_EQ(vitrel::kRefCountBias, first->GetRefCount());

  EXPECT_TRUE(cache.destroyTexture(12));
  EXPECT_FALSE(cache.destroyTexture(12));
  EXPECT_FALSE(cache.findTexture(12));
  // Destroying goes through the pending list too; it was emptied above, so this texture is the one
  // counted.
  EXPECT_EQ(1u, cache.getPendingCount());
}

TEST_F(OverlayTextureCacheTest, RefusalsSetTheirErrorCodes) {
  maptest::MapLogCapture log;
  CMapOverLayTextureCache cache(&rs_, 50);
  // The id passed along, 5, is valid: the resID inside the param is checked in its own right.
  for (int32_t bad : {-1, -999}) {
    OverlayTextureParam param = RgbaParam(bad, image_, 4, 4);
    EXPECT_EQ(-1, cache.createTexture(param, 5));
    EXPECT_EQ(kOverlayTextureErrorInvalidResID, param.errorCode);
    // Clears the code createTexture left, or the check after updateTexture would pass without that
    // call setting it.
    param.errorCode = -1;
    EXPECT_FALSE(cache.updateTexture(param, 5));
    EXPECT_EQ(kOverlayTextureErrorInvalidResID, param.errorCode);
  }
  // 4 x 5 pixels need 80 bytes, but the image has 64.
  OverlayTextureParam notRgba = RgbaParam(3, image_, 4, 5);
  EXPECT_EQ(-1, cache.createTexture(notRgba, 0));
  EXPECT_EQ(kOverlayTextureErrorBMPNotR8G8B8A8, notRgba.errorCode);

  for (int32_t i = 1; i <= 50; ++i) {
    OverlayTextureParam param = RgbaParam(i, image_, 4, 4);
    ASSERT_EQ(i, cache.createTexture(param, 0));
  }
  OverlayTextureParam full = RgbaParam(51, image_, 4, 4);
  EXPECT_EQ(-1, cache.createTexture(full, 0));
  EXPECT_EQ(kOverlayTextureErrorCacheFull, full.errorCode);
  EXPECT_TRUE(log.Contains("OverlayTextureErrorCodeCacheFull 50, 50"));
  // Replacing a held id is not a new entry.
  OverlayTextureParam again = RgbaParam(50, image_, 4, 4);
  EXPECT_EQ(50, cache.createTexture(again, 0));

  // Without a render system even a valid param is refused. The error code equals that of a bad
  // resID, so the log line is what tells the two cases apart.
  CMapOverLayTextureCache detached(nullptr, 50);
  OverlayTextureParam param = RgbaParam(1, image_, 4, 4);
  EXPECT_EQ(-1, detached.createTexture(param, 0));
  EXPECT_EQ(kOverlayTextureErrorInvalidResID, param.errorCode);
  EXPECT_TRUE(log.Contains("OverlayTextureErrorHasDestroyAll"));
}

TEST_F(OverlayTextureCacheTest, DataThatDoesNotDecodeLeavesNoTexture) {
  CMapOverLayTextureCache cache(&rs_, 50);
  const std::string junk = "no image";
  OverlayTextureParam bad;
  bad.resID = 4;
  bad.iconType = kOverlayIconPNG;
  // The param points into the string, which therefore has to outlive the calls that read it.
  bad.dataBuffer = reinterpret_cast<const uint8_t*>(junk.data());
  bad.dataSize = static_cast<int32_t>(junk.size());
  EXPECT_EQ(-1, cache.createTexture(bad, 0));
  EXPECT_FALSE(cache.findTexture(4));
  EXPECT_EQ(0u, cache.getTextureCount());
  EXPECT_FALSE(cache.updateTexture(bad, 0));

  // An update answers whether the new data decoded; a failed one leaves the
  // texture empty (it was cleared first).
  const std::string png = MakePng(3, 2);
  OverlayTextureParam good = bad;
  good.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
  good.dataSize = static_cast<int32_t>(png.size());
  ASSERT_EQ(4, cache.createTexture(good, 0));
  EXPECT_TRUE(cache.updateTexture(good, 0));
  // The entry itself survives the failed update: the id is still found below, with a size of 0.
  EXPECT_FALSE(cache.updateTexture(bad, 0));
  vitrel::SmartPtr<IOverlayTexture> texture = cache.findTexture(4);
  ASSERT_TRUE(texture);
  // Starts at 1 so that a 0 read back must have been written by getSize.
  int32_t w = 1, h = 1;
  texture->getSize(w, h);
  EXPECT_EQ(0, w);
}

TEST_F(OverlayTextureCacheTest, DestroyTexturesRemovesOneGroupOrAll) {
  CMapOverLayTextureCache cache(&rs_, 50);
  // Two ids in group 7, one in group 8 and a plain 3, whose upper half is 0.
  const int64_t ids[] = {(7ll << 32) + 1, (7ll << 32) + 2, (8ll << 32) + 1, 3};
  for (int64_t id : ids) {
    // The resIDs come out as 1, 2, 1 and 3. Two entries share resID 1, so the full 64-bit id has
    // to tell them apart.
    OverlayTextureParam param = RgbaParam(static_cast<int32_t>(id & 0xFFFF), image_, 4, 4);
    ASSERT_NE(-1, cache.createTexture(param, id));
  }
  EXPECT_TRUE(cache.destroyTexture(3));
  vitrel::SmartPtr<IOverlayTexture> kept = cache.findTexture((7ll << 32) + 1);
  cache.destroyTextures(7);
  EXPECT_FALSE(cache.findTexture((7ll << 32) + 1));
  EXPECT_FALSE(cache.findTexture((7ll << 32) + 2));
  EXPECT_TRUE(cache.findTexture((8ll << 32) + 1));
  EXPECT_EQ(1u, cache.getTextureCount());
  // Removing a group also empties the pending list, including texture 3 destroyed just before.
  EXPECT_EQ(0u, cache.getPendingCount());
  EXPECT_EQ(-1, kept->getResID());
  // Group 0 means all groups, so the entry in group 8 goes as well.
  cache.destroyTextures(0);
  EXPECT_EQ(0u, cache.getTextureCount());
}

TEST_F(OverlayTextureCacheTest, TheViewHandlerMakesItsCacheOnceAndKeysByEngine) {
  std::vector<uint32_t> made;
  OverlayTextureHandler::CacheCreator creator = [this, &made](uint32_t capacity) {
    made.push_back(capacity);
    return std::unique_ptr<IMapOverLayTextureCache>(new CMapOverLayTextureCache(&rs_, capacity));
  };
  auto engine2 = vitrel::MakeSmart<OverlayTextureHandler>(creator, 2);
  // A lookup does not make the cache; getCache stays null until getOrCreateCache runs.
  EXPECT_FALSE(engine2->findTexture(7));
  EXPECT_EQ(nullptr, engine2->getCache());
  // The capacity is held between 50 and 500: 10 becomes 50 here, and 900 becomes 500 for engine 3.
  // The later request for 900 on this handler changes nothing, as its cache exists.
  ASSERT_NE(nullptr, engine2->getOrCreateCache(10));
  engine2->getOrCreateCache(900);
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ(50u, made[0]);
  EXPECT_EQ(50u, engine2->getCache()->getCapacity());

  auto engine3 = vitrel::MakeSmart<OverlayTextureHandler>(creator, 3);
  engine3->getOrCreateCache(900);
  EXPECT_EQ(500u, made.back());

  OverlayTextureParam param = RgbaParam(7, image_, 4, 4);
  EXPECT_EQ(7, engine2->createTexture(7, param));
  // The handler's key is the engine id shifted up by 32 bits plus the texture id: 8589934599 for
  // engine 2 and id 7.
  EXPECT_TRUE(engine2->getCache()->findTexture((2ll << 32) + 7));
  EXPECT_TRUE(engine2->findTexture(7));
  EXPECT_FALSE(engine3->findTexture(7));
  EXPECT_TRUE(engine2->updateTexture(7, param));
  EXPECT_TRUE(engine2->destroyTexture(7));
  EXPECT_FALSE(engine2->findTexture(7));
  engine2->releasePendingTextures();

  EXPECT_EQ(7, engine2->createTexture(7, param));
  // Shutdown empties the cache but keeps the object, so getCache may still be used afterwards.
  engine2->shutdown(2);
  EXPECT_EQ(2, engine2->lastShutdownEngineId());
  EXPECT_EQ(0u, engine2->getCache()->getTextureCount());

  // With no creator there is no cache to make, and the calls answer with their failure values.
  OverlayTextureHandler bare;
  EXPECT_EQ(-1, bare.createTexture(1, param));
  EXPECT_FALSE(bare.updateTexture(1, param));
  EXPECT_FALSE(bare.findTexture(1));
}

}  // namespace
}  // namespace veld
