#include <cjson/cJSON.h>
#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "overlay/arrow/arrow_style_operator.h"
#include "overlay/arrow/arrow_style_record.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

vitrel::SmartPtr<ArrowStyleRecord> ParseStyleText(ArrowStyleKind kind, const std::string& text) {
  return ParseArrowStyleText(kind, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

const TwistArrowStyleEntry* AsTwistEntry(const ArrowStyleEntry* entry) {
  return entry != nullptr && entry->kind == kArrowStyleKindTwist ? static_cast<const TwistArrowStyleEntry*>(entry)
                                                                 : nullptr;
}

float StyleRad(float degrees) { return static_cast<float>(degrees * kArrowDegreesToRadians); }

// --- the style format --------------------------------------------------------

TEST(ArrowStyleRecordTest, TwistedEntriesTakeDefaultsAndNormalise) {
  struct Case {
    const char* name;
    const char* text;
    int32_t type;
    float width;
    float purfle;
  };
  const Case cases[] = {
      // "type" defaults to 1: the width is metres, kept in world units.
      // The default band (0.5 at head width rate 1) is cut to 0.9.
      {"distance default", R"([{"width":10,"level":[16]}])", 1, 10.0f * kArrowLengthScale, 0.9f},
      // 2 x 0.5 + 1 >= 2 x 1: the band is cut to (2 - 1) x 0.9.
      {"purfle cut", R"([{"type":0,"headWidthRate":1,"purfleWidthRatio":0.5,"width":10,"level":[16]}])", 0, 10.0f,
       0.9f},
      {"purfle kept", R"([{"type":0,"headWidthRate":2,"purfleWidthRatio":0.5,"level":[16]}])", 0,
       kTwistStyleDefaultWidth, 0.5f},
      // Names match without regard to case; a wrong-typed member keeps its
      // default, unknown members are ignored.
      {"case and types", R"([{"TYPE":"0","Width":"7","HEADWIDTHRATE":3,"bogus":1,"level":[1]}])", 0,
       kTwistStyleDefaultWidth, kTwistStyleDefaultPurfleWidthRatio},
      // A number no float holds keeps the default.
      {"huge width", R"([{"type":0,"width":1e300,"headWidthRate":3,"level":[1]}])", 0, kTwistStyleDefaultWidth,
       kTwistStyleDefaultPurfleWidthRatio},
      // A cut band past the float range is held at its largest value.
      {"huge rates", R"([{"type":0,"headWidthRate":3e38,"purfleWidthRatio":3e38,"level":[1]}])", 0,
       kTwistStyleDefaultWidth, FLT_MAX},
      {"hex type", R"([{"type":"0x0","width":3,"headWidthRate":3,"level":[1]}])", 0, 3.0f,
       kTwistStyleDefaultPurfleWidthRatio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = ParseStyleText(kArrowStyleKindTwist, c.text);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->entryCount(), 1u);
    const TwistArrowStyleEntry* e = AsTwistEntry(record->entryAt(0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, c.type);
    EXPECT_FLOAT_EQ(e->width, c.width);
    EXPECT_FLOAT_EQ(e->purfleWidthRatio, c.purfle);
    EXPECT_FLOAT_EQ(e->headAngle, kTwistStyleDefaultHeadAngle);
    EXPECT_FLOAT_EQ(e->tailFittleScale, kTwistStyleDefaultTailFittleScale);
  }
}

TEST(ArrowStyleRecordTest, ColoursReadFromNumbersAndHexStrings) {
  const char* texts[] = {
      R"([{"surfaceColor":"ff00ff00","level":[1]}])",
      R"([{"surfaceColor":4278255360,"level":[1]}])",
      R"([{"SURFACECOLOR":"0xFF00FF00","level":[1]}])",
      // The 64-bit value cut to 32 bits.
      R"([{"surfaceColor":8573222656,"level":[1]}])",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto record = ParseStyleText(kArrowStyleKindWing, text);
    ASSERT_NE(record, nullptr);
    const auto* e = static_cast<const WingArrowStyleEntry*>(record->entryAt(0));
    ASSERT_EQ(e->kind, kArrowStyleKindWing);
    EXPECT_EQ(e->surfaceColor, 4278255360u);
    EXPECT_EQ(e->wallColor, kWingStyleDefaultWallColor);
  }
  // Huge and negative numbers saturate before the cut instead of overflowing.
  auto record =
      ParseStyleText(kArrowStyleKind3D, R"([{"surfaceColor":1e300,"wallColor":-1,"shadowColor":true,"level":[1]}])");
  ASSERT_NE(record, nullptr);
  const auto* e = static_cast<const Arrow3DStyleEntry*>(record->entryAt(0));
  ASSERT_EQ(e->kind, kArrowStyleKind3D);
  EXPECT_EQ(e->surfaceColor, 0xffffffffu);
  EXPECT_EQ(e->wallColor, 0xffffffffu);
  EXPECT_EQ(e->shadowColor, kArrow3DStyleDefaultShadowColor);
  EXPECT_EQ(e->type, kArrow3DStyleDefaultType);
  EXPECT_FLOAT_EQ(e->width, kArrow3DStyleDefaultWidth);
}

TEST(ArrowStyleRecordTest, BrokenDocumentsFail) {
  const char* texts[] = {
      R"({"width":10,"level":[16]})",     // root object
      R"([1,"a",null,[{"level":[3]}]])",  // no object elements
      R"([{"width":10}])",                // no level listed
      R"([{"level":"16"}])",              // level not an array
      R"([{"level":["16",null,{}]}])",    // no number among the levels
      R"([{"level":[16]})",               // not JSON
      "",
  };
  for (ArrowStyleKind kind : {kArrowStyleKindTwist, kArrowStyleKindWing, kArrowStyleKind3D}) {
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      EXPECT_EQ(ParseStyleText(kind, text), nullptr);
    }
  }
  EXPECT_EQ(ParseStyleText(kArrowStyleKindNone, R"([{"level":[1]}])"), nullptr);
}

TEST(ArrowStyleRecordTest, NonArrayRootLeavesTheRecordAlone) {
  ArrowStyleRecord record;
  cJSON* good = cJSON_Parse(R"([{"width":3,"level":[5,7]}])");
  ASSERT_TRUE(parseTwistArrowStyle(good, &record));
  cJSON_Delete(good);
  cJSON* object = cJSON_Parse(R"({"level":[1]})");
  EXPECT_FALSE(parseTwistArrowStyle(object, &record));
  EXPECT_FALSE(parseTwistArrowStyle(nullptr, &record));
  cJSON_Delete(object);
  EXPECT_EQ(record.entryCount(), 1u);
  EXPECT_EQ(record.levels().size(), 2u);
}

TEST(ArrowStyleRecordTest, EntryForLevel) {
  // Entry widths name the entries: 10 -> 1, 15 -> 2, 18 -> 3.
  auto record = ParseStyleText(kArrowStyleKindTwist, R"([{"type":0,"width":2,"level":[15]},
      {"type":0,"width":3,"level":[18]},{"type":0,"width":1,"level":[10]}])");
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->levels(), (std::vector<float>{10.0f, 15.0f, 18.0f}));
  struct Case {
    int32_t level;
    float width;
  };
  const Case cases[] = {{12, 1}, {15, 2}, {20, 3}, {3, 1}, {10, 1}, {17, 2}, {18, 3}, {-1, 1}, {INT32_MAX, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const ArrowStyleEntry* e = record->selectEntry(c.level);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->width, c.width);
  }
  float taken = 0.0f;
  EXPECT_FALSE(FindStyleLevel(5, {}, &taken));
  // A single listed level equal to the asked one pairs with nothing: the
  // caller falls back to the smallest key.
  EXPECT_FALSE(FindStyleLevel(16, {16.0f}, &taken));
  auto single = ParseStyleText(kArrowStyleKindTwist, R"([{"width":4,"type":0,"level":[16]}])");
  ASSERT_NE(single, nullptr);
  ASSERT_NE(single->selectEntry(16), nullptr);
  EXPECT_FLOAT_EQ(single->selectEntry(16)->width, 4.0f);
}

TEST(ArrowStyleRecordTest, LevelKeysAndDuplicates) {
  auto record = ParseStyleText(kArrowStyleKindTwist, R"([{"type":0,"width":1,"level":[15.57,16]},
      {"type":0,"width":2,"level":[16,"x",-2.5]}])");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->levels(), (std::vector<float>{-2.5f, 15.57f, 16.0f, 16.0f}));
  const auto& map = record->levelMap();
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at(155), 0u);
  EXPECT_EQ(map.at(160), 1u);  // the later entry wins
  EXPECT_EQ(map.at(-25), 1u);
  EXPECT_FLOAT_EQ(record->selectEntry(16)->width, 2.0f);

  // Keys of huge levels are clamped before truncation.
  const struct {
    double level;
    int32_t key;
  } keys[] = {{1e300, INT32_MAX}, {-1e300, INT32_MIN}, {214748364.8, INT32_MAX}, {-0.05, 0}, {15.57, 155}, {NAN, 0}};
  for (const auto& k : keys) EXPECT_EQ(ArrowStyleLevelKey(k.level), k.key) << k.level;
  auto huge = ParseStyleText(kArrowStyleKindWing, R"([{"width":1,"level":[1e300,-1e300]}])");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->levelMap().begin()->first, INT32_MIN);
  EXPECT_NE(huge->selectEntry(0), nullptr);
}

TEST(ArrowStyleRecordTest, ManyEntriesAndLevels) {
  std::string text = "[";
  const int kEntries = 2000;
  for (int i = 0; i < kEntries; ++i) {
    text += (i ? "," : "") + std::string("{\"type\":0,\"width\":") + std::to_string(i) + ",\"level\":[" +
            std::to_string(i) + "]}";
  }
  text += "]";
  auto record = ParseStyleText(kArrowStyleKindTwist, text);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->entryCount(), static_cast<size_t>(kEntries));
  EXPECT_FLOAT_EQ(record->selectEntry(1234)->width, 1234.0f);
  EXPECT_FLOAT_EQ(record->selectEntry(99999)->width, static_cast<float>(kEntries - 1));
}

TEST(ArrowStyleRecordTest, CopySwapAndScale) {
  auto zoom =
      ParseStyleText(kArrowStyleKindTwist, R"([{"type":0,"width":5,"level":[3]},{"type":0,"width":6,"level":[4]}])");
  auto distance = ParseStyleText(kArrowStyleKindTwist, R"([{"width":5,"level":[3]},{"type":0,"width":6,"level":[4]}])");
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(distance, nullptr);

  ArrowStyleRecord copy;
  copy.copyFrom(*zoom);
  copy.scaleWidths(2.0f);
  EXPECT_FLOAT_EQ(copy.entryAt(0)->width, 10.0f);
  EXPECT_FLOAT_EQ(copy.entryAt(1)->width, 12.0f);
  EXPECT_FLOAT_EQ(zoom->entryAt(0)->width, 5.0f);  // deep copy
  EXPECT_EQ(copy.levelMap(), zoom->levelMap());
  for (float factor : {0.0f, -1.0f, NAN}) {
    copy.scaleWidths(factor);
    EXPECT_FLOAT_EQ(copy.entryAt(0)->width, 10.0f);
  }
  // A first entry of a distance style keeps every width.
  ArrowStyleRecord d;
  d.copyFrom(*distance);
  d.scaleWidths(2.0f);
  EXPECT_FLOAT_EQ(d.entryAt(1)->width, 6.0f);

  d.swap(copy);
  EXPECT_FLOAT_EQ(d.entryAt(0)->width, 10.0f);
  EXPECT_EQ(copy.entryCount(), 0u);
  EXPECT_TRUE(copy.levels().empty());
  d.clear();
  EXPECT_EQ(d.selectEntry(3), nullptr);
  EXPECT_EQ(d.firstKeyEntry(), nullptr);
}

// --- the operators -------------------------------------------------------------

void ApplyStyleText(CMapArrowStyleOperatorImpl& op, const std::string& text) {
  op.setArrowStyleParam(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

constexpr const char* kHeadExample =
    R"([{"type":0,"width":10,"headWidthRate":1,"headAngle":60,"purfleWidthRatio":0.5,"level":[10]}])";

TEST(ArrowStyleOperatorTest, TwistedSizes) {
  struct Case {
    const char* name;
    const char* text;
    float width;
    float head;
  };
  const float w = 10.0f;
  const Case cases[] = {
      // purfle 0.5 is cut to 0.9: 10 tan 60 + 10 x 0.9 / sin 30.
      {"example", kHeadExample, w, w * tanf(StyleRad(60.0f)) + w * 0.9f / sinf(StyleRad(30.0f))},
      {"written example",
       R"([{"type":0,"width":10,"headWidthRate":1.5,"headAngle":60,"purfleWidthRatio":0.5,"level":[10]}])", w,
       w * 1.5f * tanf(StyleRad(60.0f)) + w * 0.5f / sinf(StyleRad(30.0f))},
      // 90 - 100 is clamped to 10 degrees for the tangent.
      {"wide head", R"([{"type":0,"width":10,"headAngle":200,"purfleWidthRatio":0.2,"level":[10]}])", w,
       w * tanf(StyleRad(10.0f)) + w * 0.2f / sinf(StyleRad(100.0f))},
      // A half angle of 0 or 180 degrees has no sine: it is clamped.
      {"zero angle", R"([{"type":0,"width":10,"headAngle":0,"purfleWidthRatio":0.2,"level":[10]}])", w,
       w * tanf(StyleRad(80.0f)) + w * 0.2f / sinf(StyleRad(10.0f))},
      {"full turn", R"([{"type":0,"width":10,"headAngle":360,"purfleWidthRatio":0.2,"level":[10]}])", w,
       w * tanf(StyleRad(10.0f)) + w * 0.2f / sinf(StyleRad(170.0f))},
      // Distance styles store metres x scale; the getters give the metres back.
      {"distance", R"([{"width":10,"headAngle":90,"purfleWidthRatio":0,"level":[10]}])", w, w * tanf(StyleRad(45.0f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMapTwsitArrowStyleOperatorImpl op(nullptr);
    ApplyStyleText(op, c.text);
    EXPECT_TRUE(op.isParsed());
    // Without an anchor the twisted getters answer 0.
    EXPECT_EQ(op.getWidth(10), 0.0f);
    EXPECT_EQ(op.getHeadSize(10), 0.0f);
    op.setAnchor(2, 1.0, 2.0, 3.0);
    EXPECT_NEAR(op.getWidth(10), c.width, 1e-4f);
    EXPECT_NEAR(op.getHeadSize(10), c.head, 1e-3f);
    // No view: the view level is -1, which takes the first listed level.
    EXPECT_NEAR(op.getWidthAtViewLevel(0), c.width, 1e-4f);
  }
  // An entry as given (not cut by the parse): 10 tan 60 + 10 x 0.5 / sin 30.
  TwistArrowStyleEntry entry;
  entry.headWidthRate = 1.0f;
  entry.headAngle = 60.0f;
  entry.purfleWidthRatio = 0.5f;
  EXPECT_NEAR(TwistArrowHeadSize(entry, 10.0f), 27.32f, 1e-2f);
  EXPECT_EQ(TwistArrowHeadSize(entry, INFINITY), 0.0f);
  entry.headAngle = NAN;
  EXPECT_TRUE(isfinite(TwistArrowHeadSize(entry, 10.0f)));
}

TEST(ArrowStyleOperatorTest, WingedSizesNeedNoAnchor) {
  CMapWingArrowStyleOperatorImpl op(nullptr);
  ApplyStyleText(op, R"([{"type":0,"width":8,"headWidthRate":0.75,"level":[5]},{"type":0,"width":4,"level":[15]}])");
  EXPECT_FLOAT_EQ(op.getWidth(7), 8.0f);
  EXPECT_FLOAT_EQ(op.getHeadSize(7), 6.0f);
  EXPECT_FLOAT_EQ(op.getWidth(16), 4.0f);
  EXPECT_FLOAT_EQ(op.getHeadSize(16), 4.0f * kWingStyleDefaultHeadWidthRate);
  CMapWingArrowStyleOperatorImpl distance(nullptr);
  ApplyStyleText(distance, R"([{"width":40,"level":[100]}])");
  EXPECT_NEAR(distance.getWidth(100), 40.0f, 1e-4f);
}

TEST(ArrowStyleOperatorTest, BadInputKeepsOrDropsTheStyle) {
  CMapTwsitArrowStyleOperatorImpl op(nullptr);
  op.setAnchor(2, 1.0, 1.0, 1.0);
  const std::string text = kHeadExample;
  // Nothing happens on a null buffer, a zero length or text that is not JSON.
  op.setArrowStyleParam(nullptr, 10);
  op.setArrowStyleParam(reinterpret_cast<const uint8_t*>(text.data()), 0);
  ApplyStyleText(op, "[{");
  EXPECT_FALSE(op.isParsed());
  EXPECT_EQ(op.getStyleRecord(), nullptr);
  EXPECT_EQ(op.getWidth(10), 0.0f);

  ApplyStyleText(op, text);
  vitrel::SmartPtr<ArrowStyleRecord> held = op.getStyleRecord();
  ASSERT_NE(held, nullptr);
  EXPECT_FLOAT_EQ(op.getWidth(10), 10.0f);
  ApplyStyleText(op, "[{");  // not JSON: the style stays
  EXPECT_EQ(op.getStyleRecord(), held);

  // A failed style drops the operator's record, never the one handed out.
  ApplyStyleText(op, R"({"level":[10]})");
  EXPECT_TRUE(op.isParsed());
  EXPECT_EQ(op.getStyleRecord(), nullptr);
  EXPECT_EQ(op.getWidth(10), 0.0f);
  EXPECT_EQ(op.getHeadSize(10), 0.0f);
  ASSERT_EQ(held->entryCount(), 1u);
  EXPECT_FLOAT_EQ(held->entryAt(0)->width, 10.0f);

  // A new style is a new record.
  ApplyStyleText(op, text);
  EXPECT_NE(op.getStyleRecord(), held);
  EXPECT_FLOAT_EQ(op.getWidth(10), 10.0f);

  // A text without a terminating NUL is read to its length only.
  const char buffer[] = {'[', '{', '"', 'l', 'e', 'v', 'e', 'l', '"', ':', '[', '3', ']', '}', ']', 'x'};
  CMapWingArrowStyleOperatorImpl wing(nullptr);
  wing.setArrowStyleParam(reinterpret_cast<const uint8_t*>(buffer), sizeof(buffer) - 1);
  EXPECT_TRUE(wing.isParsed());
  EXPECT_NEAR(wing.getWidth(3), kWingStyleDefaultWidth, 1e-3f);

  // Base operators answer nothing.
  CMapArrowStyleOperatorImpl base(nullptr);
  ApplyStyleText(base, text);
  EXPECT_FALSE(base.isParsed());
  EXPECT_EQ(base.getWidth(10), 0.0f);
}

TEST(ArrowStyleOperatorTest, AnchorConversion) {
  double wx = 0.0, wy = 0.0;
  LonLatToPixel20(116.39, 39.9, wx, wy);
  const float z66 = 10.0f * kArrowLengthScale;
  struct Case {
    int32_t coordType;
    double x, y, z;
    double ex, ey, ez;
  };
  const Case cases[] = {
      {kArrowAnchorCoordLonLatMetres, 116.39, 39.9, 10.0, wx, wy, z66},
      {kArrowAnchorCoordLonLatCentimetres, 116.39, 39.9, 1000.0, wx, wy, z66},
      {kArrowAnchorCoordLonLatMetres, -9999999.0, 39.9, 10.0, 0.0, 0.0, z66},
      {7, 1.5, 2.5, 3.5, 1.5, 2.5, 3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordType);
    CMapWingArrowStyleOperatorImpl op(nullptr);
    op.setAnchor(c.coordType, c.x, c.y, c.z);
    double x = -1, y = -1, z = -1;
    op.getAnchor(x, y, z);
    EXPECT_DOUBLE_EQ(x, c.ex);
    EXPECT_DOUBLE_EQ(y, c.ey);
    EXPECT_NEAR(z, c.ez, 1e-4);
  }
  // A height past the float range is held, not undefined.
  CMapWingArrowStyleOperatorImpl op(nullptr);
  op.setAnchor(kArrowAnchorCoordLonLatCentimetres, 116.39, 39.9, 1e300);
  double x = 0, y = 0, z = 0;
  op.getAnchor(x, y, z);
  EXPECT_GT(z, 1e38);
}

// A posture of a settable zoom and screen scale.
class ArrowStyleScalePosture : public overlay_test::ZoomPosture {
 public:
  float getScreenLogicalScale() const override { return scale; }
  float scale = 1.0f;
};

class ArrowStyleScaleView : public overlay_test::CountingMapView {
 public:
  ArrowStyleScaleView() : CountingMapView(0) {}
  IMapViewPosture* getPosture() const override { return const_cast<ArrowStyleScalePosture*>(&posture); }
  ArrowStyleScalePosture posture;
};

TEST(ArrowStyleOperatorTest, ViewLevelAndScale) {
  ArrowStyleScaleView view;
  MapBaseOverlay overlay(0, false);
  overlay.setMapView(&view);
  CMapWingArrowStyleOperatorImpl op(&overlay);
  ApplyStyleText(op, R"([{"type":0,"width":4,"level":[10]},{"type":0,"width":6,"level":[15]}])");
  struct Case {
    float zoom;
    float scale;
    float width;
  };
  // floor(zoom) picks the level; zoom styles take the screen scale.
  const Case cases[] = {{15.7f, 1.0f, 6.0f}, {14.99f, 1.0f, 4.0f}, {15.0f, 2.0f, 12.0f}, {3.0f, 0.5f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    view.posture.zoom = c.zoom;
    view.posture.scale = c.scale;
    EXPECT_FLOAT_EQ(op.getWidthAtViewLevel(99), c.width);
    EXPECT_FLOAT_EQ(op.getHeadSizeAtViewLevel(99), c.width * kWingStyleDefaultHeadWidthRate);
    // An explicit level ignores the zoom, not the scale.
    EXPECT_FLOAT_EQ(op.getWidth(10), 4.0f * c.scale);
  }
  // Distance styles ignore the screen scale; without a camera the level is
  // -1, which takes the first listed level.
  CMapWingArrowStyleOperatorImpl distance(&overlay);
  ApplyStyleText(distance, R"([{"width":5,"level":[100]},{"width":9,"level":[500]}])");
  distance.setAnchor(2, 10.0, 10.0, 0.0);
  view.posture.scale = 3.0f;
  EXPECT_NEAR(distance.getWidthAtViewLevel(0), 5.0f, 1e-4f);
  EXPECT_NEAR(distance.getWidth(600), 9.0f, 1e-4f);
  overlay.setMapView(nullptr);
}

}  // namespace
}  // namespace veld
