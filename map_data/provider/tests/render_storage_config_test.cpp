/*
 * Pins down the storage configuration: one record per folder kind, the mapping from data types to
 * kinds, and the fixed tables that answer for single data types. The golden tables are the
 * reference, and the query tests pick types whose answers agree with or depart from their records.
 * Further tests change the records through the gc ratio and cloud settings, and run the directory
 * removal on real scratch directories. The last test feeds the folder names to SqliteBlobStorage
 * and follows a store through writing, reopening, reading and deletion.
 */
#include "map_data/provider/render_storage_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "map_data/engine/data_registers.h"
#include "map_data/engine/map_data_cloud_config.h"
#include "map_data/engine/tests/data_engine_test_support.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"

namespace {

using data_engine::RenderStorageConfigManager;
using data_engine::RenderStorageKindConfig;

// Flattens a record into one line of the golden table. The field order has to match the column
// legend below, and a new field must be added to both.
std::string Row(uint32_t kind, const RenderStorageKindConfig& r) {
  std::ostringstream out;
  out << kind << "|" << r.name << "|" << r.cacheClass << "|" << r.gcEnabled << "|" << r.cleanEnabled << "|"
      << r.ratioSizeGC << "|" << r.maxFileSizeMB << "|" << r.expireHours << "|" << r.extraValue1 << "|" << r.fileVersion
      << "|" << r.extraValue2 << "|" << r.fileLayout << "|" << r.storeMode << "|" << r.keepTimeMs << "|"
      << r.reserveMinutes << "\n";
  return out.str();
}

// kind|name|cacheClass|gc|clean|ratio|maxMB|expireH|extra1|version|extra2|layout|storeMode|keepMs|reserveMin
constexpr const char* kGoldenRecords =
    "0||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n"
    "1||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n"
    "2|dl_sql_lnds_v1|0|1|1|25|640|144|1|6|100|3|1|86400000|30\n"
    "3|cache_sql_lnds_v1|2|0|1|-1|-1|-1|1|-1|50|0|2|86400000|30\n"
    "4|dl_sql_sdmap_v1|0|1|1|25|640|144|2|6|200|1|0|86400000|30\n"
    "5|dl_sql_custom_v1|0|1|1|25|600|144|2|2|100|3|0|86400000|30\n"
    "6|dl_sql_render_v1|0|1|1|25|240|144|10|2|200|2|0|86400000|30\n"
    "7||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n"
    "8|dl_sql_raster_v1|0|1|1|25|200|144|8|3|50|3|0|604800000|30\n"
    "9|dl_sql_cloudres_v1|1|0|0|-1|40|-1|100|-1|200|2|1|86400000|30\n"
    "10|dl_sql_model_v1|0|1|1|25|640|144|2|-1|100|2|1|604800000|30\n"
    "11||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n"
    "12||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n"
    "13|dl_bin_smartconfig|2|0|1|-1|2|-1|10|-1|50|2|5|86400000|30\n"
    "14|dl_sql_smart|2|0|1|-1|-1|-1|1|-1|50|2|2|86400000|30\n"
    "15||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n"
    "16|cache_sql_smart|2|0|1|-1|-1|144|1|-1|50|0|4|86400000|30\n"
    "17|cache_sql_font|2|0|1|-1|20|144|10|-1|50|2|3|86400000|30\n"
    "18|cache_sql_wia|2|0|0|-1|120|-1|2|-1|50|2|2|86400000|30\n"
    "19|cache_sql_poi|2|0|1|-1|100|144|8|-1|50|2|3|86400000|30\n"
    "20|dl_sql_immersive_v1|2|0|1|-1|26|-1|11|-1|50|2|1|86400000|30\n"
    "21|dl_sql_immersiveL1_v1|0|1|1|25|300|144|30|-1|50|2|1|604800000|30\n"
    "22|dl_sql_immersiveL2_v1|0|1|1|25|600|144|1|-1|50|0|1|604800000|30\n"
    "23|cache_bin_immersivevideo|2|0|1|-1|20|144|10|-1|50|2|5|86400000|30\n"
    "24|cache_sql_config|1|0|0|-1|12|-1|10|-1|50|3|4|86400000|30\n"
    "25|cache_sql_vulkan|2|0|1|-1|3|-1|10|-1|50|0|5|86400000|30\n"
    "26|dl_sql_rescuearea_v1|2|0|1|-1|30|144|1|2|50|2|1|604800000|30\n"
    "27|dl_sql_satellite|0|1|1|25|200|144|1|3|50|2|0|604800000|30\n"
    "28|dl_sql_render_ex|0|1|1|25|10|12|2|1|200|2|0|86400000|30\n"
    "29|dl_sql_ondemand_cloudres|2|1|1|25|20|720|1|-1|50|0|1|2592000000|30\n"
    "30|dl_bin_lndsmodel_v1|0|0|1|25|320|144|4|-1|100|2|5|604800000|30\n"
    "31|dl_bin_panovideo_v1|0|0|1|25|100|144|4|-1|100|2|5|2592000000|30\n"
    "32|dl_sql_panopicture_v1|0|1|1|25|200|144|2|-1|100|2|1|604800000|30\n"
    "33||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n"
    "34||3|0|0|-1|-1|-1|-1|-1|50|4|6|-1|-1\n";

TEST(RenderStorageConfigTest, RecordsOfEveryFolderKindMatchTheGoldenTable) {
  RenderStorageConfigManager manager;
  std::string rows;
  // Kinds without a record of their own, such as 7 or 33, print the default row, so the comparison
  // also notices a record that appears where none is expected.
  for (uint32_t kind = 0; kind <= 34; ++kind) rows += Row(kind, manager.getConfigByKind(kind));
  EXPECT_EQ(rows, kGoldenRecords);
}

// data type -> render folder kind for -5, 0..124 (kind 0 left out).
TEST(RenderStorageConfigTest, FolderKindOfEveryDataTypeMatchesTheGoldenTable) {
  std::map<int32_t, std::string> byKind;
  for (int32_t type = -5; type <= 124; ++type) {
    const int32_t kind = RenderStorageConfigManager::getRenderFolderKind(type);
    // Types without a folder are skipped, but one that wrongly gained a kind would still show up
    // as an extra number in a list. Types are visited in ascending order, which fixes the order
    // within each list.
    if (kind == 0) continue;
    std::string& list = byKind[kind];
    if (!list.empty()) list += " ";
    list += std::to_string(type);
  }
  const std::map<int32_t, std::string> expected = {
      {1, "8 9 10 53 120"},
      {2, "36 37 39"},
      {3, "91"},
      {4, "1 2 4 54 62 63 64 65 66 68 69 70 71 110 111 112 113 115 116 117 118"},
      {5, "57"},
      {6, "58"},
      {8, "73 74 76"},
      {9, "82"},
      {10, "83"},
      {13, "77"},
      {14, "78"},
      {16, "81"},
      {17, "96"},
      {18, "97"},
      {19, "98"},
      {20, "92"},
      {21, "93"},
      {22, "94"},
      {23, "95"},
      {24, "67 79 99 100 101 103 106 109 121"},
      {25, "102"},
      {26, "104 105"},
      {27, "72"},
      {28, "108"},
      {29, "114"},
      {30, "119"},
      {31, "122"},
      {32, "123"},
  };
  EXPECT_EQ(byKind, expected);
  EXPECT_EQ(RenderStorageConfigManager::getStorageKind(57), 5);
}

TEST(RenderStorageConfigTest, DataTypeQueriesFollowTheirRecordsAndFixedTables) {
  RenderStorageConfigManager manager;
  // Out-of-range and source data types get the default record.
  for (int32_t type : {0, 124, -5, 120}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(manager.getConfigForType(type).storeMode, 6);
    EXPECT_EQ(manager.getConfigForType(type).name, "");
  }
  EXPECT_TRUE(RenderStorageConfigManager::isSourceDataType(120));
  EXPECT_TRUE(RenderStorageConfigManager::isSourceDataType(8));
  EXPECT_FALSE(RenderStorageConfigManager::isSourceDataType(1));

  // The loader storage kind is not the render folder kind.
  struct LoaderCase {
    int32_t dataType;
    int32_t loaderKind;
  } loaderCases[] = {{101, 1}, {106, 1}, {109, 1}, {105, 4}, {104, 1}, {36, 1}, {91, 2},
                     {1, 0},   {81, 4},  {96, 3},  {0, 6},   {67, 4},  {93, 1}};
  // The loader kind mostly equals the store mode of the type's record: 36 has kind 2, whose mode
  // is 1. The exceptions are 101, 106 and 109, which answer 1 although kind 24 has mode 4, and
  // 105, which answers 4 although kind 26 has mode 1.
  for (const LoaderCase& c : loaderCases) {
    SCOPED_TRACE(c.dataType);
    EXPECT_EQ(manager.getLoaderStorageKind(c.dataType), c.loaderKind);
    EXPECT_EQ(manager.getFrequencyMode(c.dataType), c.loaderKind);
  }
  EXPECT_EQ(RenderStorageConfigManager::getRenderFolderKind(105), 26);

  EXPECT_TRUE(manager.isExemptFromCacheClear(82));   // kind 9
  EXPECT_TRUE(manager.isExemptFromCacheClear(0));    // default record
  EXPECT_FALSE(manager.isExemptFromCacheClear(36));  // kind 2
  // Minutes become milliseconds without a check for the unset value, so 30 gives 1800000 and the
  // default record's -1 gives -60000. Callers have to expect a negative time.
  EXPECT_EQ(manager.getReserveTimeMs(1), 30 * 60000);
  EXPECT_EQ(manager.getReserveTimeMs(0), -60000);
  // 96 has kind 17 with store mode 3; 97 has kind 18 with store mode 2.
  EXPECT_TRUE(manager.isStoreMode3(96));
  EXPECT_FALSE(manager.isStoreMode3(97));

  struct OwnerCase {
    int32_t dataType;
    int32_t owner;
  } owners[] = {{1, 1}, {66, 1}, {67, 67}, {113, 1}, {114, 114}, {118, 1}, {8, 8}, {53, 8}, {74, 73}, {76, 76}};
  // Ownership does not follow the folder kind: 73, 74 and 76 share kind 8, yet 74 belongs to 73
  // while 76 owns itself. Likewise 67 and 114 own themselves although their neighbours 66 and 113
  // belong to 1.
  for (const OwnerCase& c : owners) EXPECT_EQ(RenderStorageConfigManager::getOwnerDataType(c.dataType), c.owner);

  EXPECT_TRUE(RenderStorageConfigManager::isTextKeyDataType(108));
  EXPECT_FALSE(RenderStorageConfigManager::isTextKeyDataType(107));
  for (int32_t type : {93, 94, 119, 122}) EXPECT_TRUE(RenderStorageConfigManager::isBinSourceDataType(type));
  EXPECT_FALSE(RenderStorageConfigManager::isBinSourceDataType(95));
  // The capacities of 93 and 94 equal extraValue1 of kinds 21 and 22, but 119 and 122 answer 80
  // and 30 where kinds 30 and 31 hold 4, so that column cannot replace this table. A type that is
  // no bin source, such as 1, gets 6.
  EXPECT_EQ(RenderStorageConfigManager::getBinSourceCapacity(93), 30);
  EXPECT_EQ(RenderStorageConfigManager::getBinSourceCapacity(94), 1);
  EXPECT_EQ(RenderStorageConfigManager::getBinSourceCapacity(119), 80);
  EXPECT_EQ(RenderStorageConfigManager::getBinSourceCapacity(122), 30);
  EXPECT_EQ(RenderStorageConfigManager::getBinSourceCapacity(1), 6);

  const int32_t* list = nullptr;
  // The call returns the count and points `list` at the entries. The count is asserted first
  // because the next line reads that many elements.
  ASSERT_EQ(RenderStorageConfigManager::getClearDataTypes(&list, true), 4);
  EXPECT_EQ(std::vector<int32_t>(list, list + 4), (std::vector<int32_t>{1, 72, 76, 73}));
  // Passing false gives a fifth entry, the source type 8, at the end.
  ASSERT_EQ(RenderStorageConfigManager::getClearDataTypes(&list, false), 5);
  EXPECT_EQ(list[4], 8);
  EXPECT_EQ(RenderStorageConfigManager::getClearDataTypes(nullptr, false), 0);

  const std::string* names = nullptr;
  // The two arrays run in parallel: names[i] belongs to list[i]. The names may be left out, but
  // without a place for the types the answer is 0.
  ASSERT_EQ(RenderStorageConfigManager::getLayeredDataTypes(&list, &names), 3);
  EXPECT_EQ(std::vector<int32_t>(list, list + 3), (std::vector<int32_t>{57, 58, 108}));
  EXPECT_EQ(names[0], "bcli");
  EXPECT_EQ(names[1], "render");
  EXPECT_EQ(names[2], "renderex");
  EXPECT_EQ(RenderStorageConfigManager::getLayeredDataTypes(&list, nullptr), 3);
  EXPECT_EQ(RenderStorageConfigManager::getLayeredDataTypes(nullptr, &names), 0);
}

TEST(RenderStorageConfigTest, RatioChangesEveryTableRecordButNotTheDefault) {
  RenderStorageConfigManager manager;
  manager.setRatioSizeGC(40);
  EXPECT_EQ(manager.getRatioSizeGC(1), 40);
  // Even a record that had no ratio, here kind 9, takes the new value.
  EXPECT_EQ(manager.getRatioSizeGC(82), 40);  // was -1
  // Types 0 and 120 have no table record, so they read the default, which the setter leaves alone.
  EXPECT_EQ(manager.getRatioSizeGC(0), -1);
  EXPECT_EQ(manager.getRatioSizeGC(120), -1);
}

// An unknown kind reads as the default record, and reading it adds nothing:
// the table's rows stay the golden ones.
TEST(RenderStorageConfigTest, ReadingAnUnknownKindNeverAddsARecord) {
  RenderStorageConfigManager manager;
  // 7 and 11 are gaps inside the table and 40 lies past its end. 4000000000 exceeds the int32_t
  // range, so narrowing the kind to a signed number would turn it negative.
  for (uint32_t kind : {7u, 11u, 40u, 4000000000u}) {
    SCOPED_TRACE(kind);
    const RenderStorageKindConfig record = manager.getConfigByKind(kind);
    // Both rows are printed with kind 0, so only the records themselves are compared.
    EXPECT_EQ(Row(0, record), Row(0, manager.getConfigByKind(0)));
  }
  manager.setRatioSizeGC(40);  // touches every table record; none was added
  // Had the reads above inserted records, the setter would have reached them and these would be
  // 40.
  EXPECT_EQ(manager.getConfigByKind(7).ratioSizeGC, -1);
  EXPECT_EQ(manager.getConfigByKind(40).ratioSizeGC, -1);
}

TEST(RenderStorageConfigTest, CloudConfigurationOverridesWhatItSets) {
  // Sizes are set in megabytes and read in bytes: 300 * 1048576 is 314572800, and the built-in
  // maximum of 419430400 is 400 MB. For reserves, the first entry of id 2 gives 60 and the later
  // 90 is ignored, while 0 and -2 are both refused for id 4, which keeps its 30 minutes.
  struct Case {
    const char* name;
    const char* json;
    int64_t maxSize;
    float alpha;
    int32_t reserveKind2;
    int32_t reserveKind4;
  } cases[] = {
      {"maximum 300", R"({"gc_storage_max_size":300})", 314572800, 0, 30, 30},
      {"maximum -1 is no maximum", R"({"gc_storage_max_size":-1})", 419430400, 0, 30, 30},
      {"maximum 0 is no maximum", R"({"gc_storage_max_size":0})", 419430400, 0, 30, 30},
      {"weights", R"({"gc_user_alpha":0.5,"gc_file_beta":0})", 419430400, 0.5f, 30, 30},
      {"first reserve of an id wins",
       R"({"gc_reserve_time_list":[{"id":2,"value":60},{"id":2,"value":90},{"id":4,"value":0},{"id":4,"value":-2}]})",
       419430400, 0, 60, 30},
      {"not JSON", "{gc_storage_max_size:300", 419430400, 0, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new manager, since an override would otherwise carry over into the
    // next one.
    RenderStorageConfigManager manager;
    veld::MapDataCloudConfigParam cloud;
    cloud.loadFromText(c.json);
    manager.applyCloudConfig(&cloud);
    EXPECT_EQ(manager.getStorageMaxSize(), c.maxSize);
    EXPECT_FLOAT_EQ(manager.getUserAlpha(), c.alpha);
    EXPECT_FLOAT_EQ(manager.getFileBeta(), 0);
    EXPECT_EQ(manager.getConfigByKind(2).reserveMinutes, c.reserveKind2);
    EXPECT_EQ(manager.getConfigByKind(4).reserveMinutes, c.reserveKind4);
  }
  RenderStorageConfigManager manager;
  // A null configuration is accepted and leaves the defaults in place.
  manager.applyCloudConfig(nullptr);
  EXPECT_EQ(manager.getStorageMaxSize(), 419430400);
}

// Without a cache thread the live directory is still moved aside at once.
TEST(RenderStorageConfigTest, TemporaryDirectoriesAreMovedAsideAndStaleOnesReplaced) {
  data_engine_test::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("cache_sql_lnds_v1")));
  ASSERT_TRUE(data_engine_test::WriteFile(dir.sub("cache_sql_lnds_v1/live.kpz"), "live"));
  // Left by a run that ended before its deletion.
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("dl_sql_smart_temp")));
  ASSERT_TRUE(data_engine_test::WriteFile(dir.sub("dl_sql_smart_temp/stale.kpz"), "stale"));
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("dl_sql_smart")));
  ASSERT_TRUE(data_engine_test::WriteFile(dir.sub("dl_sql_smart/live.kpz"), "live"));
  // Not a temporary kind.
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("dl_sql_sdmap_v1")));

  // A registered cache thread could delete the moved directories before the checks below look at
  // them.
  ASSERT_EQ(data_engine::getDataCacheThread(), nullptr);
  RenderStorageConfigManager manager;
  manager.removeTempFolders(dir.path() + "/");

  EXPECT_FALSE(data_engine_test::IsDirectory(dir.sub("cache_sql_lnds_v1")));
  EXPECT_TRUE(qtk::File(dir.sub("cache_sql_lnds_v1_temp/live.kpz")).Exists());
  EXPECT_FALSE(data_engine_test::IsDirectory(dir.sub("dl_sql_smart")));
  EXPECT_TRUE(qtk::File(dir.sub("dl_sql_smart_temp/live.kpz")).Exists());
  // The stale directory has to go before the move: a rename onto a directory that is not empty
  // fails, and the live one would then stay in place.
  EXPECT_FALSE(qtk::File(dir.sub("dl_sql_smart_temp/stale.kpz")).Exists());
  // This is kind 4, of cache class 0; the directories moved in this test belong to kinds of class
  // 2.
  EXPECT_TRUE(data_engine_test::IsDirectory(dir.sub("dl_sql_sdmap_v1")));
  EXPECT_FALSE(data_engine_test::IsDirectory(dir.sub("dl_sql_sdmap_v1_temp")));

  // The same path without the trailing "/" handles the same directories.
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("cache_sql_wia")));
  manager.removeTempFolders(dir.path());
  EXPECT_TRUE(data_engine_test::IsDirectory(dir.sub("cache_sql_wia_temp")));
  EXPECT_FALSE(data_engine_test::IsDirectory(dir.sub("cache_sql_wia")));
  manager.removeTempFolders("");
}

TEST(RenderStorageConfigTest, RemoveDirAnswersWhetherTheTreeWent) {
  data_engine_test::ScratchDir dir;
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("tree")));
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("tree/inner")));
  ASSERT_TRUE(data_engine_test::WriteFile(dir.sub("tree/inner/a"), "a"));
  EXPECT_TRUE(RenderStorageConfigManager::removeDir(dir.sub("tree")));
  EXPECT_FALSE(data_engine_test::IsDirectory(dir.sub("tree")));
  // A directory that is no longer there counts as not removed, so a repeated call answers false.
  EXPECT_FALSE(RenderStorageConfigManager::removeDir(dir.sub("tree")));

  // A link in a directory's place goes; what it points at stays.
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("target")));
  ASSERT_TRUE(data_engine_test::WriteFile(dir.sub("target/keep"), "k"));
  ASSERT_EQ(symlink(dir.sub("target").c_str(), dir.sub("link").c_str()), 0);
  // The link itself is removed without being followed. Following it would delete files outside the
  // tree that was named.
  EXPECT_TRUE(RenderStorageConfigManager::removeDir(dir.sub("link")));
  EXPECT_TRUE(qtk::File(dir.sub("target/keep")).Exists());
}

}  // namespace

namespace blob_store_folders {

// The application layer's blob stores keep every data type that has a
// store folder in that folder of the data directory (made on first use),
// across a new storage over the same directory; types without a folder and
// names that are not plain names are refused for every type.
TEST(BlobStoreFoldersTest, EveryTypeWithAFolderKeepsItsStoresThere) {
  qtk_test::TempDir dir("blob-store-folders");
  // The storage asks this for a folder by data type; an empty name means that the type has none.
  const auto folders = [](int32_t type) {
    return data_engine::RenderStorageConfigManager::getInstance().getConfigForType(type).name;
  };
  const std::string tiles = dir / "smart_tiles";
  ASSERT_EQ(0, qtk::CreateDirectory(tiles.c_str(), true, false));
  const std::string bytes = "blob";
  // The entry holds a pointer into `bytes` and a length, so `bytes` has to outlive each write that
  // uses the map.
  const std::map<uint64_t, orvo_app::StoreBytes> one = {{3, {bytes.data(), 4}}};
  constexpr int32_t kLaneType = 36;  // folder kind 2, "dl_sql_lnds_v1"
  {
    // The inner scope destroys this storage before the next one opens the same directory, so the
    // later read depends on what reached the disk.
    data_engine::SqliteBlobStorage storage(dir.path(), tiles, folders);
    EXPECT_EQ(dir / "dl_sql_lnds_v1", storage.GetStoreDirectory(kLaneType));
    ASSERT_TRUE(storage.WriteBatch(kLaneType, "lanes.kpz", one));
    EXPECT_TRUE(storage.CommitFile(kLaneType, "lanes.kpz"));
    // The two kept before stay where they were.
    EXPECT_EQ(dir.path(), storage.GetStoreDirectory(orvo_app::kStoreTypePoiLayout));
    EXPECT_EQ(tiles, storage.GetStoreDirectory(orvo_app::kStoreTypeSmartTile));
    // The file name and key are those of the lane store, with other contents, to show later that
    // the data type keeps the two apart.
    ASSERT_TRUE(storage.WriteBatch(orvo_app::kStoreTypePoiLayout, "lanes.kpz", {{3, {"poi", 3}}}));
  }
  EXPECT_EQ(0, access((dir / "dl_sql_lnds_v1/lanes.kpz").c_str(), F_OK));
  data_engine::SqliteBlobStorage again(dir.path(), tiles, folders);
  void* out = nullptr;
  uint32_t size = 0;
  // The blob arrives in a buffer that the caller releases with free(); the string below copies it
  // first.
  ASSERT_TRUE(again.ReadBlob(kLaneType, "lanes.kpz", 3, &out, &size));
  EXPECT_EQ(bytes, std::string(static_cast<char*>(out), size));
  free(out);
  EXPECT_TRUE(again.DeleteFile(kLaneType, "lanes.kpz"));
  EXPECT_NE(0, access((dir / "dl_sql_lnds_v1/lanes.kpz").c_str(), F_OK));
  // A failed read hands over nothing to free, and the store deleted above is not found again.
  EXPECT_FALSE(again.ReadBlob(kLaneType, "lanes.kpz", 3, &out, &size));
  // The POI layouts of the same name are another store.
  ASSERT_TRUE(again.ReadBlob(orvo_app::kStoreTypePoiLayout, "lanes.kpz", 3, &out, &size));
  free(out);

  // No folder (kind 0, 1, 33 or no data type at all): nothing written.
  for (int32_t type : {0, 3, 8, 200, -5}) {
    EXPECT_FALSE(again.WriteBatch(type, "x.kpz", one)) << type;
    EXPECT_EQ("", again.GetStoreDirectory(type)) << type;
  }
  for (int32_t type : {kLaneType, orvo_app::kStoreTypePoiLayout, orvo_app::kStoreTypeSmartTile}) {
    // Names with a separator, the parent directory and the empty name are refused for writing and
    // deleting alike, whichever directory the type uses.
    for (const char* name : {"../blob-store-escape", "a/b", "..", ""}) {
      EXPECT_FALSE(again.WriteBatch(type, name, one)) << type << " " << name;
      EXPECT_FALSE(again.DeleteFile(type, name)) << type << " " << name;
    }
  }
  // The refusal has to come before any file is created, so nothing may appear beside the data
  // directory.
  EXPECT_NE(0, access((dir / "../blob-store-escape").c_str(), F_OK));
}

}  // namespace blob_store_folders
