// Keyframes and easing, keyframe animations and the animatable values:
// static and keyed "k", the end-frame pass, hold keyframes, clamped Bezier
// easing, progress ranges, the progress clamp and listeners, and the value
// parsers and interpolation of each type.
#include "lottie/lottie_keyframe.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_gradient_ramp.h"
#include "lottie/lottie_keyframe_animation.h"
#include "lottie/lottie_mask.h"
#include "lottie/lottie_position.h"
#include "lottie/lottie_shape_values.h"
#include "lottie/lottie_transform.h"
#include "lottie/tests/lottie_test_json.h"

namespace orvo {
namespace lottie {
namespace {

// Frames 0..60.
Composition MakeComposition() {
  // The keyframe tests turn frames into progress over this length, so a key at frame 12 has
  // progress 12 / 60 = 0.2 and one at frame 30 has 0.5.
  Composition c;
  c.startFrame = 0;
  c.endFrame = 60;
  c.frameRate = 30.0f;
  return c;
}

// Takes the whole property object, with "k" as a member, not the value of "k" itself. The JSON
// tree is freed on return, so the keyframes handed back must not point into it.
KeyframeList<float> FloatKeyframes(const char* property, const Composition& composition) {
  Json json(cJSON_Parse(property));
  KeyframeList<float> list;
  KeyframesParser<float>::parse(json.get(), &composition, FloatParser(), &list);
  return list;
}

// Counts the notifications an animation sends, so a test can tell a progress change that was
// reported from one that was too small to report.
class CountingListener : public AnimationListener {
 public:
  void onValueChanged() override { ++calls; }
  int calls = 0;
};

TEST(LottieKeyframeTest, StaticAndKeyedValuesAreReadAndCompleted) {
  const Composition composition = MakeComposition();
  // A bare number in place of a key list becomes one keyframe that covers the whole composition,
  // with equal start and end values and no easing.
  KeyframeList<float> list = FloatKeyframes(R"({"k":30})", composition);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->startValue, 30.0f);
  EXPECT_EQ(list[0]->endValue, 30.0f);
  EXPECT_FALSE(list[0]->easing);
  EXPECT_EQ(list[0]->getStartProgress(), 0.0f);
  EXPECT_EQ(list[0]->getEndProgress(), 1.0f);
  // No "e": each takes the next start; the last, without an end value, goes.
  list = FloatKeyframes(R"({"k":[{"t":0,"s":0},{"t":10,"s":100},{"t":20,"s":50}]})", composition);
  // Three keys make two keyframes. The first runs from frame 0 to 10 and ends at 100, the start of
  // the second; the second runs from 10 to 20 and ends at 50. The third key has no successor to
  // take an end value from, so it is dropped after lending its frame and start to the one before.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->endFrame, 10.0f);
  EXPECT_EQ(list[0]->endValue, 100.0f);
  EXPECT_EQ(list[1]->startFrame, 10.0f);
  EXPECT_EQ(list[1]->endFrame, 20.0f);
  EXPECT_EQ(list[1]->endValue, 50.0f);
  // A final object with only "t" gives the previous keyframe its end frame.
  list = FloatKeyframes(R"({"k":[{"t":0,"s":0,"e":100},{"t":10}]})", composition);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->endFrame, 10.0f);
  // A hold keeps its start through the pass.
  list = FloatKeyframes(R"({"k":[{"t":0,"s":5,"h":1},{"t":10,"s":9,"e":9}]})", composition);
  ASSERT_EQ(list.size(), 2u);
  // The next key starts at 9, so 5 here shows that the end-frame pass did not fill in the end
  // value of the hold from its neighbour as it does for ordinary keyframes.
  EXPECT_EQ(list[0]->endValue, 5.0f);
  // A key at frame 30 of 0..60 starts halfway.
  EXPECT_FLOAT_EQ(list[1]->getStartProgress(), 10.0f / 60.0f);
  list = FloatKeyframes(R"({"k":[{"t":30,"s":1,"e":2}]})", composition);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FLOAT_EQ(list[0]->getStartProgress(), 0.5f);
  // No later key gives this keyframe an end frame, so it stays 0. That counts as lasting to the
  // end of the composition; dividing it like other frames would give 0 / 60 and place the end
  // before the start.
  EXPECT_EQ(list[0]->getEndProgress(), 1.0f);  // end frame 0
  // An empty "k" or no "k": no keyframes (the type's default value).
  EXPECT_TRUE(FloatKeyframes(R"({"k":[]})", composition).empty());
  EXPECT_TRUE(FloatKeyframes(R"({"a":1})", composition).empty());
}

TEST(LottieKeyframeTest, EasingIsClampedAndTangentsComeInPairs) {
  const Composition composition = MakeComposition();
  // Both handles lie out of range: x 2 and -3 are clamped to 1 and -1, y 300 and -500 to 100 and
  // -100. There is a "to" but no "ti", which leaves the keyframe without either tangent.
  Json json(cJSON_Parse(R"({"t":0,"s":0,"e":1,"o":{"x":2,"y":300},"i":{"x":-3,"y":-500},"to":[0,50]})"));
  std::unique_ptr<Keyframe<float>> keyframe =
      KeyframesParser<float>::parseKeyframe(&composition, json.get(), FloatParser());
  ASSERT_NE(keyframe, nullptr);
  ASSERT_TRUE(keyframe->easing);
  // Eased as by c1 = (1, 100) and c2 = (-1, -100).
  LottieRef<Interpolator> clamped =
      LottieRef<Interpolator>::New<BezierInterpolator>(Vector2_f{1, 100}, Vector2_f{-1, -100});
  // Compared without tolerance: both interpolators should be built from the same control points,
  // so their samples agree bit for bit.
  for (const float x : {0.05f, 0.3f, 0.7f}) {
    EXPECT_EQ(keyframe->easing->getInterpolation(x), clamped->getInterpolation(x)) << x;
  }
  // Guards the comparison above, which would also hold if both curves had fallen back to a
  // straight line; that would return 0.3 here.
  EXPECT_NE(keyframe->easing->getInterpolation(0.3f), 0.3f);
  EXPECT_EQ(keyframe->outTangent, nullptr);
  EXPECT_EQ(keyframe->inTangent, nullptr);
  // Without a composition there is nothing to measure progress against, and the result is null
  // instead of a half-filled keyframe.
  EXPECT_EQ(KeyframesParser<float>::parseKeyframe(nullptr, json.get(), FloatParser()), nullptr);
  // The straight curve is the identity within the sampling error.
  LottieRef<Interpolator> straight = LottieRef<Interpolator>::New<BezierInterpolator>(Vector2_f{0, 0}, Vector2_f{1, 1});
  for (const float x : {0.1f, 0.37f, 0.5f, 0.93f}) EXPECT_NEAR(straight->getInterpolation(x), x, 1e-3f) << x;
  // Input outside 0..1 gives the value at the nearer end; the curve is not extended past its end
  // points.
  EXPECT_EQ(straight->getInterpolation(-1.0f), 0.0f);
  EXPECT_EQ(straight->getInterpolation(2.0f), 1.0f);
  Json both(cJSON_Parse(R"({"t":0,"s":0,"e":1,"to":[0,50],"ti":[1,2]})"));
  keyframe = KeyframesParser<float>::parseKeyframe(&composition, both.get(), FloatParser());
  ASSERT_NE(keyframe->outTangent, nullptr);
  EXPECT_EQ(keyframe->outTangent->y, 50.0f);
  EXPECT_EQ(keyframe->inTangent->x, 1.0f);
}

// Walks one animation through the clamp, the change threshold, the choice of keyframe on a
// boundary and the discrete mode. The steps share its progress and its listener count, so their
// order matters.
TEST(LottieKeyframeTest, AnimationsClampProgressAndTellListenersOfChanges) {
  const Composition composition = MakeComposition();
  LottieRef<AnimatableFloatValue> value;
  {
    // Frames 12, 30 and 48 of 60 are progress 0.2, 0.5 and 0.8, giving the keyframes 10 to 20 and
    // 20 to 40. The JSON is gone when this block ends, so the value has to own what it parsed
    // before the animation uses it.
    Json json(cJSON_Parse(R"({"k":[{"t":12,"s":10,"e":20},{"t":30,"s":20,"e":40},{"t":48}]})"));
    value = ParseFloatValue(json.get(), &composition);
  }
  LottieRef<FloatKeyframeAnimation> animation = value->createTypedAnimation();
  CountingListener listener;
  animation->addUpdateListener(&listener);
  // A null listener has to be tolerated: the setProgress calls below notify the listeners and must
  // get past this one.
  animation->addUpdateListener(nullptr);
  animation->setProgress(0.1f);  // below the first key (0.2)
  EXPECT_FLOAT_EQ(animation->getProgress(), 0.2f);
  animation->setProgress(0.9f);  // past the last end (0.8)
  EXPECT_FLOAT_EQ(animation->getProgress(), 0.8f);
  EXPECT_FLOAT_EQ(animation->getValue(), 40.0f);  // the last keyframe, at its end
  animation->setProgress(0.3f);
  const int calls = listener.calls;
  animation->setProgress(0.3000005f);
  // A step of 0.0000005 is too small to count as a change, so the listener is not told.
  EXPECT_EQ(listener.calls, calls);
  // One call each for 0.1, 0.9 and 0.3. The first two were clamped to 0.2 and 0.8, but still
  // changed the stored progress.
  EXPECT_EQ(listener.calls, 3);
  // On a boundary the later keyframe is current.
  animation->setProgress(0.5f);
  // Progress 0.5 is the end of the first keyframe and the start of the second, and both give 20
  // there. The value alone could not show which was picked; comparing the pointer does.
  EXPECT_EQ(animation->getCurrentKeyframe(), value->getKeyframes()[1].get());
  EXPECT_FLOAT_EQ(animation->getValue(), 20.0f);
  // 10 -> 20 at a quarter.
  EXPECT_FLOAT_EQ(animation->getValue(value->getKeyframes()[0].get(), 0.25f), 12.5f);
  // Discrete: the start value.
  animation->setDiscrete(true);
  // Progress 0.6 is a third of the way from 0.5 to 0.8. Interpolation would give 20 + 20 / 3,
  // about 26.7, so an exact 20 shows that the discrete mode stays on the start value.
  animation->setProgress(0.6f);
  EXPECT_FLOAT_EQ(animation->getValue(), 20.0f);
  // Without keyframes: the default, and progress is not stored.
  LottieRef<FloatKeyframeAnimation> empty = ParseFloatValue(nullptr, &composition)->createTypedAnimation();
  // The progress stays 0 because there is no keyframe range to clamp against, and the value is the
  // default for floats, 0.
  empty->setProgress(0.5f);
  EXPECT_EQ(empty->getProgress(), 0.0f);
  EXPECT_EQ(empty->getValue(), 0.0f);
  EXPECT_TRUE(ParseFloatValue(nullptr, &composition)->isStatic());
  EXPECT_FALSE(value->isStatic());
}

TEST(LottieKeyframeTest, ValueTypesParseAndInterpolate) {
  const Composition composition = MakeComposition();
  // Scales are written in percent: 50 becomes 0.5 and 200 becomes 2. An array needs both
  // components and is refused with one, while an object may leave out y, which then reads as 0. A
  // bare number is accepted but gives 0 for both.
  struct ScaleCase {
    const char* k;
    bool ok;
    float x, y;
  } scales[] = {{"[50, 200]", true, 0.5f, 2.0f},
                {"[50]", false, 0, 0},
                {R"({"x":50})", true, 0.5f, 0.0f},
                {"100", true, 0.0f, 0.0f}};
  for (const ScaleCase& c : scales) {
    Json json(cJSON_Parse(c.k));
    Vector2_f p;
    EXPECT_EQ(ScaleParser().parse(json.get(), 1.0f, p), c.ok) << c.k;
    // After a refusal just the return value counts; what p holds then is not part of the check.
    if (!c.ok) continue;
    EXPECT_FLOAT_EQ(p.x, c.x) << c.k;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.k;
  }
  // Components run from 0 to 1 and are multiplied by 255 and truncated, so 0.5 becomes 127 and not
  // 128. The expected colours list alpha first, although the JSON array has it last.
  struct ColorCase {
    const char* k;
    bool ok;
    Color color;  // a, r, g, b
  } colors[] = {{"[1, 0.5, 0, 1]", true, {255, 255, 127, 0}},
                {"[1, 0, 0]", true, {255, 255, 0, 0}},  // three components: opaque
                {"[1, 0]", false, {}},
                {R"({"r":1,"g":0,"b":1,"a":0.5})", true, {127, 255, 0, 255}}};
  for (const ColorCase& c : colors) {
    Json json(cJSON_Parse(c.k));
    Color out;
    EXPECT_EQ(ColorParser().parse(json.get(), 1.0f, out), c.ok) << c.k;
    if (c.ok) EXPECT_EQ(out, c.color) << c.k;
  }
  // Colour channels both ways, integer opacity truncated.
  Keyframe<Color> colorKey;
  // Red rises while green falls, so each is 127.5 at the halfway point. Both must end as 127:
  // truncating the difference instead of the sum would give 255 - 127 = 128 for green.
  colorKey.startValue = Color{255, 0, 255, 0};
  colorKey.endValue = Color{255, 255, 0, 0};
  Json none(cJSON_Parse(R"({"k":[]})"));
  // The animation has no keyframes of its own. It serves to interpolate the handmade keyframe
  // passed in, and afterwards to show the default colour.
  LottieRef<ColorKeyframeAnimation> colors2 = ParseColorValue(none.get(), &composition)->createTypedAnimation();
  const Color mid = colors2->getValue(&colorKey, 0.5f);
  EXPECT_EQ(mid.r, 127);
  EXPECT_EQ(mid.g, 127);
  EXPECT_EQ(colors2->getValue(), (Color{255, 255, 255, 255}));  // no keyframe: opaque white
  Json opacity(cJSON_Parse(R"({"k":[{"t":0,"s":0,"e":100},{"t":60}]})"));
  LottieRef<IntegerKeyframeAnimation> ints = ParseIntegerValue(opacity.get(), &composition)->createTypedAnimation();
  ints->setProgress(0.999f);
  // 99.9 is cut to 99, so full opacity is reached at the end of the keyframe and not slightly
  // before.
  EXPECT_EQ(ints->getValue(), 99);
  LottieRef<ScaleKeyframeAnimation> noScale = ParseScaleValue(nullptr, &composition)->createTypedAnimation();
  // A missing scale must mean 1 and not 0, or a layer without one would shrink to nothing.
  EXPECT_EQ(noScale->getValue().x, 1.0f);
  Json point(cJSON_Parse(R"({"k":[{"t":0,"s":[0,0],"e":[10,20]},{"t":60}]})"));
  LottieRef<PointKeyframeAnimation> points = ParsePointValue(point.get(), &composition)->createTypedAnimation();
  points->setProgress(0.5f);
  EXPECT_FLOAT_EQ(points->getValue().x, 5.0f);
  EXPECT_FLOAT_EQ(points->getValue().y, 10.0f);
}

// Records what an outline is turned into.
class RecordingPath : public PathSink {
 public:
  // Each call adds one letter and drops its coordinates, so a whole outline can be checked as a
  // short string.
  void resetPath() override { ops += "R"; }
  void moveTo(float, float) override { ops += "M"; }
  void lineTo(float, float) override { ops += "L"; }
  void cubicTo(float, float, float, float, float, float) override { ops += "C"; }
  void closePath() override { ops += "Z"; }
  std::string ops;
};

TEST(LottieShapeValueTest, OutlinesParseBlendAndBecomePaths) {
  // The number of curves follows from the vertices: a closed outline has one per vertex, counting
  // the one back to the start, and an open outline has one fewer. Vertices may be arrays or x/y
  // objects, and the outline may be wrapped in an array. If "v", "i" and "o" differ in length, as
  // with 2, 1 and 2, the outline is refused.
  struct Case {
    const char* json;
    bool ok;
    size_t curves;
  } cases[] = {
      {R"({"c":true,"v":[[0,0],[10,0],[10,10],[0,10]],"i":[[0,0],[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0],[0,0]]})",
       true, 4},
      {R"({"c":false,"v":[[0,0],[10,0],{"x":10,"y":10}],"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]]})", true, 2},
      {R"({"v":[[0,0],[10,0]],"i":[[0,0]],"o":[[0,0],[0,0]]})", false, 0},
      {R"([{"c":true,"v":[[0,0],[1,1],[2,0]],"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]]}])", true, 3},
  };
  for (const Case& c : cases) {
    Json json(cJSON_Parse(c.json));
    ShapeData shape;
    EXPECT_EQ(ShapeDataParser().parse(json.get(), 1.0f, shape), c.ok) << c.json;
    // Checked for the refused case too: its outline must be left without curves, not with the part
    // read before the mismatch.
    EXPECT_EQ(shape.curves.size(), c.curves) << c.json;
  }
  // Closed with 4 vertices: 4 curves; open with 4: 3.
  Json open(cJSON_Parse(R"({"v":[[0,0],[10,0],[10,10],[0,10]],"i":[[0,0],[0,0],[0,0],[0,0]],
                             "o":[[0,0],[0,0],[0,0],[0,0]]})"));
  ShapeData start;
  ASSERT_TRUE(ShapeDataParser().parse(open.get(), 1.0f, start));
  // The JSON has no "c", and a missing flag means open.
  EXPECT_EQ(start.curves.size(), 3u);
  // Straight curves are lines; a tangent makes a cubic.
  start.curves[1].controlPoint1.x += 5.0f;
  RecordingPath path;
  ShapeDataToPath(start, &path);
  // One reset and one move, then a letter per curve. Only the middle curve was given a handle off
  // its line, so only it becomes a cubic, and no close follows because the outline is open.
  EXPECT_EQ(path.ops, "RMLCL");
  ShapeData end = start;
  end.closed = true;
  for (auto& curve : end.curves) curve.vertex.x += 10.0f;
  ShapeData blended;
  BlendShapes(start, end, 0.5f, &blended);
  // One of the two outlines is closed, and at 0.5 the blend is closed as well.
  EXPECT_TRUE(blended.closed);
  // The first curve ends at x 10 in one outline and, after the shift, at 20 in the other, so
  // halfway is 15.
  EXPECT_FLOAT_EQ(blended.curves[0].vertex.x, 15.0f);
  // Different curve counts leave the previous outline.
  ShapeData fewer;
  // The blend target still holds the 15 from the blend above, so this check depends on running
  // after it. With 3 curves against 1 nothing may be written to it.
  fewer.curves.resize(1);
  BlendShapes(start, fewer, 0.5f, &blended);
  EXPECT_FLOAT_EQ(blended.curves[0].vertex.x, 15.0f);
  // No curves: no outline to draw.
  Keyframe<ShapeData> bare;
  Json none(cJSON_Parse(R"({"k":[]})"));
  KeyframeList<ShapeData> list;
  KeyframesParser<ShapeData>::parse(none.get(), nullptr, ShapeDataParser(), &list);
  LottieRef<ShapeKeyframeAnimation> shapes = LottieRef<ShapeKeyframeAnimation>::New(list);
  // An outline without curves comes back as null instead of an empty path, so callers have to test
  // for it before drawing.
  EXPECT_EQ(shapes->getValue(&bare, 0.5f), nullptr);
}

TEST(LottieShapeValueTest, GradientsMergeColourAndOpacityStops) {
  // The flat array holds the colour stops first, four numbers each (position, red, green, blue),
  // then the opacity stops, two numbers each (position, alpha). The stop count tells where the
  // colours end. An opacity of 0.2 becomes 0.2 x 255 = 51, and an opacity stop at a position
  // without a colour adds a stop of its own, so two colours and three opacities make three stops.
  struct Case {
    const char* k;
    int32_t stops;
    size_t count;
    std::vector<uint8_t> alphas;
  } cases[] = {
      {"[0,1,0,0, 1,0,0,1]", kUnknownStopCount, 2, {255, 255}},
      {"[0,1,0,0, 1,0,0,1, 0,0.2, 1,1]", 2, 2, {51, 255}},
      {"[0,1,0,0, 1,0,0,1, 0,0, 0.5,0.5, 1,1]", 2, 3, {0, 127, 255}},
      // More stops asked for than the array holds: what it holds.
      {"[0,1,0,0, 1,0,0,1]", 5, 2, {255, 255}},
  };
  for (const Case& c : cases) {
    Json json(cJSON_Parse(c.k));
    LottieRef<GradientColors> out;
    ASSERT_TRUE(GradientColorParser(c.stops).parse(json.get(), 1.0f, out)) << c.k;
    ASSERT_EQ(out->positions.size(), c.count) << c.k;
    ASSERT_TRUE(out->isDrawable());
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(out->colors[i].a, c.alphas[i]) << c.k << " " << i;
  }
  Json mid(cJSON_Parse("[0,1,0,0, 1,0,0,1, 0,0, 0.5,0.5, 1,1]"));
  LottieRef<GradientColors> three;
  ASSERT_TRUE(GradientColorParser(2).parse(mid.get(), 1.0f, three));
  EXPECT_FLOAT_EQ(three->positions[1], 0.5f);
  // The stop added at 0.5 lies midway between red and blue, and its colour is mixed linearly:
  // 127.5 is truncated to 127. This differs from BlendColor below, where halfway is about 187.
  EXPECT_EQ(three->colors[1].r, 127);
  EXPECT_EQ(three->colors[1].b, 127);
  // The refused parse must leave the earlier result in place, since the blend below still reads
  // it.
  EXPECT_FALSE(GradientColorParser(2).parse(nullptr, 1.0f, three));
  // Black to white halfway is about 187 (gamma-correct), alpha linear.
  const Color grey = BlendColor(Color{255, 0, 0, 0}, Color{255, 255, 255, 255}, 0.5f);
  EXPECT_NEAR(grey.r, 187, 1);
  EXPECT_EQ(grey.a, 255);
  EXPECT_EQ(BlendColor(Color{0, 0, 0, 0}, Color{255, 0, 0, 0}, 0.5f).a, 127);
  // Gradients of different stop counts blend over the stops both have.
  LottieRef<GradientColors> two = LottieRef<GradientColors>::New();
  // Two stops against the three parsed above; the result keeps two, with positions and colours of
  // equal number so that it remains drawable.
  two->positions = {0.0f, 1.0f};
  two->colors = {Color{255, 0, 0, 0}, Color{255, 0, 0, 0}};
  LottieRef<GradientColors> blended = LottieRef<GradientColors>::New();
  BlendGradients(*three.Get(), *two.Get(), 0.5f, blended.Get());
  EXPECT_EQ(blended->positions.size(), 2u);
  EXPECT_TRUE(blended->isDrawable());
  // Keyframes of different stop counts blend over the smaller count.
  const Composition composition = MakeComposition();
  // The start value has three stops and the end value two, although three are asked for below; the
  // parser takes what each array holds.
  Json keyed(cJSON_Parse(R"({"k":[{"t":0,"s":[0,0,0,0, 0.5,1,1,1, 1,1,0,0],"e":[0,0,0,0, 1,1,1,1]},{"t":60}]})"));
  LottieRef<AnimatableGradientColorValue> value = ParseGradientColorValue(keyed.get(), &composition, 3);
  LottieRef<GradientColorKeyframeAnimation> animation = value->createTypedAnimation();
  animation->setProgress(0.5f);
  LottieRef<GradientColors> mixed = animation->getValue();
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->positions.size(), 2u);
  // The second stop sits at 0.5 in the start value and at 1 in the end value, so halfway through
  // the keyframe it is at 0.75.
  EXPECT_FLOAT_EQ(mixed->positions[1], 0.75f);
  EXPECT_TRUE(mixed->isDrawable());
}

TEST(LottiePositionTest, TangentsBendThePathOfAPositionKeyframe) {
  const Composition composition = MakeComposition();
  // A path is a flat run of records: a verb, then its coordinates. Tangents are offsets and the
  // cubic's control points are absolute: "to" is added to the start, (0,0) + (0,50), and "ti" to
  // the end, (100,0) + (0,50) = (100,50). Zero or absent tangents give a plain line, and a static
  // position has no path at all.
  struct Case {
    const char* k;
    std::vector<float> path;  // the first keyframe's path floats
  } cases[] = {
      {R"([{"t":0,"s":[0,0],"e":[100,0],"to":[0,50],"ti":[0,50]},{"t":10}])",
       {kPathMoveTo, 0, 0, kPathCubicTo, 0, 50, 100, 50, 100, 0}},
      {R"([{"t":0,"s":[0,0],"e":[100,0],"to":[0,0],"ti":[0,0]},{"t":10}])", {kPathMoveTo, 0, 0, kPathLineTo, 100, 0}},
      {R"([{"t":0,"s":[0,0]},{"t":10,"s":[5,5]}])", {kPathMoveTo, 0, 0, kPathLineTo, 5, 5}},
      {"[100, 200]", {}},
  };
  for (const Case& c : cases) {
    Json k(cJSON_Parse(c.k));
    LottieRef<AnimatablePathValue> value = ReadPathValue(&composition, k.get());
    ASSERT_TRUE(value) << c.k;
    // The case with two bare starts also ends with one keyframe, because its last key has no end
    // value and is dropped.
    ASSERT_EQ(value->getKeyframes().size(), 1u) << c.k;
    const auto* keyframe = static_cast<const PathKeyframe*>(value->getKeyframes()[0].get());
    if (c.path.empty()) {
      EXPECT_EQ(keyframe->path, nullptr);
      EXPECT_EQ(keyframe->startValue.y, 200.0f);
      EXPECT_TRUE(value->isStatic());
      continue;
    }
    ASSERT_NE(keyframe->path, nullptr) << c.k;
    EXPECT_EQ(std::vector<float>(keyframe->path->data(), keyframe->path->data() + keyframe->path->count()), c.path)
        << c.k;
  }
  // A buffer grows past its first storage without losing records.
  PathBuffer buffer;
  for (int i = 0; i < 100; ++i) buffer.lineTo(static_cast<float>(i), 1.0f);
  // Each line takes three floats, the verb, x and y, so 100 lines make 300. Record 7 begins at
  // index 21 and its x, which is 7, is at 22.
  EXPECT_EQ(buffer.count(), 300u);
  EXPECT_EQ(buffer.data()[3 * 7 + 1], 7.0f);
  EXPECT_EQ(buffer.lastPoint().x, 99.0f);
  // Split positions follow their x and y values.
  Json split(cJSON_Parse(R"({"x":{"k":[{"t":0,"s":0,"e":60},{"t":60}]},"y":{"k":7}})"));
  LottieRef<AnimatableKeyframeValue> position = ReadPosition(&composition, split.get());
  ASSERT_TRUE(position->isSplitDimension());
  LottieRef<KeyframeAnimationBase> animation = position->createAnimation();
  // createAnimation returns the untyped base, so reading a point needs this cast. The pointer
  // takes no share in ownership; the reference above keeps the animation alive.
  auto* point = static_cast<BaseKeyframeAnimation<Vector2_f, Vector2_f>*>(animation.Get());
  // The progress reaches both halves: x is halfway from 0 to 60, while y has a constant value and
  // stays 7.
  point->setProgress(0.5f);
  EXPECT_FLOAT_EQ(point->getValue().x, 30.0f);
  EXPECT_FLOAT_EQ(point->getValue().y, 7.0f);
}

TEST(LottieTransformTest, NeutralStaticsArePrunedAndTheMatrixComposes) {
  const Composition composition = MakeComposition();
  Json neutral(cJSON_Parse(R"({"a":{"k":[0,0]},"p":{"k":[0,0]},"s":{"k":[100,100]},"r":{"k":0},"o":{"k":100},
                               "rz":{"k":5}})"));
  LottieRef<AnimatableTransform> t = AnimatableTransform::Parse(&composition, neutral.get());
  // Dropped parts are null, so code that reads a transform must check each one. The rotation is
  // null although "rz" is 5: when "r" is present it is used, and its 0 is neutral.
  EXPECT_FALSE(t->anchor || t->position || t->scale || t->rotation);
  // Opacity is kept even at its neutral value of 100, unlike the other parts.
  EXPECT_TRUE(t->opacity);
  // With the neutral parts gone, the animation must still give the identity matrix.
  TransformAnimation identity(t.Get());
  const Matrix m = identity.getMatrix();
  EXPECT_EQ(m.a, 1.0f);
  EXPECT_EQ(m.d, 1.0f);
  EXPECT_EQ(m.tx, 0.0f);
  // A split position is kept even at zero.
  Json split(cJSON_Parse(R"({"p":{"x":{"k":0},"y":{"k":0}}})"));
  EXPECT_TRUE(AnimatableTransform::Parse(&composition, split.get())->position);
  // Each case maps the point (x, y) to (mx, my). The anchor point lands on the origin. Scale comes
  // before position: (1, 2) becomes (2, 1) and then (12, 21), while the opposite order would give
  // (22, 11).
  struct Case {
    const char* ks;
    float x, y, mx, my;
  } cases[] = {
      {R"({"r":{"k":90}})", 1, 0, 0, 1},
      {R"({"a":{"k":[50,50]}})", 50, 50, 0, 0},
      {R"({"p":{"k":[10,20]},"s":{"k":[200,50]}})", 1, 2, 12, 21},
  };
  for (const Case& c : cases) {
    Json ks(cJSON_Parse(c.ks));
    LottieRef<AnimatableTransform> transform = AnimatableTransform::Parse(&composition, ks.get());
    TransformAnimation animation(transform.Get());
    animation.setProgress(0.0f);
    const Vector2_f p = animation.getMatrix().mapPoint(c.x, c.y);
    // A tolerance is needed because the cosine of 90 degrees does not come out as exactly 0 in
    // floating point.
    EXPECT_NEAR(p.x, c.mx, 1e-5f) << c.ks;
    EXPECT_NEAR(p.y, c.my, 1e-5f) << c.ks;
  }
}

TEST(LottieMaskTest, ModesPathsAndOpacitiesAreRead) {
  const Composition composition = MakeComposition();
  // The modes "s" and "i" are recognised; "n" and a missing mode both fall back to add.
  struct Case {
    const char* json;
    int mode;
    bool path, opacity;
  } cases[] = {
      {R"({"mode":"s","pt":{"k":{"c":true,"v":[[0,0],[1,0]],"i":[[0,0],[0,0]],"o":[[0,0],[0,0]]}},"o":{"k":50}})",
       kMaskModeSubtract, true, true},
      {R"({"mode":"i"})", kMaskModeIntersect, false, false},
      {R"({"mode":"n"})", kMaskModeAdd, false, false},
      {"{}", kMaskModeAdd, false, false},
  };
  for (const Case& c : cases) {
    Json json(cJSON_Parse(c.json));
    std::unique_ptr<Mask> mask = MaskParser::parse(&composition, json.get());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->mode, c.mode) << c.json;
    // A path or opacity that the JSON lacks stays null instead of getting a default, so users of a
    // mask must check both.
    EXPECT_EQ(static_cast<bool>(mask->path), c.path) << c.json;
    EXPECT_EQ(static_cast<bool>(mask->opacity), c.opacity) << c.json;
  }
  Json json(cJSON_Parse(cases[0].json));
  std::unique_ptr<Mask> mask = MaskParser::parse(&composition, json.get());
  // The mask opacity keeps the 0..100 scale of the document: 50, neither 0.5 nor 127.
  EXPECT_EQ(mask->opacity->createTypedAnimation()->getValue(), 50);
  EXPECT_EQ(mask->path->getKeyframes().front()->startValue.curves.size(), 2u);
  // An empty object gives a mask with defaults, but a null pointer gives no mask.
  EXPECT_EQ(MaskParser::parse(&composition, nullptr), nullptr);
}

TEST(LottieGradientRampTest, RampsFillEveryTexelAndShareKeysWithinTheirStep) {
  GradientRampInput one;
  one.positions = {0.5f};
  one.colors = {Color{255, 10, 20, 30}};
  // Zeroed first, so a texel the ramp failed to fill would show up as 0 instead of 10 in the loop
  // below.
  uint8_t texels[kGradientRampBytes] = {};
  ASSERT_TRUE(BuildGradientRamp(one, texels));
  for (uint32_t t = 0; t < kGradientRampTexels; ++t) {
    // Texels store red first and alpha last, whereas the colours above are written with alpha
    // first.
    ASSERT_EQ(texels[t * 4], 10) << t;
    ASSERT_EQ(texels[t * 4 + 3], 255) << t;
  }
  // Positions outside [0, 1] are clamped: nothing past the last texel
  // (ASan), and the end is the last stop's colour.
  GradientRampInput wide;
  wide.positions = {-3.0f, 7.0f};
  wide.colors = {Color{255, 0, 0, 0}, Color{255, 255, 255, 255}};
  ASSERT_TRUE(BuildGradientRamp(wide, texels));
  // Clamped, the stops sit at 0 and 1 and the ramp starts black. Unclamped, 0 would lie three
  // tenths of the way from -3 to 7 and the first texel would already be grey.
  EXPECT_EQ(texels[0], 0);
  EXPECT_EQ(texels[127 * 4], 255);
  GradientRampInput none;
  // Without stops there is no ramp to build, and the caller learns it from the result.
  EXPECT_FALSE(BuildGradientRamp(none, texels));
  // Positions within 0.0001 share a key; a step further does not.
  GradientRampInput a = wide, b = wide, c = wide;
  // All three inputs share their colours and first position, so only the second position can
  // change the key. The first two differ by 0.000005, less than a step; the third is about 0.0002
  // away.
  a.positions = {0.0f, 0.50001f};
  b.positions = {0.0f, 0.500015f};
  c.positions = {0.0f, 0.5002f};
  EXPECT_EQ(GradientRampKey(a), GradientRampKey(b));
  EXPECT_NE(GradientRampKey(a), GradientRampKey(c));
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
