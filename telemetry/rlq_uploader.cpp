#include "telemetry/rlq_uploader.h"

#include <stdio.h>
#include <time.h>

#include <cinttypes>
#include <fstream>
#include <utility>

#include "qtk/json_text.h"
#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_json.h"
#include "telemetry/rlq_qa_settings.h"
#include "telemetry/rlq_record_files.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_traffic_config.h"
#include "telemetry/rlq_util.h"

#ifndef RLQ_LOG_HOST_URL
#define RLQ_LOG_HOST_URL ""
#endif
#ifndef RLQ_DATA_HOST_URL
#define RLQ_DATA_HOST_URL ""
#endif
#ifndef RLQ_TEST_DATA_HOST_URL
#define RLQ_TEST_DATA_HOST_URL ""
#endif

namespace rlq {

namespace {

constexpr char kFormContentType[] = "application/x-www-form-urlencoded";
constexpr int32_t kRequestOption = 1;
constexpr int kCancelledError = 7;
constexpr char kContentSeparator[] = "\n";
const char* const kCommonParams[] = {"channel", "diu", "div", "_ozkmd5"};

std::mutex& hostsMutex() {
  static std::mutex m;
  return m;
}
UploadHosts& hostsStore() {
  static UploadHosts hosts{RLQ_LOG_HOST_URL, RLQ_DATA_HOST_URL, RLQ_TEST_DATA_HOST_URL};
  return hosts;
}

bool keepsAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void appendField(std::string* form, const char* name, const std::string& value) {
  *form += urlEncode(name);
  *form += "=";
  *form += urlEncode(value);
  *form += "&";
}

}  // namespace

UploadHosts uploadHosts() {
  std::lock_guard<std::mutex> lock(hostsMutex());
  return hostsStore();
}

void setUploadHosts(const UploadHosts& hosts) {
  std::lock_guard<std::mutex> lock(hostsMutex());
  hostsStore() = hosts;
}

std::string urlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keepsAsIs(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

size_t urlEncodedLength(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (keepsAsIs(c) || c == ' ') ? 1 : 3;
  return n;
}

// The network service's callback. It outlives its uploader: the uploader
// detaches it when it goes, and the network service may still call it.
class LogUploader::Callback : public orvo_app::IHttpResponseCallback {
 public:
  explicit Callback(LogUploader* owner) : owner_(owner) {}
  void OnSuccess(orvo_app::HttpResponse& response) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_ != nullptr) owner_->onFinish(response.req_id, response.code, response.body, 0, true);
  }
  void OnFailure(int reqId, int httpCode, int errCode, const std::string& message) override {
    if (errCode == kCancelledError) {
      innerDebug("UPLOADER OnFailure, this request had be cancel, req_id:%d", reqId);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_ != nullptr) owner_->onFinish(reqId, httpCode, message, errCode, false);
  }
  void detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = nullptr;
  }

 private:
  std::mutex mutex_;
  LogUploader* owner_;
};

namespace {
// Callbacks of uploaders that are gone, kept for late calls of the network
// service (one per service start).
std::mutex gRetiredMutex;
std::vector<std::shared_ptr<orvo_app::IHttpResponseCallback>>& retired() {
  static auto* list = new std::vector<std::shared_ptr<orvo_app::IHttpResponseCallback>>();  // lives until exit
  return *list;
}
}  // namespace

LogUploader::LogUploader(MicrosClock clock) : clock_(std::move(clock)), body_(kUploadBodyBytes) {
  innerDebug("UPLOADER LogUploader constructor");
}

LogUploader::~LogUploader() {
  if (callback_ != nullptr) {
    const int inFlight = curUploadingReqId_.load();
    if (inFlight >= 0) cancelRequest(inFlight);
    callback_->detach();
    std::lock_guard<std::mutex> lock(gRetiredMutex);
    retired().push_back(std::move(callback_));
  }
  curUploadingReqId_.store(-1);
  set_.clear();
  list_.clear();
  innerDebug("UPLOADER LogUploader ~ destructor");
}

void LogUploader::init(IRecordWorker* core, RecordFileManager* files, const std::string& saveDirectory, bool useGzip) {
  core_ = core;
  files_ = files;
  useGzip_ = useGzip;
  TrafficConfig::TodayClock today;
  if (clock_) {
    MicrosClock clock = clock_;
    today = [clock] {
      const time_t seconds = static_cast<time_t>(clock() / kUsPerSecond);
      struct tm local = {};
      localtime_r(&seconds, &local);
      TrafficConfig::MonthDay day;
      day.month = local.tm_mon + 1;
      day.day = local.tm_mday;
      return day;
    };
  }
  traffic_ = std::make_unique<TrafficConfig>(today);
  traffic_->init(saveDirectory);
}

void LogUploader::upload(const std::vector<std::string>& paths, const std::string& name, bool includeStorage,
                         bool isPn) {
  innerDebug("UPLOADER filesWithPath size:%zu", paths.size());
  for (const std::string& path : paths) {
    if (set_.count(path) != 0) {
      innerDebug("UPLOADER this file is already in upload task:%s", path.c_str());
      continue;
    }
    UploadItem item;
    item.filePath = path;
    item.groupName = name;
    item.includeStorage = includeStorage;
    item.isPn = isPn;
    list_.push_back(std::move(item));
    set_.insert(path);
    innerDebug("UPLOADER add this file to upload task:%s", path.c_str());
  }
  if (list_.size() > kUploadQueueWarn) innerError("UPLOADER upload items size is bigger than 1000 !!!");
  innerDebug("UPLOADER upload items size:%zu", list_.size());
  uploadNextInner();
}

void LogUploader::updateTrafficConfig(const std::map<std::string, uint64_t>& sizes) {
  if (sizes.empty()) {
    innerError("UPLOADER want to update traffic config, but config map is empty， maybe records value not set");
    return;
  }
  traffic_->updateMaxSizes(std::vector<std::pair<std::string, uint64_t>>(sizes.begin(), sizes.end()));
}

uint64_t LogUploader::getRemainSize(const std::string& name) { return traffic_->getRemainSize(name); }

std::string LogUploader::uploadUrl(const UploadItem& item) const {
  const UploadHosts hosts = uploadHosts();
  if (!item.isPn) return hosts.logHost.empty() ? std::string() : hosts.logHost + kLogUploadPath;
  const std::string& host = isNetEnvTest() ? hosts.testDataHost : hosts.dataHost;
  return host.empty() ? std::string() : host + kPnUploadPath;
}

size_t LogUploader::fixedFormLength(const UploadItem& item) {
  // Every field but the content, with a time of the widest form.
  std::string form;
  appendField(&form, "mode", "rlq");
  appendField(&form, "content", "");
  appendField(&form, "uploadTime", std::to_string(INT64_MAX));
  appendField(&form, "env", std::to_string(INT32_MAX));
  appendField(&form, "environment", "0");
  appendField(&form, "group", item.groupName);
  appendField(&form, "autodiv", "log");
  return form.size();
}

void LogUploader::readUploadContent(UploadItem* item) {
  item->content.clear();
  item->complete = false;
  item->nextLine = item->startLine;
  std::ifstream in(item->filePath, std::ios::binary);
  if (!in) {
    innerDebug("UPLOADER file open failed:%s ", item->filePath.c_str());
    return;
  }
  const size_t fixed = fixedFormLength(*item);
  const size_t room = fixed < kUploadBodyBytes ? kUploadBodyBytes - fixed : 0;
  const std::string marker = "[" + item->groupName + "]";
  const size_t separatorLength = urlEncodedLength(kContentSeparator);
  size_t used = 0;
  size_t index = 0;
  std::string line;
  while (std::getline(in, line)) {
    const size_t lineNumber = index++;
    if (lineNumber < item->startLine) continue;
    if (line.empty()) {
      innerError("UPLOADER this line(%d) is empty in this file!!! %s", static_cast<int>(lineNumber + 1),
                 item->filePath.c_str());
      item->nextLine = lineNumber + 1;
      continue;
    }
    std::string text;
    if (!deobfuscateRecord(line, &text)) {
      // A damaged line is skipped and counted; the lines around it go as
      // usual, so that the file is sent once and then removed.
      innerError("UPLOADER line %d of %s does not decipher, skipped", static_cast<int>(lineNumber + 1),
                 item->filePath.c_str());
      ++item->skippedLines;
      item->nextLine = lineNumber + 1;
      continue;
    }
    if (item->includeStorage && text.find(marker) == std::string::npos) {
      item->nextLine = lineNumber + 1;
      continue;
    }
    const size_t need = urlEncodedLength(text) + (item->content.empty() ? 0 : separatorLength);
    if (used + need > room) {
      if (item->content.empty()) {
        // One line that no body can hold: skipped, so that the rest moves on.
        innerError("UPLOADER line %d of %s does not fit a request, skipped", static_cast<int>(lineNumber + 1),
                   item->filePath.c_str());
        item->nextLine = lineNumber + 1;
        continue;
      }
      return;  // the rest goes in a later request
    }
    if (!item->content.empty()) item->content += kContentSeparator;
    item->content += text;
    used += need;
    item->nextLine = lineNumber + 1;
  }
  item->complete = true;
}

std::string LogUploader::buildForm(const UploadItem& item, const std::string& content) {
  const int64_t now = clock_ ? clock_() : nowMicroseconds();
  std::string form;
  appendField(&form, "mode", "rlq");
  appendField(&form, "content", content);
  appendField(&form, "uploadTime", std::to_string(now / 1000));
  appendField(&form, "env", std::to_string(netEnvValue()));
  appendField(&form, "environment", isUsingWiFi() ? "0" : "1");
  appendField(&form, "group", item.groupName);
  appendField(&form, "autodiv", "log");
  return form;
}

void LogUploader::uploadNextInner() {
  if (curUploadingReqId_.load() >= 0) {
    innerDebug("UPLOADER uploading _curUploadingReqId:%d, name:%s, filePath:%s", curUploadingReqId_.load(),
               current_.groupName.c_str(), current_.filePath.c_str());
    return;
  }
  if (list_.empty()) {
    innerDebug("UPLOADER there is no files to upload");
    return;
  }
  std::vector<std::string> dropped;
  while (!list_.empty()) {
    if (!isNetworkValid()) {
      innerDebug("UPLOADER network is not valid, cant upload any file");
      break;
    }
    current_ = std::move(list_.front());
    list_.pop_front();
    if (!fileExists(current_.filePath)) {
      innerError("UPLOADER file is not exist:%s", current_.filePath.c_str());
      dropped.push_back(current_.filePath);
      continue;
    }
    readUploadContent(&current_);
    if (current_.content.empty()) {
      innerDebug("UPLOADER the upload content is empty for this file:%s", current_.filePath.c_str());
      // Read to its end with nothing but damaged lines left: nothing to
      // send, ever.
      if (current_.complete && current_.skippedLines > 0) finishFile(current_);
      dropped.push_back(current_.filePath);
      continue;
    }
    const bool mobile = isUsingMobileTraffic();
    if (mobile && traffic_->isExceeded(current_.groupName, current_.content.size(), true)) {
      innerDebug("UPLOADER The content of this group:%s log has exceeded the upload threshold, size:%zu",
                 current_.groupName.c_str(), current_.content.size());
      dropped.push_back(current_.filePath);
      continue;
    }
    const std::string url = uploadUrl(current_);
    if (url.empty()) {
      innerError("UPLOADER no upload host is configured for %s", current_.groupName.c_str());
      dropped.push_back(current_.filePath);
      continue;
    }
    std::string form = buildForm(current_, current_.content);
    if (form.size() > kUploadBodyBytes) {
      innerError("UPLOADER log content length is bigger than %zu， content will be truncate", form.size());
      form.resize(kUploadBodyBytes);
    }
    std::copy(form.begin(), form.end(), body_.begin());
    bodyLength_ = form.size();
    orvo_app::INetworkService::RequestParams params;
    params.method = orvo_app::INetworkService::kMethodPost;
    params.url = url;
    params.headers["Content-Type"] = kFormContentType;
    params.noCompress = kRequestOption;
    params.bodyFromParams = 0;
    params.body = body_.data();
    params.bodyLength = bodyLength_;
    for (const char* name : kCommonParams) params.signParams.push_back(name);
    if (callback_ == nullptr) callback_ = std::make_shared<Callback>(this);
    const int id = request(params, callback_.get());
    if (id < 0) {
      innerError("UPLOADER request failed, _curUploadingReqId:%d", id);
      curUploadingReqId_.store(-1);
      dropped.push_back(current_.filePath);
    } else {
      curUploadingReqId_.store(id);  // its answer runs on this thread, after this task
      if (mobile) traffic_->addUploaded(current_.groupName, current_.content.size());
      innerDebug("UPLOADER _curUploadingReqId is:%d, after request", id);
    }
    break;
  }
  for (const std::string& path : dropped) set_.erase(path);
  innerDebug("UPLOADER uploadNextInner task item size:%zu, task keys size:%zu", list_.size(), set_.size());
}

void LogUploader::onFinish(int requestId, int status, const std::string& body, int errorNumber, bool success) {
  innerDebug("UPLOADER OnFinish before post, _curUploadingReqId:%d, req_id:%d, code:%d, response:%s, errNo:%d",
             curUploadingReqId_.load(), requestId, status, body.c_str(), errorNumber);
  const bool posted =
      core_ != nullptr && core_->post([this, requestId, status, body, errorNumber,
                                       success] { finishOnWorker(requestId, status, body, errorNumber, success); },
                                      kUploadFinishSite);
  // The worker is gone: nothing can answer this request any more.
  if (!posted) curUploadingReqId_.store(-1);
}

void LogUploader::finishOnWorker(int requestId, int status, const std::string& body, int errorNumber, bool success) {
  innerDebug("UPLOADER OnFinish after post, _curUploadingReqId:%d, req_id:%d, code:%d, response:%s, errNo:%d",
             curUploadingReqId_.load(), requestId, status, body.c_str(), errorNumber);
  if (requestId != curUploadingReqId_.load()) {
    innerError("UPLOADER OnFinish, WRONG, _curUploadingReqId:%d != req_id:%d, code:%d, response:%s",
               curUploadingReqId_.load(), requestId, status, body.c_str());
    curUploadingReqId_.store(-1);
    // The in-flight file is not known to be done: it may be queued again.
    set_.erase(current_.filePath);
    return;
  }
  bool requeue = false;
  if (success) {
    if (status == kHttpOk) {
      int64_t code = 0;
      // Only an answer that is JSON as it stands is read.
      std::string reason;
      const bool json = qtk::CheckJsonText(body, &reason);
      if (!json) innerError("UPLOADER OnFinish answer is no JSON, %s", reason.c_str());
      JsonTree tree = json ? parseJson(body) : JsonTree();
      const cJSON* member = tree != nullptr ? jsonMember(tree.get(), "code") : nullptr;
      if (member != nullptr && jsonIsNumber(member)) code = jsonInteger(member);
      if (code == kUploadConfirmedCode) {
        if (current_.complete) {
          finishFile(current_);
        } else {
          requeue = true;  // the lines after this request are still to go
        }
        QASettings::instance().writeUploadCopy(std::to_string(requestId), current_.filePath, current_.content);
      } else {
        innerError(
            "UPLOADER OnFinish but body code != 1,  _curUploadingReqId:%d != req_id:%d, code:%d, resCode:%d "
            "response:%s",
            curUploadingReqId_.load(), requestId, status, static_cast<int>(code), body.c_str());
      }
    } else {
      innerError("UPLOADER OnFinish but http code != 200,  _curUploadingReqId:%d != req_id:%d, code:%d, response:%s",
                 curUploadingReqId_.load(), requestId, status, body.c_str());
    }
  }
  curUploadingReqId_.store(-1);
  if (requeue) {
    current_.startLine = current_.nextLine;
    current_.content.clear();
    list_.push_front(current_);  // its path stays in the set
  } else {
    set_.erase(current_.filePath);
  }
  continueAfter(success, current_.isPn);
}

void LogUploader::finishFile(const UploadItem& item) {
  if (item.skippedLines > 0) {
    skippedLines_ += item.skippedLines;
    innerError("UPLOADER %zu lines of %s did not decipher and were skipped", item.skippedLines, item.filePath.c_str());
  }
  // Storage files of an explicit upload stay where they are.
  if (item.includeStorage) return;
  innerDebug("UPLOADER upload success delete this file:%s", item.filePath.c_str());
  files_->removeFile(item.groupName, item.filePath);
}

void LogUploader::continueAfter(bool success, bool isPn) {
  if (success) {
    uploadNextInner();
    return;
  }
  if (isPn) {
    innerDebug("UPLOADER pn log upload failed");
    removePnTasks();
    uploadNextInner();
    return;
  }
  const int pn = removeTimingTasks();
  if (pn < 1) {
    innerDebug("UPLOADER rlq log upload failed and dont have any pn task");
    return;
  }
  innerDebug("UPLOADER rlq log upload failed, but has %d pn task", pn);
  uploadNextInner();
}

void LogUploader::removePnTasks() {
  innerDebug("UPLOADER remove pn task");
  for (auto it = list_.begin(); it != list_.end();) {
    if (it->isPn) {
      set_.erase(it->filePath);
      innerDebug("UPLOADER pn task remove from upload set:%s", it->filePath.c_str());
      innerDebug("UPLOADER pn task remove from upload list:%s", it->filePath.c_str());
      it = list_.erase(it);
    } else {
      ++it;
    }
  }
}

int LogUploader::removeTimingTasks() {
  innerDebug("UPLOADER remove task triggered by timing");
  int pn = 0;
  for (auto it = list_.begin(); it != list_.end();) {
    if (!it->isPn && !it->includeStorage) {
      set_.erase(it->filePath);
      innerDebug("UPLOADER remove from upload set:%s", it->filePath.c_str());
      innerDebug("UPLOADER remove from upload list:%s", it->filePath.c_str());
      it = list_.erase(it);
    } else {
      if (it->isPn) ++pn;
      ++it;
    }
  }
  return pn;
}

}  // namespace rlq
