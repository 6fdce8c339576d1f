// Scene data items, geometry, posture contents and the data cache.
#include <gtest/gtest.h>

#include <memory>

#include "smartmap/smart_data_cache.h"
#include "smartmap/smart_data_item.h"
#include "smartmap/smart_geometry.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/smart_posture.h"

namespace smartmap {
namespace {

// Gives -1.0 when the index holds no value or a value of another kind. Contents write 0 for an
// absent point, so -1 keeps a missing or mistyped entry from passing as one of those zeros. The
// kind is checked before the copy because memcpy reads the full size of a double from the value's
// bytes.
double DoubleAt(const vitrel::Variants& list, int index) {
  const vitrel::Value* value = list.Get(index);
  double out = -1.0;
  if (value != nullptr && value->GetKind() == kPostureValueDouble) memcpy(&out, value->Data(), sizeof out);
  return out;
}

TEST(SmartDataItemTest, ItemsDrawFreshIdsAndKeepTheirDefaults) {
  auto first = vitrel::MakeSmart<CZvSmartMapData>();
  auto second = vitrel::MakeSmart<CZvSmartMapData>();
  EXPECT_NE(first->m_nId, second->m_nId);
  EXPECT_FLOAT_EQ(1000.0f, first->getOrder());
  EXPECT_FLOAT_EQ(0.0f, first->getSubOrder());
  EXPECT_FLOAT_EQ(999999.0f, first->m_display.m_fRank);
  auto animation = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  EXPECT_EQ(kSmartKindAnimation, animation->m_nKind);
  // The animation id is the one drawn right after the item's own id, so the test compares the two
  // ids with each other and not with fixed numbers.
  EXPECT_EQ(animation->m_nId + 1, animation->m_nAnimId) << "a template item draws two ids";
  EXPECT_EQ(1000, animation->m_nDuration);
  EXPECT_EQ(4, animation->m_nStatus);
}

TEST(SmartDataItemTest, TargetsAndEntriesOfATemplateAnimation) {
  auto animation = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  animation->addTarget("a");
  animation->addTarget("b");
  animation->addTarget("a");
  // The targets are a, b, a at this point. Removal erases the first match and leaves later
  // duplicates, so b, a remains, in that order.
  animation->removeTarget("a");
  EXPECT_EQ((std::vector<std::string>{"b", "a"}), animation->getTargets());
  auto entry = vitrel::MakeSmart<SmartAnimationEntry>();
  entry->kind = SmartAnimationEntry::kKindObject;
  entry->id = 5;
  auto other = vitrel::MakeSmart<SmartAnimationEntry>();
  other->kind = 2;
  other->id = 6;
  // The list ends in a null entry, which addEntries must accept. The entry with id 6 has kind 2,
  // so hasEntry does not report it although it was added.
  animation->addEntries({entry, other, vitrel::SmartPtr<SmartAnimationEntry>()});
  EXPECT_TRUE(animation->hasEntry(5));
  EXPECT_FALSE(animation->hasEntry(6)) << "only object entries count";
}

TEST(SmartDataItemTest, ASceneShowsInItsZoomRangeWhenItsBoundsOverlapTheView) {
  CZvSmartSceneConfigData scene;
  scene.m_rcBounds = {0.0, 0.0, 10.0, 10.0};
  const vitrel::Rectd overlapping{5.0, 5.0, 15.0, 15.0};
  // This view shares just the edge x = 10 with the scene's bounds. A shared edge has no area and
  // does not count as overlap, while the other view shares the square from 5 to 10.
  const vitrel::Rectd touching{10.0, 0.0, 20.0, 10.0};
  EXPECT_TRUE(scene.isShownIn(3, overlapping));
  // The default zoom range includes both 3 and 20. Level 21 fails with the same overlapping view,
  // so the zoom alone rejects it.
  EXPECT_TRUE(scene.isShownIn(20, overlapping));
  EXPECT_FALSE(scene.isShownIn(21, overlapping));
  EXPECT_FALSE(scene.isShownIn(10, touching));
  // The flag overrides both tests at once: zoom 30 is out of range and the touching view does not
  // overlap.
  scene.m_bAlwaysShow = true;
  EXPECT_TRUE(scene.isShownIn(30, touching));
}

TEST(SmartGeometryTest, TheFactoryMakesKindsOneToEight) {
  // A kind outside the range gives a null pointer, so callers must test the result before using
  // it.
  for (int32_t kind : {0, 9, 11, -1}) EXPECT_FALSE(createGeometry(kind)) << kind;
  for (int32_t kind = kGeometryPoint; kind <= kGeometryMultiGeometry; ++kind) {
    SmartGeometryPtr geometry = createGeometry(kind);
    ASSERT_TRUE(geometry) << kind;
    EXPECT_EQ(kind, geometry->kind());
    EXPECT_EQ(1, geometry->attribute);
  }
}

TEST(SmartGeometryTest, CoordinatesOfAPolygonComeInnerRingFirst) {
  auto polygon = vitrel::MakeSmart<SmartPolygonGeometry>();
  // A new polygon already has both rings, which is why they can be indexed without adding any.
  // Ring 0 is the outer one and ring 1 the inner one.
  polygon->rings[0]->coordinates = {{1, 1, 0}};
  polygon->rings[1]->coordinates = {{2, 2, 0}};
  auto multi = vitrel::MakeSmart<SmartMultiGeometry>(kGeometryMultiPolygon);
  // The same polygon is listed twice and is not merged: two members with two points each give four
  // coordinates, with x values 2, 1, 2, 1.
  multi->members = {polygon, polygon};
  SmartCoordinates out;
  EXPECT_TRUE(collectCoordinates(multi.Get(), out));
  ASSERT_EQ(4u, out.size());
  EXPECT_EQ(2.0, out[0].x);
  EXPECT_EQ(1.0, out[1].x);
  EXPECT_FALSE(collectCoordinates(nullptr, out));
  SmartCoordinates none;
  // The result says whether there was a geometry to read, not whether points were found. An empty
  // line pair gives true and no points, while null gives false.
  EXPECT_TRUE(collectCoordinates(createGeometry(kGeometryLinePair).Get(), none));
  EXPECT_TRUE(none.empty());
}

TEST(SmartPostureTest, ContentsCarryTheFirstTwoPointsAsTheOverview) {
  struct Case {
    const char* name;
    SmartCoordinates points;
    double expected[4];
  };
  const Case cases[] = {
      {"no geometry", {}, {0, 0, 0, 0}},
      {"a point", {{3, 4, 5}}, {3, 4, 0, 0}},
      {"a line of three points", {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    auto item = vitrel::MakeSmart<CZvSmartMapData>();
    // Without points the item keeps no geometry at all, which is the first case. The one-point
    // case is a line string with a single coordinate.
    if (!c.points.empty()) {
      auto line = vitrel::MakeSmart<SmartLineStringGeometry>();
      line->coordinates = c.points;
      item->m_pGeometry = line;
    }
    qtk::shared_ptr<vitrel::Variants> content = item->buildPostureMsgContent(9, "p", kPostureAttrOverview, true);
    ASSERT_EQ(kPostureContentCount, content->Count()) << c.name;
    // Entries 18 to 21 hold x and y of the first point, then x and y of the second. For the
    // three-point line they are 1, 2, 3, 4 and the point 5, 6 is left out. A missing second point
    // reads as 0, 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.expected[i], DoubleAt(*content, 18 + i)) << c.name << " " << i;
  }
}

TEST(SmartPostureTest, ADescriptionReadsBackA23ValueContentOnly) {
  SmartCoordinates points = {{1.5, 2.5, 0}, {3.5, 4.5, 0}};
  qtk::shared_ptr<vitrel::Variants> content = BuildPostureContent(7, "scene", 256, points, true);
  veld::SmartPostureDesc desc;
  desc.fromContent(*content);
  EXPECT_EQ(7u, desc.engineId);
  EXPECT_EQ("scene", desc.sceneKey);
  EXPECT_EQ(256, desc.nPostureAttr);
  EXPECT_TRUE(desc.bNeedAnimation);
  ASSERT_EQ(2u, desc.points.size());
  EXPECT_EQ(1.5, desc.points[0].x);
  EXPECT_EQ(4.5, desc.points[1].y);
  // Reading does not clear the earlier points, so the second read makes 2 + 2 = 4. Code that
  // reuses a description has to empty the list itself.
  desc.fromContent(*content);
  EXPECT_EQ(4u, desc.points.size()) << "points are appended";

  vitrel::Variants shorter;
  // Copies 22 of the 23 values. A content of the wrong length must be refused as a whole, leaving
  // the description at its defaults instead of half filled.
  for (int i = 0; i < kPostureContentCount - 1; ++i) shorter.Add(*content->Get(i));
  veld::SmartPostureDesc untouched;
  untouched.fromContent(shorter);
  EXPECT_EQ(0u, untouched.engineId);
  EXPECT_TRUE(untouched.points.empty());

  // A double where the zoom float stands, and a number where the flag
  // stands, read as 0.
  vitrel::Variants changed;
  for (int i = 0; i < kPostureContentCount; ++i) {
    vitrel::Value value = *content->Get(i);
    // Each value is copied before it is changed, so the original content stays intact. Index 8 is
    // the zoom and index 22, the last one, is the animation flag.
    if (i == 8) {
      double zoom = 15.0;
      value.SetBytes(&zoom, sizeof zoom, kPostureValueDouble);
    }
    if (i == 22) value.SetInt32(1);
    changed.Add(value);
  }
  veld::SmartPostureDesc odd;
  odd.fromContent(changed);
  EXPECT_EQ(0.0f, odd.ZoomLevel);
  EXPECT_FALSE(odd.bNeedAnimation);
}

TEST(SmartPostureTest, TheHelperTakesPointsByItemType) {
  auto area = vitrel::MakeSmart<veld::AreaData>();
  veld::MapDataPolygon polygon;
  polygon.outer = {{1, 1, 0}};
  polygon.inner = {{2, 2, 0}};
  area->polygons.push_back(polygon);
  auto line = vitrel::MakeSmart<veld::LineData>();
  // The first part alone supplies both overview points, so entries 18 to 21 become 5, 6, 7, 8 and
  // the nines of the second part are not reached.
  line->parts = {{{5, 6, 0}, {7, 8, 0}}, {{9, 9, 0}, {9, 9, 0}}};
  qtk::shared_ptr<vitrel::Variants> fromArea = SmartMapHelper::BuildPostureMsgContent(1, "k", 256, false, area);
  EXPECT_EQ(2.0, DoubleAt(*fromArea, 18)) << "the inner ring first";
  EXPECT_EQ(1.0, DoubleAt(*fromArea, 20));
  qtk::shared_ptr<vitrel::Variants> fromLine = SmartMapHelper::BuildPostureMsgContent(1, "k", 256, false, line);
  EXPECT_EQ(5.0, DoubleAt(*fromLine, 18));
  EXPECT_EQ(8.0, DoubleAt(*fromLine, 21));
  // A null item still yields a content whose point entries are doubles of 0. Had the entry been
  // left out, DoubleAt would return -1.
  qtk::shared_ptr<vitrel::Variants> none =
      SmartMapHelper::BuildPostureMsgContent(1, "k", 256, false, veld::MapDataPtr());
  EXPECT_EQ(0.0, DoubleAt(*none, 18));
}

// Sets the order before the item is handed to the cache, so that it is in place when addData sorts
// the item in.
SmartDataItemPtr ItemOfOrder(int32_t kind, float order) {
  auto item = vitrel::MakeSmart<CZvSmartMapData>(kind);
  item->m_display.m_fOrder = order;
  return item;
}

TEST(SmartDataCacheTest, BucketsSortByOrderAndKeepInsertionOrder) {
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  ASSERT_NE(nullptr, cache->resourceManager());
  EXPECT_NE(nullptr, cache->resourceManager()->styleRegistry());
  SmartDataItemPtr a = ItemOfOrder(kSmartKindSceneConfig, 2000);
  SmartDataItemPtr b = ItemOfOrder(kSmartKindSceneConfig, 40);
  SmartDataItemPtr c = ItemOfOrder(kSmartKindSceneConfig, 40);
  // The item of order 2000 goes in first and must come out last. The two items of order 40 tie and
  // keep the order in which they were added, giving b, c, a.
  for (const auto& item : {a, b, c}) cache->addData(kSmartKindSceneConfig, item);
  // Raw pointers add no references, so the count read below is not raised by this list.
  std::vector<CZvSmartDataItem*> order;
  for (const auto& entry : cache->getBucket(kSmartKindSceneConfig)) {
    for (const auto& item : entry.second) order.push_back(item.Get());
  }
  EXPECT_EQ((std::vector<CZvSmartDataItem*>{b.Get(), c.Get(), a.Get()}), order);
  const int32_t before = a->GetRefCount();
  cache->reset(SmartResourceManagerPtr());
  EXPECT_EQ(before - 1, a->GetRefCount()) << "the cache held one reference";

  cache->addData(kSmartKindSceneConfig, SmartDataItemPtr());
  // The cache stays usable after a reset. The null item is ignored, and the particle item does not
  // show up in the bucket of its kind.
  cache->addData(kSmartKindParticle, ItemOfOrder(kSmartKindParticle, 1));
  EXPECT_TRUE(cache->getBucket(kSmartKindSceneConfig).empty());
  EXPECT_TRUE(cache->getBucket(kSmartKindParticle).empty());
}

TEST(SmartDataCacheTest, HeatPointsComeByKeyAndAnimationsByTarget) {
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  // Key 2 is added before key 1, so finding 1 at the front shows that the buckets are sorted by
  // key and not by arrival.
  for (uint64_t key : {2u, 1u}) {
    auto heat = vitrel::MakeSmart<CZvSmartMapHeatPointData>();
    heat->m_nHeatStyleKey = key;
    cache->addData(kSmartKindHeatPoint, heat);
  }
  ASSERT_EQ(2u, cache->getHeatBucket().size());
  EXPECT_EQ(1u, cache->getHeatBucket().begin()->first);

  auto twice = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  twice->addTarget("x");
  // The duplicate target stays on the item, yet the search must return the item once and not once
  // per matching target.
  twice->addTarget("x");
  auto other = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  other->addTarget("y");
  cache->addData(kSmartKindAnimation, twice);
  cache->addData(kSmartKindAnimation, other);
  SmartItemList found;
  CZvSmartMapDataCache::findAnimationsByName(cache->m_animations, "x", found);
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(twice.Get(), found[0].Get());

  auto advert = vitrel::MakeSmart<CZvSmartMapData>();
  cache->setAdvertData(advert);
  // Setting the item that is already held must leave it in place.
  cache->setAdvertData(advert);
  EXPECT_EQ(advert.Get(), cache->getAdvertData().Get());
}

TEST(SmartDataCacheTest, GridItemsStandForTheirGroupsMembersInOrder) {
  auto first = vitrel::MakeSmart<veld::PointData>();
  auto group = vitrel::MakeSmart<veld::GroupData>();
  auto member = vitrel::MakeSmart<veld::LineData>();
  auto second = vitrel::MakeSmart<veld::PointData>();
  // The group stands for its children in their order, and its null child is skipped. The empty
  // group contributes nothing, not even itself.
  group->children = {member, veld::MapDataPtr(), second};
  auto empty = vitrel::MakeSmart<veld::GroupData>();
  auto last = vitrel::MakeSmart<veld::AreaData>();
  const std::vector<veld::MapDataPtr> items = {first, veld::MapDataPtr(), group, empty, last};

  // The output starts with one item to show that collecting appends. That item therefore comes
  // first, and again at the end from the input.
  std::vector<veld::MapDataPtr> out = {last};
  CollectGridItems(items, out);
  const std::vector<const veld::MapData*> expected = {last.Get(), first.Get(), member.Get(), second.Get(), last.Get()};
  ASSERT_EQ(expected.size(), out.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], out[i].Get()) << i;
}

}  // namespace
}  // namespace smartmap
