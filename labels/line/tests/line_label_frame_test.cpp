// A road name through the frames of the label frame: candidate anchors,
// candidate boxes for collision, the collision result, the layout pass that
// places and draws its glyphs, the fade-out of a hidden label and the
// cross-fade to another anchor.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/tests/line_label_test_camera.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/scene_api.h"

namespace {

using line_label_test::OneStyle;
using line_label_test::kTargetX;
using line_label_test::kTargetY;
using line_label_test::kViewSize;

constexpr int32_t kLevel = 15;
constexpr float kFontSize = 16.0f;
constexpr int32_t kFadeParam = 90;
constexpr float kFadeMs = 300.0f;
// World distance of the second anchor from the first.
constexpr float kSecondAnchorX = 200.0f;

// Remembers what each layout pass hands over for drawing.
class RecordingSink : public veld::LineLabelGlyphSink {
 public:
  struct Draw {
    size_t boxes;
    float alpha;
    vitrel::Vector3f firstCorner;
    veld::LineLabelTextParams params;
    // Each box's centre x with the character drawn in it.
    std::vector<std::pair<float, uint16_t>> glyphs;
  };
  bool DrawLineGlyphs(vitrel::LayoutParameter*, const veld::LineLabelGlyphDraw& draw) override {
    Draw d{draw.runs.size(), draw.alpha, draw.boxes[0].corners[0], draw.params, {}};
    for (size_t i = 0; i < draw.runs.size(); ++i) {
      const vitrel::Vector3f* c = draw.boxes[i].corners;
      d.glyphs.emplace_back((c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f, draw.runs[i]->character.firstUnit());
    }
    draws.push_back(std::move(d));
    return true;
  }
  std::vector<Draw> draws;
};

class LineLabelFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    framework_.GetStateMachine()->SetFloat(kFadeParam, kFadeMs);
    camera_ = vitrel::MakeSmart<maco::MapCoreCamera>();
    line_label_test::SetUpCamera(*camera_, 0.0f);
    camera_->SetZoomLevel(static_cast<float>(kLevel) + 0.3f);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework_, &sink_));

    item_ = vitrel::MakeSmart<veld::LineLabelItem>([this] { return now_; });
    item_->SetText(reinterpret_cast<const uint16_t*>(u"Elm Road"), nullptr);
    item_->SetLabelType(veld::kLineLabelTypeRoadA);
    item_->SetOrigin(kTargetX, kTargetY);
    item_->SetFramework(&framework_);
    item_->SetFadeDuration(static_cast<int32_t>(kFadeMs));
    style_ = vitrel::MakeSmart<OneStyle>(kFontSize);
    item_->Style().styleSet = style_;
    item_->Style().levelStyle = &style_->style;
    item_->Style().nextLevelStyle = nullptr;
    ApplyLineLabelLevelStyle(*item_, &framework_, style_->style, kFontSize, 0.0f);

    // A straight road through the view's centre with two anchors.
    auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
    group->polyline.points = {-600.0f, 0.0f, 600.0f, 0.0f};
    group->polyline.originX = kTargetX;
    group->polyline.originY = kTargetY;
    group->bounds = vitrel::Rectd{kTargetX - 600.0, kTargetY, kTargetX + 600.0, kTargetY};
    for (float x : {0.0f, kSecondAnchorX}) {
      veld::RoadLabelAnchor anchor;
      anchor.segment = 0;
      anchor.percent = static_cast<uint8_t>((x + 600.0f) / 12.0f);
      anchor.point = vitrel::Vector3f(x, 0.0f, 0.0f);
      anchor.availableLength = 800.0f;
      group->levels[kLevel].push_back(group->AnchorCount());
      group->anchors.push_back(anchor);
    }
    auto set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
    ASSERT_TRUE(set->AddGroup(std::move(group), 1));
    item_->SetAnchorSet(set);
  }
  void TearDown() override {
    veld::SetLineLabelGlyphSink(&framework_, nullptr);
    item_.Reset();
    framework_.Uninit();
  }

  // Candidates of the part of the screen right of `left`.
  bool Select(int32_t left = 0) {
    const int32_t rect[4] = {left, 0, static_cast<int32_t>(kViewSize), static_cast<int32_t>(kViewSize)};
    return item_->SelectCandidateAnchors(&framework_, camera_.Get(), rect, ++frame_, -100.0f);
  }
  std::vector<veld::LineCandidateBoxes> Boxes() {
    std::vector<veld::LineCandidateBoxes> out;
    item_->CollectCandidateBoxes(&framework_, camera_.Get(), &out);
    return out;
  }
  bool LayOut() {
    vitrel::LayoutParameter lp(&framework_);
    return item_->LayoutWithAlpha(&lp, 1.0f);
  }
  // Shows the label at the nearest anchor, fully faded in and laid out.
  void ShowAtFirstAnchor() {
    ASSERT_FALSE(Select());
    ASSERT_FALSE(Boxes().empty());
    item_->ApplyCollisionResult(true, 1, true, 0);
    item_->alpha = 1.0f;
    ASSERT_TRUE(LayOut());
  }

  vitrel::Framework framework_;
  vitrel::SmartPtr<maco::MapCoreCamera> camera_;
  vitrel::SmartPtr<OneStyle> style_;
  RecordingSink sink_;
  veld::LineLabelItemRef item_;
  int64_t now_ = 500000;
  uint32_t frame_ = 0;
};

TEST_F(LineLabelFrameTest, ShownLabelIsPlacedOnItsRoadAndDrawn) {
  ASSERT_FALSE(Select());
  ASSERT_EQ(item_->Anchors().candidates, (std::vector<int32_t>{0, 1}));
  const std::vector<veld::LineCandidateBoxes> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].anchor, 0);
  EXPECT_EQ(boxes[0].boxes.size(), 8u);
  // Collision boxes are world points along the road, a glyph apart.
  EXPECT_NEAR(boxes[0].boxes[0].y, kTargetY, 1.0);
  EXPECT_LT(boxes[0].boxes[0].x, boxes[0].boxes[7].x);

  item_->ApplyCollisionResult(true, 1, true, 0);
  EXPECT_EQ(item_->Anchors().currentAnchor, 0);
  item_->alpha = 1.0f;
  ASSERT_TRUE(LayOut());
  EXPECT_TRUE(item_->Anchors().layoutValid);
  ASSERT_EQ(sink_.draws.size(), 1u);
  EXPECT_EQ(sink_.draws[0].boxes, 8u);
  EXPECT_FLOAT_EQ(sink_.draws[0].alpha, 1.0f);
  // The glyphs lie on the road through the view's centre, in text order.
  for (int32_t i = 0; i < 8; ++i) {
    const vitrel::Vector3f& p = item_->Glyphs().currentSet.screenPoints[static_cast<size_t>(i)];
    EXPECT_NEAR(p.y, kViewSize / 2.0f, 0.5f) << i;
    if (i > 0) {
      EXPECT_GT(p.x, item_->Glyphs().currentSet.screenPoints[static_cast<size_t>(i - 1)].x) << i;
    }
  }
  EXPECT_FALSE(item_->flipped);
  // The reserved-area tests see the same glyphs.
  std::vector<veld::LabelFilterGlyph> glyphs;
  item_->AlongLine().GetFilterGlyphs(&glyphs);
  ASSERT_EQ(glyphs.size(), 8u);
  EXPECT_FLOAT_EQ(glyphs[3].screenX, item_->Glyphs().currentSet.screenPoints[3].x);
  EXPECT_DOUBLE_EQ(glyphs[3].offsetX, item_->Glyphs().currentSet.worldOffsets[3].x);
  EXPECT_TRUE(item_->AlongLine().HasCurrentAnchor());
  EXPECT_EQ(item_->AlongLine().GetStyleFontSize(), static_cast<uint8_t>(kFontSize));

  // Shown and laid out: the next frame offers only its current anchor.
  EXPECT_FALSE(Select());
  EXPECT_EQ(item_->Anchors().candidates, std::vector<int32_t>{0});
}

TEST_F(LineLabelFrameTest, HiddenLabelStaysDrawnWhileItFadesOut) {
  ShowAtFirstAnchor();
  sink_.draws.clear();
  // Hidden while visible: it answers that it still shows, to fade out.
  EXPECT_TRUE(item_->ApplyCollisionResult(false, 0, true, -1));
  now_ += 150;
  item_->AlongLine().AnimationChangeLabelAlpha(kFadeMs, 0.0f);
  EXPECT_TRUE(item_->IsFadingOut());
  ASSERT_TRUE(LayOut());
  ASSERT_EQ(sink_.draws.size(), 1u);
  EXPECT_NEAR(sink_.draws[0].alpha, 0.5f, 1e-5f);

  now_ += 150;
  item_->AlongLine().AnimationChangeLabelAlpha(kFadeMs, 0.0f);
  EXPECT_EQ(item_->alpha, 0.0f);
  EXPECT_FALSE(item_->IsFadingOut());
}

TEST_F(LineLabelFrameTest, MovingToAnotherAnchorCrossFadesBothPlacements) {
  ShowAtFirstAnchor();
  const vitrel::Vector3f firstCorner = sink_.draws.back().firstCorner;
  sink_.draws.clear();
  // The first anchor leaves the part of the screen offered.
  ASSERT_FALSE(Select(static_cast<int32_t>(kViewSize / 2.0f) + 40));
  ASSERT_EQ(item_->Anchors().candidates, std::vector<int32_t>{1});
  ASSERT_FALSE(Boxes().empty());
  item_->ApplyCollisionResult(true, 1, true, 1);
  ASSERT_TRUE(item_->Anchors().switchingAnchors);
  EXPECT_FLOAT_EQ(item_->Anchors().anchorSwitchOffset, 0.0f);
  EXPECT_TRUE(item_->AlongLine().IsFadeFrozen());

  // Halfway: the old placement at half alpha, the new one at half alpha.
  now_ += 150;
  ASSERT_TRUE(LayOut());
  ASSERT_EQ(sink_.draws.size(), 2u);
  EXPECT_NEAR(sink_.draws[0].alpha, 0.5f, 0.01f);
  EXPECT_NEAR(sink_.draws[1].alpha, 0.5f, 0.01f);
  EXPECT_NEAR(sink_.draws[0].firstCorner.x, firstCorner.x, 0.5f);
  EXPECT_GT(sink_.draws[1].firstCorner.x, firstCorner.x + 100.0f);
  EXPECT_EQ(item_->alpha, 1.0f);

  // At the end the new anchor is fully in and the switch is over.
  now_ += 160;
  sink_.draws.clear();
  ASSERT_TRUE(LayOut());
  EXPECT_FALSE(item_->Anchors().switchingAnchors);
  EXPECT_EQ(item_->Anchors().previousAnchor, veld::kLineNoAnchor);
  EXPECT_FLOAT_EQ(item_->alpha, 1.0f);
  EXPECT_FALSE(item_->AlongLine().IsFadeFrozen());
  ASSERT_FALSE(sink_.draws.empty());
  EXPECT_NEAR(sink_.draws.back().alpha, 1.0f, 1e-5f);
}

}  // namespace

namespace {

// The label scene's operations as the host sees them: the reserved-area
// test answers `hide` and remembers what it was asked.
class FakeSceneOperations : public SceneApi {
 public:
  FakeSceneOperations() {
    Register(kInputOutput, "Unrelated", [](const vitrel::Variants*, vitrel::Variants*) { return kCallOk; });
    Register(kInputOutput, veld::kExternalRectFilterOperation,
             [this](const vitrel::Variants* in, vitrel::Variants* out) {
               ++calls;
               const vitrel::Value* item = in->Get(0);
               asked = item != nullptr && item->GetKind() == vitrel::kValuePointer ? item->AsPointer() : nullptr;
               const vitrel::Value* skip = in->Get(1);
               skipByte = skip != nullptr && skip->GetSize() == 1 ? *static_cast<const uint8_t*>(skip->Data()) : 99;
               vitrel::Value answer;
               const uint8_t byte = hide ? 1 : 0;
               answer.SetBytes(&byte, 1, vitrel::kValueBool);
               out->Add(answer);
               return kCallOk;
             });
    Start();
  }
  bool hide = false;
  int calls = 0;
  void* asked = nullptr;
  int skipByte = -1;
};

TEST_F(LineLabelFrameTest, ReservedAreasOfTheHostSuppressTheLabelWithoutTouchingItsFade) {
  auto operations = vitrel::MakeSmart<FakeSceneOperations>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(veld::kLabelSceneOperationsKey, operations.Get()));
  ShowAtFirstAnchor();
  EXPECT_EQ(operations->calls, 1);
  EXPECT_EQ(operations->asked, static_cast<void*>(static_cast<veld::BaseLabelItem*>(item_.Get())));
  EXPECT_EQ(operations->skipByte, 0);
  ASSERT_EQ(sink_.draws.size(), 1u);

  operations->hide = true;
  item_->alpha = 0.6f;
  EXPECT_FALSE(LayOut());
  EXPECT_FALSE(item_->Anchors().layoutValid);
  EXPECT_EQ(sink_.draws.size(), 1u);
  EXPECT_FLOAT_EQ(item_->alpha, 0.6f);

  // Unhidden, it draws again.
  operations->hide = false;
  EXPECT_TRUE(LayOut());
  EXPECT_EQ(sink_.draws.size(), 2u);
  vitrel::ServiceTable(&framework_).Remove(veld::kLabelSceneOperationsKey);
}

// An area of the map that labels stay clear of: a world rectangle.
class RectAvoidArea : public CZvLabelAvoidArea {
 public:
  RectAvoidArea(double x0, double y0, double x1, double y1) : x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}
  bool HitTest(int32_t x, int32_t y) const override { return x >= x0_ && x <= x1_ && y >= y0_ && y <= y1_; }

 private:
  double x0_, y0_, x1_, y1_;
};

// A label-avoid area of the view's user parameters over one of the glyphs
// drops the label from the frame; an area off the label, or none, leaves it.
TEST_F(LineLabelFrameTest, ALabelAvoidAreaOverAGlyphDropsTheLabel) {
  CZvMapUserParameter params;
  ASSERT_TRUE(params.AttachFramework(&framework_));
  ASSERT_TRUE(params.InstallCullServices());
  ShowAtFirstAnchor();
  ASSERT_EQ(sink_.draws.size(), 1u);
  const vitrel::Vector3f& offset = item_->Glyphs().currentSet.worldOffsets[3];
  const double gx = item_->world_x + offset.x;
  const double gy = item_->world_y + offset.y;
  auto over = std::make_shared<RectAvoidArea>(gx - 2.0, gy - 2.0, gx + 2.0, gy + 2.0);
  auto away = std::make_shared<RectAvoidArea>(gx + 1e6, gy + 1e6, gx + 2e6, gy + 2e6);
  struct Row {
    std::shared_ptr<const CZvLabelAvoidArea> first, second;
    bool drawn;
  };
  const Row rows[] = {{nullptr, nullptr, true}, {over, nullptr, false}, {away, nullptr, true},
                      {nullptr, over, false},   {away, over, false},    {away, away, true}};
  size_t draws = sink_.draws.size();
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    params.GetLabelState().SetLabelAvoidArea(0, rows[i].first);
    params.GetLabelState().SetLabelAvoidArea(1, rows[i].second);
    EXPECT_EQ(rows[i].drawn, LayOut());
    if (rows[i].drawn) ++draws;
    EXPECT_EQ(draws, sink_.draws.size());
  }
  params.UninstallCullServices();
  params.DetachFramework();
}

// With the view's far fade on, a label drawn beyond the fade start fades
// with its distance from the fade centre; near it, or with the fade off,
// it is drawn at full alpha.
TEST_F(LineLabelFrameTest, FarLabelsFadeWithTheViewsDistanceFade) {
  CZvMapUserParameter params;
  ASSERT_TRUE(params.AttachFramework(&framework_));
  ASSERT_TRUE(params.InstallCullServices());
  ShowAtFirstAnchor();
  double x = 0.0;
  double y = 0.0;
  item_->GetPosition(&x, &y);
  struct Row {
    bool on;
    double offset;
    float alpha;
  };
  const Row rows[] = {
      {false, 10000.0, 1.0f}, {true, 0.0, 1.0f}, {true, 900.0, 1.0f}, {true, 2000.0, 0.6f}, {true, 10000.0, 0.2f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.on << " " << row.offset);
    RegionFade fade;
    fade.enabled = row.on ? 1 : 0;
    fade.mainCentre[0] = static_cast<float>(x - row.offset);
    fade.mainCentre[1] = static_cast<float>(y);
    fade.first.startDistance = 1000.0f;
    fade.first.endDistance = 3000.0f;
    fade.first.startValue = 1.0f;
    fade.first.endValue = 0.2f;
    params.GetRegionFades().SetRegionFade(6, fade);
    sink_.draws.clear();
    ASSERT_TRUE(LayOut());
    ASSERT_EQ(1u, sink_.draws.size());
    EXPECT_NEAR(row.alpha, sink_.draws[0].alpha, 0.01f);
  }
  params.UninstallCullServices();
  params.DetachFramework();
}

// The style's font size and halo are density-independent: at the view's
// pixel ratio the glyphs are drawn that many times larger, a glyph cell
// apart along the road, with the style's colours.
TEST_F(LineLabelFrameTest, GlyphsAreSizedAndSpacedAtTheViewsPixelRatio) {
  constexpr float kHalo = 1.5f;
  constexpr float kViewScale = 1.0f;
  constexpr int32_t kViewScaleParam = 10;
  struct Case {
    float density;
    float pixels;  // the glyphs' size and spacing on the screen
  };
  // No density yet counts as 1.
  const Case cases[] = {{0.0f, kFontSize}, {1.0f, kFontSize}, {2.0f, 2.0f * kFontSize}, {2.5f, 2.5f * kFontSize}};
  auto styled = vitrel::MakeSmart<OneStyle>(kFontSize, 0xFF4F4A42u, 0xFFFFFFFFu, kHalo);
  framework_.GetStateMachine()->SetFloat(kViewScaleParam, kViewScale);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateDensity, c.density);
    item_->Style().styleSet = styled;
    item_->Style().levelStyle = &styled->style;
    item_->Style().nextLevelStyle = nullptr;
    ApplyLineLabelLevelStyle(*item_, &framework_, styled->style, kFontSize, 0.0f);
    item_->Glyphs().Free();
    sink_.draws.clear();
    EXPECT_EQ(item_->GetFontSize(), static_cast<uint8_t>(c.pixels));
    EXPECT_FLOAT_EQ(item_->Style().borderWidth, kHalo * c.pixels / kFontSize);
    ShowAtFirstAnchor();
    ASSERT_EQ(item_->Glyphs().Count(), 8);
    // A straight road: neighbouring glyphs stand one cell apart.
    for (int32_t i = 1; i < item_->Glyphs().Count(); ++i) {
      const vitrel::Vector3f& a = item_->Glyphs().currentSet.screenPoints[static_cast<size_t>(i - 1)];
      const vitrel::Vector3f& b = item_->Glyphs().currentSet.screenPoints[static_cast<size_t>(i)];
      EXPECT_NEAR(hypotf(b.x - a.x, b.y - a.y), c.pixels, 0.05f) << i;
    }
    ASSERT_FALSE(sink_.draws.empty());
    const veld::LineLabelTextParams& params = sink_.draws.back().params;
    // The text parameters carry half the size and half the halo.
    EXPECT_FLOAT_EQ(2.0f * params.fontSize, c.pixels * kViewScale);
    EXPECT_FLOAT_EQ(2.0f * params.borderWidth, kHalo * c.pixels / kFontSize);
    EXPECT_EQ(params.fillColor, 0xFF4F4A42u);
    EXPECT_EQ(params.borderColor, 0xFFFFFFFFu);
    item_->ApplyCollisionResult(false, 0, true, 0);
    item_->alpha = 0.0f;
  }
}

// A road whose line runs right to left on the screen flips its name: the
// name still reads left to right, each glyph turned upright.
TEST_F(LineLabelFrameTest, ANameOnARoadRunningRightToLeftReadsLeftToRight) {
  for (bool reversedRoad : {false, true}) {
    SCOPED_TRACE(reversedRoad);
    auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
    group->polyline.points = {-600.0f, 0.0f, 600.0f, 0.0f};
    if (reversedRoad) group->polyline.points = {600.0f, 0.0f, -600.0f, 0.0f};
    group->polyline.originX = kTargetX;
    group->polyline.originY = kTargetY;
    group->bounds = vitrel::Rectd{kTargetX - 600.0, kTargetY, kTargetX + 600.0, kTargetY};
    veld::RoadLabelAnchor anchor;
    anchor.percent = 50;
    anchor.availableLength = 800.0f;
    group->levels[kLevel].push_back(0);
    group->anchors.push_back(anchor);
    auto set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
    ASSERT_TRUE(set->AddGroup(std::move(group), 3));
    item_->SetAnchorSet(set);
    item_->ApplyCollisionResult(false, 0, true, -1);
    item_->alpha = 0.0f;
    sink_.draws.clear();
    ShowAtFirstAnchor();
    EXPECT_EQ(item_->flipped, reversedRoad);
    ASSERT_EQ(sink_.draws.size(), 1u);
    std::vector<std::pair<float, uint16_t>> glyphs = sink_.draws[0].glyphs;
    std::sort(glyphs.begin(), glyphs.end());
    std::u16string read;
    for (const auto& g : glyphs) read.push_back(static_cast<char16_t>(g.second));
    EXPECT_TRUE(read == u"Elm Road");
  }
}

// A collision pass boxes the copy the logic thread took as it posted the
// pass: the copy gives the boxes the label gives, the label's own
// candidate placement stays untouched by it, and the label lays out with
// the glyph arrays that taking the copy brought up to date (no pass ever
// boxes the label itself).
TEST_F(LineLabelFrameTest, CollisionCopyBoxesAsTheLabelAndLeavesTheLabelAlone) {
  ASSERT_FALSE(Select());
  ASSERT_FALSE(item_->Glyphs().Allocated());
  vitrel::SmartPtr<veld::LineLabelItem> copy = item_->TakeCollisionCopy();
  ASSERT_TRUE(copy);
  ASSERT_NE(copy.Get(), item_.Get());
  ASSERT_TRUE(item_->Glyphs().Allocated());
  const std::vector<vitrel::Vector3f> untouched = item_->Glyphs().candidateSet.screenPoints;

  std::vector<veld::LineCandidateBoxes> fromCopy;
  ASSERT_TRUE(copy->CollectCandidateBoxes(&framework_, camera_.Get(), &fromCopy));
  ASSERT_FALSE(fromCopy.empty());
  const std::vector<vitrel::Vector3f>& after = item_->Glyphs().candidateSet.screenPoints;
  ASSERT_EQ(after.size(), untouched.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].x, untouched[i].x) << i;
    EXPECT_EQ(after[i].y, untouched[i].y) << i;
  }
  // The pass's result reaches the label, which lays out without ever
  // having been boxed.
  item_->ApplyCollisionResult(true, 1, true, fromCopy.front().anchor);
  item_->alpha = 1.0f;
  EXPECT_TRUE(LayOut());

  const std::vector<veld::LineCandidateBoxes> fromLabel = Boxes();
  ASSERT_EQ(fromLabel.size(), fromCopy.size());
  for (size_t r = 0; r < fromLabel.size(); ++r) {
    EXPECT_EQ(fromLabel[r].anchor, fromCopy[r].anchor);
    ASSERT_EQ(fromLabel[r].boxes.size(), fromCopy[r].boxes.size());
    for (size_t b = 0; b < fromLabel[r].boxes.size(); ++b) {
      EXPECT_EQ(fromLabel[r].boxes[b].x, fromCopy[r].boxes[b].x);
      EXPECT_EQ(fromLabel[r].boxes[b].y, fromCopy[r].boxes[b].y);
      EXPECT_EQ(fromLabel[r].boxes[b].width, fromCopy[r].boxes[b].width);
      EXPECT_EQ(fromLabel[r].boxes[b].height, fromCopy[r].boxes[b].height);
    }
  }
  // A label not bound to its view yet is checked with the view the pass is
  // posted for; without either there is no camera to check it with.
  struct Row {
    vitrel::Framework* pass;
    bool allocated;
  };
  for (const Row& row : {Row{nullptr, false}, Row{&framework_, true}}) {
    vitrel::SmartPtr<veld::LineLabelItem> unbound =
        veld::CreateLineLabelFromText("Ash Lane", static_cast<int32_t>(veld::kLineLabelTypeRoadA));
    ASSERT_TRUE(unbound);
    ASSERT_EQ(nullptr, unbound->GetFramework());
    EXPECT_TRUE(unbound->TakeCollisionCopy(row.pass));
    EXPECT_EQ(row.allocated, unbound->Glyphs().Allocated()) << (row.pass != nullptr);
  }
  // A text change after the post reaches the next pass, not this one's copy.
  item_->SetText(reinterpret_cast<const uint16_t*>(u"Oak Road"), nullptr);
  std::vector<veld::LineCandidateBoxes> again;
  ASSERT_TRUE(copy->CollectCandidateBoxes(&framework_, camera_.Get(), &again));
  EXPECT_EQ(again.size(), fromCopy.size());
}

}  // namespace
