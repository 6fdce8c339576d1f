// The driver-assistance tips of the navigation overlay set (up to three
// slots, each a direction item and a sign item with its labels) and the
// V2X radar wave. Their overlays are made on first use and kept in the
// set's overlay table; the items follow the car in the update pass. The
// calls are commands of the set, as the controller's setters are: those
// that answer with a bool wait for theirs to run.
// The body reads the set that holds it: map_navi_overlay_controller_tips.cpp.
#pragma once

#include <stdint.h>

#include <map>

#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"
#include "overlay/navi/navi_controller_constants.h"
#include "overlay/navi/navi_controller_types.h"

namespace veld {

class MapNaviOverlayControllerInnerImpl;

class NaviTipsPart {
 public:
  explicit NaviTipsPart(MapNaviOverlayControllerInnerImpl& set);
  NaviTipsPart(const NaviTipsPart&) = delete;
  NaviTipsPart& operator=(const NaviTipsPart&) = delete;

  // Makes the slot's two items on first use and fills them; false for a
  // slot outside 0..2 or when an item cannot be made.
  bool setAdasItemsData(const NaviAdasTipsData& data);
  // navi::kAdasAllSlots reaches every slot.
  void setAdasItemVisible(int32_t slot, bool visible);
  void setAdasItemAnimation(int32_t slot, const NaviTipsItemAnimation& animation);
  void clearAdasItems(int32_t slot);
  // The id of a slot's direction (or sign) item; -1 while it has none.
  int32_t getAdasItemId(int32_t slot, bool sign) const;
  bool setV2xAttributeData(const NaviV2xsItemData& data);
  void setV2xAnimationParam(const NaviV2xsItemAnimationParam& param);
  void removeV2xsItem();
  void updateV2xDirectionAngle(double angle);

  // The items, for the set's own settings (null while they do not exist).
  MapNaviPointRadarWaveOverlayItem* v2xItem() const;
  MapNaviPointOverlayItem* adasItem(int32_t slot, bool sign) const;
  // Makes and adds the tips' overlay on first use; false without the view's
  // overlays facet.
  bool ensureAdasOverlay();

  // Steps of the set's update pass: the tips, then (later in the pass) the
  // wave follow the car at `bearing`.
  void placeTips(const NaviRenderAttr& attr, double bearing);
  void placeV2x(const NaviRenderAttr& attr, double bearing);

 private:
  // What the calls above apply, on the thread that writes the set's items
  // (SubmitNaviSetChange, AskNaviSetChange).
  bool setAdasItemsDataNow(const NaviAdasTipsData& data);
  void setAdasItemVisibleNow(int32_t slot, bool visible);
  void setAdasItemAnimationNow(int32_t slot, const NaviTipsItemAnimation& animation);
  void clearAdasItemsNow(int32_t slot);
  bool setV2xAttributeDataNow(const NaviV2xsItemData& data);
  void setV2xAnimationParamNow(const NaviV2xsItemAnimationParam& param);
  void updateV2xDirectionAngleNow(double angle);
  void removeV2xsItemNow();
  MapOverlayWrap makeLazyOverlay();
  bool ensureV2xItem();

  MapNaviOverlayControllerInnerImpl& m_set;
  std::map<int32_t, NaviTipsSlotRecord> m_adasSlots;
  int32_t m_adasIds[navi::kAdasSlotCount][2];
  int32_t m_v2xId = navi::kNoItemId;
};

}  // namespace veld
