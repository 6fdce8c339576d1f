// The highlighted route names of the navigation routes: the route-name
// groups that the route overlay adds and removes, applied once per view
// frame; one navigation line label per named road in the navigation road
// style, made again when the style of the current level changes; and every
// frame each group chooses and places its names and the shown labels go
// into the label frame's map.
//
// Threads: AddNaviRouteNameGroup and RemoveNaviRouteNameGroup from any
// thread: they queue a request under the lock, and the logic thread takes
// the queues in one swap once per frame and applies them without it;
// everything else on the view's logic thread, which alone writes the
// groups and their labels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "labels/line/line_label_style.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"

namespace veld {

// What the manager uses of its label scene: the view's framework and its
// frame view, the style look-up, the labels manager's removal and current
// zoom, the refresh controller and the log switches.
class HighLightLabelHost {
 public:
  virtual ~HighLightLabelHost() = default;
  virtual vitrel::Framework* GetFramework() = 0;
  // The view of this frame for the route names; false without a camera.
  virtual bool ReadRouteNameView(RouteNameView* out) = 0;
  // World units per pixel at the projection centre.
  virtual float GetWorldUnitsPerPixel() = 0;
  // The style set of the navigation road style key (class, sub-id); null
  // without one.
  virtual veld::LineLabelStyleSetRef LookUpNaviRoadStyle(int32_t styleClass, int32_t subId) = 0;
  // The labels manager's current zoom level.
  virtual float GetCurrentZoom() = 0;
  virtual void RemoveLabelsOfType(uint32_t type) = 0;
  virtual void RefreshLabelImmediately(int32_t source) = 0;
  // The refresh controller's route-name override flag.
  virtual void SetRouteNameOverride(bool on) = 0;
  virtual NaviLabelTextOptions GetTextOptions() = 0;
  // The view's engine id; whether log lines with it are written.
  virtual int32_t GetEngineId() = 0;
  virtual bool IsLogOn() = 0;
};

class CZvHighLightLabelMgr {
 public:
  // `host` (not owned) outlives the manager; null makes a manager that
  // queues groups but generates and collects nothing.
  explicit CZvHighLightLabelMgr(HighLightLabelHost* host);
  virtual ~CZvHighLightLabelMgr();
  CZvHighLightLabelMgr(const CZvHighLightLabelMgr&) = delete;
  CZvHighLightLabelMgr& operator=(const CZvHighLightLabelMgr&) = delete;

  // Queues a group for adding; false for null or a group without roads.
  bool AddNaviRouteNameGroup(NaviRouteNameGroup* group);
  // Queues a group for removal (or cancels its queued addition).
  void RemoveNaviRouteNameGroup(NaviRouteNameGroup* group);
  // Applies the queued requests; once per view frame.
  void processNaviRouteNameGroup();
  // Makes the labels of a group.
  void AddNaviRoadLabel(NaviRouteNameGroup* group);
  // Makes the labels again for a new level style (always with `force`).
  void ResetNaviLabelItemStyle(bool force);
  // Prepares every group and puts its shown names into `labels`; answers
  // the number of labels put.
  size_t CollectNaviRouteNames(veld::BaseLabelHashMap& labels);

  // The selections of a tap: a road-name label (the route names) and a
  // point label whose click kind asks for it; `select` 0 takes a selection
  // back. Logic thread.
  void SelectRouteName(int32_t select) { m_routeNameSelected = select != 0; }
  void SelectPointLabel(int32_t select, veld::BaseLabelItem* label) {
    m_selectedPointLabel = select != 0 ? veld::BaseLabelItemRef(label) : veld::BaseLabelItemRef();
  }
  bool IsRouteNameSelected() const { return m_routeNameSelected; }
  veld::BaseLabelItem* GetSelectedPointLabel() const { return m_selectedPointLabel.Get(); }
  // The groups in use, main routes first.
  const std::vector<NaviRouteNameGroupRef>& GetGroups() const { return m_RouteNameGroups; }
  size_t PendingAdds() const;
  size_t PendingRemoves() const;

 private:
  // The item of `road` in the group's style, or null.
  NaviLineLabelItemRef MakeItem(NaviRouteNameGroup* group, NaviRouteNameItem* road,
                                const veld::LineLabelStyleSetRef& styles, const veld::LineLabelLevelStyle* style,
                                int32_t level, float textScale, bool flag);
  int32_t DataLevel() const;
  int32_t EngineIdForLog() const;

  mutable std::mutex m_lock;
  std::vector<NaviRouteNameGroupRef> m_RouteNameGroupsAdd;
  std::vector<NaviRouteNameGroupRef> m_RouteNameGroupsDel;
  std::vector<NaviRouteNameGroupRef> m_RouteNameGroups;
  HighLightLabelHost* m_host;
  bool m_routeNameSelected = false;
  veld::BaseLabelItemRef m_selectedPointLabel;
};

}  // namespace veld
