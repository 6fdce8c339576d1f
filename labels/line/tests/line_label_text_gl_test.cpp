// A road name on a curved road at pitch 60 drawn on a headless OpenGL ES 3
// context (Mesa): the host font loader (FreeType over Debian's fonts) backs
// the label glyph engine, the view offers its line label text renderer, and
// the label goes through candidate selection, collision result and layout.
// Every text pixel must lie near the road's projected line, and the frame
// must match its reference image.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/egl/tests/screen_distance.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/shaped_glyphs.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_placement.h"
#include "labels/line/line_label_text_renderer.h"
#include "labels/line/road_label_anchor_builder.h"
#include "labels/line/tests/line_label_test_camera.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/queue_draw_support.h"
#include "render/system/render_target.h"
#include "techniques/card_label_technique_library.h"

namespace line_label_text_gl_test {

using line_label_test::OneStyle;
using line_label_test::kTargetX;
using line_label_test::kTargetY;

constexpr int32_t kSize = 512;
constexpr int32_t kTraceId = 32;
constexpr int32_t kLevel = 16;
constexpr float kPitch = 60.0f;
constexpr float kFontSize = 22.0f;
// The road: an arc of this radius (world units) around a centre below the
// view's target, from -40 to +40 degrees.
constexpr float kArcRadius = 700.0f;
constexpr int32_t kArcPoints = 33;
constexpr float kArcDegrees = 40.0f;
// Text pixels lie within this many pixels of the projected road line.
constexpr float kNearLinePixels = 16.0f;
constexpr int32_t kMinTextPixels = 200;
constexpr int kDrawnChannelDelta = 24;
constexpr uint8_t kBackground[3] = {230, 230, 220};
// Reference comparison: a pixel differs beyond this channel distance, and
// the frame matches while at most this share of pixels differs.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;

class LineLabelTextGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterHostFontLoader();
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kSize);
    ASSERT_TRUE(target_);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    framework_.GetStateMachine()->SetupEntries();
    framework_.GetStateMachine()->SetFloat(0, 1.0f);
    framework_.GetStateMachine()->SetFloat(10, 1.0f);
    camera_ = vitrel::MakeSmart<maco::MapCoreCamera>();
    line_label_test::SetUpCamera(*camera_, kPitch);
    camera_->SetZoomLevel(static_cast<float>(kLevel));
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);

    glyph::GlyphEngineParam param;
    param.harfBuzz = true;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, veld::kLineLabelGlyphEngine);
    ASSERT_NE(glyph::GlyphEngine::getContext(veld::kLineLabelGlyphEngine), nullptr);
    text_ = zrc::CreateGlyphRenderer(veld::kLineLabelGlyphEngine, rs_.Get(), framework_.GetResourceQueue(), kTraceId);
    ASSERT_NE(text_, nullptr);
    offered_ = text_.get();
    sink_ = std::make_unique<veld::LineLabelTextRenderer>(veld::kLineLabelGlyphEngine, [this] { return offered_; });
    ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework_, sink_.get()));
  }

  void TearDown() override {
    item_.Reset();
    layout_.reset();
    queue_.Clear();
    blended_.Clear();
    veld::SetLineLabelGlyphSink(&framework_, nullptr);
    sink_.reset();
    text_.reset();
    engine_.reset();
    target_.Reset();
    framework_.Uninit();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  // The arc's points relative to the view's target (turned a quarter with
  // `upright_`: the road runs up the screen).
  std::vector<vitrel::Vector3f> Arc() const {
    std::vector<vitrel::Vector3f> points;
    for (int32_t i = 0; i < kArcPoints; ++i) {
      const float t = (-kArcDegrees + 2.0f * kArcDegrees * i / (kArcPoints - 1)) * static_cast<float>(M_PI) / 180.0f;
      const float along = kArcRadius * sinf(t);
      const float across = kArcRadius * cosf(t) - kArcRadius;
      if (upright_) {
        points.emplace_back(across, along, 0.0f);
      } else {
        points.emplace_back(along, across, 0.0f);
      }
    }
    return points;
  }

  // A road name on the arc with one anchor at the arc's top; the arc runs
  // left to right on the screen, or right to left when `reversed`.
  void MakeLabel(const char* text, bool reversed = false, uint32_t halo = 0xFFFFFFFFu, float haloWidth = 1.0f,
                 float fontSize = kFontSize) {
    item_ = veld::CreateLineLabelFromText(text, static_cast<int32_t>(veld::kLineLabelTypeRoadA));
    ASSERT_TRUE(item_);
    item_->SetOrigin(kTargetX, kTargetY);
    item_->SetFramework(&framework_);
    style_ = vitrel::MakeSmart<OneStyle>(fontSize, 0xFF303030u, halo, haloWidth);
    item_->Style().styleSet = style_;
    item_->Style().levelStyle = &style_->style;
    item_->Style().nextLevelStyle = nullptr;
    ApplyLineLabelLevelStyle(*item_, &framework_, style_->style, fontSize, 0.0f);
    auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
    std::vector<vitrel::Vector3f> arc = Arc();
    if (reversed) std::reverse(arc.begin(), arc.end());
    for (const vitrel::Vector3f& p : arc) {
      group->polyline.points.push_back(p.x);
      group->polyline.points.push_back(p.y);
    }
    group->polyline.originX = kTargetX;
    group->polyline.originY = kTargetY;
    group->bounds = vitrel::Rectd{kTargetX - kArcRadius, kTargetY - kArcRadius, kTargetX + kArcRadius,
                                  upright_ ? kTargetY + kArcRadius : kTargetY};
    veld::RoadLabelAnchor anchor;
    anchor.segment = kArcPoints / 2;
    anchor.point = arc[static_cast<size_t>(kArcPoints / 2)];
    anchor.availableLength = kArcRadius;
    group->levels[kLevel].push_back(0);
    group->anchors.push_back(anchor);
    auto set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
    ASSERT_TRUE(set->AddGroup(std::move(group), 1));
    item_->SetAnchorSet(set);
  }

  // One label frame; true when the label was laid out.
  bool Frame() {
    const int32_t rect[4] = {0, 0, kSize, kSize};
    if (item_->SelectCandidateAnchors(&framework_, camera_.Get(), rect, 1, -100.0f)) return false;
    std::vector<veld::LineCandidateBoxes> boxes;
    if (!item_->CollectCandidateBoxes(&framework_, camera_.Get(), &boxes)) return false;
    item_->ApplyCollisionResult(true, 1, true, boxes.front().anchor);
    item_->alpha = 1.0f;
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&queue_, &blended_);
    layout_->BeginFrame();
    return item_->LayoutWithAlpha(layout_.get(), 1.0f);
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

  static bool Drawn(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
    return vitrel::gl_test::DiffersFromBackground(image, kSize, x, y, kBackground, kDrawnChannelDelta);
  }

  // The road's line on the screen.
  std::vector<vitrel::Vector3f> ProjectedArc() {
    std::vector<vitrel::Vector3f> out;
    for (const vitrel::Vector3f& p : Arc()) {
      vitrel::Vector3f s;
      if (camera_->WorldToScreen(s, vitrel::Vector3d(kTargetX + p.x, kTargetY + p.y, 0.0), true)) out.push_back(s);
    }
    return out;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<maco::MapCoreCamera> camera_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
  std::unique_ptr<glyph::RenderRS> text_;
  glyph::RenderRS* offered_ = nullptr;
  std::unique_ptr<veld::LineLabelTextRenderer> sink_;
  vitrel::SmartPtr<OneStyle> style_;
  veld::LineLabelItemRef item_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
  bool upright_ = false;
};

TEST_F(LineLabelTextGlTest, RoadNameOnACurvedRoadAtPitch60FollowsTheRoad) {
  MakeLabel("Riverside Road");
  ASSERT_TRUE(Frame());
  ASSERT_GT(queue_.Size() + blended_.Size(), 0u);
  const std::vector<uint8_t> image = Draw();
  const std::vector<vitrel::Vector3f> line = ProjectedArc();
  ASSERT_GE(line.size(), 2u);
  int32_t text = 0;
  int32_t stray = 0;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      if (!Drawn(image, x, y)) continue;
      ++text;
      if (pixel_test::DistanceToLine(static_cast<float>(x), static_cast<float>(y), line) > kNearLinePixels) ++stray;
    }
  }
  EXPECT_GE(text, kMinTextPixels);
  EXPECT_EQ(stray, 0);
  // The glyphs turn with the road: the first and last glyphs lean opposite
  // ways on the arc.
  const std::vector<float>& angles = item_->Glyphs().currentSet.angles;
  ASSERT_GE(angles.size(), 2u);
  const float first = angles.front() > 180.0f ? angles.front() - 360.0f : angles.front();
  const float last = angles.back() > 180.0f ? angles.back() - 360.0f : angles.back();
  EXPECT_GT(first - last, 5.0f);

  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kSize, kSize, std::string(LINE_LABEL_TEST_DATA_DIR) + "/road_name_curved_pitch60.png", kChannelTolerance,
      kMaxDifferingShare, std::string(LINE_LABEL_TEST_OUTPUT_DIR) + "/road_name_curved_pitch60_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

// A name drawn again unchanged is queued with the renderers its last draw
// built (no new build, the same picture); a change of its alpha builds new
// ones, which the next unchanged draw keeps in turn.
TEST_F(LineLabelTextGlTest, AnUnchangedNameQueuesItsRenderersAgainAndAChangedOneIsRebuilt) {
  MakeLabel("Riverside Road");
  const auto queued = [this] {
    std::vector<const vitrel::Renderer*> out;
    for (vitrel::RefQueue<vitrel::Renderer>* queue : {&queue_, &blended_}) {
      for (size_t i = 0; i < queue->Size(); ++i) out.push_back(queue->GetAt(i));
    }
    return out;
  };
  const auto layOut = [this](float alpha) {
    queue_.Clear();
    blended_.Clear();
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&queue_, &blended_);
    layout_->BeginFrame();
    return item_->LayoutWithAlpha(layout_.get(), alpha);
  };
  ASSERT_TRUE(Frame());
  const std::vector<const vitrel::Renderer*> first = queued();
  ASSERT_FALSE(first.empty());
  const std::vector<uint8_t> image = Draw();

  ASSERT_TRUE(layOut(1.0f));
  EXPECT_EQ(queued(), first);
  EXPECT_EQ(Draw(), image);

  ASSERT_TRUE(layOut(0.5f));
  const std::vector<const vitrel::Renderer*> faded = queued();
  ASSERT_EQ(faded.size(), first.size());
  for (const vitrel::Renderer* renderer : faded) {
    EXPECT_EQ(std::find(first.begin(), first.end(), renderer), first.end());
  }
  ASSERT_TRUE(layOut(0.5f));
  EXPECT_EQ(queued(), faded);
}

// A Latin name laid out by its glyphs' own metrics is measured from its
// glyphs (no metrics are handed in) and spaced by their advances: narrow
// letters stand closer than wide ones, all closer than a font size.
TEST_F(LineLabelTextGlTest, NamesWithGlyphMetricsAreSpacedByTheirAdvances) {
  MakeLabel("Mill Street");
  item_->Options().perGlyphMetrics = true;
  const float pixelToWorld = camera_->GetPixelUnit();
  const float length = veld::LabelCalculatorNew::LabelLength(*item_, false, pixelToWorld);
  ASSERT_GT(length, 0.0f);
  // "Mill Street" is 11 glyphs: far narrower than 11 font sizes.
  EXPECT_LT(length / pixelToWorld, 0.8f * kFontSize * 11.0f);
  ASSERT_TRUE(Frame());
  ASSERT_GT(queue_.Size() + blended_.Size(), 0u);
  const std::vector<vitrel::Vector3f>& points = item_->Glyphs().currentSet.screenPoints;
  ASSERT_EQ(points.size(), 11u);
  auto gap = [&](size_t i) { return hypotf(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y); };
  // "M" to "i" against "i" to "l" and "l" to "l".
  EXPECT_GT(gap(0), gap(1));
  EXPECT_LT(gap(2), 0.5f * kFontSize);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_GT(gap(i), 0.0f) << i;
    EXPECT_LT(gap(i), kFontSize) << i;
  }
}

// A glyph box moved across the line (glyphs with metrics of their own)
// draws its glyph where the unmoved box would: laid-out glyphs keep their
// place on the shared baseline. Any angle, either side of the line.
TEST(LineLabelGlyphQuadTest, AGlyphIsDrawnBackOnTheLineItsBoxWasMovedOffBy) {
  const float local[4] = {-4.0f, -9.0f, 5.0f, 3.0f};
  const float w = 12.0f;
  const float h = 20.0f;
  const vitrel::Vector3f p(100.0f, 60.0f, 0.0f);
  auto box = [&](float angle, float across) {
    const float t = (360.0f - angle) * static_cast<float>(M_PI) / 180.0f;
    const float st = sinf(t);
    const float ct = cosf(t);
    const vitrel::Vector3f c(p.x + across * st, p.y + across * ct, 0.0f);
    const vitrel::Vector3f u(w / 2.0f * ct, -w / 2.0f * st, 0.0f);
    const vitrel::Vector3f v(h / 2.0f * st, h / 2.0f * ct, 0.0f);
    veld::LineGlyphBox b;
    b.corners[0] = c - u - v;
    b.corners[1] = c + u - v;
    b.corners[2] = c - u + v;
    b.corners[3] = c + u + v;
    return b;
  };
  for (float angle : {0.0f, 37.0f, 90.0f, 200.0f, 300.0f}) {
    for (float across : {3.5f, -2.0f}) {
      SCOPED_TRACE(testing::Message() << angle << " " << across);
      float onLine[12];
      float moved[12];
      veld::LineLabelTextRenderer::GlyphQuad(box(angle, 0.0f), local, 0.0f, onLine);
      veld::LineLabelTextRenderer::GlyphQuad(box(angle, across), local, across, moved);
      for (int32_t k = 0; k < 12; ++k) EXPECT_NEAR(moved[k], onLine[k], 1e-3f) << k;
    }
  }
}

// A name with glyph metrics of its own on a road that runs right to left
// is flipped and still reads left to right: its boxes, taken from the left,
// show the glyphs in text order, each box as wide as its own glyph.
TEST_F(LineLabelTextGlTest, AFlippedNameWithGlyphMetricsReadsLeftToRight) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    MakeLabel("Mill Street", reversed);
    item_->Options().perGlyphMetrics = true;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(item_->flipped, reversed);
    const int32_t n = item_->Glyphs().Count();
    ASSERT_EQ(static_cast<int32_t>(item_->Glyphs().glyphBoxes.size()), n);
    std::vector<std::pair<float, int32_t>> order;
    for (int32_t i = 0; i < n; ++i) {
      const vitrel::Vector3f* c = item_->Glyphs().glyphBoxes[static_cast<size_t>(i)].corners;
      const int32_t glyph = item_->Glyphs().glyphBoxesReversed ? n - 1 - i : i;
      order.emplace_back((c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f, glyph);
      EXPECT_NEAR(item_->Glyphs().glyphBoxSizes[static_cast<size_t>(i)].x,
                  veld::LabelCalculatorNew::GlyphSize(*item_, glyph).x, 1e-3f);
    }
    std::sort(order.begin(), order.end());
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(order[static_cast<size_t>(k)].second, k);
  }
}

// The code point a line label's glyph stands for: a shaped cluster's
// source, else the character's first letter past a joiner.
uint32_t SourceOf(const glyph::GlyphCharacter& c) {
  if (c.isShaped()) return glyph::ShapedSourceCodePoint(c);
  const uint16_t* units = c.units();
  return c.count() > 1 && units[0] == 0x200D ? units[1] : units[0];
}

// The host loader's glyph ids of a character.
std::vector<uint32_t> GlyphIdsOf(platform::FreeTypeFontLoader* loader, const glyph::GlyphCharacter& c) {
  glyph::GlyphDataRequest request;
  request.units = c.units();
  request.count = static_cast<uint32_t>(c.count());
  request.shaped = c.isShaped() ? 1 : 0;
  request.font = glyph::Font(glyph::GlyphEngine::getContext(veld::kLineLabelGlyphEngine), 22.0f);
  return loader->glyphIndices(request);
}

// An Arabic road name along a road either way on the screen: its glyphs,
// taken from the left along the line, are the name in its visual order
// (the last letter leftmost), and its letters have their joined forms
// (glyph ids other than the isolated letters') exactly where they join.
TEST_F(LineLabelTextGlTest, AnArabicNameAlongTheRoadReadsRightToLeftJoined) {
  platform::FreeTypeFontLoader loader(platform::FontFiles::FromEnvironment());
  ASSERT_TRUE(loader.ready());
  // "Shari' al-Malik Faisal".
  const std::u16string name = u"\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u0643 \u0641\u064A\u0635\u0644";
  const std::vector<bool> joins = {true, true, false, false, false, true, true, true, true, true, true, true, true};
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    MakeLabel(
        "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83 "
        "\xD9\x81\xD9\x8A\xD8\xB5\xD9\x84",
        reversed);
    item_->Options().perGlyphMetrics = true;
    ASSERT_TRUE(Frame());
    const int32_t n = item_->Glyphs().Count();
    ASSERT_EQ(static_cast<size_t>(n), name.size());
    ASSERT_EQ(item_->Glyphs().glyphRuns.size(), name.size());
    ASSERT_EQ(static_cast<int32_t>(item_->Glyphs().glyphBoxes.size()), n);
    // The glyphs by their boxes' places on the screen, from the left.
    std::vector<std::pair<float, int32_t>> order;
    for (int32_t i = 0; i < n; ++i) {
      const vitrel::Vector3f* c = item_->Glyphs().glyphBoxes[static_cast<size_t>(i)].corners;
      const int32_t glyph = item_->Glyphs().glyphBoxesReversed ? n - 1 - i : i;
      order.emplace_back((c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f, glyph);
    }
    std::sort(order.begin(), order.end());
    std::u16string visual;
    for (const auto& entry : order) {
      visual += static_cast<char16_t>(SourceOf(item_->Glyphs().glyphRuns[static_cast<size_t>(entry.second)].character));
    }
    EXPECT_EQ(visual, std::u16string(name.rbegin(), name.rend()));
    // Joined forms: visual glyph k is logical letter n - 1 - k.
    size_t letter = 0;
    for (size_t logical = 0; logical < name.size(); ++logical) {
      if (name[logical] == u' ') continue;
      SCOPED_TRACE(logical);
      const glyph::GlyphCharacter& drawn = item_->Glyphs().glyphRuns[name.size() - 1 - logical].character;
      const std::vector<uint32_t> ids = GlyphIdsOf(&loader, drawn);
      const std::vector<uint32_t> isolated =
          GlyphIdsOf(&loader, glyph::GlyphCharacter(static_cast<uint16_t>(name[logical])));
      ASSERT_EQ(ids.size(), 1u);
      ASSERT_EQ(isolated.size(), 1u);
      EXPECT_EQ(ids[0] != isolated[0], joins[letter]);
      ++letter;
    }
  }
}

// A name of digits and neutrals reads in the direction of its language:
// "12 34" in a Hebrew name shows "34 12" along the road, in an English or
// untagged one "12 34".
TEST_F(LineLabelTextGlTest, ANameWithoutLettersRunsInItsLanguagesDirection) {
  const struct {
    const char* language;
    std::u16string visual;
  } cases[] = {{"he", u"34 12"}, {"en", u"12 34"}, {"", u"12 34"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    MakeLabel("12 34");
    item_->Glyphs().SetLanguage(c.language);
    item_->Options().perGlyphMetrics = true;
    ASSERT_TRUE(Frame());
    ASSERT_EQ(item_->Glyphs().glyphRuns.size(), 5u);
    std::u16string visual;
    for (const veld::LineGlyphRun& run : item_->Glyphs().glyphRuns)
      visual += static_cast<char16_t>(SourceOf(run.character));
    EXPECT_EQ(visual, c.visual);
  }
}

// The drawn pixels of a frame and those of them far from the road's line.
struct TextPixels {
  int32_t drawn = 0;
  int32_t stray = 0;
  // Drawn pixels in the frame's top-left corner (where a glyph without a
  // place of its own would land).
  int32_t corner = 0;
  // Drawn pixels of a colour (not grey).
  int32_t coloured = 0;
};

constexpr int32_t kCornerPixels = 48;
// Two lengths of one name agree within this share.
constexpr float kSameLengthShare = 0.01f;
constexpr int32_t kMinColourPixels = 20;
constexpr int kColourChannelSpread = 48;

bool Coloured(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
  const uint8_t* p = &image[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
  const int lo = std::min({p[0], p[1], p[2]});
  const int hi = std::max({p[0], p[1], p[2]});
  return hi - lo > kColourChannelSpread;
}

// Names real data brings, each on the road: emoji (a colour picture, one
// with a variation selector, a joiner sequence), a long name and names of
// mixed direction. Every pixel drawn lies on the road; none at the frame's
// corner.
TEST_F(LineLabelTextGlTest, NamesOfEveryScriptAreDrawnOnTheirRoad) {
  const struct {
    const char* name;
    bool colour;
  } names[] = {
      {"Cedar Lane \xF0\x9F\x8C\xB3", true},
      {"\xE2\x98\x95\xEF\xB8\x8F Cafe Row", true},
      // The colour font draws the family in grey.
      {"Family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 Way", false},
      // "Shari' 12".
      {"\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 12", false},
      // "Tariq al-Malik Abd al-Aziz" (27 letters).
      {"\xD8\xB7\xD8\xB1\xD9\x8A\xD9\x82 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83 \xD8\xB9\xD8\xA8\xD8\xAF "
       "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB2\xD9\x8A\xD8\xB2",
       false},
  };
  for (const auto& entry : names) {
    const char* name = entry.name;
    SCOPED_TRACE(name);
    queue_.Clear();
    blended_.Clear();
    MakeLabel(name);
    item_->Options().perGlyphMetrics = true;
    ASSERT_TRUE(Frame());
    ASSERT_GT(queue_.Size() + blended_.Size(), 0u);
    const std::vector<uint8_t> image = Draw();
    const std::vector<vitrel::Vector3f> line = ProjectedArc();
    ASSERT_GE(line.size(), 2u);
    TextPixels pixels;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        if (!Drawn(image, x, y)) continue;
        ++pixels.drawn;
        if (Coloured(image, x, y)) ++pixels.coloured;
        if (x < kCornerPixels && y < kCornerPixels) ++pixels.corner;
        if (pixel_test::DistanceToLine(static_cast<float>(x), static_cast<float>(y), line) > kNearLinePixels) {
          ++pixels.stray;
        }
      }
    }
    EXPECT_GE(pixels.drawn, kMinTextPixels);
    EXPECT_EQ(pixels.corner, 0);
    EXPECT_EQ(pixels.stray, 0);
    // The emoji's colour picture is among the pixels on the road (the
    // name's own letters are grey on white).
    if (entry.colour) {
      EXPECT_GE(pixels.coloured, kMinColourPixels);
    }
  }
}

// A name in another script is placed where the Latin name of the same road
// is: long names and names of mixed direction measure by their shaped
// glyphs (ligatures, clusters), not by their units.
TEST_F(LineLabelTextGlTest, ANameIsPlacedWhereItsLatinTwinIs) {
  const struct {
    const char* latin;
    const char* other;
  } twins[] = {
      {"Shari 12", "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 12"},
      // "Shari' al-Salam": its lam and alef join in one ligature.
      {"Shari al-Salam", "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
      {"Tariq al-Malik Abd al-Aziz",
       "\xD8\xB7\xD8\xB1\xD9\x8A\xD9\x82 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83 \xD8\xB9\xD8\xA8\xD8\xAF "
       "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB2\xD9\x8A\xD8\xB2"},
      // "Rehov Herzl 12" in Hebrew.
      {"Rehov Herzl 12", "\xD7\xA8\xD7\x97\xD7\x95\xD7\x91 \xD7\x94\xD7\xA8\xD7\xA6\xD7\x9C 12"},
      {"Cedar Lane", "Cedar Lane \xF0\x9F\x8C\xB3"},
  };
  for (const auto& twin : twins) {
    SCOPED_TRACE(twin.other);
    MakeLabel(twin.latin);
    item_->Options().perGlyphMetrics = true;
    ASSERT_TRUE(Frame());
    const int32_t latinAnchor = item_->Anchors().currentAnchor;
    queue_.Clear();
    blended_.Clear();
    MakeLabel(twin.other);
    item_->Options().perGlyphMetrics = true;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(item_->Anchors().currentAnchor, latinAnchor);
    EXPECT_GT(queue_.Size() + blended_.Size(), 0u);
  }
}

// A road's anchors are spaced by its name as it is drawn: the length and
// glyph count the anchor builder reads before the name is laid out are
// those of its placed glyphs (an Arabic name's letters joined, a ligature,
// an emoji sequence as one glyph), as a Latin name's are.
TEST_F(LineLabelTextGlTest, AnchorsAreSpacedByTheNameAsItIsDrawn) {
  const char* const names[] = {
      "Tariq al-Malik Abd al-Aziz",
      // One name over two lines.
      ("\xD8\xB7\xD8\xB1\xD9\x8A\xD9\x82 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83 \xD8\xB9\xD8\xA8\xD8\xAF "
       "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB2\xD9\x8A\xD8\xB2"),
      "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
      "Family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 Way",
  };
  const float pixelToWorld = camera_->GetPixelUnit();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    MakeLabel(name);
    item_->Options().perGlyphMetrics = true;
    veld::LineLabelAnchorSubject subject(item_.Get(), &framework_);
    const float anchoredLength = subject.LabelLengthAt(pixelToWorld);
    const int32_t anchoredGlyphs = subject.GlyphCount();
    ASSERT_TRUE(Frame());
    const float placedLength = veld::LabelCalculatorNew::LabelLength(*item_, false, pixelToWorld);
    ASSERT_GT(placedLength, 0.0f);
    EXPECT_NEAR(anchoredLength, placedLength, kSameLengthShare * placedLength);
    EXPECT_EQ(anchoredGlyphs, item_->Glyphs().Count());
  }
}

// Names of mixed direction along roads either way on the screen, across
// it and up it: their glyphs, taken in the direction the glyphs read
// (along each glyph box's top edge), are the name in its visual order (a
// right-to-left name's numbers keep their own order, long names too).
TEST_F(LineLabelTextGlTest, MixedDirectionNamesReadInTheirVisualOrder) {
  const struct {
    const char* utf8;
    std::u16string visual;
  } cases[] = {
      {"\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 12", u"12 \u0639\u0631\u0627\u0634"},
      {"\xD7\xA8\xD7\x97\xD7\x95\xD7\x91 \xD7\x94\xD7\xA8\xD7\xA6\xD7\x9C 12",
       u"12 \u05DC\u05E6\u05E8\u05D4 \u05D1\u05D5\u05D7\u05E8"},
      {"Herzl \xD7\x94\xD7\xA8\xD7\xA6\xD7\x9C", u"Herzl \u05DC\u05E6\u05E8\u05D4"},
      // "Shari' al-Malik Faisal 12", 25 characters.
      {"\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83 "
       "\xD9\x81\xD9\x8A\xD8\xB5\xD9\x84 12",
       u"12 \u0644\u0635\u064A\u0641 \u0643\u0644\u0645\u0644\u0627 \u0639\u0631\u0627\u0634"},
  };
  for (const auto& c : cases) {
    for (bool upright : {false, true}) {
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.utf8 << (upright ? " up the screen" : " across") << " " << reversed);
        upright_ = upright;
        MakeLabel(c.utf8, reversed);
        item_->Options().perGlyphMetrics = true;
        ASSERT_TRUE(Frame());
        const int32_t n = item_->Glyphs().Count();
        ASSERT_EQ(static_cast<size_t>(n), c.visual.size());
        ASSERT_EQ(item_->Glyphs().glyphRuns.size(), c.visual.size());
        ASSERT_EQ(static_cast<int32_t>(item_->Glyphs().glyphBoxes.size()), n);
        // The reading direction: the middle box's top edge.
        const vitrel::Vector3f* middle = item_->Glyphs().glyphBoxes[static_cast<size_t>(n / 2)].corners;
        const float ux = middle[1].x - middle[0].x;
        const float uy = middle[1].y - middle[0].y;
        std::vector<std::pair<float, int32_t>> order;
        for (int32_t i = 0; i < n; ++i) {
          const vitrel::Vector3f* corner = item_->Glyphs().glyphBoxes[static_cast<size_t>(i)].corners;
          const float cx = (corner[0].x + corner[1].x + corner[2].x + corner[3].x) / 4.0f;
          const float cy = (corner[0].y + corner[1].y + corner[2].y + corner[3].y) / 4.0f;
          const int32_t glyph = item_->Glyphs().glyphBoxesReversed ? n - 1 - i : i;
          order.emplace_back(cx * ux + cy * uy, glyph);
        }
        std::sort(order.begin(), order.end());
        std::u16string visual;
        for (const auto& entry : order) {
          visual +=
              static_cast<char16_t>(SourceOf(item_->Glyphs().glyphRuns[static_cast<size_t>(entry.second)].character));
        }
        EXPECT_EQ(visual, c.visual);
      }
    }
  }
}

// A laid-out name given another text or language is laid out again: its
// glyphs are the new text's in its visual order, not the new text's units
// on the old glyph records.
TEST_F(LineLabelTextGlTest, ANameGivenAnotherTextOrLanguageIsLaidOutAgain) {
  auto visualOf = [&] {
    std::u16string visual;
    for (const veld::LineGlyphRun& run : item_->Glyphs().glyphRuns)
      visual += static_cast<char16_t>(SourceOf(run.character));
    return visual;
  };
  MakeLabel("Mill Street");
  item_->Options().perGlyphMetrics = true;
  ASSERT_TRUE(Frame());
  // "Shari' 12".
  const std::u16string arabic = u"\u0634\u0627\u0631\u0639 12";
  item_->SetText(reinterpret_cast<const uint16_t*>(arabic.c_str()), nullptr);
  ASSERT_TRUE(Frame());
  ASSERT_EQ(item_->Glyphs().Count(), static_cast<int32_t>(arabic.size()));
  EXPECT_EQ(visualOf(), u"12 \u0639\u0631\u0627\u0634");

  MakeLabel("12 34");
  item_->Options().perGlyphMetrics = true;
  ASSERT_TRUE(Frame());
  EXPECT_EQ(visualOf(), u"12 34");
  item_->Glyphs().SetLanguage("he");
  ASSERT_TRUE(Frame());
  EXPECT_EQ(visualOf(), u"34 12");
}

// Forwards to the view's renderer and keeps what it was asked to draw: the
// glyph quads on the screen, as the renderer makes them.
class RecordingSink : public veld::LineLabelGlyphSink {
 public:
  explicit RecordingSink(veld::LineLabelGlyphSink* inner) : inner_(inner) {}
  bool DrawLineGlyphs(vitrel::LayoutParameter* lp, const veld::LineLabelGlyphDraw& draw) override {
    quads.clear();
    const float size = draw.params.fontSize > 0.0f ? 2.0f * draw.params.fontSize : draw.params.baseSize;
    const float scale = draw.params.baseSize > 0.0f ? size / draw.params.baseSize : 1.0f;
    for (size_t i = 0; i < draw.runs.size(); ++i) {
      if (draw.runs[i] == nullptr || !draw.runs[i]->laidOut || draw.boxes == nullptr) continue;
      float local[4];
      std::array<float, 12> quad;
      veld::LineLabelTextRenderer::GlyphRect(draw.runs[i]->glyph, scale, local);
      veld::LineLabelTextRenderer::GlyphQuad(draw.boxes[i], local, draw.across != nullptr ? draw.across[i] : 0.0f,
                                             quad.data());
      quads.push_back(quad);
    }
    return inner_->DrawLineGlyphs(lp, draw);
  }
  // Top left, bottom left, bottom right, top right (x, y, z).
  std::vector<std::array<float, 12>> quads;

 private:
  veld::LineLabelGlyphSink* inner_;
};

// The point at (fx, fy) of a glyph quad's width and height from its top
// left corner, and the quad's width and height.
struct QuadFrame {
  explicit QuadFrame(const std::array<float, 12>& q)
      : x0(q[0]), y0(q[1]), ux(q[9] - q[0]), uy(q[10] - q[1]), vx(q[3] - q[0]), vy(q[4] - q[1]) {}
  float width() const { return hypotf(ux, uy); }
  float height() const { return hypotf(vx, vy); }
  void at(float fx, float fy, int32_t* x, int32_t* y) const {
    *x = static_cast<int32_t>(lroundf(x0 + fx * ux + fy * vx));
    *y = static_cast<int32_t>(lroundf(y0 + fx * uy + fy * vy));
  }
  float x0, y0, ux, uy, vx, vy;
};

// A road name's halo is an outline of its letters in the style's halo
// colour and width, drawn under the fill: the background shows in a
// letter's box away from its strokes (the bottom corners of a "T") and
// between two letters' halos (between the stems of neighbouring "T"s), a
// ring of halo lies between the background and each stem, and the ring is
// not cut off at the glyph's box (a halo cut there is a box behind the
// letter). The letter fills its box: it is drawn at the size its advance
// is measured for.
TEST_F(LineLabelTextGlTest, TheHaloOfARoadNameFollowsItsLetters) {
  constexpr uint32_t kRed = 0xFFFF0000u;
  RecordingSink recorder(sink_.get());
  ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework_, &recorder));
  line_label_test::SetUpCamera(*camera_, 0.0f);
  camera_->SetZoomLevel(static_cast<float>(kLevel));
  // A halo wide enough to reach past the glyph's box, as on the map's
  // road names.
  MakeLabel("TTTT", false, kRed, 3.0f, 40.0f);
  item_->Options().perGlyphMetrics = true;
  ASSERT_TRUE(Frame());
  const std::vector<uint8_t> image = Draw();
  ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework_, sink_.get()));
  ASSERT_EQ(recorder.quads.size(), 4u);
  auto pixel = [&](int32_t x, int32_t y) { return image.data() + (static_cast<size_t>(y) * kSize + x) * 4; };
  auto background = [&](int32_t x, int32_t y) { return !Drawn(image, x, y); };
  auto halo = [&](int32_t x, int32_t y) {
    const uint8_t* p = pixel(x, y);
    return p[0] > 180 && p[1] < 120 && p[2] < 120;
  };
  // The fill over the halo: darker red to the fill's grey.
  auto fill = [&](int32_t x, int32_t y) {
    const uint8_t* p = pixel(x, y);
    return p[0] < 160 && p[1] < 100 && p[2] < 100;
  };
  for (size_t i = 1; i + 1 < recorder.quads.size(); ++i) {
    SCOPED_TRACE(i);
    const QuadFrame box(recorder.quads[i]);
    ASSERT_GT(box.width(), 20.0f);
    ASSERT_GT(box.height(), 25.0f);
    // Bottom corners, a pixel and a half inside the box.
    const float fx = 1.5f / box.width();
    const float fy = 1.0f - 1.5f / box.height();
    int32_t x = 0, y = 0;
    box.at(fx, fy, &x, &y);
    EXPECT_TRUE(background(x, y)) << "bottom left " << x << "," << y;
    box.at(1.0f - fx, fy, &x, &y);
    EXPECT_TRUE(background(x, y)) << "bottom right " << x << "," << y;
    // Between this letter's stem and the previous one's, near the bottom.
    const QuadFrame before(recorder.quads[i - 1]);
    int32_t xa = 0, ya = 0, xb = 0, yb = 0;
    before.at(0.5f, fy, &xa, &ya);
    box.at(0.5f, fy, &xb, &yb);
    EXPECT_TRUE(background((xa + xb) / 2, (ya + yb) / 2)) << "between " << (xa + xb) / 2 << "," << (ya + yb) / 2;
    // Across the stem at three quarters of the height, from the box's left
    // edge: background, then halo, then the stem's fill.
    int32_t firstHalo = -1;
    int32_t firstFill = -1;
    const int32_t steps = static_cast<int32_t>(box.width() * 2.0f);
    for (int32_t k = 0; k <= steps / 2 && firstFill < 0; ++k) {
      box.at(static_cast<float>(k) / steps, 0.75f, &x, &y);
      if (firstHalo < 0 && halo(x, y)) firstHalo = k;
      if (fill(x, y)) firstFill = k;
    }
    box.at(0.0f, 0.75f, &x, &y);
    EXPECT_TRUE(background(x, y)) << "left edge " << x << "," << y;
    // The ring goes on past the glyph's box where a stroke ends at it: above
    // the bar and below the stem.
    box.at(0.5f, -1.5f / box.height(), &x, &y);
    EXPECT_TRUE(halo(x, y)) << "above the bar " << x << "," << y;
    box.at(0.5f, 1.0f + 1.5f / box.height(), &x, &y);
    EXPECT_TRUE(halo(x, y)) << "below the stem " << x << "," << y;
    EXPECT_GE(firstHalo, 0) << "no halo left of the stem";
    EXPECT_GE(firstFill, 0) << "no stem";
    EXPECT_LT(firstHalo, firstFill);
    // The letter has the size its advance spaces it for: the bar's fill
    // spans the glyph's box (a letter shrunk inside its box leaves gaps
    // that read as loose spacing).
    int32_t barLeft = -1;
    int32_t barRight = -1;
    for (int32_t k = 0; k <= steps; ++k) {
      box.at(static_cast<float>(k) / steps, 2.0f / box.height(), &x, &y);
      if (!fill(x, y)) continue;
      if (barLeft < 0) barLeft = k;
      barRight = k;
    }
    ASSERT_GE(barLeft, 0) << "no bar";
    EXPECT_GE(static_cast<float>(barRight - barLeft) / 2.0f, box.width() - 2.0f)
        << "bar " << barLeft / 2.0f << " to " << barRight / 2.0f << " of " << box.width();
  }
}

// A view that offers its renderer only later (it is made before the first
// layout pass with a render system) gets road names from then on.
TEST_F(LineLabelTextGlTest, RoadNamesDrawOnceTheViewOffersItsRenderer) {
  MakeLabel("Mill Street");
  offered_ = nullptr;
  ASSERT_TRUE(Frame());
  EXPECT_EQ(queue_.Size() + blended_.Size(), 0u);
  offered_ = text_.get();
  ASSERT_TRUE(Frame());
  EXPECT_GT(queue_.Size() + blended_.Size(), 0u);
}

}  // namespace line_label_text_gl_test
