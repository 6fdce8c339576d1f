// The overlay layer's peer on maps made through real engine handles: a
// bare engine's map files into the engine's container; a map made through
// the SDK map-engine wrapper files through the wrapper's overlay
// dispatcher, so point kinds land in its own container and the other kinds
// in the engine container, the layer's passes draw both, and the peer
// leaves both when it goes; two layers on one map leave the one that stays
// listening; and a marker made through the layer on a wrapper map drawn on
// OpenGL ES 3 at the wrapper's camera and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_point_test_support.h"
#include "engine/map_state_accessor.h"
#include "engine/orvo_engine_handle.h"
#include "engine/sdk/orvo_sdk_map_engine.h"
#include "jni/overlay/native_gl_overlay_layer.h"

namespace orvo_jni {
namespace {

using namespace orvo_common;

// Checks which overlay container an overlay is filed in and how often it is drawn, on both kinds
// of engine handle. The fixture owns one handle and one peer, and gives the peer a factory whose
// overlays write their name into a shared vector instead of drawing, so the counting tests need no
// OpenGL context. Containers and dispatcher are reached through the handle, which is why every
// peer has to go before its handle is destroyed. The last test takes the default factory instead
// and reads real pixels.
constexpr int32_t kBareEngineKind = 0;
// The engine in a handle of this kind casts to OrvoSdkMapEngine and has a dispatcher; one of the
// bare kind has no dispatcher.
constexpr int32_t kWrapperKind = 1;

// Overlays that log their id when drawn.
class LoggingOverlay : public GLOverlay {
 public:
  // The vector is borrowed and has to outlive the overlay.
  explicit LoggingOverlay(std::vector<std::string>* log) : log_(log) {}
  // The options' name is the id the overlay was created under, which lets tests look up their ids
  // in the log.
  void Draw() override { log_->push_back(GetOptions()->GetName()); }

 private:
  std::vector<std::string>* log_;
};

class LoggingFactory : public OverlayFactory {
 public:
  explicit LoggingFactory(std::vector<std::string>* log) : log_(log) {}
  std::unique_ptr<GLOverlay> CreateOverlay(GLOverlayOptions* options) const override {
    // The base factory is asked only whether it knows these options; the overlay it makes is
    // dropped at once. A type it refuses is refused here too, so the log never shows an overlay
    // the real factory would not have made.
    if (OverlayFactory::CreateOverlay(options) == nullptr) return nullptr;
    auto overlay = std::make_unique<LoggingOverlay>(log_);
    // Draw reads the name through GetOptions, so the options must be set before the first pass.
    overlay->SetOptions(options);
    return overlay;
  }

 private:
  std::vector<std::string>* log_;
};

class OverlayLayerTargetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The peer takes its overlays and its listener entry out of the containers as it goes, so the
    // handle that leads to them must still exist here.
    peer_.reset();
    if (handle_ != nullptr) DestroyEngineHandle(handle_);
  }

  void MakeMap(int32_t kind) {
    handle_ = CreateEngineHandle(kind);
    ASSERT_NE(nullptr, handle_);
    peer_ = std::make_unique<NativeGlOverlayLayer>(1, OverlayLayerTargetOf(handle_), nullptr,
                                                   std::make_shared<LoggingFactory>(&drawn_));
  }
  // An overlay of `type` whose points span the world, so no view culls it.
  GLOverlayOptions* Create(const std::string& id, const char* type) {
    peer_->CreateOverlayOfType(id, type, nullptr);
    // Null when the peer made no entry for the type; the caller gets that null back.
    GLOverlayOptions* options = peer_->FindOptions(id);
    const double corners[] = {0.0, 0.0, kWorldWidthLevel20, kWorldWidthLevel20};
    // The 2 counts points, not doubles: (0, 0) and (kWorldWidthLevel20, kWorldWidthLevel20).
    if (options != nullptr) options->SetPoints(corners, 2, true);
    return options;
  }
  // Every render type of the layer, in order.
  void RenderAllTypes() {
    // An overlay may belong to any one of the types, so a count of 1 after the full loop also
    // shows that no second type draws it again.
    for (int32_t type = 0; type < kRenderTypeCount; ++type) peer_->Render(type, 10, 0, false, false);
  }
  int Drawn(const std::string& id) const { return static_cast<int>(std::count(drawn_.begin(), drawn_.end(), id)); }

  OrvoEngineHandle* handle_ = nullptr;
  std::vector<std::string> drawn_;
  // Declared last and therefore destroyed first, while the log its overlays point to still exists.
  std::unique_ptr<NativeGlOverlayLayer> peer_;
};

TEST_F(OverlayLayerTargetTest, TheHolderKindChoosesContainerOrDispatcher) {
  struct Case {
    int32_t kind;
    bool dispatcher;
  };
  for (const Case& c : {Case{kBareEngineKind, false}, Case{kWrapperKind, true}}) {
    OrvoEngineHandle* handle = CreateEngineHandle(c.kind);
    ASSERT_NE(nullptr, handle);
    const OverlayLayerTarget target = OverlayLayerTargetOf(handle);
    EXPECT_FALSE(target.empty()) << c.kind;
    if (c.dispatcher) {
      auto* wrapper = dynamic_cast<OrvoSdkMapEngine*>(OrvoEngineHandle::GetEngine(handle));
      ASSERT_NE(nullptr, wrapper);
      EXPECT_EQ(wrapper->Dispatcher(), target.dispatcher());
    } else {
      // The target is not empty and yet has no dispatcher: a bare engine is reached through its
      // container alone.
      EXPECT_EQ(nullptr, target.dispatcher());
      EXPECT_EQ(nullptr, GetEngineOverlayDispatcher(handle));
    }
    DestroyEngineHandle(handle);
  }
  // A null handle gives an empty target.
  EXPECT_TRUE(OverlayLayerTargetOf(nullptr).empty());
}

TEST_F(OverlayLayerTargetTest, OnAWrapperMapPointKindsGoToTheOwnContainerAndTheRestToTheEngineContainer) {
  MakeMap(kWrapperKind);
  GLOverlayDispatcher* dispatcher = GetEngineOverlayDispatcher(handle_);
  ASSERT_NE(nullptr, dispatcher);
  ASSERT_NE(nullptr, dispatcher->EngineContainer());
  GLOverlayOptions* marker = Create("marker", "MarkerOptions");
  GLOverlayOptions* line = Create("line", "PolylineOptions");
  ASSERT_NE(nullptr, marker);
  ASSERT_NE(nullptr, line);
  // Each overlay is looked up in both containers, so filing one twice fails as surely as filing it
  // in the wrong place.
  EXPECT_NE(nullptr, dispatcher->OwnContainer()->Find(marker));
  EXPECT_EQ(nullptr, dispatcher->EngineContainer()->Find(marker));
  EXPECT_NE(nullptr, dispatcher->EngineContainer()->Find(line));
  EXPECT_EQ(nullptr, dispatcher->OwnContainer()->Find(line));
  // The layer is the listener of both containers.
  EXPECT_EQ(peer_.get(), dispatcher->OwnContainer()->GetListener());
  EXPECT_EQ(peer_.get(), dispatcher->EngineContainer()->GetListener());

  // The layer's passes draw each overlay once, from whichever container
  // holds it.
  RenderAllTypes();
  EXPECT_EQ(1, Drawn("marker"));
  EXPECT_EQ(1, Drawn("line"));

  peer_->RemoveOverlay("line");
  EXPECT_EQ(0u, dispatcher->EngineContainer()->size());
  EXPECT_EQ(1u, dispatcher->OwnContainer()->size());
  // The log accumulates over passes; without this the names of the first round would still be in
  // it.
  drawn_.clear();
  RenderAllTypes();
  EXPECT_EQ(std::vector<std::string>{"marker"}, drawn_);

  // A peer that goes leaves neither its overlays nor itself as listener in
  // the containers, which outlive it.
  Create("line", "PolylineOptions");
  // The line was made again just before, so each container holds one overlay here; otherwise the
  // engine container would be empty already and its check would prove nothing.
  peer_.reset();
  EXPECT_EQ(0u, dispatcher->OwnContainer()->size());
  EXPECT_EQ(0u, dispatcher->EngineContainer()->size());
  EXPECT_EQ(nullptr, dispatcher->OwnContainer()->GetListener());
  EXPECT_EQ(nullptr, dispatcher->EngineContainer()->GetListener());
}

TEST_F(OverlayLayerTargetTest, OnABareEngineMapEverythingGoesToTheEngineContainer) {
  MakeMap(kBareEngineKind);
  GLOverlayContainer* container = GetEngineGlOverlayContainer(handle_);
  ASSERT_NE(nullptr, container);
  GLOverlayOptions* marker = Create("marker", "MarkerOptions");
  GLOverlayOptions* line = Create("line", "PolylineOptions");
  EXPECT_NE(nullptr, container->Find(marker));
  EXPECT_NE(nullptr, container->Find(line));
  RenderAllTypes();
  EXPECT_EQ(1, Drawn("marker"));
  EXPECT_EQ(1, Drawn("line"));
  peer_.reset();
  EXPECT_EQ(0u, container->size());
}

// The containers share one listener: the layer that stays keeps listening,
// whichever leaves first, so what it adds afterwards is still made and
// drawn.
TEST_F(OverlayLayerTargetTest, OfTwoLayersOnOneMapTheOneThatStaysKeepsListening) {
  struct Case {
    const char* name;
    int32_t kind;
    bool laterLeavesFirst;
  };
  const Case cases[] = {
      {"wrapper map, the later layer leaves first", kWrapperKind, true},
      {"wrapper map, the earlier layer leaves first", kWrapperKind, false},
      {"bare engine map, the later layer leaves first", kBareEngineKind, true},
      {"bare engine map, the earlier layer leaves first", kBareEngineKind, false},
  };
  const double corners[] = {0.0, 0.0, kWorldWidthLevel20, kWorldWidthLevel20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drawn_.clear();
    // Kept in the member so that TearDown frees it if an assertion ends the test early; the local
    // layers are destroyed on that return, before TearDown runs.
    handle_ = CreateEngineHandle(c.kind);
    ASSERT_NE(nullptr, handle_);
    std::vector<GLOverlayContainer*> containers;
    if (GLOverlayDispatcher* dispatcher = GetEngineOverlayDispatcher(handle_)) {
      containers = {dispatcher->OwnContainer(), dispatcher->EngineContainer()};
    } else {
      containers = {GetEngineGlOverlayContainer(handle_)};
    }
    const auto factory = std::make_shared<LoggingFactory>(&drawn_);
    auto earlier = std::make_unique<NativeGlOverlayLayer>(1, OverlayLayerTargetOf(handle_), nullptr, factory);
    auto later = std::make_unique<NativeGlOverlayLayer>(2, OverlayLayerTargetOf(handle_), nullptr, factory);
    // The layer made second takes over as listener of every container.
    for (GLOverlayContainer* container : containers) EXPECT_EQ(later.get(), container->GetListener());

    // With laterLeavesFirst true, `earlier` is moved into `staying` and `later` is reset on the
    // next line; with false it is the other way round.
    std::unique_ptr<NativeGlOverlayLayer> staying = std::move(c.laterLeavesFirst ? earlier : later);
    (c.laterLeavesFirst ? later : earlier).reset();
    // If the later layer left, the listener must have passed back to the earlier one; if the
    // earlier left, its going must not have cleared the later one's entry.
    for (GLOverlayContainer* container : containers) EXPECT_EQ(staying.get(), container->GetListener());
    for (const auto& [id, type] : {std::pair<const char*, const char*>{"marker", "MarkerOptions"},
                                   std::pair<const char*, const char*>{"line", "PolylineOptions"}}) {
      staying->CreateOverlayOfType(id, type, nullptr);
      GLOverlayOptions* options = staying->FindOptions(id);
      ASSERT_NE(nullptr, options) << id;
      options->SetPoints(corners, 2, true);
    }
    for (int32_t type = 0; type < kRenderTypeCount; ++type) staying->Render(type, 10, 0, false, false);
    EXPECT_EQ(1, Drawn("marker"));
    EXPECT_EQ(1, Drawn("line"));

    // The layer goes before its handle, as in TearDown.
    staying.reset();
    for (GLOverlayContainer* container : containers) EXPECT_EQ(nullptr, container->GetListener());
    DestroyEngineHandle(handle_);
    // Cleared so that TearDown does not destroy the last case's handle a second time.
    handle_ = nullptr;
  }
}

TEST_F(OverlayLayerTargetTest, AMarkerMadeThroughTheLayerOnAWrapperMapIsDrawnAtTheWrappersCamera) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  orvo_point_test::PointFrame frame;
  ASSERT_TRUE(frame.Complete());
  handle_ = CreateEngineHandle(kWrapperKind);
  auto* wrapper = dynamic_cast<OrvoSdkMapEngine*>(OrvoEngineHandle::GetEngine(handle_));
  ASSERT_NE(nullptr, wrapper);
  OrvoServiceViewRect rect;
  rect.width = rect.height = orvo_point_test::kFramePx;
  wrapper->setServiceViewRect(0, &rect);
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  ASSERT_NE(nullptr, state);
  state->setMapCenter(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
  state->setMapZoomer(17.0f);
  // No logging factory here: its overlays would fail the cast to GLMarkerOverlay below and draw
  // nothing.
  peer_ = std::make_unique<NativeGlOverlayLayer>(1, OverlayLayerTargetOf(handle_), nullptr);
  peer_->CreateOverlayOfType("marker", "MarkerOptions", nullptr);
  auto* options = dynamic_cast<GLMarkerOptions*>(peer_->FindOptions("marker"));
  auto* marker = dynamic_cast<GLMarkerOverlay*>(peer_->FindOverlay("marker"));
  ASSERT_NE(nullptr, options);
  ASSERT_NE(nullptr, marker);
  options->SetPosition(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
  options->SetIcons({orvo_point_test::SolidImage(120900, 40, 60, 255, 0, 0)});
  marker->ApplyOptions(options);

  float x = 0.0f;
  float y = 0.0f;
  wrapper->p20ToScreenPoint(orvo_point_test::kCentreX, orvo_point_test::kCentreY, 0.0, &x, &y);
  const int anchorX = static_cast<int>(std::lround(x));
  const int anchorY = static_cast<int>(std::lround(y));
  // The marker sits on the map centre, so it must project to the middle of the square frame. This
  // ties the probes' offsets to the wrapper's own camera.
  ASSERT_EQ(orvo_point_test::kFramePx / 2, anchorX);
  ASSERT_EQ(orvo_point_test::kFramePx / 2, anchorY);
  RenderAllTypes();
  // Anchor (0.5, 1): the icon stands above its point, 20 px either side.
  struct Probe {
    int dx, dy;
    bool red;
  };
  // The 40 by 60 icon covers x from -20 to 20 and y from -60 to 0 about the anchor, with y growing
  // downwards. (-18, -58) and (18, -2) lie 2 px inside opposite corners, (0, 2) is 2 px below the
  // icon, and x of -23 or 23 is 3 px past a side.
  for (const Probe& p : {Probe{0, -30, true}, Probe{-18, -58, true}, Probe{18, -2, true}, Probe{0, 2, false},
                         Probe{-23, -30, false}, Probe{23, -30, false}}) {
    const orvo_render_test::Rgba px = orvo_point_test::PointFrame::At(anchorX + p.dx, anchorY + p.dy);
    // A probe outside the icon only has to be something other than opaque red, so the background
    // colour does not matter.
    EXPECT_EQ(p.red, px.r == 255 && px.g == 0 && px.a == 255) << p.dx << "," << p.dy;
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace orvo_jni
