/*
 * Checks the factors a line draw computes and the conditions under which it queues nothing, all
 * without a render system. TwoPassSet prepares a LineRenderSet, and the width and colour functions
 * read it together with a LineDrawFrame that supplies the camera scale and transition weight. The
 * draw test then passes null pointers and a mesh without buffers.
 */
#include "scene/line_component/line_render_objects.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

// Builds a set with a main line and, when second_reference is above 0, a second pass. The caller
// owns the result.
std::unique_ptr<LineRenderSet> TwoPassSet(float width, float reference, float second_width, float second_reference) {
  auto owned = std::make_unique<LineRenderSet>();
  LineRenderSet& set = *owned;
  auto line = std::make_unique<LineDescription>();
  line->widthBlock.width = width;
  line->widthBlock.referenceWidth = reference;
  line->colour[0] = 1.0f;
  line->colour[3] = 1.0f;
  set.installLine(std::move(line));
  if (second_reference > 0.0f) {
    auto second = std::make_unique<LineSecondPass>();
    second->widthBlock.width = second_width;
    second->widthBlock.referenceWidth = second_reference;
    set.installSecondPass(std::move(second));
    set.setSecondWidth(second_width);
  }
  // installLine has already made this the current width, so setting it again makes the previous
  // width equal to it and leaves no transition running.
  set.setLineWidth(width);
  LineRenderParams params;
  set.installParams(params);
  return owned;
}

// The width factor scales the built reference width to the style width in
// world units of the frame, through the width transition; the second pass
// has none without a second pass and a zero reference width draws nothing.
TEST(LineRenderObjects, WidthFactorsFollowTheTransitionAndTheCamera) {
  LineDrawFrame frame;
  frame.cameraScale = 2.0f;
  frame.widthScale = 1.5f;
  std::unique_ptr<LineRenderSet> owned = TwoPassSet(8.0f, 10.0f, 12.0f, 10.0f);
  LineRenderSet& set = *owned;
  set.previousLineWidth = 4.0f;
  struct Case {
    float weight;
    int32_t pass;
    float expect;
  };
  const Case cases[] = {
      {1.0f, kLineWidthPassMain, 8.0f / 10.0f * 2.0f * 1.5f},
      {0.5f, kLineWidthPassMain, 6.0f / 10.0f * 2.0f * 1.5f},
      {0.0f, kLineWidthPassMain, 4.0f / 10.0f * 2.0f * 1.5f},
  };
  // Weight 0 gives the previous width and 1 the current one. Halfway between 4 and 8 is 6, and 6 /
  // 10 x 2 x 1.5 = 1.8.
  for (const Case& c : cases) {
    frame.transitionWeight = c.weight;
    EXPECT_FLOAT_EQ(LineWidthFactor(set, frame, c.pass), c.expect) << c.weight;
  }
  frame.transitionWeight = 1.0f;
  // Both ends of the second width's transition are now 12, so the factor is 12 / 10 x 3 = 3.6
  // whatever the weight.
  set.previousSecondWidth = 12.0f;
  EXPECT_FLOAT_EQ(LineWidthFactor(set, frame, kLineWidthPassSecond), 12.0f / 10.0f * 3.0f);

  std::unique_ptr<LineRenderSet> singleSet = TwoPassSet(8.0f, 10.0f, 0.0f, 0.0f);
  const LineRenderSet& single = *singleSet;
  EXPECT_EQ(LineWidthFactor(single, frame, kLineWidthPassSecond), 0.0f);
  EXPECT_EQ(LineColour(single, frame, kLineWidthPassSecond).a, 0.0f);
  std::unique_ptr<LineRenderSet> zeroSet = TwoPassSet(8.0f, 0.0f, 0.0f, 0.0f);
  const LineRenderSet& zero = *zeroSet;
  EXPECT_EQ(LineWidthFactor(zero, frame, kLineWidthPassMain), 0.0f) << "no division by a zero reference width";
}

TEST(LineRenderObjects, PrivateCamerasSnapToHalfZoomLevels) {
  // A whole zoom is not kept: 14.0 goes up to 14.5. 14.5 itself stays, and 14.51 already goes to
  // 15.0.
  const float cases[][2] = {{14.0f, 14.5f}, {14.2f, 14.5f}, {14.5f, 14.5f}, {14.51f, 15.0f}, {14.9f, 15.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(SnappedZoom(c[0]), c[1]) << c[0];
}

// Without a framework, a layout or a mesh with GPU buffers nothing is
// queued (and nothing is dereferenced).
TEST(LineRenderObjects, DrawsNeedAFrameworkLayoutAndUploadedMesh) {
  TwoPassLineRenderObject object;
  std::unique_ptr<LineRenderSet> owned = TwoPassSet(8.0f, 10.0f, 12.0f, 10.0f);
  LineRenderSet& set = *owned;
  LineMeshDataCache cache;
  LineDrawFrame frame;
  auto mesh = std::make_shared<OverlayMeshData>();
  EXPECT_FALSE(object.drawPass(nullptr, nullptr, set, cache, frame, mesh, kLinePassMain));
  EXPECT_FALSE(object.drawPass(nullptr, nullptr, set, cache, frame, nullptr, kLinePassSecond));
  object.drawFirst(nullptr, nullptr, set, cache, frame, mesh);
  // The object takes ownership of the modifier through the unique_ptr.
  object.addModifier(std::make_unique<DepthModifier>());
  EXPECT_EQ(object.modifierCount(), 1u);
}

}  // namespace
}  // namespace veld
