// The lane-level tile content parser over a real update-region tile index
// in the provider's offline path: the cities of level-15 and level-14
// tiles, the near-cities rule with and without an index, and reloading
// after the index was dropped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/tests/lnds_content_test_support.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"

namespace {

using lnds_content_test::kColumn;
using lnds_content_test::kRow;
using veld::lnds::LndsTileContentParser;

std::vector<uint32_t> Cities(LndsTileContentParser& parser, uint32_t tileId, int32_t* count) {
  uint32_t* list = nullptr;
  *count = parser.getCities(static_cast<int32_t>(tileId), &list);
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < *count && list != nullptr; ++i) out.push_back(list[i]);
  free(list);
  return out;
}

class LndsTileContentParserTest : public ::testing::Test {
 protected:
  LndsTileContentParserTest() : provider_(dir_, veld::DATA_SOURCE_LNDS) { parser_.setDataProvider(&provider_); }

  qtk_test::TempDir dir_;
  online_test::OnlineTestProvider provider_;
  LndsTileContentParser parser_{veld::lnds::kLndsContentParserUrTiles};
};

TEST_F(LndsTileContentParserTest, CitiesOfATileAndOfTheFirstChildThatHasAny) {
  ASSERT_TRUE(lnds_content_test::WriteUrTileIndex(provider_));
  int32_t count = 0;
  EXPECT_EQ(Cities(parser_, mortonTileId(kColumn, kRow, 15), &count), (std::vector<uint32_t>{5}));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(parser_.isContentLoaded());
  // Level 14: child 0 (2000, 4000) has none, child 1 (2001, 4000) two.
  const std::vector<uint32_t> second = Cities(parser_, mortonTileId(1000, 2000, 14), &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(second.size(), 2u);
  // No child with a region: the last child's empty answer; another level: -1.
  Cities(parser_, mortonTileId(3000, 3000, 14), &count);
  EXPECT_EQ(count, 0);
  Cities(parser_, mortonTileId(1, 1, 13), &count);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(parser_.getUserCount(), 0);

  // Dropped after an offline update, loaded again by the next question.
  parser_.uninitTileContent();
  EXPECT_FALSE(parser_.isContentLoaded());
  EXPECT_EQ(Cities(parser_, mortonTileId(kColumn, kRow, 15), &count), (std::vector<uint32_t>{5}));
}

TEST_F(LndsTileContentParserTest, ANearCityIsOneOtherRegionOfThePositionsTile) {
  ASSERT_TRUE(lnds_content_test::WriteUrTileIndex(provider_));
  const uint32_t tile = mortonTileId(kColumn, kRow, 15);
  EXPECT_EQ(tile, 2622199468u);
  struct Case {
    uint32_t curCity;
    bool answer;
    uint32_t outCity;
  };
  const Case cases[] = {{5, false, 5}, {9, true, 5}};
  for (const Case& c : cases) {
    uint32_t outCity = 0;
    uint32_t outTile = 0;
    EXPECT_EQ(parser_.isRequestLndsNearCities(116397428, 39909230, c.curCity, 123, &outCity, &outTile), c.answer);
    EXPECT_EQ(outCity, c.outCity);
    EXPECT_EQ(outTile, tile);
  }
  uint32_t outCity = 0;
  EXPECT_FALSE(parser_.isRequestLndsNearCities(116397428, 39909230, 9, 123, &outCity, nullptr));
  LndsTileContentParser dataTiles(veld::lnds::kLndsContentParserDataTiles);
  dataTiles.setDataProvider(&provider_);
  uint32_t outTile = 0;
  EXPECT_FALSE(dataTiles.isRequestLndsNearCities(116397428, 39909230, 9, 123, &outCity, &outTile));
}

TEST_F(LndsTileContentParserTest, WithoutAnIndexANewTileAsksTheAdministrativeCodes) {
  qtk_test::HostLogCapture log;
  uint32_t outCity = 3;
  uint32_t outTile = 0;
  // The administrative codes know no region there: a new tile, city 0.
  EXPECT_TRUE(parser_.isRequestLndsNearCities(116397428, 39909230, 3, 123, &outCity, &outTile));
  EXPECT_EQ(outCity, 0u);
  EXPECT_EQ(outTile, 2622199468u);
  EXPECT_TRUE(log.has("ur_tile_index init failed"));
  EXPECT_TRUE(log.has("initTileContent failed: path"));
  // The tile the caller is in already: nothing to request.
  EXPECT_FALSE(parser_.isRequestLndsNearCities(116397428, 39909230, 3, 2622199468u, &outCity, &outTile));
  int32_t count = 0;
  Cities(parser_, mortonTileId(kColumn, kRow, 15), &count);
  EXPECT_EQ(count, -1);
  EXPECT_FALSE(parser_.initTileContent(nullptr));
  // A provider of standard map data has no lane-level content.
  online_test::OnlineTestProvider standard(dir_, veld::DATA_SOURCE_SD);
  LndsTileContentParser other;
  other.setDataProvider(&standard);
  EXPECT_FALSE(other.initTileContent(dir_.path().c_str()));
}

}  // namespace
