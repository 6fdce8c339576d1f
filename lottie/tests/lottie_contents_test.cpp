// Shape items and their contents on small documents, without a render
// system: the parser's table, group order and neighbours, group alpha,
// merged paths, stroke settings, trims, gradients, ellipses and polystars.
#include <gtest/gtest.h>
#include <math.h>

#include "lottie/layers/lottie_path_measure.h"
#include "lottie/tests/lottie_layer_support.h"
#include "lottie/tests/lottie_test_json.h"

namespace orvo {
namespace lottie {
namespace {

const char kTr[] = R"({"ty":"tr","o":{"k":100}})";
const char kRed[] = R"({"ty":"fl","c":{"k":[1,0,0,1]},"o":{"k":100}})";

std::string Rect(float x, float y, float w, float h, const std::string& extra = "") {
  char text[256];
  snprintf(text, sizeof text, R"({"ty":"rc","p":{"k":[%g,%g]},"s":{"k":[%g,%g]}%s})", x, y, w, h, extra.c_str());
  return text;
}
std::string Group(const std::string& items) { return R"({"ty":"gr","it":[)" + items + "]}"; }
std::string Line(float x0, float y0, float x1, float y1) {
  char text[256];
  snprintf(text, sizeof text,
           R"({"ty":"sh","ks":{"k":{"c":false,"v":[[%g,%g],[%g,%g]],"i":[[0,0],[0,0]],"o":[[0,0],[0,0]]}}})", x0, y0,
           x1, y1);
  return text;
}
std::string Stroke(const std::string& extra = "") {
  return R"({"ty":"st","c":{"k":[0,0,0,1]},"o":{"k":100},"w":{"k":2})" + (extra.empty() ? "" : "," + extra) + "}";
}

// The draw objects of frame 0 of a document with one shape layer.
struct Frame {
  std::unique_ptr<LottieAnimationImpl> player;
  const DrawList* objects = nullptr;
  ShapeLayer* layer = nullptr;
};

Frame FrameOf(const std::string& shapes, const std::string& layerExtra = "") {
  Frame f;
  f.player = PlayerOf(DocumentOf("[" + ShapeLayerJson(1, "[" + shapes + "]", layerExtra) + "]"));
  if (!f.player) return f;
  RecordFrame(f.player.get(), 0);
  f.layer = ShapeLayerAt(f.player.get(), 0);
  f.objects = f.layer != nullptr ? f.layer->frameObjects(0) : nullptr;
  return f;
}

float OutlineLength(RenderObj* obj) {
  obj->rebuildOutline();
  return OutlineMeasure(*obj).total();
}

ShapeItemRef ParseItem(const char* text) {
  Json json(cJSON_Parse(text));
  return ShapeItemParser::parse(nullptr, json.get());
}

TEST(LottieShapeItemParserTest, KindsOutsideTheTableAndInertKindsMakeNoContent) {
  EXPECT_FALSE(ParseItem(R"({"ty":"xx"})"));
  EXPECT_FALSE(ParseItem(R"({"nm":"no kind"})"));
  EXPECT_FALSE(ParseItem("[]"));
  for (const char* inert : {R"({"ty":"mm","mm":9})", R"({"ty":"rp","c":{"k":3}})", R"({"ty":"tr"})"}) {
    ShapeItemRef item = ParseItem(inert);
    ASSERT_TRUE(item) << inert;
    EXPECT_EQ(item->toContent(nullptr, nullptr), nullptr) << inert;
  }
}

TEST(LottieShapeItemParserTest, ItemsWithoutAValueTheirContentAnimatesAreSkipped) {
  LottieLogCapture log;
  int items = 0;
  for (const char* item :
       {R"({"ty":"fl","c":{"k":[1,0,0,1]}})", R"({"ty":"st","c":{"k":[1,0,0,1]},"o":{"k":100}})",
        R"({"ty":"gf","o":{"k":100},"s":{"k":[0,0]},"e":{"k":[1,0]}})", R"({"ty":"rc","p":{"k":[0,0]}})",
        R"({"ty":"el","s":{"k":[1,1]}})", R"({"ty":"sh"})",
        R"({"ty":"sr","sy":1,"pt":{"k":5},"p":{"k":[0,0]},"or":{"k":5}})", R"({"ty":"tm","s":{"k":0},"e":{"k":50}})"}) {
    ShapeItemRef parsed = ParseItem(item);
    ASSERT_TRUE(parsed) << item;
    EXPECT_EQ(parsed->toContent(nullptr, nullptr), nullptr) << item;
    ++items;
  }
  EXPECT_EQ(log.count("skipped"), items);
}

TEST(LottieContentGroupTest, ContentsSeeTheirNeighboursAndTheLastItemDrawsFirst) {
  // [path, fill, tr]: one object, red; a group without "tr" draws with the
  // layer's matrix and alpha.
  Frame f = FrameOf(Group(Rect(50, 50, 20, 20) + "," + kRed + "," + kTr));
  ASSERT_NE(f.objects, nullptr);
  ASSERT_EQ(f.objects->size(), 1u);
  EXPECT_EQ(f.objects->at(0)->style().color.r, 255);
  LottieLogCapture log;
  Frame bare = FrameOf(Group(Rect(50, 50, 20, 20) + "," + kRed));
  // The group and the layer's own container (which never has one).
  EXPECT_EQ(log.count("Lottie animatableTransform not find"), 2);
  ASSERT_NE(bare.objects, nullptr);
  ASSERT_EQ(bare.objects->size(), 1u);
  EXPECT_FLOAT_EQ(bare.objects->at(0)->style().alpha, 1.0f);
  EXPECT_FLOAT_EQ(bare.objects->at(0)->matrix().tx, 0.0f);
  // A fill before its path paints nothing; a stroke after two fills of one
  // path draws last (the first item is drawn last, on top).
  Frame fillFirst = FrameOf(Group(std::string(kRed) + "," + Rect(50, 50, 20, 20) + "," + kTr));
  ASSERT_NE(fillFirst.objects, nullptr);
  EXPECT_TRUE(fillFirst.objects->empty());
  Frame order = FrameOf(Group(Rect(50, 50, 20, 20) + "," + Stroke() + "," + kRed + "," + kTr));
  ASSERT_NE(order.objects, nullptr);
  ASSERT_EQ(order.objects->size(), 2u);
  EXPECT_EQ(order.objects->at(0)->style().style, kStyleFill);
  EXPECT_EQ(order.objects->at(1)->style().style, kStyleStroke);
}

TEST(LottieContentGroupTest, GroupOpacityScalesTheAlphaItsContentsGet) {
  // The group's 50 % of alpha 200 gives 100.
  const std::string text = Group(Rect(50, 50, 20, 20) + "," + kRed + R"(,{"ty":"tr","o":{"k":50}})");
  ShapeItemRef group = ParseItem(text.c_str());
  ASSERT_TRUE(group);
  std::unique_ptr<Content> content = group->toContent(nullptr, nullptr);
  ASSERT_NE(content, nullptr);
  content->setContents({}, {});
  LottieRenderParam params;
  params.renderMode = kLottieRenderCollect;
  DrawList out;
  content->draw(params, Matrix(), 200, &out, kLayerDrawNormal);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0]->style().alpha, 100.0f / 255.0f, 1e-6);
}

TEST(LottieContentGroupTest, PathsOfAGroupUnderAnEnclosingPaintMergeIntoOne) {
  Frame f = FrameOf(Group(Rect(30, 30, 20, 20) + "," + Rect(70, 70, 20, 20) + "," + kTr) + "," + kRed + "," + kTr);
  ASSERT_NE(f.objects, nullptr);
  ASSERT_EQ(f.objects->size(), 1u);
  EXPECT_EQ(f.objects->at(0)->mergedPaths().size(), 1u);
}

TEST(LottieContentGroupTest, ARepeaterChangesNothing) {
  Frame plain = FrameOf(Group(Rect(50, 50, 20, 20) + "," + kRed + "," + kTr));
  Frame repeated = FrameOf(Group(Rect(50, 50, 20, 20) + "," + kRed + R"(,{"ty":"rp","c":{"k":3},"o":{"k":0}},)" + kTr));
  ASSERT_NE(plain.objects, nullptr);
  ASSERT_NE(repeated.objects, nullptr);
  ASSERT_EQ(repeated.objects->size(), plain.objects->size());
  EXPECT_EQ(repeated.objects->at(0)->vertexCount(), plain.objects->at(0)->vertexCount());
}

TEST(LottieRectangleTest, RoundnessClampsToHalfTheSmallerSide) {
  // Roundness 1000 on 100 x 40: corners of radius 20, the outline stays in
  // the rectangle and is as long as a stadium's.
  Frame f = FrameOf(Group(Rect(0, 0, 100, 40, R"(,"r":{"k":1000})") + "," + kRed + "," + kTr));
  ASSERT_NE(f.objects, nullptr);
  ASSERT_EQ(f.objects->size(), 1u);
  RenderObj* obj = f.objects->at(0).Get();
  EXPECT_NEAR(OutlineLength(obj), 2 * 60 + 2 * 3.14159265f * 20, 2.0f);
  for (const Vector2_f& p : obj->outline()) {
    EXPECT_LE(fabsf(p.x), 50.01f);
    EXPECT_LE(fabsf(p.y), 20.01f);
  }
}

TEST(LottieStrokeTest, StyleTakesCapJoinOpacityAndDashesOfTheItem) {
  struct Case {
    const char* extra;
    int32_t cap;
    int32_t join;
  };
  for (const Case& c :
       {Case{R"("lc":2,"lj":3)", kStyleCapRound, kStyleJoinBevel}, Case{"", kStyleCapButt, kStyleJoinRound}}) {
    Frame f = FrameOf(Group(Rect(50, 50, 20, 20) + "," + Stroke(c.extra) + "," + kTr));
    ASSERT_NE(f.objects, nullptr);
    ASSERT_EQ(f.objects->size(), 1u) << c.extra;
    EXPECT_EQ(f.objects->at(0)->style().lineCap, c.cap) << c.extra;
    EXPECT_EQ(f.objects->at(0)->style().lineJoin, c.join) << c.extra;
  }
  // Opacity 150 clamps to 1; a width of 0 draws nothing.
  Frame over =
      FrameOf(Group(Rect(50, 50, 20, 20) + R"(,{"ty":"st","c":{"k":[0,0,0,1]},"o":{"k":150},"w":{"k":2}},)" + kTr));
  ASSERT_NE(over.objects, nullptr);
  ASSERT_EQ(over.objects->size(), 1u);
  EXPECT_FLOAT_EQ(over.objects->at(0)->style().alpha, 1.0f);
  Frame thin =
      FrameOf(Group(Rect(50, 50, 20, 20) + R"(,{"ty":"st","c":{"k":[0,0,0,1]},"o":{"k":100},"w":{"k":0}},)" + kTr));
  ASSERT_NE(thin.objects, nullptr);
  EXPECT_TRUE(thin.objects->empty());
  // One dash is dash and gap.
  ShapeItemRef dashed = ParseItem(R"({"ty":"gs","o":{"k":100},"w":{"k":1},"s":{"k":[0,0]},"e":{"k":[1,0]},)"
                                  R"("g":{"p":2,"k":{"k":[0,1,0,0,1,0,0,1]}},"d":[{"n":"d","v":{"k":5}}]})");
  ASSERT_TRUE(dashed);
  std::unique_ptr<Content> content = dashed->toContent(nullptr, nullptr);
  ASSERT_NE(content, nullptr);
  LottieRenderParam params;
  params.renderMode = kLottieRenderCollect;
  DrawList out;
  content->draw(params, Matrix(), 255, &out, kLayerDrawNormal);
  const auto* stroke = static_cast<BaseStrokeContent*>(content.get());
  ASSERT_EQ(stroke->dashValues().size(), 2u);
  EXPECT_FLOAT_EQ(stroke->dashValues()[0], 5.0f);
  EXPECT_FLOAT_EQ(stroke->dashValues()[1], 5.0f);
  EXPECT_EQ(stroke->drawStyle().shaderKind, kShaderLinearGradient);
}

TEST(LottieStrokeTest, TrimsOfEachShapeCutTheGroupsPathsByTheirTotalLength) {
  // Two lines of length 100 trimmed 25..75 ("m" 2): the line listed first is
  // kept first and keeps its second half; the other keeps its first half.
  // With offset 90 degrees (start 25, end 125, over one line of 100) the
  // wrapped part comes first: the line keeps [0, 0.25].
  struct Case {
    std::string paths;
    const char* trim;
    std::vector<float> lengths;
  };
  const Case cases[] = {
      {Line(0, 10, 100, 10) + "," + Line(0, 20, 100, 20), R"("s":{"k":25},"e":{"k":75},"o":{"k":0})", {50, 50}},
      {Line(0, 10, 100, 10), R"("s":{"k":0},"e":{"k":100},"o":{"k":90})", {25}},
      {Line(0, 10, 100, 10), R"("s":{"k":0},"e":{"k":100},"o":{"k":0})", {100}},
  };
  for (const Case& c : cases) {
    Frame f = FrameOf(Group(c.paths + R"(,{"ty":"tm","m":2,)" + c.trim + "}," + Stroke() + "," + kTr));
    ASSERT_NE(f.objects, nullptr) << c.trim;
    ASSERT_EQ(f.objects->size(), c.lengths.size()) << c.trim;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_NEAR(OutlineLength(f.objects->at(i).Get()), c.lengths[i], 1.0f) << c.trim << " #" << i;
    }
  }
  // The first line of the 25..75 case (y 10): its second half (x 50..100).
  Frame f = FrameOf(Group(cases[0].paths + R"(,{"ty":"tm","m":2,)" + cases[0].trim + "}," + Stroke() + "," + kTr));
  RenderObj* first = f.objects->at(0).Get();
  first->rebuildOutline();
  ASSERT_FALSE(first->outline().empty());
  EXPECT_NEAR(first->outline().front().x, 50.0f, 1.0f);
  EXPECT_NEAR(first->outline().front().y, 10.0f, 1e-3);
}

TEST(LottieGradientFillTest, FillsEachEllipseInTheGroupsOrderEvenAtOpacityZero) {
  const std::string fill = R"({"ty":"gf","t":2,"o":{"k":0},"s":{"k":[0,0]},"e":{"k":[10,0]},)"
                           R"("g":{"p":2,"k":{"k":[0,1,0,0,1,0,0,1]}}})";
  Frame f = FrameOf(Group(R"({"ty":"el","p":{"k":[20,20]},"s":{"k":[10,10]}},)"
                          R"({"ty":"el","p":{"k":[60,20]},"s":{"k":[30,30]}},)" +
                          fill + "," + kTr));
  ASSERT_NE(f.objects, nullptr);
  ASSERT_EQ(f.objects->size(), 2u);
  for (const auto& obj : *f.objects) {
    EXPECT_FLOAT_EQ(obj->style().alpha, 0.0f);
    EXPECT_EQ(obj->drawKind(), kLottieDrawRadialGradient);
  }
  // In the group's order.
  EXPECT_NEAR(f.objects->at(0)->matrix().tx, 20.0f, 1e-4);
  EXPECT_NEAR(f.objects->at(1)->matrix().tx, 60.0f, 1e-4);
}

// The outline of one path item under a fill, as the draw object has it.
std::vector<Vector2_f> OutlineOf(const std::string& item, size_t* count) {
  Frame f = FrameOf(Group(item + "," + kRed + "," + kTr));
  *count = f.objects != nullptr ? f.objects->size() : 0;
  if (*count == 0) return {};
  RenderObj* obj = f.objects->at(0).Get();
  obj->rebuildOutline();
  return obj->outline();
}

TEST(LottieEllipseTest, OutlineStartsAtTheTopAndTurnsByItsDirection) {
  size_t count = 0;
  const std::vector<Vector2_f> forward = OutlineOf(R"({"ty":"el","p":{"k":[0,0]},"s":{"k":[100,50]}})", &count);
  ASSERT_EQ(count, 1u);
  ASSERT_GT(forward.size(), 4u);
  EXPECT_NEAR(forward.front().x, 0.0f, 1e-4);
  EXPECT_NEAR(forward.front().y, -25.0f, 1e-4);
  EXPECT_GT(forward[1].x, 0.0f) << "clockwise on the screen: right first";
  float maxX = -1e9f;
  for (const Vector2_f& p : forward) maxX = std::max(maxX, p.x);
  EXPECT_NEAR(maxX, 50.0f, 0.01f);
  const std::vector<Vector2_f> reversed = OutlineOf(R"({"ty":"el","d":3,"p":{"k":[0,0]},"s":{"k":[100,50]}})", &count);
  ASSERT_GT(reversed.size(), 4u);
  EXPECT_LT(reversed[1].x, 0.0f);
  // The Bezier length of the quarter matches an ellipse's closely.
  size_t measured = 0;
  const std::vector<Vector2_f> circle = OutlineOf(R"({"ty":"el","p":{"k":[0,0]},"s":{"k":[100,100]}})", &measured);
  float length = 0.0f;
  for (size_t i = 1; i < circle.size(); ++i)
    length += hypotf(circle[i].x - circle[i - 1].x, circle[i].y - circle[i - 1].y);
  EXPECT_NEAR(length, 3.14159265f * 100.0f, 1.0f);
}

TEST(LottiePolystarTest, StarsAndPolygonsByTheirPointCounts) {
  struct Case {
    const char* item;
    size_t objects;
    size_t points;  // outline points; a closed outline repeats its first
    float firstRadius;
  };
  const Case cases[] = {
      {R"({"ty":"sr","sy":1,"pt":{"k":5},"p":{"k":[0,0]},"ir":{"k":10},"or":{"k":20}})", 1, 11, 20.0f},
      // Ten segments from the partial radius, the last back to it.
      {R"({"ty":"sr","sy":1,"pt":{"k":5.5},"p":{"k":[0,0]},"ir":{"k":10},"or":{"k":20}})", 1, 12, 15.0f},
      {R"({"ty":"sr","sy":2,"pt":{"k":4.7},"p":{"k":[0,0]},"or":{"k":20}})", 1, 5, 20.0f},
      {R"({"ty":"sr","sy":2,"pt":{"k":0},"p":{"k":[0,0]},"or":{"k":20}})", 1, 2, 20.0f},
      {R"({"ty":"sr","sy":3,"pt":{"k":5},"p":{"k":[0,0]},"ir":{"k":10},"or":{"k":20}})", 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    size_t count = 0;
    const std::vector<Vector2_f> outline = OutlineOf(c.item, &count);
    ASSERT_EQ(count, c.objects) << c.item;
    if (c.objects == 0) continue;
    EXPECT_EQ(outline.size(), c.points) << c.item;
    ASSERT_FALSE(outline.empty()) << c.item;
    EXPECT_NEAR(hypotf(outline[0].x, outline[0].y), c.firstRadius, 1e-3) << c.item;
  }
  // The five-point star starts at the top and alternates inner and outer.
  size_t count = 0;
  const std::vector<Vector2_f> star = OutlineOf(cases[0].item, &count);
  ASSERT_EQ(star.size(), 11u);
  EXPECT_NEAR(star[0].x, 0.0f, 1e-3);
  EXPECT_NEAR(star[0].y, -20.0f, 1e-3);
  for (size_t i = 1; i + 1 < star.size(); ++i) {
    EXPECT_NEAR(hypotf(star[i].x, star[i].y), i % 2 == 1 ? 10.0f : 20.0f, 1e-3) << i;
  }
  // A huge point count is held to the bound.
  const std::vector<Vector2_f> many =
      OutlineOf(R"({"ty":"sr","sy":2,"pt":{"k":1e9},"p":{"k":[0,0]},"or":{"k":20}})", &count);
  EXPECT_LE(many.size(), static_cast<size_t>(kPolystarMaxPoints) + 1);
}

TEST(LottieTrimTest, TrimsOfSeveralShapesApplyInTurnOnWhatTheOneBeforeLeft) {
  // Two "m" 1 trims of 0..50 over an ellipse (listed after it): a quarter
  // of it is left.
  const std::string trim = R"({"ty":"tm","m":1,"s":{"k":0},"e":{"k":50},"o":{"k":0}})";
  size_t count = 0;
  const std::vector<Vector2_f> quarter =
      OutlineOf(R"({"ty":"el","p":{"k":[0,0]},"s":{"k":[100,100]}},)" + trim + "," + trim, &count);
  ASSERT_EQ(count, 1u);
  float length = 0.0f;
  for (size_t i = 1; i < quarter.size(); ++i) {
    length += hypotf(quarter[i].x - quarter[i - 1].x, quarter[i].y - quarter[i - 1].y);
  }
  EXPECT_NEAR(length, 3.14159265f * 100.0f / 4.0f, 2.0f);
  // A trim of "m" 2 is not one of them.
  const std::vector<Vector2_f> whole = OutlineOf(
      R"({"ty":"el","p":{"k":[0,0]},"s":{"k":[100,100]}},{"ty":"tm","m":2,"s":{"k":0},"e":{"k":50},"o":{"k":0}})",
      &count);
  length = 0.0f;
  for (size_t i = 1; i < whole.size(); ++i) length += hypotf(whole[i].x - whole[i - 1].x, whole[i].y - whole[i - 1].y);
  EXPECT_NEAR(length, 3.14159265f * 100.0f, 2.0f);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
