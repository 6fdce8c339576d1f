// The card rendering utilities, the animation player, the perspective
// scale and the frame buffer's logic side (its render objects are queued
// into a layout parameter over a fake render system).
#include "map_modules/components/card_content/card_render_utils.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/text/string_hash_key.h"
#include "map_modules/components/card_content/card_perspective_scale.h"
#include "map_modules/components/card_content/map_card_animation_player.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/tests/card_log_capture.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// Drives the card rendering helpers, from rotation and hit testing to the animation player, the
// perspective scale and the frame buffer, mostly through small tables of inputs and worked
// results. Nothing is rendered to a real target: FixedPlayer hands out animators whose progress
// the test sets, and CardFboTest reads the order keys of queued render objects. Draw counters and
// the engine logger are shared by the whole process, so the tests that use them reset or restore
// them. A frame-buffer pass runs in a fixed order: begin, count a complete draw, end.
TEST(CardRotateControlTest, StoresTheTurnFromTheDegreesAndAddsItToTheDrawRecord) {
  struct Case {
    float degrees;
    float radians;
  };
  // The stored turn is a full circle minus the angle: 90 degrees gives 2 pi - pi / 2 = 4.712389,
  // and -90 gives 2 pi + pi / 2 = 7.853982. An angle of zero, or one as tiny as 1e-9, gives 0 and
  // not 2 pi.
  const Case cases[] = {{0.0f, 0.0f}, {1e-9f, 0.0f}, {90.0f, 4.712389f}, {360.0f, 0.0f}, {-90.0f, 7.853982f}};
  MapCardRotateControl control;
  for (const Case& c : cases) {
    control.setRotation("a", c.degrees);
    MapCardControl state;
    // Starting from 1 rather than 0 shows that the turn is added to the record and does not
    // replace it.
    state.rotation = 1.0f;
    control.applyRotation("a", &state);
    EXPECT_NEAR(1.0f + c.radians, state.rotation, 1e-5f) << c.degrees;
  }
  MapCardControl untouched;
  // An id without a stored rotation leaves the record as it was; after clear() the same holds for
  // "a".
  control.applyRotation("b", &untouched);
  EXPECT_EQ(0.0f, untouched.rotation);
  control.clear();
  control.applyRotation("a", &untouched);
  EXPECT_EQ(0.0f, untouched.rotation);
}

// A root (kind 0) with two overlapping element children; the later one is
// drawn on top.
std::shared_ptr<MapCardLayoutNode> TwoChildTree() {
  auto root = std::make_shared<MapCardLayoutNode>("root", 0);
  root->setRect(0, 0, 100, 50);
  auto first = std::make_shared<MapCardLayoutNode>("first", 2);
  // The rectangle is x, y, width, height: "first" spans x 10 to 50 and "second" x 30 to 70, both y
  // 10 to 30, so they overlap between x 30 and 50.
  first->setRect(10, 10, 40, 20);
  auto second = std::make_shared<MapCardLayoutNode>("second", 3);
  second->setRect(30, 10, 40, 20);
  root->addChild(first);
  root->addChild(second);
  return root;
}

TEST(CardLayoutNodeTest, HitTestFindsTheTopmostNodeAndLeavesTheRightAndBottomEdgesOutAtToleranceZero) {
  auto root = TwoChildTree();
  const MapCardLayoutNode::Rect none;
  const std::set<std::string> skip;
  struct Case {
    float x, y, tolerance;
    const char* hit;  // null: no hit
  };
  const Case cases[] = {
      {40, 15, 0, "second"},                               // overlap: the last child wins
      {15, 15, 0, "first"},                                // only the first child
      {70, 15, 0, "root"},                                 // right edge of "second" is outside it
      {69.9f, 15, 0, "second"}, {70, 15, 0.5f, "second"},  // any positive tolerance reaches the edge
      {50, 30, 0, "root"},                                 // bottom edge of both children
      {100, 25, 0, nullptr},                               // right edge of the root
      {-1, -1, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string id;
    // The empty container, the null predicate, flip mode 0 and zero anchors switch off the other
    // features, so only the point and the tolerance decide. Children are preferred to their
    // parent, which answers only where no child is hit.
    const bool hit = HitTestCard(root.get(), none, false, skip, &id, nullptr, 0, c.x, c.y, 0, 0, c.tolerance);
    EXPECT_EQ(c.hit != nullptr, hit) << c.x << "," << c.y;
    if (c.hit != nullptr) EXPECT_EQ(c.hit, id) << c.x << "," << c.y;
  }
  EXPECT_FALSE(HitTestCard(nullptr, none, false, skip, nullptr, nullptr, 0, 1, 1, 0, 0, 0));
}

TEST(CardLayoutNodeTest, HitTestSkipsIdsDisabledNodesAndNodesThePredicateRefuses) {
  auto root = TwoChildTree();
  const MapCardLayoutNode::Rect none;
  std::string id;
  // A skipped id does not block the point: the search goes on to the node underneath.
  EXPECT_TRUE(HitTestCard(root.get(), none, false, {"second"}, &id, nullptr, 0, 40, 15, 0, 0, 0));
  EXPECT_EQ("first", id);
  root->setDisabled(true);
  // The point 90, 40 lies outside both children, so only the root could answer. A disabled node is
  // refused only when the third argument is true; the next call finds the same disabled root with
  // false.
  EXPECT_FALSE(HitTestCard(root.get(), none, true, {}, &id, nullptr, 0, 90, 40, 0, 0, 0));
  EXPECT_TRUE(HitTestCard(root.get(), none, false, {}, &id, nullptr, 0, 90, 40, 0, 0, 0));
  // With a predicate a node must also be clickable.
  const MapCardLayoutNode::Accept all = [](const MapCardLayoutNode&) { return true; };
  EXPECT_FALSE(HitTestCard(root.get(), none, false, {}, &id, &all, 0, 40, 15, 0, 0, 0));
  // children() gives read-only nodes, hence the cast. Only "first" becomes clickable, so the next
  // hit passes through "second", which lies above it, and through the overlap reaches "first".
  const_cast<MapCardLayoutNode*>(root->children()[0].get())->setClickable(true);
  EXPECT_TRUE(HitTestCard(root.get(), none, false, {}, &id, &all, 0, 40, 15, 0, 0, 0));
  EXPECT_EQ("first", id);
}

TEST(CardLayoutNodeTest, FlipModesAndAnchoredNodesPlaceTheRectangle) {
  struct Case {
    int32_t kind;
    int32_t flip;
    bool container;
    float x, y;  // a point inside the expected rectangle
  };
  // Node at x 10, y 5, 20 x 10; container 0..200 x 0..100, anchor 0.5, 0.5
  // (ax 100, ay 50); without container the anchor is 10, 5.
  const Case cases[] = {
      {3, 0, false, 15, 10},   // left 10, top 5
      {3, 1, false, -25, 10},  // left -30, top 5
      {3, 2, false, 15, -10},  // left 10, top -15
      {4, 0, true, -85, 40},   // left -90, top 35
      {4, 1, true, 75, 40},    // left 70, top 35
      {4, 2, true, -85, -40},  // left -90, top -45
      {4, 0, false, 5, -5},    // left 0, top -10
      {4, 1, false, -15, -5},  // left -20, top -10
  };
  for (const Case& c : cases) {
    MapCardLayoutNode node("n", c.kind);
    node.setRect(10, 5, 20, 10);
    MapCardLayoutNode::Rect container;
    if (c.container) container = {0, 0, 200, 100};
    std::string id;
    // Each point lies 5 to the right of and 5 below the expected corner, so a wrong sign or a
    // missing height in the placement moves the rectangle away from it.
    EXPECT_TRUE(node.hitTest(container, false, {}, &id, nullptr, c.flip, c.x, c.y, 0.5f, 0.5f, 0))
        << c.kind << " " << c.flip << " " << c.container;
  }
}

TEST(CardLayoutNodeTest, EventTargetsAreTheFirstElementNodesAtOrBelowTheKey) {
  auto root = std::make_shared<MapCardLayoutNode>("root", 0);
  auto group = std::make_shared<MapCardLayoutNode>("group", 1);
  auto a = std::make_shared<MapCardLayoutNode>("a", 2);
  auto inner = std::make_shared<MapCardLayoutNode>("inner", 2);
  auto b = std::make_shared<MapCardLayoutNode>("b", 3);
  auto other = std::make_shared<MapCardLayoutNode>("other", 3);
  a->addChild(inner);
  group->addChild(a);
  group->addChild(b);
  root->addChild(group);
  root->addChild(other);
  std::set<const MapCardLayoutNode*> out;
  // "group" is no element node itself, so the search goes on below it and takes "a" and "b". It
  // stops at "a", which is why "inner" is not in the set.
  EXPECT_TRUE(MapCardLayoutNode::collectEventTargets({root.get()}, "group", &out));
  EXPECT_EQ((std::set<const MapCardLayoutNode*>{a.get(), b.get()}), out);
  out.clear();
  EXPECT_TRUE(MapCardLayoutNode::collectEventTargets({root.get()}, "other", &out));
  EXPECT_EQ(1u, out.size());
  out.clear();
  // A non-matching element node ends its branch: "inner" below "a" is not
  // reached.
  EXPECT_FALSE(MapCardLayoutNode::collectEventTargets({root.get()}, "inner", &out));
}

TEST(CardImageKeyTest, KeysAreStableAndChangeWithTheColourSuffix) {
  MapCardLayoutNode node("img", 2);
  node.setImageSource("https://a/b.png", false, 0);
  const int64_t plain = node.imageSource().key;
  // One text into a fresh state is the engine's string key.
  EXPECT_EQ(static_cast<int64_t>(StringToHashKey("https://a/b.png")), plain);
  node.setImageSource("https://a/b.png", false, 0xFF00FF00u);
  const int64_t tinted = node.imageSource().key;
  EXPECT_NE(plain, tinted);
  CardKeyHash hash;
  hash.feed("https://a/b.png");
  // The colour is a second piece of the hash, fed as eight hex digits without a "#". With colour 0
  // nothing is fed, which keeps the plain key equal to StringToHashKey.
  hash.feed("FF00FF00");
  EXPECT_EQ(static_cast<int64_t>(hash.key()), tinted);
  const int32_t triple[3] = {2, 0x10, 0x20};
  // With a triple the suffix is its three values in unpadded hex, joined without separators: "2",
  // "10" and "20" make "21020". The tint passed beside it does not enter the key, unlike in
  // CardSvgColorText, where the tint wins.
  node.setImageSource("https://a/b.png", false, 0xFF00FF00u, triple);
  CardKeyHash tripleHash;
  tripleHash.feed("https://a/b.png");
  tripleHash.feed("21020");
  EXPECT_EQ(static_cast<int64_t>(tripleHash.key()), node.imageSource().key);
  // With the flag set the text is read as a signed decimal key and not hashed, so the result can
  // be negative.
  node.setImageSource("-42", true, 0);
  EXPECT_EQ(-42, node.imageSource().key);
  // The high word never has bit 31; the low word is below the modulus.
  EXPECT_EQ(0u, hash.key() >> 63);
  EXPECT_LT(hash.key() & 0xFFFFFFFFu, 249997u);
}

TEST(CardDrawCountersTest, EachCallCountsItsOwnCounterAndTheReclaimZeroesAllSeven) {
  // The counters outlive a single test, so they are zeroed first; otherwise draws counted earlier
  // in the same process would add to the expected numbers.
  ResetCardDrawCounters();
  CountCardImageDraw(false);
  CountCardImageDraw(true);
  CountCardImageDraw(true);
  CountCardAtlasDraw(false);
  CountCardAtlasDraw(true);
  CountCardShapeDraw();
  CountCardDrawn();
  // Slots 0 and 1 are image draws told apart by the flag, one call with false and two with true.
  // The four calls after them fill slots 2 to 5 with one each, and slot 6 stays 0 because nothing
  // here counts into it.
  const int32_t expected[kCardCounterCount] = {1, 2, 1, 1, 1, 1, 0};
  for (int32_t i = 0; i < kCardCounterCount; ++i) EXPECT_EQ(expected[i], GetCardDrawCounter(i)) << i;
  ResetCardDrawCounters();
  for (int32_t i = 0; i < kCardCounterCount; ++i) EXPECT_EQ(0, GetCardDrawCounter(i)) << i;
  // The first index past the end reads as 0.
  EXPECT_EQ(0, GetCardDrawCounter(kCardCounterCount));
}

TEST(MapRenderObjectHolderTest, KeepsOneReferenceAndReplacesIt) {
  MapRenderObjectHolder holder;
  EXPECT_FALSE(holder.get(7));
  auto a = vitrel::MakeSmart<vitrel::RefCounted>();
  auto b = vitrel::MakeSmart<vitrel::RefCounted>();
  holder.put(7, a.Get());
  // An object held only by the test's own pointer has a count equal to the bias, so bias + 1 means
  // that the holder took exactly one reference.
  EXPECT_EQ(vitrel::kRefCountBias + 1, a->GetRefCount());
  EXPECT_EQ(a.Get(), holder.get(7).Get());
  holder.put(7, b.Get());
  // Replacing the entry gives back the reference to the old object, so "a" is again held by the
  // test alone.
  EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias + 1, b->GetRefCount());
  // Putting null removes the entry and does not store an empty one, so size() drops to 0.
  holder.put(7, nullptr);
  EXPECT_EQ(0u, holder.size());
}

// Animators at a fixed progress and state.
class FixedAnimator : public MapCardAnimator {
 public:
  // The animator keeps pointers, not values, so a test can change the player's progress and state
  // after a track was made and see it at the next apply().
  FixedAnimator(float reference, const float* progress, const int32_t* state)
      : MapCardAnimator(reference), progress_(progress), state_(state) {}
  float progress() const override { return *progress_; }
  int32_t state() const override { return *state_; }

 private:
  const float* progress_;
  const int32_t* state_;
};

class FixedPlayer : public MapCardAnimationPlayer {
 public:
  // The player refuses to work without an owner, so it gets a non-null address that stands in for
  // a framework. Nothing may be read through it, and the overridden createAnimator does not use
  // it.
  FixedPlayer() : MapCardAnimationPlayer(reinterpret_cast<vitrel::Framework*>(&dummy), 1) {}
  float progress = 0.0f;
  int32_t state = 0;
  int32_t reference = 0;
  size_t created = 0;
  // How many animators are handed out before createAnimator returns null; lowering it leaves later
  // descriptors without an animator.
  size_t limit = 100;

 protected:
  std::unique_ptr<MapCardAnimator> createAnimator(const CardAnimDescriptor&, float referenceValue) override {
    if (created >= limit) return nullptr;
    ++created;
    (void)referenceValue;
    return std::make_unique<FixedAnimator>(static_cast<float>(reference), &progress, &state);
  }

 private:
  int dummy = 0;
};

// Fills the from and to values of several kinds at once, each pair with its own range, so one
// helper serves all the cases and a value written to the wrong field stands out.
CardAnimDescriptor Descriptor(int32_t kind) {
  CardAnimDescriptor d;
  d.kind = kind;
  d.from.alpha = 0.0f;
  d.to.alpha = 1.0f;
  d.from.scale = 1.0f;
  d.to.scale = 2.0f;
  d.from.intValue = 0;
  d.to.intValue = 10;
  d.from.offset[0] = 0;
  d.to.offset[0] = 10;
  d.from.color[0] = 0;
  d.to.color[0] = 255;
  d.from.translation[1] = 0.0f;
  d.to.translation[1] = 4.0f;
  return d;
}

TEST(CardAnimationPlayerTest, InterpolatesEachKindIntoItsField) {
  struct Case {
    int32_t kind;
    float p;
    float MapCardControl::*field;
    float expected;
  };
  const Case cases[] = {
      {kCardAnimAlpha, 0.25f, &MapCardControl::animatedAlpha, 0.25f},
      {kCardAnimScale, 0.5f, &MapCardControl::scale, 1.5f},
      {kCardAnimProgressFirst, 0.3f, &MapCardControl::progress, 0.3f},
      {kCardAnimProgressLast, 0.7f, &MapCardControl::progress, 0.7f},
      {kCardAnimProgressScale, 0.5f, &MapCardControl::scale, 1.5f},
  };
  for (const Case& c : cases) {
    MapCardControl state;
    MapCardAnimationPlayer::interpolate(Descriptor(c.kind), c.p, 0.0f, &state);
    EXPECT_FLOAT_EQ(c.expected, state.*(c.field)) << c.kind;
    // Each kind also sets the bit with its own number in animatedMask, which records the fields an
    // animation has touched.
    EXPECT_EQ(uint64_t{1} << c.kind, state.animatedMask) << c.kind;
  }
  // One record is passed through the next four calls and keeps earlier results. colorA still being
  // 0 shows that the colour B kind did not write to its neighbour.
  MapCardControl state;
  MapCardAnimationPlayer::interpolate(Descriptor(kCardAnimInteger), 0.55f, 0.0f, &state);
  // 0 + 0.55 * 10 = 5.5 is cut to 5, not rounded to 6.
  EXPECT_EQ(5, state.intValue);
  MapCardAnimationPlayer::interpolate(Descriptor(kCardAnimOffset), 0.5f, 0.0f, &state);
  EXPECT_FLOAT_EQ(5.0f, state.offset3[0]);
  MapCardAnimationPlayer::interpolate(Descriptor(kCardAnimColorB), 0.2f, 0.0f, &state);
  EXPECT_FLOAT_EQ(51.0f, state.colorB[0]);
  EXPECT_EQ(0.0f, state.colorA[0]);
  MapCardAnimationPlayer::interpolate(Descriptor(kCardAnimTranslationAlt), 0.5f, 0.0f, &state);
  EXPECT_FLOAT_EQ(2.0f, state.translation[1]);
  MapCardControl untouched;
  MapCardAnimationPlayer::interpolate(Descriptor(14), 0.5f, 0.0f, &untouched);
  MapCardAnimationPlayer::interpolate(Descriptor(-1), 0.5f, 0.0f, &untouched);
  // Kind 14 changes no value here but still marks its bit, while -1 marks nothing; a negative kind
  // must not reach the shift.
  EXPECT_EQ(uint64_t{1} << 14, untouched.animatedMask);
  EXPECT_EQ(1.0f, untouched.scale);
}

TEST(CardAnimationPlayerTest, BoostDoublesTheProgressAtAReferenceDifferenceOfThreeAndCapsAtOne) {
  struct Case {
    float p;
    float alpha;
  };
  // The references are 5 in the record and 2 for the animator, a difference of 3, so 0.25 becomes
  // 0.5 and 0.75 becomes 1.5, capped at 1.
  for (const Case& c : {Case{0.25f, 0.5f}, Case{0.75f, 1.0f}}) {
    MapCardControl state;
    state.boost = true;
    state.referenceValue = 5.0f;
    MapCardAnimationPlayer::interpolate(Descriptor(kCardAnimAlpha), c.p, 2.0f, &state);
    EXPECT_FLOAT_EQ(c.alpha, state.animatedAlpha) << c.p;
  }
}

TEST(CardAnimationPlayerTest, TracksAreMadeOnceAndOnlyAsManyDescriptorsAsAnimatorsApply) {
  FixedPlayer player;
  MapCardControl state;
  bool finished = true;
  // `finished` starts as true to show that a call with nothing to animate writes false and makes
  // no track.
  EXPECT_FALSE(player.apply("k", {}, &state, &finished));
  EXPECT_FALSE(finished);
  EXPECT_EQ(0u, player.trackCount());
  EXPECT_FALSE(player.apply("", {Descriptor(kCardAnimAlpha)}, &state));

  // Two descriptors meet one animator: the track is still made and apply() succeeds, but only the
  // first descriptor is animated.
  player.limit = 1;
  ASSERT_TRUE(player.apply("k", {Descriptor(kCardAnimAlpha), Descriptor(kCardAnimScale)}, &state, &finished));
  EXPECT_TRUE(player.isRunning());
  EXPECT_EQ(0.0f, state.animatedAlpha);  // progress 0 at creation
  player.progress = 0.5f;
  player.state = 1;
  // A fresh record makes sure that the values checked below come from this call and not from the
  // one before.
  state = MapCardControl();
  ASSERT_TRUE(player.apply("k", {Descriptor(kCardAnimAlpha), Descriptor(kCardAnimScale)}, &state, &finished));
  EXPECT_FLOAT_EQ(0.5f, state.animatedAlpha);
  EXPECT_EQ(1.0f, state.scale);  // the second descriptor has no animator
  EXPECT_FALSE(finished);
  player.state = kCardAnimatorFinished;
  ASSERT_TRUE(player.apply("k", {Descriptor(kCardAnimAlpha)}, &state, &finished));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(player.isRunning());
  // Three successful calls with key "k" made a single animator, so later calls found the stored
  // track and did not restart the animation.
  EXPECT_EQ(1u, player.created);
  player.clear();
  EXPECT_EQ(0u, player.trackCount());

  player.setOwner(nullptr);
  EXPECT_FALSE(player.apply("k", {Descriptor(kCardAnimAlpha)}, &state));
}

TEST(CardPerspectiveScaleTest, TheFactorFollowsTheElevationAndIsClampedOrHidden) {
  struct Case {
    float elevation;
    float perspective;
    int16_t height;
    float y;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 800, 800.0f, 1.0f},   {0.0f, 1.0f, 800, 0.0f, 1.0f},
      {90.0f, 1.0f, 800, 800.0f, 1.4f},  // base 2.613 at the bottom edge
      {90.0f, 1.0f, 800, 0.0f, 1.0f},    // base + (1 - base) at the top
      {90.0f, 1.0f, 0, 400.0f, 1.0f},    // no viewport: no division by zero
      {90.0f, 0.0f, 800, 400.0f, 1.0f},  // no perspective reference
      {90.0f, -2.0f, 800, 400.0f, 1.0f},
  };
  for (const Case& c : cases) {
    CardScaleParams params;
    CardScaleParams* out = nullptr;
    CardScaleInputs inputs;
    inputs.elevationDegrees = c.elevation;
    inputs.perspectiveValue = c.perspective;
    inputs.viewportHeight = c.height;
    // Besides filling the record, the call points `out` at it. The null `out` in the calls further
    // down is allowed and leaves only the record filled.
    PrepareCardScaleParams(&out, inputs, &params);
    ASSERT_EQ(&params, out);
    EXPECT_TRUE(params.valid);
    EXPECT_NEAR(c.expected, ComputeCardScale(params, c.y, false), 1e-5f) << c.elevation << " " << c.y;
  }
  CardScaleParams params;
  CardScaleInputs inputs;
  inputs.elevationDegrees = 90.0f;
  inputs.perspectiveValue = 1.0f;
  inputs.viewportHeight = 800;
  PrepareCardScaleParams(nullptr, inputs, &params);
  EXPECT_NEAR(2.6131f, params.base, 1e-3f);
  // A prepared record is kept.
  inputs.elevationDegrees = 0.0f;
  // Elevation 0 would give base 1, but the record is already valid and is not computed again.
  // Changed inputs therefore need a fresh record.
  PrepareCardScaleParams(nullptr, inputs, &params);
  EXPECT_NEAR(2.6131f, params.base, 1e-3f);
}

TEST(CardPerspectiveScaleTest, AViewWithoutStatesOrCameraKeepsEveryCardAtOne) {
  vitrel::Framework framework;
  const CardScaleInputs inputs = ReadCardScaleInputs(&framework);
  CardScaleParams params;
  PrepareCardScaleParams(nullptr, inputs, &params);
  // Cutting off is switched on here, yet the card stays at 1: inputs without any states set no
  // cut-off line and no perspective.
  EXPECT_EQ(1.0f, ComputeCardScale(params, 100.0f, true));
  const CardScaleInputs none = ReadCardScaleInputs(nullptr);
  EXPECT_EQ(0, none.viewportHeight);

  // The view's states: the cut-off parameter, the perspective value (the
  // second of four floats) and the camera pitch.
  vitrel::StateMachine* states = framework.GetStateMachine();
  ASSERT_NE(nullptr, states);
  states->SetupEntries();
  states->SetFloat(kCardCutoffParameter, 50.0f);
  // The nines mark the three floats that must not be read; picking the wrong one would give 9
  // instead of 2.
  const float perspective[4] = {9.0f, 2.0f, 9.0f, 9.0f};
  vitrel::Value value;
  value.SetBytes(perspective, sizeof perspective, vitrel::kValueVec4f);
  states->SetValue(kCardPerspectiveState, value);
  states->SetFloat(vitrel::kFloatStateCameraPitch, 40.0f);
  const CardScaleInputs read = ReadCardScaleInputs(&framework);
  EXPECT_EQ(50.0f, read.cutoffParameter);
  EXPECT_EQ(2.0f, read.perspectiveValue);
  EXPECT_EQ(40.0f, read.elevationDegrees);
}

TEST(CardPerspectiveScaleTest, ClampAndCutOff) {
  struct Case {
    float f;
    float expected;
  };
  // Below 0.1 a card is hidden with factor 0, from 0.1 on it is raised to at least 0.8, and above
  // 1.4 it is held at 1.4. A NaN counts as hidden and does not reach the card's size.
  const Case cases[] = {{0.1f, 0.8f}, {0.0999f, 0.0f}, {1.4f, 1.4f}, {1.5f, 1.4f}, {1.1f, 1.1f}, {NAN, 0.0f}};
  for (const Case& c : cases) {
    CardScaleParams params;
    // The record is filled by hand and marked valid, so `base` itself is the factor to clamp, and
    // without a cut-off line the flag in the call has no effect.
    params.base = c.f;
    params.cutoffY = kCardNoCutoff;
    params.valid = true;
    EXPECT_FLOAT_EQ(c.expected, ComputeCardScale(params, 0.0f, true)) << c.f;
  }
  CardScaleParams params;
  CardScaleInputs inputs;
  inputs.cutoffParameter = 100.0f;
  inputs.perspectiveValue = 1.0f;
  inputs.viewportHeight = 800;
  PrepareCardScaleParams(nullptr, inputs, &params);
  // The parameter 100 puts the line at y 120. A card at 119 is hidden, but only when the caller
  // asks for the cut-off; at 121 it is drawn either way.
  EXPECT_FLOAT_EQ(120.0f, params.cutoffY);
  EXPECT_EQ(0.0f, ComputeCardScale(params, 119.0f, true));
  EXPECT_EQ(1.0f, ComputeCardScale(params, 119.0f, false));
  EXPECT_EQ(1.0f, ComputeCardScale(params, 121.0f, true));
  CardScaleParams none;
  inputs.cutoffParameter = 0.0f;
  // A parameter of 0 means no cut-off. The new record matters, since the one above would keep its
  // line at 120.
  PrepareCardScaleParams(nullptr, inputs, &none);
  EXPECT_EQ(kCardNoCutoff, none.cutoffY);
}

// Wires a framework, a fake render system and a layout parameter with two queues, so that render
// objects are queued but never run. rs_ is declared before framework_ and so outlives the
// framework that was given it.
class CardFboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.SetRenderSystem(&rs_);
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&plain_, &blended_);
  }
  // The order keys of everything queued since the last call.
  std::vector<int32_t> Queued() {
    std::vector<int32_t> orders;
    for (size_t i = 0; i < plain_.Size(); ++i) orders.push_back(plain_.GetAt(i)->GetOrder());
    // Clearing also drops the queue's references to the render objects, and with them their hold
    // on the frame-buffer context. The use count check further down depends on this.
    plain_.Clear();
    blended_.Clear();
    return orders;
  }
  // One layout pass of a card in frame-buffer mode; `complete` when every
  // element was drawn.
  void Pass(MapCardExtFbo* fbo, bool complete, MapMarkerRenderCtx* ctx = nullptr) {
    fbo->beginFbo(&framework_, layout_.get(), nullptr, ctx, 64, 32);
    // Without this call the pass counts as incomplete, as if some element of the card had not been
    // drawn.
    if (complete) fbo->addDrawnCount();
    fbo->endFbo(&framework_, layout_.get(), nullptr, ctx);
  }

  vitrel::geometry_fakes::FakeBufferRenderSystem rs_;
  vitrel::Framework framework_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> plain_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
};

TEST_F(CardFboTest, TheDrawCountSetsHowManyCompleteDrawsFinishTheTexture) {
  struct Case {
    int32_t drawCount;
    int32_t completeDraws;  // until isDrawComplete
  };
  // The texture needs one more complete draw than the count that was set: 0 asks for 1 and 2 asks
  // for 3.
  for (const Case& c : {Case{0, 1}, Case{2, 3}}) {
    MapCardExtFbo fbo;
    EXPECT_FALSE(fbo.isDrawComplete());
    fbo.setDrawCount(c.drawCount);
    for (int32_t i = 0; i < c.completeDraws; ++i) {
      EXPECT_FALSE(fbo.isDrawComplete()) << c.drawCount << " " << i;
      Pass(&fbo, true);
      // Bind is queued with 204006 and unbind with 204007, so the card's own draws can be placed
      // between them.
      EXPECT_EQ((std::vector<int32_t>{204006, 204007}), Queued());
    }
    EXPECT_TRUE(fbo.isDrawComplete()) << c.drawCount;
    // No render target was made on a render thread: not ready.
    EXPECT_FALSE(fbo.isTextureReady());
  }
}

TEST_F(CardFboTest, AnIncompletePassKeepsTheCountButQueuesBindAndUnbind) {
  MapCardExtFbo fbo;
  fbo.setDrawCount(0);
  Pass(&fbo, false);
  EXPECT_EQ((std::vector<int32_t>{204006, 204007}), Queued());
  EXPECT_EQ(0, fbo.external()->drawnCount);
  EXPECT_FALSE(fbo.isDrawComplete());
  // Frame-buffer mode again: the context and the count stay.
  Pass(&fbo, true);
  Queued();
  const MapCardFboContext* context = fbo.external()->context.get();
  // Setting the count on a frame buffer in use raises only the target, to 3 + 1 = 4; the one draw
  // already counted is kept and the context is not made again.
  fbo.setDrawCount(3);
  EXPECT_EQ(context, fbo.external()->context.get());
  EXPECT_EQ(1, fbo.external()->drawnCount);
  EXPECT_EQ(4, fbo.external()->drawTarget);
  // A grown card keeps the old size until the frame buffer is set up again.
  fbo.beginFbo(&framework_, layout_.get(), nullptr, nullptr, 500, 500);
  EXPECT_EQ(64u, fbo.external()->context->width());
  // This second owner keeps the context alive past release(), so its remaining owners can be
  // counted.
  const std::shared_ptr<MapCardFboContext> drawn = fbo.external()->context;
  // Empties the queue of the bind object, which would otherwise be a further owner in the count
  // below.
  Queued();
  // Released while the card draws into it: the frame buffer is kept until
  // the draw ends (its unbind is queued with the same context), the draw
  // counts nothing, and nothing draws into it or shows it afterwards.
  fbo.release();
  EXPECT_FALSE(fbo.hasFbo());
  EXPECT_TRUE(fbo.isDrawing());
  fbo.addDrawnCount();
  EXPECT_FALSE(fbo.isTextureReady());
  // The draw that was open at release still gets its unbind, so the bind queued before it is not
  // left without a partner.
  fbo.endFbo(&framework_, layout_.get(), nullptr, nullptr);
  EXPECT_FALSE(fbo.isDrawing());
  // Checked before Queued() clears the queue, since that would drop the unbind and leave a count
  // of 1.
  EXPECT_EQ(2, drawn.use_count()) << "only the queued unbind and this test hold it";
  EXPECT_EQ((std::vector<int32_t>{204007}), Queued());
  // After release a new pass queues nothing until the frame buffer is set up again.
  Pass(&fbo, true);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(CardFboTest, ASharedContextIsAdoptedAndNothingIsQueued) {
  MapCardExtFbo fbo;
  fbo.setDrawCount(0);
  MapMarkerRenderCtx ctx;
  ctx.sharedFboContext = std::make_shared<MapCardFboContext>(10, 20);
  // The pass asks for 64 x 32, but the shared context keeps its own 10 x 20, and neither bind nor
  // unbind is queued for it.
  Pass(&fbo, true, &ctx);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(ctx.sharedFboContext.get(), fbo.external()->context.get());
  EXPECT_EQ(10u, fbo.external()->context->width());
  // Without a framework nothing happens at all.
  MapCardExtFbo other;
  other.setDrawCount(0);
  other.beginFbo(nullptr, layout_.get(), nullptr, nullptr, 5, 5);
  EXPECT_FALSE(other.external()->context);
}

TEST_F(CardFboTest, MissingObjectsAreLoggedAndGiveNoTexture) {
  // The capture installs itself as the engine's logger, so it has to exist before the first call
  // whose message is checked.
  CardLogCapture log;
  MapCardExtFbo fbo;
  EXPECT_EQ(nullptr, fbo.getFboTexture());
  EXPECT_TRUE(log.has("ZRC/card 8: getFboTexture m_fboExternal == NULL"));
  fbo.setDrawCount(0);
  // setDrawCount makes the external texture object, but its context comes only with the first
  // pass, so the inner lookup still gives null.
  ASSERT_NE(nullptr, fbo.getFboTexture());
  EXPECT_EQ(nullptr, fbo.getFboTexture()->getFboTexture());
  EXPECT_TRUE(log.has("ZRC/card 32: getFboTexture m_context == NULL"));
  Pass(&fbo, true);
  EXPECT_TRUE(log.has("ZRC/card 8: create fboCtx w:64 h:32"));
  // The pass only queued its bind object and nobody rendered it, so the context exists without a
  // render target.
  EXPECT_EQ(nullptr, fbo.getFboTexture()->getFboTexture());
  EXPECT_TRUE(log.has("ZRC/card 32: fbo renderTarget == NULL"));
  // Render objects without a render system, and of an empty card.
  vitrel::RenderDrawParameter none;
  MapCardBindFbo bind(fbo.external()->context);
  bind.Render(&none);
  EXPECT_TRUE(log.has("ZRC/card 32: BindFbo renderSystem == NULL"));
  MapCardUnBindFbo unbind(nullptr);
  unbind.Render(&none);
  EXPECT_TRUE(log.has("ZRC/card 32: UnBindFbo m_context == NULL"));
  // The capture gathers lines from the start of the test; they have to go before the check that
  // nothing was logged.
  log.lines.clear();
  // A context of 0 x 0 ends the bind early. The same parameter logged a missing render system for
  // the 64 x 32 context above, so the size is looked at first.
  MapCardBindFbo empty(std::make_shared<MapCardFboContext>(0, 0));
  empty.Render(&none);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace veld
