#include "labels/line/line_label_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/line/line_label_factory.h"
#include "qtk/tests/host_log_capture.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace {

// A camera that shows world x, y as screen pixels at depth 0.5.
class FlatCamera : public vitrel::Camera {
 public:
  vitrel::Vector3f WorldToLocal(double x, double y, double z) const override {
    return vitrel::Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  bool LocalToScreen(vitrel::Vector3f& out, const vitrel::Vector3f& local, bool) override {
    out = vitrel::Vector3f(local.x, local.y, 0.5f);
    return true;
  }
};

struct AnchorSpec {
  float x, y;
  uint8_t level;
  uint8_t score;
};

// One group whose anchors are all listed for `level`.
veld::RoadLabelAnchorSetRef MakeAnchorSet(const std::vector<AnchorSpec>& anchors, int32_t level) {
  auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
  group->polyline.points = {0.0f, 0.0f, 1000.0f, 0.0f};
  group->bounds = vitrel::Rectd{0.0, 0.0, 1000.0, 10.0};
  for (const AnchorSpec& a : anchors) {
    veld::RoadLabelAnchor anchor;
    anchor.point = vitrel::Vector3f(a.x, a.y, 0.0f);
    anchor.level = a.level;
    anchor.score = a.score;
    group->levels[level].push_back(group->AnchorCount());
    group->anchors.push_back(anchor);
  }
  auto set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
  EXPECT_TRUE(set->AddGroup(std::move(group), 1));
  return set;
}

const uint16_t* Utf16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

std::u16string TextOf(const veld::LineLabelItem& item) {
  return std::u16string(reinterpret_cast<const char16_t*>(item.GetText()));
}

class LineLabelItemTest : public ::testing::Test {
 protected:
  veld::LineLabelItemRef MakeItem() {
    auto item = vitrel::MakeSmart<veld::LineLabelItem>([this] { return now_; });
    item->SetText(Utf16(u"Main Street"), nullptr);
    item->SetLabelType(veld::kLineLabelTypeRoadA);
    item->Style().styleLevel = kLevel;
    // Below the horizon (screen y 0) of the flat camera.
    item->SetOrigin(0.0, 100.0);
    return item;
  }
  // Selects the candidates of a 1000 x 1000 screen (horizon 0) for a new
  // frame.
  bool Select(veld::LineLabelItem& item) {
    const int32_t rect[4] = {0, 0, 1000, 1000};
    return item.SelectCandidateAnchors(nullptr, &camera_, rect, ++frame_, 0.0f);
  }

  static constexpr int32_t kLevel = 13;
  int64_t now_ = 100000;
  uint32_t frame_ = 0;
  FlatCamera camera_;
};

TEST_F(LineLabelItemTest, KeysDifferBySourcePairExceptForMountainLabels) {
  veld::LineLabelItemRef a = MakeItem();
  veld::LineLabelItemRef b = MakeItem();
  a->SetSourcePair(1, 20001, nullptr);
  b->SetSourcePair(1, 20003, nullptr);
  EXPECT_NE(a->GetLabelKey(), b->GetLabelKey());
  // Same pair, text and origin: the same key.
  b->SetSourcePair(1, 20001, nullptr);
  EXPECT_EQ(a->GetLabelKey(), b->GetLabelKey());
  EXPECT_NE(a->GetLabelKey(), 0u);
  // The origin enters the key.
  b->SetOrigin(10.0, 0.0);
  EXPECT_NE(a->GetLabelKey(), b->GetLabelKey());

  veld::LineLabelItemRef m1 = MakeItem();
  veld::LineLabelItemRef m2 = MakeItem();
  m1->SetMountain(true);
  m2->SetMountain(true);
  m1->SetSourcePair(1, 20001, nullptr);
  m2->SetSourcePair(7, 30000, nullptr);
  EXPECT_EQ(m1->GetLabelKey(), m2->GetLabelKey());
}

// The collision pass keeps the names of one road apart by their name hash:
// the labels of a road on neighbouring road tiles (other origins, other
// label keys) share it, other names and other label types do not.
TEST_F(LineLabelItemTest, RoadNamesShareTheirNameHashAcrossTiles) {
  struct Case {
    const char* text;
    int32_t type;
    double originX;
    bool same;
  };
  const Case cases[] = {
      {"Oak Avenue 4", 0x20001, 0.0, true},
      {"Oak Avenue 4", 0x20001, 65536.0, true},
      {"Oak Avenue 5", 0x20001, 0.0, false},
      {"Oak Avenue 4", 0x20020, 0.0, false},
      {"\xE6\xA9\xA1\xE6\xA0\x91\xE5\xA4\xA7\xE9\x81\x93"
       "4",
       0x20001, 0.0, false},
  };
  veld::LineLabelItemRef first = veld::CreateLineLabelFromText("Oak Avenue 4", 0x20001);
  ASSERT_TRUE(first);
  first->SetOrigin(-65536.0, 0.0);
  ASSERT_NE(first->GetNameHash(), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    veld::LineLabelItemRef label = veld::CreateLineLabelFromText(c.text, c.type);
    ASSERT_TRUE(label);
    label->SetOrigin(c.originX, 0.0);
    EXPECT_NE(label->GetLabelKey(), first->GetLabelKey());
    EXPECT_EQ(label->GetNameHash() == first->GetNameHash(), c.same);
    // Asked before or after the collision key, the hash is the same.
    const uint64_t before = label->GetNameHash();
    label->GetCollisionKey();
    EXPECT_EQ(label->GetNameHash(), before);
  }
  // Another text gives the label another hash.
  first->SetText(reinterpret_cast<const uint16_t*>(u"Elm Road"), nullptr);
  veld::LineLabelItemRef elm = veld::CreateLineLabelFromText("Elm Road", 0x20001);
  EXPECT_EQ(first->GetNameHash(), elm->GetNameHash());
}

TEST_F(LineLabelItemTest, CreationRefusesEmptyTextAndFontlessStyles) {
  EXPECT_FALSE(veld::CreateLineLabelFromText(nullptr, 0x20001));
  EXPECT_FALSE(veld::CreateLineLabelFromText("", 0x20001));
  veld::LineLabelItemRef item = veld::CreateLineLabelFromText("Ring Road", 0x20001);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->label_type, 0x20001u);
  EXPECT_EQ(item->kind, veld::kLabelKindLine);
  EXPECT_EQ(TextOf(*item), u"Ring Road");
  // Long texts keep their first 128 units.
  veld::LineLabelItemRef longer = veld::CreateLineLabelFromText(std::string(300, 'a').c_str(), 0x20001);
  ASSERT_TRUE(longer);
  EXPECT_EQ(TextOf(*longer).size(), veld::kLineLabelMaxTextUnits);

  veld::LineLabelLevelStyle style;
  EXPECT_FALSE(veld::CreateLineLabelFromStyle(nullptr, style, false, 12, 0x20001, 1.0f));
  EXPECT_FALSE(veld::CreateLineLabelFromTextAndStyle(nullptr, "Ring Road", style, false, 12, 0x20001, 1.0f));
  style.fontSize = 14.0f;
  style.fillColor = 0xFF112233;
  veld::LineLabelItemRef styled =
      veld::CreateLineLabelFromTextAndStyle(nullptr, "Ring", style, false, 12, 0x20001, 1.0f);
  ASSERT_TRUE(styled);
  EXPECT_EQ(styled->Style().styleLevel, 12);
  EXPECT_EQ(styled->Style().fillColor, 0xFF112233u);
  EXPECT_EQ(styled->GetFontSize(), 14);
  EXPECT_EQ(styled->Style().identityText, u"Ring,-15654349,14");
  EXPECT_FALSE(veld::CreateLineLabelFromTextAndStyle(nullptr, "", style, false, 12, 0x20001, 1.0f));
  // The text scale leaves the font size and sets the scaled size.
  veld::LineLabelItemRef scaled = veld::CreateLineLabelFromStyle(nullptr, style, true, 12, 0x20001, 3.0f);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->GetFontSize(), 14);
  EXPECT_EQ(scaled->GetLabelText()->scaledSize, 21);
  EXPECT_FLOAT_EQ(scaled->GetTextScale(), 3.0f);
  ApplyLineLabelTextScale(*scaled, false, 100.0f);
  EXPECT_EQ(scaled->GetLabelText()->scaledSize, 255);
}

TEST_F(LineLabelItemTest, StyleGivesBorderByDensityAndWeightByTheBoldRule) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  framework.GetStateMachine()->SetFloat(10, 2.0f);
  struct Case {
    bool byNumber;
    int32_t fontStyle;
    bool bold;
  } cases[] = {{false, 1, true}, {false, 6, false}, {true, 6, true}, {true, 5, false}, {true, 1, false}};
  for (const Case& c : cases) {
    framework.GetStateMachine()->SetBool(311, c.byNumber);
    veld::LineLabelLevelStyle style;
    style.fontSize = 12.0f;
    style.borderWidth = 1.5f;
    style.fontStyle = c.fontStyle;
    veld::LineLabelItemRef item =
        veld::CreateLineLabelFromTextAndStyle(&framework, "Oak", style, false, 12, 0x20001, 1.0f);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetLabelText()->IsBold(), c.bold) << c.byNumber << " " << c.fontStyle;
    EXPECT_FLOAT_EQ(item->Style().borderWidth, 3.0f);
  }
  framework.Uninit();
}

TEST_F(LineLabelItemTest, DisplayLevelsBoundTheLevelsARoadNameShowsAt) {
  veld::LineLabelItemRef item = MakeItem();
  EXPECT_FALSE(item->IsShownAtLevel(12.0f));
  item->SetMinZoom(3.0f);  // counts as 1
  item->SetMaxZoom(18.0f);
  EXPECT_TRUE(item->IsShownAtLevel(1.0f));
  EXPECT_TRUE(item->IsShownAtLevel(18.5f));
  EXPECT_FALSE(item->IsShownAtLevel(19.0f));
  item->Style().styleValue1 = 10;
  EXPECT_FALSE(item->IsShownAtLevel(9.0f));
}

TEST_F(LineLabelItemTest, OnlyRoadTypesMatchTheLineTypeClass) {
  struct Case {
    uint32_t type;
    int32_t which;
    bool matches;
  } cases[] = {{0x20001, 1, true}, {0x20020, 1, true}, {0x20001, 2, false}, {0x20010, 1, false}, {0x800000, 1, false}};
  for (const Case& c : cases) {
    veld::LineLabelItemRef item = MakeItem();
    item->SetLabelType(c.type);
    EXPECT_EQ(item->MatchesTypeClass(c.which), c.matches) << std::hex << c.type << " " << c.which;
  }
}

TEST_F(LineLabelItemTest, AnchorSetBoundsDecideWhetherTheLabelIsOutside) {
  veld::LineLabelItemRef item = MakeItem();
  EXPECT_TRUE(item->AlongLine().IsAnchorSetOutside(vitrel::Rectd{0, 0, 10, 10}));
  item->SetAnchorSet(MakeAnchorSet({{100, 0, 13, 50}}, kLevel));
  EXPECT_FALSE(item->AlongLine().IsAnchorSetOutside(vitrel::Rectd{500, -5, 2000, 5}));
  EXPECT_TRUE(item->AlongLine().IsAnchorSetOutside(vitrel::Rectd{1500, 0, 2000, 10}));
  EXPECT_TRUE(item->AlongLine().HasAnchorsFor(kLevel));
  EXPECT_FALSE(item->AlongLine().HasAnchorsFor(kLevel + 1));
}

TEST_F(LineLabelItemTest, CandidatesAreTheOnScreenAnchorsNearestFirst) {
  veld::LineLabelItemRef item = MakeItem();
  // Anchor 2 lies off the screen, anchor 3 above the horizon (y <= 0).
  item->SetAnchorSet(
      MakeAnchorSet({{600, 0, 13, 10}, {200, 0, 13, 90}, {2000, 0, 13, 90}, {300, -150, 13, 90}}, kLevel));
  EXPECT_FALSE(Select(*item));
  EXPECT_EQ(item->Anchors().candidates, (std::vector<int32_t>{1, 0}));
  EXPECT_TRUE(item->Anchors().IsCandidate(0));
  EXPECT_FALSE(item->Anchors().IsCandidate(2));
  EXPECT_EQ(item->layout_state, veld::kLineNeedsLayout);

  // A second call in the same frame keeps the list.
  const int32_t wide[4] = {0, 0, 5000, 5000};
  EXPECT_FALSE(item->SelectCandidateAnchors(nullptr, &camera_, wide, frame_, 0.0f));
  EXPECT_EQ(item->Anchors().candidates.size(), 2u);

  // No level list for the zoom level: hidden as off screen.
  item->Style().styleLevel = kLevel + 2;
  EXPECT_TRUE(Select(*item));
  EXPECT_TRUE(item->Anchors().candidates.empty());
}

// A level lists its anchors a name's length apart; the anchors that only
// the next finer levels list follow them (nearest first again), so that a
// name that fits nowhere at its level's anchors can still be placed; the
// finer ones beyond those levels are not offered. The anchor the label
// showed last comes first from whichever list.
TEST_F(LineLabelItemTest, FinerLevelsAnchorsFollowTheLevelsOwn) {
  auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
  group->polyline.points = {0.0f, 0.0f, 1000.0f, 0.0f};
  group->bounds = vitrel::Rectd{0.0, 0.0, 1000.0, 10.0};
  for (float x : {800.0f, 100.0f, 450.0f, 300.0f, 600.0f}) {
    veld::RoadLabelAnchor anchor;
    anchor.point = vitrel::Vector3f(x, 0.0f, 0.0f);
    group->anchors.push_back(anchor);
  }
  // Anchors 0 and 1 show from kLevel on, 2 one level finer, 3 two levels
  // finer, 4 only three levels finer; a finer level lists the coarser
  // ones' again.
  group->levels[kLevel] = {0, 1};
  group->levels[kLevel + 1] = {0, 1, 2};
  group->levels[kLevel + 2] = {0, 3, 1, 2};
  group->levels[kLevel + 3] = {0, 3, 4, 1, 2};
  auto set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
  ASSERT_TRUE(set->AddGroup(std::move(group), 1));
  veld::LineLabelItemRef item = MakeItem();
  item->SetAnchorSet(set);
  EXPECT_FALSE(Select(*item));
  EXPECT_EQ(item->Anchors().candidates, (std::vector<int32_t>{1, 0, 3, 2}));
  for (int32_t anchor : {0, 1, 2, 3}) EXPECT_TRUE(item->Anchors().IsCandidate(anchor)) << anchor;
  EXPECT_FALSE(item->Anchors().IsCandidate(4));

  // Shown at a finer anchor, then hidden: that anchor is tried first.
  item->SetCollisionResult(veld::kLineCollisionShown, 2);
  item->SetCollisionResult(veld::kLineCollisionHidden, 2);
  EXPECT_FALSE(Select(*item));
  EXPECT_EQ(item->Anchors().candidates, (std::vector<int32_t>{2, 1, 0, 3}));
}

TEST_F(LineLabelItemTest, GradedRoadsPreferLowLevelsAndStraightAnchorsAtMiddleZooms) {
  const std::vector<AnchorSpec> anchors = {{100, 0, 14, 90}, {200, 0, 12, 40}, {300, 0, 12, 80}, {400, 0, 13, 99}};
  struct Case {
    int32_t a, b, level;
    std::vector<int32_t> order;
  } cases[] = {
      {1, 20001, 13, {2, 1, 3, 0}},
      {1, 20004, 12, {2, 1, 3, 0}},
      {1, 20001, 15, {0, 1, 2, 3}},  // outside 12..14: nearest first
      {2, 20001, 13, {0, 1, 2, 3}},  // another source
  };
  for (const Case& c : cases) {
    veld::LineLabelItemRef item = MakeItem();
    item->SetSourcePair(c.a, c.b, nullptr);
    item->Style().styleLevel = c.level;
    item->SetAnchorSet(MakeAnchorSet(anchors, c.level));
    Select(*item);
    EXPECT_EQ(item->Anchors().candidates, c.order) << c.a << "/" << c.b << " at " << c.level;
  }
}

TEST_F(LineLabelItemTest, CollisionResultsTakeOnlyCandidatesAndAnAnchorSwitchCrossFades) {
  veld::LineLabelItemRef item = MakeItem();
  item->SetAnchorSet(MakeAnchorSet({{100, 0, 13, 50}, {200, 0, 13, 50}, {300, 0, 13, 50}}, kLevel));
  Select(*item);
  // An anchor that is no candidate changes nothing.
  EXPECT_FALSE(item->SetCollisionResult(veld::kLineCollisionShown, 7));
  EXPECT_EQ(item->Anchors().collisionState, veld::kLineCollisionUndecided);
  EXPECT_EQ(item->Anchors().currentAnchor, veld::kLineNoAnchor);

  item->SetCollisionResult(veld::kLineCollisionShown, 1);
  EXPECT_EQ(item->Anchors().currentAnchor, 1);
  EXPECT_FALSE(item->Anchors().switchingAnchors);

  // Shown at another anchor while 0.4 visible: the new anchor fades in over
  // what is left of the alpha.
  item->alpha = 0.4f;
  now_ += 50;
  item->SetCollisionResult(veld::kLineCollisionShown, 2);
  EXPECT_TRUE(item->Anchors().switchingAnchors);
  EXPECT_EQ(item->Anchors().previousAnchor, 1);
  EXPECT_EQ(item->Anchors().currentAnchor, 2);
  EXPECT_FLOAT_EQ(item->Anchors().anchorSwitchOffset, 0.6f * veld::kLineAnchorSwitchMs);
  EXPECT_EQ(item->Fade().fadeStartMs, now_);
  EXPECT_FLOAT_EQ(item->Fade().fadeAlphaBegin, 0.4f);

  // Hidden: the switch ends and the label fades out.
  item->SetCollisionResult(veld::kLineCollisionHidden, 2);
  EXPECT_FALSE(item->Anchors().switchingAnchors);
  EXPECT_EQ(item->Anchors().previousAnchor, veld::kLineNoAnchor);
  EXPECT_TRUE(item->IsFadingOut());
  // Shown again at the same anchor while fading out: it fades back in from
  // there, with nothing to cross-fade from.
  item->SetCollisionResult(veld::kLineCollisionShown, 2);
  EXPECT_TRUE(item->Anchors().switchingAnchors);
  EXPECT_EQ(item->Anchors().previousAnchor, veld::kLineNoAnchor);
  EXPECT_FALSE(item->IsFadingOut());
}

// A cross-fade between anchors needs the label drawn at the old one. Two
// collision results in one frame can show a label at one anchor and then at
// another before it was ever drawn (alpha 0); a switch from there would
// freeze its fade for good (the layout draws nothing at alpha 0, and only
// the layout ends a switch), leaving the label shown but invisible. It fades
// in at the anchor of the last result instead.
TEST_F(LineLabelItemTest, ALabelNotDrawnYetFadesInAtItsNewAnchorWithoutASwitch) {
  struct Case {
    const char* name;
    // A switch is under way (from a drawn label) when the alpha drops to 0.
    bool switchFirst;
    int32_t lastAnchor;
  };
  const Case cases[] = {
      {"shown at another anchor before it was drawn", false, 1},
      {"a switch whose label is no longer drawn, shown again at its anchor", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    veld::LineLabelItemRef item = MakeItem();
    item->SetAnchorSet(MakeAnchorSet({{100, 0, 13, 50}, {200, 0, 13, 50}}, kLevel));
    Select(*item);
    item->alpha = 0.0f;
    item->SetCollisionResult(veld::kLineCollisionShown, 0);
    if (c.switchFirst) {
      item->alpha = 0.5f;
      item->SetCollisionResult(veld::kLineCollisionShown, 1);
      ASSERT_TRUE(item->Anchors().switchingAnchors);
      item->alpha = 0.0f;
    }
    item->SetCollisionResult(veld::kLineCollisionShown, c.lastAnchor);
    EXPECT_FALSE(item->AlongLine().IsFadeFrozen());
    EXPECT_EQ(item->Anchors().currentAnchor, c.lastAnchor);
    EXPECT_EQ(item->Anchors().previousAnchor, veld::kLineNoAnchor);
    // The fade the layout steps runs to its end.
    now_ += 50;
    item->AlongLine().AnimationChangeLabelAlpha(100.0f, 1.0f);
    EXPECT_FLOAT_EQ(item->alpha, 0.5f);
    now_ += 60;
    item->AlongLine().AnimationChangeLabelAlpha(100.0f, 1.0f);
    EXPECT_FLOAT_EQ(item->alpha, 1.0f);
  }
}

TEST_F(LineLabelItemTest, FirstCandidateLabelsAlwaysShowTheBestCandidate) {
  veld::LineLabelItemRef item = MakeItem();
  item->Options().firstCandidate = true;
  item->SetAnchorSet(MakeAnchorSet({{300, 0, 13, 50}, {100, 0, 13, 50}}, kLevel));
  Select(*item);
  ASSERT_EQ(item->Anchors().candidates.front(), 1);
  item->SetCollisionResult(veld::kLineCollisionShown, 0);
  EXPECT_EQ(item->Anchors().currentAnchor, 1);
  EXPECT_EQ(item->UsesFirstCandidate(), 1);
}

TEST_F(LineLabelItemTest, ZeroElapsedFadeFromZeroLogsOnceAndStillAdvances) {
  qtk_test::HostLogCapture log;
  veld::LineLabelItemRef item = MakeItem();
  item->alpha = 0.0f;
  item->StartFade();
  item->AlongLine().AnimationChangeLabelAlpha(100.0f, 1.0f);
  EXPECT_FLOAT_EQ(item->alpha, 0.01f);
  int32_t lines = 0;
  for (const qtk_test::LogLine& line : log.lines()) {
    if (line.text.find("Prevent layout freeze: deltaTime = 1") != std::string::npos) {
      ++lines;
      EXPECT_EQ(line.tag, "label");
      EXPECT_NE(line.text.find("FadeType = FadeIn"), std::string::npos);
    }
  }
  EXPECT_EQ(lines, 1);
  // Time moves: no further line, the fade runs on and ends at its target.
  now_ += 50;
  item->AlongLine().AnimationChangeLabelAlpha(100.0f, 1.0f);
  EXPECT_FLOAT_EQ(item->alpha, 0.5f);
  now_ += 60;
  item->AlongLine().AnimationChangeLabelAlpha(100.0f, 1.0f);
  EXPECT_FLOAT_EQ(item->alpha, 1.0f);
  EXPECT_FLOAT_EQ(item->Fade().fadeAlphaBegin, 1.0f);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(LineLabelItemTest, FadeToZeroOrFadingOutUsesTheStoredDuration) {
  veld::LineLabelItemRef item = MakeItem();
  item->SetFadeDuration(400);
  item->alpha = 1.0f;
  item->StartFade();
  now_ += 100;
  // Not fading out, but ending at 0: the stored 400 ms, not the 100 given.
  item->AlongLine().AnimationChangeLabelAlpha(100.0f, 0.0f);
  EXPECT_FLOAT_EQ(item->alpha, 0.75f);
  // A negative end counts as 0.
  item->AlongLine().AnimationChangeLabelAlpha(100.0f, -3.0f);
  EXPECT_FLOAT_EQ(item->alpha, 0.75f);
  // Fading in takes the given duration.
  item->alpha = 0.0f;
  item->StartFade();
  now_ += 50;
  item->AlongLine().AnimationChangeLabelAlpha(100.0f, 1.0f);
  EXPECT_FLOAT_EQ(item->alpha, 0.5f);
}

TEST_F(LineLabelItemTest, HiddenLabelFadesOutUntilItsAlphaReachesZero) {
  veld::LineLabelItemRef item = MakeItem();
  item->SetFadeDuration(200);
  item->SetAnchorSet(MakeAnchorSet({{100, 0, 13, 50}}, kLevel));
  Select(*item);
  item->SetCollisionResult(veld::kLineCollisionShown, 0);
  item->alpha = 1.0f;
  // A layout pass starts valid; this one stops before placing (no glyphs)
  // and leaves it so.
  item->LayoutWithAlpha(nullptr, 1.0f);
  ASSERT_TRUE(item->Anchors().layoutValid);

  // Hidden while visible: answers that it stays visible (to fade out).
  EXPECT_TRUE(item->ApplyCollisionResult(false, 0, true, -1));
  EXPECT_EQ(item->Anchors().collisionState, veld::kLineCollisionHidden);
  for (int32_t step = 0; step < 3; ++step) {
    now_ += 50;
    item->AlongLine().AnimationChangeLabelAlpha(90.0f, 0.0f);
    EXPECT_TRUE(item->IsFadingOut()) << step;
    EXPECT_GT(item->alpha, 0.0f);
  }
  now_ += 60;
  item->AlongLine().AnimationChangeLabelAlpha(90.0f, 0.0f);
  EXPECT_EQ(item->alpha, 0.0f);
  EXPECT_FALSE(item->IsFadingOut());
  // Hidden again at alpha 0: nothing left to fade.
  EXPECT_FALSE(item->SetCollisionResult(veld::kLineCollisionHidden, 0));

  // ResetFadeOut ends a running fade-out at once.
  veld::LineLabelItemRef other = MakeItem();
  other->alpha = 0.7f;
  other->SetCollisionResult(veld::kLineCollisionHidden, 0);
  ASSERT_TRUE(other->IsFadingOut());
  other->ResetFadeOut();
  EXPECT_FALSE(other->IsFadingOut());
  EXPECT_EQ(other->alpha, 0.0f);
}

TEST_F(LineLabelItemTest, CentreGlyphIsRecordedOnlyForTwoGlyphsOrMore) {
  veld::LineLabelItemRef one = MakeItem();
  ASSERT_TRUE(one->AllocateGlyphArrays(1));
  one->Glyphs().currentSet.screenPoints[0] = vitrel::Vector3f(5, 6, 0.5f);
  one->SetLayoutState(veld::kLabelLayoutStateNone);
  EXPECT_EQ(one->Anchors().centreGlyph.x, 0.0f);
  EXPECT_EQ(one->layout_state, veld::kLabelLayoutStateNone);

  veld::LineLabelItemRef four = MakeItem();
  ASSERT_TRUE(four->AllocateGlyphArrays(4));
  for (size_t i = 0; i < 4; ++i) four->Glyphs().currentSet.screenPoints[i] = vitrel::Vector3f(10.0f * i, 1, 0);
  four->SetLayoutState(veld::kLabelLayoutStateNone);
  EXPECT_EQ(four->Anchors().centreGlyph.x, 10.0f);
  EXPECT_FALSE(four->AllocateGlyphArrays(0));
}

TEST_F(LineLabelItemTest, GlyphRunsAreHandedOverOnceTheirRecordsExist) {
  veld::LineLabelItemRef item = MakeItem();
  veld::GlyphPreloadBatch batch;
  // No glyph records yet: nothing to hand over, and the runs stay due.
  item->CollectGlyphRuns(&batch);
  EXPECT_EQ(batch.CharacterCount(), 0u);
  EXPECT_FALSE(item->AlongLine().IsGlyphRunsBuilt());

  ASSERT_TRUE(item->AllocateGlyphArrays(3));
  const char16_t* text = u"Elm";
  for (size_t i = 0; i < 3; ++i) {
    const uint16_t unit = static_cast<uint16_t>(text[i]);
    item->Glyphs().glyphRecords[i].character = glyph::GlyphCharacter(&unit, 1);
  }
  item->CollectGlyphRuns(&batch);
  EXPECT_EQ(batch.CharacterCount(), 3u);
  EXPECT_TRUE(item->AlongLine().IsGlyphRunsBuilt());
  EXPECT_EQ(item->Glyphs().glyphRuns.size(), 3u);
  // Once only.
  veld::GlyphPreloadBatch again;
  item->CollectGlyphRuns(&again);
  EXPECT_EQ(again.CharacterCount(), 0u);
}

TEST_F(LineLabelItemTest, CopyTakesTheAnchorsGlyphsAndStyleOfTheOther) {
  veld::LineLabelItemRef a = MakeItem();
  a->SetAnchorSet(MakeAnchorSet({{100, 0, 13, 50}, {200, 0, 13, 50}}, kLevel));
  a->SetSourcePair(1, 20001, nullptr);
  a->Options().firstCandidate = true;
  a->Style().priority = 77;
  ASSERT_TRUE(a->AllocateGlyphArrays(3));
  a->Glyphs().glyphOffsets[2] = vitrel::Vector2f{4.0f, 1.0f};
  Select(*a);
  a->SetCollisionResult(veld::kLineCollisionShown, 1);
  veld::LineLabelItemRef b = vitrel::MakeSmart<veld::LineLabelItem>();
  b->CopyFrom(a.Get());
  EXPECT_EQ(b->Anchors().anchorSet.Get(), a->Anchors().anchorSet.Get());
  EXPECT_EQ(b->Anchors().currentAnchor, a->Anchors().currentAnchor);
  EXPECT_EQ(b->Glyphs().Count(), 3);
  EXPECT_EQ(b->Glyphs().glyphOffsets[2].x, 4.0f);
  EXPECT_EQ(b->Style().priority, 77);
  EXPECT_EQ(b->UsesFirstCandidate(), 1);
  EXPECT_EQ(b->GetLabelKey(), a->GetLabelKey());
}

}  // namespace
