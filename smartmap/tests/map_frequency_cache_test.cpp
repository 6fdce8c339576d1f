// The feature frequency cache over a real key-value store in a scratch
// directory, on a fake clock: counting displays, reading and writing the
// stored records and their keys.
#include "smartmap/map_frequency_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"

namespace veld {
namespace frequency_tests {

class FrequencyCacheTest : public ::testing::Test {
 protected:
  std::string Stored(uint64_t feature) {
    std::string value;
    store.getConfigData(kFrequencyStoreKind, kFrequencyStoreName, MapFrequencyCache::KeyText(feature), value);
    return value;
  }

  fsdata_test::ScratchProvider scratch;
  fsdata::MapDataConfigManager store{kFrequencyStoreKind, &scratch.manager()};
  int64_t now = 5000;
};

TEST_F(FrequencyCacheTest, TwoDisplaysInOneSecondCountOnce) {
  MapFrequencyCache cache(&store, [this] { return now; });
  const uint64_t feature = std::hash<std::string>()("park");
  // Not read through getFrequency: nothing to count.
  EXPECT_FALSE(cache.recordDisplay(feature));
  FilterFrequencyInfo info;
  EXPECT_TRUE(cache.getFrequency(feature, info));
  EXPECT_EQ(0, info.time);
  EXPECT_EQ(0, info.count);
  EXPECT_TRUE(cache.contains(feature));

  EXPECT_TRUE(cache.recordDisplay(feature));
  cache.flush();
  EXPECT_EQ("5060,1", Stored(feature));
  EXPECT_FALSE(cache.recordDisplay(feature));
  cache.getFrequency(feature, info);
  EXPECT_EQ(5000, info.time);
  EXPECT_EQ(1, info.count);
  now = 5001;
  EXPECT_TRUE(cache.recordDisplay(feature));
  cache.getFrequency(feature, info);
  EXPECT_EQ(2, info.count);
  EXPECT_EQ(5061, info.time);
}

TEST_F(FrequencyCacheTest, RecordsPersistUnderTheirSignedDecimalKeys) {
  const uint64_t topBit = 0x8000000000000001ull;
  EXPECT_EQ("-9223372036854775807", MapFrequencyCache::KeyText(topBit));
  EXPECT_EQ("42", MapFrequencyCache::KeyText(42));
  {
    MapFrequencyCache cache(&store, [this] { return now; });
    FilterFrequencyInfo info;
    cache.getFrequency(topBit, info);
    cache.recordDisplay(topBit);
    // The cache's end flushes its writer.
  }
  std::string value;
  ASSERT_TRUE(store.getConfigData(kFrequencyStoreKind, kFrequencyStoreName, "-9223372036854775807", value));
  EXPECT_EQ("5060,1", value);

  // A later run reads it back.
  MapFrequencyCache later(&store, [this] { return now; });
  FilterFrequencyInfo info;
  EXPECT_TRUE(later.getFrequency(topBit, info));
  EXPECT_EQ(5060, info.time);
  EXPECT_EQ(1, info.count);
}

TEST_F(FrequencyCacheTest, AValueOfAnotherShapeLeavesTheRecordAsItWas) {
  ASSERT_TRUE(store.addConfigData(kFrequencyStoreKind, kFrequencyStoreName, "7", "1,2,3"));
  MapFrequencyCache cache(&store, [this] { return now; });
  // The read counts as a success and gives the record a new feature has.
  FilterFrequencyInfo info;
  info.count = 9;
  EXPECT_TRUE(cache.getFrequency(7, info));
  EXPECT_EQ(0, info.count);
  EXPECT_EQ(0, info.time);
  EXPECT_TRUE(cache.contains(7));

  MapFrequencyCache storeless(nullptr, [this] { return now; });
  FilterFrequencyInfo none;
  EXPECT_TRUE(storeless.getFrequency(7, none));
  EXPECT_TRUE(storeless.recordDisplay(7));
}

}  // namespace frequency_tests
}  // namespace veld
