/*
 * Pins down how a marker's render base behaves, through its public calls alone. The feature bits
 * given to the constructor and the place set with setFboDrawCount together decide if frame-buffer
 * calls count, while beginRender and endRender bracket a draw and keep the context's fboPass mark
 * in balance. Extensions add per-element values, which applyNodeExtensions writes into a control.
 * Each test builds its own base, so no state passes between tests.
 */
#include "map_modules/components/card_component/map_marker_render_base.h"

#include <gtest/gtest.h>

#include <memory>

#include "map_modules/components/card_content/map_card_control.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

TEST(MapMarkerRenderBaseTest, WithoutTheFrameBufferFeatureEveryFrameBufferCallIsIgnored) {
  MapMarkerRenderBase base(0);
  base.setFboDrawCount(kCardPlaceFbo, 0);
  base.countFboDraw();
  base.invalidateFbo();
  const float bounds[4] = {0.0f, 0.0f, 10.0f, 10.0f};
  base.beginRender(nullptr, nullptr, nullptr, nullptr, bounds);
  base.endRender(nullptr, nullptr, nullptr, nullptr);
  // needsDraw stays true even after countFboDraw, so a caller that skips finished cards still
  // draws this one each time.
  EXPECT_TRUE(base.needsDraw());
  EXPECT_FALSE(base.isFboComplete());
  EXPECT_FALSE(base.hasFbo());
  EXPECT_EQ(nullptr, base.getFboTexture());
  EXPECT_EQ(1, base.beginCount());
  EXPECT_EQ(1, base.endCount());
}

TEST(MapMarkerRenderBaseTest, ADrawCountOfZeroCompletesAfterOneDrawAndAResetDrawsAgain) {
  MapMarkerRenderBase base(kMarkerFeatureFbo);
  base.setFboDrawCount(kCardPlaceFbo, 0);
  ASSERT_TRUE(base.hasFbo());
  // A target of 0 taken literally would be met before the first draw, with nothing in the buffer
  // yet; it has to act as 1.
  EXPECT_FALSE(base.isFboComplete());
  base.countFboDraw();
  EXPECT_TRUE(base.isFboComplete());
  base.invalidateFbo();  // done count 1 of target 1: still complete
  EXPECT_TRUE(base.isFboComplete());
  base.resetExtensions();
  EXPECT_FALSE(base.isFboComplete());
  // After a move to a world place the base must report no frame buffer, though it was built with
  // the feature.
  base.setFboDrawCount(kCardPlaceWorld, 0);
  EXPECT_FALSE(base.hasFbo());
}

// Between the begin and the end of a frame-buffer card's render the
// context marks the pass (its elements then keep out of the frame's
// batches); the end gives back the mark the owner had set, and a card
// without a frame buffer leaves it alone.
TEST(MapMarkerRenderBaseTest, AFrameBufferRenderMarksThePassUntilItsEnd) {
  vitrel::Framework framework;
  vitrel::LayoutParameter layout(&framework);
  const float bounds[4] = {0.0f, 0.0f, 10.0f, 10.0f};
  struct Case {
    bool frameBuffer;
    bool ownerMark;
    bool during;
  };
  // The case with both flags set tells a restore from a plain clear: an endRender that just wrote
  // false would pass the first case and fail this one.
  for (const Case& c :
       {Case{true, false, true}, Case{true, true, true}, Case{false, false, false}, Case{false, true, true}}) {
    MapMarkerRenderBase base(kMarkerFeatureFbo);
    if (c.frameBuffer) base.setFboDrawCount(kCardPlaceFbo, 0);
    MapMarkerRenderCtx ctx;
    ctx.fboPass = c.ownerMark;
    base.beginRender(&framework, &layout, nullptr, &ctx, bounds);
    EXPECT_EQ(c.during, ctx.fboPass) << c.frameBuffer << c.ownerMark;
    base.endRender(&framework, &layout, nullptr, &ctx);
    EXPECT_EQ(c.ownerMark, ctx.fboPass) << c.frameBuffer << c.ownerMark;
  }
}

TEST(MapMarkerRenderBaseTest, ExtensionsGoOnlyIntoTheirOwnEmptySlots) {
  MapMarkerRenderBase base(0);
  EXPECT_FALSE(base.attachExtension(3, std::make_unique<MapMarkerParamExt>()));
  EXPECT_FALSE(base.attachExtension(0, std::make_unique<MapMarkerParamExt>()));
  EXPECT_EQ(0u, base.features());
  ASSERT_TRUE(base.attachExtension(kMarkerExtParams, std::make_unique<MapMarkerParamExt>()));
  EXPECT_EQ(kMarkerFeatureParams, base.features());
  EXPECT_FALSE(base.attachExtension(kMarkerExtParams, std::make_unique<MapMarkerParamExt>()));
  // Only the rotation slot is served.
  EXPECT_EQ(nullptr, base.getExtension(0));
  EXPECT_EQ(nullptr, base.getExtension(1));
  EXPECT_NE(nullptr, base.getExtension(kMarkerRotationSlot));
  // No rotation extension was attached; asking for its slot is enough to create it and set its
  // bit.
  EXPECT_EQ(kMarkerFeatureParams | kMarkerFeatureRotation, base.features());
}

TEST(MapMarkerRenderBaseTest, NodesTakeTheProjectionValuesAndTheirElementsRotation) {
  MapMarkerRenderBase base(0);
  ASSERT_TRUE(base.attachExtension(kMarkerExtParams, std::make_unique<MapMarkerParamExt>()));
  base.setElementRotation("needle", 90.0f);
  base.setElementRotation("flat", 0.0f);
  struct Case {
    const char* element;
    float density;
    float globeScale;
    float rotation;
  };
  // globeScale is expected as kMarkerParamB * 3 / density, so a density of 1.5 gives twice the
  // value. The rotation is reversed and put in radians: 90 degrees gives 360 - 90 = 270, about
  // 4.712, while 0 stays 0 and does not become a full turn.
  const Case cases[] = {
      {"needle", 3.0f, kMarkerParamB, static_cast<float>(270.0 * 0.017453292519943)},
      {"flat", 1.5f, kMarkerParamB * 2.0f, 0.0f},
      {"other", 3.0f, kMarkerParamB, 0.0f},
      // A density of 0 would give an infinite value.
      {"other", 0.0f, kMarkerParamB, 0.0f},
  };
  for (const Case& c : cases) {
    MapCardControl control;
    base.applyNodeExtensions(c.element, &control, nullptr, c.density);
    EXPECT_FLOAT_EQ(c.globeScale, control.globeScale) << c.element << " " << c.density;
    EXPECT_FLOAT_EQ(kMarkerParamA, control.globeRadius) << c.element;
    EXPECT_FLOAT_EQ(c.rotation, control.rotation) << c.element;
  }
  base.resetExtensions();
  MapCardControl control;
  // The reset also forgets the 90 degrees stored for this element.
  base.applyNodeExtensions("needle", &control, nullptr, 3.0f);
  EXPECT_EQ(0.0f, control.rotation);
}

}  // namespace
}  // namespace veld
