// The raster tasks and grids without a GPU: the expand task turns a PNG
// tile into ETC2 (or keeps the pixels), refuses images that are not 256 x
// 256, and re-saves the compressed form; the store's copy reads back
// texture-ready, or as missing when its CRC fails; the load task dispatches
// each stored form; the grid expires with the data version; the scene's
// operations reach the grid table; the layout's texture choice falls back
// to ready ancestors at the data level.
#include "map_base/raster/raster_tasks.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_interface.h"
#include "map_base/raster/raster_plugin.h"
#include "map_base/raster/raster_resource.h"
#include "map_base/raster/raster_tile_format.h"
#include "map_base/raster/tests/raster_test_support.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/pixel_format.h"
#include "qtk/tests/temp_dir.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace {

// Drives raster tile work by hand and reads back the states, formats and bytes it leaves. The
// fixture joins one grid, its texture resource and a data access built over fake links. Record
// turns stored bytes into a grid record, Expand pushes such a record through an expand task, and
// whatever the task writes lands in the fake store's list of saves. Load tasks get their records
// through direct OnBmpTileData calls, with no request in between. The texture choice and scene
// tests build their own objects and use nothing of the fixture.
constexpr int32_t kLevel = 14;
// Record stamps this on the tiles it makes, and the tests look for it again on the save, the
// resource and the grid. It must not be 0, because a version of 0 never counts as expired.
constexpr int32_t kVersion = 7;

// A local store that keeps what is written to it.
class StoreMapData : public maco::MapDataManagerLink {
 public:
  bool setMapRequestConfig(const veld::sd::SDRequestConfig&) override { return true; }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType, uint32_t, uint32_t) override { return 0; }
  void setMapDBMgrObserver(int32_t, veld::mapdata::IMAPDBMgrObserver*) override {}
  void requestGlobalGeoVersion(const std::string&, const std::string&, int32_t) override {}
  // Answers every read with a failure, so a tile gets to a task only when a test hands it over.
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam&, std::vector<veld::mapdata::MapDataBlob>*) override {
    return false;
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>*) override {}
  uint64_t downloadMapData(int32_t, const std::string&, veld::mapdata::MapDataRequestListener&) override { return 0; }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam&,
                          veld::mapdata::MapDataRequestListener&) override {
    return 0;
  }
  // Copies `size` bytes out of the caller's buffer, so a test can compare them after the task that
  // wrote them has finished.
  int32_t saveMapData(veld::sd::SDDataType type, uint64_t key, uint32_t version, const uint8_t* data,
                      uint32_t size) override {
    Saved saved{type, key, version, std::vector<uint8_t>(data, data + size)};
    saves.push_back(saved);
    return 1;
  }
  struct Saved {
    veld::sd::SDDataType type;
    uint64_t key;
    uint32_t version;
    std::vector<uint8_t> blob;
  };
  // Keeps saves in the order they arrive. Nothing here empties the list, so a test that expands
  // several tiles clears it between rounds before it counts.
  std::vector<Saved> saves;
};

// Offers the map data manager alone and answers null for the other services. Code run over these
// links can write tiles but finds no paths, version table or cache loader.
class StoreLinks : public maco::DataServiceLinks {
 public:
  veld::PathManagerImp* getPathManager() override { return nullptr; }
  veld::DataVersionManagerImp* getVersionTable() override { return nullptr; }
  maco::SDDataManagerLink* getSDDataManager() override { return nullptr; }
  maco::MapDataManagerLink* getMapDataManager() override { return &map; }
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override { return nullptr; }
  // Held by value, so it lives as long as the links and a test can read `links_.map.saves`
  // directly.
  StoreMapData map;
};

class RasterTasksTest : public ::testing::Test {
 protected:
  // Builds from the bottom up: the data access needs the links, the grid needs its source, and the
  // resource comes out of the grid. The key is set before CreateResource, and the saved tile is
  // later expected under the resource's GetGuid.
  void SetUp() override {
    access_ = vitrel::MakeSmart<DataAccessMgr>(&links_);
    source_ = vitrel::MakeSmart<maco::RasterSource>();
    grid_ = vitrel::MakeSmart<maco::TextureGrid>(source_.Get());
    grid_->SetGuid(maco::MakeGridKeyEx(kLevel, 3, 5, maco::kRasterTileDataType, kLevel));
    vitrel::SmartPtr<vitrel::GraphicsResource> made = grid_->CreateResource();
    // CreateResource answers the base type. The cast yields null for any other resource class, and
    // the assertion then ends the test before a null pointer is used. `made` still holds the
    // object while the typed pointer takes its own reference.
    resource_ = vitrel::SmartPtr<maco::CZvTextureResource>(dynamic_cast<maco::CZvTextureResource*>(made.Get()));
    ASSERT_NE(resource_, nullptr);
  }

  // A record as the local store makes it from a stored tile.
  static vitrel::SmartPtr<CZvCommonGridData> Record(const std::vector<uint8_t>& stored) {
    vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kRasterTileDataType);
    // Starts as a record that has data, so a "no data" answer later on can come only from the
    // record's own look at the bytes.
    record->SetNoData(false);
    record->SetData(stored.data(), static_cast<int32_t>(stored.size()));
    // Called once the bytes are in place. Whether the record then counts as an encoded image, a
    // texture-ready tile or a missing one is what the tests ask next.
    record->OnDataSet();
    record->SetVersion(kVersion);
    return record;
  }

  // Runs an expand task over `image` (downloaded form); the resource ends
  // in the state the task leaves.
  void Expand(const std::vector<uint8_t>& image, bool compress) {
    // Stored puts four zero bytes in front of the image, the form a downloaded tile has in the
    // store. A failed assertion in this helper leaves only the helper, so callers check the
    // resource's state themselves.
    vitrel::SmartPtr<CZvCommonGridData> record = Record(raster_test::Stored(image));
    ASSERT_TRUE(record->IsEncodedImage());
    // SetResource expects a resource that has been entrusted to an expansion and moves it on to
    // "held". Setting the state here stands in for the load task that would normally do so, and it
    // also lets a resource be used for several rounds.
    resource_->SetState(vitrel::kTileExpansionEntrusted);
    auto task = vitrel::SmartPtr<maco::RasterTileExpandTask>::Adopt(
        new maco::RasterTileExpandTask(nullptr, maco::kRasterTileDataType, compress));
    // The way to the store for the compressed copy. The pointer is read from `access_` on each
    // call, so a test can swap in another data access before it expands.
    task->SetDataAccess(access_.Get());
    ASSERT_TRUE(task->SetResource(resource_.Get(), grid_.Get()));
    EXPECT_EQ(resource_->GetState(), vitrel::kTileHeldByExpansion);
    task->SetTileData(record.Get());
    // Runs on the calling thread, so the final state and any save can be checked as soon as Expand
    // returns.
    task->Run();
  }

  // Declared before `access_` and therefore destroyed after it, since the data access is built on
  // a pointer to these links.
  StoreLinks links_;
  vitrel::SmartPtr<DataAccessMgr> access_;
  vitrel::SmartPtr<maco::RasterSource> source_;
  vitrel::SmartPtr<maco::TextureGrid> grid_;
  vitrel::SmartPtr<maco::CZvTextureResource> resource_;
};

TEST_F(RasterTasksTest, PngTilesBecomeEtc2AndTheirResaveTakesTheDirectPathOnReload) {
  struct Case {
    int channels;
    int32_t format;
    uint32_t code;
    uint32_t bytes;
  };
  // ETC2 packs each 4 x 4 block of RGB into 8 bytes, so 64 x 64 blocks make 32768 bytes; RGBA
  // takes 16 bytes a block, 65536 in all. The RGBA test tile is opaque throughout and still
  // becomes RGBA8, so the format follows the channels and not the alpha values.
  const Case cases[] = {{3, vitrel::kPixelFormatETC2RGB8, 11, maco::kRasterBytesETC2RGB8},
                        {4, vitrel::kPixelFormatETC2RGBA8, 15, maco::kRasterBytesETC2RGBA8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    // The second round would otherwise find the first round's save as well and fail the count of
    // one.
    links_.map.saves.clear();
    Expand(raster_test::EncodePng(raster_test::CityTilePixels(256, c.channels), 256, 256, c.channels), true);
    ASSERT_EQ(resource_->GetState(), vitrel::kTileExpanded);
    EXPECT_EQ(resource_->GetPixelFormat(), c.format);
    vitrel::SmartPtr<CZvCommonGridData> data = resource_->GetTileData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(data->GetDataSize()), c.bytes);

    // One blob went to the store under the tile's key and data version.
    ASSERT_EQ(links_.map.saves.size(), 1u);
    const StoreMapData::Saved& saved = links_.map.saves[0];
    EXPECT_EQ(saved.type, DataAccessMgr::ToSDDataType(maco::kRasterTileDataType));
    EXPECT_EQ(saved.key, resource_->GetGuid());
    EXPECT_EQ(saved.version, static_cast<uint32_t>(kVersion));
    // The 12 extra bytes are the CRC word, the text "ETC2" and the stored code, four bytes each.
    ASSERT_EQ(saved.blob.size(), c.bytes + 12);
    EXPECT_TRUE(maco::CheckResavedRasterBlob(saved.blob.data(), static_cast<uint32_t>(saved.blob.size())));
    // The code is a little-endian word at bytes 8 to 11, so its low byte holds all of 11 or 15.
    EXPECT_EQ(saved.blob[8], c.code);
    EXPECT_EQ(memcmp(saved.blob.data() + 12, data->GetData(), c.bytes), 0) << "the stored payload is the texture";

    // Read back as the store hands it: texture-ready, starting at "ETC2".
    vitrel::SmartPtr<CZvCommonGridData> reread = Record(saved.blob);
    EXPECT_FALSE(reread->HasNoData());
    EXPECT_FALSE(reread->IsEncodedImage());
    maco::RasterTileView view;
    // The view's size leaves out the 8 header bytes, which is why it equals the plain texture
    // size.
    ASSERT_TRUE(maco::ReadRasterTileHeader(reread->GetData(), static_cast<uint32_t>(reread->GetDataSize()), &view));
    EXPECT_EQ(view.format, c.format);
    EXPECT_EQ(view.size, c.bytes);

    // The load task takes it to the resource at once: no expansion.
    resource_->SetState(vitrel::kTileNeedsData);
    resource_->SetTileData(nullptr);
    // The null first argument leaves the task no way to start an expansion. An encoded tile would
    // fall back to kTileNeedsData here, so reaching kTileExpanded proves the direct path.
    auto load = vitrel::SmartPtr<maco::RasterTileLoadTask>::Adopt(
        new maco::RasterTileLoadTask(nullptr, maco::kRasterTileDataType));
    load->AddGridResource(resource_.Get());
    // Index 0 is the first resource added to the task.
    load->OnBmpTileData(0, reread.Get());
    EXPECT_EQ(resource_->GetState(), vitrel::kTileExpanded);
    // The resource holds the very record it was given, with no repacking on the way.
    EXPECT_EQ(resource_->GetTileData(), reread);
    EXPECT_EQ(resource_->GetDataVersion(), kVersion);
    EXPECT_EQ(grid_->GetDataVersion(), kVersion);
  }
}

// Over the engine's own data links the re-saved tile reaches the data
// service: the next read of the tile's key answers the compressed form
// under the tile's data version.
TEST_F(RasterTasksTest, ResaveThroughTheEngineLinksIsWhatTheNextReadOfTheKeyAnswers) {
  qtk_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  online_test::OnlineTestProvider provider(dir, veld::DATA_SOURCE_SD);
  ASSERT_TRUE(provider.getSDTileService()->init(veld::sd::SDTileRequestConfig()));
  // With the network off, the read below cannot be answered by a download, only by what the
  // expansion saved.
  provider.getSDTileService()->onNetworkStatusChanged(veld::sd::kNetworkStateNone);
  maco::EngineDataServiceLinks links(&provider);
  // Replaces the fixture's data access. These links are local to the test while `access_` is a
  // fixture member, so it has to be reset before the test returns.
  access_ = vitrel::MakeSmart<DataAccessMgr>(&links);

  Expand(raster_test::EncodePng(raster_test::CityTilePixels(256, 3), 256, 256, 3), true);
  ASSERT_EQ(resource_->GetState(), vitrel::kTileExpanded);
  vitrel::SmartPtr<CZvCommonGridData> data = resource_->GetTileData();
  ASSERT_NE(data, nullptr);

  veld::mapdata::MapDataReadParam param;
  param.dataType = DataAccessMgr::ToSDDataType(maco::kRasterTileDataType);
  // The same key the expand task saved under. A save under any other key would leave this read
  // without a current blob.
  param.datakeys = {resource_->GetGuid()};
  std::vector<veld::mapdata::MapDataBlob> blobs;
  ASSERT_TRUE(access_->GetMapDataBlobs(param, blobs));
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].status, veld::mapdata::kBlobStatusCurrent);
  // The 7 that Record put on the tile, carried through the expansion into the data service and
  // back.
  EXPECT_EQ(blobs[0].firstVersion, static_cast<uint32_t>(kVersion));
  // The service answers the whole blob, CRC word included. Stripping that word is left to the
  // record, so the texture starts at byte 12 here and not at byte 8.
  ASSERT_EQ(blobs[0].size, static_cast<uint32_t>(data->GetDataSize()) + 12u);
  EXPECT_TRUE(maco::CheckResavedRasterBlob(blobs[0].data, blobs[0].size));
  EXPECT_EQ(memcmp(blobs[0].data + 12, data->GetData(), static_cast<size_t>(data->GetDataSize())), 0);
  // The blobs go back through the data access that gave them, so this comes before the reset and
  // after the last look at their bytes.
  access_->ReleaseMapDataBlobs(blobs);
  // Ends the data access while its links and the provider are still alive, and before the tile
  // service is shut down.
  access_.Reset();
  provider.getSDTileService()->unInit();
}

TEST_F(RasterTasksTest, WithoutTheSwitchPixelsStayDecodedAndNothingIsWritten) {
  Expand(raster_test::EncodePng(raster_test::CityTilePixels(256, 4), 256, 256, 4), false);
  ASSERT_EQ(resource_->GetState(), vitrel::kTileExpanded);
  EXPECT_EQ(resource_->GetPixelFormat(), vitrel::kPixelFormatRGBA8);
  // Four bytes for each of 256 x 256 pixels, 262144 in all.
  EXPECT_EQ(static_cast<uint32_t>(resource_->GetTileData()->GetDataSize()), maco::kRasterBytesRGBA8);
  EXPECT_TRUE(links_.map.saves.empty());
}

TEST_F(RasterTasksTest, ImagesThatAreNot256SquareOrDoNotDecodeHaveNoData) {
  std::vector<uint8_t> corrupt = raster_test::EncodePng(raster_test::CityTilePixels(256, 3), 256, 256, 3);
  // The PNG signature and size chunk sit in the first few dozen bytes and survive the cut. The
  // size check therefore passes, and the tile has to be refused by the decoder.
  corrupt.resize(corrupt.size() / 2);  // the header reads 256 x 256, the data ends early
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  };
  // The first image is one column too narrow and the second is a whole multiple of the tile size,
  // so neither near sizes nor scalable ones are let through.
  const Case cases[] = {
      {"255 x 256", raster_test::EncodePng(std::vector<uint8_t>(255 * 256 * 3, 90), 255, 256, 3)},
      {"512 x 512", raster_test::EncodePng(std::vector<uint8_t>(512 * 512 * 3, 90), 512, 512, 3)},
      {"cut data", corrupt},
  };
  for (const Case& c : cases) {
    // Expand asserts that the record counts as an encoded image, so refusing the image is up to
    // the task. Compression is on, which makes the empty save list below a real check.
    Expand(c.image, true);
    EXPECT_EQ(resource_->GetState(), vitrel::kTileNoData) << c.what;
  }
  EXPECT_TRUE(links_.map.saves.empty());
}

TEST_F(RasterTasksTest, StoredTileWhoseCrcFailsReadsAsMissingAndWaits) {
  std::vector<uint8_t> payload(maco::kRasterBytesETC2RGB8, 0x5A);
  std::vector<uint8_t> blob =
      maco::BuildResavedRasterBlob(vitrel::kPixelFormatETC2RGB8, payload.data(), static_cast<uint32_t>(payload.size()));
  // Byte 100 is byte 88 of the payload, behind the 12-byte header. Text, code and length stay
  // right, so nothing but the CRC can give the damage away.
  blob[100] ^= 1;
  vitrel::SmartPtr<CZvCommonGridData> record = Record(blob);
  EXPECT_TRUE(record->HasNoData());
  // This marks a broken copy as one to fetch again, where "no data" alone would not ask for it.
  EXPECT_TRUE(record->NeedsOnlineData());
  resource_->SetState(vitrel::kTileNeedsData);
  auto load = vitrel::SmartPtr<maco::RasterTileLoadTask>::Adopt(
      new maco::RasterTileLoadTask(nullptr, maco::kRasterTileDataType));
  load->AddGridResource(resource_.Get());
  load->OnBmpTileData(0, record.Get());
  // Refused: the grid waits for the tile and asks again.
  EXPECT_EQ(resource_->GetState(), vitrel::kTileRequested);
  // The damaged bytes must not stay on the resource, or they could be taken for a texture.
  EXPECT_EQ(resource_->GetTileData(), nullptr);
}

TEST_F(RasterTasksTest, LoadTaskDispatchesEmptyAndEncodedTiles) {
  auto load = vitrel::SmartPtr<maco::RasterTileLoadTask>::Adopt(
      new maco::RasterTileLoadTask(nullptr, maco::kRasterTileDataType));
  // One resource makes 0 the only valid index. The calls below share it, each starting from the
  // state the last one left.
  load->AddGridResource(resource_.Get());
  // Indexes outside the key list are ignored.
  load->OnBmpTileData(1, nullptr);
  load->OnBmpTileData(-1, nullptr);
  // The state of a fresh resource, untouched by the two calls.
  EXPECT_EQ(resource_->GetState(), vitrel::kTileNeedsData);
  // No record: the grid waits (state 4).
  load->OnBmpTileData(0, nullptr);
  EXPECT_EQ(resource_->GetState(), vitrel::kTileRequested);
  // An empty tile: no data.
  vitrel::SmartPtr<CZvCommonGridData> empty = CZvCommonGridData::Create(maco::kRasterTileDataType);
  empty->SetNoData(true);
  load->OnBmpTileData(0, empty.Get());
  // An empty tile is settled here, while the tile with the failed CRC in the test above went on
  // waiting.
  EXPECT_EQ(resource_->GetState(), vitrel::kTileNoData);
  // An encoded image without a task proxy to expand it: back to state 0.
  vitrel::SmartPtr<CZvCommonGridData> png =
      Record(raster_test::Stored(raster_test::EncodePng(raster_test::CityTilePixels(256, 3), 256, 256, 3)));
  load->OnBmpTileData(0, png.Get());
  EXPECT_EQ(resource_->GetState(), vitrel::kTileNeedsData);
  // The encoded bytes are not kept, so a later request starts from nothing.
  EXPECT_EQ(resource_->GetTileData(), nullptr);
}

TEST_F(RasterTasksTest, GridExpiresWhenTheDataVersionMovesOn) {
  auto attributes = vitrel::MakeSmart<maco::TileSourceAttr>();
  source_->SetAttribute(attributes.Get());
  struct Case {
    int32_t own;
    uint32_t global;
    bool expired;
  };
  // A 0 on either side never expires the tile. Otherwise any difference does, so a tile of version
  // 6 against a global 5 expires just as 5 against 6 does.
  const Case cases[] = {{0, 5, false}, {5, 0, false}, {5, 5, false}, {5, 6, true}, {6, 5, true}};
  for (const Case& c : cases) {
    auto grid = vitrel::MakeSmart<maco::TextureGrid>(source_.Get());
    grid->SetDataVersion(c.own);
    // Set after the grid was made: the grid looks up the global version through its source when
    // asked, and keeps no copy from its creation.
    attributes->SetDataVersion(maco::kRasterTileDataType, c.global);
    EXPECT_EQ(grid->IsDataExpired(), c.expired) << c.own << " against " << c.global;
  }
  // `source_` belongs to the fixture and outlives the attributes made in this test, so the link is
  // cut first.
  source_->SetAttribute(nullptr);
}

// Resources by key for the texture choice.
struct ResourceTable {
  std::map<uint64_t, maco::CZvTextureResource*> by_key;
  // Static, so it can be passed as a plain function with the table as its context. A key without a
  // resource answers null, which the choice has to take as an ancestor that is not there.
  static maco::CZvTextureResource* Find(void* context, uint64_t key) {
    auto* table = static_cast<ResourceTable*>(context);
    auto found = table->by_key.find(key);
    return found != table->by_key.end() ? found->second : nullptr;
  }
};

TEST(RasterTextureChoiceTest, TilesWithoutDataAtTheDataLevelSampleTheNearestReadyAncestor) {
  auto own = vitrel::MakeSmart<maco::CZvTextureResource>(true);
  auto parent = vitrel::MakeSmart<maco::CZvTextureResource>(true);
  auto grandparent = vitrel::MakeSmart<maco::CZvTextureResource>(true);
  ResourceTable table;
  // Tile (10, 5, 6): its parent (9, 2, 3) and grandparent (8, 1, 1).
  table.by_key[raster_test::Key(9, 2, 3)] = parent.Get();
  table.by_key[raster_test::Key(8, 1, 1)] = grandparent.Get();
  struct Case {
    const char* what;
    int32_t own_state, parent_state, grandparent_state, data_level;
    bool drawn;
    maco::CZvTextureResource* chosen;
    float uv[4];
  };
  // Each level up halves x and y: 5 and 6 become 2 and 3, then 1 and 1. The rectangle is the
  // tile's share of the ancestor. In the parent, x is odd and y even, giving u 0.5 to 1 and v 0 to
  // 0.5. In the grandparent the offsets are 5 - 4 = 1 and 6 - 4 = 2 quarters, giving u from 0.25
  // and v from 0.5. With no ancestor ready, the tile is still drawn with its own resource.
  const Case cases[] = {
      {"own data", 9, 9, 9, 10, true, own.Get(), {0, 0, 1, 1}},
      {"parent ready", 10, 9, 9, 10, true, parent.Get(), {0.5f, 0.0f, 1.0f, 0.5f}},
      {"parent still loading", 10, 5, 9, 10, true, grandparent.Get(), {0.25f, 0.5f, 0.5f, 0.75f}},
      {"no ancestor ready", 10, 10, 4, 10, true, own.Get(), {0, 0, 1, 1}},
      {"no data away from the data level", 10, 9, 9, 11, false, own.Get(), {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The three resources are shared by the cases, so all three states are set anew each time.
    own->SetState(c.own_state);
    parent->SetState(c.parent_state);
    grandparent->SetState(c.grandparent_state);
    maco::RasterTileChoice choice;
    EXPECT_EQ(maco::ChooseRasterTexture(raster_test::Key(10, 5, 6), own.Get(), c.data_level, &ResourceTable::Find,
                                        &table, &choice),
              c.drawn)
        << c.what;
    // When nothing is drawn the choice is not looked at. The resource and rectangle in that row
    // only fill the fields.
    if (!c.drawn) continue;
    EXPECT_EQ(choice.resource, c.chosen) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(choice.uv[k], c.uv[k]) << c.what << " " << k;
  }
}

TEST(RasterTextureChoiceTest, RefusedDataBorrowsTheAncestorToo) {
  auto own = vitrel::MakeSmart<maco::CZvTextureResource>(true);
  auto parent = vitrel::MakeSmart<maco::CZvTextureResource>(true);
  parent->SetState(vitrel::kTileComplete);
  ResourceTable table;
  table.by_key[raster_test::Key(9, 2, 3)] = parent.Get();
  // Data of RGB8 one byte short of a tile: the texture is refused.
  own->SetPixelFormat(vitrel::kPixelFormatRGB8);
  vitrel::SmartPtr<CZvCommonGridData> data = CZvCommonGridData::Create(maco::kRasterTileDataType);
  // A full RGB8 tile is 256 x 256 x 3 = 196608 bytes, so this one has 196607.
  std::vector<uint8_t> short_tile(maco::kRasterBytesRGB8 - 1, 5);
  data->SetData(short_tile.data(), static_cast<int32_t>(short_tile.size()));
  own->SetTileData(data.Get());
  own->SetState(vitrel::kTileExpanded);
  vitrel::MemoryUsageParameter parameter;
  // Create must run first, since it is the step that compares the data with the tile size and
  // marks the resource as refused.
  EXPECT_FALSE(own->Create(&parameter));
  ASSERT_TRUE(own->IsRefused());
  maco::RasterTileChoice choice;
  ASSERT_TRUE(
      maco::ChooseRasterTexture(raster_test::Key(10, 5, 6), own.Get(), 10, &ResourceTable::Find, &table, &choice));
  // The test gives the tile data and never sets it to kTileNoData. The refusal has to be enough to
  // send the choice to the parent.
  EXPECT_EQ(choice.resource, parent.Get());
}

TEST(RasterSceneTest, OperationsReachTheKeyGroup) {
  auto source = vitrel::MakeSmart<maco::RasterSource>();
  ASSERT_TRUE(source->Initialize(nullptr));
  auto scene = vitrel::MakeSmart<maco::RasterScene>();
  scene->SetSource(source.Get());
  maco::GridTable* table = source->GetGridTable(maco::kRasterTileDataType);
  ASSERT_NE(table, nullptr);
  // Holds its own references, so a grid dropped from the table stays alive and the counts below
  // show the table's doing alone.
  std::vector<vitrel::SmartPtr<raster_test::HeldTextureGrid>> grids;
  const int32_t states[] = {vitrel::kTileNeedsData, vitrel::kTileRequested, vitrel::kTileComplete, vitrel::kTileNoData};
  for (int32_t i = 0; i < 4; ++i) {
    auto grid = vitrel::MakeSmart<raster_test::HeldTextureGrid>(source.Get());
    // A different x for each grid, so the table gets four separate keys.
    grid->SetGuid(raster_test::Key(12, i, 0));
    vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->CreateResource();
    resource->SetState(states[i]);
    // The drop by state goes by the resource's state, so each grid has its resource before it
    // enters the table.
    grid->Hold(resource.Get());
    ASSERT_TRUE(table->Add(grid.Get()));
    grids.push_back(grid);
  }
  // UpdateState takes the address of a value whose type depends on the operation: a byte for show,
  // an int32_t for the drop and the key limit, null for refresh. A variable of another width would
  // be misread.
  uint8_t hidden = 0;
  scene->UpdateState(maco::kRasterOpShow, &hidden);
  EXPECT_EQ(scene->GetState()->enabled, 0);
  // The limit itself stays. Tiles that need data or are requested are kept, and the complete one
  // and the one without data go.
  int32_t above = vitrel::kTileRequested;
  scene->UpdateState(maco::kRasterOpDropByState, &above);
  EXPECT_EQ(table->Count(), 2u) << "tiles in states above 4 left the key group";
  int32_t limit = 0;
  scene->UpdateState(maco::kRasterOpKeyLimit, &limit);
  EXPECT_EQ(table->GetCapacity(), 0u);
  scene->UpdateState(maco::kRasterOpRefresh, nullptr);
  EXPECT_EQ(table->Count(), 0u);
  scene->SetSource(nullptr);
}

TEST(RasterSceneTest, ComponentHostGivesTheInterfaceOfARasterScene) {
  auto source = vitrel::MakeSmart<maco::RasterSource>();
  ASSERT_TRUE(source->Initialize(nullptr));
  auto scene = vitrel::MakeSmart<maco::RasterScene>();
  vitrel::Framework framework;
  // The framework is ready before the scene is initialized with it.
  ASSERT_TRUE(framework.Init());
  ASSERT_TRUE(scene->Initialize(&framework));
  scene->SetSource(source.Get());
  maco::RasterPlugin plugin;
  int32_t id = -1;
  // The test owns the host that CreateComponent returns, and the id comes back through the second
  // argument.
  std::unique_ptr<vitrel::ComponentHost> host(plugin.CreateComponent("com", &id));
  EXPECT_EQ(id, maco::GetRasterComponentId());
  // The scene is attached before the interface is asked for, because the host's answer depends on
  // the kind of scene it has.
  host->AttachScene(scene.Get());
  auto* face = dynamic_cast<maco::RasterInterfaceImp*>(host->GetComponent(maco::RasterInterfaceImp::kKey));
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->SetKeyLimit(7));
  // The limit set on the interface shows up in the source's table, so the call went through the
  // scene to the source it was given.
  EXPECT_EQ(source->GetGridTable(maco::kRasterTileDataType)->GetCapacity(), 7u);
  // Starting at -1 makes the zeros below proof that both values were written and not just left
  // alone.
  int32_t a = -1, b = -1;
  EXPECT_TRUE(face->GetKeyGroupValue(&a, &b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(face->GetVisibleTileCount(), 0);
  // Another scene gets no raster interface.
  std::unique_ptr<vitrel::ComponentHost> other(plugin.CreateComponent("com", &id));
  auto plain = vitrel::MakeSmart<maco::MapCoreScene>();
  other->AttachScene(plain.Get());
  EXPECT_EQ(other->GetComponent(maco::RasterInterfaceImp::kKey), nullptr);
  // The hosts go first, while scene and framework still work. Without these resets they would live
  // to the end of the scope, past Uninit. `face` comes from the host and must not be used from
  // here on.
  host.reset();
  other.reset();
  scene->SetSource(nullptr);
  framework.Uninit();
}

}  // namespace
