/*
 * Checks how two observers pass data-service notifications on to their registered listeners,
 * calling them through the base interfaces a data service would use. A recording listener flattens
 * each callback into one uniform record, so a whole sequence of calls can be compared by position
 * and field. The tests also pin down which type numbers are translated on the way, how several
 * listeners build one shared answer, and which notifications are dropped. The last one goes
 * through an access manager built on fake links, which shows that the manager registers its
 * observer with both services.
 */
#include "map_base/core/data_access/sd_http_observer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_data/online_data/online_data_constants.h"

namespace {

// ---------------------------------------------------------------------------
// The data service observer

struct Report {
  // The callback's name. It decides how the other fields are read: code may hold an error code, a
  // status or a flag written as 0 or 1.
  std::string op;
  int32_t type = 0;
  std::vector<uint64_t> keys;
  int32_t code = 0;
  std::string text;
};

// Appends one Report per callback in arrival order. The vector has no lock, so callbacks and
// checks must run on the same thread.
class RecordingListener : public maco::IHttpDataObserver {
 public:
  void Notify(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode) override {
    reports.push_back({"Notify", type, keys, errorCode, ""});
  }
  void NotifyCustomData(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode, uint32_t layerId,
                        uint32_t subLayerId, const std::string& theme) override {
    // The three extra arguments are joined with slashes, so 11, 12 and "t" are recorded as
    // "11/12/t".
    reports.push_back({"NotifyCustomData", type, keys, errorCode,
                       std::to_string(layerId) + "/" + std::to_string(subLayerId) + "/" + theme});
  }
  void NotifyRenderDataResult(const std::vector<uint64_t>& keys, int32_t errorCode,
                              const veld::sd::RenderDataID& id) override {
    // This callback carries no type, so 0 is recorded; of the id only groupId is kept.
    reports.push_back({"NotifyRenderDataResult", 0, keys, errorCode, std::to_string(id.groupId)});
  }
  void NotifyRenderDataResultEx(const std::vector<std::string>& dataKeys, int32_t errorCode,
                                const veld::sd::RenderDataID& id) override {
    // Only the first key is kept, followed directly by the business id: "k" and 22 give "k22". An
    // empty key list would make at(0) throw.
    reports.push_back({"NotifyRenderDataResultEx", 0, {}, errorCode, dataKeys.at(0) + std::to_string(id.businessId)});
  }
  void NotifyRenderDataSuccess(const veld::sd::RenderDataBlob& blob) override {
    reports.push_back({"NotifyRenderDataSuccess", blob.dataType, {blob.key}, blob.status, ""});
  }
  void CheckDataRequestTiles(int32_t type, const std::vector<uint64_t>& requestKeys,
                             std::vector<uint64_t>& realRequestKeys, bool& handled) override {
    // Recorded before the answer is changed below, so code shows the value of handled that this
    // listener was given, not the one it leaves behind.
    reports.push_back({"CheckDataRequestTiles", type, requestKeys, handled ? 1 : 0, ""});
    if (addKey != 0) {
      realRequestKeys.push_back(addKey);
      handled = true;
    }
  }
  void NotifyOnlineTileSuccess(int32_t type, const veld::mapdata::MapDataBlob& blob, const std::string& theme,
                               bool makeData) override {
    reports.push_back({"NotifyOnlineTileSuccess", type, {blob.key}, makeData ? 1 : 0, theme});
  }
  void NotifyOnlineTileFailed(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode,
                              const std::string& theme) override {
    reports.push_back({"NotifyOnlineTileFailed", type, keys, errorCode, theme});
  }
  void NotifyBatchVersionUpdate(const std::unordered_map<int32_t, int32_t>& versions, int32_t errorCode) override {
    // The type field is borrowed for the version stored under key 1; at(1) throws when that key is
    // absent.
    reports.push_back({"NotifyBatchVersionUpdate", versions.at(1), {}, errorCode, ""});
  }

  std::vector<Report> reports;
  // Key to add in CheckDataRequestTiles; 0 makes the listener observe without touching the answer.
  uint64_t addKey = 0;
};

TEST(SDHttpObserverTest, EveryReportReachesEachListenerWithTheMapCoreType) {
  maco::SDHttpObserver observer;
  RecordingListener first;
  RecordingListener second;
  observer.GetListeners().Add(&first);
  observer.GetListeners().Add(&second);
  // The notifications belong to two interfaces, so the test calls each through a reference to its
  // own base.
  veld::mapdata::IMAPDBMgrObserver& map = observer;
  veld::sd::ISDDBMgrObserver& sd = observer;
  const std::vector<uint64_t> keys = {7, 8};

  // The type is translated on the way: 13 reaches the listeners as 19, and below 42 arrives as 25,
  // while 1 stays 1.
  map.onNotifyTileResult(13, keys, 3);
  veld::mapdata::MapDataBlob blob;
  blob.key = 99;
  map.onNotifyOnlineTileSuccess(1, blob, "night", true);
  map.onNotifyOnlineTileFailed(42, keys, 5, "day");
  map.onNotifyCustomLayerResult(4, keys, 0, 11, 12, "t");  // no map-core type: -1
  // The map passes through unchanged, so the recorder finds version 8 under key 1.
  map.onNotifyOnlineGeoVersionResult({{1, 8}}, 0);
  sd.onNotifyRenderDataResult(30, keys, 6, veld::sd::RenderDataID{21, 22});
  // The element type of the key vector selects the overload: string keys end in
  // NotifyRenderDataResultEx, integer keys in NotifyRenderDataResult.
  sd.onNotifyRenderDataResult(30, std::vector<std::string>{"k"}, 4, veld::sd::RenderDataID{21, 22});
  veld::sd::RenderDataBlob render;
  render.dataType = 30;
  render.key = 5;
  render.status = 1;
  sd.onNotifyRenderDataSuccess(render);
  // Ignored notifications reach nobody.
  sd.onNotifyReserved3();
  map.onNotifyDataUpdate(28, 1, 2, 3, 4);

  // One row per notification that must arrive, in the order of the calls above; the two ignored
  // calls have no row.
  const struct {
    const char* op;
    int32_t type;
    std::vector<uint64_t> keys;
    int32_t code;
    const char* text;
  } expected[] = {
      {"Notify", 19, keys, 3, ""},
      {"NotifyOnlineTileSuccess", 1, {99}, 1, "night"},
      {"NotifyOnlineTileFailed", 25, keys, 5, "day"},
      {"NotifyCustomData", -1, keys, 0, "11/12/t"},
      {"NotifyBatchVersionUpdate", 8, {}, 0, ""},
      {"NotifyRenderDataResult", 0, keys, 6, "21"},
      {"NotifyRenderDataResultEx", 0, {}, 4, "k22"},
      {"NotifyRenderDataSuccess", 30, {5}, 1, ""},
  };
  for (const RecordingListener* listener : {&first, &second}) {
    // A fatal check, because the loop below indexes reports by the row number of the expected
    // table.
    ASSERT_EQ(listener->reports.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
      SCOPED_TRACE(expected[i].op);
      const Report& r = listener->reports[i];
      EXPECT_EQ(r.op, expected[i].op);
      EXPECT_EQ(r.type, expected[i].type);
      EXPECT_EQ(r.keys, expected[i].keys);
      EXPECT_EQ(r.code, expected[i].code);
      EXPECT_EQ(r.text, expected[i].text);
    }
  }
}

TEST(SDHttpObserverTest, RequestKeyCheckSharesOneAnswer) {
  maco::SDHttpObserver observer;
  veld::mapdata::IMAPDBMgrObserver& map = observer;
  // The requested keys go in as input only; the answer is collected in the separate list, which
  // starts with 4 to show that existing entries survive.
  const std::vector<uint64_t> requested = {1, 2, 3};
  std::vector<uint64_t> toRequest = {4};
  // No listener: false, the keys stay as they are.
  EXPECT_FALSE(map.onCheckOnlineMapRequestKeys(1, requested, &toRequest));
  EXPECT_EQ(toRequest, std::vector<uint64_t>{4});

  RecordingListener adding;
  RecordingListener later;
  adding.addKey = 2;
  observer.GetListeners().Add(&adding);
  observer.GetListeners().Add(&later);
  EXPECT_TRUE(map.onCheckOnlineMapRequestKeys(1, requested, &toRequest));
  // The key is appended behind the 4 that was already there.
  EXPECT_EQ(toRequest, (std::vector<uint64_t>{4, 2}));
  // One report only, since the first check ran before this listener was added.
  ASSERT_EQ(later.reports.size(), 1u);
  EXPECT_EQ(later.reports[0].code, 1);  // the later listener saw the answer set
  EXPECT_EQ(later.reports[0].type, 1);
  // Without a list to fill the result is false, even though a listener that wants to add a key is
  // registered.
  EXPECT_FALSE(map.onCheckOnlineMapRequestKeys(1, requested, nullptr));
}

struct SmartListener : maco::SmartMapRenderListener {
  // Stores the four arguments as one row, the 32-bit ones widened, so that calls can be compared
  // as nested vectors.
  void OnRenderDataUpdate(uint64_t a, uint32_t b, uint64_t c, uint32_t d) override { calls.push_back({a, b, c, d}); }
  std::vector<std::vector<uint64_t>> calls;
};

TEST(SmartMapRenderObserverTest, OnlyTheRenderDataTypeIsPassedOn) {
  maco::SmartMapRenderObserver observer;
  SmartListener listener;
  observer.GetListeners().Add(&listener);
  veld::mapdata::IMAPDBMgrObserver& map = observer;
  // Type 27 and the tile result below must leave no row; only the call with kRenderDataType does.
  map.onNotifyDataUpdate(27, 1, 2, 3, 4);
  map.onNotifyDataUpdate(maco::SmartMapRenderObserver::kRenderDataType, 5, 6, 7, 8);
  map.onNotifyTileResult(1, {1}, 0);
  EXPECT_EQ(listener.calls, (std::vector<std::vector<uint64_t>>{{5, 6, 7, 8}}));
}

TEST(SDHttpObserverTest, ReportsOfTheRegisteredObserverReachTheAccessManagersListeners) {
  // Declared before the manager, which is given its address, so that it is destroyed after the
  // manager.
  datafake::FakeLinks links;
  vitrel::SmartPtr<DataAccessMgr> manager = vitrel::MakeSmart<DataAccessMgr>(&links);
  RecordingListener listener;
  manager->GetSDHttpObserver().GetListeners().Add(&listener);
  // The observer is taken from the fake link, not from the manager, so this fails if the manager
  // did not register it. Type 0 reported for this data type arrives as 2.
  links.map.observer(veld::mapdata::kMapDataTypeExtra)->onNotifyTileResult(0, {3}, 0);
  links.sd.observer->onNotifyRenderDataResult(30, std::vector<uint64_t>{4}, 0, veld::sd::RenderDataID{});
  ASSERT_EQ(listener.reports.size(), 2u);
  EXPECT_EQ(listener.reports[0].type, 2);
  EXPECT_EQ(listener.reports[1].op, "NotifyRenderDataResult");
  // The listener is declared after the manager and so is destroyed first; removing it here keeps
  // the list from holding a dangling pointer.
  manager->GetSDHttpObserver().GetListeners().Remove(&listener);
}

}  // namespace
