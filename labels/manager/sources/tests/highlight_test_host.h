// A highlighted route-name manager host for tests: the test camera's view,
// a style set of one level style, and records of the removals, refresh
// requests and the route-name override.
#pragma once

#include <atomic>
#include <vector>

#include "labels/line/tests/line_label_test_camera.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/route/tests/route_name_test_support.h"

namespace highlight_test {

class StyleSet : public veld::LineLabelStyleSet {
 public:
  explicit StyleSet(float fontSize) {
    type = 1;
    value1 = 3;
    value2 = 20;
    style = route_test::TestStyle(fontSize);
  }
  // The first argument is ignored: normal mode gets the address of the member style, other modes
  // get null. The pointer is good only while this set lives.
  const veld::LineLabelLevelStyle* LevelStyle(int32_t, int32_t mode) const override {
    return mode == veld::kLineLabelStyleModeNormal ? &style : nullptr;
  }
  veld::LineLabelLevelStyle style;
};

class TestHost : public veld::HighLightLabelHost {
 public:
  // The zoom given here reaches the view alone: TestHost(0, 12) still answers 16 from
  // GetCurrentZoom until the test sets currentZoom.
  explicit TestHost(float pitch = 0.0f, float zoom = 16.0f)
      : view(pitch, zoom), styles(vitrel::MakeSmart<StyleSet>(20.0f)) {}

  // Code driven through this host gets a null framework, so it must not need one.
  vitrel::Framework* GetFramework() override { return nullptr; }
  bool ReadRouteNameView(veld::RouteNameView* out) override {
    *out = view.view;
    return true;
  }
  float GetWorldUnitsPerPixel() override { return view.Resolution(); }
  veld::LineLabelStyleSetRef LookUpNaviRoadStyle(int32_t styleClass, int32_t subId) override {
    // Keeps the latest pair only; a later lookup overwrites it. The same style set is handed out
    // whatever the pair.
    lookedUpClass = styleClass;
    lookedUpSubId = subId;
    return veld::LineLabelStyleSetRef(styles.Get());
  }
  float GetCurrentZoom() override { return currentZoom; }
  void RemoveLabelsOfType(uint32_t type) override { removedTypes.push_back(type); }
  void RefreshLabelImmediately(int32_t source) override { refreshes.push_back(source); }
  void SetRouteNameOverride(bool on) override { routeNameOverride = on; }
  veld::NaviLabelTextOptions GetTextOptions() override { return veld::NaviLabelTextOptions(); }
  int32_t GetEngineId() override { return 3; }
  bool IsLogOn() override { return true; }

  route_test::TestView view;
  vitrel::SmartPtr<StyleSet> styles;
  float currentZoom = 16.0f;
  int32_t lookedUpClass = 0;
  int32_t lookedUpSubId = 0;
  // Both lists grow in call order, duplicates included, while routeNameOverride holds just the
  // last value set.
  std::vector<uint32_t> removedTypes;
  std::vector<int32_t> refreshes;
  bool routeNameOverride = false;
};

}  // namespace highlight_test
