// Rows of a lane-level update-region tile index for the content parser's
// tests, and the provider whose offline path holds it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/content_index_writer.h"

namespace lnds_content_test {

// The tile of (116.397428, 39.909230) at level 15.
constexpr int32_t kColumn = 26978;
constexpr int32_t kRow = 9118;

inline adcode::ContentIndexRow Cell(uint16_t urId, int32_t x, int32_t y) {
  adcode::ContentIndexRow row;
  row.urId = urId;
  row.adcode = 110000 + urId;
  row.level = 15;
  row.southWestTileId = mortonTileId(x, y, 15);
  row.numRows = 1;
  row.numColumns = 1;
  row.bitmap = adcode_fixture::bitsMsbFirst("1");
  return row;
}

// Region 5 in the tile of the position; of the level-14 tile (1000, 2000)
// the first child has no region, the second the regions 6 and 7.
inline std::vector<adcode::ContentIndexRow> Rows() {
  return {Cell(5, kColumn, kRow), Cell(6, 2001, 4000), Cell(7, 2001, 4000), Cell(8, 2000, 4001)};
}

// Writes the update-region tile index into the provider's offline path.
inline bool WriteUrTileIndex(veld::IDataProvider& provider) {
  const std::string dir = provider.getPathManager()->getOfflinePath();
  mkdir(dir.c_str(), 0755);
  return adcode_fixture::writeContentIndexStore(dir + "/" + adcode::kShareIndexFileUrTile, Rows());
}

}  // namespace lnds_content_test
