// The 3D turn arrow laid out by the item and drawn by the arrow painter on
// headless Mesa (OpenGL ES 3), read back: the flat band and the solid arrow
// along points with heights both cover their path and end in a head wider
// than the body; each frame matches its reference image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/arrow/tests/arrow_draw_fixture.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/gles/tests/gles3_test_context.h"

namespace veld {
namespace arrow3d_gl_test {

using arrowdraw::Rgba;

constexpr int32_t kFillTexture = 1;
constexpr int32_t kBorderTexture = 2;
const float kClearNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};

class DrawPosture : public point_test::FlatPosture {
 public:
  float getPitchAngle() const override { return 0.0f; }
  float getPixelUnit() const override { return 1.0f; }
};

class DrawView : public point_test::PointTestView {
 public:
  IMapViewPosture* getPosture() const override { return const_cast<DrawPosture*>(&drawPosture); }
  DrawPosture drawPosture;
};

class Item3D : public MapArrow3DOverlayItem {
 public:
  Item3D(int32_t code, bool lock) : MapArrow3DOverlayItem(code, lock) {}
  bool viewDrawsIn3D(IMapView*) const override { return true; }
  int32_t mapModeValue(IMapView*) const override { return 0; }
};

// Hands every pass to the painter with the test's layout parameter and a
// white texture on the GPU.
class PainterSink : public IArrowPassSink {
 public:
  void drawPass(IMapView* view, vitrel::LayoutParameter*, const ArrowPartMesh& mesh, const ArrowPartStyle& style,
                const ArrowPassRecord& pass) override {
    ArrowPartStyle drawn = style;
    drawn.overlayTexture = texture;
    switch (pass.drawing) {
      case ArrowPassDrawing::kLine:
        ArrowPainter::LayoutNormalPart(view, layout, mesh, drawn);
        break;
      case ArrowPassDrawing::kShadow:
        ArrowPainter::LayoutNormalPart3D(view, layout, mesh, drawn);
        break;
      case ArrowPassDrawing::kPart:
        ArrowPainter::LayoutColorPart(view, layout, mesh, drawn);
        break;
      case ArrowPassDrawing::kOutline:
        ArrowPainter::LayoutVertexColorPart(view, layout, mesh, drawn);
        break;
      case ArrowPassDrawing::kTextured:
        ArrowPainter::LayoutTextureGradientPart(view, layout, mesh, drawn);
        break;
      case ArrowPassDrawing::kGlobeLine:
        ArrowPainter::LayoutGlobeNormalPart(view, layout, mesh, drawn);
        break;
    }
    ++passes;
  }
  vitrel::LayoutParameter* layout = nullptr;
  CMapOverlayTexture* texture = nullptr;
  int32_t passes = 0;
};

class Arrow3DItemGlTest : public arrowdraw::ArrowDrawFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        Start([](devkit::HeadlessEgl* egl, int32_t size, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs) {
          return vitrel::gl_test::OpenGles3RenderSystem(egl, size, rs);
        }));
    white_ = std::make_unique<CMapOverlayTexture>(rs_.Get());
    const std::vector<uint8_t> pixels(16, 255);
    OverlayTextureParam param = overlaytest::RgbaParam(1, pixels, 2, 2);
    ASSERT_TRUE(white_->setTextureParam(param, false));
    vitrel::SmartPtr<vitrel::Texture> render = white_->GetTexture();
    ASSERT_TRUE(render);
    const uint8_t texel[4] = {255, 255, 255, 255};
    Fill(render.Get(), texel);

    view_.drawPosture.width = arrowdraw::kDrawSize;
    view_.drawPosture.height = arrowdraw::kDrawSize;
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kFillTexture, 16, 16, 0));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kBorderTexture, 16, 16, 0));
    overlay_ = CreateOverlayByType(kMapOverlayTypeArrow, false);
    overlay_->setMapView(&view_);
    item_ = vitrel::MakeSmart<MapOverlayItemProxyOf<Item3D>>(0, false);
    overlay_->addItem(item_);
    sink_.layout = layout_.get();
    sink_.texture = white_.get();
    arrow()->setPassSink(&sink_);
    // Along +x through the centre, tail at -11 and head at +11 pixels.
    const double cx = view_.drawPosture.cx;
    const double cy = view_.drawPosture.cy;
    const Coord3D<double> points[] = {{cx - 11, cy, 2}, {cx, cy, 2}, {cx + 11, cy, 2}};
    arrow()->setPoints(points, 3, kOverlayCoordWorld20);
    arrow()->setPoints3D(points, 3, kOverlayCoordWorld20);
    PolylineTexturePair textures;
    textures.lineTextureId = kFillTexture;
    textures.borderTextureId = kBorderTexture;
    arrow()->Textures().setLineTextures(textures);
    arrow()->setWidths(6, 0);
    arrow()->setColors(static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFFFF0000u));
  }
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
    item_.Reset();
    overlay_.Reset();
    white_.reset();
    ArrowDrawFixture::TearDown();
  }
  Item3D* arrow() { return static_cast<Item3D*>(item_->getImpl()); }

  // Lit pixels of the column at x (GL rows) and their extent.
  static int LitRows(const vitrel::ReadPixelResult& image, int x) {
    int lit = 0;
    for (int y = 0; y < arrowdraw::kDrawSize; ++y) lit += At(image, x, y).a > 0 ? 1 : 0;
    return lit;
  }
  // The read-back rows top row first.
  static std::vector<uint8_t> TopDown(const vitrel::ReadPixelResult& image) {
    std::vector<uint8_t> out;
    for (int y = arrowdraw::kDrawSize - 1; y >= 0 && image.ok; --y) {
      const uint8_t* row = &image.pixels[static_cast<size_t>(y) * image.stride];
      out.insert(out.end(), row, row + arrowdraw::kDrawSize * 4);
    }
    return out;
  }
  static std::string Picture(const vitrel::ReadPixelResult& image) {
    std::string out;
    for (int y = arrowdraw::kDrawSize - 1; y >= 0; --y) {
      for (int x = 0; x < arrowdraw::kDrawSize; ++x) out += At(image, x, y).a > 0 ? '#' : '.';
      out += '\n';
    }
    return out;
  }

  std::unique_ptr<CMapOverlayTexture> white_;
  DrawView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_;
  PainterSink sink_;
};

TEST_F(Arrow3DItemGlTest, FlatAndSolidArrowsCoverTheirPathAndEndInAHead) {
  struct Case {
    const char* name;
    bool solid;
    int32_t status;
    const char* reference;
  } cases[] = {{"flat", false, kArrowMeshNormal3D, "arrow3d_flat"},
               {"solid", true, kArrowMeshSolid3D, "arrow3d_solid"}};
  for (const Case& c : cases) {
    arrow()->solidStyle().setSolidEnabled(c.solid);
    arrow()->setForceSolid(c.solid);
    sink_.passes = 0;
    arrow()->Layout(nullptr);
    ASSERT_EQ(arrow()->getRecalculateStatus(), c.status) << c.name;
    ASSERT_GT(sink_.passes, 0) << c.name;
    const vitrel::ReadPixelResult image = Frame(kClearNone);
    ASSERT_TRUE(image.ok);
    const std::string picture = Picture(image);
    const int mid = arrowdraw::kDrawSize / 2;
    // The body covers the centre line along the path; nothing far to its
    // sides.
    for (int x : {mid - 8, mid, mid + 8}) EXPECT_GT(At(image, x, mid).a, 0) << c.name << " x=" << x << "\n" << picture;
    for (int y : {1, arrowdraw::kDrawSize - 2}) EXPECT_EQ(At(image, mid, y).a, 0) << c.name << "\n" << picture;
    const int body = LitRows(image, mid - 6);
    int head = 0;
    for (int x = mid + 2; x <= mid + 12; ++x) head = std::max(head, LitRows(image, x));
    if (c.solid) {
      // The raised head near the last point is wider than the body and
      // narrows to its tip.
      EXPECT_GT(body, 0) << c.name << "\n" << picture;
      EXPECT_GT(head, body) << c.name << "\n" << picture;
      EXPECT_LT(LitRows(image, arrowdraw::kDrawSize - 1), head) << c.name << "\n" << picture;
    } else {
      // The flat band is the line width wide, and its head quad (shaped by
      // the head texture) runs on past the last point.
      EXPECT_EQ(body, 6) << c.name << "\n" << picture;
      EXPECT_EQ(head, 6) << c.name << "\n" << picture;
      EXPECT_GT(At(image, mid + 13, mid).a, 0) << c.name << "\n" << picture;
      EXPECT_EQ(LitRows(image, 1), 0) << c.name << "\n" << picture;
    }
    frame_test::ExpectMatchesReference(TopDown(image), arrowdraw::kDrawSize, arrowdraw::kDrawSize, c.reference);
  }
}

}  // namespace arrow3d_gl_test
}  // namespace veld
