/*
 * Checks that the factory builds the indicative arrow overlay for its type code, and that laying
 * it out at a zoom outside its levels ends the animations of its items. The fixture wires a
 * counting view, an overlay shown at levels 18 to 20 and one item with a running animation. The
 * tests then change zoom and visibility, call Layout directly and look at isRunning.
 */
#include "overlay/arrow/indicative/map_indicative_arrow_overlay.h"

#include <gtest/gtest.h>

#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"

namespace veld {
namespace {

class IndicativeOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeIndicativeArrow, false);
    ASSERT_TRUE(overlay_);
    overlay_->setMapView(&view_);
    overlay_->setDisplayLevels(18.0, 20.0);
    item_ = CreateOverlayItemByType(kMapOverlayItemTypeIndicativeArrow, 0, false);
    ASSERT_TRUE(item_);
    animation_ = vitrel::MakeSmart<OverlayAnimation>(1);
    ASSERT_TRUE(item_->getImpl()->setAnimation(animation_));
    animation_->start();
    overlay_->addItemInner(item_);
  }
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  MapPointIndicativeArrowOverlayItem* arrow() const {
    return static_cast<MapPointIndicativeArrowOverlayItem*>(item_->getImpl());
  }

  // Declared first and so destroyed last: the overlay is handed the address of this view, which
  // must outlive it.
  overlay_test::CountingMapView view_{0};
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_;
  vitrel::SmartPtr<OverlayAnimation> animation_;
};

TEST_F(IndicativeOverlayTest, IsTheIndicativeArrowOverlayOfTypeTwentySix) {
  EXPECT_EQ(overlay_->getType(), kMapOverlayTypeIndicativeArrow);
  EXPECT_NE(dynamic_cast<MapIndicativeArrowOverlay*>(overlay_->getImpl()), nullptr);
}

TEST_F(IndicativeOverlayTest, OutsideItsLevelsTheArrowsFinishTheirAnimations) {
  struct Case {
    const char* name;
    float zoom;
    bool visible;
    bool stillRunning;
  };
  const Case cases[] = {
      {"hidden inside its levels", 19.0f, false, true},
      {"17.9 counts as 17", 17.9f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restarted for every case, because a layout outside the levels ends the animation and the
    // next case would otherwise begin with a finished one.
    animation_->start();
    view_.zoomPosture.zoom = c.zoom;
    overlay_->setVisible(c.visible);
    overlay_->getImpl()->Layout(nullptr);
    EXPECT_EQ(animation_->isRunning(), c.stillRunning);
  }
  // Above the last level as well.
  animation_->start();
  view_.zoomPosture.zoom = 21.0f;
  overlay_->setVisible(true);
  overlay_->getImpl()->Layout(nullptr);
  EXPECT_FALSE(animation_->isRunning());
}

}  // namespace
}  // namespace veld
