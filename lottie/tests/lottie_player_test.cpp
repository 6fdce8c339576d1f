// The Lottie player and object with an injected clock: frames from time
// and speed, repeats and the stopped frame, marker play lists, frame
// ranges, play segments and explicit progress; the object's status answers
// and its thread hand-off; the composition document, its layer records and
// markers; the JSON readers and the placement matrix.
#include <math.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_impl.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_matrix.h"
#include "lottie/tests/lottie_test_json.h"

namespace orvo {
namespace lottie {
namespace {

// 0..59 at 30 frames a second, with two markers.
const char kDocument[] = R"({"ip":0,"op":60,"fr":30,"w":100,"h":50,
  "markers":[{"cm":"a","tm":10,"dr":5},{"cm":"b","tm":30,"dr":10},{"cm":"a","tm":50,"dr":1},{"tm":1,"dr":1}]})";
constexpr int64_t kStart = 100000;

// One loaded object whose player reads `now`.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    impl = LottieImpl::Create();
    impl->animation()->setClock([this] { return now; });
    Json document(cJSON_Parse(kDocument));
    impl->setJson(document.get());
    ASSERT_TRUE(impl->getFlags() & kLottieFlagLoaded);
  }
  // A time-driven frame at `at` ms after the start; the frame shown.
  int32_t FrameAt(int64_t at) {
    now = kStart + at;
    impl->updateFrame(&params, -1, -1.0f);
    return impl->getCurrentFrame();
  }
  LottieState Playing(int32_t repeatCount) {
    LottieState state = impl->getLottieState();
    state.repeatCount = repeatCount;
    return state;
  }

  LottieImplPtr impl;
  LottieRenderParam params;
  int64_t now = kStart;
};

TEST_F(PlayerTest, TimeAndSpeedGiveTheFrame) {
  LottieState state = Playing(-1);
  state.speed = 2.0f;
  ASSERT_EQ(impl->setLottieState(state), kLottieOk);
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(500), 30);
  EXPECT_NEAR(impl->animation()->lastProgress(), 30.0f / 59.0f, 1e-6f);
  // Speeds of 0, below or not finite are refused.
  EXPECT_FALSE(impl->setSpeed(0.0f));
  EXPECT_FALSE(impl->setSpeed(-1.0f));
  EXPECT_FALSE(impl->setSpeed(NAN));
  EXPECT_EQ(impl->getSpeed(), 2.0f);
}

TEST_F(PlayerTest, RepeatsEndOnTheStoppedFrameOrLoop) {
  // One pass: past the last frame the stopped frame shows (nothing at -1).
  struct Case {
    int32_t stoped, shown;
  } cases[] = {{-1, -1}, {20, 20}};
  for (const Case& c : cases) {
    LottieState state = Playing(1);
    state.stopedFrame = c.stoped;
    state.playedCount = 0;
    state.startTime = 0;
    ASSERT_EQ(impl->setLottieState(state), kLottieOk);
    const int64_t base = now - kStart;
    EXPECT_EQ(FrameAt(base), 0);
    EXPECT_EQ(FrameAt(base + 2000), 59);  // the pass ends here
    EXPECT_EQ(FrameAt(base + 2100), c.shown);
    EXPECT_EQ(impl->getLottieState().playedCount, 1);
  }
  // Without end: the next pass starts over.
  LottieState state = Playing(-1);
  state.playedCount = 0;
  state.startTime = 0;
  ASSERT_EQ(impl->setLottieState(state), kLottieOk);
  const int64_t base = now - kStart;
  EXPECT_EQ(FrameAt(base), 0);
  EXPECT_EQ(FrameAt(base + 2000), 59);
  EXPECT_EQ(FrameAt(base + 2000), 0);
  EXPECT_EQ(FrameAt(base + 2100), 3);
}

TEST_F(PlayerTest, MarkerListsPlayEachMarkerItsCountThenStop) {
  LottieState state = Playing(1);
  state.markers = {MarkerInfo{2, 0, "a"}, MarkerInfo{1, 0, "b"}};
  state.isMarkersChanged = true;
  ASSERT_EQ(impl->setLottieState(state), kLottieOk);
  EXPECT_FALSE(impl->getLottieState().isMarkersChanged);
  // The first marker of a name wins: a is 10..15, b 30..40.
  EXPECT_EQ(impl->getMinFrame(), 10);
  EXPECT_EQ(impl->getMaxFrame(), 15);
  std::vector<int32_t> ends;
  int64_t at = 0;
  for (int pass = 0; pass < 4; ++pass) {
    const int32_t first = FrameAt(at);
    at += 1000;  // past any range's end
    ends.push_back(first);
    ends.push_back(FrameAt(at));
    at += 1;
  }
  // a, a, b, then nothing.
  EXPECT_EQ(ends, (std::vector<int32_t>{10, 15, 10, 15, 30, 40, -1, -1}));
  // A marker list of unknown names leaves the range.
  impl->setMarkers({MarkerInfo{1, 0, "none"}});
  EXPECT_EQ(impl->getMinFrame(), 30);
}

TEST_F(PlayerTest, FrameRangesAreCheckedAndKeepTheFrameShown) {
  LottieState state = Playing(-1);
  ASSERT_EQ(impl->setLottieState(state), kLottieOk);
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(667), 20);
  EXPECT_EQ(impl->setMinFrame(70), kLottieBadRange);  // past the maximum 59
  EXPECT_EQ(impl->setMaxFrame(-5), kLottieBadRange);  // below the minimum 0
  EXPECT_EQ(impl->getMaxFrame(), 59);
  EXPECT_EQ(impl->setMaxFrame(100), kLottieOk);  // clamped into the composition
  EXPECT_EQ(impl->getMaxFrame(), 59);
  impl->animation()->seekFrame(20, false);
  // Upside down: nothing changes.
  EXPECT_FALSE(impl->animation()->setFrameRange(10, 5));
  EXPECT_EQ(impl->getMinFrame(), 0);
  EXPECT_EQ(impl->getMaxFrame(), 59);
  // A new range around the frame shown continues from it.
  EXPECT_TRUE(impl->animation()->setFrameRange(5, 30));
  EXPECT_EQ(impl->getCurrentFrame(), 20);
  const int64_t at = now - kStart;
  EXPECT_EQ(FrameAt(at), 20);
  EXPECT_EQ(FrameAt(at + 100), 23);
  // The same range again (as a user that hands its state over each frame
  // does) keeps the time base: the frame goes on from the time, not back to
  // the one shown last.
  now = kStart + at + 200;
  EXPECT_EQ(impl->setMaxFrame(30), kLottieOk);
  EXPECT_EQ(impl->setMinFrame(5), kLottieOk);
  EXPECT_EQ(FrameAt(at + 200), 26);
}

// Updates that pass their own frame time (the view's frame clock): seeks
// and resumes measure on it, however far the host clock lies from it.
TEST_F(PlayerTest, SeeksAndResumesMeasureOnTheUpdatesClock) {
  ASSERT_EQ(impl->setLottieState(Playing(-1)), kLottieOk);
  now = 5000000;  // the host clock
  LottieAnimationImpl* player = impl->animation();
  const auto frameAt = [&](int64_t frameMs) {
    impl->updateFrame(&params, frameMs, -1.0f);
    return impl->getCurrentFrame();
  };
  // Sought before the first frame: that frame starts there.
  player->seekFrame(20, false);
  EXPECT_EQ(frameAt(1000), 20);
  EXPECT_EQ(frameAt(1100), 23);
  // Sought between frames: the next frame goes on from it.
  player->seekFrame(40, false);
  EXPECT_EQ(frameAt(1200), 43);
  // A new range keeps the frame shown on the same clock.
  ASSERT_TRUE(player->setFrameRange(10, 50));
  EXPECT_EQ(frameAt(1300), 46);
  // Resuming without a time goes on from the frame shown at the last
  // frame's time.
  player->resumeAt(-1);
  EXPECT_EQ(frameAt(1400), 49);
}

TEST_F(PlayerTest, SegmentsPlayBothWaysAndEndByTheirMode) {
  struct Case {
    int32_t mode, after;
  } cases[] = {{kSegmentShowEnd, 10}, {kSegmentShowStart, 40}, {kSegmentShowNothing, -1}, {kSegmentRestart, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    LottieState state = Playing(1);
    state.playedCount = 0;
    ASSERT_EQ(impl->setLottieState(state), kLottieOk);
    impl->playSegment(c.mode, 40.0f, 10.0f);
    const int64_t at = now - kStart;
    EXPECT_EQ(FrameAt(at), 40);
    EXPECT_EQ(FrameAt(at + 500), 25);  // backwards
    EXPECT_EQ(FrameAt(at + 1000), 10);
    EXPECT_EQ(FrameAt(at + 1100), c.after);
    EXPECT_EQ(FrameAt(at + 1200), c.mode == kSegmentShowNothing ? -1 : c.after);
  }
  EXPECT_FALSE(impl->animation()->segmentActive());  // mode 3 reset it
}

TEST_F(PlayerTest, ExplicitProgressIsClamped) {
  ASSERT_EQ(impl->setLottieState(Playing(1)), kLottieOk);
  const float progresses[] = {1.7f, -0.5f, 0.5f};
  const int32_t frames[] = {59, 0, 30};
  for (int i = 0; i < 3; ++i) {
    impl->updateFrame(&params, -1, progresses[i]);
    EXPECT_EQ(impl->getCurrentFrame(), frames[i]) << progresses[i];
  }
  EXPECT_FLOAT_EQ(impl->animation()->lastProgress(), 0.5f);
  // No render parameters: nothing happens.
  impl->updateFrame(nullptr, -1, 0.0f);
  EXPECT_EQ(impl->getCurrentFrame(), 30);
}

TEST_F(PlayerTest, ObjectAnswersItsStatusesAndKeepsTheState) {
  ASSERT_EQ(impl->setRepeatCount(3), kLottieOk);
  EXPECT_EQ(impl->setRepeatCount(-2), kLottieBadRepeatCount);
  EXPECT_EQ(impl->getRepeatCount(), 3);
  EXPECT_EQ(impl->setRepeatCount(-1), kLottieOk);
  const LottieState before = impl->getLottieState();
  struct Case {
    int32_t repeat, minFrame, maxFrame, stoped, answer;
  } cases[] = {
      {-2, 0, 59, -1, kLottieBadRepeatCount},
      {1, 10, 5, -1, kLottieBadRange},
      {1, 10, 20, 21, kLottieBadStopedFrame},
      {1, 10, 20, 9, kLottieBadStopedFrame},
  };
  for (const Case& c : cases) {
    LottieState s = before;
    s.repeatCount = c.repeat;
    s.minFrame = c.minFrame;
    s.maxFrame = c.maxFrame;
    s.stopedFrame = c.stoped;
    EXPECT_EQ(impl->setLottieState(s), c.answer) << c.minFrame << " " << c.maxFrame << " " << c.stoped;
    EXPECT_EQ(impl->getMinFrame(), before.minFrame);
    EXPECT_EQ(impl->getMaxFrame(), before.maxFrame);
    EXPECT_EQ(impl->getRepeatCount(), before.repeatCount);
  }
  EXPECT_EQ(impl->setStopedFrame(60), kLottieBadStopedFrame);
  EXPECT_EQ(impl->setStopedFrame(59), kLottieOk);
  // A null loader changes nothing.
  impl->setTextureLoader(nullptr);
  EXPECT_EQ(impl->getTextureLoader(), nullptr);
  // Rotations above a turn are reduced.
  impl->placement().setRotation(450.5f);
  EXPECT_NEAR(impl->placement().getRotation(), 90.5f, 1e-4f);
  int32_t w = 0, h = 0;
  impl->getSize(&w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
}

// Thread-safe once an update thread is known: a document from another
// thread answers its size at once and is built at the next update; calls
// on the update thread act at once.
TEST(LottieImplTest, DocumentsFromAnotherThreadAreBuiltAtTheNextUpdate) {
  LottieImplPtr impl = LottieImpl::Create();
  LottieRenderParam params;
  const uint64_t hostThread = 1234567;  // not the calling thread
  impl->setThreadIds(hostThread, vitrel::kNoThreadId);
  EXPECT_TRUE(impl->isThreadSafe());
  Json document(cJSON_Parse(kDocument));
  EXPECT_EQ(impl->setJson(document.get()), kLottieJsonQueued);
  int32_t w = 0, h = 0;
  impl->getSize(&w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  EXPECT_EQ(impl->getEndFrame(), 59);
  EXPECT_FALSE(impl->getFlags() & kLottieFlagLoaded);
  // A document without a frame rate is refused before its header replaces
  // the one answered, and nothing is queued for it.
  Json still(cJSON_Parse(R"({"ip":0,"op":10,"fr":0,"w":7,"h":7})"));
  EXPECT_EQ(impl->setJson(still.get()), kLottieJsonRefused);
  EXPECT_EQ(impl->setJson(nullptr), kLottieJsonRefused);
  impl->getSize(&w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(impl->animation()->messageQueue().PendingCount(), 1u);
  impl->playSegment(kSegmentShowEnd, 5.0f, 9.0f);
  EXPECT_FALSE(impl->animation()->segmentActive());
  impl->updateFrame(&params, -1, -1.0f);
  EXPECT_TRUE(impl->getFlags() & kLottieFlagLoaded);
  EXPECT_FALSE(impl->getFlags() & kLottieFlagBusy);
  EXPECT_TRUE(impl->animation()->segmentActive());  // posted after the document, run after it
  EXPECT_EQ(impl->animation()->messageQueue().PendingCount(), 0u);

  // Not thread-safe: at once.
  LottieImplPtr direct = LottieImpl::Create();
  direct->setThreadIds(vitrel::kNoThreadId, vitrel::kNoThreadId);
  EXPECT_FALSE(direct->isThreadSafe());
  EXPECT_EQ(direct->setJson(document.get()), kLottieJsonLoaded);
  EXPECT_TRUE(direct->getFlags() & kLottieFlagLoaded);
  EXPECT_EQ(direct->setJson(still.get()), kLottieJsonRefused);
  // On the update thread with nothing loaded: at once too.
  LottieImplPtr own = LottieImpl::Create();
  own->setThreadIds(vitrel::CurrentThreadId(), vitrel::kNoThreadId);
  own->setJson(document.get());
  EXPECT_TRUE(own->getFlags() & kLottieFlagLoaded);
}

TEST(LottieImplTest, PlacementFollowsTheOffsetScaleRotationAndAnchor) {
  LottieState s;
  s.anchorX = 0.5f;
  s.anchorY = 0.5f;
  Matrix m = LottieAnimationImpl::computePlacement(s, 100.0f, 100.0f);
  Vector2_f p = m.mapPoint(50.0f, 50.0f);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  s.left = 10.0f;
  s.top = 20.0f;
  s.rotation = 90.0f;
  s.scale = 2.0f;
  s.flipType = kLottieFlipHorizontal;
  m = LottieAnimationImpl::computePlacement(s, 100.0f, 100.0f);
  // (60, 50): 10 right of the anchor, flipped to -10, doubled to -20,
  // rotated to (0, -20), moved by (10, 20).
  p = m.mapPoint(60.0f, 50.0f);
  EXPECT_NEAR(p.x, 10.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
}

TEST(LottieMatrixTest, StepsApplyBeforeTheMatrixAndInvert) {
  Matrix m;
  m.preRotate(static_cast<float>(M_PI / 2));
  Vector2_f p = m.mapPoint(1.0f, 0.0f);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  m.reset();
  m.preTranslate(5.0f, 0.0f);
  m.preScale(2.0f, 3.0f);
  p = m.mapPoint(1.0f, 1.0f);  // scaled first, then moved
  EXPECT_FLOAT_EQ(p.x, 7.0f);
  EXPECT_FLOAT_EQ(p.y, 3.0f);
  float x = 0.0f, y = 0.0f;
  m.mapPointInverse(7.0f, 3.0f, &x, &y);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 1.0f);
  Matrix flat;
  flat.set(0.0f, 0.0f, 0.0f, 0.0f);
  x = 4.0f;
  y = 5.0f;
  flat.mapPointInverse(1.0f, 1.0f, &x, &y);
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(y, 5.0f);
  float m4[16];
  m.toMatrix4(m4);
  EXPECT_EQ(m4[0], 2.0f);
  EXPECT_EQ(m4[5], 3.0f);
  EXPECT_EQ(m4[12], 5.0f);
  EXPECT_EQ(m4[15], 1.0f);
}

TEST(LottieCompositionTest, DocumentsGiveTheirRangeLayersAssetsAndMarkers) {
  Json document(cJSON_Parse(R"({"ip":0,"op":60,"fr":30,"w":64,"h":32,
    "layers":[{"ind":1,"nm":"first","ty":1,"sc":"#ff8000","sw":10,"sh":20,"hd":true},
              {"ind":1,"nm":"second","ip":10,"op":30,"tt":3},
              {"ind":2,"tt":1,"parent":1}, 7],
    "assets":[{"id":"img","p":"a.png","w":8,"h":4,"layers":[{"ind":1}]},
              {"id":"pre","layers":[{"ind":5},{"ind":6}]}, {"id":"empty"}, {"id":"img","p":"b.png"}],
    "markers":[{"cm":"m","tm":1,"dr":2},{"cm":"m","tm":5,"dr":6},{"cm":"x","tm":1}]})"));
  std::unique_ptr<Composition> c = Composition::Parse(document.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->startFrame, 0);
  EXPECT_EQ(c->endFrame, 59);
  EXPECT_FLOAT_EQ(c->durationFrames(), 59.0f);
  EXPECT_FLOAT_EQ(c->durationMillis(), 1966.0f);
  ASSERT_EQ(c->layers.size(), 3u);
  EXPECT_EQ(c->layerMap.size(), 2u);
  EXPECT_EQ(c->layerMap[1]->name, "first");
  const LayerModel& first = *c->layers[0].Get();
  EXPECT_EQ(first.solidColor, (Color{255, 255, 128, 0}));
  EXPECT_EQ(first.type, kLayerTypeSolid);
  EXPECT_TRUE(first.hidden);
  EXPECT_EQ(first.solidWidth, 10);
  const LayerModel& second = *c->layers[1].Get();
  EXPECT_EQ(second.type, kLayerTypeUnknown);
  EXPECT_FALSE(second.IsDrawnType());
  EXPECT_FALSE(second.HasMatte());
  EXPECT_TRUE(c->layers[2]->HasMatte());
  EXPECT_EQ(c->layers[2]->parent, 1);
  // Visibility: hidden before the in point, shown to the out point.
  ASSERT_EQ(second.inOutKeyframes.size(), 3u);
  EXPECT_EQ(second.inOutKeyframes[0].endFrame, 10.0f);
  EXPECT_EQ(second.inOutKeyframes[0].value, 0.0f);
  EXPECT_EQ(second.inOutKeyframes[1].value, 1.0f);
  EXPECT_EQ(second.inOutKeyframes[2].startFrame, 30.0f);
  // No "op": the composition's end.
  ASSERT_EQ(first.inOutKeyframes.size(), 2u);
  EXPECT_EQ(first.inOutKeyframes[0].endFrame, 59.0f);
  // An image asset drops its layers; the first of an id stays.
  ASSERT_EQ(c->images.size(), 1u);
  EXPECT_EQ(c->images["img"].fileName, "a.png");
  EXPECT_EQ(c->images["img"].width, 8.0f);
  EXPECT_EQ(c->precomps["pre"].size(), 2u);
  EXPECT_TRUE(c->precomps["empty"].empty());
  EXPECT_EQ(c->precomps.count("img"), 0u);
  // The first marker of a name wins; one without "dr" is skipped.
  ASSERT_EQ(c->markers.size(), 1u);
  EXPECT_EQ(c->FindMarker("m")->startFrame, 1.0f);
  EXPECT_EQ(c->FindMarker("x"), nullptr);
  // The root record.
  LottieRef<LayerModel> root = LayerModel::MakeRoot(c.get());
  EXPECT_EQ(root->name, kRootLayerName);
  EXPECT_EQ(root->index, -1);
  EXPECT_TRUE(root->inOutKeyframes.empty());
}

TEST(LottieCompositionTest, FrameRatesAtOrBelowZeroAndEmptyRangesAreRefused) {
  for (const char* text : {R"({"ip":0,"op":60})", R"({"ip":0,"op":60,"fr":0})", R"({"fr":-1})", "[]", R"({"fr":30})",
                           R"({"ip":7,"op":7,"fr":30,"layers":[]})", R"({"ip":7,"op":-3,"fr":30})"}) {
    Json document(cJSON_Parse(text));
    EXPECT_EQ(Composition::Parse(document.get()), nullptr) << text;
  }
  EXPECT_EQ(Composition::Parse(nullptr), nullptr);
  // One frame (end at the start): progress 0, never a division by zero.
  LottieImplPtr impl = LottieImpl::Create();
  Json one(cJSON_Parse(R"({"ip":5,"op":6,"fr":30})"));
  impl->setJson(one.get());
  ASSERT_TRUE(impl->getFlags() & kLottieFlagLoaded);
  impl->setRepeatCount(-1);
  LottieRenderParam params;
  impl->updateFrame(&params, -1, -1.0f);
  EXPECT_EQ(impl->getCurrentFrame(), 5);
  EXPECT_EQ(impl->animation()->lastProgress(), 0.0f);
}

TEST(LottieJsonTest, ReadersTakeNumbersBooleansAndNumericStrings) {
  Json values(cJSON_Parse(R"(["12", true, null, 3.9, "x", "99999999999", 1e300, {"a":1}])"));
  const int32_t ints[] = {12, 1, 0, 3, 0, INT32_MAX, INT32_MAX, 0};
  int i = 0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, values.get()) {
    EXPECT_EQ(JsonReadInt(item), ints[i]) << i;
    ++i;
  }
  EXPECT_EQ(JsonReadInt(nullptr), 0);
  EXPECT_EQ(JsonReadFloat(cJSON_GetArrayItem(values.get(), 3)), 3.9);
  EXPECT_EQ(JsonToFloat(1e300), static_cast<float>(kLottieMaxFloat));
  struct Case {
    const char* text;
    bool ok;
    float x, y;
  } cases[] = {
      {"[3]", false, 0, 0},        {"[5, 7]", true, 5, 7},  {R"({"x":[2],"y":4})", true, 2, 4},
      {R"({"x":1})", false, 0, 0}, {R"("s")", false, 0, 0},
  };
  for (const Case& c : cases) {
    Json node(cJSON_Parse(c.text));
    Vector2_f p;
    EXPECT_EQ(JsonUtils::jsonToPoint(node.get(), &p), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
  // A number and its next sibling.
  Json pair(cJSON_Parse("[5, 7]"));
  Vector2_f p;
  EXPECT_TRUE(JsonUtils::jsonToPoint(pair->child, &p));
  EXPECT_EQ(p.y, 7.0f);
  std::vector<Vector2_f> points;
  Json list(cJSON_Parse(R"([[1,2],[3],{"x":5,"y":6}])"));
  JsonUtils::jsonToPoints(list.get(), &points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].x, 5.0f);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
