/*
 * Turns scene load parameters into a posted query, matches the service's answers to their requests
 * by flag, and queues a pool task that parses each decoded payload. Answers come through a
 * listener list the loader joins in initialise and leaves in releaseListener. RequestFromMapData
 * files each request once its flag is known. OnResponseSmartmap takes it out again, and
 * handleAnswer opens the envelope and queues the expansion task. The request table, the status
 * table and the context have separate mutexes, and callbacks to listeners, host and receiver run
 * with none of them held.
 */
#include "smartmap/scene/smart_data_loader.h"

#include <inttypes.h>
#include <stdio.h>

#include <algorithm>
#include <utility>

#include "qtk/strings.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "smartmap/scene/kml_engine.h"
#include "smartmap/scene/smart_scene_envelope.h"
#include "smartmap/smart_data_cache.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_log.h"

namespace smartmap {
namespace {

// Yields an empty string when escaping fails, so the field still appears in the query but with no
// value.
std::string Escaped(const std::string& text) {
  std::string out;
  if (!qtk::UrlEscapeComponent(text.data(), static_cast<int>(text.size()), &out)) return std::string();
  return out;
}

}  // namespace

// The longest value, INT64_MIN, takes 20 characters with its sign, so 24 bytes hold it with the
// terminator and nothing is cut off.
std::string DecimalId(int64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

// Returns an empty string when formatting fails. RequestFromMapData does not send an empty query
// and records the load as failed.
std::string SceneRequestQuery(const SceneRequestParam& param) {
  // An own load names its scene as a field of the form; a bound source's
  // post text is a run of fields already.
  const std::string key =
      param.sceneKey.empty() ? std::string(kSceneKeyField) + "=" + Escaped(param.requestKey) : param.requestKey;
  const std::string grade = Escaped(param.deviceGrade);
  const char* format = "smbversion=%d&%s&devicegrade=%s&camerapitch=%f&gpslon=%f&gpslat=%f";
  // The first pass only measures, because the key has no fixed upper length. Both passes must get
  // the same format and arguments, or the text would be cut or carry stray bytes at its end. With
  // %f a position left at its default of 999.0 is sent as 999.000000.
  const int length = snprintf(nullptr, 0, format, kSceneQueryVersion, key.c_str(), grade.c_str(),
                              static_cast<double>(param.cameraPitch), param.gpsLongitude, param.gpsLatitude);
  if (length <= 0) return std::string();
  // One byte more than the measured length, for the terminator snprintf writes; the resize below
  // drops it, so the query's size is its text alone.
  std::string query(static_cast<size_t>(length) + 1, '\0');
  snprintf(&query[0], query.size(), format, kSceneQueryVersion, key.c_str(), grade.c_str(),
           static_cast<double>(param.cameraPitch), param.gpsLongitude, param.gpsLatitude);
  query.resize(static_cast<size_t>(length));
  return query;
}

// --- response listener list ---

void SmartResponseListenerList::add(SmartResponseListener* listener) {
  // Registering twice would deliver each answer twice, while remove erases a single entry; keeping
  // entries unique makes one remove enough.
  if (listener == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (SmartResponseListener* present : m_listeners) {
    if (present == listener) return;
  }
  m_listeners.push_back(listener);
}

// The erase stops later passes from choosing the listener, and the wait covers a pass that has
// already chosen it. Once this returns, no other thread is inside a callback of the listener, so
// its owner may destroy it. A caller must not hold a lock that such a callback needs, or both
// would wait for ever.
void SmartResponseListenerList::remove(SmartResponseListener* listener) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
    if (*it == listener) {
      m_listeners.erase(it);
      break;
    }
  }
  const std::thread::id self = std::this_thread::get_id();
  m_idle.wait(lock, [&] {
    for (const auto& entry : m_calling) {
      // Entries of the calling thread are passed over: a listener that removes itself from its own
      // callback would otherwise wait for that callback to end.
      if (entry.second == listener && entry.first != self) return false;
    }
    return true;
  });
}

size_t SmartResponseListenerList::size() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_listeners.size();
}

template <typename Call>
void SmartResponseListenerList::forEach(const Call& call) {
  // The pass runs over a copy, so callbacks may add or remove listeners without disturbing the
  // loop. A listener added during the pass is first called in the next one. A copied pointer may
  // have gone stale, so it is only compared, not followed, until it is found in the list again.
  std::vector<SmartResponseListener*> snapshot;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    snapshot = m_listeners;
  }
  const std::thread::id self = std::this_thread::get_id();
  for (SmartResponseListener* listener : snapshot) {
    bool registered = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Clearing the previous entry, checking registration and marking the next call happen under
      // one lock. A concurrent remove thus either comes first, and the listener is skipped, or
      // comes later and finds the mark to wait on. Checking and marking under separate locks would
      // let remove return just before the call.
      m_calling.erase(self);
      for (SmartResponseListener* present : m_listeners) registered = registered || present == listener;
      if (registered) m_calling[self] = listener;
    }
    // Wakes a remove that waits for the listener this thread has just finished with, without
    // making it wait for the rest of the pass.
    m_idle.notify_all();
    if (registered) call(listener);
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calling.erase(self);
  }
  m_idle.notify_all();
}

void SmartResponseListenerList::dispatch(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer) {
  forEach([&](SmartResponseListener* listener) { listener->OnResponseSmartmap(requestFlag, answer); });
}

void SmartResponseListenerList::dispatchConfig(const std::string& sceneKey, int32_t status, const uint8_t* data,
                                               uint32_t size) {
  forEach([&](SmartResponseListener* listener) { listener->NotifySmartConfig(sceneKey, status, data, size); });
}

// --- expansion task ---

CZvSmartMapExpandTask::CZvSmartMapExpandTask(vitrel::Framework* framework, int32_t ownerGuid, const std::string& kmzId,
                                             const std::string& dataSourceText, const std::string& sceneKey,
                                             std::atomic<int32_t>* statusCell)
    : MapDataLoadTaskBase(framework, kSceneExpandSourceType, kSceneExpandCategory, kSceneExpandPriority,
                          kSceneExpandType),
      m_ownerGuid(ownerGuid),
      m_sceneKey(sceneKey),
      m_kmzId(kmzId),
      m_dataSourceText(dataSourceText),
      m_statusCell(statusCell) {
  // The name is cut at 48 characters by snprintf when the ids are long. With both ids "12" it
  // reads SmartMapExpand--1-4096-12-12.
  SetKind(kSceneExpandKind);
  char name[kSceneExpandNameChars + 1];
  snprintf(name, sizeof name, "SmartMapExpand-%d-%d-%s-%s", kSceneExpandSourceType, kSceneExpandPriority, kmzId.c_str(),
           dataSourceText.c_str());
  SetName(name);
}

// Covers a task that is dropped before it runs or whose run fails. Only a cell still at 4
// (entrusted) becomes 7 (not expanded); a cell at 5 (expanded) keeps its value, as does one that
// has since been given another state. The cell is still alive here, since m_statusOwner is
// released only after this body.
CZvSmartMapExpandTask::~CZvSmartMapExpandTask() {
  if (m_statusCell != nullptr) {
    int32_t entrusted = kLoadStatusEntrusted;
    m_statusCell->compare_exchange_strong(entrusted, kLoadStatusNotExpanded, std::memory_order_acq_rel);
  }
}

// Copies the bytes, so the caller may free them at once; null or zero length leaves an empty
// buffer, which RunTask refuses.
void CZvSmartMapExpandTask::setRawBuffer(const uint8_t* bytes, uint32_t length) {
  m_buffer.clear();
  if (bytes != nullptr && length > 0) m_buffer.assign(bytes, bytes + length);
  m_screenWidth = 0;
  m_screenHeight = 0;
  m_check = true;
}

// The counterpart of setRawBuffer for a payload whose envelope the loader has opened already. The
// cleared check flag matters: RunTask would otherwise look for a CRC in plain content and reject
// it.
void CZvSmartMapExpandTask::setDecodedBuffer(const uint8_t* bytes, uint32_t length, int32_t screenWidth,
                                             int32_t screenHeight) {
  m_buffer.clear();
  if (bytes != nullptr && length > 0) m_buffer.assign(bytes, bytes + length);
  m_screenWidth = screenWidth;
  m_screenHeight = screenHeight;
  m_check = false;
}

// Hands a finished load of the task to the task's receiver.
class CZvSmartMapExpandTask::ExpandNoticeSink : public KmlParseNoticeSink {
 public:
  explicit ExpandNoticeSink(CZvSmartMapExpandTask& task) : m_task(task) {}
  void PostParseNotice(KmlParseNotice& notice) override {
    SmartExpandResult result;
    result.ownerGuid = m_task.m_ownerGuid;
    result.sceneKey = m_task.m_sceneKey;
    result.kmzId = m_task.m_kmzId;
    result.dataSourceText = m_task.m_dataSourceText;
    result.grid = std::move(notice.grid);
    // The lock keeps the receiver alive for the length of the call. If the scene has gone, the
    // result is simply dropped, and the run can still report success.
    if (std::shared_ptr<SmartExpandReceiver> receiver = m_task.m_receiver.lock()) receiver->OnSceneExpanded(result);
  }

 private:
  CZvSmartMapExpandTask& m_task;
};

bool CZvSmartMapExpandTask::RunTask() {
  if (m_buffer.empty()) {
    SMART_LOGI("[this=%p]!IsValid m_kmzID %s, bufferLen: %u \n", static_cast<void*>(this), m_kmzId.c_str(), 0u);
    return false;
  }
  if (m_check && m_buffer.size() > kEnvelopeCrcBytes) {
    std::vector<uint8_t> decoded;
    EnvelopeCrc crc;
    const EnvelopeResult opened = OpenEnvelope(m_buffer.data(), m_buffer.size(), decoded, crc);
    if (opened == EnvelopeResult::kCrcMismatch) {
      SMART_LOGI("[this=%p] Crc Failed, m_kmzID %s, bufferLen: %zu, unDataCrc: %u, unCalcCrc: %u \n",
                 static_cast<void*>(this), m_kmzId.c_str(), m_buffer.size(), crc.expected, crc.computed);
      m_buffer.clear();
      return false;
    }
    if (opened != EnvelopeResult::kOk) {
      SMART_LOGI("[this=%p]Decode Failed m_kmzID %s, bufferLen: %zu, result: %d \n", static_cast<void*>(this),
                 m_kmzId.c_str(), m_buffer.size(), static_cast<int>(opened));
      m_buffer.clear();
      return false;
    }
    SMART_LOGI("[this=%p]Crc Success m_kmzID %s, bufferLen: %zu \n", static_cast<void*>(this), m_kmzId.c_str(),
               m_buffer.size());
    // From here the buffer holds plain content and the enveloped bytes go with the local vector.
    // The flag changes with it, so checkFlag keeps describing what buffer returns.
    m_buffer.swap(decoded);
    m_check = false;
  }
  SMART_LOGI("[this=%p]ExpandTask::RunStart m_sceneKey length: %zu, m_kmzID: %s, m_nBufferLen: %zu \n",
             static_cast<void*>(this), m_sceneKey.size(), m_kmzId.c_str(), m_buffer.size());
  bool made = false;
  // The request carries its length as a signed 32-bit number, so a larger buffer is not parsed and
  // the run returns false.
  if (m_buffer.size() <= static_cast<size_t>(INT32_MAX)) {
    KmlLoadRequest request;
    request.sceneKey = m_sceneKey;
    request.dataSourceName = m_dataSourceText;
    // The request borrows the buffer instead of copying it, so m_buffer must stay unchanged until
    // ParserKmz returns.
    request.data = m_buffer.data();
    request.length = static_cast<int32_t>(m_buffer.size());
    request.framework = framework();
    request.context = m_context;
    // The receiver gets its grid through this sink, from the notice posted during the parse; the
    // local grid below is not read afterwards.
    ExpandNoticeSink sink(*this);
    vitrel::SmartPtr<SmartGrid> grid;
    made = KmlEngine::ParserKmz(request, &sink, grid);
  }
  // Must come before the destructor runs, which would turn a cell left at 4 into 7.
  if (made && m_statusCell != nullptr) m_statusCell->store(kLoadStatusExpanded, std::memory_order_release);
  // Swapping with an empty vector gives the memory back now; clear would keep the capacity for as
  // long as the task object lives.
  std::vector<uint8_t>().swap(m_buffer);
  SMART_LOGI("[this=%p]ExpandTask::RunEnd \n", static_cast<void*>(this));
  return made;
}

// --- loader ---

CZvSmartMapDataLoader::CZvSmartMapDataLoader(const std::string& sceneIdText, SmartLoaderHost* host)
    : m_host(host), m_sceneIdText(sceneIdText) {}

// The list holds a plain pointer to the loader, so it has to be left while the members are still
// intact; this also waits for an answer being handled on another thread.
CZvSmartMapDataLoader::~CZvSmartMapDataLoader() { releaseListener(); }

// The framework is stored before joining, because an answer may arrive on another thread as soon
// as the list knows the loader, and handleAnswer reads m_framework.
void CZvSmartMapDataLoader::initialise(vitrel::Framework* framework) {
  m_framework = framework;
  joinListenerList();
}

void CZvSmartMapDataLoader::joinListenerList() {
  SmartResponseListenerList* list = m_host != nullptr ? m_host->responseListeners() : nullptr;
  if (list == nullptr) return;
  {
    // The list is noted before the loader is added to it, so releaseListener can find it from the
    // first possible callback on. Joining again is harmless, as add ignores a listener already
    // present.
    std::lock_guard<std::mutex> lock(m_listenMutex);
    m_listeningTo = list;
  }
  list->add(this);
}

void CZvSmartMapDataLoader::releaseListener() {
  // Left whatever the framework it was bound to (also one that is gone, or
  // none): the list holds the loader from its join to here.
  SmartResponseListenerList* list = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_listenMutex);
    list = m_listeningTo;
    m_listeningTo = nullptr;
  }
  // Called after m_listenMutex is released, since remove may block until a callback ends. The
  // pointer was cleared under the lock, so a second call finds null and does nothing.
  if (list != nullptr) list->remove(this);
}

void CZvSmartMapDataLoader::setContext(const KmlParseSceneContext& context) {
  std::lock_guard<std::mutex> lock(m_contextMutex);
  m_context = context;
}

KmlParseSceneContext CZvSmartMapDataLoader::context() {
  std::lock_guard<std::mutex> lock(m_contextMutex);
  return m_context;
}

// Shares the context's mutex, so handleAnswer can give a task its context and receiver in one
// locked step. A change made later reaches only tasks built after it.
void CZvSmartMapDataLoader::setReceiver(std::weak_ptr<SmartExpandReceiver> receiver) {
  std::lock_guard<std::mutex> lock(m_contextMutex);
  m_receiver = std::move(receiver);
}

// An id reads as 0 both when it was never requested and after its payload was queued, because
// handleAnswer erases the entry then.
int32_t CZvSmartMapDataLoader::statusOf(int64_t id) {
  std::lock_guard<std::mutex> lock(m_statusMutex);
  auto it = m_status.find(id);
  return it != m_status.end() ? it->second : kLoadStatusNone;
}

void CZvSmartMapDataLoader::setStatus(int64_t id, int32_t status) {
  std::lock_guard<std::mutex> lock(m_statusMutex);
  m_status[id] = status;
}

void CZvSmartMapDataLoader::eraseStatus(int64_t id) {
  std::lock_guard<std::mutex> lock(m_statusMutex);
  m_status.erase(id);
}

size_t CZvSmartMapDataLoader::requestsInFlight() {
  std::lock_guard<std::mutex> lock(m_paramsMutex);
  return m_sceneParams.size();
}

void CZvSmartMapDataLoader::notifyFailure(const SceneRequestParam& param) {
  // Only forced own loads are reported, those whose scene id equals the data-source id. With force
  // set, ids 7 and 7 report "7", while ids 7 and 9 report nothing and show the failure in the
  // status table alone.
  if (!param.force || !param.isOwnLoad() || m_host == nullptr) return;
  const std::string idText = DecimalId(param.statusId());
  m_host->postLoadFailure(ownerGuid(), idText);
  std::shared_ptr<SmartExpandReceiver> receiver;
  {
    std::lock_guard<std::mutex> lock(m_contextMutex);
    // Only the locking of the weak pointer needs the mutex. The call below is made without it, so
    // a receiver may call setContext or setReceiver from OnLoadFailed.
    receiver = m_receiver.lock();
  }
  if (receiver) receiver->OnLoadFailed(ownerGuid(), idText);
}

bool CZvSmartMapDataLoader::RequestFromMapData(const SceneRequestParam* param) {
  if (param == nullptr) return false;
  // Without a host nothing can be sent, so the status becomes 6 at once and nobody is notified.
  // The result is still true, as false is kept for a null parameter.
  if (m_host == nullptr) {
    setStatus(param->statusId(), kLoadStatusRequestFailed);
    return true;
  }
  const SceneRequestParam record = *param;
  veld::mapdata::BinStreamRequestParam request;
  request.url = m_host->serviceBaseUrl() + kSceneRequestPath;
  request.paramText = SceneRequestQuery(record);
  // Posted: the data layer sends the query's pairs as the request's form
  // (a GET would carry none of them).
  request.requestMethod = kSceneRequestMethodPost;
  request.priority = kSceneRequestPriority;
  uint64_t flag = 0;
  SmartResponseListenerList* list = m_host->responseListeners();
  if (list != nullptr && !request.paramText.empty()) {
    // The service may answer on its own thread before it returns the flag:
    // answers that find no request meanwhile are kept for this send.
    {
      std::lock_guard<std::mutex> lock(m_paramsMutex);
      ++m_sending;
    }
    // Requested before any answer can be taken: the answer's status wins.
    setStatus(record.statusId(), kLoadStatusRequested);
    flag = m_host->requestMapData(request, *list);
  }
  EarlyAnswer early;
  const bool answered = finishSend(flag, record, early);
  // A flag of 0 stands for each way of not sending: no listener list, an empty query, or a refusal
  // by the service. All of them end in status 6.
  if (flag != 0) {
    m_firstRequestPending.store(false, std::memory_order_relaxed);
  } else {
    setStatus(record.statusId(), kLoadStatusRequestFailed);
    notifyFailure(record);
  }
  // The query carries the device's position: only its length is logged.
  SMART_LOGI("[this=%p]requestBaseUrl:%s, requestUrl length:%zu requestFlag:%" PRIu64 ", answered early:%d",
             static_cast<void*>(this), request.url.c_str(), request.paramText.size(), flag, answered ? 1 : 0);
  // The early answer is handled here, on the requesting thread, after finishSend has released its
  // lock. The answer only points into early.bytes, so early has to outlive the handleAnswer call.
  if (answered) {
    veld::mapdata::MapDataRequestBuffer answer;
    answer.networkType = early.networkType;
    answer.networkStatus = early.networkStatus;
    answer.data = early.hasData ? early.bytes.data() : nullptr;
    answer.length = static_cast<int32_t>(early.bytes.size());
    SceneRequestParam taken = record;
    handleAnswer(flag, answer, taken);
  }
  return true;
}

bool CZvSmartMapDataLoader::finishSend(uint64_t flag, const SceneRequestParam& record, EarlyAnswer& early) {
  // Looking for an early answer and filing the request must share one lock with the lookup in
  // OnResponseSmartmap. An answer arriving between two separate steps would find no request, and
  // the request would then be filed with nothing left to take it out.
  std::lock_guard<std::mutex> lock(m_paramsMutex);
  if (m_sending > 0) --m_sending;
  bool answered = false;
  if (flag != 0) {
    auto it = std::find_if(m_earlyAnswers.begin(), m_earlyAnswers.end(),
                           [flag](const EarlyAnswer& answer) { return answer.requestFlag == flag; });
    if (it != m_earlyAnswers.end()) {
      early = std::move(*it);
      m_earlyAnswers.erase(it);
      answered = true;
    } else {
      m_sceneParams[flag] = record;
    }
  }
  // While another send is under way, an unmatched answer may still be its own. With two sends
  // open, the first to return leaves m_sending at 1 and keeps the list; the second takes its
  // answer, reaches 0 and clears the rest, so answers meant for other loaders do not pile up.
  if (m_sending == 0) m_earlyAnswers.clear();
  return answered;
}

void CZvSmartMapDataLoader::OnResponseSmartmap(uint64_t requestFlag,
                                               const veld::mapdata::MapDataRequestBuffer& answer) {
  SceneRequestParam record;
  {
    std::lock_guard<std::mutex> lock(m_paramsMutex);
    auto it = m_sceneParams.find(requestFlag);
    if (it == m_sceneParams.end()) {
      // Not a request in flight: another loader's answer, or one to a send
      // of this loader that has not returned its flag yet, kept for it.
      if (m_sending > 0) {
        EarlyAnswer early;
        early.requestFlag = requestFlag;
        early.networkType = answer.networkType;
        early.networkStatus = answer.networkStatus;
        // Kept apart from the bytes, so that a null body and an empty one stay distinct when the
        // answer is rebuilt.
        early.hasData = answer.data != nullptr;
        if (answer.data != nullptr && answer.length > 0) {
          early.bytes.assign(answer.data, answer.data + answer.length);
        }
        m_earlyAnswers.push_back(std::move(early));
      }
      return;
    }
    // Every path below drops the entry, so it is taken out at once.
    record = std::move(it->second);
    m_sceneParams.erase(it);
  }
  // Runs after the lock is released, because handleAnswer takes the same mutex again through
  // requestsInFlight.
  handleAnswer(requestFlag, answer, record);
}

// Call it with none of the loader's mutexes held, as its helpers lock them in turn. The request
// has already left the table, so the load status is what the scene has left to judge by.
void CZvSmartMapDataLoader::handleAnswer(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer,
                                         SceneRequestParam& record) {
  // For a bound source with scene id 7 and data-source id 9 this is 9; for an own load of scene 7
  // it is 7.
  const int64_t statusId = record.statusId();
  const int32_t state = answer.networkStatus;
  // A body too short for its CRC word is a failed answer, never read.
  const bool complete =
      state == 0 && answer.data != nullptr && answer.length >= static_cast<int32_t>(kEnvelopeCrcBytes);
  if (!complete) {
    SMART_LOGI("[this=%p]Not succeed! state:%d, length:%d, requestFlag:%" PRIu64 ", m_sceneParams.size:%zu",
               static_cast<void*>(this), state, answer.length, requestFlag, requestsInFlight());
    const bool shortBody = state == 0 && answer.data != nullptr && answer.length > 0;
    // States 1 and 3, and a body too short to hold its CRC, set status 6. Any other incomplete
    // answer, such as state 0 with no data, leaves the status at 2 as the request set it.
    if (state == kAnswerStateFailed || state == kAnswerStateRefused || shortBody) {
      setStatus(statusId, kLoadStatusRequestFailed);
      notifyFailure(record);
    }
    return;
  }
  // Both envelope failures below return with the status still at 3, which is how they differ from
  // a failed request at 6.
  setStatus(statusId, kLoadStatusReceived);
  const size_t length = static_cast<size_t>(answer.length);
  std::vector<uint8_t> payload;
  EnvelopeCrc crc;
  const EnvelopeResult opened = OpenEnvelope(answer.data, length, payload, crc);
  if (opened == EnvelopeResult::kCrcMismatch) {
    SMART_LOGI("[this=%p]Crc Failed m_nSceneID %" PRId64
               ", bufferLen: %zu, unDataCrc: %u, unCalcCrc: %u, "
               "requestFlag:%" PRIu64 ", m_sceneParams.size:%zu",
               static_cast<void*>(this), record.sceneId, length, crc.expected, crc.computed, requestFlag,
               requestsInFlight());
    return;
  }
  if (opened != EnvelopeResult::kOk) {
    // Text that is no payload, or one beyond the cap: as a CRC failure, it
    // is not asked for again.
    SMART_LOGI("[this=%p]Decode Failed m_nSceneID %" PRId64 ", bufferLen: %zu, result: %d, requestFlag:%" PRIu64,
               static_cast<void*>(this), record.sceneId, length, static_cast<int>(opened), requestFlag);
    return;
  }
  SMART_LOGI("[this=%p]Crc Success m_nSceneID %" PRId64 ", bufferLen: %zu, requestFlag:%" PRIu64
             ", m_sceneParams.size:%zu",
             static_cast<void*>(this), record.sceneId, length, requestFlag, requestsInFlight());
  const std::string kmzId = DecimalId(record.sceneId);
  // An id of 0 means no data source of its own, so the scene id is used for both: scene 7 with
  // source 0 gives "7" and "7", with source 9 it gives "7" and "9".
  const std::string sourceText = DecimalId(record.dataSourceId != 0 ? record.dataSourceId : record.sceneId);
  auto task = vitrel::MakeSmart<CZvSmartMapExpandTask>(m_framework, ownerGuid(), kmzId, sourceText, record.requestKey);
  {
    std::lock_guard<std::mutex> lock(m_contextMutex);
    task->setContext(m_context);
    task->setReceiver(m_receiver);
  }
  // The task copies the payload, which is local to this call and gone before a pool worker gets to
  // it.
  task->setDecodedBuffer(payload.data(), static_cast<uint32_t>(payload.size()), record.screenWidth,
                         record.screenHeight);
  zrc::AsyncTaskProxyTable* proxies = m_framework != nullptr ? m_framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  if (zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get())) {
    // Once the pool has the task the entry is dropped, and statusOf reads 0 for the id. The task
    // is built here without a status cell, so its later success or failure does not show in the
    // table.
    eraseStatus(statusId);
  } else {
    setStatus(statusId, kLoadStatusNotExpanded);
    SMART_LOGE("[this=%p]smartdata Entrust task error! sceneKey length:%zu sceneId:%" PRId64, static_cast<void*>(this),
               record.sceneKey.size(), record.dataSourceId);
  }
}

}  // namespace smartmap
