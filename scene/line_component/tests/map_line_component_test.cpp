#include "scene/line_component/map_line_component.h"

#include <gtest/gtest.h>

#include "collision/core/collision_item.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/components/component_style.h"
#include "qtk/geo_converter.h"
#include "render/base/parameter_table.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/line_component/line_style_mapping.h"
#include "scene/line_component/line_view_style.h"

namespace veld {
namespace {

// A line along a parallel at 39.9 N from 116.30 to 116.40 E, plus a
// one-point part.
vitrel::SmartPtr<LineData> RoadData() {
  vitrel::SmartPtr<LineData> data = vitrel::MakeSmart<LineData>();
  data->parts.push_back({{116.30, 39.9, 0}, {116.35, 39.9, 0}, {116.40, 39.9, 0}});
  return data;
}

void InstallPlainLine(MapLineComponent* c, float width) {
  auto line = std::make_unique<LineDescription>();
  line->mode = kLineModeLonLat;
  line->widthBlock.width = width;
  line->widthBlock.referenceWidth = width;
  c->renderSet().installLine(std::move(line));
  c->renderSet().installParams(LineRenderParams());
}

// A view centred on world (cx, cy) at `zoom`, a screen of w x h world units.
LineViewState ViewAt(double cx, double cy, float zoom, double w = 2000, double h = 2000) {
  LineViewState v;
  v.center[0] = cx;
  v.center[1] = cy;
  v.zoom = zoom;
  v.screen[0] = cx - w / 2;
  v.screen[1] = cy - h / 2;
  v.screen[2] = cx + w / 2;
  v.screen[3] = cy + h / 2;
  v.cameraScale = 1.0f;
  return v;
}

// The frame's framework, whose layout parameter the component updates in
// (no render system: meshes are built but nothing is uploaded or queued).
class MapLineComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { LonLatToPixel(20, 116.35, 39.9, cx_, cy_); }
  vitrel::Framework framework_;
  vitrel::LayoutParameter layout_{&framework_};
  double cx_ = 0, cy_ = 0;
};

// The first update builds; pans under one screen width and zoom changes
// up to 0.3 keep the meshes; a pan beyond the 3 x 3-screen area or a zoom
// change beyond 0.3 rebuilds.
TEST_F(MapLineComponentTest, RebuildsOnlyWhenTheViewMovesFar) {
  MapLineComponent c(&framework_, RoadData());
  InstallPlainLine(&c, 8.0f);
  struct Step {
    double dx;
    float zoom;
    int32_t rebuilds;
  };
  const Step steps[] = {{0, 16.0f, 1}, {1500, 16.0f, 1}, {-1900, 16.3f, 1}, {2100, 16.0f, 2}, {2100, 16.31f, 3}};
  for (const Step& s : steps) {
    c.setViewState(ViewAt(cx_ + s.dx, cy_, s.zoom));
    c.update(&layout_);
    EXPECT_EQ(c.rebuildCount(), s.rebuilds) << s.dx << " " << s.zoom;
  }
  EXPECT_TRUE(c.isReady());
  ASSERT_FALSE(c.meshCache().firstList().empty());
  EXPECT_EQ(c.meshCache().firstList().front()->vertexType, kLineVertexCodeRibbon);
}

// Visibility and taps: the line is in the screen around it, a one-point
// line never is, and a tap hits within 25 pixels of the middle segment.
TEST_F(MapLineComponentTest, VisibilityAndTapsFollowTheGeometry) {
  MapLineComponent c(&framework_, RoadData());
  InstallPlainLine(&c, 8.0f);
  c.setViewState(ViewAt(cx_, cy_, 16.0f));
  c.update(&layout_);
  EXPECT_TRUE(c.isInScreen(0, 0));
  EXPECT_TRUE(c.pick(cx_ + 100, cy_ + 20));
  EXPECT_FALSE(c.pick(cx_ + 100, cy_ + 30));

  vitrel::SmartPtr<LineData> dot = vitrel::MakeSmart<LineData>();
  dot->parts.push_back({{116.35, 39.9, 0}});
  MapLineComponent single(&framework_, dot);
  InstallPlainLine(&single, 8.0f);
  single.setViewState(ViewAt(cx_, cy_, 16.0f));
  single.update(&layout_);
  EXPECT_FALSE(single.isInScreen(0, 0));
  EXPECT_TRUE(single.meshCache().firstList().empty()) << "a one-point polyline is never meshed";

  MapLineComponent empty(nullptr, RoadData());
  empty.setViewState(ViewAt(cx_, cy_, 16.0f));
  empty.update(&layout_);
  EXPECT_FALSE(empty.isInScreen(0, 0));
  EXPECT_FALSE(empty.pick(cx_, cy_));
}

// What the line's own flags decide: a line that is not clickable keeps no
// geometry and is never picked; an inactive line never rebuilds, unless it
// is a border-mode line, which is always active; only a line with both
// collision flags takes part in collision, and fills its item when it is
// on screen.
TEST_F(MapLineComponentTest, LineFlagsDecideRebuildsTapsAndCollision) {
  struct Case {
    const char* name;
    bool clickable;
    bool active;
    int32_t lineMode;
    int32_t rebuilds;
    bool picked;
  };
  const Case cases[] = {
      {"clickable", true, true, 0, 1, true},
      {"not clickable", false, true, 0, 1, false},
      {"inactive", true, false, 0, 0, false},
      {"inactive border line", true, false, 1, 1, true},
  };
  for (const Case& k : cases) {
    vitrel::SmartPtr<LineData> data = RoadData();
    data->clickable = k.clickable;
    data->active = k.active;
    data->lineMode = k.lineMode;
    MapLineComponent c(&framework_, data);
    InstallPlainLine(&c, 8.0f);
    c.setViewState(ViewAt(cx_, cy_, 16.0f));
    c.update(&layout_);
    EXPECT_EQ(c.rebuildCount(), k.rebuilds) << k.name;
    EXPECT_EQ(c.pick(cx_ + 100, cy_ + 20), k.picked) << k.name;
    EXPECT_EQ(c.geometry().size() > 0, k.picked) << k.name << ": geometry kept only for taps";
  }

  vitrel::SmartPtr<LineData> data = RoadData();
  MapLineComponent c(&framework_, data);
  InstallPlainLine(&c, 8.0f);
  c.setViewState(ViewAt(cx_, cy_, 16.0f));
  collision::MapCollisionItem item(collision::kTemplateLine, 0);
  EXPECT_FALSE(c.CanCollision(&framework_));
  EXPECT_FALSE(c.fillCollisionItems(&item, &framework_, true)) << "without the collision flag";
  data->collisionFlag = true;
  EXPECT_FALSE(c.CanCollision(&framework_)) << "both flags are needed";
  data->collisionEnabled = true;
  EXPECT_TRUE(c.CanCollision(&framework_));
  ASSERT_TRUE(c.fillCollisionItems(&item, &framework_, true));
  EXPECT_EQ(item.getPriority(), kLineCollisionPriority);
  c.setViewState(ViewAt(cx_ + 1e6, cy_, 16.0f));
  EXPECT_FALSE(c.fillCollisionItems(&item, &framework_, true)) << "off screen";
}

// Before meshing, polylines are simplified within half the line's width
// (in world units): points that stray less than that from the line of
// their neighbours go, corners stay, and with per-point values the kept
// points keep their own values. A change of value is never simplified
// away: the points on both sides of it stay (a route's status changes
// along a straight road). The kept points are the line's own.
TEST_F(MapLineComponentTest, SimplificationKeepsCornersAndValueChanges) {
  double lon = 0, lat = 0, lon_off = 0, lat_off = 0, lon_corner = 0, lat_corner = 0;
  PixelToLonLat(20, cx_ + 500, cy_ + 1.0, lon_off, lat_off);         // 1 unit off the line
  PixelToLonLat(20, cx_ + 1000, cy_, lon, lat);                      // on the line
  PixelToLonLat(20, cx_ + 1000, cy_ + 800, lon_corner, lat_corner);  // the end of a right angle
  double lon0 = 0, lat0 = 0;
  PixelToLonLat(20, cx_, cy_, lon0, lat0);
  struct Case {
    const char* name;
    std::vector<uint32_t> values;
    LineAttributeArray kept;
  } cases[] = {
      {"one value up to the corner", {10u, 10u, 10u, 13u}, {10u, 10u, 13u}},
      {"a change at the point off the line", {10u, 11u, 11u, 13u}, {10u, 11u, 11u, 13u}},
      {"a change after it", {10u, 10u, 12u, 13u}, {10u, 10u, 12u, 13u}},
      {"every value its own", {10u, 11u, 12u, 13u}, {10u, 11u, 12u, 13u}},
      {"values short of the points", {10u, 10u}, {10u, 10u, 0u, 0u}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    vitrel::SmartPtr<LineData> data = vitrel::MakeSmart<LineData>();
    data->parts.push_back({{lon0, lat0, 0}, {lon_off, lat_off, 0}, {lon, lat, 0}, {lon_corner, lat_corner, 0}});
    data->perPointValues = true;
    data->pointAttributes = {k.values};
    MapLineComponent c(&framework_, data);
    InstallPlainLine(&c, 8.0f);  // tolerance 4 world units at camera scale 1
    c.setViewState(ViewAt(cx_, cy_, 16.0f));
    c.update(&layout_);
    ASSERT_EQ(c.geometry().size(), 1u);
    const LineGeometrySet& set = *c.geometry().sets().front();
    ASSERT_EQ(set.polylines().size(), 1u);
    const LinePointVector& kept = *set.polylines().front();
    ASSERT_EQ(kept.size(), k.kept.size());
    if (kept.size() == 3u) EXPECT_EQ(kept[1].lon, lon) << "kept points are the line's own";
    EXPECT_EQ(kept.back().lat, lat_corner);
    ASSERT_NE(set.attributesAt(0), nullptr);
    EXPECT_EQ(*set.attributesAt(0), k.kept);
  }
  // Without values the point off the line goes whatever the line carries.
  vitrel::SmartPtr<LineData> plain = vitrel::MakeSmart<LineData>();
  plain->parts.push_back({{lon0, lat0, 0}, {lon_off, lat_off, 0}, {lon, lat, 0}, {lon_corner, lat_corner, 0}});
  plain->pointAttributes = {{10u, 11u, 12u, 13u}};
  MapLineComponent c(&framework_, plain);
  InstallPlainLine(&c, 8.0f);
  c.setViewState(ViewAt(cx_, cy_, 16.0f));
  c.update(&layout_);
  ASSERT_EQ(c.geometry().size(), 1u);
  EXPECT_EQ(c.geometry().sets().front()->polylines().front()->size(), 3u);
}

// A flowing line rebuilds every frame, however still the view, and its
// flow starts over (phase 1) on the first frame at a new zoom, then runs
// (phase 2).
TEST_F(MapLineComponentTest, FlowingLinesRebuildEveryFrame) {
  MapLineComponent c(&framework_, RoadData());
  LineStyle style;
  style.geometryKind = 2;
  style.width = 8.0f;
  style.colour = 0xFF00FF00u;
  LineStyleFlags flags;
  flags.flow = true;
  ASSERT_TRUE(c.applyStyle(style, flags));
  EXPECT_TRUE(c.isFlowing());
  c.setViewState(ViewAt(cx_, cy_, 16.0f));
  c.update(&layout_);
  EXPECT_EQ(c.flowState().phase, 1.0f);
  EXPECT_FLOAT_EQ(c.flowState().xOffset, -150.0f);
  c.update(&layout_);
  c.update(&layout_);
  EXPECT_EQ(c.rebuildCount(), 3);
  EXPECT_EQ(c.flowState().phase, 2.0f);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// A style refresh looks the line's style up by key, state (the line's own
// for -1) and the view's whole zoom, and installs it with the previous
// width kept for the fade; a key without a record or a record that is not
// a line record leaves the description as it was.
TEST(MapLineComponentStyle, RefreshLooksTheStyleUpAndKeepsTheOldOneWithoutARecord) {
  vitrel::Framework framework;
  vitrel::SmartPtr<LineData> data = vitrel::MakeSmart<LineData>();
  data->parts.push_back({{116.30, 39.9, 0}, {116.40, 39.9, 0}});
  data->styleState = 7;
  MapLineComponent c(&framework, data);
  LineViewState view;
  view.zoom = 15.6f;
  c.setViewState(view);
  struct Ask {
    uint64_t key;
    int32_t state;
    int32_t level;
  };
  std::vector<Ask> asked;
  const LineStyleSource source = [&asked](uint64_t key, int32_t state, int32_t level, LineStyle* out) {
    asked.push_back({key, state, level});
    if (key == 1) {
      out->geometryKind = 2;
      out->width = level == 15 ? 8.0f : 2.0f;
      out->colour = 0xFF0000FFu;
      return true;
    }
    if (key == 2) {
      out->kind = kLineStyleRecordKindLine + 1;
      return true;
    }
    return false;
  };
  EXPECT_FALSE(c.UpdateStyleData(0)) << "no source set";
  ASSERT_TRUE(c.refreshStyle(source, 1, kLineStyleStateOfData));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].state, 7) << "the line's own state";
  EXPECT_EQ(asked[0].level, 15) << "the view's whole zoom";
  EXPECT_FLOAT_EQ(c.renderSet().lineWidth, 8.0f);

  EXPECT_FALSE(c.refreshStyle(source, 3, 0)) << "no record";
  EXPECT_FALSE(c.refreshStyle(source, 2, 0)) << "not a line record";
  EXPECT_FLOAT_EQ(c.renderSet().lineWidth, 8.0f) << "the description is unchanged";

  view.zoom = 12.0f;
  c.setViewState(view);
  c.setStyleSource(source, 1);
  ASSERT_TRUE(c.UpdateStyleData(3));
  EXPECT_EQ(asked.back().state, 3);
  EXPECT_FLOAT_EQ(c.renderSet().lineWidth, 2.0f);
  EXPECT_FLOAT_EQ(c.renderSet().previousLineWidth, 8.0f) << "the old width fades out";
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// The main line's texture window of a component's description.
const UvWindowItem* MainWindow(MapLineComponent& c) {
  const LineParamItem* item = c.renderSet().line->table.find(kLineItemKeyUvWindow);
  return static_cast<const UvWindowItem*>(item);
}

// At each rebuild the texture repeat and the line's density follow the
// engine's repeat and density scales (values that are not above 0 count
// as 1): a road-like line's windows get the class preset at the repeat
// length those scales give.
TEST_F(MapLineComponentTest, RebuildsRefreshTheRepeatFromTheEngineScales) {
  vitrel::StateMachine* states = framework_.GetStateMachine();
  ASSERT_NE(states, nullptr);
  states->SetupEntries();
  vitrel::ParameterTable engine(states);
  LineStyle road;
  road.geometryKind = kLineStyleSubKindRoad;
  road.subKind = kLineStyleSubKindRoad;
  road.width = 6.0f;
  road.secondWidth = 10.0f;
  road.colour = 0xFF808080u;
  road.secondColour = 0xFF404040u;
  struct Case {
    float repeatScale, densityScale;
    float expectedRepeat, expectedDensity;
  };
  const Case cases[] = {
      {2.0f, 1.5f, kLineRepeatBuiltin * 2.0f * 1.5f, 3.0f},
      {0.0f, -1.0f, kLineRepeatBuiltin, 2.0f},  // not above 0: 1
      {1.0f, 3.0f, kLineRepeatBuiltin * 3.0f, 6.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.repeatScale << " " << k.densityScale);
    ASSERT_TRUE(engine.DefineFloat(kLineRepeatScaleParameter, k.repeatScale));
    ASSERT_TRUE(engine.DefineFloat(kLineDensityScaleParameter, k.densityScale));
    MapLineComponent c(&framework_, RoadData());
    ASSERT_TRUE(c.applyStyle(road, LineStyleFlags()));
    c.setViewState(ViewAt(cx_, cy_, 16.0f));
    c.update(&layout_);
    ASSERT_EQ(c.rebuildCount(), 1);
    UvWindowItem expected;
    const UvWindowItem* window = MainWindow(c);
    ASSERT_NE(window, nullptr);
    expected.widthRatio = window->widthRatio;
    ApplyUvPreset(&expected, road.geometryKind, 0, false, k.expectedRepeat);
    EXPECT_FLOAT_EQ(window->repeat, expected.repeat);
    EXPECT_FLOAT_EQ(window->uStart, expected.uStart);
    EXPECT_FLOAT_EQ(window->uEnd, expected.uEnd);
    EXPECT_FLOAT_EQ(c.renderSet().line->density, k.expectedDensity);
    ASSERT_NE(c.renderSet().secondPass, nullptr);
    UvWindowItem second;
    second.widthRatio = c.renderSet().secondPass->uvItem.widthRatio;
    ApplyUvPreset(&second, road.subKind, 0, false, k.expectedRepeat);
    EXPECT_FLOAT_EQ(c.renderSet().secondPass->uvItem.repeat, second.repeat);
  }
}

// Animation attributes 4 (opacity) and 5 (drawn fraction) reach the render
// parameters at the next update when their change bit is set; a record
// without its bit changes nothing; the bits are consumed. Without render
// parameters the changes wait.
TEST_F(MapLineComponentTest, OpacityAndDrawnFractionAttributesReachTheRenderParameters) {
  MapLineComponent c(&framework_, RoadData());
  auto opacity = vitrel::MakeSmart<AnimationAttribute>(kLineOpacityAttribute);
  auto fraction = vitrel::MakeSmart<AnimationAttribute>(kLineDrawnFractionAttribute);
  ASSERT_TRUE(c.addAnimationAttribute(opacity.Get()));
  ASSERT_TRUE(c.addAnimationAttribute(fraction.Get()));
  opacity->setValue(0.25f);
  opacity->setFlag(kAnimAttrFlagScalarA);
  fraction->setValue(0.5f);
  fraction->setFlag(kAnimAttrFlagScalarB);
  c.setViewState(ViewAt(cx_, cy_, 16.0f));
  c.update(&layout_);
  EXPECT_TRUE(opacity->hasFlag(kAnimAttrFlagScalarA)) << "no render parameters yet: the change waits";

  InstallPlainLine(&c, 8.0f);
  c.update(&layout_);
  ASSERT_NE(c.renderSet().params, nullptr);
  EXPECT_FLOAT_EQ(c.renderSet().params->opacity, 0.25f);
  EXPECT_FLOAT_EQ(c.opacity(), 0.25f);
  EXPECT_FLOAT_EQ(c.renderSet().params->drawnFraction, 0.5f);
  EXPECT_EQ(opacity->getFlags(), 0);
  EXPECT_EQ(fraction->getFlags(), 0);

  // New values without their change bits (the other bit set instead).
  opacity->setValue(0.75f);
  opacity->setFlag(kAnimAttrFlagScalarB);
  fraction->setValue(0.1f);
  c.update(&layout_);
  EXPECT_FLOAT_EQ(c.renderSet().params->opacity, 0.25f);
  EXPECT_FLOAT_EQ(c.renderSet().params->drawnFraction, 0.5f);
  EXPECT_EQ(opacity->getFlags(), 0) << "consumed all the same";

  fraction->setFlag(kAnimAttrFlagScalarB);
  c.update(&layout_);
  EXPECT_FLOAT_EQ(c.renderSet().params->drawnFraction, 0.1f);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// The component's first look comes from the line record its data names in
// the view's component style sources: the last item listed for the data's
// style state. Every missing piece leaves the line without a line style.
constexpr uint64_t kSource = 3;
constexpr int32_t kStyleId = 7401;
enum SubId : int32_t { kLook = 1, kCleared, kLastNotALine, kAreaKind, kLastWithoutWidth, kAbsent };

vitrel::SmartPtr<maco::StyleLevelItem> LevelItem(int16_t low, int16_t high, float width, float stroke) {
  auto item = vitrel::MakeSmart<maco::StyleLevelItem>();
  item->SetLevels(low, high);
  item->width = width;
  item->strokeWidth = stroke;
  item->fillColor = 0xFF2060E0u;
  item->strokeColor = 0xFF102030u;
  return item;
}

vitrel::SmartPtr<maco::StyleRecord> Record(int32_t subId, int32_t kind,
                                           const std::vector<vitrel::SmartPtr<maco::StyleItem>>& items) {
  auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetId(maco::MakeStyleRecordId(kStyleId, subId));
  record->SetType(kind);
  for (const vitrel::SmartPtr<maco::StyleItem>& item : items) record->MergeRecord(item.Get());
  return record;
}

vitrel::SmartPtr<maco::StyleManager> SourceStyles() {
  auto style = vitrel::MakeSmart<maco::StyleManager>(1, "lines", nullptr, 1);
  vitrel::SmartPtr<maco::StyleRecord> cleared = Record(kCleared, kLineStyleFileKind, {LevelItem(3, 22, 6, 0)});
  static_cast<maco::StyleRecordTable*>(cleared.Get())->SetCleared(true);
  auto textured = vitrel::MakeSmart<maco::TexturedStyleItem>();
  style->ReplaceRecords(
      maco::kStyleRecordSetMain,
      {// Thin at low zoom first, then wide with a stroke: the last one is the first look.
       Record(kLook, kLineStyleFileKind, {LevelItem(3, 14, 4, 0), LevelItem(15, 22, 10, 3)}), cleared,
       Record(kLastNotALine, kLineStyleFileKind, {LevelItem(3, 22, 6, 0), textured}),
       Record(kAreaKind, 2, {LevelItem(3, 22, 6, 0)}),
       Record(kLastWithoutWidth, kLineStyleFileKind, {LevelItem(3, 14, 6, 0), LevelItem(15, 22, 0, 2)})});
  return style;
}

TEST(MapLineComponentStyle, TheFirstLookIsTheLastItemOfTheDataSourcesLineRecord) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init()) << "the services live in the framework's registry";
  vitrel::SmartPtr<ComponentStyleSources> sources = ComponentStyleSourcesOf(&framework);
  ASSERT_NE(sources, nullptr);
  EXPECT_EQ(ComponentStyleSourcesOf(&framework), sources) << "one service per framework";
  EXPECT_FALSE(sources->add(kComponentStyleNoSource, SourceStyles())) << "the key of no source";
  EXPECT_FALSE(sources->add(kSource, nullptr));
  ASSERT_TRUE(sources->add(kSource, SourceStyles()));

  struct Case {
    const char* what;
    bool withFramework;
    bool withData;
    uint64_t source;
    int32_t subId;
    int32_t state;
    bool hasStyle;
  };
  const Case cases[] = {
      {"no framework", false, true, kSource, kLook, 0, false},
      {"no data", true, false, kSource, kLook, 0, false},
      {"no source named", true, true, kComponentStyleNoSource, kLook, 0, false},
      {"unknown source key", true, true, kSource + 1, kLook, 0, false},
      {"no record of the id", true, true, kSource, kAbsent, 0, false},
      {"a record of another kind", true, true, kSource, kAreaKind, 0, false},
      {"record not loaded", true, true, kSource, kCleared, 0, false},
      {"no items for the state", true, true, kSource, kLook, 3, false},
      {"last item not a line record", true, true, kSource, kLastNotALine, 0, false},
      {"last item without a width", true, true, kSource, kLastWithoutWidth, 0, false},
      {"a line record", true, true, kSource, kLook, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vitrel::SmartPtr<LineData> data;
    if (c.withData) {
      data = vitrel::MakeSmart<LineData>();
      data->parts.push_back({{116.30, 39.9, 0}, {116.40, 39.9, 0}});
      data->styleSourceKey = c.source;
      data->styleKey = static_cast<int64_t>(maco::MakeStyleRecordId(kStyleId, c.subId));
      data->styleState = c.state;
    }
    MapLineComponent line(c.withFramework ? &framework : nullptr, data);
    EXPECT_EQ(line.hasLineStyle(), c.hasStyle);
    if (!c.hasStyle) {
      EXPECT_EQ(line.renderSet().line, nullptr) << "no description";
      continue;
    }
    EXPECT_FLOAT_EQ(line.renderSet().lineWidth, 10.0f) << "the last item, not the first";
    ASSERT_NE(line.renderSet().secondPass, nullptr) << "its stroke is a border pass";
    EXPECT_FLOAT_EQ(line.renderSet().secondWidth, 16.0f);
  }

  // The same source answers a key's item for a whole zoom, the refresh's
  // look; nothing once the source is taken away.
  const LineStyleSource refresh = ComponentLineStyles(&framework, kSource);
  LineStyle style;
  ASSERT_TRUE(refresh(maco::MakeStyleRecordId(kStyleId, kLook), 0, 12, &style));
  EXPECT_FLOAT_EQ(style.width, 4.0f);
  EXPECT_FALSE(refresh(maco::MakeStyleRecordId(kStyleId, kLook), 3, 12, &style)) << "no items for the state";
  EXPECT_FALSE(refresh(maco::MakeStyleRecordId(kStyleId, kCleared), 0, 12, &style));
  ASSERT_TRUE(sources->remove(kSource));
  EXPECT_FALSE(refresh(maco::MakeStyleRecordId(kStyleId, kLook), 0, 12, &style));
}

}  // namespace
}  // namespace veld
