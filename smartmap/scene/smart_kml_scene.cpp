/*
 * Opens, changes, shows and stops one scene, with the culling as the point where its parts meet. A
 * load goes out through the loader or, for bytes the host hands over, as an expand task on the
 * pool; both kinds of answer come back as inbox messages, which OnCulling delivers through
 * onMessage to handleKMLDataSource and on to the controller. The same culling then runs the
 * weather, content, tiled layers, filters and heat in a fixed order over one shared frame. The
 * scene's configuration ties this together: its id and key fill the requests and decide which
 * messages are accepted. bindFramework must come before loading, since without a framework nothing
 * is requested or queued.
 */
#include "smartmap/scene/smart_kml_scene.h"

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <utility>

#include "glyph/text/string_hash_key.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/grid/tile_group.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "smartmap/smart_gen_text_task.h"
#include "smartmap/smart_log.h"

namespace smartmap {

uint32_t BkdrHash(const std::string& key) {
  // The hash takes a signed 32-bit length, so a longer key gets 0 instead of a truncated length.
  // For a short key such as "ab" the result is 97 * 131 + 98 = 12805.
  if (key.size() > static_cast<size_t>(INT32_MAX)) return 0;
  return veld::BkdrHash(key.data(), static_cast<int32_t>(key.size()));
}

// The scene's side of its loader: what the pool and the answers' threads
// hand over waits here for the next culling on the logic thread.
class CZvSmartKMLScene::Inbox : public SmartExpandReceiver {
 public:
  // One delivery to onMessage. The grid is set for parsed content and stays empty for a failed
  // load.
  struct Message {
    int32_t type = 0;
    std::string kmzId;
    vitrel::SmartPtr<SmartGrid> grid;
  };

  void OnSceneExpanded(SmartExpandResult& result) override {
    Message message;
    message.type = kSceneMessageParsed;
    message.kmzId = result.kmzId;
    // The grid is moved out of the result, so the caller's result gives it up here. The message is
    // complete before the lock is taken, which keeps the lock down to the push.
    message.grid = std::move(result.grid);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(std::move(message));
  }
  // The first argument is ignored: whatever its value, a failure becomes the same message type,
  // and the id text lets onMessage tell whether it concerns the current scene.
  void OnLoadFailed(int32_t, const std::string& idText) override {
    Message message;
    message.type = kSceneMessageDownloadFailed;
    message.kmzId = idText;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(std::move(message));
  }
  void take(std::vector<Message>& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A swap keeps the lock short, but it also puts the caller's old elements into the inbox, so
    // `out` must be passed in empty. Messages posted while the taken ones are being handled wait
    // for the next culling.
    out.swap(m_messages);
  }

 private:
  std::mutex m_mutex;
  std::vector<Message> m_messages;
};

// Told on the pool when a scene's texts were built; read by the next
// culling on the logic thread.
class SceneTextsReady : public SmartTextNotifier {
 public:
  void OnTextsGenerated(vitrel::Framework* framework) override {
    (void)framework;
    // The release store pairs with the acquire in take(): a culling that sees the flag also sees
    // what the pool thread wrote before setting it.
    m_ready.store(true, std::memory_order_release);
  }
  // Reading and clearing are one atomic step, so a notice arriving in between is not lost. Several
  // notices before one culling count as one.
  bool take() { return m_ready.exchange(false, std::memory_order_acq_rel); }

 private:
  std::atomic<bool> m_ready{false};
};

namespace {

// The camera's zoom of the frame (the culling's integer zoom without a map
// camera).
float SceneZoom(vitrel::Framework* framework, int32_t cullZoom) {
  // The cast gives null both for a missing camera and for one of another type, and either case
  // falls back to the culling's zoom.
  auto* camera = framework != nullptr ? dynamic_cast<maco::MapCoreCamera*>(framework->GetCamera()) : nullptr;
  return camera != nullptr ? camera->GetZoomLevel() : static_cast<float>(cullZoom);
}

// The texts of a scene's resources that wait for their images go to a task
// on the pool (not without a framework: they keep waiting); labels refresh
// in the culling after they were built.
void CullSceneTexts(SceneTextsReady& ready, SmartSceneHost* host, vitrel::Framework* framework,
                    const SmartResourceManagerPtr& resources, int32_t guid,
                    const std::shared_ptr<SceneTextsReady>& notifier) {
  // The flag is taken before the new task is queued, so texts finished by that task refresh the
  // labels in a later culling. take() stands first in the condition and therefore clears the flag
  // even without a host.
  if (ready.take() && host != nullptr) host->refreshLabels();
  if (framework != nullptr) QueueGenTextTask(framework, resources, guid, notifier);
}

// The heat of the data sources shown by this culling and of the visible
// grids of the tiled layers whose zoom window holds the camera's zoom.
void CollectSceneHeat(const std::map<std::string, vitrel::SmartPtr<SmartGrid>>& shown,
                      const std::vector<vitrel::SmartPtr<CZvSmartTileSource>>& layers, float zoom,
                      std::vector<HeatGridView>& grids, CZvSmartHeatRenderController& heat) {
  grids.clear();
  auto take = [&grids](const SmartGrid* grid) {
    if (grid == nullptr || grid->m_heatItems.empty()) return;
    HeatGridView view;
    view.dataType = kHeatDataType;
    // The view points into the grid and copies nothing, so it holds only while the grid and its
    // item list live. The list of views is rebuilt at each culling for that reason.
    view.items = &grid->m_heatItems;
    grids.push_back(view);
  };
  for (const auto& source : shown) take(source.second.Get());
  for (const auto& layer : layers) {
    maco::TileGroup* visible = layer ? layer->GetVisibleGrids() : nullptr;
    // `visible` is also null for an empty layer pointer, so this test has to come before the layer
    // is dereferenced for its zoom window.
    if (visible == nullptr || !layer->IsZoomInWindow(zoom)) continue;
    // A tile that is not a SmartGrid casts to null, which take() skips.
    for (size_t i = 0; i < visible->Count(); ++i) take(dynamic_cast<const SmartGrid*>(visible->GetAt(i).Get()));
  }
  // The call is made for an empty list too, so a culling without heat also reaches the heat
  // controller.
  heat.collectHeat(grids);
}

}  // namespace

CZvSmartKMLScene::CZvSmartKMLScene(const SceneConfig& config, SmartLoaderHost* loaderHost, SmartSceneHost* host)
    : m_host(host),
      m_config(config),
      m_loader(vitrel::MakeSmart<CZvSmartMapDataLoader>(config.sceneIdText, loaderHost)),
      m_inbox(std::make_shared<Inbox>()),
      m_textsReady(std::make_shared<SceneTextsReady>()),
      m_resources(vitrel::MakeSmart<CZvSmartMapResourceManager>()) {
  // The host interfaces are private bases, so the conversion from `this` has to happen inside the
  // class; make_unique could not do it itself. The weather host below needs the same step.
  KmlSceneControllerHost* controllerHost = this;
  m_controller = std::make_unique<KMLSceneController>(controllerHost, m_loader.Get(), m_resources);
  KmlWeatherHost* weatherHost = this;
  m_weather = vitrel::MakeSmart<KMLWeatherController>(weatherHost);
  m_heat = std::make_unique<CZvSmartHeatRenderController>();
  if (std::shared_ptr<SmartCoordinateConverter> converter = MakeCoordinateConverter(config.coordinateStrategy)) {
    // The loader's parses place the placemarks through the converter.
    KmlParseSceneContext context = m_loader->context();
    // The context is copied out, given the converter and set back, so its other fields keep their
    // values. SceneCoordinateConverter later reads the converter from this same place.
    context.service = converter;
    m_loader->setContext(context);
  }
  // No registry of its own: the first parsed one is adopted at the merge.
  m_loader->setReceiver(m_inbox);
  // Held weakly, so the scene kinds built on this one can hand out the inbox without prolonging
  // its life past the scene.
  m_contentReceiver = m_inbox;
  m_selection = std::make_unique<KmlSceneSelection>(*this, static_cast<KmlSelectionScene&>(*this), host);
  m_controller->setPopHost(m_selection.get());
}

CZvSmartKMLScene::~CZvSmartKMLScene() {
  // A virtual call in a destructor resolves to this class's own stop(); an override in a derived
  // scene does not run here. The receiver is detached afterwards, which ends its link to the scene
  // made by attach(this).
  stop();
  if (m_eventReceiver) m_eventReceiver->detach();
}

bool CZvSmartKMLScene::bindFramework(vitrel::Framework* framework) {
  // The first framework stays: a later call returns true even when it passes a different one.
  if (m_bound) return true;
  m_framework = framework;
  m_eventReceiver = vitrel::MakeSmart<SmartSceneEventReceiver>(static_cast<int64_t>(m_config.guid));
  // Attaching links the receiver to this scene, but it joins the framework's events only in
  // registerWithFramework.
  m_eventReceiver->attach(this);
  m_selection->setFramework(framework);
  m_loader->initialise(framework);
  m_resources->setFramework(framework);
  m_heat->init(framework);
  m_loader->setOwnerGuid(m_config.guid);
  m_loader->setPendingSceneId(m_config.sceneId);
  m_bound = true;
  return true;
}

void CZvSmartKMLScene::registerWithFramework() {
  if (m_bound && m_eventReceiver) m_eventReceiver->join(m_framework);
}

int64_t SceneEventGuid(const CZvSmartKMLScene& scene) { return static_cast<int64_t>(scene.config().guid); }

int32_t NotifySceneCards(CZvSmartKMLScene& scene, SmartCardEventHandler& handler, vitrel::Framework* framework) {
  if (!scene.isActive()) return 0;
  int32_t cards = 0;
  std::vector<std::shared_ptr<veld::MapComponent>> components;
  // The framework passed in comes first, then the scene's own, and without a map camera the zoom
  // of the last culling decides which tiles count.
  const float zoom = SceneZoom(framework != nullptr ? framework : scene.m_framework, scene.m_cullZoom);
  for (auto& source : scene.m_tileSources) {
    if (!source) continue;
    source->ForReadyGridsAt(zoom, [&components](SmartGrid* grid) { grid->CollectComponents(components); });
  }
  // The components are gathered before the first handler call, so a handler that changes the
  // layers does not disturb the walk over them, and the shared pointers keep each component alive
  // until the end. Only cards of tiled layers are reported, not those of the scene's own content.
  for (const std::shared_ptr<veld::MapComponent>& component : components) {
    if (component->getKind() != veld::kComponentKindStandardCard) continue;
    handler.onCard(*component, framework);
    ++cards;
  }
  return cards;
}

void CZvSmartKMLScene::openScene() {
  loadScenes(true);
  if (m_host != nullptr) m_host->requireRender(kSceneRenderReason);
  SMART_LOGI("[this=%p]openScene sceneKey length: %zu , guid: [%d]", static_cast<void*>(this), m_config.sceneKey.size(),
             m_config.guid);
}

void CZvSmartKMLScene::changeScene(const std::string& key) {
  m_config.sceneKey = key;
  // The id is changed before anything is released or requested, because loadScenes and onMessage
  // read it from m_config. A message for the old key that still waits in the inbox then fails the
  // id check. The unsigned hash widens without a sign, so the id is between 0 and 4294967295.
  m_config.sceneId = static_cast<int64_t>(BkdrHash(key));
  m_config.sceneIdText = DecimalId(m_config.sceneId);
  UpdateState(kSceneStateChange, nullptr);
  m_loader->setPendingSceneId(m_config.sceneId);
  loadScenes(false);
  if (m_host != nullptr) m_host->requireRender(kSceneRenderReason);
  SMART_LOGI("[this=%p]changeScene sceneKey length %zu \n", static_cast<void*>(this), key.size());
}

bool CZvSmartKMLScene::openSceneWithData(const SceneConfig& config, const std::string& bytes, int32_t width,
                                         int32_t height) {
  if (bytes.empty() || m_framework == nullptr) return false;
  // The configuration is replaced before the task is queued, so it stays replaced when the pool
  // does not accept the task and false is returned.
  m_config = config;
  // The id text is built from the new configuration in the same way onMessage builds the one it
  // compares with, so the expanded result is recognised as this scene's. The task reports straight
  // to the inbox and does not pass through the loader's request.
  const std::string idText = DecimalId(m_config.sceneId);
  auto task = vitrel::MakeSmart<CZvSmartMapExpandTask>(m_framework, m_config.guid, idText, idText, m_config.sceneKey);
  task->setReceiver(m_inbox);
  task->setDecodedBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), width,
                         height);
  zrc::AsyncTaskProxyTable* proxies = m_framework->GetTaskProxyTable();
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  if (!zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get())) return false;
  if (m_host != nullptr) m_host->requireRender(kSceneRenderReason);
  return true;
}

void CZvSmartKMLScene::loadScenes(bool force) {
  if (m_framework == nullptr) return;
  m_loader->setOwnerGuid(m_config.guid);
  SceneRequestParam param;
  param.requestKey = m_config.sceneKey;
  param.userKey = m_config.sceneIdText;
  // The scene id serves as the data source id too: this request is for the scene's own content.
  // Data sources bound to it are described by fillBoundRequest.
  param.sceneId = m_config.sceneId;
  param.dataSourceId = m_config.sceneId;
  if (m_host != nullptr) {
    param.deviceGrade = m_host->deviceGrade();
    param.screenWidth = static_cast<int32_t>(m_host->screenWidth());
    param.screenHeight = static_cast<int32_t>(m_host->screenHeight());
    param.cameraPitch = m_host->cameraPitch();
  }
  param.serviceFlag = m_config.serviceFlag;
  param.force = force;
  param.gpsLongitude = m_config.gpsLongitude;
  param.gpsLatitude = m_config.gpsLatitude;
  param.gpsHeight = m_config.gpsHeight;
  m_loader->RequestFromMapData(&param);
}

// Without a host the visible flag alone decides.
bool CZvSmartKMLScene::isActive() const { return m_visible && (m_host == nullptr || m_host->isStateFlagOff()); }

// An inactive scene counts as complete, so it does not hold up whoever waits for rendering. Before
// the first full culling the answer is true as well, since m_lastFrameReady starts true.
bool CZvSmartKMLScene::isRenderComplete() const { return !isActive() || m_lastFrameReady; }

// Both early returns, for an inactive scene and for a retry, leave the frame as it came in. They
// also keep m_styleChanged and m_lastFrameReady, so a pending style change is carried by the next
// culling that runs through.
void CZvSmartKMLScene::OnCulling(SmartCullFrame& frame) {
  // The messages of the pool and the answers' threads are delivered first,
  // also to a hidden scene.
  {
    std::vector<Inbox::Message> messages;
    m_inbox->take(messages);
    for (const Inbox::Message& message : messages) onMessage(message.type, message.kmzId, message.grid);
  }
  if (!isActive()) return;
  const int32_t status = m_loader->statusOf(m_config.sceneId);
  // With a limit of 4, the cullings that find the count at 0, 1, 2 and 3 reload and return. Once
  // it is 4, a failed scene goes on to the normal culling below, so its tiled layers are still
  // drawn.
  if (m_retryCount < kSceneRetryLimit && (status == kLoadStatusRequestFailed || status == kLoadStatusNotExpanded)) {
    loadScenes(false);
    ++m_retryCount;
    SMART_LOGI("[this=%p]retry status:%d, retrycount:%d", static_cast<void*>(this), status, m_retryCount);
    return;
  }
  // The frame's list starts empty and ready, with the style flag of this
  // culling; the converter of this frame is the one the scene holds now.
  frame.items.clear();
  frame.reshownGrids.clear();
  frame.ready = true;
  frame.styleChanged = m_styleChanged;
  if (frame.framework == nullptr) frame.framework = m_framework;
  frame.converter = SceneCoordinateConverter(*this);
  CullSceneTexts(*m_textsReady, m_host, m_framework, m_resources, m_config.guid, m_textsReady);
  KmlCullView view;
  view.longitude = m_config.gpsLongitude;
  view.latitude = m_config.gpsLatitude;
  view.altitude = m_config.gpsHeight;
  // Without a host, or when the host has no view to give, there is nothing to cull against, so
  // everything is shown.
  if (m_host == nullptr || !m_host->cullView(view)) view.showAll = true;
  // This must be set before the weather step, because the weather controller reads its zoom
  // through zoomLevel(), which returns m_cullZoom.
  m_cullZoom = view.zoom;
  m_weather->Process();
  m_controller->OnCulling(view, frame);
  CullSceneTileSources(m_tileSources, m_host, frame);
  // The controller's steps after the culling: what the host closed and
  // filtered out, then the filters over what it published.
  m_controller->ApplyClosedCardsAndFilterItems(frame);
  m_controller->RunExpressions(m_host != nullptr ? m_host->evaluateServices() : nullptr, frame);
  // This has to follow the controller's culling, since visibleSources() describes what that
  // culling showed.
  CollectSceneHeat(m_controller->visibleSources(), m_tileSources, SceneZoom(m_framework, m_cullZoom), m_heatGrids,
                   *m_heat);
  m_selection->startReadyAnimations();
  updateDynamicTraffic();
  // The style flag is cleared once the frame has gone through all steps with it. The readiness is
  // read last because the steps above may clear it, for example for a layer whose visible tiles
  // are not all ready.
  m_styleChanged = false;
  m_lastFrameReady = frame.ready;
}

void CZvSmartKMLScene::SetStyleChanged(bool changed) {
  m_styleChanged = changed;
  SMART_LOGI("[this=%p]%d \n", static_cast<void*>(this), changed ? 1 : 0);
}

void CollectSceneRenderItems(CZvSmartKMLScene& scene, const std::set<std::string>& features,
                             std::vector<veld::MapDataPtr>& out, int32_t lowestZoom, int32_t highestZoom) {
  if (features.empty()) return;
  // These are all filed data sources, whether or not the last culling showed them.
  for (const auto& entry : scene.grids()) {
    if (entry.second) entry.second->CollectByFeatureCodes(features, out, lowestZoom, highestZoom);
  }
  for (size_t i = 0; i < scene.tileSourceCount(); ++i) {
    scene.tileSource(i)->CollectRenderItems(features, out, lowestZoom, highestZoom);
  }
}

float ViewCameraZoom(vitrel::Framework* framework) { return SceneZoom(framework, 0); }

void CollectSceneComponents(CZvSmartKMLScene& scene, float zoom,
                            std::vector<std::shared_ptr<veld::MapComponent>>& out) {
  // The scene's own content is taken at every zoom; `zoom` limits just the tiled layers below.
  // `out` is appended to and not cleared.
  for (const auto& entry : scene.grids()) {
    if (entry.second) entry.second->CollectComponents(out);
  }
  for (size_t i = 0; i < scene.tileSourceCount(); ++i) {
    scene.tileSource(i)->ForReadyGridsAt(zoom, [&out](SmartGrid* grid) { grid->CollectComponents(out); });
  }
}

void CollectSceneFrequencyKeys(CZvSmartKMLScene& scene, float zoom, std::map<uint64_t, std::vector<uint64_t>>& perTile,
                               std::vector<uint64_t>& others) {
  for (size_t i = 0; i < scene.tileSourceCount(); ++i) {
    CollectTileFrequencyKeys(*scene.tileSource(i), zoom, perTile, others);
  }
}

std::shared_ptr<SmartCoordinateConverter> SceneCoordinateConverter(CZvSmartKMLScene& scene) {
  // The context stores the converter under a more general type, so the result is null when there
  // is none or the service is of another kind. It is looked up on each call, so a context set
  // later takes effect at the next culling.
  return std::dynamic_pointer_cast<SmartCoordinateConverter>(scene.loader()->context().service);
}

void CZvSmartKMLScene::onMessage(int32_t type, const std::string& kmzId, const vitrel::SmartPtr<SmartGrid>& grid) {
  const std::string sceneIdText = DecimalId(m_config.sceneId);
  // A message may name the scene by its decimal id or by its key. Anything else, such as a late
  // answer after changeScene, is dropped without a report to the host.
  if (kmzId != sceneIdText && kmzId != m_config.sceneKey) return;
  if (type == kSceneMessageParsed) {
    if (!grid) return;
    SMART_LOGI("[this=%p]KmlParserFinish kmzID: %s, dataSourceId %s \n", static_cast<void*>(this), kmzId.c_str(),
               grid->m_dataSourceId.c_str());
    m_resources->setSceneId(sceneIdText);
    // Data that is not taken ends here: no waiting calls are replayed and no render-ready report
    // is sent.
    if (handleKMLDataSource(sceneIdText, grid) == -1) return;
    // The waiting calls are replayed after the grid has been filed, so they find the content they
    // were waiting for.
    m_selection->replayPendingCalls();
    // The report is for the scene's own content, whose grid has an empty source id or the scene's
    // id. A grid of any other data source is filed without one.
    if (grid->m_dataSourceId.empty() || grid->m_dataSourceId == sceneIdText) {
      notifyRenderReady(kRenderReadyKmlData, {m_config.sceneKey});
    }
  } else if (type == kSceneMessageDownloadFailed) {
    SMART_LOGI("[this=%p]KmlDownloadFailed kmzID: %s \n", static_cast<void*>(this), kmzId.c_str());
    // The host still hears that the scene will not draw more.
    notifyRenderReady(kRenderReadyKmlData, {m_config.sceneKey});
  }
}

int8_t CZvSmartKMLScene::handleKMLDataSource(const std::string& id, const vitrel::SmartPtr<SmartGrid>& grid) {
  if (!grid) return -1;
  // This test comes before the removal below, so discarded weather data leaves an earlier grid of
  // the same source in place.
  if (m_weather->isDiscardedWeatherScene(grid->m_dataSourceId.empty() ? id : grid->m_dataSourceId)) {
    SMART_LOGI("[this=%p]Current weather data is discarded: %s", static_cast<void*>(this), id.c_str());
    return -1;
  }
  m_hasReceivedData = true;
  m_weather->handleWeatherInfo(*grid);
  // A data source loaded again replaces its earlier grid.
  const std::string sourceId = grid->m_dataSourceId.empty() ? id : grid->m_dataSourceId;
  if (m_controller->dataSources().count(sourceId) != 0) {
    // The content is released while the map still holds the grid; after RemoveDataSource it could
    // not be looked up by this id. Both steps come before the new grid is filed under the same id.
    m_controller->dataSources().at(sourceId)->ReleaseContent();
    m_controller->RemoveDataSource(sourceId);
  }
  const int8_t added = m_controller->handleKMLDataSource(id, grid);
  if (added == -1) return -1;
  // Content taken over while the scene is hidden stays hidden.
  if (!m_visible) grid->SetComponentsVisible(false);
  return added;
}

void CZvSmartKMLScene::notifyRenderReady(int32_t type, const std::vector<std::string>& values) {
  if (m_host == nullptr) return;
  SmartRenderReadyRecord record;
  if (type == kRenderReadyKmlData) {
    // One or two values are accepted: the post, then an optional feedback. A single scene key, as
    // onMessage sends it, leaves the feedback at its default.
    if (values.empty() || values.size() > 2) return;
    record.guid = m_config.guid;
    record.post = values[0];
    if (values.size() == 2) record.feedback = values[1];
    record.fromKml = true;
    SMART_LOGI("[this=%p]NotifyRenderReady nSceneID: %" PRId64 ", Post length: %zu \n", static_cast<void*>(this),
               m_config.sceneId, record.post.size());
  } else if (type == kRenderReadyJsonContent) {
    // Exactly two values are needed, though the first is not used: the scene key takes its place
    // as the post, and the guid is reported as 0.
    if (values.size() != 2) return;
    record.guid = 0;
    record.post = m_config.sceneKey;
    record.feedback = values[1];
    record.fromKml = false;
  } else {
    return;
  }
  m_host->renderReady(m_config.engineId, record);
}

void CZvSmartKMLScene::notifyAnimationTimelineType(bool started, int32_t timelineId, const std::string& name) {
  if (m_host == nullptr) return;
  SmartTimelineRecord record;
  record.timelineId = timelineId;
  record.type = started ? kTimelineStarted : kTimelineStopped;
  record.name = name;
  SMART_LOGI("[this=%p]nSceneID: %s,name:%s,timelineId:%d,Type: %d \n", static_cast<void*>(this),
             m_config.sceneIdText.c_str(), name.c_str(), timelineId, record.type);
  m_host->timeline(m_config.engineId, record);
}

void CZvSmartKMLScene::setMapPosture(veld::SmartPostureDesc& desc) {
  // The description carries the map centre: only its attribute is logged.
  SMART_LOGI("[this=%p]engineID = %u, sceneKey length = %zu, nPostureAttr = %d, bNeedAnimation = %d",
             static_cast<void*>(this), m_config.engineId, m_config.sceneKey.size(), desc.nPostureAttr,
             static_cast<int>(desc.bNeedAnimation));
  if (m_host == nullptr) return;
  // The key is written into the caller's description, so the caller sees the change. With an empty
  // parameter the key it came with is kept.
  if (!m_config.sceneParam.empty()) desc.sceneKey = m_config.sceneParam;
  m_host->posture(m_config.engineId, desc);
}

void CZvSmartKMLScene::setFeatureCodeSwitch(const std::map<std::string, bool>& switches) {
  if (switches.empty()) return;
  SMART_LOGI("[this=%p]Apply FeatureCode Switchs on SceneKey length:%zu", static_cast<void*>(this),
             m_config.sceneKey.size());
  std::vector<std::string> switchedOff;
  for (const auto& entry : switches) {
    SMART_LOGI("[this=%p]FeatureCode:[%s], On:[%d]", static_cast<void*>(this), entry.first.c_str(),
               static_cast<int>(entry.second));
    // The new states are merged into the stored ones, and codes missing from `switches` keep
    // theirs.
    m_featureCodeSwitches[entry.first] = entry.second;
    if (!entry.second) switchedOff.push_back(entry.first);
  }
  // Only the codes switched off are passed on: for A on and B off, the list holds just B. When
  // every code is on the call is left out, but the content still counts as changed.
  if (!switchedOff.empty()) m_controller->ReplayTemplateAnimations(nullptr, &switchedOff, false);
  contentChanged();
}

// The operation fixes the type behind `arg`: a bool for visibility, an int32_t of flags for
// dropping actions, and nothing for a change of key. A pointer to another type would be misread,
// as the casts here cannot check it. A null pointer makes the first two do nothing.
void CZvSmartKMLScene::UpdateState(int32_t op, void* arg) {
  if (op == kSceneStateVisible) {
    if (arg == nullptr) return;
    m_visible = *static_cast<bool*>(arg);
    if (!m_visible) {
      m_selection->stopTemplateAnimations(nullptr, false);
      m_controller->ReplayTemplateAnimations(nullptr, nullptr, false);
    }
    // Highlight and pending actions are dropped when the scene is shown as well as when it is
    // hidden, so no tap made before the switch carries over.
    int32_t flags = kDropHighlight;
    UpdateState(kSceneStateDropActions, &flags);
    m_selection->clearActions();
    m_controller->HandleEvent(kSceneEventShow, arg, nullptr);
    if (m_host != nullptr) m_host->refreshLabels();
  } else if (op == kSceneStateChange) {
    // The animation lists are cleared first, while the grids released by the next step still
    // exist.
    m_controller->ClearAnimationLists();
    releaseData();
    if (m_host != nullptr) m_host->refreshLabels();
  } else if (op == kSceneStateDropActions) {
    if (arg == nullptr) return;
    m_selection->dropActions(*static_cast<const int32_t*>(arg));
  }
}

void CZvSmartKMLScene::releaseData() {
  dropGrids();
  // A configuration scene loses its grids but keeps the loader's state and the merged resources;
  // other scene types start over with both reset.
  if (m_config.sceneType != kSceneTypeConfig) {
    m_loader->resetState();
    m_resources->releaseMerged();
  }
}

void CZvSmartKMLScene::dropGrids() {
  m_controller->ReleaseAllGrids();
  m_controller->ReleaseAllSources(true);
}

DynamicSceneApi* CZvSmartKMLScene::controllerComponents() { return m_host != nullptr ? m_host->components() : nullptr; }

// Fills in what is common to the scene's requests. The request key, the data source id and the
// force flag are left as the caller set them, and without a host so are the device and screen
// values.
void CZvSmartKMLScene::fillBoundRequest(SceneRequestParam& param) {
  m_loader->setOwnerGuid(m_config.guid);
  param.userKey = m_config.sceneIdText;
  param.sceneKey = m_config.sceneKey;
  param.sceneId = m_config.sceneId;
  param.serviceFlag = m_config.serviceFlag;
  if (m_host == nullptr) return;
  param.deviceGrade = m_host->deviceGrade();
  param.screenWidth = static_cast<int32_t>(m_host->screenWidth());
  param.screenHeight = static_cast<int32_t>(m_host->screenHeight());
  param.cameraPitch = m_host->cameraPitch();
}

void CZvSmartKMLScene::postureData(const vitrel::SmartPtr<CZvSmartMapPostureData>& posture) {
  if (!posture || m_host == nullptr) return;
  // The posture is turned into message content and read back into a description, which goes
  // directly to the host. It does not pass through setMapPosture, so the scene's parameter does
  // not replace the key here.
  qtk::shared_ptr<vitrel::Variants> content =
      posture->buildPostureMsgContent(m_config.engineId, m_config.sceneKey, posture->m_ePostureAttribute, false);
  if (!content) return;
  veld::SmartPostureDesc desc;
  desc.fromContent(*content);
  m_host->posture(m_config.engineId, desc);
}

void CZvSmartKMLScene::contentChanged() {
  if (m_host == nullptr) return;
  m_host->refreshLabels();
  m_host->requireRender(kSceneRenderReason);
}

// This runs again from the destructor after an explicit stop, so each step must bear being
// repeated. The receiver leaves the framework's events first, before the content goes, but remains
// attached to the scene until the destructor.
void CZvSmartKMLScene::stop() {
  if (m_eventReceiver) m_eventReceiver->leave();
  m_loader->releaseListener();
  dropGrids();
  StopSceneTileSources(m_tileSources);
}

}  // namespace smartmap
