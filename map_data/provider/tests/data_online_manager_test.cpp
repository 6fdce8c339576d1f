/*
 * Runs the online tile manager against store files in a temporary directory and checks the bytes
 * it reads back, the files left on disk and the notifications it sends. The fixture owns the
 * directory and a provider, and most tests go through its add and read helpers, where read turns
 * an answer without data into a text such as "<flag 0>". Tests of gates hold one operation inside
 * with an observer or a held read, start a clearing on a second thread, look at what other
 * operations answer meanwhile, and then release and join. Lane tiles are unpacked again to check
 * their packed form. The last test uses a manager without a provider.
 */
#include "map_data/provider/data_online_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_data/profile/data_profiler.h"
#include "map_data/profile/tests/profiler_test_support.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "map_data/tile/tile_data_ext_info.h"
#include "qtk/tests/hold_gate.h"

namespace {

using online_test::BufferOf;
using online_test::FileExists;
using online_test::Key;
using online_test::OnlineTestProvider;
using online_test::TakeBytes;
using online_test::WaitFor;
using online_test::WriteFile;
using veld::DataOnlineManagerImp;
using veld::OnlineTileDataKey;
using veld::TileDataBuffer;
using veld::TileDataExtInfo;

constexpr int32_t kBaseType = 1;       // the standard-map tiles, one file
constexpr int32_t kPositionType = 8;   // a source data type: observers are told
constexpr int32_t kPositionType9 = 9;  // shares the gate of 8
constexpr int32_t kPositionType10 = 10;
constexpr int32_t kPositionType53 = 53;
constexpr int32_t kLaneType = 39;
constexpr int32_t kSubLayerType = 57;
constexpr int32_t kLayerType = 58;
constexpr int32_t kTextType = 108;

// Keeps the key by value, because the reference passed to an observer need not outlive the call.
struct Event {
  bool before;
  veld::TileDataKey key;
  veld::OnlineAction action;
};

// Before and after calls go into one list, so the test can check their order as well as their
// number. The mutex covers notifications that come from other threads.
class RecordingObserver : public veld::IOnlineUpdateObserver {
 public:
  void beforeUpdate(const veld::TileDataKey& key, veld::OnlineAction action) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{true, key, action});
  }
  void afterUpdate(const veld::TileDataKey& key, veld::OnlineAction action) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{false, key, action});
  }
  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

class OnlineManagerTest : public ::testing::Test {
 protected:
  OnlineManagerTest() : provider_(dir_, veld::DATA_SOURCE_SD) {}

  DataOnlineManagerImp& online() { return *provider_.getDataOnlineManager(); }
  // Asks the same name helper the provider hands out, so the expected paths follow its directory
  // layout and are not spelled out here.
  std::string onlineDir(int32_t dataType) {
    std::string path;
    provider_.getURFileNameHelper()->getFilePathForDataType(path, dataType);
    return path;
  }
  // The store file of a data type of the provider's own online store.
  std::string storeFile(int32_t dataType) {
    std::string path;
    bool exists = false;
    provider_.getURFileNameHelper()->getURFileName(path, 0, dataType, exists, false, false, 0, "", false);
    return path;
  }
  // Takes the bytes by value, so a test can pass a literal while BufferOf gets a named string that
  // lives until the add has returned.
  bool add(const OnlineTileDataKey& key, std::string bytes, void* extInfo = nullptr) {
    TileDataBuffer in = BufferOf(bytes);
    return online().addOnlineTileData(key, in, nullptr, extInfo);
  }
  // The stored bytes, or "<flag n>" when the read answered n other than 2.
  std::string read(const OnlineTileDataKey& key, void* extInfo = nullptr) {
    TileDataBuffer out;
    const int32_t flag = online().getOnlineTileData(key, out, extInfo);
    // The buffer is emptied before the flag is looked at, so it is taken over on the failing path
    // too and not only when the tile was found.
    std::string bytes = TakeBytes(out);
    if (flag != veld::kTileDataFlagValid) return "<flag " + std::to_string(flag) + ">";
    return bytes;
  }
  // Answers the new id, or 0 if none was written. A failure is reported with EXPECT because ASSERT
  // cannot be used in a function that returns a value; the test then goes on with id 0. The file
  // name comes without a directory, and the store then lies in the data type's online directory.
  int32_t registerSource(const char* name, int32_t dataType, const char* fileName) {
    veld::DataSourceInfo info;
    info.setName(name);
    info.setLocation(nullptr, fileName);
    info.setTable(dataType, "sfcTable", "key", "blob");
    int32_t id = 0;
    EXPECT_TRUE(online().registerDataSource(&info, &id));
    return id;
  }

  // The order of these two matters: members are built in order of declaration and destroyed in
  // reverse, so the directory is there before the provider uses it and outlasts it.
  qtk_test::TempDir dir_;
  OnlineTestProvider provider_;
};

TEST(OnlineManagerKeyTest, LayeredDataTypesNameTheirLayerFile) {
  struct Case {
    int32_t dataType;
    uint32_t layer;
    uint32_t subLayer;
    const char* suffix;
  };
  // Types 58 and 108 join layer and sub layer, also when the sub layer is 0, as in "7_0". Type 57
  // uses the sub layer alone and falls back to the layer when it is 0: 3 and 5 give "5", 3 and 0
  // give "3". The base and lane types ignore both numbers, so their suffix stays empty and their
  // tiles share one file.
  const Case cases[] = {
      {kLayerType, 3, 5, "3_5"}, {kSubLayerType, 3, 5, "5"}, {kSubLayerType, 3, 0, "3"},
      {kTextType, 7, 0, "7_0"},  {kBaseType, 3, 5, ""},      {kLaneType, 3, 5, ""},
  };
  for (const Case& c : cases) {
    OnlineTileDataKey key;
    key.dataType = c.dataType;
    key.layerId = c.layer;
    key.subLayerId = c.subLayer;
    EXPECT_EQ(DataOnlineManagerImp::fileSuffix(key), c.suffix) << c.dataType;
  }
  // Gates: data types that share a store share a gate.
  EXPECT_EQ(DataOnlineManagerImp::gateIndex(9), 8);
  // The index is the number of the data type that stands for the group: 53 maps to 8 and 74 to 73,
  // while 57 has no partner here and maps to itself.
  EXPECT_EQ(DataOnlineManagerImp::gateIndex(53), 8);
  EXPECT_EQ(DataOnlineManagerImp::gateIndex(2), 1);
  EXPECT_EQ(DataOnlineManagerImp::gateIndex(74), 73);
  EXPECT_EQ(DataOnlineManagerImp::gateIndex(57), 57);
}

TEST_F(OnlineManagerTest, AddGetUpdateRemoveOnTheStoreFile) {
  uint64_t written = 0;
  std::string bytes = "tile-one";
  TileDataBuffer in = BufferOf(bytes);
  ASSERT_TRUE(online().addOnlineTileData(Key(kBaseType, 11), in, &written, nullptr));
  // The value handed back is the tile id, 11, and not a byte count: "tile-one" has 8 bytes.
  EXPECT_EQ(written, 11u);
  EXPECT_EQ(bytes, "tile-one");  // the caller's bytes stay the caller's
  ASSERT_TRUE(add(Key(kBaseType, 12), "tile-two"));
  EXPECT_TRUE(FileExists(storeFile(kBaseType)));

  TileDataBuffer out;
  EXPECT_EQ(online().getOnlineTileData(Key(kBaseType, 11), out, nullptr), veld::kTileDataFlagValid);
  EXPECT_EQ(out.dataType, kBaseType);
  EXPECT_EQ(TakeBytes(out), "tile-one");
  // The file exists at this point, so this is the answer for a missing row and not for a missing
  // store.
  EXPECT_EQ(read(Key(kBaseType, 99)), "<flag 0>");

  std::string changed = "tile-one-v2";
  TileDataBuffer update = BufferOf(changed);
  EXPECT_TRUE(online().updateOnlineTileData(Key(kBaseType, 11), update, nullptr));
  EXPECT_EQ(read(Key(kBaseType, 11)), "tile-one-v2");

  EXPECT_TRUE(online().removeOnlineData(Key(kBaseType, 11)));
  EXPECT_EQ(read(Key(kBaseType, 11)), "<flag 0>");
  EXPECT_EQ(read(Key(kBaseType, 12)), "tile-two");
  // Tile id 0 removes every row of the data type and source, not one.
  ASSERT_TRUE(add(Key(kBaseType, 13), "tile-three"));
  // Tiles 12 and 13 are both stored at this point, so a removal that took just one row would fail
  // one of the two reads below.
  EXPECT_TRUE(online().removeOnlineData(Key(kBaseType, 0)));
  EXPECT_EQ(read(Key(kBaseType, 12)), "<flag 0>");
  EXPECT_EQ(read(Key(kBaseType, 13)), "<flag 0>");
}

TEST_F(OnlineManagerTest, ARefusedWriteLeavesItsStateInTheRecord) {
  TileDataExtInfo* info = TileDataExtInfo::create(veld::kTileDataExtInfoKind);
  // A registered data source without a table of that name cannot be read;
  // a data source that is not registered names no file at all.
  EXPECT_FALSE(add(Key(kBaseType, 5, 77), "x", info));
  // The return value says only that the write failed; the reason travels in the ext info. The test
  // created that object, so it also releases it.
  EXPECT_EQ(TileDataExtInfo::getState(info), veld::kOnlineStateStoreFailed);
  TileDataExtInfo::release(info);
}

TEST_F(OnlineManagerTest, TextKeysAreValuesNotConditionText) {
  // All three keys have tile id 0 and layer 2, so they meet in one file and only secondText tells
  // their rows apart.
  OnlineTileDataKey plain = Key(kTextType, 0);
  plain.layerId = 2;
  plain.secondText = "style-a";
  OnlineTileDataKey quoted = plain;
  quoted.secondText = "it's";
  // Formatted into a condition, this key would match every row.
  OnlineTileDataKey injected = plain;
  // Pasted between quotes, the first quote in this text would end the literal and the rest would
  // read as a condition that is true for every row.
  injected.secondText = "x' OR '1'='1";
  ASSERT_TRUE(add(plain, "plain"));
  ASSERT_TRUE(add(quoted, "quoted"));
  EXPECT_EQ(read(plain), "plain");
  EXPECT_EQ(read(quoted), "quoted");
  EXPECT_EQ(read(injected), "<flag 1>");  // the file is there, the key is not
  // The return value is left unchecked; what matters is that neither stored row disappears with a
  // key that matches none.
  online().removeOnlineData(injected);
  EXPECT_EQ(read(plain), "plain");
  EXPECT_EQ(read(quoted), "quoted");

  std::string changed = "quoted-v2";
  TileDataBuffer in = BufferOf(changed);
  EXPECT_TRUE(online().updateOnlineTileData(quoted, in, nullptr));
  EXPECT_EQ(read(quoted), "quoted-v2");
  // Update and removal have to find the row whose key holds a quote, and the removal must leave
  // the neighbouring row in the same file alone.
  EXPECT_TRUE(online().removeOnlineData(quoted));
  EXPECT_EQ(read(quoted), "<flag 1>");
  EXPECT_EQ(read(plain), "plain");
  // The layer picks the file: the same text in another layer is not there.
  OnlineTileDataKey otherLayer = plain;
  otherLayer.layerId = 3;
  // Only the difference is checked, so the test does not settle which flag a layer without a file
  // of its own answers.
  EXPECT_NE(read(otherLayer), "plain");
}

TEST_F(OnlineManagerTest, LayeredTilesLiveInOneFilePerLayer) {
  // The three keys carry the same tile id 1. The first two differ in the sub layer alone, the
  // third in the data type, so mixing up their files would make one tile overwrite or answer for
  // another.
  OnlineTileDataKey a = Key(kLayerType, 1);
  a.layerId = 3;
  a.subLayerId = 5;
  OnlineTileDataKey b = a;
  b.subLayerId = 6;
  OnlineTileDataKey c = Key(kSubLayerType, 1);
  c.layerId = 3;
  c.subLayerId = 5;
  ASSERT_TRUE(add(a, "layer-3-5"));
  ASSERT_TRUE(add(b, "layer-3-6"));
  ASSERT_TRUE(add(c, "sub-5"));
  EXPECT_EQ(read(a), "layer-3-5");
  EXPECT_EQ(read(b), "layer-3-6");
  EXPECT_EQ(read(c), "sub-5");
  // The name is a base per data type, then the suffix, then the ending: "render", "3_5" and
  // "_v2.kpz". Type 57 has just "5" after its base.
  EXPECT_TRUE(FileExists(onlineDir(kLayerType) + "/render3_5_v2.kpz"));
  EXPECT_TRUE(FileExists(onlineDir(kLayerType) + "/render3_6_v2.kpz"));
  EXPECT_TRUE(FileExists(onlineDir(kSubLayerType) + "/bcli5_v2.kpz"));

  // Removing rows by data type stays in the layer's file.
  EXPECT_TRUE(online().removeOnlineData(kLayerType, 0, 3, 5));
  EXPECT_EQ(read(a), "<flag 0>");
  EXPECT_EQ(read(b), "layer-3-6");

  // Removing the file tells every observer of every data type.
  RecordingObserver observer;
  online().addUpdateObserver(&observer, kBaseType);
  EXPECT_TRUE(online().removeOnlineDataWithFile(kLayerType, 3, 6));
  EXPECT_FALSE(FileExists(onlineDir(kLayerType) + "/render3_6_v2.kpz"));
  EXPECT_TRUE(FileExists(onlineDir(kLayerType) + "/render3_5_v2.kpz"));
  EXPECT_EQ(read(b), "<flag 0>");
  const std::vector<Event> events = observer.events();
  // One observer registered under one data type hears one call before the deletion and one after
  // it, although the deleted file belongs to type 58.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].before);
  EXPECT_EQ(events[0].action, veld::ONLINE_ACTION_REMOVE_FILE);
  EXPECT_EQ(events[0].key.dataType, kBaseType);  // the observer's own data type
  EXPECT_EQ(events[0].key.tileId, 0u);
  EXPECT_FALSE(events[1].before);
  // The observer is a local of this test and dies before the fixture's provider, so it has to
  // leave the list first.
  online().removeUpdateObserver(&observer, kBaseType);
}

TEST_F(OnlineManagerTest, ObserversHearOnlyOfSourceDataTypes) {
  RecordingObserver observer;
  online().addUpdateObserver(&observer, kPositionType);
  // If the second registration were kept too, the three tile operations below would give twelve
  // events instead of six.
  online().addUpdateObserver(&observer, kPositionType);  // kept once
  // A null observer is accepted without a crash and must not be called by the operations that
  // follow.
  online().addUpdateObserver(nullptr, kPositionType);
  online().addUpdateObserver(&observer, kBaseType);

  ASSERT_TRUE(add(Key(kBaseType, 4), "base"));  // not a source data type
  EXPECT_TRUE(observer.events().empty());

  ASSERT_TRUE(add(Key(kPositionType, 4), "pos"));
  std::string changed = "pos-v2";
  TileDataBuffer in = BufferOf(changed);
  EXPECT_TRUE(online().updateOnlineTileData(Key(kPositionType, 4), in, nullptr));
  EXPECT_TRUE(online().removeOnlineData(Key(kPositionType, 4)));
  EXPECT_TRUE(online().removeOnlineData(kPositionType, 0, 0, 0));  // by data type: nobody is told

  const std::vector<Event> events = observer.events();
  const veld::OnlineAction expected[] = {veld::ONLINE_ACTION_ADD, veld::ONLINE_ACTION_UPDATE,
                                         veld::ONLINE_ACTION_REMOVE};
  // Add, update and removal of tile 4 give a before and an after call each, which makes six; the
  // removal by data type adds none.
  ASSERT_EQ(events.size(), 6u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].before, i % 2 == 0);
    // Two neighbouring events belong to one operation: indexes 0 and 1 map to the add, 2 and 3 to
    // the update, 4 and 5 to the removal.
    EXPECT_EQ(events[i].action, expected[i / 2]);
    EXPECT_EQ(events[i].key.tileId, 4u);
    EXPECT_EQ(events[i].key.dataType, kPositionType);
    EXPECT_EQ(events[i].key.source, 1);
  }
  online().removeUpdateObserver(&observer, kPositionType);
  online().removeUpdateObserver(nullptr, kPositionType);
  ASSERT_TRUE(add(Key(kPositionType, 5), "pos"));
  // The count stays at six, so the add just made reached nobody once the observer had been
  // removed.
  EXPECT_EQ(observer.events().size(), 6u);
}

// Calls back into the manager from within a notification.
class ReentrantObserver : public veld::IOnlineUpdateObserver {
 public:
  explicit ReentrantObserver(DataOnlineManagerImp& online) : online_(online) {}
  void beforeUpdate(const veld::TileDataKey& key, veld::OnlineAction action) override {
    // The file removal made below can send notifications of its own. Reacting to adds alone keeps
    // such a nested call from starting the whole sequence again.
    if (action != veld::ONLINE_ACTION_ADD) return;
    // The add that calls us is inside the gate of its own data type: a
    // clearing of that gate cannot wait for it to leave.
    online_.removeOnlineDataWithFile(key.dataType, 0, 0);
    online_.addUpdateObserver(&other_, key.dataType);
    // Removing itself must return while its own call is still running; waiting for that call to
    // end would make the thread wait for itself.
    online_.removeUpdateObserver(this, key.dataType);
    ++calls;
  }
  void afterUpdate(const veld::TileDataKey&, veld::OnlineAction) override {}

  int calls = 0;

 private:
  DataOnlineManagerImp& online_;
  RecordingObserver other_;
};

TEST_F(OnlineManagerTest, AnObserverMayCallBackIntoTheManager) {
  // Has to be set before the second add: it bounds, to 50 ms, how long the clearing inside the
  // notification waits for the add that is calling it.
  online().setGateWaitLimitMs(50);
  // Written before the observer is registered, so there is a row that the nested clearing would
  // take with it if it deleted the file.
  ASSERT_TRUE(add(Key(kPositionType, 1), "first"));
  ReentrantObserver observer(online());
  online().addUpdateObserver(&observer, kPositionType);
  // Returns: the clearing inside gives up after its bound and deletes nothing.
  ASSERT_TRUE(add(Key(kPositionType, 2), "second"));
  EXPECT_EQ(observer.calls, 1);
  EXPECT_EQ(read(Key(kPositionType, 1)), "first");
  EXPECT_EQ(read(Key(kPositionType, 2)), "second");
  // The observer removed itself from within its call.
  ASSERT_TRUE(add(Key(kPositionType, 3), "third"));
  EXPECT_EQ(observer.calls, 1);
}

// Holds the first add of its data type inside the gate until released.
class BlockingObserver : public veld::IOnlineUpdateObserver {
 public:
  void beforeUpdate(const veld::TileDataKey&, veld::OnlineAction action) override {
    if (action != veld::ONLINE_ACTION_ADD) return;
    // The hold comes in the call before the write, so the adding thread stops with its gate
    // entered and its tile not yet reported as added.
    gate.hold();
  }
  void afterUpdate(const veld::TileDataKey&, veld::OnlineAction) override {}

  qtk_test::HoldGate gate;
};

TEST_F(OnlineManagerTest, DuringAGateClearingOperationsAnswerAtOnceThenSucceed) {
  // Both rows exist before the gate closes, so a later "<flag 4>" can only come from the closed
  // gate and not from a missing tile.
  ASSERT_TRUE(add(Key(kPositionType9, 1), "nine"));
  ASSERT_TRUE(add(Key(kPositionType53, 1), "fifty-three"));
  BlockingObserver blocker;
  online().addUpdateObserver(&blocker, kPositionType);
  // An add of data type 8 passes its gate and is held inside.
  std::atomic<bool> added{false};
  std::thread adder([&] { added = add(Key(kPositionType, 1), "eight"); });
  // Without this wait the clearer could enter first, delete the file and finish with no add to
  // wait for.
  blocker.gate.waitInside();
  // Clearing data type 8's file waits for that add before deleting.
  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    online().removeOnlineDataWithFile(kPositionType, 0, 0);
    cleared = true;
  });
  // The clearer needs a moment to close the gate, and until then the read still answers "nine";
  // hence the polling instead of a single check.
  ASSERT_TRUE(WaitFor([&] { return read(Key(kPositionType9, 1)) == "<flag 4>"; }));

  // Data types 9, 10 and 53 share data type 8's gate.
  TileDataExtInfo* info = TileDataExtInfo::create(veld::kTileDataExtInfoKind);
  EXPECT_EQ(read(Key(kPositionType53, 1)), "<flag 4>");
  // The add fails at once instead of waiting, and the ext info tells this passing state apart from
  // a failed store. The same add succeeds further down.
  EXPECT_FALSE(add(Key(kPositionType10, 2), "ten", info));
  EXPECT_EQ(TileDataExtInfo::getState(info), veld::kOnlineStateUpdating);
  std::string bytes = "x";
  TileDataBuffer in = BufferOf(bytes);
  EXPECT_FALSE(online().updateOnlineTileData(Key(kPositionType9, 1), in, nullptr));
  EXPECT_FALSE(online().removeOnlineData(Key(kPositionType9, 1)));
  EXPECT_FALSE(online().removeOnlineData(kPositionType53, 0, 0, 0));
  // The frequency update has a code of its own for a closed gate; once the gate is open again it
  // answers 0. The pair stands for tile 1 with the value 2.
  EXPECT_EQ(online().updateFrequency(kPositionType9, {{1, 2}}), veld::kOnlineFrequencyUpdating);
  // Other gates stay open.
  EXPECT_TRUE(add(Key(kBaseType, 1), "base"));
  // The clearer has closed the gate but still waits for the held add, so everything above was
  // checked in the middle of the clearing.
  EXPECT_FALSE(cleared.load());

  // The release must come before both joins: the adder sits in the hold and the clearer waits for
  // the adder, so joining first would never return.
  blocker.gate.release();
  adder.join();
  clearer.join();
  EXPECT_TRUE(added.load());
  // The clearing came after the add: the shared file is gone with its rows.
  EXPECT_EQ(read(Key(kPositionType9, 1)), "<flag 0>");
  // The held add returned true, yet its row is gone too, because the deletion ran after the add
  // had left the gate.
  EXPECT_EQ(read(Key(kPositionType, 1)), "<flag 0>");
  EXPECT_TRUE(add(Key(kPositionType10, 2), "ten", info));
  EXPECT_EQ(read(Key(kPositionType10, 2)), "ten");
  EXPECT_EQ(online().updateFrequency(kPositionType10, {{2, 3}}), 0);
  TileDataExtInfo::release(info);
  online().removeUpdateObserver(&blocker, kPositionType);
}

// A manager whose reads wait until released once they have begun: an
// operation that reads through the manager's own read (the version re-pack)
// is then held inside its gate.
class HeldReadManager : public DataOnlineManagerImp {
 public:
  explicit HeldReadManager(veld::IDataProvider* provider) : DataOnlineManagerImp(provider) {}
  int32_t getOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& out, void* extInfo) override {
    // Reads pass freely until hold() is called, so the setup of a test is not stopped. The hold
    // comes before the base class's read starts.
    if (holding_.load()) gate.hold();
    return DataOnlineManagerImp::getOnlineTileData(key, out, extInfo);
  }
  void hold() { holding_ = true; }

  qtk_test::HoldGate gate;

 private:
  std::atomic<bool> holding_{false};
};

TEST_F(OnlineManagerTest, ClearingTheWholeCacheWaitsForOperationsOfEveryDataType) {
  HeldReadManager manager(&provider_);
  std::string bytes = "base";
  TileDataBuffer in = BufferOf(bytes);
  ASSERT_TRUE(manager.addOnlineTileData(Key(kBaseType, 1), in, nullptr, nullptr));
  // The path comes from the fixture's provider. The check that follows confirms that the separate
  // manager writes to that same file.
  const std::string file = storeFile(kBaseType);
  ASSERT_TRUE(FileExists(file));
  manager.hold();
  // Inside the gate of data type 1, held in its read.
  std::thread user([&] { manager.modifyOnlineDataVersion(Key(kBaseType, 1)); });
  manager.gate.waitInside();
  // Starts at -1 so that a clearing still under way differs from one that returned and deleted 0
  // bytes.
  std::atomic<int64_t> deleted{-1};
  std::thread clearer([&] {
    std::vector<veld::RenderFileInfo> files(1);
    files[0].path = file;
    deleted = manager.clearCacheByFilePath(files);
  });
  // New operations of data type 1 are stopped at once ...
  ASSERT_TRUE(WaitFor([&] {
    // The qualified call goes round the override, which could otherwise hold this thread. Tile 2
    // was never stored, so before the gate closes the answer is "nothing" and the loop goes on
    // until it becomes "updating".
    TileDataBuffer out;
    return manager.DataOnlineManagerImp::getOnlineTileData(Key(kBaseType, 2), out, nullptr) ==
           veld::kTileDataFlagUpdating;
  }));
  // ... but the file stays while the operation inside has not left.
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(deleted.load(), -1);
  manager.gate.release();
  user.join();
  clearer.join();
  // The answer is the number of bytes deleted, so a positive value shows that the file was still
  // there when the clearing got its turn.
  EXPECT_GT(deleted.load(), 0);
  EXPECT_FALSE(FileExists(file));
}

TEST_F(OnlineManagerTest, LaneTilesArePackedAndFallBackToTheMemoryCache) {
  const int32_t source = registerSource("LNDS", kLaneType, "ld_v6.kpz");
  ASSERT_NE(source, 0);
  // The id is 2^32 + 7. The packed tile keeps only the low half, so unpacking gives 7, while the
  // full id is still the key in the store.
  OnlineTileDataKey key = Key(kLaneType, 0x100000007ull, source);
  key.firstText = "v1";
  ASSERT_TRUE(add(key, "lane-bytes"));

  // Stored packed: the packer gives back the key text and the one part.
  TileDataBuffer out;
  ASSERT_EQ(online().getOnlineTileData(key, out, nullptr), veld::kTileDataFlagValid);
  veld::lnds::LndsMappingBlobHolder packer;
  // The packer needs the provider before it unpacks; each tile it hands out is given back through
  // releaseLndsTile of that provider.
  packer.setDataProvider(&provider_);
  std::string packedKey;
  uint32_t packedStamp = 0;
  veld::TileDataSet* tile = nullptr;
  ASSERT_EQ(packer.unpackCopy(out, packedKey, packedStamp, tile), veld::lnds::kLndsBlobOk);
  EXPECT_EQ(packedKey, "v1");
  EXPECT_EQ(tile->tileId(), 7);  // the low 32 bits
  ASSERT_EQ(tile->getCount(), 1);
  EXPECT_EQ(std::string(static_cast<const char*>(tile->getTileData(0)->getData()),
                        static_cast<size_t>(tile->getTileData(0)->getSize())),
            "lane-bytes");
  provider_.releaseLndsTile(tile);
  // Kept for the length comparison below. The key texts "v1" and "v2" are equally long, so neither
  // the new version nor the time stamp may change the size.
  const std::string stored = TakeBytes(out);

  // A new version: the stored tile is packed again under the key's text.
  key.firstText = "v2";
  // Reads the stored tile, packs it again with firstText of the key and writes it back; the caller
  // supplies no tile bytes.
  EXPECT_TRUE(online().modifyOnlineDataVersion(key));
  ASSERT_EQ(online().getOnlineTileData(key, out, nullptr), veld::kTileDataFlagValid);
  ASSERT_EQ(packer.unpackCopy(out, packedKey, packedStamp, tile), veld::lnds::kLndsBlobOk);
  EXPECT_EQ(packedKey, "v2");
  provider_.releaseLndsTile(tile);
  TakeBytes(out);
  EXPECT_FALSE(online().modifyOnlineDataVersion(Key(kLaneType, 404, source)));  // nothing stored

  // The timestamp: in the sort column and in place at byte 4 of the blob.
  EXPECT_TRUE(online().modifyOnlineDataTimeStamp(key, 0x01020304));
  TileDataBuffer stamped;
  ASSERT_EQ(online().getOnlineTileData(key, stamped, nullptr), veld::kTileDataFlagValid);
  std::string stampedBytes = TakeBytes(stamped);
  ASSERT_EQ(stampedBytes.size(), stored.size());
  // The word is stored with its lowest byte first: 0x01020304 becomes 04 03 02 01 in bytes 4 to 7.
  // The explicit length 4 makes the string exactly those four bytes.
  EXPECT_EQ(stampedBytes.substr(4, 4), std::string("\x04\x03\x02\x01", 4));
  TileDataBuffer stampedBuffer = BufferOf(stampedBytes);
  ASSERT_EQ(packer.unpackCopy(stampedBuffer, packedKey, packedStamp, tile),
            veld::lnds::kLndsBlobOk);   // still a whole tile
  EXPECT_EQ(packedStamp, 0x01020304u);  // the packed form's time stamp is that word
  EXPECT_EQ(packedKey, "v2");
  provider_.releaseLndsTile(tile);
  EXPECT_FALSE(online().modifyOnlineDataTimeStamp(Key(kBaseType, 1), 5));

  // An empty buffer still stores a packed tile without parts.
  OnlineTileDataKey empty = Key(kLaneType, 8, source);
  TileDataBuffer nothing;
  // Success here means that a tile without data differs from a tile that was never stored: the
  // read finds a packed form whose part count is 0.
  ASSERT_TRUE(online().addOnlineTileData(empty, nothing, nullptr, nullptr));
  ASSERT_EQ(online().getOnlineTileData(empty, out, nullptr), veld::kTileDataFlagValid);
  ASSERT_EQ(packer.unpackCopy(out, packedKey, packedStamp, tile), veld::lnds::kLndsBlobOk);
  EXPECT_EQ(tile->getCount(), 0);
  provider_.releaseLndsTile(tile);
  TakeBytes(out);

  // A store that cannot take the tile: the memory tile cache keeps it.
  TileDataExtInfo* info = TileDataExtInfo::create(veld::kTileDataExtInfoKind);
  OnlineTileDataKey orphan = Key(kLaneType, 9, 200);  // no such data source
  orphan.firstText = "v1";
  // Unlike a base tile, whose refused write answers false, a lane tile counts as added once the
  // memory cache has it. Only the state in the ext info shows that the store did not take it.
  EXPECT_TRUE(add(orphan, "kept-in-memory", info));
  EXPECT_EQ(TileDataExtInfo::getState(info), veld::kOnlineStateStoreFailed);
  TileDataBuffer cached;
  ASSERT_EQ(online().getOnlineTileData(orphan, cached, info), veld::kTileDataFlagValid);
  // The read fills the same ext info anew, so its state now names where the tile came from and no
  // longer the failed write. The cached form is packed like a stored one.
  EXPECT_EQ(TileDataExtInfo::getState(info), veld::kOnlineStateFromMemCache);
  ASSERT_EQ(packer.unpackCopy(cached, packedKey, packedStamp, tile), veld::lnds::kLndsBlobOk);
  EXPECT_EQ(std::string(static_cast<const char*>(tile->getTileData(0)->getData()),
                        static_cast<size_t>(tile->getTileData(0)->getSize())),
            "kept-in-memory");
  provider_.releaseLndsTile(tile);
  TakeBytes(cached);
  TileDataExtInfo::release(info);
}

TEST_F(OnlineManagerTest, ClearCacheEmptiesAndRecreatesTheDirectories) {
  ASSERT_TRUE(add(Key(kBaseType, 1), "base"));
  OnlineTileDataKey layered = Key(kLayerType, 1);
  layered.layerId = 1;
  ASSERT_TRUE(add(layered, "layer"));
  const std::string baseDir = onlineDir(kBaseType);
  const std::string layerDir = onlineDir(kLayerType);
  // A file the manager did not write: its disappearance shows that the directory is emptied as a
  // whole and not just of the known store files.
  ASSERT_TRUE(WriteFile(baseDir + "/stray.bin", "stray"));

  EXPECT_TRUE(online().clearCache());
  struct stat st;
  ASSERT_EQ(stat(baseDir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(FileExists(baseDir + "/stray.bin"));
  EXPECT_FALSE(FileExists(storeFile(kBaseType)));
  // The layered key left its sub layer unset, which gives the suffix "1_0" and this file name.
  EXPECT_FALSE(FileExists(layerDir + "/render1_0_v2.kpz"));
  EXPECT_EQ(read(Key(kBaseType, 1)), "<flag 0>");
  EXPECT_EQ(read(layered), "<flag 0>");
  // The stores open again afterwards.
  ASSERT_TRUE(add(Key(kBaseType, 2), "again"));
  EXPECT_EQ(read(Key(kBaseType, 2)), "again");
}

// Clearing a data type's store drops the data profiler's pending access
// counts of that type (those of other types stay).
TEST_F(OnlineManagerTest, ClearingATypesStoreDropsTheProfilersCountsOfIt) {
  data_profiler::testing::FakeHost host;
  data_profiler::testing::ManualThread thread;
  // The update callback does nothing but answer 0; the test looks only at the counts the profiler
  // holds.
  data_profiler::DataProfiler profiler([](int32_t, const std::map<uint64_t, int32_t>&) { return 0; }, &host);
  profiler.start(&thread);
  data_profiler::setDataProfiler(&profiler);
  ASSERT_TRUE(add(Key(kBaseType, 1), "base"));
  ASSERT_TRUE(add(Key(kPositionType, 2), "position"));
  EXPECT_EQ(read(Key(kBaseType, 1)), "base");
  EXPECT_EQ(read(Key(kPositionType, 2)), "position");
  // The counts show only after the manual thread has run its posted work, which is why each check
  // of them follows a run.
  thread.run(0);
  // Tile 1 was added once and read once, and the count is 1: the read counts, the add does not.
  ASSERT_EQ(profiler.accessCounts()[kBaseType][1], 1);
  EXPECT_TRUE(online().clearCache(0));  // its clear list has data type 1, not 8
  thread.run(0);
  // Asking with count() leaves the map as it is, whereas the index operator would create the entry
  // whose absence is being checked.
  EXPECT_EQ(profiler.accessCounts().count(kBaseType), 0u);
  EXPECT_EQ(profiler.accessCounts()[kPositionType][2], 1);
  EXPECT_TRUE(online().removeOnlineDataWithFile(kPositionType, 0, 0));
  thread.run(0);
  EXPECT_EQ(profiler.accessCounts().count(kPositionType), 0u);
  // The global pointer is cleared before the profiler stops and goes out of scope, so later tile
  // reads cannot reach it.
  data_profiler::setDataProfiler(nullptr);
  profiler.stop();
}

TEST_F(OnlineManagerTest, ClearingADataSourceDeletesItsFile) {
  const int32_t source = registerSource("custom", kBaseType, "custom.kpz");
  ASSERT_TRUE(add(Key(kBaseType, 1, source), "x"));
  const std::string file = onlineDir(kBaseType) + "/custom.kpz";
  ASSERT_TRUE(FileExists(file));
  // Clearing deletes the file but keeps the registration: the name still gives the same id. Only
  // after unregistering does clearing fail and the name give 0.
  EXPECT_TRUE(online().clearDataSource(source));
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(online().getDataSourceId("custom"), source);
  EXPECT_TRUE(online().unregisterDataSource(source));
  EXPECT_FALSE(online().clearDataSource(source));
  EXPECT_EQ(online().getDataSourceId("custom"), 0);
}

TEST_F(OnlineManagerTest, ClearCacheByFilePathTakesTheCompanionsOfEachFile) {
  const std::string d = dir_.path();
  struct Case {
    const char* target;
    std::vector<const char*> gone;
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {"a.kpz", {"a.kpz", "a.tmp", "a.kpz-journal"}, {"ab.kpz", "b.kpz"}},
      {"a.b.kpz", {"a.b.kpz", "a.b.tmp"}, {"a.c.kpz", "a.kpz"}},
  };
  for (const Case& c : cases) {
    int64_t expected = 0;
    for (const char* name : c.gone) {
      ASSERT_TRUE(WriteFile(d + "/" + name, std::string(name) + "-data"));
      // Each file holds its own name plus "-data", five more bytes. For a.kpz the three files have
      // 10, 10 and 18 bytes, so the clearing must answer 38.
      expected += static_cast<int64_t>(strlen(name) + 5);
    }
    for (const char* name : c.kept) ASSERT_TRUE(WriteFile(d + "/" + name, "keep"));
    std::vector<veld::RenderFileInfo> files(1);
    files[0].path = d + "/" + c.target;
    files[0].folderType = 4;
    EXPECT_EQ(online().clearCacheByFilePath(files), expected) << c.target;
    for (const char* name : c.gone) EXPECT_FALSE(FileExists(d + "/" + name)) << name;
    for (const char* name : c.kept) EXPECT_TRUE(FileExists(d + "/" + name)) << name;
    // The kept files are removed by hand so that they are not left in the directory for the next
    // case.
    for (const char* name : c.kept) unlink((d + "/" + name).c_str());
  }
  // Missing files and empty paths delete nothing.
  std::vector<veld::RenderFileInfo> none(2);
  // The second entry keeps its default empty path, so one call covers both a missing file and an
  // empty name.
  none[0].path = d + "/missing.kpz";
  EXPECT_EQ(online().clearCacheByFilePath(none), 0);
}

TEST_F(OnlineManagerTest, RecyclingAFileAnswersItsSizeOrMinusOneForUnknownDataTypes) {
  EXPECT_EQ(online().recycleCacheARC(0, dir_ / "whatever.kpz"), veld::kOnlineNotRecycled);
  // Neither 0 nor 12345 is a kind that leads to a data type, so the call is refused before the
  // question whether the file exists matters.
  EXPECT_EQ(online().recycleCacheARC(12345, dir_ / "whatever.kpz"), veld::kOnlineNotRecycled);
  EXPECT_FALSE(online().recycle(1));

  ASSERT_TRUE(add(Key(kBaseType, 1), std::string(4096, 'b')));
  const std::string file = storeFile(kBaseType);
  struct stat st;
  const int32_t size =
      online().recycleCacheARC(data_engine::RenderStorageConfigManager::getRenderFolderKind(kBaseType), file);
  // The size is taken after the recycling, because the call answers the size the file has when it
  // is done.
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(size, static_cast<int32_t>(st.st_size));
  EXPECT_EQ(read(Key(kBaseType, 1)), std::string(4096, 'b'));  // young rows stay

  std::map<uint32_t, std::vector<veld::RenderCacheUselessInfo>> useless;
  const int32_t kind = data_engine::RenderStorageConfigManager::getRenderFolderKind(kBaseType);
  online().getRenderCacheUseless(kind, file, "b.kpz", useless);
  // The result is grouped by folder kind, and the file name passed in comes back unchanged in each
  // entry.
  ASSERT_EQ(useless.count(static_cast<uint32_t>(kind)), 1u);
  for (const veld::RenderCacheUselessInfo& info : useless[static_cast<uint32_t>(kind)]) {
    EXPECT_EQ(info.fileName, "b.kpz");
    EXPECT_LE(info.uselessCount, info.totalCount);
  }
}

TEST_F(OnlineManagerTest, APositionStoreOverItsSizeLosesItsOldestRows) {
  const std::string row(2048, 'p');
  // Twenty rows of 2048 bytes make 40960 bytes of data, so a target of half the file size cannot
  // be met without giving up rows.
  for (uint64_t tile = 1; tile <= 20; ++tile) ASSERT_TRUE(add(Key(kPositionType, tile), row));
  const std::string file = storeFile(kPositionType);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const uint32_t size = static_cast<uint32_t>(st.st_size);
  auto stored = [&] {
    int n = 0;
    // Counts only rows that come back byte for byte; a missing or damaged row adds 0.
    for (uint64_t tile = 1; tile <= 20; ++tile) n += read(Key(kPositionType, tile)) == row ? 1 : 0;
    return n;
  };
  // Nothing to do: no target, a file within it, or not a source data type.
  online().recyclePosCacheBySize(0, kPositionType, file);
  // A target equal to the file size is the boundary: only a file larger than its target is shrunk.
  online().recyclePosCacheBySize(size, kPositionType, file);
  online().recyclePosCacheBySize(size / 2, kBaseType, file);
  EXPECT_EQ(stored(), 20);
  online().recyclePosCacheBySize(size / 2, kPositionType, file);
  // The two bounds leave the exact number open: some rows must go to reach the target, but the
  // store must not be emptied.
  EXPECT_LT(stored(), 20);
  EXPECT_GT(stored(), 0);
}

TEST(OnlineManagerNoProviderTest, AnswersFailureWithoutAProvider) {
  DataOnlineManagerImp online(nullptr);
  TileDataBuffer out;
  EXPECT_EQ(online.getOnlineTileData(Key(kBaseType, 1), out, nullptr), veld::kTileDataFlagNothing);
  std::string bytes = "x";
  TileDataBuffer in = BufferOf(bytes);
  EXPECT_FALSE(online.addOnlineTileData(Key(kBaseType, 1), in, nullptr, nullptr));
  EXPECT_FALSE(online.registerDataSource(nullptr, nullptr));
  EXPECT_EQ(online.getDataSourceId("x"), 0);
  // With no provider there is nothing to clear or to count, and both calls report success, while
  // reads, writes and registrations report failure.
  EXPECT_TRUE(online.clearCache());
  EXPECT_EQ(online.updateFrequency(kBaseType, {}), 0);
}

}  // namespace
