#include "demo/host/demo_telemetry_scene.h"

#include <msgpack.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <zstd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/service_ids.h"
#include "app/thread_service.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "telemetry/opt/opt_record_manager.h"
#include "telemetry/rlq_manager.h"
#include "telemetry/rlq_uploader.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_file.h"
#include "telemetry/stream/stream_manager.h"
#include "telemetry/stream/stream_scramble.h"

namespace demo_host {

namespace {

constexpr char kTelemetryGroup[] = "mapdemo";
// The demo's group: every level recorded and uploaded, in realtime and when
// the host asks, over any network.
constexpr char kTelemetryRecords[] =
    "{\"records\":{\"mapdemo\":{\"size\":10485760,\"timing\":3,\"network\":31,\"level\":\"all\"}},"
    "\"storge\":{\"i\":{\"groups\":\"all\",\"filter-groups\":\"\"},\"w\":{\"groups\":\"all\",\"filter-groups\":\"\"},"
    "\"e\":{\"groups\":\"all\",\"filter-groups\":\"\"},\"filter-subtags\":{}}}";
constexpr char kConfirmed[] = "{\"code\":1}";
// The host's network type code for Wi-Fi, and its production environment.
constexpr int32_t kWifiType = 2;
constexpr int kProductionEnv = 2;
constexpr int kFileSize = 10240;
constexpr int kFileCount = 10;
constexpr uint64_t kGroupMask = 0xffffffffull;
constexpr uint64_t kLevelMask = 0xf8;  // debug up
constexpr int kHostUploadType = 0;
constexpr auto kIdlePoll = std::chrono::milliseconds(10);

// The scene's typed streams: main type 3 with one group of sub types 7 and
// 9 (one file for both), and the operation records' main type 5, sub type
// 1; both uploaded when asked.
constexpr uint16_t kStreamMainType = 3;
constexpr uint16_t kStreamSubTypeFirst = 7;
constexpr uint16_t kStreamSubTypeSecond = 9;
constexpr uint8_t kOptMainType = 5;
constexpr uint8_t kOptSubType = 1;
constexpr int kStreamRecordsEach = 3;
constexpr int kOptRecordCount = 3;
constexpr size_t kSceneStreamUploads = 2;  // the stream group's file and the operation records' file
constexpr uint32_t kStreamDayLimit = 10000000;
constexpr uint64_t kStreamMonthLimit = 100000000;
constexpr uint32_t kStreamCacheSize = 10000000;
constexpr uint32_t kStreamExpireMinutes = 100000;
constexpr char kStreamRecordDirectory[] = "/log/rlq/record";
constexpr char kStreamConfirmed[] = "{\"code\":\"1\"}";
// Payload bytes shown as text when every one is printable.
constexpr unsigned char kPrintableFirst = 0x20;
constexpr unsigned char kPrintableLast = 0x7e;

// The upload path without its query (the server routes by path).
std::string StreamUploadRoute() {
  const std::string target = orvo_stream::kUploadPath;
  return target.substr(0, target.find('?'));
}

orvo_app::OrvoStreamStrategy SceneStrategy(uint16_t mainType, std::set<uint16_t> subTypes) {
  orvo_app::OrvoStreamSubTypeStrategy group;
  group._canUpload = true;
  group._netStatuses = {orvo_app::kNetStatusWiFi};
  group._uploadMode = orvo_stream::kUploadModeTriggered;
  group._subTypes = std::move(subTypes);
  group._fileMaxSize = orvo_stream::kFileMaxSize;
  group._cacheMaxSize = kStreamCacheSize;
  group._expireMinutes = kStreamExpireMinutes;
  orvo_app::OrvoStreamStrategy strategy;
  strategy._mainType = mainType;
  strategy._flowLimitedPerDay = kStreamDayLimit;
  strategy._flowLimitedPerMonth = kStreamMonthLimit;
  strategy._subTypeInfos = {group};
  return strategy;
}

std::string ShowPayload(const uint8_t* bytes, uint32_t length) {
  bool printable = true;
  for (uint32_t i = 0; i < length && printable; ++i) {
    printable = bytes[i] >= kPrintableFirst && bytes[i] <= kPrintableLast;
  }
  if (printable) return "text \"" + std::string(reinterpret_cast<const char*>(bytes), length) + "\"";
  static const char kHex[] = "0123456789abcdef";
  std::string out = "hex ";
  for (uint32_t i = 0; i < length; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xf];
  }
  return out;
}

// The fields of a stream upload body: a MessagePack sequence of the send
// time (s), the file's creation time, the window's user data and the upload
// content (absent when empty). False when the body is not one.
struct StreamUploadBody {
  uint64_t sendSeconds = 0;
  uint64_t fileTime = 0;
  std::string userData;
  std::vector<uint8_t> content;
};

bool ReadStreamUploadBody(const std::string& body, StreamUploadBody* out) {
  msgpack_unpacked item;
  msgpack_unpacked_init(&item);
  size_t offset = 0;
  bool ok = true;
  for (int field = 0; ok && field < 4; ++field) {
    if (msgpack_unpack_next(&item, body.data(), body.size(), &offset) != MSGPACK_UNPACK_SUCCESS) {
      ok = field == 3;  // no content
      break;
    }
    const msgpack_object& value = item.data;
    if (field < 2) {
      ok = value.type == MSGPACK_OBJECT_POSITIVE_INTEGER;
      if (ok) (field == 0 ? out->sendSeconds : out->fileTime) = value.via.u64;
    } else if (field == 2) {
      ok = value.type == MSGPACK_OBJECT_STR;
      if (ok) out->userData.assign(value.via.str.ptr, value.via.str.size);
    } else {
      ok = value.type == MSGPACK_OBJECT_BIN;
      if (ok) out->content.assign(value.via.bin.ptr, value.via.bin.ptr + value.via.bin.size);
    }
  }
  msgpack_unpacked_destroy(&item);
  return ok;
}

// The frame region of an upload content: its zstd frame, decompressed to at
// most a stream file's size. False when it is not that.
bool InflateFrames(const uint8_t* bytes, size_t length, std::vector<uint8_t>* out) {
  const unsigned long long declared = ZSTD_getFrameContentSize(bytes, length);
  if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN ||
      declared > orvo_stream::kFileMaxSize - orvo_stream::kFileHeaderSize) {
    return false;
  }
  out->resize(static_cast<size_t>(declared));
  const size_t n = ZSTD_decompress(out->data(), out->size(), bytes, length);
  if (ZSTD_isError(n) || n != out->size()) return false;
  return true;
}

// The value of a request header, its name compared without case; false
// when the request has none.
bool RequestHeader(const host_network::LoopbackRequest& request, const char* name, std::string* value) {
  for (const auto& header : request.headers) {
    if (strcasecmp(header.first.c_str(), name) == 0) {
      *value = header.second;
      return true;
    }
  }
  return false;
}

// Whether the upload's checksum header names its body's checksum (the
// header travels with the body, so a body that lost bytes or a request that
// lost its headers shows here).
const char* BodyChecksumState(const host_network::LoopbackRequest& request) {
  std::string sent;
  if (!RequestHeader(request, orvo_stream::kHeaderCrc32, &sent)) return "missing";
  const uint32_t crc =
      orvo_stream::streamCrc32(0, request.body.data(), static_cast<uint32_t>(request.body.size()), nullptr, 0);
  return sent == std::to_string(crc) ? "ok" : "bad";
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The network service the scene gives the stream recorder: the relay, with
// the answer of every request watched. The recorder's upload pipe posts the
// result of an answer to the recorder's thread from inside its callback, so
// a note posted to the same thread once the callback has returned runs
// after that result: the scene learns when the recorder has taken the
// answer, without waiting for a time.
class StreamAnswerWatch : public orvo_app::INetworkService {
 public:
  // `note` runs on `thread` (on the answering thread once `thread` takes no
  // more tasks) after each answer.
  StreamAnswerWatch(orvo_app::INetworkService* relay, orvo_app::FastMessageThread* thread, std::function<void()> note)
      : relay_(relay), thread_(thread), note_(std::move(note)) {}
  StreamAnswerWatch(const StreamAnswerWatch&) = delete;
  StreamAnswerWatch& operator=(const StreamAnswerWatch&) = delete;

  // No more notes: the recorder's thread is about to go.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = nullptr;
  }

  int send(const RequestParams& params, orvo_app::IHttpResponseCallback* callback, qtk::IExecutor* executor,
           int callerTag) override {
    WatchedCallback* watched = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Kept until the watch goes: one per upload, and the relay may still
      // deliver to it until the request has ended.
      callbacks_.push_back(std::make_unique<WatchedCallback>(this, callback));
      watched = callbacks_.back().get();
    }
    return relay_->send(params, watched, executor, callerTag);
  }
  int send(const RequestParams& params, orvo_app::IHttpReceiveCallback* callback, qtk::IExecutor* executor,
           int callerTag) override {
    return relay_->send(params, callback, executor, callerTag);
  }
  int send(const DownloadParams& params, orvo_app::IDownloadCallback* callback, qtk::IExecutor* executor,
           int callerTag) override {
    return relay_->send(params, callback, executor, callerTag);
  }
  void cancel(int requestId) override { relay_->cancel(requestId); }
  orvo_app::NetStatus GetNetStatus() override { return relay_->GetNetStatus(); }
  bool IsConnected() override { return relay_->IsConnected(); }
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver* observer) override {
    relay_->RegisterNetStatusObserver(observer);
  }
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver* observer) override {
    relay_->UnRegisterNetStatusObserver(observer);
  }
  std::string GetHost(const std::string& key) override { return relay_->GetHost(key); }
  void cancelDownloadFile(const std::string& path) override { relay_->cancelDownloadFile(path); }
  int32_t networkType() override { return relay_->networkType(); }
  void addListener(orvo_app::INetworkTypeListener* listener) override { relay_->addListener(listener); }
  void removeListener(orvo_app::INetworkTypeListener* listener) override { relay_->removeListener(listener); }

 private:
  class WatchedCallback : public orvo_app::IHttpResponseCallback {
   public:
    WatchedCallback(StreamAnswerWatch* watch, orvo_app::IHttpResponseCallback* inner) : watch_(watch), inner_(inner) {}
    void OnSuccess(orvo_app::HttpResponse& response) override {
      inner_->OnSuccess(response);
      watch_->Answered();
    }
    void OnFailure(int requestId, int httpCode, int errorCode, const std::string& errorText) override {
      inner_->OnFailure(requestId, httpCode, errorCode, errorText);
      watch_->Answered();
    }

   private:
    StreamAnswerWatch* const watch_;
    orvo_app::IHttpResponseCallback* const inner_;
  };

  // The answering thread, after the recorder's callback returned.
  void Answered() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_ == nullptr) return;
    auto task = std::make_unique<orvo_app::FunctionTask>(note_);
    if (thread_->post(task.get())) {
      task.release();  // the thread owns the task now; it deletes itself
      return;
    }
    // The thread runs nothing more, the pipe's result neither.
    note_();
  }

  orvo_app::INetworkService* const relay_;
  std::mutex mutex_;
  orvo_app::FastMessageThread* thread_;  // under mutex_
  const std::function<void()> note_;
  std::vector<std::unique_ptr<WatchedCallback>> callbacks_;  // under mutex_
};

DemoTelemetryScene::DemoTelemetryScene() : server_(std::make_unique<host_network::LoopbackTileServer>()) {}

DemoTelemetryScene::~DemoTelemetryScene() {
  StopStreams();
  if (started_) rlq::RLQManager::instance().uninit();
  server_->stop();
}

bool DemoTelemetryScene::StartStreams(const std::string& dataFolder) {
  const std::string route = StreamUploadRoute();
  server_->setResponder(route, [this](const host_network::LoopbackRequest& request) {
    size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = ++streamUploads_;
    }
    const bool decoded = DecodeStreamUpload(request, index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (decoded) ++streamUploadsDecoded_;
    }
    received_.notify_all();
    host_network::LoopbackRoute answer;
    answer.body = kStreamConfirmed;
    answer.contentType = "application/json";
    return answer;
  });
  lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
  relay->registerRoute(server_->baseUrl() + route, lbs::network::getOrvoNetworkService());
  relay->setHost(orvo_stream::kUploadHostKey, server_->baseUrl());

  // As the log group starts them: the recorder on its "ORVOSTREAM" thread,
  // the operation-record module on "OPT_THREAD" over the recorder's stream
  // interface.
  const std::string recordDir = dataFolder + kStreamRecordDirectory;
  streamThread_ = std::make_unique<orvo_app::FastMessageThread>("ORVOSTREAM", orvo_app::kServiceStream, nullptr);
  streamNetwork_ = std::make_unique<StreamAnswerWatch>(relay, streamThread_.get(), [this] { NoteStreamAnswer(); });
  recorder_ = std::make_unique<orvo_stream::OrvoStreamManager>();
  recorder_->initNetworkService(streamNetwork_.get());
  if (!recorder_->initOrvoStream(recordDir.c_str()) || !recorder_->startFast(streamThread_.get(), nullptr)) {
    fprintf(stderr, "mapdemo: telemetry: the stream recorder did not start\n");
    return false;
  }
  optThread_ = std::make_unique<orvo_app::FastMessageThread>("OPT_THREAD", orvo_app::kServiceOperationRecord, nullptr);
  optRecords_ = std::make_unique<opt::OptRecordManagerImpl>();
  optRecords_->initNetworkService(relay);
  optRecords_->initOrvoStream(recorder_->streamInterface());
  if (!optRecords_->startFast(optThread_.get(), nullptr)) {
    fprintf(stderr, "mapdemo: telemetry: the operation-record module did not start\n");
    return false;
  }
  const std::map<uint16_t, orvo_app::OrvoStreamStrategy> strategies = {
      {kStreamMainType, SceneStrategy(kStreamMainType, {kStreamSubTypeFirst, kStreamSubTypeSecond})},
      {kOptMainType, SceneStrategy(kOptMainType, {kOptSubType})}};
  if (!recorder_->setMainTypeStrategy(strategies)) {
    fprintf(stderr, "mapdemo: telemetry: the stream strategies were refused\n");
    return false;
  }
  printf("mapdemo: telemetry: stream recorder on, streams in %s\n", recordDir.c_str());
  return true;
}

void DemoTelemetryScene::RecordStreams() {
  if (recorder_ == nullptr || optRecords_ == nullptr) return;
  size_t recorded = 0;
  for (int i = 0; i < kStreamRecordsEach; ++i) {
    for (uint16_t sub : {kStreamSubTypeFirst, kStreamSubTypeSecond}) {
      std::string text =
          "mapdemo stream " + std::to_string(kStreamMainType) + "/" + std::to_string(sub) + " #" + std::to_string(i);
      if (recorder_->record(kStreamMainType, sub, &text[0], static_cast<uint32_t>(text.size()))) ++recorded;
    }
  }
  size_t operations = 0;
  for (int i = 0; i < kOptRecordCount; ++i) {
    std::unique_ptr<opt::IOptRecord> record = optRecords_->createRecord();
    std::unique_ptr<opt::IOptRecordMap> payload = optRecords_->createRecordMap();
    payload->putCString("scene", "telemetry");
    payload->putInt32("step", i);
    payload->putBool("last", i + 1 == kOptRecordCount);
    record->setMainType(kOptMainType);
    record->setSubType(kOptSubType);
    record->setTime(static_cast<uint64_t>(opt::IOptRecord::currentTimeMs()));
    if (payload->moveTo(record->getBuffer()) && optRecords_->record(std::move(record))) ++operations;
  }
  // The stream group is uploaded through its first sub type; the operation
  // records through the module's own upload selection.
  recorder_->triggerUpload(kStreamMainType, kStreamSubTypeFirst);
  const opt::mask_param_entry_t entry{kOptMainType, 0, 1ull << kOptSubType};
  opt::mask_param_t mask;
  mask.entries = &entry;
  mask.count = 1;
  optRecords_->triggerOrvoStreamUpload(mask);
  std::lock_guard<std::mutex> lock(mutex_);
  streamsRecorded_ = (recorded > 0 ? 1 : 0) + (operations > 0 ? 1 : 0);
  printf("mapdemo: telemetry: %zu stream record(s) and %zu operation record(s) recorded\n", recorded, operations);
}

void DemoTelemetryScene::StopStreams() {
  if (optRecords_ != nullptr) {
    optRecords_->stop();
    optRecords_->initOrvoStream(nullptr);
    optRecords_->release();
  }
  if (recorder_ != nullptr) {
    recorder_->stop();
    recorder_->release();
    // The recorder's service slot is process-wide; the watch is the scene's.
    recorder_->initNetworkService(lbs::network::NetworkServiceManager::instance());
  }
  // The modules go before the threads they posted to; the watch keeps its
  // callbacks (the pipe's last cancel may still be answered through them).
  optRecords_.reset();
  recorder_.reset();
  if (streamNetwork_ != nullptr) streamNetwork_->Close();
  optThread_.reset();
  streamThread_.reset();
}

void DemoTelemetryScene::NoteStreamAnswer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++streamAnswers_;
  }
  received_.notify_all();
}

bool DemoTelemetryScene::DecodeStreamUpload(const host_network::LoopbackRequest& request, size_t index) {
  std::ofstream out(telemetryDir_ + "/stream_upload_" + std::to_string(index) + ".txt");
  StreamUploadBody body;
  if (!ReadStreamUploadBody(request.body, &body)) {
    out << "not a stream upload (" << request.body.size() << " bytes)\n";
    return false;
  }
  out << "upload " << index << " target " << request.target << " sent " << body.sendSeconds << " s file_time "
      << body.fileTime << " user_data " << body.userData.size() << " bytes\n";
  out << "request " << request.method << " " << request.body.size() << " body bytes, crc32 header "
      << BodyChecksumState(request) << "\n";
  orvo_stream::OrvoStreamHeader header;
  if (!orvo_stream::OrvoStreamHeader::decode(body.content.data(), body.content.size(), &header)) {
    out << "no file header (" << body.content.size() << " content bytes)\n";
    return false;
  }
  out << "header version " << static_cast<int>(header._version) << " plain " << static_cast<int>(header._plainFile)
      << " close " << static_cast<int>(header._closeState) << " create_time " << header._createTime << " frames "
      << header._frameCount << " content_length " << header._fileLength << "\n";
  std::vector<uint8_t> frames;
  if (header._fileLength != body.content.size() ||
      !InflateFrames(body.content.data() + orvo_stream::kFileHeaderSize,
                     body.content.size() - orvo_stream::kFileHeaderSize, &frames)) {
    out << "the content is not one zstd frame of the file's frames\n";
    return false;
  }
  size_t at = 0;
  uint32_t count = 0;
  bool whole = true;
  while (at < frames.size()) {
    orvo_stream::OrvoStreamFrameHeader frame;
    if (!orvo_stream::OrvoStreamFrameHeader::decode(frames.data() + at, frames.size() - at, &frame) ||
        frame._dataLength > frames.size() - at - orvo_stream::kFrameHeaderSize) {
      out << "a cut frame at " << at << "\n";
      whole = false;
      break;
    }
    uint8_t* payload = frames.data() + at + orvo_stream::kFrameHeaderSize;
    const bool crcOk = orvo_stream::streamFrameCrc(frame, payload) == frame._crc32;
    orvo_stream::unscrambleStreamBytes(reinterpret_cast<char*>(payload), frame._dataLength);
    out << "frame " << count << " main " << frame._mainType << " sub " << frame._subType << " length "
        << frame._dataLength << " record_time " << frame._recordTime << " sequence " << frame._sequence << " crc "
        << (crcOk ? "ok" : "bad") << " " << ShowPayload(payload, frame._dataLength) << "\n";
    whole = whole && crcOk;
    at += orvo_stream::kFrameHeaderSize + frame._dataLength;
    ++count;
  }
  out << "frames read " << count << (count == header._frameCount ? " (as the header says)" : " (the header differs)")
      << "\n";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    framesReceived_ += count;
  }
  return whole && count == header._frameCount;
}

bool DemoTelemetryScene::Start(const std::string& outDir, const std::string& dataFolder) {
  telemetryDir_ = outDir + "/telemetry";
  mkdir(telemetryDir_.c_str(), 0755);
  if (!server_->start()) {
    fprintf(stderr, "mapdemo: telemetry: the upload server did not start\n");
    return false;
  }
  // The server answers like the log-collection server and keeps what it
  // received, deciphered, one file per upload.
  server_->setResponder(rlq::kLogUploadPath, [this](const host_network::LoopbackRequest& request) {
    std::string content;
    host_network::LoopbackFormField(request.body, "content", &content);
    const std::string text = UrlDecode(content);
    size_t lines = text.empty() ? 0 : 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = ++uploads_;
      linesReceived_ += lines;
    }
    received_.notify_all();
    std::ofstream(telemetryDir_ + "/upload_" + std::to_string(index) + ".txt") << text << "\n";
    host_network::LoopbackRoute route;
    route.body = kConfirmed;
    route.contentType = "application/json";
    return route;
  });
  lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
  relay->registerRoute(server_->baseUrl() + rlq::kLogUploadPath, lbs::network::getOrvoNetworkService());
  relay->setNetworkType(kWifiType);
  rlq::setUploadHosts({server_->baseUrl(), server_->baseUrl(), server_->baseUrl()});

  rlq::RLQManager& service = rlq::RLQManager::instance();
  service.setThreadFactory(orvo_app::ThreadService::instance(nullptr));
  service.setService(relay);
  service.setNetEnv(kProductionEnv);
  const std::string recordDir = dataFolder + "/log/rlq";
  service.init("1.1.1.1", recordDir.c_str(), recordDir.c_str(), kFileSize, kFileCount, kGroupMask, kLevelMask);
  if (service.core() == nullptr || !service.core()->hasThread()) {
    fprintf(stderr, "mapdemo: telemetry: the log-collection service did not start\n");
    return false;
  }
  started_ = true;
  service.setRecordCloudConfig(kTelemetryRecords);
  printf("mapdemo: telemetry: log collection on, records in %s, uploads to %s\n", recordDir.c_str(),
         server_->baseUrl().c_str());
  return StartStreams(dataFolder);
}

void DemoTelemetryScene::Log(const char* text) {
  if (!started_) return;
  rlq::RLQManager::instance().log(rlq::kLogBitInfo, 0, 1, kTelemetryGroup, "scene", __PRETTY_FUNCTION__, __LINE__, "%s",
                                  text);
  ++linesLogged_;
}

bool DemoTelemetryScene::Finish(int timeoutS) {
  if (!started_) return false;
  RecordStreams();
  rlq::RLQManager& service = rlq::RLQManager::instance();
  service.uploadRecords(kHostUploadType);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The server has every upload and the recorder has run the result of
    // every stream upload's answer (an accepted file is deleted by then).
    received_.wait_until(lock, deadline, [this] {
      return linesReceived_ >= linesLogged_ && streamUploads_ >= streamsRecorded_ && streamAnswers_ >= streamsRecorded_;
    });
  }
  // The last answer still has to reach the worker, which then deletes the
  // confirmed file: wait until the uploader has nothing in flight.
  for (;;) {
    std::promise<bool> idle;
    std::future<bool> answer = idle.get_future();
    rlq::LogUploader* uploader = service.core()->uploader();
    if (!service.core()->post(
            [&idle, uploader] { idle.set_value(uploader->currentRequestId() < 0 && uploader->queuedCount() == 0); },
            0)) {
      break;
    }
    if (answer.get() || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(kIdlePoll);  // the demo's own wait for a network answer
  }
  service.uninit();
  started_ = false;
  // Stopping lets the recorder's thread take the last answers first.
  StopStreams();
  std::lock_guard<std::mutex> lock(mutex_);
  printf("mapdemo: telemetry: %zu line(s) logged, %zu upload(s) received with %zu line(s), deciphered in %s\n",
         linesLogged_, uploads_, linesReceived_, telemetryDir_.c_str());
  printf("mapdemo: telemetry: %zu stream upload(s) received, %zu decoded with %zu frame(s), in %s\n", streamUploads_,
         streamUploadsDecoded_, framesReceived_, telemetryDir_.c_str());
  return uploads_ > 0 && streamUploadsDecoded_ >= kSceneStreamUploads && streamUploads_ == streamUploadsDecoded_;
}

}  // namespace demo_host
