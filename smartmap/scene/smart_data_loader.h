// The scene data loader of a KML scene: it turns the scene's load requests
// into requests to the map service ("ws/mps/scene" with a query), keeps the
// parameters of each request in flight under the request flag the service
// returns, receives the answers through the view's response listener list,
// checks their envelope and hands the decoded payload to an expansion task
// on the view's pool, which parses it into a smart grid for the scene. For
// each scene or data-source id it keeps a load status that the scene reads
// to decide whether to load again.
//
// Threads: requests on the logic thread; answers on the data service's
// threads; the expansion on a pool worker. The parameter and status tables
// each have their own mutex; removing a listener waits for its callbacks in
// flight on other threads.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "map_data/online_data/map_data_records.h"
#include "render/base/ref_counted.h"
#include "smartmap/kml_parser.h"
#include "smartmap/smart_gen_text_task.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace smartmap {

class SmartGrid;

// Load states of a scene or data-source id (0 when the table has none).
inline constexpr int32_t kLoadStatusNone = 0;
inline constexpr int32_t kLoadStatusRequested = 2;
inline constexpr int32_t kLoadStatusReceived = 3;
inline constexpr int32_t kLoadStatusEntrusted = 4;
inline constexpr int32_t kLoadStatusExpanded = 5;
inline constexpr int32_t kLoadStatusRequestFailed = 6;
inline constexpr int32_t kLoadStatusNotExpanded = 7;

// The scene request.
inline constexpr char kSceneRequestPath[] = "ws/mps/scene";
inline constexpr int32_t kSceneQueryVersion = 1610;
inline constexpr uint32_t kSceneRequestPriority = 300;
// The request method of scene requests (the map-data request's POST).
inline constexpr uint8_t kSceneRequestMethodPost = 1;
// Answer states after which the scene loads again.
inline constexpr int32_t kAnswerStateFailed = 1;
inline constexpr int32_t kAnswerStateRefused = 3;

// The expansion task's words and name.
inline constexpr int32_t kSceneExpandSourceType = -1;
inline constexpr uint32_t kSceneExpandCategory = 4;
inline constexpr uint32_t kSceneExpandType = 2;
inline constexpr int32_t kSceneExpandPriority = 4096;
inline constexpr int32_t kSceneExpandKind = 310;
inline constexpr size_t kSceneExpandNameChars = 48;

// The parameters of one scene request; the scene fills it.
struct SceneRequestParam {
  // The scene key for a scene's own load; the post text (already a query
  // of escaped values) for a bound data source.
  std::string requestKey;
  std::string userKey;
  // The owning scene's key for a bound data source; empty for an own load.
  std::string sceneKey;
  std::string deviceGrade;
  int64_t sceneId = 0;
  int64_t dataSourceId = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  float cameraPitch = 0.0f;
  bool serviceFlag = false;
  // A failed own load is reported to the host.
  bool force = false;
  double gpsLongitude = 999.0;
  double gpsLatitude = 999.0;
  double gpsHeight = 0.0;

  // The id the load status is kept under: the scene id, or the data-source
  // id when the scene id is 0. A bound data source's own (its failure must not read as its scene's,
  // and its scene asks by that id whether to send it again).
  int64_t statusId() const {
    if (!sceneKey.empty() && dataSourceId != 0) return dataSourceId;
    return sceneId != 0 ? sceneId : dataSourceId;
  }
  bool isOwnLoad() const { return sceneId == dataSourceId; }
};

// The query field that names the scene of an own load.
inline constexpr char kSceneKeyField[] = "scene_key";

// The query of a scene request: "smbversion=1610&<key>&devicegrade=<grade>
// &camerapitch=%f&gpslon=%f&gpslat=%f". For an own load <key> is
// "scene_key=" and the percent-encoded scene key; a bound source's post text
// goes in as it stands (its fields were escaped when it was built). The
// device grade is percent-encoded.
std::string SceneRequestQuery(const SceneRequestParam& param);

// The decimal text of a scene or data-source id ("%ld").
std::string DecimalId(int64_t value);

// Receives the map service's scene answers (and configuration data).
class SmartResponseListener {
 public:
  virtual ~SmartResponseListener() = default;
  virtual void OnResponseSmartmap(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer) = 0;
  virtual void NotifySmartConfig(const std::string& sceneKey, int32_t status, const uint8_t* data, uint32_t size) {
    (void)sceneKey;
    (void)status;
    (void)data;
    (void)size;
  }
};

// The view's list of response listeners, and the request listener of every
// scene request: each answer is offered to every registered listener.
class SmartResponseListenerList : public veld::mapdata::MapDataRequestListener {
 public:
  // Appends; null and a listener already present are ignored.
  void add(SmartResponseListener* listener);
  // Erases, then waits while another thread is inside a callback of this
  // listener; from inside its own callback it returns at once.
  void remove(SmartResponseListener* listener);
  void dispatch(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer);
  void dispatchConfig(const std::string& sceneKey, int32_t status, const uint8_t* data, uint32_t size);
  void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) override {
    dispatch(requestId, buffer);
  }
  size_t size();

 private:
  template <typename Call>
  void forEach(const Call& call);

  std::mutex m_mutex;
  std::condition_variable m_idle;
  std::vector<SmartResponseListener*> m_listeners;
  std::unordered_map<std::thread::id, SmartResponseListener*> m_calling;
};

// What a loader needs of its view.
class SmartLoaderHost {
 public:
  virtual ~SmartLoaderHost() = default;
  // The view's map-service base address (read for every request).
  virtual std::string serviceBaseUrl() = 0;
  // Sends a request; the request flag, 0 when refused.
  virtual uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                                  veld::mapdata::MapDataRequestListener& listener) = 0;
  // The failed load of `idText` for the scene `ownerGuid` (the host's
  // business notice); nothing without a business observer.
  virtual void postLoadFailure(int32_t ownerGuid, const std::string& idText) = 0;
  // The view's list; answers reach loaders only through it.
  virtual SmartResponseListenerList* responseListeners() = 0;
};

// The content one expansion made, for the scene.
struct SmartExpandResult {
  int32_t ownerGuid = 0;
  std::string sceneKey;
  std::string kmzId;
  std::string dataSourceText;
  vitrel::SmartPtr<SmartGrid> grid;
};

// Where expanded content goes; called on the pool worker (the scene posts
// it to its logic thread).
class SmartExpandReceiver {
 public:
  virtual ~SmartExpandReceiver() = default;
  virtual void OnSceneExpanded(SmartExpandResult& result) = 0;
  // A forced own load failed (the host was told too); on the thread of the
  // request or of the answer.
  virtual void OnLoadFailed(int32_t ownerGuid, const std::string& idText) {
    (void)ownerGuid;
    (void)idText;
  }
};

// Parses a decoded (or, with the check flag, a still enveloped) scene
// payload into a new smart grid and hands it to its receiver.
class CZvSmartMapExpandTask : public MapDataLoadTaskBase {
 public:
  CZvSmartMapExpandTask(vitrel::Framework* framework, int32_t ownerGuid, const std::string& kmzId,
                        const std::string& dataSourceText, const std::string& sceneKey,
                        std::atomic<int32_t>* statusCell = nullptr);
  ~CZvSmartMapExpandTask() override;

  // The body as received: the run checks its CRC and decodes it.
  void setRawBuffer(const uint8_t* bytes, uint32_t length);
  void setDecodedBuffer(const uint8_t* bytes, uint32_t length, int32_t screenWidth, int32_t screenHeight);
  void setScreenSize(int32_t width, int32_t height) {
    m_screenWidth = width;
    m_screenHeight = height;
  }
  void setContext(const KmlParseSceneContext& context) { m_context = context; }
  // Keeps the owner of the status cell alive while the task lives (a task
  // may run after the loader that queued it went).
  void keepStatusCell(std::shared_ptr<void> owner) { m_statusOwner = std::move(owner); }
  // Held weakly: a scene gone before the run ends receives nothing.
  void setReceiver(std::weak_ptr<SmartExpandReceiver> receiver) { m_receiver = std::move(receiver); }

  void Run() override { RunTask(); }
  // True when a grid was made and handed on.
  bool RunTask();

  const std::vector<uint8_t>& buffer() const { return m_buffer; }
  bool checkFlag() const { return m_check; }
  const std::string& kmzId() const { return m_kmzId; }
  const std::string& dataSourceText() const { return m_dataSourceText; }
  int32_t ownerGuid() const { return m_ownerGuid; }

 private:
  class ExpandNoticeSink;

  int32_t m_ownerGuid;
  std::string m_sceneKey;
  std::vector<uint8_t> m_buffer;
  std::string m_kmzId;
  std::string m_dataSourceText;
  int32_t m_screenWidth = 0;
  int32_t m_screenHeight = 0;
  KmlParseSceneContext m_context;
  std::atomic<int32_t>* m_statusCell;
  std::shared_ptr<void> m_statusOwner;
  bool m_check = true;
  std::weak_ptr<SmartExpandReceiver> m_receiver;
};

class CZvSmartMapDataLoader : public vitrel::RefCounted, public SmartResponseListener {
 public:
  // `host` outlives the loader.
  CZvSmartMapDataLoader(const std::string& sceneIdText, SmartLoaderHost* host);
  ~CZvSmartMapDataLoader() override;

  // Keeps the framework (null: the framework it was bound to is gone) and
  // registers with the view's listener list.
  void initialise(vitrel::Framework* framework);
  // Leaves the list it joined (whatever its framework); no answer reaches
  // the loader after this returns. The scene calls it when it stops or
  // unbinds, and the loader's destruction does.
  void releaseListener();

  // Sends the request of `param`; false only for null.
  bool RequestFromMapData(const SceneRequestParam* param);
  void OnResponseSmartmap(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer) override;

  int32_t statusOf(int64_t id);
  void resetState() { m_pendingSceneId.store(0, std::memory_order_relaxed); }
  bool isValid() const { return m_pendingSceneId.load(std::memory_order_relaxed) > 0; }

  void setOwnerGuid(int32_t guid) { m_ownerGuid.store(guid, std::memory_order_relaxed); }
  int32_t ownerGuid() const { return m_ownerGuid.load(std::memory_order_relaxed); }
  void setPendingSceneId(int64_t id) { m_pendingSceneId.store(id, std::memory_order_relaxed); }
  // Set before requests; read by the answers' threads.
  void setContext(const KmlParseSceneContext& context);
  KmlParseSceneContext context();
  void setReceiver(std::weak_ptr<SmartExpandReceiver> receiver);
  bool firstRequestPending() const { return m_firstRequestPending.load(std::memory_order_relaxed); }
  size_t requestsInFlight();
  const std::string& sceneIdText() const { return m_sceneIdText; }
  int64_t pendingSceneId() const { return m_pendingSceneId.load(std::memory_order_relaxed); }

 protected:
  vitrel::Framework* loaderFramework() const { return m_framework; }
  // Registers with the view's listener list (again: nothing changes); it
  // is left by releaseListener.
  void joinListenerList();
  SmartLoaderHost* loaderHost() const { return m_host; }
  void markFirstRequestSent() { m_firstRequestPending.store(false, std::memory_order_relaxed); }

 private:
  // An answer that arrived while a request of this loader was being sent,
  // before its flag was known: kept (a copy of its bytes) until the send
  // returns the flag it belongs to.
  struct EarlyAnswer {
    uint64_t requestFlag = 0;
    int32_t networkType = 0;
    int32_t networkStatus = 0;
    bool hasData = false;
    std::vector<uint8_t> bytes;
  };

  void setStatus(int64_t id, int32_t status);
  void eraseStatus(int64_t id);
  void notifyFailure(const SceneRequestParam& param);
  // Records the sent request under `flag` and takes out an answer to it that
  // came before; the last send to return drops the other early answers.
  bool finishSend(uint64_t flag, const SceneRequestParam& record, EarlyAnswer& early);
  void handleAnswer(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer, SceneRequestParam& record);

  SmartLoaderHost* m_host;
  std::atomic<int32_t> m_ownerGuid{0};
  vitrel::Framework* m_framework = nullptr;
  std::atomic<bool> m_firstRequestPending{true};
  std::atomic<int64_t> m_pendingSceneId{0};
  std::string m_sceneIdText;
  std::mutex m_contextMutex;
  KmlParseSceneContext m_context;
  std::weak_ptr<SmartExpandReceiver> m_receiver;
  std::mutex m_paramsMutex;
  std::map<uint64_t, SceneRequestParam> m_sceneParams;
  // Sends under way (the service may answer before it returns the flag)
  // and the answers they may own; both under m_paramsMutex.
  int32_t m_sending = 0;
  std::vector<EarlyAnswer> m_earlyAnswers;
  std::mutex m_statusMutex;
  std::map<int64_t, int32_t> m_status;
  // The list the loader joined (null: none).
  std::mutex m_listenMutex;
  SmartResponseListenerList* m_listeningTo = nullptr;
};

}  // namespace smartmap
