// The overlay scene of a map view (scene type "overlay", scene id 23): where
// the engine overlays reach the frame. The view's overlays facet hands it
// its recursive mutex and its two arrays (initOverlayScene). In every
// culling pass the scene forwards the overlays' animation requests, reports
// the main-map hook, and queues every overlay at the insertion points its
// render layers name (OverlayRenderQueueNode); the
// nodes lay their queues out in the layout pass. After the frame the scene
// drops the stored overlays that nobody but the store still holds, once a
// purge was requested. Point-style overlays are re-styled when the integer
// zoom level or the style changes and told of changes of integer engine
// state 30.
//
// Threads: culling, layout, purge and style updates on the logic thread;
// the facet calls requestStorePurge, resetQueues (both flags the next frame
// honours), needsContinuousRender and getTopPriorityOverlay from its
// callers' threads. The overlay array's one writer is the facet's command
// queue, applied on the logic thread before culling: the frame's passes
// read it without the facet's mutex and take only each overlay's own item
// lock scope, once per overlay and pass. The store, which host threads add
// to, is purged under the facet's mutex in a frame that asked for a purge.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/scene_state_base.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_modules/framework/overlay_scene/overlay_render_queue_node.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "overlay/core/i_map_overlay_scene_interface.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/point/map_point_style_overlay.h"
#include "render/base/observer_list.h"

class IStyleListener;
namespace veld {
class StyleListenerProxy;
}  // namespace veld

namespace vitrel {
class CreatorRegistry;
}  // namespace vitrel

namespace veld {

// The scene id of the overlay scene in the map configuration document.
inline constexpr int32_t kOverlaySceneId = 23;
// The scene operation that carries the show state (a byte).
inline constexpr int32_t kSceneOpShowState = 1;
// The page id of the main map.
inline constexpr char kMainMapPageId[] = "ORVO_JWNAVIVMAP_PAGEID_MAIN_MAP";
// Overlay types the scene treats on their own (the two style overlays,
// point and polyline, take the style and parameter updates).
inline constexpr int32_t kOverlayTypeOwnPosition = 14;
inline constexpr int32_t kOverlayTypeHookA = 15;
inline constexpr int32_t kOverlayTypeHookB = 18;
inline constexpr int32_t kOverlayTypePointStyle = 24;
inline constexpr int32_t kOverlayTypePolylineStyle = 25;
// Item types the main-map hook reports.
inline constexpr uint64_t kItemTypeAnimationLabel = 0x8000000ull;
// The display state of a point-style item that the hook reports.
inline constexpr int32_t kPointStyleHookDisplayState = 5;

// The scene's side of the interface object that forwards to it: a scene
// that goes first detaches itself, so that the interface never reaches a
// freed scene.
class OverlaySceneLink {
 public:
  virtual void detachScene() = 0;

 protected:
  virtual ~OverlaySceneLink() = default;
};

// What the scene reads of its view.
class OverlaySceneView {
 public:
  virtual ~OverlaySceneView() = default;
  // The view shows the main-map page (page id kMainMapPageId).
  virtual bool IsMainMapPage() = 0;
  // The focus feature-code set of the key (map mode & 0xFF) << 16 | (map
  // state & 0xFF): whether the view has a non-empty one, and whether `code`
  // is in it.
  virtual bool HasFocusFeatureCodes(uint32_t key) = 0;
  virtual bool IsFocusFeatureCode(uint32_t key, const std::string& code) = 0;
  // The view's hook test.
  virtual bool IsHookEnabled() = 0;
  virtual MapModeState GetMapModeState() = 0;
  // The camera's zoom level.
  virtual float GetCameraZoom() = 0;
  // Adds or removes a listener of the view's style framework; false when
  // the view has none (any more).
  virtual bool AddStyleListener(const std::shared_ptr<IStyleListener>& listener) = 0;
  virtual bool RemoveStyleListener(const std::shared_ptr<IStyleListener>& listener) = 0;
  // The view's creator registry (null: none).
  virtual vitrel::CreatorRegistry* GetCreatorRegistry() = 0;
};

class CMapOverlayScene : public maco::MapCoreScene {
 public:
  // Insertion points the scene queues at, by queue index.
  enum QueueIndex : int32_t {
    kQueueBackgroundBegin = 0,
    kQueuePolygonEnd,
    kQueueSkyBegin,
    kQueueBuildBegin,
    kQueueBuildEnd,
    kQueueLabelBegin,
    kQueueLabelEnd,
    kQueueTop,
    kQueueBeforeTransparentRoad,
    kQueueFilled,  // the last two stay empty
    kQueueCount = 11,
  };

  // `view` (not owned; may be null) outlives the scene.
  explicit CMapOverlayScene(OverlaySceneView* view);
  ~CMapOverlayScene() override;

  // The owner framework, once (SetOwner): the trace name, the style
  // listener (removed again by OnShut).
  bool Initialize(vitrel::Framework* framework) override;
  // 1: show state (the byte at `argument`); 15: style changed now.
  void UpdateState(int32_t op, void* argument) override;
  // Finds the insertion points of the framework's layout tree (bindQueues).
  void OnStart() override;
  // The style update (updateStyleOverlays) before the culling pass.
  void OnPrepareCulling(vitrel::VisitorParameter* param) override;
  void OnCulling(vitrel::VisitorParameter* param) override;
  // After the frame's reset: purgeStoredOverlays.
  void OnHousekeeping(vitrel::VisitorParameter* param) override;
  void OnShut() override;

  // --- what the facet calls (through the interface)
  void initOverlayScene(qtk::Mutex* mutex, MapOverlayWrapArray* overlays, MapOverlayWrapArray* storeOverlays);
  void requestStorePurge();
  void resetQueues();
  bool needsContinuousRender() const;
  // What the last culling pass published (false before one since binding).
  bool getFpsRequest(int32_t& rate, int32_t& reason) const;
  const OverlayTopPriority* getTopPriorityOverlay() const { return &m_top; }

  // --- the steps
  void purgeStoredOverlays();
  void forwardOverlayAnimations();
  void reportMainMapHook();
  void updateStyleOverlays(vitrel::VisitorParameter* param);
  void onOverlayParameterChanged(int32_t value);
  // The description of one request, or false when its kind adds nothing.
  static bool buildOverlayAnimation(const OverlayAttributeAnimationParam& param,
                                    const std::vector<LabelAnimationTarget>& targets,
                                    LabelAnimationDescription* description);
  // The description of `request` for `item`: its targets and properties are
  // the item's animatable properties; false when the request's kind adds
  // nothing.
  static bool buildItemAnimation(MapBaseOverlayItem* item, const OverlayAttributeAnimationRecord& request,
                                 LabelAnimationDescription* description);

  maco::SceneStateBase* getState() const { return m_state.Get(); }
  OverlayRenderQueueNode* getQueue(int32_t index) const;
  bool isEnabled() const { return m_enabled.load(); }
  size_t getParameterListenerCount() const { return m_parameterListeners.size(); }
  uint32_t getFrameSyncCounter() const { return m_frameSyncCounter; }
  void setLockEnabled(bool enabled) { m_lockEnabled = enabled; }

  // The scene's interface (the component that forwards to it), told when
  // the scene goes first so that it never reaches a freed scene.
  void setSceneInterface(OverlaySceneLink* face) { m_interface = face; }

 private:
  OverlaySceneLink* m_interface = nullptr;
  class SceneLock;
  class StyleListener;

  MapOverlayWrapArray* overlays() const { return m_overlays.load(std::memory_order_acquire); }
  MapOverlayWrapArray* storeOverlays() const { return m_store.load(std::memory_order_acquire); }
  // Looks the insertion points up in the framework's layout tree; done once
  // the tree holds their parent nodes.
  void bindQueues();
  void queueOverlay(const MapOverlayWrap& overlay);
  // Hands the collected style overlays their frame sync.
  void syncStyleFrames();
  void queueOverlayOnTop(const MapOverlayWrap& overlay);
  bool filterActive(uint32_t* key);
  void addParameterObserver();
  void removeParameterObserver();
  void onParameterState(int32_t* value);

  OverlaySceneView* const m_view;
  vitrel::SmartPtr<maco::SceneStateBase> m_state;
  vitrel::SmartPtr<OverlayRenderQueueNode> m_queues[kQueueCount];
  bool m_queuesBound = false;
  // Bound by initOverlayScene from the view's side while the logic thread
  // may cull: read once per step.
  std::atomic<MapOverlayWrapArray*> m_overlays{nullptr};
  std::atomic<MapOverlayWrapArray*> m_store{nullptr};
  std::vector<MapOverlayWrap> m_parameterListeners;
  // The style overlays that asked for the frame sync in this culling pass
  // and in the one before (identities only: a newcomer gets phase 1); the
  // pass counter they are handed.
  std::vector<MapOverlayWrap> m_frameSyncOverlays;
  std::vector<const void*> m_frameSyncBefore;
  uint32_t m_frameSyncCounter = 0;
  // Set by the style listener, which the style framework may keep beyond
  // the scene's life: it shares the flag, never the scene.
  std::shared_ptr<std::atomic<uint8_t>> m_styleNotified{std::make_shared<std::atomic<uint8_t>>(0)};
  std::shared_ptr<StyleListener> m_styleListener;
  // What the style framework's list holds: a proxy to m_styleListener that
  // the scene detaches before it goes.
  std::shared_ptr<StyleListenerProxy> m_styleProxy;
  bool m_styleListening = false;
  int32_t m_lastZoom = 0;
  std::atomic<qtk::Mutex*> m_mutex{nullptr};
  bool m_lockEnabled = true;
  std::atomic<uint8_t> m_continuousRender{0};
  // The frame-rate request of the last culling pass in one word (the rate
  // in the low half, the reason above it, kFpsRequestPublished set); 0
  // before a pass.
  std::atomic<uint64_t> m_fpsRequest{0};
  OverlayTopPriority m_top;
  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_purgeRequested{false};
  std::atomic<bool> m_resetRequested{false};
  bool m_owned = false;
  bool m_observing = false;
  // Scratch of the culling pass, kept across frames.
  std::vector<int32_t> m_layers;
};

}  // namespace veld
