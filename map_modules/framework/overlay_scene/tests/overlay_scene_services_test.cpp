// The label animation service playing descriptions on item properties (on a
// clock the tests drive), the main-map hook service's texts and batches,
// and a marker of each of two maps fading under its own map's service, read
// back from a real pipeline frame.
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "map_modules/framework/overlay_scene/map_overlay_scene.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_manager.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

// A service on a clock the test sets, and one alpha property it plays on.
struct Player {
  // The clock lambda captures this, so the service reads now from this very object. A Player
  // therefore has to stay where it was built for as long as its service is used.
  Player() {
    service = vitrel::MakeSmart<LabelAnimationService>();
    service->setClock([this] { return now; });
  }
  // A kind-1000 description of `itemId` on the alpha property.
  LabelAnimationDescription Move(float from, float to, float duration, float delay, int32_t mode = 0) const {
    LabelAnimationDescription d;
    d.kind = kLabelAnimationMove;
    d.mode = mode;
    d.first[0] = from;
    d.first[1] = to;
    d.second[0] = duration;
    d.second[1] = delay;
    // Each description made here names item 1, so adding a second one to the same service replaces
    // the first instead of running next to it.
    d.itemId = 1;
    // The target holds a type, its flags and the kind of property to write. The kind has to match
    // a property in the list below, and the written flag has to be set, or the step leaves the
    // property alone.
    d.targets.push_back({kLabelAnimationTargetProperty, kLabelAnimationTargetWritten, ItemProperty::kKindAlpha});
    d.properties.push_back(alpha);
    return d;
  }
  // Steps at `at` and answers the alpha (NaN when nothing was written).
  float At(int64_t at) {
    now = at;
    // Clearing the flags first makes a changed flag after the step proof that this step wrote.
    // Without it, a value left from an earlier step would read as a new one.
    alpha->setFlags(0);
    service->step();
    return (alpha->getFlags() & ItemProperty::kFlagChanged) != 0 ? alpha->getValue()
                                                                 : std::numeric_limits<float>::quiet_NaN();
  }

  // Run time counts from the value of now at add, not from the first step: the "repeat" case first
  // steps at 250 and already expects 0.25.
  int64_t now = 0;
  vitrel::SmartPtr<LabelAnimationService> service;
  // The starting value 1.0 is what the tests expect to find untouched while a delay is still
  // running.
  vitrel::SmartPtr<ItemProperty> alpha = vitrel::MakeSmart<ItemProperty>(ItemProperty::kKindAlpha, 1.0f);
};

// The value written at each time of a run, NaN where nothing is written
// (before the delay), with whether it still plays after the step.
TEST(LabelAnimationServiceTest, MovesPlayTheirValueOverDurationAfterTheDelayInEachMode) {
  struct Sample {
    int64_t at;
    float value;
    bool playing;
  };
  struct Case {
    const char* name;
    float from, to, duration, delay;
    int32_t mode;
    std::vector<Sample> samples;
  };
  const float kNone = std::numeric_limits<float>::quiet_NaN();
  // With a delay, the value is from + (to - from) * (at - delay) / duration: 0.2 + 0.8 * (800 -
  // 300) / 1000 = 0.6. In mode 1 the time after the delay wraps at the duration, so 1550 - 300 =
  // 1250 gives 0.25 again; a delay repeated in each round would write nothing there. Mode 2 runs
  // back in the second half of a 2000 ms round, so 1250 gives 0.75 and 2250 gives 0.25.
  const std::vector<Case> cases = {
      {"once with delay",
       0.2f,
       1.0f,
       1000,
       300,
       0,
       {{0, kNone, true}, {299, kNone, true}, {300, 0.2f, true}, {800, 0.6f, true}, {1300, 1.0f, false}}},
      {"duration 0 ends at its value", 1.0f, 0.0f, 0, 0, 0, {{0, 0.0f, false}}},
      {"duration 0 on a later first frame", 1.0f, 0.25f, 0, 0, 0, {{16, 0.25f, false}}},
      {"duration 0 jumps once its delay has passed",
       0.2f,
       0.8f,
       0,
       200,
       0,
       {{0, kNone, true}, {199, kNone, true}, {216, 0.8f, false}}},
      {"a repeat waits for its delay once",
       0.0f,
       1.0f,
       1000,
       300,
       1,
       {{299, kNone, true}, {300, 0.0f, true}, {550, 0.25f, true}, {1550, 0.25f, true}}},
      {"negative duration ends at once", 1.0f, 0.5f, -10, 0, 0, {{5, 0.5f, false}}},
      {"repeat", 0.0f, 1.0f, 1000, 0, 1, {{250, 0.25f, true}, {1500, 0.5f, true}, {3900, 0.9f, true}}},
      {"forth and back", 0.0f, 1.0f, 1000, 0, 2, {{250, 0.25f, true}, {1250, 0.75f, true}, {2250, 0.25f, true}}},
  };
  for (const Case& c : cases) {
    // A new Player per case puts the clock back to 0 and the alpha back to 1.0, so no case sees
    // what another one wrote.
    Player p;
    ASSERT_TRUE(p.service->add(p.Move(c.from, c.to, c.duration, c.delay, c.mode))) << c.name;
    for (const Sample& s : c.samples) {
      const float value = p.At(s.at);
      // NaN compares unequal to itself, so a sample that expects no write has to be told apart
      // with isnan, not with a comparison to kNone.
      if (std::isnan(s.value)) {
        EXPECT_TRUE(std::isnan(value)) << c.name << " at " << s.at << ": " << value;
        EXPECT_EQ(p.alpha->getValue(), 1.0f) << c.name << " at " << s.at << ": the item keeps its own value";
      } else {
        EXPECT_NEAR(value, s.value, 1e-4f) << c.name << " at " << s.at;
      }
      EXPECT_EQ(s.playing, p.service->isPlaying()) << c.name << " at " << s.at;
    }
  }
}

TEST(LabelAnimationServiceTest, WholeNumberMovesRoundAndTheTimingCurveEases) {
  Player p;
  LabelAnimationDescription whole = p.Move(0.0f, 10.0f, 1000, 0);
  whole.kind = kLabelAnimationMoveInt;
  ASSERT_TRUE(p.service->add(whole));
  // 440 ms of 1000 on the way from 0 to 10 is 4.4 and gives 4, while 460 ms is 4.6 and gives 5.
  // The second check tells rounding from cutting off the fraction, which would give 4 both times.
  EXPECT_FLOAT_EQ(p.At(440), 4.0f);
  EXPECT_FLOAT_EQ(p.At(460), 5.0f);

  // The default curve is linear; an ease-in (0.42, 0, 1, 1) lags behind it
  // and both end at their ends.
  const float linear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Read as the two inner control points of a cubic Bezier from (0, 0) to (1, 1), the linear set
  // has equal x and y all along, hence y = x. The ease-in set gives about 0.32 at 0.5, well under
  // the 0.4 checked below.
  const float easeIn[4] = {0.42f, 0.0f, 1.0f, 1.0f};
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) EXPECT_NEAR(LabelAnimationService::Ease(linear, t), t, 1e-6) << t;
  EXPECT_LT(LabelAnimationService::Ease(easeIn, 0.5), 0.4);
  // The ends are exact, so an animation ends at exactly its value.
  for (const float* curve : {linear, easeIn}) {
    EXPECT_EQ(1.0, LabelAnimationService::Ease(curve, 1.0));
    EXPECT_EQ(0.0, LabelAnimationService::Ease(curve, 0.0));
  }
}

TEST(LabelAnimationServiceTest, KeyframesInterpolateHoldAndEndAtTheLastKey) {
  Player p;
  LabelAnimationDescription d = p.Move(0, 0, 0, 0);
  d.kind = kLabelAnimationKeyframes;
  // The keys are triples of time, value and hold flag. From 0 to 100 the value climbs, so 50 gives
  // 0.5. The key at 200 has its flag set, so 250 still gives 1.0 where interpolating towards the 0
  // at 300 would give 0.5. The last key's time ends the run.
  d.keyframes = {0, 0, 0, 100, 1, 0, 200, 1, 1, 300, 0, 0};
  ASSERT_TRUE(p.service->add(d));
  EXPECT_NEAR(p.At(50), 0.5f, 1e-5f);
  EXPECT_NEAR(p.At(150), 1.0f, 1e-5f);
  EXPECT_NEAR(p.At(250), 1.0f, 1e-5f) << "the key at 200 holds";
  EXPECT_TRUE(p.service->isPlaying());
  EXPECT_NEAR(p.At(300), 0.0f, 1e-5f);
  EXPECT_FALSE(p.service->isPlaying());
}

TEST(LabelAnimationServiceTest, StopHoldsResumePlaysOnReleaseAndANewDescriptionReplace) {
  Player p;
  ASSERT_TRUE(p.service->add(p.Move(0.0f, 1.0f, 1000, 0)));
  EXPECT_NEAR(p.At(400), 0.4f, 1e-4f);
  p.service->stop(1);
  // The held value is written again by a step while stopped; otherwise At would answer NaN here,
  // since it clears the changed flag first.
  EXPECT_NEAR(p.At(900), 0.4f, 1e-4f) << "held while stopped";
  p.service->stop(2);  // another item: nothing
  p.service->resume(1);
  // The pause from 400 to 900 is taken out of the run time: at 1400 the animation has played 400 +
  // 500 = 900 ms, and it ends at 1500 instead of 1000.
  EXPECT_NEAR(p.At(1400), 0.9f, 1e-4f);
  EXPECT_NEAR(p.At(1500), 1.0f, 1e-4f);
  EXPECT_FALSE(p.service->isPlaying());

  ASSERT_TRUE(p.service->add(p.Move(0.0f, 1.0f, 1000, 0)));
  // Both descriptions are added at 1500. If the first one were still played, 1750 would give 0.25;
  // the replacing one runs from 1 to 0 and gives 0.75.
  ASSERT_TRUE(p.service->add(p.Move(1.0f, 0.0f, 1000, 0)));
  EXPECT_EQ(1u, p.service->playingCount()) << "an item plays its last description";
  EXPECT_NEAR(p.At(1750), 0.75f, 1e-4f);
  p.service->release(1);
  EXPECT_FALSE(p.service->isPlaying());
  EXPECT_TRUE(std::isnan(p.At(1800)));
}

// A stop during the delay keeps the rest of the delay for after the resume.
TEST(LabelAnimationServiceTest, AStopDuringTheDelayKeepsTheRestOfTheDelay) {
  Player p;
  // The stop at 100 leaves 200 of the 300 ms delay. Resumed at 500, the move starts at 700 and is
  // halfway at 1200. A stopped delay writes nothing, unlike a stopped move, which has a value to
  // hold.
  ASSERT_TRUE(p.service->add(p.Move(0.0f, 1.0f, 1000, 300)));
  EXPECT_TRUE(std::isnan(p.At(100)));
  p.service->stop(1);
  EXPECT_TRUE(std::isnan(p.At(500))) << "stopped in the delay";
  p.service->resume(1);
  EXPECT_TRUE(std::isnan(p.At(699))) << "200 ms of the delay were left";
  EXPECT_NEAR(p.At(700), 0.0f, 1e-4f);
  EXPECT_NEAR(p.At(1200), 0.5f, 1e-4f);
}

TEST(LabelAnimationServiceTest, UnplayableDescriptionsAndTargetsWriteNothing) {
  Player p;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LabelAnimationDescription track = p.Move(0, 1, 100, 0);
  track.kind = kLabelAnimationTrack;
  LabelAnimationDescription noKeys = p.Move(0, 1, 100, 0);
  noKeys.kind = kLabelAnimationKeyframes;
  // Copied from the description without keys, this one differs only in its key times, which go
  // from 100 back to 50. Times that run backwards are refused at add, so they never reach a step.
  LabelAnimationDescription backwards = noKeys;
  backwards.keyframes = {100, 0, 0, 50, 1, 0};
  const std::vector<LabelAnimationDescription> refused = {p.Move(nan, 1, 100, 0), p.Move(0, 1, INFINITY, 0), track,
                                                          noKeys, backwards};
  for (size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(p.service->add(refused[i])) << i;
  EXPECT_FALSE(p.service->isPlaying());

  // A target without its written flag, or naming a property the item does
  // not have, writes nothing.
  LabelAnimationDescription unflagged = p.Move(0, 1, 100, 0);
  unflagged.targets[0].flags = 0;
  LabelAnimationDescription otherKind = p.Move(0, 1, 100, 0);
  otherKind.targets[0].value = ItemProperty::kKindAlpha + 1;
  for (const LabelAnimationDescription& d : {unflagged, otherKind}) {
    // Unlike the refused ones above, these two are accepted and the mismatch shows only when
    // stepping. Each is sampled 50 ms into its 100 ms run, where a working target would have
    // written 0.5, and the second add replaces the first because both name item 1.
    ASSERT_TRUE(p.service->add(d));
    EXPECT_TRUE(std::isnan(p.At(p.now + 50)));
  }
}

TEST(MainMapHookServiceTest, ABatchsTextsArePublishedWhenTheNextBeginsAndBadRecordsAreLeftOut) {
  // This record is valid as it stands. The bad ones below are copies of it with a changed id or
  // coordinate, so each refusal comes from that one change.
  MainMapHookRecord own;
  own.idText = "42";
  own.position[0] = 1.5;
  own.position[1] = -2.0;
  own.kind = kHookRecordOwnPosition;
  std::string text;
  ASSERT_TRUE(MainMapHookService::HookText(own, &text));
  // The text starts with a comma because it is a run of JSON members to append to an object
  // already begun, not an object of its own. Coordinates get six decimals, and the unset z is
  // written as 0.
  EXPECT_EQ(",\"click_id\":\"42\",\"fc\":\"hook_mainmap\",\"x\":1.500000,\"y\":-2.000000,\"z\":0.000000,\"type\":3",
            text);

  struct Bad {
    const char* name;
    std::string id;
    double x;
  };
  // The id lands between quotes in the text, so a quote inside it would end the string early. A
  // NaN coordinate is refused too, as JSON has no number for it.
  for (const Bad& bad : std::vector<Bad>{{"not a number", "4\"2", 0.0},
                                         {"empty id", "", 0.0},
                                         {"a lone sign", "-", 0.0},
                                         {"too long", std::string(21, '1'), 0.0},
                                         {"not finite", "7", std::nan("")}}) {
    MainMapHookRecord r = own;
    r.idText = bad.id;
    r.position[0] = bad.x;
    EXPECT_FALSE(MainMapHookService::HookText(r, &text)) << bad.name;
  }

  MainMapHookService hooks;
  hooks.beginBatch();
  hooks.add(own);
  MainMapHookRecord bad = own;
  bad.position[2] = INFINITY;
  hooks.add(bad);
  EXPECT_TRUE(hooks.texts().empty()) << "a batch shows once it is whole";
  // Starting a batch publishes the one before it. The record with the infinite z was dropped by
  // add, so just one of the two shows up.
  hooks.beginBatch();
  ASSERT_EQ(1u, hooks.texts().size());
  hooks.beginBatch();
  EXPECT_TRUE(hooks.texts().empty()) << "a pass with nothing hooked shows nothing";
  // Five records over the limit are added, and the published batch holds exactly the limit: the
  // surplus is dropped without failing the batch.
  for (size_t i = 0; i < kMaxHookRecordsPerBatch + 5; ++i) hooks.add(own);
  hooks.beginBatch();
  EXPECT_EQ(kMaxHookRecordsPerBatch, hooks.texts().size());
  // The count follows the four beginBatch calls, including the one that published an empty batch.
  EXPECT_EQ(4, hooks.batchCount());
}

TEST(MainMapHookServiceTest, TheRegisteredCreatorHandsOutTheViewsOneService) {
  vitrel::CreatorRegistry registry;
  // Registering builds the service and returns it, and the creator then hands out that same object
  // instead of a new one per call. A taken key or a null registry gives back a null pointer.
  vitrel::SmartPtr<MainMapHookService> service = RegisterMainMapHookService(&registry);
  ASSERT_TRUE(service);
  EXPECT_EQ(service.Get(), CreateMainMapHookService(&registry).Get());
  EXPECT_EQ(service.Get(), CreateMainMapHookService(&registry).Get());
  EXPECT_FALSE(RegisterMainMapHookService(&registry)) << "the key is taken";
  EXPECT_FALSE(RegisterMainMapHookService(nullptr));
}

constexpr int32_t kSide = 96;

// Two maps, each with its own view, overlay, marker and label animation
// service, drawn into one frame: the left map's marker fades out under an
// alpha request, the right map's waits for its delay and stays solid.
class LabelAnimationFrameTest : public ::testing::Test {
 protected:
  // The overlay is given the address of view, and the marker is given the overlay's implementation
  // as owner. TearDown undoes these links before the members go away.
  struct Map {
    point_test::PointTestView view;
    MapOverlayWrap overlay;
    vitrel::SmartPtr<MapPointOverlayItemProxy> marker;
    vitrel::SmartPtr<LabelAnimationService> labels = vitrel::MakeSmart<LabelAnimationService>();
  };
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSide, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    // The opaque red has a green of 40 against about 232 in the background, so the green channel
    // alone tells how far a marker has faded.
    std::vector<uint8_t> red(static_cast<size_t>(kIcon) * kIcon * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
      red[i] = 220;
      red[i + 1] = 40;
      red[i + 2] = 40;
      red[i + 3] = 255;
    }
    for (int i = 0; i < 2; ++i) {
      Map& map = maps_[i];
      map.view.posture.width = map.view.posture.height = kSide;
      map.overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
      ASSERT_TRUE(map.overlay);
      map.overlay->getImpl()->setMapView(&map.view);
      // An ASSERT inside the helper returns only from the helper. This wrapper makes its failure
      // end SetUp as well.
      ASSERT_NO_FATAL_FAILURE(frame_test::AddPngTexture(&framework_, rs_.Get(), map.view.textures, 20, red, kIcon));
      map.marker = vitrel::MakeSmart<MapPointOverlayItemProxy>(0, false);
      map.marker->impl()->setOwner(map.overlay->getImpl());
      const point_test::FlatPosture& p = map.view.posture;
      // Turns a frame pixel into a world position around the view's centre: for the left map 24 -
      // 48 puts the marker 24 units left of cx, for the right map 72 - 48 puts it 24 to the right.
      // Vertically the halves cancel and leave cy.
      map.marker->setPosition({X(i) + p.cx - p.width / 2, kSide / 2 + p.cy - p.height / 2, 0.0}, kOverlayCoordWorld20,
                              false);
      PointIconParam icon;
      // This has to be the id the texture was added under above, or the icon finds no picture.
      icon.layers[0].textureId = 20;
      map.marker->setIconParam(icon);
      // Both services read the fixture's one clock, so a frame is drawn at the same time for the
      // two maps.
      map.labels->setClock([this] { return now_; });
    }
  }
  void TearDown() override {
    for (Map& map : maps_) {
      map.marker->impl()->setOwner(nullptr);
      map.marker = nullptr;
      map.overlay->getImpl()->setMapView(nullptr);
      // The textures are let go while the render system still exists; it is destroyed only after
      // both maps are unhooked and the framework no longer refers to it.
      map.view.textures->textures.clear();
    }
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }
  // The centres are 48 pixels apart, three times the icon's 16-pixel side, which keeps one marker
  // out of the pixel sampled for the other.
  static double X(int map) { return map == 0 ? 24.0 : 72.0; }

  // The overlay scene's description of an alpha request of map `i`'s
  // marker, added to that map's service.
  void RequestAlpha(int i, double from, double to, double duration, double delay) {
    OverlayAttributeAnimationRecord request;
    // Both maps use the same item id. Only their separate services keep the two requests apart; in
    // a shared one the second would replace the first.
    request.itemId = 1;
    request.param.kind = 1000;
    request.param.first[0] = from;
    request.param.first[1] = to;
    request.param.second[0] = duration;
    request.param.second[1] = delay;
    LabelAnimationDescription d;
    ASSERT_TRUE(CMapOverlayScene::buildItemAnimation(maps_[i].marker->impl(), request, &d));
    ASSERT_TRUE(maps_[i].labels->add(d));
  }
  // At `at`: each map's service steps, its marker is laid out, and the
  // frame is read back (top row first).
  std::vector<uint8_t> FrameAt(int64_t at) {
    now_ = at;
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    // The same queue is passed for both of the layout's queues, so whatever the markers lay out
    // ends up in the one list drawn below.
    layout.SetQueues(&queue, &queue);
    for (Map& map : maps_) {
      // The step comes first so that the alpha it writes is already on the marker when it is
      // recalculated and laid out. In another order the frame would show the alpha of the step
      // before.
      map.labels->step();
      EXPECT_TRUE(map.marker->impl()->recalculate(&map.view, false));
      map.marker->impl()->Layout(&layout);
    }
    const float clear[4] = {0.93f, 0.91f, 0.86f, 1.0f};
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kSide, queue, clear);
  }
  // The green channel at map `i`'s marker (40 for the solid red icon,
  // about 232 for the background).
  static int Green(const std::vector<uint8_t>& image, int i) {
    // Four bytes per pixel on the middle row: for the left map (48 * 96 + 24) * 4 = 18528, with
    // green one byte further. An image too short for that gives -1, which fails the left marker's
    // lower bound even where that bound is 0.
    const size_t at = (static_cast<size_t>(kSide / 2) * kSide + static_cast<size_t>(X(i))) * 4;
    return at + 1 < image.size() ? image[at + 1] : -1;
  }
  void WriteOnFailure(const std::vector<uint8_t>& image, const char* name) {
    // HasFailure covers the whole test so far, so an image is written for the frame that failed
    // and for the ones after it.
    if (!::testing::Test::HasFailure()) return;
    const std::string path = std::string(OVERLAY_TEST_OUTPUT_DIR) + "/" + name + ".png";
    devkit::WritePngRgba(path.c_str(), image.data(), kSide, kSide, size_t{kSide} * 4, devkit::PngRowOrder::kTopDown);
  }

  static constexpr int32_t kIcon = 16;
  // Declared first and so destroyed last: the GL context outlives the render system and the
  // framework.
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  Map maps_[2];
  int64_t now_ = 0;
};

TEST_F(LabelAnimationFrameTest, EachMapsMarkerFadesUnderItsOwnMapsAlphaAnimation) {
  RequestAlpha(0, 1.0, 0.0, 1000.0, 0.0);
  // The 5000 ms delay reaches past the last frame at 1000, so this animation is still playing at
  // the end without having written an alpha.
  RequestAlpha(1, 1.0, 0.0, 1000.0, 5000.0);
  struct Step {
    int64_t at;
    int leftMin, leftMax;  // the fading marker's green
  };
  // Half faded, the green is about 0.5 * 40 + 0.5 * 232 = 136, inside 110 to 160. At 1000 only the
  // background's 232 or so is left. The ranges are wide enough for blending and rounding
  // differences but do not overlap.
  for (const Step& s : {Step{0, 0, 70}, Step{500, 110, 160}, Step{1000, 215, 255}}) {
    const std::vector<uint8_t> image = FrameAt(s.at);
    EXPECT_GE(Green(image, 0), s.leftMin) << "at " << s.at;
    EXPECT_LE(Green(image, 0), s.leftMax) << "at " << s.at;
    EXPECT_LT(Green(image, 1), 70) << "the other map's marker stays solid at " << s.at;
    WriteOnFailure(image, "label_alpha_fade");
  }
  EXPECT_FALSE(maps_[0].labels->isPlaying());
  EXPECT_TRUE(maps_[1].labels->isPlaying());
}

}  // namespace
}  // namespace veld
