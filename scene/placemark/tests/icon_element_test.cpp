/*
 * Checks the zoom scale lookup, the placing of an icon's quad by anchor and rotation mode, and
 * what a draw call writes to its sink. Placing is tested through the static placeQuad, so no
 * texture or sink is needed there; the draw test adds both and reads the recorded quads.
 */
#include "scene/placemark/icon_element.h"

#include <gtest/gtest.h>

#include "scene/placemark/tests/placemark_test_support.h"

namespace veld {
namespace {

using placemark_test::CountingSink;
using placemark_test::FakeTexture;

IconRenderRequest Request(int32_t anchorMode, int32_t rotationMode) {
  IconRenderRequest r;
  // The pivot lies on the anchor point, so a turn about it leaves a centred icon's centre where it
  // is. Tests of the offset rely on this.
  r.anchorPoint[0] = r.pivot[0] = 100.0;
  r.anchorPoint[1] = r.pivot[1] = 50.0;
  r.width = 20.0f;
  r.height = 10.0f;
  r.anchorMode = anchorMode;
  r.rotationMode = rotationMode;
  return r;
}

void Place(const IconRenderRequest& r, vitrel::Vector3f c[4], float uv[4][2]) { IconElement::placeQuad(r, c, uv); }

TEST(IconElementTest, ZoomScaleTakesTheFirstEntryThatHoldsTheZoom) {
  IconElement icon;
  EXPECT_DOUBLE_EQ(1.0, icon.zoomScale(9));
  // The ranges overlap from 8 to 10 on purpose: at zoom 9 both entries fit and the first one's 2.0
  // is taken. Zooms 13 and 2 lie in neither, which gives 1.
  const smartmap::ZoomValue table[] = {{3, 10, 2.0}, {8, 12, 3.0}};
  icon.setZoomScales(table, table + 2);
  EXPECT_DOUBLE_EQ(2.0, icon.zoomScale(9));
  EXPECT_DOUBLE_EQ(3.0, icon.zoomScale(11));
  EXPECT_DOUBLE_EQ(1.0, icon.zoomScale(13));
  EXPECT_DOUBLE_EQ(1.0, icon.zoomScale(2));
}

TEST(IconElementTest, AnchorModesPlaceTheQuadAroundItsPoint) {
  struct Case {
    int32_t mode;
    float x0, x1, y0, y1, uLeft, uRight;
  };
  // W = 20, H = 10, the point at (100, 50).
  const Case cases[] = {
      {0, -10, 10, -5, 5, 0.0f, 1.0f},  {1, 0, 20, 0, 10, 0.0f, 0.99f},  {2, -10, 10, 0, 10, 0.0f, 1.0f},
      {3, -20, 0, 0, 10, 0.01f, 1.0f},  {4, -20, 0, -5, 5, 0.0f, 1.0f},  {5, -20, 0, -10, 0, 0.01f, 1.0f},
      {6, -10, 10, -10, 0, 0.0f, 1.0f}, {7, 0, 20, -10, 0, 0.0f, 0.99f}, {8, 0, 20, -5, 5, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    vitrel::Vector3f corners[4];
    float uv[4][2];
    Place(Request(c.mode, kIconRotationNone), corners, uv);
    // Corners 0 and 2 lie diagonally opposite, so they fix the whole rectangle.
    EXPECT_FLOAT_EQ(100 + c.x0, corners[0].x);
    EXPECT_FLOAT_EQ(50 + c.y0, corners[0].y);
    EXPECT_FLOAT_EQ(100 + c.x1, corners[2].x);
    EXPECT_FLOAT_EQ(50 + c.y1, corners[2].y);
    EXPECT_FLOAT_EQ(c.uLeft, uv[0][0]);
    EXPECT_FLOAT_EQ(c.uRight, uv[1][0]);
  }
}

TEST(IconElementTest, ACustomCentreAnchorPlacesLikeTheCentreMode) {
  IconRenderRequest custom = Request(kIconAnchorCustom, kIconRotationBillboard);
  // Angles other than zero make the comparison cover the turned quad too, not just the flat one.
  custom.mapAngle = 30.0f;
  custom.pitch = 20.0f;
  IconRenderRequest centre = custom;
  centre.anchorMode = kIconAnchorCentre;
  vitrel::Vector3f a[4], b[4];
  float uva[4][2], uvb[4][2];
  Place(custom, a, uva);
  Place(centre, b, uvb);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(b[i].x, a[i].x, 1e-4);
    EXPECT_NEAR(b[i].y, a[i].y, 1e-4);
    EXPECT_NEAR(b[i].z, a[i].z, 1e-4);
  }
}

TEST(IconElementTest, UnturnedModesLeaveTheQuadAtItsPoint) {
  vitrel::Vector3f plain[4];
  float uv[4][2];
  Place(Request(kIconAnchorCentre, kIconRotationNone), plain, uv);
  // Mode 1 and modes above 4 ignore every angle; mode 3 with no rotation,
  // no pitch and the pivot on the point turns nothing.
  for (int32_t mode : {1, 5, 7}) {
    IconRenderRequest r = Request(kIconAnchorCentre, mode);
    r.mapAngle = 45.0f;
    r.pitch = 30.0f;
    r.rotation = 60.0f;
    vitrel::Vector3f c[4];
    Place(r, c, uv);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(plain[i].x, c[i].x) << mode;
      EXPECT_FLOAT_EQ(plain[i].y, c[i].y) << mode;
    }
  }
  // The map angle is set, but the icon's own rotation and pitch stay zero.
  IconRenderRequest rotated = Request(kIconAnchorCentre, kIconRotationRotated);
  rotated.mapAngle = 45.0f;
  vitrel::Vector3f c[4];
  Place(rotated, c, uv);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(plain[i].x, c[i].x, 1e-4);
    EXPECT_NEAR(plain[i].y, c[i].y, 1e-4);
  }
}

TEST(IconElementTest, TheBillboardOffsetTurnsWithTheMap) {
  IconRenderRequest r = Request(kIconAnchorCentre, kIconRotationBillboard);
  r.offset[0] = 10.0;
  vitrel::Vector3f c[4];
  float uv[4][2];
  Place(r, c, uv);
  // Unturned: the quad's centre moves by the offset.
  EXPECT_NEAR(110.0, (c[0].x + c[2].x) / 2, 1e-4);
  EXPECT_NEAR(50.0, (c[0].y + c[2].y) / 2, 1e-4);
  r.mapAngle = 90.0f;
  Place(r, c, uv);
  // A quarter turn of the map turns the offset (10, 0) to (0, 10).
  EXPECT_NEAR(100.0, (c[0].x + c[2].x) / 2, 1e-3);
  EXPECT_NEAR(60.0, (c[0].y + c[2].y) / 2, 1e-3);
}

TEST(IconElementTest, DrawNeedsATextureAndWritesAStripWithItsColourAndBlend) {
  CountingSink sink;
  IconRenderRequest r = Request(kIconAnchorCentre, kIconRotationNone);
  IconElement::draw(&sink, r);
  EXPECT_TRUE(sink.quads.empty());
  r.texture = std::make_shared<FakeTexture>(true, 4, 4);
  // Now the texture is there and the sink is missing; the call must return without drawing.
  IconElement::draw(nullptr, r);
  EXPECT_TRUE(sink.quads.empty());

  // The top byte is the alpha, 0x80 = 128, and red is full. Combined with the request's alpha this
  // gives 0.5 × 128 / 255, about 0.25.
  r.color = 0x80FF0000u;
  r.alpha = 0.5f;
  r.flipV = true;
  r.window[1] = 0.25f;
  r.window[3] = 0.75f;
  IconElement::draw(&sink, r);
  ASSERT_EQ(1u, sink.quads.size());
  const IconQuad& q = sink.quads[0];
  // Strip order p0, p1, p3, p2.
  EXPECT_FLOAT_EQ(90.0f, q.positions[0][0]);
  EXPECT_FLOAT_EQ(110.0f, q.positions[1][0]);
  EXPECT_FLOAT_EQ(90.0f, q.positions[2][0]);
  EXPECT_FLOAT_EQ(55.0f, q.positions[2][1]);
  EXPECT_FLOAT_EQ(110.0f, q.positions[3][0]);
  // The vertical flip swaps the window's two v values, 0.25 and 0.75.
  EXPECT_FLOAT_EQ(0.75f, q.window[1]);
  EXPECT_FLOAT_EQ(0.25f, q.window[3]);
  EXPECT_NEAR(0.5f * 128.0f / 255.0f, q.color[3], 1e-3);
  EXPECT_NEAR(1.0f, q.color[0], 1e-3);
  EXPECT_EQ(IconQuad::kBlendAlpha, q.blendMode);
  EXPECT_EQ(IconQuad::kOrderKey, q.orderKey);

  r.premultiply = true;
  IconElement::draw(&sink, r);
  ASSERT_EQ(2u, sink.quads.size());
  EXPECT_EQ(IconQuad::kBlendPremultiplied, sink.quads[1].blendMode);
  // Red is full, so once multiplied by the alpha it equals the alpha.
  EXPECT_NEAR(sink.quads[1].color[3], sink.quads[1].color[0], 1e-3);
}

}  // namespace
}  // namespace veld
