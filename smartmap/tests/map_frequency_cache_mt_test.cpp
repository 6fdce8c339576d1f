// The frequency cache's writer thread: records written while the logic
// thread keeps counting, and every last record in the store once the cache
// is gone.
#include <gtest/gtest.h>

#include <string>

#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "smartmap/map_frequency_cache.h"

namespace veld {
namespace {

TEST(MapFrequencyCacheMtTest, TheWriterKeepsUpAndTheEndFlushesTheLastRecords) {
  fsdata_test::ScratchProvider scratch;
  fsdata::MapDataConfigManager store{kFrequencyStoreKind, &scratch.manager()};
  constexpr int kFeatures = 20;
  constexpr int kRounds = 30;
  {
    int64_t now = 100;
    MapFrequencyCache cache(&store, [&now] { return now; });
    for (int feature = 0; feature < kFeatures; ++feature) {
      FilterFrequencyInfo info;
      cache.getFrequency(static_cast<uint64_t>(feature), info);
    }
    for (int round = 0; round < kRounds; ++round) {
      now += 61;
      for (int feature = 0; feature < kFeatures; ++feature) {
        EXPECT_TRUE(cache.recordDisplay(static_cast<uint64_t>(feature)));
      }
      if (round == kRounds / 2) cache.flush();
    }
  }
  const std::string expected = std::to_string(100 + 61 * kRounds + 60) + "," + std::to_string(kRounds);
  for (int feature = 0; feature < kFeatures; ++feature) {
    std::string value;
    ASSERT_TRUE(store.getConfigData(kFrequencyStoreKind, kFrequencyStoreName, std::to_string(feature), value));
    EXPECT_EQ(expected, value) << feature;
  }
}

}  // namespace
}  // namespace veld
