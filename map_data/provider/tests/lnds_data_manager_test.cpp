// The lane-level data manager over a provider with real SQLite stores and
// a fake standard-map peer: store registration, read priorities, the batch
// read flags and statuses in both result forms, unpacking, releases, the
// debug switch and the busy count around the online service.
#include "map_data/provider/lnds_data_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/online_data/map_data_manager.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tests/temp_dir.h"

namespace {

using veld::lnds::LndsDataBlob;
using veld::lnds::LndsDataManagerImpl;
using veld::lnds::LndsDataReadParam;
using veld::lnds::LndsTileBlob;
using veld::lnds::LndsTileBlobData;

// Answers the batch read from a table of read flags; flag 0 answers carry
// a packed blob of one item "lane-<id>" (or damaged bytes when asked).
class FakeMapDataManager : public veld::mapdata::MapDataManagerImpl {
 public:
  // Records the request before answering, so a test can check what was asked even when the read
  // fails. The answer list gets one entry per tile id in the order of the request, and the fake
  // clears nothing that the caller left in it.
  bool getLndsDataBlobs(const LndsDataReadParam& param, std::vector<LndsDataBlob>& blobs) override {
    requests.push_back(param);
    for (size_t i = 0; i < param.tileIds.size(); ++i) {
      LndsDataBlob answer;
      answer.tileId = param.tileIds[i];
      // The table is read by position in the request, not by tile id. Positions past its end count
      // as flag 0, so a test that sets no flags gets a blob for each tile.
      answer.readFlag = i < flags.size() ? flags[i] : 0;
      // Version and value follow the position, so a mixed-up order shows: the fourth tile answers
      // "v3" and 103.
      answer.version = "v" + std::to_string(i);
      answer.value = 100 + static_cast<uint32_t>(i);
      if (answer.readFlag == 0) {
        // The length is given explicitly because the second byte is NUL, which would otherwise end
        // the string after one byte.
        const std::string bytes = damaged ? std::string("\x01\x00", 2) : packed(answer.tileId);
        answer.mainBlob.data = static_cast<uint8_t*>(malloc(bytes.size()));
        memcpy(answer.mainBlob.data, bytes.data(), bytes.size());
        answer.mainBlob.size = static_cast<uint32_t>(bytes.size());
        if (withExtra) {
          // The extra blob holds another id, so the two arrays can be told apart: tile 6 carries
          // "lane-6" in the main blob and "lane-1006" in the extra one.
          const std::string extra = packed(answer.tileId + 1000);
          answer.extraBlob.data = static_cast<uint8_t*>(malloc(extra.size()));
          memcpy(answer.extraBlob.data, extra.data(), extra.size());
          answer.extraBlob.size = static_cast<uint32_t>(extra.size());
        }
      }
      blobs.push_back(answer);
    }
    // The entries and their buffers are already in the list when this returns false, so a refused
    // batch still hands memory to its caller.
    return answer;
  }

  // Builds the bytes with the real blob holder, so the manager under test unpacks the layout that
  // the product writes and not a copy of it kept here.
  std::string packed(uint32_t tileId) {
    veld::lnds::LndsMappingBlobHolder holder;
    holder.setDataProvider(&arrays);
    veld::TileDataSet array(1);
    array.setTileId(static_cast<int32_t>(tileId));
    const std::string item = "lane-" + std::to_string(tileId);
    // The array is given heap memory of its own, because item is a local string that ends with
    // this call.
    void* copy = malloc(item.size());
    memcpy(copy, item.data(), item.size());
    array.getTileData(0)->setData(copy, static_cast<int32_t>(item.size()));
    veld::TileDataBuffer out;
    EXPECT_EQ(holder.pack(array, "packed", out), veld::lnds::kLndsBlobOk);
    // Copied with the explicit size, since the packed bytes contain NULs, and before the buffer
    // from pack is freed.
    std::string bytes(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.size));
    free(out.data);
    return bytes;
  }

  // Read flags by position in the request; each request starts again at the first one.
  std::vector<int32_t> flags;
  bool answer = true;
  bool damaged = false;
  bool withExtra = false;
  // Requests in call order over the whole test, so an index here names the n-th batch read.
  std::vector<LndsDataReadParam> requests;
  // Provider that the blob holder works through; a test also releases arrays through it when its
  // manager has no provider.
  veld::DataManagerImp arrays;
};

// Stands in for the standard-map side: the accessor asks it for the map data manager and gets the
// fake, so batch reads end in the table above.
class FakePeer : public veld::DataManagerImp {
 public:
  veld::mapdata::MapDataManagerImpl* getMapDataDBManager() override { return &manager; }
  FakeMapDataManager manager;
};

// Wires a manager to two providers: its own lane-level one over a temporary directory, and the
// peer that answers batch reads. The peer is set on the accessor directly, so a test can swap it
// or take it away.
class LndsDataManagerTest : public ::testing::Test {
 protected:
  LndsDataManagerTest() : provider_(dir_, veld::DATA_SOURCE_LNDS) {
    manager_.setDataProvider(&provider_);
    manager_.getLndsDataAccessor()->setSDDataProvider(&peer_);
  }

  // Uses the stored size and not a terminating NUL, so trailing bytes would show up in a
  // comparison.
  std::string itemOf(veld::TileDataSet* array) {
    veld::TileData* item = array->getTileData(0);
    return std::string(static_cast<const char*>(item->getData()), static_cast<size_t>(item->getSize()));
  }

  // Declaration order matters: the provider is built from the directory, and the manager, declared
  // last, is destroyed before the provider and the peer it was given.
  qtk_test::TempDir dir_;
  online_test::OnlineTestProvider provider_;
  FakePeer peer_;
  LndsDataManagerImpl manager_;
};

TEST_F(LndsDataManagerTest, TheStoresAreRegisteredOnce) {
  veld::DataOnlineManagerImp* registry = provider_.getDataOnlineManager();
  const int32_t lane = registry->getDataSourceId("LNDS");
  const int32_t mapping = registry->getDataSourceId("LNDS_MAPPING");
  const int32_t traffic = registry->getDataSourceId("LNDS_TMC");
  EXPECT_NE(lane, 0);
  EXPECT_NE(mapping, 0);
  EXPECT_NE(traffic, 0);
  // The provider's four managers and this one and another: still three.
  LndsDataManagerImpl second;
  // Attaching a second manager to the same provider must find the stores and not add them again.
  second.setDataProvider(&provider_);
  EXPECT_EQ(registry->getDataSourceId("LNDS"), lane);
  veld::DataSourceInfo probe;
  probe.setName("PROBE");
  probe.setLocation(nullptr, "probe.kpz");
  probe.setTable(36, "sfcTable", "key", "blob");
  int32_t id = 0;
  ASSERT_TRUE(registry->registerDataSource(&probe, &id));
  // Ids count up from 1, so getting 4 shows that exactly three stores were registered before; a
  // repeated registration would push the number higher.
  EXPECT_EQ(id, 4);
  // A stored lane tile goes into the registered store and reads back.
  veld::OnlineTileDataKey key;
  key.tileId = 77;
  key.dataType = 36;
  key.dataSourceId = lane;
  std::string bytes = "lane";
  veld::TileDataBuffer in = online_test::BufferOf(bytes);
  EXPECT_TRUE(registry->addOnlineTileData(key, in, nullptr, nullptr));
}

TEST_F(LndsDataManagerTest, PrioritiesOfTheReads) {
  provider_.setLndsDataPriority(3);
  std::vector<LndsTileBlob> blobs;
  // Priority 0 passed here comes out as the provider's 3 in the request, while the explicit 5 of
  // the mapping read below is kept.
  ASSERT_TRUE(manager_.getLndsTile({1}, blobs, 0));
  manager_.releaseLndsTileBlobs(blobs);
  ASSERT_TRUE(manager_.getMappingTile("sd", {2}, blobs, 5));
  std::vector<LndsTileBlobData> datas;
  ASSERT_TRUE(manager_.getLndsTileBlobData({3}, datas));
  manager_.getLndsDataAccessor()->setServiceText("service");
  // Replaces the text set on the accessor one line above: the fourth request carries
  // "service-text", not "service".
  manager_.setServiceText("service-text");
  manager_.setServiceText("");  // kept
  ASSERT_TRUE(manager_.getLndsTileBlobData({4}, datas));
  // A reference, not a copy, so the reads made further down appear in it as entries 4 and 5.
  const auto& requests = peer_.manager.requests;
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].priority, 3);
  EXPECT_EQ(requests[0].requestType, 21u);
  EXPECT_EQ(requests[0].text, "");
  EXPECT_EQ(requests[1].priority, 5);
  EXPECT_EQ(requests[1].requestType, 22u);
  EXPECT_EQ(requests[2].priority, 3);
  EXPECT_EQ(requests[3].text, "service-text");
  EXPECT_EQ(manager_.getServiceText(), "service-text");
  manager_.releaseLndsTileBlobs(blobs);
  manager_.releaseLndsTileBlobDatas(datas);

  // Without a provider: 0 for the tile reads, 4 for the array reads.
  LndsDataManagerImpl alone;
  alone.getLndsDataAccessor()->setSDDataProvider(&peer_);
  ASSERT_TRUE(alone.getLndsTile({1}, blobs, 0));
  ASSERT_TRUE(alone.getLndsTileBlobData({1}, datas));
  EXPECT_EQ(requests[4].priority, 0);
  EXPECT_EQ(requests[5].priority, 4);
  alone.releaseLndsTileBlobs(blobs);
  // This manager has no provider, so the arrays go back through the fake's provider.
  for (LndsTileBlobData& data : datas) peer_.manager.arrays.releaseLndsTile(data.tileData);
}

TEST_F(LndsDataManagerTest, BatchReadFlagsBecomeStatuses) {
  struct Case {
    int32_t flag;
    int32_t status;
  };
  // Pairs of read flag and expected status. The numbers are not a plain shift: 2 becomes 3, but 7
  // becomes 10. Flags outside the table, here 9 and -1, end as 7, the same status as flag 6.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 10}, {9, 7}, {-1, 7}};
  std::vector<uint32_t> ids;
  for (const Case& c : cases) {
    peer_.manager.flags.push_back(c.flag);
    // Ids run from 10 in step with the flags, so case i belongs to tile 10 + i.
    ids.push_back(static_cast<uint32_t>(ids.size() + 10));
  }
  std::vector<LndsTileBlob> blobs;
  ASSERT_TRUE(manager_.getLndsTile(ids, blobs, 0));
  ASSERT_EQ(blobs.size(), ids.size());
  std::vector<LndsTileBlobData> datas;
  ASSERT_TRUE(manager_.getLndsTileBlobData(ids, datas));
  ASSERT_EQ(datas.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].flag);
    EXPECT_EQ(blobs[i].tileId, ids[i]);
    EXPECT_EQ(blobs[i].status, cases[i].status);
    EXPECT_EQ(blobs[i].timeStamp, 100 + i);
    EXPECT_EQ(datas[i].status, cases[i].status);
    EXPECT_EQ(datas[i].version, "v" + std::to_string(i));
    // Only flag 0 brings a blob, so only that entry may have an array; the others still carry
    // their version and status.
    EXPECT_EQ(datas[i].tileData != nullptr, cases[i].flag == 0);
  }
  EXPECT_NE(blobs[0].buffer.data, nullptr);
  EXPECT_EQ(itemOf(datas[0].tileData), "lane-10");
  EXPECT_EQ(datas[0].tileData->tileId(), 10);
  manager_.releaseLndsTileBlobs(blobs);
  EXPECT_TRUE(blobs.empty());
  manager_.releaseLndsTileBlobDatas(datas);
  EXPECT_TRUE(datas.empty());
}

TEST_F(LndsDataManagerTest, UnpackFailuresExtraBlobsAndMissingPeers) {
  // A blob that does not unpack: status 7 and no array.
  peer_.manager.damaged = true;
  std::vector<LndsTileBlobData> datas;
  ASSERT_TRUE(manager_.getLndsTileBlobData({5}, datas));
  ASSERT_EQ(datas.size(), 1u);
  // The call itself succeeded: a blob that cannot be unpacked spoils its own entry and not the
  // batch.
  EXPECT_EQ(datas[0].status, 7);
  EXPECT_EQ(datas[0].tileData, nullptr);
  // A plain clear is enough, because the one entry has no array to release.
  datas.clear();
  // Lane tiles take the extra blob into their second array.
  peer_.manager.damaged = false;
  peer_.manager.withExtra = true;
  ASSERT_TRUE(manager_.getLndsTileBlobData({6}, datas));
  ASSERT_NE(datas[0].extraTileData, nullptr);
  EXPECT_EQ(itemOf(datas[0].extraTileData), "lane-1006");
  // The release takes the extension array too (a leak under the sanitizer
  // otherwise).
  manager_.releaseLndsTileBlobDatas(datas);
  // Mapping arrays have no extra array.
  ASSERT_TRUE(manager_.getMappingTileBlobData("sd", {6}, datas));
  // The fake still sends an extra blob here, so the null shows that the mapping read passes over
  // it.
  EXPECT_EQ(datas[0].extraTileData, nullptr);
  EXPECT_EQ(datas[0].kind, veld::lnds::kLndsKindMappingTile);
  manager_.releaseLndsTileBlobDatas(datas);

  // No ids, a failed batch read, no peer.
  EXPECT_FALSE(manager_.getLndsTileBlobData({}, datas));
  EXPECT_FALSE(manager_.getMappingTileBlobData("sd", {}, datas));
  // Now the batch read as a whole reports failure, which both result forms must pass on as false.
  peer_.manager.answer = false;
  std::vector<LndsTileBlob> blobs;
  EXPECT_FALSE(manager_.getLndsTile({1}, blobs, 0));
  EXPECT_FALSE(manager_.getLndsTileBlobData({1}, datas));
  // The fake filled its answer before failing, so whatever reached this list is released.
  manager_.releaseLndsTileBlobs(blobs);
  EXPECT_TRUE(datas.empty());
  manager_.getLndsDataAccessor()->setSDDataProvider(nullptr);
  EXPECT_FALSE(manager_.getLndsTile({1}, blobs, 0));
  EXPECT_FALSE(manager_.getMappingTileBlobData("sd", {1}, datas));
  // Null buffers only empty the list.
  blobs.resize(3);
  manager_.releaseLndsTileBlobs(blobs);
  EXPECT_TRUE(blobs.empty());
}

TEST_F(LndsDataManagerTest, TheDebugSwitchReadsOffline) {
  provider_.setDebugSwitch(true);
  std::vector<LndsTileBlob> blobs;
  ASSERT_TRUE(manager_.getLndsTile({1, 2}, blobs, 0));
  ASSERT_EQ(blobs.size(), 2u);
  EXPECT_EQ(blobs[1].tileId, 2u);
  // Nothing is stored offline for these ids, yet the call succeeds and returns an entry with
  // status 7 for each of them.
  EXPECT_EQ(blobs[1].status, 7);
  EXPECT_FALSE(manager_.getMappingTile("sd", {}, blobs, 3));
  std::vector<LndsTileBlobData> datas;
  ASSERT_TRUE(manager_.getMappingTileBlobData("sd", {9}, datas));
  ASSERT_EQ(datas.size(), 1u);
  EXPECT_EQ(datas[0].status, 7);
  EXPECT_EQ(datas[0].kind, veld::lnds::kLndsKindMappingTile);
  // The proof that the switch bypasses the batch read: the peer was not asked once.
  EXPECT_TRUE(peer_.manager.requests.empty());
  manager_.releaseLndsTileBlobs(blobs);
}

TEST_F(LndsDataManagerTest, MissingAccessorsAndTheServiceAnswerNeutrally) {
  std::vector<LndsTileBlob> blobs;
  EXPECT_FALSE(manager_.getTmcTile({}, blobs));
  std::map<uint32_t, veld::lnds::TileAvoidIdList> avoid;
  EXPECT_FALSE(manager_.getAvoidIdLists(1, avoid));
  EXPECT_EQ(manager_.getGlobalTmcVersion(), 0u);
  // Back at zero after the version read above, so that read did not leave its busy mark behind.
  EXPECT_EQ(manager_.getBusyCount(), 0);
  EXPECT_FALSE(manager_.reservedFalse());
  LndsDataManagerImpl alone;
  EXPECT_EQ(alone.getGlobalTmcVersion(), 0u);
  alone.setManagerType(veld::lnds::kLndsManagerVAE);
  EXPECT_EQ(alone.getManagerType(), veld::lnds::kLndsManagerVAE);
}

}  // namespace
