// The KML scene controller: the data sources of one KML scene. Every grid
// an expanded data source produced is filed under its data-source id; the
// controller takes over what the grid brought besides its items (bound
// scenes, filters, postures, template animations, resources), culls the
// grids every frame against zoom range and screen bounds, sends the
// requests of bound scenes that came into view, runs the scene's filters
// over the frame's items and answers queries over the grids' components.
//
// Threads: the view's logic thread only.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/keys/grid_key.h"
#include "render/math/rectd.h"
#include "smartmap/filters/smart_filters.h"
#include "smartmap/scene/scene_closed_items.h"
#include "smartmap/service/smart_click_data.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_scene_records.h"

namespace smartmap {

class CZvSmartMapDataLoader;
struct SceneRequestParam;

// Event codes of state operations on the components of a scene.
inline constexpr int32_t kSceneEventPlacement = 10004;
inline constexpr int32_t kSceneEventShow = 10006;
inline constexpr int32_t kSceneEventShowAlso = 10007;
// The bound-scene query: the user key (escaped) and the bound scene's id.
inline constexpr char kBoundSceneQuery[] = "type=1&category_id=%s&scene_id=%ld";
// Unshowable weather packages are reported this many times per process.
inline constexpr int32_t kWeatherReportLimit = 3;
// A longitude this near 999 means the view has no location.
inline constexpr double kNoLocationLongitude = 999.0;

// What one culling of the controller reads of the view.
struct KmlCullView {
  // The camera's zoom level truncated to an integer.
  int32_t zoom = 0;
  // The camera's screen rectangle in world units (pixels of zoom 20).
  vitrel::Rectd screen;
  // View state 55: every data source is shown without tests.
  bool showAll = false;
  // The view's location (longitude 999: none).
  double longitude = kNoLocationLongitude;
  double latitude = kNoLocationLongitude;
  double altitude = 0.0;
};

// What the pops of a scene's filters change: the scene's expression texts
// by key (read, false when there is none; set; removed; applied: the
// "smart_highlight" one deselects what it names when applied without a
// state), its frames (a negative count: as many as the view's default of
// that kind) and its labels, refreshed at once.
class KmlPopHost {
 public:
  virtual ~KmlPopHost() = default;
  virtual bool expression(const std::string& key, std::string& out) const = 0;
  virtual void setExpression(const std::string& key, const std::string& text) = 0;
  virtual void removeExpression(const std::string& key) = 0;
  virtual void applyExpression(const std::string& key) = 0;
  virtual void requireFrames(int32_t count) = 0;
  virtual void refreshLabelsNow() = 0;
};

// What the controller needs of its scene.
class KmlSceneControllerHost {
 public:
  virtual ~KmlSceneControllerHost() = default;
  // The view's scene component manager; null leaves components alone.
  virtual DynamicSceneApi* controllerComponents() = 0;
  // The scene's part of a bound-scene request: its keys, the view's device
  // grade, screen size and camera value.
  virtual void fillBoundRequest(SceneRequestParam& param) = 0;
  // The first posture record of a data source, for the host's listener.
  virtual void postureData(const vitrel::SmartPtr<CZvSmartMapPostureData>& posture) = 0;
  // New content: labels refreshed and collected again, a frame asked for.
  virtual void contentChanged() = 0;
  // The animation player of the scene's JSON animations restarts.
  virtual void restartAnimationPlayer() {}
};

// The key of the scene's highlight expression and the frames asked for
// after a pop changed it.
inline constexpr char kHighlightExpressionKey[] = "smart_highlight";
inline constexpr int32_t kPopRenderFrames = -10;
// The state an animated component's display record takes while its
// template animation is attached or replayed.
inline constexpr int32_t kAnimationAttached = 1;

// A template animation that starts with its elements.
struct KmlElementAnimation {
  std::string name;
  std::vector<std::string> targets;
  int32_t state = 0;
  int32_t token = 0;
};

class KMLSceneController {
 public:
  // `host` and `loader` outlive the controller; `resources` may be null.
  KMLSceneController(KmlSceneControllerHost* host, CZvSmartMapDataLoader* loader, SmartResourceManagerPtr resources);
  ~KMLSceneController();
  KMLSceneController(const KMLSceneController&) = delete;
  KMLSceneController& operator=(const KMLSceneController&) = delete;

  // Files the grid under its data-source id (under `id` when it has none):
  // 1 added, -1 when that id is already filed.
  int8_t handleKMLDataSource(const std::string& id, const vitrel::SmartPtr<SmartGrid>& grid);
  // Removes one data source: its bound scenes, filters and components.
  void RemoveDataSource(const std::string& id);
  // With `removeComponents`, every grid's components go and no data
  // source stays filed.
  void ReleaseAllSources(bool removeComponents);
  // Releases every grid's content (their components and resources).
  void ReleaseAllGrids();

  // The frame's culling: bound scenes, then each data source against zoom
  // and screen; the shown ones publish into `frame`.
  void OnCulling(const KmlCullView& view, SmartCullFrame& frame);
  // The first step over the frame's culled items: the closed cards closed
  // again, the filtered items hidden and taken out of the frame.
  void ApplyClosedCardsAndFilterItems(SmartCullFrame& frame);
  // The filters over the items that entered since the last pass and the
  // frame's items (only while the scene has filters).
  void RunExpressions(expression::EvaluateServices* services, SmartCullFrame& frame);
  void cullingBoundData(const KmlCullView& view);

  // Queries over the grids shown in the last culling.
  void CollectComponents(std::vector<std::shared_ptr<veld::MapComponent>>& out);
  void CollectByNames(const std::set<std::string>& names, std::vector<veld::MapDataPtr>& out, int32_t lowestLevel,
                      int32_t highestLevel);
  // Over every data source.
  std::shared_ptr<veld::MapComponent> FindComponentByName(const std::string& idText, int32_t* itemId = nullptr);
  void RemoveComponentByName(const std::string& idText);
  // Closes the card of `cardId` on the point component of the placemark in
  // the data source `dataSourceId`; false when there is none or it shows
  // no such card.
  bool closePointCard(const std::string& dataSourceId, const std::string& placemarkId, const std::string& cardId);

  // A state event on the listed components, or with no list (codes 10006
  // and 10007) the visibility of every grid. `payload`: three doubles for
  // 10004, one byte for 10006 and 10007.
  void HandleEvent(int32_t code, const void* payload, const std::vector<std::string>* idTexts);
  // {"placemark": {"visible": bool, "id": [texts]}}: the items with those
  // ids are shown or hidden in every following culling. False when the
  // text is not such a command.
  bool ApplyPlacemarkVisibility(const std::string& json);
  void OnUserSelection(int64_t timeMs);
  // Forgets the last pop and the items it showed.
  void ClearClickSelection();
  void ClearAnimationLists();
  // The highlight expression follows the registry's pop state: a new pop
  // replaces it (the old one applied first), a cancelled pop removes it.
  void updateAutoPopExpr();
  // What the pops change (null: nothing); it outlives the controller.
  void setPopHost(KmlPopHost* host) { m_popHost = host; }
  // The tween reset: the named template animations (all without names)
  // put the components of the id texts back to their start state; with
  // `restart` the animation player starts again; the listed components
  // reload.
  void ReplayTemplateAnimations(const std::vector<std::string>* names, const std::vector<std::string>* idTexts,
                                bool restart);
  // The item hit at (x, y) among the shown data sources (in map order);
  // fills `out` with the scene key, data source, item and its feature
  // code. False when nothing is hit.
  bool PickVisible(vitrel::Framework* framework, const std::string& sceneKey, int32_t pickId, float x, float y,
                   ClickData& out);
  // The click PickVisible gives for `item` when it is an item of a shown
  // data source; false otherwise.
  bool DescribeVisible(const std::string& sceneKey, const veld::MapDataPtr& item, ClickData& out);
  // The waiting template animations (started ones leave the list).
  std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>>& waitingAnimations() { return m_templateAnimations; }
  // The element animations bind names and tokens to objects.
  std::vector<KmlElementAnimation>& animationBindings() { return m_elementAnimations; }

  bool handlePostureData(SmartGrid& grid);
  bool handleTemplateAnimation(SmartGrid& grid);

  const std::map<std::string, vitrel::SmartPtr<SmartGrid>>& dataSources() const { return m_dataSources; }
  const std::map<std::string, vitrel::SmartPtr<SmartGrid>>& visibleSources() const { return m_visibleSources; }
  const std::vector<vitrel::SmartPtr<CZvSmartSceneConfigData>>& boundScenes() const { return m_boundScenes; }
  const std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>>& templateAnimations() const {
    return m_templateAnimations;
  }
  const std::vector<KmlElementAnimation>& elementAnimations() const { return m_elementAnimations; }
  expression::FilterRegistry& filterRegistry() { return *m_filterRegistry; }
  SceneClosedItems& closedItems() { return m_closedItems; }
  // Unshowable weather packages reported in this process (tests).
  static int32_t weatherReports();

 private:
  void cullGrid(const KmlCullView& view, SmartGrid& grid, SmartCullFrame& frame, bool& visible);
  void takeBoundScenes(SmartGrid& grid);

  KmlSceneControllerHost* m_host;
  KmlPopHost* m_popHost = nullptr;
  CZvSmartMapDataLoader* m_loader;
  SmartResourceManagerPtr m_resources;
  std::map<std::string, vitrel::SmartPtr<SmartGrid>> m_dataSources;
  std::map<std::string, vitrel::SmartPtr<SmartGrid>> m_visibleSources;
  std::unordered_map<int32_t, bool> m_forcedVisibility;
  std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>> m_templateAnimations;
  std::vector<KmlElementAnimation> m_elementAnimations;
  std::unique_ptr<expression::FilterRegistry> m_filterRegistry;
  std::vector<vitrel::SmartPtr<CZvSmartSceneConfigData>> m_boundScenes;
  // Items of grids handed over since the last filter pass.
  std::vector<veld::MapDataPtr> m_entered;
  SceneClosedItems m_closedItems;
};

}  // namespace smartmap
