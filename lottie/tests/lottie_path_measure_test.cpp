// The path measure over path buffers and the trim of a draw object's
// outline by length.
#include "lottie/layers/lottie_path_measure.h"

#include <gtest/gtest.h>
#include <math.h>

#include "lottie/lottie_position.h"
#include "lottie/lottie_render_obj.h"
#include "lottie/tests/lottie_layer_support.h"

namespace orvo {
namespace lottie {
namespace {

TEST(LottiePathMeasureTest, SegmentsFollowTheCommandsAndPositionsWalkThem) {
  PathBuffer path;
  path.moveTo(0, 0);
  path.cubicTo(0, 0, 100, 0, 100, 0);  // a straight cubic of length 100
  path.lineTo(100, 50);
  PathMeasure measure;
  measure.setPath(path);
  ASSERT_EQ(measure.segments().size(), 2u);
  EXPECT_EQ(measure.segments()[0].kind, PathMeasure::kSegmentCubic);
  EXPECT_EQ(measure.segments()[1].kind, PathMeasure::kSegmentLine);
  EXPECT_FLOAT_EQ(measure.segments()[1].points[0].x, 100.0f);
  EXPECT_NEAR(measure.getLength(), 150.0f, 0.01f);
  Vector2_f pos;
  ASSERT_TRUE(measure.getPosTan(125.0f, &pos, nullptr));
  EXPECT_NEAR(pos.x, 100.0f, 1e-3);
  EXPECT_NEAR(pos.y, 25.0f, 1e-3);
  // Beyond the end: logged, and the first segment is taken at
  // t = distance / its length.
  LottieLogCapture log;
  PathBuffer line;
  line.moveTo(0, 0);
  line.lineTo(10, 0);
  measure.setPath(line);
  ASSERT_TRUE(measure.getPosTan(15.0f, &pos, nullptr));
  EXPECT_EQ(log.count("segment not found"), 1);
  EXPECT_NEAR(pos.x, 15.0f, 1e-4);
  measure.setPath(PathBuffer());
  EXPECT_FALSE(measure.getPosTan(1.0f, &pos, nullptr));
  EXPECT_EQ(log.count("_pathSegments size = 0"), 1);
}

// The outline of a trimmed line of length 100 along x.
std::vector<Vector2_f> TrimmedLine(float start, float end, float offset) {
  vitrel::CanvasPath path;
  auto obj = vitrel::MakeSmart<RenderObj>(&path);
  obj->moveTo(0, 0);
  obj->lineTo(100, 0);
  obj->rebuildOutline();
  TrimRenderObj(obj.Get(), start, end, offset);
  obj->rebuildOutline();
  return obj->outline();
}

TEST(LottieTrimRenderObjTest, TrimsKeepTheirShareOfTheLengthAndWrapPastTheEnd) {
  struct Case {
    const char* what;
    float start, end, offset;
    std::vector<float> xs;
  };
  const Case cases[] = {
      {"first half", 0.0f, 0.5f, 0.0f, {0, 50}},
      {"whole", 0.0f, 1.0f, 0.0f, {0, 100}},
      {"start 1 end 0 leaves it", 1.0f, 0.0f, 0.0f, {0, 100}},
      {"from three quarters past the end", 0.75f, 1.25f, 0.0f, {75, 100, 0, 25}},
      {"moved by a quarter turn", 0.0f, 0.5f, 0.25f, {25, 75}},
      {"nothing between equal ends", 0.3f, 0.3f, 0.0f, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Vector2_f> outline = TrimmedLine(c.start, c.end, c.offset);
    ASSERT_EQ(outline.size(), c.xs.size()) << c.what;
    for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(outline[i].x, c.xs[i], 1e-3) << c.what << " #" << i;
  }
}

TEST(LottiePathMeasureTest, LayerPositionsMoveAlongTheirKeyframesCurve) {
  // From (0, 0) to (100, 0) bowing down through control points (0, 50) and
  // (100, 50) over frames 0..58: half way along, the layer stands at the
  // curve's middle (50, 37.5), not on the straight line.
  auto player = PlayerOf(DocumentOf(
      R"([{"ty":1,"ind":1,"sc":"#00ff00","sw":4,"sh":4,"op":60,"ks":{"p":{"a":1,"k":[{"t":0,"s":[0,0],"e":[100,0],"to":[0,50],"ti":[0,50],)"
      R"("i":{"x":1,"y":1},"o":{"x":0,"y":0}},{"t":58}]}}}])"));
  ASSERT_NE(player, nullptr);
  RecordFrame(player.get(), 29);
  Matrix m;
  ASSERT_TRUE(player->rootComposition()->children().at(0)->cachedFrame(29, nullptr, &m));
  EXPECT_NEAR(m.tx, 50.0f, 0.5f);
  EXPECT_NEAR(m.ty, 37.5f, 0.5f);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
