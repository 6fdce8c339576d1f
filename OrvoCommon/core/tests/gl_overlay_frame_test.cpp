// The overlay frame against a fake owner whose camera is a real perspective
// camera over the level-20 world: the dispatcher's routing and passes, the
// container's map state, stable zoom and its view test across the
// antimeridian.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_type_table.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_options.h"

namespace {

using namespace orvo_common;

// Checks one overlay frame end to end, with a computed camera in place of a live map.
// PerspectiveOwner derives its matrices, screen conversions and visible quad from its public zoom,
// pitch and centre, so a test sets those fields and the next Draw pulls them into a container's
// map context. The fixture joins two such owners to a dispatcher: one feeds the dispatcher's own
// container, the other the engine container. Recording overlays and listeners then show what was
// drawn or called, and in which order. A separate table test covers type codes and needs no
// camera.
constexpr double kFrameScreenPx = 512.0;
// Both the projection matrix and GetFieldOfView take this value, so the angle reported to the
// container is the one the matrices were built with.
constexpr float kFrameFovRadians = 1.0471976f;  // 60 degrees

// A camera looking straight down (or pitched) at the map centre; the view
// works in coordinates relative to the centre so that floats keep their
// precision at world scale.
class PerspectiveOwner : public OverlayContainerOwner {
 public:
  // So close to x = 0 that the default view crosses the antimeridian: at zoom 15 it is 16384 units
  // wide and runs from -7192 to 9192.
  double centerX = 1000.0;
  double centerY = kWorldWidthLevel20 / 2;
  float zoom = 15.0f;
  float pitch = 0.0f;
  // Goes up by one for each quad request, which lets a test tell whether a pass refreshed the map
  // state.
  int quadCalls = 0;

  void GetScreenSize(double* width, double* height) override {
    *width = kFrameScreenPx;
    *height = kFrameScreenPx;
  }
  void GetMapCenter(double* x, double* y) override {
    *x = centerX;
    *y = centerY;
  }
  float GetMapZoomer() override { return zoom; }
  float GetCameraDegree() override { return pitch; }
  float GetMapAngle() override { return 0.0f; }
  // The pointer leads into a member that later calls rebuild in place. Its contents follow zoom
  // and pitch as they stand at the latest call, so a caller that needs older values has to copy
  // the 16 floats.
  const float* GetViewMatrix() override {
    Build();
    return glm::value_ptr(view_);
  }
  const float* GetProjectionMatrix() override {
    Build();
    return glm::value_ptr(projection_);
  }
  const float* GetViewProjectionMatrix() override {
    Build();
    // Projection stands on the left because glm multiplies column vectors: a point goes through
    // the view first.
    viewProjection_ = projection_ * view_;
    return glm::value_ptr(viewProjection_);
  }
  float GetFieldOfView() override { return kFrameFovRadians; }
  // Casts a ray through the pixel, from the near plane (depth 0) to the far plane (depth 1), and
  // cuts it with the ground. The pixel must look below the horizon: with a 30 degree half angle,
  // the top edge at pitch 40 points 70 degrees from straight down and still hits.
  void ScreenToWorld(float x, float y, double* worldX, double* worldY) override {
    Build();
    const glm::dvec4 viewport(0.0, 0.0, kFrameScreenPx, kFrameScreenPx);
    const glm::dmat4 view(view_), projection(projection_);
    // GL's window y runs up; the screen's runs down.
    const glm::dvec3 nearPoint = glm::unProject(glm::dvec3(x, kFrameScreenPx - y, 0.0), view, projection, viewport);
    const glm::dvec3 farPoint = glm::unProject(glm::dvec3(x, kFrameScreenPx - y, 1.0), view, projection, viewport);
    // Solves nearPoint.z + t * (farPoint.z - nearPoint.z) = 0 for t, the share of the ray
    // travelled when it reaches the ground.
    const double t = nearPoint.z / (nearPoint.z - farPoint.z);  // the ground plane z = 0
    const glm::dvec3 ground = nearPoint + t * (farPoint - nearPoint);
    *worldX = centerX + ground.x;
    *worldY = centerY + ground.y;
  }
  void WorldToScreen(double x, double y, double z, double* screenX, double* screenY) override {
    Build();
    // The centre is subtracted in double before any matrix is applied; the float matrices know
    // nothing of world coordinates, only of offsets from the centre.
    const glm::dvec3 p = glm::project(glm::dvec3(x - centerX, y - centerY, z), glm::dmat4(view_),
                                      glm::dmat4(projection_), glm::dvec4(0.0, 0.0, kFrameScreenPx, kFrameScreenPx));
    *screenX = p.x;
    *screenY = kFrameScreenPx - p.y;
  }
  // World units covered by a pixel length. An atZoom of zero or less means the current zoom: 10
  // pixels are 320 units at zoom 15 and 80 units at zoom 17.
  float GetGLUnitWithWin(float pixels, float atZoom) override {
    return pixels * static_cast<float>(UnitsPerPixel(atZoom > 0.0f ? atZoom : zoom));
  }
  // Succeeds with height 0 for whatever is asked, so the false that the dispatcher returns in the
  // tests below cannot have come from its owner.
  bool GetTerrainAltitude(float* altitude, int32_t, int32_t, int32_t) override {
    *altitude = 0.0f;
    return true;
  }
  void GetVisibleQuad(double quad[8]) override {
    ++quadCalls;
    // Clockwise on the screen from the top left, two doubles per corner. Hence quad[2] - quad[0]
    // is the width of the top edge and quad[4] - quad[6] that of the bottom edge. The 512 has to
    // match kFrameScreenPx.
    const float corners[4][2] = {{0.0f, 0.0f}, {512.0f, 0.0f}, {512.0f, 512.0f}, {0.0f, 512.0f}};
    for (int i = 0; i < 4; ++i) ScreenToWorld(corners[i][0], corners[i][1], &quad[2 * i], &quad[2 * i + 1]);
  }

  // One unit per pixel at zoom 20, doubling with each level below: 2^(20-15) = 32 at zoom 15.
  static double UnitsPerPixel(float atZoom) { return pow(2.0, 20.0 - atZoom); }

 private:
  // Recomputes view and projection from the public fields. Each method that reads a matrix calls
  // it first, since tests change zoom and pitch directly and nothing else marks the matrices
  // stale. Equal fields give bit-equal matrices, which the memcmp in the task pass test relies on.
  void Build() {
    const double halfHeight = kFrameScreenPx / 2 * UnitsPerPixel(zoom);
    // The eye distance at which half the screen height fills half the field of view. At zoom 15
    // that is 256 * 32 = 8192 units over tan(30 degrees), about 14189.
    const double distance = halfHeight / tan(kFrameFovRadians / 2);
    const double tilt = pitch * M_PI / 180.0;
    // y runs southwards on the map and down the screen: the camera's up is
    // north (-y), and it sits on the -z side of the ground so that east
    // stays on the right; a pitch moves the eye south.
    const glm::dvec3 eye(0.0, distance * sin(tilt), -distance * cos(tilt));
    view_ = glm::mat4(glm::lookAt(eye, glm::dvec3(0.0), glm::dvec3(0.0, -1.0, 0.0)));
    // Aspect 1.0 fits the square screen. The clip planes scale with the distance, so the ground
    // stays between them at every zoom.
    projection_ =
        glm::mat4(glm::perspective(static_cast<double>(kFrameFovRadians), 1.0, distance / 100, distance * 100));
  }

  glm::mat4 view_{1.0f};
  glm::mat4 projection_{1.0f};
  glm::mat4 viewProjection_{1.0f};
};

// Counts its draws and, given a list, appends itself to it. Overlays that share one list reveal
// the draw order across containers, which the single counters could not.
class FrameRecordingOverlay : public GLOverlay {
 public:
  explicit FrameRecordingOverlay(std::vector<GLOverlay*>* drawn = nullptr) : drawn_(drawn) {}
  void Draw() override {
    ++draws;
    if (drawn_ != nullptr) drawn_->push_back(this);
  }
  int draws = 0;

 private:
  std::vector<GLOverlay*>* drawn_;
};

// The layer's part: overlays come with their options, nothing is vetoed.
class FrameListener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
};

// Options of a type code at a level with bounds around one world point.
std::unique_ptr<GLOverlayOptions> FrameOptionsAt(int32_t typeCode, int32_t level, double x, double y) {
  auto options = std::make_unique<GLOverlayOptions>(typeCode);
  // EXPECT rather than ASSERT: gtest's fatal assertions return without a value and do not compile
  // in a function that returns one.
  EXPECT_TRUE(options->SetLevel(level));
  // A box of 20 by 20 units, less than one pixel at zoom 15 (32 units each), so it is in view
  // practically just when its centre is.
  const double xy[] = {x - 10.0, y - 10.0, x + 10.0, y + 10.0};
  options->SetPoints(xy, 2, true);
  return options;
}

// The declaration order matters: the engine container takes the address of engine_, and the
// dispatcher those of wrapper_ and the container. Members are destroyed in reverse, so the
// dispatcher goes first and the owners outlast whatever points to them. Having two owners lets a
// test give each container a different camera.
class OverlayFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { dispatcher_.SetListener(&listener_); }

  FrameListener listener_;
  PerspectiveOwner wrapper_;
  PerspectiveOwner engine_;
  GLOverlayContainer engineContainer_{&engine_, nullptr};
  GLOverlayDispatcher dispatcher_{&wrapper_, nullptr, &engineContainer_, nullptr, nullptr};
};

TEST_F(OverlayFrameTest, TypeCodesPickTheContainer) {
  struct Case {
    int32_t typeCode;
    bool own;
  };
  // The order is used further down: index 0 is a marker in the own container, index 8 a polyline
  // in the engine container. Put new cases at the end or adjust those indices.
  const Case cases[] = {{kTypeMarker, true},    {kTypeMultiPoint, true},   {kTypeTerrain, true},  {kTypePopup, true},
                        {kTypeModel, true},     {kTypeBuilding, true},     {kTypeParticle, true}, {kTypeBase, true},
                        {kTypePolyline, false}, {kTypeContourLine, false}, {kTypeGround, false},  {kTypePolygon, false},
                        {kTypeHeatMap, false},  {kTypeTile, false}};
  // The containers are keyed by the options' addresses. Holding them through unique_ptr keeps each
  // address fixed while the vector grows.
  std::vector<std::unique_ptr<GLOverlayOptions>> options;
  std::vector<std::unique_ptr<FrameRecordingOverlay>> overlays;
  for (const Case& c : cases) {
    options.push_back(FrameOptionsAt(c.typeCode, 2, 0.0, 0.0));
    overlays.push_back(std::make_unique<FrameRecordingOverlay>());
    ASSERT_TRUE(dispatcher_.Add(options.back().get(), overlays.back().get())) << c.typeCode;
    GLOverlayContainer* expected = c.own ? dispatcher_.OwnContainer() : &engineContainer_;
    GLOverlayContainer* other = c.own ? &engineContainer_ : dispatcher_.OwnContainer();
    EXPECT_EQ(expected->Find(options.back().get()), overlays.back().get()) << c.typeCode;
    EXPECT_EQ(other->Find(options.back().get()), nullptr) << c.typeCode;
    EXPECT_EQ(dispatcher_.Find(options.back().get()), overlays.back().get()) << c.typeCode;
  }
  EXPECT_FALSE(GLOverlayDispatcher::IsOwnContainerType(nullptr));
  EXPECT_EQ(dispatcher_.Find(nullptr), nullptr);  // asks the engine container
  // The dispatcher hands out the engine container's context, not that of its own container; code
  // that wants the latter goes through OwnContainer().
  EXPECT_EQ(dispatcher_.GetMapContext(), engineContainer_.GetMapContext());

  // Remove finds the key in either container.
  dispatcher_.Remove(options[0].get());
  dispatcher_.Remove(options[8].get());
  EXPECT_EQ(dispatcher_.Find(options[0].get()), nullptr);
  EXPECT_EQ(dispatcher_.Find(options[8].get()), nullptr);

  // Without an engine container its codes are refused.
  GLOverlayDispatcher alone(&wrapper_, nullptr, nullptr, nullptr, nullptr);
  alone.SetListener(&listener_);
  auto line = FrameOptionsAt(kTypePolyline, 2, 0.0, 0.0);
  FrameRecordingOverlay overlay;
  EXPECT_FALSE(alone.Add(line.get(), &overlay));
  EXPECT_EQ(alone.Find(line.get()), nullptr);
  EXPECT_EQ(alone.GetMapContext(), nullptr);
  EXPECT_EQ(alone.SortedKeys(), std::vector<GLOverlayOptions*>{});
}

// The wrapper's frames make the auxiliary overlays once each: the terrain
// overlay and the sky box on the first frame, the contour-line layer on
// the first frame after its switch is on; none is made again while the
// dispatcher lives. None is filed with a container: the contour lines keep
// the own container's map context, the camera the terrain is drawn with,
// not the inner map's.
TEST_F(OverlayFrameTest, AuxiliaryOverlaysAppearOnceOnTheFramesThatCallForThem) {
  float altitude = 0.0f;
  // Before the first prepared frame there is no terrain overlay to answer.
  EXPECT_FALSE(dispatcher_.GetTerrainAltitude(&altitude, 0, 0, 0));
  EXPECT_EQ(nullptr, dispatcher_.TerrainOverlay());
  EXPECT_EQ(nullptr, dispatcher_.SkyBox());
  dispatcher_.PrepareAuxOverlays(0);
  GLOverlay* terrain = dispatcher_.TerrainOverlay();
  GLSkyBoxOverlay* sky = dispatcher_.SkyBox();
  ASSERT_NE(nullptr, sky);
  EXPECT_EQ(dispatcher_.OwnContainer()->GetMapContext(), sky->GetMapContext());
  ASSERT_NE(nullptr, terrain);
  ASSERT_NE(nullptr, terrain->GetOptions());
  EXPECT_EQ(kTypeTerrain, terrain->GetOptions()->TypeCode());
  EXPECT_EQ(std::string(kTerrainOverlayName), terrain->GetOptions()->GetName());
  EXPECT_EQ(dispatcher_.OwnContainer()->GetMapContext(), terrain->GetMapContext());
  EXPECT_FALSE(terrain->IsHidden());
  // In no container.
  EXPECT_TRUE(dispatcher_.Keys().empty());
  EXPECT_EQ(nullptr, dispatcher_.ContourOptions());

  struct Frame {
    bool contourSwitch;
    bool contourMade;
  };
  GLOverlayOptions* contour = nullptr;
  GLOverlay* contourLayer = nullptr;
  // Off, on, on, off: the layer appears with the second frame, the third must not replace it, and
  // the fourth shows that switching off keeps it.
  for (const Frame& f : {Frame{false, false}, Frame{true, true}, Frame{true, true}, Frame{false, true}}) {
    SCOPED_TRACE(f.contourSwitch);
    dispatcher_.SetContourSwitch(f.contourSwitch);
    dispatcher_.PrepareAuxOverlays(0);
    EXPECT_EQ(terrain, dispatcher_.TerrainOverlay());
    EXPECT_EQ(sky, dispatcher_.SkyBox());
    EXPECT_TRUE(engineContainer_.Keys().empty());
    EXPECT_TRUE(dispatcher_.Keys().empty());
    EXPECT_EQ(f.contourMade, dispatcher_.ContourLayer() != nullptr);
    if (!f.contourMade) continue;
    // Taken on the first frame that has the layer and compared on later ones, so a layer made anew
    // would show as a changed pointer.
    if (contour == nullptr) contour = dispatcher_.ContourOptions();
    if (contourLayer == nullptr) contourLayer = dispatcher_.ContourLayer();
    EXPECT_EQ(contour, dispatcher_.ContourOptions());
    EXPECT_EQ(contourLayer, dispatcher_.ContourLayer());
    EXPECT_EQ(kTypeContourLine, contour->TypeCode());
    EXPECT_EQ(dispatcher_.OwnContainer()->GetMapContext(), contourLayer->GetMapContext());
    EXPECT_NE(engineContainer_.GetMapContext(), contourLayer->GetMapContext());
  }
  dispatcher_.Draw(kMapStatePass);  // the terrain overlay draws here

  PerspectiveOwner engine;
  GLOverlayContainer container(&engine, nullptr);
  container.SetListener(&listener_);
  {
    // The inner scope ends this dispatcher before its container. The size is checked on both sides
    // of that, so neither making nor destroying the contour layer leaves a key behind.
    GLOverlayDispatcher shortLived(&wrapper_, nullptr, &container, nullptr, nullptr);
    shortLived.SetContourSwitch(true);
    shortLived.PrepareAuxOverlays(0);
    ASSERT_NE(nullptr, shortLived.ContourLayer());
    EXPECT_EQ(0u, container.size());
  }
  EXPECT_EQ(0u, container.size());
}

TEST_F(OverlayFrameTest, SortedKeysListOwnKeysFirstWhateverTheirLevels) {
  auto engineLow = FrameOptionsAt(kTypePolyline, 1, 0.0, 0.0);
  auto ownHigh = FrameOptionsAt(kTypeMarker, 9, 0.0, 0.0);
  auto ownLow = FrameOptionsAt(kTypeMarker, 3, 0.0, 0.0);
  auto engineHigh = FrameOptionsAt(kTypeGround, 8, 0.0, 0.0);
  // Keys are filed here without an overlay. The add order mixes the containers and puts the own
  // level 9 before level 3, so Keys (add order within a container) and SortedKeys (level order)
  // must differ.
  for (GLOverlayOptions* o : {engineLow.get(), ownHigh.get(), engineHigh.get(), ownLow.get()})
    ASSERT_TRUE(dispatcher_.Add(o, nullptr));
  EXPECT_EQ(dispatcher_.Keys(),
            (std::vector<GLOverlayOptions*>{ownHigh.get(), ownLow.get(), engineLow.get(), engineHigh.get()}));
  // Sorting stays within each container: the engine's level 1 still comes after the own levels 3
  // and 9.
  EXPECT_EQ(dispatcher_.SortedKeys(),
            (std::vector<GLOverlayOptions*>{ownLow.get(), ownHigh.get(), engineLow.get(), engineHigh.get()}));
}

TEST_F(OverlayFrameTest, PassesDrawBothContainersAndPassZeroRefreshesBothMapStates) {
  std::vector<GLOverlay*> drawn;
  auto ownMarker = FrameOptionsAt(kTypeMarker, 1, wrapper_.centerX, wrapper_.centerY);
  auto engineLine = FrameOptionsAt(kTypePolyline, 1, engine_.centerX, engine_.centerY);
  FrameRecordingOverlay ownOverlay(&drawn), engineOverlay(&drawn);
  ASSERT_TRUE(dispatcher_.Add(ownMarker.get(), &ownOverlay));
  ASSERT_TRUE(dispatcher_.Add(engineLine.get(), &engineOverlay));
  // The result is the sum over both containers, one overlay from each.
  EXPECT_EQ(dispatcher_.Draw(1), 2);
  EXPECT_EQ(drawn, (std::vector<GLOverlay*>{&ownOverlay, &engineOverlay}));  // own pass first

  // Pass 0 refreshes the engine container even though it draws nothing
  // there; other passes refresh each container only through its own pass.
  GLOverlayContainer emptyEngine(&engine_, nullptr);
  GLOverlayDispatcher dispatcher(&wrapper_, nullptr, &emptyEngine, nullptr, nullptr);
  dispatcher.SetListener(&listener_);
  // Differs from the wrapper's 15, so the final checks also prove that each container reads its
  // own owner.
  engine_.zoom = 12.5f;
  dispatcher.Draw(1);
  // Zoom 0 is the state before any refresh: pass 1 found nothing to draw in this container and
  // left its map state alone.
  EXPECT_FLOAT_EQ(emptyEngine.GetMapContext()->GetZoom(), 0.0f);
  dispatcher.Draw(0);
  EXPECT_FLOAT_EQ(emptyEngine.GetMapContext()->GetZoom(), 12.5f);
  EXPECT_FLOAT_EQ(dispatcher.OwnContainer()->GetMapContext()->GetZoom(), wrapper_.zoom);
}

TEST_F(OverlayFrameTest, EmptyTaskPassRefreshesAndRunsTasksOtherEmptyPassesDoNeither) {
  GLOverlayContainer container(&wrapper_, nullptr);
  int ran = 0;
  container.GetMapContext()->GetPendingTasks()->Append([&ran] { ++ran; });
  container.Draw(1);
  EXPECT_EQ(wrapper_.quadCalls, 0);
  EXPECT_EQ(ran, 0);
  // The first bound reads -1 until a refresh, a value the real view (-7192) cannot be mistaken
  // for.
  EXPECT_DOUBLE_EQ(container.GetMapContext()->GetVisibleBounds()[0], -1.0);
  container.Draw(kTaskPass);
  EXPECT_EQ(wrapper_.quadCalls, 1);
  EXPECT_EQ(ran, 1);

  // The view of the camera straight down: 512 px at 2^(20-15) units each,
  // centred on the map centre.
  const double* bounds = container.GetMapContext()->GetVisibleBounds();
  const double span = kFrameScreenPx * PerspectiveOwner::UnitsPerPixel(wrapper_.zoom);
  EXPECT_NEAR(bounds[0], wrapper_.centerX - span / 2, 1e-3 * span);
  EXPECT_NEAR(bounds[2], span, 1e-3 * span);
  EXPECT_NEAR(bounds[3], span, 1e-3 * span);
  // The matrices are the owner's; the screen centre is the map centre.
  EXPECT_EQ(0, memcmp(container.GetMapContext()->GetViewMatrix(), wrapper_.GetViewMatrix(), 16 * sizeof(float)));
  double sx = 0.0, sy = 0.0;
  container.GetMapContext()->WorldToScreen(wrapper_.centerX, wrapper_.centerY, 0.0, &sx, &sy);
  EXPECT_NEAR(sx, kFrameScreenPx / 2, 1e-3);
  EXPECT_NEAR(sy, kFrameScreenPx / 2, 1e-3);
}

// Each step depends on the one before, so a single container runs through the whole table. From
// 16.99, zoom 17.01 is held back while 17.03 goes through; downwards, 16.99 is held at 17.0 while
// 16.97 goes through. The margin therefore lies between 0.01 and 0.03. GetZoom follows the owner
// without any holding.
TEST_F(OverlayFrameTest, StableZoomCrossesAnIntegerOnlyPastTheMargin) {
  GLOverlayContainer container(&wrapper_, nullptr);
  struct Step {
    float zoom;
    float stable;
  };
  const Step steps[] = {{16.99f, 16.99f}, {17.01f, 16.99f}, {17.03f, 17.03f},
                        {16.99f, 17.0f},  {16.97f, 16.97f}, {18.5f, 18.5f}};
  for (const Step& s : steps) {
    wrapper_.zoom = s.zoom;
    container.Draw(kTaskPass);
    EXPECT_NEAR(container.GetMapContext()->GetStableZoom(), s.stable, 1e-5) << s.zoom;
    EXPECT_FLOAT_EQ(container.GetMapContext()->GetZoom(), s.zoom);
  }
}

TEST_F(OverlayFrameTest, BoundsWestOfTheAntimeridianDrawAgainstAViewEastOfIt) {
  // The camera looks at x = 1000, just east of the antimeridian: its view
  // starts west of x = 0.
  GLOverlayContainer container(&wrapper_, nullptr);
  container.SetListener(&listener_);
  std::vector<GLOverlay*> drawn;
  // Seen one world width further west, this marker sits at x = -2000, inside the view from -7192
  // to 9192. Compared without that shift it would lie far outside and be dropped.
  auto west = FrameOptionsAt(kTypeMarker, 2, kWorldWidthLevel20 - 2000.0, wrapper_.centerY);
  // Half a world away it is out of view with or without the shift, which guards against a view
  // test that accepts everything.
  auto far = FrameOptionsAt(kTypeMarker, 2, kWorldWidthLevel20 / 2, wrapper_.centerY);
  auto east = FrameOptionsAt(kTypeMarker, 2, 3000.0, wrapper_.centerY);
  FrameRecordingOverlay westOverlay(&drawn), farOverlay(&drawn), eastOverlay(&drawn);
  ASSERT_TRUE(container.Add(west.get(), &westOverlay));
  ASSERT_TRUE(container.Add(far.get(), &farOverlay));
  ASSERT_TRUE(container.Add(east.get(), &eastOverlay));
  EXPECT_EQ(container.Draw(2), 2);
  EXPECT_EQ(drawn, (std::vector<GLOverlay*>{&westOverlay, &eastOverlay}));
  EXPECT_LT(container.GetMapContext()->GetVisibleBounds()[0], 0.0);
}

TEST_F(OverlayFrameTest, ThePitchedCameraSeesFartherToTheNorth) {
  GLOverlayContainer container(&wrapper_, nullptr);
  // Top and bottom edge rays now point 70 and 10 degrees from straight down. In eye distances the
  // ground reaches about 1.46 to the north and 0.51 to the south, against 0.58 each way without
  // pitch.
  wrapper_.pitch = 40.0f;
  container.Draw(kTaskPass);
  const double* bounds = container.GetMapContext()->GetVisibleBounds();
  const double span = kFrameScreenPx * PerspectiveOwner::UnitsPerPixel(wrapper_.zoom);
  // The top edge (north, smaller y) reaches farther than the bottom edge.
  EXPECT_GT(wrapper_.centerY - bounds[1], bounds[1] + bounds[3] - wrapper_.centerY);
  EXPECT_GT(bounds[2], span);  // the far edge is wider
  std::vector<double> quad = container.GetMapContext()->GetVisibleQuad();
  // ASSERT, because the next line indexes the vector and must not run on a shorter one.
  ASSERT_EQ(quad.size(), 8u);
  EXPECT_GT(quad[2] - quad[0], quad[4] - quad[6]);
}

// Records what the map context hands on.
class NotedListener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
  void RequestRedraw() override { calls.push_back("redraw"); }
  void RedrawInfoWindow() override { calls.push_back("info"); }
  // Any value but 0 would do: 0 is the answer without a listener, checked at the end of the hook
  // test.
  int64_t Query() override { return 42; }
  void BeforePass(bool flag) override { calls.push_back(flag ? "before:true" : "before:false"); }
  void AfterPass(bool flag) override { calls.push_back(flag ? "after:true" : "after:false"); }
  std::vector<std::string> calls;
};

// Both containers hold the same listener, yet each hook must be noted once: a doubled entry would
// mean the engine container was notified as well.
TEST_F(OverlayFrameTest, FrameHooksAndRequestsReachTheOwnContainersListener) {
  NotedListener noted;
  dispatcher_.SetListener(&noted);
  EXPECT_EQ(dispatcher_.GetListener(), &noted);
  EXPECT_EQ(engineContainer_.GetListener(), &noted);
  dispatcher_.NotifyBeforePass();
  GLOverlayMapContext* own = dispatcher_.OwnContainer()->GetMapContext();
  own->RequestRedraw();
  own->RedrawInfoWindow();
  EXPECT_EQ(own->QueryListener(), 42);
  dispatcher_.NotifyAfterPass();
  EXPECT_EQ(noted.calls, (std::vector<std::string>{"before:false", "redraw", "info", "after:false"}));
  // Without a listener nothing is asked and the query answers 0.
  dispatcher_.SetListener(nullptr);
  own->RequestRedraw();
  dispatcher_.NotifyBeforePass();
  EXPECT_EQ(own->QueryListener(), 0);
  // Still the four calls from before, so clearing the listener through the dispatcher also
  // silenced the own container's context.
  EXPECT_EQ(noted.calls.size(), 4u);
  // Without a terrain overlay there is no altitude.
  float altitude = -1.0f;
  EXPECT_FALSE(dispatcher_.GetTerrainAltitude(&altitude, 0, 0, 0));
}

TEST(GLOverlayTypeTableTest, JavaClassesOptionsKindsTypeCodesAndOverlayKinds) {
  struct Case {
    const char* javaClass;
    int32_t typeCode;
    const char* optionsKind;
  };
  // Arcs and polylines share an options kind but keep separate type codes. The last two rows are
  // misses: names match with regard to case, and an unknown or empty name gives kTypeBase and no
  // row.
  const Case cases[] = {{"PolylineOptions", kTypePolyline, "GLPolylineOptions"},
                        {"ArcOptions", kTypeArc, "GLPolylineOptions"},
                        {"CircleOptions", kTypeCircle, "GLPolygonOptions"},
                        {"MarkerOptions", kTypeMarker, "GLMarkerOptions"},
                        {"TerrainTileOverlayOptions", kTypeTerrain, "GLTerrainTileOptions"},
                        {"Orvo3DModelTileOverlayOptions", kTypeModelTile, "GLModelTileOptions"},
                        {"ContourLineOptions", kTypeContourLine, "ContourLineOptions"},
                        {"markerOptions", kTypeBase, nullptr},
                        {"", kTypeBase, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(TypeCodeOfJavaClass(c.javaClass), c.typeCode) << c.javaClass;
    const GLOverlayTypeRow* row = FindTypeRowOfJavaClass(c.javaClass);
    if (c.optionsKind == nullptr) {
      EXPECT_EQ(row, nullptr) << c.javaClass;
    } else {
      ASSERT_NE(row, nullptr) << c.javaClass;
      EXPECT_STREQ(row->optionsKind, c.optionsKind);
    }
  }
  // Holds the gaps inside the range as well as the values just outside it, 1 and 27, which the
  // loop from 2 to 26 does not reach.
  for (int32_t none : {0, 1, 4, 14, 23, 25, 27, -1}) EXPECT_FALSE(FactoryMakesOverlay(none)) << none;
  for (int32_t code = 2; code <= 26; ++code) {
    const bool none = code == 4 || code == 14 || code == 23 || code == 25;
    EXPECT_EQ(FactoryMakesOverlay(code), !none) << code;
  }
}

}  // namespace
