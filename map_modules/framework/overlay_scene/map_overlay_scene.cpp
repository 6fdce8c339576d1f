/*
 * Runs a map view's overlays through each frame: it restyles them before culling, hands their
 * animation requests to the label animation service, reports hook records, and queues them at
 * insertion nodes of the layout tree. OnStart or the first culling pass finds those nodes, and
 * initOverlayScene binds the overlay arrays and the mutex, without which a culling pass does
 * nothing. One culling pass rebuilds the listener lists, the top priority, the continuous-render
 * flag and the packed frame-rate word that other threads read. Requests from other threads arrive
 * as atomic flags, which culling and housekeeping consume. OnShut lets go of the nodes and empties
 * both arrays.
 */
#include "map_modules/framework/overlay_scene/map_overlay_scene.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "labels/scene/style_listener_proxy.h"
#include "map_base/core/util/duration_monitor.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_base_style_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "qtk/clock.h"
#include "qtk/lock.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_pass.h"
#include "render/system/render_system.h"
#include "style/framework/zv_style_framework.h"

namespace veld {

namespace {

constexpr const char* kSceneTag = "maps";
constexpr const char* kFilterTag = "overlay.base";
// The trace id and name of the scene's GPU memory.
constexpr uint16_t kOverlayTraceId = 22;
constexpr const char* kOverlayTraceName = "map.overlay";

// The insertion point of each queue index, and where the document puts it
// (0: at the top level).
struct QueueRow {
  int32_t id;
  int32_t parent;
};
// The row order must follow QueueIndex, because bindQueues uses one index for both this table and
// m_queues: row 7 is kQueueTop and row 8 is kQueueBeforeTransparentRoad. A new queue needs its
// enum value and its row at the same position.
constexpr QueueRow kQueueRows[CMapOverlayScene::kQueueFilled] = {
    {kOverlayBackgroundBegin, kOverlayMapLayoutNode}, {kOverlayPolygonEnd, kOverlayMapLayoutNode},
    {kOverlaySkyBegin, kOverlayMapLayoutNode},        {kOverlayBuildBegin, kOverlayMapLayoutNode},
    {kOverlayBuildEnd, kOverlayMapLayoutNode},        {kOverlayLabelBegin, kOverlayLabelLayoutNode},
    {kOverlayLabelEnd, kOverlayLabelLayoutNode},      {kOverlayTop, 0},
    {kOverlayBeforeTransparentLrhdRoad, 0},
};

// The queue of a render layer value; -1 for a value without one.
int32_t QueueOfLayer(int32_t layer) {
  // Several layers can share a queue: 120, 140 and 1000 all end at the label-end node. The -1 of
  // any other value makes queueOverlay skip that layer, not the whole overlay.
  switch (layer) {
    case 0:
      return CMapOverlayScene::kQueueBackgroundBegin;
    case 20:
      return CMapOverlayScene::kQueuePolygonEnd;
    case 50:
      return CMapOverlayScene::kQueueSkyBegin;
    case 55:
      return CMapOverlayScene::kQueueBeforeTransparentRoad;
    case 60:
      return CMapOverlayScene::kQueueBuildBegin;
    case 90:
      return CMapOverlayScene::kQueueBuildEnd;
    case 80:
    case 100:
      return CMapOverlayScene::kQueueLabelBegin;
    case 120:
    case 140:
    case 1000:
      return CMapOverlayScene::kQueueLabelEnd;
    case 65535:
      return CMapOverlayScene::kQueueTop;
    default:
      return -1;
  }
}

// The layers that go to the top insertion point while boolean state 246 is
// on; every other layer (0 and 50 included) is not drawn then.
bool GoesOnTop(int32_t layer) {
  // Layer 40 is accepted here although QueueOfLayer has no queue for it, so the two lists have to
  // be kept up separately.
  switch (layer) {
    case 20:
    case 40:
    case 55:
    case 60:
    case 80:
    case 90:
    case 100:
    case 120:
    case 140:
    case 1000:
    case 65535:
      return true;
    default:
      return false;
  }
}

// Passes a null framework on as a null state machine, so callers test one pointer.
vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

}  // namespace

// The facet's mutex for a step outside the frame's own passes (a purge of
// the store, the shutdown), while it is set and locking is on, timed by a
// duration monitor. The culling and layout passes never take it.
class CMapOverlayScene::SceneLock {
 public:
  // The mutex pointer is read once and kept, so the destructor unlocks the mutex that was locked
  // here even if initOverlayScene binds another one meanwhile.
  SceneLock(const CMapOverlayScene* scene, int32_t line)
      : m_mutex(scene->m_lockEnabled ? scene->m_mutex.load(std::memory_order_acquire) : nullptr) {
    // Started before Lock, so the measured time includes the wait for the mutex. As a member it
    // ends after the destructor's body, that is, after the unlock.
    m_monitor.emplace(__FILE__, line, nullptr);
    if (m_mutex != nullptr) m_mutex->Lock();
  }
  ~SceneLock() {
    if (m_mutex != nullptr) m_mutex->Unlock();
  }
  SceneLock(const SceneLock&) = delete;
  SceneLock& operator=(const SceneLock&) = delete;

 private:
  qtk::Mutex* m_mutex;
  std::optional<DurationMonitor> m_monitor;
};

// Needs a member function's `this` and holds until the enclosing block ends. The fixed variable
// name allows one use per block, and __LINE__ gives the line of the use.
#define SCENE_LOCKED() SceneLock sceneLock_(this, __LINE__)

namespace {
// The sole-writer scope of an overlay for the frame's passes over it (the
// culling, the animation requests, the style kinds' updates and frame
// sync): they read only what this thread writes (the host's changes are
// commands of the view), so the item locks take nothing and the overlay's
// rare writes lock for the host's locked readers.
using OverlayPass = MapBaseOverlayItem::SoleWriterScope;
}  // namespace

// Notes that the view's style framework showed a new style.
class CMapOverlayScene::StyleListener : public IStyleListener {
 public:
  explicit StyleListener(std::shared_ptr<std::atomic<uint8_t>> notified) : m_notified(std::move(notified)) {}
  // Touches nothing but the shared flag; the restyling waits for the next updateStyleOverlays.
  void OnStaticStyleChanged(maco::StyleManager* /*manager*/) override { m_notified->store(1); }
  void OnStyleStateText(const std::string* /*text*/) override {}
  bool IsStyleListenerReady() override { return false; }

 private:
  std::shared_ptr<std::atomic<uint8_t>> m_notified;
};

CMapOverlayScene::CMapOverlayScene(OverlaySceneView* view)
    : m_view(view), m_state(vitrel::MakeSmart<maco::SceneStateBase>()) {
  m_layers.reserve(4);
  VELD_LOGI(kSceneTag, "[this=%p]construct", static_cast<void*>(this));
}

// The interface is detached first, so that no call comes through it while the members are taken
// down. The proxy is detached before m_styleListener is released because it was built from that
// listener's raw pointer.
CMapOverlayScene::~CMapOverlayScene() {
  VELD_LOGI(kSceneTag, "[this=%p]destruct", static_cast<void*>(this));
  if (m_interface != nullptr) m_interface->detachScene();
  // The view may be gone by now: the style listener was removed by OnShut
  // and shares nothing with the scene.
  removeParameterObserver();
  if (m_styleProxy) m_styleProxy->Detach();
  m_styleListener.reset();
  m_parameterListeners.clear();
}

bool CMapOverlayScene::Initialize(vitrel::Framework* framework) {
  // A second call changes nothing, so the style listener is added once. m_owned also gates
  // resetQueues and the purge, which do nothing before this has run.
  if (m_owned) return true;
  maco::MapCoreScene::Initialize(framework);
  if (framework != nullptr && framework->GetRenderSystem() != nullptr)
    framework->GetRenderSystem()->SetGraphTraceInfo(kOverlayTraceId, kOverlayTraceName);
  m_styleListener = std::make_shared<StyleListener>(m_styleNotified);
  m_styleProxy = std::make_shared<StyleListenerProxy>(m_styleListener.get());
  // A failed add is not an error: m_styleListening stays false and initOverlayScene tries again
  // when the view binds its arrays.
  m_styleListening = m_view != nullptr && m_view->AddStyleListener(m_styleProxy);
  m_owned = true;
  return true;
}

// A show state without an argument is ignored. A style change is just marked here, and the next
// updateStyleOverlays acts on the mark and clears it.
void CMapOverlayScene::UpdateState(int32_t op, void* argument) {
  if (op == kSceneOpShowState && argument != nullptr) {
    m_state->SetEnabled(*static_cast<const uint8_t*>(argument) != 0);
  } else if (op == maco::kSceneOpStyleChanged) {
    m_state->MarkStyleChanged(qtk::WallClockMillis());
  }
}

void CMapOverlayScene::OnStart() { bindQueues(); }

void CMapOverlayScene::bindQueues() {
  vitrel::LayoutTree* tree = GetFramework() != nullptr ? GetFramework()->GetLayoutTree() : nullptr;
  if (tree == nullptr) return;
  const bool hasMapNode = static_cast<bool>(tree->FindNode(kOverlayMapLayoutNode));
  const bool hasLabelNode = static_cast<bool>(tree->FindNode(kOverlayLabelLayoutNode));
  // A scene may start before the configuration document has built the
  // layout tree (the map's view adds its scenes first): the culling pass
  // looks again until the tree holds the nodes the insertion points hang on.
  m_queuesBound = hasMapNode || hasLabelNode;
  for (int32_t i = 0; i < kQueueFilled; ++i) {
    const QueueRow& row = kQueueRows[i];
    // A row whose parent node is not in the tree keeps its present queue pointer. Rows with parent
    // 0 are looked up whenever there is a tree.
    if (row.parent == kOverlayMapLayoutNode && !hasMapNode) continue;
    if (row.parent == kOverlayLabelLayoutNode && !hasLabelNode) continue;
    vitrel::SmartPtr<vitrel::LayoutNode> node = tree->FindNode(row.id);
    // A missing node or one of another class gives a null queue, which each user of m_queues tests
    // for.
    m_queues[i] = vitrel::SmartPtr<OverlayRenderQueueNode>(dynamic_cast<OverlayRenderQueueNode*>(node.Get()));
  }
}

// Null for an index out of range and for a queue that is not bound. Indexes 9 and 10 are in range,
// but bindQueues stops at kQueueFilled, so they give null too.
OverlayRenderQueueNode* CMapOverlayScene::getQueue(int32_t index) const {
  return index >= 0 && index < kQueueCount ? m_queues[index].Get() : nullptr;
}

void CMapOverlayScene::initOverlayScene(qtk::Mutex* mutex, MapOverlayWrapArray* overlays,
                                        MapOverlayWrapArray* storeOverlays) {
  VELD_LOGI(kSceneTag, "[this=%p]mutex = %p, overlays = %p, storeOverlays = %p", static_cast<void*>(this),
            static_cast<void*>(mutex), static_cast<void*>(overlays), static_cast<void*>(storeOverlays));
  // One non-null pointer of the two is enough to count as binding; both null means unbinding.
  // OnCulling still wants the mutex and the array, so a half binding queues nothing.
  if (mutex != nullptr || overlays != nullptr) {
    m_enabled.store(true);
    addParameterObserver();
    // Second chance for a listener that Initialize could not add; m_styleListening keeps it from
    // being added twice.
    if (!m_styleListening && m_styleProxy != nullptr && m_view != nullptr) {
      m_styleListening = m_view->AddStyleListener(m_styleProxy);
    }
  } else {
    m_enabled.store(false);
    removeParameterObserver();
    m_parameterListeners.clear();
    // Unbinding comes from the view going: its style framework (and the
    // view adapter the listener was added through) go before the render
    // framework shuts the scene, so the listener is removed now.
    if (m_styleListening && m_view != nullptr) m_view->RemoveStyleListener(m_styleProxy);
    m_styleListening = false;
  }
  // The release stores pair with the acquire loads in overlays(), storeOverlays() and SceneLock,
  // so a thread that sees a new pointer also sees what was written before it was bound.
  m_mutex.store(mutex, std::memory_order_release);
  m_overlays.store(overlays, std::memory_order_release);
  m_store.store(storeOverlays, std::memory_order_release);
  // Asked of the new binding's arrays from its first pass on.
  m_fpsRequest.store(0, std::memory_order_release);
}

void CMapOverlayScene::addParameterObserver() {
  vitrel::StateMachine* states = StatesOf(GetFramework());
  // m_observing makes repeated binding harmless: the observer is registered once however often
  // initOverlayScene runs.
  if (states == nullptr || m_observing) return;
  m_observing = states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateOverlayParameter,
                                    vitrel::StateObserver::Bind(this, &CMapOverlayScene::onParameterState), this);
}

void CMapOverlayScene::removeParameterObserver() {
  vitrel::StateMachine* states = StatesOf(GetFramework());
  if (states == nullptr || !m_observing) return;
  // The table, state id, bound method and owner repeat those of addParameterObserver, since no
  // handle of the registration is kept. Change both calls together.
  states->RemoveObserver(vitrel::kStateTableInt, vitrel::kIntStateOverlayParameter,
                         vitrel::StateObserver::Bind(this, &CMapOverlayScene::onParameterState), this);
  m_observing = false;
}

void CMapOverlayScene::onParameterState(int32_t* value) {
  if (value != nullptr) onOverlayParameterChanged(*value);
}

// Leaves just a flag, so the caller neither waits for the mutex nor touches the store;
// purgeStoredOverlays does the work on the logic thread.
void CMapOverlayScene::requestStorePurge() { m_purgeRequested.store(true, std::memory_order_release); }

void CMapOverlayScene::resetQueues() {
  // A request made before Initialize or while unbound is dropped, not kept for later.
  if (!m_owned || !m_enabled.load()) return;
  m_resetRequested.store(true, std::memory_order_release);
}

namespace {

constexpr uint64_t kFpsRequestPublished = 1ull << 63;

// Bit 63 marks the word as published, bits 32 to 62 hold the reason and the low half holds the
// rate. Rate 30 with reason 2 gives 0x800000020000001E. The inner cast to uint32_t keeps a
// negative rate from spreading ones over the reason, while a negative reason loses its sign bit.
uint64_t PackFpsRequest(int32_t rate, int32_t reason) {
  return kFpsRequestPublished | (static_cast<uint64_t>(static_cast<uint32_t>(reason) & 0x7FFFFFFFu) << 32) |
         static_cast<uint32_t>(rate);
}

}  // namespace

// One atomic load gives a rate and a reason of the same pass, which two separate fields could not
// promise. On false both outputs are left untouched.
bool CMapOverlayScene::getFpsRequest(int32_t& rate, int32_t& reason) const {
  const uint64_t word = m_fpsRequest.load(std::memory_order_acquire);
  if ((word & kFpsRequestPublished) == 0) return false;
  rate = static_cast<int32_t>(static_cast<uint32_t>(word));
  reason = static_cast<int32_t>((word >> 32) & 0x7FFFFFFFu);
  return true;
}

bool CMapOverlayScene::needsContinuousRender() const {
  // This test is needed although culling sets the flag: a pass over a hidden scene returns before
  // it updates m_continuousRender, which may still hold 1 from the last visible frame.
  if (!m_state->IsEnabled()) return false;
  return m_continuousRender.load(std::memory_order_acquire) != 0;
}

// ---------------------------------------------------------------------------
// Culling

bool CMapOverlayScene::filterActive(uint32_t* key) {
  if (m_view == nullptr || !m_view->IsMainMapPage()) return false;
  const MapModeState state = m_view->GetMapModeState();
  *key = (static_cast<uint32_t>(state.mapMode) & 0xFFu) << 16 | (static_cast<uint32_t>(state.mapState) & 0xFFu);
  return m_view->HasFocusFeatureCodes(*key);
}

// The restyling comes before OnCulling, so the layers and priorities read there are those of the
// current style.
void CMapOverlayScene::OnPrepareCulling(vitrel::VisitorParameter* param) {
  maco::MapCoreScene::OnPrepareCulling(param);
  updateStyleOverlays(param);
}

void CMapOverlayScene::OnCulling(vitrel::VisitorParameter* /*param*/) {
  MapOverlayWrapArray* live = overlays();
  if (live == nullptr || m_mutex.load() == nullptr || !m_enabled.load()) {
    // 0 lacks the published bit, so getFpsRequest returns false: there is no answer while the
    // scene is unbound.
    m_fpsRequest.store(0, std::memory_order_release);
    return;
  }
  // A hidden scene draws nothing, so nothing asks for frames.
  if (!m_state->IsEnabled()) {
    // Unlike the 0 above, this is a published answer, saying that no overlay asks for a rate.
    m_fpsRequest.store(PackFpsRequest(kOverlayNoFpsRequest, 0), std::memory_order_release);
    return;
  }
  // Runs before the service is asked isPlaying below, and before the feature-code filter, so the
  // requests of filtered overlays are forwarded too.
  forwardOverlayAnimations();
  vitrel::StateMachine* states = StatesOf(GetFramework());
  const bool onTop = states != nullptr && states->GetBool(vitrel::kBoolStateShowMask);
  reportMainMapHook();

  if (!m_queuesBound) bindQueues();
  // The exchange takes the flag and clears it in one step, so a request made just afterwards stays
  // for the next frame. The reset stands before the loop so that it cannot touch what this pass
  // queues.
  if (m_resetRequested.exchange(false, std::memory_order_acq_rel)) {
    for (auto& queue : m_queues)
      if (queue) queue->reset();
  }
  // The label animations of the overlays' items play while frames come.
  vitrel::SmartPtr<LabelAnimationService> labelAnimations = FindLabelAnimationService(GetFramework());
  m_continuousRender.store(labelAnimations && labelAnimations->isPlaying() ? 1 : 0, std::memory_order_release);
  m_top = OverlayTopPriority();
  // Rebuilt in each pass, so these lists hold overlays of the latest pass only; between passes
  // onOverlayParameterChanged walks the first one.
  m_parameterListeners.clear();
  m_frameSyncOverlays.clear();
  uint32_t key = 0;
  const bool filter = filterActive(&key);
  int32_t fpsRate = kOverlayNoFpsRequest;
  int32_t fpsReason = 0;
  // The array's one writer is the facet's command queue, which runs on this
  // thread between frames: it is read without the facet's lock.
  for (const MapOverlayWrap& overlay : *live) {
    if (!overlay) continue;
    MapBaseOverlay* impl = overlay->getImpl();
    // Opened before the first read and kept to the end of the iteration, so one scope covers the
    // type, the attributes, the animation test and the queueing.
    OverlayPass overlayPass(impl);
    const int32_t type = impl->getType();
    // The own-position overlay is exempt and stays on the map whatever codes are in focus.
    if (filter && type != kOverlayTypeOwnPosition) {
      const std::string code = impl->Attributes().getFeatureCode();
      if (!m_view->IsFocusFeatureCode(key, code)) {
        VELD_LOGI(kFilterTag,
                  "[this=%p]Featurecode Filter Overlay is %p, geometryType is %d, subType is %d, guid is %ld, "
                  "featureCode is %s",
                  static_cast<void*>(this), static_cast<void*>(impl), type, impl->Attributes().getSubType(),
                  static_cast<long>(impl->Attributes().getGuid()), code.c_str());
        // A filtered overlay is left out of everything below: the listener lists, the
        // continuous-render test, the frame-rate request, the top priority and the queues.
        continue;
      }
    }
    if (type == kOverlayTypePointStyle || type == kOverlayTypePolylineStyle) {
      PointStyleOverlayOperations* style = PointStyleOperationsOf(impl);
      if (style != nullptr && style->wantsParameterUpdates()) m_parameterListeners.push_back(overlay);
      if (style != nullptr && style->wantsFrameSync()) m_frameSyncOverlays.push_back(overlay);
    }
    if (impl->hasRunningAnimation()) m_continuousRender.store(1, std::memory_order_release);
    // Read here, in the pass over the overlay, for the frame-rate
    // controller: it then reads one word.
    RaiseOverlayFpsRequest(overlay, fpsRate, fpsReason);
    const int32_t top = impl->getTopItemPriority();
    // -1 is skipped as no priority. The strict comparison keeps the first of equals: with two
    // overlays at priority 5, the type stays that of the earlier one in the array.
    if (top != -1 && top > m_top.priority) {
      m_top.priority = top;
      m_top.type = type;
    }
    if (onTop) {
      queueOverlayOnTop(overlay);
    } else {
      queueOverlay(overlay);
    }
  }
  // Published once after the loop, so readers see the result of a whole pass and not a value that
  // is still being raised.
  m_fpsRequest.store(PackFpsRequest(fpsRate, fpsReason), std::memory_order_release);
  syncStyleFrames();
}

void CMapOverlayScene::syncStyleFrames() {
  if (m_frameSyncOverlays.empty()) {
    // An empty pass forgets the earlier overlays, so one that returns later starts with the first
    // phase again. The counter does not advance in such a pass.
    m_frameSyncBefore.clear();
    return;
  }
  ++m_frameSyncCounter;
  for (const MapOverlayWrap& overlay : m_frameSyncOverlays) {
    MapBaseOverlay* impl = overlay->getImpl();
    OverlayPass overlayPass(impl);
    // Compares addresses with the previous pass. If A syncs alone, then A with B, then B alone,
    // then both, A gets first, steady, nothing, first, and B gets nothing, first, steady, steady.
    const bool synced = std::find(m_frameSyncBefore.begin(), m_frameSyncBefore.end(), impl) != m_frameSyncBefore.end();
    const int32_t phase = synced ? kStyleFrameSyncPhaseSteady : kStyleFrameSyncPhaseFirst;
    if (PointStyleOverlayOperations* ops = PointStyleOperationsOf(impl))
      ops->syncFrame(impl->getMapView(), m_frameSyncCounter, &phase);
  }
  m_frameSyncBefore.clear();
  // Replaced after the loop, because the loop still compares with the previous pass. The stored
  // pointers are for comparison only and must not be dereferenced, as nothing here keeps their
  // overlays alive.
  for (const MapOverlayWrap& overlay : m_frameSyncOverlays) m_frameSyncBefore.push_back(overlay->getImpl());
}

// An overlay can go to several nodes: layers 20 and 60 put it at the polygon-end and the
// build-begin queue. Layers without a queue, or with one not bound yet, are passed over.
void CMapOverlayScene::queueOverlay(const MapOverlayWrap& overlay) {
  m_layers.clear();
  overlay->getImpl()->getRenderLayers(m_layers);
  for (int32_t layer : m_layers) {
    const int32_t index = QueueOfLayer(layer);
    if (index < 0 || !m_queues[index]) continue;
    m_queues[index]->queueOverlay(overlay);
  }
}

// Decides by the overlay's single priority layer, not by its render layers, so it is queued once
// at most. An overlay at layer 50, for example, is left out of this pass.
void CMapOverlayScene::queueOverlayOnTop(const MapOverlayWrap& overlay) {
  int32_t layer = kOverlayDefaultLayerPriority, sub = 0;
  overlay->getOverlayPriority(layer, sub);
  if (GoesOnTop(layer) && m_queues[kQueueTop]) m_queues[kQueueTop]->queueOverlay(overlay);
}

// ---------------------------------------------------------------------------
// After the frame

void CMapOverlayScene::OnHousekeeping(vitrel::VisitorParameter* param) {
  maco::MapCoreScene::OnHousekeeping(param);
  purgeStoredOverlays();
}

void CMapOverlayScene::purgeStoredOverlays() {
  if (!m_owned || !m_enabled.load()) return;
  // A frame with no purge asked takes no lock; host threads add to the
  // store (createOverlay), so a purge takes the facet's mutex.
  if (!m_purgeRequested.load(std::memory_order_acquire)) return;
  SCENE_LOCKED();
  MapOverlayWrapArray* store = storeOverlays();
  if (store == nullptr) return;
  // Cleared only once a store is there, so a request made without one stays pending. Clearing
  // before the scan keeps a request that arrives during it for the next frame.
  m_purgeRequested.store(false, std::memory_order_release);
  for (auto it = store->begin(); it != store->end();) {
    // Only the store still holds it.
    if (*it && (*it)->GetRefCount() == vitrel::kRefCountBias) {
      (*it)->setMapView(nullptr);
      it = store->erase(it);
    } else {
      // Null entries and overlays still held elsewhere stay in the store until a later request
      // finds them free.
      ++it;
    }
  }
}

void CMapOverlayScene::OnShut() {
  MapOverlayWrapArray* live = overlays();
  MapOverlayWrapArray* store = storeOverlays();
  VELD_LOGI(kSceneTag, "[this=%p]begin %p-%d, %p-%d", static_cast<void*>(this), static_cast<void*>(live),
            live != nullptr ? static_cast<int>(live->size()) : 0, static_cast<void*>(store),
            store != nullptr ? static_cast<int>(store->size()) : 0);
  // The nodes are emptied and released before the arrays are cleared, so the queues let go of
  // their overlays first.
  for (auto& queue : m_queues) {
    if (queue) queue->reset();
    queue = nullptr;
  }
  {
    // The block ends the lock before the style listener is removed, so that call into the view
    // runs without the facet's mutex.
    SCENE_LOCKED();
    if (live != nullptr) live->clear();
    if (store != nullptr) {
      for (const MapOverlayWrap& overlay : *store) {
        if (!overlay) continue;
        overlay->clearAll();
        overlay->setMapView(nullptr);
      }
      store->clear();
    }
  }
  // m_styleListening is set only after a successful call through m_view, so the pointer is not
  // null here.
  if (m_styleListening) m_view->RemoveStyleListener(m_styleProxy);
  m_styleListening = false;
  VELD_LOGI(kSceneTag, "[this=%p]end", static_cast<void*>(this));
}

// ---------------------------------------------------------------------------
// Services

bool CMapOverlayScene::buildOverlayAnimation(const OverlayAttributeAnimationParam& param,
                                             const std::vector<LabelAnimationTarget>& targets,
                                             LabelAnimationDescription* out) {
  // Reads an optional scalar; a missing key gives the caller's fallback instead of failing the
  // request.
  auto scalar = [&param](int32_t key, double fallback) {
    auto it = param.scalarList.find(key);
    return it != param.scalarList.end() ? it->second : fallback;
  };
  LabelAnimationDescription d;
  switch (param.kind) {
    case 1000:
    case 1003: {
      d.kind = param.kind == 1000 ? kLabelAnimationMove : kLabelAnimationMoveInt;
      if (param.kind == 1000) {
        d.first[0] = static_cast<float>(param.first[0]);
        d.first[1] = static_cast<float>(param.first[1]);
      } else {
        // The first pair as two 32-bit integers, the first in the low half.
        d.first[0] = static_cast<float>(static_cast<int32_t>(param.first[0]));
        d.first[1] = static_cast<float>(static_cast<int32_t>(param.first[1]));
      }
      d.second[0] = static_cast<float>(param.second[0]);
      d.second[1] = static_cast<float>(param.second[1]);
      // The order of the keys is the order of timing: timing[0] comes from key 22 and timing[2]
      // from key 20. A missing key gives 1.0.
      const int32_t keys[4] = {22, 23, 20, 21};
      for (int i = 0; i < 4; ++i) d.timing[i] = static_cast<float>(scalar(keys[i], 1.0));
      break;
    }
    case 2009: {
      d.kind = kLabelAnimationTrack;
      // Going through int64_t and then uint32_t keeps 32 bits of each half, so a negative low half
      // cannot spill into the high one. A first pair of 5 and 2 gives 0x200000005.
      uint64_t low = static_cast<uint32_t>(static_cast<int64_t>(param.first[0]));
      uint64_t high = static_cast<uint32_t>(static_cast<int64_t>(param.first[1]));
      d.trackValue = low | (high << 32);
      d.trackExtra = static_cast<uint32_t>(static_cast<int64_t>(param.second[0]));
      d.trackFlag = 0;
      d.trackValues[0] = scalar(16, -9999.0);
      d.trackValues[1] = scalar(18, -9999.0);
      d.trackCount = static_cast<int32_t>(scalar(30, 0.0));
      break;
    }
    case 2008: {
      d.kind = kLabelAnimationKeyframes;
      d.subKind = 2;
      d.first[0] = static_cast<float>(param.first[0]);
      d.first[1] = static_cast<float>(param.first[1]);
      d.second[0] = static_cast<float>(param.second[0]);
      d.second[1] = static_cast<float>(param.second[1]);
      auto a = param.arrays.find(25), b = param.arrays.find(26), c = param.arrays.find(27);
      // The three arrays are interleaved, so they must be of equal length: {1,2}, {3,4} and {5,6}
      // become 1,3,5,2,4,6. If one is missing or the lengths differ, keyframes stays empty and the
      // description is still built.
      if (a != param.arrays.end() && b != param.arrays.end() && c != param.arrays.end() &&
          a->second.size() == b->second.size() && b->second.size() == c->second.size()) {
        for (size_t i = 0; i < a->second.size(); ++i) {
          d.keyframes.push_back(static_cast<float>(a->second[i]));
          d.keyframes.push_back(static_cast<float>(b->second[i]));
          d.keyframes.push_back(static_cast<float>(c->second[i]));
        }
      }
      auto flag = param.scalarMap.find(24);
      // The flag arrives as a number, so values within 1e-8 of zero count as off, as does a
      // missing key.
      d.flag = flag != param.scalarMap.end() && std::fabs(flag->second) > 1e-8;
      auto values = param.arrays.find(28);
      if (values != param.arrays.end()) d.values = values->second;
      auto pairs = param.arrays.find(29);
      if (pairs != param.arrays.end()) {
        // Written as i + 1 < size so that an empty array does not wrap around and an odd last
        // value is dropped: five values give two pairs.
        for (size_t i = 0; i + 1 < pairs->second.size(); i += 2)
          d.floatPairs.emplace_back(static_cast<float>(pairs->second[i]), static_cast<float>(pairs->second[i + 1]));
      }
      break;
    }
    default:
      // Leaves *out untouched, so callers must look at the result before using the description.
      return false;
  }
  // Modes other than 1 and 2 become 0.
  d.mode = param.mode == 1 || param.mode == 2 ? param.mode : 0;
  d.count = 30;
  d.targets = targets;
  for (LabelAnimationTarget& target : d.targets) {
    if (target.kind != 1) continue;
    // Works on the description's own copy of the targets, so the caller's list keeps its flags and
    // values.
    target.flags |= kLabelAnimationTargetWritten;
    target.value = ItemProperty::kKindAlpha;
  }
  *out = std::move(d);
  return true;
}

bool CMapOverlayScene::buildItemAnimation(MapBaseOverlayItem* item, const OverlayAttributeAnimationRecord& request,
                                          LabelAnimationDescription* out) {
  if (item == nullptr) return false;
  // The item's animation targets are its animatable properties.
  const std::vector<vitrel::SmartPtr<ItemProperty>>& properties = item->getProperties();
  std::vector<LabelAnimationTarget> targets;
  targets.reserve(properties.size());
  for (const vitrel::SmartPtr<ItemProperty>& property : properties)
    if (property) targets.push_back({kLabelAnimationTargetProperty, 0u, property->getKind()});
  if (!buildOverlayAnimation(request.param, targets, out)) return false;
  // Stop and release calls name an animation by this item id alone, so it has to be the id of the
  // request.
  out->itemId = request.itemId;
  out->properties = properties;
  return true;
}

void CMapOverlayScene::forwardOverlayAnimations() {
  vitrel::SmartPtr<LabelAnimationService> service = FindLabelAnimationService(GetFramework());
  MapOverlayWrapArray* live = overlays();
  // Without a service nothing is drained or marked, so the requests wait for a pass that finds
  // one.
  if (!service || live == nullptr) return;
  // The requests are the overlay's (host adds, stops and releases are
  // commands of the view, applied on this thread): read as their sole
  // writer, the drains lock for the host's locked readers.
  auto forward = [&service](MapBaseOverlay* impl) {
    OverlayPass overlayPass(impl);
    // Stops and releases go out before the adds, so a new request for the same item in the same
    // pass is not ended by the older stop.
    for (const OverlayAttributeAnimationRecord& stopped : impl->AnimationRequests().getStoppedAnimations())
      service->stop(stopped.itemId);
    impl->AnimationRequests().clearStoppedAnimations();
    for (const OverlayAttributeAnimationRecord& released : impl->AnimationRequests().getReleasedAnimations())
      service->release(released.itemId);
    impl->AnimationRequests().clearReleasedAnimations();
    for (const auto& entry : impl->AnimationRequests().getAnimationRequests()) {
      const OverlayAttributeAnimationRecord& request = entry.second;
      // Requests stay in the map after they are sent; their state is what keeps them from being
      // added again in each frame.
      if (request.state == kAnimationRequestSubmitted) continue;
      // A request whose item went is still marked submitted below.
      MapOverlayItemWrap item = impl->getItemById(request.itemId);
      if (!item) continue;
      LabelAnimationDescription description;
      if (buildItemAnimation(item->getImpl(), request, &description)) service->add(description);
    }
    // Marks all requests, including those whose item is gone or whose kind builds no description,
    // so they are not tried again in every pass.
    impl->AnimationRequests().setAnimationRequestsState(kAnimationRequestSubmitted);
  };
  for (const MapOverlayWrap& overlay : *live) {
    if (!overlay) continue;
    MapBaseOverlay* impl = overlay->getImpl();
    // A group is only a container here: its members' requests are forwarded, its own are not read.
    // The lookup goes one level deep, so a group inside a group is treated like a plain overlay.
    if (impl->getType() == kMapOverlayTypeGroup) {
      OverlayPass groupPass(impl);
      auto* group = static_cast<MapGroupOverlay*>(impl);
      for (int32_t i = 0, n = group->getOverlayCount(); i < n; ++i) {
        MapOverlayWrap member = group->getOverlayAt(i);
        if (member) forward(member->getImpl());
      }
    } else {
      forward(impl);
    }
  }
}

void CMapOverlayScene::reportMainMapHook() {
  vitrel::SmartPtr<MainMapHookService> service =
      CreateMainMapHookService(m_view != nullptr ? m_view->GetCreatorRegistry() : nullptr);
  if (!service) return;
  // Called before the tests that may return, so the service gets a new batch in each pass, without
  // records when the hook is off.
  service->beginBatch();
  vitrel::StateMachine* states = StatesOf(GetFramework());
  if (!m_view->IsHookEnabled() || (states != nullptr && states->GetBool(vitrel::kBoolStateInStateList))) return;
  // Without a state machine the map state counts as 0, the one in which point-style items are
  // reported.
  const int32_t mapState = states != nullptr ? states->GetInt(vitrel::kIntStateMapState) : 0;
  MapOverlayWrapArray* live = overlays();
  if (live == nullptr) return;
  for (const MapOverlayWrap& overlay : *live) {
    if (!overlay) continue;
    MapBaseOverlay* impl = overlay->getImpl();
    const int32_t type = impl->getType();
    if (type != kOverlayTypeOwnPosition && type != kOverlayTypeHookA && type != kOverlayTypeHookB &&
        type != kOverlayTypePointStyle)
      continue;
    OverlayPass overlayPass(impl);
    if (type == kOverlayTypeOwnPosition) {
      if (!impl->isVisible()) continue;
      MainMapHookRecord record;
      MapOverlayItemWrap first = impl->getItemAt(0);
      // The overlay is reported even without a first item; the position then keeps the record's
      // initial value.
      if (first) {
        Coord3D<double> p;
        first->getImpl()->getPosition(p, kOverlayCoordWorld20, false);
        record.position[0] = p.x;
        record.position[1] = p.y;
        record.position[2] = p.z;
      }
      // The own-position record carries the overlay's guid, whereas the records below carry the
      // guid of the item.
      record.idText = std::to_string(impl->Attributes().getGuid());
      record.kind = kHookRecordOwnPosition;
      record.ownPosition = 1;
      service->add(record);
      continue;
    }
    if (type != kOverlayTypeHookA && type != kOverlayTypeHookB && type != kOverlayTypePointStyle) continue;
    for (int32_t i = 0, n = impl->getItemCount(); i < n; ++i) {
      MapOverlayItemWrap item = impl->getItemAt(i);
      if (!item) continue;
      MapBaseOverlayItem* itemImpl = item->getImpl();
      const uint64_t itemType = itemImpl->getItemType();
      const bool pointStyle = (itemType & kMapOverlayItemTypePointStyle) != 0;
      // Items that are not point-style need at least one of the two type bits; an item with only
      // the 0x8000000 bit passes.
      if (!pointStyle && (itemType & (kMapOverlayItemTypeDeepInfo | kItemTypeAnimationLabel)) == 0) continue;
      if (!itemImpl->isItemVisible()) continue;
      // Point-style items are reported in the standard map state while
      // their display state is the focused one (day and night alike).
      if (pointStyle) {
        auto* style = dynamic_cast<MapStyleOverlayItem*>(itemImpl);
        if (mapState != 0 || style == nullptr || style->getDisplayState() != kHookPointStyleDisplayState) continue;
      }
      MainMapHookRecord record;
      Coord3D<double> p;
      itemImpl->getPosition(p, kOverlayCoordWorld20, false);
      record.position[0] = p.x;
      record.position[1] = p.y;
      record.position[2] = p.z;
      record.idText = std::to_string(itemImpl->getGuid());
      record.kind = kHookRecordItem;
      service->add(record);
    }
  }
}

void CMapOverlayScene::updateStyleOverlays(vitrel::VisitorParameter* /*param*/) {
  const float zoom = m_view != nullptr ? m_view->GetCameraZoom() : 0.0f;
  // Only whole levels count: going from 16.2 to 16.8 changes nothing, from 16.9 to 17.0 restyles.
  // Without a view the level is 0.
  const int32_t level = static_cast<int32_t>(std::trunc(zoom));
  // A style change can arrive two ways, as a scene operation through UpdateState or from the style
  // framework through the listener's flag; either one is enough.
  const bool styleChanged = m_state->IsStyleChanged() || m_styleNotified->load() != 0;
  if (level == m_lastZoom && !styleChanged) return;
  // Kept for the call below, which tells the overlay whether the level changed or only the style
  // did.
  const int32_t previous = m_lastZoom;
  m_lastZoom = level;
  MapOverlayWrapArray* live = overlays();
  if (live != nullptr && m_enabled.load()) {
    OverlayStyleParam style;
    style.framework = GetFramework();
    style.camera = GetFramework() != nullptr ? GetFramework()->GetCamera() : nullptr;
    style.zoomLevel = level;
    style.styleChanged = styleChanged;
    for (const MapOverlayWrap& overlay : *live) {
      if (!overlay) continue;
      MapBaseOverlay* impl = overlay->getImpl();
      const int32_t type = impl->getType();
      if (type != kOverlayTypePointStyle && type != kOverlayTypePolylineStyle) continue;
      OverlayPass overlayPass(impl);
      if (PointStyleOverlayOperations* ops = PointStyleOperationsOf(impl))
        ops->UpdateStyleData(style, previous != level);
    }
  }
  m_styleNotified->store(0);
  m_state->ClearStyleChanged();
  m_state->SetDirty(false);
}

void CMapOverlayScene::onOverlayParameterChanged(int32_t value) {
  // State 30 is written on the logic thread (the state table's one
  // writer), the thread that collects the listeners in culling.
  for (const MapOverlayWrap& overlay : m_parameterListeners) {
    OverlayPass overlayPass(overlay->getImpl());
    if (PointStyleOverlayOperations* ops = PointStyleOperationsOf(overlay->getImpl()))
      ops->onParameterChanged(GetFramework(), value);
  }
}

}  // namespace veld
