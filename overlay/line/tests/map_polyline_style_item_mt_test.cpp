// The polyline style item under concurrent use: host threads set its
// geometry and style key and replace its overlay's line style source while
// the logic thread lays it out (mapping the style and rebuilding the line
// component) as the items' one writer, as the overlay scene does: the
// host's changes are commands of the view, applied at the start of a frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "platform/tests/wait_until.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "scene/line_component/map_line_component.h"

namespace veld {
namespace {

LineStyleSource SourceOfWidth(float width) {
  return [width](uint64_t, int32_t, int32_t, LineStyle* out) {
    out->geometryKind = 2;
    out->width = width;
    out->secondWidth = width > 6.0f ? 2.0f * width : 0.0f;
    out->colour = 0xFF2060E0u;
    return true;
  };
}

TEST(PolylineStyleItemMtTest, HostOptionsAndStyleSourcesWhileTheLogicThreadLaysOut) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypePolylineStyle, true);
  ASSERT_TRUE(overlay);
  facet->addOverlay(overlay);
  auto* styles = static_cast<MapPolylineStyleOverlay*>(overlay->getImpl());
  MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypePolylineStyle, 0, true);
  ASSERT_TRUE(wrap);
  overlay->addItemInner(wrap);
  auto* item = static_cast<MapPolylineStyleOverlayItem*>(wrap->getImpl());
  vitrel::SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
  framework.GetRenderView()->SetCamera(camera.Get(), nullptr);

  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::atomic<int> ready{0};
  OverlayCommandQueue& commands = facet->hostCommands();
  std::thread logic([&] {
    // Once the writers are done the last options and style stand: the
    // frames go on until the line is ready with them (a bounded number).
    int afterWriters = 0;
    while (writersLeft.load() > 0 || frames.load() < 3 || (ready.load() == 0 && afterWriters++ < 1000)) {
      commands.applyPending();
      vitrel::RefQueue<vitrel::Renderer> queue;
      vitrel::LayoutParameter layout(&framework);
      layout.BeginFrame();
      layout.SetQueues(&queue, &queue);
      {
        MapBaseOverlayItem::SoleWriterScope pass(styles);
        item->Layout(&layout);
        if (const MapLineComponent* component = item->getComponent()) ready.fetch_add(component->isReady() ? 1 : 0);
        (void)item->isIntersectCircle(view->posture.cx, view->posture.cy, 4);
      }
      layout.SetQueues(nullptr, nullptr);
      queue.Clear();
      frames.fetch_add(1);
    }
  });
  // The host calls below are commands once the logic thread drives the
  // queue.
  engine_test::WaitUntil([&] { return commands.isDrivenElsewhere(); });
  std::thread options([&] {
    for (int round = 0; round < 300; ++round) {
      PolylineStyleItemOptions o;
      std::vector<Coord3D<double>> points;
      for (int i = 0; i < 2 + round % 30; ++i) {
        Coord3D<double> g;
        PixelToLonLat(20, view->posture.cx - 100.0 + i * 8.0, view->posture.cy + (i % 4) * 6.0, g.x, g.y);
        points.push_back(g);
      }
      o.geometry.set(points);
      o.styleKey.set(StyleKeyParts{round % 3, 7});
      item->setOptions(o);
      (void)item->getOptions();
      (void)item->isLookSettled();
      (void)item->getPointCount();
    }
    writersLeft.fetch_sub(1);
  });
  std::thread sources([&] {
    for (int round = 0; round < 300; ++round) styles->setLineStyleSource(SourceOfWidth(4.0f + round % 6));
    writersLeft.fetch_sub(1);
  });
  options.join();
  sources.join();
  logic.join();
  commands.stop();
  EXPECT_GE(frames.load(), 3);
  EXPECT_GT(ready.load(), 0) << "the line took a style and chose its pieces";
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  overlay->clearAll();
  facet->removeOverlay(overlay);
}

}  // namespace
}  // namespace veld
