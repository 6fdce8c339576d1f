// The overlay message of an overlay click, the click of a WIA hit and the
// overlay result of a selection query.
#include "overlay/core/map_tap_overlay_message.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/base/value.h"

namespace veld {
namespace {

// Checks the hand-off of overlay taps: a click record packed into a positional message list, a WIA
// hit turned into such a click record, and that record turned into a selection result. The first
// test gives the numeric fields different values, so two swapped slots show up. The second carries
// one record from the WIA hit into the result and changes two of its strings on the way to see
// what becomes of them.
TEST(MapTapOverlayMessageTest, AnOverlayMessageHoldsItsSeventeenValuesInOrder) {
  MapClickInfo info;
  info.overlayGuid = 0x123456789LL;
  info.itemGuid = 2;
  info.resultB = 3;  // marker index
  info.areaId = 4;
  info.overlayType = 5;
  info.overlayCode = 6;
  info.layer = 7;
  info.sub = 8;
  info.itemType = 0x1000000000ull;
  info.textA = "extend";
  info.resultA = 9;  // item extra
  info.trackCode = "feature";
  info.events = "events";
  qtk::shared_ptr<vitrel::Variants> list = BuildTapOverlayMessage(1.5f, 2.5f, info, 11, 12);
  ASSERT_EQ(list->Count(), kTapOverlayMessageCount);
  EXPECT_EQ(list->Get(0)->AsInt32(), 11);
  EXPECT_EQ(list->Get(1)->AsFloat(), 1.5f);
  EXPECT_EQ(list->Get(2)->AsFloat(), 2.5f);
  EXPECT_EQ(list->Get(3)->AsInt64(), 0x123456789LL);
  const int32_t ints[][2] = {{4, 2}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {9, 7}, {10, 8}, {12, 12}, {14, 9}};
  for (const auto& v : ints) EXPECT_EQ(list->Get(v[0])->AsInt32(), v[1]) << "value " << v[0];
  EXPECT_EQ(list->Get(11)->AsInt64(), 0x1000000000LL);
  EXPECT_EQ(list->Get(13)->ToString(), "extend");
  EXPECT_EQ(list->Get(15)->ToString(), "feature");
  EXPECT_EQ(list->Get(16)->ToString(), "events");
}

TEST(MapTapOverlayMessageTest, AWiaHitBecomesAnOverlayClickAndAResult) {
  WiaSelectInfo wia;
  wia.guid = 77;
  wia.subPriority = 3;
  wia.extendInfo = "{}";
  wia.functionCode = "F1";
  std::unique_ptr<MapClickInfo> info = NewWiaClickInfo(wia, true);
  EXPECT_EQ(info->overlayGuid, 77);
  EXPECT_EQ(info->overlayType, kTapWiaOverlayType);
  EXPECT_EQ(info->overlayCode, kTapWiaOverlaySubType);
  EXPECT_EQ(info->layer, kTapWiaMainPriority);
  EXPECT_EQ(info->sub, 3);
  EXPECT_EQ(info->functionCode, "F1");
  // The flag decides whether the function code is taken over; with false it stays empty. The rest
  // of this test uses the record made with true.
  EXPECT_TRUE(NewWiaClickInfo(wia, false)->functionCode.empty());
  EXPECT_FALSE(IsWiaGisSelection(wia));
  wia.kind = kTapWiaKindGis;
  wia.gisType = kMapPoiGisTypePoi;
  wia.gisId = "G";
  EXPECT_FALSE(IsWiaGisSelection(wia)) << "a GIS name is needed too";
  // Kind, GIS type and id are already set, so the name alone turns the answer to true.
  wia.gisName = "N";
  EXPECT_TRUE(IsWiaGisSelection(wia));

  SelectPoiInfo query;
  query.requestId = 4;
  query.winx = 10;
  query.winy = 20;
  // The result takes its function code from trackCode, so "code" replaces the "F1" of the hit, and
  // the events are left out.
  info->trackCode = "code";
  info->events = "dropped";
  std::unique_ptr<MapSelectOverlayResult> result(NewOverlaySelectResult(query, *info, 3, 116.0, 39.0));
  EXPECT_EQ(result->requestId, 4);
  EXPECT_EQ(result->winx, 10);
  EXPECT_EQ(result->clickLon, 116.0);
  EXPECT_EQ(result->clickZ, 0.0);
  EXPECT_EQ(result->info.overlayGuid, 77);
  EXPECT_EQ(result->info.functionCode, "code");
  EXPECT_TRUE(result->info.events.empty());
}

}  // namespace
}  // namespace veld
