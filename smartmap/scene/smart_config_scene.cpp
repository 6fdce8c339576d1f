/*
 * Turns a scene's settings, the view's state and the recorded clicks into a configuration query,
 * then passes the answer to an expansion task on the pool. loadScenes fills a ConfigRequestParam
 * and RequestConfig sends it; the answer comes back in the query's results or later through
 * NotifySmartConfig, and both ways end in ExpandData. The shared status cell steers this:
 * RequestConfig sends nothing while it shows work under way, and OnCulling reads it to retry
 * failures. m_awaiting lets one answer per request through to expansion, and m_keyMutex guards the
 * key and receiver that the callback thread reads.
 */
#include "smartmap/scene/smart_config_scene.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <utility>

#include "map_data/loader/map_data_loader.h"
#include "qtk/host_hooks.h"
#include "qtk/strings.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "smartmap/service/smart_kv_records.h"
#include "smartmap/smart_log.h"

namespace smartmap {
namespace {

constexpr double kLocationEpsilon = 1e-8;

// Failed encoding and empty input both give an empty string, so the query then carries an empty
// field instead of raw text.
std::string ConfigEscaped(const std::string& text) {
  std::string out;
  if (text.empty() || !qtk::UrlEscapeComponent(text.data(), static_cast<int>(text.size()), &out)) return std::string();
  return out;
}

// One component off its preset is enough: (999, 999, 0) is unknown, (116.5, 39.9, 0) is known.
// Height is measured against 0, not 999, to match the defaults of ConfigRequestParam.
bool ConfigKnownLocation(double longitude, double latitude, double height) {
  return std::fabs(kUnknownLocation - longitude) > kLocationEpsilon ||
         std::fabs(kUnknownLocation - latitude) > kLocationEpsilon || std::fabs(height) > kLocationEpsilon;
}

// A decimal click count; text that is no number counts 0.
long ConfigClickCount(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const long value = strtol(text.c_str(), &end, 10);
  // The whole text must be digits as strtol reads them: "12" gives 12, "12a" stops at the 'a' and
  // gives 0. A number too large for long comes back as the nearest limit of the type.
  return end != nullptr && *end == '\0' ? value : 0;
}

}  // namespace

void SmartConfigHost::hostLog(int32_t level, const std::string& line) {
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    // The line goes in as an argument of "%s", so a percent sign inside it is not read as a
    // format.
    sink->Log(kSmartLogTag, "load", __PRETTY_FUNCTION__, __LINE__, 0, level, "%s", line.c_str());
  }
}

// --- click records ---

std::string ReadClickRecords(fsdata::MapDataLoader* store, const std::string& table) {
  if (store == nullptr || table.empty()) return std::string();
  std::string recorded;
  // Clicks count only together with the scene key they were recorded under; without that key the
  // text is empty and the entries stay in the store.
  if (!store->getConfigDataWithTable(kSmartRecordStoreKind, table, kSmartRecordClickSection, kClickSceneKeyKey,
                                     recorded) ||
      recorded.empty()) {
    return std::string();
  }
  std::vector<std::string> keys;
  store->getAllConfigKeyWithTable(kSmartRecordStoreKind, table, kSmartRecordClickSection, keys);
  std::string entries;
  for (const std::string& key : keys) {
    // The scene key lives in the same section as the clicks and would otherwise be sent as a
    // placemark.
    if (key == kClickSceneKeyKey) continue;
    std::string value;
    store->getConfigDataWithTable(kSmartRecordStoreKind, table, kSmartRecordClickSection, key, value);
    // The longest 64-bit long takes 20 characters with its sign, so 24 bytes hold it and the
    // terminator.
    char count[24];
    snprintf(count, sizeof count, "%ld", ConfigClickCount(value));
    // The comma goes before each entry but the first: keys 7 and 9 with counts 2 and 1 give
    // "7:2,9:1".
    if (!entries.empty()) entries.push_back(',');
    entries.append(key).push_back(':');
    entries.append(count);
  }
  if (entries.empty()) {
    // The scene key alone is no click: it goes, and nothing is sent.
    store->removeConfigDataWithTable(kSmartRecordStoreKind, table, kSmartRecordClickSection, kClickSceneKeyKey);
    return std::string();
  }
  const std::string main = std::string(kClickInfoPrefix) + recorded;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("mainSceneKey");
  writer.String(main.data(), static_cast<rapidjson::SizeType>(main.size()));
  writer.Key("subSceneKey");
  writer.String(entries.data(), static_cast<rapidjson::SizeType>(entries.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Removes the scene key along with the clicks, so the next ReadClickRecords on this table returns
// empty until a new key is recorded.
void DropClickRecords(fsdata::MapDataLoader* store, const std::string& table) {
  if (store == nullptr || table.empty()) return;
  store->removeAllConfigDataWithTable(kSmartRecordStoreKind, table, kSmartRecordClickSection);
}

// Formats twice with the same arguments, first to measure and then to write, so no length limit
// has to be assumed for the encoded texts. A change to the argument list must be made in both
// calls.
std::string ConfigQueryText(const ConfigRequestParam& param, const std::string& clickText) {
  const std::string category = ConfigEscaped(param.categoryId);
  const std::string clicks = ConfigEscaped(clickText);
  const char* format =
      "smbversion=%d&type=0&category_id=%s&gpslon=%f&gpslat=%f&maplon=%f&maplat=%f&adcode=%d&scene_key=%s&"
      "camerapitch=%f";
  const int length = snprintf(nullptr, 0, format, kSceneQueryVersion, category.c_str(), param.gpsLongitude,
                              param.gpsLatitude, param.mapLongitude, param.mapLatitude, param.adcode, clicks.c_str(),
                              static_cast<double>(param.cameraPitch));
  if (length <= 0) return std::string();
  // One byte more than the measured length, because snprintf also writes a terminator; the resize
  // below takes it off again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  snprintf(&text[0], text.size(), format, kSceneQueryVersion, category.c_str(), param.gpsLongitude, param.gpsLatitude,
           param.mapLongitude, param.mapLatitude, param.adcode, clicks.c_str(), static_cast<double>(param.cameraPitch));
  text.resize(static_cast<size_t>(length));
  return text;
}

// --- configuration loader ---

CZvSmartMapConfigLoader::CZvSmartMapConfigLoader(const std::string& sceneIdText, SmartLoaderHost* loaderHost,
                                                 SmartConfigHost* configHost)
    : CZvSmartMapDataLoader(sceneIdText, loaderHost), m_configHost(configHost) {}

CZvSmartMapConfigLoader::~CZvSmartMapConfigLoader() { releaseListener(); }

// The receiver is held weakly, so the loader does not keep the scene's inbox alive. The lock is
// needed because ExpandData may read it on the data service's thread.
void CZvSmartMapConfigLoader::setConfigReceiver(std::weak_ptr<SmartExpandReceiver> receiver) {
  std::lock_guard<std::mutex> lock(m_keyMutex);
  m_configReceiver = std::move(receiver);
}

// Returns a copy made under the lock, so callers can compare or log it without holding the mutex.
// The mutex is not recursive: do not call this with m_keyMutex held.
std::string CZvSmartMapConfigLoader::sceneKey() {
  std::lock_guard<std::mutex> lock(m_keyMutex);
  return m_sceneKey;
}

bool CZvSmartMapConfigLoader::RequestConfig(const ConfigRequestParam* param) {
  if (param == nullptr) return false;
  // The old status is kept because a refused query must put it back. Only none, request failed and
  // not expanded let a new request start.
  const int32_t before = status();
  if (before != kLoadStatusNone && before != kLoadStatusRequestFailed && before != kLoadStatusNotExpanded) return true;
  {
    // Stored ahead of the query, because NotifySmartConfig drops an answer whose key differs from
    // this one.
    std::lock_guard<std::mutex> lock(m_keyMutex);
    m_sceneKey = param->sceneKey;
  }
  if (m_configHost == nullptr) return false;
  fsdata::MapDataLoader* store = m_configHost->clickStore();
  const std::string clicks = ReadClickRecords(store, param->clickStoreName);
  veld::DataQueryParam query;
  query.dataType = kConfigQueryKind;
  query.priority = kConfigQuerySubKind;
  if (param->forceIO) query.extra.forceBits |= veld::mapdata::kDataQueryForceRead;
  query.datakeys.push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
  query.extra.zoom = param->zoom;
  query.extra.identifier = DecimalId(param->engineId);
  query.extra.isOzk = param->serviceFlag;
  query.extra.append_param = param->sceneKey;
  query.extra.devicegrade = param->deviceGrade;
  query.extQuery = ConfigQueryText(*param, clicks);
  // Joined before the query, since an answer that is not local reaches the loader through the
  // listener list.
  joinListenerList();
  if (param->forceIO) m_configHost->registerConfigObserver();
  // Set before the query: its answer may arrive on the data service's
  // thread before the query returns.
  m_awaiting.store(true, std::memory_order_release);
  m_status->store(kLoadStatusRequested, std::memory_order_release);
  std::vector<veld::DataQueryResult> results;
  const bool accepted = m_configHost->queryConfig(query, results);
  if (!accepted) {
    // Rolls back only if the status is still "requested"; if a callback has changed it in the
    // meantime, that newer value stays. With the old status back in place, a later call passes the
    // check at the top again.
    int32_t requested = kLoadStatusRequested;
    m_status->compare_exchange_strong(requested, before, std::memory_order_acq_rel);
    m_awaiting.store(false, std::memory_order_release);
    m_configHost->releaseResults(results);
    SMART_LOGE("[this=%p]load smartconfig data error!", static_cast<void*>(this));
    char line[64];
    snprintf(line, sizeof line, "[this=%p]load smartconfig data error!", static_cast<void*>(this));
    m_configHost->hostLog(kHostLogError, line);
    return false;
  }
  markFirstRequestSent();
  // The clicks sent leave the store only now that the request was taken.
  if (!clicks.empty()) DropClickRecords(store, param->clickStoreName);
  // A local answer is used only when the cache was allowed and the first result is free of error
  // and not empty. Otherwise m_awaiting stays set and the callback delivers the data.
  if (!param->forceIO && !results.empty() && results.front().errorCode == 0 && !results.front().data.empty()) {
    bool expected = true;
    // The callback may be running at the same moment; whichever side flips the flag to false
    // expands its data and the other drops its own.
    if (m_awaiting.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) {
      ExpandData(results.front().data.data(), static_cast<uint32_t>(results.front().data.size()));
    }
  }
  // ExpandData was given a pointer into these results, so they must not be freed before it
  // returns.
  m_configHost->releaseResults(results);
  if (m_configHost->loadCostTraces()) {
    SMART_LOGI("[this=%p]load_cost request_config engineID: %d, sceneKey length: %zu, forceIO: %d, param length: %zu",
               static_cast<void*>(this), param->engineId, param->sceneKey.size(), param->forceIO ? 1 : 0,
               query.extQuery.size());
  }
  SMART_LOGI("[this=%p]smartconfig data request. scenekey length:%zu status:%d forceIO:%d", static_cast<void*>(this),
             param->sceneKey.size(), status(), param->forceIO ? 1 : 0);
  return true;
}

void CZvSmartMapConfigLoader::NotifySmartConfig(const std::string& key, int32_t answerStatus, const uint8_t* data,
                                                uint32_t size) {
  // Answers for other scene keys are not this loader's and leave its state untouched.
  if (key != sceneKey()) return;
  // As an answer code, kLoadStatusExpanded is treated as a failure just like
  // kLoadStatusRequestFailed. Either one sets the status that makes OnCulling retry.
  if (answerStatus == kLoadStatusExpanded || answerStatus == kLoadStatusRequestFailed) {
    m_status->store(kLoadStatusRequestFailed, std::memory_order_release);
    SMART_LOGE("[this=%p]smartconfig data callback net error! sceneKey length:%zu", static_cast<void*>(this),
               key.size());
    if (m_configHost != nullptr) {
      char line[96];
      snprintf(line, sizeof line, "[this=%p]smartconfig data callback net error! sceneKey length:%zu",
               static_cast<void*>(this), key.size());
      m_configHost->hostLog(kHostLogError, line);
    }
    return;
  }
  // Only the first answer to a request is taken.
  bool expected = true;
  if (!m_awaiting.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) return;
  if (m_configHost != nullptr && m_configHost->loadCostTraces()) {
    SMART_LOGI("[this=%p]load_cost recieve_config sceneKey length: %zu, size: %u", static_cast<void*>(this), key.size(),
               size);
  }
  SMART_LOGI("[this=%p]smartconfig data callback. scenekey length:%zu size:%u", static_cast<void*>(this), key.size(),
             size);
  ExpandData(data, size);
}

// Moves the status from received to entrusted and queues the task. True means only that there was
// data: when the queue refuses the task, the result is still true and the failure shows as
// kLoadStatusNotExpanded, which OnCulling retries.
bool CZvSmartMapConfigLoader::ExpandData(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0) return false;
  m_status->store(kLoadStatusReceived, std::memory_order_release);
  const std::string key = sceneKey();
  auto task = vitrel::MakeSmart<CZvSmartMapExpandTask>(loaderFramework(), ownerGuid(), key, DecimalId(pendingSceneId()),
                                                       key, m_status.get());
  // The constructor took a bare pointer to the status cell; this shared reference keeps the cell
  // alive if the task outlives the loader.
  task->keepStatusCell(m_status);
  task->setRawBuffer(data, size);
  task->setContext(context());
  {
    std::lock_guard<std::mutex> lock(m_keyMutex);
    task->setReceiver(m_configReceiver);
  }
  vitrel::Framework* framework = loaderFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  // Entrusted before it is queued: a fast worker's result is not
  // overwritten.
  m_status->store(kLoadStatusEntrusted, std::memory_order_release);
  if (!zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get())) {
    m_status->store(kLoadStatusNotExpanded, std::memory_order_release);
    SMART_LOGE("[this=%p]smartconfig Entrust task error! sceneKey length:%zu", static_cast<void*>(this), key.size());
    if (m_configHost != nullptr) {
      char line[96];
      snprintf(line, sizeof line, "[this=%p]smartconfig Entrust task error! sceneKey length:%zu",
               static_cast<void*>(this), key.size());
      m_configHost->hostLog(kHostLogError, line);
    }
  }
  return true;
}

// --- configuration scene ---

CZvSmartConfigScene::CZvSmartConfigScene(const SceneConfig& config, SmartLoaderHost* loaderHost, SmartSceneHost* host,
                                         SmartConfigHost* configHost)
    : CZvSmartKMLScene(config, loaderHost, host),
      m_configHost(configHost),
      m_configLoader(vitrel::MakeSmart<CZvSmartMapConfigLoader>(config.sceneIdText, loaderHost, configHost)) {
  // Configuration content goes to the inbox inherited from the KML scene.
  m_configLoader->setConfigReceiver(m_contentReceiver);
}

// stop() and the loader's own destructor release the listener too, so releaseListener has to bear
// repeated calls.
CZvSmartConfigScene::~CZvSmartConfigScene() { m_configLoader->releaseListener(); }

// Once a framework is set, further calls return true without binding again, so the loader is
// initialised a single time.
bool CZvSmartConfigScene::bindFramework(vitrel::Framework* bound) {
  if (m_framework != nullptr) return true;
  CZvSmartKMLScene::bindFramework(bound);
  m_configLoader->initialise(bound);
  return true;
}

void CZvSmartConfigScene::stop() {
  m_configLoader->releaseListener();
  CZvSmartKMLScene::stop();
}

// Serves both the first load and the retries from OnCulling. Without a framework it does nothing;
// without a view the map centre, zoom and pitch keep their zero defaults.
void CZvSmartConfigScene::loadScenes(bool force) {
  (void)force;
  if (m_framework == nullptr) return;
  const SceneConfig& scene = config();
  ConfigRequestParam param;
  param.categoryId = scene.sceneIdText;
  param.sceneKey = scene.sceneKey;
  param.clickStoreName = scene.clickStoreName;
  param.sceneId = scene.sceneId;
  param.serviceFlag = scene.serviceFlag;
  param.engineId = static_cast<int32_t>(scene.engineId);
  if (SmartSceneHost* view = m_host) {
    view->mapCenter(param.mapLongitude, param.mapLatitude);
    param.zoom = view->zoom();
    param.cameraPitch = view->cameraPitch();
    param.deviceGrade = view->deviceGrade();
  }
  param.gpsLongitude = scene.gpsLongitude;
  param.gpsLatitude = scene.gpsLatitude;
  param.gpsHeight = scene.gpsHeight;
  // Counts 0, 1 and 2 force a read past the cache; at count 3 the flag is false, so RequestConfig
  // skips the observer registration and may take a local answer.
  param.forceIO = retryCount() != kConfigCacheRetry;
  if (ConfigKnownLocation(param.gpsLongitude, param.gpsLatitude, param.gpsHeight)) {
    // getAdCode expects millionths of a degree: 116.5 becomes 116500000. For an unknown location
    // the code stays 0.
    param.adcode = getAdCode(param.gpsLongitude * 1e6, param.gpsLatitude * 1e6, param.gpsHeight * 1e6);
  }
  // Both values must be set before RequestConfig, because a local answer is expanded inside that
  // call and ExpandData reads them.
  m_configLoader->setOwnerGuid(scene.guid);
  m_configLoader->setPendingSceneId(scene.sceneId);
  m_configLoader->RequestConfig(&param);
}

void CZvSmartConfigScene::OnCulling(SmartCullFrame& frame) {
  SmartSceneHost* view = m_host;
  // While the view's state flag is on, both the base culling and the retry are skipped.
  if (view != nullptr && !view->isStateFlagOff()) return;
  CZvSmartKMLScene::OnCulling(frame);
  const int32_t status = m_configLoader->status();
  if (retryCount() < kSceneRetryLimit && (status == kLoadStatusRequestFailed || status == kLoadStatusNotExpanded)) {
    // The request goes out before the count rises, so the first retry still runs with count 0 and
    // the fourth is the one that sees 3. An accepted request changes the status, which keeps the
    // following frames from retrying until it fails again.
    loadScenes(false);
    ++m_retryCount;
    SMART_LOGI("[this=%p]retry status:%d, retrycount:%d", static_cast<void*>(this), status, retryCount());
  }
}

int32_t CZvSmartConfigScene::getAdCode(double longitudeE6, double latitudeE6, double heightE6) {
  (void)heightE6;
  std::vector<int32_t> codes;
  // Longitudes up to 180 degrees scale to 180000000, well within int32_t; the cast cuts off any
  // remaining fraction. No host counts as a failed look-up.
  const int32_t checked = m_configHost != nullptr
                              ? m_configHost->checkAdcode(static_cast<int32_t>(longitudeE6),
                                                          static_cast<int32_t>(latitudeE6), kAdcodeLookupLevel, codes)
                              : -1;
  if (checked == 0 && !codes.empty()) return codes.front();
  // The position itself is not logged.
  SMART_LOGI("[this=%p]getAdCode failed!!! status: %d", static_cast<void*>(this), checked);
  return 0;
}

// --- package scene ---

CZvSmartPackageScene::~CZvSmartPackageScene() = default;

bool SceneTakesTouches(const CZvSmartKMLScene* scene) {
  // The cast yields null for a null scene and for other scene types, so both take touches.
  const auto* package = dynamic_cast<const CZvSmartPackageScene*>(scene);
  if (package == nullptr || package->packageObject() == nullptr) return true;
  // Only bit 1 matters: flags 3 gives 2 and blocks touches, flags 1 gives 0 and allows them.
  return (package->packageObject()->flags & kPackageFlagNoTouch) == 0;
}

}  // namespace smartmap
