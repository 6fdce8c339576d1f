// Scene data items: the defaults of a fresh item, the data key computed
// once, and the shown flag passed down groups and areas.
#include "map_modules/components/map_data_items.h"

#include <gtest/gtest.h>

#include "glyph/text/string_hash_key.h"

namespace veld {
namespace {

TEST(MapDataItemsTest, AFreshItemHasTheDefaults) {
  auto item = vitrel::MakeSmart<PointData>();
  EXPECT_EQ(kMapDataPoint, item->GetType());
  EXPECT_TRUE(item->show);
  EXPECT_TRUE(item->isVisible());
  EXPECT_EQ(3, item->getMinZoom());
  EXPECT_EQ(20, item->getMaxZoom());
  EXPECT_EQ(1000, item->priority);
  EXPECT_FLOAT_EQ(999999.0f, item->rank);
  EXPECT_EQ(0u, item->getStoredDataKey());
  auto next = vitrel::MakeSmart<PointData>();
  EXPECT_NE(item->getObjectId(), next->getObjectId());
  auto overlay = vitrel::MakeSmart<GroundOverlayData>();
  for (float opacity : overlay->levelOpacity) EXPECT_FLOAT_EQ(1.0f, opacity);
}

TEST(MapDataItemsTest, TheDataKeyIsComputedOnceFromItsText) {
  auto item = vitrel::MakeSmart<PointData>();
  EXPECT_EQ(",", item->GetDataKeyText());
  item->featureCode = "shop";
  item->placemarkId = "p7";
  EXPECT_EQ("shop,p7", item->GetDataKeyText());
  const uint64_t key = item->GetDataKey();
  EXPECT_EQ(StringToHashKey("shop,p7"), key);
  EXPECT_NE(0u, key);
  item->featureCode = "cafe";
  EXPECT_EQ(key, item->GetDataKey());
}

TEST(MapDataItemsTest, HidingAGroupHidesChildrenAndGrandchildren) {
  auto outer = vitrel::MakeSmart<GroupData>();
  auto inner = vitrel::MakeSmart<GroupData>();
  auto child = vitrel::MakeSmart<PointData>();
  auto grandchild = vitrel::MakeSmart<PointData>();
  auto area = vitrel::MakeSmart<AreaData>();
  auto border = vitrel::MakeSmart<LineData>();
  area->children.push_back(border);
  inner->children.push_back(grandchild);
  inner->children.push_back(MapDataPtr());  // an empty slot is passed over
  outer->children.push_back(child);
  outer->children.push_back(inner);
  outer->children.push_back(area);
  outer->SetShow(false);
  for (MapData* item : {static_cast<MapData*>(outer.Get()), static_cast<MapData*>(inner.Get()),
                        static_cast<MapData*>(child.Get()), static_cast<MapData*>(grandchild.Get()),
                        static_cast<MapData*>(area.Get()), static_cast<MapData*>(border.Get())}) {
    EXPECT_FALSE(item->show) << item->GetType();
  }
  outer->SetShow(true);
  EXPECT_TRUE(grandchild->show);
  EXPECT_TRUE(border->show);

  auto surface = vitrel::MakeSmart<LineSurfaceData>();
  auto object = vitrel::MakeSmart<LottieData>();
  surface->attached = object;
  surface->SetShow(false);
  EXPECT_FALSE(object->show);
  EXPECT_EQ(kMapDataLineSurface, surface->GetType());
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

TEST(MapDataItemsTest, APlacemarkNamedAfterItsItemTakesTheItemsDataKey) {
  struct Case {
    const char* featureCode;
    const char* placemarkId;
  };
  for (const Case& c : {Case{"shop", "p7"}, Case{"", ""}, Case{"", "p1"}}) {
    auto item = vitrel::MakeSmart<PointData>();
    item->featureCode = c.featureCode;
    item->placemarkId = c.placemarkId;
    PlacemarkData placemark;
    placemark.setItem(*item);
    EXPECT_EQ(item->GetDataKey(), placemark.getKeyId()) << c.featureCode << "," << c.placemarkId;
  }
  PlacemarkData plain("a,,b", "-x");
  EXPECT_EQ("a,b-x", plain.getItemKey());
  EXPECT_EQ(StringToHashKey("a,b-x"), plain.getKeyId());
}

}  // namespace
}  // namespace veld
