#include "map_data/online/request_records.h"

#include <gtest/gtest.h>

namespace fsdata {
namespace {

TEST(RequestRecords, TileRecordKeepsDefaultsOfAbsentKeys) {
  BmdTileParamRecord record;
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
  readParamRecord(R"({"tileId":9007199254740993,"version":"7","overseaMapSwitch":0})", &other);
  EXPECT_EQ(9007199254740993u, other.tileId.get());
  EXPECT_EQ(0u, other.version.get());
  EXPECT_EQ(0, other.overseaMapSwitch.get());
}

TEST(RequestRecords, EmptyOrInvalidTextLeavesDefaults) {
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
  readParamRecord(R"({"tile_id_list":[1,"x",3],"tile_id_versions":["a","b"]})", &lane);
  ASSERT_EQ(3u, lane.tile_id_list->size());
  EXPECT_EQ(1u, lane.tile_id_list.items()[0]);
  EXPECT_EQ(0u, lane.tile_id_list.items()[2]);
  EXPECT_EQ(2u, lane.tile_id_versions->size());
}

}  // namespace
}  // namespace fsdata
