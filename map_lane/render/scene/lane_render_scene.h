// The lane render scene (class "lane"): the map-core scene that draws
// lane-level roads. It owns the scene state, the render controller and the
// performance controller; every frame it decides whether lanes show,
// answers the scene operations the view broadcasts, and keeps the cloud
// style readiness and the lane style request in step with the framework.
// Its data source, grids, tasks and builder read it through the accessors.
//
// Threads: the logic thread of the view, except the accessors marked as
// locked, which the geometry builder and the painter call on task threads.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/style/style_record.h"
#include "map_lane/render/config/lane_render_tunables.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_perf_controler.h"
#include "map_lane/render/scene/lane_render_controler.h"
#include "map_lane/render/scene/lane_render_scene_state.h"
#include "map_lane/render/scene/lane_style_entries.h"
#include "map_lane/service/lane_overlay_registry.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace maco {
class GridTable;
}

namespace lane {

class CZvLaneRenderScene : public maco::MapCoreScene {
 public:
  // Id 15 (the configuration may give a second scene id 31).
  CZvLaneRenderScene();
  // Stops observing the cloud style state.
  ~CZvLaneRenderScene() override;

  // First call: the scene state, the controller, the content-mask bit, the
  // trace id and the cloud style observer; false without a scene manager.
  // Later calls create nothing and answer true.
  bool Initialize(vitrel::Framework* framework) override;
  // The lane scene operations (lane_scene_constants.h); others are
  // ignored. Nothing is handed to the layers.
  void UpdateState(int32_t op, void* argument) override;
  // Adds the scene's owner id (when it has one) to the lane scenes the
  // lane render tasks serve.
  void OnStart() override;
  // Removes it again.
  void OnShut() override;
  // Pre-culling: the controller's show decision, an empty visible-grid
  // list for the source to fill, then the map-core step.
  void OnPrepareCulling(vitrel::VisitorParameter* param) override;
  // Hands the source the scene id (by which the source finds its scene),
  // then the map-core culling.
  void OnCulling(vitrel::VisitorParameter* param) override;
  // Post-culling: grid style updates, the style request, the show history.
  void OnStage1(vitrel::VisitorParameter* param) override;

  // Requests the lane style; the low-level scene needs none (true). The
  // view's style framework answers through its lane style consumer
  // (SetLaneStyleAnswer): true when the view's style holds lane records;
  // false before any answer, as without a style service. The request goes
  // out once per style change; until the next change it answers as the
  // last one did.
  bool requireStyle();
  // The style's answer to the lane style request: whether it holds lane
  // records. A new answer comes with each style and opens a new request.
  void SetLaneStyleAnswer(bool holdsLaneRecords);
  // The lane style requests sent since the scene started.
  uint32_t GetStyleRequestCount() const { return m_styleRequests; }
  // The observer of boolean state 215: the cloud style resources are
  // usable. A change is published as lane event 6 by the main scene.
  void updateCloudStyleResState(const bool& isStyleReady);

  CZvLaneRenderSceneState* GetSceneState() const { return m_state.Get(); }
  CZvLaneRenderControler* GetControler() const { return m_controler.get(); }
  // False without a scene state.
  bool IsStateSignSet(int32_t sign) const;
  bool IsMemoryWarning() const;
  bool IsCloudStyleReady() const { return _cloudStyleReady; }
  bool IsShowNow() const { return m_bShowNow; }
  bool IsStarted() const { return m_started; }
  int64_t GetFrameStamp() const { return m_frameStamp; }
  void SetFrameStamp(int64_t micros) { m_frameStamp = micros; }
  // Locked: a copy of the tunables, the performance switches and grade,
  // the low-walls switch.
  void CopyTunables(LaneRenderTunables* out) const;
  LanePerfSwitches GetPerfSwitches() const;
  uint8_t GetPerfGrade() const;
  bool IsLowWalls() const;
  // Locked: the lane style records the geometry builder tests styles with.
  // Set from the lane render records of each style change (the post-culling
  // step), or by the owner while the scene has no records.
  void SetStyleEntries(std::vector<LaneStyleEntry> entries);
  // Shares an entry set that nobody changes any more (null: none).
  void ShareStyleEntries(std::shared_ptr<const std::vector<LaneStyleEntry>> entries);
  void CopyStyleEntries(std::vector<LaneStyleEntry>* out) const;
  std::shared_ptr<const std::vector<LaneStyleEntry>> GetStyleEntrySet() const;
  // Locked: the style record tables of the current style, which the style
  // painter reads on each style change; setting them marks the style
  // changed. The scene starts with the built-in lane style's tables
  // (lane_builtin_styles.h), shared with every other lane scene of the
  // process.
  void SetStyleRecordTables(std::vector<LaneStyleRecordTableRef> tables);
  // Shares a table set that nobody changes any more (null: none).
  void ShareStyleRecordTables(std::shared_ptr<const LaneStyleRecordTables> tables);
  std::vector<LaneStyleRecordTableRef> GetStyleRecordTables() const;
  // The current set itself (never null).
  std::shared_ptr<const LaneStyleRecordTables> GetStyleRecordTableSet() const;
  bool IsRetain() const { return isRetain.load(); }
  // The scene's style painter (rebuilt by the post-culling step after a
  // style change, once something reads it) and the lowest marking level its
  // last rebuild gave.
  CZvLRResourcePainter* GetPainter() const { return m_painter.Get(); }
  float GetMinMarkingLevel() const { return m_minMarkingLevel; }
  bool IsStyleDirty() const { return m_styleDirty.load(); }
  // The owner id of the lane view object of the view's lane service (0:
  // none); set before the scene starts.
  uint32_t GetOwnerId() const { return m_ownerId; }
  void SetOwnerId(uint32_t ownerId) { m_ownerId = ownerId; }
  // The view's lane overlay registry, whose overlays the lane layers draw
  // (null: none); set with the owner id, on the logic thread.
  void SetLaneOverlayRegistry(std::shared_ptr<LaneOverlayRegistry> overlays) { m_overlays = std::move(overlays); }
  const std::shared_ptr<LaneOverlayRegistry>& GetLaneOverlayRegistry() const { return m_overlays; }

  // The grid cache of the source for a data type, or null.
  maco::GridTable* GridCache(uint32_t dataType) const;

 private:
  void OnCloudStyleState(bool* value);
  void ClearGpuCache();
  void ClearVisibleGrids();
  // Hands the bus lane path overlay its lane style after the rebuild for a
  // style change (`rebuilt`), or while it has none: the textures of (71014, 28) and (71017, 32) and
  // the colour of (71014, 28). A texture the style names that is not on the
  // GPU yet is watched each frame, and the style is handed again once it
  // is.
  void ApplyOverlayStyle(const std::shared_ptr<ILaneOverlay>& bus, bool rebuilt);
  // After a style rebuild: the painter's block into the first lane layer
  // (when the scene has one), and every grid of the grid caches of the lane
  // data types restyled as changed, not only the visible ones, so that a
  // grid that comes back into view draws with the new style.
  void CopyStyleBlockToLayer();
  size_t RestyleCachedGrids(vitrel::VisitorParameter* param);

  std::unique_ptr<CZvLaneRenderControler> m_controler;
  vitrel::SmartPtr<CZvLaneRenderSceneState> m_state;
  // Set by a style change on any thread, taken by the post-culling step.
  std::atomic<bool> m_styleDirty{false};
  // A style change the painter has not been rebuilt for, and whether
  // anything reads the painter yet (logic thread). Until the source shows a
  // lane grid or the bus lane path overlay is there nothing does, and the
  // painter's key and level tables are several MiB a view.
  bool m_painterDirty = false;
  bool m_painterRead = false;
  LaneRenderTunables m_tunables;
  mutable qtk::Mutex m_mutex;
  bool m_lowWalls = true;
  // Never null; read-only once set, so that scenes can share them.
  std::shared_ptr<const std::vector<LaneStyleEntry>> m_styleEntries;
  std::shared_ptr<const LaneStyleRecordTables> m_styleTables;
  vitrel::SmartPtr<CZvLRResourcePainter> m_painter;
  std::shared_ptr<LaneOverlayRegistry> m_overlays;
  // The bus overlay's style textures found since the last rebuild at the
  // level slot they were found for (kept, so that a texture still loading
  // is not looked up again), whether the last handing had each texture, and
  // whether a texture the style names was missing from it.
  vitrel::SmartPtr<vitrel::TextureResource> m_busTextures[2];
  int32_t m_busTextureSlot = -1;
  bool m_busHanded[2] = {false, false};
  bool m_busTexturePending = false;
  float m_minMarkingLevel = kLaneDefaultMinMarkingLevel;
  vitrel::SmartPtr<LRHDPerformanceControler> m_perf;
  int64_t m_frameStamp = 0;
  bool m_bShowLast = false;
  bool m_bShowNow = false;
  bool _cloudStyleReady = false;
  // The style's answer to the lane style request, whether one has come,
  // and whether the request of the current style went out.
  bool m_styleAnswer = false;
  bool m_styleAnswered = false;
  bool m_styleRequested = false;
  uint32_t m_styleRequests = 0;
  bool m_observingCloudStyle = false;
  bool m_started = false;
  uint32_t m_ownerId = 0;
  std::atomic<bool> isRetain{true};
};

// Registers the lane class names in the render engine's class registry
// (once; a name keeps its first creator): "lane" makes a lane render scene,
// "lane_source" its data source, "lane_source_attr" the lane source
// attributes.
void RegisterLaneRenderClasses();

}  // namespace lane
