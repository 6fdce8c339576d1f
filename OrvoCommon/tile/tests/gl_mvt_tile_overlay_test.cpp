// The vector tile overlay: which answers are tiles (and what is logged),
// the looks a layer style gives lines and polygons and how features of one
// look share an overlay, a tile that keeps its overlays over a bad answer,
// and a tile's fill and line drawn on the shared GL ES 3 context.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/line/gl_tile_line_overlay.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoCommon/tile/gl_tile_polygon_overlay.h"
#include "OrvoCommon/tile/vector_layer_style.h"
#include "devkit/fixture/mvt_tile_writer.h"
#include "platform/log.h"

namespace {

using namespace orvo_common;
using mvt_test::Command;
using mvt_test::ZigZag;

// A rectangle ring from (x, y), w x h extent units.
std::vector<uint32_t> Rect(int32_t x, int32_t y, int32_t w, int32_t h) {
  return {Command(1, 1), ZigZag(x), ZigZag(y), Command(2, 3), ZigZag(w), 0, 0, ZigZag(h), ZigZag(-w), 0, Command(7, 1)};
}
std::vector<uint32_t> Segment(int32_t x, int32_t y, int32_t dx) {
  return {Command(1, 1), ZigZag(x), ZigZag(y), Command(2, 1), ZigZag(dx), 0};
}

template <typename T>
StyledValue<T> Constant(T value) {
  StyledValue<T> styled;
  styled.value = value;
  return styled;
}

// An owner with the engine's layer styles and scale.
class StyledOwner : public orvo_owner_test::FlatViewOwner {
 public:
  StyledOwner(const orvo_owner_test::FlatView& view, float scale) : FlatViewOwner(view), scale_(scale) {}
  VectorLayerStyleStore* GetVectorLayerStyles() override { return &styles; }
  float GetScaleFactor() override { return scale_; }

  VectorLayerStyleStore styles;

 private:
  float scale_;
};

std::shared_ptr<TileLayerData> LayerOf(const std::string& bytes) {
  auto raw = std::make_shared<RawTileData>();
  if (!raw->Allocate(static_cast<int32_t>(bytes.size()))) return nullptr;
  memcpy(raw->Buffer(), bytes.data(), bytes.size());
  return std::make_shared<TileLayerData>(std::shared_ptr<TileData>(raw));
}

std::shared_ptr<TileRequestKey> KeyOf(int32_t x, int32_t y, int32_t z) {
  auto key = std::make_shared<TileRequestKey>();
  key->coord = std::make_shared<TileCoord>(x, y, z);
  return key;
}

TEST(VectorTileStylesTest, ColoursDashesWidthsAndStyleStrings) {
  EXPECT_EQ(0xcc0000ffu, VectorColorValue("cc0000ff"));
  EXPECT_EQ(0x80ff0000u, VectorColorValue("0x80ff0000"));
  EXPECT_EQ(0xabu, VectorColorValue("abz12"));
  EXPECT_EQ(0u, VectorColorValue("zz"));
  const ColorF c = SplitVectorColor(0x80ff0000u);
  EXPECT_FLOAT_EQ(1.0f, c.r);
  EXPECT_FLOAT_EQ(0.0f, c.b);
  EXPECT_NEAR(0.502f, c.a, 1e-3f);

  struct Case {
    const char* dash;
    float scale;
    int32_t dashType;
    const char* key;
  };
  const Case cases[] = {
      {"", 1.0f, 0, "[color=-872414977, dash_type=0, width=10.5"},
      {"5,5,5,5", 2.0f, 1, "[color=-872414977, dash_type=1, width=20.5"},
      {"2,2,2,2", 1.0f, 2, "[color=-872414977, dash_type=2, width=10.5"},
      {"5,5", 1.0f, 0, "[color=-872414977, dash_type=0, width=10.5"},
  };
  for (const Case& k : cases) {
    VectorLineStyle rule = DefaultLineRule();
    rule.dash = Constant(std::string(k.dash));
    const LineFeatureStyle style = EvaluateLineStyle(nullptr, rule, k.scale);
    EXPECT_EQ(k.dashType, style.dashType) << k.dash;
    EXPECT_EQ(k.key, LineStyleKey(style)) << k.dash;
  }
  // The default polygon: a 1-pixel border, 2.5 at scale 2 truncated to 2.
  EXPECT_EQ("[color=-872414977, border_width=2, border_color=-855703552",
            PolygonStyleKey(EvaluatePolygonStyle(nullptr, DefaultPolygonRule(), 2.0f)));
}

TEST(GLMVTTileOverlayTest, EmptyShortAndJsonAnswersAreNoTileAndLogWhy) {
  platform::LogCapture log;
  const std::string tile = mvt_test::Tile({mvt_test::Layer("a", {}, {}, {})});
  struct Case {
    std::string bytes;
    bool valid;
    std::vector<const char*> logged;
  };
  const Case cases[] = {
      {"", false, {}},
      {"ab", false, {"invalid tile data"}},
      {R"({"code":403,"message":"denied"})", false, {"Tile data invalid code 403", "Tile data invalid message denied"}},
      {R"({"other":1})", false, {}},
      {tile, true, {}},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.valid,
              GLMVTTileOverlay::IsValidTileData(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()))
        << c.bytes;
    EXPECT_EQ(c.logged.size(), log.Entries().size()) << c.bytes;
    for (const char* line : c.logged) EXPECT_TRUE(log.Contains("mapcore", line)) << line;
  }
}

// A "city" layer: three roads (two major) and two parks (one hidden), all
// in tile (1000, 2000, 20).
std::string CityTile() {
  using mvt_test::Feature;
  const std::vector<mvt_test::Bytes> values = {mvt_test::StringValue("major"), mvt_test::StringValue("minor"),
                                               mvt_test::StringValue("1")};
  return mvt_test::Tile(
      {mvt_test::Layer("roads",
                       {Feature(1, 2, {0, 0}, Segment(0, 100, 4000)), Feature(2, 2, {0, 0}, Segment(0, 200, 4000)),
                        Feature(3, 2, {0, 1}, Segment(0, 300, 4000)), Feature(4, 3, {}, Rect(0, 0, 2048, 4096)),
                        Feature(5, 3, {1, 2}, Rect(2048, 0, 100, 100))},
                       {"kind", "hidden"}, values)});
}

VectorLayerStyle CityStyle() {
  VectorLayerStyle entry;
  entry.name = "city";
  entry.line = DefaultLineRule();
  entry.line.name = "roads";
  entry.line.lineWidth.isConstant = false;
  entry.line.lineWidth.defaultValue = 1;
  entry.line.lineWidth.rules.push_back(StyleRule<int32_t>{"kind", kStyleRuleEqual, "major", 4});
  entry.polygon = DefaultPolygonRule();
  entry.polygon.name = "parks";
  entry.polygon.visible.isConstant = false;
  entry.polygon.visible.defaultValue = true;
  entry.polygon.visible.rules.push_back(StyleRule<bool>{"hidden", kStyleRuleEqual, "1", false});
  return entry;
}

TEST(GLMVTTileOverlayTest, FeaturesOfOneLookShareAnOverlayAndABadAnswerKeepsTheTile) {
  orvo_owner_test::FlatView view(0.0, 0.0, 8.0);
  StyledOwner owner(view, 2.0f);
  owner.styles.replace({CityStyle()});
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.UpdateMapState();
  GLMVTTileOptions options;
  options.SetLayerId("city");
  GLMVTTileOverlay tiles;
  tiles.SetMapContext(&context);
  tiles.SetOptions(&options);

  std::shared_ptr<GLStandardTile> tile = tiles.CreateTile();
  auto* mvt = dynamic_cast<MVTTile*>(tile.get());
  ASSERT_NE(nullptr, mvt);
  tiles.OnTileLayerLoaded(tile.get(), LayerOf(CityTile()), KeyOf(1000, 2000, 20));
  EXPECT_FLOAT_EQ(2.0f, tiles.ScaleFactor());
  ASSERT_NE(nullptr, mvt->decoded);
  int32_t lineOverlays = 0;
  int32_t polygonOverlays = 0;
  std::vector<double> widths;
  for (const auto& entry : mvt->overlays) {
    if (auto* lines = dynamic_cast<GLMultiLineOptions*>(entry.first.get())) {
      ++lineOverlays;
      widths.push_back(dynamic_cast<GLTileLineOverlay*>(entry.second.get())->GetWidth());
      // Major: 4 x 2 + 0.5 with two lines; minor: 1 x 2 + 0.5 with one.
      EXPECT_EQ(widths.back() > 5.0 ? 2u : 1u, lines->GetLineGroups().size());
    } else if (auto* polygons = dynamic_cast<GLTilePolygonOverlayOptions*>(entry.first.get())) {
      ++polygonOverlays;
      EXPECT_EQ(10, polygons->TypeCode());
      // The hidden park shares the look and is left out of the rings.
      ASSERT_EQ(1u, polygons->GetPolygons().size());
      EXPECT_EQ(10u, polygons->GetPolygons()[0]->size());  // closed ring of 5 points
      ASSERT_EQ(1u, polygons->GetClipAreas().size());
      EXPECT_TRUE(polygons->GetClipAreas()[0].simplify);
      EXPECT_DOUBLE_EQ(1000.0 * 256, (*polygons->GetClipAreas()[0].ring)[0]);
      EXPECT_DOUBLE_EQ(2001.0 * 256, (*polygons->GetClipAreas()[0].ring)[5]);
    }
  }
  EXPECT_EQ(2, lineOverlays);
  EXPECT_EQ(1, polygonOverlays);
  // The tile lists its roads before its parks; the parks' fill still draws
  // first, under the roads, the same in every run.
  ASSERT_EQ(3u, mvt->overlays.size());
  EXPECT_NE(nullptr, dynamic_cast<GLTilePolygonOverlayOptions*>(mvt->overlays[0].first.get()));
  EXPECT_NE(nullptr, dynamic_cast<GLMultiLineOptions*>(mvt->overlays[1].first.get()));
  EXPECT_NE(nullptr, dynamic_cast<GLMultiLineOptions*>(mvt->overlays[2].first.get()));
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ((std::vector<double>{2.5, 8.5}), widths);

  // Two bytes or an error answer leave the tile's overlays as they were.
  const GLMVTTileOverlay::TileOverlays before = mvt->overlays;
  for (const std::string& bad : {std::string("ab"), std::string(R"({"code":500})")}) {
    platform::LogCapture log;
    tiles.OnTileLayerLoaded(tile.get(), LayerOf(bad), KeyOf(1000, 2000, 20));
    EXPECT_EQ(before, mvt->overlays) << bad;
  }

  // A layer without an entry of its name draws with the built-in looks.
  options.SetLayerId("nothing");
  tiles.OnTileLayerLoaded(tile.get(), LayerOf(CityTile()), KeyOf(1000, 2000, 20));
  for (const auto& entry : mvt->overlays) {
    if (dynamic_cast<GLMultiLineOptions*>(entry.first.get()) != nullptr) {
      EXPECT_DOUBLE_EQ(20.5, dynamic_cast<GLTileLineOverlay*>(entry.second.get())->GetWidth());
    }
  }
}

// Every line image white (the style's colour tints it).
class WhiteLineImages : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t) override { return white; }

  ImageRef white = [] {
    auto image = std::make_shared<SharedImage>();
    image->id = 73000;
    image->width = image->height = 1;
    image->length = 4;
    image->pixels = std::make_unique<uint8_t[]>(4);
    memset(image->pixels.get(), 0xff, 4);
    return image;
  }();
};

// Answers every tile with the same bytes: a blue west half and a green
// line along the middle of the east half's fifth pixel row.
class VectorTileProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    using mvt_test::Feature;
    const std::string bytes = mvt_test::Tile({mvt_test::Layer(
        "city", {Feature(1, 3, {}, Rect(0, 0, 2048, 4096)), Feature(2, 2, {}, Segment(2048, 2304, 2048))}, {}, {})});
    handle.OnLoaded(LayerOf(bytes), kTileStatusLoaded);
  }
};

// One level-20 tile (256 units) over the 8 x 8 surface: a view at its
// middle, the owner at `scale` with the layer styles given, the overlay
// style with `resources` (held here: the style holds it weakly) and, when
// asked, an image cache, and the tile overlay of layer "city" over
// `provider`. `drawTwice` draws on black: the first pass requests, the
// answers arrive on the next.
struct OneTileScene {
  static constexpr float kProjection[16] = {1.0f / 128, 0, 0, 0, 0, -1.0f / 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

  OneTileScene(float scale, const std::vector<VectorLayerStyle>& layers,
               std::shared_ptr<GLOverlayResourceProvider> resources, std::shared_ptr<GLTileProvider> provider,
               bool imageCache)
      : view(TileView()),
        owner(view, scale),
        images(&style),
        resources(std::move(resources)),
        context(&owner, nullptr, &style) {
    if (!layers.empty()) owner.styles.replace(layers);
    if (imageCache) style.SetImageCache(&images);
    style.SetResourceProvider(this->resources);
    context.SetRenderContext(&render);
    context.UpdateMapState();
    options.SetLayerId("city");
    options.SetTileProvider(std::move(provider));
    tiles.SetMapContext(&context);
    tiles.SetOptions(&options);
    tiles.ApplyOptions(&options);
  }

  static orvo_owner_test::FlatView TileView() {
    orvo_owner_test::FlatView v(1000.0 * 256 + 128, 2000.0 * 256 + 128, orvo_render_test::kSurfaceSize, 32.0);
    v.view = orvo_owner_test::kIdentityMatrix;
    v.projection = v.viewProjection = kProjection;
    return v;
  }

  void drawTwice() {
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    tiles.Draw();
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    tiles.Draw();
  }

  GLRenderContext render;
  orvo_owner_test::FlatView view;
  StyledOwner owner;
  GLOverlayVectorStyle style;
  GLOverlayImageCache images;
  std::shared_ptr<GLOverlayResourceProvider> resources;
  GLOverlayMapContext context;
  GLMVTTileOptions options;
  GLMVTTileOverlay tiles;
};

TEST(GLMVTTileOverlayTest, ATileDrawsItsFillsAndLinesInTheirStyles) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  using orvo_render_test::PixelAt;
  VectorLayerStyle entry;
  entry.name = "city";
  entry.polygon = DefaultPolygonRule();
  entry.polygon.name = "water";
  entry.polygon.color = Constant(std::string("ff0000ff"));
  entry.polygon.borderWidth = Constant(0);
  entry.line = DefaultLineRule();
  entry.line.name = "roads";
  entry.line.color = Constant(std::string("ff00ff00"));
  entry.line.lineWidth = Constant(2);
  OneTileScene scene(1.0f, {entry}, std::make_shared<WhiteLineImages>(), std::make_shared<VectorTileProvider>(), false);
  GLMVTTileOverlay& tiles = scene.tiles;
  scene.drawTwice();
  struct Probe {
    int x, y;  // GL rows: 0 is the south edge
    orvo_render_test::Rgba colour;
    const char* where;
  };
  const Probe probes[] = {{1, 6, {0, 0, 255, 255}, "fill, north-west"},
                          {2, 1, {0, 0, 255, 255}, "fill, south-west"},
                          {6, 3, {0, 255, 0, 255}, "line"},
                          {6, 6, {0, 0, 0, 255}, "north-east, empty"},
                          {6, 0, {0, 0, 0, 255}, "south-east, empty"}};
  for (const Probe& p : probes) {
    const orvo_render_test::Rgba got = PixelAt(p.x, p.y);
    EXPECT_NEAR(p.colour.r, got.r, 8) << p.where;
    EXPECT_NEAR(p.colour.g, got.g, 8) << p.where;
    EXPECT_NEAR(p.colour.b, got.b, 8) << p.where;
  }
  tiles.Release();
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  tiles.Draw();
  EXPECT_EQ(0, PixelAt(1, 6).b) << "a released overlay draws nothing";
}

}  // namespace

TEST(VectorTileStylesTest, PointsAndLabelsTakeTheirIconsFromTheirRules) {
  // The built-in point: a red dot of radius 10.
  const PointFeatureStyle dot = EvaluatePointStyle(nullptr, DefaultPointRule());
  EXPECT_TRUE(dot.visible);
  EXPECT_EQ(kPointIconDot, dot.icon.shape);
  EXPECT_EQ("[shape=1,color=-872414977,radius=10,content=, font_size=0,rgba=1111", PointStyleKey(dot));

  // A label's text is its feature's last property of the content key.
  auto feature = std::make_shared<VectorTileFeature>();
  feature->properties = std::make_shared<std::vector<VectorFeatureProperty>>(
      std::vector<VectorFeatureProperty>{{"name", "Old Town", kVectorPropertyText},
                                         {"rank", "3", kVectorPropertyNumber},
                                         {"name", "New Town", kVectorPropertyText}});
  VectorLabelStyle fields;
  fields.showLabel = Constant(true);
  fields.content = "name";
  fields.fontSize = Constant(24);
  fields.textFillColor = Constant(std::string("ff102030"));
  const PointFeatureStyle label = EvaluateLabelStyle(feature, fields);
  EXPECT_TRUE(label.visible);
  EXPECT_EQ(kPointIconLabel, label.icon.shape);
  EXPECT_EQ("New Town", label.icon.content);
  EXPECT_EQ(24, label.icon.fontSize);
  EXPECT_EQ(static_cast<int32_t>(0xff102030u), label.icon.color);
  // No property of the content key: no text; showLabel unset: hidden.
  fields.content = "missing";
  fields.showLabel = Constant(false);
  const PointFeatureStyle blank = EvaluateLabelStyle(feature, fields);
  EXPECT_FALSE(blank.visible);
  EXPECT_EQ("", blank.icon.content);
  EXPECT_NE(PointStyleKey(label), PointStyleKey(blank));
}

// Draws nothing: answers every symbol with a 2 x 2 image and notes the
// requests.
class SymbolImages : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest& request) override {
    requests.push_back(request);
    auto image = std::make_shared<SharedImage>();
    image->id = 74000 + static_cast<uint64_t>(requests.size());
    image->width = image->height = 2;
    image->length = 16;
    image->pixels = std::make_unique<uint8_t[]>(16);
    return image;
  }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }

  std::vector<GLImageRequest> requests;
};

// A "pois" layer (two points alike, one larger, a line and a polygon with
// the same properties) and a "label" layer (points labelled by the rule
// their geometry type names, one without a type).
std::string PointsTile() {
  using mvt_test::Feature;
  auto point = [](int32_t x, int32_t y) { return std::vector<uint32_t>{Command(1, 1), ZigZag(x), ZigZag(y)}; };
  const std::vector<mvt_test::Bytes> values = {
      mvt_test::StringValue("cafe"),     mvt_test::StringValue("museum"),  mvt_test::StringValue("ST_LineString"),
      mvt_test::StringValue("ST_Point"), mvt_test::StringValue("Main St"), mvt_test::StringValue("Pier")};
  return mvt_test::Tile(
      {mvt_test::Layer("pois",
                       {Feature(1, 1, {0, 0}, point(100, 100)), Feature(2, 1, {0, 0}, point(200, 100)),
                        Feature(3, 1, {0, 1}, point(300, 100)), Feature(4, 2, {0, 0}, Segment(0, 500, 1000)),
                        Feature(5, 3, {0, 0}, Rect(0, 1000, 500, 500))},
                       {"kind"}, values),
       mvt_test::Layer("label",
                       {Feature(6, 1, {0, 2, 1, 4}, point(1000, 1000)), Feature(7, 1, {0, 3, 1, 5}, point(2000, 1000)),
                        Feature(8, 1, {1, 5}, point(3000, 1000)), Feature(9, 2, {0, 2, 1, 4}, Segment(0, 9, 10))},
                       {"_geometry_type", "name"}, values)});
}

TEST(GLMVTTileOverlayTest, PointsOfOneLookShareAMultiPointOverlayAndLabelsTheirGeometrysFields) {
  orvo_owner_test::FlatView view(0.0, 0.0, 8.0);
  StyledOwner owner(view, 2.0f);
  VectorLayerStyle entry;
  entry.name = "city";
  entry.point = DefaultPointRule();
  entry.point.name = "pois";
  entry.point.radius.isConstant = false;
  entry.point.radius.defaultValue = 6;
  entry.point.radius.rules.push_back(StyleRule<int32_t>{"kind", kStyleRuleEqual, "museum", 12});
  entry.point.label.showLabel = Constant(true);
  entry.point.label.content = "name";
  entry.point.label.fontSize = Constant(20);
  entry.line.label.showLabel = Constant(true);
  entry.line.label.content = "name";
  entry.line.label.fontSize = Constant(30);
  owner.styles.replace({entry});
  GLOverlayVectorStyle style;
  GLOverlayImageCache images(&style);
  style.SetImageCache(&images);
  const auto symbols = std::make_shared<SymbolImages>();
  style.SetResourceProvider(symbols);
  GLOverlayMapContext context(&owner, nullptr, &style);
  context.UpdateMapState();
  GLMVTTileOptions options;
  options.SetLayerId("city");
  GLMVTTileOverlay tiles;
  tiles.SetMapContext(&context);
  tiles.SetOptions(&options);

  std::shared_ptr<GLStandardTile> tile = tiles.CreateTile();
  auto* mvt = dynamic_cast<MVTTile*>(tile.get());
  ASSERT_NE(nullptr, mvt);
  tiles.OnTileLayerLoaded(tile.get(), LayerOf(PointsTile()), KeyOf(1000, 2000, 20));
  std::vector<size_t> itemCounts;
  int32_t lines = 0;
  int32_t polygons = 0;
  for (const auto& built : mvt->overlays) {
    if (auto* points = dynamic_cast<GLMultiPointOptions*>(built.first.get())) {
      itemCounts.push_back(points->Items().size());
      // Every multi-point overlay has the icon the style drew for its look.
      EXPECT_NE(nullptr, dynamic_cast<GLMultiPointOverlay*>(built.second.get())->Image());
      // Items stand at their points in world units (tile 1000 at level 20: 256 units, extent 4096).
      for (const GLMultiPointItem& item : points->Items()) {
        EXPECT_GE(item.x, 1000.0 * 256);
        EXPECT_LT(item.x, 1001.0 * 256);
      }
    }
    if (dynamic_cast<GLMultiLineOptions*>(built.first.get()) != nullptr) ++lines;
    if (dynamic_cast<GLTilePolygonOverlayOptions*>(built.first.get()) != nullptr) ++polygons;
  }
  // pois: the two alike share an overlay, the museum has its own; the line
  // and polygon of the same properties have theirs. label: the line-typed
  // and the point-typed labels differ; the untyped point and the label
  // layer's line are left out.
  std::sort(itemCounts.begin(), itemCounts.end());
  EXPECT_EQ((std::vector<size_t>{1, 1, 1, 2}), itemCounts);
  EXPECT_EQ(1, lines);
  EXPECT_EQ(1, polygons);

  // One drawn symbol per look: the two dots and the two labels, each with
  // its rule's font size and its feature's text.
  ASSERT_EQ(4u, symbols->requests.size());
  std::vector<std::string> drawn;
  for (const GLImageRequest& r : symbols->requests) {
    drawn.push_back(std::to_string(r.type) + " " + std::to_string(static_cast<int>(r.radius)) + " " + r.content + " " +
                    std::to_string(r.fontSize));
  }
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ((std::vector<std::string>{"1 12  0", "1 6  0", "2 1 Main St 30", "2 1 Pier 20"}), drawn);

  // The same looks in a later tile come from the container's cache.
  std::shared_ptr<GLStandardTile> again = tiles.CreateTile();
  tiles.OnTileLayerLoaded(again.get(), LayerOf(PointsTile()), KeyOf(1001, 2000, 20));
  EXPECT_EQ(4u, symbols->requests.size());
}

// Every symbol a 2 x 2 red square.
class RedSymbols : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override {
    auto image = std::make_shared<SharedImage>();
    image->id = 75000;
    image->width = image->height = 2;
    image->length = 16;
    image->pixels = std::make_unique<uint8_t[]>(16);
    for (int i = 0; i < 4; ++i) {
      image->pixels[4 * i] = 255;
      image->pixels[4 * i + 3] = 255;
    }
    return image;
  }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
};

// Answers every tile with one point feature at (3072, 1024) of 4096.
class PointTileProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    const std::string bytes = mvt_test::Tile(
        {mvt_test::Layer("pois", {mvt_test::Feature(1, 1, {}, {Command(1, 1), ZigZag(3072), ZigZag(1024)})}, {}, {})});
    handle.OnLoaded(LayerOf(bytes), kTileStatusLoaded);
  }
};

TEST(GLMVTTileOverlayTest, APointFeatureDrawsItsIconAtItsPoint) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  using orvo_render_test::PixelAt;
  OneTileScene scene(1.0f, {}, std::make_shared<RedSymbols>(), std::make_shared<PointTileProvider>(), true);
  GLMVTTileOverlay& tiles = scene.tiles;
  scene.drawTwice();
  // (3072, 1024) of the tile is 6 pixels east, 2 south of its north-west
  // corner: GL row 5. Elsewhere nothing.
  EXPECT_GT(PixelAt(6, 5).r, 200);
  EXPECT_EQ(0, PixelAt(1, 1).r);
  EXPECT_EQ(0, PixelAt(2, 6).r);
  tiles.Release();
}

// Answers every tile with one label point in its middle whose geometry
// type names the point rule.
class LabelTileProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    const std::string bytes = mvt_test::Tile({mvt_test::Layer(
        "label", {mvt_test::Feature(1, 1, {0, 0, 1, 1}, {Command(1, 1), ZigZag(2048), ZigZag(2048)})},
        {"_geometry_type", "name"}, {mvt_test::StringValue("ST_Point"), mvt_test::StringValue("Pier")})});
    handle.OnLoaded(LayerOf(bytes), kTileStatusLoaded);
  }
};

TEST(GLMVTTileOverlayTest, ALabelStandsTenScaledPixelsOffItsPoint) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  using orvo_render_test::PixelAt;
  VectorLayerStyle entry;
  entry.name = "city";
  entry.point.label.showLabel = Constant(true);
  entry.point.label.content = "name";
  // Scale 0.25: the label stands 0.25 x 10 + 0.5 = 3 pixels off its point
  // (the multi-point overlay shifts it up the screen).
  OneTileScene scene(0.25f, {entry}, std::make_shared<RedSymbols>(), std::make_shared<LabelTileProvider>(), true);
  GLMVTTileOverlay& tiles = scene.tiles;
  scene.drawTwice();
  // The point is the surface's middle (GL rows 3-4 under a 2 x 2 icon);
  // its label stands 3 rows higher (GL rows 6-7).
  EXPECT_GT(PixelAt(4, 6).r, 200) << "the label";
  EXPECT_GT(PixelAt(3, 7).r, 200) << "the label";
  EXPECT_EQ(0, PixelAt(4, 3).r) << "nothing at the point itself";
  EXPECT_EQ(0, PixelAt(4, 4).r) << "nothing at the point itself";
  tiles.Release();
}
