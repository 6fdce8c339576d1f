#include "smartmap/scene/smart_kml_scene.h"

#include <inttypes.h>
#include <stdio.h>

#include <utility>

#include "smartmap/smart_log.h"

namespace smartmap {
// The scene's side of its loader: what the pool and the answers' threads
// hand over waits here for the next culling on the logic thread.
class CZvSmartKMLScene::Inbox : public SmartExpandReceiver {
 public:
  struct Message {
    int32_t type = 0;
    std::string kmzId;
    vitrel::SmartPtr<SmartGrid> grid;
  };

  void OnSceneExpanded(SmartExpandResult& result) override {
    Message message;
    message.type = kSceneMessageParsed;
    message.kmzId = result.kmzId;
    message.grid = std::move(result.grid);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(std::move(message));
  }
  void OnLoadFailed(int32_t, const std::string& idText) override {
    Message message;
    message.type = kSceneMessageDownloadFailed;
    message.kmzId = idText;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(std::move(message));
  }
  void take(std::vector<Message>& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    out.swap(m_messages);
  }

 private:
  std::mutex m_mutex;
  std::vector<Message> m_messages;
};

CZvSmartKMLScene::CZvSmartKMLScene(const SceneConfig& config, SmartLoaderHost* loaderHost, SmartSceneHost* host)
    : m_config(config),
      m_host(host),
      m_loader(vitrel::MakeSmart<CZvSmartMapDataLoader>(config.sceneIdText, loaderHost)),
      m_inbox(std::make_shared<Inbox>()),
      m_resources(vitrel::MakeSmart<CZvSmartMapResourceManager>()) {
  m_resources->reset();
  m_loader->setReceiver(m_inbox);
}

CZvSmartKMLScene::~CZvSmartKMLScene() { stop(); }

bool CZvSmartKMLScene::bindFramework(vitrel::Framework* framework) {
  if (m_bound) return true;
  m_framework = framework;
  m_loader->initialise(framework);
  m_resources->setFramework(framework);
  m_loader->setOwnerGuid(m_config.guid);
  m_loader->setPendingSceneId(m_config.sceneId);
  m_bound = true;
  return true;
}

void CZvSmartKMLScene::openScene() {
  loadScenes(true);
  if (m_host != nullptr) m_host->requireRender(kSceneRenderReason);
  SMART_LOGI("[this=%p]openScene sceneKey length: %zu , guid: [%d]", static_cast<void*>(this), m_config.sceneKey.size(),
             m_config.guid);
}

void CZvSmartKMLScene::loadScenes(bool force) {
  if (m_framework == nullptr) return;
  m_loader->setOwnerGuid(m_config.guid);
  SceneRequestParam param;
  param.requestKey = m_config.sceneKey;
  param.userKey = m_config.sceneIdText;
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

bool CZvSmartKMLScene::isActive() const { return m_visible && (m_host == nullptr || m_host->isStateFlagOff()); }

bool CZvSmartKMLScene::isRenderComplete() const { return !isActive() || m_lastFrameReady; }

void CZvSmartKMLScene::OnCulling(SmartCullFrame& frame) {
  // The messages of the pool and the answers' threads are delivered first,
  // also to a hidden scene.
  takeInbox();
  if (!isActive()) return;
  const int32_t status = m_loader->statusOf(m_config.sceneId);
  if (m_retryCount < kSceneRetryLimit && (status == kLoadStatusRequestFailed || status == kLoadStatusNotExpanded)) {
    loadScenes(false);
    ++m_retryCount;
    SMART_LOGI("[this=%p]retry status:%d, retrycount:%d", static_cast<void*>(this), status, m_retryCount);
    return;
  }
  m_frameReady = true;
  if (frame.framework == nullptr) frame.framework = m_framework;
  for (const vitrel::SmartPtr<SmartGrid>& grid : m_grids) grid->OnCulled(frame);
  m_lastFrameReady = m_frameReady;
}

void CZvSmartKMLScene::takeInbox() {
  std::vector<Inbox::Message> messages;
  m_inbox->take(messages);
  for (const Inbox::Message& message : messages) onMessage(message.type, message.kmzId, message.grid);
}

void CZvSmartKMLScene::onMessage(int32_t type, const std::string& kmzId, const vitrel::SmartPtr<SmartGrid>& grid) {
  const std::string sceneIdText = DecimalId(m_config.sceneId);
  if (kmzId != sceneIdText && kmzId != m_config.sceneKey) return;
  if (type == kSceneMessageParsed) {
    if (!grid) return;
    SMART_LOGI("[this=%p]KmlParserFinish kmzID: %s, dataSourceId %s \n", static_cast<void*>(this), kmzId.c_str(),
               grid->m_dataSourceId.c_str());
    m_resources->setSceneId(sceneIdText);
    if (handleKMLDataSource(sceneIdText, grid) == -1) return;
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
  m_hasReceivedData = true;
  if (grid->m_dataSourceId.empty()) grid->m_dataSourceId = id;
  // A data source loaded again replaces its earlier grid.
  for (auto it = m_grids.begin(); it != m_grids.end(); ++it) {
    if ((*it)->m_dataSourceId == grid->m_dataSourceId) {
      (*it)->ReleaseContent();
      m_grids.erase(it);
      break;
    }
  }
  DynamicSceneApi* components = m_host != nullptr ? m_host->components() : nullptr;
  grid->SetComponentApi(components);
  grid->m_sceneResources = m_resources;
  if (components != nullptr) {
    for (const veld::MapDataPtr& item : grid->m_items) {
      if (item) components->AddItemComponent(item);
    }
  }
  // Content taken over while the scene is hidden stays hidden.
  if (!m_visible) grid->SetComponentsVisible(false);
  m_grids.push_back(grid);
  return 0;
}

void CZvSmartKMLScene::notifyRenderReady(int32_t type, const std::vector<std::string>& values) {
  if (m_host == nullptr) return;
  SmartRenderReadyRecord record;
  if (type == kRenderReadyKmlData) {
    if (values.empty() || values.size() > 2) return;
    record.guid = m_config.guid;
    record.post = values[0];
    if (values.size() == 2) record.feedback = values[1];
    record.fromKml = true;
    SMART_LOGI("[this=%p]NotifyRenderReady nSceneID: %" PRId64 ", Post length: %zu \n", static_cast<void*>(this),
               m_config.sceneId, record.post.size());
  } else if (type == kRenderReadyJsonContent) {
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

void CZvSmartKMLScene::UpdateState(int32_t op, void* arg) {
  if (op == kSceneStateVisible) {
    if (arg == nullptr) return;
    m_visible = *static_cast<bool*>(arg);
    for (const vitrel::SmartPtr<SmartGrid>& grid : m_grids) grid->SetComponentsVisible(m_visible);
  } else if (op == kSceneStateChange) {
    dropGrids();
    if (m_config.sceneType != kSceneTypeConfig) {
      m_loader->resetState();
      m_resources->releaseMerged();
    }
  }
}

void CZvSmartKMLScene::dropGrids() {
  for (const vitrel::SmartPtr<SmartGrid>& grid : m_grids) grid->ReleaseContent();
  m_grids.clear();
}

void CZvSmartKMLScene::stop() {
  m_loader->releaseListener();
  dropGrids();
}

}  // namespace smartmap
