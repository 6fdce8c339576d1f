#include "labels/collector/label_collector.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "labels/collector/label_collector_ids.h"
#include "labels/collector/poi_show_collection.h"
#include "labels/collector/tests/collector_fakes.h"
#include "map_base/core/keys/data_level.h"

namespace {

using collector_test::FakeLabel;
using collector_test::FakeOwner;
using collector_test::MakeLabel;
using collector_test::Tags;
using veld::CZvLabelCollector;
namespace ids = veld::labelcollect;

constexpr double kWorld = 268435456.0;
// The label data level at the fixtures' zoom 15.
const int32_t kDataLevelAt15 = maco::GetDataLevel(ids::kLabelDataType, 15);

struct CollectCase {
  const char* name;
  // Sets the owner up; may run earlier collections through the collector.
  std::function<void(FakeOwner&, CZvLabelCollector&)> setup;
  std::map<uint64_t, std::string> expected;
};

void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.name; }

class CollectTable : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectTable, CollectsTheExpectedLabels) {
  const CollectCase& c = GetParam();
  FakeOwner owner;
  CZvLabelCollector collector(&owner);
  c.setup(owner, collector);
  veld::BaseLabelHashMap out;
  collector.CollectLabels(out);
  EXPECT_EQ(c.expected, Tags(out)) << c.name;
}

const CollectCase kCollectCases[] = {
    {"two kinds, same key: the greater priority stays",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.Scene(ids::kSceneStandard).AddGrid({MakeLabel("standard", 1, 5)});
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 1, 9)});
     },
     {{1, "poi"}}},
    {"two kinds, same key, equal priorities: the first collected stays",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.Scene(ids::kSceneStandard).AddGrid({MakeLabel("standard", 1, 5)});
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 1, 5)});
       o.Scene(ids::kSceneRoad).AddGrid({MakeLabel("road", 1, 5)});
     },
     {{1, "standard"}}},
    {"a provider label replaces whatever the priorities",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.Scene(ids::kSceneStandard).AddGrid({MakeLabel("standard", 1, 9)});
       o.providers[1].push_back(MakeLabel("provider", 1, 1));
     },
     {{1, "provider"}}},
    {"a provider label does not replace a 0x1000000 label of greater priority",
     [](FakeOwner& o, CZvLabelCollector&) {
       auto smart = MakeLabel("smart", 1, 9);
       smart->label_type = ids::kTypeSmartMapLabel;
       o.Scene(ids::kSceneStandard).AddGrid({smart});
       o.providers[0].push_back(MakeLabel("provider", 1, 1));
     },
     {{1, "smart"}}},
    {"a provider label does not replace a 3D point label of greater priority",
     [](FakeOwner& o, CZvLabelCollector&) {
       auto point3d = MakeLabel("3d", 1, 9);
       point3d->style3D = true;
       o.Scene(ids::kScenePoi).AddGrid({point3d});
       o.providers[0].push_back(MakeLabel("provider", 1, 1));
     },
     {{1, "3d"}}},
    {"against a 3D point label the priorities decide",
     [](FakeOwner& o, CZvLabelCollector&) {
       auto point3d = MakeLabel("3d", 1, 9);
       point3d->style3D = true;
       o.Scene(ids::kScenePoi).AddGrid({point3d});
       o.providers[0].push_back(MakeLabel("provider", 1, 10));
     },
     {{1, "provider"}}},
    {"POI labels of a loading tile survive from the last collection",
     [](FakeOwner& o, CZvLabelCollector& collector) {
       auto& poi = o.Scene(ids::kScenePoi);
       poi.AddGrid({MakeLabel("a", 1)});
       poi.AddGrid({MakeLabel("b", 2)});
       veld::BaseLabelHashMap first;
       collector.CollectLabels(first);
       // The first tile reloads; the second has a new label.
       poi.grids[0].info.state = 3;
       poi.grids[1].labels = {MakeLabel("c", 3)};
     },
     {{1, "a"}, {2, "b"}, {3, "c"}}},
    {"once every tile is ready the cache is the new collection",
     [](FakeOwner& o, CZvLabelCollector& collector) {
       auto& poi = o.Scene(ids::kScenePoi);
       poi.AddGrid({MakeLabel("a", 1)});
       veld::BaseLabelHashMap first;
       collector.CollectLabels(first);
       poi.grids[0].labels = {MakeLabel("b", 2)};
     },
     {{2, "b"}}},
    {"first-frame mode outputs nothing while a tile is loading",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.firstFrame = true;
       o.Scene(ids::kSceneStandard).AddGrid({MakeLabel("standard", 1)});
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 2)}, 3);
     },
     {}},
    {"first-frame mode outputs once every tile is ready",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.firstFrame = true;
       o.Scene(ids::kSceneStandard).AddGrid({MakeLabel("standard", 1)});
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 2)}, 8);
       // Expired and empty grids do not count as loading.
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("expired", 3)}, ids::kGridStateExpired);
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("no data", 4)}, 3).info.hasData = false;
     },
     {{1, "standard"}, {2, "poi"}}},
    {"a label just across the world wrap from the camera is found",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.hasCamera = true;
       o.originX = kWorld - 200.0;
       o.rect = vitrel::Rectd{kWorld - 1000.0, 0.0, kWorld + 1000.0, 1000.0};
       o.Scene(ids::kScenePoi)
           .AddGrid({MakeLabel("across", 1, 0, 50.0, 10.0), MakeLabel("inside", 2, 0, kWorld - 500.0, 10.0),
                     MakeLabel("far", 3, 0, kWorld / 2.0, 10.0)});
     },
     {{1, "across"}, {2, "inside"}}},
    {"without a camera x is not moved",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.rect = vitrel::Rectd{kWorld - 1000.0, 0.0, kWorld + 1000.0, 1000.0};
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("across", 1, 0, 50.0, 10.0)});
     },
     {}},
    {"labels outside their display zoom or own levels stay out",
     [](FakeOwner& o, CZvLabelCollector&) {
       auto early = MakeLabel("max zoom 14", 1);
       early->max_display_zoom = 14.0f;
       auto late = MakeLabel("min zoom 16", 2);
       late->min_display_zoom = 16.0f;
       auto ownLevels = MakeLabel("own levels 10..12", 3);
       ownLevels->minLevel = 10;
       ownLevels->maxLevel = 12;
       auto late15 = MakeLabel("min zoom 15.5", 4);
       late15->min_display_zoom = 15.5f;
       o.Scene(ids::kScenePoi).AddGrid({early, late, ownLevels, late15});
     },
     {{4, "min zoom 15.5"}}},
    {"a minimum display zoom of 3 counts as 1",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.zoom = 2.0f;
       auto three = MakeLabel("min zoom 3", 1);
       three->min_display_zoom = 3.0f;
       auto threeAndAHalf = MakeLabel("min zoom 3.5", 2);
       threeAndAHalf->min_display_zoom = 3.5f;
       o.Scene(ids::kScenePoi).AddGrid({three, threeAndAHalf});
     },
     {{1, "min zoom 3"}}},
    {"a single-level grid of another data level is skipped whole",
     [](FakeOwner& o, CZvLabelCollector&) {
       auto& grid = o.Scene(ids::kScenePoi).AddGrid({MakeLabel("wrong level", 1)});
       grid.info.singleLevel = true;
       grid.info.key = static_cast<uint64_t>(kDataLevelAt15 - 1) << ids::kGridKeyLevelShift;
       auto& right = o.Scene(ids::kScenePoi).AddGrid({MakeLabel("right level", 2)});
       right.info.singleLevel = true;
       right.info.key = static_cast<uint64_t>(kDataLevelAt15) << ids::kGridKeyLevelShift;
     },
     {{2, "right level"}}},
    {"smart-map only: the component's first query, styled or not, and nothing else",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.bools[ids::kBoolSmartMapLabels] = true;
       o.bools[ids::kBoolSmartMapOnly] = true;
       o.smart = std::make_shared<collector_test::FakeSmartComponent>();
       auto unstyled = MakeLabel("a unstyled", 1);
       unstyled->hasStyles = false;
       o.smart->a = {unstyled};
       o.smart->b = {MakeLabel("b", 2)};
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 3)});
     },
     {{1, "a unstyled"}}},
    {"smart-map labels beside the base map: the second query, styled labels only",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.bools[ids::kBoolSmartMapLabels] = true;
       o.smart = std::make_shared<collector_test::FakeSmartComponent>();
       auto unstyled = MakeLabel("b unstyled", 2);
       unstyled->hasStyles = false;
       o.smart->a = {MakeLabel("a", 1)};
       o.smart->b = {unstyled, MakeLabel("b styled", 4)};
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 3)});
     },
     {{3, "poi"}, {4, "b styled"}}},
    {"3D-road mode: suppressed line labels stay out, the extra label scene comes in",
     [](FakeOwner& o, CZvLabelCollector&) {
       o.show3DRoad = true;
       auto line = [](const char* tag, uint64_t key, uint32_t type, uint8_t first, uint8_t second) {
         auto label = MakeLabel(tag, key);
         label->kind = veld::kLabelKindLine;
         label->label_type = type;
         label->suppressFirst = first;
         label->suppressSecond = second;
         return label;
       };
       o.Scene(ids::kSceneRoad)
           .AddGrid({line("first byte", 1, 0x20020, 1, 0),
                     line("road name, second byte", 2, ids::kTypeRoadNameLine, 0, 1),
                     line("other type, second byte", 3, 0x20020, 0, 1)});
       o.extra = std::make_shared<collector_test::FakeGrids>();
       o.extra->AddGrid({MakeLabel("extra", 4)});
     },
     {{3, "other type, second byte"}, {4, "extra"}}},
    {"with the kinds switched off nothing is collected and the caches empty",
     [](FakeOwner& o, CZvLabelCollector& collector) {
       o.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 1)});
       o.Scene(ids::kSceneSubway).AddGrid({MakeLabel("subway", 2)});
       veld::BaseLabelHashMap first;
       collector.CollectLabels(first);
       o.bools[ids::kBoolStandardPoiLabels] = false;
       o.bools[ids::kBoolSubwayLabels] = false;
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(LabelCollector, CollectTable, ::testing::ValuesIn(kCollectCases));

TEST(LabelCollector, LeavesTheMapAloneWhenLabelsAreOff) {
  FakeOwner owner;
  owner.bools[ids::kBoolLabelsEnabled] = false;
  owner.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 1)});
  CZvLabelCollector collector(&owner);
  veld::BaseLabelHashMap out;
  out[7] = MakeLabel("kept", 7);
  collector.CollectLabels(out);
  EXPECT_EQ((std::map<uint64_t, std::string>{{7, "kept"}}), Tags(out));
  EXPECT_EQ(0, owner.Scene(ids::kScenePoi).queries);
}

TEST(LabelCollector, CachedLabelsNoLongerDisplayableAreDroppedWhileTilesLoad) {
  FakeOwner owner;
  auto& poi = owner.Scene(ids::kScenePoi);
  auto lowOnly = MakeLabel("up to 15", 1);
  lowOnly->max_display_zoom = 15.0f;
  poi.AddGrid({lowOnly});
  poi.AddGrid({MakeLabel("other", 2)});
  CZvLabelCollector collector(&owner);
  veld::BaseLabelHashMap out;
  collector.CollectLabels(out);
  ASSERT_EQ(2u, out.size());

  collector.UpdateLevelStyle(16);
  poi.grids[0].info.state = 3;
  poi.grids[1].labels = {MakeLabel("new", 3)};
  owner.zoom = 16.0f;
  out.clear();
  collector.CollectLabels(out);
  // The label that no longer shows at level 16 leaves the cache; the other
  // labels of the last collection stay while a tile loads.
  EXPECT_EQ((std::map<uint64_t, std::string>{{2, "other"}, {3, "new"}}), Tags(out));
  EXPECT_FALSE(collector.IsAllReady());
}

TEST(LabelCollector, InsertionRuleOfTheCollectorsOwnSources) {
  FakeOwner owner;
  CZvLabelCollector collector(&owner);
  veld::BaseLabelHashMap out;

  // A label outside its own level range is not inserted at all.
  auto outside = MakeLabel("outside", 1, 50);
  outside->minLevel = 4;
  EXPECT_FALSE(collector.InsertLabel(out, outside, true, false));
  EXPECT_TRUE(out.empty());

  // A predecessor outside its own level range yields even to a lower
  // priority.
  auto stale = MakeLabel("stale", 2, 50);
  stale->minLevel = 10;
  out[2] = stale;
  EXPECT_TRUE(collector.InsertLabel(out, MakeLabel("fresh", 2, 1), true, false));
  EXPECT_EQ("fresh", static_cast<FakeLabel*>(out[2].Get())->tag());

  // With the count flag a style-8 point label takes over the anchor and id
  // text of the point label it replaces, and the duplicate is counted.
  auto old = MakeLabel("old", 3, 1, 10.0, 20.0);
  old->anchor_height = 4.0f;
  old->text = u"P123";
  ASSERT_TRUE(collector.InsertLabel(out, old, true, true));
  auto business = MakeLabel("business", 3, 2, 99.0, 99.0);
  business->styleType = ids::kStyleTypeTakeOverAnchor;
  ASSERT_TRUE(collector.InsertLabel(out, business, true, true));
  EXPECT_EQ(business.Get(), out[3].Get());
  EXPECT_EQ(10.0, business->world_x);
  EXPECT_EQ(20.0, business->world_y);
  EXPECT_EQ(4.0f, business->anchor_height);
  EXPECT_EQ(u"P123", business->text);
  EXPECT_EQ(1, collector.GetDuplicateCount());
}

TEST(LabelCollector, BusinessLabelsAreWatchedFilteredByZoomAndCounted) {
  FakeOwner owner;
  owner.mapState = 1;
  owner.refreshSource = ids::kBoolStyleElementsRefresh;
  auto business = std::make_shared<collector_test::FakeBusiness>();
  owner.business = business;
  veld::PoiShowCollection shows(nullptr);
  owner.shows = &shows;
  auto first = MakeLabel("business a", 1, 5);
  auto second = MakeLabel("business b", 1, 7);
  auto tooEarly = MakeLabel("min zoom 12.5", 2);
  tooEarly->min_display_zoom = 12.5f;
  auto unstyled = MakeLabel("no styles", 3);
  unstyled->hasStyles = false;
  business->labels = {first, second, tooEarly, unstyled};
  owner.Scene(ids::kScenePoi).AddGrid({MakeLabel("poi", 10)});

  CZvLabelCollector collector(&owner);
  collector.UpdateLevelStyle(12);
  veld::BaseLabelHashMap out;
  collector.CollectLabels(out);
  EXPECT_EQ((std::map<uint64_t, std::string>{{1, "business b"}, {10, "poi"}}), Tags(out));
  EXPECT_EQ(2, collector.GetBusinessLabelCount());
  EXPECT_EQ(1, collector.GetDuplicateCount());
  EXPECT_EQ(1, business->updates);

  // Every business label is watched by the show collection, shown or not.
  tooEarly->NotifyStateChange(0, veld::kLabelDisplayStateShown);
  EXPECT_EQ(1u, shows.PendingCount());

  // Without the map state (and bool 342) business labels are not collected.
  owner.mapState = 0;
  out.clear();
  collector.CollectLabels(out);
  EXPECT_EQ(1, business->updates);
  EXPECT_EQ(0u, out.count(1));
  owner.bools[ids::kBoolBusinessInAnyState] = true;
  out.clear();
  collector.CollectLabels(out);
  EXPECT_EQ(2, business->updates);
}

TEST(LabelCollector, RecordsShownPointLabelsWithARecordValue) {
  FakeOwner owner;
  auto recorded = MakeLabel("recorded", 11);
  recorded->recordValue = 6;
  auto line = MakeLabel("line", 12);
  line->kind = veld::kLabelKindLine;
  line->recordValue = 6;
  owner.Scene(ids::kScenePoi).AddGrid({recorded, MakeLabel("plain", 13)});
  owner.Scene(ids::kSceneRoad).AddGrid({line});
  CZvLabelCollector collector(&owner);
  veld::BaseLabelHashMap out;
  collector.CollectLabels(out);
  EXPECT_EQ((std::vector<std::pair<uint64_t, int32_t>>{{11, 6}}), owner.records);
}

TEST(LabelCollector, RestylesOnlyOnALevelOrStyleChange) {
  FakeOwner owner;
  auto inside = MakeLabel("inside", 1, 0, 10.0, 10.0);
  auto outside = MakeLabel("outside", 2, 0, 5000.0, 10.0);
  auto& standard = owner.Scene(ids::kSceneStandard);
  standard.AddGrid({inside, outside});
  CZvLabelCollector collector(&owner);
  inside->prepared = 1;
  outside->prepared = 1;

  collector.UpdateLevelStyle(ids::kInitialLevel);
  EXPECT_EQ(0, inside->styleUpdates);

  // A level change marks every label unprepared and restyles at once only
  // those in the collect rectangle.
  collector.UpdateLevelStyle(12);
  EXPECT_EQ(12, collector.GetLevel());
  EXPECT_EQ(1, inside->styleUpdates);
  EXPECT_EQ(12, inside->lastStyleLevel);
  EXPECT_EQ(1, inside->prepared);
  EXPECT_EQ(0, outside->styleUpdates);
  EXPECT_EQ(0, outside->prepared);

  // A style change restyles every label with the force flag.
  owner.styleChange[0] = true;
  collector.UpdateLevelStyle(12);
  EXPECT_EQ(1, outside->styleUpdates);
  EXPECT_EQ(1, outside->lastForce);
  EXPECT_EQ(1, outside->prepared);
}

}  // namespace
