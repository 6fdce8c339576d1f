// The framework's own overlay kinds: which items the level-range, eager and
// direct layout kinds lay out, and what the style kinds keep of the scene's
// updates.
#include "overlay/navi/facet/map_overlay_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "overlay/point/tests/overlay_kinds_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using kinds_test::LayoutLog;
using kinds_test::LoggedItem;
using kinds_test::MakeLogged;

TEST(OverlayKindsTest, LayoutKindsChooseTheirItems) {
  struct Case {
    int32_t type;
    LayoutLog expected;
  };
  // "plain" is unfocused and in range, "focused" holds the focus, "far"
  // has a display-level range that excludes the view's zoom of 15.
  const Case cases[] = {
      {kMapOverlayTypeLevelRange, {"plain", "focused"}},
      {kMapOverlayTypeEagerLayout, {"plain", "focused", "far"}},
      {kMapOverlayTypeDirectLayout, {"plain", "far"}},
  };
  kinds_test::KindsTestView view;
  vitrel::LayoutParameter layout;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    LayoutLog log;
    MapOverlayWrap overlay = CreateOverlayByType(c.type, false);
    overlay->setMapView(&view);
    MapOverlayItemWrap focused = MakeLogged<LoggedItem>(&log, "focused", 0);
    MapOverlayItemWrap far = MakeLogged<LoggedItem>(&log, "far", 0);
    far->setDisplayLevel(17.0, 20.0);
    overlay->addItem(MakeLogged<LoggedItem>(&log, "plain", 0));
    overlay->addItem(focused);
    overlay->addItem(far);
    overlay->setFocus(focused);
    overlay->getImpl()->Layout(&layout);
    EXPECT_EQ(log, c.expected);
    // Laid out alone by index, the level-range kind keeps its zoom test.
    log.clear();
    EXPECT_EQ(overlay->getImpl()->layoutItemAt(&layout, 2), c.type != kMapOverlayTypeLevelRange);
    // A hidden overlay lays nothing out.
    log.clear();
    overlay->setVisible(false);
    overlay->getImpl()->Layout(&layout);
    EXPECT_TRUE(log.empty());
    overlay->clearAll();
    overlay->setMapView(nullptr);
  }
}

TEST(OverlayKindsTest, StyleKindsKeepTheScenesUpdates) {
  for (int32_t type : {kMapOverlayTypePointStyle, kMapOverlayTypePolylineStyle}) {
    MapOverlayWrap overlay = CreateOverlayByType(type, false);
    auto* style = static_cast<MapBaseStyleOverlay*>(overlay->getImpl());
    EXPECT_TRUE(style->wantsParameterUpdates());
    OverlayStyleParam param;
    param.zoomLevel = 15;
    param.styleChanged = true;
    style->UpdateStyleData(param, true);
    style->onParameterChanged(nullptr, 7);
    const MapBaseStyleOverlay::StyleRecord record = style->getStyleRecord();
    EXPECT_EQ(record.updates, 1);
    EXPECT_EQ(record.lastParam.zoomLevel, 15);
    EXPECT_TRUE(record.lastParam.styleChanged);
    EXPECT_TRUE(record.lastZoomChanged);
    EXPECT_EQ(record.parameterChanges, 1);
    EXPECT_EQ(record.lastParameter, 7);
  }
}

}  // namespace
}  // namespace veld
