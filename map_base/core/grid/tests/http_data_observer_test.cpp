#include "map_base/core/grid/http_data_observer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/keys/base36.h"
#include "map_data/online_data/online_data_constants.h"
#include "render/framework/framework.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kObserverType = 2;  // road network: data-service type 0
constexpr uint64_t kA = 0x0000000F0000000Aull;
constexpr uint64_t kB = 0x0000000F0000000Bull;
constexpr uint64_t kC = 0x0000000F0000000Cull;

class HttpDataObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    access_ = vitrel::MakeSmart<DataAccessMgr>(&links_);
    services_.dataAccess = access_.Get();
    ASSERT_TRUE(maco::SetLoadServices(&fw_, &services_));
    observer_ = Make(kObserverType);
  }
  void TearDown() override {
    if (observer_) observer_->Shutdown();
    observer_ = nullptr;
    maco::SetLoadServices(&fw_, nullptr);
    fw_.Uninit();
  }

  SmartPtr<maco::HttpDataObserver> Make(int32_t type) {
    SmartPtr<maco::HttpDataObserver> observer = vitrel::MakeSmart<maco::HttpDataObserver>(type, nullptr, &fw_);
    observer->SetClock([this] { return now_; });
    return observer;
  }
  // The data service's side of the access manager's observer.
  veld::mapdata::IMAPDBMgrObserver* Service() { return links_.map.observer(veld::mapdata::kMapDataTypeTile); }
  size_t Frames() { return services_.Reasons().size(); }
  bool Has(uint64_t key) {
    SmartPtr<CZvCommonGridData> data;
    return observer_->Take(key, data);
  }

  vitrel::Framework fw_;
  datafake::FakeLinks links_;
  datafake::FakeLoadServices services_;
  SmartPtr<DataAccessMgr> access_;
  SmartPtr<maco::HttpDataObserver> observer_;
  uint64_t now_ = 10000;
};

TEST_F(HttpDataObserverTest, ReportsOfItsTypeReachItUntilItShutsDown) {
  Service()->onNotifyTileResult(0, {kA}, 0);  // road network
  Service()->onNotifyTileResult(1, {kB}, 0);  // standard map: another observer's
  EXPECT_EQ(observer_->GetVersion(), now_);
  EXPECT_EQ(Frames(), 1u);
  EXPECT_TRUE(Has(kA));
  EXPECT_FALSE(Has(kA));  // taken
  EXPECT_FALSE(Has(kB));

  // An observer released without shutting down leaves the list too.
  SmartPtr<maco::HttpDataObserver> other = Make(kObserverType);
  other = nullptr;
  observer_->Shutdown();
  now_ += 100;
  Service()->onNotifyTileResult(0, {kC}, 0);
  EXPECT_EQ(observer_->GetVersion(), now_ - 100);
  EXPECT_FALSE(Has(kC));
  EXPECT_EQ(Frames(), 1u);
  observer_->Shutdown();  // twice: nothing more
}

TEST_F(HttpDataObserverTest, TheFirstReportWinsUntilItAgesOut) {
  veld::mapdata::MapDataBlob blob;
  blob.key = kA;
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {9, 9};
  blob.data = first;
  blob.size = sizeof(first);
  observer_->NotifyOnlineTileSuccess(kObserverType, blob, "", true);
  now_ += 100;
  blob.data = second;
  blob.size = sizeof(second);
  observer_->NotifyOnlineTileSuccess(kObserverType, blob, "", true);
  observer_->Notify(kObserverType, {kA}, 0);
  EXPECT_EQ(observer_->GetVersion(), now_ + 1);  // two reports in one millisecond
  SmartPtr<CZvCommonGridData> data;
  ASSERT_TRUE(observer_->Take(kA, data));
  ASSERT_TRUE(data);
  ASSERT_EQ(data->GetDataSize(), 3);
  EXPECT_EQ(data->GetData()[0], 1);
  EXPECT_NE(data->GetData(), first);  // a copy of its own

  // A record 500 ms older than the report survives it, at 501 it goes.
  now_ = 20000;
  observer_->Notify(kObserverType, {kA}, 0);
  now_ = 20500;
  observer_->Notify(kObserverType, {kB}, 0);
  EXPECT_TRUE(Has(kA));
  now_ = 30000;
  observer_->Notify(kObserverType, {kA}, 0);
  now_ = 30501;
  observer_->Notify(kObserverType, {kC}, 0);
  EXPECT_FALSE(Has(kA));
  EXPECT_FALSE(Has(kB));
  EXPECT_TRUE(Has(kC));

  // An empty report changes the version and asks for a frame, but keeps the
  // old records.
  observer_->Notify(kObserverType, {kA}, 0);
  const size_t frames = Frames();
  now_ = 90000;
  observer_->Notify(kObserverType, {}, 0);
  EXPECT_EQ(observer_->GetVersion(), 90000u);
  EXPECT_EQ(Frames(), frames + 1);
  EXPECT_TRUE(Has(kA));
  EXPECT_FALSE(observer_->Erase(kA));
}

// A grid learns that its tile may have arrived by comparing the version it
// kept when it asked with the current one: every report moves the version on,
// also a report in the millisecond of the last one and after the clock went
// back, or an arrival in that millisecond would never be looked at.
TEST_F(HttpDataObserverTest, EveryReportMovesTheVersionOn) {
  struct Step {
    uint64_t clock;
    uint64_t version;
  };
  const Step steps[] = {{10000, 10000}, {10000, 10001}, {10000, 10002}, {10001, 10003},
                        {10500, 10500}, {9000, 10501},  {20000, 20000}};
  for (const Step& step : steps) {
    const uint64_t kept = observer_->GetVersion();
    now_ = step.clock;
    Service()->onNotifyTileResult(0, {kA}, 0);
    EXPECT_EQ(observer_->GetVersion(), step.version) << "clock " << step.clock;
    EXPECT_GT(observer_->GetVersion(), kept) << "clock " << step.clock;
    EXPECT_TRUE(Has(kA));
  }
}

TEST_F(HttpDataObserverTest, ARunOfFailuresStopsAskingForFrames) {
  const struct {
    int32_t code;
    bool frame;
  } reports[] = {
      {5, true}, {5, true},  {6, true}, {5, true}, {5, true}, {6, true}, {5, false},  // seven failures, six frames
      {0, true}, {5, false},                                                          // 0 keeps the count
      {3, true}, {5, true},                                                           // 3 resets it
      {4, true}, {6, true},
  };
  for (size_t i = 0; i < std::size(reports); ++i) {
    SCOPED_TRACE(testing::Message() << "report " << i << " code " << reports[i].code);
    const size_t before = Frames();
    observer_->NotifyOnlineTileFailed(kObserverType, {kA}, reports[i].code, "");
    EXPECT_EQ(Frames() - before, reports[i].frame ? 1u : 0u);
  }
  for (int32_t reason : services_.Reasons()) EXPECT_EQ(reason, maco::kOnlineReportRenderReason);
}

TEST_F(HttpDataObserverTest, ReportsOfOtherTypesIdsAndLayersAreIgnored) {
  observer_->SetDataIds(7, 8, 30, 40);
  const uint64_t version = observer_->GetVersion();
  observer_->Notify(kObserverType + 1, {kA}, 0);
  observer_->NotifyOnlineTileFailed(kObserverType + 1, {kA}, 5, "");
  observer_->NotifyCustomData(maco::kCustomLayerDataType, {kA}, 0, 7, 9, "");
  observer_->NotifyRenderDataResult({kA}, 0, veld::sd::RenderDataID{30, 41});
  veld::mapdata::MapDataBlob blob;
  blob.key = kA;
  blob.layerId = 7;
  observer_->NotifyOnlineTileSuccess(kObserverType, blob, "", true);  // sub-layer 0, not 8
  EXPECT_EQ(observer_->GetVersion(), version);
  EXPECT_FALSE(Has(kA));
  EXPECT_EQ(Frames(), 0u);

  // Custom-layer reports go by the layer ids, whatever the observer's type.
  observer_->NotifyCustomData(maco::kCustomLayerDataType, {kA}, 0, 7, 8, "");
  observer_->NotifyRenderDataResult({kB}, 0, veld::sd::RenderDataID{30, 40});
  observer_->NotifyRenderDataResultEx({"K"}, 0, veld::sd::RenderDataID{30, 40});  // no key recorded
  blob.subLayerId = 8;
  blob.key = kC;
  observer_->NotifyOnlineTileSuccess(kObserverType, blob, "", false);
  EXPECT_EQ(Frames(), 4u);
  SmartPtr<CZvCommonGridData> data;
  EXPECT_TRUE(Has(kA));
  EXPECT_TRUE(Has(kB));
  ASSERT_TRUE(observer_->Take(kC, data));
  EXPECT_FALSE(data);  // no grid data asked for
}

TEST_F(HttpDataObserverTest, ArrivedTilesBecomeGridData) {
  const uint8_t bytes[] = {4, 5, 6, 7};
  veld::mapdata::MapDataBlob blob;
  blob.key = kA;
  blob.status = veld::mapdata::kBlobStatusRefreshing;
  blob.data = bytes;
  blob.size = sizeof(bytes);
  blob.firstVersion = 12;
  observer_->NotifyOnlineTileSuccess(kObserverType, blob, "", true);
  SmartPtr<CZvCommonGridData> data;
  ASSERT_TRUE(observer_->Take(kA, data));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetGuid(), kA);
  EXPECT_EQ(data->GetDataType(), kObserverType);
  EXPECT_EQ(data->GetStatus(), 6);
  EXPECT_EQ(data->GetVersion(), 12);
  EXPECT_EQ(data->GetDataSize(), 4);
  EXPECT_EQ(data->GetDataAccessMgr(), access_.Get());

  // Switched off by the source: a record without grid data.
  observer_->SetMakeGridData(false);
  blob.key = kB;
  observer_->NotifyOnlineTileSuccess(kObserverType, blob, "", true);
  data = nullptr;
  ASSERT_TRUE(observer_->Take(kB, data));
  EXPECT_FALSE(data);

  // Render data goes under the key of its base-36 text key; an unusable
  // status makes a record without grid data.
  observer_->SetDataIds(0, 0, 3, 4);
  veld::sd::RenderDataBlob render;
  render.groupId = 3;
  render.businessId = 4;
  render.dataType = 0;
  render.textKey = "ZZ";
  render.data = bytes;
  render.size = sizeof(bytes);
  observer_->NotifyRenderDataSuccess(render);
  render.textKey = "10";
  render.status = veld::mapdata::kBlobStatusMissing;
  observer_->NotifyRenderDataSuccess(render);
  data = nullptr;
  ASSERT_TRUE(observer_->Take(1295, data));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetDataType(), kObserverType);
  EXPECT_EQ(data->GetDataSize(), 4);
  data = nullptr;
  ASSERT_TRUE(observer_->Take(36, data));
  EXPECT_FALSE(data);
}

TEST_F(HttpDataObserverTest, BatchVersionReportsRaiseTheFlagOfTheirType) {
  observer_->NotifyBatchVersionUpdate({{1, 5}}, 0);
  EXPECT_FALSE(observer_->TakeBatchVersionChanged());
  observer_->NotifyBatchVersionUpdate({{0, 5}}, 0);  // the road network's type
  EXPECT_TRUE(observer_->TakeBatchVersionChanged());
  EXPECT_FALSE(observer_->TakeBatchVersionChanged());
  EXPECT_EQ(Frames(), 0u);

  // A type the data service does not know is looked up as -1.
  SmartPtr<maco::HttpDataObserver> unknown = Make(6);
  unknown->NotifyBatchVersionUpdate({{255, 1}}, 0);
  EXPECT_FALSE(unknown->TakeBatchVersionChanged());
  unknown->NotifyBatchVersionUpdate({{-1, 1}}, 0);
  EXPECT_TRUE(unknown->TakeBatchVersionChanged());
  unknown->Shutdown();
}

TEST_F(HttpDataObserverTest, RequestKeyCheckKeepsTheWantedKeys) {
  std::vector<uint64_t> real = {50};
  bool handled = false;
  observer_->CheckDataRequestTiles(kObserverType, {1, 2}, real, handled);  // not asked to check
  EXPECT_FALSE(handled);
  observer_->SetCheckRequestTiles(true);
  observer_->CheckDataRequestTiles(kObserverType, {1, 2}, real, handled);  // no wanted keys yet
  EXPECT_TRUE(handled);
  EXPECT_EQ(real, std::vector<uint64_t>{50});

  SmartPtr<maco::KeyList> wanted = vitrel::MakeSmart<maco::KeyList>();
  wanted->Keys() = {1, 2, 3, 50};
  observer_->SetRequestTiles(wanted.Get());
  wanted->Keys() = {99};  // the observer kept a copy
  real = {50};
  observer_->CheckDataRequestTiles(kObserverType, {3, 4, 3, 1, 50}, real, handled);
  EXPECT_EQ(real, (std::vector<uint64_t>{50, 3, 1}));
  // No new list since: the previous one still answers.
  real.clear();
  observer_->CheckDataRequestTiles(kObserverType, {2, 99}, real, handled);
  EXPECT_EQ(real, std::vector<uint64_t>{2});
  observer_->SetRequestTiles(wanted.Get());
  real.clear();
  observer_->CheckDataRequestTiles(kObserverType, {2, 99}, real, handled);
  EXPECT_EQ(real, std::vector<uint64_t>{99});
  observer_->SetRequestTiles(nullptr);
  real.clear();
  observer_->CheckDataRequestTiles(kObserverType, {2, 99}, real, handled);
  EXPECT_TRUE(real.empty());
  // Through the data service observer.
  observer_->SetRequestTiles(wanted.Get());
  std::vector<uint64_t> toRequest;
  EXPECT_TRUE(Service()->onCheckOnlineMapRequestKeys(0, {98, 99}, &toRequest));
  EXPECT_EQ(toRequest, std::vector<uint64_t>{99});
  EXPECT_EQ(maco::GetLoadRetryInterval(), 500u);
}

TEST(Base36Test, DecodesUpperCaseDigits) {
  const struct {
    const char* text;
    uint64_t value;
  } cases[] = {{"Z", 35},
               {"10", 36},
               {"ZZ", 1295},
               {"zz", 0},
               {"1z", 36},
               {"", 0},
               {"ZZZZZZZZZZ", 3656158440062975ull},
               {"ZZZZZZZZZZZ", 0},
               {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(maco::DecodeBase36(c.text), c.value) << (c.text ? c.text : "null");
}

}  // namespace
