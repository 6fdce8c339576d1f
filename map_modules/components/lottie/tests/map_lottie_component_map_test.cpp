// The Lottie component as a map component: its properties (end-frame
// mapping, kept values, reset), the bundle rules (one log line per new
// animation, the animation dropped while the bundle is not ready or once
// the cache's answer changed), the transformed screen bounds, the scissor
// rectangle, and the frame of an owner over a scene data item: placement
// on the screen, the scissor nodes around the renderer, view and tap tests
// and the animation attributes.
#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "glyph/text/string_hash_key.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/lottie/tests/lottie_component_test_support.h"
#include "qtk/geo_converter.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/math/camera_pose.h"

namespace veld {
namespace {

using lottie_test::MakeAnimation;

// Keeps the engine's log lines while it lives (one thread).
class LogLines : public vitrel::EngineLogger {
 public:
  LogLines() : m_previous(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogLines() override { vitrel::SetLogger(m_previous); }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_lines.push_back(text);
  }
  int count(const std::string& part) const {
    int n = 0;
    for (const std::string& line : m_lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  vitrel::EngineLogger* m_previous;
  std::vector<std::string> m_lines;
};

class AnsweringBundles : public ILottieBundleCache {
 public:
  uint8_t findLottieBundle(const std::string&, int64_t, vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) override {
    if (status == kLottieBundleReady) *out = animation;
    return status;
  }
  std::string bundleAnswer(const std::string&, int64_t) override { return answer; }
  bool savedLottieState(const std::string&, int64_t, orvo::lottie::LottieState* out) override {
    if (hasSaved) *out = saved;
    return hasSaved;
  }
  uint8_t status = kLottieBundleReady;
  bool hasSaved = false;
  orvo::lottie::LottieState saved;
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation;
  std::string answer;
};

TEST(MapLottieComponentPropsTest, EndFramesFlipTypesAndReset) {
  const struct { int32_t endFrame, stopFrame; } frames[] = {{-4, -1}, {-3, -3}, {-2, -2}, {-1, 0}, {0, 0}, {5, 5}};
  for (const auto& f : frames) EXPECT_EQ(f.stopFrame, LottieStopFrameOfEndFrame(f.endFrame)) << f.endFrame;

  LottieComponentProps props;
  ASSERT_TRUE(props.applyJson(R"({"flipType":2,"speed":3,"configStr":"c","extInfo":{"padding-left":0.25}})"));
  ASSERT_TRUE(props.applyJson(R"({"flipType":4})"));
  EXPECT_EQ(2, props.flipType) << "a flip type outside 0..3 keeps the old one";
  EXPECT_FLOAT_EQ(0.25f, props.paddingLeft);
  // "extInfo" present: a padding it lacks reads 0.
  ASSERT_TRUE(props.applyJson(R"({"extInfo":{"padding-top":0.5}})"));
  EXPECT_FLOAT_EQ(0.0f, props.paddingLeft);
  EXPECT_FLOAT_EQ(0.5f, props.paddingTop);
  props.reset();
  EXPECT_EQ(0, props.flipType);
  EXPECT_FLOAT_EQ(1.0f, props.speed);
  EXPECT_FLOAT_EQ(0.0f, props.paddingTop);
  EXPECT_EQ("c", props.configStr) << "reset keeps the configuration text";
}

TEST(MapLottieComponentMapTest, BundleRules) {
  LogLines log;
  AnsweringBundles bundles;
  bundles.animation = MakeAnimation();
  bundles.answer = "v1";
  CMapLottieComponent component;
  component.setResourceCache(&bundles);
  ASSERT_TRUE(component.setZipDataHttpQuery("https://host/a.zip?key=secret", 3));
  EXPECT_EQ(0, log.count("secret")) << "the query part stays out of the log";
  EXPECT_TRUE(component.checkEffectBundleCacheStatus());
  EXPECT_TRUE(component.checkEffectBundleCacheStatus());
  EXPECT_EQ(1, log.count("animation from EffectBundleCache"));
  EXPECT_EQ(bundles.animation.Get(), component.getAnimation());
  EXPECT_EQ(kLottieBundleReady, component.cacheStatus());

  // The first answer is taken; a changed one drops the animation.
  component.checkResourceUpdate();
  EXPECT_EQ(nullptr, component.getAnimation());
  EXPECT_TRUE(component.checkEffectBundleCacheStatus());
  component.checkResourceUpdate();
  EXPECT_NE(nullptr, component.getAnimation()) << "same answer, same animation";
  bundles.answer = "v2";
  component.checkResourceUpdate();
  EXPECT_EQ(nullptr, component.getAnimation());
  EXPECT_EQ(kLottieBundleNone, component.cacheStatus());

  // Empty zip data and an empty URL change nothing.
  bundles.status = kLottieBundleReady;
  ASSERT_TRUE(component.checkEffectBundleCacheStatus());
  zrc::CMapLottieWrapper* held = component.getAnimation();
  ASSERT_NE(nullptr, held);
  const uint8_t byte = 0;
  EXPECT_FALSE(component.setZipData(nullptr, nullptr, 4));
  EXPECT_FALSE(component.setZipData(nullptr, &byte, 0));
  EXPECT_FALSE(component.setZipDataHttpQuery("", 0));
  EXPECT_EQ(held, component.getAnimation());
  EXPECT_EQ("https://host/a.zip?key=secret", component.getResourceUri());

  // While the bundle loads or after it failed there is no animation.
  for (uint8_t status : {kLottieBundleLoading, kLottieBundleFailed, kLottieBundleNone}) {
    bundles.status = kLottieBundleReady;
    ASSERT_TRUE(component.checkEffectBundleCacheStatus());
    bundles.status = status;
    EXPECT_FALSE(component.checkEffectBundleCacheStatus());
    EXPECT_EQ(nullptr, component.getAnimation()) << int(status);
    EXPECT_EQ(nullptr, component.getRenderer());
    EXPECT_EQ(status, component.cacheStatus());
  }
}

TEST(MapLottieComponentMapTest, TransformedBounds) {
  CMapLottieComponent component;
  component.setLottieAnimation(MakeAnimation());  // 64 x 32
  orvo::lottie::LottieState state;
  state.left = 100.0f;
  state.top = 50.0f;
  const struct {
    float anchorX, anchorY, scale, rotation;
    uint32_t flip;
    LottieScreenRect bounds;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, 0.0f, 0, {100, 50, 164, 82}},
      {0.5f, 1.0f, 1.0f, 0.0f, 0, {68, 18, 132, 50}},
      {0.5f, 0.5f, 2.0f, 0.0f, 0, {36, 18, 164, 82}},
      {0.5f, 0.5f, 1.0f, 90.0f, 0, {84, 18, 116, 82}},
      // A horizontal flip mirrors the anchor's share.
      {0.0f, 0.0f, 1.0f, 0.0f, orvo::lottie::kLottieFlipHorizontal, {36, 50, 100, 82}},
      {0.0f, 0.0f, 1.0f, 0.0f, orvo::lottie::kLottieFlipBoth, {36, 18, 100, 50}},
  };
  for (const auto& c : cases) {
    state.anchorX = c.anchorX;
    state.anchorY = c.anchorY;
    state.scale = c.scale;
    state.rotation = c.rotation;
    state.flipType = c.flip;
    const LottieScreenRect r = component.getTransformedBounds(state);
    EXPECT_NEAR(c.bounds.left, r.left, 1e-3) << c.rotation << " " << c.flip;
    EXPECT_NEAR(c.bounds.top, r.top, 1e-3);
    EXPECT_NEAR(c.bounds.right, r.right, 1e-3);
    EXPECT_NEAR(c.bounds.bottom, r.bottom, 1e-3);
  }
}

TEST(MapLottieComponentMapTest, ScissorRectangle) {
  const float d = 2.0f;
  // Flipped to a y-up framebuffer in device pixels.
  vitrel::ScissorRect r = LottieScissorRect({10, 20, 50, 60}, 100.0f, d);
  EXPECT_EQ(20, r.x);
  EXPECT_EQ(80, r.y);
  EXPECT_EQ(80, r.width);
  EXPECT_EQ(80, r.height);
  // A left edge at -10 starts at 0 and is 10 d narrower; below the bottom
  // edge likewise.
  r = LottieScissorRect({-10, 20, 50, 110}, 100.0f, d);
  EXPECT_EQ(0, r.x);
  EXPECT_EQ(100, r.width);
  EXPECT_EQ(0, r.y);
  EXPECT_EQ(160, r.height);
  // Wholly off screen: nothing left, never a negative extent.
  r = LottieScissorRect({-80, 20, -40, 60}, 100.0f, d);
  EXPECT_EQ(0, r.width);
}

// A view of 400 x 200 for screen-placed items.
struct ScreenView {
  ScreenView() {
    framework.Init();
    framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    vitrel::CameraViewport viewport;
    viewport.width = 400;
    viewport.height = 200;
    framework.GetCamera()->SetViewport(viewport);
    framework.GetStateMachine()->SetupEntries();
    framework.GetStateMachine()->SetFloat(vitrel::kFloatStateViewDpi, 3.0f);
    framework.GetStateMachine()->SetFloat(vitrel::kFloatStateDensity, 1.0f);
    framework.GetStateMachine()->SetFloat(vitrel::kFloatStateZoom, 15.0f);
    parameter.SetQueues(queue.Get(), queue.Get());
  }
  ~ScreenView() { framework.Stop(); }
  vitrel::SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
  vitrel::Framework framework;
  vitrel::LayoutParameter parameter{&framework};
  vitrel::SmartPtr<vitrel::RefQueue<vitrel::Renderer>> queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
};

vitrel::SmartPtr<LottieData> ScreenItem(double x, double y, const std::string& extra = "") {
  vitrel::SmartPtr<LottieData> item = vitrel::MakeSmart<LottieData>();
  item->configuration = R"({"screenPos":true,"anchorX":0.5,"anchorY":0.5,"endFrame":-1)" + extra + "}";
  item->position.x = x;
  item->position.y = y;
  item->featureCode = "f";
  item->placemarkId = "7";
  return item;
}

TEST(MapLottieComponentMapTest, UpdatePlacesClipsAndLaysOut) {
  ScreenView view;
  CMapLottieComponent component(ScreenItem(0.5, 0.5, R"(,"rotation":725.5,"left":4)"));
  EXPECT_EQ(kComponentKindLottie, component.getKind());
  EXPECT_FALSE(component.getConfig().rotateWithMap && component.getConfig().screenPos == false);
  component.setLottieAnimation(MakeAnimation());

  // The first frame binds the animation: its state with the end frame as
  // the stop frame, nothing queued.
  component.update(&view.parameter);
  EXPECT_TRUE(component.isInitialised());
  EXPECT_EQ(0, component.getPlayContext()->GetState().stopedFrame);
  EXPECT_EQ(0u, view.queue->Size());

  // Then: placed at the screen point plus the offset, rotation reduced,
  // scissor nodes around the renderer.
  component.update(&view.parameter);
  const orvo::lottie::LottieState& state = component.getPlayContext()->GetState();
  EXPECT_FLOAT_EQ(204.0f, state.left);
  EXPECT_FLOAT_EQ(100.0f, state.top);
  EXPECT_FLOAT_EQ(5.5f, state.rotation);
  ASSERT_EQ(3u, view.queue->Size());
  EXPECT_EQ(component.getScissorNode(true), view.queue->GetAt(0));
  EXPECT_EQ(component.getRenderer(), view.queue->GetAt(1));
  EXPECT_EQ(component.getScissorNode(false), view.queue->GetAt(2));
  EXPECT_EQ(kLottieScissorBeginToken, view.queue->GetAt(0)->GetCommandToken().order);
  EXPECT_EQ(kLottieScissorEndToken, view.queue->GetAt(2)->GetCommandToken().order);
  EXPECT_GT(component.getScissorNode(true)->getRect().width, 0);
  // The renderer reads the published copy of the same placement.
  component.getRenderHolder()->acquire();
  EXPECT_FLOAT_EQ(204.0f, component.getRenderHolder()->renderContext().GetState().left);
}

TEST(MapLottieComponentMapTest, UpdateSkipsHiddenAndFarItems) {
  const struct {
    double x, y;
    bool shown;
    bool laidOut;
  } cases[] = {
      {0.5, 0.5, true, true},  {0.5, 0.5, false, false}, {-1.5, 0.5, true, false},  // 1.5 screens left of the screen
      {2.5, 0.5, true, false}, {-0.9, 1.9, true, true},
  };
  for (const auto& c : cases) {
    ScreenView view;
    vitrel::SmartPtr<LottieData> item = ScreenItem(c.x, c.y);
    item->show = c.shown;
    CMapLottieComponent component(item);
    component.setLottieAnimation(MakeAnimation());
    component.update(&view.parameter);
    component.update(&view.parameter);
    EXPECT_EQ(c.laidOut, component.getLayoutCount() > 0) << c.x << " " << c.y << " " << c.shown;
  }
}

TEST(MapLottieComponentMapTest, ViewAndTapTests) {
  ScreenView view;
  vitrel::SmartPtr<LottieData> item =
      ScreenItem(0.1, 0.5, R"(,"extInfo":{"padding-left":0.2,"padding-right":0.1,"padding-top":0,"padding-bottom":0})");
  item->setZoomRange(10, 16);
  CMapLottieComponent component(item);
  component.setLottieAnimation(MakeAnimation());
  component.update(&view.parameter);
  component.update(&view.parameter);
  // x 40 lies in the left padding (80 pixels).
  EXPECT_FALSE(component.isInView(15.0f));
  item->position.x = 0.5;
  component.resetData();
  EXPECT_FALSE(component.isInitialised());
  component.update(&view.parameter);
  component.update(&view.parameter);
  EXPECT_TRUE(component.isInView(15.9f));
  EXPECT_FALSE(component.isInView(17.0f)) << "outside the zoom range";
  EXPECT_FALSE(component.isInView(9.5f));

  // Taps inside the 64 x 32 bounds around (200, 100) pick the item.
  vitrel::SmartPtr<MapComponentPick> pick = component.hitTest(&view.framework, 0, 220.0f, 110.0f);
  ASSERT_NE(nullptr, pick.Get());
  EXPECT_EQ("f,7", pick->itemKey);
  EXPECT_EQ(nullptr, component.hitTest(&view.framework, 0, 240.0f, 110.0f).Get());
  item->clickable = false;
  EXPECT_EQ(nullptr, component.hitTest(&view.framework, 0, 220.0f, 110.0f).Get());
  // Without an item nothing is in view or picked.
  CMapLottieComponent bare;
  EXPECT_FALSE(bare.isInView(15.0f));
  EXPECT_EQ(nullptr, bare.hitTest(&view.framework, 0, 0.0f, 0.0f).Get());
}

TEST(MapLottieComponentMapTest, AnimationAttributes) {
  CMapLottieComponent component(ScreenItem(0.5, 0.5));
  component.createAnimationAttributes();
  AnimationAttribute* state = component.findAnimationAttribute(kAnimAttrKeyState);
  AnimationAttribute* transform = component.findAnimationAttribute(kAnimAttrKeyTransform);
  ASSERT_NE(nullptr, state);
  ASSERT_NE(nullptr, transform);
  // The initial state becomes ready: paused until the driver runs it.
  component.applyAnimationAttributes();
  EXPECT_TRUE(component.getPlayContext()->paused);
  const struct {
    int32_t state;
    bool paused;
  } states[] = {{kAnimAttrStateRunning, false},
                {kAnimAttrStatePaused, true},
                {kAnimAttrStateRunning, false},
                {kAnimAttrStateFinished, true},
                {kAnimAttrStateRunning, false},
                // An initial state is taken as ready again.
                {kAnimAttrStateInitial, true}};
  for (const auto& s : states) {
    state->setState(s.state);
    state->setFlag(kAnimAttrFlagState);
    component.applyAnimationAttributes();
    EXPECT_EQ(s.paused, component.getPlayContext()->paused) << s.state;
    EXPECT_EQ(0, state->getFlags());
  }
  // Without the change bit nothing changes.
  state->setState(kAnimAttrStateRunning);
  component.applyAnimationAttributes();
  EXPECT_TRUE(component.getPlayContext()->paused);

  transform->setTranslation(1.0, 2.0, 3.0);
  transform->setScale(1.0, 2.0, 3.0);
  transform->setFlag(kAnimAttrFlagTranslation | kAnimAttrFlagScale);
  component.applyAnimationAttributes();
  EXPECT_DOUBLE_EQ(2.0, component.data()->y);
  EXPECT_DOUBLE_EQ(3.0, component.data()->z);
  EXPECT_FLOAT_EQ(2.0f, component.getConfig().scale);
  EXPECT_EQ(0, transform->getFlags());
}

// A bundle's animation is shared: a component that takes it starts from
// the state saved with the bundle (its frame range as built), not from the
// range an earlier user left on it; without a saved state it would.
TEST(MapLottieComponentMapTest, ABundlesAnimationStartsFromTheStateSavedWithIt) {
  for (bool saved : {true, false}) {
    ScreenView view;
    AnsweringBundles bundles;
    bundles.animation = MakeAnimation();
    orvo::lottie::LottieImpl* player = bundles.animation->player();
    bundles.hasSaved = saved;
    bundles.saved = player->getLottieState();
    // An earlier user narrowed the range.
    ASSERT_EQ(player->setMinFrame(40), orvo::lottie::kLottieOk);
    vitrel::SmartPtr<LottieData> item = ScreenItem(0.5, 0.5);
    item->m_resourceUrl = "https://host/shared.zip";
    CMapLottieComponent component(item);
    component.setResourceCache(&bundles);
    component.update(&view.parameter);
    ASSERT_EQ(component.getAnimation(), bundles.animation.Get());
    EXPECT_EQ(saved, component.savedState() != nullptr);
    EXPECT_TRUE(component.isInitialised());
    EXPECT_EQ(saved ? 0 : 40, player->getMinFrame()) << saved;
    EXPECT_EQ(saved ? 0 : 40, component.getPlayContext()->GetState().minFrame) << saved;
    component.resetAnimation();
    EXPECT_EQ(component.savedState(), nullptr);
  }
}

// An item placed by longitude and latitude, seen by a render camera that
// looks straight down at its world point (level-20 pixels) from 800 units:
// with a 400 x 200 viewport and tan(fovy / 2) = 0.5 one screen pixel spans
// 4 world units. The item stands at the screen's centre, a point 100 units
// east 25 pixels beside it; the scale follows the map's (1 / 4 at view
// scale 3), the rotation gains 360 less the camera's third angle, the
// vertical factor is the cosine of the pitch.
TEST(MapLottieComponentMapTest, LongitudeAndLatitudeArePlacedThroughTheCamera) {
  const double lon = 116.39, lat = 39.9;
  double wx = 0.0, wy = 0.0;
  LonLatToPixel(20, lon, lat, wx, wy);
  const struct {
    double east;  // world units
    float x;      // screen offset from the centre, either way
  } cases[] = {{0.0, 0.0f}, {100.0, 25.0f}};
  for (const auto& c : cases) {
    ScreenView view;
    auto pose = std::make_unique<vitrel::CameraPose>();
    pose->SetOrigin(vitrel::Vector3d{wx, wy, 0.0});
    view.camera->SetAttachment(std::move(pose));
    view.camera->LookAt(vitrel::Vector3f(0.0f, 0.0f, 800.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                        vitrel::Vector3f(0.0f, 1.0f, 0.0f));
    view.camera->SetPerspective(2.0f * atanf(0.5f), 2.0f, 1.0f, 10000.0f);
    vitrel::StateMachine* states = view.framework.GetStateMachine();
    states->SetFloat(vitrel::kFloatStateCameraThirdAngle, 30.0f);
    states->SetFloat(vitrel::kFloatStateCameraPitch, 60.0f);

    vitrel::SmartPtr<LottieData> item = vitrel::MakeSmart<LottieData>();
    item->configuration = R"({"anchorX":0.5,"anchorY":0.5,"rotation":10,"endFrame":-1})";
    double ex = 0.0, ey = 0.0;
    // Back from the world point to longitude and latitude by a small step.
    const double step = 1e-4;
    LonLatToPixel(20, lon + step, lat, ex, ey);
    item->position.x = lon + step * c.east / (ex - wx);
    item->position.y = lat;
    CMapLottieComponent component(item);
    component.setLottieAnimation(MakeAnimation());
    component.update(&view.parameter);
    component.update(&view.parameter);
    ASSERT_GT(component.getLayoutCount(), 0) << c.east;
    const orvo::lottie::LottieState& state = component.getPlayContext()->GetState();
    EXPECT_NEAR(fabsf(state.left - 200.0f), c.x, 0.05f) << c.east;
    EXPECT_NEAR(state.top, 100.0f, 0.05f) << c.east;
    EXPECT_NEAR(state.scale, 0.25f, 1e-3f);
    EXPECT_NEAR(state.rotation, 340.0f, 1e-3f);
    EXPECT_NEAR(state.scaleY, 0.5f, 1e-4f);
  }
}

class CountingDisplays : public ILottieDisplayCounter {
 public:
  bool contains(uint64_t feature) const override { return tracked.count(feature) != 0; }
  bool recordDisplay(uint64_t feature) override {
    ++counted[feature];
    return true;
  }
  std::set<uint64_t> tracked;
  std::map<uint64_t, int> counted;
};

// The first frame with an animation counts one display of a tracked item
// (by the hash of its data key text); later frames, untracked items and
// frames without an animation count nothing.
TEST(MapLottieComponentMapTest, TheFirstFrameCountsADisplayOfATrackedItem) {
  const uint64_t feature = StringToHashKey("f,7");
  for (bool tracked : {true, false}) {
    ScreenView view;
    CountingDisplays displays;
    if (tracked) displays.tracked.insert(feature);
    CMapLottieComponent component(ScreenItem(0.5, 0.5));
    component.setDisplayCounter(&displays);
    component.update(&view.parameter);
    EXPECT_TRUE(displays.counted.empty()) << "no animation yet";
    component.setLottieAnimation(MakeAnimation());
    for (int frame = 0; frame < 3; ++frame) component.update(&view.parameter);
    EXPECT_EQ(tracked ? 1 : 0, displays.counted[feature]) << tracked;
  }
}

// Marker lists handed to the animation are logged by why they were handed
// (marked changed, another length, an entry changed), each marker with its
// place, name and repeat count; the same list again logs nothing. Without
// markers and without a frame range the open range is logged once.
orvo::lottie::MarkerInfo Marker(const char* name, int32_t repeatCount) {
  orvo::lottie::MarkerInfo marker;
  marker.name = name;
  marker.repeatCount = repeatCount;
  return marker;
}

TEST(MapLottieComponentMapTest, MarkerChangesAndAnOpenRangeAreLogged) {
  constexpr char kMarked[] = R"({"ip":0,"op":90,"fr":30,"w":64,"h":32,)"
                             R"("markers":[{"cm":"in","tm":0,"dr":30},{"cm":"out","tm":30,"dr":30}]})";
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  ASSERT_TRUE(animation->LoadFromJson(kMarked));
  CMapLottieComponent component;
  component.setLottieAnimation(animation);
  orvo::lottie::LottieState& state = component.getPlayContext()->GetState();
  const struct {
    std::vector<orvo::lottie::MarkerInfo> markers;
    bool changed;
    const char* why;  // null: nothing handed over
    const char* last;
  } cases[] = {
      {{Marker("in", 2)}, true, "isMarkersChanged Changed", "marker[1/1], name : in, repeatCount : 2"},
      {{Marker("in", 3)}, false, "has changed marker", "marker[1/1], name : in, repeatCount : 3"},
      {{Marker("in", 3), Marker("out", 1)}, false, "marker size changed", "marker[2/2], name : out, repeatCount : 1"},
      {{Marker("in", 3), Marker("out", 1)}, false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why != nullptr ? c.why : "the same list");
    LogLines log;
    state.markers = c.markers;
    state.isMarkersChanged = c.changed;
    component.updateFrame();
    state.isMarkersChanged = false;
    for (const char* why : {"isMarkersChanged Changed", "has changed marker", "marker size changed"}) {
      EXPECT_EQ(c.why != nullptr && std::string(c.why) == why ? 1 : 0, log.count(why)) << why;
    }
    EXPECT_EQ(c.why != nullptr ? static_cast<int>(c.markers.size()) : 0, log.count("]marker["));
    if (c.last != nullptr) EXPECT_EQ(1, log.count(c.last));
    EXPECT_EQ(0, log.count("frame error!")) << "markers choose the frames";
  }

  CMapLottieComponent open;
  open.setLottieAnimation(animation);
  LogLines log;
  open.updateFrame();
  open.updateFrame();
  EXPECT_EQ(1, log.count("frame error!"));
  CMapLottieComponent ranged;
  ranged.setLottieAnimation(animation);
  ranged.getPlayContext()->GetState().minFrame = 5;
  ranged.getPlayContext()->GetState().maxFrame = 40;
  ranged.updateFrame();
  EXPECT_EQ(1, log.count("frame error!")) << "a range of its own";
}

}  // namespace
}  // namespace veld
