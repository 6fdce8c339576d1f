// The names of a navigation route drawn on a headless OpenGL ES 3 context
// (Mesa): a winding route of 20 named roads across a 512 x 512 view pitched
// 50 degrees, the group's selection and glyph placement every frame, and
// the chosen labels laid out and drawn by the line label layout through the
// view's line label text renderer. Every glyph must sit on the route, every
// text pixel within a name box of the route's line, and the frame must
// match its reference image.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/egl/tests/screen_distance.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "labels/line/line_label_respace.h"
#include "labels/line/line_label_text_renderer.h"
#include "labels/route/tests/route_name_test_support.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/queue_draw_support.h"
#include "render/system/render_target.h"
#include "techniques/card_label_technique_library.h"

namespace route_names_gl_test {

using route_test::RoadRow;

constexpr int32_t kSize = 512;
constexpr int32_t kTraceId = 33;
constexpr int32_t kLevel = 16;
constexpr float kPitch = 50.0f;
constexpr float kFontSize = 20.0f;
constexpr float kDensity = 2.0f;
// The route: eastwards across the view, gently down the screen and
// swinging to each side: 401 points this far apart (world units), cut into
// 20 roads of equal length.
constexpr int32_t kRoutePoints = 401;
constexpr double kRouteStep = 15.0;
constexpr double kRouteSlope = 0.35;
constexpr double kRouteSwing = 90.0;
constexpr double kRouteSwingPeriod = 30.0;
constexpr int32_t kRoads = 20;
// Names allowed at the view's level.
constexpr int32_t kLimit = 6;
// Frames of the selection before the frame that is drawn (the first frame
// finds the names, the later ones keep them).
constexpr int32_t kFrames = 3;
// A glyph lies on the route within this many pixels.
constexpr float kOnRoutePixels = 1.5f;
constexpr int32_t kMinTextPixels = 300;
// The row scale of the tilted view that the international names' re-spacing
// reads.
constexpr float kRowScale = 1.0f;
constexpr int kDrawnChannelDelta = 24;
constexpr uint8_t kBackground[3] = {236, 232, 222};
// Reference comparison: a pixel differs beyond this channel distance, and
// the frame matches while at most this share of pixels differs.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;

// One level style for every level: the route names' style.
class RouteStyle : public veld::LineLabelStyleSet {
 public:
  RouteStyle() {
    type = 1;
    value1 = 3;
    value2 = 20;
    style = route_test::TestStyle(kFontSize);
    style.fillColor = 0xFF1A3C8Cu;
    style.borderColor = 0xFFFFFFFFu;
    style.borderWidth = 1.0f;
  }
  const veld::LineLabelLevelStyle* LevelStyle(int32_t, int32_t) const override { return &style; }
  veld::LineLabelLevelStyle style;
};

// Hands the glyphs on to the view's renderer and reads each drawn name
// from left to right: its glyphs' characters in the order of their boxes'
// centres on the screen.
class ReadingSink : public veld::LineLabelGlyphSink {
 public:
  explicit ReadingSink(veld::LineLabelGlyphSink* next) : next_(next) {}
  bool DrawLineGlyphs(vitrel::LayoutParameter* lp, const veld::LineLabelGlyphDraw& draw) override {
    std::vector<std::pair<float, char16_t>> glyphs;
    for (size_t i = 0; i < draw.runs.size(); ++i) {
      const veld::LineGlyphBox& box = draw.boxes[i];
      const float x = (box.corners[0].x + box.corners[1].x + box.corners[2].x + box.corners[3].x) / 4.0f;
      glyphs.emplace_back(x, static_cast<char16_t>(draw.runs[i]->character.firstUnit()));
    }
    std::sort(glyphs.begin(), glyphs.end());
    std::u16string text;
    for (const auto& g : glyphs) text.push_back(g.second);
    read.push_back(text);
    return next_->DrawLineGlyphs(lp, draw);
  }
  std::vector<std::u16string> read;

 private:
  veld::LineLabelGlyphSink* next_;
};

// Keeps each drawn name's glyph boxes (centre, size along the line and
// character) in the order they are drawn.
class BoxSink : public veld::LineLabelGlyphSink {
 public:
  struct Glyph {
    float x;
    float y;
    float width;
    char16_t character;
    vitrel::Vector2f corners[4];
  };
  explicit BoxSink(veld::LineLabelGlyphSink* next) : next_(next) {}
  bool DrawLineGlyphs(vitrel::LayoutParameter* lp, const veld::LineLabelGlyphDraw& draw) override {
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < draw.runs.size(); ++i) {
      const veld::LineGlyphBox& box = draw.boxes[i];
      const float x = (box.corners[0].x + box.corners[1].x + box.corners[2].x + box.corners[3].x) / 4.0f;
      const float y = (box.corners[0].y + box.corners[1].y + box.corners[2].y + box.corners[3].y) / 4.0f;
      const float width = draw.sizes != nullptr ? draw.sizes[i].x : 0.0f;
      Glyph g{x, y, width, static_cast<char16_t>(draw.runs[i]->character.firstUnit()), {}};
      for (int k = 0; k < 4; ++k) g.corners[k] = vitrel::Vector2f{box.corners[k].x, box.corners[k].y};
      glyphs.push_back(g);
    }
    drawn.push_back(glyphs);
    return next_->DrawLineGlyphs(lp, draw);
  }
  std::vector<std::vector<Glyph>> drawn;

 private:
  veld::LineLabelGlyphSink* next_;
};

class RouteNamesGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterHostFontLoader();
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kSize);
    ASSERT_TRUE(target_);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    vitrel::StateMachine* states = framework_.GetStateMachine();
    states->SetupEntries();
    // Text scale and text name scale 1, the density of a phone screen.
    states->SetFloat(0, 1.0f);
    states->SetFloat(96, 1.0f);
    states->SetFloat(10, kDensity);
    view_ = std::make_unique<route_test::TestView>(kPitch, static_cast<float>(kLevel));
    view_->view.framework = &framework_;
    framework_.GetRenderView()->SetCamera(&view_->camera, nullptr);

    glyph::GlyphEngineParam param;
    param.harfBuzz = true;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, veld::kLineLabelGlyphEngine);
    ASSERT_NE(glyph::GlyphEngine::getContext(veld::kLineLabelGlyphEngine), nullptr);
    text_ = zrc::CreateGlyphRenderer(veld::kLineLabelGlyphEngine, rs_.Get(), framework_.GetResourceQueue(), kTraceId);
    ASSERT_NE(text_, nullptr);
    sink_ = std::make_unique<veld::LineLabelTextRenderer>(veld::kLineLabelGlyphEngine, [this] { return text_.get(); });
    ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework_, sink_.get()));
  }

  void TearDown() override {
    if (group_) group_->RemoveNaviRouteNameGroup();
    group_.Reset();
    layout_.reset();
    queue_.Clear();
    blended_.Clear();
    veld::SetLineLabelGlyphSink(&framework_, nullptr);
    sink_.reset();
    text_.reset();
    engine_.reset();
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    view_.reset();
    target_.Reset();
    framework_.Uninit();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  // The winding route and its 20 roads, one label per road as the
  // highlighted route-name manager makes them.
  void MakeRoute(bool international = false, bool westwards = false) {
    for (int32_t i = 0; i < kRoutePoints; ++i) {
      const double t = (i - kRoutePoints / 2) * kRouteStep;
      veld::RoutePoint p;
      p.x = static_cast<int32_t>(route_test::kTargetX + t);
      p.y = static_cast<int32_t>(route_test::kTargetY + kRouteSlope * t + kRouteSwing * sin(i / kRouteSwingPeriod));
      points_.push_back(p);
    }
    if (westwards) std::reverse(points_.begin(), points_.end());
    static const char16_t* kNames[kRoads] = {u"Alder", u"Birch", u"Cedar",   u"Dogwood", u"Elm",    u"Fir",   u"Ginkgo",
                                             u"Hazel", u"Ivy",   u"Juniper", u"Kapok",   u"Larch",  u"Maple", u"Nutmeg",
                                             u"Oak",   u"Pine",  u"Quince",  u"Rowan",   u"Spruce", u"Teak"};
    std::vector<RoadRow> rows;
    const int32_t segments = (static_cast<int32_t>(points_.size()) - 1) / kRoads;
    for (int32_t r = 0; r < kRoads; ++r) {
      rows.push_back({kNames[r], r * segments, segments + 1, 100.0f - r, r % 9, 100 + r});
    }
    group_ = route_test::MakeGroup(points_, rows);
    group_->international = international;
    group_->SetShowNaviRouteNameCountMap({{kLevel, kLimit}});
    style_ = vitrel::MakeSmart<RouteStyle>();
    for (veld::NaviRouteNameItem& road : group_->roads) {
      veld::NaviLineLabelItemRef item = veld::NaviLineLabelItem::GenLineLabelWithStyle(
          &framework_, 1.0f, false, &road, &style_->style, kLevel, international);
      ASSERT_TRUE(item);
      item->Style().styleSet = style_;
      item->SetFramework(&framework_);
      group_->items.push_back(item);
    }
    std::stable_sort(group_->items.begin(), group_->items.end(), veld::NaviRouteNameGroup::CompareByRank);
    group_->fontSize = group_->items[0]->GetFontSize();
  }

  // A straight route through the target at `degrees` on the map (x east,
  // y south) with one road named `name`.
  void MakeStraightRoute(double degrees, const char16_t* name) {
    points_.clear();
    const double rad = degrees * M_PI / 180.0;
    for (int32_t i = 0; i < kRoutePoints; ++i) {
      const double t = (i - kRoutePoints / 2) * kRouteStep;
      veld::RoutePoint p;
      p.x = static_cast<int32_t>(route_test::kTargetX + t * cos(rad));
      p.y = static_cast<int32_t>(route_test::kTargetY + t * sin(rad));
      points_.push_back(p);
    }
    group_ = route_test::MakeGroup(points_, {{name, 0, kRoutePoints, 100.0f, 0, 100}});
    group_->international = true;
    group_->SetShowNaviRouteNameCountMap({{kLevel, kLimit}});
    style_ = vitrel::MakeSmart<RouteStyle>();
    for (veld::NaviRouteNameItem& road : group_->roads) {
      veld::NaviLineLabelItemRef item =
          veld::NaviLineLabelItem::GenLineLabelWithStyle(&framework_, 1.0f, false, &road, &style_->style, kLevel, true);
      ASSERT_TRUE(item);
      item->Style().styleSet = style_;
      item->SetFramework(&framework_);
      group_->items.push_back(item);
    }
    group_->fontSize = group_->items[0]->GetFontSize();
  }

  // One frame: the selection hands its names over, each is shown by the
  // collision result and laid out. The names laid out.
  std::vector<veld::NaviLineLabelItem*> Frame() {
    group_->PrepareNaviLineLabelItem(view_->view, view_->Resolution());
    veld::BaseLabelHashMap labels;
    group_->AddNaviRoadLabelToMap(view_->view, labels);
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    queue_.Clear();
    blended_.Clear();
    layout_->SetQueues(&queue_, &blended_);
    layout_->BeginFrame();
    std::vector<veld::NaviLineLabelItem*> laidOut;
    for (const veld::NaviLineLabelItemRef& item : group_->shown) {
      if (labels.find(item->GetLabelKey()) == labels.end()) continue;
      item->ApplyCollisionResult(true, 1, true, 0);
      item->alpha = 1.0f;
      if (item->LayoutWithAlpha(layout_.get(), 1.0f)) laidOut.push_back(item.Get());
    }
    return laidOut;
  }

  std::vector<uint8_t> Draw() {
    text_->uploadTextures();
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(100000);
    return vitrel::gl_test::DrawQueuesTopRowFirst(
        rs_.Get(), target_.Get(), kSize, kSize,
        vitrel::Vector4f{kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f},
        {&queue_, &blended_});
  }

  // Counts the text pixels of `image` and those farther from the route's
  // line than a name box reaches: its half diagonal (half 0.8 x the font
  // size, whatever the glyph's turn), one pixel of rounding, and `across`,
  // the largest offset of a glyph across the line (proportional text sits
  // its glyphs on one base line).
  static void CountTextPixels(const std::vector<uint8_t>& image, const std::vector<vitrel::Vector3f>& route,
                              float across, int32_t* text, int32_t* stray) {
    const float reach = veld::kNameRectHalfScale * kFontSize * static_cast<float>(M_SQRT2) + 1.0f;
    *text = 0;
    *stray = 0;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        if (!vitrel::gl_test::DiffersFromBackground(image, kSize, x, y, kBackground, kDrawnChannelDelta)) continue;
        ++*text;
        if (pixel_test::DistanceToLine(x + 0.5f, y + 0.5f, route) > reach + across) ++*stray;
      }
    }
  }

  // The route's line on the screen.
  std::vector<vitrel::Vector3f> ProjectedRoute() {
    std::vector<vitrel::Vector3f> out;
    for (const veld::RoutePoint& p : points_) {
      vitrel::Vector3f s;
      if (view_->camera.WorldToScreenPoint(vitrel::Vector3d(p.x, p.y, p.z), s, true)) out.push_back(s);
    }
    return out;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  vitrel::Framework framework_;
  std::unique_ptr<route_test::TestView> view_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
  std::unique_ptr<glyph::RenderRS> text_;
  std::unique_ptr<veld::LineLabelTextRenderer> sink_;
  vitrel::SmartPtr<RouteStyle> style_;
  std::vector<veld::RoutePoint> points_;
  veld::NaviRouteNameGroupRef group_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
};

TEST_F(RouteNamesGlTest, TheRoutesNamesAreDrawnAlongTheRoute) {
  MakeRoute();
  std::vector<veld::NaviLineLabelItem*> laidOut;
  for (int32_t frame = 0; frame < kFrames; ++frame) laidOut = Frame();
  // Names within the count limit, every name handed over laid out.
  ASSERT_GE(group_->shown.size(), 2u);
  ASSERT_GE(laidOut.size(), 2u);
  EXPECT_LE(laidOut.size(), static_cast<size_t>(kLimit));
  EXPECT_EQ(laidOut.size(), group_->shown.size());
  ASSERT_GT(queue_.Size() + blended_.Size(), 0u);

  // Every glyph of the laid-out names sits on the route, and its glyph box
  // is drawn around its screen point.
  const std::vector<vitrel::Vector3f> route = ProjectedRoute();
  ASSERT_GE(route.size(), 2u);
  for (veld::NaviLineLabelItem* item : laidOut) {
    ASSERT_EQ(item->GetRoad()->GlyphCount(), item->Glyphs().Count());
    ASSERT_EQ(static_cast<size_t>(item->Glyphs().Count()), item->Glyphs().glyphBoxes.size());
    for (const vitrel::Vector3f& s : item->Glyphs().currentSet.screenPoints) {
      EXPECT_LE(pixel_test::DistanceToLine(s.x, s.y, route), kOnRoutePixels) << s.x << ", " << s.y;
    }
  }

  // Every text pixel lies within a name box of the route.
  const std::vector<uint8_t> image = Draw();
  int32_t text = 0;
  int32_t stray = 0;
  CountTextPixels(image, route, 0.0f, &text, &stray);
  EXPECT_GE(text, kMinTextPixels);
  EXPECT_EQ(stray, 0);

  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kSize, kSize, std::string(ROUTE_NAME_TEST_DATA_DIR) + "/route_names_pitch50.png", kChannelTolerance,
      kMaxDifferingShare, std::string(ROUTE_NAME_TEST_OUTPUT_DIR) + "/route_names_pitch50_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

// International names are placed by their glyph advances and re-spaced for
// the tilted view by the layout: the glyphs stay in reading order along the
// route, and what is drawn lies in their name boxes.
TEST_F(RouteNamesGlTest, InternationalNamesAreRespacedAndDrawn) {
  // The row scale the camera publishes (second of two floats).
  const float rowScale[2] = {0.0f, kRowScale};
  vitrel::Value value;
  ASSERT_TRUE(value.SetBytes(rowScale, sizeof rowScale, veld::kRespaceRowScaleKind));
  framework_.GetStateMachine()->SetValue(veld::kRespaceRowScaleState, value);
  MakeRoute(true);
  std::vector<veld::NaviLineLabelItem*> laidOut;
  for (int32_t frame = 0; frame < kFrames; ++frame) laidOut = Frame();
  ASSERT_GE(group_->shown.size(), 1u);
  ASSERT_GE(laidOut.size(), 1u);
  EXPECT_LE(laidOut.size(), static_cast<size_t>(kLimit));
  float across = 0.0f;
  for (veld::NaviLineLabelItem* item : laidOut) {
    ASSERT_TRUE(item->Options().perGlyphMetrics);
    const std::vector<vitrel::Vector3f>& points = item->Glyphs().currentSet.screenPoints;
    ASSERT_GE(points.size(), 2u);
    for (const vitrel::Vector2f& o : item->Glyphs().glyphOffsets) across = std::max(across, fabsf(o.y));
    // Neighbours stay apart by at least 0.8 x 1.1 x their mean advance.
    for (size_t j = 1; j < points.size(); ++j) {
      const float apart = hypotf(points[j].x - points[j - 1].x, points[j].y - points[j - 1].y);
      const float advance = (item->Glyphs().glyphAdvances[j] + item->Glyphs().glyphAdvances[j - 1]) / 2.0f;
      EXPECT_GE(apart, veld::kRespaceFactorLow * veld::kRespaceSpread * advance - 0.01f);
    }
  }
  const std::vector<vitrel::Vector3f> route = ProjectedRoute();
  const std::vector<uint8_t> image = Draw();
  int32_t text = 0;
  int32_t stray = 0;
  CountTextPixels(image, route, across, &text, &stray);
  EXPECT_GE(text, kMinTextPixels);
  EXPECT_EQ(stray, 0);
  // The base line offsets stay within half the font size.
  EXPECT_LE(across, kFontSize / 2.0f);
}

// On a route that runs westwards across the screen the names are turned
// over and still read from left to right, with glyphs of the font's cells
// and with their own advances.
TEST_F(RouteNamesGlTest, NamesOnAWestwardRouteReadFromLeftToRight) {
  const float rowScale[2] = {0.0f, kRowScale};
  vitrel::Value value;
  ASSERT_TRUE(value.SetBytes(rowScale, sizeof rowScale, veld::kRespaceRowScaleKind));
  framework_.GetStateMachine()->SetValue(veld::kRespaceRowScaleState, value);
  ReadingSink reader(sink_.get());
  ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework_, &reader));
  for (bool international : {false, true}) {
    if (group_) group_->RemoveNaviRouteNameGroup();
    points_.clear();
    MakeRoute(international, true);
    std::vector<veld::NaviLineLabelItem*> laidOut;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
      reader.read.clear();
      laidOut = Frame();
    }
    ASSERT_GE(laidOut.size(), 1u) << international;
    std::vector<std::u16string> names;
    for (veld::NaviLineLabelItem* item : laidOut) {
      EXPECT_TRUE(item->flipped) << international;
      const std::string utf8 = item->GetRoad()->NameUtf8();
      names.emplace_back(utf8.begin(), utf8.end());
    }
    std::sort(names.begin(), names.end());
    std::sort(reader.read.begin(), reader.read.end());
    EXPECT_EQ(names, reader.read) << (international ? "international" : "font cells");
  }
  veld::SetLineLabelGlyphSink(&framework_, sink_.get());
}

// Whichever way the route runs, a name placed by its own advances reads
// from left to right, one within 20 degrees of the vertical from bottom to
// top; its glyphs follow one another along the line without overlapping.
TEST_F(RouteNamesGlTest, NamesReadLeftToRightOrBottomToTopWithoutOverlapping) {
  const float rowScale[2] = {0.0f, kRowScale};
  vitrel::Value value;
  ASSERT_TRUE(value.SetBytes(rowScale, sizeof rowScale, veld::kRespaceRowScaleKind));
  framework_.GetStateMachine()->SetValue(veld::kRespaceRowScaleState, value);
  BoxSink boxes(sink_.get());
  ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework_, &boxes));
  const char16_t* kName = u"Elm Road 8";
  const size_t kLength = std::char_traits<char16_t>::length(kName);
  struct Case {
    const char* what;
    double degrees;  // the route's direction on the map
    bool upright;    // within 20 degrees of the vertical on the screen
  } cases[] = {
      {"east", 0.0, false},
      {"west", 180.0, false},
      {"south", 90.0, true},
      {"north", 270.0, true},
      {"south, east of it", 80.0, true},
      {"south, west of it", 100.0, true},
      {"north, west of it", 260.0, true},
      {"north, east of it", 280.0, true},
      {"south-east", 30.0, false},
      {"north-west", 210.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (group_) group_->RemoveNaviRouteNameGroup();
    MakeStraightRoute(c.degrees, kName);
    for (int32_t frame = 0; frame < kFrames; ++frame) {
      boxes.drawn.clear();
      Frame();
    }
    ASSERT_EQ(boxes.drawn.size(), 1u);
    const std::vector<BoxSink::Glyph>& glyphs = boxes.drawn[0];
    ASSERT_EQ(glyphs.size(), kLength);
    // The boxes in text order: drawn in it or against it.
    std::u16string drawnText;
    for (const BoxSink::Glyph& g : glyphs) drawnText.push_back(g.character);
    std::vector<const BoxSink::Glyph*> ordered;
    for (const BoxSink::Glyph& g : glyphs) ordered.push_back(&g);
    if (drawnText != kName) {
      std::reverse(drawnText.begin(), drawnText.end());
      std::reverse(ordered.begin(), ordered.end());
    }
    ASSERT_EQ(drawnText, kName);
    const float dx = ordered[kLength - 1]->x - ordered[0]->x;
    const float dy = ordered[kLength - 1]->y - ordered[0]->y;
    const double reading = atan2(dy, dx) * 180.0 / M_PI;
    EXPECT_GE(reading, -110.0);
    EXPECT_LT(reading, 70.0);
    if (c.upright) {
      EXPECT_LT(reading, -70.0) << "reads bottom to top";
    } else {
      EXPECT_GT(reading, -70.0);
    }
    // Each glyph further along the reading direction than the one before,
    // by at least most of their mean width: no two overlap.
    const float len = hypotf(dx, dy);
    ASSERT_GT(len, 0.0f);
    for (size_t k = 1; k < kLength; ++k) {
      const float step = ((ordered[k]->x - ordered[k - 1]->x) * dx + (ordered[k]->y - ordered[k - 1]->y) * dy) / len;
      const float widths = (ordered[k]->width + ordered[k - 1]->width) / 2.0f;
      EXPECT_GE(step, 0.9f * widths) << "glyphs " << k - 1 << " and " << k;
    }
    // The boxes' sides along the reading direction: a narrow glyph's box is
    // narrower along the line than a wide one's, and neighbouring letters
    // stand as close as a road name's do: half of both advances apart, their
    // boxes (halo included) no further apart than a small share of the font
    // size (a step stretched by the halo leaves a quarter of it).
    auto extentAlong = [&](const BoxSink::Glyph& g) {
      float lo = 0.0f;
      float hi = 0.0f;
      for (int k = 0; k < 4; ++k) {
        const float d = ((g.corners[k].x - g.x) * dx + (g.corners[k].y - g.y) * dy) / len;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
      return hi - lo;
    };
    const size_t narrow = std::u16string(kName).find(u'l');
    const size_t wide = std::u16string(kName).find(u'm');
    EXPECT_LT(extentAlong(*ordered[narrow]), 0.75f * extentAlong(*ordered[wide]));
    for (size_t k = 1; k < kLength; ++k) {
      if (kName[k] == u' ' || kName[k - 1] == u' ') continue;
      const float step = ((ordered[k]->x - ordered[k - 1]->x) * dx + (ordered[k]->y - ordered[k - 1]->y) * dy) / len;
      const float gap = step - (extentAlong(*ordered[k]) + extentAlong(*ordered[k - 1])) / 2.0f;
      EXPECT_LE(gap, 0.15f * kFontSize) << "glyphs " << k - 1 << " and " << k;
    }
  }
  veld::SetLineLabelGlyphSink(&framework_, sink_.get());
}

}  // namespace route_names_gl_test
