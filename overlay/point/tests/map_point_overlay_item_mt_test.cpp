// Point items read by a host thread while the logic thread lays them out:
// the host moves an item and reads back, without the lock, the frame
// results the pass publishes (the screen position, whether the bounds are
// valid, the ghost-draw state); the host's setters as commands of the view
// meet the pass that reads as the items' one writer; reduced 3D markers
// recalculated by that pass while a host holds the overlays lock, and
// markers and point items (with sub-icons and without) recalculated by it
// while a host taps them. Every read is a value one pass stored whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "overlay/core/overlay_animation_constants.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/point/map_deepinfo_overlay_item.h"
#include "overlay/point/map_point3d_extended_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "platform/tests/wait_until.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

TEST(PointItemMtTest, HostReadsOfTheFrameResultsSeeWholePublishedValues) {
  constexpr int kPasses = 2000;
  constexpr int32_t kTexture = 7;
  constexpr int kReadsPerMove = 16;
  // Two screen points the host moves the item between.
  constexpr float kScreens[2][2] = {{266.0f, 276.0f}, {226.0f, 296.0f}};
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  auto proxy = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(0, true);
  point_test::RecordingPointItem* item = proxy->impl();
  ASSERT_TRUE(overlay->addItemInner(proxy));
  facet->addOverlay(overlay);
  ASSERT_TRUE(point_test::AddTexture(view->textures, kTexture, 20, 20, kMapOverlayIconAnchorTopLeft));
  PointIconParam icon;
  icon.layers[0].textureId = kTexture;
  item->iconLayers().setIconParam(icon);
  const point_test::FlatPosture& p = view->posture;
  auto place = [&](int which) {
    item->setPosition({kScreens[which][0] + p.cx - p.width / 2, kScreens[which][1] + p.cy - p.height / 2, 0.0},
                      kOverlayCoordWorld20, false);
  };
  // The logic frame: every overlay laid out under the overlay mutex.
  auto frame = [&] {
    facet->lockOverlays();
    item->draws.clear();
    for (int32_t i = 0, n = facet->getOverlayCount(); i < n; ++i) OverlayImpl(facet->getOverlayAt(i))->Layout(nullptr);
    facet->unlockOverlays();
  };
  place(0);
  frame();
  ASSERT_TRUE(item->areBoundsValid());

  std::atomic<bool> passesDone{false};
  std::atomic<int> tornReads{0}, reads{0};
  // The frame pass.
  std::thread frames([&] {
    engine_test::WaitUntil([&] { return reads.load() != 0; });
    for (int n = 0; n < kPasses; ++n) frame();
    passesDone.store(true);
  });
  for (int n = 0; !passesDone.load(); ++n) {
    // A move now and then; the reads in between take no lock.
    if (n % kReadsPerMove == 0) place((n / kReadsPerMove) % 2);
    double x = 0.0, y = 0.0;
    item->getScreenPosition(x, y);
    const bool whole = (x == kScreens[0][0] && y == kScreens[0][1]) || (x == kScreens[1][0] && y == kScreens[1][1]);
    if (!whole) tornReads.fetch_add(1);
    if (!item->areBoundsValid()) tornReads.fetch_add(1);
    (void)item->wasGhostDrawState();
    reads.fetch_add(1);
  }
  frames.join();
  EXPECT_EQ(0, tornReads.load());
  EXPECT_GT(reads.load(), 0);

  facet->removeOverlay(overlay);
}

// Host getters and setters of many items from a host thread while the
// logic thread lays the overlay out frame after frame, as the overlay scene
// runs it: the setters are commands of the view, applied at the start of a
// frame, and the layout reads the items as their one writer (the overlay's
// sole-writer scope), taking no item lock. The host's getters read under
// the lock what the commands and the frame wrote. Every value a frame draws or a getter answers is one the host
// stored whole: a position with an offset of one of the host's stores, a
// scale whose three parts came together, a rotation of one store.
TEST(PointItemMtTest, HostSettersAndGettersMeetTheFramePassWithoutTheLock) {
  constexpr int kItems = 64;
  constexpr int kFrames = 400;
  constexpr int32_t kTexture = 9;
  // The host's two stores of each value: world offsets of the item's
  // position from the screen centre, hook offsets, scales and rotations.
  static constexpr double kSpots[2][2] = {{-200.0, -120.0}, {180.0, 150.0}};
  static constexpr double kHooks[2][2] = {{0.0, 0.0}, {3.0, -5.0}};
  static constexpr double kScales[2] = {1.0, 2.0};
  static constexpr double kAngles[2] = {15.0, 75.0};
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(point_test::AddTexture(view->textures, kTexture, 16, 16, kMapOverlayIconAnchorCenter));
  PointIconParam icon;
  icon.layers[0].textureId = kTexture;
  const point_test::FlatPosture& posture = view->posture;
  std::vector<vitrel::SmartPtr<point_test::RecordingPointItemProxy>> proxies;
  for (int i = 0; i < kItems; ++i) {
    auto proxy = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(i, true);
    proxy->impl()->iconLayers().setIconParam(icon);
    proxy->impl()->setPosition({posture.cx + kSpots[0][0], posture.cy + kSpots[0][1], 0.0}, kOverlayCoordWorld20,
                               false);
    ASSERT_TRUE(overlay->addItemInner(proxy));
    proxies.push_back(proxy);
  }
  facet->addOverlay(overlay);
  MapBaseOverlay* impl = OverlayImpl(overlay);

  // A frame draw is whole when its position is a spot plus a hook and its
  // rotation one of the host's.
  auto wholeDraw = [&](const IconDrawParam& d) {
    bool placed = false;
    for (const auto& spot : kSpots)
      for (const auto& hook : kHooks)
        placed = placed ||
                 (d.position[0] == posture.cx + spot[0] + hook[0] && d.position[1] == posture.cy + spot[1] + hook[1]);
    const bool turned = d.rotateAngle == static_cast<float>(kAngles[0]) ||
                        d.rotateAngle == static_cast<float>(kAngles[1]) || d.rotateAngle == 0.0f;
    return placed && turned;
  };

  std::atomic<bool> framesDone{false};
  std::atomic<int> hostCalls{0};
  int tornDraws = 0, draws = 0;
  OverlayCommandQueue& commands = facet->hostCommands();
  std::thread logic([&] {
    commands.applyPending();  // this thread drives the view's frames now
    engine_test::WaitUntil([&] { return hostCalls.load() != 0; });
    for (int n = 0; n < kFrames; ++n) {
      commands.applyPending();
      for (const auto& proxy : proxies) proxy->impl()->draws.clear();
      MapBaseOverlayItem::SoleWriterScope pass(impl);
      impl->Layout(nullptr);
      for (const auto& proxy : proxies) {
        for (const IconDrawParam& d : proxy->impl()->draws) {
          ++draws;
          if (!wholeDraw(d)) ++tornDraws;
        }
      }
    }
    framesDone.store(true);
  });
  int tornReads = 0;
  engine_test::WaitUntil([&] { return commands.isDrivenElsewhere(); });
  for (int n = 0; !framesDone.load(); ++n) {
    const int which = n % 2;
    MapPointOverlayItem* item = proxies[static_cast<size_t>(n) % kItems]->impl();
    // At most a frame's worth of changes waits: the host never outruns the
    // frames by more.
    if (commands.pendingCount() < static_cast<size_t>(kItems))
      commands.post([item, which, &posture] {
        item->setPosition({posture.cx + kSpots[which][0], posture.cy + kSpots[which][1], 0.0}, kOverlayCoordWorld20,
                          false);
        item->setPositionHook({kHooks[which][0], kHooks[which][1], 0.0}, kOverlayCoordWorld20);
        item->setScale(kScales[which], kScales[which], kScales[which]);
        item->setRotateAngle(kAngles[which]);
        item->HostValues().setCustomValue(static_cast<double>(which));
      });
    // The getters of another item, which the frame may be drawing now.
    const MapPointOverlayItem* other = proxies[static_cast<size_t>(n * 7 + 3) % kItems]->impl();
    Coord3D<double> at;
    other->getPosition(at, kOverlayCoordWorld20, false);
    const bool spot = (at.x == posture.cx + kSpots[0][0] && at.y == posture.cy + kSpots[0][1]) ||
                      (at.x == posture.cx + kSpots[1][0] && at.y == posture.cy + kSpots[1][1]);
    double sx = 0.0, sy = 0.0, sz = 0.0;
    other->getScale(sx, sy, sz);
    const double angle = other->getRotateAngle();
    const double custom = other->HostValues().getCustomValue();
    if (!spot || sx != sy || sy != sz || !(angle == 0.0 || angle == kAngles[0] || angle == kAngles[1]) ||
        !(custom == 0.0 || custom == 1.0) || other->isAnimating() || other->Listeners().getItemListener() != nullptr)
      ++tornReads;
    hostCalls.fetch_add(1);
  }
  logic.join();
  commands.stop();
  EXPECT_EQ(0, tornReads);
  EXPECT_EQ(0, tornDraws);
  EXPECT_GT(draws, 0);
  EXPECT_GT(hostCalls.load(), 0);

  facet->removeOverlay(overlay);
}

// Where a kind's item stands: a reduced 3D marker at its 3D position (and
// its sub-icons beside its plain position), a point item at its position.
void PlaceAt(MapPoint3DExtendedOverlayItem* marker, const Coord3D<double>& at) {
  marker->setPosition3D(at, kOverlayCoordWorld20, false);
  marker->setPosition(at, kOverlayCoordWorld20, false);
}
void PlaceAt(MapPointOverlayItem* item, const Coord3D<double>& at) {
  item->setPosition(at, kOverlayCoordWorld20, false);
}

// Items of one kind (reduced 3D markers by default) of one thread-safe
// overlay in a view's facet, with a 16-pixel icon, at screen `spot` (x, y).
template <class Proxy = MapPoint3DExtendedOverlayItemProxy>
struct MarkerOverlay {
  using Item = std::remove_pointer_t<decltype(std::declval<Proxy&>().impl())>;
  static constexpr int32_t kTexture = 11;
  explicit MarkerOverlay(int markers) {
    view->createFacets();
    facet = GetMapOverlaysOperator(view.Get());
    overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
    point_test::AddTexture(view->textures, kTexture, 16, 16, kMapOverlayIconAnchorCenter);
    PointIconParam icon;
    icon.layers[0].textureId = kTexture;
    for (int i = 0; i < markers; ++i) {
      auto proxy = vitrel::MakeSmart<Proxy>(i, true);
      proxy->impl()->iconLayers().setIconParam(icon);
      overlay->addItemInner(proxy);
      list.push_back(proxy->impl());
    }
    facet->addOverlay(overlay);
    impl = OverlayImpl(overlay);
  }
  ~MarkerOverlay() { facet->removeOverlay(overlay); }
  Coord3D<double> worldAt(const double (&spot)[2]) const {
    const point_test::FlatPosture& p = view->posture;
    return {spot[0] + p.cx - p.width / 2, spot[1] + p.cy - p.height / 2, 0.0};
  }
  void placeAll(const Coord3D<double>& at) {
    for (Item* item : list) PlaceAt(item, at);
  }
  // The frame's pass over the items: recalculated and laid out as the
  // overlay's sole writer, as the layout node runs it.
  void frame() {
    MapBaseOverlayItem::SoleWriterScope pass(impl);
    impl->Layout(nullptr);
  }

  vitrel::SmartPtr<point_test::PointTestView> view = vitrel::MakeSmart<point_test::PointTestView>();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet;
  MapOverlayWrap overlay;
  MapBaseOverlay* impl = nullptr;
  std::vector<Item*> list;
};

// The markers' recalculation and layout read them as the frame's one
// writer: a frame finishes while a host thread holds the overlays lock (a
// pass that took the owner's lock per marker would wait for the host, which
// gives up only after a long wait, and fail), and a tap of this thread
// inside the pass hits what the pass placed.
TEST(PointItemMtTest, MarkerFramesRunWhileAHostHoldsTheOverlaysLock) {
  static constexpr double kSpot[2] = {200.0, 200.0};
  MarkerOverlay<> markers(8);
  markers.placeAll(markers.worldAt(kSpot));
  bool hit = false;
  EXPECT_TRUE(overlay_test::FinishesWhileAHostHoldsTheOverlaysLock(markers.facet.Get(), [&] {
    markers.frame();
    MapBaseOverlayItem::SoleWriterScope pass(markers.impl);
    hit = markers.list.back()->isIntersectCircle(kSpot[0], kSpot[1], 0);
  }));
  EXPECT_TRUE(hit);
}

// Point items' frames read and write the items as their overlay's one
// writer and take no item lock: frames of plain items, of items with a
// sub-icon beside each icon, and of items whose preset animations (a pop
// of their scale, a jump) step in the frame, each finish while a host
// thread holds the overlays lock (a frame that took the owner's lock would
// wait for the host, which gives up only after a long wait, and fail).
TEST(PointItemMtTest, PointItemFramesRunWhileAHostHoldsTheOverlaysLock) {
  static constexpr double kSpot[2] = {200.0, 200.0};
  struct Case {
    const char* name;
    bool subIcon;
    int32_t preset;  // 0: none
  };
  const Case cases[] = {
      {"plain items", false, 0},
      {"items with sub-icons", true, 0},
      {"items popping up", false, kPresetPop},
      {"items jumping", false, kPresetJump},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerOverlay<MapPointOverlayItemProxy> markers(8);
    markers.placeAll(markers.worldAt(kSpot));
    for (MapPointOverlayItem* item : markers.list) {
      if (c.subIcon) {
        PointSubIcon sub;
        sub.textureId = MarkerOverlay<MapPointOverlayItemProxy>::kTexture;
        sub.offsetX = 40.0;
        ASSERT_TRUE(item->subIcons().addSubIcon(sub));
      }
      if (c.preset != 0) ASSERT_TRUE(item->Animations().startPresetAnimation(c.preset, 0));
    }
    markers.frame();
    EXPECT_TRUE(overlay_test::FinishesWhileAHostHoldsTheOverlaysLock(markers.facet.Get(), [&] {
      for (int n = 0; n < 4; ++n) markers.frame();
    }));
    if (c.preset != 0) EXPECT_TRUE(markers.list.front()->isAnimating());
  }
}

// A host thread taps items while the frames move them (a command moves
// them all between two spots) and recalculate them, for each kind, with
// and without a sub-icon beside each icon: the tap reads under the
// overlay's lock what the frame's pass, which takes none, published whole
// (the layers' rectangles, the sub-icons' corners), and lays nothing out
// itself. A tap midway between the spots (of the icons, of the sub-icons)
// never hits: a rectangle or quad torn between the two would span it.
template <class Proxy>
void HostTapsMeetTheFramesWhole(bool withSubIcons) {
  constexpr int kFrames = 600;
  static constexpr double kSpots[2][2] = {{120.0, 200.0}, {380.0, 200.0}};
  static constexpr double kMiddle[2] = {250.0, 200.0};
  // A sub-icon (the icon's 16-pixel texture) this far right of the icon.
  constexpr double kSubIconOffset = 60.0;
  MarkerOverlay<Proxy> markers(16);
  if (withSubIcons) {
    PointSubIcon sub;
    sub.id = 1;
    sub.textureId = MarkerOverlay<Proxy>::kTexture;
    sub.offsetX = kSubIconOffset;
    for (auto* item : markers.list) ASSERT_TRUE(item->subIcons().addSubIcon(sub));
  }
  markers.placeAll(markers.worldAt(kSpots[0]));
  OverlayCommandQueue& commands = markers.facet->hostCommands();
  std::atomic<bool> framesDone{false};
  std::atomic<int> taps{0};
  // Taps the host makes while the frames run: however the two threads are
  // scheduled, the frames go on until this many came after the first one
  // (up to a bound, so that a host that never taps fails instead of hanging).
  constexpr int kTapsDuringFrames = 50;
  constexpr int kFramesAtMost = 100 * kFrames;
  std::thread logic([&] {
    commands.applyPending();  // this thread drives the view's frames now
    engine_test::WaitUntil([&] { return taps.load() != 0; });
    commands.applyPending();
    markers.frame();
    const int tapsAtFirstFrame = taps.load();
    for (int n = 1; n < kFrames || (taps.load() - tapsAtFirstFrame < kTapsDuringFrames && n < kFramesAtMost); ++n) {
      commands.applyPending();
      markers.frame();
    }
    framesDone.store(true);
  });
  engine_test::WaitUntil([&] { return commands.isDrivenElsewhere(); });
  // The hits at (x, y); of them, those of sub-icon 0.
  auto tap = [&](double x, double y, int& subIconHits) {
    std::vector<OverlayFocusInfo> hits;
    markers.overlay->hitTest(kMapOverlayTypeDefault, static_cast<int32_t>(x), static_cast<int32_t>(y), 0, hits);
    for (const OverlayFocusInfo& hit : hits) subIconHits += hit.resultA == 0 && hit.resultB == 0 ? 1 : 0;
    return static_cast<int>(hits.size());
  };
  int middleHits = 0, spotHits = 0, subIconHits = 0, unused = 0;
  for (int n = 0; !framesDone.load(); ++n) {
    if (commands.pendingCount() == 0) {
      const Coord3D<double> to = markers.worldAt(kSpots[n % 2]);
      commands.post([&markers, to] { markers.placeAll(to); });
    }
    middleHits += tap(kMiddle[0], kMiddle[1], unused);
    if (withSubIcons) middleHits += tap(kMiddle[0] + kSubIconOffset, kMiddle[1], unused);
    for (const auto& spot : kSpots) {
      spotHits += tap(spot[0], spot[1], unused);
      if (withSubIcons) (void)tap(spot[0] + kSubIconOffset, spot[1], subIconHits);
    }
    if constexpr (std::is_same_v<Proxy, MapPoint3DExtendedOverlayItemProxy>)
      (void)markers.list[static_cast<size_t>(n) % markers.list.size()]->getLastForeshorteningCoef();
    taps.fetch_add(1);
  }
  logic.join();
  commands.stop();
  EXPECT_EQ(0, middleHits);
  EXPECT_GT(spotHits, 0);
  if (withSubIcons) EXPECT_GT(subIconHits, 0);
}

// Items of each kind with a card above each icon (a deep-info card marker,
// the kind point items carry) tapped by a host thread while the frames
// move them (commands) and lay their cards out: the tap asks the cards of
// the last frame, and reads nothing the frame writes without the cards'
// lock. A tap between the two spots never meets a card.
template <class Proxy>
void HostTapsMeetTheCardsTheFramesLaidOut() {
  constexpr int kFrames = 120;
  constexpr int kFramesAtMost = 20 * kFrames;
  static constexpr double kSpots[2][2] = {{120.0, 200.0}, {380.0, 200.0}};
  static constexpr double kMiddle[2] = {250.0, 190.0};
  // Above the icon's anchor: inside the card (its anchor at its bottom
  // centre), outside the icon.
  constexpr double kAboveAnchor = 20.0;
  SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
  MarkerOverlay<Proxy> markers(8);
  CardMarkerInfo info;
  info.xml = "<div style='width:128px;height:32px'/>";
  info.anchorX = 0.5f;
  info.anchorY = 1.0f;
  for (auto* item : markers.list) {
    item->cardMarkers().setCardMarkerInfos(std::vector<CardMarkerInfo>{info}, 1.0f, 0);
    // An offset in screen pixels: the frame hands the cards their screen
    // point too.
    item->setPositionHook({0.0, 0.0, 0.0}, kOverlayCoordScreen);
  }
  markers.placeAll(markers.worldAt(kSpots[0]));
  OverlayCommandQueue& commands = markers.facet->hostCommands();
  std::atomic<bool> framesDone{false};
  std::atomic<int> taps{0};
  std::atomic<int> cardHits{0};
  std::thread logic([&] {
    commands.applyPending();  // this thread drives the view's frames now
    engine_test::WaitUntil([&] { return taps.load() != 0; });
    // A loaded machine may run many frames between two taps: the frames go
    // on until the host has met a card at least once (or, with no card ever
    // met, stop at a bound so the test fails instead of hanging).
    for (int n = 0; n < kFrames || (cardHits.load() == 0 && n < kFramesAtMost); ++n) {
      commands.applyPending();
      markers.frame();
    }
    framesDone.store(true);
  });
  engine_test::WaitUntil([&] { return commands.isDrivenElsewhere(); });
  int middleHits = 0;
  for (int n = 0; !framesDone.load(); ++n) {
    if (commands.pendingCount() == 0) {
      const Coord3D<double> to = markers.worldAt(kSpots[n % 2]);
      commands.post([&markers, to] { markers.placeAll(to); });
    }
    std::vector<OverlayFocusInfo> hits;
    markers.overlay->hitTest(kMapOverlayTypeDefault, static_cast<int32_t>(kMiddle[0]), static_cast<int32_t>(kMiddle[1]),
                             0, hits);
    middleHits += static_cast<int>(hits.size());
    for (const auto& spot : kSpots) {
      hits.clear();
      markers.overlay->hitTest(kMapOverlayTypeDefault, static_cast<int32_t>(spot[0]),
                               static_cast<int32_t>(spot[1] - kAboveAnchor), 0, hits);
      for (const OverlayFocusInfo& hit : hits) cardHits.fetch_add(hit.resultA == 1 && hit.resultB == 0 ? 1 : 0);
    }
    taps.fetch_add(1);
  }
  logic.join();
  commands.stop();
  EXPECT_EQ(0, middleHits);
  EXPECT_GT(cardHits.load(), 0);
}

TEST(PointItemMtTest, HostTapsMeetTheCardsTheFramesLaidOut) {
  {
    SCOPED_TRACE("point items");
    HostTapsMeetTheCardsTheFramesLaidOut<MapPointOverlayItemProxy>();
  }
  {
    SCOPED_TRACE("reduced 3D markers");
    HostTapsMeetTheCardsTheFramesLaidOut<MapPoint3DExtendedOverlayItemProxy>();
  }
}

TEST(PointItemMtTest, HostTapsMeetTheMarkerFramesWhole) {
  for (bool withSubIcons : {false, true}) {
    SCOPED_TRACE(withSubIcons ? "with sub-icons" : "without sub-icons");
    HostTapsMeetTheFramesWhole<MapPoint3DExtendedOverlayItemProxy>(withSubIcons);
  }
}

TEST(PointItemMtTest, HostTapsMeetThePointItemFramesWhole) {
  for (bool withSubIcons : {false, true}) {
    SCOPED_TRACE(withSubIcons ? "with sub-icons" : "without sub-icons");
    HostTapsMeetTheFramesWhole<MapPointOverlayItemProxy>(withSubIcons);
  }
}

// A view side for a card at the view's centre (zoom 10, 800 x 600); the
// records come in under the card's guard.
class CentredCardHost : public ICardMarkerHost {
 public:
  CentredCardHost(double lon, double lat) { LonLatToPixel20(lon, lat, originX, originY); }
  bool getCurrentZoom(float& out) override {
    out = 10.0f;
    return true;
  }
  void getTheme(std::string& name, int32_t& mode) override {
    name.clear();
    mode = 0;
  }
  ThemeHandlerFactory* getThemeHandlerFactory() override { return nullptr; }
  float getDensity() override { return 1.0f; }
  void getViewSize(int32_t& width, int32_t& height) override {
    width = 800;
    height = 600;
  }
  bool projectWorld(double x, double y, double, double& sx, double& sy) override {
    sx = x - originX + 400.0;
    sy = y - originY + 300.0;
    return true;
  }
  void setCardRecord(int32_t code, const CardMarkerRecord&) override { codes.push_back(code); }
  int32_t findMarkerTexture(int32_t, vitrel::SmartPtr<vitrel::Texture>&, int32_t&, int32_t&, int32_t&) override {
    return 0;
  }
  ICardTemplateCache* getCardTemplateCache() override { return nullptr; }
  double originX = 0.0;
  double originY = 0.0;
  std::vector<int32_t> codes;
};

// A thread-safe card laid out by a direct call (no frame step holds its
// owner's lock around it) while a host thread switches it off and on and
// moves its zoom range out of the view's zoom and back: the layout reads
// the switches and the range under the card's guard, so each call sees
// one whole state and withdraws only what it published.
TEST(DeepInfoCardMtTest, ADirectLayoutReadsTheHostsSwitchesUnderTheCardsGuard) {
  constexpr int kRounds = 400;
  constexpr double kLon = 116.39;
  constexpr double kLat = 39.91;
  CentredCardHost host(kLon, kLat);
  vitrel::SmartPtr<MapBaseOverlay> overlay = vitrel::MakeSmart<MapBaseOverlay>(0, true);
  overlay->Attributes().setDisplayLevels(3.0, 20.0);
  overlay->adoptMutex(std::make_shared<qtk::Mutex>());  // as the view's overlay facet gives one
  vitrel::SmartPtr<MapDeepInfoOverlayItem> item = vitrel::MakeSmart<MapDeepInfoOverlayItem>(5, true);
  item->setOwner(overlay.Get());
  std::unique_ptr<MapDeepInfoMarker> created = MapDeepInfoOverlayItem::createMarker(1, true);
  MapDeepInfoCardMarker* card = created->implementation();
  card->setHost(&host);
  CardMarkerInfo info;
  info.xml = "<div style='width:128px;height:32px'/>";
  created->setCardMarkerInfo(info, 1.0f);
  item->setMarker(std::move(created));
  item->setPosition(Coord3D<double>{kLon, kLat, 0.0}, 0);
  MapDeepInfoMarker* marker = item->getMarker();
  ASSERT_NE(marker, nullptr);
  {
    // The item's frame step places the card; the direct calls below keep
    // that place.
    MapBaseOverlayItem::SoleWriterScope pass(overlay.Get());
    item->layoutInZoomRange(nullptr, 0);
  }
  ASSERT_EQ(host.codes, std::vector<int32_t>{kCardRecordPublish});

  std::atomic<bool> hostDone{false};
  std::thread hostThread([&] {
    for (int n = 0; n < kRounds; ++n) {
      card->setEnabled(n % 3 != 0);
      card->setVisible(n % 5 != 0, false);
      card->setDisplayLevel(n % 2 == 0 ? 12.0 : 3.0, 20.0);
    }
    card->setEnabled(true);
    card->setVisible(true, false);
    card->setDisplayLevel(3.0, 20.0);
    hostDone.store(true);
  });
  int layouts = 0;
  while (!hostDone.load() || layouts < kRounds) {
    marker->layout(nullptr, nullptr);
    ++layouts;
  }
  hostThread.join();
  card->setEnabled(false);
  marker->layout(nullptr, nullptr);
  EXPECT_EQ(host.codes.back(), kCardRecordWithdraw) << "switched off at the end: withdrawn";
  for (size_t i = 1; i < host.codes.size(); ++i)
    EXPECT_NE(host.codes[i], host.codes[i - 1]) << "publish and withdraw alternate (record " << i << ")";
  item->setOwner(nullptr);
}

}  // namespace
}  // namespace veld
