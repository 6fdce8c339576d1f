// The objects of a per-view framework that the map core finds in the render
// framework's object registry: the four binders through which it calls back
// (textures, labels, observer, proxy), the colour-pick controller and the
// click manager, and the three card callback holders. Each leaves the
// registry once when the framework takes its registrations back.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "labels/line/line_label_item.h"
#include "labels/line/line_label_style.h"
#include "labels/line/road_label_anchor_builder.h"
#include "map_base/pick/click_manager.h"
#include "map_base/pick/pick_controler.h"
#include "map_base/roads/road/road_name_labels.h"
#include "map_modules/framework/view_framework/orvo_texture_binder.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {
class MapTextureResourceManager;
}  // namespace zrc

// Label types the binder gives road names: ordinary road names, mountain
// labels and the two further classes.
inline constexpr int32_t kRoadNameLabelType = 0x20001;
inline constexpr int32_t kMountainLabelType = 0x20010;
inline constexpr int32_t kRoadNameClassAType = 0x20002;
inline constexpr int32_t kRoadNameClassBType = 0x20004;
// Most UTF-8 bytes of a road name handed to the label.
inline constexpr int32_t kRoadNameMaxBytes = 128;
// The source pair of the road names of road tiles.
inline constexpr int32_t kRoadNameSourceA = 1;
inline constexpr int32_t kRoadNameSourceB = 20001;

// What a road-name label is made with.
struct RoadNameLabelParams {
  // UTF-8, cut to kRoadNameMaxBytes on a character boundary.
  const char* name = nullptr;
  int32_t type = kRoadNameLabelType;
  // 0 an ordinary road name, 1 and 2 the two further classes.
  int32_t labelClass = 0;
  bool mountain = false;
  bool mountainHitTest = false;
  bool firstCandidate = false;
  int64_t featureId = 0;
  uint16_t priority = veld::kLineLabelDefaultPriority;
  int32_t sourceA = kRoadNameSourceA;
  int32_t sourceB = kRoadNameSourceB;
  bool secondSuppression = false;
};

// The application-side label binder: it registers a line callback with the
// framework through which the map core hands over the named road lines of
// its road tiles, and turns each into a road-name label with the anchors
// along its line; with it the line label style service over the map core's
// style records.
class OrvoLabelsBinder : public CZvRegisteredComponent {
 public:
  explicit OrvoLabelsBinder(vitrel::Framework* framework);
  ~OrvoLabelsBinder() override;

  // A road-name label; null for a name without text.
  static vitrel::SmartPtr<LineLabelItem> CreateRoadNameLabel(const RoadNameLabelParams& params);
  // The line callback's work for one line record: its anchors.
  static void OnLine(RoadLabelLineRecord& record);
  // The road names of one tile: a label per named line that gets anchors,
  // with the line's anchor group as its anchor set.
  void MakeRoadNameLabels(vitrel::Framework* framework, const maco::RoadNameLines& lines,
                          std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels);
  // Takes the line callback and the style service out of the framework's
  // registry (once).
  void ReleaseLineCallback();

 private:
  class LineCallback;

  vitrel::Framework* framework_;
  vitrel::SmartPtr<LineCallback> lineCallback_;
  bool lineCallbackAdded_ = false;
  vitrel::SmartPtr<LineLabelStyleService> styles_;
  bool stylesAdded_ = false;
};

class CZvFrameworkBinders {
 public:
  // The colour-pick controller and the click manager of `framework`.
  maco::PickControler* CreatePickControler(vitrel::Framework* framework);
  maco::ClickManager* CreateClickManager(vitrel::Framework* framework);
  // The binders: the texture binder only with a texture resource manager,
  // the proxy binder only once.
  void CreateBinders(vitrel::Framework* framework, zrc::MapTextureResourceManager* textures, void* observers,
                     void* proxy);
  // The pick controller, the click manager and the card callback holders
  // enter the framework's object registry.
  void AddToRegistry(vitrel::Framework* framework);
  // Takes back the binders' registrations and what AddToRegistry added.
  void ReleaseRegistrations(vitrel::Framework* framework);
  // Lets the binders go.
  void DropBinders();

  OrvoTextureBinder* GetTextureBinder() { return m_textureBinder.Get(); }
  OrvoLabelsBinder* GetLabelsBinder() { return m_labelsBinder.Get(); }
  OrvoObserverBinder* GetObserverBinder() { return m_observerBinder.Get(); }
  OrvoProxyBinder* GetProxyBinder() { return m_proxyBinder.Get(); }
  maco::PickControler* GetPickControler() { return m_pickControler.Get(); }
  maco::ClickManager* GetClickManager() { return m_clickManager.Get(); }

 private:
  vitrel::SmartPtr<OrvoLabelsBinder> m_labelsBinder;
  vitrel::SmartPtr<OrvoTextureBinder> m_textureBinder;
  vitrel::SmartPtr<OrvoObserverBinder> m_observerBinder;
  vitrel::SmartPtr<OrvoProxyBinder> m_proxyBinder;
  vitrel::SmartPtr<maco::PickControler> m_pickControler;
  vitrel::SmartPtr<maco::ClickManager> m_clickManager;
  bool m_pickAdded = false;
  bool m_clickAdded = false;
  vitrel::SmartPtr<CZvCardCallbackHolder> m_cardHolders[kCardCallbackHolders];
  bool m_cardHoldersAdded[kCardCallbackHolders] = {false, false, false};
};
