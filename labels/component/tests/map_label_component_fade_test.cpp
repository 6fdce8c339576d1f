/*
 * Checks which animations a label card starts for a given display phase, channel, duration and
 * token, and when it starts none. Each test sets fields on the component inside a Harness, calls
 * StartFade, and then reads what the harness recorded in played: the name of the animation and its
 * descriptors. ExpectDescriptors compares those descriptors with a short Expected table. The phase
 * picks the path: 1 fades in, 4 fades out, 2 and 5 play the style's named animations. A pending
 * custom fade-in goes ahead of the phase, and a suppressed fade-out goes ahead of both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/component/map_label_component.h"
#include "labels/component/tests/label_component_test_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "style/card/card_style_table.h"

namespace {

using label_component_test::Harness;
using veld::CardAnimationDescriptor;

// One expected descriptor in a form that fits on a table row. from and to hold the two components
// the descriptor returns through first() and second(); an opacity row varies the first and keeps
// the second at 1.
struct Expected {
  int32_t property;
  float durationMs;
  veld::CardAnimationCurve curve;
  float from[2];
  float to[2];
};

// Compares in order, so a descriptor list with the right items in another sequence fails. The
// where text and the index are added to each message because several table rows share these
// checks.
void ExpectDescriptors(const std::vector<Expected>& expected, const std::vector<CardAnimationDescriptor>& actual,
                       const std::string& where) {
  // A size mismatch has to end the helper here, since the loop indexes actual by the length of
  // expected. The assertion returns from this function alone; the calling test carries on.
  ASSERT_EQ(expected.size(), actual.size()) << where;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const CardAnimationDescriptor& a = actual[i];
    EXPECT_EQ(e.property, a.property) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.durationMs, a.durationMs) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.curve.x1, a.curve.x1) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.curve.x2, a.curve.x2) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.curve.y2, a.curve.y2) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.from[0], a.from.first()) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.from[1], a.from.second()) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.to[0], a.to.first()) << where << " #" << i;
    EXPECT_FLOAT_EQ(e.to[1], a.to.second()) << where << " #" << i;
    // These two values are the same for every animation checked in these tests, one run and a
    // second timing of zero, so they are fixed here instead of being columns of Expected.
    EXPECT_EQ(1, a.repeat) << where << " #" << i;
    EXPECT_EQ(0.0f, a.secondTiming) << where << " #" << i;
  }
}

// Runs the default fades from a table. A new Harness per row keeps played at one entry and stops
// the flags or options of one row from reaching the next.
TEST(LabelCardFadeTest, DefaultFadesByPhaseChannelDurationAndToken) {
  const veld::CardAnimationCurve ease = veld::kCardCurveEase;
  const veld::CardAnimationCurve overshoot = veld::kCardCurveOvershoot;
  struct Case {
    const char* what;
    int32_t phase;
    const char* channel;
    uint32_t fadeMs;
    int32_t token;
    const char* name;
    std::vector<Expected> descriptors;
    bool overshootOption;
  };
  // The channel decides whether scale joins the opacity, and the token counts just on the main
  // channel while fading in. With 450 ms and token 1000 the opacity takes 450 ms, but the added
  // overshoot scale keeps its own 330 ms. The last row sets token 1000 on fadeScale at phase 4 and
  // gets a plain 200 ms scale without the overshoot option.
  const Case cases[] = {
      {"fade-in, 0 ms means 330", 1, "", 0, 0, "default_fadein", {{0, 330, ease, {0, 1}, {1, 1}}}, false},
      {"fade-in, 450 ms", 1, "", 450, 0, "default_fadein", {{0, 450, ease, {0, 1}, {1, 1}}}, false},
      {"fade-in with scale channel",
       1,
       "fadeScale",
       450,
       0,
       "default_fadein_scale",
       {{0, 450, ease, {0, 1}, {1, 1}}, {1, 450, ease, {1, 0}, {1, 1}}},
       false},
      {"token 1000 on the main channel overshoots in 330 ms",
       1,
       "",
       450,
       1000,
       "default_fadein",
       {{0, 450, ease, {0, 1}, {1, 1}}, {1, 330, overshoot, {1, 0}, {1, 1}}},
       true},
      {"fade-out on the main channel is opacity only",
       4,
       "",
       0,
       0,
       "default_fadeout",
       {{0, 330, ease, {1, 1}, {0, 1}}},
       false},
      {"fade-out with scale channel",
       4,
       "fadeScale",
       200,
       1000,
       "default_fadeout_scale",
       {{0, 200, ease, {1, 1}, {0, 1}}, {1, 200, ease, {1, 1}, {1, 0}}},
       false},
  };
  for (const Case& c : cases) {
    Harness h;
    // StartFade returns false when there is neither a request nor a running player, so the work
    // must exist before the call.
    h.GiveWork();
    h.component.modes().displayPhase = c.phase;
    h.component.fadeDurationMs = c.fadeMs;
    h.component.animationToken = c.token;
    veld::CardAnimationRecord out;
    EXPECT_TRUE(h.component.StartFade(nullptr, c.channel, nullptr, nullptr, nullptr, out)) << c.what;
    // Guards the played[0] reads below, which would run past the end if nothing had been played.
    ASSERT_EQ(1u, h.played.size()) << c.what;
    EXPECT_EQ(c.name, h.played[0].name) << c.what;
    ExpectDescriptors(c.descriptors, h.played[0].items, c.what);
    EXPECT_EQ(1, out.defaultFade) << c.what;
    EXPECT_EQ(c.overshootOption ? 1u : 0u, out.options.count(veld::kFadeOptionOvershoot)) << c.what;
  }
}

// Runs once with a player that finishes and once with one that does not, because the pending flag
// is cleared by the outcome of the animation and not by its start.
TEST(LabelCardFadeTest, CustomFadeInGrowsInAnyPhaseUntilFinished) {
  for (bool finishes : {false, true}) {
    Harness h;
    h.player->finishes = finishes;
    h.component.customFadeInPending = 1;
    // Phase 4 would give default_fadeout in the table above. Here it must still give the growing
    // scale from 1.0, 1.2 to 1, 1, which shows that the custom fade-in is chosen before the phase
    // is looked at.
    h.component.modes().displayPhase = 4;
    h.component.fadeDurationMs = 0;
    veld::CardAnimationRecord out;
    // No other work is needed while the custom fade-in is pending.
    EXPECT_TRUE(h.component.StartFade(nullptr, "", nullptr, nullptr, nullptr, out));
    ASSERT_EQ(1u, h.played.size());
    EXPECT_EQ("custom_fadein", h.played[0].name);
    ExpectDescriptors({{1, 330, veld::kCardCurveEase, {1.0f, 1.2f}, {1, 1}}}, h.played[0].items, "custom");
    EXPECT_EQ(0, out.defaultFade);
    // An unfinished player leaves the flag at 1, so the custom fade-in is still pending for a
    // later call.
    EXPECT_EQ(finishes ? 0 : 1, h.component.customFadeInPending) << finishes;
  }
}

// Collects the cases in which StartFade returns false. Each block has its own Harness, so that one
// reason for refusal is tested at a time.
TEST(LabelCardFadeTest, RefusedWithoutWorkSuppressedOrWithoutTransitionNames) {
  veld::CardAnimationRecord out;
  {
    Harness h;  // no request, no running player
    h.component.modes().displayPhase = 1;
    EXPECT_FALSE(h.component.StartFade(nullptr, "", nullptr, nullptr, nullptr, out));
    // A running player is work enough.
    h.player->running = true;
    EXPECT_TRUE(h.component.StartFade(nullptr, "", nullptr, nullptr, nullptr, out));
  }
  {
    // Fading out after the click information was taken: nothing, even with
    // a custom fade-in pending.
    Harness h;
    // Work is given so that a lack of it cannot explain the refusal; what remains is the
    // suppressed flag together with phase 4.
    h.GiveWork();
    h.component.customFadeInPending = 1;
    h.component.modes().displayPhase = 4;
    h.component.modes().fadeOutSuppressed = 1;
    EXPECT_FALSE(h.component.StartFade(nullptr, "", nullptr, nullptr, nullptr, out));
    EXPECT_TRUE(h.played.empty());
  }
  {
    // Settled or transition phases play the style's transitions under the
    // channel's name: the main channel plays none, and no list means none.
    Harness h;
    veld::LabelCardInfo info;
    h.component.SetCardInfo(&info);
    h.GiveWork();
    const std::vector<std::string> names = {"appear"};
    // The first call passes names but uses the main channel, the second uses a named channel but
    // passes no lists. Both must refuse in each phase, although work is present.
    for (int32_t phase : {2, 5, 3}) {
      h.component.modes().displayPhase = phase;
      EXPECT_FALSE(h.component.StartFade(nullptr, "", &names, &names, nullptr, out)) << phase;
      EXPECT_FALSE(h.component.StartFade(nullptr, "fadeScale", nullptr, nullptr, nullptr, out)) << phase;
    }
    EXPECT_TRUE(h.played.empty());
  }
}

// The animations a card's view names (its show list while the card is
// settled, its click list in the second phase) are the style's animation
// elements of those names, collected and played under the view's name.
TEST(LabelCardFadeTest, TheStylesAnimationsOfAViewAreCollectedAndPlayed) {
  auto table = std::make_shared<CZvCardStyleTable>();
  auto pop = vitrel::SmartPtr<veld::CardStyleElement>::Adopt(new veld::CardStyleElement("pop"));
  // The attribute text is parsed into the descriptor: "1.2,1.2" becomes the pair 1.2, 1.2 and
  // "240" becomes 240 ms. No curve is given, and the check below expects the ease curve.
  pop->attributes = {{"property", "scale"}, {"duration", "240"}, {"from", "1,1"}, {"to", "1.2,1.2"}};
  table->addElement(1, pop);
  auto glow = vitrel::SmartPtr<veld::CardStyleElement>::Adopt(new veld::CardStyleElement("glow"));
  glow->attributes = {{"property", "alpha"}, {"duration", "90"}, {"from", "0.5,1"}, {"to", "1,1"}};
  table->addElement(2, glow);
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  holder->cardStyles = table;
  Harness h;
  veld::LabelCardInfo info;
  info.styleHolder = holder;
  h.component.SetCardInfo(&info);
  h.GiveWork();
  const std::vector<std::string> show = {"pop"};
  // The unknown name beside glow must be skipped without spoiling the rest: the click list still
  // plays one descriptor.
  const std::vector<std::string> click = {"glow", "absent"};
  veld::CardAnimationRecord out;
  h.component.modes().displayPhase = 2;
  ASSERT_TRUE(h.component.StartFade(nullptr, "badge", &show, &click, nullptr, out));
  // The same arguments are passed again, so the phase alone moves the choice from the show list to
  // the click list.
  h.component.modes().displayPhase = 5;
  ASSERT_TRUE(h.component.StartFade(nullptr, "badge", &show, &click, nullptr, out));
  ASSERT_EQ(2u, h.played.size());
  EXPECT_EQ("badge", h.played[0].name);
  ExpectDescriptors({{veld::kCardAnimatedScale, 240, veld::kCardCurveEase, {1, 1}, {1.2f, 1.2f}}}, h.played[0].items,
                    "show");
  ExpectDescriptors({{veld::kCardAnimatedAlpha, 90, veld::kCardCurveEase, {0.5f, 1}, {1, 1}}}, h.played[1].items,
                    "click");
  // A name the style has no animation of plays nothing.
  const std::vector<std::string> none = {"absent"};
  h.component.modes().displayPhase = 2;
  EXPECT_FALSE(h.component.StartFade(nullptr, "badge", &none, &none, nullptr, out));
  // Still two, so the refused call added no empty animation to the record.
  EXPECT_EQ(2u, h.played.size());
}

// Passes a real framework, unlike the other tests, because a fade that is taken also touches the
// view's state: it clears boolean state 334 and copies the zoom into the record.
TEST(LabelCardFadeTest, ATakenFadeClearsTheFadeStateAndRecordsTheZoom) {
  vitrel::Framework framework;
  // The state entries are set up before values are written, so that the true and the 16.5 below
  // are there for StartFade to read.
  framework.GetStateMachine()->SetupEntries();
  framework.GetStateMachine()->SetBool(334, true);
  framework.GetStateMachine()->SetFloat(vitrel::kFloatStateZoom, 16.5f);
  Harness h;
  h.GiveWork();
  h.component.modes().displayPhase = 1;
  veld::CardAnimationRecord out;
  ASSERT_TRUE(h.component.StartFade(&framework, "", nullptr, nullptr, nullptr, out));
  EXPECT_FALSE(framework.GetStateMachine()->GetBool(334));
  EXPECT_FLOAT_EQ(16.5f, out.zoom);
}

}  // namespace
