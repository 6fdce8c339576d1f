#include "OrvoCommon/labels/tile_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvoCommon/labels/tests/label_list_support.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "app/geo_conversions.h"
#include "platform/log.h"
#include "qtk/tile_math.h"

namespace orvo_common {
namespace {

constexpr int32_t kLevel = 15;
constexpr uint8_t kPrecision = 8;
const qtk::GridKey kKey = qtk::MakeGridKey(kLevel, 26000, 9000);
// A P20 point inside the jurisdiction area, and one far from it.
constexpr double kInsideX = 218886000.0;
constexpr double kInsideY = 117294000.0;

// Answers the admin codes it was given and records the points it was asked.
class FakeAdminCodes : public TileLabelAdminCodes {
 public:
  int32_t getAdmincodes(const veld::AdMapPoint& point, veld::AdminCodeArray& array) override {
    points.push_back(point);
    array.count = count;
    for (size_t i = 0; i < countries.size() && i < 4; ++i) array.entries[i].country = countries[i];
    return 0;
  }
  int32_t count = 0;
  std::vector<uint32_t> countries;
  std::vector<veld::AdMapPoint> points;
};

TileLabelFeature namedFeature(int64_t id, const char* language = kTileLabelLanguage) {
  TileLabelFeature f;
  f.poiId = id;
  f.names[language] = "Shop";
  f.x = 100;
  f.y = 200;
  f.weight = -3;
  f.carriedValue = 0x1122334455667788ull;
  f.displayLevel = 13.5f;
  f.carriedWord = 0xABCD;
  return f;
}

TEST(TileLabelCollectorTest, DecodesItsTileKey) {
  const qtk::GridKey key = qtk::MakeGridKey(4, -3, 5);  // a world copy west of the antimeridian
  StyleRuleFile rules;
  TileLabelCollector collector(key, rules, nullptr);
  EXPECT_EQ(collector.tileLevel(), 4);
  EXPECT_EQ(collector.tileX(), 13);
  EXPECT_EQ(collector.tileY(), 5);
}

// A point at the tile's origin lies on the tile's south-west corner; one
// further along each axis moves east and north.
TEST(TileLabelCollectorTest, PointsArePlacedInTheirTile) {
  StyleRuleFile rules;
  TileLabelCollector collector(kKey, rules, nullptr);
  collector.onChapterHeader(kTileLabelPointChapter, {0, kPrecision});
  TileLabelFeature origin = namedFeature(1);
  origin.x = 0;
  origin.y = 0;
  TileLabelFeature east = namedFeature(2);
  east.x = 16;
  east.y = 0;
  TileLabelFeature north = namedFeature(3);
  north.x = 0;
  north.y = 16;
  for (const TileLabelFeature& f : {origin, east, north}) collector.onFeature(kTileLabelPointChapter, f);
  ASSERT_EQ(collector.labels().size(), 3u);
  const qtk::geo::GeoBounds bounds = qtk::geo::TileBounds(collector.tileX(), collector.tileY(), kLevel);
  const orvo_app::P20Point corner = orvo_app::LonLatToP20(bounds.south, bounds.west);
  // Within the grid units' rounding (a grid unit is far below a P20 unit).
  EXPECT_NEAR(collector.labels()[0]->x, corner.x, 1.0);
  EXPECT_NEAR(collector.labels()[0]->y, corner.y, 1.0);
  EXPECT_GT(collector.labels()[1]->x, collector.labels()[0]->x);
  EXPECT_NEAR(collector.labels()[1]->y, collector.labels()[0]->y, 1.0);
  EXPECT_LT(collector.labels()[2]->y, collector.labels()[0]->y);  // P20 y grows southwards
  EXPECT_NEAR(collector.labels()[2]->x, collector.labels()[0]->x, 1.0);
}

TEST(TileLabelCollectorTest, FeaturesBecomeLabels) {
  StyleRuleFile rules;
  rules.cardRules.push_back({1001, 2, 50});
  FakeAdminCodes admin;
  TileLabelCollector collector(kKey, rules, &admin);
  collector.onChapterHeader(kTileLabelPointChapter, {50, kPrecision});
  TileLabelFeature own = namedFeature(42);
  own.mainKey = 7;
  own.subKey = 8;
  collector.onFeature(kTileLabelPointChapter, own);
  collector.onFeature(kTileLabelPointChapter, namedFeature(43));
  collector.onFeature(kTileLabelPointChapter, namedFeature(44, "en"));
  TileLabelFeature unnamed = namedFeature(45);
  unnamed.names.clear();
  collector.onFeature(kTileLabelPointChapter, unnamed);
  collector.onFeature(1, namedFeature(46));  // not a points chapter
  ASSERT_EQ(collector.labels().size(), 3u);
  EXPECT_TRUE(admin.points.empty());  // POIs with an id are not filtered

  const TileLabel& a = *collector.labels()[0];
  EXPECT_EQ(a.poiId, 42);
  EXPECT_EQ(a.name, "Shop");
  EXPECT_EQ(a.mainKey, 7);
  EXPECT_EQ(a.subKey, 8);
  EXPECT_EQ(a.weight, -3.0f);
  EXPECT_EQ(a.carriedValue, 0x1122334455667788ull);
  EXPECT_EQ(a.displayLevel, 13.5f);
  EXPECT_EQ(a.carriedWord, 0xABCDu);
  EXPECT_EQ(a.positionKey, tileLabelPositionKey(a.x, a.y));
  EXPECT_EQ(a.positionKey >> 28, static_cast<uint64_t>(a.x) & 0x0FFFFFFF);
  EXPECT_EQ(a.positionKey & 0x0FFFFFFF, static_cast<uint64_t>(a.y) & 0x0FFFFFFF);
  // Level 15 in P20: a tile is 2^20 / 2^15 * 256 units wide at most; the
  // point lies near the tile, well inside the world.
  EXPECT_GT(a.x, 0.0);
  EXPECT_GT(a.y, 0.0);

  EXPECT_EQ(collector.labels()[1]->mainKey, 1001);  // the chapter's card rule
  EXPECT_EQ(collector.labels()[1]->subKey, 2);
  EXPECT_EQ(collector.labels()[2]->name, "");  // no name in the label language
}

TEST(TileLabelCollectorTest, DefaultCategoryWithoutACardRule) {
  StyleRuleFile rules;
  rules.cardRules.push_back({1001, 2, 50});
  TileLabelCollector collector(kKey, rules, nullptr);
  collector.onChapterHeader(kTileLabelPointChapter, {51, kPrecision});
  collector.onFeature(kTileLabelPointChapter, namedFeature(43));
  ASSERT_EQ(collector.labels().size(), 1u);
  EXPECT_EQ(collector.labels()[0]->mainKey, -1);
  EXPECT_EQ(collector.labels()[0]->subKey, 0);
}

TEST(TileLabelCollectorTest, PoisWithoutIdKeptByCountry) {
  struct Case {
    int32_t count;
    std::vector<uint32_t> countries;
    bool kept;
  };
  const Case cases[] = {
      {1, {392}, false},
      {2, {392, 344}, true},
      {1, {392, 344}, false},  // only the first `count` entries count
      {1, {158}, true},
      {1, {446}, true},
      {0, {}, false},
      // A count beyond the record's four entries reads the four only.
      {9, {392, 392, 392, 392}, false},
      {9, {392, 392, 392, 156}, true},
  };
  StyleRuleFile rules;
  for (const Case& c : cases) {
    FakeAdminCodes admin;
    admin.count = c.count;
    admin.countries = c.countries;
    TileLabelCollector collector(kKey, rules, &admin);
    collector.onChapterHeader(kTileLabelPointChapter, {0, kPrecision});
    collector.onFeature(kTileLabelPointChapter, namedFeature(0));
    EXPECT_EQ(collector.labels().size(), c.kept ? 1u : 0u) << c.count;
    ASSERT_EQ(admin.points.size(), 1u);
    // The point in millionths of a degree: somewhere in east Asia for this tile.
    EXPECT_GT(admin.points[0].x, 100000000);
    EXPECT_LT(admin.points[0].x, 180000000);
  }
  TileLabelCollector noLookup(kKey, rules, nullptr);
  noLookup.onFeature(kTileLabelPointChapter, namedFeature(0));
  EXPECT_TRUE(noLookup.labels().empty());
}

// A precision that does not fit the tile's level skips the chapter's labels
// with a log line instead of shifting out of range.
TEST(TileLabelCollectorTest, PrecisionOutOfRangeSkipsLabels) {
  StyleRuleFile rules;
  for (uint8_t precision : {uint8_t{19}, uint8_t{200}}) {
    platform::LogCapture log;
    TileLabelCollector collector(kKey, rules, nullptr);
    collector.onChapterHeader(kTileLabelPointChapter, {0, precision});
    collector.onFeature(kTileLabelPointChapter, namedFeature(5));
    TileLabelListGroup group;
    group.precision = precision;
    group.items.resize(1);
    group.items[0].name = "x";
    collector.collectLabelList(LabelListOf({&group}));
    EXPECT_TRUE(collector.labels().empty()) << int{precision};
    EXPECT_TRUE(log.Contains(platform::kMapcoreLogTag, "labels skipped")) << int{precision};
  }
}

TEST(TileLabelCollectorTest, LabelListsBecomeLabels) {
  TileLabelListGroup group;
  group.mainKey = 300;
  group.subKey = 4;
  group.precision = kPrecision;
  TileLabelListItem item;
  item.poiId = 77;
  item.name = "Cafe";
  item.weight = 1234;
  item.displayLevel = 16.0f;
  item.carriedWord = 9;
  item.carriedValue = 10;
  item.pairs = {{5, 1}, {2, 7}, {2, 9}};
  TileLabelListItem unnamed = item;
  unnamed.name.clear();
  TileLabelListItem noPairs = item;
  noPairs.pairs.clear();
  group.items = {item, unnamed, noPairs};
  TileLabelListGroup empty;
  StyleRuleFile rules;
  TileLabelCollector collector(kKey, rules, nullptr);
  collector.collectLabelList(LabelListOf({nullptr, &empty, &group}));
  ASSERT_EQ(collector.labels().size(), 2u);
  const TileLabel& a = *collector.labels()[0];
  EXPECT_EQ(a.poiId, 77);
  EXPECT_EQ(a.name, "Cafe");
  EXPECT_EQ(a.mainKey, 300);
  EXPECT_EQ(a.subKey, 4);
  EXPECT_EQ(a.pairFirst, 2);
  EXPECT_EQ(a.pairSecond, 7);
  EXPECT_EQ(a.weight, 1234.0f);
  EXPECT_EQ(a.displayLevel, 16.0f);
  EXPECT_EQ(a.carriedWord, 9u);
  EXPECT_EQ(a.carriedValue, 10u);
  EXPECT_EQ(collector.labels()[1]->pairFirst, -1);
  EXPECT_EQ(collector.labels()[1]->pairSecond, 0);

  // The same point through the points chapter lands on the same position.
  TileLabelCollector points(kKey, rules, nullptr);
  points.onChapterHeader(kTileLabelPointChapter, {0, kPrecision});
  TileLabelFeature f = namedFeature(77);
  f.x = item.x;
  f.y = item.y;
  points.onFeature(kTileLabelPointChapter, f);
  ASSERT_EQ(points.labels().size(), 1u);
  EXPECT_EQ(points.labels()[0]->positionKey, a.positionKey);
}

TEST(TileLabelRegionRulesTest, FirstMatchingRuleApplies) {
  const std::string note = kJurisdictionNoteAppended;
  struct Case {
    int64_t id;
    double x;
    double y;
    std::string name;
    std::string expectedName;
    float expectedLevel;
  };
  const Case cases[] = {
      {kRegionPoiLevel12, kInsideX, kInsideY, "A", "A", 12.0f},  // before the area rule
      {kRegionPoiLevel15, 10.0, 10.0, "B", "B", 15.0f},
      {5, kInsideX, kInsideY, "C", "C" + note, 1.0f},
      {5, kInsideX, kInsideY, std::string("D") + kJurisdictionNote, std::string("D") + kJurisdictionNote, 1.0f},
      {kRegionPoiMacao, 10.0, 10.0, "x", kRegionNameMacao, 1.0f},
      {kRegionPoiHongKong, 10.0, 10.0, "y", kRegionNameHongKong, 1.0f},
      {kRegionPoiMacao, kInsideX, kInsideY, "z", "z" + note, 1.0f},  // the area rule comes first
      {6, 10.0, 10.0, "E", "E", 1.0f},
  };
  for (const Case& c : cases) {
    TileLabel label;
    label.poiId = c.id;
    label.x = c.x;
    label.y = c.y;
    label.name = c.name;
    label.displayLevel = 1.0f;
    applyRegionNameRules(&label);
    EXPECT_EQ(label.name, c.expectedName) << c.id << " " << c.name;
    EXPECT_EQ(label.displayLevel, c.expectedLevel) << c.id;
    applyRegionNameRules(&label);  // a second application adds nothing
    EXPECT_EQ(label.name, c.expectedName) << c.id << " " << c.name;
  }
}

}  // namespace
}  // namespace orvo_common
