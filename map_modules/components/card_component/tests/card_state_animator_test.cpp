/*
 * Drives card transitions on a clock that the code sets by hand, so opacities and offsets can be
 * read at exact moments. The order of calls is the same throughout: options and the old tree go in
 * first, createSets makes the players, and buildTransition pairs old and new nodes and fills the
 * two sets. After that setPhase picks the tree and resolveState gives a node's values at the
 * current time. The build also writes to the trees themselves, in generated ids and in the
 * ownership mark on replaced nodes.
 */
#include "map_modules/components/card_component/card_state_animator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_shape_marker.h"

namespace veld {
namespace {

// An animator whose players run on a clock the test moves.
struct Fixture {
  // Uses the same unit as transitionTime, so a fraction of the transition is simply that fraction
  // times the time.
  double now = 0.0;
  // The factory and the players it makes keep a pointer to this object. The fixture therefore has
  // to stay in place and outlive the animator, which is why it is declared first in the tests.
  CardSetPlayerFactory factory() {
    return [this] { return std::make_unique<CardClockSetPlayer>([this] { return now; }); };
  }
};

// The source matters more than the id here: two images with different ids and the same source are
// what the animator pairs for a morph.
std::unique_ptr<MapImageMarker> Image(const std::string& id, const std::string& source, float x, float y) {
  auto image = std::make_unique<MapImageMarker>();
  image->setId(id);
  image->setImageSource(source, "", false, 0, nullptr, kCardKeySizeNone);
  image->setRect(x, y, 16.0f, 16.0f);
  return image;
}

std::unique_ptr<MapShapeMarker> Shape(const std::string& id, float x, float y, float w, float h) {
  auto shape = std::make_unique<MapShapeMarker>();
  shape->setId(id);
  shape->setRect(x, y, w, h);
  return shape;
}

TEST(CardStateAnimatorTest, TransitionTypesChooseTheTimeAndLongTimesRunLinearly) {
  struct Case {
    int32_t type;
    float time;
    float curve1;
    float curve2;
  };
  // Types 0 to 3 give rising times. The longest, 650, has 1.0 in place of 0.67 in the checked
  // curve entry, for the fade-out and the fade-in alike.
  const Case cases[] = {
      {0, 165.0f, 0.0f, 0.67f}, {1, 330.0f, 0.0f, 0.67f}, {2, 500.0f, 0.0f, 0.67f}, {3, 650.0f, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    Fixture f;
    CardStateAnimator animator(kCardAnimStateNodes);
    animator.setTransition(0, false, false, false, c.type);
    EXPECT_FLOAT_EQ(c.time, animator.transitionTime());
    animator.createSets(f.factory());
    // A root without children gives nothing to pair, so what the sets hold is their default fades.
    MapMarkerBase root;
    animator.buildTransition(root, 10.0f, 10.0f);
    ASSERT_EQ(1u, animator.fromSet()->defaults().size());
    const CardAnimation& fadeOut = *animator.fromSet()->defaults()[0];
    const CardAnimation& fadeIn = *animator.toSet()->defaults()[0];
    // The fades overlap by a fifth of the time. For 330 the old tree is gone at 198, while the new
    // one starts at 132.
    EXPECT_FLOAT_EQ(0.6f * c.time, fadeOut.duration);
    EXPECT_FLOAT_EQ(0.4f * c.time, fadeIn.delay);
    EXPECT_FLOAT_EQ(c.curve2, fadeOut.curve[2]) << c.type;
    EXPECT_FLOAT_EQ(c.curve2, fadeIn.curve[2]) << c.type;
  }
  // The forced hide takes all three flags and stays once set.
  CardStateAnimator animator(kCardAnimStateTarget);
  animator.setTransition(0, true, true, false, 1);
  EXPECT_FALSE(animator.forcedHide());
  animator.setTransition(0, true, true, true, 1);
  // Clearing the flags afterwards must not undo the forced hide, so the setter may raise it but
  // not lower it.
  animator.setTransition(0, false, false, false, 1);
  EXPECT_TRUE(animator.forcedHide());
}

TEST(CardStateAnimatorTest, ElementsWithoutIdsGetDistinctIdsAcrossCards) {
  Fixture f;
  std::string ids[2];
  for (std::string& id : ids) {
    // Animator and tree are new in both rounds, so distinct ids must come from a counter that
    // lives outside them.
    CardStateAnimator animator(kCardAnimStateNodes);
    animator.createSets(f.factory());
    MapMarkerBase root;
    root.addChild(Shape("", 0.0f, 0.0f, 4.0f, 4.0f));
    animator.buildTransition(root, 4.0f, 4.0f);
    // The build writes the generated id into the node. It is copied out because the tree dies with
    // this round.
    id = root.children()[0]->getId();
  }
  // Searching backwards from position 0 can match just at the start, so a result of 0 means that
  // the id begins with the prefix.
  EXPECT_EQ(0u, ids[0].rfind(kCardGeneratedIdPrefix, 0));
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[0], NextCardGeneratedId());
}

TEST(CardStateAnimatorTest, AMovedImageMorphsAndTheRestFadeOnTheClock) {
  Fixture f;
  CardStateAnimator animator(kCardAnimStateNodes);
  animator.setTransition(0, false, false, false, 1);
  auto old = std::make_unique<MapMarkerBase>();
  old->addChild(Image("icon", "poi.png", 20.0f, 10.0f));
  old->addChild(Shape("gone", 0.0f, 0.0f, 30.0f, 5.0f));
  // The animator takes ownership of the old tree; from here on its nodes are reached through
  // oldTree.
  animator.setOldTree(std::move(old));
  MapMarkerBase root;
  root.addChild(Image("icon2", "poi.png", 0.0f, 0.0f));
  root.addChild(Shape("new", 0.0f, 20.0f, 8.0f, 9.0f));
  // Having an old tree is not enough to be active; the sets must exist too.
  EXPECT_FALSE(animator.isActive());
  animator.createSets(f.factory());
  ASSERT_TRUE(animator.isActive());
  animator.buildTransition(root, 40.0f, 40.0f);
  // The old image is drawn by its new self, which moves from its place.
  EXPECT_TRUE(animator.oldTree(false)->children()[0]->isAnimationOwned());
  EXPECT_FALSE(animator.oldTree(false)->children()[1]->isAnimationOwned());

  const double t = animator.transitionTime();
  struct Sample {
    double at;
    float moveX;
    float moveY;
  };
  // The offset runs from the old place to zero: (20, 10) - (0, 0) at the start, half of it at half
  // time, nothing at the end. The node's own position is already the new one.
  const Sample samples[] = {{0.0, 20.0f, 10.0f}, {0.5, 10.0f, 5.0f}, {1.0, 0.0f, 0.0f}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.at);
    f.now = s.at * t;
    bool skip = false;
    // The phase has to be set before resolving: icon2 and new are looked up in the new phase, gone
    // in the old one.
    animator.setPhase(kCardAnimPhaseNew);
    CardAnimFrame moved;
    ASSERT_TRUE(animator.resolveState("icon2", moved, false, false, skip));
    EXPECT_TRUE(moved.hasProperty(kCardAnimOffset));
    EXPECT_NEAR(s.moveX, moved.translation[0], 1e-3f);
    EXPECT_NEAR(s.moveY, moved.translation[1], 1e-3f);
    CardAnimFrame fadeIn;
    ASSERT_TRUE(animator.resolveState("new", fadeIn, false, false, skip));
    animator.setPhase(kCardAnimPhaseOld);
    CardAnimFrame fadeOut;
    ASSERT_TRUE(animator.resolveState("gone", fadeOut, false, false, skip));
    EXPECT_FALSE(skip);
    if (s.at == 0.0) {
      EXPECT_FLOAT_EQ(0.0f, fadeIn.opacity);
      EXPECT_FLOAT_EQ(1.0f, fadeOut.opacity);
    } else if (s.at == 1.0) {
      EXPECT_FLOAT_EQ(1.0f, fadeIn.opacity);
      EXPECT_FLOAT_EQ(0.0f, fadeOut.opacity);
    } else {
      // Half way the fade-out is as far from its end as the fade-in from
      // its start, both near the bottom.
      EXPECT_NEAR(fadeIn.opacity, fadeOut.opacity, 1e-4f);
      // Numbers for half time, 165 of 330: the fade-out has 33 left of its 198, and the fade-in
      // has run 33 since its start at 132.
      EXPECT_GT(fadeIn.opacity, 0.0f);
      EXPECT_LT(fadeIn.opacity, 0.2f);
    }
    if (s.at < 1.0) EXPECT_TRUE(animator.isRunning());
  }
  // Checked well past the end, because whether the exact last moment still counts as running is
  // left open above.
  f.now = 2.0 * t;
  EXPECT_FALSE(animator.isRunning());
}

TEST(CardStateAnimatorTest, StatesThreeToSevenFadeSubElementsAndHideTheNewTree) {
  struct Case {
    int32_t state;
    bool newTreeDrawn;
    // The opacities are those of the old tree's sub-element at the start and at the end. They fall
    // for switch, alternative and highlight, and rise for the other two.
    float oldSubStart;
    float oldSubEnd;
    bool oldPlainAnimated;
    float oldPlainEnd;
  };
  // Dim opacity 0.5 for the highlight states.
  const Case cases[] = {
      {kCardAnimStateSwitch, true, 1.0f, 0.0f, false, 1.0f},
      {kCardAnimStateReselect, false, 0.0f, 1.0f, false, 1.0f},
      {kCardAnimStateAlternative, false, 1.0f, 0.0f, false, 1.0f},
      {kCardAnimStateUnhighlight, false, 0.0f, 1.0f, true, 1.0f},
      {kCardAnimStateHighlight, false, 1.0f, 0.0f, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Fixture f;
    CardStateAnimator animator(c.state);
    // Set before the build for every state, though in the table just the highlight's plain node
    // ends at it; the unhighlight ends at 1.
    animator.setDimOpacity(0.5f);
    auto old = std::make_unique<MapMarkerBase>();
    old->addChild(Shape("sub", 0.0f, 0.0f, 4.0f, 4.0f));
    old->children()[0]->setSubElement(true);
    old->addChild(Shape("plain", 0.0f, 4.0f, 4.0f, 4.0f));
    animator.setOldTree(std::move(old));
    animator.createSets(f.factory());
    MapMarkerBase root;
    root.addChild(Shape("subNew", 0.0f, 0.0f, 4.0f, 4.0f));
    root.children()[0]->setSubElement(true);
    root.addChild(Shape("plainNew", 0.0f, 4.0f, 6.0f, 4.0f));
    animator.buildTransition(root, 8.0f, 8.0f);
    MapMarkerBase& oldRoot = *animator.oldTree(false);

    animator.setPhase(kCardAnimPhaseNew);
    for (const auto& node : root.children()) {
      bool skip = false;
      CardAnimFrame frame;
      const bool animated = animator.resolveState(node->getId(), frame, node->isBound(), node->isSubElement(), skip);
      // A node stays undrawn for either of two reasons: the animator asks to skip it, or another
      // node's animation owns it. Both have to be looked at.
      const bool drawn = !skip && !node->isAnimationOwned();
      // Of these states just the switch draws from the new tree, and then the sub-element alone.
      // The plain node is still shown by the old tree, so drawing it here would show it twice.
      EXPECT_EQ(c.newTreeDrawn && node->isSubElement(), drawn) << node->getId() << animated;
    }
    animator.setPhase(kCardAnimPhaseOld);
    // The second moment is meant to lie past the end; 1000 exceeds even the longest transition
    // time of 650.
    for (double at : {0.0, 1000.0}) {
      f.now = at;
      bool skip = false;
      CardAnimFrame sub;
      ASSERT_TRUE(animator.resolveState("sub", sub, oldRoot.children()[0]->isBound(), true, skip));
      EXPECT_FLOAT_EQ(at == 0.0 ? c.oldSubStart : c.oldSubEnd, sub.opacity);
      CardAnimFrame plain;
      // Outside the two highlight states a plain node has no animation, so resolveState returns
      // false and there is no opacity to compare.
      EXPECT_EQ(c.oldPlainAnimated,
                animator.resolveState("plain", plain, oldRoot.children()[1]->isBound(), false, skip));
      if (c.oldPlainAnimated && at > 0.0) EXPECT_FLOAT_EQ(c.oldPlainEnd, plain.opacity);
      EXPECT_FALSE(skip);
    }
  }
}

TEST(CardStateAnimatorTest, MorphFlagsAndDefaultsOnlyLeaveThePairsToTheDefaultFades) {
  struct Case {
    const char* what;
    void (CardStateAnimator::*flag)();
    bool morphed;
  };
  const Case cases[] = {
      {"no flag", nullptr, true},
      {"no translate", &CardStateAnimator::setNoTranslate, false},
      {"no identity morph", &CardStateAnimator::setNoIdentityMorph, false},
      {"defaults only", &CardStateAnimator::setDefaultsOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    CardStateAnimator animator(kCardAnimStateTarget);
    // The flag goes in before the sets are made and the pairs are built. A null entry is the
    // control case with no flag.
    if (c.flag != nullptr) (animator.*c.flag)();
    auto old = std::make_unique<MapMarkerBase>();
    old->addChild(Image("a", "poi.png", 20.0f, 10.0f));
    animator.setOldTree(std::move(old));
    animator.createSets(f.factory());
    MapMarkerBase root;
    root.addChild(Image("b", "poi.png", 0.0f, 0.0f));
    animator.buildTransition(root, 40.0f, 40.0f);
    // The two checks belong together: a morph gives the new node an animation of its own and marks
    // the old one as owned. Without a morph neither may happen, or one of the nodes would miss its
    // default fade.
    EXPECT_EQ(c.morphed, animator.toSet()->find("b") != nullptr);
    EXPECT_EQ(c.morphed, animator.oldTree(false)->children()[0]->isAnimationOwned());
  }
}

}  // namespace
}  // namespace veld
