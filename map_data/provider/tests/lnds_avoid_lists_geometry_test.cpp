// BMD-id avoid lists read from a real "data_tile_index_v4.kpz" through the
// lane-level manager, and the ribbon geometry it forwards: centre lines
// matched by arc length, ribbon borders in Web Mercator metres.
#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_lanes.h"
#include "devkit/fixture/lnds_bit_writer.h"
#include "map_data/provider/lnds_bmd_id_accessor.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/lnds_ribbon_geometry.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"
#include "tools/adcode_fixture/content_index_writer.h"

namespace {

using veld::lnds::LndsPoint3d;
using veld::lnds::TileAvoidIdList;
using veld::lnds::fixture::FixtureBmdIdBlob;

adcode_fixture::BmdIdRow Row(int32_t region, int32_t type,
                             const std::vector<veld::lnds::fixture::FixtureBmdIdEntry>& e) {
  adcode_fixture::BmdIdRow row;
  row.updateRegionId = region;
  row.adcode = 110000;
  row.type = type;
  row.bmdTileList = FixtureBmdIdBlob(e);
  return row;
}

TEST(LndsBmdIdAccessorTest, RowsOfBothTypesMergePerKeyAndBadRowsAreSkipped) {
  qtk_test::HostLogCapture log;
  qtk_test::TempDir dir;
  std::vector<adcode_fixture::BmdIdRow> rows = {
      Row(7, 1, {{100, {1, 2}}, {200, {3}}}),
      Row(7, 2, {{100, {9}}}),
      Row(7, 3, {{300, {5, 6}}}),
      Row(8, 1, {{100, {42}}}),
  };
  adcode_fixture::BmdIdRow bad;
  bad.updateRegionId = 7;
  bad.type = 1;
  // A million entries announced in a few bytes: no room for them.
  veld::lnds::fixture::BitWriter writer;
  writer.var(1000000);
  bad.bmdTileList = writer.blob();
  rows.push_back(bad);
  ASSERT_TRUE(adcode_fixture::writeLaneDataTileIndex(dir / "data_tile_index_v4.kpz", {}, rows));

  veld::lnds::LndsBmdIdAccessor accessor;
  const std::string slashed = dir.path() + "/";
  accessor.setShareDBPath(slashed.c_str());
  EXPECT_EQ(accessor.path(), slashed + "data_tile_index_v4.kpz");
  accessor.setShareDBPath(nullptr);
  EXPECT_EQ(accessor.path(), slashed + "data_tile_index_v4.kpz");

  std::map<uint32_t, TileAvoidIdList> avoid;
  avoid[100].firstIds = {77};  // the caller's earlier ids stay
  ASSERT_TRUE(accessor.query(7, avoid));
  EXPECT_EQ(avoid[100].firstIds, (std::vector<uint64_t>{77, 1, 2}));
  EXPECT_EQ(avoid[100].secondIds, (std::vector<uint64_t>{9}));
  EXPECT_EQ(avoid[200].firstIds, (std::vector<uint64_t>{3}));
  // A row of another type stores its key with nothing, logging per id.
  ASSERT_EQ(avoid.count(300), 1u);
  EXPECT_TRUE(avoid[300].firstIds.empty());
  EXPECT_TRUE(avoid[300].secondIds.empty());
  size_t typeErrors = 0;
  for (const qtk_test::LogLine& line : log.lines()) typeErrors += line.text == "parse bmdid tile type error";
  EXPECT_EQ(typeErrors, 2u);
  EXPECT_TRUE(log.has("parse bmdid tile failed! ur:7"));

  std::map<uint32_t, TileAvoidIdList> none;
  EXPECT_FALSE(accessor.query(9, none));
  veld::lnds::LndsBmdIdAccessor missing;
  missing.setShareDBPath((dir / "nowhere").c_str());
  EXPECT_FALSE(missing.query(7, none));
}

TEST(LndsBmdIdAccessorTest, TheManagerReadsTheIndexInItsLaneDataDirectory) {
  qtk_test::TempDir dir;
  online_test::OnlineTestProvider provider(dir, veld::DATA_SOURCE_LNDS);
  veld::lnds::LndsDataManagerImpl manager;
  manager.setDataProvider(&provider);
  const std::string path = manager.getBmdIdAccessor()->path();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(adcode_fixture::writeLaneDataTileIndex(path, {}, {Row(3, 2, {{11, {5}}})}));
  std::map<uint32_t, TileAvoidIdList> avoid;
  ASSERT_TRUE(manager.getAvoidIdLists(3, avoid));
  EXPECT_EQ(avoid[11].secondIds, (std::vector<uint64_t>{5}));
}

void ExpectPoint(const LndsPoint3d& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST(LndsRibbonGeometryTest, TheCentreLineMatchesBothLinesByArcLength) {
  std::vector<LndsPoint3d> out;
  ASSERT_TRUE(veld::lnds::LndsCentreLine({{0, 0, 0}, {10, 0, 0}}, {{0, 2, 0}, {10, 2, 0}}, out));
  ASSERT_EQ(out.size(), 2u);
  ExpectPoint(out[0], 0, 1, 0);
  ExpectPoint(out[1], 10, 1, 0);

  // a has a middle point, b none: the middle pairs with b's halfway point.
  ASSERT_TRUE(veld::lnds::LndsCentreLine({{0, 0, 0}, {5, 0, 4}, {10, 0, 0}}, {{0, 2, 0}, {10, 2, 0}}, out));
  ASSERT_EQ(out.size(), 3u);
  ExpectPoint(out[1], 5, 1, 2);

  // Too few points, or a line of no length (the walk would never end).
  EXPECT_FALSE(veld::lnds::LndsCentreLine({{0, 0, 0}}, {{0, 2, 0}, {10, 2, 0}}, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(veld::lnds::LndsCentreLine({{1, 1, 0}, {1, 1, 0}}, {{0, 2, 0}, {10, 2, 0}}, out));
}

constexpr double kRadius = 6378137.0;
double MercatorY(double lat) { return log(tan((lat * M_PI / 180 + M_PI / 2) / 2)) * kRadius; }
double MercatorX(double lon) { return lon * M_PI / 180 * kRadius; }

TEST(LndsRibbonGeometryTest, ARibbonLiesHalfItsWidthEachSideLeftOfTheDirection) {
  const LndsPoint3d line[] = {{116.0, 39.9, 7}, {116.001, 39.9, 7}, {116.002, 39.9, 7}};
  std::vector<LndsPoint3d> left;
  std::vector<LndsPoint3d> right;
  ASSERT_TRUE(veld::lnds::LndsRibbonEdges(line, 3, 2.0f, &left, &right));
  ASSERT_EQ(left.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    // Eastward: left is north, right south, 1 m each in Mercator metres.
    EXPECT_NEAR(MercatorY(left[k].y) - MercatorY(39.9), 1.0, 1e-3) << k;
    EXPECT_NEAR(MercatorY(39.9) - MercatorY(right[k].y), 1.0, 1e-3) << k;
    EXPECT_NEAR(MercatorX(left[k].x), MercatorX(line[k].x), 1e-3) << k;
    EXPECT_EQ(left[k].z, 7);
  }

  // A 90-degree corner (east, then north): the corner's miter is w/2 * sqrt 2.
  const LndsPoint3d corner[] = {{0, 0, 0}, {0.001, 0, 0}, {0.001, 0.001, 0}};
  ASSERT_TRUE(veld::lnds::LndsRibbonEdges(corner, 3, 2.0f, &left, &right));
  const double dx = MercatorX(left[1].x) - MercatorX(0.001);
  const double dy = MercatorY(left[1].y) - MercatorY(0);
  EXPECT_NEAR(sqrt(dx * dx + dy * dy), sqrt(2.0), 1e-3);

  // Points that all coincide, too few, or no output.
  const LndsPoint3d same[] = {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}};
  EXPECT_FALSE(veld::lnds::LndsRibbonEdges(same, 3, 2.0f, &left, &right));
  EXPECT_FALSE(veld::lnds::LndsRibbonEdges(line, 1, 2.0f, &left, &right));
  EXPECT_FALSE(veld::lnds::LndsRibbonEdges(line, 3, 2.0f, nullptr, &right));
}

}  // namespace
