/*
 * Reads JSON texts into typed records with readParamRecord and checks which fields change and
 * which keep their defaults. The cases cover missing keys, wrong kinds, broken texts, nested
 * arrays and fields that records share through their head records. Other code relies on these
 * defaults when a request text is empty or incomplete.
 */
#include "map_data/online/request_records.h"

#include <gtest/gtest.h>

namespace fsdata {
namespace {

TEST(RequestRecords, TileRecordKeepsDefaultsOfAbsentKeys) {
  BmdTileParamRecord record;
  // The key "unknown" matches no field and is skipped without disturbing the others.
  // overseaMapSwitch starts at 1, so its absence differs from an explicit 0.
  readParamRecord(R"({"tileId":5,"tileType":3,"version":7,"unknown":1})", &record);
  EXPECT_EQ(5u, record.tileId.get());
  EXPECT_EQ(3, record.tileType.get());
  EXPECT_EQ(7u, record.version.get());
  EXPECT_EQ(1, record.overseaMapSwitch.get());
  EXPECT_EQ(0, record.dataType.get());
  EXPECT_TRUE(record.md5->empty());

  // A value of the wrong kind keeps the default; ids beyond a double's
  // precision stay exact.
  BmdTileParamRecord other;
  // The id is 2 to the power of 53 plus 1; passing through a double would turn it into
  // 9007199254740992. The text "7" is not converted to a number, and the failed field does not
  // stop overseaMapSwitch from being read.
  readParamRecord(R"({"tileId":9007199254740993,"version":"7","overseaMapSwitch":0})", &other);
  EXPECT_EQ(9007199254740993u, other.tileId.get());
  EXPECT_EQ(0u, other.version.get());
  EXPECT_EQ(0, other.overseaMapSwitch.get());
}

TEST(RequestRecords, EmptyOrInvalidTextLeavesDefaults) {
  // Three of the texts are valid JSON but not objects, and they must count as no input just like
  // broken ones. Two defaults are 1, so a record merely zeroed would fail.
  for (const char* text : {"", "{", "[1,2]", "null", "\"text\""}) {
    PocrParamRecord record;
    readParamRecord(text, &record);
    EXPECT_EQ(1, record.extend_range_info.get()) << text;
    EXPECT_EQ(1, record.strategy.get()) << text;
    EXPECT_EQ(0, record.alternative_route.get()) << text;
  }
  readParamRecord("{}", nullptr);  // no record: nothing happens
}

TEST(RequestRecords, NestedArrays) {
  CustomLayerTileParamRecord record;
  readParamRecord(R"({"tileVerList":[{"geoVersion":1,"girdVersion":2},{"gridVersion":3}],)"
                  R"("tileIdList":[10,20]})",
                  &record);
  ASSERT_EQ(2u, record.tileVerList->size());
  EXPECT_EQ(2u, record.tileVerList.items()[0].girdVersion.get());
  // Only the key spelt "girdVersion" is read.
  EXPECT_EQ(0u, record.tileVerList.items()[1].girdVersion.get());
  EXPECT_EQ((std::vector<uint64_t>{10, 20}), record.tileIdList.items());

  // Reading an array stops at its first unreadable element.
  LaneTileParamRecord lane;
  // The list takes its full size of 3 before the elements are read. Reading ends at "x", so the
  // third place holds 0 and not the 3 from the text. The other list is still read in full.
  readParamRecord(R"({"tile_id_list":[1,"x",3],"tile_id_versions":["a","b"]})", &lane);
  ASSERT_EQ(3u, lane.tile_id_list->size());
  EXPECT_EQ(1u, lane.tile_id_list.items()[0]);
  EXPECT_EQ(0u, lane.tile_id_list.items()[2]);
  EXPECT_EQ(2u, lane.tile_id_versions->size());
}

// The fields a record takes from its head records read like its own.
TEST(RequestRecords, HeadFieldsReadWithTheRecordsOwn) {
  // One text serves both layer records. Each picks the keys it knows, so the numbers differ from
  // each other to reveal a value that lands in the wrong field.
  const char* text = R"({"reqType":4,"dataType":9,"layerid":11,"sublayerid":12,"devicegrade":"high",)"
                     R"("theme":"night","version":21,"subversion":22,"level":23,"sequence":24,"tileIdList":[5]})";
  CustomLayerIndexParamRecord index;
  readParamRecord(text, &index);
  EXPECT_EQ(4, index.reqType.get());
  EXPECT_EQ(9, index.dataType.get());
  EXPECT_EQ(11u, index.layerid.get());
  EXPECT_EQ(12u, index.sublayerid.get());
  EXPECT_EQ("high", index.devicegrade.get());
  EXPECT_EQ("night", index.theme.get());
  EXPECT_EQ(21u, index.version.get());
  EXPECT_EQ(22u, index.subversion.get());
  EXPECT_EQ(23u, index.level.get());
  EXPECT_EQ(24u, index.sequence.get());

  CustomLayerTileParamRecord tile;
  readParamRecord(text, &tile);
  EXPECT_EQ(9, tile.dataType.get());
  EXPECT_EQ(12u, tile.sublayerid.get());
  EXPECT_EQ("night", tile.theme.get());
  EXPECT_EQ((std::vector<uint64_t>{5}), tile.tileIdList.items());

  // Records of other types keep their tables apart.
  MapConfigParamRecord config;
  readParamRecord(R"({"reqType":2,"dataType":3,"lang":"en","layerid":7})", &config);
  EXPECT_EQ(2, config.reqType.get());
  EXPECT_EQ(3, config.dataType.get());
  EXPECT_EQ("en", config.lang.get());
  BmdTileParamRecord bmd;
  // A negative id has to survive, so taskId is read as a signed number.
  readParamRecord(R"({"reqType":6,"taskId":-8})", &bmd);
  EXPECT_EQ(6, bmd.reqType.get());
  EXPECT_EQ(-8, bmd.taskId.get());
  EXPECT_EQ(1, bmd.overseaMapSwitch.get());
}

}  // namespace
}  // namespace fsdata
