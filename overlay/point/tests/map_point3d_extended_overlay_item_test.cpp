// The reduced 3D point marker on the flat test view: the anchor of its
// layers on the projected point, the sky band rule, the drawing order, the
// runs of quads that consecutive markers share, the foreshortening scale,
// the hit tests and the wrap of x into the nearest world copy.
#include "overlay/point/map_point3d_extended_overlay_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/point_card_marker.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

constexpr int32_t kIconA = 41;
constexpr int32_t kIconB = 42;
constexpr int32_t kIconC = 43;

struct RecordedRun {
  IOverlayTexture* texture;
  uint32_t layerKey;
  int32_t quads;
  std::vector<float> positions;
};

std::vector<RecordedRun>* g_runs = nullptr;

class RecordingMarker : public MapPoint3DExtendedOverlayItem {
 public:
  RecordingMarker(int32_t code, bool threadSafe) : MapPoint3DExtendedOverlayItem(code, threadSafe) {}

 protected:
  bool drawQuadRun(const IIconPosture*, vitrel::LayoutParameter*, IconDrawParam* run, int32_t quads,
                   const float* positions, uint32_t positionBytes, const float*, uint32_t, const uint16_t*, double,
                   double) override {
    if (g_runs != nullptr) {
      g_runs->push_back({run->texture, static_cast<uint32_t>(run->renderKey.key & 0xFFFFFF), quads,
                         std::vector<float>(positions, positions + positionBytes / sizeof(float))});
    }
    return true;
  }
};

using RecordingMarkerProxy = MapOverlayItemProxyOf<RecordingMarker>;

class MarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_runs = &m_runs;
    m_overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(m_overlay);
    m_overlay->getImpl()->setMapView(&m_view);
    point_test::AddTexture(m_view.textures, kIconA, 32, 32, kMapOverlayIconAnchorBottomCenter);
    point_test::AddTexture(m_view.textures, kIconB, 20, 20, kMapOverlayIconAnchorCenter);
    point_test::AddTexture(m_view.textures, kIconC, 10, 10, kMapOverlayIconAnchorTopLeft);
  }
  void TearDown() override {
    m_overlay->getImpl()->clearAll();
    m_overlay->getImpl()->setMapView(nullptr);
    g_runs = nullptr;
  }
  Coord3D<double> worldAt(double x, double y) const {
    const point_test::FlatPosture& p = m_view.posture;
    return {x + p.cx - p.width / 2, y + p.cy - p.height / 2, 0.0};
  }
  // A marker at screen (x, y) with the layer textures (-1: none).
  RecordingMarker* add(double x, double y, int32_t t0, int32_t t1 = -1, int32_t t2 = -1) {
    auto proxy = vitrel::MakeSmart<RecordingMarkerProxy>(0, false);
    RecordingMarker* marker = proxy->impl();
    PointIconParam p;
    p.layers[0].textureId = t0;
    p.layers[1].textureId = t1;
    p.layers[2].textureId = t2;
    marker->iconLayers().setIconParam(p);
    marker->setPosition3D(worldAt(x, y), kOverlayCoordWorld20, false);
    EXPECT_TRUE(m_overlay->getImpl()->addItemInner(proxy));
    return marker;
  }
  void frame() {
    m_runs.clear();
    m_overlay->getImpl()->Layout(&m_layout);
  }
  std::vector<int32_t> runQuads() const {
    std::vector<int32_t> out;
    for (const RecordedRun& r : m_runs) out.push_back(r.quads);
    return out;
  }
  IOverlayTexture* texture(int32_t id) { return m_view.textures->findTexture(id).Get(); }

  point_test::PointTestView m_view;
  MapOverlayWrap m_overlay;
  vitrel::LayoutParameter m_layout;
  std::vector<RecordedRun> m_runs;
};

TEST_F(MarkerTest, TypeBitsAndFactory) {
  MapOverlayItemWrap made = CreateOverlayItemByType(kMapOverlayItemTypePoint3DExtended, 0, false);
  ASSERT_TRUE(made);
  auto* marker = dynamic_cast<MapPoint3DExtendedOverlayItem*>(made->getImpl());
  ASSERT_NE(nullptr, marker);
  const uint64_t bits = kMapOverlayItemTypePoint3D | kMapOverlayItemTypePoint3DExtended;
  EXPECT_EQ(bits, marker->getItemType() & bits);
}

TEST_F(MarkerTest, LayersAreAnchoredOnTheProjectedPoint) {
  struct Case {
    int32_t texture;
    double left, top, right, bottom;  // expected around the point (200, 300)
  };
  const Case cases[] = {
      {kIconA, 184, 268, 216, 300},  // 32 x 32, bottom centre
      {kIconB, 190, 290, 210, 310},  // 20 x 20, centre
      {kIconC, 200, 300, 210, 310},  // 10 x 10, top left
  };
  for (const Case& c : cases) {
    RecordingMarker* marker = add(200, 300, c.texture);
    ASSERT_TRUE(marker->recalculate(&m_view, false));
    double sx = 0, sy = 0;
    marker->getScreenPosition(sx, sy);
    EXPECT_NEAR(200.0, sx, 1e-3);
    EXPECT_NEAR(300.0, sy, 1e-3);
    const PointLayerBounds::Layer& b = marker->getLayerBounds().layers[0];
    EXPECT_NEAR(c.left, b.left, 1.0) << c.texture;
    EXPECT_NEAR(c.top, b.top, 1.0) << c.texture;
    EXPECT_NEAR(c.right, b.right, 1.0) << c.texture;
    EXPECT_NEAR(c.bottom, b.bottom, 1.0) << c.texture;
    m_overlay->getImpl()->clearAll();
  }
}

TEST_F(MarkerTest, XWrapsIntoTheWorldCopyNearestTheCentre) {
  RecordingMarker* near = add(200, 300, kIconA);
  Coord3D<double> far = worldAt(200, 300);
  far.x += kMarkerWorldWidth;
  RecordingMarker* wrapped = add(0, 0, kIconA);
  wrapped->setPosition3D(far, kOverlayCoordWorld20, false);
  ASSERT_TRUE(near->recalculate(&m_view, false));
  ASSERT_TRUE(wrapped->recalculate(&m_view, false));
  double ax = 0, ay = 0, bx = 0, by = 0;
  near->getScreenPosition(ax, ay);
  wrapped->getScreenPosition(bx, by);
  EXPECT_NEAR(ax, bx, 1e-3);
  EXPECT_NEAR(ay, by, 1e-3);
}

TEST_F(MarkerTest, LayersAreDrawnInTheOrderTwoOneThree) {
  add(200, 300, kIconA, kIconB, kIconC);
  frame();
  ASSERT_EQ(3u, m_runs.size());
  EXPECT_EQ(texture(kIconB), m_runs[0].texture);
  EXPECT_EQ(texture(kIconA), m_runs[1].texture);
  EXPECT_EQ(texture(kIconC), m_runs[2].texture);
  EXPECT_EQ(kMarkerLayerKeys[1], m_runs[0].layerKey);
  EXPECT_EQ(kMarkerLayerKeys[0], m_runs[1].layerKey);
  EXPECT_EQ(kMarkerLayerKeys[2], m_runs[2].layerKey);
}

TEST_F(MarkerTest, ConsecutiveMarkersOfOneTextureShareOneDraw) {
  struct Case {
    const char* name;
    std::vector<int32_t> textures;  // layer 0 of each marker, in list order
    std::vector<int32_t> runs;      // quads of each draw
  };
  const Case cases[] = {
      {"one icon", {kIconA, kIconA, kIconA, kIconA}, {4}},
      {"a different icon splits the run", {kIconA, kIconA, kIconB, kIconA}, {2, 1, 1}},
      {"alternating", {kIconA, kIconB, kIconA}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.textures.size(); ++i) add(100 + 20.0 * i, 300, c.textures[i]);
    // The second frame draws the same: the run marks are per frame.
    for (int f = 0; f < 2; ++f) {
      frame();
      EXPECT_EQ(c.runs, runQuads()) << c.name << " frame " << f;
    }
    m_overlay->getImpl()->clearAll();
  }
  // Markers of several layers, one of them naming no texture: each quad
  // takes its own layer's texture, marker after marker (the layers are
  // drawn 2, 1, 3; quads of different textures never share a draw).
  struct Layered {
    const char* name;
    int32_t layers[3];
    std::vector<int32_t> drawn;  // texture of each draw, in order
  } layered[] = {
      {"A, none, B", {kIconA, -1, kIconB}, {kIconA, kIconB, kIconA, kIconB, kIconA, kIconB}},
      {"none, A, B", {-1, kIconA, kIconB}, {kIconA, kIconB, kIconA, kIconB, kIconA, kIconB}},
      {"C, B, A", {kIconC, kIconB, kIconA}, {kIconB, kIconC, kIconA, kIconB, kIconC, kIconA, kIconB, kIconC, kIconA}},
      {"B, B, none", {kIconB, kIconB, -1}, {kIconB, kIconB, kIconB, kIconB, kIconB, kIconB}},
  };
  for (const Layered& c : layered) {
    for (int i = 0; i < 3; ++i) add(100 + 20.0 * i, 300, c.layers[0], c.layers[1], c.layers[2]);
    frame();
    ASSERT_EQ(c.drawn.size(), m_runs.size()) << c.name;
    for (size_t i = 0; i < c.drawn.size(); ++i) EXPECT_EQ(texture(c.drawn[i]), m_runs[i].texture) << c.name << " " << i;
    m_overlay->getImpl()->clearAll();
  }
  // A marker of another kind between them ends the run.
  add(100, 300, kIconA);
  auto other = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(0, false);
  ASSERT_TRUE(m_overlay->getImpl()->addItemInner(other));
  add(140, 300, kIconA);
  frame();
  EXPECT_EQ((std::vector<int32_t>{1, 1}), runQuads());
}

TEST_F(MarkerTest, QuadsOfARunLieWhereEachMarkerIs) {
  add(100, 300, kIconA);
  add(300, 200, kIconA);
  frame();
  ASSERT_EQ(1u, m_runs.size());
  ASSERT_EQ(2 * 12u, m_runs[0].positions.size());
  // Positions are relative to the camera (the screen centre 256, 256 on
  // the flat posture, one unit a pixel); the second quad is 200 to the
  // right and 100 up of the first.
  const std::vector<float>& p = m_runs[0].positions;
  EXPECT_NEAR(200.0, p[12] - p[0], 1.0);
  EXPECT_NEAR(-100.0, p[13] - p[1], 1.0);
}

// A run reads the horizon and the camera once per drawing pass: a later
// pass follows their changes, and the run still ends at a marker above the
// horizon or starts where the list changed since the last pass.
TEST_F(MarkerTest, EachPassOfARunTakesTheHorizonCameraAndListAsTheyAreNow) {
  add(100, 300, kIconA);
  add(140, 240, kIconA);  // above a horizon at 250
  add(180, 300, kIconA);
  add(220, 300, kIconA);
  m_view.posture.sky = 250.0f;
  frame();
  EXPECT_EQ((std::vector<int32_t>{1, 2}), runQuads());
  m_view.posture.sky = 0.0f;
  frame();
  EXPECT_EQ((std::vector<int32_t>{4}), runQuads());
  ASSERT_EQ(1u, m_runs.size());
  const float firstX = m_runs[0].positions[0];
  // Mesh positions are relative to the camera: moving it 50 units east
  // moves every quad 50 west.
  m_view.posture.cx += 50.0;
  frame();
  ASSERT_EQ(1u, m_runs.size());
  EXPECT_NEAR(firstX - 50.0f, m_runs[0].positions[0], 0.01);
  // The list indexes the last pass kept no longer hold once a marker
  // before them goes.
  MapOverlayItemWrap gone = m_overlay->getImpl()->getItemsHeld()[1];
  ASSERT_TRUE(m_overlay->getImpl()->removeItem(gone));
  for (int f = 0; f < 2; ++f) {
    frame();
    EXPECT_EQ((std::vector<int32_t>{3}), runQuads()) << f;
  }
  ASSERT_TRUE(m_overlay->getImpl()->removeItem(m_overlay->getImpl()->getItemsHeld()[0]));
  frame();
  EXPECT_EQ((std::vector<int32_t>{2}), runQuads());
}

// The overlay recalculates each item in its layout walk; a run leader
// after an item of another kind still finds the markers of its run
// recalculated (placed where they are) in the very first frame.
TEST_F(MarkerTest, ARunAfterAnItemOfAnotherKindFindsItsMarkersPlaced) {
  auto other = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(0, false);
  ASSERT_TRUE(m_overlay->getImpl()->addItemInner(other));
  add(100, 300, kIconA);
  add(300, 200, kIconA);
  frame();
  ASSERT_EQ(1u, m_runs.size());
  ASSERT_EQ(2 * 12u, m_runs[0].positions.size());
  const std::vector<float>& p = m_runs[0].positions;
  EXPECT_NEAR(200.0, p[12] - p[0], 1.0);
  EXPECT_NEAR(-100.0, p[13] - p[1], 1.0);
}

TEST_F(MarkerTest, AWholeLayerInTheSkyBandHidesTheMarker) {
  struct Case {
    double y;  // screen y of the bottom-centre anchored 32 x 32 icon
    bool drawn;
  };
  m_view.posture.sky = 250.0f;  // the horizon at y 250
  const Case cases[] = {
      {240.0, false},  // wholly above the horizon
      {250.0, true},   // the bottom on the horizon
      {270.0, true},   // the top reaches into the band: still drawn
      {400.0, true},
  };
  for (const Case& c : cases) {
    RecordingMarker* marker = add(200, c.y, kIconA);
    frame();
    EXPECT_EQ(c.drawn ? 1u : 0u, m_runs.size()) << c.y;
    EXPECT_EQ(c.drawn, marker->isIntersectCircle(200, c.y - 5, 0)) << c.y;
    m_overlay->getImpl()->clearAll();
  }
}

TEST_F(MarkerTest, HitTestCoversTheVisibleLayers) {
  RecordingMarker* marker = add(200, 300, kIconA, kIconB);
  ASSERT_TRUE(marker->recalculate(&m_view, false));
  struct Case {
    double x, y;
    bool hit;
  };
  const Case cases[] = {
      {200, 290, true},   // inside the 32 x 32 icon above the point
      {215, 270, true},   // near its top right corner
      {200, 305, true},   // below the point: the centred 20 x 20 layer
      {230, 300, false},  // right of both
      {200, 330, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.hit, marker->isIntersectCircle(c.x, c.y, 0)) << c.x << ", " << c.y;
  // Nothing to hit when every layer is suppressed, or in screen coordinates.
  marker->iconLayers().setLayer0Suppressed(true);
  marker->iconLayers().setLayer1Suppressed(true);
  marker->iconLayers().setLayer2Suppressed(true);
  EXPECT_FALSE(marker->isIntersectCircle(200, 290, 0));
  marker->iconLayers().setLayer0Suppressed(false);
  marker->setPosition3D({200, 300, 0}, kOverlayCoordScreen, false);
  EXPECT_FALSE(marker->isIntersectCircle(200, 290, 0));
}

TEST_F(MarkerTest, AWorldOffsetMovesTheLayersOnceAndAScreenOffsetLeavesThemAtThePoint) {
  struct Case {
    OverlayCoordType type;
    double dx;
    float shift;  // of the quad against the marker without offset
  };
  const Case cases[] = {
      {kOverlayCoordWorld20, 5.0, 5.0f},
      {kOverlayCoordWorld20, -12.0, -12.0f},
      {kOverlayCoordScreen, 5.0, 0.0f},  // handed on to the sub-icons and cards
  };
  add(200, 300, kIconA);
  frame();
  ASSERT_EQ(1u, m_runs.size());
  const float plain = m_runs[0].positions[0];
  m_overlay->getImpl()->clearAll();
  for (const Case& c : cases) {
    RecordingMarker* marker = add(200, 300, kIconA);
    marker->setPositionHook({c.dx, 0.0, 0.0}, c.type);
    frame();
    ASSERT_EQ(1u, m_runs.size());
    EXPECT_NEAR(c.shift, m_runs[0].positions[0] - plain, 0.5f) << c.type << " " << c.dx;
    ASSERT_TRUE(marker->recalculate(&m_view, false));
    double sx = 0.0, sy = 0.0;
    marker->getScreenPosition(sx, sy);
    EXPECT_NEAR(200.0 + c.shift, sx, 0.5) << c.type << " " << c.dx;
    m_overlay->getImpl()->clearAll();
  }
}

TEST_F(MarkerTest, ForeshorteningScalesTheLayersByThePostureCoefficient) {
  struct Case {
    bool enabled;
    float answer;  // what the posture answers
    float width;   // of the 32 x 32 icon's quad
    float lastCoef;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {false, 0.5f, 32.0f, 1.0f},                                                       // off: never asked
      {true, 0.5f, 16.0f, 0.5f},  {true, 2.0f, 64.0f, 2.0f}, {true, nan, 32.0f, 1.0f},  // not a size: unscaled
      {true, 0.0f, 32.0f, 1.0f},
  };
  MarkerForeshortening f;
  f.farCoef = 0.8f;
  f.nearCoef = 1.2f;
  f.farDistance = 5000;
  f.nearDistance = 100;
  for (const Case& c : cases) {
    m_view.posture.foreshortening = c.answer;
    m_view.posture.foreshorteningArgs.clear();
    RecordingMarker* marker = add(200, 300, kIconA);
    f.enabled = c.enabled;
    marker->setForeshortening(f);
    frame();
    ASSERT_EQ(1u, m_runs.size()) << c.answer;
    const std::vector<float>& p = m_runs[0].positions;
    EXPECT_NEAR(c.width, p[3] - p[0], 0.5f) << c.enabled << " " << c.answer;
    EXPECT_FLOAT_EQ(c.lastCoef, marker->getLastForeshorteningCoef()) << c.answer;
    if (c.enabled) {
      const Coord3D<double> w = worldAt(200, 300);
      const std::vector<float> expected = {
          static_cast<float>(w.x),    static_cast<float>(w.y), 0.0f, 0.8f, 1.2f, 5000.0f, 100.0f,
          kMarkerForeshorteningAdjust};
      EXPECT_EQ(expected, m_view.posture.foreshorteningArgs);
    } else {
      EXPECT_TRUE(m_view.posture.foreshorteningArgs.empty());
    }
    m_overlay->getImpl()->clearAll();
  }
  // A marker in screen coordinates is never scaled: it draws no layers.
  m_view.posture.foreshortening = 0.5f;
  RecordingMarker* screen = add(200, 300, kIconA);
  f.enabled = true;
  screen->setForeshortening(f);
  screen->setPosition3D({200, 300, 0}, kOverlayCoordScreen, false);
  frame();
  EXPECT_TRUE(m_runs.empty());
  EXPECT_FLOAT_EQ(1.0f, screen->getLastForeshorteningCoef());
}

// A card marker that records where it was placed and tapped.
class TapCardMarker : public point_test::RecordingCardMarker {
 public:
  bool hitTestWithClickInfo(double x, double y) const override {
    taps.push_back({x, y});
    return hit;
  }
  mutable std::vector<std::pair<double, double>> taps;
};

std::vector<vitrel::SmartPtr<TapCardMarker>>* g_cards = nullptr;

PointCardMarkerWrap MakeTapCard(int32_t, bool) {
  auto card = vitrel::MakeSmart<TapCardMarker>();
  if (g_cards != nullptr) g_cards->push_back(card);
  return card;
}

TEST_F(MarkerTest, ClickTestTriesTheLayersThenTheEnabledCardsOfTheShownList) {
  std::vector<vitrel::SmartPtr<TapCardMarker>> cards;
  g_cards = &cards;
  SetPointCardMarkerFactory(&MakeTapCard);
  RecordingMarker* marker = add(200, 300, kIconA);
  ASSERT_TRUE(marker->cardMarkers().getOrCreateCardMarker(0, 0));  // normal list: cards[0], cards[1]
  ASSERT_TRUE(marker->cardMarkers().getOrCreateCardMarker(0, 1));
  ASSERT_TRUE(marker->cardMarkers().getOrCreateCardMarker(1, 0));  // focused list: cards[2]
  ASSERT_EQ(3u, cards.size());
  ASSERT_TRUE(marker->recalculate(&m_view, false));
  struct Case {
    double x, y;
    bool normal0, normal1, focused;  // which cards report a hit
    bool disable0, focus;
    bool hit;
    int32_t resultA, resultB;
  };
  const Case cases[] = {
      {200, 290, true, true, true, false, false, true, 0, -1},      // on the icon: the layers hit first
      {300, 400, false, false, false, false, false, false, 0, -1},  // nothing there
      {300, 400, false, true, false, false, false, true, 1, 1},     // the second normal card
      {300, 400, true, true, false, true, false, true, 1, 1},       // the first is disabled
      {300, 400, true, true, false, false, true, false, 0, -1},     // focused: the other list
      {300, 400, false, false, true, false, true, true, 1, 0},
  };
  for (const Case& c : cases) {
    cards[0]->hit = c.normal0;
    cards[1]->hit = c.normal1;
    cards[2]->hit = c.focused;
    cards[0]->enabled = !c.disable0;
    marker->setFocus(c.focus);
    ItemClickResult result;
    EXPECT_EQ(c.hit, marker->hitTestDefault(c.x, c.y, 0, result)) << c.x << " " << c.normal1 << " " << c.focus;
    EXPECT_EQ(c.resultA, result.resultA) << c.x << " " << c.normal1 << " " << c.focus;
    EXPECT_EQ(c.resultB, result.resultB) << c.x << " " << c.normal1 << " " << c.focus;
  }
  // The cards are placed at the marker's position; a screen-pixel offset
  // moves the tap back into the frame of that position.
  marker->setFocus(false);
  cards[0]->taps.clear();
  cards[0]->enabled = true;
  cards[0]->hit = true;
  marker->setPositionHook({10, 20, 0}, kOverlayCoordScreen);
  ItemClickResult result;
  EXPECT_TRUE(marker->hitTestDefault(300, 400, 0, result));
  ASSERT_EQ(1u, cards[0]->taps.size());
  EXPECT_EQ(std::make_pair(290.0, 380.0), cards[0]->taps[0]);
  const Coord3D<double> w = worldAt(200, 300);
  EXPECT_EQ(w.x, cards[0]->position.x);
  EXPECT_EQ(w.y, cards[0]->position.y);
  m_overlay->getImpl()->clearAll();
  SetPointCardMarkerFactory(nullptr);
  g_cards = nullptr;
}

}  // namespace
}  // namespace veld
