// The view's card drawer: scale, image loading from the provider (with its
// size checks), resources and a draw into the named target; the drawers a
// view hands out.
#include "map_modules/framework/view/card/map_view_card_drawer.h"

#include <gtest/gtest.h>

#include "map_modules/framework/view/card/tests/card_drawer_test_support.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"

namespace veld {
namespace {

using card_drawer_test::FixedImageProvider;
using card_drawer_test::RecordingCanvas;

// `bytes` is independent of w and h, so a test can make a buffer that disagrees with its stated
// size.
MapCardImageInfo Image(int32_t w, int32_t h, size_t bytes) {
  MapCardImageInfo info;
  info.width = w;
  info.height = h;
  info.buffer.assign(bytes, 0xFF);
  info.scale = 2.0f;
  return info;
}

TEST(MapViewCardDrawerTest, ScalesAtOrBelowZeroAreIgnored) {
  MapViewCardDrawer drawer;
  // The good value comes first: ending at 2.0 shows both that it was kept, as the default is 1.0,
  // and that 0 and -1 did not replace it.
  for (float s : {2.0f, 0.0f, -1.0f}) drawer.setScale(s);
  EXPECT_EQ(2.0f, drawer.scale());
}

TEST(MapViewCardDrawerTest, ImagesComeFromTheProviderOnlyWhenTheirPixelsFit) {
  MapViewCardDrawer drawer;
  EXPECT_FALSE(drawer.imageLoader().loadImage("a", "x"));  // no provider
  FixedImageProvider provider;
  // Exactly enough: 2 x 3 x 4 = 24 bytes. The next image is one byte short of that.
  provider.images["ok"] = Image(2, 3, 24);
  provider.images["short"] = Image(2, 3, 23);
  provider.images["zero"] = Image(0, 3, 24);
  // The signs cancel out: -2 x -3 x 4 is 24 again, which the buffer covers, so only the check for
  // sizes at or below 0 refuses this one.
  provider.images["negative"] = Image(-2, -3, 24);
  provider.images["empty"] = Image(2, 3, 0);
  // In 32-bit arithmetic this product would wrap to 4, which 16 bytes would cover; the 64-bit
  // product is far larger than the buffer.
  provider.images["huge"] = Image(0x7FFFFFFF, 0x7FFFFFFF, 16);
  drawer.setImageProvider(&provider);
  card::BitmapHandle ok = drawer.imageLoader().loadImage("ok", "x");
  ASSERT_TRUE(ok);
  EXPECT_EQ(2, ok->getWidth());
  EXPECT_EQ(3, ok->getHeight());
  EXPECT_EQ(24u, ok->getByteLength());
  EXPECT_EQ(2.0f, ok->getScale());
  EXPECT_EQ("ok|x", provider.asked.back());
  // "missing" was never put in the map, so there the provider itself says no; the other names fail
  // on what it returned.
  for (const char* name : {"short", "zero", "negative", "empty", "huge", "missing"}) {
    EXPECT_FALSE(drawer.imageLoader().loadImage(name, "")) << name;
  }
}

class CountedResource : public vitrel::RefCounted {};

// Hands out the same object for every index and logs the index, so tests can compare pointers and
// count requests.
class IndexedResources : public IMapCardResourceSource {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> getResource(int32_t index) override {
    asked.push_back(index);
    return resource;
  }
  vitrel::SmartPtr<vitrel::RefCounted> resource = vitrel::MakeSmart<CountedResource>();
  std::vector<int32_t> asked;
};

TEST(MapViewCardDrawerTest, TheResourceSourceGivesResourceZeroAndADrawGoesToTheTarget) {
  MapViewCardDrawer drawer;
  IndexedResources resources;
  drawer.setResourceSource(&resources);
  EXPECT_EQ(resources.resource.Get(), drawer.resource());
  // Setting the source asks for index 0 straight away, and only once.
  EXPECT_EQ(std::vector<int32_t>{0}, resources.asked);
  drawer.setResourceSource(nullptr);
  EXPECT_EQ(nullptr, drawer.resource());

  RecordingCanvas canvas;
  drawer.setCanvas(&canvas);
  drawer.setTarget(7);
  int user = 0;
  ASSERT_TRUE(drawer.drawCard(3, "<div style='width:20px;height:10px;background-color:#FFFF0000'/>", &user));
  EXPECT_EQ(&user, drawer.userData());
  EXPECT_EQ(3, drawer.lastDrawnId());
  EXPECT_EQ(std::vector<int32_t>{7}, canvas.boundTargets);
  EXPECT_EQ(1, canvas.passes.load());
  // The scale is still its default of 1.0 here, and the width comes out as the 20 of the markup.
  EXPECT_EQ(20.0f, drawer.card().getWidth());
  // Markup that can't be inflated ends the draw before a target is bound or a pass begun, so the
  // pass count below stays at 1.
  EXPECT_FALSE(drawer.drawCard(4, "<div", nullptr));
  EXPECT_EQ(1, canvas.passes.load());
}

class MapViewCardDrawersTest : public maptest::PlainMapViewTest {};

// Every drawer the view hands out is a new one, owned by the caller and
// bound to the view's card resources as they are when it is made.
TEST_F(MapViewCardDrawersTest, TheViewHandsOutNewDrawersBoundToItsCardResources) {
  ASSERT_TRUE(MakeView(1));
  MapViewResources& resources = view_->parts().resources;
  std::unique_ptr<MapViewCardDrawer> unbound = resources.createCardDrawer();
  ASSERT_TRUE(unbound);
  EXPECT_EQ(nullptr, unbound->resource());
  IndexedResources source;
  resources.setCardResourceSource(&source);
  std::unique_ptr<MapViewCardDrawer> first = resources.createCardDrawer();
  std::unique_ptr<MapViewCardDrawer> second = resources.createCardDrawer();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(source.resource.Get(), first->resource());
  EXPECT_EQ(source.resource.Get(), second->resource());
  // One request from each of the two drawers made after the source was set; the unbound drawer
  // made none.
  EXPECT_EQ((std::vector<int32_t>{0, 0}), source.asked);
  EXPECT_EQ(nullptr, unbound->resource());  // made before the resources came
  // Their cards draw through the view's card canvas.
  MapViewCanvasPair* canvases = view_->parts().frameStep.getCanvases();
  ASSERT_NE(canvases, nullptr);
  // The unbound drawer is included: lacking a resource doesn't keep it from having the view's
  // drawing target and a canvas.
  for (MapViewCardDrawer* drawer : {unbound.get(), first.get(), second.get()}) {
    EXPECT_EQ(canvases->getCardDrawingTarget().Get(), drawer->drawingTarget());
    EXPECT_NE(nullptr, drawer->card().getCanvas());
  }
  // `resources` is a reference into the view, so this has to come before ReleaseView.
  resources.setCardResourceSource(nullptr);
  ReleaseView();
  // The drawers outlive the view that made them.
  first->setScale(2.0f);
  EXPECT_EQ(2.0f, first->scale());
  // The drawer holds its own reference to the drawing target, so the target is still there after
  // the view is gone. True here means that the markup was laid out; it says nothing about pixels
  // reaching a frame.
  EXPECT_TRUE(first->drawCard(2, "<div style='width:4px;height:4px;background-color:#FF0000FF'/>", nullptr));
}

}  // namespace
}  // namespace veld
