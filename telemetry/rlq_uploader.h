// The log uploader: sends the record files of one upload name at a time to
// the log-collection servers through the host's network service, one
// request in flight. A file's lines are read back and deciphered, wrapped
// into a URL-encoded form of whole lines that fit the body, and the file is
// removed only when all of it was confirmed by the server. A line that does
// not decipher is skipped and counted, never a reason to send the file
// again. Over a mobile
// network it keeps to the daily traffic budgets.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "network/network_request.h"
#include "telemetry/rlq_worker.h"

namespace rlq {

class RecordFileManager;
class TrafficConfig;

// Size of the request body buffer.
inline constexpr size_t kUploadBodyBytes = 409600;
// A queue longer than this is reported (nothing is dropped).
inline constexpr size_t kUploadQueueWarn = 1000;
// The server's answer that confirms an upload.
inline constexpr int64_t kUploadConfirmedCode = 1;
inline constexpr int kHttpOk = 200;
// Number naming the posting site of the finish task.
inline constexpr uintptr_t kUploadFinishSite = 516;

inline constexpr char kLogUploadPath[] = "/ws/shield/rlq/collect";
inline constexpr char kPnUploadPath[] = "/ud/updata";

// The three upload hosts, as base URLs with their scheme ("https://host").
// Settings of the build (RLQ_LOG_HOST_URL, RLQ_DATA_HOST_URL,
// RLQ_TEST_DATA_HOST_URL); an empty host sends nothing.
struct UploadHosts {
  std::string logHost;       // production log collection (HTTPS)
  std::string dataHost;      // production data collection (HTTPS)
  std::string testDataHost;  // test data collection
};
UploadHosts uploadHosts();
// Replaces the hosts (tests and the demo point them at a loopback server).
void setUploadHosts(const UploadHosts& hosts);

// Letters, digits and "-_.~" stay, a blank becomes "+", the rest "%XX".
std::string urlEncode(const std::string& text);
size_t urlEncodedLength(const std::string& text);

struct UploadItem {
  std::string filePath;
  std::string groupName;
  std::string content;
  bool includeStorage = false;
  bool isPn = false;
  // Lines of the file confirmed by earlier requests, and the first line
  // after the content of the request in flight.
  size_t startLine = 0;
  size_t nextLine = 0;
  // The content reaches the end of the file.
  bool complete = false;
  // Lines that did not decipher, skipped (from startLine on).
  size_t skippedLines = 0;
};

class LogUploader {
 public:
  explicit LogUploader(MicrosClock clock = MicrosClock());
  ~LogUploader();
  LogUploader(const LogUploader&) = delete;
  LogUploader& operator=(const LogUploader&) = delete;

  void init(IRecordWorker* core, RecordFileManager* files, const std::string& saveDirectory, bool useGzip);
  // On the worker thread from here on.
  void upload(const std::vector<std::string>& paths, const std::string& name, bool includeStorage, bool isPn);
  void updateTrafficConfig(const std::map<std::string, uint64_t>& sizes);
  uint64_t getRemainSize(const std::string& name);

  // A request ended (network thread): posts the finish to the worker.
  void onFinish(int requestId, int status, const std::string& body, int errorNumber, bool success);
  // The finish on the worker thread.
  void finishOnWorker(int requestId, int status, const std::string& body, int errorNumber, bool success);

  int currentRequestId() const { return curUploadingReqId_.load(std::memory_order_acquire); }
  size_t queuedCount() const { return list_.size(); }
  size_t knownPathCount() const { return set_.size(); }
  TrafficConfig* traffic() { return traffic_.get(); }
  // Lines of finished files that did not decipher and were skipped.
  size_t skippedLineCount() const { return skippedLines_; }

 private:
  class Callback;

  void uploadNextInner();
  // Reads, deciphers and packs the item's lines from startLine on.
  void readUploadContent(UploadItem* item);
  std::string buildForm(const UploadItem& item, const std::string& content);
  std::string uploadUrl(const UploadItem& item) const;
  // A file sent whole (or with nothing left to send): its skipped lines
  // are counted and it is removed, but for an explicit storage upload.
  void finishFile(const UploadItem& item);
  void continueAfter(bool success, bool isPn);
  void removePnTasks();
  int removeTimingTasks();
  size_t fixedFormLength(const UploadItem& item);

  MicrosClock clock_;
  IRecordWorker* core_ = nullptr;
  RecordFileManager* files_ = nullptr;
  bool useGzip_ = false;
  std::vector<uint8_t> body_;
  size_t bodyLength_ = 0;
  std::atomic<int> curUploadingReqId_{-1};
  UploadItem current_;
  std::shared_ptr<Callback> callback_;
  std::unique_ptr<TrafficConfig> traffic_;
  std::set<std::string> set_;
  std::deque<UploadItem> list_;
  size_t skippedLines_ = 0;
};

}  // namespace rlq
