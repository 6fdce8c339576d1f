// The traffic bar and the scale line drawn through the widget overlay's
// canvas by a real pipeline frame on a headless OpenGL ES 3 context: their
// fills, outline, pictures and strokes read back where their geometry puts
// them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/resource_request.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_widget_overlay.h"
#include "overlay/core/map_widget_scaleline_overlay_item.h"
#include "overlay/core/map_widget_tmcbar_overlay_item.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace widget_gl {
namespace {

using canvas_test::Rgb;

// Renders widgets into a real frame and compares single pixels with colours worked out from the
// widgets' geometry. A fixture opens the GL context, creates the widget overlay and gives it a
// view, a canvas factory and a picture loader; a test then adds a widget, draws with Frame and
// hands the pixels to Check. The fixture's loader looks pictures up when the overlay asks for
// them, so a test can register them up to the frame that needs them. A derived fixture sets up the
// scale line, and one test swaps the loader for one backed by a host resource loader.
constexpr int32_t kWidth = 1088;
constexpr int32_t kHeight = 512;
constexpr double kEquatorRow = 134217728.0;  // 2^27: the equator in level-20 world units

// The viewport matches the GL surface the fixture opens, so a widget position such as (1000, 200)
// is also the pixel to probe.
class GlWidgetPosture : public point_test::FlatPosture {
 public:
  GlWidgetPosture() {
    width = kWidth;
    height = kHeight;
  }
  void getViewport(int32_t& left, int32_t& top, int32_t& w, int32_t& h) const override {
    left = 0;
    top = 0;
    w = kWidth;
    h = kHeight;
  }
  float getMapZoomScale() const override { return 1.0f; }
  float getScreenLogicalScale() const override { return 3.0f; }
};

// Holds the posture by value, so a test can change zoom or position directly between two frames.
// The framework stays null until the fixture sets it from the opened GL frame.
class GlWidgetView : public overlay_test::CountingMapView {
 public:
  GlWidgetView() : CountingMapView(3) {}
  // The interface returns a mutable pointer from a const method, hence the cast. The member itself
  // is not const, so writing through the pointer is allowed.
  IMapViewPosture* getPosture() const override { return const_cast<GlWidgetPosture*>(&posture); }
  vitrel::Framework* GetMapEnv() const override { return framework; }
  MapModeState getMapModeTimeState(bool) override { return MapModeState(); }  // day
  GlWidgetPosture posture;
  vitrel::Framework* framework = nullptr;
};

// Pictures by URI: each a grid of cells of one colour.
struct Picture {
  // The cell size has to divide the picture size: MakeImage finds the number of columns by integer
  // division and expects one colour for each cell.
  uint16_t width, height, cellWidth, cellHeight;
  std::vector<Rgb> cells;  // row by row
};

vitrel::SmartPtr<WidgetImage> MakeImage(const Picture& p) {
  auto image = vitrel::MakeSmart<WidgetImage>();
  image->valid = true;
  image->width = p.width;
  image->height = p.height;
  image->pixels.resize(static_cast<size_t>(p.width) * p.height * 4);
  const int columns = p.width / p.cellWidth;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // For a 50 x 20 picture with 10 x 10 cells there are 5 columns, so pixel (24, 13) takes cell
      // 1 * 5 + 2 = 7.
      const Rgb& c = p.cells[static_cast<size_t>((y / p.cellHeight) * columns + x / p.cellWidth)];
      uint8_t* px = &image->pixels[(static_cast<size_t>(y) * p.width + x) * 4];
      px[0] = static_cast<uint8_t>(c.r);
      px[1] = static_cast<uint8_t>(c.g);
      px[2] = static_cast<uint8_t>(c.b);
      px[3] = 255;
    }
  }
  return image;
}

WidgetTexParam Pic(const std::string& uri) {
  WidgetTexParam p;
  p.uri = uri;
  // The overlay refuses a picture whose context is 0, so a value is needed here.
  p.jsCtx = 5;
  return p;
}

struct Probe {
  const char* what;
  int x, y;
  Rgb want;
};

const Rgb kClearRgb = canvas_test::GlFrame::ClearColor();

class WidgetGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Open(kWidth, kHeight));
    view_.framework = gl_.framework();
    overlay_ = CreateOverlayByType(kMapOverlayTypeWidget, false);
    ASSERT_TRUE(overlay_);
    // Borrowed from overlay_, so it must not be used once TearDown has released the overlay.
    widgets_ = dynamic_cast<MapWidgetOverlay*>(overlay_->getImpl());
    ASSERT_NE(widgets_, nullptr);
    widgets_->setMapView(&view_);
    widgets_->setCanvasViewCreator([](int32_t engine, int32_t size, const std::string& name) {
      return std::make_unique<canvas_2d::CanvasView>(engine, size, name);
    });
    widgets_->setImageLoader([this](const WidgetTexParam& in, const WidgetImageRequest&) {
      // An unknown URI yields a fresh image that was never marked valid, which the overlay takes
      // as a failed load.
      auto it = pictures_.find(in.uri);
      return it == pictures_.end() ? vitrel::MakeSmart<WidgetImage>() : MakeImage(it->second);
    });
  }
  void TearDown() override {
    // Items lose their owner before they are released, then the overlay loses its view and goes
    // away. GL closes last, so the canvas is still torn down with a context present.
    for (auto& item : items_) item->getImpl()->setOwner(nullptr);
    items_.clear();
    // SetUp may have stopped at a failed assertion before widgets_ was set, and gtest runs
    // TearDown even then.
    if (widgets_ != nullptr) widgets_->setMapView(nullptr);
    overlay_ = nullptr;
    gl_.Close();
  }
  template <class T>
  T* addWidget() {
    auto wrap = vitrel::MakeSmart<MapOverlayItemProxyOf<T>>(0, false);
    // ASSERT_TRUE would not compile here, as it needs a function that returns void.
    EXPECT_TRUE(widgets_->addItemInner(wrap));
    // Holding the proxy keeps the returned raw pointer usable until TearDown clears the list.
    items_.push_back(wrap);
    return wrap->impl();
  }
  std::vector<uint8_t> Frame() {
    // The layout runs inside the callback of the GL frame, which supplies the layout parameter
    // with its framework; the returned bytes are read back after drawing.
    return gl_.Frame([&](vitrel::LayoutParameter* layout) { widgets_->Layout(layout); });
  }
  void Check(const std::vector<uint8_t>& image, const std::vector<Probe>& probes, const char* name) {
    // 1088 x 512 x 4 = 2,228,224 bytes. A mismatch leaves Check before a pixel is indexed, but the
    // calling test carries on.
    ASSERT_EQ(image.size(), static_cast<size_t>(kWidth * kHeight * 4));
    bool ok = true;
    for (const Probe& p : probes) {
      const bool near = gl_.Near(image, p.x, p.y, p.want);
      ok = ok && near;
      EXPECT_TRUE(near) << p.what << " at " << p.x << ", " << p.y << " is " << gl_.Describe(image, p.x, p.y);
    }
    // Every probe is reported before the picture is saved, and a passing check writes no file.
    if (!ok) gl_.Save(image, std::string(name) + ".png");
  }

  canvas_test::GlFrame gl_;
  GlWidgetView view_;
  MapOverlayWrap overlay_;
  MapWidgetOverlay* widgets_ = nullptr;
  std::vector<MapOverlayItemWrap> items_;
  std::map<std::string, Picture> pictures_;
};

// Defaults with a bar of 16 x 300 at (1000, 200): bar 1000..1016 x
// 200..454, its outline 6 wide about x 997 and 1019, y 200 and 454.
TEST_F(WidgetGlTest, TheTrafficBarFillsTheRemainingQuarterAndCarriesTheCar) {
  pictures_["car"] = {8, 8, 8, 8, {{220, 20, 20}}};
  auto* bar = addWidget<MapWidgetTMCBarOverlayItem>();
  bar->setWidgetPosition(1000, 200);
  bar->setWidgetSize(16, 300);
  bar->setShown(true);
  std::map<WidgetStyleMode, WidgetTMCBarParam> params;
  WidgetTMCBarParam& p = params[kWidgetStyleModeDefault];
  // Colours are 0xAARRGGBB: 0xFF00C000 is opaque with a green of 0xC0 = 192, the value probed
  // below. Status 2 is the one the single segment carries.
  p.statusColors[2] = 0xFF00C000u;
  p.borderColor = 0xFF202020u;
  p.carImage = Pic("car");
  bar->setParam(params, true);
  TMCBarData data;
  data.total = 1000;
  data.remain = 250;
  data.segments = {{2, 250}};
  bar->setTMCData(data);
  // The car would cover rows 225 to 288 and hide the segments' end at 263, so it stays off for the
  // first frame.
  bar->setDrawCar(false);

  const Rgb green = {0, 192, 0};
  // The test sets no background colour, so this is the one the parameters start with.
  const Rgb background = {0x9E, 0xB5, 0xCA};
  const Rgb border = {0x20, 0x20, 0x20};
  const Rgb car = {220, 20, 20};
  std::vector<uint8_t> image = Frame();
  Check(image,
        {
            // 254 x 250 / 1000: the segments end at 263.
            {"segment below the outline", 1008, 205, green},
            {"segment at its end", 1008, 261, green},
            {"passed part after the end", 1008, 265, background},
            {"passed part", 1008, 400, background},
            {"passed part above the outline", 1008, 449, background},
            {"left outline", 996, 350, border},
            {"right outline", 1020, 350, border},
            {"bottom outline", 1008, 456, border},
            {"left of the outline", 990, 350, kClearRgb},
            {"right of the outline", 1026, 350, kClearRgb},
            {"above the bar", 1008, 192, kClearRgb},
            {"below the bar", 1008, 462, kClearRgb},
        },
        "tmcbar_segments");

  // The car (64 x 64, x 976..1040) with its top 38 above the segments' end.
  bar->setDrawCar(true);
  image = Frame();
  const TMCBarRect carRect = bar->getCarRect();
  // The car is centred on the bar: 1000 + 16 / 2 = 1008, less half of 64 gives 976. Its top is 263
  // - 38 = 225 and its bottom 225 + 64 = 289.
  EXPECT_EQ(carRect.left, 976);
  EXPECT_EQ(carRect.right, 1040);
  EXPECT_EQ(carRect.top, 225);
  EXPECT_EQ(carRect.bottom, 289);
  // The probes at y 221 and 293 see the bar just outside the car, those at x 973 and 1043 the
  // cleared surface beside it.
  Check(image,
        {
            {"car left of the bar", 978, 257, car},
            {"car over the bar", 1008, 257, car},
            {"car right of the bar", 1038, 227, car},
            {"left of the car", 973, 257, kClearRgb},
            {"right of the car", 1043, 257, kClearRgb},
            {"segment above the car", 1008, 221, green},
            {"passed part below the car", 1008, 293, background},
        },
        "tmcbar_car");
}

// The host's resource loader as an app has it: it decodes the pictures it
// ships into RGBA rows of its own stride (here with four bytes of padding a
// row) and refuses the URIs it does not have.
class ShippedPictures : public orvo_app::IResourceLoader {
 public:
  int32_t requestAsync(const orvo_app::ResourceRequest&) override { return -1; }
  bool loadSync(const orvo_app::ResourceRequest& request, orvo_app::ResourceItem* item, std::string* error) override {
    // Counted before the lookup, so refused URIs count as well; the test below relies on that to
    // see a repeated request.
    ++requests;
    auto it = pictures.find(request.uri);
    if (it == pictures.end()) {
      if (error != nullptr) *error = "not shipped";
      return false;
    }
    const Rgb& c = it->second;
    // 8 * 4 + 4 = 36 bytes, so row 1 starts at byte 36. A reader that assumed 32 would run out of
    // step by one pixel with each row.
    const int32_t stride = kSide * 4 + kPadding;
    auto* bytes = static_cast<uint8_t*>(calloc(static_cast<size_t>(stride) * kSide, 1));
    if (bytes == nullptr) return false;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        uint8_t* px = bytes + y * stride + x * 4;
        px[0] = static_cast<uint8_t>(c.r);
        px[1] = static_cast<uint8_t>(c.g);
        px[2] = static_cast<uint8_t>(c.b);
        px[3] = 255;
      }
    }
    item->resourceType = orvo_app::kResourceTypeImage;
    // The buffer goes to the item and is not freed here.
    item->data = bytes;
    // The size includes the padding: 36 * 8 = 288 bytes.
    item->size = static_cast<int64_t>(stride) * kSide;
    item->imageWidth = kSide;
    item->imageHeight = kSide;
    item->rowBytes = stride;
    return true;
  }
  int32_t scaleTier() override { return 2; }

  static constexpr int32_t kSide = 8;
  static constexpr int32_t kPadding = 4;
  std::map<std::string, Rgb> pictures;
  int requests = 0;
};

// The traffic bar's car asked for through the host's resource loader, as a
// map view's widget overlay has it: the shipped picture draws where the
// car goes; a picture the host does not ship leaves the bar without a car
// (and is asked for again in the next frame).
TEST_F(WidgetGlTest, TheTrafficBarsCarComesThroughTheHostsResourceLoader) {
  ShippedPictures host;
  host.pictures["asset://widget/car.png"] = {20, 20, 220};
  // Replaces the fixture's loader. The new one refers to host, a local, so frames have to be drawn
  // before this body ends.
  widgets_->setImageLoader(MakeHostWidgetImageLoader([&host]() -> orvo_app::IResourceLoader* { return &host; }));
  auto* bar = addWidget<MapWidgetTMCBarOverlayItem>();
  bar->setWidgetPosition(1000, 200);
  bar->setWidgetSize(16, 300);
  bar->setShown(true);
  auto params = [](const char* car) {
    std::map<WidgetStyleMode, WidgetTMCBarParam> out;
    WidgetTMCBarParam& p = out[kWidgetStyleModeDefault];
    p.statusColors[2] = 0xFF00C000u;
    p.borderColor = 0xFF202020u;
    p.carImage = Pic(car);
    return out;
  };
  bar->setParam(params("asset://widget/car.png"), true);
  TMCBarData data;
  data.total = 1000;
  data.remain = 250;
  data.segments = {{2, 250}};
  bar->setTMCData(data);
  bar->setDrawCar(true);

  const Rgb car = {20, 20, 220};
  const Rgb green = {0, 192, 0};
  const Rgb background = {0x9E, 0xB5, 0xCA};
  Check(Frame(),
        {
            {"car left of the bar", 978, 257, car},
            {"car over the bar", 1008, 257, car},
            {"car right of the bar", 1038, 227, car},
            {"left of the car", 973, 257, kClearRgb},
        },
        "tmcbar_host_car");
  // One frame with one picture reaches the host once.
  EXPECT_EQ(1, host.requests);

  bar->setParam(params("asset://widget/missing.png"), true);
  // Makes the bar load its car afresh in the next frame instead of keeping the one already loaded.
  bar->requestCarTextureUpdate();
  // Without a car the bar shows through: y 240 lies above the segments' end at 263, y 280 below
  // it.
  Check(Frame(),
        {
            {"segment where the car was", 1008, 240, green},
            {"passed part where the car was", 1008, 280, background},
            {"left of the bar where the car was", 978, 257, kClearRgb},
        },
        "tmcbar_host_no_car");
  const int asked = host.requests;
  EXPECT_GE(asked, 2);
  // A failed load is not remembered, so this frame must raise the count although nothing was
  // changed since the last one.
  Frame();
  EXPECT_GT(host.requests, asked) << "a picture not delivered is asked for again";
}

// Adds a scale line at (20, 100) to the base fixture, with the map at zoom 15 on the equator. The
// pictures use one flat colour per digit, so a probe inside a cell tells which digit was drawn.
class ScaleLineGlTest : public WidgetGlTest {
 protected:
  void SetUp() override {
    WidgetGlTest::SetUp();
    // Digits 0-4 over 5-9 in 10 x 10 cells: 0 red, 2 green, the others grey.
    Picture digits = {50, 20, 10, 10, std::vector<Rgb>(10, Rgb{128, 128, 128})};
    // The cell index equals the digit, because the cells run row by row from 0 to 9.
    digits.cells[0] = kZero;
    digits.cells[2] = kTwo;
    pictures_["digits"] = digits;
    pictures_["m"] = {12, 10, 12, 10, {kMetre}};
    line_ = addWidget<MapWidgetScaleLineOverlayItem>();
    WidgetScaleLineParam p;
    p.lineWidth = 2.0f;
    p.haloWidth = 4.0f;
    p.colorA = 0xFFFF0000u;  // the halo by day
    p.colorB = 0xFF0000FFu;  // the bar by day
    p.digitsDay = p.digitsNight = Pic("digits");
    p.meterDay = p.meterNight = Pic("m");
    // No picture is registered as "km"; at zoom 15 the distance is 200 m and the metre picture is
    // the one drawn.
    p.kilometerDay = p.kilometerNight = Pic("km");
    line_->setParam(p);
    // With the logo enabled the text would start to the right of it instead of at x 20.
    line_->setLogoEnabled(false);
    line_->setWidgetPosition(20, 100);
    line_->setWidgetSize(30, 20);
    line_->setShown(true);
    view_.posture.cy = kEquatorRow;
    view_.posture.zoom = 15.0f;
  }
  const Rgb kZero = {200, 40, 40};
  const Rgb kTwo = {40, 160, 40};
  const Rgb kMetre = {200, 120, 0};
  MapWidgetScaleLineOverlayItem* line_ = nullptr;
};

// Zoom 15 on the equator: 200 m over 41 pixels, the bar from x 20 to 61
// with ticks from y 107 to 114 (the widget's middle row is 110); the text
// "200 m" from (20, 100), its cells 10 wide, the metre picture at x 50.
TEST_F(ScaleLineGlTest, AtZoomFifteenTheBarAndItsTextReadBackWhereTheyBelong) {
  std::vector<uint8_t> image = Frame();
  // One level-20 unit is 40075016.69 / 2^28 = 0.1493 m, so a zoom 15 pixel is 32 times that, 4.777
  // m. 200 / 4.777 = 41.86, cut to 41.
  EXPECT_EQ(line_->getScaleLineLength(), 41);
  const Rgb blue = {0, 0, 255}, red = {255, 0, 0};
  // The bar runs along y 113, so its stroke of width 2 fills rows 112 and 113 and the halo of
  // width 4 adds rows 111 and 114. The ticks spread the same way about x 20 and 61.
  Check(image,
        {
            {"digit 2", 24, 104, kTwo},
            {"first digit 0", 34, 104, kZero},
            {"second digit 0", 44, 104, kZero},
            {"metre picture", 56, 103, kMetre},
            {"right of the text", 66, 103, kClearRgb},
            {"bar", 40, 112, blue},
            {"bar", 40, 113, blue},
            {"halo above the bar", 40, 111, red},
            {"halo below the bar", 40, 114, red},
            {"below the halo", 40, 116, kClearRgb},
            {"left tick", 20, 109, blue},
            {"left tick's halo", 18, 109, red},
            {"left of the left tick", 16, 109, kClearRgb},
            {"right tick", 61, 109, blue},
            {"right tick's halo", 62, 112, red},
            {"right of the bar", 66, 112, kClearRgb},
        },
        "scaleline_z15");

  // Zoom 2.5 draws nothing.
  view_.posture.zoom = 2.5f;
  image = Frame();
  // Two probes could miss a stray stroke, so the frame's queue is checked for being empty too.
  EXPECT_EQ(gl_.queued(), 0u);
  Check(image, {{"no bar", 40, 112, kClearRgb}, {"no text", 24, 104, kClearRgb}}, "scaleline_z2_5");
}

}  // namespace
}  // namespace widget_gl
}  // namespace veld
