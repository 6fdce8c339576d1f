// The scene-level records of the document walk: configuration and package
// scenes, open layers, postures, filters, heat points and advert data, on
// one fixture encoded from text form, and the posture message content.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "smartmap/kml_parser.h"
#include "smartmap/smart_scene_records.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace scene_reader_tests {

// The cast is unchecked, so T must be the record type stored under `kind`. Records come out in the
// order of the cache, which the tests rely on when they index the result. The pointers are
// borrowed and hold only as long as the cache does.
template <typename T>
std::vector<T*> RecordsOf(const CZvSmartMapDataCache& cache, int32_t kind) {
  std::vector<T*> out;
  for (const auto& entry : cache.getBucket(kind)) {
    for (const SmartDataItemPtr& item : entry.second) out.push_back(static_cast<T*>(item.Get()));
  }
  return out;
}

// GoogleTest builds a new fixture object for each test, so each one parses the document into a
// cache of its own and no test sees changes made by another.
class SceneRecordsWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes = ReadFixture("scene_records");
    // Skipping inside SetUp also keeps the test body from running, so a test never looks at an
    // empty cache when the fixture is missing.
    if (bytes.empty()) GTEST_SKIP() << "fixtures not built (no protoc)";
    // The parser ends with SetUp while the records live on in the cache. It is given no position
    // source, and the heat point test depends on that.
    KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
    ASSERT_TRUE(parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene"));
  }
  SmartDataCachePtr cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
};

TEST_F(SceneRecordsWalkTest, ConfigurationAndPackageScenesKeepTheirFieldsAndSubScenes) {
  std::vector<CZvSmartSceneConfigData*> scenes = RecordsOf<CZvSmartSceneConfigData>(*cache, kSmartKindSceneConfig);
  // Configuration scenes first, then packages; sub-scenes only through
  // their package.
  ASSERT_EQ(4u, scenes.size());
  // Reading by index is sound because the size was asserted first: a wrong count ends the test
  // before any element is touched.
  const CZvSmartSceneConfigData& city = *scenes[0];
  EXPECT_FALSE(city.m_bPackage);
  EXPECT_EQ(501, city.m_nCurSceneId);
  EXPECT_EQ(42, city.m_nNumberValue);
  EXPECT_EQ(15, city.m_nZoom);
  EXPECT_EQ(5, city.m_nMinZoom);
  EXPECT_EQ(17, city.m_nMaxZoom);
  EXPECT_EQ("city&5-17", city.m_strKey);
  EXPECT_EQ("city", city.m_strName);
  EXPECT_TRUE(city.m_bAlwaysShow);
  EXPECT_EQ(9, city.m_nBoundsValue);
  // Bounds in the order edge D, A, C, B.
  EXPECT_NEAR(4.0, city.m_geoBounds[0], 1e-6);
  EXPECT_NEAR(1.0, city.m_geoBounds[1], 1e-6);
  EXPECT_NEAR(3.0, city.m_geoBounds[2], 1e-6);
  EXPECT_NEAR(2.0, city.m_geoBounds[3], 1e-6);
  // Absent fields keep their defaults; a non-numeric number reads 0.
  EXPECT_EQ(0, scenes[1]->m_nNumberValue);
  // The zoom range of a scene that gives none is 3 to 20. Code reading it cannot tell these
  // defaults from the same values written in the document.
  EXPECT_EQ(3, scenes[1]->m_nMinZoom);
  EXPECT_EQ(20, scenes[1]->m_nMaxZoom);

  const CZvSmartSceneConfigData& pack = *scenes[2];
  EXPECT_TRUE(pack.m_bPackage);
  EXPECT_EQ("weather", pack.m_strKey);
  EXPECT_EQ(1, pack.m_nWeatherKind);
  EXPECT_TRUE(pack.m_bBoundsFlag);
  // A package holds two separate lists: scene items, with an id and weather codes, and sub-scenes,
  // which are full scene records. The sub-scenes are not among the four records counted above.
  ASSERT_EQ(2u, pack.m_vecSceneItems.size());
  EXPECT_EQ(601, pack.m_vecSceneItems[0].sceneId);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), pack.m_vecSceneItems[0].weatherCodes);
  EXPECT_EQ((std::vector<int32_t>{7}), pack.m_vecSceneItems[1].weatherCodes);
  ASSERT_EQ(2u, pack.m_vecSubScenes.size());
  EXPECT_EQ("rain", pack.m_vecSubScenes[0]->m_strKey);
  EXPECT_FALSE(pack.m_vecSubScenes[0]->m_bPackage);
  // These bounds are only a few millionths, so the tolerance drops to 1e-9. The 1e-6 used for the
  // city would be a quarter of the expected value.
  EXPECT_NEAR(4e-6, pack.m_vecSubScenes[0]->m_geoBounds[0], 1e-9);
  EXPECT_NEAR(8e-6, pack.m_vecSubScenes[1]->m_geoBounds[0], 1e-9);
  // Only weather kind 1 is kept.
  EXPECT_EQ(0, scenes[3]->m_nWeatherKind);
}

TEST_F(SceneRecordsWalkTest, OpenLayersArePlainRecords) {
  std::vector<CZvSmartMapOpenLayerData*> layers = RecordsOf<CZvSmartMapOpenLayerData>(*cache, kSmartKindOpenLayer);
  ASSERT_EQ(2u, layers.size());
  EXPECT_EQ(3, layers[0]->m_nLayerId);
  // The layer's configuration stays the text it was in the document; no field is read out of it
  // here. A layer without a style gets an empty string.
  EXPECT_EQ("{\"id\":3}", layers[0]->m_strConfig);
  EXPECT_EQ("s", layers[0]->m_strStyle);
  EXPECT_EQ("", layers[1]->m_strStyle);
}

TEST_F(SceneRecordsWalkTest, PosturesSetOnlyTheFieldsTheirDocumentGives) {
  std::vector<CZvSmartMapPostureData*> postures = RecordsOf<CZvSmartMapPostureData>(*cache, kSmartKindPosture);
  ASSERT_EQ(2u, postures.size());
  // The listed document: a region with a maximum zoom only.
  const CZvSmartMapPostureData& region = *postures[0];
  // The attribute is a bit mask naming the fields that were given. The minimum zoom below reads 3
  // although its bit is not set, so a reader has to go by the mask and not by the value.
  EXPECT_EQ(kPostureRegion | kPostureRegionMaxZoom, region.m_ePostureAttribute);
  EXPECT_EQ(18.0f, region.m_fRegionMaxZoom);
  EXPECT_EQ(3.0f, region.m_fRegionMinZoom);
  EXPECT_NEAR(4.0, region.m_regionBox[0], 1e-6);

  // The main document: a centre without altitude sets no map centre.
  const CZvSmartMapPostureData& camera = *postures[1];
  // Compares the whole mask, so a bit too many fails just like a missing one. No bit for a map
  // centre is set, which agrees with the zero checked for m_mapCenter below.
  EXPECT_EQ(
      kPostureProjectionCenter | kPostureOverviewArea | kPostureZoomLevel | kPosturePitchAngle | kPostureRollAngle,
      camera.m_ePostureAttribute);
  EXPECT_FLOAT_EQ(0.5f, camera.m_projectionCenter[0]);
  EXPECT_FLOAT_EQ(0.25f, camera.m_projectionCenter[1]);
  EXPECT_EQ(16.0f, camera.m_fZoomLevel);
  EXPECT_EQ(30.0f, camera.m_fPitchAngle);
  EXPECT_EQ(45.0f, camera.m_fRollAngle);
  EXPECT_EQ(0.0, camera.m_mapCenter[0]);
  EXPECT_NEAR(4e-6, camera.m_overviewArea[0], 1e-9);
}

TEST_F(SceneRecordsWalkTest, FiltersHoldTheirConditionAndRulesInRecordOrder) {
  std::vector<CZvSmartMapFilterData*> filters = RecordsOf<CZvSmartMapFilterData>(*cache, kSmartKindFilter);
  ASSERT_EQ(2u, filters.size());
  const CZvSmartMapFilterData& alpha = *filters[0];
  EXPECT_EQ(7u, alpha.m_nFilterId);
  EXPECT_EQ(1, alpha.m_nScope);
  EXPECT_EQ(2, alpha.m_nLayerType);
  EXPECT_EQ("alpha", alpha.m_strName);
  // Two fields keep "given as false" apart from "not given". Alpha gives the value false, while
  // beta gives none and has only the first flag to say so.
  EXPECT_TRUE(alpha.m_bHasInitValid);
  EXPECT_FALSE(alpha.m_bInitValid);
  ASSERT_TRUE(alpha.m_condition);
  // The condition is a holder with separate slots for its parsed expressions. Here the condition
  // slot is filled and the action slot is empty, so each slot needs its own check before use.
  ASSERT_TRUE(alpha.m_condition->m_condition);
  EXPECT_EQ(EXPR_OP_EQUAL, alpha.m_condition->m_condition->m_eOpType);
  EXPECT_FALSE(alpha.m_condition->m_action);
  ASSERT_EQ(2u, alpha.m_rules.size());
  ASSERT_TRUE(alpha.m_rules[0]->m_expression);
  EXPECT_EQ(EXPR_OP_TOP, alpha.m_rules[0]->m_expression->m_eOpType);
  EXPECT_EQ(EXPR_OP_BIGGER, alpha.m_rules[0]->m_condition->m_eOpType);
  EXPECT_EQ(EXPR_OP_SET, alpha.m_rules[0]->m_action->m_eOpType);
  // Rejected and empty texts leave their expressions empty; the rule stays.
  EXPECT_FALSE(alpha.m_rules[1]->m_expression);
  EXPECT_FALSE(alpha.m_rules[1]->m_condition);
  ASSERT_TRUE(alpha.m_rules[1]->m_action);

  const CZvSmartMapFilterData& beta = *filters[1];
  EXPECT_EQ(0, beta.m_nScope);
  EXPECT_FALSE(beta.m_bHasInitValid);
  EXPECT_FALSE(beta.m_condition);
  EXPECT_TRUE(beta.m_rules.empty());
}

TEST_F(SceneRecordsWalkTest, HeatPointsAreFiledByTheirValueAndAnUnknownPositionGivesNone) {
  const SmartHeatBucket& heat = cache->getHeatBucket();
  ASSERT_EQ(2u, heat.size());
  ASSERT_EQ(1u, heat.at(77).size());
  // The bucket stores general record pointers, so the cast relies on heat points being the only
  // records filed here.
  const auto* placed = static_cast<const CZvSmartMapHeatPointData*>(heat.at(77)[0].Get());
  EXPECT_EQ(250, placed->m_nWeight);
  EXPECT_EQ(10, placed->m_display.m_nDisplayMinZoom);
  EXPECT_EQ(18, placed->m_display.m_nDisplayMaxZoom);
  ASSERT_TRUE(placed->m_pGeometry);
  const auto* at = static_cast<const SmartPointGeometry*>(placed->m_pGeometry.Get());
  EXPECT_NEAR(116.5, at->coordinate.x, 1e-5);
  EXPECT_NEAR(39.5, at->coordinate.y, 1e-5);

  // No position source: the current-position point has no position.
  ASSERT_EQ(1u, heat.at(0).size());
  // The point is kept with its weight and zoom range even though it could not be placed. Whoever
  // draws it has to test the geometry first.
  const auto* unplaced = static_cast<const CZvSmartMapHeatPointData*>(heat.at(0)[0].Get());
  EXPECT_EQ(5, unplaced->m_nWeight);
  EXPECT_EQ(3, unplaced->m_display.m_nDisplayMinZoom);
  EXPECT_FALSE(unplaced->m_pGeometry);
}

TEST(SceneRecordsWalkPositionTest, AHeatPointAtTheCurrentPositionTakesTheDevicesPosition) {
  // Parses by itself instead of using the fixture, because the position source must be set before
  // the walk and the fixture has already parsed without one.
  std::vector<uint8_t> bytes = ReadFixture("scene_records");
  if (bytes.empty()) GTEST_SKIP() << "fixtures not built (no protoc)";
  SmartDataCachePtr cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  // The callback fills in longitude, latitude and a third value, and returns true to say that the
  // position is known.
  parser.setCurrentPosition([](std::vector<double>& values) {
    values = {121.5, 31.25, 3.0};
    return true;
  });
  ASSERT_TRUE(parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene"));
  const auto* point = static_cast<const CZvSmartMapHeatPointData*>(cache->getHeatBucket().at(0)[0].Get());
  ASSERT_TRUE(point->m_pGeometry);
  // Filed under 0 like the unplaced point in the test above, but now with a geometry. The
  // comparison is exact, so the callback's value has to arrive unrounded.
  EXPECT_EQ(121.5, static_cast<const SmartPointGeometry*>(point->m_pGeometry.Get())->coordinate.x);
}

TEST_F(SceneRecordsWalkTest, AdvertDataKeepsItemsGroupsEntriesAndTags) {
  // The cache holds advert data as one record of its own and not in a bucket by kind, so it is
  // tested for presence before the cast.
  ASSERT_TRUE(cache->getAdvertData());
  const auto& advert = static_cast<const CZvSmartMapAdvertData&>(*cache->getAdvertData());
  EXPECT_EQ((std::vector<std::string>{"https://a.example/1", "https://a.example/2"}), advert.m_vecUrls);
  EXPECT_GT(advert.m_nCreateTime, 0);
  ASSERT_EQ(2u, advert.m_vecItems.size());
  const CZvSmartMapAdvertItem& item = *advert.m_vecItems[0];
  EXPECT_EQ(11, item.m_nItemId);
  EXPECT_EQ(99u, item.m_nValue64);
  EXPECT_EQ(0, item.m_nFlagValue);
  EXPECT_EQ(17, item.m_nMinZoom);
  EXPECT_EQ(20, item.m_nMaxZoom);
  ASSERT_EQ(1u, item.m_vecGroups.size());
  EXPECT_EQ(-1, item.m_vecGroups[0].valueC);
  ASSERT_EQ(1u, item.m_vecGroups[0].entries.size());
  const SmartAdvertEntry& entry = item.m_vecGroups[0].entries[0];
  EXPECT_EQ("one", entry.text1);
  EXPECT_EQ("four", entry.text4);
  EXPECT_EQ(5, entry.value);
  EXPECT_FALSE(entry.flag);
  // The position means something only when this flag is set, hence the fatal check ahead of the
  // coordinates.
  ASSERT_TRUE(entry.hasPosition);
  EXPECT_NEAR(2.0, entry.position.x, 1e-6);
  EXPECT_EQ(4.0, entry.position.z);
  // A later property of the same name replaces the earlier value.
  EXPECT_EQ("second", entry.properties.at("k"));
  ASSERT_EQ(2u, item.m_vecTags.size());
  EXPECT_EQ(8, item.m_vecTags[0].value);
  EXPECT_EQ(0, item.m_vecTags[1].value);
  EXPECT_EQ(19, advert.m_vecItems[1]->m_nMaxZoom);
  EXPECT_EQ(1, advert.m_vecItems[1]->m_nFlagValue);
}

TEST(SmartPostureContentTest, ThePostureMessageHoldsItsTwentyThreeValuesInOrder) {
  // Only five values are set. The others keep their defaults, which is where the zooms 20 and 3
  // read at indexes 9 and 10 come from.
  CZvSmartMapPostureData posture;
  posture.m_mapCenter[0] = 116.5;
  posture.m_fZoomLevel = 15.0f;
  posture.m_regionBox[3] = 4.0;
  posture.m_fPitchAngle = 30.0f;
  posture.m_overviewArea[0] = 7.0;
  qtk::shared_ptr<vitrel::Variants> content = posture.buildPostureMsgContent(3, "scene", 9, true);
  ASSERT_TRUE(content);
  ASSERT_EQ(kPostureContentCount, content->Count());
  // The type of `zero` decides how many bytes are copied and how they are read, so it must match
  // the type stored at that index: 0.0f for a float, 0.0 for a double. EXPECT_NE does not stop the
  // test, so the null check is needed before the copy.
  auto read = [&](int index, auto zero) {
    decltype(zero) out = zero;
    const vitrel::Value* value = content->Get(index);
    EXPECT_NE(nullptr, value);
    if (value != nullptr) memcpy(&out, value->Data(), sizeof out);
    return out;
  };
  EXPECT_EQ(3u, read(0, 0u));
  EXPECT_EQ(9, read(2, 0));
  EXPECT_EQ(116.5, read(3, 0.0));
  EXPECT_EQ(15.0f, read(8, 0.0f));
  EXPECT_EQ(20.0f, read(9, 0.0f));
  EXPECT_EQ(3.0f, read(10, 0.0f));
  // m_regionBox[3] is found at 14 and m_overviewArea[0] at 18. Giving one element of each array
  // its own value shows a shift in the order that equal zeros would hide.
  EXPECT_EQ(4.0, read(14, 0.0));
  EXPECT_EQ(30.0f, read(17, 0.0f));
  EXPECT_EQ(7.0, read(18, 0.0));
  // The last argument of the call sits at index 22, the end of the 23 values, and is stored as a
  // single byte.
  EXPECT_EQ(1, read(22, static_cast<uint8_t>(0)));
}

}  // namespace scene_reader_tests
}  // namespace smartmap
