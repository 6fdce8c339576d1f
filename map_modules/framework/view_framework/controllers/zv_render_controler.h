// The render controller of a per-view framework. Once per logic frame of a
// visible view it decides which scenes run (from the layer states), tracks
// the view's first screen and tells when everything the user should see has
// been drawn: then it raises the render-complete and first-frame events of
// the observer binder. It holds the view's mask state, and it is the indoor
// scenes' building collision service (zv_render_controler_indoor.cpp).
//
// The frame steps, in the map view's order: OnFrameBegin, (the state
// machine controller's Update), PreCulling (scene enables), the view's
// culling and logic work, PostRenderMap (completeness).
//
// Everything outside the state machine goes through CZvRenderLinks
// (zv_render_controler_links.h); the view framework's links reach its
// scenes, user parameters and binders.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/indoor/indoor_collision_service.h"
#include "map_modules/framework/view_framework/zv_first_screen_tracker.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

namespace maco {
class BuildingCollisionInterfaceImp;
class TileGroup;
}  // namespace maco

class CZvRenderLinks;

// Scene ids of the map configuration document.
inline constexpr int32_t kRenderSceneCommon = 0;
inline constexpr int32_t kRenderSceneStandard = 1;
inline constexpr int32_t kRenderSceneRoad = 2;
inline constexpr int32_t kRenderScenePoi = 3;
inline constexpr int32_t kRenderSceneOther5 = 5;
inline constexpr int32_t kRenderSceneOther7 = 7;
inline constexpr int32_t kRenderSceneDom = 8;
inline constexpr int32_t kRenderSceneTopog = 9;
inline constexpr int32_t kRenderSceneHd = 12;
inline constexpr int32_t kRenderSceneOther15 = 15;
inline constexpr int32_t kRenderSceneLabel = 16;
inline constexpr int32_t kRenderSceneDebug = 17;
inline constexpr int32_t kRenderSceneEarth = 19;
inline constexpr int32_t kRenderSceneOther20 = 20;
inline constexpr int32_t kRenderSceneBuilding = 21;
inline constexpr int32_t kRenderSceneCustom = 22;
inline constexpr int32_t kRenderSceneIndoorParking = 24;
inline constexpr int32_t kRenderSceneSeniorIndoor = 27;
inline constexpr int32_t kRenderSceneOther29 = 29;
inline constexpr int32_t kRenderSceneSubway = 30;
inline constexpr int32_t kRenderSceneOther31 = 31;
inline constexpr int32_t kRenderSceneIndexModel = 32;
inline constexpr int32_t kRenderSceneTree = 35;
inline constexpr int32_t kRenderSceneSketch = 36;
inline constexpr int32_t kRenderSceneLaneModel = 40;

// Scene codes the controller sends.
inline constexpr int32_t kRenderCodeEnable = 1;  // argument: bool*
inline constexpr int32_t kRenderCodeCache = 2;
inline constexpr int32_t kRenderCodeResetVisibleGrid = 10;  // SOP_OPERATE_RESET_VISIBLE_GRID
inline constexpr int32_t kRenderCodeIndoorRefresh = 25;     // argument: bool*

// Camera modes whose switch the user parameters are told of.
inline constexpr int32_t kRenderCameraModeMap = 0;
inline constexpr int32_t kRenderCameraModeGlobe = 3;

// Integer 26 from which boolean 328 turns scene 31 off.
inline constexpr int32_t kRenderScene31HighGrade = 3;

// Bits of the completion status, cleared for a layer that is not ready.
inline constexpr int64_t kRenderStatusAll = -1;
inline constexpr int32_t kRenderStatusBitPolygon = 0;
inline constexpr int32_t kRenderStatusBitRoad = 1;
inline constexpr int32_t kRenderStatusBitPoi = 2;
inline constexpr int32_t kRenderStatusBitRoadPoi = 6;
inline constexpr int32_t kRenderStatusBitIndoor = 9;
inline constexpr int32_t kRenderStatusBitEarth = 16;
inline constexpr int32_t kRenderStatusBitLandmark = 17;
inline constexpr int32_t kRenderStatusBitSubway = 18;

// The scene index each check passes with its tile records.
inline constexpr int32_t kRenderIndexRoad = 0;
inline constexpr int32_t kRenderIndexPolygon = 1;
inline constexpr int32_t kRenderIndexIndoor = 2;
inline constexpr int32_t kRenderIndexLandmark = 3;
inline constexpr int32_t kRenderIndexSubway = 4;
inline constexpr int32_t kRenderIndexEarth = 5;
inline constexpr int32_t kRenderIndexPoi = 6;

// Stage marks of the first-screen tracker that the checks take.
inline constexpr int32_t kRenderMarkIndoorBuilding = 2;
inline constexpr int32_t kRenderMarkRoad = 3;
inline constexpr int32_t kRenderMarkPolygon = 4;
inline constexpr int32_t kRenderMarkIndoor = 5;
inline constexpr int32_t kRenderMarkLandmark = 6;
inline constexpr int32_t kRenderMarkSubway = 7;
inline constexpr int32_t kRenderMarkEarth = 9;
inline constexpr int32_t kRenderMarkPoi = 10;
inline constexpr int32_t kRenderMarkLabelsProcessed = 13;
inline constexpr int32_t kRenderMarkLabels = 14;
inline constexpr int32_t kRenderMarkPoiAll = 15;

// Layer switches of the user parameters the checks read.
inline constexpr int32_t kRenderLayerPolygon = 1;
inline constexpr int32_t kRenderLayerLandmark = 19;
inline constexpr int32_t kRenderLayerIndoor = 35;

// The label component's states: collecting (no complete collection yet)
// and collected, the one in which its completion counts.
inline constexpr int32_t kRenderLabelStateCollecting = 0;
inline constexpr int32_t kRenderLabelStateReady = 4;

// What a complete view writes once: integer 69 and float 90.
inline constexpr int32_t kRenderCompleteSameStateFrames = 4;
inline constexpr float kRenderCompleteValue = 330.0f;

// Observer binder events.
inline constexpr int32_t kRenderEventRenderComplete = 8;
inline constexpr int32_t kRenderEventFirstFrame = 9;

// Render status listener: the frame-begin status.
inline constexpr int64_t kRenderStatusFrameBegin = 1;

// GL context types whose scene option is not passed on.
inline constexpr int32_t kRenderContextTypeA = 7;
inline constexpr int32_t kRenderContextTypeB = 8;
// Context type of an ES 3 device in the GLES record.
inline constexpr int32_t kRenderContextTypeEs3 = 3;

// Size of the first-frame record texts.
inline constexpr size_t kRenderRecordTextSize = 64;

// A tile of a checked tile group, recorded in the first screen.
using RenderTileRecord = FirstScreenTracker::TileState;

class CZvRenderControler : public maco::IndoorCollisionService {
 public:
  // A controller without links and state machine: frame steps do nothing.
  CZvRenderControler();
  ~CZvRenderControler() override;
  CZvRenderControler(const CZvRenderControler&) = delete;
  CZvRenderControler& operator=(const CZvRenderControler&) = delete;

  // The view's states and links (not owned; both must outlive the
  // controller, or be unbound with null first).
  void Bind(vitrel::StateMachine* states, CZvRenderLinks* links);

  // --- frame steps ---
  void OnFrameBegin();
  // The map view's first frame step, before the posture step.
  void PreUpdate() { OnFrameBegin(); }
  void PreCulling();
  void UpdateSceneState();
  void PostRenderMap();

  // True when the view counts as completely drawn; see the .cpp.
  virtual bool CheckRenderAllComplete();
  // True when no data-load task is queued and the label collector holds
  // items.
  virtual bool CheckDataLoadComplete();
  virtual int64_t GetFirstFrameTime() const { return m_firstFrameTime; }

  // Whether every tile of `group` is drawable (its resource is ready, or in
  // state kTileNoData); a missing group is not ready, an empty one is. With
  // `records`, every tile with a resource adds a record.
  static bool AreGroupTilesReady(maco::TileGroup* group, int32_t sceneIndex, std::vector<RenderTileRecord>* records);

  // Whether PostRenderMap runs the completeness check and raises its
  // events (on from construction). Its first complete render finishes the
  // view's start (boolean 41), which is when the map core starts traffic.
  void SetCompletionCheck(bool on) { m_completionCheck = on; }
  // The mask layer of the common scene.
  void SetShowMask(bool show);
  bool IsShowMask() const { return m_showMask; }
  void SetMaskColor(const float color[4]);
  const float* GetMaskColor() const { return m_maskColor; }

  uint64_t GetFrameCounter() const { return m_counter; }
  bool IsFirstFrames() const { return m_first; }
  FirstScreenTracker& GetFirstScreen() { return m_firstScreen; }

  // The view's framework, whose component table holds the building
  // plugin's collision interface (not owned; null: no service).
  void SetFramework(vitrel::Framework* framework) { m_framework = framework; }
  // The building collision service: Prepare finds the building scene's
  // collision interface for the pass (none while no building scene is
  // there); the additions and removals go to it under the mask, and do
  // nothing without it. The building filter counts uses per tile and id,
  // so it needs no tag.
  void Prepare() override;
  void AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) override;
  void RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) override;
  bool HasBuildingCollision() const { return m_buildingCollision.Get() != nullptr; }

  // The indoor scenes' frame steps (zv_render_controler_indoor.cpp). Before
  // culling, every frame: the show state (operation 1) to the car-park
  // scene (boolean parameter 183, the car park open state) and to the
  // detailed indoor scene (boolean parameter 17, the indoor switch).
  void UpdateIndoorSceneState();
  // After a rendered frame: the change flag (operation 25) false, once to
  // each indoor scene as soon as it exists.
  void PostRenderIndoor();
  // The engine id of the view's log lines.
  void SetEngineId(int32_t engineId) { m_engineId = engineId; }

 private:
  bool Bool(int32_t id) const;
  void Enable(int32_t scene, bool on);
  bool IsIndoorSceneEnabled();
  bool Scene31Enabled();
  void UpdateLightStyle();
  void SendFirstFrameEvents();
  bool LogOn() const;

  bool m_completionCheck = true;
  vitrel::StateMachine* m_states = nullptr;  // not owned
  CZvRenderLinks* m_links = nullptr;         // not owned
  FirstScreenTracker m_firstScreen;
  int64_t m_firstFrameTime = 0;
  float m_maskColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint64_t m_counter = 0;
  bool m_first = true;
  bool m_showMask = false;
  int32_t m_previousCameraMode = kRenderCameraModeMap;
  // The last enable sent to the senior indoor scene.
  bool m_seniorIndoorEnabled = false;
  std::vector<RenderTileRecord> m_records;  // reused by every first-screen check
  std::string m_noComplete;                 // reused by every check
  vitrel::Framework* m_framework = nullptr;
  vitrel::SmartPtr<maco::BuildingCollisionInterfaceImp> m_buildingCollision;
  int32_t m_engineId = 0;
  // The change flag went to the car-park and the detailed indoor scene.
  bool m_parkingFlagSent = false;
  bool m_indoorFlagSent = false;
  // The car park open state last logged (-1 none yet).
  int32_t m_parkingOpenLogged = -1;
};
