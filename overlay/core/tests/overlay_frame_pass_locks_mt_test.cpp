// The frame pass over an overlay holding one item of every kind takes the
// owner's mutex not once: inside the pass's sole-writer scope neither the
// items' reads nor their writes lock. Outside the scope (a host thread's
// direct call) the same items still lock, so the counting mutex sees them.
// A host thread's taps and getters of every kind meet those lock-free
// frames safely (run under ThreadSanitizer).
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_polygon_overlay_item.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "platform/tests/wait_until.h"
#include "qtk/lock.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace veld {
namespace frame_pass_locks_test {
namespace {

// The owner's mutex, counting how often it is taken.
class CountingMutex : public qtk::Mutex {
 public:
  int Lock() override {
    locks.fetch_add(1);
    return qtk::Mutex::Lock();
  }
  std::atomic<int> locks{0};
};

struct KindCase {
  const char* name;
  uint64_t code;
  // A navigation item code (CreateNaviOverlayItemByType).
  bool navi = false;
};

constexpr KindCase kKinds[] = {
    {"point", kMapOverlayItemTypePoint},
    {"3d point", kMapOverlayItemTypePoint3D},
    {"polygon", kMapOverlayItemTypePolygon},
    {"plain polyline", kMapOverlayItemTypePlainPolyline},
    {"plain arrow", kMapOverlayItemTypePlainArrow},
    {"3d arrow", kMapOverlayItemTypeArrow3D},
    {"3d colour polyline", kMapOverlayItemTypePolyline3DColor},
    {"3d colour polyline (second code)", kMapOverlayItemTypePolyline3DColorAlt},
    {"sector", kMapOverlayItemTypeSector},
    {"skeleton", kMapOverlayItemTypeSkeleton},
    {"plane", kMapOverlayItemTypePlane},
    {"raster", kMapOverlayItemTypeRaster},
    {"lottie", kMapOverlayItemTypeLottie},
    {"deep info", kMapOverlayItemTypeDeepInfo},
    {"extended 3d point", kMapOverlayItemTypePoint3DExtended},
    {"particle", kMapOverlayItemTypeParticle},
    {"animation label", kMapOverlayItemTypeAnimationLabel},
    {"twist arrow", kMapOverlayItemTypeTwistArrow},
    {"wing arrow", kMapOverlayItemTypeWingArrow},
    {"multi-line colour polyline", kMapOverlayItemTypePolyMultiLine3DColor},
    {"curve-meet sector", kMapOverlayItemTypeCurveMeetSector},
    {"box", kMapOverlayItemTypeBox},
    {"model", kMapOverlayItemTypeModel},
    {"style polyline", kMapOverlayItemTypePolylineStyle},
    {"style point", kMapOverlayItemTypePointStyle},
    {"indicative arrow", kMapOverlayItemTypeIndicativeArrow},
    {"lane polyline", kMapOverlayItemTypeLanePolyline},
    {"scale-line widget", kMapOverlayItemTypeWidgetScaleLine},
    {"traffic-bar widget", kMapOverlayItemTypeWidgetTMCBar},
    {"navigation line", kMapNaviItemTypeLine, true},
    {"arc", kMapNaviItemTypeArc, true},
    {"navigation point", kMapNaviItemTypePoint, true},
    {"explore point", kMapNaviItemTypeExplore, true},
    {"shield", kMapNaviItemTypeShield, true},
    {"radar wave", kMapNaviItemTypeRadarWave, true},
};

// A framework with a camera: the frames lay out into a parameter of its
// own, as the view's layout tree hands them one.
struct FrameSetup {
  FrameSetup() {
    initialized = framework.Init();
    framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
  }
  ~FrameSetup() { framework.GetRenderView()->SetCamera(nullptr, nullptr); }
  vitrel::Framework framework;
  vitrel::SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
  bool initialized = false;
};

// A generic overlay on a test view, owning the counting mutex, holding
// the item of `code` (a polygon gets a ring, so that its layout builds a
// mesh, and the lines and arrows a path; a navigation code is taken from
// the navigation factory).
struct OneKind {
  explicit OneKind(uint64_t code, bool navi = false) : overlay(CreateOverlayByType(kMapOverlayTypeBase, true)) {
    overlay->getImpl()->setMapView(&view);
    overlay->getImpl()->adoptMutex(mutex);
    item = navi ? CreateNaviOverlayItemByType(static_cast<int32_t>(code), 0, true)
                : CreateOverlayItemByType(code, 0, true);
    if (!item) return;
    const point_test::FlatPosture& p = view.posture;
    const double ox = p.cx - p.width / 2;
    const double oy = p.cy - p.height / 2;
    if (code == kMapOverlayItemTypePolygon && !navi) {
      const std::vector<Coord3D<double>> ring = {
          {ox + 50, oy + 50, 0}, {ox + 150, oy + 50, 0}, {ox + 150, oy + 150, 0}, {ox + 50, oy + 150, 0}};
      static_cast<MapPolygonOverlayItem*>(item->getImpl())
          ->setPoints(ring.data(), static_cast<int32_t>(ring.size()), kOverlayCoordWorld20);
    } else if (auto* line = dynamic_cast<MapPolylineOverlayItem*>(item->getImpl())) {
      // The lines and arrows get a path through the tapped pixel.
      const std::vector<Coord3D<double>> path = {
          {ox + 20, oy + 100, 0}, {ox + 100, oy + 100, 0}, {ox + 180, oy + 60, 0}};
      line->setPoints(path.data(), static_cast<int32_t>(path.size()), kOverlayCoordWorld20);
    }
    overlay->addItemInner(item);
  }
  ~OneKind() {
    overlay->getImpl()->clearAll();
    overlay->getImpl()->setMapView(nullptr);
  }
  // One frame pass over the overlay, as the view's logic thread runs it.
  void frame(FrameSetup& setup) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&setup.framework);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    {
      MapBaseOverlayItem::SoleWriterScope pass(overlay->getImpl());
      overlay->getImpl()->Layout(&layout);
      overlay->getImpl()->layoutFocusedItem(&layout);
    }
    layout.SetQueues(nullptr, nullptr);
    queue.Clear();
  }
  int framePassLocks(FrameSetup& setup, int frames) {
    const int before = mutex->locks.load();
    for (int i = 0; i < frames; ++i) frame(setup);
    return mutex->locks.load() - before;
  }

  point_test::PointTestView view;
  std::shared_ptr<CountingMutex> mutex = std::make_shared<CountingMutex>();
  MapOverlayWrap overlay;
  MapOverlayItemWrap item;
};

constexpr int kFrames = 3;
// Frames the logic thread lays out while a host taps and reads.
constexpr int kRacedFrames = 200;

TEST(OverlayFramePassLocksMtTest, AFramePassOverEveryKindTakesTheOwnersMutexNever) {
  FrameSetup setup;
  ASSERT_TRUE(setup.initialized);
  for (const KindCase& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    OneKind one(kind.code, kind.navi);
    ASSERT_TRUE(one.item);
    EXPECT_EQ(one.framePassLocks(setup, kFrames), 0);
  }
}

TEST(OverlayFramePassLocksMtTest, AHostThreadsDirectCallStillLocks) {
  OneKind one(kMapOverlayItemTypePolygon);
  ASSERT_TRUE(one.item);
  auto* polygon = static_cast<MapPolygonOverlayItem*>(one.item->getImpl());
  const int before = one.mutex->locks.load();
  polygon->Layout(nullptr);
  (void)polygon->isIntersectCircle(100, 100, 0);
  EXPECT_EQ(one.mutex->locks.load() - before, 2);
  // Inside the pass the same calls take nothing.
  MapBaseOverlayItem::SoleWriterScope pass(one.overlay->getImpl());
  polygon->Layout(nullptr);
  (void)polygon->isIntersectCircle(100, 100, 0);
  EXPECT_EQ(one.mutex->locks.load() - before, 2);
}

TEST(OverlayFramePassLocksMtTest, HostTapsAndGettersOfEveryKindMeetTheLockFreeFrames) {
  FrameSetup setup;
  ASSERT_TRUE(setup.initialized);
  for (const KindCase& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    OneKind one(kind.code, kind.navi);
    ASSERT_TRUE(one.item);
    MapBaseOverlay* overlay = one.overlay->getImpl();
    MapBaseOverlayItem* item = one.item->getImpl();
    std::atomic<bool> framesDone{false};
    std::atomic<bool> hostStarted{false};
    std::thread logic([&] {
      engine_test::WaitUntil([&] { return hostStarted.load(); });
      for (int n = 0; n < kRacedFrames; ++n) one.frame(setup);
      framesDone.store(true);
    });
    int taps = 0;
    do {
      hostStarted.store(true);
      std::vector<OverlayFocusInfo> hits;
      (void)overlay->hitTest(kMapOverlayTypeBase, 100, 100, 0, hits);
      (void)item->isIntersectCircle(100.0, 100.0, 4);
      (void)item->isIntersectRect(90.0, 90.0, 110.0, 110.0);
      Coord3D<double> at;
      item->getPosition(at, kOverlayCoordWorld20, false);
      double minLevel = 0.0, maxLevel = 0.0;
      item->getDisplayLevel(minLevel, maxLevel);
      (void)item->getAlpha();
      (void)item->isItemVisible();
      ++taps;
    } while (!framesDone.load());
    logic.join();
    EXPECT_GT(taps, 0);
  }
}

}  // namespace
}  // namespace frame_pass_locks_test
}  // namespace veld
