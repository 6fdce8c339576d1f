// The smart map's key-value records in a real kind-81 store in a scratch
// directory, on a fake clock: record section names, modes, the purge of
// close-button records and the restore of closed cards.
#include "smartmap/service/smart_kv_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "render/base/current_time.h"
#include "render/base/value.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace smartmap {
namespace {

class SmartKvRecordsTest : public ::testing::Test {
 protected:
  std::string Stored(const std::string& section, const std::string& key) {
    std::string value;
    if (!store.getConfigDataWithTable(kSmartRecordStoreKind, kSmartClickStoreName, section, key, value))
      return "<none>";
    return value;
  }
  std::vector<std::string> Keys(const std::string& section) {
    std::vector<std::string> keys;
    store.getAllConfigKeyWithTable(kSmartRecordStoreKind, kSmartClickStoreName, section, keys);
    return keys;
  }
  static void Item(vitrel::Variants& list, const std::string& key, const std::string& value) {
    vitrel::Value k;
    k.SetString(key);
    vitrel::Value v;
    v.SetString(value);
    list.Add(k);
    list.Add(v);
  }
  static void Count(vitrel::Variants& list, const std::string& key, int32_t count) {
    vitrel::Value k;
    k.SetString(key);
    vitrel::Value v;
    v.SetInt32(count);
    list.Add(k);
    list.Add(v);
  }
  // A close-button record of `sceneKey` saved at `when`.
  void SaveClosed(SmartKvRecords& records, const std::string& type, const std::string& sceneKey,
                  const std::string& packed, int64_t when) {
    now = when;
    vitrel::Variants item;
    Item(item, "{\"sceneKey\":\"" + sceneKey + "\",\"dataSourceId\":\"d\",\"packedPlacemarkId\":\"" + packed + "\"}",
         "card-" + packed);
    ASSERT_TRUE(records.save2Level(kSmartCloseButtonSection, type, item, kSmartRecordModeOverwrite));
  }

  fsdata_test::ScratchProvider scratch;
  fsdata::MapDataConfigManager store{kSmartRecordStoreKind, &scratch.manager()};
  int64_t now = 1000000;
  SmartKvRecords::Clock clock = [this] { return now; };
};

TEST_F(SmartKvRecordsTest, RecordSectionsAreNamedByAHexCounterAndKeepTheirFirstTimestamp) {
  SmartKvRecords records(&store, clock);
  for (int i = 1; i <= 10; ++i) {
    vitrel::Variants item;
    Item(item, "k", std::to_string(i));
    ASSERT_TRUE(records.save2Level("sec", "type" + std::to_string(i), item, kSmartRecordModeOverwrite));
  }
  EXPECT_EQ("sec_1", Stored("sec", "type1"));
  EXPECT_EQ("sec_9", Stored("sec", "type9"));
  EXPECT_EQ("sec_A", Stored("sec", "type10"));
  EXPECT_EQ("10", Stored("sec", kSmartRecordAutoIdKey));
  EXPECT_EQ("1000000", Stored("sec_1", kSmartRecordTimestampKey));

  // A second save of a type reuses its section and keeps the first time.
  now += 50;
  vitrel::Variants item;
  Item(item, "k", "again");
  ASSERT_TRUE(records.save2Level("sec", "type1", item, kSmartRecordModeOverwrite));
  EXPECT_EQ("again", Stored("sec_1", "k"));
  EXPECT_EQ("1000000", Stored("sec_1", kSmartRecordTimestampKey));
  EXPECT_EQ("10", Stored("sec", kSmartRecordAutoIdKey));
}

TEST_F(SmartKvRecordsTest, ItemsAreWrittenByTheirMode) {
  SmartKvRecords records(&store, clock);
  vitrel::Variants two;
  Count(two, "clicks", 2);
  vitrel::Variants three;
  Count(three, "clicks", 3);
  EXPECT_TRUE(records.save1Level("s", two, kSmartRecordModeCount));
  EXPECT_TRUE(records.save1Level("s", three, kSmartRecordModeCount));
  EXPECT_EQ("5", Stored("s", "clicks"));
  // A count that is not a 32-bit integer adds nothing.
  vitrel::Variants text;
  Item(text, "clicks", "7");
  records.save1Level("s", text, kSmartRecordModeCount);
  EXPECT_EQ("5", Stored("s", "clicks"));

  vitrel::Variants once;
  vitrel::Value key;
  key.SetString("first");
  vitrel::Value when;
  when.SetInt64(42);
  once.Add(key);
  once.Add(when);
  EXPECT_TRUE(records.save1Level("s", once, kSmartRecordModeWriteOnce));
  vitrel::Variants later;
  vitrel::Value whenLater;
  whenLater.SetInt64(43);
  later.Add(key);
  later.Add(whenLater);
  EXPECT_FALSE(records.save1Level("s", later, kSmartRecordModeWriteOnce));
  EXPECT_EQ("42", Stored("s", "first"));
  // Write-once of a value that is not a 64-bit integer writes "0".
  vitrel::Variants notANumber;
  Item(notANumber, "zero", "x");
  records.save1Level("s", notANumber, kSmartRecordModeWriteOnce);
  EXPECT_EQ("0", Stored("s", "zero"));

  vitrel::Variants overwrite;
  Item(overwrite, "name", "b");
  records.save1Level("s", overwrite, kSmartRecordModeOverwrite);
  EXPECT_EQ("b", Stored("s", "name"));
  // Other modes and other value counts write nothing.
  vitrel::Variants other;
  Item(other, "mode9", "x");
  EXPECT_FALSE(records.save1Level("s", other, 9));
  vitrel::Variants single;
  vitrel::Value lone;
  lone.SetString("alone");
  single.Add(lone);
  EXPECT_FALSE(records.save1Level("s", single, kSmartRecordModeOverwrite));
  EXPECT_FALSE(records.save2Level("s", "t", single, kSmartRecordModeOverwrite));
  EXPECT_FALSE(records.save2Level("", "t", overwrite, kSmartRecordModeOverwrite));
  EXPECT_FALSE(records.save2Level("s", "", overwrite, kSmartRecordModeOverwrite));
  EXPECT_EQ("<none>", Stored("s", "mode9"));
  EXPECT_EQ("<none>", Stored("s", "alone"));
  EXPECT_EQ("<none>", Stored("s", "t"));

  // Without a store nothing is written.
  SmartKvRecords none(nullptr, clock);
  EXPECT_FALSE(none.save2Level("s", "t", overwrite, kSmartRecordModeOverwrite));
}

TEST_F(SmartKvRecordsTest, CloseButtonRecordsExpireAfterThreeDaysOnce) {
  {
    SmartKvRecords writer(&store, clock);
    SaveClosed(writer, "fresh", "A", "f,1", 1000000);
    SaveClosed(writer, "stale", "A", "f,2", 999999);
  }
  // An index entry whose section has no timestamp stays.
  store.addConfigDataWithTable(kSmartRecordStoreKind, kSmartClickStoreName, kSmartCloseButtonSection, "bare",
                               "nowhere");
  now = 1000000 + kSmartCloseButtonLifeSeconds;
  SmartKvRecords records(&store, clock);
  records.purgeExpiredOnce();
  EXPECT_TRUE(records.purged());
  EXPECT_NE("<none>", Stored(kSmartCloseButtonSection, "fresh"));
  EXPECT_EQ("<none>", Stored(kSmartCloseButtonSection, "stale"));
  EXPECT_TRUE(Keys("smart_closebutton_2").empty());
  EXPECT_EQ("nowhere", Stored(kSmartCloseButtonSection, "bare"));
  // Once per life: a later purge leaves the now expired record.
  now += 10;
  records.purgeExpiredOnce();
  EXPECT_NE("<none>", Stored(kSmartCloseButtonSection, "fresh"));
}

TEST_F(SmartKvRecordsTest, ClosedCardsComeBackOnlyForTheirOwnSceneKey) {
  // The controller purges on the wall clock: the records are fresh.
  now = GetCurrentTimeSec();
  SmartKvRecords writer(&store, clock);
  SaveClosed(writer, "f", "A", "f,1", now);
  SaveClosed(writer, "g", "B", "g,1", now);
  // A record key that is not JSON is skipped.
  store.addConfigDataWithTable(kSmartRecordStoreKind, kSmartClickStoreName, "smart_closebutton_1", "not json", "v");

  controllertest::FakeControllerHost host;
  host.store = &store;
  host.makeScenes = false;
  std::unique_ptr<CZvSmartMapController> controller = controllertest::SetUpController(host);
  SceneConfig a = controllertest::Named("A");
  a.guid = SmartMapHelper::NextSceneGuid();
  SmartSceneNode* sceneA = controller->createKMLSceneNode(a);
  SceneConfig c = controllertest::Named("C");
  c.guid = SmartMapHelper::NextSceneGuid();
  SmartSceneNode* sceneC = controller->createKMLSceneNode(c);
  ASSERT_NE(nullptr, sceneA);
  ASSERT_NE(nullptr, sceneC);
  EXPECT_EQ((std::map<std::string, std::string>{{"f,1", "card-f,1"}}), sceneA->closedCards());
  EXPECT_TRUE(sceneC->closedCards().empty());

  // The controller saves through the same records.
  vitrel::Variants item;
  Item(item, "k", "v");
  EXPECT_TRUE(controller->save2LevelKvDBRecord(kSmartRecordClickSection, "code", item, kSmartRecordModeOverwrite));
  EXPECT_EQ("smart_recordClick_1", Stored(kSmartRecordClickSection, "code"));
  host.thread = controllertest::kLogic + 1;
  EXPECT_FALSE(controller->save2LevelKvDBRecord(kSmartRecordClickSection, "other", item, kSmartRecordModeOverwrite));
}

}  // namespace
}  // namespace smartmap
