// The type-code factories: which codes make which kinds, the codes without
// an entry, the lock flag, and the single reference a new handle holds.
#include "overlay/navi/facet/map_overlay_factory.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

#include "overlay/core/map_group_overlay.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/point/map_deepinfo_overlay_item.h"
#include "overlay/point/map_point_overlay.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"

namespace veld {
namespace {

// Drives the overlay, item and navigation-item factories over ranges and lists of type codes, and
// checks whether a handle comes back and which implementation and proxy classes sit behind it.
// Overlay codes run through one range whose gaps are held in this set, while item codes are single
// bits listed in a table further down. A handle holds a proxy and the proxy leads to its
// implementation through getImpl, so many tests look at both ends of that link. The last test
// follows the reference counts as a handle is dropped. The tests share only constant tables and
// may run in any order.
const std::set<int32_t> kCodesWithoutOverlay = {7, 12, 20, 21};

TEST(OverlayFactoryTest, EveryOverlayCodeAnswersItsTypeAndTheGapsGiveNull) {
  for (int32_t code = -2; code <= 31; ++code) {
    SCOPED_TRACE(code);
    MapOverlayWrap overlay = CreateOverlayByType(code, false);
    // A code outside the first and last constants, or in the gap set, must give an empty handle;
    // the loop then moves on, since the checks below would dereference it.
    if (code < kMapOverlayTypeFirst || code > kMapOverlayTypeLast || kCodesWithoutOverlay.count(code) != 0) {
      EXPECT_FALSE(overlay);
      continue;
    }
    ASSERT_TRUE(overlay);
    // The store overlay answers the generic code.
    EXPECT_EQ(overlay->getType(), code == kMapOverlayTypeStore ? kMapOverlayTypeBase : code);
    // The link has to run both ways: from the proxy to its implementation, and back to the very
    // object the handle holds.
    EXPECT_EQ(overlay->getImpl()->getProxy(), overlay.Get());
  }
}

TEST(OverlayFactoryTest, CodesMakeTheirKinds) {
  MapOverlayWrap point = CreateOverlayByType(kMapOverlayTypePoint, false);
  EXPECT_NE(dynamic_cast<MapPointOverlay*>(point->getImpl()), nullptr);
  EXPECT_NE(dynamic_cast<MapPointOverlayProxy*>(point.Get()), nullptr);
  MapOverlayWrap group = CreateOverlayByType(kMapOverlayTypeGroup, false);
  EXPECT_NE(dynamic_cast<MapGroupOverlay*>(group->getImpl()), nullptr);
  EXPECT_NE(dynamic_cast<MapGroupOverlayProxy*>(group.Get()), nullptr);
  // The own-position overlay is a point overlay; the route a polyline.
  MapOverlayWrap gps = CreateOverlayByType(kMapOverlayTypeGPS, false);
  EXPECT_NE(dynamic_cast<MapPointOverlay*>(gps->getImpl()), nullptr);
  MapOverlayWrap route = CreateOverlayByType(kMapOverlayTypeRoute, false);
  EXPECT_NE(dynamic_cast<MapPolylineOverlay*>(route->getImpl()), nullptr);
  MapOverlayWrap store = CreateOverlayByType(kMapOverlayTypeStore, false);
  EXPECT_NE(dynamic_cast<MapStoreOverlay*>(store->getImpl()), nullptr);
  MapOverlayWrap generic = CreateOverlayByType(kMapOverlayTypeBase, false);
  // typeid sees the dynamic type only through a reference to a polymorphic object. Unlike
  // dynamic_cast, comparing typeids also turns down derived classes, so this proves the generic
  // code makes the base kind itself.
  const auto& genericImpl = *generic->getImpl();
  EXPECT_EQ(typeid(genericImpl), typeid(MapBaseOverlay));

  MapOverlayWrap geometry = CreateOverlayByType(kMapOverlayTypeGeometry3D, false);
  auto* geometryImpl = dynamic_cast<Map3DGeometryOverlay*>(geometry->getImpl());
  ASSERT_NE(geometryImpl, nullptr);
  EXPECT_TRUE(geometryImpl->Attributes().getExtraFlag());
  EXPECT_TRUE(geometryImpl->getIndex().empty());
  EXPECT_TRUE(geometryImpl->getGeometryStore().entries.empty());
  EXPECT_EQ(geometryImpl->getGeometryStore().lock, nullptr);
  // The standard unordered containers start with a factor of 1.0, so a store that set a factor of
  // its own would show here.
  EXPECT_FLOAT_EQ(geometryImpl->getGeometryStore().entries.max_load_factor(), 1.0f);
}

TEST(OverlayFactoryTest, TheLockFlagReachesTheOverlayAndCode8AlwaysLocks) {
  for (bool lock : {false, true}) {
    // The temporary handle lives until the end of the full expression, so the implementation is
    // still alive while its flag is read.
    EXPECT_EQ(CreateOverlayByType(kMapOverlayTypeBase, lock)->getImpl()->isThreadSafe(), lock);
    EXPECT_EQ(CreateOverlayByType(kMapOverlayTypePoint, lock)->getImpl()->isThreadSafe(), lock);
    // Only the round with lock false tells this kind apart: the two above then answer false and
    // this one still answers true.
    EXPECT_TRUE(CreateOverlayByType(kMapOverlayTypeAlwaysLocked, lock)->getImpl()->isThreadSafe());
  }
}

// Each entry has exactly one bit set, which is what lets the type check below use a bitwise and.
// The values need 64 bits: the largest, 0x800000000000, is bit 47.
const uint64_t kItemCodes[] = {
    0x1,           0x2,           0x10,           0x20,           0x40,           0x80,
    0x2000,        0x4000,        0x8000,         0x20000,        0x40000,        0x200000,
    0x800000,      0x1000000,     0x2000000,      0x4000000,      0x8000000,      0x10000000,
    0x20000000,    0x40000000,    0x100000000,    0x8000000000,   0x10000000000,  0x20000000000,
    0x40000000000, 0x80000000000, 0x100000000000, 0x400000000000, 0x800000000000,
};

TEST(OverlayFactoryTest, EveryListedItemCodeMakesAnItemOfThatTypeWithThePriority) {
  // Four rows of six and one of five make 29, so an entry dropped from the table or added to it
  // fails here before the loop.
  ASSERT_EQ(sizeof(kItemCodes) / sizeof(kItemCodes[0]), 29u);
  for (uint64_t code : kItemCodes) {
    SCOPED_TRACE(code);
    MapOverlayItemWrap item = CreateOverlayItemByType(code, 42, true);
    ASSERT_TRUE(item);
    // 0x2000 makes the class of 0x4000, which reports 0x4000.
    const uint64_t reported = code == kMapOverlayItemTypePolyline3DColor ? kMapOverlayItemTypePolyline3DColorAlt : code;
    // The and leaves room for an item that reports more bits than the one it was asked for; only a
    // type without the bit fails.
    EXPECT_NE(item->getItemType() & reported, 0u);
    // The second factory argument, the priority of the test's name, is read back through
    // getItemCode.
    EXPECT_EQ(item->getItemCode(), 42);
    EXPECT_EQ(item->getImpl()->getProxy(), item.Get());
  }
  MapOverlayItemWrap deepInfo = CreateOverlayItemByType(0x1000000, 0, false);
  EXPECT_NE(dynamic_cast<MapDeepInfoOverlayItem*>(deepInfo->getImpl()), nullptr);
  EXPECT_NE(dynamic_cast<MapDeepInfoOverlayItemProxy*>(deepInfo.Get()), nullptr);
  MapOverlayItemWrap point = CreateOverlayItemByType(0x1, 0, false);
  EXPECT_NE(dynamic_cast<MapPointOverlayItemProxy*>(point.Get()), nullptr);
}

TEST(OverlayFactoryTest, ItemCodesOutsideTheTableGiveNull) {
  // Three sorts of bad code: zero, single bits that no kind has, and combinations of listed bits
  // such as 0x2001, which is 0x2000 with 0x1. A factory that tested for bits instead of comparing
  // the whole code would make an item for the combinations.
  const uint64_t unlisted[] = {0,
                               0x3,
                               0x4,
                               0x8,
                               0x100,
                               0x10000,
                               0x80000000,
                               0x200000000,
                               0x200000000000,
                               0x1000000000000,
                               0x8000000000000000ull,
                               0x2001};
  // The failing code is printed in decimal, so 0x2001 would show as 8193.
  for (uint64_t code : unlisted) EXPECT_FALSE(CreateOverlayItemByType(code, 0, false)) << code;
}

TEST(OverlayFactoryTest, Codes0x2000And0x4000MakeTheSameClass) {
  MapOverlayItemWrap a = CreateOverlayItemByType(0x2000, 0, false);
  MapOverlayItemWrap b = CreateOverlayItemByType(0x4000, 0, false);
  ASSERT_TRUE(a && b);
  const auto& aImpl = *a->getImpl();
  const auto& bImpl = *b->getImpl();
  EXPECT_EQ(typeid(aImpl), typeid(bImpl));
  // The comparison above would also hold if both codes made some other class; this one names the
  // class.
  EXPECT_EQ(typeid(aImpl), typeid(MapPolyline3DColorOverlayItem));
  EXPECT_EQ(a->getItemType(), b->getItemType());
}

TEST(OverlayFactoryTest, NavigationItemCodes) {
  // Navigation codes are consecutive numbers, not bits: 3 is valid here although
  // CreateOverlayItemByType refuses it. The loop goes one step past either end, to -1 and 6.
  for (int32_t code = -1; code <= 6; ++code) {
    MapOverlayItemWrap item = CreateNaviOverlayItemByType(code, 7, false);
    EXPECT_EQ(static_cast<bool>(item), code >= 0 && code <= 5) << code;
    if (item) {
      EXPECT_EQ(item->getItemCode(), 7);
    }
  }
  MapOverlayItemWrap line = CreateNaviOverlayItemByType(kMapNaviItemTypeLine, 0, false);
  EXPECT_NE(dynamic_cast<MapPolylineOverlayItem*>(line->getImpl()), nullptr);
  MapOverlayItemWrap arc = CreateNaviOverlayItemByType(kMapNaviItemTypeArc, 0, false);
  EXPECT_NE(dynamic_cast<MapSectorOverlayItem*>(arc->getImpl()), nullptr);
  MapOverlayItemWrap radar = CreateNaviOverlayItemByType(kMapNaviItemTypeRadarWave, 0, false);
  EXPECT_NE(dynamic_cast<MapPoint3DOverlayItem*>(radar->getImpl()), nullptr);
  // The class check above would pass for any 3D point item; the type bit is what marks this one as
  // a radar wave.
  EXPECT_NE(radar->getItemType() & kMapOverlayItemTypeRadarWave, 0u);
}

TEST(OverlayFactoryTest, TheHandleHoldsTheOnlyReference) {
  for (int32_t code : {kMapOverlayTypePoint, kMapOverlayTypeGroup, kMapOverlayTypeBase}) {
    MapOverlayWrap overlay = CreateOverlayByType(code, true);
    // A single holder reads as exactly kRefCountBias, and a second holder adds 1.
    EXPECT_EQ(overlay->GetRefCount(), vitrel::kRefCountBias);
    // The proxy holds the only reference of its implementation; dropping
    // the handle destroys the proxy, which lets go of the implementation.
    vitrel::SmartPtr<MapBaseOverlay> impl(overlay->getImpl());
    EXPECT_EQ(impl->GetRefCount(), vitrel::kRefCountBias + 1);
    overlay = nullptr;
    // The extra reference in impl keeps the implementation alive after its proxy, so its cleared
    // back pointer can still be read.
    EXPECT_EQ(impl->getProxy(), nullptr);
    EXPECT_EQ(impl->GetRefCount(), vitrel::kRefCountBias);
  }
  MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, true);
  EXPECT_EQ(item->GetRefCount(), vitrel::kRefCountBias);
  // Items follow the same pattern: this second holder outlives the proxy, and the count falls back
  // to one holder once the proxy is gone.
  vitrel::SmartPtr<MapBaseOverlayItem> itemImpl(item->getImpl());
  item = nullptr;
  EXPECT_FALSE(itemImpl->hasProxy());
  EXPECT_EQ(itemImpl->GetRefCount(), vitrel::kRefCountBias);
}

}  // namespace
}  // namespace veld
