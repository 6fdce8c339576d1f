#include "map_base/roads/road/road_line_expand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/geometry/batch/line3d_batch_layout_node.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/roads/road/bmd_line_expand.h"
#include "map_base/roads/road/road_bmd_observer.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/road/road_visibility.h"
#include "map_base/roads/road/tests/road_line_support.h"
#include "map_base/roads/road/traffic_layer_levels.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {
namespace {

using testing_support::FixedStyles;
using testing_support::kLevel16Key;
using testing_support::Pt;
using testing_support::StoreTarget;
using testing_support::TargetStore;

struct Stretch {
  uint32_t start;
  uint32_t end;
  int32_t zLevel;
  bool operator==(const Stretch& o) const { return start == o.start && end == o.end && zLevel == o.zLevel; }
};

// The base expander with every road taken: records the polyline of each
// road and the stretches it reports.
class RecordingExpand : public CZvBmdLineExpand {
 public:
  RecordingExpand() : CZvBmdLineExpand(nullptr) {}
  void BeginBuilder(int) override { NewBuilder(true); }
  bool BeginRoad(const BmdRoadRecord& road, int) override {
    ResetRoad(&road);
    return true;
  }
  void AddStretch(uint32_t start, uint32_t end, int32_t zLevel) override { stretches.push_back({start, end, zLevel}); }
  void EndRoad(int) override {
    std::vector<std::pair<int32_t, int32_t>> line;
    for (uint32_t i = 0; i < Builder()->PointCount(); ++i) {
      const vitrel::Vector3f p = Builder()->Point(i);
      line.emplace_back(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
    }
    roads.push_back(line);
  }
  std::vector<Stretch> stretches;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> roads;
};

using Line = std::vector<std::pair<int32_t, int32_t>>;

class RoadObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
  }
  void TearDown() override { framework_.Uninit(); }

  // Runs one road through a new observer.
  RecordingExpand* Run(const std::vector<bmd::Coord>& points, bool keep, uint32_t featureCode = 0x20100000) {
    auto expander = std::make_unique<RecordingExpand>();
    RecordingExpand* raw = expander.get();
    observer_ = std::make_unique<CZvRoadBmdObserver>(&framework_, std::move(expander), nullptr, kLevel16Key, keep);
    observer_->OnChapterBegin(0, nullptr, 0);
    bmd::StyleRecord style;
    style.word0 = featureCode;
    style.level = 12;
    observer_->OnStyleBegin(0, style);
    bmd::Feature feature;
    taken_ = observer_->OnFeatureBegin(0, feature);
    if (taken_) observer_->OnFeaturePoints(0, points.data(), points.size());
    return raw;
  }

  vitrel::Framework framework_;
  std::unique_ptr<CZvRoadBmdObserver> observer_;
  bool taken_ = false;
};

TEST_F(RoadObserverTest, PolylinesDropCollinearAndRepeatedPoints) {
  struct Case {
    std::vector<bmd::Coord> points;
    bool keep;
    Line expected;
  };
  const Case cases[] = {
      {{Pt(0, 0), Pt(10, 0), Pt(20, 0)}, false, {{0, 0}, {20, 0}}},
      {{Pt(0, 0), Pt(10, 0), Pt(20, 0)}, true, {{0, 0}, {10, 0}, {20, 0}}},
      // A turn back keeps its middle point.
      {{Pt(0, 0), Pt(10, 0), Pt(0, 0)}, false, {{0, 0}, {10, 0}, {0, 0}}},
      {{Pt(0, 0), Pt(10, 0), Pt(10, 10)}, false, {{0, 0}, {10, 0}, {10, 10}}},
      // Delta points: the second repeats the first and is ignored.
      {{Pt(5, 5), Pt(0, 0, kNoZLevel, true), Pt(10, 0, kNoZLevel, true)}, false, {{5, 5}, {15, 5}}},
      // A point at extent - 1 belongs to the far edge.
      {{Pt(0, 0), Pt(4095, 7)}, false, {{0, 0}, {4096, 7}}},
  };
  for (const Case& c : cases) {
    RecordingExpand* expander = Run(c.points, c.keep);
    ASSERT_EQ(expander->roads.size(), 1u);
    EXPECT_EQ(expander->roads[0], c.expected) << c.points.size() << " keep " << c.keep;
  }
  // A single point makes no road at all.
  RecordingExpand* single = Run({Pt(1, 1)}, false);
  EXPECT_TRUE(single->roads.empty());
}

TEST_F(RoadObserverTest, ZLevelRunsBecomeStretches) {
  struct Case {
    std::vector<int32_t> zLevels;
    std::vector<Stretch> expected;
  };
  const Case cases[] = {
      {{5, 5, 5, 7, 7}, {{0, 3, 5}}},
      {{5, 5, 7, kNoZLevel, kNoZLevel}, {{0, 2, 5}, {2, 4, 7}}},
      // Ground and underground levels record nothing.
      {{0, 0, 3, 3, kNoZLevel}, {{2, 4, 3}}},
      {{kNoZLevel, 4, 4, kNoZLevel, kNoZLevel}, {{1, 4, 4}}},
  };
  for (const Case& c : cases) {
    std::vector<bmd::Coord> points;
    for (size_t i = 0; i < c.zLevels.size(); ++i) {
      points.push_back(Pt(static_cast<int32_t>(i) * 10, static_cast<int32_t>(i % 2) * 10, c.zLevels[i]));
    }
    RecordingExpand* expander = Run(points, false);
    EXPECT_EQ(expander->stretches, c.expected) << c.zLevels[0] << c.zLevels[2];
  }
}

TEST_F(RoadObserverTest, QuadraticCurveIsACubicWithEqualInnerPoints) {
  RecordingExpand* expander = Run({Pt(0, 0), Pt(100, 100, kNoZLevel, false, true), Pt(200, 0)}, true);
  ASSERT_EQ(expander->roads.size(), 1u);
  const Line& line = expander->roads[0];
  ASSERT_GE(line.size(), 3u);
  EXPECT_EQ(line.front(), std::make_pair(0, 0));
  EXPECT_EQ(line.back(), std::make_pair(200, 0));
  // At t = 0.5 the cubic (A, B, B, C) is (A + 6B + C) / 8.
  EXPECT_EQ(line[line.size() / 2], std::make_pair(100, 75));
}

TEST_F(RoadObserverTest, PairE1RoadsNeedTheirSwitch) {
  // Kind 2, class 'E', number 010000: pair (1, E).
  const uint32_t e1 = (2u << 28) | (uint32_t{'E'} << 20) | 10000u;
  Run({Pt(0, 0), Pt(10, 0)}, false, e1);
  EXPECT_FALSE(taken_);
  framework_.GetStateMachine()->SetBool(kBoolShowHiddenPairRoads, true);
  RecordingExpand* shown = Run({Pt(0, 0), Pt(10, 0)}, false, e1);
  EXPECT_TRUE(taken_);
  EXPECT_EQ(shown->roads.size(), 1u);
}

TEST_F(RoadObserverTest, FailureNeedsBothChapterKinds) {
  Run({}, false);
  observer_->OnError(0, kReaderErrorCode);
  EXPECT_FALSE(observer_->IsFailed());
  observer_->OnError(1, kReaderErrorCode);
  EXPECT_TRUE(observer_->IsFailed());
  observer_->OnChapterBegin(1, nullptr, 0);
  EXPECT_FALSE(observer_->IsFailed());
}

// The fixture city's roads, through the observer, land inside their tile:
// tile-local coordinates run 0..4096 a side whatever the style's level byte
// (10 for the city's roads). The city fills its level-14 tile, so every
// point lies within the tile's span and the main roads, which cross the
// city, reach across most of it.
TEST_F(RoadObserverTest, FixtureCityRoadPointsLieInsideTheirTile) {
  constexpr uint64_t kRoadCitySeed = 7;
  const bmd::FixtureCity city(kRoadCitySeed);
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  bmd::TileData tile;
  ASSERT_TRUE(city.MakeRoadTile(id, &tile));
  auto expander = std::make_unique<RecordingExpand>();
  RecordingExpand* raw = expander.get();
  const uint64_t key = MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row), 2, 0);
  CZvRoadBmdObserver observer(&framework_, std::move(expander), nullptr, key, true);
  observer.OnChapterBegin(0, nullptr, 0);
  for (const auto& group : tile.lines) {
    ASSERT_TRUE(observer.OnStyleBegin(0, group.style));
    for (const bmd::LineData& line : group.features) {
      if (observer.OnFeatureBegin(0, line.f)) observer.OnFeaturePoints(0, line.points.data(), line.points.size());
    }
  }
  ASSERT_FALSE(raw->roads.empty());
  const int32_t span = 1 << (kWorldLevelBits - id.level);
  int32_t reach = 0;
  for (const Line& road : raw->roads) {
    for (const auto& p : road) {
      EXPECT_TRUE(p.first >= 0 && p.first <= span && p.second >= 0 && p.second <= span)
          << "point (" << p.first << ", " << p.second << ") outside 0.." << span;
      reach = std::max({reach, p.first, p.second});
    }
  }
  EXPECT_GT(reach, span / 2);
}

// The road line expander over a store of batches.
class RoadExpandTest : public RoadObserverTest {
 protected:
  void SetUp() override {
    RoadObserverTest::SetUp();
    styles_.Add(kStripStyle, 2, 0);
    styles_.Add(k3DStyle, 10, 0);
  }
  // The expander lets go of the stored batches when it goes: first.
  void TearDown() override {
    observer_.reset();
    RoadObserverTest::TearDown();
  }

  // One road of `points` through a road observer and expander: the tile's
  // road class byte and direction byte as given.
  void Road(const std::vector<bmd::Coord>& points, uint32_t word0, uint32_t tpid, uint8_t roadClass = 1,
            const char* name = "", uint8_t direction = bmd::kRoadBothWays, uint32_t nameId = bmd::kNoNameId) {
    bmd::StyleRecord style;
    style.word0 = word0;
    style.level = 12;
    style.min_level = 10.0f;
    style.max_level = 18.0f;
    observer_->OnStyleBegin(0, style);
    bmd::Feature feature;
    feature.tpid = tpid;
    feature.road_class = roadClass;
    feature.direction = direction;
    feature.level = 15;
    feature.name = name;
    feature.name_id = nameId;
    if (observer_->OnFeatureBegin(0, feature)) observer_->OnFeaturePoints(0, points.data(), points.size());
  }
  // One road of `kind` handed to the expander itself (tile-relative world
  // units), as an expander of roads that carry a kind byte gets it.
  void KindRoad(const std::vector<ExpandPoint>& points, uint32_t word0, uint32_t tpid, uint8_t kind) {
    kindRoad_ = BmdRoadRecord();
    kindRoad_.kind = kind;
    kindRoad_.styleWord0 = word0;
    kindRoad_.tpid = tpid;
    kindRoad_.minLevel = 10.0f;
    kindRoad_.maxLevel = 18.0f;
    kindRoad_.level = 15;
    if (!expander_->BeginRoad(kindRoad_, 0)) return;
    expander_->SetPointTotal(static_cast<uint32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
      expander_->AddPoint(0, i == 0 ? 0 : 1, points[i].x, points[i].y, points[i].z, false, kNoZLevel, false);
    }
    expander_->EndRoad(0);
  }
  void Start(RoadVisibility* visibility = nullptr) {
    auto expander =
        std::make_unique<CZvRoadLineExpand>(&framework_, std::make_unique<StoreTarget>(&store_), visibility, &styles_);
    expander_ = expander.get();
    observer_ = std::make_unique<CZvRoadBmdObserver>(&framework_, std::move(expander), visibility, kLevel16Key, false);
    observer_->OnChapterBegin(0, nullptr, 0);
  }
  LineBatchLayoutNode* Plain(size_t i) { return dynamic_cast<LineBatchLayoutNode*>(store_.plain.at(i).get()); }

  static constexpr uint32_t kStripStyle = 0x20200000;
  static constexpr uint32_t k3DStyle = 0x20300000;
  FixedStyles styles_;
  TargetStore store_;
  CZvRoadLineExpand* expander_ = nullptr;
  BmdRoadRecord kindRoad_;
};

TEST_F(RoadExpandTest, TrafficCoverageSplitsBatchesByKeyBit22) {
  Start();
  // Traffic mapping: one road, tpid 7, over its whole length forward,
  // carrying traffic from level 12 (code = direction | level << 2).
  const uint8_t bands[] = {0, 0, 1, 7, 1, 0, 255, 12 << kTrafficMinLevelShift};
  observer_->OnChapterBytes(kTrafficMappingFlag, bands, sizeof(bands));
  EXPECT_EQ(expander_->TrafficMap().at(7), 12);
  Road({Pt(0, 0), Pt(10, 0)}, kStripStyle, 7);
  Road({Pt(0, 50), Pt(10, 50)}, kStripStyle, 8);
  Road({Pt(0, 90), Pt(10, 90)}, kStripStyle, 8);
  ASSERT_EQ(store_.plain.size(), 2u);
  const uint32_t levels = (18u << 11) | (10u << 16);
  EXPECT_EQ(Plain(0)->BatchKey(), levels | (1u << 22));
  EXPECT_EQ(Plain(1)->BatchKey(), levels);
  EXPECT_EQ(Plain(0)->TrafficFlag(), 1);
  EXPECT_EQ(Plain(1)->Groups().at(0)->RoadLines().size(), 2u);
  // The two roads of one style give their batch one style entry.
  ASSERT_NE(Plain(1)->GetRenderState(), nullptr);
  EXPECT_EQ(Plain(1)->GetRenderState()->GetStyleEntryCount(), 1u);
  // Another flag empties the map.
  observer_->OnChapterBytes(1, nullptr, 0);
  EXPECT_TRUE(expander_->TrafficMap().empty());
}

TEST_F(RoadExpandTest, TrafficLevelComesFromTheLayerMapping) {
  Start();
  // Road 5: two ranges, levels 14 then 11 (the first decides); road 9: one
  // range from level 16, both directions.
  const uint8_t bands[] = {0,
                           0,
                           2,
                           5,
                           2,
                           0,
                           100,
                           14 << kTrafficMinLevelShift,
                           100,
                           255,
                           11 << kTrafficMinLevelShift,
                           9,
                           1,
                           0,
                           255,
                           2 | (16 << kTrafficMinLevelShift)};
  observer_->OnChapterBytes(kTrafficMappingFlag, bands, sizeof(bands));
  EXPECT_EQ(expander_->TrafficMap().size(), 2u);
  EXPECT_EQ(expander_->TrafficMap().at(5), 14);
  EXPECT_EQ(expander_->TrafficMap().at(9), 16);
  Road({Pt(0, 0), Pt(10, 0)}, kStripStyle, 9);
  EXPECT_EQ(expander_->TrafficMinLevel(), 16);
  Road({Pt(0, 50), Pt(10, 50)}, kStripStyle, 3);
  EXPECT_EQ(expander_->TrafficMinLevel(), 0);
  // A chapter cut inside road 9's range keeps road 5.
  observer_->OnChapterBytes(1, nullptr, 0);
  observer_->OnChapterBytes(kTrafficMappingFlag, bands, sizeof(bands) - 2);
  EXPECT_EQ(expander_->TrafficMap().size(), 1u);
  EXPECT_EQ(expander_->TrafficMap().count(5), 1u);
}

TEST_F(RoadExpandTest, ZLevelStretchesGoToTheirList) {
  Start();
  Road({Pt(0, 0, 3), Pt(10, 5, 3), Pt(20, 0, kNoZLevel)}, kStripStyle, 1);
  ASSERT_EQ(store_.zLevels[3].size(), 1u);
  auto* batch = dynamic_cast<LineBatchLayoutNode*>(store_.zLevels[3][0].get());
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->BatchKey() >> 23 & 0xF, 3u);
  EXPECT_NE(batch->BatchKey() & (1u << 27), 0u);
  EXPECT_EQ(batch->BatchKey() & (1u << 22), 0u);
  ASSERT_EQ(batch->Groups().size(), 1u);
  EXPECT_EQ(batch->Groups()[0]->Mode(), kLineGroupModeZLevel);
  EXPECT_EQ(batch->Groups()[0]->RoadLines().at(0)->PointCount(), 3);
  // The whole road still goes to the plain list.
  ASSERT_EQ(store_.plain.size(), 1u);
  EXPECT_EQ(Plain(0)->Groups().at(0)->RoadLines().at(0)->PointCount(), 3);
}

TEST_F(RoadExpandTest, Kind3RoadsJoinA3DBatch) {
  Start();
  KindRoad({{0, 0, 0}, {10, 0, 0}}, k3DStyle, 1, kRoadKind3D);
  KindRoad({{10, 0, 0}, {20, 5, 0}}, k3DStyle, 2, kRoadKind3D);
  ASSERT_EQ(store_.plain.size(), 1u);
  auto* batch = dynamic_cast<Line3DBatchLayoutNode*>(store_.plain[0].get());
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->Pieces().size(), 1u);
  EXPECT_EQ(batch->Pieces()[0]->PointCount(), 3);
  EXPECT_EQ(batch->Pieces()[0]->MinLevelByte(), 10);
  // A kind-3 road of a strip style that is no line category 3 stays plain.
  KindRoad({{0, 40, 0}, {10, 40, 0}}, 0x20900000, 3, kRoadKind3D);
  EXPECT_EQ(store_.plain.size(), 1u) << "no style for the words";
}

// The tile's road class byte is the road's class, not its kind: a road of
// every class, in the strip style whose kind-3 roads would take a 3D batch,
// lands in a plain batch of its own class's style with a strip group whose
// road line is of the plain kind, and the batch goes in as both ways.
TEST_F(RoadExpandTest, EveryRoadClassOfATileTakesAPlainBatch) {
  Start();
  constexpr uint8_t kClasses = 12;
  for (uint8_t roadClass = 0; roadClass < kClasses; ++roadClass) {
    SCOPED_TRACE(static_cast<int>(roadClass));
    const uint32_t word = k3DStyle + roadClass;
    styles_.Add(word, 10, 0);
    Road({Pt(0, roadClass * 20), Pt(50, roadClass * 20)}, word, 100 + roadClass, roadClass);
    ASSERT_EQ(store_.plain.size(), roadClass + 1u);
    LineBatchLayoutNode* batch = Plain(roadClass);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->Mark3D(), 0) << "a plain batch";
    EXPECT_EQ(dynamic_cast<Line3DBatchLayoutNode*>(batch), nullptr);
    EXPECT_EQ(batch->StyleId(), static_cast<int32_t>(word));
    ASSERT_EQ(batch->Groups().size(), 1u);
    EXPECT_EQ(batch->Groups()[0]->Type(), kGroupTypeStrip);
    ASSERT_EQ(batch->Groups()[0]->RoadLines().size(), 1u);
    EXPECT_EQ(batch->Groups()[0]->RoadLines()[0]->Kind(), kRoadKindPlain);
    EXPECT_EQ(store_.directions.back(), bmd::kRoadBothWays);
  }
}

// Roads of one style that run different ways go to batches of their own,
// so that a one-way road never joins a road of another way; roads of the
// same way still join. A direction byte this reader does not know reads as
// both ways.
TEST_F(RoadExpandTest, RoadsOfEachWayTakeBatchesOfTheirOwn) {
  Start();
  Road({Pt(0, 0), Pt(10, 0)}, kStripStyle, 1, 3, "", bmd::kRoadBothWays);
  Road({Pt(10, 0), Pt(20, 0)}, kStripStyle, 2, 3, "", bmd::kRoadForward);
  Road({Pt(20, 0), Pt(30, 5)}, kStripStyle, 3, 3, "", bmd::kRoadForward);
  Road({Pt(30, 5), Pt(40, 5)}, kStripStyle, 4, 3, "", bmd::kRoadBackward);
  Road({Pt(40, 5), Pt(50, 5)}, kStripStyle, 5, 3, "", 9);
  ASSERT_EQ(store_.plain.size(), 3u);
  EXPECT_EQ(store_.directions, (std::vector<uint8_t>{bmd::kRoadBothWays, bmd::kRoadForward, bmd::kRoadBackward}));
  const size_t lines[] = {2, 1, 1};
  const uint16_t points[] = {2, 3, 2};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Plain(i)->Groups().size(), 1u);
    ASSERT_EQ(Plain(i)->Groups()[0]->RoadLines().size(), lines[i]);
    EXPECT_EQ(Plain(i)->Groups()[0]->RoadLines()[0]->PointCount(), points[i]);
  }
  EXPECT_EQ(RoadDirectionOf(bmd::kRoadForward), bmd::kRoadForward);
  EXPECT_EQ(RoadDirectionOf(bmd::kRoadBackward), bmd::kRoadBackward);
  EXPECT_EQ(RoadDirectionOf(3), bmd::kRoadBothWays);
}

TEST_F(RoadExpandTest, NamesAndUnknownStyles) {
  Start();
  Road({Pt(0, 0), Pt(10, 0)}, kStripStyle, 1, 1, "Main Street");
  Road({Pt(0, 30), Pt(10, 30)}, kStripStyle, 1, 1, "");
  EXPECT_EQ(expander_->CollectedNameCount(), 1u);
  Road({Pt(0, 60), Pt(10, 60)}, 0x12345678, 1);
  EXPECT_EQ(store_.plain.size(), 1u);
  // The tile's end hands the names on.
  observer_->FinishTile();
  EXPECT_EQ(expander_->CollectedNameCount(), 0u);
}

TEST_F(RoadObserverTest, BaseBatchesAreFoundByRecordAndLevels) {
  RecordingExpand expander;
  LayoutStyleRecord a;
  LayoutStyleRecord b;
  std::vector<std::unique_ptr<LineBatchLayoutNode>> list;
  BmdRoadRecord road;
  road.minLevel = 10.0f;
  road.maxLevel = 18.0f;
  LineBatchLayoutNode* first = expander.FindOrCreateBatch(3, 4, &a, 7, &list, road);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->StyleRecord(), &a);
  EXPECT_EQ(first->FirstCount(), 3);
  EXPECT_EQ(first->StyleId(), 7);
  EXPECT_EQ(expander.FindOrCreateBatch(3, 4, &a, 7, &list, road), first);
  EXPECT_NE(expander.FindOrCreateBatch(3, 4, &b, 7, &list, road), first);
  road.maxLevel = 17.0f;
  EXPECT_NE(expander.FindOrCreateBatch(3, 4, &a, 7, &list, road), first);
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(RoadExpandTest, HiddenClassesNeedTheBuildAllSwitch) {
  RoadSource source;
  // Class 1 drawn, class 0 (every road here) not.
  source.SetRoadClass(1);
  auto visibility = vitrel::MakeSmart<RoadVisibility>(&source, nullptr);
  Start(visibility.Get());
  Road({Pt(0, 0), Pt(10, 0)}, kStripStyle, 1, 0);
  EXPECT_TRUE(store_.plain.empty());
  framework_.GetStateMachine()->SetBool(kBoolBuildAllRoadClasses, true);
  Road({Pt(0, 0), Pt(10, 0)}, kStripStyle, 1, 0);
  EXPECT_EQ(store_.plain.size(), 1u);
  EXPECT_FALSE(RoadVisibility(nullptr, nullptr).IsHidden(0, false, false, 0));
  observer_.reset();
}

// Without a feature-code classifier a road's class is the class byte of the
// tile's line record: the traffic layers draw the classes in their own order
// (side streets of class 8 before any traffic, the fill of class 1 under its
// traffic), which a tile whose roads all counted as class 0 loses. A byte
// beyond the road classes counts as class 0; a classifier, where one is
// given, decides over the byte.
TEST_F(RoadExpandTest, ARoadsClassIsTheTilesClassByte) {
  RoadSource source;
  for (int32_t c = 0; c < kRoadClassCount; ++c) source.SetRoadClass(static_cast<uint32_t>(c));
  auto visibility = vitrel::MakeSmart<RoadVisibility>(&source, nullptr);
  Start(visibility.Get());
  struct Case {
    uint8_t byte;
    int32_t road_class;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {8, 8}, {11, 11}, {12, 0}, {255, 0}};
  // Each road its own style, so each gets a batch of its own.
  uint32_t word0 = kStripStyle;
  for (const Case& c : cases) {
    styles_.Add(++word0, 2, 0);
    Road({Pt(0, 0), Pt(10, 0)}, word0, 1, c.byte);
  }
  ASSERT_EQ(store_.classes.size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < store_.classes.size(); ++i) {
    EXPECT_EQ(store_.classes[i], cases[i].road_class) << "class byte " << int{cases[i].byte};
  }
  // A classifier decides over the byte.
  const RoadVisibility classified(&source, [](uint32_t, bool, bool) { return 5; });
  EXPECT_EQ(classified.RoadClass(kStripStyle, false, false, 8), 5);
  // A class the scene does not draw is hidden by its byte.
  RoadSource mains;
  mains.SetRoadClass(1);
  const RoadVisibility main_only(&mains, nullptr);
  EXPECT_FALSE(main_only.IsHidden(kStripStyle, false, false, 1));
  EXPECT_TRUE(main_only.IsHidden(kStripStyle, false, false, 8));
  observer_.reset();
}

// A line callback that keeps what it is handed and makes one label a line.
class KeepingLineCallback : public RoadNameLineCallback {
 public:
  void OnRoadNameLines(vitrel::Framework* framework, const RoadNameLines& lines,
                       std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels) override {
    ++calls;
    seenFramework = framework;
    originX = lines.originX;
    originY = lines.originY;
    for (const RoadNameLine& line : lines.lines) {
      names.emplace_back(line.name->Text());
      points.push_back(line.line->PointCount());
      labels->push_back(vitrel::MakeSmart<RoadName>(u"label"));
    }
  }
  int32_t calls = 0;
  vitrel::Framework* seenFramework = nullptr;
  double originX = 0.0;
  double originY = 0.0;
  std::vector<std::u16string> names;
  std::vector<int32_t> points;
};

TEST_F(RoadExpandTest, NamedLinesWaitInTheRoadTileUntilTheGridHandsThemOver) {
  Start();
  vitrel::SmartPtr<RoadGridResource> resource = vitrel::MakeSmart<RoadGridResource>();
  expander_->SetResource(resource.Get());
  expander_->SetGridOrigin(1000.0, 2000.0);
  Road({Pt(0, 0), Pt(10, 0), Pt(20, 5)}, kStripStyle, 1, 1, "Main Street");
  Road({Pt(0, 30), Pt(10, 30)}, kStripStyle, 1, 1, "Side Street");
  Road({Pt(0, 60), Pt(10, 60)}, kStripStyle, 1, 1, "");
  observer_->FinishTile();
  EXPECT_EQ(0u, expander_->CollectedNameCount());
  ASSERT_TRUE(resource->HasRoadNames());

  // Without a line callback the lines are let go and nothing is attached.
  vitrel::SmartPtr<RoadGridResource> orphan = vitrel::MakeSmart<RoadGridResource>();
  orphan->KeepRoadNames(resource->TakeRoadNames());
  HandOverRoadNames(&framework_, orphan.Get());
  EXPECT_FALSE(orphan->HasRoadNames());
  EXPECT_TRUE(orphan->GetRoadNameLabels().empty());

  // Again, with the view's callback: it gets the lines with the tile origin
  // once, and the labels it made stay with the tile.
  expander_->SetResource(resource.Get());
  Road({Pt(0, 0), Pt(10, 0), Pt(20, 5)}, kStripStyle, 1, 1, "Main Street");
  Road({Pt(0, 30), Pt(10, 30)}, kStripStyle, 1, 1, "Side Street");
  observer_->FinishTile();
  vitrel::SmartPtr<KeepingLineCallback> callback = vitrel::MakeSmart<KeepingLineCallback>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(kRoadNameLineCallbackService, callback.Get()));
  HandOverRoadNames(&framework_, resource.Get());
  HandOverRoadNames(&framework_, resource.Get());
  EXPECT_EQ(1, callback->calls);
  EXPECT_EQ(&framework_, callback->seenFramework);
  EXPECT_DOUBLE_EQ(1000.0, callback->originX);
  EXPECT_DOUBLE_EQ(2000.0, callback->originY);
  ASSERT_EQ(2u, callback->names.size());
  EXPECT_EQ(u"Main Street", callback->names[0]);
  EXPECT_EQ(u"Side Street", callback->names[1]);
  EXPECT_EQ(3, callback->points[0]);
  EXPECT_EQ(2u, resource->GetRoadNameLabels().size());
  EXPECT_FALSE(resource->HasRoadNames());
  vitrel::ServiceTable(&framework_).Remove(kRoadNameLineCallbackService);
}

TEST_F(RoadExpandTest, RoadNamesComeFromTheTileNamesInTheDataLanguage) {
  Start();
  store_.language = "en";
  observer_->OnMultiNames(
      {{"zh-Hans", {{3, "\xE4\xB8\xAD\xE5\xB1\xB1\xE8\xB7\xAF"}}}, {"en", {{3, "Zhongshan Road"}, {4, ""}}}});
  EXPECT_EQ(store_.names.size(), 2u);
  vitrel::SmartPtr<RoadGridResource> resource = vitrel::MakeSmart<RoadGridResource>();
  expander_->SetResource(resource.Get());
  // Id 3 has an English name; id 4's is empty and id 9 has none: their own
  // names; no name anywhere: no label.
  Road({Pt(0, 0), Pt(10, 0)}, kStripStyle, 1, 1, "Own name 3", bmd::kRoadBothWays, 3);
  Road({Pt(0, 30), Pt(10, 30)}, kStripStyle, 1, 1, "Own name 4", bmd::kRoadBothWays, 4);
  Road({Pt(0, 60), Pt(10, 60)}, kStripStyle, 1, 1, "Own name 9", bmd::kRoadBothWays, 9);
  Road({Pt(0, 90), Pt(10, 90)}, kStripStyle, 1, 1, "", bmd::kRoadBothWays, 9);
  observer_->FinishTile();
  vitrel::SmartPtr<KeepingLineCallback> callback = vitrel::MakeSmart<KeepingLineCallback>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(kRoadNameLineCallbackService, callback.Get()));
  HandOverRoadNames(&framework_, resource.Get());
  ASSERT_EQ(3u, callback->names.size());
  EXPECT_EQ(u"Zhongshan Road", callback->names[0]);
  EXPECT_EQ(u"Own name 4", callback->names[1]);
  EXPECT_EQ(u"Own name 9", callback->names[2]);
  vitrel::ServiceTable(&framework_).Remove(kRoadNameLineCallbackService);
  // The table is the tile's: the expander lets it go with the tile.
  observer_.reset();
  EXPECT_TRUE(store_.names.empty());
}

}  // namespace
}  // namespace maco
