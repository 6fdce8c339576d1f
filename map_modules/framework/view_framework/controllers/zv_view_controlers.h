// The application-layer controllers of a per-view framework: the business
// message consumer, the database, cache, render and label controllers, the
// style framework with its host, and the view-state registry. Made in that
// order when the framework is constructed and let go in a fixed order when
// it is destroyed; each part logs its release.
//
// The style framework is released on the render thread while tasks on the
// logic thread may still apply style data: its use and its release take
// one lock.
// The body reads the framework that holds it: zv_orvo_framework_view_controlers.cpp.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "labels/manager/filters/custom_style_label_filter.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/label_selection_records.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_cache_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_db_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_view_links.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "map_modules/framework/view_framework/zv_message_consumer.h"

class CZvMapUserParameter;
class CZvOrvoFramework;
class CZvStyleFramework;
class CZvStyleFrameworkHost;
namespace veld {
class BaseLabelItem;
class LabelBusinessSource;
class LabelScene;
class LabelsManager;
}  // namespace veld

namespace veld {
class MapStyleElementsManager;
}  // namespace veld

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {
// Bits of the label scene's refresh-reason word that the label controller
// raises.
inline constexpr uint64_t kLabelRefreshGeneral = 1;
inline constexpr uint64_t kLabelRefreshExternal = 2;
inline constexpr uint64_t kLabelRefreshCustomStyle = 4;
inline constexpr uint64_t kLabelRefreshBigIcon = 8;
// Scenes the label controller notifies or refreshes, and its reasons.
inline constexpr int32_t kLabelCtlSceneStandard = 1;
inline constexpr int32_t kLabelCtlSceneRoad = 2;
inline constexpr int32_t kLabelCtlScenePoi = 3;
inline constexpr int32_t kLabelCtlSceneLabels = 16;
inline constexpr int32_t kLabelCtlSceneA = 24;
inline constexpr int32_t kLabelCtlSceneB = 27;
inline constexpr int32_t kLabelCtlSceneAreas = 30;
inline constexpr int32_t kLabelCtlSceneAll = -1;
inline constexpr int32_t kLabelCtlReasonLabels = 5;
inline constexpr int32_t kLabelCtlReasonAll = 10;
inline constexpr int32_t kLabelCtlReasonTextScale = 26;
inline constexpr int32_t kLabelCtlReasonLanguage = 29;
inline constexpr int32_t kLabelCtlBigIconArgument = 3;
// Data types whose grid texts a text-mode change refreshes, in order, and
// the road scene's own.
inline constexpr int32_t kLabelCtlTextDataTypes[] = {1, 3, 2, 38, 12};
inline constexpr int32_t kLabelCtlRoadTextDataType = 5;
// One more render frame after a label request.
inline constexpr int32_t kLabelCtlRenderFrames = 1;
}  // namespace veld

// The recommendation figures of the label controller (label record 16),
// counted per exposure commit period over the recommendation module's
// point labels (module value 11): `count` of them shown in the period,
// `same` of those also shown in the period before, `show` of them shown in
// the period's last frame, and `level` the integer zoom level then.
struct LabelRecommendFigures {
  int32_t count = 0;
  int32_t same = 0;
  int32_t show = 0;
  int32_t level = 0;
};

// A request to highlight (or stop highlighting) a name on the map.
struct LabelHighlightRequest {
  int32_t value = 0;
  int32_t enable = 0;
  std::string name;
};

// The per-view entry through which the engine changes how labels show:
// the text mode, the host's custom label styles, the POI filter set (the
// reserved map areas, owned here), the external label sets and requests to
// the label scene; each change raises a bit of the label scene's
// refresh-reason word that the label frame reads in its next culling pass.
// The view framework makes it with the view, binds it once the view's
// scenes exist and releases it with the view.
//
// Threads: the view's logic thread.
class CZvLabelControler {
 public:
  CZvLabelControler();
  ~CZvLabelControler();
  CZvLabelControler(const CZvLabelControler&) = delete;
  CZvLabelControler& operator=(const CZvLabelControler&) = delete;

  // Init with the framework's render framework and user parameters.
  void Bind(CZvOrvoFramework* framework);
  // Finds the label scene (scene 16) and its labels manager, binds the POI
  // filter set to the scene and adds it to the manager's filter list.
  void Init(vitrel::Framework* framework, CZvMapUserParameter* userParam);
  // Resets the labels and takes both filters off the labels manager; once.
  void Release();

  void ResetLabels();
  void RequestLabelRefresh();
  // Re-applies the text scale to every label and refreshes them.
  void ChangeTextMode();
  // Whether `dataType`'s grid texts were re-scaled.
  bool RefreshGridTexts(int32_t dataType);

  void AddCustomStyle(const std::vector<veld::CustomStyleParam>& params, int32_t count, bool invert, bool coarse);
  void ClearCustomStyle();

  bool AddPoiFilter(const veld::PoiFilterRecord& record);
  bool RemovePoiFilter(const std::string& name, int32_t list);
  bool ClearPoiFilter(int32_t list, int32_t group);

  void SetSelectedSubways(const int64_t* ids, int32_t count);
  bool SetHighlightName(const LabelHighlightRequest& request);

  int32_t AddLabel3rd(const veld::Label3rdData* records, int32_t count);
  int32_t ClearLabel3rd(int32_t businessId, int32_t nightFlag);
  int32_t RemoveLabel3rdPoiData(const veld::Label3rdPoiKey* entries, int32_t count);
  bool UpdateLabel3rdPoiData(const veld::Label3rdPoiVisibility* entries, int32_t count);

  // The view's style elements manager (an empty reference unregisters
  // it): its elements become the label scene's business labels. True when
  // the label scene took them (or let them go).
  bool SetStyleElements(const std::weak_ptr<veld::MapStyleElementsManager>& elements);
  void NotifyBigIconStatus();

  // The recommendation figures of the current exposure commit period, and
  // the period's end (the exposure manager committed).
  LabelRecommendFigures GetRecommendFigures() const;
  void EndRecommendPeriod();
  // Counts the labels one frame shows (the label frame's end, while the
  // exposure records are collected).
  void CountRecommendations(const std::vector<veld::BaseLabelItem*>& shown);

  // --- the selection of taps (logic thread) ---
  // The labels the current tap's hit tests found, by kind (1 map POI, 2
  // smart POI, 3 WIA), and the click state the tap left.
  veld::LabelSelectionRecords& GetSelectionRecords() { return m_selection; }
  veld::LabelClickState& GetClickState() { return m_clickState; }
  // Whether `label` is selected: recorded by the last tap while its click
  // stands.
  bool IsLabelSelected(const veld::BaseLabelItem* label) const {
    return m_clickState.clicked() && m_selection.isSelected(label);
  }

  vitrel::Framework* GetFramework() const { return m_framework; }
  // The view framework of the last Bind (null after Release).
  CZvOrvoFramework* GetBoundFramework() const { return m_owner; }
  veld::LabelScene* GetLabelScene() const { return m_labelScene; }
  veld::LabelsManager* GetLabelsManager() const { return m_labels; }
  veld::CustomStyleLabelFilter* GetCustomStyleFilter() const { return m_customStyle.get(); }
  veld::PoiFilterSet* GetPoiFilterSet() const { return m_poiFilters.get(); }

 private:
  void RaiseRefresh(uint64_t bits);
  void Notify(int32_t scene, int32_t reason, void* argument);
  // The end of the label frame (after the layout pass): the POI labels the
  // frame shows go to the view's exposure notes.
  void OnLabelFrameEnd();

  CZvOrvoFramework* m_owner = nullptr;
  vitrel::Framework* m_framework = nullptr;
  veld::LabelScene* m_labelScene = nullptr;
  veld::LabelsManager* m_labels = nullptr;
  CZvMapUserParameter* m_userParam = nullptr;
  std::unique_ptr<veld::CustomStyleLabelFilter> m_customStyle;
  std::unique_ptr<veld::PoiFilterSet> m_poiFilters;
  veld::LabelSelectionRecords m_selection;
  veld::LabelClickState m_clickState;
  // The framework the frame-end entry was added to (null: none).
  vitrel::Framework* m_frameEndFramework = nullptr;
  bool m_released = false;
  // The recommendation labels shown in the current and the previous commit
  // period (their element keys, sorted) and in the last frame.
  std::vector<uint64_t> m_recommendShown;
  std::vector<uint64_t> m_recommendPrevious;
  int32_t m_recommendLastFrame = 0;
  int32_t m_recommendLevel = 0;
  std::shared_ptr<veld::LabelBusinessSource> m_styleElementsSource;
};

class CZvViewControlers {
 public:
  CZvViewControlers();
  ~CZvViewControlers();
  CZvViewControlers(const CZvViewControlers&) = delete;
  CZvViewControlers& operator=(const CZvViewControlers&) = delete;

  // Makes every controller for `owner`; the user parameters' zoom colours
  // read the style the style framework installs, and the view-state
  // registry becomes theirs.
  void Create(CZvOrvoFramework* owner, vitrel::Framework* framework, CZvMapUserParameter* userParam);
  // Lets every controller go (the style framework released first); the
  // style framework's host stays until this part goes.
  void Release(CZvMapUserParameter* userParam);

  // Runs `use` with the style framework under the lock its release takes,
  // and answers true; false (nothing run) once it is released.
  bool UseStyleFramework(const std::function<void(CZvStyleFramework*)>& use);
  // Destroys the style framework's content and logs its release, once; the
  // user parameters' zoom colours lose their style provider.
  void ReleaseStyleFramework(CZvMapUserParameter* userParam);

  CZvDbControler* GetDbControler() { return m_dbControler.get(); }
  CZvCacheControler* GetCacheControler() { return m_cacheControler.get(); }
  CZvLabelControler* GetLabelControler() { return m_labelControler.get(); }
  CZvRenderControler* GetRenderControler() { return m_renderControler.get(); }
  CZvStyleFramework* GetStyleFramework() { return m_styleFramework.get(); }
  CZvStyleFrameworkHost* GetStyleFrameworkHost() { return m_styleHost.get(); }
  CZvMessageConsumer* GetMessageConsumer() { return m_messageConsumer.get(); }
  veld::CStateMachineController* GetStateMachineController() { return m_stateMachineController.get(); }
  CZvViewControlerLinks* GetControlerLinks() { return m_controlerLinks.get(); }

 private:
  // The render and state machine controllers' links; made first, let go
  // last.
  std::unique_ptr<CZvViewControlerLinks> m_controlerLinks;
  std::unique_ptr<CZvCacheControler> m_cacheControler;
  std::unique_ptr<CZvDbControler> m_dbControler;
  std::unique_ptr<CZvLabelControler> m_labelControler;
  std::unique_ptr<CZvRenderControler> m_renderControler;
  std::unique_ptr<CZvStyleFrameworkHost> m_styleHost;  // outlives the style framework
  std::unique_ptr<CZvStyleFramework> m_styleFramework;
  bool m_styleFrameworkReleased = false;
  std::recursive_mutex m_styleFrameworkMutex;
  std::unique_ptr<CZvMessageConsumer> m_messageConsumer;
  std::unique_ptr<veld::CStateMachineController> m_stateMachineController;
};
