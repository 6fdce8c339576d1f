// POI sprites over the terrain: item geometry and the overlap test, the
// POI filter, the collision layout, the item cache, and the icons and
// names drawn on the shared GL ES 3 context. The host's text service is a
// fake: every name measures 40 x 12 (or what a case sets) and draws as a
// red block; the icon "peak" is a green square.
#include "OrvoCommon/screen/gl_sprite_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace {

using orvo_common::PoiIconStyle;
using orvo_common::PoiIconStyleEntry;
using orvo_common::PoiIconStyleTable;

constexpr double kSpriteTestCentre = 100000.0;
constexpr int kSpriteTestFrame = 64;
constexpr int32_t kSpriteTypePeak = 500;
constexpr int32_t kSpriteTypeName = 501;

class SpriteFakeText : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string& name) override {
    if (name != "peak") return nullptr;
    std::vector<uint8_t> green;
    for (int i = 0; i < 4; ++i) green.insert(green.end(), {0, 255, 0, 255});
    return orvo_common::MakeSharedImage(2, 2, green);
  }
  void CalculateTextBoundSize(GLHostTextBlock* block, const GLHostTextStyle&, const GLHostPoiStyleDesc& font) override {
    ++measured;
    lastFontSize = font.fontSize;
    block->width = width;
    block->height = height;
  }
  void GenerateTextBitmap(GLHostTextBlock* block, const GLHostTextStyle&, const GLHostPoiStyleDesc&) override {
    std::vector<uint8_t> red;
    for (int i = 0; i < 4; ++i) red.insert(red.end(), {255, 0, 0, 255});
    block->bitmap = orvo_common::MakeSharedImage(2, 2, red);
  }
  double width = 40.0;
  double height = 12.0;
  int measured = 0;
  int32_t lastFontSize = 0;
};

// A layer without images of its own: icons come from the host service.
class SpriteNoImages : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
};

// Installs the fake as the process's host service for one test.
class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGLHostIconSource(text); }
  void TearDown() override { SetGLHostIconSource(nullptr); }
  std::shared_ptr<SpriteFakeText> text = std::make_shared<SpriteFakeText>();
};

std::shared_ptr<PoiFeature> SpriteFeature(double x, double y, const std::string& name, int32_t type, uint64_t priority,
                                          float minZoom = 0.0f, float maxZoom = 20.0f, int32_t subtype = 0) {
  auto f = std::make_shared<PoiFeature>();
  f->x = x;
  f->y = y;
  f->key = PoiFeatureKey(x, y);
  f->name = name;
  f->type = type;
  f->subtype = subtype;
  f->priority = priority;
  f->minZoom = minZoom;
  f->maxZoom = maxZoom;
  return f;
}

// One style for every zoom level.
std::shared_ptr<PoiIconStyleEntry> SpriteStyle(int32_t type, int32_t subtype, const PoiIconStyle& entry) {
  auto style = std::make_shared<PoiIconStyleEntry>();
  style->mainKey = type;
  style->subKey = subtype;
  style->styles.push_back(entry);
  style->zoomIndex.fill(0);
  return style;
}

PoiIconStyle SpriteIconEntry(int32_t size) {
  PoiIconStyle entry;
  entry.iconId = 1;
  entry.iconName = "peak";
  entry.iconWidth = entry.iconHeight = size;
  entry.iconBaseSize = orvo_common::kPoiIconBaseSize;
  entry.fontSize = 22;
  return entry;
}

TEST_F(SpriteTest, IconsAndTheirNamesArePlacedByAnchorSizeAndSide) {
  PoiIconStyle entry = SpriteIconEntry(32);
  entry.labelGapX = 3;
  entry.labelGapY = 2;
  auto style = SpriteStyle(kSpriteTypePeak, 0, entry);
  GLSpriteIconItem icon(SpriteFeature(0, 0, "Hill", kSpriteTypePeak, 1), style);
  EXPECT_DOUBLE_EQ(1.0, icon.AnchorY()) << "an icon stands on its point until it has a style";
  icon.SetZoomStyle(&style->styles[0], 12);
  icon.SetPosition(100, 200);
  icon.MarkDirty();
  icon.Update();
  EXPECT_DOUBLE_EQ(0.5, icon.AnchorX());
  EXPECT_DOUBLE_EQ(0.5, icon.AnchorY());
  const SpriteRect& r = icon.GetShape();
  EXPECT_DOUBLE_EQ(84, r.x);
  EXPECT_DOUBLE_EQ(184, r.y);
  EXPECT_DOUBLE_EQ(32, r.width);
  EXPECT_DOUBLE_EQ(32, r.height);
  struct Case {
    int32_t side;
    double x, y;
    int32_t alignment;
  };
  const Case cases[] = {{kSpriteLabelBelow, 100, 226, kSpriteTextCentred},
                        {kSpriteLabelAbove, 100, 174, kSpriteTextCentred},
                        {kSpriteLabelRight, 142, 200, kSpriteTextLeftAligned},
                        {kSpriteLabelLeft, 58, 200, kSpriteTextRightAligned}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    icon.SetLabelSide(c.side);
    icon.MarkDirty();
    icon.Update();
    ASSERT_NE(nullptr, icon.Label());
    EXPECT_DOUBLE_EQ(c.x, icon.Label()->PositionX());
    EXPECT_DOUBLE_EQ(c.y, icon.Label()->PositionY());
    EXPECT_EQ(c.alignment, icon.Label()->TextAlignment());
    // The bounds hold the icon and its name.
    const SpriteRect& b = icon.GetBounds();
    const SpriteRect& l = icon.Label()->GetShape();
    EXPECT_LE(b.x, std::min(r.x, l.x));
    EXPECT_GE(b.Right(), std::max(r.Right(), l.Right()));
    EXPECT_LE(b.y, std::min(r.y, l.y));
    EXPECT_GE(b.Bottom(), std::max(r.Bottom(), l.Bottom()));
  }
  // A clean icon leaves its name where it is.
  icon.Label()->SetPosition(0, 0);
  icon.Update();
  EXPECT_DOUBLE_EQ(0, icon.Label()->PositionX());
}

TEST_F(SpriteTest, DisplaySizesFontSizesAndTextureKeys) {
  PoiIconStyle entry;
  entry.iconScale = 150;
  entry.iconBaseSize = 64;
  double w = 0, h = 0;
  GLSpriteIconItem::DisplaySizeOf(entry, &w, &h);
  EXPECT_DOUBLE_EQ(96, w);
  EXPECT_DOUBLE_EQ(96, h);
  entry.fontSize = 22;
  EXPECT_EQ(22, GLSpriteLabelItem::FontSizeOf(entry));
  entry.textMode = orvo_common::kPoiTextModeInsideIcon;
  EXPECT_EQ(96, GLSpriteLabelItem::FontSizeOf(entry)) << "inside the icon: its default size";
  entry.iconWidth = 40;
  entry.iconHeight = 30;
  EXPECT_EQ(40, GLSpriteLabelItem::FontSizeOf(entry)) << "inside the icon: its display width";

  auto style = SpriteStyle(kSpriteTypeName, 0, PoiIconStyle());
  style->zoomIndex[12] = 3;
  style->zoomIndex[13] = 0xff;
  std::shared_ptr<GLSpriteLabelItem> label =
      GLSpriteLabelItem::Make(SpriteFeature(0, 0, "A", kSpriteTypeName, 1), style);
  EXPECT_EQ(3u | kSpriteKeyCentred | kSpriteKeyDirection0, label->TextureKey(12));
  label->SetTextAlignment(kSpriteTextRightAligned);
  EXPECT_EQ(3u | kSpriteKeyRightAligned | kSpriteKeyDirection0, label->TextureKey(12));
  EXPECT_EQ(~uint64_t{0}, label->TextureKey(13)) << "a no-style byte sign-extends";
}

TEST_F(SpriteTest, RectanglesThatShareAnEdgeDoNotOverlap) {
  struct Case {
    SpriteRect a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 10, 10}, false},                                          // shared vertical edge
      {{0, 0, 10, 10}, {0, 10, 10, 10}, false},                                          // shared horizontal edge
      {{0, 0, 10, 10}, {9.5, 9.5, 10, 10}, true}, {{0, 0, 10, 10}, {2, 2, 2, 2}, true},  // inside
      {{0, 0, 10, 10}, {5, 5, 0, 0}, false},                                             // no area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.overlap, SpriteRectsOverlap(c.a, c.b)) << c.b.x << "," << c.b.y;
    EXPECT_EQ(c.overlap, SpriteRectsOverlap(c.b, c.a));
  }
}

TEST_F(SpriteTest, AnIconWithoutTextShowsNoNameAndItsNameNeverCollides) {
  PoiIconStyle entry = SpriteIconEntry(20);
  entry.labelMode = orvo_common::kPoiLabelModeIconOnly;
  auto style = SpriteStyle(kSpriteTypePeak, 0, entry);
  GLSpriteIconItem a(SpriteFeature(0, 0, "Hill", kSpriteTypePeak, 1), style);
  GLSpriteIconItem b(SpriteFeature(0, 0, "Dale", kSpriteTypePeak, 1), style);
  for (GLSpriteIconItem* icon : {&a, &b}) icon->SetZoomStyle(&style->styles[0], 12);
  a.SetPosition(100, 100);
  b.SetPosition(100, 121);  // the name below a would lie over b's icon
  for (GLSpriteIconItem* icon : {&a, &b}) {
    icon->MarkDirty();
    icon->Update();
  }
  EXPECT_DOUBLE_EQ(0, a.Label()->Width());
  EXPECT_DOUBLE_EQ(0, a.Label()->Height());
  EXPECT_FALSE(a.Collides(b));
  EXPECT_EQ(0, text->measured) << "an icon-only entry is not measured";
}

TEST(SpriteFilterTest, OneFeatureAKeyTheNarrowerRangeThenTheHigherPriority) {
  const double quad[8] = {0, 0, 1000, 0, 1000, 1000, 0, 1000};
  auto wide = SpriteFeature(500, 500, "wide", kSpriteTypeName, 9, 10, 18);
  auto narrow = SpriteFeature(500, 500, "narrow", kSpriteTypeName, 1, 12, 16);
  auto low = SpriteFeature(600, 600, "low", kSpriteTypeName, 1, 10, 18);
  auto high = SpriteFeature(600, 600, "high", kSpriteTypeName, 5, 10, 18);
  auto first = SpriteFeature(700, 700, "first", kSpriteTypeName, 5, 10, 18);
  auto second = SpriteFeature(700, 700, "second", kSpriteTypeName, 5, 10, 18);
  auto outside = SpriteFeature(1500, 500, "outside", kSpriteTypeName, 1);
  auto tooDeep = SpriteFeature(800, 800, "deep", kSpriteTypeName, 1, 15, 18);
  auto edge = SpriteFeature(900, 900, "edge", kSpriteTypeName, 1, 14, 14);  // both ends included
  struct Case {
    PoiFeatureList in;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{wide, narrow}, {"narrow"}}, {{narrow, wide}, {"narrow"}}, {{low, high}, {"high"}},
      {{high, low}, {"high"}},      {{first, second}, {"first"}}, {{outside, tooDeep, edge}, {"edge"}},
  };
  for (const Case& c : cases) {
    PoiFeatureList out;
    GLSpriteOverlay::FilterFeatures(c.in, quad, 14.0f, &out);
    std::vector<std::string> names;
    for (const auto& f : out) names.push_back(f->name);
    EXPECT_EQ(c.names, names) << c.in.front()->name;
  }
}

TEST(SpriteCacheTest, PrunesToTheMaximumOnceMaximumPlusElasticityIsReached) {
  GLSpriteItemCache cache(kSpriteCacheMaximum, kSpriteCacheElasticity);
  auto style = SpriteStyle(kSpriteTypeName, 0, PoiIconStyle());
  std::shared_ptr<GLSpriteItem> item = GLSpriteLabelItem::Make(SpriteFeature(0, 0, "A", kSpriteTypeName, 1), style);
  for (uint64_t key = 0; key < 511; ++key) cache.Insert(key, item);
  EXPECT_EQ(511u, cache.Size());
  cache.Get(0);  // the oldest becomes the most recent
  cache.Insert(511, item);
  EXPECT_EQ(256u, cache.Size());
  EXPECT_NE(nullptr, cache.Get(0));
  EXPECT_EQ(nullptr, cache.Get(1));
  EXPECT_NE(nullptr, cache.Get(511));
  cache.Remove(511);
  EXPECT_EQ(nullptr, cache.Get(511));

  GLSpriteItemCache unbounded(0, kSpriteCacheElasticity);
  for (uint64_t key = 0; key < 600; ++key) unbounded.Insert(key, item);
  EXPECT_EQ(600u, unbounded.Size());
}

// The POIs of a fixed list for every key.
class SpritePoiList : public PoiFeatureSource {
 public:
  bool QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& keys) override {
    ++queries;
    if (keys.empty() || features.empty()) return false;
    out->insert(out->end(), features.begin(), features.end());
    return true;
  }
  PoiFeatureList features;
  int queries = 0;
};

class SpriteHeights : public GLTerrainHeights {
 public:
  bool GetAltitude(float* out, int64_t, int64_t, int32_t level) override {
    *out = height;
    asked = level;
    return loaded;
  }
  bool loaded = true;
  float height = 0.0f;
  int32_t asked = -1;
};

// A map context over a flat view of kSpriteTestFrame pixels about kSpriteTestCentre, one world
// unit a pixel, with the POIs, styles and heights of a test.
struct SpriteScene {
  explicit SpriteScene(float zoom, const float* viewProjection = nullptr)
      : view(MakeView(zoom, viewProjection)), owner(view), context(&owner, nullptr, &style) {
    style.SetImageCache(&images);
    context.UpdateMapState();
    sprites.SetMapContext(&context);
    sprites.SetPoiSource(&source);
    sprites.SetPoiStyles(&styles);
    sprites.SetTerrainHeights(&heights);
    TerrainView terrain;
    terrain.zoom = zoom;
    const double q[8] = {
        0, 0, 2 * kSpriteTestCentre, 0, 2 * kSpriteTestCentre, 2 * kSpriteTestCentre, 0, 2 * kSpriteTestCentre};
    std::copy(std::begin(q), std::end(q), terrain.quad);
    terrain.tileKeys = {1};
    views.push_back(terrain);
  }
  static orvo_owner_test::FlatView MakeView(float zoom, const float* viewProjection) {
    orvo_owner_test::FlatView v(kSpriteTestCentre, kSpriteTestCentre, kSpriteTestFrame);
    v.zoom = zoom;
    v.viewProjection = viewProjection;
    return v;
  }
  // A feature at screen pixel (x, y).
  std::shared_ptr<PoiFeature> At(double x, double y, const std::string& name, int32_t type, uint64_t priority,
                                 int32_t subtype = 0) {
    auto f = SpriteFeature(kSpriteTestCentre - kSpriteTestFrame / 2 + x, kSpriteTestCentre - kSpriteTestFrame / 2 + y,
                           name, type, priority, 0, 20, subtype);
    source.features.push_back(f);
    return f;
  }
  void AddStyle(int32_t type, int32_t subtype, const PoiIconStyle& entry) {
    styles[orvo_common::poiCategoryKey(type, subtype)] = SpriteStyle(type, subtype, entry);
  }
  std::vector<std::string> Drawn() const {
    std::vector<std::string> names;
    for (const GLSpriteItem* item : sprites.DrawnItems()) names.push_back(item->GetFeature()->name);
    return names;
  }

  orvo_owner_test::FlatView view;
  orvo_owner_test::FlatViewOwner owner;
  GLOverlayVectorStyle style;
  GLOverlayImageCache images{&style};
  GLOverlayMapContext context;
  SpritePoiList source;
  PoiIconStyleTable styles;
  SpriteHeights heights;
  GLSpriteOverlay sprites;
  std::vector<TerrainView> views;
};

TEST_F(SpriteTest, WithoutElevationNoSpriteAndOnceLoadedTheyAppear) {
  SpriteScene scene(14.0f);
  scene.AddStyle(kSpriteTypeName, 0, PoiIconStyle());
  scene.At(32, 32, "Hill", kSpriteTypeName, 1);
  scene.heights.loaded = false;
  scene.sprites.DrawSprites(scene.views);
  EXPECT_TRUE(scene.sprites.DrawnItems().empty());
  EXPECT_EQ(0, scene.heights.asked) << "the level that searches every loaded terrain tile";
  scene.heights.loaded = true;
  scene.sprites.DrawSprites(scene.views);
  EXPECT_EQ(std::vector<std::string>{"Hill"}, scene.Drawn());
  EXPECT_EQ(1u, scene.sprites.Cache().Size());
  // A steady view makes no new item and measures no text again.
  const int measured = text->measured;
  scene.sprites.DrawSprites(scene.views);
  EXPECT_EQ(1u, scene.sprites.Cache().Size());
  EXPECT_EQ(measured, text->measured);
  // Nothing is asked for a hidden overlay or an empty view list.
  const int queries = scene.source.queries;
  scene.sprites.DrawSprites({});
  scene.sprites.SetHidden(true);
  scene.sprites.DrawSprites(scene.views);
  EXPECT_EQ(queries, scene.source.queries);
  EXPECT_TRUE(scene.sprites.DrawnItems().empty());
}

// A POI whose lifted point lies beyond the camera's far plane or behind
// the eye stands where no terrain is drawn and gets no sprite. The depth
// comes from the view-projection matrix over the point about the map
// centre; without a matrix every POI is drawn.
TEST_F(SpriteTest, OnlyPoisTheCameraDrawsInDepthGetSprites) {
  struct Case {
    const char* what;
    bool matrix;
    // Entries of the column-major matrix over the identity: the depth's
    // share of the height and of y about the centre, the depth's offset
    // and w's.
    float depthPerHeight;
    float depthPerY;
    float depthOffset;
    float w;
    float height;
    bool drawn;
  };
  const Case cases[] = {
      {"no matrix", false, 1, 0, 5, 1, 0, true},
      {"between the near and far planes", true, 1, 0, 0, 1, 0, true},
      {"beyond the far plane", true, 1, 0, 1.5f, 1, 0, false},
      {"lifted back in front of the far plane", true, -1, 0, 1.5f, 1, 1, true},
      {"behind the eye", true, 1, 0, 0, -1, 0, false},
      {"8 units south of the centre, in depth 0.8", true, 1, 0.1f, 0, 1, 0, true},
      {"8 units south of the centre, beyond the far plane", true, 1, 0.2f, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[6] = c.depthPerY;
    m[10] = c.depthPerHeight;
    m[14] = c.depthOffset;
    m[15] = c.w;
    SpriteScene scene(14.0f, c.matrix ? m : nullptr);
    scene.AddStyle(kSpriteTypeName, 0, PoiIconStyle());
    scene.At(32, 40, "Hill", kSpriteTypeName, 1);
    scene.heights.height = c.height;
    scene.sprites.DrawSprites(scene.views);
    EXPECT_EQ(c.drawn ? std::vector<std::string>{"Hill"} : std::vector<std::string>{}, scene.Drawn());
  }
}

// A view of more POIs than the item cache keeps: every item of the frame
// stays cached, so a steady view makes none again and measures no name
// again.
TEST_F(SpriteTest, AViewOfMorePoisThanTheCacheKeepsAllItsItems) {
  const size_t count = kSpriteCacheMaximum + kSpriteCacheElasticity + 1;
  SpriteScene scene(14.0f);
  scene.AddStyle(kSpriteTypeName, 0, PoiIconStyle());
  for (size_t i = 0; i < count; ++i)
    scene.At(static_cast<double>(i % kSpriteTestFrame), static_cast<double>(i / kSpriteTestFrame), "Hill",
             kSpriteTypeName, 1);
  scene.sprites.DrawSprites(scene.views);
  EXPECT_EQ(count, scene.sprites.Cache().Size());
  const int measured = text->measured;
  scene.sprites.DrawSprites(scene.views);
  EXPECT_EQ(count, scene.sprites.Cache().Size());
  EXPECT_EQ(measured, text->measured) << "no item made again";
}

TEST_F(SpriteTest, TheLayoutPlacesByPriorityMovesNamesAndKeepsWhatMustShow) {
  struct Case {
    const char* what;
    float zoom;
    int32_t subtype;  // of the low-priority name "B" over "A"
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {"an overlapped name is dropped", 14.0f, 0, {"A"}},
      {"at zoom 4 subtype 30 stays, drawn after the placed", 4.0f, 30, {"A", "B"}},
      {"at zoom 6 subtype 30 is dropped", 6.0f, 30, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteScene scene(c.zoom);
    scene.AddStyle(kSpriteTypeName, 0, PoiIconStyle());
    scene.AddStyle(kSpritePoiTypeSpecial, c.subtype, PoiIconStyle());
    scene.At(32, 32, "A", kSpriteTypeName, 9);
    scene.At(40, 34, "B", kSpritePoiTypeSpecial, 1, c.subtype);
    scene.sprites.DrawSprites(scene.views);
    EXPECT_EQ(c.drawn, scene.Drawn());
  }
}

TEST_F(SpriteTest, AHiddenReserveMovesOthersAndANameMovesToAFreeSide) {
  SpriteScene scene(14.0f);
  scene.AddStyle(kSpritePoiTypeSpecial, kSpriteSubtypeHidden, PoiIconStyle());
  scene.AddStyle(kSpriteTypePeak, 0, SpriteIconEntry(16));
  // The reserve sits where the icon's name would go below it.
  scene.At(32, 50, "reserve", kSpritePoiTypeSpecial, 9, kSpriteSubtypeHidden);
  scene.At(32, 32, "Hill", kSpriteTypePeak, 5);
  scene.sprites.DrawSprites(scene.views);
  ASSERT_EQ(2u, scene.sprites.DrawnItems().size());
  GLSpriteIconItem* icon = nullptr;
  for (GLSpriteItem* item : scene.sprites.DrawnItems()) {
    if (item->GetKind() == kSpriteKindIcon) icon = static_cast<GLSpriteIconItem*>(item);
  }
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ(kSpriteLabelAbove, icon->GetLabelSide()) << "below collides with the reserve, above is free";

  // Reserves on all four sides: icon and name go together.
  SpriteScene boxed(14.0f);
  boxed.AddStyle(kSpritePoiTypeSpecial, kSpriteSubtypeHidden, PoiIconStyle());
  boxed.AddStyle(kSpriteTypePeak, 0, SpriteIconEntry(16));
  boxed.At(32, 50, "south", kSpritePoiTypeSpecial, 9, kSpriteSubtypeHidden);
  boxed.At(32, 14, "north", kSpritePoiTypeSpecial, 9, kSpriteSubtypeHidden);
  boxed.At(62, 32, "east", kSpritePoiTypeSpecial, 9, kSpriteSubtypeHidden);
  boxed.At(2, 32, "west", kSpritePoiTypeSpecial, 9, kSpriteSubtypeHidden);
  boxed.At(32, 32, "Hill", kSpriteTypePeak, 5);
  boxed.sprites.DrawSprites(boxed.views);
  for (const std::string& name : boxed.Drawn()) EXPECT_NE("Hill", name);
  EXPECT_EQ(4u, boxed.Drawn().size());
}

// The sprites of a frame follow from that frame's POIs alone, whatever the
// frames before drew: POIs whose tiles or heights come late, in any order,
// end in the layout that one frame of all of them gives. "D" takes the
// place of Hill's name below it until "A" drops it; a name that moved to
// another side for "D" would stay above Hill and drop "C".
TEST_F(SpriteTest, TheSpritesOfAFrameDoNotDependOnTheOrderTheirPoisCameIn) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> frames;  // the POIs each frame has
  };
  const std::vector<std::string> all = {"A", "D", "Hill", "C"};
  const Case cases[] = {
      {"all in one frame", {all}},
      {"the first name a frame late", {{"D", "Hill", "C"}, all}},
      {"one more each frame, the lowest first", {{"C"}, {"C", "Hill"}, {"C", "Hill", "D"}, all}},
      {"the first name first", {{"A"}, all}},
      {"all, then without the first name, then all", {all, {"D", "Hill", "C"}, all}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteScene scene(14.0f);
    scene.AddStyle(kSpriteTypeName, 0, PoiIconStyle());
    scene.AddStyle(kSpriteTypePeak, 0, SpriteIconEntry(16));
    // Icon 24..40 high, its name below 40..52, above 12..24 (names 40 x 12).
    scene.At(32, 60, "A", kSpriteTypeName, 9);
    scene.At(32, 50, "D", kSpriteTypeName, 7);
    scene.At(32, 32, "Hill", kSpriteTypePeak, 5);
    scene.At(32, 8, "C", kSpriteTypeName, 1);
    const PoiFeatureList features = scene.source.features;
    for (const std::vector<std::string>& frame : c.frames) {
      scene.source.features.clear();
      for (const std::shared_ptr<const PoiFeature>& f : features) {
        if (std::find(frame.begin(), frame.end(), f->name) != frame.end()) scene.source.features.push_back(f);
      }
      scene.sprites.DrawSprites(scene.views);
    }
    // By top edge: C, Hill with its name below (D dropped under A), A.
    EXPECT_EQ((std::vector<std::string>{"C", "Hill", "A"}), scene.Drawn());
    for (const GLSpriteItem* item : scene.sprites.DrawnItems()) {
      if (item->GetKind() == kSpriteKindIcon)
        EXPECT_EQ(kSpriteLabelBelow, static_cast<const GLSpriteIconItem*>(item)->GetLabelSide());
    }
  }
}

// Text inside the icon collides as the fitted name it is drawn as, from
// the first layout on: unfitted (40 x 12 about the icon's centre) it would
// reach "A", drop the icon, and an icon never drawn would never shrink.
TEST_F(SpriteTest, TextInsideAnIconCollidesAsItIsDrawnFromTheFirstFrame) {
  SpriteScene scene(14.0f);
  PoiIconStyle entry = SpriteIconEntry(16);
  entry.textMode = orvo_common::kPoiTextModeInsideIcon;
  scene.AddStyle(kSpriteTypePeak, 0, entry);
  scene.AddStyle(kSpriteTypeName, 0, PoiIconStyle());
  scene.At(70, 32, "A", kSpriteTypeName, 9);  // 50..90 across
  scene.At(32, 32, "Hill", kSpriteTypePeak, 5);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    scene.sprites.DrawSprites(scene.views);
    EXPECT_EQ((std::vector<std::string>{"Hill", "A"}), scene.Drawn());
  }
  const GLSpriteItem* hill = scene.sprites.DrawnItems()[0];
  ASSERT_EQ(kSpriteKindIcon, hill->GetKind());
  const GLSpriteLabelItem* name = static_cast<const GLSpriteIconItem*>(hill)->Label();
  EXPECT_NEAR(8.0, name->Width(), 1e-4) << "40 x 0.4 x 0.5";
  EXPECT_NEAR(2.4, name->Height(), 1e-4);
  EXPECT_DOUBLE_EQ(16, hill->GetBounds().width);
}

// A name measured with no width or no height (an empty name, a host text
// service that measured nothing) is not scaled into its icon by a scale
// of 0 / 0: its size stays finite, no larger than measured, and the icon
// is drawn.
TEST_F(SpriteTest, TextInsideAnIconMeasuredAsNothingKeepsAFiniteSize) {
  struct Case {
    double width, height;
  };
  for (const Case& c : {Case{0, 12}, Case{40, 0}, Case{0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    text->width = c.width;
    text->height = c.height;
    SpriteScene scene(14.0f);
    PoiIconStyle entry = SpriteIconEntry(16);
    entry.textMode = orvo_common::kPoiTextModeInsideIcon;
    scene.AddStyle(kSpriteTypePeak, 0, entry);
    scene.At(32, 32, "Hill", kSpriteTypePeak, 5);
    for (int frame = 0; frame < 2; ++frame) scene.sprites.DrawSprites(scene.views);
    ASSERT_EQ(1u, scene.sprites.DrawnItems().size());
    const GLSpriteItem* hill = scene.sprites.DrawnItems()[0];
    ASSERT_EQ(kSpriteKindIcon, hill->GetKind());
    const GLSpriteLabelItem* name = static_cast<const GLSpriteIconItem*>(hill)->Label();
    EXPECT_TRUE(std::isfinite(name->Width()) && name->Width() <= c.width) << name->Width();
    EXPECT_TRUE(std::isfinite(name->Height()) && name->Height() <= c.height) << name->Height();
    EXPECT_TRUE(std::isfinite(hill->GetBounds().width));
  }
}

TEST_F(SpriteTest, AStyleThatGainsAnIconMakesANewItemAndTheOldOneStaysCached) {
  SpriteScene scene(14.0f);
  auto style = std::make_shared<PoiIconStyleEntry>();
  style->mainKey = kSpriteTypePeak;
  style->styles = {PoiIconStyle(), SpriteIconEntry(16)};
  for (int z = 0; z < orvo_common::kPoiZoomLevelCount; ++z) style->zoomIndex[z] = z < 15 ? 0 : 1;
  scene.styles[orvo_common::poiCategoryKey(kSpriteTypePeak, 0)] = style;
  scene.At(32, 32, "Hill", kSpriteTypePeak, 5);
  scene.sprites.DrawSprites(scene.views);
  ASSERT_EQ(1u, scene.sprites.DrawnItems().size());
  EXPECT_EQ(kSpriteKindLabel, scene.sprites.DrawnItems()[0]->GetKind());
  scene.views[0].zoom = 15.0f;
  scene.sprites.DrawSprites(scene.views);
  ASSERT_EQ(1u, scene.sprites.DrawnItems().size());
  EXPECT_EQ(kSpriteKindIcon, scene.sprites.DrawnItems()[0]->GetKind());
  EXPECT_EQ(2u, scene.sprites.Cache().Size());
}

bool WaitForSpriteTasks(GLOverlayMapContext* context, size_t count) {
  for (int i = 0; i < 100000 && context->GetPendingTasks()->size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return context->GetPendingTasks()->size() >= count;
}

// Red, green or neither at pixel (x, y) of the top-down frame.
orvo_render_test::Rgba SpritePixel(const std::vector<uint8_t>& frame, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kSpriteTestFrame + x) * 4;
  return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
}

TEST_F(SpriteTest, IconsAndNamesAreDrawnWhereTheyArePlacedOnceTheNamesBitmapIsBack) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLRenderContext render;
  orvo_render_test::FrameTarget target(kSpriteTestFrame);
  SpriteScene scene(14.0f);
  scene.context.SetRenderContext(&render);
  scene.context.SetWorker(std::make_shared<OverlayWorker>(1));
  auto lines = std::make_shared<SpriteNoImages>();
  scene.style.SetResourceProvider(lines);
  scene.AddStyle(kSpriteTypePeak, 0, SpriteIconEntry(16));
  scene.At(32, 24, "Hill", kSpriteTypePeak, 5);  // icon 24..40 x 16..32, name 12..52 x 32..44

  orvo_render_test::ClearTo(0, 0, 0, 0);
  scene.sprites.DrawSprites(scene.views);
  std::vector<uint8_t> frame = target.Image();
  EXPECT_EQ(255, SpritePixel(frame, 32, 24).g) << "the icon";
  EXPECT_EQ(0, SpritePixel(frame, 14, 38).r) << "no name before its bitmap is back";
  ASSERT_TRUE(WaitForSpriteTasks(&scene.context, 1));
  scene.context.GetPendingTasks()->RunAll();

  orvo_render_test::ClearTo(0, 0, 0, 0);
  scene.sprites.DrawSprites(scene.views);
  frame = target.Image();
  EXPECT_EQ(255, SpritePixel(frame, 32, 24).g) << "the icon";
  EXPECT_EQ(255, SpritePixel(frame, 14, 38).r) << "the name's left end";
  EXPECT_EQ(255, SpritePixel(frame, 50, 42).r) << "the name's right end";
  EXPECT_EQ(0, SpritePixel(frame, 10, 38).a) << "left of the name";
  EXPECT_EQ(0, SpritePixel(frame, 32, 47).a) << "below the name";
  EXPECT_EQ(0, SpritePixel(frame, 32, 12).a) << "above the icon";

  // Text inside the icon: the name is scaled to half the icon's fit.
  SpriteScene inside(14.0f);
  inside.context.SetRenderContext(&render);
  inside.context.SetWorker(std::make_shared<OverlayWorker>(1));
  inside.style.SetResourceProvider(lines);
  PoiIconStyle entry = SpriteIconEntry(40);
  entry.textMode = orvo_common::kPoiTextModeInsideIcon;
  inside.AddStyle(kSpriteTypePeak, 0, entry);
  text->width = 60;
  text->height = 20;
  inside.At(32, 32, "Crag", kSpriteTypePeak, 5);
  inside.sprites.DrawSprites(inside.views);
  ASSERT_EQ(1u, inside.sprites.DrawnItems().size());
  auto* icon = static_cast<GLSpriteIconItem*>(inside.sprites.DrawnItems()[0]);
  EXPECT_NEAR(20.0, icon->Label()->Width(), 1e-4);
  EXPECT_NEAR(20.0 / 3.0, icon->Label()->Height(), 1e-4);
  EXPECT_DOUBLE_EQ(32, icon->Label()->PositionX());
  EXPECT_DOUBLE_EQ(32, icon->Label()->PositionY());
  EXPECT_EQ(40, text->lastFontSize) << "measured at the icon's width";

  // A name the host measured as nothing is not scaled (no division by 0).
  SpriteScene empty(14.0f);
  empty.context.SetRenderContext(&render);
  empty.style.SetResourceProvider(lines);
  empty.AddStyle(kSpriteTypePeak, 0, entry);
  text->width = text->height = 0;
  empty.At(32, 32, "Crag", kSpriteTypePeak, 5);
  empty.sprites.DrawSprites(empty.views);
  ASSERT_EQ(1u, empty.sprites.DrawnItems().size());
  auto* bare = static_cast<GLSpriteIconItem*>(empty.sprites.DrawnItems()[0]);
  EXPECT_EQ(0.0, bare->Label()->Width());
  EXPECT_EQ(0.0, bare->Label()->Height());
}

TEST_F(SpriteTest, WithoutAWorkerANameAsksForNoBitmapAndAGoneNameTakesNoResult) {
  SpriteScene scene(14.0f);
  scene.AddStyle(kSpriteTypeName, 0, PoiIconStyle());
  scene.At(32, 32, "Hill", kSpriteTypeName, 1);
  scene.sprites.DrawSprites(scene.views);
  ASSERT_EQ(1u, scene.sprites.DrawnItems().size());
  auto* label = static_cast<GLSpriteLabelItem*>(scene.sprites.DrawnItems()[0]);
  EXPECT_FALSE(label->RequestPending()) << "no worker: nothing posted";

  auto style = SpriteStyle(kSpriteTypeName, 0, PoiIconStyle());
  scene.context.SetWorker(std::make_shared<OverlayWorker>(1));
  std::shared_ptr<GLSpriteLabelItem> gone =
      GLSpriteLabelItem::Make(SpriteFeature(0, 0, "Gone", kSpriteTypeName, 1), style);
  gone->SetMapContext(&scene.context);
  gone->SetZoomStyle(&style->styles[0], 12);
  GLDrawCommand command;
  gone->Draw(&command);
  EXPECT_TRUE(gone->RequestPending());
  std::weak_ptr<GLSpriteLabelItem> weak = gone;
  gone.reset();
  scene.context.SetWorker(nullptr);  // joins the worker after its task
  scene.context.GetPendingTasks()->RunAll();
  EXPECT_TRUE(weak.expired());
}

// The SDK wrapper's frame through its dispatcher: a terrain that paints
// the frame blue in pass 0, the tile-provider manager's one view, and the
// embedded sprites drawn after the containers' pass 3.
class SpriteFrameViews : public SdkTileProviderManager {
 public:
  const std::vector<TerrainView>& TerrainViews() const override { return views; }
  std::vector<TerrainView> views;
};

class SpriteFrameTerrain : public GLOverlay {
 public:
  void Draw() override { orvo_render_test::ClearTo(0, 0, 1, 1); }
};

std::unique_ptr<GLOverlay> MakeSpriteFrameOverlay(int32_t typeCode) {
  if (typeCode == orvo_common::kTypeTerrain) return std::make_unique<SpriteFrameTerrain>();
  return std::make_unique<GLOverlay>();
}

TEST_F(SpriteTest, TheDispatcherDrawsItsSpritesInPassThreeOverTheTerrainWhileSwitchedOn) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  orvo_render_test::FrameTarget target(kSpriteTestFrame);
  SpriteScene scene(14.0f);  // its owner, POIs and styles; its own context stays unused
  scene.AddStyle(kSpriteTypePeak, 0, SpriteIconEntry(16));
  scene.At(32, 24, "", kSpriteTypePeak, 5);  // icon 24..40 x 8..24, no name
  SpriteFrameViews manager;
  manager.views = scene.views;
  GLOverlayDispatcher dispatcher(&scene.owner, nullptr, nullptr, &manager, nullptr);
  dispatcher.SetOverlayMaker(MakeSpriteFrameOverlay);
  auto images = std::make_shared<SpriteNoImages>();
  dispatcher.GetStyleConfig()->SetResourceProvider(images);
  GLSpriteOverlay* sprites = dispatcher.Sprites();
  ASSERT_NE(nullptr, sprites);
  EXPECT_EQ(dispatcher.OwnContainer()->GetMapContext(), sprites->GetMapContext());
  sprites->SetPoiSource(&scene.source);
  sprites->SetPoiStyles(&scene.styles);
  dispatcher.PrepareAuxOverlays(0);

  struct Case {
    const char* what;
    bool spriteSwitch;
    bool manager;
    bool iconDrawn;
  };
  const Case cases[] = {
      {"switched on: the icon over the terrain", true, true, true},
      {"switched off: no sprites, the pass still runs its tasks", false, true, false},
      {"no views", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dispatcher.SetSpriteSwitch(c.spriteSwitch);
    manager.views = c.manager ? scene.views : std::vector<TerrainView>{};
    orvo_render_test::ClearTo(0, 0, 0, 0);
    dispatcher.Draw(orvo_common::kMapStatePass);
    std::vector<uint8_t> frame = target.Image();
    EXPECT_EQ(255, SpritePixel(frame, 32, 16).b) << "pass 0 draws the terrain and no sprite";
    EXPECT_EQ(0, SpritePixel(frame, 32, 16).g);
    bool ran = false;
    dispatcher.OwnContainer()->GetMapContext()->GetPendingTasks()->Append([&ran] { ran = true; });
    dispatcher.Draw(orvo_common::kTaskPass);
    EXPECT_TRUE(ran) << "the own container's pass 3 runs its tasks";
    frame = target.Image();
    EXPECT_EQ(c.iconDrawn ? 255 : 0, SpritePixel(frame, 32, 16).g) << "the icon";
    EXPECT_EQ(c.iconDrawn ? 0 : 255, SpritePixel(frame, 32, 16).b);
    EXPECT_EQ(255, SpritePixel(frame, 32, 40).b) << "the terrain beside the icon stays";
    EXPECT_EQ(255, SpritePixel(frame, 10, 16).b);
    // Switched off, the sprites keep what they drew last.
    if (c.spriteSwitch) EXPECT_EQ(c.iconDrawn ? 1u : 0u, sprites->DrawnItems().size());
  }
  // Torn down with its items' textures made: they go before the own
  // container's render context (ASan).
}

}  // namespace
