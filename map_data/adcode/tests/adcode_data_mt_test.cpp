// Concurrency of the administrative-code readers: reads by offset sharing
// one kept-open handle while the header (and its CRC) loads on first use,
// and county queries racing the bounded cache of city maps.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_data/adcode/persistence_backends.h"
#include "map_data/adcode/tests/adcode_test_support.h"
#include "map_data/adcode/tile_ur_data_parser.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/tile_map_writer.h"

namespace adcode {
namespace {

constexpr int kThreads = 4;

TEST(AdcodeDataMtTest, ReadsByOffsetShareTheHandleAndLoadTheHeaderOnce) {
  qtk_test::TempDir dir("adcode-mt");
  adcode_fixture::ContainerSections sections;
  // The byte pattern repeats only every 256 bytes, so a read landing at a slightly wrong offset
  // shows up as different content.
  for (int i = 0; i < 4096; ++i) sections.tile.push_back(static_cast<char>(i * 7));
  sections.region = "REGION";
  ASSERT_TRUE(adcode_fixture::writeFile(dir.file(kGlobalFileName), adcode_fixture::encodeContainer(sections)));
  std::unique_ptr<DataPersistence> p = getDataPersistence(dir.path().c_str(), 0, 0);
  // Threads only count mismatches; the verdict is given on the main thread after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Offsets stay below 4000, so a 64-byte read ends by 4063, inside the 4096-byte section.
        // The factor on t starts the threads at different places.
        const int32_t off = (t * 977 + i * 131) % 4000;
        Bytes out;
        // The status is tested first, so the buffer is looked at only after a successful read.
        if (p->readTileDataByOff(off, 64, &out) != kGStatusOk ||
            std::string(out.get(), 64) != sections.tile.substr(static_cast<size_t>(off), 64)) {
          ++wrong;
        }
        // Asking after every read lets the first header load in one thread coincide with reads by
        // offset in the others.
        if (p->getFormatVersion() != 514) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_FALSE(p->crcPending());
}

// Thirty cities in a row, each with its own county map; a cache of 10 city
// maps evicts while other threads hold and query them.
TEST(AdcodeDataMtTest, CountyQueriesRaceTheCityMapCache) {
  adcode_test::MemoryPersistence persistence;
  constexpr uint32_t kCities = 30;
  adcode_fixture::TileMapSpec nation;
  nation.levels.emplace_back();
  nation.levels[0].levelId = 14;
  for (uint32_t c = 0; c < kCities; ++c) {
    const uint32_t code = 110000 + c * 100;
    // City c takes columns 2c and 2c + 1 at level 14. Its county map below covers the same ground
    // at level 15, columns 4c to 4c + 3. For c = 3 that is columns 6 to 7 and 12 to 15.
    nation.levels[0].records.push_back(adcode_fixture::shapedRecord(static_cast<uint16_t>(c * 2), 0,
                                                                    static_cast<uint16_t>(c * 2 + 1), 1, code,
                                                                    kShapeBitmap, adcode_test::allCells));
    nation.urTable.push_back({code, static_cast<uint16_t>(c + 1)});
    adcode_fixture::TileMapSpec counties;
    counties.levels.emplace_back();
    counties.levels[0].levelId = 15;
    counties.levels[0].records.push_back(adcode_fixture::shapedRecord(static_cast<uint16_t>(c * 4), 0,
                                                                      static_cast<uint16_t>(c * 4 + 3), 3, code + 1,
                                                                      kShapeRunsByRow, adcode_test::allCells));
    // Each county map is stored under its city's code, the nation map under its own region key.
    persistence.maps[static_cast<int32_t>(code)] = adcode_fixture::encodeTileMap(counties);
  }
  persistence.maps[kRegionNation] = adcode_fixture::encodeTileMap(nation);
  TileURDataParser parser(&persistence);
  ASSERT_EQ(0, parser.init());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < 300; ++i) {
        // 7 shares no factor with 30, so any 30 consecutive rounds visit every city once and keep
        // pushing maps out of the smaller cache. The threads start at cities 0, 11, 22 and 3.
        const uint32_t c = (i * 7 + static_cast<uint32_t>(t) * 11) % kCities;
        std::vector<uint32_t> codes;
        int32_t mode = 0;
        // Cell (4c + 1, 2) lies in city c alone, so exactly one code is expected, the city's plus
        // 1. Testing the count first keeps codes[0] from being read on an empty vector.
        if (parser.getCountyCodes(c * 4 + 1, 2, 15, &codes, &mode) != 1 || codes[0] != 110000 + c * 100 + 1 ||
            mode != kCountyModeCounties) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
}  // namespace adcode
