// The label of one road name along a navigation route: a line label whose
// text, style and glyph boxes come from a road record of a route-name
// group instead of the base map's road lines. The highlighted route-name
// manager makes them with GenLineLabelWithStyle; the route-name selection
// writes their glyphs; the label collision mediator asks them for their
// boxes and their road polyline.
//
// Threads: the view's logic thread; a collision pass reads the copy
// TakeCollisionCopy makes (the name's boxes as the logic thread took them).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "labels/line/line_label_item.h"
#include "labels/route/navi_route_name_item.h"

namespace vitrel {
class Framework;
}

namespace veld {

// What a navigation label's text takes from the view: the language test of
// the view's user parameters and its English text factor.
struct NaviLabelTextOptions {
  bool english = false;
  float englishTextFactor = 1.0f;
};

class NaviLineLabelItem : public LineLabelItem {
 public:
  explicit NaviLineLabelItem(Clock clock = nullptr);
  ~NaviLineLabelItem() override;

  // The label of `road` in `style`; null when the road has no glyphs, or
  // without a style or with a font size not above 0. `textScale` is float
  // parameters 0 x 96, `flag` bool parameter 43, `selfLayout` the group's
  // international flag.
  static vitrel::SmartPtr<NaviLineLabelItem> GenLineLabelWithStyle(vitrel::Framework* framework, float textScale,
                                                                   bool flag, NaviRouteNameItem* road,
                                                                   const veld::LineLabelLevelStyle* style,
                                                                   int32_t level, bool selfLayout,
                                                                   const NaviLabelTextOptions& options = {});

  // The label's own address: two navigation labels never share a key.
  uint64_t GetLabelKey() override;
  // The glyph boxes of the road's name (one box list), or nothing without a
  // position.
  bool CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<veld::LabelCandidatePoint>* points) override;
  // A navigation label of the same state and boxes (no road: the copy
  // answers only its boxes).
  vitrel::SmartPtr<LineLabelItem> TakeCollisionCopy(vitrel::Framework* framework = nullptr) override;
  bool CanLayout(vitrel::Framework* framework) override;
  // The road's point run and route tag; nothing without a road or points.
  void GetRoadPolyline(std::vector<RoutePoint>* out, int32_t* routeTag) const;

  NaviRouteNameItem* GetRoad() const { return road_; }
  void SetRoad(NaviRouteNameItem* road) { road_ = road; }
  const veld::LineLabelLevelStyle* GetLineStyle() const { return lineStyle_; }
  bool IsMainRoute() const { return mainRoute_; }
  // The main-route flag is the label's flag byte, which enables its line
  // item in the collision pass.
  void SetMainRoute(bool main) {
    mainRoute_ = main;
    line_flag = main ? 1 : 0;
  }
  int32_t GetLevel() const { return level_; }
  // The text is laid out by its own glyph advances (international names).
  bool IsSelfLayout() const { return selfLayout_; }
  // The key text the label's text key was made from.
  const std::u16string& GetKeyText() const { return keyText_; }
  // Takes the collision boxes of the placed name (logic thread, when the
  // glyphs are written): one per glyph, from the road's boxes or, for
  // self-layout text, from the glyph advances. CollectCandidateBoxes hands
  // out this copy, so the collision thread never reads the road's boxes.
  void TakeCollisionBoxes();
  // Drops them (the name has no position).
  void DropCollisionBoxes();

 private:
  NaviRouteNameItem* road_ = nullptr;
  const veld::LineLabelLevelStyle* lineStyle_ = nullptr;
  bool mainRoute_ = false;
  bool selfLayout_ = false;
  int32_t level_ = 0;
  std::u16string keyText_;
  std::vector<veld::LabelCandidatePoint> boxes_;
};

}  // namespace veld
