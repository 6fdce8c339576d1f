// The Lottie component: its configuration reader (kept and skipped keys,
// refused texts), the bundle check against a bundle cache, segment
// commands, the frame update's playing flag and stopped frames, the
// stepping to the frame time, the quad a layout queues, and the view's
// thread values a zip load or an unbound layout binds the animation with.
#include "map_modules/components/lottie/map_lottie_component.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "map_base/common/common_constants.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/components/lottie/tests/lottie_component_test_support.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using lottie_test::MakeAnimation;

TEST(MapLottieComponentTest, ConfigReaderKeepsWhatItReads) {
  CMapLottieComponent component;
  const LottieComponentProps& c = component.getConfig();
  // The initial values.
  EXPECT_EQ(0, c.repeatCount);
  EXPECT_FLOAT_EQ(1.0f, c.speed);
  EXPECT_EQ(-3, c.endFrame);
  EXPECT_TRUE(c.scaleWithMap && c.rotateWithMap && c.pitchWithMap && c.overlap);
  EXPECT_FALSE(c.mapOverlap || c.screenPos);
  ASSERT_TRUE(component.setConfigJson(
      R"({"left":10,"top":20,"anchorX":0.5,"anchorY":1,"speed":2,"repeatCount":3,"scale":1.5,"rotation":30,)"
      R"("flipType":2,"minFrame":1,"maxFrame":40,"stopedFrame":-2,"endFrame":5,"screenPos":true,)"
      R"("scaleWithMap":false,"rotateWithMap":false,"pitchWithMap":false,"overlap":false,"mapOverlap":true,)"
      R"("configStr":"x","extInfo":{"padding-top":1,"padding-right":2,"padding-bottom":3,"padding-left":4}})"));
  EXPECT_FLOAT_EQ(10.0f, c.left);
  EXPECT_FLOAT_EQ(20.0f, c.top);
  EXPECT_FLOAT_EQ(0.5f, c.anchorX);
  EXPECT_EQ(3, c.repeatCount);
  EXPECT_EQ(2, c.flipType);
  EXPECT_EQ(40, c.maxFrame);
  EXPECT_EQ(-2, c.stopedFrame);
  EXPECT_EQ(5, c.endFrame);
  EXPECT_TRUE(c.screenPos && c.mapOverlap);
  EXPECT_FALSE(c.scaleWithMap || c.overlap);
  EXPECT_EQ("x", c.configStr);
  EXPECT_FLOAT_EQ(4.0f, c.paddingLeft);

  // Absent keys keep their values; a flip outside 0-3, numbers out of range
  // and values of the wrong type are skipped; "extInfo" may be JSON text.
  ASSERT_TRUE(component.setConfigJson(
      R"({"flipType":7,"repeatCount":1e12,"speed":"fast","left":[1],"extInfo":"{\"padding-top\":9}"})"));
  EXPECT_EQ(2, c.flipType);
  EXPECT_EQ(3, c.repeatCount);
  EXPECT_FLOAT_EQ(2.0f, c.speed);
  EXPECT_FLOAT_EQ(10.0f, c.left);
  EXPECT_FLOAT_EQ(9.0f, c.paddingTop);

  // Texts that are no object change nothing.
  for (const std::string& text :
       {std::string(), std::string("[1]"), std::string("{\"left\":"), std::string(kLottieMaxConfigBytes + 1, ' ')}) {
    EXPECT_FALSE(component.setConfigJson(text));
  }
  EXPECT_FLOAT_EQ(10.0f, c.left);
}

class FixedBundles : public ILottieBundleCache {
 public:
  uint8_t findLottieBundle(const std::string& uri, int64_t contextId,
                           vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) override {
    lastUri = uri;
    lastContext = contextId;
    if (status == kLottieBundleReady && out != nullptr) *out = animation;
    return status;
  }
  uint8_t status = kLottieBundleNone;
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation;
  std::string lastUri;
  int64_t lastContext = 0;
};

TEST(MapLottieComponentTest, BundleCheckSetsTheStatusAndTakesAReadyAnimation) {
  CMapLottieComponent component;
  FixedBundles bundles;
  EXPECT_FALSE(component.checkEffectBundleCacheStatus());  // no cache, no URI
  component.setResourceCache(&bundles);
  EXPECT_FALSE(component.setZipDataHttpQuery("", 1));
  ASSERT_TRUE(component.setZipDataHttpQuery("a.zip", 7));
  const struct {
    uint8_t answer;
    bool ready;
    uint8_t status;
  } cases[] = {
      {kLottieBundleNone, false, kLottieBundleNone},
      {kLottieBundleLoading, false, kLottieBundleLoading},
      {kLottieBundleFailed, false, kLottieBundleFailed},
      {200, false, kLottieBundleFailed},  // an unknown answer is a failure
      {kLottieBundleReady, true, kLottieBundleReady},
  };
  bundles.animation = MakeAnimation();
  for (const auto& c : cases) {
    bundles.status = c.answer;
    EXPECT_EQ(c.ready, component.checkEffectBundleCacheStatus()) << int(c.answer);
    EXPECT_EQ(c.status, component.cacheStatus());
  }
  EXPECT_EQ("a.zip", bundles.lastUri);
  EXPECT_EQ(7, bundles.lastContext);
  EXPECT_EQ(bundles.animation.Get(), component.getAnimation());
  // Ready without an animation is still loading.
  CMapLottieComponent other;
  other.setResourceCache(&bundles);
  other.setZipDataHttpQuery("b.zip", 0);
  bundles.animation = nullptr;
  EXPECT_FALSE(other.checkEffectBundleCacheStatus());
  EXPECT_EQ(kLottieBundleLoading, other.cacheStatus());
  // Dropping the data forgets the URI and the status.
  component.clearDataAndReleaseAnimation();
  EXPECT_EQ(nullptr, component.getAnimation());
  EXPECT_EQ(kLottieBundleNone, component.cacheStatus());
  EXPECT_TRUE(component.getResourceUri().empty());
}

TEST(MapLottieComponentTest, FrameUpdateAndSegments) {
  CMapLottieComponent component;
  int32_t w = 0, h = 0;
  component.getAnimationSize(w, h);
  EXPECT_EQ(1, w);  // no animation: 1 by 1
  component.setLottieAnimation(MakeAnimation());
  component.getAnimationSize(w, h);
  EXPECT_EQ(64, w);
  EXPECT_EQ(32, h);
  orvo::lottie::LottiePlayContext* play = component.getPlayContext();
  orvo::lottie::LottieState& state = play->GetState();
  // Playing: not paused (or stopped frame -3), endless or repeats left.
  const struct {
    bool paused;
    int32_t stopped, repeat;
    bool playing;
  } cases[] = {
      {false, -1, -1, true}, {true, -1, -1, false}, {true, kLottieStopKeepPlaying, -1, true},
      {false, -1, 2, true},  {false, -1, 0, false},
  };
  for (const auto& c : cases) {
    play->paused = c.paused;
    state.stopedFrame = c.stopped;
    state.repeatCount = c.repeat;
    component.updateFrame();
    EXPECT_EQ(c.playing, play->playing) << c.paused << " " << c.stopped << " " << c.repeat;
  }
  // Stopped frames: -2 seeks the last frame, one in range seeks it.
  state.stopedFrame = kLottieStopAtLastFrame;
  component.updateFrame();
  EXPECT_EQ(89, play->drawFrame);
  state.stopedFrame = 12;
  component.updateFrame();
  EXPECT_EQ(12, play->drawFrame);
  state.stopedFrame = 500;  // outside: the frame stays
  component.updateFrame();
  EXPECT_EQ(12, play->drawFrame);
  // A segment applies at the next layout, once.
  state.stopedFrame = -1;
  component.playSegment(2, 10.0f, 20.0f);
  EXPECT_TRUE(component.getSegmentCommand().pending);
  component.layout(nullptr);
  EXPECT_FALSE(component.getSegmentCommand().pending);
  EXPECT_EQ(10, state.minFrame);
  EXPECT_EQ(20, state.maxFrame);
  EXPECT_EQ(2, state.repeatCount);
  EXPECT_EQ(10, component.getAnimation()->GetMinFrame());
  EXPECT_EQ(20, component.getAnimation()->GetMaxFrame());
  // To a frame: from the current one.
  component.playToFrame(-1, 15.0f);
  component.layout(nullptr);
  EXPECT_TRUE(component.getSegmentCommand().single);
  EXPECT_EQ(component.getAnimation()->GetCurrentFrame(), state.minFrame);
  EXPECT_EQ(15, state.maxFrame);
}

// Layouts step the animation to the time of the view's logic frame, with
// the play state's speed and frame range; a wrapper bound to no view does
// not step.
TEST(MapLottieComponentTest, LayoutsStepTheAnimationToTheFrameTime) {
  vitrel::Framework framework;
  vitrel::LayoutParameter parameter(&framework);
  CMapLottieComponent component;
  component.setLottieAnimation(MakeAnimation());
  orvo::lottie::LottiePlayContext* play = component.getPlayContext();
  orvo::lottie::LottieState& state = play->GetState();
  state.repeatCount = orvo::lottie::kLottieRepeatForever;
  state.speed = 2.0f;
  state.minFrame = 10;
  // Not bound yet: time passes, the frame stays.
  component.updateFrame(1000);
  const int32_t unbound = play->drawFrame;
  component.updateFrame(2000);
  EXPECT_EQ(unbound, play->drawFrame);
  const struct {
    int64_t ms;
    int32_t frame;
  } frames[] = {{5000, 10}, {5250, 25}, {5500, 40}};
  for (const auto& f : frames) {
    framework.GetFrameRecord().logic_begin_ms = f.ms;
    component.layout(&parameter);
    EXPECT_EQ(f.frame, play->drawFrame) << f.ms;
    EXPECT_TRUE(play->playing) << f.ms;
  }
}

// A stopped frame in range is where a playing animation starts, once: it
// plays on from there and, its passes done, ends on that frame. Paused, it
// holds the frame.
TEST(MapLottieComponentTest, AStoppedFrameInRangeStartsThePlayingOnceThenEndsIt) {
  vitrel::Framework framework;
  vitrel::LayoutParameter parameter(&framework);
  CMapLottieComponent component;
  component.setLottieAnimation(MakeAnimation());
  component.bindToView(&framework, 0, -1);
  orvo::lottie::LottiePlayContext* play = component.getPlayContext();
  orvo::lottie::LottieState& state = play->GetState();
  state.repeatCount = 1;
  state.stopedFrame = 12;
  const struct {
    int64_t ms;
    int32_t frame;
    bool playing;
  } frames[] = {{1000, 12, true}, {2000, 42, true}, {3000, 72, true}, {3600, 89, false}, {4000, 12, false}};
  for (const auto& f : frames) {
    framework.GetFrameRecord().logic_begin_ms = f.ms;
    component.layout(&parameter);
    EXPECT_EQ(f.frame, play->drawFrame) << f.ms;
    EXPECT_EQ(f.playing, play->playing) << f.ms;
  }
  // Paused on a new stopped frame: held there while time passes.
  state.repeatCount = -1;
  state.stopedFrame = 30;
  play->paused = true;
  for (int64_t ms : {5000, 6000}) {
    framework.GetFrameRecord().logic_begin_ms = ms;
    component.layout(&parameter);
    EXPECT_EQ(30, play->drawFrame) << ms;
  }
}

TEST(MapLottieComponentTest, LayoutQueuesOneQuadOverTheScreenBound) {
  CMapLottieComponent component;
  component.setLottieAnimation(MakeAnimation());
  orvo::lottie::LottieState& state = component.getPlayContext()->GetState();
  state.left = 100.0f;
  state.top = 50.0f;
  state.anchorX = 0.5f;
  state.anchorY = 1.0f;
  state.scale = 2.0f;
  state.alpha = 0.5f;
  component.layout(nullptr);
  EXPECT_EQ(1, component.getLayoutCount());
  const LottieQuad& quad = component.getQueuedQuad();
  EXPECT_FLOAT_EQ(36.0f, quad.left);
  EXPECT_FLOAT_EQ(-14.0f, quad.top);
  EXPECT_FLOAT_EQ(164.0f, quad.right);
  EXPECT_FLOAT_EQ(50.0f, quad.bottom);
  EXPECT_FLOAT_EQ(0.5f, quad.alpha);
  EXPECT_EQ(216005, quad.renderKey);
}

TEST(MapLottieComponentTest, LayoutsPublishThePlayContextAndQueueOneRendererPerAnimation) {
  vitrel::Framework framework;
  vitrel::LayoutParameter parameter(&framework);
  CMapLottieComponent component;
  component.layout(&parameter);
  EXPECT_EQ(component.getRenderer(), nullptr) << "no animation, no renderer";
  component.setLottieAnimation(MakeAnimation());
  component.bindToView(&framework, 0, -1);
  orvo::lottie::LottieState& state = component.getPlayContext()->GetState();
  state.repeatCount = orvo::lottie::kLottieRepeatForever;
  state.left = 42.0f;
  framework.GetFrameRecord().logic_begin_ms = 1000;
  component.layout(&parameter);
  orvo::lottie::CMapLottieRenderer* renderer = component.getRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetCommandToken().order, kLottieRenderKey);
  // The render side sees the published context once it acquires.
  orvo::lottie::LottieRenderHolder* holder = component.getRenderHolder();
  holder->acquire();
  EXPECT_EQ(holder->renderContext().drawFrame, component.getPlayContext()->drawFrame);
  EXPECT_FLOAT_EQ(holder->renderContext().GetState().left, 42.0f);
  framework.GetFrameRecord().logic_begin_ms = 1100;
  component.layout(&parameter);
  EXPECT_EQ(component.getRenderer(), renderer) << "one renderer for the animation";
  // A new animation gets a renderer of its own.
  component.setLottieAnimation(MakeAnimation());
  EXPECT_EQ(component.getRenderer(), nullptr);
  component.layout(&parameter);
  EXPECT_NE(component.getRenderer(), nullptr);
}

TEST(MapLottieComponentTest, AHeldFrameIsRecordedForTheRenderer) {
  vitrel::Framework framework;
  vitrel::LayoutParameter parameter(&framework);
  CMapLottieComponent component;
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = MakeAnimation();
  component.setLottieAnimation(animation);
  component.bindToView(&framework, 0, -1);
  orvo::lottie::LottiePlayContext* play = component.getPlayContext();
  play->GetState().stopedFrame = 30;
  play->paused = true;
  component.layout(&parameter);
  EXPECT_EQ(play->drawFrame, 30);
  EXPECT_FLOAT_EQ(animation->player()->animation()->lastProgress(), 30.0f / 89.0f);
}

// A zip load, and a layout of an animation its owner did not bind, bind
// the animation with the view's GL and logic thread values when they hold
// 64-bit values (else 0): the logic thread's makes it hand loads from
// other threads over.
TEST(MapLottieComponentTest, ZipLoadsAndUnboundLayoutsBindWithTheViewsThreadValues) {
  const struct {
    bool wide;
    int64_t gl, logic;
    int64_t boundGl, boundLogic;
    bool threadSafe;
  } cases[] = {{true, 77, 1234, 77, 1234, true}, {false, 77, 1234, 0, 0, false}};
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"anim/data.json", lottie_test::kAnimation}});
  for (const auto& c : cases) {
    vitrel::Framework framework;
    framework.GetStateMachine()->SetupEntries();
    vitrel::Value value;
    if (c.wide) value.SetInt64(c.gl);
    else value.SetInt32(static_cast<int32_t>(c.gl));
    framework.GetStateMachine()->SetupValue(vitrel::kValueStateGLThread, value);
    if (c.wide) value.SetInt64(c.logic);
    else value.SetInt32(static_cast<int32_t>(c.logic));
    framework.GetStateMachine()->SetupValue(vitrel::kValueStateLogicThread, value);

    CMapLottieComponent zipped;
    ASSERT_TRUE(zipped.setZipData(&framework, zip.data(), static_cast<uint32_t>(zip.size())));
    vitrel::LayoutParameter parameter(&framework);
    CMapLottieComponent unbound;
    unbound.setLottieAnimation(MakeAnimation());
    unbound.layout(&parameter);
    for (CMapLottieComponent* component : {&zipped, &unbound}) {
      const zrc::CMapLottieWrapper* animation = component->getAnimation();
      ASSERT_NE(animation, nullptr);
      ASSERT_TRUE(animation->IsConfigured());
      EXPECT_EQ(animation->GetFirstSetting(), c.boundGl) << c.wide;
      EXPECT_EQ(animation->GetSecondSetting(), c.boundLogic) << c.wide;
      EXPECT_EQ(animation->player()->isThreadSafe(), c.threadSafe) << c.wide;
    }
  }
}

// In a map view a layout's play context reaches the render side with the
// frame it belongs to: at the frame's commit (the view's per-frame update
// list), not during the layout, while the render thread may still draw the
// frame before.
TEST(MapLottieComponentTest, InAMapViewTheContextIsHandedOverAtTheFramesCommit) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::SmartPtr<CoreUserParameter> user = vitrel::MakeSmart<CoreUserParameter>(&framework);
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = user.Get();
  {
    vitrel::LayoutParameter parameter(&framework);
    CMapLottieComponent component;
    component.setLottieAnimation(MakeAnimation());
    component.bindToView(&framework, 0, -1);
    orvo::lottie::LottieRenderHolder* holder = component.getRenderHolder();
    orvo::lottie::LottieState& state = component.getPlayContext()->GetState();
    const float lefts[] = {42.0f, 43.0f};
    float shown = 0.0f;
    for (float left : lefts) {
      state.left = left;
      component.layout(&parameter);
      holder->acquire();
      EXPECT_FLOAT_EQ(holder->renderContext().GetState().left, shown) << "before the commit of " << left;
      framework.CommitFrame(16);
      holder->acquire();
      EXPECT_FLOAT_EQ(holder->renderContext().GetState().left, left) << "after the commit";
      shown = left;
    }
    // A commit without a layout hands nothing new over.
    framework.CommitFrame(16);
    holder->acquire();
    EXPECT_FLOAT_EQ(holder->renderContext().GetState().left, 43.0f);
  }
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
  user->DetachFramework();
  framework.Uninit();
}

}  // namespace
}  // namespace veld
