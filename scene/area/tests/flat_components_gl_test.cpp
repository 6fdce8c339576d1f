// The flat scene components drawn by a real pipeline frame on a headless
// OpenGL ES 3 context: a polygon placemark filled in its style's colour, a
// band ribbon between its edges and a ground image over its box, each where
// its longitude and latitude put it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "qtk/codec/pixel_format.h"
#include "qtk/geo_converter.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"
#include "scene/area/map_ground_overlay_component.h"
#include "scene/area/map_polygon_component.h"

namespace veld {
namespace {

using canvas_test::Rgb;

constexpr int32_t kFlatSide = 100;
// The view: 0.001 degrees across, centred on (116.4005, 39.9005).
constexpr double kWest = 116.4, kNorth = 39.901, kSpan = 0.001;

double Lon(int px) { return kWest + kSpan * px / kFlatSide; }
double Lat(int py) { return kNorth - kSpan * py / kFlatSide; }

FlatViewState PixelView() {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  LonLatToPixel20(kWest, kNorth, x0, y0);
  LonLatToPixel20(kWest + kSpan, kNorth - kSpan, x1, y1);
  FlatViewState v;
  v.valid = true;
  v.zoom = 18;
  v.center[0] = x0;
  v.center[1] = y0;
  // World units relative to the view's corner onto the target; the world's
  // y may grow either way, so the scale carries its sign.
  float* m = v.viewProjection;
  m[0] = static_cast<float>(2.0 / (x1 - x0));
  m[5] = static_cast<float>(-2.0 / (y1 - y0));
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
  return v;
}

class FlatComponentsGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Open(kFlatSide, kFlatSide));
    const uint8_t pixels[4] = {250, 200, 0, 255};  // one amber texel
    texture_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(gl_.renderSystem()->CreateTexture());
    ASSERT_TRUE(texture_);
    vitrel::ImageData image;
    image.format = vitrel::kPixelFormatRGBA8;
    image.width = 1;
    image.height = 1;
    ASSERT_TRUE(image.data.SetData(const_cast<uint8_t*>(pixels), sizeof pixels, vitrel::kDataBlockBorrow));
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    ASSERT_TRUE(resource->Initialize(texture_.Get(), image, false, 1));
    resource->SetSamplerPreset(canvas_2d::kCanvasSamplerPlain);
    ASSERT_TRUE(gl_.framework()->GetResourceQueue()->Commit(resource.Get(), false));
  }
  void TearDown() override {
    texture_.Reset();
    gl_.Close();
  }

  canvas_test::GlFrame gl_;
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

TEST_F(FlatComponentsGlTest, APolygonABandAndAGroundImageDrawWhereTheirCoordinatesAre) {
  // The polygon: pixels 10..40 square, green from its style.
  auto area = vitrel::MakeSmart<AreaData>();
  MapDataPolygon polygon;
  polygon.outer = {{Lon(10), Lat(10), 0}, {Lon(40), Lat(10), 0}, {Lon(40), Lat(40), 0}, {Lon(10), Lat(40), 0}};
  area->polygons.push_back(polygon);
  MapPolygonComponent fill(area, [](vitrel::Framework*, uint64_t, int32_t, int32_t, FlatStyle* out) {
    out->color = static_cast<int32_t>(0xFF00C000u);
    return true;
  });
  // The band: between rows 60 and 70 from x 10 to 40, blue.
  auto band = vitrel::MakeSmart<LineSurfaceData>();
  band->firstLine = {{Lon(10), Lat(60), 0}, {Lon(40), Lat(60), 0}};
  band->secondLine = {{Lon(10), Lat(70), 0}, {Lon(25), Lat(70), 0}, {Lon(40), Lat(70), 0}};
  MapPolygonComponent ribbon(band, [](vitrel::Framework*, uint64_t, int32_t, int32_t, FlatStyle* out) {
    out->color = static_cast<int32_t>(0xFF0000E0u);
    return true;
  });
  ASSERT_TRUE(ribbon.UpdateStyleData(-1));
  // The ground image: pixels 60..90 x 20..50.
  auto ground = vitrel::MakeSmart<GroundOverlayData>();
  ground->imageName = "amber";
  ground->west = Lon(60);
  ground->east = Lon(90);
  ground->north = Lat(20);
  ground->south = Lat(50);
  MapGroundOverlayComponent image(ground, [this](vitrel::Framework*, const std::string& name) {
    return name == "amber" ? texture_ : vitrel::SmartPtr<vitrel::Texture>();
  });
  const FlatViewState view = PixelView();
  fill.setViewState(view);
  ribbon.setViewState(view);
  image.setViewState(view);
  const std::vector<uint8_t> frame = gl_.Frame([&](vitrel::LayoutParameter* layout) {
    fill.update(layout);
    ribbon.update(layout);
    image.update(layout);
  });
  EXPECT_EQ(gl_.queued(), 3u);
  const Rgb clear = canvas_test::GlFrame::ClearColor();
  struct Probe {
    const char* what;
    int x, y;
    Rgb want;
  };
  const Probe probes[] = {
      {"polygon", 25, 25, {0, 192, 0}},  {"beside the polygon", 50, 25, clear},   {"band", 25, 65, {0, 0, 224}},
      {"above the band", 25, 55, clear}, {"ground image", 75, 35, {250, 200, 0}}, {"below the image", 75, 55, clear},
  };
  bool all = true;
  for (const Probe& p : probes) {
    const bool near = gl_.Near(frame, p.x, p.y, p.want);
    all = all && near;
    EXPECT_TRUE(near) << p.what << " is " << gl_.Describe(frame, p.x, p.y);
  }
  if (!all) gl_.Save(frame, "flat_components_failed.png");
}

}  // namespace
}  // namespace veld
