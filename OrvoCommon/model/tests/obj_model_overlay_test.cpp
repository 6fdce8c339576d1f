// OBJ models: the text read into triangle vertices, and the overlay's
// texture, scale and draw on OpenGL ES 3.
#include "OrvoCommon/model/obj_model_overlay.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "app/geo_conversions.h"
#include "platform/log.h"

namespace obj_model_overlay_test {

constexpr char kSquare[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

std::vector<float> Positions(const ObjMesh& mesh) {
  std::vector<float> out;
  for (const ObjVertex& v : mesh.vertices()) out.insert(out.end(), v.position, v.position + 3);
  return out;
}

TEST(ObjMeshTest, FacesBecomeTriangleVertices) {
  struct Case {
    const char* faces;
    std::vector<float> xs;  // x of each vertex
  } cases[] = {
      {"f 1 2 3\n", {0, 1, 1}},
      {"f 1 2 3 4\n", {0, 1, 1, 0, 1, 0}},  // corners 1, 2, 3, 1, 3, 4
      {"f -4 -3 -2\n", {0, 1, 1}},          // counted back from the last position
      {"f 1 2\nf 1 2 3 4 1\n", {}},         // two corners, five corners
      {"f 0 1 2\n", {}},                    // no position 0
      {"f 1 2 9\n", {}},                    // beyond the positions: the face is skipped
      {"f 1 2 3\r\nf 2 3 4\r\n", {0, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    ObjMesh mesh;
    mesh.Parse(std::string(kSquare) + c.faces);
    std::vector<float> xs;
    for (const ObjVertex& v : mesh.vertices()) xs.push_back(v.position[0]);
    EXPECT_EQ(xs, c.xs) << c.faces;
  }
}

TEST(ObjMeshTest, TextureCoordinatesFlipAndCornersNameTheirParts) {
  ObjMesh mesh;
  mesh.Parse(std::string(kSquare) +
             "vt 0.25 0.75\nvt 0.5 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
             "f 1/1 2/2 3/3\nf 1//1 2//2 3//3\nf 1/3/3 2/2/2 3/1/1\n");
  ASSERT_EQ(mesh.vertices().size(), 9u);
  const ObjVertex& first = mesh.vertices()[0];
  EXPECT_FLOAT_EQ(first.texCoord[0], 0.25f);
  EXPECT_FLOAT_EQ(first.texCoord[1], 0.25f);
  EXPECT_EQ(first.normal[2], 0.0f);  // no normal named
  const ObjVertex& second = mesh.vertices()[4];
  EXPECT_EQ(second.texCoord[0], 0.0f);  // no texture coordinate named
  EXPECT_EQ(second.normal[1], 1.0f);
  EXPECT_EQ(mesh.vertices()[6].normal[0], 1.0f);
}

TEST(ObjMeshTest, LinesThatDefineNothingArePrintedAndFacelessTextsPairTheirLists) {
  platform::LogCapture log;
  ObjMesh mesh;
  mesh.Parse("v 1 2\nvt\nvn 1\nv 0 0 0\nv 4 0 0\nv 0 2 0\nvt 0 0\nvt 1 0\nvt 0 1\n# comment\ng group\n");
  EXPECT_TRUE(log.Contains(kGLStdoutLogTag, "Parsing vertex line error: v 1 2"));
  EXPECT_TRUE(log.Contains(kGLStdoutLogTag, "Parsing texture coordinate line error: vt"));
  EXPECT_TRUE(log.Contains(kGLStdoutLogTag, "Parsing vertex normal line error: vn 1"));
  // Three positions and three texture coordinates without faces: one
  // triangle.
  EXPECT_EQ(Positions(mesh), (std::vector<float>{0, 0, 0, 4, 0, 0, 0, 2, 0}));
  EXPECT_FLOAT_EQ(mesh.Extent(), 4.0f);
  // Blanks between the numbers do not shift them.
  ObjMesh spaced;
  spaced.Parse("v  1 2 3\nvt 0 0\n");
  EXPECT_EQ(spaced.positions(), (std::vector<float>{1, 2, 3}));
  ObjMesh unequal;
  unequal.Parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n");
  EXPECT_TRUE(unequal.vertices().empty());
}

// The overlay over a flat view: 8 x 8 pixels, one world unit a pixel.
class ObjModelOverlayTest : public ::testing::Test {
 protected:
  ObjModelOverlayTest() : owner_(View()), context_(&owner_, nullptr, nullptr) {}
  static orvo_owner_test::FlatView View() {
    orvo_owner_test::FlatView view(kCentre[0], kCentre[1], orvo_render_test::kSurfaceSize, 1.0);
    view.view = orvo_render_test::kIdentity;
    view.projection = kProjection;
    return view;
  }
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    render_ = std::make_unique<GLRenderContext>();
    context_.SetRenderContext(render_.get());
    context_.UpdateMapState();
    options_.SetPosition(0.0, 0.0, kCentre[0], kCentre[1]);
    overlay_.SetOptions(&options_);
    overlay_.SetMapContext(&context_);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    overlay_.Release();
    render_.reset();
  }
  void Text(const std::string& text) { options_.SetModelData(std::make_shared<const std::string>(text)); }

  static constexpr double kCentre[2] = {134217728.0, 134217728.0};
  // Offsets -4..4 from the centre across the surface, y down the screen.
  static constexpr float kProjection[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1};
  orvo_owner_test::FlatViewOwner owner_;
  GLOverlayMapContext context_;
  std::unique_ptr<GLRenderContext> render_;
  GL3DModelOptions options_;
  GLObjModelOverlay overlay_;
};

TEST_F(ObjModelOverlayTest, WithoutATextureItSaysSoAndReadsNoText) {
  platform::LogCapture log;
  Text(std::string(kSquare) + "f 1 2 3\n");
  overlay_.Draw();
  EXPECT_TRUE(log.Contains(kGLStdoutLogTag, kObjMsgTextureFailed));
  EXPECT_EQ(overlay_.mesh(), nullptr);
}

TEST_F(ObjModelOverlayTest, TheLargerHorizontalExtentSpansTheFixedLength) {
  options_.SetTexture(orvo_render_test::WhiteImage(9101));
  // 40 units across x, 10 along y, 20 m long: scaled by 0.5 x u.
  Text("v 0 0 0\nv 40 0 0\nv 40 10 0\nf 1 2 3\n");
  options_.SetFixedLength(20.0);
  overlay_.Draw();
  const double u = orvo_app::P20PerMetre(0.0);
  EXPECT_NEAR(overlay_.Transform()[0], 0.5 * u, 1e-4 * u);
  // A fixed display size in pixels, one world unit each; -1 and -1 take
  // the fixed length as the size.
  struct Case {
    double x, y, scale;
  } cases[] = {{8.0, 4.0, 8.0 / 40}, {-1.0, -1.0, 20.0 / 40}, {NAN, 2.0, 2.0 / 40}};
  overlay_.SetFixedDisplaySizeEnabled(true);
  for (const Case& c : cases) {
    overlay_.SetFixedDisplaySize(c.x, c.y);
    overlay_.Draw();
    EXPECT_NEAR(overlay_.Transform()[0], c.scale, 1e-5) << c.x << " " << c.y;
  }
}

TEST_F(ObjModelOverlayTest, TheTexturedModelDrawsAndNewTextIsReadAgain) {
  options_.SetTexture(orvo_render_test::WhiteImage(9102));
  options_.SetFixedLength(0.0);
  overlay_.SetFixedDisplaySizeEnabled(true);
  overlay_.SetFixedDisplaySize(4.0, 4.0);
  // A zero-extent model is not drawn.
  Text("v 1 1 0\nv 1 1 0\nv 1 1 0\nf 1 2 3\n");
  overlay_.Draw();
  EXPECT_EQ(overlay_.Draws(), 0);
  // A square of 4 pixels from the centre south-east, wound so that it faces
  // away (front faces are culled).
  Text(std::string(kSquare) + "f 1 2 3\nf 1 3 4\n");
  overlay_.Draw();
  EXPECT_EQ(overlay_.Draws(), 1);
  ASSERT_NE(overlay_.mesh(), nullptr);
  EXPECT_EQ(overlay_.mesh()->vertices().size(), 6u);
  // Rows are bottom first: the south-east quarter is x 4..7, y 0..3.
  const orvo_render_test::Rgba inside = orvo_render_test::PixelAt(5, 2);
  const orvo_render_test::Rgba outside = orvo_render_test::PixelAt(2, 5);
  const bool insideLit = inside.r > 200 && inside.g > 200;
  const bool outsideDark = outside.r < 10;
  EXPECT_TRUE(insideLit) << int(inside.r);
  EXPECT_TRUE(outsideDark) << int(outside.r);
}

}  // namespace obj_model_overlay_test
