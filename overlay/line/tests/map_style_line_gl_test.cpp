// A style polyline item drawn by a real pipeline frame on a headless
// OpenGL ES 3 context (Mesa): the item takes its look from its overlay's
// line style source and lays its line out through its line component,
// which builds the ribbon mesh, uploads it and queues its renderers; the
// line shows its colour along its points, as wide as its style, a border
// under it when the style has a second width, and nothing beside or beyond
// it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "map_base/core/effect/render_style.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/system/render_states.h"
#include "scene/line_component/line_distance_render_objects.h"
#include "scene/line_component/line_pass_states.h"
#include "scene/line_component/map_line_component.h"

namespace veld {
namespace style_line_gl_test {
namespace {

constexpr int32_t kSize = 96;
constexpr uint64_t kLineKey = (1ull << 32) | 2u;
constexpr uint32_t kFill = 0xFF2060E0u;
constexpr uint32_t kBorder = 0xFFE04010u;

// A plain line record of the style tables.
LineStyle PlainStyle(float width, float border_width) {
  LineStyle s;
  s.geometryKind = 2;
  s.width = width;
  s.colour = kFill;
  s.secondWidth = border_width;
  s.secondColour = kBorder;
  return s;
}

using Pixel = std::vector<int>;

class StyleLineGlTest : public frame_test::OverlayFrameTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(kSize));
    view_.frame.zoom = 16.0f;
    overlay_ = CreateOverlayByType(kMapOverlayTypePolylineStyle, false);
    ASSERT_TRUE(overlay_);
    overlay_->setMapView(&view_);
    NewItem();
  }
  // A fresh style item in the overlay (the previous one removed).
  void NewItem() {
    if (wrap_) overlay_->removeItem(wrap_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePolylineStyle, 0, false);
    overlay_->addItem(wrap_);
    item_ = static_cast<MapPolylineStyleOverlayItem*>(wrap_->getImpl());
  }
  void TearDown() override {
    if (overlay_) {
      overlay_->clearAll();
      overlay_->setMapView(nullptr);
    }
    wrap_.Reset();
    overlay_.Reset();
    OverlayFrameTest::TearDown();
  }
  // Longitude and latitude of screen pixel (x, y).
  Coord3D<double> LonLatAt(double x, double y) const {
    const Coord3D<double> w = World(x, y);
    Coord3D<double> g;
    PixelToLonLat(20, w.x, w.y, g.x, g.y);
    return g;
  }

  // Gives the style key `style` (nothing for another key), sets the
  // L-shaped line and draws one frame.
  std::vector<uint8_t> DrawWithStyle(const LineStyle* style, size_t* queued,
                                     const std::function<void(LineData&)>& line_flags = nullptr) {
    const LineStyle copy = style != nullptr ? *style : LineStyle();
    const bool has = style != nullptr;
    static_cast<MapPolylineStyleOverlay*>(overlay_->getImpl())
        ->setLineStyleSource([copy, has](uint64_t key, int32_t, int32_t, LineStyle* out) {
          if (!has || key != kLineKey) return false;
          *out = copy;
          return true;
        });
    PolylineStyleItemOptions options;
    options.geometry.set({LonLatAt(10, 48), LonLatAt(70, 48), LonLatAt(70, 86)});
    options.styleKey.set(StyleKeyParts{1, 2});
    EXPECT_TRUE(item_->setOptions(options));
    if (line_flags) {
      vitrel::SmartPtr<LineData> placemark = item_->getPlacemark();
      EXPECT_TRUE(placemark);
      if (placemark) line_flags(*placemark);
    }
    return DrawFrame(queued);
  }
  // Lays the item out for one frame and draws what it queued.
  std::vector<uint8_t> DrawFrame(size_t* queued) {
    // The pass's camera (the item lays out only inside a pass that has one).
    vitrel::SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
    framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter frame(&framework_);
    frame.BeginFrame();
    frame.SetQueues(&queue, &queue);
    item_->Layout(&frame);
    frame.SetQueues(nullptr, nullptr);
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    EXPECT_NE(item_->getComponent(), nullptr);
    *queued = queue.Size();
    orders_.clear();
    presets_.clear();
    stencil_refs_.clear();
    for (size_t i = 0; i < queue.Size(); ++i) {
      orders_.push_back(queue.GetAt(i)->GetCommandToken().order);
      presets_.push_back(queue.GetAt(i)->GetStateDescr().GetDepthStencilPreset());
      const vitrel::DepthStencilDesc& d = queue.GetAt(i)->GetStateDescr().GetDepthStencilDesc();
      stencil_refs_.push_back(d.front.enable != 0 && d.back.enable != 0 ? d.front.reference : -1);
    }
    return Render(queue);
  }
  void ExpectColour(const std::vector<uint8_t>& image, int x, int y, uint32_t argb, const char* where) {
    const maco::RgbaColor c = maco::ColorFromArgbWithIntensity(argb, 0.0f);
    const Pixel p = At(image, x, y);
    EXPECT_NEAR(p[0], c.r * 255, 8) << where;
    EXPECT_NEAR(p[1], c.g * 255, 8) << where;
    EXPECT_NEAR(p[2], c.b * 255, 8) << where;
    EXPECT_GT(p[3], 200) << where;
  }

  // The order keys of the queued renderers, in queue order.
  std::vector<int64_t> orders_;
  // Their depth-stencil presets, and the reference of their stencil test
  // on both faces (-1 without one).
  std::vector<int32_t> presets_;
  std::vector<int32_t> stencil_refs_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapPolylineStyleOverlayItem* item_ = nullptr;
};

// An L-shaped line: right along row 48 from x 10 to 70, then down column
// 70 to row 86. Its colour lies along both legs within half its width, the
// corner is filled, and nothing is drawn beside or beyond it.
TEST_F(StyleLineGlTest, StyleLineDrawsItsColourAlongItsPointsThroughTheComponent) {
  const LineStyle style = PlainStyle(8.0f, 0.0f);
  size_t queued = 0;
  const std::vector<uint8_t> image = DrawWithStyle(&style, &queued);
  ASSERT_EQ(queued, 1u) << "the component queued its line";
  EXPECT_EQ(orders_, std::vector<int64_t>{kLineOrderTextured}) << "one main pass of the plain kind";
  const auto expectLine = [&](int x, int y, const char* where) { ExpectColour(image, x, y, kFill, where); };
  expectLine(30, 48, "first leg");
  expectLine(30, 51, "first leg, within half the width");
  expectLine(70, 70, "second leg");
  expectLine(67, 70, "second leg, within half the width");
  expectLine(70, 48, "corner");
  expectLine(72, 46, "outer corner (where the legs' caps meet)");

  const Pixel none{0, 0, 0, 0};
  EXPECT_EQ(At(image, 30, 56), none) << "beyond the width";
  EXPECT_EQ(At(image, 30, 20), none) << "off the line";
  EXPECT_EQ(At(image, 4, 48), none) << "before the first point";
  EXPECT_EQ(At(image, 70, 93), none) << "past the last point";
  EXPECT_EQ(At(image, 40, 75), none) << "inside the L";
}

// A second width draws a border under the fill: the fill's colour within
// half its width, the border's beyond it up to half the border's width,
// nothing further out.
TEST_F(StyleLineGlTest, SecondWidthDrawsABorderUnderTheFill) {
  const LineStyle style = PlainStyle(6.0f, 14.0f);
  size_t queued = 0;
  const std::vector<uint8_t> image = DrawWithStyle(&style, &queued);
  ASSERT_EQ(queued, 2u) << "a border pass and a fill pass";
  EXPECT_EQ(orders_, (std::vector<int64_t>{kLineOrderTwoPass, kLineOrderTwoPass}));
  ExpectColour(image, 30, 48, kFill, "fill on the line");
  ExpectColour(image, 30, 50, kFill, "fill within half its width");
  ExpectColour(image, 30, 53, kBorder, "border beyond the fill");
  ExpectColour(image, 30, 43, kBorder, "border on the other side");
  ExpectColour(image, 73, 70, kBorder, "border along the second leg");
  EXPECT_EQ(At(image, 30, 58), (Pixel{0, 0, 0, 0})) << "beyond the border";
}

// A record with a texture of its own draws the line with that texture
// (tinted by the record's white colour).
TEST_F(StyleLineGlTest, TextureIdDrawsTheRecordsTexture) {
  const std::vector<uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  LineStyle style = PlainStyle(8.0f, 0.0f);
  style.colour = 0xFFFFFFFFu;
  style.textureId = 41;
  style.texture = frame_test::NearestTexture(rs_.Get(), green.data(), 2, 2);
  ASSERT_TRUE(style.texture);
  size_t queued = 0;
  const std::vector<uint8_t> image = DrawWithStyle(&style, &queued);
  ASSERT_EQ(queued, 1u);
  ExpectColour(image, 30, 48, 0xFF00FF00u, "first leg in the texture's colour");
  ExpectColour(image, 70, 70, 0xFF00FF00u, "second leg in the texture's colour");
  EXPECT_EQ(At(image, 30, 56), (Pixel{0, 0, 0, 0})) << "beyond the width";
}

// A thin record draws a one-pixel line list in its colour along the
// points.
TEST_F(StyleLineGlTest, ThinRecordDrawsAOnePixelLine) {
  LineStyle style = PlainStyle(2.0f, 5.0f);
  style.geometryKind = 1;
  size_t queued = 0;
  const std::vector<uint8_t> image = DrawWithStyle(&style, &queued);
  ASSERT_EQ(queued, 1u);
  EXPECT_EQ(orders_, std::vector<int64_t>{kLineOrderThin});
  // Within a pixel of the points (the line's row or column may round
  // either way).
  const auto nearLine = [&](int x, int y, bool vertical) {
    int hits = 0;
    for (int d = -1; d <= 1; ++d) {
      const Pixel p = vertical ? At(image, x + d, y) : At(image, x, y + d);
      if (p[3] > 200 && std::abs(p[2] - 224) <= 8 && std::abs(p[0] - 32) <= 8) ++hits;
    }
    return hits;
  };
  EXPECT_GE(nearLine(30, 48, false), 1) << "first leg";
  EXPECT_GE(nearLine(70, 70, true), 1) << "second leg";
  EXPECT_EQ(At(image, 30, 51), (Pixel{0, 0, 0, 0})) << "one pixel wide";
  EXPECT_EQ(At(image, 40, 75), (Pixel{0, 0, 0, 0})) << "inside the L";
}

// A key the style source has no style for draws nothing.
TEST_F(StyleLineGlTest, KeyWithoutAStyleDrawsNothing) {
  size_t queued = 0;
  const std::vector<uint8_t> image = DrawWithStyle(nullptr, &queued);
  EXPECT_EQ(queued, 0u);
  EXPECT_FALSE(item_->getComponent()->isReady());
}

// The two-pass kinds that draw distance ribbons: a road record and a plain
// record of a line in distance mode both draw a border under the fill,
// each through its own kind (its order key); without a loaded texture the
// passes show their colours alone.
TEST_F(StyleLineGlTest, RoadAndDistanceLinesDrawTheirBorderUnderTheFill) {
  struct Case {
    const char* name;
    int32_t geometryKind;
    bool useDistance;
    int64_t order;
  };
  const Case cases[] = {
      {"road record", 3, false, kLineOrderRoad},
      {"plain record in distance mode", 2, true, kLineOrderDistanceTwoPass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewItem();
    LineStyle style = PlainStyle(6.0f, 14.0f);
    style.geometryKind = c.geometryKind;
    size_t queued = 0;
    const std::vector<uint8_t> image =
        DrawWithStyle(&style, &queued, [&](LineData& line) { line.useDistance = c.useDistance; });
    ASSERT_EQ(queued, 2u) << "a border pass and a fill pass";
    EXPECT_EQ(orders_, (std::vector<int64_t>{c.order, c.order}));
    ASSERT_TRUE(item_->getComponent()->isReady());
    ExpectColour(image, 30, 48, kFill, "fill on the line");
    ExpectColour(image, 30, 53, kBorder, "border beyond the fill");
    ExpectColour(image, 30, 43, kBorder, "border on the other side");
    ExpectColour(image, 73, 70, kBorder, "border along the second leg");
    EXPECT_EQ(At(image, 30, 58), (Pixel{0, 0, 0, 0})) << "beyond the border";
    EXPECT_EQ(At(image, 40, 75), (Pixel{0, 0, 0, 0})) << "inside the L";
  }
}

// A road record with a texture of its own draws it through the distance
// renderer, and only up to the drawn fraction of the line's length: at
// one half, the first leg (60 of the 98 pixels) is drawn as far as x 59
// and the second leg not at all.
TEST_F(StyleLineGlTest, TexturedRoadDrawsItsTextureUpToTheDrawnFraction) {
  const std::vector<uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  LineStyle style = PlainStyle(8.0f, 0.0f);
  style.geometryKind = 3;
  style.colour = 0xFFFFFFFFu;
  style.textureId = 41;
  style.texture = frame_test::NearestTexture(rs_.Get(), green.data(), 2, 2);
  ASSERT_TRUE(style.texture);
  size_t queued = 0;
  std::vector<uint8_t> image = DrawWithStyle(&style, &queued);
  ASSERT_EQ(queued, 1u) << "no border without a second width";
  EXPECT_EQ(orders_, std::vector<int64_t>{kLineOrderRoad});
  ExpectColour(image, 30, 48, 0xFF00FF00u, "first leg in the texture's colour");
  ExpectColour(image, 70, 70, 0xFF00FF00u, "second leg in the texture's colour");
  EXPECT_EQ(At(image, 30, 56), (Pixel{0, 0, 0, 0})) << "beyond the width";

  auto* component = const_cast<MapLineComponent*>(item_->getComponent());
  ASSERT_NE(component, nullptr);
  ASSERT_NE(component->renderSet().params, nullptr);
  component->renderSet().params->drawnFraction = 0.5f;
  image = DrawFrame(&queued);
  ExpectColour(image, 30, 48, 0xFF00FF00u, "drawn part of the first leg");
  ExpectColour(image, 55, 48, 0xFF00FF00u, "just before the drawn length");
  EXPECT_LT(At(image, 64, 48)[3], 20) << "just past the drawn length";
  EXPECT_LT(At(image, 70, 70)[3], 20) << "the second leg lies beyond the drawn length";
}

// A class-5 textured record draws through the class-5 kind: its points
// smoothed into curves (the corner rounded, the legs straight: no zigzag
// from single-precision world coordinates), its border from the second
// mesh list in the border colour around the line.
TEST_F(StyleLineGlTest, Class5RecordDrawsASmoothedLineOverItsBorder) {
  LineStyle style = PlainStyle(6.0f, 14.0f);
  style.geometryKind = 19;
  size_t queued = 0;
  const std::vector<uint8_t> image = DrawWithStyle(&style, &queued);
  ASSERT_EQ(queued, 2u);
  EXPECT_EQ(orders_, (std::vector<int64_t>{kLineOrderRoad, kLineOrderRoad}));
  for (int x = 12; x <= 30; x += 2) {
    ExpectColour(image, x, 48, kFill, "fill along the straight part of the first leg");
    ExpectColour(image, x, 53, kBorder, "border beside it");
  }
  ExpectColour(image, 70, 84, kFill, "fill towards the last point");
  EXPECT_EQ(At(image, 30, 58), (Pixel{0, 0, 0, 0})) << "beyond the border";
  EXPECT_EQ(At(image, 40, 75), (Pixel{0, 0, 0, 0})) << "inside the L";
}

// A route coloured per point: a textured record with a second width draws
// the route over its border. With the per-point flag each point's value
// picks its palette colour where the texture leaves the route uncovered:
// the first leg between two points of status 4 in the palette's red, the
// second leg turning to the last point's status 0 (the palette's blue);
// without the flag the same values are ignored and the route shows its
// fill colour. Values outside the palette draw white.
TEST_F(StyleLineGlTest, ColouredRouteDrawsItsPointsPaletteColours) {
  const std::vector<uint8_t> clear(16, 0);
  auto palette = [](int i) {
    return 0xFF000000u | (static_cast<uint32_t>(kLinePalette[i][0] * 255.0f + 0.5f) << 16) |
           (static_cast<uint32_t>(kLinePalette[i][1] * 255.0f + 0.5f) << 8) |
           static_cast<uint32_t>(kLinePalette[i][2] * 255.0f + 0.5f);
  };
  struct Case {
    const char* name;
    bool per_point;
    std::vector<uint32_t> values;
    uint32_t first_leg;
    uint32_t last_point;
  } cases[] = {
      {"palette", true, {4u, 4u, 0u}, palette(4), palette(0)},
      {"other statuses", true, {2u, 2u, 5u}, palette(2), palette(5)},
      {"without the flag", false, {4u, 4u, 0u}, 0xFF30C040u, 0xFF30C040u},
      {"outside the palette", true, {9u, 9u, 9u}, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewItem();
    LineStyle style = PlainStyle(8.0f, 14.0f);
    style.colour = 0xFF30C040u;
    style.textureId = 42;
    style.texture = frame_test::NearestTexture(rs_.Get(), clear.data(), 2, 2);
    ASSERT_TRUE(style.texture);
    size_t queued = 0;
    const std::vector<uint8_t> image = DrawWithStyle(&style, &queued, [&c](LineData& line) {
      line.perPointValues = c.per_point;
      line.pointAttributes = {c.values};
    });
    ASSERT_EQ(queued, 2u) << "the border, then the route";
    EXPECT_EQ(orders_, (std::vector<int64_t>{kLineOrderTexturedTwoPass, kLineOrderTexturedTwoPass}));
    ExpectColour(image, 30, 48, c.first_leg, "first leg");
    ExpectColour(image, 50, 49, c.first_leg, "first leg, off its centre");
    ExpectColour(image, 70, 85, c.last_point, "at the last point");
    ExpectColour(image, 30, 54, kBorder, "the border beside the route");
    EXPECT_EQ(At(image, 40, 75), (Pixel{0, 0, 0, 0})) << "inside the L";
  }
}

// A flowing route moves its texture along the line: the first frame
// restarts the flow (phase 1, the texture repeating by distance), the next
// ones run it (phase 2), shifting the texture by the x offset that each
// zoom step adds. A route without the flow draws the same stripes at every
// zoom step.
TEST_F(StyleLineGlTest, FlowingRouteMovesItsTextureWithTheFlow) {
  // Stripes along the line: an opaque red row over a clear one, on a
  // white route (red where the texture covers it, white elsewhere).
  // Eight rows: four stripes over one repeat of the texture.
  std::vector<uint8_t> stripes;
  for (int r = 0; r < 8; ++r) {
    for (int texel = 0; texel < 2; ++texel) {
      const uint8_t on = r % 2 == 0 ? 255 : 0;
      stripes.insert(stripes.end(), {on, 0, 0, on});
    }
  }
  auto frames = [&](bool flow) {
    NewItem();
    view_.frame.zoom = 16.0f;
    LineStyle style = PlainStyle(8.0f, 14.0f);
    style.colour = 0xFFFFFFFFu;
    style.textureId = 42;
    style.texture = frame_test::NearestTexture(rs_.Get(), stripes.data(), 2, 8);
    // Repeating along the line.
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    if (style.texture) style.texture->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    std::vector<std::vector<uint8_t>> out;
    size_t queued = 0;
    out.push_back(DrawWithStyle(&style, &queued, [flow](LineData& line) { line.flow = flow; }));
    for (float z : {16.05f, 16.1f}) {
      view_.frame.zoom = z;
      out.push_back(DrawFrame(&queued));
    }
    return out;
  };
  auto row = [this](const std::vector<uint8_t>& image) {
    std::vector<int> green;
    for (int x = 12; x < 68; ++x) green.push_back(At(image, x, 48)[1]);
    return green;
  };
  const std::vector<std::vector<uint8_t>> still = frames(false);
  const std::vector<std::vector<uint8_t>> flowing = frames(true);
  ASSERT_EQ(still.size(), 3u);
  ASSERT_EQ(flowing.size(), 3u);
  // Where the stripes turn from red to white along the row.
  auto edge = [](const std::vector<int>& green) {
    for (size_t i = 1; i < green.size(); ++i) {
      if (green[i - 1] < 128 && green[i] >= 128) return static_cast<double>(i);
    }
    return -1.0;
  };
  EXPECT_EQ(row(still[1]), row(still[2])) << "no flow: the stripes stay";
  EXPECT_NE(row(flowing[0]), row(flowing[1])) << "restart, then running";
  EXPECT_NE(row(flowing[1]), row(flowing[2])) << "the running flow moves on";
  // The texture repeats every 150 pixels (the camera scale is 1 here); the
  // running flow moves it toward the line's start by the x offset's share
  // of that: 0.03525 after the step to 16.05, 0.07075 after 16.1.
  const double still_edge = edge(row(still[0]));
  ASSERT_GT(still_edge, 0.0);
  EXPECT_NEAR(edge(row(flowing[1])), still_edge - 0.03525 * 150.0, 1.5);
  EXPECT_NEAR(edge(row(flowing[2])), still_edge - 0.07075 * 150.0, 1.5);
}

// Stencilled lines test the stencil on both faces with their reference
// and the stencil preset; lines with a depth state end with the depth
// preset only where the kind applies its modifiers (the road kinds); the
// plain two-pass kind keeps the stencil preset.
TEST_F(StyleLineGlTest, StencilAndDepthStatesFollowTheKind) {
  struct Case {
    const char* name;
    int32_t geometryKind;
    int32_t preset;
  };
  const Case cases[] = {
      {"road record", 3, kLineDepthPreset},
      {"plain record with a border", 2, kLineStencilPreset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewItem();
    LineStyle style = PlainStyle(6.0f, 14.0f);
    style.geometryKind = c.geometryKind;
    size_t queued = 0;
    DrawWithStyle(&style, &queued, [](LineData& line) {
      line.stencilEnabled = true;
      line.stencilRef = 5;
      line.depthState = true;
    });
    ASSERT_EQ(queued, 2u);
    EXPECT_EQ(presets_, (std::vector<int32_t>{c.preset, c.preset}));
    EXPECT_EQ(stencil_refs_, (std::vector<int32_t>{5, 5}));
  }
}

}  // namespace
}  // namespace style_line_gl_test
}  // namespace veld
