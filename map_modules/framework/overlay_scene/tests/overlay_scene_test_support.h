// Fixtures of the overlay scene's tests: an overlay at chosen render layers
// that records what the scene does with it, a view the scene reads, and a
// framework whose layout tree holds the insertion
// points where the built-in map configuration document puts them.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "map_modules/framework/overlay_scene/map_overlay_scene.h"
#include "map_modules/framework/overlay_scene/overlay_render_queue_node.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/point/map_point_style_overlay.h"
#include "qtk/lock.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/layout_pass.h"
#include "style/framework/zv_style_framework.h"

namespace veld {
namespace scene_test {

// A label animation service that also keeps what the scene hands it.
class RecordingLabelAnimationService : public LabelAnimationService {
 public:
  bool add(const LabelAnimationDescription& description) override {
    {
      std::lock_guard<std::mutex> lock(m_recordMutex);
      m_added.push_back(description);
    }
    return LabelAnimationService::add(description);
  }
  void stop(int32_t itemId) override {
    record(&m_stopped, itemId);
    LabelAnimationService::stop(itemId);
  }
  void release(int32_t itemId) override {
    record(&m_released, itemId);
    LabelAnimationService::release(itemId);
  }
  std::vector<LabelAnimationDescription> added() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_added;
  }
  std::vector<int32_t> stopped() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_stopped;
  }
  std::vector<int32_t> released() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_released;
  }

 private:
  void record(std::vector<int32_t>* to, int32_t id) {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    to->push_back(id);
  }
  mutable std::mutex m_recordMutex;
  std::vector<LabelAnimationDescription> m_added;
  std::vector<int32_t> m_stopped;
  std::vector<int32_t> m_released;
};

// A main-map hook service that also keeps every record added.
class RecordingHookService : public MainMapHookService {
 public:
  void add(const MainMapHookRecord& record) override {
    {
      std::lock_guard<std::mutex> lock(m_recordMutex);
      m_records.push_back(record);
    }
    MainMapHookService::add(record);
  }
  std::vector<MainMapHookRecord> records() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_records;
  }

 private:
  mutable std::mutex m_recordMutex;
  std::vector<MainMapHookRecord> m_records;
};

// An overlay of the given type drawn at the given render layers; it answers
// the running-animation and top-priority queries from its fields and, as a
// point-style overlay would, takes parameter changes and style updates.
class TestOverlay : public MapBaseOverlay, public PointStyleOverlayOperations {
 public:
  TestOverlay(int32_t type, std::vector<int32_t> renderLayers)
      : MapBaseOverlay(type, true), layers(std::move(renderLayers)) {}

  void getRenderLayers(std::vector<int32_t>& out) const override {
    out.insert(out.end(), layers.begin(), layers.end());
  }
  bool hasRunningAnimation() const override { return running; }
  int32_t getTopItemPriority() const override { return topPriority; }
  bool wantsParameterUpdates() const override { return wantsParameters; }
  void onParameterChanged(vitrel::Framework*, int32_t value) override { parameterValues.push_back(value); }
  void UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) override {
    styleCalls.push_back({param.zoomLevel, zoomChanged, param.styleChanged});
  }
  bool wantsFrameSync() const override { return wantsSync; }
  void syncFrame(IMapView* view, uint32_t counter, const int32_t* phase) override {
    syncCalls.push_back({view, counter, phase != nullptr ? *phase : -1});
  }

  // Records the depth base of the insertion point that lays it out.
  void Layout(vitrel::LayoutParameter* /*layout*/) override {
    std::lock_guard<std::mutex> lock(recordMutex);
    layoutDepths.push_back(vitrel::LayoutParameter::GetFrameDepthBase());
  }
  void setMapView(IMapView* view) override {
    if (view == nullptr) ++detachCount;
    MapBaseOverlay::setMapView(view);
  }

  struct StyleCall {
    int32_t zoom;
    bool zoomChanged;
    bool styleChanged;
  };
  struct SyncCall {
    IMapView* view;
    uint32_t counter;
    int32_t phase;
  };

  std::vector<int32_t> layers;
  bool running = false;
  int32_t topPriority = -1;
  bool wantsParameters = false;
  std::vector<int32_t> parameterValues;
  std::vector<StyleCall> styleCalls;
  bool wantsSync = false;
  std::vector<SyncCall> syncCalls;
  std::mutex recordMutex;
  std::vector<float> layoutDepths;
  int32_t detachCount = 0;
};

inline MapOverlayWrap MakeOverlay(int32_t type, std::vector<int32_t> layers) {
  return vitrel::MakeSmart<MapOverlayProxy>(vitrel::MakeSmart<TestOverlay>(type, std::move(layers)).Detach());
}
inline TestOverlay* Impl(const MapOverlayWrap& overlay) { return static_cast<TestOverlay*>(overlay->getImpl()); }

class TestSceneView : public OverlaySceneView {
 public:
  bool IsMainMapPage() override { return mainPage; }
  bool HasFocusFeatureCodes(uint32_t key) override { return key == focusKey && !focusCodes.empty(); }
  bool IsFocusFeatureCode(uint32_t key, const std::string& code) override {
    return key == focusKey && focusCodes.count(code) != 0;
  }
  bool IsHookEnabled() override { return hookEnabled; }
  MapModeState GetMapModeState() override { return modeState; }
  float GetCameraZoom() override { return zoom; }
  bool AddStyleListener(const std::shared_ptr<IStyleListener>& listener) override {
    styleListener = listener;
    return true;
  }
  bool RemoveStyleListener(const std::shared_ptr<IStyleListener>& listener) override {
    if (styleListener == listener) styleListener.reset();
    return true;
  }
  vitrel::CreatorRegistry* GetCreatorRegistry() override { return creators; }

  bool mainPage = false;
  uint32_t focusKey = 0;
  std::set<std::string> focusCodes;
  bool hookEnabled = false;
  MapModeState modeState;
  float zoom = 14.0f;
  vitrel::CreatorRegistry* creators = nullptr;
  std::shared_ptr<IStyleListener> styleListener;
};

// The document's layout nodes around the insertion points, in its orders.
inline void BuildInsertionPoints(vitrel::LayoutTree* tree) {
  auto group = [tree](int32_t id, float order, vitrel::LayoutNode* parent) {
    vitrel::SmartPtr<vitrel::LayoutNode> node = vitrel::MakeSmart<vitrel::LayoutNode>();
    node->SetId(id);
    node->SetOrder(order);
    tree->AddNode(node.Get(), parent);
    return node;
  };
  auto point = [tree](int32_t id, float order, vitrel::LayoutNode* parent) {
    vitrel::SmartPtr<OverlayRenderQueueNode> node = vitrel::MakeSmart<OverlayRenderQueueNode>();
    node->SetId(id);
    node->SetOrder(order);
    tree->AddNode(node.Get(), parent);
  };
  vitrel::SmartPtr<vitrel::LayoutNode> map = group(kOverlayMapLayoutNode, 20, nullptr);
  vitrel::SmartPtr<vitrel::LayoutNode> labels = group(kOverlayLabelLayoutNode, 350, nullptr);
  point(kOverlayBackgroundBegin, 40, map.Get());
  point(kOverlayPolygonEnd, 166, map.Get());
  point(kOverlaySkyBegin, 202, map.Get());
  point(kOverlayBuildBegin, 310, map.Get());
  point(kOverlayBuildEnd, 339, map.Get());
  point(kOverlayLabelBegin, 391, labels.Get());
  point(kOverlayLabelEnd, 410, labels.Get());
  point(kOverlayTop, 899, nullptr);
  point(kOverlayBeforeTransparentLrhdRoad, 283, map.Get());
  tree->SortChildren(true);
}

// A framework with the document's layout nodes around the insertion points,
// an overlay scene bound to a facet-like mutex and arrays, and one frame
// step: culling, layout, the frame's reset and housekeeping.
class SceneFixture {
 public:
  SceneFixture() {
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
    BuildInsertionPoints(framework.GetLayoutTree());
    scene = vitrel::MakeSmart<CMapOverlayScene>(&view);
    scene->Initialize(&framework);
    scene->OnStart();
    scene->initOverlayScene(&mutex, &overlays, &store);
  }
  ~SceneFixture() {
    scene->OnShut();
    scene = nullptr;
    framework.Uninit();
  }

  // Creates an overlay attached to the view, kept by the store (as the
  // facet's createOverlay does) and adds it to the array.
  MapOverlayWrap add(int32_t type, std::vector<int32_t> layers) {
    MapOverlayWrap overlay = MakeOverlay(type, std::move(layers));
    overlay->setMapView(mapView.Get());
    qtk::AutoLock lock(&mutex);
    store.push_back(overlay);
    overlays.push_back(overlay);
    return overlay;
  }
  void remove(const MapOverlayWrap& overlay) {
    {
      qtk::AutoLock lock(&mutex);
      for (auto it = overlays.begin(); it != overlays.end(); ++it) {
        if (*it != overlay) continue;
        overlays.erase(it);
        break;
      }
    }
    scene->requestStorePurge();
  }
  void cull() {
    scene->OnPrepareCulling(&param);
    scene->OnCulling(&param);
  }
  void layout() { framework.GetLayoutTree()->Layout(); }
  void endFrame() {
    framework.GetLayoutTree()->EndFrame();
    scene->OnHousekeeping(&param);
  }
  void frame() {
    cull();
    layout();
    endFrame();
  }
  size_t queued(int32_t queue) const { return scene->getQueue(queue)->getQueuedCount(); }
  bool queuedAt(int32_t queue, const MapOverlayWrap& overlay) const {
    OverlayRenderQueueNode* node = scene->getQueue(queue);
    for (size_t i = 0; i < node->getQueuedCount(); ++i)
      if (node->getQueuedAt(i) == overlay) return true;
    return false;
  }

  vitrel::Framework framework;
  vitrel::VisitorParameter param;
  TestSceneView view;
  // The map view the overlays are attached to (no facets).
  vitrel::SmartPtr<CMapView> mapView = vitrel::MakeSmart<CMapView>(1);
  qtk::Mutex mutex;
  MapOverlayWrapArray overlays;
  MapOverlayWrapArray store;
  vitrel::SmartPtr<CMapOverlayScene> scene;
};

}  // namespace scene_test
}  // namespace veld
