// The sky box drawn on OpenGL ES 3 and read back: each direction of the
// view sees its face of the cube, a camera that only moves sees the same
// sky and one that turns sees another; the sky lies on the far plane, so
// what was drawn before it keeps its pixels; faces the cube texture cannot
// take draw nothing until good faces come.
#include "OrvoCommon/gl_sky_box_overlay.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "devkit/egl/tests/reference_image.h"

namespace sky_box_test {
namespace {

using orvo_render_test::Rgba;

constexpr int kFrame = 64;
constexpr int kFaces = 6;
// The faces in the cube texture's order: +x, -x, +y, -y, +z, -z.
constexpr uint8_t kFaceColours[kFaces][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                             {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
constexpr int kPlusX = 0;
constexpr int kMinusZ = 5;
constexpr uint8_t kGround[3] = {90, 140, 60};

// A perspective of 90 degrees across a square frame, near 0.1, far 10.
constexpr float kNear = 0.1f;
constexpr float kFar = 10.0f;
constexpr float kDepthScale = (kFar + kNear) / (kNear - kFar);
constexpr float kDepthOffset = 2.0f * kFar * kNear / (kNear - kFar);
constexpr float kProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, kDepthScale, -1, 0, 0, kDepthOffset, 0};

// Faces large enough that the middle of each is its own colour (cube maps
// filter across the faces' edges).
constexpr int kFaceSide = 16;

std::vector<orvo_common::ImageRef> Faces(int count, int side = kFaceSide) {
  std::vector<orvo_common::ImageRef> faces;
  for (int i = 0; i < count; ++i) {
    const uint8_t* c = kFaceColours[i % kFaces];
    std::vector<uint8_t> pixels;
    for (int p = 0; p < side * side; ++p) pixels.insert(pixels.end(), {c[0], c[1], c[2], 255});
    faces.push_back(orvo_common::MakeSharedImage(side, side, std::move(pixels)));
  }
  return faces;
}

// A turn about y (yaw) then about x (pitch), in degrees, then a move.
std::vector<float> View(double yaw, double pitch, float moveX = 0, float moveY = 0, float moveZ = 0) {
  const double a = yaw * M_PI / 180.0;
  const double b = pitch * M_PI / 180.0;
  // Rx(b) * Ry(a), column-major.
  const float ca = static_cast<float>(cos(a)), sa = static_cast<float>(sin(a));
  const float cb = static_cast<float>(cos(b)), sb = static_cast<float>(sin(b));
  return {ca,    sa * sb,  -sa * cb, 0,  //
          0,     cb,       sb,       0,  //
          sa,    -ca * sb, ca * cb,  0,  //
          moveX, moveY,    moveZ,    1};
}

class SkyTarget : public orvo_render_test::FrameTarget {
 public:
  SkyTarget() : FrameTarget(kFrame) {
    glDepthMask(GL_TRUE);
    glClearDepthf(1.0f);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  ~SkyTarget() { glDisable(GL_DEPTH_TEST); }
  // What a terrain leaves behind in the bottom rows: its colour, and a
  // depth nearer than the far plane.
  void GroundBelow(int rows) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kFrame, rows);
    glClearDepthf(0.5f);
    glClearColor(kGround[0] / 255.0f, kGround[1] / 255.0f, kGround[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepthf(1.0f);
    glDisable(GL_SCISSOR_TEST);
  }
};

Rgba At(const std::vector<uint8_t>& image, int x, int y) {
  const uint8_t* p = &image[(static_cast<size_t>(y) * kFrame + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool Is(const Rgba& c, const uint8_t* rgb) {
  return abs(c.r - rgb[0]) <= 2 && abs(c.g - rgb[1]) <= 2 && abs(c.b - rgb[2]) <= 2;
}

class GLSkyBoxDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  }

  // The sky of `faces` under `view` (terrain stand-in in the bottom
  // `groundRows` rows first), top row first; `draws` how often it drew.
  std::vector<uint8_t> Sky(const std::vector<orvo_common::ImageRef>& faces, const std::vector<float>& view,
                           int groundRows = 0, int64_t* draws = nullptr) {
    GLRenderContext render;
    SkyTarget target;
    if (groundRows > 0) target.GroundBelow(groundRows);
    orvo_owner_test::FlatView flat(0.0, 0.0, kFrame);
    flat.view = view.data();
    flat.projection = flat.viewProjection = kProjection;
    orvo_owner_test::FlatViewOwner owner(flat);
    GLOverlayMapContext context(&owner, nullptr, nullptr);
    context.SetRenderContext(&render);
    context.UpdateMapState();
    GLSkyBoxOverlay sky;
    sky.SetMapContext(&context);
    sky.SetFaces(faces);
    sky.Draw();
    if (draws != nullptr) *draws = sky.Draws();
    std::vector<uint8_t> image = target.Image();
    sky.Release();
    return image;
  }
};

TEST_F(GLSkyBoxDrawTest, EachDirectionSeesItsFaceAndOnlyTurningTurnsTheSky) {
  const std::vector<orvo_common::ImageRef> faces = Faces(kFaces);
  const std::vector<uint8_t> ahead = Sky(faces, View(0, 0));
  EXPECT_TRUE(Is(At(ahead, kFrame / 2, kFrame / 2), kFaceColours[kMinusZ]));
  // A quarter turn to the right looks along +x.
  const std::vector<uint8_t> right = Sky(faces, View(90, 0));
  EXPECT_TRUE(Is(At(right, kFrame / 2, kFrame / 2), kFaceColours[kPlusX]));
  // Moving the camera, however far, leaves the sky as it was.
  EXPECT_EQ(ahead, Sky(faces, View(0, 0, 5000.0f, -300.0f, 2e6f)));
  const std::vector<float> pitched = View(30, 60);
  EXPECT_EQ(Sky(faces, pitched), Sky(faces, View(30, 60, -7.0f, 1e5f, 40.0f)));
  EXPECT_NE(ahead, right);
}

TEST_F(GLSkyBoxDrawTest, WhatWasDrawnBeforeKeepsItsPixelsAndTheSkyFillsTheRest) {
  // Pitched 60 degrees with the ground over the lower half of the frame.
  int64_t draws = 0;
  const std::vector<uint8_t> image = Sky(Faces(kFaces), View(0, 60), kFrame / 2, &draws);
  EXPECT_EQ(1, draws);

  int sky = 0;
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      const Rgba c = At(image, x, y);
      if (y >= kFrame / 2) {
        ASSERT_TRUE(Is(c, kGround)) << x << "," << y;
        continue;
      }
      // The faces' colours, and their blends near the cube's edges: never
      // the frame's clear black.
      const bool skyColour = c.r + c.g + c.b >= 255 && c.a == 255;
      EXPECT_TRUE(skyColour) << x << "," << y << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b);
      sky += skyColour ? 1 : 0;
    }
  }
  EXPECT_EQ(kFrame * kFrame / 2, sky);
  bool matches = false;
  const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
      image, kFrame, kFrame, std::string(ORVO_COMMON_TEST_DATA_DIR) + "/sky_box_pitch_60.png", 8, 0.01,
      std::string(ORVO_COMMON_TEST_OUTPUT_DIR) + "/diff_sky_box_pitch_60.png", &matches);
  EXPECT_TRUE(matches) << result.differing << " pixels differ; diff in " << result.diff_path;
}

TEST_F(GLSkyBoxDrawTest, FacesTheCubeCannotTakeDrawNothing) {
  std::vector<uint8_t> black(static_cast<size_t>(kFrame) * kFrame * 4, 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  std::vector<orvo_common::ImageRef> short_face = Faces(kFaces);
  short_face[3]->length = 4;  // fewer bytes than its pixels
  std::vector<orvo_common::ImageRef> mixed = Faces(kFaces);
  mixed[2] = Faces(1, kFaceSide / 2)[0];
  std::vector<orvo_common::ImageRef> oblong = Faces(kFaces);
  oblong[4] =
      orvo_common::MakeSharedImage(kFaceSide, kFaceSide / 2, std::vector<uint8_t>(kFaceSide * kFaceSide / 2 * 4, 255));
  const struct {
    const char* what;
    std::vector<orvo_common::ImageRef> faces;
  } cases[] = {{"none", {}},
               {"five", Faces(5)},
               {"a face short of its size", short_face},
               {"faces of two sizes", mixed},
               {"a face that is not square", oblong}};
  for (const auto& c : cases) {
    int64_t draws = -1;
    EXPECT_EQ(black, Sky(c.faces, View(0, 0), 0, &draws)) << c.what;
    EXPECT_EQ(0, draws) << c.what;
  }
}

TEST(GLSkyBoxOverlayTest, NewFacesMakeANewCubeAndTheViewLosesItsMove) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLRenderContext render;
  SkyTarget target;
  const std::vector<float> view = View(0, 0, 3, 4, 5);
  orvo_owner_test::FlatView flat(0.0, 0.0, kFrame);
  flat.view = view.data();
  flat.projection = flat.viewProjection = kProjection;
  orvo_owner_test::FlatViewOwner owner(flat);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  context.UpdateMapState();
  GLSkyBoxOverlay sky;
  sky.Draw();  // no map context: nothing
  EXPECT_EQ(0, sky.Draws());
  sky.SetMapContext(&context);
  sky.Draw();  // no faces yet
  EXPECT_FALSE(sky.Loaded());
  sky.SetFaces(Faces(kFaces));
  sky.Draw();
  EXPECT_TRUE(sky.Loaded());
  EXPECT_EQ(1, sky.Draws());
  sky.SetFaces(Faces(5));  // the next draw tries these and draws nothing
  EXPECT_FALSE(sky.Loaded());
  sky.Draw();
  EXPECT_EQ(1, sky.Draws());
  sky.Release();

  float rotation[16];
  GLSkyBoxOverlay::RotationOnly(view.data(), rotation);
  const std::vector<float> turned = View(0, 0);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(turned[static_cast<size_t>(i)], rotation[i]) << i;
}

}  // namespace
}  // namespace sky_box_test
