// Heat items: made from point and multi-point placemarks, their world
// position computed once, and visibility by zoom window and screen margin.
#include "smartmap/smart_heat_item.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/math/camera.h"

namespace smartmap {
namespace heat_item_tests {

// Puts every world point at the screen x the test sets.
class PlacingCamera : public vitrel::Camera {
 public:
  // The viewport must have a size, because the visibility test measures its margin from the edges.
  PlacingCamera() {
    vitrel::CameraViewport viewport;
    viewport.width = 800;
    viewport.height = 600;
    SetViewport(viewport);
  }
  // The world point is ignored and the projection never fails. The y value stays at mid-height, so
  // x alone decides.
  bool WorldToScreen(vitrel::Vector3f& out, const vitrel::Vector3d&, bool) override {
    out.x = screenX;
    out.y = 300.0f;
    out.z = 0.5f;
    return true;
  }
  float screenX = 400.0f;
};

// Weight, window and first attribute are the same for every geometry, so the tests can check that
// they are copied to the items.
SmartHeatPlacemark Placemark(SmartGeometryPtr geometry) {
  SmartHeatPlacemark placemark;
  placemark.geometry = geometry;
  placemark.weight = 7;
  placemark.minZoom = 3;
  placemark.maxZoom = 20;
  placemark.attributes[0] = 9;
  return placemark;
}

TEST(SmartHeatItemTest, PointAndMultiPointPlacemarksMakeOneItemPerPoint) {
  std::vector<vitrel::SmartPtr<CZvSmartMapHeatItem>> items;
  SmartGeometryPtr point = createGeometry(kGeometryPoint);
  static_cast<SmartPointGeometry*>(point.Get())->coordinate = {116.4, 39.9, 5.0};
  const SmartHeatPlacemark single = Placemark(point);
  BuildHeatItems(&single, items);
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(116.4, items[0]->longitude);
  EXPECT_EQ(5.0, items[0]->height);
  EXPECT_EQ(7.0f, items[0]->weight);
  EXPECT_EQ(20.0f, items[0]->maxZoom);
  EXPECT_EQ(9, items[0]->attributes[0]);

  SmartGeometryPtr multi = createGeometry(kGeometryMultiPoint);
  // This shares the geometry with multi, so the members added below show up here too, even though
  // the placemark is const.
  const SmartHeatPlacemark empty = Placemark(multi);
  BuildHeatItems(&empty, items);
  EXPECT_EQ(1u, items.size());
  // The same point twice gives two items, as nothing is merged. The list is added to and not
  // cleared, so 1 becomes 3.
  static_cast<SmartMultiGeometry*>(multi.Get())->members = {point, point};
  BuildHeatItems(&empty, items);
  EXPECT_EQ(3u, items.size());
  const SmartHeatPlacemark line = Placemark(createGeometry(kGeometryLineString));
  BuildHeatItems(&line, items);
  // A line geometry and a null placemark both add nothing.
  BuildHeatItems(nullptr, items);
  EXPECT_EQ(3u, items.size());
}

TEST(SmartHeatItemTest, TheWorldPositionIsComputedOnce) {
  CZvSmartMapHeatItem item;
  item.longitude = 116.4;
  item.latitude = 39.9;
  double x = 0.0;
  double y = 0.0;
  // Starts at 1 so that the 0 expected below must have been written by the call.
  double z = 1.0;
  item.GetWorldPosition(x, y, z);
  EXPECT_GT(x, 0.0);
  EXPECT_EQ(0.0, z);
  // Moving the item after the first call changes nothing, because the position worked out then is
  // kept.
  item.longitude = 0.0;
  double again = 0.0;
  item.GetWorldPosition(again, y, z);
  EXPECT_EQ(x, again);
}

TEST(SmartHeatItemTest, VisibleInItsZoomWindowAndWithinTheMarginOfTheViewport) {
  PlacingCamera camera;
  CZvSmartMapHeatItem item;
  item.longitude = 116.4;
  item.latitude = 39.9;
  struct Case {
    float zoom;
    float screenX;
    bool visible;
  };
  // The item keeps its default window. 20.7 still counts as level 20 while 21.0 is outside, and
  // 2.9 is below the start. Sideways, points stay visible up to 120 pixels past an edge: with a
  // width of 800, 920 is in and 921 is out.
  const Case cases[] = {
      {20.7f, 400.0f, true},   {2.9f, 400.0f, false}, {21.0f, 400.0f, false}, {15.0f, -100.0f, true},
      {15.0f, -130.0f, false}, {15.0f, 920.0f, true}, {15.0f, 921.0f, false},
  };
  for (const Case& c : cases) {
    camera.screenX = c.screenX;
    SmartHeatView view;
    view.camera = &camera;
    view.zoom = c.zoom;
    view.scale = 1.0f;
    EXPECT_EQ(c.visible, item.IsVisible(view)) << c.zoom << " at " << c.screenX;
  }
  SmartHeatView noCamera;
  noCamera.zoom = 15.0f;
  // Without a camera there is no screen position, so the item counts as hidden even at a fitting
  // zoom.
  EXPECT_FALSE(item.IsVisible(noCamera));
}

}  // namespace heat_item_tests
}  // namespace smartmap
