// Questions of the lane-level tile content parser on several threads while
// another drops and reloads the index: each question keeps the index it
// started with, so none reads a freed one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/tests/lnds_content_test_support.h"
#include "platform/tests/wait_until.h"
#include "qtk/tests/temp_dir.h"

namespace {

// Three asker threads share one parser while the test's own thread drops the content twenty times,
// so loads started by questions overlap with drops. The first thread asks the near-cities rule,
// the other two fetch the city list of one tile. Mismatches are counted in an atomic and checked
// once the threads have been joined.
TEST(LndsTileContentParserMtTest, QuestionsRunWhileTheIndexIsDroppedAndReloaded) {
  qtk_test::TempDir dir;
  online_test::OnlineTestProvider provider(dir, veld::DATA_SOURCE_LNDS);
  ASSERT_TRUE(lnds_content_test::WriteUrTileIndex(provider));
  veld::lnds::LndsTileContentParser parser(veld::lnds::kLndsContentParserUrTiles);
  parser.setDataProvider(&provider);
  const uint32_t tile = mortonTileId(lnds_content_test::kColumn, lnds_content_test::kRow, 15);
  std::atomic<bool> stop{false};
  std::atomic<int> questions{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t) {
    askers.emplace_back([&, t] {
      while (!stop.load()) {
        if (t == 0) {
          uint32_t city = 0;
          uint32_t out = 0;
          // With 9 as the current city, region 5 is the other one; a false answer is not counted
          // as wrong.
          if (parser.isRequestLndsNearCities(116397428, 39909230, 9, 1, &city, &out) && city != 5) wrong.fetch_add(1);
        } else {
          uint32_t* list = nullptr;
          const int32_t count = parser.getCities(static_cast<int32_t>(tile), &list);
          if (count != 1 || list == nullptr || list[0] != 5) wrong.fetch_add(1);
          free(list);
        }
        questions.fetch_add(1);
      }
    });
  }
  for (int round = 0; round < 20; ++round) {
    const int before = questions.load();
    // Thirty more answers across the threads before each drop let questions run against reloaded
    // content.
    engine_test::WaitUntil([&] { return questions.load() >= before + 30; });
    parser.uninitTileContent();
  }
  // Must precede the joins, since the askers loop until they see it.
  stop.store(true);
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(parser.getUserCount(), 0);
}

}  // namespace
