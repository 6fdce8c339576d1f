/*
 * Checks how DataMapAccessorImp finds a tile's data and which state it reports. Tiles are written
 * into real region files under a scratch directory, or put straight into the memory cache, and
 * then read back through the accessor. The read mode, the provider's updating flag and an
 * installed search function steer where an answer may come from. The checks look at the returned
 * state and parts, and also at side effects: whether a file was opened, whether the cache was
 * filled or emptied, and how often the search ran.
 */
#include "map_data/accessor/data_map_accessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/accessor/tests/data_accessor_test_support.h"
#include "map_data/store/binary_data_disk_storage.h"
#include "map_data/tile/mem_tile_cache.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/tile_math.h"

namespace veld {
namespace {

using accessor_test::crcBlob;
using accessor_test::FixtureDb;
using accessor_test::TestProvider;

constexpr int32_t kColumn = 300;
constexpr int32_t kRow = 400;
constexpr int32_t kLevel = 12;
// The one id serves as the row key in the store files and as the tile argument of the accessor. It
// is unsigned, hence the casts where a call takes a signed id.
const uint32_t kTile = mortonTileId(kColumn, kRow, kLevel);

// Gives an empty text for a null or invalid part, so a comparison fails instead of crashing. The
// length comes from getSize, since a checksum prefix may hold zero bytes.
std::string textOf(TileData* data) {
  if (data == nullptr || !data->isValid()) return std::string();
  return std::string(static_cast<const char*>(data->getData()), static_cast<size_t>(data->getSize()));
}

// The members are destroyed in reverse order: first the accessor, which was given a raw pointer to
// the provider, then the provider, and the scratch directory last.
class DataMapAccessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    provider_ = std::make_unique<TestProvider>(dir_.path());
    // Region 7 comes before region 8, and the tests rely on this order. Other tiles have no region
    // list.
    provider_->setTileRegions(kColumn, kRow, kLevel, {7, 8});
    accessor_ = std::make_unique<DataMapAccessorImp>(provider_.get());
  }

  // A region's main file holding `blob` for the tile in the column of
  // data type 1.
  void storeTile(int16_t region, const std::string& blob, const char* column = "dst") {
    FixtureDb db(provider_->offlinePath(region, "m1.kpz"));
    // IF NOT EXISTS lets a test store into the same region more than once; ati must be the primary
    // key for the upsert in putBlob.
    ASSERT_TRUE(db.exec("CREATE TABLE IF NOT EXISTS bb (ati INTEGER PRIMARY KEY, dst BLOB, brt BLOB, cpt BLOB)"));
    ASSERT_TRUE(db.putBlob("bb", "ati", column, kTile, blob));
    // Comes after the insert, so the file exists and holds the row by the time the helper
    // refreshes the region.
    provider_->names().refreshOfflineURFiles(region);
  }
  // Looks for an open handle under both pool modes, as a read may have used either of them. isOpen
  // is read before the handler goes back to the pool, and the handler goes back on every path.
  bool fileOpenInStore(int16_t region) {
    fsdata::BinaryDataDiskStorage* store = provider_->getFdHandlerManager()->getHandleStore();
    const std::string path = provider_->offlinePath(region, "m1.kpz");
    for (::FDHandlerMode mode : {::kFDHandlerModeDefault, ::kFDHandlerModeCloseNow}) {
      ::FDHandlerMode m = mode;
      fsdata::HandlerType* handler = store->pool().getFDHandler(path, &m);
      if (handler == nullptr) continue;
      const bool open = handler->isOpen();
      store->pool().unUseFDHandler(handler, path, m);
      if (open) return true;
    }
    return false;
  }

  qtk_test::TempDir dir_{"data_map_accessor"};
  std::unique_ptr<TestProvider> provider_;
  std::unique_ptr<DataMapAccessorImp> accessor_;
};

// The tile comes from the first region of the tile's list whose file holds
// it; every region's file is read into one part each by getAllURTileData.
TEST_F(DataMapAccessorTest, RegionListAndRead) {
  // Only region 8 has a file at this point, so the read has to pass over region 7, the first in
  // the list, to find the tile.
  storeTile(8, crcBlob("from eight"));
  TileDataSet set;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getMapTileData(kTile, 1, false, &set, 0));
  EXPECT_EQ(kTileDataFlagValid, set.readState());
  ASSERT_EQ(1, set.getCount());
  // The checksum prefix is still part of the data handed to the caller.
  EXPECT_EQ(crcBlob("from eight"), textOf(set.getTileData(0)));
  EXPECT_EQ(static_cast<int32_t>(kTile), set.tileId());

  TileDataSet all;
  // One region without data makes the whole answer Nothing, although region 8 holds the tile. The
  // set still gets one part for each region.
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getAllURTileData(kTile, 1, &all, false));
  EXPECT_EQ(2, all.getCount());
  storeTile(7, crcBlob("from seven"));
  EXPECT_EQ(kTileDataFlagValid, accessor_->getAllURTileData(kTile, 1, &all, false));
  // Parts follow the region list, not the order in which the files were written: 7 is part 0 and 8
  // is part 1.
  EXPECT_EQ(crcBlob("from seven"), textOf(all.getTileData(0)));
  EXPECT_EQ(crcBlob("from eight"), textOf(all.getTileData(1)));

  TileData one;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getURTileData(static_cast<int32_t>(kTile), 1, 7, &one));
  EXPECT_EQ(crcBlob("from seven"), textOf(&one));
  // Region 0 has no file here, and the valid data left in the part by the previous read must not
  // pass for an answer.
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getURTileData(static_cast<int32_t>(kTile), 1, 0, &one));

  // A tile that no region file holds: state 0 and its stale keys leave the
  // memory cache.
  const uint32_t other = mortonTileId(kColumn + 1, kRow, kLevel);
  TileData stale;
  stale.setTileId(other);
  stale.setDataType(1);
  void* bytes = malloc(3);
  memcpy(bytes, "old", 3);
  stale.setData(bytes, 3);
  // Puts an entry into the cache by hand, so that the read below has something to remove.
  ASSERT_TRUE(DataAccessorImp::putTileDataToMemCache(accessor_->getMemCache(), &stale));
  TileDataSet missing;
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getMapTileData(other, 1, false, &missing, 0));
  EXPECT_EQ(0u, accessor_->getMemCache()->getAll(other, 1).size());
}

// Read mode 1 answers from the memory tile cache alone.
TEST_F(DataMapAccessorTest, ReadModeOneNeverOpensFiles) {
  storeTile(7, crcBlob("tile"));
  TileDataSet set;
  // The file holds the tile, but nothing has been read into the cache yet, so mode 1 finds
  // nothing.
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getMapTileData(kTile, 1, false, &set, 1));
  EXPECT_FALSE(fileOpenInStore(7));
  // Mode 3 goes to the file, and this read also fills the cache that the last mode 1 read depends
  // on.
  EXPECT_EQ(kTileDataFlagValid, accessor_->getMapTileData(kTile, 1, false, &set, 3));
  EXPECT_TRUE(fileOpenInStore(7));
  // Without closing the handles, the final check could not tell a handle left over from mode 3
  // from one opened by mode 1.
  provider_->getFdHandlerManager()->closeAllHandler();
  TileDataSet cached;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getMapTileData(kTile, 1, false, &cached, 1));
  EXPECT_EQ(crcBlob("tile"), textOf(cached.getTileData(0)));
  EXPECT_FALSE(fileOpenInStore(7));
}

// Data type 3 has two parts; one valid part from the memory cache is
// state 3, both parts state 2.
TEST_F(DataMapAccessorTest, TypeThreeWithOnePartIsIncomplete) {
  // Type 3 is put together from types 1 and 2, so each part is stored under its own type. Here
  // only type 1 goes in.
  TileDataSet source(1);
  TileData* part = source.getTileData(0);
  part->setDataType(1);
  part->setLevel(7);
  void* bytes = malloc(4);
  memcpy(bytes, "road", 4);
  part->setData(bytes, 4);
  EXPECT_EQ(nullptr, accessor_->putTileDataSet(kTile, &source, false));
  TileDataSet set;
  EXPECT_EQ(kTileDataFlagIncomplete, accessor_->getMapTileData(kTile, 3, false, &set, 1));
  EXPECT_EQ(kTileDataFlagIncomplete, set.readState());

  TileDataSet second(1);
  second.getTileData(0)->setDataType(2);
  void* more = malloc(4);
  memcpy(more, "area", 4);
  second.getTileData(0)->setData(more, 4);
  // The last argument asks for a copy of the set; with false, as above, the result is null. The
  // copy shares the data buffer with its source, as the pointer comparison shows.
  std::unique_ptr<TileDataSet> copy = accessor_->putTileDataSet(kTile, &second, true);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(kTileDataFlagValid, copy->readState());
  EXPECT_EQ(second.getTileData(0)->getData(), copy->getTileData(0)->getData());
  TileDataSet both;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getMapTileData(kTile, 3, false, &both, 1));
  EXPECT_EQ(2, both.getCount());
  EXPECT_EQ("road", textOf(both.getTileData(0)));
  EXPECT_EQ("area", textOf(both.getTileData(1)));

  accessor_->clearCaches(0);
  // The set still held two parts from the read before, yet the state has to tell that the cache is
  // now empty.
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getMapTileData(kTile, 3, false, &both, 1));
}

// During an offline update every read answers 4 at once and leaves the
// caller's parts as they were.
TEST_F(DataMapAccessorTest, OfflineUpdateAnswersUpdating) {
  // The tile is really there, so the refusals below can come only from the updating flag.
  storeTile(7, crcBlob("tile"));
  provider_->updating = true;
  TileDataSet set(1);
  void* bytes = malloc(4);
  memcpy(bytes, "mine", 4);
  set.getTileData(0)->setData(bytes, 4);
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getMapTileData(kTile, 1, false, &set, 3));
  EXPECT_EQ(kTileDataFlagUpdating, set.readState());
  EXPECT_EQ("mine", textOf(set.getTileData(0)));
  EXPECT_FALSE(fileOpenInStore(7));
  TileData one;
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getURTileData(static_cast<int32_t>(kTile), 1, 7, &one));
  // This variant takes region, tile, type, while getURTileData takes tile, type, region. All are
  // integers, so a swapped order would still compile.
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getURTileDataUnlocked(7, static_cast<int32_t>(kTile), 1, &one, true));
  TileDataSet all;
  EXPECT_EQ(kTileDataFlagUpdating, accessor_->getAllURTileData(kTile, 1, &all, true));
  // A put is refused as well, but a caller that asked for a copy gets an empty set carrying the
  // state, not null.
  std::unique_ptr<TileDataSet> put = accessor_->putTileDataSet(kTile, &set, true);
  ASSERT_NE(nullptr, put);
  EXPECT_EQ(0, put->getCount());
  EXPECT_EQ(kTileDataFlagUpdating, put->readState());
  // The early answers must leave the busy count balanced.
  EXPECT_EQ(0, accessor_->getBusyCount());
}

// POI search data: from the installed search function; a complete answer
// is kept in the memory cache with its status, and every other answer
// (partial, empty, invalid or a failed search) is asked for again at the
// next read, never answered from the cache.
TEST_F(DataMapAccessorTest, PoiSearch) {
  TileData none;
  // No search function is installed yet, so there is nothing to ask.
  EXPECT_EQ(kTileDataFlagNothing, accessor_->getSearchPOIData(kTile, kTileDataLevelPoiSearch, &none, true));
  int32_t calls = 0;
  int32_t answerStatus = 4;
  int32_t answerCode = 0;
  // The captures are by reference, so changing answerStatus or answerCode later changes what the
  // installed function answers. The result is allocated here and handed over through the pointer,
  // even when the code reports a failure.
  accessor_->setSearchPOIFunction([&](int32_t level, int32_t x, int32_t y, PoiSearchResult** result, int32_t* status) {
    ++calls;
    // The search gets level, column and row, so the accessor has to decode the tile id back to 12,
    // 300 and 400.
    EXPECT_EQ(kLevel, level);
    EXPECT_EQ(kColumn, x);
    EXPECT_EQ(kRow, y);
    *result = new PoiSearchResult();
    (*result)->groups.push_back(std::make_unique<PoiLabelGroup>());
    (*result)->groups[0]->items.resize(1);
    (*result)->groups[0]->items[0].name = "poi " + std::to_string(calls);
    *status = answerStatus;
    return answerCode;
  });

  struct Case {
    const char* what;
    int32_t status;
    int32_t code;
    TileDataFlag state;
    bool handedOut;
  };
  // The last row has the status of a complete answer with a failing code: the code wins and the
  // state is Nothing.
  const Case uncached[] = {
      {"a partial answer", 2, 0, kTileDataFlagIncomplete, true},
      {"an empty answer", 1, 0, kTileDataFlagNothing, false},
      {"an invalid answer", 3, 0, kTileDataFlagInvalid, false},
      {"a failed search", 4, -1, kTileDataFlagNothing, false},
  };
  for (const Case& c : uncached) {
    SCOPED_TRACE(c.what);
    answerStatus = c.status;
    answerCode = c.code;
    const int32_t before = calls;
    // Two reads are needed: had the first answer been cached, the second would leave calls at
    // before + 1.
    for (int read = 1; read <= 2; ++read) {
      TileDataSet set;
      EXPECT_EQ(c.state, accessor_->getMapTileData(kTile, 4, true, &set, 0));
      EXPECT_EQ(before + read, calls) << "read " << read << " asked the search again";
      if (!c.handedOut) continue;
      ASSERT_EQ(1, set.getCount());
      const PoiSearchResult* found = DataMapAccessorImp::poiSearchResultOf(*set.getTileData(0));
      ASSERT_NE(nullptr, found);
      // The name carries the call number, which proves the part comes from this very search and
      // not from an earlier one.
      EXPECT_EQ("poi " + std::to_string(calls), found->groups[0]->items[0].name);
    }
  }

  // A complete answer is searched once and answered from the cache.
  answerStatus = 4;
  // The last case left the code at -1, which would make this search fail too.
  answerCode = 0;
  const int32_t before = calls;
  TileDataSet set;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getMapTileData(kTile, 4, true, &set, 0));
  ASSERT_EQ(1, set.getCount());
  EXPECT_EQ(kTileDataLevelPoiSearch, set.getTileData(0)->level());
  EXPECT_NE(nullptr, set.getTileData(0)->getData());
  TileData again;
  EXPECT_EQ(kTileDataFlagValid, accessor_->getSearchPOIData(kTile, kTileDataLevelPoiSearch, &again, true));
  // Both reads hand out the same pointer, so the cached result is shared and not rebuilt.
  EXPECT_EQ(set.getTileData(0)->getData(), again.getData());
  // The four cases above made eight searches, so this is the ninth, and it served both reads.
  EXPECT_EQ(before + 1, calls);
  // The part is known as the search's result; other data is not.
  const PoiSearchResult* found = DataMapAccessorImp::poiSearchResultOf(again);
  ASSERT_NE(nullptr, found);
  ASSERT_EQ(1u, found->groups.size());
  EXPECT_EQ("poi " + std::to_string(calls), found->groups[0]->items[0].name);
  TileData bytes;
  char text[] = "poi";
  // The text lives on the stack, so a release callback that does nothing is set before the data is
  // handed over.
  bytes.setReleaseCallback([](void*, int32_t) {});
  bytes.setData(text, 3);
  EXPECT_EQ(nullptr, DataMapAccessorImp::poiSearchResultOf(bytes));
  EXPECT_EQ(nullptr, DataMapAccessorImp::poiSearchResultOf(none));
}

}  // namespace
}  // namespace veld
