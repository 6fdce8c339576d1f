/*
 * Checks the memory statistics of lane elements, first by adding records by hand and then through
 * a real geometry build. A logger installed in the process-wide host hooks turns each printed
 * statistic into a string, so the tests compare both the stored records and the text. The fixture
 * puts the earlier hooks back after each test. The build test passes the statistics object to the
 * builder and looks for the one area that the build submits.
 */
#include "map_lane/render/lane_element_memory.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "map_lane/render/areas/lane_road_area_creator.h"
#include "map_lane/render/tests/lane_area_fixture.h"
#include "qtk/host_hooks.h"

namespace lane {
namespace {

class LineLogger : public qtk::IHostLogger {
 public:
  // Formats the printf-style arguments into a fixed buffer. vsnprintf cuts a longer text at 511
  // characters and still ends it, so an expected line must fit in that length.
  void Log(uint32_t, int, uint32_t, const char*, const char* tag, const char*, int, const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    lines.push_back(std::string(tag) + "|" + line);
  }
  std::vector<std::string> lines;
};

class LaneElementMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The earlier hooks are read before the new ones go in. TearDown must restore them, because
    // hooks_ and logger_ die with the fixture while the installed pointer would live on.
    previous_ = qtk::HostHooks::Installed();
    hooks_.SetLogger(&logger_);
    qtk::HostHooks::Install(&hooks_);
  }
  void TearDown() override { qtk::HostHooks::Install(previous_); }
  LineLogger logger_;
  qtk::HostHooks hooks_;
  qtk::HostHooks* previous_ = nullptr;
};

TEST_F(LaneElementMemoryTest, RecordsAddUpPerKeyAndPrintInKeyOrder) {
  LRHDCreateElementMemory memory;
  memory.AddElement(71017, 1, 4, 100, 1, 24);
  memory.AddElement(71012, 33, 8, 200, 1, 48);
  memory.AddElement(71017, 1, 6, 300, 1, 36);
  ASSERT_EQ(memory.Records().size(), 2u);
  EXPECT_EQ(memory.LastMainKey(), 71017u);
  // The last element is kept as it was added, 300 bytes, apart from the 400 bytes summed under its
  // key.
  EXPECT_EQ(memory.Last().vertexBytes, 300u);
  memory.printSingleTileInfo(3, 4, "lane", 1);
  ASSERT_EQ(logger_.lines.size(), 3u);
  EXPECT_EQ(logger_.lines[0], "MemoryInfo|lane:71012,33 curVDataSize:200, pointCount:8, faceCount:1");
  EXPECT_EQ(logger_.lines[1], "MemoryInfo|lane:71017,1 curVDataSize:400, pointCount:10, faceCount:2");
  // The sum takes both byte counts: 100 + 200 + 300 vertex bytes and 24 + 48 + 36 second bytes
  // make 708, and 708 / 1048576 prints as 0.000675.
  EXPECT_EQ(logger_.lines[2].rfind("MemoryInfo|MemoryInfo_Sum:3_4,nGridSize:1,sum:0.000675", 0), 0u);
  EXPECT_NE(logger_.lines[2].find("MB\xEF\xBC\x8CpointCount:18, faceCount:3 "), std::string::npos);
}

TEST_F(LaneElementMemoryTest, TheFirstThresholdBelowTheTotalWarns) {
  struct Case {
    uint64_t megabytes;
    const char* warning;
  };
  const Case cases[] = {{3, "2.0"}, {6, "5.0"}, {1, nullptr}};
  for (const Case& c : cases) {
    logger_.lines.clear();
    LRHDCreateElementMemory memory;
    // The list runs from high to low because the first threshold passed wins: 6 MB exceeds both
    // and reports only 5.0, 3 MB reports 2.0, and 1 MB reports nothing.
    memory.SetThresholds({{5.0f, "5.0"}, {2.0f, "2.0"}});
    memory.AddElement(71012, 1, 3, c.megabytes * 1048576u, 1, 0);
    memory.printSingleTileInfo(0, 0, "lane", 1);
    std::vector<std::string> warnings;
    for (const std::string& line : logger_.lines) {
      if (line.rfind("TileWarning|", 0) == 0) warnings.push_back(line);
    }
    if (c.warning == nullptr) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.megabytes;
      EXPECT_EQ(warnings[0].rfind(std::string("TileWarning|") + c.warning + " MemoryInfo_Sum:0_0", 0), 0u);
    }
  }
}

TEST_F(LaneElementMemoryTest, DisabledStatisticsKeepOnlyTheLastKeys) {
  LRHDCreateElementMemory memory;
  memory.SetEnabled(false);
  memory.AddElement(71014, 2, 3, 10, 1, 0);
  EXPECT_EQ(memory.LastSubKey(), 2u);
  EXPECT_TRUE(memory.Records().empty());
  memory.printSingleTileInfo(0, 0, "lane", 1);
  EXPECT_TRUE(logger_.lines.empty());
}

class LaneElementMemoryBuildTest : public builder_test::AreaFixture {};

TEST_F(LaneElementMemoryBuildTest, EverySubmissionOfABuildIsCounted) {
  LRHDCreateElementMemory memory;
  resource_ = MakeResource(kLaneRenderModeFull);
  builder_test::AreaStore store;
  store.Add(1, 71014, 149, 0, builder_test::Rectangle(0, 0, 4, 4));
  veld::lnds::LndsTile tile;
  tile.laneGroups.emplace_back();
  LaneCreatorTable table{};
  table[static_cast<size_t>(LaneCreatorKind::kLaneSurface)] = [&](LRHDCreator& b, veld::lnds::LndsTile&) {
    LRHDRoadAreaCreator(b).CreateRoadAreas(&store.tile, 0);
  };
  LRHDCreator builder(nullptr, false, &memory);
  builder.SetCreatorTable(&table);
  ASSERT_TRUE(builder.Create(&tile, resource_, Bounds(), kLaneRenderModeFull));
  ASSERT_EQ(memory.Records().size(), 1u);
  const LaneElementMemoryRecord& r = memory.Records().begin()->second;
  // The map key packs the main key into the upper 32 bits and the sub key into the lower 32.
  EXPECT_EQ(memory.Records().begin()->first, (uint64_t{71014} << 32) | 149u);
  EXPECT_EQ(r.pointCount, 4u);
  EXPECT_EQ(r.vertexBytes, 4u * (kLanePositionBytes + kLaneTextureBytes));  // a plain append
  EXPECT_EQ(r.secondBytes, 6u * kLaneIndexBytes);
  // The rectangle's six indexes describe two triangles, yet the count is 1 for the single
  // submission.
  EXPECT_EQ(r.faceCount, 1u);
}

}  // namespace
}  // namespace lane
