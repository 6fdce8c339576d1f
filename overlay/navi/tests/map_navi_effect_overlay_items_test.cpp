// The explore and shield effect items: their geometry (built once), the
// effect position filter and conversion, the records, and the shield's
// all-or-none texture fetch from the map-core resource component.
#include "overlay/navi/map_navi_effect_overlay_items.h"

#include <gtest/gtest.h>

#include <set>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/system/texture.h"

namespace veld {
namespace {

using StubTexture = gpu_test::NullGpuTexture;

// A view whose environment holds a map-core resource component.
class ResourceView : public point_test::PointTestView {
 public:
  ResourceView() {
    ready = framework.Init();
    resources = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
    // The component joins the service table only after a successful Init. If Init fails, the view
    // still hands out a framework but the component is not in its table, so the tests that depend
    // on it assert ready first.
    if (ready) vitrel::ServiceTable(&framework).Add(maco::kMapCoreResourcesService, resources.Get());
  }
  vitrel::Framework* GetMapEnv() const override { return const_cast<vitrel::Framework*>(&framework); }
  // The smart pointer made here dies at the end of the statement, so from then on only a reference
  // held by the component can keep the stub texture alive.
  void Register(int32_t id) {
    resources->setResource(navi::kNaviResourceKind, id, vitrel::MakeSmart<StubTexture>().Get());
  }

  // Declared before resources, so the view's own reference to the component is dropped before the
  // framework is destroyed.
  vitrel::Framework framework;
  bool ready = false;
  vitrel::SmartPtr<maco::MapCoreResourceComponent> resources;
};

// Hangs one item of the given type on an overlay of its own, attached to a borrowed view and
// placed at the centre of that view's posture. The view is held as a raw pointer, so each test
// declares it before the fixture and it outlives it.
template <class Item>
class EffectFixture {
 public:
  explicit EffectFixture(ResourceView* view) : view_(view) {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, true);
    overlay_->getImpl()->setMapView(view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<Item>>(0, true);
    item = proxy_->impl();
    item->setOwner(overlay_->getImpl());
    item->setPosition({view_->posture.cx, view_->posture.cy, 0.0}, kOverlayCoordWorld20, false);
  }
  // The body runs before the members go away, so item and overlay are both still alive while the
  // two raw links, item to owner and overlay to view, are cut. After that it no longer matters
  // that proxy_ is destroyed before overlay_.
  ~EffectFixture() {
    item->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // Borrowed from proxy_, so it is valid for as long as the fixture lives.
  Item* item = nullptr;

 private:
  ResourceView* view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<Item>> proxy_;
};

// The corners run counter-clockwise from (-7, -7) in the plane z = 0, and both triangles share the
// diagonal from corner 0 to corner 2.
TEST(NaviEffectGeometryTest, ExploreSquareIsTwoTrianglesOfTheHalfSize) {
  const NaviEffectGeometry g = BuildExploreGeometry(7.0f);
  ASSERT_EQ(g.vertexCount(), navi::kExploreVertexCount);
  EXPECT_EQ(g.vertices, (std::vector<float>{-7, -7, 0, 7, -7, 0, 7, 7, 0, -7, 7, 0}));
  ASSERT_EQ(g.indexes.size(), navi::kExploreIndexCount);
  EXPECT_EQ(g.indexes, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST(NaviEffectGeometryTest, ShieldSphereIsAClosedGridOfUnitVectors) {
  const NaviEffectGeometry g = BuildShieldGeometry();
  ASSERT_EQ(g.vertexCount(), navi::kShieldVertexCount);
  ASSERT_EQ(g.indexes.size(), navi::kShieldIndexCount);
  EXPECT_EQ(g.indexes.size() / 3, navi::kShieldTriangleCount);
  for (size_t v = 0; v < g.vertexCount(); ++v) {
    const float x = g.vertices[3 * v], y = g.vertices[3 * v + 1], z = g.vertices[3 * v + 2];
    // The squared length is compared with 1, which needs no square root; the tolerance absorbs
    // float rounding in the sum.
    ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f) << "vertex " << v;
  }
  // The set is sorted, so its last element is the largest index; if that one is below the vertex
  // count, no index points past the vertex array.
  std::set<uint16_t> used(g.indexes.begin(), g.indexes.end());
  EXPECT_LT(*used.rbegin(), navi::kShieldVertexCount);
  // The first cell and the last one.
  EXPECT_EQ(std::vector<uint16_t>(g.indexes.begin(), g.indexes.begin() + 6),
            (std::vector<uint16_t>{0, 21, 1, 21, 22, 1}));
  // Rows are 21 vertices apart, so the cell in column i of row j starts at i + 21 * j. The last
  // one starts at 19 + 21 * 19 = 418 and its highest index is 418 + 22 = 440.
  const uint16_t last = 19 + 21 * 19;
  EXPECT_EQ(std::vector<uint16_t>(g.indexes.end() - 6, g.indexes.end()),
            (std::vector<uint16_t>{last, last + 21, last + 1, last + 21, last + 22, last + 1}));
}

// The first Layout builds the square from the record it finds then. A later record is stored and
// can be read back, but the vertices keep the first half size, so a caller has to set the size
// before the first Layout.
TEST(NaviEffectItemTest, ExploreGeometryIsBuiltOnceWhateverTheRecordSaysLater) {
  ResourceView view;
  EffectFixture<MapNaviExploreOverlayItem> f(&view);
  EXPECT_EQ(f.item->getGeometryBuildCount(), 0);
  NaviExploreRecord record = f.item->getData();
  record[navi::kExploreHalfSizeIndex] = 50.0f;
  f.item->setData(record);
  f.item->Layout(nullptr);
  ASSERT_EQ(f.item->getGeometryBuildCount(), 1);
  // Element 3 is the x of the second corner, which equals plus the half size.
  EXPECT_FLOAT_EQ(f.item->getGeometry().vertices[3], 50.0f);

  record[navi::kExploreHalfSizeIndex] = 80.0f;
  f.item->setData(record);
  f.item->Layout(nullptr);
  f.item->Layout(nullptr);
  EXPECT_EQ(f.item->getGeometryBuildCount(), 1);
  EXPECT_FLOAT_EQ(f.item->getGeometry().vertices[3], 50.0f);
  EXPECT_FLOAT_EQ(f.item->getData()[navi::kExploreHalfSizeIndex], 80.0f);
}

// Two separate switches are tried: the item's own visibility, then a visible item whose icon
// layers are all off. Either one has to stop Layout before the geometry is built.
TEST(NaviEffectItemTest, HiddenItemsBuildNothing) {
  ResourceView view;
  EffectFixture<MapNaviShieldOverlayItem> f(&view);
  f.item->setItemVisible(false);
  f.item->Layout(nullptr);
  EXPECT_EQ(f.item->getGeometryBuildCount(), 0);
  f.item->setItemVisible(true);
  f.item->iconLayers().setVisible(false, false, false);
  f.item->Layout(nullptr);
  EXPECT_EQ(f.item->getGeometryBuildCount(), 0);
}

TEST(NaviEffectItemTest, RecordsStartAtTheirDefaults) {
  ResourceView view;
  EffectFixture<MapNaviExploreOverlayItem> explore(&view);
  EffectFixture<MapNaviShieldOverlayItem> shield(&view);
  // Both records are read before any setData or Layout, so the values are the ones the items start
  // with.
  const NaviExploreRecord e = explore.item->getData();
  const NaviShieldRecord s = shield.item->getData();
  EXPECT_FLOAT_EQ(e[5], 100.0f);
  EXPECT_FLOAT_EQ(e[7], 120.0f / 255.0f);
  EXPECT_FLOAT_EQ(s[0], 90.0f);
  EXPECT_FLOAT_EQ(s[2], 0.75f);
  EXPECT_FLOAT_EQ(s[12], 1.0f);
}

// The second texture is the one held back, so a check that looked at just the first or the last id
// would pass too early. A failed fetch is not final: each Layout asks again until all three are
// there, and then the item keeps them.
TEST(NaviEffectItemTest, ShieldKeepsTexturesOnlyOnceAllThreeExist) {
  ResourceView view;
  ASSERT_TRUE(view.ready);
  EffectFixture<MapNaviShieldOverlayItem> f(&view);
  view.Register(navi::kNaviResourceFirst);
  view.Register(navi::kNaviResourceThird);
  f.item->Layout(nullptr);
  EXPECT_FALSE(f.item->hasTextures());
  f.item->Layout(nullptr);
  EXPECT_FALSE(f.item->hasTextures());  // asked again, still one missing

  view.Register(navi::kNaviResourceSecond);
  f.item->Layout(nullptr);
  EXPECT_TRUE(f.item->hasTextures());
  // Kept: the component losing them later changes nothing.
  view.resources->setResource(navi::kNaviResourceKind, navi::kNaviResourceSecond, nullptr);
  f.item->Layout(nullptr);
  EXPECT_TRUE(f.item->hasTextures());
}

TEST(NaviEffectItemTest, EffectPositionIgnoresUnsetAxesAndConvertsGeographic) {
  ResourceView view;
  EffectFixture<MapNaviShieldOverlayItem> f(&view);
  const Coord3D<double> world{1000.0, 2000.0, 3.0};
  f.item->setPosition3DEffect(world, kOverlayCoordWorld20);
  // A zero in x or in y is enough to drop the whole position, whatever the other axes hold. The
  // position set before must survive unchanged.
  const Coord3D<double> ignored[] = {{0.0, 2.0, 1.0}, {2.0, 0.0, 1.0}, {0.0, 0.0, 0.0}};
  for (const Coord3D<double>& p : ignored) {
    f.item->setPosition3DEffect(p, kOverlayCoordWorld20);
    // The filter has to work on the coordinates as given: a zero longitude or latitude would
    // convert to a pixel position that need not be zero.
    f.item->setPosition3DEffect(p, kOverlayCoordLonLat);
    const Coord3D<double> out = f.item->getPosition3DEffect();
    EXPECT_DOUBLE_EQ(out.x, world.x);
    EXPECT_DOUBLE_EQ(out.y, world.y);
    EXPECT_DOUBLE_EQ(out.z, world.z);
  }
  // Here z is zero and the position is still taken, so only x and y count as unset axes.
  f.item->setPosition3DEffect({116.4, 39.9, 0.0}, kOverlayCoordLonLat);
  double x = 0.0, y = 0.0;
  // The expected values come from the shared converter instead of fixed numbers, so the test
  // checks that the item converts, not how exact the projection is.
  LonLatToPixel20(116.4, 39.9, x, y);
  const Coord3D<double> geo = f.item->getPosition3DEffect();
  EXPECT_DOUBLE_EQ(geo.x, x);
  EXPECT_DOUBLE_EQ(geo.y, y);
}

TEST(MapCoreResourceComponentTest, ServesOnlyWhatWasRegistered) {
  ResourceView view;
  ASSERT_TRUE(view.ready);
  EXPECT_FALSE(view.resources->getResource(navi::kNaviResourceKind, navi::kNaviResourceFirst));
  view.Register(navi::kNaviResourceFirst);
  EXPECT_TRUE(view.resources->getResource(navi::kNaviResourceKind, navi::kNaviResourceFirst));
  // The same id under another kind finds nothing: kind and id together form the key.
  EXPECT_FALSE(view.resources->getResource(navi::kNaviResourceKind + 1, navi::kNaviResourceFirst));
  // The lookup through the framework must give back the very instance that was registered, and a
  // null framework gives an empty pointer.
  EXPECT_EQ(maco::GetMapCoreComponent(&view.framework).Get(), view.resources.Get());
  EXPECT_FALSE(maco::GetMapCoreComponent(nullptr));
}

}  // namespace
}  // namespace veld
